/*
 * Tries the keywords in KeyStr and KeyType on the text in Memo1 and shows the result beside the
 * button. The constructor builds the window and then records the live settings in sys, so KeyStr
 * and KeyType, which nothing here fills, must be set before the button is pressed. A test works on
 * the shared sys, and closing writes the recorded settings back to it.
 */
#include "extract/frmsmstest.h"

#include "extract/ParaSettings.h"
#include "extract/structutil.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

Tfmsmstest::Tfmsmstest(TSysInfo& sysInfo, QWidget* owner) : QDialog(owner), sys(sysInfo) {
    setObjectName(QStringLiteral("fmsmstest"));
    setWindowTitle(QStringLiteral("验证码提取测试"));
    setSizeGripEnabled(false);
    Label1 = new QLabel(QStringLiteral("短信内容："), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    const QStringList sample = SampleSmsText().split(QStringLiteral("\r\n"));
    Memo1->setPlainText(sample.join(u'\n'));
    // The sample's lines are shown unbroken whatever the font.
    int lineWidth = 0;
    for (const QString& line : sample)
        lineWidth = qMax(lineWidth, Memo1->fontMetrics().horizontalAdvance(line));
    // A longest line of 300 pixels and a frame of 1 give 300 + 2 + 12 = 314; anything below 289
    // becomes 289.
    Memo1->setFixedSize(qMax(289, lineWidth + 2 * Memo1->frameWidth() + 12), 102);
    btnok = new QPushButton(QStringLiteral("测试设置"), this);
    btnok->setObjectName(QStringLiteral("btnok"));
    // Qt makes buttons in a dialog auto-default, and Enter could then start a test.
    btnok->setAutoDefault(false);
    Label2 = new QLabel(QStringLiteral("提取结果：未知"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* row = new QHBoxLayout;
    row->addWidget(btnok);
    row->addWidget(Label2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 12);
    layout->addWidget(Label1);
    layout->addWidget(Memo1, 1);
    layout->addLayout(row);
    setFixedSize(sizeHint().expandedTo(QSize(322, 180)));

    connect(btnok, &QPushButton::clicked, this, [this] { btnokClick(); });
    FormCreate();
}

void Tfmsmstest::FormCreate() {
    // GetKey gives the text as it was assigned; rejoining SLKey would turn "，" into ",".
    _TMPKeyStr = sys.GetKey();
    _TmpKeyType = static_cast<quint8>(sys.CodeType);
}

void Tfmsmstest::btnokClick() {
    QString text = Memo1->toPlainText();
    // The text is tested as the SMS would arrive, lines ending in CR LF.
    text.replace(u'\n', QStringLiteral("\r\n"));
    bTesting = true;
    Label2->setText(RunSmsTest(sys, KeyStr, KeyType, text));
}

void Tfmsmstest::FormClose() {
    bTesting = false;
    // SetGetKey also rebuilds the keyword list the search runs on. The settings are written back
    // even when no test has run.
    sys.SetGetKey(_TMPKeyStr);
    sys.CodeType = static_cast<qint8>(_TmpKeyType);
}

void Tfmsmstest::done(int result) {
    // QDialog::done emits finished, so whoever listens to it already sees the settings put back.
    FormClose();
    QDialog::done(result);
}

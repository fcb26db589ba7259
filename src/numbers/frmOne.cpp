/*
 * Asks for one eleven-digit number and ends as accepted or rejected; the number itself stays in
 * the edit field for the opener to read. Each showing selects the old text, so typing replaces it.
 * OK consults the opener's NumberUnique callback, if set, before it checks the length.
 */
#include "numbers/frmOne.h"

#include "core/DllImport.h"
#include "numbers/ProjectList.h"
#include "platform/SplitText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QVBoxLayout>

TFrmGetOne* FrmGetOne = nullptr;

TFrmGetOne::TFrmGetOne(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("FrmGetOne"));
    setWindowTitle(QStringLiteral("获取指定号码"));
    setFixedSize(300, 102);
    Label1 = new QLabel(QStringLiteral("请输入指定的手机号码："), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    EdtNum = new QLineEdit(this);
    EdtNum->setObjectName(QStringLiteral("EdtNum"));
    EdtNum->setMaxLength(11);
    // Together with the length limit this admits up to 11 digits; an empty or shorter entry is
    // still possible, so btnOKClick checks the size.
    EdtNum->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), EdtNum));
    btnOK = new QPushButton(QStringLiteral("确  定"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("取  消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    // Keeps OK the default button even while this one has the focus.
    btnCancel->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(6);
    layout->addWidget(Label1);
    layout->addWidget(EdtNum);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);

    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
}

TFrmGetOne::~TFrmGetOne() {
    // Destroying another instance leaves the shared pointer alone.
    if (FrmGetOne == this)
        FrmGetOne = nullptr;
}

void TFrmGetOne::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormActivate();
}

void TFrmGetOne::FormActivate() {
    EdtNum->setFocus();
    EdtNum->selectAll();
}

void TFrmGetOne::btnOKClick() {
    const QString number = TrimBlanks(EdtNum->text());
    // A refusal keeps the dialog open without a further tip, as the callback shows its own.
    if (NumberUnique && !NumberUnique(number))
        return;
    // Ten digits, for example, bring the tip and leave the dialog open.
    if (number.size() == 11)
        accept();
    else
        ShowTip(Plugin, QStringLiteral("号码不正确!"), true, 1000);
    EdtNum->setFocus();
    EdtNum->selectAll();
}

void TFrmGetOne::btnCancelClick() {
    reject();
}

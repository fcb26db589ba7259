/*
 * Edits the extraction, interval, release and network settings in a modal dialog and writes them
 * back only when it is accepted. ShowParaDialog fills the widgets from the live settings, runs the
 * dialog, then applies and saves what the widgets hold. Test windows opened from the dialog share
 * the live extraction settings, so each receives the snapshot taken when the dialog was built.
 * Closing the dialog ends those tests first, so the settings they put back cannot land on top of
 * newly saved ones.
 */
#include "extract/frmpara.h"

#include "core/AppContext.h"
#include "core/DllImport.h"
#include "extract/ParaNetSection.h"
#include "extract/frmsmstest.h"
#include "extract/structutil.h"
#include "gui/UpDown.h"
#include "platform/SplitText.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>

// The key string and code type are copied here, before this dialog can start a test, and are not
// changed afterwards. Button3Click hands the same copy to each test window.
Tfmpara::Tfmpara(TSysInfo& sysInfo, QWidget* owner, TPlugin* tipPlugin)
    : QDialog(owner), sys(sysInfo), plugin(tipPlugin), _TMPKeyStr(sysInfo.GetKey()),
      _TmpKeyType(static_cast<quint8>(sysInfo.CodeType)) {
    setObjectName(QStringLiteral("fmpara"));
    setWindowTitle(QStringLiteral("参数设置"));
    setWindowFlag(Qt::Tool);

    GroupBox1 = new QGroupBox(QStringLiteral("参数设置"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    Label1 = new QLabel(QStringLiteral("自动获取验证码间隔时间："), GroupBox1);
    Label1->setObjectName(QStringLiteral("Label1"));
    edttime = new QLineEdit(QStringLiteral("1"), GroupBox1);
    edttime->setObjectName(QStringLiteral("edttime"));
    edttime->setMaxLength(2);
    edttime->setFixedWidth(40);
    edttime->installEventFilter(this);
    UpDown1 = new TUpDown(GroupBox1);
    UpDown1->setObjectName(QStringLiteral("UpDown1"));
    UpDown1->SetMin(IntervalMin);
    UpDown1->SetMax(IntervalMax);
    UpDown1->SetAssociate(edttime);
    UpDown1->SetPosition(1);
    UpDown1->setFixedHeight(edttime->sizeHint().height());
    Label4 = new QLabel(QStringLiteral("(秒)"), GroupBox1);
    Label4->setObjectName(QStringLiteral("Label4"));
    chkrelease = new QCheckBox(QStringLiteral("任务结束时自动释放号码"), GroupBox1);
    chkrelease->setObjectName(QStringLiteral("chkrelease"));
    chkrelease->setToolTip(QStringLiteral("五分钟内未收到短信的号码在任务结束时自动释放"));
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(Label1);
    timeRow->addWidget(edttime);
    timeRow->setSpacing(0);
    timeRow->addWidget(UpDown1);
    timeRow->addSpacing(6);
    timeRow->addWidget(Label4);
    timeRow->addStretch(1);
    auto* taskRows = new QVBoxLayout(GroupBox1);
    taskRows->addLayout(timeRow);
    taskRows->addWidget(chkrelease);

    GroupBox2 = new QGroupBox(QStringLiteral("提取验证码设置"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    chkcode = new QCheckBox(QStringLiteral("自动提取验证码"), GroupBox2);
    chkcode->setObjectName(QStringLiteral("chkcode"));
    Label2 = new QLabel(QStringLiteral("验证码类型："), GroupBox2);
    Label2->setObjectName(QStringLiteral("Label2"));
    rbnum = new QRadioButton(QStringLiteral("仅数字"), GroupBox2);
    rbnum->setObjectName(QStringLiteral("rbnum"));
    // Radio buttons under one parent exclude each other, so checking either one clears the other.
    // Exactly one stays checked from here on, which Values relies on.
    rbnum->setChecked(true);
    rbnz = new QRadioButton(QStringLiteral("数字或字母"), GroupBox2);
    rbnz->setObjectName(QStringLiteral("rbnz"));
    // Which letter codes either choice takes whole, in one line under the choices.
    lblcodehint = new QLabel(CodeTypeHint(), GroupBox2);
    lblcodehint->setObjectName(QStringLiteral("lblcodehint"));
    lblcodehint->setStyleSheet(QStringLiteral("color: #606060;"));
    rbnum->setToolTip(CodeTypeHint());
    rbnz->setToolTip(CodeTypeHint());
    // Starts with the title for rbnum, which was checked before its toggled signal was connected
    // and so triggers no update.
    lbltitle = new QLabel(CodeTypeTitle(false), GroupBox2);
    lbltitle->setObjectName(QStringLiteral("lbltitle"));
    Label3 = new QLabel(QStringLiteral("提示：多个关键字之间用英文逗号“,”隔开"), GroupBox2);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setStyleSheet(QStringLiteral("color: #0000ff;"));
    edtselkey = new QLineEdit(GroupBox2);
    edtselkey->setObjectName(QStringLiteral("edtselkey"));
    edtselkey->setPlaceholderText(QStringLiteral("请输入提取关键词"));
    Button3 = new QPushButton(QStringLiteral("测试设置"), GroupBox2);
    Button3->setObjectName(QStringLiteral("Button3"));
    btnrecommend = new QPushButton(QStringLiteral("推荐关键词"), GroupBox2);
    btnrecommend->setObjectName(QStringLiteral("btnrecommend"));
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(Label2);
    typeRow->addWidget(rbnum);
    typeRow->addSpacing(12);
    typeRow->addWidget(rbnz);
    typeRow->addStretch(1);
    auto* testRow = new QHBoxLayout;
    testRow->addStretch(1);
    testRow->addWidget(btnrecommend);
    testRow->addWidget(Button3);
    auto* extract = new QVBoxLayout(GroupBox2);
    extract->addWidget(chkcode);
    extract->addLayout(typeRow);
    extract->addWidget(lblcodehint);
    extract->addWidget(lbltitle);
    extract->addWidget(Label3);
    extract->addWidget(edtselkey);
    extract->addLayout(testRow);

    Button1 = new QPushButton(QStringLiteral("保  存"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button2 = new QPushButton(QStringLiteral("关  闭"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    // Enter saves what was typed; Esc still closes without saving.
    Button1->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->addWidget(GroupBox1);
    layout->addWidget(GroupBox2, 1);
    paranet = new TParaNetSection(this);
    layout->addWidget(paranet);
    layout->addLayout(buttons);
    // Takes the larger of hint and minimum for each side separately: a hint of 300 by 400 opens at
    // 338 by 400.
    resize(sizeHint().expandedTo(QSize(338, 310)));

    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connect(btnrecommend, &QPushButton::clicked, this, [this] { btnrecommendClick(); });
    // Checking a button from code sets the title as a click does.
    connect(rbnum, &QRadioButton::toggled, this, [this](bool on) {
        // One switch emits toggled twice, false from the button left and true from the one chosen;
        // only the latter may set the title.
        if (on)
            rbnumClick();
    });
    connect(rbnz, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            rbnzClick();
    });
}

Tfmpara::~Tfmpara() {
    CloseTestWindows();
}

// Touches widgets only, not the live settings. Checking rbnz also changes the title through its
// toggled handler.
void Tfmpara::SetValues(const TParaValues& values) {
    UpDown1->SetPosition(IntervalFromText(values.edttime));
    chkcode->setChecked(values.chkcode);
    if (values.rbnz)
        rbnz->setChecked(true);
    else
        rbnum->setChecked(true);
    edtselkey->setText(values.edtselkey);
    chkrelease->setChecked(values.chkrelease);
}

TParaValues Tfmpara::Values() const {
    // The values go by position, in the order interval, extraction on, letters allowed, keywords,
    // release. The second and third are both bool, so swapping them would still compile. Texts are
    // passed on as typed, without trimming.
    return {edttime->text(), chkcode->isChecked(), !rbnum->isChecked(), edtselkey->text(), chkrelease->isChecked()};
}

// Checks run in turn and the first failure keeps the dialog open with a tip. Nothing is stored
// here: accept only ends the dialog, and ShowParaDialog then reads the widgets.
void Tfmpara::Button1Click() {
    if (!IntervalValid(edttime->text())) {
        ShowTip(plugin, IntervalTip(), true, 2000);
        edttime->setFocus();
        // The field holds at most two characters, so a full one would refuse new typing unless its
        // text were selected for replacement.
        edttime->selectAll();
        return;
    }
    // Keywords are required only while extraction is switched on; with the box cleared an empty
    // list can be saved.
    if (chkcode->isChecked() && KeywordsMissing(edtselkey->text())) {
        ShowTip(plugin, KeywordsMissingTip(), true, 1000);
        edtselkey->setFocus();
        return;
    }
    if (const QString problem = paranet->Problem(); !problem.isEmpty()) {
        ShowTip(plugin, problem, true, 2000);
        paranet->FocusProblem();
        return;
    }
    accept();
}

void Tfmpara::Button2Click() {
    reject();
}

void Tfmpara::Button3Click() {
    auto* window = new Tfmsmstest(sys, this);
    // The live settings may already be another window's test; the window puts back the dialog's snapshot.
    window->_TMPKeyStr = _TMPKeyStr;
    window->_TmpKeyType = _TmpKeyType;
    // Listed so that CloseTestWindows can reach it; the QPointer turns null if the window is
    // destroyed earlier.
    tests << window;
    if (KeywordsMissing(edtselkey->text())) {
        ShowTip(plugin, KeywordsMissingTip(), true, 1000);
        edtselkey->setFocus();
        return;
    }
    // The window gets its own copy of the keywords and type, so later edits in the dialog do not
    // reach a test already open.
    window->KeyStr = TrimBlanks(edtselkey->text());
    window->KeyType = rbnum->isChecked() ? 0 : 1;
    window->show();
}

void Tfmpara::btnrecommendClick() {
    // Replaces the whole field, but the old keywords stay in force until the dialog is saved.
    // Without a length argument, fromUtf16 reads up to a terminating zero, which the array must
    // have.
    edtselkey->setText(QString::fromUtf16(RecommendedGetKey));
    edtselkey->setFocus();
}

void Tfmpara::rbnumClick() {
    lbltitle->setText(CodeTypeTitle(false));
}

void Tfmpara::rbnzClick() {
    lbltitle->setText(CodeTypeTitle(true));
}

void Tfmpara::FormClose() {}

QList<Tfmsmstest*> Tfmpara::TestWindows() const {
    QList<Tfmsmstest*> list;
    for (const QPointer<Tfmsmstest>& t : tests)
        if (t)
            list << t.data();
    return list;
}

void Tfmpara::CloseTestWindows() {
    // A test must not change extraction behind the user's back once its window can no longer be seen: open
    // windows put back the settings the dialog found.
    for (const QPointer<Tfmsmstest>& t : tests) {
        if (!t)
            continue;
        // A visible window is closed the normal way; a hidden one that is still testing has
        // FormClose called directly. Hidden windows without a test are left alone.
        if (t->isVisible())
            t->close();
        else if (t->bTesting)
            t->FormClose();
    }
}

void Tfmpara::done(int result) {
    // accept, reject, Esc and the title bar's close button all end here. The tests must be closed
    // before QDialog::done lets exec return, because ShowParaDialog writes the new settings right
    // after that.
    CloseTestWindows();
    FormClose();
    QDialog::done(result);
}

bool Tfmpara::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edttime && event->type() == QEvent::KeyPress) {
        // Backspace (8), Ctrl+V (22) and Delete (127) fall outside the filtered range and pass
        // through. Pasted text is therefore not checked here, and Button1Click has to validate the
        // whole field.
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Only typed characters are filtered; editing and navigation keys carry no printable text.
        if (text.size() == 1 && text[0].unicode() >= 32 && text[0].unicode() != 127 && !IntervalCharAllowed(text[0]))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void ShowParaDialog(TAppContext& context, QWidget* owner) {
    TSysInfo& sys = context.SysInfo;
    const auto dialog = std::make_unique<Tfmpara>(sys, owner, context.Plugin.get());
    dialog->SetValues(ParaValuesFrom(sys));
    // The system proxy is looked up for a particular URL, so without a base URL a host in the
    // reserved invalid domain takes its place.
    const QString probe = context.ApiBaseUrl.isEmpty() ? QStringLiteral("http://server.invalid/") : context.ApiBaseUrl;
    dialog->paranet->SetValues(context.AutoCopy(), context.Proxy(), SystemProxyFor(probe).name);
    if (dialog->exec() != QDialog::Accepted)
        return;
    // Read before ApplyParaValues overwrites it. Going from 5 to 8 emits the signal after saving;
    // saving 5 again emits nothing.
    const int codeTime = sys.GetCodeTime();
    ApplyParaValues(dialog->Values(), sys);
    context.SavePara();
    if (sys.GetCodeTime() != codeTime)
        emit context.Events().CodeTimeChanged();
    ApplyNetValues(context, *dialog->paranet);
}

void ApplyNetValues(TAppContext& context, const TParaNetSection& section) {
    if (section.AutoCopy() != context.AutoCopy())
        context.SetAutoCopy(section.AutoCopy());
    const THttpProxy proxy = section.Proxy();
    // Automatic copying is dealt with above, so returning here skips only the proxy setter.
    if (proxy == context.Proxy())
        return;
    context.SetProxy(proxy);
}

void InstallParaDialog(TAppContext& context, QAction* N7, QWidget* owner) {
    if (!N7)
        return;
    N7->setEnabled(true);
    // With owner as the context object, the connection ends when owner is destroyed, so the
    // captured pointer is not used after that. The context is captured by reference and must
    // outlive the connection. Each call adds another connection, so a second call for the same
    // action would open the dialog twice per trigger.
    QObject::connect(N7, &QAction::triggered, owner, [&context, owner] { ShowParaDialog(context, owner); });
}

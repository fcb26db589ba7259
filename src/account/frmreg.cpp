/*
 * Collects a new account's data and sends it to the server, one request at a time. btnregClick
 * checks the fields, submits the POST and returns at once; RegisterDone later receives the answer,
 * shows it and closes the window on success. A non-zero objhttp marks a running request, and
 * SetPending shows that state in the widgets. Closing or destroying the window cancels the
 * request, since its callback holds a pointer to this object.
 */
#include "account/frmreg.h"

#include "core/AppGlobals.h"
#include "core/Global.h"

#include <QKeyEvent>

namespace {

// The eight rows start at 20 and end at 20 + 8 * 34 = 292; the buttons then span 322 to 352 within
// the window's height of 368. Another row needs a taller window.
constexpr int LabelLeft = 28;
constexpr int EditLeft = 112;
constexpr int EditWidth = 210;
constexpr int RowTop = 20;
constexpr int RowStep = 34;

} // namespace

Tfmreg::Tfmreg(const QString& baseUrl, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint),
      ApiBaseUrl(baseUrl) {
    setObjectName(QStringLiteral("fmreg"));
    setWindowTitle(QStringLiteral("用户注册"));
    setFixedSize(352, 368);

    // Holds the address of the member pointer, so the loop can create each field and store it in
    // its member. A new field must also be added to Input and SetPending.
    struct TRow {
        QLineEdit** edit;
        const char* name;
        QString label;
        int limit;
        bool secret;
    };
    // The order of the entries sets both the position on screen and the tab order.
    const TRow rows[] = {
        {&edtuser, "edtuser", QStringLiteral("用  户  名："), 20, false},
        {&edtpwd, "edtpwd", QStringLiteral("密        码："), 20, true},
        {&edtagain, "edtagain", QStringLiteral("确认密码："), 20, true},
        {&edtsafepwd, "edtsafepwd", QStringLiteral("安全密码："), 20, true},
        {&edtsafeagain, "edtsafeagain", QStringLiteral("确认密码："), 20, true},
        {&edtqq, "edtqq", QStringLiteral("QQ  号码："), 20, false},
        {&edtmobile, "edtmobile", QStringLiteral("手  机  号："), 20, false},
        {&edtemail, "edtemail", QStringLiteral("邮箱地址："), 50, false},
    };
    QWidget* previous = nullptr;
    int top = RowTop;
    for (const TRow& row : rows) {
        auto* label = new QLabel(row.label, this);
        label->setGeometry(LabelLeft, top + 3, EditLeft - LabelLeft, 20);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(row.name));
        edit->setGeometry(EditLeft, top, EditWidth, 26);
        edit->setMaxLength(row.limit);
        if (row.secret)
            edit->setEchoMode(QLineEdit::Password);
        label->setBuddy(edit);
        *row.edit = edit;
        if (previous)
            setTabOrder(previous, edit);
        previous = edit;
        top += RowStep;
    }
    // Has to follow the loop, as both pointers are null before it. The filter sees key presses
    // only; pasted text is left to the check on submitting.
    for (QLineEdit* digits : {edtqq, edtmobile}) {
        digits->installEventFilter(this);
        // Text committed by an input method would pass by the key filter.
        digits->setAttribute(Qt::WA_InputMethodEnabled, false);
    }

    lblwait = new QLabel(QStringLiteral("正在提交注册信息，请稍候..."), this);
    lblwait->setObjectName(QStringLiteral("lblwait"));
    lblwait->setGeometry(EditLeft, top + 2, EditWidth, 20);
    lblwait->setStyleSheet(QStringLiteral("color: #1E64B4;"));
    lblwait->hide();

    btnreg = new QPushButton(QStringLiteral("确  定"), this);
    btnreg->setObjectName(QStringLiteral("btnreg"));
    btnreg->setGeometry(EditLeft, top + 30, 83, 30);
    btnreg->setDefault(true);
    Button1 = new QPushButton(QStringLiteral("关  闭"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(EditLeft + EditWidth - 83, top + 30, 83, 30);
    Button1->setAutoDefault(false);
    setTabOrder(previous, btnreg);
    setTabOrder(btnreg, Button1);

    connect(btnreg, &QPushButton::clicked, this, [this] { btnregClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
}

Tfmreg::~Tfmreg() {
    CancelPending();
}

// Space is 32 and thus no control character, so it is refused, as is "-"; "7" and "." pass. A dot
// in the mobile number is caught later by CheckRegInput.
bool Tfmreg::edtqqKeyPress(QChar key) {
    if (key.unicode() < 32 || key.unicode() == 127)
        return true;
    return (key >= u'0' && key <= u'9') || key == u'.';
}

bool Tfmreg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && (watched == edtqq || watched == edtmobile)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shortcuts (copy, paste, cut, select all) insert no typed character; some platforms report the letter.
        if (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
            return QDialog::eventFilter(watched, event);
        const QString text = key->text();
        // Returning true swallows the key press, even if just one of its characters is refused.
        // Keys without text, such as the arrows, skip the loop and work as usual.
        for (const QChar c : text) {
            if (!edtqqKeyPress(c))
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The values are matched by position and are all strings, so a swapped pair would compile
// unnoticed: keep the order of TRegInput's members.
TRegInput Tfmreg::Input() const {
    return TRegInput{edtuser->text(),      edtpwd->text(), edtagain->text(),  edtsafepwd->text(),
                     edtsafeagain->text(), edtqq->text(),  edtmobile->text(), edtemail->text()};
}

bool Tfmreg::CheckInput() {
    const QString problem = CheckRegInput(Input());
    if (problem.isEmpty())
        return true;
    ShowMsg(problem, QString::fromUtf16(MsgCaption), MsgInfo);
    return false;
}

void Tfmreg::btnregClick() {
    if (Pending() || !CheckInput())
        return;
    const QByteArray body = RegisterBody(Input(), ClientSettings.regCode);
    SetPending(true);
    // The callback must not run before Submit returns: the returned id would then overwrite the 0
    // set by RegisterDone, and Pending would stay true.
    objhttp = THttpEngine::Submit(RegisterRequest(ApiBaseUrl, body, iStallMs),
                                  [this](THttpResponse&& response) { RegisterDone(response); });
}

void Tfmreg::RegisterDone(const THttpResponse& response) {
    // Cleared before the message box opens, so closing the window from then on does not cancel a
    // finished request.
    objhttp = 0;
    SetPending(false);
    const TRegisterReply reply = RegisterOutcome(response);
    // The success message is dismissed before the window closes, so the login follows it.
    ShowMsg(reply.Message, QString::fromUtf16(MsgCaption), MsgInfo);
    // After a failure the window stays open with its fields editable again, ready for another try.
    if (reply.bSuccess)
        accept();
}

// Changes only the widgets, never objhttp. Button1 stays enabled, so a running POST can still be
// abandoned.
void Tfmreg::SetPending(bool pending) {
    btnreg->setEnabled(!pending);
    lblwait->setVisible(pending);
    // What was sent is what the login takes over on success, so nothing may change it meanwhile.
    for (QLineEdit* edit : {edtuser, edtpwd, edtagain, edtsafepwd, edtsafeagain, edtqq, edtmobile, edtemail})
        edit->setReadOnly(pending);
    if (pending)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

// Resetting the id makes a repeated call harmless, as when the destructor follows reject.
void Tfmreg::CancelPending() {
    if (objhttp == 0)
        return;
    THttpEngine::Cancel(objhttp);
    objhttp = 0;
}

// For a visible dialog, close ends up in reject, which drops a running POST.
void Tfmreg::Button1Click() {
    close();
}

// Escape and the title bar's close button arrive here too. Cancelling comes first, so no late
// reply opens a message for a closed window. It does not undo an account the server has already
// created.
void Tfmreg::reject() {
    CancelPending();
    SetPending(false);
    QDialog::reject();
}

/*
 * Collects a user name, a password and two switches, and passes them on as a signal; the login
 * request itself is sent by the main window. The window starts covered by a waiting panel, and
 * SetWaiting(false) opens it once a server is chosen. A mouse click, the Enter key, automatic
 * login and a finished registration all go through btnlogin, so the same checks apply to each.
 * After a login is asked for, the button stays disabled until SetBtn(true).
 */
#include "shell/frmlogin.h"

#include "account/frmreg.h"
#include "core/AppContext.h"
#include "core/Global.h"
#include "gui/LinkLabel.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

Tfmlogin* fmlogin = nullptr;

namespace {

// The waiting panel's picture: a ring with a highlighted arc.
QPixmap WaitPicture() {
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xC8, 0xD6, 0xE8), 6));
    p.drawEllipse(QRectF(8, 8, 48, 48));
    p.setPen(QPen(QColor(0x1E, 0x64, 0xB4), 6, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
    // therefore starts at 90 degrees, the top, and runs 120 degrees clockwise to four o'clock.
    p.drawArc(QRectF(8, 8, 48, 48), 90 * 16, -120 * 16);
    return pixmap;
}

} // namespace

Tfmlogin::Tfmlogin(TAppContext& context, QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::MSWindowsFixedSizeDialogHint),
      ctx(context) {
    setObjectName(QStringLiteral("fmlogin"));
    // Closing deletes the window by a deferred delete, so the object outlives closeEvent for a
    // moment.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(382, 166);

    Label1 = new QLabel(QStringLiteral("用户名："), this);
    Label1->move(30, 21);
    Label2 = new QLabel(QStringLiteral("密    码："), this);
    Label2->move(30, 61);
    edtusers = new QLineEdit(this);
    edtusers->setObjectName(QStringLiteral("edtusers"));
    edtusers->setPlaceholderText(QStringLiteral("请输入用户名"));
    edtusers->setGeometry(96, 14, 249, 28);
    edtpwd = new QLineEdit(this);
    edtpwd->setObjectName(QStringLiteral("edtpwd"));
    edtpwd->setPlaceholderText(QStringLiteral("请输入用户密码"));
    edtpwd->setEchoMode(QLineEdit::Password);
    edtpwd->setGeometry(96, 54, 249, 28);
    chkpwd = new QCheckBox(QStringLiteral("记住密码"), this);
    chkpwd->setObjectName(QStringLiteral("chkpwd"));
    chkpwd->move(96, 87);
    chkauto = new QCheckBox(QStringLiteral("自动登录"), this);
    chkauto->setObjectName(QStringLiteral("chkauto"));
    chkauto->move(270, 87);
    btnlogin = new QPushButton(QStringLiteral("马上登录"), this);
    btnlogin->setObjectName(QStringLiteral("btnlogin"));
    btnlogin->setGeometry(96, 117, 83, 30);
    btnlogin->setDefault(true);
    btnreg = new QPushButton(QStringLiteral("马上注册"), this);
    btnreg->setObjectName(QStringLiteral("btnreg"));
    btnreg->setGeometry(193, 117, 83, 30);
    auto* link = new TLinkLabel(QStringLiteral("进入官网"), QColor(Qt::darkBlue), this);
    Label4 = link;
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->move(297, 130);
    connect(link, &TLinkLabel::clicked, this, [this] { Label4Click(); });

    // As the window reads, top to bottom and left to right.
    setTabOrder(edtusers, edtpwd);
    setTabOrder(edtpwd, chkpwd);
    setTabOrder(chkpwd, chkauto);
    setTabOrder(chkauto, btnlogin);
    setTabOrder(btnlogin, btnreg);
    setTabOrder(btnreg, Label4);

    pnlwait = new QWidget(this);
    pnlwait->setObjectName(QStringLiteral("pnlwait"));
    pnlwait->setGeometry(0, 0, 382, 166);
    pnlwait->setAutoFillBackground(true);
    Image1 = new QLabel(pnlwait);
    Image1->setPixmap(WaitPicture());
    Image1->setGeometry((382 - 64) / 2, 22, 64, 64);
    auto* waitText = new QLabel(QStringLiteral("正在获取服务器信息,请稍后..."), pnlwait);
    waitText->setAlignment(Qt::AlignCenter);
    waitText->setGeometry(0, 100, 382, 24);
    pnlwait->raise();
    // The signals below are not connected yet, and the window is not visible, so this call moves
    // no focus.
    SetWaiting(true);

    connect(btnlogin, &QPushButton::clicked, this, [this] { btnloginClick(); });
    connect(btnreg, &QPushButton::clicked, this, [this] { btnregClick(); });
    // toggled also fires when code calls setChecked, so the rules linking the two switches hold
    // for Present as well.
    connect(chkpwd, &QCheckBox::toggled, this, [this] { chkpwdClick(); });
    connect(chkauto, &QCheckBox::toggled, this, [this] { chkautoClick(); });
}

Tfmlogin::~Tfmlogin() {
    // By the time the deferred delete runs, ShowLogin may have stored a new window here; that
    // pointer must survive.
    if (fmlogin == this)
        fmlogin = nullptr;
}

void Tfmlogin::SetBtn(bool b) {
    btnlogin->setEnabled(b);
    btnlogin->setText(b ? QStringLiteral("马上登录") : QStringLiteral("登录中..."));
}

void Tfmlogin::SetWaiting(bool waiting) {
    pnlwait->setVisible(waiting);
    // Covered controls would still take the keyboard; a login pressed before a server is chosen would
    // be dropped and leave the button disabled for good.
    const QList<QWidget*> controls{edtusers, edtpwd, chkpwd, chkauto, btnlogin, btnreg, Label4};
    for (QWidget* control : controls)
        control->setEnabled(!waiting);
    // With a name already filled in, the password is the next thing to type.
    if (!waiting && !edtusers->hasFocus() && isVisible())
        (edtusers->text().isEmpty() ? edtusers : edtpwd)->setFocus();
}

bool Tfmlogin::Waiting() const {
    // isVisible would be false for the panel while the window itself is not shown, and waiting
    // would seem over.
    return !pnlwait->isHidden();
}

void Tfmlogin::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !Waiting() && btnlogin->isEnabled() &&
        focusWidget() != btnreg) {
        btnlogin->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Tfmlogin::Present(const QString& caption) {
    setWindowTitle(caption);
    // Changing a window flag hides a visible window; the show() below brings it back.
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    edtusers->setText(ctx.UserInfo.user);
    edtpwd->setText(ctx.UserInfo.repwd ? ctx.UserInfo.pwd : QString());
    chkpwd->setChecked(ctx.UserInfo.repwd);
    chkauto->setChecked(ctx.UserInfo.autologin);
    // On a free area of 1920 x 1040 at the origin the centre is (959, 519), and taking off (191,
    // 83) puts the corner at (768, 436).
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    show();
    raise();
    activateWindow();
}

void Tfmlogin::ShowMe() {
    // Must be read before the flag changes, since that change hides the window. A window that was
    // hidden stays hidden.
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (visible)
        show();
}

bool Tfmlogin::CheckInput() {
    if (edtusers->text().isEmpty()) {
        ShowMsg(QStringLiteral("用户名不能为空！"), QString::fromUtf16(MsgCaption), MsgInfo);
        edtusers->setFocus();
        return false;
    }
    if (edtpwd->text().isEmpty()) {
        ShowMsg(QStringLiteral("用户密码不能为空！"), QString::fromUtf16(MsgCaption), MsgInfo);
        edtpwd->setFocus();
        return false;
    }
    return true;
}

void Tfmlogin::btnloginClick() {
    if (Waiting() || ctx.ApiBaseUrl.isEmpty())
        return;
    if (!CheckInput())
        return;
    // UserLogin is connected to this signal. If the attempt fails, the main window calls
    // SetBtn(true) to allow another.
    emit LoginWanted(edtusers->text(), edtpwd->text(), chkpwd->isChecked(), chkauto->isChecked());
    SetBtn(false);
}

void Tfmlogin::btnregClick() {
    // objfmreg empties itself when the registration window is deleted, which permits the next one.
    if (Waiting() || objfmreg)
        return;
    auto* reg = new Tfmreg(ctx.ApiBaseUrl, this);
    objfmreg = reg;
    connect(reg, &QDialog::finished, this, [this, reg](int result) {
        // Deletion waits for the event loop, so the fields of reg can still be read below.
        reg->deleteLater();
        if (result != QDialog::Accepted)
            return;
        edtusers->setText(reg->edtuser->text());
        edtpwd->setText(reg->edtpwd->text());
        btnlogin->click();
    });
    // Modal without a nested event loop: the login window's own requests and timers go on meanwhile.
    reg->setWindowModality(Qt::ApplicationModal);
    reg->show();
}

void Tfmlogin::chkpwdClick() {
    // Automatic login needs a remembered password. With both switches on, clearing chkpwd clears
    // chkauto, whose own handler then finds it unchecked and stops, so the two never loop.
    if (!chkpwd->isChecked())
        chkauto->setChecked(false);
}

void Tfmlogin::chkautoClick() {
    if (chkauto->isChecked())
        chkpwd->setChecked(true);
}

void Tfmlogin::Label4Click() {
    OpenUrl(ctx.ApiBaseUrl);
}

void Tfmlogin::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (!event->isAccepted())
        return;
    // Cleared before Closed is emitted, so that a receiver calling ShowLogin makes a new window
    // instead of reusing this dying one.
    fmlogin = nullptr;
    emit Closed();
}

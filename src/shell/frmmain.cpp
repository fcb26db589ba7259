#include "shell/frmmain.h"

#include "account/Recharge.h"
#include "account/UserInfo.h"
#include "catalogue/frmprolist.h"
#include "core/AppContext.h"
#include "core/AppGlobals.h"
#include "core/DllImport.h"
#include "core/GetHttp.h"
#include "core/Global.h"
#include "core/SettingsStore.h"
#include "core/frmwait.h"
#include "extract/frmpara.h"
#include "gui/AppIcon.h"
#include "numbers/CodeNotifier.h"
#include "numbers/TaskStore.h"
#include "numbers/framecode.h"
#include "platform/Desktop.h"
#include "shell/LoginReply.h"
#include "shell/RequestController.h"
#include "shell/ServerProbe.h"
#include "shell/frmlogin.h"
#include "update/UpdateController.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QSessionManager>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWindow>

namespace {

const QString Notice = QStringLiteral("本软件禁止用于任何违法犯罪活动，请勿侵害他人利益，否则与软件提供方无关。");

// How long the end of the program waits for requests after abandoning them.
constexpr int ExitWaitMs = 2000;
// How long polls, rents and removals already sent may take to come back when the program ends or another user logs
// in: what they bring is paid for.
constexpr int SessionFinishMs = 3000;
// The main window's smallest outer size, frame included.
constexpr int MinOuterWidth = 880;
constexpr int MinOuterHeight = 558;

// Gives the object its name, by which it is found from outside the window (tests find widgets this way).
template <typename T> T* Named(T* object, const char* name) {
    object->setObjectName(QLatin1String(name));
    return object;
}

} // namespace

Tfmymmain::Tfmymmain(TAppContext& context, QWidget* parent)
    : QMainWindow(parent), ctx(context), requests(new TRequestController(context, this)),
      updates(new TUpdateController(context, this)), probe(new TServerProbe(context, this)) {
    setObjectName(QStringLiteral("fmymmain"));
    TrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    // A failed login leaves its button usable again before the error is shown.
    connect(requests, &TRequestController::ErrorReply, this, [] {
        if (fmlogin)
            fmlogin->SetBtn(true);
    });
    connect(updates, &TUpdateController::Ending, this, [this] {
        if (TrayIcon1)
            TrayIcon1->hide();
    });
    connect(updates, &TUpdateController::ProgramEnd, this, &Tfmymmain::ProgramEnd);
    ctx.SetLapseHandler([this] { SessionLapsed(); });
    connect(probe, &TServerProbe::Chosen, this, [this] {
        updates->StartCheck();
        if (objfmcode)
            objfmcode->ShowWeb();
        LoginReady();
    });

    // Only what the login window needs runs before it is drawn; FinishStart does the rest.
    ctx.ApiBaseUrl.clear();
    ctx.FavProLoaded = false;
    MyExeAppName = TextBeforeLast(AppFileName(), u'.');
    if (MyExeAppName.isEmpty())
        MyExeAppName = QStringLiteral("Orvane平台客户端");
    setWindowTitle(MyExeAppName + QStringLiteral(" V") + ClientVersionText());
    if (ctx.Settings().LoadPara(ctx.UserInfo, ctx.SysInfo)) {
        CreateDesktopShortcut();
        ctx.Settings().FirstStartDone();
    }
    // Before the probe, the first request of the program.
    ctx.ApplyProxy();
    ApplyStayOnTop(ctx.SysInfo.WinTop);
    ShowLogin();
    // Should the login window never be drawn (a minimised start, a desktop that paints late), the
    // start still goes on.
    trmstart.setSingleShot(true);
    connect(&trmstart, &QTimer::timeout, this, [this] { FinishStart(); });
    trmstart.start(1000);

    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { QueryEndSession(); });
}

Tfmymmain::~Tfmymmain() {
    // The context outlives the window; nothing may call back into it from now on.
    ctx.SetLapseHandler({});
    if (objfmcode)
        objfmcode->FinishSession(SessionFinishMs);
    // Nothing may wait forever at the end: abandon every transfer first, then wait a bounded time.
    probe->Abandon();
    updates->Stop();
    TGetHttp::AbandonAll();
    TGetHttp::WaitAll(ExitWaitMs);
    updates->FinishStop(ExitWaitMs);
    if (fmlogin) {
        delete fmlogin;
        fmlogin = nullptr;
    }
    // The tab frames go first: the shared state they may read while they are torn down lives on in
    // the context.
    FreeTabs();
}

bool Tfmymmain::event(QEvent* event) {
    if (event->type() == QEvent::Show)
        ApplyMinimumSize();
    return QMainWindow::event(event);
}

bool Tfmymmain::eventFilter(QObject* watched, QEvent* event) {
    // The login window paints while its first expose is handled; the rest of the start follows on the
    // next turn of the event loop.
    if (!bStarted && event->type() == QEvent::Expose && fmlogin && watched == fmlogin->windowHandle() &&
        fmlogin->windowHandle()->isExposed()) {
        watched->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] { FinishStart(); });
    }
    return QMainWindow::eventFilter(watched, event);
}

void Tfmymmain::FinishStart() {
    if (bStarted)
        return;
    bStarted = true;
    trmstart.stop();
    if (fmlogin && fmlogin->windowHandle())
        fmlogin->windowHandle()->removeEventFilter(this);
    probe->Start(ClientSettings.servers);
    ctx.Plugin = std::make_unique<TPlugin>(PluginHandle(this));
    ctx.ApplyProxy();
    BuildLayout();
    BuildMenus();
    BuildTray();
    ctx.Dispatch().Register(QStringLiteral("loginIn"), this,
                            [this](const QString& r, const TApiCall& call) { LoginResult(r, call); });
    ctx.Dispatch().Register(QStringLiteral("getUserInfos"), this, [this](const QString& r) { ApplyUserInfos(r); });
    requests->Attach(PageControl1);
    requests->SetOverlay(fmwait);
    TrayIcon1->setToolTip(windowTitle());
    PageControl1->setCurrentWidget(tabcode);
    ApplyStayOnTop(ctx.SysInfo.WinTop);
    CreateTabs();
    InstallFeatures();
}

void Tfmymmain::InstallFeatures() {
    InstallCatalogue(*objfmpro, PageControl1, tabpro);
    InstallParaDialog(ctx, N7, this);
    InstallRecharge(ctx, N11, this);
    TNoticePlace place;
    place.window = this;
    place.code = objfmcode;
    place.tray = TrayIcon1;
    place.trayMenu = PopupMenu1;
    place.TrayUsable = [this] { return TrayUsable(); };
    place.ShowCodeTab = [this] {
        ShowMainWindow();
        PageControl1->setCurrentWidget(tabcode);
    };
    InstallNotifications(ctx, place);
}

void Tfmymmain::ApplyMinimumSize() {
    // The smallest outer size counts the frame, which is only known once the window is on screen.
    const QSize frame = frameGeometry().size() - geometry().size();
    const QSize smallest(qMax(0, MinOuterWidth - frame.width()), qMax(0, MinOuterHeight - frame.height()));
    setMinimumSize(smallest);
    if (width() < smallest.width() || height() < smallest.height())
        resize(size().expandedTo(smallest));
}

void Tfmymmain::BuildLayout() {
    auto* central = new QWidget(this);
    PageControl1 = Named(new QTabWidget(central), "PageControl1");
    tabcode = Named(new QWidget(), "tabcode");
    tabpro = Named(new QWidget(), "tabpro");
    PageControl1->addTab(tabcode, QStringLiteral("获取验证码"));
    PageControl1->addTab(tabpro, QStringLiteral("项目管理"));
    for (QWidget* tab : {tabcode, tabpro}) {
        auto* l = new QVBoxLayout(tab);
        l->setContentsMargins(0, 0, 0, 0);
    }
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(PageControl1);
    setCentralWidget(central);

    // The switch sits in the row of the tab headers, right of the two tabs.
    chktop = Named(new QCheckBox(QStringLiteral("窗口置顶"), central), "chktop");
    const int left = qMax(145, PageControl1->tabBar()->sizeHint().width() + 8);
    chktop->setGeometry(left, 2, qMax(72, chktop->sizeHint().width()), qMax(17, chktop->sizeHint().height()));
    chktop->raise();
    connect(chktop, &QCheckBox::toggled, this, [this] { chktopClick(); });
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) { PageControl1Change(index); });

    StatusBar1 = Named(new QStatusBar(this), "StatusBar1");
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setFixedHeight(qMax(19, StatusBar1->sizeHint().height()));
    StatusPanel0 = Named(new QLabel(StatusBar1), "StatusPanel0");
    StatusPanel0->setFixedWidth(430);
    StatusPanel1 = Named(new QLabel(Notice, StatusBar1), "StatusPanel1");
    StatusBar1->addWidget(StatusPanel0);
    StatusBar1->addWidget(StatusPanel1, 1);
    setStatusBar(StatusBar1);

    setWindowIcon(AppIcon());
    resize(876, 522 + menuBar()->sizeHint().height());
}

void Tfmymmain::BuildMenus() {
    const auto page = [this](const QString& path) { return [this, path] { ctx.GoMainUrl(path); }; };
    const auto site = [this](const QString& path) { return [this, path] { OpenUrl(ctx.ApiBaseUrl + path); }; };
    QMenuBar* bar = menuBar();
    Named(bar, "MainMenu1");
    N1 = Named(bar->addMenu(QStringLiteral("用户(&U)")), "N1");
    N14 = Named(N1->addAction(QStringLiteral("资金记录"), this, page(QStringLiteral("/auth/consumption.aspx"))), "N14");
    N15 = Named(N1->addAction(QStringLiteral("短信记录"), this, page(QStringLiteral("/auth/smsrecord.aspx"))), "N15");
    N16 = Named(N1->addAction(QStringLiteral("帐号管理"), this, page(QStringLiteral("/auth/profile.aspx"))), "N16");
    N12 = Named(N1->addAction(QStringLiteral("退出登录"), this, [this] { N12Click(); }), "N12");
    N1->addSeparator();
    E1 = Named(N1->addAction(QStringLiteral("关闭程序"), this, [this] { N10Click(); }), "E1");
    // The settings dialog and the recharge window enable their items when their features are
    // installed; until then the items are shown but cannot be chosen.
    N7 = Named(bar->addAction(QStringLiteral("参数设置")), "N7");
    N7->setEnabled(false);
    N11 = Named(bar->addAction(QStringLiteral("在线充值")), "N11");
    N11->setEnabled(false);
    N2 = Named(bar->addMenu(QStringLiteral("帮助(&H)")), "N2");
    N4 = Named(N2->addAction(QStringLiteral("官方网站"), this, site(QString())), "N4");
    N3 = Named(N2->addAction(QStringLiteral("帮助文档"), this, site(QStringLiteral("Col.aspx?cid=1"))), "N3");
    N3->setVisible(false);
    API1 = Named(N2->addAction(QStringLiteral("API文档"), this, site(QStringLiteral("API.doc"))), "API1");
    N5 = Named(N2->addAction(QStringLiteral("联系我们"), this, site(QStringLiteral("html.aspx?id=3"))), "N5");
    N5->setVisible(false);
    N6 = Named(N2->addAction(QStringLiteral("等级积分"), this, site(QStringLiteral("html.aspx?id=4"))), "N6");
    N6->setVisible(false);
}

void Tfmymmain::BuildTray() {
    TrayIcon1 = Named(new QSystemTrayIcon(AppIcon(), this), "TrayIcon1");
    PopupMenu1 = Named(new QMenu(this), "PopupMenu1");
    N8 = Named(PopupMenu1->addAction(QStringLiteral("显示主界面"), this, [this] { ShowMainWindow(); }), "N8");
    PopupMenu1->addSeparator();
    N10 = Named(PopupMenu1->addAction(QStringLiteral("退出"), this, [this] { N10Click(); }), "N10");
    TrayIcon1->setContextMenu(PopupMenu1);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            ShowMainWindow();
    });
    TrayIcon1->hide();
}

// ---- Window life cycle ------------------------------------------------------------------

bool Tfmymmain::TrayUsable() const {
    return TrayAvailable && TrayAvailable();
}

void Tfmymmain::closeEvent(QCloseEvent* event) {
    if (bclose) {
        event->accept();
        emit ProgramEnd();
        return;
    }
    event->ignore();
    // Without a tray there would be no way back to a hidden window, so it is only minimised.
    if (TrayUsable() && TrayIcon1 && TrayIcon1->isVisible())
        hide();
    else
        showMinimized();
}

void Tfmymmain::showEvent(QShowEvent* event) {
    bclose = false;
    QMainWindow::showEvent(event);
}

void Tfmymmain::hideEvent(QHideEvent* event) {
    // Minimising also sends a hide event; only a real hide makes closing end the program.
    if (!event->spontaneous() && !isMinimized())
        bclose = true;
    QMainWindow::hideEvent(event);
}

void Tfmymmain::N10Click() {
    QString question = QStringLiteral("确定要退出") + MyExeAppName + QStringLiteral("吗？");
    // The tasks still waiting for their SMS are named in the question.
    if (const QString note = objfmcode ? objfmcode->ExitNote() : QString(); !note.isEmpty())
        question += u'\n' + note;
    if (ShowMsg(question, QString::fromUtf16(MsgCaption), MsgQuestion) == MsgAnswerCancel)
        return;
    bclose = true;
    close();
}

void Tfmymmain::QueryEndSession() {
    bclose = true;
    close();
}

void Tfmymmain::ShowMainWindow() {
    // Logged out, nothing of the session comes back without a login.
    if (bLoggedOut) {
        ShowLogin();
        return;
    }
    ApplyStayOnTop(chktop->isChecked());
    if (!bShownOnce) {
        bShownOnce = true;
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() -
                 QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    }
    show();
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
    if (fmlogin)
        fmlogin->ShowMe();
}

void Tfmymmain::HideMainWindow() {
    hide();
    TrayIcon1->hide();
    ctx.FavProLoaded = false;
    // The first-use guide belongs to the session's first rent; it does not come back with the window.
    if (objfmcode)
        objfmcode->EndGuide();
}

void Tfmymmain::CreateTabs() {
    objfmpro = new Tframepro(ctx, tabpro);
    tabpro->layout()->addWidget(objfmpro);
    objfmcode = new Tfrmcode(ctx, tabcode);
    tabcode->layout()->addWidget(objfmcode);
    if (!ctx.ApiBaseUrl.isEmpty())
        objfmcode->ShowWeb();
    if (chktop->isChecked() != ctx.SysInfo.WinTop)
        chktop->setChecked(ctx.SysInfo.WinTop);
    if (!ctx.Settings().FirstTip())
        objfmcode->SetFirst(true);
}

void Tfmymmain::FreeTabs() {
    delete objfmpro;
    objfmpro = nullptr;
    delete objfmcode;
    objfmcode = nullptr;
}

void Tfmymmain::ApplyStayOnTop(bool on) {
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on)
        return;
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    if (QWindow* native = windowHandle()) {
        // The widget's own setWindowFlags would hide the shown window and show it again, a flash and a fresh
        // native window; the native window takes the new stacking hint as it is.
        overrideWindowFlags(flags);
        native->setFlags(flags);
        return;
    }
    setWindowFlags(flags);
}

void Tfmymmain::chktopClick() {
    ApplyStayOnTop(chktop->isChecked());
    ctx.SysInfo.WinTop = chktop->isChecked();
    ctx.SavePara();
}

void Tfmymmain::PageControl1Change(int index) {
    // The project tab's first-visit load joins here with its tab.
    if (!ctx.FavProLoaded && PageControl1->widget(index) == tabcode && objfmcode)
        objfmcode->GetFavProlist(0, QString());
}

void Tfmymmain::CreateDesktopShortcut() {
    const QString folder = DesktopFolder();
    if (folder.isEmpty())
        return;
    WriteDesktopLauncher(AppExePath(), ClientSettings.launchArguments,
                         WithTrailingBackslash(folder) + MyExeAppName + DesktopLauncherSuffix(), MyExeAppName);
}

// ---- Login and logout -------------------------------------------------------------------

void Tfmymmain::ShowLogin() {
    if (!fmlogin) {
        fmlogin = new Tfmlogin(ctx, nullptr);
        connect(fmlogin, &Tfmlogin::LoginWanted, this, &Tfmymmain::UserLogin);
        connect(fmlogin, &Tfmlogin::Closed, this, &Tfmymmain::LoginClosed);
    }
    fmlogin->Present(MyExeAppName + QStringLiteral(" 用户登录"));
    if (!bStarted && fmlogin->windowHandle())
        fmlogin->windowHandle()->installEventFilter(this);
    if (!probe->Running() && !ctx.ApiBaseUrl.isEmpty())
        LoginReady();
}

void Tfmymmain::LoginReady() {
    if (!fmlogin)
        return;
    fmlogin->SetWaiting(false);
    // After a lapse the user decides: logging in by itself here would log out the client that logged in elsewhere.
    if (ctx.UserInfo.autologin && !ctx.SessionLapsed)
        fmlogin->btnlogin->click();
}

void Tfmymmain::LoginClosed() {
    // Before any login, and after a logout (main window and tray icon hidden), closing the login window must end
    // the program: otherwise it would run on with nothing to show.
    if (ctx.UserInfo.token.isEmpty() || bLoggedOut) {
        bclose = true;
        close();
    }
}

void Tfmymmain::UserLogin(const QString& username, const QString& pwd, bool repwd, bool reauto) {
    // Kept apart until the service accepts it: a failed attempt changes nothing of the session that runs.
    TApiCall about;
    about.User = username;
    loginAttempt = {username, pwd, repwd, reauto, 0};
    loginAttempt.id = ctx.ExecCMD(QStringLiteral("loginIn"),
                                  QStringLiteral("uid=%1&pwd=%2").arg(EncodeQueryText(username), EncodeQueryText(pwd)),
                                  0, about);
}

void Tfmymmain::LoginResult(const QString& reply, const TApiCall& call) {
    // Only the answer to the latest attempt counts.
    if (call.Id != loginAttempt.id)
        return;
    const TLoginAttempt attempt = loginAttempt;
    loginAttempt = {};
    const std::optional<QString> token = ParseLoginReply(reply);
    if (!token) {
        if (fmlogin)
            fmlogin->SetBtn(true);
        ShowMsg(QStringLiteral("登录失败！"), QString::fromUtf16(MsgCaption), MsgInfo);
        return;
    }
    const bool lapsed = ctx.SessionLapsed;
    // Another user's tasks finish what they have in flight under the session that sent it, then leave the tab.
    if (objfmcode)
        objfmcode->SessionEnding(attempt.user, SessionFinishMs);
    ctx.SessionLapsed = false;
    if (TrayUsable())
        TrayIcon1->show();
    bclose = false;
    bLoggedOut = false;
    ctx.LoggedOut = false;
    ctx.UserInfo.user = attempt.user;
    ctx.UserInfo.pwd = attempt.pwd;
    ctx.UserInfo.autologin = attempt.reauto;
    ctx.UserInfo.repwd = attempt.repwd;
    ctx.UserInfo.token = *token;
    ctx.SavePara();
    // This user's open tasks on this service come back, whichever of its mirrors was chosen.
    if (objfmcode) {
        QStringList legacy{ctx.ApiBaseUrl};
        legacy << LegacyTaskServers(ClientSettings.servers);
        legacy.removeDuplicates();
        objfmcode->SessionStarted(ctx.UserInfo.user, TaskServiceKey(ClientSettings.servers), legacy);
        // The same user's tasks waited through the lapse and poll on with the new token.
        if (lapsed)
            objfmcode->ResumeTasks();
    }
    if (fmlogin)
        fmlogin->close();
    ShowMainWindow();
    ctx.GetUserInfo();
}

void Tfmymmain::SessionLapsed() {
    if (objfmcode)
        objfmcode->SuspendTasks();
    bLoggedOut = true;
    ctx.LoggedOut = true;
    ShowMsg(QStringLiteral("登录已失效（可能在其他地方登录），请重新登录"), QString::fromUtf16(MsgCaption), MsgWarning);
    HideMainWindow();
    ShowLogin();
}

void Tfmymmain::N12Click() {
    ctx.UserInfo.autologin = false;
    bLoggedOut = true;
    ctx.LoggedOut = true;
    HideMainWindow();
    ShowLogin();
}

// ---- Account figures --------------------------------------------------------------------

void Tfmymmain::ApplyUserInfos(const QString& reply) {
    const std::optional<TUserInfosReply> figures = ParseUserInfos(reply);
    if (!figures) {
        ShowTip(ctx.Plugin.get(), QStringLiteral("获取用户余额出错，请重试！"), true, 2000);
        return;
    }
    TakeFigures(ctx.UserInfo, *figures);
    StatusPanel0->setText(UserStatusLine(ctx.UserInfo));
    if (objfmcode)
        objfmcode->ShowAccount(ctx.UserInfo, figures->DisCount.has_value());
}

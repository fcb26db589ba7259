#include "shell/frmmain.h"

#include "core/AppContext.h"
#include "core/AppGlobals.h"
#include "core/AppPaths.h"
#include "core/CheckHost.h"
#include "core/Des.h"
#include "platform/Desktop.h"
#include "core/DllImport.h"
#include "core/GetHttp.h"
#include "core/Global.h"
#include "account/UserInfo.h"
#include "account/frmonalipay.h"
#include "extract/frmpara.h"
#include "shell/LoginReply.h"
#include "shell/Settings.h"
#include "shell/frmlogin.h"
#include "catalogue/frmprolist.h"
#include "core/frmwait.h"
#include "numbers/NumberReplies.h"
#include "numbers/framecode.h"
#include "gui/AppIcon.h"
#include "gui/CodeNotifier.h"
#include "gui/UpDown.h"
#include "extract/structutil.h"
#include "platform/AnsiCodec.h"
#include "platform/Clock.h"
#include "update/AutoUpdate.h"
#include "update/UpdateEvents.h"
#include "update/UpdateFiles.h"
#include "update/UpdateSignature.h"
#include "update/UpdateThread.h"
#include "update/frmupwin.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QSessionManager>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

Tfmymmain* fmymmain = nullptr;

namespace {

// The service's page for downloading the client by hand.
const QString UpdateHelpPage = QStringLiteral("htm.aspx?id=34");
const QString UpdateFailedText = QStringLiteral("发现新版本，自动升级失败！请前往官网下载最新版本");

const QString Notice = QStringLiteral("本软件禁止用于任何违法犯罪活动，请勿侵害他人利益，否则与软件提供方无关。");

// How long the end of the program waits for requests after abandoning them.
constexpr int ExitWaitMs = 2000;
// The main window's smallest outer size, frame included.
constexpr int MinOuterWidth = 880;
constexpr int MinOuterHeight = 558;

} // namespace

// Swallows the input meant for the tabs while a request of the main window is pending, without
// disabling them: a disabled look on every fast request would repaint the whole window twice.
class TInputBlocker final : public QObject {
public:
    explicit TInputBlocker(QWidget* blocked) : target(blocked) {}
    Q_DISABLE_COPY_MOVE(TInputBlocker)
    ~TInputBlocker() override = default;

    void SetActive(bool on) {
        if (on == active)
            return;
        active = on;
        if (on)
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
    }
    bool Active() const { return active; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd: {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && target && (widget == target || target->isAncestorOf(widget)))
                return true;
            break;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> target;
    bool active = false;
};

Tfmymmain::Tfmymmain(TAppContext& context, QWidget* parent) : QMainWindow(parent), ctx(context) {
    fmymmain = this;
    setObjectName(QStringLiteral("fmymmain"));
    TrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    StartUpdater = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments, AppDir());
    };
    EndProcesses = [this](const QString& exeName) {
        KillProcessByName(exeName);
        // Still running (the kill was refused): end the ordinary way.
        emit ProgramEnd();
    };
    ctx.SetRequestStarter([this](const QString& cmd, const QString& surl, int isleep) { ExecCMD(cmd, surl, isleep); });
    ctx.SavePara = [this] { return SavePara(); };
    ctx.SetFirstTip = [this] { SetFirstTip(); };
    trmbusy.setSingleShot(true);
    trmbusy.setInterval(BusyOverlayDelayMs);
    connect(&trmbusy, &QTimer::timeout, this, [this] { ShowBusyOverlay(); });

    // Only what the login window needs runs before it is drawn; FinishStart does the rest.
    ApiBaseUrl.clear();
    FavProLoaded = false;
    bclose = true;
    bfirsttip = false;
    MyExeAppName = TextBeforeLast(AppFileName(), u'.');
    if (MyExeAppName.isEmpty())
        MyExeAppName = QStringLiteral("Orvane平台客户端");
    setWindowTitle(MyExeAppName + QStringLiteral(" V") + ClientVersionText());
    LoadPara();
    ShowLogin();
    // Should the login window never be drawn (a minimised start, a desktop that paints late), the
    // start still goes on.
    trmstart.setSingleShot(true);
    connect(&trmstart, &QTimer::timeout, this, [this] { FinishStart(); });
    trmstart.start(1000);

    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { QueryEndSession(); });
}

Tfmymmain::~Tfmymmain() {
    // Nothing may wait forever at the end: abandon every transfer first, then wait a bounded time.
    if (objCheckHost)
        objCheckHost->Abandon();
    StopUpdates();
    TGetHttp::AbandonAll();
    TGetHttp::WaitAll(ExitWaitMs);
    // The check no longer posts to this window once abandoned; one that does not end in time is left running.
    if (objupdate && objupdate->wait(ExitWaitMs))
        delete objupdate.data();
    // The probe's end handler dies with this window, so a finished probe is freed here.
    if (objCheckHost && objCheckHost->wait(ExitWaitMs))
        delete objCheckHost.data();
    if (objblocker)
        objblocker->SetActive(false);
    if (fmlogin) {
        delete fmlogin;
        fmlogin = nullptr;
    }
    // The tab frames go first: the shared state they may read while they are torn down lives on in
    // the context.
    FreeTabs();
    ctx.SetRequestStarter({});
    ctx.SavePara = {};
    ctx.SetFirstTip = {};
    if (fmymmain == this)
        fmymmain = nullptr;
}

bool Tfmymmain::event(QEvent* event) {
    if (event->type() == QEvent::Show)
        ApplyMinimumSize();
    if (event->type() == static_cast<QEvent::Type>(WM_UPINFO)) {
        // An offer that goes wrong here is dropped; the check offers it again later.
        try {
            WMUpInfo(&static_cast<TUpInfoEvent*>(event)->info);
        } catch (const std::exception&) {
        }
        return true;
    }
    if (event->type() == static_cast<QEvent::Type>(WM_UPSTATE)) {
        const auto* state = static_cast<TUpStateEvent*>(event);
        WMUpState(state->WParam, state->LParam);
        return true;
    }
    return QMainWindow::event(event);
}

bool Tfmymmain::eventFilter(QObject* watched, QEvent* event) {
    // The login window's first paint has been handled: the rest of the start follows on the next turn.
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
    StartProbe();
    ctx.SetPlugin(std::make_unique<TPlugin>(PluginHandle(this)));
    BuildLayout();
    BuildMenus();
    BuildTray();
    RegisterHandlers();
    objblocker = std::make_unique<TInputBlocker>(PageControl1);
    TrayIcon1->setToolTip(windowTitle());
    PageControl1->setCurrentWidget(tabcode);
    ApplyStayOnTop(SysInfo->WinTop);
    CreateTabs();
    InstallCatalogue(*this);
    InstallParaDialog(*this);
    InstallRecharge(*this);
    InstallNotifications(*this);
    if (fmwait)
        fmwait->CancelRequest = [this] { return CancelRequest(); };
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
    PageControl1 = new QTabWidget(central);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    tabcode = new QWidget();
    tabcode->setObjectName(QStringLiteral("tabcode"));
    tabpro = new QWidget();
    tabpro->setObjectName(QStringLiteral("tabpro"));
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
    chktop = new QCheckBox(QStringLiteral("窗口置顶"), central);
    chktop->setObjectName(QStringLiteral("chktop"));
    const int left = qMax(145, PageControl1->tabBar()->sizeHint().width() + 8);
    chktop->setGeometry(left, 2, qMax(72, chktop->sizeHint().width()), qMax(17, chktop->sizeHint().height()));
    chktop->raise();
    connect(chktop, &QCheckBox::toggled, this, [this] { chktopClick(); });
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) { PageControl1Change(index); });

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setFixedHeight(qMax(19, StatusBar1->sizeHint().height()));
    StatusPanel0 = new QLabel(StatusBar1);
    StatusPanel0->setObjectName(QStringLiteral("StatusPanel0"));
    StatusPanel0->setFixedWidth(430);
    StatusPanel1 = new QLabel(Notice, StatusBar1);
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    StatusBar1->addWidget(StatusPanel0);
    StatusBar1->addWidget(StatusPanel1, 1);
    setStatusBar(StatusBar1);

    setWindowIcon(AppIcon());
    resize(876, 522 + menuBar()->sizeHint().height());
}

void Tfmymmain::BuildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    N1 = bar->addMenu(QStringLiteral("用户(&U)"));
    N1->setObjectName(QStringLiteral("N1"));
    N14 = N1->addAction(QStringLiteral("资金记录"), this, [this] { N14Click(); });
    N14->setObjectName(QStringLiteral("N14"));
    N15 = N1->addAction(QStringLiteral("短信记录"), this, [this] { N15Click(); });
    N15->setObjectName(QStringLiteral("N15"));
    N16 = N1->addAction(QStringLiteral("帐号管理"), this, [this] { N16Click(); });
    N16->setObjectName(QStringLiteral("N16"));
    N12 = N1->addAction(QStringLiteral("退出登录"), this, [this] { N12Click(); });
    N12->setObjectName(QStringLiteral("N12"));
    N1->addSeparator();
    E1 = N1->addAction(QStringLiteral("关闭程序"), this, [this] { N10Click(); });
    E1->setObjectName(QStringLiteral("E1"));
    // The settings dialog and the recharge window enable their items when their features are
    // installed; until then the items are shown but cannot be chosen.
    N7 = bar->addAction(QStringLiteral("参数设置"));
    N7->setObjectName(QStringLiteral("N7"));
    N7->setEnabled(false);
    N11 = bar->addAction(QStringLiteral("在线充值"));
    N11->setObjectName(QStringLiteral("N11"));
    N11->setEnabled(false);
    N2 = bar->addMenu(QStringLiteral("帮助(&H)"));
    N2->setObjectName(QStringLiteral("N2"));
    N4 = N2->addAction(QStringLiteral("官方网站"), this, [this] { N4Click(); });
    N4->setObjectName(QStringLiteral("N4"));
    N3 = N2->addAction(QStringLiteral("帮助文档"), this, [this] { N3Click(); });
    N3->setObjectName(QStringLiteral("N3"));
    N3->setVisible(false);
    API1 = N2->addAction(QStringLiteral("API文档"), this, [this] { API1Click(); });
    API1->setObjectName(QStringLiteral("API1"));
    N5 = N2->addAction(QStringLiteral("联系我们"), this, [this] { N5Click(); });
    N5->setObjectName(QStringLiteral("N5"));
    N5->setVisible(false);
    N6 = N2->addAction(QStringLiteral("等级积分"), this, [this] { N6Click(); });
    N6->setObjectName(QStringLiteral("N6"));
    N6->setVisible(false);
}

void Tfmymmain::BuildTray() {
    TrayIcon1 = new QSystemTrayIcon(AppIcon(), this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N8 = PopupMenu1->addAction(QStringLiteral("显示主界面"), this, [this] { N8Click(); });
    N8->setObjectName(QStringLiteral("N8"));
    PopupMenu1->addSeparator();
    N10 = PopupMenu1->addAction(QStringLiteral("退出"), this, [this] { N10Click(); });
    N10->setObjectName(QStringLiteral("N10"));
    TrayIcon1->setContextMenu(PopupMenu1);
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            TrayIcon1DblClick();
    });
    TrayIcon1->hide();
}

void Tfmymmain::RegisterHandlers() {
    TApiDispatch& dispatch = ctx.Dispatch();
    dispatch.Register(QStringLiteral("loginIn"), this, [this](const QString& r) { LoginResult(r); });
    dispatch.Register(QStringLiteral("getUserInfos"), this, [this](const QString& r) { ApplyUserInfos(r); });
    dispatch.Register(QStringLiteral("ReleaseMobile"), this, [this](const QString& r) { ReleaseMobile(r); });
    dispatch.Register(QStringLiteral("addIgnoreList"), this, [this](const QString& r) { HandleIgnoreReply(r); });
}

void Tfmymmain::StartProbe() {
    auto* probe = new TCheckHost(ClientSettings.servers);
    objCheckHost = probe;
    // One hand-over handles the end and then frees the probe, so the free can never come first.
    connect(probe, &QThread::finished, this, [this, probe] {
        if (objCheckHost == probe)
            CheckHostDone();
        probe->deleteLater();
    });
    probe->start();
}

// ---- Requests ---------------------------------------------------------------------------

bool Tfmymmain::CancelRequest() {
    if (!objhttp || ReplyHandled)
        return false;
    objhttp->Abandon();
    HandleApiResult(nullptr);
    return true;
}

void Tfmymmain::ExecCMD(const QString& cmd, const QString& surl, int isleep) {
    if (ApiBaseUrl.isEmpty())
        return;
    QString url;
    if (cmd == QStringLiteral("loginIn")) {
        url = BuildApiUrl(ApiBaseUrl, cmd, QString(), QString(), surl);
    } else {
        if (cmd == QStringLiteral("getfavlist"))
            WaitText = QStringLiteral("正在获取已收藏项目");
        else if (cmd == QStringLiteral("getprolist"))
            WaitText = QStringLiteral("正在获取项目列表");
        else
            WaitText.clear();
        url = BuildApiUrl(ApiBaseUrl, cmd, EncodeQueryText(UserInfo->user), EncodeQueryText(UserInfo->token), surl);
        if (cmd != QStringLiteral("getUserInfos"))
            SetBusy(false);
    }
    url = EncodeRequestUrl(url);
    ReplyHandled = false;
    auto* request = new TGetHttp(cmd, url, isleep, this);
    objhttp = request;
    connect(request, &TGetHttp::Done, this, [this](TGetHttp* done) {
        // An abandoned request's late reply is discarded.
        if (!done->Abandoned())
            HandleApiResult(done);
    });
    request->Start();
}

void Tfmymmain::HandleApiResult(TGetHttp* request) {
    QMutexLocker locker(&CSHttp);
    ReplyHandled = true;
    SetBusy(true);
    if (!request)
        return;
    const QString reply = request->sRtn;
    const QString cmd = request->APICMD;
    const QString error = ApiErrorMessage(reply);
    if (!error.isEmpty()) {
        if (fmlogin)
            fmlogin->SetBtn(true);
        ShowMsg(error, QString::fromUtf16(MsgCaption), MsgInfo);
        ctx.Dispatch().DispatchErrorToken(cmd);
        return;
    }
    if (cmd == QStringLiteral("getfavpro"))
        FavProLoaded = true;
    ctx.Dispatch().Dispatch(cmd, reply);
}

bool Tfmymmain::InputBlocked() const { return objblocker && objblocker->Active(); }

void Tfmymmain::SetBusy(bool done) {
    if (!bStarted)
        return;
    if (done) {
        trmbusy.stop();
        objblocker->SetActive(false);
        if (!PageControl1->isEnabled())
            PageControl1->setEnabled(true);
        if (fmwait)
            fmwait->hide();
        return;
    }
    objblocker->SetActive(true);
    if (!(fmwait && fmwait->isVisible()) && !trmbusy.isActive())
        trmbusy.start();
}

void Tfmymmain::ShowBusyOverlay() {
    if (!InputBlocked())
        return;
    if (PageControl1->isEnabled())
        PageControl1->setEnabled(false);
    if (!fmwait)
        return;
    const QRect main = frameGeometry();
    const QRect wait = fmwait->frameGeometry();
    fmwait->move(main.left() + (main.width() - wait.width()) / 2, main.top() + (main.height() - wait.height()) / 2);
    fmwait->show();
    fmwait->raise();
}

// ---- Server selection -------------------------------------------------------------------

void Tfmymmain::CheckHostDone() {
    TCheckHost* probe = objCheckHost;
    objCheckHost = nullptr;
    if (!probe)
        return;
    ApiBaseUrl = QStringLiteral("http://") + probe->UseHost + u'/';
    if (bUpdateCheck && !objupdate) {
        objupdate = new TUpdateThread(this, ApiBaseUrl, ClientVersionText(), QStringLiteral("0"));
        objupdate->start();
    }
    if (objfmcode)
        objfmcode->ShowWeb();
    if (fmlogin) {
        fmlogin->SetWaiting(false);
        if (UserInfo->autologin)
            fmlogin->btnlogin->click();
    }
}

// ---- Updates ----------------------------------------------------------------------------

void Tfmymmain::StopUpdates() {
    if (objupdate)
        objupdate->Abandon();
    objautoupdate.reset();
}

void Tfmymmain::WMUpInfo(const TGetUpInfo* info) {
    if (!info)
        return;
    auto upInfo = std::make_unique<TUpDateInfo>();
    if (!info->DownUrl.isEmpty()) {
        upInfo->isplayer = true;
        upInfo->PlayerUrl = info->DownUrl;
        upInfo->Playercrc = 0;
    }
    if (!info->UpUrl.isEmpty()) {
        upInfo->isupdate = true;
        upInfo->UpdateUrl = info->UpUrl;
        upInfo->Updatecrc = 0;
    }
    // Two installs over the same files must never run at once: an offer during one is dropped.
    if (!upInfo->isplayer || bUpdating)
        return;
    // An offer that failed is not downloaded again, and failures in a row hold off the next one.
    if (!UpdateOffers.MayTry(upInfo->PlayerUrl, upInfo->UpdateUrl, TickCount()))
        return;
    const TUpdateDecision decision = DecideUpdate(ClientSettings.updateKey, PackageManagedInstall());
    if (decision != TUpdateDecision::Install) {
        if (bNewVersionTold)
            return;
        bNewVersionTold = true;
        const QString text = decision == TUpdateDecision::TellPackageManaged
                                 ? QStringLiteral("发现新版本。本程序由系统的软件包管理，请通过软件包管理器升级。是否前往官网查看？")
                                 : QStringLiteral("发现新版本，是否前往官网下载最新版本？");
        if (ShowMsg(text, QString::fromUtf16(MsgCaption), MsgQuestion) == MsgAnswerOk)
            OpenUrl(ApiBaseUrl + UpdateHelpPage);
        return;
    }
    bUpdating = true;
    UpdatingUrls = {upInfo->PlayerUrl, upInfo->UpdateUrl};
    TUpStateEvent start(WM_UPSTATE, UpStateStart, 0);
    QCoreApplication::sendEvent(this, &start);
    objautoupdate = std::make_unique<TAutoUpdate>(this, std::move(upInfo), *ParseUpdateKey(ClientSettings.updateKey));
    objautoupdate->StartWork();
}

void Tfmymmain::HideUpWin() {
    if (objupwin)
        objupwin->hide();
}

void Tfmymmain::UpdateAbandoned(int reason, const QString& text, int kind, bool openHelp) {
    HideUpWin();
    // Remembered before the box: offers handed over while it is open must already find the failure.
    if (bUpdating)
        UpdateOffers.Failed(UpdatingUrls.first, UpdatingUrls.second, reason, TickCount());
    bUpdating = false;
    ShowMsg(text, QString::fromUtf16(MsgCaption), kind);
    if (openHelp)
        OpenUrl(ApiBaseUrl + UpdateHelpPage);
}

void Tfmymmain::WMUpState(int wParam, qint64 lParam) {
    switch (wParam) {
    case UpStateStart:
        if (objupwin)
            objupwin->deleteLater();
        objupwin = new Tfmupwin(this);
        objupwin->ShowCentred();
        break;
    case UpStateProgress:
        if (objupwin)
            objupwin->pro1->setValue(static_cast<int>(qBound(qint64(0), lParam, qint64(100))));
        break;
    case UpStateTooSmall:
        UpdateAbandoned(wParam, UpdateFailedText, MsgInfo, true);
        break;
    case UpStateUnfinished:
    case UpStateFailed:
        UpdateAbandoned(wParam, QStringLiteral("新版本下载失败，本次自动升级未完成。"), MsgInfo, false);
        break;
    case UpStateBadSignature:
        UpdateAbandoned(wParam, QStringLiteral("更新包签名无效，已放弃本次自动升级。"), MsgWarning, false);
        break;
    case UpStateInstall: {
        WriteUpLog();
        // The client is killed, not closed, so what the user set this run is saved now.
        SavePara();
        const QString updater = AppDir() + UpdaterFileName();
        // Without a running updater, ending the client would leave the user with no program at all.
        if (!QFileInfo(updater).isFile() || !StartUpdater(updater, UpdaterArguments())) {
            UpdateAbandoned(wParam, UpdateFailedText, MsgInfo, true);
            break;
        }
        if (TrayIcon1)
            TrayIcon1->hide();
        QCoreApplication::processEvents();
        const QString exeName = QFileInfo(AppExePath()).fileName();
        EndProcesses(exeName.isEmpty() ? AppFileName() : exeName);
        break;
    }
    default:
        break;
    }
}

QStringList Tfmymmain::UpdaterArguments() const {
    QStringList arguments{QStringLiteral("--app-dir"), QDir::toNativeSeparators(QDir::cleanPath(AppDir())),
                          QStringLiteral("--exe"), AppFileName(),
                          QStringLiteral("--update-key"), ClientSettings.updateKey, QStringLiteral("--")};
    arguments << QCoreApplication::arguments().mid(1);
    return arguments;
}

void Tfmymmain::WriteUpLog() {
    QSaveFile file(AppDir() + UpdateLogName());
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(ToAnsi(AppFileName()) + "\r\n");
    file.commit();
}

// ---- Window life cycle ------------------------------------------------------------------

bool Tfmymmain::TrayUsable() const { return TrayAvailable && TrayAvailable(); }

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
    // Task persistence: the tasks still waiting for their SMS.
    if (const QString note = objfmcode ? objfmcode->ExitNote() : QString(); !note.isEmpty())
        question += u'\n' + note;
    if (ShowMsg(question, QString::fromUtf16(MsgCaption), MsgQuestion) == MsgAnswerCancel)
        return;
    bclose = true;
    close();
}

void Tfmymmain::N8Click() { ShowMainWindow(); }

void Tfmymmain::TrayIcon1DblClick() { ShowMainWindow(); }

void Tfmymmain::QueryEndSession() {
    bclose = true;
    close();
}

void Tfmymmain::ShowMainWindow() {
    ApplyStayOnTop(chktop->isChecked());
    if (!bShownOnce) {
        bShownOnce = true;
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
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
    FavProLoaded = false;
}

void Tfmymmain::CreateTabs() {
    objfmpro = new Tframepro(tabpro);
    tabpro->layout()->addWidget(objfmpro);
    objfmcode = new Tfrmcode(ctx, tabcode);
    objfmcode->GoMainUrl = [this](const QString& page) { GoMainUrl(page); };
    tabcode->layout()->addWidget(objfmcode);
    if (!ApiBaseUrl.isEmpty())
        objfmcode->ShowWeb();
    if (SysInfo && chktop->isChecked() != SysInfo->WinTop)
        chktop->setChecked(SysInfo->WinTop);
    if (!bfirsttip)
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
    if (SysInfo)
        SysInfo->WinTop = chktop->isChecked();
    SavePara();
}

void Tfmymmain::PageControl1Change(int index) {
    if (!FavProLoaded && PageControl1->widget(index) == tabcode) {
        if (objfmcode)
            objfmcode->GetFavProlist(0, QString());
        return;
    }
    // The project tab's first-visit load joins here with its tab.
}

void Tfmymmain::CreateDesktopShortcut() {
    const QString folder = DesktopFolder();
    if (folder.isEmpty())
        return;
    WriteDesktopLauncher(AppExePath(), ClientSettings.launchArguments,
                         WithTrailingBackslash(folder) + MyExeAppName + QStringLiteral(".desktop"), MyExeAppName);
}

// ---- Settings file ----------------------------------------------------------------------

QString Tfmymmain::SettingsPath() const { return ConfigDir() + QStringLiteral("client.cfg"); }

void Tfmymmain::ReportUnsavedSettings() {
    if (bSaveWarned)
        return;
    bSaveWarned = true;
    ShowMsg(QStringLiteral("设置无法完整保存到 %1：文件不可写，或含有无法保存的字符。").arg(SettingsPath()),
            QString::fromUtf16(MsgCaption), MsgWarning);
}

void Tfmymmain::LoadPara() {
    TSettingsFile settings(SettingsPath(), ClientSettings.settingsKey);
    const TSettingsLoad loaded = settings.Load(*UserInfo, *SysInfo);
    bfirsttip = loaded.firsttip;
    bnotify = loaded.notify;
    if (!loaded.first) {
        CreateDesktopShortcut();
        if (!settings.SetFirst())
            ReportUnsavedSettings();
    }
    ApplyStayOnTop(SysInfo->WinTop);
}

bool Tfmymmain::SavePara() {
    TSettingsFile settings(SettingsPath(), ClientSettings.settingsKey);
    // A password that cannot be stored exactly is not stored at all, and the user hears of it.
    const TSettingsSave saved = settings.Save(*UserInfo, *SysInfo);
    if (!saved.Complete())
        ReportUnsavedSettings();
    return saved.Complete();
}

void Tfmymmain::SetFirstTip() {
    if (!TSettingsFile(SettingsPath(), ClientSettings.settingsKey).SetFirstTip())
        ReportUnsavedSettings();
}

// ---- Login and logout -------------------------------------------------------------------

void Tfmymmain::ShowLogin() {
    if (!fmlogin)
        fmlogin = new Tfmlogin(nullptr);
    fmlogin->setWindowTitle(MyExeAppName + QStringLiteral(" 用户登录"));
    fmlogin->setWindowFlag(Qt::WindowStaysOnTopHint, false);
    fmlogin->edtusers->setText(UserInfo->user);
    fmlogin->edtpwd->setText(UserInfo->repwd ? UserInfo->pwd : QString());
    fmlogin->chkpwd->setChecked(UserInfo->repwd);
    fmlogin->chkauto->setChecked(UserInfo->autologin);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        fmlogin->move(area.center() - QPoint(fmlogin->width() / 2, fmlogin->height() / 2));
    }
    fmlogin->show();
    fmlogin->raise();
    fmlogin->activateWindow();
    if (!bStarted && fmlogin->windowHandle())
        fmlogin->windowHandle()->installEventFilter(this);
    if (!objCheckHost && !ApiBaseUrl.isEmpty()) {
        fmlogin->SetWaiting(false);
        if (UserInfo->autologin)
            fmlogin->btnlogin->click();
    }
}

void Tfmymmain::UserLogin(const QString& username, const QString& pwd, bool repwd, bool reauto) {
    UserInfo->user = username;
    UserInfo->pwd = pwd;
    UserInfo->autologin = reauto;
    UserInfo->repwd = repwd;
    SavePara();
    ExecCMD(QStringLiteral("loginIn"),
            QStringLiteral("uid=%1&pwd=%2").arg(EncodeQueryText(username), EncodeQueryText(pwd)), 0);
}

void Tfmymmain::LoginResult(const QString& reply) {
    const std::optional<QString> token = ParseLoginReply(reply);
    if (!token) {
        if (fmlogin)
            fmlogin->SetBtn(true);
        ShowMsg(QStringLiteral("登录失败！"), QString::fromUtf16(MsgCaption), MsgInfo);
        return;
    }
    if (TrayUsable())
        TrayIcon1->show();
    bclose = false;
    bLoggedOut = false;
    UserInfo->token = *token;
    // Task persistence: this user's open tasks on this server come back; another user's leave the tab.
    if (objfmcode)
        objfmcode->SessionStarted(UserInfo->user, ApiBaseUrl);
    if (fmlogin)
        fmlogin->close();
    ShowMainWindow();
    GetUserInfo();
}

void Tfmymmain::N12Click() {
    UserInfo->autologin = false;
    bLoggedOut = true;
    HideMainWindow();
    ShowLogin();
}

// ---- Account status ---------------------------------------------------------------------

void Tfmymmain::GetUserInfo() { ExecCMD(QStringLiteral("getUserInfos"), QString(), 0); }

void Tfmymmain::ApplyUserInfos(const QString& reply) {
    const std::optional<TUserInfosReply> figures = ParseUserInfos(reply);
    if (!figures) {
        ShowTip(QStringLiteral("获取用户余额出错，请重试！"), true, 2000);
        return;
    }
    UserInfo->Money = figures->Money;
    UserInfo->LockMoney = figures->LockMoney;
    UserInfo->jifen = figures->jifen;
    UserInfo->MaxMobNum = figures->MaxMobNum;
    // The count control never offers more than ten, whatever the account's limit.
    if (objfmcode)
        objfmcode->upnum->SetMax(UserInfo->MaxMobNum <= 10 ? UserInfo->MaxMobNum : 10);
    StatusPanel0->setText(UserStatusLine(*UserInfo));
    if (figures->DisCount) {
        UserInfo->DisCount = *figures->DisCount;
        if (objfmcode)
            objfmcode->lblzk->setText(DiscountCaption(UserInfo->DisCount));
    }
    if (!FavProLoaded && objfmcode)
        objfmcode->GetFavProlist(0, QString());
}

// ---- Release and blacklist --------------------------------------------------------------

void Tfmymmain::FreeNum(const QString& selmob) {
    ExecCMD(QStringLiteral("ReleaseMobile"), ReleaseMobileParams(selmob), 0);
}

void Tfmymmain::IgnoreMob(const QString& pid, const QString& mob) {
    ExecCMD(QStringLiteral("addIgnoreList"), AddIgnoreListParams(pid, mob), 0);
}

void Tfmymmain::ReleaseMobile(const QString& sRtn) {
    const TReleaseReply reply = ParseReleaseMobile(sRtn);
    ShowTip(reply.Tip.Text, true, reply.Tip.Ms);
    // Task persistence: a failed release brings its tasks back.
    if (objfmcode)
        objfmcode->RemovalAnswered(QStringLiteral("ReleaseMobile"), reply.bOk);
    if (reply.bRefreshAccount)
        GetUserInfo();
}

void Tfmymmain::HandleIgnoreReply(const QString& sRtn) {
    const TIgnoreReply reply = ParseIgnoreReply(sRtn);
    ShowTip(reply.Tip.Text, true, reply.Tip.Ms);
    // Task persistence: a failed blacklisting brings its task back.
    if (objfmcode)
        objfmcode->RemovalAnswered(QStringLiteral("addIgnoreList"), reply.Count >= 0);
    if (reply.bRefreshAccount)
        GetUserInfo();
}

// ---- Web pages --------------------------------------------------------------------------

QString Tfmymmain::MainUrl(const QString& str) const {
    const QString text = QStringLiteral("%1|%2|%3").arg(UserInfo ? UserInfo->user : QString(),
                                                         UserInfo ? UserInfo->pwd : QString(), str);
    try {
        return ApiBaseUrl + QStringLiteral("ref.aspx?q=") + DesEncryptHex(text, ClientSettings.webKey);
    } catch (const EDesError&) {
        // A name or password the cipher cannot carry exactly would log in as somebody else, or nobody.
        return {};
    }
}

void Tfmymmain::GoMainUrl(const QString& str) {
    const QString url = MainUrl(str);
    if (url.isEmpty()) {
        ShowMsg(QStringLiteral("无法打开网页：用户名或密码含有无法加密的字符。"), QString::fromUtf16(MsgCaption), MsgWarning);
        return;
    }
    OpenUrl(url);
}

void Tfmymmain::N14Click() { GoMainUrl(QStringLiteral("/auth/consumption.aspx")); }
void Tfmymmain::N15Click() { GoMainUrl(QStringLiteral("/auth/smsrecord.aspx")); }
void Tfmymmain::N16Click() { GoMainUrl(QStringLiteral("/auth/profile.aspx")); }
void Tfmymmain::N4Click() { OpenUrl(ApiBaseUrl); }
void Tfmymmain::N3Click() { OpenUrl(ApiBaseUrl + QStringLiteral("Col.aspx?cid=1")); }
void Tfmymmain::API1Click() { OpenUrl(ApiBaseUrl + QStringLiteral("API.doc")); }
void Tfmymmain::N5Click() { OpenUrl(ApiBaseUrl + QStringLiteral("html.aspx?id=3")); }
void Tfmymmain::N6Click() { OpenUrl(ApiBaseUrl + QStringLiteral("html.aspx?id=4")); }

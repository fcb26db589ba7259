#pragma once

#include "DemoServer.h"
#include "TestPresenter.h"
#include "Widgets.h"
#include "account/Recharge.h"
#include "account/UserInfo.h"
#include "account/frmonalipay.h"
#include "app/ClientProgram.h"
#include "catalogue/frmprolist.h"
#include "core/AppContext.h"
#include "core/AppGlobals.h"
#include "core/Global.h"
#include "core/frmwait.h"
#include "numbers/CodeNotifier.h"
#include "numbers/framecode.h"
#include "shell/RequestController.h"
#include "shell/frmlogin.h"
#include "shell/frmmain.h"
#include "update/UpdateController.h"
#include "update/UpdateThread.h"
#include "update/frmupwin.h"

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

// A client against the in-process demo service, assembled as the program entry assembles it: its own application
// folder and desktop, and a presenter that answers boxes. Tests reach the main window's widgets by their names
// (Named) and ask the window itself only through the functions below.
class TClientFixture final {
public:
    TClientFixture() {
        // The headless platform cannot raise windows and says so on every show; that is noise here.
        static const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
                if (!message.contains(QStringLiteral("does not support raise()")))
                    previous(type, context, message);
            });
        port = server.Start(0);
        qputenv("XDG_DESKTOP_DIR", desktop.path().toUtf8());
        SetAppDirOverride(appDir.path());
    }
    ~TClientFixture() { Destroy(); }
    Q_DISABLE_COPY_MOVE(TClientFixture)

    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(port); }
    QString Base() const { return QStringLiteral("http://%1/").arg(Host()); }
    QString CfgPath() const { return appDir.path() + QStringLiteral("/client.cfg"); }

    // Starts the program with the given server list (default: the demo service only) and waits until the start
    // has finished behind the login window.
    void Create(const QString& servers = QString()) {
        ResetShared();
        programEnds = 0;
        TClientProgramOptions options;
        options.arguments = {QStringLiteral("orvane")};
        if (!updateKey.isEmpty())
            options.arguments << QStringLiteral("--update-key") << updateKey;
        options.servers = servers.isEmpty() ? Host() : servers;
        options.presenter = &presenter;
        options.updateCheck = updateCheck;
        program = std::make_unique<TClientProgram>(*qApp, options);
        live = program.get();
        main = &program->MainWindow();
        if (trayAvailable)
            main->TrayAvailable = trayAvailable;
        QObject::connect(main, &Tfmymmain::ProgramEnd, main, [this] { ++programEnds; });
        QVERIFY(QTest::qWaitFor([this] { return main->Started(); }, 5000));
    }
    void Destroy() {
        main = nullptr;
        program.reset();
        live = nullptr;
        ResetShared();
    }
    bool WaitServerChosen(int ms = 10000) {
        return QTest::qWaitFor([this] { return !Context().ApiBaseUrl.isEmpty(); }, ms);
    }

    // The main window as a window; its widgets are found by name.
    QMainWindow* Main() const { return main; }
    template <typename T> T* Named(const QString& name) const { return ::Named<T>(main, name); }
    // Also while the program is torn down, so a test can look at the state its frames find then.
    TAppContext& Context() const { return live->Context(); }
    Tfmwait* Overlay() const { return Named<Tfmwait>(QStringLiteral("fmwait")); }
    Tfrmcode* Code() const { return Named<Tfrmcode>(QStringLiteral("frmcode")); }
    Tframepro* Projects() const { return Named<Tframepro>(QStringLiteral("framepro")); }
    QString StatusLine() const { return Named<QLabel>(QStringLiteral("StatusPanel0"))->text(); }
    // Brings the tab of that name to the front, as a click on its header does.
    void ShowTab(const QString& tab) const {
        Named<QTabWidget>(QStringLiteral("PageControl1"))->setCurrentWidget(Named<QWidget>(tab));
    }

    // What tests ask of the main window itself.
    void Exec(const QString& cmd, const QString& surl, int isleep = 0) { main->Requests().ExecCMD(cmd, surl, isleep); }
    bool InputBlocked() const { return main->Requests().InputBlocked(); }
    bool CancelRequest() { return main->Requests().CancelRequest(); }
    void GetUserInfo() { Context().GetUserInfo(); }
    void UserLogin(const QString& user, const QString& pwd, bool repwd, bool reauto) {
        main->UserLogin(user, pwd, repwd, reauto);
    }
    void Logout() { main->N12Click(); }
    void ShowMainWindow() { main->ShowMainWindow(); }
    void HideMainWindow() { main->HideMainWindow(); }
    void QueryEndSession() { main->QueryEndSession(); }
    void RecreateTabs() {
        main->FreeTabs();
        main->CreateTabs();
    }
    bool SavePara() { return Context().SavePara(); }
    QString AppName() const { return main->AppName(); }
    QString MainUrl(const QString& page) const { return Context().MainUrl(page); }
    TRecharge* InstallRecharge() { return ::InstallRecharge(Context(), Named<QAction>(QStringLiteral("N11")), main); }
    // The notifier the window's start installed; nullptr when there is none or more than one.
    TCodeNotifier* Notifier() const {
        const QList<TCodeNotifier*> all = main->findChildren<TCodeNotifier*>();
        return all.size() == 1 ? all.front() : nullptr;
    }
    TUpdateController& Updates() const { return main->Updates(); }
    TUpdateThread* UpdateCheck() const { return main->Updates().objupdate; }
    Tfmupwin* UpdateWindow() const { return main->Updates().objupwin; }
    void OfferUpdate(const TGetUpInfo& info) { main->Updates().WMUpInfo(&info); }
    // Records the install step's two actions in place of starting the updater and ending processes.
    void ReplaceInstall(std::function<bool(const QString&, const QStringList&)> startUpdater,
                        std::function<void(qint64)> endProcesses) {
        main->Updates().StartUpdater = std::move(startUpdater);
        main->Updates().EndProcesses = std::move(endProcesses);
    }

    TDemoServer server;
    int port = 0;
    QTemporaryDir appDir;
    QTemporaryDir desktop;
    TTestPresenter presenter;
    int programEnds = 0;
    // When set, stands in for the desktop's answer whether it has a tray.
    std::function<bool()> trayAvailable;
    // Off by default, so that the other tests' request logs hold only their own requests.
    bool updateCheck = false;
    QString updateKey;

private:
    // The one setting that outlives a program in this process: a start must not find the last test's.
    static void ResetShared() {
        ClientSettings = TClientSettings();
    }

    std::unique_ptr<TClientProgram> program;
    TClientProgram* live = nullptr;
    Tfmymmain* main = nullptr;
};

// Types the name and password into the login window and presses its login button.
inline void TypeLogin(const QString& user, const QString& pwd) {
    fmlogin->edtusers->setText(user);
    fmlogin->edtpwd->setText(pwd);
    fmlogin->btnlogin->click();
}

// The server is chosen and the login window is up, no longer waiting, with a login button that takes a click.
inline bool WaitLoginWindowUsable(TClientFixture& f) {
    return f.WaitServerChosen() &&
           QTest::qWaitFor(
               [] { return fmlogin && fmlogin->isVisible() && !fmlogin->Waiting() && fmlogin->btnlogin->isEnabled(); },
               5000);
}

// The session stands as a login leaves it: the login window gone, a token, the main window shown with the account
// figures, the code tab's project list arrived, and no request of the main window pending.
inline bool WaitLoggedIn(TClientFixture& f) {
    return QTest::qWaitFor(
        [&f] {
            return !fmlogin && !f.Context().UserInfo.token.isEmpty() && f.Main()->isVisible() &&
                   !f.StatusLine().isEmpty() && f.Context().FavProLoaded && !f.InputBlocked();
        },
        10000);
}

// Logs the fixture's client in as the demo user, so every action carries a valid token.
inline bool LogIn(TClientFixture& f) {
    if (!WaitLoginWindowUsable(f))
        return false;
    TypeLogin(QString::fromLatin1(TDemoModel::DemoUser), QString::fromLatin1(TDemoModel::DemoPassword));
    return WaitLoggedIn(f);
}

#pragma once

#include "DemoServer.h"
#include "TestPresenter.h"
#include "core/AppContext.h"
#include "core/AppGlobals.h"
#include "core/Global.h"
#include "core/frmwait.h"
#include "numbers/frmOne.h"
#include "shell/RequestController.h"
#include "shell/frmlogin.h"
#include "shell/frmmain.h"
#include "update/UpdateController.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

// A client against the in-process demo service: its own application folder and desktop, a
// presenter that answers boxes, and the main window and overlay as the program entry makes them.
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

    // Creates the context and the main window with the given server list (default: the demo service
    // only), as the program entry does, and waits until the start has finished behind the login window.
    void Create(const QString& servers = QString()) {
        ClientSettings = TClientSettings();
        programEnds = 0;
        ClientSettings.servers = servers.isEmpty() ? Host() : servers;
        ClientSettings.updateKey = updateKey;
        context = std::make_unique<TAppContext>();
        main = std::make_unique<Tfmymmain>(*context);
        main->Updates().bUpdateCheck = updateCheck;
        if (trayAvailable)
            main->TrayAvailable = trayAvailable;
        wait = std::make_unique<Tfmwait>(main.get());
        fmwait = wait.get();
        getOne = std::make_unique<TFrmGetOne>(main.get());
        FrmGetOne = getOne.get();
        QObject::connect(main.get(), &Tfmymmain::ProgramEnd, main.get(), [this] { ++programEnds; });
        QVERIFY(QTest::qWaitFor([this] { return main->Started(); }, 5000));
    }
    bool WaitServerChosen(int ms = 10000) {
        return QTest::qWaitFor([this] { return !context->ApiBaseUrl.isEmpty(); }, ms);
    }
    void Destroy() {
        FrmGetOne = nullptr;
        getOne.reset();
        fmwait = nullptr;
        wait.reset();
        main.reset();
        context.reset();
    }

    TDemoServer server;
    int port = 0;
    QTemporaryDir appDir;
    QTemporaryDir desktop;
    TTestPresenter presenter;
    std::unique_ptr<TAppContext> context;
    std::unique_ptr<Tfmymmain> main;
    std::unique_ptr<Tfmwait> wait;
    std::unique_ptr<TFrmGetOne> getOne;
    int programEnds = 0;
    // When set, stands in for the desktop's answer whether it has a tray.
    std::function<bool()> trayAvailable;
    // Off by default, so that the other tests' request logs hold only their own requests.
    bool updateCheck = false;
    QString updateKey;
};

// Logs the fixture's client in as the demo user, so every action carries a valid token, and waits until
// the account figures and the code tab's project list they ask for have arrived and no request of the
// main window is pending.
inline bool LogIn(TClientFixture& f) {
    if (!f.WaitServerChosen())
        return false;
    fmlogin->edtusers->setText(TDemoModel::DemoUser);
    fmlogin->edtpwd->setText(TDemoModel::DemoPassword);
    fmlogin->btnlogin->click();
    return QTest::qWaitFor([&f] { return !f.main->StatusPanel0->text().isEmpty() && f.context->FavProLoaded; },
                           10000) &&
           QTest::qWaitFor([&f] { return !f.main->Requests().InputBlocked(); }, 5000);
}

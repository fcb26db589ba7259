#include "app/ClientProgram.h"

#include "core/AppContext.h"
#include "core/AppGlobals.h"
#include "core/Global.h"
#include "core/frmwait.h"
#include "numbers/frmOne.h"
#include "shell/ClientOptions.h"
#include "shell/frmmain.h"
#include "update/AutoUpdate.h"
#include "update/UpdateController.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

TClientProgram::TClientProgram(QApplication& app, const TClientProgramOptions& options) {
    QApplication::setApplicationName(QStringLiteral("orvane"));
    QApplication::setApplicationVersion(ClientVersionText());
    // The program ends through its own menu, the session end or the login window, never because
    // the last visible window was hidden to the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList arguments = options.arguments.isEmpty() ? app.arguments() : options.arguments;
    ApplyClientOptions(arguments);
    if (!options.servers.isEmpty())
        ClientSettings.servers = options.servers;
    // Read before a roll-back can replace the file this process runs from.
    const QString exe = QCoreApplication::applicationFilePath();
    if (RecoverInterruptedInstall(AppDir(), AppFileName(), ClientSettings.updateKey) == TInstallRecovery::RolledBack &&
        QFileInfo(exe).absolutePath() == QDir(AppDir()).absolutePath()) {
        // This process may be the new program over the old files it just put back: the old one runs instead.
        bRestart = QProcess::startDetached(exe, arguments.mid(1), QDir::currentPath());
        if (bRestart)
            return;
    }
    SetPresenter(options.presenter ? options.presenter : &presenter);
    context = std::make_unique<TAppContext>();
    mainWindow = std::make_unique<Tfmymmain>(*context);
    mainWindow->Updates().bUpdateCheck = options.updateCheck;
    wait = std::make_unique<Tfmwait>(mainWindow.get());
    fmwait = wait.get();
    getOne = std::make_unique<TFrmGetOne>(mainWindow.get());
    FrmGetOne = getOne.get();
    // Queued, so it runs once the event loop has shown the first window.
    QTimer::singleShot(0, mainWindow.get(), [] { ReportClientStarted(AppDir()); });
}

TClientProgram::~TClientProgram() {
    FrmGetOne = nullptr;
    getOne.reset();
    fmwait = nullptr;
    wait.reset();
    mainWindow.reset();
    context.reset();
    SetPresenter(nullptr);
}

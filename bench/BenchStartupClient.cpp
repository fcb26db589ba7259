// Start of the client up to its login window on screen, built the way the program entry builds it.
// Prints one line (see StartupProbe.h) and ends; bench/run-startup-bench runs it many times.
//
//   bench_startup_client --servers HOST:PORT --app-dir DIR
#include "AppGlobals.h"
#include "ClientOptions.h"
#include "Global.h"
#include "GuiPresenter.h"
#include "StartupProbe.h"
#include "frmlogin.h"
#include "frmmain.h"
#include "frmwait.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    const char* source = "";
    const double mainEnteredMs = StartupProbe::ElapsedSinceStartMs(source);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvane"));
    QApplication::setApplicationVersion(QLatin1String(ClientVersion));
    QApplication::setQuitOnLastWindowClosed(false);

    ApplyClientOptions(app);

    TGuiPresenter presenter;
    SetPresenter(&presenter);
    int code = 0;
    {
        Tfmymmain mainWindow;
        Tfmwait wait(&mainWindow);
        fmwait = &wait;
        if (!fmlogin) {
            std::printf("error=no-login-window\n");
            code = 1;
        } else {
            StartupProbe::TWindowShown probe(fmlogin, mainEnteredMs);
            code = QApplication::exec();
        }
        fmwait = nullptr;
    }
    WaitText.clear();
    SetPresenter(nullptr);
    return code;
}

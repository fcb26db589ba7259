#include "AppGlobals.h"
#include "ClientOptions.h"
#include "Global.h"
#include "GuiPresenter.h"
#include "frmmain.h"
#include "frmwait.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvane"));
    QApplication::setApplicationVersion(QLatin1String(ClientVersion));
    // The program ends through its own menu, the session end or the login window, never because
    // the last visible window was hidden to the tray.
    QApplication::setQuitOnLastWindowClosed(false);

    ApplyClientOptions(app);

    TGuiPresenter presenter;
    SetPresenter(&presenter);

    int code = 0;
    {
        Tfmymmain mainWindow;
        Tfmwait wait(&mainWindow);
        fmwait = &wait;
        QObject::connect(&mainWindow, &Tfmymmain::ProgramEnd, &app, [] { QCoreApplication::quit(); },
                         Qt::QueuedConnection);
        code = QApplication::exec();
        fmwait = nullptr;
    }
    WaitText.clear();
    SetPresenter(nullptr);
    return code;
}

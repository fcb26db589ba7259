#include "AppGlobals.h"
#include "Global.h"
#include "GuiPresenter.h"
#include "frmmain.h"
#include "frmwait.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvane"));
    QApplication::setApplicationVersion(QLatin1String(ClientVersion));
    // The program ends through its own menu, the session end or the login window, never because
    // the last visible window was hidden to the tray.
    QApplication::setQuitOnLastWindowClosed(false);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Orvane client"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption servers(QStringLiteral("servers"), QStringLiteral("Candidate servers, host[:port] separated by |."),
                                     QStringLiteral("list"), ClientSettings.servers);
    const QCommandLineOption settingsKey(QStringLiteral("settings-key"), QStringLiteral("Key of the stored password."),
                                         QStringLiteral("key"), ClientSettings.settingsKey);
    const QCommandLineOption webKey(QStringLiteral("web-key"), QStringLiteral("Key of the web-login link."),
                                    QStringLiteral("key"), ClientSettings.webKey);
    const QCommandLineOption regCode(QStringLiteral("reg-code"), QStringLiteral("Registration code."),
                                     QStringLiteral("code"), ClientSettings.regCode);
    const QCommandLineOption appDir(QStringLiteral("app-dir"),
                                    QStringLiteral("Folder for client.cfg, the plug-in and the update files."),
                                    QStringLiteral("dir"));
    parser.addOptions({servers, settingsKey, webKey, regCode, appDir});
    parser.process(app);

    ClientSettings.servers = parser.value(servers);
    ClientSettings.settingsKey = parser.value(settingsKey);
    ClientSettings.webKey = parser.value(webKey);
    ClientSettings.regCode = parser.value(regCode);
    if (parser.isSet(appDir)) {
        const QString dir = QDir(parser.value(appDir)).absolutePath();
        QDir().mkpath(dir);
        SetAppDirOverride(dir);
    }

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

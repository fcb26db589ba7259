#include "app/ClientProgram.h"
#include "core/AppGlobals.h"
#include "gui/AppIcon.h"
#include "gui/Translations.h"
#include "shell/ClientOptions.h"
#include "shell/frmmain.h"

#include <QApplication>
#include <QLocale>

int main(int argc, char* argv[]) {
#ifdef ORVANE_CLIENT_VERSION
    SetClientVersion(QStringLiteral(ORVANE_CLIENT_VERSION));
#endif
    // --help and --version are answered before a window system is needed. Other errors wait for the application
    // object, which takes Qt's own options (-platform, -style, ...) off the line first.
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments << QString::fromLocal8Bit(argv[i]);
        const TClientCommandLine line = ParseClientOptions(arguments);
        if (line.action == TClientCommandLine::TAction::Help || line.action == TClientCommandLine::TAction::Version)
            return ReportClientOptions(line);
    }
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(QStringLiteral("orvane"));
    QApplication::setWindowIcon(AppIcon());
    InstallQtTranslations(QLocale::system());
    TClientProgram program(app);
    if (program.RestartNeeded())
        return 0;
    QObject::connect(
        &program.MainWindow(), &Tfmymmain::ProgramEnd, &app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    return QApplication::exec();
}

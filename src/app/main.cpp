#include "core/AppGlobals.h"
#include "gui/ClientProgram.h"
#include "shell/frmmain.h"

#include <QApplication>

int main(int argc, char* argv[]) {
#ifdef ORVANE_CLIENT_VERSION
    SetClientVersion(QStringLiteral(ORVANE_CLIENT_VERSION));
#endif
    QApplication app(argc, argv);
    TClientProgram program(app);
    QObject::connect(&program.MainWindow(), &Tfmymmain::ProgramEnd, &app, [] { QCoreApplication::quit(); },
                     Qt::QueuedConnection);
    return QApplication::exec();
}

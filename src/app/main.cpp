#include "gui/ClientProgram.h"
#include "shell/frmmain.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    TClientProgram program(app);
    QObject::connect(&program.MainWindow(), &Tfmymmain::ProgramEnd, &app, [] { QCoreApplication::quit(); },
                     Qt::QueuedConnection);
    return QApplication::exec();
}

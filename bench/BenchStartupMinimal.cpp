// The floor for bench_startup_client: an application with one empty window, measured the same way.
#include "StartupProbe.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    const char* source = "";
    const double mainEnteredMs = StartupProbe::ElapsedSinceStartMs(source);

    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal"));
    window.resize(320, 240);
    window.show();
    StartupProbe::TWindowShown probe(&window, mainEnteredMs);
    return QApplication::exec();
}

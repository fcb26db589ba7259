// Start of the client up to its login window on screen, built the way the program entry builds it.
// Prints one line (see StartupProbe.h) and ends; bench/run-startup-bench runs it many times.
//
//   bench_startup_client --servers HOST:PORT --app-dir DIR
#include "StartupProbe.h"
#include "app/ClientProgram.h"
#include "shell/frmlogin.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char* argv[]) {
    const char* source = "";
    const double mainEnteredMs = StartupProbe::ElapsedSinceStartMs(source);

    QApplication app(argc, argv);
    TClientProgram program(app);
    if (!fmlogin) {
        std::printf("error=no-login-window\n");
        return 1;
    }
    StartupProbe::TWindowShown probe(fmlogin, mainEnteredMs);
    return QApplication::exec();
}

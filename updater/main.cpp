/*
 * Parses the command line, then either runs the update or reports the usage error, and hands the
 * outcome back as exit code.
 */
#include "Updater.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // The first entry is the program's own name, so it is dropped.
    const TUpdaterArgs args = ParseUpdaterArgs(app.arguments().mid(1));
    if (!args.options) {
        const QByteArray message = (args.error + u'\n' + UpdaterUsage()).toLocal8Bit();
        std::fputs(message.constData(), stderr);
        RestartAfterUsageError(args);
        return UpdaterUsageError;
    }
    return RunUpdater(*args.options);
}

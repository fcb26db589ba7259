#pragma once

#include <QString>

// The files one update works with, all in the application folder.
inline QString ProgramPackageName() { return QStringLiteral("update.zip"); }
inline QString UpdaterPackageName() { return QStringLiteral("up.zip"); }
inline QString UpdateLogName() { return QStringLiteral("uplog.txt"); }
// The updater's own record of what it did, next to uplog.txt.
inline QString UpdaterLogName() { return QStringLiteral("updater.log"); }
// A package's detached signature is fetched from, and kept at, the package's address or path plus this.
inline QString SignatureSuffix() { return QStringLiteral(".sig"); }

// The updater program beside the client.
inline QString UpdaterFileName() {
#ifdef Q_OS_WIN
    return QStringLiteral("update.exe");
#else
    return QStringLiteral("update");
#endif
}

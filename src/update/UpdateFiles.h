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

// The version the updater last installed, kept by it in the application folder.
inline QString InstalledVersionName() { return QStringLiteral("update-version"); }
// The new client's word that it started, which the updater waits for after an install.
inline QString StartedMarkerName() { return QStringLiteral("update-started"); }
// Environment variables between the client and the updater: the handing-over client's process id and version, and
// (to the client the updater starts) that it is on trial and must check in.
inline QString HandOverPidVariable() { return QStringLiteral("ORVANE_HANDOVER_PID"); }
inline QString HandOverVersionVariable() { return QStringLiteral("ORVANE_HANDOVER_VERSION"); }
inline QString CheckInVariable() { return QStringLiteral("ORVANE_UPDATE_CHECKIN"); }

// The updater program beside the client.
inline QString UpdaterFileName() {
#ifdef Q_OS_WIN
    return QStringLiteral("update.exe");
#else
    return QStringLiteral("update");
#endif
}

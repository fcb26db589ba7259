#pragma once

#include <QList>
#include <QString>

struct TProcessEntry {
    qint64 pid = 0;
    // Full path of the executable; empty when it cannot be read (another user's or a kernel task).
    QString exePath;
    // File-name part of exePath, or the kernel's short task name when the path is unknown.
    QString exeName;
};

// The calling user's processes in ascending process id order; empty when the list cannot be read.
QList<TProcessEntry> ListUserProcesses();

// True when the executable's file name, or its whole path, equals name with ASCII letters compared
// without regard to case.
bool ExeNameMatches(const TProcessEntry& process, const QString& name);

// Sends SIGKILL to every process of the calling user whose executable matches name. The calling
// process is not spared, but it is ended last so that every other match is reached first.
// Returns non-zero when the last attempt succeeded, 0 when it failed or nothing matched.
int KillProcessesByName(const QString& name);

// Whether the process of that id exists and has not ended (a zombie counts as ended).
bool ProcessRunning(qint64 pid);

// Ends the one process of that id: asked first, then forced when it still runs after waitMs. The calling process
// is ended at once and the call does not return. True when the process no longer runs.
bool EndProcessById(qint64 pid, int waitMs);

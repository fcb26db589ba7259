#pragma once

#include "update/SafeUnzip.h"

#include <QList>
#include <QString>
#include <QStringList>

// An install into an application folder keeps a copy of every file it replaces and a journal of what it
// changes in the backup folder, from before the first file is replaced until the install is complete. A
// journal that is still there marks an install cut short, which is rolled back from the copies.

QString BackupFolderName();
// The journal's path in an application folder.
QString InstallJournalPath(const QString& appDir);
// Cheap enough for every start: one look at the journal's name.
bool InstallCutShort(const QString& appDir);

// The updater holds this lock on the application folder for as long as it runs, so a client started meanwhile
// leaves an install in progress alone. Waits for another holder; returns the descriptor to close at the end, or
// -1 when the folder cannot be locked.
int LockInstallFolder(const QString& appDir);
// True while another process holds that lock.
bool InstallFolderLocked(const QString& appDir);

// The first path beneath appDir on the way to relative (itself included) that is a symbolic link; empty when
// there is none. Nothing is written through such a path.
QString LinkOnPath(const QString& appDir, const QString& relative);

// Copies every file the entries will replace into a fresh backup folder and writes the journal. Refuses while
// an install cut short waits for its roll-back. Returns why it failed; empty when the install may begin.
QString BeginInstall(const QString& appDir, const QList<TArchiveEntry>& entries);
// The install is complete: the journal goes first, then the backup.
bool CommitInstall(const QString& appDir);

struct TRollBack {
    bool ok = false;
    QString error;        // empty when ok
    QStringList restored; // relative paths put back or removed
};
// Puts back every replaced file from its copy, removes the files and folders the install added and what the
// unpacking left beside them, then the journal and the backup. Safe to repeat after a crash of its own; keeps
// the journal and the backup when anything could not be put back.
TRollBack RollBackInstall(const QString& appDir);

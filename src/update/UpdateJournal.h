#pragma once

#include "update/SafeUnzip.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TFolder;

// An install into an application folder keeps a copy of every file it replaces and a journal of what it changes
// in the backup folder, from before the first file is replaced until the install is complete. The copies and the
// folder holding them are synced before the journal, and the journal (with each copy's size and SHA-256) before the
// first file is replaced, so after a power cut a journal names only whole copies. A backup folder that is still
// there marks an install cut short.

QString BackupFolderName();
// Where a backup that could not be used is put, so it never blocks a later install.
QString SetAsideFolderName();
// Names of the application folder that belong to the update itself; a package may not hold them in any case.
bool IsUpdateOwnName(const QString& firstStep);
// Cheap enough for every start: one look at the backup folder's name.
bool InstallCutShort(const QString& appDir);

// The updater holds this lock on the application folder for as long as it runs, so a client started meanwhile
// leaves an install in progress alone. Waits for another holder; returns the descriptor to close at the end, or
// -1 when the folder cannot be locked.
int LockInstallFolder(const QString& appDir);
// True while another process holds that lock.
bool InstallFolderLocked(const QString& appDir);

// Copies every file the entries will replace into a fresh backup folder and writes the journal. Refuses while an
// install cut short waits for its recovery, and when a folder on an entry's path is a link. Returns why it failed;
// empty when the install may begin.
QString BeginInstall(const TFolder& app, const QList<TArchiveEntry>& entries);
// The install is complete: the journal goes first, then the backup.
bool CommitInstall(const TFolder& app);

struct TRecoverOptions {
    QString exeName;      // the client's file, restored last so it is never half-restored
    QByteArray updateKey; // with it, a package whose copies cannot be trusted is installed whole instead
    std::function<void(const QString&)> log;
    // Called with a file's name just before it is put back; the updater's tests stop it there.
    std::function<void(const QString&)> beforeRestore;
};
enum class TRecovered {
    Nothing,       // no install was cut short
    RolledBack,    // the files of before the install are back
    RolledForward, // the old files could not be restored; the package is installed whole
    SetAside,      // neither could be done; the backup is set aside and the folder left as it is
};
// Puts the folder back to one whole version after an install cut short, and never leaves a backup that would
// block the next install. With a journal whose copies all match it rolls back, the client last. A journal that is
// damaged, truncated, oversized or not a file is set aside with a log line, and the state is decided from the files:
// what matches the package is the new version. Safe to repeat after a crash of its own.
TRecovered RecoverInstall(const TFolder& app, const TRecoverOptions& options);

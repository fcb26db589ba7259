/*
 * Makes an install into the application folder undoable after a cut. BeginInstall must run before
 * the first file is replaced: it copies what will be overwritten into the backup folder, then
 * writes a journal of replaced files, added files and new folders. CommitInstall ends a finished
 * install by dropping the journal and the backup. A backup folder that still exists marks an
 * unfinished install: BeginInstall refuses to start, and RecoverInstall settles it. With matching
 * copies it rolls back, with bad copies it tries the signed package, and with a damaged journal it
 * compares the files with the package.
 */
#include "update/UpdateJournal.h"

#include "platform/FolderHandle.h"
#include "update/UpdateFiles.h"
#include "update/UpdateSignature.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <cerrno>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <zlib.h>

#include <algorithm>
#include <memory>

namespace {

const QString JournalName = QStringLiteral("journal");
// Compared as a whole line, so a journal with any other first line counts as damaged and
// RecoverInstall decides from the files instead.
const QByteArray JournalHeader = "orvane-journal 1";
// 16 MiB, or 16777216 bytes: the limit RecoverInstall passes when it reads the journal.
constexpr qint64 MaxJournalBytes = 16 * 1024 * 1024;

// A file the install overwrites. Its copy lies in the backup folder under the same relative name;
// size and sha256 describe that copy, and mode is given back to the file on a rollback.
struct TReplaced {
    QString name;
    qint64 size = 0;
    QString sha256;
    quint32 mode = 0644;
};

// What a rollback has to undo: replaced files are put back from their copies, added files are
// removed, and folders that were not there before are removed once empty.
struct TJournal {
    QList<TReplaced> replaced;
    QStringList added;
    QStringList folders;
};

void Log(const TRecoverOptions& options, const QString& line) {
    if (options.log)
        options.log(line);
}

// Takes a leaf name, not a path, because the dot goes in front: "tool.dat" becomes
// ".tool.dat.orvane-new" in the same folder.
QString TempName(const QString& name) {
    return u'.' + name + QStringLiteral(".orvane-new");
}

QString AsideName(const QString& name) {
    return u'.' + name + QStringLiteral(".orvane-old");
}

// "a/b/c" gives "a/b". A name without a slash gives an empty string, which TFolderCache::Get
// answers with the root folder.
QString ParentOf(const QString& name) {
    const qsizetype slash = name.lastIndexOf(u'/');
    return slash < 0 ? QString() : name.left(slash);
}

// Without a slash lastIndexOf gives -1, so mid(0) returns the whole name.
QString LeafOf(const QString& name) {
    return name.mid(name.lastIndexOf(u'/') + 1);
}

// Only names an archive could have passed the check with are acted on.
bool IsRelativeName(const QString& name) {
    if (name.isEmpty() || name.startsWith(u'/'))
        return false;
    // split keeps empty pieces, so "a//b" and "a/" are refused through their empty step, just as
    // "a/../b" is through its "..".
    const QStringList steps = name.split(u'/');
    return std::none_of(steps.cbegin(), steps.cend(),
                        [](const QString& step) { return step.isEmpty() || step == u"." || step == u".."; });
}

// Writes one tab-separated line per item with the name last; ParseJournal relies on this field
// order and on the closing "end" to tell a whole journal from a truncated one.
QByteArray JournalText(const TJournal& journal) {
    QByteArray text = JournalHeader + '\n';
    // The mode is written in octal, so 0644 becomes "644" and is read back in base 8. The name is
    // the last arg, so a "%1" inside a file name is not taken for a placeholder by a later one.
    for (const TReplaced& file : journal.replaced)
        text += QStringLiteral("replaced\t%1\t%2\t%3\t%4\n")
                    .arg(file.size)
                    .arg(file.sha256)
                    .arg(file.mode, 0, 8)
                    .arg(file.name)
                    .toUtf8();
    for (const QString& name : journal.added)
        text += ("added\t" + name + u'\n').toUtf8();
    for (const QString& name : journal.folders)
        text += ("folder\t" + name + u'\n').toUtf8();
    return text + "end\n";
}

// Nothing unless the text is a whole journal: its header, well-formed lines and the closing "end".
std::optional<TJournal> ParseJournal(const QByteArray& bytes) {
    if (!bytes.startsWith(JournalHeader + '\n') || !bytes.endsWith("\nend\n"))
        return std::nullopt;
    // chopped(4) drops "end" and its newline but keeps the newline before them. A journal with no
    // items leaves one empty piece here and parses as a valid, empty journal.
    const QList<QByteArray> lines = bytes.mid(JournalHeader.size() + 1).chopped(4).split('\n');
    TJournal journal;
    // The last piece is the empty one after the final newline and is not parsed: two item lines
    // split into three pieces, and the loop takes the first two.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QStringList fields = QString::fromUtf8(lines.at(i)).split(u'\t');
        const QString tag = fields.value(0);
        const QString name = fields.last();
        // Checked before the tag, so one bad name refuses the whole journal and nothing from it is
        // acted on.
        if (fields.size() < 2 || !IsRelativeName(name))
            return std::nullopt;
        if (tag == u"replaced" && fields.size() == 5) {
            TReplaced file;
            bool sizeOk = false;
            bool modeOk = false;
            file.size = fields.at(1).toLongLong(&sizeOk);
            file.sha256 = fields.at(2);
            file.mode = fields.at(3).toUInt(&modeOk, 8);
            file.name = name;
            // A SHA-256 in hex is 64 characters; a field of another length could never match a
            // copy.
            if (!sizeOk || !modeOk || file.size < 0 || file.sha256.size() != 64)
                return std::nullopt;
            journal.replaced << file;
        } else if (tag == u"added" && fields.size() == 2) {
            journal.added << name;
        } else if (tag == u"folder" && fields.size() == 2) {
            journal.folders << name;
        } else {
            return std::nullopt;
        }
    }
    if (!lines.isEmpty() && !lines.last().isEmpty())
        return std::nullopt;
    return journal;
}

// Folders of the application folder by relative path, each opened once from its parent without following a link.
class TFolderCache final {
public:
    // Keeps only a reference, so the root folder must outlive the cache.
    explicit TFolderCache(const TFolder& root) : FRoot(root) {}
    Q_DISABLE_COPY_MOVE(TFolderCache)

    // Nullptr when a step is missing (and create is false), a link or no folder.
    const TFolder* Get(const QString& relative, bool create = false) {
        if (relative.isEmpty())
            return &FRoot;
        if (const auto it = FHandles.constFind(relative); it != FHandles.cend())
            return it->get();
        // Recursion opens the path step by step: for "a/b" it first gets "a" from the root, then
        // "b" from "a". With create set, missing parents are made on the way.
        const TFolder* parent = Get(ParentOf(relative), create);
        if (parent == nullptr)
            return nullptr;
        auto handle = std::make_shared<TFolder>(parent->Sub(LeafOf(relative), create));
        // A failure is not remembered, so a later call tries again and finds a folder that has
        // been created meanwhile.
        if (!handle->IsOpen())
            return nullptr;
        FHandles.insert(relative, handle);
        // The TFolder lives on the heap behind a shared pointer, so the returned pointer stays
        // valid while the cache lives, even when the hash grows.
        return handle.get();
    }
    // Reaches only the folders opened through this cache, and the root last.
    void SyncAll() const {
        for (const auto& handle : FHandles)
            handle->Sync();
        FRoot.Sync();
    }

private:
    const TFolder& FRoot;
    QHash<QString, std::shared_ptr<TFolder>> FHandles;
};

// Writes bytes beside the target and renames them over it, so a cut leaves the one file or the other.
bool PutBack(const TFolder& folder, const QString& leaf, const QByteArray& bytes, quint32 mode) {
    return folder.WriteFile(TempName(leaf), bytes, mode) && folder.Rename(TempName(leaf), folder, leaf) &&
           folder.Sync();
}

// Takes the backup out of the way but keeps its copies. The backup name must become free, or
// InstallCutShort would stay true and BeginInstall would refuse every later install; so when the
// rename fails, the backup is removed instead. An earlier set-aside folder is dropped first, so
// only the latest one is kept.
void SetAsideBackup(const TFolder& app, const TRecoverOptions& options) {
    app.RemoveTree(SetAsideFolderName());
    if (!app.Rename(BackupFolderName(), app, SetAsideFolderName()))
        app.RemoveTree(BackupFolderName());
    app.Sync();
    Log(options, QStringLiteral("the backup folder is set aside as %1").arg(SetAsideFolderName()));
}

// The client's file goes last, so a cut never leaves it half-restored beside restored others.
template <typename T> void ClientLast(QList<T>& items, const QString& exeName, QString T::*name) {
    // The partition is stable: with the client second of three files, the other two keep their
    // order and the client moves to the end.
    std::stable_partition(items.begin(), items.end(), [&](const T& item) { return item.*name != exeName; });
}

// Undoes the install by the journal. A file that fails does not stop the rest; it is collected,
// logged and makes the result false. The backup is only read here, so the same rollback can be run
// again after a cut.
bool RollBack(const TFolder& app, const TFolder& backup, const TJournal& journal, const TRecoverOptions& options) {
    TFolderCache appFolders(app);
    TFolderCache backupFolders(backup);
    QStringList failed;
    const auto restore = [&](const TReplaced& file) {
        const TFolder* from = backupFolders.Get(ParentOf(file.name));
        const TFolder* to = appFolders.Get(ParentOf(file.name));
        const std::optional<QByteArray> bytes =
            from == nullptr ? std::nullopt : from->Read(LeafOf(file.name), file.size);
        // Called for each file, also when its copy could not be read and the restore is about to
        // fail.
        if (options.beforeRestore)
            options.beforeRestore(file.name);
        if (to == nullptr || !bytes || !PutBack(*to, LeafOf(file.name), *bytes, file.mode))
            failed << file.name;
    };
    for (const TReplaced& file : journal.replaced) {
        if (file.name != options.exeName)
            restore(file);
    }
    for (const QString& name : journal.added) {
        // A parent that cannot be opened is passed over and not counted as a failure.
        const TFolder* folder = appFolders.Get(ParentOf(name));
        if (folder != nullptr && !folder->Remove(LeafOf(name)))
            failed << name;
    }
    // Side files left by the cut unpacking go too, and their results are ignored. They must go
    // before the folders below, which are removed only when empty.
    for (const QString& name : journal.added) {
        if (const TFolder* folder = appFolders.Get(ParentOf(name))) {
            folder->Remove(TempName(LeafOf(name)));
            folder->Remove(AsideName(LeafOf(name)));
        }
    }
    // Only the aside name is swept for replaced files: PutBack writes to the temporary name itself
    // and renames it away.
    for (const TReplaced& file : journal.replaced) {
        if (const TFolder* folder = appFolders.Get(ParentOf(file.name)))
            folder->Remove(AsideName(LeafOf(file.name)));
    }
    // Deepest first, and only when empty: a folder never holds more than the update put there.
    QStringList folders = journal.folders;
    // The number of slashes is the depth: "a/b/c" has 2 and goes before "a/b" with 1 and "a" with
    // 0, so a folder is emptied of its subfolders before its own turn.
    std::sort(folders.begin(), folders.end(),
              [](const QString& a, const QString& b) { return a.count(u'/') > b.count(u'/'); });
    for (const QString& folder : std::as_const(folders)) {
        if (const TFolder* parent = appFolders.Get(ParentOf(folder)))
            parent->RemoveFolder(LeafOf(folder));
    }
    // The client's file goes last, so a cut never leaves it restored beside new others, or half-restored.
    for (const TReplaced& file : journal.replaced) {
        if (file.name == options.exeName)
            restore(file);
    }
    appFolders.SyncAll();
    if (!failed.isEmpty())
        Log(options, QStringLiteral("cannot put back %1").arg(failed.join(u", ")));
    return failed.isEmpty();
}

// The package, when it is there and signed: installed whole over whatever the folder holds.
bool RollForward(const TFolder& app, const TRecoverOptions& options) {
    // Without a key no manifest can be verified, so the package is not used.
    if (options.updateKey.isEmpty())
        return false;
    const std::optional<QByteArray> package = app.Read(ProgramPackageName(), MaxPackageBytes);
    const std::optional<QByteArray> manifestText = app.Read(ProgramPackageName() + SignatureSuffix(), MaxManifestBytes);
    const std::optional<TUpdateManifest> manifest =
        manifestText ? VerifyManifest(*manifestText, options.updateKey) : std::nullopt;
    // The manifest must verify under the key, carry the program package's name and be accepted for
    // these very bytes. The package is read once, so what was checked is what gets unpacked.
    if (!package || !manifest || manifest->package != ProgramPackageName() ||
        !ManifestNamesPackage(*manifest, *package))
        return false;
    // A failed unpacking leaves no file changed, so the caller can still set the backup aside with
    // the folder as it was.
    const TUnpackResult unpacked = UnpackArchiveBytes(*package, app);
    if (!unpacked.ok)
        Log(options, QStringLiteral("the package cannot be installed whole: %1").arg(unpacked.error));
    return unpacked.ok;
}

quint32 Crc32Of(const QByteArray& bytes) {
    // The inner call with Z_NULL yields zlib's starting value. The cast to uInt loses nothing: the
    // caller compares the size with the entry's first, and the default limits keep an entry at 256
    // MiB or less.
    return static_cast<quint32>(::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(bytes.constData()),
                                        static_cast<uInt>(bytes.size())));
}

// Without a journal to trust: a file that holds the package's content is new. When all do, the new version is
// whole; otherwise each new file goes back to its copy, or away when it has none (the install added it).
TRecovered DecideFromFiles(const TFolder& app, const TFolder& backup, const TRecoverOptions& options) {
    const std::optional<QByteArray> package = app.Read(ProgramPackageName(), MaxPackageBytes);
    const TArchiveCheck check = package ? CheckArchiveBytes(*package) : TArchiveCheck{};
    if (!check.ok) {
        Log(options,
            QStringLiteral("no readable %1 to decide from; the files are left as they are").arg(ProgramPackageName()));
        // Nothing has been touched at this point; the caller sets the backup aside, so the copies
        // stay available.
        return TRecovered::SetAside;
    }
    TFolderCache appFolders(app);
    TFolderCache backupFolders(backup);
    QList<TReplaced> fresh;
    bool allNew = true;
    for (const TArchiveEntry& entry : check.entries) {
        if (entry.isDir)
            continue;
        const TFolder* folder = appFolders.Get(ParentOf(entry.name));
        const std::optional<QByteArray> bytes =
            folder == nullptr ? std::nullopt : folder->Read(LeafOf(entry.name), entry.size);
        // The size is compared first, so the checksum is computed only for candidates of the right
        // length. A file that is the same in both versions also counts as new; putting back its
        // identical copy changes nothing.
        if (bytes && bytes->size() == entry.size && Crc32Of(*bytes) == entry.crc)
            fresh << TReplaced{entry.name, entry.size, {}, entry.mode};
        else
            allNew = false;
    }
    if (allNew) {
        Log(options, QStringLiteral("the folder holds the new version whole"));
        return TRecovered::RolledForward;
    }
    ClientLast(fresh, options.exeName, &TReplaced::name);
    // Example: a package holds a, b and c; a and b match it, c does not. If a has a copy it is put
    // back, if b has none it is removed, and c is left alone because it is not the new version's.
    for (const TReplaced& file : std::as_const(fresh)) {
        // Never null: a file gets into the list only after its folder was opened through this same
        // cache.
        const TFolder* to = appFolders.Get(ParentOf(file.name));
        const TFolder* from = backupFolders.Get(ParentOf(file.name));
        const TFolder::TEntry copy = from == nullptr ? TFolder::TEntry{} : from->Stat(LeafOf(file.name));
        const std::optional<QByteArray> bytes =
            copy.kind == TFolder::TKind::File ? from->Read(LeafOf(file.name), copy.size) : std::nullopt;
        // The mode comes from the copy, since there is no journal to give it. An entry that exists
        // in the backup but yields no bytes leaves the new file in place, because removing it
        // would leave nothing at all.
        if (bytes)
            PutBack(*to, LeafOf(file.name), *bytes, copy.mode);
        else if (copy.kind == TFolder::TKind::None)
            to->Remove(LeafOf(file.name));
    }
    appFolders.SyncAll();
    Log(options, QStringLiteral("the files the update had replaced are put back"));
    return TRecovered::RolledBack;
}

} // namespace

QString BackupFolderName() {
    return QStringLiteral("update-backup");
}

QString SetAsideFolderName() {
    return QStringLiteral("update-backup.set-aside");
}

// Expects only the first step of a relative path, since these names lie directly in the
// application folder. Outside Windows the updater's own file name is not among them.
bool IsUpdateOwnName(const QString& firstStep) {
    const QStringList own{
        BackupFolderName(), SetAsideFolderName(),   ProgramPackageName(), ProgramPackageName() + SignatureSuffix(),
        UpdaterLogName(),   InstalledVersionName(), StartedMarkerName()};
#ifdef _WIN32
    // Windows refuses to replace a running program's file: the updater itself comes in its own package.
    if (firstStep.compare(UpdaterFileName(), Qt::CaseInsensitive) == 0)
        return true;
#endif
    return std::any_of(own.cbegin(), own.cend(), [&](const QString& name) {
        // Case is ignored, so a name in other letter case is caught too; on a file system that
        // ignores case it would be the same file. The second test folds whole strings, which can
        // also match where one character folds into several.
        return name.compare(firstStep, Qt::CaseInsensitive) == 0 || name.toCaseFolded() == firstStep.toCaseFolded();
    });
}

// Anything under the backup name counts, even a file or a link, because RecoverInstall deals with
// those too. It is also true while an install is under way, since BeginInstall creates the folder.
bool InstallCutShort(const QString& appDir) {
    return TFolder::Open(appDir).Stat(BackupFolderName()).kind != TFolder::TKind::None;
}

#ifndef _WIN32
// On Windows a named mutex holds the install (UpdateJournal_win.cpp): a lock on the folder would stop the renames.
int LockInstallFolder(const QString& appDir) {
    // Close-on-exec, or the client the updater starts would hold the lock for its whole run.
    const int fd = ::open(QFile::encodeName(appDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    // Without LOCK_NB this waits until another holder lets go. The lock belongs to the open
    // descriptor, so the caller must keep it open for the whole install, and closing it releases
    // the lock.
    if (::flock(fd, LOCK_EX) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Tells whether someone holds the lock at this moment, without waiting. It opens the folder anew,
// so a lock held by this same process through another descriptor counts as well.
bool InstallFolderLocked(const QString& appDir) {
    const int fd = ::open(QFile::encodeName(appDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Only EWOULDBLOCK means held by another; other errors count as not locked. errno is read
    // before close, which may change it, and a lock gained by the try is released by that close.
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}
#endif

// Returns an empty string when the install may go on, otherwise the reason it may not. It changes
// no program file, so on an error it only has to remove the backup folder it made.
QString BeginInstall(const TFolder& app, const QList<TArchiveEntry>& entries) {
    // An existing backup may hold the only copies of the old files, so it must be recovered before
    // a new one is begun.
    if (app.Stat(BackupFolderName()).kind != TFolder::TKind::None)
        return QStringLiteral("an earlier install was cut short and is not recovered yet");
    const TFolder backup = app.Sub(BackupFolderName(), true);
    if (!backup.IsOpen())
        return QStringLiteral("cannot create the backup folder %1").arg(BackupFolderName());
    TFolderCache appFolders(app);
    TFolderCache backupFolders(backup);
    TJournal journal;
    QSet<QString> folders;
    QString error;
    for (const TArchiveEntry& entry : entries) {
        const QStringList steps = entry.name.split(u'/');
        // For a file the last step is its own name: "a/b/c.txt" has three steps, two of them
        // folders. For a folder entry all steps are folders.
        const qsizetype folderSteps = entry.isDir ? steps.size() : steps.size() - 1;
        QString path;
        bool missing = false;
        for (qsizetype s = 0; s < folderSteps && error.isEmpty(); ++s) {
            const QString parent = path;
            path = path.isEmpty() ? steps.at(s) : path + u'/' + steps.at(s);
            // Below a missing folder nothing can exist, so the deeper steps are noted as new
            // without asking the disk.
            if (missing) {
                if (!folders.contains(path)) {
                    folders.insert(path);
                    journal.folders << path;
                }
                continue;
            }
            // The parent is never null here: it is the root, or the previous round has opened it
            // and stopped with an error if it could not.
            const TFolder::TEntry here = appFolders.Get(parent)->Stat(steps.at(s));
            if (here.kind == TFolder::TKind::None) {
                missing = true;
                folders.insert(path);
                journal.folders << path;
            } else if (here.kind == TFolder::TKind::Link) {
                error = QStringLiteral("%1 is a symbolic link").arg(path);
            } else if (here.kind != TFolder::TKind::Folder || appFolders.Get(path) == nullptr) {
                error = QStringLiteral("%1 is in the way of a folder").arg(path);
            }
        }
        if (!error.isEmpty())
            break;
        if (entry.isDir)
            continue;
        // With "a" present and "a/b" missing, the entry "a/b/c.txt" is taken as absent without a
        // look: the journal gets folder "a/b" and added "a/b/c.txt", and nothing is copied.
        const TFolder::TEntry here =
            missing ? TFolder::TEntry{} : appFolders.Get(ParentOf(entry.name))->Stat(LeafOf(entry.name));
        if (here.kind == TFolder::TKind::None) {
            journal.added << entry.name;
            continue;
        }
        if (here.kind == TFolder::TKind::Link) {
            error = QStringLiteral("%1 is a symbolic link").arg(entry.name);
            break;
        }
        const TFolder* from = appFolders.Get(ParentOf(entry.name));
        const TFolder* to = backupFolders.Get(ParentOf(entry.name), true);
        // A folder or special file where the package has a file gives no bytes, so the install is
        // refused before anything is replaced.
        const std::optional<QByteArray> bytes =
            here.kind == TFolder::TKind::File ? from->Read(LeafOf(entry.name), here.size) : std::nullopt;
        if (to == nullptr || !bytes || !to->WriteFile(LeafOf(entry.name), *bytes, here.mode & 0777)) {
            error = QStringLiteral("cannot back up %1").arg(entry.name);
            break;
        }
        // Size and hash are taken from the bytes copied, not from the earlier Stat, so
        // RecoverInstall compares the copy with what was really saved. The mask keeps the
        // permission bits only: 04755 becomes 0755.
        journal.replaced << TReplaced{entry.name, bytes->size(), Sha256Hex(*bytes), here.mode & 0777};
    }
    // Copies and the folders holding them reach the disk before the journal that names them.
    backupFolders.SyncAll();
    const QString temp = JournalName + QStringLiteral(".new");
    // The rename makes the journal appear whole or not at all. A cut before it leaves a backup
    // without a journal, which RecoverInstall takes as nothing replaced. Syncing app as well makes
    // the backup folder's own entry last.
    if (error.isEmpty() && (!backup.WriteFile(temp, JournalText(journal)) ||
                            !backup.Rename(temp, backup, JournalName) || !backup.Sync() || !app.Sync()))
        error = QStringLiteral("cannot write the journal");
    if (!error.isEmpty()) {
        // Nothing was replaced yet: the backup only goes.
        app.RemoveTree(BackupFolderName());
        app.Sync();
    }
    return error;
}

// Call it once all new files are in place. False means the journal or the backup folder could not
// be removed.
bool CommitInstall(const TFolder& app) {
    {
        const TFolder backup = app.Sub(BackupFolderName());
        // Dropping the journal is the point of no return, so it is synced before any copy goes. A
        // cut after it leaves a backup without a journal, which RecoverInstall just removes,
        // keeping the new files. Were the copies to go first, a cut would leave a journal whose
        // copies no longer match.
        if (backup.IsOpen() && (!backup.Remove(JournalName) || !backup.Sync()))
            return false;
    }
    const bool removed = app.RemoveTree(BackupFolderName());
    app.Sync();
    return removed;
}

// Settles what an earlier install left and returns what became of it. Except for Nothing, it tries
// to free the backup name on each way out, so that a new install can begin.
TRecovered RecoverInstall(const TFolder& app, const TRecoverOptions& options) {
    const TFolder::TEntry entry = app.Stat(BackupFolderName());
    if (entry.kind == TFolder::TKind::None)
        return TRecovered::Nothing;
    if (entry.kind != TFolder::TKind::Folder) {
        // The updater never writes through such a thing, so nothing was installed through it.
        Log(options, QStringLiteral("%1 is no folder; it is removed").arg(BackupFolderName()));
        app.Remove(BackupFolderName());
        app.Sync();
        return TRecovered::SetAside;
    }
    const TFolder backup = app.Sub(BackupFolderName());
    const TFolder::TEntry journalEntry = backup.Stat(JournalName);
    if (journalEntry.kind == TFolder::TKind::None) {
        // The journal is written before the first file is replaced: without one, nothing was.
        Log(options, QStringLiteral("an install was cut short before it replaced anything"));
        app.RemoveTree(BackupFolderName());
        app.Sync();
        return TRecovered::RolledBack;
    }
    const std::optional<QByteArray> bytes = backup.Read(JournalName, MaxJournalBytes);
    const std::optional<TJournal> journal = bytes ? ParseJournal(*bytes) : std::nullopt;
    if (!journal) {
        Log(options, QStringLiteral("the journal of an install cut short is damaged, truncated, too large or no file"));
        const TRecovered decided = DecideFromFiles(app, backup, options);
        // Set aside whatever was decided, since the copies could not be checked against a journal.
        SetAsideBackup(app, options);
        return decided;
    }
    TFolderCache backupFolders(backup);
    QStringList bad;
    // Every copy is checked before the first file is touched. A rollback that met a bad copy
    // halfway would leave old and new files mixed, while now the folder can still be rolled
    // forward.
    for (const TReplaced& file : journal->replaced) {
        const TFolder* folder = backupFolders.Get(ParentOf(file.name));
        const std::optional<QByteArray> copy =
            folder == nullptr ? std::nullopt : folder->Read(LeafOf(file.name), file.size);
        if (!copy || copy->size() != file.size || Sha256Hex(*copy) != file.sha256)
            bad << file.name;
    }
    if (bad.isEmpty()) {
        Log(options, QStringLiteral("an install was cut short; putting the old files back"));
        // The backup and its journal stay until the rollback has succeeded, so a cut in the middle
        // makes the next call start it over.
        if (RollBack(app, backup, *journal, options)) {
            app.RemoveTree(BackupFolderName());
            app.Sync();
            Log(options, QStringLiteral("old files restored"));
            return TRecovered::RolledBack;
        }
        // Some files could not be put back, so the copies are kept under the set-aside name
        // instead of being deleted.
        SetAsideBackup(app, options);
        return TRecovered::SetAside;
    }
    Log(options, QStringLiteral("the copies of %1 do not match the journal").arg(bad.join(u", ")));
    if (RollForward(app, options)) {
        Log(options, QStringLiteral("the new version is installed whole instead"));
        // The new version is whole now, so the journal must go, or the next call would try to
        // recover this install again.
        CommitInstall(app);
        return TRecovered::RolledForward;
    }
    SetAsideBackup(app, options);
    return TRecovered::SetAside;
}

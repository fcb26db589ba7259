#include "update/UpdateJournal.h"

#include "platform/FileSystem.h"
#include "update/UpdateSignature.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#ifndef _WIN32
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <algorithm>

namespace {

const QString ReplacedTag = QStringLiteral("replaced");
const QString AddedTag = QStringLiteral("added");
const QString FolderTag = QStringLiteral("folder");
constexpr qint64 MaxJournalBytes = 16 * 1024 * 1024;

struct TJournal {
    QStringList replaced;
    QStringList added;
    QStringList folders;
};

QString BackupPath(const QString& appDir) {
    return QDir(appDir).filePath(BackupFolderName());
}

bool RemoveBackupFolder(const QString& appDir) {
    const QFileInfo info(BackupPath(appDir));
    // A link in its place is removed itself, never what it points to.
    if (IsLinkOrReparsePoint(info.filePath()) || (info.exists() && !info.isDir()))
        return QFile::remove(info.filePath());
    return !info.exists() || QDir(info.filePath()).removeRecursively();
}

std::optional<TJournal> ReadJournal(const QString& appDir) {
    const std::optional<QByteArray> bytes = ReadRegularFile(InstallJournalPath(appDir), MaxJournalBytes);
    if (!bytes)
        return std::nullopt;
    TJournal journal;
    for (const QString& line : QString::fromUtf8(*bytes).split(u'\n', Qt::SkipEmptyParts)) {
        const QString tag = line.section(u'\t', 0, 0);
        const QString name = line.section(u'\t', 1);
        // Only names an archive could have passed the check with are acted on.
        if (name.isEmpty() || name.startsWith(u'/') || name.split(u'/').contains(QStringLiteral("..")))
            return std::nullopt;
        if (tag == ReplacedTag)
            journal.replaced << name;
        else if (tag == AddedTag)
            journal.added << name;
        else if (tag == FolderTag)
            journal.folders << name;
        else
            return std::nullopt;
    }
    return journal;
}

} // namespace

QString BackupFolderName() {
    return QStringLiteral("update-backup");
}

QString InstallJournalPath(const QString& appDir) {
    return QDir(BackupPath(appDir)).filePath(QStringLiteral("journal"));
}

bool InstallCutShort(const QString& appDir) {
    const QFileInfo journal(InstallJournalPath(appDir));
    return journal.exists() || IsLinkOrReparsePoint(journal.filePath());
}

#ifndef _WIN32
int LockInstallFolder(const QString& appDir) {
    // Close-on-exec, or the client the updater starts would hold the lock for its whole run.
    const int fd = ::open(QFile::encodeName(appDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool InstallFolderLocked(const QString& appDir) {
    const int fd = ::open(QFile::encodeName(appDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}
#endif

QString LinkOnPath(const QString& appDir, const QString& relative) {
    QString path = QDir(appDir).absolutePath();
    for (const QString& step : relative.split(u'/', Qt::SkipEmptyParts)) {
        path += u'/' + step;
        if (IsLinkOrReparsePoint(path))
            return path;
    }
    return {};
}

QString BeginInstall(const QString& appDir, const QList<TArchiveEntry>& entries) {
    if (InstallCutShort(appDir))
        return QStringLiteral("an earlier install was cut short and is not rolled back yet");
    if (!RemoveBackupFolder(appDir))
        return QStringLiteral("cannot remove the backup folder of an earlier run");
    const QDir dir(appDir);
    if (!dir.mkdir(BackupFolderName()))
        return QStringLiteral("cannot create the backup folder %1").arg(BackupPath(appDir));
    const QDir backup(BackupPath(appDir));
    TJournal journal;
    QSet<QString> folders;
    for (const TArchiveEntry& entry : entries) {
        const QString link = LinkOnPath(appDir, entry.name);
        if (!link.isEmpty())
            return QStringLiteral("%1 is a symbolic link").arg(link);
        // Folders the update will create go again when the old files are put back.
        const QStringList steps = entry.name.split(u'/');
        for (qsizetype n = 1; n < steps.size() + (entry.isDir ? 1 : 0); ++n) {
            const QString folder = steps.mid(0, n).join(u'/');
            if (!folders.contains(folder) && !QFileInfo::exists(dir.filePath(folder))) {
                folders.insert(folder);
                journal.folders << folder;
            }
        }
        if (entry.isDir)
            continue;
        const QFileInfo existing(dir.filePath(entry.name));
        if (!existing.exists()) {
            journal.added << entry.name;
            continue;
        }
        const QString copy = backup.filePath(entry.name);
        if (!QDir().mkpath(QFileInfo(copy).path()) || !QFile::copy(existing.filePath(), copy))
            return QStringLiteral("cannot back up %1").arg(entry.name);
        journal.replaced << entry.name;
    }
    QByteArray text;
    const auto add = [&text](const QString& tag, const QStringList& names) {
        for (const QString& name : names)
            text += (tag + u'\t' + name + u'\n').toUtf8();
    };
    add(ReplacedTag, journal.replaced);
    add(AddedTag, journal.added);
    add(FolderTag, journal.folders);
    // Written whole under a temporary name: a journal exists complete or not at all.
    QSaveFile file(InstallJournalPath(appDir));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return QStringLiteral("cannot write the journal %1").arg(InstallJournalPath(appDir));
    return {};
}

bool CommitInstall(const QString& appDir) {
    if (!QFile::remove(InstallJournalPath(appDir)) && InstallCutShort(appDir))
        return false;
    return RemoveBackupFolder(appDir);
}

TRollBack RollBackInstall(const QString& appDir) {
    TRollBack result;
    if (IsLinkOrReparsePoint(BackupPath(appDir))) {
        result.error = QStringLiteral("the backup folder is a symbolic link");
        return result;
    }
    const std::optional<TJournal> journal = ReadJournal(appDir);
    if (!journal) {
        result.error = QStringLiteral("the journal %1 cannot be read").arg(InstallJournalPath(appDir));
        return result;
    }
    const QDir dir(appDir);
    const QDir backup(BackupPath(appDir));
    QStringList failed;
    for (const QString& name : journal->replaced) {
        const QString target = dir.filePath(name);
        const QString temp = UnpackTempPath(target);
        QFile::remove(temp);
        // Copied beside the target and renamed over it, so a crash here leaves the new or the old file.
        if (!LinkOnPath(appDir, name).isEmpty() || !QFile::copy(backup.filePath(name), temp) ||
            !RenameOver(temp, target)) {
            QFile::remove(temp);
            failed << name;
            continue;
        }
        result.restored << name;
    }
    for (const QString& name : journal->added) {
        const QString target = dir.filePath(name);
        const QFileInfo info(target);
        if (!LinkOnPath(appDir, QFileInfo(name).path()).isEmpty() ||
            ((info.exists() || IsLinkOrReparsePoint(target)) && !QFile::remove(target))) {
            failed << name;
            continue;
        }
        result.restored << name;
    }
    for (const QString& name : journal->replaced + journal->added) {
        if (LinkOnPath(appDir, QFileInfo(name).path()).isEmpty()) {
            QFile::remove(UnpackTempPath(dir.filePath(name)));
            QFile::remove(UnpackAsidePath(dir.filePath(name)));
        }
    }
    // Deepest first, and only when empty: a folder never holds more than the update put there.
    QStringList folders = journal->folders;
    std::sort(folders.begin(), folders.end(),
              [](const QString& a, const QString& b) { return a.count(u'/') > b.count(u'/'); });
    for (const QString& folder : std::as_const(folders)) {
        if (LinkOnPath(appDir, folder).isEmpty())
            dir.rmdir(folder);
    }
    if (!failed.isEmpty()) {
        result.error = QStringLiteral("cannot put back %1; the backup folder is kept").arg(failed.join(u", "));
        return result;
    }
    if (!CommitInstall(appDir)) {
        result.error = QStringLiteral("cannot remove the journal or the backup folder");
        return result;
    }
    result.ok = true;
    return result;
}

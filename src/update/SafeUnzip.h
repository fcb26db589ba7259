#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

class TFolder;

// Bounds an archive must keep to be unpacked at all.
struct TUnpackLimits {
    qint64 maxTotalBytes = 512LL * 1024 * 1024; // sum of the unpacked sizes
    qint64 maxEntryBytes = 256LL * 1024 * 1024; // one unpacked entry
    int maxEntries = 10000;
    qint64 maxArchiveBytes = 512LL * 1024 * 1024; // the archive file itself, read whole into memory
};

struct TArchiveEntry {
    QString name;    // relative path with "/" separators, as it will be written
    qint64 size = 0; // unpacked size the archive declares
    bool isDir = false;
    quint32 mode = 0; // permission bits kept on unpack (never set-id bits); 0 when the archive stores none
    quint32 crc = 0;  // the CRC-32 the archive stores for a file
};

struct TArchiveCheck {
    bool ok = false;
    QString error; // why the archive is refused; empty when ok
    QList<TArchiveEntry> entries;
};

// Reads an archive's directory without writing anything. Refuses it as a whole when it is no readable zip,
// breaks a limit, holds two entries whose names differ only in case, or holds an entry with an absolute path, a drive
// letter, a ".." step, a backslash, a symbolic link or any other special file.
TArchiveCheck CheckArchiveBytes(const QByteArray& zip, const TUnpackLimits& limits = {});
// The same for an archive file, read once.
TArchiveCheck CheckArchive(const QString& zipPath, const TUnpackLimits& limits = {});

struct TUnpackResult {
    bool ok = false;
    QString error;       // empty when ok
    QStringList written; // relative paths of the files written, when ok
};

// Unpacks every entry beneath destDir, re-creating folders and overwriting files. Checks the archive first;
// every file is written to a temporary name beside its target (UnpackTempPath) and renamed over the target
// only when all have been written, so a failure (a lying size, a full disk, a read-only folder) leaves no file
// changed and no temporary file behind. The old file waits under UnpackAsidePath until all are in.
// beforeReplace is called with an entry's name just before its rename.
TUnpackResult UnpackArchiveBytes(const QByteArray& zip, const QString& destDir, const TUnpackLimits& limits = {},
                                 const std::function<void(const QString& name)>& beforeReplace = {});
// The same into a folder opened once.
TUnpackResult UnpackArchiveBytes(const QByteArray& zip, const TFolder& dest, const TUnpackLimits& limits = {},
                                 const std::function<void(const QString& name)>& beforeReplace = {});
// The same for an archive file, read once: the bytes checked are the bytes unpacked.
TUnpackResult UnpackArchive(const QString& zipPath, const QString& destDir, const TUnpackLimits& limits = {});

// The names the unpacking writes beside a target; an archive may not hold such names itself.
QString UnpackTempPath(const QString& target);
QString UnpackAsidePath(const QString& target);
bool IsUnpackSideName(const QString& fileName);

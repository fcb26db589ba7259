/*
 * Checks a zip archive held in memory and unpacks it beneath an existing folder, undoing its own
 * changes when a step fails. The archive is first judged as a whole, from its names, modes and
 * declared sizes, which yields a list of entries; the unpacker then plans the paths, makes
 * folders, writes temporary files and renames them into place. Both halves use the same open
 * archive, and an entry's position in the list is its index in the archive, so the list must not
 * be sorted or filtered. Inside, problems travel as text, and an empty string means success.
 */
#include "update/SafeUnzip.h"

#include "platform/FileSystem.h"
#include "update/UpdateSignature.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>

namespace {

// File type and permission bits of a unix mode, as archives made on unix store them in the upper half of the
// external attributes. Spelled out because the archive's values do not depend on the system reading it.
constexpr quint32 kTypeMask = 0170000;
constexpr quint32 kTypeRegular = 0100000;
constexpr quint32 kTypeDirectory = 0040000;
// Used as a mask, this drops set-user-id, set-group-id and sticky bits as well as write access for
// group and others: both 04755 and 0777 become 0755.
constexpr quint32 kMaxFileMode = 0755;
// Applies to files whose entry mode is 0, which stands for no mode given.
constexpr quint32 kDefaultFileMode = 0644;
constexpr quint32 kDefaultDirMode = 0755;
// Archives made on Windows mark links and junctions with the reparse-point attribute.
constexpr quint32 kDosReparsePoint = 0x400;
constexpr quint32 kDosDirectory = 0x10;

// Owns an open, read-only archive over a byte array. Handle() is null when opening failed, and
// Error() then holds the reason.
class TZipReader final {
public:
    // The archive is read from bytes, so the check and the unpacking see the same archive whatever happens
    // to its file meanwhile.
    explicit TZipReader(const QByteArray& bytes) : FBytes(bytes) {
        zip_error_t reason;
        zip_error_init(&reason);
        zip_source_t* source =
            zip_source_buffer_create(FBytes.constData(), static_cast<zip_uint64_t>(FBytes.size()), 0, &reason);
        if (source != nullptr) {
            // ZIP_CHECKCONS makes libzip compare the central directory with the local headers and
            // refuse an archive where they disagree. Only a successful open takes over the source,
            // so a failed one has to free it.
            FZip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &reason);
            if (FZip == nullptr)
                zip_source_free(source);
        }
        // Reached with a null archive both when the source could not be made and when the opening
        // failed; reason describes whichever happened.
        if (FZip == nullptr)
            FError = QString::fromUtf8(zip_error_strerror(&reason));
        zip_error_fini(&reason);
    }
    ~TZipReader() {
        // Nothing was changed, so the archive is dropped without any attempt to write it back.
        if (FZip != nullptr)
            zip_discard(FZip);
    }
    Q_DISABLE_COPY_MOVE(TZipReader)

    zip_t* Handle() const { return FZip; }
    QString Error() const { return FError; }
    const QByteArray& Bytes() const { return FBytes; }

private:
    const QByteArray FBytes; // shared, not copied; the source reads it until the archive is discarded
    zip_t* FZip = nullptr;
    QString FError;
};

// Keeps one entry open for reading its unpacked bytes. It must be destroyed before the archive it
// came from; a null Handle() means the entry could not be opened.
class TZipEntryReader final {
public:
    TZipEntryReader(zip_t* zip, zip_uint64_t index) : FFile(zip_fopen_index(zip, index, 0)) {}
    ~TZipEntryReader() {
        if (FFile != nullptr)
            zip_fclose(FFile);
    }
    Q_DISABLE_COPY_MOVE(TZipEntryReader)

    zip_file_t* Handle() const { return FFile; }

private:
    zip_file_t* FFile;
};

// Reads an unsigned number stored with its lowest byte first, as zip does: the bytes 34 12 give
// 0x12, then 0x1234. The cast to quint8 stops bytes from 0x80 up from being sign-extended. The
// caller must make sure that at + bytes lies within data.
quint64 ReadLittle(const QByteArray& data, qsizetype at, int bytes) {
    quint64 value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | static_cast<quint8>(data.at(at + i));
    return value;
}

// libzip hands names out as C strings, so a NUL inside a stored name silently cuts it short. This walks
// the archive's central directory itself and tells whether any stored name holds a NUL; nothing when the
// directory cannot be found where the archive's end record puts it.
std::optional<bool> StoredNameHasNul(const QByteArray& data) {
    const qint64 size = data.size();
    constexpr qint64 kEndRecord = 22;
    // The end record may be followed by a comment of up to 65535 bytes and preceded by the ZIP64
    // locator (20) and record (56), so at most 22 + 65535 + 20 + 56 = 65633 bytes are searched.
    const qint64 tailSize = std::min<qint64>(size, kEndRecord + 0xffff + 20 + 56);
    if (tailSize < kEndRecord)
        return std::nullopt;
    const QByteArray tail = data.right(tailSize);
    const qsizetype end = tail.lastIndexOf(QByteArrayView("PK\x05\x06", 4));
    if (end < 0 || end + kEndRecord > tail.size())
        return std::nullopt;
    quint64 directorySize = ReadLittle(tail, end + 12, 4);
    quint64 directoryOffset = ReadLittle(tail, end + 16, 4);
    // A field filled with ones says that the real value is in the ZIP64 record. A 20-byte locator
    // directly before the end record holds that record's offset.
    if (directorySize == 0xffffffff || directoryOffset == 0xffffffff) {
        const qsizetype locator = end - 20;
        if (locator < 0 || tail.mid(locator, 4) != QByteArrayView("PK\x06\x07", 4))
            return std::nullopt;
        const quint64 recordOffset = ReadLittle(tail, locator + 8, 8);
        // Tested before the cast below, since an offset of 2^63 or more would turn negative as a
        // qsizetype.
        if (recordOffset > static_cast<quint64>(size))
            return std::nullopt;
        const QByteArray record = data.mid(static_cast<qsizetype>(recordOffset), 56);
        // mid() shortens a range that passes the end of the data, so a record that is cut off
        // shows up as fewer than 56 bytes.
        if (record.size() != 56 || !record.startsWith(QByteArrayView("PK\x06\x06", 4)))
            return std::nullopt;
        directorySize = ReadLittle(record, 40, 8);
        directoryOffset = ReadLittle(record, 48, 8);
    }
    if (directorySize > static_cast<quint64>(size) || directoryOffset > static_cast<quint64>(size))
        return std::nullopt;
    const QByteArray directory =
        data.mid(static_cast<qsizetype>(directoryOffset), static_cast<qsizetype>(directorySize));
    // Size and offset can each fit while their sum does not: in 100 bytes, a directory of 30 at
    // offset 80 yields 20 bytes and is refused.
    if (static_cast<quint64>(directory.size()) != directorySize)
        return std::nullopt;
    constexpr qsizetype kEntryHeader = 46;
    // Each round moves on by at least the 46 header bytes, so the walk ends even when all lengths
    // are zero. A name of 10 bytes without extra field or comment moves it by 56.
    for (qsizetype at = 0; at + kEntryHeader <= directory.size();) {
        if (directory.mid(at, 4) != QByteArrayView("PK\x01\x02", 4))
            return std::nullopt;
        const auto nameLength = static_cast<qsizetype>(ReadLittle(directory, at + 28, 2));
        const auto extraLength = static_cast<qsizetype>(ReadLittle(directory, at + 30, 2));
        const auto commentLength = static_cast<qsizetype>(ReadLittle(directory, at + 32, 2));
        if (at + kEntryHeader + nameLength > directory.size())
            return std::nullopt;
        if (directory.mid(at + kEntryHeader, nameLength).contains('\0'))
            return true;
        at += kEntryHeader + nameLength + extraLength + commentLength;
    }
    return false;
}

// Why a stored name may not become a path beneath the destination; empty when it may. isDir tells a
// folder entry (trailing "/"), relative receives the name without that slash.
QString NameProblem(const QByteArray& raw, QString& relative, bool& isDir) {
    if (raw.isEmpty())
        return QStringLiteral("an entry has an empty name");
    QString name = QString::fromUtf8(raw);
    for (const QChar c : name) {
        // Windows takes a backslash as a separator too, so "a\..\b" would pass the split on "/"
        // below as one ordinary step.
        if (c == u'\\')
            return QStringLiteral("entry \"%1\" has a backslash in its name").arg(name);
        // A colon makes a drive letter or, on Windows, a hidden stream of another file.
        if (c == u':')
            return QStringLiteral("entry \"%1\" names a drive or stream").arg(name);
    }
    if (name.startsWith(u'/'))
        return QStringLiteral("entry \"%1\" has an absolute path").arg(name);
    // Just one slash is taken off: "docs/" becomes "docs", while "docs//" keeps an empty last step
    // and is refused below.
    isDir = name.endsWith(u'/');
    if (isDir)
        name.chop(1);
    if (name.isEmpty())
        return QStringLiteral("an entry has an empty name");
    const QStringList steps = name.split(u'/');
    for (const QString& step : steps) {
        if (step.isEmpty() || step == u"." || step == u"..")
            return QStringLiteral("entry \"%1\" has an empty, \".\" or \"..\" step").arg(name);
    }
    // An entry called ".app.orvane-new" would collide with the temporary file written for "app" in
    // the same folder.
    if (IsUnpackSideName(steps.last()))
        return QStringLiteral("entry \"%1\" has a name the unpacking keeps for itself").arg(name);
    // Set only on success, so after a refusal the caller must not use the name.
    relative = name;
    return {};
}

// Qt's permission flags have other values than the unix bits, so a mode has to be translated bit
// by bit and cannot simply be cast.
QFileDevice::Permissions PermissionsOf(quint32 mode) {
    QFileDevice::Permissions result;
    const struct {
        quint32 bit;
        QFileDevice::Permission permission;
    } bits[] = {{0400, QFileDevice::ReadOwner}, {0200, QFileDevice::WriteOwner}, {0100, QFileDevice::ExeOwner},
                {0040, QFileDevice::ReadGroup}, {0020, QFileDevice::WriteGroup}, {0010, QFileDevice::ExeGroup},
                {0004, QFileDevice::ReadOther}, {0002, QFileDevice::WriteOther}, {0001, QFileDevice::ExeOther}};
    for (const auto& b : bits) {
        if ((mode & b.bit) != 0)
            result |= b.permission;
    }
    // Qt distinguishes the owner's bits from the calling user's; both mean the owner here.
    if ((mode & 0400) != 0)
        result |= QFileDevice::ReadUser;
    if ((mode & 0200) != 0)
        result |= QFileDevice::WriteUser;
    if ((mode & 0100) != 0)
        result |= QFileDevice::ExeUser;
    return result;
}

// One file on its way into place. RollBack decides from these fields alone, so they must follow
// the disk: temp is set while the temporary file exists, old once the previous file is kept aside,
// installed after the rename. entry points into the list given to Run, which must outlive the
// work.
struct TPlannedFile {
    const TArchiveEntry* entry = nullptr;
    zip_uint64_t index = 0;
    QString target;
    QString temp;
    QString old; // the file it replaces, moved aside until every file is in place
    bool installed = false;
};

// Carries out one unpacking in four stages: plan, folders, temporary files, install. The lists
// filled by the plan are never emptied, so an object serves for a single Run.
class TUnpacker final {
public:
    TUnpacker(zip_t* zip, const QString& destDir, const TUnpackLimits& limits,
              const std::function<void(const QString&)>& beforeReplace)
        : FZip(zip), FRoot(QDir(destDir).absolutePath()), FLimits(limits), FBeforeReplace(beforeReplace) {}
    Q_DISABLE_COPY_MOVE(TUnpacker)

    QString Run(const QList<TArchiveEntry>& entries, QStringList& written) {
        QString error = Plan(entries);
        if (error.isEmpty())
            error = MakeFolders();
        if (error.isEmpty())
            error = WriteTemporaries();
        if (error.isEmpty())
            error = Install();
        // Any stage may have failed. RollBack looks at what each folder and file reached, so after
        // a failed plan it finds nothing to undo.
        if (!error.isEmpty()) {
            RollBack();
            return error;
        }
        // From here on there is no way back: the kept old files go once all new ones are in.
        // written receives the files, not the folders, in archive order.
        for (const TPlannedFile& file : FFiles) {
            if (!file.old.isEmpty())
                QFile::remove(file.old);
            written << file.entry->name;
        }
        return {};
    }

private:
    // Checks every path beneath the destination before anything is written: nothing may pass through a
    // symbolic link, and nothing already there may stand where the archive needs another kind of entry.
    QString Plan(const QList<TArchiveEntry>& entries) {
        const QFileInfo root(FRoot);
        if (!root.isDir())
            return QStringLiteral("the folder %1 does not exist").arg(FRoot);
        QSet<QString> plannedFolders;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            const TArchiveEntry& entry = entries.at(i);
            const QStringList steps = entry.name.split(u'/');
            QString path = FRoot;
            // Counts the leading steps that must be folders: 2 of 3 for the file "a/b/c.txt", but
            // both for the folder entry "a/b/".
            const qsizetype folderSteps = entry.isDir ? steps.size() : steps.size() - 1;
            for (qsizetype s = 0; s < steps.size(); ++s) {
                path += u'/' + steps.at(s);
                const QFileInfo here(path);
                // Comes before the questions to here, because exists() and isDir() follow a link
                // and would describe its target; a dangling link would look like a free path.
                if (IsLinkOrReparsePoint(path))
                    return QStringLiteral("%1 is a symbolic link in the destination").arg(path);
                if (s < folderSteps) {
                    if (here.exists()) {
                        if (!here.isDir())
                            return QStringLiteral("%1 is in the way of a folder").arg(path);
                    } else if (!plannedFolders.contains(path)) {
                        // Several entries can share a parent, which must be made just once. The
                        // path grows step by step, so a parent is listed before its children. A
                        // folder that is first met as a file's parent gets mode 0 and with it the
                        // default.
                        plannedFolders.insert(path);
                        FFolders << TFolder{path, s == steps.size() - 1 ? entry.mode : 0, false};
                    }
                } else if (here.exists() && !here.isFile()) {
                    return QStringLiteral("%1 is in the way of a file").arg(path);
                }
            }
            // The position i doubles as the index in the archive, from which WriteTemporaries
            // later opens the entry.
            if (!entry.isDir)
                FFiles << TPlannedFile{&entry, static_cast<zip_uint64_t>(i), path, {}, {}, false};
        }
        return {};
    }

    QString MakeFolders() {
        for (TFolder& folder : FFolders) {
            // mkdir makes a single level and fails when the path already exists. It relies on the
            // parents-first order of the plan, and created therefore marks only folders this run
            // made, the ones RollBack may remove.
            if (!QDir().mkdir(folder.path))
                return QStringLiteral("cannot create the folder %1").arg(folder.path);
            folder.created = true;
            // The owner keeps full access, or the files that belong inside could not be written.
            const quint32 mode = folder.mode != 0 ? (folder.mode & kMaxFileMode) | 0700 : kDefaultDirMode;
            QFile::setPermissions(folder.path, PermissionsOf(mode));
        }
        return {};
    }

    // Unpacks every planned file beside its target without touching the target. A full disk, a
    // damaged entry or a false size thus shows before the first existing file is replaced.
    QString WriteTemporaries() {
        qint64 total = 0;
        QByteArray buffer(64 * 1024, Qt::Uninitialized);
        for (TPlannedFile& file : FFiles) {
            // A fixed name beside the target, so whoever cleans up after a killed run knows what to remove;
            // one left by such a run is ours and goes first.
            const QString temp = UnpackTempPath(file.target);
            QFile::remove(temp);
            QFile out(temp);
            // NewOnly fails if anything has taken the name since the removal, so no foreign file
            // is opened and overwritten.
            if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                return QStringLiteral("cannot write beside %1").arg(file.target);
            // Recorded only after the open succeeded, so RollBack removes just the temporaries
            // this run created.
            file.temp = temp;
            TZipEntryReader in(FZip, file.index);
            if (in.Handle() == nullptr)
                return QStringLiteral("cannot read entry \"%1\": %2")
                    .arg(file.entry->name, QString::fromUtf8(zip_strerror(FZip)));
            qint64 size = 0;
            for (;;) {
                const zip_int64_t got = zip_fread(in.Handle(), buffer.data(), static_cast<zip_uint64_t>(buffer.size()));
                // libzip compares the entry's checksum when it reaches the end of the data, so a
                // mismatch is reported here as well.
                if (got < 0)
                    return QStringLiteral("entry \"%1\" is damaged: %2")
                        .arg(file.entry->name, QString::fromUtf8(zip_file_strerror(in.Handle())));
                if (got == 0)
                    break;
                size += got;
                total += got;
                // The declared sizes were checked already; an entry that inflates past them lies about its
                // size and is stopped here, before it fills the disk.
                if (size > file.entry->size || size > FLimits.maxEntryBytes || total > FLimits.maxTotalBytes)
                    return QStringLiteral("entry \"%1\" unpacks to more than it declares").arg(file.entry->name);
                if (out.write(buffer.constData(), got) != got)
                    return QStringLiteral("cannot write %1: %2").arg(file.target, out.errorString());
            }
            // Too many bytes stop inside the loop; this catches too few, so size and declaration
            // agree exactly afterwards.
            if (size != file.entry->size)
                return QStringLiteral("entry \"%1\" is shorter than it declares").arg(file.entry->name);
            // QFile buffers what is written, so a full disk may first show when the buffer is
            // flushed, and close() returns no result.
            if (!out.flush())
                return QStringLiteral("cannot write %1: %2").arg(file.target, out.errorString());
            out.close();
            const quint32 mode = file.entry->mode != 0 ? file.entry->mode : kDefaultFileMode;
            // Done on the temporary file, so the target appears with its final permissions at the
            // moment of the rename.
            if (!QFile::setPermissions(file.temp, PermissionsOf(mode)))
                return QStringLiteral("cannot set the permissions of %1").arg(file.target);
        }
        return {};
    }

    // Each file goes in with one rename over the old one, so the target never is missing. The old file is kept
    // under a second name (a hard link, else a copy) until every file is in, for a roll-back.
    QString Install() {
        for (TPlannedFile& file : FFiles) {
            // For a target that does not exist yet, old stays empty, which later tells RollBack to
            // delete the new file rather than restore one.
            if (QFileInfo::exists(file.target)) {
                const QString old = UnpackAsidePath(file.target);
                // QFile::copy does not overwrite, so a copy left by an interrupted run has to go
                // first.
                QFile::remove(old);
                if (!MakeHardLink(file.target, old) && !QFile::copy(file.target, old))
                    return QStringLiteral("cannot keep the old %1").arg(file.target);
                file.old = old;
            }
            // Called when the old file is already kept aside but the target still has its old
            // content.
            if (FBeforeReplace)
                FBeforeReplace(file.entry->name);
            if (!RenameOver(file.temp, file.target))
                return QStringLiteral("cannot replace %1").arg(file.target);
            // The rename used up the temporary name, so there is nothing left under it for
            // RollBack to remove.
            file.temp.clear();
            file.installed = true;
        }
        return {};
    }

    // Undoes the files last to first, then the folders. If the third file's rename fails, its kept
    // copy and temporary are removed and its target stays as it was; a second file that replaced
    // one gets the old one renamed back; a first file that was new is deleted.
    void RollBack() {
        for (auto it = FFiles.rbegin(); it != FFiles.rend(); ++it) {
            if (it->installed && it->old.isEmpty())
                QFile::remove(it->target);
            else if (it->installed)
                RenameOver(it->old, it->target);
            else if (!it->old.isEmpty())
                QFile::remove(it->old);
            if (!it->temp.isEmpty())
                QFile::remove(it->temp);
        }
        // Children were listed after their parents, so the reverse order empties a folder before
        // its own turn. rmdir removes empty folders only, so one that holds anything else stays.
        for (auto it = FFolders.rbegin(); it != FFolders.rend(); ++it) {
            if (it->created)
                QDir().rmdir(it->path);
        }
    }

    struct TFolder {
        QString path;
        quint32 mode = 0;
        bool created = false;
    };

    zip_t* FZip;
    QString FRoot;
    TUnpackLimits FLimits;
    std::function<void(const QString&)> FBeforeReplace;
    QList<TFolder> FFolders;
    QList<TPlannedFile> FFiles;
};

} // namespace

namespace {

// The check on an archive already open, so unpacking reads the very directory it checked.
TArchiveCheck CheckOpenArchive(const TZipReader& reader, const TUnpackLimits& limits) {
    TArchiveCheck result;
    zip_t* zip = reader.Handle();
    if (zip == nullptr) {
        result.error = QStringLiteral("not a readable zip archive: %1").arg(reader.Error());
        return result;
    }
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    if (count < 0 || count > limits.maxEntries) {
        result.error = QStringLiteral("the archive holds more than %1 entries").arg(limits.maxEntries);
        return result;
    }

    const std::optional<bool> nulInName = StoredNameHasNul(reader.Bytes());
    // A directory that cannot be walked is refused like a NUL, since then nobody can tell whether
    // the names libzip returns are complete.
    if (!nulInName || *nulInName) {
        result.error = nulInName ? QStringLiteral("an entry has a NUL in its name")
                                 : QStringLiteral("the archive's directory cannot be read");
        return result;
    }

    QSet<QString> files;
    QSet<QString> folders;
    qint64 total = 0;
    // Each round either returns with an error or appends exactly one entry, which keeps list
    // positions equal to archive indexes.
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(zip, index, 0, &st) != 0 || (st.valid & ZIP_STAT_NAME) == 0 ||
            (st.valid & ZIP_STAT_SIZE) == 0) {
            result.error =
                QStringLiteral("entry %1 cannot be read: %2").arg(i).arg(QString::fromUtf8(zip_strerror(zip)));
            return result;
        }
        TArchiveEntry entry;
        // Names that are not UTF-8 are read as code page 437, which shows control bytes as symbols: those
        // are looked for in the stored bytes.
        const char* stored = zip_get_name(zip, index, ZIP_FL_ENC_RAW);
        const QByteArray raw = stored != nullptr ? QByteArray(stored) : QByteArray();
        // Without the cast, bytes from 0x80 up could be negative as char and count as control
        // characters, which would refuse names with accented letters.
        const bool control = std::any_of(raw.cbegin(), raw.cend(),
                                         [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
        const QString problem =
            control ? QStringLiteral("entry \"%1\" has a control character in its name").arg(QString::fromUtf8(st.name))
                    : NameProblem(QByteArray(st.name), entry.name, entry.isDir);
        if (!problem.isEmpty()) {
            result.error = problem;
            return result;
        }

        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(zip, index, 0, &system, &attributes) != 0) {
            result.error = QStringLiteral("entry \"%1\" cannot be read").arg(entry.name);
            return result;
        }
        // The meaning of the attributes depends on the system that made the entry. For unix,
        // 0x81ED0000 gives the mode 0100755: type 0100000, a regular file, and permissions 0755.
        if (system == ZIP_OPSYS_UNIX) {
            const quint32 unixMode = attributes >> 16;
            const quint32 type = unixMode & kTypeMask;
            if (type != 0 && type != kTypeRegular && type != kTypeDirectory) {
                result.error = QStringLiteral("entry \"%1\" is a symbolic link or special file").arg(entry.name);
                return result;
            }
            // Type 0 means that the archive recorded none; the trailing slash alone then decides.
            if ((type == kTypeDirectory) != entry.isDir && type != 0) {
                result.error = QStringLiteral("entry \"%1\" is both a file and a folder").arg(entry.name);
                return result;
            }
            entry.mode = unixMode & kMaxFileMode;
        } else if (system == ZIP_OPSYS_DOS || system == ZIP_OPSYS_WINDOWS_NTFS || system == ZIP_OPSYS_VFAT) {
            if ((attributes & kDosReparsePoint) != 0) {
                result.error = QStringLiteral("entry \"%1\" is a link").arg(entry.name);
                return result;
            }
            // Only this direction is an error: a name with a trailing slash counts as a folder
            // even without the directory bit.
            if ((attributes & kDosDirectory) != 0 && !entry.isDir) {
                result.error = QStringLiteral("entry \"%1\" is both a file and a folder").arg(entry.name);
                return result;
            }
        }

        if (!entry.isDir) {
            if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE) {
                result.error = QStringLiteral("entry \"%1\" is encrypted").arg(entry.name);
                return result;
            }
            if ((st.valid & ZIP_STAT_COMP_METHOD) != 0 &&
                !zip_compression_method_supported(static_cast<zip_int32_t>(st.comp_method), 0)) {
                result.error = QStringLiteral("entry \"%1\" uses an unknown compression").arg(entry.name);
                return result;
            }
            // Compared while still unsigned, because a declared size of 2^63 or more would be
            // negative after the cast and slip under the limits.
            if (st.size > static_cast<zip_uint64_t>(limits.maxEntryBytes)) {
                result.error =
                    QStringLiteral("entry \"%1\" is larger than %2 bytes").arg(entry.name).arg(limits.maxEntryBytes);
                return result;
            }
            entry.size = static_cast<qint64>(st.size);
            total += entry.size;
            if (total > limits.maxTotalBytes) {
                result.error = QStringLiteral("the archive unpacks to more than %1 bytes").arg(limits.maxTotalBytes);
                return result;
            }
        }

        // Names are kept without the trailing slash, so a file "a" and a folder "a/" clash here as
        // well.
        if (files.contains(entry.name) || folders.contains(entry.name)) {
            result.error = QStringLiteral("entry \"%1\" occurs twice").arg(entry.name);
            return result;
        }
        (entry.isDir ? folders : files).insert(entry.name);
        result.entries << entry;
    }

    // A file may not stand where another entry needs a folder.
    for (const TArchiveEntry& entry : std::as_const(result.entries)) {
        // Needs the full set of files, since "a/b" may be listed before "a", and so runs after the
        // loop. For "a/b/c" it looks up "a" and then "a/b".
        for (qsizetype slash = entry.name.indexOf(u'/'); slash > 0; slash = entry.name.indexOf(u'/', slash + 1)) {
            if (files.contains(entry.name.left(slash))) {
                result.error =
                    QStringLiteral("entry \"%1\" needs a folder where the archive has a file").arg(entry.name);
                return result;
            }
        }
    }
    result.ok = true;
    return result;
}

} // namespace

TArchiveCheck CheckArchiveBytes(const QByteArray& zip, const TUnpackLimits& limits) {
    const TZipReader reader(zip);
    return CheckOpenArchive(reader, limits);
}

// Nothing on disk is touched until the whole archive has passed the check. The reader lives until
// the end of the function, because the unpacker borrows its handle.
TUnpackResult UnpackArchiveBytes(const QByteArray& zip, const QString& destDir, const TUnpackLimits& limits,
                                 const std::function<void(const QString& name)>& beforeReplace) {
    TUnpackResult result;
    const TZipReader reader(zip);
    const TArchiveCheck check = CheckOpenArchive(reader, limits);
    if (!check.ok) {
        result.error = check.error;
        return result;
    }
    TUnpacker unpacker(reader.Handle(), destDir, limits, beforeReplace);
    result.error = unpacker.Run(check.entries, result.written);
    result.ok = result.error.isEmpty();
    return result;
}

// The bytes read here are dropped after the check. UnpackArchive reads the file anew and repeats
// the check, so it does not depend on an earlier result from here.
TArchiveCheck CheckArchive(const QString& zipPath, const TUnpackLimits& limits) {
    const std::optional<QByteArray> zip = ReadRegularFile(zipPath, limits.maxArchiveBytes);
    if (!zip)
        return {
            false,
            QStringLiteral("%1 is not a readable file of at most %2 bytes").arg(zipPath).arg(limits.maxArchiveBytes),
            {}};
    return CheckArchiveBytes(*zip, limits);
}

TUnpackResult UnpackArchive(const QString& zipPath, const QString& destDir, const TUnpackLimits& limits) {
    const std::optional<QByteArray> zip = ReadRegularFile(zipPath, limits.maxArchiveBytes);
    if (!zip) {
        TUnpackResult result;
        result.error =
            QStringLiteral("%1 is not a readable file of at most %2 bytes").arg(zipPath).arg(limits.maxArchiveBytes);
        return result;
    }
    return UnpackArchiveBytes(*zip, destDir, limits);
}

// Must recognise exactly the names that UnpackTempPath and UnpackAsidePath form; a changed suffix
// has to be changed in all three.
bool IsUnpackSideName(const QString& fileName) {
    return fileName.startsWith(u'.') &&
           (fileName.endsWith(QStringLiteral(".orvane-new")) || fileName.endsWith(QStringLiteral(".orvane-old")));
}

// "/opt/app/run" gives "/opt/app/.run.orvane-new". Staying in the target's folder normally keeps
// both on one file system, which a plain rename needs.
QString UnpackTempPath(const QString& target) {
    const QFileInfo info(target);
    return info.dir().filePath(u'.' + info.fileName() + QStringLiteral(".orvane-new"));
}

// Also beside the target, since a hard link cannot cross file systems.
QString UnpackAsidePath(const QString& target) {
    const QFileInfo info(target);
    return info.dir().filePath(u'.' + info.fileName() + QStringLiteral(".orvane-old"));
}

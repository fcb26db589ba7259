/*
 * Works on files and folders relative to an open directory descriptor, using the *at family of
 * system calls, so a path is resolved just once, in TFolder::Open. Each name passed in must pass
 * IsStep, and the calls are told not to follow a link in its place. A TFolder owns its descriptor,
 * with -1 for none, and its operations then fail or return nothing. New files share one path:
 * OpenNew creates, WriteAll fills, and FinishNew sets the mode, syncs and closes; TNewFile spreads
 * these steps over several calls.
 */
#include "platform/FolderHandle.h"

#include <QFile>

#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray Name(const QString& name) {
    return QFile::encodeName(name);
}

// A name of one step: anything with a separator or a dot step would leave the folder.
bool IsStep(const QString& name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/');
}

// write may take fewer bytes than asked, so the loop moves on by what was taken: of 100 bytes with
// 60 done, the next call gets the last 40. An interrupted call is repeated.
bool WriteAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t done = ::write(fd, data, static_cast<size_t>(left));
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            return false;
        data += done;
        left -= done;
    }
    return true;
}

// Removes the old name, then insists on creating the file. The result of the removal isn't needed:
// if something still holds the name, or takes it in between, O_EXCL makes the open fail instead of
// writing into it.
int OpenNew(int dir, const QString& name, quint32 mode) {
    ::unlinkat(dir, Name(name).constData(), 0);
    return ::openat(dir, Name(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    static_cast<mode_t>(mode & 0777));
}

// Takes over fd and closes it whatever happens, so the caller must not use or close it again.
bool FinishNew(int fd, quint32 mode) {
    // fchmod, since the creation mode was cut by the umask.
    const bool ok = ::fchmod(fd, static_cast<mode_t>(mode & 0777)) == 0 && ::fsync(fd) == 0;
    // close comes first in the condition, so it runs even when an earlier step failed.
    return ::close(fd) == 0 && ok;
}

} // namespace

TFolder::~TFolder() {
    if (fd >= 0)
        ::close(fd);
}

// The source gives up its descriptor; otherwise both destructors would close the same number,
// which might by then belong to another file.
TFolder::TFolder(TFolder&& other) noexcept : fd(other.fd) {
    other.fd = -1;
}

TFolder& TFolder::operator=(TFolder&& other) noexcept {
    if (this != &other) {
        if (fd >= 0)
            ::close(fd);
        fd = other.fd;
        other.fd = -1;
    }
    return *this;
}

TFolder TFolder::Open(const QString& path) {
    return TFolder(::open(Name(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

TFolder TFolder::Duplicate() const {
    return TFolder(fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1);
}

TFolder TFolder::Sub(const QString& name, bool create) const {
    if (fd < 0 || !IsStep(name))
        return {};
    // An existing name is no error here. Whether it is a real folder is settled by the open below,
    // which refuses files and links.
    if (create && ::mkdirat(fd, Name(name).constData(), 0755) != 0 && errno != EEXIST)
        return {};
    return TFolder(::openat(fd, Name(name).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// A kind of None stands for a missing name as well as for a refused one or a failed call.
TFolder::TEntry TFolder::Stat(const QString& name) const {
    TEntry entry;
    struct stat st {};
    if (fd < 0 || !IsStep(name) || ::fstatat(fd, Name(name).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return entry;
    entry.kind = S_ISREG(st.st_mode)   ? TKind::File
                 : S_ISDIR(st.st_mode) ? TKind::Folder
                 : S_ISLNK(st.st_mode) ? TKind::Link
                                       : TKind::Other;
    entry.size = st.st_size;
    entry.mode = st.st_mode & 07777;
    entry.links = st.st_nlink;
    return entry;
}

std::optional<QByteArray> TFolder::Read(const QString& name, qint64 maxBytes) const {
    if (fd < 0 || !IsStep(name))
        return std::nullopt;
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a pipe. The type is
    // then checked on the open descriptor, so it can't change between check and read.
    const int file = ::openat(fd, Name(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0)
        return std::nullopt;
    std::optional<QByteArray> result;
    struct stat st {};
    if (::fstat(file, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maxBytes) {
        QByteArray bytes;
        bytes.reserve(static_cast<qsizetype>(st.st_size));
        char buffer[65536];
        ssize_t got = 0;
        // The limit is tested again because the file may grow after fstat. With maxBytes 100 and a
        // read of 150, the loop ends with got at 150, not 0, and the result stays empty, as it
        // does after a read error.
        while ((got = ::read(file, buffer, sizeof buffer)) > 0 && bytes.size() + got <= maxBytes)
            bytes.append(buffer, static_cast<qsizetype>(got));
        if (got == 0)
            result = std::move(bytes);
    }
    ::close(file);
    return result;
}

// The old file is gone as soon as OpenNew has run, so a failure later on doesn't bring it back.
bool TFolder::WriteFile(const QString& name, const QByteArray& bytes, quint32 mode) const {
    if (fd < 0 || !IsStep(name))
        return false;
    const int file = OpenNew(fd, name, mode);
    if (file < 0)
        return false;
    if (!WriteAll(file, bytes)) {
        ::close(file);
        return false;
    }
    return FinishNew(file, mode);
}

// An existing file at toName is replaced in one step. Both folders must be on the same file
// system, and the change is durable only after Sync.
bool TFolder::Rename(const QString& from, const TFolder& to, const QString& toName) const {
    return fd >= 0 && to.fd >= 0 && IsStep(from) && IsStep(toName) &&
           ::renameat(fd, Name(from).constData(), to.fd, Name(toName).constData()) == 0;
}

// With no flags linkat links a symbolic link itself, not its target, and it fails when the new
// name exists.
bool TFolder::HardLink(const QString& from, const QString& to) const {
    return fd >= 0 && IsStep(from) && IsStep(to) &&
           ::linkat(fd, Name(from).constData(), fd, Name(to).constData(), 0) == 0;
}

bool TFolder::SetMode(const QString& name, quint32 mode) const {
    // Through a descriptor of the file itself, so a link put in its place is never changed instead.
    if (fd < 0 || !IsStep(name))
        return false;
    // Opening for reading means that a file this user can't read can't have its mode changed here,
    // even by its owner.
    const int file = ::openat(fd, Name(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (file < 0)
        return false;
    const bool ok = ::fchmod(file, static_cast<mode_t>(mode & 0777)) == 0;
    ::close(file);
    return ok;
}

bool TFolder::Remove(const QString& name) const {
    if (fd < 0 || !IsStep(name))
        return false;
    // ENOENT counts as success since the name is free either way. Without AT_REMOVEDIR a folder is
    // refused.
    return ::unlinkat(fd, Name(name).constData(), 0) == 0 || errno == ENOENT;
}

bool TFolder::RemoveFolder(const QString& name) const {
    if (fd < 0 || !IsStep(name))
        return false;
    // The system removes only empty folders, so the contents have to go first.
    return ::unlinkat(fd, Name(name).constData(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

QStringList TFolder::List() const {
    QStringList names;
    if (fd < 0)
        return names;
    // A fresh open of "." rather than a duplicate: duplicates share one read position, so a second
    // listing would start where the first ended.
    const int copy = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0)
        return names;
    // From here on the stream owns copy, and closedir closes it; only a failed fdopendir leaves it
    // to be closed by hand.
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr) {
        ::close(copy);
        return names;
    }
    while (const dirent* item = ::readdir(dir)) {
        const QString name = QFile::decodeName(item->d_name);
        if (name != u"." && name != u"..")
            names << name;
    }
    ::closedir(dir);
    return names;
}

bool TFolder::Sync() const {
    return fd >= 0 && ::fsync(fd) == 0;
}

int TFolder::OpenLog(const QString& name) const {
    if (fd < 0 || !IsStep(name))
        return -1;
    const int file = ::openat(fd, Name(name).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (file < 0)
        return -1;
    // A second link would let the log write into a file elsewhere.
    struct stat st {};
    if (::fstat(file, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
        ::close(file);
        return -1;
    }
    return file;
}

// The file is open to its owner alone while it is being written; Finish sets the final mode. Check
// IsOpen afterwards, as a failure here only leaves fd at -1.
TNewFile::TNewFile(const TFolder& folder, const QString& name) {
    if (folder.IsOpen() && IsStep(name))
        fd = OpenNew(folder.Descriptor(), name, 0600);
}

// Without Finish the descriptor is closed but the partly written file keeps its name; removing it
// is up to the caller.
TNewFile::~TNewFile() {
    if (fd >= 0)
        ::close(fd);
}

bool TNewFile::Write(const char* data, qint64 size) {
    // fromRawData wraps the caller's memory without copying, which is enough as WriteAll is done
    // with it before returning.
    return fd >= 0 && WriteAll(fd, QByteArray::fromRawData(data, static_cast<qsizetype>(size)));
}

bool TNewFile::Finish(quint32 mode) {
    if (fd < 0)
        return false;
    const bool ok = FinishNew(fd, mode);
    // FinishNew has closed the descriptor even on failure, so it is forgotten here to keep the
    // destructor from closing it twice. Later calls to Write or Finish return false.
    fd = -1;
    return ok;
}

#include "UpdaterLog.h"

#include <QDateTime>
#include <QFile>

#include <cstdio>

#ifdef _WIN32
#include <QDir>

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// The C library's positioned calls, over a descriptor of its own for the Windows handle.
qint64 pwrite(int fd, const char* data, size_t size, qint64 at) {
    return _lseeki64(fd, at, SEEK_SET) < 0 ? -1 : _write(fd, data, static_cast<unsigned>(size));
}

qint64 pread(int fd, char* data, size_t size, qint64 at) {
    return _lseeki64(fd, at, SEEK_SET) < 0 ? -1 : _read(fd, data, static_cast<unsigned>(size));
}

int ftruncate(int fd, qint64 size) { return _chsize_s(fd, size) == 0 ? 0 : -1; }

// Opens the log as the Linux updater does with O_NOFOLLOW: a link or junction in its place is not followed, and
// only a regular file on disk is written. Deletion and renames stay shared. Returns the descriptor and the size.
int OpenLog(const QString& path, qint64& size) {
    HANDLE file = CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return -1;
    }
    size = (static_cast<qint64>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY);
    if (fd < 0)
        CloseHandle(file);
    return fd;
}
#else
int OpenLog(const QString& path, qint64& size) {
    // Never through a link, and only into a regular file: a pipe in its place must not block the update.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    size = st.st_size;
    return fd;
}
#endif

bool WriteAllAt(int fd, const char* data, qint64 size, qint64 at) {
    while (size > 0) {
        const qint64 done = pwrite(fd, data, static_cast<size_t>(size), at);
        if (done <= 0)
            return false;
        data += done;
        size -= done;
        at += done;
    }
    return true;
}

} // namespace

TUpdaterLog::TUpdaterLog(QString path, qint64 maxBytes) : FPath(std::move(path)), FMaxBytes(maxBytes) {}

void TUpdaterLog::Write(const QString& line) {
    const QByteArray text = (QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + u' ' + line + u'\n').toUtf8();
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    std::fflush(stderr);
    qint64 size = 0;
    const int fd = OpenLog(FPath, size);
    if (fd < 0)
        return;
    if (WriteAllAt(fd, text.constData(), text.size(), size) && size + text.size() > FMaxBytes)
        Trim(fd, size + text.size());
    ::close(fd);
}

void TUpdaterLog::Trim(int fd, qint64 size) const {
    // Keep whole lines only: the tail starts after the first line break within the last FMaxBytes. It is moved
    // to the front of the same file, which then is cut, so the log stays the file that was checked.
    QByteArray tail(FMaxBytes, Qt::Uninitialized);
    const qint64 got = pread(fd, tail.data(), static_cast<size_t>(FMaxBytes), size - FMaxBytes);
    if (got < 0)
        return;
    tail.truncate(got);
    const qsizetype lineStart = tail.indexOf('\n');
    tail = lineStart < 0 ? QByteArray() : tail.mid(lineStart + 1);
    if (WriteAllAt(fd, tail.constData(), tail.size(), 0))
        static_cast<void>(ftruncate(fd, tail.size()));
}

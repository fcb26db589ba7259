#include "update/UpdaterLog.h"

#include <QDateTime>
#include <QFile>

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// The positioned calls over the C library's descriptor of the log's Windows handle; the log is written by one
// updater at a time (the install lock), so seeking first is enough.
qint64 PWrite(int fd, const char* data, size_t size, qint64 at) {
    return _lseeki64(fd, at, SEEK_SET) < 0 ? -1 : _write(fd, data, static_cast<unsigned>(size));
}
qint64 PRead(int fd, char* data, size_t size, qint64 at) {
    return _lseeki64(fd, at, SEEK_SET) < 0 ? -1 : _read(fd, data, static_cast<unsigned>(size));
}
int Truncate(int fd, qint64 size) {
    return _chsize_s(fd, size) == 0 ? 0 : -1;
}
int Close(int fd) {
    return _close(fd);
}
#else
qint64 PWrite(int fd, const char* data, size_t size, qint64 at) {
    return ::pwrite(fd, data, size, static_cast<off_t>(at));
}
qint64 PRead(int fd, char* data, size_t size, qint64 at) {
    return ::pread(fd, data, size, static_cast<off_t>(at));
}
int Truncate(int fd, qint64 size) {
    return ::ftruncate(fd, static_cast<off_t>(size));
}
int Close(int fd) {
    return ::close(fd);
}
#endif

bool WriteAllAt(int fd, const char* data, qint64 size, qint64 at) {
    while (size > 0) {
        const qint64 done = PWrite(fd, data, static_cast<size_t>(size), at);
        if (done <= 0)
            return false;
        data += done;
        size -= done;
        at += done;
    }
    return true;
}

} // namespace

TUpdaterLog::TUpdaterLog(TFolder folder, QString name, qint64 maxBytes)
    : FFolder(std::move(folder)), FName(std::move(name)), FMaxBytes(maxBytes) {}

void TUpdaterLog::Write(const QString& line) {
    const QByteArray text = (QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + u' ' + line + u'\n').toUtf8();
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    std::fflush(stderr);
    const int fd = FFolder.OpenLog(FName);
    if (fd < 0)
        return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && WriteAllAt(fd, text.constData(), text.size(), st.st_size) &&
        st.st_size + text.size() > FMaxBytes)
        Trim(fd, st.st_size + text.size());
    Close(fd);
}

void TUpdaterLog::Trim(int fd, qint64 size) const {
    // Keep whole lines only: the tail starts after the first line break within the last FMaxBytes. It is moved
    // to the front of the same file, which then is cut, so the log stays the file that was checked.
    QByteArray tail(FMaxBytes, Qt::Uninitialized);
    const qint64 got = PRead(fd, tail.data(), static_cast<size_t>(FMaxBytes), size - FMaxBytes);
    if (got < 0)
        return;
    tail.truncate(got);
    const qsizetype lineStart = tail.indexOf('\n');
    tail = lineStart < 0 ? QByteArray() : tail.mid(lineStart + 1);
    if (WriteAllAt(fd, tail.constData(), tail.size(), 0))
        static_cast<void>(Truncate(fd, tail.size()));
}

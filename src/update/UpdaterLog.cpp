#include "update/UpdaterLog.h"

#include <QDateTime>
#include <QFile>

#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool WriteAllAt(int fd, const char* data, qint64 size, off_t at) {
    while (size > 0) {
        const ssize_t done = ::pwrite(fd, data, static_cast<size_t>(size), at);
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
    ::close(fd);
}

void TUpdaterLog::Trim(int fd, qint64 size) const {
    // Keep whole lines only: the tail starts after the first line break within the last FMaxBytes. It is moved
    // to the front of the same file, which then is cut, so the log stays the file that was checked.
    QByteArray tail(FMaxBytes, Qt::Uninitialized);
    const ssize_t got = ::pread(fd, tail.data(), static_cast<size_t>(FMaxBytes), static_cast<off_t>(size - FMaxBytes));
    if (got < 0)
        return;
    tail.truncate(got);
    const qsizetype lineStart = tail.indexOf('\n');
    tail = lineStart < 0 ? QByteArray() : tail.mid(lineStart + 1);
    if (WriteAllAt(fd, tail.constData(), tail.size(), 0))
        static_cast<void>(::ftruncate(fd, static_cast<off_t>(tail.size())));
}

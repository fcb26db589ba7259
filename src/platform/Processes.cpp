/*
 * Lists, tests and ends processes on Linux through the /proc tree and signals. The listing turns
 * numeric folders under /proc into entries, taking the name from the exe link first and from the
 * task name second, and ending by name works from that list. Ending by id uses no list: it polls
 * the running test between a polite signal and a forced one. No state is kept between calls, so
 * each answer is a snapshot that can be out of date at once.
 */
#include "platform/Processes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <QThread>

#include <algorithm>
#include <climits>
#include <csignal>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

QString ExePathOf(const QString& procDir) {
    const QByteArray link = QFile::encodeName(procDir + QStringLiteral("/exe"));
    char buffer[PATH_MAX + 1];
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer);
    // readlink adds no terminator and cuts silently, so a result that fills all PATH_MAX + 1 bytes
    // may be cut and is rejected.
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer)
        return {};
    QString target = QFile::decodeName(QByteArray(buffer, n));
    // The kernel marks an executable removed or replaced since the process started.
    static const QString deleted = QStringLiteral(" (deleted)");
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    return target;
}

QString TaskNameOf(const QString& procDir) {
    QFile comm(procDir + QStringLiteral("/comm"));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    QByteArray name = comm.read(256);
    if (name.endsWith('\n'))
        name.chop(1);
    return QFile::decodeName(name);
}

} // namespace

QList<TProcessEntry> ListUserProcesses() {
    const uid_t me = geteuid();
    QList<TProcessEntry> result;
    const QDir proc(QStringLiteral("/proc"));
    const QStringList names = proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool ok = false;
        const qint64 pid = name.toLongLong(&ok);
        // Drops the folders under /proc that are not processes, such as "sys" or "self".
        if (!ok || pid <= 0)
            continue;
        const QString dir = proc.filePath(name);
        struct stat info {};
        // A process that ended after the folder was listed fails here and is skipped.
        if (::stat(QFile::encodeName(dir).constData(), &info) != 0 || info.st_uid != me)
            continue;
        TProcessEntry entry{pid, ExePathOf(dir), {}};
        entry.exeName = entry.exePath.isEmpty() ? TaskNameOf(dir) : QFileInfo(entry.exePath).fileName();
        if (!entry.exeName.isEmpty())
            result << entry;
    }
    // The folder names come sorted as text, where "10" precedes "9"; this puts them in numeric
    // order.
    std::sort(result.begin(), result.end(),
              [](const TProcessEntry& a, const TProcessEntry& b) { return a.pid < b.pid; });
    return result;
}

int KillProcessesByName(const QString& name) {
    const qint64 self = getpid();
    bool selfMatches = false;
    int result = 0;
    for (const TProcessEntry& p : ListUserProcesses()) {
        if (!ExeNameMatches(p, name))
            continue;
        if (p.pid == self) {
            selfMatches = true;
            continue;
        }
        result = ::kill(static_cast<pid_t>(p.pid), SIGKILL) == 0 ? 1 : 0;
    }
    if (selfMatches)
        result = ::kill(self, SIGKILL) == 0 ? 1 : 0; // does not return when it succeeds
    return result;
}

bool ProcessRunning(qint64 pid) {
    if (pid <= 0 || ::kill(static_cast<pid_t>(pid), 0) != 0)
        return false;
    // The state follows the name in parentheses, which may itself hold blanks and parentheses.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.read(4096);
    const qsizetype close = text.lastIndexOf(')');
    // For "42 (a) b) S 1" the last parenthesis is the one after b, and two further on stands S.
    // Text too short to hold a state counts as running.
    const char state = close >= 0 && close + 2 < text.size() ? text.at(close + 2) : 'R';
    return state != 'Z' && state != 'X';
}

bool EndProcessById(qint64 pid, int waitMs) {
    if (pid <= 0)
        return false;
    if (pid == getpid())
        return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0; // does not return when it succeeds
    if (!ProcessRunning(pid))
        return true;
    // Looks every 20 ms and once more after the last sleep: 50 gives looks at about 0, 20, 40 and
    // 60 ms, while 0 or less gives a single look.
    const auto endedWithin = [pid](int ms) {
        for (int waited = 0; waited < ms; waited += 20) {
            if (!ProcessRunning(pid))
                return true;
            QThread::msleep(20);
        }
        return !ProcessRunning(pid);
    };
    // When SIGTERM cannot be sent, the wait is skipped and SIGKILL follows directly.
    if (::kill(static_cast<pid_t>(pid), SIGTERM) == 0 && endedWithin(waitMs))
        return true;
    return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0 && endedWithin(2000);
}

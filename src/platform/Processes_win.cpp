/*
 * Lists, tests and ends processes on Windows through process handles. The listing walks a system
 * snapshot and keeps the processes whose user identifier equals that of the calling process, and
 * ending by name works from that list. Ending by id first plays a session end to the windows of
 * the process, then waits on its handle and at last terminates it. Handles opened here are held by
 * an owner that closes them on every return path.
 */
#include "platform/Processes.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <memory>

namespace {

// CreateToolhelp32Snapshot reports failure as INVALID_HANDLE_VALUE, not null, so the null test of
// unique_ptr alone would let that value reach CloseHandle.
struct THandleClose {
    void operator()(HANDLE handle) const {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};
using TOwnedHandle = std::unique_ptr<void, THandleClose>;

// The security identifier of a process's user; empty when its token cannot be read (another user's process
// or a system one).
QByteArray UserSidOf(HANDLE process) {
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &rawToken))
        return {};
    const TOwnedHandle token(rawToken);
    DWORD size = 0;
    // This call has no buffer and is expected to fail; it is made only to learn the size needed.
    GetTokenInformation(rawToken, TokenUser, nullptr, 0, &size);
    if (size == 0)
        return {};
    QByteArray buffer(static_cast<qsizetype>(size), Qt::Uninitialized);
    if (!GetTokenInformation(rawToken, TokenUser, buffer.data(), size, &size))
        return {};
    const auto* user = reinterpret_cast<const TOKEN_USER*>(buffer.constData());
    if (!IsValidSid(user->User.Sid))
        return {};
    // The Sid pointer leads into buffer, so the bytes are copied out before buffer goes. The plain
    // bytes can then be compared with ==.
    return QByteArray(static_cast<const char*>(user->User.Sid), static_cast<qsizetype>(GetLengthSid(user->User.Sid)));
}

QString ImagePathOf(HANDLE process) {
    wchar_t path[32768];
    DWORD size = static_cast<DWORD>(std::size(path));
    // Takes size as the room in characters and sets it to the length written without the
    // terminator, which is what the conversion below needs.
    if (!QueryFullProcessImageNameW(process, 0, path, &size))
        return {};
    return QDir::fromNativeSeparators(QString::fromWCharArray(path, static_cast<qsizetype>(size)));
}

} // namespace

QList<TProcessEntry> ListUserProcesses() {
    QList<TProcessEntry> result;
    const QByteArray me = UserSidOf(GetCurrentProcess());
    const TOwnedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    // An empty identifier must stop the listing: it would equal the empty result of every process
    // whose token cannot be read, and those would be listed as the caller's own.
    if (me.isEmpty() || snapshot.get() == INVALID_HANDLE_VALUE)
        return result;
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the structure's size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        const TOwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID));
        if (!process || UserSidOf(process.get()) != me)
            continue;
        TProcessEntry item{static_cast<qint64>(entry.th32ProcessID), ImagePathOf(process.get()), {}};
        item.exeName =
            item.exePath.isEmpty() ? QString::fromWCharArray(entry.szExeFile) : QFileInfo(item.exePath).fileName();
        if (!item.exeName.isEmpty())
            result << item;
    }
    std::sort(result.begin(), result.end(),
              [](const TProcessEntry& a, const TProcessEntry& b) { return a.pid < b.pid; });
    return result;
}

int KillProcessesByName(const QString& name) {
    const qint64 self = GetCurrentProcessId();
    bool selfMatches = false;
    int result = 0;
    for (const TProcessEntry& p : ListUserProcesses()) {
        if (!ExeNameMatches(p, name))
            continue;
        if (p.pid == self) {
            selfMatches = true;
            continue;
        }
        const TOwnedHandle process(OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(p.pid)));
        // A process that cannot be opened counts as a failed attempt, and each attempt replaces
        // the result of the one before.
        result = process && TerminateProcess(process.get(), 1) ? 1 : 0;
    }
    if (selfMatches)
        result = TerminateProcess(GetCurrentProcess(), 1) ? 1 : 0; // does not return when it succeeds
    return result;
}

bool ProcessRunning(qint64 pid) {
    // Ids are 32 bits wide here. Without the upper limit 4294967297 would be narrowed to 1 and
    // name another process.
    if (pid <= 0 || pid > 0xFFFFFFFFLL)
        return false;
    const TOwnedHandle process(OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid)));
    // A process handle is signalled once the process has ended, so a wait of zero that times out
    // means it still runs. An ended process that is still held open by some handle is thus told
    // apart.
    return process && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

namespace {

struct TAsk {
    DWORD pid = 0;
    UINT waitMs = 0;
};

// Tells every top-level window of the process that its session ends, as Windows does at a logout: the client
// then saves what it has and ends without asking the user anything.
BOOL CALLBACK AskWindowToEnd(HWND window, LPARAM param) {
    const auto* ask = reinterpret_cast<const TAsk*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // TRUE keeps the enumeration going to the next window.
    if (owner != ask->pid)
        return TRUE;
    DWORD_PTR agreed = 0;
    // A return of 0 means no answer in time or a hung window, and agreed is 0 when the window
    // refuses; in both cases the end message is not sent. The limit holds for each message, so
    // with 3000 one window can take up to 6000 ms.
    if (SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP, SMTO_ABORTIFHUNG, ask->waitMs,
                            &agreed) != 0 &&
        agreed != 0)
        SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP, SMTO_ABORTIFHUNG, ask->waitMs, nullptr);
    return TRUE;
}

} // namespace

bool EndProcessById(qint64 pid, int waitMs) {
    if (pid <= 0 || pid > 0xFFFFFFFFLL)
        return false;
    if (pid == static_cast<qint64>(GetCurrentProcessId()))
        TerminateProcess(GetCurrentProcess(), 1);
    const TOwnedHandle process(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid)));
    if (!process)
        return !ProcessRunning(pid);
    // The handle keeps the id from being reused until it is closed, so what is forced is the process asked.
    if (WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0)
        return true;
    // A negative wait becomes 0; cast directly, -1 would turn into INFINITE and the waits would
    // have no end.
    const TAsk ask{static_cast<DWORD>(pid), static_cast<UINT>(std::max(0, waitMs))};
    // EnumWindows returns only after the last callback, so passing the address of a local is
    // sound.
    EnumWindows(AskWindowToEnd, reinterpret_cast<LPARAM>(&ask));
    // The full wait starts after the windows have been asked. A process without windows gets no
    // request and is simply given this time.
    if (WaitForSingleObject(process.get(), ask.waitMs) == WAIT_OBJECT_0)
        return true;
    // Termination is only started by this call, so the wait on the handle decides the result.
    TerminateProcess(process.get(), 1);
    return WaitForSingleObject(process.get(), 5000) == WAIT_OBJECT_0;
}

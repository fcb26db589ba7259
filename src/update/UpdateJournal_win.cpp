// The install lock on Windows: a named mutex rather than a lock on the folder or a file in it, since Windows
// refuses to rename through an open handle that does not share deletion, and the install renames over files.
#include "update/UpdateJournal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <windows.h>

namespace {

// One name per folder, whatever the case or separators it is spelled with.
std::wstring LockName(const QString& appDir) {
    const QString folder = QDir::toNativeSeparators(QDir::cleanPath(QDir(appDir).absolutePath())).toLower();
    const QByteArray hash = QCryptographicHash::hash(folder.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return (QStringLiteral("Local\\orvane-install-") + QString::fromLatin1(hash)).toStdWString();
}

} // namespace

int LockInstallFolder(const QString& appDir) {
    if (!QFileInfo(appDir).isDir())
        return -1;
    // Never closed: the mutex is released when the process ends, however it ends.
    HANDLE mutex = CreateMutexW(nullptr, FALSE, LockName(appDir).c_str());
    if (mutex == nullptr)
        return -1;
    const DWORD waited = WaitForSingleObject(mutex, INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        CloseHandle(mutex);
        return -1;
    }
    return 0;
}

bool InstallFolderLocked(const QString& appDir) {
    HANDLE mutex = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, LockName(appDir).c_str());
    if (mutex == nullptr)
        return false;
    const DWORD waited = WaitForSingleObject(mutex, 0);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED)
        ReleaseMutex(mutex);
    CloseHandle(mutex);
    return waited == WAIT_TIMEOUT;
}

#include "platform/FileSystem.h"

#include <QDir>
#include <QTemporaryFile>

#include <windows.h>

namespace {

std::wstring Native(const QString& path) { return QDir::toNativeSeparators(path).toStdWString(); }

QString AbsoluteOrEmpty(const QString& path) { return QDir::isAbsolutePath(path) ? QDir::cleanPath(path) : QString(); }

} // namespace

bool FolderWritable(const QString& dir) {
    // The access rights of a folder under Program Files are not in its attributes: only a write tells.
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".write-probe-XXXXXX")));
    return probe.open();
}

// The folder inherits the access rights of its parent, which for the user's profile is the user alone.
bool MakePrivateFolder(const QString& dir) { return CreateDirectoryW(Native(dir).c_str(), nullptr) != 0; }

TUserFolders CurrentUserFolders() {
    TUserFolders folders;
    folders.home = AbsoluteOrEmpty(QDir::fromNativeSeparators(qEnvironmentVariable("USERPROFILE")));
    QString appData = AbsoluteOrEmpty(QDir::fromNativeSeparators(qEnvironmentVariable("APPDATA")));
    if (appData.isEmpty() && !folders.home.isEmpty())
        appData = folders.home + QStringLiteral("/AppData/Roaming");
    folders.configHome = appData;
    folders.dataHome = appData;
    return folders;
}

QString OwnExecutablePath() {
    wchar_t path[32768];
    const DWORD size = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    if (size == 0 || size >= std::size(path))
        return {};
    return QDir::fromNativeSeparators(QString::fromWCharArray(path, static_cast<qsizetype>(size)));
}

/*
 * Answers questions about the user's folders and the running program with POSIX calls and /proc.
 * The home folder comes from HOME when that is an absolute path, and otherwise from the password
 * database.
 */
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Relative values of the XDG variables are invalid and ignored, as the base directory rules say.
QString AbsoluteOrEmpty(const QString& path) { return QDir::isAbsolutePath(path) ? QDir::cleanPath(path) : QString(); }

// The strings of entry point into buffer, so the home path is decoded into a QString of its own
// before the buffer goes away.
QString PasswordDatabaseHome() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return QString();
    return QFile::decodeName(found->pw_dir);
}

} // namespace

bool FolderWritable(const QString& dir) { return ::access(QFile::encodeName(dir).constData(), W_OK) == 0; }

// The umask can only take bits away from 0700, so group and others get no access at any moment.
bool MakePrivateFolder(const QString& dir) { return ::mkdir(QFile::encodeName(dir).constData(), 0700) == 0; }

TUserFolders CurrentUserFolders() {
    TUserFolders folders;
    folders.configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    folders.dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    folders.home = AbsoluteOrEmpty(qEnvironmentVariable("HOME"));
    if (folders.home.isEmpty())
        folders.home = AbsoluteOrEmpty(PasswordDatabaseHome());
    return folders;
}

QString OwnExecutablePath() { return QFile::symLinkTarget(QStringLiteral("/proc/self/exe")); }

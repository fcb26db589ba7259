#include "core/AppPaths.h"

#include "core/Global.h"
#include "platform/FileSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

namespace {

std::mutex& OverrideLock() {
    static std::mutex lock;
    return lock;
}

std::optional<bool>& PackageManagedOverride() {
    static std::optional<bool> packageManaged;
    return packageManaged;
}

// Relative values of the XDG variables are invalid and ignored, as the base directory rules say.
QString AbsoluteOrEmpty(const QString& path) { return QDir::isAbsolutePath(path) ? QDir::cleanPath(path) : QString(); }

QString XdgFolder(const QString& variable, const QString& home, const QString& homeRelative) {
    QString base = AbsoluteOrEmpty(variable);
    if (base.isEmpty() && !home.isEmpty())
        base = QDir::cleanPath(home + homeRelative);
    if (base.isEmpty())
        return QString();
    return WithTrailingBackslash(base + u'/' + XdgFolderName());
}

// Missing folders are made private to the user; a failure is left to the writes that follow, which fail
// quietly, so the start is never held up by an unwritable home.
void MakeFolder(const QString& dir) {
    if (dir.isEmpty() || QFileInfo(dir).isDir())
        return;
    const QString clean = QDir::cleanPath(dir);
    qsizetype from = 1;
    while (from <= clean.size()) {
        qsizetype slash = clean.indexOf(u'/', from);
        if (slash < 0)
            slash = clean.size();
        const QString part = clean.left(slash);
        if (!QFileInfo(part).isDir() && !MakePrivateFolder(part) && !QFileInfo(part).isDir())
            return;
        from = slash + 1;
    }
}

// A folder of this process's decision, made when it is an XDG folder that is still missing.
QString CurrentFolder(QString TAppPaths::*folder) {
    const TAppPathInputs inputs = CurrentAppPathInputs();
    const QString dir = ResolveAppPaths(inputs).*folder;
    if (dir != inputs.appDir)
        MakeFolder(dir);
    return dir;
}

} // namespace

QString PackageMarkerName() { return QStringLiteral("package-managed"); }

QString XdgFolderName() { return QStringLiteral("orvane"); }

TAppPaths ResolveAppPaths(const TAppPathInputs& inputs) {
    TAppPaths paths;
    paths.configDir = inputs.appDir;
    paths.dataDir = inputs.appDir;
    if (inputs.packageManagedOverride)
        paths.packageManaged = *inputs.packageManagedOverride;
    else
        paths.packageManaged = !inputs.appDirChosen && (inputs.markerPresent || !inputs.appDirWritable);
    if (inputs.appDirChosen || !paths.packageManaged)
        return paths;
    // Without any home the folders stay the application folder: nothing can be kept there, and the
    // settings read as their defaults instead of landing in the working folder.
    const QString config = XdgFolder(inputs.xdgConfigHome, inputs.home, QStringLiteral("/.config"));
    const QString data = XdgFolder(inputs.xdgDataHome, inputs.home, QStringLiteral("/.local/share"));
    if (!config.isEmpty())
        paths.configDir = config;
    if (!data.isEmpty())
        paths.dataDir = data;
    return paths;
}

TAppPathInputs CurrentAppPathInputs() {
    TAppPathInputs inputs;
    inputs.appDir = AppDir();
    const QString exeDir = QFileInfo(AppExePath()).absolutePath();
    inputs.appDirChosen = !exeDir.isEmpty() && QDir::cleanPath(inputs.appDir) != QDir::cleanPath(exeDir);
    inputs.markerPresent = QFileInfo::exists(inputs.appDir + PackageMarkerName());
    inputs.appDirWritable = FolderWritable(inputs.appDir);
    const TUserFolders user = CurrentUserFolders();
    inputs.xdgConfigHome = user.configHome;
    inputs.xdgDataHome = user.dataHome;
    inputs.home = user.home;
    {
        const std::lock_guard guard(OverrideLock());
        inputs.packageManagedOverride = PackageManagedOverride();
    }
    return inputs;
}

QString ConfigDir() { return CurrentFolder(&TAppPaths::configDir); }

QString DataDir() { return CurrentFolder(&TAppPaths::dataDir); }

bool PackageManagedInstall() { return ResolveAppPaths(CurrentAppPathInputs()).packageManaged; }

void SetPackageManagedInstallOverride(std::optional<bool> packageManaged) {
    const std::lock_guard guard(OverrideLock());
    PackageManagedOverride() = packageManaged;
}

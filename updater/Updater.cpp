#include "Updater.h"

#include "UpdaterLog.h"

#include "platform/Processes.h"
#include "update/SafeUnzip.h"
#include "update/UpdateFiles.h"
#include "update/UpdateSignature.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>
#include <QThread>

#include <algorithm>

namespace {

QString BackupFolderName() {
    return QStringLiteral("update-backup");
}

bool IsPlainFileName(const QString& name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\\');
}

class TUpdateRun final {
public:
    explicit TUpdateRun(const TUpdaterOptions& options)
        : FOptions(options), FDir(options.appDir), FLog(FDir.filePath(UpdaterLogName())) {}
    Q_DISABLE_COPY_MOVE(TUpdateRun)

    // Without install only the client is started again, once it has ended: after wrong arguments.
    int Run(bool install, const QString& refusal = {}) {
        FLog.Write(QStringLiteral("updater started for %1 in %2").arg(FOptions.exeName, FDir.absolutePath()));
        if (!install)
            FLog.Write(QStringLiteral("wrong arguments: %1; nothing will be changed").arg(refusal));
        if (!WaitForClient()) {
            // Starting a second client beside the one still running would help nobody.
            FLog.Write(
                QStringLiteral("the client still runs after %1 s; nothing was changed").arg(FOptions.waitSeconds));
            return UpdaterClientRunning;
        }
        const int code = install ? Install() : UpdaterUsageError;
        if (code != UpdaterOk && install)
            FLog.Write(QStringLiteral("update not installed; update.zip and its signature are kept"));
        if (!StartClient()) {
            if (code != UpdaterOk)
                return code;
            FLog.Write(QStringLiteral("the new client does not start; putting the old files back"));
            RestoreBackup();
            RemoveBackup();
            StartClient();
            return UpdaterFailed;
        }
        if (code == UpdaterOk) {
            RemoveBackup();
            FLog.Write(QStringLiteral("update installed"));
        }
        return code;
    }

private:
    QString ClientPath() const { return FDir.filePath(FOptions.exeName); }

    bool WaitForClient() {
        const QFileInfo client(ClientPath());
        QStringList paths{QDir::cleanPath(client.absoluteFilePath())};
        const QString canonical = client.canonicalFilePath();
        if (!canonical.isEmpty() && !paths.contains(canonical))
            paths << canonical;
        const qint64 self = QCoreApplication::applicationPid();
        const QDeadlineTimer deadline(std::chrono::seconds(FOptions.waitSeconds));
        bool logged = false;
        for (;;) {
            bool running = false;
            // The process list drops the kernel's " (deleted)" mark, so a client whose file was replaced or
            // removed while it ends still counts as running.
            for (const TProcessEntry& process : ListUserProcesses()) {
                if (process.pid != self && paths.contains(process.exePath)) {
                    running = true;
                    if (!logged)
                        FLog.Write(QStringLiteral("waiting for the client (process %1) to end").arg(process.pid));
                    logged = true;
                    break;
                }
            }
            if (!running) {
                FLog.Write(QStringLiteral("the client is not running"));
                return true;
            }
            if (deadline.hasExpired())
                return false;
            QThread::msleep(200);
        }
    }

    int Install() {
        const QString package = FDir.filePath(ProgramPackageName());
        if (!VerifyPackageFile(package, package + SignatureSuffix(), FOptions.updateKey)) {
            FLog.Write(QStringLiteral("%1 is missing or its signature %2 does not verify with the update key")
                           .arg(ProgramPackageName(), ProgramPackageName() + SignatureSuffix()));
            return UpdaterBadSignature;
        }
        FLog.Write(QStringLiteral("signature verified"));

        const TArchiveCheck check = CheckArchive(package);
        if (!check.ok) {
            FLog.Write(QStringLiteral("%1 refused: %2").arg(ProgramPackageName(), check.error));
            return UpdaterBadArchive;
        }
        for (const TArchiveEntry& entry : check.entries) {
            if (IsOwnFile(entry.name)) {
                FLog.Write(QStringLiteral("%1 refused: entry \"%2\" would overwrite the updater's own files")
                               .arg(ProgramPackageName(), entry.name));
                return UpdaterBadArchive;
            }
        }
        FLog.Write(QStringLiteral("archive checked: %1 entries").arg(check.entries.size()));

        {
            QTemporaryFile probe(FDir.filePath(QStringLiteral(".update-probe-XXXXXX")));
            if (!probe.open()) {
                FLog.Write(QStringLiteral("the application folder %1 cannot be written").arg(FDir.absolutePath()));
                return UpdaterInstallFailed;
            }
        }

        if (!MakeBackup(check.entries)) {
            RemoveBackup();
            return UpdaterInstallFailed;
        }

        const TUnpackResult unpacked = UnpackArchive(package, FDir.absolutePath());
        if (!unpacked.ok) {
            FLog.Write(QStringLiteral("unpacking failed: %1").arg(unpacked.error));
            RestoreBackup();
            RemoveBackup();
            return UpdaterInstallFailed;
        }
        FWritten = unpacked.written;
        FLog.Write(QStringLiteral("unpacked %1 files").arg(FWritten.size()));

        const QFileInfo client(ClientPath());
        if (!client.isFile() || !client.isExecutable()) {
            FLog.Write(QStringLiteral("the package leaves no executable %1; putting the old files back")
                           .arg(FOptions.exeName));
            RestoreBackup();
            RemoveBackup();
            return UpdaterInstallFailed;
        }

        QFile::remove(package);
        QFile::remove(package + SignatureSuffix());
        return UpdaterOk;
    }

    bool IsOwnFile(const QString& name) const {
        const QString first = name.section(u'/', 0, 0);
        return first == BackupFolderName() || name == ProgramPackageName() ||
               name == ProgramPackageName() + SignatureSuffix() || name == UpdaterLogName();
    }

    // Copies every file the archive will replace, so the old program can be put back whatever goes wrong.
    bool MakeBackup(const QList<TArchiveEntry>& entries) {
        const QString backup = FDir.filePath(BackupFolderName());
        if (QFileInfo(backup).isSymLink() || QFileInfo::exists(backup)) {
            FLog.Write(QStringLiteral("removing the backup folder of an earlier run"));
            if (!RemoveBackup())
                return false;
        }
        if (!FDir.mkdir(BackupFolderName())) {
            FLog.Write(QStringLiteral("cannot create the backup folder %1").arg(backup));
            return false;
        }
        FBackupMade = true;
        for (const TArchiveEntry& entry : entries) {
            // Folders the update will create go again when the old files are put back.
            const QStringList steps = entry.name.split(u'/');
            for (qsizetype n = 1; n < steps.size() + (entry.isDir ? 1 : 0); ++n) {
                const QString folder = steps.mid(0, n).join(u'/');
                if (!QFileInfo(FDir.filePath(folder)).isSymLink() && !QFileInfo::exists(FDir.filePath(folder)) &&
                    !FNewFolders.contains(folder))
                    FNewFolders << folder;
            }
            const QFileInfo existing(FDir.filePath(entry.name));
            if (entry.isDir || existing.isSymLink() || !existing.isFile())
                continue;
            const QString copy = QDir(backup).filePath(entry.name);
            if (!QDir().mkpath(QFileInfo(copy).path()) || !QFile::copy(existing.filePath(), copy)) {
                FLog.Write(QStringLiteral("cannot back up %1").arg(entry.name));
                return false;
            }
            FBackedUp << entry.name;
        }
        FLog.Write(QStringLiteral("backed up %1 files to %2").arg(FBackedUp.size()).arg(BackupFolderName()));
        return true;
    }

    void RestoreBackup() {
        if (!FBackupMade)
            return;
        const QDir backup(FDir.filePath(BackupFolderName()));
        int failures = 0;
        for (const QString& name : std::as_const(FBackedUp)) {
            const QString target = FDir.filePath(name);
            QFile::remove(target);
            if (!QFile::copy(backup.filePath(name), target)) {
                FLog.Write(QStringLiteral("cannot restore %1").arg(name));
                ++failures;
            }
        }
        // Files the update added are removed, so the folder is as it was.
        for (const QString& name : std::as_const(FWritten)) {
            if (!FBackedUp.contains(name))
                QFile::remove(FDir.filePath(name));
        }
        // Deepest first, and only when empty: a folder never holds more than the update put there.
        std::sort(FNewFolders.begin(), FNewFolders.end(),
                  [](const QString& a, const QString& b) { return a.count(u'/') > b.count(u'/'); });
        for (const QString& folder : std::as_const(FNewFolders))
            FDir.rmdir(folder);
        FLog.Write(failures == 0
                       ? QStringLiteral("old files restored")
                       : QStringLiteral("old files restored except %1; the backup folder is kept").arg(failures));
        FKeepBackup = failures != 0;
    }

    bool RemoveBackup() {
        const QString backup = FDir.filePath(BackupFolderName());
        if (FKeepBackup)
            return false;
        const QFileInfo info(backup);
        // A link in its place is removed itself, never what it points to.
        const bool removed = info.isSymLink() || !info.isDir() ? QFile::remove(backup) || !info.exists()
                                                               : QDir(backup).removeRecursively();
        if (!removed)
            FLog.Write(QStringLiteral("cannot remove the backup folder %1").arg(backup));
        FBackupMade = FBackupMade && !removed;
        return removed;
    }

    bool StartClient() {
        qint64 pid = 0;
        if (!QProcess::startDetached(ClientPath(), FOptions.clientArgs, FDir.absolutePath(), &pid)) {
            FLog.Write(QStringLiteral("cannot start %1").arg(ClientPath()));
            return false;
        }
        FLog.Write(QStringLiteral("started %1 (process %2) with %3 arguments")
                       .arg(FOptions.exeName)
                       .arg(pid)
                       .arg(FOptions.clientArgs.size()));
        return true;
    }

    const TUpdaterOptions& FOptions;
    QDir FDir;
    TUpdaterLog FLog;
    QStringList FBackedUp;
    QStringList FWritten;
    QStringList FNewFolders;
    bool FBackupMade = false;
    bool FKeepBackup = false;
};

} // namespace

TUpdaterArgs ParseUpdaterArgs(const QStringList& arguments) {
    TUpdaterArgs result;
    QString key;
    QString wait;
    bool haveKey = false;
    bool haveWait = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == u"--") {
            result.clientArgs = arguments.mid(i + 1);
            break;
        }
        QString* value = nullptr;
        if (argument == u"--app-dir")
            value = &result.appDir;
        else if (argument == u"--exe")
            value = &result.exeName;
        else if (argument == u"--update-key")
            value = &key;
        else if (argument == u"--wait-seconds")
            value = &wait;
        haveKey = haveKey || value == &key;
        haveWait = haveWait || value == &wait;
        if (value == nullptr) {
            result.error = QStringLiteral("unknown argument \"%1\"").arg(argument);
            break;
        }
        if (i + 1 >= arguments.size()) {
            result.error = QStringLiteral("%1 needs a value").arg(argument);
            break;
        }
        *value = arguments.at(++i);
    }

    // The folder and name count as known only when they are sound, since the client is started from them.
    if (!result.appDir.isEmpty() && QFileInfo(result.appDir).isDir())
        result.appDir = QDir(result.appDir).absolutePath();
    else
        result.appDir.clear();
    if (!IsPlainFileName(result.exeName))
        result.exeName.clear();
    if (!result.error.isEmpty())
        return result;

    TUpdaterOptions options;
    if (result.appDir.isEmpty()) {
        result.error = QStringLiteral("--app-dir must name an existing folder");
        return result;
    }
    if (result.exeName.isEmpty()) {
        result.error = QStringLiteral("--exe must name the client's file inside the folder");
        return result;
    }
    const std::optional<QByteArray> parsedKey = haveKey ? ParseUpdateKey(key) : std::nullopt;
    if (!parsedKey) {
        result.error = QStringLiteral("--update-key must be 64 hexadecimal digits");
        return result;
    }
    if (haveWait) {
        bool ok = false;
        options.waitSeconds = wait.toInt(&ok);
        if (!ok || options.waitSeconds < 0 || options.waitSeconds > 3600) {
            result.error = QStringLiteral("--wait-seconds must be a number of seconds from 0 to 3600");
            return result;
        }
    }
    options.appDir = result.appDir;
    options.exeName = result.exeName;
    options.updateKey = *parsedKey;
    options.clientArgs = result.clientArgs;
    result.options = options;
    return result;
}

QString UpdaterUsage() {
    return QStringLiteral(
               "usage: %1 --app-dir DIR --exe NAME --update-key HEX [--wait-seconds N] -- [client arguments...]\n"
               "Waits until DIR/NAME has ended, installs DIR/%2 when its signature %2%3 verifies with the\n"
               "Ed25519 public key HEX (64 hexadecimal digits), then starts DIR/NAME with the client arguments.\n")
        .arg(UpdaterFileName(), ProgramPackageName(), SignatureSuffix());
}

int RunUpdater(const TUpdaterOptions& options) {
    TUpdateRun run(options);
    return run.Run(true);
}

void RestartAfterUsageError(const TUpdaterArgs& args) {
    if (args.appDir.isEmpty() || args.exeName.isEmpty())
        return;
    TUpdaterOptions options;
    options.appDir = args.appDir;
    options.exeName = args.exeName;
    options.clientArgs = args.clientArgs;
    TUpdateRun run(options);
    run.Run(false, args.error);
}

#include "Updater.h"

#include "UpdaterLog.h"

#include "platform/Processes.h"
#include "update/SafeUnzip.h"
#include "update/UpdateFiles.h"
#include "update/UpdateJournal.h"
#include "update/UpdateSignature.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>
#include <QThread>

#include <cstdio>

#include <unistd.h>

namespace {

bool IsPlainFileName(const QString& name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\\');
}

// A test stops the updater at a named step: "exit:STEP" ends it there at once, as a crash would; "pause:STEP"
// waits there for a line on standard input.
constexpr int TestHookExitCode = 70;
const char* const TestHookVariable = "ORVANE_UPDATER_TEST_HOOK";

class TUpdateRun final {
public:
    explicit TUpdateRun(const TUpdaterOptions& options)
        : FOptions(options), FDir(options.appDir), FLog(FDir.filePath(UpdaterLogName())),
          FHook(qEnvironmentVariable(TestHookVariable)) {}
    Q_DISABLE_COPY_MOVE(TUpdateRun)

    // Without install only the client is started again, once it has ended: after wrong arguments.
    int Run(bool install, const QString& refusal = {}) {
        FLog.Write(QStringLiteral("updater started for %1 in %2").arg(FOptions.exeName, FDir.absolutePath()));
        if (!install)
            FLog.Write(QStringLiteral("wrong arguments: %1; nothing will be changed").arg(refusal));
        // Held to the end of the process: a client started meanwhile leaves the install alone.
        if (LockInstallFolder(FDir.absolutePath()) < 0)
            FLog.Write(QStringLiteral("cannot lock the folder %1").arg(FDir.absolutePath()));
        if (!WaitForClient()) {
            // Starting a second client beside the one still running would help nobody.
            FLog.Write(
                QStringLiteral("the client still runs after %1 s; nothing was changed").arg(FOptions.waitSeconds));
            return UpdaterClientRunning;
        }
        // An install cut short is rolled back before anything else; this run then installs afresh.
        int code = UpdaterUsageError;
        if (InstallCutShort(FDir.absolutePath()) && !RollBack(QStringLiteral("an earlier install was cut short")))
            code = UpdaterInstallFailed;
        else if (install)
            code = Install();
        if (code != UpdaterOk && install)
            FLog.Write(QStringLiteral("update not installed; update.zip and its signature are kept"));
        if (!StartClient()) {
            if (code != UpdaterOk)
                return code;
            RollBack(QStringLiteral("the new client does not start"));
            StartClient();
            return UpdaterFailed;
        }
        if (code == UpdaterOk) {
            if (!CommitInstall(FDir.absolutePath()))
                FLog.Write(QStringLiteral("cannot remove the backup folder %1").arg(BackupFolderName()));
            const QString package = FDir.filePath(ProgramPackageName());
            QFile::remove(package);
            QFile::remove(package + SignatureSuffix());
            FLog.Write(QStringLiteral("update installed"));
        }
        return code;
    }

private:
    QString ClientPath() const { return FDir.filePath(FOptions.exeName); }

    void Hook(const QString& step) {
        if (FHook.isEmpty() || FHook.section(u':', 1) != step)
            return;
        const QString action = FHook.section(u':', 0, 0);
        if (action == u"exit") {
            FLog.Write(QStringLiteral("test hook: exit at %1").arg(step));
            ::_exit(TestHookExitCode);
        }
        if (action == u"pause") {
            FLog.Write(QStringLiteral("test hook: paused at %1").arg(step));
            char line[64];
            if (std::fgets(line, sizeof line, stdin) == nullptr)
                FLog.Write(QStringLiteral("test hook: no more input"));
        }
    }

    bool RollBack(const QString& why) {
        FLog.Write(QStringLiteral("%1; putting the old files back").arg(why));
        const TRollBack rolled = RollBackInstall(FDir.absolutePath());
        FLog.Write(rolled.ok ? QStringLiteral("old files restored")
                             : QStringLiteral("old files not all restored: %1").arg(rolled.error));
        return rolled.ok;
    }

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
        // The package is read once: the bytes whose signature is checked are the bytes unpacked, whatever
        // happens to the file meanwhile.
        const QString package = FDir.filePath(ProgramPackageName());
        const std::optional<QByteArray> signature = ReadRegularFile(package + SignatureSuffix(), 65);
        const std::optional<QByteArray> bytes = ReadRegularFile(package, MaxPackageBytes);
        if (!signature || !bytes || !VerifyPackageSignature(*bytes, *signature, FOptions.updateKey)) {
            FLog.Write(QStringLiteral("%1 is missing or its signature %2 does not verify with the update key")
                           .arg(ProgramPackageName(), ProgramPackageName() + SignatureSuffix()));
            return UpdaterBadSignature;
        }
        FLog.Write(QStringLiteral("signature verified"));

        const TArchiveCheck check = CheckArchiveBytes(*bytes);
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
            // Checked before anything is backed up or written: a copy, a restore or an unpack through a link
            // would reach outside the folder.
            const QString link = LinkOnPath(FDir.absolutePath(), entry.name);
            if (!link.isEmpty()) {
                FLog.Write(QStringLiteral("%1 refused: %2 is a symbolic link").arg(ProgramPackageName(), link));
                return UpdaterBadArchive;
            }
        }
        FLog.Write(QStringLiteral("archive checked: %1 entries").arg(check.entries.size()));
        Hook(QStringLiteral("verified"));

        {
            QTemporaryFile probe(FDir.filePath(QStringLiteral(".update-probe-XXXXXX")));
            if (!probe.open()) {
                FLog.Write(QStringLiteral("the application folder %1 cannot be written").arg(FDir.absolutePath()));
                return UpdaterInstallFailed;
            }
        }

        const QString begun = BeginInstall(FDir.absolutePath(), check.entries);
        if (!begun.isEmpty()) {
            FLog.Write(QStringLiteral("cannot begin the install: %1").arg(begun));
            if (!InstallCutShort(FDir.absolutePath()))
                CommitInstall(FDir.absolutePath());
            return UpdaterInstallFailed;
        }
        FLog.Write(QStringLiteral("backed up the files the update replaces to %1").arg(BackupFolderName()));
        Hook(QStringLiteral("backed-up"));

        const TUnpackResult unpacked = UnpackArchiveBytes(*bytes, FDir.absolutePath(), {}, [this](const QString& name) {
            Hook(QStringLiteral("replacing ") + name);
        });
        if (!unpacked.ok) {
            FLog.Write(QStringLiteral("unpacking failed: %1").arg(unpacked.error));
            RollBack(QStringLiteral("the install failed"));
            return UpdaterInstallFailed;
        }
        FLog.Write(QStringLiteral("unpacked %1 files").arg(unpacked.written.size()));

        const QFileInfo client(ClientPath());
        if (!client.isFile() || !client.isExecutable()) {
            RollBack(QStringLiteral("the package leaves no executable %1").arg(FOptions.exeName));
            return UpdaterInstallFailed;
        }
        Hook(QStringLiteral("installed"));
        return UpdaterOk;
    }

    bool IsOwnFile(const QString& name) const {
        const QString first = name.section(u'/', 0, 0);
        // The updater never replaces itself while it runs: Windows refuses to rename over a running program.
        return first == BackupFolderName() || name == ProgramPackageName() ||
               name == ProgramPackageName() + SignatureSuffix() || name == UpdaterLogName() ||
               name.compare(UpdaterFileName(), Qt::CaseInsensitive) == 0;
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
    const QString FHook;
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

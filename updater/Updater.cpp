/*
 * Replaces a client's files with those of a signed package and starts the client again, going back
 * to the old files if the new client does not report in. Arguments are parsed into options first,
 * and a TUpdateRun then carries one run from start to end. It waits for the client to end, repairs
 * an install that was cut short, checks and unpacks the package, and starts the result on trial.
 * The backup is given up only after the trial succeeds, so until then a failure or a crash can
 * still be undone from it. Wrong arguments lead to the same run without the install.
 */
#include "Updater.h"

#include "core/AppGlobals.h"
#include "platform/Processes.h"
#include "platform/FolderHandle.h"
#include "update/SafeUnzip.h"
#include "update/UpdateFiles.h"
#include "update/UpdateJournal.h"
#include "update/UpdateSignature.h"
#include "update/UpdaterLog.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <cstdio>

#include <unistd.h>

namespace {

// Windows names a file in any case it was asked for; Linux tells the cases apart.
#ifdef _WIN32
constexpr Qt::CaseSensitivity PathCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity PathCase = Qt::CaseSensitive;
#endif

// Both separators are refused on either platform, so the name joined to the application folder
// cannot step out of it: "orvane.exe" passes, while "bin/orvane.exe", "..\orvane.exe" and ".." do
// not.
bool IsPlainFileName(const QString& name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\\');
}

// A test stops the updater at a named step: "exit:STEP" ends it there at once, as a crash would; "pause:STEP"
// waits there for a line on standard input.
constexpr int TestHookExitCode = 70;
const char* const TestHookVariable = "ORVANE_UPDATER_TEST_HOOK";
// How often the wait for the client and for the new client's word looks again.
constexpr int PollMs = 50;

// Text that is not a version drops out instead of failing: with one valid side that side is the
// answer, with none the result is empty. On a tie the first argument is returned.
QString NewerOf(const QString& a, const QString& b) {
    if (!IsVersionText(a))
        return IsVersionText(b) ? b : QString();
    return IsVersionText(b) && CompareVersions(b, a) > 0 ? b : a;
}

// One run of the updater. Files are read, written and removed through the open folder FApp, while
// FDir serves for path text and for starting the client. Install sets FNewVersion, which Run
// records after the trial, so the two must stay in that order.
class TUpdateRun final {
public:
    explicit TUpdateRun(const TUpdaterOptions& options)
        : FOptions(options), FDir(options.appDir), FApp(TFolder::Open(options.appDir)),
          FLog(FApp.Duplicate(), UpdaterLogName()), FHook(qEnvironmentVariable(TestHookVariable)) {
        bool ok = false;
        FHandOverPid = qEnvironmentVariable(qPrintable(HandOverPidVariable())).toLongLong(&ok);
        if (!ok)
            FHandOverPid = 0;
    }
    Q_DISABLE_COPY_MOVE(TUpdateRun)

    // Without install only the client is started again, once it has ended: after wrong arguments.
    int Run(bool install, const QString& refusal = {}) {
        FLog.Write(QStringLiteral("updater started for %1 in %2").arg(FOptions.exeName, FDir.absolutePath()));
        if (!install)
            FLog.Write(QStringLiteral("wrong arguments: %1; nothing will be changed").arg(refusal));
        // Everything after this works through the open folder, the restart included in the order
        // of steps, so a folder that cannot be opened ends the run without starting a client.
        if (!FApp.IsOpen()) {
            FLog.Write(QStringLiteral("cannot open the folder %1").arg(FDir.absolutePath()));
            return UpdaterInstallFailed;
        }
        // Held to the end of the process: a client started meanwhile leaves the install alone.
        if (LockInstallFolder(FDir.absolutePath()) < 0)
            FLog.Write(QStringLiteral("cannot lock the folder %1").arg(FDir.absolutePath()));
        // The wait comes before the repair as well as the install, since both rename files that a
        // running client may hold open.
        if (!WaitForClient()) {
            // Starting a second client beside the one still running would help nobody.
            FLog.Write(
                QStringLiteral("the client still runs after %1 s; nothing was changed").arg(FOptions.waitSeconds));
            return UpdaterClientRunning;
        }
        // An install cut short is made whole before anything else; it never blocks this run.
        if (FApp.Stat(BackupFolderName()).kind != TFolder::TKind::None)
            Recover(QStringLiteral("an earlier install was cut short"));
        // Install returns UpdaterOk with the new files in place but still unproven. Any other code
        // goes back to the caller unchanged, after the client has been started again.
        int code = install ? Install() : UpdaterUsageError;
        // A package that is not newer has already been removed by Install, so the line about
        // keeping it would be untrue for that code.
        if (code != UpdaterOk && install && code != UpdaterNotNewer)
            FLog.Write(QStringLiteral("update not installed; update.zip and its signature are kept"));
        // No trial here: no new version is in place to prove, so the client is started without
        // being asked to check in and its fate does not change the code.
        if (code != UpdaterOk) {
            StartClient(false);
            return code;
        }
        const qint64 pid = StartClient(true);
        // A process id of 0 means the start itself failed, and the wait is then skipped. Both
        // cases end in the same rollback.
        if (pid <= 0 || !WaitForCheckIn(pid)) {
            // A new client that is up but silent has to end before the files are put back;
            // otherwise it would run on beside the old client and could keep its own files from
            // being replaced.
            if (pid > 0 && ProcessRunning(pid))
                EndProcessById(pid, 2000);
            Recover(QStringLiteral("the new client does not start"));
            StartClient(false);
            return UpdaterFailed;
        }
        // From here the new version stays. Failing to remove the backup or to record the version
        // is only logged, because the new client is already running from these files.
        if (!CommitInstall(FApp))
            FLog.Write(QStringLiteral("cannot remove the backup folder %1").arg(BackupFolderName()));
        // Recorded once the install is complete: a record ahead of the files would refuse their reinstall.
        if (!FApp.ReplaceFile(InstalledVersionName(), FNewVersion.toUtf8() + '\n'))
            FLog.Write(QStringLiteral("cannot record the installed version %1").arg(FNewVersion));
        // The package goes last. If the updater is stopped after recording the version but before
        // this, the next run finds the package no newer than the record, drops it and starts the
        // client.
        RemovePackage();
        FLog.Write(QStringLiteral("update installed: version %1").arg(FNewVersion));
        return UpdaterOk;
    }

private:
    QString ClientPath() const { return FDir.filePath(FOptions.exeName); }

    // The variable is split at its first colon only: "pause:replacing version.txt" gives the
    // action "pause" and the step "replacing version.txt". The step must match in full, and an
    // unknown action does nothing.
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

    // Used for an earlier run's remains as well as for this run's own failures. The callbacks send
    // the recovery's lines to the same log and let a test stop before a named file is restored.
    void Recover(const QString& why) {
        FLog.Write(QStringLiteral("%1; making the folder whole").arg(why));
        TRecoverOptions options;
        options.exeName = FOptions.exeName;
        options.updateKey = FOptions.updateKey;
        options.log = [this](const QString& line) { FLog.Write(line); };
        options.beforeRestore = [this](const QString& name) { Hook(QStringLiteral("restoring ") + name); };
        RecoverInstall(FApp, options);
    }

    // The check-in marker goes with the package, as its process id means nothing after this run.
    // The sync follows the removals so that it covers all three.
    void RemovePackage() {
        FApp.Remove(ProgramPackageName());
        FApp.Remove(ProgramPackageName() + SignatureSuffix());
        FApp.Remove(StartedMarkerName());
        FApp.Sync();
    }

    // The installed version is the newest of what this folder, this updater and the handing-over client know.
    QString InstalledVersion() const {
        // The record is read up to 64 bytes and trimmed, since Run writes it with a newline at the
        // end. A missing record counts as empty text and leaves the other two sources to decide.
        const std::optional<QByteArray> recorded = FApp.Read(InstalledVersionName(), 64);
        QString version =
            NewerOf(QString::fromLatin1(ClientVersion), recorded ? QString::fromUtf8(recorded->trimmed()) : QString());
        return NewerOf(version, qEnvironmentVariable(qPrintable(HandOverVersionVariable())));
    }

    // Returns true once no process other than this one runs the client's file. The list is looked
    // at before the deadline, so a wait of 0 seconds still succeeds when the client has already
    // ended.
    bool WaitForClient() {
        const QFileInfo client(ClientPath());
        QStringList paths{QDir::cleanPath(client.absoluteFilePath())};
        // The process list may give the path with its links resolved. If /opt/app is a link to
        // /srv/app, both spellings of the client's path are compared. The canonical path is empty
        // when the file does not exist, and is then left out.
        const QString canonical = client.canonicalFilePath();
        if (!canonical.isEmpty() && !paths.contains(canonical))
            paths << canonical;
        const qint64 self = QCoreApplication::applicationPid();
        const QDeadlineTimer deadline(std::chrono::seconds(FOptions.waitSeconds));
        bool logged = false;
        bool ended = false;
        for (;;) {
            QList<qint64> running;
            // The process list drops the kernel's " (deleted)" mark, so a client whose file was replaced or
            // removed while it ends still counts as running.
            for (const TProcessEntry& process : ListUserProcesses()) {
                if (process.pid != self && paths.contains(process.exePath, PathCase))
                    running << process.pid;
            }
            if (running.isEmpty()) {
                FLog.Write(QStringLiteral("the client is not running"));
                return true;
            }
            if (!logged)
                FLog.Write(QStringLiteral("waiting for the client (process %1) to end").arg(running.front()));
            logged = true;
            // Ending a process needs the running list to be exactly the one id handed over. With
            // no hand-over that id is 0, which matches no client, so the wait simply fails.
            if (deadline.hasExpired()) {
                // The client that handed over and hangs on its way out is ended, by its id alone; any other
                // client of this folder is the user's and holds the update back.
                if (ended || running != QList<qint64>{FHandOverPid})
                    return false;
                FLog.Write(QStringLiteral("ending the client that handed over (process %1)").arg(FHandOverPid));
                EndProcessById(FHandOverPid, 2000);
                // Ending is tried once. The loop then reads the process list again: an empty list
                // is success, while a client still in it makes the next pass return false, as the
                // deadline has stayed expired.
                ended = true;
                continue;
            }
            QThread::msleep(PollMs);
        }
    }

    // The new client says it is up by writing its process id into the marker; one that ends first, or stays
    // silent past the wait, failed.
    bool WaitForCheckIn(qint64 pid) {
        const QByteArray expected = QByteArray::number(pid);
        const auto checkedIn = [&] {
            const std::optional<QByteArray> word = FApp.Read(StartedMarkerName(), 64);
            return word && word->trimmed() == expected;
        };
        // At least one second is given even when the wait is 0, because a client just started
        // could not have written its marker by the first look.
        const QDeadlineTimer deadline(std::chrono::seconds(qMax(FOptions.waitSeconds, 1)));
        while (!deadline.hasExpired()) {
            if (checkedIn()) {
                FLog.Write(QStringLiteral("the new client started"));
                return true;
            }
            if (!ProcessRunning(pid)) {
                // The client may write its marker and end between the first read and the process
                // check, so the marker is read once more before the client is called failed.
                if (checkedIn())
                    return true;
                FLog.Write(QStringLiteral("the new client ended before it started"));
                return false;
            }
            QThread::msleep(PollMs);
        }
        FLog.Write(QStringLiteral("the new client did not start within %1 s").arg(qMax(FOptions.waitSeconds, 1)));
        // One last look counts a marker that was written during the final sleep.
        return checkedIn();
    }

    // Refuses a package whose path passes through a link before anything is backed up or written.
    QString LinkOnPath(const QString& name) const {
        // Walks down from a duplicate, so FApp itself stays at the application folder. For
        // "plugins/extra.txt" it looks at "plugins" first: a link returns "plugins", a folder is
        // entered and "extra.txt" is looked at there. The last step is tested too, so a link in
        // the file's own place is also refused.
        TFolder folder = FApp.Duplicate();
        QString path;
        for (const QString& step : name.split(u'/')) {
            path = path.isEmpty() ? step : path + u'/' + step;
            const TFolder::TEntry here = folder.Stat(step);
            if (here.kind == TFolder::TKind::Link)
                return path;
            // Below a step that is missing or is a plain file there is nothing that could be a
            // link, so the walk can stop.
            if (here.kind != TFolder::TKind::Folder)
                break;
            folder = folder.Sub(step);
        }
        return {};
    }

    // The checks run from signature to version to archive contents, and none of them replaces a
    // program file. Once BeginInstall has succeeded, each failure goes through Recover before
    // returning, so that the caller can start the old client.
    int Install() {
        // The package is read once: the bytes whose manifest is checked are the bytes unpacked, whatever
        // happens to the file meanwhile.
        const std::optional<QByteArray> manifestText =
            FApp.Read(ProgramPackageName() + SignatureSuffix(), MaxManifestBytes);
        const std::optional<QByteArray> bytes = FApp.Read(ProgramPackageName(), MaxPackageBytes);
        const std::optional<TUpdateManifest> manifest =
            manifestText ? VerifyManifest(*manifestText, FOptions.updateKey) : std::nullopt;
        // A valid signature alone is not enough: the manifest must also name this package and
        // match the bytes read, or a manifest signed for another package would do.
        if (!bytes || !manifest || manifest->package != ProgramPackageName() ||
            !ManifestNamesPackage(*manifest, *bytes)) {
            FLog.Write(QStringLiteral("%1 is missing or its manifest %2 does not verify with the update key")
                           .arg(ProgramPackageName(), ProgramPackageName() + SignatureSuffix()));
            return UpdaterBadSignature;
        }
        const QString installed = InstalledVersion();
        // With no known installed version there is nothing to compare against, and any version the
        // manifest names is accepted.
        if (!installed.isEmpty() && CompareVersions(manifest->version, installed) <= 0) {
            // An older package, or one installed already and sent again, is dropped: nothing to keep it for.
            FLog.Write(QStringLiteral("version %1 is not newer than the installed %2; nothing is installed")
                           .arg(manifest->version, installed));
            RemovePackage();
            return UpdaterNotNewer;
        }
        FNewVersion = manifest->version;
        FLog.Write(QStringLiteral("manifest verified: version %1 over %2").arg(FNewVersion, installed));

        const TArchiveCheck check = CheckArchiveBytes(*bytes);
        if (!check.ok) {
            FLog.Write(QStringLiteral("%1 refused: %2").arg(ProgramPackageName(), check.error));
            return UpdaterBadArchive;
        }
        for (const TArchiveEntry& entry : check.entries) {
            // Only the first part of the path is tested, which covers a file at the top as well as
            // everything under a folder the updater keeps for itself.
            if (IsUpdateOwnName(entry.name.section(u'/', 0, 0))) {
                FLog.Write(QStringLiteral("%1 refused: entry \"%2\" would overwrite the updater's own files")
                               .arg(ProgramPackageName(), entry.name));
                return UpdaterBadArchive;
            }
            const QString link = LinkOnPath(entry.name);
            if (!link.isEmpty()) {
                FLog.Write(QStringLiteral("%1 refused: %2 is a symbolic link").arg(ProgramPackageName(), link));
                return UpdaterBadArchive;
            }
        }
        FLog.Write(QStringLiteral("archive checked: %1 entries").arg(check.entries.size()));
        Hook(QStringLiteral("verified"));

        // An empty file is written and removed to learn whether the folder is writable before a
        // backup is begun.
        const QString probe = QStringLiteral(".update-probe");
        if (!FApp.WriteFile(probe, {})) {
            FLog.Write(QStringLiteral("the application folder %1 cannot be written").arg(FDir.absolutePath()));
            return UpdaterInstallFailed;
        }
        FApp.Remove(probe);

        const QString begun = BeginInstall(FApp, check.entries);
        if (!begun.isEmpty()) {
            FLog.Write(QStringLiteral("cannot begin the install: %1").arg(begun));
            return UpdaterInstallFailed;
        }
        FLog.Write(QStringLiteral("backed up the files the update replaces to %1").arg(BackupFolderName()));
        Hook(QStringLiteral("backed-up"));

        // The hook runs with each file's name as it is about to be replaced, which lets a test
        // stop the install halfway with some files new and others old.
        const TUnpackResult unpacked = UnpackArchiveBytes(
            *bytes, FApp, {}, [this](const QString& name) { Hook(QStringLiteral("replacing ") + name); });
        if (!unpacked.ok) {
            FLog.Write(QStringLiteral("unpacking failed: %1").arg(unpacked.error));
            Recover(QStringLiteral("the install failed"));
            return UpdaterInstallFailed;
        }
        FLog.Write(QStringLiteral("unpacked %1 files").arg(unpacked.written.size()));

        const TFolder::TEntry client = FApp.Stat(FOptions.exeName);
        // 0100 is the owner's execute bit in octal: a mode of 0755 passes and 0644 does not.
        // Checking here restores the old files at once instead of going through a start that
        // cannot work.
        if (client.kind != TFolder::TKind::File || (client.mode & 0100) == 0) {
            Recover(QStringLiteral("the package leaves no executable %1").arg(FOptions.exeName));
            return UpdaterInstallFailed;
        }
        Hook(QStringLiteral("installed"));
        return UpdaterOk;
    }

    // On trial the client is asked to check in; the hand-over's variables are for this updater alone.
    qint64 StartClient(bool trial) {
        // The updater's own environment is the starting point, so the check-in variable is removed
        // too; a client started outside a trial must not inherit it.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(HandOverPidVariable());
        environment.remove(HandOverVersionVariable());
        environment.remove(CheckInVariable());
        if (trial) {
            // The old marker is removed before the start, never after: a later removal could
            // delete the new client's word, and a marker left over could hold the same process id
            // by chance.
            FApp.Remove(StartedMarkerName());
            environment.insert(CheckInVariable(), QStringLiteral("1"));
        }
        QProcess process;
        process.setProgram(ClientPath());
        process.setArguments(FOptions.clientArgs);
        process.setWorkingDirectory(FDir.absolutePath());
        process.setProcessEnvironment(environment);
        qint64 pid = 0;
        // Detached, so the client lives on when the updater exits. The id it yields is what the
        // check-in is compared with; 0 tells the caller that nothing was started.
        if (!process.startDetached(&pid)) {
            FLog.Write(QStringLiteral("cannot start %1").arg(ClientPath()));
            return 0;
        }
        FLog.Write(QStringLiteral("started %1 (process %2) with %3 arguments")
                       .arg(FOptions.exeName)
                       .arg(pid)
                       .arg(FOptions.clientArgs.size()));
        return pid;
    }

    // A reference, not a copy: the options must outlive the run.
    const TUpdaterOptions& FOptions;
    QDir FDir;
    // Must stay declared before FLog, which is built from a duplicate of this folder; members are
    // initialised in the order of their declaration.
    TFolder FApp;
    TUpdaterLog FLog;
    const QString FHook;
    // 0 when the environment names no client that handed over, or names it by something other than
    // a number.
    qint64 FHandOverPid = 0;
    QString FNewVersion;
};

} // namespace
// On an error the folder, name and client arguments read so far are still returned, since
// RestartAfterUsageError needs them. The options are filled in only when everything is valid.
TUpdaterArgs ParseUpdaterArgs(const QStringList& arguments) {
    TUpdaterArgs result;
    QString key;
    QString wait;
    bool haveKey = false;
    bool haveWait = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // Tested only where an option is expected. In "--exe -- x" the "--" is taken as the value
        // of --exe, and "x" is then the unknown argument.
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
        // These tell an option that was given from one left out, which the text alone cannot: an
        // empty --wait-seconds value is an error, while a missing one keeps the default.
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
    // Comes after the folder and name have been settled, so that even a result with an error
    // carries only values a client can be started from.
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
        // Both ends are allowed: 0 and 3600 pass, while -1, 3601 and "5s" are errors.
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
               "Waits until DIR/NAME has ended, installs DIR/%2 when its manifest %2%3 verifies with the\n"
               "Ed25519 public key HEX (64 hexadecimal digits) and names a newer version, then starts DIR/NAME\n"
               "with the client arguments and waits up to N seconds for it to start, or puts the old version back.\n")
        .arg(UpdaterFileName(), ProgramPackageName(), SignatureSuffix());
}

// Expects options that ParseUpdaterArgs accepted; the folder, name and wait are not checked again
// here. The result is the updater's exit code.
int RunUpdater(const TUpdaterOptions& options) {
    TUpdateRun run(options);
    return run.Run(true);
}

// Keeps a bad command line from leaving the user without a client, provided the folder and name
// were sound. The wait keeps its default and the run's code is dropped, as the outcome is a usage
// error either way.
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

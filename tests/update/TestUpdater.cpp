/*
 * Runs the updater program as a child process on a throwaway application folder and judges it by
 * its exit code, its error output, the files it leaves and the client it starts. A test builds the
 * folder with MakeAppFolder, adds a signed package with WritePackage and calls RunUpdater; to act
 * in the middle of an install it uses StartUpdater with a pause hook, then Finished. The started
 * client writes its version and arguments to a marker file, read by StartedClient. That can happen
 * after the updater has ended, so tests wait for the marker before reading it.
 */
#include "PackageFixtures.h"

#include "platform/Processes.h"
#include "update/AutoUpdate.h"
#include "update/UpdateFiles.h"
#include "update/UpdateJournal.h"

#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// The usual id of the user nobody on Linux, used both as user and as group id.
constexpr uid_t kNobody = 65534;

// A stand-in client: it writes which version it is and the arguments it got to the file the test names,
// renaming it into place so the test never reads half of it. Started on trial after an install, it checks in
// as the real client does once its window is up, unless it is one that fails ("silent").
QByteArray ClientScript(const char* version, bool checksIn = true) {
    // The check-in writes the shell's process id to update-started by a relative path, so it lands
    // in the application folder only if the client is started with that as its current folder.
    // Without ORVANE_UPDATE_CHECKIN in the environment the line does nothing and the script goes
    // on.
    return QByteArray("#!/bin/sh\n") +
           (checksIn ? "[ -n \"$ORVANE_UPDATE_CHECKIN\" ] && printf '%s' $$ > update-started\n" : "") +
           "printf '%s\\n' '" + version +
           "' \"$@\" > \"$ORVANE_TEST_MARKER.part\"\n"
           "mv \"$ORVANE_TEST_MARKER.part\" \"$ORVANE_TEST_MARKER\"\n";
}

// A Unix file mode: 0100000 marks a regular file, 755 lets everyone run it.
constexpr quint32 kExecutable = 0100755;
constexpr quint32 kPlain = 0100644;

} // namespace

// The helpers stand outside the private slots sections because Qt Test would run a slot without
// arguments as a test of its own.
class TestUpdater final : public QObject {
    Q_OBJECT

private:
    // root/app is the application folder with the old client, root/marker receives what a started client
    // writes. The root is open to all, so a run as an ordinary user reaches both.
    struct TAppFolder {
        // Deletes the folder when it goes out of scope, so app and marker are valid only as long
        // as this struct. It cannot be copied either, which is why the helpers take the struct by
        // reference.
        QTemporaryDir root;
        QString app;
        QString marker;
        // Signs the good packages; its public half is what the updater gets as --update-key.
        TSigningKey key = KeyFromSeed('\x31');
    };
    // Fills a struct passed in instead of returning one, because QVERIFY needs a function that
    // returns void. A failed check marks the test as failed and leaves this function, not the test
    // that called it.
    static void MakeAppFolder(TAppFolder& f) {
        QVERIFY(f.root.isValid());
        // QTemporaryDir creates its folder for the owner alone. Read and execute rights for group
        // and others let the run as another user pass through it to app and marker.
        QVERIFY(QFile::setPermissions(f.root.path(), QFile::permissions(f.root.path()) | QFileDevice::ReadOther |
                                                         QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                                         QFileDevice::ExeGroup));
        const QDir root(f.root.path());
        QVERIFY(root.mkpath(QStringLiteral("app")) && root.mkpath(QStringLiteral("marker")));
        f.app = root.filePath(QStringLiteral("app"));
        f.marker = root.filePath(QStringLiteral("marker/started"));
        QVERIFY(WriteAll(f.app + "/client", ClientScript("old")));
        QVERIFY(QFile::setPermissions(f.app + "/client", QFile::permissions(f.app + "/client") | QFileDevice::ExeOwner |
                                                             QFileDevice::ExeGroup | QFileDevice::ExeOther));
        QVERIFY(WriteAll(f.app + "/data.txt", "old data"));
    }
    // The signer is separate from f.key, so a test can sign with a key the updater does not
    // accept. The default version 1.4 is newer than the updater's own 1.3, which
    // onlyNewerVersionInstalls shows to be too old to install.
    static void WritePackage(const TAppFolder& f, const QList<TZipItem>& items, const TSigningKey& signer,
                             const QByteArray& version = "1.4") {
        const QString package = QDir(f.app).filePath(ProgramPackageName());
        QVERIFY(WriteZip(package, items));
        // The manifest is made from the bytes read back from the disk, so it covers exactly the
        // file the updater will find.
        QVERIFY(WriteAll(package + SignatureSuffix(), Manifest(ReadAll(package), version, signer)));
    }

    struct TRun {
        // Stays -1 when the updater did not end in time or crashed, a value no row expects.
        int exitCode = -1;
        QString errors;
    };
    // hook: "exit:STEP" or "pause:STEP" stops the updater at a named step.
    static void StartUpdater(QProcess& updater, const TAppFolder& f, const QStringList& arguments,
                             const QString& hook = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A check-in request inherited from whatever started the test must not reach the updater
        // and, through it, the client.
        environment.remove(QStringLiteral("ORVANE_UPDATE_CHECKIN"));
        environment.insert(QStringLiteral("ORVANE_TEST_MARKER"), f.marker);
        if (!hook.isEmpty())
            environment.insert(QStringLiteral("ORVANE_UPDATER_TEST_HOOK"), hook);
        updater.setProcessEnvironment(environment);
        updater.start(QStringLiteral(ORVANE_UPDATER), arguments);
    }
    static TRun Finished(QProcess& updater) {
        TRun run;
        // After a minute without an end the result is the default one, with exit code -1 and no
        // error text.
        if (!updater.waitForFinished(60000))
            return run;
        // QProcess gives a meaningful exit code only after a normal exit, so a crash is turned
        // into -1.
        run.exitCode = updater.exitStatus() == QProcess::NormalExit ? updater.exitCode() : -1;
        // Holds only what has not been read yet. A test that already read error output while
        // waiting for a pause has the earlier part in its own string.
        run.errors = QString::fromUtf8(updater.readAllStandardError());
        return run;
    }
    static TRun RunUpdater(const TAppFolder& f, const QStringList& arguments, bool asOrdinaryUser = false,
                           const QString& hook = {}, const QMap<QString, QString>& extra = {}) {
        QProcess updater;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The extra variables go in first, so the marker path and the hook set below win over an
        // entry of the same name.
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            environment.insert(it.key(), it.value());
        environment.insert(QStringLiteral("ORVANE_TEST_MARKER"), f.marker);
        if (!hook.isEmpty())
            environment.insert(QStringLiteral("ORVANE_UPDATER_TEST_HOOK"), hook);
        updater.setProcessEnvironment(environment);
        // Only the superuser can switch to another user. When the tests run as an ordinary user
        // the updater already is one, and nothing has to change.
        if (asOrdinaryUser && ::geteuid() == 0) {
            // The superuser writes any folder; the updater runs as an ordinary user to meet a read-only one.
            updater.setChildProcessModifier([] {
                // Runs in the child between fork and exec, where only simple system calls are
                // allowed. The group goes first: once the user id is given up, the process may no
                // longer change its group. Exit code 99 matches no expected one, so a failed
                // switch cannot pass for a result of the updater.
                if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
                    ::_exit(99);
            });
        }
        updater.start(QStringLiteral(ORVANE_UPDATER), arguments);
        return Finished(updater);
    }
    static QString KeyHex(const TAppFolder& f) { return QString::fromLatin1(f.key.publicKey.toHex()); }
    // Replaces two files and adds one in a folder the old version does not have. The client has to
    // stay the first item, because tests that need a different client change items[0].
    static QList<TZipItem> NewVersion() {
        return {{"client", ClientScript("new"), false, kExecutable},
                {"data.txt", "new data", false, kPlain},
                {"plugins/extra.txt", "added", false, kPlain}};
    }
    // lstat looks at the path itself and does not follow a link in its last part. 0 means the path
    // could not be read.
    static ino_t Inode(const QString& path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
    }
    // What follows "--" is meant for the client. The arguments with a bar and with a blank would
    // come out changed if they were passed through a shell or joined and split again on the way.
    static QStringList Arguments(const TAppFolder& f, const QString& keyHex, int waitSeconds = 5) {
        return {QStringLiteral("--app-dir"),
                f.app,
                QStringLiteral("--exe"),
                QStringLiteral("client"),
                QStringLiteral("--update-key"),
                keyHex,
                QStringLiteral("--wait-seconds"),
                QString::number(waitSeconds),
                QStringLiteral("--"),
                QStringLiteral("--servers"),
                QStringLiteral("a.example|b.example"),
                QStringLiteral("two words")};
    }
    // What the restarted client wrote: its version, then one line per argument.
    static QStringList StartedClient(const TAppFolder& f) {
        // Without a marker the list is empty, and value(0) on it gives an empty string, so a
        // comparison fails instead of reading past the end.
        if (!QFile::exists(f.marker))
            return {};
        QStringList lines = QString::fromUtf8(ReadAll(f.marker)).split(u'\n');
        // The text ends in a line break, so splitting "old\n--servers\n" gives "old", "--servers"
        // and an empty piece, which is no argument.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    // At 100 KiB this is more than the 64 KiB the log may keep, so a run that writes the log has
    // to shorten it. Every line begins with the same words, which lets a test see whether the cut
    // fell at the start of a line.
    static QByteArray Filler() {
        QByteArray filler;
        for (int i = 0; filler.size() < 100 * 1024; ++i)
            filler += "earlier run line " + QByteArray::number(i) + '\n';
        return filler;
    }

private slots:
    void installOrKeepOld_data() {
        QTest::addColumn<QString>("package"); // "good", "other key", "unsafe", "own files", "not executable", "none"
        QTest::addColumn<bool>("readOnlyFolder");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("reason");
        // The exit codes in this table: 0 for an installed update, 3 for a package that is missing
        // or does not verify, 4 for an archive whose contents are refused, 5 for an install that
        // could not be carried out. In every row a client is started afterwards.
        QTest::newRow("signed update installed") << "good" << false << 0 << "update installed";
        QTest::newRow("signed by another key") << "other key" << false << 3 << "does not verify";
        QTest::newRow("no package") << "none" << false << 3 << "does not verify";
        QTest::newRow("unsafe archive") << "unsafe" << false << 4 << "refused";
        QTest::newRow("archive writing into the backup folder") << "own files" << false << 4 << "own files";
        // On a file system that ignores case this name is the backup folder itself, so the
        // comparison has to ignore case too.
        QTest::newRow("backup folder in another case") << "own files, case" << false << 4 << "own files";
        // A package that could bring this file would set the version that later packages are
        // compared with.
        QTest::newRow("installed-version record") << "own record" << false << 4 << "own files";
        QTest::newRow("package without an executable client") << "not executable" << false << 5 << "old files back";
        QTest::newRow("read-only application folder") << "good" << true << 5 << "cannot be written";
    }
    void installOrKeepOld() {
        QFETCH(QString, package);
        QFETCH(bool, readOnlyFolder);
        QFETCH(int, exitCode);
        QFETCH(QString, reason);
        TAppFolder f;
        MakeAppFolder(f);
        const QString log = QDir(f.app).filePath(UpdaterLogName());
        // The log is filled before the run, so the same run also shows how an overlong log is
        // shortened.
        QVERIFY(WriteAll(log, Filler()));

        QList<TZipItem> items{{"client", ClientScript("new"), false, kExecutable},
                              {"data.txt", "new data", false, kPlain},
                              {"plugins/extra.txt", "added", false, kPlain}};
        // Unpacked as named, this entry would land beside the application folder instead of inside
        // it.
        if (package == u"unsafe")
            items << TZipItem{"../escaped", "x", false, kPlain};
        if (package == u"own files")
            items << TZipItem{"update-backup/client", "x", false, kPlain};
        if (package == u"own files, case")
            items << TZipItem{"Update-Backup/client", "x", false, kPlain};
        if (package == u"own record")
            items << TZipItem{"update-version", "0.1", false, kPlain};
        if (package == u"not executable")
            items[0].unixMode = kPlain;
        // The updater is always given f.key, so the package signed with the other seed is whole
        // and fails on its signature alone. With "none" neither the package nor its manifest
        // exists.
        if (package != u"none")
            WritePackage(f, items, package == u"other key" ? KeyFromSeed('\x32') : f.key);

        if (readOnlyFolder) {
            QVERIFY(QFile::setPermissions(f.app, ReadOnlyFolder()));
            // The client started by a run as kNobody has that user's rights and must still write
            // its marker, so the marker folder is handed over. When the tests do not run as the
            // superuser no user is switched and the folder already belongs to the right one.
            if (::geteuid() == 0)
                QVERIFY(::chown(QFile::encodeName(QFileInfo(f.marker).path()).constData(), kNobody, kNobody) == 0);
        }
        // Listed after the package and the folder's rights are in place, so a difference later on
        // comes from the updater.
        const QStringList before = ListTree(f.app);
        const TRun run = RunUpdater(f, Arguments(f, QString::fromLatin1(f.key.publicKey.toHex())), readOnlyFolder);
        // Gives the write right back before the first comparison. A failed comparison returns at
        // once, and the temporary folder could then not be emptied.
        QFile::setPermissions(f.app, ReadOnlyFolder() | QFileDevice::WriteOwner | QFileDevice::WriteUser);

        QCOMPARE(run.exitCode, exitCode);
        const QStringList args{QStringLiteral("--servers"), QStringLiteral("a.example|b.example"),
                               QStringLiteral("two words")};
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(f.marker), 10000);
        // The arguments have to arrive unchanged both at the new client and at the old one started
        // after a refusal.
        QCOMPARE(StartedClient(f), QStringList{exitCode == 0 ? QStringLiteral("new") : QStringLiteral("old")} + args);
        QVERIFY2(run.errors.contains(reason), qPrintable(run.errors));
        QVERIFY(!QFileInfo::exists(QDir(f.app).filePath(QStringLiteral("update-backup"))));

        if (exitCode == 0) {
            QCOMPARE(ReadAll(f.app + "/data.txt"), QByteArray("new data"));
            QCOMPARE(ReadAll(f.app + "/plugins/extra.txt"), QByteArray("added"));
            QVERIFY(!QFile::exists(QDir(f.app).filePath(ProgramPackageName())));
            QVERIFY(!QFile::exists(QDir(f.app).filePath(ProgramPackageName() + SignatureSuffix())));
        } else {
            // The folder is as it was, the package kept for a look at what went wrong.
            QCOMPARE(ListTree(f.app).filter(WithoutLog()), before.filter(WithoutLog()));
        }
        // In a read-only folder the log cannot be rewritten, so there the reason is looked for in
        // the error output alone.
        if (!readOnlyFolder) {
            const QByteArray written = ReadAll(log);
            QVERIFY2(written.contains(reason.toUtf8()), written.right(2000).constData());
            // The log keeps only its tail, cut at a line's start.
            QVERIFY(written.size() <= 64 * 1024);
            QVERIFY(written.startsWith("earlier run line "));
        }
    }

    // A package swapped in after its signature was checked is not what gets installed.
    void installsWhatItChecked() {
        TAppFolder f;
        MakeAppFolder(f);
        WritePackage(f, NewVersion(), f.key);
        QProcess updater;
        // The hook halts the updater after the signature check and keeps it waiting for a line on
        // its standard input.
        StartUpdater(updater, f, Arguments(f, KeyHex(f)), QStringLiteral("pause:verified"));
        QString errors;
        // Each read returns only the new output and the message may come in pieces, so the text is
        // collected before it is searched. An updater that has ended also stops the wait, and the
        // check after it then fails at once instead of after 20 seconds.
        QVERIFY(QTest::qWaitFor(
            [&] {
                errors += QString::fromUtf8(updater.readAllStandardError());
                return errors.contains(QStringLiteral("paused at verified")) || updater.state() == QProcess::NotRunning;
            },
            20000));
        QVERIFY2(errors.contains(QStringLiteral("paused at verified")), qPrintable(errors));
        // Puts another package in place while the old manifest stays. The script in it reports
        // "unsigned", so the marker would show if this one had been installed.
        QVERIFY(WriteZip(QDir(f.app).filePath(ProgramPackageName()),
                         {{"client", ClientScript("unsigned"), false, kExecutable}}));
        // The line releases the paused updater. Finished then collects its exit code and the rest
        // of its output.
        updater.write("go\n");
        updater.closeWriteChannel();
        const TRun run = Finished(updater);
        QCOMPARE(run.exitCode, 0);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(f.marker), 10000);
        QCOMPARE(StartedClient(f).value(0), QStringLiteral("new"));
        QCOMPARE(ReadAll(f.app + "/data.txt"), QByteArray("new data"));
    }

    // updater.log taken by a link or a pipe: the update goes on without writing through the link or waiting for
    // a reader; the file a link points to, larger than the log may grow, is left as it was.
    void logFollowsNoLink_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to a file outside") << "link";
        QTest::newRow("link to nothing") << "dangling";
        QTest::newRow("hard link to a file outside") << "hard link";
        QTest::newRow("named pipe") << "fifo";
    }
    void logFollowsNoLink() {
        QFETCH(QString, kind);
        TAppFolder f;
        MakeAppFolder(f);
        WritePackage(f, NewVersion(), f.key);
        const QString log = QDir(f.app).filePath(UpdaterLogName());
        const QString outside = QDir(f.root.path()).filePath(QStringLiteral("outside.txt"));
        // For "dangling" and "fifo" the outside file is left out on purpose; the checks after the
        // run expect that it still does not exist.
        if (kind == u"link" || kind == u"hard link")
            QVERIFY(WriteAll(outside, Filler()));
        // Opening a pipe for writing normally blocks until someone reads from it. An updater that
        // did so would hang here until Finished gives up and returns -1.
        if (kind == u"fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(log).constData(), 0644), 0);
        else if (kind == u"hard link")
            QCOMPARE(::link(QFile::encodeName(outside).constData(), QFile::encodeName(log).constData()), 0);
        else
            QVERIFY(QFile::link(outside, log));
        const QByteArray before = ReadAll(outside);

        const TRun run = RunUpdater(f, Arguments(f, KeyHex(f)));
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.errors.contains(QStringLiteral("update installed")), qPrintable(run.errors));
        // Writing through the dangling link would create the file it names, so its absence is
        // checked as well as the contents of the existing ones.
        QCOMPARE(QFileInfo::exists(outside), kind == u"link" || kind == u"hard link");
        QCOMPARE(ReadAll(outside), before);
        // A symbolic link has to be left in place, not replaced by a fresh log. A hard link is not
        // a symbolic one, so that row expects false.
        QCOMPARE(QFileInfo(log).isSymLink(), kind == u"link" || kind == u"dangling");
    }

    // A folder of the install that is a link to outside: refused before anything is backed up or written, and
    // what the link points to keeps even its inode.
    void linkedFolderRefused() {
        TAppFolder f;
        MakeAppFolder(f);
        const QDir root(f.root.path());
        QVERIFY(root.mkpath(QStringLiteral("outside")));
        const QString target = root.filePath(QStringLiteral("outside/extra.txt"));
        QVERIFY(WriteAll(target, "outside"));
        // The package contains plugins/extra.txt, so an install that followed this link would
        // overwrite outside/extra.txt.
        QVERIFY(QFile::link(root.filePath(QStringLiteral("outside")), f.app + "/plugins"));
        WritePackage(f, NewVersion(), f.key);
        const QStringList before = ListTree(f.root.path());
        // A file replaced by another with the same contents can look unchanged in a listing; its
        // inode number would differ.
        const ino_t inode = Inode(target);

        const TRun run = RunUpdater(f, Arguments(f, KeyHex(f)));
        QCOMPARE(Inode(target), inode);
        // Keeps the listing lines that do not name the log, the marker or its .part file. The old
        // client may be writing its marker while the folder is listed, so these would differ
        // without any fault of the install.
        const QRegularExpression notWritten(QStringLiteral("^(?!file (app/updater\\.log|marker/started(\\.part)?) )"));
        QCOMPARE(ListTree(f.root.path()).filter(notWritten), before.filter(notWritten));
        QCOMPARE(run.exitCode, 4);
        QVERIFY2(run.errors.contains(QStringLiteral("is a symbolic link")), qPrintable(run.errors));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(f.marker), 10000);
        QCOMPARE(StartedClient(f).value(0), QStringLiteral("old"));
    }

    // The updater killed at a step of the install: the client is never missing, and the next start of the
    // updater installs afresh, while the next start of the client (or a look while the updater still runs)
    // leaves one whole version.
    void killedInstallRecovers_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("recovery"); // "updater", "client", "updater still running"
        QTest::newRow("before the client is replaced, updater again") << "replacing client"
                                                                      << "updater";
        // The step is named after the file about to be replaced. Stopped here, the folder holds
        // the new client beside the old data.txt, a mix that recovery has to undo.
        QTest::newRow("after the client is replaced, client start") << "replacing data.txt"
                                                                    << "client";
        QTest::newRow("everything unpacked, client start") << "installed"
                                                           << "client";
        QTest::newRow("backed up, updater again") << "backed-up"
                                                  << "updater";
        QTest::newRow("client start while the updater is paused") << "installed"
                                                                  << "updater still running";
    }
    void killedInstallRecovers() {
        QFETCH(QString, step);
        QFETCH(QString, recovery);
        TAppFolder f;
        MakeAppFolder(f);
        WritePackage(f, NewVersion(), f.key);
        const QRegularExpression notLog = WithoutLog();
        const QStringList before = ListTree(f.app).filter(notLog);

        // A paused updater is still alive and can be released, while "exit:" ends it on the spot
        // with the install half done.
        const bool pause = recovery == u"updater still running";
        QProcess updater;
        StartUpdater(updater, f, Arguments(f, KeyHex(f)),
                     (pause ? QStringLiteral("pause:") : QStringLiteral("exit:")) + step);
        if (pause) {
            QString errors;
            QVERIFY(QTest::qWaitFor(
                [&] {
                    errors += QString::fromUtf8(updater.readAllStandardError());
                    return errors.contains(QStringLiteral("paused at ")) || updater.state() == QProcess::NotRunning;
                },
                20000));
            // Recovery must keep its hands off while the updater is alive, or both would change
            // the same files. The released updater then finishes the install, and no trace of an
            // interrupted one may remain.
            QCOMPARE(RecoverInterruptedInstall(f.app, QStringLiteral("client"), KeyHex(f)),
                     TInstallRecovery::UpdaterBusy);
            updater.write("go\n");
            updater.closeWriteChannel();
            QCOMPARE(Finished(updater).exitCode, 0);
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(f.marker), 10000);
            QCOMPARE(StartedClient(f).value(0), QStringLiteral("new"));
            QVERIFY(!InstallCutShort(f.app));
            return;
        }
        const TRun killed = Finished(updater);
        // The exit code of an updater ended by the hook, which tells the planned stop from an
        // ordinary failure.
        QCOMPARE(killed.exitCode, 70);
        QVERIFY(InstallCutShort(f.app));
        QVERIFY(QFileInfo(f.app + "/client").isExecutable());
        // No client has been started so far, so a marker seen later comes from the recovery.
        QVERIFY(!QFile::exists(f.marker));

        if (recovery == u"updater") {
            // The package is still in the folder. This run has to notice the interrupted install,
            // deal with it and then install the package from the start.
            const TRun run = RunUpdater(f, Arguments(f, KeyHex(f)));
            QCOMPARE(run.exitCode, 0);
            QVERIFY2(run.errors.contains(QStringLiteral("cut short")), qPrintable(run.errors));
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(f.marker), 10000);
            QCOMPARE(StartedClient(f).value(0), QStringLiteral("new"));
            QCOMPARE(ReadAll(f.app + "/data.txt"), QByteArray("new data"));
            QVERIFY(!QFileInfo::exists(QDir(f.app).filePath(BackupFolderName())));
            return;
        }
        // The client program's start rolls back, with its folder named as the updater was given it.
        QProcess client;
        // The client program itself is started from outside the folder and told which one is its
        // own. It keeps running after the roll back, so the test watches for the backup folder to
        // vanish and then kills it.
        client.start(QStringLiteral(ORVANE_CLIENT),
                     {QStringLiteral("--app-dir"), f.app, QStringLiteral("--servers"), QStringLiteral("127.0.0.1:1")});
        QVERIFY(client.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(QDir(f.app).filePath(BackupFolderName())), 20000);
        client.kill();
        client.waitForFinished();
        QStringList after = ListTree(f.app).filter(notLog);
        // What the client writes of its own at a start.
        after = after.filter(QRegularExpression(QStringLiteral("^(?!file client\\.cfg )")));
        // The first listing was taken with the package in place, so the roll back has to leave the
        // package and its manifest there too.
        QCOMPARE(after, before);
    }

    void wrongArguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("clientStarted");
        // The second column tells whether the arguments, wrong as they are, still name an existing
        // folder and a plain client file name. With both known the updater starts the old client,
        // so the user is not left without one.
        QTest::newRow("no arguments") << QStringList{} << false;
        QTest::newRow("unknown option") << QStringList{"--app-dir", "APP", "--exe", "client", "--bogus", "1"} << true;
        QTest::newRow("option without its value") << QStringList{"--app-dir"} << false;
        QTest::newRow("no key") << QStringList{"--app-dir", "APP", "--exe", "client", "--", "x"} << true;
        QTest::newRow("short key") << QStringList{"--app-dir", "APP", "--exe", "client", "--update-key", "abcd"}
                                   << true;
        // The name must be a file in the application folder; this one would lead out of it, so
        // nothing is started.
        QTest::newRow("path as client name")
            << QStringList{"--app-dir", "APP", "--exe", "../client", "--update-key", QString(64, u'a')} << false;
        QTest::newRow("missing folder") << QStringList{"--app-dir", "APP/none",     "--exe",
                                                       "client",    "--update-key", QString(64, u'a')}
                                        << false;
    }
    void wrongArguments() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, clientStarted);
        TAppFolder f;
        MakeAppFolder(f);
        WritePackage(f, {{"client", ClientScript("new"), false, kExecutable}}, f.key);
        // The folder's path is not known when the table is built, so APP holds its place. It is
        // replaced inside longer strings too: "APP/none" becomes a subfolder that does not exist.
        // "--app-dir" stays as it is because the search minds case.
        arguments.replaceInStrings(QStringLiteral("APP"), f.app);
        const QStringList before = ListTree(f.app);

        const TRun run = RunUpdater(f, arguments);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.errors.contains(QStringLiteral("usage: ")), qPrintable(run.errors));
        if (clientStarted) {
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(f.marker), 10000);
            QCOMPARE(StartedClient(f).value(0), QStringLiteral("old"));
        } else {
            // A marker that is missing now could still appear later, so the updater's output is
            // checked first for having started a client.
            QVERIFY2(!run.errors.contains(QStringLiteral("started client")), qPrintable(run.errors));
            QVERIFY(!QFile::exists(f.marker));
        }
        QCOMPARE(ListTree(f.app).filter(WithoutLog()), before.filter(WithoutLog()));
    }

    // The client's own executable still running holds the update back, also once its file is gone.
    void waitsForTheClient_data() {
        QTest::addColumn<int>("clientSeconds");
        QTest::addColumn<bool>("removeClientFile");
        QTest::addColumn<bool>("handedOver"); // the running client is the one that handed over, by its id
        QTest::addColumn<int>("exitCode");
        // No package is written in this test, so exit code 3 is the good result: the updater got
        // past the wait and found nothing to install. 6 means it gave up because the client was
        // still running.
        QTest::newRow("client ends in time") << 1 << false << false << 3;
        QTest::newRow("client keeps running") << 60 << false << false << 6;
        QTest::newRow("client's file removed while it runs") << 60 << true << false << 6;
        QTest::newRow("client that handed over hangs, ended by its id") << 60 << false << true << 3;
    }
    void waitsForTheClient() {
        QFETCH(int, clientSeconds);
        QFETCH(bool, removeClientFile);
        QFETCH(bool, handedOver);
        QFETCH(int, exitCode);
        // A real program is needed here. A script runs as the process of its shell, whose
        // executable lies elsewhere, and so would not count as a program from this folder.
        const QString sleepProgram = QStandardPaths::findExecutable(QStringLiteral("sleep"));
        if (sleepProgram.isEmpty())
            QSKIP("no sleep program to stand in for a running client");
        TAppFolder f;
        MakeAppFolder(f);
        const QString client = f.app + "/client";
        QVERIFY(QFile::remove(client) && QFile::copy(sleepProgram, client));

        QProcess running;
        running.start(client, {QString::number(clientSeconds)});
        QVERIFY(running.waitForStarted());
        // A program of the same file name in another folder is no client of this one.
        const QString elsewhere = QDir(f.root.path()).filePath(QStringLiteral("marker/client"));
        QVERIFY(QFile::copy(sleepProgram, elsewhere));
        QProcess bystander;
        bystander.start(elsewhere, {QStringLiteral("60")});
        QVERIFY(bystander.waitForStarted());
        // On Unix a program goes on running after its file is removed, so a missing file does not
        // show that the client has ended.
        if (removeClientFile)
            QVERIFY(QFile::remove(client));
        QMap<QString, QString> environment;
        // Only with this variable does the updater know the process that handed over; the row
        // expects it to end that one after waiting in vain.
        if (handedOver)
            environment.insert(HandOverPidVariable(), QString::number(running.processId()));
        // The wait is 1 second against a client that sleeps 60, so it has to run out, and 5
        // seconds against one that sleeps 1, so the client ends in time.
        const TRun run =
            RunUpdater(f, Arguments(f, QString::fromLatin1(f.key.publicKey.toHex()), clientSeconds == 60 ? 1 : 5),
                       false, {}, environment);
        // QProcess notices the end of a child only when it gets to process events, so its state
        // alone may be out of date; the short wait brings it up to date. Only a long-running
        // client that did not hand over may still be alive.
        QCOMPARE(running.state() == QProcess::Running && !running.waitForFinished(100),
                 clientSeconds == 60 && !handedOver);
        // The same file name in another folder must neither hold up the update nor be ended.
        QCOMPARE(bystander.state(), QProcess::Running);
        running.kill();
        running.waitForFinished();
        bystander.kill();
        bystander.waitForFinished();

        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.errors.contains(QStringLiteral("waiting for the client")), qPrintable(run.errors));
        QCOMPARE(run.errors.contains(QStringLiteral("ending the client that handed over")), handedOver);
        if (exitCode == 6)
            QVERIFY2(run.errors.contains(QStringLiteral("nothing was changed")), qPrintable(run.errors));
        else
            QVERIFY2(run.errors.contains(QStringLiteral("the client is not running")), qPrintable(run.errors));
    }

    // A package signed with the right key installs only when its signed version is newer than every version this
    // folder is known to have: the record of the last install, this updater's own and the handing-over client's.
    void onlyNewerVersionInstalls_data() {
        QTest::addColumn<QByteArray>("version");
        QTest::addColumn<QByteArray>("recorded"); // the record of the last install; empty: none
        QTest::addColumn<QString>("handOver");    // the handing-over client's version; empty: none
        QTest::addColumn<int>("exitCode");
        // Exit code 7 means the package is signed correctly but not newer. The updater itself
        // counts as 1.3, so this limit holds even in a folder without a record.
        QTest::newRow("older than this updater") << QByteArray("1.2") << QByteArray() << QString() << 7;
        QTest::newRow("same as this updater") << QByteArray("1.3") << QByteArray() << QString() << 7;
        QTest::newRow("older than the last install") << QByteArray("1.4") << QByteArray("1.5") << QString() << 7;
        // An equal version is refused too, so a package that was installed once cannot be
        // installed again.
        QTest::newRow("replay of the last install") << QByteArray("1.4") << QByteArray("1.4") << QString() << 7;
        QTest::newRow("older than the handing-over client") << QByteArray("1.4") << QByteArray() << "1.6" << 7;
        // 1.5 is above all three known versions: 1.3 of the updater, 1.4 in the record and 1.4 of
        // the client.
        QTest::newRow("newer than all") << QByteArray("1.5") << QByteArray("1.4") << "1.4" << 0;
    }
    void onlyNewerVersionInstalls() {
        QFETCH(QByteArray, version);
        QFETCH(QByteArray, recorded);
        QFETCH(QString, handOver);
        QFETCH(int, exitCode);
        TAppFolder f;
        MakeAppFolder(f);
        const QString record = QDir(f.app).filePath(InstalledVersionName());
        // The version with a line break is the same form the updater leaves after an install, as
        // the last check of this test shows.
        if (!recorded.isEmpty())
            QVERIFY(WriteAll(record, recorded + '\n'));
        WritePackage(f, NewVersion(), f.key, version);
        QMap<QString, QString> environment;
        if (!handOver.isEmpty())
            environment.insert(HandOverVersionVariable(), handOver);

        const TRun run = RunUpdater(f, Arguments(f, KeyHex(f)), false, {}, environment);
        QCOMPARE(run.exitCode, exitCode);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(f.marker), 10000);
        QCOMPARE(StartedClient(f).value(0), exitCode == 0 ? QStringLiteral("new") : QStringLiteral("old"));
        QCOMPARE(ReadAll(f.app + "/data.txt"), exitCode == 0 ? QByteArray("new data") : QByteArray("old data"));
        // Neither kind leaves the package behind: installed, or refused for good.
        QVERIFY(!QFile::exists(QDir(f.app).filePath(ProgramPackageName())));
        QVERIFY(!QFile::exists(QDir(f.app).filePath(ProgramPackageName() + SignatureSuffix())));
        // The record moves up to the version just installed, so the next package is measured
        // against it.
        if (exitCode == 0)
            QCOMPARE(ReadAll(record), version + '\n');
        else
            QVERIFY2(run.errors.contains(QStringLiteral("is not newer than the installed")), qPrintable(run.errors));
    }

    // The new client has to say it started; one that cannot start, dies at once or stays silent is replaced by the
    // old version, which is started instead.
    void failingNewClientRolledBack_data() {
        QTest::addColumn<QString>("client");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("reason");
        // Exit code 1 means the new version was put in place, failed its trial and was taken back.
        // The row with 5 never gets as far as a trial, because there is no executable client to
        // start.
        QTest::newRow("ends without starting") << "silent" << 1 << "ended before it started";
        QTest::newRow("garbage with the executable bit") << "garbage" << 1 << "does not start";
        QTest::newRow("hangs without a word") << "hangs" << 1 << "did not start within";
        QTest::newRow("not executable") << "not executable" << 5 << "no executable";
    }
    void failingNewClientRolledBack() {
        QFETCH(QString, client);
        QFETCH(int, exitCode);
        QFETCH(QString, reason);
        TAppFolder f;
        MakeAppFolder(f);
        QList<TZipItem> items = NewVersion();
        // This client runs and writes its marker but leaves out the check-in, so ending normally
        // does not count as having started.
        if (client == u"silent")
            items[0].data = ClientScript("new", false);
        // The literal is split after \x7f because the E of ELF is a hex digit and would otherwise
        // be read as part of the escape. The bytes begin like a Linux program but are none, so the
        // system refuses to run them.
        if (client == u"garbage")
            items[0].data = QByteArray("\x7f"
                                       "ELF not a program");
        // With exec the sleep takes over the shell's process, so ending that one process leaves
        // nothing behind.
        if (client == u"hangs")
            items[0].data = "#!/bin/sh\nexec sleep 30\n";
        if (client == u"not executable")
            items[0].unixMode = kPlain;
        WritePackage(f, items, f.key);
        // The package is part of this listing, so the roll back has to leave it in the folder
        // along with the old files.
        const QStringList before = ListTree(f.app).filter(WithoutLog());

        const TRun run = RunUpdater(f, Arguments(f, KeyHex(f), 1));
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.errors.contains(reason), qPrintable(run.errors));
        // A silent new client may write the marker too before the old one is started.
        QTRY_COMPARE_WITH_TIMEOUT(StartedClient(f).value(0), QStringLiteral("old"), 10000);
        QCOMPARE(ListTree(f.app).filter(WithoutLog()), before);
    }

    // The updater killed while it puts the old files back after a new client that failed: the client file is one
    // whole version, and the next run of the updater, or the next start of the client, leaves the old version.
    void killedRollBackRecovers_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("byClient");
        // The two steps follow the order of the roll back: data.txt is put back before the client.
        QTest::newRow("before data.txt, updater again") << "restoring data.txt" << false;
        QTest::newRow("before the client, updater again") << "restoring client" << false;
        QTest::newRow("before the client, client start") << "restoring client" << true;
    }
    void killedRollBackRecovers() {
        QFETCH(QString, step);
        QFETCH(bool, byClient);
        TAppFolder f;
        MakeAppFolder(f);
        QList<TZipItem> items = NewVersion();
        // A client that does not check in makes the updater start the roll back in which it is
        // then killed.
        items[0].data = ClientScript("new", false);
        WritePackage(f, items, f.key);
        // The package and its manifest are left out besides the log, because the test removes the
        // package itself before the second run.
        const QRegularExpression notOwn(QStringLiteral("^(?!file (updater\\.log|update\\.zip|update\\.zip\\.sig) )"));
        const QStringList before = ListTree(f.app).filter(notOwn);

        const TRun killed = RunUpdater(f, Arguments(f, KeyHex(f), 1), false, QStringLiteral("exit:") + step);
        QCOMPARE(killed.exitCode, 70);
        // The old client is restored last: until then the new one stands whole.
        QVERIFY(QFileInfo(f.app + "/client").isExecutable());
        // A client file with exactly the new script's bytes shows that it was not left half
        // overwritten.
        QCOMPARE(ReadAll(f.app + "/client"), items[0].data);
        QVERIFY(InstallCutShort(f.app));

        // The failed new client may have written the marker before the roll back began. Removing
        // it makes sure that a marker found later comes from the second run.
        QFile::remove(f.marker);
        // Without a package the second run has nothing to install and ends with 3. The old files
        // can then only have come from the backup.
        QVERIFY(QFile::remove(QDir(f.app).filePath(ProgramPackageName())));
        if (byClient) {
            QCOMPARE(RecoverInterruptedInstall(f.app, QStringLiteral("client"), KeyHex(f)),
                     TInstallRecovery::RolledBack);
        } else {
            const TRun run = RunUpdater(f, Arguments(f, KeyHex(f)));
            QCOMPARE(run.exitCode, 3);
            QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(f.marker), 10000);
            QCOMPARE(StartedClient(f).value(0), QStringLiteral("old"));
        }
        QCOMPARE(ListTree(f.app).filter(notOwn), before);
    }

    // A folder on the install's path swapped for a link after the checks: nothing is written, copied or removed
    // through it, and what it points to stays as it was.
    void linkSwappedInLaterIsNotFollowed_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("swapped");
        // "verified" comes before the updater has made its copies, "backed-up" after it. The rows
        // swap the install's own folder as well as the folders that hold the copies.
        QTest::newRow("plugins after the check") << "verified"
                                                 << "plugins";
        QTest::newRow("plugins after the backup") << "backed-up"
                                                  << "plugins";
        QTest::newRow("backup folder after the backup") << "backed-up"
                                                        << "update-backup";
        QTest::newRow("backup's plugins after the backup") << "backed-up"
                                                           << "update-backup/plugins";
    }
    void linkSwappedInLaterIsNotFollowed() {
        QFETCH(QString, step);
        QFETCH(QString, swapped);
        TAppFolder f;
        MakeAppFolder(f);
        const QDir root(f.root.path());
        // With plugins/old.txt in the old version the package replaces a file there, so the backup
        // has a plugins folder of its own that a row can swap.
        QVERIFY(QDir(f.app).mkpath(QStringLiteral("plugins")));
        QVERIFY(WriteAll(f.app + "/plugins/old.txt", "old plugin"));
        // The outside folder has the names the updater works with: old.txt and extra.txt for a
        // swapped plugins folder, plugins for a swapped backup folder. A link that was followed
        // would change something listed here.
        QVERIFY(root.mkpath(QStringLiteral("outside/plugins")));
        QVERIFY(WriteAll(root.filePath(QStringLiteral("outside/old.txt")), "outside"));
        QVERIFY(WriteAll(root.filePath(QStringLiteral("outside/extra.txt")), "outside extra"));
        WritePackage(f, NewVersion() << TZipItem{"plugins/old.txt", "new plugin", false, kPlain}, f.key);
        const QStringList outsideBefore = ListTree(root.filePath(QStringLiteral("outside")));

        QProcess updater;
        StartUpdater(updater, f, Arguments(f, KeyHex(f)), QStringLiteral("pause:") + step);
        QString errors;
        QVERIFY(QTest::qWaitFor(
            [&] {
                errors += QString::fromUtf8(updater.readAllStandardError());
                return errors.contains(QStringLiteral("paused at ")) || updater.state() == QProcess::NotRunning;
            },
            20000));
        const QString path = QDir(f.app).filePath(swapped);
        // The real folder is moved away, not deleted, and the link takes its name while the
        // updater stands still after its earlier checks.
        QVERIFY(QDir().rename(path, root.filePath(QStringLiteral("moved"))));
        QVERIFY(QFile::link(root.filePath(QStringLiteral("outside")), path));
        updater.write("go\n");
        updater.closeWriteChannel();
        const TRun run = Finished(updater);
        // The exit code is left open, as the update may succeed or fail depending on the folder
        // swapped. Only -1 is ruled out, a crash or a run that did not end. The output is joined
        // from both sides of the pause.
        QVERIFY2(run.exitCode >= 0, qPrintable(run.errors + errors));
        QCOMPARE(ListTree(root.filePath(QStringLiteral("outside"))), outsideBefore);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(f.marker), 10000);
        QVERIFY(QFileInfo(f.app + "/client").isExecutable());
    }

    // After a kill, a copy reached through a link put into the backup is not restored: the package is installed
    // whole instead, and the file outside never comes in.
    void linkedBackupAfterKillIsNotRestored() {
        TAppFolder f;
        MakeAppFolder(f);
        const QDir root(f.root.path());
        QVERIFY(QDir(f.app).mkpath(QStringLiteral("plugins")));
        QVERIFY(WriteAll(f.app + "/plugins/old.txt", "old plugin"));
        QVERIFY(root.mkpath(QStringLiteral("outside")));
        QVERIFY(WriteAll(root.filePath(QStringLiteral("outside/old.txt")), "planted"));
        WritePackage(f, NewVersion() << TZipItem{"plugins/old.txt", "new plugin", false, kPlain}, f.key);
        // Ends the updater with all files unpacked and the backup still there, the state from
        // which a later run would normally put the old files back.
        QCOMPARE(RunUpdater(f, Arguments(f, KeyHex(f)), false, QStringLiteral("exit:installed")).exitCode, 70);
        const QString copies = QDir(f.app).filePath(BackupFolderName() + "/plugins");
        QVERIFY(QDir(copies).removeRecursively());
        // Through the link plugins/old.txt still exists in the backup, but with the contents of
        // the outside file. Restoring it by name alone would bring "planted" into the application
        // folder.
        QVERIFY(QFile::link(root.filePath(QStringLiteral("outside")), copies));

        const TRun run = RunUpdater(f, Arguments(f, KeyHex(f)));
        QCOMPARE(run.exitCode, 0);
        // The updater has to find that the copies differ from what its journal says. It then
        // installs from the package, which is still in the folder, and ends with 0.
        QVERIFY2(run.errors.contains(QStringLiteral("do not match the journal")), qPrintable(run.errors));
        QCOMPARE(ReadAll(f.app + "/plugins/old.txt"), QByteArray("new plugin"));
        QCOMPARE(ReadAll(root.filePath(QStringLiteral("outside/old.txt"))), QByteArray("planted"));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(f.marker), 10000);
        QCOMPARE(StartedClient(f).value(0), QStringLiteral("new"));
    }

    // The real client, started on trial, says it is up once its window is; the install then stands. Asked by
    // nobody, it writes nothing.
    void realClientChecksIn() {
        TAppFolder f;
        MakeAppFolder(f);
        const QString client = f.app + "/client";
        // The client file is a copy of the client program, and the package brings only data.txt.
        // The program started on trial is therefore this copy.
        QVERIFY(QFile::remove(client) && QFile::copy(QStringLiteral(ORVANE_CLIENT), client));
        WritePackage(f, {{"data.txt", "new data", false, kPlain}}, f.key);
        // The folder is named twice, before "--" for the updater and after it for the client. The
        // wait is 30 seconds, as the program takes longer to come up than a script.
        const QStringList arguments{QStringLiteral("--app-dir"),
                                    f.app,
                                    QStringLiteral("--exe"),
                                    QStringLiteral("client"),
                                    QStringLiteral("--update-key"),
                                    KeyHex(f),
                                    QStringLiteral("--wait-seconds"),
                                    QStringLiteral("30"),
                                    QStringLiteral("--"),
                                    QStringLiteral("--app-dir"),
                                    f.app,
                                    QStringLiteral("--servers"),
                                    QStringLiteral("127.0.0.1:1")};
        const TRun run = RunUpdater(f, arguments);
        // The client is a child of the updater and not of this test, and it goes on after the
        // updater has ended. Its process id is known only from the updater's message.
        const QRegularExpressionMatch started =
            QRegularExpression(QStringLiteral("started client \\(process (\\d+)\\)")).match(run.errors);
        QVERIFY2(started.hasMatch(), qPrintable(run.errors));
        // The client is ended before the remaining checks, so a failure in one of them does not
        // leave it running.
        EndProcessById(started.captured(1).toLongLong(), 2000);
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.errors.contains(QStringLiteral("the new client started")), qPrintable(run.errors));
        QCOMPARE(ReadAll(f.app + "/data.txt"), QByteArray("new data"));
        // The updater has to clear away the client's sign once it has seen it, or the next trial
        // could take the old sign for a new one.
        QVERIFY(!QFileInfo::exists(QDir(f.app).filePath(StartedMarkerName())));

        // ReportClientStarted is now called in the test's own process, so the request is removed
        // from this environment first, in case it was inherited.
        qunsetenv(qPrintable(CheckInVariable()));
        ReportClientStarted(f.app);
        QVERIFY(!QFileInfo::exists(QDir(f.app).filePath(StartedMarkerName())));
    }

private:
    // Listing lines of everything but the updater's log, which every run writes.
    static QRegularExpression WithoutLog() { return QRegularExpression(QStringLiteral("^(?!file updater\\.log )")); }
    // Everyone may list and enter the folder but nobody may write to it. The execute right is
    // needed as well, because without it the files inside could not be reached.
    static QFileDevice::Permissions ReadOnlyFolder() {
        return QFileDevice::ReadOwner | QFileDevice::ReadUser | QFileDevice::ExeOwner | QFileDevice::ExeUser |
               QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    }
};

QTEST_GUILESS_MAIN(TestUpdater)
#include "TestUpdater.moc"

/*
 * Starts real child processes and checks that listing, matching and ending processes by name or id
 * reaches the intended ones and leaves the rest running. A copy of the system's sleep program is
 * made once under a random name, and the tests that kill by name use it, so the calls cannot hit
 * unrelated processes. Slots ending in _data fill a table, and Qt Test runs the slot of the same
 * name once per row. How a child ended is read from QProcess, which reports death by signal as a
 * crash exit.
 */
#include "platform/Processes.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <unistd.h>

namespace {

// A copy of a program under a name no other process on the machine carries.
QString UniqueCopy(const QTemporaryDir& dir, const QString& program, const QString& stem) {
    // The suffix is a random 64-bit number as 16 hex digits padded with zeros, so 0xab gives
    // "stem-00000000000000ab".
    const QString name =
        QStringLiteral("%1-%2").arg(stem).arg(QRandomGenerator::global()->generate64(), 16, 16, QChar(u'0'));
    const QString path = dir.filePath(name);
    // QFile::copy does not overwrite an existing file. An empty result means failure, and callers
    // check for it before starting anything.
    if (!QFile::copy(program, path))
        return {};
    // Sets the execute bit explicitly, so that starting the copy does not depend on the mode it
    // took over from the source.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// True only for a process ended by a signal within 10 seconds. waitForFinished returns false for a
// process already known to have finished, so each process is passed here once.
bool Killed(QProcess& process) {
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::CrashExit;
}

} // namespace

class TestProcesses final : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;
    // Path of the renamed sleep program inside FDir, set once in initTestCase and then only read.
    QString FSleeper;

private slots:
    void initTestCase() {
        QVERIFY(FDir.isValid());
        const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
        QVERIFY(!sleep.isEmpty());
        FSleeper = UniqueCopy(FDir, sleep, QStringLiteral("orvane-sleeper"));
        QVERIFY(!FSleeper.isEmpty());
    }

    void listsOwnProcess() {
        const auto list = ListUserProcesses();
        const auto self =
            std::find_if(list.begin(), list.end(), [](const TProcessEntry& p) { return p.pid == ::getpid(); });
        // Checked before self is dereferenced: QVERIFY returns from the slot on failure.
        QVERIFY(self != list.end());
        QCOMPARE(self->exePath, QCoreApplication::applicationFilePath());
        // Ties the test to its binary's file name: renaming the executable makes this line fail.
        QCOMPARE(self->exeName, QStringLiteral("TestProcesses"));
    }

    void matches_data() {
        QTest::addColumn<QString>("exePath");
        QTest::addColumn<QString>("exeName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("match");
        QTest::newRow("file name") << "/opt/app/Client.exe"
                                   << "Client.exe"
                                   << "Client.exe" << true;
        QTest::newRow("file name in other case") << "/opt/app/Client.exe"
                                                 << "Client.exe"
                                                 << "cLIENT.EXE" << true;
        QTest::newRow("whole path") << "/opt/app/Client.exe"
                                    << "Client.exe"
                                    << "/OPT/APP/client.exe" << true;
        QTest::newRow("part of the path") << "/opt/app/Client.exe"
                                          << "Client.exe"
                                          << "app/Client.exe" << false;
        QTest::newRow("prefix of the name") << "/opt/app/Client.exe"
                                            << "Client.exe"
                                            << "Client" << false;
        // Case folding covers ASCII letters alone. ".exe" and ".EXE" would match, so é against É
        // is what decides this row.
        QTest::newRow("non-ASCII letters keep their case") << "/opt/é.exe"
                                                           << "é.exe"
                                                           << "É.EXE" << false;
        // The name holds a slash but is no path. It still has to be compared with exeName, as
        // exePath is empty here.
        QTest::newRow("task name without a path") << ""
                                                  << "kworker/0:1"
                                                  << "kworker/0:1" << true;
        // The two empty strings are equal, yet must not match; otherwise an empty name would
        // select every entry without a name.
        QTest::newRow("empty name") << ""
                                    << ""
                                    << "" << false;
    }
    void matches() {
        QFETCH(QString, exePath);
        QFETCH(QString, exeName);
        QFETCH(QString, name);
        QFETCH(bool, match);
        QCOMPARE(ExeNameMatches(TProcessEntry{1, exePath, exeName}, name), match);
    }

    void killsMatchingProcess_data() {
        QTest::addColumn<bool>("byPath");
        QTest::addColumn<bool>("upper");
        QTest::newRow("file name") << false << false;
        QTest::newRow("file name upper case") << false << true;
        QTest::newRow("whole path") << true << false;
        QTest::newRow("whole path upper case") << true << true;
    }
    void killsMatchingProcess() {
        QFETCH(bool, byPath);
        QFETCH(bool, upper);
        QProcess first;
        QProcess second;
        first.start(FSleeper, {QStringLiteral("60")});
        second.start(FSleeper, {QStringLiteral("60")});
        // Both must have started before the kill, or the process list might not show them under
        // the copy's name yet.
        QVERIFY(first.waitForStarted() && second.waitForStarted());
        QString name = byPath ? FSleeper : QFileInfo(FSleeper).fileName();
        if (upper)
            name = name.toUpper();
        // Only a nonzero result is required here; that both processes ended is checked on each
        // QProcess below.
        QVERIFY(KillProcessesByName(name) != 0);
        QVERIFY(Killed(first));
        QVERIFY(Killed(second));
    }

    // Two processes of one executable: only the one named by its id ends, asked first (SIGTERM) or forced when it
    // ignores that.
    void endsOnlyTheNamedProcess_data() {
        QTest::addColumn<bool>("ignoresTerm");
        QTest::newRow("ends when asked") << false;
        QTest::newRow("ignores the request, forced") << true;
    }
    void endsOnlyTheNamedProcess() {
        QFETCH(bool, ignoresTerm);
        const QString shell = QStandardPaths::findExecutable(QStringLiteral("sh"));
        if (shell.isEmpty())
            QSKIP("no shell");
        // An empty trap makes the shell ignore SIGTERM, and the loop keeps that shell alive under
        // the id being ended. In the other case exec replaces the shell with sleep, so the same id
        // belongs to a program that SIGTERM ends.
        const QStringList arguments{QStringLiteral("-c"),
                                    ignoresTerm ? QStringLiteral("trap '' TERM; while :; do sleep 0.05; done")
                                                : QStringLiteral("exec sleep 60")};
        QProcess target;
        QProcess bystander;
        target.start(shell, arguments);
        bystander.start(shell, arguments);
        QVERIFY(target.waitForStarted() && bystander.waitForStarted());
        QVERIFY(ProcessRunning(target.processId()));
        QVERIFY(EndProcessById(target.processId(), 300));
        QVERIFY(target.waitForFinished(5000));
        // SIGTERM and SIGKILL both show up as a crash exit, so one check serves both rows.
        QCOMPARE(target.exitStatus(), QProcess::CrashExit);
        // The wait is expected to time out: 200 ms without an exit shows that the bystander was
        // not hit.
        QVERIFY(!bystander.waitForFinished(200));
        QVERIFY(ProcessRunning(bystander.processId()));
        bystander.kill();
        QVERIFY(bystander.waitForFinished());
    }

    // An ended child not yet reaped is a zombie: it no longer runs.
    void zombieIsNotRunning() {
        // Uses fork directly because QProcess would reap the child by itself. The child leaves
        // through _exit, which skips the exit handlers and buffers it inherited from the test.
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        QVERIFY(child > 0);
        // Polls, since the child may not have exited yet when the parent gets here.
        QTRY_VERIFY(!ProcessRunning(child));
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY(!ProcessRunning(child));
        // Id 0 names no single process; to kill() it means the caller's own process group.
        QVERIFY(!ProcessRunning(0));
    }

    void noMatchLeavesProcessesAlone_data() {
        QTest::addColumn<int>("variant");
        QTest::newRow("longer name") << 0;
        QTest::newRow("shorter name") << 1;
        QTest::newRow("its folder") << 2;
    }
    void noMatchLeavesProcessesAlone() {
        QFETCH(int, variant);
        QProcess sleeper;
        sleeper.start(FSleeper, {QStringLiteral("60")});
        QVERIFY(sleeper.waitForStarted());
        const QString fileName = QFileInfo(FSleeper).fileName();
        // Near misses in both directions: one name extends the real one, one lacks its last
        // character, and the last is the folder that holds the file.
        const QString name = variant == 0   ? fileName + QStringLiteral(".bak")
                             : variant == 1 ? fileName.chopped(1)
                                            : FDir.path();
        QCOMPARE(KillProcessesByName(name), 0);
        QVERIFY(!sleeper.waitForFinished(200));
        QCOMPARE(sleeper.state(), QProcess::Running);
        sleeper.kill();
        QVERIFY(sleeper.waitForFinished());
    }

    // The caller is not spared, yet it ends only after the processes listed after it.
    void callerEndsLast() {
        const QString helper = UniqueCopy(FDir, QStringLiteral(ORVANE_KILL_HELPER), QStringLiteral("orvane-killer"));
        QVERIFY(!helper.isEmpty());
        QProcess killer;
        killer.start(helper, {QStringLiteral("kill")});
        QVERIFY(killer.waitForStarted());
        QProcess sibling; // started later, so it has the higher process id in all but wrapped cases
        sibling.start(helper, {QStringLiteral("sleep")});
        QVERIFY(sibling.waitForStarted());
        // Sent after both helpers have started, so the sibling already exists when the line
        // arrives. Both run from one copy and thus share the name.
        killer.write("go\n");
        QVERIFY(Killed(killer));
        QVERIFY(Killed(sibling));
    }
};

QTEST_GUILESS_MAIN(TestProcesses)
#include "TestProcesses.moc"

// kill -9 at random moments of the real client's start and login: client.cfg always holds the settings as
// they were or as the login saved them, never a mixture or a torn file, and what a killed write left
// behind is cleared by the next start. The same while number tasks are added and their SMS arrive: the task file
// is always a whole one.
#include "ClientRun.h"
#include "FaultServer.h"

#include "numbers/ProjectList.h"
#include "numbers/TaskStore.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

// Kills to try, and the time they may take together.
constexpr int MaxKills = 300;
constexpr qint64 BudgetMs = 40000;

// The settings as the program writes them, but with one value spelled so that the login's save rewrites it,
// and a long comment so that the write takes long enough to be hit.
QByteArray OldSettings(const QByteArray& canonical) {
    QByteArray old = canonical;
    old.replace("codetime=3", "codetime=03");
    QByteArray notes = "[notes]\r\n";
    for (int i = 0; i < 20000; ++i)
        notes += "; a long note kept as it is, line " + QByteArray::number(i) + "\r\n";
    return old + notes;
}

void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

QStringList Leftovers(const QString& dir) {
    QStringList found;
    for (const QString& name : QDir(dir).entryList(QDir::Files | QDir::Hidden))
        if (name.startsWith(QStringLiteral("client.cfg.")))
            found << name;
    return found;
}

} // namespace

class TestKill final : public QObject {
    Q_OBJECT

private slots:
    void killDuringStartAndLogin();
    void staleTemporaries_data();
    void staleTemporaries();
    void killWhileTasksChange();
    void killWithRepliesOutstanding();
};

void TestKill::killDuringStartAndLogin() {
    TFaultServer server;
    server.SetReply("loginIn", "OK|tok1");
    server.SetReply("getUserInfos", "demo;120;25.5;20;1.2;9.5");
    server.SetReply("getfavpro", "0");
    QVERIFY(server.Start() > 0);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString cfg = dir.filePath(QStringLiteral("client.cfg"));
    const QByteArray oldBytes = OldSettings(WriteAutoLoginSettings(dir.path()));

    // One undisturbed run gives the new file and when, after the start, the save and the login happen.
    Write(cfg, oldBytes);
    QElapsedTimer clock;
    qint64 savedAt = -1;
    qint64 loggedInAt = -1;
    {
        TClientRun client;
        clock.start();
        QVERIFY(client.Start(dir.path(), server.Port()));
        const QDateTime before = QFileInfo(cfg).lastModified();
        while (loggedInAt < 0 && clock.elapsed() < 30000) {
            QFileInfo info(cfg);
            if (savedAt < 0 && (info.size() != oldBytes.size() || info.lastModified() != before))
                savedAt = clock.elapsed();
            if (server.Received("action=getUserInfos"))
                loggedInAt = clock.elapsed();
            QThread::msleep(1);
        }
    }
    QVERIFY2(savedAt >= 0 && loggedInAt >= 0, "the undisturbed run neither saved nor logged in");
    const QByteArray newBytes = FileBytes(cfg);
    QVERIFY(newBytes != oldBytes);
    QVERIFY(newBytes.contains("codetime=3\r\n"));

    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    int kills = 0;
    int keptOld = 0;
    int keptNew = 0;
    QElapsedTimer budget;
    budget.start();
    while (kills < MaxKills && budget.elapsed() < BudgetMs) {
        Write(cfg, oldBytes);
        // A quarter of the kills anywhere in start and login (twice as long as undisturbed, for a busy
        // machine), the rest close to the save.
        const qint64 at =
            kills % 4 == 0 ? random.bounded(2 * loggedInAt + 1) : qMax<qint64>(0, savedAt - 30 + random.bounded(60));
        {
            TClientRun client;
            QVERIFY(client.Start(dir.path(), server.Port()));
            QThread::msleep(static_cast<unsigned long>(at));
            client.Kill();
        }
        ++kills;
        const QByteArray now = FileBytes(cfg);
        if (now == oldBytes)
            ++keptOld;
        else if (now == newBytes)
            ++keptNew;
        else
            QFAIL(qPrintable(QStringLiteral("kill %1 at %2 ms (seed %3) left client.cfg neither old nor new (%4 bytes)")
                                 .arg(kills)
                                 .arg(at)
                                 .arg(seed)
                                 .arg(now.size())));
    }
    qInfo("%d kills (seed %u): %d left the old settings, %d the new; save at %lld ms, login at %lld ms", kills, seed,
          keptOld, keptNew, savedAt, loggedInAt);
    QVERIFY2(keptOld > 0 && keptNew > 0, "the kills did not straddle the save");

    // Whatever the kills left beside the file is gone after one more start, once it is old enough to be no
    // other process's write in flight.
    QThread::msleep(static_cast<unsigned long>(TProfileFile::StaleTemporaryAgeMs + 200));
    {
        server.SetReply("loginIn", "OK|tok2");
        TClientRun client;
        QVERIFY(client.Start(dir.path(), server.Port()));
        QTRY_VERIFY_WITH_TIMEOUT(server.Received("token=tok2"), 30000);
    }
    QCOMPARE(Leftovers(dir.path()), QStringList());
    QCOMPARE(FileBytes(cfg), newBytes);
}

void TestKill::staleTemporaries_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<bool>("removed");
    QTest::newRow("left by a killed write") << "client.cfg.AbC123" << qint64{60000} << true;
    QTest::newRow("just written: maybe another write in flight") << "client.cfg.AbC123" << qint64{0} << false;
    QTest::newRow("not a temporary name") << "client.cfg.bak" << qint64{60000} << false;
    QTest::newRow("not six letters or digits") << "client.cfg.ab-123" << qint64{60000} << false;
    QTest::newRow("seven") << "client.cfg.AbC1234" << qint64{60000} << false;
    QTest::newRow("another file's") << "other.cfg.AbC123" << qint64{60000} << false;
}

void TestKill::staleTemporaries() {
    QFETCH(QString, name);
    QFETCH(qint64, ageMs);
    QFETCH(bool, removed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray settings = WriteAutoLoginSettings(dir.path());
    QFile temp(dir.filePath(name));
    QVERIFY(temp.open(QIODevice::WriteOnly));
    temp.write("[config]\r\nuser=de");
    QVERIFY(temp.flush());
    QVERIFY(temp.setFileTime(QDateTime::currentDateTime().addMSecs(-ageMs), QFileDevice::FileModificationTime));
    temp.close();

    // The start's read of the settings is where the clearing happens.
    TUserInfo user;
    TSysInfo sys;
    TSettingsFile(dir.filePath(QStringLiteral("client.cfg")), QString::fromLatin1(FaultSettingsKey)).Load(user, sys);
    QCOMPARE(user.user, QStringLiteral("demo"));
    QCOMPARE(QFileInfo::exists(dir.filePath(name)), !removed);
    QCOMPARE(FileBytes(dir.filePath(QStringLiteral("client.cfg"))), settings);
}

void TestKill::killWhileTasksChange() {
    // Ten numbers in lock mode, every poll of which brings an SMS: the file is written on every turn of the polls.
    const std::string projects = "1\r\n15`项目甲`reg.htm`0.5`0`1`说明甲`";
    TFaultServer server;
    server.SetReply("loginIn", "OK|tok1");
    server.SetReply("getUserInfos", "demo;120;25.5;20;1.2;9.5");
    server.SetReply("getfavpro", projects);
    server.SetReply("getinfo", "13800000001;13800000002;13800000003;13800000004;13800000005;13800000006;"
                               "13800000007;13800000008;13800000009;13800000010|OK");
    // A long SMS makes every write long enough to be hit.
    std::string sms = "OK|【项目甲】验证码 8866，请勿泄露";
    while (sms.size() < 16000)
        sms += "，此短信内容较长以便写入需要时间";
    server.SetReply("getVcodeAndHoldMobilenum", sms);
    QVERIFY(server.Start() > 0);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    WriteAutoLoginSettings(dir.path(), 1);
    const QString serverBase = TaskServiceKey(QStringLiteral("127.0.0.1:%1").arg(server.Port()));
    const QString file = dir.filePath(TaskFileName(QStringLiteral("demo"), serverBase));
    const QString item = ParseFavPro(QString::fromStdString(projects)).Items.value(1);
    const auto runOnce = [&](qint64 killAtMs) -> bool {
        TClientRun client;
        if (!client.Start(dir.path(), server.Port()))
            return false;
        QElapsedTimer clock;
        clock.start();
        // Logged in with the project list: choose the project, lock mode, and rent.
        if (!QTest::qWaitFor([&] { return client.Do(QStringLiteral("select ") + item, 200); }, 15000))
            return false;
        client.Do(QStringLiteral("press 同一项目同一号码接收多条短信"));
        client.Do(QStringLiteral("press 获取号码"));
        if (killAtMs < 0) {
            // Undisturbed: the SMS of the new numbers reach the file.
            return QTest::qWaitFor(
                [&] {
                    const TTaskFileRead now = ParseTaskFile(FileBytes(file), QStringLiteral("demo"), serverBase);
                    return now.Tasks.size() >= 10 && !now.Tasks.last().Sms.isEmpty();
                },
                15000);
        }
        QThread::msleep(static_cast<unsigned long>(killAtMs));
        client.Kill();
        return true;
    };

    QVERIFY2(runOnce(-1), "the undisturbed run kept no task with its SMS");
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    int kills = 0;
    int whole = 0;
    QElapsedTimer budget;
    budget.start();
    while (kills < 40 && budget.elapsed() < 40000) {
        // Every few runs from an empty folder, so the file does not grow without end.
        if (kills % 5 == 0)
            QFile::remove(file);
        const qint64 at = random.bounded(2500);
        QVERIFY(runOnce(at));
        ++kills;
        if (!QFile::exists(file))
            continue;
        const TTaskFileRead now = ParseTaskFile(FileBytes(file), QStringLiteral("demo"), serverBase);
        if (now.Status != TTaskFileStatus::Ok)
            QFAIL(qPrintable(
                QStringLiteral("kill %1 at %2 ms after choosing (seed %3) left a task file that is not whole")
                    .arg(kills)
                    .arg(at)
                    .arg(seed)));
        ++whole;
    }
    qInfo("%d kills (seed %u) while tasks were added and their SMS came: %d left a whole task file, the others none",
          kills, seed, whole);
    QVERIFY(whole > 0);
    // No start found a file it had to set aside, and what killed writes left beside it is cleared by a start.
    QVERIFY(runOnce(-1));
    QStringList others = QDir(dir.path()).entryList({QFileInfo(file).fileName() + QStringLiteral(".*")}, QDir::Files);
    others.removeAll(QFileInfo(file).fileName() + QStringLiteral(".lock"));
    QCOMPARE(others, QStringList());
}

void TestKill::killWithRepliesOutstanding() {
    // Three numbers rented one at a time; then every release hangs, and a rent's reply comes only after 3 s.
    const std::string projects = "1\r\n15`项目甲`reg.htm`0.5`0`1`说明甲`";
    TFaultServer server;
    server.SetReply("loginIn", "OK|tok1");
    server.SetReply("getUserInfos", "demo;120;25.5;20;1.2;9.5");
    server.SetReply("getfavpro", projects);
    server.SetReply("getVcodeAndHoldMobilenum", "no_data");
    auto rents = std::make_shared<std::atomic<int>>(0);
    auto late = std::make_shared<std::atomic<bool>>(false);
    server.Misbehave("getinfo", [rents, late](TFaultServer& s, int fd, const std::string&) {
        if (late->load())
            for (int i = 0; i < 30 && !s.Stopping(); ++i)
                QThread::msleep(100);
        TFaultServer::Answer(fd, "1380000000" + std::to_string(++*rents) + "|OK");
    });
    server.Misbehave("ReleaseMobile", [](TFaultServer& s, int, const std::string&) {
        while (!s.Stopping())
            QThread::msleep(20);
    });
    QVERIFY(server.Start() > 0);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    WriteAutoLoginSettings(dir.path(), 60);
    const QString service = TaskServiceKey(QStringLiteral("127.0.0.1:%1").arg(server.Port()));
    const QString file = dir.filePath(TaskFileName(QStringLiteral("demo"), service));
    const QString item = ParseFavPro(QString::fromStdString(projects)).Items.value(1);
    const auto stored = [&] { return ParseTaskFile(FileBytes(file), QStringLiteral("demo"), service); };
    const auto mobiles = [&] {
        QStringList list;
        for (const TStoredTask& t : stored().Tasks)
            list << t.Mobile;
        // Rents answered out of order are added in the order their answers came.
        list.sort();
        return list;
    };
    const QStringList three{QStringLiteral("13800000001"), QStringLiteral("13800000002"), QStringLiteral("13800000003")};
    const auto start = [&](TClientRun& client) {
        return client.Start(dir.path(), server.Port()) &&
               QTest::qWaitFor([&] { return client.Do(QStringLiteral("select ") + item, 200); }, 15000);
    };
    {
        TClientRun client;
        QVERIFY(start(client));
        for (int i = 0; i < 3; ++i)
            QVERIFY(QTest::qWaitFor([&] { return client.Do(QStringLiteral("press 获取号码"), 200); }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return mobiles().size() == 3; }, 10000));
        // 释放所有 is asked and answered yes; the service never answers it.
        const size_t before = server.Targets().size();
        QVERIFY(client.Do(QStringLiteral("press 释放所有")));
        QVERIFY(QTest::qWaitFor(
            [&] {
                const std::vector<std::string> targets = server.Targets();
                for (size_t i = before; i < targets.size(); ++i)
                    if (targets[i].find("action=ReleaseMobile") != std::string::npos)
                        return true;
                return false;
            },
            5000));
        QThread::msleep(200);
        client.Kill();
    }
    // Unanswered, the release may still have failed: the tasks are kept, once each.
    QCOMPARE(stored().Status, TTaskFileStatus::Ok);
    QCOMPARE(mobiles(), three);

    late->store(true);
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    for (int run = 0; run < 4; ++run) {
        TClientRun client;
        QVERIFY(start(client));
        QVERIFY(QTest::qWaitFor([&] { return client.Do(QStringLiteral("press 获取号码"), 200); }, 5000));
        const unsigned long at = random.bounded(2500);
        QThread::msleep(at);
        client.Kill();
        // Whatever the moment, the file is whole and holds the three tasks it held, each once.
        QVERIFY2(stored().Status == TTaskFileStatus::Ok, qPrintable(QStringLiteral("seed %1").arg(seed)));
        QCOMPARE(mobiles(), three);
    }
}

QTEST_GUILESS_MAIN(TestKill)
#include "TestKill.moc"

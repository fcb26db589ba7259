// kill -9 at random moments of the real client's start and login: client.cfg always holds the settings as
// they were or as the login saved them, never a mixture or a torn file, and what a killed write left
// behind is cleared by the next start.
#include "ClientRun.h"
#include "FaultServer.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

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
        const qint64 at = kills % 4 == 0 ? random.bounded(2 * loggedInAt + 1)
                                         : qMax<qint64>(0, savedAt - 30 + random.bounded(60));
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
                                 .arg(kills).arg(at).arg(seed).arg(now.size())));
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

QTEST_GUILESS_MAIN(TestKill)
#include "TestKill.moc"

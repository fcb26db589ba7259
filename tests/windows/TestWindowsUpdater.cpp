#include "PackageFixtures.h"

#include "platform/FolderHandle.h"
#include "platform/Processes.h"
#include "update/UpdateFiles.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

namespace {

// An application folder with the old stand-in client and its data; the package brings the new ones.
struct TAppFolder {
    QTemporaryDir root;
    QString app;
    QString marker;
    TSigningKey key = KeyFromSeed('\x52');

    // In a fresh folder, or in one laid out beforehand.
    explicit TAppFolder(const QString& existing = {}) {
        app = existing.isEmpty() ? root.filePath(QStringLiteral("app")) : existing;
        marker = root.filePath(QStringLiteral("started"));
        QDir().mkpath(app);
        QFile::remove(app + QStringLiteral("/orvane.exe"));
        QFile::copy(QStringLiteral(ORVANE_STAND_IN), app + QStringLiteral("/orvane.exe"));
        WriteAll(app + QStringLiteral("/version.txt"), "old");
        WriteAll(app + QStringLiteral("/MsgDlg.dll"), "old plug-in");
    }

    bool WritePackage(const QList<TZipItem>& items) const {
        const QString package = QDir(app).filePath(ProgramPackageName());
        return WriteZip(package, items) && WriteAll(package + SignatureSuffix(), Manifest(ReadAll(package), "99.0", key));
    }

    QStringList Arguments(int waitSeconds) const {
        return {QStringLiteral("--app-dir"),
                QDir::toNativeSeparators(app),
                QStringLiteral("--exe"),
                QStringLiteral("orvane.exe"),
                QStringLiteral("--update-key"),
                QString::fromLatin1(key.publicKey.toHex()),
                QStringLiteral("--wait-seconds"),
                QString::number(waitSeconds),
                QStringLiteral("--"),
                QStringLiteral("--servers"),
                QStringLiteral("a.example|b.example"),
                QStringLiteral("two \"quoted\" words")};
    }

    // The version the restarted client found beside it, then its arguments.
    QStringList Started() const {
        QStringList lines = QString::fromUtf8(ReadAll(marker)).split(u'\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    QString Log() const { return QString::fromUtf8(ReadAll(app + u'/' + UpdaterLogName())); }
};

QList<TZipItem> NewVersion() {
    return {{"orvane.exe", ReadAll(QStringLiteral(ORVANE_STAND_IN)), false, {}},
            {"version.txt", "new", false, {}},
            {"MsgDlg.dll", "new plug-in", false, {}}};
}

int RunUpdater(const TAppFolder& f, int waitSeconds, const std::function<void()>& whileWaiting = {}) {
    QProcess updater;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORVANE_TEST_MARKER"), QDir::toNativeSeparators(f.marker));
    updater.setProcessEnvironment(environment);
    updater.start(QStringLiteral(ORVANE_UPDATER), f.Arguments(waitSeconds));
    if (!updater.waitForStarted(20000))
        return -1;
    if (whileWaiting)
        whileWaiting();
    if (!updater.waitForFinished(60000)) {
        updater.kill();
        return -1;
    }
    return updater.exitStatus() == QProcess::NormalExit ? updater.exitCode() : -1;
}

} // namespace

class TestWindowsUpdater final : public QObject {
    Q_OBJECT

private slots:
    // The updater waits for the running client, renames the new files over the old ones once it has ended, and
    // starts the new client with the arguments handed over.
    void installsOnceTheClientHasEnded() {
        TAppFolder f;
        QVERIFY(f.WritePackage(NewVersion()));
        QProcess client;
        client.start(f.app + QStringLiteral("/orvane.exe"), {});
        QVERIFY(client.waitForStarted(10000));
        const auto stop = qScopeGuard([&client] { client.kill(); });

        const int code = RunUpdater(f, 30, [&] {
            QTRY_VERIFY_WITH_TIMEOUT(f.Log().contains(QStringLiteral("waiting for the client")), 20000);
            QVERIFY(!QFileInfo::exists(f.marker));
            QVERIFY(EndProcessById(client.processId(), 1000));
        });
        QCOMPARE(code, 0);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(f.marker), 20000);
        QCOMPARE(f.Started(), (QStringList{QStringLiteral("new"), QStringLiteral("--servers"),
                                           QStringLiteral("a.example|b.example"),
                                           QStringLiteral("two \"quoted\" words")}));
        QCOMPARE(ReadAll(f.app + QStringLiteral("/MsgDlg.dll")), QByteArray("new plug-in"));
        QVERIFY(!QFileInfo::exists(f.app + u'/' + ProgramPackageName()));
        QVERIFY(f.Log().contains(QStringLiteral("update installed")));
    }

    // A file the updater cannot rename over (held open without shared deletion, as by a program still using
    // it) stops the install, and every file is as it was.
    void fileInUseRollsBack() {
        TAppFolder f;
        QVERIFY(f.WritePackage(NewVersion()));
        HANDLE held = CreateFileW(QDir::toNativeSeparators(f.app + QStringLiteral("/MsgDlg.dll")).toStdWString().c_str(),
                                  GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        QVERIFY(held != INVALID_HANDLE_VALUE);
        const int code = RunUpdater(f, 5);
        CloseHandle(held);
        QCOMPARE(code, 5);
        QCOMPARE(ReadAll(f.app + QStringLiteral("/MsgDlg.dll")), QByteArray("old plug-in"));
        QCOMPARE(ReadAll(f.app + QStringLiteral("/version.txt")), QByteArray("old"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(f.marker), 20000);
        QCOMPARE(f.Started().value(0), QStringLiteral("old"));
        QVERIFY(QFileInfo::exists(f.app + u'/' + ProgramPackageName()));
    }

    // The updater never replaces its own file, whatever case the package spells it in.
    void neverReplacesItself_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("as it is") << UpdaterFileName().toUtf8();
        QTest::newRow("other case") << UpdaterFileName().toUpper().toUtf8();
    }

    void neverReplacesItself() {
        QFETCH(QByteArray, name);
        TAppFolder f;
        QVERIFY(WriteAll(f.app + u'/' + UpdaterFileName(), "the running updater"));
        QList<TZipItem> items = NewVersion();
        items << TZipItem{name, "another updater", false, {}};
        QVERIFY(f.WritePackage(items));
        QCOMPARE(RunUpdater(f, 5), 4);
        QCOMPARE(ReadAll(f.app + u'/' + UpdaterFileName()), QByteArray("the running updater"));
        QCOMPARE(ReadAll(f.app + QStringLiteral("/version.txt")), QByteArray("old"));
    }

    // A folder on the way that leads elsewhere (a junction or link: a reparse point) is refused before anything
    // is written. Wine cannot make one, but shows a Unix link to a folder as one: scripts/wine-suite lays such a
    // folder, app/plugins leading to outside/, and names the application folder in ORVANE_TEST_LINKED_APP.
    void refusesReparsePoints() {
        const QString linked = qEnvironmentVariable("ORVANE_TEST_LINKED_APP");
        if (linked.isEmpty())
            QSKIP("needs ORVANE_TEST_LINKED_APP, a folder whose plugins/ is a link (scripts/wine-suite lays one)");
        const QString outside = QDir(linked).filePath(QStringLiteral("../outside"));
        QCOMPARE(TFolder::Open(linked).Stat(QStringLiteral("plugins")).kind, TFolder::TKind::Link);
        TAppFolder f(linked);
        QList<TZipItem> items = NewVersion();
        items << TZipItem{"plugins/extra.txt", "through the link", false, {}};
        QVERIFY(f.WritePackage(items));
        QCOMPARE(RunUpdater(f, 5), 4);
        QVERIFY(f.Log().contains(QStringLiteral("is a symbolic link")));
        QVERIFY(!QFileInfo::exists(outside + QStringLiteral("/extra.txt")));
        QCOMPARE(ReadAll(f.app + QStringLiteral("/version.txt")), QByteArray("old"));
    }

    // A client that does not end in time leaves everything unchanged and is not started a second time.
    void clientStillRunningChangesNothing() {
        TAppFolder f;
        QVERIFY(f.WritePackage(NewVersion()));
        QProcess client;
        client.start(f.app + QStringLiteral("/orvane.exe"), {});
        QVERIFY(client.waitForStarted(10000));
        const auto stop = qScopeGuard([&client] { client.kill(); });
        QCOMPARE(RunUpdater(f, 1), 6);
        QCOMPARE(client.state(), QProcess::Running);
        QCOMPARE(ReadAll(f.app + QStringLiteral("/version.txt")), QByteArray("old"));
        QVERIFY(!QFileInfo::exists(f.marker));
    }
};

QTEST_GUILESS_MAIN(TestWindowsUpdater)
#include "TestWindowsUpdater.moc"

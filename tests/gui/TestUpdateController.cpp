// The update sequence on its own: offers handed over, the memory of failed ones, and the hand-over to the updater.
#include "DemoServer.h"
#include "Files.h"
#include "TestPresenter.h"
#include "core/AppContext.h"
#include "core/AppGlobals.h"
#include "core/AppPaths.h"
#include "core/SettingsStore.h"
#include "platform/ProfileFile.h"
#include "update/UpdateController.h"
#include "update/UpdateEvents.h"
#include "update/UpdateFiles.h"
#include "update/frmupwin.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A controller over a plain window, its application folder a fresh one, the demo service as its server.
struct TUpdatesFixture {
    // The controller member is built before this body runs, so the key and the server address
    // reach it only through ClientSettings and ctx when it reads them later. The server has to
    // start before its BaseUrl is asked for. An empty key stands for a client without one.
    explicit TUpdatesFixture(const QString& key) {
        SetAppDirOverride(appDir.path());
        ClientSettings = TClientSettings();
        ClientSettings.updateKey = key;
        server.Start(0);
        ctx.ApiBaseUrl = QString::fromStdString(server.BaseUrl());
        // Records the call and starts nothing; startResult lets a test play an updater that fails
        // to start.
        updates.StartUpdater = [this](const QString& program, const QStringList& arguments) {
            started << program;
            startedArguments = arguments;
            return startResult;
        };
        // The id passed in is the test's own process, so it is only noted here; really ending it
        // would end the test run.
        updates.EndProcesses = [this](qint64 pid) { ended << pid; };
        // Becomes true only if Ending arrives while no process has been ended yet. It stays false
        // both when the order is reversed and when the signal never comes.
        QObject::connect(&updates, &TUpdateController::Ending, &window, [this] { endingBeforeEnd = ended.isEmpty(); });
        QObject::connect(&updates, &TUpdateController::UpStateHandled, &window,
                         [this](int wParam, qint64) { states << wParam; });
    }
    // The override lives outside the fixture, so it is cleared here to keep one data row from
    // deciding the next.
    ~TUpdatesFixture() { SetPackageManagedInstallOverride(std::nullopt); }
    Q_DISABLE_COPY_MOVE(TUpdatesFixture)

    QString File(const QString& name) const { return QDir(appDir.path()).filePath(name); }

    QTemporaryDir appDir;
    TDemoServer server;
    TTestPresenter presenter;
    TAppContext ctx;
    QWidget window;
    // Declared after ctx and window because it is built from both; members are destroyed in
    // reverse order, so it also goes before them.
    TUpdateController updates{ctx, &window};
    QStringList started;
    QStringList startedArguments;
    bool startResult = true;
    QList<qint64> ended;
    bool endingBeforeEnd = false;
    QList<int> states;
};

// Taken from a server that is never started, since the key is needed before the fixture and its
// own server exist.
QString Key() {
    TDemoServer keyed;
    return QString::fromStdString(keyed.UpdateKeyHex());
}

} // namespace

class TestUpdateController final : public QObject {
    Q_OBJECT
private slots:
    void notInstalledHereToldOnce_data();
    void notInstalledHereToldOnce();
    void failedOfferNotTriedAgain();
    void installHandsOver_data();
    void installHandsOver();
    void handOverNamesThisProcess();
};

// The second row has a key, so its different question can come only from the package manager
// setting.
void TestUpdateController::notInstalledHereToldOnce_data() {
    QTest::addColumn<bool>("withKey");
    QTest::addColumn<bool>("packageManaged");
    QTest::addColumn<QString>("question");
    QTest::newRow("no key") << false << false << QStringLiteral("发现新版本，是否前往官网下载最新版本？");
    QTest::newRow("package manager")
        << true << true
        << QStringLiteral("发现新版本。本程序由系统的软件包管理，请通过软件包管理器升级。是否前往官网查看？");
}

void TestUpdateController::notInstalledHereToldOnce() {
    QFETCH(bool, withKey);
    QFETCH(bool, packageManaged);
    QFETCH(QString, question);
    TUpdatesFixture f(withKey ? Key() : QString());
    SetPackageManagedInstallOverride(packageManaged);
    f.presenter.answers.enqueue(MsgAnswerOk);
    // Handed over the way the check does it: an event whose end releases the waiting sender.
    auto handled = std::make_shared<QSemaphore>();
    // The event queue takes ownership of the event, while the test shares the semaphore. Its count
    // goes from 0 to 1 once the offer is dealt with, which needs the event loop that QTRY_COMPARE
    // runs.
    QCoreApplication::postEvent(&f.updates, new TUpInfoEvent(TGetUpInfo{f.ctx.ApiBaseUrl + "p.zip", {}}, handled));
    QTRY_COMPARE(handled->available(), 1);
    QCOMPARE(f.presenter.Texts(), QStringList{question});
    QCOMPARE(f.presenter.opened, QStringList{f.ctx.ApiBaseUrl + QStringLiteral("htm.aspx?id=34")});
    // A different package, q.zip after p.zip, still adds no second question: the user is asked
    // once per controller, not once per offer.
    const TGetUpInfo other{f.ctx.ApiBaseUrl + "q.zip", {}};
    f.updates.WMUpInfo(&other);
    QCOMPARE(f.presenter.shown.size(), 1);
    // No state and no progress window mean that no download was begun for either offer.
    QVERIFY(f.states.isEmpty());
    QVERIFY(!f.updates.objupwin);
}

void TestUpdateController::failedOfferNotTriedAgain() {
    TUpdatesFixture f(Key());
    SetPackageManagedInstallOverride(false);
    const TGetUpInfo offer{f.ctx.ApiBaseUrl + "no/such/package.zip", {}};
    f.updates.WMUpInfo(&offer);
    // Checked without running the event loop, so the start must be reported within the WMUpInfo
    // call itself.
    QCOMPARE(f.states, QList<int>{UpStateStart});
    QVERIFY(f.updates.objupwin && f.updates.objupwin->isVisible());
    QTRY_COMPARE(f.presenter.Texts(), QStringList{QStringLiteral("新版本下载失败，本次自动升级未完成。")});
    QVERIFY(!f.updates.objupwin->isVisible());
    const QList<int> failed = f.states;
    // Neither the same offer nor, right after a failure, another one starts again.
    f.updates.WMUpInfo(&offer);
    const TGetUpInfo other{f.ctx.ApiBaseUrl + "other.zip", {}};
    f.updates.WMUpInfo(&other);
    // Gives a download begun by mistake time to report a state or a second failure message.
    QTest::qWait(200);
    QCOMPARE(f.states, failed);
    QCOMPARE(f.presenter.shown.size(), 1);
}

// Each failing row spoils one condition only: without the updater file the start would still
// succeed, and with the file present the start itself fails.
void TestUpdateController::installHandsOver_data() {
    QTest::addColumn<bool>("updaterThere");
    QTest::addColumn<bool>("startResult");
    QTest::addColumn<bool>("handedOver");
    QTest::newRow("updater starts") << true << true << true;
    QTest::newRow("no updater") << false << true << false;
    QTest::newRow("updater refuses to start") << true << false << false;
}

void TestUpdateController::installHandsOver() {
    QFETCH(bool, updaterThere);
    QFETCH(bool, startResult);
    QFETCH(bool, handedOver);
    TUpdatesFixture f(Key());
    f.startResult = startResult;
    if (updaterThere) {
        // An empty file is enough, because StartUpdater is replaced and only the file's presence
        // counts.
        QFile updater(f.File(UpdaterFileName()));
        QVERIFY(updater.open(QIODevice::WriteOnly));
    }
    f.ctx.UserInfo.user = QStringLiteral("demo");
    f.updates.WMUpState(UpStateInstall, 0);
    // What the user set this run is saved before anything else happens, whatever follows.
    QCOMPARE(TProfileFile(TSettingsStore::SettingsPath()).ReadString("config", "user", QString()),
             QStringLiteral("demo"));
    // Without the file the start is not even attempted, so the count is 0 rather than a failed 1.
    QCOMPARE(f.started.size(), updaterThere ? 1 : 0);
    if (updaterThere) {
        QCOMPARE(f.started.front(), AppDir() + UpdaterFileName());
        QCOMPARE(f.startedArguments, TUpdateController::UpdaterArguments());
    }
    // This process alone, by its id: another client of the same name is left running.
    QCOMPARE(f.ended, handedOver ? QList<qint64>{QCoreApplication::applicationPid()} : QList<qint64>{});
    // In the failing rows nothing is ended, so an Ending signal would have set the flag; false
    // therefore proves that it was not sent.
    QCOMPARE(f.endingBeforeEnd, handedOver);
    QCOMPARE(QFile::exists(f.File(UpdateLogName())), true);
    if (!handedOver) {
        QCOMPARE(f.presenter.Texts(), QStringList{QStringLiteral("发现新版本，自动升级失败！请前往官网下载最新版本")});
        // No answer was queued, yet the site is opened: this message leaves no choice, unlike the
        // question about a new version.
        QCOMPARE(f.presenter.opened, QStringList{f.ctx.ApiBaseUrl + QStringLiteral("htm.aspx?id=34")});
    } else {
        QVERIFY(f.presenter.shown.isEmpty());
    }
}

// The updater learns which process handed over, and its version, from its environment; its command line stays.
void TestUpdateController::handOverNamesThisProcess() {
#ifdef Q_OS_WIN
    QSKIP("the stand-in updater here is a shell script");
#endif
    TUpdatesFixture f(Key());
    // A second controller, because the fixture has replaced StartUpdater in its own; this one
    // still has the real function.
    TUpdateController plain(f.ctx, &f.window);
    const QString script = f.File(QStringLiteral("fake-updater"));
    const QString out = f.File(QStringLiteral("seen"));
    // The script writes to a .part file and then renames it, so the awaited file appears only when
    // its content is complete.
    QVERIFY(WriteAll(script,
                     "#!/bin/sh\nprintf '%s %s %s' \"$ORVANE_HANDOVER_PID\" \"$ORVANE_HANDOVER_VERSION\" \"$*\" > \"" +
                         out.toUtf8() + ".part\"\nmv \"" + out.toUtf8() + ".part\" \"" + out.toUtf8() + "\"\n"));
    // A freshly written file has no execute permission, and without it the script could not be
    // started.
    QVERIFY(QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner));
    QVERIFY(plain.StartUpdater(script, {QStringLiteral("--app-dir"), QStringLiteral("x")}));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 10000);
    // The script joins its arguments with spaces, so the list of "--app-dir" and "x" reads
    // "--app-dir x" after the process id and the version.
    QCOMPARE(QString::fromUtf8(ReadAll(out)),
             QStringLiteral("%1 %2 --app-dir x").arg(QCoreApplication::applicationPid()).arg(ClientVersionText()));
}

QTEST_MAIN(TestUpdateController)
#include "TestUpdateController.moc"

// The settings store: every read and write of client.cfg, and the one warning when a write cannot keep everything.
#include "TestPresenter.h"
#include "account/UserInfo.h"
#include "core/AppGlobals.h"
#include "core/SettingsStore.h"
#include "extract/structutil.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

// Tests the store through its effects: one TSettingsStore writes, and a second one, often named
// "later", stands for the next program start and can learn of the change only by loading it.
// TTestPresenter records the message boxes so that they can be counted.
class TestSettingsStore final : public QObject {
    Q_OBJECT
private slots:
    void init();
    void firstStartAndFirstTip();
    void choicesReadBack();
    void notifySwitchKept();
    void failedWriteToldOnce_data();
    void failedWriteToldOnce();

private:
    // Replaced for each test, which also deletes the previous test's directory and everything in
    // it.
    std::unique_ptr<QTemporaryDir> dir;
};

// The application directory and ClientSettings are global, so both are set anew before each test
// or row; otherwise one test's choices would reach the next.
void TestSettingsStore::init() {
    dir = std::make_unique<QTemporaryDir>();
    SetAppDirOverride(dir->path());
    ClientSettings = TClientSettings();
}

void TestSettingsStore::firstStartAndFirstTip() {
    TUserInfo user;
    TSysInfo sys;
    TSettingsStore store;
    QCOMPARE(QDir::fromNativeSeparators(TSettingsStore::SettingsPath()),
             QDir(dir->path()).filePath(QStringLiteral("client.cfg")));
    // LoadPara returns true on a first start. It turns false for the later store because
    // FirstStartDone has recorded the start in the file.
    QVERIFY(store.LoadPara(user, sys));
    QVERIFY(!store.FirstTip());
    QVERIFY(store.Notify());
    store.FirstStartDone();
    store.SetFirstTip();

    TSettingsStore later;
    QVERIFY(!later.LoadPara(user, sys));
    QVERIFY(later.FirstTip());
}

void TestSettingsStore::choicesReadBack() {
    TTestPresenter presenter;
    TUserInfo user;
    user.user = QStringLiteral("李 雷");
    user.pwd = QStringLiteral("pw 1");
    user.repwd = true;
    user.autologin = true;
    TSysInfo sys;
    sys.WinTop = true;
    sys.SetGetCodeTime(7);
    TSettingsStore store;
    QVERIFY(store.SavePara(user, sys));

    TUserInfo readUser;
    TSysInfo readSys;
    TSettingsStore later;
    later.LoadPara(readUser, readSys);
    QCOMPARE(readUser.user, user.user);
    QCOMPARE(readUser.pwd, user.pwd);
    QVERIFY(readUser.repwd && readUser.autologin);
    QVERIFY(readSys.WinTop);
    QCOMPARE(readSys.GetCodeTime(), 7);
    // A save that keeps everything must not show a box.
    QVERIFY(presenter.shown.isEmpty());
}

void TestSettingsStore::notifySwitchKept() {
    TUserInfo user;
    TSysInfo sys;
    TSettingsStore store;
    store.LoadPara(user, sys);
    // The first false differs from the default of true, and the following true shows that the
    // switch can also be turned back on.
    for (const bool on : {false, true, false}) {
        store.SetNotify(on);
        QCOMPARE(store.Notify(), on);
        TSettingsStore later;
        later.LoadPara(user, sys);
        QCOMPARE(later.Notify(), on);
    }
}

// Each write that cannot keep everything warns, but only the first of a run; the notices' switch never does.
void TestSettingsStore::failedWriteToldOnce_data() {
    QTest::addColumn<bool>("blocked");
    QTest::addColumn<QString>("pwd");
    QTest::addColumn<int>("write");
    QTest::addColumn<int>("boxes");
    // write: 0 SavePara, 1 SetFirstTip, 2 FirstStartDone, 3 SetNotify
    QTest::newRow("save, file not writable") << true << QStringLiteral("pw") << 0 << 1;
    QTest::newRow("first tip") << true << QStringLiteral("pw") << 1 << 1;
    QTest::newRow("first start") << true << QStringLiteral("pw") << 2 << 1;
    QTest::newRow("notify switch") << true << QStringLiteral("pw") << 3 << 0;
    // The file itself is writable here; the refused password alone must make SavePara return false
    // and warn.
    QTest::newRow("password the cipher cannot keep") << false << QStringLiteral("pw \U0001F600") << 0 << 1;
}

void TestSettingsStore::failedWriteToldOnce() {
    QFETCH(bool, blocked);
    QFETCH(QString, pwd);
    QFETCH(int, write);
    QFETCH(int, boxes);
    // A folder where the file should be: no write can replace it.
    if (blocked)
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("client.cfg")));
    TTestPresenter presenter;
    TUserInfo user;
    user.user = QStringLiteral("demo");
    user.pwd = pwd;
    user.repwd = true;
    TSysInfo sys;
    TSettingsStore store;
    // The "write" column indexes this array, so its order must match the numbers given above the
    // rows.
    const std::function<void()> writes[] = {
        [&] { QCOMPARE(store.SavePara(user, sys), false); },
        [&] { store.SetFirstTip(); },
        [&] { store.FirstStartDone(); },
        [&] { store.SetNotify(false); },
    };
    writes[write]();
    QCOMPARE(presenter.shown.size(), boxes);
    // Without a box there is no shown[0] to look at.
    if (boxes == 0)
        return;
    QCOMPARE(presenter.shown[0].kind, int(MsgWarning));
    QVERIFY(presenter.shown[0].text.contains(TSettingsStore::SettingsPath()));
    // Later failures of any kind stay silent.
    writes[write]();
    writes[0]();
    QCOMPARE(presenter.shown.size(), 1);
}

QTEST_GUILESS_MAIN(TestSettingsStore)
#include "TestSettingsStore.moc"

/*
 * Checks TDesktopNotifications against a real message bus without touching the desktop's own. A
 * private dbus-daemon is started first and its address put in the environment, since the session
 * bus connection reads it only once. The fake service sits on a second connection named "fake", so
 * notices and clicks cross the bus between the two. Each test may register the fake before or
 * after the notifier exists, and cleanup takes it off the bus before destroying it.
 */
#include "gui/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QVariantMap>

#include <memory>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

// A notification service as desktops run one, recording what it was asked to show.
class TFakeNotifications final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    TFakeNotifications() = default;
    ~TFakeNotifications() override = default;
    Q_DISABLE_COPY_MOVE(TFakeNotifications)

    struct TShown {
        QString summary;
        QString body;
        QStringList actions;
        int timeout = 0;
    };
    QList<TShown> shown;
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    // Notify increments before returning, so the first notice gets 41 and nextId then equals the
    // id of the latest notice.
    uint nextId = 40;

public slots:
    // The parameter types form the D-Bus signature that incoming calls are matched against, so
    // unused parameters have to stay.
    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout) {
        Q_UNUSED(appName)
        Q_UNUSED(replacesId)
        Q_UNUSED(icon)
        Q_UNUSED(hints)
        shown << TShown{summary, body, actions, timeout};
        return ++nextId;
    }
    QStringList GetCapabilities() { return capabilities; }

signals:
    void ActionInvoked(uint id, const QString& actionKey);
};

// The desktop's notification service reached over a session bus of the test's own.
class TestDesktopBus final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void withoutServiceNothingIsSent();
    void serviceShowsNoticesAndReportsClicks_data();
    void serviceShowsNoticesAndReportsClicks();

private:
    bool RegisterFake(TFakeNotifications& fake);
    void UnregisterFake();

    QProcess daemon;
    QString address;
    // Outlives its registration on the bus, which the cleanup ends first.
    std::unique_ptr<TFakeNotifications> fakeService;
};

void TestDesktopBus::initTestCase() {
#ifdef Q_OS_LINUX
    // The bus ends with the test, also when the test crashes.
    daemon.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
#endif
    // With --nofork the daemon stays this QProcess's own child, so terminate() reaches it.
    // --print-address writes the address line awaited below.
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
    if (!daemon.waitForStarted(5000))
        QSKIP("no dbus-daemon on this machine");
    QVERIFY(QTest::qWaitFor([this] { return daemon.canReadLine(); }, 5000));
    address = QString::fromLocal8Bit(daemon.readLine()).trimmed();
    QVERIFY(!address.isEmpty());
    // Read by the program's session bus connection when it is first made.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toLocal8Bit());
    // Opens the shared connection now, so an unreachable bus fails here rather than in a later
    // test.
    QVERIFY(QDBusConnection::sessionBus().isConnected());
}

void TestDesktopBus::cleanupTestCase() {
    QDBusConnection::disconnectFromBus(QStringLiteral("fake"));
    daemon.terminate();
    daemon.waitForFinished(5000);
}

// Runs after each test, even when a failed check returned early. That is why the fake is a member:
// a local one would be destroyed while its name was still on the bus.
void TestDesktopBus::cleanup() {
    if (!fakeService)
        return;
    UnregisterFake();
    QDBusConnection::disconnectFromBus(QStringLiteral("fake"));
    fakeService.reset();
}

bool TestDesktopBus::RegisterFake(TFakeNotifications& fake) {
    QDBusConnection bus = QDBusConnection::connectToBus(address, QStringLiteral("fake"));
    // The object goes first: whoever reacts to the service name appearing must already find
    // something at the path.
    return bus.registerObject(Path, &fake, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
           bus.registerService(Service);
}

void TestDesktopBus::UnregisterFake() {
    // Looks up the connection RegisterFake opened. If there is none, the calls below just fail,
    // and repeating them after a test has already unregistered does no harm.
    QDBusConnection bus(QStringLiteral("fake"));
    bus.unregisterService(Service);
    bus.unregisterObject(Path);
}

void TestDesktopBus::withoutServiceNothingIsSent() {
    TDesktopNotifications notifications;
    // Leaves time for a late answer from the bus; an immediate check could pass too early.
    QTest::qWait(300);
    QVERIFY(!notifications.Available());
    QVERIFY(!notifications.Notify(QStringLiteral("验证码 246810"), QStringLiteral("x"), 1));
}

void TestDesktopBus::serviceShowsNoticesAndReportsClicks_data() {
    QTest::addColumn<bool>("markup");
    QTest::addColumn<bool>("registeredFirst");
    QTest::addColumn<QString>("body");
    QTest::newRow("plain text, service there before") << false << true << "项目：A<b>&C\n号码：13800000001";
    QTest::newRow("markup, service comes later") << true << false << "项目：A&lt;b&gt;&amp;C\n号码：13800000001";
}

void TestDesktopBus::serviceShowsNoticesAndReportsClicks() {
    QFETCH(bool, markup);
    QFETCH(bool, registeredFirst);
    QFETCH(QString, body);
    fakeService = std::make_unique<TFakeNotifications>();
    TFakeNotifications& fake = *fakeService;
    // Must precede registration, as the capabilities may be asked for as soon as the service is
    // seen.
    if (markup)
        fake.capabilities << QStringLiteral("body-markup");
    if (registeredFirst)
        QVERIFY(RegisterFake(fake));
    auto notifications = std::make_unique<TDesktopNotifications>();
    if (!registeredFirst) {
        QTest::qWait(200);
        QVERIFY(!notifications->Available());
        QVERIFY(RegisterFake(fake));
    }
    QTRY_VERIFY(notifications->Available());
    // The capabilities come back on their own time.
    QTest::qWait(200);

    QSignalSpy clicked(notifications.get(), &TDesktopNotifications::Clicked);
    QVERIFY(
        notifications->Notify(QStringLiteral("验证码 246810"), QStringLiteral("项目：A<b>&C\n号码：13800000001"), 7));
    QTRY_COMPARE(fake.shown.size(), 1);
    QCOMPARE(fake.shown.front().summary, QStringLiteral("验证码 246810"));
    QCOMPARE(fake.shown.front().body, body);
    QVERIFY(fake.shown.front().actions.contains(QStringLiteral("default")));
    // The id reaches the sender before a click can.
    QTest::qWait(200);

    // Only the third signal may count. With one notice shown, nextId is 41: the first names the
    // unknown id 42, the second has the right id but another action.
    emit fake.ActionInvoked(fake.nextId + 1, QStringLiteral("default"));
    emit fake.ActionInvoked(fake.nextId, QStringLiteral("other"));
    emit fake.ActionInvoked(fake.nextId, QStringLiteral("default"));
    QTRY_COMPARE(clicked.size(), 1);
    // Leaves time for a surplus click to show up before counting again.
    QTest::qWait(200);
    QCOMPARE(clicked.size(), 1);
    // The click carries the caller's number 7, not the service's id 41.
    QCOMPARE(clicked.front().front().value<quint32>(), 7u);

    // A service that leaves is no longer sent to.
    UnregisterFake();
    QTRY_VERIFY(!notifications->Available());
    QVERIFY(!notifications->Notify(QStringLiteral("t"), QStringLiteral("b"), 8));
}

QTEST_MAIN(TestDesktopBus)
#include "TestDesktopBus.moc"

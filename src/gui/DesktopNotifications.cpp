/*
 * Sends notices to the desktop's notification service and turns a click on one back into the
 * number its caller gave. A bus watcher and one question at start drive SetAvailable, which
 * creates or deletes the proxy; whether the proxy exists is the whole record of availability.
 * Notify sends through it, and the reply files the service's id in notices, where the click
 * handler finds the caller's number. Replies and signals arrive through the event loop.
 */
#include "gui/DesktopNotifications.h"

#include <QDBusAbstractInterface>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QVariantMap>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
constexpr int KeptIds = 64;

} // namespace

// The service's signals reach Qt signals of the same name through this interface.
class TNotificationsProxy final : public QDBusAbstractInterface {
    Q_OBJECT
public:
    TNotificationsProxy(const QDBusConnection& bus, QObject* parent)
        : QDBusAbstractInterface(Service, Path, "org.freedesktop.Notifications", bus, parent) {}
    ~TNotificationsProxy() override = default;
    Q_DISABLE_COPY_MOVE(TNotificationsProxy)

signals:
    void ActionInvoked(uint id, const QString& actionKey);
};

TDesktopNotifications::TDesktopNotifications(QObject* parent) : QObject(parent) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return;
    // Without a session bus this point is not reached: proxy stays null and Notify returns false.
    // The watcher is set up before the question below, so a service that starts in between is not
    // missed.
    watcher = new QDBusServiceWatcher(
        Service, bus, QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] { SetAvailable(true); });
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] { SetAvailable(false); });
    // The watcher reports changes only, so a service that was already running has to be asked for.
    auto* asked =
        new QDBusPendingCallWatcher(bus.interface()->asyncCall(QStringLiteral("NameHasOwner"), Service), this);
    connect(asked, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<bool> reply = *call;
        if (!reply.isError() && reply.value())
            SetAvailable(true);
        call->deleteLater();
    });
}

TDesktopNotifications::~TDesktopNotifications() = default;

// The start question and the watcher may both report the same state; the early return keeps a
// repeat from dropping the filed ids or making a second proxy.
void TDesktopNotifications::SetAvailable(bool on) {
    if (on == Available())
        return;
    // Ids belong to one run of the service; a restarted one may hand out the same ids again, and
    // an old entry would then lead a click to the wrong notice.
    notices.clear();
    bMarkup = false;
    if (!on) {
        delete proxy;
        proxy = nullptr;
        return;
    }
    proxy = new TNotificationsProxy(QDBusConnection::sessionBus(), this);
    connect(proxy, &TNotificationsProxy::ActionInvoked, this, [this](uint id, const QString& actionKey) {
        // The service may also signal actions on other programs' notices; ids not filed here are
        // dropped.
        const auto found = notices.constFind(id);
        if (found != notices.constEnd() && actionKey == QStringLiteral("default"))
            emit Clicked(found.value());
    });
    auto* asked = new QDBusPendingCallWatcher(proxy->asyncCall(QStringLiteral("GetCapabilities")), this);
    connect(asked, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<QStringList> reply = *call;
        if (!reply.isError())
            bMarkup = reply.value().contains(QStringLiteral("body-markup"));
        call->deleteLater();
    });
}

bool TDesktopNotifications::Notify(const QString& title, const QString& body, quint32 notice) {
    if (!proxy)
        return false;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("orvane"));
    // The service expects a byte here; a plain int would go over the bus as another type.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(1));
    // A service that reads markup would take a project name with "<" or "&" for a tag.
    const QString shown = bMarkup ? body.toHtmlEscaped() : body;
    const QDBusPendingCall call = proxy->asyncCall(
        QStringLiteral("Notify"), QGuiApplication::applicationDisplayName(), 0u, QStringLiteral("orvane"), title, shown,
        QStringList{QStringLiteral("default"), QStringLiteral("显示")}, hints, -1);
    auto* sent = new QDBusPendingCallWatcher(call, this);
    connect(sent, &QDBusPendingCallWatcher::finished, this, [this, notice](QDBusPendingCallWatcher* done) {
        const QDBusPendingReply<uint> reply = *done;
        if (!reply.isError()) {
            // Bounds the map by dropping all of it: with 64 ids held, the next reply leaves just
            // its own, and clicks on older notices then do nothing.
            if (notices.size() >= KeptIds)
                notices.clear();
            notices.insert(reply.value(), notice);
        }
        done->deleteLater();
    });
    // True means sent, not shown: a later error reply only leaves the notice without a filed id.
    return true;
}

#include "DesktopNotifications.moc"

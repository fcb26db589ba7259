#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class QDBusServiceWatcher;
class TNotificationsProxy;

// The desktop's notification service (org.freedesktop.Notifications on the session bus). Every call is sent
// without waiting for its answer, and nothing is sent while the service is not known to be on the bus, so a
// desktop without one never holds the program up. Windows has no such service: there it is never available.
class TDesktopNotifications final : public QObject {
    Q_OBJECT
public:
    explicit TDesktopNotifications(QObject* parent = nullptr);
    ~TDesktopNotifications() override;
    Q_DISABLE_COPY_MOVE(TDesktopNotifications)

    // The service has been seen on the session bus.
    bool Available() const { return proxy != nullptr; }
    // Shows a notice with a default action; false, with nothing sent, when the service is not there.
    bool Notify(const QString& title, const QString& body, quint32 notice);

signals:
    // The user clicked the notice sent with this number.
    void Clicked(quint32 notice);

private:
    void SetAvailable(bool on);

    QDBusServiceWatcher* watcher = nullptr;
    TNotificationsProxy* proxy = nullptr;
    bool bMarkup = false;
    // The service's notice ids to the numbers they were sent with.
    QHash<quint32, quint32> notices;
};

// Windows has no notification service on a session bus: the service is never available there, so every code
// notice goes to the tray icon's balloon.
#include "gui/DesktopNotifications.h"

TDesktopNotifications::TDesktopNotifications(QObject* parent) : QObject(parent) {}

TDesktopNotifications::~TDesktopNotifications() = default;

bool TDesktopNotifications::Notify(const QString&, const QString&, quint32) { return false; }

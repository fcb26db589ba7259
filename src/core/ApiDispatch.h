#pragma once

#include <QHash>
#include <QString>
#include <functional>

// The message for a reply that is exactly one of the three common error tokens, else empty.
QString ApiErrorMessage(const QString& reply);

// The one table that maps an action name to the handler of its reply. Each feature registers its
// own handler where it is built; an action without a handler has its reply dropped.
class TApiDispatch final {
public:
    using THandler = std::function<void(const QString& reply)>;

    void Register(const QString& action, THandler handler);
    void Unregister(const QString& action);
    bool Has(const QString& action) const;
    // Calls the handler of action with reply; false when none is registered.
    bool Dispatch(const QString& action, const QString& reply) const;

private:
    QHash<QString, THandler> table;
};

#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

// The message for a reply that is exactly one of the three common error tokens, else empty.
QString ApiErrorMessage(const QString& reply);

// The one table that maps an action name to the handler of its reply. Each feature registers its
// own handler with itself as owner; when the owner is destroyed its handler goes with it, so a reply
// never reaches a frame that no longer exists. An action without a handler has its reply dropped.
class TApiDispatch final {
public:
    using THandler = std::function<void(const QString& reply)>;

    // A later registration of the same action replaces the earlier one.
    void Register(const QString& action, const QObject* owner, THandler handler);
    // Calls the handler of action with reply; false when none is registered or its owner is gone.
    bool Dispatch(const QString& action, const QString& reply);

    // What a feature undoes when its action was answered by an error token instead of reaching its handler (a button
    // it disabled for the request, say). Same ownership and replacement rules as Register.
    void RegisterErrorToken(const QString& action, const QObject* owner, std::function<void()> handler);
    bool DispatchErrorToken(const QString& action);

private:
    template <typename TFunction> struct TEntry {
        QPointer<const QObject> owner;
        TFunction handler;
    };
    QHash<QString, TEntry<THandler>> table;
    QHash<QString, TEntry<std::function<void()>>> errorTable;
};

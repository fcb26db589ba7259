#pragma once

#include "core/ApiCall.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

// The words the service answers in place of a result. The first three are errors common to every action.
enum class TServiceToken {
    None,
    AccountLocked,  // "account_is_locked"
    ParameterError, // "parameter_error"
    LoginError,     // "login_error"
    Message,        // "message": the rest of the reply is the service's own message
    NotHeld,        // "not_hold": the number is not (or no longer) rented by the account
    MaxCount,       // "max_count_disable"
    NoData,         // "no_data"
    MobileNotExists,
    MobileBusy
};

// The token that text is exactly; None for anything else, the same word with a blank after it included.
TServiceToken ServiceToken(const QString& text);
// The message of the three common error tokens, else empty; reply is compared as a whole.
QString ApiErrorMessage(const QString& reply);
// A reply that can never carry a result: an HTML document (a proxy's or web server's error page, whatever status it
// came with), or one whose first "|" field is one of the three common error tokens ("login_error|1").
bool IsFailureReply(const QString& reply);

// The one table that maps an action name to the handler of its reply. Each feature registers its
// own handler with itself as owner; when the owner is destroyed its handler goes with it, so a reply
// never reaches a frame that no longer exists. An action without a handler has its reply dropped.
class TApiDispatch final {
public:
    using THandler = std::function<void(const QString& reply, const TApiCall& call)>;
    using TReplyHandler = std::function<void(const QString& reply)>;
    using TErrorHandler = std::function<void(const TApiCall& call)>;

    // A later registration of the same action replaces the earlier one.
    void Register(const QString& action, const QObject* owner, THandler handler);
    // A handler that needs only the reply text.
    void Register(const QString& action, const QObject* owner, TReplyHandler handler);
    // Calls the handler of the call's action with reply; false when none is registered or its owner is gone.
    bool Dispatch(const TApiCall& call, const QString& reply);

    // What a feature undoes when its request was answered by an error token instead of reaching its handler (a
    // button it disabled, tasks it removed). Same ownership and replacement rules as Register.
    void RegisterErrorToken(const QString& action, const QObject* owner, TErrorHandler handler);
    void RegisterErrorToken(const QString& action, const QObject* owner, std::function<void()> handler);
    bool DispatchErrorToken(const TApiCall& call);

private:
    template <typename TFunction> struct TEntry {
        QPointer<const QObject> owner;
        TFunction handler;
    };
    QHash<QString, TEntry<THandler>> table;
    QHash<QString, TEntry<TErrorHandler>> errorTable;
};

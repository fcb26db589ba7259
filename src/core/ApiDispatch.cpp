/*
 * Hands replies and error tokens to the handler registered for the request's action, and
 * recognises the error words of the service. Replies and errors have separate tables, filled
 * through Insert and read through Find, where an entry counts only while its owner exists. The
 * dispatch methods return false when no such handler is found, which leaves the reaction to the
 * caller.
 */
#include "core/ApiDispatch.h"

#include "platform/SplitText.h"

namespace {

struct TTokenWord {
    const char16_t* Word;
    TServiceToken Token;
};

constexpr TTokenWord TokenWords[] = {
    {u"account_is_locked", TServiceToken::AccountLocked},
    {u"parameter_error", TServiceToken::ParameterError},
    {u"login_error", TServiceToken::LoginError},
    {u"message", TServiceToken::Message},
    {u"not_hold", TServiceToken::NotHeld},
    {u"max_count_disable", TServiceToken::MaxCount},
    {u"no_data", TServiceToken::NoData},
    {u"mobile_notexists", TServiceToken::MobileNotExists},
    {u"mobile_busy", TServiceToken::MobileBusy},
};

} // namespace

// The whole text must match, case included, so callers strip blanks and further parts first.
TServiceToken ServiceToken(const QString& text) {
    for (const TTokenWord& t : TokenWords)
        if (text == QStringView(t.Word))
            return t.Token;
    return TServiceToken::None;
}

// Only three of the known words have a message here. The others, such as "no_data", give an empty
// string, which IsFailureReply takes as no failure.
QString ApiErrorMessage(const QString& reply) {
    switch (ServiceToken(reply)) {
    case TServiceToken::AccountLocked:
        return QStringLiteral("用户已被锁定！");
    case TServiceToken::ParameterError:
        return QStringLiteral("参数错误！");
    case TServiceToken::LoginError:
        return QStringLiteral("登录错误！");
    default:
        return {};
    }
}

bool IsFailureReply(const QString& reply) {
    // The service speaks plain text; a reply that opens with a tag is a page that something in between served.
    const QString lead = TrimBlanks(reply.left(64));
    if (lead.startsWith(u'<'))
        return true;
    // Only the part before the first bar is tested: "login_error|x" is a failure, "no_data|x" is
    // not.
    const qsizetype bar = reply.indexOf(u'|');
    return !ApiErrorMessage(TrimBlanks(bar < 0 ? reply : reply.left(bar))).isEmpty();
}

namespace {

template <typename TTable, typename TFunction>
void Insert(TTable& table, const QString& action, const QObject* owner, TFunction handler) {
    // A null owner would look like a destroyed one in Find, so such an entry is not stored.
    if (!owner || !handler)
        return;
    table.insert(action, {owner, std::move(handler)});
}

// The live handler of action, copied so that it stays alive even if it re-registers itself while running.
template <typename TTable> auto Find(TTable& table, const QString& action) -> decltype(table.begin()->handler) {
    const auto it = table.find(action);
    if (it == table.end())
        return {};
    // Entries of destroyed owners are removed here, at the next lookup of their action, and not at
    // the moment of destruction.
    if (it->owner.isNull()) {
        table.erase(it);
        return {};
    }
    return it->handler;
}

} // namespace

void TApiDispatch::Register(const QString& action, const QObject* owner, THandler handler) {
    Insert(table, action, owner, std::move(handler));
}

void TApiDispatch::Register(const QString& action, const QObject* owner, TReplyHandler handler) {
    // Must be tested before wrapping: the lambda below is never empty, so Insert would accept it
    // and the call of the empty handler would throw.
    if (!handler)
        return;
    Insert(table, action, owner, THandler([handler = std::move(handler)](const QString& reply, const TApiCall&) {
               handler(reply);
           }));
}

bool TApiDispatch::Dispatch(const TApiCall& call, const QString& reply) {
    const THandler handler = Find(table, call.Action);
    if (!handler)
        return false;
    handler(reply, call);
    return true;
}

void TApiDispatch::RegisterErrorToken(const QString& action, const QObject* owner, TErrorHandler handler) {
    Insert(errorTable, action, owner, std::move(handler));
}

void TApiDispatch::RegisterErrorToken(const QString& action, const QObject* owner, std::function<void()> handler) {
    // As in Register, an empty handler could no longer be recognised once it is wrapped.
    if (!handler)
        return;
    Insert(errorTable, action, owner, TErrorHandler([handler = std::move(handler)](const TApiCall&) { handler(); }));
}

bool TApiDispatch::DispatchErrorToken(const TApiCall& call) {
    // The handler is chosen by the action alone; it learns which request failed, but not which
    // error word came.
    const TErrorHandler handler = Find(errorTable, call.Action);
    if (!handler)
        return false;
    handler(call);
    return true;
}

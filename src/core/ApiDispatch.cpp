#include "core/ApiDispatch.h"

QString ApiErrorMessage(const QString& reply) {
    if (reply == QStringLiteral("account_is_locked"))
        return QStringLiteral("用户已被锁定！");
    if (reply == QStringLiteral("parameter_error"))
        return QStringLiteral("参数错误！");
    if (reply == QStringLiteral("login_error"))
        return QStringLiteral("登录错误！");
    return {};
}

namespace {

template <typename TTable, typename TFunction>
void Insert(TTable& table, const QString& action, const QObject* owner, TFunction handler) {
    if (!owner || !handler)
        return;
    table.insert(action, {owner, std::move(handler)});
}

// The live handler of action, copied so that it stays alive even if it re-registers itself while running.
template <typename TTable> auto Find(TTable& table, const QString& action) -> decltype(table.begin()->handler) {
    const auto it = table.find(action);
    if (it == table.end())
        return {};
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

bool TApiDispatch::Dispatch(const QString& action, const QString& reply) {
    const THandler handler = Find(table, action);
    if (!handler)
        return false;
    handler(reply);
    return true;
}

void TApiDispatch::RegisterErrorToken(const QString& action, const QObject* owner, std::function<void()> handler) {
    Insert(errorTable, action, owner, std::move(handler));
}

bool TApiDispatch::DispatchErrorToken(const QString& action) {
    const std::function<void()> handler = Find(errorTable, action);
    if (!handler)
        return false;
    handler();
    return true;
}

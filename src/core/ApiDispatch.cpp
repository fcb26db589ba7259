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

void TApiDispatch::Register(const QString& action, THandler handler) { table.insert(action, std::move(handler)); }

void TApiDispatch::Unregister(const QString& action) { table.remove(action); }

bool TApiDispatch::Has(const QString& action) const { return table.contains(action); }

bool TApiDispatch::Dispatch(const QString& action, const QString& reply) const {
    const auto it = table.constFind(action);
    if (it == table.constEnd() || !*it)
        return false;
    // A copy keeps the handler alive even if it re-registers itself while running.
    const THandler handler = *it;
    handler(reply);
    return true;
}

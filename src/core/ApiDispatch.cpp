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

void TApiDispatch::Register(const QString& action, const QObject* owner, THandler handler) {
    if (!owner || !handler)
        return;
    table.insert(action, TEntry{owner, std::move(handler)});
}

bool TApiDispatch::Dispatch(const QString& action, const QString& reply) {
    const auto it = table.find(action);
    if (it == table.end())
        return false;
    if (it->owner.isNull()) {
        table.erase(it);
        return false;
    }
    // A copy keeps the handler alive even if it re-registers itself while running.
    const THandler handler = it->handler;
    handler(reply);
    return true;
}

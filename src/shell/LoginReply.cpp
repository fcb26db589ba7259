#include "shell/LoginReply.h"

#include "core/ApiDispatch.h"
#include "platform/SplitText.h"

#include <QStringList>

std::optional<QString> ParseLoginReply(const QString& reply) {
    // "login_error|1", "message|系统维护中" or an error page are no login, whatever follows their "|".
    if (!reply.contains(u'|') || IsFailureReply(reply))
        return std::nullopt;
    const QStringList fields = SplitDelimited(reply, u'|');
    if (!fields.isEmpty() && ServiceToken(fields[0]) == TServiceToken::Message)
        return std::nullopt;
    if (fields.size() < 2 || fields[1].isEmpty())
        return std::nullopt;
    return fields[1];
}

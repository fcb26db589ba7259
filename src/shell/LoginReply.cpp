#include "shell/LoginReply.h"

#include "platform/SplitText.h"

#include <QStringList>

std::optional<QString> ParseLoginReply(const QString& reply) {
    if (!reply.contains(u'|'))
        return std::nullopt;
    const QStringList fields = SplitDelimited(reply, u'|');
    if (fields.size() < 2 || fields[1].isEmpty())
        return std::nullopt;
    return fields[1];
}

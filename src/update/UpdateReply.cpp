/*
 * Builds the address of an update check and turns the server's text reply into an offer, or into
 * nothing when it holds none.
 */
#include "update/UpdateReply.h"

#include "platform/SplitText.h"

#include <QStringList>

namespace {

// Blanks and control characters, as the reply's emptiness test counts them.
bool IsBlank(QChar c) { return c.unicode() <= 32; }

// Empty text counts as blank too.
bool IsBlankText(const QString& text) {
    for (QChar c : text)
        if (!IsBlank(c))
            return false;
    return true;
}

QString AddressOf(const QString& field) {
    return field.contains(QStringLiteral("http://")) ? field : QString();
}

} // namespace

QString UpdateCheckHost(const QString& host, const QString& ver, const QString& stype) {
    return host + QStringLiteral("client.aspx?v=") + ver + QStringLiteral("&t=") + stype;
}

QString UpdateCheckUrl(const QString& checkHost, const QString& updaterVersion) {
    return checkHost + QStringLiteral("&u=") + updaterVersion;
}

std::optional<TGetUpInfo> ParseUpdateReply(const QString& reply) {
    if (IsBlankText(reply))
        return std::nullopt;
    const QStringList fields = SplitDelimited(reply, u'`');
    if (fields.size() < 2)
        return std::nullopt;
    // Fields past the second are ignored, and a reply whose two fields hold no address still gives
    // an offer with both strings empty.
    return TGetUpInfo{AddressOf(fields.at(0)), AddressOf(fields.at(1))};
}

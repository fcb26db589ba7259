// The system's proxy on Linux: the environment variables that curl itself reads, resolved here so that the
// user can be told which proxy failed.
#include "platform/HttpProxy.h"

#include <QStringList>
#include <QUrl>

namespace {

QString Env(const char* lower, const char* upper) {
    QString value = qEnvironmentVariable(lower);
    if (value.isEmpty() && upper != nullptr)
        value = qEnvironmentVariable(upper);
    return value.trimmed();
}

bool ParseIpv4(const QString& text, quint32& address) {
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    address = 0;
    for (const QString& part : parts) {
        bool ok = false;
        const uint v = part.toUInt(&ok, 10);
        if (!ok || v > 255 || part.isEmpty())
            return false;
        address = (address << 8) | v;
    }
    return true;
}

// One entry of no_proxy against a host: "*", a domain (with or without its leading dot) that the host is or lies
// in, an address, or an IPv4 range in CIDR form.
bool NoProxyEntryMatches(QString entry, const QString& host) {
    entry = entry.trimmed().toLower();
    if (entry.isEmpty())
        return false;
    if (entry == u"*")
        return true;
    if (entry.startsWith(u'[') && entry.endsWith(u']'))
        entry = entry.mid(1, entry.size() - 2);
    if (const qsizetype slash = entry.indexOf(u'/'); slash > 0) {
        quint32 net = 0;
        quint32 addr = 0;
        bool ok = false;
        const int bits = entry.mid(slash + 1).toInt(&ok);
        if (!ok || bits < 0 || bits > 32 || !ParseIpv4(entry.left(slash), net) || !ParseIpv4(host, addr))
            return false;
        const quint32 mask = bits == 0 ? 0 : ~quint32(0) << (32 - bits);
        return (net & mask) == (addr & mask);
    }
    if (entry.startsWith(u'.'))
        entry = entry.mid(1);
    return host == entry || host.endsWith(u'.' + entry);
}

} // namespace

TProxyRoute SystemProxyFor(const QString& url) {
    const QUrl target(url);
    const QString host = target.host().toLower();
    const QString noProxy = Env("no_proxy", "NO_PROXY");
    for (const QString& entry : noProxy.split(u',', Qt::SkipEmptyParts))
        if (NoProxyEntryMatches(entry, host))
            return {};
    // Like curl, only the lower-case http_proxy counts for http: a CGI environment can set HTTP_PROXY from a
    // request header.
    QString value = target.scheme() == u"https" ? Env("https_proxy", "HTTPS_PROXY") : Env("http_proxy", nullptr);
    if (value.isEmpty())
        value = Env("all_proxy", "ALL_PROXY");
    if (value.isEmpty())
        return {};
    if (!value.contains(QStringLiteral("://")))
        value.prepend(QStringLiteral("http://"));
    const QUrl proxy(value);
    if (!proxy.isValid() || proxy.host().isEmpty())
        return {};
    const QString scheme = proxy.scheme().toLower();
    TProxyRoute route;
    const int port = proxy.port(1080);
    QString kind = QStringLiteral("HTTP");
    if (scheme.startsWith(u"socks5"))
        kind = QStringLiteral("SOCKS5");
    else if (scheme.startsWith(u"socks4"))
        kind = QStringLiteral("SOCKS4");
    else if (scheme == u"https")
        kind = QStringLiteral("HTTPS");
    const QString hostText = proxy.host().contains(u':') ? u'[' + proxy.host() + u']' : proxy.host();
    route.name = QStringLiteral("%1 %2:%3").arg(kind, hostText).arg(port);
    route.url = QStringLiteral("%1://%2:%3").arg(scheme, hostText).arg(port).toUtf8();
    if (!proxy.userName().isEmpty()) {
        route.user = proxy.userName(QUrl::FullyDecoded).toUtf8();
        route.password = proxy.password(QUrl::FullyDecoded).toUtf8();
    }
    return route;
}

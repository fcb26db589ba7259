#include "platform/HttpProxy.h"

#include <QUrl>

#include <mutex>

namespace {

std::mutex& ProxyLock() {
    static std::mutex lock;
    return lock;
}

THttpProxy& Proxy() {
    static THttpProxy proxy;
    return proxy;
}

// A host name or an IP address, nothing that could carry a user, a path or a second address into curl's URL.
bool PlainHost(const QString& host) {
    if (host.isEmpty() || host.size() > 253)
        return false;
    for (const QChar c : host) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'.' ||
                        u == u'-' || u == u'_' || u == u':';
        if (!ok)
            return false;
    }
    return true;
}

QString HostForUrl(const QString& host) {
    return host.contains(u':') ? u'[' + host + u']' : host;
}

} // namespace

void SetHttpProxy(const THttpProxy& proxy) {
    const std::lock_guard<std::mutex> hold(ProxyLock());
    Proxy() = proxy;
}

THttpProxy CurrentHttpProxy() {
    const std::lock_guard<std::mutex> hold(ProxyLock());
    return Proxy();
}

QString ProxyDisplayName(TProxyType type, const QString& host, int port) {
    const QString kind = type == TProxyType::Socks5 ? QStringLiteral("SOCKS5") : QStringLiteral("HTTP");
    return QStringLiteral("%1 %2:%3").arg(kind, HostForUrl(host)).arg(port);
}

TProxyRoute ProxyRouteFor(const QString& url, const THttpProxy& proxy) {
    switch (proxy.mode) {
    case TProxyMode::None:
        return {};
    case TProxyMode::System:
        return SystemProxyFor(url);
    case TProxyMode::Manual:
        break;
    }
    TProxyRoute route;
    route.name = ProxyDisplayName(proxy.type, proxy.host, proxy.port);
    // socks5h: the proxy resolves the server's name, as a network that needs a proxy often has no name service of
    // its own for the outside.
    const QString scheme = proxy.type == TProxyType::Socks5 ? QStringLiteral("socks5h") : QStringLiteral("http");
    if (PlainHost(proxy.host) && proxy.port > 0 && proxy.port <= 65535)
        route.url = QStringLiteral("%1://%2:%3").arg(scheme, HostForUrl(proxy.host)).arg(proxy.port).toUtf8();
    else
        // A proxy that cannot be written as an address is one that cannot be reached; never a silent direct path.
        route.url = QByteArrayLiteral("http://invalid.invalid:1");
    if (!proxy.user.isEmpty()) {
        route.user = proxy.user.toUtf8();
        route.password = proxy.password.toUtf8();
    }
    return route;
}

bool ProxyHostAcceptable(const QString& host) {
    return PlainHost(host);
}

QByteArray ProxyToText(const THttpProxy& proxy) {
    // Line breaks cannot be part of any field the dialog accepts; they are dropped so a field can never shift.
    const auto field = [](const QString& text) { return text.toUtf8().replace('\n', "").replace('\r', ""); };
    return QByteArray::number(static_cast<int>(proxy.mode)) + '\n' + QByteArray::number(static_cast<int>(proxy.type)) +
           '\n' + field(proxy.host) + '\n' + QByteArray::number(proxy.port) + '\n' + field(proxy.user) + '\n' +
           field(proxy.password);
}

THttpProxy ProxyFromText(const QByteArray& text) {
    const QList<QByteArray> lines = text.split('\n');
    THttpProxy proxy;
    if (lines.size() != 6)
        return proxy;
    bool ok = false;
    const int mode = lines[0].toInt(&ok);
    if (!ok || mode < 0 || mode > 2)
        return proxy;
    proxy.mode = static_cast<TProxyMode>(mode);
    proxy.type = lines[1] == "1" ? TProxyType::Socks5 : TProxyType::Http;
    proxy.host = QString::fromUtf8(lines[2]);
    proxy.port = lines[3].toInt();
    proxy.user = QString::fromUtf8(lines[4]);
    proxy.password = QString::fromUtf8(lines[5]);
    return proxy;
}

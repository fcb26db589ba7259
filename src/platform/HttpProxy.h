#pragma once

#include <QByteArray>
#include <QString>

// How requests reach the network. System means what the desktop says (on Linux the proxy variables of the
// environment, as curl reads them); Manual is a proxy the user named.
enum class TProxyMode { None = 0, System = 1, Manual = 2 };
enum class TProxyType { Http = 0, Socks5 = 1 };

struct THttpProxy {
    TProxyMode mode = TProxyMode::System;
    TProxyType type = TProxyType::Http;
    QString host;
    int port = 0;
    QString user;     // empty: no proxy authentication
    QString password; // used only with a user

    bool operator==(const THttpProxy&) const = default;
};

// The proxy one request goes through; an empty url means a direct connection.
struct TProxyRoute {
    QByteArray url;  // curl's form ("http://host:port", "socks5h://host:port"), never with credentials
    QByteArray user; // empty: none
    QByteArray password;
    QString name; // what the user is told: "HTTP host:port" or "SOCKS5 host:port"
    bool Direct() const { return url.isEmpty(); }
};

// What went wrong with the proxy itself, when a request failed there rather than at the server.
enum class TProxyFault {
    None,
    Unreachable,  // the proxy could not be resolved or connected to
    AuthRequired, // it wants a user and password and none was given
    AuthRejected, // it refused the user and password given
    TargetFailed, // it was reached but could not reach the server
    Refused       // it turned the request down, or what answers there does not speak the proxy's protocol
};

// The proxy every request set up from now on uses, in any thread; requests already under way keep theirs.
void SetHttpProxy(const THttpProxy& proxy);
THttpProxy CurrentHttpProxy();

// Where a request to url goes with proxy: Manual always through the named proxy; System as the desktop
// says for that address (which may be direct); None direct.
TProxyRoute ProxyRouteFor(const QString& url, const THttpProxy& proxy);

// "HTTP host:port" or "SOCKS5 host:port"; an IPv6 host is bracketed.
QString ProxyDisplayName(TProxyType type, const QString& host, int port);

// The system's proxy for url: the platform's own rule (Linux: the curl variables http_proxy, https_proxy,
// all_proxy, no_proxy and their upper-case forms, as curl reads them). Direct when none applies.
TProxyRoute SystemProxyFor(const QString& url);

// A host the dialog may keep: a name or an address, without blanks, "@", "/" or anything else an address of
// another form would need.
bool ProxyHostAcceptable(const QString& host);

// The proxy as one text, for handing it to the plug-in, which keeps a proxy of its own: six lines (mode, type, host,
// port, user, password) in UTF-8. A text that is not of that form reads as the default (the system's proxy).
QByteArray ProxyToText(const THttpProxy& proxy);
THttpProxy ProxyFromText(const QByteArray& text);

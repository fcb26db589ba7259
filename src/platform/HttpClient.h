#pragma once

#include "platform/HttpProxy.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <functional>

// One HTTP exchange. HttpPerform opens a connection of its own for every exchange; the request engine
// (platform/HttpEngine.h) lets an exchange with reuseConnection ride on an idle kept-alive connection.
struct THttpRequest {
    QString url;               // sent as it is: the caller has already encoded it
    QByteArray method = "GET"; // "GET" or "POST"
    QByteArray body;           // POST body
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray userAgent;              // empty: no User-Agent header at all
    bool http10 = false;               // HTTP/1.0 request (otherwise HTTP/1.1)
    int connectTimeoutMs = 5000;       // 0: curl's default
    int stallTimeoutMs = 120000;       // no byte for this long ends the request as failed; 0: none
    int totalTimeoutMs = 0;            // 0: none
    qint64 maxBytes = 4 * 1024 * 1024; // a longer body fails the request; 0: no cap
    bool anyStatus = false;            // true: an HTTP error status still counts as a complete response
    // false: a fresh connection, closed afterwards. libcurl silently re-sends a request whose reused connection
    // turned out dead, so only requests that may safely arrive twice may set it.
    bool reuseConnection = false;
    int maxRedirects = 0;                       // redirects followed, to http:// addresses only; 0: none
    bool acceptEncoding = false;                // offer every compression curl can undo
    const std::atomic<bool>* abandon = nullptr; // set -> the transfer stops at once
    // Optional; called on the calling thread of HttpPerform whenever the received count changes. total is 0 while
    // unknown. The request engine never calls it.
    std::function<void(qint64 received, qint64 total)> progress;
};

// ok is true only for a complete response (status below 400, or any status with anyStatus). On failure
// status and body keep whatever arrived, for diagnostics; error says what went wrong.
struct THttpResponse {
    bool ok = false;
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QString error;
    int connects = 0; // connections the exchange had to open; 0 when an idle one carried it
    // Set when the exchange failed at the proxy rather than at the server; proxyName names the proxy then.
    TProxyFault proxyFault = TProxyFault::None;
    QString proxyName;
};

// Performs the exchange on the calling thread. Never throws; redirects are not followed.
THttpResponse HttpPerform(const THttpRequest& request);

// Body as text: the charset the Content-Type declares; without one (or with one nobody knows), a byte-order
// mark, else UTF-8 when the bytes are valid UTF-8, else the ANSI code page (GBK).
QString DecodeHttpText(const QByteArray& body, const QByteArray& contentType);

// A page's body as text: like DecodeHttpText, but when the Content-Type names no charset, one that the page
// declares in its own meta tag counts as declared.
QString DecodeHtmlPage(const QByteArray& body, const QByteArray& contentType);

// An API GET: connect time-out as given, stall limit 120 s, the default reply cap; the decoded text, or the
// empty text on any failure.
QString HttpGetText(const QString& url, int connectTimeoutMs, const std::atomic<bool>* abandon = nullptr);

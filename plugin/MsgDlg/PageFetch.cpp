/*
 * Fetches one http page and turns it into text. FetchPage makes no request for an address that
 * IsHttpAddress rejects. A failed transfer or a status outside 200 to 299 returns the reply before
 * ok, text or html is set. On success the body goes through DecodePageText, and html tells whether
 * it counts as markup.
 */
#include "PageFetch.h"

#include "platform/HttpClient.h"

#include <QUrl>

namespace {

// An information page is a few kilobytes; the cap only stops a wrong address from filling memory.
constexpr qint64 kMaxPageBytes = 2 * 1024 * 1024;
constexpr int kConnectTimeoutMs = 10000;
constexpr int kTotalTimeoutMs = 30000;
constexpr int kMaxRedirects = 5;

} // namespace

// The scheme must be exactly http, so an https address is refused as well.
bool IsHttpAddress(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme() == QLatin1String("http") && !parsed.host().isEmpty();
}

QString DecodePageText(const QByteArray& body, const QByteArray& contentType) {
    return DecodeHtmlPage(body, contentType);
}

TPageReply FetchPage(const QString& url, const std::atomic<bool>& abandon) {
    TPageReply reply;
    if (!IsHttpAddress(url))
        return reply;
    THttpRequest request;
    // toEncoded gives percent-encoded ASCII, so the Latin-1 conversion loses nothing.
    request.url = QString::fromLatin1(QUrl(url).toEncoded());
    request.connectTimeoutMs = kConnectTimeoutMs;
    request.totalTimeoutMs = kTotalTimeoutMs;
    request.maxBytes = kMaxPageBytes;
    request.maxRedirects = kMaxRedirects;
    request.acceptEncoding = true;
    request.abandon = &abandon;
    const THttpResponse response = HttpPerform(request);
    if (!response.ok || response.status < 200 || response.status > 299)
        return reply;
    reply.ok = true;
    reply.text = DecodePageText(response.body, response.contentType);
    // Without a content type, a first non-blank character of < marks the text as HTML.
    reply.html = response.contentType.isEmpty() ? reply.text.trimmed().startsWith(QLatin1Char('<'))
                                                : response.contentType.toLower().contains("html");
    return reply;
}

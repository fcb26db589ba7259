#include "PageFetch.h"

#include <QStringDecoder>
#include <QUrl>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

// An information page is a few kilobytes; the cap only stops a wrong address from filling memory.
constexpr qsizetype kMaxPageBytes = 2 * 1024 * 1024;
constexpr long kConnectTimeoutMs = 10000;
constexpr long kTotalTimeoutMs = 30000;

struct TTransfer {
    const std::atomic<bool>* abandon = nullptr;
    QByteArray body;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<TTransfer*>(user);
    const size_t bytes = size * count;
    if (transfer->body.size() + static_cast<qsizetype>(bytes) > kMaxPageBytes)
        return 0; // a short count fails the transfer
    transfer->body.append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<TTransfer*>(user)->abandon->load() ? 1 : 0;
}

struct TEasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

QByteArray CharsetOf(const QByteArray& contentType) {
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts.at(i).trimmed();
        const qsizetype eq = part.indexOf('=');
        if (eq < 0 || part.left(eq).trimmed().toLower() != "charset")
            continue;
        QByteArray value = part.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value.trimmed();
    }
    return {};
}

} // namespace

bool IsHttpAddress(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme() == QLatin1String("http") && !parsed.host().isEmpty();
}

QString DecodePageText(const QByteArray& body, const QByteArray& contentType) {
    const QByteArray charset = CharsetOf(contentType);
    if (!charset.isEmpty()) {
        QStringDecoder declared(charset.constData());
        if (declared.isValid())
            return declared.decode(body);
    }
    QStringDecoder detected = QStringDecoder::decoderForHtml(body);
    if (detected.isValid()) {
        const QString text = detected.decode(body);
        const bool utf8 = QByteArray(detected.name()).compare("UTF-8", Qt::CaseInsensitive) == 0;
        if (!utf8 || !detected.hasError())
            return text;
    }
    QStringDecoder gbk("GBK");
    return gbk.isValid() ? QString(gbk.decode(body)) : QString::fromLatin1(body);
}

TPageReply FetchPage(const QString& url, const std::atomic<bool>& abandon) {
    TPageReply reply;
    if (!IsHttpAddress(url))
        return reply;
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<CURL, TEasyDeleter> easy(curl_easy_init());
    if (!easy)
        return reply;
    CURL* e = easy.get();
    TTransfer transfer;
    transfer.abandon = &abandon;
    const QByteArray address = QUrl(url).toEncoded();
    curl_easy_setopt(e, CURLOPT_URL, address.constData());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, kTotalTimeoutMs);
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxPageBytes));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
    if (curl_easy_perform(e) != CURLE_OK)
        return reply;
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299)
        return reply;
    const char* type = nullptr;
    curl_easy_getinfo(e, CURLINFO_CONTENT_TYPE, &type);
    const QByteArray contentType = type ? QByteArray(type) : QByteArray();
    reply.ok = true;
    reply.text = DecodePageText(transfer.body, contentType);
    reply.html = contentType.isEmpty() ? reply.text.trimmed().startsWith(QLatin1Char('<'))
                                       : contentType.toLower().contains("html");
    return reply;
}

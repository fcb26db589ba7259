#include "platform/HttpClient.h"

#include "platform/AnsiCodec.h"

#include <QStringDecoder>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace {

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TTransfer {
    const THttpRequest* request = nullptr;
    QByteArray body;
    bool overCap = false;
    bool abandoned = false;
    qint64 lastReceived = -1;
    qint64 lastTotal = -1;

    bool AbandonRequested() const { return request->abandon != nullptr && request->abandon->load(); }
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<TTransfer*>(user);
    const size_t bytes = size * count;
    const qint64 cap = transfer->request->maxBytes;
    if (cap > 0 && transfer->body.size() + static_cast<qint64>(bytes) > cap) {
        transfer->overCap = true;
        return 0; // any count other than the one offered fails the transfer
    }
    transfer->body.append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

int OnProgress(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<TTransfer*>(user);
    if (transfer->AbandonRequested()) {
        transfer->abandoned = true;
        return 1;
    }
    const auto& progress = transfer->request->progress;
    if (progress && (downloaded != transfer->lastReceived || downloadTotal != transfer->lastTotal)) {
        transfer->lastReceived = downloaded;
        transfer->lastTotal = downloadTotal;
        progress(downloaded, downloadTotal);
    }
    return 0;
}

struct TEasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct TMultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct TListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The charset parameter of a Content-Type value, lower case, without quotes; empty when there is none.
QByteArray CharsetOf(const QByteArray& contentType) {
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts.at(i).trimmed();
        const qsizetype eq = part.indexOf('=');
        if (eq < 0 || part.left(eq).trimmed().toLower() != "charset") {
            continue;
        }
        QByteArray value = part.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
            value = value.mid(1, value.size() - 2);
        }
        return value.trimmed().toLower();
    }
    return {};
}

QString DecodeWith(QStringDecoder& decoder, const QByteArray& body, bool* hadError = nullptr) {
    QString text = decoder.decode(body);
    if (hadError != nullptr) {
        *hadError = decoder.hasError();
    }
    return text;
}

} // namespace

THttpResponse HttpPerform(const THttpRequest& request) {
    THttpResponse response;
    InitCurlOnce();

    std::unique_ptr<CURL, TEasyDeleter> easy(curl_easy_init());
    std::unique_ptr<CURLM, TMultiDeleter> multi(curl_multi_init());
    if (!easy || !multi) {
        response.error = QStringLiteral("the HTTP client could not be created");
        return response;
    }
    CURL* e = easy.get();

    TTransfer transfer;
    transfer.request = &request;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray url = request.url.toUtf8();

    curl_easy_setopt(e, CURLOPT_URL, url.constData());
    curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, request.http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
    if (request.connectTimeoutMs > 0) {
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeoutMs));
    }
    if (request.stallTimeoutMs > 0) {
        // curl measures stalls in whole seconds; a partial second is rounded up so no limit becomes zero.
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>((request.stallTimeoutMs + 999) / 1000));
    }
    if (request.totalTimeoutMs > 0) {
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(request.totalTimeoutMs));
    }
    if (request.maxBytes > 0) {
        // Fails at once when the declared length is over the cap; the write callback catches the rest.
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBytes));
    }
    if (!request.userAgent.isEmpty()) {
        curl_easy_setopt(e, CURLOPT_USERAGENT, request.userAgent.constData());
    }

    const QByteArray method = request.method.toUpper();
    if (method == "POST") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.constData());
    } else if (method != "GET") {
        response.error = QStringLiteral("unsupported HTTP method %1").arg(QString::fromLatin1(request.method));
        return response;
    }

    std::unique_ptr<curl_slist, TListDeleter> headers;
    auto addHeader = [&headers](const QByteArray& line) {
        curl_slist* grown = curl_slist_append(headers.get(), line.constData());
        if (grown != nullptr) {
            (void)headers.release();
            headers.reset(grown);
        }
    };
    for (const auto& header : request.headers) {
        addHeader(header.first + ": " + header.second);
    }
    if (method == "POST") {
        // A waiting "100 Continue" round trip only slows a small POST down; some servers never answer it.
        addHeader("Expect:");
    }
    if (headers) {
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    }

    CURLcode result = CURLE_OK;
    bool finished = false;
    bool abandoned = false;
    curl_multi_add_handle(multi.get(), e);
    while (true) {
        int running = 0;
        const CURLMcode step = curl_multi_perform(multi.get(), &running);
        if (step != CURLM_OK) {
            response.error = QString::fromUtf8(curl_multi_strerror(step));
            break;
        }
        if (running == 0) {
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == e) {
                    result = message->data.result;
                    finished = true;
                }
            }
            break;
        }
        // The flag is also read here, so an abandon takes effect within one short poll even while curl is
        // waiting for a connection or a reply.
        if (transfer.AbandonRequested()) {
            abandoned = true;
            break;
        }
        const int waitMs = request.abandon != nullptr ? 50 : 1000;
        if (curl_multi_poll(multi.get(), nullptr, 0, waitMs, nullptr) != CURLM_OK) {
            response.error = QStringLiteral("waiting for the connection failed");
            break;
        }
    }
    curl_multi_remove_handle(multi.get(), e);

    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    const char* contentType = nullptr;
    if (curl_easy_getinfo(e, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType != nullptr) {
        response.contentType = QByteArray(contentType);
    }
    response.body = std::move(transfer.body);

    if (abandoned || transfer.abandoned) {
        response.error = QStringLiteral("the request was abandoned");
        return response;
    }
    if (!finished) {
        if (response.error.isEmpty()) {
            response.error = QStringLiteral("the request did not finish");
        }
        return response;
    }
    if (transfer.overCap || result == CURLE_FILESIZE_EXCEEDED) {
        response.error = QStringLiteral("the reply is longer than %1 bytes").arg(request.maxBytes);
        return response;
    }
    if (result != CURLE_OK) {
        response.error =
            errorBuffer[0] != '\0' ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(curl_easy_strerror(result));
        return response;
    }
    if (response.status >= 400 && !request.anyStatus) {
        response.error = QStringLiteral("HTTP status %1").arg(response.status);
        return response;
    }
    response.ok = true;
    return response;
}

QString DecodeHttpText(const QByteArray& body, const QByteArray& contentType) {
    QByteArray charset = CharsetOf(contentType);
    // Servers that declare GB2312 nearly always send GBK, its superset; the strict codec would garble it.
    if (charset == "gb2312" || charset == "gb_2312-80" || charset == "x-gbk" || charset == "cp936") {
        charset = "GBK";
    }
    if (!charset.isEmpty()) {
        QStringDecoder declared(charset.constData());
        if (declared.isValid()) {
            return DecodeWith(declared, body);
        }
    }
    if (body.startsWith("\xEF\xBB\xBF")) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        return DecodeWith(utf8, body);
    }
    if (body.startsWith("\xFF\xFE") || body.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(QStringDecoder::Utf16);
        return DecodeWith(utf16, body);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    bool invalid = false;
    QString text = DecodeWith(utf8, body, &invalid);
    if (!invalid) {
        return text;
    }
    return FromAnsi(body);
}

QString HttpGetText(const QString& url, int connectTimeoutMs, const std::atomic<bool>* abandon) {
    THttpRequest request;
    request.url = url;
    request.connectTimeoutMs = connectTimeoutMs;
    request.abandon = abandon;
    const THttpResponse response = HttpPerform(request);
    if (!response.ok) {
        return {};
    }
    return DecodeHttpText(response.body, response.contentType);
}

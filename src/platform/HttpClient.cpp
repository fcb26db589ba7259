/*
 * Runs one HTTP exchange to its end on the calling thread and turns reply bodies into text.
 * HttpPerform has a THttpTransfer set up a curl easy handle, drives it through a multi handle made
 * for this exchange so that it can stop between polls, and lets the transfer build the response.
 * DecodeHttpText goes by the declared charset, then a byte-order mark, then whether the bytes are
 * valid UTF-8, and falls back to FromAnsi. DecodeHtmlPage looks into the page for a charset first,
 * and HttpGetText joins fetching and decoding.
 */
#include "platform/HttpClient.h"

#include "platform/AnsiCodec.h"
#include "platform/HttpTransfer.h"

#include <QStringDecoder>

#include <cctype>
#include <memory>

namespace {

struct TEasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct TMultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

// The charset parameter of a Content-Type value, lower case, without quotes; empty when there is none.
QByteArray CharsetOf(const QByteArray& contentType) {
    const QList<QByteArray> parts = contentType.split(';');
    // Part 0 is the media type, so the search starts at 1. For example, text/html; Charset="UTF-8"
    // gives utf-8.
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

// The charset a page names in its first meta tag that has one (<meta charset=...> or the http-equiv form);
// empty when none does within the head's usual reach.
QByteArray MetaCharsetOf(const QByteArray& body) {
    const QByteArray head = body.left(4096).toLower();
    qsizetype meta = head.indexOf("<meta");
    while (meta >= 0) {
        const qsizetype close = head.indexOf('>', meta);
        // A tag cut off by the 4096-byte limit has no closing bracket; the length -1 then takes
        // all that is left.
        const QByteArray tag = head.mid(meta, close < 0 ? -1 : close - meta);
        const qsizetype at = tag.indexOf("charset=");
        if (at >= 0) {
            qsizetype from = at + 8;
            while (from < tag.size() && (tag.at(from) == '"' || tag.at(from) == '\'' || tag.at(from) == ' '))
                ++from;
            qsizetype to = from;
            // Stopping at the first character no charset name uses handles both forms: in
            // content="text/html; charset=gbk" the closing quote ends the name at gbk.
            while (to < tag.size() && (std::isalnum(static_cast<unsigned char>(tag.at(to))) || tag.at(to) == '-' ||
                                       tag.at(to) == '_' || tag.at(to) == '.' || tag.at(to) == ':'))
                ++to;
            if (to > from)
                return tag.mid(from, to - from);
        }
        meta = head.indexOf("<meta", meta + 5);
    }
    return {};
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
    THttpTransfer transfer(request);
    if (!transfer.Setup(e, response.error)) {
        return response;
    }

    CURLcode result = CURLE_OK;
    // Tells a transfer curl has ended from one broken off by an abandon or a loop error, where
    // result still reads CURLE_OK.
    bool finished = false;
    QString loopError;
    curl_multi_add_handle(multi.get(), e);
    while (true) {
        int running = 0;
        const CURLMcode step = curl_multi_perform(multi.get(), &running);
        if (step != CURLM_OK) {
            loopError = QString::fromUtf8(curl_multi_strerror(step));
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
            break;
        }
        // Setting the flag does not wake the poll, so with one given the wait is cut to 50 ms.
        // Network activity ends either wait early.
        const int waitMs = request.abandon != nullptr ? 50 : 1000;
        if (curl_multi_poll(multi.get(), nullptr, 0, waitMs, nullptr) != CURLM_OK) {
            loopError = QStringLiteral("waiting for the connection failed");
            break;
        }
    }
    // Every way out of the loop passes here, so the easy handle leaves the multi handle before
    // either is freed.
    curl_multi_remove_handle(multi.get(), e);
    response = transfer.Finish(e, result, finished);
    // A response that is complete all the same is kept; otherwise the loop's own error replaces
    // the transfer's message.
    if (!loopError.isEmpty() && !response.ok) {
        response.error = loopError;
    }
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
        // A charset Qt does not know is treated as if none had been declared, and the checks below
        // decide.
        if (declared.isValid()) {
            return DecodeWith(declared, body);
        }
    }
    if (body.startsWith("\xEF\xBB\xBF")) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        return DecodeWith(utf8, body);
    }
    // The two marks stand for the two byte orders; the UTF-16 decoder picks the order from the
    // mark.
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
    // The text decoded so far is dropped and the whole body decoded afresh.
    return FromAnsi(body);
}

QString DecodeHtmlPage(const QByteArray& body, const QByteArray& contentType) {
    if (CharsetOf(contentType).isEmpty()) {
        const QByteArray declared = MetaCharsetOf(body);
        if (!declared.isEmpty()) {
            // Passing the page's charset on as a header value sends it through the same mapping,
            // so a page that names gb2312 is also read as GBK.
            return DecodeHttpText(body, "text/html; charset=" + declared);
        }
    }
    return DecodeHttpText(body, contentType);
}

QString HttpGetText(const QString& url, int connectTimeoutMs, const std::atomic<bool>* abandon) {
    THttpRequest request;
    request.url = url;
    request.connectTimeoutMs = connectTimeoutMs;
    request.abandon = abandon;
    const THttpResponse response = HttpPerform(request);
    if (!response.ok) {
        // A failure and an empty reply look the same to the caller.
        return {};
    }
    return DecodeHttpText(response.body, response.contentType);
}

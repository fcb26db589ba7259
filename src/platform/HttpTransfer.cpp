/*
 * Turns one THttpRequest into options on a libcurl easy handle, and curl's outcome into a
 * THttpResponse. Setup comes first and hands curl pointers into the object. While the transfer is
 * driven, curl calls WriteBody and OnProgress, which gather the body and note why they stopped it.
 * Finish then reads the handle and those notes, and asks ProxyFaultOf first when the route went
 * through a proxy. The object must therefore outlive curl's work on the handle.
 */
#include "platform/HttpTransfer.h"

#include <mutex>

void InitCurlOnce() {
    static std::once_flag once;
    // Threads that arrive together wait here until the first one has finished the initialisation.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

THttpTransfer::THttpTransfer(THttpRequest request) : request_(std::move(request)), url_(request_.url.toUtf8()) {}

THttpTransfer::~THttpTransfer() {
    // curl reads this list in place during the transfer, so the object may go only after the
    // handle has stopped using it. Freeing a null list does nothing.
    curl_slist_free_all(headers_);
}

// Appends one chunk to the body, or refuses it whole when it would pass the cap. With maxBytes 100
// and 90 bytes held, a chunk of 20 gives 110 and is refused, while a chunk of 10 still fits. A cap
// of zero or less means no limit.
size_t THttpTransfer::WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<THttpTransfer*>(user);
    const size_t bytes = size * count;
    const qint64 cap = transfer->request_.maxBytes;
    if (cap > 0 && transfer->body_.size() + static_cast<qint64>(bytes) > cap) {
        transfer->overCap_ = true;
        return 0; // any count other than the one offered fails the transfer
    }
    transfer->body_.append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

int THttpTransfer::OnProgress(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<THttpTransfer*>(user);
    // Checked before progress is reported, so the handler gets no further call once the flag has
    // been seen. The nonzero return makes curl end the transfer, and abandoned_ lets Finish tell
    // this from other failures.
    if (transfer->AbandonRequested()) {
        transfer->abandoned_ = true;
        return 1;
    }
    const auto& progress = transfer->request_.progress;
    // curl also calls this when nothing has moved, so unchanged numbers are filtered out. The last
    // values start at -1, which lets the first call through even at 0 of 0.
    if (progress && (downloaded != transfer->lastReceived_ || downloadTotal != transfer->lastTotal_)) {
        transfer->lastReceived_ = downloaded;
        transfer->lastTotal_ = downloadTotal;
        progress(downloaded, downloadTotal);
    }
    return 0;
}

// Rejects an unsupported method before touching the handle, then applies the options. Options for
// zero or empty request fields are mostly skipped and keep curl's defaults, which is why the
// handle must be new or reset: a leftover from an earlier request would stay in force.
bool THttpTransfer::Setup(CURL* e, QString& error) {
    const THttpRequest& request = request_;
    const QByteArray method = request.method.toUpper();
    if (method != "GET" && method != "POST") {
        error = QStringLiteral("unsupported HTTP method %1").arg(QString::fromLatin1(request.method));
        return false;
    }

    curl_easy_setopt(e, CURLOPT_URL, url_.constData());
    // Always set, so that an empty route also keeps curl from taking a proxy from the environment on its own.
    route_ = ProxyRouteFor(request.url, CurrentHttpProxy());
    curl_easy_setopt(e, CURLOPT_PROXY, route_.url.constData());
    // The route already decided which hosts bypass the proxy; curl would otherwise apply no_proxy once more, also
    // to a proxy the user named.
    curl_easy_setopt(e, CURLOPT_NOPROXY, "");
    if (!route_.user.isEmpty()) {
        // User and password are set apart from the proxy address, so characters such as ":" or "@"
        // in them need no escaping.
        curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, route_.user.constData());
        curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, route_.password.constData());
    }
    // Keeps curl from folding "/../" and "/./" in the path, so the server sees the path as the
    // caller wrote it.
    curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Transfers may run on a worker thread, where curl must not use signals for its timeouts.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer_);
    // Both options are needed: the first refuses an existing connection, the second closes the new
    // one afterwards instead of leaving it for others.
    if (!request.reuseConnection) {
        curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    }
    if (request.maxRedirects > 0) {
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(request.maxRedirects));
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http");
    } else {
        // A redirect answer is then the final response, and Finish accepts it as ok because its
        // status is below 400.
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    }
    if (request.acceptEncoding) {
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
    }
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, request.http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &THttpTransfer::WriteBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    // curl calls the progress function only with this switched off. It is needed even without a
    // progress handler, since OnProgress is also where the abandon flag is noticed.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &THttpTransfer::OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
    if (request.connectTimeoutMs > 0) {
        curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeoutMs));
    }
    if (request.stallTimeoutMs > 0) {
        // curl measures stalls in whole seconds; a partial second is rounded up so no limit becomes zero.
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // For example 1500 ms becomes 2499 / 1000 = 2 seconds, and 1 ms becomes 1 second.
        curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>((request.stallTimeoutMs + 999) / 1000));
    }
    if (request.totalTimeoutMs > 0) {
        // Limits the whole transfer, connecting included, whereas the stall limit above ends only
        // one that has stopped moving.
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(request.totalTimeoutMs));
    }
    if (request.maxBytes > 0) {
        // Fails at once when the declared length is over the cap; the write callback catches the rest.
        curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBytes));
    }
    if (!request.userAgent.isEmpty()) {
        curl_easy_setopt(e, CURLOPT_USERAGENT, request.userAgent.constData());
    }
    if (method == "POST") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        // The explicit size lets the body contain NUL bytes. curl does not copy the data given
        // through POSTFIELDS, so it must point into request_, which lives as long as this object.
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body.constData());
    }

    auto addHeader = [this](const QByteArray& line) {
        // A failed append returns null and leaves the old list intact, so headers_ is replaced
        // only on success and the destructor can still free it.
        if (curl_slist* grown = curl_slist_append(headers_, line.constData())) {
            headers_ = grown;
        }
    };
    for (const auto& header : request.headers) {
        addHeader(header.first + ": " + header.second);
    }
    if (method == "POST") {
        // A waiting "100 Continue" round trip only slows a small POST down; some servers never answer it.
        addHeader("Expect:");
    }
    if (headers_ != nullptr) {
        curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers_);
    }
    return true;
}

// Fills in status, content type, connection count and body before judging the outcome, so a failed
// response carries them too. The checks run from the most specific cause to the most general, and
// the first match sets the error. The body is moved out, so call this once per transfer.
THttpResponse THttpTransfer::Finish(CURL* e, CURLcode result, bool finished) {
    THttpResponse response;
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    const char* contentType = nullptr;
    if (curl_easy_getinfo(e, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType != nullptr) {
        // The string belongs to the handle and is copied before the handle is reset or reused.
        response.contentType = QByteArray(contentType);
    }
    long connects = 0;
    curl_easy_getinfo(e, CURLINFO_NUM_CONNECTS, &connects);
    response.connects = static_cast<int>(connects);
    response.body = std::move(body_);

    // Comes before the status check, so that a 407 is reported as a proxy fault and not as a plain
    // HTTP status.
    if (!route_.Direct()) {
        response.proxyFault = ProxyFaultOf(e, result, response.status);
        if (response.proxyFault != TProxyFault::None) {
            response.proxyName = route_.name;
            response.error =
                QStringLiteral("proxy %1: %2").arg(route_.name, QString::fromUtf8(curl_easy_strerror(result)));
            return response;
        }
    }
    // The flag is read again because it may have been set after the last progress call; even a
    // completed transfer then counts as abandoned.
    if (abandoned_ || AbandonRequested()) {
        response.error = QStringLiteral("the request was abandoned");
        return response;
    }
    if (!finished) {
        response.error = QStringLiteral("the request did not finish");
        return response;
    }
    // WriteBody sets overCap_ when the data runs over, while curl returns this code when the
    // declared length is already too large.
    if (overCap_ || result == CURLE_FILESIZE_EXCEEDED) {
        response.error = QStringLiteral("the reply is longer than %1 bytes").arg(request_.maxBytes);
        return response;
    }
    if (result != CURLE_OK) {
        response.error =
            errorBuffer_[0] != '\0' ? QString::fromUtf8(errorBuffer_) : QString::fromUtf8(curl_easy_strerror(result));
        return response;
    }
    // With anyStatus a 404 is still ok, and the caller reads the status itself.
    if (response.status >= 400 && !request_.anyStatus) {
        response.error = QStringLiteral("HTTP status %1").arg(response.status);
        return response;
    }
    response.ok = true;
    return response;
}

// Looks at the proxy's HTTP answers first, as they say more than curl's result code, and then at
// the result. None hands the decision back to the later checks in Finish.
TProxyFault THttpTransfer::ProxyFaultOf(CURL* e, CURLcode result, int status) const {
    if (abandoned_ || AbandonRequested())
        return TProxyFault::None;
    // A user without a password counts as no login given: what the user has to do is fill it in.
    const bool withUser = !route_.user.isEmpty() && !route_.password.isEmpty();
    // Stays 0 when no CONNECT was answered, so the tests below then do not match.
    long connectCode = 0;
    curl_easy_getinfo(e, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    // A 407 is always the proxy's own answer, whether to a forwarded request or to a tunnel's CONNECT.
    if (status == 407 || connectCode == 407)
        return withUser ? TProxyFault::AuthRejected : TProxyFault::AuthRequired;
    // A 503 to the CONNECT gives TargetFailed, a 403 gives Refused.
    if (connectCode >= 300)
        return connectCode >= 502 && connectCode <= 504 ? TProxyFault::TargetFailed : TProxyFault::Refused;
    switch (result) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        // Through a proxy the only connection the client opens itself is the one to the proxy.
        return TProxyFault::Unreachable;
    case CURLE_OPERATION_TIMEDOUT: {
        curl_off_t connected = 0;
        curl_easy_getinfo(e, CURLINFO_CONNECT_TIME_T, &connected);
        // A connect time of zero means no connection was made before the time ran out; otherwise
        // the delay is not blamed on the proxy.
        return connected == 0 ? TProxyFault::Unreachable : TProxyFault::None;
    }
    case CURLE_PROXY: {
        long detail = CURLPX_OK;
        // CURLE_PROXY only says that the proxy handshake failed; the detail code separates login
        // trouble from an unreachable target.
        curl_easy_getinfo(e, CURLINFO_PROXY_ERROR, &detail);
        switch (detail) {
        case CURLPX_NO_AUTH:
            return withUser ? TProxyFault::AuthRejected : TProxyFault::AuthRequired;
        case CURLPX_USER_REJECTED:
        case CURLPX_LONG_USER:
        case CURLPX_LONG_PASSWD:
            return TProxyFault::AuthRejected;
        case CURLPX_REQUEST_FAILED:
        case CURLPX_RESOLVE_HOST:
        case CURLPX_REPLY_CONNECTION_REFUSED:
        case CURLPX_REPLY_GENERAL_SERVER_FAILURE:
        case CURLPX_REPLY_HOST_UNREACHABLE:
        case CURLPX_REPLY_NETWORK_UNREACHABLE:
        case CURLPX_REPLY_TTL_EXPIRED:
            return TProxyFault::TargetFailed;
        default:
            return TProxyFault::Refused;
        }
    }
    default:
        return TProxyFault::None;
    }
}

#pragma once

// The libcurl side of one THttpRequest, shared by HttpPerform and the request engine so that both apply the
// same per-request rules. Internal to the platform library.
#include "platform/HttpClient.h"

#include <curl/curl.h>

// curl_global_init once per process, on whichever thread needs curl first.
void InitCurlOnce();

// One transfer: the request's own copy, what has arrived and why it stopped. Lives as long as its easy handle
// works on it.
class THttpTransfer final {
public:
    explicit THttpTransfer(THttpRequest request);
    ~THttpTransfer();
    Q_DISABLE_COPY_MOVE(THttpTransfer)

    // Sets every option of the request on easy (a new or reset handle). False when the request cannot be sent;
    // error then says why.
    bool Setup(CURL* easy, QString& error);
    // The response once curl has ended the transfer with result; finished is false when it never completed.
    THttpResponse Finish(CURL* easy, CURLcode result, bool finished);

    const THttpRequest& Request() const { return request_; }
    bool AbandonRequested() const { return request_.abandon != nullptr && request_.abandon->load(); }

private:
    static size_t WriteBody(char* data, size_t size, size_t count, void* user);
    static int OnProgress(void* user, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t, curl_off_t);

    // What went wrong at the proxy, from curl's result and what the proxy answered.
    TProxyFault ProxyFaultOf(CURL* easy, CURLcode result, int status) const;

    THttpRequest request_;
    QByteArray url_;
    TProxyRoute route_;
    QByteArray body_;
    curl_slist* headers_ = nullptr;
    bool overCap_ = false;
    bool abandoned_ = false;
    qint64 lastReceived_ = -1;
    qint64 lastTotal_ = -1;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
};

#pragma once

#include "platform/HttpClient.h"

#include <QtGlobal>

#include <functional>

// The request engine: one worker thread drives one libcurl multi handle for every request handed to it, and
// keeps easy handles and kept-alive connections for the next ones. The worker starts on the first request and
// sleeps in curl until a transfer or its queue needs it. The replies of everything that finished while the
// main thread was busy reach it together, in one queued call.
//
// Every function is called on the main thread, and every reply handler runs there.
class THttpEngine final {
public:
    using TRequestId = quint64;
    using TReplyHandler = std::function<void(THttpResponse&& response)>;

    // Most connections open at once to one server; further requests to it wait in the engine for a free one.
    static constexpr long MaxHostConnections = 32;

    // Queues the request and returns at once; onReply runs later on the main thread, once, unless the request
    // is cancelled first. The request's progress callback is not called.
    static TRequestId Submit(THttpRequest request, TReplyHandler onReply);
    // Drops the request's handler and has the worker remove its transfer at once. Unknown or finished ids are
    // ignored.
    static void Cancel(TRequestId id);
    // Drops every handler, stops the worker and waits for it at most timeoutMs. True when the worker has ended;
    // otherwise it is left to end on its own. The next Submit starts a new worker.
    static bool Shutdown(int timeoutMs);

    struct TStats {
        bool running = false;  // a worker exists
        int inFlight = 0;      // transfers the worker holds, including those waiting for a connection
        quint64 finished = 0;  // transfers the worker has ended and handed over, since the process started
        quint64 handovers = 0; // queued calls the worker made to the main thread, since the process started
        int idleHandles = 0;   // easy handles kept for the next requests
    };
    static TStats Stats();

    THttpEngine() = delete;
};

#pragma once

#include "DemoModel.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib
struct TDemoUpdateOffer;

// The demo service: answers the client's addresses from a TDemoModel on its own threads. Tests run it on
// 127.0.0.1 port 0 and script it; the executable orvane-demo-server runs it for people.
//
// Scripts are keyed by action name (the "action" value of http.aspx) or by a path without its leading "/"
// such as "check.txt"; for http.aspx the action's script wins over one for "http.aspx" itself. A key
// "action?name=value" scripts only the requests of that action with that parameter value (one number's release,
// say) and wins over the action's own script.
class TDemoServer {
public:
    // The newest requests the log keeps; older ones drop out.
    static constexpr size_t MaxLoggedRequests = 1000;
    // A longer request body is refused with 413.
    static constexpr size_t MaxBodyBytes = 1024 * 1024;
    // Handler threads unless SetHandlerThreads says otherwise: enough for the tests' hung requests.
    static constexpr int DefaultHandlerThreads = 64;
    // Connections the kernel holds for the service before it accepts them.
    static constexpr int ListenBacklog = 1024;

    TDemoServer();
    ~TDemoServer(); // Stop(), releasing every hang first
    TDemoServer(const TDemoServer&) = delete;
    TDemoServer& operator=(const TDemoServer&) = delete;

    // Returns the bound port, or -1 when the address cannot be bound. Serves on its own threads.
    int Start(int port = 0, const std::string& host = "127.0.0.1");
    // Threads that answer requests, for the next Start(). A kept-alive connection holds one while it is open,
    // so many clients at once need about as many threads.
    void SetHandlerThreads(int count);
    void Stop();
    int Port() const;
    std::string BaseUrl() const; // "http://127.0.0.1:<port>/"

    // Served in order; the last one repeats. An empty list removes the key's replies.
    void ScriptReplies(const std::string& key, std::vector<std::string> replies);
    // Every request for key gets this status and body (e.g. 500).
    void ScriptStatus(const std::string& key, int status, std::string body);
    // The Content-Type of the key's scripted replies; empty sends none. Default "text/plain; charset=utf-8".
    void ScriptContentType(const std::string& key, std::string contentType);
    void ScriptDelay(const std::string& key, int ms);
    // Requests for key block (before any byte of the answer is sent) until ReleaseHangs() or Stop().
    void ScriptHang(const std::string& key);
    // Lets every blocked request go on and ends every hang script.
    void ReleaseHangs();
    void ClearScripts(); // also releases hangs

    struct TLoggedRequest {
        std::string method, path, target /* raw request target as sent */, version;
        std::multimap<std::string, std::string> headers; // as sent
        std::multimap<std::string, std::string> params;  // the decoded query
        std::string body;
        int remotePort = 0; // the client's side of the connection
        // First value, header names compared without regard to case; empty when absent.
        std::string Header(const std::string& name) const;
        std::string Param(const std::string& name) const;
    };
    // The newest requests, at most MaxLoggedRequests, oldest first.
    std::vector<TLoggedRequest> Requests() const;
    void ClearRequests();
    // Requests that have arrived since the last ClearRequests(), including those the log has dropped.
    size_t RequestCount() const;
    // Waits until at least count requests have arrived since the last ClearRequests(); false on time-out.
    bool WaitForRequests(size_t count, int timeoutMs);

    TDemoModel& Model() { return model_; }

    // The key the service's web site decrypts the logged-in links of "ref.aspx" with; "lorem93k" by default.
    void SetWebKey(std::string key);
    // Appends a line "METHOD target" to the file for every request from now on; empty stops it.
    void SetRequestLogFile(std::string path);
    std::string WebKey() const;

    // "client.aspx" offers the packages to clients older than version and "files/" serves them with their
    // signatures; an empty updaterZip offers the program package alone. False, changing nothing, when version
    // is not dotted numbers. Without an offer "client.aspx" answers the empty reply.
    bool OfferUpdate(std::string version, std::string programZip, std::string updaterZip);
    void WithdrawUpdate();
    // The seed of the signing key, 64 hex digits; false, changing nothing, for any other text. An offer already
    // made is signed again.
    bool SetUpdateSeed(const std::string& seedHex);
    std::string UpdateKeyHex() const; // the public key, 64 hex digits
    // Serves the update packages at most this many bytes per second, so a person can watch a download; 0: no
    // limit (the default).
    void SetFileRate(std::int64_t bytesPerSecond);
    // Rents, releases and blacklistings take effect at once but their answer leaves this much later, as from a
    // service under load; 0: none (the default).
    void SetLateReplies(int ms);

private:
    struct TScriptedReply {
        int status = 200;
        std::string body;
    };
    struct TScript {
        std::vector<TScriptedReply> replies;
        size_t next = 0;
        std::string contentType = "text/plain; charset=utf-8";
        int delayMs = 0;
        bool hang = false;
    };

    void Handle(const httplib::Request& request, httplib::Response& response);
    // Waits ms milliseconds or until Stop(); false when stopped.
    bool Pause(std::unique_lock<std::mutex>& lock, int ms);
    std::string UpdateSeed() const;

    TDemoModel model_;
    std::unique_ptr<httplib::Server> server_;
    std::thread listener_;
    std::string host_;
    std::atomic<int> port_{0};
    std::atomic<std::int64_t> fileRate_{0};
    std::atomic<int> lateReplyMs_{0};
    int handlerThreads_ = DefaultHandlerThreads;

    mutable std::mutex mutex_; // guards everything below
    std::condition_variable wake_;
    bool stopping_ = false;
    std::uint64_t releases_ = 0;
    std::map<std::string, TScript> scripts_;
    std::string webKey_;
    std::string updateSeed_;
    std::shared_ptr<const TDemoUpdateOffer> updateOffer_;
    std::deque<TLoggedRequest> requests_;
    std::string requestLogFile_;
    size_t arrived_ = 0;
};

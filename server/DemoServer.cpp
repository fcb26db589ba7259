/*
 * Runs an HTTP service on a listener thread with a pool of handler threads. Each request is logged
 * first and then answered by a script, the update offer or the path table that works on the model,
 * in that order. One mutex guards the scripts, the log, the keys and the offer; one condition
 * variable wakes delayed, hung and waiting threads when a request arrives, hangs are released or
 * the server stops. Start() and Stop() handle the server object and its thread outside that mutex,
 * so calls to them must not overlap.
 */
#include "DemoServer.h"

#include "DemoActions.h"
#include "DemoPages.h"
#include "DemoUpdates.h"

#include <httplib.h>

#ifndef _WIN32
#include <sys/socket.h>
#endif

#include <algorithm>
#include <fstream>
#include <cctype>
#include <chrono>
#include <utility>

namespace {

// cpp-httplib adds these to the request headers itself; the log keeps only what the client sent.
bool IsAddedHeader(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

// The sizes are compared first because std::equal reads as many characters of b as a has. The
// casts matter as tolower() is undefined for negative char values.
bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

const size_t MaxRequestsPerConnection = 10000;

} // namespace

std::string TDemoServer::TLoggedRequest::Header(const std::string& name) const {
    // The map orders its keys with regard to case, so find() would miss "host" when asked for
    // "Host"; hence the scan.
    for (const auto& [key, value] : headers) {
        if (SameText(key, name)) {
            return value;
        }
    }
    return {};
}

std::string TDemoServer::TLoggedRequest::Param(const std::string& name) const {
    auto found = params.find(name);
    return found == params.end() ? std::string() : found->second;
}

TDemoServer::TDemoServer() : webKey_(DefaultDemoWebKey), updateSeed_(DefaultDemoUpdateSeed) {}

TDemoServer::~TDemoServer() {
    Stop();
}

int TDemoServer::Start(int port, const std::string& host) {
    // A server still running has to end first: assigning to a joinable std::thread terminates the
    // program. Stop() leaves stopping_ set, so it is cleared afterwards, or each scripted delay
    // would end at once with 503.
    Stop();
    {
        std::lock_guard lock(mutex_);
        stopping_ = false;
    }
    auto server = std::make_unique<httplib::Server>();
    const auto threads = static_cast<size_t>(std::max(1, handlerThreads_));
    server->new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    server->set_tcp_nodelay(true);
    server->set_payload_max_length(MaxBodyBytes);
    // The library listens with a backlog of 5 fixed at its own build, too few for hundreds of clients connecting
    // at once; listen() again on the bound socket raises it.
    auto listening = std::make_shared<socket_t>(INVALID_SOCKET);
    // This callback replaces the library's own socket options, so it applies those itself before
    // it notes the socket. The callback shares ownership of the variable, which therefore outlives
    // this function.
    server->set_socket_options([listening](socket_t sock) {
        httplib::default_socket_options(sock);
        *listening = sock;
    });
    // Bounds how long Stop() waits for a client that keeps an idle connection open.
    server->set_keep_alive_timeout(1);
    // A polling client keeps its connection for many requests; the library's default closes it after five.
    server->set_keep_alive_max_count(MaxRequestsPerConnection);
    auto handler = [this](const httplib::Request& request, httplib::Response& response) { Handle(request, response); };
    server->Get(".*", handler);
    server->Post(".*", handler);

    int bound = port;
    if (port == 0) {
        bound = server->bind_to_any_port(host);
    } else if (!server->bind_to_port(host, port)) {
        bound = -1;
    }
    if (bound <= 0) {
        return -1;
    }
    if (*listening != INVALID_SOCKET) {
        ::listen(*listening, ListenBacklog);
    }
    // Set before the listener thread starts, because handlers read both through BaseUrl() without
    // taking the mutex.
    host_ = host;
    port_ = bound;
    server_ = std::move(server);
    // The thread uses the plain pointer; the server stays alive because Stop() joins the thread
    // before it resets server_.
    httplib::Server* raw = server_.get();
    // Tells the loop below that listening ended without the server being seen running, so that the
    // loop cannot spin for ever.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    listener_ = std::thread([raw, ended] {
        raw->listen_after_bind();
        *ended = true;
    });
    // stop() is ignored until the listener runs, so Stop() could otherwise miss a server that just started.
    while (!raw->is_running() && !*ended) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (*ended) {
        Stop();
        return -1;
    }
    return bound;
}

void TDemoServer::Stop() {
    {
        // Changed under the mutex so that a waiting thread cannot test the flag, miss the change
        // and then sleep through the notification.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // Has to come before the join: a handler blocked by a hang script waits without a time limit,
    // and the listener thread cannot finish while the pool still has such a handler.
    wake_.notify_all();
    if (server_) {
        server_->stop();
    }
    if (listener_.joinable()) {
        listener_.join();
    }
    server_.reset();
}

void TDemoServer::SetHandlerThreads(int count) {
    handlerThreads_ = count;
}

int TDemoServer::Port() const {
    return port_;
}

std::string TDemoServer::BaseUrl() const {
    std::string host = host_;
    if (host.empty() || host == "0.0.0.0") {
        host = "127.0.0.1";
    } else if (host.find(':') != std::string::npos) {
        host = "[" + host + "]";
    }
    return "http://" + host + ":" + std::to_string(port_) + "/";
}

void TDemoServer::ScriptReplies(const std::string& key, std::vector<std::string> replies) {
    std::lock_guard lock(mutex_);
    // Creates the script when the key is new. For a known key only the replies and their position
    // change; a delay, hang or content type set earlier stays.
    TScript& script = scripts_[key];
    script.replies.clear();
    script.next = 0;
    for (auto& reply : replies) {
        script.replies.push_back(TScriptedReply{200, std::move(reply)});
    }
}

void TDemoServer::ScriptStatus(const std::string& key, int status, std::string body) {
    std::lock_guard lock(mutex_);
    TScript& script = scripts_[key];
    script.replies = {TScriptedReply{status, std::move(body)}};
    script.next = 0;
}

void TDemoServer::ScriptContentType(const std::string& key, std::string contentType) {
    std::lock_guard lock(mutex_);
    scripts_[key].contentType = std::move(contentType);
}

void TDemoServer::ScriptDelay(const std::string& key, int ms) {
    std::lock_guard lock(mutex_);
    // A delay or hang works without scripted replies: the request waits and then gets its normal
    // answer.
    scripts_[key].delayMs = ms;
}

void TDemoServer::ScriptHang(const std::string& key) {
    std::lock_guard lock(mutex_);
    scripts_[key].hang = true;
}

void TDemoServer::ReleaseHangs() {
    {
        std::lock_guard lock(mutex_);
        for (auto& [key, script] : scripts_) {
            script.hang = false;
        }
        // A blocked handler compares this counter with the value it saw when it began to wait. It
        // therefore goes on even if ScriptHang() sets the key again before the handler wakes.
        ++releases_;
    }
    wake_.notify_all();
}

void TDemoServer::ClearScripts() {
    // Called before the lock is taken, since it locks the same non-recursive mutex itself.
    ReleaseHangs();
    std::lock_guard lock(mutex_);
    scripts_.clear();
}

void TDemoServer::SetRequestLogFile(std::string path) {
    std::lock_guard lock(mutex_);
    requestLogFile_ = std::move(path);
}

void TDemoServer::SetWebKey(std::string key) {
    std::lock_guard lock(mutex_);
    webKey_ = std::move(key);
}

std::string TDemoServer::WebKey() const {
    std::lock_guard lock(mutex_);
    return webKey_;
}

bool TDemoServer::OfferUpdate(std::string version, std::string programZip, std::string updaterZip) {
    // The version is signed into the manifests, which take numbers of up to nine digits.
    if (!IsReleaseVersion(version)) {
        return false;
    }
    // UpdateSeed() locks the mutex, so it cannot be called with the lock held. The packages are
    // also signed before locking, and requests are held up only while the pointer is swapped.
    const std::optional<TDemoSigningKey> key = DemoSigningKeyFromSeed(UpdateSeed());
    if (!key) {
        return false;
    }
    auto offer = std::make_shared<const TDemoUpdateOffer>(
        MakeDemoUpdateOffer(std::move(version), std::move(programZip), std::move(updaterZip), *key));
    std::lock_guard lock(mutex_);
    // Handlers copy the shared pointer, so a replaced or withdrawn offer lives on until the last
    // request using it is done.
    updateOffer_ = std::move(offer);
    return true;
}

void TDemoServer::WithdrawUpdate() {
    std::lock_guard lock(mutex_);
    updateOffer_.reset();
}

bool TDemoServer::SetUpdateSeed(const std::string& seedHex) {
    const std::optional<TDemoSigningKey> key = DemoSigningKeyFromSeed(seedHex);
    if (!key) {
        return false;
    }
    std::lock_guard lock(mutex_);
    updateSeed_ = seedHex;
    // Signed again under the same lock that stores the seed, so no request sees an offer that
    // belongs to the previous key.
    if (updateOffer_) {
        updateOffer_ = std::make_shared<const TDemoUpdateOffer>(
            MakeDemoUpdateOffer(updateOffer_->version, updateOffer_->programZip, updateOffer_->updaterZip, *key));
    }
    return true;
}

std::string TDemoServer::UpdateKeyHex() const {
    const std::optional<TDemoSigningKey> key = DemoSigningKeyFromSeed(UpdateSeed());
    return key ? DemoPublicKeyHex(*key) : std::string();
}

std::string TDemoServer::UpdateSeed() const {
    std::lock_guard lock(mutex_);
    return updateSeed_;
}

std::vector<TDemoServer::TLoggedRequest> TDemoServer::Requests() const {
    std::lock_guard lock(mutex_);
    return {requests_.begin(), requests_.end()};
}

void TDemoServer::ClearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
    arrived_ = 0;
}

size_t TDemoServer::RequestCount() const {
    std::lock_guard lock(mutex_);
    return arrived_;
}

bool TDemoServer::WaitForRequests(size_t count, int timeoutMs) {
    std::unique_lock lock(mutex_);
    // Counts arrivals rather than log entries: the log stops growing at MaxLoggedRequests, so a
    // wait for 1200 could never succeed on its size.
    return wake_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return arrived_ >= count; });
}

bool TDemoServer::Pause(std::unique_lock<std::mutex>& lock, int ms) {
    // The wait gives up the lock, so guarded state may differ afterwards. Notifications for
    // arrivals and releases wake it too, but the predicate sends it back to sleep for the
    // remaining time. wait_for() returns the predicate's value, true when stopping, hence the
    // negation.
    return !wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

void TDemoServer::Handle(const httplib::Request& request, httplib::Response& response) {
    TDemoCall call;
    call.method = request.method;
    call.path = request.path;
    call.target = request.target;
    call.body = request.body;
    call.params = ParseDemoQuery(request.target);

    TLoggedRequest logged;
    logged.method = request.method;
    logged.path = request.path;
    logged.target = request.target;
    logged.version = request.version;
    for (const auto& [name, value] : request.headers) {
        if (!IsAddedHeader(name)) {
            logged.headers.emplace(name, value);
        }
    }
    logged.params = call.params;
    logged.body = request.body;
    logged.remotePort = request.remote_port;

    const std::string pathKey = call.path.empty() || call.path.front() != '/' ? call.path : call.path.substr(1);
    const std::string actionKey = pathKey == "http.aspx" ? call.Param("action") : std::string();

    bool scripted = false;
    TScriptedReply reply;
    std::shared_ptr<const TDemoUpdateOffer> updateOffer;
    std::string contentType = "text/plain; charset=utf-8";
    {
        // The key and the offer are copied here, so the rest of the call works on one state
        // although the answer is made after the lock is released.
        std::unique_lock lock(mutex_);
        call.webKey = webKey_;
        updateOffer = updateOffer_;
        // Writing under the mutex keeps the lines of different handlers apart. It must precede the
        // push_back below, which moves logged away.
        if (!requestLogFile_.empty()) {
            std::ofstream(requestLogFile_, std::ios::app | std::ios::binary) << logged.method << ' ' << logged.target << '\n';
        }
        requests_.push_back(std::move(logged));
        if (requests_.size() > MaxLoggedRequests) {
            requests_.pop_front();
        }
        // Counted and announced before any delay or hang, so WaitForRequests() can see a request
        // that is still blocked.
        ++arrived_;
        wake_.notify_all();

        auto script = scripts_.end();
        if (pathKey == "http.aspx") {
            // Parameters are tried in order of name and the first match wins. For
            // action=setfav&favtype=1 the keys tried are "setfav?action=setfav",
            // "setfav?favtype=1", "setfav" and finally "http.aspx".
            for (auto param = call.params.begin(); param != call.params.end() && script == scripts_.end(); ++param) {
                script = scripts_.find(actionKey + "?" + param->first + "=" + param->second);
            }
            if (script == scripts_.end()) {
                script = scripts_.find(actionKey);
            }
        }
        if (script == scripts_.end()) {
            script = scripts_.find(pathKey);
        }
        if (script != scripts_.end()) {
            // A copy, because ClearScripts() may erase the entry during the wait and leave the
            // iterator dangling.
            const std::string key = script->first;
            if (script->second.delayMs > 0 && !Pause(lock, script->second.delayMs)) {
                response.status = 503;
                return;
            }
            // The script may have changed while the lock was given up, so it is looked up again.
            auto current = scripts_.find(key);
            if (current != scripts_.end() && current->second.hang) {
                const std::uint64_t release = releases_;
                wake_.wait(lock, [&] { return stopping_ || releases_ != release; });
                if (stopping_) {
                    response.status = 503;
                    return;
                }
                // Looked up once more, as the hang gave up the lock too and the release may have
                // come from ClearScripts().
                current = scripts_.find(key);
            }
            if (current != scripts_.end() && !current->second.replies.empty()) {
                TScript& s = current->second;
                // With two replies, next runs 0, 1, 2 and then stays at 2, while min() limits the
                // index to 1, so the second reply repeats.
                reply = s.replies[std::min(s.next, s.replies.size() - 1)];
                if (s.next < s.replies.size()) {
                    ++s.next;
                }
                contentType = s.contentType;
                scripted = true;
            }
        }
    }

    TDemoReply answer;
    if (scripted) {
        answer = TDemoReply{reply.status, reply.body, contentType};
    } else if (auto update = AnswerDemoUpdates(updateOffer.get(), pathKey, call, request.get_header_value("Host"),
                                               BaseUrl().substr(7, BaseUrl().size() - 8))) {
        answer = std::move(*update);
    } else {
        auto route = DemoPaths().find(pathKey);
        if (route == DemoPaths().end()) {
            answer = TDemoReply{404, "Not Found"};
        } else {
            // An exception from an action becomes a 500 reply carrying its text.
            try {
                answer = route->second(model_, call);
            } catch (const std::exception& error) {
                answer = TDemoReply{500, error.what()};
            }
        }
    }
    if (const int late = lateReplyMs_.load();
        late > 0 && (actionKey == "getinfo" || actionKey == "ReleaseMobile" || actionKey == "addIgnoreList")) {
        std::unique_lock lock(mutex_);
        // The action has already run at this point, so its change to the model stands even when
        // Stop() cuts the wait short and the client gets 503. Scripted answers to these actions
        // are held back as well.
        if (!Pause(lock, late)) {
            response.status = 503;
            return;
        }
    }
    response.status = answer.status;
    const std::int64_t rate = fileRate_.load();
    if (rate > 0 && answer.status == 200 && pathKey.rfind("files/", 0) == 0 && !answer.body.empty()) {
        // Ten slices a second; the body is shared with the provider, which may outlive this call.
        auto body = std::make_shared<std::string>(std::move(answer.body));
        // A rate of 50000 gives slices of 5000 bytes. The minimum of one byte keeps rates below 10
        // from producing empty slices that would never finish the body.
        const std::size_t slice = static_cast<std::size_t>(std::max<std::int64_t>(rate / 10, 1));
        response.set_content_provider(
            body->size(), answer.contentType.empty() ? "application/octet-stream" : answer.contentType.c_str(),
            [body, slice](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                // The last slice is whatever remains: 12000 bytes in slices of 5000 go out as
                // 5000, 5000 and 2000.
                const std::size_t n = std::min({length, slice, body->size() - offset});
                if (!sink.write(body->data() + offset, n)) {
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                return true;
            });
        return;
    }
    // set_content() would add a Content-Type header, so the body is set directly when none is
    // wanted.
    if (answer.contentType.empty()) {
        response.body = answer.body;
    } else {
        response.set_content(answer.body, answer.contentType.c_str());
    }
}

// Negative values count as 0. Both this setting and the file rate are atomic and read per request,
// so they can change while the server runs.
void TDemoServer::SetLateReplies(int ms) { lateReplyMs_ = std::max(ms, 0); }

void TDemoServer::SetFileRate(std::int64_t bytesPerSecond) { fileRate_ = std::max<std::int64_t>(bytesPerSecond, 0); }

/*
 * Start opens a loopback listener and one thread that accepts connections, and each connection is
 * then served on a thread of its own. That thread reads the request head, records its target and
 * picks the answer by the action named in it, a registered behaviour winning over a plain reply.
 * One mutex guards the tables, the recorded targets and the thread list. Waits run in short slices
 * that check an atomic stop flag, so Stop can join the threads without waiting for a peer.
 */
#pragma once

// A service that answers the client's probe and API requests over raw sockets, so a test can make one action
// misbehave in ways a real HTTP server library never would: resets, hangs, drips, broken framing.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TFaultServer final {
public:
    // Answers one request on fd; target is the raw request target. Returning closes the connection.
    using TBehaviour = std::function<void(TFaultServer& server, int fd, const std::string& target)>;

    TFaultServer() = default;
    // The threads hold a pointer to this object, so it must stay where it is until they are
    // joined.
    TFaultServer(const TFaultServer&) = delete;
    TFaultServer& operator=(const TFaultServer&) = delete;
    ~TFaultServer() { Stop(); }

    // Replies for actions that behave; an action without one gets "no_data".
    void SetReply(const std::string& action, std::string reply) {
        std::lock_guard lock(mutex_);
        replies_[action] = std::move(reply);
    }
    // How requests for this action are answered instead.
    void Misbehave(const std::string& action, TBehaviour behaviour) {
        std::lock_guard lock(mutex_);
        faults_[action] = std::move(behaviour);
    }

    int Start() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // The zeroed port makes the kernel pick a free one, which getsockname reads back below.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 64) != 0)
            return -1;
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Started last: the thread reads listener_ without the lock, so it must be set by now.
        acceptor_ = std::thread([this] { AcceptLoop(); });
        return port_;
    }

    void Stop() {
        // The flag is never cleared, so a second call, such as the destructor's after an explicit
        // Stop, returns here.
        if (stopping_.exchange(true))
            return;
        // The acceptor ends first, so no handler can be added after the swap below.
        if (acceptor_.joinable())
            acceptor_.join();
        std::vector<std::thread> handlers;
        {
            // The joins happen outside the lock, because a handler still needs it to finish Serve.
            std::lock_guard lock(mutex_);
            handlers.swap(handlers_);
        }
        for (std::thread& t : handlers)
            t.join();
        if (listener_ >= 0)
            ::close(listener_);
    }

    int Port() const { return port_; }
    bool Stopping() const { return stopping_; }

    // Every request target received so far, in order.
    std::vector<std::string> Targets() const {
        std::lock_guard lock(mutex_);
        return targets_;
    }
    bool Received(const std::string& piece) const {
        for (const std::string& t : Targets())
            if (t.find(piece) != std::string::npos)
                return true;
        return false;
    }

    // Sleeps ms, or less when the server stops; false when it stopped.
    bool Pause(int ms) const {
        // A pause already over, such as 0 ms, only reports the flag.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (stopping_)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return !stopping_;
    }

    static bool Send(int fd, const std::string& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that
            // would end the test process.
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }
    // Each field in fields must bring its own \r\n; the last \r\n here is the blank line that ends
    // the head.
    static std::string Head(const std::string& status, const std::string& fields) {
        return "HTTP/1.1 " + status + "\r\n" + fields + "Connection: close\r\n\r\n";
    }
    static void Answer(int fd, const std::string& body) {
        Send(fd, Head("200 OK", "Content-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                                     std::to_string(body.size()) + "\r\n") +
                     body);
    }
    // Closes with a reset instead of an orderly end.
    static void Reset(int fd) {
        // Lingering with a zero timeout makes the later close drop unsent data and send RST.
        const linger hard{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }

private:
    void AcceptLoop() {
        while (!stopping_) {
            pollfd p{listener_, POLLIN, 0};
            // The 50 ms limit bounds how long a stop goes unnoticed.
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept(listener_, nullptr, nullptr);
            if (fd < 0)
                continue;
            std::lock_guard lock(mutex_);
            handlers_.emplace_back([this, fd] {
                Serve(fd);
                ::close(fd);
            });
        }
    }

    void Serve(int fd) {
        std::string request;
        // A peer that closes before the blank line gets no answer and leaves no recorded target.
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            if (stopping_)
                return;
            if (::poll(&p, 1, 50) <= 0)
                continue;
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            request.append(buffer, static_cast<size_t>(n));
        }
        const size_t start = request.find(' ') + 1;
        const std::string target = request.substr(start, request.find(' ', start) - start);
        std::string action;
        const size_t at = target.find("action=");
        // For "/x?action=login&u=1", at is 3 and '&' is at 15, so 15 - 3 - 7 = 5 characters,
        // "login", are taken. Without '&' the count is huge and substr stops at the end.
        if (at != std::string::npos)
            action = target.substr(at + 7, target.find('&', at) - at - 7);
        // Copied under the lock but run after it, since a behaviour may block for long or call the
        // server's locking methods.
        TBehaviour fault;
        std::string reply = "no_data";
        {
            std::lock_guard lock(mutex_);
            // Recorded before answering, so Received can be true while the reply is still pending.
            targets_.push_back(target);
            if (auto f = faults_.find(action); f != faults_.end() && !action.empty())
                fault = f->second;
            if (auto r = replies_.find(action); r != replies_.end())
                reply = r->second;
        }
        if (target.rfind("/check.txt", 0) == 0)
            reply = "OK";
        if (fault)
            fault(*this, fd, target);
        else
            Answer(fd, reply);
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    mutable std::mutex mutex_;
    std::vector<std::thread> handlers_;
    std::vector<std::string> targets_;
    std::map<std::string, std::string> replies_;
    std::map<std::string, TBehaviour> faults_;
};

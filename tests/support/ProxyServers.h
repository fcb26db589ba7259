/*
 * Runs a loopback listener that gives tests a real proxy to talk to. TProxyBase owns the socket,
 * the threads and the records, while a derived class speaks its protocol in Serve: it reads the
 * request, checks the login, opens the onward connection with ConnectTo, calls Note and leaves the
 * two sockets to Relay. The calls go in the order RequireLogin if wanted, Start, the clients'
 * traffic, then Stop or destruction. The login is read by the serving threads without a lock and
 * so must not change after Start; targets and refusals may be read while connections run.
 */
#pragma once

// Two small proxies on 127.0.0.1 for the tests: an HTTP proxy that forwards requests with an absolute address
// (no CONNECT), and a SOCKS5 proxy (CONNECT only). Either may ask for a user and password: Basic
// Proxy-Authorization for HTTP, the user/password method of RFC 1929 for SOCKS5. Each records the targets it
// carried and the refusals it gave. Every connection is served on a thread of its own and ends with it.

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QString>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace proxytest {

// send may take only part of the data, so the loop goes on from where the last call stopped. Size
// 0 succeeds without a call.
inline bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        // Without MSG_NOSIGNAL, writing to a peer that has closed would raise SIGPIPE and end the
        // whole test process instead of returning an error.
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

inline bool SendAll(int fd, const QByteArray& bytes) {
    return SendAll(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
}

// False also when the peer closes partway, in which case into holds only a part. Size 0 succeeds
// at once, which the SOCKS5 code relies on for empty fields.
inline bool RecvExact(int fd, char* into, size_t size) {
    while (size > 0) {
        const ssize_t got = ::recv(fd, into, size, 0);
        if (got <= 0)
            return false;
        into += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

// Opens a TCP connection to host:port; -1 when it cannot.
inline int ConnectTo(const QByteArray& host, int port) {
    addrinfo hints{};
    // Both IPv4 and IPv6 addresses are wanted; a name may resolve to several.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.constData(), QByteArray::number(port).constData(), &hints, &found) != 0)
        return -1;
    int fd = -1;
    // Addresses are tried in turn until one connects; the caller then owns the descriptor.
    for (addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype, a->ai_protocol);
        if (fd >= 0 && ::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            ::close(fd);
            // Back to -1 so that the loop tries the next address, and so that a failure on the
            // last one is returned as such.
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    return fd;
}

// Copies bytes both ways until either side closes.
inline void Relay(int a, int b) {
    char buffer[16384];
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    // Thirty seconds without traffic on either side also end the relay.
    while (::poll(fds, 2, 30000) > 0) {
        for (int i = 0; i < 2; ++i) {
            // A hang-up or error counts as readable: the recv below then reports it and ends the
            // relay, where ignoring it would make poll return at once again and again.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t got = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
            // 1 - i is the opposite side. End of data from one side ends both directions, and the
            // sockets stay open for the caller to close.
            if (got <= 0 || !SendAll(fds[1 - i].fd, buffer, static_cast<size_t>(got)))
                return;
        }
    }
}

// A loopback port on which nothing listens: bound, then let go.
inline int UnusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, which lets the kernel choose a free one; getsockname then tells which.
    // Nothing reserves it after the close.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// The listening side both proxies share.
class TProxyBase {
public:
    TProxyBase() = default;
    // Does nothing if a derived destructor has already stopped the proxy, as listener is then -1.
    virtual ~TProxyBase() { Stop(); }
    TProxyBase(const TProxyBase&) = delete;
    TProxyBase& operator=(const TProxyBase&) = delete;

    // With a user, clients must log in with it and password.
    void RequireLogin(const QByteArray& name, const QByteArray& secret) {
        user = name;
        password = secret;
    }
    // Returns the port the kernel chose, or 0 when binding or listening fails.
    int Start() {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener, 64) != 0)
            return 0;
        socklen_t len = sizeof addr;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        // The socket already listens here, so a client may connect as soon as Start returns, even
        // before the thread reaches accept.
        acceptor = std::thread([this] { AcceptLoop(); });
        return port;
    }
    // Waits for the connections still being served, so clients should be done with theirs first;
    // an idle relay can hold it for up to thirty seconds.
    void Stop() {
        if (listener < 0)
            return;
        stopping = true;
        ::shutdown(listener, SHUT_RDWR);
        ::close(listener);
        listener = -1;
        // The acceptor is joined before the workers because it is the one that adds to the list;
        // after that the list can be walked without a lock.
        if (acceptor.joinable())
            acceptor.join();
        for (std::thread& t : workers)
            if (t.joinable())
                t.join();
        workers.clear();
    }
    int Port() const { return port; }
    // The targets carried, as "host:port/path" for HTTP and "host:port" for SOCKS5.
    QList<QByteArray> Carried() const {
        QMutexLocker hold(&mutex);
        return carried;
    }
    int Refusals() const { return refusals.load(); }

protected:
    // Runs on the connection's own thread. The caller closes client afterwards, so an
    // implementation just returns, and closes only what it opened itself.
    virtual void Serve(int client) = 0;
    void Note(const QByteArray& target) {
        QMutexLocker hold(&mutex);
        carried << target;
    }

    QByteArray user;
    QByteArray password;
    std::atomic<int> refusals{0};

private:
    void AcceptLoop() {
        while (!stopping) {
            // Shutting the listener down in Stop makes a waiting accept fail, which ends this
            // loop.
            const int client = ::accept(listener, nullptr, nullptr);
            if (client < 0)
                return;
            workers.emplace_back([this, client] {
                Serve(client);
                ::close(client);
            });
        }
    }

    int listener = -1;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::thread acceptor;
    std::vector<std::thread> workers;
    mutable QMutex mutex;
    QList<QByteArray> carried;
};

class THttpProxy final : public TProxyBase {
public:
    // Stops here and not just in the base: a thread may still call Serve, which must not happen
    // once this part of the object is gone.
    ~THttpProxy() override { Stop(); }

protected:
    // One request per connection: read its head (and body), check the login, forward it as HTTP/1.0 with
    // "Connection: close", and relay the answer until the server closes.
    void Serve(int client) override {
        QByteArray head;
        char c = 0;
        // Read byte by byte so that nothing of the body is taken along with the head. A head that
        // reaches 65536 bytes is cut there.
        while (!head.endsWith("\r\n\r\n") && head.size() < 65536 && RecvExact(client, &c, 1))
            head.append(c);
        const QList<QByteArray> lines = head.trimmed().split('\n');
        if (lines.isEmpty())
            return;
        const QList<QByteArray> request = lines.first().trimmed().split(' ');
        if (request.size() != 3 || !request[1].startsWith("http://"))
            return;
        QByteArray authorization;
        qint64 length = 0;
        QByteArray forwarded;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "proxy-authorization")
                authorization = value;
            else if (name == "content-length")
                length = value.toLongLong();
            // Headers meant for the proxy itself, the login among them, do not reach the server;
            // Connection is replaced by the one added below.
            if (!name.startsWith("proxy-") && name != "connection")
                forwarded += line + "\r\n";
        }
        QByteArray body(length, '\0');
        if (length > 0 && !RecvExact(client, body.data(), static_cast<size_t>(length)))
            return;
        // Checked after the body has been read, since closing a socket with unread data can reset
        // the connection and lose the 407. For user "u" and password "p" the expected value is
        // "Basic dTpw".
        if (!user.isEmpty() && authorization != "Basic " + (user + ':' + password).toBase64()) {
            // Counted before the answer goes out, so a client that has seen the 407 finds it in
            // Refusals.
            ++refusals;
            SendAll(client, QByteArray("HTTP/1.1 407 Proxy Authentication Required\r\n"
                                       "Proxy-Authenticate: Basic realm=\"test\"\r\n"
                                       "Content-Length: 0\r\nConnection: close\r\n\r\n"));
            return;
        }
        const QByteArray address = request[1].mid(7);
        const qsizetype slash = address.indexOf('/');
        const QByteArray hostPort = slash < 0 ? address : address.left(slash);
        const QByteArray path = slash < 0 ? QByteArray("/") : address.mid(slash);
        const qsizetype colon = hostPort.lastIndexOf(':');
        const int port = colon < 0 ? 80 : hostPort.mid(colon + 1).toInt();
        const int server = ConnectTo(colon < 0 ? hostPort : hostPort.left(colon), port);
        if (server < 0) {
            SendAll(client, QByteArray("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"));
            return;
        }
        // Recorded only once the server is reached, and before it is asked, so the target is
        // listed by the time the client has its answer. A default port is not added to the record.
        Note(hostPort + path);
        // An HTTP/1.0 answer is not chunked and ends when the server closes, which is what ends
        // Relay.
        SendAll(server, request[0] + ' ' + path + " HTTP/1.0\r\n" + forwarded + "Connection: close\r\n\r\n" + body);
        Relay(server, client);
        ::close(server);
    }
};

class TSocks5Proxy final : public TProxyBase {
public:
    ~TSocks5Proxy() override { Stop(); }

protected:
    void Serve(int client) override {
        unsigned char greeting[2];
        // The version, 5, and the number of login methods that follow, one byte each.
        if (!RecvExact(client, reinterpret_cast<char*>(greeting), 2) || greeting[0] != 5)
            return;
        QByteArray methods(greeting[1], '\0');
        if (!RecvExact(client, methods.data(), static_cast<size_t>(methods.size())))
            return;
        // Method 0 is no login, 2 is user and password. With a user set, a client offering only 0
        // is refused.
        const char wanted = user.isEmpty() ? '\x00' : '\x02';
        if (!methods.contains(wanted)) {
            ++refusals;
            SendAll(client, QByteArray("\x05\xFF", 2));
            return;
        }
        SendAll(client, QByteArray("\x05") + wanted);
        if (wanted == '\x02') {
            // This exchange has a version number of its own, 1, followed by the length of the
            // name.
            unsigned char version[2];
            if (!RecvExact(client, reinterpret_cast<char*>(version), 2) || version[0] != 1)
                return;
            QByteArray name(version[1], '\0');
            unsigned char plen = 0;
            if (!RecvExact(client, name.data(), static_cast<size_t>(name.size())) ||
                !RecvExact(client, reinterpret_cast<char*>(&plen), 1))
                return;
            QByteArray secret(plen, '\0');
            if (!RecvExact(client, secret.data(), plen))
                return;
            if (name != user || secret != password) {
                ++refusals;
                SendAll(client, QByteArray("\x01\x01", 2));
                return;
            }
            // The length is given because the text holds a zero byte, at which QByteArray would
            // otherwise stop.
            SendAll(client, QByteArray("\x01\x00", 2));
        }
        unsigned char request[4];
        // Version, command, a reserved byte and the address type. Commands other than 1, CONNECT,
        // are closed without a reply.
        if (!RecvExact(client, reinterpret_cast<char*>(request), 4) || request[1] != 1)
            return;
        QByteArray host;
        if (request[3] == 1) {
            unsigned char ip[4];
            if (!RecvExact(client, reinterpret_cast<char*>(ip), 4))
                return;
            // Turned into text because ConnectTo takes a host name or a written address.
            host = QByteArray::number(ip[0]) + '.' + QByteArray::number(ip[1]) + '.' + QByteArray::number(ip[2]) + '.' +
                   QByteArray::number(ip[3]);
        } else if (request[3] == 3) {
            unsigned char len = 0;
            if (!RecvExact(client, reinterpret_cast<char*>(&len), 1))
                return;
            // A name is kept as the client sent it, so Carried shows whether the client left the
            // resolving to the proxy.
            host.resize(len);
            if (!RecvExact(client, host.data(), len))
                return;
        } else {
            return;
        }
        unsigned char portBytes[2];
        if (!RecvExact(client, reinterpret_cast<char*>(portBytes), 2))
            return;
        // High byte first: 0x1F and 0x90 give 31 * 256 + 144 = 8080.
        const int port = (portBytes[0] << 8) | portBytes[1];
        const int server = ConnectTo(host, port);
        if (server < 0) {
            // Reply 5, connection refused, stands for every failure to connect, an unknown name
            // included. The rest is an empty IPv4 address and port.
            SendAll(client, QByteArray("\x05\x05\x00\x01\x00\x00\x00\x00\x00\x00", 10));
            return;
        }
        Note(host + ':' + QByteArray::number(port));
        SendAll(client, QByteArray("\x05\x00\x00\x01\x00\x00\x00\x00\x00\x00", 10));
        Relay(server, client);
        ::close(server);
    }
};

} // namespace proxytest

// HttpClient against the in-process demo service, plus a raw socket server for replies that cpp-httplib
// never sends (no length, a short body).
#include "DemoServer.h"
#include "platform/HttpClient.h"

#include <QElapsedTimer>
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

// Listens on 127.0.0.1, answers each connection with fixed bytes once its request head has arrived, and
// closes it. With listen false it only holds the port, so connections to it are refused.
class TRawServer final {
public:
    // Port 0 lets the kernel choose a free port, which is read back into port_ below. A listening
    // server is ready once the constructor returns: a client that connects before Run first polls
    // waits in the backlog.
    explicit TRawServer(QByteArray reply, bool listen = true, int port = 0) : reply_(std::move(reply)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        const int yes = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        // On input this holds the buffer size, and getsockname writes the real address over the
        // requested one, so a port of 0 turns into the assigned number.
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // Without listen the port stays bound but closed to clients, no thread starts, and
        // Accepted() stays 0.
        if (listen) {
            ::listen(fd_, 4);
            thread_ = std::thread([this] { Run(); });
        }
    }
    // The thread must end before the descriptor is closed, or Run could poll a number that has
    // since been given to another socket. Joining takes up to one 20 ms poll when idle, and longer
    // while a client is still being read.
    ~TRawServer() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        ::close(fd_);
    }
    Q_DISABLE_COPY_MOVE(TRawServer)

    int Port() const { return port_; }
    int Accepted() const { return accepted_; }

private:
    // Serves one connection at a time on the server's own thread, and sends the same reply
    // whatever the request says.
    void Run() {
        while (!stop_) {
            pollfd waiting{fd_, POLLIN, 0};
            // The short timeout is what lets the loop notice stop_ when no client ever comes.
            if (::poll(&waiting, 1, 20) <= 0) {
                continue;
            }
            const int client = ::accept(fd_, nullptr, nullptr);
            if (client < 0) {
                continue;
            }
            // Counted before any byte is read, so a client that connects and says nothing is seen
            // too. The redirect test depends on this.
            ++accepted_;
            QByteArray head;
            char buffer[4096];
            // Reads up to the blank line that ends the request head, which may come in several
            // pieces. If the client closes or is silent for 2 seconds, the break leaves only this
            // inner loop, and the reply is still attempted.
            while (!head.contains("\r\n\r\n")) {
                pollfd readable{client, POLLIN, 0};
                if (::poll(&readable, 1, 2000) <= 0) {
                    break;
                }
                const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0) {
                    break;
                }
                head.append(buffer, got);
            }
            (void)::send(client, reply_.constData(), static_cast<size_t>(reply_.size()), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    // Set before the thread starts and only read afterwards, so it needs no lock.
    QByteArray reply_;
    int fd_ = -1;
    int port_ = 0;
    // Atomic, like accepted_, because the test thread and the server thread both use it.
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

// Treats the bytes as UTF-8, so values logged by the server can be compared with QString literals
// and printed when they differ.
QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Joins without a separator: BaseUrl() ends in a slash, so path must not begin with one. The path
// is plain ASCII, and its percent escapes pass through untouched.
QString Url(const TDemoServer& server, const char* path) {
    return QString::fromStdString(server.BaseUrl()) + QString::fromLatin1(path);
}

} // namespace

// Qt Test calls initTestCase once, and init and cleanup around each test and each data row. A slot
// ending in _data supplies the rows for the slot of the same name.
class TestHttpClient final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void plainGet();
    void decodeText_data();
    void decodeText();
    void outcome_data();
    void outcome();
    void requestShape_data();
    void requestShape();
    void everyExchangeOnItsOwnConnection();
    void redirects_data();
    void redirects();
    void pageCharset_data();
    void pageCharset();
    void postCarriesBodyAndHeaders();
    void progressOnCallingThread();
    void abandonStopsHungRequest();
    void stallLimitEndsSilentRequest();

private:
    // Shared by all tests and started once, which is why init has to clear what the previous test
    // scripted and logged.
    TDemoServer server;
};

void TestHttpClient::initTestCase() {
    // A proxy from the environment must not stand between the tests and the local server.
    qputenv("no_proxy", "127.0.0.1,localhost");
    // Both spellings are set because programs differ in which one they read.
    qputenv("NO_PROXY", "127.0.0.1,localhost");
    // A failure here makes Qt Test skip the remaining tests, so none of them runs without a
    // server.
    QVERIFY(server.Start() > 0);
}

// Tests count the logged requests or take the first one, so the log must be empty when each row
// starts.
void TestHttpClient::init() {
    server.ClearScripts();
    server.ClearRequests();
}

void TestHttpClient::cleanup() {
    server.ReleaseHangs();
}

void TestHttpClient::plainGet() {
    THttpRequest request;
    request.url = Url(server, "check.txt");
    const THttpResponse response = HttpPerform(request);
    QVERIFY2(response.ok, qPrintable(response.error));
    QCOMPARE(response.status, 200);
    // The body is compared as raw bytes, so the CR LF must arrive unchanged. HttpGetText below
    // must keep it as well.
    QCOMPARE(response.body, QByteArray("OK\r\n"));
    QCOMPARE(response.contentType, QByteArray("text/plain; charset=utf-8"));
    QCOMPARE(HttpGetText(Url(server, "check.txt"), 5000), QStringLiteral("OK\r\n"));
}

void TestHttpClient::decodeText_data() {
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    const QByteArray utf8 = "OK|\xE6\x88\x91\xE4\xBB\xAC"; // OK|我们
    const QByteArray gbk = "OK|\xCE\xD2\xC3\xC7";          // OK|我们
    // The second byte is the letter F, written as an escape because \xE9F would be read as one
    // overlong escape. It lies below 0xA1, outside the range of GB2312 trail bytes, so a strict
    // GB2312 decoder could not read the pair.
    const QByteArray gbkOnly = "\xE9\x46";                 // 镕: GBK, not GB2312
    const QString text = QStringLiteral("OK|我们");
    QTest::newRow("declared utf-8") << QByteArray("text/plain; charset=utf-8") << utf8 << text;
    QTest::newRow("declared quoted UTF-8") << QByteArray("text/plain; charset=\"UTF-8\"") << utf8 << text;
    QTest::newRow("declared gbk") << QByteArray("text/html; charset=GBK") << gbk << text;
    QTest::newRow("declared gb2312, GBK bytes")
        << QByteArray("text/plain;charset=gb2312") << gbkOnly << QStringLiteral("镕");
    // The bytes C3 A9 are valid UTF-8 for é, but Latin-1 reads them as two characters. Getting Ã©
    // shows that the declaration is obeyed before the bytes are inspected.
    QTest::newRow("declared latin-1 wins over UTF-8 look")
        << QByteArray("text/plain; charset=iso-8859-1") << QByteArray("\xC3\xA9") << QStringLiteral("Ã©");
    QTest::newRow("none, valid UTF-8") << QByteArray("text/plain") << utf8 << text;
    // CE opens a two-byte UTF-8 sequence, but D2 is no continuation byte, so the UTF-8 check fails
    // and GBK is the expected fallback.
    QTest::newRow("none, GBK bytes") << QByteArray("text/plain") << gbk << text;
    QTest::newRow("no content type, GBK bytes") << QByteArray() << gbk << text;
    // A charset name that cannot be resolved must act like a missing one, not fail the decoding.
    QTest::newRow("unknown charset, GBK bytes") << QByteArray("text/plain; charset=x-nothing") << gbk << text;
    // The three BOM bytes must be dropped: the expected text is two characters long.
    QTest::newRow("none, UTF-8 with BOM") << QByteArray("text/plain") << QByteArray("\xEF\xBB\xBFOK") << "OK";
    QTest::newRow("none, ASCII") << QByteArray("text/plain") << QByteArray("no_data") << "no_data";
}

// Checks each row twice, once through a real exchange and once by calling the decoder directly, so
// that HttpGetText and DecodeHttpText cannot drift apart.
void TestHttpClient::decodeText() {
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);

    // The script key here is the action parameter of the URL, while other tests use the path.
    server.ScriptReplies("getfavpro", {body.toStdString()});
    server.ScriptContentType("getfavpro", contentType.toStdString());
    const QString url = Url(server, "http.aspx?action=getfavpro&uid=demo&token=t&type=0&key=");
    QCOMPARE(HttpGetText(url, 5000), expected);
    QCOMPARE(DecodeHttpText(body, contentType), expected);
}

void TestHttpClient::outcome_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<bool>("anyStatus");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("status");

    // Status 0 means that no reply was received at all. A maxBytes of 0 means no cap, as the 500
    // row below with its 12-byte body shows.
    QTest::newRow("refused port") << "refused" << qint64(0) << false << false << 0;
    // The status is reported even when the result is not ok, and anyStatus changes only the
    // verdict.
    QTest::newRow("status 500") << "status" << qint64(0) << false << false << 500;
    QTest::newRow("status 500, any status") << "status" << qint64(0) << true << true << 500;
    // The cap is inclusive: 100 bytes pass a cap of 100 and fail a cap of 99.
    QTest::newRow("body exactly at the cap") << "sized" << qint64(100) << false << true << 200;
    QTest::newRow("declared length over the cap") << "sized" << qint64(99) << false << false << 200;
    // With no Content-Length the size is known only as bytes arrive, so the cap has to hold during
    // the transfer and not just against the header.
    QTest::newRow("undeclared length over the cap") << "unsized" << qint64(99) << false << false << 200;
    QTest::newRow("undeclared length at the cap") << "unsized" << qint64(100) << false << true << 200;
    // The server promises 100 bytes and closes after 40. The 200 has already arrived by then, so
    // the status stays 200 while ok must be false.
    QTest::newRow("connection closed inside the body") << "short" << qint64(0) << false << false << 200;
}

void TestHttpClient::outcome() {
    QFETCH(QString, kind);
    QFETCH(qint64, maxBytes);
    QFETCH(bool, anyStatus);
    QFETCH(bool, ok);
    QFETCH(int, status);

    const QByteArray hundred(100, 'x');
    // Lives until the end of the function, so the raw server, or the port it holds, is still there
    // during HttpPerform. It stays null for the kinds that the demo service answers.
    std::unique_ptr<TRawServer> raw;
    THttpRequest request;
    request.maxBytes = maxBytes;
    request.anyStatus = anyStatus;
    if (kind == "refused") {
        // Holding the port without listening keeps other programs from taking it, so the refusal
        // is dependable.
        raw = std::make_unique<TRawServer>(QByteArray(), false);
    } else if (kind == "unsized") {
        // With no length given, only the closing of the connection marks the end of the body.
        raw = std::make_unique<TRawServer>("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + hundred);
    } else if (kind == "short") {
        raw = std::make_unique<TRawServer>("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + hundred.left(40));
    } else if (kind == "status") {
        server.ScriptStatus("check.txt", 500, "server broke");
        request.url = Url(server, "check.txt");
    } else {
        // Handles "sized", and would also catch a mistyped kind, so a new kind needs its own
        // branch above.
        server.ScriptReplies("check.txt", {hundred.toStdString()});
        request.url = Url(server, "check.txt");
    }
    if (raw) {
        request.url = QStringLiteral("http://127.0.0.1:%1/check.txt").arg(raw->Port());
    }

    const THttpResponse response = HttpPerform(request);
    QCOMPARE(response.ok, ok);
    QCOMPARE(response.status, status);
    // The error text must be empty exactly when ok is true, in both directions.
    QCOMPARE(response.error.isEmpty(), ok);
    // After a failure the body is left unchecked, so these rows promise nothing about partial
    // data.
    if (ok) {
        QCOMPARE(response.body, kind == "status" ? QByteArray("server broke") : hundred);
    }
}

void TestHttpClient::requestShape_data() {
    QTest::addColumn<bool>("http10");
    QTest::addColumn<QByteArray>("userAgent");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("acceptEncoding");

    QTest::newRow("HTTP/1.1, no User-Agent") << false << QByteArray() << "HTTP/1.1" << false;
    QTest::newRow("HTTP/1.0 with the probe's User-Agent")
        << true << QByteArray("Mozilla/5.0 (Windows NT 6.1; rv:2.0) Gecko/20100101 Firefox/4.0") << "HTTP/1.0" << false;
    QTest::newRow("compressed replies welcome") << false << QByteArray() << "HTTP/1.1" << true;
}

void TestHttpClient::requestShape() {
    QFETCH(bool, http10);
    QFETCH(QByteArray, userAgent);
    QFETCH(QString, version);
    QFETCH(bool, acceptEncoding);

    // The target goes out exactly as given: escapes are neither added, undone nor normalised.
    const char* target = "/http.aspx?action=loginIn&uid=a%20b+c&pwd=%E6%88%91%25!/:&";
    THttpRequest request;
    request.url = Url(server, target + 1);
    request.http10 = http10;
    request.userAgent = userAgent;
    request.acceptEncoding = acceptEncoding;
    const THttpResponse response = HttpPerform(request);
    QVERIFY2(response.ok, qPrintable(response.error));

    const auto requests = server.Requests();
    // Exactly one request must go out, with no silent retry or extra probe.
    QCOMPARE(requests.size(), size_t(1));
    const auto& logged = requests.front();
    QCOMPARE(Q(logged.version), version);
    QCOMPARE(Q(logged.target), QString::fromLatin1(target));
    QCOMPARE(Q(logged.method), QStringLiteral("GET"));
    QCOMPARE(QByteArray::fromStdString(logged.Header("User-Agent")), userAgent);
    // Header() gives an empty string for a missing header too, so the comparison above cannot tell
    // an absent User-Agent from an empty one. The count can.
    QCOMPARE(logged.headers.count("User-Agent"), userAgent.isEmpty() ? size_t(0) : size_t(1));
    // The server decodes both %20 and + to a space, so a%20b+c becomes "a b c".
    QCOMPARE(Q(logged.Param("uid")), QStringLiteral("a b c"));
    // %E6%88%91 decodes to 我 and %25 to a percent sign, while !/: was sent bare. The final & ends
    // the value and adds nothing to it.
    QCOMPARE(Q(logged.Param("pwd")), QStringLiteral("我%!/:"));
    QCOMPARE(Q(logged.Header("Accept-Encoding")).contains("gzip"), acceptEncoding);
}

void TestHttpClient::everyExchangeOnItsOwnConnection() {
    // Even a request that would allow it rides on no earlier connection: only the engine keeps them.
    for (const bool reuse : {false, true}) {
        THttpRequest request;
        request.url = Url(server, "check.txt");
        request.reuseConnection = reuse;
        const THttpResponse response = HttpPerform(request);
        QVERIFY2(response.ok, qPrintable(response.error));
        // The response must report one new connection, even when reuse was allowed.
        QCOMPARE(response.connects, 1);
    }
    const auto logged = server.Requests();
    QCOMPARE(logged.size(), size_t(2));
    // Two requests on one connection would show the same client port, so differing ports confirm
    // from the server's side what connects claims.
    QVERIFY(logged[0].remotePort != logged[1].remotePort);
}

void TestHttpClient::redirects_data() {
    // {P}: the demo service's port, {R}: the redirecting server's own, {S}: a server that must see no connection
    QTest::addColumn<QString>("location");
    QTest::addColumn<int>("maxRedirects");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("status");

    const QString target = QStringLiteral("http://127.0.0.1:{P}/check.txt");
    // With a limit of 0 the 302 is itself the wanted answer and counts as ok, although anyStatus
    // is not set.
    QTest::newRow("not followed") << target << 0 << true << 302;
    QTest::newRow("followed to http") << target << 5 << true << 200;
    // A refused redirect leaves the 302 as the final status but is not ok, unlike the row where
    // following is switched off.
    QTest::newRow("never to another scheme") << QStringLiteral("https://127.0.0.1:{S}/check.txt") << 5 << false << 302;
    QTest::newRow("never to a file") << QStringLiteral("file:///etc/hostname") << 5 << false << 302;
    // The server redirects to itself without end, so only the limit of 3 stops the chain, and
    // reaching it is a failure.
    QTest::newRow("a loop ends at the limit") << QStringLiteral("http://127.0.0.1:{R}/again") << 3 << false << 302;
}

void TestHttpClient::redirects() {
    QFETCH(QString, location);
    QFETCH(int, maxRedirects);
    QFETCH(bool, ok);
    QFETCH(int, status);

    // The raw server must know its own port before it answers, so it is made in two steps.
    auto probe = std::make_unique<TRawServer>(QByteArray(), false);
    const int ownPort = probe->Port();
    probe.reset();
    // Really listens, so a wrongly followed redirect would succeed in connecting and be counted
    // instead of being refused unnoticed.
    TRawServer untouched("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    // Each row uses at most one placeholder. Replacements that find nothing leave the text alone,
    // so the file: row passes through unchanged.
    location.replace("{P}", QString::number(server.Port()))
        .replace("{R}", QString::number(ownPort))
        .replace("{S}", QString::number(untouched.Port()));
    const QByteArray reply =
        "HTTP/1.1 302 Found\r\nLocation: " + location.toLatin1() + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    // Answers every path with the same redirect, which is what makes the {R} row a loop.
    TRawServer raw(reply, true, ownPort);
    THttpRequest request;
    request.url = QStringLiteral("http://127.0.0.1:%1/start").arg(raw.Port());
    request.maxRedirects = maxRedirects;
    const THttpResponse response = HttpPerform(request);
    QCOMPARE(response.ok, ok);
    QCOMPARE(response.status, status);
    // Only the demo service sends this body: raw sends nothing but the 302, and untouched would
    // send an empty body. So the match proves where the redirect ended.
    if (status == 200)
        QCOMPARE(response.body, QByteArray("OK\r\n"));
    // The count rises at the TCP accept, so even an attempt that later failed in the TLS handshake
    // would show here.
    QCOMPARE(untouched.Accepted(), 0);
}

// The rows fix an order of precedence: the header's charset, then one in a meta tag, then valid
// UTF-8, then GBK. A declared gb2312 is read as GBK wherever it is found.
void TestHttpClient::pageCharset_data() {
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    const QByteArray gbkOnly = "\xE9\x46"; // 镕: GBK, not GB2312
    QTest::newRow("gb2312 in the header, GBK bytes")
        << QByteArray("text/html; charset=gb2312") << QByteArray("<p>" + gbkOnly + "</p>") << "<p>镕</p>";
    QTest::newRow("gb2312 in a meta tag, GBK bytes")
        << QByteArray("text/html") << QByteArray("<meta charset=\"gb2312\"><p>" + gbkOnly + "</p>")
        << "<meta charset=\"gb2312\"><p>镕</p>";
    // Upper-case tag and charset names must be recognised, and the charset sits inside the content
    // attribute here. The markup itself has to come through decoding unchanged.
    QTest::newRow("gb2312 in an http-equiv meta tag")
        << QByteArray("text/html")
        << QByteArray("<META http-equiv=\"Content-Type\" content=\"text/html; charset=GB2312\">" + gbkOnly)
        << "<META http-equiv=\"Content-Type\" content=\"text/html; charset=GB2312\">镕";
    QTest::newRow("a meta tag wins over a UTF-8 look")
        << QByteArray("text/html") << QByteArray("<meta charset='iso-8859-1'>\xC3\xA9")
        << "<meta charset='iso-8859-1'>Ã©";
    // Here the two declarations disagree. The three bytes are 我 only if the header's UTF-8 is
    // used.
    QTest::newRow("the header wins over the meta tag")
        << QByteArray("text/html; charset=utf-8") << QByteArray("<meta charset=gbk>\xE6\x88\x91")
        << "<meta charset=gbk>我";
    QTest::newRow("nothing declared, UTF-8")
        << QByteArray("text/html") << QByteArray("<p>\xE6\x88\x91</p>") << "<p>我</p>";
    QTest::newRow("nothing declared, GBK") << QByteArray() << QByteArray("<p>\xCE\xD2</p>") << "<p>我</p>";
}

void TestHttpClient::pageCharset() {
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    // Calls the decoder directly, with no server involved.
    QCOMPARE(DecodeHtmlPage(body, contentType), expected);
}

void TestHttpClient::postCarriesBodyAndHeaders() {
    server.ScriptReplies("WebService.asmx/UserRegiste", {"{\"d\":\"1\"}"});
    server.ScriptContentType("WebService.asmx/UserRegiste", "application/json; charset=utf-8");
    THttpRequest request;
    request.url = Url(server, "WebService.asmx/UserRegiste");
    request.method = "POST";
    request.body = QByteArray(2000, 'j'); // long enough that curl would otherwise wait for "100 Continue"
    request.headers = {{"Content-Type", "application/json; charset=utf-8"}, {"Accept", "application/json"}};
    const THttpResponse response = HttpPerform(request);
    QVERIFY2(response.ok, qPrintable(response.error));
    QCOMPARE(response.body, QByteArray("{\"d\":\"1\"}"));

    const auto logged = server.Requests().at(0);
    QCOMPARE(Q(logged.method), QStringLiteral("POST"));
    QCOMPARE(QByteArray::fromStdString(logged.body), request.body);
    QCOMPARE(Q(logged.Header("Content-Type")), QStringLiteral("application/json; charset=utf-8"));
    QCOMPARE(Q(logged.Header("Accept")), QStringLiteral("application/json"));
    // An empty result means the header was not sent, so curl did not ask for permission before
    // sending the 2000 bytes.
    QVERIFY(logged.Header("Expect").empty());
}

void TestHttpClient::progressOnCallingThread() {
    const std::string big(300 * 1024, 'z');
    server.ScriptReplies("update.zip", {big});
    server.ScriptContentType("update.zip", "application/zip");
    // The starting value of -1 shows up a callback that is never called: otherThread would stay
    // false and pass, but the two final comparisons would fail.
    qint64 lastReceived = -1;
    qint64 lastTotal = -1;
    bool otherThread = false;
    const auto caller = std::this_thread::get_id();
    THttpRequest request;
    request.url = Url(server, "update.zip");
    // Writes plain locals without a lock, which is sound only while the callback runs on the
    // calling thread, the very thing being tested.
    request.progress = [&](qint64 received, qint64 total) {
        // Once set, the flag stays set, so a single call from another thread is enough to fail the
        // test.
        otherThread = otherThread || std::this_thread::get_id() != caller;
        lastReceived = received;
        lastTotal = total;
    };
    const THttpResponse response = HttpPerform(request);
    QVERIFY2(response.ok, qPrintable(response.error));
    QCOMPARE(response.body.size(), qsizetype(big.size()));
    QVERIFY(!otherThread);
    // The last call must report the complete transfer: 300 * 1024 = 307200 bytes for both received
    // and total.
    QCOMPARE(lastReceived, qint64(big.size()));
    QCOMPARE(lastTotal, qint64(big.size()));
}

void TestHttpClient::abandonStopsHungRequest() {
    server.ScriptHang("check.txt");
    std::atomic<bool> abandon{false};
    THttpRequest request;
    request.url = Url(server, "check.txt");
    request.stallTimeoutMs = 0; // only the flag can end it
    // Only the address is handed over, and the task also captures request by reference. Both are
    // declared before pending, so they outlive it: its destructor waits for the task.
    request.abandon = &abandon;
    auto pending = std::async(std::launch::async, [&request] { return HttpPerform(request); });
    // Waits until the server has logged the request, so that the flag interrupts a running
    // transfer and not one that has yet to start.
    QVERIFY(server.WaitForRequests(1, 5000));
    // Still being unfinished after 200 ms shows that the request really hangs. Otherwise a quick
    // failure could pass for a successful abandon.
    QCOMPARE(pending.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);

    QElapsedTimer clock;
    clock.start();
    abandon = true;
    const bool returned = pending.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    // Released before the check, because a failing QVERIFY returns at once and the destructor of
    // pending would then block on a request that is still held.
    server.ReleaseHangs();
    QVERIFY(returned);
    QVERIFY2(clock.elapsed() < 3000, "the abandon flag did not end the transfer");
    QVERIFY(!pending.get().ok);
}

void TestHttpClient::stallLimitEndsSilentRequest() {
    server.ScriptHang("check.txt");
    THttpRequest request;
    request.url = Url(server, "check.txt");
    request.stallTimeoutMs = 1000;
    // Runs on another thread so that this one can limit its wait to 5 seconds, well past the 1000
    // ms stall limit, and report a failure instead of hanging with the request.
    auto pending = std::async(std::launch::async, [&request] { return HttpPerform(request); });
    const bool returned = pending.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // The outcome is already stored in returned, so releasing the server now cannot turn a late
    // finish into a pass. It only lets a stuck task end before pending is destroyed.
    server.ReleaseHangs();
    QVERIFY2(returned, "a silent server held the request past its stall limit");
    const THttpResponse response = pending.get();
    QVERIFY(!response.ok);
    QVERIFY(!response.error.isEmpty());
}

// Generates a main() with a QCoreApplication, so no display is needed. The .moc include after it
// is required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestHttpClient)
#include "TestHttpClient.moc"

// Every kind of request the client makes, through an HTTP proxy and a SOCKS5 proxy on 127.0.0.1, with and without
// a login; what a request that fails at the proxy tells; the system's proxy and a direct connection; a change of
// proxy in force for the next request.
#include "DemoServer.h"
#include "ProxyServers.h"
#include "account/Registration.h"
#include "core/CheckHost.h"
#include "core/GetHttp.h"
#include "core/NetProxy.h"
#include "platform/HttpEngine.h"
#include "platform/HttpProxy.h"
#include "update/DownIdHttp.h"
#include "update/UpdateReply.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

THttpProxy Manual(TProxyType type, int port, const QString& user = {}, const QString& password = {}) {
    THttpProxy proxy;
    proxy.mode = TProxyMode::Manual;
    proxy.type = type;
    proxy.host = QStringLiteral("127.0.0.1");
    proxy.port = port;
    proxy.user = user;
    proxy.password = password;
    return proxy;
}

THttpProxy Mode(TProxyMode mode) {
    THttpProxy proxy;
    proxy.mode = mode;
    return proxy;
}

struct TApiOutcome {
    QString reply;
    QString proxyFault;
};

TApiOutcome RunApi(const QString& base) {
    auto* request = new TGetHttp(QStringLiteral("getUserInfos"),
                                 base + QStringLiteral("http.aspx?action=getUserInfos&uid=a&token=b&"), 0);
    TApiOutcome outcome;
    bool done = false;
    QObject::connect(request, &TGetHttp::Done, request, [&](TGetHttp* r) {
        outcome.reply = r->sRtn;
        outcome.proxyFault = r->sProxyFault;
        done = true;
    });
    request->Start();
    // The handler writes to this frame: it must not outlive a request that never ends.
    if (!QTest::qWaitFor([&done] { return done; }, 15000))
        qFatal("an API request through the proxy had no outcome in 15 s");
    return outcome;
}

// The download thread as the update fetches a package, here a page of the service kept as it is.
std::unique_ptr<TDownIdHttp> RunDownload(const QString& url, const QString& path) {
    auto down = std::make_unique<TDownIdHttp>(nullptr, url, path, false, 0, 0, 1, false);
    down->start();
    down->wait(15000);
    return down;
}

THttpResponse RunRegistration(const QString& base) {
    THttpResponse result;
    bool done = false;
    TRegInput input{QStringLiteral("proxyuser1"),  QStringLiteral("pw123456"),   QStringLiteral("pw123456"),
                    QStringLiteral("safe1234"),    QStringLiteral("safe1234"),   QStringLiteral("10001"),
                    QStringLiteral("13800000000"), QStringLiteral("a@b.example")};
    THttpEngine::Submit(RegisterRequest(base, RegisterBody(input, QStringLiteral("abc1234")), 10000),
                        [&](THttpResponse&& response) {
                            result = std::move(response);
                            done = true;
                        });
    // The handler writes to this frame: it must not outlive a request that never ends.
    if (!QTest::qWaitFor([&done] { return done; }, 15000))
        qFatal("a registration through the proxy had no outcome in 15 s");
    return result;
}

} // namespace

class TestProxy final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(server.Start(0) > 0); }
    void cleanup() {
        SetHttpProxy(THttpProxy());
        server.ClearRequests();
    }

    void everyKindOfRequestPassesTheProxy_data();
    void everyKindOfRequestPassesTheProxy();
    void failureAtTheProxyNamesIt_data();
    void failureAtTheProxyNamesIt();
    void systemProxyAndDirect();
    void changeTakesEffectForTheNextRequest();
    void manualAddressesThatCannotBeWritten();

private:
    QString Base() const { return QString::fromStdString(server.BaseUrl()); }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(server.Port()); }

    TDemoServer server;
};

void TestProxy::everyKindOfRequestPassesTheProxy_data() {
    QTest::addColumn<bool>("socks");
    QTest::addColumn<bool>("login");
    QTest::newRow("HTTP") << false << false;
    QTest::newRow("HTTP with a login") << false << true;
    QTest::newRow("SOCKS5") << true << false;
    QTest::newRow("SOCKS5 with a login") << true << true;
}

void TestProxy::everyKindOfRequestPassesTheProxy() {
    QFETCH(bool, socks);
    QFETCH(bool, login);
    proxytest::THttpProxy http;
    proxytest::TSocks5Proxy socks5;
    proxytest::TProxyBase& proxy = socks ? static_cast<proxytest::TProxyBase&>(socks5) : http;
    if (login)
        proxy.RequireLogin("puser", "p:ss wörd");
    const int port = proxy.Start();
    QVERIFY(port > 0);
    SetHttpProxy(Manual(socks ? TProxyType::Socks5 : TProxyType::Http, port,
                        login ? QStringLiteral("puser") : QString(), login ? QStringLiteral("p:ss wörd") : QString()));

    // API request on the engine.
    const TApiOutcome api = RunApi(Base());
    QVERIFY2(!api.reply.isEmpty(), qPrintable(api.proxyFault));
    QVERIFY(api.proxyFault.isEmpty());

    // The probe, on its own thread, with its HTTP/1.0 and its User-Agent as they always were.
    TCheckHost probe(QStringLiteral("127.0.0.1:%1|%2").arg(proxytest::UnusedPort()).arg(Host()));
    probe.start();
    QVERIFY(probe.wait(30000));
    QCOMPARE(probe.UseHost, Host());
    QCOMPARE(probe.SLData.value(0), QStringLiteral("OK"));

    // The update check and a download.
    const QString check =
        HttpGetText(UpdateCheckUrl(UpdateCheckHost(Base(), QStringLiteral("1.3"), QStringLiteral("0")), {}), 5000);
    QVERIFY(server.RequestCount() > 0);
    QTemporaryDir dir;
    const QString saved = dir.filePath(QStringLiteral("page.html"));
    const auto down = RunDownload(Base() + QStringLiteral("info/info.html"), saved);
    QCOMPARE(down->iStat.load(), 2);
    QVERIFY(QFile(saved).size() > 0);

    // Registration, a POST with a body.
    const THttpResponse reg = RunRegistration(Base());
    QVERIFY2(reg.ok, qPrintable(reg.error));

    // Each of them passed the proxy and reached the service.
    const QList<QByteArray> carried = proxy.Carried();
    // API, probe, update check, download, registration; the probe's first candidate has no server to carry to.
    QCOMPARE(carried.size(), 5);
    const auto requests = server.Requests();
    QStringList paths;
    for (const auto& r : requests)
        paths << QString::fromStdString(r.path);
    for (const char* path :
         {"/http.aspx", "/check.txt", "/client.aspx", "/info/info.html", "/WebService.asmx/UserRegiste"})
        QVERIFY2(paths.contains(QString::fromLatin1(path)), path);
    for (const auto& r : requests) {
        if (r.path == "/check.txt") {
            QCOMPARE(QString::fromStdString(r.Header("User-Agent")), QString::fromLatin1(ProbeUserAgent));
            QCOMPARE(QString::fromStdString(r.version), QStringLiteral("HTTP/1.0"));
        }
    }
    Q_UNUSED(check);
    QCOMPARE(proxy.Refusals(), 0);
}

void TestProxy::failureAtTheProxyNamesIt_data() {
    QTest::addColumn<bool>("socks");
    QTest::addColumn<QString>("wants"); // the login the proxy asks for; empty: none
    QTest::addColumn<QString>("given"); // the password given; empty: no login given
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<int>("fault");
    QTest::newRow("HTTP wants a password") << false << "pw"
                                           << "" << true << int(TProxyFault::AuthRequired);
    QTest::newRow("HTTP wrong password") << false << "pw"
                                         << "nope" << true << int(TProxyFault::AuthRejected);
    QTest::newRow("HTTP unreachable") << false << ""
                                      << "" << false << int(TProxyFault::Unreachable);
    QTest::newRow("SOCKS5 wants a password") << true << "pw"
                                             << "" << true << int(TProxyFault::AuthRequired);
    QTest::newRow("SOCKS5 wrong password") << true << "pw"
                                           << "nope" << true << int(TProxyFault::AuthRejected);
    QTest::newRow("SOCKS5 unreachable") << true << ""
                                        << "" << false << int(TProxyFault::Unreachable);
}

void TestProxy::failureAtTheProxyNamesIt() {
    QFETCH(bool, socks);
    QFETCH(QString, wants);
    QFETCH(QString, given);
    QFETCH(bool, reachable);
    QFETCH(int, fault);
    proxytest::THttpProxy http;
    proxytest::TSocks5Proxy socks5;
    proxytest::TProxyBase& proxy = socks ? static_cast<proxytest::TProxyBase&>(socks5) : http;
    if (!wants.isEmpty())
        proxy.RequireLogin("puser", wants.toUtf8());
    const int port = reachable ? proxy.Start() : proxytest::UnusedPort();
    QVERIFY(port > 0);
    const TProxyType type = socks ? TProxyType::Socks5 : TProxyType::Http;
    SetHttpProxy(Manual(type, port, given.isEmpty() ? QString() : QStringLiteral("puser"), given));
    const QString name =
        QStringLiteral("%1 127.0.0.1:%2").arg(socks ? QStringLiteral("SOCKS5") : QStringLiteral("HTTP")).arg(port);
    const QString expected = ProxyFaultText(static_cast<TProxyFault>(fault), name);
    QVERIFY(expected.contains(name));
    QVERIFY(!expected.contains(QStringLiteral("无法连接服务器")));

    // An API request: no reply, and the text that names the proxy.
    const TApiOutcome api = RunApi(Base());
    QCOMPARE(api.reply, QString());
    QCOMPARE(api.proxyFault, expected);
    QCOMPARE(LastProxyFault(), expected);
    // A download says the same, and so does a registration.
    QTemporaryDir dir;
    const auto down = RunDownload(Base() + QStringLiteral("info/info.html"), dir.filePath(QStringLiteral("x")));
    QVERIFY(down->iStat.load() != 2);
    QCOMPARE(down->sProxyFault, expected);
    QVERIFY(RegisterOutcome(RunRegistration(Base())).Message.contains(expected));
    QCOMPARE(server.RequestCount(), size_t(0));

    // A request that gets through forgets the fault.
    SetHttpProxy(Mode(TProxyMode::None));
    QVERIFY(!RunApi(Base()).reply.isEmpty());
    QCOMPARE(LastProxyFault(), QString());
}

void TestProxy::systemProxyAndDirect() {
    proxytest::THttpProxy proxy;
    const int port = proxy.Start();
    const QByteArray oldNoProxy = qgetenv("no_proxy");
    const QByteArray oldNoProxyUpper = qgetenv("NO_PROXY");
    qputenv("http_proxy", QByteArray("http://127.0.0.1:") + QByteArray::number(port));
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");

    SetHttpProxy(Mode(TProxyMode::System));
    QVERIFY(!RunApi(Base()).reply.isEmpty());
    QCOMPARE(proxy.Carried().size(), 1);
    QCOMPARE(SystemProxyFor(Base()).name, QStringLiteral("HTTP 127.0.0.1:%1").arg(port));

    // The same variables, but the service's host is left out of the proxy.
    for (const char* exempt : {"127.0.0.1", "127.0.0.0/8", "*", ".0.0.1"}) {
        qputenv("no_proxy", exempt);
        QVERIFY(SystemProxyFor(Base()).Direct());
    }
    qputenv("no_proxy", "example.org,10.0.0.0/8");
    QVERIFY(!SystemProxyFor(Base()).Direct());
    qputenv("no_proxy", "127.0.0.1");
    QVERIFY(!RunApi(Base()).reply.isEmpty());
    QCOMPARE(proxy.Carried().size(), 1);

    // No proxy at all: the variables count for nothing.
    qunsetenv("no_proxy");
    SetHttpProxy(Mode(TProxyMode::None));
    QVERIFY(!RunApi(Base()).reply.isEmpty());
    QCOMPARE(proxy.Carried().size(), 1);

    qunsetenv("http_proxy");
    qputenv("no_proxy", oldNoProxy);
    qputenv("NO_PROXY", oldNoProxyUpper);
}

void TestProxy::changeTakesEffectForTheNextRequest() {
    proxytest::THttpProxy first;
    proxytest::TSocks5Proxy second;
    SetHttpProxy(Manual(TProxyType::Http, first.Start()));
    QVERIFY(!RunApi(Base()).reply.isEmpty());
    SetHttpProxy(Manual(TProxyType::Socks5, second.Start()));
    QVERIFY(!RunApi(Base()).reply.isEmpty());
    QVERIFY(!RunApi(Base()).reply.isEmpty());
    // A read-only request may ride on the connection the one before opened through the same proxy.
    QCOMPARE(first.Carried().size(), 1);
    QVERIFY(second.Carried().size() >= 1);
    QCOMPARE(server.RequestCount(), size_t(3));
}

void TestProxy::manualAddressesThatCannotBeWritten() {
    // Never a silent direct connection, and nothing of the host can reach curl's address as a user or a path.
    for (const char* host : {"", "user:pw@127.0.0.1", "127.0.0.1/x", "a b"}) {
        THttpProxy proxy = Manual(TProxyType::Http, 8080);
        proxy.host = QString::fromLatin1(host);
        const TProxyRoute route = ProxyRouteFor(Base(), proxy);
        QVERIFY(!route.Direct());
        QVERIFY(!route.url.contains('@'));
        QVERIFY(!ManualProxyProblem(proxy).isEmpty());
    }
    SetHttpProxy(Manual(TProxyType::Http, 8080, {}, {}));
    THttpProxy bad = Manual(TProxyType::Http, 0);
    QVERIFY(!ManualProxyProblem(bad).isEmpty());
    SetHttpProxy(bad);
    QVERIFY(!RunApi(Base()).proxyFault.isEmpty());
    QCOMPARE(server.RequestCount(), size_t(0));
}

QTEST_MAIN(TestProxy)
#include "TestProxy.moc"

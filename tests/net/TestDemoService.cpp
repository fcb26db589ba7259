// The demo service's account rules and its scripting, driven through the client's own HTTP layer.
#include "DemoServer.h"
#include "platform/HttpClient.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <future>

namespace {

// Drives a TDemoServer inside the test process over HTTP and checks its account replies, scripted
// replies, request log, shutdown and limit on POST bodies. Each row of the account table names the
// logins to make first; api() makes them, puts the resulting tokens into the query and matches the
// whole reply against a pattern. The tests share one server, which is set back before each row,
// except that the shutdown test destroys a server of its own. Logins made by the helper are
// requests too and count in the log, which matters to the tests that compare its size.
enum TSetup { NoLogin, Login, LoginTwice, LockAfterLogin };

} // namespace

// Lets a QTest column and QFETCH carry the enum. The macro has to stand at global scope, outside
// the unnamed namespace.
Q_DECLARE_METATYPE(TSetup)

class TestDemoService final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void api_data();
    void api();
    void checkFile();
    void scriptsOverrideAndRestore();
    void stopReleasesHungRequests();
    void requestLogKeepsTheNewest();
    void requestLogFile();
    void postBodyCap_data();
    void postBodyCap();

private:
    QString Get(const QString& query) const;
    QString LoginToken(const QString& credentials) const; // "uid=...&pwd=..."

    TDemoServer server;
};

// An error status comes back as empty text, which is how scriptsOverrideAndRestore recognises the
// scripted 500.
QString TestDemoService::Get(const QString& query) const {
    return HttpGetText(QString::fromStdString(server.BaseUrl()) + query, 5000);
}

// Cuts the three characters "OK|" off a successful reply and returns the token behind them. Any
// other reply gives an empty string, which api() checks before it goes on.
QString TestDemoService::LoginToken(const QString& credentials) const {
    const QString reply = Get("http.aspx?action=loginIn&" + credentials);
    return reply.startsWith("OK|") ? reply.mid(3) : QString();
}

void TestDemoService::initTestCase() {
    qputenv("no_proxy", "127.0.0.1,localhost");
    qputenv("NO_PROXY", "127.0.0.1,localhost");
    QVERIFY(server.Start() > 0);
}

void TestDemoService::init() {
    server.ClearScripts();
    // Tests below expect exact numbers of logged requests, so nothing may be left from an earlier
    // test.
    server.ClearRequests();
    TDemoModel& model = server.Model();
    model.Reset();

    // The blank and the plus in the password are encoded differently in a query, and the balance
    // has three decimals. Points, locked amount and discount keep their defaults, which the reply
    // shows as 0, 0 and 10.
    TDemoAccount chinese;
    chinese.user = "张三";
    chinese.password = "密 码+1";
    chinese.balance = 12.346;
    chinese.numberLimit = 3;
    model.AddAccount(chinese);

    TDemoAccount blank;
    blank.user = "a b";
    blank.password = "pw";
    blank.points = 7;
    blank.balance = 7;
    blank.lockedAmount = 0.25;
    blank.numberLimit = 50;
    // The discount is text and must be sent unchanged: this account gets "10.0" where the default
    // is sent as "10".
    blank.discount = "10.0";
    model.AddAccount(blank);
}

void TestDemoService::api_data() {
    QTest::addColumn<TSetup>("setup");
    QTest::addColumn<QString>("login");    // the uid and pwd the setup logs in with
    QTest::addColumn<QString>("query");    // after "http.aspx?"; {T} is the valid token, {S} an outdated one
    QTest::addColumn<QString>("expected"); // a whole-text pattern

    const QString demo = QStringLiteral("uid=demo&pwd=demo123");
    // In the password "+" stands for the blank and "%2B" for the plus. A server that took "+"
    // literally would read "密+码+1" and refuse the login.
    const QString chinese = QStringLiteral("uid=%E5%BC%A0%E4%B8%89&pwd=%E5%AF%86+%E7%A0%81%2B1");
    const QString blank = QStringLiteral("uid=a%20b&pwd=pw");
    // These are patterns, so the bar is escaped here, as are the dots of the numbers below.
    const QString ok = QStringLiteral("OK\\|[0-9a-f]{32}");
    QTest::newRow("login") << NoLogin << demo << "action=loginIn&" + demo << ok;
    QTest::newRow("login, escaped UTF-8 and a plus for a blank")
        << NoLogin << demo << "action=loginIn&" + chinese << ok;
    QTest::newRow("login, wrong password") << NoLogin << demo << "action=loginIn&uid=demo&pwd=demo12"
                                           << "login_error";
    QTest::newRow("login, password differs in case") << NoLogin << demo << "action=loginIn&uid=demo&pwd=DEMO123"
                                                     << "login_error";
    QTest::newRow("login, unknown user") << NoLogin << demo << "action=loginIn&uid=nobody&pwd=demo123"
                                         << "login_error";
    QTest::newRow("login, locked account") << NoLogin << demo << "action=loginIn&uid=frozen&pwd=frozen123"
                                           << "account_is_locked";
    // The lock is reported only when the password is right, so this row gets the same answer as
    // any wrong password.
    QTest::newRow("login, locked account, wrong password") << NoLogin << demo << "action=loginIn&uid=frozen&pwd=x"
                                                           << "login_error";
    // Missing and empty parameters both count as parameter errors and are told apart from wrong
    // credentials.
    QTest::newRow("login, no password") << NoLogin << demo << "action=loginIn&uid=demo"
                                        << "parameter_error";
    QTest::newRow("login, empty user") << NoLogin << demo << "action=loginIn&uid=&pwd=demo123"
                                       << "parameter_error";

    // The fields are name, points, balance, number limit, locked amount and discount, in that
    // order; the account "a b" below shows which value goes where.
    QTest::newRow("user infos") << Login << demo << "action=getUserInfos&uid=demo&token={T}&"
                                << "demo;120;25\\.5;20;1\\.2;9\\.5";
    QTest::newRow("user infos, three decimals")
        << Login << chinese << "action=getUserInfos&uid=%E5%BC%A0%E4%B8%89&token={T}&"
        << "张三;0;12\\.346;3;0;10";
    QTest::newRow("user infos, blank in the name as it is")
        << Login << blank << "action=getUserInfos&uid=a%20b&token={T}&"
        << "a b;7;7;50;0\\.25;10\\.0";
    // A new login makes the user's earlier token invalid. {S} is the token of the first login, {T}
    // that of the second.
    QTest::newRow("user infos, outdated token") << LoginTwice << demo << "action=getUserInfos&uid=demo&token={S}&"
                                                << "login_error";
    QTest::newRow("user infos, newest token") << LoginTwice << demo << "action=getUserInfos&uid=demo&token={T}&"
                                              << "demo;.*";
    // The valid token with one character in front, which a search for the token inside the
    // parameter would accept.
    QTest::newRow("user infos, wrong token") << Login << demo << "action=getUserInfos&uid=demo&token=x{T}&"
                                             << "login_error";
    // A token is valid only together with the user it was given to; this is demo's token sent
    // under the name "a b".
    QTest::newRow("user infos, token of another user") << Login << demo << "action=getUserInfos&uid=a%20b&token={T}&"
                                                       << "login_error";
    QTest::newRow("user infos, never logged in") << NoLogin << demo << "action=getUserInfos&uid=demo&token=abc&"
                                                 << "login_error";
    QTest::newRow("user infos, no token") << Login << demo << "action=getUserInfos&uid=demo&"
                                          << "parameter_error";
    // Nobody has logged in, so the account has no token yet. The empty value must be rejected as a
    // parameter and not compared with that missing token.
    QTest::newRow("user infos, empty token") << NoLogin << demo << "action=getUserInfos&uid=demo&token=&"
                                             << "parameter_error";
    QTest::newRow("user infos, no uid") << Login << demo << "action=getUserInfos&token={T}&"
                                        << "parameter_error";
    QTest::newRow("user infos, locked after login")
        << LockAfterLogin << demo << "action=getUserInfos&uid=demo&token={T}&"
        << "account_is_locked";
    QTest::newRow("unknown action") << Login << demo << "action=getNothing&uid=demo&token={T}&"
                                    << "parameter_error";
    QTest::newRow("no action") << Login << demo << "uid=demo&token={T}&"
                               << "parameter_error";
    QTest::newRow("action name differs in case") << Login << demo << "action=getuserinfos&uid=demo&token={T}&"
                                                 << "parameter_error";
}

void TestDemoService::api() {
    QFETCH(TSetup, setup);
    QFETCH(QString, login);
    QFETCH(QString, query);
    QFETCH(QString, expected);

    QString token;
    QString stale;
    if (setup != NoLogin) {
        // Logs in with the row's own credentials. An empty token would turn every later check into
        // one of a missing parameter, so the row stops here.
        token = LoginToken(login);
        QVERIFY(!token.isEmpty());
    }
    if (setup == LoginTwice) {
        stale = token;
        token = LoginToken(login);
        // If both logins gave the same token, the row with the outdated one would in fact send a
        // valid token.
        QVERIFY(token != stale);
    }
    if (setup == LockAfterLogin) {
        // The lock has to follow the login, because a locked account is given no token.
        QVERIFY(server.Model().UpdateAccount("demo", [](TDemoAccount& account) { account.locked = true; }));
    }
    // Without a login both values are empty; those rows contain neither placeholder.
    query.replace("{T}", token).replace("{S}", stale);

    const QString reply = Get("http.aspx?" + query);
    // Anchoring makes the pattern cover the whole reply, so extra text before or after the
    // expected answer fails.
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(expected));
    QVERIFY2(pattern.match(reply).hasMatch(), qPrintable(reply));
}

void TestDemoService::checkFile() {
    THttpRequest request;
    request.url = QString::fromStdString(server.BaseUrl()) + "check.txt";
    const THttpResponse response = HttpPerform(request);
    QVERIFY(response.ok);
    // The line end belongs to the file's content and is compared with it.
    QCOMPARE(response.body, QByteArray("OK\r\n"));
    QCOMPARE(response.contentType, QByteArray("text/plain; charset=utf-8"));

    request.url = QString::fromStdString(server.BaseUrl()) + "no-such-page.aspx";
    QCOMPARE(HttpPerform(request).status, 404);
}

void TestDemoService::scriptsOverrideAndRestore() {
    const QString token = LoginToken("uid=demo&pwd=demo123");
    const QString infos = "http.aspx?action=getUserInfos&uid=demo&token=" + token + "&";

    // Scripted replies are used up in order and the last one repeats: three requests get a, b and
    // b.
    server.ScriptReplies("getUserInfos", {"a;1;2;3;4", "b;1;2;3;4"});
    server.ScriptReplies("check.txt", {"ok"});
    QCOMPARE(Get(infos), QStringLiteral("a;1;2;3;4"));
    QCOMPARE(Get(infos), QStringLiteral("b;1;2;3;4"));
    QCOMPARE(Get(infos), QStringLiteral("b;1;2;3;4"));
    QCOMPARE(Get("check.txt"), QStringLiteral("ok"));
    // Another action of the same page still reaches the model.
    QVERIFY(Get("http.aspx?action=loginIn&uid=demo&pwd=demo123").startsWith("OK|"));

    // A script for the page itself covers every action without its own.
    server.ScriptStatus("http.aspx", 500, "down");
    QVERIFY(Get("http.aspx?action=loginIn&uid=demo&pwd=demo123").isEmpty());
    // The action's own script takes precedence over the page's and is still at its last reply.
    QCOMPARE(Get(infos), QStringLiteral("b;1;2;3;4"));

    server.ClearScripts();
    QCOMPARE(Get("check.txt"), QStringLiteral("OK\r\n"));
    QVERIFY(Get(infos) == "login_error"); // the scripted login above replaced the token
    const auto requests = server.Requests();
    // Ten requests: the helper's login, three infos, check.txt, a login, the login answered with
    // 500, infos, and then check.txt and infos after the scripts were cleared. Scripted answers
    // are logged too, and ClearScripts leaves the log alone.
    QCOMPARE(requests.size(), size_t(10));
    QCOMPARE(QString::fromStdString(requests.at(0).Param("action")), QStringLiteral("loginIn"));
}

void TestDemoService::stopReleasesHungRequests() {
    // Held by pointer, so that the destructor can run on another thread and be timed.
    auto own = std::make_unique<TDemoServer>();
    QVERIFY(own->Start() > 0);
    own->ScriptHang("check.txt");
    // Far longer than any wait in this test, so the request can end in time only by being
    // released.
    own->ScriptDelay("getUserInfos", 60000);
    const QString base = QString::fromStdString(own->BaseUrl());
    auto hung = std::async(std::launch::async, [base] { return HttpGetText(base + "check.txt", 5000); });
    auto delayed = std::async(std::launch::async, [base] {
        return HttpGetText(base + "http.aspx?action=getUserInfos&uid=demo&token=t&", 5000);
    });
    // Both requests must have arrived before the server goes. Otherwise they could fail for want
    // of a connection and say nothing about releasing them.
    QVERIFY(own->WaitForRequests(2, 5000));

    // Takes own by reference. The future is declared after own and so destroyed before it, which
    // waits for the thread that uses it.
    auto stopping = std::async(std::launch::async, [&own] { own.reset(); });
    QCOMPARE(stopping.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    QCOMPARE(hung.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    QCOMPARE(delayed.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // A request cut off by the shutdown gives empty text, not part of an answer.
    QVERIFY(hung.get().isEmpty());
    QVERIFY(delayed.get().isEmpty());
}

void TestDemoService::requestLogKeepsTheNewest() {
    // Five requests over the limit push out n=0 to n=4, so the oldest entry left is n=5 and the
    // newest is total - 1.
    const size_t total = TDemoServer::MaxLoggedRequests + 5;
    const QString base = QString::fromStdString(server.BaseUrl());
    for (size_t i = 0; i < total; ++i)
        QCOMPARE(HttpGetText(base + "check.txt?n=" + QString::number(i), 5000), QStringLiteral("OK\r\n"));
    // The count covers every request since the last clearing, while the list below stops growing
    // at the limit.
    QCOMPARE(server.RequestCount(), total);
    // With no time to wait, this succeeds only if it compares with the full count; the length of
    // the list would never reach total.
    QVERIFY(server.WaitForRequests(total, 0));
    const auto requests = server.Requests();
    QCOMPARE(requests.size(), TDemoServer::MaxLoggedRequests);
    QCOMPARE(requests.front().Param("n"), std::string("5"));
    QCOMPARE(requests.back().Param("n"), std::to_string(total - 1));

    server.ClearRequests();
    QCOMPARE(server.RequestCount(), size_t(0));
    QVERIFY(server.Requests().empty());
}

// The service's program writes every request to the file it is given, which a run of the real client is checked
// against.
void TestDemoService::requestLogFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("requests.log"));
    const QString base = QString::fromStdString(server.BaseUrl());
    QCOMPARE(HttpGetText(base + "check.txt?n=1", 5000), QStringLiteral("OK\r\n"));
    // encodeName turns the path into the bytes the file system uses.
    server.SetRequestLogFile(QFile::encodeName(path).toStdString());
    QCOMPARE(HttpGetText(base + "check.txt?n=2", 5000), QStringLiteral("OK\r\n"));
    // Only the logged line matters here, so the reply, a parameter error for want of a uid, is
    // dropped.
    static_cast<void>(HttpGetText(base + "http.aspx?action=getUserInfos&token=t", 5000));
    // The file name is taken away again, so n=3, like n=1 before it was set, must not appear in
    // the file.
    server.SetRequestLogFile({});
    QCOMPARE(HttpGetText(base + "check.txt?n=3", 5000), QStringLiteral("OK\r\n"));
    QFile log(path);
    QVERIFY(log.open(QIODevice::ReadOnly));
    // A line holds the method, a blank and the path with its query. The server is still running,
    // so each line must have been written out by now and not only at shutdown.
    QCOMPARE(log.readAll(), QByteArray("GET /check.txt?n=2\nGET /http.aspx?action=getUserInfos&token=t\n"));
}

void TestDemoService::postBodyCap_data() {
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<int>("status");
    QTest::newRow("at the cap") << qsizetype(TDemoServer::MaxBodyBytes) << 200;
    QTest::newRow("one byte over") << qsizetype(TDemoServer::MaxBodyBytes + 1) << 413;
}

void TestDemoService::postBodyCap() {
    QFETCH(qsizetype, size);
    QFETCH(int, status);
    // A scripted answer makes the 200 independent of what the service thinks of the body, which is
    // no JSON; only its size counts.
    server.ScriptReplies("WebService.asmx/UserRegiste", {"{\"d\":\"1\"}"});
    THttpRequest request;
    request.url = QString::fromStdString(server.BaseUrl()) + "WebService.asmx/UserRegiste";
    request.method = "POST";
    request.body = QByteArray(size, 'j');
    request.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    request.anyStatus = true;
    const THttpResponse response = HttpPerform(request);
    QCOMPARE(response.status, status);
    // A refused body never reaches the handler, so it is not logged either.
    const auto logged = server.Requests();
    QCOMPARE(logged.size(), status == 200 ? size_t(1) : size_t(0));
    if (status == 200)
        QCOMPARE(logged.front().body.size(), size_t(size));
}

QTEST_GUILESS_MAIN(TestDemoService)
#include "TestDemoService.moc"

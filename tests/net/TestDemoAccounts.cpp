// The demo service's registration and recharge, driven through the client's own HTTP layer.
#include "DemoAccounts.h"
#include "DemoServer.h"
#include "platform/HttpClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrl>

namespace {

// The name has a blank at either end and the password an escaped double quote, so a service that
// trims names or cuts strings at a quote is caught by registrationCreatesAnAccount.
const QByteArray NewUserBody = "{\"username\":\" 新用户 \",\"pwd\":\"p\\\"w\",\"safepwd\":\"s\",\"qq\":\"123\","
                               "\"email\":\"e@x.example\",\"usertype\":\"0\",\"phone\":\"138\",\"puid\":\"0\","
                               "\"regcode\":\"orv2026\"}";

} // namespace

// One server runs for the whole class, while init() puts its model back before each test function
// and each data row, so no case sees the accounts or payments of another.
class TestDemoAccounts final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void registrationCreatesAnAccount();
    void registrationRefusals_data();
    void registrationRefusals();
    void payInfo();
    void onlinePayCreditsOnce();
    void onlinePayRefusals_data();
    void onlinePayRefusals();
    void startingPaymentsLookReal();

private:
    THttpResponse Post(const QByteArray& body, const QByteArray& method = "POST") const;
    QString Get(const QString& query) const;
    QString Login(const QString& user, const QString& pwd) const;
    QString Api(const QString& token, const QString& action, const QString& params) const;

    TDemoServer server;
};

THttpResponse TestDemoAccounts::Post(const QByteArray& body, const QByteArray& method) const {
    THttpRequest request;
    request.url = QString::fromStdString(server.BaseUrl()) + "WebService.asmx/UserRegiste";
    request.method = method;
    request.body = body;
    request.headers = {{"Content-Type", "application/json;charset=UTF-8"}};
    // registrationRefusals compares 405 and 500 itself, so such answers have to come back as a
    // response to look at.
    request.anyStatus = true;
    return HttpPerform(request);
}

QString TestDemoAccounts::Get(const QString& query) const {
    return HttpGetText(QString::fromStdString(server.BaseUrl()) + query, 5000);
}

// Gives the token, which is what follows "OK|" in the reply, or an empty string when the login is
// refused. Both values are percent-encoded because the tests log in with blanks, Chinese
// characters and a quote.
QString TestDemoAccounts::Login(const QString& user, const QString& pwd) const {
    const QString reply =
        Get("http.aspx?action=loginIn&uid=" + QUrl::toPercentEncoding(user) + "&pwd=" + QUrl::toPercentEncoding(pwd));
    return reply.startsWith("OK|") ? reply.mid(3) : QString();
}

// The uid is fixed to demo, so a request for another account has to build its own query, as
// onlinePayCreditsOnce does.
QString TestDemoAccounts::Api(const QString& token, const QString& action, const QString& params) const {
    return Get("http.aspx?action=" + action + "&uid=demo&token=" + token + "&" + params);
}

void TestDemoAccounts::initTestCase() {
    // Requests to the local server must not go through a proxy set in the environment. Both
    // spellings are set since HTTP libraries differ in the one they read, and it happens before
    // the first request.
    qputenv("no_proxy", "127.0.0.1,localhost");
    qputenv("NO_PROXY", "127.0.0.1,localhost");
    QVERIFY(server.Start() > 0);
}

void TestDemoAccounts::init() {
    server.ClearScripts();
    server.Model().Reset();
}

void TestDemoAccounts::registrationCreatesAnAccount() {
    const THttpResponse response = Post(NewUserBody);
    QCOMPARE(response.status, 200);
    QVERIFY(response.contentType.startsWith("application/json"));
    QCOMPARE(response.body, QByteArray(R"({"d":"1"})"));
    // Looked up with its blanks: the name is stored exactly as it was sent.
    const std::optional<TDemoAccount> account = server.Model().FindAccount(" 新用户 ");
    QVERIFY(account);
    // The JSON escape is undone, so p\"w in the body is stored as the three characters p"w.
    QCOMPARE(account->password, std::string("p\"w"));
    QCOMPARE(account->safePassword, std::string("s"));
    QCOMPARE(account->qq, std::string("123"));
    QCOMPARE(account->phone, std::string("138"));
    QCOMPARE(account->email, std::string("e@x.example"));
    QCOMPARE(account->balance, 0.0);
    QVERIFY(account->numberLimit > 0);

    // A real account: it logs in with the name as sent and has figures of its own.
    const QString token = Login(" 新用户 ", "p\"w");
    QVERIFY(!token.isEmpty());
    const QString figures =
        Get("http.aspx?action=getUserInfos&uid=" + QUrl::toPercentEncoding(" 新用户 ") + "&token=" + token + "&");
    // The account has no money yet, so two neighbouring figures must be 0.
    QVERIFY2(figures.contains(";0;0;"), qPrintable(figures));

    // The same name again is taken.
    QCOMPARE(Post(NewUserBody).body, QByteArray(R"({"d":"-2"})"));
}

// Refusals come in two forms. A request that can be read gets status 200 and a code in "d"; one
// that cannot gets 500 or, for a GET, 405, and its "d" column stays empty because it is not
// compared.
void TestDemoAccounts::registrationRefusals_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("d"); // expected "d" for status 200
    // Only three members vary and the others stay valid, so a row tests one thing at a time. The
    // values go in unescaped and must hold no quote or backslash.
    auto body = [](const char* user, const char* pwd, const char* regcode) {
        return QByteArray(R"({"username":")") + user + R"(","pwd":")" + pwd +
               R"(","safepwd":"s","qq":"1","email":"e","usertype":"0","phone":"2","puid":"0","regcode":")" + regcode +
               R"("})";
    };
    QTest::newRow("name taken") << QByteArray("POST") << body("demo", "x", "orv2026") << 200 << QByteArray("-2");
    QTest::newRow("wrong registration code")
        << QByteArray("POST") << body("fresh", "x", "orv2027") << 200 << QByteArray("-3");
    // Blanks around a name are kept, but a name of nothing else is refused.
    QTest::newRow("name of blanks") << QByteArray("POST") << body("  ", "x", "orv2026") << 200 << QByteArray("0");
    QTest::newRow("name too long") << QByteArray("POST") << body("abcdefghijklmnopqrstu", "x", "orv2026") << 200
                                   << QByteArray("0");
    QTest::newRow("empty password") << QByteArray("POST") << body("fresh", "", "orv2026") << 200 << QByteArray("0");
    QTest::newRow("not JSON") << QByteArray("POST") << QByteArray("username=fresh") << 500 << QByteArray();
    QTest::newRow("array") << QByteArray("POST") << QByteArray("[]") << 500 << QByteArray();
    QTest::newRow("member missing") << QByteArray("POST") << QByteArray(R"({"username":"fresh","pwd":"x"})") << 500
                                    << QByteArray();
    // Takes the quotes off the value of qq, which makes it the JSON number 1. The rest of the body
    // stays valid, so the type alone has to bring the 500.
    QByteArray numberQq = body("fresh", "x", "orv2026");
    numberQq.replace(R"("qq":"1")", R"("qq":1)");
    QTest::newRow("member not a string") << QByteArray("POST") << numberQq << 500 << QByteArray();
    QTest::newRow("GET") << QByteArray("GET") << QByteArray() << 405 << QByteArray();
}

void TestDemoAccounts::registrationRefusals() {
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QByteArray, d);
    const size_t accounts = server.Model().WithData([](const TDemoData& data) { return data.accounts.size(); });
    const THttpResponse response = Post(body, method);
    QCOMPARE(response.status, status);
    if (status == 200)
        QCOMPARE(QJsonDocument::fromJson(response.body).object().value("d").toString().toUtf8(), d);
    QCOMPARE(server.Model().WithData([](const TDemoData& data) { return data.accounts.size(); }), accounts);
    // The "name taken" row sends password x for demo, which must not replace the real one.
    QCOMPARE(server.Model().FindAccount("demo")->password, std::string(TDemoModel::DemoPassword));
}

void TestDemoAccounts::payInfo() {
    const QString token = Login("demo", "demo123");
    const QString reply = Api(token, "getpayinfo", "");
    // Each payee is an account, a blank and a name, and the bar stands between the two. section('
    // ', 1) takes all that follows the first blank, so a name may hold blanks itself.
    const QStringList lines = reply.split('|');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].section(' ', 0, 0), QStringLiteral("pay@orvane.example"));
    QCOMPARE(lines[1].section(' ', 0, 0), QStringLiteral("1800012345"));
    QVERIFY(!lines[0].section(' ', 1).isEmpty());

    // A payee without a name goes out without a trailing blank, and the blank inside 李四 先生 is
    // kept.
    SetDemoPayees(server.Model(), {{"a@x.example", ""}, {"100", "李四 先生"}});
    QCOMPARE(Api(token, "getpayinfo", ""), QStringLiteral("a@x.example|100 李四 先生"));
    SetDemoPayees(server.Model(), {});
    QCOMPARE(Api(token, "getpayinfo", ""), QStringLiteral("CLOSED"));
    // The token is checked even when there are no payees to tell of.
    QCOMPARE(Get("http.aspx?action=getpayinfo&uid=demo&token=wrong&"), QStringLiteral("login_error"));
}

void TestDemoAccounts::onlinePayCreditsOnce() {
    AddDemoPayment(server.Model(), {"11112222333344445555666677778888", 1, 2.5, {}});
    const double before = server.Model().FindAccount("demo")->balance;
    const QString token = Login("demo", "demo123");
    const QString reply = Api(token, "onlinepay", "paytype=1&order=11112222333344445555666677778888");
    QVERIFY2(reply.startsWith("OK|"), qPrintable(reply));
    QCOMPARE(reply.split('|').size(), 3);
    QVERIFY(reply.contains("2.5"));
    QCOMPARE(server.Model().FindAccount("demo")->balance, before + 2.5);

    const QString again = Api(token, "onlinepay", "paytype=1&order=11112222333344445555666677778888");
    // A repeated order is refused in words, which the missing bar tells from the "OK|" reply.
    QVERIFY(!again.contains('|'));
    QVERIFY(!again.isEmpty());
    QCOMPARE(server.Model().FindAccount("demo")->balance, before + 2.5);

    // Credited to the first account that reported it, not again to another.
    TDemoAccount other;
    other.user = "other";
    other.password = "pw";
    server.Model().AddAccount(other);
    const QString otherToken = Login("other", "pw");
    // Built by hand because Api() sends uid=demo. The reply has to be the same refusal that demo
    // got for its second report.
    QCOMPARE(Get("http.aspx?action=onlinepay&uid=other&token=" + otherToken +
                 "&paytype=1&order=11112222333344445555666677778888"),
             again);
    QCOMPARE(server.Model().FindAccount("other")->balance, 0.0);
}

void TestDemoAccounts::onlinePayRefusals_data() {
    QTest::addColumn<QString>("params");
    QTest::addColumn<QString>("reply"); // empty: a refusal in words (no "|")
    QTest::newRow("unknown order") << "paytype=1&order=99999999999999999999999999999999"
                                   << "";
    // This order can be credited as paytype 2, as startingPaymentsLookReal shows, so the mismatch
    // with paytype 1 alone causes the refusal.
    QTest::newRow("Tenpay order as Alipay") << "paytype=1&order=1000001201201601010000001001"
                                            << "";
    QTest::newRow("blank order") << "paytype=1&order=%20%20"
                                 << "";
    QTest::newRow("letters") << "paytype=2&order=abc"
                             << "";
    QTest::newRow("no paytype") << "order=1000001201201601010000001001"
                                << "parameter_error";
    // The order itself is good, so parameter_error can only come from the paytype.
    QTest::newRow("paytype 0") << "paytype=0&order=1000001201201601010000001001"
                               << "parameter_error";
}

void TestDemoAccounts::onlinePayRefusals() {
    QFETCH(QString, params);
    QFETCH(QString, reply);
    const double before = server.Model().FindAccount("demo")->balance;
    const QString answer = Api(Login("demo", "demo123"), "onlinepay", params);
    if (reply.isEmpty()) {
        QVERIFY(!answer.isEmpty());
        QVERIFY2(!answer.contains('|'), qPrintable(answer));
    } else {
        QCOMPARE(answer, reply);
    }
    QCOMPARE(server.Model().FindAccount("demo")->balance, before);
}

void TestDemoAccounts::startingPaymentsLookReal() {
    const auto payments = DemoPayments();
    QVERIFY(payments.size() >= 2);
    bool alipay = false;
    bool tenpay = false;
    for (const auto& [order, payment] : payments) {
        QCOMPARE(payment.order, order);
        // Orders of paytype 1 have 32 digits and the others 28.
        QCOMPARE(order.size(), payment.paytype == 1 ? size_t(32) : size_t(28));
        QVERIFY(order.find_first_not_of("0123456789") == std::string::npos);
        QVERIFY(payment.amount >= 0.1);
        QVERIFY(payment.creditedTo.empty());
        alipay = alipay || payment.paytype == 1;
        tenpay = tenpay || payment.paytype == 2;
    }
    // Both kinds must be there, or one of the two lengths above would have gone unchecked.
    QVERIFY(alipay && tenpay);
    // Tenpay's order numbers credit as well.
    const QString token = Login("demo", "demo123");
    QVERIFY(Api(token, "onlinepay", "paytype=2&order=1000001201201601010000001001").startsWith("OK|"));
}

QTEST_GUILESS_MAIN(TestDemoAccounts)
#include "TestDemoAccounts.moc"

// The demo service's web pages: the logged-in link "ref.aspx" made with the client's cipher, and the public pages.
#include "DemoServer.h"
#include "core/Des.h"
#include "platform/HttpClient.h"

#include <QTest>

// Fetches pages from a TDemoServer running inside the test process and checks their status,
// content type and text. One server is started for the whole run and shared by the tests; before
// each row its scripts, cipher key and accounts are set back, so a row may change them freely.
// Rows for the logged-in link write the query as a readable template, which refLink encrypts with
// DesEncryptHex before it asks for the page. A separate test logs in through http.aspx first and
// checks that using the link leaves that token usable.
class TestDemoPages final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void refLink_data();
    void refLink();
    void refLinkKeepsApiSession();
    void publicPages_data();
    void publicPages();

private:
    THttpResponse Fetch(const QString& target) const;

    TDemoServer server;
};

THttpResponse TestDemoPages::Fetch(const QString& target) const {
    THttpRequest request;
    request.url = QString::fromStdString(server.BaseUrl()) + target;
    // Many rows expect 403 or 404 and compare the status themselves, so an error status has to
    // come back as an ordinary response.
    request.anyStatus = true;
    return HttpPerform(request);
}

void TestDemoPages::initTestCase() {
    // Keeps a proxy set in the environment away from the requests to the local server. Both
    // spellings are set because HTTP libraries differ in which one they read.
    qputenv("no_proxy", "127.0.0.1,localhost");
    qputenv("NO_PROXY", "127.0.0.1,localhost");
    // When this fails, QTest runs none of the test functions, so they can count on a listening
    // server.
    QVERIFY(server.Start() > 0);
}

void TestDemoPages::init() {
    server.ClearScripts();
    // refLink sets a key for each row; refLinkKeepsApiSession sets none and encrypts with this
    // one.
    server.SetWebKey("lorem93k");
    TDemoModel& model = server.Model();
    // The rows also log in as demo and frozen, which are not added here: they have to be in the
    // model after Reset.
    model.Reset();

    // A name full of characters that HTML must escape. The account has to exist, since only a
    // successful login puts the name into the page title.
    TDemoAccount markup;
    markup.user = "<b>&x";
    markup.password = "p\"w";
    model.AddAccount(markup);

    // Outside ASCII, so the login succeeds only if the client's encryption and the server's
    // decryption use the same character encoding.
    TDemoAccount chinese;
    chinese.user = "张三";
    chinese.password = "密码1";
    model.AddAccount(chinese);

    // The password contains the bar that separates the parts of the link's text.
    TDemoAccount bar;
    bar.user = "bar";
    bar.password = "a|b";
    model.AddAccount(bar);
}

void TestDemoPages::refLink_data() {
    QTest::addColumn<QString>("serverKey");
    QTest::addColumn<QString>("q"); // {user|password|page@key} is replaced by DesEncryptHex of the text
    QTest::addColumn<int>("status");
    // Every piece in "present" must occur in the page, and no piece in "absent" may.
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");

    const QString key = QStringLiteral("lorem93k");
    const QStringList invalid = {QStringLiteral("<title>登录链接无效</title>")};
    const QStringList noLogin = {QStringLiteral("已登录")};

    QTest::newRow("profile") << key << "{demo|demo123|/auth/profile.aspx@lorem93k}" << 200
                             << QStringList{"<title>已登录：demo</title>", "页面：/auth/profile.aspx",
                                            "帐号管理：帐号 demo"}
                             << QStringList{"登录链接无效"};
    QTest::newRow("consumption shows the balance")
        << key << "{demo|demo123|/auth/consumption.aspx@lorem93k}" << 200
        << QStringList{"页面：/auth/consumption.aspx", "资金记录：当前余额 25.5 元，锁定金额 1.2 元"} << QStringList{};
    QTest::newRow("level shows the discount") << key << "{demo|demo123|/auth/level.aspx@lorem93k}" << 200
                                              << QStringList{"等级折扣：当前积分 120，享受9.5 折"} << QStringList{};
    QTest::newRow("both project forms") << key << "{demo|demo123|/User/Add_project.aspx@lorem93k}" << 200
                                        << QStringList{"页面：/User/Add_project.aspx", "添加项目："} << QStringList{};
    // A page the service does not know still logs the user in and answers 200, with a notice in
    // place of the content.
    QTest::newRow("unknown page") << key << "{demo|demo123|/auth/nothing.aspx@lorem93k}" << 200
                                  << QStringList{"已登录：demo", "页面：/auth/nothing.aspx", "此页面暂无内容"}
                                  << QStringList{"添加项目", "帐号管理"};
    QTest::newRow("Chinese name through the code page")
        << key << "{张三|密码1|/auth/money.aspx@lorem93k}" << 200
        << QStringList{"<title>已登录：张三</title>", "在线充值："} << QStringList{};
    // "!lower" after the closing brace tells refLink to send the same hex digits in lower case.
    QTest::newRow("lower-case hex") << key << "{demo|demo123|/auth/smsrecord.aspx@lorem93k}!lower" << 200
                                    << QStringList{"短信记录："} << QStringList{};
    // The absent pieces are the raw forms: they would show up if the name or the page were copied
    // into the HTML unescaped.
    QTest::newRow("name and page are escaped")
        << key << "{<b>&x|p\"w|/auth/<script>x@lorem93k}" << 200
        << QStringList{"<title>已登录：&lt;b&gt;&amp;x</title>", "页面：/auth/&lt;script&gt;x"}
        << QStringList{"<b>&x", "<script>"};
    QTest::newRow("key set on the server")
        << "k2x9Qz7m"
        << "{demo|demo123|/auth/profile.aspx@k2x9Qz7m}" << 200 << QStringList{"已登录：demo"} << QStringList{};

    QTest::newRow("wrong password") << key << "{demo|demo12|/auth/profile.aspx@lorem93k}" << 403 << invalid << noLogin;
    QTest::newRow("password differs in case")
        << key << "{demo|DEMO123|/auth/profile.aspx@lorem93k}" << 403 << invalid << noLogin;
    QTest::newRow("unknown user") << key << "{nobody|demo123|/auth/profile.aspx@lorem93k}" << 403 << invalid << noLogin;
    QTest::newRow("empty user") << key << "{|demo123|/auth/profile.aspx@lorem93k}" << 403 << invalid << noLogin;
    QTest::newRow("wrong key") << key << "{demo|demo123|/auth/profile.aspx@lorem93x}" << 403 << invalid << noLogin;
    // Setting a key replaces the one before; the two are not accepted side by side.
    QTest::newRow("default key after another was set")
        << "k2x9Qz7m"
        << "{demo|demo123|/auth/profile.aspx@lorem93k}" << 403 << invalid << noLogin;
    QTest::newRow("only two parts") << key << "{demo|demo123@lorem93k}" << 403 << invalid << noLogin;
    // The text becomes "bar|a|b|/auth/profile.aspx", four parts instead of three. It is refused
    // although the account exists and its password really is "a|b".
    QTest::newRow("bar in the password cannot log in")
        << key << "{bar|a|b|/auth/profile.aspx@lorem93k}" << 403 << invalid << noLogin;
    // Sixteen characters, the length of one whole block, so only the two letters that are no hex
    // digits can cause the refusal.
    QTest::newRow("bad hex") << key << "ZZ00112233445566" << 403 << invalid << noLogin;
    // Valid hex, but ten digits are five bytes and a DES block has eight.
    QTest::newRow("hex of no whole block") << key << "0011223344" << 403 << invalid << noLogin;
    QTest::newRow("no q") << key << "" << 403 << invalid << noLogin;
    QTest::newRow("locked account") << key << "{frozen|frozen123|/auth/profile.aspx@lorem93k}" << 403
                                    << QStringList{"<title>帐号已被锁定</title>"} << noLogin;
    // The lock is told only to someone who knows the password; with a wrong one the page must not
    // mention it.
    QTest::newRow("locked account, wrong password")
        << key << "{frozen|x|/auth/profile.aspx@lorem93k}" << 403 << invalid << QStringList{"锁定"};
}

void TestDemoPages::refLink() {
    QFETCH(QString, serverKey);
    QFETCH(QString, q);
    QFETCH(int, status);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);

    server.SetWebKey(serverKey.toStdString());
    // Only values in braces are templates. The others, such as the bad hex, are sent as they
    // stand.
    if (q.startsWith('{')) {
        // For "{ab@k}!lower" close is 5, inner is "ab@k" and at is 2, so "ab" is encrypted with
        // the key "k" and the rest, "!lower", selects the case. The text can hold no closing
        // brace, because the first one ends it, and the key can hold no "@", because the last one
        // starts it.
        const qsizetype close = q.indexOf('}');
        const QString inner = q.mid(1, close - 1);
        const qsizetype at = inner.lastIndexOf('@');
        const QString hex = DesEncryptHex(inner.left(at), inner.mid(at + 1));
        q = q.mid(close + 1) == "!lower" ? hex.toLower() : hex;
    }
    // Hex digits need no URL escaping. An empty q leaves out the whole parameter instead of
    // sending it without a value.
    const THttpResponse response = Fetch(q.isEmpty() ? QStringLiteral("ref.aspx") : "ref.aspx?q=" + q);
    QCOMPARE(response.status, status);
    QCOMPARE(response.contentType, QByteArray("text/html; charset=utf-8"));
    const QString page = QString::fromUtf8(response.body);
    for (const QString& piece : present) {
        QVERIFY2(page.contains(piece), qPrintable(piece + "\n" + page));
    }
    for (const QString& piece : absent) {
        QVERIFY2(!page.contains(piece), qPrintable(piece + "\n" + page));
    }
}

void TestDemoPages::refLinkKeepsApiSession() {
    const QString base = QString::fromStdString(server.BaseUrl());
    const QString login = HttpGetText(base + "http.aspx?action=loginIn&uid=demo&pwd=demo123", 5000);
    QVERIFY2(login.startsWith("OK|"), qPrintable(login));
    const QString infos = base + "http.aspx?action=getUserInfos&uid=demo&token=" + login.mid(3) + "&";
    // Shows that the token works before the link is used, so a failure of the same request
    // afterwards points to the link.
    QVERIFY(HttpGetText(infos, 5000).startsWith("demo;"));

    QCOMPARE(Fetch("ref.aspx?q=" + DesEncryptHex("demo|demo123|/auth/profile.aspx", "lorem93k")).status, 200);
    // Logging in on the web site must not end the client's session.
    QVERIFY(HttpGetText(infos, 5000).startsWith("demo;"));
}

void TestDemoPages::publicPages_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("piece");

    const QByteArray html("text/html; charset=utf-8");
    QTest::newRow("home") << "" << 200 << html << "<title>Orvane 短信验证码平台</title>";
    QTest::newRow("help") << "Col.aspx?cid=1" << 200 << html << "<title>帮助文档</title>";
    QTest::newRow("contact") << "html.aspx?id=3" << 200 << html << "<title>联系我们</title>";
    QTest::newRow("levels") << "html.aspx?id=4" << 200 << html << "<title>等级积分</title>";
    QTest::newRow("code tab information") << "info/info.html" << 200 << html << "获取号码";
    QTest::newRow("download page after a failed update")
        << "htm.aspx?id=34" << 200 << html << "<title>下载最新版本</title>";
    QTest::newRow("API document") << "API.doc" << 200 << QByteArray("text/plain; charset=utf-8")
                                  << "getVcodeAndHoldMobilenum";
    QTest::newRow("unknown column") << "Col.aspx?cid=2" << 404 << html << "页面不存在";
    QTest::newRow("column without id") << "Col.aspx" << 404 << html << "页面不存在";
    QTest::newRow("unknown html id") << "html.aspx?id=5" << 404 << html << "页面不存在";
    // Starts with a valid id, so a number parser that stops at the first letter would wrongly find
    // page 3.
    QTest::newRow("html id with a suffix") << "html.aspx?id=3x" << 404 << html << "页面不存在";
    // The id 3 exists for html.aspx but not for htm.aspx: each page has ids of its own.
    QTest::newRow("unknown htm id") << "htm.aspx?id=3" << 404 << html << "页面不存在";
}

void TestDemoPages::publicPages() {
    QFETCH(QString, target);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, piece);

    const THttpResponse response = Fetch(target);
    QCOMPARE(response.status, status);
    QCOMPARE(response.contentType, contentType);
    const QString text = DecodeHttpText(response.body, response.contentType);
    QVERIFY2(text.contains(piece), qPrintable(text));
    // Malformed bytes are decoded to replacement characters, which do not encode back to the same
    // bytes, so the comparison finds them anywhere in the body.
    QCOMPARE(text.toUtf8(), response.body); // valid UTF-8 throughout
}

QTEST_GUILESS_MAIN(TestDemoPages)
#include "TestDemoPages.moc"

/*
 * Checks the way of a request and its reply: building and escaping the address, telling failure
 * replies from results, and finding the handler for an action. Most tests are tables, where a
 * _data slot fills the rows and the slot of the same name runs once for each. The address tests
 * compare exact text, so the case of the escapes and a trailing "&" count too.
 */
#include "core/ApiDispatch.h"
#include "core/GetHttp.h"

#include <QTest>
#include <QUrl>

namespace {

// Only the action is filled in, since the table test looks handlers up by nothing else.
TApiCall Call(const QString& action) {
    TApiCall call;
    call.Action = action;
    return call;
}

} // namespace

class TestApiUrl final : public QObject {
    Q_OBJECT
private slots:
    // QTest pairs a slot with its rows by the _data suffix, so both must be renamed together.
    void encode_data();
    void encode();
    void queryText_data();
    void queryText();
    void build_data();
    void build();
    void errorTokens_data();
    void errorTokens();
    void failureReplies_data();
    void failureReplies();
    void dispatchTable();
};

void TestApiUrl::encode_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    const QString base = QStringLiteral("http://h:8000/http.aspx?");
    // Everything up to the first "?" is left alone, even a blank or a stray percent sign.
    QTest::newRow("part before ? untouched") << QStringLiteral("http://a b/x%y.aspx?k=v") << QStringLiteral("http://a b/x%y.aspx?k=v");
    QTest::newRow("no query") << QStringLiteral("http://h/p q") << QStringLiteral("http://h/p q");
    QTest::newRow("blank") << base + "uid=a b" << base + "uid=a%20b";
    QTest::newRow("percent") << base + "k=%" << base + "k=%25";
    // These characters separate the parts of a query. The encoder sees the whole address and
    // cannot tell a separator from one inside a value, so it lets them through.
    QTest::newRow("passes & = + / : ?") << base + "k=a&b=c+d/e:f?g" << base + "k=a&b=c+d/e:f?g";
    // The percent sign stands before a quote here, not before two hex digits, so it is escaped
    // like the rest.
    QTest::newRow("fourteen reserved") << base + "*<>#%\"{}|\\^[]`" << base + "%2A%3C%3E%23%25%22%7B%7D%7C%5C%5E%5B%5D%60";
    QTest::newRow("other printable kept") << base + "!$'(),-.;@_~" << base + "!$'(),-.;@_~";
    QTest::newRow("DEL kept") << base + QChar(0x7F) << base + QChar(0x7F);
    QTest::newRow("controls") << base + "\t\r\n" << base + "%09%0D%0A";
    QTest::newRow("chinese") << base + QStringLiteral("k=我") << base + "k=%E6%88%91";
    QTest::newRow("two-byte utf8") << base + QStringLiteral("é") << base + "%C3%A9";
    // Two UTF-16 units make one code point, which gives four UTF-8 bytes. Encoding each half alone
    // would give bytes that are not valid UTF-8.
    QTest::newRow("surrogate pair as one") << base + QString::fromUtf8("\xF0\x9F\x98\x80") << base + "%F0%9F%98%80";
    QTest::newRow("second ? in query stays") << base + "a?b" << base + "a?b";
    // A percent sign before two hex digits counts as an escape already made. It stays as written,
    // including the lower case of "%2b".
    QTest::newRow("escapes made before kept") << base + "k=%26%2b%E5%96%B5" << base + "k=%26%2b%E5%96%B5";
    // In "%2&" only one hex digit follows, so the sign itself is escaped and "%2" becomes "%252".
    QTest::newRow("percent without two hex digits") << base + "k=%2&m=%zz&n=%" << base + "k=%252&m=%25zz&n=%25";
}

void TestApiUrl::encode() {
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QCOMPARE(EncodeRequestUrl(url), expected);
}

void TestApiUrl::queryText_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "demo123"
                           << "demo123";
    QTest::newRow("blank") << "a b"
                           << "a%20b";
    QTest::newRow("chinese") << QStringLiteral("我") << "%E6%88%91";
    QTest::newRow("plus") << "C++"
                          << "C%2B%2B";
    QTest::newRow("ampersand and equals") << "a&favtype=1"
                                          << "a%26favtype%3D1";
    QTest::newRow("hash and percent") << QStringLiteral("喵&x=1#+%") << "%E5%96%B5%26x%3D1%23%2B%25";
    // A typed percent sign is always data. Left alone, "100%41" would pass as an escape and reach
    // the server as "100A".
    QTest::newRow("percent before hex digits") << "100%41"
                                               << "100%2541";
    // Only the bar changes here; the rest has no special meaning inside a query value.
    QTest::newRow("others as in the URL") << "/:?!$'(),;@~|"
                                          << "/:?!$'(),;@~%7C";
}

// The value alone, and inside a URL that is encoded as a whole once more, decodes to what was typed.
void TestApiUrl::queryText() {
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    QCOMPARE(EncodeQueryText(typed), expected);
    const QString url = QStringLiteral("http://h/http.aspx?k=") + EncodeQueryText(typed) + QStringLiteral("&n=1");
    // The second pass must change nothing. If it escaped the percent signs again, "%26" would
    // become "%2526" and the server would see the escape instead of the ampersand.
    QCOMPARE(EncodeRequestUrl(url), url);
    QCOMPARE(QUrl::fromPercentEncoding(expected.toLatin1()), typed);
}

void TestApiUrl::build_data() {
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<QString>("surl");
    QTest::addColumn<QString>("expected");
    // The pair always ends in "&", so with no parameters the address ends in it as well.
    QTest::newRow("getfavlist, no parameters")
        << "getfavlist" << "" << "http://h/http.aspx?action=getfavlist&uid=a%20b&token=T1&";
    // The uid here comes from the parameters; the "a b" and "T1" passed by build() must not
    // appear.
    QTest::newRow("login carries no uid/token pair")
        << "loginIn" << QStringLiteral("uid=我&pwd=p%q") << "http://h/http.aspx?action=loginIn&uid=%E6%88%91&pwd=p%25q";
    // The parameters are appended as given, so "key=x&y=z" arrives as two parameters. A value that
    // may hold such characters has to go through EncodeQueryText() first.
    QTest::newRow("values with & and =")
        << "getfavpro" << "type=0&key=x&y=z" << "http://h/http.aspx?action=getfavpro&uid=a%20b&token=T1&type=0&key=x&y=z";
}

// Runs both steps as one, because BuildApiUrl() may leave the blank of "a b" for
// EncodeRequestUrl() to escape.
void TestApiUrl::build() {
    QFETCH(QString, cmd);
    QFETCH(QString, surl);
    QFETCH(QString, expected);
    QCOMPARE(EncodeRequestUrl(BuildApiUrl("http://h/", cmd, "a b", "T1", surl)), expected);
}

void TestApiUrl::errorTokens_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("message");
    QTest::newRow("locked") << "account_is_locked" << QStringLiteral("用户已被锁定！");
    QTest::newRow("parameters") << "parameter_error" << QStringLiteral("参数错误！");
    QTest::newRow("login") << "login_error" << QStringLiteral("登录错误！");
    // The whole reply must equal the token, without trimming or folding of case; an empty message
    // means that no token matched.
    QTest::newRow("trailing blank") << "login_error " << QString();
    QTest::newRow("trailing line break") << "login_error\r\n" << QString();
    QTest::newRow("other case") << "Login_error" << QString();
    QTest::newRow("empty") << "" << QString();
}

void TestApiUrl::errorTokens() {
    QFETCH(QString, reply);
    QFETCH(QString, message);
    QCOMPARE(ApiErrorMessage(reply), message);
}

void TestApiUrl::failureReplies_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("failure");
    // A bar also separates the fields of a good reply, so its presence alone must not make a page
    // pass for a result.
    QTest::newRow("proxy page with a bar")
        << "<title>Service Unavailable | Gateway</title><body>Error 1503</body>" << true;
    QTest::newRow("document") << "<!DOCTYPE html>\n<html><head>|</head></html>" << true;
    QTest::newRow("page after blanks") << "\r\n  <html>|" << true;
    // Unlike in errorTokens(), a token counts here even with a field after it.
    QTest::newRow("token with a bar") << "login_error|1" << true;
    QTest::newRow("locked with a bar") << "account_is_locked|x" << true;
    // The service's other words are results of their actions, read by those actions' parsers.
    QTest::newRow("service message") << "message|系统维护中" << false;
    QTest::newRow("not held") << "not_hold" << false;
    QTest::newRow("sms") << "OK|您的验证码是 123456" << false;
    QTest::newRow("numbers") << "13800000001;13800000002|OK" << false;
    // A token counts only at the start of the reply, since the text of a message may hold any
    // word.
    QTest::newRow("token as a word of the sms") << "OK|message login_error" << false;
    QTest::newRow("login") << "OK|ab12" << false;
    QTest::newRow("empty") << "" << false;
}

void TestApiUrl::failureReplies() {
    QFETCH(QString, reply);
    QFETCH(bool, failure);
    QCOMPARE(IsFailureReply(reply), failure);
}

void TestApiUrl::dispatchTable() {
    TApiDispatch table;
    QObject owner;
    QStringList calls;
    table.Register("a", &owner, [&](const QString& r) { calls << "a:" + r; });
    table.Register("b", &owner, [&](const QString& r) {
        // The handler replaces itself while it is running, so the table must not destroy it under
        // its own feet. Reply "2" goes to the old handler and "3" to the new one.
        calls << "b:" + r;
        table.Register("b", &owner, [&](const QString& r2) { calls << "b2:" + r2; });
    });
    QVERIFY(table.Dispatch(Call("a"), "1"));
    QVERIFY(table.Dispatch(Call("b"), "2"));
    QVERIFY(table.Dispatch(Call("b"), "3"));
    QVERIFY(!table.Dispatch(Call("A"), "4")); // exact, case-sensitive
    QVERIFY(!table.Dispatch(Call("getRecvingInfo"), "5"));
    QCOMPARE(calls, QStringList({"a:1", "b:2", "b2:3"}));

    // A handler goes with its owner; others stay.
    auto* frame = new QObject();
    // The frame is deleted without any call to the table, so the table has to notice the end of an
    // owner by itself.
    table.Register("c", frame, [&](const QString& r) { calls << "c:" + r; });
    delete frame;
    QVERIFY(!table.Dispatch(Call("c"), "6"));
    QVERIFY(table.Dispatch(Call("a"), "7"));
    QCOMPARE(calls.last(), QStringLiteral("a:7"));
    // No owner, no handler: nothing could ever take it away again.
    table.Register("d", nullptr, [&](const QString&) { calls << "d"; });
    QVERIFY(!table.Dispatch(Call("d"), "8"));
}

QTEST_GUILESS_MAIN(TestApiUrl)
#include "TestApiUrl.moc"

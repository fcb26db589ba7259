/*
 * Checks a registration from the typed form to the message shown at the end. The steps follow the
 * real order: CheckRegInput gives the first complaint or an empty text, RegisterBody writes the
 * JSON, RegisterRequest wraps it in an HTTP request, and ParseRegisterReply or RegisterOutcome
 * turns the answer into a result and a message. Nothing is sent; requests are inspected and
 * responses are filled in by hand.
 */
#include "account/Registration.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// A valid input in which a test changes just what it needs. The values are placed by position, so
// they must follow the declaration order of TRegInput: name, password, its repetition, safety
// password, its repetition, QQ, mobile, e-mail.
TRegInput Filled() {
    return TRegInput{QStringLiteral("alice"),       QStringLiteral("pw1"),        QStringLiteral("pw1"),
                     QStringLiteral("sp2"),         QStringLiteral("sp2"),        QStringLiteral("12345"),
                     QStringLiteral("13800000000"), QStringLiteral("a@b.example")};
}

} // namespace

class TestRegistration final : public QObject {
    Q_OBJECT
private slots:
    void checkInput_data();
    void checkInput();
    void body_data();
    void body();
    void bodyStaysJson_data();
    void bodyStaysJson();
    void request();
    void reply_data();
    void reply();
    void outcome_data();
    void outcome();
};

void TestRegistration::checkInput_data() {
    QTest::addColumn<QStringList>("fields"); // user, pwd, again, safepwd, safeagain, qq, mobile, email
    QTest::addColumn<QString>("message");
    const QStringList ok{"alice", "pw1", "pw1", "sp2", "sp2", "12345", "13800000000", "a@b.example"};
    // Copies the valid fields and replaces one, so that a row has a single cause for its message.
    // The index counts from 0 in the order given at the "fields" column; 6 is the mobile number,
    // for instance.
    auto with = [&ok](int index, const QString& value) {
        QStringList fields = ok;
        fields[index] = value;
        return fields;
    };
    QTest::newRow("all filled") << ok << QString();
    // With all eight fields empty only the complaint about the name appears, which shows that
    // checking stops at the first fault.
    QTest::newRow("everything empty: the name comes first") << QStringList(8, QString()) << "用户名不能为空！";
    QTest::newRow("name of blanks") << with(0, "   ") << "用户名不能为空！";
    // U+0001 is not white space, so trimming alone would leave it standing. A name of nothing but
    // control characters and blanks must count as empty too.
    QTest::newRow("name of control characters") << with(0, "\t\x01 ") << "用户名不能为空！";
    // Blanks around a name are accepted here, and the body is later written with them, not
    // trimmed.
    QTest::newRow("name with blanks around") << with(0, " alice ") << QString();
    const QString unsaved = QStringLiteral("用户名含有无法保存的字符（如表情符号），请更换用户名！");
    // The settings file keeps the name in the code page for the next login; a name it cannot hold is refused.
    QTest::newRow("name in Chinese") << with(0, "u中文") << QString();
    QTest::newRow("name with an emoji") << with(0, "u😀中文") << unsaved;
    QTest::newRow("name with a lone surrogate") << with(0, QString(QChar(0xD800))) << unsaved;
    // One ordinary UTF-16 unit, neither an emoji nor a surrogate. It shows that the code page
    // decides and not merely the range of the character.
    QTest::newRow("name outside the code page") << with(0, QStringLiteral("user\u0E01")) << unsaved;
    QTest::newRow("password empty") << with(1, "") << "密码不能为空！";
    QStringList blankPassword = with(1, "  ");
    // The repetition has to change along with the password, or the row would meet the complaint
    // about differing passwords. Unlike the name, a password made only of blanks is valid.
    blankPassword[2] = "  ";
    QTest::newRow("password of blanks passes") << blankPassword << QString();
    QTest::newRow("confirmation differs") << with(2, "pw2") << "两次输入的密码不一致！";
    QTest::newRow("confirmation differs in case") << with(2, "PW1") << "两次输入的密码不一致！";
    QTest::newRow("confirmation with a blank more") << with(2, "pw1 ") << "两次输入的密码不一致！";
    QTest::newRow("safety password empty") << with(3, "") << "安全密码不能为空！";
    QTest::newRow("safety confirmation differs") << with(4, "sp3") << "两次输入的安全密码不一致！";
    QTest::newRow("QQ of blanks") << with(5, "  ") << "QQ号码不能为空！";
    // A field of blanks counts as empty and gets that message, not the one about the format.
    QTest::newRow("mobile of blanks") << with(6, " ") << "手机号码不能为空！";
    const QString badMobile = QStringLiteral("手机号码格式不正确，请输入以1开头的11位数字！");
    QTest::newRow("mobile too short") << with(6, "123") << badMobile;
    // Together with the next row this fixes the length from both sides: ten digits and twelve are
    // refused, eleven are required.
    QTest::newRow("mobile of ten digits") << with(6, "1380000000") << badMobile;
    QTest::newRow("mobile of twelve digits") << with(6, "138000000001") << badMobile;
    QTest::newRow("mobile not starting with 1") << with(6, "23800000000") << badMobile;
    QTest::newRow("mobile with a dot") << with(6, "1380000.000") << badMobile;
    // The number is not trimmed before the format check, so eleven correct digits followed by a
    // blank are refused.
    QTest::newRow("mobile with a blank") << with(6, "13800000000 ") << badMobile;
    QTest::newRow("e-mail empty") << with(7, "") << "EMAIL不能为空！";
    const QString badEmail = QStringLiteral("邮箱地址格式不正确，请输入如 name@example.com 的地址！");
    QTest::newRow("e-mail without a domain") << with(7, "bad@") << badEmail;
    QTest::newRow("e-mail without a dotted domain") << with(7, "bad@host") << badEmail;
    QTest::newRow("e-mail without a name") << with(7, "@b.example") << badEmail;
    // The domain needs a dot, and no part between dots may be empty: "b..example" has an empty
    // middle part.
    QTest::newRow("e-mail with an empty part") << with(7, "a@b..example") << badEmail;
    QTest::newRow("e-mail with a blank") << with(7, "not an@address.example") << badEmail;
    QTest::newRow("e-mail with two at signs") << with(7, "a@b@c.example") << badEmail;
    QTest::newRow("e-mail of three parts") << with(7, "a.b@mail.b.example") << QString();
    QStringList samePasswords = ok;
    samePasswords[3] = samePasswords[4] = "pw1";
    QTest::newRow("safety password may equal the password") << samePasswords << QString();
    // The repeated password is wrong and the e-mail is empty. The password comes earlier in the
    // order of checks, so only its message is returned.
    QStringList twoFaults = with(2, "x");
    twoFaults[7] = "";
    QTest::newRow("first fault wins") << twoFaults << "两次输入的密码不一致！";
    QStringList lateFaults = with(5, "");
    lateFaults[6] = "";
    QTest::newRow("QQ before mobile") << lateFaults << "QQ号码不能为空！";
}

void TestRegistration::checkInput() {
    QFETCH(QStringList, fields);
    QFETCH(QString, message);
    // Needs all eight entries, in the order of the members of TRegInput; a shorter row would be
    // read past its end.
    const TRegInput input{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[7]};
    QCOMPARE(CheckRegInput(input), message);
}

void TestRegistration::body_data() {
    QTest::addColumn<QStringList>("fields"); // user, pwd, safepwd, qq, mobile, email
    QTest::addColumn<QString>("regcode");
    QTest::addColumn<QByteArray>("expected");
    // Compared byte by byte, so the order of the members counts: "email" comes before "phone",
    // although the row lists the mobile number first. QJsonObject sorts its keys and could not
    // produce this order.
    QTest::newRow("members in order") << QStringList{"alice", "pw1", "sp2", "12345", "13800000000", "a@b.example"}
                                      << "abc1234"
                                      << QByteArray(R"({"username":"alice","pwd":"pw1","safepwd":"sp2","qq":"12345",)"
                                                    R"("email":"a@b.example","usertype":"0","phone":"13800000000",)"
                                                    R"("puid":"0","regcode":"abc1234"})");
    // Nothing is trimmed on the way into the body; the name " bob " arrives with both blanks.
    QTest::newRow("blanks sent as typed") << QStringList{" bob ", " p ", "s", " 1 ", " 2", "e "} << "r"
                                          << QByteArray(R"({"username":" bob ","pwd":" p ","safepwd":"s","qq":" 1 ",)"
                                                        R"("email":"e ","usertype":"0","phone":" 2","puid":"0",)"
                                                        R"("regcode":"r"})");
    // The quote and the backslash get a backslash in front, while the slash, which JSON allows as
    // it is, stays bare.
    QTest::newRow("quote, backslash and slash")
        << QStringList{"a\"b\\c", "p/w", "s", "1", "2", "e"} << "r"
        << QByteArray(R"({"username":"a\"b\\c","pwd":"p/w","safepwd":"s","qq":"1","email":"e","usertype":"0",)"
                      R"("phone":"2","puid":"0","regcode":"r"})");
    QTest::newRow("Chinese as UTF-8") << QStringList{"张三", "密码", "安全", "一", "二", "邮件"} << "r"
                                      << QByteArray(R"({"username":"张三","pwd":"密码","safepwd":"安全","qq":"一",)"
                                                    R"("email":"邮件","usertype":"0","phone":"二","puid":"0",)"
                                                    R"("regcode":"r"})");
    QTest::newRow("control characters escaped")
        << QStringList{"a\tb", "\x01", "s", "1", "2", "e\n"} << "r"
        << QByteArray(R"({"username":"a\tb","pwd":"\u0001","safepwd":"s","qq":"1","email":"e\n","usertype":"0",)"
                      R"("phone":"2","puid":"0","regcode":"r"})");
    QTest::newRow("empty fields") << QStringList(6, QString()) << ""
                                  << QByteArray(R"({"username":"","pwd":"","safepwd":"","qq":"","email":"",)"
                                                R"("usertype":"0","phone":"","puid":"0","regcode":""})");
}

void TestRegistration::body() {
    QFETCH(QStringList, fields);
    QFETCH(QString, regcode);
    QFETCH(QByteArray, expected);
    TRegInput input;
    input.user = fields[0];
    // The repetitions are filled to make a complete input, but the expected bodies have no member
    // for them.
    input.pwd = input.again = fields[1];
    input.safepwd = input.safeagain = fields[2];
    input.qq = fields[3];
    input.mobile = fields[4];
    input.email = fields[5];
    QCOMPARE(RegisterBody(input, regcode), expected);
}

void TestRegistration::bodyStaysJson_data() {
    QTest::addColumn<QString>("user");
    QTest::newRow("quotes and backslashes") << QStringLiteral("\"\\\"\\\\");
    // Left unescaped, this name would end its own string and close the object early, and the rest
    // of the body would make the parser fail.
    QTest::newRow("closing brace and comma") << QStringLiteral("a\",\"pwd\":\"x\"}");
    QTest::newRow("emoji") << QStringLiteral("😀名");
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + QStringLiteral("x");
    // The character with the value zero is part of the name and must not end it; the "x" behind it
    // has to arrive as well.
    QTest::newRow("NUL") << QString(QChar(0)) + QStringLiteral("x");
}

void TestRegistration::bodyStaysJson() {
    QFETCH(QString, user);
    TRegInput input = Filled();
    input.user = user;
    QJsonParseError error{};
    // Reads the body back with Qt's own parser, so that the escaping is judged by an independent
    // reader and not by an expected text.
    const QJsonDocument document = QJsonDocument::fromJson(RegisterBody(input, "r"), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject object = document.object();
    // A name that broke out of its string could add or swallow members, so the count and the
    // password next to it are checked as well.
    QCOMPARE(object.keys().size(), 9);
    QCOMPARE(object.value("pwd").toString(), input.pwd);
    // A name the encoding can carry arrives whole; a lone surrogate arrives replaced, not as broken bytes.
    if (!user.contains(QChar(0xD800)))
        QCOMPARE(object.value("username").toString(), user);
    else
        QVERIFY(object.value("username").toString().endsWith("x"));
}

void TestRegistration::request() {
    // The base address already ends with a slash, and the path joins it without a second one. The
    // 1500 passed in becomes the stall timeout, while the connect timeout is 5000 regardless.
    const THttpRequest request = RegisterRequest("http://h.example:81/", "{}", 1500);
    QCOMPARE(request.url, QStringLiteral("http://h.example:81/WebService.asmx/UserRegiste"));
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.body, QByteArray("{}"));
    using THeaders = QList<QPair<QByteArray, QByteArray>>;
    // The extra parentheses are needed because the preprocessor would otherwise split the macro's
    // arguments at the commas inside the braces.
    QCOMPARE(request.headers, (THeaders{{"Content-Type", "application/json;charset=UTF-8"},
                                        {"Accept", "application/json, text/javascript, */*"}}));
    QVERIFY(request.userAgent.isEmpty());
    QCOMPARE(request.connectTimeoutMs, 5000);
    QCOMPARE(request.stallTimeoutMs, 1500);
    QVERIFY(!request.reuseConnection);
    QCOMPARE(request.maxRedirects, 0);
}

void TestRegistration::reply_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message");
    const QString failed = QStringLiteral("用户注册失败！");
    QTest::newRow("created") << R"({"d":"1"})" << 1 << "用户注册成功！";
    QTest::newRow("created, blanks between tokens") << " { \"d\" : \"1\" , \"x\" : [1] }\r\n" << 1 << "用户注册成功！";
    // The code -2 has a message of its own. Other codes such as 0 and -3 are kept in Result but
    // share the general failure text.
    QTest::newRow("name taken") << R"({"d":"-2"})" << -2 << "用户名已存在！";
    QTest::newRow("zero") << R"({"d":"0"})" << 0 << failed;
    QTest::newRow("other code") << R"({"d":"-3"})" << -3 << failed;
    QTest::newRow("plus sign") << R"({"d":"+1"})" << 1 << "用户注册成功！";
    // When no number can be read, Result is -1, so an unreadable reply never looks like the
    // success code 1.
    QTest::newRow("not a number") << R"({"d":"abc"})" << -1 << failed;
    QTest::newRow("decimal") << R"({"d":"1.0"})" << -1 << failed;
    // Blanks between JSON tokens are fine, as in the second row, but a blank inside the quotes
    // makes the value invalid.
    QTest::newRow("blank inside") << R"({"d":" 1"})" << -1 << failed;
    QTest::newRow("empty string") << R"({"d":""})" << -1 << failed;
    // 99999999999 is above 2147483647, the largest 32-bit int. It must give -1 and not a number
    // cut to fit.
    QTest::newRow("too large") << R"({"d":"99999999999"})" << -1 << failed;
    // Only a string is accepted for "d"; the bare number 1 is a failure although it reads like the
    // success code.
    QTest::newRow("d as a number") << R"({"d":1})" << -1 << failed;
    QTest::newRow("d as null") << R"({"d":null})" << -1 << failed;
    QTest::newRow("d missing") << R"({"D":"1"})" << -1 << failed;
    QTest::newRow("array") << R"(["1"])" << -1 << failed;
    QTest::newRow("bare string") << R"("1")" << -1 << failed;
    QTest::newRow("not JSON") << "<html>Server Error</html>" << -1 << failed;
    QTest::newRow("cut short") << R"({"d":"1")" << -1 << failed;
    QTest::newRow("empty") << "" << -1 << failed;
}

void TestRegistration::reply() {
    QFETCH(QString, reply);
    QFETCH(int, result);
    QFETCH(QString, message);
    const TRegisterReply parsed = ParseRegisterReply(reply);
    QCOMPARE(parsed.Result, result);
    QCOMPARE(parsed.bSuccess, result == 1);
    QCOMPARE(parsed.Message, message);
}

void TestRegistration::outcome_data() {
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("message");
    QTest::newRow("created") << true << 200 << QByteArray(R"({"d":"1"})") << "" << true << "用户注册成功！";
    // The request itself went through, so the message has no line about the network, only the
    // general failure.
    QTest::newRow("empty reply") << true << 200 << QByteArray() << "" << false << "用户注册失败！";
    QTest::newRow("no connection") << false << 0 << QByteArray() << "Couldn't connect to server" << false
                                   << "用户注册失败！\n网络错误：Couldn't connect to server";
    QTest::newRow("no answer in time") << false << 0 << QByteArray() << "Operation too slow" << false
                                       << "用户注册失败！\n网络错误：Operation too slow";
    // The body holds the success code, but the response is not ok, so it is not read. Because a
    // status is present, the message names it in place of the error text.
    QTest::newRow("error status, JSON body ignored") << false << 500 << QByteArray(R"({"d":"1"})") << "HTTP status 500"
                                                     << false << "用户注册失败！\n服务器出错：HTTP 500";
    QTest::newRow("failure without a reason")
        << false << 0 << QByteArray() << "" << false << "用户注册失败！\n网络错误：未知";
}

void TestRegistration::outcome() {
    QFETCH(bool, ok);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    QFETCH(bool, success);
    QFETCH(QString, message);
    // Filled by hand in place of a real answer. A status of 0 stands for a request that got no
    // HTTP answer at all.
    THttpResponse response;
    response.ok = ok;
    response.status = status;
    response.body = body;
    response.error = error;
    const TRegisterReply parsed = RegisterOutcome(response);
    QCOMPARE(parsed.bSuccess, success);
    QCOMPARE(parsed.Message, message);
}

QTEST_GUILESS_MAIN(TestRegistration)
#include "TestRegistration.moc"

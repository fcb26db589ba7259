/*
 * Checks ParseLoginReply against one table of replies. token_data() lists each reply with the
 * expected verdict and token, and Qt Test runs token() once per row. The token comes from the
 * second field, after a bar outside quotes, and ends at its first blank unless the field is
 * quoted.
 */
#include "shell/LoginReply.h"

#include <QTest>

class TestLoginReply final : public QObject {
    Q_OBJECT

private slots:
    void token_data();
    void token();
};

void TestLoginReply::token_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<QString>("token");

    QTest::newRow("OK and a token") << "OK|ab12" << true << "ab12";
    QTest::newRow("a blank ends the token") << "OK|ab 12" << true << "ab";
    QTest::newRow("the first field is not examined") << "|ab12" << true << "ab12";
    QTest::newRow("a quoted token is taken whole") << "OK|\"ab 12\"" << true << "ab 12";
    QTest::newRow("further fields ignored") << "OK|ab12|x" << true << "ab12";
    QTest::newRow("a line break after the token") << "OK|ab12\r\n" << true << "ab12";

    QTest::newRow("one field") << "ab12" << false << "";
    QTest::newRow("empty reply of a failed request") << "" << false << "";
    QTest::newRow("OK and an empty token") << "OK|" << false << "";
    QTest::newRow("OK and a blank token") << "OK| \t" << false << "";
    QTest::newRow("OK and an empty quoted token") << "OK|\"\"" << false << "";
    QTest::newRow("a page with a blank") << "Server Error" << false << "";
    QTest::newRow("a portal page") << "<html>\r\n<title>Welcome to the portal</title>\r\n</html>" << false << "";
    QTest::newRow("the bar only inside quotes") << "\"OK|ab12\"" << false << "";
    // A bar and a non-blank second field are not enough: this row and the next two have both and
    // still give no token.
    QTest::newRow("an error token with a bar") << "login_error|1" << false << "";
    QTest::newRow("the service's message") << QStringLiteral("message|系统维护中") << false << "";
    QTest::newRow("an error page with a bar") << "<title>Service Unavailable | Gateway</title>" << false << "";
    QTest::newRow("a NUL before the bar") << QStringLiteral("OK") + QChar(0) + QStringLiteral("|ab12") << false << "";
}

void TestLoginReply::token() {
    QFETCH(QString, reply);
    QFETCH(bool, loggedIn);
    QFETCH(QString, token);
    const std::optional<QString> r = ParseLoginReply(reply);
    QCOMPARE(r.has_value(), loggedIn);
    // value_or turns a missing result into a null QString, which equals the empty text in the
    // table, so the has_value check above is what tells no token from an empty one.
    QCOMPARE(r.value_or(QString()), token);
}

QTEST_APPLESS_MAIN(TestLoginReply)
#include "TestLoginReply.moc"

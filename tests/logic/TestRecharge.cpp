/*
 * Checks the pure text functions behind a recharge: splitting the payee reply, judging the reply
 * to a submitted order, asking about a short order number and picking digits out of the clipboard.
 * Except for a few fixed texts, each function has a table of rows and a slot that feeds one row to
 * it and compares the result field by field. No request is sent; replies are given as strings, and
 * an empty string stands for a failed request.
 */
#include "account/RechargeReplies.h"

#include <QTest>

#include <optional>

using TOptText = std::optional<QString>;
// Lets an optional text be a column of a test table. The rows need it to tell a missing hint from
// a hint that is present but empty.
Q_DECLARE_METATYPE(TOptText)

class TestRecharge final : public QObject {
    Q_OBJECT
private slots:
    void payInfo_data();
    void payInfo();
    void onlinePay_data();
    void onlinePay();
    void orderQuestion_data();
    void orderQuestion();
    void orderDigits_data();
    void orderDigits();
    void fixedTexts();
};

void TestRecharge::payInfo_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("openWeb");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("payees");
    QTest::addColumn<QString>("aliName");
    QTest::addColumn<TOptText>("aliInfo");
    QTest::addColumn<QString>("cftName");
    QTest::addColumn<TOptText>("cftInfo");
    const TOptText none;
    // The bar ends a line, and the first blank in a line parts name from hint: "88888888 李四 先生"
    // gives the name 88888888 and the hint "李四 先生".
    QTest::newRow("two payees with hints")
        << "payee01 张三|88888888 李四 先生" << false << QStringList{"payee01 张三", "88888888 李四 先生"} << true
        << "payee01" << TOptText("张三") << "88888888" << TOptText("李四 先生");
    QTest::newRow("no hints keep the shown ones")
        << "a|b" << false << QStringList{"a", "b"} << true << "a" << none << "b" << none;
    // "a " has a blank with nothing behind it, so the hint exists and is empty. That differs from
    // "b", which has no blank and so no hint at all.
    QTest::newRow("blank at the end gives an empty hint")
        << "a |b" << false << QStringList{"a ", "b"} << true << "a" << TOptText("") << "b" << none;
    QTest::newRow("blanks after the first stay in the hint")
        << "a  two  x|b" << false << QStringList{"a  two  x", "b"} << true << "a" << TOptText(" two  x") << "b" << none;
    QTest::newRow("third line ignored") << "a 1|b 2|c 3" << false << QStringList{"a 1", "b 2", "c 3"} << true << "a"
                                        << TOptText("1") << "b" << TOptText("2");
    QTest::newRow("empty first line") << "|b c" << false << QStringList{"", "b c"} << true << "" << none << "b"
                                      << TOptText("c");
    // A bar at the end closes the line and starts no new one, so there is one line here. Two are
    // needed for payees, but the bar alone is enough to keep the web page closed.
    QTest::newRow("one line before a final bar")
        << "only|" << false << QStringList{"only"} << false << "" << none << "" << none;
    // "\r\n" and "|" each end a line, which leaves an empty line between them. The second payee is
    // that empty line, and "b" becomes an ignored third.
    QTest::newRow("line break and bar together")
        << "a\r\n|b" << false << QStringList{"a", "", "b"} << true << "a" << none << "" << none;
    QTest::newRow("closed") << "CLOSED" << true << QStringList{"CLOSED"} << false << "" << none << "" << none;
    // Opening the page and having payees are decided apart: the missing bar opens the page, and
    // the two lines still give both payees.
    QTest::newRow("line breaks without a bar still open the page")
        << "a x\r\nb y" << true << QStringList{"a x", "b y"} << true << "a" << TOptText("x") << "b" << TOptText("y");
    QTest::newRow("failed request") << "" << true << QStringList{} << false << "" << none << "" << none;
}

void TestRecharge::payInfo() {
    QFETCH(QString, reply);
    QFETCH(bool, openWeb);
    QFETCH(QStringList, lines);
    QFETCH(bool, payees);
    QFETCH(QString, aliName);
    QFETCH(TOptText, aliInfo);
    QFETCH(QString, cftName);
    QFETCH(TOptText, cftInfo);
    const TPayInfoReply parsed = ParsePayInfo(reply);
    QCOMPARE(parsed.bOpenWeb, openWeb);
    QCOMPARE(parsed.SLInfo, lines);
    QCOMPARE(parsed.alipay.has_value(), payees);
    QCOMPARE(parsed.cft.has_value(), payees);
    // Without payees there is nothing more to compare, and reading through an empty optional would
    // be undefined.
    if (!payees)
        return;
    QCOMPARE(parsed.alipay->name, aliName);
    QCOMPARE(parsed.alipay->info, aliInfo);
    QCOMPARE(parsed.cft->name, cftName);
    QCOMPARE(parsed.cft->info, cftInfo);
}

void TestRecharge::onlinePay_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    const QString ok = QStringLiteral("充值成功");
    const QString failed = QStringLiteral("充值失败！");
    // The line "OK" is only the mark of success; the lines after it are shown, joined by "\r\n".
    QTest::newRow("success") << "OK|充值5元|余额10元" << true << ok << "充值5元\r\n余额10元";
    // Success takes "OK" and at least two more lines. With only one the reply counts as failed and
    // is shown unchanged, bar included.
    QTest::newRow("two lines") << "OK|done" << false << failed << "OK|done";
    // A failed request says nothing of the order, which the server may have credited.
    QTest::newRow("failed request") << "" << false << "提示"
                                    << "网络错误，充值结果未知，请稍后查看余额。";
    QTest::newRow("a blank is a reply") << " " << false << failed << " ";
    QTest::newRow("lower-case ok") << "ok|a|b" << false << failed << "ok|a|b";
    QTest::newRow("blank before OK") << " OK|a|b" << false << failed << " OK|a|b";
    QTest::newRow("error text") << "订单号不存在" << false << failed << "订单号不存在";
    // Empty lines right after "OK" are dropped, while the next row keeps one between two filled
    // lines.
    QTest::newRow("leading empty lines dropped") << "OK||a|b" << true << ok << "a\r\nb";
    QTest::newRow("later empty lines kept") << "OK|a||b" << true << ok << "a\r\n\r\nb";
    QTest::newRow("final bar adds no line") << "OK|a|b|" << true << ok << "a\r\nb";
    // The final bar adds no line, so "OK|a|" has two lines and falls short of the three that
    // success needs.
    QTest::newRow("final bar makes no third line") << "OK|a|" << false << failed << "OK|a|";
    QTest::newRow("line breaks") << "OK\r\na\nb" << true << ok << "a\r\nb";
    QTest::newRow("four lines") << "OK|a|b|c" << true << ok << "a\r\nb\r\nc";
}

void TestRecharge::onlinePay() {
    QFETCH(QString, reply);
    QFETCH(bool, success);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    const TOnlinePayReply parsed = ParseOnlinePay(reply);
    QCOMPARE(parsed.bSuccess, success);
    // Has no column of its own: the result is unknown exactly when the reply is empty, so a single
    // blank already counts as a definite failure.
    QCOMPARE(parsed.bUnknown, reply.isEmpty());
    QCOMPARE(parsed.Caption, caption);
    QCOMPARE(parsed.Text, text);
}

void TestRecharge::orderQuestion_data() {
    QTest::addColumn<int>("paytype");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("question");
    const QString digits32(32, u'1');
    QTest::newRow("Alipay 32") << 0 << digits32 << QString();
    // The first number in the question is the length expected for the pay type, the second the
    // length typed: 32 and 31 here.
    QTest::newRow("Alipay 31") << 0 << digits32.left(31)
                               << "支付宝订单号一般为[32]位，您当前只有[31]，可能引起充值失败，是否继续提交";
    QTest::newRow("Alipay empty") << 0 << QString()
                                  << "支付宝订单号一般为[32]位，您当前只有[0]，可能引起充值失败，是否继续提交";
    // Only a number that is too short raises the question; 40 digits pass where 32 are expected.
    QTest::newRow("Alipay longer") << 0 << QString(40, u'2') << QString();
    QTest::newRow("Tenpay 28") << 1 << digits32.left(28) << QString();
    QTest::newRow("Tenpay 27") << 1 << digits32.left(27)
                               << "财付通订单号一般为[28]位，您当前只有[27]，可能引起充值失败，是否继续提交";
    // The limit belongs to the pay type: 31 digits are too few for type 0 but more than the 28
    // that type 1 asks for.
    QTest::newRow("Tenpay 31 asks nothing") << 1 << digits32.left(31) << QString();
    QTest::newRow("other way asks nothing") << 2 << QString() << QString();
}

void TestRecharge::orderQuestion() {
    QFETCH(int, paytype);
    QFETCH(QString, order);
    QFETCH(QString, question);
    QCOMPARE(OrderLengthQuestion(paytype, order), question);
}

void TestRecharge::orderDigits_data() {
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("digits");
    QTest::newRow("mixed") << "No. 2016-0101 8899"
                           << "201601018899";
    QTest::newRow("letters only") << "abc"
                                  << "";
    // These characters are digits in Unicode, and QChar::isDigit would accept them. Only '0' to
    // '9' may pass.
    QTest::newRow("full-width digits are not digits") << "１２３"
                                                      << "";
    QTest::newRow("line breaks") << "12\r\n34\t"
                                 << "1234";
    QTest::newRow("empty") << ""
                           << "";
}

void TestRecharge::orderDigits() {
    QFETCH(QString, clipboard);
    QFETCH(QString, digits);
    QCOMPARE(OrderDigits(clipboard), digits);
}

void TestRecharge::fixedTexts() {
    QCOMPARE(OnlinePayParams(1, "123"), QStringLiteral("paytype=1&order=123"));
    // With no order number the key stays in the parameters with an empty value.
    QCOMPARE(OnlinePayParams(2, ""), QStringLiteral("paytype=2&order="));
    QCOMPARE(PayeeCopiedTip("pay@x.example"), QStringLiteral("账号\"pay@x.example\"已复制！"));
}

QTEST_GUILESS_MAIN(TestRecharge)
#include "TestRecharge.moc"

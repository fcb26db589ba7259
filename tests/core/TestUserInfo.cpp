/*
 * Checks how the account line of the server becomes figures and how these are shown: rounding to
 * thousandths, formatting by locale, parsing, and the two captions. Parsing rounds the balance, so
 * the rounding rows also hold for what the user sees. The locale is passed in everywhere, which
 * keeps the results the same on every machine.
 */
#include "account/UserInfo.h"

#include <QTest>

#include <limits>

class TestUserInfo final : public QObject {
    Q_OBJECT
private slots:
    void rounding_data();
    void rounding();
    void money_data();
    void money();
    void parse();
    void discountCaption();
    void statusLine_data();
    void statusLine();
};

void TestUserInfo::rounding_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("expected");
    QTest::newRow("up") << 12.34567 << 12.346;
    QTest::newRow("down") << 3.14149 << 3.141;
    // Scaled by a thousand this is 12.5, halfway between 12 and 13, and the even neighbour wins.
    // In the next row 13.5 goes up to 14 by the same rule.
    QTest::newRow("half to even, down") << 0.0125 << 0.012;
    QTest::newRow("half to even, up") << 0.0135 << 0.014;
    // -2500.5 goes to the even -2500, so the sign does not change the rule.
    QTest::newRow("negative half") << -2.5005 << -2.5;
    QTest::newRow("whole") << 7.0 << 7.0;
    QTest::newRow("large, still rounded") << 1234567890.12345 << 1234567890.123;
    QTest::newRow("million, up") << 1234567.8906 << 1234567.891;
    QTest::newRow("million, down") << 2000000.0004 << 2000000.0;
    QTest::newRow("million, half to even") << 2000000.0015 << 2000000.002;
    // 999999.6 becomes 1000000, so the carry runs through all the digits before the point.
    QTest::newRow("carry through the point") << 999.9996 << 1000.0;
    QTest::newRow("negative carry") << -9.9995 << -10.0;
    QTest::newRow("just below half") << 0.00049999 << 0.0;
    // 12.5001 is no longer a tie, so it goes to the nearer 13.
    QTest::newRow("just above half") << 0.0125001 << 0.013;
    // Scaling by a thousand would overflow or lose the value: returned as it is.
    QTest::newRow("1e306") << 1e306 << 1e306;
    QTest::newRow("-1e306") << -1e306 << -1e306;
    QTest::newRow("largest double") << std::numeric_limits<double>::max() << std::numeric_limits<double>::max();
    QTest::newRow("1e20") << 1e20 << 1e20;
    // Scaled, this is about 8.1e17, beyond 2^53 (about 9.0e15), where a double no longer holds
    // every whole number. Scaling and dividing back could change the balance.
    QTest::newRow("8.08313197204296e14") << 808313197204296.0 << 808313197204296.0;
    // Doubles of this size lie 1/64 apart, which is coarser than a thousandth, so there is nothing
    // left to round.
    QTest::newRow("7.664530706498767e13") << 76645307064987.67 << 76645307064987.67;
}

void TestUserInfo::rounding() {
    QFETCH(double, value);
    QFETCH(double, expected);
    // Exactly: a fuzzy comparison would miss a large balance moved by a fraction.
    const double rounded = RoundMoney(value);
    // Seventeen digits tell any two doubles apart, so a failure shows the difference.
    QVERIFY2(rounded == expected, qPrintable(QString::number(rounded, 'g', 17)));
}

void TestUserInfo::money_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    QTest::newRow("whole") << 12.0 << "C" << "12";
    QTest::newRow("one place") << 12.5 << "C" << "12.5";
    QTest::newRow("three places") << 3.142 << "C" << "3.142";
    QTest::newRow("zero") << 0.0 << "C" << "0";
    QTest::newRow("below one") << 0.05 << "C" << "0.05";
    // The en_US locale would group the digits as "12,345.5"; a balance is shown without that.
    QTest::newRow("no grouping") << 12345.5 << "en_US" << "12345.5";
    QTest::newRow("locale separator") << 12.5 << "de_DE" << "12,5";
    // Written out in full, never with an exponent.
    QTest::newRow("huge balance") << 1e20 << "C" << "100000000000000000000";
}

void TestUserInfo::money() {
    QFETCH(double, value);
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    QCOMPARE(FormatMoney(value, QLocale(locale)), expected);
}

void TestUserInfo::parse() {
    const QLocale c(QLocale::C);
    // The fields are name, points, balance, number limit, locked amount and, only in some replies,
    // the discount.
    const auto six = ParseUserInfos("a;5;12.34567;20;0.5;9.5", c);
    QVERIFY(six);
    QCOMPARE(six->jifen, 5);
    QCOMPARE(six->Money, 12.346);
    QCOMPARE(six->MaxMobNum, 20);
    QCOMPARE(six->LockMoney, 0.5);
    // The discount stays text, because its caption depends on how it was written.
    QCOMPARE(six->DisCount, std::optional<QString>("9.5"));

    // Five fields are enough. A figure that cannot be read becomes 0 and does not reject the line,
    // while the missing sixth field leaves the discount unset.
    const auto quoted = ParseUserInfos("\"li lei\";x;1,5;20;abc", c);
    QVERIFY(quoted);
    QCOMPARE(quoted->jifen, 0);    // not an integer
    QCOMPARE(quoted->Money, 0.0);  // not a number in this locale
    QCOMPARE(quoted->LockMoney, 0.0);
    QVERIFY(!quoted->DisCount);
    // In this locale the comma is the decimal point, so the third field is 1.5; the comma in the
    // name separates nothing.
    QCOMPARE(ParseUserInfos("1,5;2;1,5;3;0", QLocale("de_DE"))->Money, 1.5);
    // A name with blanks, written as it is, still leaves the figures in their places.
    const auto blanks = ParseUserInfos("li lei 2;5;12.5;20;0.5;9.5", c);
    QVERIFY(blanks);
    QCOMPARE(blanks->jifen, 5);
    QCOMPARE(blanks->Money, 12.5);
    QCOMPARE(blanks->MaxMobNum, 20);
    QCOMPARE(blanks->LockMoney, 0.5);
    QCOMPARE(blanks->DisCount, std::optional<QString>("9.5"));
    // Four fields are too few. The blank in the name must not count as a separator and make up the
    // fifth.
    QVERIFY(!ParseUserInfos("li lei;5;7;3", c));

    QVERIFY(!ParseUserInfos("a;5;7;3", c));
    QVERIFY(!ParseUserInfos("", c));
    // The text "nan" can be read as a double, but must not become a balance.
    QCOMPARE(ParseUserInfos("a;5;nan;3;inf", c)->Money, 0.0);

    const auto huge = ParseUserInfos("a;5;1e306;3;-1e306", c);
    QVERIFY(huge);
    QCOMPARE(huge->Money, 1e306);
    QCOMPARE(huge->LockMoney, -1e306);
    const QString shown = FormatMoney(huge->Money, c);
    // 1e306 is a one and 306 more digits, so 307 characters mean no grouping and no decimals. Only
    // the first digits are compared, since a double holds about 17 exactly.
    QCOMPARE(shown.size(), 307);
    QVERIFY2(shown.startsWith(QStringLiteral("1000000")), qPrintable(shown));
}

void TestUserInfo::discountCaption() {
    QCOMPARE(DiscountCaption("10"), QStringLiteral("您当前享有的折扣：无折扣"));
    // The comparison is by text: "10" means no discount, while "10.0" is shown as a figure
    // although the number is the same.
    QCOMPARE(DiscountCaption("10.0"), QStringLiteral("您当前享有的折扣：10.0折"));
    QCOMPARE(DiscountCaption("9.5"), QStringLiteral("您当前享有的折扣：9.5折"));
}

void TestUserInfo::statusLine_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<double>("money");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("line");
    QTest::newRow("plain") << "demo" << 12.346 << 20
                           << "demo 已登录  |  余额：12.346  |  锁定金额：0.5  |  最多取号数：20 ";
    // A name is shown as it is, whatever placeholders it holds.
    QTest::newRow("name holding %1") << "a%1b" << 7.0 << 3
                                     << "a%1b 已登录  |  余额：7  |  锁定金额：0.5  |  最多取号数：3 ";
    // With values filled in one after another, a later one could also replace the "%4" that came
    // in with the name.
    QTest::newRow("name holding %4") << "%4" << 0.0 << 10
                                     << "%4 已登录  |  余额：0  |  锁定金额：0.5  |  最多取号数：10 ";
    // The limit of -1 is shown as it is.
    QTest::newRow("name holding every place")
        << "%1%2%3%4%5%99" << 1.5 << -1 << "%1%2%3%4%5%99 已登录  |  余额：1.5  |  锁定金额：0.5  |  最多取号数：-1 ";
    QTest::newRow("empty name") << "" << 2.0 << 0 << " 已登录  |  余额：2  |  锁定金额：0.5  |  最多取号数：0 ";
}

void TestUserInfo::statusLine() {
    QFETCH(QString, user);
    QFETCH(double, money);
    QFETCH(int, limit);
    QFETCH(QString, line);
    TUserInfo info;
    info.user = user;
    info.Money = money;
    // Fixed, because every expected line shows 0.5 as the locked amount.
    info.LockMoney = 0.5;
    info.MaxMobNum = limit;
    QCOMPARE(UserStatusLine(info, QLocale::c()), line);
}

QTEST_GUILESS_MAIN(TestUserInfo)
#include "TestUserInfo.moc"

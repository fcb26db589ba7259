/*
 * Checks the functions that turn the catalogue server's text replies into table rows, pager state
 * and favourites, and those that build the request parameters. A project list reply is a line with
 * the total followed by one line per project, its fields separated by backquotes. The favourites
 * travel as one string with a comma around each id, such as ",12,345,". The step functions take
 * the string held so far and return the new one, and the list parser uses it to mark rows.
 * Everything is passed in as arguments, so no server or window is needed.
 */
#include "catalogue/CatalogueReplies.h"

#include <QTest>

namespace {

// Prices are read and written by the rules of a locale. Naming one with a decimal point and one
// with a decimal comma keeps the results independent of the machine's own settings.
const QLocale Point = QLocale::c();
const QLocale Comma = QLocale(QLocale::German, QLocale::Germany);

// A row as the list shows it: the seven cells joined by "|", then "*" for a favourite.
QString RowText(const TProRow& row) {
    // The star comes from the bFav flag and the word 已收藏 from the cells, so a row where the two
    // disagree fails the comparison.
    return row.Cells().join(u'|') + (row.bFav ? QStringLiteral("*") : QString());
}

QStringList RowTexts(const TProListReply& reply) {
    QStringList texts;
    for (const TProRow& row : reply.Rows)
        texts << RowText(row);
    return texts;
}

// One arg() call fills all three places: ProjectLine(9) gives "9`项目9`reg/9.htm`0.5`0`0".
QString ProjectLine(int id) {
    return QStringLiteral("%1`项目%1`reg/%1.htm`0.5`0`0").arg(id);
}

} // namespace

// For each test with a partner ending in _data, Qt Test calls the partner first and then runs the
// test once per row.
class TestCatalogueReplies final : public QObject {
    Q_OBJECT

private slots:
    void proList_data();
    void proList();
    void proListLineEndings_data();
    void proListLineEndings();
    void priceText_data();
    void priceText();
    void statusText();
    void pager_data();
    void pager();
    void pageSteps_data();
    void pageSteps();
    void proListParams_data();
    void proListParams();

    void isFavourite_data();
    void isFavourite();
    void favListStep_data();
    void favListStep();
    void setFavStep_data();
    void setFavStep();
    void changeFav_data();
    void changeFav();
    void changeFavQuestion_data();
    void changeFavQuestion();
};

void TestCatalogueReplies::proList_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("favList");
    QTest::addColumn<bool>("noReply");
    QTest::addColumn<int>("total");
    QTest::addColumn<bool>("askAdd");
    QTest::addColumn<QStringList>("rows");

    // The fields are id, name, address, price, type and status, but the cells come as id, name,
    // type, price, address, status and favourite. Here type 0 becomes 收短信 and status 1 becomes
    // 审核中.
    const QString line = QStringLiteral("101`项目甲`reg/a.htm`0.1`0`1");
    QTest::newRow("six fields, no favourites")
        << "1\r\n" + line << "" << false << 1 << false
        << QStringList{QStringLiteral("101|项目甲|收短信|0.1|reg/a.htm|审核中|未收藏")};
    QTest::newRow("a favourite") << "1\r\n" + line << ",101,205," << false << 1 << false
                                 << QStringList{QStringLiteral("101|项目甲|收短信|0.1|reg/a.htm|审核中|已收藏*")};
    // An id counts as a favourite only with a comma on both sides, so the last id of a list
    // without a closing comma is not marked.
    QTest::newRow("id only at the end of the list")
        << "1\r\n" + line << ",205,101" << false << 1 << false
        << QStringList{QStringLiteral("101|项目甲|收短信|0.1|reg/a.htm|审核中|未收藏")};
    // Types 1 and 2 become 发短信 and 收发短信.
    QTest::newRow("status 0 and 2 are normal") << "2\r\n101`甲`u`0.1`1`0\r\n102`乙`u`0.1`2`2"
                                               << "" << false << 2 << false
                                               << QStringList{QStringLiteral("101|甲|发短信|0.1|u|正常|未收藏"),
                                                              QStringLiteral("102|乙|收发短信|0.1|u|正常|未收藏")};
    // Type 7 has no wording and leaves its cell empty, but the row is kept. A price that is not a
    // number, such as 面议, is shown unchanged.
    QTest::newRow("unknown type, rounded price, prices as received")
        << "3\r\n1`甲`u`0.1`7`0\r\n2`乙`u`1.23456`0`0\r\n3`丙`u`面议`0`0"
        << "" << false << 3 << false
        << QStringList{QStringLiteral("1|甲||0.1|u|正常|未收藏"), QStringLiteral("2|乙|收短信|1.235|u|正常|未收藏"),
                       QStringLiteral("3|丙|收短信|面议|u|正常|未收藏")};
    QTest::newRow("price 0 as received") << "1\r\n1`甲`u`0`0`0"
                                         << "" << false << 1 << false
                                         << QStringList{QStringLiteral("1|甲|收短信|0|u|正常|未收藏")};
    QTest::newRow("fields after the sixth ignored")
        << "1\r\n1`甲`u`0.5`0`0`说明`10690001`2024-01-01"
        << "" << false << 1 << false << QStringList{QStringLiteral("1|甲|收短信|0.5|u|正常|未收藏")};
    QTest::newRow("an empty field inside counts")
        << "1\r\n1``u`0.5`0`0"
        << "" << false << 1 << false << QStringList{QStringLiteral("1||收短信|0.5|u|正常|未收藏")};
    // The total is the server's figure from the first line, not a count of the rows, so it stays 9
    // although only one line is usable. A line needs at least six fields to become a row.
    QTest::newRow("five fields and an empty line are skipped")
        << "9\r\n1`甲`u`0.5`0\r\n\r\n3`丙`u`0.5`0`0"
        << "" << false << 9 << false << QStringList{QStringLiteral("3|丙|收短信|0.5|u|正常|未收藏")};
    // The final backquote opens a sixth field that is empty. That is enough for a row, and an
    // empty status reads as normal.
    QTest::newRow("an empty sixth field after a final backquote counts")
        << "2\r\n2`乙`u`0.5`0`\r\n3`丙`u`0.5`0`1"
        << "" << false << 2 << false
        << QStringList{QStringLiteral("2|乙|收短信|0.5|u|正常|未收藏"),
                       QStringLiteral("3|丙|收短信|0.5|u|审核中|未收藏")};
    QTest::newRow("an empty field after the sixth changes nothing")
        << "1\r\n4`丁`u`0.5`0`1`"
        << "" << false << 1 << false << QStringList{QStringLiteral("4|丁|收短信|0.5|u|审核中|未收藏")};
    // Whether to ask depends on the total alone: with a total of 2 and no usable line, askAdd
    // stays false.
    QTest::newRow("every line skipped") << "2\r\n1`甲`u`0.5`0\r\n2"
                                        << "" << false << 2 << false << QStringList();
    QTest::newRow("total only") << "31"
                                << "" << false << 31 << false << QStringList();
    QTest::newRow("reply order kept") << "3\r\n" + ProjectLine(9) + "\r\n" + ProjectLine(3) + "\r\n" + ProjectLine(5)
                                      << ",3," << false << 3 << false
                                      << QStringList{QStringLiteral("9|项目9|收短信|0.5|reg/9.htm|正常|未收藏"),
                                                     QStringLiteral("3|项目3|收短信|0.5|reg/3.htm|正常|已收藏*"),
                                                     QStringLiteral("5|项目5|收短信|0.5|reg/5.htm|正常|未收藏")};

    // An empty reply means the request failed. It sets bNoReply and asks nothing, so a failure is
    // not taken for an empty catalogue.
    QTest::newRow("empty reply: failed request") << ""
                                                 << "" << true << 0 << false << QStringList();
    // Once the total is below 1, the project lines are not turned into rows, even when a valid one
    // follows.
    QTest::newRow("total 0 asks") << "0\r\n" + line << "" << false << 0 << true << QStringList();
    QTest::newRow("total not a number asks") << "abc\r\n" + line << "" << false << 0 << true << QStringList();
    // The negative number is kept in Total as it was read, while text that is no number, or one
    // too large for an int, gives 0.
    QTest::newRow("negative total asks") << "-3\r\n" + line << "" << false << -3 << true << QStringList();
    QTest::newRow("total past 32 bits asks") << "99999999999\r\n" + line << "" << false << 0 << true << QStringList();
    // This reply is not empty, so it is no failure: its first line holds no number, which gives
    // total 0 and the question.
    QTest::newRow("a lone line break: a first line that is empty") << "\r\n"
                                                                   << "" << false << 0 << true << QStringList();
}

void TestCatalogueReplies::proList() {
    QFETCH(QString, reply);
    QFETCH(QString, favList);
    QFETCH(bool, noReply);
    QFETCH(int, total);
    QFETCH(bool, askAdd);
    QFETCH(QStringList, rows);
    const TProListReply r = ParseProList(reply, favList, Point);
    QCOMPARE(r.bNoReply, noReply);
    QCOMPARE(r.Total, total);
    QCOMPARE(r.AskAdd(), askAdd);
    QCOMPARE(RowTexts(r), rows);
}

void TestCatalogueReplies::proListLineEndings_data() {
    QTest::addColumn<QString>("separator");
    QTest::newRow("CR LF") << "\r\n";
    QTest::newRow("LF") << "\n";
    QTest::newRow("CR") << "\r";
}

void TestCatalogueReplies::proListLineEndings() {
    QFETCH(QString, separator);
    QStringList lines{QStringLiteral("31")};
    for (int id = 1; id <= 15; ++id)
        lines << ProjectLine(id);
    // The separator is also put after the last line, and that must not add a sixteenth row.
    const TProListReply r = ParseProList(lines.join(separator) + separator, QString(), Point);
    QCOMPARE(r.Total, 31);
    QCOMPARE(r.Rows.size(), 15);
    QCOMPARE(r.Rows.first().ID, QStringLiteral("1"));
    QCOMPARE(r.Rows.last().Url, QStringLiteral("reg/15.htm"));
}

// A number above zero is rounded to at most three decimals and loses its trailing zeros. Anything
// else is returned exactly as it was received.
void TestCatalogueReplies::priceText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("shown");
    QTest::newRow("0.5") << "0.5" << Point << "0.5";
    QTest::newRow("rounded to three places") << "1.23456" << Point << "1.235";
    QTest::newRow("no trailing zeros") << "2.000" << Point << "2";
    QTest::newRow("zero as received") << "0" << Point << "0";
    // Zero is not above zero, so "0.000" keeps its decimals, whereas "2.000" becomes "2".
    QTest::newRow("zero with decimals as received") << "0.000" << Point << "0.000";
    QTest::newRow("negative as received") << "-1" << Point << "-1";
    QTest::newRow("words as received") << "免费" << Point << "免费";
    QTest::newRow("empty as received") << "" << Point << "";
    // 0.0625 and 0.1875 are sums of powers of two, so a double holds them exactly and they are
    // true halfway cases. The last kept digit becomes even: 0.062 and 0.188.
    QTest::newRow("halfway goes down to even") << "0.0625" << Point << "0.062";
    QTest::newRow("halfway goes up to even") << "0.1875" << Point << "0.188";
    // The test for a positive price comes before rounding, so this one is formatted and ends up as
    // "0".
    QTest::newRow("positive but rounds to nothing") << "0.0004" << Point << "0";
    QTest::newRow("exponent") << "1.5e2" << Point << "150";
    QTest::newRow("large") << "1234567.891234" << Point << "1234567.891";
    // In this locale a comma is no decimal separator, so the text does not count as a number and
    // stays whole.
    QTest::newRow("group separator refused") << "1,5" << Point << "1,5";
    QTest::newRow("comma locale") << "1,23456" << Comma << "1,235";
    QTest::newRow("comma locale, half") << "0,5" << Comma << "0,5";
    // The point is the group separator of the German locale, so "0.5" is not read as a half and is
    // shown as received.
    QTest::newRow("comma locale reads no point") << "0.5" << Comma << "0.5";
    QTest::newRow("comma locale writes no group separator") << "12345,5" << Comma << "12345,5";
}

void TestCatalogueReplies::priceText() {
    QFETCH(QString, text);
    QFETCH(QLocale, locale);
    QFETCH(QString, shown);
    QCOMPARE(PriceText(text, locale), shown);
}

void TestCatalogueReplies::statusText() {
    QCOMPARE(StatusText(QStringLiteral("1")), QStringLiteral("审核中"));
    // The status is compared as text, not as a number, so " 1" and "01" are not the same as "1".
    for (const char* other : {"0", "2", "", " 1", "01", "x"})
        QCOMPARE(StatusText(QString::fromLatin1(other)), QStringLiteral("正常"));
}

void TestCatalogueReplies::pager_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("pages");
    QTest::addColumn<bool>("backward"); // 首页, 上一页
    QTest::addColumn<bool>("forward");  // 下一页, 尾页
    QTest::addColumn<QString>("summary");
    // A page holds 15 projects and a started page counts as a whole one: 31 projects need 3 pages,
    // while 30 fill exactly 2.
    QTest::newRow("31 on page 1") << 1 << 31 << 3 << false << true << QStringLiteral("页数 1/3 共31条记录");
    QTest::newRow("30 fill two pages") << 1 << 30 << 2 << false << true << QStringLiteral("页数 1/2 共30条记录");
    QTest::newRow("15 fill one page") << 1 << 15 << 1 << false << false << QStringLiteral("页数 1/1 共15条记录");
    QTest::newRow("1 project") << 1 << 1 << 1 << false << false << QStringLiteral("页数 1/1 共1条记录");
    QTest::newRow("middle page") << 2 << 31 << 3 << true << true << QStringLiteral("页数 2/3 共31条记录");
    QTest::newRow("last page") << 3 << 31 << 3 << true << false << QStringLiteral("页数 3/3 共31条记录");
    // Being past the last page does not switch the forward buttons off; they are off only when the
    // shown page is the last one. NextPage() then leads back to the last page.
    QTest::newRow("shown page past the last") << 3 << 20 << 2 << true << true << QStringLiteral("页数 3/2 共20条记录");
    // 21 pages hold 315 projects, and the remaining 9 need page 22.
    QTest::newRow("catalogue of the demo")
        << 1 << 324 << 22 << false << true << QStringLiteral("页数 1/22 共324条记录");
}

void TestCatalogueReplies::pager() {
    QFETCH(int, page);
    QFETCH(int, total);
    QFETCH(int, pages);
    QFETCH(bool, backward);
    QFETCH(bool, forward);
    QFETCH(QString, summary);
    const TPagerState s = PagerState(page, total);
    QCOMPARE(s.iSumPage, pages);
    // SumPages() and the pager state must give the same number of pages for the same total.
    QCOMPARE(SumPages(total), pages);
    QCOMPARE(s.bFirst, backward);
    QCOMPARE(s.bLast, forward);
    QCOMPARE(s.SumText, summary);
}

void TestCatalogueReplies::pageSteps_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("previous");
    QTest::addColumn<int>("next");
    QTest::newRow("first of three") << 1 << 3 << 1 << 2;
    QTest::newRow("middle") << 2 << 3 << 1 << 3;
    QTest::newRow("last") << 3 << 3 << 2 << 3;
    // PrevPage() is not told the number of pages, so from page 5 of 3 it simply goes to 4.
    // NextPage() does know it and stops at 3.
    QTest::newRow("past the last asks for the last") << 5 << 3 << 4 << 3;
    // With no pages known, both steps still give 1, the lowest page that may be requested.
    QTest::newRow("before any reply, never page 0") << 0 << 0 << 1 << 1;
}

void TestCatalogueReplies::pageSteps() {
    QFETCH(int, page);
    QFETCH(int, pages);
    QFETCH(int, previous);
    QFETCH(int, next);
    QCOMPARE(PrevPage(page), previous);
    QCOMPARE(NextPage(page, pages), next);
}

void TestCatalogueReplies::proListParams_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("protype");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("favtype");
    QTest::addColumn<QString>("params");
    // The whole string is compared, so the order of the parameters counts too, and an empty key
    // still sends "keystr=". The page size matches the 15 per page that the pager uses.
    QTest::newRow("first visit") << 1 << 0 << "" << 0 << "pagesize=15&ipageno=1&protype=0&keystr=&favtype=0";
    // The key is sent as UTF-8 with each byte percent-encoded, three bytes for each of these
    // characters.
    QTest::newRow("both kinds, favourites") << 4 << 3 << QStringLiteral("外卖") << 1
                                            << "pagesize=15&ipageno=4&protype=3&keystr=%E5%A4%96%E5%8D%96&favtype=1";
    // The "&" and "=" in the key are encoded, so they cannot start another parameter. The "%1"
    // must come out as "%251" and not be taken for a place to fill in.
    QTest::newRow("key one value") << 1 << 0 << "a %1&favtype=1" << 0
                                   << "pagesize=15&ipageno=1&protype=0&keystr=a%20%251%26favtype%3D1&favtype=0";
}

void TestCatalogueReplies::proListParams() {
    QFETCH(int, page);
    QFETCH(int, protype);
    QFETCH(QString, key);
    QFETCH(int, favtype);
    QFETCH(QString, params);
    QCOMPARE(ProListParams(page, protype, key, favtype), params);
}

void TestCatalogueReplies::isFavourite_data() {
    QTest::addColumn<QString>("favList");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("favourite");
    QTest::newRow("first") << ",12,345,"
                           << "12" << true;
    QTest::newRow("second") << ",12,345,"
                            << "345" << true;
    // The search is for the id with its commas, so neither a longer id nor a part of one matches:
    // ",34," does not occur in ",12,345,".
    QTest::newRow("longer id") << ",12,345,"
                               << "1234" << false;
    QTest::newRow("part of an id") << ",12,345,"
                                   << "34" << false;
    QTest::newRow("not followed by a comma") << ",12,345"
                                             << "345" << false;
    QTest::newRow("empty list") << ""
                                << "12" << false;
}

void TestCatalogueReplies::isFavourite() {
    QFETCH(QString, favList);
    QFETCH(QString, id);
    QFETCH(bool, favourite);
    QCOMPARE(IsFavourite(favList, id), favourite);
}

void TestCatalogueReplies::favListStep_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("queryPage");
    // The part after the bar becomes the new list with a comma put in front, so that the first id
    // has one on both sides too.
    QTest::newRow("ids") << "OK|12,345,"
                         << ""
                         << ",12,345," << true;
    QTest::newRow("at signs removed") << "OK|@12@,@345@,"
                                      << ""
                                      << ",12,345," << true;
    QTest::newRow("no trailing comma") << "OK|12,345"
                                       << ""
                                       << ",12,345" << true;
    // Only the part between the first bar and the second is used.
    QTest::newRow("further parts ignored") << "OK|12,|99,"
                                           << ""
                                           << ",12," << true;
    QTest::newRow("line breaks split too") << "OK\r\n12,"
                                           << ""
                                           << ",12," << true;
    // "OK" alone has no second part, so the list held before stays. "OK|" has an empty second
    // part, which replaces the list with a single comma, meaning no favourites.
    QTest::newRow("OK alone keeps the list") << "OK"
                                             << ",7,"
                                             << ",7," << true;
    QTest::newRow("OK and an empty list: no favourites") << "OK|"
                                                         << ",7,"
                                                         << "," << true;
    // Unlike a bar, a line break at the end does not create an empty second part.
    QTest::newRow("OK and a line break keeps the list") << "OK\r\n"
                                                        << ",7,"
                                                        << ",7," << true;
    QTest::newRow("empty reply") << ""
                                 << ""
                                 << "" << true;
    QTest::newRow("not OK") << "ERROR|12,"
                            << ""
                            << "" << true;
    QTest::newRow("OK compared exactly") << "ok|12,"
                                         << ""
                                         << "" << true;
    // This exact word is the one reply in these rows that stops the page query, and it also clears
    // the list.
    QTest::newRow("null empties and stops") << "null"
                                            << ",7,"
                                            << "" << false;
    // With a line break after it the word no longer matches, so the list is kept and the page is
    // queried as usual.
    QTest::newRow("null compared exactly") << "null\r\n"
                                           << ",7,"
                                           << ",7," << true;
}

void TestCatalogueReplies::favListStep() {
    QFETCH(QString, reply);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, queryPage);
    const TFavListStep step = GetFavListStep(reply, before);
    QCOMPARE(step.FavList, after);
    QCOMPARE(step.bQueryPage, queryPage);
}

void TestCatalogueReplies::setFavStep_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("op");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("tip");
    // The reply carries the complete new list, not just the change. It replaces ",12," from the
    // test below, which is why 12 is gone in the next row.
    QTest::newRow("added") << "OK|12,20," << 0 << true << ",12,20," << QStringLiteral("收藏成功");
    QTest::newRow("removed") << "OK|345," << 1 << true << ",345," << QStringLiteral("取消收藏成功");
    // Only op 0 is worded as an addition.
    QTest::newRow("any other op words a removal")
        << "OK|345," << 7 << true << ",345," << QStringLiteral("取消收藏成功");
    QTest::newRow("removed the last one") << "OK|," << 1 << true << ",," << QStringLiteral("取消收藏成功");
    QTest::newRow("nothing after the bar: none left") << "OK|" << 1 << true << "," << QStringLiteral("取消收藏成功");
    // On a failure the list stays as it was, and op still decides which of the two failure texts
    // is shown.
    QTest::newRow("empty reply") << "" << 1 << false << ",12," << QStringLiteral("取消收藏失败");
    QTest::newRow("empty reply when adding") << "" << 0 << false << ",12," << QStringLiteral("收藏失败");
    QTest::newRow("not OK") << "FAIL|12," << 0 << false << ",12," << QStringLiteral("收藏失败");
}

void TestCatalogueReplies::setFavStep() {
    QFETCH(QString, reply);
    QFETCH(int, op);
    QFETCH(bool, ok);
    QFETCH(QString, after);
    QFETCH(QString, tip);
    const TSetFavStep step = SetFavStep(reply, QStringLiteral(",12,"), op);
    QCOMPARE(step.bOk, ok);
    QCOMPARE(step.FavList, after);
    QCOMPARE(step.Tip, tip);
}

void TestCatalogueReplies::changeFav_data() {
    QTest::addColumn<QList<bool>>("checked"); // rows 12 (a favourite), 20, 31
    QTest::addColumn<int>("op");
    QTest::addColumn<QString>("ids");
    // With 12 already a favourite and rows 12 and 20 ticked, adding sends only 20 and removing
    // sends only 12. Ticked rows for which the action would change nothing are left out.
    QTest::newRow("add leaves out favourites") << QList<bool>{true, true, false} << 0 << "20";
    QTest::newRow("remove sends the ticked favourites") << QList<bool>{true, true, false} << 1 << "12";
    // When no ticked row qualifies, the result is an empty string.
    QTest::newRow("remove with no favourite ticked") << QList<bool>{false, true, true} << 1 << "";
    QTest::newRow("top to bottom") << QList<bool>{false, true, true} << 0 << "20,31";
    QTest::newRow("nothing checked") << QList<bool>{false, false, false} << 0 << "";
    QTest::newRow("nothing checked, remove") << QList<bool>{false, false, false} << 1 << "";
    QTest::newRow("only favourites checked when adding") << QList<bool>{true, false, false} << 0 << "";
}

void TestCatalogueReplies::changeFavQuestion_data() {
    QTest::addColumn<int>("op");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("question");
    QTest::newRow("add one") << 0 << QStringList{"甲"} << "确定要收藏选定的1个项目（甲）吗？";
    QTest::newRow("remove three") << 1 << QStringList{"甲", "乙", "丙"}
                                  << "确定要取消收藏选定的3个项目（甲、乙、丙）吗？";
    // Up to three names are listed in full. With more, the first three are followed by 等, while
    // the number still counts all six.
    QTest::newRow("remove six: the first three named")
        << 1 << QStringList{"甲", "乙", "丙", "丁", "戊", "己"} << "确定要取消收藏选定的6个项目（甲、乙、丙 等）吗？";
}

void TestCatalogueReplies::changeFavQuestion() {
    QFETCH(int, op);
    QFETCH(QStringList, names);
    QFETCH(QString, question);
    QCOMPARE(ChangeFavQuestion(op, names), question);
}

void TestCatalogueReplies::changeFav() {
    QFETCH(QList<bool>, checked);
    QFETCH(int, op);
    QFETCH(QString, ids);
    // Every data row must supply three flags, since they are read by position here.
    const QList<TCheckedRow> rows{{QStringLiteral("12"), checked[0], QStringLiteral("甲")},
                                  {QStringLiteral("20"), checked[1], QStringLiteral("乙")},
                                  {QStringLiteral("31"), checked[2], QStringLiteral("丙")}};
    // The favourites also contain 345, which is not among the rows, so it must never appear in the
    // result.
    QCOMPARE(ChangeFavIds(rows, QStringLiteral(",12,345,"), op), ids);
    QStringList chosen;
    // ChangeFavRows() must pick the same rows in the same order as ChangeFavIds(), so that the
    // question and the request speak of the same projects.
    for (const TCheckedRow& row : ChangeFavRows(rows, QStringLiteral(",12,345,"), op))
        chosen << row.ID;
    QCOMPARE(chosen.join(u','), ids);
    // The comma between the ids is sent as it is, not percent-encoded.
    QCOMPARE(SetFavParams(0, QStringLiteral("101,205")), QStringLiteral("favtype=0&pid=101,205"));
}

// This main creates no application object, which is enough for functions that only work on values.
QTEST_APPLESS_MAIN(TestCatalogueReplies)
#include "TestCatalogueReplies.moc"

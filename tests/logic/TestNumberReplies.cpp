/*
 * Pins down how server replies about projects, rented numbers, SMS polling, sending, release and
 * blacklisting are parsed, and how the matching request parameters are built. Each check hands
 * plain text or a filled-in request to one function and compares the result, so no network is
 * involved. Table-driven tests fetch one row at a time, while the project list and the poll rows
 * share a sample line and a code extractor. A final random run checks promises that must hold for
 * arbitrary text.
 */
#include "extract/structutil.h"
#include "numbers/NumberReplies.h"
#include "numbers/ProjectList.h"
#include "platform/SplitText.h"

#include <QRandomGenerator>
#include <QTest>

#include <limits>

// Lets these types serve as table columns: addColumn and QFETCH find a cell's type through Qt's
// meta-type system.
Q_DECLARE_METATYPE(TGetInfoOutcome)
Q_DECLARE_METATYPE(TSmsState)
Q_DECLARE_METATYPE(TTimerAction)

class TestNumberReplies final : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs the slots by name: it calls X_data() first and then X() once for each row
    // added, so both must be renamed together.
    void protypeName_data();
    void protypeName();
    void pUrl_data();
    void pUrl();
    void favProClearAndCopy();
    void searchQuery_data();
    void searchQuery();
    void favProItems_data();
    void favProItems();
    void favProFields_data();
    void favProFields();
    void projectInfoText_data();
    void projectInfoText();

    void getInfoParams_data();
    void getInfoParams();
    void countTextOnExit_data();
    void countTextOnExit();
    void getInfoReply_data();
    void getInfoReply();
    void getInfoHugeReply();

    void pollRequest();
    void taskOver_data();
    void taskOver();
    void pollReply_data();
    void pollReply();

    void sendSmsParams_data();
    void sendSmsParams();
    void sendReply_data();
    void sendReply();
    void statusReply_data();
    void statusReply();

    void releaseAndIgnoreParams();
    void releaseReply_data();
    void releaseReply();
    void ignoreReply_data();
    void ignoreReply();

    void garbageGivesDefinedResults();
};

namespace {

// A complete project line of eight fields split by backquotes. Counted from 0 they are the id 16,
// the name, the URL, the price 1, the type 2 (receive and send), a field that is not read, the
// description and the receiving numbers. Several expected lists depend on the name and the type.
const QString kProject16 = QStringLiteral("16`项目乙`http://reg.htm`1`2`1`说明乙`10690001,10690002");

// Builds the settings ParsePollReply uses to find a code in an SMS. The poll rows rely on these
// comma-separated keywords, so a changed keyword can change the expected codes. With autoGetCode
// false the text is still delivered but the code stays empty.
TSysInfo Extractor(bool autoGetCode) {
    TSysInfo info;
    info.SetGetKey(QStringLiteral("验证码,校检码,激活码"));
    info.AutoGetCode = autoGetCode;
    return info;
}

} // namespace

// ---- Project list ----

void TestNumberReplies::protypeName_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("name");
    QTest::newRow("0") << "0" << QStringLiteral("收短信");
    QTest::newRow("1") << "1" << QStringLiteral("发短信");
    QTest::newRow("2") << "2" << QStringLiteral("收发短信");
    // Codes are compared as exact text, not as numbers: "01" and "1 " would both read as 1 yet
    // have no name. An unknown code gives an empty string, which the project list then shows as
    // empty brackets.
    QTest::newRow("3") << "3" << QString();
    QTest::newRow("empty") << "" << QString();
    QTest::newRow("leading zero") << "01" << QString();
    QTest::newRow("blank after") << "1 " << QString();
    QTest::newRow("full-width digit") << QStringLiteral("１") << QString();
}

void TestNumberReplies::protypeName() {
    QFETCH(QString, code);
    QFETCH(QString, name);
    QCOMPARE(ProtypeName(code), name);
}

void TestNumberReplies::pUrl_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stored");
    QTest::newRow("relative gets http://") << "Reg/Page.htm"
                                           << "http://Reg/Page.htm";
    QTest::newRow("upper-case https kept") << "HTTPS://Reg/Page.htm"
                                           << "HTTPS://Reg/Page.htm";
    QTest::newRow("http kept") << "http://reg.htm"
                               << "http://reg.htm";
    QTest::newRow("empty") << ""
                           << "http://";
    // The value is not trimmed before the scheme test. The leading blank hides the scheme, so a
    // second prefix goes in front and the blank stays in between.
    QTest::newRow("http only at the first character") << " http://a"
                                                      << "http:// http://a";
    QTest::newRow("other scheme wrapped") << "file:///etc/passwd"
                                          << "http://file:///etc/passwd";
}

void TestNumberReplies::pUrl() {
    QFETCH(QString, value);
    QFETCH(QString, stored);
    TFavPro p;
    p.SetPUrl(value);
    QCOMPARE(p.PUrl(), stored);
}

void TestNumberReplies::favProClearAndCopy() {
    TFavPro src;
    src.PID = 16;
    src.PName = QStringLiteral("项目乙");
    src.SetPUrl(QStringLiteral("reg.htm"));
    src.Cost = 0.5;
    src.Protype = 2;
    src.Info = QStringLiteral("说明乙");
    src.RecvMob = QStringLiteral("10690001,10690002");

    TFavPro copy;
    copy.Copy(src);
    QCOMPARE(copy.PID, 16);
    QCOMPARE(copy.PName, src.PName);
    QCOMPARE(copy.PUrl(), QStringLiteral("http://reg.htm"));
    QCOMPARE(copy.Cost, 0.5);
    QCOMPARE(copy.Protype, 2);
    QCOMPARE(copy.Info, src.Info);
    QCOMPARE(copy.RecvMob, src.RecvMob);

    // Clearing the copy also prepares the last check below, which shows that the source still
    // holds its id.
    copy.Clear();
    QCOMPARE(copy.PID, 0);
    QCOMPARE(copy.PName, QString());
    // Clear empties the stored text; the "http://" rule applies only to assignments.
    QCOMPARE(copy.PUrl(), QString());
    QCOMPARE(copy.Cost, 0.0);
    QCOMPARE(copy.Protype, 0);
    QCOMPARE(copy.Info, QString());
    QCOMPARE(copy.RecvMob, QString());
    QCOMPARE(src.PID, 16);
}

void TestNumberReplies::searchQuery_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("itype");
    QTest::addColumn<QString>("params");
    // The type is 1 when text is left after trimming and 0 otherwise. The key travels as
    // percent-encoded UTF-8, so each of these two characters becomes three bytes: E9 A1 B9 and E7
    // 9B AE.
    QTest::newRow("key trimmed") << QStringLiteral("  项目 \t") << 1 << QStringLiteral("type=1&key=%E9%A1%B9%E7%9B%AE");
    QTest::newRow("inner blank kept") << "a b" << 1 << "type=1&key=a%20b";
    QTest::newRow("only blanks") << "   " << 0 << "type=0&key=";
    // Control characters are trimmed like blanks, so a text made of nothing else counts as no key.
    QTest::newRow("control characters") << "\r\n\x01" << 0 << "type=0&key=";
    QTest::newRow("empty") << "" << 0 << "type=0&key=";
    // Without escaping, "&" and "=" in the key would start a new parameter, and "%" and "+" could
    // be decoded into something else.
    QTest::newRow("reserved characters escaped") << "a&b=c%+" << 1 << "type=1&key=a%26b%3Dc%25%2B";
}

void TestNumberReplies::searchQuery() {
    QFETCH(QString, edit);
    QFETCH(int, itype);
    QFETCH(QString, params);
    const TFavProQuery q = SearchQuery(edit);
    QCOMPARE(int(q.itype), itype);
    QCOMPARE(GetFavProParams(q), params);
}

void TestNumberReplies::favProItems_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("searchKey");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<bool>("ask");

    const QString none = QStringLiteral("暂无记录");
    // The first line is the count and each later line is a project. A project needs eight fields:
    // the backquote after the description opens an eighth, empty one, so the line is accepted.
    QTest::newRow("receive-only project: an empty last field after a final backquote counts")
        << QStringLiteral("2\r\n15`项目甲`reg.htm`0.5`0`1`说明甲`\r\n") + kProject16 << QString()
        << QStringList{QStringLiteral("共有2个项目"), QStringLiteral("项目甲 (收短信)"),
                       QStringLiteral("项目乙 (收发短信)")}
        << false;
    // The same line without its last backquote has only seven fields and is dropped. The heading
    // then says 1 although the reply announced 2, because it counts the accepted projects.
    QTest::newRow("seven fields skipped")
        << QStringLiteral("2\r\n15`项目甲`reg.htm`0.5`0`1`说明甲\r\n") + kProject16 << QString()
        << QStringList{QStringLiteral("共有1个项目"), QStringLiteral("项目乙 (收发短信)")} << false;
    QTest::newRow("reply order kept, every type named")
        << QStringLiteral("3\n1`甲`u`1`0`x`i`r\n2`乙`u`1`1`x`i`r\n3`丙`u`1`2`x`i`r") << QString()
        << QStringList{QStringLiteral("共有3个项目"), QStringLiteral("甲 (收短信)"), QStringLiteral("乙 (发短信)"),
                       QStringLiteral("丙 (收发短信)")}
        << false;
    // The reply announces one project and two lines follow; both are listed. A lone carriage
    // return separates lines here, as CRLF and LF do in the rows above.
    QTest::newRow("count not used beyond > 0")
        << QStringLiteral("1\r1`甲`u`1`0`x`i`r\r2`乙`u`1`0`x`i`r") << QString()
        << QStringList{QStringLiteral("共有2个项目"), QStringLiteral("甲 (收短信)"), QStringLiteral("乙 (收短信)")}
        << false;
    // A short line, here with five fields, is skipped without ending the list, so the good line
    // after it is still found.
    QTest::newRow("empty and malformed lines skipped")
        << QStringLiteral("5\r\n\r\n \r\n1`甲`u`1`0\r\n") + kProject16 + QStringLiteral("\r\n") << QString()
        << QStringList{QStringLiteral("共有1个项目"), QStringLiteral("项目乙 (收发短信)")} << false;
    QTest::newRow("unknown type shows empty brackets")
        << QStringLiteral("1\n9`丁`u`1`5`x`i`r") << QString()
        << QStringList{QStringLiteral("共有1个项目"), QStringLiteral("丁 ()")} << false;
    // The announced count acts as a gate: unless it is a number above 0, the project lines are not
    // listed, even a well-formed one as here and in the next two rows.
    QTest::newRow("count 0") << "0\r\n" + kProject16 << QString() << QStringList{none} << false;
    QTest::newRow("count negative") << "-1\r\n" + kProject16 << QString() << QStringList{none} << false;
    QTest::newRow("count not a number") << "abc\r\n" + kProject16 << QString() << QStringList{none} << false;
    QTest::newRow("count only") << "3" << QString() << QStringList{none} << false;
    QTest::newRow("empty reply") << "" << QString() << QStringList{none} << false;
    // The question whether to add a project needs two things: no project found and a search key
    // that is not blank after trimming.
    QTest::newRow("nothing found for a typed key") << "0" << QStringLiteral(" 项目 ") << QStringList{none} << true;
    QTest::newRow("blank key asks nothing") << "abc" << QStringLiteral(" \t ") << QStringList{none} << false;
    QTest::newRow("found with a key asks nothing")
        << "1\r\n" + kProject16 << QStringLiteral("项目")
        << QStringList{QStringLiteral("共有1个项目"), QStringLiteral("项目乙 (收发短信)")} << false;
    // The first line "<html>" is no count, so an error page looks like an empty result, and with a
    // key typed it also raises the question.
    QTest::newRow("html error page") << QStringLiteral("<html>\r\n<body>Server Error</body>\r\n</html>") << "k"
                                     << QStringList{none} << true;
}

void TestNumberReplies::favProItems() {
    QFETCH(QString, reply);
    QFETCH(QString, searchKey);
    QFETCH(QStringList, items);
    QFETCH(bool, ask);
    const TFavProReply r = ParseFavPro(reply, searchKey, QLocale::c());
    QCOMPARE(r.Items, items);
    // The first item is the heading or the "no records" line, so there is one project fewer than
    // items. qMax keeps an empty expected list from asking for -1 projects.
    QCOMPARE(r.Projects.size(), qMax(qsizetype(0), items.size() - 1));
    QCOMPARE(r.AskText, ask ? QStringLiteral("没有相关的项目，是否立即添加一个项目？") : QString());
}

void TestNumberReplies::favProFields_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("pid");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("url");
    QTest::addColumn<double>("cost");
    QTest::addColumn<int>("protype");
    QTest::addColumn<QString>("info");
    QTest::addColumn<QString>("recv");

    QTest::newRow("receiving numbers and a full URL")
        << kProject16 << "C" << 16 << QStringLiteral("项目乙") << "http://reg.htm" << 1.0 << 2
        << QStringLiteral("说明乙") << "10690001,10690002";
    QTest::newRow("relative URL, decimal price, no receiving numbers")
        << QStringLiteral("15`项目甲`reg.htm`0.5`0`field 5`说明甲`") << "C" << 15 << QStringLiteral("项目甲")
        << "http://reg.htm" << 0.5 << 0 << QStringLiteral("说明甲") << "";
    // Field 5 is skipped and the description comes from field 6, the receiving numbers from field
    // 7. Reading field 5 as the description would show "IGNORED" here.
    QTest::newRow("field 5 is not read, fields beyond 7 ignored") << "7`n`HTTPS://x`2.25`1`IGNORED`info`r1`extra`more"
                                                                  << "C" << 7 << "n"
                                                                  << "HTTPS://x" << 2.25 << 1 << "info"
                                                                  << "r1";
    // Empty fields must not be dropped when the line is split. The six backquotes after the 8
    // enclose five empty fields, so "i" is still field 6 and "r" field 7.
    QTest::newRow("empty middle fields keep their places") << "8``````i`r"
                                                           << "C" << 8 << ""
                                                           << "http://" << 0.0 << 0 << "i"
                                                           << "r";
    // A bad number does not reject the line: the project stays in the list with 0 for the id, the
    // price and the type.
    QTest::newRow("numbers that do not parse are 0") << "x1`n`u`cheap`two`5`i`r"
                                                     << "C" << 0 << "n"
                                                     << "http://u" << 0.0 << 0 << "i"
                                                     << "r";
    // The id 99999999999 exceeds 2147483647, the largest 32-bit value. It must become 0 and not a
    // number made of its low bits.
    QTest::newRow("id out of 32-bit range is 0") << "99999999999`n`u`1`0`5`i`r"
                                                 << "C" << 0 << "n"
                                                 << "http://u" << 1.0 << 0 << "i"
                                                 << "r";
    // Numbers are read in base ten only. If the base were detected from the prefix, the id would
    // be 16 and the type 1.
    QTest::newRow("hex is no decimal") << "0x10`n`u`1`0x1`5`i`r"
                                       << "C" << 0 << "n"
                                       << "http://u" << 1.0 << 0 << "i"
                                       << "r";
    // This row and the next use the same line and differ only in the locale: "1,5" is no number in
    // C and 1.5 in de_DE. The price therefore depends on the locale passed in, not on a fixed
    // format.
    QTest::newRow("comma is no decimal point in C") << "3`n`u`1,5`0`5`i`r"
                                                    << "C" << 3 << "n"
                                                    << "http://u" << 0.0 << 0 << "i"
                                                    << "r";
    QTest::newRow("comma is the decimal point in de_DE") << "3`n`u`1,5`0`5`i`r"
                                                         << "de_DE" << 3 << "n"
                                                         << "http://u" << 1.5 << 0 << "i"
                                                         << "r";
    // A grouped price is refused as a whole. Accepting the comma would give 1000.5, and stopping
    // at it would give 1.
    QTest::newRow("group separator rejected") << "3`n`u`1,000.5`0`5`i`r"
                                              << "en_US" << 3 << "n"
                                              << "http://u" << 0.0 << 0 << "i"
                                              << "r";
    // Number parsing may accept "inf" and "nan" as doubles, so a successful conversion alone is no
    // proof of a usable price. Both must end as 0.
    QTest::newRow("infinite price is 0") << "3`n`u`inf`0`5`i`r"
                                         << "C" << 3 << "n"
                                         << "http://u" << 0.0 << 0 << "i"
                                         << "r";
    QTest::newRow("not-a-number price is 0") << "3`n`u`nan`0`5`i`r"
                                             << "C" << 3 << "n"
                                             << "http://u" << 0.0 << 0 << "i"
                                             << "r";
    QTest::newRow("quotes and blanks are plain text")
        << QStringLiteral("4`\"项目 丙\"`u`1`0`5`说明 \"x\"`a, b") << "C" << 4 << QStringLiteral("\"项目 丙\"")
        << "http://u" << 1.0 << 0 << QStringLiteral("说明 \"x\"") << "a, b";
}

void TestNumberReplies::favProFields() {
    QFETCH(QString, line);
    QFETCH(QString, locale);
    QFETCH(int, pid);
    QFETCH(QString, name);
    QFETCH(QString, url);
    QFETCH(double, cost);
    QFETCH(int, protype);
    QFETCH(QString, info);
    QFETCH(QString, recv);
    // The count line has to come first, since without a count above 0 the project line would not
    // be listed.
    const TFavProReply r = ParseFavPro(QStringLiteral("1\r\n") + line, QString(), QLocale(locale));
    // On a mismatch QCOMPARE leaves the function, so first() below is not reached with an empty
    // list.
    QCOMPARE(r.Projects.size(), 1);
    const TFavPro& p = r.Projects.first();
    QCOMPARE(p.PID, pid);
    QCOMPARE(p.PName, name);
    QCOMPARE(p.PUrl(), url);
    // For doubles QCOMPARE allows a tiny relative difference. Where the table expects 0.0 there is
    // no such margin, so a refused price must be exactly 0.
    QCOMPARE(p.Cost, cost);
    QCOMPARE(p.Protype, protype);
    QCOMPARE(p.Info, info);
    QCOMPARE(p.RecvMob, recv);
}

void TestNumberReplies::projectInfoText_data() {
    QTest::addColumn<double>("cost");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("price");
    QTest::newRow("0.5") << 0.5 << "C"
                         << "0.5";
    QTest::newRow("whole number") << 1.0 << "C"
                                  << "1";
    QTest::newRow("12.35") << 12.35 << "C"
                           << "12.35";
    // The binary sum is slightly above 0.3 and would show as 0.30000000000000004 with 17 digits.
    // Fifteen significant digits round that noise away.
    QTest::newRow("15 significant digits") << 0.1 + 0.2 << "C"
                                           << "0.3";
    // Nine digits must survive. A conversion limited to Qt's usual six significant digits would
    // show 12.3457.
    QTest::newRow("more than 6 digits") << 12.3456789 << "C"
                                        << "12.3456789";
    // en_US would normally write 12,345.5. The group separator has to be switched off while the
    // locale's decimal separator stays, as the de_DE row shows.
    QTest::newRow("no group separator") << 12345.5 << "en_US"
                                        << "12345.5";
    QTest::newRow("system decimal separator") << 0.5 << "de_DE"
                                              << "0,5";
}

void TestNumberReplies::projectInfoText() {
    QFETCH(double, cost);
    QFETCH(QString, locale);
    QFETCH(QString, price);
    TFavPro p;
    p.PID = 16;
    p.PName = QStringLiteral("项目乙");
    p.Cost = cost;
    p.Info = QStringLiteral("说明乙");
    // The expected text is exact, including the unusual order of line feed before carriage return
    // and the full-width colon after the id, where the other labels use a blank and a plain colon.
    QCOMPARE(ProjectInfoText(p, QLocale(locale)), QStringLiteral("项目ID：16\n\r项目名称 :项目乙\n\r项目单价 :") +
                                                      price + QStringLiteral("\n\r项目说明 :说明乙\n\r"));
}

// ---- Renting numbers ----

void TestNumberReplies::getInfoParams_data() {
    QTest::addColumn<int>("pid");
    QTest::addColumn<bool>("lock");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("mobile");
    QTest::addColumn<int>("cr");
    QTest::addColumn<int>("pr");
    QTest::addColumn<int>("cy");
    QTest::addColumn<int>("way");
    QTest::addColumn<QString>("params");

    QTest::newRow("region filter") << 16 << false << "3"
                                   << "" << 0 << 19 << 199 << 0
                                   << "pid=16&lock=0&size=3&mobile=&cr=0&pr=19&cy=199&way=0";
    QTest::newRow("exclude, carrier, lock")
        << 7 << true << "10"
        << "" << 3 << 1 << 1 << 1 << "pid=7&lock=1&size=10&mobile=&cr=3&pr=1&cy=1&way=1";
    // A count that is 0, empty, not a number or negative is sent as 1, as this row and the next
    // three show, so the request asks for at least one number.
    QTest::newRow("count 0 sends 1") << 16 << false << "0"
                                     << "" << 0 << 0 << 0 << 0 << "pid=16&lock=0&size=1&mobile=&cr=0&pr=0&cy=0&way=0";
    QTest::newRow("empty count sends 1") << 16 << false << ""
                                         << "" << 0 << 0 << 0 << 0
                                         << "pid=16&lock=0&size=1&mobile=&cr=0&pr=0&cy=0&way=0";
    QTest::newRow("count not a number sends 1")
        << 16 << false << "ab"
        << "" << 0 << 0 << 0 << 0 << "pid=16&lock=0&size=1&mobile=&cr=0&pr=0&cy=0&way=0";
    QTest::newRow("negative count sends 1")
        << 16 << false << "-4"
        << "" << 0 << 0 << 0 << 0 << "pid=16&lock=0&size=1&mobile=&cr=0&pr=0&cy=0&way=0";
    // Naming a number fixes the size at 1: the typed count of 5 is ignored because one given
    // number is wanted.
    QTest::newRow("given number forces size 1")
        << 16 << false << "5"
        << "13800000001" << 2 << 34 << 345 << 0 << "pid=16&lock=0&size=1&mobile=13800000001&cr=2&pr=34&cy=345&way=0";
    // Two rules meet here. The number is blank after trimming, so it does not force the size and
    // the 4 stays; yet the parameter itself carries the two blanks unchanged, neither trimmed nor
    // escaped.
    QTest::newRow("blank number is no number, sent unchanged")
        << 16 << false << "4"
        << "  " << 0 << 0 << 0 << 0 << "pid=16&lock=0&size=4&mobile=  &cr=0&pr=0&cy=0&way=0";
    // The project id is written as it is, without a range check, so -1 goes out as "-1".
    QTest::newRow("negative project id") << -1 << false << "1"
                                         << "" << 4 << 0 << 0 << 1
                                         << "pid=-1&lock=0&size=1&mobile=&cr=4&pr=0&cy=0&way=1";
}

void TestNumberReplies::getInfoParams() {
    QFETCH(int, pid);
    QFETCH(bool, lock);
    QFETCH(QString, count);
    QFETCH(QString, mobile);
    QFETCH(int, cr);
    QFETCH(int, pr);
    QFETCH(int, cy);
    QFETCH(int, way);
    QFETCH(QString, params);
    TGetInfoRequest q;
    q.PID = pid;
    q.bLock = lock;
    q.CountText = count;
    q.Mobile = mobile;
    q.cr = cr;
    q.pr = pr;
    q.cy = cy;
    q.way = way;
    QCOMPARE(GetInfoParams(q), params);
}

void TestNumberReplies::countTextOnExit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("above");
    // A count above the limit is kept as typed and refused at the rent, never cut down.
    QTest::newRow("above the maximum") << "7" << 3 << "7" << true;
    QTest::newRow("one above the maximum") << "4" << 3 << "4" << true;
    QTest::newRow("at the maximum") << "10" << 10 << "10" << false;
    QTest::newRow("within") << "2" << 10 << "2" << false;
    // Zero, empty text and text that is no number all become "1" on leaving the field, which
    // matches what GetInfoParams sends for the same input.
    QTest::newRow("zero") << "0" << 10 << "1" << false;
    QTest::newRow("empty") << "" << 10 << "1" << false;
    QTest::newRow("not a number") << "x" << 10 << "1" << false;
}

void TestNumberReplies::countTextOnExit() {
    QFETCH(QString, text);
    QFETCH(int, maximum);
    QFETCH(QString, result);
    QFETCH(bool, above);
    QCOMPARE(CountTextOnExit(text), result);
    // The limit check takes the text as it stands after the correction. The limit itself is still
    // allowed: 10 of 10 passes, 4 of 3 does not.
    QCOMPARE(CountAboveLimit(result, maximum), above);
}

void TestNumberReplies::getInfoReply_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<TGetInfoOutcome>("outcome");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<int>("ms");
    QTest::addColumn<QStringList>("numbers");

    using O = TGetInfoOutcome;
    const QString error = QStringLiteral("获取号码发生了错误，请稍后再试！");
    // The four known tokens must be the whole reply, and each has its own outcome and a tip of
    // 2000 ms. Other replies without a bar outside quotes end in the general error with 1000 ms.
    QTest::newRow("max_count_disable")
        << "max_count_disable" << O::MaxCount
        << QStringLiteral("已达到最大号码获取数：任务结束后号码仍被占用，请点击“释放号码”或“释放所有”释放号码后再获取")
        << 2000 << QStringList();
    QTest::newRow("no_data") << "no_data" << O::NoData
                             << QStringLiteral("此项目系统暂时缺号，请联系客服或者稍后再试，系统不定时更新号码! ")
                             << 2000 << QStringList();
    QTest::newRow("mobile_notexists") << "mobile_notexists" << O::MobileNotExists
                                      << QStringLiteral("指定的号码不存在于系统中！") << 2000 << QStringList();
    QTest::newRow("mobile_busy") << "mobile_busy" << O::MobileBusy << QStringLiteral("指定的号码繁忙，请稍后再试！！")
                                 << 2000 << QStringList();
    QTest::newRow("empty reply") << "" << O::Error << error << 1000 << QStringList();
    // Tokens are compared without trimming or case folding, so a blank, a line break or capitals
    // turn a known token into the general error.
    QTest::newRow("token with a trailing blank") << "no_data " << O::Error << error << 1000 << QStringList();
    QTest::newRow("token with a line break") << "no_data\r\n" << O::Error << error << 1000 << QStringList();
    QTest::newRow("token case differs") << "NO_DATA" << O::Error << error << 1000 << QStringList();
    QTest::newRow("common error token") << "login_error" << O::Error << error << 1000 << QStringList();
    // The bar is what marks a list of numbers. A bare number without one is treated like an
    // unknown token and rents nothing.
    QTest::newRow("one number without |") << "13800000001" << O::Error << error << 1000 << QStringList();
    QTest::newRow("blanks without | rent nothing") << "Server Error" << O::Error << error << 1000 << QStringList();
    QTest::newRow("| only inside quotes") << "\"138|OK\"" << O::Error << error << 1000 << QStringList();
    QTest::newRow("message") << QStringLiteral("message|余额不足") << O::Message << QStringLiteral("余额不足") << 1000
                             << QStringList();
    QTest::newRow("message keeps its blanks")
        << QStringLiteral("message|余额 不足") << O::Message << QStringLiteral("余额 不足") << 1000 << QStringList();
    // The steps run in order: line breaks are removed first, then the text proves to be one quoted
    // field, so the outer quotes go and each doubled quote becomes a single one.
    QTest::newRow("message: line breaks removed, one quoted field unquoted")
        << QStringLiteral("message|\"余额 \"\"不足\"\"\r\n请充值\"") << O::Message
        << QStringLiteral("余额 \"不足\"请充值") << 1000 << QStringList();
    // Only the first bar separates. The text after it does not end with the closing quote, so it
    // is not one quoted field, and its quotes and second bar are shown as they came.
    QTest::newRow("message: further bars are its own") << QStringLiteral("message|\"余额 不足\"|x") << O::Message
                                                       << QStringLiteral("\"余额 不足\"|x") << 1000 << QStringList();
    QTest::newRow("two numbers") << "13800000001;13800000002|OK" << O::Numbers << QString() << 0
                                 << QStringList{"13800000001", "13800000002"};
    QTest::newRow("fields after 0 not read") << "13800000001;13800000002|1|message" << O::Numbers << QString() << 0
                                             << QStringList{"13800000001", "13800000002"};
    // An empty field 0 still gives the outcome Numbers, with an empty list and an account refresh.
    // Code that uses the result must not assume a first number.
    QTest::newRow("no numbers") << "|x" << O::Numbers << QString() << 0 << QStringList();
    QTest::newRow("empty entries dropped")
        << ";13800000001;;13800000002;|OK" << O::Numbers << QString() << 0 << QStringList{"13800000001", "13800000002"};
    // Quotes are resolved twice. Unquoting field 0 leaves the number, a semicolon and a blank in
    // quotes; after the split at the semicolon, the second entry is unquoted to a mere blank and
    // dropped.
    QTest::newRow("blank quoted entry dropped")
        << "\"13800000001;\"\" \"\"\"|OK" << O::Numbers << QString() << 0 << QStringList{"13800000001"};
    // Outside quotes the leading blank is skipped and the next one ends the field. The second
    // number is lost although a semicolon precedes it.
    QTest::newRow("blank inside field 0 cuts it")
        << " 13800000001 ; 13800000002 | OK" << O::Numbers << QString() << 0 << QStringList{"13800000001"};
    // The word before the bar is matched with its case, so "Message" falls through to the number
    // list. Entries are not checked for digits.
    QTest::newRow("Message is no message") << "Message|x" << O::Numbers << QString() << 0 << QStringList{"Message"};
}

void TestNumberReplies::getInfoReply() {
    QFETCH(QString, reply);
    QFETCH(TGetInfoOutcome, outcome);
    QFETCH(QString, tip);
    QFETCH(int, ms);
    QFETCH(QStringList, numbers);
    const TGetInfoReply r = ParseGetInfo(reply);
    QCOMPARE(r.Outcome, outcome);
    QCOMPARE(r.Tip.Text, tip);
    QCOMPARE(r.Tip.Ms, ms);
    QCOMPARE(r.Numbers, numbers);
    // The account is to be refreshed for the outcome Numbers alone, even if the list is empty.
    QCOMPARE(r.bRefreshAccount, outcome == TGetInfoOutcome::Numbers);
}

void TestNumberReplies::getInfoHugeReply() {
    QStringList sent;
    // A long list must come back complete and in order. The LL suffix matters, since 13800000000
    // does not fit into 32 bits.
    for (int i = 0; i < 50000; ++i)
        sent << QString::number(13800000000LL + i);
    const TGetInfoReply r = ParseGetInfo(sent.join(u';') + QStringLiteral("|OK"));
    QCOMPARE(r.Outcome, TGetInfoOutcome::Numbers);
    QCOMPARE(r.Numbers, sent);

    // Two million characters without a bar must end in the general error and must not be taken for
    // one huge number.
    const TGetInfoReply garbage = ParseGetInfo(QString(2'000'000, u'x'));
    QCOMPARE(garbage.Outcome, TGetInfoOutcome::Error);
    QVERIFY(garbage.Numbers.isEmpty());
}

// ---- Polling ----

void TestNumberReplies::pollRequest() {
    QCOMPARE(PollSmsParams(QStringLiteral("16"), QStringLiteral("13800000001")),
             QStringLiteral("pid=16&mobile=13800000001"));
    // Missing values leave their parameter names in place with nothing after them; the parameters
    // are not dropped.
    QCOMPARE(PollSmsParams(QString(), QString()), QStringLiteral("pid=&mobile="));
    QCOMPARE(PollCaption(1), QStringLiteral("第1次获取中"));
    QCOMPARE(PollCaption(12), QStringLiteral("第12次获取中"));
    QCOMPARE(TaskEndLines(), (QStringList{QStringLiteral("--------------------------"), QStringLiteral("任务已结束"),
                                          QStringLiteral("--------------------------")}));
    // The length is checked separately because a dash too many or too few is hard to see in the
    // literal above.
    QCOMPARE(TaskEndLines().first().size(), 26);
}

void TestNumberReplies::taskOver_data() {
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("now");
    QTest::addColumn<bool>("over");
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    QTest::newRow("just created") << qint64(1000) << qint64(1000) << false;
    // The limit is 300000 ms. From 1000 to 300999 are 299999 ms, so the task still runs; one
    // millisecond later it is over.
    QTest::newRow("1 ms short") << qint64(1000) << qint64(300999) << false;
    QTest::newRow("exactly five minutes") << qint64(1000) << qint64(301000) << true;
    QTest::newRow("later") << qint64(0) << qint64(900000) << true;
    // The start lies just below 2^32 and the end just above it. Tick values cut to 32 bits would
    // wrap around between the two.
    QTest::newRow("past 32 bits") << qint64(0xFFFFFF00LL) << qint64(0xFFFFFF00LL + 300000) << true;
    QTest::newRow("negative ticks") << qint64(-300000) << qint64(0) << true;
    // With a clock set back the elapsed time is negative, which counts as not over.
    QTest::newRow("clock went back") << qint64(500000) << qint64(100000) << false;
    // The true distance is 2^64 - 1, too large for a qint64. A plain signed subtraction overflows
    // and could come out as -1, making the longest possible wait look unfinished.
    QTest::newRow("widest span") << min << max << true;
    // The distance is 299999 ms, one short of the limit. Testing start + 300000 against now would
    // overflow here, because that sum is one above the largest value.
    QTest::newRow("near the top") << max - 299999 << max << false;
}

void TestNumberReplies::taskOver() {
    QFETCH(qint64, start);
    QFETCH(qint64, now);
    QFETCH(bool, over);
    QCOMPARE(IsTaskOver(start, now), over);
}

void TestNumberReplies::pollReply_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("lock");
    QTest::addColumn<bool>("removing");
    QTest::addColumn<bool>("autoGetCode");
    QTest::addColumn<bool>("sms");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("received");
    QTest::addColumn<bool>("restart");

    // Without a bar outside quotes there is no SMS, whatever the reply says. Polling then goes on,
    // unless the number is being removed, as the fourth row shows.
    QTest::newRow("token keeps polling") << "no_data" << false << false << true << false << ""
                                         << "" << false << true;
    QTest::newRow("failed request keeps polling") << "" << false << false << true << false << ""
                                                  << "" << false << true;
    QTest::newRow("common error token keeps polling") << "login_error" << false << false << true << false << ""
                                                      << "" << false << true;
    QTest::newRow("no SMS while removed stops") << "no_data" << false << true << true << false << ""
                                                << "" << false << false;
    QTest::newRow("blanks without | are no SMS") << "Server Error" << false << false << true << false << ""
                                                 << "" << false << true;
    QTest::newRow("| only inside quotes is no SMS") << "\"OK|x\"" << false << false << true << false << ""
                                                    << "" << false << true;
    QTest::newRow("SMS ends polling") << QStringLiteral("OK|验证码:8866") << false << false << true << true
                                      << QStringLiteral("验证码:8866") << "8866" << true << false;
    // In lock mode an SMS does not finish the number: it is delivered with its code, but bReceived
    // stays false and the next poll is started.
    QTest::newRow("lock mode polls on") << QStringLiteral("OK|验证码:8866") << true << false << true << true
                                        << QStringLiteral("验证码:8866") << "8866" << false << true;
    // Removal outranks lock mode. The SMS is still delivered, yet polling stops, and bReceived
    // stays false because of the lock.
    QTest::newRow("lock mode, removed, stops") << QStringLiteral("OK|验证码:8866") << true << true << true << true
                                               << QStringLiteral("验证码:8866") << "8866" << false << false;
    QTest::newRow("further bars are text") << "OK|a|b" << false << false << true << true << "a|b"
                                           << "" << true << false;
    QTest::newRow("blanks kept") << QStringLiteral("OK|您的 验证码 123456") << false << false << true << true
                                 << QStringLiteral("您的 验证码 123456") << "123456" << true << false;
    // Blanks are part of the message and must survive. Removed, they would join 8866 and 10 into
    // 886610 and give a wrong code.
    QTest::newRow("a blank keeps the code from the digits after it")
        << QStringLiteral("OK|验证码 8866 10分钟内有效") << false << false << true << true
        << QStringLiteral("验证码 8866 10分钟内有效") << "8866" << true << false;
    // Unquoted text keeps its outer blanks, unlike the quoted field further down, where the blanks
    // around the quotes are dropped with them.
    QTest::newRow("blanks at both ends kept") << QStringLiteral("OK| 验证码:8866 ") << false << false << true << true
                                              << QStringLiteral(" 验证码:8866 ") << "8866" << true << false;
    QTest::newRow("quotes inside the text kept")
        << QStringLiteral("OK|他说\"好\" 验证码 4321") << false << false << true << true
        << QStringLiteral("他说\"好\" 验证码 4321") << "4321" << true << false;
    // The text starts and ends with a quote, but the first quote closes before the end. Stripping
    // the outer pair would damage the message, so only a text that is one quoted field as a whole
    // is unquoted.
    QTest::newRow("quoted fields with text between kept whole")
        << QStringLiteral("OK|\"验证码\" 6612 \"请勿泄露\"") << false << false << true << true
        << QStringLiteral("\"验证码\" 6612 \"请勿泄露\"") << "6612" << true << false;
    QTest::newRow("one quoted field between blanks unquoted")
        << QStringLiteral("OK| \"验证码 1234\" ") << false << false << true << true << QStringLiteral("验证码 1234")
        << "1234" << true << false;
    QTest::newRow("a quote that never closes kept")
        << QStringLiteral("OK|\"验证码 1234") << false << false << true << true << QStringLiteral("\"验证码 1234")
        << "1234" << true << false;
    // The two quotes at the end form one escaped quote, which leaves the opening quote unclosed.
    // The text is therefore kept as it came, doubled quote included.
    QTest::newRow("a doubled quote at the end closes nothing")
        << QStringLiteral("OK|\"验证码 1234\"\"") << false << false << true << true
        << QStringLiteral("\"验证码 1234\"\"") << "1234" << true << false;
    // Compare three near-empty cases: a pair of quotes and nothing at all after the bar both count
    // as an SMS with empty text and end polling, while blanks alone count as no SMS and polling
    // goes on.
    QTest::newRow("an empty quoted field") << "OK|\"\"" << false << false << true << true << ""
                                           << "" << true << false;
    QTest::newRow("only blanks is no SMS") << "OK|  \t " << false << false << true << false << ""
                                           << "" << false << true;
    QTest::newRow("only control characters is no SMS")
        << QStringLiteral("OK|\x01\x1b\x1f") << false << false << true << false << ""
        << "" << false << true;
    // Each control character is replaced by one blank, so the one before the existing blank leaves
    // two. The literal is split after \x0b because a hex escape takes in the digits that follow,
    // and "10" would become part of it.
    QTest::newRow("control characters become blanks")
        << QStringLiteral("OK|\x1b[1m验证码\x07 8866\x0b"
                          "10分钟内有效\x7f")
        << false << false << true << true << QStringLiteral(" [1m验证码  8866 10分钟内有效 ") << "8866" << true
        << false;
    // Text after a NUL is lost: the 1234 behind it appears neither in the SMS nor as a code. The
    // NUL is joined in as a QChar to keep it out of the literals.
    QTest::newRow("a NUL ends the reply")
        << QStringLiteral("OK|验证码 5150") + QChar(0) + QStringLiteral(" 1234") << false << false << true << true
        << QStringLiteral("验证码 5150") << "5150" << true << false;
    // The NUL cuts the reply before the bar is looked for, so only "OK" remains and polling
    // continues.
    QTest::newRow("a NUL before the bar: no SMS")
        << QStringLiteral("OK") + QChar(0) + QStringLiteral("|验证码 5150") << false << false << true << false << ""
        << "" << false << true;
    QTest::newRow("quoted SMS keeps blanks")
        << QStringLiteral("OK|\"您的 验证码 123456，请勿泄露\"") << false << false << true << true
        << QStringLiteral("您的 验证码 123456，请勿泄露") << "123456" << true << false;
    QTest::newRow("doubled quote inside quotes")
        << QStringLiteral("OK|\"他说\"\"好\"\" 4321验证码\"") << false << false << true << true
        << QStringLiteral("他说\"好\" 4321验证码") << "4321" << true << false;
    // Line breaks are deleted, not turned into blanks as other control characters are, so the
    // keyword and 5566 become neighbours.
    QTest::newRow("line breaks removed first")
        << QStringLiteral("OK|【测试】验证码\r\n5566，请在\n5分钟内") << false << false << true << true
        << QStringLiteral("【测试】验证码5566，请在5分钟内") << "5566" << true << false;
    QTest::newRow("line breaks removed inside quotes")
        << QStringLiteral("OK|\"第一行\r\n第二行\r第三行\n验证码 1357\"") << false << false << true << true
        << QStringLiteral("第一行第二行第三行验证码 1357") << "1357" << true << false;
    QTest::newRow("line break before |") << QStringLiteral("OK\r\n|验证码7788") << false << false << true << true
                                         << QStringLiteral("验证码7788") << "7788" << true << false;
    QTest::newRow("SMS without a code") << QStringLiteral("OK|欢迎使用本服务") << false << false << true << true
                                        << QStringLiteral("欢迎使用本服务") << "" << true << false;
    // Switching extraction off empties only the code. The text and the decision to stop polling
    // stay the same.
    QTest::newRow("extraction off") << QStringLiteral("OK|验证码:8866") << false << false << false << true
                                    << QStringLiteral("验证码:8866") << "" << true << false;
    // The digits in the sender bracket are no code: 1234 is found although 95588 comes first, and
    // the bracket remains in the text.
    QTest::newRow("sender bracket kept in text")
        << QStringLiteral("OK|[发送号码95588]验证码是1234") << false << false << true << true
        << QStringLiteral("[发送号码95588]验证码是1234") << "1234" << true << false;
    QTest::newRow("empty SMS still counts") << "OK|" << false << false << true << true << ""
                                            << "" << true << false;
    // The word before the bar is not examined. Even "no_data", which keeps polling when it stands
    // alone, is dropped here and the rest is delivered as an SMS.
    QTest::newRow("field 0 dropped whatever it says")
        << QStringLiteral("no_data|验证码 2468") << false << false << true << true << QStringLiteral("验证码 2468")
        << "2468" << true << false;
    // Half a million characters stand on either side of the code, so neither a cut-off text nor a
    // search limited to the start or the end would pass.
    const QString filler(500'000, u'很');
    QTest::newRow("1 MB SMS kept whole") << QStringLiteral("OK|") + filler + QStringLiteral("验证码 8866 ") + filler
                                         << false << false << true << true
                                         << filler + QStringLiteral("验证码 8866 ") + filler << "8866" << true << false;
    // The counterpart without a bar: a million blanks must be gone through without being taken for
    // a message, although a keyword and digits follow.
    QTest::newRow("1 MB without a bar is no SMS")
        << QString(1'000'000, u' ') + QStringLiteral("验证码 8866") << false << false << true << false << ""
        << "" << false << true;
}

void TestNumberReplies::pollReply() {
    QFETCH(QString, reply);
    QFETCH(bool, lock);
    QFETCH(bool, removing);
    QFETCH(bool, autoGetCode);
    QFETCH(bool, sms);
    QFETCH(QString, text);
    QFETCH(QString, code);
    QFETCH(bool, received);
    QFETCH(bool, restart);
    const TPollReply r = ParsePollReply(reply, lock, removing, Extractor(autoGetCode));
    QCOMPARE(r.bSms, sms);
    QCOMPARE(r.SmsText, text);
    QCOMPARE(r.Code, code);
    QCOMPARE(r.bReceived, received);
    QCOMPARE(r.bRestartPoll, restart);
}

// ---- Sending ----

void TestNumberReplies::sendSmsParams_data() {
    QTest::addColumn<QString>("recv");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("params");
    const QString head = QStringLiteral("pid=16&mobile=13800000001&recv=");
    // Only the content is percent-encoded, byte by byte from UTF-8, and a blank becomes %20, not
    // "+".
    QTest::newRow("UTF-8 and a blank") << "10690001" << QStringLiteral("验证 a")
                                       << head + "10690001&content=%E9%AA%8C%E8%AF%81%20a";
    QTest::newRow("no receiving number") << ""
                                         << "hi" << head + "&content=hi";
    QTest::newRow("empty content") << "10690001"
                                   << "" << head + "10690001&content=";
    // "~" is escaped here, and "/" and ":" are kept in the next row. Both differ from the defaults
    // of QUrl::toPercentEncoding, so a plain call to it would fail these rows.
    QTest::newRow("reserved characters escaped") << "1"
                                                 << "a&b=c+d~e*f%g" << head + "1&content=a%26b%3Dc%2Bd%7Ee%2Af%25g";
    QTest::newRow("plain characters kept") << "1"
                                           << "Az09-._/:" << head + "1&content=Az09-._/:";
    QTest::newRow("quotes and line breaks") << "1"
                                            << "\"x\"\r\n"
                                            << head + "1&content=%22x%22%0D%0A";
    // The receiving number is put in exactly as given, so its blank and "&" appear unescaped, in
    // contrast to the content.
    QTest::newRow("receiver goes unchanged") << "1069 0001&x"
                                             << "t" << head + "1069 0001&x&content=t";
}

void TestNumberReplies::sendSmsParams() {
    QFETCH(QString, recv);
    QFETCH(QString, content);
    QFETCH(QString, params);
    QCOMPARE(SendSmsParams(QStringLiteral("16"), QStringLiteral("13800000001"), recv, content), params);
    // This check and the next do not depend on the row; they simply run again with each one.
    QCOMPARE(PollSendStatusParams(QStringLiteral("16"), QStringLiteral("13800000001")),
             QStringLiteral("pid=16&mobile=13800000001"));
    QCOMPARE(SendStatusCaption(3), QStringLiteral("发送中(3)..."));
}

void TestNumberReplies::sendReply_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("ok");
    // Success needs exactly "OK". Other case, a blank or a line break counts as a failed
    // submission.
    QTest::newRow("OK") << "OK" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("lower case") << "ok" << false;
    QTest::newRow("trailing blank") << "OK " << false;
    QTest::newRow("line break") << "OK\r\n" << false;
    QTest::newRow("other") << "fail" << false;
}

void TestNumberReplies::sendReply() {
    QFETCH(QString, reply);
    QFETCH(bool, ok);
    const TSendReply r = ParseSendReply(reply);
    QCOMPARE(r.bOk, ok);
    QCOMPARE(r.Tip.Text, ok ? QStringLiteral("短信提交成功,正在检测发送状态！") : QStringLiteral("短信提交失败！"));
    QCOMPARE(r.Tip.Ms, 1500);
    // After a failed submission there is no status to wait for, so the status timer has to stop.
    QCOMPARE(r.bStopStatusTimer, !ok);
}

void TestNumberReplies::statusReply_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<TSmsState>("state");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("disable");
    QTest::addColumn<TTimerAction>("timer");
    // An unfinished state asks for the timer to be started again, which leads to the next status
    // query. Unknown and empty replies are treated the same way, so a failed request does not end
    // the checking.
    QTest::newRow("sending") << "sending" << TSmsState::Sending << QString() << false << TTimerAction::Start;
    // Success is the one state that stops the timer and disables sending.
    QTest::newRow("succ") << "succ" << TSmsState::Succ << QStringLiteral("发送成功") << true << TTimerAction::Stop;
    // A failure shows its caption but leaves the timer as it is and sending enabled.
    QTest::newRow("fail") << "fail" << TSmsState::Fail << QStringLiteral("发送失败！") << false << TTimerAction::Keep;
    QTest::newRow("empty") << "" << TSmsState::Other << QString() << false << TTimerAction::Start;
    QTest::newRow("upper case") << "SUCC" << TSmsState::Other << QString() << false << TTimerAction::Start;
    // The line break keeps this from matching "succ", so the state is Other and another query
    // follows.
    QTest::newRow("line break") << "succ\r\n" << TSmsState::Other << QString() << false << TTimerAction::Start;
    QTest::newRow("unknown token") << "queued" << TSmsState::Other << QString() << false << TTimerAction::Start;
}

void TestNumberReplies::statusReply() {
    QFETCH(QString, reply);
    QFETCH(TSmsState, state);
    QFETCH(QString, caption);
    QFETCH(bool, disable);
    QFETCH(TTimerAction, timer);
    const TStatusReply r = ParseStatusReply(reply);
    QCOMPARE(r.State, state);
    QCOMPARE(r.Caption, caption);
    QCOMPARE(r.bDisableSend, disable);
    QCOMPARE(r.Timer, timer);
}

// ---- Release and blacklist ----

void TestNumberReplies::releaseAndIgnoreParams() {
    QCOMPARE(ReleaseMobileParams(QStringLiteral("13800000001")), QStringLiteral("mobile=13800000001"));
    QCOMPARE(ReleaseMobileParams(QString()), QStringLiteral("mobile="));
    // Blanks around the number are sent as they are; the caller has to pass the number in its
    // final form.
    QCOMPARE(ReleaseMobileParams(QStringLiteral(" 138 ")), QStringLiteral("mobile= 138 "));
    // The name is "mobiles" here and "mobile" in the release request, so the two builders cannot
    // share one parameter text.
    QCOMPARE(AddIgnoreListParams(QStringLiteral("16"), QStringLiteral("13800000001")),
             QStringLiteral("pid=16&mobiles=13800000001"));
    QCOMPARE(AddIgnoreListParams(QString(), QString()), QStringLiteral("pid=&mobiles="));
}

void TestNumberReplies::releaseReply_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("ok");
    QTest::newRow("OK") << "OK" << true;
    QTest::newRow("FAIL") << "FAIL" << false;
    QTest::newRow("empty") << "" << false;
    // As with sending, the reply is not trimmed, and a trailing line break already means failure.
    QTest::newRow("line break") << "OK\n" << false;
}

void TestNumberReplies::releaseReply() {
    QFETCH(QString, reply);
    QFETCH(bool, ok);
    const TReleaseReply r = ParseReleaseMobile(reply);
    QCOMPARE(r.bOk, ok);
    QCOMPARE(r.bRefreshAccount, ok);
    QCOMPARE(r.Tip.Text, ok ? QStringLiteral("号码释放成功！") : QStringLiteral("号码释放发生了错误，请重试！"));
    // The failure tip, which asks the user to try again, stays twice as long as the success tip.
    QCOMPARE(r.Tip.Ms, ok ? 1000 : 2000);
}

void TestNumberReplies::ignoreReply_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("tip");
    const QString fail = QStringLiteral("加黑号码失败");
    QTest::newRow("1") << "1" << 1 << QStringLiteral("加黑1个号码成功");
    // Zero is a valid count and reports success; only -1 stands for failure.
    QTest::newRow("0") << "0" << 0 << QStringLiteral("加黑0个号码成功");
    QTest::newRow("12") << "12" << 12 << QStringLiteral("加黑12个号码成功");
    // Blanks around the number are accepted here, unlike in the replies that are compared with
    // "OK".
    QTest::newRow("surrounding blanks read") << " 3\r\n" << 3 << QStringLiteral("加黑3个号码成功");
    QTest::newRow("ERR") << "ERR" << -1 << fail;
    // A well-formed negative number is a failure as well and becomes -1, so Count is not below -1.
    QTest::newRow("-2") << "-2" << -1 << fail;
    QTest::newRow("empty") << "" << -1 << fail;
    // The whole text has to be a decimal number. Taking the leading digits would report 3 numbers
    // as blacklisted.
    QTest::newRow("trailing letters") << "3a" << -1 << fail;
    QTest::newRow("hex") << "0x3" << -1 << fail;
    QTest::newRow("beyond 32 bits") << "99999999999" << -1 << fail;
}

void TestNumberReplies::ignoreReply() {
    QFETCH(QString, reply);
    QFETCH(int, count);
    QFETCH(QString, tip);
    const TIgnoreReply r = ParseIgnoreReply(reply);
    QCOMPARE(r.Count, count);
    QCOMPARE(r.Tip.Text, tip);
    QCOMPARE(r.Tip.Ms, 1000);
    // The refresh follows the sign of the count, so it happens for 0 too but not for a failure.
    QCOMPARE(r.bRefreshAccount, count >= 0);
}

// Random texts built from the characters the parsers treat specially must give results that keep
// each parser's promises, and must never crash or hang.
void TestNumberReplies::garbageGivesDefinedResults() {
    // The characters can form real separators, quotes, "OK" and the keyword for codes. The two
    // surrogate halves can stand alone, which makes the text invalid UTF-16.
    const QList<QChar> alphabet = {u'|', u';', u'`', u'"', u' ',  u'\t', u'\r', u'\n',         u'\0',         u',',
                                   u'1', u'0', u'O', u'K', u'验', u'证', u'码', QChar(0xD800), QChar(0xDC00), u'a'};
    // The fixed seed yields the same 3000 texts on each run, so a failure can be repeated.
    QRandomGenerator rng(20240611);
    const TSysInfo extractor = Extractor(true);
    for (int round = 0; round < 3000; ++round) {
        QString s;
        // bounded(40) gives 0 to 39, which includes the empty reply.
        const int len = int(rng.bounded(40));
        for (int i = 0; i < len; ++i)
            s += alphabet[int(rng.bounded(int(alphabet.size())))];

        const TGetInfoReply g = ParseGetInfo(s);
        // A tip is due for each outcome except Numbers, and its time shows that: 0 for Numbers,
        // above 0 otherwise. The failing text is printed to make the case readable.
        QVERIFY2(g.Outcome == TGetInfoOutcome::Numbers ? g.Tip.Ms == 0 : g.Tip.Ms > 0, qPrintable(s));
        // Entries that are empty or blank must have been dropped, whatever mix of quotes and
        // semicolons surrounded them.
        for (const QString& n : g.Numbers)
            QVERIFY2(!TrimBlanks(n).isEmpty(), qPrintable(s));

        const TPollReply p = ParsePollReply(s, false, false, extractor);
        // Without an SMS nothing may be left in the text or the code. Polling must also go on,
        // which holds here because removing is passed as false.
        QVERIFY2(p.bSms || (p.SmsText.isEmpty() && p.Code.isEmpty() && p.bRestartPoll), qPrintable(s));
        // The reverse does not hold: a bar inside quotes or behind a NUL gives no SMS.
        QVERIFY2(!p.bSms || s.contains(u'|'), qPrintable(s));

        // The random text serves as reply and as search key at once, so the key's handling is
        // exercised too.
        const TFavProReply f = ParseFavPro(s, s, QLocale::c());
        // With no project there is still one item, the "no records" line; otherwise the heading
        // adds one to the projects.
        QCOMPARE(f.Items.size(), f.Projects.isEmpty() ? 1 : f.Projects.size() + 1);

        QVERIFY(ParseIgnoreReply(s).Count >= -1);
        const TStatusReply st = ParseStatusReply(s);
        // The alphabet has no Latin letters but O, K and a, so "sending", "succ" and "fail" cannot
        // arise and each text must be Other. Adding letters that spell one of these words could
        // break this check.
        QVERIFY(st.State == TSmsState::Other && st.Timer == TTimerAction::Start && st.Caption.isEmpty());
    }
}

// Creates a QCoreApplication without any GUI, so the tests also run where no display is available.
QTEST_GUILESS_MAIN(TestNumberReplies)
#include "TestNumberReplies.moc"

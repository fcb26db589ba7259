// The demo service's code-tab actions: projects, renting numbers, SMS, sending, release and blacklist. Requests
// are built and encoded and replies read by the client's own functions, so a form the client cannot read, or a
// request the service cannot read, fails here too.
#include "DemoCatalogue.h"
#include "DemoRegions.h"
#include "DemoServer.h"
#include "DemoSms.h"
#include "core/GetHttp.h"
#include "extract/structutil.h"
#include "numbers/AreaCity.h"
#include "numbers/NumberReplies.h"
#include "numbers/ProjectList.h"
#include "platform/HttpClient.h"
#include "platform/SplitText.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <future>
#include <set>

namespace {

// A small pool whose every number the filter cases can name.
const char* const TelecomShenzhen = "13300000001"; // carrier 1, 广东省 19, 深圳市 199
const char* const MobileGuangzhou = "13800000002"; // carrier 2, 广东省 19, 广州市 197
const char* const UnicomBeijing = "13000000003";   // carrier 3, 北京市 1, 北京市 1
const char* const VirtualHangzhou = "17000000004"; // carrier 4, 浙江省 11, 杭州市 87
const char* const TelecomNingbo = "18900000005";   // carrier 1, 浙江省 11, 宁波市 88
// Never rentable, so a filter for carrier 2 can give 13800000002 only.
const char* const BusyBeijing = "13900000006";     // carrier 2, 北京市, held by another customer of the service

// Five numbers are free and one is busy. Their fields are the mobile, the carrier, the province,
// the city and whether the number is busy.
std::vector<TDemoNumber> SmallPool() {
    return {
        {TelecomShenzhen, CarrierTelecom, 19, 199, false}, {MobileGuangzhou, CarrierMobile, 19, 197, false},
        {UnicomBeijing, CarrierUnicom, 1, 1, false},       {VirtualHangzhou, CarrierVirtual, 11, 87, false},
        {TelecomNingbo, CarrierTelecom, 11, 88, false},    {BusyBeijing, CarrierMobile, 1, 1, true},
    };
}

const char* const Tester = "tester"; // full price, 10 yuan, at most 4 numbers
// The second customer, who shows that holds, tokens and blacklists belong to one account.
const char* const Other = "other";

// Project 101 (receive) costs 0.5, 102 (receive) 0.3, 106 (send) 1.5, 105 (both) 1.2; 123 is under review.
const QString AnyNumber = QStringLiteral("lock=0&size=1&mobile=&cr=0&pr=0&cy=0&way=0");

// What rent() changes before the request under test. Each value is one branch of its switch.
enum TRentSetup {
    NoSetup,
    // For project 101 as well, while the request under test is for 102.
    OtherHoldsGuangzhou,
    TesterHoldsGuangzhou, // for project 101
    GuangzhouBlacklisted, // for project 101
    LimitReached,
    Poor,          // 0.3 yuan
    TwoAffordable, // 1 yuan free
    // 9.8 of the 10 yuan are locked, which leaves 0.2.
    LockedEatsBalance,
    EmptyPool,
    Discounted, // 8 tenths of the price
};

// The SMS text of a poll reply as a task of a lock-mode project shows it; empty when the reply carries none.
QString ReadSms(const QString& reply) {
    // Only the text matters here, so a default TSysInfo does.
    return ParsePollReply(reply, true, false, TSysInfo()).SmsText;
}

// The order in which numbers are handed out is not promised, so lists are compared sorted. The
// argument is a copy, so the caller's list keeps its order.
QString Sorted(QStringList list) {
    list.sort();
    return list.join(QLatin1Char(','));
}

} // namespace

// Lets QTest carry the enum in a data column. It specializes a Qt template and so has to stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(TRentSetup)

class TestDemoNumbers final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void projects_data();
    void projects();
    void projectLines();
    void rent_data();
    void rent();
    void filters_data();
    void filters();
    void filtersOnTheStartingPool_data();
    void filtersOnTheStartingPool();
    void regionIdsAgreeWithTheClient();
    void smsArrivesAndIsCharged();
    void lockMode_data();
    void lockMode();
    void pollKeepsTheText_data();
    void pollKeepsTheText();
    void wordingsCarryTheirCode();
    void send_data();
    void send();
    void release_data();
    void release();
    void lateRepliesTakeEffectFirst();
    void blacklist_data();
    void blacklist();
    void blacklistedNumberStaysOut();
    void forgottenNumbersExpire();
    void tokenChecked_data();
    void tokenChecked();
    void parallelRentsNeverShareANumber();

private:
    QString Api(const char* user, const QString& action, const QString& params) const;
    QString Api(const QString& action, const QString& params) const { return Api(Tester, action, params); }
    QString Rent(const QString& params, const char* user = Tester) const;
    // Fields 2 (balance) and 4 (locked amount) of the account figures, as sent.
    QPair<QString, QString> Money(const char* user = Tester) const;
    QString Login(const char* user, const char* password) const;
    void UseSmallPool();

    // The server, its clock and the tokens last for the whole class; init() resets the model and
    // renews the tokens before each test function and data row.
    TDemoServer server;
    // The service's time in milliseconds, moved on by the tests alone, so no delay is waited for.
    // It is atomic because the server reads it while serving a request, on a thread other than the
    // test's.
    std::atomic<qint64> now{1000000};
    // Token by user name, filled by init(). Tokens from before a reset of the model are not used
    // again.
    std::map<std::string, QString> tokens;
};

// The name and the password go into the URL unencoded, so they must be plain letters and digits. A
// refused login gives an empty string, which init() checks for.
QString TestDemoNumbers::Login(const char* user, const char* password) const {
    const QString reply = HttpGetText(
        QString::fromStdString(server.BaseUrl()) + "http.aspx?action=loginIn&uid=" + user + "&pwd=" + password, 5000);
    return reply.startsWith("OK|") ? reply.mid(3) : QString();
}

// A user without an entry in tokens sends an empty token.
QString TestDemoNumbers::Api(const char* user, const QString& action, const QString& params) const {
    auto token = tokens.find(user);
    const QString url = BuildApiUrl(QString::fromStdString(server.BaseUrl()), action, QString::fromUtf8(user),
                                    token == tokens.end() ? QString() : token->second, params);
    // A task's own requests go out as they are; the main window's are encoded as a whole.
    const bool task = action == QLatin1String("getVcodeAndHoldMobilenum") || action == QLatin1String("sendSms") ||
                      action == QLatin1String("getSmsStatus");
    // A task's actions skip EncodeRequestUrl, so their parameters reach HttpGetText just as the
    // caller wrote them.
    return HttpGetText(task ? url : EncodeRequestUrl(url), 5000);
}

QString TestDemoNumbers::Rent(const QString& params, const char* user) const {
    return Api(user, QStringLiteral("getinfo"), params);
}

// The amounts stay text, so their form is checked too: 0.5, not 0.50. A reply with fewer than five
// fields, such as an error word, gives two empty strings, and the comparison fails without reading
// past the end.
QPair<QString, QString> TestDemoNumbers::Money(const char* user) const {
    const QStringList fields = SplitDelimited(Api(user, QStringLiteral("getUserInfos"), QString()), QLatin1Char(';'));
    if (fields.size() < 5)
        return {};
    return {fields[2], fields[4]};
}

// Has to follow init(), whose Reset() brings back the starting pool, and to come before any
// renting.
void TestDemoNumbers::UseSmallPool() {
    server.Model().WithData([](TDemoData& data) { data.numbers = SmallPool(); });
}

void TestDemoNumbers::initTestCase() {
    qputenv("no_proxy", "127.0.0.1,localhost");
    qputenv("NO_PROXY", "127.0.0.1,localhost");
    QVERIFY(server.Start() > 0);
    // From here on time passes only when a test adds to now. Clock and timing are set once, so the
    // tests count on Reset() leaving both alone.
    server.Model().SetClock([this] { return now.load(); });
    TDemoTiming timing;
    timing.smsDelayMs = 5000;
    // Without jitter an SMS is due exactly 5000 ms after renting, which lets tests check the
    // millisecond before and the one itself.
    timing.smsJitterMs = 0;
    // Counted from the first SMS: 5000 + 20000 puts the second one 25 s after renting.
    timing.secondSmsDelayMs = 20000;
    timing.sendDelayMs = 6000;
    timing.rentalLifetimeMs = 1200000;
    server.Model().SetTiming(timing);
}

void TestDemoNumbers::init() {
    server.ClearScripts();
    server.ClearRequests();
    TDemoModel& model = server.Model();
    model.Reset();
    now += 10000000; // nothing of an earlier test can fall due

    TDemoAccount tester;
    tester.user = Tester;
    tester.password = "pw";
    tester.balance = 10;
    tester.numberLimit = 4;
    // In tenths, as text: "10" is the full price and "8" in the Discounted case is 0.8 of it.
    tester.discount = "10";
    model.AddAccount(tester);
    // Its discount is left at the default, and release() shows that it pays 0.5 for project 101,
    // the full price.
    TDemoAccount other;
    other.user = Other;
    other.password = "pw2";
    other.balance = 50;
    other.numberLimit = 10;
    model.AddAccount(other);

    tokens.clear();
    // Only after the accounts are there can they log in, and Api() needs all three tokens.
    tokens[Tester] = Login(Tester, "pw");
    tokens[Other] = Login(Other, "pw2");
    tokens[TDemoModel::DemoUser] = Login(TDemoModel::DemoUser, TDemoModel::DemoPassword);
    QVERIFY(!tokens[Tester].isEmpty() && !tokens[Other].isEmpty() && !tokens[TDemoModel::DemoUser].isEmpty());
}

// ---- Projects -------------------------------------------------------------------------------------------

void TestDemoNumbers::projects_data() {
    QTest::addColumn<QString>("params"); // as the code tab sends them, before the whole URL is encoded
    QTest::addColumn<QString>("ids");    // the projects the code tab lists, in order; "!" + text: the whole reply

    // The order in which the favourites are stored, not that of the ids: 105 comes before 102.
    const QString favourites = QStringLiteral("101,105,102,106,104,108,120");
    QTest::newRow("the user's favourites") << "type=0&key=" << favourites;
    QTest::newRow("an empty search key lists the favourites") << "type=1&key=" << favourites;
    QTest::newRow("search by name") << QStringLiteral("type=1&key=鲸鱼") << "103";
    QTest::newRow("search by id") << "type=1&key=117"
                                  << "117";
    // The "0" expected here is the count line standing alone.
    QTest::newRow("a key is taken as sent, blanks included") << "type=1&key= 117 "
                                                             << "!0";
    // Twenty projects, 125 to 144, listed by id.
    QTest::newRow("search by a word many names share") // one shop of every brand
        << QStringLiteral("type=1&key=商城")
        << "125,126,127,128,129,130,131,132,133,134,135,136,137,138,139,140,141,142,143,144";
    QTest::newRow("search without a match") << "type=1&key=zzz"
                                            << "!0";
    QTest::newRow("type 2 is no type") << "type=2&key="
                                       << "!parameter_error";
    QTest::newRow("no type") << "key="
                             << "!parameter_error";
}

void TestDemoNumbers::projects() {
    QFETCH(QString, params);
    QFETCH(QString, ids);

    // Asked for the demo user, whose favourites are the ones in the rows above.
    const QString reply = Api(TDemoModel::DemoUser, QStringLiteral("getfavpro"), params);
    // Nothing to list or a refusal: the reply is compared whole, without the marker "!".
    if (ids.startsWith(QLatin1Char('!'))) {
        QCOMPARE(reply, ids.mid(1));
        return;
    }
    const TFavProReply read = ParseFavPro(reply, QString(), QLocale::c());
    QStringList listed;
    for (const TFavPro& project : read.Projects)
        listed.append(QString::number(project.PID));
    QCOMPARE(listed.join(QLatin1Char(',')), ids);
    // The count line says how many lines follow, though the code tab only asks whether it is above 0.
    QCOMPARE(SplitLines(reply).first(), QString::number(read.Projects.size()));
    // The count line itself makes one more: seven favourites give eight lines.
    QCOMPARE(SplitLines(reply).size(), read.Projects.size() + 1);
}

// Reads the demo user's seven favourites twice: through the client's parser and as raw lines.
void TestDemoNumbers::projectLines() {
    const TFavProReply read =
        ParseFavPro(Api(TDemoModel::DemoUser, QStringLiteral("getfavpro"), "type=0&key="), QString(), QLocale::c());
    QCOMPARE(read.Items.value(0), QStringLiteral("共有7个项目"));
    std::set<qint32> types;
    for (const TFavPro& project : read.Projects) {
        types.insert(project.Protype);
        // A project the code tab can show: a name, a page, a price, a description, and for the kinds that send,
        // somewhere to send to.
        QVERIFY(!project.PName.isEmpty() && project.PUrl().size() > 10 && !project.Info.isEmpty());
        QVERIFY(project.Cost > 0);
        // Type 0 is receive-only and has no receiving numbers; types 1 and 2 must have at least
        // one.
        QCOMPARE(project.RecvMob.isEmpty(), project.Protype == 0);
    }
    QCOMPARE(types, (std::set<qint32>{0, 1, 2}));

    // As sent: eight fields a line, so a receive-only project ends in a backquote, its receiving numbers empty.
    const QStringList lines = SplitLines(Api(TDemoModel::DemoUser, QStringLiteral("getfavpro"), "type=0&key="));
    QCOMPARE(lines.size(), 8);
    // Skips the count line. Seven backquotes part eight fields.
    for (const QString& line : lines.mid(1))
        QCOMPARE(line.count(QLatin1Char('`')), 7);
    QVERIFY2(lines[1].startsWith(QStringLiteral("101`")) && lines[1].endsWith(QLatin1Char('`')), qPrintable(lines[1]));

    // Favourites come in stored order 101, 105, 102, so index 1 is project 105.
    const TFavPro both = read.Projects.at(1);
    QCOMPARE(both.PID, 105);
    QCOMPARE(FavProItemText(both), QStringLiteral("熊猫快租 (收发短信)"));
    QCOMPARE(both.PUrl(), QStringLiteral("https://m.xiongmaokuaizu.example/reg"));
    QCOMPARE(both.Cost, 1.2);
    QCOMPARE(both.RecvMob, QStringLiteral("10690088123,10690088124"));
    const TFavPro receiveOnly = read.Projects.at(0);
    QCOMPARE(FavProItemText(receiveOnly), QStringLiteral("喵喵约车 (收短信)"));
    QCOMPARE(receiveOnly.Cost, 0.5);
    const TFavPro withoutScheme = read.Projects.at(2);
    QCOMPARE(withoutScheme.PUrl(), QStringLiteral("http://reg.qingchengshequ.example/signup"));
}

// ---- Renting --------------------------------------------------------------------------------------------

void TestDemoNumbers::rent_data() {
    QTest::addColumn<TRentSetup>("setup");
    QTest::addColumn<QString>("params");
    // A regular expression for all of the reply, so the bar is written "\\|".
    QTest::addColumn<QString>("expected"); // whole-reply pattern
    QTest::addColumn<QString>("locked");   // the locked amount afterwards

    const QString any = "&lock=0&size=1&mobile=&cr=0&pr=0&cy=0&way=0";
    const QString three = "&lock=0&size=3&mobile=&cr=0&pr=0&cy=0&way=0";
    const QString ten = "&lock=0&size=10&mobile=&cr=0&pr=0&cy=0&way=0";
    const QString guangzhou = QStringLiteral("&lock=0&size=1&mobile=%1&cr=0&pr=0&cy=0&way=0").arg(MobileGuangzhou);
    const QString number = "1[0-9]{10}";

    // Three holds at 0.5 lock 1.5.
    QTest::newRow("three numbers") << NoSetup << "pid=101" + three << number + ";" + number + ";" + number + "\\|OK"
                                   << "1.5";
    // Asking for more than the limit is no error: four are given, and 4 * 0.5 = 2 is locked.
    QTest::newRow("ten asked, the account's limit of four given")
        << NoSetup << "pid=101" + ten << QString("(%1;){3}%1\\|OK").arg(number) << "2";
    QTest::newRow("a given number") << NoSetup << "pid=101" + guangzhou << "13800000002\\|OK"
                                    << "0.5";
    QTest::newRow("a given number is taken as sent, blanks included")
        << NoSetup << "pid=101&lock=0&size=3&mobile= 13800000002 &cr=0&pr=0&cy=0&way=0"
        << "mobile_notexists"
        << "0";
    // The filter asks for carrier 1 in 杭州市, while this number is carrier 2 in 广州市. Naming a number
    // sets the filter aside.
    QTest::newRow("a given number needs no filter to match")
        << NoSetup << "pid=101&lock=0&size=1&mobile=13800000002&cr=1&pr=11&cy=87&way=0"
        << "13800000002\\|OK"
        << "0.5";
    QTest::newRow("unknown number") << NoSetup << "pid=101&lock=0&size=1&mobile=13811112222&cr=0&pr=0&cy=0&way=0"
                                    << "mobile_notexists"
                                    << "0";
    // A number of the wrong length gets the same answer as one the pool lacks, not
    // parameter_error.
    QTest::newRow("malformed number") << NoSetup << "pid=101&lock=0&size=1&mobile=1380000&cr=0&pr=0&cy=0&way=0"
                                      << "mobile_notexists"
                                      << "0";
    QTest::newRow("number busy with another customer")
        << NoSetup << "pid=101&lock=0&size=1&mobile=13900000006&cr=0&pr=0&cy=0&way=0"
        << "mobile_busy"
        << "0";
    // The other account holds it for 101 and this request is for 102: a hold shuts out other
    // accounts whatever the project.
    QTest::newRow("number held by another account") << OtherHoldsGuangzhou << "pid=102" + guangzhou << "mobile_busy"
                                                    << "0";
    // The hold from the setup stays, so 0.5 is still locked.
    QTest::newRow("number already held for the project")
        << TesterHoldsGuangzhou << "pid=101" + guangzhou << "mobile_busy"
        << "0.5";
    // One account may hold a number for several projects, each with its own price: 0.5 + 0.3 =
    // 0.8.
    QTest::newRow("held number, another project") << TesterHoldsGuangzhou << "pid=102" + guangzhou << "13800000002\\|OK"
                                                  << "0.8";
    QTest::newRow("blacklisted number") << GuangzhouBlacklisted << "pid=101" + guangzhou
                                        << "message\\|该号码已被您加入此项目的黑名单"
                                        << "0";
    QTest::newRow("blacklisted for another project only")
        << GuangzhouBlacklisted << "pid=102" + guangzhou << "13800000002\\|OK"
        << "0.3";
    // The limit is 1 and the setup has used it up; its 0.5 stays locked.
    QTest::newRow("limit reached") << LimitReached << "pid=101" + any << "max_count_disable"
                                   << "0.5";
    QTest::newRow("empty pool") << EmptyPool << "pid=101" + any << "no_data"
                                << "0";
    // A message goes out as it is, its blanks unquoted.
    QTest::newRow("balance below the price")
        << Poor << "pid=101" + any << "message\\|余额不足：可用余额 0.3 元，单价 0.5 元，请充值后再获取号码"
        << "0";
    // Exactly enough is enough: 0.3 free against a price of 0.3.
    QTest::newRow("balance at the price") << Poor << "pid=102" + any << number + "\\|OK"
                                          << "0.3";
    // Free money limits the count as well: 1 yuan pays for two at 0.5, and the third is left out
    // without an error.
    QTest::newRow("balance covers two of three")
        << TwoAffordable << "pid=101" + three << number + ";" + number + "\\|OK"
        << "1";
    // 10 - 9.8 leaves 0.2 to spend, and the tip names that, not the balance of 10.
    QTest::newRow("locked money is not free money")
        << LockedEatsBalance << "pid=101" + any
        << "message\\|余额不足：可用余额 0.2 元，单价 0.5 元，请充值后再获取号码"
        << "9.8";
    // 0.64 is eight tenths of 0.8, and the discounted amount is what gets locked.
    QTest::newRow("discounted price") << Discounted << "pid=108" + any << number + "\\|OK"
                                      << "0.64";
    QTest::newRow("unknown project") << NoSetup << "pid=99999" + any << "message\\|项目不存在或已下架"
                                     << "0";
    QTest::newRow("project under review")
        << NoSetup << "pid=123" + any << "message\\|该项目正在审核中，暂时不能获取号码"
        << "0";
    QTest::newRow("pid not a number") << NoSetup << "pid=abc" + any << "parameter_error"
                                      << "0";
    // 0 and 11 are refused, not cut to fit, though a size of 10 is accepted above.
    QTest::newRow("size 0") << NoSetup << "pid=101&lock=0&size=0&mobile=&cr=0&pr=0&cy=0&way=0"
                            << "parameter_error"
                            << "0";
    QTest::newRow("size 11") << NoSetup << "pid=101&lock=0&size=11&mobile=&cr=0&pr=0&cy=0&way=0"
                             << "parameter_error"
                             << "0";
    QTest::newRow("carrier 5") << NoSetup << "pid=101&lock=0&size=1&mobile=&cr=5&pr=0&cy=0&way=0"
                               << "parameter_error"
                               << "0";
    // City 199 belongs to province 19, not 1.
    QTest::newRow("city outside the province") << NoSetup << "pid=101&lock=0&size=1&mobile=&cr=0&pr=1&cy=199&way=0"
                                               << "parameter_error"
                                               << "0";
    QTest::newRow("way 2") << NoSetup << "pid=101&lock=0&size=1&mobile=&cr=0&pr=19&cy=0&way=2"
                           << "parameter_error"
                           << "0";
}

// Brings the model into the state the row asks for, sends one request, then checks the raw reply,
// the locked amount and what the client's parser makes of the reply.
void TestDemoNumbers::rent() {
    QFETCH(TRentSetup, setup);
    QFETCH(QString, params);
    QFETCH(QString, expected);
    QFETCH(QString, locked);

    UseSmallPool();
    TDemoModel& model = server.Model();
    switch (setup) {
    case NoSetup:
        break;
    case OtherHoldsGuangzhou:
        // The setup is checked as well, so a row cannot pass because the hold was never there.
        QCOMPARE(Rent("pid=101&lock=0&size=1&mobile=13800000002&cr=0&pr=0&cy=0&way=0", Other),
                 QStringLiteral("13800000002|OK"));
        break;
    case TesterHoldsGuangzhou:
        QCOMPARE(Rent("pid=101&lock=0&size=1&mobile=13800000002&cr=0&pr=0&cy=0&way=0"),
                 QStringLiteral("13800000002|OK"));
        break;
    case GuangzhouBlacklisted:
        QCOMPARE(model.Blacklist(Tester, 101, {MobileGuangzhou}), 1);
        break;
    case LimitReached:
        // The limit goes down to 1 and one renting uses it up, so the next request finds none
        // left.
        model.UpdateAccount(Tester, [](TDemoAccount& a) { a.numberLimit = 1; });
        QVERIFY(Rent("pid=101&" + AnyNumber).endsWith("|OK"));
        break;
    case Poor:
        model.UpdateAccount(Tester, [](TDemoAccount& a) { a.balance = 0.3; });
        break;
    case TwoAffordable:
        model.UpdateAccount(Tester, [](TDemoAccount& a) { a.balance = 1; });
        break;
    case LockedEatsBalance:
        model.UpdateAccount(Tester, [](TDemoAccount& a) { a.lockedAmount = 9.8; });
        break;
    case EmptyPool:
        // Undoes the pool that UseSmallPool() has just put in, so it has to come after it.
        model.WithData([](TDemoData& data) { data.numbers.clear(); });
        break;
    case Discounted:
        model.UpdateAccount(Tester, [](TDemoAccount& a) { a.discount = "8"; });
        break;
    }

    const QString reply = Rent(params);
    // anchoredPattern makes the expression cover the whole reply; a plain match would accept it
    // anywhere inside.
    QVERIFY2(QRegularExpression(QRegularExpression::anchoredPattern(expected)).match(reply).hasMatch(),
             qPrintable(reply));
    QCOMPARE(Money().second, locked);

    // What the code tab makes of it: a task per distinct number of the pool, or the tip of a token it knows.
    const TGetInfoReply read = ParseGetInfo(reply);
    if (reply.endsWith("|OK")) {
        QVERIFY(read.Outcome == TGetInfoOutcome::Numbers);
        // A set drops repeats, so equal sizes mean that no number was given twice.
        QCOMPARE(std::set<QString>(read.Numbers.begin(), read.Numbers.end()).size(), size_t(read.Numbers.size()));
        for (const QString& mobile : read.Numbers)
            QVERIFY(model.FindNumber(mobile.toStdString()).has_value());
    } else if (reply.startsWith("message|")) {
        QVERIFY(read.Outcome == TGetInfoOutcome::Message);
        // "message|" has eight characters; what follows has to reach the user unchanged.
        QCOMPARE(read.Tip.Text, reply.mid(8));
    } else if (reply != QLatin1String("parameter_error")) {
        // The words left, such as mobile_busy or no_data, must be ones the client knows.
        // parameter_error is not held to this.
        QVERIFY(read.Outcome != TGetInfoOutcome::Error);
        QVERIFY(read.Numbers.isEmpty());
    }
}

void TestDemoNumbers::filters_data() {
    QTest::addColumn<QString>("filter"); // cr, pr, cy and way
    QTest::addColumn<QString>("numbers");

    const QString all = Sorted({TelecomShenzhen, MobileGuangzhou, UnicomBeijing, VirtualHangzhou, TelecomNingbo});
    QTest::newRow("none") << "cr=0&pr=0&cy=0&way=0" << all;
    // way=1 turns the region filter round. With no region named there is nothing to leave out.
    QTest::newRow("excluding no region") << "cr=0&pr=0&cy=0&way=1" << all;
    QTest::newRow("telecom") << "cr=1&pr=0&cy=0&way=0" << Sorted({TelecomShenzhen, TelecomNingbo});
    QTest::newRow("mobile, the busy one left out") << "cr=2&pr=0&cy=0&way=0" << Sorted({MobileGuangzhou});
    QTest::newRow("unicom") << "cr=3&pr=0&cy=0&way=0" << Sorted({UnicomBeijing});
    QTest::newRow("virtual") << "cr=4&pr=0&cy=0&way=0" << Sorted({VirtualHangzhou});
    QTest::newRow("province") << "cr=0&pr=19&cy=0&way=0" << Sorted({TelecomShenzhen, MobileGuangzhou});
    QTest::newRow("city") << "cr=0&pr=19&cy=199&way=0" << Sorted({TelecomShenzhen});
    QTest::newRow("outside the province")
        << "cr=0&pr=19&cy=0&way=1" << Sorted({UnicomBeijing, VirtualHangzhou, TelecomNingbo});
    // Only the city is left out, so 13800000002 from the same province still counts.
    QTest::newRow("outside the city") << "cr=0&pr=19&cy=199&way=1"
                                      << Sorted({MobileGuangzhou, UnicomBeijing, VirtualHangzhou, TelecomNingbo});
    QTest::newRow("telecom in the province") << "cr=1&pr=11&cy=0&way=0" << Sorted({TelecomNingbo});
    // way turns the region round but not the carrier: 13300000001 in 广东省 is the one telecom number
    // outside 浙江省.
    QTest::newRow("telecom outside the province") << "cr=1&pr=11&cy=0&way=1" << Sorted({TelecomShenzhen});
    // The region is a valid one, so having no numbers there is no_data, not parameter_error.
    QTest::newRow("a province without numbers") << "cr=0&pr=34&cy=0&way=0"
                                                << "no_data";
    QTest::newRow("a carrier the city lacks") << "cr=4&pr=1&cy=1&way=0"
                                              << "no_data";
}

void TestDemoNumbers::filters() {
    QFETCH(QString, filter);
    QFETCH(QString, numbers);

    UseSmallPool();
    // The usual limit of 4 would cut the list of five, and at 0.5 each the 10 yuan cover them all.
    server.Model().UpdateAccount(Tester, [](TDemoAccount& a) { a.numberLimit = 10; });
    const QString reply = Rent("pid=101&lock=0&size=10&mobile=&" + filter);
    const TGetInfoReply read = ParseGetInfo(reply);
    // Without numbers the raw reply is compared, so the last two rows can expect the word no_data.
    QCOMPARE(read.Numbers.isEmpty() ? reply : Sorted(read.Numbers), numbers);
}

void TestDemoNumbers::filtersOnTheStartingPool_data() {
    QTest::addColumn<int>("carrier");
    QTest::addColumn<int>("province");
    QTest::addColumn<int>("city");
    QTest::addColumn<int>("way");

    QTest::newRow("mobile") << 2 << 0 << 0 << 0;
    QTest::newRow("virtual") << 4 << 0 << 0 << 0;
    QTest::newRow("unicom in 河北省") << 3 << 3 << 0 << 0;
    QTest::newRow("香港特别行政区") << 0 << 32 << 0 << 0;
    QTest::newRow("深圳市") << 0 << 19 << 199 << 0;
    QTest::newRow("telecom outside 北京市") << 1 << 1 << 0 << 1;
    QTest::newRow("outside 广州市") << 0 << 19 << 197 << 1;
}

void TestDemoNumbers::filtersOnTheStartingPool() {
    QFETCH(int, carrier);
    QFETCH(int, province);
    QFETCH(int, city);
    QFETCH(int, way);

    // Ten numbers at 0.3 cost 3 of the 10 yuan, so only the filter and the size of 10 can limit
    // the reply.
    server.Model().UpdateAccount(Tester, [](TDemoAccount& a) { a.numberLimit = 10; });
    const QString reply = Rent(QStringLiteral("pid=102&lock=0&size=10&mobile=&cr=%1&pr=%2&cy=%3&way=%4")
                                   .arg(carrier)
                                   .arg(province)
                                   .arg(city)
                                   .arg(way));
    const QStringList numbers = ParseGetInfo(reply).Numbers;
    // Counts what ought to match by going through the pool itself, without the service's own
    // filter.
    int candidates = 0;
    server.Model().WithData([&](const TDemoData& data) {
        for (const TDemoNumber& number : data.numbers) {
            // A named city decides alone; otherwise the province does, and province 0 takes in
            // everything.
            const bool inside = city != 0 ? number.city == city : province == 0 || number.province == province;
            // With carrier 1, province 1 and way 1, a telecom number in province 19 is not inside,
            // and way == 0 is false as well, so the two sides agree and it counts.
            candidates += !number.busy && (carrier == 0 || number.carrier == carrier) && inside == (way == 0);
        }
    });
    // A filter that matches nothing would let the checks below pass without testing anything.
    QVERIFY(candidates > 0);
    QVERIFY2(numbers.size() == std::min(10, candidates), qPrintable(reply));
    for (const QString& mobile : numbers) {
        const std::optional<TDemoNumber> number = server.Model().FindNumber(mobile.toStdString());
        QVERIFY(number.has_value());
        QVERIFY(!number->busy);
        QCOMPARE(DemoCarrierOfMobile(number->mobile), number->carrier);
        if (carrier != 0)
            QCOMPARE(number->carrier, carrier);
        const bool inside = city != 0 ? number->city == city : province == 0 || number->province == province;
        QCOMPARE(inside, way == 0);
    }
}

void TestDemoNumbers::regionIdsAgreeWithTheClient() {
    // The client's own table of provinces and cities, which the service has to share ids with for
    // a filter to mean the same on both sides.
    const TProCity table;
    QCOMPARE(table.SLPro.Count(), qsizetype(DemoProvinceCount));
    int cities = 0;
    for (const auto& province : table.SLPro) {
        for (const auto& city : province.Object->CityList) {
            // Text holds the id in both lists.
            QCOMPARE(DemoProvinceOfCity(city.Text.toInt()), province.Text.toInt());
            ++cities;
        }
    }
    QCOMPARE(cities, DemoCityCount);
    // 0 stands for a city that does not exist.
    QCOMPARE(DemoProvinceOfCity(DemoCityCount + 1), 0);

    // Every city of the starting pool has numbers, so no filter a person picks comes back empty for want of data.
    std::set<int> covered;
    server.Model().WithData([&](const TDemoData& data) {
        for (const TDemoNumber& number : data.numbers) {
            // Inside a lambda a failed QCOMPARE returns from the lambda only. The test is marked
            // as failed all the same, but goes on after WithData.
            QCOMPARE(DemoProvinceOfCity(number.city), number.province);
            covered.insert(number.city);
        }
    });
    QCOMPARE(int(covered.size()), DemoCityCount);
}

// ---- SMS ------------------------------------------------------------------------------------------------

void TestDemoNumbers::smsArrivesAndIsCharged() {
    UseSmallPool();
    const QString text = QStringLiteral("【喵喵约车】验证码 482913 ，5分钟内有效");
    // A scripted text instead of a made-up one, so that the text and its code can be compared.
    server.Model().ScriptSms(MobileGuangzhou, {text.toStdString()});
    const QString poll = QStringLiteral("pid=101&mobile=13800000002");

    QCOMPARE(Rent("pid=101&lock=0&size=1&mobile=13800000002&cr=0&pr=0&cy=0&way=0"), QStringLiteral("13800000002|OK"));
    // Renting locks the price without taking it from the balance.
    QCOMPARE(Money(), qMakePair(QStringLiteral("10"), QStringLiteral("0.5")));
    QCOMPARE(Api("getVcodeAndHoldMobilenum", poll), QStringLiteral("no_data"));

    // One millisecond before the SMS is due.
    now += 4999;
    QCOMPARE(Api("getVcodeAndHoldMobilenum", poll), QStringLiteral("no_data"));
    QCOMPARE(Money(), qMakePair(QStringLiteral("10"), QStringLiteral("0.5")));

    // Paid for when it arrives, whether or not anybody has fetched it yet.
    now += 1;
    // The lock has turned into a payment: 10 - 0.5 = 9.5 with nothing locked. No poll has been
    // made since the SMS fell due.
    QCOMPARE(Money(), qMakePair(QStringLiteral("9.5"), QStringLiteral("0")));
    TSysInfo sysinfo;
    // The first keyword stands in the text, so the client can find the code 482913 although a
    // blank stands on either side of it.
    sysinfo.SetGetKey(QStringLiteral("验证码,校检码,激活码"));
    sysinfo.AutoGetCode = true;
    const TPollReply read = ParsePollReply(Api("getVcodeAndHoldMobilenum", poll), false, false, sysinfo);
    QVERIFY(read.bSms && read.bReceived && !read.bRestartPoll);
    QCOMPARE(read.SmsText, text);
    QCOMPARE(read.Code, QStringLiteral("482913"));

    // Handed out once; the number stays held until it is released.
    QCOMPARE(Api("getVcodeAndHoldMobilenum", poll), QStringLiteral("no_data"));
    QCOMPARE(Money(), qMakePair(QStringLiteral("9.5"), QStringLiteral("0")));
    QCOMPARE(server.Model().Rentals(Tester).size(), size_t(1));

    // A hold counts for one project and one account; either one wrong gives the same answer as no
    // hold at all.
    QCOMPARE(Api("getVcodeAndHoldMobilenum", "pid=102&mobile=13800000002"), QStringLiteral("not_hold"));
    QCOMPARE(Api(Other, "getVcodeAndHoldMobilenum", poll), QStringLiteral("not_hold"));
    QCOMPARE(Api("getVcodeAndHoldMobilenum", "pid=101&mobile="), QStringLiteral("parameter_error"));
}

void TestDemoNumbers::lockMode_data() {
    QTest::addColumn<int>("lock");
    QTest::addColumn<QString>("second"); // the SMS 25 s after renting
    QTest::addColumn<QString>("balance");
    QTest::addColumn<QString>("lockedBetween"); // after the first SMS

    // Two SMS at 0.5 each leave 9. After the first, the price is locked again for the second.
    QTest::newRow("lock mode: a second SMS, each paid for") << 1 << QStringLiteral("您的验证码为7315") << "9"
                                                            << "0.5";
    // No second SMS comes, so the poll reads as an empty text and 0.5 is all that is paid.
    QTest::newRow("without lock: one SMS") << 0 << QString() << "9.5"
                                           << "0";
}

void TestDemoNumbers::lockMode() {
    QFETCH(int, lock);
    QFETCH(QString, second);
    QFETCH(QString, balance);
    QFETCH(QString, lockedBetween);

    UseSmallPool();
    // Both rows script two texts, so it is the lock flag, not the script, that decides whether the
    // second arrives.
    server.Model().ScriptSms(UnicomBeijing, {"您的验证码为2046", "您的验证码为7315"});
    const QString poll = QStringLiteral("pid=101&mobile=13000000003");
    QCOMPARE(Rent(QStringLiteral("pid=101&lock=%1&size=1&mobile=13000000003&cr=0&pr=0&cy=0&way=0").arg(lock)),
             QStringLiteral("13000000003|OK"));

    now += 5000;
    QCOMPARE(ReadSms(Api("getVcodeAndHoldMobilenum", poll)), QStringLiteral("您的验证码为2046"));
    QCOMPARE(Money(), qMakePair(QStringLiteral("9.5"), lockedBetween));
    // 5000 + 19999 = 24999 ms after renting, one short of the second SMS.
    now += 19999;
    QCOMPARE(Api("getVcodeAndHoldMobilenum", poll), QStringLiteral("no_data"));
    now += 1;
    QCOMPARE(ReadSms(Api("getVcodeAndHoldMobilenum", poll)), second);
    QCOMPARE(Money(), qMakePair(balance, QStringLiteral("0")));
    // A minute more brings no third SMS and no further payment, in either mode.
    now += 60000;
    QCOMPARE(Api("getVcodeAndHoldMobilenum", poll), QStringLiteral("no_data"));
    QCOMPARE(Money(), qMakePair(balance, QStringLiteral("0")));
}

void TestDemoNumbers::pollKeepsTheText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("read"); // what the task shows, when it is not the text itself

    QTest::newRow("plain") << QStringLiteral("【青橙社区】验证码123456，5分钟内有效。") << QString();
    QTest::newRow("blanks") << QStringLiteral("验证码 8866 10分钟内有效") << QString();
    // The bar also ends the "OK" in front, so only the first one may be taken as a separator.
    QTest::newRow("a bar") << QStringLiteral("验证码|5521") << QString();
    QTest::newRow("double quotes") << QStringLiteral("\"验证码\" 6612 \"不要告诉别人\"") << QString();
    // The service still sends the quotes; the client takes them off.
    QTest::newRow("one quoted field, which the task unquotes")
        << QStringLiteral("\"验证码 6612\"") << QStringLiteral("验证码 6612");
    QTest::newRow("a line break, which the task drops")
        << QStringLiteral("验证码：4410\r\n请勿泄露") << QStringLiteral("验证码：4410请勿泄露");
}

void TestDemoNumbers::pollKeepsTheText() {
    QFETCH(QString, text);
    QFETCH(QString, read);

    UseSmallPool();
    server.Model().ScriptSms(TelecomNingbo, {text.toStdString()});
    QCOMPARE(Rent("pid=102&lock=0&size=1&mobile=18900000005&cr=0&pr=0&cy=0&way=0"), QStringLiteral("18900000005|OK"));
    now += 5000;
    // Sent as the SMS came, nothing quoted, trimmed or taken out.
    const QString reply = Api("getVcodeAndHoldMobilenum", "pid=102&mobile=18900000005");
    QCOMPARE(reply, QStringLiteral("OK|") + text);
    // An empty read column means that the client must show the text unchanged.
    QCOMPARE(ReadSms(reply), read.isEmpty() ? text : read);
}

// Composes each wording with each project name and tries the client's code extraction on the
// results, since a name with letters or digits could be taken for the code.
void TestDemoNumbers::wordingsCarryTheirCode() {
    std::vector<std::string> names;
    for (const TDemoProject& project : MakeDemoCatalogue())
        names.push_back(project.name);
    QVERIFY(names.size() >= 300);

    const QStringList keywords{QStringLiteral("验证码"), QStringLiteral("校验码"), QStringLiteral("激活码")};
    // A fixed seed gives the same texts in each run, so a failure can be repeated.
    std::mt19937_64 random(7);
    TSysInfo sysinfo;
    sysinfo.SetGetKey(keywords.join(QLatin1Char(',')));
    // Chinese characters are letters to QChar as well, so the limit of 128 keeps them from
    // counting as part of a code.
    const auto isCodeCharacter = [](QChar c) { return c.isDigit() || (c.unicode() < 128 && c.isLetter()); };
    QString every;
    for (int wording = 0; wording < DemoSmsWordingCount(); ++wording) {
        const bool letters = DemoSmsWordingHasLetters(wording);
        for (const std::string& name : names) {
            const QString code = QString::fromStdString(MakeDemoCode(letters, random));
            const QString sms = QString::fromStdString(ComposeDemoSms(wording, name, code.toStdString(), random));
            QVERIFY2(!sms.contains(QLatin1Char('`')) && !sms.contains(QLatin1Char('\n')), qPrintable(sms));
            // The code stands on its own somewhere: no digit or Latin letter touches it on either side.
            bool apart = false;
            // The same characters may also turn up inside a longer number. The search goes on from
            // the next position until one occurrence stands apart: 1234 in 51234 does not, in
            // 码1234， it does.
            for (qsizetype at = sms.indexOf(code); at >= 0 && !apart; at = sms.indexOf(code, at + 1)) {
                const qsizetype end = at + code.size();
                apart = (at == 0 || !isCodeCharacter(sms[at - 1])) && (end == sms.size() || !isCodeCharacter(sms[end]));
            }
            QVERIFY2(apart, qPrintable(sms));
            every += sms;
            // The client looks for a code by keyword, so a text with none of the three is left out
            // of the extraction check.
            if (std::none_of(keywords.begin(), keywords.end(), [&sms](const QString& k) { return sms.contains(k); }))
                continue;
            // Every code comes out whole whatever the code type: a letter code too, with digits only.
            for (const qint8 type : {qint8(0), qint8(1)}) {
                sysinfo.CodeType = type;
                QVERIFY2(sysinfo.GetCodeBySms(sms) == code, qPrintable(sms));
            }
        }
    }
    // Besides the common keywords people meet these wordings too.
    for (const char* word : {"校验码", "动态密码", "verification code"})
        QVERIFY2(every.contains(QString::fromUtf8(word)), word);
    // Texts people see vary: a made-up SMS names the project and is one of the wordings.
    const QString sms = QString::fromStdString(MakeDemoSms("喵喵约车", random));
    QVERIFY(sms.contains(QStringLiteral("喵喵约车")));
}

// ---- Sending --------------------------------------------------------------------------------------------

void TestDemoNumbers::send_data() {
    QTest::addColumn<int>("pid");
    QTest::addColumn<QString>("recv");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("submitted"); // the reply to sendSms
    QTest::addColumn<QString>("final");     // the state once the send delay has passed
    QTest::addColumn<QString>("balance");
    QTest::addColumn<QString>("locked");

    // Paid on success: 10 - 1.5 = 8.5.
    QTest::newRow("goes through") << 106 << "10690099001" << false << "OK"
                                  << "succ"
                                  << "8.5"
                                  << "0";
    // The balance falls by 2, the price of project 117. The empty receiver is filled in by the
    // service, and send() expects 10690666888.
    QTest::newRow("no receiver: the first") << 117 << "" << false << "OK"
                                            << "succ"
                                            << "8"
                                            << "0";
    // A failed sending costs nothing and the hold goes on, so 1.5 stays locked.
    QTest::newRow("the carrier turns it down") << 106 << "10690099001" << true << "OK"
                                               << "fail"
                                               << "10"
                                               << "1.5";
    QTest::newRow("receive and send") << 105 << "10690088124" << false << "OK"
                                      << "succ"
                                      << "8.8"
                                      << "0";
    // This receiver belongs to project 105. Nothing is submitted, so the status is no_data, not
    // fail.
    QTest::newRow("a receiver of another project")
        << 106 << "10690088123" << false << QStringLiteral("message|接收号码不正确") << "no_data"
        << "10"
        << "1.5";
    QTest::newRow("a receive-only project")
        << 101 << "10690099001" << false << QStringLiteral("message|该项目不支持发送短信") << "no_data"
        << "10"
        << "0.5";
}

// Rents a number, submits an SMS and follows its status across the delay of 6000 ms. Rows that are
// refused at submission skip the waiting and only see that no status appears.
void TestDemoNumbers::send() {
    QFETCH(int, pid);
    QFETCH(QString, recv);
    QFETCH(bool, fails);
    QFETCH(QString, submitted);
    QFETCH(QString, final);
    QFETCH(QString, balance);
    QFETCH(QString, locked);

    UseSmallPool();
    server.Model().ScriptSendFailure(VirtualHangzhou, fails);
    QCOMPARE(Rent(QStringLiteral("pid=%1&lock=0&size=1&mobile=17000000004&cr=0&pr=0&cy=0&way=0").arg(pid)),
             QStringLiteral("17000000004|OK"));
    const QString number = QStringLiteral("pid=%1&mobile=17000000004").arg(pid);
    QCOMPARE(Api("getSmsStatus", number), QStringLiteral("no_data"));

    const QString sent =
        Api("sendSms", SendSmsParams(QString::number(pid), "17000000004", recv, QStringLiteral("ZC 你好")));
    QCOMPARE(sent, submitted);
    QCOMPARE(ParseSendReply(sent).bOk, submitted == QLatin1String("OK"));
    if (submitted == QLatin1String("OK")) {
        const std::vector<TDemoRental> rentals = server.Model().Rentals(Tester);
        QCOMPARE(rentals.size(), size_t(1));
        QVERIFY(rentals[0].sent.has_value());
        // The blank and the Chinese characters must survive the way through the URL.
        QCOMPARE(QString::fromStdString(rentals[0].sent->content), QStringLiteral("ZC 你好"));
        QCOMPARE(QString::fromStdString(rentals[0].sent->receiver),
                 recv.isEmpty() ? QStringLiteral("10690666888") : recv);
        QCOMPARE(Api("getSmsStatus", number), QStringLiteral("sending"));
        // One short of the delay; the step after the block completes the 6000 ms.
        now += 5999;
        QCOMPARE(Api("getSmsStatus", number), QStringLiteral("sending"));
    }
    now += 1;
    QCOMPARE(Api("getSmsStatus", number), final);
    const TStatusReply status = ParseStatusReply(Api("getSmsStatus", number));
    // Once a send has succeeded the client blocks sending again; after a failure it may try again.
    QCOMPARE(status.bDisableSend, final == QLatin1String("succ"));
    QVERIFY(status.State == (final == QLatin1String("succ")   ? TSmsState::Succ
                             : final == QLatin1String("fail") ? TSmsState::Fail
                                                              : TSmsState::Other));
    if (pid == 105) {
        now += 5000; // the incoming SMS of a number already paid for costs nothing more
        QVERIFY(!ReadSms(Api("getVcodeAndHoldMobilenum", number)).isEmpty());
    }
    QCOMPARE(Money(), qMakePair(balance, locked));

    // 13300000001 is in the pool but not rented. not_hold comes even where the project or the
    // receiver would be refused too, so the hold is checked first.
    QCOMPARE(Api("sendSms", QStringLiteral("pid=%1&mobile=13300000001&recv=%2&content=x").arg(pid).arg(recv)),
             QStringLiteral("not_hold"));
    // The number is held here, so the empty content is what is refused.
    QCOMPARE(Api("sendSms", number + "&recv=" + recv + "&content="), QStringLiteral("parameter_error"));
    // Unlike sendSms, a status request for a number not held gets no_data.
    QCOMPARE(Api("getSmsStatus", QStringLiteral("pid=%1&mobile=13300000001").arg(pid)), QStringLiteral("no_data"));
}

// ---- Release and blacklist ------------------------------------------------------------------------------

void TestDemoNumbers::release_data() {
    QTest::addColumn<QString>("params");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("kept"); // the tester's rentals afterwards, "pid/mobile" sorted
    QTest::addColumn<QString>("locked");

    // For these three 0.5 + 0.5 + 0.3 = 1.3 is locked.
    const QString all = "101/13000000003,101/13800000002,102/13800000002";
    // Releasing goes by number, not by project: 102's 0.3 and 101's 0.5 are freed, and the other
    // number's 0.5 stays.
    QTest::newRow("one number, every project's hold on it") << "mobile=13800000002"
                                                            << "OK"
                                                            << "101/13000000003"
                                                            << "0.5";
    QTest::newRow("a number is taken as sent, blanks included") << "mobile= 13800000002 "
                                                                << "not_hold" << all << "1.3";
    // Only an empty value means all numbers. A blank is compared like any other text and matches
    // none.
    QTest::newRow("a blank number is no number, not all of them") << "mobile= "
                                                                  << "not_hold" << all << "1.3";
    QTest::newRow("all") << "mobile="
                         << "OK"
                         << ""
                         << "0";
    QTest::newRow("a number not held") << "mobile=13300000001"
                                       << "not_hold" << all << "1.3";
    // A missing parameter is an error, while an empty one releases everything.
    QTest::newRow("no number parameter") << ""
                                         << "parameter_error" << all << "1.3";
}

void TestDemoNumbers::release() {
    QFETCH(QString, params);
    QFETCH(QString, reply);
    QFETCH(QString, kept);
    QFETCH(QString, locked);

    UseSmallPool();
    QCOMPARE(Rent("pid=101&lock=0&size=1&mobile=13800000002&cr=0&pr=0&cy=0&way=0"), QStringLiteral("13800000002|OK"));
    QCOMPARE(Rent("pid=102&lock=0&size=1&mobile=13800000002&cr=0&pr=0&cy=0&way=0"), QStringLiteral("13800000002|OK"));
    QCOMPARE(Rent("pid=101&lock=0&size=1&mobile=13000000003&cr=0&pr=0&cy=0&way=0"), QStringLiteral("13000000003|OK"));
    QCOMPARE(Rent("pid=101&lock=0&size=1&mobile=17000000004&cr=0&pr=0&cy=0&way=0", Other),
             QStringLiteral("17000000004|OK"));
    QCOMPARE(Money().second, QStringLiteral("1.3"));

    QCOMPARE(Api("ReleaseMobile", params), reply);
    QStringList rentals;
    for (const TDemoRental& rental : server.Model().Rentals(Tester))
        rentals.append(QString::number(rental.pid) + "/" + QString::fromStdString(rental.mobile));
    QCOMPARE(Sorted(rentals), kept);
    QCOMPARE(Money().second, locked);
    // Another account's numbers are never touched.
    QCOMPARE(server.Model().Rentals(Other).size(), size_t(1));
    QCOMPARE(Money(Other).second, QStringLiteral("0.5"));
    // A released number goes back to the pool, and its SMS never come.
    if (!kept.contains(QLatin1String("13800000002"))) {
        // Well past the 5000 ms an SMS takes. If 13000000003 is still held, its SMS has come and
        // cost 0.5, which gives 9.5; with nothing held the balance is still 10.
        now += 60000;
        QCOMPARE(Money().first, kept.isEmpty() ? QStringLiteral("10") : QStringLiteral("9.5"));
        QCOMPARE(Rent("pid=101&lock=0&size=1&mobile=13800000002&cr=0&pr=0&cy=0&way=0", Other),
                 QStringLiteral("13800000002|OK"));
    }
}

// A service under load: the release has happened before its answer leaves; polls are answered at once.
void TestDemoNumbers::lateRepliesTakeEffectFirst() {
    UseSmallPool();
    QCOMPARE(Rent("pid=101&lock=0&size=1&mobile=13800000002&cr=0&pr=0&cy=0&way=0"), QStringLiteral("13800000002|OK"));
    // Late by real time, which now does not move, so this test measures with QElapsedTimer.
    server.SetLateReplies(800);
    QElapsedTimer clock;
    clock.start();
    // The call blocks until its late reply comes, so it runs on another thread while this one
    // watches the model.
    auto released = std::async(std::launch::async, [this] {
        return Api(QStringLiteral("ReleaseMobile"), QStringLiteral("mobile=13800000002"));
    });
    // 700 is below 800, so the release has to show in the model before the reply may leave.
    QTRY_VERIFY_WITH_TIMEOUT(server.Model().Rentals(Tester).empty(), 700);
    // A timeout at zero wait means that the reply is still out.
    QCOMPARE(released.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    QCOMPARE(Api(QStringLiteral("getVcodeAndHoldMobilenum"), QStringLiteral("pid=101&mobile=13000000003")),
             QStringLiteral("not_hold"));
    QVERIFY(clock.elapsed() < 800);
    QCOMPARE(released.get(), QStringLiteral("OK"));
    QVERIFY(clock.elapsed() >= 800);
    // Later tests use the same server.
    server.SetLateReplies(0);
}

void TestDemoNumbers::blacklist_data() {
    QTest::addColumn<QString>("params");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("locked"); // the hold on 13800000002 for 101 (0.5) ends with its blacklisting

    QTest::newRow("the task's number") << "pid=101&mobiles=13800000002"
                                       << "1"
                                       << "0";
    // Of the five entries 13800000002 and 13000000003 count. abc is no number, the entry with a
    // blank in front is none either, and the second 13000000003 is a repeat, which makes 2.
    QTest::newRow("several; what is no number, blanks around one included, is not listed")
        << "pid=101&mobiles=13800000002,13000000003,abc, 17000000004,13000000003"
        << "2"
        << "0";
    QTest::newRow("another project: the hold stays") << "pid=102&mobiles=13800000002"
                                                     << "1"
                                                     << "0.5";
    QTest::newRow("nothing to list") << "pid=101&mobiles="
                                     << "0"
                                     << "0.5";
    // Renting answers an unknown project with a message, this action with parameter_error.
    QTest::newRow("unknown project") << "pid=99999&mobiles=13800000002"
                                     << "parameter_error"
                                     << "0.5";
    QTest::newRow("no project") << "mobiles=13800000002"
                                << "parameter_error"
                                << "0.5";
}

void TestDemoNumbers::blacklist() {
    QFETCH(QString, params);
    QFETCH(QString, reply);
    QFETCH(QString, locked);

    UseSmallPool();
    QCOMPARE(Rent("pid=101&lock=0&size=1&mobile=13800000002&cr=0&pr=0&cy=0&way=0"), QStringLiteral("13800000002|OK"));
    QCOMPARE(Api("addIgnoreList", params), reply);
    QCOMPARE(Money().second, locked);
    // toInt() gives 0 for parameter_error, so only rows that listed something are sent a second
    // time.
    if (reply.toInt() > 0) // listing again adds nothing
        QCOMPARE(Api("addIgnoreList", params), QStringLiteral("0"));
}

void TestDemoNumbers::blacklistedNumberStaysOut() {
    UseSmallPool();
    server.Model().UpdateAccount(Tester, [](TDemoAccount& a) { a.numberLimit = 10; });
    QCOMPARE(Api("addIgnoreList", "pid=101&mobiles=13800000002"), QStringLiteral("1"));

    const QString rented = Rent("pid=101&lock=0&size=10&mobile=&cr=0&pr=0&cy=0&way=0");
    QCOMPARE(Sorted(ParseGetInfo(rented).Numbers),
             Sorted({TelecomShenzhen, UnicomBeijing, VirtualHangzhou, TelecomNingbo}));
    // Freed first, so that the next no_data is due to the blacklist, not to a hold.
    QCOMPARE(Api("ReleaseMobile", "mobile="), QStringLiteral("OK"));
    QCOMPARE(Rent("pid=101&lock=0&size=1&mobile=&cr=2&pr=0&cy=0&way=0"), QStringLiteral("no_data"));
    // Only for this account and this project.
    QCOMPARE(Rent("pid=102&lock=0&size=1&mobile=&cr=2&pr=0&cy=0&way=0"), QStringLiteral("13800000002|OK"));
    // The tester holds the number for 102 here, so it is the hold that keeps the other account
    // out; after the release it gets it.
    QCOMPARE(Rent("pid=101&lock=0&size=1&mobile=&cr=2&pr=0&cy=0&way=0", Other), QStringLiteral("no_data"));
    QCOMPARE(Api("ReleaseMobile", "mobile="), QStringLiteral("OK"));
    QCOMPARE(Rent("pid=101&lock=0&size=1&mobile=&cr=2&pr=0&cy=0&way=0", Other), QStringLiteral("13800000002|OK"));
}

void TestDemoNumbers::forgottenNumbersExpire() {
    UseSmallPool();
    server.Model().ScriptSms(MobileGuangzhou, {"验证码1234"});
    QCOMPARE(Rent("pid=106&lock=0&size=1&mobile=13800000002&cr=0&pr=0&cy=0&way=0"), QStringLiteral("13800000002|OK"));
    QCOMPARE(Rent("pid=101&lock=0&size=1&mobile=13000000003&cr=0&pr=0&cy=0&way=0"), QStringLiteral("13000000003|OK"));
    // 1.5 for project 106 and 0.5 for 101.
    QCOMPARE(Money(), qMakePair(QStringLiteral("10"), QStringLiteral("2")));

    // One millisecond before the end of their lifetime both are held. Advance() carries out what
    // has fallen due without a request.
    now += server.Model().Timing().rentalLifetimeMs - 1;
    server.Model().Advance();
    QCOMPARE(server.Model().Rentals(Tester).size(), size_t(2));
    now += 1;
    // The number of the sending project never sent and costs nothing; the other one's SMS was paid for.
    QCOMPARE(Money(), qMakePair(QStringLiteral("9.5"), QStringLiteral("0")));
    QCOMPARE(server.Model().Rentals(Tester).size(), size_t(0));
    QCOMPARE(Api("getVcodeAndHoldMobilenum", "pid=106&mobile=13800000002"), QStringLiteral("not_hold"));
}

// ---- Tokens ---------------------------------------------------------------------------------------------

void TestDemoNumbers::tokenChecked_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("params");
    QTest::addColumn<QString>("credentials"); // uid and token, {T} the valid token
    QTest::addColumn<QString>("expected");

    // Parameters good enough for the action, so that the credentials decide the answer.
    const QList<QPair<QString, QString>> actions = {
        {"getfavpro", "type=0&key="},
        {"getinfo", "pid=101&lock=0&size=1&mobile=&cr=0&pr=0&cy=0&way=0"},
        {"getVcodeAndHoldMobilenum", "pid=101&mobile=13800000002"},
        {"sendSms", "pid=106&mobile=13800000002&recv=&content=x"},
        {"getSmsStatus", "pid=106&mobile=13800000002"},
        {"ReleaseMobile", "mobile="},
        {"addIgnoreList", "pid=101&mobiles=13800000002"},
    };
    for (const auto& [action, params] : actions) {
        QTest::addRow("%s, wrong token", qPrintable(action)) << action << params << "uid=tester&token=x{T}"
                                                             << "login_error";
        QTest::addRow("%s, another user's token", qPrintable(action)) << action << params << "uid=other&token={T}"
                                                                      << "login_error";
        QTest::addRow("%s, no token", qPrintable(action)) << action << params << "uid=tester"
                                                          << "parameter_error";
        // "&lock" is a marker for tokenChecked, which cuts it off and locks the account; it is not
        // sent.
        QTest::addRow("%s, locked account", qPrintable(action)) << action << params << "uid=tester&token={T}&lock"
                                                                << "account_is_locked";
    }
}

void TestDemoNumbers::tokenChecked() {
    QFETCH(QString, action);
    QFETCH(QString, params);
    QFETCH(QString, credentials);
    QFETCH(QString, expected);

    UseSmallPool();
    // Gives each action something it could change: a number to release, to send from or to
    // blacklist.
    QCOMPARE(Rent("pid=106&lock=0&size=1&mobile=13800000002&cr=0&pr=0&cy=0&way=0"), QStringLiteral("13800000002|OK"));
    if (credentials.endsWith("&lock")) {
        credentials.chop(5);
        server.Model().UpdateAccount(Tester, [](TDemoAccount& a) { a.locked = true; });
    }
    credentials.replace("{T}", tokens[Tester]);
    // Written out here because Api() would add its own uid and token.
    const QString url =
        QString::fromStdString(server.BaseUrl()) + "http.aspx?action=" + action + "&" + credentials + "&" + params;
    QCOMPARE(HttpGetText(url, 5000), expected);

    // Nothing changed behind the refusal.
    server.Model().UpdateAccount(Tester, [](TDemoAccount& a) { a.locked = false; });
    const std::vector<TDemoRental> rentals = server.Model().Rentals(Tester);
    QCOMPARE(rentals.size(), size_t(1));
    QVERIFY(!rentals[0].sent.has_value());
    QVERIFY(server.Model().Rentals(Other).empty());
    QCOMPARE(Money(), qMakePair(QStringLiteral("10"), QStringLiteral("1.5")));
    // Renting for project 101 works, so addIgnoreList has not listed the number.
    QCOMPARE(Rent("pid=101&lock=0&size=1&mobile=13800000002&cr=0&pr=0&cy=0&way=0"), QStringLiteral("13800000002|OK"));
}

// ---- Threads --------------------------------------------------------------------------------------------

void TestDemoNumbers::parallelRentsNeverShareANumber() {
    // 40 numbers for 8 accounts asking for 10 each at the same time.
    std::vector<TDemoNumber> pool;
    // 13800001000 to 13800001039, eleven digits each.
    for (int i = 0; i < 40; ++i)
        pool.push_back({"1380000" + std::to_string(1000 + i), CarrierMobile, 19, 197, false});
    server.Model().WithData([&](TDemoData& data) { data.numbers = pool; });
    std::vector<QString> urls;
    // Eighty numbers are wanted and 40 exist. Neither the limit of 10 nor the 100 yuan stands in
    // the way, so the accounts compete for the pool alone.
    for (int i = 0; i < 8; ++i) {
        TDemoAccount account;
        account.user = "p" + std::to_string(i);
        account.password = "pw";
        account.balance = 100;
        account.numberLimit = 10;
        server.Model().AddAccount(account);
        // Logged in beforehand, so that the threads below do nothing but rent.
        const QString token = Login(account.user.c_str(), "pw");
        urls.push_back(QString::fromStdString(server.BaseUrl()) + "http.aspx?action=getinfo&uid=p" +
                       QString::number(i) + "&token=" + token + "&pid=101&lock=0&size=10&mobile=&cr=0&pr=0&cy=0&way=0");
    }
    std::vector<std::future<QString>> replies;
    // std::launch::async starts a thread at once; the default policy might put the call off until
    // get(), one after another.
    for (const QString& url : urls)
        replies.push_back(std::async(std::launch::async, [url] { return HttpGetText(url, 5000); }));

    std::set<QString> rented;
    int numbers = 0;
    for (auto& reply : replies) {
        const QString text = reply.get();
        // Who gets how many is open: a full ten, fewer, or no_data once the pool is empty.
        QVERIFY2(text.endsWith("|OK") || text == QLatin1String("no_data"), qPrintable(text));
        for (const QString& mobile : ParseGetInfo(text).Numbers) {
            rented.insert(mobile);
            ++numbers;
        }
    }
    // A count of 40 means the whole pool went out, and 40 different ones mean that no number went
    // to two accounts.
    QCOMPARE(numbers, 40);
    QCOMPARE(int(rented.size()), 40);
}

QTEST_GUILESS_MAIN(TestDemoNumbers)
#include "TestDemoNumbers.moc"

// The demo service's project-tab actions: the paged catalogue and the favourites. Requests are built and encoded
// and replies read by the client's own functions, so a form either side cannot read fails here.
#include "DemoServer.h"
#include "catalogue/CatalogueReplies.h"
#include "core/GetHttp.h"
#include "numbers/ProjectList.h"
#include "platform/HttpClient.h"

#include <QSet>
#include <QTest>

namespace {

// Keeps the order of the reply, so comparing with a list checks the order of the rows as well.
QStringList Ids(const TProListReply& reply) {
    QStringList ids;
    for (const TProRow& row : reply.Rows)
        ids << row.ID;
    return ids;
}

} // namespace

// The token is shared by the helpers: init() gets a new one after each reset, and tokenChecked
// spoils it on purpose.
class TestDemoCatalogue final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void pagesCoverTheCatalogue();
    void pagePastTheLast();
    void filters_data();
    void filters();
    void keyTakenAsSent();
    void favouritesFilter();
    void favouritesAddedAndRemoved();
    void lastFavouriteRemoved();
    void badParameters_data();
    void badParameters();
    void tokenChecked();

private:
    QString Api(const QString& action, const QString& params) const;
    // favtype asks the service to filter by favourites, while favList stays on this side and only
    // decides which rows get bFav.
    TProListReply Page(int page, int protype = 0, const QString& key = QString(), int favtype = 0,
                       const QString& favList = QString()) const;
    // Asks the service each time, so it shows what is stored there, not what a test worked out.
    QString FavList() const { return ParseFavReply(Api(QStringLiteral("getfavlist"), QString())).FavList; }

    TDemoServer server;
    QString token;
};

void TestDemoCatalogue::initTestCase() {
    QVERIFY(server.Start(0) > 0);
}

void TestDemoCatalogue::init() {
    server.Model().Reset();
    // Logs in without Api(), which needs the token that this reply brings.
    const QString reply =
        HttpGetText(QString::fromStdString(server.BaseUrl()) + "http.aspx?action=loginIn&uid=demo&pwd=demo123", 5000);
    QVERIFY(reply.startsWith(QStringLiteral("OK|")));
    token = reply.mid(3);
}

QString TestDemoCatalogue::Api(const QString& action, const QString& params) const {
    const QString url =
        BuildApiUrl(QString::fromStdString(server.BaseUrl()), action, QStringLiteral("demo"), token, params);
    return HttpGetText(EncodeRequestUrl(url), 5000);
}

TProListReply TestDemoCatalogue::Page(int page, int protype, const QString& key, int favtype,
                                      const QString& favList) const {
    return ParseProList(Api(QStringLiteral("getprolist"), ProListParams(page, protype, key, favtype)), favList,
                        QLocale::c());
}

void TestDemoCatalogue::pagesCoverTheCatalogue() {
    const TProListReply first = Page(1);
    QVERIFY2(first.Total > 200, "a few hundred projects, so that paging shows real pages");
    const int pages = SumPages(first.Total);
    QSet<QString> seen;
    // Carried from page to page, so ids have to rise across the page breaks too and a row sent
    // twice is caught.
    int previous = 0;
    for (int page = 1; page <= pages; ++page) {
        const TProListReply r = Page(page);
        QCOMPARE(r.Total, first.Total);
        // Every page but the last is full. With 208 projects and 15 a page, for example, there
        // would be 14 pages and 208 - 13 * 15 = 13 rows on the last.
        QCOMPARE(r.Rows.size(), page < pages ? ProPageSize : first.Total - (pages - 1) * ProPageSize);
        for (const TProRow& row : r.Rows) {
            // Every line is one the list shows whole: a known type, a price, a status.
            QVERIFY2(!row.TypeName.isEmpty() && !row.Name.isEmpty() && !row.Url.isEmpty(), qPrintable(row.ID));
            QVERIFY(row.Price.toDouble() > 0);
            QVERIFY(row.ID.toInt() > previous);
            previous = row.ID.toInt();
            seen << row.ID;
        }
    }
    // As many different ids as the total says: paging has lost none.
    QCOMPARE(seen.size(), first.Total);
    QVERIFY(Ids(Page(1)).startsWith(QStringLiteral("101")));
}

void TestDemoCatalogue::pagePastTheLast() {
    // A page too far is no error: the total still comes, without rows.
    const TProListReply r = Page(SumPages(Page(1).Total) + 1);
    QVERIFY(r.Total > 0);
    QVERIFY(r.Rows.isEmpty());
}

void TestDemoCatalogue::filters_data() {
    QTest::addColumn<int>("protype");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("typeName"); // every row's, when not empty
    QTest::addColumn<QString>("inName");   // in every row's name, when not empty
    QTest::addColumn<int>("least");        // at least this many match
    QTest::newRow("receive") << 1 << "" << QStringLiteral("收短信") << "" << 100;
    QTest::newRow("send") << 2 << "" << QStringLiteral("发短信") << "" << 10;
    QTest::newRow("both") << 3 << "" << QStringLiteral("收发短信") << "" << 10;
    QTest::newRow("name") << 0 << QStringLiteral("外卖") << "" << QStringLiteral("外卖") << 20;
    QTest::newRow("name and type") << 1 << QStringLiteral("外卖") << QStringLiteral("收短信") << QStringLiteral("外卖")
                                   << 5;
    // The key is compared with ids as well as names; each row found must have this project's type
    // and name.
    QTest::newRow("id") << 0 << "105" << QStringLiteral("收发短信") << QStringLiteral("熊猫快租") << 1;
}

void TestDemoCatalogue::filters() {
    QFETCH(int, protype);
    QFETCH(QString, key);
    QFETCH(QString, typeName);
    QFETCH(QString, inName);
    QFETCH(int, least);
    const TProListReply r = Page(1, protype, key);
    QVERIFY2(r.Total >= least, qPrintable(QString::number(r.Total)));
    // Page 1 holds all matches or a full page, whichever is less.
    QCOMPARE(r.Rows.size(), qMin(r.Total, ProPageSize));
    // The later pages are asked for with the same filter, so one that is dropped after page 1
    // shows up.
    for (int page = 1; page <= SumPages(r.Total); ++page) {
        for (const TProRow& row : Page(page, protype, key).Rows) {
            if (!typeName.isEmpty())
                QCOMPARE(row.TypeName, typeName);
            if (!inName.isEmpty())
                QVERIFY2(row.Name.contains(inName), qPrintable(row.Name));
        }
    }
    // The three types together are the whole catalogue.
    if (protype == 1 && key.isEmpty())
        QCOMPARE(r.Total + Page(1, 2).Total + Page(1, 3).Total, Page(1).Total);
}

void TestDemoCatalogue::keyTakenAsSent() {
    QCOMPARE(Ids(Page(1, 0, QStringLiteral("蓝莓外卖"))), QStringList{QStringLiteral("104")});
    // The same key finds nothing with a blank at either end, since it is not trimmed.
    const TProListReply padded = Page(1, 0, QStringLiteral(" 蓝莓外卖 "));
    QCOMPARE(padded.Total, 0);
    QVERIFY(padded.Rows.isEmpty());
}

void TestDemoCatalogue::favouritesFilter() {
    const QString favList = FavList();
    // Commas at both ends let an id be sought as ",10," without hitting 101. The order is that in
    // which the favourites are stored.
    QCOMPARE(favList, QStringLiteral(",101,105,102,106,104,108,120,"));
    const TProListReply r = Page(1, 0, QString(), 1, favList);
    QCOMPARE(r.Total, 7);
    // Pages run by id whatever the order of the favourites.
    QCOMPARE(Ids(r), QStringList({"101", "102", "104", "105", "106", "108", "120"}));
    for (const TProRow& row : r.Rows)
        QVERIFY(row.bFav);
    // No favList is passed, so the filter must work from the list the service keeps.
    QCOMPARE(Page(1, 2, QString(), 1).Total, 1);              // 106, the one favourite that only sends
    QVERIFY(!Page(1, 0, QString(), 0, favList).Rows[2].bFav); // 103 on the full list
}

void TestDemoCatalogue::favouritesAddedAndRemoved() {
    TSetFavStep added =
        SetFavStep(Api(QStringLiteral("setfav"), SetFavParams(0, QStringLiteral("110,111,101,99999"))), FavList(), 0);
    QVERIFY(added.bOk);
    // Already a favourite and unknown projects change nothing; the new ones come last.
    QCOMPARE(added.FavList, QStringLiteral(",101,105,102,106,104,108,120,110,111,"));
    // The list the client got from its step must equal the stored one.
    QCOMPARE(FavList(), added.FavList);

    // The code tab's list of favourites follows.
    const TFavProReply code = ParseFavPro(Api(QStringLiteral("getfavpro"), GetFavProParams({0, QString()})));
    // Seven favourites at the start and two added.
    QCOMPARE(code.Projects.size(), 9);
    // Project 111, the last one added, closes the list.
    QCOMPARE(code.Projects.last().PName, QStringLiteral("花生二手"));

    const TSetFavStep removed =
        SetFavStep(Api(QStringLiteral("setfav"), SetFavParams(1, QStringLiteral("101,110,103"))), FavList(), 1);
    QVERIFY(removed.bOk);
    QCOMPARE(removed.Tip, QStringLiteral("取消收藏成功"));
    // 103 was no favourite and changes nothing; 101 and 110 go, and the other seven keep their
    // order.
    QCOMPARE(removed.FavList, QStringLiteral(",105,102,106,104,108,120,111,"));
    QCOMPARE(Page(1, 0, QString(), 1).Total, 7);
}

void TestDemoCatalogue::lastFavouriteRemoved() {
    const TSetFavStep removed = SetFavStep(
        Api(QStringLiteral("setfav"), SetFavParams(1, QStringLiteral("101,105,102,106,104,108,120"))), FavList(), 1);
    QVERIFY2(removed.bOk, "removing the last favourite is a success");
    for (const char* id : {"101", "105", "120"})
        QVERIFY(!IsFavourite(removed.FavList, QString::fromLatin1(id)));
    // An empty list as a plain server writes it: nothing after the bar.
    const QString reply = Api(QStringLiteral("getfavlist"), QString());
    QCOMPARE(reply, QStringLiteral("OK|"));
    // The client held ",1," before. The empty list must replace it, not be taken for a failed
    // reply, and the page query still follows.
    const TFavListStep step = GetFavListStep(reply, QStringLiteral(",1,"));
    QVERIFY(step.bQueryPage);
    QVERIFY(!IsFavourite(step.FavList, QStringLiteral("1")));
    QCOMPARE(Page(1, 0, QString(), 1).Total, 0);
}

// Each row spoils a single parameter, so the refusal can be laid to that one.
void TestDemoCatalogue::badParameters_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("params");
    QTest::newRow("page size 0") << "getprolist"
                                 << "pagesize=0&ipageno=1&protype=0&keystr=&favtype=0";
    QTest::newRow("page size 101") << "getprolist"
                                   << "pagesize=101&ipageno=1&protype=0&keystr=&favtype=0";
    QTest::newRow("page 0") << "getprolist"
                            << "pagesize=15&ipageno=0&protype=0&keystr=&favtype=0";
    QTest::newRow("type 4") << "getprolist"
                            << "pagesize=15&ipageno=1&protype=4&keystr=&favtype=0";
    QTest::newRow("favourites filter 2") << "getprolist"
                                         << "pagesize=15&ipageno=1&protype=0&keystr=&favtype=2";
    QTest::newRow("page not a number") << "getprolist"
                                       << "pagesize=15&ipageno=x&protype=0&keystr=&favtype=0";
    QTest::newRow("setfav without ids") << "setfav"
                                        << "favtype=0&pid=";
    QTest::newRow("setfav with a word") << "setfav"
                                        << "favtype=0&pid=101,abc";
    // The comma leaves an empty id at the end, which refuses the whole request; 101 must not be
    // removed on the way.
    QTest::newRow("setfav with a trailing comma") << "setfav"
                                                  << "favtype=1&pid=101,";
    QTest::newRow("setfav operation 2") << "setfav"
                                        << "favtype=2&pid=101";
}

void TestDemoCatalogue::badParameters() {
    QFETCH(QString, action);
    QFETCH(QString, params);
    QCOMPARE(Api(action, params), QStringLiteral("parameter_error"));
    // A refused request must leave the list as it was, also when a good id comes before the bad
    // part.
    QCOMPARE(FavList(), QStringLiteral(",101,105,102,106,104,108,120,"));
}

void TestDemoCatalogue::tokenChecked() {
    token = QStringLiteral("stale");
    // The parameters lack what getprolist needs, such as the page, yet the answer is login_error:
    // the token is checked first.
    for (const char* action : {"getprolist", "getfavlist", "setfav"})
        QCOMPARE(Api(QString::fromLatin1(action), QStringLiteral("favtype=0&pid=110")), QStringLiteral("login_error"));
    // Logs in again, since FavList() would otherwise send the stale token.
    init();
    QCOMPARE(FavList(), QStringLiteral(",101,105,102,106,104,108,120,"));
}

QTEST_GUILESS_MAIN(TestDemoCatalogue)
#include "TestDemoCatalogue.moc"

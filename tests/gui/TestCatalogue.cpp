// The project tab against the demo service: the first-visit load, paging, search and the type filter, the
// favourites filter, adding and removing favourites and the code tab reloading its list afterwards.
#include "ClientFixture.h"
#include "WheelStep.h"

#include "account/UserInfo.h"
#include "catalogue/CatalogueReplies.h"
#include "catalogue/frmprolist.h"
#include "gui/LinkLabel.h"
#include "numbers/ProjectPicker.h"
#include "numbers/RentPanel.h"
#include "numbers/TaskList.h"
#include "numbers/framecode.h"
#include "shell/frmlogin.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {


// Waits up to five seconds for two things to hold at once: input is no longer blocked and the last
// reply has been handled. Returns false on timeout, so callers wrap it in QVERIFY. It also holds
// when no request was ever sent, so it proves nothing about a request having gone out.
bool Idle(TClientFixture& f) {
    return QTest::qWaitFor([&f] { return !f.InputBlocked() && f.Context().ReplyHandled; }, 5000);
}

// Created, installed, logged in, with the project tab shown and its first page loaded.
bool Ready(TClientFixture& f) {
    f.Create();
    if (!LogIn(f))
        return false;
    // Drops what the login sent, before the tab is shown.
    f.server.ClearRequests();
    f.ShowTab("tabpro");
    // Rows in the list show that the page has arrived, but not that its reply is fully handled,
    // hence Idle() as well. If no row turns up within five seconds, Idle() is not run and the
    // result is false.
    const bool loaded =
        QTest::qWaitFor([&f] { return f.Projects()->listpro->topLevelItemCount() > 0; }, 5000) && Idle(f);
    // Cleared a second time so that a test starting from Ready() sees only the requests and
    // messages it causes itself. Many tests compare the whole list of requests and rely on this.
    f.server.ClearRequests();
    f.presenter.Clear();
    return loaded;
}

// The decoded parameters of the list requests since the last ClearRequests().
QStringList ListQueries(TClientFixture& f) {
    // The text is put together again in a fixed order from decoded values, so a key such as
    // "a&favtype=1" appears here as typed. Tests that care about the encoding look at the raw
    // target instead. The user and the token are left out.
    QStringList list;
    for (const auto& r : f.server.Requests())
        if (r.Param("action") == "getprolist")
            list << QString::fromStdString("pagesize=" + r.Param("pagesize") + "&ipageno=" + r.Param("ipageno") +
                                           "&protype=" + r.Param("protype") + "&keystr=" + r.Param("keystr") +
                                           "&favtype=" + r.Param("favtype"));
    return list;
}

// One entry for each request since the last ClearRequests(), in the order the server holds them.
// Comparing the whole list therefore checks the order, and that nothing else was sent.
QStringList Actions(TClientFixture& f) {
    QStringList list;
    for (const auto& r : f.server.Requests())
        list << QString::fromStdString(r.Param("action"));
    return list;
}

// Looks only at the page shown and compares the id in column 0 as text. Null when the project is
// not on this page, so a caller that does not test for it must pass an id that is.
QTreeWidgetItem* Row(Tframepro* pro, const QString& id) {
    for (int i = 0; i < pro->listpro->topLevelItemCount(); ++i)
        if (pro->listpro->topLevelItem(i)->text(0) == id)
            return pro->listpro->topLevelItem(i);
    return nullptr;
}

QStringList Column(Tframepro* pro, int column) {
    QStringList cells;
    for (int i = 0; i < pro->listpro->topLevelItemCount(); ++i)
        cells << pro->listpro->topLevelItem(i)->text(column);
    return cells;
}

// The mark, the check box and the colour of a row agree: "id:已收藏+blue" or "id:未收藏".
QString Mark(Tframepro* pro, const QString& id) {
    // An id that is not on the page gives "missing" instead of a crash, so the comparison fails
    // with a readable text. A ticked favourite reads "101:已收藏+checked+blue", the parts in this
    // order.
    const QTreeWidgetItem* row = Row(pro, id);
    if (!row)
        return QStringLiteral("missing");
    QString text = id + u':' + row->text(6);
    if (row->checkState(0) == Qt::Checked)
        text += QStringLiteral("+checked");
    // The colour set on the item and the way the row is drawn must both say favourite. If only one
    // does, "+blue" is left out and the comparison with the expected mark fails.
    if (row->foreground(1).color() == FavRowColor() && RowDrawnAsFavourite(row))
        text += QStringLiteral("+blue");
    return text;
}

// Sets the tick in code, as a click in the check box would leave it. An id that is not on the page
// is skipped without a word, and shows up only in the later comparisons.
void Check(Tframepro* pro, const QString& id) {
    if (QTreeWidgetItem* row = Row(pro, id))
        row->setCheckState(0, Qt::Checked);
}

void UncheckAll(Tframepro* pro) {
    for (int i = 0; i < pro->listpro->topLevelItemCount(); ++i)
        pro->listpro->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
}

// The label's text followed by four digits for first, previous, next and last, 1 for enabled. "页数
// 1/22 共324条记录 0011" is the first of several pages: no way back, but next and last work.
QString PagerState(Tframepro* pro) {
    return QStringLiteral("%1 %2%3%4%5")
        .arg(pro->lblsumpage->text())
        .arg(pro->lblfirst->isEnabled())
        .arg(pro->lblpre->isEnabled())
        .arg(pro->lblnext->isEnabled())
        .arg(pro->lbllast->isEnabled());
}

// Asks isHidden() and not isVisible(), because a label on a tab that is not in front is not
// visible though nobody hid it. One hidden label is enough for false, so false does not mean that
// all five are gone.
bool PagerVisible(Tframepro* pro) {
    return !pro->lblsumpage->isHidden() && !pro->lblfirst->isHidden() && !pro->lblpre->isHidden() &&
           !pro->lblnext->isHidden() && !pro->lbllast->isHidden();
}

// The project lines of a scripted list reply.
QString Lines(int first, int count) {
    // Each line begins with its line break, so the result can follow the total directly: "20" +
    // Lines(501, 5) gives 20, then the projects 501 to 505. Both %1 take the id. The six fields
    // are parted by backquotes.
    QString lines;
    for (int id = first; id < first + count; ++id)
        lines += QStringLiteral("\r\n%1`项目%1`reg/%1.htm`0.5`0`0").arg(id);
    return lines;
}

} // namespace

// Qt Test runs the private slots in the order declared here; a slot ending in _data fills the
// table for the test of the same name and is not a test itself. Each test makes its own
// TClientFixture, and a test with a table makes a new one for each row, so no test depends on what
// another left behind.
class TestCatalogue final : public QObject {
    Q_OBJECT
private slots:
    void firstVisitLoadsOnce();
    void paging();
    void columnsFitTheirContent();
    void pageShownPastTheLast();
    void listReplies_data();
    void listReplies();
    void searchAndTypeFilter();
    void searchKeyAsTyped_data();
    void searchKeyAsTyped();
    void favouritesFilter();
    void addAndRemoveReloadCodeTab();
    void nothingToSend();
    void failedChange_data();
    void failedChange();
    void favouriteListReplies_data();
    void favouriteListReplies();
    void removeOnlyWhatWasTicked();
    void failedListKeepsThePage();
    void addProjectButton();
    void wheelOverChoices_data();
    void wheelOverChoices();
};

// Follows the tab from before the login to a second visit. Neither creating the client nor logging
// in may ask for the project list; showing the tab does it once.
void TestCatalogue::firstVisitLoadsOnce() {
    TClientFixture f;
    f.Create();
    Tframepro* pro = f.Projects();
    QCOMPARE(pro->lblsumpage->text(), QStringLiteral("总页数"));
    QVERIFY(PagerVisible(pro));
    QVERIFY(LogIn(f));
    QVERIFY(!Actions(f).contains(QStringLiteral("getprolist")));
    f.server.ClearRequests();
    f.ShowTab("tabpro");
    QTRY_COMPARE(pro->listpro->topLevelItemCount(), 15);
    QVERIFY(Idle(f));
    // The order matters here: the favourites are fetched before the page whose rows are marked
    // from them.
    QCOMPARE(Actions(f), QStringList({"getfavlist", "getprolist"}));
    QCOMPARE(QString::fromStdString(f.server.Requests().back().target),
             QStringLiteral(
                 "/http.aspx?action=getprolist&uid=demo&token=%1&pagesize=15&ipageno=1&protype=0&keystr=&favtype=0")
                 .arg(f.Context().UserInfo.token));
    // The list keeps the server's order and has a comma at both ends, so that ",101," finds a
    // whole id and not a part of a longer one.
    QCOMPARE(pro->FavList, QStringLiteral(",101,105,102,106,104,108,120,"));

    // 324 records at 15 a page make 21 full pages and one of 9, so 22.
    QCOMPARE(PagerState(pro), QStringLiteral("页数 1/22 共324条记录 0011"));
    QVERIFY(PagerVisible(pro));
    QCOMPARE(Column(pro, 0).mid(0, 4), QStringList({"101", "102", "103", "104"}));
    QTreeWidgetItem* row = pro->listpro->topLevelItem(4); // 105, a project that receives and sends
    QCOMPARE(QStringList({row->text(0), row->text(1), row->text(2), row->text(3), row->text(5), row->text(6)}),
             QStringList({"105", "熊猫快租", "收发短信", "1.2", "正常", "已收藏"}));
    QCOMPARE(row->text(4), QStringLiteral("https://m.xiongmaokuaizu.example/reg"));
    QCOMPARE(Mark(pro, "101"), QStringLiteral("101:已收藏+blue"));
    QCOMPARE(Mark(pro, "108"), QStringLiteral("108:已收藏+blue"));
    QCOMPARE(Mark(pro, "103"), QStringLiteral("103:未收藏"));

    // The columns as the list shows them; the address takes the spare width.
    const QStringList captions{"项目ID", "项目名", "项目类型", "单价(元)", "项目地址", "状态", "收藏状态"};
    const QList<int> widths{70, 150, 70, 70, 250, 50, 60};
    for (int c = 0; c < captions.size(); ++c) {
        QCOMPARE(pro->listpro->headerItem()->text(c), captions[c]);
        // The address column stretches with the window, so 250 is only its lower limit; the other
        // columns must have exactly the width given.
        if (c == 4)
            QVERIFY(pro->listpro->columnWidth(c) >= widths[c]);
        else
            QCOMPARE(pro->listpro->columnWidth(c), widths[c]);
    }
    QCOMPARE(pro->listpro->visualItemRect(pro->listpro->topLevelItem(0)).height(), 20);

    // Later visits keep the list.
    f.server.ClearRequests();
    f.ShowTab("tabcode");
    QVERIFY(Idle(f));
    f.ShowTab("tabpro");
    // There is no signal for a request that is not sent, so the test gives a wrong one 100 ms to
    // reach the server before looking.
    QTest::qWait(100);
    QVERIFY(!Actions(f).contains(QStringLiteral("getprolist")));
    QVERIFY(!Actions(f).contains(QStringLiteral("getfavlist")));
    QCOMPARE(pro->listpro->topLevelItemCount(), 15);
}

// Walks next, last, previous and first, and checks at both ends that the disabled links send
// nothing. The list of queries at the end covers the whole walk.
void TestCatalogue::paging() {
    TClientFixture f;
    QVERIFY(Ready(f));
    Tframepro* pro = f.Projects();
    // Disabled links do nothing.
    Click(pro->lblpre);
    Click(pro->lblfirst);
    QTest::qWait(50);
    QCOMPARE(ListQueries(f), QStringList());

    Click(pro->lblnext);
    QTRY_COMPARE(PagerState(pro), QStringLiteral("页数 2/22 共324条记录 1111"));
    // The first page holds 101 to 115, so the second starts with 116.
    QCOMPARE(Column(pro, 0).first(), QStringLiteral("116"));
    // The ids run on without gaps here, so project 123 is in row 123 - 116 = 7, counted from 0.
    QCOMPARE(Column(pro, 5)[123 - 116], QStringLiteral("审核中"));
    Click(pro->lbllast);
    QTRY_COMPARE(PagerState(pro), QStringLiteral("页数 22/22 共324条记录 1100"));
    // The 21 pages before this one hold 315 records, which leaves 324 - 315 = 9.
    QCOMPARE(pro->listpro->topLevelItemCount(), 9);
    // The label can already show the new page while the reply is still being handled. Waiting here
    // makes sure that the two clicks below meet links that are disabled, not a client that is
    // busy.
    QVERIFY(Idle(f));
    Click(pro->lblnext);
    Click(pro->lbllast);
    QTest::qWait(50);
    Click(pro->lblpre);
    QTRY_COMPARE(PagerState(pro), QStringLiteral("页数 21/22 共324条记录 1111"));
    Click(pro->lblfirst);
    QTRY_COMPARE(PagerState(pro), QStringLiteral("页数 1/22 共324条记录 0011"));
    QVERIFY(Idle(f));
    const QString q = QStringLiteral("pagesize=15&ipageno=%1&protype=0&keystr=&favtype=0");
    // Four requests for six clicks since the start of page 2: the next and last clicked on page 22
    // added none.
    QCOMPARE(ListQueries(f), QStringList({q.arg(2), q.arg(22), q.arg(21), q.arg(1)}));
}

// Goes through all pages of the demo catalogue, since the widest text of a column can be on any of
// them. A cell wider than its column would be cut off.
void TestCatalogue::columnsFitTheirContent() {
    TClientFixture f;
    QVERIFY(Ready(f));
    Tframepro* pro = f.Projects();
    // The tree view keeps its measure of a column's content protected; the view's base gives it out.
    QAbstractItemView* list = pro->listpro;
    QVERIFY(f.Main()->isVisible());
    // The address column takes what the others leave, so the measurements below hold for this
    // window width only.
    QCOMPARE(f.Main()->width(), 876);
    for (int page = 1; page <= pro->iSumPage; ++page) {
        if (page > 1) {
            Click(pro->lblnext);
            // Waits for the page number itself: the old rows are still there after the click, and
            // measuring them again would pass without testing the new page.
            QVERIFY(QTest::qWaitFor([pro, page] { return pro->iCurPage == page; }, 5000));
            QVERIFY(Idle(f));
        }
        for (int c = 0; c < pro->listpro->columnCount(); ++c)
            QVERIFY2(list->sizeHintForColumn(c) <= pro->listpro->columnWidth(c),
                     qPrintable(QStringLiteral("page %1 column %2: %3 > %4")
                                    .arg(page)
                                    .arg(c)
                                    .arg(list->sizeHintForColumn(c))
                                    .arg(pro->listpro->columnWidth(c))));
        // The columns together must fit into the view, or the list would have to scroll sideways.
        QVERIFY(pro->listpro->header()->length() <= pro->listpro->viewport()->width());
    }
}

// Covers a page number above the number of pages. The label shows the two as they are, and the
// next click goes to the last page known instead of one further on.
void TestCatalogue::pageShownPastTheLast() {
    TClientFixture f;
    QVERIFY(Ready(f));
    Tframepro* pro = f.Projects();
    Click(pro->lblnext);
    QTRY_COMPARE(pro->iCurPage, 2);
    QVERIFY(Idle(f));
    // The catalogue shrank meanwhile: the server reports fewer pages than the one shown.
    f.server.ScriptReplies("getprolist", {"20" + Lines(501, 5).toStdString()});
    // Asks for page 3, but the scripted total of 20 makes only two pages of 15, hence "3/2" with
    // all four links enabled.
    Click(pro->lblnext);
    QTRY_COMPARE(PagerState(pro), QStringLiteral("页数 3/2 共20条记录 1111"));
    QVERIFY(Idle(f));
    f.server.ClearScripts();
    f.server.ClearRequests();
    // From page 3 the step would lead to 4; with two pages known, page 2 is requested. The real
    // server answers again by now, so the total is back at 324 and the page count at 22.
    Click(pro->lblnext);
    QTRY_COMPARE(PagerState(pro), QStringLiteral("页数 2/22 共324条记录 1111"));
    QCOMPARE(ListQueries(f), QStringList({"pagesize=15&ipageno=2&protype=0&keystr=&favtype=0"}));
}

// A reply is the total on its first line, then one project a line with six fields. The rows cover
// totals that count as zero, lines that are dropped and prices that are no plain number.
void TestCatalogue::listReplies_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("answer"); // to the add-project question
    QTest::addColumn<bool>("asked");
    QTest::addColumn<QString>("opened"); // the page opened, or empty
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("prices");
    QTest::addColumn<bool>("pager");
    QTest::newRow("total 0, Cancel") << "0" << 2 << true << "" << QStringList() << QStringList() << false;
    QTest::newRow("total 0, OK") << "0" << 1 << true << "/User/Add_project.aspx" << QStringList() << QStringList()
                                 << false;
    // A total that cannot be read counts as 0: the question comes up and the line that follows is
    // not shown, though it is complete.
    QTest::newRow("total not a number") << "abc\r\n1`a`u`0.5`0`0" << 2 << true << "" << QStringList() << QStringList()
                                        << false;
    // Five fields are one too few and the blank line has none, so no row is left. The total of 3
    // still counts as projects found: no question is asked, but the pager is hidden.
    QTest::newRow("every line too short")
        << "3\r\n1`甲`u`0.1`0\r\n\r\n2`乙`u`0.1`0" << 1 << false << "" << QStringList() << QStringList() << false;
    // A price that is no number is shown as it came, and a number is rounded to three decimals:
    // 1.23456 becomes 1.235. The total of 3 matches the rows, so the pager stays.
    QTest::newRow("prices that do not parse")
        << "3\r\n7`甲`u`面议`0`0\r\n8`乙`u`1.23456`9`0\r\n9`丙`u`0`2`1" << 1 << false << ""
        << QStringList({"7", "8", "9"}) << QStringList({"面议", "1.235", "0"}) << true;
}

void TestCatalogue::listReplies() {
    QFETCH(QString, reply);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(QString, opened);
    QFETCH(QStringList, ids);
    QFETCH(QStringList, prices);
    QFETCH(bool, pager);
    TClientFixture f;
    QVERIFY(Ready(f));
    Tframepro* pro = f.Projects();
    f.Context().UserInfo.pwd = QString::fromLatin1(TDemoModel::DemoPassword);
    f.presenter.Clear();
    // Must be queued before the click, as the question takes its answer from here. In the rows
    // that expect no question it is simply left over.
    f.presenter.answers.enqueue(answer);
    f.server.ScriptReplies("getprolist", {reply.toStdString()});
    f.server.ClearRequests();
    pro->btnsearch->click();
    // Idle() alone would also hold if the click had sent nothing, and the checks below would then
    // look at the page Ready() loaded.
    QVERIFY(QTest::qWaitFor([&f] { return f.server.RequestCount() > 0; }, 5000));
    QVERIFY(Idle(f));
    QCOMPARE(f.presenter.Texts(),
             asked ? QStringList{QStringLiteral("没有相关的项目，是否立即添加！")} : QStringList());
    if (asked)
        QCOMPARE(f.presenter.shown.first().kind, int(MsgQuestion));
    QCOMPARE(f.presenter.opened, opened.isEmpty() ? QStringList() : QStringList{f.MainUrl(opened)});
    QCOMPARE(Column(pro, 0), ids);
    QCOMPARE(Column(pro, 3), prices);
    QCOMPARE(PagerVisible(pro), pager);
    // PagerVisible() is false as soon as one label is hidden; this checks the page count label by
    // itself.
    QVERIFY(pro->lblsumpage->isHidden() == !pager);
}

// The search button reads the key and the type from the controls, while paging repeats what the
// last search used. The test changes the controls in between to tell the two apart.
void TestCatalogue::searchAndTypeFilter() {
    TClientFixture f;
    QVERIFY(Ready(f));
    Tframepro* pro = f.Projects();
    // The blanks around the key are there to be trimmed: the request below carries the two
    // characters alone.
    pro->edtkey->setText(QStringLiteral("  外卖 "));
    pro->cbtype->setCurrentIndex(1);
    QTest::qWait(50);
    QCOMPARE(ListQueries(f), QStringList()); // choosing a type sends nothing by itself
    QCOMPARE(pro->cbtype->itemText(1), QStringLiteral("收短信"));

    pro->btnsearch->click();
    QTRY_COMPARE(ListQueries(f).size(), 1);
    QVERIFY(Idle(f));
    QCOMPARE(ListQueries(f).last(), QStringLiteral("pagesize=15&ipageno=1&protype=1&keystr=外卖&favtype=0"));
    // The query above is decoded, so the raw target is checked too: the key goes out as UTF-8 with
    // each byte escaped.
    QVERIFY(QString::fromStdString(f.server.Requests().back().target).endsWith("&keystr=%E5%A4%96%E5%8D%96&favtype=0"));
    // Without a row the two loops below would pass without checking anything.
    QVERIFY(pro->listpro->topLevelItemCount() > 0);
    for (const QString& name : Column(pro, 1))
        QVERIFY2(name.contains(QStringLiteral("外卖")), qPrintable(name));
    for (const QString& type : Column(pro, 2))
        QCOMPARE(type, QStringLiteral("收短信"));

    // Paging keeps the filters of the last search, whatever the controls show now.
    pro->edtkey->setText(QStringLiteral("其他"));
    pro->cbtype->setCurrentIndex(3);
    // The next link is enabled only if the search filled more than one page; otherwise this step
    // is left out.
    if (pro->lblnext->isEnabled()) {
        Click(pro->lblnext);
        QTRY_COMPARE(ListQueries(f).size(), 2);
        QCOMPARE(ListQueries(f).last(), QStringLiteral("pagesize=15&ipageno=2&protype=1&keystr=外卖&favtype=0"));
        QVERIFY(Idle(f));
    }

    // Enter in the edit searches; blanks alone are no key.
    f.server.ClearRequests();
    pro->edtkey->setText(QStringLiteral("   "));
    pro->cbtype->setCurrentIndex(0);
    QTest::keyClick(pro->edtkey, Qt::Key_Return);
    QTRY_COMPARE(ListQueries(f), QStringList({"pagesize=15&ipageno=1&protype=0&keystr=&favtype=0"}));
    QVERIFY(Idle(f));
    pro->cbtype->setCurrentIndex(3);
    pro->btnsearch->click();
    // The requests were last cleared before the Enter key, so this search is the second.
    QTRY_COMPARE(ListQueries(f).size(), 2);
    QCOMPARE(ListQueries(f).last(), QStringLiteral("pagesize=15&ipageno=1&protype=3&keystr=&favtype=0"));
    QVERIFY(Idle(f));
    for (const QString& type : Column(pro, 2))
        QCOMPARE(type, QStringLiteral("收发短信"));
}

// Keys with characters that mean something in an address. A bare "+" can be read as a blank, "&"
// would start another parameter, "#" would end the query, and "%41" would arrive as "A" if its
// percent sign were not escaped to "%25".
void TestCatalogue::searchKeyAsTyped_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("keystr");
    QTest::newRow("plus") << "C++"
                          << "C%2B%2B";
    QTest::newRow("a parameter of its own") << "a&favtype=1"
                                            << "a%26favtype%3D1";
    QTest::newRow("fragment and escapes") << QStringLiteral("喵&x=1#+%") << "%E5%96%B5%26x%3D1%23%2B%25";
    QTest::newRow("percent") << "100% %41"
                             << "100%25%20%2541";
    QTest::newRow("chinese") << QStringLiteral("外卖") << "%E5%A4%96%E5%8D%96";
}

void TestCatalogue::searchKeyAsTyped() {
    QFETCH(QString, typed);
    QFETCH(QString, keystr);
    TClientFixture f;
    QVERIFY(Ready(f));
    f.Projects()->edtkey->setText(typed);
    f.Projects()->btnsearch->click();
    QTRY_COMPARE(ListQueries(f).size(), 1);
    QVERIFY(Idle(f));
    // The raw target shows that the key was escaped once.
    QCOMPARE(QString::fromStdString(f.server.Requests().back().target),
             QStringLiteral("/http.aspx?action=getprolist&uid=demo&token=%1&pagesize=15&ipageno=1&protype=0&keystr=%2"
                            "&favtype=0")
                 .arg(f.Context().UserInfo.token, keystr));
    // The server must get back exactly what was typed.
    QCOMPARE(ListQueries(f), QStringList{"pagesize=15&ipageno=1&protype=0&keystr=" + typed + "&favtype=0"});
    // A key holding "&favtype=1" must stay inside keystr and not add a second favtype.
    QCOMPARE(f.server.Requests().back().params.count("favtype"), size_t(1));
}

// Choosing in the favourites box asks for page 1 at once, with the key and type of the last
// search; the search button reads the type again and keeps the favourites choice.
void TestCatalogue::favouritesFilter() {
    TClientFixture f;
    QVERIFY(Ready(f));
    Tframepro* pro = f.Projects();
    QCOMPARE(pro->cbofav->currentText(), QStringLiteral("-所有项目--"));
    pro->cbtype->setCurrentIndex(3);
    pro->btnsearch->click();
    QVERIFY(Idle(f));
    pro->cbtype->setCurrentIndex(0); // not read again by the filter
    pro->cbofav->setCurrentIndex(1);
    // Qt emits activated() only when the user picks an item, not for setCurrentIndex(), so the
    // test has to emit it.
    emit pro->cbofav->activated(1);
    QTRY_COMPARE(ListQueries(f).size(), 2);
    QVERIFY(Idle(f));
    QCOMPARE(ListQueries(f).last(), QStringLiteral("pagesize=15&ipageno=1&protype=3&keystr=&favtype=1"));
    // Of the seven favourites only these two are of type 3, the type searched for before the box
    // was set back to 0.
    QCOMPARE(Column(pro, 0), QStringList({"105", "120"}));
    QCOMPARE(Mark(pro, "120"), QStringLiteral("120:已收藏+blue"));

    emit pro->cbofav->activated(1); // the same item again
    // Choosing the item already in force must not load the page again; the count stays at 2.
    QTest::qWait(50);
    QCOMPARE(ListQueries(f).size(), 2);

    pro->btnsearch->click();
    QTRY_COMPARE(ListQueries(f).size(), 3);
    QVERIFY(Idle(f));
    QCOMPARE(ListQueries(f).last(), QStringLiteral("pagesize=15&ipageno=1&protype=0&keystr=&favtype=1"));
    // The server lists the favourites by id, not in the order of FavList.
    QCOMPARE(Column(pro, 0), QStringList({"101", "102", "104", "105", "106", "108", "120"}));
    // Seven records fit on one page, so none of the four links leads anywhere.
    QCOMPARE(PagerState(pro), QStringLiteral("页数 1/1 共7条记录 0000"));

    pro->cbofav->setCurrentIndex(0);
    emit pro->cbofav->activated(0);
    QTRY_COMPARE(ListQueries(f).size(), 4);
    QCOMPARE(ListQueries(f).last(), QStringLiteral("pagesize=15&ipageno=1&protype=0&keystr=&favtype=0"));
}

// Follows a change of favourites through both tabs. A successful change updates the marks and
// FavList in place and clears FavProLoaded; the code tab sees that flag when it is next shown,
// fetches its projects and sets it again.
void TestCatalogue::addAndRemoveReloadCodeTab() {
    TClientFixture f;
    QVERIFY(Ready(f));
    Tframepro* pro = f.Projects();
    Tfrmcode* code = f.Code();
    QVERIFY(Named<QComboBox>(code, "cbopro")->findText(QStringLiteral("鲸鱼读书 (收短信)")) < 0);

    Check(pro, "103");
    f.presenter.answers.enqueue(MsgAnswerOk);
    pro->btnfav->click();
    QTRY_COMPARE(f.presenter.tips.size(), 1);
    QVERIFY(Idle(f));
    QCOMPARE(f.presenter.Texts(), QStringList({"确定要收藏选定的1个项目（鲸鱼读书）吗？"}));
    QCOMPARE(f.presenter.tips.first().text, QStringLiteral("收藏成功"));
    QCOMPARE(f.presenter.tips.first().ms, 1000);
    QVERIFY(f.presenter.tips.first().center);
    // For setfav a favtype of 0 adds and 1 removes, unlike in getprolist, where 1 limits the list
    // to favourites.
    QCOMPARE(QString::fromStdString(f.server.Requests().back().target),
             QStringLiteral("/http.aspx?action=setfav&uid=demo&token=%1&favtype=0&pid=103").arg(f.Context().UserInfo.token));
    // The tick was for this change: done with it.
    QCOMPARE(Mark(pro, "103"), QStringLiteral("103:已收藏+blue"));
    QCOMPARE(Mark(pro, "101"), QStringLiteral("101:已收藏+blue"));
    // The new id is added at the end, and the closing comma is kept.
    QCOMPARE(pro->FavList, QStringLiteral(",101,105,102,106,104,108,120,103,"));
    QVERIFY(!f.Context().FavProLoaded);
    QCOMPARE(pro->listpro->topLevelItemCount(), 15); // not reloaded

    // The code tab reloads its projects when it is shown next.
    f.server.ClearRequests();
    f.ShowTab("tabcode");
    QTRY_VERIFY(Named<QComboBox>(code, "cbopro")->findText(QStringLiteral("鲸鱼读书 (收短信)")) >= 0);
    QVERIFY(Idle(f));
    QVERIFY(f.Context().FavProLoaded);
    QCOMPARE(Actions(f), QStringList({"getfavpro"}));

    // Remove two of them; another favourite the user unchecked stays marked as it was.
    f.ShowTab("tabpro");
    f.presenter.Clear();
    f.server.ClearRequests();
    UncheckAll(pro);
    Check(pro, "101");
    Check(pro, "103");
    f.presenter.answers.enqueue(MsgAnswerOk);
    pro->btncanelfav->click();
    QTRY_COMPARE(f.presenter.tips.size(), 1);
    QVERIFY(Idle(f));
    QCOMPARE(f.presenter.Texts(), QStringList({"确定要取消收藏选定的2个项目（喵喵约车、鲸鱼读书）吗？"}));
    QCOMPARE(f.presenter.TipTexts(), QStringList({"取消收藏成功"}));
    QCOMPARE(Actions(f), QStringList({"setfav"}));
    // The ids go out in the order of the rows, parted by commas, in one request for the whole
    // change.
    QCOMPARE(f.server.Requests().back().Param("pid"), "101,103");
    QCOMPARE(f.server.Requests().back().Param("favtype"), "1");
    QCOMPARE(Mark(pro, "101"), QStringLiteral("101:未收藏"));
    QCOMPARE(Mark(pro, "103"), QStringLiteral("103:未收藏"));
    QCOMPARE(Mark(pro, "102"), QStringLiteral("102:已收藏+blue"));
    QVERIFY(!f.Context().FavProLoaded);
    f.ShowTab("tabcode");
    QTRY_VERIFY(Named<QComboBox>(code, "cbopro")->findText(QStringLiteral("鲸鱼读书 (收短信)")) < 0);
    QVERIFY(Named<QComboBox>(code, "cbopro")->findText(QStringLiteral("喵喵约车 (收短信)")) < 0);
    // Seven favourites at the start, one added and two removed leave 6.
    QCOMPARE(Named<QComboBox>(code, "cbopro")->itemText(0), QStringLiteral("共有6个项目"));
}

// Three ways for a click to send nothing: no tick at all, ticks on rows the button does not act
// on, and Cancel in the question.
void TestCatalogue::nothingToSend() {
    TClientFixture f;
    QVERIFY(Ready(f));
    Tframepro* pro = f.Projects();
    UncheckAll(pro);
    pro->btnfav->click();
    pro->btncanelfav->click();
    // Only favourites ticked: nothing to add; only others: nothing to remove. A tip says what to tick.
    Check(pro, "101");
    pro->btnfav->click();
    UncheckAll(pro);
    Check(pro, "103");
    pro->btncanelfav->click();
    // The tips are kept apart from the questions: four clicks gave four tips and not one question.
    QVERIFY(f.presenter.shown.isEmpty());
    QCOMPARE(f.presenter.TipTexts(), (QStringList{"请先勾选要收藏的项目", "请先勾选要取消收藏的已收藏项目",
                                                  "请先勾选要收藏的项目", "请先勾选要取消收藏的已收藏项目"}));
    // Cancel in the question.
    f.presenter.answers.enqueue(MsgAnswerCancel);
    // 103 is still ticked from the step above, and it is no favourite, so the question counts one
    // project.
    pro->btnfav->click();
    QCOMPARE(f.presenter.Texts(), QStringList({"确定要收藏选定的1个项目（鲸鱼读书）吗？"}));
    QTest::qWait(100);
    QCOMPARE(Actions(f), QStringList());
    QVERIFY(f.Context().FavProLoaded);
}

// Replies to setfav that count as failure. "OK" without a list is one of them, and the list after
// "ERROR|" must not be taken over.
void TestCatalogue::failedChange_data() {
    QTest::addColumn<QString>("reply");
    QTest::newRow("OK alone") << "OK";
    QTest::newRow("empty") << "";
    QTest::newRow("not OK") << "ERROR|103,";
}

// After a failed change everything is as before: FavList, the marks and FavProLoaded. The tick
// stays as well, while a successful change takes it away.
void TestCatalogue::failedChange() {
    QFETCH(QString, reply);
    TClientFixture f;
    QVERIFY(Ready(f));
    Tframepro* pro = f.Projects();
    f.server.ScriptReplies("setfav", {reply.toStdString()});
    const QString before = pro->FavList;
    UncheckAll(pro);
    Check(pro, "101");
    f.presenter.answers.enqueue(MsgAnswerOk);
    pro->btncanelfav->click();
    QTRY_COMPARE(f.presenter.TipTexts(), QStringList({"取消收藏失败"}));
    QVERIFY(Idle(f));
    QCOMPARE(pro->FavList, before);
    QCOMPARE(Mark(pro, "101"), QStringLiteral("101:已收藏+checked+blue"));
    QCOMPARE(Mark(pro, "102"), QStringLiteral("102:已收藏+blue"));
    QVERIFY(f.Context().FavProLoaded);
}

// What becomes of the reply to getfavlist: the at signs are dropped and a comma is put in front,
// so "OK|@101@,@103@," gives ",101,103,". Nothing is added at the end. An empty reply or a bare
// "OK" leaves the list empty and the page is still requested; only "null" stops the load before
// that.
void TestCatalogue::favouriteListReplies_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("favList");
    QTest::addColumn<bool>("pageAsked");
    QTest::newRow("at signs") << "OK|@101@,@103@,"
                              << ",101,103," << true;
    QTest::newRow("no trailing comma") << "OK|101,103"
                                       << ",101,103" << true;
    QTest::newRow("OK alone") << "OK"
                              << "" << true;
    QTest::newRow("OK and an empty list") << "OK|"
                                          << "," << true;
    QTest::newRow("empty") << ""
                           << "" << true;
    QTest::newRow("null") << "null"
                          << "" << false;
}

void TestCatalogue::favouriteListReplies() {
    QFETCH(QString, reply);
    QFETCH(QString, favList);
    QFETCH(bool, pageAsked);
    TClientFixture f;
    f.Create();
    QVERIFY(LogIn(f));
    // Scripted after the login and before the tab is shown, so the reply meets the tab's first
    // request for the favourites.
    f.server.ScriptReplies("getfavlist", {reply.toStdString()});
    f.server.ClearRequests();
    Tframepro* pro = f.Projects();
    f.ShowTab("tabpro");
    QVERIFY(f.server.WaitForRequests(1, 5000));
    QVERIFY(Idle(f));
    // Two requests follow each other, and Idle() can hold for a moment between them. The pause
    // lets the second one start, and the second Idle() waits for its end.
    QTest::qWait(100);
    QVERIFY(Idle(f));
    QCOMPARE(pro->FavList, favList);
    QCOMPARE(Actions(f), pageAsked ? QStringList({"getfavlist", "getprolist"}) : QStringList({"getfavlist"}));
    if (!pageAsked) {
        // The list stays empty and the pager in its first state until the user acts.
        QCOMPARE(pro->listpro->topLevelItemCount(), 0);
        QVERIFY(PagerVisible(pro));
        QCOMPARE(pro->lblsumpage->text(), QStringLiteral("总页数"));
        // A search still loads the page, even though the favourites were never received.
        pro->btnsearch->click();
        QTRY_COMPARE(pro->listpro->topLevelItemCount(), 15);
        return;
    }
    QCOMPARE(pro->listpro->topLevelItemCount(), 15);
    QCOMPARE(Mark(pro, "101"), favList.contains(QStringLiteral(",101,")) ? QStringLiteral("101:已收藏+blue")
                                                                         : QStringLiteral("101:未收藏"));
    // An id counts only with a comma on both sides. In ",101,103" that is true of 101 but not of
    // 103, which therefore shows as no favourite.
    QCOMPARE(Mark(pro, "103"),
             favList == ",101,103," ? QStringLiteral("103:已收藏+blue") : QStringLiteral("103:未收藏"));
}

// 取消收藏 acts on the rows the user ticked on this page, never on every favourite shown; the question counts them and
// names the first three.
void TestCatalogue::removeOnlyWhatWasTicked() {
    TClientFixture f;
    QVERIFY(Ready(f));
    Tframepro* pro = f.Projects();
    // The favourites are told by their mark and colour; none comes ticked.
    for (int i = 0; i < pro->listpro->topLevelItemCount(); ++i)
        QCOMPARE(pro->listpro->topLevelItem(i)->checkState(0), Qt::Unchecked);
    QCOMPARE(Mark(pro, "101"), QStringLiteral("101:已收藏+blue"));
    pro->btncanelfav->click();
    QCOMPARE(f.presenter.TipTexts(), QStringList{"请先勾选要取消收藏的已收藏项目"});
    QCOMPARE(Actions(f), QStringList());

    const QString before = pro->FavList;
    // Five rows are ticked, but 103 is no favourite, so the question speaks of 4 and names 101,
    // 102 and 105 before the 等.
    for (const char* id : {"101", "102", "103", "105", "106"})
        Check(pro, QString::fromLatin1(id));
    const auto name = [pro](const char* id) { return Row(pro, QString::fromLatin1(id))->text(1); };
    const QString question =
        QStringLiteral("确定要取消收藏选定的4个项目（%1、%2、%3 等）吗？").arg(name("101"), name("102"), name("105"));
    f.presenter.answers.enqueue(MsgAnswerCancel);
    pro->btncanelfav->click();
    QCOMPARE(f.presenter.Texts(), QStringList{question});
    QTest::qWait(100);
    QCOMPARE(Actions(f), QStringList());
    QCOMPARE(pro->FavList, before);

    f.presenter.Clear();
    f.presenter.answers.enqueue(MsgAnswerOk);
    // The ticks have outlived the Cancel above, so the same four projects are sent without ticking
    // them again.
    pro->btncanelfav->click();
    QTRY_COMPARE(f.presenter.TipTexts(), QStringList{"取消收藏成功"});
    QVERIFY(Idle(f));
    QCOMPARE(f.server.Requests().back().Param("pid"), "101,102,105,106");
    // The favourites nobody ticked stay.
    QCOMPARE(pro->FavList, QStringLiteral(",104,108,120,"));
    QCOMPARE(Mark(pro, "104"), QStringLiteral("104:已收藏+blue"));
    QCOMPARE(Mark(pro, "101"), QStringLiteral("101:未收藏"));
    // 103 was not part of the change, so its tick is not cleared.
    QCOMPARE(Mark(pro, "103"), QStringLiteral("103:未收藏+checked"));
}

// A page that never comes leaves the one shown, and says so; paging goes on from the page shown.
void TestCatalogue::failedListKeepsThePage() {
    TClientFixture f;
    QVERIFY(Ready(f));
    Tframepro* pro = f.Projects();
    const QStringList ids = Column(pro, 0);
    const QString pager = PagerState(pro);
    // The server answers the list request with an error status and no content.
    f.server.ScriptStatus("getprolist", 500, "");
    pro->edtkey->setText(QStringLiteral("外卖"));
    pro->btnsearch->click();
    QTRY_COMPARE(f.presenter.TipTexts(), QStringList{"获取项目列表失败，请检查网络后重试！"});
    QCOMPARE(f.presenter.tips[0].ms, 2000);
    QVERIFY(Idle(f));
    QCOMPARE(Column(pro, 0), ids);
    QCOMPARE(PagerState(pro), pager);
    QVERIFY(PagerVisible(pro));
    f.server.ClearScripts();
    f.server.ClearRequests();
    // Asks for page 2 with an empty key: the key of the failed search was not taken over, so
    // paging still follows the list on the screen.
    pro->lblnextClick();
    QTRY_COMPARE(ListQueries(f), QStringList({"pagesize=15&ipageno=2&protype=0&keystr=&favtype=0"}));
}

// The button opens a page in the browser through the presenter and sends no request of its own.
// The address goes by way of ref.aspx, with its target in the q parameter.
void TestCatalogue::addProjectButton() {
    TClientFixture f;
    QVERIFY(Ready(f));
    f.Context().UserInfo.pwd = QString::fromLatin1(TDemoModel::DemoPassword);
    f.Projects()->btnadd->click();
    QCOMPARE(f.presenter.opened, QStringList({f.MainUrl(QStringLiteral("/auth/addproject.aspx"))}));
    QVERIFY(f.presenter.opened.first().startsWith(f.Base() + QStringLiteral("ref.aspx?q=")));
    QCOMPARE(Actions(f), QStringList());
}

void TestCatalogue::wheelOverChoices_data() {
    QTest::addColumn<QString>("combo");
    QTest::newRow("type") << "cbtype";
    QTest::newRow("favourites") << "cbofav";
}

// The wheel changes a filter only once the user has clicked or tabbed into it; a step over it otherwise changes
// nothing and sends nothing.
void TestCatalogue::wheelOverChoices() {
    QFETCH(QString, combo);
    TClientFixture f;
    QVERIFY(Ready(f));
    auto* box = f.Projects()->findChild<QComboBox*>(combo);
    QVERIFY(box);
    // A widget gets the keyboard focus only in an active window, and the test turns on which
    // widget has it.
    f.Main()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.Main()));
    f.Projects()->edtkey->setFocus();
    WheelStep(box, -120);
    WheelStep(box, -120, false);
    QCOMPARE(box->currentIndex(), 0);
    // The wheel must not bring the focus along either, or the next step would change the filter.
    QVERIFY(!box->hasFocus());
    QTest::qWait(50);
    QCOMPARE(Actions(f), QStringList());
    box->setFocus(Qt::TabFocusReason);
    // A step of -120 is one notch down and moves to the next item, from 0 to 1.
    WheelStep(box, -120);
    QCOMPARE(box->currentIndex(), 1);
    // Lets anything the step set off come to its end before the fixture is destroyed.
    QVERIFY(Idle(f));
}

// Supplies main() with an application object, which the widgets need. The .moc file is included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestCatalogue)
#include "TestCatalogue.moc"

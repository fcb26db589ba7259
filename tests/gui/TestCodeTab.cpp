/*
 * Drives the tab that rents phone numbers and shows the SMS codes sent to them, through a whole
 * client talking to a demo server, and checks what goes out and what the user sees. Each test
 * makes its own TClientFixture; most then run Ready to log in and load a known project list,
 * Choose to pick a project and RentScripted to rent numbers with a prepared reply. Results are
 * read from three places: the requests the server recorded, the tips, questions and links the
 * presenter recorded, and the controls and tasks of the tab. A reply has to be scripted, and an
 * answer to a question queued, before the press that leads to it. Ready forgets the traffic of the
 * login, so the request counts in the tests after it start from zero.
 */
#include "ClientFixture.h"
#include "DemoSms.h"
#include "PluginRecorder.h"
#include "WheelStep.h"

#include "account/UserInfo.h"
#include "core/Des.h"
#include "core/DllImport.h"
#include "extract/structutil.h"
#include "gui/LinkLabel.h"
#include "gui/UpDown.h"
#include "numbers/ProjectList.h"
#include "numbers/ProjectPicker.h"
#include "numbers/RentPanel.h"
#include "numbers/TaskList.h"
#include "numbers/framecode.h"
#include "numbers/frmOne.h"
#include "numbers/frmmobtask.h"
#include "platform/ProfileFile.h"
#include "shell/frmlogin.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QToolButton>
#include <QWindow>

#include <algorithm>

namespace {

// The projects of the reply that the code tab's description takes as its example: a receive-only project, whose
// line ends in a backquote, and a receive-and-send project.
const std::string ExampleList = "2\r\n"
                                "15`项目甲`reg.htm`0.5`0`1`说明甲`\r\n"
                                "16`项目乙`http://reg.htm`1`2`1`说明乙`10690001,10690002";
// Two receive-only projects besides.
const std::string TwoProjects = "2\r\n"
                                "16`项目乙`http://reg.htm`1`2`1`说明乙`10690001,10690002\r\n"
                                "17`项目丙`Reg/Page.htm`0.5`0`0`说明丙`";

// Logs in, then has the code tab load the given project list.
bool Ready(TClientFixture& f, const std::string& projects = TwoProjects) {
    if (!LogIn(f))
        return false;
    // Links opened logged in are compared with a text that contains the password, so the context
    // must hold the demo password before such a link is clicked.
    f.Context().UserInfo.pwd = QString::fromLatin1(TDemoModel::DemoPassword);
    // Scripted only after the login, because the login loads a project list of its own and would
    // use up this reply.
    f.server.ScriptReplies("getfavpro", {projects});
    Tfrmcode* code = f.Code();
    // Emptied so that the wait for a count above zero can only be met by the list asked for here,
    // not by the one loaded at login.
    Named<QComboBox>(code, "cbopro")->clear();
    code->GetFavProlist(0, QString());
    // A filled combo is not yet the end of the request: the second wait lets the client take input
    // again, so that the first click of the test is not lost.
    const bool loaded = QTest::qWaitFor([code] { return Named<QComboBox>(code, "cbopro")->count() > 0; }, 5000) &&
                        QTest::qWaitFor([&f] { return !f.InputBlocked(); }, 5000);
    // Forgets the requests and messages of the login and the load; the tests rely on this when
    // they wait for request number 1 or expect a count of zero.
    f.server.ClearRequests();
    f.presenter.Clear();
    return loaded;
}

// The user picks entry index of the project combo.
void Choose(Tfrmcode* code, int index) {
    // Setting the index from code does not make a QComboBox emit activated, which it keeps for the
    // user's own choice. The tab shows a project's details on that signal, so it is emitted by
    // hand after the index is in place.
    Named<QComboBox>(code, "cbopro")->setCurrentIndex(index);
    emit Named<QComboBox>(code, "cbopro")->activated(index);
}

// Collects the full targets of the recorded requests with the given action, in the order the
// server holds them. Comparing the result with a one-element list therefore checks the exact text
// and also that the request was sent just once.
QStringList Targets(TClientFixture& f, const QString& action) {
    QStringList list;
    for (const auto& r : f.server.Requests())
        if (r.Param("action") == action.toStdString())
            list << QString::fromStdString(r.target);
    return list;
}

// Builds the start of a request target as the client is expected to write it, parameter order
// included. The token is read from the context at the time of the call, so this is of use only
// after a login.
QString Prefix(TClientFixture& f, const QString& action) {
    return QStringLiteral("/http.aspx?action=%1&uid=demo&token=%2&").arg(action, f.Context().UserInfo.token);
}

// The page of a logged-in link the presenter opened.
QString OpenedPage(TClientFixture& f) {
    // With nothing opened the index is -1, for which value() gives an empty string instead of
    // failing; the test then ends in the message below.
    const QString url = f.presenter.opened.value(f.presenter.opened.size() - 1);
    const QString head = f.Base() + QStringLiteral("ref.aspx?q=");
    // The address is put into the result, so that a failed comparison prints what was opened
    // instead.
    if (!url.startsWith(head))
        return QStringLiteral("not a logged-in link: ") + url;
    // What follows the head is hex text; decrypted it reads as user, password and page joined by
    // bars, for instance demo|demo123|/auth/level.aspx.
    return DesDecryptHex(url.mid(head.size()), "lorem93k");
}

// Scripts the getinfo reply, presses "获取号码" and waits until the reply has been handled.
// The count asked for is that of the numbers in the reply, as the service never gives more than asked.
bool RentScripted(TClientFixture& f, const std::string& reply) {
    f.server.ScriptReplies("getinfo", {reply});
    // The numbers stand before the bar, separated by semicolons: "13800000001;13800000002|1" sets
    // the count to 2, and "13800000004;;|OK" to 3, as blank parts count too. A reply without a
    // bar, such as "no_data", or with the bar in front, such as "|x", leaves the count edit as the
    // test set it.
    const qsizetype bar = QString::fromStdString(reply).indexOf(u'|');
    if (bar > 0)
        Named<QLineEdit>(f.Code(), "edtnum")->setText(
            QString::number(QString::fromStdString(reply).left(bar).split(u';').size()));
    // WaitForRequests is given a total, not a number of new requests, so those recorded before the
    // click have to be added.
    const size_t before = f.server.RequestCount();
    Named<QPushButton>(f.Code(), "btnget")->click();
    // The wait for the request comes first, which rules out that a ReplyHandled left true by an
    // earlier request ends the second wait too soon. Input must be free again as well, since the
    // tests go on clicking straight after this.
    return f.server.WaitForRequests(before + 1, 5000) &&
           QTest::qWaitFor([&f] { return f.Context().ReplyHandled && !f.InputBlocked(); }, 5000);
}

// Counts how often a window is shown and hidden.
class TShowCounter final : public QObject {
public:
    // Counting starts with the construction, so a window that is already up adds nothing for its
    // first appearance. Qt removes the filter by itself when the counter is destroyed.
    explicit TShowCounter(QWidget* watched) { watched->installEventFilter(this); }
    int shows = 0;
    int hides = 0;

protected:
    // Only looks at the events and passes them on: the base class returns false, so the watched
    // window still handles its own showing and hiding.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            ++shows;
        else if (event->type() == QEvent::Hide)
            ++hides;
        return QObject::eventFilter(watched, event);
    }
};

// Gives the object names in list order, so one comparison covers the naming, the order and the
// number of tasks.
QStringList Names(const QList<Tframemob*>& tasks) {
    QStringList names;
    for (const Tframemob* t : tasks)
        names << t->objectName();
    return names;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot whose name ends in _data supplies the rows
// for the test of the same name. A new test has to be declared here to be run.
class TestCodeTab final : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and each data row. The client's settings are global, so without the
    // reset a choice made in one test would carry over into the next.
    void init() { ClientSettings = TClientSettings(); }
    void layoutAndStart();
    void projectList_data();
    void projectList();
    void searchRequests_data();
    void searchRequests();
    void projectInformationAndLinks();
    void rentRequest_data();
    void rentRequest();
    void rentWithoutProject();
    void getinfoReplies_data();
    void getinfoReplies();
    void tasksNamedOrderedAndCopied();
    void countEdit_data();
    void countEdit();
    void countTypedAsMeant();
    void countKeysAndSteps();
    void getOneDialog();
    void releaseAll();
    void releaseAndBlacklistReplies_data();
    void releaseAndBlacklistReplies();
    void accountFiguresReachCodeTab_data();
    void accountFiguresReachCodeTab();
    void codeTabActivationLoadsList();
    void informationPage();
    void firstUseGuideOnce();
    void guideClosesWhenTasksMove();
    void wheelScrollsTaskArea();
    void projectsOfTheServiceListed();
    void stayOnTopKeepsTaskAreaInStep();
    void wheelOverChoices_data();
    void wheelOverChoices();
    void numbersFromTheServiceGetTheirSms();
    void letterCodesWholeWithTheDefaults();
};

// Reads the tab as it stands after Create, without a login: captions, limits and list sizes first,
// then the link between the province and the city combo.
void TestCodeTab::layoutAndStart() {
    TClientFixture f;
    f.Create();
    Tfrmcode* code = f.Code();
    QVERIFY(code);
    QCOMPARE(code->parentWidget(), f.Named<QWidget>("tabcode"));
    // Every control carries its name.
    for (const char* name : {"t",       "Label1",  "cbopro", "edtkey", "btnsearch", "imglink", "linklbl", "lblzk",
                             "Label7",  "chklock", "Label4", "cbpro",  "Label5",    "cbcity",  "Label6",  "cbways",
                             "Label2",  "edtnum",  "upnum",  "Label3", "cbocr",     "btnget",  "btnfree", "btngetone",
                             "Button1", "pnltask", "sbbox",  "Panel1", "GroupBox1", "lblinfo"})
        QVERIFY2(code->findChild<QWidget*>(QLatin1String(name)), name);
    // The projects come from the service after a login, so here the combo has not even a summary
    // line.
    QCOMPARE(Named<QComboBox>(code, "cbopro")->count(), 0);
    QVERIFY(Named<TLinkLabel>(code, "imglink")->isHidden() && Named<TLinkLabel>(code, "linklbl")->isHidden());
    QCOMPARE(Named<QLineEdit>(code, "edtkey")->placeholderText(), QStringLiteral("搜索项目关键词"));
    QCOMPARE(Named<QPushButton>(code, "btnsearch")->text(), QStringLiteral("搜   索"));
    QCOMPARE(Named<QLabel>(code, "lblzk")->text(), QStringLiteral("您当前享有的折扣："));
    QCOMPARE(Named<QGroupBox>(code, "GroupBox1")->title(), QStringLiteral("项目提示"));
    QCOMPARE(Named<QLineEdit>(code, "edtnum")->text(), QStringLiteral("1"));
    // Two digits let the user type up to 99 although the arrows stop at 10; the check of a larger
    // count happens when the edit is left or the rent is pressed, as countEdit and
    // countTypedAsMeant show.
    QCOMPARE(Named<QLineEdit>(code, "edtnum")->maxLength(), 2);
    QCOMPARE(Named<TUpDown>(code, "upnum")->Min(), 1);
    QCOMPARE(Named<TUpDown>(code, "upnum")->Max(), 10);
    QCOMPARE(Named<QComboBox>(code, "cbways")->count(), 2);
    QCOMPARE(Named<QComboBox>(code, "cbways")->itemText(1), QStringLiteral("排除选定的地区"));
    QCOMPARE(Named<QComboBox>(code, "cbocr")->itemText(4), QStringLiteral("170虚拟运营商"));
    // The first entry is "不限", which leaves 34 for the provinces.
    QCOMPARE(Named<QComboBox>(code, "cbpro")->count(), 35);
    QCOMPARE(Named<QComboBox>(code, "cbcity")->count(), 1);
    QCOMPARE(Named<QFrame>(code, "Panel1")->width(), 185);
    QCOMPARE(Named<QFrame>(code, "t")->height(), 92);
    // The get-one dialog exists from the start.
    QVERIFY(FrmGetOne);
    QCOMPARE(FrmGetOne->windowTitle(), QStringLiteral("获取指定号码"));
    QCOMPARE(FrmGetOne->size(), QSize(300, 102));

    // Choosing a province fills the cities; "不限" again leaves only "不限".
    Named<QComboBox>(code, "cbpro")->setCurrentIndex(Named<QComboBox>(code, "cbpro")->findText(QStringLiteral("河北省")));
    // "不限" and eleven cities, from 石家庄市 at index 1 to 衡水市 at index 11.
    QCOMPARE(Named<QComboBox>(code, "cbcity")->count(), 12);
    QCOMPARE(Named<QComboBox>(code, "cbcity")->itemText(1), QStringLiteral("石家庄市"));
    QCOMPARE(Named<QComboBox>(code, "cbcity")->itemText(11), QStringLiteral("衡水市"));
    Named<QComboBox>(code, "cbcity")->setCurrentIndex(11);
    // A city's id is not its place in the combo: 衡水市 is entry 11 but has id 13, and it is the id
    // that a rent sends as cy.
    QCOMPARE(code->RentPanel().SelectedCityId(), 13);
    Named<QComboBox>(code, "cbpro")->setCurrentIndex(Named<QComboBox>(code, "cbpro")->findText(QStringLiteral("北京市")));
    QCOMPARE(Named<QComboBox>(code, "cbcity")->count(), 2);
    // A new province puts the city back to "不限", so the city chosen in 河北省 is not kept along with
    // 北京市; the id read below is 0 accordingly.
    QCOMPARE(Named<QComboBox>(code, "cbcity")->currentIndex(), 0);
    QCOMPARE(code->RentPanel().SelectedProvinceId(), 1);
    QCOMPARE(code->RentPanel().SelectedCityId(), 0);
    Named<QComboBox>(code, "cbpro")->setCurrentIndex(0);
    QCOMPARE(Named<QComboBox>(code, "cbcity")->count(), 1);
    QCOMPARE(code->RentPanel().SelectedProvinceId(), 0);
}

// An answer of 0 means that no question is expected, and an empty opened that no link is. The
// replies that cannot be read as a list must end like an empty one, in the single entry "暂无记录".
void TestCodeTab::projectList_data() {
    QTest::addColumn<std::string>("reply");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("opened");
    QTest::newRow("example") << ExampleList << "" << QStringList{"共有2个项目", "项目甲 (收短信)", "项目乙 (收发短信)"}
                             << 0 << "";
    // Type 5 is none of the known types: the project is still listed, with nothing between the
    // brackets.
    QTest::newRow("unknown type") << std::string("1\n9`项目丁`x`1`5`0`说明`") + "`"
                                  << "" << QStringList{"共有1个项目", "项目丁 ()"} << 0 << "";
    QTest::newRow("zero") << std::string("0") << "" << QStringList{"暂无记录"} << 0 << "";
    QTest::newRow("not a list") << std::string("abc") << "" << QStringList{"暂无记录"} << 0 << "";
    // A key of blanks counts as no key, so the empty result brings no question about adding a
    // project.
    QTest::newRow("blank key asks nothing") << std::string("0") << "   " << QStringList{"暂无记录"} << 0 << "";
    // Only an empty result for a real key leads to the question; OK opens the page for adding a
    // project, logged in, while Cancel in the next row opens nothing.
    QTest::newRow("search found nothing, OK") << std::string("0") << "xyz" << QStringList{"暂无记录"}
                                              << int(MsgAnswerOk) << "demo|demo123|/User/Add_project.aspx";
    QTest::newRow("search found nothing, Cancel")
        << std::string("abc") << "xyz" << QStringList{"暂无记录"} << int(MsgAnswerCancel) << "";
}

// Loads a second list over the one from Ready and compares the combo, the parsed projects, the
// question and the opened link with the row.
void TestCodeTab::projectList() {
    QFETCH(std::string, reply);
    QFETCH(QString, key);
    QFETCH(QStringList, items);
    QFETCH(int, answer);
    QFETCH(QString, opened);
    TClientFixture f;
    f.Create();
    QVERIFY(Ready(f));
    Tfrmcode* code = f.Code();
    // A project is chosen first so that its link is on screen; otherwise the later check that the
    // reload hides the link would pass without proving anything.
    Choose(code, 1);
    QVERIFY(Named<TLinkLabel>(code, "linklbl")->isVisible());
    Named<QLineEdit>(code, "edtkey")->setText(key);
    // Queued ahead of the load, because the question comes up while the reply is being handled and
    // needs its answer there.
    if (answer)
        f.presenter.answers.enqueue(answer);
    f.server.ScriptReplies("getfavpro", {reply});
    // The flag is still true from the load in Ready. Cleared here, it turns true again only with
    // this reply, which makes it usable as the end of the wait.
    f.Context().FavProLoaded = false;
    code->GetFavProlist(0, QString());
    QTRY_VERIFY(f.Context().FavProLoaded);
    QStringList shown;
    for (int i = 0; i < Named<QComboBox>(code, "cbopro")->count(); ++i)
        shown << Named<QComboBox>(code, "cbopro")->itemText(i);
    QCOMPARE(shown, items);
    QCOMPARE(Named<QComboBox>(code, "cbopro")->currentIndex(), 0);
    // The combo has one entry more than there are projects, its summary line: three entries stand
    // for two projects. "暂无记录" is an entry with no project behind it.
    QCOMPARE(code->Picker().Projects().size(), items.value(0).startsWith(QStringLiteral("共有")) ? items.size() - 1 : 0);
    QVERIFY(Named<TLinkLabel>(code, "linklbl")->isHidden() && Named<TLinkLabel>(code, "imglink")->isHidden());
    QCOMPARE(f.presenter.Texts(),
             answer ? QStringList{QStringLiteral("没有相关的项目，是否立即添加一个项目？")} : QStringList());
    if (answer)
        QCOMPARE(f.presenter.shown[0].kind, int(MsgQuestion));
    if (opened.isEmpty())
        QVERIFY(f.presenter.opened.isEmpty());
    else
        QCOMPARE(OpenedPage(f), opened);
    if (items.size() > 1 && reply == ExampleList) {
        // The line of a receive-only project ends after the description, so its list of receiving
        // numbers is empty.
        QCOMPARE(code->Picker().Projects()[0].RecvMob, QString());
        // An address that already has its scheme is kept as it is; projectInformationAndLinks
        // covers one without.
        QCOMPARE(code->Picker().Projects()[1].PUrl(), QStringLiteral("http://reg.htm"));
        QCOMPARE(code->Picker().Projects()[1].RecvMob, QStringLiteral("10690001,10690002"));
    }
}

// A key that is left after trimming goes out with type=1, percent-encoded as UTF-8; without one
// the request is type=0 with an empty key, which asks for the whole list.
void TestCodeTab::searchRequests_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enter");
    QTest::addColumn<QString>("params");
    QTest::newRow("button") << "喵喵" << false << "type=1&key=%E5%96%B5%E5%96%B5";
    QTest::newRow("enter") << " 约车 " << true << "type=1&key=%E7%BA%A6%E8%BD%A6";
    QTest::newRow("blanks by enter") << "   " << true << "type=0&key=";
    QTest::newRow("empty") << "" << false << "type=0&key=";
    // A plus sign left as it is would reach the server as a blank, so "C++" has to travel as
    // C%2B%2B.
    QTest::newRow("plus") << "C++" << false << "type=1&key=C%2B%2B";
    // Unescaped, the ampersand would end the key after "a" and add a second type parameter that
    // contradicts the first.
    QTest::newRow("a parameter of its own") << "a&type=0" << true << "type=1&key=a%26type%3D0";
    // A bare # would start the fragment and cut off the rest of the address, and a bare % would be
    // taken for the start of an escape.
    QTest::newRow("fragment and escapes")
        << QStringLiteral("喵&x=1#+%") << false << "type=1&key=%E5%96%B5%26x%3D1%23%2B%25";
    QTest::newRow("percent") << "100%" << false << "type=1&key=100%25";
}

// Sends the search by Return or by the button and checks it twice: as the raw target the client
// wrote, and as the parameters the server read from it.
void TestCodeTab::searchRequests() {
    QFETCH(QString, typed);
    QFETCH(bool, enter);
    QFETCH(QString, params);
    TClientFixture f;
    f.Create();
    QVERIFY(Ready(f));
    Tfrmcode* code = f.Code();
    // With no reply scripted the demo service answers from its own data, which is why a search for
    // 喵喵 can find a project that is not in TwoProjects.
    f.server.ClearScripts();
    Named<QLineEdit>(code, "edtkey")->setText(typed);
    if (enter)
        QTest::keyClick(Named<QLineEdit>(code, "edtkey"), Qt::Key_Return);
    else
        QTest::mouseClick(Named<QPushButton>(code, "btnsearch"), Qt::LeftButton);
    QVERIFY(f.server.WaitForRequests(1, 5000));
    QCOMPARE(Targets(f, "getfavpro"), QStringList{Prefix(f, "getfavpro") + params});
    // The server reads the key as typed, blanks at the ends aside.
    const auto request = f.server.Requests().front();
    QCOMPARE(QString::fromStdString(request.Param("key")), typed.trimmed());
    // The key "a&type=0" is the case this is for: if it leaked into the query, the server would
    // count two type parameters.
    QCOMPARE(request.params.count("type"), size_t(1));
    QTRY_VERIFY(!f.InputBlocked());
    if (typed.contains(QStringLiteral("喵喵")))
        QCOMPARE(Named<QComboBox>(code, "cbopro")->itemText(1), QStringLiteral("喵喵约车 (收短信)"));
}

// Follows the information panel and the two links through a choice, the summary line, a selection
// set by the program and a reload.
void TestCodeTab::projectInformationAndLinks() {
    TClientFixture f;
    f.Create();
    QVERIFY(Ready(f));
    Tfrmcode* code = f.Code();
    Choose(code, 2);
    // Entry 2 is the second project of TwoProjects, as entry 0 is the summary line. The lines are
    // separated by "\n\r", in this order, and the last one ends with it too.
    QCOMPARE(Named<QLabel>(code, "lblinfo")->text(),
             QStringLiteral("项目ID：17\n\r项目名称 :项目丙\n\r项目单价 :0.5\n\r项目说明 :说明丙\n\r"));
    QVERIFY(Named<TLinkLabel>(code, "linklbl")->isVisible() && Named<TLinkLabel>(code, "imglink")->isVisible());
    QCOMPARE(Named<TLinkLabel>(code, "linklbl")->toolTip(), QStringLiteral("http://Reg/Page.htm"));
    QTest::mouseClick(Named<TLinkLabel>(code, "linklbl"), Qt::LeftButton);
    QTest::mouseClick(Named<TLinkLabel>(code, "imglink"), Qt::LeftButton);
    // The text link and the picture link both open the project's address, so two clicks give the
    // same entry twice.
    QCOMPARE(f.presenter.opened, (QStringList{"http://Reg/Page.htm", "http://Reg/Page.htm"}));
    // The summary line clears the panel and hides the link.
    Choose(code, 0);
    QCOMPARE(Named<QLabel>(code, "lblinfo")->text(), QString());
    QVERIFY(Named<TLinkLabel>(code, "linklbl")->isHidden() && Named<TLinkLabel>(code, "imglink")->isHidden());
    // The program setting the selection shows nothing.
    Named<QComboBox>(code, "cbopro")->setCurrentIndex(1);
    QCOMPARE(Named<QLabel>(code, "lblinfo")->text(), QString());
    Choose(code, 1);
    QVERIFY(Named<QLabel>(code, "lblinfo")->text().startsWith(QStringLiteral("项目ID：16\n\r")));
    // A reload starts the list again with no project chosen: nothing describes one, and the link goes.
    code->GetFavProlist(0, QString());
    // Project 1 was chosen just before, so the index reaches 0 only when the reloaded list is in
    // place.
    QTRY_COMPARE(Named<QComboBox>(code, "cbopro")->currentIndex(), 0);
    QTRY_VERIFY(!f.InputBlocked());
    QCOMPARE(Named<QLabel>(code, "lblinfo")->text(), QString());
    QVERIFY(Named<TLinkLabel>(code, "linklbl")->isHidden());
    // The discount explanation is a page of the service, opened logged in.
    f.presenter.opened.clear();
    QTest::mouseClick(Named<TLinkLabel>(code, "Label7"), Qt::LeftButton);
    QCOMPARE(OpenedPage(f), QStringLiteral("demo|demo123|/auth/level.aspx"));
}

// way and carrier are combo indexes, which go out unchanged as way and cr. Province and city are
// chosen by name and go out as ids, with "不限" as 0.
void TestCodeTab::rentRequest_data() {
    QTest::addColumn<QString>("province");
    QTest::addColumn<QString>("city");
    QTest::addColumn<int>("way");
    QTest::addColumn<int>("carrier");
    QTest::addColumn<bool>("lock");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("params");
    QTest::newRow("example") << "广东省"
                             << "深圳市" << 0 << 0 << false << "3"
                             << "pid=16&lock=0&size=3&mobile=&cr=0&pr=19&cy=199&way=0";
    QTest::newRow("province only") << "广东省"
                                   << "不限" << 0 << 0 << false << "1"
                                   << "pid=16&lock=0&size=1&mobile=&cr=0&pr=19&cy=0&way=0";
    QTest::newRow("exclude, unicom, lock") << "河北省"
                                           << "衡水市" << 1 << 3 << true << "10"
                                           << "pid=16&lock=1&size=10&mobile=&cr=3&pr=3&cy=13&way=1";
    // A count of 0 is sent as size=1, as is an empty one in the last row. 台湾省 covers the far end
    // of the provinces with id 34 and its city with id 345.
    QTest::newRow("taiwan, virtual, zero count") << "台湾省"
                                                 << "台湾" << 0 << 4 << false << "0"
                                                 << "pid=16&lock=0&size=1&mobile=&cr=4&pr=34&cy=345&way=0";
    QTest::newRow("anywhere, empty count") << "不限"
                                           << "不限" << 0 << 0 << false << ""
                                           << "pid=16&lock=0&size=1&mobile=&cr=0&pr=0&cy=0&way=0";
}

// Sets the filters as a user would and compares the whole query, so a changed order of parameters
// fails here as well as a wrong value.
void TestCodeTab::rentRequest() {
    QFETCH(QString, province);
    QFETCH(QString, city);
    QFETCH(int, way);
    QFETCH(int, carrier);
    QFETCH(bool, lock);
    QFETCH(QString, count);
    QFETCH(QString, params);
    TClientFixture f;
    f.Create();
    QVERIFY(Ready(f));
    Tfrmcode* code = f.Code();
    Choose(code, 1);
    Named<QComboBox>(code, "cbpro")->setCurrentIndex(Named<QComboBox>(code, "cbpro")->findText(province));
    // The city has to follow the province, because choosing a province refills this combo and
    // would undo an earlier choice.
    Named<QComboBox>(code, "cbcity")->setCurrentIndex(Named<QComboBox>(code, "cbcity")->findText(city));
    Named<QComboBox>(code, "cbways")->setCurrentIndex(way);
    Named<QComboBox>(code, "cbocr")->setCurrentIndex(carrier);
    Named<QCheckBox>(code, "chklock")->setChecked(lock);
    Named<QLineEdit>(code, "edtnum")->setText(count);
    // The reply has no bar, so RentScripted does not overwrite the count set above, and it makes
    // no tasks.
    QVERIFY(RentScripted(f, "no_data"));
    QCOMPARE(Targets(f, "getinfo"), QStringList{Prefix(f, "getinfo") + params});
    // The filters keep the user's choice after a request.
    QCOMPARE(Named<QComboBox>(code, "cbocr")->currentIndex(), carrier);
    QCOMPARE(Named<QComboBox>(code, "cbcity")->currentText(), city);
}

// Covers the two ways of having no project, the summary line and an entry with no project behind
// it, for both rent buttons. Neither may reach the server.
void TestCodeTab::rentWithoutProject() {
    TClientFixture f;
    f.Create();
    QVERIFY(Ready(f));
    Tfrmcode* code = f.Code();
    Choose(code, 0);
    Named<QPushButton>(code, "btnget")->click();
    QCOMPARE(f.presenter.TipTexts(), QStringList{QStringLiteral("还没有选择项目，请选择项目后再继续操作！")});
    QCOMPARE(f.presenter.tips[0].ms, 1000);
    QVERIFY(f.presenter.tips[0].center);
    // A stale entry past the loaded projects.
    Named<QComboBox>(code, "cbopro")->addItem(QStringLiteral("stale"));
    // TwoProjects fills the entries 0 to 2, so the added one is entry 3, which would stand for a
    // third project that was not loaded.
    Named<QComboBox>(code, "cbopro")->setCurrentIndex(Named<QComboBox>(code, "cbopro")->count() - 1);
    Named<QPushButton>(code, "btnget")->click();
    QCOMPARE(f.presenter.TipTexts().last(), QStringLiteral("项目不存在，请重新选择！"));
    Named<QPushButton>(code, "btngetone")->click();
    QCOMPARE(f.presenter.TipTexts().last(), QStringLiteral("项目不存在，请重新选择！"));
    QVERIFY(!FrmGetOne->isVisible());
    // Requests go out without blocking the test, so a wrong one needs a moment to arrive before a
    // count of zero means anything.
    QTest::qWait(100);
    QCOMPARE(f.server.RequestCount(), size_t(0));
}

// Replies that bring no numbers, each with the tip and the time in milliseconds it stays up.
void TestCodeTab::getinfoReplies_data() {
    QTest::addColumn<std::string>("reply");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<int>("ms");
    QTest::newRow("limit")
        << std::string("max_count_disable")
        << "已达到最大号码获取数：任务结束后号码仍被占用，请点击“释放号码”或“释放所有”释放号码后再获取" << 2000;
    QTest::newRow("no numbers") << std::string("no_data")
                                << "此项目系统暂时缺号，请联系客服或者稍后再试，系统不定时更新号码! " << 2000;
    QTest::newRow("unknown number") << std::string("mobile_notexists") << "指定的号码不存在于系统中！" << 2000;
    QTest::newRow("busy number") << std::string("mobile_busy") << "指定的号码繁忙，请稍后再试！！" << 2000;
    // The replies are matched with their case: "NO_DATA" is not "no_data" and gets the general
    // error with its shorter time.
    QTest::newRow("anything else") << std::string("NO_DATA") << "获取号码发生了错误，请稍后再试！" << 1000;
    QTest::newRow("failed request") << std::string() << "获取号码发生了错误，请稍后再试！" << 1000;
    QTest::newRow("server page") << std::string("Server Error") << "获取号码发生了错误，请稍后再试！" << 1000;
    // For a reply that starts with message, the text after the bar is shown to the user as it is.
    QTest::newRow("message") << std::string("message|余额不足") << "余额不足" << 1000;
}

// Rents with a reply that gives no numbers and checks that a single tip is all that comes of it:
// no question, no task, no refresh of the account.
void TestCodeTab::getinfoReplies() {
    QFETCH(std::string, reply);
    QFETCH(QString, tip);
    QFETCH(int, ms);
    TClientFixture f;
    f.Create();
    QVERIFY(Ready(f));
    Tfrmcode* code = f.Code();
    Choose(code, 1);
    QVERIFY(RentScripted(f, reply));
    QCOMPARE(f.presenter.TipTexts(), QStringList{tip});
    QCOMPARE(f.presenter.tips[0].ms, ms);
    QVERIFY(f.presenter.tips[0].center);
    QVERIFY(f.presenter.shown.isEmpty());
    QVERIFY(code->Tasks().isEmpty());
    // Account figures are asked for after a rent that went through; the pause gives a request sent
    // by mistake the time to be recorded.
    QTest::qWait(100);
    QVERIFY(Targets(f, "getUserInfos").isEmpty());
}

// Follows the tasks through several rents. Tasks() keeps the order in which they were made, task1
// first, while the screen and the copied text run the other way, newest first.
void TestCodeTab::tasksNamedOrderedAndCopied() {
    TClientFixture f;
    TPluginRecorder plugin;
    f.Create();
    QVERIFY(Ready(f));
    Tfrmcode* code = f.Code();
    // Without this the first rent would also show the guide, and the plug-in calls compared below
    // would hold one more.
    code->TaskList().SetGuideNext(false);
    // Copying with no task yet gives a tip and leaves it at that.
    Named<QPushButton>(code, "Button1")->click();
    QCOMPARE(f.presenter.TipTexts(), QStringList{QStringLiteral("还没有获取号码！")});
    Choose(code, 1);
    Named<QCheckBox>(code, "chklock")->setChecked(true);
    plugin.Clear();
    QVERIFY(RentScripted(f, "13800000001;13800000002|1"));
    QCOMPARE(Names(code->Tasks()), (QStringList{"task1", "task2"}));
    // One call for each task made, both with 0; releaseAll shows the call with 1 that follows once
    // the tasks are gone.
    QCOMPARE(plugin.Kinds(), (QStringList{"HideWebUrl:0", "HideWebUrl:0"}));
    Tframemob* t1 = code->Tasks()[0];
    Tframemob* t2 = code->Tasks()[1];
    QCOMPARE(t1->edtmob->text(), QStringLiteral("13800000001"));
    QCOMPARE(t2->edtmob->text(), QStringLiteral("13800000002"));
    for (Tframemob* t : {t1, t2}) {
        QCOMPARE(t->sPid, QStringLiteral("16"));
        QCOMPARE(t->gb->title(), QStringLiteral("项目乙"));
        QVERIFY(t->block);
        // The taller frame belongs to a project that can also send; the receive-only project
        // further down gets 74.
        QCOMPARE(t->height(), 135);
        // The receiving numbers come from the project's line, "10690001,10690002", and the first
        // of them is preselected.
        QCOMPARE(t->cborecv->currentText(), QStringLiteral("10690001"));
    }
    // Newest first on screen.
    QTRY_VERIFY(t2->isVisible() && t1->isVisible());
    // The screen shows the newer task above the older one although it comes later in Tasks().
    QVERIFY(t2->geometry().bottom() < t1->geometry().top());
    // Renting changes the account: its figures are asked for.
    QTRY_COMPARE(Targets(f, "getUserInfos"), QStringList{Prefix(f, "getUserInfos")});

    f.presenter.Clear();
    Named<QPushButton>(code, "Button1")->click();
    // Newest first, joined by line breaks with none after the last number.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("13800000002\r\n13800000001"));
    QCOMPARE(f.presenter.TipTexts(), QStringList{QStringLiteral("号码已复制！")});

    // A receive-only project; the lock is read when the reply arrives.
    Choose(code, 2);
    Named<QCheckBox>(code, "chklock")->setChecked(false);
    // The refresh of the account figures blocks the input too, so its end is awaited before the
    // next press.
    QTRY_VERIFY(!f.InputBlocked());
    QVERIFY(RentScripted(f, "13800000003|OK"));
    QCOMPARE(Names(code->Tasks()), (QStringList{"task1", "task2", "task3"}));
    Tframemob* t3 = code->Tasks()[2];
    QCOMPARE(t3->height(), 74);
    QVERIFY(!t3->block);
    QCOMPARE(t3->gb->title(), QStringLiteral("项目丙"));
    QTRY_VERIFY(t3->isVisible());
    QVERIFY(t3->geometry().bottom() < t2->geometry().top());
    QTRY_COMPARE(Targets(f, "getUserInfos").size(), 2);

    // No numbers, but the figures are still refreshed.
    f.server.ClearRequests();
    // Nothing stands before the bar, so there are no numbers and still three tasks, yet this
    // counts as a rent that went through, unlike the refusals in getinfoReplies.
    QVERIFY(RentScripted(f, "|x"));
    QCOMPARE(code->Tasks().size(), 3);
    QTRY_COMPARE(Targets(f, "getUserInfos").size(), 1);
    // A blank entry makes no task: releasing it would release every number of the account.
    QVERIFY(RentScripted(f, "13800000004;;|OK"));
    QCOMPARE(Names(code->Tasks()), (QStringList{"task1", "task2", "task3", "task4"}));
}

// text is what stands in the edit when it is left, maximum the limit of the arrows, after what
// must stand there then. An empty tip means that none may appear.
void TestCodeTab::countEdit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("tip");
    QTest::newRow("zero") << "0" << 10 << "1"
                          << "";
    QTest::newRow("empty") << "" << 10 << "1"
                           << "";
    // Above the limit the count stays as typed and the limit is named; the rent refuses it.
    QTest::newRow("above the limit") << "7" << 3 << "7"
                                     << "获取数量不能超过3个，请重新输入！";
    QTest::newRow("above ten") << "12" << 10 << "12"
                               << "获取数量不能超过10个，请重新输入！";
    QTest::newRow("within") << "5" << 10 << "5"
                            << "";
    // Text set by the program gets past the filter on typed keys, so the check on leaving has to
    // cope with something that is no number; it falls back to 1.
    QTest::newRow("pasted text") << "ab" << 10 << "1"
                                 << "";
}

// Needs no login: the limit, which otherwise comes with the account figures, is set directly on
// the arrows.
void TestCodeTab::countEdit() {
    QFETCH(QString, text);
    QFETCH(int, maximum);
    QFETCH(QString, after);
    QFETCH(QString, tip);
    TClientFixture f;
    f.Create();
    Tfrmcode* code = f.Code();
    Named<TUpDown>(code, "upnum")->SetMax(maximum);
    Named<QLineEdit>(code, "edtnum")->setText(text);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    // The event is sent by hand, so the edit need not really have had the focus, and sendEvent
    // returns only after it has been handled, so the result can be read at once.
    QCoreApplication::sendEvent(Named<QLineEdit>(code, "edtnum"), &out);
    QCOMPARE(Named<QLineEdit>(code, "edtnum")->text(), after);
    QCOMPARE(f.presenter.TipTexts(), tip.isEmpty() ? QStringList() : QStringList{tip});
    // Another window taking the focus is no answer to the count.
    f.presenter.Clear();
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    // In the rows above the limit the edit still holds the refused count, so this would bring the
    // tip a second time if the reason for losing the focus were not looked at.
    QCoreApplication::sendEvent(Named<QLineEdit>(code, "edtnum"), &away);
    QCOMPARE(f.presenter.TipTexts(), QStringList());
}

// The count is typed as meant: the click that focuses it selects it, the edit keys work, and a count above the limit
// is refused at the rent with the limit named, never cut down.
void TestCodeTab::countTypedAsMeant() {
    TClientFixture f;
    f.Create();
    QVERIFY(Ready(f));
    Tfrmcode* code = f.Code();
    Choose(code, 1);
    auto* edit = Named<QLineEdit>(code, "edtnum");
    QCOMPARE(edit->text(), QStringLiteral("1"));
    // A widget gets the keyboard focus only in the active window, and the focus checks below
    // depend on it.
    f.Main()->activateWindow();
    QTRY_VERIFY(f.Main()->isActiveWindow());
    Click(edit);
    QTRY_VERIFY(edit->hasFocus());
    QTRY_COMPARE(edit->selectedText(), QStringLiteral("1"));
    // The click selected the 1, so the key replaces it; without the selection the edit would hold
    // two digits.
    QTest::keyClicks(edit, "3");
    QCOMPARE(edit->text(), QStringLiteral("3"));
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(edit->selectedText(), QStringLiteral("3"));
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("3"));
    QTest::keyClick(edit, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(edit->text(), QString());
    // 31 fits the two places of the edit but is above the limit of 10, so it is the rent that has
    // to refuse it.
    QTest::keyClicks(edit, "31");
    QCOMPARE(edit->text(), QStringLiteral("31"));
    f.presenter.Clear();
    Click(Named<QPushButton>(code, "btnget"));
    QCOMPARE(f.presenter.TipTexts(), QStringList{QStringLiteral("获取数量不能超过10个，请重新输入！")});
    QCOMPARE(edit->text(), QStringLiteral("31"));
    // The refusal brings the user back to the edit with the whole count selected, ready to be
    // typed over.
    QTRY_VERIFY(edit->hasFocus());
    QTRY_COMPARE(edit->selectedText(), QStringLiteral("31"));
    QTest::qWait(100);
    QCOMPARE(Targets(f, "getinfo"), QStringList());
    // What is typed now replaces the refused count.
    QTest::keyClicks(edit, "3");
    // The reply has no bar, so RentScripted leaves the typed 3 in place, and this is the count
    // that goes out as size=3.
    QVERIFY(RentScripted(f, "no_data"));
    QCOMPARE(Targets(f, "getinfo").size(), 1);
    QVERIFY(Targets(f, "getinfo")[0].contains(QStringLiteral("&size=3&")));
}

// Checks the edit on its own, keys first and then the arrows; there is no login and nothing is
// sent.
void TestCodeTab::countKeysAndSteps() {
    TClientFixture f;
    f.Create();
    Tfrmcode* code = f.Code();
    Named<QLineEdit>(code, "edtnum")->clear();
    // The letter, the hyphen and the blank are dropped one by one, which leaves the digits 1 and
    // 2.
    QTest::keyClicks(Named<QLineEdit>(code, "edtnum"), "a1-b 2");
    QCOMPARE(Named<QLineEdit>(code, "edtnum")->text(), QStringLiteral("12"));
    QTest::keyClick(Named<QLineEdit>(code, "edtnum"), Qt::Key_Backspace);
    QCOMPARE(Named<QLineEdit>(code, "edtnum")->text(), QStringLiteral("1"));
    // The edit holds a 1 at this point: the 2 still fits, the 3 and the 4 are beyond the two
    // places.
    QTest::keyClicks(Named<QLineEdit>(code, "edtnum"), "234");
    QCOMPARE(Named<QLineEdit>(code, "edtnum")->text(), QStringLiteral("12"));
    // The arrows step from what is typed, within the range.
    Named<TUpDown>(code, "upnum")->SetMax(10);
    Named<QLineEdit>(code, "edtnum")->setText(QStringLiteral("9"));
    // The step starts from the 9 set in the edit, not from a value the arrows kept: 9 becomes 10,
    // and the next press stays there.
    Named<TUpDown>(code, "upnum")->btnup->click();
    QCOMPARE(Named<QLineEdit>(code, "edtnum")->text(), QStringLiteral("10"));
    Named<TUpDown>(code, "upnum")->btnup->click();
    QCOMPARE(Named<QLineEdit>(code, "edtnum")->text(), QStringLiteral("10"));
    Named<QLineEdit>(code, "edtnum")->setText(QStringLiteral("2"));
    // Two presses from 2 give 1 and then 1 again, the lower end of the range.
    Named<TUpDown>(code, "upnum")->btndown->click();
    Named<TUpDown>(code, "upnum")->btndown->click();
    QCOMPARE(Named<QLineEdit>(code, "edtnum")->text(), QStringLiteral("1"));
}

// Takes the dialog for renting one given number through a missing project, a wrong number,
// success, a duplicate, another project and Cancel. It is one global window used again each time,
// so the test also checks what it keeps from one showing to the next.
void TestCodeTab::getOneDialog() {
    TClientFixture f;
    f.Create();
    QVERIFY(Ready(f));
    Tfrmcode* code = f.Code();
    TFrmGetOne* dialog = FrmGetOne;
    QVERIFY(dialog);
    // No project: a tip, no dialog.
    Named<QPushButton>(code, "btngetone")->click();
    QCOMPARE(f.presenter.TipTexts(), QStringList{QStringLiteral("还没有选择项目，请选择项目后再继续操作！")});
    QVERIFY(!dialog->isVisible());

    Choose(code, 1);
    // A count other than 1, so that size=1 in the request proves that the dialog does not use it.
    Named<QLineEdit>(code, "edtnum")->setText(QStringLiteral("5"));
    f.presenter.Clear();
    Named<QPushButton>(code, "btngetone")->click();
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->isModal());
    dialog->EdtNum->clear();
    // The blank and the letter are dropped, which leaves ten digits, one fewer than the numbers
    // used in these tests, and OK refuses them.
    QTest::keyClicks(dialog->EdtNum, "13800 00000a");
    QCOMPARE(dialog->EdtNum->text(), QStringLiteral("1380000000"));
    dialog->btnOK->click();
    QCOMPARE(f.presenter.TipTexts(), QStringList{QStringLiteral("号码不正确!")});
    QCOMPARE(f.presenter.tips[0].ms, 1000);
    QVERIFY(dialog->isVisible());
    // The refused number stays in the edit, selected, so that it can be corrected or typed over.
    QCOMPARE(dialog->EdtNum->selectedText(), QStringLiteral("1380000000"));
    QTest::qWait(50);
    QCOMPARE(f.server.RequestCount(), size_t(0));

    dialog->EdtNum->setText(QStringLiteral("13800000001"));
    f.server.ScriptReplies("getinfo", {"13800000001|OK"});
    dialog->btnOK->click();
    QVERIFY(!dialog->isVisible());
    QVERIFY(f.server.WaitForRequests(1, 5000));
    // One number, whatever the count edit says.
    QCOMPARE(Targets(f, "getinfo"),
             QStringList{Prefix(f, "getinfo") + "pid=16&lock=0&size=1&mobile=13800000001&cr=0&pr=0&cy=0&way=0"});
    // The task has to exist before the same number is tried again, because the duplicate is
    // recognised without asking the server.
    QTRY_COMPARE(code->Tasks().size(), 1);
    QTRY_COMPARE(Targets(f, "getUserInfos").size(), 1);
    QTRY_VERIFY(!f.InputBlocked());

    // The same number for the same project again: the dialog keeps it and says so.
    f.server.ClearRequests();
    f.presenter.Clear();
    Named<QPushButton>(code, "btngetone")->click();
    QVERIFY(dialog->isVisible());
    // The dialog opens with the number from last time, already selected.
    QCOMPARE(dialog->EdtNum->text(), QStringLiteral("13800000001"));
    QCOMPARE(dialog->EdtNum->selectedText(), QStringLiteral("13800000001"));
    dialog->btnOK->click();
    QCOMPARE(f.presenter.TipTexts(), QStringList{QStringLiteral("已存在相同项目号码,请更换号码或项目！")});
    QVERIFY(dialog->isVisible());
    dialog->btnCancel->click();
    QVERIFY(!dialog->isVisible());
    QTest::qWait(50);
    QCOMPARE(f.server.RequestCount(), size_t(0));

    // With another project the same number is accepted.
    Choose(code, 2);
    Named<QPushButton>(code, "btngetone")->click();
    f.server.ScriptReplies("getinfo", {"no_data"});
    // A duplicate is the same number for the same project: 13800000001 is held for project 16, and
    // here it is asked for project 17.
    dialog->btnOK->click();
    QVERIFY(!dialog->isVisible());
    QVERIFY(f.server.WaitForRequests(1, 5000));
    QCOMPARE(Targets(f, "getinfo"),
             QStringList{Prefix(f, "getinfo") + "pid=17&lock=0&size=1&mobile=13800000001&cr=0&pr=0&cy=0&way=0"});
    QTRY_VERIFY(!f.InputBlocked());
    // Cancel sends nothing, and a later OK elsewhere does not replay an old dialog.
    f.server.ClearRequests();
    Named<QPushButton>(code, "btngetone")->click();
    dialog->btnCancel->click();
    Named<QPushButton>(code, "btngetone")->click();
    dialog->EdtNum->setText(QStringLiteral("13800000002"));
    dialog->btnOK->click();
    QVERIFY(f.server.WaitForRequests(1, 5000));
    // Leaves time for a second request, which would show that the cancelled showing had still
    // reacted to this OK.
    QTest::qWait(100);
    QCOMPARE(Targets(f, "getinfo").size(), 1);
}

// Releases the tasks at one go: first with Cancel, which must change nothing, then with OK, which
// must clear the tab before the request goes out.
void TestCodeTab::releaseAll() {
    TClientFixture f;
    TPluginRecorder plugin;
    f.Create();
    QVERIFY(Ready(f));
    Tfrmcode* code = f.Code();
    Choose(code, 1);
    QVERIFY(RentScripted(f, "13800000001;13800000002|OK"));
    QTRY_COMPARE(Targets(f, "getUserInfos").size(), 1);
    QTRY_VERIFY(!f.InputBlocked());
    f.server.ClearRequests();
    f.presenter.Clear();
    plugin.Clear();
    f.presenter.answers.enqueue(MsgAnswerCancel);
    Named<QPushButton>(code, "btnfree")->click();
    QCOMPARE(f.presenter.Texts(), QStringList{QStringLiteral("释放号码会同时停止任务，是否释放所有号码？")});
    QCOMPARE(code->Tasks().size(), 2);
    QTest::qWait(50);
    QCOMPARE(f.server.RequestCount(), size_t(0));

    // Starts at -1 so that the 0 expected below proves two things: the request was started, and
    // the tasks were gone by then.
    qsizetype tasksWhenSent = -1;
    // Stands in front of the normal way of starting requests: it notes the number of tasks when
    // the release goes out, then passes the call on unchanged, so the request still reaches the
    // server.
    f.Context().SetRequestStarter([&](const QString& cmd, const QString& surl, int isleep, const TApiCall& about) {
        if (cmd == QStringLiteral("ReleaseMobile"))
            tasksWhenSent = code->Tasks().size();
        return f.Main()->findChild<TRequestController*>()->ExecCMD(cmd, surl, isleep, about);
    });
    f.presenter.answers.enqueue(MsgAnswerOk);
    Named<QPushButton>(code, "btnfree")->click();
    QCOMPARE(tasksWhenSent, 0);
    // The first rent's guide goes with its task.
    QCOMPARE(plugin.Kinds(), (QStringList{"CloseGuide", "HideWebUrl:1"}));
    QVERIFY(f.server.WaitForRequests(1, 5000));
    // An empty mobile parameter is the form that releases all the account's numbers; releasing a
    // single task sends its number here.
    QCOMPARE(Targets(f, "ReleaseMobile"), QStringList{Prefix(f, "ReleaseMobile") + "mobile="});
    QTRY_COMPARE(f.presenter.TipTexts(), QStringList{QStringLiteral("号码释放成功！")});
    QTRY_COMPARE(Targets(f, "getUserInfos").size(), 1);
    // Tasks() is empty at once, but the frames themselves disappear a little later, which is why
    // this waits.
    QTRY_VERIFY(code->findChildren<Tframemob*>().isEmpty());
}

// refresh tells whether the account figures are asked for afterwards, which happens only when the
// service confirms the action.
void TestCodeTab::releaseAndBlacklistReplies_data() {
    QTest::addColumn<bool>("blacklist");
    QTest::addColumn<std::string>("reply");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<int>("ms");
    QTest::addColumn<bool>("refresh");
    QTest::newRow("released") << false << std::string("OK") << "号码释放成功！" << 1000 << true;
    QTest::newRow("release refused") << false << std::string("FAIL") << "号码释放发生了错误，请重试！" << 2000 << false;
    QTest::newRow("release failed") << false << std::string() << "号码释放发生了错误，请重试！" << 2000 << false;
    QTest::newRow("blacklisted one") << true << std::string("1") << "加黑1个号码成功" << 1000 << true;
    // Zero is still a success and is named in the tip; text that is no number and negative
    // numbers, in the rows below, are failures.
    QTest::newRow("blacklisted none") << true << std::string("0") << "加黑0个号码成功" << 1000 << true;
    QTest::newRow("blacklist refused") << true << std::string("ERR") << "加黑号码失败" << 1000 << false;
    QTest::newRow("blacklist negative") << true << std::string("-2") << "加黑号码失败" << 1000 << false;
}

// Presses release or blacklist on a single task. The task goes at once and stays gone whatever the
// service answers; the answer decides only the tip and the refresh.
void TestCodeTab::releaseAndBlacklistReplies() {
    QFETCH(bool, blacklist);
    QFETCH(std::string, reply);
    QFETCH(QString, tip);
    QFETCH(int, ms);
    QFETCH(bool, refresh);
    TClientFixture f;
    f.Create();
    QVERIFY(Ready(f));
    Tfrmcode* code = f.Code();
    Choose(code, 2);
    QVERIFY(RentScripted(f, "13800000001|OK"));
    QTRY_COMPARE(Targets(f, "getUserInfos").size(), 1);
    QTRY_VERIFY(!f.InputBlocked());
    f.server.ClearRequests();
    f.presenter.Clear();
    const std::string action = blacklist ? "addIgnoreList" : "ReleaseMobile";
    f.server.ScriptReplies(action, {reply});
    // A guarded pointer, which turns null when the frame is deleted; a plain one could not be
    // checked after that.
    QPointer<Tframemob> task = code->Tasks().value(0);
    // Label5 blacklists and Label3 releases. The casts give both branches of the conditional the
    // same type.
    QTest::mouseClick(blacklist ? static_cast<QWidget*>(task->Label5) : static_cast<QWidget*>(task->Label3),
                      Qt::LeftButton);
    // Removed at once, before the service answers.
    QVERIFY(code->Tasks().isEmpty());
    QVERIFY(f.server.WaitForRequests(1, 5000));
    // Blacklisting is tied to a project, so it sends the pid and the number as mobiles, while a
    // release needs only the number.
    QCOMPARE(Targets(f, QString::fromStdString(action)),
             QStringList{Prefix(f, QString::fromStdString(action)) +
                         (blacklist ? "pid=17&mobiles=13800000001" : "mobile=13800000001")});
    QTRY_COMPARE(f.presenter.TipTexts(), QStringList{tip});
    QCOMPARE(f.presenter.tips[0].ms, ms);
    QTRY_VERIFY(!task);
    QTest::qWait(150);
    QCOMPARE(Targets(f, "getUserInfos").size(), refresh ? 1 : 0);
}

// The limit of the account caps the count, but the arrows do not go above 10: 3 stays 3, 50
// becomes 10, and 0 stays 0. The discount is compared as text: "10" reads as no discount, while
// "10.0" is shown as a figure.
void TestCodeTab::accountFiguresReachCodeTab_data() {
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<QString>("caption");
    QTest::newRow("small limit, no discount") << 3 << "10" << 3 << "您当前享有的折扣：无折扣";
    QTest::newRow("large limit") << 50 << "9.5" << 10 << "您当前享有的折扣：9.5折";
    QTest::newRow("ten") << 10 << "10.0" << 10 << "您当前享有的折扣：10.0折";
    QTest::newRow("no limit") << 0 << "8" << 0 << "您当前享有的折扣：8折";
}

// Changes the account on the server and has the client ask for the figures again, then checks what
// arrives on the tab and when the project list is loaded along with them.
void TestCodeTab::accountFiguresReachCodeTab() {
    QFETCH(int, limit);
    QFETCH(QString, discount);
    QFETCH(int, maximum);
    QFETCH(QString, caption);
    TClientFixture f;
    f.Create();
    QVERIFY(LogIn(f));
    Tfrmcode* code = f.Code();
    f.server.Model().UpdateAccount(TDemoModel::DemoUser, [&](TDemoAccount& a) {
        a.numberLimit = limit;
        a.discount = discount.toStdString();
    });
    f.server.ClearRequests();
    f.GetUserInfo();
    QTRY_COMPARE(Named<QLabel>(code, "lblzk")->text(), caption);
    QCOMPARE(Named<TUpDown>(code, "upnum")->Max(), maximum);
    QCOMPARE(Named<TUpDown>(code, "upnum")->Min(), 1);
    // The list was loaded at login: nothing more is asked.
    QTest::qWait(100);
    // The one request is the one for the figures themselves; a list that is already loaded is not
    // asked for a second time.
    QCOMPARE(f.server.RequestCount(), size_t(1));

    // While the list is not loaded, every refresh asks for it.
    f.Context().FavProLoaded = false;
    f.GetUserInfo();
    QTRY_VERIFY(f.Context().FavProLoaded);
    QCOMPARE(Targets(f, "getfavpro"), QStringList{Prefix(f, "getfavpro") + "type=0&key="});

    // A short reply changes nothing on the tab.
    f.server.ScriptReplies("getUserInfos", {"a;1;2;3;4"});
    f.GetUserInfo();
    // The maximum ends at 3, the fourth field of this reply, whichever limit the row had set
    // before, while the discount caption stays as it was.
    QTRY_COMPARE(Named<TUpDown>(code, "upnum")->Max(), 3);
    QCOMPARE(Named<QLabel>(code, "lblzk")->text(), caption);
}

// Coming back to the tab loads the list only while FavProLoaded is false; opening the project tab
// does not load it in either case.
void TestCodeTab::codeTabActivationLoadsList() {
    TClientFixture f;
    f.Create();
    QVERIFY(LogIn(f));
    f.server.ClearRequests();
    f.ShowTab("tabpro");
    f.ShowTab("tabcode");
    QTest::qWait(100);
    QVERIFY(Targets(f, "getfavpro").isEmpty());
    f.Context().FavProLoaded = false;
    f.ShowTab("tabpro");
    QTest::qWait(100);
    QVERIFY(Targets(f, "getfavpro").isEmpty());
    f.ShowTab("tabcode");
    // The project tab's first visit loads the catalogue alongside.
    QTRY_COMPARE(Targets(f, "getfavpro"), QStringList{Prefix(f, "getfavpro") + "type=0&key="});
    QTRY_VERIFY(f.Context().FavProLoaded);
    // The login is done without Ready here, so the list is the demo user's own with seven
    // projects.
    QCOMPARE(Named<QComboBox>(f.Code(), "cbopro")->itemText(0), QStringLiteral("共有7个项目"));
}

void TestCodeTab::informationPage() {
    // Made before the client, so that calls to the plug-in during the start are recorded as well.
    TPluginRecorder plugin;
    TClientFixture f;
    f.Create();
    QVERIFY(f.WaitServerChosen());
    // The server was chosen after the tab was made: its page comes with the choice.
    QTRY_COMPARE(plugin.Kinds(), QStringList{"ShowWebUrl"});
    QCOMPARE(plugin.calls[0].text, f.Base() + QStringLiteral("info/info.html"));
    // The page goes into the scroll area that later holds the tasks, which is why renting hides
    // it.
    QCOMPARE(plugin.calls[0].widget.data(), Named<QScrollArea>(f.Code(), "sbbox"));
    // A tab made once the server is known shows it at once.
    plugin.Clear();
    f.RecreateTabs();
    QCOMPARE(plugin.Kinds(), QStringList{"ShowWebUrl"});
    QCOMPARE(plugin.calls[0].widget.data(), Named<QScrollArea>(f.Code(), "sbbox"));
}

// The guide points at the number of the newest task; it closes for good once the tasks move under it, as a later
// rent moves them.
void TestCodeTab::guideClosesWhenTasksMove() {
    TPluginRecorder plugin;
    TClientFixture f;
    f.Create();
    Tfrmcode* code = f.Code();
    QVERIFY(Ready(f));
    Choose(code, 1);
    QVERIFY(RentScripted(f, "13800000001|OK"));
    QVERIFY(code->Tasks()[0]->bshowtip);
    QTRY_VERIFY(!f.InputBlocked());
    plugin.Clear();
    QVERIFY(RentScripted(f, "13800000002|OK"));
    // The order counts: the guide is closed before the new task moves the one it points at. No
    // second guide follows.
    QCOMPARE(plugin.Kinds(), (QStringList{"CloseGuide", "HideWebUrl:0"}));
    QVERIFY(!code->Tasks()[0]->bshowtip && !code->Tasks()[1]->bshowtip);
    // Removing a task closes nothing more.
    plugin.Clear();
    f.server.ScriptReplies("ReleaseMobile", {"OK"});
    // One of two tasks goes, so the area does not become empty and the information page is not
    // brought back either.
    code->Tasks()[1]->Label3Click();
    QCOMPARE(plugin.Kinds(), QStringList());
}

// The guide is armed for a new user, appears with the first rent and is then used up, for the
// running client as well as for the next start.
void TestCodeTab::firstUseGuideOnce() {
    TPluginRecorder plugin;
    TClientFixture f;
    f.Create();
    Tfrmcode* code = f.Code();
    QVERIFY(code->TaskList().GuideNext());
    QVERIFY(Ready(f));
    Choose(code, 1);
    plugin.Clear();
    QVERIFY(RentScripted(f, "13800000001;13800000002|OK"));
    // The guide goes on the last number of the reply.
    QCOMPARE(plugin.Kinds(), (QStringList{"HideWebUrl:0", "HideWebUrl:0", "GuideInfo:edtmob"}));
    // It points at the number edit of task2, the last number of the reply and so the uppermost
    // task on screen.
    QCOMPARE(plugin.calls.last().widget.data(), code->Tasks()[1]->edtmob);
    QCOMPARE(plugin.calls.last().text, QStringLiteral("点击此处即可复制“号码”"));
    QVERIFY(!code->Tasks()[0]->bshowtip);
    QVERIFY(code->Tasks()[1]->bshowtip);
    QVERIFY(!code->TaskList().GuideNext());
    // Written as soon as the guide has been shown, not when the client closes. A missing entry
    // would read as false and fail here.
    QVERIFY(TProfileFile(f.CfgPath()).ReadBool(QStringLiteral("config"), QStringLiteral("firsttip"), false));
    QTRY_VERIFY(!f.InputBlocked());
    // A logout ends it: it does not come back over the tasks after the next login.
    plugin.Clear();
    // The logout closes the guide but keeps the tasks, so the flag of the second one can still be
    // read afterwards.
    f.Logout();
    QCOMPARE(plugin.Kinds(), QStringList{"CloseGuide"});
    QVERIFY(!code->Tasks()[1]->bshowtip);
    QTRY_VERIFY(fmlogin && fmlogin->isVisible());
    TypeLogin(QString::fromLatin1(TDemoModel::DemoUser), QString::fromLatin1(TDemoModel::DemoPassword));
    QVERIFY(WaitLoggedIn(f));
    QVERIFY(!plugin.Kinds().contains(QStringLiteral("GuideInfo:edtmob")));
    // Nor does a later rent bring it.
    Choose(code, 1);
    plugin.Clear();
    QVERIFY(RentScripted(f, "13800000003|OK"));
    QCOMPARE(plugin.Kinds(), QStringList{"HideWebUrl:0"});
    // The next start never arms it.
    f.Destroy();
    f.Create();
    // A second client of the same fixture, made after the guide was shown, starts with it switched
    // off.
    QVERIFY(!f.Code()->TaskList().GuideNext());
}

void TestCodeTab::wheelScrollsTaskArea() {
    TClientFixture f;
    f.Create();
    QVERIFY(Ready(f));
    Tfrmcode* code = f.Code();
    Choose(code, 1);
    // Six frames of 135 pixels make 810 in all, enough to exceed the visible area and give the
    // scroll bar a range.
    QVERIFY(RentScripted(f, "13800000001;13800000002;13800000003;13800000004;13800000005;13800000006|OK"));
    QScrollBar* bar = Named<QScrollArea>(code, "sbbox")->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), 0);
    // Anywhere on the tab: one line down towards the user, one line up away from the user.
    WheelStep(Named<QLabel>(Named<QFrame>(code, "t"), "Label1"), -120);
    // A step of 120 is one notch of the wheel and moves the bar by exactly one single step;
    // negative is towards the user.
    QCOMPARE(bar->value(), bar->singleStep());
    WheelStep(Named<QLabel>(code, "lblinfo"), -120);
    QCOMPARE(bar->value(), 2 * bar->singleStep());
    WheelStep(Named<QFrame>(code, "t"), 120);
    QCOMPARE(bar->value(), bar->singleStep());
}

// Builds the expected entries from the server's own data and compares them with the list loaded at
// login, so the test stays valid when the demo projects change.
void TestCodeTab::projectsOfTheServiceListed() {
    TClientFixture f;
    f.Create();
    QVERIFY(LogIn(f));
    // The demo user's favourites as the service keeps them, receive-only ones among them.
    QStringList expected;
    // Counted to make sure that the demo data really holds a receive-only project; without one the
    // last check would say little.
    int receiveOnly = 0;
    f.server.Model().WithData([&](const TDemoData& d) {
        const std::vector<int>& ids = d.favourites.at(TDemoModel::DemoUser);
        expected << QStringLiteral("共有%1个项目").arg(ids.size());
        for (const int id : ids) {
            // The result is used without a test for the end, so the demo data must hold a project
            // for each favourite id.
            const auto p =
                std::find_if(d.projects.begin(), d.projects.end(), [id](const auto& p) { return p.id == id; });
            // The type is handed over as text, and ProtypeName gives the words shown in brackets.
            expected << QString::fromStdString(p->name) + QStringLiteral(" (") + ProtypeName(QString::number(p->type)) +
                            u')';
            receiveOnly += p->type == 0 ? 1 : 0;
        }
    });
    QVERIFY(receiveOnly > 0);
    Tfrmcode* code = f.Code();
    QStringList shown;
    for (int i = 0; i < Named<QComboBox>(code, "cbopro")->count(); ++i)
        shown << Named<QComboBox>(code, "cbopro")->itemText(i);
    QCOMPARE(shown, expected);
    // Receiving numbers and type have to agree both ways: a list that is empty for type 0, and one
    // that is not for any other type.
    for (const TFavPro& project : code->Picker().Projects())
        QCOMPARE(project.RecvMob.isEmpty(), project.Protype == 0);
}

// The first five combos belong to the tab itself, while cborecv sits in a task and so needs a rent
// first; the test rents for every row to have something to scroll.
void TestCodeTab::wheelOverChoices_data() {
    QTest::addColumn<QString>("combo");
    for (const char* name : {"cbopro", "cbpro", "cbcity", "cbways", "cbocr", "cborecv"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

// A wheel step over a choice the user is not working in scrolls the task area and leaves the choice as it is,
// whether it comes from the desktop or is sent by the program; once the user has clicked or tabbed into the
// choice, the wheel changes it.
void TestCodeTab::wheelOverChoices() {
    QFETCH(QString, combo);
    TClientFixture f;
    f.Create();
    QVERIFY(Ready(f));
    Tfrmcode* code = f.Code();
    // A receive-and-send project, so every task has its receiving numbers to choose from.
    Choose(code, 1);
    QVERIFY(RentScripted(f, "13800000001;13800000002;13800000003;13800000004;13800000005;13800000006|OK"));
    // A province with cities, so the city combo has somewhere to go.
    Named<QComboBox>(code, "cbpro")->setCurrentIndex(3);
    // The last task is the newest and thus the uppermost, so its combo is in view while the bar
    // stands at 0.
    QComboBox* box = combo == u"cborecv" ? code->Tasks().last()->cborecv : code->findChild<QComboBox*>(combo);
    QVERIFY(box);
    // There must be a further entry to move to, or a combo that ignores the wheel and one that has
    // reached its end would look the same.
    QVERIFY(box->count() > 1);
    QScrollBar* bar = Named<QScrollArea>(code, "sbbox")->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), 0);
    f.Main()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.Main()));
    // Puts the focus somewhere else, so that the combo under test counts as one the user is not
    // working in.
    Named<QLineEdit>(code, "edtkey")->setFocus();
    const int index = box->currentIndex();

    WheelStep(box, -120);
    QCOMPARE(box->currentIndex(), index);
    QVERIFY(!box->hasFocus());
    const int once = bar->value();
    QVERIFY(once > 0);
    // Sent in the other way the helper offers. The position after the first step is kept in once,
    // so this step has to scroll by itself to pass.
    WheelStep(box, -120, false);
    QCOMPARE(box->currentIndex(), index);
    QVERIFY(bar->value() > once);

    const int scrolled = bar->value();
    box->setFocus(Qt::TabFocusReason);
    WheelStep(box, -120);
    // With the focus in the combo the same step moves the choice on by one entry, and the bar must
    // stay where it was: one step may not do both.
    QCOMPARE(box->currentIndex(), index + 1);
    QCOMPARE(bar->value(), scrolled);
}

// Runs the whole way with nothing scripted for the rent: the service gives two numbers, the tasks
// ask for their SMS, and the code is read from it.
void TestCodeTab::numbersFromTheServiceGetTheirSms() {
    TClientFixture f;
    f.server.Model().SetSmsDelay(0);
    // A blank stands between the code and the digits after it; without it the code would read 886610.
    const QString sms = QStringLiteral("【喵喵约车】验证码 8866 10分钟内有效");
    // Which numbers the service will give is not known beforehand, so the whole pool gets this
    // SMS, before the client is even created.
    f.server.Model().WithData([&sms](TDemoData& d) {
        for (const TDemoNumber& n : d.numbers)
            d.scriptedSms[n.mobile] = {sms.toStdString()};
    });
    f.Create();
    QVERIFY(LogIn(f));
    f.Context().SysInfo.SetGetCodeTime(1);
    // 验证码 stands in the SMS right before the code, so one of these keywords matches.
    f.Context().SysInfo.SetGetKey(QStringLiteral("验证码,校检码,激活码"));
    f.Context().SysInfo.AutoGetCode = true;
    f.Context().SysInfo.CodeType = 0;
    Tfrmcode* code = f.Code();
    code->TaskList().SetGuideNext(false);
    // The demo account's favourites: the first is a receive-only project.
    Choose(code, 1);
    Named<QLineEdit>(code, "edtnum")->setText(QStringLiteral("2"));
    f.server.ClearRequests();
    Named<QPushButton>(code, "btnget")->click();
    QTRY_COMPARE(code->Tasks().size(), 2);
    for (Tframemob* task : code->Tasks()) {
        QCOMPARE(task->height(), 74);
        // The SMS arrives through repeated requests, so each task gets up to five seconds of its
        // own.
        QTRY_COMPARE_WITH_TIMEOUT(task->lblget->text(), QStringLiteral("已获取"), 5000);
        QCOMPARE(task->Memo1->toPlainText(), sms);
        QCOMPARE(task->CodeLabels().size(), 1);
        // The label shows the code followed by two blanks; a code of 886610 would mean that the
        // blank in the SMS had been skipped.
        QCOMPARE(task->CodeLabels()[0]->text(), QStringLiteral("8866  "));
    }
    // One request for each of the two tasks: with no delay the first already brings the SMS, and a
    // task that has it does not ask again.
    QCOMPARE(Targets(f, "getVcodeAndHoldMobilenum").size(), 2);
}

// A new user's client (no settings file: the recommended keywords and "仅数字") rents numbers whose SMS are the demo
// service's own letter-code wordings, and one with a code written in groups: each task shows the whole code, and a
// click on it copies the code a person would type.
void TestCodeTab::letterCodesWholeWithTheDefaults() {
    TClientFixture f;
    f.server.Model().SetSmsDelay(0);
    // A fixed seed gives the same codes and texts in each run, so a failure can be repeated.
    std::mt19937_64 random(26);
    // Holds the indexes of those wordings that use letter codes. Two are required because the end
    // of the test expects at least two different texts.
    std::vector<int> letterWordings;
    for (int wording = 0; wording < DemoSmsWordingCount(); ++wording)
        if (DemoSmsWordingHasLetters(wording))
            letterWordings.push_back(wording);
    QVERIFY(letterWordings.size() >= 2);
    // Every number of the pool gets an SMS of its own: a letter code in one of the demo's wordings, or groups.
    QMap<QString, QString> codeOf;
    // Code and SMS are noted for each number of the pool, so that a task can be checked by
    // whichever number it was given.
    QMap<QString, QString> smsOf;
    f.server.Model().WithData([&](TDemoData& d) {
        std::size_t next = 0;
        for (const TDemoNumber& n : d.numbers) {
            std::string code;
            std::string sms;
            // Goes round through the letter wordings and then the grouped one: with two wordings
            // the numbers 0 and 1 take them in turn, 2 takes the groups, and 3 starts again with
            // the first.
            if (next % (letterWordings.size() + 1) == letterWordings.size()) {
                // The expected code is without the blank that the SMS has in it, since the groups
                // belong to one code.
                code = "318604";
                sms = "【喵喵约车】您的验证码为 318 604，请勿分享。";
            } else {
                code = MakeDemoCode(true, random);
                sms = ComposeDemoSms(letterWordings[next % (letterWordings.size() + 1)], "喵喵约车", code, random);
            }
            ++next;
            d.scriptedSms[n.mobile] = {sms};
            codeOf[QString::fromStdString(n.mobile)] = QString::fromStdString(code);
            smsOf[QString::fromStdString(n.mobile)] = QString::fromStdString(sms);
        }
    });
    f.Create();
    QVERIFY(LogIn(f));
    // The settings a new user has; only the poll interval is shortened.
    TSysInfo& sys = f.Context().SysInfo;
    // Makes sure that the test really runs with the defaults; with other keywords the results
    // below would say nothing about a new user.
    QCOMPARE(sys.GetKey(), QString::fromUtf16(RecommendedGetKey));
    QCOMPARE(sys.CodeType, qint8(0));
    QVERIFY(sys.AutoGetCode);
    sys.SetGetCodeTime(1);
    Tfrmcode* code = f.Code();
    code->TaskList().SetGuideNext(false);
    Choose(code, 1);
    // Eight numbers from a pool filled in turn, so that more than one wording turns up among the
    // tasks.
    Named<QLineEdit>(code, "edtnum")->setText(QStringLiteral("8"));
    Named<QPushButton>(code, "btnget")->click();
    QTRY_COMPARE(code->Tasks().size(), 8);
    QSet<QString> kinds;
    for (Tframemob* task : code->Tasks()) {
        const QString mobile = task->edtmob->text();
        QVERIFY2(codeOf.contains(mobile), qPrintable(mobile));
        QTRY_COMPARE_WITH_TIMEOUT(task->lblget->text(), QStringLiteral("已获取"), 8000);
        QCOMPARE(task->Memo1->toPlainText(), smsOf[mobile]);
        QCOMPARE(task->CodeLabels().size(), 1);
        QCOMPARE(task->CodeLabels()[0]->text(), codeOf[mobile] + QStringLiteral("  "));
        // Overwritten before each click, because a code left by an earlier task could be the same,
        // as with the grouped SMS, and hide a click that copied nothing.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        Click(task->CodeLabels()[0]);
        // The copied text is the bare code, without the two blanks that the label adds.
        QCOMPARE(QGuiApplication::clipboard()->text(), codeOf[mobile]);
        // The first twelve characters serve as a rough mark of the wording; equal beginnings fall
        // together in the set.
        kinds << smsOf[mobile].left(12);
    }
    // More than one wording was read.
    QVERIFY(kinds.size() >= 2);
}

// The generated moc code has to be included in this source file because the class with Q_OBJECT is
// declared here and not in a header.
QTEST_MAIN(TestCodeTab)
#include "TestCodeTab.moc"

// Stay-on-top is switched with the real plug-in loaded, which finds the page's owner and the guided number by their
// handles, as in a running client.
void TestCodeTab::stayOnTopKeepsTaskAreaInStep() {
    // Switches stay-on-top on and off with a task on screen, then rents again and checks that the
    // new task is placed, drawn and clickable as before. The look through the child widgets uses
    // internalWinId, because winId would itself create the native window it is meant to rule out.
    TClientFixture f;
    // Copied into the client's folder before Create, so that the plug-in is there when the client
    // starts. A copy fails if the target already exists, and the test would stop here.
    QVERIFY(QFile::copy(QStringLiteral(MSGDLG_FILE), f.appDir.filePath(PluginFileName())));
    f.Create();
    QVERIFY(Ready(f));
    QVERIFY(f.Context().Plugin->Loaded());
    Tfrmcode* code = f.Code();
    Choose(code, 1);
    QVERIFY(RentScripted(f, "13800000001|OK"));
    // Installed once the window is up, so its first showing is not counted and any event seen from
    // now on comes from the switching.
    TShowCounter counter(f.Main());
    for (const bool on : {true, false}) {
        // The same box is clicked twice, first on and then off. Both the widget's flags and those
        // of its native window are compared, as one could change without the other.
        QTest::mouseClick(f.Named<QCheckBox>("chktop"), Qt::LeftButton);
        QCOMPARE(f.Main()->windowFlags().testFlag(Qt::WindowStaysOnTopHint), on);
        QCOMPARE(f.Main()->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint), on);
    }
    // Switched in place: the window is neither hidden nor shown again.
    QCOMPARE(counter.hides + counter.shows, 0);
    QVERIFY(f.Main()->isVisible());

    QVERIFY(RentScripted(f, "13800000002|OK"));
    QCOMPARE(code->Tasks().size(), 2);
    Tframemob* fresh = code->Tasks()[1];
    QTRY_VERIFY(fresh->isVisible());
    QVERIFY(fresh->geometry().bottom() < code->Tasks()[0]->geometry().top());
    const QRect shown(fresh->edtmob->mapTo(Named<QScrollArea>(code, "sbbox")->viewport(), QPoint()), fresh->edtmob->size());
    // The number edit is mapped into the coordinates of the scroll area's visible part and must
    // lie in it completely, so the newest task is in view without scrolling.
    QVERIFY(Named<QScrollArea>(code, "sbbox")->viewport()->rect().contains(shown));
    // Only windows are native: a native control would be left unpainted when the window system recreates the
    // main window's own.
    for (const QWidget* w : f.Main()->findChildren<QWidget*>())
        QVERIFY2(w->isWindow() || !w->internalWinId(), qPrintable(w->objectName()));
    // A click where the new number is shown copies that number.
    QTest::mouseClick(f.Main()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      fresh->edtmob->mapTo(f.Main(), fresh->edtmob->rect().center()));
    // The click went to the main window as a whole at the spot where the number is drawn, not to
    // the edit directly, so the right number shows that drawing and input agree about the new
    // task's place.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("13800000002"));
}

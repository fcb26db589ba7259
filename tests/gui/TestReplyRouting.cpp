// Every reply reaches the request, user and session it belongs to: against a service that answers late, out of order
// or not at all, nothing the user paid for is lost to a cancel, a quit or another user's login.
#include "ClientFixture.h"
#include "CodeTabSteps.h"

#include "core/ApiDispatch.h"
#include "gui/LinkLabel.h"
#include "numbers/NumberReplies.h"
#include "numbers/TaskList.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"

#include <QDateTime>
#include <QPlainTextEdit>
#include <QScopeGuard>

#include <functional>

namespace {

const std::string Demo = TDemoModel::DemoUser;

// Every number of the service receives an SMS with a code.
void ScriptAllSms(TClientFixture& f) {
    f.server.Model().WithData([](TDemoData& d) {
        for (const TDemoNumber& n : d.numbers)
            d.scriptedSms[n.mobile] = {"【喵喵约车】验证码 8866 10分钟内有效"};
    });
}

Tframemob* TaskOf(TClientFixture& f, const QString& mobile) {
    for (Tframemob* task : Code(f)->Tasks())
        if (task->edtmob->text() == mobile)
            return task;
    return nullptr;
}

bool Held(TClientFixture& f, const QString& mobile, const std::string& user = Demo) {
    for (const TDemoRental& r : f.server.Model().Rentals(user))
        if (r.mobile == mobile.toStdString())
            return true;
    return false;
}

QStringList HeldMobiles(TClientFixture& f, const std::string& user) {
    QStringList list;
    for (const TDemoRental& r : f.server.Model().Rentals(user))
        list << QString::fromStdString(r.mobile);
    return list;
}

std::string Key(const char* action, const QString& mobile) {
    return std::string(action) + "?mobile=" + mobile.toStdString();
}

int Requests(TClientFixture& f, const std::string& action) {
    int n = 0;
    for (const auto& r : f.server.Requests())
        if (r.Param("action") == action)
            ++n;
    return n;
}

// Two waiting numbers of the demo user, oldest first; their SMS do not come.
QStringList RentTwo(TClientFixture& f) {
    f.server.Model().SetSmsDelay(3600000);
    if (!Start(f) || !Rent(f, 2))
        return {};
    return Mobiles(Code(f)->Tasks());
}

// [取消] on the pending release of x, then a release of y that the service answers with yReply.
void CancelThenRelease(TClientFixture& f, const std::string& yReply, const QStringList& expectedTasks) {
    const QStringList m = RentTwo(f);
    QCOMPARE(m.size(), 2);
    f.server.ScriptDelay(Key("ReleaseMobile", m[0]), 1500);
    if (!yReply.empty())
        f.server.ScriptReplies(Key("ReleaseMobile", m[1]), {yReply});
    TaskOf(f, m[0])->Label3Click();
    QTRY_VERIFY(f.Overlay()->isVisible());
    QVERIFY(f.CancelRequest());
    TaskOf(f, m[1])->Label3Click();
    QTRY_VERIFY(!f.InputBlocked());
    // The answer to x still comes and is settled against x alone.
    QTRY_VERIFY_WITH_TIMEOUT(!Held(f, m[0]), 3000);
    QTRY_VERIFY(f.Context().ReplyHandled);
    QStringList expected;
    for (const QString& mobile : expectedTasks)
        expected << (mobile == QStringLiteral("y") ? m[1] : m[0]);
    QCOMPARE(Mobiles(Code(f)->Tasks()), expected);
    QTRY_COMPARE(Mobiles(Stored(f)), expected);
}

void CancelledReleaseThenRefused(TClientFixture& f) {
    CancelThenRelease(f, "FAIL", {QStringLiteral("y")});
}

void CancelledReleaseThenReleased(TClientFixture& f) {
    CancelThenRelease(f, "", {});
}

// A slow release of x is overtaken by a release of y; the account refresh of an arriving SMS answers in between.
void ReleasesAnsweredOutOfOrder(TClientFixture& f) {
    const QStringList m = RentTwo(f);
    QCOMPARE(m.size(), 2);
    f.server.ScriptDelay(Key("ReleaseMobile", m[0]), 1200);
    f.server.ScriptReplies(Key("ReleaseMobile", m[0]), {"FAIL"});
    TaskOf(f, m[0])->Label3Click();
    TaskOf(f, m[1])->Label3Click();
    QTRY_VERIFY(!Held(f, m[1]));
    f.server.ClearRequests();
    f.GetUserInfo();
    QVERIFY(f.server.WaitForRequests(1, 2000));
    QTest::qWait(200);
    // Neither y's answer nor the account's ends the waiting for x.
    QVERIFY(f.InputBlocked());
    QTRY_VERIFY(!f.InputBlocked());
    QCOMPARE(Mobiles(Code(f)->Tasks()), QStringList{m[0]});
    QTRY_COMPARE(Mobiles(Stored(f)), QStringList{m[0]});
}

// [取消] on a rent stops the waiting; the numbers the service charged for still appear.
void CancelledRent(TClientFixture& f) {
    f.server.Model().SetSmsDelay(3600000);
    QVERIFY(Start(f));
    f.server.ScriptDelay("getinfo", 800);
    Named<QComboBox>(Code(f), "cbopro")->setCurrentIndex(1);
    emit Named<QComboBox>(Code(f), "cbopro")->activated(1);
    Named<QLineEdit>(Code(f), "edtnum")->setText(QStringLiteral("2"));
    Named<QPushButton>(Code(f), "btnget")->click();
    QTRY_VERIFY(f.Overlay()->isVisible());
    QVERIFY(f.CancelRequest());
    QVERIFY(!f.InputBlocked());
    QTRY_COMPARE(Code(f)->Tasks().size(), 2);
    QCOMPARE(Mobiles(Code(f)->Tasks()), HeldMobiles(f, Demo));
    QTRY_COMPARE(Mobiles(Stored(f)), HeldMobiles(f, Demo));
}

// The rent's reply comes after another user logged in: the numbers go to the user who paid, never to the other.
void LateRentAfterUserSwitch(TClientFixture& f) {
    AddOther(f);
    f.server.Model().SetSmsDelay(3600000);
    QVERIFY(Start(f));
    // Longer than a user switch waits for what is in flight.
    f.server.ScriptDelay("getinfo", 4500);
    Named<QComboBox>(Code(f), "cbopro")->setCurrentIndex(1);
    emit Named<QComboBox>(Code(f), "cbopro")->activated(1);
    Named<QLineEdit>(Code(f), "edtnum")->setText(QStringLiteral("1"));
    Named<QPushButton>(Code(f), "btnget")->click();
    f.Logout();
    QVERIFY(LogInAs(f, OtherUser, OtherPassword));
    QTRY_VERIFY_WITH_TIMEOUT(f.Context().ReplyHandled, 8000);
    const QStringList paid = HeldMobiles(f, Demo);
    QCOMPARE(paid.size(), 1);
    QVERIFY(Code(f)->Tasks().isEmpty());
    QCOMPARE(Mobiles(Stored(f)), paid);
    QCOMPARE(Stored(f, QString::fromLatin1(OtherUser)), QList<TStoredTask>());
    // The demo user finds the number at the next login.
    f.Logout();
    QVERIFY(LogInAs(f, TDemoModel::DemoUser, TDemoModel::DemoPassword));
    QCOMPARE(Mobiles(Code(f)->Tasks()), paid);
}

// The program ends while a poll is in flight whose SMS the service hands out once.
void QuitWithPollInFlight(TClientFixture& f) {
    f.server.Model().SetSmsDelay(3600000);
    ScriptAllSms(f);
    QVERIFY(Start(f));
    QVERIFY(Rent(f, 1));
    const QString mobile = Code(f)->Tasks()[0]->edtmob->text();
    DeliverNow(f, mobile);
    f.server.ScriptDelay("getVcodeAndHoldMobilenum", 1000);
    Code(f)->Tasks()[0]->lblgetClick();
    QVERIFY(Code(f)->Tasks()[0]->Busy());
    f.Destroy();
    f.server.ClearScripts();
    QVERIFY(Start(f));
    QCOMPARE(Code(f)->Tasks().size(), 1);
    QVERIFY(Code(f)->Tasks()[0]->Memo1->toPlainText().contains(QStringLiteral("8866")));
    QCOMPARE(Code(f)->Tasks()[0]->CodeLabels().size(), 1);
}

// After 退出登录 no window of the session comes back and nothing is rented without a login.
void LoggedOutStaysOut(TClientFixture& f) {
    QVERIFY(Start(f));
    f.Logout();
    QTRY_VERIFY(fmlogin && fmlogin->isVisible());
    f.ShowMainWindow();
    QVERIFY(!f.Main()->isVisible());
    QVERIFY(fmlogin && fmlogin->isVisible());
    f.server.ClearRequests();
    f.Exec(QStringLiteral("getinfo"), QStringLiteral("pid=1&lock=0&size=1&mobile=&cr=0&pr=0&cy=0&way=0"));
    f.Exec(QStringLiteral("ReleaseMobile"), QStringLiteral("mobile="));
    QTest::qWait(200);
    QCOMPARE(f.server.RequestCount(), size_t(0));
}

// A login attempt that fails leaves the running session as it was: its tasks poll as its user.
void FailedLoginKeepsSession(TClientFixture& f) {
    AddOther(f);
    f.server.Model().SetSmsDelay(3600000);
    QVERIFY(Start(f));
    QVERIFY(Rent(f, 1));
    const QString token = f.Context().UserInfo.token;
    f.Logout();
    QTRY_VERIFY(fmlogin && fmlogin->isVisible());
    f.presenter.shown.clear();
    TypeLogin(QString::fromLatin1(OtherUser), QStringLiteral("wrong"));
    QTRY_VERIFY(!f.presenter.Texts().isEmpty());
    QTRY_VERIFY(fmlogin && fmlogin->btnlogin->isEnabled());
    QCOMPARE(f.Context().UserInfo.user, QString::fromLatin1(TDemoModel::DemoUser));
    QCOMPARE(f.Context().UserInfo.token, token);
    f.server.ClearRequests();
    Code(f)->Tasks()[0]->lblgetClick();
    QTRY_COMPARE(Requests(f, "getVcodeAndHoldMobilenum"), 1);
    const auto poll = f.server.Requests().back();
    QCOMPARE(poll.Param("uid"), Demo);
    QTRY_VERIFY(Code(f)->Tasks()[0]->lblget->text() != QStringLiteral("登录错误！"));
}

// The next start picks another mirror of the same service: the tasks come back.
void TasksFollowTheAccountNotTheMirror(TClientFixture& f) {
    const QString a = QStringLiteral("127.0.0.1:%1").arg(f.port);
    const QString b = QStringLiteral("localhost:%1").arg(f.port);
    f.server.Model().SetSmsDelay(3600000);
    f.Create(a + u'|' + b);
    QVERIFY(LogIn(f));
    QCOMPARE(f.Context().ApiBaseUrl, QStringLiteral("http://%1/").arg(a));
    QVERIFY(Rent(f, 1));
    const QStringList mobiles = Mobiles(Code(f)->Tasks());
    QTRY_COMPARE(Mobiles(Stored(f)), mobiles);
    f.Destroy();
    f.Create(b + u'|' + a);
    QVERIFY(LogIn(f));
    QCOMPARE(f.Context().ApiBaseUrl, QStringLiteral("http://%1/").arg(b));
    QCOMPARE(Mobiles(Code(f)->Tasks()), mobiles);
}

// A release or blacklisting answered "not_hold": the number is gone already, and so is its task, for good.
void NotHeldLeaves(TClientFixture& f) {
    const QStringList m = RentTwo(f);
    QCOMPARE(m.size(), 2);
    f.server.Model().Release(Demo, m[0].toStdString());
    f.server.Model().Release(Demo, m[1].toStdString());
    f.server.ScriptReplies("addIgnoreList", {"not_hold"});
    TaskOf(f, m[0])->Label3Click();
    TaskOf(f, m[1])->Label5Click();
    QTRY_COMPARE(f.presenter.TipTexts().count(NotHeldTip()), 2);
    QVERIFY(Code(f)->Tasks().isEmpty());
    QTRY_COMPARE(Stored(f), QList<TStoredTask>());
}

// One number asked for, thirty in the reply: one task, and the others released at once.
void RentBoundedByCount(TClientFixture& f) {
    QVERIFY(Start(f));
    QStringList numbers;
    for (int i = 0; i < 30; ++i)
        numbers << QStringLiteral("170%1").arg(10000000 + i);
    f.server.ScriptReplies("getinfo", {numbers.join(u';').toStdString() + "|OK"});
    f.server.ClearRequests();
    Named<QComboBox>(Code(f), "cbopro")->setCurrentIndex(1);
    emit Named<QComboBox>(Code(f), "cbopro")->activated(1);
    Named<QLineEdit>(Code(f), "edtnum")->setText(QStringLiteral("1"));
    Named<QPushButton>(Code(f), "btnget")->click();
    QTRY_COMPARE(Requests(f, "ReleaseMobile"), 29);
    QCOMPARE(Mobiles(Code(f)->Tasks()), QStringList{numbers[0]});
    QStringList released;
    for (const auto& r : f.server.Requests())
        if (r.Param("action") == "ReleaseMobile")
            released << QString::fromStdString(r.Param("mobile"));
    released.sort();
    QCOMPARE(released, numbers.mid(1));
    QTRY_COMPARE(Mobiles(Stored(f)), QStringList{numbers[0]});
    QTRY_VERIFY(f.Context().ReplyHandled);
    QCOMPARE(Code(f)->Tasks().size(), 1);
}

// An error page with a "|", or an error token with one, is never an SMS or a login.
void FailureIsNoSuccess(TClientFixture& f) {
    f.server.Model().SetSmsDelay(3600000);
    QVERIFY(Start(f));
    QVERIFY(Rent(f, 1));
    Tframemob* task = Code(f)->Tasks()[0];
    f.server.ScriptReplies("getVcodeAndHoldMobilenum",
                           {"<html><head><title>Service Unavailable | Gateway</title></head>Error 1503</html>"});
    f.server.ClearRequests();
    task->lblgetClick();
    QTRY_COMPARE(Requests(f, "getVcodeAndHoldMobilenum"), 1);
    QTRY_VERIFY(!task->Busy());
    QVERIFY(task->CodeLabels().isEmpty());
    QVERIFY(task->lblget->text() != QStringLiteral("已获取"));
    QVERIFY(task->Memo1->toPlainText().isEmpty());
    for (const char* reply : {"login_error|1", "message|系统维护中"}) {
        f.Logout();
        QTRY_VERIFY(fmlogin && fmlogin->isVisible() && fmlogin->btnlogin->isEnabled());
        f.server.ScriptReplies("loginIn", {reply});
        f.presenter.shown.clear();
        TypeLogin(QString::fromLatin1(TDemoModel::DemoUser), QString::fromLatin1(TDemoModel::DemoPassword));
        QTRY_VERIFY(f.presenter.Texts().contains(QStringLiteral("登录失败！")));
        QVERIFY(!f.Main()->isVisible());
        QVERIFY(fmlogin && fmlogin->isVisible());
    }
}

const QString Lapsed = QStringLiteral("登录已失效（可能在其他地方登录），请重新登录");

// The same user logs in from another client, as a person does on a second computer: the service hands out a new
// token and no longer takes the first one.
void LoginElsewhere(TClientFixture& f) {
    THttpRequest request;
    request.url = f.Base() + QStringLiteral("http.aspx?action=loginIn&uid=demo&pwd=demo123");
    const THttpResponse response = HttpPerform(request);
    QVERIFY(response.ok);
    QVERIFY(response.body.startsWith("OK|"));
}

// The session lapses while two numbers wait: the user is told once and the login window comes, without logging in by
// itself; the tasks neither poll nor end meanwhile, however long it takes, and poll on after the new login.
void LapseWhileTasksWait(TClientFixture& f) {
    qint64 shift = 0;
    SetTickSource([&shift] { return QDateTime::currentMSecsSinceEpoch() + shift; });
    const auto restore = qScopeGuard([] { SetTickSource({}); });
    f.server.Model().SetSmsDelay(3600000);
    ScriptAllSms(f);
    QVERIFY(Start(f));
    // Logging in by itself now would log the other client out in turn.
    f.Context().UserInfo.autologin = true;
    QVERIFY(Rent(f, 2));
    const QStringList m = Mobiles(Code(f)->Tasks());
    f.presenter.Clear();
    LoginElsewhere(f);
    QTRY_VERIFY_WITH_TIMEOUT(fmlogin && fmlogin->isVisible(), 5000);
    QCOMPARE(f.presenter.Texts(), QStringList{Lapsed});
    QCOMPARE(f.presenter.shown[0].caption, QStringLiteral("提示"));
    QVERIFY(!f.Main()->isVisible());
    QCOMPARE(fmlogin->edtusers->text(), QStringLiteral("demo"));
    f.server.ClearRequests();
    // Long past the tasks' five minutes: they wait all the same, and nothing logs in.
    shift = 10 * 60 * 1000;
    QTest::qWait(1500);
    QCOMPARE(Requests(f, "loginIn"), 0);
    QCOMPARE(PollTargets(f, m[0]) + PollTargets(f, m[1]), QStringList());
    for (const Tframemob* task : Code(f)->Tasks())
        QVERIFY(task->lblget->text() != QStringLiteral("任务已结束"));
    QCOMPARE(f.presenter.Texts(), QStringList{Lapsed});
    QVERIFY(!f.presenter.TipTexts().contains(QStringLiteral("登录错误！")));

    DeliverNow(f, m[0]);
    TypeLogin(QStringLiteral("demo"), QStringLiteral("demo123"));
    QVERIFY(WaitLoggedIn(f));
    QCOMPARE(Mobiles(Code(f)->Tasks()), m);
    QTRY_COMPARE_WITH_TIMEOUT(Codes(TaskOf(f, m[0])).size(), 1, 5000);
    QTRY_VERIFY_WITH_TIMEOUT(PollTargets(f, m[1]).size() >= 2, 5000);
    QVERIFY(TaskOf(f, m[1])->lblget->text() != QStringLiteral("任务已结束"));
    QVERIFY(f.server.Requests().back().Param("token") == f.Context().UserInfo.token.toStdString());
    QCOMPARE(f.presenter.Texts(), QStringList{Lapsed});
}

// The service restarts and forgets its sessions; a request of the window is the first to meet it.
void LapseMetByARent(TClientFixture& f) {
    QVERIFY(Start(f));
    f.server.Model().UpdateAccount(Demo, [](TDemoAccount& account) { account.token.clear(); });
    f.presenter.Clear();
    Named<QComboBox>(Code(f), "cbopro")->setCurrentIndex(1);
    emit Named<QComboBox>(Code(f), "cbopro")->activated(1);
    Named<QLineEdit>(Code(f), "edtnum")->setText(QStringLiteral("1"));
    Named<QPushButton>(Code(f), "btnget")->click();
    QTRY_VERIFY_WITH_TIMEOUT(fmlogin && fmlogin->isVisible(), 5000);
    QCOMPARE(f.presenter.Texts(), QStringList{Lapsed});
    QVERIFY(!f.InputBlocked());
    QVERIFY(Code(f)->Tasks().isEmpty());
    TypeLogin(QStringLiteral("demo"), QStringLiteral("demo123"));
    QVERIFY(WaitLoggedIn(f));
    QVERIFY(Rent(f, 1));
    QCOMPARE(f.presenter.Texts(), QStringList{Lapsed});
}

// After a lapse another user logs in: the previous user's tasks wait in that user's file, and come back to that user.
void LapseThenAnotherUser(TClientFixture& f) {
    AddOther(f);
    f.server.Model().SetSmsDelay(3600000);
    QVERIFY(Start(f));
    QVERIFY(Rent(f, 2));
    const QStringList m = Mobiles(Code(f)->Tasks());
    LoginElsewhere(f);
    QTRY_VERIFY_WITH_TIMEOUT(fmlogin && fmlogin->isVisible(), 5000);
    QVERIFY(LogInAs(f, OtherUser, OtherPassword));
    QVERIFY(Code(f)->Tasks().isEmpty());
    QCOMPARE(Mobiles(Stored(f)), m);
    QCOMPARE(Stored(f, QString::fromLatin1(OtherUser)), QList<TStoredTask>());
    f.Logout();
    QVERIFY(LogInAs(f, TDemoModel::DemoUser, TDemoModel::DemoPassword));
    QCOMPARE(Mobiles(Code(f)->Tasks()), m);
    QTRY_VERIFY_WITH_TIMEOUT(!PollTargets(f, m[0]).isEmpty(), 3000);
    QCOMPARE(f.presenter.Texts().count(Lapsed), 1);
}

using TScenario = std::function<void(TClientFixture&)>;

} // namespace

Q_DECLARE_METATYPE(TScenario)

class TestReplyRouting final : public QObject {
    Q_OBJECT
private slots:
    void init() { ClientSettings = TClientSettings(); }
    void faults_data();
    void faults();
};

void TestReplyRouting::faults_data() {
    QTest::addColumn<TScenario>("scenario");
    QTest::newRow("1a cancelled release, then a refused one") << TScenario(CancelledReleaseThenRefused);
    QTest::newRow("1b cancelled release, then a successful one") << TScenario(CancelledReleaseThenReleased);
    QTest::newRow("1c releases answered out of order") << TScenario(ReleasesAnsweredOutOfOrder);
    QTest::newRow("2 cancelled rent") << TScenario(CancelledRent);
    QTest::newRow("3 late rent after a user switch") << TScenario(LateRentAfterUserSwitch);
    QTest::newRow("4 quit with a poll in flight") << TScenario(QuitWithPollInFlight);
    QTest::newRow("5 logged out stays out") << TScenario(LoggedOutStaysOut);
    QTest::newRow("6 failed login keeps the session") << TScenario(FailedLoginKeepsSession);
    QTest::newRow("7 tasks follow the account, not the mirror") << TScenario(TasksFollowTheAccountNotTheMirror);
    QTest::newRow("8 not_hold leaves") << TScenario(NotHeldLeaves);
    QTest::newRow("9 rent bounded by the count") << TScenario(RentBoundedByCount);
    QTest::newRow("10 failure is no success") << TScenario(FailureIsNoSuccess);
    QTest::newRow("11 lapse while tasks wait") << TScenario(LapseWhileTasksWait);
    QTest::newRow("12 lapse met by a rent") << TScenario(LapseMetByARent);
    QTest::newRow("13 lapse, then another user") << TScenario(LapseThenAnotherUser);
}

void TestReplyRouting::faults() {
    QFETCH(TScenario, scenario);
    TClientFixture f;
    scenario(f);
}

QTEST_MAIN(TestReplyRouting)
#include "TestReplyRouting.moc"

// Registration from the login window and online recharge from the main window, against the demo service.
#include "ClientFixture.h"

#include "DemoAccounts.h"
#include "account/Registration.h"
#include "account/UserInfo.h"
#include "account/frmonalipay.h"
#include "account/frmreg.h"
#include "platform/HttpClient.h"
#include "shell/frmlogin.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

// Drives the real registration and recharge windows against an in-process demo service and checks
// both ends: what the user sees and what the service received or stored. The test functions build
// a fixture of their own, bring the client to the needed state, press buttons and then let the
// event loop run until the presenter has recorded a box. Registration starts at the login window
// without a session. Recharge needs a logged-in account, and the login helper clears the recorded
// boxes and requests so that later counts leave out the login's own traffic. Scripted replies,
// hangs and delays have to be in place before the click that sends the request.
const char* const RegisterPath = "WebService.asmx/UserRegiste";
// The demo service must hold this payment: reusedOrder looks it up with at(), and crediting it
// takes the demo balance from 25.5 to 30.5.
const QString AlipayOrder = QStringLiteral("20160101210010041100888800000005"); // 5 yuan
// Its 28 digits fit the Tenpay length, so the same number also serves as a wrong-length order when
// sent as Alipay.
const QString TenpayOrder = QStringLiteral("1000001201201601010000001001");     // 10 yuan

// A click on a disabled button does nothing, so callers first wait until the login window is
// usable. The login window keeps the pointer it returns, and the object dies with that window.
Tfmreg* OpenRegistration() {
    fmlogin->btnreg->click();
    return fmlogin->objfmreg;
}

// user, pwd, again, safepwd, safeagain, qq, mobile, email
void Fill(Tfmreg* reg, const QStringList& fields) {
    // The order here is shared with NewAccount, Fields and the index column of the wrong-field
    // rows; moving an edit means changing all of them.
    const QList<QLineEdit*> edits{reg->edtuser,      reg->edtpwd, reg->edtagain,  reg->edtsafepwd,
                                  reg->edtsafeagain, reg->edtqq,  reg->edtmobile, reg->edtemail};
    // value(i) yields an empty string past the end of the list, so a short list clears the
    // remaining edits instead of failing.
    for (int i = 0; i < edits.size(); ++i)
        edits[i]->setText(fields.value(i));
}

// Reads the edits back in the order Fill writes them, so comparing the two lists shows whether an
// attempt left the user's input alone.
QStringList Fields(const Tfmreg* reg) {
    return {reg->edtuser->text(),      reg->edtpwd->text(), reg->edtagain->text(),  reg->edtsafepwd->text(),
            reg->edtsafeagain->text(), reg->edtqq->text(),  reg->edtmobile->text(), reg->edtemail->text()};
}

// Passes the local checks as it stands: both password pairs match and the phone has 11 digits
// starting with 1. Tests spoil one entry by its index, such as 4 for the repeated safe password.
QStringList NewAccount(const QString& user) {
    return {user, "pw 1", "pw 1", "safe", "safe", "12345", "13800000000", "new@user.example"};
}

// Counts logged requests by path. Many actions share http.aspx, so they are told apart by the
// action parameter; leaving it empty counts the path as a whole.
int Count(const TDemoServer& server, const std::string& path, const std::string& action = {}) {
    int count = 0;
    for (const auto& request : server.Requests()) {
        // The server logs paths with a leading slash while the constants here have none.
        if (request.path == "/" + path && (action.empty() || request.Param("action") == action))
            ++count;
    }
    return count;
}

// Types text character by character, as a keyboard would, Chinese included.
void Type(QWidget* widget, const QString& text) {
    // The character travels as the text of the key event, so one without a key code of its own
    // still passes through the edit's key handling.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The count is a total since the presenter was last cleared: to wait for a second box, pass 2.
// Waiting runs the event loop, which network replies need in order to arrive.
bool WaitShown(TClientFixture& f, int count = 1) {
    return QTest::qWaitFor([&f, count] { return f.presenter.shown.size() >= count; }, 10000);
}

// The session of the demo account with recharging installed.
bool LoginDemo(TClientFixture& f) {
    // LogIn returns after the account figures have arrived and no request is pending, so clearing
    // the log below cannot race with a late login request.
    if (!LogIn(f))
        return false;
    f.presenter.Clear();
    // Without this, the account query made at login would spoil later checks that getUserInfos was
    // asked for 0 times or once.
    f.server.ClearRequests();
    return f.InstallRecharge() != nullptr;
}

// The action first asks the service for the payees and the window appears with the reply, so
// payees must be set or scripted before this call.
bool OpenRecharge(TClientFixture& f) {
    f.Named<QAction>("N11")->trigger();
    // The global stays null until the window exists, hence the null check ahead of isVisible().
    return QTest::qWaitFor([] { return fmonalipay && fmonalipay->isVisible(); }, 10000);
}

} // namespace

// Qt Test runs the private slots in the order declared here, and runs a test once for each row
// that the slot of the same name plus _data adds.
class TestAccount final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void registrationWindow();
    void keyFilter_data();
    void keyFilter();
    void localCheckSendsNothing();
    void registrationSaysWhichFieldIsWrong_data();
    void registrationSaysWhichFieldIsWrong();
    void registerThenLoggedIn();
    void registrationRefused_data();
    void registrationRefused();
    void serverDown();
    void unansweredPost();
    void closingAbandonsThePost();

    void rechargeInstall();
    void rechargeWindow();
    void orderSubmission_data();
    void orderSubmission();
    void reusedOrder();
    void orderWithoutResult_data();
    void orderWithoutResult();
    void replyAfterWindowClosed();
    void noPayeeOpensPageLoggedIn_data();
    void noPayeeOpensPageLoggedIn();
    void oneWindowAtATime();
};

// Runs once before the first test. The fixture puts its own filter on top when first constructed,
// and since both pass unmatched messages on to the handler before them, the two filters work
// together.
void TestAccount::initTestCase() {
    // Fixed-size windows make the headless platform say on every show that it cannot pass size hints on.
    static const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            // The handler is a plain function pointer, so the lambda may capture nothing; that is
            // why the previous handler is a static.
            if (!message.contains(QStringLiteral("propagateSizeHints")))
                previous(type, context, message);
        });
}

// ---- Registration -----------------------------------------------------------------------

void TestAccount::registrationWindow() {
    TClientFixture f;
    f.Create();
    QVERIFY(WaitLoginWindowUsable(f));
    QVERIFY(fmlogin->btnreg->isEnabled());
    Tfmreg* reg = OpenRegistration();
    QVERIFY(reg && reg->isVisible());
    QCOMPARE(reg->windowTitle(), QStringLiteral("用户注册"));
    QCOMPARE(reg->windowModality(), Qt::ApplicationModal);
    // Being a child of the login window means being deleted with it, which closingAbandonsThePost
    // relies on.
    QCOMPARE(reg->parentWidget(), fmlogin);
    // The lookup goes by object name, so this fails if a widget exists as a member but was not
    // given its name.
    const QStringList names{"edtuser", "edtpwd",    "edtagain", "edtsafepwd", "edtsafeagain",
                            "edtqq",   "edtmobile", "edtemail", "btnreg",     "Button1"};
    for (const QString& name : names)
        QVERIFY2(reg->findChild<QWidget*>(name), qPrintable(name));
    QCOMPARE(reg->btnreg->text(), QStringLiteral("确  定"));
    QCOMPARE(reg->Button1->text(), QStringLiteral("关  闭"));
    QCOMPARE(reg->edtemail->maxLength(), 50);
    for (QLineEdit* edit : {reg->edtuser, reg->edtpwd, reg->edtqq, reg->edtmobile})
        QCOMPARE(edit->maxLength(), 20);
    for (QLineEdit* edit : {reg->edtpwd, reg->edtagain, reg->edtsafepwd, reg->edtsafeagain})
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
    QCOMPARE(reg->edtuser->echoMode(), QLineEdit::Normal);
    // A second press while the window is open opens no second one.
    fmlogin->btnregClick();
    QCOMPARE(fmlogin->findChildren<Tfmreg*>().size(), 1);
}

// The filter passes digits and the full stop and drops the rest one character at a time: "1 +2-3@"
// ends up as "123".
void TestAccount::keyFilter_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("inserted");
    QTest::newRow("digits and full stop") << "0123456789."
                                          << "0123456789.";
    QTest::newRow("letters dropped") << "1a2B3"
                                     << "123";
    QTest::newRow("blank, sign, at") << "1 +2-3@"
                                     << "123";
    QTest::newRow("Chinese dropped") << "一1二"
                                     << "1";
}

void TestAccount::keyFilter() {
    QFETCH(QString, typed);
    QFETCH(QString, inserted);
    TClientFixture f;
    f.Create();
    QVERIFY(WaitLoginWindowUsable(f));
    Tfmreg* reg = OpenRegistration();
    // Both number edits go through the same steps, as each has to be connected to the filter by
    // itself.
    for (QLineEdit* edit : {reg->edtqq, reg->edtmobile}) {
        Type(edit, typed);
        QCOMPARE(edit->text(), inserted);
        // Backspace still works; pasted text is not filtered.
        QTest::keyClick(edit, Qt::Key_Backspace);
        // "0123456789." must become "0123456789" after one Backspace. The condition avoids
        // chopping a character from an empty string.
        QCOMPARE(edit->text(), inserted.chopped(inserted.isEmpty() ? 0 : 1));
        QGuiApplication::clipboard()->setText(QStringLiteral("ab"));
        // Selecting everything makes the paste replace what was typed, so the edit must then hold
        // exactly "ab".
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), QStringLiteral("ab"));
    }
    // The other edits take anything.
    Type(reg->edtuser, typed);
    // The longest row has 11 characters and the edit takes 20, so the length limit cannot cut the
    // text and blur the result.
    QCOMPARE(reg->edtuser->text(), typed);
    // Control characters have to pass the filter, or editing keys would stop working: 8 is
    // Backspace, and 3, 22 and 24 are what Ctrl+C, Ctrl+V and Ctrl+X produce.
    QVERIFY(Tfmreg::edtqqKeyPress(QChar(8)) && Tfmreg::edtqqKeyPress(QChar(3)) && Tfmreg::edtqqKeyPress(QChar(22)) &&
            Tfmreg::edtqqKeyPress(QChar(24)));
}

void TestAccount::localCheckSendsNothing() {
    TClientFixture f;
    f.Create();
    QVERIFY(WaitLoginWindowUsable(f));
    Tfmreg* reg = OpenRegistration();
    // Two blanks count as an empty name, although blanks around a real name are kept and sent, as
    // registerThenLoggedIn shows.
    QStringList fields = NewAccount("  ");
    Fill(reg, fields);
    reg->btnreg->click();
    // Checked straight after the click without waiting: local refusals are shown during the click
    // itself.
    QCOMPARE(f.presenter.shown.size(), 1);
    QCOMPARE(f.presenter.shown[0].text, QStringLiteral("用户名不能为空！"));
    QCOMPARE(f.presenter.shown[0].caption, QStringLiteral("提示"));
    QCOMPARE(f.presenter.shown[0].kind, 1);
    fields[0] = "fresh";
    // Entry 4 repeats the safe password, so "other" no longer matches the "safe" in entry 3.
    fields[4] = "other";
    Fill(reg, fields);
    reg->btnreg->click();
    QCOMPARE(f.presenter.Texts().last(), QStringLiteral("两次输入的安全密码不一致！"));
    // Gives a request sent by mistake time to reach the server; without the pause a count of 0
    // would prove little.
    QTest::qWait(100);
    QCOMPARE(Count(f.server, RegisterPath), 0);
    QVERIFY(reg->isVisible() && reg->btnreg->isEnabled());
    QCOMPARE(Fields(reg), fields);
}

// A phone, e-mail or name that would fail later is refused before anything is sent, and the message names the field.
void TestAccount::registrationSaysWhichFieldIsWrong_data() {
    // An index into the list made by NewAccount: 6 is the phone, 7 the e-mail and 0 the user name.
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("phone 123") << 6 << "123"
                               << "手机号码格式不正确，请输入以1开头的11位数字！";
    QTest::newRow("e-mail bad@") << 7 << "bad@"
                                 << "邮箱地址格式不正确，请输入如 name@example.com 的地址！";
    // The emoji is what gets this name refused; Chinese characters alone are accepted, as
    // registerThenLoggedIn shows.
    QTest::newRow("name the settings file cannot hold") << 0 << "u😀中文"
                                                        << "用户名含有无法保存的字符（如表情符号），请更换用户名！";
}

void TestAccount::registrationSaysWhichFieldIsWrong() {
    QFETCH(int, field);
    QFETCH(QString, value);
    QFETCH(QString, message);
    TClientFixture f;
    f.Create();
    QVERIFY(WaitLoginWindowUsable(f));
    Tfmreg* reg = OpenRegistration();
    QStringList fields = NewAccount(QStringLiteral("fresh"));
    fields[field] = value;
    Fill(reg, fields);
    reg->btnreg->click();
    // Comparing the whole list also shows that one wrong field brings up one box and no more.
    QCOMPARE(f.presenter.Texts(), QStringList{message});
    QTest::qWait(100);
    QCOMPARE(Count(f.server, RegisterPath), 0);
    QCOMPARE(Fields(reg), fields);
    // Put right, the account is made and logged in.
    Fill(reg, NewAccount(QStringLiteral("fresh")));
    // Sent from the same window, which shows that a refusal leaves nothing behind that blocks the
    // next attempt.
    reg->btnreg->click();
    QVERIFY(WaitLoggedIn(f));
    QCOMPARE(f.Context().UserInfo.user, QStringLiteral("fresh"));
}

void TestAccount::registerThenLoggedIn() {
    TClientFixture f;
    f.Create();
    QVERIFY(WaitLoginWindowUsable(f));
    Tfmreg* reg = OpenRegistration();
    // Blanks around, a quote, a backslash and Chinese: all sent as typed, and the login uses them as well.
    const QString user = QStringLiteral(" 新\"户\\1 ");
    const QStringList fields = NewAccount(user);
    Fill(reg, fields);
    bool loginWaitedForBox = false;
    // Runs while the success box is being shown, the one moment when the order of events can be
    // seen. The result goes into a flag because a failing QVERIFY inside the lambda would return
    // from the lambda and not from the test.
    f.presenter.onShow = [&](const QString&) {
        loginWaitedForBox =
            reg->isVisible() && fmlogin->btnlogin->isEnabled() && Count(f.server, "http.aspx", "loginIn") == 0;
    };
    reg->btnreg->click();
    // The event loop has not run since the click, so the reply cannot have been handled yet and
    // the POST must still be pending.
    QVERIFY(reg->Pending());
    QVERIFY(WaitLoggedIn(f));
    QCOMPARE(f.presenter.Texts(), QStringList{"用户注册成功！"});
    // The success box is dismissed before the window closes and the login starts.
    QVERIFY(loginWaitedForBox);
    QCOMPARE(f.Context().UserInfo.user, user);
    QCOMPARE(f.Context().UserInfo.pwd, QStringLiteral("pw 1"));
    QVERIFY(!f.Context().UserInfo.token.isEmpty());
    QVERIFY(f.StatusLine().startsWith(user + QStringLiteral(" 已登录")));
    QVERIFY(fmlogin == nullptr);

    const std::optional<TDemoAccount> account = f.server.Model().FindAccount(user.toStdString());
    QVERIFY(account);
    QCOMPARE(account->email, std::string("new@user.example"));
    QCOMPARE(account->phone, std::string("13800000000"));
    // Kept in one variable so that both iterators below come from the same container.
    const auto requests = f.server.Requests();
    const auto post = std::find_if(requests.begin(), requests.end(),
                                   [](const auto& r) { return r.path == std::string("/") + RegisterPath; });
    QVERIFY(post != requests.end());
    QCOMPARE(post->method, std::string("POST"));
    const TRegInput input{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[7]};
    // Compares the bytes received with those the client's own builder makes from the same input.
    // This checks that the body arrives unchanged; a change inside RegisterBody would not show
    // here.
    QCOMPARE(QByteArray::fromStdString(post->body), RegisterBody(input, ClientSettings.regCode));
    QCOMPARE(post->Header("Content-Type"), std::string("application/json;charset=UTF-8"));
    QCOMPARE(post->Header("Accept"), std::string("application/json, text/javascript, */*"));
}

// Rows either let the demo service judge the request (status 0) or script a reply. Whatever the
// cause, the expected outcome is one box, the window still open and no login.
void TestAccount::registrationRefused_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("regCode"); // empty: the default
    QTest::addColumn<int>("status");      // 0: no script
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("message");
    const QString failed = QStringLiteral("用户注册失败！");
    QTest::newRow("name taken") << "demo"
                                << "" << 0 << ""
                                << "用户名已存在！";
    // The service itself refuses this one because the client sends a different code, so no reply
    // is scripted.
    QTest::newRow("wrong registration code") << "fresh"
                                             << "nope123" << 0 << "" << failed;
    QTest::newRow("reply not JSON") << "fresh"
                                    << "" << 200 << "<html>oops</html>" << failed;
    // A valid JSON reply with the number 1 where a string is expected counts as a failure, not as
    // success.
    QTest::newRow("d as a number") << "fresh"
                                   << "" << 200 << R"({"d":1})" << failed;
    QTest::newRow("empty reply") << "fresh"
                                 << "" << 200 << "" << failed;
    // The HTTP status decides whatever the body says, and the box gains a second line naming it.
    QTest::newRow("server error") << "fresh"
                                  << "" << 500 << R"({"d":"1"})" << failed + "\n服务器出错：HTTP 500";
}

void TestAccount::registrationRefused() {
    QFETCH(QString, user);
    QFETCH(QString, regCode);
    QFETCH(int, status);
    QFETCH(QString, reply);
    QFETCH(QString, message);
    TClientFixture f;
    f.Create();
    // Has to follow Create, which replaces ClientSettings with a fresh object and would discard an
    // earlier change.
    if (!regCode.isEmpty())
        ClientSettings.regCode = regCode;
    if (status == 200)
        f.server.ScriptReplies(RegisterPath, {reply.toStdString()});
    else if (status != 0)
        f.server.ScriptStatus(RegisterPath, status, reply.toStdString());
    QVERIFY(WaitLoginWindowUsable(f));
    Tfmreg* reg = OpenRegistration();
    const QStringList fields = NewAccount(user);
    Fill(reg, fields);
    reg->btnreg->click();
    QVERIFY(WaitShown(f));
    // Leaves time for a second box or an unwanted login request to turn up before the checks
    // below.
    QTest::qWait(50);
    QCOMPARE(f.presenter.Texts(), QStringList{message});
    QCOMPARE(f.presenter.shown[0].kind, 1);
    QVERIFY(fmlogin && fmlogin->objfmreg == reg && reg->isVisible());
    QCOMPARE(Fields(reg), fields);
    // Everything the pending state changed must be undone: the button, the wait label and the
    // read-only edits.
    QVERIFY(reg->btnreg->isEnabled() && !reg->lblwait->isVisible() && !reg->edtuser->isReadOnly());
    QVERIFY(f.Context().UserInfo.token.isEmpty());
    QCOMPARE(Count(f.server, "http.aspx", "loginIn"), 0);
    // A taken name must not overwrite the existing account's password with "pw 1"; for the other
    // rows no account may have been created.
    if (user == "demo")
        QCOMPARE(f.server.Model().FindAccount("demo")->password, std::string(TDemoModel::DemoPassword));
    else
        QVERIFY(!f.server.Model().FindAccount(user.toStdString()));
}

void TestAccount::serverDown() {
    TClientFixture f;
    f.Create();
    QVERIFY(WaitLoginWindowUsable(f));
    // A port that was just free: nothing listens there any more.
    TDemoServer gone;
    const int closed = gone.Start(0);
    QVERIFY(closed > 0);
    gone.Stop();
    // Done after the login window is usable, because choosing the server fills this value, and
    // before the window opens, because Tfmreg takes the address in its constructor.
    f.Context().ApiBaseUrl = QStringLiteral("http://127.0.0.1:%1/").arg(closed);
    Tfmreg* reg = OpenRegistration();
    const QStringList fields = NewAccount("fresh");
    Fill(reg, fields);
    reg->btnreg->click();
    QVERIFY(WaitShown(f));
    // The reason after the prefix comes from the network layer and may differ between systems, so
    // just the prefix is fixed and the next check asks that some reason follows.
    QVERIFY2(f.presenter.shown[0].text.startsWith(QStringLiteral("用户注册失败！\n网络错误：")),
             qPrintable(f.presenter.shown[0].text));
    QVERIFY(f.presenter.shown[0].text.size() > QStringLiteral("用户注册失败！\n网络错误：").size());
    QVERIFY(reg->isVisible() && reg->btnreg->isEnabled());
    QCOMPARE(Fields(reg), fields);
}

void TestAccount::unansweredPost() {
    TClientFixture f;
    f.Create();
    f.server.ScriptHang(RegisterPath);
    QVERIFY(WaitLoginWindowUsable(f));
    Tfmreg* reg = OpenRegistration();
    // Shortens the stall limit to one second before the POST is sent, well within the ten seconds
    // that WaitShown allows.
    reg->iStallMs = 1000;
    const QStringList fields = NewAccount("fresh");
    Fill(reg, fields);
    reg->btnreg->click();
    // Working, visibly; what was sent cannot be changed meanwhile; the program goes on running.
    QVERIFY(reg->Pending());
    QVERIFY(!reg->btnreg->isEnabled() && reg->lblwait->isVisible() && reg->edtuser->isReadOnly());
    QCOMPARE(reg->cursor().shape(), Qt::BusyCursor);
    // The button is disabled by now, so this press must not send again; the count of 1 at the end
    // confirms it.
    reg->btnreg->click();
    bool timerRan = false;
    // A timer can fire only if the event loop is running, so this shows that the window does not
    // block while it waits. At 50 ms it comes well before the stall limit.
    QTimer::singleShot(50, reg, [&timerRan] { timerRan = true; });
    QVERIFY(QTest::qWaitFor([&timerRan] { return timerRan; }, 1000));
    QVERIFY(f.presenter.shown.isEmpty());
    // No byte within the stall limit: a failure with its reason, not an endless wait.
    QVERIFY(WaitShown(f));
    QVERIFY2(f.presenter.shown[0].text.startsWith(QStringLiteral("用户注册失败！\n网络错误：")),
             qPrintable(f.presenter.shown[0].text));
    QVERIFY(!reg->Pending() && reg->btnreg->isEnabled() && !reg->lblwait->isVisible());
    QVERIFY(!reg->edtuser->isReadOnly());
    QCOMPARE(reg->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(Fields(reg), fields);
    QCOMPARE(Count(f.server, RegisterPath), 1);
}

void TestAccount::closingAbandonsThePost() {
    TClientFixture f;
    f.Create();
    f.server.ScriptHang(RegisterPath);
    QVERIFY(WaitLoginWindowUsable(f));
    // The pointer turns null when the window is deleted, which the checks below use to see that it
    // is really gone.
    QPointer<Tfmreg> reg = OpenRegistration();
    Fill(reg, NewAccount("fresh"));
    reg->btnreg->click();
    QVERIFY(f.server.WaitForRequests(2, 5000)); // the probe, then the POST
    reg->Button1->click();
    QVERIFY(QTest::qWaitFor([&reg] { return reg.isNull(); }, 2000));
    QVERIFY(fmlogin && fmlogin->isVisible() && fmlogin->btnreg->isEnabled());
    // Lets the held request be answered now. The pause after it gives a late reply the chance to
    // show a box or start a login, and neither may happen.
    f.server.ReleaseHangs();
    QTest::qWait(300);
    QVERIFY(f.presenter.shown.isEmpty());
    QVERIFY(f.Context().UserInfo.token.isEmpty());
    QCOMPARE(Count(f.server, "http.aspx", "loginIn"), 0);

    // Torn down with the login window (as at program end) while the POST waits: its answer reaches nobody.
    reg = OpenRegistration();
    Fill(reg, NewAccount("fresh"));
    reg->btnreg->click();
    // The server's count runs on through the test: 2 requests so far, and this POST makes 3. The
    // next part waits for 4 in the same way.
    QVERIFY(f.server.WaitForRequests(3, 5000));
    delete fmlogin;
    QVERIFY(reg.isNull());
    f.server.ReleaseHangs();
    QTest::qWait(300);
    QVERIFY(f.presenter.shown.isEmpty());

    // A window closed but kept (Escape on a window of its own) drops its POST at once as well.
    f.server.ScriptHang(RegisterPath);
    // Without a parent and on the stack, this window outlives being closed, so its state can still
    // be checked afterwards.
    Tfmreg kept(f.Context().ApiBaseUrl, nullptr);
    Fill(&kept, NewAccount("fresh"));
    kept.show();
    kept.btnreg->click();
    QVERIFY(f.server.WaitForRequests(4, 5000));
    QTest::keyClick(&kept, Qt::Key_Escape);
    // The button must be enabled again, since a window that is kept may be shown and used once
    // more.
    QVERIFY(!kept.isVisible() && !kept.Pending() && kept.btnreg->isEnabled());
    f.server.ReleaseHangs();
    QTest::qWait(300);
    QVERIFY(f.presenter.shown.isEmpty());
    QCOMPARE(kept.result(), int(QDialog::Rejected));
}

// ---- Recharge ---------------------------------------------------------------------------

void TestAccount::rechargeInstall() {
    TClientFixture f;
    f.Create();
    // Installed once, whether the main window's start has done it already or not.
    TRecharge* recharge = f.InstallRecharge();
    QVERIFY(recharge);
    QVERIFY(f.Named<QAction>("N11")->isEnabled());
    // A second call returns the existing object instead of making another. LoginDemo below relies
    // on this, as it installs as well.
    QCOMPARE(f.InstallRecharge(), recharge);
    QCOMPARE(f.Main()->findChildren<TRecharge*>().size(), 1);
    QVERIFY(LoginDemo(f));
    f.Named<QAction>("N11")->trigger();
    QVERIFY(QTest::qWaitFor([] { return fmonalipay != nullptr; }, 10000));
    // Opening the window asks for the payees once; two connections to the action would show up
    // here as 2.
    QCOMPARE(Count(f.server, "http.aspx", "getpayinfo"), 1);
    // The window goes with the main window's recharge side.
    QPointer<Tfmonalipay> window = fmonalipay;
    delete recharge;
    QVERIFY(window.isNull() && fmonalipay == nullptr);
}

void TestAccount::rechargeWindow() {
    TClientFixture f;
    f.Create();
    QVERIFY(LoginDemo(f));
    // Set before the window opens, which is filled from the service's reply. The first payee
    // belongs to Alipay, the second to Tenpay.
    SetDemoPayees(f.server.Model(), {{"payee01", "张三"}, {"88888888", "李四 先生"}});
    QVERIFY(OpenRecharge(f));
    Tfmonalipay* w = fmonalipay;
    QCOMPARE(w->windowTitle(), QStringLiteral("在线充值"));
    QCOMPARE(w->parentWidget(), f.Main());
    const QStringList names{"GroupBox1", "RadioButton1", "RadioButton2", "lblinfo",  "Label2",
                            "edtname",   "Button3",      "Label1",       "edtorder", "Button4",
                            "Label4",    "Label5",       "Label3",       "Button2",  "Button1"};
    for (const QString& name : names)
        QVERIFY2(w->findChild<QWidget*>(name), qPrintable(name));
    // Entries are joined by "|", with a blank between account and name. Only the first blank
    // separates: "88888888 李四 先生" gives the account 88888888 and the name "李四 先生".
    QCOMPARE(w->payinfo, QStringLiteral("payee01 张三|88888888 李四 先生"));
    QCOMPARE(w->SLInfo, (QStringList{"payee01 张三", "88888888 李四 先生"}));
    QVERIFY(w->RadioButton1->isChecked());
    QCOMPARE(w->edtname->text(), QStringLiteral("payee01"));
    QCOMPARE(w->lblinfo->text(), QStringLiteral("张三"));
    QVERIFY(w->edtname->isReadOnly());
    QCOMPARE(w->edtorder->placeholderText(), QStringLiteral("请输入付款订单号"));

    w->RadioButton2->click();
    // The window counts the ways from 0, while the request carries the value plus one, as
    // orderSubmission checks.
    QCOMPARE(w->paytype, qint8(1));
    QCOMPARE(w->edtname->text(), QStringLiteral("88888888"));
    QCOMPARE(w->lblinfo->text(), QStringLiteral("李四 先生"));
    w->Button3->click();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("88888888"));
    QCOMPARE(f.presenter.tips.size(), 1);
    QCOMPARE(f.presenter.tips[0].text, QStringLiteral("账号\"88888888\"已复制！"));
    QCOMPARE(f.presenter.tips[0].ms, 1000);
    QVERIFY(f.presenter.tips[0].center);
    w->RadioButton1->click();
    QCOMPARE(w->paytype, qint8(0));
    QCOMPARE(w->edtname->text(), QStringLiteral("payee01"));

    // Pasting keeps the digits only, and nothing when there are none.
    QGuiApplication::clipboard()->setText(QStringLiteral("No. 2016-0101 8899"));
    w->Button4->click();
    QCOMPARE(w->edtorder->text(), QStringLiteral("201601018899"));
    QGuiApplication::clipboard()->setText(QStringLiteral("abc"));
    w->Button4->click();
    // A clipboard without digits leaves the earlier number in place instead of clearing it.
    QCOMPARE(w->edtorder->text(), QStringLiteral("201601018899"));
    // The order edit takes digits only, typed or pasted into it.
    w->edtorder->clear();
    QTest::keyClicks(w->edtorder, QStringLiteral("12ab 3&x=4"));
    QCOMPARE(w->edtorder->text(), QStringLiteral("1234"));
    QGuiApplication::clipboard()->setText(QStringLiteral("5&paytype=2"));
    // Unlike the paste button, the edit refuses such text as a whole: not even the 5 is added to
    // 1234.
    w->edtorder->paste();
    QCOMPARE(w->edtorder->text(), QStringLiteral("1234"));

    // A label has no click() of its own, so a real mouse event is sent. The presenter records the
    // address instead of opening a browser.
    QTest::mouseClick(w->Label4, Qt::LeftButton);
    QCOMPARE(f.presenter.opened, QStringList{f.MainUrl("/auth/money.aspx")});
    QVERIFY(f.presenter.shown.isEmpty());
}

void TestAccount::orderSubmission_data() {
    QTest::addColumn<int>("way"); // the radio button: 0 Alipay, 1 Tenpay
    QTest::addColumn<QString>("order");
    QTest::addColumn<int>("answer"); // to the length question; 0: none is expected
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("caption"); // of the reply's box; empty: nothing is sent
    QTest::addColumn<QString>("balance"); // the status line's balance afterwards
    QTest::addColumn<QString>("tip");     // shown in place of sending
    const QString ok = QStringLiteral("充值成功");
    const QString failed = QStringLiteral("充值失败！");
    // The demo account starts at 25.5, so this row ends at 25.5 + 5 = 30.5 and the Tenpay row
    // below at 25.5 + 10 = 35.5.
    QTest::newRow("Alipay, 32 digits") << 0 << AlipayOrder << 0 << "" << ok << "30.5"
                                       << "";
    QTest::newRow("Tenpay, 28 digits") << 1 << TenpayOrder << 0 << "" << ok << "35.5"
                                       << "";
    // Answer 2 cancels and 1 goes on. The number in the second brackets is the length entered,
    // here 3 for "123".
    QTest::newRow("Alipay, short, cancelled")
        << 0 << "123" << 2 << "支付宝订单号一般为[32]位，您当前只有[3]，可能引起充值失败，是否继续提交"
        << ""
        << "25.5"
        << "";
    // The length is a warning and not a ban: once confirmed, the order is sent and the service
    // refuses it.
    QTest::newRow("Alipay, short, sent") << 0 << "123" << 1
                                         << "支付宝订单号一般为[32]位，您当前只有[3]，可能引起充值失败，是否继续提交"
                                         << failed << "25.5"
                                         << "";
    // No order number at all: nothing to ask about, the user is told what is missing.
    QTest::newRow("Alipay, empty") << 0 << "" << 0 << ""
                                   << ""
                                   << "25.5"
                                   << "请填写付款订单号";
    QTest::newRow("Tenpay, empty") << 1 << "" << 0 << ""
                                   << ""
                                   << "25.5"
                                   << "请填写付款订单号";
    QTest::newRow("Tenpay, 27 digits, cancelled")
        << 1 << TenpayOrder.left(27) << 2 << "财付通订单号一般为[28]位，您当前只有[27]，可能引起充值失败，是否继续提交"
        << ""
        << "25.5"
        << "";
    // The order exists at the service but belongs to the other way of paying, so it fails and the
    // balance stays at 25.5.
    QTest::newRow("Tenpay order as Alipay")
        << 0 << TenpayOrder << 1 << "支付宝订单号一般为[32]位，您当前只有[28]，可能引起充值失败，是否继续提交" << failed
        << "25.5"
        << "";
}

void TestAccount::orderSubmission() {
    QFETCH(int, way);
    QFETCH(QString, order);
    QFETCH(int, answer);
    QFETCH(QString, question);
    QFETCH(QString, caption);
    QFETCH(QString, balance);
    QFETCH(QString, tip);
    TClientFixture f;
    f.Create();
    QVERIFY(LoginDemo(f));
    QVERIFY(OpenRecharge(f));
    Tfmonalipay* w = fmonalipay;
    (way == 0 ? w->RadioButton1 : w->RadioButton2)->click();
    f.presenter.tips.clear();
    w->edtorder->setText(order);
    // Queued before the click because the question is asked and answered while the click is being
    // handled.
    if (answer != 0)
        f.presenter.answers.enqueue(answer);
    w->Button2->click();
    if (!question.isEmpty()) {
        QVERIFY(!f.presenter.shown.isEmpty());
        QCOMPARE(f.presenter.shown[0].text, question);
        QCOMPARE(f.presenter.shown[0].caption, QStringLiteral("提示"));
        QCOMPARE(f.presenter.shown[0].kind, 4);
    }
    // The length question takes the first place among the recorded boxes, so the box for the reply
    // is number asked + 1.
    const int asked = question.isEmpty() ? 0 : 1;
    QCOMPARE(f.presenter.TipTexts(), tip.isEmpty() ? QStringList() : QStringList{tip});
    // An empty order puts the cursor where the number is missing. focusWidget() works within the
    // window even when the platform does not make it active.
    if (!tip.isEmpty())
        QCOMPARE(w->focusWidget(), w->edtorder);
    // Rows that send nothing end here: cancelled ones with the question as their one box, empty
    // ones with a tip and no box.
    if (caption.isEmpty()) {
        QVERIFY(w->Button2->isEnabled());
        QTest::qWait(200);
        QCOMPARE(Count(f.server, "http.aspx", "onlinepay"), 0);
        QCOMPARE(f.presenter.shown.size(), asked);
        return;
    }
    // Disabled while the order is on its way, so that a second press cannot submit it twice.
    QVERIFY(!w->Button2->isEnabled());
    QVERIFY(WaitShown(f, asked + 1));
    QCOMPARE(f.presenter.shown.last().caption, caption);
    QCOMPARE(f.presenter.shown.last().kind, 1);
    const auto requests = f.server.Requests();
    const auto pay =
        std::find_if(requests.begin(), requests.end(), [](const auto& r) { return r.Param("action") == "onlinepay"; });
    QVERIFY(pay != requests.end());
    QCOMPARE(pay->Param("paytype"), std::to_string(way + 1));
    QCOMPARE(QString::fromStdString(pay->Param("order")), order);
    if (caption == QStringLiteral("充值成功")) {
        // For the Alipay row this reads 充值5元已到账 and, on the next line, 当前余额30.5元.
        QCOMPARE(f.presenter.shown.last().text,
                 QStringLiteral("充值%1元已到账\r\n当前余额%2元").arg(way == 0 ? "5" : "10", balance));
        QVERIFY(fmonalipay == nullptr);
        // The status line follows later, once the account figures have been asked for again, hence
        // the wait.
        QVERIFY(QTest::qWaitFor([&] { return f.StatusLine().contains("余额：" + balance + "  |"); }, 10000));
    } else {
        QVERIFY(!f.presenter.shown.last().text.isEmpty());
        // After a refusal the window stays open with the number still in it, so the user can
        // correct it and send again.
        QVERIFY(fmonalipay == w && w->isVisible() && w->Button2->isEnabled());
        QCOMPARE(w->edtorder->text(), order);
        QTest::qWait(100);
        QCOMPARE(Count(f.server, "http.aspx", "getUserInfos"), 0);
    }
    // Checks the service's own books as well, not just what the client displays.
    QCOMPARE(QString::number(f.server.Model().FindAccount("demo")->balance), balance);
}

void TestAccount::reusedOrder() {
    TClientFixture f;
    f.Create();
    QVERIFY(LoginDemo(f));
    const std::string order = AlipayOrder.toStdString();
    const std::string someoneElse = "other";
    // Marks the payment as already credited to another account before the demo user submits it.
    f.server.Model().WithData([&](TDemoData& data) { data.payments.at(order).creditedTo = someoneElse; });
    QVERIFY(OpenRecharge(f));
    fmonalipay->edtorder->setText(AlipayOrder);
    fmonalipay->Button2->click();
    QVERIFY(WaitShown(f));
    QCOMPARE(f.presenter.shown[0].caption, QStringLiteral("充值失败！"));
    QCOMPARE(f.presenter.shown[0].text, QStringLiteral("该订单号已充值，请勿重复提交"));
    QVERIFY(fmonalipay && fmonalipay->Button2->isEnabled());
    QCOMPARE(f.server.Model().FindAccount("demo")->balance, 25.5);
}

void TestAccount::orderWithoutResult_data() {
    QTest::addColumn<QString>("reply"); // empty: the request fails
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("kind");
    // True just for the failed request: its outcome is unknown and the money may have been
    // credited, so the client fetches the figures again.
    QTest::addColumn<bool>("refresh"); // the account figures are asked for again
    QTest::addColumn<bool>("lapse");   // the session lapsed: the user logs in again before the next try
    QTest::newRow("failed request") << ""
                                    << "网络错误，充值结果未知，请稍后查看余额。"
                                    << "提示" << 2 << true << false;
    QTest::newRow("login error") << "login_error"
                                 << "登录已失效（可能在其他地方登录），请重新登录"
                                 << "提示" << 2 << false << true;
    QTest::newRow("parameter error") << "parameter_error"
                                     << "参数错误！"
                                     << "提示" << 1 << false << false;
    QTest::newRow("account locked") << "account_is_locked"
                                    << "用户已被锁定！"
                                    << "提示" << 1 << false << false;
}

// No result for the order: the user hears why and can send it again from the same window.
void TestAccount::orderWithoutResult() {
    QFETCH(QString, reply);
    QFETCH(QString, text);
    QFETCH(QString, caption);
    QFETCH(int, kind);
    QFETCH(bool, refresh);
    QFETCH(bool, lapse);
    TClientFixture f;
    f.Create();
    QVERIFY(LoginDemo(f));
    QVERIFY(OpenRecharge(f));
    // An empty reply column stands for a request that fails with HTTP 500; other rows script the
    // text as a normal answer.
    if (reply.isEmpty())
        f.server.ScriptStatus("onlinepay", 500, "");
    else
        f.server.ScriptReplies("onlinepay", {reply.toStdString()});
    Tfmonalipay* w = fmonalipay;
    w->edtorder->setText(AlipayOrder);
    w->Button2->click();
    QVERIFY(!w->Button2->isEnabled());
    QVERIFY(WaitShown(f));
    QCOMPARE(f.presenter.shown[0].text, text);
    QCOMPARE(f.presenter.shown[0].caption, caption);
    QCOMPARE(f.presenter.shown[0].kind, kind);
    QCOMPARE(f.presenter.shown.size(), 1);
    QVERIFY(fmonalipay == w && w->isVisible() && w->Button2->isEnabled());
    QCOMPARE(w->edtorder->text(), AlipayOrder);
    if (refresh) {
        QVERIFY(QTest::qWaitFor([&f] { return Count(f.server, "http.aspx", "getUserInfos") == 1; }, 10000));
    } else {
        QTest::qWait(100);
        QCOMPARE(Count(f.server, "http.aspx", "getUserInfos"), 0);
    }
    // The login window comes up by itself after the lapse, and the recharge window must survive
    // the new login.
    if (lapse) {
        QTRY_VERIFY(fmlogin && fmlogin->isVisible());
        TypeLogin(QStringLiteral("demo"), QStringLiteral("demo123"));
        QVERIFY(WaitLoggedIn(f));
        QVERIFY(fmonalipay == w && w->isVisible());
    }

    // The next try goes through.
    f.server.ScriptReplies("onlinepay", {});
    w->Button2->click();
    QVERIFY(WaitShown(f, 2));
    QCOMPARE(f.presenter.shown[1].caption, QStringLiteral("充值成功"));
    // One request for each press: logging in again after a lapse must not resend the order by
    // itself.
    QCOMPARE(Count(f.server, "http.aspx", "onlinepay"), 2);
}

void TestAccount::replyAfterWindowClosed() {
    TClientFixture f;
    f.Create();
    QVERIFY(LoginDemo(f));
    QVERIFY(OpenRecharge(f));
    // Holds the reply back for 300 ms so that the window is closed before it arrives.
    f.server.ScriptDelay("onlinepay", 300);
    fmonalipay->edtorder->setText(AlipayOrder);
    fmonalipay->Button2->click();
    fmonalipay->Button1->click();
    QVERIFY(QTest::qWaitFor([] { return fmonalipay == nullptr; }, 1000));
    // Closing the window does not withdraw an order already sent, so the result is still reported
    // and the balance refreshed. Registration differs: closing its window drops the POST and its
    // answer.
    QVERIFY(WaitShown(f));
    QCOMPARE(f.presenter.shown[0].caption, QStringLiteral("充值成功"));
    QVERIFY(QTest::qWaitFor([&f] { return f.StatusLine().contains("余额：30.5  |"); }, 10000));
}

void TestAccount::noPayeeOpensPageLoggedIn_data() {
    QTest::addColumn<bool>("serverError");
    QTest::newRow("no payee offered") << false;
    QTest::newRow("failed request") << true;
}

// Without payees there is nothing to fill the window with, so the recharge page is opened instead,
// without a box, whether the list was empty or the request failed.
void TestAccount::noPayeeOpensPageLoggedIn() {
    QFETCH(bool, serverError);
    TClientFixture f;
    f.Create();
    QVERIFY(LoginDemo(f));
    if (serverError)
        f.server.ScriptStatus("getpayinfo", 500, "");
    else
        SetDemoPayees(f.server.Model(), {});
    f.Named<QAction>("N11")->trigger();
    QVERIFY(QTest::qWaitFor([&f] { return !f.presenter.opened.isEmpty(); }, 10000));
    QCOMPARE(f.presenter.opened, QStringList{f.MainUrl("/auth/money.aspx")});
    QVERIFY(fmonalipay == nullptr);
    QVERIFY(f.presenter.shown.isEmpty());
    // The link logs the account in on the recharge page.
    const QString page = HttpGetText(f.presenter.opened[0], 5000);
    QVERIFY2(page.contains(QStringLiteral("在线充值：当前余额 25.5 元")), qPrintable(page));
}

void TestAccount::oneWindowAtATime() {
    TClientFixture f;
    f.Create();
    QVERIFY(LoginDemo(f));
    QVERIFY(OpenRecharge(f));
    QPointer<Tfmonalipay> first = fmonalipay;
    // Moves the window away from its initial state, so that the checks below can tell what a
    // refill resets and what it keeps.
    first->RadioButton2->click();
    first->edtorder->setText("42");
    SetDemoPayees(f.server.Model(), {{"new01", "王五"}, {"new02", "赵六"}});
    f.Named<QAction>("N11")->trigger();
    // The window is already visible, so the new account name is the sign that the second reply has
    // arrived.
    QVERIFY(QTest::qWaitFor([&first] { return first->edtname->text() == "new01"; }, 10000));
    QCOMPARE(fmonalipay, first.data());
    QCOMPARE(f.Main()->findChildren<Tfmonalipay*>().size(), 1);
    // Refilled with Alipay chosen, and the buttons say so.
    QCOMPARE(first->paytype, qint8(0));
    QVERIFY(first->RadioButton1->isChecked() && !first->RadioButton2->isChecked());
    QCOMPARE(first->lblinfo->text(), QStringLiteral("王五"));
    // The Tenpay payee is updated too, though it is not on display while Alipay is chosen.
    QCOMPARE(first->cftname, QStringLiteral("new02"));
    // A refill replaces the payees but must not throw away an order number the user has already
    // entered.
    QCOMPARE(first->edtorder->text(), QStringLiteral("42"));

    first->Button1->click();
    QVERIFY(QTest::qWaitFor([&first] { return first.isNull(); }, 2000));
    QVERIFY(fmonalipay == nullptr);
    QVERIFY(OpenRecharge(f));
    // A window opened after closing starts empty; the 42 from before is not carried over.
    QVERIFY(fmonalipay->edtorder->text().isEmpty());
}

// Provides main() with the application object that widgets need. The .moc include below it is
// required because a class with Q_OBJECT is defined in this .cpp.
QTEST_MAIN(TestAccount)
#include "TestAccount.moc"

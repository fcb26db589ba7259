/*
 * Drives the whole client, from first start to exit, against a scripted local server and a
 * recording presenter, and checks windows, the settings file, the requests sent and the messages
 * shown. A typical test prepares the settings file or the server model, calls Create, waits for
 * the server choice or the login, and then acts through the real widgets. Order matters: settings
 * and scripted hangs that should affect the start must be in place before Create. Destroy followed
 * by Create on one fixture plays a restart, with the settings file carried over. Command-line
 * options are tested apart, in process and on the built program.
 */
#include "ClientFixture.h"
#include "Files.h"

#include "account/UserInfo.h"
#include "account/frmreg.h"
#include "core/Des.h"
#include "extract/structutil.h"
#include "numbers/framecode.h"
#include "platform/Desktop.h"
#include "platform/ProfileFile.h"
#include "shell/ClientOptions.h"
#include "shell/frmlogin.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {

// The section the client reads and writes. settingsReadWithDefaults shows that its case does not
// matter when reading: a file with "[CONFIG]" serves as well.
const QString Cfg = QStringLiteral("config");

// Writes the settings file a former session with a remembered password would have left. It has to
// run before Create, because the client takes these values over at its start.
void RememberLogin(TClientFixture& f, const QString& user, const QString& pwd, bool autologin) {
    TProfileFile ini(f.CfgPath());
    QVERIFY(ini.WriteString(Cfg, "user", user));
    QVERIFY(ini.WriteBool(Cfg, "repwd", true));
    // The password is stored encrypted, and the key here has to equal the client's settings key;
    // with another one the client could not recover the password and the tests relying on it would
    // not log in.
    QVERIFY(ini.WriteString(Cfg, "pwd", DesEncryptHex(pwd, "qwmz7318")));
    QVERIFY(ini.WriteBool(Cfg, "autologin", autologin));
    // Marks the first start as done, so that Create does not go through the desktop shortcut step
    // that firstStartMakesShortcutOnce checks.
    QVERIFY(ini.WriteBool(Cfg, "first", true));
}

} // namespace

// QtTest runs the private slots in the order of declaration and calls a slot named with "_data" to
// fill the table for its namesake, which then runs once per row. Tests that drive the client in
// process build their own TClientFixture, so an account or settings file does not carry over to
// the next one. ClientSettings is global, though, and commandLineOptions has to put it back.
class TestSession final : public QObject {
    Q_OBJECT
private slots:
    void firstStartMakesShortcutOnce();
    void settingsReadWithDefaults();
    void automaticLoginWithRememberedPassword();
    void loginSavesOnSuccessAndShowsStatus();
    void loginFailures_data();
    void loginFailures();
    void emptyEntriesAreRefused();
    void checkBoxesAreCoupled();
    void logoutAndLoginAgain();
    void awkwardCredentialsTravelAsTyped_data();
    void awkwardCredentialsTravelAsTyped();
    void registeredPasswordLogsInAgain();
    void damagedSettingsFile();
    void unwritableSettingsWarnOnce();
    void unsavablePasswordIsNotRemembered();
    void nameOutsideTheCodePageLogsInAgain();
    void stayOnTopSurvivesHideAndShow();
    void closingAndLeaving_data();
    void closingAndLeaving();
    void loginWindowKeyboard();
    void waitingPanelTakesInput();
    void mainWindowSmallestSize();
    void framesTornDownBeforeSharedState();
    void commandLineOptions_data();
    void commandLineOptions();
    void commandLineWithoutStarting_data();
    void commandLineWithoutStarting();
    void closingLoginWindowEndsProgram();
    void webAddresses();
    void accountFigures_data();
    void accountFigures();
};

// The shortcut is tied to the "first" flag in the settings file, not to whether the link exists: a
// user who deletes the link does not get it back at the next start.
void TestSession::firstStartMakesShortcutOnce() {
    TClientFixture f;
    f.Create();
    // The caption is the program's file name without its extension, followed by the version: a
    // file "client.exe" would give "client V1.3". The window and the tray icon have to agree on
    // it.
    const QString caption = TextBeforeLast(AppFileName(), u'.') + QStringLiteral(" V1.3");
    QCOMPARE(f.Main()->windowTitle(), caption);
    QCOMPARE(f.Named<QSystemTrayIcon>("TrayIcon1")->toolTip(), caption);
    const QString link = f.desktop.path() + "/" + f.AppName() + DesktopLauncherSuffix();
    QVERIFY(QFileInfo::exists(link));
#ifndef Q_OS_WIN
    // A Windows shortcut's target is checked through the shell in the Windows platform tests.
    const QString entry = QString::fromUtf8(ReadAll(link));
    QVERIFY(entry.contains(QStringLiteral("Exec=\"%1\"").arg(AppExePath())));
#endif
    // Compares the bytes, so line ends and the absence of other entries count too: before a login
    // the flag is the one thing saved, with no user name.
    QCOMPARE(ReadAll(f.CfgPath()), QByteArray("[config]\r\nfirst=1\r\n"));
    QVERIFY(fmlogin && fmlogin->isVisible());
    QCOMPARE(fmlogin->windowTitle(), f.AppName() + QStringLiteral(" 用户登录"));
    QVERIFY(!f.Main()->isVisible());
    f.Destroy();

    // The link has to go before the second start, or its mere existence would say nothing about
    // whether that start made it again.
    QFile::remove(link);
    f.Create();
    QVERIFY(!QFileInfo::exists(link));
}

// Covers three kinds of value: a missing one takes its default, an unreadable one takes a default,
// and a number that is too small is raised to the lowest one allowed.
void TestSession::settingsReadWithDefaults() {
    TClientFixture f;
    QFile file(f.CfgPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The odd form is deliberate input: upper-case section, capitalised key and a bare line feed
    // after "alice" amid carriage return pairs. All of it has to be read like a file the client
    // wrote itself.
    file.write("[CONFIG]\r\nUser=alice\nfirst=1\r\ncodetime=0\r\ncodetype=abc\r\nautogetcode=0\r\n");
    file.close();
    f.Create();
    QCOMPARE(f.Context().UserInfo.user, QStringLiteral("alice"));
    QCOMPARE(f.Context().UserInfo.pwd, QString());
    // Zero is a number, but below the range, so it becomes 1. Text such as "abc", tried further
    // down, is no number and gives the default of 3 instead.
    QCOMPARE(f.Context().SysInfo.GetCodeTime(), 1);
    QCOMPARE(f.Context().SysInfo.CodeType, qint8(0));
    QCOMPARE(f.Context().SysInfo.AutoGetCode, false);
    // The file has no entry for this key, so the built-in recommendation applies.
    QCOMPARE(f.Context().SysInfo.GetKey(), QString::fromUtf16(RecommendedGetKey));
    QCOMPARE(fmlogin->edtusers->text(), QStringLiteral("alice"));
    f.Destroy();

    TProfileFile ini(f.CfgPath());
    QVERIFY(ini.WriteString(Cfg, "codetime", "abc"));
    f.Create();
    QCOMPARE(f.Context().SysInfo.GetCodeTime(), 3);
    QCOMPARE(f.Context().SysInfo.AutoGetCode, false);
}

void TestSession::automaticLoginWithRememberedPassword() {
    TClientFixture f;
    RememberLogin(f, TDemoModel::DemoUser, TDemoModel::DemoPassword, true);
    // Holds back the reply the choice of server waits for. Without it the login could be over
    // before the waiting panel and the filled-in boxes are looked at.
    f.server.ScriptHang("check.txt");
    f.Create();
    QVERIFY(fmlogin->pnlwait->isVisible());
    QCOMPARE(fmlogin->edtpwd->text(), QString(TDemoModel::DemoPassword));
    QVERIFY(fmlogin->chkauto->isChecked() && fmlogin->chkpwd->isChecked());
    f.server.ReleaseHangs();
    QVERIFY(WaitLoggedIn(f));
    // A successful login destroys the login window and clears the global pointer. Tests therefore
    // must not touch fmlogin after WaitLoggedIn until a logout or a new start has made it again.
    QVERIFY(fmlogin == nullptr);
    QVERIFY(!f.Context().UserInfo.token.isEmpty());
    QVERIFY(f.presenter.shown.isEmpty());
}

void TestSession::loginSavesOnSuccessAndShowsStatus() {
    TClientFixture f;
    // Fixes the figures on the server, so that the status line can be compared word for word
    // below.
    f.server.Model().UpdateAccount("demo", [](TDemoAccount& a) {
        a.balance = 25.5;
        a.lockedAmount = 0;
        a.numberLimit = 20;
        a.discount = "9.5";
    });
    f.Create();
    QVERIFY(WaitLoginWindowUsable(f));
    // Scripted once the window is usable and before the attempt starts in TypeLogin; the held
    // reply keeps the client in the middle of the login for the checks that follow.
    f.server.ScriptHang("loginIn");
    fmlogin->chkpwd->setChecked(false);
    TypeLogin("demo", "demo123");
    QVERIFY(!fmlogin->btnlogin->isEnabled());
    QCOMPARE(fmlogin->btnlogin->text(), QStringLiteral("登录中..."));
    // Nothing of an attempt is kept before the service accepts it.
    TProfileFile ini(f.CfgPath());
    // The default "?" tells a missing entry from an empty one: "?" coming back means that nothing
    // was written, while an empty string, as for the password below, means that the entry is there
    // without a value.
    QCOMPARE(ini.ReadString(Cfg, "user", "?"), QStringLiteral("?"));
    QVERIFY(f.Context().UserInfo.user.isEmpty());
    f.server.ReleaseHangs();
    QVERIFY(WaitLoggedIn(f));
    // Written once it was; the password is not remembered.
    QCOMPARE(ini.ReadString(Cfg, "user", "?"), QStringLiteral("demo"));
    QCOMPARE(ini.ReadString(Cfg, "repwd", "?"), QStringLiteral("0"));
    QCOMPARE(ini.ReadString(Cfg, "pwd", "?"), QString());
    QCOMPARE(f.StatusLine(), QStringLiteral("demo 已登录  |  余额：25.5  |  锁定金额：0  |  最多取号数：20 "));
    QCOMPARE(f.Named<QLabel>("StatusPanel1")->text(),
             QStringLiteral("本软件禁止用于任何违法犯罪活动，请勿侵害他人利益，否则与软件提供方无关。"));
    QCOMPARE(f.Context().UserInfo.DisCount, QStringLiteral("9.5"));
    const auto requests = f.server.Requests();
    // Guards the index below: size() - 2 would wrap round with fewer than two requests.
    QVERIFY(requests.size() >= 2);
    // The account figures are followed by the code tab's project list.
    QCOMPARE(QString::fromStdString(requests[requests.size() - 2].target),
             QStringLiteral("/http.aspx?action=getUserInfos&uid=demo&token=%1&").arg(f.Context().UserInfo.token));
    QCOMPARE(QString::fromStdString(requests.back().target),
             QStringLiteral("/http.aspx?action=getfavpro&uid=demo&token=%1&type=0&key=").arg(f.Context().UserInfo.token));

    // With "记住密码" the password is stored encrypted under the settings key.
    f.UserLogin("demo", "demo123", true, false);
    QTRY_COMPARE(DesDecryptHex(ini.ReadString(Cfg, "pwd", ""), "qwmz7318"), QStringLiteral("demo123"));
}

// An empty script leaves the answer to the demo model, which knows the account's password and
// whether it is locked. Known refusals have their own message; a reply that does not bring both OK
// and a token ends in the general one. "OK|" belongs there: it has the separator, but nothing
// after it.
void TestSession::loginFailures_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("pwd");
    QTest::addColumn<QString>("script"); // a scripted loginIn reply, or "refused"
    QTest::addColumn<QString>("message");
    QTest::newRow("wrong password") << "demo" << "nope" << "" << QStringLiteral("登录错误！");
    QTest::newRow("locked account") << "frozen" << "frozen123" << "" << QStringLiteral("用户已被锁定！");
    QTest::newRow("parameter_error") << "demo" << "demo123" << "parameter_error" << QStringLiteral("参数错误！");
    QTest::newRow("one field") << "demo" << "demo123" << "ab12" << QStringLiteral("登录失败！");
    QTest::newRow("OK and an empty token") << "demo" << "demo123" << "OK|" << QStringLiteral("登录失败！");
    QTest::newRow("a page with a blank") << "demo" << "demo123" << "Server Error" << QStringLiteral("登录失败！");
    QTest::newRow("empty reply") << "demo" << "demo123" << "refused" << QStringLiteral("登录失败！");
}

void TestSession::loginFailures() {
    QFETCH(QString, user);
    QFETCH(QString, pwd);
    QFETCH(QString, script);
    QFETCH(QString, message);
    TClientFixture f;
    f.Create();
    QVERIFY(WaitLoginWindowUsable(f));
    // "refused" stands for an HTTP status 500 with an empty body; other non-empty texts are sent
    // as the reply to the login request.
    if (script == "refused")
        f.server.ScriptStatus("loginIn", 500, "");
    else if (!script.isEmpty())
        f.server.ScriptReplies("loginIn", {script.toStdString()});
    TypeLogin(user, pwd);
    // The list has to match as a whole, so a second message for the same failure would be caught
    // as well.
    QTRY_COMPARE(f.presenter.Texts(), QStringList{message});
    QCOMPARE(f.presenter.shown[0].caption, QStringLiteral("提示"));
    QVERIFY(fmlogin && fmlogin->isVisible());
    // After a failure the window must be ready for another try: button enabled, caption back from
    // its busy text, both entries untouched so that a typing error can be corrected.
    QVERIFY(fmlogin->btnlogin->isEnabled());
    QCOMPARE(fmlogin->btnlogin->text(), QStringLiteral("马上登录"));
    QCOMPARE(fmlogin->edtusers->text(), user);
    QCOMPARE(fmlogin->edtpwd->text(), pwd);
    QVERIFY(!f.Main()->isVisible());
    QVERIFY(f.Context().UserInfo.token.isEmpty());
}

void TestSession::emptyEntriesAreRefused() {
    TClientFixture f;
    f.Create();
    QVERIFY(WaitLoginWindowUsable(f));
    // The choice of server has already caused requests. They are dropped here so that the wait at
    // the end counts from zero.
    f.server.ClearRequests();
    TypeLogin("", "x");
    TypeLogin("demo", "");
    // Compared without waiting: the refusal comes at once, before anything is sent. With both
    // messages in order, the name box and the password box are each shown to be checked.
    QCOMPARE(f.presenter.Texts(), QStringList({QStringLiteral("用户名不能为空！"), QStringLiteral("用户密码不能为空！")}));
    QVERIFY(fmlogin->btnlogin->isEnabled());
    // Blanks are not trimmed: a name of blanks is sent.
    TypeLogin("  ", "x");
    QVERIFY(f.server.WaitForRequests(1, 5000));
}

// The rule kept is that an automatic login implies a remembered password. Ticking the former
// therefore ticks the latter, and clearing the latter clears the former, so neither order of
// clicks leaves the client without a password to log in with.
void TestSession::checkBoxesAreCoupled() {
    TClientFixture f;
    f.Create();
    fmlogin->chkauto->setChecked(true);
    QVERIFY(fmlogin->chkpwd->isChecked());
    fmlogin->chkpwd->setChecked(false);
    QVERIFY(!fmlogin->chkauto->isChecked());
}

void TestSession::logoutAndLoginAgain() {
    TClientFixture f;
    RememberLogin(f, "demo", "demo123", true);
    f.Create();
    QVERIFY(WaitLoggedIn(f));
    const QString firstToken = f.Context().UserInfo.token;
    // The logout goes through the window's own action here; f.Logout() is used for it further
    // down.
    f.Named<QAction>("N12")->trigger();
    QVERIFY(!f.Main()->isVisible());
    QVERIFY(!f.Named<QSystemTrayIcon>("TrayIcon1")->isVisible());
    QVERIFY(!f.Context().FavProLoaded);
    // The server is already chosen at this point, so the new login window comes up without the
    // waiting panel.
    QVERIFY(fmlogin && fmlogin->isVisible() && !fmlogin->pnlwait->isVisible());
    QCOMPARE(fmlogin->edtusers->text(), QStringLiteral("demo"));
    QCOMPARE(fmlogin->edtpwd->text(), QStringLiteral("demo123"));
    // The stored settings asked for an automatic login. Logout has to switch it off for the new
    // window, or the user would be logged in again straight away.
    QVERIFY(!fmlogin->chkauto->isChecked());
    QVERIFY(!f.Context().UserInfo.autologin);
    // Something that must not happen cannot be polled for, so the test gives a late automatic
    // login time to start before it looks.
    QTest::qWait(200);
    QVERIFY(fmlogin && fmlogin->btnlogin->isEnabled()); // no automatic login after a logout
    QCOMPARE(f.Context().UserInfo.token, firstToken);               // logout keeps the token
    fmlogin->btnlogin->click();
    QVERIFY(WaitLoggedIn(f));
    QVERIFY(f.Context().UserInfo.token != firstToken);

    // Without a remembered password only the name comes back.
    f.UserLogin("demo", "demo123", false, false);
    // Gives the reply to this login time to arrive, so that the logout finds the new choice about
    // the password in force.
    QTest::qWait(100);
    f.Logout();
    QCOMPARE(fmlogin->edtusers->text(), QStringLiteral("demo"));
    QCOMPARE(fmlogin->edtpwd->text(), QString());
}

// The query column is what must be sent, percent-encoded from UTF-8: a blank becomes %20, not a
// plus, and the percent sign itself %25. Unencoded, "p&1abc" would end the password at "p" and
// begin a new parameter named "1abc".
void TestSession::awkwardCredentialsTravelAsTyped_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("pwd");
    QTest::addColumn<QString>("query");
    QTest::newRow("plain") << "plain5"
                           << "secret9"
                           << "uid=plain5&pwd=secret9";
    QTest::newRow("chinese, blank, bar") << QStringLiteral("李 雷|x") << "p%w"
                                         << "uid=%E6%9D%8E%20%E9%9B%B7%7Cx&pwd=p%25w";
    QTest::newRow("ampersand in password") << "plainp5"
                                           << "p&1abc"
                                           << "uid=plainp5&pwd=p%261abc";
    QTest::newRow("plus, ampersand, percent") << QStringLiteral("a+b&c=喵") << "100%"
                                              << "uid=a%2Bb%26c%3D%E5%96%B5&pwd=100%25";
}

// The name and password reach the server as typed, at the login and, for the name, in every later request.
void TestSession::awkwardCredentialsTravelAsTyped() {
    QFETCH(QString, user);
    QFETCH(QString, pwd);
    QFETCH(QString, query);
    TClientFixture f;
    TDemoAccount account;
    account.user = user.toStdString();
    account.password = pwd.toStdString();
    account.balance = 1;
    // Differs from the demo figures used elsewhere, so the end of the status line shows that this
    // account's own fields were read in their right places.
    account.numberLimit = 7;
    f.server.Model().AddAccount(account);
    f.Create();
    QVERIFY(WaitLoginWindowUsable(f));
    TypeLogin(user, pwd);
    QVERIFY(WaitLoggedIn(f));
    QVERIFY(f.StatusLine().startsWith(user + QStringLiteral(" 已登录")));
    // The service writes the name as it is in front of the figures; a blank in it must not shift them.
    QTRY_VERIFY2(f.StatusLine().endsWith(QStringLiteral("最多取号数：7 ")), qPrintable(f.StatusLine()));
    const auto requests = f.server.Requests();
    // The result is dereferenced without a check for the end: the login has succeeded by now, so
    // its request is in the list.
    const auto login = *std::find_if(requests.begin(), requests.end(),
                                     [](const auto& r) { return r.Param("action") == "loginIn"; });
    // Compares the raw target rather than single parameters, so that the encoding and the order of
    // uid and pwd are checked as well.
    QCOMPARE(QString::fromStdString(login.target), QStringLiteral("/http.aspx?action=loginIn&") + query);
    f.Destroy();
    TProfileFile ini(f.CfgPath());
    QCOMPARE(ini.ReadString(Cfg, "user", ""), user);
    // Read back at the next start exactly as typed.
    f.Create();
    QCOMPARE(f.Context().UserInfo.user, user);
}

// Registration carries the password in JSON, the login in the query: both must agree on it, at the automatic
// login after the registration and at every later one.
void TestSession::registeredPasswordLogsInAgain() {
    TClientFixture f;
    f.Create();
    QVERIFY(WaitLoginWindowUsable(f));
    // The click returns while the registration form is still open; the lines below depend on that
    // to fill it in.
    fmlogin->btnreg->click();
    Tfmreg* reg = fmlogin->objfmreg;
    QVERIFY(reg);
    // Holds the two characters a query could distort: a raw "&" would cut the password to "p", and
    // a raw "+" may be read as a blank. JSON leaves both alone, so an encoding mistake on one side
    // would make registration and login disagree.
    const QString pwd = QStringLiteral("p&1+abc");
    reg->edtuser->setText(QStringLiteral("plainp5"));
    for (QLineEdit* edit : {reg->edtpwd, reg->edtagain})
        edit->setText(pwd);
    for (QLineEdit* edit : {reg->edtsafepwd, reg->edtsafeagain})
        edit->setText(QStringLiteral("safe&+"));
    reg->edtqq->setText(QStringLiteral("12345"));
    reg->edtmobile->setText(QStringLiteral("13800000000"));
    reg->edtemail->setText(QStringLiteral("p5@user.example"));
    reg->btnreg->click();
    // There is no TypeLogin before this wait: the registration itself leads on to the login.
    QVERIFY(WaitLoggedIn(f));
    QCOMPARE(f.presenter.Texts(), QStringList{QStringLiteral("用户注册成功！")});

    f.Named<QAction>("N12")->trigger();
    QVERIFY(fmlogin && fmlogin->isVisible());
    // Drops the registration's message, so that the empty list at the end speaks for the second
    // login alone.
    f.presenter.Clear();
    TypeLogin(QStringLiteral("plainp5"), pwd);
    QVERIFY(WaitLoggedIn(f));
    QCOMPARE(f.presenter.Texts(), QStringList());
}

// A damaged file must neither stop the start nor raise a message. The first header lacks its
// closing bracket and is preceded by stray bytes; the intact section after it says that a password
// is remembered, but gives "XYZ", which is not hex. The client then has no password, and a login
// by hand works as usual.
void TestSession::damagedSettingsFile() {
    TClientFixture f;
    QFile file(f.CfgPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\xFF\x00\x01[config\r\nuser=bob\r\npwd=NOT-HEX!!\r\nrepwd=1\r\n=\r\n[config]\r\nfirst=1\r\n"
                          "repwd=1\r\npwd=XYZ\r\nwintop=junk\r\n", 90));
    file.close();
    f.Create();
    QCOMPARE(f.Context().UserInfo.pwd, QString()); // not valid hex: no password
    QVERIFY(!f.Context().SysInfo.WinTop);
    QVERIFY(fmlogin && fmlogin->isVisible());
    QVERIFY(f.presenter.shown.isEmpty());
    QVERIFY(WaitLoginWindowUsable(f));
    TypeLogin("demo", "demo123");
    QVERIFY(WaitLoggedIn(f));
}

void TestSession::unwritableSettingsWarnOnce() {
    TClientFixture f;
    // A folder in the settings file's place cannot be written, whoever runs the test.
    QVERIFY(QDir().mkpath(f.CfgPath()));
    f.Create();
    QVERIFY(WaitLoginWindowUsable(f));
    // The start already tries to write, since the "first" flag has to be saved; that attempt
    // brings the one warning.
    QCOMPARE(f.presenter.shown.size(), 1);
    QCOMPARE(f.presenter.shown[0].kind, 2);
    QVERIFY(f.presenter.shown[0].text.contains("client.cfg"));
    TypeLogin("demo", "demo123");
    QVERIFY(WaitLoggedIn(f));
    // Changing this box saves a setting, as stayOnTopSurvivesHideAndShow shows. Together with the
    // login just before, it gives the client further failing writes, which have to stay silent.
    f.Named<QCheckBox>("chktop")->setChecked(true);
    QCOMPARE(f.presenter.shown.size(), 1);
}

void TestSession::unsavablePasswordIsNotRemembered() {
    TClientFixture f;
    TDemoAccount account;
    // The name is plain on purpose: whatever cannot be saved below is due to the password alone.
    account.user = "emoji";
    account.password = "pass😀";
    account.balance = 1;
    f.server.Model().AddAccount(account);
    f.Create();
    QVERIFY(WaitLoginWindowUsable(f));
    // Set before TypeLogin, which starts the attempt. Without the tick there would be no password
    // to save and no warning.
    fmlogin->chkpwd->setChecked(true);
    TypeLogin("emoji", QStringLiteral("pass😀"));
    QVERIFY(WaitLoggedIn(f));
    // The login goes on, the user is told, and no changed password is remembered in its place.
    QCOMPARE(f.presenter.shown.size(), 1);
    QCOMPARE(f.presenter.shown[0].kind, int(MsgWarning));
    TProfileFile ini(f.CfgPath());
    QCOMPARE(ini.ReadString(Cfg, "user", "?"), QStringLiteral("emoji"));
    // An empty value, not the "?" default: the entry is written without a password, so a later
    // start cannot fill in a wrong one.
    QCOMPARE(ini.ReadString(Cfg, "pwd", "?"), QString());

    // A logged-in page cannot carry that password either: the user is told, nothing is opened.
    f.presenter.Clear();
    // This page's link carries name and password encrypted, as webAddresses shows, so it meets the
    // same limit as the settings file.
    f.Named<QAction>("N14")->trigger();
    QVERIFY(f.presenter.opened.isEmpty());
    QCOMPARE(f.presenter.Texts(), QStringList{QStringLiteral("无法打开网页：用户名或密码含有无法加密的字符。")});
}

// A name the code page cannot hold (an account made on the service's site, say) is kept exactly: the settings file
// turns into UTF-16, no warning comes, and the next start fills in the very name and logs in.
void TestSession::nameOutsideTheCodePageLogsInAgain() {
    const QString name = QStringLiteral("u😀中文");
    TClientFixture f;
    TDemoAccount account;
    account.user = name.toStdString();
    // Plain characters here, since the password has to pass through the encryption; unlike the
    // name, it has no other form to fall back on.
    account.password = "pw123";
    account.balance = 1;
    f.server.Model().AddAccount(account);
    f.Create();
    QVERIFY(WaitLoginWindowUsable(f));
    fmlogin->chkpwd->setChecked(true);
    TypeLogin(name, QStringLiteral("pw123"));
    QVERIFY(WaitLoggedIn(f));
    QVERIFY(f.presenter.shown.isEmpty());
    // FF FE is the byte order mark of little-endian UTF-16.
    QVERIFY(ReadAll(f.CfgPath()).startsWith("\xFF\xFE"));
    f.Destroy();
    f.Create();
    QVERIFY(WaitLoginWindowUsable(f));
    QCOMPARE(fmlogin->edtusers->text(), name);
    QCOMPARE(fmlogin->edtpwd->text(), QStringLiteral("pw123"));
    // The password was remembered, but no automatic login was asked for, so the restarted client
    // waits for the click.
    fmlogin->btnlogin->click();
    QVERIFY(WaitLoggedIn(f));
    QCOMPARE(f.Context().UserInfo.user, name);
    QVERIFY(f.presenter.shown.isEmpty());
}

void TestSession::stayOnTopSurvivesHideAndShow() {
    TClientFixture f;
    RememberLogin(f, "demo", "demo123", true);
    // Has to be in the file before Create, because the flag is checked right after it, while the
    // main window is still hidden.
    TProfileFile(f.CfgPath()).WriteBool(Cfg, "wintop", true);
    f.Create();
    QVERIFY(f.Named<QCheckBox>("chktop")->isChecked());
    QVERIFY(f.Main()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(WaitLoggedIn(f));
    f.HideMainWindow();
    f.ShowMainWindow();
    QVERIFY(f.Main()->isVisible());
    QVERIFY(f.Main()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    f.Named<QCheckBox>("chktop")->setChecked(false);
    QVERIFY(!f.Main()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // QWidget::setWindowFlags hides a window when it changes the flags, so turning the option off
    // must also leave the window on the screen.
    QVERIFY(f.Main()->isVisible());
    QCOMPARE(TProfileFile(f.CfgPath()).ReadString(Cfg, "wintop", "?"), QStringLiteral("0"));
}

void TestSession::closingAndLeaving_data() {
    QTest::addColumn<bool>("tray");
    QTest::newRow("desktop with a tray") << true;
    QTest::newRow("desktop without a tray") << false;
}

void TestSession::closingAndLeaving() {
    QFETCH(bool, tray);
    TClientFixture f;
    // Replaces the question to the desktop, so both cases run on any machine. It is set before
    // Create, ahead of the client's use of it.
    f.trayAvailable = [tray] { return tray; };
    RememberLogin(f, "demo", "demo123", true);
    f.Create();
    QVERIFY(WaitLoggedIn(f));
    // The login shows the tray icon only where there is a tray.
    QCOMPARE(f.Named<QSystemTrayIcon>("TrayIcon1")->isVisible(), tray);
    // The close button of the visible window never ends the program: it hides the window to the
    // tray, or, with no tray to come back from, minimises it.
    f.Main()->close();
    // The fixture counts the requests to end the program instead of ending the test process; that
    // is why the test can go on after the count has risen.
    QCOMPARE(f.programEnds, 0);
    QCOMPARE(f.Main()->isVisible(), !tray);
    QCOMPARE(f.Main()->isMinimized(), !tray);
    // Brings the window back from either state, hidden or minimised.
    f.Named<QAction>("N8")->trigger();
    QVERIFY(f.Main()->isVisible() && !f.Main()->isMinimized());

    // Answers are queued before the action is triggered, because the question is asked and
    // answered inside trigger(). Here 2 declines and leaves the count at 0, while 1 further down
    // confirms.
    f.presenter.answers.enqueue(2);
    f.Named<QAction>("E1")->trigger();
    QCOMPARE(f.presenter.Texts().last(), QStringLiteral("确定要退出") + f.AppName() + QStringLiteral("吗？"));
    QCOMPARE(f.programEnds, 0);
    f.presenter.answers.enqueue(1);
    f.Named<QAction>("N10")->trigger();
    QCOMPARE(f.programEnds, 1);

    // The end of the desktop session ends the program without a question.
    f.presenter.Clear();
    // The window is shown again first: closing a visible window would otherwise just hide or
    // minimise it, so the count going from 1 to 2 shows that the end of the session takes another
    // path.
    f.ShowMainWindow();
    f.QueryEndSession();
    QCOMPARE(f.programEnds, 2);
    QVERIFY(f.presenter.shown.isEmpty());
}

void TestSession::closingLoginWindowEndsProgram() {
    TClientFixture f;
    f.Create();
    fmlogin->close();
    QCOMPARE(f.programEnds, 1);
    f.Destroy();

    // After a logout as well: otherwise nothing would be left on the screen.
    RememberLogin(f, "demo", "demo123", true);
    f.Create();
    QVERIFY(WaitLoggedIn(f));
    f.Logout();
    // The count starts afresh with the new client, and neither the login window's disappearance
    // after the login nor the logout counts as an end. Just the user's closing of that window
    // does.
    QCOMPARE(f.programEnds, 0);
    fmlogin->close();
    QCOMPARE(f.programEnds, 1);
}

void TestSession::webAddresses() {
    TClientFixture f;
    // The automatic login is off: the links are tried before any login and take the name and
    // password from the remembered settings. The short values keep the length of the encrypted
    // text easy to work out below.
    RememberLogin(f, "ab", "cd", false);
    f.Create();
    // The addresses are built on the chosen server, so there is no base to compare with before
    // this point. Pages are appended to it directly, which means that it has to end with a slash.
    QVERIFY(f.WaitServerChosen());
    const QString base = f.Base();
    // Exactly one of page and direct is filled: an empty page marks a plain link that is compared
    // as it stands.
    struct TLink {
        QString item;
        bool shown;
        QString page;   // decrypted page of a logged-in link
        QString direct; // else the direct address
    };
    const QList<TLink> links = {
        {"N14", true, "/auth/consumption.aspx", {}}, {"N15", true, "/auth/smsrecord.aspx", {}},
        {"N16", true, "/auth/profile.aspx", {}},     {"N4", true, {}, base},
        {"N3", false, {}, base + "Col.aspx?cid=1"},  {"API1", true, {}, base + "API.doc"},
        {"N5", false, {}, base + "html.aspx?id=3"},  {"N6", false, {}, base + "html.aspx?id=4"},
    };
    for (const TLink& link : links) {
        QAction* item = f.Named<QAction>(link.item);
        QCOMPARE(item->isVisible(), link.shown);
        f.presenter.Clear();
        // Hidden items are triggered too, so their addresses stay checked although the user does
        // not see them.
        item->trigger();
        QCOMPARE(f.presenter.opened.size(), 1);
        const QString url = f.presenter.opened[0];
        if (link.page.isEmpty()) {
            QCOMPARE(url, link.direct);
            continue;
        }
        QVERIFY(url.startsWith(base + "ref.aspx?q="));
        const QString hex = url.mid((base + "ref.aspx?q=").size());
        // DES works in blocks of 8 bytes, each 16 hex digits. "ab|cd|" is 6 characters, so the
        // profile page with 18 makes 24 bytes, three full blocks and 48 digits, with no extra
        // padding block. The consumption page with 22 makes 28 bytes, filled up to 32, which gives
        // 64 digits.
        QCOMPARE(hex.size(), 48 + (link.page.size() > 18 ? 16 : 0));
        QCOMPARE(hex, hex.toUpper());
        QCOMPARE(DesDecryptHex(hex, "lorem93k"), "ab|cd|" + link.page);
    }
    f.presenter.Clear();
    QTest::mouseClick(fmlogin->Label4, Qt::LeftButton);
    QCOMPARE(f.presenter.opened, QStringList{base});
}

// Counting from 0, field 2 is the balance, 3 the number limit, 4 the locked amount and 5 the
// discount; 12.34567 is shown as 12.346. Five fields are enough, and the discount then keeps its
// former value, while four are an error. In "a;1 2;3;4;5;6" the blank separates as well, giving a,
// 1, 2, 3, 4, 5, 6: balance 2, limit 3, locked 4, discount 5, and the last field is ignored.
void TestSession::accountFigures_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<bool>("notice");
    QTest::newRow("six fields") << "a;5;12.34567;20;0.5;9.5"
                                << QStringLiteral("demo 已登录  |  余额：12.346  |  锁定金额：0.5  |  最多取号数：20 ")
                                << "9.5" << false;
    QTest::newRow("five fields keep discount") << "a;5;7;3;0"
                                               << QStringLiteral("demo 已登录  |  余额：7  |  锁定金额：0  |  最多取号数：3 ")
                                               << "9.5" << false;
    QTest::newRow("four fields") << "a;5;7;3" << QString() << "9.5" << true;
    QTest::newRow("garbage") << QStringLiteral("<html>出错</html>") << QString() << "9.5" << true;
    QTest::newRow("blank splits a field") << "a;1 2;3;4;5;6"
                                          << QStringLiteral("demo 已登录  |  余额：2  |  锁定金额：4  |  最多取号数：3 ")
                                          << "5" << false;
}

void TestSession::accountFigures() {
    QFETCH(QString, reply);
    QFETCH(QString, status);
    QFETCH(QString, discount);
    QFETCH(bool, notice);
    TClientFixture f;
    RememberLogin(f, "demo", "demo123", true);
    f.Create();
    QVERIFY(WaitLoggedIn(f));
    const QString before = f.StatusLine();
    // Scripted after the login, because the login fetches the account figures itself and would use
    // up this reply.
    f.server.ScriptReplies("getUserInfos", {reply.toStdString()});
    f.presenter.Clear();
    f.GetUserInfo();
    if (notice) {
        // A bad reply brings a passing tip of two seconds rather than a dialog to be answered, and
        // the figures last shown stay in place.
        QTRY_COMPARE(f.presenter.TipTexts(), QStringList{QStringLiteral("获取用户余额出错，请重试！")});
        QCOMPARE(f.presenter.tips[0].ms, 2000);
        QVERIFY(f.presenter.shown.isEmpty());
        QCOMPARE(f.StatusLine(), before);
    } else {
        QTRY_COMPARE(f.StatusLine(), status);
        QVERIFY(f.presenter.shown.isEmpty() && f.presenter.tips.isEmpty());
    }
    // Checked after either branch has waited for the reply to take effect; before that, the old
    // discount would still be there.
    QCOMPARE(f.Context().UserInfo.DisCount, discount);
}

void TestSession::loginWindowKeyboard() {
    TClientFixture f;
    f.Create();
    QVERIFY(WaitLoginWindowUsable(f));
    // Keyboard focus needs an active window; without one QApplication::focusWidget() gives null
    // and the key clicks below would have no target.
    fmlogin->activateWindow();
    QTRY_VERIFY(fmlogin->isActiveWindow());
    // Tab follows the window as it reads: name, password, the two boxes below them, the buttons, the site's link.
    fmlogin->edtusers->setFocus();
    QTRY_VERIFY(fmlogin->edtusers->hasFocus());
    QStringList visited;
    // Seven steps for seven stops: the last Tab has to arrive at the name box again, which shows
    // that the circle is closed and no other widget is in it.
    for (int i = 0; i < 7; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, (QStringList{"edtpwd", "chkpwd", "chkauto", "btnlogin", "btnreg", "Label4", "edtusers"}));
    // The link opens the site from the keyboard.
    fmlogin->Label4->setFocus();
    QTest::keyClick(fmlogin->Label4, Qt::Key_Space);
    QCOMPARE(f.presenter.opened, QStringList{f.Base()});
    QTest::keyClick(fmlogin->Label4, Qt::Key_Return);
    QCOMPARE(f.presenter.opened, (QStringList{f.Base(), f.Base()}));
    // Return on the link must open the site and not start a login as it does in the password box.
    QVERIFY(fmlogin->btnlogin->isEnabled());
    fmlogin->edtusers->setFocus();
    QTest::keyClicks(fmlogin->edtusers, "demo");
    QTest::keyClick(fmlogin->edtusers, Qt::Key_Tab);
    QTest::keyClicks(fmlogin->edtpwd, "demo123");
    f.server.ClearRequests();
    QTest::keyClick(fmlogin->edtpwd, Qt::Key_Return);
    QVERIFY(WaitLoggedIn(f));
    const auto requests = f.server.Requests();
    // Looks through the whole list, since the login is followed by requests for the account
    // figures and the project list.
    QVERIFY(std::any_of(requests.begin(), requests.end(),
                        [](const auto& r) { return r.target == "/http.aspx?action=loginIn&uid=demo&pwd=demo123"; }));

    // The keypad's Enter does the same; an empty name is refused as a click would be.
    f.Logout();
    // The logout has filled the name in again, so it has to be cleared to provoke the refusal. Qt
    // reports the keypad's key as Key_Enter, distinct from the Key_Return tried above.
    fmlogin->edtusers->clear();
    QTest::keyClick(fmlogin->edtpwd, Qt::Key_Enter);
    QCOMPARE(f.presenter.Texts().last(), QStringLiteral("用户名不能为空！"));
}

void TestSession::waitingPanelTakesInput() {
    TClientFixture f;
    // With this reply held back no server is chosen, so the client stays behind the waiting panel
    // until ReleaseHangs.
    f.server.ScriptHang("check.txt");
    f.Create();
    fmlogin->edtusers->setText("demo");
    fmlogin->edtpwd->setText("demo123");
    // No server yet: neither the keyboard nor a click on the covered button may start a login.
    QTest::keyClick(fmlogin->edtpwd, Qt::Key_Return);
    QTest::keyClick(fmlogin->btnlogin, Qt::Key_Space);
    fmlogin->btnlogin->click();
    QVERIFY(!fmlogin->btnlogin->isEnabled());
    // The caption would read as busy had an attempt begun, and an attempt turned away would have
    // shown a message; the checks here rule out both.
    QCOMPARE(fmlogin->btnlogin->text(), QStringLiteral("马上登录"));
    QVERIFY(f.presenter.shown.isEmpty());
    f.server.ReleaseHangs();
    QVERIFY(WaitLoginWindowUsable(f));
    QVERIFY(fmlogin->btnlogin->isEnabled());
    QTest::keyClick(fmlogin->edtpwd, Qt::Key_Return);
    QVERIFY(WaitLoggedIn(f));
}

void TestSession::mainWindowSmallestSize() {
    TClientFixture f;
    RememberLogin(f, "demo", "demo123", true);
    f.Create();
    QVERIFY(WaitLoggedIn(f));
    f.Main()->resize(300, 200);
    // The limit applies to the window with its frame, hence frameGeometry(). The window system may
    // apply the size later than resize() returns, so the width is waited for before the height is
    // checked.
    QTRY_VERIFY(f.Main()->frameGeometry().width() >= 880);
    QVERIFY(f.Main()->frameGeometry().height() >= 558);
}

void TestSession::framesTornDownBeforeSharedState() {
    TClientFixture f;
    RememberLogin(f, "demo", "demo123", true);
    f.Create();
    QVERIFY(WaitLoggedIn(f));
    // A frame that reads the shared state while it is torn down finds it still there.
    QString seen = QStringLiteral("not torn down");
    // destroyed is emitted from within the frame's destruction, and in one thread the connected
    // code runs at that very moment. Reading the user there requires the context to outlive the
    // frames; were the order in Destroy turned round, the read would come too late.
    QObject::connect(f.Code(), &QObject::destroyed, qApp,
                     [&seen, &f] { seen = f.Context().UserInfo.user; });
    f.Destroy();
    QCOMPARE(seen, QStringLiteral("demo"));
}

// The first argument is the program's own name, as in argv. The second row mixes both ways of
// giving a value, "--name value" and "--name=value"; the servers form one string parted by bars.
void TestSession::commandLineOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("servers");
    QTest::addColumn<QString>("settingsKey");
    QTest::addColumn<QString>("webKey");
    QTest::addColumn<QString>("regCode");
    const TClientSettings d;
    QTest::newRow("defaults") << QStringList{"orvane"} << d.servers << d.settingsKey << d.webKey << d.regCode;
    QTest::newRow("every option") << QStringList{"orvane", "--servers",    "a:1|b",      "--settings-key",
                                                 "k1",     "--web-key=k2", "--reg-code", "0a1b2c3"}
                                  << "a:1|b"
                                  << "k1"
                                  << "k2"
                                  << "0a1b2c3";
}

void TestSession::commandLineOptions() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, servers);
    QFETCH(QString, settingsKey);
    QFETCH(QString, webKey);
    QFETCH(QString, regCode);
    // Starts from the defaults, so that a value set by the row before cannot make this one pass.
    ClientSettings = TClientSettings();
    ApplyClientOptions(arguments);
    QCOMPARE(ClientSettings.servers, servers);
    QCOMPARE(ClientSettings.settingsKey, settingsKey);
    QCOMPARE(ClientSettings.webKey, webKey);
    QCOMPARE(ClientSettings.regCode, regCode);
    // The default has the form every registration code has.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-z]{7}$")).match(TClientSettings().regCode).hasMatch(),
             qPrintable(TClientSettings().regCode));

    // --app-dir moves the settings file, plug-in and update files, and is made when missing.
    QTemporaryDir dir;
    // Two levels that do not exist yet, so the option has to make the missing parent as well.
    const QString appDir = dir.path() + QStringLiteral("/sub/app");
    ApplyClientOptions({"orvane", "--app-dir", appDir});
    QCOMPARE(AppDir(), WithTrailingBackslash(appDir));
    QVERIFY(QFileInfo(appDir).isDir());
    // The override and ClientSettings outlive this test, and the temporary folder is deleted at
    // its end. Clients created by later tests would otherwise start with a folder that is gone or
    // with another server list.
    SetAppDirOverride(QString());
    ClientSettings = TClientSettings();
}

// Output is matched by patterns, with "^$" asking for a stream without text. Exit code 0 goes with
// the version and help, 2 with refused arguments. In the help row (?s) lets the dot run across
// line ends, so the options may stand on different lines. The program name is absent from the
// arguments here, because QProcess supplies it.
void TestSession::commandLineWithoutStarting_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("version") << QStringList{"--version"} << 0 << "^orvane \\d+(\\.\\d+)*\n$" << "^$";
    QTest::newRow("help") << QStringList{"-h"} << 0 << "(?s)^Usage: orvane \\[options\\]\n.*--servers <list>.*--update-key"
                          << "^$";
    QTest::newRow("help wins over a wrong option") << QStringList{"--bogus", "--help"} << 0 << "^Usage: orvane" << "^$";
    QTest::newRow("unknown option") << QStringList{"--bogus"} << 2 << "^$" << "orvane: Unknown option 'bogus'\\.\n.*--help";
    QTest::newRow("Qt's own options pass") << QStringList{"-platform", "offscreen", "--bogus"} << 2 << "^$"
                                          << "orvane: Unknown option 'bogus'\\.\n";
    QTest::newRow("option without its value") << QStringList{"--servers"} << 2 << "^$" << "Missing value after '--servers'";
    // A registration code is seven digits or lower-case letters; any other is refused before the client starts.
    const QString refused = QStringLiteral("(?m)^orvane: The registration code must be seven characters, digits and "
                                           "lower-case letters \\(a-z, 0-9\\): '%1'\\.\n.*--help");
    QTest::newRow("code too long") << QStringList{"--reg-code", "orvane-reg"} << 2 << "^$" << refused.arg("orvane-reg");
    QTest::newRow("code too short") << QStringList{"--reg-code=abc123"} << 2 << "^$" << refused.arg("abc123");
    QTest::newRow("empty code") << QStringList{"--reg-code", ""} << 2 << "^$" << refused.arg("");
    // Seven characters long, like the two rows after it, so that the kind of character and not the
    // length is the reason for the refusal.
    QTest::newRow("upper-case letter") << QStringList{"--reg-code", "Abc1234"} << 2 << "^$" << refused.arg("Abc1234");
    QTest::newRow("blank in the code") << QStringList{"--reg-code", "abc 123"} << 2 << "^$" << refused.arg("abc 123");
    // The last character is a digit in Unicode but not one of 0-9. The pattern takes any text
    // between the quotes, since the console's encoding may not be able to show that character.
    QTest::newRow("full-width digit") << QStringList{"--reg-code", QStringLiteral("abc123１")} << 2 << "^$"
                                      << refused.arg(".*");
}

// Runs the built program as a process of its own, because what counts here is its exit code and
// its two output streams.
void TestSession::commandLineWithoutStarting() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcess client;
    client.start(QStringLiteral(ORVANE_CLIENT_EXE), arguments);
    // These arguments must end the program by themselves. A client that started instead would keep
    // running and fail here after 20 seconds.
    QVERIFY(client.waitForFinished(20000));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(client.exitStatus(), QProcess::NormalExit);
    // Windows ends lines with a carriage return too and names the program with its ".exe".
    const auto text = [](const QByteArray& bytes) {
        return QString::fromLocal8Bit(bytes).remove(u'\r').replace(QStringLiteral("orvane.exe"), QStringLiteral("orvane"));
    };
    const QString stdoutText = text(client.readAllStandardOutput());
    const QString stderrText = text(client.readAllStandardError());
    QCOMPARE(client.exitCode(), exitCode);
    QVERIFY2(QRegularExpression(out).match(stdoutText).hasMatch(), qPrintable(stdoutText));
    QVERIFY2(QRegularExpression(err).match(stderrText).hasMatch(), qPrintable(stderrText));
}

// Supplies main() with a QApplication, which the widgets in these tests need. The moc file is
// included below because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestSession)
#include "TestSession.moc"

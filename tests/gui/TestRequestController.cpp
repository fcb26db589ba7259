// The request starter with its busy display, on a plain widget against the demo service: no main window.
#include "DemoServer.h"
#include "TestPresenter.h"
#include "core/AppContext.h"
#include "core/frmwait.h"
#include "shell/RequestController.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A context logged in against the demo service, a target with a field to type into, and the overlay.
struct TRequestsFixture {
    // The name holds a space and non-Latin letters and the token an ampersand, so an expected
    // target shows whether each was percent-encoded: "李 雷" becomes %E6%9D%8E%20%E9%9B%B7 and t&1
    // becomes t%261.
    TRequestsFixture() {
        port = server.Start(0);
        ctx.ApiBaseUrl = QString::fromStdString(server.BaseUrl());
        ctx.UserInfo.user = QStringLiteral("李 雷");
        ctx.UserInfo.token = QStringLiteral("t&1");
        new QVBoxLayout(&target);
        field = new QLineEdit(&target);
        target.layout()->addWidget(field);
        target.resize(400, 300);
        target.show();
        // Attach names the widget whose input is held, and SetOverlay the window that reports a
        // slow request. Both come before the first ExecCMD of a test.
        requests.Attach(&target);
        requests.SetOverlay(&overlay);
        // The four handlers write to one list, so a test can compare the whole list and would also
        // notice a second or stray reply.
        ctx.Dispatch().Register(QStringLiteral("getprolist"), &target, [this](const QString& r) { replies << r; });
        ctx.Dispatch().Register(QStringLiteral("getfavpro"), &target, [this](const QString& r) { replies << r; });
        ctx.Dispatch().Register(QStringLiteral("getUserInfos"), &target, [this](const QString& r) { replies << r; });
        ctx.Dispatch().Register(QStringLiteral("loginIn"), &target, [this](const QString& r) { replies << r; });
    }
    // The destructor body runs before the members are destroyed, so a reply held by ScriptHang is
    // let go even when a failed check has returned from the test early.
    ~TRequestsFixture() { server.ReleaseHangs(); }
    Q_DISABLE_COPY_MOVE(TRequestsFixture)

    TDemoServer server;
    int port = 0;
    TTestPresenter presenter;
    TAppContext ctx;
    QWidget target;
    QLineEdit* field = nullptr;
    Tfmwait overlay;
    // Built from ctx, so it has to be declared after it. Members are destroyed in reverse order,
    // so the controller goes before the overlay, the target, the context and the server.
    TRequestController requests{ctx};
    QStringList replies;
};

} // namespace

class TestRequestController final : public QObject {
    Q_OBJECT
private slots:
    // Qt Test finds the _data slot by its name and runs requestAndReply once for each row it adds.
    void requestAndReply_data();
    void requestAndReply();
    void overlayAfterDelayAndCancel();
    void errorReplyShownOnce();
    void nothingWithoutServer();
};

void TestRequestController::requestAndReply_data() {
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<QString>("surl");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("blocks");
    QTest::addColumn<bool>("favLoaded");
    // The surl text follows the encoded uid and token unchanged, after an ampersand. That is why
    // the row with an empty surl expects a target that ends in "&".
    QTest::newRow("catalogue page") << "getprolist"
                                    << "pagesize=10"
                                    << "/http.aspx?action=getprolist&uid=%E6%9D%8E%20%E9%9B%B7&token=t%261&pagesize=10"
                                    << true << false;
    // The one row that expects FavProLoaded to be set; the other three check that their replies
    // leave it false.
    QTest::newRow("code tab's projects")
        << "getfavpro"
        << "type=0&key="
        << "/http.aspx?action=getfavpro&uid=%E6%9D%8E%20%E9%9B%B7&token=t%261&type=0&key=" << true << true;
    // The account figures come quietly, beside whatever the user does.
    QTest::newRow("account figures") << "getUserInfos"
                                     << ""
                                     << "/http.aspx?action=getUserInfos&uid=%E6%9D%8E%20%E9%9B%B7&token=t%261&" << false
                                     << false;
    // The login carries its own name and password, not the session's.
    QTest::newRow("login") << "loginIn"
                           << "uid=a&pwd=b"
                           << "/http.aspx?action=loginIn&uid=a&pwd=b" << false << false;
}

void TestRequestController::requestAndReply() {
    QFETCH(QString, cmd);
    QFETCH(QString, surl);
    QFETCH(QString, target);
    QFETCH(bool, blocks);
    QFETCH(bool, favLoaded);
    TRequestsFixture f;
    f.server.ScriptReplies(cmd.toStdString(), {"reply of " + cmd.toStdString()});
    // Set to true first, so that the check after ExecCMD proves the call itself cleared it.
    f.ctx.ReplyHandled = true;
    f.ctx.ExecCMD(cmd, surl, 0);
    QVERIFY(!f.ctx.ReplyHandled);
    // No event loop has run since ExecCMD, so this shows that the block is in place as soon as the
    // call returns.
    QCOMPARE(f.requests.InputBlocked(), blocks);
    // The keys are typed while the reply is still unhandled. In a blocking row they are lost, not
    // queued: the field stays empty.
    QTest::keyClicks(f.field, "ab");
    QCOMPARE(f.field->text(), blocks ? QString() : QStringLiteral("ab"));
    // Runs the event loop until the reply has come through; the checks below depend on that.
    QTRY_COMPARE(f.replies, QStringList{QStringLiteral("reply of ") + cmd});
    QVERIFY(f.ctx.ReplyHandled);
    QVERIFY(!f.requests.InputBlocked());
    QCOMPARE(f.ctx.FavProLoaded, favLoaded);
    QCOMPARE(QString::fromStdString(f.server.Requests().back().target), target);
    QVERIFY(f.presenter.shown.isEmpty());
}

void TestRequestController::overlayAfterDelayAndCancel() {
    TRequestsFixture f;
    // The server holds its answer, which keeps the request pending past the delay of the overlay.
    f.server.ScriptHang("getprolist");
    f.ctx.ExecCMD(QStringLiteral("getprolist"), QStringLiteral("pagesize=10"), 0);
    // Right after the call the target is still enabled and the overlay hidden. The two change
    // together once the delay has passed.
    QVERIFY(f.target.isEnabled());
    QVERIFY(!f.overlay.isVisible());
    QTRY_VERIFY(f.overlay.isVisible());
    QCOMPARE(f.overlay.Panel1->text(), QStringLiteral("正在获取项目列表，请稍后..."));
    QVERIFY(!f.target.isEnabled());

    // Calls the click handler directly. The checks that follow need no waiting, as the cancel has
    // done all its work when the call returns.
    f.overlay.Label1Click();
    QCOMPARE(f.presenter.TipTexts(), QStringList{QStringLiteral("操作已取消!!")});
    QVERIFY(!f.overlay.isVisible());
    QVERIFY(f.target.isEnabled());
    QVERIFY(!f.requests.InputBlocked());
    // Nothing is pending any more: a second click cancels nothing.
    QVERIFY(!f.requests.CancelRequest());
    // The abandoned request's late reply never reaches its handler.
    f.server.ReleaseHangs();
    // That something does not happen cannot be polled for, so a fixed wait gives the released
    // reply time to arrive.
    QTest::qWait(300);
    QVERIFY(f.replies.isEmpty());
}

void TestRequestController::errorReplyShownOnce() {
    TRequestsFixture f;
    int undone = 0;
    // The third argument runs when an error token comes back for this action, in place of the
    // ordinary reply handler.
    f.ctx.Dispatch().RegisterErrorToken(QStringLiteral("getprolist"), &f.target, [&undone] { ++undone; });
    QSignalSpy errors(&f.requests, &TRequestController::ErrorReply);
    // Starts at -1, a value no signal count can have, so the comparison with 1 also fails if no
    // box was ever shown.
    int errorsAtBox = -1;
    // Reads the signal count at the moment the box appears. A value of 1 proves that ErrorReply
    // was emitted before the message and not after it.
    f.presenter.onShow = [&](const QString&) { errorsAtBox = int(errors.size()); };
    f.server.ScriptReplies("getprolist", {"login_error"});
    f.ctx.ExecCMD(QStringLiteral("getprolist"), QString(), 0);
    QTRY_COMPARE(f.presenter.Texts(), QStringList{QStringLiteral("登录错误！")});
    QCOMPARE(errorsAtBox, 1);
    // The signal's first argument is the action whose reply was the error.
    QCOMPARE(errors.front().front().toString(), QStringLiteral("getprolist"));
    QCOMPARE(undone, 1);
    QVERIFY(f.replies.isEmpty());
    QVERIFY(!f.requests.InputBlocked());
}

void TestRequestController::nothingWithoutServer() {
    TRequestsFixture f;
    // An empty base address stands for "no server chosen yet". ExecCMD must then neither hold the
    // input nor send anything.
    f.ctx.ApiBaseUrl.clear();
    f.ctx.ExecCMD(QStringLiteral("getprolist"), QString(), 0);
    QVERIFY(!f.requests.InputBlocked());
    // Gives a request sent by mistake time to reach the server before the count is read.
    QTest::qWait(100);
    QCOMPARE(f.server.RequestCount(), size_t(0));
}

QTEST_MAIN(TestRequestController)
#include "TestRequestController.moc"

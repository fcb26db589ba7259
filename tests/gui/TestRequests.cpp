/*
 * Drives the whole client window against a scripted local server and checks what becomes of each
 * request: its reply, its overlay, its cancelling and its end when the window goes. A test usually
 * creates the window, logs in, scripts the server's answer, registers a recording handler and then
 * runs an action. Scripts that hold a reply open the gap in which the pending state can be
 * examined, and releasing them lets the request finish. Most waiting is done by running the event
 * loop, since replies are handled there. The last tests turn to the probe that picks a server from
 * a list of hosts.
 */
#include "ClientFixture.h"

#include "core/CheckHost.h"
#include "core/GetHttp.h"
#include "platform/HttpClient.h"
#include "account/UserInfo.h"
#include "shell/frmlogin.h"

#include <QElapsedTimer>
#include <QLayout>
#include <QLineEdit>
#include <QTabBar>
#include <QTimer>

namespace {


// Counts how often a window is shown, so a flash of the overlay cannot go unnoticed.
class TShowCounter final : public QObject {
public:
    // Watches through an event filter, so the counted window needs no change. Shows that happened
    // before the counter was made are not included.
    explicit TShowCounter(QWidget* watched) { watched->installEventFilter(this); }
    int shows = 0;

protected:
    // Only looks at the event: the base class result lets it go on to the window as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show)
            ++shows;
        return QObject::eventFilter(watched, event);
    }
};

// onMainThread starts true and stays so when no reply comes, so it means something only after the
// replies have been checked.
struct TRecorded {
    QStringList replies;
    bool onMainThread = true;
};

// The handler keeps a reference to the caller's object and adds to it on every reply, so that
// object has to exist for as long as replies are handled. The main window is the owner of the
// registration.
void Record(TClientFixture& f, const QString& action, TRecorded& into) {
    f.Context().Dispatch().Register(action, f.Main(), [&into](const QString& reply) {
        into.replies << reply;
        // Once false the flag stays false, so one call on another thread is enough to fail the
        // check, whatever follows.
        into.onMainThread = into.onMainThread && QThread::currentThread() == qApp->thread();
    });
}

} // namespace

class TestRequests final : public QObject {
    Q_OBJECT
private slots:
    void noServerChosenSendsNothing();
    void replyReachesHandlerOnMainThread();
    void overlayShownAndHidden();
    void userInfosRunWithoutOverlayAndLeaveOthersWaiting();
    void cancelDiscardsLateReply();
    void errorTokenStopsDispatch_data();
    void errorTokenStopsDispatch();
    void reentryWhileMessageBoxOpen();
    void serverFaultsGiveEmptyReply_data();
    void serverFaultsGiveEmptyReply();
    void hangingServerKeepsWindowResponsive();
    void requestLivesUntilItsHandlersHaveRun();
    void windowDestroyedWithRequestsInFlight();
    void favProLoadedBeforeItsHandler();
    void handlersLeaveWithTheirOwner();
    void probeChoosesFirstOk();
    void probeSkipsWrongAnswers();
    void probeWithNoAnswerKeepsLast();
};

void TestRequests::noServerChosenSendsNothing() {
    TClientFixture f;
    // Holding the answer to check.txt keeps the choice of a server open for the whole test.
    f.server.ScriptHang("check.txt");
    f.Create();
    // The probe's own request has to arrive before the list is cleared. Otherwise it could come
    // later and be taken for a getprolist request.
    QVERIFY(f.server.WaitForRequests(1, 5000));
    f.server.ClearRequests();
    TRecorded rec;
    Record(f, "getprolist", rec);
    f.Exec("getprolist", "pagesize=10", 0);
    QVERIFY(!f.Overlay()->isVisible());
    QVERIFY(f.Named<QTabWidget>("PageControl1")->isEnabled());
    // An unwanted request would need a moment to arrive, so the empty lists are read only after a
    // wait.
    QTest::qWait(200);
    QVERIFY(f.server.Requests().empty());
    QVERIFY(rec.replies.isEmpty());
    f.server.ReleaseHangs();
}

void TestRequests::replyReachesHandlerOnMainThread() {
    TClientFixture f;
    f.Create();
    QVERIFY(LogIn(f));
    f.server.ScriptReplies("getprolist", {"1|项目|0.1"});
    TRecorded rec;
    Record(f, "getprolist", rec);
    // Drops the requests made by the login, so that the count of one below covers just this
    // action.
    f.server.ClearRequests();
    // The search text has a space and Chinese letters. They must be encoded, while the & and =
    // that separate the parameters must stay as they are.
    f.Exec("getprolist", QStringLiteral("pagesize=10&keystr=我 的"), 0);
    QTRY_COMPARE(rec.replies, QStringList{QStringLiteral("1|项目|0.1")});
    QVERIFY(rec.onMainThread);
    const auto requests = f.server.Requests();
    QCOMPARE(requests.size(), size_t(1));
    // arg fills only the lowest numbered marker. That is %1, so sequences such as %20, %88 and %91
    // in the encoded text are left alone.
    QCOMPARE(QString::fromStdString(requests[0].target),
             QStringLiteral("/http.aspx?action=getprolist&uid=demo&token=%1&pagesize=10&keystr=%E6%88%91%20%E7%9A%84")
                 .arg(f.Context().UserInfo.token));
}

void TestRequests::overlayShownAndHidden() {
    TClientFixture f;
    f.Create();
    QVERIFY(LogIn(f));
    // A field on the code tab shows whether the tabs take input.
    auto* field = new QLineEdit(f.Named<QWidget>("tabcode"));
    f.Named<QWidget>("tabcode")->layout()->addWidget(field);
    field->setFocus();
    // Counting starts before the first request, so the fast request at the end can be compared
    // with a known number of shows.
    TShowCounter overlay(f.Overlay());

    // The two scripts work together: the reply "list" is held until ReleaseHangs and then
    // delivered.
    f.server.ScriptHang("getprolist");
    f.server.ScriptReplies("getprolist", {"list"});
    TRecorded rec;
    Record(f, "getprolist", rec);
    f.Exec("getprolist", "pagesize=10", 0);
    // From the first moment the tabs take no input, but nothing is repainted or shown yet.
    QVERIFY(f.InputBlocked());
    QVERIFY(f.Named<QTabWidget>("PageControl1")->isEnabled());
    QVERIFY(!f.Overlay()->isVisible());
    QTest::keyClicks(field, "abc");
    // Clicks the second tab while the input is held. The page must not change, which shows that
    // mouse clicks are stopped as well as keys.
    QTest::mouseClick(f.Named<QTabWidget>("PageControl1")->tabBar(), Qt::LeftButton, {},
                      f.Named<QTabWidget>("PageControl1")->tabBar()->tabRect(1).center());
    QCOMPARE(field->text(), QString());
    QCOMPARE(f.Named<QTabWidget>("PageControl1")->currentWidget(), f.Named<QWidget>("tabcode"));
    // Still pending after the delay: the overlay shows, centred, and the tabs look disabled.
    QTRY_VERIFY(f.Overlay()->isVisible());
    QVERIFY(!f.Named<QTabWidget>("PageControl1")->isEnabled());
    QCOMPARE(f.Overlay()->Panel1->text(), QStringLiteral("正在获取项目列表，请稍后..."));
    const QRect m = f.Main()->frameGeometry();
    const QRect w = f.Overlay()->frameGeometry();
    // Centred on the main window (the platform may shift a frame by a pixel).
    QVERIFY(qAbs(w.center().x() - m.center().x()) <= 2);
    QVERIFY(qAbs(w.center().y() - m.center().y()) <= 2);
    f.server.ReleaseHangs();
    // Once the handler has run, the overlay is already gone and the tabs are usable again, so the
    // checks after this need no further waiting.
    QTRY_COMPARE(rec.replies, QStringList{"list"});
    QVERIFY(!f.Overlay()->isVisible());
    QVERIFY(f.Named<QTabWidget>("PageControl1")->isEnabled());
    QVERIFY(!f.InputBlocked());
    // The same keys as before now reach the field. This shows that the earlier ones were stopped
    // by the block and not by a missing focus.
    QTest::keyClicks(field, "abc");
    QCOMPARE(field->text(), QStringLiteral("abc"));

    // Any other action shows the default wording.
    f.server.ScriptHang("setfav");
    f.Exec("setfav", "favtype=1&pid=2", 0);
    QTRY_VERIFY(f.Overlay()->isVisible());
    QCOMPARE(f.Overlay()->Panel1->text(), QStringLiteral("正在处理，请稍后..."));
    f.server.ReleaseHangs();
    QTRY_VERIFY(!f.Overlay()->isVisible());

    // A fast request never flashes the overlay.
    const int shows = overlay.shows;
    rec.replies.clear();
    // Without this the hang scripted for getprolist above could still apply, and the request would
    // not be a fast one.
    f.server.ClearScripts();
    f.server.ScriptReplies("getprolist", {"fast"});
    f.Exec("getprolist", "pagesize=10", 0);
    QTRY_COMPARE(rec.replies, QStringList{"fast"});
    // Waits past the overlay's delay, so that a timer left running after the reply would have
    // fired by now. Comparing the count also catches an overlay that was shown and hidden again.
    QTest::qWait(BusyOverlayDelayMs + 100);
    QCOMPARE(overlay.shows, shows);
    QVERIFY(!f.InputBlocked());
}

void TestRequests::userInfosRunWithoutOverlayAndLeaveOthersWaiting() {
    TClientFixture f;
    f.Create();
    QVERIFY(LogIn(f));
    TShowCounter overlay(f.Overlay());
    // The account refresh alone neither blocks the tabs nor shows the overlay, however long it takes.
    f.server.ScriptHang("getUserInfos");
    f.GetUserInfo();
    QVERIFY(!f.InputBlocked());
    // The request has now been pending for longer than the delay that brings up the overlay for
    // other actions.
    QTest::qWait(BusyOverlayDelayMs + 200);
    QCOMPARE(overlay.shows, 0);
    QVERIFY(f.Named<QTabWidget>("PageControl1")->isEnabled());
    f.server.ReleaseHangs();
    // Lets the held refresh finish first, so that its reply cannot mix with the requests of the
    // second half.
    QTRY_VERIFY(f.Context().ReplyHandled);
    f.server.ClearScripts();

    // Now a request that does use the overlay is left pending, and the account refresh is run
    // beside it.
    f.server.ScriptHang("getfavlist");
    f.Exec("getfavlist", QString(), 0);
    QTRY_VERIFY(f.Overlay()->isVisible());
    // Cleared so that the wait for one request below is met by the account refresh and not by the
    // getfavlist already sent.
    f.server.ClearRequests();
    f.GetUserInfo();
    QVERIFY(f.Overlay()->isVisible());
    // The getUserInfos reply comes first; the overlay stays for the request that put it up.
    QVERIFY(f.server.WaitForRequests(1, 5000));
    // Time for the refresh's reply to be handled. Had its end been taken for the end of all
    // requests, the overlay would be hidden by now.
    QTest::qWait(300);
    QVERIFY(f.Overlay()->isVisible());
    QVERIFY(f.InputBlocked());
    f.server.ReleaseHangs();
    // The favourites' reply asks for the first page of the catalogue, which holds the input again until it comes.
    QTRY_VERIFY(!f.Overlay()->isVisible() && !f.InputBlocked());
    QVERIFY(f.Named<QTabWidget>("PageControl1")->isEnabled());
}

void TestRequests::cancelDiscardsLateReply() {
    TClientFixture f;
    f.Create();
    QVERIFY(LogIn(f));
    QVERIFY(!f.CancelRequest()); // nothing pending
    QVERIFY(f.presenter.shown.isEmpty());

    f.server.ScriptHang("getfavlist");
    TRecorded rec;
    Record(f, "getfavlist", rec);
    // Makes the wait below count only the request of this test, which must have reached the server
    // before it is cancelled.
    f.server.ClearRequests();
    f.Exec("getfavlist", QString(), 0);
    QVERIFY(f.server.WaitForRequests(1, 5000));
    QTRY_VERIFY(f.Overlay()->isVisible());
    QCOMPARE(f.Overlay()->Panel1->text(), QStringLiteral("正在获取已收藏项目，请稍后..."));
    // A real mouse click on the label, so the path from the label to the cancelling is tested too.
    // All its effects must be there on return.
    QTest::mouseClick(f.Overlay()->Label1, Qt::LeftButton);
    QVERIFY(!f.Overlay()->isVisible());
    QVERIFY(f.Named<QTabWidget>("PageControl1")->isEnabled());
    QVERIFY(!f.InputBlocked());
    // A tip, not a box that waits for a click.
    QCOMPARE(f.presenter.TipTexts(), QStringList{QStringLiteral("操作已取消!!")});
    QCOMPARE(f.presenter.tips[0].ms, 1000);
    QVERIFY(f.presenter.tips[0].center);
    QVERIFY(f.presenter.shown.isEmpty());
    f.server.ReleaseHangs();
    // The released reply gets time to arrive. Only then does the empty list show that it was
    // dropped.
    QTest::qWait(300);
    QVERIFY(rec.replies.isEmpty());
    // A second click finds nothing pending.
    f.Overlay()->Label1Click();
    // The count stays at one, as a cancel with nothing pending shows no further tip.
    QCOMPARE(f.presenter.tips.size(), 1);
}

// An empty message marks a row whose reply is no error token and so must reach the handler
// unchanged.
void TestRequests::errorTokenStopsDispatch_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("message");
    // The token of the session in use refused: the session lapsed, which is told in its place.
    QTest::newRow("login_error") << "login_error" << QStringLiteral("登录已失效（可能在其他地方登录），请重新登录");
    QTest::newRow("account_is_locked") << "account_is_locked" << QStringLiteral("用户已被锁定！");
    QTest::newRow("parameter_error") << "parameter_error" << QStringLiteral("参数错误！");
    // Only the exact token counts as an error. With a blank or a line break after it, the text is
    // passed on like any other reply.
    QTest::newRow("token and blank") << "login_error " << QString();
    QTest::newRow("token and line break") << "login_error\n" << QString();
}

void TestRequests::errorTokenStopsDispatch() {
    QFETCH(QString, reply);
    QFETCH(QString, message);
    TClientFixture f;
    f.Create();
    QVERIFY(LogIn(f));
    // Forgets whatever was shown during the login, so that the texts compared below come from this
    // reply alone.
    f.presenter.Clear();
    f.server.ScriptReplies("onlinepay", {reply.toStdString()});
    TRecorded rec;
    Record(f, "onlinepay", rec);
    f.Exec("onlinepay", "paytype=1&order=2", 0);
    if (message.isEmpty()) {
        QTRY_COMPARE(rec.replies, QStringList{reply});
        QVERIFY(f.presenter.shown.isEmpty());
    } else {
        QTRY_COMPARE(f.presenter.Texts(), QStringList{message});
        QCOMPARE(f.presenter.shown[0].caption, QStringLiteral("提示"));
        // The message is shown by now. The wait would let a handler run that was wrongly called
        // after it.
        QTest::qWait(100);
        QVERIFY(rec.replies.isEmpty());
    }
    QVERIFY(!f.Overlay()->isVisible());
}

void TestRequests::reentryWhileMessageBoxOpen() {
    TClientFixture f;
    f.Create();
    QVERIFY(LogIn(f));
    f.presenter.Clear();
    // getpayinfo gets its error at once, while the reply to getfavlist is held until the box is
    // open.
    f.server.ScriptReplies("getpayinfo", {"login_error"});
    f.server.ScriptHang("getfavlist");
    f.server.ScriptReplies("getfavlist", {"fav-list"});
    TRecorded rec;
    Record(f, "getfavlist", rec);
    bool handledInsideBox = false;
    // While the first reply's box is open the second request's reply must still be handled.
    f.presenter.onShow = [&](const QString&) {
        f.server.ReleaseHangs();
        // Runs a nested event loop inside the box, as a modal box would. If replies were not
        // handled while another one is still being dealt with, this would give up after five
        // seconds and return false.
        handledInsideBox = QTest::qWaitFor([&] { return !rec.replies.isEmpty(); }, 5000);
    };
    f.Exec("getfavlist", QString(), 0);
    QVERIFY(f.server.WaitForRequests(1, 5000));
    f.Exec("getpayinfo", QString(), 0);
    QTRY_COMPARE(f.presenter.shown.size(), 1);
    QVERIFY(handledInsideBox);
    QCOMPARE(rec.replies, QStringList{"fav-list"});
}

// The numbers only select a branch in the test below. The first three faults must give an empty
// reply, while garbage is decoded and passed on.
void TestRequests::serverFaultsGiveEmptyReply_data() {
    QTest::addColumn<int>("fault");
    QTest::newRow("status 500") << 0;
    QTest::newRow("refused") << 1;
    QTest::newRow("megabytes") << 2;
    QTest::newRow("garbage") << 3;
}

void TestRequests::serverFaultsGiveEmptyReply() {
    QFETCH(int, fault);
    TClientFixture f;
    f.Create();
    QVERIFY(LogIn(f));
    TRecorded rec;
    Record(f, "getprolist", rec);
    // Stays empty for the faults in which no usable text arrives. The handler is still called
    // once, so a caller can tell that the request has ended.
    QString expected;
    if (fault == 0) {
        f.server.ScriptStatus("getprolist", 500, "Internal Server Error");
    } else if (fault == 1) {
        // Changed only after the login, which still needed the real server. Nothing is expected to
        // listen on port 1, so the connection is refused.
        f.Context().ApiBaseUrl = QStringLiteral("http://127.0.0.1:1/");
    } else if (fault == 2) {
        // 6 * 1024 * 1024 is 6,291,456 bytes, and the reply is expected to be empty rather than
        // cut short.
        f.server.ScriptReplies("getprolist", {std::string(6 * 1024 * 1024, 'x')});
    } else {
        // The length is given because the bytes are not plain text: three odd bytes, a space,
        // seven letters, a space and four more bytes make 16.
        const std::string garbage("\x01\xFF\xFE garbage \x80|;`", 16);
        f.server.ScriptContentType("getprolist", "");
        f.server.ScriptReplies("getprolist", {garbage});
        // The expected text comes from the client's own decoder, called with an empty content type
        // to match the one scripted above. The test thus checks that the bytes arrive whole, not
        // how they are decoded.
        expected = DecodeHttpText(QByteArray::fromStdString(garbage), QByteArray());
    }
    f.Exec("getprolist", "pagesize=10", 0);
    // Allows 15 seconds, more than the usual limit of the macro, as a large or failing transfer
    // may take longer.
    QTRY_COMPARE_WITH_TIMEOUT(rec.replies.size(), 1, 15000);
    QCOMPARE(rec.replies[0], expected);
    QVERIFY(!f.Overlay()->isVisible());
}

void TestRequests::hangingServerKeepsWindowResponsive() {
    TClientFixture f;
    f.Create();
    QVERIFY(LogIn(f));
    f.server.ScriptHang("getprolist");
    f.Exec("getprolist", "pagesize=10", 0);
    int ticks = 0;
    QTimer timer;
    // The timer can tick only while the event loop is running. Five ticks of 10 ms with the
    // request pending show that it does not block the window's thread.
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] { ++ticks; });
    timer.start(10);
    QTRY_VERIFY(ticks >= 5);
    QTRY_VERIFY(f.Overlay()->isVisible());
    QVERIFY(f.CancelRequest());
    QVERIFY(!f.Overlay()->isVisible());
    // Destroying the window with the request still hanging must neither block nor crash.
    QElapsedTimer clock;
    clock.start();
    // The server still holds its answer here and is released only afterwards, so a destructor that
    // waited for the reply would run into the time limit.
    f.Destroy();
    QVERIFY(clock.elapsed() < 5000);
    f.server.ReleaseHangs();
}

void TestRequests::requestLivesUntilItsHandlersHaveRun() {
    TDemoServer server;
    server.Start(0);
    server.ScriptReplies("check.txt", {"OK"});
    const QString url = QString::fromStdString(server.BaseUrl()) + "check.txt";
    // Many requests in a row, each waited for the way the tests wait (which runs deferred deletes
    // eagerly): the object must still be alive in every end handler and gone right after.
    for (int i = 0; i < 40; ++i) {
        // The test never deletes the request: it has no parent and must delete itself after Done.
        auto* request = new TGetHttp("probe", url, 0, nullptr);
        // The guarded pointer turns null when the object is destroyed, which lets the test see the
        // end of its life without touching it.
        QPointer<TGetHttp> watch(request);
        bool aliveInHandler = false;
        QString reply;
        // The reply is copied here because the object is gone by the time the checks run. The
        // captured locals belong to this round of the loop, which first waits for the object's
        // end.
        QObject::connect(request, &TGetHttp::Done, request, [&](TGetHttp* done) {
            aliveInHandler = !watch.isNull() && done == watch;
            reply = done->sRtn;
        });
        request->Start();
        QTRY_VERIFY(watch.isNull());
        QVERIFY(aliveInHandler);
        QCOMPARE(reply, QStringLiteral("OK"));
    }
}

void TestRequests::windowDestroyedWithRequestsInFlight() {
    TClientFixture f;
    f.Create();
    QVERIFY(LogIn(f));
    // Several requests still running, none cancelled: the window goes, and no reply may reach it.
    f.server.ScriptDelay("getprolist", 300);
    f.server.ScriptHang("getfavlist");
    TRecorded rec;
    Record(f, "getprolist", rec);
    for (int i = 0; i < 5; ++i)
        f.Exec("getprolist", "pagesize=10", 0);
    f.Exec("getfavlist", QString(), 0);
    // Three arrivals are enough to know that requests are under way; the test does not depend on
    // all six having reached the server.
    QVERIFY(f.server.WaitForRequests(3, 5000));
    QElapsedTimer clock;
    clock.start();
    f.Destroy();
    QVERIFY(clock.elapsed() < 5000);
    f.server.ReleaseHangs();
    // Twice the scripted delay of 300 ms, so the late replies have had their chance to reach the
    // handler.
    QTest::qWait(600);
    QVERIFY(rec.replies.isEmpty());
}

void TestRequests::favProLoadedBeforeItsHandler() {
    TClientFixture f;
    f.Create();
    QVERIFY(LogIn(f));
    // Cleared because the login may already have set it.
    f.Context().FavProLoaded = false;
    // Even a reply that says there are no projects counts as loaded.
    f.server.ScriptReplies("getfavpro", {"no_data"});
    // Takes the flag's value inside the handler. Reading it after the reply would not show whether
    // it was set before or after the handler ran.
    QList<bool> loadedInHandler;
    f.Context().Dispatch().Register("getfavpro", f.Main(), [&](const QString&) { loadedInHandler << f.Context().FavProLoaded; });
    f.Exec("getfavpro", "type=0&key=", 0);
    QTRY_COMPARE(loadedInHandler, QList<bool>{true});
    // No other action sets it.
    f.Context().FavProLoaded = false;
    f.server.ScriptReplies("getfavlist", {"x"});
    TRecorded rec;
    Record(f, "getfavlist", rec);
    f.Exec("getfavlist", QString(), 0);
    QTRY_COMPARE(rec.replies.size(), 1);
    QVERIFY(!f.Context().FavProLoaded);
}

void TestRequests::handlersLeaveWithTheirOwner() {
    TClientFixture f;
    f.Create();
    QVERIFY(LogIn(f));
    f.server.ScriptDelay("getprolist", 200);
    int calls = 0;
    // A plain object without a parent owns the registration, so it can be deleted while the window
    // stays.
    auto* frame = new QObject();
    f.Context().Dispatch().Register("getprolist", frame, [&](const QString&) { ++calls; });
    f.Exec("getprolist", "pagesize=10", 0);
    delete frame; // goes away while its reply is on the way
    // With no handler left there is no reply to observe, so the end of the block serves as the
    // sign that the request is finished.
    QTRY_VERIFY(!f.InputBlocked());
    QCOMPARE(calls, 0);
    // Dispatching by hand returns false, as no handler is registered for the action any more.
    QVERIFY(!f.Context().Dispatch().Dispatch(TApiCall{0, "getprolist", {}, {}, {}, {}, 0, false}, "late"));
}

void TestRequests::probeChoosesFirstOk() {
    TDemoServer first, second;
    first.Start(0);
    second.Start(0);
    first.ScriptReplies("check.txt", {"OK\r\nsecond line\r\n"});
    // Hosts are separated by a vertical bar and tried from left to right.
    TCheckHost probe(QStringLiteral("127.0.0.1:%1|127.0.0.1:%2").arg(first.Port()).arg(second.Port()));
    probe.start();
    // Returns true when the probe has ended within ten seconds; its results are read only after
    // that.
    QVERIFY(probe.wait(10000));
    QCOMPARE(probe.UseHost, QStringLiteral("127.0.0.1:%1").arg(first.Port()));
    // The reply is split into lines without their endings, and the last line break adds no empty
    // entry.
    QCOMPARE(probe.SLData, QStringList({"OK", "second line"}));
    // Both servers would be reachable, so the empty list shows that the probe stops at the first
    // host that answers OK.
    QVERIFY(second.Requests().empty());
    const auto requests = first.Requests();
    QCOMPARE(requests.size(), size_t(1));
    QCOMPARE(requests[0].version, std::string("HTTP/1.0"));
    QCOMPARE(requests[0].target, std::string("/check.txt"));
    QCOMPARE(requests[0].Header("User-Agent"),
             std::string("Mozilla/5.0 (Windows NT 6.1; rv:2.0) Gecko/20100101 Firefox/4.0"));
}

void TestRequests::probeSkipsWrongAnswers() {
    TDemoServer lower, blank, error, good;
    for (TDemoServer* s : {&lower, &blank, &error, &good})
        s->Start(0);
    // The comparison is exact: neither lower case nor a leading blank is accepted.
    lower.ScriptReplies("check.txt", {"ok"});
    blank.ScriptReplies("check.txt", {" OK"});
    // An error page still counts as an answer; only its first line decides.
    error.ScriptStatus("check.txt", 500, "OK\r\n");
    // The good host is third and the error page last, so the probe has to pass over two wrong
    // answers and then stop. The error server must see no request.
    TCheckHost probe(QStringLiteral("127.0.0.1:%1|127.0.0.1:%2|127.0.0.1:%3|127.0.0.1:%4")
                         .arg(lower.Port())
                         .arg(blank.Port())
                         .arg(good.Port())
                         .arg(error.Port()));
    probe.start();
    QVERIFY(probe.wait(10000));
    QCOMPARE(probe.UseHost, QStringLiteral("127.0.0.1:%1").arg(good.Port()));
    QVERIFY(error.Requests().empty());

    // Here the error page is the only host that answers. Its first line is OK, so it is accepted
    // in spite of status 500.
    TCheckHost errorOnly(QStringLiteral("127.0.0.1:1|127.0.0.1:%1").arg(error.Port()));
    errorOnly.start();
    QVERIFY(errorOnly.wait(10000));
    QCOMPARE(errorOnly.SLData, QStringList{"OK"});
}

void TestRequests::probeWithNoAnswerKeepsLast() {
    TClientFixture f;
    // None of the three ports is expected to answer, so the probe runs through the whole list.
    f.Create(QStringLiteral("127.0.0.1:1|127.0.0.1:2|127.0.0.1:3"));
    QVERIFY(f.WaitServerChosen());
    QCOMPARE(f.Context().ApiBaseUrl, QStringLiteral("http://127.0.0.1:3/"));
    // The waiting panel has to go even though no host answered, or the user could not try to log
    // in.
    QVERIFY(fmlogin && !fmlogin->pnlwait->isVisible());
    // Logging in then fails like any network failure.
    fmlogin->edtusers->setText("demo");
    fmlogin->edtpwd->setText("x");
    fmlogin->btnlogin->click();
    QTRY_COMPARE(f.presenter.Texts(), QStringList{QStringLiteral("登录失败！")});
    // The button is usable again after the failure, so another attempt can be made.
    QVERIFY(fmlogin->btnlogin->isEnabled());
}

QTEST_MAIN(TestRequests)
#include "TestRequests.moc"

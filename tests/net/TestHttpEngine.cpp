// The request engine and TGetHttp on it, against the in-process demo service: hand-over to the main thread,
// cancelling, owners that go first, connection reuse and its cap, the per-request limits, the start delay, the
// bounded shutdown and the fixed thread count.
#include "DemoServer.h"
#include "core/GetHttp.h"
#include "platform/HttpEngine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

// The action is also the key the tests pass to ScriptReplies, ScriptHang and ScriptDelay, so the
// two spellings must match or the script does not apply to the request.
QString Api(const TDemoServer& server, const QString& action) {
    return QString::fromStdString(server.BaseUrl()) + "http.aspx?action=" + action + "&uid=demo&token=t&";
}

// Linux lists one directory per live thread under /proc/self/task. Leaving out "." and ".." makes
// the number of entries the number of threads.
int ThreadCount() {
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// Blocks the main thread, without running its event loop, until the worker has finished count more transfers.
bool WaitFinishedWithoutEvents(quint64 before, quint64 count, int timeoutMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    // before must be read ahead of the first Submit, or a quick transfer is already in it and the
    // wait runs into its timeout. With before at 10 and count at 8, the loop ends once finished
    // reaches 18.
    while (THttpEngine::Stats().finished < before + count) {
        if (clock.elapsed() > timeoutMs)
            return false;
        // A plain sleep, because QTest::qWait would run the event loop and deliver the replies
        // that the callers need to find still pending.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Counts the replies one test expects, and where they ran.
struct TReplies {
    int count = 0;
    int offMainThread = 0;
    std::vector<THttpResponse> responses;

    // The handler keeps a pointer to this object, so the TReplies must stay where it is for as
    // long as a request holding the handler can still be answered.
    THttpEngine::TReplyHandler Handler() {
        return [this](THttpResponse&& response) {
            ++count;
            // The application object lives in the main thread, so its thread is the one that
            // handlers have to run on.
            if (QThread::currentThread() != QCoreApplication::instance()->thread())
                ++offMainThread;
            responses.push_back(std::move(response));
        };
    }
};

THttpRequest Request(const QString& url, bool reuse = true) {
    THttpRequest request;
    request.url = url;
    request.reuseConnection = reuse;
    return request;
}

// Requests with the same remote port are counted as one connection, as a client socket keeps its
// port while it is open. Ports 5001, 5001 and 5002 give 2.
size_t DistinctPorts(const std::vector<TDemoServer::TLoggedRequest>& requests) {
    std::set<int> ports;
    for (const auto& request : requests)
        ports.insert(request.remotePort);
    return ports.size();
}

} // namespace

class TestHttpEngine final : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once, but init and cleanup around each test function and around
    // each row of a _data table.
    void initTestCase();
    void init();
    void cleanup();
    void repliesOfOneTurnArriveInOneCall();
    void nestedLoopInHandlerStillGetsTheRestOfTheBatch();
    void cancelRemovesTransferAtOnce();
    void cancelAfterWorkerFinishedIsNeverHandedBack();
    void abandonedRequestNeverEmitsDone();
    void ownerDestroyedWithRequestsInFlight();
    void connectionPerAction_data();
    void connectionPerAction();
    void hostConnectionCap();
    void requestRules_data();
    void requestRules();
    void replyCapOfApiRequests();
    void startDelayRunsOnMainThreadTimer();
    void shutdownIsBoundedWithHangingServer();
    void threadCountStaysConstant();

private:
    // One service for the whole class. Its scripts and its request log carry over between tests
    // unless init clears them.
    TDemoServer server;
};

void TestHttpEngine::initTestCase() {
    // Exempts the loopback service from a proxy named in the environment. Both spellings are set,
    // as programs differ in which one they read, and this has to happen before the first request.
    qputenv("no_proxy", "127.0.0.1,localhost");
    qputenv("NO_PROXY", "127.0.0.1,localhost");
    QVERIFY(server.Start() > 0);
}

void TestHttpEngine::init() {
    server.ClearScripts();
    // Tests compare RequestCount and the logged ports with absolute numbers, so the log has to be
    // empty when each one begins.
    server.ClearRequests();
}

void TestHttpEngine::cleanup() {
    // Comes before the wait: a transfer still held by a hanging reply could stay in flight until
    // the check below times out. It runs after a failed test too.
    server.ReleaseHangs();
    // Nothing of one test may reach into the next.
    QTRY_COMPARE(THttpEngine::Stats().inFlight, 0);
}

void TestHttpEngine::repliesOfOneTurnArriveInOneCall() {
    server.ScriptReplies("getSmsStatus", {"no_data"});
    TReplies replies;
    const auto before = THttpEngine::Stats();
    constexpr int Count = 8;
    for (int i = 0; i < Count; ++i)
        THttpEngine::Submit(Request(Api(server, "getSmsStatus")), replies.Handler());
    // The main thread is busy meanwhile: every reply finished by then comes with the first hand-over.
    QVERIFY(WaitFinishedWithoutEvents(before.finished, Count));
    // All eight transfers are finished, yet no handler has run, as the main thread has not been
    // back in its event loop. A handler called straight from the worker would show here.
    QCOMPARE(replies.count, 0);
    QTRY_COMPARE(replies.count, Count);
    // Eight replies, but the counter goes up by one: a single call into the main thread carried
    // them all.
    QCOMPARE(THttpEngine::Stats().handovers - before.handovers, quint64(1));
    QCOMPARE(replies.offMainThread, 0);
    for (const THttpResponse& response : replies.responses) {
        QVERIFY2(response.ok, qPrintable(response.error));
        QCOMPARE(response.body, QByteArray("no_data"));
    }
}

void TestHttpEngine::nestedLoopInHandlerStillGetsTheRestOfTheBatch() {
    server.ScriptReplies("getSmsStatus", {"no_data"});
    const auto before = THttpEngine::Stats();
    int handled = 0;
    bool secondRanInsideFirst = false;
    auto second = [&](THttpResponse&&) { ++handled; };
    auto first = [&](THttpResponse&&) {
        ++handled;
        // A handler that shows a message box waits in an event loop like this one.
        QEventLoop loop;
        QTimer poll;
        // The loop is local to this handler, so the second handler cannot end it. The timer looks
        // every 5 ms whether both have run.
        connect(&poll, &QTimer::timeout, &loop, [&] {
            if (handled == 2)
                loop.quit();
        });
        poll.start(5);
        // Ends the loop after 2 s if the second reply does not come, so that the test fails
        // instead of hanging.
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        // Taken before this handler returns. Later on, handled would also be 2 if the second reply
        // had merely waited for the first handler to end.
        secondRanInsideFirst = handled == 2;
    };
    THttpEngine::Submit(Request(Api(server, "getSmsStatus")), first);
    THttpEngine::Submit(Request(Api(server, "getSmsStatus")), second);
    // Both transfers have to finish before the event loop runs, so that their replies are waiting
    // together when the first handler is called.
    QVERIFY(WaitFinishedWithoutEvents(before.finished, 2));
    QTRY_COMPARE(handled, 2);
    QVERIFY2(secondRanInsideFirst, "the rest of a batch waited for a handler's nested event loop");
}

void TestHttpEngine::cancelRemovesTransferAtOnce() {
    server.ScriptHang("getSmsStatus");
    THttpRequest request = Request(Api(server, "getSmsStatus"));
    request.stallTimeoutMs = 0; // only the cancel can end it
    TReplies replies;
    const auto id = THttpEngine::Submit(request, replies.Handler());
    // Once the service has seen the request, the transfer is really under way, and the cancel does
    // not just take it out of a queue.
    QVERIFY(server.WaitForRequests(1, 5000));
    QTRY_COMPARE(THttpEngine::Stats().inFlight, 1);

    QElapsedTimer clock;
    clock.start();
    THttpEngine::Cancel(id);
    // The worker sleeps in curl for as long as nothing wakes it: only the cancel's wake-up ends the transfer.
    while (THttpEngine::Stats().inFlight != 0 && clock.elapsed() < 2000)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    QCOMPARE(THttpEngine::Stats().inFlight, 0);
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));

    server.ReleaseHangs();
    // Runs the event loop after the hang is released, so that a reply wrongly kept for the
    // cancelled request would have time to reach its handler.
    QTest::qWait(200);
    QCOMPARE(replies.count, 0);
}

void TestHttpEngine::cancelAfterWorkerFinishedIsNeverHandedBack() {
    server.ScriptReplies("getSmsStatus", {"OK"});
    TReplies cancelled;
    TReplies kept;
    const auto before = THttpEngine::Stats();
    const auto id = THttpEngine::Submit(Request(Api(server, "getSmsStatus")), cancelled.Handler());
    THttpEngine::Submit(Request(Api(server, "getSmsStatus")), kept.Handler());
    // From here on Cancel finds no running transfer to stop, only a reply waiting to be handed
    // over, and it has to hold that back as well.
    QVERIFY(WaitFinishedWithoutEvents(before.finished, 2));
    // Both replies wait for the main thread; one is cancelled before it gets there.
    THttpEngine::Cancel(id);
    QTRY_COMPARE(kept.count, 1);
    // The kept reply may come first, so a little more time is given for the cancelled one to turn
    // up wrongly.
    QTest::qWait(50);
    QCOMPARE(cancelled.count, 0);
}

void TestHttpEngine::abandonedRequestNeverEmitsDone() {
    server.ScriptHang("getinfo");
    // Created without a parent and not deleted by the test: after Abandon the object has to delete
    // itself, which the QPointer below shows by turning null.
    auto* request = new TGetHttp(QStringLiteral("getinfo"), Api(server, "getinfo"), 0);
    QPointer<TGetHttp> watch(request);
    QSignalSpy done(request, &TGetHttp::Done);
    request->Start();
    QVERIFY(server.WaitForRequests(1, 5000));
    QTRY_COMPARE(THttpEngine::Stats().inFlight, 1);

    request->Abandon();
    QVERIFY(request->Abandoned());
    QTRY_COMPARE_WITH_TIMEOUT(THttpEngine::Stats().inFlight, 0, 1000);
    QTRY_VERIFY(watch.isNull());
    server.ReleaseHangs();
    QTest::qWait(200);
    QCOMPARE(done.count(), 0);
}

void TestHttpEngine::ownerDestroyedWithRequestsInFlight() {
    server.ScriptHang("getVcodeAndHoldMobilenum");
    auto owner = std::make_unique<QObject>();
    QObject observer; // outlives the owner, so a stray Done would reach it
    int doneCount = 0;
    std::vector<QPointer<TGetHttp>> requests;
    // Requests 0, 2 and 4 start at once, while 1, 3 and 5 wait 300 ms. That is why the service is
    // to see exactly three, both before and after the owner goes.
    for (int i = 0; i < 6; ++i) {
        // Half are still waiting for their start delay when the owner goes.
        auto* request = new TGetHttp(QStringLiteral("getVcodeAndHoldMobilenum"),
                                     Api(server, "getVcodeAndHoldMobilenum"), i % 2 == 0 ? 0 : 300, owner.get());
        // The observer is the context object. With the owner in its place, Qt would cut the
        // connection when the owner dies, and a stray Done would go unnoticed.
        connect(request, &TGetHttp::Done, &observer, [&doneCount] { ++doneCount; });
        request->Start();
        requests.emplace_back(request);
    }
    QVERIFY(server.WaitForRequests(3, 5000));
    owner.reset();
    // Right after the owner's end a request may still exist, provided it is marked as abandoned.
    // The last loop of the test requires all of them to be gone.
    for (const auto& request : requests)
        QVERIFY(request.isNull() || request->Abandoned());
    QTRY_COMPARE_WITH_TIMEOUT(THttpEngine::Stats().inFlight, 0, 1000);
    server.ReleaseHangs();
    QTest::qWait(500); // past the delayed ones' start
    QCOMPARE(doneCount, 0);
    QCOMPARE(server.RequestCount(), size_t(3));
    for (const auto& request : requests)
        QVERIFY(request.isNull());
}

void TestHttpEngine::connectionPerAction_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("reused");
    QTest::newRow("account figures") << "getUserInfos" << true;
    QTest::newRow("task poll") << "getVcodeAndHoldMobilenum" << true;
    QTest::newRow("send state") << "getSmsStatus" << true;
    QTest::newRow("project list") << "getprolist" << true;
    QTest::newRow("rent numbers") << "getinfo" << false;
    QTest::newRow("release") << "ReleaseMobile" << false;
    QTest::newRow("send") << "sendSms" << false;
    QTest::newRow("login") << "loginIn" << false;
    // An action the client does not know must get a connection of its own, like those that change
    // something, not a shared one.
    QTest::newRow("unknown action") << "getSomethingNew" << false;
}

void TestHttpEngine::connectionPerAction() {
    QFETCH(QString, action);
    QFETCH(bool, reused);
    server.ScriptReplies(action.toStdString(), {"OK"});
    constexpr int Count = 4;
    for (int i = 0; i < Count; ++i) {
        auto* request = new TGetHttp(action, Api(server, action), 0, this);
        QSignalSpy done(request, &TGetHttp::Done);
        request->Start();
        // Each request ends before the next begins, so an open connection is idle and free to be
        // used again. Overlapping requests could need several ports even with reuse.
        QVERIFY(done.wait(5000));
        QCOMPARE(request->sRtn, QStringLiteral("OK"));
    }
    const auto logged = server.Requests();
    QCOMPARE(logged.size(), size_t(Count));
    // Four requests from one port mean that the connection was reused, four different ports that
    // each request opened its own.
    QCOMPARE(DistinctPorts(logged), reused ? size_t(1) : size_t(Count));
}

void TestHttpEngine::hostConnectionCap() {
    server.ScriptHang("getSmsStatus");
    // Eight more than the cap, so that some requests must wait while the first ones hang.
    constexpr int Count = THttpEngine::MaxHostConnections + 8;
    TReplies replies;
    for (int i = 0; i < Count; ++i)
        THttpEngine::Submit(Request(Api(server, "getSmsStatus")), replies.Handler());
    QVERIFY(server.WaitForRequests(THttpEngine::MaxHostConnections, 5000));
    // Gives a connection beyond the cap time to show up before the exact count is checked.
    QTest::qWait(300);
    QCOMPARE(server.RequestCount(), size_t(THttpEngine::MaxHostConnections));
    // Requests that wait for a free connection count as in flight too, so the figure is Count and
    // not the cap.
    QCOMPARE(THttpEngine::Stats().inFlight, Count);

    server.ReleaseHangs();
    QTRY_COMPARE_WITH_TIMEOUT(replies.count, Count, 10000);
    for (const THttpResponse& response : replies.responses)
        QVERIFY2(response.ok, qPrintable(response.error));
    // The ones that waited went out on connections that the first ones had freed.
    QVERIFY(DistinctPorts(server.Requests()) <= size_t(THttpEngine::MaxHostConnections));
}

void TestHttpEngine::requestRules_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("ok");
    QTest::newRow("no byte within the stall limit") << "stall" << false;
    QTest::newRow("error status") << "status" << false;
    QTest::newRow("error status, any status") << "anyStatus" << true;
    QTest::newRow("HTTP/1.0 with a User-Agent") << "http10" << true;
    QTest::newRow("refused connection") << "refused" << false;
}

void TestHttpEngine::requestRules() {
    QFETCH(QString, kind);
    QFETCH(bool, ok);
    const QByteArray agent = "Mozilla/5.0 (Windows NT 6.1; rv:2.0) Gecko/20100101 Firefox/4.0";
    THttpRequest request = Request(QString::fromStdString(server.BaseUrl()) + "check.txt");
    if (kind == "stall") {
        server.ScriptHang("check.txt");
        request.stallTimeoutMs = 1000;
    } else if (kind == "status" || kind == "anyStatus") {
        server.ScriptStatus("check.txt", 500, "broken");
        // Both rows get the same 500 reply. This flag alone decides whether it counts as a failure
        // or as an answer.
        request.anyStatus = kind == "anyStatus";
    } else if (kind == "http10") {
        request.http10 = true;
        request.userAgent = agent;
    } else {
        // Starting and stopping a second service yields a port that was free a moment ago and on
        // which nothing listens any more, so the connection is refused.
        TDemoServer closed;
        const int port = closed.Start();
        closed.Stop();
        request.url = QStringLiteral("http://127.0.0.1:%1/check.txt").arg(port);
    }
    TReplies replies;
    THttpEngine::Submit(request, replies.Handler());
    QTRY_COMPARE_WITH_TIMEOUT(replies.count, 1, 6000);
    const THttpResponse& response = replies.responses.front();
    QCOMPARE(response.ok, ok);
    // The error text must be empty exactly when the request succeeded, so a failure always brings
    // a text.
    QCOMPARE(response.error.isEmpty(), ok);
    if (kind == "anyStatus") {
        QCOMPARE(response.status, 500);
        QCOMPARE(response.body, QByteArray("broken"));
    }
    if (kind == "http10") {
        const auto logged = server.Requests();
        QCOMPARE(logged.size(), size_t(1));
        QCOMPARE(logged.front().version, std::string("HTTP/1.0"));
        QCOMPARE(QByteArray::fromStdString(logged.front().Header("User-Agent")), agent);
    }
}

void TestHttpEngine::replyCapOfApiRequests() {
    // An API request keeps the default cap: a reply of 4 MiB is read, one byte more is a failed request.
    const std::string atCap(4 * 1024 * 1024, 'x');
    // The replies are given out in order: the first request gets 4194304 bytes, the second
    // 4194305.
    server.ScriptReplies("getprolist", {atCap, atCap + "y"});
    for (const bool over : {false, true}) {
        auto* request = new TGetHttp(QStringLiteral("getprolist"), Api(server, "getprolist"), 0, this);
        QSignalSpy done(request, &TGetHttp::Done);
        request->Start();
        QVERIFY(done.wait(10000));
        // A reply over the cap still ends in Done, but with an empty sRtn, not a cut-off one. The
        // body is plain ASCII, so characters and bytes count the same.
        QCOMPARE(request->sRtn.size(), over ? qsizetype(0) : qsizetype(atCap.size()));
    }
}

void TestHttpEngine::startDelayRunsOnMainThreadTimer() {
    server.ScriptReplies("getSmsStatus", {"OK"});
    QElapsedTimer clock;
    clock.start();
    auto* delayed = new TGetHttp(QStringLiteral("getSmsStatus"), Api(server, "getSmsStatus"), 400, this);
    QSignalSpy done(delayed, &TGetHttp::Done);
    delayed->Start();
    QTest::qWait(150);
    // After 150 of the 400 ms nothing may have reached the service yet.
    QCOMPARE(server.RequestCount(), size_t(0));
    QVERIFY(done.wait(5000));
    QVERIFY2(clock.elapsed() >= 400, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(server.RequestCount(), size_t(1));

    // Abandoned while it waits: it is never sent.
    auto* dropped = new TGetHttp(QStringLiteral("getSmsStatus"), Api(server, "getSmsStatus"), 200, this);
    QPointer<TGetHttp> watch(dropped);
    QSignalSpy droppedDone(dropped, &TGetHttp::Done);
    dropped->Start();
    QTest::qWait(50);
    dropped->Abandon();
    // Abandoned at about 50 ms, the request would have started at 200 ms. This wait goes well past
    // that point, and the count must stay at the 1 of the request before.
    QTest::qWait(400);
    QCOMPARE(server.RequestCount(), size_t(1));
    QCOMPARE(droppedDone.count(), 0);
    QVERIFY(watch.isNull());
}

void TestHttpEngine::shutdownIsBoundedWithHangingServer() {
    server.ScriptHang("getVcodeAndHoldMobilenum");
    QObject observer;
    int doneCount = 0;
    for (int i = 0; i < 5; ++i) {
        auto* request =
            new TGetHttp(QStringLiteral("getVcodeAndHoldMobilenum"), Api(server, "getVcodeAndHoldMobilenum"), 0);
        connect(request, &TGetHttp::Done, &observer, [&doneCount] { ++doneCount; });
        request->Start();
    }
    QVERIFY(server.WaitForRequests(5, 5000));
    QVERIFY(THttpEngine::Stats().running);

    QElapsedTimer clock;
    clock.start();
    TGetHttp::AbandonAll();
    // WaitAll comes after AbandonAll, which gives up the five hanging requests. True means that
    // all ended within the 3 s allowed, and the next check demands less than 1 s.
    QVERIFY(TGetHttp::WaitAll(3000));
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    // Waiting for the requests also stops the worker, so the engine must report that it no longer
    // runs.
    QVERIFY(!THttpEngine::Stats().running);
    QCOMPARE(THttpEngine::Stats().inFlight, 0);
    server.ReleaseHangs();
    QTest::qWait(200);
    QCOMPARE(doneCount, 0);

    // The next request starts the engine again.
    server.ClearScripts();
    server.ScriptReplies("getSmsStatus", {"again"});
    auto* next = new TGetHttp(QStringLiteral("getSmsStatus"), Api(server, "getSmsStatus"), 0, this);
    QSignalSpy done(next, &TGetHttp::Done);
    next->Start();
    QVERIFY(done.wait(5000));
    QCOMPARE(next->sRtn, QStringLiteral("again"));
}

void TestHttpEngine::threadCountStaysConstant() {
    server.ScriptReplies("getVcodeAndHoldMobilenum", {"no_data"});
    // The engine's worker runs from the first request on.
    {
        auto* first =
            new TGetHttp(QStringLiteral("getVcodeAndHoldMobilenum"), Api(server, "getVcodeAndHoldMobilenum"), 0, this);
        QSignalSpy done(first, &TGetHttp::Done);
        first->Start();
        QVERIFY(done.wait(5000));
    }
    // Taken only after a first request has completed, so that the engine's worker is already part
    // of the figure that the peak is compared with.
    const int threads = ThreadCount();
    // Holding each reply back by 100 ms keeps many requests open at the same time while the
    // threads are being counted.
    server.ScriptDelay("getVcodeAndHoldMobilenum", 100);
    QObject owner;
    int doneCount = 0;
    int peak = 0;
    constexpr int Count = 200;
    for (int i = 0; i < Count; ++i) {
        // Every fourth request, 50 of the 200, bears the name of an action that
        // connectionPerAction expects to open its own connection. Its address still asks for the
        // scripted action, so it gets the same delayed reply.
        auto* request =
            new TGetHttp(i % 4 == 0 ? QStringLiteral("getinfo") : QStringLiteral("getVcodeAndHoldMobilenum"),
                         Api(server, "getVcodeAndHoldMobilenum"), 0, &owner);
        connect(request, &TGetHttp::Done, &owner, [&doneCount] { ++doneCount; });
        request->Start();
    }
    QElapsedTimer clock;
    clock.start();
    while (doneCount < Count && clock.elapsed() < 30000) {
        // Handles events for at most about 10 ms and then counts again, so a thread that lives
        // only as long as one request can still show in the peak.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        peak = std::max(peak, ThreadCount());
    }
    QCOMPARE(doneCount, Count);
    QCOMPARE(peak, threads);
    QCOMPARE(ThreadCount(), threads);
}

// Runs the tests with a QCoreApplication, which provides the event loop they need without a
// display.
QTEST_GUILESS_MAIN(TestHttpEngine)
#include "TestHttpEngine.moc"

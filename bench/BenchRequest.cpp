// What one request of the main window costs beyond the network: a full ExecCMD round trip (URL
// encoding, overlay, the request engine with its kept-alive connection, dispatch on the main thread)
// against the in-process demo service, next to a TGetHttp alone, the client's synchronous HTTP layer and
// a bare libcurl GET of the same URL, once on a fresh easy handle and once on one handle reused with
// its connection. Besides the round trip's wall time it reports the main thread's CPU time per request.
//
//   bench_request [round trips, default 500]
//
// All kinds are measured interleaved, so drift of the machine touches all of them alike.
#include "DemoServer.h"
#include "account/UserInfo.h"
#include "core/AppContext.h"
#include "core/AppGlobals.h"
#include "core/GetHttp.h"
#include "core/Global.h"
#include "core/frmwait.h"
#include "platform/HttpClient.h"
#include "shell/RequestController.h"
#include "shell/frmlogin.h"
#include "shell/frmmain.h"

#include <curl/curl.h>

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace {

using TClock = std::chrono::steady_clock;

constexpr int WaitMs = 10000;
const QString Action = QStringLiteral("getpayinfo");
const std::string PayInfoReply = "payee01 张三|88888888 李四 先生";

// Nothing may block on a box here; whatever the client would have shown goes to stderr.
class TBenchPresenter final : public TPresenter {
public:
    int ShowMsg(const QString& text, const QString& caption, int kind) override {
        std::fprintf(stderr, "message box [%s] %s\n", qPrintable(caption), qPrintable(text));
        ++shown;
        return kind == 4 ? 2 : 0;
    }
    void OpenUrl(const QString& url) override { std::fprintf(stderr, "open %s\n", qPrintable(url)); }
    int shown = 0;
};

// Runs an event loop, as the program does, until done() holds; false after timeoutMs. Unlike a test's
// wait it never forces deferred deletions ahead of the event loop's own order.
template <typename F> bool SpinUntil(F done, int timeoutMs) {
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(2);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(timeoutMs);
    loop.exec();
    return done();
}

size_t CollectBody(char* data, size_t size, size_t count, void* into) {
    static_cast<std::string*>(into)->append(data, size * count);
    return size * count;
}

// One GET with the client's connect time-out on the given easy handle, which keeps its connection.
std::string CurlGetOn(CURL* curl, const std::string& url) {
    std::string body;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CollectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    long status = 0;
    if (curl_easy_perform(curl) != CURLE_OK || curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
        status >= 400)
        body.clear();
    return body;
}

// One GET on a fresh easy handle: a new connection, the floor any request without reuse pays.
std::string BareCurlGet(const std::string& url) {
    CURL* curl = curl_easy_init();
    if (!curl)
        return {};
    std::string body = CurlGetOn(curl, url);
    curl_easy_cleanup(curl);
    return body;
}

double MainThreadCpuUs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

struct TStats {
    double mean = 0, median = 0, p90 = 0, min = 0, max = 0;
};

TStats Summarise(std::vector<double> us) {
    TStats s;
    if (us.empty())
        return s;
    std::sort(us.begin(), us.end());
    s.mean = std::accumulate(us.begin(), us.end(), 0.0) / static_cast<double>(us.size());
    const size_t n = us.size();
    s.median = n % 2 ? us[n / 2] : (us[n / 2 - 1] + us[n / 2]) / 2;
    s.p90 = us[std::min(n - 1, n * 9 / 10)];
    s.min = us.front();
    s.max = us.back();
    return s;
}

int Fail(const char* why) {
    std::fprintf(stderr, "bench_request: %s\n", why);
    return 1;
}

} // namespace

int main(int argc, char* argv[]) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    constexpr int warmup = 20;

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtime;
    QTemporaryDir appDir;
    QTemporaryDir desktop;
    if (!runtime.isValid() || !appDir.isValid() || !desktop.isValid())
        return Fail("cannot make temporary folders");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    // The first start writes a desktop launcher; it lands in a folder of our own.
    qputenv("XDG_DESKTOP_DIR", desktop.path().toUtf8());
    // The headless platform cannot raise windows and says so on every show.
    static const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (!message.contains(QStringLiteral("does not support raise()")) &&
                !message.contains(QStringLiteral("does not support activateWindow")))
                previous(type, context, message);
        });

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    curl_global_init(CURL_GLOBAL_DEFAULT);

    TDemoServer server;
    const int port = server.Start(0);
    if (port <= 0)
        return Fail("the demo service cannot listen on 127.0.0.1");
    server.ScriptReplies(Action.toStdString(), {PayInfoReply});

    TBenchPresenter presenter;
    SetPresenter(&presenter);
    SetAppDirOverride(appDir.path());
    ClientSettings.servers = QStringLiteral("127.0.0.1:%1").arg(port);

    int code = 0;
    {
        TAppContext context;
        Tfmymmain main(context);
        Tfmwait wait(&main);
        fmwait = &wait;
        // The overlay global must not outlive the overlay, whichever way this block is left.
        struct TOverlayReset {
            ~TOverlayReset() { fmwait = nullptr; }
        } overlayReset;

        if (!SpinUntil([&context] { return !context.ApiBaseUrl.isEmpty(); }, WaitMs))
            return Fail("no server chosen");
        main.UserLogin(QString::fromLatin1(TDemoModel::DemoUser), QString::fromLatin1(TDemoModel::DemoPassword), false,
                       false);
        if (!SpinUntil([&context] { return !context.UserInfo.token.isEmpty(); }, WaitMs))
            return Fail("login failed");
        // The login asks for the account figures; let that reply land before measuring.
        const auto* status = main.findChild<QLabel*>(QStringLiteral("StatusPanel0"));
        if (!status || !SpinUntil([status] { return !status->text().isEmpty(); }, WaitMs))
            return Fail("no account figures after the login");

        QString lastReply;
        bool handled = false;
        QEventLoop* waiting = nullptr;
        context.Dispatch().Register(Action, &main, [&](const QString& reply) {
            lastReply = reply;
            handled = true;
            if (waiting)
                waiting->quit();
        });

        // The same URL that ExecCMD sends, for the two direct GETs.
        const QString url = EncodeRequestUrl(
            BuildApiUrl(context.ApiBaseUrl, Action, context.UserInfo.user, context.UserInfo.token, QString()));
        const std::string urlUtf8 = url.toStdString();
        const QString expected = QString::fromStdString(PayInfoReply);

        // Time from ExecCMD to the handler, the main thread waiting in an event loop as the program does.
        auto roundTrip = [&](bool overlay) -> double {
            // Without the overlay window the rest of the round trip shows on its own.
            main.Requests().SetOverlay(overlay ? &wait : nullptr);
            handled = false;
            QEventLoop loop;
            waiting = &loop;
            QTimer guard;
            guard.setSingleShot(true);
            QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
            guard.start(WaitMs);
            const auto start = TClock::now();
            context.ExecCMD(Action, QString(), 0);
            if (!handled)
                loop.exec();
            const auto end = TClock::now();
            waiting = nullptr;
            main.Requests().SetOverlay(&wait);
            // Let the finished request free itself outside the timed part.
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (!handled || lastReply != expected)
                return -1;
            return std::chrono::duration<double, std::micro>(end - start).count();
        };
        auto httpLayer = [&]() -> double {
            const auto start = TClock::now();
            const QString reply = HttpGetText(url, 5000);
            const auto end = TClock::now();
            return reply == expected ? std::chrono::duration<double, std::micro>(end - start).count() : -1;
        };
        // The engine's share alone: a TGetHttp of the same action, its Done handled by the event loop.
        QObject owner;
        auto engineOnly = [&]() -> double {
            auto* request = new TGetHttp(Action, url, 0, &owner);
            QString reply;
            QEventLoop loop;
            QObject::connect(request, &TGetHttp::Done, &loop, [&](TGetHttp* done) {
                reply = done->sRtn;
                loop.quit();
            });
            QTimer guard;
            guard.setSingleShot(true);
            QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
            guard.start(WaitMs);
            const auto start = TClock::now();
            request->Start();
            if (reply.isNull())
                loop.exec();
            const auto end = TClock::now();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return reply == expected ? std::chrono::duration<double, std::micro>(end - start).count() : -1;
        };
        auto bareCurl = [&]() -> double {
            const auto start = TClock::now();
            const std::string reply = BareCurlGet(urlUtf8);
            const auto end = TClock::now();
            return reply == PayInfoReply ? std::chrono::duration<double, std::micro>(end - start).count() : -1;
        };
        std::unique_ptr<CURL, void (*)(CURL*)> kept(curl_easy_init(), &curl_easy_cleanup);
        if (!kept)
            return Fail("no curl handle");
        auto keptCurl = [&]() -> double {
            const auto start = TClock::now();
            const std::string reply = CurlGetOn(kept.get(), urlUtf8);
            const auto end = TClock::now();
            return reply == PayInfoReply ? std::chrono::duration<double, std::micro>(end - start).count() : -1;
        };

        struct TKind {
            const char* name;
            std::function<double()> measure;
            std::vector<double> us;
            std::vector<double> cpuUs; // the main thread's CPU time during the same round trip
        };
        std::vector<TKind> kinds;
        kinds.push_back({"ExecCMD -> handler (main window)", [&] { return roundTrip(true); }, {}, {}});
        kinds.push_back({"  the same without the overlay", [&] { return roundTrip(false); }, {}, {}});
        kinds.push_back({"TGetHttp -> Done (engine)", engineOnly, {}, {}});
        kinds.push_back({"HttpGetText on the calling thread", httpLayer, {}, {}});
        kinds.push_back({"bare libcurl GET (new handle)", bareCurl, {}, {}});
        kinds.push_back({"bare libcurl GET (reused handle)", keptCurl, {}, {}});
        const size_t freshCurl = kinds.size() - 2;
        const size_t reusedCurl = kinds.size() - 1;

        // The direct GETs must ask for exactly what the window asks for.
        server.ClearRequests();
        for (TKind& kind : kinds)
            if (kind.measure() < 0)
                return Fail((std::string("no scripted reply for: ") + kind.name).c_str());
        const auto logged = server.Requests();
        if (logged.size() != kinds.size())
            return Fail("the demo service did not log one request per kind");
        for (const auto& request : logged)
            if (request.target != logged[0].target)
                return Fail("the direct GETs did not send the request target that ExecCMD sends");
        std::printf("request target: %s\n", logged[0].target.c_str());

        for (int i = 0; i < warmup; ++i)
            for (TKind& kind : kinds)
                kind.measure();

        const size_t n = kinds.size();
        for (int i = 0; i < rounds; ++i) {
            // Rotate the order so no kind always follows the same one.
            for (size_t k = 0; k < n; ++k) {
                TKind& kind = kinds[(static_cast<size_t>(i) + k) % n];
                const double cpuBefore = MainThreadCpuUs();
                const double us = kind.measure();
                const double cpuUs = MainThreadCpuUs() - cpuBefore;
                if (us >= 0) {
                    kind.us.push_back(us);
                    kind.cpuUs.push_back(cpuUs);
                } else {
                    std::fprintf(stderr, "bench_request: round %d of \"%s\" failed\n", i, kind.name);
                    code = 1;
                }
            }
            if (i % 100 == 99)
                server.ClearRequests();
        }

        const TStats fresh = Summarise(kinds[freshCurl].us);
        const TStats reused = Summarise(kinds[reusedCurl].us);
        std::printf("%d round trips of each kind, interleaved, after %d warm-up rounds; microseconds\n", rounds,
                    warmup);
        std::printf("%-34s %8s %8s %8s %8s %8s | %8s %8s | %s\n", "", "mean", "median", "p90", "min", "max", "main CPU",
                    "(median)", "median vs curl new, reused handle");
        for (const TKind& kind : kinds) {
            const TStats st = Summarise(kind.us);
            const TStats cpu = Summarise(kind.cpuUs);
            std::printf("%-34s %8.1f %8.1f %8.1f %8.1f %8.1f | %8.1f %8.1f | %.2f  %.2f\n", kind.name, st.mean,
                        st.median, st.p90, st.min, st.max, cpu.mean, cpu.median, st.median / fresh.median,
                        st.median / reused.median);
        }
        std::printf("main CPU: the main thread's CPU time per round trip; the engine's worker and curl's own\n"
                    "work on other threads are not in it, while the direct GETs run wholly on the main thread\n");
        if (presenter.shown > 0) {
            std::fprintf(stderr, "bench_request: the client showed %d message box(es)\n", presenter.shown);
            code = 1;
        }
    }
    SetPresenter(nullptr);
    curl_global_cleanup();
    return code;
}

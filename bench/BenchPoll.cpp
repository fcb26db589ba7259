// What hundreds of polling number tasks cost the client: every task sends "getVcodeAndHoldMobilenum" through
// TGetHttp and the request engine every few seconds, one request in flight per task, against the demo service
// running as its own process.
//
//   bench_poll [seconds, default 30] [tasks, default 500] [interval ms, default 3000] [--server PATH]
//
// Reports the main thread's CPU time as a share of one core (from /proc/self/task/<tid>/stat and the thread's
// CPU clock), the thread count at the start and the end, resident memory over the idle client, and the reply
// latency from the request's start to its Done.
#include "ProcessProbe.h"
#include "DemoModel.h"
#include "core/GetHttp.h"
#include "platform/HttpEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace ProcessProbe;

namespace {

// Bounds three waits separately: the service process starting, its port line arriving and the
// login reply.
constexpr int WaitMs = 10000;

// Returns the exit status so that main can report and leave in one statement.
int Fail(const char* why) {
    std::fprintf(stderr, "bench_poll: %s\n", why);
    return 1;
}

// One number task: waits its interval on a main-thread timer, polls, and waits again once the reply is in.
class TPollTask final : public QObject {
public:
    // Keeps references to latencies and clock, so both must outlive the task; main declares them
    // before the vector of tasks. firstMs delays only the first poll, and interval_ is first read
    // when a reply arrives.
    TPollTask(QString url, int intervalMs, int firstMs, std::vector<double>& latencies, QElapsedTimer& clock)
        : url_(std::move(url)), latencies_(latencies), clock_(clock) {
        // A single-shot timer, re-armed only by the Done handler, is what holds a task to one
        // request in flight. The period is therefore interval plus latency: with 3000 ms and a 40
        // ms reply, polls start about 3040 ms apart.
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
        timer_.start(firstMs);
        interval_ = intervalMs;
    }
    Q_DISABLE_COPY_MOVE(TPollTask)
    ~TPollTask() override = default;

    // Both counters run from the task's first poll, ramp-up included; empty is the part of replies
    // whose text was empty.
    int replies = 0;
    int empty = 0;

private:
    void Poll() {
        // The task is the parent, so a request still alive when the task is destroyed goes with
        // it.
        auto* request = new TGetHttp(QStringLiteral("getVcodeAndHoldMobilenum"), url_, 0, this);
        const qint64 sentNs = clock_.nsecsElapsed();
        // Connected before Start so that no Done can be missed. With the task as context object,
        // the connection ends when the task dies, and the lambda never touches a destroyed one.
        connect(request, &TGetHttp::Done, this, [this, sentNs](TGetHttp* done) {
            latencies_.push_back(static_cast<double>(clock_.nsecsElapsed() - sentNs) / 1e6);
            ++replies;
            if (done->sRtn.isEmpty())
                ++empty;
            // An empty reply re-arms the timer too, so one failed poll does not stop the task.
            timer_.start(interval_);
        });
        request->Start();
    }

    QString url_;
    std::vector<double>& latencies_;
    QElapsedTimer& clock_;
    QTimer timer_;
    int interval_ = 3000;
};

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    QString serverPath = QCoreApplication::applicationDirPath() + QStringLiteral("/orvane-demo-server");
    // The option and its value are taken out first, so the positional arguments keep their places
    // wherever --server stands.
    const qsizetype serverArg = args.indexOf(QStringLiteral("--server"));
    if (serverArg >= 0 && serverArg + 1 < args.size()) {
        serverPath = args.at(serverArg + 1);
        args.remove(serverArg, 2);
    }
    // toInt gives 0 for text that is not a number, and the lower bound lifts that to 1. The
    // interval's floor of 10 also keeps the division by intervalMs below valid.
    const int seconds = !args.isEmpty() ? std::max(1, args.at(0).toInt()) : 30;
    const int tasks = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 500;
    const int intervalMs = args.size() > 2 ? std::max(10, args.at(2).toInt()) : 3000;

    QProcess server;
    server.setProgram(serverPath);
    server.setArguments({QStringLiteral("--port"), QStringLiteral("0")});
    // Standard output stays readable here for the port line, while the service's errors go
    // straight to this program's stderr.
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start();
    if (!server.waitForStarted(WaitMs))
        return Fail("cannot start orvane-demo-server (pass --server PATH)");
    int port = 0;
    QByteArray banner;
    QElapsedTimer waiting;
    waiting.start();
    // Output can arrive in pieces, so it is collected and the whole of it searched again after
    // each read. The loop also ends when waitForReadyRead fails, as it does once the process has
    // exited.
    while (port == 0 && waiting.elapsed() < WaitMs && server.waitForReadyRead(WaitMs)) {
        banner += server.readAllStandardOutput();
        const auto match = QRegularExpression(QStringLiteral("Port: (\\d+)")).match(QString::fromUtf8(banner));
        if (match.hasMatch())
            port = match.captured(1).toInt();
    }
    if (port == 0)
        return Fail("the demo service named no port");
    // Stops the service on every return from here on. Being declared after server, it is destroyed
    // first, while the process object still exists.
    struct TStopServer {
        QProcess& process;
        ~TStopServer() {
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
        }
    } stopServer{server};
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(port);

    // Log in as the client does; the engine is running from here on.
    QString token;
    {
        auto* login =
            new TGetHttp(QStringLiteral("loginIn"),
                         base + QStringLiteral("http.aspx?action=loginIn&uid=%1&pwd=%2")
                                    .arg(QLatin1String(TDemoModel::DemoUser), QLatin1String(TDemoModel::DemoPassword)),
                         0, &app);
        // A reply of "OK|abc" gives the token "abc". Any other reply sets "-", which ends the wait
        // at once instead of letting it run to the time-out.
        QObject::connect(login, &TGetHttp::Done, &app, [&token](TGetHttp* done) {
            token = done->sRtn.startsWith(QLatin1String("OK|")) ? done->sRtn.mid(3) : QStringLiteral("-");
        });
        login->Start();
        if (!SpinUntil([&token] { return !token.isEmpty(); }, WaitMs) || token == QLatin1String("-"))
            return Fail("the demo login failed");
    }
    // Let the login's request object go before the idle figures are taken.
    RunFor(300);

    const long mainTid = static_cast<long>(::syscall(SYS_gettid));
    // Taken after the login, so the engine's own threads and memory count as idle cost and not as
    // cost of the polling.
    const int threadsIdle = ThreadCount();
    const long rssIdle = StatusKiB("VmRSS:");

    QElapsedTimer clock;
    clock.start();
    std::vector<double> latencies;
    // Reserved up front so that growing the vector does not add copying to the measured CPU time.
    // The defaults give 500 * (30000 / 3000 + 2) = 6000 entries; the extra 2 leaves room for the
    // ramp-up.
    latencies.reserve(static_cast<size_t>(tasks) * static_cast<size_t>(seconds * 1000 / intervalMs + 2));
    std::vector<std::unique_ptr<TPollTask>> pollers;
    // With 500 tasks and 3000 ms the first polls are 6 ms apart, from 0 to 2994 ms. The product is
    // formed in long long so that many tasks with a long interval cannot overflow it.
    for (int i = 0; i < tasks; ++i) {
        // Tasks start at different moments, as numbers are rented one request at a time.
        const int firstMs = static_cast<int>(static_cast<long long>(i) * intervalMs / tasks);
        // The index is padded to four digits, so task 7 polls for mobile 13800000007.
        const QString url = base + QStringLiteral("http.aspx?action=getVcodeAndHoldMobilenum&uid=%1&token=%2&pid=1001&"
                                                  "mobile=1380000%3")
                                       .arg(QLatin1String(TDemoModel::DemoUser), token)
                                       .arg(i, 4, 10, QLatin1Char('0'));
        pollers.push_back(std::make_unique<TPollTask>(url, intervalMs, firstMs, latencies, clock));
    }

    // The first interval only ramps up; the measured window starts after it.
    RunFor(intervalMs);
    // Replies are assigned to the window by arrival: one sent during the ramp-up but answered
    // after this point is counted.
    const size_t latencyFrom = latencies.size();
    const long long ticksStart = ThreadTicks(mainTid);
    const double cpuStart = ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double processStart = ClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const auto handoversStart = THttpEngine::Stats().handovers;
    const auto finishedStart = THttpEngine::Stats().finished;
    QElapsedTimer window;
    window.start();
    int threadsMax = ThreadCount();
    int threadsMin = threadsMax;
    QTimer sampler;
    // Runs on the main thread, so its own small cost is part of the measured CPU time. A thread
    // that comes and goes between two samples is not seen.
    QObject::connect(&sampler, &QTimer::timeout, &app, [&] {
        threadsMax = std::max(threadsMax, ThreadCount());
        threadsMin = std::min(threadsMin, ThreadCount());
    });
    sampler.start(1000);
    RunFor(seconds * 1000);
    sampler.stop();
    // The elapsed time is measured, not assumed to be the seconds asked for, because the event
    // loop can return late.
    const double wall = static_cast<double>(window.nsecsElapsed()) / 1e9;
    const long long ticks = ThreadTicks(mainTid) - ticksStart;
    const double cpu = ClockSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
    const double processCpu = ClockSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart;
    const auto handovers = THttpEngine::Stats().handovers - handoversStart;
    const auto finished = THttpEngine::Stats().finished - finishedStart;
    const int threadsEnd = ThreadCount();
    const long rssEnd = StatusKiB("VmRSS:");
    // VmHWM is the peak since the process started, so it covers login and ramp-up as well as the
    // window.
    const long rssPeak = StatusKiB("VmHWM:");

    std::vector<double> measured(latencies.begin() + static_cast<std::ptrdiff_t>(latencyFrom), latencies.end());
    int replies = 0;
    int empty = 0;
    for (const auto& poller : pollers) {
        replies += poller->replies;
        empty += poller->empty;
    }
    // The tasks go first, so no timer is left to start a poll once the requests are abandoned.
    // Their counters have to be read before this.
    pollers.clear();
    TGetHttp::AbandonAll();
    TGetHttp::WaitAll(2000);

    // Converts ticks to seconds: at 100 ticks per second, 150 ticks over 30 s are 1.5 s of CPU, or
    // 5 % of one core.
    const double ticksPerSecond = static_cast<double>(::sysconf(_SC_CLK_TCK));
    std::printf("%d tasks, one poll each per %d ms, %.1f s measured after a %d ms ramp-up\n", tasks, intervalMs, wall,
                intervalMs);
    // The first count covers the window only, while the empty and overall counts include the
    // ramp-up.
    std::printf("replies in the window           %zu (%.1f/s); %d empty of %d overall\n", measured.size(),
                static_cast<double>(measured.size()) / wall, empty, replies);
    std::printf("main thread CPU, /proc stat     %.2f %% of one core (%lld ticks)\n",
                100.0 * static_cast<double>(ticks) / ticksPerSecond / wall, ticks);
    std::printf("main thread CPU, thread clock   %.2f %% of one core (%.1f us per reply)\n", 100.0 * cpu / wall,
                measured.empty() ? 0.0 : 1e6 * cpu / static_cast<double>(measured.size()));
    std::printf("whole client CPU                %.2f %% of one core\n", 100.0 * processCpu / wall);
    std::printf("hand-overs to the main thread   %llu for %llu replies\n", static_cast<unsigned long long>(handovers),
                static_cast<unsigned long long>(finished));
    std::printf("threads idle / start / end      %d / %d..%d / %d\n", threadsIdle, threadsMin, threadsMax, threadsEnd);
    // The difference is printed with its sign, as memory can also end below the idle figure.
    std::printf("RSS idle / end / over idle      %ld / %ld / %+ld KiB (peak %ld KiB)\n", rssIdle, rssEnd,
                rssEnd - rssIdle, rssPeak);
    std::printf("latency median / p90 / p99      %.2f / %.2f / %.2f ms (max %.2f)\n", Percentile(measured, 0.5),
                Percentile(measured, 0.9), Percentile(measured, 0.99), Percentile(measured, 1.0));
    // Only a window without a single reply fails the run; empty replies are reported but leave the
    // status at 0.
    return measured.empty() ? 1 : 0;
}

// What hundreds of real number tasks cost the client: a code tab without a main window (on the offscreen platform
// unless QT_QPA_PLATFORM names another), logged in to the demo service running as its own process, holds several
// hundred task frames that poll "getVcodeAndHoldMobilenum" every GetCodeTime (1) seconds; some of them get their
// SMS during the run and show its code as a label.
//
//   bench_tasks [--seconds N] [--tasks N] [--sms-delay S] [--threads N] [--size WxH] [--no-probe] [--server PATH]
//               [--frame-steps N] [--restore-runs N]
//
// The program first runs as an idle logged-in client (projects loaded, no task) for the same time, then adds the
// tasks and runs again. The demo account may hold only a few numbers at once, so the last 20 tasks are numbers
// it really rents with "getinfo" (the first 10 in lock mode, which receive a second SMS); the others come from
// "getinfo" replies handed to the code tab, with numbers of the pool nobody rents, and every poll of theirs is
// answered "not_hold": for the client a poll without SMS like "no_data".
//
// Reports the main thread's CPU as a share of one core, the whole process's CPU, resident memory and threads
// next to the idle client's, samples every 10 s, the time from a poll reply to its code label, and the time the
// code tab takes to add the 10 frames of one "getinfo" reply. --frame-steps N first times the steps of making N
// frames one after another; --restore-runs N times N logins that bring back 20 tasks from the task file (7).
#include "DemoModel.h"
#include "DemoRegions.h"
#include "ProcessProbe.h"

#include "account/UserInfo.h"
#include "core/AppContext.h"
#include "core/AppGlobals.h"
#include "core/GetHttp.h"
#include "core/Global.h"
#include "core/Settings.h"
#include "extract/structutil.h"
#include "gui/LinkLabel.h"
#include "numbers/ProjectList.h"
#include "numbers/ProjectPicker.h"
#include "numbers/RentPanel.h"
#include "numbers/TaskList.h"
#include "numbers/TaskStore.h"
#include "numbers/framecode.h"
#include "numbers/frmmobtask.h"
#include "platform/HttpEngine.h"
#include "platform/SplitText.h"

#include <QApplication>
#include <QCheckBox>
#include <QChildEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGroupBox>
#include <QHash>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace ProcessProbe;

namespace {

// The one object of type T named name beneath parent; the code tab's controls are found by the names it gives them.
template <typename T> T* Named(const QObject* parent, const char* name) {
    T* found = parent->findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no %s named %s", T::staticMetaObject.className(), name);
    return found;
}


constexpr int WaitMs = 10000;
constexpr int SampleMs = 10000;
// The numbers the demo account really rents: two "getinfo" replies of ten, the first in lock mode.
constexpr int RentedTasks = 20;
constexpr int RentBatch = 10;
// Held numbers poll one project, the others a second one, so a number drawn twice never meets itself.
constexpr int RentedPid = 101;
constexpr int UnheldPid = 102;

int Fail(const QString& why) {
    std::fprintf(stderr, "bench_tasks: %s\n", qPrintable(why));
    return 1;
}

// Keeps every box and tip out of the way and remembers the last few, for the report.
class TBenchPresenter final : public TPresenter {
public:
    int ShowMsg(const QString& text, const QString&, int kind) override {
        shown << text;
        return kind == MsgQuestion ? MsgAnswerOk : MsgNoAnswer;
    }
    void OpenUrl(const QString&) override {}
    void ShowTip(const QString& text, bool, int) override { shown << text; }
    QStringList shown;
};

// One process's figures over a stretch of time, and what was sampled every 10 s within it.
struct TPhase {
    struct TSample {
        double at = 0; // seconds into the phase
        int threads = 0;
        long rssKiB = 0;
        double mainPct = 0;    // main thread, share of one core since the previous sample
        double processPct = 0; // whole process, same
        double repliesPerS = 0;
    };
    double wall = 0;
    double mainPct = 0;
    double mainClockPct = 0;
    double processPct = 0;
    int threadsMin = 0;
    int threadsMax = 0;
    long rssEnd = 0;
    long rssPeak = 0;
    quint64 replies = 0;
    std::vector<TSample> samples;
};

// Runs the event loop for seconds, sampling the figures every 10 s.
TPhase Measure(long mainTid, int seconds) {
    TPhase phase;
    const double tickSeconds = 1.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    const long long ticksStart = ThreadTicks(mainTid);
    const double mainStart = ClockSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double processStart = ClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const quint64 finishedStart = THttpEngine::Stats().finished;
    phase.threadsMin = phase.threadsMax = ThreadCount();
    QElapsedTimer window;
    window.start();
    long long lastTicks = ticksStart;
    double lastProcess = processStart;
    double lastAt = 0;
    quint64 lastFinished = finishedStart;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, &sampler, [&] {
        TPhase::TSample s;
        s.at = static_cast<double>(window.nsecsElapsed()) / 1e9;
        s.threads = ThreadCount();
        s.rssKiB = StatusKiB("VmRSS:");
        const long long ticks = ThreadTicks(mainTid);
        const double process = ClockSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const quint64 finished = THttpEngine::Stats().finished;
        const double span = s.at - lastAt;
        s.mainPct = 100.0 * static_cast<double>(ticks - lastTicks) * tickSeconds / span;
        s.processPct = 100.0 * (process - lastProcess) / span;
        s.repliesPerS = static_cast<double>(finished - lastFinished) / span;
        lastTicks = ticks;
        lastProcess = process;
        lastAt = s.at;
        lastFinished = finished;
        phase.threadsMin = std::min(phase.threadsMin, s.threads);
        phase.threadsMax = std::max(phase.threadsMax, s.threads);
        phase.samples.push_back(s);
    });
    sampler.start(SampleMs);
    RunFor(seconds * 1000);
    sampler.stop();
    phase.wall = static_cast<double>(window.nsecsElapsed()) / 1e9;
    phase.mainPct = 100.0 * static_cast<double>(ThreadTicks(mainTid) - ticksStart) * tickSeconds / phase.wall;
    phase.mainClockPct = 100.0 * (ClockSeconds(CLOCK_THREAD_CPUTIME_ID) - mainStart) / phase.wall;
    phase.processPct = 100.0 * (ClockSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart) / phase.wall;
    phase.replies = THttpEngine::Stats().finished - finishedStart;
    phase.threadsMin = std::min(phase.threadsMin, ThreadCount());
    phase.threadsMax = std::max(phase.threadsMax, ThreadCount());
    phase.rssEnd = StatusKiB("VmRSS:");
    phase.rssPeak = StatusKiB("VmHWM:");
    return phase;
}

void PrintPhase(const char* name, const TPhase& p) {
    std::printf("%s: %.1f s, %llu replies (%.1f/s)\n", name, p.wall, static_cast<unsigned long long>(p.replies),
                static_cast<double>(p.replies) / p.wall);
    std::printf("  main thread CPU    %.2f %% of one core (/proc ticks), %.2f %% (thread clock)\n", p.mainPct,
                p.mainClockPct);
    std::printf("  process CPU        %.2f %% of one core\n", p.processPct);
    std::printf("  threads            %d..%d\n", p.threadsMin, p.threadsMax);
    std::printf("  RSS end / peak     %ld / %ld KiB\n", p.rssEnd, p.rssPeak);
    std::printf("  every 10 s:   t/s  threads  RSS KiB  main %%  process %%  replies/s\n");
    for (const TPhase::TSample& s : p.samples)
        std::printf("              %5.1f  %7d  %7ld  %6.2f  %9.2f  %9.1f\n", s.at, s.threads, s.rssKiB, s.mainPct,
                    s.processPct, s.repliesPerS);
}

// Times each code label of the watched tasks from the Done of the poll that brought its SMS: until the label
// exists (the task's panel is told of a new child), until it is shown, and until it is first painted (only tasks
// inside the visible part of the task area are painted). The watcher's Done connection is made when the task
// announces its request, before the task connects its own handler, so it runs first.
class TLabelProbe final : public QObject {
public:
    explicit TLabelProbe(QElapsedTimer& clock) : clock_(clock) {}
    Q_DISABLE_COPY_MOVE(TLabelProbe)
    ~TLabelProbe() override = default;

    void Watch(Tframemob* task) {
        panels_.insert(task->pnlcode, task);
        task->pnlcode->installEventFilter(this);
        connect(task, &Tframemob::TaskRequestCreated, this, [this, task](TGetHttp* request) {
            if (request->APICMD != QStringLiteral("getVcodeAndHoldMobilenum"))
                return;
            connect(request, &TGetHttp::Done, this, [this, task](TGetHttp* done) {
                ++pollReplies;
                if (done->sRtn.contains(u'|'))
                    ++smsReplies;
                doneNs_.insert(task, clock_.nsecsElapsed());
            });
        });
    }

    std::vector<double> created, shown, painted;
    int pollReplies = 0;
    int smsReplies = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const qint64 now = clock_.nsecsElapsed();
        if (event->type() == QEvent::ChildAdded) {
            auto* child = static_cast<QChildEvent*>(event)->child();
            const auto task = panels_.constFind(watched);
            const auto done = task == panels_.cend() ? doneNs_.cend() : doneNs_.constFind(task.value());
            // Only widgets become children of the code panel after it is built: the code labels.
            if (done != doneNs_.cend() && child->isWidgetType()) {
                created.push_back(static_cast<double>(now - done.value()) / 1e6);
                labels_.insert(child, done.value());
                child->installEventFilter(this);
            }
        } else if (event->type() == QEvent::Show || event->type() == QEvent::Paint) {
            const auto label = labels_.find(watched);
            if (label != labels_.end()) {
                const double ms = static_cast<double>(now - label.value()) / 1e6;
                if (event->type() == QEvent::Show) {
                    shown.push_back(ms);
                } else {
                    painted.push_back(ms);
                    labels_.erase(label);
                    watched->removeEventFilter(this);
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer& clock_;
    QHash<QObject*, Tframemob*> panels_;
    QHash<Tframemob*, qint64> doneNs_;
    QHash<QObject*, qint64> labels_;
};

// Where the time of one task frame goes: its construction, the project type's layout, its entry into the task area,
// and the event loop turn that lays out and paints it. Frames are made the way the code tab makes them, in its own
// task area, then removed again.
void ProbeFrameSteps(Tfrmcode& code, TAppContext& ctx, int frames) {
    QWidget* area = Named<QScrollArea>(&code, "sbbox")->widget();
    auto* layout = qobject_cast<QVBoxLayout*>(area->layout());
    if (!layout)
        return;
    std::vector<double> made, typed, placed, laid, painted, rest, total;
    QElapsedTimer t;
    for (int i = 0; i < frames; ++i) {
        t.start();
        auto* task = new Tframemob(ctx, area);
        const double a = static_cast<double>(t.nsecsElapsed()) / 1e6;
        task->HideSend(0);
        const double b = static_cast<double>(t.nsecsElapsed()) / 1e6;
        layout->insertWidget(0, task);
        task->edtmob->setText(QStringLiteral("13800000000"));
        task->gb->setTitle(QStringLiteral("probe"));
        task->show();
        const double c = static_cast<double>(t.nsecsElapsed()) / 1e6;
        // The turn of the event loop split in two: the layout pass it would run, then the paint it would run.
        layout->activate();
        const double d = static_cast<double>(t.nsecsElapsed()) / 1e6;
        Named<QScrollArea>(&code, "sbbox")->viewport()->repaint();
        const double e = static_cast<double>(t.nsecsElapsed()) / 1e6;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        const double f = static_cast<double>(t.nsecsElapsed()) / 1e6;
        made.push_back(a);
        typed.push_back(b - a);
        placed.push_back(c - b);
        laid.push_back(d - c);
        painted.push_back(e - d);
        rest.push_back(f - e);
        total.push_back(f);
    }
    std::printf("one task frame, %d made one after another: median ms (max)\n", frames);
    for (const auto& [name, v] : {std::pair{"constructed", &made}, std::pair{"project type applied", &typed},
                                  std::pair{"placed in the task area", &placed}, std::pair{"layout pass", &laid},
                                  std::pair{"paint of the task area", &painted},
                                  std::pair{"rest of the event loop turn", &rest}, std::pair{"total", &total}})
        std::printf("  %-34s %7.2f (%.2f)\n", name, Percentile(*v, 0.5), Percentile(*v, 1.0));
    for (Tframemob* task : area->findChildren<Tframemob*>(Qt::FindDirectChildrenOnly))
        delete task;
    QCoreApplication::processEvents();
}

// When each task frame was first painted: the first paint event of its number edit, seen by a filter on the whole
// application (a frame may be painted while it is still being added).
class TFramePaints final : public QObject {
public:
    explicit TFramePaints(QElapsedTimer& clock) : clock_(clock) { qApp->installEventFilter(this); }
    Q_DISABLE_COPY_MOVE(TFramePaints)
    ~TFramePaints() override { qApp->removeEventFilter(this); }

    // Nanoseconds of the clock, or -1 while the frame was not painted.
    qint64 FirstPaint(const Tframemob* task) const { return painted_.value(task ? task->edtmob : nullptr, -1); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->objectName() == QStringLiteral("edtmob") &&
            !painted_.contains(watched))
            painted_.insert(watched, clock_.nsecsElapsed());
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer& clock_;
    QHash<const QObject*, qint64> painted_;
};

// The time a login takes to bring back 20 tasks from the task file: from the session's start on a fresh code tab
// until the newest restored frame is painted. The tasks are young (a minute old), so none polls at once.
std::vector<double> MeasureRestore(TAppContext& ctx, int runs, int width, int height, const QString& pid) {
    std::vector<double> ms;
    const std::vector<TDemoNumber> pool = MakeDemoNumberPool();
    QList<TStoredTask> stored;
    for (int i = 0; i < 20; ++i) {
        TStoredTask t;
        t.Mobile = QString::fromStdString(pool[static_cast<size_t>(i)].mobile);
        t.Pid = pid.toInt();
        t.PName = QStringLiteral("项目%1").arg(pid);
        t.Protype = i % 5 == 0 ? 2 : 0;
        t.RecvMob = QStringLiteral("10690001,10690002");
        t.Lock = i % 2 == 1;
        t.RentedAtMs = QDateTime::currentMSecsSinceEpoch() - 60000 + i;
        if (i % 3 == 0) {
            t.Sms << QStringLiteral("【测试】您的验证码是%1，5分钟内有效。").arg(100000 + i);
            t.Codes << QString::number(100000 + i);
        }
        stored << t;
    }
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir dir;
        QFile file(QDir(dir.path()).filePath(TaskFileName(ctx.UserInfo.user, ctx.ApiBaseUrl)));
        if (!file.open(QIODevice::WriteOnly) || file.write(SerializeTaskFile(ctx.UserInfo.user, ctx.ApiBaseUrl, stored)) < 0)
            return ms;
        file.close();
        QElapsedTimer clock;
        clock.start();
        auto paints = std::make_unique<TFramePaints>(clock);
        auto code = std::make_unique<Tfrmcode>(ctx);
        code->TaskList().SetTaskDir(dir.path());
        code->resize(width, height);
        code->show();
        // Shown and painted empty first, as the code tab is when the login's reply comes.
        SpinUntil([] { return false; }, 100);
        const qint64 start = clock.nsecsElapsed();
        code->SessionStarted(ctx.UserInfo.user, ctx.ApiBaseUrl);
        const Tframemob* newest = code->Tasks().value(code->Tasks().size() - 1);
        if (code->Tasks().size() == stored.size() &&
            SpinUntil([&paints, newest] { return paints->FirstPaint(newest) >= 0; }, WaitMs))
            ms.push_back(static_cast<double>(paints->FirstPaint(newest) - start) / 1e6);
        code.reset();
        TGetHttp::AbandonAll();
    }
    return ms;
}

void PrintLatency(const char* what, const std::vector<double>& ms) {
    std::printf("  %-28s %3zu labels, median %.2f ms, p99 %.2f ms, max %.2f ms\n", what, ms.size(), Percentile(ms, 0.5),
                Percentile(ms, 0.99), Percentile(ms, 1.0));
}

} // namespace

int main(int argc, char* argv[]) {
    // No display is needed: the offscreen platform lays out and paints every window into memory.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtimeDir;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") && runtimeDir.isValid())
        qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toUtf8());
    QApplication app(argc, argv);
    // The offscreen platform says on every shown window that it cannot pass size hints on; that is noise here.
    static const QtMessageHandler previousHandler =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (!message.contains(QStringLiteral("propagateSizeHints")))
                previousHandler(type, context, message);
        });

    int seconds = 60;
    int tasks = 500;
    int smsDelay = 20;
    int serverThreads = 0;
    int width = 1280;
    int height = 1024;
    bool probe = true;
    int frameSteps = 0;
    int restoreRuns = 7;
    QString serverPath = QCoreApplication::applicationDirPath() + QStringLiteral("/orvane-demo-server");
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args.at(i);
        const QString value = args.value(i + 1);
        if (arg == QStringLiteral("--no-probe")) {
            probe = false;
            continue;
        }
        ++i;
        if (arg == QStringLiteral("--seconds"))
            seconds = std::max(10, value.toInt());
        else if (arg == QStringLiteral("--tasks"))
            tasks = std::max(RentedTasks, value.toInt());
        else if (arg == QStringLiteral("--sms-delay"))
            smsDelay = std::max(0, value.toInt());
        else if (arg == QStringLiteral("--threads"))
            serverThreads = std::max(1, value.toInt());
        else if (arg == QStringLiteral("--restore-runs"))
            restoreRuns = std::max(1, value.toInt());
        else if (arg == QStringLiteral("--frame-steps"))
            frameSteps = std::max(1, value.toInt());
        else if (arg == QStringLiteral("--server"))
            serverPath = value;
        else if (arg == QStringLiteral("--size") && value.contains(u'x')) {
            width = std::max(640, value.section(u'x', 0, 0).toInt());
            height = std::max(480, value.section(u'x', 1, 1).toInt());
        } else {
            return Fail(QStringLiteral("unknown argument %1").arg(arg));
        }
    }

    QProcess server;
    server.setProgram(serverPath);
    QStringList serverArgs{QStringLiteral("--port"), QStringLiteral("0")};
    if (serverThreads > 0)
        serverArgs << QStringLiteral("--threads") << QString::number(serverThreads);
    server.setArguments(serverArgs);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(TDemoModel::SmsDelayVariable), QString::number(smsDelay));
    server.setProcessEnvironment(environment);
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start();
    if (!server.waitForStarted(WaitMs))
        return Fail(QStringLiteral("cannot start %1 (pass --server PATH)").arg(serverPath));
    int port = 0;
    QByteArray banner;
    QElapsedTimer waiting;
    waiting.start();
    while (port == 0 && waiting.elapsed() < WaitMs && server.waitForReadyRead(WaitMs)) {
        banner += server.readAllStandardOutput();
        const auto match = QRegularExpression(QStringLiteral("Port: (\\d+)")).match(QString::fromUtf8(banner));
        if (match.hasMatch())
            port = match.captured(1).toInt();
    }
    if (port == 0)
        return Fail(QStringLiteral("the demo service named no port"));
    struct TStopServer {
        QProcess& process;
        ~TStopServer() {
            process.terminate();
            if (!process.waitForFinished(5000))
                process.kill();
        }
    } stopServer{server};
    TBenchPresenter presenter;
    SetPresenter(&presenter);
    TAppContext ctx;
    ctx.ApiBaseUrl = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    ctx.SysInfo.SetGetCodeTime(1);
    ctx.SysInfo.AutoGetCode = true;
    ctx.SysInfo.SetGetKey(QString::fromUtf16(TSettingsFile::DefaultGetKey));

    // The main window's request path without its busy overlay: encode, send, hand the reply to its handler.
    QElapsedTimer clock;
    clock.start();
    std::vector<double> rentReplyMs; // from the Done of a real "getinfo" to the end of its handler
    // While holdRents is set a rent is only recorded, so that a reply made here can be handed in for it.
    quint64 lastCallId = 0;
    bool holdRents = false;
    TApiCall heldRent;
    ctx.SetRequestStarter([&](const QString& cmd, const QString& surl, int isleep, TApiCall call) {
        call.Id = ++lastCallId;
        call.Action = cmd;
        call.User = cmd == QStringLiteral("loginIn") ? QString() : ctx.UserInfo.user;
        call.Token = ctx.UserInfo.token;
        if (holdRents && cmd == QStringLiteral("getinfo")) {
            heldRent = call;
            return call.Id;
        }
        auto* request = new TGetHttp(
            cmd, EncodeRequestUrl(BuildApiUrl(ctx.ApiBaseUrl, cmd, call.User, ctx.UserInfo.token, surl)), isleep);
        const qint64 sent = clock.nsecsElapsed();
        QObject::connect(request, &TGetHttp::Done, qApp, [&ctx, &clock, &rentReplyMs, sent, call](TGetHttp* done) {
            const qint64 start = clock.nsecsElapsed();
            ctx.Dispatch().Dispatch(call, done->sRtn);
            if (done->APICMD == QStringLiteral("getinfo")) {
                rentReplyMs.push_back(static_cast<double>(clock.nsecsElapsed() - start) / 1e6);
                if (!done->sRtn.endsWith(QStringLiteral("|OK")))
                    std::fprintf(stderr, "bench_tasks: \"getinfo\" answered \"%s\" after %.0f ms\n",
                                 qPrintable(done->sRtn), static_cast<double>(start - sent) / 1e6);
            }
        });
        request->Start();
        return call.Id;
    });

    QObject anchor;
    ctx.Dispatch().Register(QStringLiteral("loginIn"), &anchor, [&ctx](const QString& reply) {
        const QStringList fields = SplitDelimited(reply, u'|');
        ctx.UserInfo.token = fields.size() >= 2 ? fields[1] : QStringLiteral("-");
    });
    ctx.UserInfo.user = QString::fromLatin1(TDemoModel::DemoUser);
    ctx.ExecCMD(QStringLiteral("loginIn"),
                QStringLiteral("uid=%1&pwd=%2")
                    .arg(QLatin1String(TDemoModel::DemoUser), QLatin1String(TDemoModel::DemoPassword)),
                0);
    if (!SpinUntil([&ctx] { return !ctx.UserInfo.token.isEmpty(); }, WaitMs) ||
        ctx.UserInfo.token == QStringLiteral("-"))
        return Fail(QStringLiteral("the demo login failed"));

    // Before the code tab of the run: each code tab registers itself for the replies it handles.
    const std::vector<double> restoreMs = MeasureRestore(ctx, restoreRuns, width, height, QString::number(UnheldPid));
    auto code = std::make_unique<Tfrmcode>(ctx);
    code->resize(width, height);
    code->show();
    code->GetFavProlist(0, QString());
    if (!SpinUntil([&code] { return !code->Picker().Projects().isEmpty(); }, WaitMs))
        return Fail(QStringLiteral("no project list"));
    const auto choose = [&code](int pid) {
        for (qsizetype i = 0; i < code->Picker().Projects().size(); ++i)
            if (code->Picker().Projects()[i].PID == pid)
                Named<QComboBox>(code.get(), "cbopro")->setCurrentIndex(static_cast<int>(i) + 1);
        return code->Picker().ChosenProject() && code->Picker().ChosenProject()->PID == pid;
    };
    if (!choose(RentedPid) || !choose(UnheldPid))
        return Fail(
            QStringLiteral("the demo account's favourites lack projects %1 and %2").arg(RentedPid).arg(UnheldPid));
    emit Named<QComboBox>(code.get(), "cbopro")->activated(Named<QComboBox>(code.get(), "cbopro")->currentIndex());
    // Let the login's and the list's requests go before the idle figures are taken.
    RunFor(500);
    if (frameSteps > 0) {
        ProbeFrameSteps(*code, ctx, frameSteps);
        RunFor(200);
    }

    const long mainTid = static_cast<long>(::syscall(SYS_gettid));
    std::printf("bench_tasks: code tab %dx%d on the %s platform; demo service on port %d, SMS after %d s\n", width,
                height, qPrintable(QGuiApplication::platformName()), port, smsDelay);
    std::fflush(stdout);
    const TPhase idle = Measure(mainTid, seconds);

    // The tasks, oldest first: numbers of the pool that nobody rents, ten to a "getinfo" reply, then the numbers
    // the demo account rents; the code tab shows the newest on top, so the rented ones stand in view.
    TLabelProbe labels(clock);
    std::vector<double> batchMs;
    // From handing in the reply until the newest of its frames has been painted.
    std::vector<double> placedMs;
    auto framePaints = std::make_unique<TFramePaints>(clock);
    int rentRetries = 0;
    const std::vector<TDemoNumber> pool = MakeDemoNumberPool();
    const int unheld = tasks - RentedTasks;
    if (static_cast<int>(pool.size()) < unheld)
        return Fail(QStringLiteral("the pool has only %1 numbers").arg(pool.size()));
    QElapsedTimer adding;
    adding.start();
    choose(UnheldPid);
    Named<QLineEdit>(code.get(), "edtnum")->setText(QString::number(RentBatch));
    for (int first = 0; first < unheld; first += RentBatch) {
        QStringList numbers;
        for (int i = first; i < std::min(unheld, first + RentBatch); ++i)
            numbers << QString::fromStdString(pool[static_cast<size_t>(i)].mobile);
        Named<QCheckBox>(code.get(), "chklock")->setChecked((first / RentBatch) % 2 == 1);
        holdRents = true;
        code->RentPanel().RequestNumbers(QString());
        holdRents = false;
        const qint64 start = clock.nsecsElapsed();
        ctx.Dispatch().Dispatch(heldRent, numbers.join(u';') + QStringLiteral("|OK"));
        batchMs.push_back(static_cast<double>(clock.nsecsElapsed() - start) / 1e6);
        const Tframemob* newest = code->Tasks().value(code->Tasks().size() - 1);
        if (SpinUntil([&framePaints, newest] { return framePaints->FirstPaint(newest) >= 0; }, WaitMs))
            placedMs.push_back(static_cast<double>(framePaints->FirstPaint(newest) - start) / 1e6);
    }
    framePaints.reset();
    choose(RentedPid);
    Named<QLineEdit>(code.get(), "edtnum")->setText(QString::number(RentBatch));
    for (int batch = 0; batch < RentedTasks / RentBatch; ++batch) {
        const qsizetype before = code->Tasks().size();
        Named<QCheckBox>(code.get(), "chklock")->setChecked(batch == 0);
        // A failed request is asked again, as a person would press the button again; the report counts them.
        bool rented = false;
        for (int attempt = 0; attempt < 3 && !rented; ++attempt) {
            const size_t replies = rentReplyMs.size();
            if (attempt > 0)
                ++rentRetries;
            Named<QPushButton>(code.get(), "btnget")->click();
            SpinUntil([&rentReplyMs, replies] { return rentReplyMs.size() > replies; }, 2 * WaitMs);
            rented = code->Tasks().size() >= before + RentBatch;
        }
        if (!rented)
            return Fail(QStringLiteral("the demo service rented %1 of %2 numbers; it said: %3")
                            .arg(code->Tasks().size() - before)
                            .arg(RentBatch)
                            .arg(presenter.shown.join(QStringLiteral(" / "))));
        if (probe) {
            const QList<Tframemob*> list = code->Tasks();
            for (qsizetype i = before; i < list.size(); ++i)
                labels.Watch(list[i]);
        }
    }
    const double addingSeconds = static_cast<double>(adding.nsecsElapsed()) / 1e9;
    if (code->Tasks().size() != tasks)
        return Fail(QStringLiteral("%1 tasks instead of %2").arg(code->Tasks().size()).arg(tasks));

    const TPhase busy = Measure(mainTid, seconds);
    long long polls = 0;
    int ended = 0;
    for (const Tframemob* task : code->Tasks()) {
        polls += task->iPollCount;
        if (!task->lblget->isEnabled())
            ++ended;
    }
    int codeLabels = 0;
    for (const Tframemob* task : code->Tasks())
        codeLabels += static_cast<int>(task->CodeLabels().size());

    std::printf("\n");
    PrintPhase("idle logged-in client", idle);
    std::printf("\n");
    PrintPhase(qPrintable(QStringLiteral("%1 tasks, GetCodeTime 1 s").arg(tasks)), busy);
    std::printf("\n");
    std::printf("over the idle client: main thread %+.2f points, process %+.2f points, RSS %+ld KiB (peak %+ld KiB), "
                "threads %+d\n",
                busy.mainPct - idle.mainPct, busy.processPct - idle.processPct, busy.rssEnd - idle.rssEnd,
                busy.rssPeak - idle.rssPeak, busy.threadsMax - idle.threadsMax);
    if (busy.samples.size() >= 2) {
        const auto& first = busy.samples.front();
        const auto& last = busy.samples.back();
        std::printf("growth from %.0f s to %.0f s: RSS %+ld KiB, threads %+d\n", first.at, last.at,
                    last.rssKiB - first.rssKiB, last.threads - first.threads);
    }
    std::printf("polls counted by the tasks %lld; tasks done with their SMS %d; code labels %d\n", polls, ended,
                codeLabels);
    QStringList rentTimes;
    for (double ms : rentReplyMs)
        rentTimes << QString::number(ms, 'f', 1);
    std::printf("adding %d tasks took %.2f s; one \"getinfo\" reply of 10 numbers: median %.1f ms, max %.1f ms "
                "(handed-in replies), real replies %s ms\n",
                tasks, addingSeconds, Percentile(batchMs, 0.5), Percentile(batchMs, 1.0),
                qPrintable(rentTimes.join(QStringLiteral(", "))));
    std::printf("restoring 20 tasks at login until the newest is painted: median %.1f ms, max %.1f ms (%zu runs)\n",
                Percentile(restoreMs, 0.5), Percentile(restoreMs, 1.0), restoreMs.size());
    std::printf("one \"getinfo\" reply of 10 numbers until its newest frame is painted: median %.1f ms, max %.1f ms "
                "(%zu replies)\n",
                Percentile(placedMs, 0.5), Percentile(placedMs, 1.0), placedMs.size());
    if (rentRetries > 0)
        std::printf("\"getinfo\" requests that failed and were sent again: %d\n", rentRetries);
    if (probe) {
        std::printf("poll reply to code label, %d poll replies of the rented tasks, %d with an SMS:\n",
                    labels.pollReplies, labels.smsReplies);
        PrintLatency("label created", labels.created);
        PrintLatency("label shown", labels.shown);
        PrintLatency("label painted (tasks in view)", labels.painted);
    }
    if (!presenter.shown.isEmpty())
        std::printf("messages and tips: %s\n", qPrintable(presenter.shown.join(QStringLiteral(" / "))));
    std::fflush(stdout);

    code.reset();
    TGetHttp::AbandonAll();
    TGetHttp::WaitAll(2000);
    SetPresenter(nullptr);
    return 0;
}

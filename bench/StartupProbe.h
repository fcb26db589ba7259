#pragma once

// Time and memory from the start of a process to the moment its first window is on screen, shared
// by the two startup programs so that both are measured in exactly the same way.
//
// The start is the wall-clock time the driver took just before it started the process, passed as
// ORVANE_BENCH_T0 (seconds since the epoch with a fraction, as bash's EPOCHREALTIME gives it), so the
// loading of the executable and its libraries counts. Without it the kernel's start time of the
// process is used, which has only a resolution of one clock tick.

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace StartupProbe {

inline double NowRealtimeMs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

inline double NowBoottimeMs() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Milliseconds since the start of the process; source names the clock that was used.
inline double ElapsedSinceStartMs(const char*& source) {
    const QByteArray t0 = qgetenv("ORVANE_BENCH_T0");
    if (!t0.isEmpty()) {
        bool ok = false;
        const double seconds = t0.toDouble(&ok);
        if (ok) {
            source = "driver";
            return NowRealtimeMs() - seconds * 1000.0;
        }
    }
    source = "procstat";
    // Field 22 of /proc/self/stat: start time in clock ticks since boot. The command name (field 2)
    // may hold blanks, so the count starts after its closing parenthesis.
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    constexpr int startTimeAfterName = 22 - 3;
    if (fields.size() <= startTimeAfterName)
        return -1;
    const double ticks = fields[startTimeAfterName].toDouble();
    return NowBoottimeMs() - ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A kB figure of /proc/self/status ("VmHWM" is the peak resident set), or -1.
inline long StatusKb(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Reports once the watched window has been exposed and painted, then, a second later, the resident
// memory the program settled at (everything started behind the first window included), and ends.
class TWindowShown final : public QObject {
public:
    TWindowShown(QWidget* widget, double mainEnteredMs) : widget_(widget), mainEnteredMs_(mainEnteredMs) {
        widget_->winId(); // makes sure the native window exists to be watched
        widget_->windowHandle()->installEventFilter(this);
        guard_.setSingleShot(true);
        connect(&guard_, &QTimer::timeout, this, [] {
            std::printf("error=window-not-shown\n");
            std::fflush(stdout);
            QCoreApplication::exit(1);
        });
        guard_.start(30000);
        // Already on screen (something spun the event loop while the window was built).
        if (widget_->windowHandle()->isExposed())
            QTimer::singleShot(0, this, [this] { Report(); });
    }
    Q_DISABLE_COPY_MOVE(TWindowShown)
    ~TWindowShown() override = default;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The widget paints while the expose event is handled, so the report waits for the next turn
        // of the event loop.
        if (!reported_ && event->type() == QEvent::Expose && widget_->windowHandle()->isExposed())
            QTimer::singleShot(0, this, [this] { Report(); });
        return QObject::eventFilter(watched, event);
    }

private:
    void Report() {
        if (reported_)
            return;
        reported_ = true;
        guard_.stop();
        const char* source = "";
        const double elapsed = ElapsedSinceStartMs(source);
        std::printf("startup_ms=%.2f to_main_ms=%.2f peak_rss_kb=%ld rss_kb=%ld clock=%s\n", elapsed, mainEnteredMs_,
                    StatusKb("VmHWM"), StatusKb("VmRSS"), source);
        std::fflush(stdout);
        QTimer::singleShot(SteadyAfterMs, this, [] {
            std::printf("steady_rss_kb=%ld\n", StatusKb("VmRSS"));
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    }

    static constexpr int SteadyAfterMs = 1000;

    QWidget* widget_;
    double mainEnteredMs_;
    QTimer guard_;
    bool reported_ = false;
};

} // namespace StartupProbe

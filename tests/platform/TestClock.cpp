#include "platform/Clock.h"

#include <QElapsedTimer>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// A clock source that takes a while to copy and leaves a mark when destroyed, so that a copy taken
// while another thread replaces it reads a value that no source returns.
class TSlowSource final {
public:
    explicit TSlowSource(qint64 value) : FValue(value) {}
    TSlowSource(const TSlowSource& other) {
        std::this_thread::sleep_for(std::chrono::microseconds(20));
        FValue.store(other.FValue.load());
    }
    TSlowSource& operator=(const TSlowSource&) = delete;
    ~TSlowSource() { FValue.store(-1); }

    qint64 operator()() const { return FValue.load(); }

private:
    std::atomic<qint64> FValue{0};
};

} // namespace

class TestClock final : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { SetTickSource({}); }

    // Task time-outs compare two readings: the real clock must never step back and must follow
    // the time that passes.
    void realClockIsMonotonicAndAdvances() {
        QElapsedTimer elapsed;
        elapsed.start();
        const qint64 first = TickCount();
        qint64 previous = first;
        for (int i = 0; i < 200000; ++i) {
            const qint64 now = TickCount();
            QVERIFY2(now >= previous, qPrintable(QStringLiteral("%1 after %2").arg(now).arg(previous)));
            previous = now;
        }
        QTest::qSleep(30);
        const qint64 last = TickCount();
        const qint64 passed = elapsed.elapsed();
        QVERIFY2(last - first >= 30, qPrintable(QString::number(last - first)));
        // Milliseconds, not some other unit: no more than the elapsed time plus a reading's slack.
        QVERIFY2(last - first <= passed + 2, qPrintable(QStringLiteral("%1 > %2").arg(last - first).arg(passed)));
    }

    // After a test's fake clock, the real one goes on where it was, not where the fake stood.
    void emptySourceBringsBackTheRealClock() {
        const qint64 before = TickCount();
        SetTickSource([] { return qint64(-5); });
        QCOMPARE(TickCount(), qint64(-5));
        SetTickSource({});
        const qint64 after = TickCount();
        QVERIFY2(after >= before && after - before < 60000,
                 qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
        QTest::qSleep(15);
        QVERIFY(TickCount() >= after + 15);
    }

    // A fake source may replace itself while it is being read (the lock is not held then).
    void sourceMayReplaceTheClock() {
        SetTickSource([] {
            SetTickSource([] { return qint64(2); });
            return qint64(1);
        });
        QCOMPARE(TickCount(), qint64(1));
        QCOMPARE(TickCount(), qint64(2));
    }

    // Readers on other threads while the clock is swapped again and again: each reading comes
    // whole from one of the installed sources, never from one that another thread destroyed
    // while it was being copied. The lock is not fair, so the run is bounded by what the readers
    // saw or by a deadline, never by how many replacements the writer manages to make.
    void replacementWhileOtherThreadsRead() {
        constexpr int ChangesWanted = 200;
        const auto install = [](qint64 value) { SetTickSource(TSlowSource(value)); };
        install(100);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        std::atomic<int> running{2};
        std::atomic<int> bad{0};
        std::atomic<int> changes{0};
        std::vector<std::thread> readers;
        for (int t = 0; t < 2; ++t) {
            readers.emplace_back([&] {
                qint64 last = 100;
                int seen = 0;
                while (seen < ChangesWanted && std::chrono::steady_clock::now() < deadline) {
                    const qint64 v = TickCount();
                    if (v != 100 && v != 200)
                        bad.fetch_add(1);
                    else if (v != last)
                        ++seen;
                    last = v;
                    // A pause outside the lock lets the writer in, however busy the machine.
                    std::this_thread::sleep_for(std::chrono::microseconds(20));
                }
                changes.fetch_add(seen);
                running.fetch_sub(1);
            });
        }
        int installs = 0;
        while (running.load() > 0)
            install(++installs % 2 == 0 ? 100 : 200);
        for (std::thread& reader : readers)
            reader.join();
        QCOMPARE(bad.load(), 0);
        // The readers read while the source was being replaced, or the run proved nothing.
        QVERIFY2(changes.load() > 0, qPrintable(QStringLiteral("%1 replacements").arg(installs)));
    }
};

QTEST_GUILESS_MAIN(TestClock)
#include "TestClock.moc"

#include "platform/Clock.h"

#include <chrono>
#include <mutex>

namespace {

std::mutex& SourceLock() {
    static std::mutex lock;
    return lock;
}

std::function<qint64()>& Source() {
    static std::function<qint64()> source;
    return source;
}

qint64 RealTicks() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

qint64 TickCount() {
    std::function<qint64()> source;
    {
        const std::lock_guard guard(SourceLock());
        source = Source();
    }
    // Called outside the lock, so a replacement may itself read or replace the clock.
    return source ? source() : RealTicks();
}

void SetTickSource(std::function<qint64()> source) {
    const std::lock_guard guard(SourceLock());
    Source() = std::move(source);
}

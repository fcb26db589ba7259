/*
 * Remembers failed offers and holds back new ones for a wait that grows with the failures up to a
 * cap.
 */
#include "update/UpdateOffers.h"

#include <algorithm>

namespace {
constexpr qint64 FirstBackOffMs = 2 * 60 * 1000;
constexpr qint64 MaxBackOffMs = 60 * 60 * 1000;
} // namespace

qint64 UpdateBackOffMs(int failuresInARow) {
    if (failuresInARow <= 0)
        return 0;
    qint64 wait = FirstBackOffMs;
    // Five failures give 32 minutes; a sixth reaches 64, which the last line cuts to 60. Stopping
    // at the cap also keeps a long run of failures from overflowing wait.
    for (int i = 1; i < failuresInARow && wait < MaxBackOffMs; ++i)
        wait *= 2;
    return std::min(wait, MaxBackOffMs);
}

bool TUpdateOffers::MayTry(const QString& playerUrl, const QString& updateUrl, qint64 now) const {
    const bool tried = std::any_of(failed.cbegin(), failed.cend(), [&](const TFailedOffer& offer) {
        return offer.playerUrl == playerUrl && offer.updateUrl == updateUrl;
    });
    return !tried && now - lastFailure >= UpdateBackOffMs(static_cast<int>(failed.size()));
}

void TUpdateOffers::Failed(const QString& playerUrl, const QString& updateUrl, int reason, qint64 now) {
    failed << TFailedOffer{playerUrl, updateUrl, reason};
    lastFailure = now;
}

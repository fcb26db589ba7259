#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

// How long to wait after failures in a row before the next offer is tried: 2, 4, 8 ... minutes, at most 60;
// 0 before any failure.
qint64 UpdateBackOffMs(int failuresInARow);

// The offers that failed this run. An offer is its two addresses: one that failed is never downloaded again,
// and a different one waits for the back-off of the failures so far. The check offers the same update every
// two minutes, so without this a failing package would be downloaded, and its failure shown, each time.
class TUpdateOffers final {
public:
    struct TFailedOffer {
        QString playerUrl;
        QString updateUrl;
        int reason = 0; // the WM_UPSTATE WParam that ended it
    };

    // Whether the offer may be downloaded at the clock reading now (TickCount()).
    bool MayTry(const QString& playerUrl, const QString& updateUrl, qint64 now) const;
    void Failed(const QString& playerUrl, const QString& updateUrl, int reason, qint64 now);
    const QList<TFailedOffer>& FailedOffers() const { return failed; }

private:
    QList<TFailedOffer> failed;
    qint64 lastFailure = 0;
};

#pragma once

#include "update/UpdateReply.h"

#include <QEvent>
#include <QSemaphore>

#include <memory>

// The two messages that cross threads in updates, as custom event types with the numbers the system knows them by:
// the check thread's hand-over of an offer, and a download's progress and end.
inline constexpr int WM_UPINFO = 4476;
inline constexpr int WM_UPSTATE = 3043;

// WParam values of WM_UPSTATE.
enum TUpState : int {
    UpStateFailed = -1,      // a download failed
    UpStateUnfinished = 0,   // a download ended before it was done
    UpStateStart = 1,        // an update starts: open the progress window
    UpStateProgress = 2,     // LParam: percent
    UpStateTooSmall = 4,     // the program package is missing or too small
    UpStateInstall = 5,      // the packages are in place: start the updater and quit
    UpStateBadSignature = 6, // a package's signature is missing or wrong: both files are gone
    UpStateNotNewer = 7,     // the signed version is not newer than this client's: both files are gone
    UpStateProxyFailed = 8,  // a download failed at the proxy; TAutoUpdate::sProxyFault says how
};

// One offer handed to the update sequence; the sender waits until the event is gone. Destroying the event
// releases the sender, so a receiver destroyed with the event still queued cannot leave it waiting.
class TUpInfoEvent final : public QEvent {
public:
    TUpInfoEvent(const TGetUpInfo& upInfo, std::shared_ptr<QSemaphore> handled)
        : QEvent(static_cast<QEvent::Type>(WM_UPINFO)), info(upInfo), done(std::move(handled)) {}
    ~TUpInfoEvent() override {
        if (done)
            done->release();
    }
    Q_DISABLE_COPY_MOVE(TUpInfoEvent)

    TGetUpInfo info;

private:
    std::shared_ptr<QSemaphore> done;
};

class TUpStateEvent final : public QEvent {
public:
    TUpStateEvent(int winMsg, int wParam, qint64 lParam)
        : QEvent(static_cast<QEvent::Type>(winMsg)), WParam(wParam), LParam(lParam) {}
    ~TUpStateEvent() override = default;
    Q_DISABLE_COPY_MOVE(TUpStateEvent)

    int WParam = 0;
    qint64 LParam = 0;
};

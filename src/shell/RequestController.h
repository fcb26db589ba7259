#pragma once

#include "core/ApiCall.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

class QWidget;
class TAppContext;
class TGetHttp;
class TInputBlocker;
class Tfmwait;

// How long a request of the main window may be pending before the busy overlay shows.
inline constexpr int BusyOverlayDelayMs = 300;

// Starts the requests of the main window and its features with the busy display: input to the busy target is
// swallowed at once, and the overlay (with its cancel link) shows only when a request is still pending after
// BusyOverlayDelayMs. Every request carries its call (action, the session it was signed for, what it is about), and
// its reply is settled against that call alone: it ends the busy display only when no other request holds it. A
// reply's error text is shown here; every other reply goes to the context's dispatch table with its call. It is the
// context's request starter while it lives.
class TRequestController final : public QObject {
    Q_OBJECT
public:
    explicit TRequestController(TAppContext& context, QObject* parent = nullptr);
    ~TRequestController() override;
    Q_DISABLE_COPY_MOVE(TRequestController)

    // Until this is called (the main window's start) requests run without the busy display.
    void Attach(QWidget* busyTarget);
    // The overlay shown over the target's window; nullptr: none, the target only takes no input.
    void SetOverlay(Tfmwait* overlay);

    // Returns the call's id; 0 when nothing was sent (no server yet, or a change asked for while logged out).
    quint64 ExecCMD(const QString& cmd, const QString& surl, int isleep, TApiCall about = {});
    // The reply of a pending call: the busy display ends once no other request holds it, then the reply is handled.
    void HandleApiResult(quint64 id, TGetHttp* request);
    // false: the target takes no input from now on, and the overlay follows if the request is still pending after
    // BusyOverlayDelayMs; true: everything back to normal.
    void SetBusy(bool done);
    // The overlay and the disabled look of a request still pending after the delay.
    void ShowBusyOverlay();
    bool InputBlocked() const;
    // The overlay's cancel link: stops the waiting, never the work. Read-only requests that hold the busy display are
    // abandoned; a request that changes something at the service goes on quietly, and its reply is still applied
    // when it comes. False when no request held the busy display.
    bool CancelRequest();
    // Requests that change something at the service are still unanswered: numbers rented or released, say.
    bool ChangesPending() const;

signals:
    // A reply carried an error text, which is about to be shown.
    void ErrorReply(const QString& cmd);

private:
    TAppContext& ctx;
    QPointer<QWidget> target;
    QPointer<Tfmwait> overlay;
    std::unique_ptr<TInputBlocker> objblocker;
    QTimer trmbusy;
    struct TPendingCall {
        QPointer<TGetHttp> http;
        TApiCall call;
        // The busy display waits for this request.
        bool holdsBusy = false;
    };
    // Ends the busy display once no pending request holds it.
    void BusyMayEnd();

    QHash<quint64, TPendingCall> pending;
    quint64 iLastCallId = 0;
    // A box about the proxy is open; the requests that fail with it meanwhile add no second one.
    bool bProxyFaultShown = false;
};

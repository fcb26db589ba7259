#pragma once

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
// swallowed at once, and the overlay (with its cancel link) shows only when the request is still pending after
// BusyOverlayDelayMs. A reply's error text is shown here; every other reply goes to the context's dispatch table.
// It is the context's request starter while it lives.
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

    void ExecCMD(const QString& cmd, const QString& surl, int isleep);
    // nullptr: the pending request was abandoned; only the busy display ends.
    void HandleApiResult(TGetHttp* request);
    // false: the target takes no input from now on, and the overlay follows if the request is still pending after
    // BusyOverlayDelayMs; true: everything back to normal.
    void SetBusy(bool done);
    // The overlay and the disabled look of a request still pending after the delay.
    void ShowBusyOverlay();
    bool InputBlocked() const;
    // The overlay's cancel link: abandons the pending request, if any.
    bool CancelRequest();

signals:
    // A reply carried an error text, which is about to be shown.
    void ErrorReply(const QString& cmd);

private:
    TAppContext& ctx;
    QPointer<QWidget> target;
    QPointer<Tfmwait> overlay;
    std::unique_ptr<TInputBlocker> objblocker;
    QTimer trmbusy;
    QPointer<TGetHttp> objhttp;
};

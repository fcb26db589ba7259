#pragma once

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

// The update check: asks "client.aspx" at once and then every CheckIntervalMs, and hands each offer to the
// receiver as a TUpInfoEvent, waiting until the receiver has handled it.
class TUpdateThread final : public QThread {
    Q_OBJECT
public:
    static constexpr int CheckIntervalMs = 120000;
    static constexpr int ConnectTimeoutMs = 5000;

    // Builds the check address from host (ending in "/"), ver and stype; start() runs it.
    TUpdateThread(QObject* Phandle, const QString& host, const QString& ver, const QString& stype);
    ~TUpdateThread() override;
    Q_DISABLE_COPY_MOVE(TUpdateThread)

    // Stops the thread at once: a check in flight is aborted, a pause or a hand-over ends. After this
    // returns, nothing is handed to the receiver any more, so it may be destroyed.
    void Abandon();
    // Ends the current pause, so the next check follows at once.
    void CheckNow();
    // True while an offer waits for the receiver.
    bool HandingOver() const { return bHandingOver; }

    QString CheckHost() const { return _host; }
    // The updater's file version for "&u=", empty when there is no updater beside the client.
    static QString GetUpdaterVersion();

protected:
    void run() override;

private:
    void Execute();
    void Pause();

    QObject* const _Phandle;
    const QString _host;
    std::atomic<bool> bAbandon{false};
    std::atomic<bool> bHandingOver{false};
    // Guards the wake-up flag and every post to the receiver against Abandon().
    QMutex mutex;
    QWaitCondition wake;
    bool bCheckNow = false;
};

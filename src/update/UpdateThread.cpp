/*
 * Alternates on its own thread between fetching one reply and sleeping on the condition variable.
 * The atomic bAbandon cuts every stage short, while the mutex orders it against the post, so an
 * event is queued before Abandon() returns or not at all. Abandon() and CheckNow() only set a flag
 * and wake the sleeper, so other threads can call them.
 */
#include "update/UpdateThread.h"

#include "core/Global.h"
#include "platform/HttpClient.h"
#include "update/UpdateEvents.h"
#include "update/UpdateFiles.h"
#include "update/UpdateReply.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>

#include <memory>

namespace {
// The sender checks this often whether it was abandoned while it waits for the receiver.
constexpr int HandOverSliceMs = 50;
} // namespace

TUpdateThread::TUpdateThread(QObject* Phandle, const QString& host, const QString& ver, const QString& stype)
    : _Phandle(Phandle), _host(UpdateCheckHost(host, ver, stype)) {}

// The thread uses the mutex and the flags of this object, so it must have ended before they are
// destroyed.
TUpdateThread::~TUpdateThread() {
    Abandon();
    wait();
}

QString TUpdateThread::GetUpdaterVersion() {
    const QString path = AppDir() + UpdaterFileName();
    if (!QFileInfo(path).isFile())
        return QString();
    return FileVersionText(path);
}

void TUpdateThread::Abandon() {
    QMutexLocker locker(&mutex);
    bAbandon = true;
    wake.wakeAll();
}

void TUpdateThread::CheckNow() {
    QMutexLocker locker(&mutex);
    bCheckNow = true;
    wake.wakeAll();
}

void TUpdateThread::run() {
    while (!bAbandon) {
        Execute();
        Pause();
    }
}

void TUpdateThread::Execute() {
    const QString reply = HttpGetText(UpdateCheckUrl(_host, GetUpdaterVersion()), ConnectTimeoutMs, &bAbandon);
    if (bAbandon)
        return;
    const auto info = ParseUpdateReply(reply);
    if (!info)
        return;
    // Shared with the event, because this call may give up waiting while the event is still
    // queued.
    auto handled = std::make_shared<QSemaphore>();
    {
        QMutexLocker locker(&mutex);
        if (bAbandon)
            return;
        bHandingOver = true;
        QCoreApplication::postEvent(_Phandle, new TUpInfoEvent(*info, handled));
    }
    // Waiting in slices: the receiver's thread may itself be waiting for this thread to end.
    while (!handled->tryAcquire(1, HandOverSliceMs))
        if (bAbandon)
            break;
    bHandingOver = false;
}

void TUpdateThread::Pause() {
    QMutexLocker locker(&mutex);
    const QDeadlineTimer deadline(CheckIntervalMs);
    while (!bAbandon && !bCheckNow && !deadline.hasExpired())
        wake.wait(&mutex, deadline);
    // Cleared only here, so a CheckNow() that arrives during Execute() still ends the following
    // pause.
    bCheckNow = false;
}

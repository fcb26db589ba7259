/*
 * Decides whether an offer may be installed, settles an install that was cut short, and fetches
 * the packages of an offer one after the other. Each download runs on its own thread, whose end
 * calls a done handler back in the TAutoUpdate's thread; that handler starts the next download or
 * posts the closing step. Progress from the downloads and the steps posted here share one event
 * type, which event() turns into UpState.
 */
#include "update/AutoUpdate.h"

#include "core/AppGlobals.h"
#include "core/Global.h"
#include "platform/FolderHandle.h"
#include "update/DownIdHttp.h"
#include "update/UpdateEvents.h"
#include "update/UpdateFiles.h"
#include "update/UpdateJournal.h"
#include "update/UpdateSignature.h"
#include "update/UpdaterLog.h"

#include <QCoreApplication>
#include <QFileInfo>

TUpdateDecision DecideUpdate(const QString& updateKey, bool packageManaged) {
    // Asked first, so a package-managed install gets this answer even when its key is unusable
    // too.
    if (packageManaged)
        return TUpdateDecision::TellPackageManaged;
    if (!ParseUpdateKey(updateKey))
        return TUpdateDecision::TellNoKey;
    return TUpdateDecision::Install;
}

TInstallRecovery RecoverInterruptedInstall(const QString& appDir, const QString& exeName, const QString& updateKey) {
    if (!InstallCutShort(appDir))
        return TInstallRecovery::None;
    if (InstallFolderLocked(appDir))
        return TInstallRecovery::UpdaterBusy;
    TFolder app = TFolder::Open(appDir);
    TUpdaterLog log(app.Duplicate(), UpdaterLogName());
    TRecoverOptions options;
    options.exeName = exeName;
    // A key that does not parse becomes an empty one, so the recovery still runs.
    options.updateKey = ParseUpdateKey(updateKey).value_or(QByteArray());
    options.log = [&log](const QString& line) { log.Write(QStringLiteral("client start: ") + line); };
    switch (RecoverInstall(app, options)) {
    case TRecovered::Nothing:
        return TInstallRecovery::None;
    case TRecovered::RolledBack:
    case TRecovered::RolledForward:
        return TInstallRecovery::RolledBack;
    case TRecovered::SetAside:
        break;
    }
    return TInstallRecovery::Failed;
}

void ReportClientStarted(const QString& appDir) {
    // Only a client the updater started on trial is asked; others leave the folder alone.
    if (qEnvironmentVariableIsEmpty(qPrintable(CheckInVariable())))
        return;
    TFolder::Open(appDir).ReplaceFile(StartedMarkerName(), QByteArray::number(QCoreApplication::applicationPid()));
}

TAutoUpdate::TAutoUpdate(std::unique_ptr<TUpDateInfo> upInfo, const QByteArray& signatureKey, QObject* parent)
    : QObject(parent), _upInfo(std::move(upInfo)), key(signatureKey) {}

TAutoUpdate::~TAutoUpdate() {
    // Stop() takes the mutex that the download posts under, so once it returns no further progress
    // is posted to this object, even if the thread outlives the wait.
    if (objdown) {
        objdown->Stop();
        // A download that does not end in time is left to free itself.
        if (objdown->wait(StopWaitMs))
            delete objdown.data();
    }
}

void TAutoUpdate::Post(int wParam) {
    // Queued behind the downloads' progress, so the steps arrive in the order they happened.
    QCoreApplication::postEvent(this, new TUpStateEvent(WM_UPSTATE, wParam, 0));
}

bool TAutoUpdate::event(QEvent* event) {
    if (event->type() != static_cast<QEvent::Type>(WM_UPSTATE))
        return QObject::event(event);
    const auto* state = static_cast<TUpStateEvent*>(event);
    emit UpState(state->WParam, state->LParam);
    return true;
}

void TAutoUpdate::StartDownload(const QString& url, const QString& path, quint32 crc, qint8 unzip,
                                void (TAutoUpdate::*done)()) {
    // A CRC of 0 skips the checksum comparison. For unzip, 1 keeps the package as a file and 2
    // unpacks it beside its path and then removes it.
    auto* down = new TDownIdHttp(this, url, path, false, WM_UPSTATE, crc, unzip, false);
    down->SetSignatureKey(key, ClientVersionText());
    objdown = down;
    // The end handler is attached before the thread runs, so it cannot miss the end.
    connect(down, &QThread::finished, this, done);
    // Connected after the done handler, so that handler still finds the download through objdown
    // and can read its result.
    connect(down, &QThread::finished, down, &QObject::deleteLater);
    down->start();
}

void TAutoUpdate::StartWork() {
    if (!_upInfo->isplayer)
        return;
    StartDownload(_upInfo->PlayerUrl, AppDir() + ProgramPackageName(), _upInfo->Playercrc, 1,
                  &TAutoUpdate::MainDownloadDone);
}

void TAutoUpdate::MainDownloadDone() {
    const TDownIdHttp* down = objdown;
    if (!down)
        return;
    // 2 is a completed download. A failed transfer leaves 0 and ends as UpStateUnfinished, while a
    // CRC mismatch sets -1 and ends as UpStateFailed. The proxy is asked about first, as its fault
    // would otherwise show only as one of these.
    if (down->iStat != 2) {
        if (!down->sProxyFault.isEmpty()) {
            sProxyFault = down->sProxyFault;
            Post(UpStateProxyFailed);
        } else if (down->bNotNewer)
            Post(UpStateNotNewer);
        else if (down->bBadSignature)
            Post(UpStateBadSignature);
        else
            Post(down->iStat == 0 ? UpStateUnfinished : UpStateFailed);
        return;
    }
    const QString path = AppDir() + ProgramPackageName();
    // The limit itself passes: 102399 bytes are refused, 102400 go on.
    if (!QFileInfo::exists(path) || FileSizeOf(path) < MinProgramPackageBytes) {
        Post(UpStateTooSmall);
        return;
    }
    // Without an updater package in the offer, the install step follows at once.
    if (_upInfo->isupdate) {
        StartDownload(_upInfo->UpdateUrl, AppDir() + UpdaterPackageName(), _upInfo->Updatecrc, 2,
                      &TAutoUpdate::UpdaterDownloadDone);
        return;
    }
    Post(UpStateInstall);
}

void TAutoUpdate::UpdaterDownloadDone() {
    // A failed updater download still installs with the updater already there; a forged one never does.
    const TDownIdHttp* down = objdown;
    // iStat is not consulted: a CRC mismatch, like a download already gone, still leads to
    // UpStateInstall.
    Post(down && down->bBadSignature ? UpStateBadSignature
         : down && down->bNotNewer   ? UpStateNotNewer
                                     : UpStateInstall);
}

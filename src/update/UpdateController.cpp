#include "update/UpdateController.h"

#include "core/AppContext.h"
#include "core/AppGlobals.h"
#include "core/AppPaths.h"
#include "core/Global.h"
#include "platform/AnsiCodec.h"
#include "platform/Clock.h"
#include "platform/Processes.h"
#include "update/AutoUpdate.h"
#include "update/UpdateEvents.h"
#include "update/UpdateFiles.h"
#include "update/UpdateSignature.h"
#include "update/UpdateThread.h"
#include "update/frmupwin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProgressBar>
#include <QSaveFile>

namespace {

// The service's page for downloading the client by hand.
const QString UpdateHelpPage = QStringLiteral("htm.aspx?id=34");
const QString UpdateFailedText = QStringLiteral("发现新版本，自动升级失败！请前往官网下载最新版本");

} // namespace

TUpdateController::TUpdateController(TAppContext& context, QWidget* owner)
    : QObject(owner), ctx(context), window(owner) {
    setObjectName(QStringLiteral("Updates"));
    StartUpdater = [](const QString& program, const QStringList& arguments) {
        QProcess updater;
        updater.setProgram(program);
        updater.setArguments(arguments);
        updater.setWorkingDirectory(AppDir());
        updater.setProcessEnvironment(UpdaterEnvironment());
        return updater.startDetached();
    };
    EndProcesses = [this](qint64 pid) {
        EndProcessById(pid, 0);
        // Still running (the kill was refused): end the ordinary way.
        emit ProgramEnd();
    };
}

TUpdateController::~TUpdateController() {
    Stop();
    FinishStop(0);
}

void TUpdateController::StartCheck() {
    if (!bUpdateCheck || objupdate)
        return;
    objupdate = new TUpdateThread(this, ctx.ApiBaseUrl, ClientVersionText(), QStringLiteral("0"));
    objupdate->start();
}

void TUpdateController::Stop() {
    if (objupdate)
        objupdate->Abandon();
    objautoupdate.reset();
}

void TUpdateController::FinishStop(int waitMs) {
    // The check no longer hands anything over once abandoned; one that does not end in time is left running.
    if (objupdate && objupdate->wait(waitMs))
        delete objupdate.data();
}

bool TUpdateController::event(QEvent* event) {
    if (event->type() != static_cast<QEvent::Type>(WM_UPINFO))
        return QObject::event(event);
    // An offer that goes wrong here is dropped; the check offers it again later.
    try {
        WMUpInfo(&static_cast<TUpInfoEvent*>(event)->info);
    } catch (const std::exception&) {
    }
    return true;
}

void TUpdateController::WMUpInfo(const TGetUpInfo* info) {
    if (!info)
        return;
    auto upInfo = std::make_unique<TUpDateInfo>();
    if (!info->DownUrl.isEmpty()) {
        upInfo->isplayer = true;
        upInfo->PlayerUrl = info->DownUrl;
        upInfo->Playercrc = 0;
    }
    if (!info->UpUrl.isEmpty()) {
        upInfo->isupdate = true;
        upInfo->UpdateUrl = info->UpUrl;
        upInfo->Updatecrc = 0;
    }
    // Two installs over the same files must never run at once: an offer during one is dropped.
    if (!upInfo->isplayer || bUpdating)
        return;
    // An offer that failed is not downloaded again, and failures in a row hold off the next one.
    if (!UpdateOffers.MayTry(upInfo->PlayerUrl, upInfo->UpdateUrl, TickCount()))
        return;
    const TUpdateDecision decision = DecideUpdate(ClientSettings.updateKey, PackageManagedInstall());
    if (decision != TUpdateDecision::Install) {
        if (bNewVersionTold)
            return;
        bNewVersionTold = true;
        const QString text =
            decision == TUpdateDecision::TellPackageManaged
                ? QStringLiteral("发现新版本。本程序由系统的软件包管理，请通过软件包管理器升级。是否前往官网查看？")
                : QStringLiteral("发现新版本，是否前往官网下载最新版本？");
        if (ShowMsg(text, QString::fromUtf16(MsgCaption), MsgQuestion) == MsgAnswerOk)
            OpenUrl(ctx.ApiBaseUrl + UpdateHelpPage);
        return;
    }
    bUpdating = true;
    UpdatingUrls = {upInfo->PlayerUrl, upInfo->UpdateUrl};
    WMUpState(UpStateStart, 0);
    objautoupdate = std::make_unique<TAutoUpdate>(std::move(upInfo), *ParseUpdateKey(ClientSettings.updateKey));
    // Queued: a step's handler may replace the downloads, which must not happen inside their own call.
    connect(
        objautoupdate.get(), &TAutoUpdate::UpState, this,
        [this](int wParam, qint64 lParam) { WMUpState(wParam, lParam); }, Qt::QueuedConnection);
    objautoupdate->StartWork();
}

void TUpdateController::UpdateAbandoned(int reason, const QString& text, int kind, bool openHelp) {
    if (objupwin)
        objupwin->hide();
    // Remembered before the box: offers handed over while it is open must already find the failure.
    if (bUpdating)
        UpdateOffers.Failed(UpdatingUrls.first, UpdatingUrls.second, reason, TickCount());
    bUpdating = false;
    ShowMsg(text, QString::fromUtf16(MsgCaption), kind);
    if (openHelp)
        OpenUrl(ctx.ApiBaseUrl + UpdateHelpPage);
}

void TUpdateController::WMUpState(int wParam, qint64 lParam) {
    emit UpStateHandled(wParam, lParam);
    switch (wParam) {
    case UpStateStart:
        if (objupwin)
            objupwin->deleteLater();
        objupwin = new Tfmupwin(window);
        objupwin->ShowCentred();
        break;
    case UpStateProgress:
        if (objupwin)
            objupwin->pro1->setValue(static_cast<int>(qBound(qint64(0), lParam, qint64(100))));
        break;
    case UpStateTooSmall:
        UpdateAbandoned(wParam, UpdateFailedText, MsgInfo, true);
        break;
    case UpStateUnfinished:
    case UpStateFailed:
        UpdateAbandoned(wParam, QStringLiteral("新版本下载失败，本次自动升级未完成。"), MsgInfo, false);
        break;
    case UpStateNotNewer:
        // Nothing to tell: the offer is what runs already, or older; it is remembered and not fetched again.
        if (objupwin)
            objupwin->hide();
        if (bUpdating)
            UpdateOffers.Failed(UpdatingUrls.first, UpdatingUrls.second, wParam, TickCount());
        bUpdating = false;
        break;
    case UpStateProxyFailed:
        UpdateAbandoned(wParam,
                        QStringLiteral("新版本下载失败，本次自动升级未完成。\n") +
                            (objautoupdate ? objautoupdate->sProxyFault : QString()),
                        MsgWarning, false);
        break;
    case UpStateBadSignature:
        UpdateAbandoned(wParam, QStringLiteral("更新包签名无效，已放弃本次自动升级。"), MsgWarning, false);
        break;
    case UpStateInstall: {
        WriteUpLog();
        // The client is killed, not closed, so what the user set this run is saved now.
        ctx.SavePara();
        const QString updater = AppDir() + UpdaterFileName();
        // Without a running updater, ending the client would leave the user with no program at all.
        if (!QFileInfo(updater).isFile() || !StartUpdater(updater, UpdaterArguments())) {
            UpdateAbandoned(wParam, UpdateFailedText, MsgInfo, true);
            break;
        }
        emit Ending();
        QCoreApplication::processEvents();
        // Only this process: another client, of this folder or another, is none of this update's business.
        EndProcesses(QCoreApplication::applicationPid());
        break;
    }
    default:
        break;
    }
}

QStringList TUpdateController::UpdaterArguments() {
    QStringList arguments{QStringLiteral("--app-dir"),
                          QDir::toNativeSeparators(QDir::cleanPath(AppDir())),
                          QStringLiteral("--exe"),
                          AppFileName(),
                          QStringLiteral("--update-key"),
                          ClientSettings.updateKey,
                          QStringLiteral("--")};
    arguments << QCoreApplication::arguments().mid(1);
    return arguments;
}

QProcessEnvironment TUpdateController::UpdaterEnvironment() {
    // The command line stays as it is; the environment reaches the updater alone and leaves nothing on disk.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(HandOverPidVariable(), QString::number(QCoreApplication::applicationPid()));
    environment.insert(HandOverVersionVariable(), ClientVersionText());
    return environment;
}

void TUpdateController::WriteUpLog() {
    QSaveFile file(AppDir() + UpdateLogName());
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(ToAnsi(AppFileName()) + "\r\n");
    file.commit();
}

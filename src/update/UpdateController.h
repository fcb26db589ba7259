#pragma once

#include "update/UpdateOffers.h"

#include <QObject>
#include <QPair>
#include <QPointer>
#include <QProcessEnvironment>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;
class TAppContext;
class TAutoUpdate;
class Tfmupwin;
class TUpdateThread;
struct TGetUpInfo;

// The update sequence: the periodic check, an offer it hands over, the downloads with their progress window, and
// the hand-over to the updater. Offers that failed are remembered, so they are not downloaded again in this run and
// failures in a row hold off the next offer. The check thread hands its offers over as a WM_UPINFO event and
// waits until it is handled; the steps of an install arrive as signals of the downloads.
class TUpdateController final : public QObject {
    Q_OBJECT
public:
    // window: the owner of the progress window.
    TUpdateController(TAppContext& context, QWidget* window);
    ~TUpdateController() override;
    Q_DISABLE_COPY_MOVE(TUpdateController)

    // Starts the check against the chosen server once; later calls do nothing.
    void StartCheck();
    // Abandons the check and the downloads; after this nothing is handed over any more.
    void Stop();
    // Waits at most waitMs for a stopped check to end and frees it; one that does not end is left running.
    void FinishStop(int waitMs);

    // An offer handed over by the check.
    void WMUpInfo(const TGetUpInfo* info);
    // A step of the install under way (wParam a TUpState).
    void WMUpState(int wParam, qint64 lParam);
    // The updater's command line: the application folder, this executable, the key, then this client's arguments.
    static QStringList UpdaterArguments();
    // The updater's environment: this process's id, the one the updater waits for, and this client's version.
    static QProcessEnvironment UpdaterEnvironment();

    // False: StartCheck does nothing (tests whose request logs must hold only their own requests).
    bool bUpdateCheck = true;
    // Starts the updater detached; false when it could not be started. Replaceable, so tests record it.
    std::function<bool(const QString& program, const QStringList& arguments)> StartUpdater;
    // Ends this process, by its id. Replaceable, so tests record it.
    std::function<void(qint64 pid)> EndProcesses;

    QPointer<TUpdateThread> objupdate;
    QPointer<Tfmupwin> objupwin;
    std::unique_ptr<TAutoUpdate> objautoupdate;

signals:
    // Every step handled by WMUpState, in order.
    void UpStateHandled(int wParam, qint64 lParam);
    // The updater runs: the program is about to be ended.
    void Ending();
    // The kill was refused; the program ends the ordinary way.
    void ProgramEnd();

protected:
    bool event(QEvent* event) override;

private:
    void WriteUpLog();
    // Ends the offer under way as failed for reason (a TUpState): remembered, told in one box.
    void UpdateAbandoned(int reason, const QString& text, int kind, bool openHelp);

    TAppContext& ctx;
    QPointer<QWidget> window;
    // An offer is being downloaded or installed; later offers are dropped meanwhile.
    bool bUpdating = false;
    // The addresses of that offer, and the offers that failed this run.
    QPair<QString, QString> UpdatingUrls;
    TUpdateOffers UpdateOffers;
    // The user has heard of a new version that this client does not install itself.
    bool bNewVersionTold = false;
};

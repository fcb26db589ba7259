#pragma once

#include "core/ApiDispatch.h"
#include "update/UpdateOffers.h"

#include <QCheckBox>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QRecursiveMutex>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class TAppContext;
class TCheckHost;
class TGetHttp;
class TInputBlocker;
class Tframepro;
class Tfrmcode;
class TAutoUpdate;
class Tfmupwin;
class TUpdateThread;
struct TGetUpInfo;

// How long a request of the main window may be pending before the busy overlay shows.
inline constexpr int BusyOverlayDelayMs = 300;

// The main window: wires the session, the request starter and the two tabs together. The shared
// state lives in the program's context, which outlives this window.
class Tfmymmain final : public QMainWindow {
    Q_OBJECT
public:
    explicit Tfmymmain(TAppContext& context, QWidget* parent = nullptr);
    ~Tfmymmain() override;
    Q_DISABLE_COPY_MOVE(Tfmymmain)

    TAppContext& Context() { return ctx; }

    // The second half of the start, run once the login window has been drawn: the server probe, the
    // plug-in, then the hidden window's layout and tabs. Runs once; later calls do nothing.
    void FinishStart();
    bool Started() const { return bStarted; }

    // Requests and replies.
    void ExecCMD(const QString& cmd, const QString& surl, int isleep);
    void HandleApiResult(TGetHttp* request);
    // false: the tabs take no input from now on, and the overlay follows if the request is still
    // pending after BusyOverlayDelayMs; true: everything back to normal.
    void SetBusy(bool done);
    // The overlay and the disabled look of a request still pending after the delay.
    void ShowBusyOverlay();
    bool InputBlocked() const;
    // The overlay's cancel link: abandons the pending request, if any.
    bool CancelRequest();

    // Server selection.
    void CheckHostDone();

    // Updates: an offer handed over by the update check, and the steps of its install.
    void WMUpInfo(const TGetUpInfo* info);
    void WMUpState(int wParam, qint64 lParam);
    // Starts the updater detached; false when it could not be started. Replaceable, so tests record it.
    std::function<bool(const QString& program, const QStringList& arguments)> StartUpdater;
    // Ends every process of the executable's file name, this one included. Replaceable, so tests record it.
    std::function<void(const QString& exeName)> EndProcesses;
    // The updater's command line: the application folder, this executable, the key, then this client's arguments.
    QStringList UpdaterArguments() const;
    // False: CheckHostDone starts no update check (tests whose request logs must hold only their own requests).
    bool bUpdateCheck = true;
    QPointer<TUpdateThread> objupdate;
    QPointer<Tfmupwin> objupwin;
    std::unique_ptr<TAutoUpdate> objautoupdate;

    // Window life cycle.
    void ShowMainWindow();
    void HideMainWindow();
    void CreateTabs();
    void FreeTabs();
    void chktopClick();
    void PageControl1Change(int index);
    void N10Click();
    void N8Click();
    void TrayIcon1DblClick();
    // The desktop session is ending: consent, and end the program.
    void QueryEndSession();
    void CreateDesktopShortcut();
    // Whether closing the visible window can hide it to a tray icon on this desktop.
    bool TrayUsable() const;
    // Asks the desktop whether it has a tray; replaceable so that both answers can be tested.
    std::function<bool()> TrayAvailable;

    // Settings file.
    void LoadPara();
    bool SavePara();
    void SetFirstTip();
    QString SettingsPath() const;

    // Login and logout.
    void ShowLogin();
    void UserLogin(const QString& username, const QString& pwd, bool repwd, bool reauto);
    void LoginResult(const QString& reply);
    void N12Click();
    bool LoggedOut() const { return bLoggedOut; }

    // Account status.
    void GetUserInfo();
    void ApplyUserInfos(const QString& reply);

    // Release and blacklist: an empty number releases every number of the account.
    void FreeNum(const QString& selmob);
    void IgnoreMob(const QString& pid, const QString& mob);
    void ReleaseMobile(const QString& sRtn);
    void HandleIgnoreReply(const QString& sRtn);

    // Web pages.
    void GoMainUrl(const QString& str);
    QString MainUrl(const QString& str) const;
    void N14Click();
    void N15Click();
    void N16Click();
    void N4Click();
    void N3Click();
    void API1Click();
    void N5Click();
    void N6Click();

    QRecursiveMutex CSHttp;
    QTimer trmbusy;
    QPointer<TGetHttp> objhttp;
    QPointer<TCheckHost> objCheckHost;
    QString MyExeAppName;
    bool bclose = true;
    bool bfirsttip = false;
    // client.cfg's switch of the code notices, as read at the start.
    bool bnotify = true;
    Tframepro* objfmpro = nullptr;
    Tfrmcode* objfmcode = nullptr;

    QTabWidget* PageControl1 = nullptr;
    QWidget* tabcode = nullptr;
    QWidget* tabpro = nullptr;
    QCheckBox* chktop = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* StatusPanel0 = nullptr;
    QLabel* StatusPanel1 = nullptr;
    QSystemTrayIcon* TrayIcon1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QMenu* N1 = nullptr;
    QMenu* N2 = nullptr;
    QAction* N14 = nullptr;
    QAction* N15 = nullptr;
    QAction* N16 = nullptr;
    QAction* N12 = nullptr;
    QAction* E1 = nullptr;
    QAction* N7 = nullptr;
    QAction* N11 = nullptr;
    QAction* N4 = nullptr;
    QAction* N3 = nullptr;
    QAction* API1 = nullptr;
    QAction* N5 = nullptr;
    QAction* N6 = nullptr;
    QAction* N8 = nullptr;
    QAction* N10 = nullptr;

signals:
    // The program is to end; the entry point quits its event loop.
    void ProgramEnd();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    void BuildMenus();
    void BuildTray();
    void StartProbe();
    void ApplyStayOnTop(bool on);
    void ApplyMinimumSize();
    void RegisterHandlers();
    void ReportUnsavedSettings();
    void WriteUpLog();
    void StopUpdates();
    void HideUpWin();
    // Ends the offer under way as failed for reason (a WM_UPSTATE WParam): remembered, told in one box.
    void UpdateAbandoned(int reason, const QString& text, int kind, bool openHelp);

    TAppContext& ctx;
    std::unique_ptr<TInputBlocker> objblocker;
    QTimer trmstart;
    bool bStarted = false;
    bool bLoggedOut = false;
    bool bShownOnce = false;
    bool bSaveWarned = false;
    // An offer is being downloaded or installed; later offers are dropped meanwhile.
    bool bUpdating = false;
    // The addresses of that offer, and the offers that failed this run.
    QPair<QString, QString> UpdatingUrls;
    TUpdateOffers UpdateOffers;
    // The user has heard of a new version that this client does not install itself.
    bool bNewVersionTold = false;
};

extern Tfmymmain* fmymmain;

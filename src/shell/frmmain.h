#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>

#include "core/ApiCall.h"

#include <functional>

class QAction;
class QMenu;
class TAppContext;
class TRequestController;
class TServerProbe;
class TUpdateController;
class Tframepro;
class Tfrmcode;

// The main window: layout, menus, tray, the login and the wiring of the features. The shared state lives in the
// program's context, which outlives this window; requests with the busy display and the update sequence are
// controllers of its own, the settings file is the context's.
class Tfmymmain final : public QMainWindow {
    Q_OBJECT
public:
    explicit Tfmymmain(TAppContext& context, QWidget* parent = nullptr);
    ~Tfmymmain() override;
    Q_DISABLE_COPY_MOVE(Tfmymmain)

    TRequestController& Requests() { return *requests; }
    TUpdateController& Updates() { return *updates; }

    // The second half of the start has run: the probe is under way, the tabs and features are in place.
    bool Started() const { return bStarted; }

    // Window life cycle.
    void ShowMainWindow();
    void HideMainWindow();
    void CreateTabs();
    void FreeTabs();
    // The desktop session is ending: consent, and end the program.
    void QueryEndSession();
    // Asks the desktop whether it has a tray; replaceable so that both answers can be tested.
    std::function<bool()> TrayAvailable;

    // Login and logout.
    void UserLogin(const QString& username, const QString& pwd, bool repwd, bool reauto);
    void N12Click();

    // The executable's name without its extension: the caption and the launcher's name.
    QString AppName() const { return MyExeAppName; }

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
    // The second half of the start, run once the login window has been drawn: the server probe, the
    // plug-in, then the hidden window's layout, tabs and features. Runs once; later calls do nothing.
    void FinishStart();
    // Whether closing the visible window can hide it to a tray icon on this desktop.
    bool TrayUsable() const;
    void BuildLayout();
    void BuildMenus();
    void BuildTray();
    void InstallFeatures();
    void ApplyStayOnTop(bool on);
    void ApplyMinimumSize();
    void chktopClick();
    void PageControl1Change(int index);
    void N10Click();
    void CreateDesktopShortcut();
    void ShowLogin();
    // The server is chosen: the login window takes input, and logs in at once when the user asked for that.
    void LoginReady();
    void LoginResult(const QString& reply, const TApiCall& call);
    void LoginClosed();
    // The service no longer knows the session's token: the user is told once and logs in again; the tasks wait.
    void SessionLapsed();
    void ApplyUserInfos(const QString& reply);

    TAppContext& ctx;
    QString MyExeAppName;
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
    TRequestController* requests = nullptr;
    TUpdateController* updates = nullptr;
    TServerProbe* probe = nullptr;
    QTimer trmstart;
    bool bclose = true;
    bool bStarted = false;
    bool bLoggedOut = false;
    bool bShownOnce = false;
    // The login the user asked for, until its reply: nothing of it reaches the session before it succeeds.
    struct TLoginAttempt {
        QString user;
        QString pwd;
        bool repwd = false;
        bool reauto = false;
        quint64 id = 0;
    };
    TLoginAttempt loginAttempt;
};

#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class QMenu;
class TAppContext;
class QSystemTrayIcon;
class Tfrmcode;

// A code as it arrived on a number task; an empty code stands for an SMS in which no code was found.
struct TCodeArrival {
    QString mobile;
    QString project;
    QString code;
    QPointer<QWidget> task;
    // The SMS text, told when it holds no code.
    QString sms{};
};

// What one notice says.
struct TCodeNoticeText {
    QString title;
    QString body;
};

// The notice for the codes gathered: one code gives the code in the title, its project and number below; several
// are summed up in the title with one line each (the first few) below. An SMS without a code is told as such, with
// its text when it is the only one.
TCodeNoticeText CodeNoticeText(const QList<TCodeArrival>& arrivals);

// Tells the user of codes that arrive while the main window is out of sight. Codes that arrive within GatherMs of
// the first one not yet told make one notice, so a burst of tasks gives one notice instead of a storm. The desktop
// is reached through replaceable functions, so that the rules can be tested without a desktop.
class TCodeNotifier final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 GatherMs = 1000;
    // Notices whose click can still bring up their task.
    static constexpr int KeptNotices = 32;

    struct TSeams {
        // The main window is hidden or minimised.
        std::function<bool()> WindowHidden;
        // Milliseconds of a monotonic clock.
        std::function<qint64()> Now;
        // The desktop's notification service; false when there is none and nothing was sent.
        std::function<bool(const TCodeNoticeText& text, quint32 notice)> BusNotify;
        // The tray's message; false when there is no tray to show it.
        std::function<bool(const TCodeNoticeText& text)> TrayShow;
    };

    explicit TCodeNotifier(TSeams seams, QObject* parent = nullptr);
    ~TCodeNotifier() override = default;
    Q_DISABLE_COPY_MOVE(TCodeNotifier)

    TSeams& Seams() { return seams; }
    bool Enabled() const { return bEnabled; }
    // Off drops the codes gathered but not yet told.
    void SetEnabled(bool on);

    void CodeArrived(const TCodeArrival& arrival);
    // Tells the gathered codes in one notice now; the gathering timer calls it.
    void Deliver();
    bool Gathering() const { return trmgather.isActive(); }

    // The user clicked a notice: the one the service knows by this number, or the tray's last.
    void NoticeClicked(quint32 notice);
    void TrayMessageClicked() { NoticeClicked(lastTrayNotice); }

signals:
    // The user wants to see this task (nullptr when it is gone meanwhile).
    void ShowTask(QWidget* task);

private:
    bool WindowHidden() const { return !seams.WindowHidden || seams.WindowHidden(); }
    qint64 Now() const;

    TSeams seams;
    bool bEnabled = true;
    QList<TCodeArrival> pending;
    qint64 iFirstAt = 0;
    QTimer trmgather;
    quint32 lastNotice = 0;
    quint32 lastTrayNotice = 0;
    QHash<quint32, QPointer<QWidget>> targets;
};

// Where the notices of a code tab live.
struct TNoticePlace {
    // Hidden or minimised: codes are told. The notifier is its child.
    QWidget* window = nullptr;
    Tfrmcode* code = nullptr;
    QSystemTrayIcon* tray = nullptr;
    QMenu* trayMenu = nullptr;
    // The desktop has a tray that can show the hidden window again.
    std::function<bool()> TrayUsable;
    // Brings up the window on the code tab.
    std::function<void()> ShowCodeTab;
};

// Tells the user of every code a task of the code tab receives while the window is hidden or minimised: the
// desktop's notification service where there is one, else the tray's message; a click brings up the window with
// that task in view. Adds the switch "验证码到达时提醒" to the tray menu, kept in client.cfg through the context's
// settings store. nullptr when a place is missing; a second call returns the notifier already installed.
TCodeNotifier* InstallNotifications(TAppContext& context, const TNoticePlace& place);

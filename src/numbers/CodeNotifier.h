#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class QClipboard;
class QLabel;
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
    QPointer<QLabel> label; // the code's label on its task
    // The SMS text, told when it holds no code.
    QString sms{};
};

// What became of the copy on arrival of the last code of a notice.
enum class TAutoCopy {
    Off,    // the switch is off
    Copied, // the code is on the clipboard
    Held    // the user had just changed the clipboard, so it was left alone
};

// What one notice says.
struct TCodeNoticeText {
    QString title;
    QString body;
};

// The notice for the codes gathered: one code gives the code in the title, its project and number below; several
// are summed up in the title with one line each (the first few) below. An SMS without a code is told as such, with
// its text when it is the only one.
// With copying on arrival, the notice also says whether the last code was copied.
TCodeNoticeText CodeNoticeText(const QList<TCodeArrival>& arrivals, TAutoCopy copy = TAutoCopy::Off);
// The tip shown instead of a notice while the window is in sight; empty when the switch is off.
QString CodeCopyTip(const QString& code, TAutoCopy copy);

// Puts codes on the clipboard for the user, but never over what the user put there less than UserQuietMs ago: they
// may be about to paste it. Every change of the clipboard counts as the user's but the guard's own writes.
class TClipboardGuard final : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 UserQuietMs = 2000;

    // now: milliseconds of a monotonic clock.
    TClipboardGuard(QClipboard* clipboard, std::function<qint64()> now, QObject* parent = nullptr);
    ~TClipboardGuard() override = default;
    Q_DISABLE_COPY_MOVE(TClipboardGuard)

    bool UserChangedRecently() const;
    // False, and nothing written, when the user changed the clipboard less than UserQuietMs ago.
    bool Put(const QString& text);

private:
    void Changed();

    QPointer<QClipboard> clipboard;
    std::function<qint64()> now;
    bool bWriting = false;
    QString sWritten;
    qint64 iWrittenAt = 0;
    bool bUserChanged = false;
    qint64 iUserChangedAt = 0;
};

// Tells the user of codes that arrive while the main window is out of sight. Codes that arrive within GatherMs of
// the first one not yet told make one notice, so a burst of tasks gives one notice instead of a storm. With copying on
// arrival switched on, the last code of such a gathering goes to the clipboard (while the window is in sight too,
// which a tip then tells). The desktop is reached through replaceable functions, so that the rules can be tested
// without a desktop.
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
        // Copying on arrival is switched on.
        std::function<bool()> AutoCopy;
        // Puts the code on the clipboard and marks its label copied; false when it was held back.
        std::function<bool(const TCodeArrival& arrival)> Copy;
        // A tip while the window is in sight.
        std::function<void(const QString& text, int ms)> Tip;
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

    // The last code that arrived on a task, while its label lives.
    const TCodeArrival& Newest() const { return newest; }

signals:
    // The user wants to see this task (nullptr when it is gone meanwhile).
    void ShowTask(QWidget* task);

private:
    bool WindowHidden() const { return !seams.WindowHidden || seams.WindowHidden(); }
    bool AutoCopyOn() const { return seams.AutoCopy && seams.AutoCopy(); }
    qint64 Now() const;

    TSeams seams;
    bool bEnabled = true;
    QList<TCodeArrival> pending;
    qint64 iFirstAt = 0;
    QTimer trmgather;
    quint32 lastNotice = 0;
    quint32 lastTrayNotice = 0;
    QHash<quint32, QPointer<QWidget>> targets;
    TCodeArrival newest;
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
// that task in view. Adds the switches "验证码到达时提醒" and "验证码到达时自动复制" to the tray menu, kept in
// client.cfg through the context's settings store, and Ctrl+Shift+C to the window, which copies the newest code as
// a click on its label does. nullptr when a place is missing; a second call returns the notifier already installed.
TCodeNotifier* InstallNotifications(TAppContext& context, const TNoticePlace& place);

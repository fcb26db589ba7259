/*
 * Turns codes that arrive while the main window is out of sight into desktop notices, and a click
 * on a notice into a jump to its task. A watcher passes the code signal of each task frame to the
 * notifier, which gathers arrivals for a short while and shows them as one notice, over the
 * desktop bus or else through the tray icon. Notices are numbered, and the number leads a click
 * back to the task. InstallNotifications ties this to the main window and needs its code tab, tray
 * icon and tray menu to exist.
 */
#include "gui/CodeNotifier.h"

#include "core/AppGlobals.h"
#include "gui/AppIcon.h"
#include "gui/DesktopNotifications.h"
#include "numbers/framecode.h"
#include "numbers/frmmobtask.h"
#include "platform/Clock.h"
#include "shell/Settings.h"
#include "shell/frmmain.h"

#include <QAction>
#include <QChildEvent>
#include <QLayout>
#include <QMenu>
#include <QScrollArea>
#include <QSystemTrayIcon>
#include <QTabWidget>

#include <utility>

namespace {

// Lines of a summary notice; the rest are counted in its title.
constexpr int SummaryLines = 5;

} // namespace

TCodeNoticeText CodeNoticeText(const QList<TCodeArrival>& arrivals) {
    TCodeNoticeText text;
    if (arrivals.isEmpty())
        return text;
    if (arrivals.size() == 1) {
        const TCodeArrival& a = arrivals.front();
        text.title = QStringLiteral("验证码 %1").arg(a.code);
        // The two-argument arg fills both places in one pass, so a "%2" inside a project name
        // stays as text.
        text.body = QStringLiteral("项目：%1\n号码：%2").arg(a.project, a.mobile);
        return text;
    }
    text.title = QStringLiteral("%1 个验证码已到达").arg(arrivals.size());
    QStringList lines;
    for (const TCodeArrival& a : arrivals) {
        // Checked before adding, so five arrivals show five lines and no "……", while seven show
        // five lines and "……" under a title that says 7.
        if (lines.size() == SummaryLines) {
            lines << QStringLiteral("……");
            break;
        }
        lines << QStringLiteral("%1  %2：%3").arg(a.project, a.mobile, a.code);
    }
    text.body = lines.join(u'\n');
    return text;
}

TCodeNotifier::TCodeNotifier(TSeams seams, QObject* parent) : QObject(parent), seams(std::move(seams)) {
    trmgather.setSingleShot(true);
    trmgather.setInterval(static_cast<int>(GatherMs));
    connect(&trmgather, &QTimer::timeout, this, [this] { Deliver(); });
}

qint64 TCodeNotifier::Now() const {
    // InstallNotifications sets no clock of its own, so TickCount is used there.
    return seams.Now ? seams.Now() : TickCount();
}

// Switching off drops the codes gathered so far, and switching on again does not bring them back.
// Notices already shown keep their targets and can still be clicked.
void TCodeNotifier::SetEnabled(bool on) {
    bEnabled = on;
    if (!on) {
        trmgather.stop();
        pending.clear();
    }
}

void TCodeNotifier::CodeArrived(const TCodeArrival& arrival) {
    if (!bEnabled || !WindowHidden())
        return;
    // A timer held back by a busy event loop must not let a gathering run on past its second.
    if (!pending.isEmpty() && Now() - iFirstAt >= GatherMs)
        Deliver();
    // Only the first arrival starts the timer. Later ones do not extend it, so a steady stream of
    // codes cannot put the notice off.
    if (pending.isEmpty()) {
        iFirstAt = Now();
        trmgather.start();
    }
    pending << arrival;
}

void TCodeNotifier::Deliver() {
    trmgather.stop();
    // pending is emptied before anything is shown, so a code arriving from here on starts a new
    // gathering.
    const QList<TCodeArrival> arrivals = std::exchange(pending, {});
    // The user may have brought the window up during the gathering: the codes are in sight then.
    if (arrivals.isEmpty() || !bEnabled || !WindowHidden())
        return;
    const TCodeNoticeText text = CodeNoticeText(arrivals);
    const quint32 notice = ++lastNotice;
    // A summary leads to the first arrival that has a task. The QPointer turns null if that task
    // is deleted before the click.
    QPointer<QWidget> target;
    for (const TCodeArrival& a : arrivals) {
        if (a.task) {
            target = a.task;
            break;
        }
    }
    // Numbers rise by one per notice, so the oldest entry is KeptNotices back: if 3 were kept,
    // notice 4 would push out notice 1.
    if (targets.size() >= KeptNotices)
        targets.remove(notice - KeptNotices);
    // Stored before sending, so that a click finds its target however soon it comes.
    targets.insert(notice, target);
    // The tray is tried only when the bus did not take the notice, so no notice shows twice.
    if (seams.BusNotify && seams.BusNotify(text, notice))
        return;
    if (seams.TrayShow && seams.TrayShow(text))
        lastTrayNotice = notice;
}

// A number no longer kept is ignored. A kept one whose task is gone still emits ShowTask, with
// null, and the window comes up without scrolling to a task.
void TCodeNotifier::NoticeClicked(quint32 notice) {
    const auto found = targets.constFind(notice);
    if (found == targets.constEnd())
        return;
    emit ShowTask(found.value().data());
}

namespace {

// Connects every task frame of the code tab's task area to the notifier, those already there and each one added.
class TTaskWatcher final : public QObject {
public:
    // Being the notifier's child, the watcher is deleted with it. Only direct children of the area
    // are looked up, the same ones whose polishing the event filter is told about.
    TTaskWatcher(QWidget* area, TCodeNotifier* notifier) : QObject(notifier), notifier(notifier) {
        for (Tframemob* task : area->findChildren<Tframemob*>(QString(), Qt::FindDirectChildrenOnly))
            Watch(task);
        area->installEventFilter(this);
    }
    ~TTaskWatcher() override = default;
    Q_DISABLE_COPY_MOVE(TTaskWatcher)

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A child widget is polished when it is first shown, after its construction: only then is it a whole task.
        if (event->type() == QEvent::ChildPolished)
            if (auto* task = qobject_cast<Tframemob*>(static_cast<QChildEvent*>(event)->child()))
                Watch(task);
        return QObject::eventFilter(watched, event);
    }

private:
    void Watch(Tframemob* task) {
        // A task found by the constructor but first shown later comes here twice; without the mark
        // it would be connected twice and each of its codes announced twice.
        if (task->property(WatchedProperty).toBool())
            return;
        task->setProperty(WatchedProperty, true);
        QPointer<Tframemob> guarded(task);
        TCodeNotifier* to = notifier;
        // With the notifier as context, the connection ends when either side is destroyed. The
        // lambda holds no pointer to the watcher.
        connect(task, &Tframemob::CodeArrived, to,
                [to, guarded](const QString& mobile, const QString& project, const QString& code) {
                    to->CodeArrived(TCodeArrival{mobile, project, code, guarded.data()});
                });
    }

    static constexpr char WatchedProperty[] = "orvaneCodeNotices";
    TCodeNotifier* notifier;
};

} // namespace

TCodeNotifier* InstallNotifications(Tfmymmain& main) {
    if (!main.objfmcode || !main.objfmcode->sbbox || !main.objfmcode->sbbox->widget() || !main.TrayIcon1 ||
        !main.PopupMenu1)
        return nullptr;
    // A second call gets the first notifier back, so the menu item and the connections are not
    // doubled.
    if (auto* installed = main.findChild<TCodeNotifier*>(QString(), Qt::FindDirectChildrenOnly))
        return installed;

    auto* bus = new TDesktopNotifications();
    TCodeNotifier::TSeams seams;
    // A window merely covered by others counts as in sight and brings no notice.
    seams.WindowHidden = [&main] { return main.isHidden() || main.isMinimized(); };
    seams.BusNotify = [bus](const TCodeNoticeText& text, quint32 notice) {
        return bus->Notify(text.title, text.body, notice);
    };
    seams.TrayShow = [&main](const TCodeNoticeText& text) {
        // Returning false tells Deliver that nothing was shown, so lastTrayNotice stays at the
        // notice the tray showed last.
        if (!main.TrayUsable() || !main.TrayIcon1->isVisible() || !QSystemTrayIcon::supportsMessages())
            return false;
        main.TrayIcon1->showMessage(text.title, text.body, AppIcon(), 10000);
        return true;
    };
    auto* notifier = new TCodeNotifier(std::move(seams), &main);
    // The bus had to exist before the seams that capture it; from here the notifier owns it.
    bus->setParent(notifier);
    notifier->SetEnabled(main.bnotify);
    new TTaskWatcher(main.objfmcode->sbbox->widget(), notifier);

    QObject::connect(bus, &TDesktopNotifications::Clicked, notifier,
                     [notifier](quint32 notice) { notifier->NoticeClicked(notice); });
    QObject::connect(main.TrayIcon1, &QSystemTrayIcon::messageClicked, notifier,
                     [notifier] { notifier->TrayMessageClicked(); });
    QObject::connect(notifier, &TCodeNotifier::ShowTask, &main, [&main](QWidget* task) {
        main.ShowMainWindow();
        main.PageControl1->setCurrentWidget(main.tabcode);
        Tfrmcode* code = main.objfmcode;
        // The window and the code tab are already up at this point; only the scrolling needs a
        // task that is still inside the tab.
        if (!task || !code || !code->isAncestorOf(task))
            return;
        // The hidden window's layouts are settled only now, so the task's place is known.
        if (QLayout* layout = code->sbbox->widget()->layout())
            layout->activate();
        code->sbbox->ensureWidgetVisible(task);
    });

    auto* toggle = new QAction(QStringLiteral("验证码到达时提醒"), main.PopupMenu1);
    toggle->setObjectName(QStringLiteral("actnotify"));
    toggle->setCheckable(true);
    // Set before toggled is connected, so showing the stored state does not write the settings
    // file.
    toggle->setChecked(notifier->Enabled());
    const QList<QAction*> items = main.PopupMenu1->actions();
    // Above the separator that parts showing the window from leaving the program.
    main.PopupMenu1->insertAction(items.size() > 1 ? items.at(1) : nullptr, toggle);
    QObject::connect(toggle, &QAction::toggled, notifier, [&main, notifier](bool on) {
        // The switch takes effect at once, is kept in main.bnotify and is written to the settings
        // file on each change.
        notifier->SetEnabled(on);
        main.bnotify = on;
        TSettingsFile(main.SettingsPath(), ClientSettings.settingsKey).SetNotify(on);
    });
    return notifier;
}

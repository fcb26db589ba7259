/*
 * Gathers arriving SMS codes for a moment, copies the newest if automatic copying is on, and tells
 * the user by a notice while the window is hidden. Task frames feed CodeArrived, which fills
 * pending until the timer calls Deliver. Deliver copies first, because the wording depends on how
 * the copy went, and then chooses between notice and tip. A clicked notice comes back by its
 * number through NoticeClicked and leaves as ShowTask. The notifier reaches window, clipboard and
 * tray through the functions in its seams, which InstallNotifications fills in.
 */
#include "numbers/CodeNotifier.h"

#include "core/AppContext.h"
#include "core/DllImport.h"
#include "gui/AppIcon.h"
#include "gui/DesktopNotifications.h"
#include "numbers/framecode.h"
#include "numbers/frmmobtask.h"
#include "platform/Clock.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSystemTrayIcon>

#include <algorithm>
#include <utility>

namespace {

// Lines of a summary notice; the rest are counted in its title.
constexpr int SummaryLines = 5;
// Characters of an SMS text a notice shows.
constexpr int SmsPreviewChars = 70;

QString Preview(const QString& sms) {
    // A text of exactly 70 characters stays whole; one of 71 is cut to 70 plus the ellipsis.
    return sms.size() > SmsPreviewChars ? sms.left(SmsPreviewChars) + QStringLiteral("…") : sms;
}

// The last arrival that holds a code, nullptr when none does: an SMS without a code has nothing to copy.
const TCodeArrival* LastCode(const QList<TCodeArrival>& arrivals) {
    for (auto it = arrivals.crbegin(); it != arrivals.crend(); ++it)
        if (!it->code.isEmpty())
            return &*it;
    return nullptr;
}

} // namespace

// One arrival gets its own wording, several get a summary, and an empty list gives an empty text.
// Copied may be passed only if at least one arrival holds a code, because the summary reads the
// last code without a check; Deliver keeps to this.
TCodeNoticeText CodeNoticeText(const QList<TCodeArrival>& arrivals, TAutoCopy copy) {
    TCodeNoticeText text;
    if (arrivals.isEmpty())
        return text;
    const QString held = QStringLiteral("剪贴板刚被改动，未自动复制");
    if (arrivals.size() == 1) {
        const TCodeArrival& a = arrivals.front();
        if (a.code.isEmpty()) {
            text.title = QStringLiteral("短信已到达（未找到验证码）");
            text.body = QStringLiteral("项目：%1\n号码：%2\n%3").arg(a.project, a.mobile, Preview(a.sms));
            return text;
        }
        text.title = copy == TAutoCopy::Copied ? QStringLiteral("验证码 %1 已复制").arg(a.code)
                                               : QStringLiteral("验证码 %1").arg(a.code);
        text.body = QStringLiteral("项目：%1\n号码：%2").arg(a.project, a.mobile);
        if (copy == TAutoCopy::Held)
            text.body += u'\n' + held;
        return text;
    }
    const bool allCodes =
        std::all_of(arrivals.cbegin(), arrivals.cend(), [](const TCodeArrival& a) { return !a.code.isEmpty(); });
    // A single arrival without a code changes the wording from codes to messages, since the number
    // counts them all.
    text.title = allCodes ? QStringLiteral("%1 个验证码已到达").arg(arrivals.size())
                          : QStringLiteral("%1 条短信已到达").arg(arrivals.size());
    QStringList lines;
    for (const TCodeArrival& a : arrivals) {
        // Checked before adding, so five arrivals give five lines and no dots, while seven give
        // five lines and the dots under a title that still says 7.
        if (lines.size() == SummaryLines) {
            lines << QStringLiteral("……");
            break;
        }
        lines << QStringLiteral("%1  %2：%3")
                     .arg(a.project, a.mobile, a.code.isEmpty() ? QStringLiteral("未找到验证码") : a.code);
    }
    if (copy == TAutoCopy::Copied)
        lines << QStringLiteral("已复制最新的验证码 %1").arg(LastCode(arrivals)->code);
    else if (copy == TAutoCopy::Held)
        lines << held;
    text.body = lines.join(u'\n');
    return text;
}

QString CodeCopyTip(const QString& code, TAutoCopy copy) {
    switch (copy) {
    case TAutoCopy::Copied:
        return code + QStringLiteral(" 验证码已复制");
    case TAutoCopy::Held:
        return QStringLiteral("剪贴板刚被改动，验证码 %1 未自动复制").arg(code);
    // Nothing was tried, so there is nothing to tell: the tip is empty.
    case TAutoCopy::Off:
        break;
    }
    return {};
}

// Without a clipboard nothing is connected and Put always refuses.
TClipboardGuard::TClipboardGuard(QClipboard* board, std::function<qint64()> clock, QObject* parent)
    : QObject(parent), clipboard(board), now(std::move(clock)) {
    if (clipboard)
        connect(clipboard, &QClipboard::dataChanged, this, [this] { Changed(); });
}

void TClipboardGuard::Changed() {
    // The signal can arrive while setText is still running in Put; that change is our own.
    if (bWriting)
        return;
    // Our own text taken over a moment later by a clipboard manager is no change of the user's. Only then is the
    // clipboard read, as reading another program's clipboard can take a while.
    if (!sWritten.isEmpty() && now() - iWrittenAt < UserQuietMs && clipboard && clipboard->text() == sWritten)
        return;
    bUserChanged = true;
    // Each further change by the user starts the quiet time anew.
    iUserChangedAt = now();
}

bool TClipboardGuard::UserChangedRecently() const {
    return bUserChanged && now() - iUserChangedAt < UserQuietMs;
}

// Returns false and leaves the clipboard alone if the user changed it within the last UserQuietMs,
// so a fresh copy of theirs is not overwritten.
bool TClipboardGuard::Put(const QString& text) {
    if (!clipboard || UserChangedRecently())
        return false;
    bWriting = true;
    // Kept after the write too, so that Changed can recognise this text when it is announced
    // again.
    sWritten = text;
    iWrittenAt = now();
    clipboard->setText(text);
    bWriting = false;
    return true;
}

TCodeNotifier::TCodeNotifier(TSeams seams, QObject* parent) : QObject(parent), seams(std::move(seams)) {
    trmgather.setSingleShot(true);
    trmgather.setInterval(static_cast<int>(GatherMs));
    connect(&trmgather, &QTimer::timeout, this, [this] { Deliver(); });
}

qint64 TCodeNotifier::Now() const {
    return seams.Now ? seams.Now() : TickCount();
}

void TCodeNotifier::SetEnabled(bool on) {
    bEnabled = on;
    // The gathering is dropped only when nobody needs it; with automatic copying on, it still has
    // a copy to make.
    if (!on && !AutoCopyOn()) {
        trmgather.stop();
        pending.clear();
    }
}

void TCodeNotifier::CodeArrived(const TCodeArrival& arrival) {
    // Recorded before the early return, so the copy shortcut finds the newest code even with
    // notices and automatic copying both off. An SMS without a code does not replace it.
    if (!arrival.code.isEmpty())
        newest = arrival;
    if (!AutoCopyOn() && (!bEnabled || !WindowHidden()))
        return;
    // A timer held back by a busy event loop must not let a gathering run on past its second.
    if (!pending.isEmpty() && Now() - iFirstAt >= GatherMs)
        Deliver();
    // Only the first arrival starts the timer. Later ones do not push it back, so a steady stream
    // cannot put off delivery.
    if (pending.isEmpty()) {
        iFirstAt = Now();
        trmgather.start();
    }
    pending << arrival;
}

void TCodeNotifier::Deliver() {
    trmgather.stop();
    // Emptied before any seam is called, so a code that arrives during delivery begins a new
    // gathering.
    const QList<TCodeArrival> arrivals = std::exchange(pending, {});
    if (arrivals.isEmpty())
        return;
    TAutoCopy copy = TAutoCopy::Off;
    // The last of a burst: one write, so a paste never catches a code that the next one replaces a moment later.
    const TCodeArrival* last = LastCode(arrivals);
    // Stays Off when no arrival holds a code; Held means that a copy was tried and refused.
    if (AutoCopyOn() && seams.Copy && last)
        copy = seams.Copy(*last) ? TAutoCopy::Copied : TAutoCopy::Held;
    // The user may have brought the window up during the gathering: the codes are in sight then.
    if (!bEnabled || !WindowHidden()) {
        // A copy made with notices off and the window hidden gets no tip. Here last is not null,
        // because copy leaves Off only when a code was found.
        if (copy != TAutoCopy::Off && !WindowHidden() && seams.Tip)
            seams.Tip(CodeCopyTip(last->code, copy), copy == TAutoCopy::Copied ? 1000 : 2000);
        return;
    }
    const TCodeNoticeText text = CodeNoticeText(arrivals, copy);
    const quint32 notice = ++lastNotice;
    QPointer<QWidget> target;
    // A notice can lead to one task only: the first arrival that has one decides.
    for (const TCodeArrival& a : arrivals) {
        if (a.task) {
            target = a.task;
            break;
        }
    }
    // Numbers rise by one with each notice, so the one KeptNotices back is the oldest held. If
    // three were kept, notice 4 would remove notice 1.
    if (targets.size() >= KeptNotices)
        targets.remove(notice - KeptNotices);
    targets.insert(notice, target);
    if (seams.BusNotify && seams.BusNotify(text, notice))
        return;
    // Tried only if the desktop's service did not take the notice. The tray does not say which
    // message was clicked, so just the latest number is remembered.
    if (seams.TrayShow && seams.TrayShow(text))
        lastTrayNotice = notice;
}

// A number no longer held is ignored. If the task has been deleted since, ShowTask is still
// emitted, with nullptr.
void TCodeNotifier::NoticeClicked(quint32 notice) {
    const auto found = targets.constFind(notice);
    if (found == targets.constEnd())
        return;
    emit ShowTask(found.value().data());
}

namespace {

// Connects every task frame of the code tab to the notifier, those already there and each one added.
void WatchTask(TCodeNotifier* notifier, Tframemob* task) {
    QPointer<Tframemob> guarded(task);
    QObject::connect(task, &Tframemob::CodeArrived, notifier,
                     [notifier, guarded](const QString& mobile, const QString& project, const QString& code) {
                         // The task adds the label before it tells of the code.
                         QLabel* label =
                             guarded && !guarded->CodeLabels().isEmpty() ? guarded->CodeLabels().last() : nullptr;
                         notifier->CodeArrived(TCodeArrival{mobile, project, code, guarded.data(), label, QString()});
                     });
    QObject::connect(task, &Tframemob::SmsWithoutCode, notifier,
                     [notifier, guarded](const QString& mobile, const QString& project, const QString& sms) {
                         // The code stays empty and the text goes in the last field, so LastCode
                         // passes over this arrival and the notice shows a preview.
                         notifier->CodeArrived(TCodeArrival{mobile, project, QString(), guarded.data(), nullptr, sms});
                     });
}

// Ctrl+Shift+C: the newest code that arrived, else the last code shown on the tab; as a click on its label.
void CopyNewestCode(TAppContext& context, TCodeNotifier* notifier, Tfrmcode* code) {
    const TCodeArrival& newest = notifier->Newest();
    auto* task = qobject_cast<Tframemob*>(newest.task.data());
    QLabel* label = newest.label.data();
    // The newest code's task or label may be gone by now, or no code has arrived yet; the search
    // below then takes over.
    if (!task || !label) {
        task = nullptr;
        label = nullptr;
        // Runs to the end on purpose of the last match: if the first and third tasks have labels,
        // the third one's last label is taken.
        for (Tframemob* candidate : code->Tasks())
            if (!candidate->CodeLabels().isEmpty()) {
                task = candidate;
                label = candidate->CodeLabels().last();
            }
    }
    if (!task) {
        ShowTip(context.Plugin.get(), QStringLiteral("暂无验证码可复制"), true, 10);
        return;
    }
    task->CodeLabelClick(label);
}

} // namespace

TCodeNotifier* InstallNotifications(TAppContext& context, const TNoticePlace& place) {
    if (!place.window || !place.code || !place.tray || !place.trayMenu)
        return nullptr;
    // A second call returns the notifier already in place; another one would double each notice
    // and menu entry.
    if (auto* installed = place.window->findChild<TCodeNotifier*>(QString(), Qt::FindDirectChildrenOnly))
        return installed;

    QWidget* window = place.window;
    Tfrmcode* code = place.code;
    QSystemTrayIcon* tray = place.tray;
    // Made without a parent because the seams need it before the notifier exists; ownership passes
    // to the notifier below.
    auto* bus = new TDesktopNotifications();
    TCodeNotifier::TSeams seams;
    // A window merely covered by others does not count as hidden.
    seams.WindowHidden = [window] { return window->isHidden() || window->isMinimized(); };
    seams.BusNotify = [bus](const TCodeNoticeText& text, quint32 notice) {
        return bus->Notify(text.title, text.body, notice);
    };
    seams.TrayShow = [tray, usable = place.TrayUsable](const TCodeNoticeText& text) {
        if (!(usable && usable()) || !tray->isVisible() || !QSystemTrayIcon::supportsMessages())
            return false;
        tray->showMessage(text.title, text.body, AppIcon(), 10000);
        return true;
    };
    // The context is held by reference here and in the handlers below, so it must outlive the
    // notifier.
    seams.AutoCopy = [&context] { return context.AutoCopy(); };
    seams.Tip = [&context](const QString& text, int ms) { ShowTip(context.Plugin.get(), text, true, ms); };
    auto* notifier = new TCodeNotifier(std::move(seams), window);
    bus->setParent(notifier);
    auto* guard = new TClipboardGuard(
        QGuiApplication::clipboard(), [] { return TickCount(); }, notifier);
    // Filled in afterwards because the guard needs the notifier as its parent. The label is marked
    // only after a successful write, and only if task and label are still there.
    notifier->Seams().Copy = [guard](const TCodeArrival& arrival) {
        if (!guard->Put(arrival.code))
            return false;
        if (auto* task = qobject_cast<Tframemob*>(arrival.task.data()); task && arrival.label)
            task->ShowCodeCopied(arrival.label);
        return true;
    };
    notifier->SetEnabled(context.Notify());
    for (Tframemob* task : code->Tasks())
        WatchTask(notifier, task);
    QObject::connect(code, &Tfrmcode::TaskAdded, notifier, [notifier](Tframemob* task) { WatchTask(notifier, task); });

    QObject::connect(bus, &TDesktopNotifications::Clicked, notifier,
                     [notifier](quint32 notice) { notifier->NoticeClicked(notice); });
    QObject::connect(tray, &QSystemTrayIcon::messageClicked, notifier, [notifier] { notifier->TrayMessageClicked(); });
    QObject::connect(notifier, &TCodeNotifier::ShowTask, window,
                     [tab = QPointer<Tfrmcode>(code), show = place.ShowCodeTab](QWidget* task) {
                         if (show)
                             show();
                         if (tab)
                             tab->ShowTask(task);
                     });

    auto* toggle = new QAction(QStringLiteral("验证码到达时提醒"), place.trayMenu);
    toggle->setObjectName(QStringLiteral("actnotify"));
    toggle->setCheckable(true);
    toggle->setChecked(notifier->Enabled());
    // In a menu with fewer than two entries the null position appends the switch at the end.
    const QList<QAction*> items = place.trayMenu->actions();
    // Above the separator that parts showing the window from leaving the program.
    place.trayMenu->insertAction(items.size() > 1 ? items.at(1) : nullptr, toggle);
    // Connected after the check mark is set, so setting up does not write the setting back.
    QObject::connect(toggle, &QAction::toggled, notifier, [&context, notifier](bool on) {
        notifier->SetEnabled(on);
        context.SetNotify(on);
    });

    auto* autocopy = new QAction(QStringLiteral("验证码到达时自动复制"), place.trayMenu);
    autocopy->setObjectName(QStringLiteral("actautocopy"));
    autocopy->setCheckable(true);
    autocopy->setChecked(context.AutoCopy());
    // Read again, as the list above was taken before the first switch went in; the second goes
    // right behind it.
    const QList<QAction*> now = place.trayMenu->actions();
    const qsizetype after = now.indexOf(toggle);
    place.trayMenu->insertAction(after + 1 < now.size() ? now.at(after + 1) : nullptr, autocopy);
    QObject::connect(autocopy, &QAction::toggled, notifier, [&context](bool on) {
        if (on != context.AutoCopy())
            context.SetAutoCopy(on);
    });
    // The settings dialog switches it too; the menu shows the switch as it stands when it opens.
    QObject::connect(place.trayMenu, &QMenu::aboutToShow, autocopy, [&context, autocopy] {
        // Without the blocker this refresh would run the toggled handler as if the user had
        // switched it.
        const QSignalBlocker quiet(autocopy);
        autocopy->setChecked(context.AutoCopy());
    });

    auto* copyNewest = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Shift+C")), window);
    copyNewest->setObjectName(QStringLiteral("sccopycode"));
    // The keys work only while this window is the active one.
    copyNewest->setContext(Qt::WindowShortcut);
    QObject::connect(copyNewest, &QShortcut::activated, notifier, [&context, notifier, tab = QPointer<Tfrmcode>(code)] {
        if (tab)
            CopyNewestCode(context, notifier, tab);
    });
    return notifier;
}

#include "numbers/CodeNotifier.h"

#include "core/AppContext.h"
#include "gui/AppIcon.h"
#include "gui/DesktopNotifications.h"
#include "numbers/framecode.h"
#include "numbers/frmmobtask.h"
#include "platform/Clock.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include <algorithm>
#include <utility>

namespace {

// Lines of a summary notice; the rest are counted in its title.
constexpr int SummaryLines = 5;
// Characters of an SMS text a notice shows.
constexpr int SmsPreviewChars = 70;

QString Preview(const QString& sms) {
    return sms.size() > SmsPreviewChars ? sms.left(SmsPreviewChars) + QStringLiteral("…") : sms;
}

} // namespace

TCodeNoticeText CodeNoticeText(const QList<TCodeArrival>& arrivals) {
    TCodeNoticeText text;
    if (arrivals.isEmpty())
        return text;
    if (arrivals.size() == 1) {
        const TCodeArrival& a = arrivals.front();
        if (a.code.isEmpty()) {
            text.title = QStringLiteral("短信已到达（未找到验证码）");
            text.body = QStringLiteral("项目：%1\n号码：%2\n%3").arg(a.project, a.mobile, Preview(a.sms));
            return text;
        }
        text.title = QStringLiteral("验证码 %1").arg(a.code);
        text.body = QStringLiteral("项目：%1\n号码：%2").arg(a.project, a.mobile);
        return text;
    }
    const bool allCodes =
        std::all_of(arrivals.cbegin(), arrivals.cend(), [](const TCodeArrival& a) { return !a.code.isEmpty(); });
    text.title = allCodes ? QStringLiteral("%1 个验证码已到达").arg(arrivals.size())
                          : QStringLiteral("%1 条短信已到达").arg(arrivals.size());
    QStringList lines;
    for (const TCodeArrival& a : arrivals) {
        if (lines.size() == SummaryLines) {
            lines << QStringLiteral("……");
            break;
        }
        lines << QStringLiteral("%1  %2：%3")
                     .arg(a.project, a.mobile, a.code.isEmpty() ? QStringLiteral("未找到验证码") : a.code);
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
    return seams.Now ? seams.Now() : TickCount();
}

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
    if (pending.isEmpty()) {
        iFirstAt = Now();
        trmgather.start();
    }
    pending << arrival;
}

void TCodeNotifier::Deliver() {
    trmgather.stop();
    const QList<TCodeArrival> arrivals = std::exchange(pending, {});
    // The user may have brought the window up during the gathering: the codes are in sight then.
    if (arrivals.isEmpty() || !bEnabled || !WindowHidden())
        return;
    const TCodeNoticeText text = CodeNoticeText(arrivals);
    const quint32 notice = ++lastNotice;
    QPointer<QWidget> target;
    for (const TCodeArrival& a : arrivals) {
        if (a.task) {
            target = a.task;
            break;
        }
    }
    if (targets.size() >= KeptNotices)
        targets.remove(notice - KeptNotices);
    targets.insert(notice, target);
    if (seams.BusNotify && seams.BusNotify(text, notice))
        return;
    if (seams.TrayShow && seams.TrayShow(text))
        lastTrayNotice = notice;
}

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
                         notifier->CodeArrived(TCodeArrival{mobile, project, code, guarded.data(), QString()});
                     });
    QObject::connect(task, &Tframemob::SmsWithoutCode, notifier,
                     [notifier, guarded](const QString& mobile, const QString& project, const QString& sms) {
                         notifier->CodeArrived(TCodeArrival{mobile, project, QString(), guarded.data(), sms});
                     });
}

} // namespace

TCodeNotifier* InstallNotifications(TAppContext& context, const TNoticePlace& place) {
    if (!place.window || !place.code || !place.tray || !place.trayMenu)
        return nullptr;
    if (auto* installed = place.window->findChild<TCodeNotifier*>(QString(), Qt::FindDirectChildrenOnly))
        return installed;

    QWidget* window = place.window;
    Tfrmcode* code = place.code;
    QSystemTrayIcon* tray = place.tray;
    auto* bus = new TDesktopNotifications();
    TCodeNotifier::TSeams seams;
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
    auto* notifier = new TCodeNotifier(std::move(seams), window);
    bus->setParent(notifier);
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
    const QList<QAction*> items = place.trayMenu->actions();
    // Above the separator that parts showing the window from leaving the program.
    place.trayMenu->insertAction(items.size() > 1 ? items.at(1) : nullptr, toggle);
    QObject::connect(toggle, &QAction::toggled, notifier, [&context, notifier](bool on) {
        notifier->SetEnabled(on);
        context.SetNotify(on);
    });
    return notifier;
}

#include "numbers/TaskList.h"

#include "core/AppContext.h"
#include "core/AppPaths.h"
#include "core/DllImport.h"
#include "core/Global.h"
#include "numbers/CodeTabPlugin.h"
#include "numbers/frmmobtask.h"
#include "platform/Clock.h"
#include "platform/SplitText.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Pixels the task area moves for one wheel step.
constexpr int WheelLinePx = 20;

const QString ReleaseAction = QStringLiteral("ReleaseMobile");
const QString BlacklistAction = QStringLiteral("addIgnoreList");

QString Tr(const char16_t* text) {
    return QString::fromUtf16(text);
}

bool SameTask(const TStoredTask& a, const TStoredTask& b) {
    return a.Mobile == b.Mobile && a.Pid == b.Pid;
}

} // namespace

TTaskList::TTaskList(TAppContext& context, QWidget* tab) : QObject(tab), ctx(context) {
    setObjectName(QStringLiteral("taskList"));
    BuildArea(tab);
    ctx.Dispatch().Register(QStringLiteral("getinfo"), this,
                            [this](const QString& reply, const TApiCall& call) { HandleRentReply(reply, call); });
    for (const QString& action : {ReleaseAction, BlacklistAction}) {
        ctx.Dispatch().Register(action, this,
                                [this](const QString& reply, const TApiCall& call) { HandleRemovalReply(reply, call); });
        // An error token is a failed release or blacklisting as well.
        ctx.Dispatch().RegisterErrorToken(action, this, [this](const TApiCall& call) { RemovalAnswered(call, false); });
    }
    // A rent answered by an error token rents nothing; its order is forgotten.
    ctx.Dispatch().RegisterErrorToken(QStringLiteral("getinfo"), this,
                                      [this](const TApiCall& call) { rents.remove(call.Id); });
    trmsave.setSingleShot(true);
    trmsave.setInterval(0);
    connect(&trmsave, &QTimer::timeout, this, [this] {
        if (!bBatch)
            SaveTasks();
    });
    trmaccount.setSingleShot(true);
    connect(&trmaccount, &QTimer::timeout, this, [this] { RefreshAccount(); });
}

TTaskList::~TTaskList() {
    // The last changes are written; the program is ending, so a failure is not told in a box that would hold it up.
    bNotKeptTold = true;
    if (trmsave.isActive())
        SaveTasks();
}

void TTaskList::BuildArea(QWidget* tab) {
    lblstate = new QLabel(tab);
    lblstate->setObjectName(QStringLiteral("lblstate"));
    lblstate->setStyleSheet(QStringLiteral("color: #ff0000; font-weight: bold;"));
    lblstate->hide();

    sbbox = new QScrollArea(tab);
    sbbox->setObjectName(QStringLiteral("sbbox"));
    sbbox->setFrameShape(QFrame::NoFrame);
    sbbox->setWidgetResizable(true);
    sbbox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sbbox->verticalScrollBar()->setSingleStep(WheelLinePx);
    QPalette white = sbbox->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    sbbox->setPalette(white);
    sbbox->setAutoFillBackground(true);
    tasksArea = new QWidget();
    tasksArea->setObjectName(QStringLiteral("tasksArea"));
    tasksArea->setPalette(white);
    tasksArea->setAutoFillBackground(true);
    tasksLayout = new QVBoxLayout(tasksArea);
    tasksLayout->setContentsMargins(2, 2, 2, 2);
    tasksLayout->setSpacing(2);
    tasksLayout->addStretch(1);
    sbbox->setWidget(tasksArea);
}

QString TTaskList::TaskDir() const {
    return sTaskDir.isEmpty() ? DataDir() : sTaskDir;
}

// ---- Renting ----------------------------------------------------------------------------

void TTaskList::Rent(const TGetInfoRequest& request, const TFavPro& project) {
    TRentOrder order;
    order.Project.Copy(project);
    order.Lock = request.bLock;
    order.Count = std::clamp(GetInfoSize(request.CountText, request.Mobile), 1, 10);
    TApiCall about;
    about.Count = order.Count;
    if (const quint64 id = ctx.ExecCMD(QStringLiteral("getinfo"), GetInfoParams(request), 0, about); id != 0)
        rents.insert(id, order);
}

TStoredTask TTaskList::NewTask(const QString& number, const TRentOrder& order) const {
    TStoredTask t;
    t.Mobile = number;
    t.Pid = order.Project.PID;
    t.PName = order.Project.PName;
    t.Protype = order.Project.Protype;
    if (order.Project.Protype > 0)
        t.RecvMob = order.Project.RecvMob;
    t.Lock = order.Lock;
    t.RentedAtMs = QDateTime::currentMSecsSinceEpoch();
    return t;
}

void TTaskList::HandleRentReply(const QString& sRtn, const TApiCall& call) {
    const auto found = rents.constFind(call.Id);
    if (found == rents.cend())
        return;
    const TRentOrder order = found.value();
    rents.erase(found);
    const TGetInfoReply reply = ParseGetInfo(sRtn);
    if (reply.Outcome != TGetInfoOutcome::Numbers) {
        ShowTip(ctx.Plugin.get(), reply.Tip.Text, true, reply.Tip.Ms);
        return;
    }
    // Never more than were asked for: a service (or something in between) that sends more must not flood the tab.
    QStringList numbers = reply.Numbers;
    QStringList extra;
    if (numbers.size() > order.Count) {
        extra = numbers.mid(order.Count);
        numbers = numbers.first(order.Count);
    }
    const bool ours = bSession && call.User == sessionUser;
    if (!ours) {
        // Paid for by a user who is no longer logged in here: the numbers wait in their file for their next login.
        QList<TStoredTask> stored;
        for (const QString& number : numbers)
            stored << NewTask(number, order);
        const bool kept = EditTaskFile(TaskDir(), call.User, sessionService, [&stored](QList<TStoredTask>& list) {
            list << stored;
        });
        if (!kept)
            ShowMsg(Tr(u"用户 %1 获取的号码 %2 无法保存到其任务记录，请记下这些号码。")
                        .arg(call.User, numbers.join(QStringLiteral("、"))),
                    QString::fromUtf16(MsgCaption), MsgWarning);
    } else {
        // One write of the task file for the whole reply. Nothing runs the event loop while the frames are added, so
        // they are laid out and painted once, together.
        bBatch = true;
        // The guide, when due, goes on the newest, which is on top.
        for (qsizetype i = 0; i < numbers.size(); ++i) {
            if (i + 1 < numbers.size())
                CreateTask(NewTask(numbers[i], order), iNextOrder++, false);
            else
                AddTask(NewTask(numbers[i], order));
        }
        bBatch = false;
        if (!numbers.isEmpty())
            SaveTasks();
        if (reply.bRefreshAccount)
            ctx.GetUserInfo();
    }
    if (!extra.isEmpty())
        ReleaseExtra(extra, order, call);
}

void TTaskList::ReleaseExtra(const QStringList& numbers, const TRentOrder& order, const TApiCall& rent) {
    ShowTip(ctx.Plugin.get(),
            Tr(u"服务器返回的号码多于请求的%1个，多余的%2个号码已自动释放").arg(order.Count).arg(numbers.size()), true,
            2000);
    for (const QString& number : numbers) {
        TApiCall about;
        about.Mobiles = {number};
        about.Quiet = true;
        // Released with the session that rented them, whoever is logged in now.
        about.User = rent.User;
        about.Token = rent.Token;
        const quint64 id = ctx.ExecCMD(ReleaseAction, ReleaseMobileParams(number), 0, about);
        if (id != 0)
            removals.insert(id, TPendingRemoval{rent.User, {{iNextOrder++, NewTask(number, order)}}, true, false});
    }
}

// ---- Tasks ------------------------------------------------------------------------------

Tframemob* TTaskList::AddTask(const TStoredTask& stored) {
    Tframemob* task = CreateTask(stored, iNextOrder++, false);
    if (bGuideNext) {
        bGuideNext = false;
        ctx.SetFirstTip();
        task->bshowtip = true;
        guided = task;
        // The balloon is placed from the edit's position, so the new frame is laid out first.
        tasksLayout->activate();
        PluginGuideInfo(ctx, task->edtmob, Tr(u"点击此处即可复制“号码”"));
    }
    return task;
}

void TTaskList::EndGuide() {
    if (!guided)
        return;
    // The user may have walked it to its end already.
    const bool standing = guided->bshowtip;
    guided->bshowtip = false;
    guided = nullptr;
    if (standing)
        PluginCloseGuide(ctx);
}

Tframemob* TTaskList::CreateTask(const TStoredTask& stored, qint64 order, bool restore) {
    // The guide points at a task that is about to move: it would stand over another task's controls.
    EndGuide();
    PluginHideWebUrl(ctx, false);
    auto* task = new Tframemob(ctx, tasksArea);
    task->iOrder = order;
    qsizetype at = 0;
    const QList<Tframemob*> list = Tasks();
    while (at < list.size() && list[at]->iOrder < order)
        ++at;
    task->HideSend(static_cast<quint8>(stored.Protype));
    if (stored.Protype > 0)
        task->SetRecvMob(stored.RecvMob);
    tasks.insert(at, task);
    // Newest first on screen.
    tasksLayout->insertWidget(static_cast<int>(tasks.size() - 1 - at), task);
    task->edtmob->setText(stored.Mobile);
    task->sPid = QString::number(stored.Pid);
    task->gb->setTitle(stored.PName);
    task->block = stored.Lock;
    task->setObjectName(QStringLiteral("task%1").arg(++iMaxID));
    connect(task, &Tframemob::RemovalWanted, this, [this, task](const QString& action) { RemoveTask(task, action); });
    connect(task, &Tframemob::AutoReleaseWanted, this, [this, task] { RemoveTask(task, ReleaseAction, true); });
    connect(task, &Tframemob::PollChecked, this, [this](TPollState state) { TaskPollChecked(state); });
    connect(task, &Tframemob::Changed, this, [this] { ScheduleSave(); });
    connect(task, &Tframemob::SmsReceived, this, [this, task] {
        // The guide below the number covers the code box, which matters now.
        if (task == guided && task->iGuideStep == 0)
            EndGuide();
        TaskSmsReceived();
    });
    if (ctx.SessionLapsed)
        task->Suspend();
    if (restore)
        task->Restore(stored);
    LinkTabOrder(task);
    task->show();
    ScheduleSave();
    // Rented and restored tasks alike are announced, so their codes are noticed.
    emit TaskAdded(task);
    return task;
}

void TTaskList::LinkTabOrder(Tframemob* task) {
    const QList<Tframemob*> list = Tasks();
    const qsizetype at = list.indexOf(task);
    // Newest first, as on screen: the newer task above comes before this one.
    QWidget* before = at >= 0 && at + 1 < list.size() ? list[at + 1]->FocusChain().constLast() : sbbox;
    for (QWidget* control : task->FocusChain()) {
        QWidget::setTabOrder(before, control);
        before = control;
    }
}

QList<Tframemob*> TTaskList::Tasks() const {
    QList<Tframemob*> list;
    for (const QPointer<Tframemob>& task : tasks)
        if (task)
            list << task.data();
    return list;
}

void TTaskList::ShowTask(QWidget* task) {
    if (!task || !tasksArea->isAncestorOf(task))
        return;
    // A hidden window's layouts are settled only when asked, so the task's place is known.
    tasksLayout->activate();
    sbbox->ensureWidgetVisible(task);
}

bool TTaskList::HasTask(qint32 pid, const QString& number) const {
    for (const Tframemob* task : Tasks()) {
        bool ok = false;
        if (task->sPid.toInt(&ok, 10) == pid && ok && task->edtmob->text() == number)
            return true;
    }
    return false;
}

QString TTaskList::AllNumbers() const {
    QString text;
    const QList<Tframemob*> list = Tasks();
    for (qsizetype i = list.size() - 1; i >= 0; --i)
        AppendWithSeparator(text, list[i]->edtmob->text(), QStringLiteral("\r\n"));
    return text;
}

void TTaskList::TakeOff(Tframemob* task) {
    EndGuide();
    task->Detach();
    tasks.removeAll(task);
    tasksLayout->removeWidget(task);
    task->hide();
    // Removal is often asked for from a click handler of the task itself, which must return into a live frame.
    task->deleteLater();
    ScheduleSave();
}

void TTaskList::RemoveTask(Tframemob* task, const QString& action, bool quiet) {
    if (!tasks.contains(task))
        return;
    const QString number = task->edtmob->text();
    const QString params = action == ReleaseAction ? ReleaseMobileParams(number)
                                                   : AddIgnoreListParams(task->sPid, TrimBlanks(number));
    const QPair<qint64, TStoredTask> entry{task->iOrder, task->Snapshot()};
    // Off the tab first: the task polls no more while its number is being given back.
    TakeOff(task);
    if (Tasks().isEmpty())
        PluginHideWebUrl(ctx, true);
    TApiCall about;
    about.Mobiles = {number};
    about.Quiet = quiet;
    const quint64 id = ctx.ExecCMD(action, params, 0, about);
    // Nothing went out (no server, or logged out): the number is still rented, so its task comes back.
    if (id == 0) {
        CreateTask(entry.second, entry.first);
        return;
    }
    removals.insert(id, TPendingRemoval{sessionUser, {entry}, false, quiet});
}

void TTaskList::ReleaseAll() {
    TPendingRemoval removal{sessionUser, {}, false, false};
    const QList<Tframemob*> list = Tasks();
    for (const Tframemob* task : list)
        removal.Tasks << qMakePair(task->iOrder, task->Snapshot());
    for (qsizetype i = list.size() - 1; i >= 0; --i)
        TakeOff(list[i]);
    PluginHideWebUrl(ctx, true);
    const quint64 id = ctx.ExecCMD(ReleaseAction, ReleaseMobileParams(QString()), 0);
    if (id == 0) {
        for (const auto& [order, stored] : removal.Tasks)
            CreateTask(stored, order);
        return;
    }
    removals.insert(id, removal);
}

void TTaskList::HandleRemovalReply(const QString& sRtn, const TApiCall& call) {
    TReplyTip tip;
    bool gone = false;
    bool refresh = false;
    if (call.Action == ReleaseAction) {
        const TReleaseReply reply = ParseReleaseMobile(sRtn);
        tip = reply.Tip;
        refresh = reply.bRefreshAccount;
        // "not_hold": released already, so there is nothing left to bring back.
        gone = reply.bOk || reply.bNotHeld;
    } else {
        const TIgnoreReply reply = ParseIgnoreReply(sRtn);
        tip = reply.Tip;
        refresh = reply.bRefreshAccount;
        gone = reply.Count >= 0 || reply.bNotHeld;
    }
    const auto found = removals.constFind(call.Id);
    const bool quiet = found != removals.cend() && (found->Extra || found->Quiet);
    // The numbers given beyond the count were told of when they came, and a task's own release at its end is what
    // the user asked for in the settings; only a failure to free them is news.
    if (!quiet || !gone)
        ShowTip(ctx.Plugin.get(), tip.Text, true, tip.Ms);
    RemovalAnswered(call, gone);
    if (refresh && bSession && call.User == sessionUser)
        ctx.GetUserInfo();
}

void TTaskList::RemovalAnswered(const TApiCall& call, bool gone) {
    const auto found = removals.find(call.Id);
    if (found == removals.end())
        return;
    const TPendingRemoval removal = found.value();
    removals.erase(found);
    if (bSession && removal.User == sessionUser) {
        // A failed release or blacklisting brings its tasks back, in their places among the others.
        if (!gone)
            for (const auto& [order, stored] : removal.Tasks)
                CreateTask(stored, order);
        ScheduleSave();
        return;
    }
    // The user it was sent for has left: their file kept the tasks while the answer was open.
    EditTaskFile(TaskDir(), removal.User, sessionService, [&removal, gone](QList<TStoredTask>& list) {
        for (const auto& entry : removal.Tasks) {
            const TStoredTask& stored = entry.second;
            if (gone)
                list.removeIf([&stored](const TStoredTask& t) { return SameTask(t, stored); });
            else if (removal.Extra)
                list << stored;
        }
    });
}

void TTaskList::TaskPollChecked(TPollState state) {
    if (state == PollFault)
        return;
    // Recorded before the tip, which may wait for a click while other tasks' replies come in.
    PollFault = state;
    const QString text = PollStateText(state);
    lblstate->setText(text);
    lblstate->setVisible(!text.isEmpty());
    if (!text.isEmpty())
        ShowTip(ctx.Plugin.get(), text, true, 2000);
}

// ---- Tasks kept across restarts ---------------------------------------------------------

QList<TStoredTask> TTaskList::TaskSnapshots() const {
    QList<QPair<qint64, TStoredTask>> list;
    // A task that will not poll again still stands for a number the service may hold, until it is released.
    for (const Tframemob* task : Tasks())
        if (!task->Finished() || task->AgeMs() < HeldTaskKeepMs)
            list << qMakePair(task->iOrder, task->Snapshot());
    // Until the service has answered, a release or blacklisting may still fail and bring the task back.
    for (const TPendingRemoval& removal : removals)
        if (!removal.Extra && removal.User == sessionUser)
            list << removal.Tasks;
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<TStoredTask> stored;
    for (const auto& entry : list)
        stored << entry.second;
    return stored;
}

void TTaskList::ScheduleSave() {
    if (bSession && !trmsave.isActive())
        trmsave.start();
}

void TTaskList::SaveTasks() {
    trmsave.stop();
    if (!bSession)
        return;
    if (!objstore || !objstore->Save(TaskSnapshots()))
        WarnNotKept();
}

void TTaskList::WarnNotKept() {
    if (bNotKeptTold)
        return;
    bNotKeptTold = true;
    ShowMsg(Tr(u"号码任务无法保存到数据文件夹（文件夹不可写、磁盘已满，或同一帐号的另一个程序正在使用），"
               u"程序重启后这些任务将不会恢复。"),
            QString::fromUtf16(MsgCaption), MsgWarning);
}

void TTaskList::DropTasks() {
    EndGuide();
    for (Tframemob* task : Tasks()) {
        task->Detach();
        tasksLayout->removeWidget(task);
        task->hide();
        task->deleteLater();
    }
    tasks.clear();
    PluginHideWebUrl(ctx, true);
}

bool TTaskList::InFlight() const {
    if (!rents.isEmpty())
        return true;
    for (const TPendingRemoval& removal : removals)
        if (removal.User == sessionUser)
            return true;
    for (const Tframemob* task : Tasks())
        if (task->Busy())
            return true;
    return false;
}

void TTaskList::FinishSession(int waitMs) {
    if (!bSession)
        return;
    // No poll or send starts any more; those already sent may bring an SMS the service has counted as fetched.
    for (Tframemob* task : Tasks())
        task->Quiesce();
    if (InFlight()) {
        const QDeadlineTimer deadline(waitMs);
        QEventLoop loop;
        QTimer check;
        check.setInterval(10);
        connect(&check, &QTimer::timeout, &loop, [this, &loop, &deadline] {
            if (!InFlight() || deadline.hasExpired())
                loop.quit();
        });
        check.start();
        // The user's input waits: nothing may start while the session is being closed.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    SaveTasks();
}

void TTaskList::SessionEnding(const QString& nextUser, int waitMs) {
    if (!bSession || nextUser == sessionUser)
        return;
    FinishSession(waitMs);
    // The previous user's tasks wait in their file for that user's next login; replies still open for them go there.
    DropTasks();
    objstore.reset();
    trmsave.stop();
    bSession = false;
    sessionUser.clear();
}

void TTaskList::SessionStarted(const QString& user, const QString& service, const QStringList& legacy) {
    if (bSession && user == sessionUser && service == sessionService)
        return;
    SessionEnding(user, 0);
    objstore.reset();
    trmsave.stop();
    bSession = true;
    sessionUser = user;
    sessionService = service;
    objstore = std::make_unique<TTaskStore>(TaskDir(), user, service, legacy);
    const TTaskStoreOpen open = objstore->Open();
    if (!open.SetAsidePath.isEmpty()) {
        const QString text =
            open.SetAsideStatus == TTaskFileStatus::Newer
                ? Tr(u"号码任务记录由更新版本的程序写入，本程序无法读取，已另存为 %1。本次登录不恢复号码任务。")
                : Tr(u"号码任务记录已损坏或不属于本帐号，已另存为 %1。本次登录不恢复号码任务。");
        ShowMsg(text.arg(QDir::toNativeSeparators(open.SetAsidePath)), QString::fromUtf16(MsgCaption), MsgWarning);
    }
    for (const TStoredTask& stored : open.Tasks)
        CreateTask(stored, iNextOrder++);
}

void TTaskList::SuspendTasks() {
    EndGuide();
    for (Tframemob* task : Tasks())
        task->Suspend();
}

void TTaskList::ResumeTasks() {
    for (Tframemob* task : Tasks())
        task->Resume();
}

int TTaskList::WaitingCount() const {
    int n = 0;
    for (const Tframemob* task : Tasks())
        if (task->Waiting())
            ++n;
    return n;
}

QString TTaskList::ExitNote() const {
    const int n = WaitingCount();
    if (n == 0)
        return {};
    if (objstore && objstore->Owned())
        return Tr(u"还有%1个号码正在等待短信，下次登录后这些任务会自动恢复。").arg(n);
    return Tr(u"还有%1个号码正在等待短信，这些任务无法保存，退出后将不会恢复。").arg(n);
}

void TTaskList::TaskSmsReceived() {
    // The service charges on delivery; a burst of SMS brings one refresh now and at most one more afterwards.
    const qint64 now = TickCount();
    if (!bAccountRefreshed || now - iLastAccountTick >= AccountRefreshMs) {
        RefreshAccount();
        return;
    }
    if (!trmaccount.isActive())
        trmaccount.start(static_cast<int>(AccountRefreshMs - (now - iLastAccountTick)));
}

void TTaskList::RefreshAccount() {
    trmaccount.stop();
    bAccountRefreshed = true;
    iLastAccountTick = TickCount();
    ctx.ExecCMD(QStringLiteral("getUserInfos"), QString(), 0);
}

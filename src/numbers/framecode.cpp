#include "numbers/framecode.h"

#include "account/UserInfo.h"
#include "core/AppContext.h"
#include "numbers/CodeTabPlugin.h"
#include "numbers/ProjectPicker.h"
#include "numbers/RentPanel.h"
#include "numbers/TaskList.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

Tfrmcode::Tfrmcode(TAppContext& context, QWidget* parent) : QFrame(parent), ctx(context) {
    setObjectName(QStringLiteral("frmcode"));
    BuildLayout();
    connect(tasks, &TTaskList::TaskAdded, this, &Tfrmcode::TaskAdded);
}

Tfrmcode::~Tfrmcode() {
    // The task list writes its last changes while the tasks it snapshots still exist.
    delete tasks;
    tasks = nullptr;
}

void Tfrmcode::BuildLayout() {
    resize(858, 475);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* top = new QFrame(this);
    top->setObjectName(QStringLiteral("t"));
    top->setFixedHeight(92);
    auto* rows = new QVBoxLayout(top);
    rows->setContentsMargins(8, 5, 8, 5);
    rows->setSpacing(4);
    outer->addWidget(top);

    auto* pnltask = new QFrame(this);
    pnltask->setObjectName(QStringLiteral("pnltask"));
    auto* taskRow = new QHBoxLayout(pnltask);
    taskRow->setContentsMargins(0, 0, 0, 0);
    taskRow->setSpacing(0);
    outer->addWidget(pnltask, 1);

    picker = new TProjectPicker(ctx, top, pnltask);
    tasks = new TTaskList(ctx, pnltask);
    rent = new TRentPanel(ctx, *picker, *tasks, top);

    // Row 1: the project and its search, the registration link, the discount; row 2: lock mode and the region;
    // row 3: how many, which carrier, the actions on numbers, and the service's fault on the right.
    rows->addLayout(picker->Row());
    rows->addLayout(rent->FilterRow());
    rows->addLayout(rent->ActionRow());
    QLabel* banner = tasks->FaultBanner();
    banner->setParent(top);
    rent->ActionRow()->addWidget(banner);

    // The task area and, on the right, the chosen project's description.
    taskRow->addWidget(tasks->Area(), 1);
    taskRow->addWidget(picker->InfoPanel());
    // Tab reaches the task area, and the tasks in it, after the rows above, as they stand on screen.
    QWidget::setTabOrder(rent->LastControl(), tasks->Area());
}

void Tfrmcode::wheelEvent(QWheelEvent* event) {
    tasks->Area()->verticalScrollBar()->triggerAction(event->angleDelta().y() < 0
                                                          ? QAbstractSlider::SliderSingleStepAdd
                                                          : QAbstractSlider::SliderSingleStepSub);
    // Left unhandled, as the window around may want the wheel too.
    event->ignore();
}

void Tfrmcode::ShowAccount(const TUserInfo& user, bool withDiscount) {
    rent->SetMaxCount(user.MaxMobNum);
    if (withDiscount)
        picker->ShowDiscount(user.DisCount);
    if (!ctx.FavProLoaded)
        picker->GetFavProlist(0, QString());
}

void Tfrmcode::GetFavProlist(quint8 itype, const QString& keystr) {
    picker->GetFavProlist(itype, keystr);
}

void Tfrmcode::ShowWeb() {
    PluginShowWebUrl(ctx, tasks->Area(), ctx.ApiBaseUrl + QStringLiteral("info/info.html"));
}

void Tfrmcode::SetFirst(bool b) {
    if (b)
        tasks->SetGuideNext(true);
}

QList<Tframemob*> Tfrmcode::Tasks() const {
    return tasks ? tasks->Tasks() : QList<Tframemob*>();
}

void Tfrmcode::ShowTask(QWidget* task) {
    tasks->ShowTask(task);
}

void Tfrmcode::SessionStarted(const QString& user, const QString& service, const QStringList& legacy) {
    tasks->SessionStarted(user, service, legacy);
}

void Tfrmcode::SessionEnding(const QString& nextUser, int waitMs) {
    tasks->SessionEnding(nextUser, waitMs);
}

void Tfrmcode::FinishSession(int waitMs) {
    tasks->FinishSession(waitMs);
}

int Tfrmcode::WaitingCount() const {
    return tasks->WaitingCount();
}

QString Tfrmcode::ExitNote() const {
    return tasks->ExitNote();
}

void Tfrmcode::SaveTasks() {
    tasks->SaveTasks();
}

void Tfrmcode::SuspendTasks() {
    tasks->SuspendTasks();
}

void Tfrmcode::ResumeTasks() {
    tasks->ResumeTasks();
}

void Tfrmcode::EndGuide() {
    tasks->EndGuide();
}

#pragma once

#include "core/ApiCall.h"
#include "numbers/NumberReplies.h"
#include "numbers/PollState.h"
#include "numbers/ProjectList.h"
#include "numbers/TaskStore.h"
#include "numbers/frmmobtask.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QWidget;
class TAppContext;

// The code tab's rented numbers: one task frame per number, newest first, the task file that keeps them across
// restarts, the rents and removals sent for them, and the banner that tells of a fault of the service. Every reply is
// settled against the request it answers: a rent's numbers go to the user who paid for them, a removal succeeds or
// fails by its own reply, and a reply that comes after its session ended goes to that user's file.
class TTaskList final : public QObject {
    Q_OBJECT
public:
    // The task area and the banner are made inside tab, which lays them out.
    TTaskList(TAppContext& context, QWidget* tab);
    ~TTaskList() override;
    Q_DISABLE_COPY_MOVE(TTaskList)

    QScrollArea* Area() const { return sbbox; }
    QLabel* FaultBanner() const { return lblstate; }

    // ---- Renting ----
    // Asks for numbers of project; the reply's numbers become tasks of whoever sent it.
    void Rent(const TGetInfoRequest& request, const TFavPro& project);
    // Whether the next rented number gets the first-use guide.
    void SetGuideNext(bool on) { bGuideNext = on; }
    bool GuideNext() const { return bGuideNext; }

    // ---- Tasks ----
    // Adds the task of a rented number, newest, with the first-use guide when it is due.
    Tframemob* AddTask(const TStoredTask& stored);
    // The task frames in the order they were created; removed ones are gone from it at once.
    QList<Tframemob*> Tasks() const;
    // Scrolls the task area until task (one of this list's) is in view.
    void ShowTask(QWidget* task);
    // A task of project pid already has this number.
    bool HasTask(qint32 pid, const QString& number) const;
    // Every number, oldest first, one a line; empty when there is none.
    QString AllNumbers() const;
    // 释放所有: every task leaves at once, and every number of the account is released.
    void ReleaseAll();

    // ---- Sessions ----
    // A login of user on service succeeded. The same user keeps the tasks as they are; another user's tasks are
    // finished first (FinishSession) and leave, and this user's open tasks come back from their file, which is taken
    // over from the names in legacy when it does not exist yet.
    void SessionStarted(const QString& user, const QString& service, const QStringList& legacy = {});
    // nextUser is about to log in: when that is another user, the current tasks are finished (FinishSession, at most
    // waitMs) and leave the tab; they wait in their file. Nothing changes for the same user.
    void SessionEnding(const QString& nextUser, int waitMs);
    // Polls, rents and removals already sent get at most waitMs in all to come back, with no new poll started; what
    // they bring is kept, and the task file is written. Called before another user's login and at the end.
    void FinishSession(int waitMs);
    // The session lapsed: every task waits for the next login (see Tframemob::Suspend); tasks added meanwhile too.
    void SuspendTasks();
    // The next login of the same user: the tasks poll on.
    void ResumeTasks();
    // Closes the first-use guide for good, wherever it stands.
    void EndGuide();
    // Tasks that still wait for their SMS.
    int WaitingCount() const;
    // The line the exit question adds about the tasks still waiting; empty when none waits.
    QString ExitNote() const;
    // Writes the task file now, if anything changed since it was last written.
    void SaveTasks();
    // The task files' folder; DataDir() unless a test names another.
    void SetTaskDir(const QString& dir) { sTaskDir = dir; }
    QString TaskDir() const;

    // Account refreshes for arriving SMS are at least this far apart.
    static constexpr qint64 AccountRefreshMs = 3000;
    // How long after its rent a task that will not poll again is kept in the task file: until it is released the
    // service may still hold its number, and the task lets the user give it back; a day is far beyond any hold.
    static constexpr qint64 HeldTaskKeepMs = 24LL * 60 * 60 * 1000;
    // Fires the refresh held back by that interval.
    QTimer& AccountRefreshTimer() { return trmaccount; }

signals:
    // A task frame was added and is shown.
    void TaskAdded(Tframemob* task);

private:
    // A rent sent and not yet answered: what the tasks of its numbers are made of.
    struct TRentOrder {
        TFavPro Project;
        bool Lock = false;
        int Count = 1;
    };
    // A release or blacklisting sent for these tasks, awaiting the service's answer; each task with its place.
    struct TPendingRemoval {
        QString User;
        QList<QPair<qint64, TStoredTask>> Tasks;
        // Numbers the service gave beyond the count asked for: released without a word unless that fails.
        bool Extra = false;
        // Released by itself at the task's end: no word either unless it fails.
        bool Quiet = false;
    };

    void BuildArea(QWidget* tab);
    void HandleRentReply(const QString& reply, const TApiCall& call);
    void HandleRemovalReply(const QString& reply, const TApiCall& call);
    void RemovalAnswered(const TApiCall& call, bool gone);
    // Sends the release or blacklisting of task and takes it off the tab; quiet: without the busy display and, when it
    // succeeds, without a tip.
    void RemoveTask(Tframemob* task, const QString& action, bool quiet = false);
    // Tab visits task's controls after those of the newer task above it, or first after the task area.
    void LinkTabOrder(Tframemob* task);
    void ReleaseExtra(const QStringList& numbers, const TRentOrder& order, const TApiCall& rent);
    TStoredTask NewTask(const QString& number, const TRentOrder& order) const;
    // restore: the task comes back as it was (its SMS, codes, send state and age); otherwise it is new.
    Tframemob* CreateTask(const TStoredTask& stored, qint64 order, bool restore = true);
    void TakeOff(Tframemob* task);
    void DropTasks();
    void TaskPollChecked(TPollState state);
    void ScheduleSave();
    void WarnNotKept();
    void TaskSmsReceived();
    void RefreshAccount();
    QList<TStoredTask> TaskSnapshots() const;
    bool InFlight() const;

    TAppContext& ctx;
    QScrollArea* sbbox = nullptr;
    QWidget* tasksArea = nullptr;
    QVBoxLayout* tasksLayout = nullptr;
    QLabel* lblstate = nullptr;
    QList<QPointer<Tframemob>> tasks;
    QHash<quint64, TRentOrder> rents;
    QHash<quint64, TPendingRemoval> removals;
    std::unique_ptr<TTaskStore> objstore;
    QString sTaskDir;
    QString sessionUser;
    QString sessionService;
    bool bSession = false;
    bool bNotKeptTold = false;
    bool bBatch = false;
    bool bGuideNext = false;
    QTimer trmsave;
    QTimer trmaccount;
    qint64 iLastAccountTick = 0;
    qint64 iNextOrder = 0;
    int iMaxID = 0;
    bool bAccountRefreshed = false;
    // The task the first-use guide points at while it stands.
    QPointer<Tframemob> guided;
    // The fault of the service last told, Answered when none.
    TPollState PollFault = TPollState::Answered;
};

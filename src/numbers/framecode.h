#pragma once

#include "numbers/PollState.h"
#include "numbers/ProjectList.h"
#include "numbers/TaskStore.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class TAppContext;
class TUserInfo;
class TLinkLabel;
class TProCity;
class TTaskStore;
class TUpDown;
class Tframemob;

// The code tab: the project picker with its search and information panel, the region and carrier filters,
// renting numbers, and the task area with one task frame per rented number, newest first.
class Tfrmcode final : public QFrame {
    Q_OBJECT
public:
    explicit Tfrmcode(TAppContext& context, QWidget* parent = nullptr);
    ~Tfrmcode() override;
    Q_DISABLE_COPY_MOVE(Tfrmcode)

    TAppContext& Context() const { return ctx; }

    // ---- Account figures ----
    // New figures of the account: the count control never offers more than ten numbers or the account's limit;
    // the discount is shown beside the project when the reply had one; the project list is asked for once.
    void ShowAccount(const TUserInfo& user, bool withDiscount);

    // ---- Projects ----
    // Asks for the project list: type 0 with an empty key lists the favourites, type 1 searches by key.
    void GetFavProlist(quint8 itype, const QString& keystr);
    // The "getfavpro" reply.
    void getfavpro(const QString& sRtn);
    void ClearProjects();
    void btnsearchClick();
    // The user chose an entry of the project combo.
    void cboproChange();
    void linklblClick();
    void Label7Click();
    // The service's information page in the task area, through the plug-in.
    void ShowWeb();
    // true arms the first-use guide for the next rented number; false does nothing.
    void SetFirst(bool b);

    // ---- Region filters ----
    void FillProvinces();
    void cbproChange();
    int SelectedProvinceId() const;
    int SelectedCityId() const;

    // ---- Numbers and tasks ----
    void btngetClick();
    void btngetoneClick();
    void RequestNumbers(const QString& mobile);
    // The "getinfo" reply.
    void getMobilenum(const QString& sRtn);
    void AddTask(const QString& number, bool lock, bool guide);
    void DelFrame(const QString& fname);
    void FreeAllTasks();
    void btnfreeClick();
    void Button1Click();
    void edtnumExit();
    // A task's poll reply: a fault of the service is told once, however many tasks meet it, and the tab shows it
    // until a reply shows the service well again.
    void TaskPollChecked(TPollState state);
    // The task frames in the order they were created; removed ones are gone from it at once.
    QList<Tframemob*> Tasks() const;
    // Scrolls the task area until task (one of this tab's) is in view.
    void ShowTask(QWidget* task);
    // The reply to releasing numbers ("ReleaseMobile") or blacklisting one ("addIgnoreList"): its tip, and the
    // account figures again when it went through.
    void HandleReleaseReply(const QString& cmd, const QString& sRtn);
    // The loaded project the combo points at, or nullptr for the summary line, "暂无记录" or a stale choice.
    const TFavPro* ChosenProject() const;

    // ---- Tasks kept across restarts ----
    // A login of user on server succeeded. The same user on the same server keeps the tasks as they are; any other
    // session's tasks leave the tab and stop polling (they wait in their own file), and this user's open tasks come
    // back from theirs.
    void SessionStarted(const QString& user, const QString& server);
    // The reply to a release ("ReleaseMobile", 释放所有 included) or a blacklisting ("addIgnoreList") the tab asked
    // for; on failure the tasks it removed come back as they were. Replies of one action are taken in the order the
    // requests went out.
    void RemovalAnswered(const QString& action, bool ok);
    // Tasks that still wait for their SMS.
    int WaitingCount() const;
    // The line the exit question adds about the tasks still waiting; empty when none waits.
    QString ExitNote() const;
    // Writes the task file now, if anything changed since it was last written.
    void SaveTasks();
    // The task file's folder; DataDir() unless a test names another.
    QString sTaskDir;
    // Account refreshes for arriving SMS are at least this far apart.
    static constexpr qint64 AccountRefreshMs = 3000;
    // Fires the refresh held back by the interval above.
    QTimer trmaccount;

    QList<TFavPro> SLCbo;
    TFavPro CurPro;
    quint8 itip1 = 0;
    std::unique_ptr<TProCity> objpc;
    qint32 iMaxID = 0;
    // The fault of the service last told, Answered when none.
    TPollState PollFault = TPollState::Answered;

    QFrame* t = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* cbopro = nullptr;
    QLineEdit* edtkey = nullptr;
    QPushButton* btnsearch = nullptr;
    TLinkLabel* imglink = nullptr;
    TLinkLabel* linklbl = nullptr;
    QLabel* lblzk = nullptr;
    TLinkLabel* Label7 = nullptr;
    QCheckBox* chklock = nullptr;
    QLabel* Label4 = nullptr;
    QComboBox* cbpro = nullptr;
    QLabel* Label5 = nullptr;
    QComboBox* cbcity = nullptr;
    QLabel* Label6 = nullptr;
    QComboBox* cbways = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* edtnum = nullptr;
    TUpDown* upnum = nullptr;
    QLabel* Label3 = nullptr;
    QComboBox* cbocr = nullptr;
    QPushButton* btnget = nullptr;
    QPushButton* btnfree = nullptr;
    QPushButton* btngetone = nullptr;
    QPushButton* Button1 = nullptr;
    QLabel* lblstate = nullptr;
    QFrame* pnltask = nullptr;
    QScrollArea* sbbox = nullptr;
    QFrame* Panel1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* lblinfo = nullptr;

signals:
    // A task frame was added and is shown.
    void TaskAdded(Tframemob* task);

protected:
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    void RemoveTask(Tframemob* task);
    void FreeNum(const QString& selmob);
    // order: the task's place among the others; a new task's is after all of them.
    Tframemob* CreateTask(const QString& number, qint32 pid, const QString& pname, int protype, const QString& recv,
                          bool lock, qint64 order);
    void RestoreTask(const TStoredTask& stored, qint64 order);
    void DropTasks();
    void ScheduleSave();
    void WarnNotKept();
    void TaskSmsReceived();
    void RefreshAccount();
    QList<TStoredTask> TaskSnapshots() const;

    // A release or blacklisting sent for these tasks, awaiting the service's answer.
    struct TPendingRemoval {
        QString action;
        QList<QPair<qint64, TStoredTask>> tasks;
    };

    TAppContext& ctx;
    QWidget* tasksArea = nullptr;
    QVBoxLayout* tasksLayout = nullptr;
    QList<QPointer<Tframemob>> tasks;
    QMetaObject::Connection getOneDone;
    std::unique_ptr<TTaskStore> objstore;
    QString sessionUser;
    QString sessionServer;
    bool bSession = false;
    bool bNotKeptTold = false;
    bool bBatch = false;
    QTimer trmsave;
    qint64 iLastAccountTick = 0;
    qint64 iNextOrder = 0;
    bool bAccountRefreshed = false;
    QList<TPendingRemoval> pendingRemovals;
};

// The tips of a project choice that is missing or stale; true when a loaded project is chosen, and when there is
// no code tab at all.
bool CheckProjectSelected(const Tfrmcode* code);
// False, with its tip, when a task of the chosen project already has this number. With no project chosen there
// is nothing to compare with, and the number passes.
bool CheckTaskUnique(const Tfrmcode* code, const QString& number);

#pragma once

#include "numbers/frmmobtask.h"

#include <QFrame>
#include <QList>
#include <QString>
#include <QStringList>

class QWheelEvent;
class TAppContext;
class TProjectPicker;
class TRentPanel;
class TTaskList;
class TUserInfo;

// The code tab: the project picker above, the rent panel below it, and the task list with one task frame per rented
// number, newest first. The tab only lays its three parts out and wires them to each other and to the window.
class Tfrmcode final : public QFrame {
    Q_OBJECT
public:
    explicit Tfrmcode(TAppContext& context, QWidget* parent = nullptr);
    ~Tfrmcode() override;
    Q_DISABLE_COPY_MOVE(Tfrmcode)

    TAppContext& Context() const { return ctx; }
    TProjectPicker& Picker() const { return *picker; }
    TRentPanel& RentPanel() const { return *rent; }
    TTaskList& TaskList() const { return *tasks; }

    // New figures of the account: the count control never offers more than ten numbers or the account's limit;
    // the discount is shown beside the project when the reply had one; the project list is asked for once.
    void ShowAccount(const TUserInfo& user, bool withDiscount);
    // Asks for the project list: type 0 with an empty key lists the favourites, type 1 searches by key.
    void GetFavProlist(quint8 itype, const QString& keystr);
    // The service's information page in the task area, through the plug-in.
    void ShowWeb();
    // true arms the first-use guide for the next rented number; false does nothing.
    void SetFirst(bool b);

    // The task frames in the order they were created; removed ones are gone from it at once.
    QList<Tframemob*> Tasks() const;
    // Scrolls the task area until task (one of this tab's) is in view.
    void ShowTask(QWidget* task);

    // Sessions and the task file: see TTaskList.
    void SessionStarted(const QString& user, const QString& service, const QStringList& legacy = {});
    void SessionEnding(const QString& nextUser, int waitMs);
    void FinishSession(int waitMs);
    int WaitingCount() const;
    QString ExitNote() const;
    void SaveTasks();
    void SuspendTasks();
    void ResumeTasks();
    void EndGuide();

signals:
    // A task frame was added and is shown.
    void TaskAdded(Tframemob* task);

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    void BuildLayout();

    TAppContext& ctx;
    TProjectPicker* picker = nullptr;
    TTaskList* tasks = nullptr;
    TRentPanel* rent = nullptr;
};

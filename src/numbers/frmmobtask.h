#pragma once

#include "numbers/PollState.h"
#include "numbers/TaskStore.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTimer>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class TAppContext;
class TGetHttp;
class TLinkLabel;

// Frame heights by project type: receive only, send only, receive and send.
inline constexpr int TaskHeightRecv = 74;
inline constexpr int TaskHeightSend = 104;
inline constexpr int TaskHeightBoth = 135;

// One rented number: polls the server for its SMS on its own timer, shows the SMS and each code found in it,
// copies number, text and code with one click, sends an SMS from the number and follows its delivery, and
// releases or blacklists the number. Its requests are its own, one at a time, and never pass through the
// main window's reply handling.
class Tframemob final : public QFrame {
    Q_OBJECT
public:
    explicit Tframemob(TAppContext& context, QWidget* parent = nullptr);
    ~Tframemob() override;
    Q_DISABLE_COPY_MOVE(Tframemob)

    // Hides what the project's type does not use and sets the frame's height; a send-only task never polls.
    void HideSend(quint8 itype);
    // The receiving numbers, "," separated; the first is preselected.
    void SetRecvMob(const QString& sMob);

    // The code tab removes the task: no timer of it fires again and its request in flight is abandoned, so
    // no reply reaches it; it is destroyed on the next turn of the event loop.
    void Detach();
    // The session is closing: no poll or send starts any more, but a request already sent is still answered here,
    // since the service may have counted its SMS as fetched.
    void Quiesce();
    // The session lapsed: the task waits for the next login without polling or sending, and its five minutes stand
    // still meanwhile. A request already sent is still answered here.
    void Suspend();
    // The next login of the same user: the task polls again at once (or ends, when its time is over) and an SMS
    // whose submission the lapse refused is submitted again.
    void Resume();
    bool Suspended() const { return bSuspended; }
    // The poll time was changed: a wait for it now lasts the new time, counted from when it began.
    void CodeTimeChanged();
    // Milliseconds of the task's five minutes used so far; a lapse does not count.
    qint64 AgeMs() const;
    // The controls that take the keyboard focus, in the order Tab visits them.
    QList<QWidget*> FocusChain() const;

    // Events.
    void trmgetTimer();
    void lblgetClick();
    void edtmobClick();
    void Memo1Click();
    void pnlcodeClick();
    void CodeLabelClick(QLabel* label);
    // The code label turns red: its code went to the clipboard.
    void ShowCodeCopied(QLabel* label);
    void btnsendClick();
    void tmrsendTimer();
    void Label3Click();
    void Label5Click();

    // What the task file keeps of this task, and the task made again from it: the SMS, codes and send state come
    // back as they were; a task still inside its five minutes polls on its old schedule, an older one polls once
    // more at once, so a code that arrived meanwhile is shown, and then ends. The number, project and lock mode are
    // set by the code tab first.
    TStoredTask Snapshot() const;
    void Restore(const TStoredTask& stored);
    // The task will never poll again: it ended, or it got its SMS (or only sends) and its five minutes are over.
    // Such a task stays on screen, and in the task file while the service may still hold its number.
    bool Finished() const;
    // Still waiting for an SMS: it polls (or will) and is neither ended nor done with its SMS.
    bool Waiting() const;

    // The code labels in arrival order.
    QList<QLabel*> CodeLabels() const { return codeLabels; }
    // A request of this task is in flight.
    bool Busy() const { return !objhttp.isNull(); }

    qint64 iStartTick = 0;
    quint8 protype = 2;
    bool bshowtip = false;
    // Where the first-use guide stands while bshowtip: 0 at the number, 1 at the SMS text, 2 at the code box.
    int iGuideStep = 0;
    bool block = false;
    QString sPid;
    // Set while the code tab removes the task; a marked task never polls again.
    int Tag = 0;
    // The counters and flags that ride on components: polls made, SMS shown, SMS submitted, status polls made.
    int iPollCount = 0;
    bool bSmsShown = false;
    bool bSubmitted = false;
    // A submission that waits for the task's request slot.
    QString sPendingSend;
    int iStatusCount = 0;
    // Polls in a row that got no reply at all, and what the last poll that told anything said about the service.
    int iFailedPolls = 0;
    TPollState LastPollState = TPollState::Answered;
    // The task's place among the code tab's tasks, in the order they were rented.
    qint64 iOrder = 0;
    // The task ended at the end of its five minutes.
    bool bEnded = false;
    // The SMS texts shown, oldest first.
    QStringList SLSms;
    // The receiver and text of the submitted SMS.
    QString sSendRecv;
    QString sSendText;

    QGroupBox* gb = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* edtmob = nullptr;
    TLinkLabel* Label3 = nullptr;
    TLinkLabel* Label5 = nullptr;
    TLinkLabel* lblget = nullptr;
    // The send row (Label6 to btnsend) exists only for projects that send; nullptr for receive-only ones.
    QLabel* Label6 = nullptr;
    QComboBox* cborecv = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* edtsms = nullptr;
    QPushButton* btnsend = nullptr;
    QLabel* Label2 = nullptr;
    QFrame* pnlcode = nullptr;
    QLabel* lbltip = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QTimer trmget;
    QTimer tmrsend;

signals:
    // The user asked to release ("ReleaseMobile") or blacklist ("addIgnoreList") the number; the code tab sends it
    // and removes the task.
    void RemovalWanted(const QString& action);
    // A request of the task exists and is about to start; a receiver connected to its Done here hears the reply
    // before the task does. Nothing in the program listens; the task benchmark times the code labels with it.
    void TaskRequestCreated(TGetHttp* request);
    // What the task's polls say about the service changed; the code tab tells the user of a fault once.
    void PollChecked(TPollState state);
    // A code was found in an SMS of this task and its label added.
    void CodeArrived(const QString& mobile, const QString& project, const QString& code);
    // An SMS arrived in which no code was found (or extraction is off).
    void SmsWithoutCode(const QString& mobile, const QString& project, const QString& sms);
    // The task ended without an SMS and the settings ask for its number to be given back by itself.
    void AutoReleaseWanted();
    // An SMS arrived: the service has charged for it.
    void SmsReceived();
    // What the task file keeps of the task changed: an SMS, the send state, or its end.
    void Changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildLayout();
    void BuildSendRow();
    bool StartTaskRequest(const QString& cmd, const QString& params);
    void TaskRequestDone(TGetHttp* request);
    void PollSms();
    // proxyFault: the request failed at the proxy (TGetHttp::sProxyFault).
    void HandlePollReply(const QString& reply, const QString& proxyFault = QString());
    void AddCodeLabel(const QString& code, bool announce = true);
    void EndTask();
    void PollSendStatus();
    void HandleSendReply(const QString& reply);
    void HandleStatusReply(const QString& reply);
    int CodeTimeMs() const;
    // Starts timer on the poll time and remembers when, so that a new poll time applies to the wait.
    void StartWait(QTimer& timer, QElapsedTimer& since);
    // The task's end as it shows: the poll link, the memo's closing lines and the code box.
    void ShowEnded();
    // What the code box says while it has no code label.
    void ShowCodeState();
    bool HandleLoginError(const QString& cmd, const QString& reply);

    TAppContext& ctx;
    QVBoxLayout* bodyLayout = nullptr;
    QPointer<TGetHttp> objhttp;
    QList<QLabel*> codeLabels;
    // The session the request in flight was signed for: a "login_error" it brings speaks of that session only.
    QString sRequestUser;
    QString sRequestToken;
    // The parameters of the last SMS submitted, sent again after a lapse refused them.
    QString sLastSend;
    bool bSuspended = false;
    qint64 iSuspendTick = 0;
    // The send-status polls were running when the session lapsed.
    bool bResumeStatus = false;
    // Since when each timer waits the poll time; invalid while it waits the retry time or nothing.
    QElapsedTimer pollWait;
    QElapsedTimer sendWait;
};

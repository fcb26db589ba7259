#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class TSysInfo;

// A transient tip shown centred; Ms is its display time, 0 when nothing is to be shown.
struct TReplyTip {
    QString Text;
    int Ms = 0;
};

// ---- Renting numbers ("getinfo") ----

// The inputs of one get-numbers request as the code tab holds them.
struct TGetInfoRequest {
    qint32 PID = 0;
    bool bLock = false;
    // The count edit's text.
    QString CountText;
    // One particular number as typed, or empty for any numbers.
    QString Mobile;
    // Carrier index, province id, city id and the include (0) / exclude (1) index.
    int cr = 0;
    int pr = 0;
    int cy = 0;
    int way = 0;
};

// The count sent: the count text as a decimal integer, 1 when that is not above 0 or when one
// particular number is asked for.
int GetInfoSize(const QString& countText, const QString& mobile);
// The parameter text of "getinfo"; the number goes unchanged, the request encodes the whole URL.
QString GetInfoParams(const TGetInfoRequest& request);
// The count edit's text once it loses focus: "1" when it is not above 0, else as typed. A count above the limit is
// never cut down: the rent refuses it with CountLimitTip, so the user decides what to rent.
QString CountTextOnExit(const QString& text);
// The count typed is above maximum.
bool CountAboveLimit(const QString& text, int maximum);
// The tip that refuses a count above maximum.
QString CountLimitTip(int maximum);

enum class TGetInfoOutcome {
    Numbers,         // numbers were rented (possibly none, as in "|x")
    Message,         // the server's own message
    MaxCount,        // "max_count_disable"
    NoData,          // "no_data"
    MobileNotExists, // "mobile_notexists"
    MobileBusy,      // "mobile_busy"
    Error            // anything else, the empty reply of a failed request included
};

struct TGetInfoReply {
    TGetInfoOutcome Outcome = TGetInfoOutcome::Error;
    TReplyTip Tip;
    // One task per entry, in reply order; the guide goes on the last one.
    QStringList Numbers;
    // Renting changes the account's figures, so they are asked for again.
    bool bRefreshAccount = false;
};

TGetInfoReply ParseGetInfo(const QString& reply);

// ---- Polling for the SMS ("getVcodeAndHoldMobilenum") ----

// A task ends at its first tick this long after it was created.
inline constexpr qint64 TaskLifeMs = 300000;
// The poll timer's interval while a poll is in flight, so a slow reply gets one more tick.
inline constexpr int PollRetryMs = 10000;

QString PollSmsParams(const QString& sPid, const QString& mobile);
// The poll link's caption for the given poll count.
QString PollCaption(int counter);
// True once TaskLifeMs or more have passed; a clock that went back never ends the task.
bool IsTaskOver(qint64 iStartTick, qint64 nowTick);
// The lines appended to the SMS memo when the task ends.
QStringList TaskEndLines();

struct TPollReply {
    // An SMS came; otherwise nothing is shown and only bRestartPoll matters.
    bool bSms = false;
    QString SmsText;
    // The code found in SmsText; empty when extraction is off or found nothing.
    QString Code;
    // The poll link shows "已获取" and is disabled.
    bool bReceived = false;
    // Start the poll timer again (interval GetCodeTime seconds).
    bool bRestartPoll = false;
};

// bLock: the task keeps polling after an SMS. bRemoving: the task is being removed and must never
// poll again. Extraction follows sysInfo's AutoGetCode, keywords and CodeType.
TPollReply ParsePollReply(const QString& reply, bool bLock, bool bRemoving, const TSysInfo& sysInfo);

// ---- Sending an SMS ("sendSms", "getSmsStatus") ----

// The content is percent-encoded from UTF-8 (a blank as "%20"); the other values go unchanged, as
// a task's requests are not encoded as a whole.
QString SendSmsParams(const QString& sPid, const QString& mobile, const QString& recv, const QString& content);
QString PollSendStatusParams(const QString& sPid, const QString& mobile);
// The send button's caption for the given status poll count.
QString SendStatusCaption(int counter);

struct TSendReply {
    bool bOk = false;
    TReplyTip Tip;
    // A refused submission stops the status polling until the user clicks again.
    bool bStopStatusTimer = false;
};

TSendReply ParseSendReply(const QString& reply);

enum class TSmsState { Sending, Succ, Fail, Other };
enum class TTimerAction { Start, Stop, Keep };

struct TStatusReply {
    TSmsState State = TSmsState::Other;
    // The send button's new caption; empty leaves it as it is.
    QString Caption;
    bool bDisableSend = false;
    // What happens to the send timer after its interval was set back to GetCodeTime seconds.
    TTimerAction Timer = TTimerAction::Start;
};

TStatusReply ParseStatusReply(const QString& reply);

// ---- Release and blacklist ("ReleaseMobile", "addIgnoreList") ----

// An empty number asks the server to release every number of the account.
QString ReleaseMobileParams(const QString& selmob);
QString AddIgnoreListParams(const QString& pid, const QString& mob);

// The tip for a release or blacklisting answered "not_hold": the account no longer holds the number.
QString NotHeldTip();

struct TReleaseReply {
    bool bOk = false;
    // "not_hold": the number was released already; its task goes as after a release.
    bool bNotHeld = false;
    TReplyTip Tip;
    bool bRefreshAccount = false;
};

TReleaseReply ParseReleaseMobile(const QString& reply);

struct TIgnoreReply {
    // Numbers blacklisted; -1 when the reply is not a decimal integer of 0 or more.
    qint32 Count = -1;
    // "not_hold": the number was released already; its task goes as after a release.
    bool bNotHeld = false;
    TReplyTip Tip;
    bool bRefreshAccount = false;
};

TIgnoreReply ParseIgnoreReply(const QString& reply);

#include "numbers/NumberReplies.h"

#include "core/ApiDispatch.h"
#include "core/Global.h"
#include "extract/structutil.h"
#include "numbers/ProjectList.h"
#include "platform/SplitText.h"

#include <optional>

namespace {

// Decimal text as the edits and the server write it; anything else, out-of-range values included,
// gives fallback.
qint32 ReadInt(const QString& text, qint32 fallback) {
    bool ok = false;
    const qint32 v = text.toInt(&ok, 10);
    return ok ? v : fallback;
}

QString PidMobileParams(const QString& sPid, const QString& mobile) {
    return QStringLiteral("pid=") + sPid + QStringLiteral("&mobile=") + mobile;
}

// A reply as the loose split reads it: a NUL ends it.
QStringView UpToNul(const QString& reply) {
    const qsizetype nul = reply.indexOf(QChar(u'\0'));
    return nul >= 0 ? QStringView(reply).left(nul) : QStringView(reply);
}

// The content of text when it is exactly one double-quoted field, blanks around it allowed, with doubled quotes
// undone; nullopt for any other text.
std::optional<QString> UnquotedField(const QString& whole) {
    const QString text = TrimBlanks(whole);
    const qsizetype last = text.size();
    if (last < 2 || text.front() != u'"' || text.back() != u'"')
        return std::nullopt;
    QString field;
    for (qsizetype p = 1; p < last; ++p) {
        if (text[p] != u'"') {
            field += text[p];
            continue;
        }
        if (p == last - 1)
            return field;
        if (text[p + 1] != u'"')
            return std::nullopt; // the field closes before the text ends
        field += u'"';
        ++p;
    }
    return std::nullopt; // the last quote was the second of a doubled pair: the field never closes
}

// The text a reply carries after its first "|", whole: its blanks and further bars are the sender's. Line breaks
// go; other control characters become blanks, so they neither show nor join the digits on either side of them.
QString TextAfterBar(const QString& reply) {
    const QStringView whole = UpToNul(reply);
    const qsizetype bar = whole.indexOf(u'|');
    if (bar < 0)
        return QString();
    QString text = whole.mid(bar + 1).toString();
    text.remove(u'\n');
    text.remove(u'\r');
    if (std::optional<QString> field = UnquotedField(text))
        text = std::move(*field);
    for (QChar& c : text)
        if (c.category() == QChar::Other_Control)
            c = u' ';
    return text;
}

} // namespace

int GetInfoSize(const QString& countText, const QString& mobile) {
    if (!TrimBlanks(mobile).isEmpty())
        return 1;
    const qint32 n = ReadInt(countText, 0);
    return n > 0 ? n : 1;
}

QString GetInfoParams(const TGetInfoRequest& request) {
    return QStringLiteral("pid=%1&lock=%2&size=%3&mobile=")
               .arg(request.PID)
               .arg(request.bLock ? QStringLiteral("1") : QStringLiteral("0"))
               .arg(GetInfoSize(request.CountText, request.Mobile)) +
           request.Mobile +
           QStringLiteral("&cr=%1&pr=%2&cy=%3&way=%4").arg(request.cr).arg(request.pr).arg(request.cy).arg(request.way);
}

QString CountTextOnExit(const QString& text) {
    return ReadInt(text, 0) <= 0 ? QStringLiteral("1") : text;
}

bool CountAboveLimit(const QString& text, int maximum) {
    return ReadInt(text, 0) > maximum;
}

QString CountLimitTip(int maximum) {
    return QStringLiteral("获取数量不能超过%1个，请重新输入！").arg(maximum);
}

TGetInfoReply ParseGetInfo(const QString& reply) {
    TGetInfoReply r;
    // A blank also ends a loose field, so without this check a reply such as an error page's
    // "Server Error" would read as two fields and rent a number called "Server".
    const QStringList fields = reply.contains(u'|') ? SplitDelimited(reply, u'|') : QStringList{reply};
    if (fields.size() < 2) {
        struct TToken {
            TServiceToken Token;
            TGetInfoOutcome Outcome;
            const char16_t* Tip;
        };
        static constexpr TToken tokens[] = {
            {TServiceToken::MaxCount, TGetInfoOutcome::MaxCount,
             u"已达到最大号码获取数：任务结束后号码仍被占用，请点击“释放号码”或“释放所有”释放号码后再获取"},
            {TServiceToken::NoData, TGetInfoOutcome::NoData,
             u"此项目系统暂时缺号，请联系客服或者稍后再试，系统不定时更新号码! "},
            {TServiceToken::MobileNotExists, TGetInfoOutcome::MobileNotExists, u"指定的号码不存在于系统中！"},
            {TServiceToken::MobileBusy, TGetInfoOutcome::MobileBusy, u"指定的号码繁忙，请稍后再试！！"},
        };
        const TServiceToken token = ServiceToken(reply);
        for (const TToken& t : tokens) {
            if (token == t.Token) {
                r.Outcome = t.Outcome;
                r.Tip = {QString::fromUtf16(t.Tip), 2000};
                return r;
            }
        }
        r.Outcome = TGetInfoOutcome::Error;
        r.Tip = {QStringLiteral("获取号码发生了错误，请稍后再试！"), 1000};
        return r;
    }
    if (fields[0] == QStringLiteral("message")) {
        r.Outcome = TGetInfoOutcome::Message;
        r.Tip = {TextAfterBar(reply), 1000};
        return r;
    }
    // An error page, or an error token with a "|" after it, never rents a number.
    if (IsFailureReply(reply)) {
        r.Outcome = TGetInfoOutcome::Error;
        r.Tip = {QStringLiteral("获取号码发生了错误，请稍后再试！"), 1000};
        return r;
    }
    r.Outcome = TGetInfoOutcome::Numbers;
    r.bRefreshAccount = true;
    // A blank entry would make a task without a number, and releasing that task would send an
    // empty number, which releases every number of the account.
    for (const QString& number : SplitDelimited(fields[0], u';'))
        if (!TrimBlanks(number).isEmpty())
            r.Numbers << number;
    return r;
}

QString PollSmsParams(const QString& sPid, const QString& mobile) {
    return PidMobileParams(sPid, mobile);
}

QString PollCaption(int counter) {
    return QStringLiteral("第%1次获取中").arg(counter);
}

bool IsTaskOver(qint64 iStartTick, qint64 nowTick) {
    if (nowTick < iStartTick)
        return false;
    // Unsigned, so ticks far apart cannot overflow the difference.
    return static_cast<quint64>(nowTick) - static_cast<quint64>(iStartTick) >= static_cast<quint64>(TaskLifeMs);
}

QStringList TaskEndLines() {
    const QString rule(26, u'-');
    return {rule, QStringLiteral("任务已结束"), rule};
}

TPollReply ParsePollReply(const QString& reply, bool bLock, bool bRemoving, const TSysInfo& sysInfo) {
    TPollReply r;
    QString text = reply;
    text.remove(u'\n');
    text.remove(u'\r');
    // Without a "|" the reply is a token or a failure, even when blanks would split it loosely.
    const QStringList fields = text.contains(u'|') ? SplitDelimited(text, u'|') : QStringList();
    // An error page served with a "|" in its title, or a token such as "login_error|1", is no SMS.
    if (fields.size() < 2 || IsFailureReply(text)) {
        r.bRestartPoll = !bRemoving;
        return r;
    }
    r.bSms = true;
    r.bReceived = !bLock;
    r.SmsText = TextAfterBar(reply);
    if (sysInfo.AutoGetCode)
        r.Code = sysInfo.GetCodeBySms(r.SmsText);
    // A task being removed never polls again, in lock mode neither.
    r.bRestartPoll = bLock && !bRemoving;
    return r;
}

QString SendSmsParams(const QString& sPid, const QString& mobile, const QString& recv, const QString& content) {
    return PidMobileParams(sPid, mobile) + QStringLiteral("&recv=") + recv + QStringLiteral("&content=") +
           FormUrlEncode(content.toUtf8(), false);
}

QString PollSendStatusParams(const QString& sPid, const QString& mobile) {
    return PidMobileParams(sPid, mobile);
}

QString SendStatusCaption(int counter) {
    return QStringLiteral("发送中(%1)...").arg(counter);
}

TSendReply ParseSendReply(const QString& reply) {
    TSendReply r;
    r.bOk = reply == QStringLiteral("OK");
    if (r.bOk) {
        r.Tip = {QStringLiteral("短信提交成功,正在检测发送状态！"), 1500};
    } else {
        r.Tip = {QStringLiteral("短信提交失败！"), 1500};
        r.bStopStatusTimer = true;
    }
    return r;
}

TStatusReply ParseStatusReply(const QString& reply) {
    TStatusReply r;
    if (reply == QStringLiteral("sending")) {
        r.State = TSmsState::Sending;
    } else if (reply == QStringLiteral("succ")) {
        r.State = TSmsState::Succ;
        r.Caption = QStringLiteral("发送成功");
        r.bDisableSend = true;
        r.Timer = TTimerAction::Stop;
    } else if (reply == QStringLiteral("fail")) {
        // The timer runs on, so the next poll replaces this caption with the counter again.
        r.State = TSmsState::Fail;
        r.Caption = QStringLiteral("发送失败！");
        r.Timer = TTimerAction::Keep;
    }
    return r;
}

QString ReleaseMobileParams(const QString& selmob) {
    return QStringLiteral("mobile=") + selmob;
}

QString AddIgnoreListParams(const QString& pid, const QString& mob) {
    return QStringLiteral("pid=") + pid + QStringLiteral("&mobiles=") + mob;
}

TReleaseReply ParseReleaseMobile(const QString& reply) {
    TReleaseReply r;
    r.bOk = reply == QStringLiteral("OK");
    r.bNotHeld = ServiceToken(reply) == TServiceToken::NotHeld;
    if (r.bOk)
        r.Tip = {QStringLiteral("号码释放成功！"), 1000};
    else if (r.bNotHeld)
        r.Tip = {NotHeldTip(), 2000};
    else
        r.Tip = {QStringLiteral("号码释放发生了错误，请重试！"), 2000};
    r.bRefreshAccount = r.bOk;
    return r;
}

TIgnoreReply ParseIgnoreReply(const QString& reply) {
    TIgnoreReply r;
    const qint32 n = ReadInt(reply, -1);
    if (n >= 0) {
        r.Count = n;
        r.Tip = {QStringLiteral("加黑%1个号码成功").arg(r.Count), 1000};
        r.bRefreshAccount = true;
    } else if (ServiceToken(reply) == TServiceToken::NotHeld) {
        r.bNotHeld = true;
        r.Tip = {NotHeldTip(), 2000};
    } else {
        r.Tip = {QStringLiteral("加黑号码失败"), 1000};
    }
    return r;
}

QString NotHeldTip() {
    return QStringLiteral("号码已被释放，不再占用，任务已移除");
}

/*
 * Turns the two recharge replies into structs and builds the request text and the messages for the
 * user, without touching a window or keeping state. Both parsers split through RechargeLines and
 * report unusual input by flags or absent payees.
 */
#include "account/RechargeReplies.h"

#include "core/Global.h"
#include "platform/SplitText.h"

namespace {

TPayee ReadPayee(const QString& line) {
    TPayee payee;
    if (!line.contains(u' ')) {
        payee.name = line;
        return payee;
    }
    QString info;
    SplitAt(line, QStringLiteral(" "), payee.name, info);
    payee.info = info;
    return payee;
}

} // namespace

QStringList RechargeLines(const QString& reply) {
    QString text = reply;
    // A "|" right before a line feed merges with it into one CR LF break, so no empty line arises
    // between them.
    text.replace(u'|', u'\r');
    return SplitLines(text);
}

TPayInfoReply ParsePayInfo(const QString& reply) {
    TPayInfoReply parsed;
    parsed.bOpenWeb = !reply.contains(u'|');
    parsed.SLInfo = RechargeLines(reply);
    // "a|" holds a separator but only one line: bOpenWeb is false and both payees stay absent.
    if (parsed.SLInfo.size() < 2)
        return parsed;
    parsed.alipay = ReadPayee(parsed.SLInfo.at(0));
    parsed.cft = ReadPayee(parsed.SLInfo.at(1));
    return parsed;
}

QString OnlinePayParams(int paytype, const QString& order) {
    return QStringLiteral("paytype=%1&order=%2").arg(paytype).arg(order);
}

TOnlinePayReply ParseOnlinePay(const QString& reply) {
    TOnlinePayReply parsed;
    if (reply.isEmpty()) {
        parsed.bUnknown = true;
        parsed.Caption = QString::fromUtf16(MsgCaption);
        parsed.Text = QStringLiteral("网络错误，充值结果未知，请稍后查看余额。");
        return parsed;
    }
    const QStringList lines = RechargeLines(reply);
    // "OK" needs at least two lines after it; "OK|100" is treated as a failure.
    if (lines.size() < 3 || lines.at(0) != QStringLiteral("OK")) {
        parsed.Caption = QStringLiteral("充值失败！");
        parsed.Text = reply;
        return parsed;
    }
    parsed.bSuccess = true;
    parsed.Caption = QStringLiteral("充值成功");
    for (qsizetype i = 1; i < lines.size(); ++i)
        AppendWithSeparator(parsed.Text, lines.at(i), QStringLiteral("\r\n"));
    return parsed;
}

QString OrderLengthQuestion(int paytype, const QString& order) {
    const qsizetype length = order.size();
    // The way counts from 0 here but from 1 in OnlinePayParams.
    if (paytype == 0 && length < 32)
        return QStringLiteral("支付宝订单号一般为[32]位，您当前只有[%1]，可能引起充值失败，是否继续提交").arg(length);
    if (paytype == 1 && length < 28)
        return QStringLiteral("财付通订单号一般为[28]位，您当前只有[%1]，可能引起充值失败，是否继续提交").arg(length);
    return {};
}

QString OrderDigits(const QString& text) {
    QString digits;
    for (const QChar c : text) {
        // Only ASCII digits pass; QChar::isDigit would also accept full-width ones.
        if (c >= u'0' && c <= u'9')
            digits += c;
    }
    return digits;
}

QString PayeeCopiedTip(const QString& account) {
    return QStringLiteral("账号\"") + account + QStringLiteral("\"已复制！");
}

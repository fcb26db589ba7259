#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The lines of a recharge reply: every "|" is a line break too; CR, LF and CR LF end a line, and a trailing
// break adds no empty line.
QStringList RechargeLines(const QString& reply);

// One payee line: the account, then after the first blank an optional hint (further blanks stay in it).
struct TPayee {
    QString name;
    std::optional<QString> info; // absent when the line holds no blank: the shown hint keeps its text
};

struct TPayInfoReply {
    // The reply holds no "|": the server offers no payee, and the recharge web page opens instead of the window.
    bool bOpenWeb = false;
    QStringList SLInfo;
    // Both set when the reply has at least two lines: line 0 Alipay, line 1 Tenpay.
    std::optional<TPayee> alipay;
    std::optional<TPayee> cft;
};

TPayInfoReply ParsePayInfo(const QString& reply);

// The parameter text of "onlinepay": paytype 1 Alipay, 2 Tenpay.
QString OnlinePayParams(int paytype, const QString& order);

struct TOnlinePayReply {
    bool bSuccess = false;
    // The request failed (the empty reply): the server may have credited the order all the same, so the user is told
    // to look at the balance instead of being invited to send the order again.
    bool bUnknown = false;
    QString Caption; // "充值成功", "充值失败！", or the usual caption when the result is unknown
    QString Text;    // success: the lines after "OK" joined by CR LF; failure: the reply unchanged
};

TOnlinePayReply ParseOnlinePay(const QString& reply);

// The question asked before an order number shorter than its way's usual length is sent; empty when none.
// paytype 0 Alipay (32 characters), 1 Tenpay (28).
QString OrderLengthQuestion(int paytype, const QString& order);

// The characters "0" to "9" of text, in order.
QString OrderDigits(const QString& text);

// The tip after the payee account was copied.
QString PayeeCopiedTip(const QString& account);

#pragma once

#include <QLocale>
#include <QString>
#include <optional>

// The logged-in user and the account's figures.
class TUserInfo final {
public:
    QString user;
    QString pwd; // in clear text only while the program runs
    QString token;
    bool repwd = false;
    bool autologin = false;
    qint32 MaxMobNum = 0;
    double LockMoney = 0.0;
    qint32 jifen = 0;
    double Money = 0.0;
    QString DisCount;
};

// The figures of a getUserInfos reply ("x;points;balance;limit;locked[;discount]").
struct TUserInfosReply {
    qint32 jifen = 0;
    double Money = 0.0;
    qint32 MaxMobNum = 0;
    double LockMoney = 0.0;
    std::optional<QString> DisCount; // only when the reply has a sixth field
};

// Fewer than five fields (the empty reply of a failed request included) give no value.
std::optional<TUserInfosReply> ParseUserInfos(const QString& reply, const QLocale& locale = QLocale::system());
// Takes a reply's figures into the account; the discount only when the reply had one.
void TakeFigures(TUserInfo& info, const TUserInfosReply& figures);

// Rounds to three decimal places; a value exactly halfway goes to the even neighbour. Halfway is
// judged on the value's shortest decimal form (the text it was read from), so 0.0125 is halfway.
// A value with at most three decimal places, however large, comes back as it is; one that is not
// finite gives 0.
double RoundMoney(double value);
// The pattern "0.###": at least one digit before the separator, at most three after, no trailing zeros.
QString FormatMoney(double value, const QLocale& locale = QLocale::system());
// The account line of the status bar.
QString UserStatusLine(const TUserInfo& info, const QLocale& locale = QLocale::system());
// The caption of the code tab's discount label for a discount text.
QString DiscountCaption(const QString& discount);

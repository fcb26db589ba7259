#include "account/UserInfo.h"

#include "platform/SplitText.h"

#include <cmath>

std::optional<TUserInfosReply> ParseUserInfos(const QString& reply, const QLocale& locale) {
    const QStringList fields = SplitDelimited(reply, u';');
    if (fields.size() < 5)
        return std::nullopt;
    const auto toInt = [](const QString& s) {
        bool ok = false;
        const int v = s.toInt(&ok);
        return ok ? v : 0;
    };
    const auto toMoney = [&locale](const QString& s) {
        bool ok = false;
        const double v = locale.toDouble(s, &ok);
        return ok && std::isfinite(v) ? v : 0.0;
    };
    TUserInfosReply r;
    r.jifen = toInt(fields[1]);
    r.Money = RoundMoney(toMoney(fields[2]));
    r.MaxMobNum = toInt(fields[3]);
    r.LockMoney = RoundMoney(toMoney(fields[4]));
    if (fields.size() > 5)
        r.DisCount = fields[5];
    return r;
}

double RoundMoney(double value) {
    if (!std::isfinite(value))
        return 0.0;
    const double scaled = value * 1000.0;
    const double lower = std::floor(scaled);
    const double diff = scaled - lower;
    const double tolerance = 1e-9 * std::max(1.0, std::fabs(scaled));
    double rounded;
    if (std::fabs(diff - 0.5) <= tolerance)
        rounded = std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1.0;
    else
        rounded = std::round(scaled);
    return rounded / 1000.0;
}

QString FormatMoney(double value, const QLocale& locale) {
    QLocale loc = locale;
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = loc.toString(value, 'f', 3);
    const QString sep = loc.decimalPoint();
    if (text.contains(sep)) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(sep))
            text.chop(sep.size());
    }
    if (text == QStringLiteral("-0"))
        text = QStringLiteral("0");
    return text;
}

QString UserStatusLine(const TUserInfo& info, const QLocale& locale) {
    return QStringLiteral("%1 已登录  |  余额：%2  |  锁定金额：%3  |  最多取号数：%4 ")
        .arg(info.user, FormatMoney(info.Money, locale), FormatMoney(info.LockMoney, locale))
        .arg(info.MaxMobNum);
}

QString DiscountCaption(const QString& discount) {
    if (discount == QStringLiteral("10"))
        return QStringLiteral("您当前享有的折扣：无折扣");
    return QStringLiteral("您当前享有的折扣：") + discount + QStringLiteral("折");
}

#include "account/UserInfo.h"

#include "platform/SplitText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

void TakeFigures(TUserInfo& info, const TUserInfosReply& figures) {
    info.Money = figures.Money;
    info.LockMoney = figures.LockMoney;
    info.jifen = figures.jifen;
    info.MaxMobNum = figures.MaxMobNum;
    if (figures.DisCount)
        info.DisCount = *figures.DisCount;
}

std::optional<TUserInfosReply> ParseUserInfos(const QString& reply, const QLocale& locale) {
    // The user name leads the line and is never read. A server writes it as it is, so a blank in it must not end
    // it and shift the figures behind it: unless it is quoted, it runs to the first ";".
    QStringList fields;
    const qsizetype nameEnd = reply.indexOf(u';');
    const auto first = std::find_if(reply.begin(), reply.end(), [](QChar c) { return c.unicode() > 32; });
    const bool quotedName = first != reply.end() && *first == u'"';
    if (nameEnd < 0 || quotedName)
        fields = SplitDelimited(reply, u';');
    else
        fields = QStringList{reply.left(nameEnd)} + SplitDelimited(reply.mid(nameEnd + 1), u';');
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
    // Rounded on the shortest decimal form of the value, the digits the server wrote: scaling the
    // binary value by a thousand blurs halfway cases and overflows for the largest values.
    std::array<char, 512> text{};
    const auto written =
        std::to_chars(text.data(), text.data() + text.size(), std::fabs(value), std::chars_format::fixed);
    if (written.ec != std::errc())
        return value;
    std::string digits(text.data(), written.ptr);
    const std::size_t point = digits.find('.');
    if (point == std::string::npos || digits.size() - point - 1 <= 3)
        return value;
    const std::size_t cut = point + 4;
    const char next = digits[cut];
    const bool beyondHalf = digits.find_first_not_of('0', cut + 1) != std::string::npos;
    const bool lastOdd = (digits[cut - 1] - '0') % 2 != 0;
    const bool up = next > '5' || (next == '5' && (beyondHalf || lastOdd));
    digits.resize(cut);
    if (up) {
        std::size_t i = digits.size();
        while (i-- > 0) {
            if (digits[i] == '.')
                continue;
            if (digits[i] != '9') {
                ++digits[i];
                break;
            }
            digits[i] = '0';
            if (i == 0)
                digits.insert(digits.begin(), '1');
        }
    }
    double rounded = 0.0;
    std::from_chars(digits.data(), digits.data() + digits.size(), rounded);
    return value < 0 ? -rounded : rounded;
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
    // Joined rather than formatted: a user name may hold "%1" and the like, and is shown as it is.
    return info.user + QStringLiteral(" 已登录  |  余额：") + FormatMoney(info.Money, locale) +
           QStringLiteral("  |  锁定金额：") + FormatMoney(info.LockMoney, locale) +
           QStringLiteral("  |  最多取号数：") + QString::number(info.MaxMobNum) + u' ';
}

QString DiscountCaption(const QString& discount) {
    if (discount == QStringLiteral("10"))
        return QStringLiteral("您当前享有的折扣：无折扣");
    return QStringLiteral("您当前享有的折扣：") + discount + QStringLiteral("折");
}

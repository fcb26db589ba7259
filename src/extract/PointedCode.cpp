#include "extract/PointedCode.h"

#include "extract/CodeChars.h"

#include <QVarLengthArray>

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace {

enum class TKind : quint8 {
    Code,     // can be the code, and stands in the way of a code word that looks past it
    Letters,  // a code of letters that counts only where a code word names it directly
    Word,     // an ordinary word: neither a code nor in the way
    Excluded, // a number that is something else (amount, time, phone, tail, …): never taken, not in the way
};

// A run of ASCII letters and digits.
struct TToken {
    qsizetype start = 0;
    qsizetype end = 0;
    bool digit = false;
    bool lower = false;
    bool upper = false;
    bool excluded = false; // part of a link or of the sender's brackets
};

// What can be a code: one token, or groups of them written with one blank or one "-" between.
struct TUnit {
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype first = 0; // its tokens, first to last
    qsizetype last = 0;
    qsizetype length = 0; // code characters, the separators of groups not counted
    TKind kind = TKind::Code;
    bool capsOnly = false;        // capitals and nothing else
    bool connectorBefore = false; // "：", "为", "是", "is" stand right in front of it
    bool connectorAfter = false;  // "是", "为", "（", "is" stand right behind it
};

struct TSpan {
    qsizetype start = 0;
    qsizetype end = 0;
};

// Room for the tokens and code words of a usual SMS without a trip to the heap.
using TTokens = QVarLengthArray<TToken, 32>;
using TUnits = QVarLengthArray<TUnit, 32>;
using TSpans = QVarLengthArray<TSpan, 8>;
using TIndexes = QVarLengthArray<qsizetype, 32>;

constexpr qsizetype MinCode = 4;
constexpr qsizetype MaxGuessed = 8;
constexpr qsizetype MaxNamed = 10;
// How far a code word and a code it names directly may stand apart, in characters.
constexpr qsizetype MaxDirectGap = 24;
// How far behind a label the code that "is" points at may stand.
constexpr qsizetype MaxLabelSkip = 48;

using CodeChars::IsAlnum;
using CodeChars::IsBlank;
using CodeChars::IsDigit;
using CodeChars::IsLetter;
using CodeChars::IsUpper;

// An ASCII character that can be part of a link, an address or a number written with separators.
bool IsTokenChar(char16_t c) {
    return c > 32 && c < 127;
}

bool IsOpenBracket(char16_t c) {
    switch (c) {
    case u'(':
    case u'（':
    case u'[':
    case u'［':
    case u'【':
    case u'「':
    case u'『':
    case u'“':
    case u'‘':
    case u'"':
    case u'\'':
    case u'<':
    case u'《':
    case u'〈':
        return true;
    default:
        return false;
    }
}

bool IsCloseBracket(char16_t c) {
    switch (c) {
    case u')':
    case u'）':
    case u']':
    case u'］':
    case u'】':
    case u'」':
    case u'』':
    case u'”':
    case u'’':
    case u'"':
    case u'\'':
    case u'>':
    case u'》':
    case u'〉':
        return true;
    default:
        return false;
    }
}

bool IsHyphen(char16_t c) {
    return c == u'-' || c == 0x2010 || c == 0x2011;
}

// The one character that may stand between the groups of a code written in groups.
bool IsGroupSeparator(char16_t c) {
    return c == u' ' || c == 0xA0 || c == 0x3000 || IsHyphen(c);
}

char16_t Lower(char16_t c) {
    return IsUpper(c) ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

bool SameWord(QStringView word, std::u16string_view lower) {
    if (word.size() != static_cast<qsizetype>(lower.size()))
        return false;
    for (qsizetype i = 0; i < word.size(); ++i)
        if (Lower(word[i].unicode()) != lower[static_cast<std::size_t>(i)])
            return false;
    return true;
}

// Whether an ASCII word is one of the lower-case words, in any case.
bool IsAnyWord(QStringView word, std::initializer_list<std::u16string_view> words) {
    constexpr qsizetype Longest = 15;
    if (word.isEmpty() || word.size() > Longest)
        return false;
    char16_t lower[Longest];
    for (qsizetype i = 0; i < word.size(); ++i)
        lower[i] = Lower(word[i].unicode());
    const std::u16string_view folded(lower, static_cast<std::size_t>(word.size()));
    return std::find(words.begin(), words.end(), folded) != words.end();
}

bool EndsWith(QStringView text, qsizetype end, std::u16string_view suffix) {
    const auto n = static_cast<qsizetype>(suffix.size());
    if (end < n)
        return false;
    // From the last character: most suffixes differ there.
    for (qsizetype i = n - 1; i >= 0; --i)
        if (text[end - n + i].unicode() != suffix[static_cast<std::size_t>(i)])
            return false;
    return true;
}

bool StartsWith(QStringView text, qsizetype at, std::u16string_view prefix) {
    const auto n = static_cast<qsizetype>(prefix.size());
    if (at + n > text.size())
        return false;
    for (qsizetype i = 0; i < n; ++i)
        if (text[at + i].unicode() != prefix[static_cast<std::size_t>(i)])
            return false;
    return true;
}

bool EndsWithAny(QStringView text, qsizetype end, std::initializer_list<std::u16string_view> suffixes) {
    return std::any_of(suffixes.begin(), suffixes.end(), [&](std::u16string_view s) { return EndsWith(text, end, s); });
}

bool StartsWithAny(QStringView text, qsizetype at, std::initializer_list<std::u16string_view> prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](std::u16string_view p) { return StartsWith(text, at, p); });
}

bool IsVerificationWord(QStringView word) {
    return IsAnyWord(word, {u"code", u"codes", u"passcode", u"otp", u"pin", u"password", u"verification", u"verify"});
}

bool IsUnitWord(QStringView word) {
    return IsAnyWord(word, {u"s",      u"sec",     u"secs",  u"second", u"seconds", u"m",    u"min",    u"mins",
                            u"minute", u"minutes", u"h",     u"hr",     u"hrs",     u"hour", u"hours",  u"d",
                            u"day",    u"days",    u"rmb",   u"usd",    u"cny",     u"hkd",  u"yuan",   u"dollars",
                            u"rub",    u"inr",     u"eur",   u"items",  u"item",    u"pcs",  u"guests", u"people",
                            u"points", u"pts",     u"times", u"kb",     u"mb",      u"gb",   u"km",     u"kg"});
}

// The ASCII word (letters only) that ends at end, or an empty view when a letter does not end there.
QStringView WordBefore(QStringView text, qsizetype end) {
    qsizetype start = end;
    while (start > 0 && IsLetter(text[start - 1].unicode()))
        --start;
    return text.mid(start, end - start);
}

QStringView WordAfter(QStringView text, qsizetype start) {
    qsizetype end = start;
    while (end < text.size() && IsLetter(text[end].unicode()))
        ++end;
    return text.mid(start, end - start);
}

// Where a clause ends: a full stop, comma, semicolon or mark of Chinese or English; a point or comma inside a
// number or a link joins.
bool IsClauseEnd(QStringView text, qsizetype i) {
    switch (text[i].unicode()) {
    case u'。':
    case u'，':
    case u'；':
    case u'！':
    case u'？':
    case u'…':
    case u';':
    case u'!':
    case u'?':
        return true;
    case u'.':
    case u',':
        return i + 1 >= text.size() || !IsAlnum(text[i + 1].unicode());
    default:
        return false;
    }
}

bool SameClause(QStringView text, qsizetype from, qsizetype to) {
    for (qsizetype i = from; i < to; ++i)
        if (IsClauseEnd(text, i))
            return false;
    return true;
}

// "：", "为", "是", "is": what says that the next thing is the code.
bool IsConnectorChar(char16_t c) {
    return c == u'：' || c == u':' || c == u'=' || c == u'＝' || c == u'为' || c == u'為' || c == u'是';
}

bool IsConnectorWord(QStringView word) {
    return IsAnyWord(word, {u"is", u"are", u"was"});
}

bool ConnectorBefore(QStringView text, qsizetype start) {
    qsizetype at = start;
    for (int skipped = 0; skipped < 3 && at > 0; ++skipped) {
        const char16_t c = text[at - 1].unicode();
        if (IsBlank(c) || IsOpenBracket(c))
            --at;
        else
            break;
    }
    if (at == 0)
        return false;
    return IsConnectorChar(text[at - 1].unicode()) || IsConnectorWord(WordBefore(text, at));
}

bool ConnectorAfter(QStringView text, qsizetype end) {
    qsizetype at = end;
    while (at < text.size() && at - end < 3 && (IsBlank(text[at].unicode()) || IsCloseBracket(text[at].unicode())))
        ++at;
    if (at >= text.size())
        return false;
    const char16_t c = text[at].unicode();
    return c == u'是' || c == u'为' || c == u'為' || c == u'（' || c == u'(' || IsConnectorWord(WordAfter(text, at));
}

// Nothing but blanks, a colon, "为"/"是"/"is", quotes and brackets (and a short remark in brackets,
// "（不区分大小写）") stands between a code word and what it names.
bool DirectGap(QStringView text, qsizetype from, qsizetype to) {
    if (to - from > MaxDirectGap)
        return false;
    qsizetype i = from;
    while (i < to) {
        const char16_t c = text[i].unicode();
        if (IsBlank(c) || IsConnectorChar(c) || IsCloseBracket(c)) {
            ++i;
        } else if (IsOpenBracket(c)) {
            qsizetype close = i + 1;
            while (close < to && !IsCloseBracket(text[close].unicode()) && !IsDigit(text[close].unicode()))
                ++close;
            i = close < to && IsCloseBracket(text[close].unicode()) ? close + 1 : i + 1;
        } else if (IsLetter(c)) {
            const QStringView word = WordAfter(text, i);
            if (!IsConnectorWord(word))
                return false;
            i += word.size();
        } else {
            return false;
        }
    }
    return true;
}

bool GapHasColon(QStringView text, qsizetype from, qsizetype to) {
    for (qsizetype i = from; i < to; ++i)
        if (text[i] == u'：' || text[i] == u':')
            return true;
    return false;
}

// The last characters of the labels below: most characters in front of a number end none, and are passed at once.
bool CanEndLabel(char16_t c) {
    switch (c) {
    case u'话':
    case u'話':
    case u'机':
    case u'機':
    case u'线':
    case u'線':
    case u'服':
    case u'单':
    case u'單':
    case u'户':
    case u'戶':
    case u'额':
    case u'額':
    case u'费':
    case u'費':
    case u'出':
    case u'入':
    case u'账':
    case u'賬':
    case u'帳':
    case u'电':
    case u'電':
    case u'询':
    case u'詢':
    case u'系':
    case u'繫':
    case u'数':
    case u'數':
    case u'间':
    case u'間':
    case u'员':
    case u'員':
    case u'计':
    case u'計':
    case u'复':
    case u'覆':
    case u'分':
    case u'位':
    case u'码':
    case u'碼':
        return true;
    default:
        return false;
    }
}

// A label in front of a number says what the number is: an account, card or phone number, its tail, an order,
// a room, an amount.
bool FollowsLabel(QStringView text, qsizetype start) {
    // "#4411" numbers a driver, a store, an order; but "@example.com #123456" is the line that lets phones fill in
    // the code.
    if (start > 0 && (text[start - 1] == u'#' || text[start - 1] == u'＃')) {
        qsizetype before = start - 1;
        while (before > 0 && IsBlank(text[before - 1].unicode()))
            --before;
        qsizetype word = before;
        while (word > 0 && IsTokenChar(text[word - 1].unicode()))
            --word;
        return !text.mid(word, before - word).contains(u'@');
    }
    qsizetype at = start;
    // The fillers between a label and its number: "尾号：1234", "Tel. 1234", "单号为 12345678".
    for (int skipped = 0; skipped < 3 && at > 0; ++skipped) {
        const char16_t c = text[at - 1].unicode();
        if (IsBlank(c) || c == u':' || c == u'：' || c == u'.' || c == u'#' || c == u'为' || c == u'為' || c == u'是' ||
            c == u'(' || c == u'（')
            --at;
        else
            break;
    }
    if (at > 0) {
        const char16_t c = text[at - 1].unicode();
        // Single characters: "…号", a bank card, a dialled number, a currency or a phone's "+".
        for (char16_t label : {u'号', u'號', u'卡', u'拨', u'撥', u'币', u'幣', u'¥', u'￥', u'$', u'€', u'£', u'+'})
            if (c == label)
                return true;
    }
    if (at > 0 && CanEndLabel(text[at - 1].unicode()) &&
        EndsWithAny(text, at,
                    {u"电话",   u"電話",   u"手机",   u"手機",   u"热线",  u"熱線",  u"客服",  u"订单",   u"訂單",
                     u"账户",   u"帳戶",   u"賬戶",   u"金额",   u"金額",  u"余额",  u"餘額",  u"消费",   u"消費",
                     u"支出",   u"收入",   u"转账",   u"轉賬",   u"轉帳",  u"致电",  u"致電",  u"咨询",   u"諮詢",
                     u"联系",   u"聯繫",   u"尾数",   u"尾數",   u"房间",  u"房間",  u"会员",  u"會員",   u"合计",
                     u"合計",   u"共计",   u"共計",   u"总计",   u"總計",  u"回复",  u"回覆",  u"积分",   u"積分",
                     u"末四位", u"后四位", u"後四位", u"尾四位", u"末4位", u"后4位", u"後4位", u"后四码", u"後四碼",
                     u"末四码", u"末四碼", u"后4码",  u"後4碼",  u"尾码",  u"尾碼",  u"号码",  u"號碼"}))
        return true;
    // "A/c 12345678".
    if (at >= 3 && Lower(text[at - 1].unicode()) == u'c' && text[at - 2] == u'/' &&
        Lower(text[at - 3].unicode()) == u'a' && (at == 3 || !IsLetter(text[at - 4].unicode())))
        return true;
    const QStringView word = WordBefore(text, at);
    if (IsAnyWord(word,
                  {u"tel",    u"phone",   u"call",  u"no",     u"ref",    u"order",   u"ending", u"acct",   u"account",
                   u"ext",    u"rmb",     u"usd",   u"cny",    u"hkd",    u"rs",      u"inr",    u"eur",    u"gbp",
                   u"jpy",    u"twd",     u"ntd",   u"nt",     u"aud",    u"cad",     u"sgd",    u"myr",    u"php",
                   u"rub",    u"krw",     u"idr",   u"vnd",    u"thb",    u"booking", u"room",   u"table",  u"ticket",
                   u"flight", u"invoice", u"bill",  u"policy", u"loan",   u"member",  u"id",     u"card",   u"txn",
                   u"amount", u"amt",     u"worth", u"digits", u"number", u"mobile",  u"fax",    u"hotline"}))
        return true;
    // "ending in 8891", "ends with 4432".
    if (IsAnyWord(word, {u"in", u"with"})) {
        qsizetype before = at - word.size();
        while (before > 0 && IsBlank(text[before - 1].unicode()))
            --before;
        return IsAnyWord(WordBefore(text, before), {u"ending", u"ends", u"end"});
    }
    return false;
}

// A time or event word in front of a number makes it a time or a date: "于 0315", "at 0312", "今日 1800".
bool FollowsTimeWord(QStringView text, qsizetype start) {
    qsizetype at = start;
    for (int skipped = 0; skipped < 2 && at > 0 && IsBlank(text[at - 1].unicode()); ++skipped)
        --at;
    if (at == 0)
        return false;
    const char16_t c = text[at - 1].unicode();
    if (c == u'于' || c == u'於' || c == u'在' || c == u'至')
        return true;
    if ((c == u'日' || c == u'天' || c == u'午' || c == u'上' || c == u'晨' || c == u'间' || c == u'間' || c == u'期' ||
         c == u'录' || c == u'入' || c == u'陆' || c == u'錄' || c == u'陸' || c == u'至' || c == u'止') &&
        EndsWithAny(text, at, {u"今日", u"今天", u"昨日", u"昨天", u"明日", u"明天", u"上午", u"下午",
                               u"晚上", u"凌晨", u"早上", u"中午", u"时间", u"時間", u"日期", u"登录",
                               u"登入", u"登陆", u"登錄", u"登陸", u"截至", u"截止"}))
        return true;
    return IsAnyWord(WordBefore(text, at),
                     {u"at", u"on", u"since", u"until", u"till", u"by", u"before", u"after", u"today", u"tonight"});
}

// A unit after a number makes it a time, a date, an amount or a count ("15 分鐘", "3 天", "128元", "10 minutes").
bool PrecedesUnit(QStringView text, qsizetype end) {
    qsizetype at = end;
    if (at < text.size() && IsBlank(text[at].unicode()))
        ++at;
    if (at >= text.size())
        return false;
    const char16_t c = text[at].unicode();
    if (c == u'分')
        return at + 1 >= text.size() || text[at + 1] != u'享'; // "分享" is "share", not "minutes"
    if (c == u'小')
        return at + 1 < text.size() && (text[at + 1] == u'时' || text[at + 1] == u'時');
    switch (c) {
    case u'秒':
    case u'时':
    case u'時':
    case u'天':
    case u'日':
    case u'号':
    case u'號':
    case u'年':
    case u'月':
    case u'周':
    case u'週':
    case u'次':
    case u'条':
    case u'條':
    case u'笔':
    case u'筆':
    case u'位':
    case u'个':
    case u'個':
    case u'张':
    case u'張':
    case u'件':
    case u'岁':
    case u'歲':
    case u'元':
    case u'块':
    case u'塊':
    case u'圆':
    case u'圓':
    case u'角':
    case u'万':
    case u'萬':
    case u'亿':
    case u'億':
    case u'积':
    case u'積':
    case u'倍':
    case u'%':
    case u'％':
    case u'人':
    case u'期':
    case u'楼':
    case u'樓':
    case u'层':
    case u'層':
    case u'室':
    case u'栋':
    case u'棟':
    case u'份':
    case u'台':
    case u'米':
    case u'度':
        return true;
    default:
        break;
    }
    if (at == end || !IsLetter(c))
        return false;
    return IsUnitWord(WordAfter(text, at));
}

// A separator between digits joins the number into a bigger one: a decimal amount, a time, a date, thousands.
bool JoinedToDigits(QStringView text, qsizetype start, qsizetype end) {
    auto isJoin = [](char16_t c) {
        return c == u'.' || c == u':' || c == u'：' || c == u'/' || c == u'／' || IsHyphen(c);
    };
    auto digitsFrom = [text](qsizetype at) {
        qsizetype n = 0;
        while (at + n < text.size() && IsDigit(text[at + n].unicode()))
            ++n;
        return n;
    };
    if (start >= 2 && IsDigit(text[start - 2].unicode()) &&
        (isJoin(text[start - 1].unicode()) || (text[start - 1] == u',' && end - start == 3)))
        return true;
    if (end + 1 < text.size() && IsDigit(text[end + 1].unicode()) &&
        (isJoin(text[end].unicode()) || (text[end] == u',' && digitsFrom(end + 1) == 3)))
        return true;
    return false;
}

// Digits beside asterisks are the visible part of a masked number ("139****8876").
bool BesideMask(QStringView text, qsizetype start, qsizetype end) {
    auto isMask = [](char16_t c) { return c == u'*' || c == u'＊' || c == u'•'; };
    return (start > 0 && isMask(text[start - 1].unicode())) || (end < text.size() && isMask(text[end].unicode()));
}

bool IsPhoneNumber(QStringView code) {
    return (code.size() == 11 && code[0] == u'1') || (code.size() == 13 && code.startsWith(u"861"));
}

// Digits with a unit or an ordinal written on ("10mins", "100RMB", "2nd"), or a masked number ("XX4521").
bool IsNumberWithSuffix(QStringView code) {
    qsizetype digits = 0;
    while (digits < code.size() && IsDigit(code[digits].unicode()))
        ++digits;
    if (digits > 0 && digits < code.size()) {
        const QStringView rest = code.mid(digits);
        if (IsUnitWord(rest) || IsAnyWord(rest, {u"st", u"nd", u"rd", u"th"}))
            return true;
    }
    bool masked = false;
    for (const QChar c : code) {
        const char16_t u = c.unicode();
        if (u == u'X' || u == u'x')
            masked = true;
        else if (!IsDigit(u))
            return false;
    }
    return masked;
}

// "验证码是【481203】": inside the text, brackets that hold nothing but letters and digits right after a colon,
// "是" or a code word hold the code, not the sender's name.
bool CodeInBrackets(QStringView text, qsizetype open, qsizetype close) {
    if (close == open + 1)
        return false;
    for (qsizetype i = open + 1; i < close; ++i)
        if (!IsAlnum(text[i].unicode()))
            return false;
    qsizetype before = open;
    while (before > 0 && IsBlank(text[before - 1].unicode()))
        --before;
    if (before == 0)
        return false;
    const char16_t c = text[before - 1].unicode();
    return IsConnectorChar(c) || c == u'码' || c == u'碼' || c == u'令';
}

// The sender's name in 【…】 anywhere, and in [...] or ［…］ at the start or the end of the text.
TSpans SenderBrackets(QStringView text) {
    TSpans spans;
    qsizetype open = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == u'【')
            open = i;
        else if (c == u'】' && open >= 0) {
            if (!CodeInBrackets(text, open, i))
                spans.push_back({open, i + 1});
            open = -1;
        }
    }
    qsizetype first = 0;
    while (first < text.size() && IsBlank(text[first].unicode()))
        ++first;
    if (first < text.size() && (text[first] == u'[' || text[first] == u'［')) {
        const qsizetype close = text.indexOf(text[first] == u'[' ? u']' : u'］', first);
        if (close > first)
            spans.push_back({first, close + 1});
    }
    qsizetype last = text.size();
    while (last > 0 && IsBlank(text[last - 1].unicode()))
        --last;
    if (last > 0 && (text[last - 1] == u']' || text[last - 1] == u'］')) {
        const qsizetype open2 = text.lastIndexOf(text[last - 1] == u']' ? u'[' : u'［', last - 1);
        if (open2 >= 0)
            spans.push_back({open2, last});
    }
    std::sort(spans.begin(), spans.end(), [](const TSpan& a, const TSpan& b) { return a.start < b.start; });
    // Overlapping spans are merged, so that one forward walk over the tokens finds each token's span.
    TSpans merged;
    for (const TSpan& span : spans) {
        if (!merged.empty() && span.start < merged.back().end)
            merged.back().end = std::max(merged.back().end, span.end);
        else
            merged.push_back(span);
    }
    return merged;
}

// A link, a mail address: "https://t.cn/A6x3", "www.example.com", "a@b.cn".
bool IsLinkToken(QStringView token) {
    bool slash = false;
    bool point = false;
    for (const QChar c : token) {
        switch (c.unicode()) {
        case u'@':
            return true;
        case u'/':
            slash = true;
            break;
        case u'.':
            point = true;
            break;
        default:
            break;
        }
    }
    return (slash && (point || token.contains(u"://"))) || token.startsWith(u"www.", Qt::CaseInsensitive);
}

// Places the text calls a code: "码"/"碼" (not in "号码", "二维码", "后四码" …), "口令", "验证"/"驗證", "校验"/"校驗",
// "认证"/"認證".
bool IsVerificationMark(QStringView text, qsizetype i, qsizetype& length) {
    const char16_t c = text[i].unicode();
    if (c == u'码' || c == u'碼') {
        length = 1;
        if (i == 0)
            return true;
        const char16_t p = text[i - 1].unicode();
        for (char16_t other : {u'号', u'號', u'维', u'維', u'条', u'條', u'扫', u'掃', u'编', u'編', u'页', u'頁',
                               u'尺', u'源', u'乱', u'亂', u'解', u'尾'})
            if (p == other)
                return false;
        // "后四码", "末4碼": the last digits of a card.
        if ((p == u'四' || p == u'六' || p == u'4' || p == u'6') && i >= 2 &&
            (text[i - 2] == u'后' || text[i - 2] == u'後' || text[i - 2] == u'末'))
            return false;
        return true;
    }
    if (i + 1 >= text.size())
        return false;
    const char16_t n = text[i + 1].unicode();
    length = 2;
    return (c == u'口' && n == u'令') || ((c == u'验' || c == u'校') && n == u'证') || (c == u'校' && n == u'验') ||
           ((c == u'驗' || c == u'認') && n == u'證') || (c == u'校' && n == u'驗') || (c == u'认' && n == u'证');
}

enum class TAge : quint8 { Plain, New, Old };

// A code word marked as new ("新验证码", "最新动态密码", "New code") or as old ("原动态密码", "旧", "之前的",
// "previous code").
TAge MarkAge(QStringView text, qsizetype markStart) {
    for (qsizetype i = markStart, steps = 0; i > 0 && steps < 5; --i, ++steps) {
        if (IsClauseEnd(text, i - 1) || IsAlnum(text[i - 1].unicode()))
            break;
        const char16_t c = text[i - 1].unicode();
        const char16_t p = i >= 2 ? text[i - 2].unicode() : u' ';
        if (c == u'新' && p != u'重')
            return TAge::New;
        if ((c == u'原' || c == u'旧' || c == u'舊') && p != u'还' && p != u'還' && p != u'复' && p != u'復')
            return TAge::Old;
        if ((c == u'前' && (p == u'之' || p == u'此' || p == u'先')) || (c == u'次' && p == u'上') ||
            (c == u'一' && p == u'上'))
            return TAge::Old;
    }
    qsizetype at = markStart;
    for (int words = 0; words < 3; ++words) {
        while (at > 0 && (IsBlank(text[at - 1].unicode()) || IsHyphen(text[at - 1].unicode())))
            --at;
        const QStringView word = WordBefore(text, at);
        if (word.isEmpty())
            break;
        if (IsAnyWord(word, {u"new", u"newest", u"latest", u"updated"}))
            return TAge::New;
        if (IsAnyWord(word, {u"old", u"previous", u"earlier", u"prior", u"former", u"expired"}))
            return TAge::Old;
        at -= word.size();
    }
    return TAge::Plain;
}

// Right behind the code the text says that it no longer holds: "402918已作废", "1188 has expired".
bool InvalidatedAfter(QStringView text, qsizetype end) {
    qsizetype at = end;
    for (int skipped = 0; skipped < 4 && at < text.size(); ++skipped) {
        const char16_t c = text[at].unicode();
        if (IsBlank(c) || IsCloseBracket(c) || IsOpenBracket(c) || c == u'，' || c == u',')
            ++at;
        else
            break;
    }
    const char16_t first = at < text.size() ? text[at].unicode() : u' ';
    if ((first == u'已' || first == u'作' || first == u'失' || first == u'无' || first == u'無') &&
        StartsWithAny(text, at, {u"已作废",   u"已作廢",   u"已失效",   u"已过期",   u"已過期",   u"已无效",
                                 u"已無效",   u"已经失效", u"已經失效", u"已经作废", u"已經作廢", u"已经过期",
                                 u"已經過期", u"已被作废", u"已被作廢", u"已废弃",   u"已停用",   u"作废",
                                 u"作廢",     u"失效了",   u"无效",     u"無效"}))
        return true;
    for (int words = 0; words < 4; ++words) {
        while (at < text.size() && IsBlank(text[at].unicode()))
            ++at;
        const QStringView word = WordAfter(text, at);
        if (word.isEmpty())
            return false;
        if (IsAnyWord(word, {u"expired", u"invalid", u"invalidated", u"revoked", u"cancelled", u"canceled", u"void",
                             u"replaced", u"superseded"}))
            return true;
        if (SameWord(word, u"no")) {
            qsizetype next = at + word.size();
            while (next < text.size() && IsBlank(text[next].unicode()))
                ++next;
            return SameWord(WordAfter(text, next), u"longer");
        }
        if (!IsAnyWord(word, {u"is", u"was", u"has", u"have", u"been", u"now", u"already", u"and"}))
            return false;
        at += word.size();
    }
    return false;
}

class TReader {
public:
    TReader(QStringView text, qint8 codeType) : text(text), codeType(codeType) {
        // A long text has its runs counted first, so that the arrays are allocated once, not grown step by step.
        if (text.size() > 1024) {
            qsizetype runs = 0;
            bool inRun = false;
            for (const QChar c : text) {
                const bool alnum = IsAlnum(c.unicode());
                runs += alnum && !inRun;
                inRun = alnum;
            }
            tokens.reserve(runs + 1);
            units.reserve(runs + 1);
        }
        Scan();
        BuildUnits();
    }

    QString Read(const QStringList& keywords, const QList<quint64>* sketches) {
        TNamed result = ByKeywords(keywords, sketches);
        if (!Usual(result)) {
            const TNamed pointed = Pointed();
            if (pointed.unit)
                result = pointed;
            else if (result.unit && result.unit->length >= MinCode)
                result = {};
        }
        result = NewOverOld(result);
        return result.unit ? CodeText(*result.unit) : QString();
    }

private:
    // A unit a code word names, how far from it and whether directly.
    struct TNamed {
        const TUnit* unit = nullptr;
        qsizetype distance = 0;
        bool direct = false;
        qsizetype markStart = 0;
        bool marked = false; // markStart is where the code word naming it starts
    };

    // One pass over the text: the tokens, the code words, links; then the sender's brackets.
    void Scan() {
        qsizetype linkStart = -1;
        qsizetype linkFirstToken = 0;
        qsizetype wordStart = -1;
        bool brackets = false;
        const qsizetype size = text.size();
        const char16_t* data = text.utf16();
        auto endWord = [&](qsizetype i, char16_t c) {
            if (IsVerificationWord(text.mid(wordStart, i - wordStart))) {
                marks.push_back({wordStart, i});
                // A code word glued to its digits ("code229104", "OTP482913", often a line break taken out) is the
                // word and the code.
                if (IsDigit(c) && tokens.back().start == wordStart) {
                    tokens.back().end = i;
                    tokens.back().digit = false;
                    tokens.push_back({i, i, false, false, false, false});
                }
            }
            wordStart = -1;
        };
        auto endLink = [&](qsizetype i) {
            if (IsLinkToken(text.mid(linkStart, i - linkStart)))
                for (qsizetype t = linkFirstToken; t < tokens.size(); ++t)
                    tokens[t].excluded = true;
            linkStart = -1;
        };
        for (qsizetype i = 0; i <= size; ++i) {
            const char16_t c = i < size ? data[i] : u' ';
            sketch |= quint64(1) << ((c * 0x9E3779B1u) >> 26);
            if (c > 32 && c < 127) {
                if (linkStart < 0) {
                    linkStart = i;
                    linkFirstToken = tokens.size();
                }
                if (IsLetter(c)) {
                    if (wordStart < 0)
                        wordStart = i;
                } else if (wordStart >= 0) {
                    endWord(i, c);
                }
                if (IsAlnum(c)) {
                    if (tokens.empty() || tokens.back().end != i)
                        tokens.push_back({i, i, false, false, false, false});
                    TToken& token = tokens.back();
                    token.end = i + 1;
                    if (IsDigit(c))
                        token.digit = true;
                    else if (IsUpper(c))
                        token.upper = true;
                    else
                        token.lower = true;
                }
                continue;
            }
            if (wordStart >= 0)
                endWord(i, c);
            if (linkStart >= 0)
                endLink(i);
            if (c < 0x3000)
                continue;
            if (c == u'【' || c == u'】' || c == u'［' || c == u'］')
                brackets = true;
            qsizetype length = 0;
            if (i < size && IsVerificationMark(text, i, length))
                marks.push_back({i, i + length});
        }
        if (!brackets &&
            (size == 0 || (data[0] != u'[' && data[size - 1] != u']' && !IsBlank(data[0]) && !IsBlank(data[size - 1]))))
            return;
        const TSpans spans = SenderBrackets(text);
        qsizetype bracket = 0;
        for (TToken& token : tokens) {
            while (bracket < spans.size() && spans[bracket].end <= token.start)
                ++bracket;
            if (bracket < spans.size() && spans[bracket].start < token.start)
                token.excluded = true;
        }
    }

    // A token that can be one group of a code written in groups: one to four digits or capitals.
    bool IsGroup(const TToken& token) const { return token.end - token.start <= 4 && !token.lower; }

    void BuildUnits() {
        const qsizetype n = tokens.size();
        for (qsizetype i = 0; i < n;) {
            qsizetype j = i;
            while (j + 1 < n && IsGroup(tokens[j]) && IsGroup(tokens[j + 1]) &&
                   tokens[j + 1].start == tokens[j].end + 1 && IsGroupSeparator(text[tokens[j].end].unicode()))
                ++j;
            if (j == i) {
                AddUnit(i, i, TKind::Code);
                ++i;
                continue;
            }
            // Groups of the same length with the same separator, four to eight characters in all, are one code;
            // groups of capitals only with "-". Other digits joined by "-", and blank-joined digits of nine or more,
            // are one longer number: a phone, a date, a card.
            const qsizetype groupLength = tokens[i].end - tokens[i].start;
            const bool hyphen = IsHyphen(text[tokens[i].end].unicode());
            bool same = true;
            bool anyHyphen = false;
            bool letters = false;
            bool digitEach = true;
            qsizetype total = 0;
            for (qsizetype t = i; t <= j; ++t) {
                total += tokens[t].end - tokens[t].start;
                same = same && tokens[t].end - tokens[t].start == groupLength;
                letters = letters || tokens[t].upper;
                digitEach = digitEach && tokens[t].digit;
                if (t < j) {
                    const bool h = IsHyphen(text[tokens[t].end].unicode());
                    anyHyphen = anyHyphen || h;
                    same = same && h == hyphen;
                }
            }
            // Two groups of two with "-" are a date ("12-15").
            const bool date = hyphen && j == i + 1 && groupLength == 2 && !letters;
            if (same && total >= MinCode && total <= MaxGuessed && (hyphen || !letters || digitEach) && !date) {
                AddUnit(i, j, TKind::Code);
            } else {
                const TKind kind = anyHyphen || total >= 9 ? TKind::Excluded : TKind::Code;
                for (qsizetype t = i; t <= j; ++t)
                    AddUnit(t, t, kind);
            }
            i = j + 1;
        }
        for (qsizetype u = 0; u < units.size(); ++u) {
            codes += units[u].kind == TKind::Code || units[u].kind == TKind::Letters;
            if (units[u].kind == TKind::Code ||
                (units[u].kind == TKind::Letters && !units[u].capsOnly && units[u].connectorBefore))
                blocking.push_back(u);
        }
    }

    void AddUnit(qsizetype first, qsizetype last, TKind kind) {
        TUnit unit;
        unit.first = first;
        unit.last = last;
        unit.start = tokens[first].start;
        unit.end = tokens[last].end;
        bool digit = false;
        bool upper = false;
        bool lower = false;
        bool excluded = false;
        for (qsizetype t = first; t <= last; ++t) {
            unit.length += tokens[t].end - tokens[t].start;
            digit = digit || tokens[t].digit;
            upper = upper || tokens[t].upper;
            lower = lower || tokens[t].lower;
            excluded = excluded || tokens[t].excluded;
        }
        unit.capsOnly = upper && !lower && !digit;
        unit.kind = excluded ? TKind::Excluded : kind;
        if (unit.kind == TKind::Code)
            unit.kind = Classify(unit, digit, upper || lower);
        // Only codes and letter codes are ever asked what stands beside them.
        if (unit.kind == TKind::Code || unit.kind == TKind::Letters) {
            unit.connectorBefore = ConnectorBefore(text, unit.start);
            unit.connectorAfter = ConnectorAfter(text, unit.end);
        }
        units.push_back(unit);
    }

    TKind Classify(const TUnit& unit, bool digit, bool letters) const {
        const QStringView code = text.mid(unit.start, unit.end - unit.start);
        const bool single = unit.first == unit.last;
        if (letters) {
            if (!digit) {
                // Plain words are never codes: capitals alone are one only right after a code word and its colon.
                return unit.capsOnly && unit.length >= MinCode && !IsVerificationWord(code) ? TKind::Letters
                                                                                            : TKind::Word;
            }
            if (single && IsNumberWithSuffix(code))
                return TKind::Excluded;
            if (FollowsLabel(text, unit.start))
                return TKind::Excluded;
            // With digits only, letters and digits are a code only where a code word names the whole run; the
            // digits inside are never one.
            if (codeType == 0)
                return unit.length >= MinCode ? TKind::Letters : TKind::Word;
            return TKind::Code;
        }
        if ((single && IsPhoneNumber(code)) || BesideMask(text, unit.start, unit.end) ||
            JoinedToDigits(text, unit.start, unit.end) || PrecedesUnit(text, unit.end) ||
            FollowsTimeWord(text, unit.start) || FollowsLabel(text, unit.start))
            return TKind::Excluded;
        return TKind::Code;
    }

    QString CodeText(const TUnit& unit) const {
        if (unit.first == unit.last)
            return text.mid(unit.start, unit.end - unit.start).toString();
        QString code;
        code.reserve(unit.length);
        for (qsizetype t = unit.first; t <= unit.last; ++t)
            code += text.mid(tokens[t].start, tokens[t].end - tokens[t].start);
        return code;
    }

    bool LettersNamedAfter(qsizetype from, const TUnit& unit) const {
        return DirectGap(text, from, unit.start) && (!unit.capsOnly || GapHasColon(text, from, unit.start));
    }

    bool NamedBefore(const TUnit& unit, qsizetype to) const {
        if (to - unit.end > MaxDirectGap || !SameClause(text, unit.end, to))
            return false;
        if (unit.connectorAfter)
            return true;
        for (qsizetype i = unit.end; i < to; ++i) {
            const char16_t c = text[i].unicode();
            if (!IsBlank(c) && !IsOpenBracket(c) && !IsCloseBracket(c) && !IsConnectorChar(c))
                return false;
        }
        return true;
    }

    // The code a code word ending at `from` names behind it: the nearest code, or a code of letters it names
    // directly; past a label ("for booking 8812 is 5521") the code that "is"/"为"/"：" points at.
    TNamed After(qsizetype markStart, qsizetype from) const {
        TNamed named;
        named.markStart = markStart;
        named.marked = true;
        const TUnit* letters = nullptr;
        auto k = std::lower_bound(units.begin(), units.end(), from,
                                  [](const TUnit& u, qsizetype at) { return u.start < at; });
        for (; k != units.end() && k->start - from <= MaxDirectGap; ++k) {
            if (k->kind == TKind::Word || k->kind == TKind::Excluded)
                continue;
            if (k->kind == TKind::Letters) {
                if (LettersNamedAfter(from, *k)) {
                    letters = &*k;
                    break;
                }
                continue;
            }
            break;
        }
        auto b = std::lower_bound(blocking.begin(), blocking.end(), from,
                                  [this](qsizetype u, qsizetype at) { return units[u].start < at; });
        const TUnit* code = b != blocking.end() ? &units[*b] : nullptr;
        const TUnit* unit = letters && (!code || letters->start <= code->start) ? letters : code;
        if (!unit)
            return named;
        if (unit == code && !DirectGap(text, from, unit->start) && !unit->connectorBefore) {
            // A label or a count between the code word and the code: "OTP for payment of 5000 … is 482913".
            for (auto next = b + 1; next != blocking.end() && next - b <= 4; ++next) {
                const TUnit& candidate = units[*next];
                if (candidate.start - unit->end > MaxLabelSkip || !SameClause(text, from, candidate.start))
                    break;
                if (candidate.connectorBefore) {
                    unit = &candidate;
                    break;
                }
            }
        }
        named.unit = unit;
        named.distance = unit->start - from;
        named.direct =
            DirectGap(text, from, unit->start) || (unit->connectorBefore && SameClause(text, from, unit->start));
        return named;
    }

    // The code a code word starting at `to` names in front of it.
    TNamed Before(qsizetype to) const {
        TNamed named;
        named.markStart = to;
        named.marked = true;
        auto k =
            std::lower_bound(units.begin(), units.end(), to, [](const TUnit& u, qsizetype at) { return u.end <= at; });
        const TUnit* letters = nullptr;
        while (k != units.begin()) {
            --k;
            if (to - k->end > MaxDirectGap)
                break;
            if (k->kind == TKind::Word || k->kind == TKind::Excluded)
                continue;
            if (k->kind == TKind::Letters) {
                if (!k->capsOnly && NamedBefore(*k, to)) {
                    letters = &*k;
                    break;
                }
                continue;
            }
            break;
        }
        auto b = std::lower_bound(blocking.begin(), blocking.end(), to,
                                  [this](qsizetype u, qsizetype at) { return units[u].end <= at; });
        const TUnit* code = b != blocking.begin() ? &units[*(b - 1)] : nullptr;
        const TUnit* unit = letters && (!code || letters->end >= code->end) ? letters : code;
        if (!unit)
            return named;
        named.unit = unit;
        named.distance = to - unit->end;
        named.direct = NamedBefore(*unit, to);
        return named;
    }

    // The first occurrence of a keyword: its first character found fast, the rest compared.
    qsizetype FindKeyword(const QString& keyword) const {
        const QChar first = keyword.front();
        const QStringView rest = QStringView(keyword).mid(1);
        for (qsizetype at = text.indexOf(first); at >= 0 && at + keyword.size() <= text.size();
             at = text.indexOf(first, at + 1))
            if (text.mid(at + 1, rest.size()) == rest)
                return at;
        return -1;
    }

    static bool Usual(const TNamed& named) {
        if (!named.unit)
            return false;
        const qsizetype length = named.unit->length;
        return (length >= MinCode && length <= MaxGuessed) ||
               (named.direct && length > MaxGuessed && length <= MaxNamed);
    }

    // The keyword search, on codes rather than on runs of code characters: the first keyword in list order
    // with a code next to it decides; a code of a usual length after it, or one strictly nearer in front of it;
    // failing both, a short code it names directly after it, else in front of it.
    TNamed ByKeywords(const QStringList& keywords, const QList<quint64>* sketches) const {
        if (keywords.isEmpty())
            return {};
        if (sketches && sketches->size() != keywords.size())
            sketches = nullptr;
        for (qsizetype k = 0; k < keywords.size(); ++k) {
            const QString& keyword = keywords[k];
            if (keyword.isEmpty() || ((sketches ? (*sketches)[k] : CharSketch(keyword)) & ~sketch) != 0)
                continue;
            const qsizetype at = FindKeyword(keyword);
            if (at < 0)
                continue;
            const TNamed after = After(at, at + keyword.size());
            const TNamed before = Before(at);
            if (!after.unit && !before.unit)
                continue;
            TNamed result;
            if (Usual(after))
                result = after;
            // On equal distances the code after the keyword stays.
            if (Usual(before) && (!result.unit || after.distance > before.distance))
                result = before;
            // A short code only where the keyword names it directly: "验证码：12", not the "0" of "请拨 95588 转 0".
            if (!result.unit) {
                if (after.unit && after.unit->length < MinCode && after.direct)
                    result = after;
                else if (before.unit && before.unit->length < MinCode && before.direct &&
                         (!after.unit || !after.direct))
                    result = before;
            }
            if (result.unit) {
                result.markStart = at;
                return result;
            }
        }
        return {};
    }

    // The code the text's code words point at: the nearest code of a usual length on either side of any of them,
    // after the word on equal distances; in a text without code words, its only code-like run.
    TNamed Pointed() const {
        if (marks.empty())
            return Guess();
        TNamed best;
        bool bestAfter = false;
        auto consider = [&](const TNamed& named, bool after) {
            if (!Usual(named))
                return;
            if (!best.unit || named.distance < best.distance ||
                (named.distance == best.distance && after && !bestAfter)) {
                best = named;
                bestAfter = after;
            }
        };
        for (const TSpan& mark : marks) {
            consider(After(mark.start, mark.end), true);
            consider(Before(mark.start), false);
        }
        return best;
    }

    // Nothing calls anything a code: a single code-like run, never groups, is still the code.
    TNamed Guess() const {
        TNamed only;
        for (const qsizetype u : blocking) {
            const TUnit& unit = units[u];
            if (unit.kind != TKind::Code || unit.first != unit.last || unit.length < MinCode ||
                unit.length > MaxGuessed)
                continue;
            if (only.unit)
                return {};
            only.unit = &unit;
        }
        return only;
    }

    // Of an old code and a new one the new one: the code named by a code word marked as new; a code marked as old
    // gives way to the next code behind it, or to none.
    TNamed NewOverOld(const TNamed& result) const {
        const bool old = result.unit && ((result.marked && MarkAge(text, result.markStart) == TAge::Old) ||
                                         InvalidatedAfter(text, result.unit->end));
        // A new code can differ from the result only where there are two codes, or the result is old.
        if (old || codes > 1) {
            for (const TSpan& mark : marks) {
                if (MarkAge(text, mark.start) != TAge::New)
                    continue;
                const TNamed named = After(mark.start, mark.end);
                if (Usual(named))
                    return named;
            }
        }
        if (!old)
            return result;
        auto b = std::lower_bound(blocking.begin(), blocking.end(), result.unit->end,
                                  [this](qsizetype u, qsizetype at) { return units[u].start < at; });
        for (; b != blocking.end(); ++b) {
            const TUnit& unit = units[*b];
            if (unit.length >= MinCode && unit.length <= MaxGuessed && !InvalidatedAfter(text, unit.end)) {
                TNamed next;
                next.unit = &unit;
                return next;
            }
        }
        return {};
    }

    QStringView text;
    qint8 codeType;
    TTokens tokens;
    TUnits units;
    TIndexes blocking;   // the units that can be the code and stand in the way, in text order
    TSpans marks;        // the code words, in text order
    qsizetype codes = 0; // units that can be a code
    quint64 sketch = 0;  // CharSketch of the text, and of a blank
};

} // namespace

QString ReadCode(QStringView text, const QStringList& keywords, qint8 codeType, const QList<quint64>* sketches) {
    return TReader(text, codeType).Read(keywords, sketches);
}

quint64 CharSketch(QStringView text) {
    quint64 sketch = 0;
    for (const QChar c : text)
        sketch |= quint64(1) << ((c.unicode() * 0x9E3779B1u) >> 26);
    return sketch;
}

QString PointedCode(QStringView text, qint8 codeType) {
    return ReadCode(text, QStringList(), codeType);
}

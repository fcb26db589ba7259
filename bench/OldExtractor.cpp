// The extractor as issue 17 left it, kept here only so that the benchmark can measure the reading that replaced it
// in the same run: the keyword search alone, and the pointed-code rule when that finds no code of four to eight
// characters. A copy, not used by the client.
#include "OldExtractor.h"

#include "extract/structutil.h"

#include <QVarLengthArray>

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace OldExtractor {

namespace {

enum class TRunKind : quint8 {
    Code,     // could be the code, and hides the runs behind it from a verification word
    Word,     // an ordinary word of letters: neither a code nor in the way
    Excluded, // a number that is something else (amount, time, phone, …): never taken, not in the way
};

struct TRun {
    qsizetype start = 0;
    qsizetype end = 0;
    TRunKind kind = TRunKind::Code;
    bool hasDigit = false;
    bool hasLetter = false;
};

struct TSpan {
    qsizetype start = 0;
    qsizetype end = 0;
};

// Room for the runs and verification words of a usual SMS without a trip to the heap.
using TRuns = QVarLengthArray<TRun, 24>;
using TSpans = QVarLengthArray<TSpan, 8>;

constexpr qsizetype MinCode = 4;
constexpr qsizetype MaxCode = 8;

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool IsLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool IsUpper(char16_t c) {
    return c >= u'A' && c <= u'Z';
}

bool IsCodeChar(char16_t c, qint8 codeType) {
    return IsDigit(c) || (codeType != 0 && IsLetter(c));
}

// Blanks and control characters, and the ideographic space and no-break space that Chinese texts use.
bool IsBlank(char16_t c) {
    return c <= 32 || c == 0x3000 || c == 0xA0;
}

// An ASCII character that can be part of a link, an address or a number written with separators.
bool IsTokenChar(char16_t c) {
    return c > 32 && c < 127;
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

bool IsAnyWord(QStringView word, std::initializer_list<std::u16string_view> words) {
    return std::any_of(words.begin(), words.end(), [word](std::u16string_view w) { return SameWord(word, w); });
}

bool EndsWith(QStringView text, qsizetype end, std::u16string_view suffix) {
    const auto n = static_cast<qsizetype>(suffix.size());
    if (end < n)
        return false;
    for (qsizetype i = 0; i < n; ++i)
        if (text[end - n + i].unicode() != suffix[static_cast<std::size_t>(i)])
            return false;
    return true;
}

bool IsVerificationWord(QStringView word) {
    return IsAnyWord(word, {u"code", u"codes", u"passcode", u"otp", u"pin", u"password", u"verification", u"verify"});
}

bool IsUnitWord(QStringView word) {
    return IsAnyWord(word, {u"s",      u"sec",     u"secs", u"second", u"seconds", u"m",    u"min",   u"mins",
                            u"minute", u"minutes", u"h",    u"hr",     u"hrs",     u"hour", u"hours", u"d",
                            u"day",    u"days",    u"rmb",  u"usd",    u"cny",     u"hkd",  u"yuan",  u"dollars"});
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

// A label in front of a number says what the number is: an account or phone number, an order, an amount.
bool FollowsLabel(QStringView text, qsizetype start) {
    qsizetype at = start;
    // The fillers between a label and its number: "尾号：1234", "Tel. 1234", "单号为 12345678".
    for (int skipped = 0; skipped < 3 && at > 0; ++skipped) {
        const char16_t c = text[at - 1].unicode();
        if (IsBlank(c) || c == u':' || c == u'：' || c == u'.' || c == u'#' || c == u'为' || c == u'為' || c == u'是')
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
    for (std::u16string_view label :
         {u"电话", u"電話", u"手机", u"手機", u"热线", u"熱線", u"客服", u"订单", u"訂單", u"账户", u"帳戶",
          u"賬戶", u"金额", u"金額", u"余额", u"餘額", u"消费", u"消費", u"支出", u"收入", u"转账", u"轉賬",
          u"轉帳", u"致电", u"致電", u"咨询", u"諮詢", u"联系", u"聯繫", u"尾数", u"尾數"})
        if (EndsWith(text, at, label))
            return true;
    const QStringView word = WordBefore(text, at);
    return IsAnyWord(word, {u"tel", u"phone", u"call", u"no", u"ref", u"order", u"ending", u"acct", u"account", u"ext",
                            u"rmb", u"usd", u"cny", u"hkd", u"rs", u"inr"});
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
    for (char16_t unit : {u'秒', u'时', u'時', u'天', u'日', u'号', u'號', u'年', u'月', u'周', u'週', u'次', u'条',
                          u'條', u'笔', u'筆', u'位', u'个', u'個', u'张', u'張', u'件', u'岁', u'歲', u'元', u'块',
                          u'塊', u'圆', u'圓', u'角', u'万', u'萬', u'亿', u'億', u'积', u'積', u'倍', u'%',  u'％'})
        if (c == unit)
            return true;
    // A letter straight after the run is part of the run or of a word glued to it, judged elsewhere.
    if (at == end)
        return false;
    return IsUnitWord(WordAfter(text, at));
}

// A separator between digits joins the run into a bigger number: a decimal amount, a time, a date, a phone
// number written in groups.
bool JoinedToDigits(QStringView text, const TRun& run) {
    auto isJoin = [](char16_t c) {
        return c == u'.' || c == u':' || c == u'：' || c == u'-' || c == u'/' || c == u'／';
    };
    if (run.start >= 2 && isJoin(text[run.start - 1].unicode()) && IsDigit(text[run.start - 2].unicode()))
        return true;
    return run.end + 1 < text.size() && isJoin(text[run.end].unicode()) && IsDigit(text[run.end + 1].unicode());
}

// Digits beside asterisks are the visible part of a masked number ("139****8876").
bool BesideMask(QStringView text, const TRun& run) {
    auto isMask = [](char16_t c) { return c == u'*' || c == u'＊'; };
    return (run.start > 0 && isMask(text[run.start - 1].unicode())) ||
           (run.end < text.size() && isMask(text[run.end].unicode()));
}

bool IsPhoneNumber(QStringView code) {
    return (code.size() == 11 && code[0] == u'1') || (code.size() == 13 && code.startsWith(u"861"));
}

// Digits with a unit written on ("10mins", "5min", "100RMB"), a run of its own when letters count as code
// characters.
bool IsNumberWithUnit(QStringView code) {
    qsizetype digits = 0;
    while (digits < code.size() && IsDigit(code[digits].unicode()))
        ++digits;
    return digits > 0 && digits < code.size() && IsUnitWord(code.mid(digits));
}

// Letters alone are a code only when they do not read as a word: not "code", "Hello" or "your", nor part of an
// English sentence ("for HSBC is"); "验证码：KXQZ" is a code.
bool IsWordOfLetters(QStringView text, const TRun& run) {
    const QStringView word = text.mid(run.start, run.end - run.start);
    const bool capitalised = std::all_of(word.begin() + 1, word.end(), [](QChar c) { return !IsUpper(c.unicode()); });
    if (capitalised || IsVerificationWord(word))
        return true;
    qsizetype before = run.start;
    while (before > 0 && IsBlank(text[before - 1].unicode()))
        --before;
    qsizetype after = run.end;
    while (after < text.size() && IsBlank(text[after].unicode()))
        ++after;
    return (before > 0 && IsLetter(text[before - 1].unicode())) ||
           (after < text.size() && IsLetter(text[after].unicode()));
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
    // Overlapping spans are merged, so that one forward walk over the runs finds each run's span.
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
    return token.contains(u"://") || token.contains(u'@') || token.startsWith(u"www.", Qt::CaseInsensitive) ||
           (token.contains(u'/') && token.contains(u'.'));
}

TRunKind Classify(QStringView text, const TRun& run, qint8 codeType) {
    const QStringView code = text.mid(run.start, run.end - run.start);
    if (!run.hasDigit)
        return IsWordOfLetters(text, run) ? TRunKind::Word : TRunKind::Code;
    // With digits only, digits glued to letters are a piece of a longer token ("A1B2C3", "10mins"), not a code.
    if (codeType == 0 && ((run.start > 0 && IsLetter(text[run.start - 1].unicode())) ||
                          (run.end < text.size() && IsLetter(text[run.end].unicode()))))
        return TRunKind::Excluded;
    if (run.hasLetter && IsNumberWithUnit(code))
        return TRunKind::Excluded;
    if (IsPhoneNumber(code) || BesideMask(text, run) || JoinedToDigits(text, run) || FollowsLabel(text, run.start) ||
        PrecedesUnit(text, run.end))
        return TRunKind::Excluded;
    return TRunKind::Code;
}

// Places the text calls a code: "码"/"碼" (not in "号码"), "口令", "验证"/"驗證", "校验"/"校驗", "认证"/"認證".
bool IsVerificationMark(QStringView text, qsizetype i, qsizetype& length) {
    const char16_t c = text[i].unicode();
    if (c == u'码' || c == u'碼') {
        length = 1;
        return i == 0 || (text[i - 1] != u'号' && text[i - 1] != u'號');
    }
    if (i + 1 >= text.size())
        return false;
    const char16_t n = text[i + 1].unicode();
    length = 2;
    return (c == u'口' && n == u'令') || ((c == u'验' || c == u'校') && n == u'证') || (c == u'校' && n == u'验') ||
           ((c == u'驗' || c == u'認') && n == u'證') || (c == u'校' && n == u'驗') || (c == u'认' && n == u'证');
}

} // namespace

QString PointedCode(QStringView text, qint8 codeType) {
    TRuns runs;
    TSpans marks;
    qsizetype tokenStart = -1;
    qsizetype tokenFirstRun = 0;
    qsizetype wordStart = -1;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i <= size; ++i) {
        const char16_t c = i < size ? text[i].unicode() : u' ';
        if (IsCodeChar(c, codeType)) {
            if (runs.empty() || runs.back().end != i)
                runs.push_back({i, i, TRunKind::Code, false, false});
            TRun& run = runs.back();
            run.end = i + 1;
            (IsDigit(c) ? run.hasDigit : run.hasLetter) = true;
        }
        if (IsLetter(c)) {
            if (wordStart < 0)
                wordStart = i;
        } else if (wordStart >= 0) {
            if (IsVerificationWord(text.mid(wordStart, i - wordStart)))
                marks.push_back({wordStart, i});
            wordStart = -1;
        }
        if (IsTokenChar(c)) {
            if (tokenStart < 0) {
                tokenStart = i;
                tokenFirstRun = runs.empty() || runs.back().end <= i ? runs.size() : runs.size() - 1;
            }
        } else if (tokenStart >= 0) {
            if (IsLinkToken(text.mid(tokenStart, i - tokenStart)))
                for (qsizetype r = tokenFirstRun; r < runs.size(); ++r)
                    runs[r].kind = TRunKind::Excluded;
            tokenStart = -1;
        }
        qsizetype length = 0;
        if (i < size && IsVerificationMark(text, i, length))
            marks.push_back({i, i + length});
    }

    const TSpans brackets = SenderBrackets(text);
    qsizetype bracket = 0;
    TRuns blocking; // the runs a verification word can point at
    for (TRun& run : runs) {
        while (bracket < brackets.size() && brackets[bracket].end <= run.start)
            ++bracket;
        const bool inBracket = bracket < brackets.size() && brackets[bracket].start < run.start;
        if (run.kind != TRunKind::Excluded)
            run.kind = inBracket ? TRunKind::Excluded : Classify(text, run, codeType);
        if (run.kind == TRunKind::Code)
            blocking.push_back(run);
    }
    auto isCandidate = [](const TRun& run) {
        const qsizetype length = run.end - run.start;
        return length >= MinCode && length <= MaxCode;
    };

    if (marks.empty()) {
        // Nothing in the text calls anything a code: a single code-like run is still the code.
        const TRun* only = nullptr;
        for (const TRun& run : blocking) {
            if (!isCandidate(run))
                continue;
            if (only)
                return {};
            only = &run;
        }
        return only ? text.mid(only->start, only->end - only->start).toString() : QString();
    }

    // Each verification word points at the nearest run on either side; the nearest pointed run of a code's
    // length wins, and on equal distances the run after the word does.
    const TRun* best = nullptr;
    qsizetype bestDistance = 0;
    bool bestAfter = false;
    auto consider = [&](const TRun& run, qsizetype distance, bool after) {
        if (!isCandidate(run))
            return;
        if (!best || distance < bestDistance || (distance == bestDistance && after && !bestAfter)) {
            best = &run;
            bestDistance = distance;
            bestAfter = after;
        }
    };
    for (const TSpan& mark : marks) {
        const auto next = std::lower_bound(blocking.begin(), blocking.end(), mark.end,
                                           [](const TRun& run, qsizetype at) { return run.start < at; });
        if (next != blocking.end())
            consider(*next, next->start - mark.end, true);
        auto previous = std::lower_bound(blocking.begin(), blocking.end(), mark.start,
                                         [](const TRun& run, qsizetype at) { return run.end <= at; });
        if (previous != blocking.begin()) {
            --previous;
            consider(*previous, mark.start - previous->end, false);
        }
    }
    return best ? text.mid(best->start, best->end - best->start).toString() : QString();
}

namespace {

bool HasPreferredLength(const QString& code) {
    return code.size() > 3 && code.size() <= 8;
}

QStringView WithoutSenderNumber(const QString& str) {
    QStringView text(str);
    if (str.contains(QStringLiteral("[发送号码"))) {
        const qsizetype close = str.indexOf(u']');
        if (close >= 0)
            text = text.mid(close + 1);
    }
    return text;
}

} // namespace

QString GetCodeBySms(const TSysInfo& sys, const QString& str) {
    QString code = sys.GetCodeByKeywords(str);
    if (HasPreferredLength(code) ||
        std::all_of(sys.SLKey.begin(), sys.SLKey.end(), [](const QString& k) { return k.isEmpty(); }))
        return code;
    QString pointed = PointedCode(WithoutSenderNumber(str), sys.CodeType);
    return pointed.isEmpty() ? code : pointed;
}

} // namespace OldExtractor

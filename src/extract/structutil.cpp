#include "extract/structutil.h"

#include "extract/CodeChars.h"
#include "extract/PointedCode.h"
#include "platform/SplitText.h"

#include <algorithm>

namespace {

bool IsCodeChar(QChar c, qint8 codeType) {
    return CodeChars::IsCodeChar(c.unicode(), codeType);
}

bool HasPreferredLength(const QString& code) {
    return code.size() > 3 && code.size() <= 8;
}

// The sender's number is put in front of the SMS in brackets; it must not be taken for a code.
QStringView WithoutSenderNumber(const QString& str) {
    QStringView text(str);
    if (str.contains(u'[') && str.contains(QStringLiteral("[发送号码"))) {
        const qsizetype close = str.indexOf(u']');
        if (close >= 0)
            text = text.mid(close + 1);
    }
    return text;
}

} // namespace

QStringList TSysInfo::SplitKeywords(const QString& text) {
    QString normalized = text;
    normalized.replace(QChar(0xFF0C), QChar(u','));
    return SplitDelimited(normalized, u',');
}

void TSysInfo::SetGetKey(const QString& text) {
    SLKey = SplitKeywords(text);
    _SketchedKeys = SLKey;
    _KeySketches.clear();
    for (const QString& keyword : SLKey)
        _KeySketches << CharSketch(keyword);
    _GetKey = text;
}

void TSysInfo::SetGetCodeTime(int seconds) {
    _GetCodeTime = seconds < 1 ? 1 : seconds;
}

TSysInfo::TCodeRun TSysInfo::ScanCodeAfter(QStringView text, qint8 codeType) {
    TCodeRun run;
    qsizetype start = -1;
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        if (IsCodeChar(text[i], codeType)) {
            if (start < 0)
                start = i;
        } else if (start >= 0) {
            break;
        } else {
            ++run.Skipped;
        }
    }
    if (start >= 0)
        run.Code = text.mid(start, i - start).toString();
    return run;
}

TSysInfo::TCodeRun TSysInfo::ScanCodeBefore(QStringView text, qint8 codeType) {
    TCodeRun run;
    qsizetype end = -1; // one past the last code character of the run
    qsizetype i = text.size() - 1;
    for (; i >= 0; --i) {
        if (IsCodeChar(text[i], codeType)) {
            if (end < 0)
                end = i + 1;
        } else if (end >= 0) {
            break;
        } else {
            ++run.Skipped;
        }
    }
    if (end >= 0)
        run.Code = text.mid(i + 1, end - (i + 1)).toString();
    return run;
}

QString TSysInfo::GetCodeBySms(const QString& str) const {
    // An empty keyword list turns extraction off altogether.
    if (str.isEmpty() || std::all_of(SLKey.begin(), SLKey.end(), [](const QString& k) { return k.isEmpty(); }))
        return {};
    // A number task reads its SMS with the line breaks taken out; so does every other caller, so that the test
    // window shows what a task would.
    // SLKey shares its data with the list the sketches were made of until it is changed.
    const QList<quint64>* sketches = SLKey.constData() == _SketchedKeys.constData() ? &_KeySketches : nullptr;
    if (str.contains(u'\r') || str.contains(u'\n')) {
        QString joined = str;
        joined.remove(u'\r');
        joined.remove(u'\n');
        return ReadCode(WithoutSenderNumber(joined), SLKey, CodeType, sketches);
    }
    return ReadCode(WithoutSenderNumber(str), SLKey, CodeType, sketches);
}

QString TSysInfo::GetCodeByKeywords(const QString& str) const {
    if (str.isEmpty())
        return {};
    const QStringView text = WithoutSenderNumber(str);
    const quint64 sketch = CharSketch(text);
    for (const QString& keyword : SLKey) {
        if (keyword.isEmpty() || (CharSketch(keyword) & ~sketch) != 0)
            continue;
        const qsizetype at = text.indexOf(keyword);
        if (at < 0)
            continue;
        const TCodeRun after = ScanCodeAfter(text.mid(at + keyword.size()), CodeType);
        const TCodeRun before = ScanCodeBefore(text.left(at), CodeType);
        if (after.Code.isEmpty() && before.Code.isEmpty())
            continue;
        QString result;
        if (HasPreferredLength(after.Code))
            result = after.Code;
        // On equal distances the code after the keyword stays.
        if (HasPreferredLength(before.Code) && (result.isEmpty() || after.Skipped > before.Skipped))
            result = before.Code;
        if (result.isEmpty())
            result = after.Code.isEmpty() ? before.Code : after.Code;
        return result;
    }
    return {};
}

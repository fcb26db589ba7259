// The code extractor on any SMS text with any keyword text and either kind of code.
#include "FuzzInput.h"
#include "extract/PointedCode.h"
#include "extract/structutil.h"

#include <algorithm>

namespace {

// The SMS with the characters a code may be written across taken out: blanks, control characters and hyphens.
QString WithoutSeparators(const QString& text) {
    QString joined;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u <= 32 || (u >= 0x7F && u <= 0x9F) || u == 0xA0 || u == 0x3000 || u == u'-' || u == 0x2010 || u == 0x2011)
            continue;
        joined += c;
    }
    return joined;
}

// A code is at most ten ASCII letters and digits, a piece of the SMS once its separators are taken out.
bool SoundCode(const QString& code, const QString& joined) {
    if (code.isEmpty())
        return true;
    if (code.size() > 10 || !joined.contains(code))
        return false;
    for (const QChar c : code)
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    const uint8_t mode = in.Byte();
    const bool raw = (mode & 0x80) != 0;
    TSysInfo sys;
    sys.CodeType = static_cast<qint8>(mode & 1);
    sys.SetGetKey(TFuzzInput::Text(in.Bytes(), raw));
    const QString sms = TFuzzInput::Text(in.Rest(), raw);
    const QString joined = WithoutSeparators(sms);
    const QString code = sys.GetCodeBySms(sms);
    FUZZ_CHECK(SoundCode(code, joined));
    // Digits only gives digits, or a whole letter code of four characters or more, never the digits inside one.
    if (sys.CodeType == 0 && std::any_of(code.begin(), code.end(), [](QChar c) { return c > u'9'; }))
        FUZZ_CHECK(code.size() >= 4);
    // The same text read with its line breaks, or without them, as a number task reads it, gives the same code.
    QString flat = sms;
    flat.remove(u'\r');
    flat.remove(u'\n');
    FUZZ_CHECK(sys.GetCodeBySms(flat) == code);
    const QString pointed = PointedCode(sms, sys.CodeType);
    FUZZ_CHECK(SoundCode(pointed, joined));
    FUZZ_CHECK(sys.GetCodeByKeywords(sms).isEmpty() || sms.contains(sys.GetCodeByKeywords(sms)));
    TSysInfo::ScanCodeAfter(sms, sys.CodeType);
    TSysInfo::ScanCodeBefore(sms, sys.CodeType);
    return 0;
}

// The code extractor on any SMS text with any keyword text and either kind of code.
#include "FuzzInput.h"
#include "extract/PointedCode.h"
#include "extract/structutil.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    const uint8_t mode = in.Byte();
    const bool raw = (mode & 0x80) != 0;
    TSysInfo sys;
    sys.CodeType = static_cast<qint8>(mode & 1);
    sys.SetGetKey(TFuzzInput::Text(in.Bytes(), raw));
    const QString sms = TFuzzInput::Text(in.Rest(), raw);
    const QString code = sys.GetCodeBySms(sms);
    // A code is always a run of characters of the SMS itself.
    FUZZ_CHECK(code.isEmpty() || sms.contains(code));
    if (sys.CodeType == 0) {
        for (const QChar c : code)
            FUZZ_CHECK(c >= u'0' && c <= u'9');
    }
    // A code of a usual length from the keywords stands; a code the keywords did not give has a usual length.
    const QString byKeywords = sys.GetCodeByKeywords(sms);
    if (byKeywords.size() >= 4 && byKeywords.size() <= 8)
        FUZZ_CHECK(code == byKeywords);
    if (code != byKeywords)
        FUZZ_CHECK(code.size() >= 4 && code.size() <= 8);
    const QString pointed = PointedCode(sms, sys.CodeType);
    FUZZ_CHECK(pointed.isEmpty() || (pointed.size() >= 4 && pointed.size() <= 8 && sms.contains(pointed)));
    TSysInfo::ScanCodeAfter(sms, sys.CodeType);
    TSysInfo::ScanCodeBefore(sms, sys.CodeType);
    return 0;
}

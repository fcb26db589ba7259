// Reply and page decoding under any Content-Type, and the ANSI code page both ways.
#include "FuzzInput.h"
#include "platform/AnsiCodec.h"
#include "platform/HttpClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    const uint8_t mode = in.Byte();
    const QByteArray contentType = in.Bytes();
    const QByteArray body = in.Rest();
    switch (mode % 3) {
    case 0:
        DecodeHttpText(body, contentType);
        break;
    case 1:
        DecodeHtmlPage(body, contentType);
        break;
    default: {
        bool ok = false;
        const QString text = FromAnsi(body, &ok);
        bool back = false;
        const QByteArray bytes = ToAnsi(text, &back);
        // Text read without loss is written back without loss.
        if (ok)
            FUZZ_CHECK(back);
        const QString units = TFuzzInput::Text(body, true);
        bool exact = false;
        const QByteArray ansi = ToAnsi(units, &exact);
        if (exact)
            FUZZ_CHECK(FromAnsi(ansi) == units);
        FUZZ_CHECK(!exact || !HasUnpairedSurrogate(units));
        Q_UNUSED(bytes);
        break;
    }
    }
    return 0;
}

// The code tab's and the task frames' reply rules on any reply text.
#include "FuzzInput.h"
#include "extract/structutil.h"
#include "numbers/NumberReplies.h"

// The first byte modulo 7 picks the reply rule, so 9 runs ParseSendReply. The second byte's top
// bit selects raw UTF-16 text, and its other bits serve as switches in the poll case.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    const uint8_t mode = in.Byte();
    const uint8_t flags = in.Byte();
    const QString reply = TFuzzInput::Text(in.Rest(), (flags & 0x80) != 0);
    switch (mode % 7) {
    case 0: {
        const TGetInfoReply r = ParseGetInfo(reply);
        // Numbers may be filled only under the Numbers outcome; that outcome with an empty list
        // also passes.
        FUZZ_CHECK(r.Outcome == TGetInfoOutcome::Numbers || r.Numbers.isEmpty());
        break;
    }
    case 1: {
        TSysInfo sys;
        sys.AutoGetCode = (flags & 1) != 0;
        sys.CodeType = static_cast<qint8>(flags & 2);
        sys.SetGetKey(QString::fromUtf16(u"验证码,校检码,激活码,code"));
        const bool bLock = (flags & 4) != 0;
        const bool bRemoving = (flags & 8) != 0;
        const TPollReply r = ParsePollReply(reply, bLock, bRemoving, sys);
        // A poll reply read during removal must not ask for another poll.
        FUZZ_CHECK(!(bRemoving && r.bRestartPoll));
        FUZZ_CHECK(r.bSms || r.SmsText.isEmpty());
        // Line breaks are gone and no control character reaches the memo.
        for (const QChar c : r.SmsText)
            FUZZ_CHECK(c.category() != QChar::Other_Control);
        break;
    }
    case 2:
        ParseSendReply(reply);
        break;
    case 3:
        ParseStatusReply(reply);
        break;
    case 4:
        ParseReleaseMobile(reply);
        break;
    case 5:
        ParseIgnoreReply(reply);
        break;
    default:
        // flags doubles as a limit and a prefix length, 0 to 255; left() returns the whole reply
        // when it is shorter.
        CountTextOnExit(reply);
        CountAboveLimit(reply, flags);
        GetInfoSize(reply, reply.left(flags));
        break;
    }
    return 0;
}

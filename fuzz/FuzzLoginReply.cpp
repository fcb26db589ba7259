// The login reply on any reply text.
#include "FuzzInput.h"
#include "shell/LoginReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    const uint8_t mode = in.Byte();
    const QString reply = TFuzzInput::Text(in.Rest(), (mode & 0x80) != 0);
    // A login only on a token, and only from a reply with a bar.
    if (const std::optional<QString> token = ParseLoginReply(reply))
        FUZZ_CHECK(!token->isEmpty() && reply.contains(u'|'));
    return 0;
}

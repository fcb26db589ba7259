// The update check's offer reply on any text.
#include "FuzzInput.h"
#include "update/UpdateReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    const uint8_t mode = in.Byte();
    const QString reply = TFuzzInput::Text(in.Rest(), (mode & 0x80) != 0);
    if (const auto offer = ParseUpdateReply(reply)) {
        // Only an address is ever downloaded.
        FUZZ_CHECK(offer->DownUrl.isEmpty() || offer->DownUrl.contains(QStringLiteral("http://")));
        FUZZ_CHECK(offer->UpUrl.isEmpty() || offer->UpUrl.contains(QStringLiteral("http://")));
    }
    return 0;
}

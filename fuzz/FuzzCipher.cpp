// The settings cipher: any text that passes the code page comes back from its hex; any hex text (and any
// key) decrypts or raises the cipher's own error, nothing else.
#include "FuzzInput.h"
#include "core/Des.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    const uint8_t mode = in.Byte();
    const bool raw = (mode & 0x80) != 0;
    const QString key = (mode & 0x40) != 0 ? TFuzzInput::Text(in.Bytes(), raw) : QStringLiteral("qwmz7318");
    const QByteArray rest = in.Rest();
    const QString text = TFuzzInput::Text(rest, raw);
    if (mode % 3 == 0) {
        try {
            const QString hex = DesEncryptHex(text, key);
            FUZZ_CHECK(hex.size() % 16 == 0);
            FUZZ_CHECK(DesDecryptHex(hex, key) == text);
        } catch (const EDesError&) {
            // Text the code page cannot hold, or that ends in a NUL.
        }
    } else if (mode % 3 == 1) {
        try {
            DesDecryptHex(text, key);
        } catch (const EDesError&) {
        }
    } else {
        const QByteArray keyBytes = key.toLatin1();
        try {
            const QByteArray cipher = DesEncryptText(rest, keyBytes);
            FUZZ_CHECK(cipher.size() % 8 == 0);
            FUZZ_CHECK(DesDecryptText(cipher, keyBytes) == rest);
        } catch (const EDesError&) {
            FUZZ_CHECK(rest.endsWith('\0'));
        }
        DesDecryptText(rest, keyBytes);
    }
    return 0;
}

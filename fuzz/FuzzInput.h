#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// Hands out a fuzzer's bytes as the parts a harness needs: small choices from the front, texts
// cut at a separator byte, and the rest as one text.
class TFuzzInput final {
public:
    TFuzzInput(const uint8_t* data, size_t size) : FData(data), FSize(size) {}

    bool Empty() const { return FPos >= FSize; }

    uint8_t Byte() { return Empty() ? 0 : FData[FPos++]; }

    // Bytes up to the next separator (which is consumed), or to the end.
    QByteArray Bytes(uint8_t separator = 0xFF) {
        const size_t start = FPos;
        while (FPos < FSize && FData[FPos] != separator)
            ++FPos;
        QByteArray part(reinterpret_cast<const char*>(FData + start), static_cast<qsizetype>(FPos - start));
        if (FPos < FSize)
            ++FPos;
        return part;
    }

    QByteArray Take(size_t count) {
        const size_t n = count < FSize - FPos ? count : FSize - FPos;
        QByteArray part(reinterpret_cast<const char*>(FData + FPos), static_cast<qsizetype>(n));
        FPos += n;
        return part;
    }

    QByteArray Rest() {
        QByteArray part(reinterpret_cast<const char*>(FData + FPos), static_cast<qsizetype>(FSize - FPos));
        FPos = FSize;
        return part;
    }

    // Text as the network delivers it (UTF-8), or, when raw is set, as UTF-16 code units taken two
    // bytes at a time, which reaches unpaired surrogates and every other code unit.
    static QString Text(const QByteArray& bytes, bool raw) {
        if (!raw)
            return QString::fromUtf8(bytes);
        QString text;
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
            text += QChar(static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                                (static_cast<uint8_t>(bytes[i + 1]) << 8)));
        return text;
    }

private:
    const uint8_t* FData;
    size_t FSize;
    size_t FPos = 0;
};

// A property that failed: abort, so the fuzzer keeps the input and the replay fails.
[[noreturn]] void FuzzFail(const char* what);

#define FUZZ_CHECK(condition)                                                                                   \
    do {                                                                                                        \
        if (!(condition))                                                                                       \
            FuzzFail(#condition);                                                                               \
    } while (false)

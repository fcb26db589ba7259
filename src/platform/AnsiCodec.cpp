#include "platform/AnsiCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {
QByteArray& CodePage() {
    static QByteArray name = "GBK";
    return name;
}

#ifdef _WIN32
// Qt for Windows has no named codecs without ICU, so the system's own conversions stand in: the code page number
// of the name, or 0 for a name Windows has none for.
UINT WindowsCodePage(const QByteArray& name) {
    const QByteArray n = name.toUpper();
    if (n == "GBK" || n == "CP936" || n == "WINDOWS-936")
        return 936;
    if (n == "GB18030")
        return 54936;
    if (n == "BIG5" || n == "CP950")
        return 950;
    if (n == "SHIFT_JIS" || n == "CP932")
        return 932;
    if (n == "UTF-8")
        return CP_UTF8;
    if (n.startsWith("WINDOWS-125") && n.size() == 12)
        return 1250 + static_cast<UINT>(n.at(11) - '0');
    return 0;
}

QByteArray WindowsEncode(UINT page, const QString& input, bool& ok) {
    // Best-fit mappings would turn a character into a look-alike silently; the default character is reported.
    const bool canReport = page != CP_UTF8 && page != 54936;
    // A character beyond the 16-bit plane is one character to substitute, not two halves.
    QString text;
    text.reserve(input.size());
    for (qsizetype i = 0; i < input.size(); ++i) {
        const bool pair = input[i].isHighSurrogate() && i + 1 < input.size() && input[i + 1].isLowSurrogate();
        if (pair && canReport) {
            text += QChar::ReplacementCharacter;
            ++i;
        } else {
            text += input[i];
        }
    }
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    const int length = static_cast<int>(text.size());
    if (length == 0)
        return {};
    const DWORD flags = canReport ? WC_NO_BEST_FIT_CHARS : 0;
    BOOL usedDefault = FALSE;
    const int size = WideCharToMultiByte(page, flags, wide, length, nullptr, 0, nullptr, nullptr);
    QByteArray bytes(size, Qt::Uninitialized);
    WideCharToMultiByte(page, flags, wide, length, bytes.data(), size, nullptr, canReport ? &usedDefault : nullptr);
    ok = size > 0 && !usedDefault;
    return bytes;
}

QString WindowsDecode(UINT page, const QByteArray& bytes, bool& ok) {
    const int length = static_cast<int>(bytes.size());
    if (length == 0)
        return {};
    ok = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, bytes.constData(), length, nullptr, 0) > 0;
    const int size = MultiByteToWideChar(page, 0, bytes.constData(), length, nullptr, 0);
    QString text(size, Qt::Uninitialized);
    MultiByteToWideChar(page, 0, bytes.constData(), length, reinterpret_cast<wchar_t*>(text.data()), size);
    return text;
}
#endif
} // namespace

QByteArray AnsiCodePageName() { return CodePage(); }

void SetAnsiCodePageName(const QByteArray& name) { CodePage() = name; }

bool HasUnpairedSurrogate(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

QByteArray ToAnsi(const QString& text, bool* ok) {
    // The encoder keeps a high surrogate at the end as pending input and drops it without an
    // error, so unpaired surrogates are put as U+FFFD and reported whatever the code page does.
    QString input = text;
    const bool unpaired = HasUnpairedSurrogate(input);
    if (unpaired) {
        for (qsizetype i = 0; i < input.size(); ++i) {
            if (input[i].isHighSurrogate() && i + 1 < input.size() && input[i + 1].isLowSurrogate())
                ++i;
            else if (input[i].isSurrogate())
                input[i] = QChar::ReplacementCharacter;
        }
    }
#ifdef _WIN32
    if (const UINT page = WindowsCodePage(CodePage())) {
        bool converted = true;
        QByteArray bytes = WindowsEncode(page, input, converted);
        if (ok)
            *ok = converted && !unpaired;
        return bytes;
    }
#endif
    QStringEncoder encoder(CodePage().constData());
    if (!encoder.isValid()) {
        if (ok)
            *ok = false;
        return input.toLatin1();
    }
    QByteArray bytes = encoder.encode(input);
    if (ok)
        *ok = !encoder.hasError() && !unpaired;
    return bytes;
}

QString FromAnsi(const QByteArray& bytes, bool* ok) {
#ifdef _WIN32
    if (const UINT page = WindowsCodePage(CodePage())) {
        bool converted = true;
        QString text = WindowsDecode(page, bytes, converted);
        if (ok)
            *ok = converted;
        return text;
    }
#endif
    QStringDecoder decoder(CodePage().constData());
    if (!decoder.isValid()) {
        if (ok)
            *ok = false;
        return QString::fromLatin1(bytes);
    }
    QString text = decoder.decode(bytes);
    if (ok)
        *ok = !decoder.hasError();
    return text;
}

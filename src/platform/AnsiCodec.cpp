#include "platform/AnsiCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {
QByteArray& CodePage() {
    static QByteArray name = "GBK";
    return name;
}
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

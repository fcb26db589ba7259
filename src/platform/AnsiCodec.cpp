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

QByteArray ToAnsi(const QString& text, bool* ok) {
    QStringEncoder encoder(CodePage().constData());
    if (!encoder.isValid()) {
        if (ok)
            *ok = false;
        return text.toLatin1();
    }
    QByteArray bytes = encoder.encode(text);
    if (ok)
        *ok = !encoder.hasError();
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

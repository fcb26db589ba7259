// The loose delimited split and the line split on any text, and the quoting rule of the split: a field quoted
// wherever it holds what would cut it comes back whole.
#include "FuzzInput.h"
#include "platform/SplitText.h"

#include <QStringList>

#include <array>
#include <string>

namespace {

constexpr std::array<char, 4> Delimiters{'|', ';', ',', '`'};

// Quotes a field that holds the delimiter, a blank or a control character, or starts with a quote.
std::string QuoteField(const std::string& text, char delimiter) {
    bool needsQuotes = !text.empty() && text.front() == '"';
    for (const char c : text)
        needsQuotes = needsQuotes || c == delimiter || static_cast<unsigned char>(c) <= 32;
    if (!needsQuotes)
        return text;
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    return quoted + "\"";
}

void RoundTripFields(TFuzzInput& in) {
    const char delimiter = Delimiters[in.Byte() % Delimiters.size()];
    QStringList fields;
    while (!in.Empty() && fields.size() < 16) {
        QString field = QString::fromUtf8(in.Bytes());
        field.remove(QChar(u'\0')); // a NUL ends the text for the split, so no reply may carry one
        fields << field;
    }
    std::string joined;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            joined += delimiter;
        joined += QuoteField(fields[i].toStdString(), delimiter);
    }
    // One empty field formats as the empty text, which holds no field at all.
    const QStringList expected = fields.size() == 1 && fields[0].isEmpty() ? QStringList() : fields;
    FUZZ_CHECK(SplitDelimited(QString::fromStdString(joined), QChar(delimiter)) == expected);
}

// A break after a CR that ended an empty line must not start with LF, or the two would make one break.
QString Break(const QString& text, const QString& wanted) {
    return text.endsWith(u'\r') && wanted.startsWith(u'\n') ? QStringLiteral("\r") : wanted;
}

void RoundTripLines(TFuzzInput& in) {
    const uint8_t shape = in.Byte();
    static constexpr std::array<const char16_t*, 3> Breaks{u"\r", u"\n", u"\r\n"};
    QStringList lines;
    QString text;
    while (!in.Empty() && lines.size() < 16) {
        QString line = QString::fromUtf8(in.Bytes());
        line.remove(u'\r');
        line.remove(u'\n');
        if (!lines.isEmpty())
            text += Break(text, QString::fromUtf16(Breaks[(shape + lines.size()) % Breaks.size()]));
        text += line;
        lines << line;
    }
    const bool trailingBreak = (shape & 0x80) != 0 && !lines.isEmpty();
    if (trailingBreak)
        text += Break(text, QStringLiteral("\n"));
    else if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // nothing after the last break: no line
    FUZZ_CHECK(SplitLines(text) == lines);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    const uint8_t mode = in.Byte();
    switch (mode % 3) {
    case 0: {
        const QChar delimiter = QChar(Delimiters[in.Byte() % Delimiters.size()]);
        const QString text = TFuzzInput::Text(in.Rest(), (mode & 0x80) != 0);
        const QStringList fields = SplitDelimited(text, delimiter);
        for (const QString& field : fields)
            FUZZ_CHECK(!field.contains(QChar(u'\0')));
        const QStringList lines = SplitLines(text);
        for (const QString& line : lines)
            FUZZ_CHECK(!line.contains(u'\r') && !line.contains(u'\n'));
        break;
    }
    case 1:
        RoundTripFields(in);
        break;
    default:
        RoundTripLines(in);
        break;
    }
    return 0;
}

/*
 * Cuts text into fields or lines, or trims its ends, by scanning indexes and copying the pieces
 * out. The field split takes one field per turn, then the blanks after it and at most one
 * delimiter, which is why blanks alone can part two fields. Nothing is kept between calls and no
 * error is reported; empty input gives an empty result.
 */
#include "platform/SplitText.h"

namespace {

bool IsSkippable(QChar c) {
    const ushort u = c.unicode();
    return u >= 1 && u <= 32;
}

} // namespace

QStringList SplitDelimited(const QString& source, QChar delimiter) {
    // The original worked on a zero-terminated buffer, so an embedded NUL ended the text; keeping
    // that also keeps the field loop from stalling on a character it can neither take nor skip.
    const qsizetype nul = source.indexOf(QChar(u'\0'));
    const QString text = nul >= 0 ? source.left(nul) : source;
    const qsizetype n = text.size();

    QStringList result;
    qsizetype p = 0;
    while (p < n && IsSkippable(text[p]))
        ++p;
    while (p < n) {
        QString field;
        if (text[p] == u'"') {
            ++p;
            while (p < n) {
                if (text[p] == u'"') {
                    if (p + 1 < n && text[p + 1] == u'"') {
                        // A doubled quote stands for one: "a""b" in quotes yields a"b. Without a
                        // closing quote the field runs to the end of the text.
                        field += u'"';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                field += text[p];
                ++p;
            }
        } else {
            // Starting right at a delimiter leaves the field empty, so a||b gives a, an empty
            // field and b.
            const qsizetype start = p;
            while (p < n && text[p].unicode() > 32 && text[p] != delimiter)
                ++p;
            field = text.mid(start, p - start);
        }
        result << field;
        while (p < n && IsSkippable(text[p]))
            ++p;
        if (p < n && text[p] == delimiter) {
            // Tested before blanks are skipped: "a|" gives two fields, but "a| " gives only one.
            if (p + 1 == n)
                result << QString();
            do
                ++p;
            while (p < n && IsSkippable(text[p]));
        }
    }
    return result;
}

QStringList SplitLines(const QString& text) {
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    qsizetype p = 0;
    while (p < n) {
        const QChar c = text[p];
        if (c == u'\r' || c == u'\n') {
            lines << text.mid(start, p - start);
            // Steps over the LF of a CR LF pair, which would otherwise count as a second, empty
            // line.
            if (c == u'\r' && p + 1 < n && text[p + 1] == u'\n')
                ++p;
            start = p + 1;
        }
        ++p;
    }
    if (start < n)
        lines << text.mid(start);
    return lines;
}

QString TrimBlanks(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    // Unlike IsSkippable, this range includes NUL.
    while (first < last && text[first].unicode() <= 32)
        ++first;
    while (last > first && text[last - 1].unicode() <= 32)
        --last;
    return text.mid(first, last - first);
}

#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>

// The code an SMS text names, read as a person reads it: the keywords in their order decide first, by their rule
// of distance and length, then the code-like run that a code word ("码", "碼", "口令", "验证", "code", "OTP",
// …) points at, then, in a text without any code word, its only code-like run. A code is a run of ASCII digits, or
// of letters and digits where a code word names it directly; groups of digits written with one blank or one "-"
// between them are one code; it has four to eight characters, nine or ten when a code word names it directly, and
// never more. Amounts, times, dates, counts, phone, account and card numbers, parts of links and runs inside the
// sender's brackets are never taken; a code marked as old gives way to the new one. Empty when the text names no
// code. Linear in the length of the text, but for logarithmic look-ups per code word. `sketches`, when given, holds
// CharSketch of each keyword, so that a call need not work them out again.
QString ReadCode(QStringView text, const QStringList& keywords, qint8 codeType,
                 const QList<quint64>* sketches = nullptr);

// A 64-bit sketch of the characters of a text: a keyword with a character outside the text's sketch cannot occur
// in it, which spares the search for most keywords of a long list.
quint64 CharSketch(QStringView text);

// The same reading without keywords: the code the text points at by its code words, or its only code-like run.
QString PointedCode(QStringView text, qint8 codeType);

#pragma once

#include <QString>
#include <QStringList>

// The loose delimited split that replies and settings are read with: blanks and control
// characters also end a field, a double-quoted field is taken whole, and a delimiter that is the
// very last character yields a trailing empty field. A NUL character ends the text.
QStringList SplitDelimited(const QString& text, QChar delimiter);

// Lines ending at CR, LF or CR LF; a trailing line break adds no empty line.
QStringList SplitLines(const QString& text);

// The text with characters of code 32 or less removed at both ends, as the edits' inputs are taken.
QString TrimBlanks(const QString& text);

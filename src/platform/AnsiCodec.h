#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// The system ANSI code page the settings file and the cipher work in: GBK (code page 936) unless
// changed. "GB2312" must never be used: its codec silently substitutes unknown characters.
QByteArray AnsiCodePageName();
void SetAnsiCodePageName(const QByteArray& name);

// Conversions report characters that cannot be represented through ok (false); the result then
// holds the codec's substitution for them. A surrogate without its partner counts as such a
// character, wherever it stands. On Windows the system's conversions of the code page do the work, since Qt
// has no named codecs there.
QByteArray ToAnsi(const QString& text, bool* ok = nullptr);
QString FromAnsi(const QByteArray& bytes, bool* ok = nullptr);

// Whether text holds a high surrogate not followed by a low one, or a low one not preceded by a
// high one: no encoding can carry such text unchanged.
bool HasUnpairedSurrogate(QStringView text);

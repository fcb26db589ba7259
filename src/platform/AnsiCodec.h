#pragma once

#include <QByteArray>
#include <QString>

// The system ANSI code page the settings file and the cipher work in: GBK (code page 936) unless
// changed. "GB2312" must never be used: its codec silently substitutes unknown characters.
QByteArray AnsiCodePageName();
void SetAnsiCodePageName(const QByteArray& name);

// Conversions report characters that cannot be represented through ok (false); the result then
// holds the codec's substitution for them.
QByteArray ToAnsi(const QString& text, bool* ok = nullptr);
QString FromAnsi(const QByteArray& bytes, bool* ok = nullptr);

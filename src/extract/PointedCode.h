#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

// The code an SMS points at when its keywords find none of a usual length: the code-like run of four to eight
// code characters nearest a verification word ("码", "碼", "口令", "验证", "code", "OTP", …), or, in a text without
// such a word, its only code-like run. Amounts, times, dates, counts, phone and account numbers, parts of links and
// runs inside the sender's brackets are never taken, and a run that a verification word points at hides the runs
// behind it. Empty when the text points at no such run. Linear in the length of the text, but for a logarithmic
// look-up per verification word.
QString PointedCode(QStringView text, qint8 codeType);

#pragma once

#include <QtGlobal>

// The characters both code rules read a text by: what a code is made of, and what stands between words. One set, so
// the keyword rule and the pointed-code rule never disagree on where a code begins or ends.
namespace CodeChars {

inline bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

inline bool IsLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

inline bool IsUpper(char16_t c) {
    return c >= u'A' && c <= u'Z';
}

inline bool IsAlnum(char16_t c) {
    return IsDigit(c) || IsLetter(c);
}

// A character of a code of the given type: digits for 0 (仅数字), ASCII letters too for any other.
inline bool IsCodeChar(char16_t c, qint8 codeType) {
    return codeType == 0 ? IsDigit(c) : IsAlnum(c);
}

// Blanks and control characters, and the ideographic space and no-break space that Chinese texts use.
inline bool IsBlank(char16_t c) {
    return c <= 32 || (c >= 0x7F && c <= 0x9F) || c == 0x3000 || c == 0xA0;
}

} // namespace CodeChars

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <stdexcept>

// Raised by the cipher routines; what() and Message() give the text shown to the user.
class EDesError : public std::runtime_error {
public:
    explicit EDesError(const QString& message);
    QString Message() const;
};

// Raised by DesEncryptHex for a text with a character the ANSI code page cannot hold (an unpaired
// surrogate included): enciphering a substitute would give back another text on decryption.
class EDesCodePageError final : public EDesError {
public:
    EDesCodePageError();
};

// Single DES in electronic code book mode, wrapped for short texts: the key is zero-extended or
// cut to 8 bytes, the plain bytes are zero-padded to whole blocks, and decryption strips every
// trailing zero byte. Texts pass through the ANSI code page (ToAnsi/FromAnsi). Nothing is kept
// between calls, so the routines may be called from any thread. Key texts are ASCII and give one
// byte per character; key bytes are taken as they are.

// Plain text to upper-case hex digits, two per cipher byte. Raises EDesCodePageError with
// "Error: the text has a character the code page cannot hold." when the text cannot pass through
// the code page unchanged.
QString DesEncryptHex(const QString& text, const QString& key);

// Hex digits (either case) back to text. An unpaired last digit and bytes after the last whole
// block are ignored; a non-hex character in a pair raises "Error: not a Hex String".
QString DesDecryptHex(const QString& hex, const QString& key);

// Plain bytes to cipher bytes (a multiple of 8). Bytes ending in 0x00 raise
// "Error: the last char is NULL char.", since decryption could not tell them from padding.
QByteArray DesEncryptText(const QByteArray& bytes, const QByteArray& key);

// Cipher bytes to plain bytes with the trailing zero bytes removed.
QByteArray DesDecryptText(const QByteArray& bytes, const QByteArray& key);

// Value of a string of hex digits, most significant first ("0"-"9", "A"-"F", "a"-"f"); any other
// character raises "Error: not a Hex String". Values beyond 32 bits wrap around.
quint32 HexPairValue(QStringView digits);

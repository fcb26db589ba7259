#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Update packages come with a signed manifest (the package's name plus ".sig"; its form is told in
// ReleasePackage.h): the package's name, its version, size and SHA-256, signed with Ed25519. A public key is
// 32 bytes, written as 64 hexadecimal digits.

// The key of a --update-key setting; nothing for an empty, short, long or non-hexadecimal text.
std::optional<QByteArray> ParseUpdateKey(const QString& hex);

struct TUpdateManifest {
    QString package; // the file name the manifest is for, e.g. "update.zip"
    QString version;
    qint64 size = 0;
    QByteArray sha256; // 32 bytes
};
// No manifest comes near this; a longer file is refused unread.
inline constexpr qint64 MaxManifestBytes = 4096;
// The manifest when text is one in the exact form, signed under publicKey (32 bytes); nothing otherwise.
std::optional<TUpdateManifest> VerifyManifest(const QByteArray& text, const QByteArray& publicKey);
// The package's bytes are the ones the manifest names by size and hash.
bool ManifestNamesPackage(const TUpdateManifest& manifest, const QByteArray& package);

// Dotted decimal numbers such as "1.4" or "2.0.0.1", each at most nine digits.
bool IsVersionText(const QString& text);
// -1, 0 or 1 as a is older than, the same as or newer than b, number by number (a missing number counts as 0).
// Both must be versions (IsVersionText).
int CompareVersions(const QString& a, const QString& b);

// No package we ship comes near this; a larger file is refused rather than read into memory.
inline constexpr qint64 MaxPackageBytes = 512LL * 1024 * 1024;
// The whole of a regular file read through one descriptor, so what is checked afterwards is what was read;
// nothing when it cannot be opened, is no regular file (a pipe would block) or is larger than maxBytes.
std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 maxBytes);

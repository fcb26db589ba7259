#pragma once

// Making an update release: the signing key, the package archive and its signed manifest. Plain C++ on libsodium
// and libzip, so the release tool and the demo service sign through this one code; the client and the updater
// read the result with code of their own (UpdateSignature).
//
// The manifest, kept as the package's name plus ".sig", is UTF-8 text of six lines:
//   orvane-update-manifest 1
//   package update.zip
//   version 1.4
//   size <bytes of the package>
//   sha256 <64 lower-case hexadecimal digits of the package's SHA-256>
//   signature <128 lower-case hexadecimal digits>
// The signature is Ed25519, detached, over every byte before the "signature" line.

#include <array>
#include <optional>
#include <string>
#include <vector>

struct TReleaseKey {
    std::array<unsigned char, 32> publicKey{};
    std::array<unsigned char, 64> secretKey{};
};

// The key of a secret key file's text: 64 hexadecimal digits (the Ed25519 seed), blanks around allowed.
std::optional<TReleaseKey> ReleaseKeyFromSeedHex(const std::string& text);
// A new random seed as 64 lower-case hexadecimal digits.
std::string NewReleaseSeedHex();
std::string ReleasePublicKeyHex(const TReleaseKey& key);

// Dotted decimal numbers such as "1.4" or "2.0.0.1", each at most nine digits.
bool IsReleaseVersion(const std::string& text);

struct TReleaseEntry {
    std::string name; // "/" between folders
    std::string data;
    bool executable = false; // stored as unix mode 0755, otherwise 0644
};
// A deflated zip archive of the entries; throws std::runtime_error when libzip fails.
std::string BuildReleaseZip(const std::vector<TReleaseEntry>& entries);
// Every regular file beneath dir, sorted by name; links are left out. Throws std::runtime_error when a file cannot
// be read or two names differ only in case (they would collide on a case-insensitive folder).
std::vector<TReleaseEntry> ReadReleaseFolder(const std::string& dir);
// The whole file's bytes; throws std::runtime_error when it cannot be read.
std::string ReadReleaseFile(const std::string& path);

// The manifest of package (the archive's bytes) as version, signed with key.
std::string MakeReleaseManifest(const std::string& packageName, const std::string& version, const std::string& package,
                                const TReleaseKey& key);
// The bare detached signature over the whole package, the only form clients of 1.3 and older read; a bridge
// release carries it so that such a client installs the updater that reads manifests.
std::string BareReleaseSignature(const std::string& package, const TReleaseKey& key);

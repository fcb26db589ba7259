/*
 * Builds the pieces of an update release: a folder is read into sorted entries, the entries are
 * packed into a zip archive held in memory, and those bytes are signed, either directly or through
 * a text manifest that carries their size and hash. The bytes that are signed must be published
 * unchanged, because one differing byte breaks both hash and signature. Nothing is kept between
 * calls, so the functions that make keys or sign start libsodium themselves, which may be repeated
 * freely.
 */
#include "update/ReleasePackage.h"

#include <sodium.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

// Accepts ASCII digits alone, whatever the locale, and is defined for negative char values too,
// unlike std::isdigit.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// sodium_bin2hex writes two digits for each byte and a closing NUL, which pop_back drops again: 32
// bytes need 65 characters and leave 64.
std::string Hex(const unsigned char* bytes, size_t size) {
    std::string hex(2 * size + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

bool IsExecutable(const std::filesystem::path& path) {
    using std::filesystem::perms;
    const perms p = std::filesystem::status(path).permissions();
    return (p & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none;
}

struct TSourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};

std::runtime_error ZipError(const std::string& what, zip_error_t* error) {
    return std::runtime_error("zip: " + what + ": " + zip_error_strerror(error));
}

// std::tolower is undefined for negative values other than EOF, so the lambda takes its character
// as unsigned char; bytes of UTF-8 names can be negative as plain char.
std::string AsciiLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

std::optional<TReleaseKey> ReleaseKeyFromSeedHex(const std::string& text) {
    if (sodium_init() < 0)
        return std::nullopt;
    const size_t first = text.find_first_not_of(" \t\r\n");
    const size_t last = text.find_last_not_of(" \t\r\n");
    // Text of blanks alone leaves first at npos; it becomes an empty string here and fails the
    // length test below.
    const std::string seedHex = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    unsigned char seed[crypto_sign_SEEDBYTES];
    size_t length = 0;
    const char* end = nullptr;
    // With an end pointer given, sodium_hex2bin reports success even when it stops early, so
    // length and end must be compared as well: 62 digits followed by "zz" give 31 bytes and an end
    // two characters short.
    if (seedHex.size() != 2 * sizeof seed ||
        sodium_hex2bin(seed, sizeof seed, seedHex.c_str(), seedHex.size(), nullptr, &length, &end) != 0 ||
        length != sizeof seed || end != seedHex.c_str() + seedHex.size())
        return std::nullopt;
    TReleaseKey key;
    crypto_sign_seed_keypair(key.publicKey.data(), key.secretKey.data(), seed);
    // The array is not read again, so a plain memset could be optimised away and leave the seed on
    // the stack.
    sodium_memzero(seed, sizeof seed);
    return key;
}

std::string NewReleaseSeedHex() {
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot be initialised");
    unsigned char seed[crypto_sign_SEEDBYTES];
    randombytes_buf(seed, sizeof seed);
    std::string hex = Hex(seed, sizeof seed);
    sodium_memzero(seed, sizeof seed);
    return hex;
}

std::string ReleasePublicKeyHex(const TReleaseKey& key) {
    return Hex(key.publicKey.data(), key.publicKey.size());
}

bool IsReleaseVersion(const std::string& text) {
    size_t start = 0;
    while (true) {
        const size_t dot = text.find('.', start);
        const std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // "1.4" passes as "1" and "4"; "1..4", "1." and the empty text fail on an empty part. Nine
        // digits keep a part at 999999999 or less, which fits a 32-bit integer.
        if (part.empty() || part.size() > 9 || !std::all_of(part.begin(), part.end(), IsDigit))
            return false;
        if (dot == std::string::npos)
            return true;
        start = dot + 1;
    }
}

std::string BuildReleaseZip(const std::vector<TReleaseEntry>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    std::unique_ptr<zip_source_t, TSourceFree> buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer)
        throw ZipError("buffer", &error);
    // The archive would free the buffer when it closes; it is read back afterwards.
    zip_source_keep(buffer.get());
    // On success the archive takes over one of the two references to the buffer and gives it up
    // when closed or discarded; the other stays with the smart pointer.
    zip_t* archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        zip_source_free(buffer.get()); // drops the reference zip_source_keep added
        throw ZipError("open", &error);
    }
    for (const TReleaseEntry& entry : entries) {
        // The final 0 lets libzip borrow the bytes instead of owning them. They are read when the
        // archive is closed, so entries must stay unchanged until then.
        zip_source_t* data = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
        const zip_int64_t index =
            data == nullptr ? -1 : zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // A source that zip_file_add did not accept still belongs to the caller.
            zip_source_free(data);
            // The message is copied first, because the text from zip_strerror belongs to the
            // archive that is discarded next.
            const std::runtime_error failure("zip: add " + entry.name + ": " + zip_strerror(archive));
            zip_discard(archive);
            throw failure;
        }
        const auto at = static_cast<zip_uint64_t>(index);
        // Zip keeps a unix mode in the upper 16 bits of the external attributes: an executable
        // gets 0100755, which is 0x81ED, and so 0x81ED0000 after the shift.
        const zip_uint32_t mode = S_IFREG | (entry.executable ? 0755U : 0644U);
        if (zip_set_file_compression(archive, at, ZIP_CM_DEFLATE, 0) != 0 ||
            zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, mode << 16) != 0) {
            const std::runtime_error failure("zip: " + entry.name + ": " + zip_strerror(archive));
            zip_discard(archive);
            throw failure;
        }
    }
    // Compression and writing into the buffer happen here. When closing fails, the archive remains
    // open and has to be discarded.
    if (zip_close(archive) != 0) {
        const std::runtime_error failure(std::string("zip: close: ") + zip_strerror(archive));
        zip_discard(archive);
        throw failure;
    }

    zip_source_t* source = buffer.get();
    if (zip_source_open(source) != 0)
        throw ZipError("reopen", zip_source_error(source));
    std::string bytes;
    char chunk[65536];
    zip_int64_t got = 0;
    while ((got = zip_source_read(source, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, static_cast<size_t>(got));
    zip_source_close(source);
    if (got < 0)
        throw ZipError("read back", zip_source_error(source));
    return bytes;
}

std::vector<TReleaseEntry> ReadReleaseFolder(const std::string& dir) {
    namespace fs = std::filesystem;
    const fs::path root(dir);
    if (!fs::is_directory(root))
        throw std::runtime_error(dir + " is not a folder");
    std::vector<TReleaseEntry> entries;
    // Every path and every folder on it, by its lower-case form, so two that differ only in case are caught.
    std::map<std::string, std::string> seen;
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(root)) {
        // An archive entry that is a link could point the unpacking outside the folder.
        if (item.is_symlink() || (!item.is_regular_file() && !item.is_directory()))
            continue;
        const std::string name = fs::relative(item.path(), root).generic_string();
        // Folders are entered too, so "Lib/a" and "lib/b" are caught through "Lib" and "lib"
        // although the file names differ.
        const auto [at, added] = seen.emplace(AsciiLower(name), name);
        if (!added && at->second != name)
            throw std::runtime_error("\"" + at->second + "\" and \"" + name + "\" differ only in case");
        if (item.is_regular_file())
            entries.push_back({name, ReadReleaseFile(item.path().string()), IsExecutable(item.path())});
    }
    // Directory iteration has no defined order; sorting gives the same folder the same sequence of
    // entries on any machine.
    std::sort(entries.begin(), entries.end(),
              [](const TReleaseEntry& a, const TReleaseEntry& b) { return a.name < b.name; });
    return entries;
}

std::string MakeReleaseManifest(const std::string& packageName, const std::string& version, const std::string& package,
                                const TReleaseKey& key) {
    // Digits and dots alone can pass, so the version cannot bring a line break into the manifest's
    // text.
    if (!IsReleaseVersion(version))
        throw std::runtime_error("\"" + version + "\" is not a version of dotted numbers");
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot be initialised");
    unsigned char hash[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(hash, reinterpret_cast<const unsigned char*>(package.data()), package.size());
    const std::string body = "orvane-update-manifest 1\npackage " + packageName + "\nversion " + version + "\nsize " +
                             std::to_string(package.size()) + "\nsha256 " + Hex(hash, sizeof hash) + "\n";
    unsigned char signature[crypto_sign_BYTES];
    // Signs the five lines of body including the last line break; the signature line is appended
    // afterwards and is not covered.
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(body.data()), body.size(),
                         key.secretKey.data());
    return body + "signature " + Hex(signature, sizeof signature) + "\n";
}

std::string BareReleaseSignature(const std::string& package, const TReleaseKey& key) {
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot be initialised");
    // The result is the 64 raw signature bytes, not hexadecimal text as in the manifest.
    std::string signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(package.data()), package.size(), key.secretKey.data());
    return signature;
}

std::string ReadReleaseFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw std::runtime_error("cannot read " + path);
    return bytes;
}

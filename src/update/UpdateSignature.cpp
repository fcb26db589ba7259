/*
 * Ties an update package to a signed manifest and reads files within a size bound. A hex key
 * becomes raw bytes, the manifest's signature is checked under that key before its fields are
 * read, and the package's bytes are then compared with the size and hash it names. Versions are
 * compared as numbers, part by part. No state is kept between calls except the one-time start of
 * libsodium.
 */
#include "update/UpdateSignature.h"

#include <QCryptographicHash>
#include <QFile>
#include <QList>

#include <sodium.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// sodium_init gives 0 on success, 1 when it was already initialised and -1 on failure, so both
// good results pass.
bool SodiumReady() {
    // A function-local static is initialised once even when several threads verify at the same time.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

bool IsLowerHex(const QByteArray& text, qsizetype digits) {
    if (text.size() != digits)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// The value after "key " on a line, or nothing when the line is another.
std::optional<QByteArray> Field(const QByteArray& line, const char* key) {
    const QByteArray prefix = QByteArray(key) + ' ';
    if (!line.startsWith(prefix))
        return std::nullopt;
    return line.mid(prefix.size());
}

QList<qint64> VersionNumbers(const QString& text) {
    QList<qint64> numbers;
    for (const QString& part : text.split(u'.'))
        numbers << part.toLongLong();
    return numbers;
}

} // namespace

std::optional<QByteArray> ParseUpdateKey(const QString& hex) {
    const QString text = hex.trimmed();
    if (text.size() != 2 * crypto_sign_PUBLICKEYBYTES)
        return std::nullopt;
    // QByteArray::fromHex skips characters that are not hex digits instead of failing, so each is
    // checked first; 64 digits then give exactly 32 bytes.
    for (const QChar c : text) {
        const bool digit = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!digit)
            return std::nullopt;
    }
    return QByteArray::fromHex(text.toLatin1());
}

bool IsVersionText(const QString& text) {
    const QStringList parts = text.split(u'.');
    for (const QString& part : parts) {
        // Nine digits keep a number far inside qint64, so the conversion in VersionNumbers cannot
        // overflow. The empty-part test refuses "1..2" and an empty text.
        if (part.isEmpty() || part.size() > 9)
            return false;
        for (const QChar c : part) {
            if (c < u'0' || c > u'9')
                return false;
        }
    }
    return true;
}

int CompareVersions(const QString& a, const QString& b) {
    const QList<qint64> left = VersionNumbers(a);
    const QList<qint64> right = VersionNumbers(b);
    for (qsizetype i = 0; i < qMax(left.size(), right.size()); ++i) {
        const qint64 x = left.value(i);
        const qint64 y = right.value(i);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

std::optional<TUpdateManifest> VerifyManifest(const QByteArray& text, const QByteArray& publicKey) {
    // libsodium takes the key as a bare pointer and reads 32 bytes from it, so the length must be
    // checked before the call.
    if (text.size() > MaxManifestBytes || publicKey.size() != crypto_sign_PUBLICKEYBYTES || !SodiumReady())
        return std::nullopt;
    const qsizetype signatureAt = text.indexOf("\nsignature ");
    if (signatureAt < 0 || !text.endsWith('\n'))
        return std::nullopt;
    // The signature covers the lines before it, including their last newline, but not the
    // signature line itself.
    const QByteArray body = text.left(signatureAt + 1);
    const QList<QByteArray> lines = body.chopped(1).split('\n');
    const std::optional<QByteArray> signatureHex = Field(text.mid(signatureAt + 1).chopped(1), "signature");
    // All that follows "signature " up to the final newline must be 128 lower-case hex digits, so
    // an extra line after it is refused.
    if (lines.size() != 5 || lines.at(0) != "orvane-update-manifest 1" || !signatureHex ||
        !IsLowerHex(*signatureHex, 2 * crypto_sign_BYTES))
        return std::nullopt;
    const QByteArray signature = QByteArray::fromHex(*signatureHex);
    if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                    reinterpret_cast<const unsigned char*>(body.constData()),
                                    static_cast<unsigned long long>(body.size()),
                                    reinterpret_cast<const unsigned char*>(publicKey.constData())) != 0)
        return std::nullopt;
    // Reached only once the signature holds. Each field is looked up at its fixed line, so the
    // same fields in another order are refused.
    const std::optional<QByteArray> package = Field(lines.at(1), "package");
    const std::optional<QByteArray> version = Field(lines.at(2), "version");
    const std::optional<QByteArray> size = Field(lines.at(3), "size");
    const std::optional<QByteArray> sha256 = Field(lines.at(4), "sha256");
    if (!package || !version || !size || !sha256 || !IsLowerHex(*sha256, 64))
        return std::nullopt;
    TUpdateManifest manifest;
    manifest.package = QString::fromUtf8(*package);
    manifest.version = QString::fromUtf8(*version);
    bool sizeOk = false;
    manifest.size = size->toLongLong(&sizeOk);
    manifest.sha256 = QByteArray::fromHex(*sha256);
    if (!sizeOk || manifest.size < 0 || !IsVersionText(manifest.version) || manifest.package.isEmpty())
        return std::nullopt;
    return manifest;
}

bool ManifestNamesPackage(const TUpdateManifest& manifest, const QByteArray& package) {
    // The size is compared first, so a package of the wrong length is refused without being
    // hashed.
    return package.size() == manifest.size &&
           QCryptographicHash::hash(package, QCryptographicHash::Sha256) == manifest.sha256;
}

#ifndef _WIN32
// The Windows reading opens without following a junction: UpdateSignature_win.cpp.
std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 maxBytes) {
    // O_NONBLOCK lets the open of a pipe with no writer return at once; the S_ISREG test then
    // turns it away.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::optional<QByteArray> result;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= maxBytes) {
        QByteArray bytes;
        bytes.reserve(static_cast<qsizetype>(st.st_size));
        char buffer[65536];
        ssize_t got = 0;
        // Read to the end rather than to the size fstat gave, with the bound kept, since the file may grow.
        while ((got = ::read(fd, buffer, sizeof buffer)) > 0 && bytes.size() + got <= maxBytes)
            bytes.append(buffer, static_cast<qsizetype>(got));
        // Zero means the end of the file was reached. A positive count means the bound would be
        // passed and a negative one a read error; both leave the result empty, never partial.
        if (got == 0)
            result = std::move(bytes);
    }
    ::close(fd);
    return result;
}
#endif

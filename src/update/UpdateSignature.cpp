#include "update/UpdateSignature.h"

#include <QFile>

#include <sodium.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

bool SodiumReady() {
    // A function-local static is initialised once even when several threads verify at the same time.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

std::optional<QByteArray> ParseUpdateKey(const QString& hex) {
    const QString text = hex.trimmed();
    if (text.size() != 2 * crypto_sign_PUBLICKEYBYTES)
        return std::nullopt;
    for (const QChar c : text) {
        const bool digit = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!digit)
            return std::nullopt;
    }
    return QByteArray::fromHex(text.toLatin1());
}

bool VerifyPackageSignature(const QByteArray& package, const QByteArray& signature, const QByteArray& publicKey) {
    if (signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    if (!SodiumReady())
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(package.constData()),
                                       static_cast<unsigned long long>(package.size()),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

#ifndef _WIN32
std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 maxBytes) {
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
        if (got == 0)
            result = std::move(bytes);
    }
    ::close(fd);
    return result;
}
#endif

bool VerifyPackageFile(const QString& packagePath, const QString& signaturePath, const QByteArray& publicKey,
                       qint64 maxBytes) {
    // One byte more than a signature is allowed, so a longer file is refused like a shorter one.
    const std::optional<QByteArray> signature = ReadRegularFile(signaturePath, crypto_sign_BYTES + 1);
    const std::optional<QByteArray> package = signature ? ReadRegularFile(packagePath, maxBytes) : std::nullopt;
    return package && VerifyPackageSignature(*package, *signature, publicKey);
}

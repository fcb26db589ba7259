#include "update/UpdateSignature.h"

#include <QFile>

#include <sodium.h>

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

bool VerifyPackageFile(const QString& packagePath, const QString& signaturePath, const QByteArray& publicKey,
                       qint64 maxBytes) {
    QFile signatureFile(signaturePath);
    if (!signatureFile.open(QIODevice::ReadOnly))
        return false;
    // One byte more than a signature is read, so a longer file is refused like a shorter one.
    const QByteArray signature = signatureFile.read(crypto_sign_BYTES + 1);

    QFile packageFile(packagePath);
    if (!packageFile.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = packageFile.size();
    if (size > maxBytes)
        return false;
    if (size == 0)
        return VerifyPackageSignature({}, signature, publicKey);
    // Mapped rather than read, so a large package is not copied into memory first.
    uchar* mapped = packageFile.map(0, size);
    if (mapped == nullptr)
        return false;
    const bool ok = VerifyPackageSignature(
        QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), static_cast<qsizetype>(size)), signature,
        publicKey);
    packageFile.unmap(mapped);
    return ok;
}

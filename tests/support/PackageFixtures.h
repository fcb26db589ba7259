#pragma once

// Builds update packages and their signatures inside a test: archives with libzip (also the malformed
// ones an attacker would send), keys from fixed seeds with libsodium.

#include "Files.h"

#include "update/ReleasePackage.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include <sodium.h>
#include <zip.h>

#include <list>
#include <optional>

struct TZipItem {
    QByteArray name;
    QByteArray data;
    bool dir = false;
    // Stored as made on unix: file type and permission bits, e.g. 0100755 or a link's 0120777; none for an
    // entry made on DOS.
    std::optional<quint32> unixMode;
};

inline bool WriteZip(const QString& path, const QList<TZipItem>& items) {
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (zip == nullptr)
        return false;
    std::list<QByteArray> keep; // libzip reads the data only when the archive is closed
    for (const TZipItem& item : items) {
        zip_int64_t index = -1;
        if (item.dir) {
            index = zip_dir_add(zip, item.name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            keep.push_back(item.data);
            zip_source_t* source =
                zip_source_buffer(zip, keep.back().constData(), static_cast<zip_uint64_t>(keep.back().size()), 0);
            index = zip_file_add(zip, item.name.constData(), source, ZIP_FL_ENC_UTF_8);
            if (index < 0)
                zip_source_free(source);
        }
        if (index < 0) {
            zip_discard(zip);
            return false;
        }
        // Without a unix mode the entry is stored as made on DOS, which keeps no permissions.
        const zip_uint8_t system = item.unixMode ? ZIP_OPSYS_UNIX : ZIP_OPSYS_DOS;
        const zip_uint32_t attributes = item.unixMode ? *item.unixMode << 16 : (item.dir ? 0x10 : 0);
        if (zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, system, attributes) != 0) {
            zip_discard(zip);
            return false;
        }
    }
    return zip_close(zip) == 0;
}

// Replaces every occurrence of from by to (same length) in a file: names in both the local headers and the
// central directory, or size fields, so libzip's consistency check still sees one story.
inline bool PatchFile(const QString& path, const QByteArray& from, const QByteArray& to) {
    QByteArray data = ReadAll(path);
    if (from.size() != to.size() || !data.contains(from))
        return false;
    data.replace(from, to);
    return WriteAll(path, data);
}

// Every entry beneath dir with its kind, permissions and contents, hidden ones included and links not
// followed, so two listings differ whenever anything was written, left behind or changed.
inline QStringList ListTree(const QString& dir) {
    QStringList lines;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString name = QDir(dir).relativeFilePath(path);
        const QString perms = QString::number(static_cast<int>(info.permissions()), 16);
        if (info.isSymLink())
            lines << QStringLiteral("link %1 -> %2").arg(name, info.symLinkTarget());
        else if (info.isDir())
            lines << QStringLiteral("dir %1 %2").arg(name, perms);
        else
            lines << QStringLiteral("file %1 %2 %3").arg(name, perms, QString::fromLatin1(ReadAll(path).toHex()));
    }
    lines.sort();
    return lines;
}

struct TSigningKey {
    QByteArray publicKey;
    QByteArray secretKey;
    QByteArray seed;
};

inline TSigningKey KeyFromSeed(char seedByte) {
    if (sodium_init() < 0)
        return {};
    const QByteArray seed(crypto_sign_SEEDBYTES, seedByte);
    TSigningKey key{QByteArray(crypto_sign_PUBLICKEYBYTES, '\0'), QByteArray(crypto_sign_SECRETKEYBYTES, '\0'), seed};
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(key.publicKey.data()),
                             reinterpret_cast<unsigned char*>(key.secretKey.data()),
                             reinterpret_cast<const unsigned char*>(seed.constData()));
    return key;
}

// The signed manifest of a package, made by the release tool's own code.
inline QByteArray Manifest(const QByteArray& package, const QByteArray& version, const TSigningKey& key,
                           const QByteArray& packageName = "update.zip") {
    const std::optional<TReleaseKey> releaseKey = ReleaseKeyFromSeedHex(key.seed.toHex().toStdString());
    return QByteArray::fromStdString(
        MakeReleaseManifest(packageName.toStdString(), version.toStdString(), package.toStdString(), *releaseKey));
}

// The bare detached signature over a whole package, the form before manifests.
inline QByteArray Sign(const QByteArray& data, const TSigningKey& key) {
    QByteArray signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(data.constData()),
                         static_cast<unsigned long long>(data.size()),
                         reinterpret_cast<const unsigned char*>(key.secretKey.constData()));
    return signature;
}

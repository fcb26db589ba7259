// The archive guard on any bytes as a zip: checking writes nothing, and unpacking writes only beneath the
// destination, all or nothing.
#include "FuzzInput.h"
#include "update/SafeUnzip.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Every path beneath root, relative to it, links not followed.
QStringList Tree(const QString& root) {
    QStringList paths;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << QDir(root).relativeFilePath(it.next());
    paths.sort();
    return paths;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir root;
    FUZZ_CHECK(root.isValid());
    const QString zip = root.filePath(QStringLiteral("package.zip"));
    const QString dest = root.filePath(QStringLiteral("dest"));
    QDir(dest).removeRecursively();
    QDir().mkpath(dest);
    {
        QFile file(zip);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    TUnpackLimits limits;
    limits.maxTotalBytes = 4 * 1024 * 1024;
    limits.maxEntryBytes = 2 * 1024 * 1024;
    limits.maxEntries = 200;

    const QStringList before = Tree(root.path());
    const TArchiveCheck check = CheckArchive(zip, limits);
    FUZZ_CHECK(Tree(root.path()) == before);
    FUZZ_CHECK(check.ok == check.error.isEmpty());

    const TUnpackResult unpacked = UnpackArchive(zip, dest, limits);
    FUZZ_CHECK(!unpacked.ok || check.ok);
    const QStringList after = Tree(root.path());
    for (const QString& path : after) {
        // Nothing beside the package and the destination, nothing in the destination that is a link.
        FUZZ_CHECK(path == QStringLiteral("package.zip") || path == QStringLiteral("dest") ||
                   path.startsWith(QStringLiteral("dest/")));
        FUZZ_CHECK(!QFileInfo(root.filePath(path)).isSymLink());
    }
    if (!unpacked.ok)
        FUZZ_CHECK(Tree(dest).isEmpty()); // a refused or failed unpack changes no file
    for (const QString& name : unpacked.written)
        FUZZ_CHECK(QFileInfo(QDir(dest).filePath(name)).isFile());
    return 0;
}

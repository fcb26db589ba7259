/*
 * Computes CRC-32 checksums with zlib, carrying the running value from block to block, so the
 * block size does not affect the result.
 */
#include "update/Crc32.h"

#include <QFile>

#include <zlib.h>

#include <algorithm>

quint32 FileCrc32(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    constexpr qint64 kBlockSize = 65521;
    QByteArray block(kBlockSize, Qt::Uninitialized);
    uLong crc = crc32(0L, Z_NULL, 0);
    for (;;) {
        const qint64 got = file.read(block.data(), kBlockSize);
        // A read error discards the partial sum. An empty file gives 0 as well, so 0 alone does
        // not prove a failure.
        if (got < 0)
            return 0;
        if (got == 0)
            break;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(block.constData()), static_cast<uInt>(got));
    }
    return static_cast<quint32>(crc);
}

quint32 Crc32Of(const QByteArray& bytes) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes at most 4 GiB at a time; a package is far below that, but the loop costs nothing.
    for (qsizetype at = 0; at < bytes.size();) {
        // At most 1 GiB per round, which fits uInt: 2.5 GiB takes three rounds.
        const auto chunk = static_cast<uInt>(std::min<qsizetype>(bytes.size() - at, 1 << 30));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.constData() + at), chunk);
        at += chunk;
    }
    return static_cast<quint32>(crc);
}

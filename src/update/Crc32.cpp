#include "update/Crc32.h"

#include <QFile>

#include <zlib.h>

quint32 FileCrc32(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    constexpr qint64 kBlockSize = 65521;
    QByteArray block(kBlockSize, Qt::Uninitialized);
    uLong crc = crc32(0L, Z_NULL, 0);
    for (;;) {
        const qint64 got = file.read(block.data(), kBlockSize);
        if (got < 0)
            return 0;
        if (got == 0)
            break;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(block.constData()), static_cast<uInt>(got));
    }
    return static_cast<quint32>(crc);
}

#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// CRC-32 of a file's contents as zip and zlib compute it; 0 when the file cannot be opened or read.
quint32 FileCrc32(const QString& path);
// The same of bytes in memory.
quint32 Crc32Of(const QByteArray& bytes);

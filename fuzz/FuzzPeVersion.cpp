// The PE version reader on any file.
#include "platform/PeVersion.h"

#include <QBuffer>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // fromRawData copies nothing, so the array relies on data staying alive; the buffer is opened
    // read-only and cannot change it.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    ReadPeFileVersion(buffer);
    return 0;
}

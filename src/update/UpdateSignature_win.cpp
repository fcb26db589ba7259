// Reading a package on Windows: opened without following a link or junction, sharing deletion and renames so
// that the install is never held up by the read.
#include "update/UpdateSignature.h"

#include <QDir>

#include <windows.h>

std::optional<QByteArray> ReadRegularFile(const QString& path, qint64 maxBytes) {
    HANDLE file = CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::optional<QByteArray> result;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool regular = GetFileInformationByHandle(file, &info) &&
                         (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
                         GetFileType(file) == FILE_TYPE_DISK;
    const qint64 size = (static_cast<qint64>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (regular && size <= maxBytes) {
        QByteArray bytes;
        bytes.reserve(static_cast<qsizetype>(size));
        char buffer[65536];
        DWORD got = 0;
        bool ok = true;
        // Read to the end rather than to the size given, with the bound kept, since the file may grow.
        while ((ok = ReadFile(file, buffer, sizeof buffer, &got, nullptr) != 0) && got > 0 &&
               bytes.size() + got <= maxBytes)
            bytes.append(buffer, static_cast<qsizetype>(got));
        if (ok && got == 0)
            result = std::move(bytes);
    }
    CloseHandle(file);
    return result;
}

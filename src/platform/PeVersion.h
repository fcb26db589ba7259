#pragma once

#include <QString>
#include <array>
#include <optional>

class QIODevice;

// The fixed file version of a PE image's version resource: the high and low halves of
// dwFileVersionMS, then those of dwFileVersionLS.
using TPeVersion = std::array<quint16, 4>;

// Nothing when the file cannot be read, is no PE image, has no version resource or is damaged.
// Reads only the few ranges it needs, so the size of the file does not matter.
std::optional<TPeVersion> ReadPeFileVersion(const QString& fileName);
std::optional<TPeVersion> ReadPeFileVersion(QIODevice& device);

/*
 * Reads the four-part file version out of a Windows PE image without loading it, using plain reads
 * on a random-access device. ReadPeFileVersion walks from the DOS header to the PE headers and
 * section table, then down the three levels of the resource tree to the version block, which
 * ParseVersionBlock decodes. Each step depends on offsets found by the one before, and RvaToFile
 * translates memory addresses into file positions. Ranges are checked before they are read, and a
 * missing or malformed piece ends the walk with an empty result.
 */
#include "platform/PeVersion.h"

#include <QFile>
#include <QIODevice>

#include <algorithm>
#include <vector>

namespace {

constexpr quint32 kRtVersion = 16;
constexpr quint32 kFixedFileInfoSignature = 0xFEEF04BD;
// Position of the resource table among the optional header's data directories.
constexpr int kResourceDirectoryIndex = 2;
constexpr qint64 kFixedFileInfoSize = 52;
// The version block starts with a small header and its key; more than this is never needed.
constexpr qint64 kVersionBlockPrefix = 4096;

// Reads exactly size bytes at offset, or nothing when the range lies outside the device.
std::optional<QByteArray> ReadAt(QIODevice& device, quint64 offset, quint64 size) {
    const quint64 total = static_cast<quint64>(device.size());
    // Subtracting after the first test cannot wrap, whereas offset + size could. With 100 bytes in
    // total, offset 90 and size 20 fail because only 10 remain.
    if (offset > total || size > total - offset)
        return std::nullopt;
    if (!device.seek(static_cast<qint64>(offset)))
        return std::nullopt;
    QByteArray bytes = device.read(static_cast<qint64>(size));
    if (static_cast<quint64>(bytes.size()) != size)
        return std::nullopt;
    return bytes;
}

// Little-endian read; the caller must have checked that at + 1 is inside the array. The casts to
// quint8 stop a byte such as 0xBD from being sign-extended: BD 04 gives 0x04BD.
quint16 U16(const QByteArray& b, qsizetype at) {
    return static_cast<quint16>(static_cast<quint8>(b[at]) | (static_cast<quint8>(b[at + 1]) << 8));
}

quint32 U32(const QByteArray& b, qsizetype at) {
    return static_cast<quint32>(U16(b, at)) | (static_cast<quint32>(U16(b, at + 2)) << 16);
}

// The member order matters, because ReadPeFileVersion fills this by position.
struct TSection {
    quint32 virtualAddress = 0;
    quint32 virtualSize = 0;
    quint32 rawSize = 0;
    quint32 rawOffset = 0;
};

// File offset of an RVA together with how many bytes of the section's file data follow it.
struct TFileRange {
    quint64 offset = 0;
    quint64 available = 0;
};

// Finds the section holding rva and shifts the address to its file data. With virtualAddress
// 0x3000, rawSize 0x400 and rawOffset 0x1200, rva 0x3010 gives offset 0x1210 with 0x3F0 bytes
// available.
std::optional<TFileRange> RvaToFile(const std::vector<TSection>& sections, quint32 rva) {
    for (const TSection& s : sections) {
        const quint64 start = s.virtualAddress;
        // Either size can be the larger one: file data is padded for alignment, and memory can
        // extend past the file data. The 64-bit sum below cannot wrap.
        const quint64 extent = std::max(s.virtualSize, s.rawSize);
        if (rva < start || rva >= start + extent)
            continue;
        const quint64 delta = rva - start;
        if (delta >= s.rawSize)
            return std::nullopt; // inside the section but not backed by file data
        return TFileRange{s.rawOffset + delta, s.rawSize - delta};
    }
    return std::nullopt;
}

// The high bit of name marks a string name instead of a number; the high bit of offset marks a
// subdirectory instead of a data entry.
struct TDirEntry {
    quint32 name = 0;
    quint32 offset = 0;
};

// Entries of the resource directory at dirOffset (relative to the resource section's start).
std::optional<std::vector<TDirEntry>> ReadDirectory(QIODevice& device, const TFileRange& resources, quint32 dirOffset) {
    // This order keeps the subtraction from wrapping, and it also makes the one that takes off 16
    // further down valid.
    if (dirOffset > resources.available || resources.available - dirOffset < 16)
        return std::nullopt;
    const auto head = ReadAt(device, resources.offset + dirOffset, 16);
    if (!head)
        return std::nullopt;
    // The header counts named and numbered entries separately, and both kinds follow it in one
    // array. One named and two numbered entries give 3 * 8 = 24 bytes. Two 16-bit counts keep the
    // read below 1 MiB.
    const quint64 count = static_cast<quint64>(U16(*head, 12)) + U16(*head, 14);
    const quint64 size = count * 8;
    if (resources.available - dirOffset - 16 < size)
        return std::nullopt;
    const auto raw = ReadAt(device, resources.offset + dirOffset + 16, size);
    if (!raw)
        return std::nullopt;
    std::vector<TDirEntry> entries;
    entries.reserve(count);
    for (quint64 i = 0; i < count; ++i)
        entries.push_back({U32(*raw, static_cast<qsizetype>(i * 8)), U32(*raw, static_cast<qsizetype>(i * 8 + 4))});
    return entries;
}

constexpr quint32 kHighBit = 0x80000000u;

// Works within one block already in memory and returns nothing if the fixed part is cut short or
// lacks its signature.
std::optional<TPeVersion> ParseVersionBlock(const QByteArray& block) {
    // VS_VERSIONINFO: wLength, wValueLength, wType, the key in UTF-16 up to its NUL, padding to
    // a 32-bit boundary, then VS_FIXEDFILEINFO as the value.
    if (block.size() < 6)
        return std::nullopt;
    const quint16 length = U16(block, 0);
    const quint16 valueLength = U16(block, 2);
    // The declared length may exceed what was read, or be shorter, so the smaller of the two
    // bounds the parsing.
    const qsizetype limit = std::min<qsizetype>(block.size(), length);
    // Skips the three 16-bit header fields. The loop then steps over the key up to its NUL without
    // comparing the text.
    qsizetype p = 6;
    while (true) {
        if (p + 2 > limit)
            return std::nullopt;
        const quint16 c = U16(block, p);
        p += 2;
        if (c == 0)
            break;
    }
    // Rounds up to a multiple of 4 counted from the block's start. The usual key VS_VERSION_INFO
    // ends at 6 + 32 = 38, so the value begins at 40.
    p = (p + 3) & ~qsizetype(3);
    if (valueLength < kFixedFileInfoSize || p + kFixedFileInfoSize > limit)
        return std::nullopt;
    if (U32(block, p) != kFixedFileInfoSignature)
        return std::nullopt;
    // Each 32-bit half holds two parts, the higher one on top: ms 0x00020005 and ls 0x00010003
    // give 2.5.1.3.
    const quint32 ms = U32(block, p + 8);
    const quint32 ls = U32(block, p + 12);
    return TPeVersion{static_cast<quint16>(ms >> 16), static_cast<quint16>(ms & 0xFFFF), static_cast<quint16>(ls >> 16),
                      static_cast<quint16>(ls & 0xFFFF)};
}

} // namespace

std::optional<TPeVersion> ReadPeFileVersion(QIODevice& device) {
    // A sequential device can neither seek nor report a full size, and ReadAt needs both.
    if (!device.isOpen() || device.isSequential())
        return std::nullopt;

    const auto dos = ReadAt(device, 0, 64);
    if (!dos || dos->at(0) != 'M' || dos->at(1) != 'Z')
        return std::nullopt;
    // Held in 64 bits so that adding header sizes to a large file value cannot wrap.
    const quint64 peOffset = U32(*dos, 0x3C);

    // Signature and COFF header.
    const auto coff = ReadAt(device, peOffset, 24);
    // The literal keeps its two NUL bytes, so all four signature bytes are compared.
    if (!coff || !coff->startsWith(QByteArrayLiteral("PE\0\0")))
        return std::nullopt;
    // The 4 skips the signature; the second number is the field's place in the COFF header.
    const quint16 sectionCount = U16(*coff, 4 + 2);
    const quint16 optionalSize = U16(*coff, 4 + 16);
    const quint64 optionalOffset = peOffset + 24;

    const auto optHeader = ReadAt(device, optionalOffset, optionalSize);
    if (!optHeader || optionalSize < 2)
        return std::nullopt;
    // The directory count sits later in PE32+, whose address and size fields are wider.
    qsizetype dirCountAt = 0;
    switch (U16(*optHeader, 0)) {
    case 0x10B: // PE32
        dirCountAt = 92;
        break;
    case 0x20B: // PE32+
        dirCountAt = 108;
        break;
    default:
        return std::nullopt;
    }
    if (optHeader->size() < dirCountAt + 4)
        return std::nullopt;
    const quint32 dirCount = U32(*optHeader, dirCountAt);
    // Directory entries are 8 bytes and start after the 4-byte count, so the resource entry is at
    // 92 + 4 + 16 = 112 in PE32 and at 128 in PE32+.
    const qsizetype resourceDirAt = dirCountAt + 4 + kResourceDirectoryIndex * 8;
    if (dirCount <= kResourceDirectoryIndex || optHeader->size() < resourceDirAt + 8)
        return std::nullopt;
    const quint32 resourceRva = U32(*optHeader, resourceDirAt);
    if (resourceRva == 0)
        return std::nullopt;

    // The section table follows the optional header directly, so its place depends on the declared
    // size and not on a fixed one. Each row is 40 bytes.
    const auto table = ReadAt(device, optionalOffset + optionalSize, quint64(sectionCount) * 40);
    if (!table)
        return std::nullopt;
    std::vector<TSection> sections;
    sections.reserve(sectionCount);
    for (qsizetype i = 0; i < sectionCount; ++i) {
        const qsizetype at = i * 40;
        // In the file the virtual size (8) precedes the virtual address (12); they are swapped
        // here to match TSection.
        sections.push_back({U32(*table, at + 12), U32(*table, at + 8), U32(*table, at + 16), U32(*table, at + 20)});
    }

    const auto resources = RvaToFile(sections, resourceRva);
    if (!resources)
        return std::nullopt;

    // Root level: the RT_VERSION type, named by its number.
    const auto root = ReadDirectory(device, *resources, 0);
    if (!root)
        return std::nullopt;
    // Holds an offset from the start of the resource data, with the high bit already removed.
    std::optional<quint32> next;
    for (const TDirEntry& e : *root) {
        if (e.name == kRtVersion && (e.offset & kHighBit)) {
            next = e.offset & ~kHighBit;
            break;
        }
    }
    if (!next)
        return std::nullopt;

    // Name level, then language level: the first entry of each.
    for (int level = 0; level < 2; ++level) {
        const auto dir = ReadDirectory(device, *resources, *next);
        if (!dir || dir->empty())
            return std::nullopt;
        const TDirEntry& first = dir->front();
        const bool isDirectory = (first.offset & kHighBit) != 0;
        // The name level must lead to another directory and the language level to a data entry;
        // anything else is not the expected tree.
        if (isDirectory != (level == 0))
            return std::nullopt;
        next = first.offset & ~kHighBit;
    }

    // IMAGE_RESOURCE_DATA_ENTRY: the RVA and size of the version block.
    if (*next > resources->available || resources->available - *next < 16)
        return std::nullopt;
    const auto dataEntry = ReadAt(device, resources->offset + *next, 16);
    if (!dataEntry)
        return std::nullopt;
    // Unlike the directory offsets, this is an RVA of the image, so it goes through the section
    // table again.
    const auto data = RvaToFile(sections, U32(*dataEntry, 0));
    if (!data)
        return std::nullopt;
    // The declared size is cut to what the section holds and to the prefix limit, so a huge value
    // cannot cause a huge read. If too little remains, ParseVersionBlock returns nothing.
    const quint64 size = std::min<quint64>({U32(*dataEntry, 4), data->available, kVersionBlockPrefix});
    const auto block = ReadAt(device, data->offset, size);
    if (!block)
        return std::nullopt;
    return ParseVersionBlock(*block);
}

std::optional<TPeVersion> ReadPeFileVersion(const QString& fileName) {
    if (fileName.isEmpty())
        return std::nullopt;
    // Closed by its destructor on each return path.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return ReadPeFileVersion(file);
}

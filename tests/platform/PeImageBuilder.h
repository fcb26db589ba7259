#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// Builds a minimal PE image whose only section holds a resource tree with one version resource,
// so tests can read version numbers from a file made on the spot and then damage it.
struct TPeImageBuilder {
    bool pe32Plus = false;
    quint32 versionMS = 0x00010003; // 1.3
    quint32 versionLS = 0x0000000F; // 0.15
    quint32 signature = 0xFEEF04BD;
    // Resource types listed before RT_VERSION at the root, as real images list icons first.
    QList<quint32> typesBefore = {3, 14};
    bool withVersion = true;

    static constexpr quint32 kSectionRva = 0x1000;
    static constexpr quint32 kSectionFileOffset = 0x200;

    QByteArray Build() const {
        // Resource section: root directory, then per type a name and a language directory, a
        // data entry, and finally the version block.
        QByteArray rsrc;
        QList<quint32> types = typesBefore;
        if (withVersion)
            types << 16;
        const quint32 rootSize = 16 + 8 * quint32(types.size());
        const quint32 perType = (16 + 8) * 2 + 16; // name dir, language dir, data entry
        const quint32 blockOffset = rootSize + perType * quint32(types.size());
        const QByteArray block = VersionBlock();

        Dir(rsrc, quint16(types.size()));
        for (qsizetype i = 0; i < types.size(); ++i) {
            Put32(rsrc, types[i]);
            Put32(rsrc, 0x80000000u | (rootSize + perType * quint32(i)));
        }
        for (qsizetype i = 0; i < types.size(); ++i) {
            const quint32 base = rootSize + perType * quint32(i);
            Dir(rsrc, 1);
            Put32(rsrc, 1);                         // resource id 1
            Put32(rsrc, 0x80000000u | (base + 24)); // its language directory
            Dir(rsrc, 1);
            Put32(rsrc, 2052);      // language
            Put32(rsrc, base + 48); // data entry
            Put32(rsrc, kSectionRva + blockOffset);
            Put32(rsrc, quint32(block.size()));
            Put32(rsrc, 0);
            Put32(rsrc, 0);
        }
        rsrc += block;

        QByteArray image(kSectionFileOffset, '\0');
        image[0] = 'M';
        image[1] = 'Z';
        Set32(image, 0x3C, 0x40);
        QByteArray pe = QByteArrayLiteral("PE\0\0");
        const quint16 optionalSize = pe32Plus ? 240 : 224;
        Put16(pe, pe32Plus ? 0x8664 : 0x14C);
        Put16(pe, 1); // one section
        Put32(pe, 0);
        Put32(pe, 0);
        Put32(pe, 0);
        Put16(pe, optionalSize);
        Put16(pe, 0x0102);
        QByteArray opt(optionalSize, '\0');
        Set16(opt, 0, pe32Plus ? 0x20B : 0x10B);
        const int dirsAt = pe32Plus ? 112 : 96;
        Set32(opt, dirsAt - 4, 16);
        Set32(opt, dirsAt + 2 * 8, kSectionRva);
        Set32(opt, dirsAt + 2 * 8 + 4, quint32(rsrc.size()));
        pe += opt;
        QByteArray section(40, '\0');
        section.replace(0, 5, ".rsrc");
        Set32(section, 8, quint32(rsrc.size()));
        Set32(section, 12, kSectionRva);
        Set32(section, 16, quint32(rsrc.size()));
        Set32(section, 20, kSectionFileOffset);
        pe += section;
        image.replace(0x40, pe.size(), pe);
        image += rsrc;
        return image;
    }

    QByteArray VersionBlock() const {
        QByteArray b;
        Put16(b, 0); // length, set below
        Put16(b, 52);
        Put16(b, 0);
        for (const char c : QByteArrayLiteral("VS_VERSION_INFO"))
            Put16(b, quint16(c));
        Put16(b, 0);
        while (b.size() % 4)
            b += '\0';
        Put32(b, signature);
        Put32(b, 0x00010000);
        Put32(b, versionMS);
        Put32(b, versionLS);
        Put32(b, versionMS); // product version
        Put32(b, versionLS);
        for (int i = 0; i < 7; ++i)
            Put32(b, 0);
        Set16(b, 0, quint16(b.size()));
        return b;
    }

    static void Put16(QByteArray& b, quint16 v) {
        b += char(v & 0xFF);
        b += char(v >> 8);
    }
    static void Put32(QByteArray& b, quint32 v) {
        Put16(b, quint16(v & 0xFFFF));
        Put16(b, quint16(v >> 16));
    }
    static void Set16(QByteArray& b, qsizetype at, quint16 v) {
        b[at] = char(v & 0xFF);
        b[at + 1] = char(v >> 8);
    }
    static void Set32(QByteArray& b, qsizetype at, quint32 v) {
        Set16(b, at, quint16(v & 0xFFFF));
        Set16(b, at + 2, quint16(v >> 16));
    }
    static void Dir(QByteArray& b, quint16 idEntries) {
        for (int i = 0; i < 12; ++i)
            b += '\0';
        Put16(b, 0);
        Put16(b, idEntries);
    }
};

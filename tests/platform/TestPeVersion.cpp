/*
 * Feeds ReadPeFileVersion with PE images made by TPeImageBuilder, both as files and as memory
 * buffers. Intact images must give back the four numbers put into them. The damaged ones mostly
 * start from a valid image with one field overwritten at a fixed offset, so each row aims at one
 * check in the reader and expects no version. Truncation at every length and random damage then
 * cover what the hand-made rows leave out. The offsets follow the builder's layout and must change
 * with it.
 */
#include "PeImageBuilder.h"
#include "platform/PeVersion.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Reads from memory through the device overload. QBuffer needs a modifiable array and keeps only a
// pointer to it, so the copy is declared first and outlives the buffer.
std::optional<TPeVersion> FromBytes(const QByteArray& bytes) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return ReadPeFileVersion(buffer);
}

} // namespace

class TestPeVersion final : public QObject {
    Q_OBJECT

private slots:
    void versionRead_data() {
        QTest::addColumn<bool>("pe32Plus");
        QTest::addColumn<quint32>("ms");
        QTest::addColumn<quint32>("ls");
        QTest::addColumn<QList<quint32>>("typesBefore");
        QTest::newRow("PE32, version only") << false << 0x00010003u << 0x0000000Fu << QList<quint32>{};
        QTest::newRow("PE32, icons listed first") << false << 0x00020000u << 0x00050007u << QList<quint32>{3, 14};
        // The 64-bit format has a longer optional header, which moves the data directories from
        // offset 96 to 112 and the section table with them. The version is 6.1.7601.0.
        QTest::newRow("PE32+") << true << 0x00060001u << 0x1DB10000u << QList<quint32>{3};
        // Type 24 stands before 16 here, so the search may not stop at the first larger id. The
        // numbers are 65535.0.1.65535.
        QTest::newRow("halves at their limits") << false << 0xFFFF0000u << 0x0001FFFFu << QList<quint32>{24};
    }
    void versionRead() {
        QFETCH(bool, pe32Plus);
        QFETCH(quint32, ms);
        QFETCH(quint32, ls);
        QFETCH(QList<quint32>, typesBefore);
        TPeImageBuilder builder;
        builder.pe32Plus = pe32Plus;
        builder.versionMS = ms;
        builder.versionLS = ls;
        builder.typesBefore = typesBefore;
        // High half first in both values: 0x00010003 and 0x0000000F make 1, 3, 0, 15.
        const TPeVersion expected{quint16(ms >> 16), quint16(ms & 0xFFFF), quint16(ls >> 16), quint16(ls & 0xFFFF)};

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile file(dir.filePath(QStringLiteral("app.exe")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(builder.Build());
        file.close();
        const auto version = ReadPeFileVersion(file.fileName());
        QVERIFY(version.has_value());
        QCOMPARE(*version, expected);
    }

    void noVersion_data() {
        QTest::addColumn<QByteArray>("bytes");
        TPeImageBuilder b;
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("only MZ") << QByteArray("MZ");
        QTest::newRow("text") << QByteArray("[config]\r\nuser=a\r\n");

        b.withVersion = false;
        QTest::newRow("resources without a version") << b.Build();
        b = {};
        // One more than the right signature, with everything else intact, so only a comparison of
        // the full value rejects it.
        b.signature = 0xFEEF04BE;
        QTest::newRow("wrong fixed-info signature") << b.Build();

        QByteArray image = TPeImageBuilder{}.Build();
        // So close to the 32-bit limit that adding the 24 bytes before the optional header would
        // wrap round to 8, a valid position, if done in 32 bits.
        TPeImageBuilder::Set32(image, 0x3C, 0xFFFFFFF0u);
        QTest::newRow("PE header offset past the end") << image;

        image = TPeImageBuilder{}.Build();
        image[0x40] = 'X';
        QTest::newRow("no PE signature") << image;

        image = TPeImageBuilder{}.Build();
        TPeImageBuilder::Set16(image, 0x40 + 24, 0x107);
        QTest::newRow("unknown optional header magic") << image;

        image = TPeImageBuilder{}.Build();
        // The resource directory has index 2, so a count of 2 ends just before it although its
        // bytes are still filled in.
        TPeImageBuilder::Set32(image, 0x40 + 24 + 92, 2);
        QTest::newRow("too few data directories") << image;

        image = TPeImageBuilder{}.Build();
        // The only section starts at 0x1000 and is 324 bytes long, so it ends at 0x1144, far below
        // this address.
        TPeImageBuilder::Set32(image, 0x40 + 24 + 96 + 16, 0x9000);
        QTest::newRow("resource RVA in no section") << image;

        image = TPeImageBuilder{}.Build();
        TPeImageBuilder::Set16(image, 0x40 + 6, 0xFFFF);
        QTest::newRow("section table past the end") << image;

        image = TPeImageBuilder{}.Build();
        TPeImageBuilder::Set32(image, 0x40 + 24 + 224 + 20, 0x7FFFFFF0u);
        QTest::newRow("section data past the end") << image;

        const qsizetype rsrc = TPeImageBuilder::kSectionFileOffset;
        image = TPeImageBuilder{}.Build();
        // 65535 entries of 8 bytes need over 500 KB, while the section has 324 bytes.
        TPeImageBuilder::Set16(image, rsrc + 14, 0xFFFF);
        QTest::newRow("root entry count beyond the section") << image;

        // The root's RT_VERSION entry is the third; point it back at the root itself.
        image = TPeImageBuilder{}.Build();
        // The top bit marks a subdirectory and the rest is its offset from the section start, here
        // 0. Following such links without a depth limit could go on for ever.
        TPeImageBuilder::Set32(image, rsrc + 16 + 2 * 8 + 4, 0x80000000u);
        QTest::newRow("directory pointing at itself") << image;

        image = TPeImageBuilder{}.Build();
        TPeImageBuilder::Set32(image, rsrc + 16 + 2 * 8 + 4, 0x8FFFFFF0u);
        QTest::newRow("subdirectory offset out of the section") << image;

        b = {};
        // With RT_VERSION alone the root takes 24 bytes and its directories and data entry 64,
        // which puts the version block 88 bytes into the section.
        b.typesBefore = {};
        image = b.Build();
        // Version block length 0 leaves no room for the fixed info.
        const qsizetype block = rsrc + 16 + 8 + 64;
        TPeImageBuilder::Set16(image, block, 0);
        QTest::newRow("version block of length 0") << image;

        image = b.Build();
        // The second field is the length of the value, normally 52 for the fixed info, which is
        // itself still complete here.
        TPeImageBuilder::Set16(image, block + 2, 10);
        QTest::newRow("value shorter than the fixed info") << image;

        image = b.Build();
        // Starts behind the three 16-bit header fields and runs to the end of the image, so a
        // search for the key's terminator finds no zero before the data runs out.
        for (qsizetype i = block + 6; i < image.size(); ++i)
            image[i] = 'A'; // a key that never ends
        QTest::newRow("unterminated key") << image;

        image = b.Build();
        TPeImageBuilder::Set32(image, rsrc + 16 + 8 + 48, 0xFFFFFF00u);
        QTest::newRow("data RVA outside every section") << image;
    }
    void noVersion() {
        QFETCH(QByteArray, bytes);
        QCOMPARE(FromBytes(bytes), std::nullopt);
    }

    // An image cut anywhere before the end of its version block has lost the version.
    void truncatedImages() {
        // The block is the last thing in the image, so even the longest cut, one byte short, loses
        // part of the fixed info. The full image is checked first, or the loop would pass with a
        // reader that never finds anything.
        const QByteArray image = TPeImageBuilder{}.Build();
        QVERIFY(FromBytes(image).has_value());
        for (qsizetype n = 0; n < image.size(); ++n) {
            if (FromBytes(image.left(n)).has_value())
                QFAIL(qPrintable(QStringLiteral("a version was read from the first %1 bytes").arg(n)));
        }
    }

    // Random damage anywhere in the headers and the tree must never crash or read out of bounds.
    void corruptedImages() {
        const QByteArray image = TPeImageBuilder{}.Build();
        // The fixed seed repeats the same damage in each run, so a failure can be reproduced.
        QRandomGenerator random(20240611);
        for (int round = 0; round < 3000; ++round) {
            QByteArray damaged = image;
            const int flips = 1 + int(random.bounded(4));
            for (int i = 0; i < flips; ++i)
                damaged[random.bounded(int(damaged.size()))] = char(random.bounded(256));
            // The result is ignored because the damage may miss what the version depends on; only
            // getting through the call counts.
            FromBytes(damaged);
        }
        for (int round = 0; round < 300; ++round) {
            QByteArray junk(int(random.bounded(2048)), '\0');
            for (char& c : junk)
                c = char(random.bounded(256));
            // The "MZ" start takes the junk past the first check and into the header code; shorter
            // arrays are passed on as they are.
            if (junk.size() > 2) {
                junk[0] = 'M';
                junk[1] = 'Z';
            }
            FromBytes(junk);
        }
    }

    void unreadableFiles() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QCOMPARE(ReadPeFileVersion(dir.filePath(QStringLiteral("missing.exe"))), std::nullopt);
        // A folder exists but cannot be read as a file, and has to end like a missing one.
        QCOMPARE(ReadPeFileVersion(dir.path()), std::nullopt);
        QCOMPARE(ReadPeFileVersion(QString()), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestPeVersion)
#include "TestPeVersion.moc"

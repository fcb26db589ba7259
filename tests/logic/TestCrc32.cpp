/*
 * Compares FileCrc32 with fixed CRC-32 values and with a slow bitwise reference over generated
 * data. The value tests write their bytes into one shared temporary directory and pass the path
 * on. Rows of a test overwrite the same file name, so no row may rely on what an earlier one
 * wrote.
 */
#include "update/Crc32.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestCrc32 final : public QObject {
    Q_OBJECT

private slots:
    void knownValues_data();
    void knownValues();
    void acrossBlocks_data();
    void acrossBlocks();
    void unreadable();

private:
    QString WriteFile(const QString& name, const QByteArray& bytes);
    QTemporaryDir Dir;
};

namespace {

// Bit-at-a-time CRC-32 (reflected polynomial 0xEDB88320), independent of zlib's tables.
quint32 ReferenceCrc32(const QByteArray& bytes) {
    quint32 crc = 0xFFFFFFFFU;
    for (char c : bytes) {
        crc ^= static_cast<quint8>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1U) ? (crc >> 1) ^ 0xEDB88320U : crc >> 1;
    }
    return ~crc;
}

// The fixed seed gives the same bytes on every run, the first being 0xD3. The top byte of each
// state is taken because the low bits of such a generator repeat quickly.
QByteArray Pattern(qsizetype size) {
    QByteArray bytes(size, '\0');
    quint32 x = 12345;
    for (qsizetype i = 0; i < size; ++i) {
        x = x * 1103515245U + 12345U;
        bytes[i] = static_cast<char>(x >> 24);
    }
    return bytes;
}

} // namespace

QString TestCrc32::WriteFile(const QString& name, const QByteArray& bytes) {
    const QString path = Dir.filePath(name);
    QFile file(path);
    // A short write counts as a failure too, and callers check for the empty path. QFile closes
    // the file on leaving scope, so the bytes can be read back.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

void TestCrc32::knownValues_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<quint32>("crc");

    QTest::newRow("check value") << QByteArray("123456789") << quint32(0xCBF43926U);
    QTest::newRow("empty") << QByteArray() << quint32(0);
    QTest::newRow("fox") << QByteArray("The quick brown fox jumps over the lazy dog") << quint32(0x414FA339U);
    QTest::newRow("one zero byte") << QByteArray(1, '\0') << quint32(0xD202EF8DU);
}

void TestCrc32::knownValues() {
    QFETCH(QByteArray, bytes);
    QFETCH(quint32, crc);
    const QString path = WriteFile(QStringLiteral("known.bin"), bytes);
    QVERIFY(!path.isEmpty());
    QCOMPARE(FileCrc32(path), crc);
}

void TestCrc32::acrossBlocks_data() {
    QTest::addColumn<int>("size");

    QTest::newRow("one block") << 65521;
    QTest::newRow("one block and a byte") << 65522;
    QTest::newRow("several blocks") << 3 * 65521 + 777;
    // 16 * 65521 is 1048336, so this size leaves a last piece of 240 bytes.
    QTest::newRow("1 MiB") << 1024 * 1024;
}

void TestCrc32::acrossBlocks() {
    QFETCH(int, size);
    const QByteArray bytes = Pattern(size);
    const QString path = WriteFile(QStringLiteral("blocks.bin"), bytes);
    QVERIFY(!path.isEmpty());
    QCOMPARE(FileCrc32(path), ReferenceCrc32(bytes));
}

void TestCrc32::unreadable() {
    QCOMPARE(FileCrc32(Dir.filePath(QStringLiteral("missing.zip"))), quint32(0));
    QCOMPARE(FileCrc32(QString()), quint32(0));
    QCOMPARE(FileCrc32(Dir.path()), quint32(0));
}

QTEST_GUILESS_MAIN(TestCrc32)
#include "TestCrc32.moc"

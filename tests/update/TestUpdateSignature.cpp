#include "PackageFixtures.h"

#include "update/UpdateSignature.h"

#include <QTemporaryDir>
#include <QTest>

class TestUpdateSignature final : public QObject {
    Q_OBJECT

private slots:
    void parseUpdateKey_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        const QString digits = QStringLiteral("0123456789abcdef").repeated(4);
        QTest::newRow("64 lower-case digits") << digits << true;
        QTest::newRow("upper case") << digits.toUpper() << true;
        QTest::newRow("blanks around") << " \t" + digits + "\r\n" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("63 digits") << digits.left(63) << false;
        QTest::newRow("65 digits") << digits + "0" << false;
        QTest::newRow("not a digit") << "g" + digits.mid(1) << false;
        QTest::newRow("blank inside") << digits.left(32) + " " + digits.mid(33) << false;
        QTest::newRow("0x prefix") << "0x" + digits.mid(2) << false;
        QTest::newRow("wide digit") << QStringLiteral("０") + digits.mid(1) << false;
    }
    void parseUpdateKey() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const std::optional<QByteArray> key = ParseUpdateKey(text);
        QCOMPARE(key.has_value(), valid);
        if (valid)
            QCOMPARE(key->toHex(), text.trimmed().toLower().toLatin1());
    }

    void verifyPackageFile_data() {
        QTest::addColumn<QByteArray>("package");
        QTest::addColumn<QByteArray>("signature");
        QTest::addColumn<QByteArray>("publicKey");
        QTest::addColumn<qint64>("maxBytes");
        QTest::addColumn<bool>("valid");
        const TSigningKey key = KeyFromSeed('\x11');
        const TSigningKey other = KeyFromSeed('\x22');
        const QByteArray package = QByteArray("PK\x03\x04 a program package ").repeated(40);
        const QByteArray good = Sign(package, key);
        const auto flipped = [](QByteArray bytes, qsizetype at) {
            bytes[at] = static_cast<char>(bytes.at(at) ^ 0x01);
            return bytes;
        };
        const qint64 cap = MaxPackageBytes;
        QTest::newRow("good signature") << package << good << key.publicKey << cap << true;
        QTest::newRow("empty package signed") << QByteArray() << Sign({}, key) << key.publicKey << cap << true;
        QTest::newRow("byte flipped in the package") << flipped(package, 500) << good << key.publicKey << cap << false;
        QTest::newRow("byte flipped in the signature") << package << flipped(good, 10) << key.publicKey << cap << false;
        QTest::newRow("byte flipped in the key") << package << good << flipped(key.publicKey, 3) << cap << false;
        QTest::newRow("truncated signature") << package << good.left(63) << key.publicKey << cap << false;
        QTest::newRow("signature with a byte more") << package << good + 'x' << key.publicKey << cap << false;
        QTest::newRow("empty signature") << package << QByteArray() << key.publicKey << cap << false;
        QTest::newRow("another key") << package << good << other.publicKey << cap << false;
        QTest::newRow("signed by another key") << package << Sign(package, other) << key.publicKey << cap << false;
        QTest::newRow("short key") << package << good << key.publicKey.left(31) << cap << false;
        QTest::newRow("package at the size cap") << package << good << key.publicKey << qint64(package.size()) << true;
        QTest::newRow("package over the size cap")
            << package << good << key.publicKey << qint64(package.size() - 1) << false;
    }
    void verifyPackageFile() {
        QFETCH(QByteArray, package);
        QFETCH(QByteArray, signature);
        QFETCH(QByteArray, publicKey);
        QFETCH(qint64, maxBytes);
        QFETCH(bool, valid);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString packagePath = dir.filePath(QStringLiteral("update.zip"));
        const QString signaturePath = packagePath + QStringLiteral(".sig");
        QVERIFY(WriteAll(packagePath, package));
        QVERIFY(WriteAll(signaturePath, signature));
        QCOMPARE(VerifyPackageFile(packagePath, signaturePath, publicKey, maxBytes), valid);
        if (maxBytes == MaxPackageBytes)
            QCOMPARE(VerifyPackageSignature(package, signature, publicKey), valid);
    }

    void missingFilesAreRefused_data() {
        QTest::addColumn<bool>("withPackage");
        QTest::addColumn<bool>("withSignature");
        QTest::newRow("no signature file") << true << false;
        QTest::newRow("no package file") << false << true;
    }
    void missingFilesAreRefused() {
        QFETCH(bool, withPackage);
        QFETCH(bool, withSignature);
        const TSigningKey key = KeyFromSeed('\x11');
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString packagePath = dir.filePath(QStringLiteral("update.zip"));
        // An empty package is signed correctly, so only the missing file can make the check fail.
        if (withPackage)
            QVERIFY(WriteAll(packagePath, {}));
        if (withSignature)
            QVERIFY(WriteAll(packagePath + ".sig", Sign({}, key)));
        QVERIFY(!VerifyPackageFile(packagePath, packagePath + ".sig", key.publicKey));
    }
};

QTEST_GUILESS_MAIN(TestUpdateSignature)
#include "TestUpdateSignature.moc"

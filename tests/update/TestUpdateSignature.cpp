/*
 * Checks the steps that decide whether a package may be installed: reading the public key from
 * text, verifying the manifest's signature with it, matching the manifest to the package's bytes,
 * and ordering versions. Manifests are built and signed here with test keys, then altered at one
 * spot to see them refused. The version tests cover both the order of two versions and which texts
 * count as a version at all.
 */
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
        // 16 digits four times make 64, the hex form of a 32-byte key.
        const QString digits = QStringLiteral("0123456789abcdef").repeated(4);
        QTest::newRow("64 lower-case digits") << digits << true;
        QTest::newRow("upper case") << digits.toUpper() << true;
        QTest::newRow("blanks around") << " \t" + digits + "\r\n" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("63 digits") << digits.left(63) << false;
        QTest::newRow("65 digits") << digits + "0" << false;
        QTest::newRow("not a digit") << "g" + digits.mid(1) << false;
        // 32 digits, a blank and the remaining 31 are again 64 characters, so a check of the
        // length alone would let this through. The two rows below keep the length at 64 for the
        // same reason.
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

    // The manifest binds the package's bytes, its name and its version under the key; every part is checked.
    void verifyManifest_data() {
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QByteArray>("package");
        QTest::addColumn<QByteArray>("publicKey");
        QTest::addColumn<QString>("version"); // empty: refused
        const TSigningKey key = KeyFromSeed('\x11');
        const TSigningKey other = KeyFromSeed('\x22');
        const QByteArray package = QByteArray("PK\x03\x04 a program package ").repeated(40);
        const QByteArray good = Manifest(package, "1.4", key);
        // QByteArray::replace changes the array it is called on, so it works on a copy and the
        // rows that follow still get the good manifest.
        const auto replaced = [&good](const QByteArray& from, const QByteArray& to) {
            return QByteArray(good).replace(from, to);
        };
        QTest::newRow("good manifest") << good << package << key.publicKey << "1.4";
        QTest::newRow("empty package") << Manifest({}, "2.0.0.1", key) << QByteArray() << key.publicKey << "2.0.0.1";
        QTest::newRow("version changed after signing")
            << replaced("version 1.4", "version 1.9") << package << key.publicKey << "";
        QTest::newRow("byte flipped in the package")
            << good << QByteArray(package).replace("program", "programm") << key.publicKey << "";
        QTest::newRow("package cut short") << good << package.chopped(1) << key.publicKey << "";
        QTest::newRow("signed by another key") << Manifest(package, "1.4", other) << package << key.publicKey << "";
        QTest::newRow("another key given") << good << package << other.publicKey << "";
        // One byte short of the 32 a key has.
        QTest::newRow("short key") << good << package << key.publicKey.left(31) << "";
        // The last character is the line break, so the last digit sits at size() - 2. Both are cut
        // off and put back with a digit that surely differs: 1 in place of 0, and 0 in place of
        // anything else.
        QTest::newRow("signature digit changed")
            << good.chopped(2) + (good.at(good.size() - 2) == '0' ? "1\n" : "0\n") << package << key.publicKey << "";
        QTest::newRow("line added after the signature") << good + "extra 1\n" << package << key.publicKey << "";
        QTest::newRow("no final line break") << good.chopped(1) << package << key.publicKey << "";
        // "\nsignature " is 11 characters long, so only the digits after it are turned to upper
        // case. The digits have one accepted spelling, unlike those of the key text.
        QTest::newRow("upper-case signature digits")
            << good.left(good.indexOf("\nsignature ") + 11) + good.mid(good.indexOf("\nsignature ") + 11).toUpper()
            << package << key.publicKey << "";
        QTest::newRow("bare signature of the old form") << Sign(package, key) << package << key.publicKey << "";
        QTest::newRow("empty file") << QByteArray() << package << key.publicKey << "";
        QTest::newRow("longer than a manifest can be")
            << good + QByteArray(MaxManifestBytes, ' ') << package << key.publicKey << "";
    }
    void verifyManifest() {
        QFETCH(QByteArray, manifest);
        QFETCH(QByteArray, package);
        QFETCH(QByteArray, publicKey);
        QFETCH(QString, version);
        // VerifyManifest sees only the manifest and the key. In the rows that pair the good
        // manifest with a changed package it gets the same input as in the good row, so the
        // refusal has to come from ManifestNamesPackage. A caller needs both results before it may
        // use the package.
        const std::optional<TUpdateManifest> verified = VerifyManifest(manifest, publicKey);
        const bool accepted = verified && ManifestNamesPackage(*verified, package);
        QCOMPARE(accepted, !version.isEmpty());
        if (accepted) {
            QCOMPARE(verified->version, version);
            QCOMPARE(verified->package, QStringLiteral("update.zip"));
        }
    }

    // A manifest names its package: the updater package's manifest is not the program's.
    void manifestNamesItsPackage() {
        const TSigningKey key = KeyFromSeed('\x11');
        const std::optional<TUpdateManifest> manifest =
            VerifyManifest(Manifest("x", "1.4", key, "up.zip"), key.publicKey);
        QVERIFY(manifest);
        // The signature holds for this name as well as for update.zip, so the caller has to
        // compare the name itself.
        QCOMPARE(manifest->package, QStringLiteral("up.zip"));
    }

    void compareVersions_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        QTest::newRow("older") << "1.2"
                               << "1.3" << -1;
        QTest::newRow("same") << "1.4"
                              << "1.4" << 0;
        QTest::newRow("missing number counts as 0") << "1.4"
                                                    << "1.4.0.0" << 0;
        // As text "1.10" sorts before "1.9"; number by number 10 is greater than 9.
        QTest::newRow("numbers, not text") << "1.10"
                                           << "1.9" << 1;
        QTest::newRow("leading zeros") << "1.04"
                                       << "1.4" << 0;
        QTest::newRow("longer and newer") << "1.4.0.1"
                                          << "1.4" << 1;
    }
    void compareVersions() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        QCOMPARE(CompareVersions(a, b), order);
        // Swapping the arguments has to negate the result, which also requires it to be exactly
        // -1, 0 or 1.
        QCOMPARE(CompareVersions(b, a), -order);
    }

    void versionText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("two numbers") << "1.4" << true;
        QTest::newRow("one number") << "2" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("empty number") << "1..4" << false;
        QTest::newRow("letter") << "1.4b" << false;
        QTest::newRow("sign") << "-1.4" << false;
        // 1234567890 would fit a 32-bit int and is refused all the same.
        QTest::newRow("ten digits") << "1.1234567890" << false;
    }
    void versionText() {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        // The two checks take different string types and have to agree on every row.
        QCOMPARE(IsVersionText(text), valid);
        QCOMPARE(IsReleaseVersion(text.toStdString()), valid);
    }
};

QTEST_GUILESS_MAIN(TestUpdateSignature)
#include "TestUpdateSignature.moc"

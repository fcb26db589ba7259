// The release tool and the real updater together, as a maintainer and a user meet them: a key is made, a folder is
// packed as a version, the updater installs it, and an older version or the same one sent again is refused.
#include "Files.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// The outcome of one program run; exitCode stays -1 when the program did not start, did not finish
// in time or crashed.
struct TRun {
    int exitCode = -1;
    QString out;
    QString errors;
};

// Runs a program to its end and collects its output. The marker path travels in the environment,
// so that a client started by the updater can inherit it.
TRun Run(const QString& program, const QStringList& arguments, const QString& marker = {}) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORVANE_TEST_MARKER"), marker);
    // Taken out in case the test's own environment has it: the client should check in only when
    // the updater sets the variable.
    environment.remove(QStringLiteral("ORVANE_UPDATE_CHECKIN"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    TRun run;
    // Also false when the program could not be started. A process still running after a minute is
    // killed as the QProcess goes out of scope.
    if (!process.waitForFinished(60000))
        return run;
    // After a crash the exit code means nothing, so -1 is reported instead.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Runs the release tool as a separate program, so the tests judge it by its exit code, its output
// and the files it leaves.
TRun MakeUpdate(const QStringList& arguments) {
    return Run(QStringLiteral(ORVANE_MAKE_UPDATE), arguments);
}

// A client that checks in when the updater asks and writes its version to the marker.
QByteArray Client(const QByteArray& version) {
    // The version is written to a ".part" file and then renamed, so a test waiting for the marker
    // never reads it half written. The version stands between single quotes in the script and so
    // must not contain one.
    return "#!/bin/sh\n"
           "[ -n \"$ORVANE_UPDATE_CHECKIN\" ] && printf '%s' $$ > update-started\n"
           "printf '%s\\n' '" +
           version + "' > \"$ORVANE_TEST_MARKER.part\"\nmv \"$ORVANE_TEST_MARKER.part\" \"$ORVANE_TEST_MARKER\"\n";
}

// Lays out a small release whose client and notes both tell the version, so a test can see which
// one is installed. False as soon as one step fails.
bool MakeRelease(const QString& folder, const QByteArray& version) {
    if (!QDir().mkpath(folder + "/plugins") || !WriteAll(folder + "/client", Client(version)) ||
        !WriteAll(folder + "/plugins/notes.txt", "notes of " + version))
        return false;
    // A newly written file is not executable, and the client has to be started as a program.
    return QFile::setPermissions(folder + "/client", QFile::permissions(folder + "/client") | QFileDevice::ExeOwner);
}

} // namespace

// Each test works in a temporary folder with a key of its own, so none depends on another having
// run.
class TestMakeUpdate final : public QObject {
    Q_OBJECT

private slots:
    // The steps build on one another: the application goes from 1.3 to 1.4, refuses 1.3.9 and 1.4,
    // then takes 1.10, and each step starts from the folder the last one left.
    void keygenPackInstallRefuse() {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QDir dir(root.path());
        const QString app = dir.filePath(QStringLiteral("app"));
        const QString marker = dir.filePath(QStringLiteral("started"));
        QVERIFY(MakeRelease(app, "1.3"));

        const QString secret = dir.filePath(QStringLiteral("release.key"));
        const TRun keygen = MakeUpdate({QStringLiteral("--keygen"), secret});
        QCOMPARE(keygen.exitCode, 0);
        // The public key is the last line printed, 32 bytes as 64 hex digits; the updater gets it
        // below as its update key.
        const QString publicKey = keygen.out.trimmed().split(u'\n').last();
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(publicKey).hasMatch(),
                 qPrintable(keygen.out));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(secret).constData(), &st), 0);
        // The secret key may be read and written by its owner alone.
        QCOMPARE(st.st_mode & 0777, 0600u);
        QVERIFY(!ReadAll(secret).contains(publicKey.toLatin1()));
        // A key is never overwritten.
        const QByteArray secretBytes = ReadAll(secret);
        // The exit code alone would not show that the file was left as it was, so its bytes are
        // compared too.
        QCOMPARE(MakeUpdate({QStringLiteral("--keygen"), secret}).exitCode, 1);
        QCOMPARE(ReadAll(secret), secretBytes);

        // Builds the release folder of a version on first use and packs it into out. Returns -1
        // when the folder cannot be made, as QVERIFY cannot be used in a lambda that returns a
        // value.
        const auto pack = [&](const QByteArray& version, const QString& out) {
            const QString from = dir.filePath(QStringLiteral("release-") + QString::fromLatin1(version));
            if (!QFileInfo::exists(from) && !MakeRelease(from, version))
                return -1;
            return MakeUpdate({QStringLiteral("--key"), secret, QStringLiteral("--version"),
                               QString::fromLatin1(version), QStringLiteral("--from"), from, QStringLiteral("--out"),
                               out})
                .exitCode;
        };
        const auto install = [&] {
            // Without this, started could read the marker of an earlier launch and pass although
            // no client was started this time.
            QFile::remove(marker);
            const TRun run = Run(QStringLiteral(ORVANE_UPDATER),
                                 {QStringLiteral("--app-dir"), app, QStringLiteral("--exe"), QStringLiteral("client"),
                                  QStringLiteral("--update-key"), publicKey, QStringLiteral("--wait-seconds"),
                                  QStringLiteral("5"), QStringLiteral("--")},
                                 marker);
            return run.exitCode;
        };
        // The updater may exit before the client has written its marker, so this waits up to ten
        // seconds. It gives an empty text when no client appears, which fails the comparison;
        // trimming removes the script's newline.
        const auto started = [&] {
            return QTest::qWaitFor([&] { return QFileInfo::exists(marker); }, 10000) ? ReadAll(marker).trimmed()
                                                                                     : QByteArray();
        };

        // Packed straight into the application folder, under the names the updater reads.
        QCOMPARE(pack("1.4", app), 0);
        // Kept in memory to be sent again later, when other packages have been through the folder.
        const QByteArray package14 = ReadAll(app + "/update.zip");
        const QByteArray manifest14 = ReadAll(app + "/update.zip.sig");
        QCOMPARE(install(), 0);
        QCOMPARE(started(), QByteArray("1.4"));
        QCOMPARE(ReadAll(app + "/plugins/notes.txt"), QByteArray("notes of 1.4"));

        // An older version, signed with the same key, is refused.
        QCOMPARE(pack("1.3.9", app), 0);
        // The signature is good, so it is the version that counts: 1.3.9 is below 1.4 because 3 is
        // below 4, however many parts follow.
        QCOMPARE(install(), 7);
        // Even after a refusal the installed client is started; the marker was removed before the
        // run, so this 1.4 is new.
        QCOMPARE(started(), QByteArray("1.4"));

        // The 1.4 package sent again is refused.
        QVERIFY(WriteAll(app + "/update.zip", package14));
        QVERIFY(WriteAll(app + "/update.zip.sig", manifest14));
        // An equal version is refused like an older one, with the same exit code.
        QCOMPARE(install(), 7);
        QCOMPARE(started(), QByteArray("1.4"));
        QCOMPARE(ReadAll(app + "/plugins/notes.txt"), QByteArray("notes of 1.4"));

        // The next one goes through, packed elsewhere and copied in.
        const QString out = dir.filePath(QStringLiteral("out"));
        // Versions compare number by number: 1.10 is above 1.4 because 10 is above 4, though as
        // text or as a decimal it would come first.
        QCOMPARE(pack("1.10", out), 0);
        // QFile::copy does not overwrite, so these two lines also check that the refused package
        // and its manifest are gone from the folder.
        QVERIFY(QFile::copy(out + "/update.zip", app + "/update.zip"));
        QVERIFY(QFile::copy(out + "/update.zip.sig", app + "/update.zip.sig"));
        QCOMPARE(install(), 0);
        QCOMPARE(started(), QByteArray("1.10"));
    }

    // An updater package of the same release, and the bridge's bare signature for clients of the old form.
    void updaterPackageAndBridge() {
        QTemporaryDir root;
        const QDir dir(root.path());
        QCOMPARE(MakeUpdate({QStringLiteral("--keygen"), dir.filePath(QStringLiteral("key"))}).exitCode, 0);
        QVERIFY(MakeRelease(dir.filePath(QStringLiteral("from")), "1.4"));
        const QString out = dir.filePath(QStringLiteral("out"));
        // The package option names the archive, and the signature files take their names from it.
        const TRun run =
            MakeUpdate({QStringLiteral("--key"), dir.filePath(QStringLiteral("key")), QStringLiteral("--version"),
                        QStringLiteral("1.4"), QStringLiteral("--from"), dir.filePath(QStringLiteral("from")),
                        QStringLiteral("--out"), out, QStringLiteral("--package"), QStringLiteral("up.zip"),
                        QStringLiteral("--bridge")});
        QCOMPARE(run.exitCode, 0);
        // A zip archive with at least one entry begins with these four bytes.
        QVERIFY(ReadAll(out + "/up.zip").startsWith("PK\x03\x04"));
        // The manifest carries the package's name and version, so the signature binds both and not
        // just the contents.
        QVERIFY(ReadAll(out + "/up.zip.sig").startsWith("orvane-update-manifest 1\npackage up.zip\nversion 1.4\n"));
        // The size of a bare Ed25519 signature, with no text around it.
        QCOMPARE(ReadAll(out + "/up.zip.bare-sig").size(), 64);
        // The given name replaces the default one; no second archive is written.
        QVERIFY(!QFileInfo::exists(out + "/update.zip"));
        // The same key, version and folder with another package name end with 2, the code that the
        // table below pairs with the usage text.
        QCOMPARE(MakeUpdate({QStringLiteral("--key"), dir.filePath(QStringLiteral("key")), QStringLiteral("--version"),
                             QStringLiteral("1.4"), QStringLiteral("--from"), dir.filePath(QStringLiteral("from")),
                             QStringLiteral("--out"), out, QStringLiteral("--package"), QStringLiteral("other.zip")})
                     .exitCode,
                 2);
    }

    // Words in capitals stand for paths that exist only once the test runs and are filled in
    // there. Exit code 2 goes with a command line that is itself wrong, 1 with a well-formed one
    // whose version, key or folder cannot be used.
    void refusesWhatCannotBeReleased_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no arguments") << QStringList{} << 2 << "usage:";
        QTest::newRow("version of letters")
            << QStringList{"--key", "KEY", "--version", "1.4b", "--from", "FROM", "--out", "OUT"} << 1
            << "not a version";
        QTest::newRow("no key file") << QStringList{"--key",  "NONE", "--version", "1.4",
                                                    "--from", "FROM", "--out",     "OUT"}
                                     << 1 << "cannot read";
        QTest::newRow("names differing only in case")
            << QStringList{"--key", "KEY", "--version", "1.4", "--from", "CASE", "--out", "OUT"} << 1
            << "differ only in case";
        QTest::newRow("option twice") << QStringList{"--keygen", "A", "--keygen", "B"} << 2 << "usage:";
    }
    void refusesWhatCannotBeReleased() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, reason);
        QTemporaryDir root;
        const QDir dir(root.path());
        QCOMPARE(MakeUpdate({QStringLiteral("--keygen"), dir.filePath(QStringLiteral("key"))}).exitCode, 0);
        QVERIFY(MakeRelease(dir.filePath(QStringLiteral("from")), "1.4"));
        QVERIFY(MakeRelease(dir.filePath(QStringLiteral("case")), "1.4"));
        // These two names can lie side by side only on a file system that tells case apart, as
        // this row needs.
        QVERIFY(WriteAll(dir.filePath(QStringLiteral("case/Plugins.txt")), "x"));
        QVERIFY(WriteAll(dir.filePath(QStringLiteral("case/plugins.TXT")), "y"));
        // The replacement is case sensitive and works inside each argument, so "KEY" is filled in
        // while "--key" stays as it is.
        arguments.replaceInStrings(QStringLiteral("KEY"), dir.filePath(QStringLiteral("key")));
        // This file is never made, which gives the row its unreadable key.
        arguments.replaceInStrings(QStringLiteral("NONE"), dir.filePath(QStringLiteral("none")));
        arguments.replaceInStrings(QStringLiteral("FROM"), dir.filePath(QStringLiteral("from")));
        arguments.replaceInStrings(QStringLiteral("CASE"), dir.filePath(QStringLiteral("case")));
        arguments.replaceInStrings(QStringLiteral("OUT"), dir.filePath(QStringLiteral("out")));
        const TRun run = MakeUpdate(arguments);
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2(run.errors.contains(reason), qPrintable(run.errors));
        // A refusal must leave no package behind that could be published by mistake.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("out/update.zip"))));
    }
};

// No window is used, so the test also runs where there is no display.
QTEST_GUILESS_MAIN(TestMakeUpdate)
#include "TestMakeUpdate.moc"

// The demo service's update offers: who is offered what on "client.aspx", the packages and their signatures
// under "files/", packages built from a folder, and the executable's update options.
#include "DemoServer.h"
#include "DemoUpdates.h"
#include "platform/HttpClient.h"
#include "update/UpdateSignature.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sodium.h>
#include <sys/stat.h>
#include <zip.h>

#include <map>

namespace {

// Offers packages through a TDemoServer and plays the client's part: it asks client.aspx with
// different versions, fetches what files/ serves and verifies the signed manifests. The server
// hands out package bytes as they are, so short texts serve as packages where no archive is
// needed; the folder tests build real archives and read them back with libzip. Before each row
// init sets the file rate, the seed and the offer again, so a test may replace or withdraw them.
// Two tests start the service's executable as a process of its own to check its options.
const QString ProgramZipBytes = QStringLiteral("program package bytes");
const QString UpdaterZipBytes = QStringLiteral("updater package bytes");
// Well formed, 64 hex digits for 32 bytes, so a key made from it differs from the default one only
// because of the seed.
const char* const OtherSeed = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

struct TZipEntryInfo {
    QByteArray data;
    // Stays 0 for an entry that was not marked as made on Unix, which no expected mode equals.
    zip_uint32_t mode = 0;
    zip_int32_t method = -1;
};

// Name to content, unix mode and compression of every entry; empty when the bytes are no archive.
std::map<QString, TZipEntryInfo> ReadZip(const std::string& bytes) {
    std::map<QString, TZipEntryInfo> entries;
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer with the caller: libzip reads from bytes without freeing it, so
    // bytes must live until the archive is closed.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* archive = source == nullptr ? nullptr : zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        // The archive takes over the source only when opening succeeds; after a failure it still
        // belongs to this function. Freeing a null source does nothing.
        zip_source_free(source);
        return entries;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_index(archive, index, 0, &stat);
        TZipEntryInfo info;
        info.method = stat.comp_method;
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive, index, 0, &system, &attributes);
        // Unix keeps the file mode in the upper 16 bits of the attributes. A regular file with
        // 0755 has the mode 0x81ED, stored as 0x81ED0000, and the shift brings it back.
        info.mode = system == ZIP_OPSYS_UNIX ? attributes >> 16 : 0;
        if (zip_file_t* file = zip_fopen_index(archive, index, 0)) {
            // stat.size is the uncompressed size, which is what zip_fread delivers.
            info.data.resize(static_cast<qsizetype>(stat.size));
            zip_fread(file, info.data.data(), stat.size);
            zip_fclose(file);
        }
        // The name is copied here because stat.name points into the archive, which is closed
        // below. Two entries of one name would leave a single element, the later one.
        entries[QString::fromUtf8(stat.name)] = info;
    }
    zip_close(archive);
    return entries;
}

// The version a package's manifest signs for it under the key, as the client reads it; empty when it does not
// verify or names another file.
QString SignedVersion(const QByteArray& bytes, const QByteArray& manifest, const QString& keyHex, const QString& name) {
    const std::optional<TUpdateManifest> verified = VerifyManifest(manifest, QByteArray::fromHex(keyHex.toLatin1()));
    // A valid signature alone is not enough: the manifest must also name the expected file and
    // match these bytes. The optional is tested first because the other conditions dereference it.
    return verified && verified->package == name && ManifestNamesPackage(*verified, bytes) ? verified->version
                                                                                            : QString();
}

bool Verifies(const QByteArray& bytes, const QByteArray& manifest, const QString& keyHex,
              const QString& name = QStringLiteral("update.zip")) {
    // Relies on an offered version never being empty, since the empty string also stands for a
    // failed check.
    return !SignedVersion(bytes, manifest, keyHex, name).isEmpty();
}

void WriteFile(const QString& path, const QByteArray& data, bool executable) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // QVERIFY returns from this helper only. The calling test is marked as failed but continues
    // with its next line.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
    file.close();
    // Sets 0644, or 0755 for a program, whatever the umask is, because packagesFromFolder compares
    // exact modes.
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (executable) {
        permissions |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    }
    QVERIFY(file.setPermissions(permissions));
}

} // namespace

class TestDemoUpdates final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void offerByVersion_data();
    void offerByVersion();
    void offerAddresses_data();
    void offerAddresses();
    void noOffer();
    void filesAndSignatures();
    void slowedFiles();
    void packagesFromFolder_data();
    void packagesFromFolder();
    void printUpdateKey_data();
    void printUpdateKey();
    void executableOffersFolder();

private:
    THttpResponse Fetch(const QString& target, const QByteArray& hostHeader = {}) const;
    QString Expected(const QString& host, bool withUpdater) const;

    TDemoServer server;
};

THttpResponse TestDemoUpdates::Fetch(const QString& target, const QByteArray& hostHeader) const {
    THttpRequest request;
    request.url = QString::fromStdString(server.BaseUrl()) + target;
    request.anyStatus = true;
    if (!hostHeader.isEmpty()) {
        // The request still goes to the local server, but carries this name in place of the one
        // from the URL.
        request.headers.append({"Host", hostHeader});
    }
    return HttpPerform(request);
}

// The reply is the program's address, a backquote and the updater's address. The backquote stays
// when there is no updater: for the host "h:81" the text then ends in "files/update.zip`".
QString TestDemoUpdates::Expected(const QString& host, bool withUpdater) const {
    const QString base = QStringLiteral("http://") + host + QStringLiteral("/");
    return base + QStringLiteral("files/update.zip`") + (withUpdater ? base + QStringLiteral("files/up.zip") : "");
}

void TestDemoUpdates::initTestCase() {
    qputenv("no_proxy", "127.0.0.1,localhost");
    qputenv("NO_PROXY", "127.0.0.1,localhost");
    // sodium_init gives 0 the first time, 1 when the library is already set up and a negative
    // value on failure. It has to come before any signing or verifying.
    QVERIFY(sodium_init() >= 0);
    QVERIFY(server.Start() > 0);
}

void TestDemoUpdates::init() {
    server.ClearScripts();
    // slowedFiles sets a rate and filesAndSignatures another seed; neither sets them back itself.
    server.SetFileRate(0);
    QVERIFY(server.SetUpdateSeed(DefaultDemoUpdateSeed));
    QVERIFY(server.OfferUpdate("1.4", ProgramZipBytes.toStdString(), UpdaterZipBytes.toStdString()));
}

void TestDemoUpdates::offerByVersion_data() {
    QTest::addColumn<QString>("offered");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("offers");

    QTest::newRow("lower") << "1.4" << "v=1.3&t=0&u=" << true;
    QTest::newRow("lower in a later number") << "1.4.2" << "v=1.4.1&t=0&u=1.0.0.0" << true;
    QTest::newRow("equal") << "1.4" << "v=1.4&t=0&u=" << false;
    // A missing part counts as zero, so 1.4 and 1.4.0 are equal, whichever side has the longer
    // form.
    QTest::newRow("equal with a trailing zero") << "1.4" << "v=1.4.0&t=0&u=" << false;
    QTest::newRow("equal with a leading zero") << "1.4" << "v=01.4&t=0&u=" << false;
    QTest::newRow("equal to an offer with a trailing zero") << "1.4.0" << "v=1.4&t=0&u=" << false;
    QTest::newRow("lower with leading zeros") << "1.10" << "v=001.9&t=0&u=" << true;
    QTest::newRow("higher") << "1.4" << "v=1.5&t=0&u=" << false;
    // Parts are compared as numbers: 10 is above 4, so 1.10 is the newer version, although as text
    // it sorts before 1.4.
    QTest::newRow("higher by number, lower as text") << "1.4" << "v=1.10&t=0&u=" << false;
    QTest::newRow("lower by number, higher as text") << "1.10" << "v=1.9&t=0&u=" << true;
    // Thirty digits overflow a 64-bit integer. The number must still count as higher than 1 and
    // not wrap round to something small or be taken for garbage.
    QTest::newRow("longer than any integer") << "1.4" << "v=123456789012345678901234567890&t=0&u=" << false;
    // A client whose version cannot be read is offered the update.
    QTest::newRow("garbage") << "1.4" << "v=abc&t=0&u=" << true;
    // Reading only the leading number would give 1.5, which is above 1.4 and would get no offer.
    // The offer shows that the whole version counts as unreadable.
    QTest::newRow("garbage after a number") << "1.4" << "v=1.5beta&t=0&u=" << true;
    QTest::newRow("empty number") << "1.4" << "v=1..5&t=0&u=" << true;
    QTest::newRow("empty v") << "1.4" << "v=&t=0&u=" << true;
    QTest::newRow("missing v") << "1.4" << "t=0&u=" << true;
}

void TestDemoUpdates::offerByVersion() {
    QFETCH(QString, offered);
    QFETCH(QString, query);
    QFETCH(bool, offers);
    // Replaces the offer from init with the row's version.
    QVERIFY(server.OfferUpdate(offered.toStdString(), ProgramZipBytes.toStdString(), UpdaterZipBytes.toStdString()));
    const THttpResponse reply = Fetch(QStringLiteral("client.aspx?") + query);
    QCOMPARE(reply.status, 200);
    const QString host = QString::fromStdString(server.BaseUrl()).mid(7).chopped(1);
    // Having nothing to offer is no error: the answer is still 200, with an empty body.
    QCOMPARE(QString::fromUtf8(reply.body), offers ? Expected(host, true) : QString());
}

void TestDemoUpdates::offerAddresses_data() {
    QTest::addColumn<QByteArray>("hostHeader");
    QTest::addColumn<bool>("withUpdater");
    QTest::addColumn<QString>("host"); // empty: the address the service listens on

    QTest::newRow("the address requested") << QByteArray() << true << QString();
    QTest::newRow("another name and port") << QByteArray("demo.orvane.example:8080") << true
                                           << "demo.orvane.example:8080";
    QTest::newRow("an IPv6 address") << QByteArray("[::1]:81") << true << "[::1]:81";
    // The backquote separates the two addresses in the reply, so a Host containing one would shift
    // where the client splits it. The server then uses the address it listens on.
    QTest::newRow("a Host that would split the reply") << QByteArray("evil`http://x") << true << QString();
    QTest::newRow("a Host with a blank") << QByteArray("a b") << true << QString();
    QTest::newRow("program package alone") << QByteArray() << false << QString();
}

void TestDemoUpdates::offerAddresses() {
    QFETCH(QByteArray, hostHeader);
    QFETCH(bool, withUpdater);
    QFETCH(QString, host);
    if (host.isEmpty()) {
        // The port is known only once the server runs, so the data table cannot name this host.
        host = QString::fromStdString(server.BaseUrl()).mid(7).chopped(1);
    }
    QVERIFY(server.OfferUpdate("1.4", ProgramZipBytes.toStdString(),
                               withUpdater ? UpdaterZipBytes.toStdString() : std::string()));
    const THttpResponse reply = Fetch(QStringLiteral("client.aspx?v=1.3&t=0&u="), hostHeader);
    QCOMPARE(QString::fromUtf8(reply.body), Expected(host, withUpdater));
    QCOMPARE(Fetch(QStringLiteral("files/up.zip")).status, withUpdater ? 200 : 404);
    QCOMPARE(Fetch(QStringLiteral("files/up.zip.sig")).status, withUpdater ? 200 : 404);
}

void TestDemoUpdates::noOffer() {
    server.WithdrawUpdate();
    const QStringList files = {"files/update.zip", "files/update.zip.sig", "files/up.zip", "files/up.zip.sig"};
    // A QCOMPARE that fails in the lambda leaves only the lambda, but the test is marked as failed
    // all the same.
    auto checkNothingOffered = [&] {
        const THttpResponse reply = Fetch(QStringLiteral("client.aspx?v=1.3&t=0&u="));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, QByteArray());
        // The packages and signatures disappear together with the offer, so nobody can fetch them
        // by a known address.
        for (const QString& file : files) {
            QCOMPARE(Fetch(file).status, 404);
        }
    };
    checkNothingOffered();
    // A version that cannot be compared would offer to nobody or everybody, so it is refused.
    QVERIFY(!server.OfferUpdate("next", ProgramZipBytes.toStdString(), UpdaterZipBytes.toStdString()));
    // The refused offer must leave no trace: neither the version nor the packages handed over with
    // it may be served.
    checkNothingOffered();
}

void TestDemoUpdates::filesAndSignatures() {
    const QString key = QString::fromStdString(server.UpdateKeyHex());
    // The 64 hex digits are the 32 bytes of the public key.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(key).hasMatch());

    const THttpResponse program = Fetch(QStringLiteral("files/update.zip"));
    const THttpResponse programSig = Fetch(QStringLiteral("files/update.zip.sig"));
    const THttpResponse updater = Fetch(QStringLiteral("files/up.zip"));
    const THttpResponse updaterSig = Fetch(QStringLiteral("files/up.zip.sig"));
    QCOMPARE(program.body, ProgramZipBytes.toUtf8());
    QCOMPARE(updater.body, UpdaterZipBytes.toUtf8());
    // Both manifests sign the offered version.
    QCOMPARE(SignedVersion(program.body, programSig.body, key, QStringLiteral("update.zip")), QStringLiteral("1.4"));
    QCOMPARE(SignedVersion(updater.body, updaterSig.body, key, QStringLiteral("up.zip")), QStringLiteral("1.4"));

    // Each manifest covers its own file, whole, under its own name.
    QByteArray changed = program.body;
    // Flips the lowest bit of the last byte, turning the final "s" into "r": the smallest change,
    // at the very end, which a check of only the beginning would miss.
    changed[changed.size() - 1] = static_cast<char>(changed.back() ^ 1);
    QVERIFY(!Verifies(changed, programSig.body, key));
    QVERIFY(!Verifies(program.body + "x", programSig.body, key));
    QVERIFY(!Verifies(updater.body, programSig.body, key));
    // Bytes, signature and key all fit here; only the name differs. An updater passed off as the
    // program must not verify.
    QVERIFY(!Verifies(updater.body, updaterSig.body, key, QStringLiteral("update.zip")));

    // Another seed gives another key, and the offer is signed again with it.
    QVERIFY(!server.SetUpdateSeed("not hex"));
    // A refused seed leaves the key in use as it was.
    QCOMPARE(QString::fromStdString(server.UpdateKeyHex()), key);
    QVERIFY(server.SetUpdateSeed(OtherSeed));
    const QString otherKey = QString::fromStdString(server.UpdateKeyHex());
    QVERIFY(otherKey != key);
    // No new offer was made since the seed changed, so the manifest fetched here shows that the
    // existing offer was signed again.
    const QByteArray resigned = Fetch(QStringLiteral("files/update.zip.sig")).body;
    QVERIFY(Verifies(program.body, resigned, otherKey));
    QVERIFY(!Verifies(program.body, resigned, key));
}

void TestDemoUpdates::slowedFiles() {
    // A package of 40 slices at the rate: it must arrive whole and in many pieces, the other pages unslowed.
    const QByteArray package = QByteArray(4000, 'p') + ProgramZipBytes.toUtf8();
    QVERIFY(server.OfferUpdate("1.4", package.toStdString(), UpdaterZipBytes.toStdString()));
    // The package has 4000 + 21 = 4021 bytes, so the rate is 1005 and the package a little over
    // four times that.
    server.SetFileRate(package.size() / 4);
    THttpRequest request;
    request.url = QString::fromStdString(server.BaseUrl()) + QStringLiteral("files/update.zip");
    QList<qint64> seen;
    request.progress = [&seen](qint64 received, qint64) {
        // Notes each new byte count once. Calls before the first byte and calls that repeat the
        // last count would otherwise pass for pieces.
        if (received > 0 && (seen.isEmpty() || seen.back() != received))
            seen.append(received);
    };
    const THttpResponse slowed = HttpPerform(request);
    QVERIFY(slowed.ok);
    QCOMPARE(slowed.body, package);
    // Well below the 40 slices, because several may reach the client together; a package sent in
    // one go would still fall short of five.
    QVERIFY2(seen.size() >= 5, qPrintable(QString::number(seen.size())));
    QCOMPARE(Fetch(QStringLiteral("client.aspx?v=1.3&t=0&u=")).body,
             Expected(QString::fromStdString(server.BaseUrl()).mid(7).chopped(1), true).toUtf8());
}

void TestDemoUpdates::packagesFromFolder_data() {
    QTest::addColumn<bool>("clientInFolder");
    QTest::addColumn<bool>("updaterInFolder");
    QTest::addColumn<bool>("updaterBeside");
    QTest::addColumn<QByteArray>("expectedUpdater"); // empty: no updater package

    // With an updater in both places the folder's own is taken; the contents differ so that the
    // result shows which one it was.
    QTest::newRow("updater in the folder") << true << true << true << QByteArray("updater from the folder");
    QTest::newRow("updater from beside the service") << true << false << true << QByteArray("updater beside");
    QTest::newRow("no updater anywhere") << true << false << false << QByteArray();
    QTest::newRow("no client") << false << true << true << QByteArray();
}

void TestDemoUpdates::packagesFromFolder() {
#ifdef Q_OS_WIN
    QSKIP("a release folder's Unix modes and symbolic links; releases are made on Linux");
#endif
    QFETCH(bool, clientInFolder);
    QFETCH(bool, updaterInFolder);
    QFETCH(bool, updaterBeside);
    QFETCH(QByteArray, expectedUpdater);

    QTemporaryDir folder;
    QTemporaryDir beside;
    QVERIFY(folder.isValid() && beside.isValid());
    // Compressible, so a stored entry and a deflated one differ.
    const QByteArray client = QByteArray("client program ").repeated(200);
    if (clientInFolder) {
        WriteFile(folder.filePath("orvane"), client, true);
    }
    WriteFile(folder.filePath("translations/orvane_zh.qm"), "translation", false);
    if (updaterInFolder) {
        WriteFile(folder.filePath("update"), "updater from the folder", true);
    }
    // The path is passed on even when no file was written there, which is the row without an
    // updater anywhere.
    const QString fallback = beside.filePath("update");
    if (updaterBeside) {
        WriteFile(fallback, "updater beside", true);
    }
    // A link would carry a file from outside the folder into the package.
    WriteFile(beside.filePath("outside"), "outside the folder", false);
    // The entry count of 2 below proves that the link was left out.
    QVERIFY(QFile::link(beside.filePath("outside"), folder.filePath("linked")));

    TDemoPackages packages;
    try {
        packages = BuildDemoPackagesFromFolder(folder.path().toStdString(), fallback.toStdString());
    } catch (const std::runtime_error& error) {
        // Only a folder without the client may be refused, and the message has to name the missing
        // program.
        QVERIFY2(!clientInFolder, error.what());
        QVERIFY(QString::fromUtf8(error.what()).contains("orvane"));
        return;
    }
    // Reached only without an exception, so a folder that lacks the client must not get this far.
    QVERIFY(clientInFolder);

    const auto program = ReadZip(packages.programZip);
    QCOMPARE(program.size(), size_t(2)); // the updater never travels in the program package
    QVERIFY(program.count("orvane") && program.count("translations/orvane_zh.qm"));
    QCOMPARE(program.at("orvane").data, client);
    // Read, write and execute for the owner, read and execute for the others, together with the
    // regular-file type. The program stays runnable after unpacking only if the archive keeps
    // these bits.
    QCOMPARE(program.at("orvane").mode, zip_uint32_t(S_IFREG | 0755));
    QCOMPARE(program.at("orvane").method, ZIP_CM_DEFLATE);
    QCOMPARE(program.at("translations/orvane_zh.qm").data, QByteArray("translation"));
    QCOMPARE(program.at("translations/orvane_zh.qm").mode, zip_uint32_t(S_IFREG | 0644));

    if (expectedUpdater.isEmpty()) {
        // A missing updater is no error. The empty string can go straight to OfferUpdate, which
        // takes it as a program package alone.
        QVERIFY(packages.updaterZip.empty());
        return;
    }
    const auto updater = ReadZip(packages.updaterZip);
    // The updater's archive holds nothing but the updater, even when it came from the release
    // folder.
    QCOMPARE(updater.size(), size_t(1));
    QVERIFY(updater.count("update"));
    QCOMPARE(updater.at("update").data, expectedUpdater);
    QCOMPARE(updater.at("update").mode, zip_uint32_t(S_IFREG | 0755));
}

void TestDemoUpdates::printUpdateKey_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("seed"); // the key printed is this seed's; empty: nothing printed

    QTest::newRow("demo seed") << QStringList{"--print-update-key"} << 0 << QString(DefaultDemoUpdateSeed);
    // The seed counts wherever it stands among the options, so the key may be printed only after
    // all of them are read.
    QTest::newRow("seed given after") << QStringList{"--print-update-key", "--update-seed", OtherSeed} << 0
                                      << QString(OtherSeed);
    QTest::newRow("seed given before") << QStringList{"--update-seed", OtherSeed, "--print-update-key"} << 0
                                       << QString(OtherSeed);
    QTest::newRow("short seed") << QStringList{"--update-seed", "0011", "--print-update-key"} << 2 << QString();
    // Has the right length, so only the digits can be the reason for the refusal; the row above
    // has valid digits but too few.
    QTest::newRow("non-hex seed") << QStringList{"--update-seed", QString(64, 'g'), "--print-update-key"} << 2
                                  << QString();
}

void TestDemoUpdates::printUpdateKey() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, seed);
    QProcess process;
    process.start(QStringLiteral(ORVANE_DEMO_SERVER), arguments);
    QVERIFY(process.waitForFinished(10000));
    // An exit code means something only when the process ended by itself and did not crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    if (seed.isEmpty()) {
        // Nothing may appear on standard output after a refusal, or a script would take it for a
        // key.
        QCOMPARE(process.readAllStandardOutput(), QByteArray());
        return;
    }
    const auto key = DemoSigningKeyFromSeed(seed.toStdString());
    QVERIFY(key);
    // The whole output is the key, so a script can hand it on as it is.
    QCOMPARE(process.readAllStandardOutput(), QByteArray::fromStdString(DemoPublicKeyHex(*key) + "\n"));
}

void TestDemoUpdates::executableOffersFolder() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    WriteFile(folder.filePath("orvane"), "the next client", true);
    WriteFile(folder.filePath("update"), "the next updater", true);

    QProcess process;
    // Port 0 lets the system pick a free port, so the test does not collide with another running
    // service. The number chosen is read from the output below.
    process.start(QStringLiteral(ORVANE_DEMO_SERVER), {"--port", "0", "--offer-update", folder.path(),
                                                        "--update-version", "2.0", "--update-seed", OtherSeed});
    QVERIFY(process.waitForStarted(10000));
    QString output;
    int port = 0;
    // With the multiline option "^" and "$" match at every line, so the port line is found
    // anywhere in the banner.
    const QRegularExpression portLine(QStringLiteral("^Port: (\\d+)$"), QRegularExpression::MultilineOption);
    QElapsedTimer timer;
    timer.start();
    // The whole banner: its last line names the client's command.
    while (!output.contains(QStringLiteral("\nClient: ")) && timer.elapsed() < 10000 &&
           process.state() == QProcess::Running) {
        // The banner may arrive in pieces, so output is collected over short waits. The loop also
        // ends after ten seconds or when the process exits.
        process.waitForReadyRead(200);
        output += QString::fromUtf8(process.readAllStandardOutput());
    }
    // Without a match the captured text is empty and converts to 0, so the check below fails and
    // prints what the process wrote.
    port = portLine.match(output).captured(1).toInt();
    QVERIFY2(port > 0, qPrintable(output + QString::fromUtf8(process.readAllStandardError())));

    // Fetch is tied to the server inside the test process; this one asks the started executable.
    auto fetch = [port](const QString& target) {
        THttpRequest request;
        request.url = QStringLiteral("http://127.0.0.1:%1/").arg(port) + target;
        request.anyStatus = true;
        return HttpPerform(request);
    };
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    QCOMPARE(QString::fromUtf8(fetch("client.aspx?v=1.9&t=0&u=").body),
             base + "files/update.zip`" + base + "files/up.zip");
    // The same version as the one offered gets an empty reply.
    QCOMPARE(fetch("client.aspx?v=2.0&t=0&u=").body, QByteArray());

    const auto key = DemoSigningKeyFromSeed(OtherSeed);
    QVERIFY(key);
    const QString keyHex = QString::fromStdString(DemoPublicKeyHex(*key));
    // The banner has to show the key of the seed given on the command line, and the signatures
    // below must verify with that same key.
    QVERIFY(output.contains(QStringLiteral("Update key: ") + keyHex));
    const QByteArray program = fetch("files/update.zip").body;
    const QByteArray updater = fetch("files/up.zip").body;
    QVERIFY(Verifies(program, fetch("files/update.zip.sig").body, keyHex));
    QVERIFY(Verifies(updater, fetch("files/up.zip.sig").body, keyHex, QStringLiteral("up.zip")));
    const auto programEntries = ReadZip(program.toStdString());
    // One entry only: the updater lies in the same folder but travels in its own package.
    QCOMPARE(programEntries.size(), size_t(1));
    QCOMPARE(programEntries.at("orvane").data, QByteArray("the next client"));
    QCOMPARE(ReadZip(updater.toStdString()).at("update").data, QByteArray("the next updater"));

    process.terminate();
    // The service has to end when asked to, within ten seconds.
    QVERIFY(process.waitForFinished(10000));
}

QTEST_GUILESS_MAIN(TestDemoUpdates)
#include "TestDemoUpdates.moc"

/*
 * Packs zip archives with chosen names, contents and modes, some of them forged byte by byte, and
 * checks what CheckArchive and UnpackArchive make of them beside an installed program. Each test
 * builds its own temporary tree and writes the archive there. A refused archive has to give an
 * error and leave the listing of the tree as it was; an accepted one is read back file by file.
 * CheckArchive gets the archive alone, UnpackArchive the destination too, so a few faults show up
 * in the second call alone.
 */
#include "PackageFixtures.h"

#include "update/SafeUnzip.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

Q_DECLARE_METATYPE(QList<TZipItem>)

namespace {

constexpr quint32 kFile = 0100000;
constexpr quint32 kDir = 0040000;

// Makes an item that is not flagged as a folder. Passing std::nullopt gives an item without a
// mode, which is not the same as a mode of 0.
TZipItem File(const char* name, const QByteArray& data = "data", std::optional<quint32> mode = kFile | 0644) {
    return {name, data, false, mode};
}

} // namespace

class TestSafeUnzip final : public QObject {
    Q_OBJECT

private:
    // root/pkg holds the archive, root/app is the destination with an installed program, root/outside is
    // what links in the destination point to. The whole root is compared, so an entry that escapes the
    // destination shows too.
    struct TTree {
        QTemporaryDir root;
        QString archive;
        QString app;
    };
    // Fills the caller's tree in place and returns void, since QVERIFY leaves the function with a
    // plain return when it fails.
    static void MakeTree(TTree& tree) {
        QVERIFY(tree.root.isValid());
        const QDir root(tree.root.path());
        QVERIFY(root.mkpath(QStringLiteral("pkg")) && root.mkpath(QStringLiteral("app/lib")) &&
                root.mkpath(QStringLiteral("outside")));
        tree.archive = root.filePath(QStringLiteral("pkg/update.zip"));
        tree.app = root.filePath(QStringLiteral("app"));
        QVERIFY(WriteAll(root.filePath(QStringLiteral("app/client")), "old client"));
        QVERIFY(WriteAll(root.filePath(QStringLiteral("app/lib/a.so")), "old library"));
        QVERIFY(WriteAll(root.filePath(QStringLiteral("outside/target.txt")), "not to be touched"));
    }

private slots:
    void unsafeArchiveChangesNothing_data() {
        QTest::addColumn<QList<TZipItem>>("items");
        QTest::addColumn<QByteArray>("patchFrom"); // bytes of the written archive replaced to forge it
        // Equal in length to patchFrom, so name lengths and offsets stored in the archive still
        // hold. In the bomb row the bytes 43 42 0f 00 are 1000003 with the low byte first, and e8
        // 03 00 00 are 1000.
        QTest::addColumn<QByteArray>("patchTo");
        QTest::addColumn<int>("maxEntries");
        QTest::addColumn<qint64>("maxEntryBytes");
        QTest::addColumn<qint64>("maxTotalBytes");
        QTest::addColumn<QString>("linkInApp"); // a link made in the destination before unpacking
        // True where CheckArchive has to refuse by itself. It is false for the bomb, whose
        // declared 1000 bytes fit the limit of 100000, and for the two links, which are in the
        // destination and not in the archive.
        QTest::addColumn<bool>("directoryRefused");
        QTest::addColumn<QString>("reason"); // part of the error, so each case is refused for its own fault
        const QByteArray none;
        const qint64 big = 1 << 30;
        // A valid entry goes first in each archive: unpacking that wrote entries before it met the
        // bad one would replace app/client although the archive is refused.
        const QList<TZipItem> good{File("client", "new client")};
        // Fills the first seven columns with no patch, roomy limits and no link; the caller
        // appends directoryRefused and reason. Rows that need other values in between spell out
        // the whole row, in column order.
        const auto row = [&](const char* name, const QList<TZipItem>& items) -> QTestData& {
            return QTest::newRow(name) << (good + items) << none << none << 100 << big << big << QString();
        };
        row("absolute path", {File("/orvane-escaped")}) << true << "absolute path";
        row("drive letter", {File("C:/orvane-escaped")}) << true << "drive";
        row("drive-relative name", {File("C:orvane-escaped")}) << true << "drive";
        row("parent step", {File("../escaped")}) << true << "step";
        // Starts inside the destination and still leaves it: app/lib/../../escaped is
        // root/escaped.
        row("parent steps inside", {File("lib/../../escaped")}) << true << "step";
        row("dot step", {File("./lib/x")}) << true << "step";
        row("empty step", {File("lib//x")}) << true << "step";
        row("backslash", {File("..\\escaped")}) << true << "backslash";
        row("symbolic link", {File("lib/link", "../../outside/target.txt", 0120777)})
            << true << "symbolic link or special";
        row("named pipe", {File("lib/pipe", "", 0010644)}) << true << "symbolic link or special";
        row("device", {File("lib/disk", "", 0060600)}) << true << "symbolic link or special";
        // The name has no trailing slash but the mode says folder; the next row is the reverse.
        row("file with folder type", {File("lib/b.so", "x", kDir | 0755)}) << true << "both a file and a folder";
        row("folder with file type", {{"lib/c/", {}, true, kFile | 0755}}) << true << "both a file and a folder";
        row("file where a folder is needed", {File("doc"), File("doc/readme")}) << true << "needs a folder";
        row("name the unpacking writes beside a file", {File("lib/.a.so.orvane-old")}) << true << "keeps for itself";
        // On a case-insensitive folder these are one name.
        row("reserved name in another case", {File("lib/.a.so.ORVANE-New")}) << true << "keeps for itself";
        row("files differing only in case", {File("Readme.txt"), File("README.txt")}) << true << "differ only in case";
        row("folders differing only in case", {File("Lib/a.so"), File("lib/b.so")}) << true << "differ only in case";
        row("non-ASCII letters differing only in case", {File("lib/Ä.txt"), File("lib/ä.txt")})
            << true << "differ only in case";
        // The length of 7 is given since a QByteArray made from a plain literal ends at the first
        // NUL.
        QTest::newRow("NUL in a name") << (good + QList<TZipItem>{File("lib/aXb")}) << QByteArray("lib/aXb")
                                       << QByteArray("lib/a\0b", 7) << 100 << big << big << QString() << true << "NUL";
        // The literal is split after \x01 because a hex escape takes in as many hex digits as
        // follow, and c is one.
        QTest::newRow("control character in a name")
            << (good + QList<TZipItem>{File("lib/aYc.so")}) << QByteArray("lib/aYc.so")
            << QByteArray("lib/a\x01"
                          "c.so")
            << 100 << big << big << QString() << true << "control character";
        row("file and folder of one name", {File("twin"), {"twin/", {}, true, kDir | 0755}}) << true << "occurs twice";
        QTest::newRow("too many entries") << (good + QList<TZipItem>{File("a"), File("b"), File("c")}) << none << none
                                          << 3 << big << big << QString() << true << "more than 3 entries";
        QTest::newRow("entry over its limit")
            << (good + QList<TZipItem>{File("a", QByteArray(2000, 'a'))}) << none << none << 100 << qint64(1999) << big
            << QString() << true << "larger than 1999 bytes";
        // Each entry is within its own limit and the sum passes 1000 at the last one: 10 + 600 =
        // 610, then 610 + 600 = 1210.
        QTest::newRow("sum over its limit")
            << (good + QList<TZipItem>{File("a", QByteArray(600, 'a')), File("b", QByteArray(600, 'b'))}) << none
            << none << 100 << big << qint64(1000) << QString() << true << "more than 1000 bytes";
        // 1000003 bytes of zeros that claim to be 1000: only counting while inflating finds out.
        QTest::newRow("bomb lying about its size")
            << (good + QList<TZipItem>{File("lib/bomb", QByteArray(1000003, '\0'))})
            << QByteArray("\x43\x42\x0f\x00", 4) << QByteArray("\xe8\x03\x00\x00", 4) << 100 << qint64(100000)
            << qint64(100000) << QString() << false << "more than it declares";
        QTest::newRow("link to a folder in the destination")
            << (good + QList<TZipItem>{File("plugins/x.so")}) << none << none << 100 << big << big
            << QStringLiteral("plugins") << false << "symbolic link in the destination";
        QTest::newRow("link to a file in the destination")
            << (good + QList<TZipItem>{File("plugins")}) << none << none << 100 << big << big
            << QStringLiteral("plugins") << false << "symbolic link in the destination";
    }
    void unsafeArchiveChangesNothing() {
        QFETCH(QList<TZipItem>, items);
        QFETCH(QByteArray, patchFrom);
        QFETCH(QByteArray, patchTo);
        QFETCH(int, maxEntries);
        QFETCH(qint64, maxEntryBytes);
        QFETCH(qint64, maxTotalBytes);
        QFETCH(QString, linkInApp);
        QFETCH(bool, directoryRefused);
        QFETCH(QString, reason);
        TTree tree;
        MakeTree(tree);
        QVERIFY(WriteZip(tree.archive, items));
        if (!patchFrom.isEmpty())
            QVERIFY(PatchFile(tree.archive, patchFrom, patchTo));
        if (!linkInApp.isEmpty()) {
            // The kind of target follows from the last entry. An entry named plugins meets a link
            // to a file, while plugins/x.so meets a link to a folder, through which it would be
            // written to root/outside.
            const QString outside =
                QDir(tree.root.path())
                    .filePath(linkInApp == QStringLiteral("plugins") && items.last().name == "plugins"
                                  ? "outside/target.txt"
                                  : "outside");
            QVERIFY(QFile::link(outside, QDir(tree.app).filePath(linkInApp)));
        }
        // The order here is total, per entry, count, the reverse of the columns. The first two
        // have the same type, so a swap would compile unnoticed.
        const TUnpackLimits limits{maxTotalBytes, maxEntryBytes, maxEntries};

        // Listed once the archive, its patch and the link are in place, so that a later difference
        // comes from the two calls under test.
        const QStringList before = ListTree(tree.root.path());
        const TArchiveCheck check = CheckArchive(tree.archive, limits);
        QCOMPARE(check.ok, !directoryRefused);
        QCOMPARE(check.error.isEmpty(), !directoryRefused);
        // Called even when the check has refused, with the same limits: unpacking has to refuse on
        // its own account and name the reason itself.
        const TUnpackResult result = UnpackArchive(tree.archive, tree.app, limits);
        QVERIFY(!result.ok);
        QVERIFY2(result.error.contains(reason), qPrintable(result.error));
        QVERIFY(result.written.isEmpty());
        QCOMPARE(ListTree(tree.root.path()), before);
    }

    void damagedArchiveIsRefused_data() {
        QTest::addColumn<QString>("damage");
        QTest::newRow("truncated") << "truncated";
        QTest::newRow("random bytes") << "random";
        QTest::newRow("empty file") << "empty";
        QTest::newRow("no file") << "missing";
    }
    void damagedArchiveIsRefused() {
        QFETCH(QString, damage);
        TTree tree;
        MakeTree(tree);
        QVERIFY(WriteZip(tree.archive, {File("client", QByteArray(5000, 'n')), File("lib/a.so", "new library")}));
        const QByteArray whole = ReadAll(tree.archive);
        // A zip file ends with the record that leads to its directory, and the first half has lost
        // it.
        if (damage == u"truncated") {
            QVERIFY(WriteAll(tree.archive, whole.left(whole.size() / 2)));
        } else if (damage == u"random") {
            // The fixed seed gives the same noise in each run, so a failure can be repeated.
            QByteArray noise(4096, '\0');
            QRandomGenerator generator(7);
            generator.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
            QVERIFY(WriteAll(tree.archive, noise));
        } else if (damage == u"empty") {
            QVERIFY(WriteAll(tree.archive, {}));
        } else {
            QVERIFY(QFile::remove(tree.archive));
        }
        const QStringList before = ListTree(tree.root.path());
        QVERIFY(!CheckArchive(tree.archive).ok);
        const TUnpackResult result = UnpackArchive(tree.archive, tree.app);
        QVERIFY(!result.ok);
        QVERIFY(!result.error.isEmpty());
        QCOMPARE(ListTree(tree.root.path()), before);
    }

    void goodArchiveIsInstalled() {
        TTree tree;
        MakeTree(tree);
        // The entries cover the ways a mode is settled. plugins/ has its own entry and keeps 0750,
        // while share/doc has none and gets 0755. An entry without a mode becomes 0644. Set-id
        // bits and write access for group and others are dropped: 04777 ends as 0755 and 0666 as
        // 0644.
        QVERIFY(WriteZip(tree.archive, {File("client", "new client", kFile | 0755),
                                        {"plugins/", {}, true, kDir | 0750},
                                        File("plugins/codes.so", "plug-in", kFile | 0755),
                                        File("lib/a.so", "new library", std::nullopt),
                                        File("share/doc/readme", "read me", kFile | 0600),
                                        File("setid", "x", kFile | 04777),
                                        File("shared", "x", kFile | 0666)}));
        const TArchiveCheck check = CheckArchive(tree.archive);
        QVERIFY2(check.ok, qPrintable(check.error));
        const TUnpackResult result = UnpackArchive(tree.archive, tree.app);
        QVERIFY2(result.ok, qPrintable(result.error));
        // Sorted so that the order of installation does not matter. Folders are not expected in
        // the list, even plugins/, which has an entry of its own.
        QStringList written = result.written;
        written.sort();
        QCOMPARE(written,
                 (QStringList{"client", "lib/a.so", "plugins/codes.so", "setid", "share/doc/readme", "shared"}));

        const struct {
            const char* name;
            const char* contents; // nullptr for a folder
            unsigned mode;        // every permission, set-id and sticky bit
        } expected[] = {
            {"client", "new client", 0755},
            {"plugins", nullptr, 0750},
            {"plugins/codes.so", "plug-in", 0755},
            {"lib/a.so", "new library", 0644},
            {"share/doc", nullptr, 0755},
            {"share/doc/readme", "read me", 0600},
            {"setid", "x", 0755},
            {"shared", "x", 0644},
        };
        for (const auto& e : expected) {
            const QString path = QDir(tree.app).filePath(QString::fromLatin1(e.name));
            struct stat st {};
            // lstat does not follow links, so a link at this path would fail the type check below
            // instead of passing as its target.
            QVERIFY2(::lstat(QFile::encodeName(path).constData(), &st) == 0, e.name);
            QVERIFY2(e.contents == nullptr ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode), e.name);
            if (e.contents != nullptr)
                QCOMPARE(ReadAll(path), QByteArray(e.contents));
            // The mask drops the file type. Compared as octal text, a mismatch prints as 755
            // rather than 493.
            QCOMPARE(QString::number(st.st_mode & 07777, 8), QString::number(e.mode, 8));
        }
        // Nothing else appeared: no temporary or set-aside file is left beside the installed ones.
        QCOMPARE(ListTree(tree.app).filter(QStringLiteral("/.")), QStringList());
        // The listing puts a word and a space before each path, so this finds dot names at the top
        // of app, and the filter above finds those in subfolders.
        QCOMPARE(ListTree(tree.app).filter(QStringLiteral(" .")), QStringList());
    }
};
QTEST_GUILESS_MAIN(TestSafeUnzip)
#include "TestSafeUnzip.moc"

/*
 * Checks an INI-style settings store byte for byte: a test puts known bytes in a file, reads or
 * writes values through TProfileFile, then compares the results and the exact file contents. Some
 * tests call ParseProfile, SetProfileValue and SerializeProfile directly, working on a document in
 * memory. A byte-order mark selects UTF-8 or UTF-16, and without one the text is taken as GBK.
 * init() removes the shared file before every test and table row, so none depends on what another
 * left behind. The permission tests run their calls while a TUnprivileged object is alive and
 * check most results after it is gone.
 */
#include "CountingStorage.h"
#include "Files.h"
#include "Unprivileged.h"
#include "platform/AnsiCodec.h"
#include "platform/ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

// Lets the enum be a column of a test table, whose cells are stored by meta type.
Q_DECLARE_METATYPE(TProfileEncoding)

namespace {

// Builds the bytes by hand so that expected data does not come from the code under test. "A"
// (U+0041) becomes 41 00 in little-endian and 00 41 in big-endian, after the mark. Surrogate pairs
// pass through as two units.
QByteArray Utf16(const QString& text, bool bigEndian) {
    QByteArray bytes(bigEndian ? "\xFE\xFF" : "\xFF\xFE");
    for (const QChar c : text) {
        const char hi = char(c.unicode() >> 8);
        const char lo = char(c.unicode() & 0xFF);
        bytes += bigEndian ? hi : lo;
        bytes += bigEndian ? lo : hi;
    }
    return bytes;
}

// Which file a path names: a replacement through a temporary file gives a new one.
ino_t InodeOf(const QString& path) {
    // A failed stat gives 0 instead of an inode number.
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}


} // namespace

class TestProfileFile final : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;
    QString FPath;

private slots:
    // Qt Test calls this before each row too. The result of remove is ignored, because the file
    // often does not exist yet.
    void init() {
        QVERIFY(FDir.isValid());
        FPath = FDir.filePath(QStringLiteral("client.cfg"));
        QFile::remove(FPath);
    }

    void firstWriteCreatesFile() {
        TProfileFile ini(FPath);
        QCOMPARE(ini.ReadBool("config", "first", false), false);
        // Reading a missing file gives the default and must not create the file.
        QVERIFY(!QFile::exists(FPath));
        QVERIFY(ini.WriteBool("config", "first", true));
        QCOMPARE(ReadAll(FPath), QByteArray("[config]\r\nfirst=1\r\n"));
        QCOMPARE(ini.ReadBool("config", "first", false), true);
    }

    // Each row: the file before, one write, and the exact bytes after it.
    void write_data() {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");

        QTest::newRow("rewrites only its line")
            << QByteArray("; settings\r\n[config]\r\nuser=a\r\n; kept note\r\npwd=x\r\n") << "config"
            << "user"
            << "b" << QByteArray("; settings\r\n[config]\r\nuser=b\r\n; kept note\r\npwd=x\r\n");
        // The file's own spelling "User" is kept, but the line is rebuilt, so the blanks around
        // the equals sign go: "User = a" becomes "User=b". The section line is not touched.
        QTest::newRow("names match without regard to case") << QByteArray("[Config]\r\nUser = a\r\n") << "CONFIG"
                                                            << "uSeR"
                                                            << "b" << QByteArray("[Config]\r\nUser=b\r\n");
        QTest::newRow("same key in another section untouched")
            << QByteArray("[other]\r\nuser=x\r\n[config]\r\nuser=a\r\n") << "config"
            << "user"
            << "b" << QByteArray("[other]\r\nuser=x\r\n[config]\r\nuser=b\r\n");
        // The new line goes after the section's last line with content, not directly before the
        // next header, so the blank line between the sections stays where it was.
        QTest::newRow("new key at the end of its section")
            << QByteArray("[config]\r\nuser=a\r\n\r\n[other]\r\nk=v\r\n") << "config"
            << "pwd"
            << "p" << QByteArray("[config]\r\nuser=a\r\npwd=p\r\n\r\n[other]\r\nk=v\r\n");
        // The header has no line break of its own. One has to be added first, or the result would
        // be "[config]pwd=p".
        QTest::newRow("new key in an empty last section")
            << QByteArray("[other]\r\nk=v\r\n[config]") << "config"
            << "pwd"
            << "p" << QByteArray("[other]\r\nk=v\r\n[config]\r\npwd=p\r\n");
        QTest::newRow("new section after a last line without break")
            << QByteArray("[other]\r\nk=v") << "config"
            << "first"
            << "1" << QByteArray("[other]\r\nk=v\r\n[config]\r\nfirst=1\r\n");
        // The rewritten line gets CR LF even here, while its neighbours keep their LF, so the file
        // ends up with mixed breaks.
        QTest::newRow("LF-only file keeps its other lines")
            << QByteArray("[config]\nuser=a\nwintop=0\ncodetime=3\n") << "config"
            << "wintop"
            << "1" << QByteArray("[config]\nuser=a\nwintop=1\r\ncodetime=3\n");
        // Unlike the row above, the rewritten line had no break at all, and none is added.
        QTest::newRow("last line without break stays so") << QByteArray("[config]\r\nuser=a") << "config"
                                                          << "user"
                                                          << "bob" << QByteArray("[config]\r\nuser=bob");
        QTest::newRow("empty value") << QByteArray("[config]\r\npwd=ABCD\r\n") << "config"
                                     << "pwd"
                                     << "" << QByteArray("[config]\r\npwd=\r\n");
        // Reading trims outer blanks, so without quotes " a,b " would come back as "a,b".
        QTest::newRow("value with outer blanks is quoted") << QByteArray() << "config"
                                                           << "getkey"
                                                           << " a,b " << QByteArray("[config]\r\ngetkey=\" a,b \"\r\n");
        // Reading strips one pair of outer quotes, so a value that has its own pair needs a second
        // one: ""q"" reads back as "q" with its quotes.
        QTest::newRow("quoted value keeps its quotes") << QByteArray() << "config"
                                                       << "user"
                                                       << "\"q\"" << QByteArray("[config]\r\nuser=\"\"q\"\"\r\n");
        // Each Chinese character takes two bytes in GBK and the comma stays one ASCII byte.
        QTest::newRow("value is written in GBK")
            << QByteArray() << "config"
            << "getkey" << QStringLiteral("验证码,张三")
            << QByteArray("[config]\r\ngetkey=\xD1\xE9\xD6\xA4\xC2\xEB,\xD5\xC5\xC8\xFD\r\n");
        // 0x81 opens a two-byte GBK character, but 0x20 cannot complete it. Decoding and
        // re-encoding this line could change its bytes, so untouched lines have to be written back
        // raw.
        QTest::newRow("bytes that are no GBK stay on other lines")
            << QByteArray("; \x81\x20\xFF junk\r\n[config]\r\nuser=a\r\n") << "config"
            << "user"
            << "b" << QByteArray("; \x81\x20\xFF junk\r\n[config]\r\nuser=b\r\n");
        QTest::newRow("UTF-16 LE file stays UTF-16 LE")
            << Utf16("[config]\r\nuser=a\r\n", false) << "config" << QStringLiteral("getkey")
            << QStringLiteral("验证码") << Utf16(QStringLiteral("[config]\r\nuser=a\r\ngetkey=验证码\r\n"), false);
        // The rewritten line's LF becomes CR LF in this encoding as well, with each break
        // character written as a two-byte unit.
        QTest::newRow("UTF-16 BE file stays UTF-16 BE")
            << Utf16("[config]\nuser=a\n", true) << "config"
            << "user" << QStringLiteral("张三") << Utf16(QStringLiteral("[config]\nuser=张三\r\n"), true);
        // The mark decides the encoding of new text: 张 is written as three UTF-8 bytes, not as the
        // two bytes it has in GBK.
        QTest::newRow("UTF-8 BOM file stays UTF-8")
            << QByteArray("\xEF\xBB\xBF[config]\r\n") << "config"
            << "user" << QStringLiteral("张") << QByteArray("\xEF\xBB\xBF[config]\r\nuser=\xE5\xBC\xA0\r\n");
    }
    void write() {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        // An empty "before" means no file at all, so those rows also cover creating one.
        if (!before.isEmpty())
            QVERIFY(WriteAll(FPath, before));
        TProfileFile ini(FPath);
        QVERIFY(ini.WriteString(section, key, value));
        QCOMPARE(ReadAll(FPath), after);
        // Reading back through the same object shows that quoting and encoding undo each other,
        // besides giving the expected bytes.
        QCOMPARE(ini.ReadString(section, key, "default"), value);
    }

    void read_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        const QString d = QStringLiteral("default");
        // Spaces and tabs go from both ends of key and value; the blank inside "bob smith" stays.
        QTest::newRow("blanks trimmed") << QByteArray("[config]\r\n  user \t=  bob smith \t\r\n") << "user"
                                        << "bob smith";
        // Trimming comes before the quotes are removed, so blanks inside the quotes survive.
        QTest::newRow("quotes removed") << QByteArray("[config]\r\nuser=\"  bob \"\r\n") << "user"
                                        << "  bob ";
        // A single quote is both the first and the last character of the value. It must not count
        // as a pair, so a pair needs at least two characters.
        QTest::newRow("one quote stays") << QByteArray("[config]\r\nuser=\"\r\n") << "user"
                                         << "\"";
        QTest::newRow("unmatched quote stays") << QByteArray("[config]\r\nuser=\"bob\r\n") << "user"
                                               << "\"bob";
        // The line splits at its first equals sign, giving key "pwd" and value "a=b".
        QTest::newRow("equals sign in the value") << QByteArray("[config]\r\npwd=a=b\r\n") << "pwd"
                                                  << "a=b";
        // A key that is present with nothing after the equals sign gives an empty string, not the
        // default.
        QTest::newRow("empty value") << QByteArray("[config]\r\nuser=\r\n") << "user"
                                     << "";
        QTest::newRow("case of names ignored") << QByteArray("[CONFIG]\r\nUSER=x\r\n") << "user"
                                               << "x";
        QTest::newRow("blanks around the section name") << QByteArray("  [ config ]  \r\nuser=x\r\n") << "user"
                                                        << "x";
        QTest::newRow("first of two keys") << QByteArray("[config]\r\nuser=a\r\nuser=b\r\n") << "user"
                                           << "a";
        QTest::newRow("first of two sections") << QByteArray("[config]\r\nuser=a\r\n[config]\r\nuser=b\r\n") << "user"
                                               << "a";
        QTest::newRow("missing key") << QByteArray("[config]\r\nuser=a\r\n") << "pwd" << d;
        QTest::newRow("key of another section") << QByteArray("[other]\r\nuser=a\r\n[config]\r\n") << "user" << d;
        QTest::newRow("key before any section") << QByteArray("user=a\r\n[config]\r\n") << "user" << d;
        QTest::newRow("commented out") << QByteArray("[config]\r\n;user=a\r\n") << "user" << d;
        QTest::newRow("line without equals sign") << QByteArray("[config]\r\nuser\r\n") << "user" << d;
        QTest::newRow("LF only") << QByteArray("[config]\nfirst=1\nuser=z\n") << "user"
                                 << "z";
        // A lone CR ends a line too, and the last line needs no break.
        QTest::newRow("CR only") << QByteArray("[config]\ruser=z\rpwd=y") << "user"
                                 << "z";
        QTest::newRow("GBK text") << QByteArray("[config]\r\nuser=\xD5\xC5\xC8\xFD\r\n") << "user"
                                  << QStringLiteral("张三");
        QTest::newRow("UTF-16 LE with BOM")
            << Utf16(QStringLiteral("[config]\r\nuser=张三\r\n"), false) << "user" << QStringLiteral("张三");
        QTest::newRow("UTF-16 BE with BOM")
            << Utf16(QStringLiteral("[config]\nuser=张三"), true) << "user" << QStringLiteral("张三");
        // The appended byte is half a code unit. It is dropped, and the text before it still reads
        // as "ab".
        QTest::newRow("UTF-16 of odd length") << Utf16("[config]\nuser=ab", false) + 'c' << "user"
                                              << "ab";
        QTest::newRow("BOM only") << QByteArray("\xFF\xFE") << "user" << d;
        // U+FEFF counts as a mark at the very start of the file alone. On the second line it is
        // part of the key, so that key is not "user" and the third line supplies the value.
        QTest::newRow("U+FEFF starting a UTF-8 line belongs to the key")
            << QByteArray("\xEF\xBB\xBF[config]\r\n\xEF\xBB\xBFuser=x\r\nuser=y\r\n") << "user"
            << "y";
        QTest::newRow("U+FEFF starting a UTF-8 line is read back")
            << QByteArray("\xEF\xBB\xBF[config]\r\n\xEF\xBB\xBFuser=x\r\n") << QStringLiteral("\uFEFFuser") << "x";
        // mid(2) cuts off the mark. The bytes are then read as single-byte text with a NUL after
        // every letter, so no line forms the header "[config]".
        QTest::newRow("UTF-16 text without BOM is not UTF-16")
            << Utf16("[config]\r\nuser=a\r\n", false).mid(2) << "user" << d;
        // The length 9 is given because the data starts with a NUL, at which a plain C string
        // would end.
        QTest::newRow("binary junk") << QByteArray("\x00\xFF[\x00=\x01\r\x9F\x80", 9) << "user" << d;
    }
    void read() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        QVERIFY(WriteAll(FPath, bytes));
        QCOMPARE(TProfileFile(FPath).ReadString("config", key, "default"), expected);
    }

    void readNumbers_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("integer");  // read with default 3
        QTest::addColumn<bool>("boolean"); // read with default true
        QTest::newRow("decimal") << QByteArray("5") << 5 << true;
        QTest::newRow("zero") << QByteArray("0") << 0 << false;
        // As a boolean, any number other than zero is true, including negative ones.
        QTest::newRow("negative") << QByteArray("-1") << -1 << true;
        QTest::newRow("plus sign") << QByteArray("+7") << 7 << true;
        QTest::newRow("blanks around") << QByteArray("  12  ") << 12 << true;
        // Quotes are removed before the number is parsed.
        QTest::newRow("quoted") << QByteArray("\"0\"") << 0 << false;
        // Written as a subtraction because 2147483648 does not fit an int: the plain literal with
        // a minus sign would have a wider type than the column.
        QTest::newRow("int minimum") << QByteArray("-2147483648") << -2147483647 - 1 << true;
        // One more than the largest int. The text counts as unreadable and gives the default 3,
        // not a wrapped negative number.
        QTest::newRow("beyond int") << QByteArray("2147483648") << 3 << true;
        QTest::newRow("letters") << QByteArray("abc") << 3 << true;
        // The whole text has to be a number; leading digits are not taken alone, so this gives 3
        // and not 12.
        QTest::newRow("digits then letters") << QByteArray("12abc") << 3 << true;
        QTest::newRow("fraction") << QByteArray("1.5") << 3 << true;
        QTest::newRow("sign only") << QByteArray("-") << 3 << true;
        QTest::newRow("empty") << QByteArray("") << 3 << true;
        // Booleans are read as numbers, so the word "false" is unreadable and yields the default,
        // which is true.
        QTest::newRow("word for false") << QByteArray("false") << 3 << true;
    }
    void readNumbers() {
        QFETCH(QByteArray, value);
        QFETCH(int, integer);
        QFETCH(bool, boolean);
        QVERIFY(WriteAll(FPath, "[config]\r\nkey=" + value + "\r\n"));
        TProfileFile ini(FPath);
        QCOMPARE(ini.ReadInteger("config", "key", 3), integer);
        QCOMPARE(ini.ReadBool("config", "key", true), boolean);
        QCOMPARE(ini.ReadInteger("config", "missing", 3), 3);
        // Uses false, unlike the call on the existing key, to show that the caller's default is
        // passed through and not a fixed value.
        QCOMPARE(ini.ReadBool("config", "missing", false), false);
    }

    void numbersRoundTrip() {
        TProfileFile ini(FPath);
        QVERIFY(ini.WriteInteger("config", "codetime", -12));
        QVERIFY(ini.WriteBool("config", "repwd", false));
        QVERIFY(ini.WriteBool("config", "autologin", true));
        // New keys are appended in the order they were written, and booleans are stored as 0 and
        // 1.
        QCOMPARE(ReadAll(FPath), QByteArray("[config]\r\ncodetime=-12\r\nrepwd=0\r\nautologin=1\r\n"));
        QCOMPARE(ini.ReadInteger("config", "codetime", 3), -12);
    }

    // Nothing that would break the line structure is written; the file stays as it was.
    void refusedWrites_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Written as it stands, this value would add a second line that sets pwd.
        QTest::newRow("line break in the value") << "config"
                                                 << "user"
                                                 << "a\r\npwd=stolen";
        QTest::newRow("LF in the value") << "config"
                                         << "user"
                                         << "a\nb";
        // The line would be "a=b=v", which reads back as key "a" with value "b=v".
        QTest::newRow("equals sign in the key") << "config"
                                                << "a=b"
                                                << "v";
        // Key names lose their outer blanks, so two spaces leave nothing to look up.
        QTest::newRow("empty key") << "config"
                                   << "  "
                                   << "v";
        QTest::newRow("key that reads as a section") << "config"
                                                     << "[x"
                                                     << "v";
        // The line ";x=v" would be taken for a comment, and the value could never be read back.
        QTest::newRow("key that reads as a comment") << "config"
                                                     << ";x"
                                                     << "v";
        QTest::newRow("bracket in the section") << "a]b"
                                                << "k"
                                                << "v";
        QTest::newRow("line break in the section") << "a\nb"
                                                   << "k"
                                                   << "v";
    }
    void refusedWrites() {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QByteArray before("[config]\r\nuser=a\r\n");
        QVERIFY(WriteAll(FPath, before));
        QVERIFY(!TProfileFile(FPath).WriteString(section, key, value));
        QCOMPARE(ReadAll(FPath), before);
    }

    // Text the code page cannot hold turns the whole file into UTF-16 with a byte-order mark: every value, old and
    // new, reads back exactly, and no character becomes "?".
    void characterWithoutGbkForm() {
        const QByteArray before("; \xC9\xE8\xD6\xC3\r\n[config]\r\nuser=a\r\ngetkey=\xD1\xE9\xD6\xA4\xC2\xEB\r\n");
        QVERIFY(WriteAll(FPath, before));
        TProfileFile ini(FPath);
        // The emoji has no GBK form, while the two Chinese characters have one. A single such
        // character is enough to convert the file.
        QVERIFY(ini.WriteString("config", "user", QStringLiteral("u😀中文")));
        const QByteArray bytes = ReadAll(FPath);
        QVERIFY(bytes.startsWith("\xFF\xFE"));
        QCOMPARE(ParseProfile(bytes).encoding, TProfileEncoding::Utf16LE);
        QCOMPARE(ini.ReadString("config", "user", "default"), QStringLiteral("u😀中文"));
        QCOMPARE(ini.ReadString("config", "getkey", "default"), QStringLiteral("验证码"));
        const TProfileDocument doc = ParseProfile(bytes);
        // Two lines before the keys and two keys: the conversion adds or loses none, and the final
        // line break does not count as a fifth, empty line.
        QCOMPARE(doc.lines.size(), 4);
        // The comment line was GBK bytes before. It has to be decoded and encoded anew, since its
        // raw bytes would be garbage inside UTF-16.
        QCOMPARE(doc.lines[0].text, QStringLiteral("; 设置"));
        // Later writes keep the file in UTF-16, whatever they write.
        QVERIFY(ini.WriteString("config", "user", QStringLiteral("ab")));
        QCOMPARE(ini.ReadString("config", "user", "default"), QStringLiteral("ab"));
        QVERIFY(ReadAll(FPath).startsWith("\xFF\xFE"));
    }

    // Text the code page holds leaves an ANSI file in the code page, every other line byte for byte.
    void gbkTextStaysInTheCodePage() {
        const QByteArray before("; note\r\n[config]\r\nuser=a\r\n");
        QVERIFY(WriteAll(FPath, before));
        QVERIFY(TProfileFile(FPath).WriteString("config", "user", QStringLiteral("中文")));
        // The line is rewritten with the two-byte GBK forms D6 D0 and CE C4, and no mark appears
        // at the start.
        QCOMPARE(ReadAll(FPath), QByteArray("; note\r\n[config]\r\nuser=\xD6\xD0\xCE\xC4\r\n"));
    }

    void unwritableFolder() {
        // A folder that cannot exist because a file stands in its place.
        const QString blocker = FDir.filePath(QStringLiteral("blocker"));
        QVERIFY(WriteAll(blocker, "x"));
        TProfileFile ini(blocker + QStringLiteral("/client.cfg"));
        QVERIFY(!ini.WriteString("config", "user", "a"));
        QCOMPARE(ini.ReadString("config", "user", "default"), QStringLiteral("default"));

        // Here the path itself is a folder, so it exists but cannot be read or written as a file.
        // Reads fall back to the default and writes return false, as above.
        TProfileFile onFolder(FDir.path());
        QVERIFY(!onFolder.WriteString("config", "user", "a"));
        QCOMPARE(onFolder.ReadString("config", "user", "default"), QStringLiteral("default"));
    }

    // A writable client.cfg in a folder that admits no new file is written in place, shrinking and
    // growing to exactly the new contents, and no temporary file is left behind.
    void readOnlyFolderWritableFile() {
        const QString folder = FDir.filePath(QStringLiteral("ro"));
        QVERIFY(QDir(FDir.path()).mkpath(QStringLiteral("ro")));
        const QString path = folder + QStringLiteral("/client.cfg");
        QVERIFY(WriteAll(path, "[config]\r\nuser=alice\r\n"));
        // QTemporaryDir creates its folder for the owner alone. Its mode is changed so that the
        // user taken on below can pass through it to the file.
        QVERIFY(QFile::setPermissions(FDir.path(), WritableFolder));
        QVERIFY(TUnprivileged::GiveAway(folder) && TUnprivileged::GiveAway(path));
        QVERIFY(QFile::setPermissions(folder, ReadOnlyFolder));
        // Runs on every way out, including a skip or a failed check, and after the inner block has
        // ended. Without write permission on the folder, QTemporaryDir could not delete the file
        // in it.
        const auto restore = qScopeGuard([&] { QFile::setPermissions(folder, WritableFolder); });
        const ino_t inode = InodeOf(path);

        // Results are collected inside the block and checked after it, when the TUnprivileged
        // object has been destroyed.
        bool shrunk = false;
        QByteArray afterShrink;
        bool grown = false;
        {
            TUnprivileged user;
            if (!user.Active())
                QSKIP("cannot step down from the superuser to see folder permissions");
            // Proves the precondition: if a new file could be created here, the write might go
            // through a temporary file and the in-place path would not be tested.
            QVERIFY(!QFile(folder + QStringLiteral("/probe")).open(QIODevice::WriteOnly));
            TProfileFile ini(path);
            // The contents shrink from 22 to 18 bytes. Writing in place without cutting the file
            // would leave the last four old bytes behind.
            shrunk = ini.WriteString("config", "user", "b");
            afterShrink = ReadAll(path);
            // Grows the file from 18 to 29 bytes. "user" is changed on its own line and "first" is
            // appended, although the list names them the other way round.
            grown = ini.WriteValues("config", {{"first", "1"}, {"user", "bob"}});
        }
        QVERIFY(shrunk);
        QCOMPARE(afterShrink, QByteArray("[config]\r\nuser=b\r\n"));
        QVERIFY(grown);
        QCOMPARE(ReadAll(path), QByteArray("[config]\r\nuser=bob\r\nfirst=1\r\n"));
        // The same inode means that the file was rewritten, not replaced by another one under its
        // name.
        QCOMPARE(InodeOf(path), inode);
        // Hidden entries are listed too, so a leftover temporary file with a leading dot would
        // show up.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("client.cfg")});
    }

    // A read-only client.cfg is refused, whether or not its folder is writable, and keeps every byte.
    void readOnlyFile_data() {
        QTest::addColumn<bool>("folderWritable");
        QTest::newRow("writable folder") << true;
        QTest::newRow("read-only folder") << false;
    }
    void readOnlyFile() {
        QFETCH(bool, folderWritable);
        const QString folder = FDir.filePath(QStringLiteral("rofile"));
        QVERIFY(QDir(FDir.path()).mkpath(QStringLiteral("rofile")));
        const QString path = folder + QStringLiteral("/client.cfg");
        const QByteArray before("[config]\r\nuser=alice\r\n");
        QVERIFY(WriteAll(path, before));
        QVERIFY(QFile::setPermissions(FDir.path(), WritableFolder));
        QVERIFY(TUnprivileged::GiveAway(folder) && TUnprivileged::GiveAway(path));
        QVERIFY(QFile::setPermissions(path, ReadOnly));
        // In a writable folder a read-only file can still be replaced by renaming another over it,
        // as that needs permission on the folder alone. The refusal therefore has to come from
        // looking at the file's own mode.
        QVERIFY(QFile::setPermissions(folder, folderWritable ? WritableFolder : ReadOnlyFolder));
        const auto restore = qScopeGuard([&] {
            QFile::setPermissions(folder, WritableFolder);
            QFile::setPermissions(path, Writable);
        });

        // Starts as true, so the check below passes only if the write ran and returned false.
        bool written = true;
        {
            TUnprivileged user;
            if (!user.Active())
                QSKIP("cannot step down from the superuser to see file permissions");
            written = TProfileFile(path).WriteValues("config", {{"user", "b"}, {"first", "1"}});
        }
        QVERIFY(!written);
        QCOMPARE(ReadAll(path), before);
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("client.cfg")});
    }

    // Several keys, one read and one replacement of the file; a value that cannot form a line is
    // refused alone and reported.
    void writeValues() {
        QVERIFY(WriteAll(FPath, "; note\r\n[config]\r\nuser=a\r\n"));
        // Declared before the TProfileFile that uses it, so it is destroyed after it. Its counters
        // show how often the file was really read and replaced.
        TCountingStorage storage;
        TProfileFile ini(FPath, storage);
        QVERIFY(ini.WriteValues("config", {{"repwd", "0"}, {"user", "b"}, {"pwd", ""}}));
        QCOMPARE(storage.loads, 1);
        QCOMPARE(storage.stores, 1);
        // "user" keeps its place, and the two missing keys are appended in list order.
        QCOMPARE(ReadAll(FPath), QByteArray("; note\r\n[config]\r\nuser=b\r\nrepwd=0\r\npwd=\r\n"));

        // False means that at least one value was refused, not that nothing changed: "pwd" is
        // stored all the same, which brings the count of stores to 2.
        QVERIFY(!ini.WriteValues("config", {{"user", "c\r\nfirst=1"}, {"pwd", "x"}}));
        QCOMPARE(storage.stores, 2);
        QCOMPARE(ReadAll(FPath), QByteArray("; note\r\n[config]\r\nuser=b\r\nrepwd=0\r\npwd=x\r\n"));

        // Unchanged values leave the file alone.
        QVERIFY(ini.WriteValues("config", {{"user", "b"}, {"pwd", "x"}}));
        QCOMPARE(storage.stores, 2);

        // A storage that refuses makes the write return false, with the earlier contents still in
        // place.
        storage.refuseStores = true;
        QVERIFY(!ini.WriteValues("config", {{"user", "d"}}));
        QCOMPARE(ReadAll(FPath), QByteArray("; note\r\n[config]\r\nuser=b\r\nrepwd=0\r\npwd=x\r\n"));
    }

    // A value that the file's encoding cannot carry turns the file into UTF-16, which carries every code unit; only a
    // NUL, which no line can hold, still cuts a value, and the write says so.
    void valueWithoutExactForm_data() {
        QTest::addColumn<QByteArray>("bom");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<TProfileEncoding>("after");
        // A high surrogate without its partner is no character, so neither UTF-8 nor GBK has a
        // form for it. UTF-16 can carry it as a bare code unit.
        const QString highAtEnd = QStringLiteral("ab") + QChar(0xD800);
        const QString lowInside = QStringLiteral("a") + QChar(0xDC00) + u'b';
        const auto utf8 = TProfileEncoding::Utf8;
        const auto utf16 = TProfileEncoding::Utf16LE;
        QTest::newRow("UTF-8, lone high surrogate at the end")
            << QByteArray("\xEF\xBB\xBF") << highAtEnd << true << utf16;
        QTest::newRow("UTF-8, lone low surrogate") << QByteArray("\xEF\xBB\xBF") << lowInside << true << utf16;
        // Two surrogates that belong together form one real character, which UTF-8 can hold, so
        // the encoding stays.
        QTest::newRow("UTF-8, emoji") << QByteArray("\xEF\xBB\xBF") << QStringLiteral("a😀b") << true << utf8;
        QTest::newRow("ANSI, lone high surrogate at the end") << QByteArray() << highAtEnd << true << utf16;
        QTest::newRow("ANSI, sharp s") << QByteArray() << QStringLiteral("straße") << true << utf16;
        QTest::newRow("ANSI, Chinese") << QByteArray() << QStringLiteral("中文") << true << TProfileEncoding::Ansi;
        QTest::newRow("UTF-16, lone surrogate kept") << QByteArray("\xFF\xFE") << highAtEnd << true << utf16;
        // Big-endian UTF-16 already carries every code unit, so there is no reason to change to
        // little-endian.
        QTest::newRow("UTF-16 big-endian stays")
            << QByteArray("\xFE\xFF") << QStringLiteral("a😀b") << true << TProfileEncoding::Utf16BE;
        // A line cannot hold a NUL: the value is cut there, which is no exact store either.
        QTest::newRow("ANSI, NUL inside")
            << QByteArray() << QString::fromUtf16(u"a\0b", 3) << false << TProfileEncoding::Ansi;
        // The length 3 keeps the part after the NUL; without it the string would end at "a" and
        // the row would test nothing.
        QTest::newRow("UTF-16, NUL inside")
            << QByteArray("\xFF\xFE") << QString::fromUtf16(u"a\0b", 3) << false << utf16;
    }
    void valueWithoutExactForm() {
        QFETCH(QByteArray, bom);
        QFETCH(QString, value);
        QFETCH(bool, exact);
        QFETCH(TProfileEncoding, after);
        // Parsing the mark alone gives an empty document that already has its encoding. The same
        // value is first set on this document in memory, then written through a real file.
        TProfileDocument doc = ParseProfile(bom);
        QCOMPARE(SetProfileValue(doc, "config", "user", value),
                 exact ? TProfileSetResult::Exact : TProfileSetResult::Substituted);
        QCOMPARE(doc.encoding, after);
        if (!bom.isEmpty())
            QVERIFY(WriteAll(FPath, bom));
        TProfileFile ini(FPath);
        QCOMPARE(ini.WriteString("config", "user", value), exact);
        // For the NUL rows the value read back must differ: "a" comes back for "a", NUL, "b". The
        // comparison with "exact" covers both outcomes in one line.
        QCOMPARE(ini.ReadString("config", "user", "default") == value, exact);
        QCOMPARE(ParseProfile(ReadAll(FPath)).encoding, after);
    }

    void oversizedFileLeftAlone() {
        {
            // The inner block closes the file before TProfileFile opens it, so the text and the
            // new size have reached the disk.
            QFile file(FPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[config]\r\nuser=a\r\n");
            // One byte over the limit, the smallest size that is refused. The file begins with a
            // valid "user" line, so getting the default shows that the size decided and not the
            // contents.
            QVERIFY(file.resize(TProfileFile::MaxFileSize + 1)); // sparse: costs no disk space
        }
        TProfileFile ini(FPath);
        QCOMPARE(ini.ReadString("config", "user", "default"), QStringLiteral("default"));
        QVERIFY(!ini.WriteString("config", "user", "b"));
        QCOMPARE(QFileInfo(FPath).size(), TProfileFile::MaxFileSize + 1);
    }

    void hugeLine() {
        // A 4 MiB line stands before the wanted key, and the last line has no break, so the write
        // below has to add one before its new line.
        QByteArray bytes = "[config]\r\njunk=" + QByteArray(4 * 1024 * 1024, 'x') + "\r\nuser=a";
        QVERIFY(WriteAll(FPath, bytes));
        TProfileFile ini(FPath);
        QCOMPARE(ini.ReadString("config", "user", "default"), QStringLiteral("a"));
        QVERIFY(ini.WriteString("config", "pwd", "p"));
        QCOMPARE(ReadAll(FPath), bytes + "\r\npwd=p\r\n");
    }

    // Whatever the file held, a value written is read back and every line it held survives.
    void writesIntoJunk() {
        // The letters are those of "config" and "user" except "e", so headers can form by chance
        // but the key "user" cannot. The other bytes are syntax, blanks, line breaks, halves of
        // marks and NUL.
        static const char alphabet[] = "[]=;\" \t\r\nconfigusr\x81\xFE\xFF\x00";
        // A fixed seed gives the same 400 files in every run, so a failing round can be repeated.
        QRandomGenerator random(7);
        for (int round = 0; round < 400; ++round) {
            QByteArray junk;
            // Sizes run from 0 to 79, so empty files occur too.
            const int size = int(random.bounded(80));
            // sizeof counts the terminating NUL as well as the one written out, so NUL is drawn
            // twice as often as any other byte.
            for (int i = 0; i < size; ++i)
                junk += alphabet[random.bounded(int(sizeof alphabet))];
            // Of every four rounds, one gets a little-endian mark, one a big-endian mark, and two
            // stay as drawn.
            if (round % 4 == 1)
                junk.prepend("\xFF\xFE");
            else if (round % 4 == 2)
                junk.prepend("\xFE\xFF");

            TProfileDocument doc = ParseProfile(junk);
            // Only a half UTF-16 code unit at the very end may be dropped.
            const qsizetype unit = doc.bom.size() == 2 ? 2 : 1;
            QCOMPARE(SerializeProfile(doc), junk.left(doc.bom.size() + (junk.size() - doc.bom.size()) / unit * unit));

            const QStringList others{"c", "o", "n", "f", "i", "g", "u", "s", "r", "us"};
            // Optional values keep a missing key apart from an empty one, so a key that appears or
            // vanishes counts as a change.
            QList<std::optional<QString>> before;
            for (const QString& k : others)
                before << ProfileValue(doc, "config", k) << ProfileValue(doc, "", k);
            const QString value = QStringLiteral("v%1").arg(round);
            QCOMPARE(SetProfileValue(doc, "config", "user", value), TProfileSetResult::Exact);
            // Goes through bytes and back, so the comparison covers what a file would hold and not
            // just the document in memory.
            const TProfileDocument again = ParseProfile(SerializeProfile(doc));
            QList<std::optional<QString>> after;
            for (const QString& k : others)
                after << ProfileValue(again, "config", k) << ProfileValue(again, "", k);
            // Gives the file as hex, because its bytes may be unprintable. The text goes into both
            // failure messages.
            const QString where = QStringLiteral("round %1, file %2").arg(round).arg(QString::fromLatin1(junk.toHex()));
            if (ProfileValue(again, "config", "user") != value)
                QFAIL(qPrintable("value lost: " + where));
            if (after != before)
                QFAIL(qPrintable("other keys changed: " + where));
        }
    }
};

QTEST_GUILESS_MAIN(TestProfileFile)
#include "TestProfileFile.moc"

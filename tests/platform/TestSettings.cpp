/*
 * Checks how TSettingsFile carries login choices, dialog settings and the HTTP proxy between
 * memory and the [config] section of an INI-style file. The tests run in both directions: raw
 * bytes are written and Load's result is compared, or structures are filled, saved and compared
 * with the bytes or keys on disk. Passwords are held as DES hex under a shared key, so expected
 * values are computed with DesEncryptHex. TCountingStorage counts loads and stores or refuses
 * them, while TUnprivileged lets permission bits take effect when the tests run as superuser. All
 * tests share one temporary directory, and init removes the settings file before each run.
 */
#include "CountingStorage.h"
#include "Files.h"
#include "Unprivileged.h"
#include "account/UserInfo.h"
#include "core/Des.h"
#include "core/Settings.h"
#include "extract/structutil.h"
#include "platform/AnsiCodec.h"
#include "platform/ProfileFile.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

// The settings objects and the direct DesEncryptHex calls must use this same key; otherwise the
// computed hex would not match what is stored or deciphered.
const QString Key = QStringLiteral("qwmz7318");

// Expected file contents are compared as bytes, so Chinese text has to pass through the ANSI
// conversion before it is joined to the ASCII parts.
QByteArray Gbk(const QString& text) {
    return ToAnsi(text);
}

// Reads through a separate TProfileFile rather than TSettingsFile, so a password comes back as its
// stored hex. The fallback keeps an absent key apart from an empty one: a comparison with
// QString() holds for "pwd=" but not when the key is gone.
QString Stored(const QString& path, const QString& key) {
    return TProfileFile(path).ReadString(QStringLiteral("config"), key, QStringLiteral("<missing>"));
}

// The choices a user makes at login and in the settings dialog.
void Choose(TUserInfo& user, TSysInfo& sys) {
    // Each value set here differs from what Load gives when the file lacks the key, for example 5
    // against 3 for the code time and false against true for AutoGetCode. A key that Save left out
    // would therefore show up when the settings are read back.
    user.user = QStringLiteral("张三");
    user.pwd = QStringLiteral("demo123");
    user.repwd = true;
    user.autologin = true;
    sys.WinTop = true;
    sys.AutoGetCode = false;
    // The full-width comma, the empty item between two commas and the trailing space must all
    // survive saving, so the text cannot be rebuilt from a cleaned-up keyword list.
    sys.SetGetKey(QStringLiteral("验证码，校验码,,code "));
    sys.SetGetCodeTime(5);
    sys.CodeType = 1;
    sys.AutoRelease = true;
}


} // namespace

// Qt Test runs each private slot as a test, and a slot with a matching _data function once per
// row. Tests must not rely on a settings file left by an earlier one.
class TestSettings final : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;
    // Set again by init for each run; the directory itself lives as long as the test object, so
    // subfolders made by one row are still there for the next.
    QString FPath;

private slots:
    // Qt Test calls this before every test function and every data row.
    void init() {
        QVERIFY(FDir.isValid());
        FPath = FDir.filePath(QStringLiteral("client.cfg"));
        // The result is ignored because there is usually nothing to remove. QFile::remove does not
        // delete a directory, so a test that puts a folder at this path has to remove it itself.
        QFile::remove(FPath);
    }

    void firstStartWithoutFile() {
        TSettingsFile settings(FPath, Key);
        TUserInfo user;
        // Filled beforehand to prove that Load overwrites the fields with empty text when there is
        // no file, instead of leaving them as they were.
        user.user = QStringLiteral("left over");
        user.pwd = QStringLiteral("left over");
        TSysInfo sys;
        const TSettingsLoad load = settings.Load(user, sys);
        QVERIFY(!load.first);
        QVERIFY(!load.firsttip);
        QCOMPARE(user.user, QString());
        QCOMPARE(user.pwd, QString());
        QVERIFY(!user.repwd && !user.autologin && !sys.WinTop);
        QVERIFY(sys.AutoGetCode);
        QCOMPARE(sys.GetCodeTime(), 3);
        QCOMPARE(sys.CodeType, qint8(0));
        // The recommended keywords: the classic three first, in their order, then the words of real SMS.
        QCOMPARE(sys.GetKey(), QString::fromUtf16(RecommendedGetKey));
        // The order of the first three matters, so they are compared as a list; the later keywords
        // are only sampled.
        QCOMPARE(sys.SLKey.mid(0, 3), (QStringList{"验证码", "校检码", "激活码"}));
        QVERIFY(sys.SLKey.contains(QStringLiteral("校验码")));
        // Load must not create the file; the first write below does that.
        QVERIFY(!QFile::exists(FPath));

        // From here the same settings object alternates writes and loads. Each write must add its
        // own key and keep the earlier ones, and each Load must see what was just written.
        QVERIFY(settings.SetFirst());
        QCOMPARE(ReadAll(FPath), QByteArray("[config]\r\nfirst=1\r\n"));
        QVERIFY(settings.Load(user, sys).first);
        QVERIFY(settings.SetFirstTip());
        QCOMPARE(ReadAll(FPath), QByteArray("[config]\r\nfirst=1\r\nfirsttip=1\r\n"));
        QVERIFY(settings.Load(user, sys).firsttip);
    }

    // Each row: the file, one field as Load leaves it.
    void load_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        // Computed once for all password rows; toLatin1 gives bytes that can be joined to the file
        // text, and hex digits lose nothing by it.
        const QByteArray hex = DesEncryptHex(QStringLiteral("密码pw"), Key).toLatin1();
        // Numbers below the minimum are raised to 1, whereas text that is no number falls back to
        // the default: 0 and -5 give 1, but abc gives 3.
        QTest::newRow("codetime 0 reads as 1") << QByteArray("[config]\r\ncodetime=0\r\n") << "codetime"
                                               << "1";
        QTest::newRow("codetime -5 reads as 1") << QByteArray("[config]\r\ncodetime=-5\r\n") << "codetime"
                                                << "1";
        QTest::newRow("codetime abc reads as 3") << QByteArray("[config]\r\ncodetime=abc\r\n") << "codetime"
                                                 << "3";
        QTest::newRow("codetime 7") << QByteArray("[config]\r\ncodetime=7\r\n") << "codetime"
                                    << "7";
        // This switch is on by default, so both a missing key and unreadable text leave it on, and
        // a stored 0 turns it off. For wintop below, the default is off and junk reads as off.
        QTest::newRow("autogetcode missing reads as true") << QByteArray("[config]\r\nuser=a\r\n") << "autogetcode"
                                                           << "1";
        QTest::newRow("autogetcode 0 reads as false") << QByteArray("[config]\r\nautogetcode=0\r\n") << "autogetcode"
                                                      << "0";
        QTest::newRow("autogetcode junk reads as true") << QByteArray("[config]\r\nautogetcode=no\r\n") << "autogetcode"
                                                        << "1";
        QTest::newRow("wintop junk reads as false") << QByteArray("[config]\r\nwintop=junk\r\n") << "wintop"
                                                    << "0";
        QTest::newRow("codetype 1") << QByteArray("[config]\r\ncodetype=1\r\n") << "codetype"
                                    << "1";
        QTest::newRow("codetype abc reads as 0") << QByteArray("[config]\r\ncodetype=abc\r\n") << "codetype"
                                                 << "0";
        QTest::newRow("repwd 1") << QByteArray("[config]\r\nrepwd=1\r\n") << "repwd"
                                 << "1";
        // A number other than 1 also counts as true, so flags are not compared with the text "1".
        QTest::newRow("autologin 2 is true") << QByteArray("[config]\r\nautologin=2\r\n") << "autologin"
                                             << "1";
        QTest::newRow("user in GBK") << "[config]\r\nuser=" + Gbk("张三") + "\r\n"
                                     << "user"
                                     << "张三";
        // The inner space and the full-width comma must come back unchanged; loading does not
        // normalise the separators.
        QTest::newRow("getkey as stored") << "[config]\r\ngetkey=" + Gbk("码 ，x") + "\r\n"
                                          << "getkey"
                                          << "码 ，x";
        QTest::newRow("the classic keywords stay as stored")
            << "[config]\r\ngetkey=" + Gbk("验证码,校检码,激活码") + "\r\n"
            << "getkey"
            << "验证码,校检码,激活码";
        QTest::newRow("password deciphered") << "[config]\r\nrepwd=1\r\npwd=" + hex + "\r\n"
                                             << "pwd"
                                             << "密码pw";
        // Deciphering does not depend on repwd: the stored password is returned even though the
        // flag is missing and reads as false.
        QTest::newRow("password deciphered with repwd off") << "[config]\r\npwd=" + hex + "\r\n"
                                                            << "pwd"
                                                            << "密码pw";
        // Text that cannot be deciphered gives an empty password, not the raw text and not the
        // value the caller had before.
        QTest::newRow("password not hex reads as none") << QByteArray("[config]\r\npwd=NOT-HEX!!\r\n") << "pwd"
                                                        << "";
        QTest::newRow("empty password") << QByteArray("[config]\r\npwd=\r\n") << "pwd"
                                        << "";
        QTest::newRow("proxy password deciphered") << "[config]\r\nproxyuser=u\r\nproxypwd=" + hex + "\r\n"
                                                   << "proxypwd"
                                                   << "密码pw";
        // The proxy password belongs to a proxy user; without proxyuser even valid hex is dropped.
        QTest::newRow("proxy password without a user reads as none") << "[config]\r\nproxypwd=" + hex + "\r\n"
                                                                     << "proxypwd"
                                                                     << "";
        QTest::newRow("proxy password not hex reads as none")
            << QByteArray("[config]\r\nproxyuser=u\r\nproxypwd=NOT-HEX!!\r\n") << "proxypwd"
            << "";
        QTest::newRow("firsttip 1") << QByteArray("[config]\r\nfirsttip=1\r\n") << "firsttip"
                                    << "1";
        // A file of an earlier client has no such key: numbers are only released when the user says so.
        QTest::newRow("autorelease missing reads as false") << QByteArray("[config]\r\nuser=a\r\n") << "autorelease"
                                                            << "0";
        QTest::newRow("autorelease 1") << QByteArray("[config]\r\nautorelease=1\r\n") << "autorelease"
                                       << "1";
        QTest::newRow("first 1") << QByteArray("[config]\r\nfirst=1\r\n") << "first"
                                 << "1";
        // Only [config] counts: first=1 under [other] leaves the flag at 0.
        QTest::newRow("keys of another section") << QByteArray("[other]\r\nuser=x\r\nfirst=1\r\n") << "first"
                                                 << "0";
        QTest::newRow("names in any case") << QByteArray("[CONFIG]\r\nUser=alice\r\n") << "user"
                                           << "alice";
        // The explicit length is needed because of the NUL in second place; without it the array
        // would end after one byte. The 13 bytes run up to and including the equals sign.
        QTest::newRow("junk file") << QByteArray("\xFF\x00\x01[config\r\n=\r\n", 13) << "codetime"
                                   << "3";
    }
    void load() {
        QFETCH(QByteArray, file);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        QVERIFY(WriteAll(FPath, file));
        TUserInfo user;
        // Without this value, the rows that expect an empty password would also pass if Load left
        // the field untouched.
        user.pwd = QStringLiteral("left over");
        TSysInfo sys;
        const TSettingsLoad load = TSettingsFile(FPath, Key).Load(user, sys);
        const auto flag = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
        // Every field is turned into text so that one table can check strings, numbers and flags
        // alike. A new field needs an entry here before a row can name it.
        const QMap<QString, QString> fields{
            {"user", user.user},
            {"pwd", user.pwd},
            {"repwd", flag(user.repwd)},
            {"autologin", flag(user.autologin)},
            {"wintop", flag(sys.WinTop)},
            {"codetime", QString::number(sys.GetCodeTime())},
            {"codetype", QString::number(sys.CodeType)},
            {"autogetcode", flag(sys.AutoGetCode)},
            {"getkey", sys.GetKey()},
            {"autorelease", flag(sys.AutoRelease)},
            {"firsttip", flag(load.firsttip)},
            {"first", flag(load.first)},
            {"proxypwd", load.proxy.password},
        };
        // Looking up an unknown name in the map gives an empty string, so a mistyped field would
        // otherwise pass in rows that expect "".
        QVERIFY(fields.contains(field));
        QCOMPARE(fields[field], expected);
    }

    void saveWritesTheTenKeysInOrder() {
        // The existing key must stay, and stay first: Save adds its ten keys behind it.
        QVERIFY(WriteAll(FPath, "[config]\r\nfirst=1\r\n"));
        TUserInfo user;
        TSysInfo sys;
        Choose(user, sys);
        const TSettingsSave save = TSettingsFile(FPath, Key).Save(user, sys);
        QVERIFY(save.written);
        QVERIFY(!save.pwdRefused);
        QVERIFY(save.Complete());
        // The bytes fix the key order, the CRLF line ends and the quotes around the keyword text,
        // which ends in a space. Load is then expected to return that text without the quotes.
        const QByteArray expected = "[config]\r\nfirst=1\r\nuser=" + Gbk("张三") +
                                    "\r\nrepwd=1\r\npwd=" + DesEncryptHex("demo123", Key).toLatin1() +
                                    "\r\nautologin=1\r\nwintop=1\r\nautogetcode=0\r\ngetkey=\"" +
                                    Gbk("验证码，校验码,,code ") +
                                    "\"\r\ncodetime=5\r\ncodetype=1\r\nautorelease=1\r\n";
        QCOMPARE(ReadAll(FPath), expected);

        // What was saved is what the next start reads, the keyword text as the user entered it.
        TUserInfo again;
        TSysInfo sysAgain;
        // A new TSettingsFile is used, so the values come from the disk and not from anything the
        // saving object might hold.
        TSettingsFile(FPath, Key).Load(again, sysAgain);
        QCOMPARE(again.user, user.user);
        QCOMPARE(again.pwd, user.pwd);
        QVERIFY(again.repwd && again.autologin && sysAgain.WinTop && !sysAgain.AutoGetCode);
        QCOMPARE(sysAgain.GetKey(), QStringLiteral("验证码，校验码,,code "));
        QCOMPARE(sysAgain.GetCodeTime(), 5);
        QCOMPARE(sysAgain.CodeType, qint8(1));
        QVERIFY(sysAgain.AutoRelease);
    }

    void passwordNotRememberedIsRemoved() {
        TUserInfo user;
        TSysInfo sys;
        Choose(user, sys);
        TSettingsFile settings(FPath, Key);
        QVERIFY(settings.Save(user, sys).Complete());
        QVERIFY(!Stored(FPath, "pwd").isEmpty());
        // Only the flag changes while the password stays in memory, so Save has to decide by repwd
        // and not by whether a password is present.
        user.repwd = false;
        QVERIFY(settings.Save(user, sys).Complete());
        // The key remains in the file with an empty value; a deleted key would give "<missing>"
        // here.
        QCOMPARE(Stored(FPath, "pwd"), QString());
        QCOMPARE(Stored(FPath, "repwd"), QStringLiteral("0"));
        QCOMPARE(Stored(FPath, "user"), QStringLiteral("张三"));
        // Save clears the stored copy only; the caller still needs the password for the running
        // session's data.
        QCOMPARE(user.pwd, QStringLiteral("demo123"));
    }

    // A password that could not come back as typed is not remembered; everything else is saved,
    // an earlier remembered password is not left behind, and the caller hears of it.
    void unsavablePassword_data() {
        QTest::addColumn<QString>("pwd");
        // GBK has no code for the emoji or for the sharp s, a lone surrogate is not a character at
        // all, and a NUL at the end is refused as well.
        QTest::newRow("emoji") << QStringLiteral("pass😀");
        QTest::newRow("sharp s") << QStringLiteral("straße");
        QTest::newRow("lone high surrogate at the end") << QStringLiteral("aa") + QChar(0xD800);
        QTest::newRow("ends in NUL") << QStringLiteral("abc") + QChar(0);
    }
    void unsavablePassword() {
        QFETCH(QString, pwd);
        TUserInfo user;
        TSysInfo sys;
        Choose(user, sys);
        TSettingsFile settings(FPath, Key);
        // Stores an acceptable password first, so that the empty pwd checked below proves the old
        // one was cleared rather than never written.
        QVERIFY(settings.Save(user, sys).Complete());
        user.user = QStringLiteral("bob");
        user.pwd = pwd;
        const TSettingsSave save = settings.Save(user, sys);
        QVERIFY(save.pwdRefused);
        QVERIFY(save.written);
        // Complete needs more than a successful write: here the file was written, but the refused
        // password still makes it false.
        QVERIFY(!save.Complete());
        QCOMPARE(Stored(FPath, "pwd"), QString());
        QCOMPARE(Stored(FPath, "user"), QStringLiteral("bob"));
        // The flag keeps the user's choice, so repwd=1 next to an empty pwd is a valid state of
        // the file.
        QCOMPARE(Stored(FPath, "repwd"), QStringLiteral("1"));
        QCOMPARE(Stored(FPath, "codetime"), QStringLiteral("5"));
        QCOMPARE(user.pwd, pwd);
    }

    // The proxy's password is kept as the login's: enciphered under the same key, read back as typed, gone with the
    // user, and not kept at all when it could not come back exactly.
    void proxyPasswordKeptAsTheLogin() {
        THttpProxy proxy;
        proxy.mode = TProxyMode::Manual;
        proxy.type = TProxyType::Socks5;
        proxy.host = QStringLiteral("proxy.example");
        proxy.port = 1080;
        proxy.user = QStringLiteral("bob");
        proxy.password = QStringLiteral("密码pw");
        TSettingsFile settings(FPath, Key);
        QVERIFY(settings.SetProxy(proxy).Complete());
        QCOMPARE(Stored(FPath, "proxypwd"), DesEncryptHex(proxy.password, Key));
        // The hex comparison alone would not notice a readable copy under some other key, so the
        // whole file is searched for the password's bytes.
        QVERIFY(!ReadAll(FPath).contains(Gbk(proxy.password)));
        TUserInfo user;
        TSysInfo sys;
        QCOMPARE(settings.Load(user, sys).proxy, proxy);

        proxy.password = QStringLiteral("pass😀");
        // An earlier password is already stored at this point. The refusal has to empty it and
        // still write the remaining proxy keys, such as proxyuser.
        const TSettingsSave refused = settings.SetProxy(proxy);
        QVERIFY(refused.written && refused.pwdRefused);
        QCOMPARE(Stored(FPath, "proxypwd"), QString());
        QCOMPARE(Stored(FPath, "proxyuser"), QStringLiteral("bob"));

        // Puts a password back into the file first; otherwise clearing the user in the next step
        // would have nothing to remove.
        proxy.password = QStringLiteral("x");
        QVERIFY(settings.SetProxy(proxy).Complete());
        proxy.user.clear();
        QVERIFY(settings.SetProxy(proxy).Complete());
        QCOMPARE(Stored(FPath, "proxypwd"), QString());
        // Load returns no password for a proxy without a user, so the expected structure must drop
        // its own before the two are compared.
        proxy.password.clear();
        QCOMPARE(settings.Load(user, sys).proxy, proxy);
    }

    // A name the code page cannot hold is kept exactly: the file turns into UTF-16, and the next start reads it back.
    void nameOutsideTheCodePage() {
        TUserInfo user;
        TSysInfo sys;
        Choose(user, sys);
        user.user = QStringLiteral("u😀中文");
        const TSettingsSave save = TSettingsFile(FPath, Key).Save(user, sys);
        QVERIFY(save.Complete());
        // FF FE is the byte order mark of little-endian UTF-16.
        QVERIFY(ReadAll(FPath).startsWith("\xFF\xFE"));
        TUserInfo read;
        TSysInfo readSys;
        TSettingsFile(FPath, Key).Load(read, readSys);
        QCOMPARE(read.user, QStringLiteral("u😀中文"));
        // The hex password and the numeric keys must stay readable in the new encoding too, not
        // just the name that caused the change.
        QCOMPARE(read.pwd, user.pwd);
        QCOMPARE(readSys.CodeType, sys.CodeType);
    }

    // All ten keys go into the file in one replacement, so a stop at any moment leaves either the
    // old settings or the new ones, never a mix.
    void saveReplacesTheFileOnce() {
        QVERIFY(WriteAll(FPath, "[config]\r\nfirst=1\r\nuser=old\r\n"));
        TCountingStorage storage;
        TSettingsFile settings(FPath, Key, storage);
        TUserInfo user;
        TSysInfo sys;
        Choose(user, sys);
        QVERIFY(settings.Save(user, sys).Complete());
        // One load and one store cover the whole Save. Writing key by key would raise these counts
        // and open moments in which the file holds a mix.
        QCOMPARE(storage.stores, 1);
        QCOMPARE(storage.loads, 1);
        // Stored opens the file without this storage object, so it does not disturb the counts;
        // the next store comes from SetFirstTip.
        QCOMPARE(Stored(FPath, "codetype"), QStringLiteral("1"));
        QVERIFY(settings.SetFirstTip());
        QCOMPARE(storage.stores, 2);
    }

    void loadReadsTheFileOnce() {
        QVERIFY(
            WriteAll(FPath, "[config]\r\nuser=a\r\npwd=" + DesEncryptHex("p", Key).toLatin1() + "\r\ncodetime=9\r\n"));
        TCountingStorage storage;
        TUserInfo user;
        TSysInfo sys;
        TSettingsFile(FPath, Key, storage).Load(user, sys);
        // Taking all fields from a single read means they belong to the same state of the file,
        // even if another process replaces it meanwhile.
        QCOMPARE(storage.loads, 1);
        QCOMPARE(storage.stores, 0);
        QCOMPARE(user.pwd, QStringLiteral("p"));
        QCOMPARE(sys.GetCodeTime(), 9);
    }

    // The shortcut is made once: "first" and the other keys reach a writable file in a folder
    // that admits no new file.
    void readOnlyFolderWritableFile() {
        const QString folder = FDir.filePath(QStringLiteral("ro"));
        QVERIFY(QDir(FDir.path()).mkpath(QStringLiteral("ro")));
        const QString path = folder + QStringLiteral("/client.cfg");
        // The file has to exist before the folder is made read-only, because afterwards no new one
        // can be created in it.
        QVERIFY(WriteAll(path, "[config]\r\nuser=someone with a long name\r\n"));
        QVERIFY(QFile::setPermissions(FDir.path(), WritableFolder));
        QVERIFY(TUnprivileged::GiveAway(folder) && TUnprivileged::GiveAway(path));
        QVERIFY(QFile::setPermissions(folder, ReadOnlyFolder));
        // Runs on every way out, including a failed check or a skip, so that the temporary
        // directory can be cleaned up.
        const auto restore = qScopeGuard([&] { QFile::setPermissions(folder, WritableFolder); });
        TUserInfo user;
        TSysInfo sys;
        Choose(user, sys);
        // Results are kept outside the block and checked after it, once the unprivileged object is
        // gone.
        TSettingsSave save;
        bool first = false;
        {
            TUnprivileged unprivileged;
            // Permission bits do not hold back the superuser, so without stepping down the test
            // would pass without proving anything.
            if (!unprivileged.Active())
                QSKIP("cannot step down from the superuser to see folder permissions");
            TSettingsFile settings(path, Key);
            first = settings.SetFirst();
            save = settings.Save(user, sys);
        }
        QVERIFY(first);
        QVERIFY(save.Complete());
        TUserInfo again;
        TSysInfo sysAgain;
        QVERIFY(TSettingsFile(path, Key).Load(again, sysAgain).first);
        QCOMPARE(again.user, QStringLiteral("张三"));
        QCOMPARE(again.pwd, QStringLiteral("demo123"));
        QCOMPARE(sysAgain.GetCodeTime(), 5);
    }

    // A file that cannot be written keeps every byte it had, and the caller hears of it.
    void unwritableFile_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("read-only file") << "read-only";
        QTest::newRow("replacement fails") << "refused";
    }
    void unwritableFile() {
        QFETCH(QString, how);
        const QString folder = FDir.filePath(QStringLiteral("locked"));
        QVERIFY(QDir(FDir.path()).mkpath(QStringLiteral("locked")));
        const QString path = folder + QStringLiteral("/client.cfg");
        const QByteArray before("[config]\r\nfirst=1\r\nuser=alice\r\nrepwd=1\r\npwd=ABCD\r\n");
        QVERIFY(WriteAll(path, before));
        QVERIFY(QFile::setPermissions(FDir.path(), WritableFolder));
        QVERIFY(TUnprivileged::GiveAway(folder) && TUnprivileged::GiveAway(path));
        const auto restore = qScopeGuard([&] { QFile::setPermissions(path, ReadOnly | QFileDevice::WriteOwner); });
        TCountingStorage storage;
        // In the "refused" row the file stays writable and the storage does the refusing; in the
        // other row the storage is willing and the permissions cause the failure. Each row thus
        // has a single cause.
        storage.refuseStores = how == QStringLiteral("refused");
        if (!storage.refuseStores)
            QVERIFY(QFile::setPermissions(path, ReadOnly));
        TUserInfo user;
        TSysInfo sys;
        Choose(user, sys);
        TSettingsSave save;
        // Starts as true so that only a failure reported by SetFirstTip can satisfy the check
        // below.
        bool tip = true;
        {
            // Empty unless the permissions matter: the short-circuit in the condition reaches
            // emplace only in the read-only row, so the other row is never skipped.
            std::optional<TUnprivileged> unprivileged;
            if (!storage.refuseStores && !unprivileged.emplace().Active())
                QSKIP("cannot step down from the superuser to see file permissions");
            TSettingsFile settings(path, Key, storage);
            save = settings.Save(user, sys);
            tip = settings.SetFirstTip();
        }
        QVERIFY(!save.written);
        QVERIFY(!save.Complete());
        QVERIFY(!tip);
        QCOMPARE(ReadAll(path), before);
        // Hidden entries are listed too, so a temporary file left behind by the failed replacement
        // would be found.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("client.cfg")});
    }

    // A folder in the file's place: nothing can be read or written, and nothing fails harder.
    void folderInPlaceOfTheFile() {
        // Creates a directory with the settings file's own name; init has already removed any file
        // there.
        QVERIFY(QDir().mkpath(FPath));
        TSettingsFile settings(FPath, Key);
        TUserInfo user;
        TSysInfo sys;
        QVERIFY(!settings.Load(user, sys).first);
        // An unreadable path gives the same defaults as a missing file.
        QCOMPARE(sys.GetCodeTime(), 3);
        Choose(user, sys);
        QVERIFY(!settings.Save(user, sys).written);
        QVERIFY(!settings.SetFirst());
        // Succeeds only if the folder is still empty, and clears the path, which init could not
        // do.
        QVERIFY(QDir().rmdir(FPath));
    }
};

// Uses a QCoreApplication, so no display is needed. The moc include has to follow because a class
// with Q_OBJECT is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestSettings)
#include "TestSettings.moc"

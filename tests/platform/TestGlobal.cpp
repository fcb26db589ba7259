/*
 * Checks the helper functions of core/Global.h against tables of inputs and expected results.
 * Cases about messages and links run first with no presenter installed and then with a recording
 * one, which shows both the silent result and what is passed on. Cases about files write real
 * files into one temporary folder and read them back through the helpers, with PE images built in
 * memory as the source of version numbers. The presenter and the application folder override are
 * process-wide state, so a case that sets either one has to clear it again.
 */
#include "core/Global.h"
#include "PeImageBuilder.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Records every call that reaches it, so the test sees what the helpers filter out.
class TRecordingPresenter final : public TPresenter {
public:
    // Installed for exactly as long as the object lives, so a local variable is enough to switch
    // from silent to recorded calls.
    TRecordingPresenter() { SetPresenter(this); }
    // Runs on an early return from a failed check too, so the next row starts with no presenter.
    // It installs null, not whatever was there before, so two of these must not overlap.
    ~TRecordingPresenter() override { SetPresenter(nullptr); }
    Q_DISABLE_COPY_MOVE(TRecordingPresenter)

    int ShowMsg(const QString& text, const QString& caption, int kind) override {
        // One string holds all three arguments, so a single comparison checks them together: kind
        // 4 gives "text|提示|4".
        calls << QStringLiteral("%1|%2|%3").arg(text, caption).arg(kind);
        return answer;
    }
    void OpenUrl(const QString& url) override { calls << QStringLiteral("open|") + url; }

    QStringList calls;
    // Returned from ShowMsg for every kind; a test sets it to a value that the helper would not
    // produce by itself.
    int answer = 1;
};

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus "_data", and QFETCH
// reads the columns by name and exact type. The temporary folder is shared by all cases and goes
// away with this object, so cases remove or overwrite the files they leave in it.
class TestGlobal final : public QObject {
    Q_OBJECT

    QTemporaryDir FDir;

private slots:
    void showMsg_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("silentResult"); // with no presenter installed
        QTest::addColumn<bool>("reachesPresenter");
        QTest::newRow("information") << 1 << 0 << true;
        QTest::newRow("warning") << 2 << 0 << true;
        QTest::newRow("error") << 3 << 0 << true;
        // The one kind whose silent result is not 0: with nobody to ask, a question is answered
        // with 2.
        QTest::newRow("question") << 4 << 2 << true;
        // Kinds outside 1 to 4 are dropped before the presenter and give 0, whether or not one is
        // installed.
        QTest::newRow("kind 0") << 0 << 0 << false;
        QTest::newRow("kind 5") << 5 << 0 << false;
        QTest::newRow("negative kind") << -1 << 0 << false;
    }
    void showMsg() {
        QFETCH(int, kind);
        QFETCH(int, silentResult);
        QFETCH(bool, reachesPresenter);
        // Guards the silent half of the test: a presenter left over from an earlier case would
        // make the next check meaningless.
        QCOMPARE(Presenter(), nullptr);
        QCOMPARE(ShowMsg(QStringLiteral("text"), QStringLiteral("提示"), kind), silentResult);

        TRecordingPresenter presenter;
        // 7 differs from both silent results, 0 and 2, so getting it back proves that the
        // presenter's answer was passed through.
        presenter.answer = 7;
        const int result = ShowMsg(QStringLiteral("text"), QStringLiteral("提示"), kind);
        if (reachesPresenter) {
            QCOMPARE(result, 7);
            QCOMPARE(presenter.calls, QStringList{QStringLiteral("text|提示|%1").arg(kind)});
        } else {
            // The presenter would have answered 7, so 0 shows that the helper decided alone.
            QCOMPARE(result, 0);
            QVERIFY(presenter.calls.isEmpty());
        }
    }

    void openUrl() {
        OpenUrl(QStringLiteral("http://a.example/")); // nobody installed: nothing happens
        TRecordingPresenter presenter;
        OpenUrl(QStringLiteral("http://b.example/x?q=1"));
        QCOMPARE(presenter.calls, QStringList{QStringLiteral("open|http://b.example/x?q=1")});
    }

    void withTrailingBackslash_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // The system's separator is added; "/" ends a folder everywhere, "\\" only on Windows.
#ifdef Q_OS_WIN
        const QString sep = QStringLiteral("\\");
#else
        const QString sep = QStringLiteral("/");
#endif
        QTest::newRow("root stays") << "/"
                                    << "/";
        QTest::newRow("folder gains separator") << "/opt/dir" << "/opt/dir" + sep;
        QTest::newRow("already ending in separator") << "dir/"
                                                     << "dir/";
        // An empty path must not become "/", which would turn "no folder" into the root.
        QTest::newRow("empty") << ""
                               << "";
        // Blank text counts as empty and is returned as it is, without being shortened.
        QTest::newRow("blank stays blank") << "  \t"
                                           << "  \t";
        // Blanks matter only when there is nothing else: here the space stays part of the name and
        // the separator follows it.
        QTest::newRow("trailing blank is not trimmed") << "dir " << "dir " + sep;
#ifdef Q_OS_WIN
        QTest::newRow("backslash ends a folder") << "C:\\dir\\"
                                                 << "C:\\dir\\";
#else
        // Outside Windows a backslash is an ordinary character in a name, so the path still gains
        // its "/".
        QTest::newRow("backslash is no separator here") << "C:\\dir\\"
                                                        << "C:\\dir\\/";
#endif
    }
    void withTrailingBackslash() {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(WithTrailingBackslash(path), expected);
    }

    void textBeforeLast_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("extension cut") << "app.exe"
                                       << "app";
        // Position 0 counts as found: the result is the empty text before the dot, not the whole
        // string.
        QTest::newRow("only an extension") << ".exe"
                                           << "";
        QTest::newRow("last of several") << "a.b.c"
                                         << "a.b";
        // With no dot there is nothing to cut, so the whole text comes back; TextAfterLast returns
        // its fallback in the same situation.
        QTest::newRow("without the character") << "abc"
                                               << "abc";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("character at the end") << "abc."
                                              << "abc";
    }
    void textBeforeLast() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(TextBeforeLast(text, u'.'), expected);
    }

    void textAfterLast_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("after the last") << "a/b/c.zip"
                                        << "c.zip";
        // The character was found with nothing behind it, which gives an empty text. The fallback
        // is kept for texts that lack the character.
        QTest::newRow("character at the end") << "a/b/"
                                              << "";
        QTest::newRow("without the character") << "abc"
                                               << "default";
        QTest::newRow("empty") << ""
                               << "default";
        QTest::newRow("character only") << "/"
                                        << "";
    }
    void textAfterLast() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(TextAfterLast(text, u'/', QStringLiteral("default")), expected);
    }

    void splitAt_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        // Without a separator the whole text goes to the right half, not the left. Callers that
        // expect a leading key have to allow for that.
        QTest::newRow("absent separator") << "abc"
                                          << "|"
                                          << ""
                                          << "abc";
        QTest::newRow("first occurrence") << "a|b|c"
                                          << "|"
                                          << "a"
                                          << "b|c";
        QTest::newRow("separator first") << "|x"
                                         << "|"
                                         << ""
                                         << "x";
        QTest::newRow("separator last") << "x|"
                                        << "|"
                                        << "x"
                                        << "";
        QTest::newRow("empty text") << ""
                                    << "|"
                                    << ""
                                    << "";
        // A plain search would find an empty separator at position 0 and cut off the first
        // character; the helper treats it as absent.
        QTest::newRow("empty separator is never found") << "abc"
                                                        << ""
                                                        << ""
                                                        << "abc";
        // The right half starts one character after the match, whatever the separator's length:
        // "::" is found at 1, so the rest begins at 2 and keeps the second colon.
        QTest::newRow("longer separator skips one character") << "a::b"
                                                              << "::"
                                                              << "a"
                                                              << ":b";
    }
    void splitAt() {
        QFETCH(QString, text);
        QFETCH(QString, separator);
        QFETCH(QString, left);
        QFETCH(QString, right);
        // Both outputs start with old content, so a half that should be empty passes only if
        // SplitAt really wrote to it.
        QString l = QStringLiteral("stale");
        QString r = QStringLiteral("stale");
        SplitAt(text, separator, l, r);
        QCOMPARE(l, left);
        QCOMPARE(r, right);
    }

    void appendWithSeparator_data() {
        QTest::addColumn<QString>("accumulator");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("expected");
        QTest::newRow("first item") << ""
                                    << "a"
                                    << ","
                                    << "a";
        QTest::newRow("next item") << "a"
                                   << "b"
                                   << ","
                                   << "a,b";
        // The separator depends on the accumulator alone, so an empty item after "a" still leaves
        // its mark as "a,".
        QTest::newRow("empty item") << "a"
                                    << ""
                                    << ","
                                    << "a,";
        QTest::newRow("line break") << "a"
                                    << "b"
                                    << "\r\n"
                                    << "a\r\nb";
        // An empty first item leaves no trace: the accumulator stays empty, and the item after it
        // would get no separator either.
        QTest::newRow("empty item on empty") << ""
                                             << ""
                                             << ","
                                             << "";
    }
    void appendWithSeparator() {
        QFETCH(QString, accumulator);
        QFETCH(QString, item);
        QFETCH(QString, separator);
        QFETCH(QString, expected);
        // The helper changes the accumulator in place and also returns the new text. This call has
        // to come before the next check, which looks at the changed variable.
        QCOMPARE(AppendWithSeparator(accumulator, item, separator), expected);
        QCOMPARE(accumulator, expected);
    }

    void formUrlEncode_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("spaceAsPlus");
        QTest::addColumn<QString>("expected");
        QTest::newRow("space as %20") << QByteArray("a b~") << false << "a%20b%7E";
        // The flag affects the space only; a literal plus becomes %2B in either mode, so the two
        // cannot be confused when decoded.
        QTest::newRow("space as plus") << QByteArray("a b~") << true << "a+b%7E";
        QTest::newRow("kept as they are") << QByteArray("-./09:AZ_az") << false << "-./09:AZ_az";
        // Each byte lies just outside a kept range: "," before "-", ";" after ":", "@" and "["
        // around A to Z, "`" and "{" around a to z. A range one too wide would let one through.
        QTest::newRow("neighbours of the kept ranges") << QByteArray(",;@[`{") << false << "%2C%3B%40%5B%60%7B";
        QTest::newRow("reserved characters") << QByteArray("~*+&=?%#") << true << "%7E%2A%2B%26%3D%3F%25%23";
        QTest::newRow("UTF-8 bytes") << QStringLiteral("中").toUtf8() << false << "%E4%B8%AD";
        // The explicit length is needed because the constructor would otherwise stop at the NUL
        // and pass no bytes.
        QTest::newRow("NUL and top byte") << QByteArray("\x00\xFF", 2) << false << "%00%FF";
        QTest::newRow("line break") << QByteArray("\r\n") << false << "%0D%0A";
        QTest::newRow("empty") << QByteArray() << false << "";
    }
    void formUrlEncode() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, spaceAsPlus);
        QFETCH(QString, expected);
        QCOMPARE(FormUrlEncode(bytes, spaceAsPlus), expected);
    }

    void fileSizeOf_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size"); // -1: no file is made
        QTest::addColumn<quint32>("expected");
        QTest::newRow("missing") << "missing.bin" << qint64(-1) << 0u;
        QTest::newRow("empty file") << "empty.bin" << qint64(0) << 0u;
        QTest::newRow("small file") << "small.bin" << qint64(1234) << 1234u;
        // The result has 32 bits, so 4294967296 + 123 comes back as 123. A caller cannot tell such
        // a file from a small one.
        QTest::newRow("beyond 4 GiB keeps the low 32 bits") << "big.bin" << (qint64(1) << 32) + 123 << 123u;
        QTest::newRow("no name") << "" << qint64(-1) << 0u;
    }
    void fileSizeOf() {
        QFETCH(QString, name);
        QFETCH(qint64, size);
        QFETCH(quint32, expected);
        QVERIFY(FDir.isValid());
        // An empty name has to reach the helper as an empty path; joined with the folder it would
        // name the folder itself.
        const QString path = name.isEmpty() ? QString() : FDir.filePath(name);
        if (size >= 0) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(size)); // sparse
        }
        QCOMPARE(FileSizeOf(path), expected);
        if (size >= 0)
            QFile::remove(path);
    }

    // A folder exists and may have a size of its own in the file system, yet it counts as 0, just
    // like a missing file.
    void fileSizeOfFolder() { QCOMPARE(FileSizeOf(FDir.path()), 0u); }

    void fileVersionText_data() {
        QTest::addColumn<QByteArray>("bytes"); // empty: no file
        QTest::addColumn<QString>("expected");
        TPeImageBuilder b;
        QTest::newRow("version resource") << b.Build() << "1.3.0.15";
        // Each 32-bit value holds two numbers, high half first: 0xFFFF and 0 give 65535.0, then
        // 0x0002 and 0x1A2B give 2.6699.
        b.versionMS = 0xFFFF0000;
        b.versionLS = 0x00021A2B;
        QTest::newRow("halves in decimal") << b.Build() << "65535.0.2.6699";
        b = {};
        b.withVersion = false;
        QTest::newRow("no version resource") << b.Build() << "1.0.0.0";
        QTest::newRow("text file") << QByteArray("[config]\r\n") << "1.0.0.0";
        // 0x220 keeps the headers and 32 bytes of resources: the root's 16-byte header and two
        // entries, but not the third, which is RT_VERSION.
        QTest::newRow("truncated image") << TPeImageBuilder{}.Build().left(0x220) << "1.0.0.0";
        QTest::newRow("missing file") << QByteArray() << "1.0.0.0";
    }
    void fileVersionText() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QVERIFY(FDir.isValid());
        const QString path = FDir.filePath(QStringLiteral("client.exe"));
        // Rows share one file name, so without this the "missing file" row would read the image
        // left by an earlier row.
        QFile::remove(path);
        if (!bytes.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        QCOMPARE(FileVersionText(path), expected);
    }

    // A version image at the head of a very large file is read without reading the rest.
    void fileVersionOfHugeFile() {
        const QString path = FDir.filePath(QStringLiteral("huge.exe"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(TPeImageBuilder{}.Build());
        // 6 GiB is more than 32 bits can count, so sizes and offsets must be handled in 64 bits
        // here.
        QVERIFY(file.resize(qint64(6) << 30)); // sparse
        file.close();
        QCOMPARE(FileVersionText(path), QStringLiteral("1.3.0.15"));
        QFile::remove(path);
    }

    void appDirAndName() {
        const QString exe = QCoreApplication::applicationFilePath();
        QCOMPARE(AppExePath(), exe);
        // Tied to the name of the built test program; renaming that target breaks this check.
        QCOMPARE(AppFileName(), QStringLiteral("TestGlobal"));
        QCOMPARE(AppDir(), QCoreApplication::applicationDirPath() + u'/');
        QVERIFY(exe.startsWith(AppDir()));

        // The override gains a "/" when it has none and keeps the one it has, so callers can
        // append a file name directly. It moves the folder only, not the program's name.
        SetAppDirOverride(QStringLiteral("some/folder"));
        QCOMPARE(AppDir(), QStringLiteral("some/folder/"));
        QCOMPARE(AppFileName(), QStringLiteral("TestGlobal"));
        SetAppDirOverride(QStringLiteral("other/"));
        QCOMPARE(AppDir(), QStringLiteral("other/"));
        // An empty override brings back the real folder, which later cases in this process rely
        // on.
        SetAppDirOverride(QString());
        QCOMPARE(AppDir(), QCoreApplication::applicationDirPath() + u'/');
    }

    void killProcessByNameWithoutMatch() {
        // A random 64-bit number in hexadecimal makes a match with a running process practically
        // impossible, so nothing is really ended.
        const QString name = QStringLiteral("orvane-none-%1").arg(QRandomGenerator::global()->generate64(), 0, 16);
        QCOMPARE(KillProcessByName(name), 0);
        QCOMPARE(KillProcessByName(QString()), 0);
    }
};

// Creates a QCoreApplication without a GUI, which the application path functions used above need.
QTEST_GUILESS_MAIN(TestGlobal)
#include "TestGlobal.moc"

/*
 * Checks desktop integration through Qt Test: translated button texts, the embedded icons, and the
 * launcher written for the client. The launcher tests work as a round trip: options are parsed
 * into the global ClientSettings, WriteDesktopLauncher puts them into a file, ExecValue takes out
 * the Exec value, and ExecArguments decodes it for comparison with the expected list. The last
 * test does the same with a real client process. The parsed settings and installed translators
 * outlive a single data row, so the tests reset or remove them themselves.
 */
#include "core/AppGlobals.h"
#include "core/Global.h"
#include "gui/AppIcon.h"
#include "gui/Translations.h"
#include "platform/Desktop.h"
#include "shell/ClientOptions.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

namespace {

// The Exec line of a desktop entry as the desktop reads it: the value's escapes first, then the quoted arguments,
// then "%%" as a percent sign. A lone "%" would be a field code the desktop replaces: it reads as an error.
QStringList ExecArguments(const QString& value) {
    // First pass, over the whole value: a backslash and the character after it become one
    // character. The file text \\$ turns into \$ here, and the quote pass below then turns that
    // into a plain $. A backslash at the very end has nothing to escape and stays.
    QString line;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\' || i + 1 == value.size()) {
            line += value[i];
            continue;
        }
        const QChar c = value[++i];
        line += c == u's'   ? QChar(u' ')
                : c == u'n' ? QChar(u'\n')
                : c == u't' ? QChar(u'\t')
                : c == u'r' ? QChar(u'\r')
                            : c;
    }
    QStringList arguments;
    qsizetype i = 0;
    while (i < line.size()) {
        if (line[i] == u' ') {
            ++i;
            continue;
        }
        QString argument;
        if (line[i] == u'"') {
            for (++i; i < line.size() && line[i] != u'"'; ++i) {
                // Inside quotes a backslash takes the next character as it is, so \" does not end
                // the argument.
                if (line[i] == u'\\' && i + 1 < line.size())
                    ++i;
                argument += line[i];
            }
            // Errors come back as a one-element list holding a marker, so the caller's QCOMPARE
            // fails and prints the reason.
            if (i == line.size())
                return {QStringLiteral("<unclosed quote>")};
            ++i;
        } else {
            for (; i < line.size() && line[i] != u' '; ++i)
                argument += line[i];
        }
        // Percent signs are decoded last, on the separated argument: "100%%" gives "100%", while
        // "%f" or a "%" at the end gives the error marker.
        QString plain;
        for (qsizetype k = 0; k < argument.size(); ++k) {
            if (argument[k] != u'%') {
                plain += argument[k];
            } else if (k + 1 < argument.size() && argument[k + 1] == u'%') {
                plain += u'%';
                ++k;
            } else {
                return {QStringLiteral("<field code in ") + argument + u'>'};
            }
        }
        arguments << plain;
    }
    return arguments;
}

// Returns the text after the first "Exec=", still escaped. On failure it returns a marker text,
// which then fails the caller's comparison.
QString ExecValue(const QString& launcher) {
    QFile file(launcher);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<no launcher>");
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.startsWith(QStringLiteral("Exec=")))
            return line.mid(5);
    }
    return QStringLiteral("<no Exec line>");
}

} // namespace

// How the program looks on the desktop: Qt's own texts in the user's language, the program's icon and its launcher.
class TestDesktop final : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the slot with the _data suffix first, then calls its partner once for each row.
    void qtTextsInTheUsersLanguage_data();
    void qtTextsInTheUsersLanguage();
    void iconEmbeddedInEverySize();
    void launcherArguments_data();
    void launcherArguments();
    void startedClientWritesItsLauncher();
};

void TestDesktop::qtTextsInTheUsersLanguage_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<bool>("noFiles");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("ok");
    QTest::addColumn<QString>("cancel");
    // The only row that expects a translator; in the others InstallQtTranslations must return null
    // and the buttons keep Qt's English source texts.
    QTest::newRow("Chinese desktop") << "zh_CN" << false << true << "确定"
                                     << "取消";
    QTest::newRow("English desktop: Qt's own texts") << "en_US" << false << false << "OK"
                                                     << "Cancel";
    QTest::newRow("language Qt has no texts for") << "sw_KE" << false << false << "OK"
                                                  << "Cancel";
    QTest::newRow("no translation files") << "zh_CN" << true << false << "OK"
                                          << "Cancel";
}

void TestDesktop::qtTextsInTheUsersLanguage() {
    QFETCH(QString, locale);
    QFETCH(bool, noFiles);
    QFETCH(bool, installed);
    QFETCH(QString, ok);
    QFETCH(QString, cancel);
    QTemporaryDir empty;
    // Installed before the widgets are built, since the standard buttons get their texts on
    // creation. The empty folder stands for a system without translation files.
    QTranslator* translator = InstallQtTranslations(QLocale(locale), noFiles ? empty.path() : QtTranslationsFolder());
    QCOMPARE(translator != nullptr, installed);

    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Ok)->text(), ok);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), cancel);
    QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("?"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(box.button(QMessageBox::Ok)->text(), ok);
    QCOMPARE(box.button(QMessageBox::Cancel)->text(), cancel);

    // The application would otherwise keep the translator for the following rows, which expect
    // English. It is removed first, then deleted here.
    if (translator) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

void TestDesktop::iconEmbeddedInEverySize() {
    const QIcon icon = AppIcon();
    QVERIFY(!icon.isNull());
    QVERIFY(!AppIconSizes().isEmpty());
    for (int n : AppIconSizes()) {
        QVERIFY2(icon.availableSizes().contains(QSize(n, n)), qPrintable(QString::number(n)));
        // Drawn for that size, not scaled from another: the picture is exactly n pixels and not blank.
        const QImage image(QStringLiteral(":/icons/hicolor/%1x%1/apps/orvane.png").arg(n));
        QCOMPARE(image.size(), QSize(n, n));
        // Samples one point in the middle, three quarters of the way down: (8, 12) for n = 16. The
        // mask drops alpha, so only the colour is compared.
        QCOMPARE(image.pixelColor(n / 2, n / 2 + n / 4).rgb() & 0xFFFFFF, 0x1E64B4u);
    }
}

void TestDesktop::launcherArguments_data() {
    QTest::addColumn<QStringList>("commandLine"); // "{dir}": a folder whose name needs every kind of escape
    QTest::addColumn<QStringList>("repeated");
    const QString dir = QStringLiteral("{dir}");
    QTest::newRow("no options") << QStringList{} << QStringList{};
    QTest::newRow("keys are never written")
        << QStringList{"--settings-key", "k1", "--web-key=k2", "--reg-code", "abc1234", "--update-key", "00ff"}
        << QStringList{};
    QTest::newRow("servers") << QStringList{"--servers", "a.example:8000|b.example"}
                             << QStringList{"--servers", "a.example:8000|b.example"};
    // The "--servers=value" spelling is expected back as two separate arguments.
    QTest::newRow("servers with a blank and a percent sign")
        << QStringList{"--servers=a b|c%d"} << QStringList{"--servers", "a b|c%d"};
    // The expected order is fixed, folder before servers, although the command line gives them the
    // other way round.
    QTest::newRow("folder and servers, among keys")
        << QStringList{"--web-key", "w", "--servers", "h:1", "--app-dir", dir, "--reg-code", "abc1234"}
        << QStringList{"--app-dir", dir, "--servers", "h:1"};
}

void TestDesktop::launcherArguments() {
    QFETCH(QStringList, commandLine);
    QFETCH(QStringList, repeated);
    QTemporaryDir temp;
    // Blank, quote, backquote, dollar, backslash, percent and a field code's look: each must come back as it is.
    const QString dir = temp.path() + QStringLiteral("/my \"app\" `$HOME\\x` 100% %f");
    // The data rows cannot know the temporary path, so the placeholder is filled in on both sides
    // here.
    commandLine.replaceInStrings(QStringLiteral("{dir}"), dir);
    repeated.replaceInStrings(QStringLiteral("{dir}"), dir);
    commandLine.prepend(QStringLiteral("orvane"));
    // ClientSettings is global; a fresh value keeps one row's arguments out of the next.
    ClientSettings = TClientSettings();
    QCOMPARE(ParseClientOptions(commandLine).action, TClientCommandLine::TAction::Run);
    SetAppDirOverride(QString());
    QCOMPARE(ClientSettings.launchArguments, repeated);

    // The program path has a blank and a dollar sign too, so its own quoting is tested even in
    // rows without arguments.
    const QString target = temp.path() + QStringLiteral("/bin $1/orvane");
    const QString launcher = temp.path() + QStringLiteral("/orvane.desktop");
    QVERIFY(WriteDesktopLauncher(target, ClientSettings.launchArguments, launcher, QStringLiteral("orvane")));
    ClientSettings = TClientSettings();
    const QString exec = ExecValue(launcher);
    QCOMPARE(ExecArguments(exec), QStringList{target} + repeated);
    // With the program alone, the raw text is compared as well: the path in double quotes, with
    // "$1" written as \\$1, two backslashes in the file. Decoding alone would not pin down this
    // exact form.
    if (repeated.isEmpty())
        QCOMPARE(exec, QStringLiteral("\"%1\"").arg(QString(target).replace(u'$', QStringLiteral("\\\\$"))));
}

// The client itself, started with a folder and servers of its own, writes a launcher that starts it the same way.
void TestDesktop::startedClientWritesItsLauncher() {
    QTemporaryDir temp;
    const QString appDir = temp.path() + QStringLiteral("/app dir");
    const QString desktop = temp.path() + QStringLiteral("/desktop");
    QVERIFY(QDir().mkpath(desktop));
    QProcess client;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Directs the launcher into the temporary folder, where the test looks for it, instead of the
    // user's real desktop.
    environment.insert(QStringLiteral("XDG_DESKTOP_DIR"), desktop);
    client.setProcessEnvironment(environment);
    client.start(QStringLiteral(ORVANE_CLIENT_EXE),
                 {"--app-dir", appDir, "--servers", "127.0.0.1:1", "--web-key", "w0", "--reg-code", "abc1234"});
    QVERIFY(client.waitForStarted(10000));
    const QString launcher = desktop + QStringLiteral("/orvane.desktop");
    // The result is only stored here, because a QVERIFY would return at once on failure and skip
    // stopping the client below.
    const bool written = QTest::qWaitFor([&launcher] { return QFileInfo::exists(launcher); }, 30000);
    client.kill();
    client.waitForFinished(10000);
    QVERIFY(written);
    // The program is expected under its canonical path, with symbolic links resolved. The web key
    // and the registration code given at the start must not appear.
    QCOMPARE(ExecArguments(ExecValue(launcher)),
             (QStringList{QFileInfo(QStringLiteral(ORVANE_CLIENT_EXE)).canonicalFilePath(), "--app-dir", appDir,
                          "--servers", "127.0.0.1:1"}));
}

// Supplies a main() with a QApplication, which the dialog widgets above need. The moc file is
// included because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestDesktop)
#include "TestDesktop.moc"

/*
 * Checks where the program keeps its configuration and data, and whether it counts as
 * package-managed. The decision is tested apart from the process first: a table of inputs goes
 * through ResolveAppPaths() without touching the disk. Later tests change the real surroundings,
 * namely the environment, folder permissions and a marker file, and look at the inputs gathered
 * from them and at the folders that get created. Overrides and environment variables are global to
 * the process, so cleanup() and scoped guards put them back after each test.
 */
#include "core/AppPaths.h"
#include "core/Global.h"

#include "Unprivileged.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

namespace {

// Sets or unsets one environment variable for the life of the guard.
class TEnvValue final {
public:
    // The old value is read before the change. An unset variable and an empty one both read as an
    // empty string, so FWasSet keeps them apart for the destructor.
    TEnvValue(const char* name, const std::optional<QString>& value) : FName(name), FOld(qEnvironmentVariable(name)) {
        FWasSet = qEnvironmentVariableIsSet(name);
        if (value)
            qputenv(name, QFile::encodeName(*value));
        else
            qunsetenv(name);
    }
    ~TEnvValue() {
        if (FWasSet)
            qputenv(FName, QFile::encodeName(FOld));
        else
            qunsetenv(FName);
    }
    Q_DISABLE_COPY_MOVE(TEnvValue)

private:
    // The pointer is kept, not the text, so the name must outlive the guard; the tests pass string
    // literals.
    const char* FName;
    QString FOld;
    bool FWasSet = false;
};

// Ends in a slash, the form in which the program reports its folders.
QString ExeDir() { return QCoreApplication::applicationDirPath() + u'/'; }

} // namespace

class TestAppPaths final : public QObject {
    Q_OBJECT

private slots:
    // Runs after each row, also a failed or skipped one, so that no override reaches the next
    // test.
    void cleanup() {
        SetAppDirOverride(QString());
        SetPackageManagedInstallOverride(std::nullopt);
    }

    // Which folders the decision names, from the inputs alone.
    void decision_data() {
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<bool>("marker");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("xdgConfig");
        QTest::addColumn<QString>("xdgData");
        QTest::addColumn<QString>("home");
        QTest::addColumn<int>("kindOverride"); // -1 none, 0 portable, 1 package-managed
        QTest::addColumn<QString>("configDir");
        QTest::addColumn<QString>("dataDir");
        QTest::addColumn<bool>("managed");

        const QString app = QStringLiteral("/opt/app/");
        QTest::newRow("portable folder keeps everything beside the program")
            << false << false << true << "/x/cfg" << "/x/data" << "/home/u" << -1 << app << app << false;
        // The program's own folder name is added to each variable: "/x/cfg" becomes
        // "/x/cfg/orvane/". The marker decides here even though the folder is writable.
        QTest::newRow("marker: XDG variables")
            << false << true << true << "/x/cfg" << "/x/data" << "/home/u" << -1 << "/x/cfg/orvane/" << "/x/data/orvane/"
            << true;
        QTest::newRow("marker: XDG variables unset, home folders")
            << false << true << true << "" << "" << "/home/u" << -1 << "/home/u/.config/orvane/"
            << "/home/u/.local/share/orvane/" << true;
        // Neither "cfg" nor "./data" is absolute, so both are treated as if unset and the home
        // folders are used.
        QTest::newRow("marker: relative XDG variables are ignored")
            << false << true << true << "cfg" << "./data" << "/home/u" << -1 << "/home/u/.config/orvane/"
            << "/home/u/.local/share/orvane/" << true;
        // The two variables are judged separately, and the trailing slash of "/x/cfg/" must not
        // end up doubled.
        QTest::newRow("marker: one variable set, the other from home")
            << false << true << true << "/x/cfg/" << "" << "/home/u" << -1 << "/x/cfg/orvane/"
            << "/home/u/.local/share/orvane/" << true;
        // A folder that cannot be written to counts as package-managed even without a marker.
        QTest::newRow("read-only folder without marker")
            << false << false << false << "" << "" << "/home/u" << -1 << "/home/u/.config/orvane/"
            << "/home/u/.local/share/orvane/" << true;
        // The kind of install stays package-managed although the folders fall back to the
        // application's own.
        QTest::newRow("no home and no variables: nothing leaves the application folder")
            << false << true << false << "" << "" << "" << -1 << app << app << true;
        QTest::newRow("no home, variables set") << false << true << false << "/x/cfg" << "/x/data" << "" << -1
                                                << "/x/cfg/orvane/" << "/x/data/orvane/" << true;
        // A chosen folder outweighs both the marker and the missing write permission, for the
        // folders as well as for the kind.
        QTest::newRow("--app-dir over a marked, read-only folder")
            << true << true << false << "/x/cfg" << "/x/data" << "/home/u" << -1 << app << app << false;
        QTest::newRow("tests choose package-managed")
            << false << false << true << "/x/cfg" << "/x/data" << "/home/u" << 1 << "/x/cfg/orvane/"
            << "/x/data/orvane/" << true;
        QTest::newRow("tests choose portable over the marker")
            << false << true << false << "/x/cfg" << "/x/data" << "/home/u" << 0 << app << app << false;
        // The override sets the kind alone, while the chosen folder still decides where files go.
        // Hence managed is true with both paths in the application folder.
        QTest::newRow("tests choose package-managed, --app-dir keeps the folders")
            << true << false << true << "/x/cfg" << "/x/data" << "/home/u" << 1 << app << app << true;
    }
    void decision() {
        QFETCH(bool, chosen);
        QFETCH(bool, marker);
        QFETCH(bool, writable);
        QFETCH(QString, xdgConfig);
        QFETCH(QString, xdgData);
        QFETCH(QString, home);
        QFETCH(int, kindOverride);
        TAppPathInputs inputs;
        inputs.appDir = QStringLiteral("/opt/app/");
        inputs.appDirChosen = chosen;
        inputs.markerPresent = marker;
        inputs.appDirWritable = writable;
        inputs.xdgConfigHome = xdgConfig;
        inputs.xdgDataHome = xdgData;
        inputs.home = home;
        // With -1 the optional stays empty and the decision is left to the other inputs; 0 forces
        // portable and 1 package-managed.
        if (kindOverride >= 0)
            inputs.packageManagedOverride = kindOverride == 1;
        const TAppPaths paths = ResolveAppPaths(inputs);
        QTEST(paths.configDir, "configDir");
        QTEST(paths.dataDir, "dataDir");
        QTEST(paths.packageManaged, "managed");
    }

    // What the process tells the decision: the marker, the folder's permissions, --app-dir, the home.
    void gatheredInputs_data() {
        QTest::addColumn<bool>("marker");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("writable folder") << false << false;
        QTest::newRow("marked folder") << true << false;
        QTest::newRow("read-only folder") << false << true;
    }
    void gatheredInputs() {
        QFETCH(bool, marker);
        QFETCH(bool, readOnly);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString app = root.filePath(QStringLiteral("app"));
        QVERIFY(QDir().mkpath(app));
        if (marker)
            QVERIFY(QFile(app + u'/' + PackageMarkerName()).open(QIODevice::WriteOnly));
        // QTemporaryDir makes its folder accessible to its owner alone, so it is opened up before
        // the check runs as another user.
        QVERIFY(QFile::setPermissions(root.path(), WritableFolder));
        QVERIFY(TUnprivileged::GiveAway(root.path()) && TUnprivileged::GiveAway(app));
        // Set after the folder has been given away and the marker written, as a read-only folder
        // would not take the marker.
        QVERIFY(QFile::setPermissions(app, readOnly ? ReadOnlyFolder : WritableFolder));
        // Declared after root and so run first: the folder is writable again by the time the
        // temporary tree is removed.
        const auto restore = qScopeGuard([&] { QFile::setPermissions(app, WritableFolder); });
        SetAppDirOverride(app);
        TAppPathInputs inputs;
        {
            // The superuser can write regardless of permission bits, so a read-only folder would
            // look writable. The inputs are gathered with lower rights, which end with this block,
            // before the results are compared.
            TUnprivileged unprivileged;
            if (!unprivileged.Active())
                QSKIP("cannot step down from the superuser to see folder permissions");
            inputs = CurrentAppPathInputs();
        }
        QCOMPARE(inputs.appDir, app + u'/');
        QVERIFY(inputs.appDirChosen);
        QCOMPARE(inputs.markerPresent, marker);
        QCOMPARE(inputs.appDirWritable, !readOnly);

        // The executable's own folder, named or not, is not a choice.
        SetAppDirOverride(QString());
        // Naming the executable's own folder must give the same answer as naming none, so
        // appDirChosen is false in both cases.
        QCOMPARE(CurrentAppPathInputs().appDir, ExeDir());
        QVERIFY(!CurrentAppPathInputs().appDirChosen);
        SetAppDirOverride(ExeDir());
        QVERIFY(!CurrentAppPathInputs().appDirChosen);
    }

    void environment() {
        const TEnvValue config("XDG_CONFIG_HOME", QStringLiteral("/x/cfg"));
        const TEnvValue data("XDG_DATA_HOME", QStringLiteral("/x/data"));
        {
            const TEnvValue home("HOME", QStringLiteral("/home/someone"));
            const TAppPathInputs inputs = CurrentAppPathInputs();
            QCOMPARE(inputs.xdgConfigHome, QStringLiteral("/x/cfg"));
            QCOMPARE(inputs.xdgDataHome, QStringLiteral("/x/data"));
            QCOMPARE(inputs.home, QStringLiteral("/home/someone"));
        }
        // Without HOME the account's home from the password database stands in.
        const passwd* entry = getpwuid(getuid());
        QVERIFY(entry && entry->pw_dir);
        const QString accountHome = QDir::cleanPath(QFile::decodeName(entry->pw_dir));
        {
            const TEnvValue home("HOME", std::nullopt);
            QCOMPARE(CurrentAppPathInputs().home, accountHome);
        }
        {
            // A relative HOME is treated like a missing one, as with the XDG variables.
            const TEnvValue home("HOME", QStringLiteral("relative/home"));
            QCOMPARE(CurrentAppPathInputs().home, accountHome);
        }
    }

    // The folders the program uses: XDG ones are made private on first use, --app-dir keeps its own.
    void folders() {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // Neither the folder nor its parent "a" exists yet, so first use has to create the whole
        // path.
        const QString cfg = root.filePath(QStringLiteral("a/cfg"));
        const QString data = root.filePath(QStringLiteral("b/data"));
        const TEnvValue config("XDG_CONFIG_HOME", cfg);
        const TEnvValue dataHome("XDG_DATA_HOME", data);

        // The test program's folder is writable and unmarked: portable.
        QVERIFY(!PackageManagedInstall());
        QCOMPARE(ConfigDir(), ExeDir());
        QCOMPARE(DataDir(), ExeDir());
        // In the portable case asking for the folders creates nothing under the XDG paths.
        QVERIFY(!QFileInfo::exists(cfg));

        SetPackageManagedInstallOverride(true);
        QVERIFY(PackageManagedInstall());
        // Asking for the kind of install creates no folder; that waits for the first ConfigDir().
        QVERIFY(!QFileInfo::exists(cfg + QStringLiteral("/orvane")));
        QCOMPARE(ConfigDir(), cfg + QStringLiteral("/orvane/"));
        QVERIFY(QFileInfo(cfg + QStringLiteral("/orvane")).isDir());
        // The data folder is created separately, on the first DataDir().
        QVERIFY(!QFileInfo::exists(data));
        QCOMPARE(DataDir(), data + QStringLiteral("/orvane/"));
        // Covers the XDG folders as well as the program's folder inside them. Masking with the
        // group and other read bits must leave nothing, as mode 0700 does.
        for (const QString& made : {cfg, cfg + QStringLiteral("/orvane"), data, data + QStringLiteral("/orvane")})
            QCOMPARE(QFileInfo(made).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QVERIFY(QFileInfo(root.filePath(QStringLiteral("a"))).isDir());

        // --app-dir: the chosen folder holds everything, whatever the kind of install.
        QTemporaryDir chosen;
        SetAppDirOverride(chosen.path());
        QCOMPARE(ConfigDir(), chosen.path() + u'/');
        QCOMPARE(DataDir(), chosen.path() + u'/');
        // The override from above still holds, so the kind stays package-managed while both
        // folders move to the chosen one.
        QVERIFY(PackageManagedInstall());
    }

    // A home that cannot hold folders costs the files, never the start.
    void unusableHome() {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // A regular file stands where the home should be, so no folder can be created below it,
        // whatever the user's rights.
        const QString notAFolder = root.filePath(QStringLiteral("file"));
        QVERIFY(QFile(notAFolder).open(QIODevice::WriteOnly));
        const TEnvValue config("XDG_CONFIG_HOME", std::nullopt);
        const TEnvValue data("XDG_DATA_HOME", std::nullopt);
        const TEnvValue home("HOME", notAFolder);
        SetPackageManagedInstallOverride(true);
        // The paths are still returned as usual although they cannot exist, and the file in the
        // way is left as it was.
        QCOMPARE(ConfigDir(), notAFolder + QStringLiteral("/.config/orvane/"));
        QCOMPARE(DataDir(), notAFolder + QStringLiteral("/.local/share/orvane/"));
        QVERIFY(QFileInfo(notAFolder).isFile());
    }
};

// No window system is needed, but an application object is: applicationDirPath() in ExeDir()
// depends on it.
QTEST_GUILESS_MAIN(TestAppPaths)
#include "TestAppPaths.moc"

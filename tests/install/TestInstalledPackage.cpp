/*
 * Unpacks the built package once, before the other tests, into a temporary root that they all
 * share. The static tests compare files, the link in bin, the desktop entry and the icons with
 * what the package must hold. The last test starts a demo server in this process and the installed
 * client as a child process. It then judges the client from outside: by the requests the server
 * recorded, by the settings file it left, and by a listing of the root taken before and after the
 * run.
 */
#include "DemoModel.h"
#include "DemoServer.h"
#include "core/AppGlobals.h"
#include "core/AppPaths.h"
#include "core/Des.h"
#include "platform/ProfileFile.h"
#include "update/UpdateFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The .deb as a user gets it: unpacked into a temporary root, its layout checked, and its client run
// offscreen against the demo service with the XDG folders in temporary places.
class TestInstalledPackage final : public QObject {
    Q_OBJECT

    QTemporaryDir FRoot;
    QString AppFolder() const { return FRoot.filePath(QStringLiteral("usr/lib/orvane")); }

    // Every path below the root, with its kind and size, so a run that writes anything shows.
    QStringList Listing() const {
        QStringList entries;
        // Hidden adds the dot files, and System adds broken links and special files, which the
        // filter would otherwise leave out.
        QDirIterator it(FRoot.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            entries << QStringLiteral("%1 %2").arg(QDir(FRoot.path()).relativeFilePath(info.filePath())).arg(info.size());
        }
        // The iterator promises no order, so two listings can be compared only once they are
        // sorted.
        entries.sort();
        return entries;
    }

private slots:
    // Qt Test runs this before the other slots and skips them if it fails, so they can rely on a
    // filled root.
    void initTestCase() {
        QVERIFY(FRoot.isValid());
        const QStringList debs = QDir(QStringLiteral(ORVANE_PACKAGE_DIR)).entryList({QStringLiteral("orvane_*.deb")}, QDir::Files);
        // Exactly one match is required: with none, debs.first() below would have nothing to
        // return, and with two the choice would be arbitrary.
        QCOMPARE(debs.size(), 1);
        QProcess unpack;
        // The -x option only extracts the files; it runs no maintainer scripts and leaves the
        // system's package database alone.
        unpack.start(QStringLiteral("dpkg-deb"),
                     {QStringLiteral("-x"), QStringLiteral(ORVANE_PACKAGE_DIR "/") + debs.first(), FRoot.path()});
        // This is also false when dpkg-deb could not be started at all.
        QVERIFY(unpack.waitForFinished(30000));
        QVERIFY2(unpack.exitCode() == 0, unpack.readAllStandardError().constData());
    }

    // The application folder holds exactly the client, the plug-in, the updater and the marker.
    void applicationFolder() {
        QStringList files = QDir(AppFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        files.sort();
        QStringList expected{QStringLiteral("MsgDlg.so"), QStringLiteral("orvane"), PackageMarkerName(), UpdaterFileName()};
        expected.sort();
        QCOMPARE(files, expected);
        for (const QString& program : {QStringLiteral("orvane"), UpdaterFileName()})
            QVERIFY2(QFileInfo(AppFolder() + u'/' + program).isExecutable(), qPrintable(program));
        // symLinkTarget() returns an absolute path, so a relative link resolves inside the
        // temporary root. An absolute link to /usr/lib would point outside it and fail the
        // comparison.
        const QFileInfo link(FRoot.filePath(QStringLiteral("usr/bin/orvane")));
        QVERIFY(link.isSymLink());
        QCOMPARE(link.symLinkTarget(), AppFolder() + QStringLiteral("/orvane"));
    }

    void desktopEntry_data() {
        QTest::addColumn<QString>("line");
        for (const char* line : {"[Desktop Entry]", "Type=Application", "Exec=orvane", "Icon=orvane", "Terminal=false",
                                 "Categories=Network;"})
            QTest::newRow(line) << QString::fromUtf8(line);
        for (const char* key : {"Name=", "Name[zh_CN]=", "Comment=", "Comment[zh_CN]="})
            QTest::newRow(key) << QString::fromUtf8(key);
    }
    void desktopEntry() {
        QFETCH(QString, line);
        QFile file(FRoot.filePath(QStringLiteral("usr/share/applications/orvane.desktop")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        // A row ending in "=" asks for that key with some value, so "Name=" alone on a line is not
        // enough. Any other row must equal a whole line.
        const bool found = line.endsWith(u'=') ? std::any_of(lines.begin(), lines.end(), [&](const QString& l) {
            return l.startsWith(line) && l.size() > line.size();
        })
                                               : lines.contains(line);
        QVERIFY2(found, qPrintable(line));
    }

    void icons() {
        QStringList found;
        QDirIterator it(FRoot.filePath(QStringLiteral("usr/share/icons/hicolor")), {QStringLiteral("orvane.*")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        QVERIFY2(!found.isEmpty(), "no icon in the hicolor theme");
        for (const QString& icon : found)
            QVERIFY2(icon.contains(QStringLiteral("/apps/orvane.")), qPrintable(icon));
    }

    // Started through the link in bin, the client finds its folder is the package's, reads its settings
    // from the XDG folder, logs in by itself and writes nothing into the install.
    void runsAndLogsIn() {
        TDemoServer server;
        const int port = server.Start(0);
        QVERIFY(port > 0);
        QTemporaryDir user;
        QVERIFY(user.isValid());
        const QString configHome = user.filePath(QStringLiteral("config"));
        const QString cfgFolder = configHome + QStringLiteral("/orvane");
        QVERIFY(QDir().mkpath(cfgFolder));
        const QString cfg = cfgFolder + QStringLiteral("/client.cfg");
        {
            // The inner block closes the file, so its content is on disk before the client starts.
            QFile file(cfg);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The file holds the password encrypted with the default settings key. The server must
            // later receive it in plain form, which shows that the client decrypted it.
            const QString pwd = DesEncryptHex(QString::fromUtf8(TDemoModel::DemoPassword), TClientSettings().settingsKey);
            file.write(QStringLiteral("[config]\r\nuser=%1\r\npwd=%2\r\nrepwd=1\r\nautologin=1\r\nfirst=1\r\n")
                           .arg(QString::fromUtf8(TDemoModel::DemoUser), pwd)
                           .toLatin1());
        }
        const QStringList before = Listing();

        // HOME and the XDG folders all point below the temporary user folder, so the run neither
        // reads nor changes the settings of whoever runs the test.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), user.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        env.insert(QStringLiteral("XDG_DATA_HOME"), user.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_DESKTOP_DIR"), user.filePath(QStringLiteral("desktop")));
        QProcess client;
        client.setProcessEnvironment(env);
        client.setWorkingDirectory(user.path());
        client.setProcessChannelMode(QProcess::ForwardedChannels);
        client.start(FRoot.filePath(QStringLiteral("usr/bin/orvane")),
                     {QStringLiteral("--servers"), QStringLiteral("127.0.0.1:%1").arg(port)});
        QVERIFY(client.waitForStarted(10000));
        const auto seen = [&server](const std::string& action) {
            for (const auto& request : server.Requests()) {
                if (request.Param("action") == action)
                    return true;
            }
            return false;
        };
        // qWaitFor() keeps processing events while it polls, and returns as soon as the request
        // appears or after 20 seconds.
        const bool loggedIn = QTest::qWaitFor([&] { return seen("getUserInfos"); }, 20000);
        // The client is stopped before the result is checked, so a failed login does not leave it
        // running.
        client.terminate();
        if (!client.waitForFinished(5000)) {
            client.kill();
            client.waitForFinished(5000);
        }
        QVERIFY2(loggedIn, "no account request after the login");
        // Without this flag the loop would also pass when no login request had been recorded.
        bool loginSent = false;
        for (const auto& request : server.Requests()) {
            if (request.Param("action") == "loginIn") {
                QCOMPARE(request.Param("uid"), std::string(TDemoModel::DemoUser));
                QCOMPARE(request.Param("pwd"), std::string(TDemoModel::DemoPassword));
                loginSent = true;
            }
        }
        QVERIFY(loginSent);

        // The login button saved the settings: the keys it adds arrived in the XDG file.
        TProfileFile written(cfg);
        // The file written above has no codetime key, so the value can only have come from the
        // client's own save.
        QCOMPARE(written.ReadString(QStringLiteral("config"), QStringLiteral("codetime"), QString()), QStringLiteral("3"));
        QCOMPARE(Listing(), before);
    }
};

QTEST_GUILESS_MAIN(TestInstalledPackage)
#include "TestInstalledPackage.moc"

#include "core/AppPaths.h"
#include "platform/Desktop.h"
#include "platform/FileSystem.h"
#include "platform/FolderHandle.h"
#include "platform/Processes.h"
#include "update/UpdateJournal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <io.h>
#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shobjidl.h>

#include <algorithm>
#include <atomic>

namespace {

std::wstring Native(const QString& path) { return QDir::toNativeSeparators(path).toStdWString(); }

struct TShortcut {
    QString target;
    QStringList arguments;
    QString workingDir;
    bool read = false;
};

// Reads a shortcut back through the shell, and its arguments as a started program would split them.
TShortcut ReadShortcut(const QString& file) {
    TShortcut shortcut;
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return shortcut;
    const auto releaseLink = qScopeGuard([link] { link->Release(); });
    IPersistFile* persist = nullptr;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))))
        return shortcut;
    const auto releasePersist = qScopeGuard([persist] { persist->Release(); });
    if (FAILED(persist->Load(Native(file).c_str(), STGM_READ)))
        return shortcut;
    wchar_t text[32768];
    if (FAILED(link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH)))
        return shortcut;
    shortcut.target = QDir::fromNativeSeparators(QString::fromWCharArray(text));
    if (FAILED(link->GetWorkingDirectory(text, MAX_PATH)))
        return shortcut;
    shortcut.workingDir = QDir::fromNativeSeparators(QString::fromWCharArray(text));
    if (FAILED(link->GetArguments(text, static_cast<int>(std::size(text)))))
        return shortcut;
    // The program name comes first on a command line; a stand-in is put there and taken off again.
    const std::wstring line = L"x.exe " + std::wstring(text);
    int count = 0;
    LPWSTR* parts = CommandLineToArgvW(line.c_str(), &count);
    for (int i = 1; i < count; ++i)
        shortcut.arguments << QString::fromWCharArray(parts[i]);
    LocalFree(parts);
    shortcut.read = true;
    return shortcut;
}

// A copy of the sleeper under a name of its own in a folder of its own, as a client in its own install.
QString SleeperCopy(const QString& folder, const QString& name) {
    const QString path = QDir(folder).filePath(name);
    return QDir().mkpath(folder) && QFile::copy(QStringLiteral(ORVANE_SLEEPER), path) ? path : QString();
}

bool Ended(QProcess& process) { return process.state() == QProcess::NotRunning || process.waitForFinished(10000); }

} // namespace

class TestWindowsPlatform final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))); }
    void cleanupTestCase() { CoUninitialize(); }

    void listsOwnProcess() {
        const QList<TProcessEntry> list = ListUserProcesses();
        const auto self = std::find_if(list.begin(), list.end(), [](const TProcessEntry& p) {
            return p.pid == static_cast<qint64>(GetCurrentProcessId());
        });
        QVERIFY(self != list.end());
        QCOMPARE(self->exePath.toLower(), QCoreApplication::applicationFilePath().toLower());
        QCOMPARE(self->exeName.toLower(), QStringLiteral("testwindowsplatform.exe"));
        QVERIFY(std::is_sorted(list.begin(), list.end(),
                               [](const TProcessEntry& a, const TProcessEntry& b) { return a.pid < b.pid; }));
    }

    // Two clients of the same name in different folders: ending one by its id leaves the other running.
    void endsOnlyTheProcessOfThatId() {
        QTemporaryDir dir;
        const QString first = SleeperCopy(dir.filePath(QStringLiteral("one")), QStringLiteral("orvane.exe"));
        const QString second = SleeperCopy(dir.filePath(QStringLiteral("two")), QStringLiteral("orvane.exe"));
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        QProcess a;
        QProcess b;
        const auto stop = qScopeGuard([&] {
            a.kill();
            b.kill();
            a.waitForFinished(5000);
            b.waitForFinished(5000);
        });
        a.start(first, {});
        b.start(second, {});
        QVERIFY(a.waitForStarted(10000) && b.waitForStarted(10000));
        QVERIFY(ProcessRunning(a.processId()) && ProcessRunning(b.processId()));

        QVERIFY(EndProcessById(a.processId(), 500));
        QVERIFY(Ended(a));
        QVERIFY(!ProcessRunning(a.processId()));
        QVERIFY(ProcessRunning(b.processId()));
        QCOMPARE(b.state(), QProcess::Running);
    }

    // A client with a window is told that the session ends and ends by itself; one without is forced.
    void endsByAskingFirst_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("window") << QStringList{QStringLiteral("--window")} << 7;
        QTest::newRow("no window") << QStringList() << 1;
    }

    void endsByAskingFirst() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QProcess client;
        const auto stop = qScopeGuard([&client] {
            client.kill();
            client.waitForFinished(5000);
        });
        client.start(QStringLiteral(ORVANE_SLEEPER), arguments);
        QVERIFY(client.waitForStarted(10000));
        // The window exists once the stand-in's message loop runs.
        QTest::qWait(1500);
        QVERIFY(EndProcessById(client.processId(), 5000));
        QVERIFY(Ended(client));
        QCOMPARE(client.exitCode(), exitCode);
    }

    void unknownIdsAreNotRunning() {
        QVERIFY(!ProcessRunning(0));
        QVERIFY(!ProcessRunning(-5));
        QVERIFY(!ProcessRunning(0x100000000LL));
        QVERIFY(!EndProcessById(0, 0));
    }

    void killsEveryCopyByName() {
        QTemporaryDir dir;
        const QString name =
            QStringLiteral("orvane-sleeper-%1.exe").arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0'));
        const QString first = SleeperCopy(dir.filePath(QStringLiteral("one")), name);
        const QString second = SleeperCopy(dir.filePath(QStringLiteral("two")), name);
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        QProcess a;
        QProcess b;
        a.start(first, {});
        b.start(second, {});
        QVERIFY(a.waitForStarted(10000) && b.waitForStarted(10000));
        QCOMPARE(KillProcessesByName(name.toUpper()), 1);
        QVERIFY(Ended(a) && Ended(b));
        QCOMPARE(KillProcessesByName(name), 0);
    }

    void shortcutStartsTargetWithArguments_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("none") << QStringList();
        QTest::newRow("plain") << QStringList{QStringLiteral("--servers"), QStringLiteral("127.0.0.1:8080")};
        QTest::newRow("spaces and quotes") << QStringList{QStringLiteral("a b"), QStringLiteral("say \"hi\"")};
        QTest::newRow("backslashes") << QStringList{QStringLiteral("C:\\dir\\"), QStringLiteral("a\\\\\"b")};
        QTest::newRow("empty and Chinese") << QStringList{QString(), QStringLiteral("验证码 平台")};
    }

    void shortcutStartsTargetWithArguments() {
        QFETCH(QStringList, arguments);
        QTemporaryDir dir;
        // Wine keeps a shortcut's target in the ANSI code page, so the folder's name is ASCII here.
        const QString target = dir.filePath(QStringLiteral("program folder/orvane.exe"));
        QVERIFY(QDir().mkpath(QFileInfo(target).path()));
        const QString link = dir.filePath(QStringLiteral("验证码.lnk"));
        QVERIFY(WriteDesktopLauncher(target, arguments, link, QStringLiteral("验证码")));
        const TShortcut read = ReadShortcut(link);
        QVERIFY(read.read);
        QCOMPARE(read.target.toLower(), target.toLower());
        QCOMPARE(read.workingDir.toLower(), QFileInfo(target).absolutePath().toLower());
        QCOMPARE(read.arguments, arguments);
        // Written again over the first one.
        QVERIFY(WriteDesktopLauncher(target, {QStringLiteral("x")}, link, QStringLiteral("验证码")));
        QCOMPARE(ReadShortcut(link).arguments, QStringList{QStringLiteral("x")});
    }

    void shortcutNeedsItsSuffix() {
        QTemporaryDir dir;
        QCOMPARE(DesktopLauncherSuffix(), QStringLiteral(".lnk"));
        const QString link = dir.filePath(QStringLiteral("orvane.desktop"));
        QVERIFY(!WriteDesktopLauncher(dir.filePath(QStringLiteral("orvane.exe")), {}, link, QStringLiteral("x")));
        QVERIFY(!QFileInfo::exists(link));
        QVERIFY(QFileInfo(DesktopFolder()).isDir());
    }

    // A portable copy keeps its files beside the program; an installed one (the installer's marker) in
    // %APPDATA%\orvane, or the profile's roaming folder when the variable is missing.
    void folders_data() {
        QTest::addColumn<bool>("marker");
        QTest::addColumn<bool>("appDataSet");
        QTest::newRow("portable") << false << true;
        QTest::newRow("installed") << true << true;
        QTest::newRow("installed without APPDATA") << true << false;
    }

    void folders() {
        QFETCH(bool, marker);
        QFETCH(bool, appDataSet);
        QTemporaryDir dir;
        const QString appData = dir.filePath(QStringLiteral("Roaming"));
        const QString profile = dir.filePath(QStringLiteral("profile"));
        const QByteArray oldAppData = qgetenv("APPDATA");
        const QByteArray oldProfile = qgetenv("USERPROFILE");
        const auto restore = qScopeGuard([&] {
            qputenv("APPDATA", oldAppData);
            qputenv("USERPROFILE", oldProfile);
        });
        if (appDataSet)
            qputenv("APPDATA", QDir::toNativeSeparators(appData).toUtf8());
        else
            qunsetenv("APPDATA");
        qputenv("USERPROFILE", QDir::toNativeSeparators(profile).toUtf8());

        TAppPathInputs inputs = CurrentAppPathInputs();
        inputs.appDir = dir.filePath(QStringLiteral("app")) + u'/';
        inputs.appDirChosen = false;
        inputs.markerPresent = marker;
        inputs.appDirWritable = true;
        inputs.packageManagedOverride.reset();
        const TAppPaths paths = ResolveAppPaths(inputs);
        const QString userFolder = (appDataSet ? appData : profile + QStringLiteral("/AppData/Roaming")) +
                                   QStringLiteral("/orvane/");
        QCOMPARE(paths.packageManaged, marker);
        QCOMPARE(QDir::fromNativeSeparators(paths.configDir), marker ? userFolder : inputs.appDir);
        QCOMPARE(paths.dataDir, paths.configDir);
    }

    void writableFolders() {
        QTemporaryDir dir;
        QVERIFY(FolderWritable(dir.path()));
        QVERIFY(!FolderWritable(dir.filePath(QStringLiteral("missing"))));
        QVERIFY(MakePrivateFolder(dir.filePath(QStringLiteral("made"))));
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("made"))).isDir());
        QVERIFY(!MakePrivateFolder(dir.filePath(QStringLiteral("made"))));
    }

    // The install renames over files through the folder's handle: a file held open without shared deletion stops
    // it, and the install lock never does.
    void renameOverAndTheInstallLock() {
        QTemporaryDir dir;
        const TFolder folder = TFolder::Open(dir.path());
        QVERIFY(folder.IsOpen());
        QVERIFY(folder.WriteFile(QStringLiteral("orvane.exe"), "old"));
        QVERIFY(folder.WriteFile(QStringLiteral("orvane.exe.new"), "new"));

        HANDLE held = CreateFileW(Native(dir.filePath(QStringLiteral("orvane.exe"))).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        QVERIFY(held != INVALID_HANDLE_VALUE);
        QVERIFY(!folder.Rename(QStringLiteral("orvane.exe.new"), folder, QStringLiteral("orvane.exe")));
        CloseHandle(held);

        // The lock is held by another thread, as by another updater.
        QVERIFY(!InstallFolderLocked(dir.path()));
        std::atomic<bool> took{false};
        QThread* holder = QThread::create([&dir, &took] {
            took = LockInstallFolder(dir.path()) == 0;
            QThread::msleep(1500);
        });
        holder->start();
        QTRY_VERIFY(InstallFolderLocked(dir.path()));
        QVERIFY(folder.Rename(QStringLiteral("orvane.exe.new"), folder, QStringLiteral("orvane.exe")));
        QCOMPARE(folder.Stat(QStringLiteral("orvane.exe.new")).kind, TFolder::TKind::None);
        QCOMPARE(folder.Read(QStringLiteral("orvane.exe"), 100), std::optional<QByteArray>("new"));
        holder->wait();
        delete holder;
        QVERIFY(took);
        // A holder that ended without letting go leaves the folder free.
        QVERIFY(!InstallFolderLocked(dir.path()));
    }

    // Every name is reached through the folder's own handle: a folder renamed away after it was opened is still
    // the one written, and a new folder put in its place under the old path gets nothing.
    void folderHandleOutlivesItsPath() {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("app")));
        const TFolder root = TFolder::Open(dir.path());
        const TFolder app = root.Sub(QStringLiteral("app"));
        QVERIFY(app.IsOpen());
        QVERIFY(root.Rename(QStringLiteral("app"), root, QStringLiteral("moved")));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("app")));
        QVERIFY(app.WriteFile(QStringLiteral("MsgDlg.dll"), "plug-in"));
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("moved/MsgDlg.dll"))));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("app/MsgDlg.dll"))));
        QCOMPARE(app.List(), QStringList{QStringLiteral("MsgDlg.dll")});
        // Names that would leave the folder, or open a stream of a file, are refused.
        for (const QString& name : {QStringLiteral(".."), QStringLiteral("a\\b"), QStringLiteral("a/b"),
                                    QStringLiteral("MsgDlg.dll:stream")})
            QVERIFY2(!app.WriteFile(name, "x"), qPrintable(name));
    }

    // A hard link keeps the old file under a second name; the log refuses a file with a second link; removing a
    // file frees its name; a tree goes with everything in it.
    void linksLogAndRemoval() {
        QTemporaryDir dir;
        const TFolder folder = TFolder::Open(dir.path());
        QVERIFY(folder.WriteFile(QStringLiteral("MsgDlg.dll"), "old"));
        QVERIFY(folder.HardLink(QStringLiteral("MsgDlg.dll"), QStringLiteral("MsgDlg.dll.old")));
        QCOMPARE(folder.Stat(QStringLiteral("MsgDlg.dll")).links, quint64(2));
        QCOMPARE(folder.OpenLog(QStringLiteral("MsgDlg.dll")), -1);
        QVERIFY(folder.Remove(QStringLiteral("MsgDlg.dll")));
        QCOMPARE(folder.Read(QStringLiteral("MsgDlg.dll.old"), 100), std::optional<QByteArray>("old"));
        QVERIFY(folder.Remove(QStringLiteral("missing")));

        const int log = folder.OpenLog(QStringLiteral("updater.log"));
        QVERIFY(log >= 0);
        _close(log);
        const TFolder sub = folder.Sub(QStringLiteral("plugins"), true);
        QVERIFY(sub.WriteFile(QStringLiteral("a.dll"), "a"));
        QVERIFY(!folder.Remove(QStringLiteral("plugins")));
        QVERIFY(folder.RemoveTree(QStringLiteral("plugins")));
    }

    // A link or junction in a name's place is seen as one and never entered. Wine cannot make one but shows a
    // Unix link to a folder as one: scripts/wine-suite lays app/plugins leading to outside/ and names app in
    // ORVANE_TEST_LINKED_APP.
    void reparsePointsAreNotFollowed() {
        const QString linked = qEnvironmentVariable("ORVANE_TEST_LINKED_APP");
        if (linked.isEmpty())
            QSKIP("needs ORVANE_TEST_LINKED_APP, a folder whose plugins/ is a link (scripts/wine-suite lays one)");
        const TFolder app = TFolder::Open(linked);
        QCOMPARE(app.Stat(QStringLiteral("plugins")).kind, TFolder::TKind::Link);
        QVERIFY(!app.Sub(QStringLiteral("plugins")).IsOpen());
        QVERIFY(!app.Read(QStringLiteral("plugins"), 100));
    }

    void ownExecutable() {
        QCOMPARE(OwnExecutablePath().toLower(), QCoreApplication::applicationFilePath().toLower());
    }
};

QTEST_GUILESS_MAIN(TestWindowsPlatform)
#include "TestWindowsPlatform.moc"

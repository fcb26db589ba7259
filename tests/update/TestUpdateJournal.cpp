// The install journal against a power cut: every state an install passes through, with its journal cut short at
// every byte or damaged, ends at one whole version, and the next install goes through.
#include "PackageFixtures.h"

#include "platform/FolderHandle.h"
#include "update/UpdateFiles.h"
#include "update/UpdateJournal.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr quint32 kExecutable = 0100755;
constexpr quint32 kPlain = 0100644;

// What an install stood at when the power went.
enum class TCutAt { Journaled, HalfReplaced, AllReplaced };

QList<TZipItem> NewVersion() {
    return {{"client", "new client", false, kExecutable},
            {"data.txt", "new data", false, kPlain},
            {"plugins/old.txt", "new plugin", false, kPlain},
            {"plugins/extra/added.txt", "added", false, kPlain}};
}

// Copies a tree with its permissions; links are copied as links.
bool CopyTree(const QString& from, const QString& to) {
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo& info :
         QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QDir(to).filePath(info.fileName());
        if (info.isSymLink()) {
            if (!QFile::link(info.symLinkTarget(), target))
                return false;
        } else if (info.isDir()) {
            if (!CopyTree(info.filePath(), target) || !QFile::setPermissions(target, info.permissions()))
                return false;
        } else if (!QFile::copy(info.filePath(), target)) {
            return false;
        }
    }
    return true;
}

// Everything but the package and a backup set aside: those are the update's own, not a version's.
QStringList Version(const QString& dir) {
    static const QRegularExpression own(
        QStringLiteral("^(?!\\w+ (update\\.zip|update\\.zip\\.sig|update-backup\\.set-aside)( |/|$))"));
    return ListTree(dir).filter(own);
}

} // namespace

Q_DECLARE_METATYPE(TCutAt)

// Every recovery syncs to the disk, and a thousand of them on a disk take minutes; in memory they take a second.
QString FastTempTemplate() {
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    const QString base = shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
    return QDir(base).filePath(QStringLiteral("TestUpdateJournal-XXXXXX"));
}

class TestUpdateJournal final : public QObject {
    Q_OBJECT

private:
    QTemporaryDir root{FastTempTemplate()};
    TSigningKey key = KeyFromSeed('\x41');
    QString oldDir, newDir;
    QStringList oldVersion, newVersion;
    QByteArray package;
    QList<TArchiveEntry> entries;

    // A state of an install into a copy of the old folder; returns its folder.
    QString MakeState(TCutAt at, const QString& name) {
        const QString dir = QDir(root.path()).filePath(name);
        if (!CopyTree(oldDir, dir))
            return {};
        const TFolder app = TFolder::Open(dir);
        if (!BeginInstall(app, entries).isEmpty())
            return {};
        if (at == TCutAt::HalfReplaced) {
            // The first two entries are in, as the unpacking renames them one by one.
            if (!WriteAll(dir + "/client", "new client") || !WriteAll(dir + "/data.txt", "new data"))
                return {};
        } else if (at == TCutAt::AllReplaced) {
            if (!UnpackArchiveBytes(package, app).ok)
                return {};
        }
        return dir;
    }
    TRecoverOptions Options(QStringList* log = nullptr) const {
        TRecoverOptions options;
        options.exeName = QStringLiteral("client");
        options.updateKey = key.publicKey;
        if (log != nullptr)
            options.log = [log](const QString& line) { *log << line; };
        return options;
    }
    // One whole version, and a later install begins and ends.
    void CheckWholeAndInstallable(const QString& dir, const QString& what) {
        const QStringList now = Version(dir);
        QVERIFY2(now == oldVersion || now == newVersion, qPrintable(what + ":\n" + now.join(u'\n')));
        QVERIFY2(QFileInfo(dir + "/client").isExecutable(), qPrintable(what));
        const TFolder app = TFolder::Open(dir);
        QVERIFY2(BeginInstall(app, entries).isEmpty(), qPrintable(what));
        QVERIFY2(CommitInstall(app), qPrintable(what));
        QVERIFY2(!InstallCutShort(dir), qPrintable(what));
    }

private slots:
    void initTestCase() {
        QVERIFY(root.isValid());
        oldDir = QDir(root.path()).filePath(QStringLiteral("old"));
        QVERIFY(QDir().mkpath(oldDir + "/plugins"));
        QVERIFY(WriteAll(oldDir + "/client", "old client"));
        QVERIFY(
            QFile::setPermissions(oldDir + "/client", QFile::permissions(oldDir + "/client") | QFileDevice::ExeOwner));
        QVERIFY(WriteAll(oldDir + "/data.txt", "old data"));
        QVERIFY(WriteAll(oldDir + "/plugins/old.txt", "old plugin"));
        const QString zip = QDir(oldDir).filePath(ProgramPackageName());
        QVERIFY(WriteZip(zip, NewVersion()));
        package = ReadAll(zip);
        QVERIFY(WriteAll(zip + SignatureSuffix(), Manifest(package, "1.4", key)));
        const TArchiveCheck check = CheckArchiveBytes(package);
        QVERIFY(check.ok);
        entries = check.entries;
        oldVersion = Version(oldDir);
        newDir = QDir(root.path()).filePath(QStringLiteral("new"));
        QVERIFY(CopyTree(oldDir, newDir));
        QVERIFY(UnpackArchiveBytes(package, TFolder::Open(newDir)).ok);
        newVersion = Version(newDir);
        QVERIFY(oldVersion != newVersion);
    }

    // The journal cut at every byte, in each state an install passes through.
    void journalCutAtEveryByte_data() {
        QTest::addColumn<TCutAt>("at");
        QTest::newRow("copies and journal written") << TCutAt::Journaled;
        QTest::newRow("half of the files replaced") << TCutAt::HalfReplaced;
        QTest::newRow("every file replaced") << TCutAt::AllReplaced;
    }
    void journalCutAtEveryByte() {
        QFETCH(TCutAt, at);
        const QString state = MakeState(at, QStringLiteral("state-%1").arg(static_cast<int>(at)));
        QVERIFY(!state.isEmpty());
        const QString journalPath = QDir(state).filePath(BackupFolderName() + "/journal");
        const QByteArray journal = ReadAll(journalPath);
        QVERIFY(journal.size() > 100);
        for (qsizetype cut = 0; cut <= journal.size(); ++cut) {
            const QString dir =
                QDir(root.path()).filePath(QStringLiteral("cut-%1-%2").arg(static_cast<int>(at)).arg(cut));
            QVERIFY(CopyTree(state, dir));
            QVERIFY(WriteAll(QDir(dir).filePath(BackupFolderName() + "/journal"), journal.left(cut)));
            QStringList log;
            const TRecovered recovered = RecoverInstall(TFolder::Open(dir), Options(&log));
            const QString what =
                QStringLiteral("cut at %1 of %2: %3").arg(cut).arg(journal.size()).arg(log.join(u"; "));
            QVERIFY2(recovered != TRecovered::Nothing, qPrintable(what));
            // Cut short, the journal is set aside with a word of why; whole, it is used.
            QCOMPARE(log.join(u'\n').contains(QStringLiteral("damaged, truncated")), cut < journal.size());
            CheckWholeAndInstallable(dir, what);
            QVERIFY(QDir(dir).removeRecursively());
        }
    }

    // A copy cut short, or not a file at all, is never restored; the package is installed whole instead.
    void copyCutShort_data() {
        QTest::addColumn<TCutAt>("at");
        QTest::addColumn<QString>("damage");
        QTest::newRow("copy cut short, half replaced") << TCutAt::HalfReplaced << "short";
        QTest::newRow("copy cut short, all replaced") << TCutAt::AllReplaced << "short";
        QTest::newRow("copy empty, half replaced") << TCutAt::HalfReplaced << "empty";
        QTest::newRow("copy a named pipe") << TCutAt::HalfReplaced << "fifo";
        QTest::newRow("copy of the right size, other bytes") << TCutAt::HalfReplaced << "flipped";
        QTest::newRow("client's copy cut short") << TCutAt::HalfReplaced << "short client";
    }
    void copyCutShort() {
        QFETCH(TCutAt, at);
        QFETCH(QString, damage);
        const QString dir = MakeState(at, QStringLiteral("copy-%1").arg(QTest::currentDataTag()));
        QVERIFY(!dir.isEmpty());
        const QString copy =
            QDir(dir).filePath(BackupFolderName() + (damage == u"short client" ? "/client" : "/data.txt"));
        if (damage == u"fifo") {
            QVERIFY(QFile::remove(copy));
            QCOMPARE(::mkfifo(QFile::encodeName(copy).constData(), 0644), 0);
        } else if (damage == u"flipped") {
            QVERIFY(WriteAll(copy, QByteArray(ReadAll(copy)).replace("old", "OLD")));
        } else {
            QVERIFY(WriteAll(copy, damage == u"empty" ? QByteArray() : ReadAll(copy).left(3)));
        }
        QStringList log;
        QCOMPARE(RecoverInstall(TFolder::Open(dir), Options(&log)), TRecovered::RolledForward);
        QVERIFY2(log.join(u'\n').contains(QStringLiteral("do not match the journal")), qPrintable(log.join(u'\n')));
        QCOMPARE(Version(dir), newVersion);
        CheckWholeAndInstallable(dir, damage);
    }

    // A journal that is no journal at all never blocks: it is set aside and the files decide.
    void journalNotAFile_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("garbage") << "garbage";
        QTest::newRow("larger than 16 MiB") << "oversized";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("a named pipe") << "fifo";
        QTest::newRow("a link to a whole journal elsewhere") << "link";
    }
    void journalNotAFile() {
        QFETCH(QString, kind);
        const QString dir = MakeState(TCutAt::HalfReplaced, QStringLiteral("kind-%1").arg(kind));
        QVERIFY(!dir.isEmpty());
        const QString journal = QDir(dir).filePath(BackupFolderName() + "/journal");
        const QByteArray whole = ReadAll(journal);
        QVERIFY(QFile::remove(journal));
        if (kind == u"garbage") {
            QVERIFY(WriteAll(journal, QByteArray("\x00\xff garbage \n\t\t", 13).repeated(50)));
        } else if (kind == u"oversized") {
            QVERIFY(WriteAll(journal, whole + QByteArray(16 * 1024 * 1024, '\n')));
        } else if (kind == u"folder") {
            QVERIFY(QDir().mkpath(journal));
        } else if (kind == u"fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(journal).constData(), 0644), 0);
        } else {
            const QString elsewhere = QDir(root.path()).filePath(QStringLiteral("journal-elsewhere"));
            QVERIFY(WriteAll(elsewhere, whole));
            QVERIFY(QFile::link(elsewhere, journal));
        }
        QStringList log;
        RecoverInstall(TFolder::Open(dir), Options(&log));
        QVERIFY2(log.join(u'\n').contains(QStringLiteral("damaged, truncated")), qPrintable(log.join(u'\n')));
        QVERIFY(QFileInfo::exists(QDir(dir).filePath(SetAsideFolderName())));
        // Set aside as it was: a pipe there would hang the listing below.
        QVERIFY(QDir(QDir(dir).filePath(SetAsideFolderName())).removeRecursively());
        CheckWholeAndInstallable(dir, kind);
    }

    // The backup folder's own name taken by a link or a file: removed, never followed.
    void backupFolderNotAFolder() {
        const QString dir = QDir(root.path()).filePath(QStringLiteral("backup-link"));
        QVERIFY(CopyTree(oldDir, dir));
        const QString outside = QDir(root.path()).filePath(QStringLiteral("backup-outside"));
        QVERIFY(CopyTree(oldDir, outside));
        const QStringList outsideBefore = ListTree(outside);
        QVERIFY(QFile::link(outside, QDir(dir).filePath(BackupFolderName())));
        QCOMPARE(RecoverInstall(TFolder::Open(dir), Options()), TRecovered::SetAside);
        QCOMPARE(ListTree(outside), outsideBefore);
        CheckWholeAndInstallable(dir, QStringLiteral("link"));
    }
};

QTEST_GUILESS_MAIN(TestUpdateJournal)
#include "TestUpdateJournal.moc"

// The client's self-update against the demo service: the check, signed downloads with progress, the failure
// paths and the hand-over to the updater, with the updater's start and the process kill recorded.
#include "ClientFixture.h"
#include "PackageFixtures.h"

#include "core/AppPaths.h"
#include "platform/Clock.h"
#include "update/DownIdHttp.h"
#include "update/UpdateEvents.h"
#include "update/UpdateFiles.h"
#include "update/UpdateThread.h"
#include "update/frmupwin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QThread>

namespace {

const QString HelpPage = QStringLiteral("htm.aspx?id=34");
const QString FailedText = QStringLiteral("发现新版本，自动升级失败！请前往官网下载最新版本");
const QString BadSignatureText = QStringLiteral("更新包签名无效，已放弃本次自动升级。");
const QString DownloadFailedText = QStringLiteral("新版本下载失败，本次自动升级未完成。");
// Milliseconds, the unit in which the retry tests count their replaced tick source.
constexpr qint64 Minute = 60 * 1000;

// An archive of the given entries, as the bytes a server would send.
QByteArray MakeZip(const QList<TZipItem>& items) {
    // The archive lives in a temporary folder that is deleted on return, so its bytes are read out
    // first. A failed write gives an empty array instead of ending the test here.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.zip"));
    return WriteZip(path, items) ? ReadAll(path) : QByteArray();
}

// Names are given without the leading slash and may hold a folder, as in "v2/update.zip".
void Serve(TDemoServer& server, const QString& name, const QByteArray& body) {
    server.ScriptReplies(name.toStdString(), {body.toStdString()});
    server.ScriptContentType(name.toStdString(), "application/octet-stream");
}

// Compares the whole path without the query, so a request for "update.zip.sig" or "v2/update.zip"
// does not count as one for "update.zip".
int Requested(const TDemoServer& server, const QString& name) {
    int count = 0;
    for (const auto& request : server.Requests())
        if (QString::fromStdString(request.path) == u'/' + name)
            ++count;
    return count;
}

// Every step the update sequence handles, in order, and the count of offers handed to it.
class TUpStateRecorder final : public QObject {
public:
    TUpStateRecorder() = default;
    ~TUpStateRecorder() override = default;
    Q_DISABLE_COPY_MOVE(TUpStateRecorder)

    QList<QPair<int, qint64>> states;
    // Counts offers when they reach the controller, including those it then drops. A test can thus
    // wait for an offer that must have no effect.
    int offers = 0;
    QList<int> WParams() const {
        QList<int> result;
        for (const auto& s : states)
            result << s.first;
        return result;
    }
    // Both packages report into the same list, so a run that downloads two of them shows 100
    // twice.
    QList<qint64> Progress() const {
        QList<qint64> result;
        for (const auto& s : states)
            if (s.first == UpStateProgress)
                result << s.second;
        return result;
    }

    // Taps the controller in two places: the event filter sees an offer before the controller
    // handles it, the signal reports a step afterwards. The controller has to exist already, and
    // an offer made before this call would be missed.
    void Watch(TUpdateController& updates) {
        updates.installEventFilter(this);
        QObject::connect(&updates, &TUpdateController::UpStateHandled, this,
                         [this](int wParam, qint64 lParam) { states << qMakePair(wParam, lParam); });
    }

protected:
    // The base class returns false, which lets the event go on to the controller. Returning true
    // would swallow the offer.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == static_cast<QEvent::Type>(WM_UPINFO))
            ++offers;
        return QObject::eventFilter(watched, event);
    }
};

// What the install step asked for instead of starting a program and killing processes.
struct TInstall {
    // Stays empty until the install step asks for a start, so an empty value after a failure shows
    // that no updater was launched.
    QString program;
    QStringList arguments;
    // Process ids the install step wanted to end. Installed() waits for this list and the tests
    // then read program and arguments, so the start has to be recorded before the first id
    // arrives.
    QList<qint64> ended;
};

// One client with the update check on, its first (empty) check answered, and its install step recorded.
class TUpdateClient final {
public:
    // Key and settings must be in place before Start() creates the client. The empty reply keeps
    // the first check free of an offer, so no update can begin before the recorder and the
    // replaced install step are ready.
    explicit TUpdateClient(const QString& key) {
        f.updateCheck = true;
        f.updateKey = key;
        f.server.ScriptReplies("client.aspx", {""});
    }
    ~TUpdateClient() = default;
    Q_DISABLE_COPY_MOVE(TUpdateClient)

    bool Start() {
        f.Create();
        // A failed QVERIFY inside a helper leaves that helper alone, so the test's state is asked
        // for here before going on with a half-built client.
        if (QTest::currentTestFailed() || !f.WaitServerChosen())
            return false;
        recorder.Watch(f.Updates());
        f.ReplaceInstall(
            [this](const QString& program, const QStringList& arguments) {
                install.program = program;
                install.arguments = arguments;
                // Reports the updater as started, so the install step goes on to the process kill.
                return true;
            },
            [this](qint64 pid) { install.ended << pid; });
        // Waiting for the first request fixes the count at one before a test makes its own offers;
        // notNewerDroppedQuietly builds on that number.
        return QTest::qWaitFor([this] { return Requested(f.server, "client.aspx") >= 1 && f.UpdateCheck(); }, 5000);
    }
    // The server offers reply from now on, and the check asks at once.
    void Offer(const QString& reply) {
        // A reply is the program package's address, a backtick and the updater package's address,
        // which may be empty. It has to be scripted before CheckNow(), or the check could still
        // fetch the previous reply.
        f.server.ScriptReplies("client.aspx", {reply.toStdString()});
        f.UpdateCheck()->CheckNow();
    }
    QString Url(const QString& name) const { return f.Base() + name; }
    QString File(const QString& name) const { return QDir(f.appDir.path()).filePath(name); }
    // Ending the process is the last thing the install step asks for, so one recorded id means the
    // whole sequence has run.
    bool Installed() {
        return QTest::qWaitFor([this] { return !install.ended.isEmpty(); }, 10000);
    }
    // Looks through all texts shown so far, so a box that appeared before the call counts too.
    bool Shown(const QString& text) {
        return QTest::qWaitFor([this, &text] { return f.presenter.Texts().contains(text); }, 10000);
    }
    // False also when no window was ever made: the failure tests want one that was opened and then
    // hidden.
    bool WindowHidden() const { return f.UpdateWindow() && !f.UpdateWindow()->isVisible(); }

    // Declared first and so destroyed last: the recorder is gone, with its filter and connection,
    // before the fixture that holds the controller.
    TClientFixture f;
    TUpStateRecorder recorder;
    TInstall install;
};

// Made on first use, which is after initTestCase() has initialised libsodium. The fixed seed gives
// the same key in every run.
const TSigningKey& Key() {
    static const TSigningKey key = KeyFromSeed(7);
    return key;
}
// A valid key pair that differs from the one the client is given, for manifests that are well
// signed by the wrong signer.
const TSigningKey& OtherKey() {
    static const TSigningKey key = KeyFromSeed(9);
    return key;
}
QString KeyHex() {
    return QString::fromLatin1(Key().publicKey.toHex());
}

// The default size lies above the 102400 bytes that packageSize() finds to be the minimum. The
// contents depend on the index alone, so repeated calls give equal bytes to compare with. The
// product fits an int up to index 271181; a larger package would need a wider type.
QByteArray ProgramPackage(int size = 150000) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7919) >> 3);
    return bytes;
}

// The updater is stored with mode 0755 because the unpacked file must be executable, and the
// second entry makes unpacking create a subfolder. The archive is far below 102400 bytes and still
// has to install, so the minimum size concerns the program package.
QByteArray UpdaterPackage() {
    return MakeZip(
        {{"update", "#!/bin/sh\necho new updater\n", false, 0100755}, {"sub/notes.txt", "unpacked", false, 0100644}});
}

// Serves both packages, each with its signed manifest.
void ServeSigned(TDemoServer& server, const QByteArray& program, const QByteArray& updater,
                 const QByteArray& programVersion = "1.4", const QByteArray& updaterVersion = "1.4") {
    // The default version 1.4 is newer than the client's 1.3, so these packages are accepted
    // unless a test changes something. A manifest also names its file, which is why the updater's
    // is made for "up.zip". Tests that offer no updater package pass an empty one.
    Serve(server, ProgramPackageName(), program);
    Serve(server, ProgramPackageName() + SignatureSuffix(), Manifest(program, programVersion, Key()));
    Serve(server, UpdaterPackageName(), updater);
    Serve(server, UpdaterPackageName() + SignatureSuffix(), Manifest(updater, updaterVersion, Key(), "up.zip"));
}

} // namespace

class TestUpdateFlow final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // sodium_init() returns 1 when the library is already initialised, so anything from 0 up
        // is a success.
        QVERIFY(sodium_init() >= 0);
        // Fixes the kind of install, so that the result does not depend on where the test program
        // lies.
        SetPackageManagedInstallOverride(false);
    }
    // Runs after each data row, failed ones included. These settings are global to the process,
    // and a tick source left in place would refer to a local variable of a test that has ended.
    void cleanup() {
        SetPackageManagedInstallOverride(false);
        TDownIdHttp::StallTimeoutMs = TDownIdHttp::DefaultStallTimeoutMs;
        TDownIdHttp::CheckedHook = {};
        SetTickSource({});
    }

    void checkAddress_data() {
        QTest::addColumn<bool>("updaterPresent");
        QTest::addColumn<QString>("updaterVersion");
        // A missing updater is reported as an empty version, one without version information as
        // 1.0.0.0.
        QTest::newRow("no updater") << false << "";
        QTest::newRow("updater without version information") << true << "1.0.0.0";
    }
    void checkAddress() {
        QFETCH(bool, updaterPresent);
        QFETCH(QString, updaterVersion);
        TUpdateClient c(KeyHex());
        // Opening for writing creates an empty file, which has no version to read. It must be
        // there before Start(), because the address under test is that of the first check.
        if (updaterPresent)
            QVERIFY(QFile(c.File(UpdaterFileName())).open(QIODevice::WriteOnly));
        QVERIFY(c.Start());
        const auto requests = c.f.server.Requests();
        // The path has no query and serves to find the request; the target compared below includes
        // it.
        const auto check =
            std::find_if(requests.begin(), requests.end(), [](const auto& r) { return r.path == "/client.aspx"; });
        QVERIFY(check != requests.end());
        QCOMPARE(QString::fromStdString(check->target),
                 "/client.aspx?v=" + ClientVersionText() + "&t=0&u=" + updaterVersion);
    }

    // A program started without the check never asks for offers.
    void checkTurnedOff() {
        TClientFixture f;
        f.Create();
        // Once the server is chosen a check that was turned on would be running, so a null thread
        // here means it was never made.
        QVERIFY(f.WaitServerChosen());
        QVERIFY(!f.UpdateCheck());
    }

    // Both packages signed: the bar runs twice, the updater package is unpacked, and the updater takes over.
    void installBothPackages() {
        TUpdateClient c(KeyHex());
        QVERIFY(c.Start());
        const QByteArray program = ProgramPackage();
        ServeSigned(c.f.server, program, UpdaterPackage());
        // The saved updater package is swapped for an unsigned one once it is checked: what is unpacked is still
        // what was checked.
        TDownIdHttp::CheckedHook = [](const QString& path) {
            // The replacement has no updater entry and other text in the notes file. Unpacking it
            // would therefore fail both the check for "unpacked" and the one for an executable
            // updater below.
            if (path.endsWith(UpdaterPackageName()))
                WriteAll(path, MakeZip({{"sub/notes.txt", "swapped", false, 0100644}}));
        };
        // Made visible first, so that finding it hidden at the end proves the install step took it
        // away.
        c.f.Named<QSystemTrayIcon>("TrayIcon1")->show();
        c.Offer(c.Url(ProgramPackageName()) + u'`' + c.Url(UpdaterPackageName()));
        QVERIFY(c.Installed());

        // On success the window stays open up to the hand-over, unlike on the failure paths, which
        // hide it.
        QVERIFY(c.f.UpdateWindow() && c.f.UpdateWindow()->isVisible());
        QCOMPARE(c.f.UpdateWindow()->pro1->value(), 100);
        QCOMPARE(c.recorder.WParams().first(), int(UpStateStart));
        QCOMPARE(c.recorder.WParams().last(), int(UpStateInstall));
        // Full progress is reported exactly once for each of the two downloads.
        QCOMPARE(c.recorder.Progress().count(100), 2);

        // The program package stays beside its signature for the updater to use, while the updater
        // package and its signature are gone once unpacked.
        QCOMPARE(ReadAll(c.File(ProgramPackageName())), program);
        QCOMPARE(ReadAll(c.File(ProgramPackageName() + SignatureSuffix())), Manifest(program, "1.4", Key()));
        QVERIFY(!QFileInfo::exists(c.File(UpdaterPackageName())));
        QVERIFY(!QFileInfo::exists(c.File(UpdaterPackageName() + SignatureSuffix())));
        QCOMPARE(ReadAll(c.File(QStringLiteral("sub/notes.txt"))), QByteArray("unpacked"));
        QVERIFY(QFileInfo(c.File(UpdaterFileName())).isExecutable());
        QCOMPARE(ReadAll(c.File(UpdateLogName())), AppFileName().toUtf8() + "\r\n");

        QCOMPARE(c.install.program, c.File(UpdaterFileName()));
        // Everything after the bare "--" is the client's own command line without the program
        // name, so started as "client -x" it would pass "--", "-x".
        const QStringList expected = QStringList{"--app-dir",
                                                 QDir::toNativeSeparators(c.f.appDir.path()),
                                                 "--exe",
                                                 AppFileName(),
                                                 "--update-key",
                                                 KeyHex(),
                                                 "--"} +
                                     QCoreApplication::arguments().mid(1);
        QCOMPARE(c.install.arguments, expected);
        // This process alone, by its id.
        QCOMPARE(c.install.ended, QList<qint64>{QCoreApplication::applicationPid()});
        QVERIFY(!c.f.Named<QSystemTrayIcon>("TrayIcon1")->isVisible());
    }

    void packageSize_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("installs");
        // The limit is 100 * 1024 bytes and is itself accepted; the rows sit on both sides of it.
        QTest::newRow("102400 bytes pass") << 102400 << true;
        QTest::newRow("102399 bytes fail") << 102399 << false;
    }
    void packageSize() {
        QFETCH(int, size);
        QFETCH(bool, installs);
        TUpdateClient c(KeyHex());
        // The offer names no updater package, so an updater is put in the folder beforehand.
        QVERIFY(QFile(c.File(UpdaterFileName())).open(QIODevice::WriteOnly));
        QVERIFY(c.Start());
        const QByteArray program = ProgramPackage(size);
        // The manifest is valid for either size, so the size alone decides the outcome.
        ServeSigned(c.f.server, program, {});
        c.Offer(c.Url(ProgramPackageName()) + u'`');
        if (installs) {
            QVERIFY(c.Installed());
            QVERIFY(c.f.presenter.opened.isEmpty());
            return;
        }
        // Too small a package takes the general failure path: the box, the hidden window and the
        // help page, with nothing started or ended.
        QVERIFY(c.Shown(FailedText));
        QVERIFY(c.WindowHidden());
        QCOMPARE(c.f.presenter.opened, QStringList{c.f.Base() + HelpPage});
        QVERIFY(c.install.program.isEmpty());
        QVERIFY(c.install.ended.isEmpty());
    }

    void refusedSignature_data() {
        QTest::addColumn<QString>("package"); // the package whose signature is refused
        QTest::addColumn<QString>("fault");
        // Two packages with five faults each give ten rows. The fault texts select the branch in
        // refusedSignature().
        for (const QString& package : {ProgramPackageName(), UpdaterPackageName()}) {
            QTest::addRow("%s: signature missing", qPrintable(package)) << package << "missing";
            QTest::addRow("%s: signed with another key", qPrintable(package)) << package << "other key";
            QTest::addRow("%s: package changed after signing", qPrintable(package)) << package << "changed";
            QTest::addRow("%s: manifest of the other package", qPrintable(package)) << package << "other file";
            QTest::addRow("%s: bare signature of the old form", qPrintable(package)) << package << "bare signature";
        }
    }
    void refusedSignature() {
        QFETCH(QString, package);
        QFETCH(QString, fault);
        TUpdateClient c(KeyHex());
        QVERIFY(c.Start());
        // Starts from two valid packages; the branches below then spoil one thing, so the refusal
        // can be put down to that.
        ServeSigned(c.f.server, ProgramPackage(), UpdaterPackage());
        const QString sig = package + SignatureSuffix();
        const QByteArray body = package == ProgramPackageName() ? ProgramPackage() : UpdaterPackage();
        // "other key" keeps the right file name and contents but not the signer, and "other file"
        // keeps the signer but names the other package. "bare signature" signs the package bytes
        // directly without a manifest. The last branch leaves the manifest alone and lengthens the
        // package.
        if (fault == "missing")
            c.f.server.ScriptStatus(sig.toStdString(), 404, "Not Found");
        else if (fault == "other key")
            Serve(c.f.server, sig, Manifest(body, "1.4", OtherKey(), package.toLatin1()));
        else if (fault == "other file")
            Serve(c.f.server, sig,
                  Manifest(body, "1.4", Key(), package == ProgramPackageName() ? QByteArray("up.zip") : "update.zip"));
        else if (fault == "bare signature")
            Serve(c.f.server, sig, Sign(body, Key()));
        else
            Serve(c.f.server, package, body + QByteArray("tail"));
        c.Offer(c.Url(ProgramPackageName()) + u'`' + c.Url(UpdaterPackageName()));
        QVERIFY(c.Shown(BadSignatureText));
        QVERIFY(c.WindowHidden());
        // The refused package and its signature must not stay on disk. No updater may be unpacked
        // either, even when its own package is fine and the program's is the refused one.
        QVERIFY(!QFileInfo::exists(c.File(package)));
        QVERIFY(!QFileInfo::exists(c.File(sig)));
        QVERIFY(!QFileInfo::exists(c.File(UpdaterFileName())));
        QVERIFY(!QFileInfo::exists(c.File(QStringLiteral("sub/notes.txt"))));
        QVERIFY(!QFileInfo::exists(c.File(UpdateLogName())));
        QVERIFY(c.install.program.isEmpty());
        QVERIFY(c.install.ended.isEmpty());
    }

    // A package signed for this client's version or an older one is dropped without a word and not fetched again:
    // it would roll the user back or install again what runs.
    void notNewerDroppedQuietly_data() {
        QTest::addColumn<QByteArray>("programVersion");
        QTest::addColumn<QByteArray>("updaterVersion");
        // The client under test counts as version 1.3, so an equal version is refused just like a
        // lower one, and one outdated package is enough to drop the whole offer.
        QTest::newRow("program of this version") << QByteArray("1.3") << QByteArray("1.4");
        QTest::newRow("program older") << QByteArray("1.2") << QByteArray("1.4");
        QTest::newRow("updater older") << QByteArray("1.4") << QByteArray("1.2");
    }
    void notNewerDroppedQuietly() {
        QFETCH(QByteArray, programVersion);
        QFETCH(QByteArray, updaterVersion);
        TUpdateClient c(KeyHex());
        QVERIFY(c.Start());
        ServeSigned(c.f.server, ProgramPackage(), UpdaterPackage(), programVersion, updaterVersion);
        const QString offer = c.Url(ProgramPackageName()) + u'`' + c.Url(UpdaterPackageName());
        c.Offer(offer);
        // There is no message box to wait for here, so the recorded step is what shows that the
        // decision has been made.
        QVERIFY(QTest::qWaitFor([&] { return c.recorder.WParams().contains(int(UpStateNotNewer)); }, 10000));
        QVERIFY(c.WindowHidden());
        QVERIFY(c.f.presenter.shown.isEmpty());
        // A program version of 1.4 is new enough, so in that row the updater is the refused
        // package: "1.4" with "1.2" gives the updater's name.
        const QString refused = programVersion == "1.4" ? UpdaterPackageName() : ProgramPackageName();
        QVERIFY(!QFileInfo::exists(c.File(refused)));
        QVERIFY(!QFileInfo::exists(c.File(refused + SignatureSuffix())));
        QVERIFY(!QFileInfo::exists(c.File(UpdaterFileName())));
        QVERIFY(!QFileInfo::exists(c.File(QStringLiteral("sub/notes.txt"))));
        QVERIFY(c.install.ended.isEmpty());
        // Its manifest is enough: the package itself is never downloaded.
        QCOMPARE(Requested(c.f.server, refused), 0);
        // When the updater is the outdated one the program package may have been fetched already,
        // so the count is compared before and after rather than with zero.
        const int packageRequests = Requested(c.f.server, "update.zip");
        c.Offer(offer);
        // Start() made the first request, the first offer the second, and this one is the third.
        QVERIFY(QTest::qWaitFor([&] { return Requested(c.f.server, "client.aspx") >= 3; }, 5000));
        // A download that must not happen gives nothing to wait for, so a wrong one gets a moment
        // to show itself.
        QTest::qWait(200);
        QCOMPARE(Requested(c.f.server, "update.zip"), packageRequests);
    }

    // A program package download that fails is told and given up. The same offer is not tried again; another one
    // is, once the back-off after the failure has passed.
    void downloadFailsThenRetries_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("refused") << "refused";
        QTest::newRow("stalled") << "stalled";
    }
    void downloadFailsThenRetries() {
        QFETCH(QString, fault);
        // Declared before the client, which it must outlive because the tick source reads it by
        // reference. Time moves when the test adds to it.
        qint64 now = 1000 * Minute;
        SetTickSource([&now] { return now; });
        TUpdateClient c(KeyHex());
        QVERIFY(QFile(c.File(UpdaterFileName())).open(QIODevice::WriteOnly));
        QVERIFY(c.Start());
        const QByteArray program = ProgramPackage();
        ServeSigned(c.f.server, program, {});
        if (fault == "refused") {
            c.f.server.ScriptStatus(ProgramPackageName().toStdString(), 403, "Forbidden");
        } else {
            // One second of silence ends the download well inside the ten seconds Shown() waits.
            // cleanup() restores the default.
            TDownIdHttp::StallTimeoutMs = 1000;
            c.f.server.ScriptHang(ProgramPackageName().toStdString());
        }
        c.Offer(c.Url(ProgramPackageName()) + u'`');
        QVERIFY(c.Shown(DownloadFailedText));
        QVERIFY(c.WindowHidden());
        QVERIFY(c.install.ended.isEmpty());

        // Lets go of the request that stalled before the same address is served normally again.
        c.f.server.ReleaseHangs();
        Serve(c.f.server, ProgramPackageName(), program);
        // The retry needs another address, as the failed one is not tried again. It serves the
        // same bytes with its own signature beside them.
        Serve(c.f.server, QStringLiteral("v2/update.zip"), program);
        Serve(c.f.server, QStringLiteral("v2/update.zip.sig"), Manifest(program, "1.4", Key()));
        const QString other = c.Url(QStringLiteral("v2/update.zip"));
        const struct {
            QString offer;
            qint64 later;
            bool tried;
        } checks[] = {
            {c.Url(ProgramPackageName()), Minute, false}, {other, Minute / 2, false}, {other, Minute / 2, true}};
        for (const auto& check : checks) {
            now += check.later;
            const int offers = c.recorder.offers;
            c.Offer(check.offer + u'`');
            // The offer must have arrived before its effect is judged; otherwise a missing start
            // would prove nothing.
            QTRY_COMPARE(c.recorder.offers, offers + 1);
            QCOMPARE(c.recorder.WParams().count(int(UpStateStart)), check.tried ? 2 : 1);
        }
        QVERIFY(c.Installed());
        QCOMPARE(ReadAll(c.File(ProgramPackageName())), program);
        // The failed address was asked for once, so the installed file came from the other address
        // although it is saved under the usual name. Offers dropped during the back-off add no
        // message.
        QCOMPARE(Requested(c.f.server, ProgramPackageName()), 1);
        QCOMPARE(c.f.presenter.Texts(), QStringList{DownloadFailedText});
    }

    // A package the demo service offers that is too small, checked for again and again over hours: downloaded
    // once, told once, the help page opened once, also for an offer handed over while the box is open.
    void failingOfferDownloadedOnce() {
        qint64 now = 1000 * Minute;
        SetTickSource([&now] { return now; });
        TUpdateClient c{QString()};
        // The demo service's own key is known only once the fixture exists, so it replaces the
        // empty one here, still before Start().
        c.f.updateKey = QString::fromStdString(c.f.server.UpdateKeyHex());
        QVERIFY(c.Start());
        QVERIFY(c.f.server.OfferUpdate("99.0", MakeZip({{"orvane", "#!/bin/sh\n", false, 0100755}}).toStdString(), ""));
        // An empty script takes away the empty reply set by the constructor, so the service
        // answers with the offer just registered.
        c.f.server.ScriptReplies("client.aspx", {});
        const QString package = QStringLiteral("files/") + ProgramPackageName();
        const TGetUpInfo again{c.Url(package), QString()};
        // Hands the offer in again while the box is open. This direct way does not add to the
        // recorder's count, which is expected to equal the number of checks.
        c.f.presenter.onShow = [&c, &again](const QString&) { c.f.OfferUpdate(again); };
        for (int check = 1; check <= 12; ++check) {
            c.f.UpdateCheck()->CheckNow();
            QTRY_COMPARE(c.recorder.offers, check);
            // The failure must be told before the clock moves on, so the later checks come after a
            // finished attempt.
            if (check == 1)
                QVERIFY(c.Shown(FailedText));
            // Ten minutes per check is beyond the back-off seen in downloadFailsThenRetries(), so
            // it is the remembered offer that prevents another download, not the waiting time.
            now += 10 * Minute;
        }
        QCOMPARE(c.recorder.WParams().count(int(UpStateStart)), 1);
        QCOMPARE(Requested(c.f.server, package), 1);
        QCOMPARE(c.f.presenter.Texts(), QStringList{FailedText});
        QCOMPARE(c.f.presenter.opened, QStringList{c.f.Base() + HelpPage});
    }

    void secondOfferDropped() {
        TUpdateClient c(KeyHex());
        QVERIFY(QFile(c.File(UpdaterFileName())).open(QIODevice::WriteOnly));
        QVERIFY(c.Start());
        ServeSigned(c.f.server, ProgramPackage(), {});
        // Keeps the first download running for half a second, so the second offer arrives in the
        // middle of it.
        c.f.server.ScriptDelay(ProgramPackageName().toStdString(), 500);
        c.Offer(c.Url(ProgramPackageName()) + u'`');
        QTRY_VERIFY(c.f.UpdateWindow());
        // A QPointer turns null when its window is deleted, so the comparison at the end shows
        // that the first window was kept and not replaced.
        const QPointer<Tfmupwin> first = c.f.UpdateWindow();
        const TGetUpInfo again{c.Url(ProgramPackageName()), QString()};
        c.f.OfferUpdate(again);
        QVERIFY(c.Installed());
        QCOMPARE(c.recorder.WParams().count(int(UpStateStart)), 1);
        QCOMPARE(c.f.UpdateWindow(), first);
        QCOMPARE(Requested(c.f.server, ProgramPackageName()), 1);
    }

    void offerWithoutProgramPackage() {
        TUpdateClient c(KeyHex());
        QVERIFY(c.Start());
        const TGetUpInfo onlyUpdater{QString(), c.Url(UpdaterPackageName())};
        c.f.OfferUpdate(onlyUpdater);
        // Gives anything the offer might have queued a chance to run before its absence is
        // checked.
        QCoreApplication::processEvents();
        QVERIFY(!c.f.UpdateWindow());
        QVERIFY(c.recorder.states.isEmpty());
    }

    // Offers this client may not install are told once per run, with the download page on OK.
    void toldOncePerRun_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("packageManaged");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("wording");
        const QString own = QStringLiteral("发现新版本，是否前往官网下载最新版本？");
        const QString managed =
            QStringLiteral("发现新版本。本程序由系统的软件包管理，请通过软件包管理器升级。是否前往官网查看？");
        QTest::newRow("no key, OK") << "" << false << int(MsgAnswerOk) << own;
        QTest::newRow("no key, cancel") << "" << false << int(MsgAnswerCancel) << own;
        // Has a valid key, so being package-managed is by itself enough to stop the install.
        QTest::newRow("package-managed, OK") << KeyHex() << true << int(MsgAnswerOk) << managed;
    }
    void toldOncePerRun() {
        QFETCH(QString, key);
        QFETCH(bool, packageManaged);
        QFETCH(int, answer);
        QFETCH(QString, wording);
        // Set before the client is created, so it holds from the client's start.
        SetPackageManagedInstallOverride(packageManaged);
        TUpdateClient c(key);
        QVERIFY(c.Start());
        // Both packages could be installed as they are, so the missing download comes from the
        // kind of client and not from the offer.
        ServeSigned(c.f.server, ProgramPackage(), UpdaterPackage());
        c.f.presenter.answers << answer;
        c.Offer(c.Url(ProgramPackageName()) + u'`' + c.Url(UpdaterPackageName()));
        QVERIFY(c.Shown(wording));
        QCOMPARE(c.recorder.offers, 1);
        // The same reply is still scripted. The second offer reaches the controller but adds no
        // text.
        c.f.UpdateCheck()->CheckNow();
        QTRY_COMPARE(c.recorder.offers, 2);
        QCOMPARE(c.f.presenter.Texts(), QStringList{wording});
        QCOMPARE(c.f.presenter.opened, answer == MsgAnswerOk ? QStringList{c.f.Base() + HelpPage} : QStringList{});
        QCOMPARE(Requested(c.f.server, ProgramPackageName()), 0);
        QVERIFY(!c.f.UpdateWindow());
    }

    void progressWindowRefusesToClose() {
        Tfmupwin win;
        win.ShowCentred();
        QVERIFY(QTest::qWaitForWindowExposed(&win));
        QCOMPARE(win.windowTitle(), QStringLiteral("程序正在升级..."));
        QCOMPARE(win.lbl->text(), QStringLiteral("正在升级中，请稍后..."));
        QCOMPARE(win.pro1->minimum(), 0);
        QCOMPARE(win.pro1->maximum(), 100);
        QVERIFY(win.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!win.windowFlags().testFlag(Qt::WindowCloseButtonHint));
        // close() returns false when the window ignores the close event; the key presses try the
        // other ways out.
        QVERIFY(!win.close());
        QTest::keyClick(&win, Qt::Key_Escape);
        QTest::keyClick(&win, Qt::Key_F4, Qt::AltModifier);
        QCoreApplication::processEvents();
        QVERIFY(win.isVisible());
        // The window takes the progress step as a posted event, which Qt deletes after delivery,
        // so it must come from the heap.
        QCoreApplication::postEvent(&win, new TUpStateEvent(WM_UPSTATE, UpStateProgress, 42));
        QTRY_COMPARE(win.pro1->value(), 42);
    }

    // The end of the program never waits long for the check: neither for a server that hangs nor for a
    // hand-over the main window will never handle.
    void checkStopsAtExit_data() {
        QTest::addColumn<bool>("handOver");
        QTest::newRow("server hangs") << false;
        QTest::newRow("hand-over waiting") << true;
    }
    void checkStopsAtExit() {
        QFETCH(bool, handOver);
        TUpdateClient c(KeyHex());
        QVERIFY(c.Start());
        // Turns null when the thread object is deleted, which is what the last check relies on.
        const QPointer<TUpdateThread> thread = c.f.UpdateCheck();
        const size_t before = c.f.server.RequestCount();
        if (handOver)
            c.f.server.ScriptReplies("client.aspx", {"http://a.example/update.zip`"});
        else
            c.f.server.ScriptHang("client.aspx");
        thread->CheckNow();
        QVERIFY(c.f.server.WaitForRequests(before + 1, 5000));
        if (handOver) {
            // No event is handled from here on, so the offer stays queued.
            for (int i = 0; i < 500 && !thread->HandingOver(); ++i)
                QThread::msleep(10);
            QVERIFY(thread->HandingOver());
        }
        // Has to stop and delete the thread while it still waits for the server or for the main
        // window.
        c.f.Destroy();
        QVERIFY(thread.isNull());
    }
};

QTEST_MAIN(TestUpdateFlow)
#include "TestUpdateFlow.moc"

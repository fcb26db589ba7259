#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class TDownIdHttp;

// A program package smaller than this is an error page saved instead of the package.
inline constexpr qint64 MinProgramPackageBytes = 102400;

// The description of one offer.
struct TUpDateInfo {
    bool isplayer = false;
    QString PlayerUrl;
    bool isforce = false;
    quint32 Playercrc = 0;
    bool isupdate = false;
    QString UpdateUrl;
    quint32 Updatecrc = 0;
};

enum class TUpdateDecision {
    Install,            // download, check and hand over to the updater
    TellNoKey,          // no usable signature key: nothing downloaded could be trusted
    TellPackageManaged, // the package manager owns the program's files
};
// Whether an offer may be installed here, given the --update-key text and the kind of install.
TUpdateDecision DecideUpdate(const QString& updateKey, bool packageManaged);

enum class TInstallRecovery {
    None,        // no install was cut short
    UpdaterBusy, // the folder's updater still runs and finishes it itself
    RolledBack,  // the folder holds one whole version again (the old one, or the new one when the old was lost)
    Failed,      // neither could be made whole; the backup is set aside, so it blocks nothing
};
// At the client's start: an install the updater did not finish (it was killed, the machine went down) is rolled
// back from its backup, so the folder holds one whole version. Costs one look at the backup folder's name when
// there is nothing to do.
TInstallRecovery RecoverInterruptedInstall(const QString& appDir, const QString& exeName, const QString& updateKey);
// A client the updater started after an install says it is up, once its first window is; without that word the
// updater puts the old version back.
void ReportClientStarted(const QString& appDir);

// Runs the downloads of one offer in order and reports each step by UpState: the program package into
// AppDir()/update.zip, then the updater package unpacked into AppDir().
class TAutoUpdate final : public QObject {
    Q_OBJECT
public:
    // How long the destructor waits for a download it stopped.
    static constexpr int StopWaitMs = 2000;

    TAutoUpdate(std::unique_ptr<TUpDateInfo> upInfo, const QByteArray& signatureKey, QObject* parent = nullptr);
    ~TAutoUpdate() override;
    Q_DISABLE_COPY_MOVE(TAutoUpdate)

    void StartWork();
    void MainDownloadDone();
    void UpdaterDownloadDone();

    const std::unique_ptr<TUpDateInfo> _upInfo;
    QString FFileVersion;
    QPointer<TDownIdHttp> objdown;
    // What the last download that failed at the proxy said.
    QString sProxyFault;

signals:
    // A step of the offer (a TUpState) and, for progress, the percent; always delivered through the event loop,
    // never from inside a call into this object.
    void UpState(int wParam, qint64 lParam);

protected:
    // The downloads' progress arrives as their WM_UPSTATE events.
    bool event(QEvent* event) override;

private:
    void StartDownload(const QString& url, const QString& path, quint32 crc, qint8 unzip, void (TAutoUpdate::*done)());
    void Post(int wParam);

    const QByteArray key;
};

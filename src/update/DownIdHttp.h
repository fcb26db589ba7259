#pragma once

#include "platform/HttpClient.h"
#include "update/UpdateSignature.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <optional>

// Percent of total, rounded to the nearest integer with halves going to the even neighbour; 0..100.
int ProgressPercent(qint64 received, qint64 total);

// One download on its own thread: the address (or, with BRef, the address a link names) into the file SaveDir,
// progress posted to msghandle as TUpStateEvent(WinMsg, 2, percent). Connect the end handler to finished()
// before calling start(); it reads iStat and _SavePath.
class TDownIdHttp final : public QThread {
    Q_OBJECT
public:
    // Large enough for any package we ship, small enough that a runaway reply cannot fill the memory.
    static constexpr qint64 MaxPackageBytes = 256LL * 1024 * 1024;
    static constexpr qint64 MaxLinkBytes = 64 * 1024;
    static constexpr int ConnectTimeoutMs = 10000;
    static constexpr int MaxRedirects = 5;
    static constexpr int DefaultStallTimeoutMs = 120000;
    // No byte for this long fails the download; tests shorten it.
    static std::atomic<int> StallTimeoutMs;
    // Called on the download thread with the saved file's path once the package is checked; tests change the
    // file there to show that what is unpacked is what was checked.
    static std::function<void(const QString& savedPath)> CheckedHook;

    // bUnZip: 0 unpack when the file name ends in ".zip", 1 keep the file, 2 unpack into its folder.
    // bExec is kept for the record; nothing here launches a downloaded file.
    TDownIdHttp(QObject* msghandle, const QString& strurl, const QString& SaveDir, bool BRef, int WinMsg,
                quint32 CrcCode, qint8 bUnZip, bool bExec);
    ~TDownIdHttp() override;
    Q_DISABLE_COPY_MOVE(TDownIdHttp)

    // With a key, the package's signed manifest is fetched from the address + ".sig" before the package and kept
    // beside the file; a missing or wrong one, one for another file or a package that does not match it leaves
    // neither file, sets iStat to -1 and bBadSignature. A version that is not newer than installed (when given)
    // does the same with bNotNewer instead, and the package is never downloaded.
    void SetSignatureKey(const QByteArray& publicKey, const QString& installed = {}) {
        signatureKey = publicKey;
        installedVersion = installed;
    }
    // Asks the download to stop: the transfer aborts and nothing is posted from now on.
    void Stop();

    const QString _strurl;
    const QString _SavePath;
    const qint8 _bUnZip;
    const bool _bExec;
    const bool _BRef;
    const quint32 _CrcCode;
    const int _WinMsg;
    qint64 iallsize = 0;
    QObject* const _msghandle;
    // 0 at start, 1 once a link was resolved, 2 done, -1 failed (bad link, checksum or signature).
    std::atomic<int> iStat{0};
    std::atomic<bool> bBadSignature{false};
    std::atomic<bool> bNotNewer{false};
    // What the user is told when a fetch of this download failed at the proxy; written before the thread ends.
    QString sProxyFault;

protected:
    void run() override;

private:
    void Execute();
    // The package's manifest when it verifies, names this file and a newer version; its text is kept. arrived
    // tells whether the server sent anything at all.
    std::optional<TUpdateManifest> FetchManifest(const QString& address, bool& arrived);
    // The download is refused for its manifest: nothing of it stays on disk.
    void Refuse();
    // Performs one fetch of the download and keeps what a failure at the proxy says.
    THttpResponse Fetch(const THttpRequest& request);
    void HttpWork(qint64 received, qint64 total);
    void Post(int wParam, qint64 lParam);

    QByteArray signatureKey;
    QString installedVersion;
    QByteArray manifestText;
    std::atomic<bool> bStop{false};
    QMutex postMutex; // every post happens under it, so Stop() is a barrier
    int lastPercent = -1;
};

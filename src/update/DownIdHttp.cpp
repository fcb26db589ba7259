#include "update/DownIdHttp.h"

#include "core/Global.h"
#include "core/NetProxy.h"
#include "platform/HttpClient.h"
#include "update/Crc32.h"
#include "update/SafeUnzip.h"
#include "update/UpdateEvents.h"
#include "update/UpdateFiles.h"
#include "update/UpdateSignature.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

std::atomic<int> TDownIdHttp::StallTimeoutMs{TDownIdHttp::DefaultStallTimeoutMs};
std::function<void(const QString&)> TDownIdHttp::CheckedHook;

namespace {

bool IsHttpAddress(const QString& address) {
    return address.toLower().startsWith(QStringLiteral("http://"));
}

bool WriteWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

int ProgressPercent(qint64 received, qint64 total) {
    if (total <= 0 || received <= 0)
        return 0;
    if (received >= total)
        return 100;
    // Integer arithmetic keeps the halfway case exact.
    const qint64 scaled = received * 100;
    qint64 percent = scaled / total;
    const qint64 twiceRest = (scaled % total) * 2;
    if (twiceRest > total || (twiceRest == total && percent % 2 == 1))
        ++percent;
    return static_cast<int>(percent);
}

TDownIdHttp::TDownIdHttp(QObject* msghandle, const QString& strurl, const QString& SaveDir, bool BRef, int WinMsg,
                         quint32 CrcCode, qint8 bUnZip, bool bExec)
    : _strurl(strurl), _SavePath(SaveDir), _bUnZip(bUnZip), _bExec(bExec), _BRef(BRef), _CrcCode(CrcCode),
      _WinMsg(WinMsg), _msghandle(msghandle) {}

TDownIdHttp::~TDownIdHttp() {
    Stop();
    wait();
}

void TDownIdHttp::Stop() {
    QMutexLocker locker(&postMutex);
    bStop = true;
}

void TDownIdHttp::Post(int wParam, qint64 lParam) {
    QMutexLocker locker(&postMutex);
    if (bStop || !_msghandle)
        return;
    QCoreApplication::postEvent(_msghandle, new TUpStateEvent(_WinMsg, wParam, lParam));
}

void TDownIdHttp::HttpWork(qint64 received, qint64 total) {
    iallsize = total;
    // Without an announced size the bar waits for the end of the transfer.
    if (total <= 0)
        return;
    const int percent = ProgressPercent(received, total);
    if (percent == lastPercent)
        return;
    lastPercent = percent;
    Post(2, percent);
}

void TDownIdHttp::run() {
    Execute();
}

void TDownIdHttp::Execute() {
    THttpRequest request;
    request.connectTimeoutMs = ConnectTimeoutMs;
    request.stallTimeoutMs = StallTimeoutMs;
    request.maxRedirects = MaxRedirects;
    request.abandon = &bStop;

    QString address = _strurl;
    if (_BRef) {
        request.url = _strurl;
        request.maxBytes = MaxLinkBytes;
        const THttpResponse link = Fetch(request);
        const QString text = link.ok ? DecodeHttpText(link.body, link.contentType) : QString();
        if (!IsHttpAddress(text)) {
            iStat = -1;
            return;
        }
        iStat = 1;
        address = text;
    }
    if (address.isEmpty() || !IsHttpAddress(address))
        return;

    // The manifest first: a package whose manifest is forged, signed for another file or not newer is never
    // downloaded. One that cannot be fetched refuses the package only once that has arrived, so a package that
    // is not there either is told as a failed download.
    bool manifestArrived = false;
    const std::optional<TUpdateManifest> manifest =
        signatureKey.isEmpty() ? std::nullopt : FetchManifest(address, manifestArrived);
    if (bStop)
        return;
    if (manifestArrived && !manifest) {
        Refuse();
        return;
    }

    request.url = address;
    request.maxBytes = MaxPackageBytes;
    request.progress = [this](qint64 received, qint64 total) { HttpWork(received, total); };
    const THttpResponse reply = Fetch(request);
    if (bStop || !reply.ok)
        return;
    if (lastPercent != 100)
        Post(2, 100);
    // Everything below works on the bytes received, never on the file read back: what is checked is what is
    // kept and unpacked.
    const QByteArray& package = reply.body;
    if (!signatureKey.isEmpty() && (!manifest || !ManifestNamesPackage(*manifest, package))) {
        Refuse();
        return;
    }
    if (!WriteWhole(_SavePath, package))
        return;
    if (_CrcCode != 0 && Crc32Of(package) != _CrcCode) {
        iStat = -1;
        return;
    }
    // Kept beside the package for the updater, which checks the package again itself.
    if (manifest && !WriteWhole(_SavePath + SignatureSuffix(), manifestText)) {
        Refuse();
        return;
    }
    if (CheckedHook)
        CheckedHook(_SavePath);
    qint8 unzip = _bUnZip;
    if (unzip == 0) {
        const QString ext = TextAfterLast(QFileInfo(_SavePath).fileName(), u'.', QString());
        unzip = ext.compare(QStringLiteral("zip"), Qt::CaseInsensitive) == 0 ? 2 : 1;
    }
    if (bStop)
        return;
    if (unzip == 2) {
        if (!UnpackArchiveBytes(package, QFileInfo(_SavePath).absolutePath()).ok)
            return;
        QFile::remove(_SavePath);
        QFile::remove(_SavePath + SignatureSuffix());
    }
    if (bStop)
        return;
    iStat = 2;
}

THttpResponse TDownIdHttp::Fetch(const THttpRequest& request) {
    THttpResponse response = HttpPerform(request);
    if (response.proxyFault != TProxyFault::None)
        sProxyFault = ProxyFaultText(response);
    return response;
}

void TDownIdHttp::Refuse() {
    QFile::remove(_SavePath);
    QFile::remove(_SavePath + SignatureSuffix());
    if (!bNotNewer)
        bBadSignature = true;
    iStat = -1;
}

std::optional<TUpdateManifest> TDownIdHttp::FetchManifest(const QString& address, bool& arrived) {
    THttpRequest request;
    request.url = address + SignatureSuffix();
    request.connectTimeoutMs = ConnectTimeoutMs;
    request.stallTimeoutMs = StallTimeoutMs;
    request.maxRedirects = MaxRedirects;
    request.maxBytes = MaxManifestBytes;
    request.abandon = &bStop;
    const THttpResponse reply = Fetch(request);
    arrived = reply.ok;
    const std::optional<TUpdateManifest> manifest =
        reply.ok ? VerifyManifest(reply.body, signatureKey) : std::optional<TUpdateManifest>();
    // A manifest signed for another file (the updater package served as the program) is as bad as a forged one.
    if (!manifest || manifest->package != QFileInfo(_SavePath).fileName())
        return std::nullopt;
    // An older or the same version, signed or not, would roll the user back or install again what runs.
    if (!installedVersion.isEmpty() && CompareVersions(manifest->version, installedVersion) <= 0) {
        bNotNewer = true;
        return std::nullopt;
    }
    manifestText = reply.body;
    return manifest;
}

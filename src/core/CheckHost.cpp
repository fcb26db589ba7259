/*
 * Finds a server by asking the candidates for check.txt in turn, on a thread of its own. run()
 * fetches through HttpGetLines, which turns the reply bytes into text lines, and stops at the
 * first list that begins with "OK". Read UseHost and SLData only after the thread has finished,
 * since run() writes them without a lock.
 */
#include "core/CheckHost.h"

#include "platform/AnsiCodec.h"
#include "platform/HttpClient.h"
#include "platform/SplitText.h"

#include <QStringDecoder>

namespace {

// The old client relied on the system's connect time-out, about 21 s on its desktop systems.
constexpr int ProbeConnectTimeoutMs = 21000;
// Longest wait for each read of the probe's reply.
constexpr int ProbeReadLimitMs = 90000;

QString DecodeProbeBody(const QByteArray& body) {
    const bool utf16le = body.startsWith("\xFF\xFE");
    const bool utf16be = body.startsWith("\xFE\xFF");
    if (utf16le || utf16be) {
        QStringDecoder decoder(utf16le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return decoder.decode(body.mid(2));
    }
    if (body.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(body.mid(3));
    return FromAnsi(body);
}

} // namespace

bool HttpGetLines(const QString& url, QStringList& lines, const std::atomic<bool>* abandon) {
    THttpRequest request;
    request.url = url;
    request.userAgent = ProbeUserAgent;
    request.http10 = true;
    request.anyStatus = true;
    request.connectTimeoutMs = ProbeConnectTimeoutMs;
    request.stallTimeoutMs = ProbeReadLimitMs;
    request.abandon = abandon;
    const THttpResponse response = HttpPerform(request);
    if (!response.ok)
        return false;
    lines = SplitLines(DecodeProbeBody(response.body));
    return true;
}

TCheckHost::TCheckHost(const QString& sUrl) : SLHost(sUrl.split(u'|')) {}

void TCheckHost::run() {
    for (const QString& candidate : std::as_const(SLHost)) {
        if (bAbandon.load())
            return;
        // A failed GET leaves the list as it was, so the lines of the previous candidate must go
        // first.
        SLData.clear();
        // Set before the probe, so it names the candidate tried last even when that one fails or
        // its transfer is abandoned.
        UseHost = candidate;
        if (HttpGetLines(QStringLiteral("http://") + candidate + QStringLiteral("/check.txt"), SLData, &bAbandon) &&
            !SLData.isEmpty() && SLData.first() == QStringLiteral("OK"))
            return;
    }
}

#include "core/GetHttp.h"

#include "core/NetProxy.h"
#include "platform/HttpClient.h"
#include "platform/HttpEngine.h"

#include <QSet>
#include <QTimer>

#include <algorithm>

namespace {

// Connect time-out of every API request.
constexpr int ApiConnectTimeoutMs = 5000;

// No byte for this long fails an API request. ORVANE_STALL_LIMIT_MS shortens it for the fault tests, which
// cannot wait two minutes for a server that hangs.
int ApiStallLimitMs() {
    static const int limit = [] {
        bool ok = false;
        const int ms = qEnvironmentVariableIntValue("ORVANE_STALL_LIMIT_MS", &ok);
        return ok && ms > 0 ? ms : 120000;
    }();
    return limit;
}

bool IsReservedInQuery(char32_t c) {
    switch (c) {
    case U'*': case U'<': case U'>': case U'#': case U'%': case U'"': case U'{':
    case U'}': case U'|': case U'\\': case U'^': case U'[': case U']': case U'`':
        return true;
    default:
        return false;
    }
}

// Every request not yet deleted; only the main thread touches it.
QSet<TGetHttp*>& Live() {
    static QSet<TGetHttp*> live;
    return live;
}

bool IsHexDigit(char32_t c) {
    return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'F') || (c >= U'a' && c <= U'f');
}

// Writes the query text with every character escaped for which escape(c) holds; keepEscapes keeps a "%"
// that starts an escape already made.
template <typename Escape> QString EscapeQuery(const QString& text, Escape escape, bool keepEscapes) {
    static const char hex[] = "0123456789ABCDEF";
    // toUcs4 takes a surrogate pair as one character; a lone surrogate becomes U+FFFD.
    const QList<uint> chars = text.toUcs4();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        const bool madeEscape =
            keepEscapes && c == U'%' && i + 2 < chars.size() && IsHexDigit(chars[i + 1]) && IsHexDigit(chars[i + 2]);
        if (madeEscape || !escape(c)) {
            out += QChar(char16_t(c));
            continue;
        }
        const QByteArray utf8 = QString::fromUcs4(&c, 1).toUtf8();
        for (char b : utf8) {
            const auto v = static_cast<unsigned char>(b);
            out += u'%';
            out += QChar::fromLatin1(hex[v >> 4]);
            out += QChar::fromLatin1(hex[v & 0xF]);
        }
    }
    return out;
}

bool EscapedInUrl(char32_t c) {
    return c < 0x21 || c > 0x7F || IsReservedInQuery(c);
}

} // namespace

QString EncodeRequestUrl(const QString& url) {
    const qsizetype q = url.indexOf(u'?');
    if (q < 0)
        return url;
    return url.left(q + 1) + EscapeQuery(url.mid(q + 1), EscapedInUrl, true);
}

QString EncodeQueryText(const QString& text) {
    return EscapeQuery(
        text, [](char32_t c) { return EscapedInUrl(c) || c == U'&' || c == U'=' || c == U'+'; }, false);
}

QString BuildApiUrl(const QString& base, const QString& cmd, const QString& user, const QString& token,
                    const QString& surl) {
    QString url = base + QStringLiteral("http.aspx?action=") + cmd;
    if (cmd != QStringLiteral("loginIn"))
        url += QStringLiteral("&uid=") + user + QStringLiteral("&token=") + token;
    return url + u'&' + surl;
}

bool ActionChangesState(const QString& cmd) {
    static const QSet<QString> readOnly{
        QStringLiteral("getUserInfos"), QStringLiteral("getfavpro"),     QStringLiteral("getVcodeAndHoldMobilenum"),
        QStringLiteral("getSmsStatus"), QStringLiteral("getprolist"),    QStringLiteral("getfavlist"),
        QStringLiteral("getpayinfo"),   QStringLiteral("getRecvingInfo")};
    return !readOnly.contains(cmd);
}

TGetHttp::TGetHttp(const QString& cmd, const QString& surl, int isleep, QObject* owner)
    : _surl(surl), _isleep(isleep), APICMD(cmd) {
    Live().insert(this);
    if (owner != nullptr)
        connect(owner, &QObject::destroyed, this, &TGetHttp::Abandon);
}

TGetHttp::~TGetHttp() {
    Live().remove(this);
    if (requestId != 0)
        THttpEngine::Cancel(requestId);
}

void TGetHttp::Start() {
    if (bStarted || bAbandon)
        return;
    bStarted = true;
    if (_isleep <= 0) {
        Send();
        return;
    }
    sleepTimer = new QTimer(this);
    sleepTimer->setSingleShot(true);
    // A coarse timer may fire up to 5 % early; the delay is a lower bound.
    sleepTimer->setTimerType(Qt::PreciseTimer);
    connect(sleepTimer, &QTimer::timeout, this, &TGetHttp::Send);
    sleepTimer->start(_isleep);
}

void TGetHttp::Send() {
    if (bAbandon)
        return;
    THttpRequest request;
    request.url = _surl;
    request.connectTimeoutMs = ApiConnectTimeoutMs;
    request.stallTimeoutMs = std::max(StallLimitMs, ApiStallLimitMs());
    request.reuseConnection = !ActionChangesState(APICMD);
    requestId = THttpEngine::Submit(std::move(request), [this](THttpResponse&& response) {
        requestId = 0;
        if (response.ok)
            sRtn = DecodeHttpText(response.body, response.contentType);
        sProxyFault = ProxyFaultText(response);
        if (response.ok || !sProxyFault.isEmpty())
            NoteProxyFault(sProxyFault);
        emit Done(this);
        // Queued after every Done handler, so none of them can outlive the object's deletion.
        deleteLater();
    });
}

void TGetHttp::Abandon() {
    if (bAbandon)
        return;
    bAbandon = true;
    if (sleepTimer != nullptr)
        sleepTimer->stop();
    if (requestId != 0) {
        THttpEngine::Cancel(requestId);
        requestId = 0;
    }
    deleteLater();
}

void TGetHttp::AbandonAll() {
    const QList<TGetHttp*> live = Live().values();
    for (TGetHttp* request : live)
        request->Abandon();
}

bool TGetHttp::WaitAll(int timeoutMs) {
    AbandonAll();
    return THttpEngine::Shutdown(timeoutMs);
}

#include "core/GetHttp.h"

#include "platform/HttpClient.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QSet>

namespace {

// Connect time-out of every API request.
constexpr int ApiConnectTimeoutMs = 5000;

bool IsReservedInQuery(char32_t c) {
    switch (c) {
    case U'*': case U'<': case U'>': case U'#': case U'%': case U'"': case U'{':
    case U'}': case U'|': case U'\\': case U'^': case U'[': case U']': case U'`':
        return true;
    default:
        return false;
    }
}

QMutex& LiveLock() {
    static QMutex lock;
    return lock;
}

QSet<TGetHttp*>& Live() {
    static QSet<TGetHttp*> live;
    return live;
}

} // namespace

QString EncodeRequestUrl(const QString& url) {
    const qsizetype q = url.indexOf(u'?');
    if (q < 0)
        return url;
    QString out = url.left(q + 1);
    static const char hex[] = "0123456789ABCDEF";
    const QString query = url.mid(q + 1);
    // toUcs4 takes a surrogate pair as one character; a lone surrogate becomes U+FFFD.
    for (char32_t c : query.toUcs4()) {
        if (c >= 0x21 && c <= 0x7F && !IsReservedInQuery(c)) {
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

QString BuildApiUrl(const QString& base, const QString& cmd, const QString& user, const QString& token,
                    const QString& surl) {
    QString url = base + QStringLiteral("http.aspx?action=") + cmd;
    if (cmd != QStringLiteral("loginIn"))
        url += QStringLiteral("&uid=") + user + QStringLiteral("&token=") + token;
    return url + u'&' + surl;
}

TGetHttp::TGetHttp(const QString& cmd, const QString& surl, int isleep)
    : _surl(surl), _isleep(isleep), APICMD(cmd) {
    QMutexLocker locker(&LiveLock());
    Live().insert(this);
    // One queued hand-over runs every end-of-thread handler and only then schedules the delete;
    // two separate queued connections could let the delete overtake a handler.
    connect(this, &QThread::finished, this, [this] {
        emit Done(this);
        deleteLater();
    });
}

TGetHttp::~TGetHttp() {
    QMutexLocker locker(&LiveLock());
    Live().remove(this);
}

void TGetHttp::Abandon() { bAbandon.store(true); }

void TGetHttp::run() {
    if (_isleep > 0) {
        QDeadlineTimer deadline(_isleep);
        while (!deadline.hasExpired() && !bAbandon.load())
            msleep(static_cast<unsigned long>(qMin<qint64>(50, deadline.remainingTime())));
    }
    if (bAbandon.load())
        return;
    QString reply = HttpGetText(_surl, ApiConnectTimeoutMs, &bAbandon);
    if (!bAbandon.load())
        sRtn = reply;
}

void TGetHttp::AbandonAll() {
    QMutexLocker locker(&LiveLock());
    for (TGetHttp* t : Live())
        t->Abandon();
}

bool TGetHttp::WaitAll(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        QList<TGetHttp*> running;
        {
            QMutexLocker locker(&LiveLock());
            for (TGetHttp* t : Live())
                if (t->isRunning())
                    running << t;
        }
        if (running.isEmpty())
            return true;
        if (deadline.hasExpired())
            return false;
        running.first()->wait(QDeadlineTimer(qMin<qint64>(50, deadline.remainingTime())));
    }
}

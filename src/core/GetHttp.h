#pragma once

#include <QString>
#include <QThread>
#include <atomic>

// Escapes the query of a request URL: everything after the first "?" except printable ASCII
// outside the fourteen reserved characters becomes UTF-8 percent-escapes; the part before "?"
// stays as it is.
QString EncodeRequestUrl(const QString& url);

// base + "http.aspx?action=" + cmd [+ "&uid=" + user + "&token=" + token] + "&" + surl, unencoded.
// The login carries no uid/token pair of its own.
QString BuildApiUrl(const QString& base, const QString& cmd, const QString& user, const QString& token,
                    const QString& surl);

// One GET on its own thread. When it has ended, Done is emitted on the main thread and the object
// frees itself right after; a creator connects Done with its own receiver as context before start().
class TGetHttp final : public QThread {
    Q_OBJECT
public:
    TGetHttp(const QString& cmd, const QString& surl, int isleep);
    ~TGetHttp() override;
    Q_DISABLE_COPY_MOVE(TGetHttp)

    // Stops the transfer at once and marks the reply as one nobody may handle.
    void Abandon();
    bool Abandoned() const { return bAbandon.load(); }

    QString _surl;
    int _isleep = 0;
    QString sRtn;
    QString APICMD;

    // At program end: abandon every request still running, then wait for them a bounded time.
    static void AbandonAll();
    static bool WaitAll(int timeoutMs);

signals:
    // The end-of-thread event, delivered on the thread that created the request.
    void Done(TGetHttp* request);

protected:
    void run() override;

private:
    std::atomic<bool> bAbandon{false};
};

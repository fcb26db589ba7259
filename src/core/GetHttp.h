#pragma once

#include <QObject>
#include <QString>

class QTimer;

// Escapes the query of a request URL: everything after the first "?" except printable ASCII
// outside the fourteen reserved characters becomes UTF-8 percent-escapes; the part before "?"
// stays as it is. A "%" with two hexadecimal digits after it is an escape made by EncodeQueryText
// and is kept, so a value encoded first reaches the server as it was typed.
QString EncodeRequestUrl(const QString& url);

// One typed value for a query, escaped by the rule of EncodeRequestUrl and, besides, "&", "=" and "+":
// left bare, these would split the value into pairs or turn into a blank at the server. A value that
// needs none of them comes out as EncodeRequestUrl would write it.
QString EncodeQueryText(const QString& text);

// base + "http.aspx?action=" + cmd [+ "&uid=" + user + "&token=" + token] + "&" + surl, unencoded.
// The login carries no uid/token pair of its own.
QString BuildApiUrl(const QString& base, const QString& cmd, const QString& user, const QString& token,
                    const QString& surl);

// True for actions that change state at the server; they get a fresh connection, because libcurl
// silently re-sends a request whose reused connection died, and a rented number must never be rented twice.
// Unknown actions count as changing state.
bool ActionChangesState(const QString& cmd);

// One API GET, handed to the request engine. Done is emitted on the main thread and the object frees itself
// once every Done handler has returned. A creator connects Done with its own receiver as context, then calls
// Start(). Every member is used on the main thread only.
class TGetHttp final : public QObject {
    Q_OBJECT
public:
    // owner: when it is destroyed first, the request is abandoned and Done is never emitted. May be nullptr.
    TGetHttp(const QString& cmd, const QString& surl, int isleep, QObject* owner = nullptr);
    ~TGetHttp() override;
    Q_DISABLE_COPY_MOVE(TGetHttp)

    // Hands the request to the engine; with _isleep > 0 after a main-thread timer of that many milliseconds.
    void Start();
    // Removes the transfer at once; Done is never emitted; the object deletes itself later.
    void Abandon();
    bool Abandoned() const { return bAbandon; }

    QString _surl;
    int _isleep = 0;
    QString sRtn;
    QString APICMD;
    // What the user is told when the request failed at the proxy (ProxyFaultText); empty otherwise.
    QString sProxyFault;
    // No byte for this long fails the request, but never sooner than the general stall limit; 0: the general limit.
    // Set before Start().
    int StallLimitMs = 0;

    // At program end: abandon every request still pending.
    static void AbandonAll();
    // Then stop the engine, waiting at most timeoutMs; true when it has let go of everything.
    static bool WaitAll(int timeoutMs);

signals:
    void Done(TGetHttp* request);

private:
    void Send();

    QTimer* sleepTimer = nullptr;
    quint64 requestId = 0;
    bool bStarted = false;
    bool bAbandon = false;
};

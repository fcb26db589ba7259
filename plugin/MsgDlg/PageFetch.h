#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>

// What one page fetch gave: the decoded text and whether it is HTML, or ok false on any failure.
struct TPageReply {
    bool ok = false;
    bool html = false;
    QString text;
};

// Only plain http:// addresses with a host are fetched; the page view never reads files or other schemes.
bool IsHttpAddress(const QString& url);

// Body as text, by the client's own rules: the charset the Content-Type names, else the page's meta charset, else
// a byte-order mark, else UTF-8 when the bytes are valid UTF-8, else GBK. "gb2312" is read as GBK.
QString DecodePageText(const QByteArray& body, const QByteArray& contentType);

// One plain GET on the calling thread (never the GUI thread). Redirects are followed to http:// only; a status
// outside 200-299, a page over the size cap or a set abandon flag count as failure.
TPageReply FetchPage(const QString& url, const std::atomic<bool>& abandon);

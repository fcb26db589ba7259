#pragma once

#include <QString>

#include <optional>

// The hand-over record of one offer of "client.aspx".
struct TGetUpInfo {
    QString DownUrl; // the new program package; empty when the reply gave none
    QString UpUrl;   // the updater package; empty when the reply gave none
};

// The check address up to "&u=": host is the server's base address ending in "/".
QString UpdateCheckHost(const QString& host, const QString& ver, const QString& stype);
// The address of one check: the updater's version goes last, empty when there is no updater.
QString UpdateCheckUrl(const QString& checkHost, const QString& updaterVersion);

// An offer when the reply has at least two backquote-separated fields; nothing otherwise. A field becomes an
// address only when it holds "http://" somewhere.
std::optional<TGetUpInfo> ParseUpdateReply(const QString& reply);

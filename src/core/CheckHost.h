#pragma once

#include <QStringList>
#include <QThread>
#include <atomic>

// User-Agent of the server probe.
inline constexpr auto ProbeUserAgent = "Mozilla/5.0 (Windows NT 6.1; rv:2.0) Gecko/20100101 Firefox/4.0";

// One HTTP/1.0 GET; a complete response of any status loads its body, split into lines, into lines.
// abandon, when set, stops the transfer.
bool HttpGetLines(const QString& url, QStringList& lines, const std::atomic<bool>* abandon = nullptr);

// Probes the candidate servers in order and keeps the first whose check.txt starts with the line
// "OK"; with none answering, the last candidate stays chosen.
class TCheckHost final : public QThread {
    Q_OBJECT
public:
    // sUrl: the candidates separated by "|". The creator connects finished, then calls start().
    explicit TCheckHost(const QString& sUrl);
    Q_DISABLE_COPY_MOVE(TCheckHost)
    ~TCheckHost() override = default;

    void Abandon() { bAbandon.store(true); }

    QStringList SLHost;
    QStringList SLData;
    QString UseHost;

protected:
    void run() override;

private:
    std::atomic<bool> bAbandon{false};
};

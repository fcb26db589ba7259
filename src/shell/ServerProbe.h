#pragma once

#include <QObject>
#include <QPointer>

class TAppContext;
class TCheckHost;

// Chooses the server at the start: the candidates are probed on a thread of their own, and the one the probe keeps
// becomes the context's ApiBaseUrl. A probe still running when this is destroyed is abandoned and waited for a
// bounded time; one that does not end then is left to the end of the process.
class TServerProbe final : public QObject {
    Q_OBJECT
public:
    explicit TServerProbe(TAppContext& context, QObject* parent = nullptr);
    ~TServerProbe() override;
    Q_DISABLE_COPY_MOVE(TServerProbe)

    // Probes the candidates, separated by "|"; Chosen follows once the context's ApiBaseUrl is set.
    void Start(const QString& servers);
    bool Running() const { return !probe.isNull(); }
    // Asks a probe under way to stop early, as the end of the program does.
    void Abandon();

signals:
    void Chosen();

private:
    TAppContext& ctx;
    QPointer<TCheckHost> probe;
};

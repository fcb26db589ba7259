#include "shell/ServerProbe.h"

#include "core/AppContext.h"
#include "core/CheckHost.h"

namespace {

// How long the end of the program waits for an abandoned probe.
constexpr int ExitWaitMs = 2000;

} // namespace

TServerProbe::TServerProbe(TAppContext& context, QObject* parent) : QObject(parent), ctx(context) {}

TServerProbe::~TServerProbe() {
    Abandon();
    // The end handler dies with this object, so a finished probe is freed here.
    if (probe && probe->wait(ExitWaitMs))
        delete probe.data();
}

void TServerProbe::Start(const QString& servers) {
    auto* thread = new TCheckHost(servers);
    probe = thread;
    // One hand-over handles the end and then frees the probe, so the free can never come first.
    connect(thread, &QThread::finished, this, [this, thread] {
        if (probe == thread) {
            probe = nullptr;
            ctx.ApiBaseUrl = QStringLiteral("http://") + thread->UseHost + u'/';
            emit Chosen();
        }
        thread->deleteLater();
    });
    thread->start();
}

void TServerProbe::Abandon() {
    if (probe)
        probe->Abandon();
}

// orvane-demo-server: runs the demo service until it is killed, for trying the client by hand.
#include "DemoActions.h"
#include "DemoPages.h"
#include "DemoServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Room for several hundred polling clients, each keeping its connection open between polls.
constexpr int DefaultThreads = 512;

void Usage() {
    std::fprintf(stderr,
                 "usage: orvane-demo-server --port N [--host 127.0.0.1] [--web-key K] [--threads N]\n"
                 "       --port 0 picks a free port\n"
                 "       --web-key sets the key of the logged-in web links (default %s)\n"
                 "       --threads sets the handler threads; each open client connection holds one (default %d)\n",
                 DefaultDemoWebKey, DefaultThreads);
}

} // namespace

int main(int argc, char** argv) {
    int port = -1;
    std::string host = "127.0.0.1";
    std::string webKey = DefaultDemoWebKey;
    int threads = DefaultThreads;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--port" || arg == "--host" || arg == "--web-key" || arg == "--threads") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--host") {
                host = value;
                continue;
            }
            if (arg == "--web-key") {
                webKey = value;
                continue;
            }
            char* end = nullptr;
            const long parsed = std::strtol(value.c_str(), &end, 10);
            if (arg == "--threads") {
                if (end == value.c_str() || *end != '\0' || parsed < 1 || parsed > 4096) {
                    std::fprintf(stderr, "orvane-demo-server: bad thread count %s\n", value.c_str());
                    return 2;
                }
                threads = static_cast<int>(parsed);
                continue;
            }
            if (end == value.c_str() || *end != '\0' || parsed < 0 || parsed > 65535) {
                std::fprintf(stderr, "orvane-demo-server: bad port %s\n", value.c_str());
                return 2;
            }
            port = static_cast<int>(parsed);
        } else if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        } else {
            Usage();
            return 2;
        }
    }
    if (port < 0) {
        Usage();
        return 2;
    }

    // The server's threads inherit this mask, so the signals reach only the sigwait below.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    TDemoServer server;
    server.SetWebKey(webKey);
    server.SetHandlerThreads(threads);
    const int bound = server.Start(port, host);
    if (bound < 0) {
        std::fprintf(stderr, "orvane-demo-server: cannot listen on %s port %d\n", host.c_str(), port);
        return 1;
    }
    std::printf("Orvane demo service: %s\n", server.BaseUrl().c_str());
    std::printf("Port: %d\n", bound);
    std::printf("Demo account: %s / %s\n", TDemoModel::DemoUser, TDemoModel::DemoPassword);
    std::printf("Locked account: %s / %s\n", TDemoModel::LockedUser, TDemoModel::LockedPassword);
    // The order numbers of payments already made to the payees, for trying "在线充值".
    for (const auto& [order, payment] : DemoPayments()) {
        std::printf("Demo payment: %s %s, %s yuan\n", payment.paytype == 1 ? "Alipay" : "Tenpay", order.c_str(),
                    FormatDemoNumber(payment.amount).c_str());
    }
    std::printf("Client: orvane --servers \"%s:%d\"\n", host == "0.0.0.0" ? "127.0.0.1" : host.c_str(), bound);
    std::fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    server.Stop();
    return 0;
}

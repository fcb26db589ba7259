// orvane-demo-server: runs the demo service until it is killed, for trying the client by hand.
#include "DemoActions.h"
#include "DemoPages.h"
#include "DemoServer.h"
#include "DemoUpdates.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace {

// Room for several hundred polling clients, each keeping its connection open between polls.
constexpr int DefaultThreads = 512;

// Goes to stderr, even for --help, so that stdout carries only results. The arguments after the
// text must keep the order of its placeholders: web key, thread count, update version.
void Usage() {
    std::fprintf(stderr,
                 "usage: orvane-demo-server --port N [--host 127.0.0.1] [--web-key K] [--threads N]\n"
                 "       --port 0 picks a free port\n"
                 "       --web-key sets the key of the logged-in web links (default %s)\n"
                 "       --threads sets the handler threads; each open client connection holds one (default %d)\n"
                 "       [--request-log FILE] appends \"METHOD target\" to FILE for every request\n"
                 "       [--offer-update DIR [--update-version V]] [--update-seed HEX]\n"
                 "       --offer-update offers the files of DIR (at least the client \"orvane\") as version V\n"
                 "         (default %s); the updater \"update\" comes from DIR, else from beside this program\n"
                 "       --update-seed sets the 64-hex-digit seed of the demo key the packages are signed with\n"
                 "       [--file-rate KIB] serves the packages at most KIB kibibytes a second, to watch a download\n"
                 "       [--late-replies MS] answers rents, releases and blacklistings MS milliseconds after they took\n"
                 "       effect, as a service under load does\n"
                 "usage: orvane-demo-server --print-update-key [--update-seed HEX]\n"
                 "       prints the public key of the update signatures, the client's --update-key, and exits\n",
                 DefaultDemoWebKey, DefaultThreads, DefaultDemoUpdateVersion);
}

// The updater of the build's application folder, the one beside this program.
std::string UpdaterBesideProgram() {
#ifdef _WIN32
    // Room for the longest path Windows can name, with its terminator.
    wchar_t path[32768];
    const DWORD size = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    // 0 means failure, and the full buffer size means the path was cut. Both give the empty
    // string, which BuildDemoPackagesFromFolder takes as no fallback.
    if (size == 0 || size >= std::size(path))
        return {};
    return (std::filesystem::path(path).parent_path() / "update.exe").string();
#else
    // With an error_code read_symlink does not throw; where the link cannot be read the result is
    // empty, and the offer goes without a fallback updater.
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : (self.parent_path() / "update").string();
#endif
}

#ifdef _WIN32
// Global because the console handler is passed no context of its own. main creates it before
// registering the handler and waits on it at the end.
HANDLE StopEvent = nullptr;

// Windows calls this on a separate thread, so it only sets the event and leaves the stopping to
// main. TRUE marks the event as handled; for Ctrl+C the default handler would otherwise end the
// process without server.Stop.
BOOL WINAPI ConsoleStop(DWORD) {
    SetEvent(StopEvent);
    return TRUE;
}
#endif

} // namespace

// Works in stages: read the arguments, set the key, build the offer, prepare the stop signal,
// start the server, print how to reach it, wait and stop. The exit code is 2 for bad arguments, 1
// when the packages cannot be built or the port cannot be opened, and 0 otherwise.
int main(int argc, char** argv) {
#ifdef _WIN32
    // Lines end in a bare line feed, as on Linux: what this prints is read by programs.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    // -1 means "not given", because 0 is a valid value that asks for a free port.
    int port = -1;
    std::string host = "127.0.0.1";
    std::string webKey = DefaultDemoWebKey;
    std::string requestLog;
    int threads = DefaultThreads;
    std::string offerDir;
    std::string updateVersion = DefaultDemoUpdateVersion;
    std::string updateSeed = DefaultDemoUpdateSeed;
    bool printUpdateKey = false;
    long fileRateKib = 0;
    long lateReplyMs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // An option with a value matches only when another argument follows. As the last word it
        // falls through to the final branch, which prints the usage and exits with 2.
        if ((arg == "--offer-update" || arg == "--update-version" || arg == "--update-seed") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--offer-update") {
                offerDir = value;
            } else if (arg == "--update-version") {
                updateVersion = value;
            } else {
                updateSeed = value;
            }
        } else if (arg == "--file-rate" && i + 1 < argc) {
            const std::string value = argv[++i];
            char* end = nullptr;
            fileRateKib = std::strtol(value.c_str(), &end, 10);
            // The first test catches a text without a number, the second a tail as in "12k". On
            // overflow strtol returns the largest or smallest long, which the range test refuses.
            // The upper limit is one gibibyte a second.
            if (end == value.c_str() || *end != '\0' || fileRateKib < 0 || fileRateKib > 1024 * 1024) {
                std::fprintf(stderr, "orvane-demo-server: bad file rate %s\n", value.c_str());
                return 2;
            }
        } else if (arg == "--late-replies" && i + 1 < argc) {
            const std::string value = argv[++i];
            char* end = nullptr;
            lateReplyMs = std::strtol(value.c_str(), &end, 10);
            // The limit is ten minutes, which also keeps the later cast to int within range.
            if (end == value.c_str() || *end != '\0' || lateReplyMs < 0 || lateReplyMs > 600000) {
                std::fprintf(stderr, "orvane-demo-server: bad late-reply delay %s\n", value.c_str());
                return 2;
            }
        } else if (arg == "--request-log" && i + 1 < argc) {
            requestLog = argv[++i];
        } else if (arg == "--print-update-key") {
            // Only noted here: the key is printed after the loop, so an --update-seed that follows
            // still counts.
            printUpdateKey = true;
        } else if ((arg == "--port" || arg == "--host" || arg == "--web-key" || arg == "--threads") && i + 1 < argc) {
            const std::string value = argv[++i];
            // The host and the web key are plain text and leave the branch before the number is
            // parsed; only --threads and --port get that far.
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
            // Unlike the thread count, 0 is allowed. The range is tested on the long, before the
            // cast to int.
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
    TDemoServer server;
    // The key comes from this seed, so it is set before UpdateKeyHex is read and before
    // OfferUpdate, which is passed neither key nor signature. The default seed takes the same way.
    if (!server.SetUpdateSeed(updateSeed)) {
        std::fprintf(stderr, "orvane-demo-server: the update seed must be 64 hexadecimal digits\n");
        return 2;
    }
    // The option counts kibibytes and the server is given bytes: 64 becomes 65536.
    server.SetFileRate(static_cast<std::int64_t>(fileRateKib) * 1024);
    // Stands before the port test, so the key can be printed without --port, and nothing else goes
    // to stdout.
    if (printUpdateKey) {
        std::printf("%s\n", server.UpdateKeyHex().c_str());
        return 0;
    }
    if (port < 0) {
        Usage();
        return 2;
    }
    if (!IsReleaseVersion(updateVersion)) {
        std::fprintf(stderr, "orvane-demo-server: bad update version %s\n", updateVersion.c_str());
        return 2;
    }
    size_t programBytes = 0;
    size_t updaterBytes = 0;
    if (!offerDir.empty()) {
        TDemoPackages packages;
        try {
            packages = BuildDemoPackagesFromFolder(offerDir, UpdaterBesideProgram());
        } catch (const std::exception& error) {
            std::fprintf(stderr, "orvane-demo-server: cannot build the update packages: %s\n", error.what());
            return 1;
        }
        // The sizes are taken before the archives are moved into the server, for the summary
        // printed after the start.
        programBytes = packages.programZip.size();
        updaterBytes = packages.updaterZip.size();
        server.OfferUpdate(updateVersion, std::move(packages.programZip), std::move(packages.updaterZip));
    }

#ifdef _WIN32
    // Ctrl+C, closing the console or the end of the session stop the service.
    StopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Registered once the event exists, since ConsoleStop may run from here on. The event stays
    // set, so a stop that comes before the wait is not lost.
    SetConsoleCtrlHandler(ConsoleStop, TRUE);
#else
    // The server's threads inherit this mask, so the signals reach only the sigwait below.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    // Must come before the server's threads are created, as a thread takes over the mask only at
    // its creation. A signal that arrives before sigwait stays pending and is picked up there.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
#endif

    // The settings are made before Start, so no request is answered with the defaults.
    server.SetWebKey(webKey);
    server.SetLateReplies(static_cast<int>(lateReplyMs));
    server.SetRequestLogFile(requestLog);
    server.SetHandlerThreads(threads);
    // The result is the port really bound, which differs from the requested one when that was 0; a
    // negative result means failure.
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
    if (!offerDir.empty()) {
        std::printf("Update offered: version %s, update.zip %zu bytes, ", updateVersion.c_str(), programBytes);
        // Zero bytes mean that neither the folder nor the fallback had an updater.
        if (updaterBytes > 0) {
            std::printf("up.zip %zu bytes\n", updaterBytes);
        } else {
            std::printf("no updater package\n");
        }
    }
    std::printf("Update key: %s\n", server.UpdateKeyHex().c_str());
    std::printf("Client: orvane --servers \"%s:%d\"\n", host == "0.0.0.0" ? "127.0.0.1" : host.c_str(), bound);
    // main blocks from here on, and output to a pipe or file is buffered: without the flush a
    // program waiting for the port would see nothing until the end.
    std::fflush(stdout);

#ifdef _WIN32
    WaitForSingleObject(StopEvent, INFINITE);
#else
    int received = 0;
    sigwait(&signals, &received);
#endif
    // Both waits lead here, so the server is stopped on the main thread and never inside a signal
    // handler.
    server.Stop();
    return 0;
}

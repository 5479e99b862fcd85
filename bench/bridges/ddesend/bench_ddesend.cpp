// ddesend against a running service, beside the DDE layer's own conversation of the same bytes
// (connect, initiate, poke of the same item and text, terminate, as bench_dde runs it), timed in
// the same run:
//  - BM_ddesend_sends_1k: 1,000 SendDDEMath calls of a 1 KB text; counters sends_per_s,
//    layer_conv_per_s and ratio (layer / library);
//  - BM_ddesend_send_starting_program: one call that has to start the program (the tests'
//    stand-in, which brings its service up at once and ends after the conversation); counters
//    start_send_ms, layer_conv_ms and ratio (library / layer).

#include "bridges/ddesend/ddesend.h"

#include <benchmark/benchmark.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/dde/DdeClient.h"
#include "platform/dde/DdeService.h"
#include "platform/dde/dde_frames.h"
#include "tests/platform/dde/dde_test_env.h"
#include "tests/support/build_paths.h"

namespace {

constexpr int kSends = 1000;
constexpr const char* kApp = "bench";

double seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The private runtime and settings folders, and the registry naming the stand-in program.
struct Environment {
    std::string dir;
    std::string report;
    Environment() {
        char tmpl[] = "/tmp/kelvo-ddesend-bench-XXXXXX";
        dir = ::mkdtemp(tmpl);
        report = dir + "/report";
        ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        std::filesystem::create_directories(dir + "/orvane");
        std::ofstream f(dir + "/orvane/registry.ini");
        f << "[Software\\Orvane\\DDE Services]\nCONNECT_TO=Kelvo\n"
          << "[Software\\Orvane\\Kelvo\\DDE Services]\nAPPNAME=" << kApp << "\n"
          << "EXEPATH=" << build_paths::target_file("ddesend_fake_program") << " " << report << " serve-0 " << kApp << "\n";
    }
    ~Environment() { std::filesystem::remove_all(dir); }
};

Environment& environment() {
    static Environment env;
    return env;
}

// A service dispatching on its own thread until destroyed.
class Service {
public:
    Service() : service_([](const std::string&, const std::string&) {}) {
        if (service_.listen(kApp) == dde::DdeService::Listen::Listening) thread_.emplace(service_);
    }
    bool running() const { return thread_.has_value(); }

private:
    dde::DdeService service_;
    std::optional<dde_test::DispatchThread> thread_;
};

// Seconds of `count` conversations of the DDE layer itself; negative when one failed.
double layerConversations(const std::string& data, int count) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        dde::DdeClient c;
        if (!c.connect(kApp) || c.initiate(kApp, dde::kTopic, 5000) != dde::DdeClient::Reply::Positive ||
            c.poke("BM_LAUNCH_TEXT", data, 5000) != dde::DdeClient::Reply::Positive || !c.terminate(5000))
            return -1;
    }
    return seconds(t0);
}

void BM_ddesend_sends_1k(benchmark::State& state) {
    environment();
    std::string data(1024, 'x');
    Service service;
    if (!service.running()) {
        state.SkipWithError("the service does not listen");
        return;
    }
    double library = 0, layer = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kSends; ++i)
            if (SendDDEMath(nullptr, 0, data.c_str()) != 0) {
                state.SkipWithError("a send failed");
                return;
            }
        library += seconds(t0);
        double l = layerConversations(data, kSends);
        if (l < 0) {
            state.SkipWithError("a conversation failed");
            return;
        }
        layer += l;
    }
    double n = static_cast<double>(state.iterations());
    state.counters["sends_per_s"] = kSends * n / library;
    state.counters["layer_conv_per_s"] = kSends * n / layer;
    state.counters["ratio"] = library / layer;
}
BENCHMARK(BM_ddesend_sends_1k)->Unit(benchmark::kMillisecond)->Iterations(3);

// Waits, 5 s at most, until the stand-in program of the last start has ended (it ends after its
// conversation).  Its pidfd becomes readable when it exits: the program was started detached,
// so the system's first process reaps it, which may be seconds later, and until then the
// process is a zombie that kill(pid, 0) still finds.
void awaitProgramEnd(const std::string& report) {
    pid_t pid = -1;
    std::ifstream f(report);
    for (std::string line; std::getline(f, line);)
        if (line.rfind("pid ", 0) == 0) pid = std::atoi(line.c_str() + 4);
    if (pid > 0) {
        if (const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); fd >= 0) {
            pollfd p{fd, POLLIN, 0};
            while (::poll(&p, 1, 5000) < 0 && errno == EINTR) {}
            ::close(fd);
        }
    }
    std::filesystem::remove(report);
}

void BM_ddesend_send_starting_program(benchmark::State& state) {
    Environment& env = environment();
    std::string data(1024, 'x');
    double library = 0, layer = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        int rc = SendDDEMath(nullptr, 0, data.c_str());
        library += seconds(t0);
        state.PauseTiming();
        awaitProgramEnd(env.report);
        state.ResumeTiming();
        if (rc != 0) {
            state.SkipWithError("the send that starts the program failed");
            return;
        }
        Service service;
        double l = service.running() ? layerConversations(data, 1) : -1;
        if (l < 0) {
            state.SkipWithError("a conversation failed");
            return;
        }
        layer += l;
    }
    double n = static_cast<double>(state.iterations());
    state.counters["start_send_ms"] = library * 1000 / n;
    state.counters["layer_conv_ms"] = layer * 1000 / n;
    state.counters["ratio"] = library / layer;
}
BENCHMARK(BM_ddesend_send_starting_program)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

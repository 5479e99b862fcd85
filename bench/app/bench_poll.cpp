// Reply throughput of the kernel poll (KKernelPoller): one statement of the scripted kernel that
// sends many PRINT replies, read from a kernel server through pollKernels, beside the same
// statement on the in-process link (whose replies arrive inside the evaluation).  Reported in
// replies per second each, with their ratio.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <string>

#include "app/KMainFrame.h"
#include "app/KKernelPoller.h"
#include "app/KWorksheetApp.h"
#include "app/KWorksheetWindow.h"
#include "document/tree/OutputSink.h"
#include "document/exec/WorksheetDocument.h"
#include "kernel_link/KKernelSession.h"
#include "bench/app/bench_kernel_runs.h"
#include "tests/support/build_paths.h"

namespace {

using bench_app::loopUntil;
using Clock = std::chrono::steady_clock;
constexpr int kReplies = 2000;

class CountingSink : public OutputSink {
public:
    void endOutput() override { done = true; }
    void resetOutput() override { done = true; }
    bool output(Dag, int) override {
        ++outputs;
        return true;
    }
    bool newTextInputRegion() override { return false; }
    int outputs = 0;
    bool done = false;
};

// Runs the event loop, blocked between events as the program's own loop is, until the
// condition holds.

// The statement "prints(1, 2, ..., n);".
std::string printsStatement(int n) {
    std::string s = "prints(";
    for (int i = 1; i <= n; ++i) s += (i > 1 ? "," : "") + std::to_string(i);
    return s + ");";
}

// Opens a worksheet on the host's current kernel settings, waits for its session, and answers
// the replies per second of one prints statement.
double repliesPerSecond(KWorksheetApp& app) {
    app.frame->frame_command(CommandId::New);
    WorksheetDocument* doc = activeWorksheetWindow()->document();
    loopUntil([doc] { return doc->evaluator()->session()->argumentsSent && doc->queueIsEmpty(); });
    CountingSink sink;
    const Clock::time_point begin = Clock::now();
    doc->executeInput(&sink, KString(printsStatement(kReplies).c_str()));
    loopUntil([&sink] { return sink.done; });
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    return sink.outputs / seconds;
}

void BM_poll_replies_kernsrv_vs_in_process(benchmark::State& state) {
    std::pair<double, double> rates;
    for (auto _ : state)
        rates = bench_app::measureInProcessAndServer("kelvo_bench_poll", build_paths::target_file("kl_script_kernel"), build_paths::target_file("kernsrv"),
                                                     repliesPerSecond);
    const auto [inProcess, server] = rates;
    state.counters["kernsrv_replies_per_s"] = server;
    state.counters["in_process_replies_per_s"] = inProcess;
    state.counters["in_process_to_kernsrv"] = server > 0 ? inProcess / server : 0;
}
BENCHMARK(BM_poll_replies_kernsrv_vs_in_process)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

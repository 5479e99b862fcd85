// Execute Worksheet over worksheets of one-line assignments ("a1:=1;" ... ), 2,000 and 20,000
// statements, on the program's shared in-process kernel and on a kernel server per worksheet,
// through the main frame's kernel poll as the program runs it; reported in statements per
// second and in seconds each.  Beside them, the latency of one trivial statement from Execute to
// its result (the median of 21 runs, in milliseconds).
// KELVO_BENCH_STATEMENTS (a comma-separated list of sizes) replaces the two sizes, e.g. "20"
// for a quick run.
//
// Measured (RelWithDebInfo, load average 3 to 5 on 8 shared cores, medians of 5 interleaved
// runs; statements per second in process / through kernsrv): 2,000 statements 6,490 / 1,220 and
// 20,000 statements 5,740 / 1,290 while every output that moved the view scrolled and painted
// the window at once (the scrolls took 16 % of the main thread) -> 11,920 / 2,140 and
// 11,880 / 2,220 with the scrolls of one pass of the event loop moving the pixels once and
// painting with the window's next paint.
//
// Under Xvfb (QT_QPA_PLATFORM=xcb) one statement through kernsrv took 6.1 ms against 1.6 ms
// offscreen: every action ends with a menu update, whose Paste tests asked the X11 clipboard
// for its formats a dozen times, each a round trip to the display server (7,772 GetSelectionOwner
// requests in a run of this benchmark with 5-statement sheets).  The clipboard's answers are now
// kept until it reports a change: five runs interleaved with the library before, KELVO_BENCH_
// STATEMENTS=2000, load 8 to 9, medians: one statement through kernsrv 6.13 -> 2.10 ms (in
// process 5.32 -> 2.28 ms); 2,000 statements through kernsrv 0.39 s before and 0.50 s after
// (5,174 and 4,008 a second; single runs spread 2,218 to 7,395 a second).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/KMainFrame.h"
#include "app/KWorksheetApp.h"
#include "app/KWorksheetWindow.h"
#include "document/exec/WorksheetDocument.h"
#include "document/tree/CommandId.h"
#include "kernel_link/KKernelSession.h"
#include "bench/app/bench_kernel_runs.h"
#include "bench/support/bench_env.h"
#include "tests/support/build_paths.h"

namespace {

using bench_app::loopUntil;
using Clock = std::chrono::steady_clock;
constexpr int kLatencyRuns = 21;

// Opens a worksheet of `count` assignments on the host's current kernel settings, waits for its
// session, runs Execute Worksheet and answers the seconds it took.
double executeSeconds(KWorksheetApp& app, int count) {
    app.frame->windows().open(bench_app::assignmentSheet(app, count, "a"));
    auto* window = activeWorksheetWindow();
    WorksheetDocument* doc = window->document();
    loopUntil([doc] { return doc->evaluator()->session()->argumentsSent && doc->queueIsEmpty(); });
    const Clock::time_point begin = Clock::now();
    app.frame->frame_command(CommandId::ExecuteWorksheet);
    loopUntil([doc] { return doc->queueIsEmpty() && !doc->computing(); });
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    doc->modified = false;
    window->close();
    return seconds;
}

// The median of kLatencyRuns Execute Worksheet runs of a one-statement worksheet, in ms.
double oneStatementMs(KWorksheetApp& app) {
    std::vector<double> ms;
    for (int i = 0; i < kLatencyRuns; ++i) ms.push_back(1000 * executeSeconds(app, 1));
    std::nth_element(ms.begin(), ms.begin() + ms.size() / 2, ms.end());
    return ms[ms.size() / 2];
}

struct Figures {
    std::vector<double> rates;   // statements per second, one per size
    double latencyMs = 0;
};

void BM_execute_worksheet_assignments(benchmark::State& state) {
    const std::vector<long> counts = bench_env::sizes("KELVO_BENCH_STATEMENTS", {2000, 20000});
    Figures inProcess, server;
    auto measure = [&counts](KWorksheetApp& app, Figures& out) {
        out.latencyMs = oneStatementMs(app);
        for (long n : counts) out.rates.push_back(double(n) / executeSeconds(app, int(n)));
    };
    for (auto _ : state) {
        inProcess = server = Figures{};
        bench_app::measureInProcessAndServer("kelvo_bench_execute", build_paths::target_file("platform_kernel"), build_paths::target_file("kernsrv"),
                                             [&](KWorksheetApp& app) {
                                                 measure(app, inProcess.rates.empty() && inProcess.latencyMs == 0
                                                                  ? inProcess
                                                                  : server);
                                                 return 0.0;
                                             });
    }
    for (std::size_t i = 0; i < counts.size(); ++i) {
        const std::string n = std::to_string(counts[i]);
        state.counters["in_process_" + n + "_statements_per_s"] = inProcess.rates[i];
        state.counters["kernsrv_" + n + "_statements_per_s"] = server.rates[i];
        // The same runs in seconds, the figure of the performance table's row.
        state.counters["in_process_" + n + "_seconds"] = double(counts[i]) / inProcess.rates[i];
        state.counters["kernsrv_" + n + "_seconds"] = double(counts[i]) / server.rates[i];
    }
    state.counters["in_process_one_statement_ms"] = inProcess.latencyMs;
    state.counters["kernsrv_one_statement_ms"] = server.latencyMs;
}
BENCHMARK(BM_execute_worksheet_assignments)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

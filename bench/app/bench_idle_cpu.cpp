// The processor time the program takes while it waits with nothing to do: a small worksheet of
// 10 groups open (offscreen), no kernel computing, nothing animating.  The program's own user and
// system time from /proc/self/stat over 10 s of its event loop, as a percentage of one core;
// then the same with a worksheet of 20,000 groups in its place, and with one of 2,000 groups
// after an Execute Worksheet of it has ended.  KELVO_BENCH_SMALL_GROUPS, KELVO_BENCH_GROUPS,
// KELVO_BENCH_EXECUTED_GROUPS and KELVO_BENCH_IDLE_SECONDS replace the sizes and the span (a
// quick run: "2", "20", "20" and "1").
//
// Measured (RelWithDebInfo, KELVO_BENCH_IDLE_SECONDS=30, load average 4 to 9 on 8 shared cores;
// small / 20,000 groups / after Execute Worksheet, percent of a core): 0.13 / 0.17 / 0.17 with
// a caret that blinked for ever, each tick counted as activity, so the idle handlers (the
// status bar's free memory: two reads of /proc/meminfo) ran twice a second -> 0.13 / 0.13 /
// 0.03 with a blink that stops ten seconds after the last input and wakes no idle handler.  A
// window opened just before the span still blinks through its first ten seconds; after that
// strace shows no wake-up at all.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app/KMainFrame.h"
#include "app/KWindowFrameCalls.h"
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

// User plus system time of this process so far, in seconds.
double processSeconds() {
    std::ifstream in("/proc/self/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command name (which may hold blanks) start after its ')'.
    std::istringstream rest(all.substr(all.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

// Opens a worksheet of `count` groups and waits until its session has started.
WorksheetDocument* openGroups(KWorksheetApp& app, int count) {
    app.frame->windows().open(bench_app::assignmentSheet(app, count, "b"));
    WorksheetDocument* doc = activeWorksheetWindow()->document();
    loopUntil([doc] { return doc->evaluator()->session()->argumentsSent && doc->queueIsEmpty(); });
    return doc;
}

// Runs the event loop for `seconds` and answers the share of one core the process took.
double idlePercent(int seconds) {
    const double cpuBefore = processSeconds();
    const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
    // A one-shot timer at the end wakes the loop; nothing else is asked of it.  The timer may
    // fire a little early (Qt lets a timer of seconds fire up to 5 % early), and an idle
    // program may have nothing else to wake it: a timer that fires before the end is started
    // again for the time left.
    bool over = false;
    struct EndTimer : Timer {
        bool* over;
        Clock::time_point end;
        EndTimer(bool* o, Clock::time_point e) : over(o), end(e) {}
        void Timeout() override {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) {
                *over = true;
                return;
            }
            setTimeout(static_cast<unsigned>(left));
            start();
        }
    } timer(&over, end);
    timer.setTimeout(static_cast<unsigned>(seconds * 1000));
    timer.start();
    loopUntil([&] { return over; });
    return 100 * (processSeconds() - cpuBefore) / seconds;
}

void BM_idle_cpu(benchmark::State& state) {
    const int count = static_cast<int>(bench_env::number("KELVO_BENCH_GROUPS", 20000));
    const int seconds = static_cast<int>(bench_env::number("KELVO_BENCH_IDLE_SECONDS", 10));
    const int small = static_cast<int>(bench_env::number("KELVO_BENCH_SMALL_GROUPS", 10));
    double idleSmall = 0, idle = 0, afterExecute = 0;
    const int executed = static_cast<int>(bench_env::number("KELVO_BENCH_EXECUTED_GROUPS", 2000));
    for (auto _ : state) {
        bool measured = false;
        bench_app::measureInProcessAndServer("kelvo_bench_idle", build_paths::target_file("platform_kernel"), build_paths::target_file("kernsrv"),
                                             [&](KWorksheetApp& app) {
                                                 if (measured) return 0.0;   // in process only
                                                 measured = true;
                                                 WorksheetDocument* doc = openGroups(app, small);
                                                 idleSmall = idlePercent(seconds);
                                                 doc->modified = false;
                                                 KWindowFrameCalls::activeWindow()->close();
                                                 doc = openGroups(app, count);
                                                 idle = idlePercent(seconds);
                                                 doc->modified = false;
                                                 KWindowFrameCalls::activeWindow()->close();
                                                 doc = openGroups(app, executed);
                                                 app.frame->frame_command(CommandId::ExecuteWorksheet);
                                                 loopUntil([doc] { return doc->queueIsEmpty() && !doc->computing(); });
                                                 afterExecute = idlePercent(seconds);
                                                 return 0.0;
                                             });
    }
    state.counters["small_groups"] = small;
    state.counters["idle_cpu_percent_small"] = idleSmall;
    state.counters["groups"] = count;
    state.counters["executed_groups"] = executed;
    state.counters["idle_cpu_percent"] = idle;
    state.counters["idle_cpu_percent_after_execute"] = afterExecute;
}
BENCHMARK(BM_idle_cpu)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

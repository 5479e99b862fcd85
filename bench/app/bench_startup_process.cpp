// Start-up of the worksheet program as a whole process (offscreen, "-nosplash", one new
// worksheet, ended as soon as its event loop runs) beside a Qt Widgets hello-world with an MDI
// child started the same way, interleaved A B A B, medians in ms and their ratio.
//
// Measured (RelWithDebInfo; 8 cores shared with seven other builds, each run pinned to 4 cores;
// before = the build without the changes below, its own libgui through LD_LIBRARY_PATH,
// interleaved with the new build and the hello-world, medians).  Load average 7.5 to 7.8, 21
// rounds: wall 312 -> 261 ms (CPU 313 -> 273 ms, minor faults 4,745 -> 4,034) against the
// hello-world's 126 ms, ratio 2.48 -> 2.08; 31 rounds right after: 354 -> 303 ms against 154 ms,
// 2.29 -> 1.97; this program unpinned right after: 299 ms against 124 ms, 2.42.  Under load 24
// to 31 earlier: 588 -> 543 ms against 194 ms, 3.0 -> 2.8.  Single runs spread 1.5x.  What
// changed: a window's back buffer is made at its first paint or
// drawing, at its last size, instead of at every resize (start-up resized windows 183 times
// and filled 19 MB of buffers; now 4 MB, one buffer per window that is drawn); the in-process
// kernel library (GiNaC, CLN, FLINT: a tenth of the process) loads on a thread of its own while
// the frame is built; a font that changes only its colour keeps the device's Qt font, and the
// 256 bar images share one device (their drawing 7 % -> 3.6 % of the process).  Left (perf):
// the dynamic loader at start 22 % (56 libraries), the splash window, which is made and drawn
// even with -nosplash, 8 % (most of it the first text's font set-up), the context bars 4 %, the
// palettes 5 %, the first paint of the frame 5 %.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Runs the program to its end; the wall time in ms, or a negative value when it failed.
double runOnce(const char* program, std::vector<std::string> args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program));
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void BM_startup_whole_process_vs_qt_hello(benchmark::State& state) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::filesystem::path config = std::filesystem::temp_directory_path() / "kelvo_bench_startup_process";
    std::filesystem::create_directories(config);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    std::vector<double> program, anchor;
    for (auto _ : state) {
        const double a = runOnce(BENCH_STARTUP_DRIVER, {"-nosplash"});
        const double b = runOnce(BENCH_QT_HELLO, {});
        if (a < 0 || b < 0) {
            state.SkipWithError("a start-up did not end well");
            break;
        }
        program.push_back(a);
        anchor.push_back(b);
    }
    state.counters["wkelvo_ms"] = median(program);
    state.counters["qt_hello_ms"] = median(anchor);
    state.counters["ratio"] = median(anchor) > 0 ? median(program) / median(anchor) : 0;
    std::filesystem::remove_all(config);
}
BENCHMARK(BM_startup_whole_process_vs_qt_hello)->Iterations(21)->Unit(benchmark::kMillisecond);

}  // namespace

// The EPS plot driver against gnuplot's `set terminal postscript eps color`: z = sin(x) cos(y)
// on n x n grids (50, 100, 200) over [-3, 3]^2 with hidden surfaces (gnuplot: `set hidden3d`),
// and a 2-D curve of 100,000 points.  Ours: plot_to_device with the plot device "ps" (reading
// the structure, rendering, the driver library, the file).  gnuplot: the whole process on a data
// file written beforehand.  The two run interleaved, one picture of each in turn, seven rounds
// (KELVO_BENCH_ROUNDS); after the runs the medians, their ratios (ours / gnuplot) and both file
// sizes are printed per case.

//
// Measured (callgrind, one 50 x 50 picture): 141.2 M instructions before the number and colour
// text were written by hand, 105.4 M after; the picture's text 48.3 M -> 13.8 M (std::to_chars
// 20.0 M and snprintf 12.2 M gone).  The 100,000-point curve 43.9 -> 21.8 ms (the old and new
// benchmark one after the other, load 13).  The EPS files are byte for byte the same.  Left: the
// hidden-surface sweep, 56 % of a surface picture's instructions before and 74 % after.
//
// The sweep's crossings of two hidden polygon spans returning before their lookups, and the span
// table's bounds widened without branches: processor time of one picture in process (the driver
// already loaded), the plot library before and after in alternating sets, medians, load 6.4:
// 14.91 -> 13.80 ms at 50 x 50, 64.58 -> 59.86 ms at 100 x 100, 279.5 -> 260.2 ms at 200 x 200;
// the EPS files are byte for byte the same.
//
// The picture's text written behind its header in one string with room reserved from the
// recorded counts, instead of a body grown by doubling and then copied behind the header: this
// benchmark's own process (perf stat --no-inherit, so without gnuplot) over three 200 x 200
// pictures, the driver before and after in turn, five runs each, medians, load 15: processor
// time 1,512 -> 1,397 ms, page faults 14,535 -> 10,234 (about 1,430 fewer a picture); the EPS
// files are byte for byte the same.  The ratios to gnuplot at load 15 (five runs of three
// rounds each, medians): 0.256 -> 0.215 at 50, 0.442 -> 0.435 at 100, 0.469 -> 0.501 at 200,
// single runs spreading 0.42 to 0.62 at 200 on both sides.
//
// Then the file handed to the output in pieces of 64 KB as it is written (no whole-file string),
// and the polygons written in batches while the sweep hands them over (their recorded lists no
// longer grow through the whole picture): this benchmark's own process over three 200 x 200
// pictures, page faults 9,728 -> 4,412 (about 1,770 fewer a picture); processor time, the driver
// before and after in turn, five runs each, medians: 1,207 -> 1,144 ms at load 9 to 13, 2,463 ->
// 1,921 ms at load 20 (the first step alone 2,245 ms); at 50 x 50 (nine pictures) 237 -> 242 ms
// at load 9 to 13 (written one by one as they came, the polygons cost 278 ms there).  The EPS
// files are byte for byte the same.  The ratios to gnuplot, seven runs of five rounds each
// interleaved, medians, load 19 to 22: 0.161 -> 0.147 at 50, 0.278 -> 0.272 at 100, 0.500 ->
// 0.364 at 200 (818.6 -> 544.4 ms).  Perf at 200, before -> after: the kernel clearing fresh
// pages 8.9 -> 5.8 %, memmove 7.2 -> 3.4 %; left: the sweep (the event queue's pop 12 %, the
// span table's insert 6 %, scheduling crossings 6 %), the recorded lines' growth 4.5 %.
//
// Profiled again at 100 x 100 (callgrind, plot_to_device alone): 414.1 M instructions.  The sweep
// 322.1 M without the output it hands over (the event queue's pops 64.1 M and inserts 38.2 M,
// scheduling crossings 28.6 M besides their inserts, the span table's block bounds 18.2 M); the
// picture's text 62.8 M (the batches of polygons written while the sweep runs 42.3 M, the rest at
// the end 20.5 M), of which 27.1 M is handing the 1,426,665 bytes to the byte writer, one call a
// byte.  Two builds of the same code run interleaved (seven runs each, load 11 to 13) read ratios
// of 0.37 to 0.50 (median 0.46) and 0.32 to 0.49 (median 0.39) at 100 x 100.
//
// The driver's text handed to the output buffer a piece at a time (plot_write_bytes) instead of
// one call a byte, a point's two numbers and its operator appended in one step, and the clipping
// ring kept from polygon to polygon: callgrind, plot_to_device alone, main's build before and
// this one after, 100.4 -> 92.8 M instructions at 50 x 50, 414.2 -> 384.1 M at 100 x 100,
// 1,717.0 -> 1,598.4 M at 200 x 200 (at 100 x 100 the byte writer's 27.1 M gone and the
// polygons' text 24.9 -> 21.1 M).  The EPS files are byte for byte the same.  Main's build and
// this one interleaved, five runs of five rounds each, medians of the runs' ratios, load 12 to
// 15: 0.263 -> 0.246 at 50, 0.362 -> 0.323 at 100, 0.357 -> 0.380 at 200; the processor time of
// this benchmark's own process at 100 x 100 (perf stat --no-inherit, five rounds, sixteen runs
// of each in turn, load 16) medians 554 and 570 ms, runs spreading 483 to 663 ms on both sides:
// at that load neither figure tells apart a change of 7 %.  Left, at 100 x 100: the sweep,
// 286,235 events (168,226 of them crossings): the event queue's pops 64.1 M (224 instructions a
// pop) and inserts 36.1 M (126 an insert), scheduling crossings 28.6 M, the span table's block
// bounds 18.2 M.  Another queue must hand out equal heights in the binary heap's order, which
// depends on the heap's whole history; none was tried.
//
// The sweep's own changes of the hidden-surface benchmark's round on the cost of each event
// (bench/plot/bench_hidden3d.cpp: the queue's keys compared as ordered integers, branches the
// compiler had made out of joined tests and choices taken out, the event loop choosing once by
// kind), which this picture shares; this driver's text is as it was.  The EPS files are byte for
// byte the same at 50 / 100 / 200.  Main's build and this one in turn, four runs each of 31
// rounds, medians of each run, load 3.4 to 4.9 (the last two runs slower for both): a picture
// 17.8 / 17.7 / 26.4 / 22.4 -> 17.3 / 17.5 / 25.9 / 27.6 ms at 50 x 50, ratios 0.475 / 0.488 /
// 0.626 / 0.562 -> 0.460 / 0.458 / 0.626 / 0.465; 67.8 / 67.9 / 72.2 / 103.4 -> 65.0 / 68.0 /
// 95.4 / 101.9 ms at 100 x 100, ratios 0.589 / 0.590 / 0.594 / 0.615 -> 0.568 / 0.553 / 0.585 /
// 0.611.  Neither size meets 0.4; the sweep is still most of a picture (the event queue's pop
// 16 % of the drawing process at 100 x 100, perf).
//
// The polygons' and the lines' text made on a thread of the EPS picture's own while the sweep
// goes on (the renderer's thread hands them over in batches of 4,096 points and emits the text;
// the lines' text, which follows every polygon, is kept to the end).  callgrind, plot_to_device,
// instructions on the renderer's thread, main's build before and this one after: 85.3 -> 78.8 M
// at 50 x 50 (the writer thread 6.5 M), 354.3 -> 328.1 M at 100 x 100 (26.0 M), 1,462.4 ->
// 1,357.6 M at 200 x 200 (103.6 M; a process's first picture); the number writer (25.1 M at 200)
// and the paths of the lines are off the renderer's thread, whose top functions are the sweep's
// as before (the event queue's pop 268.3 M, scheduling crossings 104.9 M, the queue's place
// 103.7 M, crossings 81.7 M, the span table's insert 75.7 M at 200).  The renderer waits for the
// writer thread only for the last batch (about 0.2 ms).  The recorded lines no longer grow
// through the whole picture (at 100 x 100 about 1 MB, each picture's copies in fresh pages):
// page faults of a picture in a process that has drawn before 33 / 269 / 131 -> 48 / 0 / 82 at
// 50 / 100 / 200 (the new ones at 50 the batches' text, fresh each picture).  The EPS files are
// byte for byte the same.  Main's build and this one in turn, five runs each of seven rounds,
// medians of the runs' ratios, load 2.7 to 3.2: 0.500 -> 0.473 at 50, 0.571 -> 0.554 at 100,
// 0.365 -> 0.361 at 200 (gnuplot 38 / 114 / 770 ms in these runs), the curve 0.412 -> 0.341;
// five more runs each at load 2.6 to 3.8: 0.452 -> 0.477, 0.577 -> 0.566, 0.365 -> 0.364, the
// curve 0.293 -> 0.308; the ten together 0.466 -> 0.475, 0.571 -> 0.557, 0.365 -> 0.362, 0.351 ->
// 0.333: below what runs this short tell apart.  Pictures of main's driver and this one
// alternating in one process (the same plot library), medians of the paired ratios, load 4.1 to
// 4.6, two sets: 0.979 / 0.982 at 50 (80 pairs each), 0.944 / 0.957 at 100 (40), 0.953 / 0.951
// at 200 (12).  On this machine single pictures at 50 x 50 take about 16 ms for stretches of a
// few hundred ms and about 24 ms for others, whichever the build.
//
// What the picture in process does that the SVG drawing process does not, besides the same sweep:
// its text was 6.9 M of its 85.3 M instructions at 50 x 50 (the SVG writer's 3.1 M) but about 4 %
// of its time (perf; it runs at a far higher rate than the sweep), and its file goes through a
// temporary that is flushed to the disk (fsync: 1.5 to 2 ms at 50 x 50, 3.6 ms at 100 x 100),
// renamed over the old file (which frees the old file's blocks: 0.6 / 1.2 ms) and whose folder is
// flushed (0.35 ms), while the SVG benchmark and gnuplot write theirs without; making the temporary
// looks through /tmp's 1,600 files for temporaries left behind (0.8 ms under strace, which slows
// system calls down).  Tried and dropped: the file opened and written on a thread of
// plot_to_device's own (medians 0.99 at 50 and at 100, 80 / 24 pictures in alternating processes);
// writeback started after each 64 KB written (sync_file_range: the fsync shorter, the next rename
// longer by as much, the file in several extents; 0.97 at 50, 1.10 at 100); the old file's cached
// pages dropped ahead of the rename (no change, the system calls timed alone).  Neither 50 nor 100
// meets 0.4: the sweep is over 85 % of the renderer's thread, and the file's flushes and rename 2.5
// to 3 ms of a 50 x 50 picture.
//
// The file system this is measured on (ext4 without a journal, mounted with `discard`) frees a
// file's blocks with a discard that the freeing call waits for: plot_to_device's rename over the
// old picture waited for the device (15 of 15 saves at 100 x 100, in the kernel's discard, by the
// scheduler's trace).  The replaced file is now held across the rename and closed on a thread of
// replace_file's own after the save (platform/os/replace_file.cpp), and the EPS picture writes its
// last batch itself instead of handing it to its writer thread.  Load 12 to 19 unless said (the
// machine shared with other builds and tests), runs pinned to two cores, each with a private /tmp:
// the commit of a 100 x 100 picture in this benchmark (strace, 21 saves each, quartiles) fsync 3.29
// / 5.07 / 7.48 -> 2.63 / 4.17 / 7.80 ms, rename 1.01 / 2.93 / 3.67 -> 0.04 / 0.05 / 0.06 ms, the
// folder's flush 0.83 / 1.88 / 4.44 -> 0.40 / 0.93 / 4.21 ms, the three together 7.47 / 9.86 /
// 16.68 -> 3.54 / 6.03 / 13.11 ms; the picture's end (endBatches), medians of 100 pictures, 0.61 ->
// 0.32 ms at 50 x 50 and 0.45 -> 0.29 ms at 100 x 100; plot_to_device alone, picture after picture
// into one file (160 each, blocks of 20 in turn), means 30.5 -> 26.1 ms at 50 x 50 and 79.5 -> 72.6
// ms at 100 x 100.  This benchmark, main's build and this one in turn, 74 runs each in eight sets
// (seven rounds a run, 21 in one set; load 6 to 17), medians of the runs' ratios: 0.236 -> 0.216 at
// 50, 0.298 -> 0.302 at 100 (pictures 83.8 / 80.8 ms, runs spreading 0.23 to 0.46 and 0.21 to
// 0.46), six runs at 200: 0.275 -> 0.280; gnuplot took 141 / 281 / 1,340 ms in these runs, 1.7 to
// 3.5 times its time on a quiet machine, so these ratios are far below the quiet machine's.  The
// two sets at load 6 to 10 alone: 0.251 -> 0.226 at 50 (18.5 / 17.6 ms), 0.347 -> 0.343 at 100
// (62.7 / 61.5 ms).  The EPS files are byte for byte the same at 10 / 20 / 50 / 100 / 200 for three
// surfaces.  The cases' files now go into a fresh folder each (CaseFolder): runs that wrote into a
// /tmp of 1,600 entries also paid for the search of that folder for temporaries left behind (about
// 0.4 ms a save at that size).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "bench/support/bench_env.h"
#include "plot/plot_device.h"
#include "tests/support/build_paths.h"
#include "tovu/errors.h"
#include "tovu/ifvars.h"
#include "tovu/parse_driver.h"

namespace {

constexpr int kCurvePoints = 100000;

double sample(int n, int i) { return -3 + 6.0 * i / (n - 1); }
double curveY(int i) { return std::sin(i * 0.001) * std::cos(i * 0.0003); }

// Case keys: n for an n x n surface, 0 for the curve.
std::string caseName(int n) { return n ? std::to_string(n) + " x " + std::to_string(n) : "curve 100000"; }

std::string structureText(int n) {
    std::ostringstream s;
    char v[40];
    if (n == 0) {
        s << "PLOT(CURVES([";
        for (int i = 0; i < kCurvePoints; ++i) {
            std::snprintf(v, sizeof v, "%s[%d,%.6f]", i ? "," : "", i, curveY(i));
            s << v;
        }
        s << "]));";
        return s.str();
    }
    s << "PLOT3D(GRID(-3..3, -3..3, [";
    for (int i = 0; i < n; ++i) {
        s << (i ? "," : "") << "[";
        for (int j = 0; j < n; ++j) {
            std::snprintf(v, sizeof v, "%s%.6f", j ? "," : "", std::sin(sample(n, i)) * std::cos(sample(n, j)));
            s << v;
        }
        s << "]";
    }
    s << "]), PROJECTION(60, 30, 1));";
    return s.str();
}

long fileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

struct Result {
    double seconds = 0;
    long bytes = 0;
};
std::map<int, Result> ours, theirs_;
const long kRounds = bench_env::number("KELVO_BENCH_ROUNDS", 7);

struct RatioPrinter {
    ~RatioPrinter() {
        if (ours.empty()) return;
        std::printf("\nEPS output, medians of %ld interleaved runs, time ratio kelvo / gnuplot (below 1: kelvo faster), file sizes\n",
                    kRounds);
        for (const auto& [n, o] : ours) {
            auto g = theirs_.find(n);
            if (g == theirs_.end() || g->second.seconds <= 0) continue;
            std::printf("  %-13s kelvo %8.1f ms %9ld bytes  gnuplot %8.1f ms %9ld bytes  ratio %.3f\n",
                        caseName(n).c_str(), o.seconds * 1e3, o.bytes, g->second.seconds * 1e3, g->second.bytes,
                        o.seconds / g->second.seconds);
        }
    }
} printer;

// A case's files (its data for gnuplot and both pictures) in a folder of its own, made fresh in
// /tmp and removed with what it holds after the case, so that two runs at once do not write over
// each other's files.
class CaseFolder {
public:
    CaseFolder() {
        char name[] = "/tmp/bench_eps_XXXXXX";
        if (::mkdtemp(name)) path_ = name;
    }
    ~CaseFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    CaseFolder(const CaseFolder&) = delete;
    CaseFolder& operator=(const CaseFolder&) = delete;
    bool made() const { return !path_.empty(); }
    std::string file(const char* stem, int n, const char* ext) const {
        return path_ + "/" + stem + "_" + std::to_string(n) + ext;
    }

private:
    std::string path_;
};

// The structure of case n parsed once; null when it does not parse.
Dag parsedStructure(int n) {
    const char* error = nullptr;
    Dag d = parse_text_full(structureText(n).c_str(), &error, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false);
    return d ? dag_op(d, 2) : nullptr;
}

void writeGnuplotData(int n, const std::string& data) {
    std::ofstream f(data);
    if (n == 0) {
        for (int i = 0; i < kCurvePoints; ++i) f << i << ' ' << curveY(i) << '\n';
        return;
    }
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            f << sample(n, i) << ' ' << sample(n, j) << ' ' << std::sin(sample(n, i)) * std::cos(sample(n, j)) << '\n';
        f << '\n';
    }
}

double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Both sides interleaved, one picture of ours and one gnuplot process in turn, kRounds rounds
// (KELVO_BENCH_ROUNDS); the medians and their ratio (counters kelvo_ms, gnuplot_ms, ratio).
void BM_eps_vs_gnuplot(benchmark::State& state) {
    tovu_start();
    plot_set_driver_folder((std::string(build_paths::data_dir()) + "/drivers").c_str());
    const int n = static_cast<int>(state.range(0));
    const Dag structure = parsedStructure(n);
    if (!structure) {
        state.SkipWithError("the structure does not parse");
        return;
    }
    const CaseFolder folder;
    if (!folder.made()) {
        state.SkipWithError("no folder for the case's files in /tmp");
        return;
    }
    InterfaceSettings s;
    std::snprintf(s.plotdevice, sizeof s.plotdevice, "ps");
    const std::string out = folder.file("kelvo", n, ".eps");
    std::snprintf(s.plotoutput, sizeof s.plotoutput, "%s", out.c_str());
    const std::string data = folder.file("gnuplot", n, ".dat"), theirOut = folder.file("gnuplot", n, ".eps");
    writeGnuplotData(n, data);
    const std::string command = "gnuplot -e \"set terminal postscript eps color; set output '" + theirOut + "'; " +
                                (n ? "set view 60,30; set hidden3d; splot '" : "plot '") + data +
                                "' with lines notitle\" 2>/dev/null";
    std::vector<double> mine, theirs;
    for (auto _ : state) {
        for (long round = 0; round < kRounds; ++round) {
            auto t0 = std::chrono::steady_clock::now();
            std::string message;
            if (!plot_to_device(structure, nullptr, [](void* c, const char* m) { *static_cast<std::string*>(c) = m; },
                                0, &s, n ? 3 : 2, &message)) {
                state.SkipWithError(message.c_str());
                return;
            }
            auto t1 = std::chrono::steady_clock::now();
            if (std::system(command.c_str()) != 0) {
                state.SkipWithError("gnuplot failed (is gnuplot-nox installed?)");
                return;
            }
            auto t2 = std::chrono::steady_clock::now();
            mine.push_back(std::chrono::duration<double>(t1 - t0).count());
            theirs.push_back(std::chrono::duration<double>(t2 - t1).count());
        }
    }
    ours[n] = Result{medianOf(mine), fileSize(out)};
    theirs_[n] = Result{medianOf(theirs), fileSize(theirOut)};
    state.counters["kelvo_ms"] = ours[n].seconds * 1e3;
    state.counters["gnuplot_ms"] = theirs_[n].seconds * 1e3;
    state.counters["ratio"] = theirs_[n].seconds > 0 ? ours[n].seconds / theirs_[n].seconds : 0;
}
BENCHMARK(BM_eps_vs_gnuplot)->Arg(50)->Arg(100)->Arg(200)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

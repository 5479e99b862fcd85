// Hidden-surface removal against gnuplot's `set hidden3d`: z = sin(x) cos(y) sampled on n x n
// grids (50, 100, 200) over [-3, 3]^2, both programs writing an SVG file of the surface seen
// from the same angle.  Ours: reading the PLOT3D GRID structure, building, transforming and
// lighting the drawables, the sweep and the SVG writer.  gnuplot: the whole process (start-up
// included, as a user would run it) on a data file written beforehand.  After the runs the
// time ratios (ours / gnuplot) are printed per size.
//
// Measured (Release, -O3, one run each, machine shared): before the fast number writer, load
// average about 25: ratios 0.233 / 0.478 / 0.579 at 50 / 100 / 200 (the C library's "%.2f" was
// over 40% of the instructions of a 200 x 200 run); after, load average about 29: 0.136 / 0.373 /
// 0.244 (instructions of the 200 x 200 run 3.14 G -> 2.12 G under callgrind).  The load makes single
// ratios uncertain by tens of percent.
//
// The span table's blocks (a search passes a run of links at once where bounds on x settle it),
// prefetching in the sweep's feed, and this file's colours written by hand through a 1 MB
// buffer, and the plot library's calls bound inside it: seven interleaved runs each, medians,
// load average 2 to 5 (other builds running); the old sweep with the new SVG writer 0.321 /
// 0.621 / 0.546 (22.9 / 96.4 / 447.5 ms), the new sweep 0.294 / 0.529 / 0.461 (20.5 / 84.2 /
// 359.6 ms) at 50 / 100 / 200; single runs of the ratio at 100 spread from 0.41 to 0.71.  What is left at 100 x 100 (perf): the event heap's pop 15 % and
// insert 3 % (its order of equal keys shows in the output, so the heap stays as it is),
// crossings 10 %, span walks to the visible owner 3 %, the SVG text 5 %, page faults 4 %.
//
// The heap's pop two levels per step, the depth trees' scratch lists kept between calls (230,000
// allocations fewer at 100 x 100) and this file's text and stdio buffers reused: seven
// interleaved full runs each, medians of the per-run ratios, load average 2.3 to 7.7; before
// 0.283 / 0.582 / 0.460 (20.6 / 98.5 / 364.3 ms), after 0.254 / 0.485 / 0.415 (17.5 / 75.1 /
// 314.9 ms); single runs of the ratio at 100 spread from 0.40 to 0.69.  The largest cost left
// outside the sweep is fresh memory: the "draw" area (about 4.3 MB at 100 x 100) is freed after
// each run, the C library gives the pages back and the next run faults them in again; with
// trimming switched off (an experiment, not kept) the 100 x 100 run took 0.86x its time (minima)
// and 0.67x (medians, load about 8).
//
// The storage areas' pool of freed small blocks, which takes that cost: page faults of a
// 100 x 100 run about 5x fewer; nine interleaved full runs each, medians of the per-run ratios,
// load average 2.2 to 6.3: before 0.269 / 0.523 / 0.417 (16.9 / 78.8 / 314.0 ms), after 0.221 /
// 0.430 / 0.346 (13.8 / 60.0 / 260.2 ms); single runs of the ratio at 100 spread from 0.29 to
// 0.47.  Left at 100 x 100 (perf): the event queue's pop 19 %, crossings 15 %, the span table's
// insert and walks 10 %, this file's number text 4 %.
//
// Whole processes (BM_hidden3d_process_vs_gnuplot: this program started again to read the
// plot structure's DAG text from a file, draw it and write the SVG, against gnuplot on its data
// file, both through the shell; five interleaved runs each, medians; RelWithDebInfo, load
// average 14.7 to 15): 32.5 / 97.7 / 335.0 / 1599.6 ms against gnuplot's 33.4 / 118.1 / 827.5 /
// 8793.1 ms, ratios 0.97 / 0.83 / 0.40 / 0.18 at 50 / 100 / 200 / 400.  Starting this program
// and loading its libraries takes about 4 ms (a run with no structure file); the rest at 50 and
// 100 is the drawing itself, whose profile is the one above (the event queue's pop, crossings,
// the span table).
//
// The SVG writer's buffer 1 MB -> 64 KB (a fresh process faulted in all of the 1 MB): the drawing
// process alone on the 100 x 100 structure file, 21 interleaved runs pinned to 4 cores, load
// average about 28: wall 365 -> 320 ms, CPU 194 -> 186 ms, minor faults 2,163 -> 1,923 (at 50 x 50:
// 67.5 -> 63.1 ms, faults 846 -> 693); the SVG is byte for byte the same.  BM_hidden3d_process_vs_
// gnuplot, two rounds of each binary interleaved, same load: before 0.40 / 0.68 / 0.56 and 0.62 /
// 0.62 / 0.64, after 0.35 / 0.61 / 0.46 and 0.50 / 0.51 / 0.40 at 50 / 100 / 200 (gnuplot's own
// times spread 140 to 290 ms at 50 between rounds); two more rounds at load average 7.4: before
// 0.50 / 0.68 / 0.57 and 0.61 / 0.69 / 0.57, after 0.39 / 0.63 / 0.56 and 0.48 / 0.57 / 0.52.  Left at 100 (perf): fresh memory (malloc
// taking new blocks and the storage areas zeroing them, page faults: about a fifth), the event
// queue's pop 9 %, the dynamic loader 8 %.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/os/pages.h"
#include "plot/plot_hidden_surface.h"
#include "plot/plot_read.h"
#include "plot/render/pipeline.h"
#include "tovu/dag.h"
#include "tovu/encode.h"
#include "tovu/errors.h"

namespace {

double sample(int n, int i) { return -3 + 6.0 * i / (n - 1); }

Dag flt(double v) {
    long m = std::lround(v * 1e8);
    return dag_new2(DAG_RATIONAL, dag_of_int(m), dag_of_int(100000000));
}

Dag gridStructure(int n) {
    Dag rows = dag_new(n + 1, DAG_EXPSEQ);
    for (int i = 0; i < n; ++i) {
        Dag row = dag_new(n + 1, DAG_EXPSEQ);
        for (int j = 0; j < n; ++j) dag_set_op(row, j + 1, flt(std::sin(sample(n, i)) * std::cos(sample(n, j))));
        dag_set_op(rows, i + 1, dag_new1(DAG_LIST, row));
    }
    Dag range = dag_new2(DAG_RANGE, flt(-3), flt(3));
    Dag args = dag_new3(DAG_EXPSEQ, range, range, dag_new1(DAG_LIST, rows));
    Dag grid = dag_new2(DAG_FUNCTION, dag_name("GRID"), args);
    Dag proj = dag_new2(DAG_FUNCTION, dag_name("PROJECTION"), dag_new3(DAG_EXPSEQ, dag_of_int(60), dag_of_int(30), dag_of_int(1)));
    return dag_new2(DAG_EXPSEQ, grid, proj);
}

void setup() {
    static bool done = false;
    if (done) return;
    tovu_start();
    plot_hidden_surface_install();
    done = true;
}

// An SVG output side writing straight to a file.
struct SvgFile {
    PlotOutputCallbacks cb{};
    std::FILE* f = nullptr;
};
SvgFile* of(PlotOutputCallbacks* cb) { return reinterpret_cast<SvgFile*>(cb); }

// Appends v as "%.2f" would write it.  The C library's conversion is exact and slow (it was over
// 40% of a 200 x 200 run); hundredths rounded from v * 100 give the same text except where v * 100
// lies too near a half, a zero or the limits, which are left to snprintf.
void appendFixed2(std::string& out, double v) {
    double scaled = v * 100;
    if (std::isfinite(scaled) && std::fabs(scaled) < 1e15) {
        double whole = std::nearbyint(scaled);
        double off = std::fabs(scaled - whole);
        if (whole != 0 && off < 0.5 - 1e-6) {
            long long hundredths = static_cast<long long>(whole);
            unsigned long long m = hundredths < 0 ? 0ull - static_cast<unsigned long long>(hundredths)
                                                  : static_cast<unsigned long long>(hundredths);
            char digits[24];
            int k = 0;
            while (m > 0 || k < 4) {   // two decimals, the point, one whole digit at least
                digits[k++] = static_cast<char>('0' + m % 10);
                m /= 10;
                if (k == 2) digits[k++] = '.';
            }
            if (hundredths < 0) out.push_back('-');
            while (k > 0) out.push_back(digits[--k]);
            return;
        }
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", v);
    out += text;
}

// Appends w's colour as "%06x" would write it.
void appendColour(std::string& out, ColourWord w) {
    static const char hex[] = "0123456789abcdef";
    for (int shift = 20; shift >= 0; shift -= 4) out.push_back(hex[(w >> shift) & 0xF]);
}

// The element texts are built in one string kept between calls, so that writing an element
// allocates nothing.
std::string element;

void svgPolygon(PlotOutputCallbacks* cb, int n, const double* xs, const double* ys, ColourWord w) {
    std::string& text = element;
    text = "<polygon points='";
    for (int i = 0; i < n; ++i) {
        appendFixed2(text, 300 + 250 * xs[i]);
        text.push_back(',');
        appendFixed2(text, 300 - 250 * ys[i]);
        text.push_back(' ');
    }
    text += "' fill='#";
    appendColour(text, w);
    text += "' stroke='black' stroke-width='0.3'/>\n";
    std::fputs(text.c_str(), of(cb)->f);
}
void svgLine(PlotOutputCallbacks* cb, double x1, double y1, double x2, double y2, ColourWord w) {
    std::string& text = element;
    text = "<line x1='";
    appendFixed2(text, 300 + 250 * x1);
    text += "' y1='";
    appendFixed2(text, 300 - 250 * y1);
    text += "' x2='";
    appendFixed2(text, 300 + 250 * x2);
    text += "' y2='";
    appendFixed2(text, 300 - 250 * y2);
    text += "' stroke='#";
    appendColour(text, w);
    text += "'/>\n";
    std::fputs(text.c_str(), of(cb)->f);
}
void svgText(PlotOutputCallbacks* cb, double x, double y, const char* t, int, ColourWord, int) {
    std::fprintf(of(cb)->f, "<text x='%.2f' y='%.2f' font-size='10'>%s</text>\n", 300 + 250 * x, 300 - 250 * y, t);
}
void svgPoint(PlotOutputCallbacks* cb, double x, double y, ColourWord w) {
    std::fprintf(of(cb)->f, "<circle cx='%.2f' cy='%.2f' r='1' fill='#%06x'/>\n", 300 + 250 * x, 300 - 250 * y, w & 0xFFFFFF);
}

std::map<int, double> oursSeconds, gnuplotSeconds;

struct RatioPrinter {
    ~RatioPrinter() {
        if (oursSeconds.empty()) return;
        std::printf("\nhidden-surface SVG, time ratio kelvo / gnuplot (below 1: kelvo faster)\n");
        for (const auto& [n, ours] : oursSeconds) {
            auto g = gnuplotSeconds.find(n);
            if (g == gnuplotSeconds.end() || g->second <= 0) continue;
            std::printf("  %3d x %-3d  kelvo %8.1f ms  gnuplot %8.1f ms  ratio %.3f\n", n, n, ours * 1e3,
                        g->second * 1e3, ours / g->second);
        }
    }
} printer;

// The run's files live in a folder of its own (made on first use, removed with everything in
// it at exit), so that two runs at the same time do not write over each other's files.
class TempFolder {
public:
    ~TempFolder() {
        if (path_.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // The folder's path, or "" when it cannot be made.
    const std::string& path() {
        if (path_.empty()) {
            std::error_code error;
            std::filesystem::path folder = std::filesystem::temp_directory_path(error);
            if (error) folder = "/tmp";
            std::string pattern = (folder / "bench_hidden3d.XXXXXX").string();
            if (::mkdtemp(pattern.data())) path_ = pattern;
        }
        return path_;
    }

private:
    std::string path_;
} tempFolder;

// A file in the run's folder, or "" when the folder cannot be made.
std::string tempFile(const char* stem, int n, const char* ext) {
    const std::string& folder = tempFolder.path();
    if (folder.empty()) return "";
    return folder + "/" + stem + "_" + std::to_string(n) + ext;
}

// Draws the structure into an SVG file: "" when done, else what went wrong.
std::string renderSvg(Dag structure, const std::string& out) {
    OwnedArea area(STORAGE_ALIGN8, "plot");
    StorageArea draw;
    storage_init(&draw, STORAGE_ALIGN8, "draw");
    SvgFile svg;
    svg.cb.polygon = svgPolygon;
    svg.cb.line = svgLine;
    svg.cb.text = svgText;
    svg.cb.point = svgPoint;
    svg.cb.background = 0xFFFFFF;
    svg.f = std::fopen(out.c_str(), "w");
    if (!svg.f) return "cannot write the SVG file";
    // A few MB of SVG: large writes, from a buffer kept between runs (one the C library
    // allocated would be mapped and unmapped again on every run).  64 KB: a fresh process
    // faults in every page of its buffer, and a larger one saves no more write calls worth it.
    static char buffer[1 << 16];
    std::setvbuf(svg.f, buffer, _IOFBF, sizeof buffer);
    std::fputs("<?xml version='1.0'?>\n<svg xmlns='http://www.w3.org/2000/svg' width='600' height='600'>\n", svg.f);
    std::string failure;
    try {
        TovuHandlerGuard guard;
        PlotRecord* plot = plot_read_structure(structure, 3, area.get());
        plot_render(plot, &svg.cb, &draw);
    } catch (const TovuError& e) {
        failure = e.what();
    }
    std::fputs("</svg>\n", svg.f);
    std::fclose(svg.f);
    storage_free(&draw);
    return failure;
}

void BM_hidden3d_kelvo(benchmark::State& state) {
    setup();
    const int n = static_cast<int>(state.range(0));
    Dag structure = gridStructure(n);
    std::string out = tempFile("kelvo", n, ".svg");
    if (out.empty()) {
        state.SkipWithError("cannot make a temporary folder");
        return;
    }
    double total = 0;
    long runs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        std::string failure = renderSvg(structure, out);
        if (!failure.empty()) {
            state.SkipWithError(failure.c_str());
            break;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++runs;
    }
    if (runs) oursSeconds[n] = total / runs;
}
BENCHMARK(BM_hidden3d_kelvo)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

std::string gnuplotCommand(const std::string& data, const std::string& out) {
    return "gnuplot -e \"set terminal svg size 600,600; set output '" + out +
           "'; set view 60,30; set hidden3d; splot '" + data + "' with lines notitle\" 2>/dev/null";
}

void writeGnuplotData(int n, const std::string& data) {
    std::ofstream d(data);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j)
            d << sample(n, i) << ' ' << sample(n, j) << ' ' << std::sin(sample(n, i)) * std::cos(sample(n, j)) << '\n';
        d << '\n';
    }
}

void BM_hidden3d_gnuplot(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::string data = tempFile("gnuplot", n, ".dat"), out = tempFile("gnuplot", n, ".svg");
    if (data.empty()) {
        state.SkipWithError("cannot make a temporary folder");
        return;
    }
    writeGnuplotData(n, data);
    std::string command = gnuplotCommand(data, out);
    double total = 0;
    long runs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("gnuplot failed (is gnuplot-nox installed?)");
            break;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++runs;
    }
    if (runs) gnuplotSeconds[n] = total / runs;
}
BENCHMARK(BM_hidden3d_gnuplot)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

// Whole processes, as a user runs them: this program started again as a child that reads the
// surface's plot structure as DAG text (as it comes from the kernel) from a file, draws it and
// writes the SVG (BENCH_HIDDEN3D_SVG="<structure file> <svg file>", handled before main), against
// gnuplot on its data file; both through the shell, interleaved (ours, gnuplot, ours, ...),
// kRounds rounds, medians.
constexpr int kProcessRounds = 5;
std::map<int, std::pair<double, double>> processSeconds;   // n -> (ours, gnuplot) medians

struct ProcessRatioPrinter {
    ~ProcessRatioPrinter() {
        if (processSeconds.empty()) return;
        std::printf("\nhidden-surface SVG, whole processes, medians of %d interleaved runs, ratio kelvo / gnuplot\n",
                    kProcessRounds);
        for (const auto& [n, t] : processSeconds)
            std::printf("  %3d x %-3d  kelvo %8.1f ms  gnuplot %8.1f ms  ratio %.3f\n", n, n, t.first * 1e3,
                        t.second * 1e3, t.second > 0 ? t.first / t.second : 0.0);
    }
} processPrinter;

double medianOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double timedSystem(const std::string& command, bool* ok) {
    auto t0 = std::chrono::steady_clock::now();
    *ok = std::system(command.c_str()) == 0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_hidden3d_process_vs_gnuplot(benchmark::State& state) {
    setup();
    const int n = static_cast<int>(state.range(0));
    std::string structureFile = tempFile("structure", n, ".dag"), ours = tempFile("kelvo_process", n, ".svg");
    std::string data = tempFile("gnuplot", n, ".dat"), theirs = tempFile("gnuplot_process", n, ".svg");
    if (structureFile.empty()) {
        state.SkipWithError("cannot make a temporary folder");
        return;
    }
    {
        std::ofstream f(structureFile, std::ios::binary);
        f << dag_to_text(gridStructure(n));
    }
    writeGnuplotData(n, data);
    std::error_code error;
    std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    std::string oursCommand = "BENCH_HIDDEN3D_SVG='" + structureFile + " " + ours + "' '" + self + "'";
    std::string theirCommand = gnuplotCommand(data, theirs);
    std::vector<double> oursTimes, theirTimes;
    for (auto _ : state) {
        for (int round = 0; round < kProcessRounds; ++round) {
            bool okOurs = false, okTheirs = false;
            oursTimes.push_back(timedSystem(oursCommand, &okOurs));
            theirTimes.push_back(timedSystem(theirCommand, &okTheirs));
            if (!okOurs || !okTheirs) {
                state.SkipWithError(!okOurs ? "the drawing process failed" : "gnuplot failed");
                return;
            }
        }
    }
    processSeconds[n] = {medianOf(oursTimes), medianOf(theirTimes)};
    state.counters["kelvo_ms"] = processSeconds[n].first * 1e3;
    state.counters["gnuplot_ms"] = processSeconds[n].second * 1e3;
    state.counters["ratio"] = processSeconds[n].second > 0 ? processSeconds[n].first / processSeconds[n].second : 0;
}
BENCHMARK(BM_hidden3d_process_vs_gnuplot)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Iterations(1)->Unit(benchmark::kMillisecond);

// Sets the C library's heap up for a process that is about to fill tens of MB of it (the
// drawing areas, the DAG of the structure) and then exits: the heap is grown once by 64 MB and
// that stretch is offered for transparent huge pages, so that filling it takes one page fault
// per 2 MB instead of one per 4 KB (on this virtual machine a fault costs several microseconds;
// the 4 KB faults were about a fifth of a 100 x 100 drawing process).  Memory the process never
// touches costs nothing; the advice is only a hint where the kernel does not take it.
void heapForHugePages() {
    constexpr std::size_t kStretch = std::size_t{64} << 20;
    mallopt(M_TOP_PAD, static_cast<int>(kStretch));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * kStretch));
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kStretch));   // large blocks from the heap too
    // A request the top of the heap cannot hold grows it by the stretch; freed, it goes back.  It
    // is large, since the C library writes the new top's header just past it: a huge page whose
    // range already holds a touched 4 KB page is never made.
    void* probe = std::malloc(kStretch / 2);
    if (!probe) return;
    const auto from = reinterpret_cast<std::uintptr_t>(probe);
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0));
    if (end > from) os_advise_huge_pages(probe, end - from);
    std::free(probe);
    // The stretch below its first huge-page boundary is held (never touched), so that what the
    // process allocates next starts on that boundary, not in 4 KB pages before it.
    const std::uintptr_t boundary = (from + OS_HUGE_PAGE_BYTES - 1) & ~(OS_HUGE_PAGE_BYTES - 1);
    if (boundary - from > 64) {
        [[maybe_unused]] static void* held = std::malloc(boundary - from - 32);
    }
}

// The child of the whole-process runs: reads the structure file, draws it, exits before main.
struct DrawingChild {
    DrawingChild() {
        const char* job = std::getenv("BENCH_HIDDEN3D_SVG");
        if (job == nullptr) return;
        heapForHugePages();
        std::string words = job;
        std::size_t blank = words.find(' ');
        if (blank == std::string::npos) std::_Exit(2);
        std::ifstream in(words.substr(0, blank), std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        setup();
        Dag structure = dag_from_text(text);
        if (structure == nullptr) std::_Exit(3);
        std::_Exit(renderSvg(structure, words.substr(blank + 1)).empty() ? 0 : 4);
    }
} drawingChild;

}  // namespace

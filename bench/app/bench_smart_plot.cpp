// A smart plot region from a style chosen in its plot menu to its repainted picture: the choice
// stored and sent to the real kernel (EDITSMARTPLOT, then the plot request of the new argument
// text), the plot rebuilt from the reply, its objects made again and one paint of its plot window
// at the region's size (400 x 300, offscreen).  In this process and through kernsrv, for
//   2-D: three curves sin(x), cos(x), x/6 on 0 .. 6, switched between Point (10020) and Line (10010);
//   3-D: sin(x*y) on a 50 x 50 grid over 0 .. 3, switched between Wireframe (14060) and
//        Hidden line (14040).
// Beside it gnuplot (gnuplot-nox) re-plots the same functions with the same change of style to
// pngcairo at the same size: `with points` / `with lines`, and `unset hidden3d` / `set hidden3d`
// with 50 samples each way.  Its time per re-plot is the difference between a process that
// re-plots 10 times and one that draws only the first picture, divided by 10.
// Each gnuplot figure is the mean of five runs, or of KELVO_BENCH_GNUPLOT_RUNS
// (bench/support/bench_env.h).  After the runs the figures and their ratios (gnuplot / kelvo:
// above 1, kelvo faster) are printed.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "app/GLPlotRegionWindows.h"
#include "app/GLPlotWindow.h"
#include "bench/document/bench_kernel_host.h"
#include "bench/support/bench_env.h"
#include "document/elements/plot/SmartPlotRegion.h"
#include "document/exec/WorksheetDocument.h"
#include "platform/gui/Application.h"
#include "tests/document/PlotWindowHost.h"
#include "tests/support/build_paths.h"

namespace {

constexpr int kWidth = 400, kHeight = 300;
constexpr int kReplots = 10;

const char* const kThreeCurves = "[sin(x), x = 0 .. 6], [cos(x), x = 0 .. 6], [x/6, x = 0 .. 6]";
const char* const kGrid50 = "[sin(x*y), x = 0 .. 3, y = 0 .. 3, grid = [50, 50]]";

enum Case { k2DInProcess, k2DServer, k3DInProcess, k3DServer, kCaseCount };
const char* const kCaseNames[] = {"2-D three curves, in process", "2-D three curves, kernsrv",
                                  "3-D 50 x 50 grid, in process", "3-D 50 x 50 grid, kernsrv"};

struct Figures {
    double oursMs[kCaseCount] = {};
    double gnuplotMs[2] = {};   // 2-D, 3-D
    ~Figures() {
        bool any = false;
        for (double ms : oursMs) any = any || ms > 0;
        if (!any) return;
        std::printf("\nSmart plot style change to repainted picture at %d x %d (ratio gnuplot / kelvo)\n", kWidth,
                    kHeight);
        for (int c = 0; c < kCaseCount; ++c) {
            const double theirs = gnuplotMs[c / 2];
            std::printf("  %-30s kelvo %8.2f ms  gnuplot %8.2f ms  ratio %.2f\n", kCaseNames[c], oursMs[c], theirs,
                        oursMs[c] > 0 ? theirs / oursMs[c] : 0.0);
        }
    }
} figures;

void startGui() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    gui::ensureApplication("bench_smart_plot");
}

void styleChange(benchmark::State& state, Case which) {
#ifndef KL_HAVE_REAL_KERNEL
    (void)which;
    state.SkipWithError("the kernel library is not built");
#else
    startGui();
    const bool flat = which == k2DInProcess || which == k2DServer;
    bench_kernel::KernelHost kernelHost;
    if (!bench_kernel::connectHost(state, kernelHost, which == k2DServer || which == k3DServer, build_paths::target_file("platform_kernel"))) return;
    auto doc = std::make_unique<WorksheetDocument>(nullptr, nullptr, &kernelHost);
    doc->runExecutionToEnd();
    GLPlotWindow* window = nullptr;
    PlotWindowHost host;
    host.make = [&window](GLPlotRegion& r) {
        window = new GLPlotWindow(nullptr, r.plot(), &r, nullptr);
        return wrapPlotWindow(window);
    };
    doc->setHost(&host);
    {
        std::unique_ptr<SmartPlotRegion> region;
        if (flat) region = std::make_unique<PlotRegion2D>(KString(kThreeCurves), nullptr);
        else region = std::make_unique<PlotRegion3D>(KString(kGrid50), nullptr);
        region->wizard().session = doc->plotSession();
        region->setDocument(doc.get());
        region->wizard().sendCommand(flat ? "SMARTPLOT2D" : "SMARTPLOT3D");
        doc->runExecutionToEnd();
        if (!window || !region->plot()) {
            state.SkipWithError("the first plot was not built");
        } else {
            window->setSizePixel(Size(kWidth, kHeight));
            window->show();
            window->paint(Rectangle());
            if (window->plotHandle() == 0) state.SkipWithError("the window got no rendering context on this platform");
        }
        const int styles[2] = {flat ? 10020 : 14060, flat ? 10010 : 14040};
        double total = 0;
        long runs = 0;
        for (auto _ : state) {
            if (!window || window->plotHandle() == 0) break;
            const PlotRecord* before = region->plot();
            const auto t0 = std::chrono::steady_clock::now();
            region->runRegionCommand(styles[runs % 2]);
            doc->runExecutionToEnd();
            window->paint(Rectangle());
            total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (region->plot() == before || region->wizard().inFlight()) {
                state.SkipWithError("a style did not come back as a rebuilt plot");
                break;
            }
            ++runs;
        }
        if (runs) figures.oursMs[which] = total / static_cast<double>(runs) * 1000;
        region.reset();
    }
    doc.reset();
#endif
}

void BM_style_2d_three_curves_in_process(benchmark::State& s) { styleChange(s, k2DInProcess); }
void BM_style_2d_three_curves_kernsrv(benchmark::State& s) { styleChange(s, k2DServer); }
void BM_style_3d_grid_50_in_process(benchmark::State& s) { styleChange(s, k3DInProcess); }
void BM_style_3d_grid_50_kernsrv(benchmark::State& s) { styleChange(s, k3DServer); }
BENCHMARK(BM_style_2d_three_curves_in_process)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_style_2d_three_curves_kernsrv)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_style_3d_grid_50_in_process)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_style_3d_grid_50_kernsrv)->Unit(benchmark::kMillisecond)->UseRealTime();

// gnuplot's script: the first picture, then `replots` re-plots with the style switched each time.
std::string gnuplotScript(bool flat, int replots) {
    const std::string stem = std::string("/tmp/bench_smart_plot_gnuplot_") + (flat ? "2d_" : "3d_") + std::to_string(replots);
    const std::string script = stem + ".gp";
    std::ofstream s(script);
    s << "set terminal pngcairo size " << kWidth << "," << kHeight << "\n";
    if (flat) {
        s << "set samples 50\nset xrange [0:6]\nset output '" << stem << "_first.png'\n";
        s << "plot sin(x) with lines notitle, cos(x) with lines notitle, x/6 with lines notitle\n";
        for (int r = 0; r < replots; ++r) {
            const char* style = r % 2 == 0 ? "points" : "lines";
            s << "set output '" << stem << "_" << r << ".png'\n";
            s << "plot sin(x) with " << style << " notitle, cos(x) with " << style << " notitle, x/6 with " << style
              << " notitle\n";
        }
    } else {
        s << "set samples 50,50\nset isosamples 50,50\nset xrange [0:3]\nset yrange [0:3]\nset hidden3d\n";
        s << "set output '" << stem << "_first.png'\nsplot sin(x*y) with lines notitle\n";
        for (int r = 0; r < replots; ++r) {
            s << (r % 2 == 0 ? "unset hidden3d\n" : "set hidden3d\n");
            s << "set output '" << stem << "_" << r << ".png'\nreplot\n";
        }
    }
    return "gnuplot " + script + " 2>/dev/null";
}

void gnuplotReplot(benchmark::State& state, bool flat) {
    const std::string first = gnuplotScript(flat, 0), replotted = gnuplotScript(flat, kReplots);
    double total = 0;
    long runs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (std::system(first.c_str()) != 0) {
            state.SkipWithError("gnuplot failed (is gnuplot-nox installed?)");
            return;
        }
        const auto t1 = std::chrono::steady_clock::now();
        if (std::system(replotted.c_str()) != 0) {
            state.SkipWithError("gnuplot failed");
            return;
        }
        const auto t2 = std::chrono::steady_clock::now();
        total += (std::chrono::duration<double>(t2 - t1).count() - std::chrono::duration<double>(t1 - t0).count()) /
                 kReplots;
        ++runs;
    }
    if (runs) figures.gnuplotMs[flat ? 0 : 1] = total / static_cast<double>(runs) * 1000;
}

void BM_gnuplot_style_2d_three_curves(benchmark::State& s) { gnuplotReplot(s, true); }
void BM_gnuplot_style_3d_grid_50(benchmark::State& s) { gnuplotReplot(s, false); }

const long kGnuplotRuns = bench_env::number("KELVO_BENCH_GNUPLOT_RUNS", 5);
BENCHMARK(BM_gnuplot_style_2d_three_curves)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kGnuplotRuns);
BENCHMARK(BM_gnuplot_style_3d_grid_50)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kGnuplotRuns);

}  // namespace

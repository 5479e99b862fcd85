// A GL plot region of z = sin(x) cos(y) on a 100 x 100 grid, against gnuplot drawing the same
// surface with `set hidden3d` through the pngcairo terminal at the region's size (400 x 300).
//   first frame: from the PLOT3D reply's text to the first painted frame of a region's plot
//                window (parse, plot record, region, window, context, objects, paint); gnuplot:
//                one process reading the grid and writing one PNG (start-up included).
//   turning:     repaints per second while the left button drags across the window three pixels
//                at a time (one oglAction and one paint per step); gnuplot: one process writing
//                20 PNGs with `set view` between them.
// After the runs both figures and their ratios are printed.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "app/GLPlotWindow.h"
#include "bench/platform/gl3d/bench_surface.h"
#include "document/elements/GLPlotRegion.h"
#include "platform/gui/Application.h"
#include "plot/plot_read.h"
#include "tovu/errors.h"
#include "tovu/parse_driver.h"

namespace {

constexpr int kWidth = 400, kHeight = 300, kGrid = 100;
constexpr int kGnuplotFrames = 20;
constexpr int kStepPixels = 3;

struct Figures {
    double oursFirstMs = 0, gnuplotFirstMs = 0, oursTurnRate = 0, gnuplotTurnRate = 0;
    ~Figures() {
        if (oursFirstMs <= 0 && oursTurnRate <= 0) return;
        std::printf("\nGL plot region, %d x %d grid at %d x %d (ratio above 1: kelvo faster)\n", kGrid, kGrid, kWidth,
                    kHeight);
        std::printf("  reply to first frame  kelvo %8.1f ms  gnuplot %8.1f ms  ratio %.2f\n", oursFirstMs,
                    gnuplotFirstMs, oursFirstMs > 0 ? gnuplotFirstMs / oursFirstMs : 0.0);
        std::printf("  turning               kelvo %8.1f /s  gnuplot %8.1f /s  ratio %.2f\n", oursTurnRate,
                    gnuplotTurnRate, gnuplotTurnRate > 0 ? oursTurnRate / gnuplotTurnRate : 0.0);
    }
} figures;

const std::string& replyText() {
    static const std::string text = benchSurfaceText(kGrid, ", PROJECTION(60, 30, 1)");
    return text;
}

void start() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    gui::ensureApplication("bench_gl_region");
    tovu_start();
}

// The region the "inline" device makes of the reply: its plot record in the region's area.
std::unique_ptr<GLPlotRegion> regionOfReply() {
    OwnedArea reply(0, "bench-reply");
    StoragePush push(reply.get());
    TovuHandlerGuard guard;
    const char* error = nullptr;
    Dag d = parse_text_full(replyText().c_str(), &error, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false);
    if (!d) return nullptr;
    auto area = GLPlotRegion::newArea("bench-plot");
    PlotRecord* plot = plot_read_structure(dag_op(d, 2), 3, area.get());
    if (!plot) return nullptr;
    return std::make_unique<GLPlotRegion3D>(std::move(area), plot);
}

std::unique_ptr<GLPlotWindow> windowOf(GLPlotRegion& region) {
    auto window = std::make_unique<GLPlotWindow>(nullptr, region.plot(), nullptr, nullptr);
    window->setSizePixel(Size(kWidth, kHeight));
    window->show();
    return window;
}

// Paints the window once; false (the benchmark skipped) when it got no rendering context.
bool painted(benchmark::State& state, GLPlotWindow& window) {
    window.paint(Rectangle());
    if (window.plotHandle() != 0) return true;
    state.SkipWithError("the window got no rendering context on this platform");
    return false;
}

void BM_region_first_frame(benchmark::State& state) {
    start();
    double total = 0;
    long runs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        std::unique_ptr<GLPlotRegion> region;
        try {
            region = regionOfReply();
        } catch (const TovuError& e) {
            state.SkipWithError(e.what());
            return;
        }
        if (!region) {
            state.SkipWithError("the reply does not read");
            return;
        }
        auto window = windowOf(*region);
        if (!painted(state, *window)) return;
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++runs;
        window.reset();
        region.reset();
    }
    if (runs) figures.oursFirstMs = total / runs * 1000;
}
BENCHMARK(BM_region_first_frame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_region_turn(benchmark::State& state) {
    start();
    std::unique_ptr<GLPlotRegion> region = regionOfReply();
    if (!region) {
        state.SkipWithError("the reply does not read");
        return;
    }
    auto window = windowOf(*region);
    if (!painted(state, *window)) return;
    int x = 100;
    window->mouseButtonDown(MouseEvent(Point(x, 150), 1, MOUSE_LEFT, 0));
    long frames = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        x = x >= kWidth - kStepPixels ? 0 : x + kStepPixels;
        window->mouseMove(MouseEvent(Point(x, 150), 0, MOUSE_LEFT, 0));
        window->paint(Rectangle());
        ++frames;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    window->mouseButtonUp(MouseEvent(Point(x, 150), 1, MOUSE_LEFT, 0));
    if (frames && seconds > 0) figures.oursTurnRate = frames / seconds;
    state.counters["repaints_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_region_turn)->Unit(benchmark::kMillisecond)->UseRealTime();

// gnuplot's script for `frames` pictures of the grid, turned between them.
std::string gnuplotScript(int frames) {
    const std::string stem = "/tmp/bench_gl_region_gnuplot_" + std::to_string(frames);
    const std::string data = stem + ".dat", script = stem + ".gp";
    std::ofstream d(data);
    for (int i = 0; i < kGrid; ++i) {
        for (int j = 0; j < kGrid; ++j)
            d << benchSample(kGrid, i) << ' ' << benchSample(kGrid, j) << ' '
              << std::sin(benchSample(kGrid, i)) * std::cos(benchSample(kGrid, j)) << '\n';
        d << '\n';
    }
    std::ofstream s(script);
    s << "set terminal pngcairo size " << kWidth << "," << kHeight << "\nset hidden3d\n";
    for (int f = 0; f < frames; ++f) {
        s << "set view 60," << std::fmod(30 + f * kStepPixels * 180.0 / kWidth, 360.0) << "\n";
        s << "set output '" << stem << "_" << f << ".png'\n";
        s << "splot '" << data << "' with lines notitle\n";
    }
    return "gnuplot " + script + " 2>/dev/null";
}

// Seconds per run of the command, or -1 when it failed.
double timeRuns(benchmark::State& state, const std::string& command, long& runs) {
    double total = 0;
    runs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("gnuplot failed (is gnuplot-nox installed?)");
            return -1;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++runs;
    }
    return runs ? total / runs : -1;
}

void BM_gnuplot_first_frame(benchmark::State& state) {
    long runs = 0;
    const double perRun = timeRuns(state, gnuplotScript(1), runs);
    if (perRun > 0) figures.gnuplotFirstMs = perRun * 1000;
}
BENCHMARK(BM_gnuplot_first_frame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_gnuplot_turn(benchmark::State& state) {
    long runs = 0;
    const double perRun = timeRuns(state, gnuplotScript(kGnuplotFrames), runs);
    if (perRun > 0) figures.gnuplotTurnRate = kGnuplotFrames / perRun;
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(runs * kGnuplotFrames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_gnuplot_turn)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

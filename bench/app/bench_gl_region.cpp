// A GL plot region of z = sin(x) cos(y) on a 100 x 100 grid, against gnuplot drawing the same
// surface with `set hidden3d` through the pngcairo terminal at the region's size (400 x 300).
//   first frame: from the PLOT3D reply's text to the first painted frame of a region's plot
//                window (parse, plot record, region, window, context, objects, paint); gnuplot:
//                one process reading the grid and writing one PNG (start-up included).
//   turning:     full frames per second while the left button drags across the window three
//                pixels at a time (one oglAction and one paint per step), the library's view-box
//                threshold raised so that every step draws the whole surface; gnuplot: one
//                process writing 20 PNGs with `set view` between them.  The view-box repaints
//                the library draws during a drag by default are counted beside them.
//   wireframe:   from choosing "Wireframe" (14060) on the region to its repainted picture (the
//                option written, the plot's objects made again, one paint); between two runs
//                "Patch" is chosen again, untimed.  gnuplot: `unset hidden3d` and `replot` to a
//                new PNG, timed as the difference between a process that replots 10 times and
//                one that only draws the first picture, per replot.
// After the runs the figures and their ratios are printed.  KELVO_BENCH_GRID replaces the grid's
// 100 samples a side, and KELVO_BENCH_GNUPLOT_RUNS the five runs of gnuplot's wireframe
// (bench/support/bench_env.h).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <memory>
#include <string>

#include "app/GLPlotRegionWindows.h"
#include "app/GLPlotWindow.h"
#include "bench/platform/gl3d/bench_surface.h"
#include "bench/support/bench_env.h"
#include "document/elements/plot/GLPlotRegion.h"
#include "platform/gl3d/gl3d.h"
#include "platform/gui/Application.h"
#include "plot/plot_read.h"
#include "tovu/errors.h"
#include "tovu/parse_driver.h"
#include "tests/document/PlotWindowHost.h"

namespace {

constexpr int kWidth = 400, kHeight = 300;
const int kGrid = static_cast<int>(bench_env::number("KELVO_BENCH_GRID", 100));
constexpr int kGnuplotFrames = 20;
constexpr int kStepPixels = 3;

struct Figures {
    double oursFirstMs = 0, gnuplotFirstMs = 0, oursTurnRate = 0, oursBoxRate = 0, gnuplotTurnRate = 0;
    double oursWireframeMs = 0, gnuplotWireframeMs = 0;
    ~Figures() {
        if (oursFirstMs <= 0 && oursTurnRate <= 0 && oursWireframeMs <= 0) return;
        std::printf("\nGL plot region, %d x %d grid at %d x %d (ratio above 1: kelvo faster)\n", kGrid, kGrid, kWidth,
                    kHeight);
        std::printf("  reply to first frame  kelvo %8.1f ms  gnuplot %8.1f ms  ratio %.2f\n", oursFirstMs,
                    gnuplotFirstMs, oursFirstMs > 0 ? gnuplotFirstMs / oursFirstMs : 0.0);
        std::printf("  turning, full frames  kelvo %8.1f /s  gnuplot %8.1f /s  ratio %.2f\n", oursTurnRate,
                    gnuplotTurnRate, gnuplotTurnRate > 0 ? oursTurnRate / gnuplotTurnRate : 0.0);
        std::printf("  turning, view box     kelvo %8.1f /s  (what a drag draws by default)\n", oursBoxRate);
        std::printf("  Wireframe to picture  kelvo %8.1f ms  gnuplot %8.1f ms  ratio %.2f\n", oursWireframeMs,
                    gnuplotWireframeMs, oursWireframeMs > 0 ? gnuplotWireframeMs / oursWireframeMs : 0.0);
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

// Turning: full frames (argument 1: the view-box threshold raised above the surface's
// polygons) or the view box a drag draws by default (argument 0).
void BM_region_turn(benchmark::State& state) {
    start();
    const bool full = state.range(0) != 0;
    const long threshold = full ? gl3dSetBoxThreshold(std::numeric_limits<long>::max()) : 0;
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
    if (full) gl3dSetBoxThreshold(threshold);
    if (frames && seconds > 0) (full ? figures.oursTurnRate : figures.oursBoxRate) = frames / seconds;
    state.counters["repaints_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_region_turn)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Choosing "Wireframe" on a region shown in its plot window, to the repainted picture.
void BM_region_wireframe(benchmark::State& state) {
    start();
    std::unique_ptr<GLPlotRegion> region = regionOfReply();
    if (!region) {
        state.SkipWithError("the reply does not read");
        return;
    }
    GLPlotWindow* window = nullptr;
    PlotWindowHost host;
    host.make = [&window](GLPlotRegion& r) {
        window = new GLPlotWindow(nullptr, r.plot(), &r, nullptr);
        return wrapPlotWindow(window);
    };
    HostedDocument document(&host);
    region->setDocument(&document);
    region->createChildWindow();
    region->setDocument(nullptr);
    if (!window) {
        state.SkipWithError("no plot window");
        return;
    }
    window->setSizePixel(Size(kWidth, kHeight));
    window->show();
    if (!painted(state, *window)) return;
    double total = 0;
    long runs = 0;
    for (auto _ : state) {
        region->runRegionCommand(14010);   // Patch again, untimed
        window->paint(Rectangle());
        auto t0 = std::chrono::steady_clock::now();
        region->runRegionCommand(14060);
        window->paint(Rectangle());
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++runs;
    }
    if (runs) figures.oursWireframeMs = total / runs * 1000;
    state.counters["wireframe_ms"] = runs ? total / runs * 1000 : 0;
}
BENCHMARK(BM_region_wireframe)->Unit(benchmark::kMillisecond)->UseRealTime();

// The grid as gnuplot's data file of that stem.
std::string gnuplotData(const std::string& stem) {
    const std::string data = stem + ".dat";
    std::ofstream d(data);
    for (int i = 0; i < kGrid; ++i) {
        for (int j = 0; j < kGrid; ++j)
            d << benchSample(kGrid, i) << ' ' << benchSample(kGrid, j) << ' '
              << std::sin(benchSample(kGrid, i)) * std::cos(benchSample(kGrid, j)) << '\n';
        d << '\n';
    }
    return data;
}

// gnuplot's script for `frames` pictures of the grid, turned between them.
std::string gnuplotScript(int frames) {
    const std::string stem = "/tmp/bench_gl_region_gnuplot_" + std::to_string(frames);
    const std::string data = gnuplotData(stem), script = stem + ".gp";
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

// gnuplot's script: the surface drawn with `set hidden3d`, then `replots` times `unset hidden3d`
// and a replot into a new PNG.
std::string gnuplotWireframeScript(int replots) {
    const std::string stem = "/tmp/bench_gl_region_gnuplot_wire_" + std::to_string(replots);
    const std::string data = gnuplotData(stem), script = stem + ".gp";
    std::ofstream s(script);
    s << "set terminal pngcairo size " << kWidth << "," << kHeight << "\nset hidden3d\nset view 60,30\n";
    s << "set output '" << stem << "_first.png'\nsplot '" << data << "' with lines notitle\n";
    for (int r = 0; r < replots; ++r) s << "unset hidden3d\nset output '" << stem << "_" << r << ".png'\nreplot\n";
    return "gnuplot " + script + " 2>/dev/null";
}

void BM_gnuplot_wireframe(benchmark::State& state) {
    constexpr int kReplots = 10;
    const std::string first = gnuplotWireframeScript(0), replotted = gnuplotWireframeScript(kReplots);
    double total = 0;
    long runs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        if (std::system(first.c_str()) != 0) {
            state.SkipWithError("gnuplot failed (is gnuplot-nox installed?)");
            return;
        }
        auto t1 = std::chrono::steady_clock::now();
        if (std::system(replotted.c_str()) != 0) {
            state.SkipWithError("gnuplot failed");
            return;
        }
        auto t2 = std::chrono::steady_clock::now();
        total += (std::chrono::duration<double>(t2 - t1).count() - std::chrono::duration<double>(t1 - t0).count()) /
                 kReplots;
        ++runs;
    }
    if (runs) figures.gnuplotWireframeMs = total / runs * 1000;
}
BENCHMARK(BM_gnuplot_wireframe)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(bench_env::number("KELVO_BENCH_GNUPLOT_RUNS", 5));

}  // namespace

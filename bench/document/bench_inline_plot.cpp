// The inline plot element against gnuplot at 400 x 300: a 2-D curve of 100,000 points and a 3-D
// surface of 200 x 200 samples (z = sin(x) cos(y) over [-3, 3]^2, drawn as filled polygons with
// hidden surfaces removed).  Ours: a build (the renderer into recorded lists, then the replay
// into the element's picture) and a replay alone (the recorded lists into a new picture, as a
// resize does).  gnuplot: one process drawing the same data the same number of times into PNG
// files through the pngcairo terminal (start-up included).  After the runs the rates (pictures
// per second) and the ratios are printed.  KELVO_BENCH_CURVE_POINTS replaces the curve's 100,000
// points and KELVO_BENCH_GRID the surface's 200 samples a side (bench/support/bench_env.h).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "bench/document/bench_inline_element.h"
#include "bench/platform/gl3d/bench_surface.h"
#include "bench/support/bench_env.h"
#include "document/elements/plot/InlinePlotElement.h"
#include "document/elements/plot/PlotData.h"
#include "document/tree/EditCommand.h"
#include "platform/gui/Application.h"
#include "tovu/errors.h"
#include "tovu/parse_driver.h"

namespace {

// Each benchmark stores a pictures-per-second figure in the shared rates map, and the printer's
// destructor compares them when the program ends. The element's side goes through run, which
// either rebuilds or only replays on each iteration; the other side goes through gnuplot, which
// writes a data file and a script and times whole processes. Both sides sample the same functions
// at the same points and draw at the same size, so the ratios compare like with like.
constexpr int kWidth = 400, kHeight = 300;
const int kCurvePoints = static_cast<int>(bench_env::number("KELVO_BENCH_CURVE_POINTS", 100000));
const int kGrid = static_cast<int>(bench_env::number("KELVO_BENCH_GRID", 200));
// Start-up is paid once per process, so each of the five pictures carries a fifth of it.
constexpr int kGnuplotPictures = 5;
constexpr double kPi = 3.14159265358979323846;

// Spreads the points over 0 to 2 Pi with both ends included: of 100,000 points, number 99,999
// lands on 2 Pi. The count must be at least two, as the divisor is one less.
double curveX(int i) { return 2 * kPi * i / (kCurvePoints - 1); }

std::string curveText() {
    std::ostringstream s;
    s << "PLOT(CURVES([";
    for (int i = 0; i < kCurvePoints; ++i) {
        // The longest point, a comma, brackets, 8 characters of x and 9 of a negative y, takes 21
        // characters.
        char point[64];
        std::snprintf(point, sizeof point, "%s[%.6f,%.6f]", i ? "," : "", curveX(i), std::sin(curveX(i)));
        s << point;
    }
    s << "]));";
    return s.str();
}

// Keyed by kind and measure, as in 2d/build or 3d/gnuplot. It must stay declared before the
// printer: statics are destroyed in reverse order, so the map is still alive when the printer's
// destructor reads it.
std::map<std::string, double> rates;

struct RatePrinter {
    ~RatePrinter() {
        // Tested before the lookups below, because indexing a map inserts the missing keys. With
        // nothing measured, nothing is printed.
        if (rates.empty()) return;
        std::printf("\ninline plot at %d x %d, pictures per second (ratio above 1: kelvo faster)\n", kWidth, kHeight);
        for (const char* kind : {"2d", "3d"}) {
            // A benchmark that was filtered out or failed before storing a rate reads as 0 here.
            // Only gnuplot's rate is a divisor, so it alone is checked before the ratios: 50
            // against 20 pictures per second prints 2.50.
            const double build = rates[std::string(kind) + "/build"], replay = rates[std::string(kind) + "/replay"];
            const double gnuplot = rates[std::string(kind) + "/gnuplot"];
            std::printf("  %s  build %8.2f /s  replay %8.2f /s  gnuplot %8.2f /s", kind, build, replay, gnuplot);
            if (gnuplot > 0) std::printf("  ratio build %.2f  replay %.2f", build / gnuplot, replay / gnuplot);
            std::printf("\n");
        }
    }
} printer;

std::unique_ptr<InlinePlotElement> makeElement(const std::string& text, int dimension) {
    return benchInlinePlot(text, dimension, kWidth, kHeight, "bench_inline_plot");
}

void run(benchmark::State& state, const std::string& text, int dimension, const std::string& key, bool rebuild) {
    auto e = makeElement(text, dimension);
    if (!e) {
        state.SkipWithError("the plot does not parse");
        return;
    }
    // The first build happens before the clock starts; otherwise the replay benchmarks would
    // include it.
    e->refresh();
    long pictures = 0;
    // Flipped before each use, so the widths run 405, 404, 405. The element starts at 404, so even
    // the first iteration changes the size.
    int grow = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // This command is what separates a build from a replay: without it the refresh draws from
        // the lists already recorded.
        if (rebuild) e->command(EditCommand(EditAction::Enter));
        // A size one pixel different makes a new picture, replayed from the records.
        grow ^= 1;
        e->plotSize().setPlotSize(kWidth + 4 + grow, kHeight + 4, kHeight + 4);
        try {
            TovuHandlerGuard guard;
            e->refresh();
        } catch (const TovuError& error) {
            state.SkipWithError(error.what());
            break;
        }
        // Reached only after a refresh that did not throw, so a failed picture is not counted.
        ++pictures;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (pictures && seconds > 0) rates[key] = pictures / seconds;
    state.counters["pictures_per_s"] = benchmark::Counter(static_cast<double>(pictures), benchmark::Counter::kIsRate);
}

void BM_inline_plot_curve_build(benchmark::State& state) { run(state, curveText(), 2, "2d/build", true); }
void BM_inline_plot_curve_replay(benchmark::State& state) { run(state, curveText(), 2, "2d/replay", false); }
void BM_inline_plot_surface_build(benchmark::State& state) {
    // The surface text is made before run starts its clock, so composing it is not part of the
    // figure.
    run(state, benchSurfaceText(kGrid, ", STYLE(PATCHNOGRID)"), 3, "3d/build", true);
}
void BM_inline_plot_surface_replay(benchmark::State& state) {
    run(state, benchSurfaceText(kGrid, ", STYLE(PATCHNOGRID)"), 3, "3d/replay", false);
}

void gnuplot(benchmark::State& state, bool surface) {
    const std::string stem = std::string("/tmp/bench_inline_plot_") + (surface ? "3d" : "2d");
    const std::string data = stem + ".dat", script = stem + ".gp";
    {
        // Both streams live in this inner block so that they are flushed and closed before gnuplot
        // opens the files.
        std::ofstream d(data);
        if (surface) {
            for (int i = 0; i < kGrid; ++i) {
                for (int j = 0; j < kGrid; ++j)
                    d << benchSample(kGrid, i) << ' ' << benchSample(kGrid, j) << ' '
                      << std::sin(benchSample(kGrid, i)) * std::cos(benchSample(kGrid, j)) << '\n';
                // A blank line ends each row of samples; splot needs it to recognise the data as a
                // grid and join neighbouring rows into a surface.
                d << '\n';
            }
        } else {
            for (int i = 0; i < kCurvePoints; ++i) d << curveX(i) << ' ' << std::sin(curveX(i)) << '\n';
        }
        std::ofstream s(script);
        s << "set terminal pngcairo size " << kWidth << "," << kHeight << "\n";
        // Depth ordering makes pm3d draw its polygons from back to front, so nearer ones cover
        // those behind.
        if (surface) s << "set hidden3d\nset pm3d depthorder\n";
        for (int f = 0; f < kGnuplotPictures; ++f) {
            s << "set output '" << stem << "_" << f << ".png'\n";
            if (surface) s << "splot '" << data << "' with pm3d notitle\n";
            else s << "plot '" << data << "' with lines notitle\n";
        }
    }
    const std::string command = "gnuplot " + script + " 2>/dev/null";
    double total = 0;
    long runs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        // The command discards gnuplot's error output, so a non-zero status is the only sign of
        // failure, whether the program is absent or the script was refused.
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("gnuplot failed (is gnuplot-nox installed?)");
            break;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++runs;
    }
    // Each run counts for five pictures: 2 runs taking 0.5 s together give 20 pictures per second.
    if (runs && total > 0) rates[std::string(surface ? "3d" : "2d") + "/gnuplot"] = runs * kGnuplotPictures / total;
}
void BM_inline_plot_curve_gnuplot(benchmark::State& state) { gnuplot(state, false); }
void BM_inline_plot_surface_gnuplot(benchmark::State& state) { gnuplot(state, true); }

// Wall time matters most for the gnuplot rows, whose work happens in a child process that this
// process's CPU time does not include; the element's rows use it too, so the reported times are
// comparable.
BENCHMARK(BM_inline_plot_curve_build)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_inline_plot_curve_replay)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_inline_plot_curve_gnuplot)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_inline_plot_surface_build)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_inline_plot_surface_replay)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_inline_plot_surface_gnuplot)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

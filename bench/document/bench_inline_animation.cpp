// A 3-D animation in the inline plot element against gnuplot at 400 x 300: 20 frames of
// z = sin(x + t) cos(y) on a 50 x 50 grid over [-3, 3]^2, t = 2 Pi k / 20, drawn as filled
// polygons with hidden surfaces removed.  Ours: the build of all 20 frames (the renderer into
// recorded lists, then one picture per frame) in ms, and the playback with no delay between
// frames (each step copies the frame's picture into the element's image) in frames per second.
// gnuplot: one process drawing the same 20 surfaces with `set hidden3d` into PNG files through
// the pngcairo terminal (start-up included), in ms for the 20.  After the runs both figures and
// the ratio of the build times are printed.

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
#include "document/elements/plot/InlinePlotElement.h"
#include "document/elements/plot/PlotData.h"
#include "document/tree/EditCommand.h"
#include "platform/gui/Application.h"
#include "tovu/errors.h"
#include "tovu/parse_driver.h"

namespace {

constexpr int kWidth = 400, kHeight = 300;
constexpr int kGrid = 50;
constexpr int kFrames = 20;
constexpr double kPi = 3.14159265358979323846;

double sample(int i) { return -3 + 6.0 * i / (kGrid - 1); }
double surface(int frame, int i, int j) { return std::sin(sample(i) + 2 * kPi * frame / kFrames) * std::cos(sample(j)); }

std::string animationText() {
    std::ostringstream s;
    s << "PLOT3D(ANIMATE(";
    for (int f = 0; f < kFrames; ++f) {
        s << (f ? "," : "") << "[GRID(-3..3, -3..3, [";
        for (int i = 0; i < kGrid; ++i) {
            s << (i ? "," : "") << "[";
            for (int j = 0; j < kGrid; ++j) {
                char value[32];
                std::snprintf(value, sizeof value, "%.6f", surface(f, i, j));
                s << (j ? "," : "") << value;
            }
            s << "]";
        }
        s << "])]";
    }
    s << "), STYLE(PATCHNOGRID));";
    return s.str();
}

std::map<std::string, double> figures;

struct FigurePrinter {
    ~FigurePrinter() {
        if (figures.empty()) return;
        std::printf("\ninline 3-D animation of %d frames (%d x %d grid) at %d x %d\n", kFrames, kGrid, kGrid, kWidth,
                    kHeight);
        const double build = figures["build_ms"], gnuplot = figures["gnuplot_ms"];
        std::printf("  build %8.1f ms  gnuplot %8.1f ms", build, gnuplot);
        if (build > 0 && gnuplot > 0) std::printf("  ratio %.2f (above 1: kelvo faster)", gnuplot / build);
        std::printf("\n  playback %8.1f frames/s (no delay)\n", figures["play_fps"]);
    }
} printer;

std::unique_ptr<InlinePlotElement> makeElement() {
    static const std::string text = animationText();
    return benchInlinePlot(text, 3, kWidth, kHeight, "bench_inline_animation");
}

void BM_inline_animation_build(benchmark::State& state) {
    auto e = makeElement();
    if (!e) {
        state.SkipWithError("the animation does not parse");
        return;
    }
    double total = 0;
    long builds = 0;
    for (auto _ : state) {
        e->command(EditCommand(EditAction::Enter));
        const auto t0 = std::chrono::steady_clock::now();
        try {
            TovuHandlerGuard guard;
            e->refresh();
        } catch (const TovuError& error) {
            state.SkipWithError(error.what());
            break;
        }
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        ++builds;
    }
    if (builds) figures["build_ms"] = total / builds;
    if (e->builtFrames() != kFrames) state.SkipWithError("not every frame was built");
}

void BM_inline_animation_play(benchmark::State& state) {
    auto e = makeElement();
    if (!e) {
        state.SkipWithError("the animation does not parse");
        return;
    }
    e->refresh();
    e->playback().setDelay(0);
    long shown = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        // The playback's step: the next frame in the current direction, turning at either end.
        const int at = e->currentIndex();
        if ((e->playback().direction() == 0 && at == kFrames - 1) || (e->playback().direction() == 1 && at == 0))
            e->playback().runAnimationCommand(itemOf(CommandId::AnimationDirection));
        e->playback().nextFrame();
        ++shown;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (shown && seconds > 0) figures["play_fps"] = shown / seconds;
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(shown), benchmark::Counter::kIsRate);
}

void BM_inline_animation_gnuplot(benchmark::State& state) {
    const std::string stem = "/tmp/bench_inline_animation";
    const std::string script = stem + ".gp";
    {
        std::ofstream s(script);
        s << "set terminal pngcairo size " << kWidth << "," << kHeight << "\nset hidden3d\n";
        for (int f = 0; f < kFrames; ++f) {
            const std::string data = stem + "_" + std::to_string(f) + ".dat";
            std::ofstream d(data);
            for (int i = 0; i < kGrid; ++i) {
                for (int j = 0; j < kGrid; ++j) d << sample(i) << ' ' << sample(j) << ' ' << surface(f, i, j) << '\n';
                d << '\n';
            }
            s << "set output '" << stem << "_" << f << ".png'\n";
            s << "splot '" << data << "' with lines notitle\n";
        }
    }
    const std::string command = "gnuplot " + script + " 2>/dev/null";
    double total = 0;
    long runs = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("gnuplot failed (is gnuplot-nox installed?)");
            break;
        }
        total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        ++runs;
    }
    if (runs) figures["gnuplot_ms"] = total / runs;
}

BENCHMARK(BM_inline_animation_build)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_inline_animation_play)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_inline_animation_gnuplot)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

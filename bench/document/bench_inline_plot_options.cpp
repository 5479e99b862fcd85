// Changing a display option of a 3-D inline plot against gnuplot at 400 x 300: the surface
// z = sin(x) cos(y) on a 100 x 100 grid over [-3, 3]^2.  Ours: from the Style menu's command
// (Wireframe and Patch chosen in turn, as the worksheet window sends them to the element) to the
// element's repainted picture (the frames rebuilt with the new option, hidden surfaces removed,
// and the image drawn), in ms a change.  A turn of the view by a degree (the typed angles and
// the rebuild command, on a second element) is measured beside it: after a turn the surface
// must be swept again, where a change back to patches replays the kept sweep.  gnuplot: the
// same surface under `set hidden3d` in one process, drawn once and then redrawn after each `set
// style data` change (lines and pm3d in turn) with `replot` into PNG files through the pngcairo
// terminal; a change costs the difference to a process that draws it once, divided by the
// changes.  After the runs the figures and the ratios are printed;
// BM_inline_option_change_vs_gnuplot measures them interleaved.  KELVO_BENCH_GRID replaces the
// grid's 100 samples a side, and KELVO_BENCH_GNUPLOT_RUNS the five runs of gnuplot
// (bench/support/bench_env.h).

//
// Measured at 50 x 50 (KELVO_BENCH_GRID=50): offscreen 16.2 ms a change against gnuplot's 31.9 ms
// at load 10 (0.51), 36.7 against 44.9 ms interleaved at load 21 (0.82); 69.5 M instructions a
// change, 84 % of them the hidden-surface sweep.  Under Xvfb (QT_QPA_PLATFORM=xcb) a change took
// 523 ms: the sweep asks for the break key after every event and each asking read the X11
// keyboard state, a round trip to the server; read at most every 10 ms, 14.9 ms.
//
// The two styles cost very differently: at 50 x 50 (load 5) a change to Wireframe, lines only
// and no hidden-surface sweep, took 2.9 ms and a change to Patch 21.0 ms, so the median of the
// ten changes of a round is the Patch change's.  A Patch change was 30 M instructions of sweep
// (6 % of them the break-key question asked after every event), 2 M of drawables and 21 M of
// drawing the recorded pieces and lines into the image.  With the sweep's hidden crossings
// returning early and the span table's bounds widened without branches, the interleaved benchmark
// at load 10 read 21.7 and 22.0 ms before, 20.5 and 20.5 ms after, against gnuplot's 20.6 to
// 21.2 ms.
//
// Profiled again at 50 x 50 (callgrind, one change each): a Patch change 132.2 M instructions, a
// Wireframe change 22.0 M.  The Patch change: the sweep 89.2 M (75,837 events, 46,829 of them
// crossings; the event queue's pops 16.0 M and inserts 9.9 M, the break-key question 5.3 M), the
// drawables 5.4 M, the replay 37.3 M, of which the 3,035 visible pieces 31.4 M: 7.9 K
// instructions a piece inside QPainter::drawPolygon (the 1-pixel outline about 3.7 K, the fill
// 2.0 K, taking up the new pen and brush 1.2 K) and 2.5 K around it (1.1 K of them making the pen
// and brush).  Convex pieces drawn through QPainter::drawConvexPolygon cost the same under
// Qt 6.4: both calls end in QRasterPaintEngine::drawPolygon, which for an aliased fill with a
// cosmetic pen does the same work in either mode (27.37 M instructions in it a change either way,
// the pictures at 20, 50 and 100 the same pixel for pixel), so the pieces stay on drawPolygon.
// Two builds of the same code run interleaved (seven runs each, load 11 to 13) read ratios of
// 0.50 to 0.71 (median 0.59) and 0.39 to 0.62 (median 0.51): at that load a median of seven runs
// does not tell apart changes of less than about 15 %.
//
// Read again beside a round that changed only the EPS driver's writing (the code this benchmark
// drives the same in both builds): main's build and the other interleaved, five runs each at
// 50 x 50, load 15 to 16, ratios 0.35 to 0.51 (median 0.41, 19.7 against 46.8 ms) and 0.41 to
// 0.79 (median 0.52, 23.5 against 43.6 ms).
//
// Profiled again (callgrind, one change a dump, 50 x 50): a change to the patch style 131.97 M
// instructions, to wireframe 22.05 M; the row's median is a patch change.  The sweep 89.0 M (the
// crossings 33.2 M, of which their scheduling 14.9 M; 75,838 queue pops 16.0 M and the inserts
// 9.9 M, at most 911 events queued; the break-key question 5.1 M, 67 instructions a call), the
// replay 37.3 M, the drawables 5.4 M (the surface's lattice built twice, for the patches and the
// grid lines: 0.54 M).  One build and one drawing a change; the picture's image reused.  Two
// tries, both dropped: a queue pop taking three levels a step (the same order, 16.4 -> 19.9 M in
// the pops, no faster: interleaved, seven runs each, load 9 to 10, medians 18.66 against 18.85 ms
// a change), and link-time optimisation of the plot library (131.97 -> 131.88 M).
//
// Profiled again (callgrind, one change a dump): a Patch change at 50 x 50 123.27 -> 117.61 M
// instructions (-4.6 %), a Wireframe change 21.83 -> 21.79 M; at 100 x 100 488.94 -> 465.85 M and
// 82.31 -> 82.11 M.  Three changes, each leaving the pictures at 20, 50 and 100 in five styles,
// and after changes of style, the same pixel for pixel: the sweep's break-key question reads the
// hook on every 64th asking only (5.08 -> 0.76 M, the sweep 80.86 -> 76.54 M); a piece filled in
// its outline's colour makes one Qt brush for its pen and fill (taking up the pen and brush 3.36
// -> 2.79 M, and 0.32 M less inside QPainter::drawPolygon); the device's point list is written in
// place (0.45 M).  The replay is 35.88 M, of which the 3,035 pieces 30.15 M and inside
// QPainter::drawPolygon 23.61 M.  Left as it was: the surface's lattice built twice (0.54 M).
// schedule_crossing queues no crossing of two spans ending at one vertex record, so one lattice
// for the patches and the grid lines would change which crossings are queued; not tried.  What
// remains is the sweep, whose order for equal heights the pictures depend on, and Qt's drawing of
// the pieces.
// Interleaved, main's build and this one in turn, seven runs each at 50 x 50: at load 2.7 to 3.6
// the medians 16.32 and 16.05 ms a change against gnuplot's 24.58 and 24.47 ms (ratios 0.65 and
// 0.64, ours pair by pair 0.984 of main's); at load 4.6 to 11.7, 18.48 and 18.52 ms against
// 36.47 and 39.60 ms (0.50 and 0.47, pair by pair 0.968).  gnuplot's figure grows with the load
// more than ours, so the ratio reads lower on a busy machine.
//
// The last sweep kept (plot/sweep_memo.h): the inline plot's canvas keeps its single 3-D frame's
// last sweep, its input as values (the extents, every primitive's fields, the vertices numbered
// as first met, so that sharing is part of it) and the calls it made to the output side; a build
// whose sweep input is equal value for value replays the calls instead of sweeping.  A change
// back to patches after a wireframe is such a build, so the row's median is now a replay.
// Profiled (callgrind, one refresh a dump, 50 x 50): a Patch change 117.60 -> 43.84 M
// instructions: the sweep's 76.53 M give way to the key, 1.55 M, and the replay of the kept
// calls, 1.15 M; the drawables stay 4.84 M and drawing the recorded frame 35.88 M.  A Wireframe
// change 21.78 M either way.  A turn, swept again, 121.2 to 122.5 M by the view: the key and the
// sweep's calls and interrupt questions relayed through the memo, which keeps them, cost 1.55
// and 2.1 M more than the sweep alone.  Interleaved, main's build and this one in turn, seven
// runs each at load 2.9 to 3.5: a change 20.73 against 6.97 ms (medians; pair by pair 0.335 of
// main's), gnuplot's 27.05 and 27.41 ms, ratios 0.765 and 0.253; a turn 22.25 ms.  This code
// built without the memo and with it, in turn, seven runs each at load 3.5 to 3.7: a turn 21.92
// against 22.34 ms (pair by pair 1.021), a change 20.80 against 6.91 ms.  The pictures at
// every step of a style, view, axes, size and shading sequence are those of a copy built
// afresh, pixel for pixel (tests/document/elements/plot/InlinePlotElement_test.cpp).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "bench/document/bench_inline_element.h"
#include "bench/platform/gl3d/bench_surface.h"
#include "bench/support/bench_env.h"
#include "document/elements/plot/InlinePlotElement.h"
#include "document/elements/plot/PlotMenuItem.h"
#include "document/tree/EditCommand.h"
#include "tovu/errors.h"

namespace {

constexpr int kWidth = 400, kHeight = 300;
const int kGrid = static_cast<int>(bench_env::number("KELVO_BENCH_GRID", 100));
constexpr int kWireframe = PLOT_3D_WIREFRAME, kPatch = PLOT_3D_PATCH;
// The plot's view (the default orientation) and the view a degree turned from it.
constexpr int kTheta = 45, kTurnedTheta = 46, kPhi = 45;
constexpr int kGnuplotChanges = 10;

double sample(int i) { return benchSample(kGrid, i); }
double surface(int i, int j) { return std::sin(sample(i)) * std::cos(sample(j)); }

std::map<std::string, double> figures;

struct FigurePrinter {
    ~FigurePrinter() {
        if (figures.empty()) return;
        std::printf("\nstyle change of a 3-D inline plot (%d x %d grid) at %d x %d\n", kGrid, kGrid, kWidth, kHeight);
        const double ours = figures["change_ms"], gnuplot = figures["gnuplot_change_ms"];
        std::printf("  kelvo %8.1f ms a change  gnuplot %8.1f ms a change", ours, gnuplot);
        if (ours > 0 && gnuplot > 0) std::printf("  ratio %.2f (above 1: kelvo faster)", gnuplot / ours);
        std::printf("\n");
        const double turn = figures["view_change_ms"];
        if (turn > 0) {
            std::printf("  kelvo %8.1f ms a view change (swept again)", turn);
            if (gnuplot > 0) std::printf("  ratio %.2f to gnuplot's change", gnuplot / turn);
            std::printf("\n");
        }
    }
} printer;

std::unique_ptr<InlinePlotElement> makeElement() {
    static const std::string text = benchSurfaceText(kGrid, ", STYLE(PATCH)");
    return benchInlinePlot(text, 3, kWidth, kHeight, "bench_inline_plot_options");
}

// The element's plot edited by the payloads in turn, then refreshed: ms from the first edit to
// the repainted picture; negative (the error, or `notRebuilt` when the edits did not rebuild the
// picture once, reported) on failure.
double timedRebuild(InlinePlotElement& e, std::initializer_list<EditPayload> edits, const char* notRebuilt,
                    benchmark::State& state) {
    const int builds = e.builds();
    const auto t0 = std::chrono::steady_clock::now();
    try {
        TovuHandlerGuard guard;
        for (const EditPayload& edit : edits) e.command(EditCommand(EditAction::EditPlot, {}, edit));
        e.refresh();
    } catch (const TovuError& error) {
        state.SkipWithError(error.what());
        return -1;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (e.builds() != builds + 1 || !e.image()) {
        state.SkipWithError(notRebuilt);
        return -1;
    }
    return ms;
}

// One style change from the Style menu's command to the repainted picture, in ms; the style
// turns to the other one for the next change.  Negative (the error reported) when the change
// failed or did not rebuild the picture.
double changeStyle(InlinePlotElement& e, int& next, benchmark::State& state) {
    const double ms = timedRebuild(e, {MenuCommand{commandOfItem(next)}}, "the change did not rebuild the picture", state);
    if (ms >= 0) next = next == kWireframe ? kPatch : kWireframe;
    return ms;
}

// One turn of the view by a degree, from the typed angles and the rebuild command to the
// repainted picture, in ms: the sweep's input changed, so the surface is swept again.  The next
// turn goes back.  Negative (the error reported) as changeStyle.
double turnView(InlinePlotElement& e, int& theta, benchmark::State& state) {
    const double ms = timedRebuild(e, {ViewAngles{theta, kPhi}, MenuCommand{CommandId::PlotRedraw}},
                                   "the turn did not rebuild the picture", state);
    if (ms >= 0) theta = theta == kTheta ? kTurnedTheta : kTheta;
    return ms;
}

void BM_inline_option_change(benchmark::State& state) {
    auto e = makeElement();
    if (!e) {
        state.SkipWithError("the surface does not parse");
        return;
    }
    e->refresh();
    int next = kWireframe;
    double total = 0;
    long changes = 0;
    for (auto _ : state) {
        const double ms = changeStyle(*e, next, state);
        if (ms < 0) break;
        total += ms;
        ++changes;
    }
    if (changes) figures["change_ms"] = total / changes;
}

// Milliseconds of one gnuplot process running the script.
double gnuplotRun(const std::string& script) {
    const std::string command = "gnuplot " + script + " 2>/dev/null";
    const auto t0 = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return -1;
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The two scripts of gnuplot's side (the data file written with the first): the surface drawn
// once, and drawn once and then after kGnuplotChanges style changes.
std::string gnuplotScript(bool withChanges) {
    const std::string stem = "/tmp/bench_inline_plot_options";
    const std::string data = stem + ".dat";
    if (!withChanges) {
        std::ofstream d(data);
        for (int i = 0; i < kGrid; ++i) {
            for (int j = 0; j < kGrid; ++j) d << sample(i) << ' ' << sample(j) << ' ' << surface(i, j) << '\n';
            d << '\n';
        }
    }
    const std::string script = stem + (withChanges ? "_changed.gp" : "_once.gp");
    const std::string head = "set terminal pngcairo size " + std::to_string(kWidth) + "," + std::to_string(kHeight) +
                             "\nset hidden3d\nset style data pm3d\nset output '" + stem + ".png'\nsplot '" + data +
                             "' notitle\n";
    std::ofstream s(script);
    s << head;
    if (withChanges)
        for (int k = 0; k < kGnuplotChanges; ++k)
            s << "set style data " << (k % 2 == 0 ? "lines" : "pm3d") << "\nset output '" << stem << "_" << k
              << ".png'\nreplot\n";
    return script;
}

void BM_inline_option_change_gnuplot(benchmark::State& state) {
    const std::string once = gnuplotScript(false), changed = gnuplotScript(true);
    double total = 0;
    long runs = 0;
    for (auto _ : state) {
        const double base = gnuplotRun(once), all = gnuplotRun(changed);
        if (base < 0 || all < 0) {
            state.SkipWithError("gnuplot failed (is gnuplot-nox installed?)");
            break;
        }
        total += (all - base) / kGnuplotChanges;
        ++runs;
    }
    if (runs) figures["gnuplot_change_ms"] = total / runs;
}

// Both sides interleaved, so that both see the same load: in each of KELVO_BENCH_GNUPLOT_RUNS
// rounds (five), ten of our style changes, ten turns of the view of a second element, then
// gnuplot's two processes; the medians of our changes, of our turns and of gnuplot's per-round
// figures, and the ratio of the changes (counters kelvo_ms, kelvo_view_ms, gnuplot_ms, ratio;
// below 1: kelvo faster).
void BM_inline_option_change_vs_gnuplot(benchmark::State& state) {
    auto e = makeElement();
    auto turned = makeElement();
    if (!e || !turned) {
        state.SkipWithError("the surface does not parse");
        return;
    }
    e->refresh();
    turned->refresh();
    const std::string once = gnuplotScript(false), changed = gnuplotScript(true);
    int next = kWireframe, theta = kTurnedTheta;
    std::vector<double> ours, turns, theirs;
    for (auto _ : state) {
        for (int change = 0; change < kGnuplotChanges; ++change) {
            const double ms = changeStyle(*e, next, state);
            if (ms < 0) return;
            ours.push_back(ms);
        }
        for (int change = 0; change < kGnuplotChanges; ++change) {
            const double ms = turnView(*turned, theta, state);
            if (ms < 0) return;
            turns.push_back(ms);
        }
        const double base = gnuplotRun(once), all = gnuplotRun(changed);
        if (base < 0 || all < 0) {
            state.SkipWithError("gnuplot failed (is gnuplot-nox installed?)");
            return;
        }
        theirs.push_back((all - base) / kGnuplotChanges);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    figures["change_ms"] = median(ours);
    figures["gnuplot_change_ms"] = median(theirs);
    figures["view_change_ms"] = median(turns);
    state.counters["kelvo_ms"] = figures["change_ms"];
    state.counters["kelvo_view_ms"] = figures["view_change_ms"];
    state.counters["gnuplot_ms"] = figures["gnuplot_change_ms"];
    state.counters["ratio"] = figures["gnuplot_change_ms"] > 0 ? figures["change_ms"] / figures["gnuplot_change_ms"] : 0;
}

BENCHMARK(BM_inline_option_change)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_inline_option_change_vs_gnuplot)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(bench_env::number("KELVO_BENCH_GNUPLOT_RUNS", 5));
BENCHMARK(BM_inline_option_change_gnuplot)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->Iterations(bench_env::number("KELVO_BENCH_GNUPLOT_RUNS", 5));

}  // namespace

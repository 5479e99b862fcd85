// The cost of a window context per frame: z = sin(x) cos(y) on a 30 x 30 grid drawn at
// 400 x 300 into a window's back buffer, once through a window context the way a plot window
// paints (activate, oglRedraw, swap, release per frame) and once with oglRedraw alone into the
// same back buffer (bound once, no swap).  Both rates (frames per second) and their ratio are
// printed after the runs; the difference is the context's own cost, the swap's copy of the back
// buffer to the screen included.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/platform/gl3d/bench_surface.h"
#include "platform/gl3d/GLContext.h"
#include "platform/gl3d/gl3d.h"
#include "platform/gui/Application.h"
#include "platform/gui/Window.h"
#include "plot/plot_read.h"
#include "tovu/errors.h"
#include "tovu/parse_driver.h"

namespace {

constexpr int kWidth = 400, kHeight = 300, kGrid = 30;

double contextRate = 0, redrawRate = 0;

struct RatePrinter {
    ~RatePrinter() {
        if (contextRate <= 0 || redrawRate <= 0) return;
        std::printf("\nsurface %d x %d at %d x %d into a window's back buffer, frames per second\n", kGrid, kGrid,
                    kWidth, kHeight);
        std::printf("  through a window context %8.1f /s\n  oglRedraw alone          %8.1f /s\n  ratio %.3f\n",
                    contextRate, redrawRate, contextRate / redrawRate);
    }
} printer;

// The plot, a shown window of the drawing size, and the handle, for one benchmark.
struct Scene {
    std::unique_ptr<StorageArea, void (*)(StorageArea*)> area{storage_new(STORAGE_ALIGN8, "bench"), storage_delete};
    PlotRecord* plot = nullptr;
    std::unique_ptr<Window> window;
    int handle = 0;

    bool open() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        gui::ensureApplication("bench_gl3d_context");
        tovu_start();
        try {
            TovuHandlerGuard guard;
            const char* error = nullptr;
            Dag d = parse_text_full(benchSurfaceText(kGrid, "").c_str(), &error, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, false);
            if (d) plot = plot_read_structure(dag_op(d, 2), 3, area.get());
        } catch (const TovuError&) {
            return false;
        }
        if (!plot) return false;
        window = std::make_unique<Window>(nullptr, WB_FRAME);
        window->setSizePixel(Size(kWidth, kHeight));
        window->show();
        window->update();
        handle = oglPlotInitialize(plot, 0, 0, kWidth, kHeight, 0);
        oglSetBackground(handle, 0.2f, 0.4f, 0.6f);
        return oglCreateObjects(handle, plot, 0, 100, 100) == 0;
    }
    ~Scene() {
        if (handle > 0) oglExit(handle);
        gl3dMakeCurrent(nullptr);
    }
};

template <typename Frame>
double run(benchmark::State& state, Frame frame) {
    long frames = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!frame()) {
            state.SkipWithError("oglRedraw failed");
            break;
        }
        ++frames;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    return frames && seconds > 0 ? frames / seconds : 0;
}

void BM_glcontext_window_frame_surface30(benchmark::State& state) {
    Scene scene;
    if (!scene.open()) {
        state.SkipWithError("the surface could not be set up");
        return;
    }
    auto context = GLTargetContext::forWindow(scene.window.get());
    context->setupFonts(scene.plot, -1);
    context->release();
    contextRate = run(state, [&] {
        context->activate();
        int r = oglRedraw(scene.handle, scene.plot, 0, 0);
        context->swap();
        context->release();
        return r == 0;
    });
}
BENCHMARK(BM_glcontext_window_frame_surface30)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_glcontext_redraw_only_surface30(benchmark::State& state) {
    Scene scene;
    if (!scene.open()) {
        state.SkipWithError("the surface could not be set up");
        return;
    }
    gl3dMakeCurrent(scene.window.get());
    redrawRate = run(state, [&] {
        int r = oglRedraw(scene.handle, scene.plot, 0, 0);
        scene.window->flushDrawing();
        return r == 0;
    });
}
BENCHMARK(BM_glcontext_redraw_only_surface30)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

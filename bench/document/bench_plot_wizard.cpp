// The plot wizard's round trip for one option edit: EDITSMARTPLOT, then the SMARTPLOT2D or
// SMARTPLOT3D that its new argument text asks for, then the plot structure rebuilt from the
// reply; milliseconds per edit with the real kernel, in this process and behind the kernel server:
//   BM_edit_2d_three_curves_{in_process,kernsrv}   three curves over one range
//   BM_edit_3d_grid_50_{in_process,kernsrv}         one surface on a 50 x 50 grid
// Each edit switches the axes between BOXED and NONE, so every round trip changes the plot.  The
// document, its kernel and the first plot are made before the timed loop.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/document/bench_kernel_host.h"
#include "document/elements/plot/KD_PlotWizard.h"
#include "document/exec/WorksheetDocument.h"
#include "tests/support/build_paths.h"

namespace {

// A region that keeps its plot expression and structure and nothing else.
class BenchRegion : public KD_PlotWizard {
public:
    BenchRegion(const char* arguments, int dimension, WorksheetDocument* doc)
        : KD_PlotWizard(KString(arguments)), dimension_(dimension) {
        session = doc ? doc->plotSession() : nullptr;
    }
    const DagWord* plotExpression() override { return plot_.expression(); }
    void setPlotExpression(const DagWord* plot) override { plot_.assign(plot); }
    PlotRecord* plotRecord() override { return record; }
    void rebuildPlot(const DagWord* plot) override {
        if (buildPlot(plot, dimension_)) ++rebuilds;
    }
    void setPlotRecord(PlotRecord* plot) override { record = plot; }
    Element* createRegion(const KString&, const DagWord*) override { return nullptr; }
    KD_PlotWizard* wizardOf(Element*) override { return nullptr; }
    void refreshColorMenu() override {}
    int dimension() const override { return dimension_; }

    PlotRecord* record = nullptr;
    int rebuilds = 0;

private:
    KAlgeb plot_;
    int dimension_;
};

enum class Link { InProcess, Server };

void roundTrip(benchmark::State& state, Link link, const char* arguments, int dimension) {
#ifndef KL_HAVE_REAL_KERNEL
    state.SkipWithError("the kernel library is not built");
    return;
#else
    bench_kernel::KernelHost kernelHost;
    if (!bench_kernel::connectHost(state, kernelHost, link == Link::Server, build_paths::target_file("platform_kernel"))) return;
    auto doc = std::make_unique<WorksheetDocument>(nullptr, nullptr, &kernelHost);
    doc->runExecutionToEnd();
    {
        BenchRegion region(arguments, dimension, doc.get());
        region.sendCommand(dimension == 2 ? "SMARTPLOT2D" : "SMARTPLOT3D");
        doc->runExecutionToEnd();
        if (region.rebuilds != 1) {
            state.SkipWithError("the first plot was not built");
            return;
        }
        bool boxed = true;
        for (auto _ : state) {
            const int before = region.rebuilds;
            region.sendEdit("EDITSMARTPLOT", 0, KString(boxed ? "axes=BOXED" : "axes=NONE"));
            doc->runExecutionToEnd();
            boxed = !boxed;
            if (region.rebuilds != before + 1) {
                state.SkipWithError("an edit did not come back as a rebuilt plot");
                break;
            }
        }
    }
    doc.reset();
#endif
}

const char* kThreeCurves = "[sin(x), x = 0 .. 6], [cos(x), x = 0 .. 6], [x/6, x = 0 .. 6]";
const char* kGrid50 = "[sin(x*y), x = 0 .. 3, y = 0 .. 3, grid = [50, 50]]";

void BM_edit_2d_three_curves_in_process(benchmark::State& s) { roundTrip(s, Link::InProcess, kThreeCurves, 2); }
void BM_edit_2d_three_curves_kernsrv(benchmark::State& s) { roundTrip(s, Link::Server, kThreeCurves, 2); }
void BM_edit_3d_grid_50_in_process(benchmark::State& s) { roundTrip(s, Link::InProcess, kGrid50, 3); }
void BM_edit_3d_grid_50_kernsrv(benchmark::State& s) { roundTrip(s, Link::Server, kGrid50, 3); }

BENCHMARK(BM_edit_2d_three_curves_in_process)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_edit_2d_three_curves_kernsrv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_edit_3d_grid_50_in_process)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_edit_3d_grid_50_kernsrv)->Unit(benchmark::kMillisecond);

}  // namespace

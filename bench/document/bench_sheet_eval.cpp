// Recomputing a spreadsheet through the kernel: a 100 x 100 sheet (the grid widened to 100
// columns) whose cells add their left and upper neighbours (A1 holds 1), every cell marked
// changed, then "Evaluate Spreadsheet" (evaluate all, changed cells only) until the last result
// is in.  Cells per second for each link:
//   BM_sheet_real_in_process   the real kernel library in this process
//   BM_sheet_real_kernsrv      the same kernel behind the kernel server (pipes)
// Beside them, the bare cell commands: 1,000 `Spreadsheet/eval` statements in one region of
// the same document path, statements per second, so that the sheet's own cost shows.
// KELVO_BENCH_SHEET_SIDE replaces the sheet's 100 rows and columns (bench/support/bench_env.h).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bench/document/bench_kernel_host.h"
#include "bench/support/bench_env.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/tree/OutputSink.h"
#include "document/exec/WorksheetDocument.h"
#include "tests/document/elements/sheet/sheet_fakes.h"
#include "tests/support/build_paths.h"

namespace {

const int kSide = static_cast<int>(bench_env::number("KELVO_BENCH_SHEET_SIDE", 100));
constexpr int kBareStatements = 1000;

class WideSheet : public sheetfakes::TestSheet {
public:
    WideSheet() { counting.columns = kSide; }
};

std::string reference(int row, int column) { return "~" + columnLetters(column) + std::to_string(row); }

// The document of the host holding the filled sheet, or null (with the benchmark skipped).
std::unique_ptr<WorksheetDocument> sheetDocument(benchmark::State& state, bench_kernel::KernelHost& kernelHost, bool server,
                                                 WideSheet*& sheet) {
#ifndef KL_HAVE_REAL_KERNEL
    state.SkipWithError("the kernel library is not built");
    (void)kernelHost, (void)server, (void)sheet;
    return nullptr;
#else
    if (!bench_kernel::connectHost(state, kernelHost, server, build_paths::target_file("platform_kernel"))) return nullptr;
    auto* root = new SectionElement();
    auto doc = std::make_unique<WorksheetDocument>(nullptr, root, &kernelHost);
    sheet = new WideSheet;
    auto* para = new ParagraphElement(0, nullptr);
    para->insertChild(sheet, nullptr, kInsertAfter);
    root->insertChild(para, nullptr, kInsertAfter);
    for (int r = 1; r <= kSide; ++r) {
        for (int c = 1; c <= kSide; ++c) {
            std::string text;
            if (c > 1) text = reference(r, c - 1);
            if (r > 1) text += (text.empty() ? "" : "+") + reference(r - 1, c);
            sheet->put(r, c, text.empty() ? "1;" : text + ";");
        }
    }
    if (!doc->hasIdleSession()) {
        state.SkipWithError("no kernel session");
        return nullptr;
    }
    return doc;
#endif
}

void recompute(benchmark::State& state, bool server) {
    WideSheet* sheet = nullptr;
    bench_kernel::KernelHost kernelHost;
    auto doc = sheetDocument(state, kernelHost, server, sheet);
    if (!doc) return;
    double seconds = 0;
    for (auto _ : state) {
        sheet->model().forEachCell([](const SheetRegion::CellSlot& slot) { slot.cell->setFlags(SheetCell::kChanged); });
        auto start = std::chrono::steady_clock::now();
        sheet->evaluation().evaluateAll(false);
        doc->runExecutionToEnd(8 * kSide * kSide);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (sheet->evaluation().evaluationRunning()) {
            state.SkipWithError("the run did not end");
            break;
        }
    }
    SheetCell* last = sheet->model().cell(kSide, kSide);
    if (!last || !last->content() || !last->content()->expression()) state.SkipWithError("no result in the last cell");
    state.counters["cells/s"] = seconds > 0 ? double(state.iterations()) * kSide * kSide / seconds : 0;
    doc.reset();
}

class CountingSink : public OutputSink {
public:
    void resetOutput() override { ++resets; }
    bool output(Dag, int) override {
        ++outputs;
        return true;
    }
    bool newTextInputRegion() override { return false; }
    int outputs = 0, resets = 0;
};

void bareCommands(benchmark::State& state, bool server) {
#ifndef KL_HAVE_REAL_KERNEL
    (void)server;
    state.SkipWithError("the kernel library is not built");
#else
    bench_kernel::KernelHost kernelHost;
    if (!bench_kernel::connectHost(state, kernelHost, server, build_paths::target_file("platform_kernel"))) return;
    auto doc = std::make_unique<WorksheetDocument>(nullptr, nullptr, &kernelHost);
    std::string region;
    for (int i = 0; i < kBareStatements; ++i) region += "`Spreadsheet/eval`([a+2*b], `symbolic`, 10);\n";
    double seconds = 0;
    for (auto _ : state) {
        CountingSink sink;
        auto start = std::chrono::steady_clock::now();
        doc->executeInput(&sink, KString(region.c_str()));
        doc->runExecutionToEnd(4 * kBareStatements);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (sink.outputs != kBareStatements || sink.resets) {
            state.SkipWithError("the region did not run whole");
            break;
        }
    }
    state.counters["statements/s"] = seconds > 0 ? double(state.iterations()) * kBareStatements / seconds : 0;
#endif
}

void BM_sheet_real_in_process(benchmark::State& state) { recompute(state, false); }
void BM_sheet_real_kernsrv(benchmark::State& state) { recompute(state, true); }
void BM_bare_eval_real_in_process(benchmark::State& state) { bareCommands(state, false); }
void BM_bare_eval_real_kernsrv(benchmark::State& state) { bareCommands(state, true); }

BENCHMARK(BM_sheet_real_in_process)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_sheet_real_kernsrv)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_bare_eval_real_in_process)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_bare_eval_real_kernsrv)->Unit(benchmark::kMillisecond);

}  // namespace

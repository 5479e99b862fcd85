// Spreadsheet evaluation order: a full 100 x 52 sheet whose cells reference their left and
// upper neighbours (A1 a number), ordered as before every evaluation, and a change of A1
// propagated through it (every other cell depends on A1).  Reported in ms per run with the
// cells handled per second.
#include <benchmark/benchmark.h>

#include <string>

#include "tests/document/elements/sheet/sheet_fakes.h"
#include "tovu/dag.h"

namespace {

void fill(sheetfakes::TestSheet& sheet) {
    for (int row = 1; row <= sheet.grid().rowCount(); ++row) {
        for (int column = 1; column <= sheet.grid().columnCount(); ++column) {
            std::string text;
            if (column > 1) text += "~" + columnLetters(column - 1) + std::to_string(row);
            if (row > 1) text += (text.empty() ? "~" : "+~") + columnLetters(column) + std::to_string(row - 1);
            sheet.put(row, column, text.empty() ? "1;" : text + ";");
        }
    }
}

void BM_order_full_sheet(benchmark::State& state) {
    tovu_start();
    sheetfakes::TestSheet sheet;
    fill(sheet);
    SheetCellEntry cycle;
    for (auto _ : state) {
        bool ok = sheet.model().orderCells(cycle);
        benchmark::DoNotOptimize(ok);
    }
    state.counters["cells"] = double(sheet.model().evaluationOrder().size());
    state.counters["cells_per_s"] =
        benchmark::Counter(double(sheet.model().cellCount()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_order_full_sheet)->Unit(benchmark::kMillisecond);

void BM_propagate_change_of_A1(benchmark::State& state) {
    tovu_start();
    sheetfakes::TestSheet sheet;
    fill(sheet);
    SheetCellEntry cycle;
    sheet.model().orderCells(cycle);
    int marked = 0;
    for (auto _ : state) {
        sheet.model().clearCellFlags(SheetCell::kChanged);
        sheet.refreshed.clear();
        sheet.propagateChange(1, 1);
        marked = int(sheet.refreshed.size());
    }
    if (marked != sheet.model().cellCount() - 1) state.SkipWithError("not every dependent was marked");
    state.counters["marked"] = marked;
    state.counters["cells_per_s"] =
        benchmark::Counter(double(sheet.model().cellCount()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_propagate_change_of_A1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

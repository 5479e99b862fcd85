// The spreadsheet's worksheet record: a full 100 x 52 sheet whose cells hold formulas (a
// reference to the left and upper neighbours, each with its parsed expression) written as a
// worksheet file writes it, and that record read back through the tag table.  Reported in ms
// per run with the cells handled per second.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "document/elements/math/NamedMathElement.h"
#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "document/styles/WorksheetTagTable.h"
#include "tests/document/elements/sheet/sheet_fakes.h"
#include "tovu/dag.h"
#include "tovu/parse_driver.h"

namespace {

// Rows and columns count from 1. Row 1, column 1 gets "x^2+1;", and row 2, column 3 gets "x^2+6"
// followed by references to column 2 of row 2 and column 3 of row 1.
void fill(sheetfakes::TestSheet& sheet) {
    sheet.setSize(StoredSize{600, 400, 400});
    for (int row = 1; row <= sheet.grid().rowCount(); ++row) {
        for (int column = 1; column <= sheet.grid().columnCount(); ++column) {
            std::string text = "x^2+" + std::to_string(row * column);
            // The first column has no left neighbour and the first row no upper one, so those
            // cells leave that reference out.
            if (column > 1) text += "+~" + columnLetters(column - 1) + std::to_string(row);
            if (row > 1) text += "+~" + columnLetters(column) + std::to_string(row - 1);
            text += ";";
            sheet.put(row, column, text);
            // The attached expression is parsed without the neighbour references, e.g. "x^2+6;"
            // for row 2, column 3.
            sheet.model().cell(row, column)->content()->setExpression(parse_text(("x^2+" + std::to_string(row * column) + ";").c_str()));
        }
    }
}

// A new writer for each call, so every record starts from an empty buffer and the returned string
// holds one sheet.
std::string record(SheetRegion& sheet) {
    KWorksheetWriter writer;
    WalkControl control;
    control.writer = &writer;
    control.writeMode = 2;
    sheet.writeElement(control);
    return writer.getBuffer();
}

// Has to come before fill(), which parses expressions. The benchmark library may call a benchmark
// function several times while choosing an iteration count, and this runs again each time.
void setUp() {
    tovu_start();
    registerNamedMathReaders();
    registerSpreadsheetReaders();
    worksheetTagTable.registerSpreadsheetMaker([]() -> SheetRegion* { return new sheetfakes::TestSheet; });
}

void BM_write_full_sheet(benchmark::State& state) {
    setUp();
    sheetfakes::TestSheet sheet;
    fill(sheet);
    std::size_t bytes = 0;
    for (auto _ : state) bytes = record(sheet).size();
    state.counters["bytes"] = double(bytes);
    // 5,200 cells over 10 iterations make 52,000, which the library divides by the measured time.
    state.counters["cells_per_s"] =
        benchmark::Counter(double(sheet.model().cellCount()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_write_full_sheet)->Unit(benchmark::kMillisecond);

// The record is made once, outside the timed loop. Opening, reading and destroying the sheet read
// back are all timed.
void BM_read_full_sheet(benchmark::State& state) {
    setUp();
    sheetfakes::TestSheet sheet;
    fill(sheet);
    const std::string bytes = record(sheet);
    int cells = 0;
    for (auto _ : state) {
        KWorksheetReader reader;
        reader.openMemory(bytes);
        Element* out = nullptr;
        worksheetTagTable.readNewRep(reader, out, nullptr, false, nullptr);
        std::unique_ptr<Element> read(out);
        // A failed read or an element of another type gives a null pointer and a count of 0, which
        // the check after the loop reports. That check sees the last iteration's count.
        auto* back = dynamic_cast<SheetRegion*>(read.get());
        cells = back ? back->model().cellCount() : 0;
    }
    if (cells != sheet.model().cellCount()) state.SkipWithError("the sheet did not read back whole");
    state.counters["cells_per_s"] =
        benchmark::Counter(double(sheet.model().cellCount()) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_read_full_sheet)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

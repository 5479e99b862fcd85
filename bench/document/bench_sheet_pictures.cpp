// Painting a full 100 x 52 spreadsheet of typeset cells on the grid: the first paint, which
// typesets every cell into its picture, and a repaint, which only plays the cached pictures;
// beside them the grid's bare owner-drawn paint of the same window, whose owner only writes
// "row,column" (bench/platform/grid/grid_text_cell.h, as bench_grid_paint.cpp).  The grid
// window is as large as the sheet, so every paint draws all 5200 cells.  Counters: the three times in ms, the
// cells each paint drew, and the ratios of the repaint and the first paint to the bare paint.
// Run with QT_QPA_PLATFORM=offscreen when no display is there.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench/platform/grid/grid_text_cell.h"
#include "document/elements/math/NamedMathElement.h"
#include "document/elements/sheet/PictureSheetCell.h"
#include "document/tree/DocumentView.h"
#include "platform/grid/grid.h"
#include "platform/gui/Application.h"
#include "platform/gui/Window.h"
#include "tests/document/elements/sheet/sheet_fakes.h"
#include "tovu/dag.h"
#include "tovu/parse_driver.h"
#include "typeset/devices/gdi_device.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QWidget>

namespace {

constexpr int kRows = 100, kColumns = 52, kRowHeight = 25, kColumnWidth = 65;
constexpr int kW = kColumns * kColumnWidth + 80, kH = kRows * kRowHeight + 60;

class PictureSheet : public sheetfakes::TestSheet {
public:
    Element* cloneElement() const override { return new PictureSheet(*this); }
    SheetCell* newCell() override { return new PictureSheetCell(this); }
};

// The view the sheet's cells are drawn for: zoom 1, no document.
class PlainView : public DocumentView {
public:
    PlainView() : DocumentView(nullptr) {}
    void drawText(const ElementPoint&, const char*, int, bool) override {}
};

PictureSheet* gSheet = nullptr;
PlainView* gView = nullptr;
long gCells = 0;

long drawPicture(SSHandle, int code, uintptr_t, const SSNotifyRecord* rec) {
    if (code != SS_NOTIFY_DRAWCELL) return 0;
    ++gCells;
    drawCellPicture(*gSheet, gView, *rec->device, rec->row, rec->column, rec->left, rec->top,
                    rec->right - rec->left, rec->bottom - rec->top);
    return 0;
}

long drawBare(SSHandle, int code, uintptr_t, const SSNotifyRecord* rec) {
    if (code != SS_NOTIFY_DRAWCELL) return 0;
    ++gCells;
    drawCellText(rec);
    return 0;
}

void fill(PictureSheet& sheet) {
    for (int row = 1; row <= kRows; ++row)
        for (int column = 1; column <= kColumns; ++column) {
            const std::string text = "x^" + std::to_string(row) + "+" + std::to_string(column) + "/y;";
            SheetCell* cell = sheet.model().cell(row, column, false);
            sheet.cellContent(row, column, false);
            cell->setInputText(text);
            cell->content()->setExpression(parse_text(text.c_str()));
        }
}

// One paint of the whole grid window, in ms; the cells drawn in `cells`.
double paintMs(QAbstractScrollArea* view, long& cells) {
    gCells = 0;
    const auto t0 = std::chrono::steady_clock::now();
    view->viewport()->repaint();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    cells = gCells;
    return ms;
}

void BM_sheet_pictures_first_paint_repaint_vs_bare_grid(benchmark::State& state) {
    gui::ensureApplication("bench_sheet_pictures");
    tovu_start();
    WorkWindow w(nullptr, WB_FRAME);
    w.setSizePixel(Size(kW, kH));
    w.show();
    SSHandle grid = grid_create(w.getNativeHandle(), 0, 0, kW, kH, 1);
    SSSetRowCount(grid, kRows);
    SSSetColumnCount(grid, kColumns);
    SSSetRowHeight(grid, SS_ALL, kRowHeight);
    SSSetColumnWidth(grid, SS_ALL, kColumnWidth);
    auto* view = static_cast<QAbstractScrollArea*>(grid_native_handle(grid));
    QCoreApplication::processEvents();   // the window is exposed before the paints run

    PlainView plainView;
    gView = &plainView;
    double first = 0, repaint = 0, bare = 0;
    long firstCells = 0, repaintCells = 0, bareCells = 0;
    for (auto _ : state) {
        state.PauseTiming();
        PictureSheet sheet;
        fill(sheet);
        gSheet = &sheet;
        state.ResumeTiming();
        SSSetNotifyProc(grid, &drawPicture);
        first += paintMs(view, firstCells);
        repaint += paintMs(view, repaintCells);
        SSSetNotifyProc(grid, &drawBare);
        bare += paintMs(view, bareCells);
        SSSetNotifyProc(grid, nullptr);
        gSheet = nullptr;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["first_paint_ms"] = first / n;
    state.counters["repaint_ms"] = repaint / n;
    state.counters["bare_paint_ms"] = bare / n;
    state.counters["cells_first"] = static_cast<double>(firstCells);
    state.counters["cells_repaint"] = static_cast<double>(repaintCells);
    state.counters["cells_bare"] = static_cast<double>(bareCells);
    state.counters["repaint_over_bare"] = bare > 0 ? repaint / bare : 0;
    state.counters["first_over_bare"] = bare > 0 ? first / bare : 0;
    std::printf(
        "sheet pictures: first paint %.1f ms, repaint %.1f ms, bare grid paint %.1f ms, "
        "repaint / bare %.2f, first / bare %.2f\n",
        first / n, repaint / n, bare / n, bare > 0 ? repaint / bare : 0, bare > 0 ? first / bare : 0);
    grid_destroy(grid);
    gdi_typeset_cleanup();
}
BENCHMARK(BM_sheet_pictures_first_paint_repaint_vs_bare_grid)->Unit(benchmark::kMillisecond)->Iterations(3);

}   // namespace

BENCHMARK_MAIN();

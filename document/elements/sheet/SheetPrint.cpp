/*
 * Works out how large a spreadsheet comes out on paper and draws it there: headers, grid lines and
 * the math of its cells. Sizes start from the grid control's pixels, become twips, and are
 * stretched by a factor per row or column that lets single-line math fit. Measuring and drawing
 * both take their sizes from SheetPrintFactors::printedSize, so the measured box and the drawn
 * grid agree as long as control, zoom and cells stay the same between them.
 */
#include "document/elements/sheet/SheetPrint.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "document/elements/ButtonAction.h"
#include "document/elements/math/NamedMathElement.h"
#include "document/elements/sheet/SheetRegion.h"
#include "document/tree/DocumentView.h"

namespace {

constexpr int kTwipsPerInch = 1440;

// A header button: a face whose press does nothing, its label centred on it.
class HeaderButton : public ButtonAction {
public:
    // The bevel is an eighth of the shorter side but at least 2: a 400 x 200 face gets 25, a 10 x
    // 10 one gets 2 rather than 1.
    HeaderButton(int w, int h) {
        width = w;
        height = h;
        bevel = std::max(std::min(w, h) / 8, 2);
        inset = 1;
    }
    void redraw(ElementPoint) override {}
    void paint(DocumentView& view, ElementPoint origin, const std::string& label) {
        if (width <= 0 || height <= 0) return;
        // The face's fill has no outline: the bevels are its edges.
        view.pushPen(0, 0, 0, 0, false);
        draw(view, origin);
        view.popPen();
        if (label.empty()) return;
        // The cells' math between two labels leaves its own font selected.
        view.selectStyleParts(-1, 0, -1, false);
        // Measured only after the font is selected, since the extent centres the label. A label
        // wider than the face sticks out equally on both sides.
        ExtentRecord text;
        view.stringExtent(text, label.c_str(), static_cast<int>(label.size()));
        view.drawText(
            ElementPoint{origin.x + (width - text.width) / 2, origin.y + (height - text.height) / 2},
            label.c_str(), static_cast<int>(label.size()), true);
    }
};

// The product is taken in 64 bits so that a large length cannot overflow before the division,
// which drops the fraction.
int zoomed(const DocumentView& view, int n) {
    return static_cast<int>(std::int64_t(n) * view.zoomNumerator() / view.zoomDenominator());
}

bool printingView(DocumentView* view) {
    return view && (view->viewKind() == DocumentView::VIEW_WORKSHEET || view->viewKind() == DocumentView::VIEW_PRINT) && view->nativeContext() != nullptr;
}

}   // namespace

// Walks the whole cell store for one row or column, which is why callers go through the cache in
// SheetPrintFactors. The result is never below 1.0, so a line may grow for its math but does not
// shrink.
double sheetPrintFactor(SheetRegion& sheet, DocumentView* view, int index, bool rows) {
    if (!printingView(view)) return 1.0;
    double best = 1.0;
    sheet.model().forEachCell([&](const SheetRegion::CellSlot& slot) {
        if ((rows ? slot.row : slot.column) != index || !sheet.hasText(slot.row, slot.column)) return;
        auto* cell = dynamic_cast<PictureSheetCell*>(slot.cell);
        int widest = 0, total = 0;
        if (!cell || !cellMathMetrics(sheet, *view, slot.row, slot.column, widest, total)) return;
        NamedMathElement* math = cell->content();
        // Math of two or more lines does not stretch its row or column.
        if (math->mathLayout().lineCount() >= 2) return;
        cell->update(nullptr, sheetCellTextColour(view->document()));
        const int extent = cell->extentTwips(rows);
        // A picture without extent gives no ratio: the cell keeps its size.
        if (extent <= 0) return;
        // A row compares the total height, a column the widest line. With an extent of 400 and a
        // total of 600, the row's factor becomes 1.5 unless another cell asks for more.
        best = std::max(best, double(rows ? total : widest) / extent);
    });
    return best;
}

SheetPrintFactors::SheetPrintFactors(SheetRegion& sheet, DocumentView* view, const SheetControlSizes& control)
    : sheet_(sheet), view_(view), control_(control) {}

double SheetPrintFactors::factor(int index, bool rows) {
    std::vector<double>& cache = rows ? rows_ : columns_;
    if (index < 0) return 1.0;
    if (static_cast<std::size_t>(index) >= cache.size())
        cache.resize(static_cast<std::size_t>(index) + 1, 0.0);
    // 0.0 marks a factor not worked out yet; it cannot be a real result, as those start at 1.0. A
    // cell changed later is not noticed, so the object should live for one measuring or printing
    // pass only.
    double& f = cache[static_cast<std::size_t>(index)];
    if (f == 0.0) f = sheetPrintFactor(sheet_, view_, index, rows);
    return f;
}

// Lines before the block add to its offset, those inside it to its size. Without a control, or
// with a last row and column below 1, everything stays 0.
SheetPrintedSize SheetPrintFactors::printedSize(const CellBlock& block) {
    SheetPrintedSize out;
    if (!control_.present() || control_.dotsPerInch <= 0) return out;
    const int dpi = control_.dotsPerInch;
    for (int r = 1; r <= block.lastRow; ++r) {
        // 25 pixels at 96 dpi give 25 * 1440 / 96 = 375 twips; a factor of 1.5 makes 562, the half
        // dropped. Each line is cut to whole twips before adding, so a cell ends exactly where the
        // next begins.
        const int twips = static_cast<int>(std::int64_t(control_.rowHeight(r)) * kTwipsPerInch / dpi);
        const int size = static_cast<int>(twips * row(r));
        (r < block.firstRow ? out.y : out.height) += size;
    }
    for (int c = 1; c <= block.lastColumn; ++c) {
        const int twips = static_cast<int>(std::int64_t(control_.columnWidth(c)) * kTwipsPerInch / dpi);
        const int size = static_cast<int>(twips * column(c));
        (c < block.firstColumn ? out.x : out.width) += size;
    }
    return out;
}

void measureSheetForPrint(SheetRegion& sheet, DocumentView& view, const SheetControlSizes& control,
                          ExtentRecord& out) {
    int lastRow = 0, lastColumn = 0;
    sheet.model().usedExtent(lastRow, lastColumn);
    SheetPrintFactors factors(sheet, &view, control);
    CellBlock block;
    block.firstRow = 1, block.firstColumn = 1, block.lastRow = lastRow, block.lastColumn = lastColumn;
    const SheetPrintedSize size = factors.printedSize(block);
    int width = size.width, height = size.height;
    if (sheet.model().showBorder()) {
        width += zoomed(view, SheetPrintLengths::kHeaderWidth);
        height += zoomed(view, SheetPrintLengths::kHeaderHeight);
    }
    // One margin above the grid, which printSheetGrid skips before drawing, and one below.
    height += 2 * zoomed(view, SheetPrintLengths::kTopMargin);
    sheet.width = width;
    sheet.height = height;
    sheet.ascent = height;
    out = ExtentRecord{0, 0, width, height, height};
}

void printSheetGrid(SheetRegion& sheet, DocumentView& view, const SheetControlSizes& control, int x, int y) {
    const bool border = sheet.model().showBorder();
    const int headerWidth = zoomed(view, SheetPrintLengths::kHeaderWidth);
    const int headerHeight = zoomed(view, SheetPrintLengths::kHeaderHeight);
    const int inset = zoomed(view, SheetPrintLengths::kInset);
    const int gap = zoomed(view, SheetPrintLengths::kLineGap);
    int lastRow = 0, lastColumn = 0;
    sheet.model().usedExtent(lastRow, lastColumn);
    y += zoomed(view, SheetPrintLengths::kTopMargin);
    view.pushPen(0, 0, 0, 1, false);
    if (border) HeaderButton(headerWidth, headerHeight).paint(view, ElementPoint{x, y}, std::string());

    // Shared by all cells, so each factor is computed once although every cell adds up the lines
    // before it again.
    SheetPrintFactors factors(sheet, &view, control);
    const int shiftX = border ? headerWidth : 0, shiftY = border ? headerHeight : 0;
    for (int r = 1; r <= lastRow; ++r) {
        for (int c = 1; c <= lastColumn; ++c) {
            CellBlock one;
            one.firstRow = one.lastRow = r, one.firstColumn = one.lastColumn = c;
            const SheetPrintedSize size = factors.printedSize(one);
            const ElementRect rect{x + size.x + shiftX, y + size.y + shiftY, size.width, size.height};
            // Column letters are drawn along with the first row and row numbers with the first
            // column, so a sheet with no used area shows only the blank corner button.
            if (border && r == 1)
                HeaderButton(rect.width, headerHeight).paint(view, ElementPoint{rect.x, y}, columnLetters(c));
            if (border && c == 1) {
                char number[16];
                std::snprintf(number, sizeof number, "%d", r);
                HeaderButton(headerWidth, rect.height).paint(view, ElementPoint{x, rect.y}, number);
            }
            // Drawn before the content is looked at, so empty cells get their outline too.
            view.drawRectOutline(rect);

            SheetCell* cell = sheet.model().cell(r, c);
            NamedMathElement* math = cell ? cell->content() : nullptr;
            // Leaves before the clip is pushed, which keeps every push matched by the pop at the
            // end of the cell.
            if (!math || !math->expression()) continue;
            CellMathPlacement placed(sheet, math);
            int widest = 0, total = 0;
            cellMathMetrics(sheet, view, r, c, widest, total);
            // Within the page's clip: a cell's text never reaches past the printable area.
            view.pushClipWithin(
                ElementRect{rect.x + inset / 2, rect.y + inset / 2, rect.width - inset, rect.height - inset});
            const int count = math->mathLayout().lineCount();
            const int alignment = sheet.model().effectiveOptions(*cell).alignment;
            int lineY = rect.y + inset;
            for (int n = 0; n < count; ++n) {
                const ExtentRecord line = math->mathLayout().lineExtent(n);
                int lineX = rect.x + inset;
                // Alignment counts for single-line math only; several lines all start at the left
                // inset. In a cell 1000 wide with a line of 400 and an inset of 40, 3 starts the
                // line at 560, 1 at 40, and any other value centres it at 300.
                if (count < 2 && alignment == 3)
                    lineX = rect.x + rect.width - line.width - inset;
                else if (count < 2 && alignment != 1)
                    lineX = rect.x + (rect.width - line.width) / 2;
                ExtentRecord piece = line;
                math->draw(lineX, lineY, rect, piece, n == 0 ? 0x8000 : n);
                lineY += line.height + gap;
            }
            view.popClip();
        }
    }
    view.popPen();
}

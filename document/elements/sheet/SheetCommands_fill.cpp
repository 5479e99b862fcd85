// SheetCommands: filling a block from its first (or last) row or column, in four directions,
// with an optional arithmetic step and stop value.
#include <algorithm>

#include "document/elements/sheet/SheetCommands.h"

#include "document/elements/sheet/SheetRegion.h"

namespace {

bool withinStop(double value, double step, double stop) {
    // The stop value itself is included: from 10 with step -3 and stop 1, the values 7, 4 and 1
    // pass and -2 doesn't. A step of 0 never passes.
    return (step > 0 && value <= stop) || (step < 0 && value >= stop);
}

// The fill's walk over a block in one direction: every source of the first row (down), first
// column (right), last row (up) or last column (left), and for each its targets k = 1, 2, ...
// steps away, inside the block.  visit(source row, source column, target row, target column,
// k); a source is visited with k = 0 first.
template <typename Visit>
void walkFill(const CellBlock& block, int direction, Visit visit) {
    // The loops below count from first to last or back, so corners in the wrong order would give
    // no visits at all.
    const CellBlock b = orderedBlock(block);
    switch (direction) {
    case SheetRegion::kFillDown:
        // Each source's targets are finished before the next source starts, so a visitor can keep
        // the source it got at k = 0.
        for (int c = b.firstColumn; c <= b.lastColumn; ++c)
            for (int k = 0; b.firstRow + k <= b.lastRow; ++k) visit(b.firstRow, c, b.firstRow + k, c, k);
        break;
    case SheetRegion::kFillRight:
        for (int r = b.firstRow; r <= b.lastRow; ++r)
            for (int k = 0; b.firstColumn + k <= b.lastColumn; ++k) visit(r, b.firstColumn, r, b.firstColumn + k, k);
        break;
    case SheetRegion::kFillUp:
        for (int c = b.lastColumn; c >= b.firstColumn; --c)
            for (int k = 0; b.lastRow - k >= b.firstRow; ++k) visit(b.lastRow, c, b.lastRow - k, c, k);
        break;
    case SheetRegion::kFillLeft:
        for (int r = b.lastRow; r >= b.firstRow; --r)
            for (int k = 0; b.lastColumn - k >= b.firstColumn; ++k) visit(r, b.lastColumn, r, b.lastColumn - k, k);
        break;
    // A value that is not exactly one direction, such as several bits combined, visits nothing.
    default:
        break;
    }
}

}  // namespace

int SheetCommands::fillDirections(const CellBlock& block) {
    int mask = 0;
    // A block of one row has no target above or below its source, so the vertical directions need
    // at least two rows; the same goes for columns.
    if (block.firstRow != block.lastRow) mask |= 1 | 4;
    if (block.firstColumn != block.lastColumn) mask |= 2 | 8;
    return mask;
}

CellBlock SheetCommands::fillExtent(const CellBlock& block, int direction, double step, double stop) {
    CellBlock b = orderedBlock(block);
    const bool rows = direction == 1 || direction == 4;
    const bool forward = direction == 1 || direction == 2;
    // Starts at the source line, so when no target is within the stop the block shrinks to that
    // line.
    int far = rows ? (forward ? b.firstRow : b.lastRow) : (forward ? b.firstColumn : b.lastColumn);
    walkFill(b, direction, [&](int sr, int sc, int tr, int tc, int k) {
        if (k == 0) return;
        SheetCell* source = sheet_.model().cell(sr, sc);
        // Text sources don't extend the block; they are copied only as far as the numbers beside
        // them reach.
        if (!source || !source->isNumberText()) return;
        if (!withinStop(source->numericValue() + k * step, step, stop)) return;
        const int at = rows ? tr : tc;
        // The source that gets furthest decides. With sources 1 and 5, step 1 and stop 7, the
        // first reaches k = 6 and the second k = 2, so a long enough block keeps 6 targets.
        far = forward ? std::max(far, at) : std::min(far, at);
    });
    switch (direction) {
    case SheetRegion::kFillDown: b.lastRow = far; break;
    case SheetRegion::kFillRight: b.lastColumn = far; break;
    case SheetRegion::kFillUp: b.firstRow = far; break;
    case SheetRegion::kFillLeft: b.firstColumn = far; break;
    default: break;
    }
    return b;
}

void SheetCommands::fill(const SheetFillRecord& record) {
    if (blockIsUnset(record.block)) return;
    const CellBlock block =
        record.useStop ? fillExtent(record.block, record.direction, record.step, record.stop) : orderedBlock(record.block);
    // Set at k = 0 and used for the targets that follow, so it relies on the walk's order and on
    // the cell staying in place while targets are fetched.
    SheetCell* source = nullptr;
    walkFill(block, record.direction, [&](int sr, int sc, int tr, int tc, int k) {
        if (k == 0) {
            source = sheet_.model().cell(sr, sc, false);
            return;
        }
        SheetCell* target = sheet_.model().cell(tr, tc, false);
        if (!source || !target) return;
        target->applyOptionsOf(*source);
        if (source->isNumberText()) {
            // Computed from the source each time rather than from the previous target, so rounding
            // errors don't add up: 5 with step 0.1 gives 5.3 at k = 3.
            const double value = source->numericValue() + k * record.step;
            if (!record.useStop || withinStop(value, record.step, record.stop)) {
                target->setNumericValue(value);
                sheet_.model().extendUsedArea(tr, tc);
            } else {
                // Reached when another source goes further than this one. The options applied
                // above are reset again along with the content.
                clearCell(tr, tc, false, true);
            }
        } else {
            // The distance is negative when filling up or left, so "~A5" copied two rows up
            // becomes "~A3".
            target->copyShifted(*source, tr - sr, tc - sc);
            sheet_.model().extendUsedArea(tr, tc);
        }
    });
    // Runs once after the whole walk, because filled cells may refer to each other, and evaluates
    // only when the circular reference check answers true. The block includes the source line.
    if (sheet_.checkCircularReferences()) sheet_.evaluation().evaluateBlock(block, true);
}

// Only the block and the direction are set; the step and the stop keep the record's own defaults.
bool SheetCommands::fillSelection(int direction) {
    CellBlock b;
    if (!sheet_.grid().selectedBlock(b) || blockIsUnset(b)) return false;
    SheetFillRecord record;
    record.block = b;
    record.direction = direction;
    fill(record);
    return true;
}

bool SheetCommands::fillDetailed() {
    CellBlock b;
    if (!sheet_.grid().selectedBlock(b) || blockIsUnset(b)) return false;
    const int mask = fillDirections(b);
    SheetFillRecord record;
    const bool vertical = (mask & (SheetRegion::kFillUp | SheetRegion::kFillDown)) != 0;
    const bool horizontal = (mask & (SheetRegion::kFillLeft | SheetRegion::kFillRight)) != 0;
    // A single selected cell passes false for both orientations. Without dialogs, or when the
    // question isn't confirmed, nothing is filled.
    if (!sheet_.dialogs() || !sheet_.dialogs()->askFillDetails(vertical, horizontal, record)) return false;
    // Set after the dialog, so the selection read above is what gets filled, whatever the record's
    // block held by then.
    record.block = b;
    fill(record);
    return true;
}

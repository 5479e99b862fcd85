// SheetModel: the cell store, the used area, the cell options, the sizes, the moves of cells
// with their references, the evaluation order and the marking of stale cells.
#include "document/elements/sheet/SheetModel.h"

#include <algorithm>
#include <cstdlib>

#include "document/elements/math/NamedMathElement.h"
#include "platform/grid/grid.h"

// ---- growable arrays ----------------------------------------------------------------------------

bool GrowableIntArray::store(int index, int value) {
    // SS_MAX_COUNT itself is a valid index, since rows and columns count from 1.
    if (index < 0 || index > SS_MAX_COUNT) return false;
    if (index >= count()) {
        // The recorded capacity is the next multiple of step_ above the index: with a step of 50,
        // index 130 gives (130 / 50 + 1) * 50 = 150. The items themselves grow only to index + 1,
        // and skipped entries are 0, which storedSize() reads as never stored.
        if (index >= capacity_) capacity_ = (index / step_ + 1) * step_;
        items_.resize(std::size_t(index) + 1, 0);
    }
    items_[std::size_t(index)] = value;
    return true;
}

int GrowableIntArray::at(int index) const {
    return index >= 0 && index < count() ? items_[std::size_t(index)] : 0;
}

// ---- construction ------------------------------------------------------------------------------

SheetModel::SheetModel(SheetRegion* owner, CellMaker makeCell)
    : owner_(owner), makeCell_(std::move(makeCell)), buckets_(kBucketCount) {
    for (int i = 0; i < kInitialSizeEntries; ++i) {
        rowHeights_.store(i, kDefaultRowHeight);
        columnWidths_.store(i, kDefaultColumnWidth);
    }
    reservedArray_.store(0, 1);
    reservedIndexMap_.store(0, 1);
}

SheetModel::SheetModel(const SheetModel& other, SheetRegion* owner, CellMaker makeCell)
    : owner_(owner),
      makeCell_(std::move(makeCell)),
      showBorder_(other.showBorder_),
      defaults_(other.defaults_),
      lastUsedRow_(other.lastUsedRow_),
      lastUsedColumn_(other.lastUsedColumn_),
      buckets_(kBucketCount),
      rowHeights_(other.rowHeights_),
      columnWidths_(other.columnWidths_),
      reservedArray_(other.reservedArray_),
      reservedIndexMap_(other.reservedIndexMap_) {
    // The cells are cloned because each model deletes the cells in its own buckets; a shared cell
    // would be deleted twice. The copies belong to the new owner, not to the sheet copied from.
    other.forEachCell([this](const CellSlot& slot) {
        SheetCell* copy = slot.cell->clone();
        copy->setSheet(owner_);
        buckets_[std::size_t(bucketOf(slot.row, slot.column))].push_back(CellSlot{copy, slot.row, slot.column});
    });
}

SheetModel::~SheetModel() {
    for (auto& b : buckets_)
        for (CellSlot& slot : b) delete slot.cell;
}

// ---- cell store ------------------------------------------------------------------------------------

bool SheetModel::isStorablePosition(int row, int column) {
    return row > 0 && column > 0 && row <= SS_MAX_COUNT && column <= SS_MAX_COUNT;
}

int SheetModel::bucketOf(int row, int column) {
    if (row < 0 || column < 0) return 0;
    // In 64 bits: a large row must not wrap to a negative index.
    return int(((long long)(row - 1) * kHashColumns + column) % kBucketCount);
}

SheetCell* SheetModel::cell(int row, int column) const {
    if (!isStorablePosition(row, column)) return nullptr;
    for (const CellSlot& slot : buckets_[std::size_t(bucketOf(row, column))])
        if (slot.row == row && slot.column == column) return slot.cell;
    return nullptr;
}

// Finds the cell or, unless lookupOnly is set, makes one. The result is still null for a position
// outside 1 to SS_MAX_COUNT, without a cell maker, or when the maker returns none. The cast to
// const selects the plain lookup above.
SheetCell* SheetModel::cell(int row, int column, bool lookupOnly) {
    if (SheetCell* found = static_cast<const SheetModel&>(*this).cell(row, column)) return found;
    if (lookupOnly || !isStorablePosition(row, column) || !makeCell_) return nullptr;
    SheetCell* made = makeCell_();
    if (!made) return nullptr;
    made->setSheet(owner_);
    buckets_[std::size_t(bucketOf(row, column))].push_back(CellSlot{made, row, column});
    ++storeVersion_;
    return made;
}

// An entry of another sheet gives null, even if this model has a cell at the same position.
SheetCell* SheetModel::referencedCell(const SheetCellEntry& entry) const {
    if (entry.sheet != owner_ || entry.row <= 0 || entry.column <= 0) return nullptr;
    return cell(entry.row, entry.column);
}

// Deletes the cell as well as its slot, so pointers to it must not be used afterwards. A position
// has at most one slot, which is why the search can stop right after the erase.
bool SheetModel::removeCell(int row, int column) {
    auto& b = buckets_[std::size_t(bucketOf(row, column))];
    for (auto it = b.begin(); it != b.end(); ++it) {
        if (it->row == row && it->column == column) {
            delete it->cell;
            b.erase(it);
            ++storeVersion_;
            return true;
        }
    }
    return false;
}

void SheetModel::moveCells(const CellBlock& block) {
    const int dr = block.rowShift, dc = block.columnShift;
    ++storeVersion_;   // cells move and go
    // All cells of the block are lifted out before one is put down, so source and target may
    // overlap. Moving rows 2 to 3 down by one, the cell of row 2 lands on row 3 after the old cell
    // there has been lifted; moved one by one, it would delete that cell.
    std::vector<CellSlot> moving;
    for (auto& b : buckets_) {
        for (auto it = b.begin(); it != b.end();) {
            if (blockContains(block, it->row, it->column)) {
                moving.push_back(*it);
                it = b.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (CellSlot& slot : moving) {
        if (!slot.cell->isNumberText()) slot.cell->rewriteReferences(dr, dc, true, false, block);
        // Added in 64 bits and clamped below to just outside the valid range, so narrowing to int
        // cannot bring a far position back onto the grid. Row 1 shifted by -3 gives -2, is clamped
        // to -1 and is refused.
        const long long row = (long long)slot.row + dr, column = (long long)slot.column + dc;
        // A cell moved off the grid's range, or onto a cell that stays, would be found twice
        // or never: it goes.
        if (!isStorablePosition(int(std::clamp(row, -1LL, (long long)SS_MAX_COUNT + 1)),
                                int(std::clamp(column, -1LL, (long long)SS_MAX_COUNT + 1)))) {
            delete slot.cell;
            continue;
        }
        // Only a cell that was outside the block can be in the way here, since moved cells share
        // one shift and cannot meet each other.
        removeCell(int(row), int(column));
        slot.cell->setSheet(owner_);
        buckets_[std::size_t(bucketOf(int(row), int(column)))].push_back(CellSlot{slot.cell, int(row), int(column)});
    }
    recomputeUsedArea();
}

void SheetModel::moveLines(const CellBlock& block) {
    moveCells(block);
    const bool rows = block.rowShift != 0;
    // The lines before the block where its cells were and where they went.
    const int first = rows ? std::min(block.firstRow, block.lastRow) : std::min(block.firstColumn, block.lastColumn);
    const int shift = rows ? block.rowShift : block.columnShift;
    const int before = std::min(first, first + shift) - 1;
    if (before < 1) return;
    CellBlock lines = rows ? CellBlock{1, 1, before, std::max(block.firstColumn, block.lastColumn)}
                           : CellBlock{1, 1, std::max(block.firstRow, block.lastRow), before};
    lines.rowShift = block.rowShift, lines.columnShift = block.columnShift;
    shiftOutwardReferences(lines);
}

int SheetModel::cellCount() const {
    int n = 0;
    for (const auto& b : buckets_) n += int(b.size());
    return n;
}

// ---- references across the store ----------------------------------------------------------------

void SheetModel::shiftOutwardReferences(const CellBlock& block) {
    // Visits the cells inside the block, whereas shiftInwardReferences() visits those outside it
    // and passes the two flags the other way round. Cells whose text is a number are passed over
    // in both.
    forEachCell([&](const CellSlot& slot) {
        if (blockContains(block, slot.row, slot.column) && !slot.cell->isNumberText())
            slot.cell->rewriteReferences(block.rowShift, block.columnShift, false, true, block);
    });
}

void SheetModel::shiftInwardReferences(const CellBlock& block) {
    forEachCell([&](const CellSlot& slot) {
        if (!blockContains(block, slot.row, slot.column) && !slot.cell->isNumberText())
            slot.cell->rewriteReferences(block.rowShift, block.columnShift, true, false, block);
    });
}

void SheetModel::invalidateReferencesTo(int row, int column) {
    forEachCell([&](const CellSlot& slot) {
        if (!slot.cell->isNumberText()) slot.cell->invalidateReferencesTo(row, column);
    });
}

// ---- used area ------------------------------------------------------------------------------------

void SheetModel::extendUsedArea(int row, int column) {
    // The area only grows here; to shrink it after cells have gone, recomputeUsedArea() resets it
    // first.
    lastUsedRow_ = std::max(lastUsedRow_, row);
    lastUsedColumn_ = std::max(lastUsedColumn_, column);
}

void SheetModel::recomputeUsedArea() {
    resetUsedArea();
    // A sheet without any filled cell still has a used area of one row and one column.
    int rows = 1, columns = 1;
    forEachCell([&](const CellSlot& slot) {
        if (slot.cell->isEmpty()) return;
        rows = std::max(rows, slot.row);
        columns = std::max(columns, slot.column);
    });
    extendUsedArea(rows, columns);
}

int SheetModel::lastUsedColumnInRow(int row) const {
    int last = 1;
    forEachCell([&](const CellSlot& slot) {
        if (slot.row == row && !slot.cell->isEmpty()) last = std::max(last, slot.column);
    });
    return last;
}

// ---- options ---------------------------------------------------------------------------------------

CellOptions SheetModel::effectiveOptions(const SheetCell& c) const {
    // Works on a copy, so the cell's own options keep their inherit marks and follow later changes
    // of the defaults.
    CellOptions o = c.options();
    o.inheritFrom(defaults_);
    return o;
}

CellOptions SheetModel::blockOptions(const CellBlock& block) const {
    CellOptions result;
    result.reset();
    long long counted = 0;
    forEachCell([&](const CellSlot& slot) {
        if (!blockContains(block, slot.row, slot.column)) return;
        CellOptions o = effectiveOptions(*slot.cell);
        // The first cell's options are taken whole, because merging them into the reset record
        // would mix in values that belong to no cell.
        if (counted++ == 0) result = o;
        else result.mergeWith(o);
    });
    // Positions without a stored cell count as having the defaults. A block of rows 1 to 3 and
    // columns 1 to 2 has 3 * 2 = 6 positions: with 4 cells stored the defaults are merged in, with
    // none they are the whole answer. An unset block has 0 positions.
    long long positions = 0;
    if (!blockIsUnset(block))
        positions = (long long)(std::abs(block.lastRow - block.firstRow) + 1) *
                    (std::abs(block.lastColumn - block.firstColumn) + 1);
    if (counted < positions) {
        if (counted == 0) result = defaults_;
        else result.mergeWith(defaults_);
    }
    return result;
}

void SheetModel::takeDefaults(const CellOptions& options) {
    // A mixed value is what a block of differing cells reports, not a setting, so the present
    // default stays for it. The colour parts are kept together with their mode.
    CellOptions d = options;
    if (d.alignment == CellOptions::kMixedAlignment) d.alignment = defaults_.alignment;
    if (d.precision == CellOptions::kMixedDigits) d.precision = defaults_.precision;
    if (d.decimals == CellOptions::kMixedDigits) d.decimals = defaults_.decimals;
    if (d.evaluation == CellOptions::kMixedEvaluation) d.evaluation = defaults_.evaluation;
    if (d.colourMode == CellOptions::kMixedColour) {
        d.colourMode = defaults_.colourMode;
        d.red = defaults_.red, d.green = defaults_.green, d.blue = defaults_.blue;
        d.colourFlag = defaults_.colourFlag;
    }
    defaults_ = d;
}

// ---- sizes ------------------------------------------------------------------------------------------

bool SheetModel::storeRowHeight(int row, int height) {
    if (!rowHeights_.store(row, height)) return false;
    // Keeps the mark below the row just stored: at 10, storing row 4 lowers it to 3, while storing
    // row 12 leaves it alone.
    if (row <= firstChangedRow_) firstChangedRow_ = row - 1;
    return true;
}

bool SheetModel::storeColumnWidth(int column, int width) {
    if (!columnWidths_.store(column, width)) return false;
    if (column <= firstChangedColumn_) firstChangedColumn_ = column - 1;
    return true;
}

int SheetModel::storedSize(bool rows, int index) const {
    const int size = rows ? rowHeights_.at(index) : columnWidths_.at(index);
    // An entry never stored (0) is the default size.
    return size > 0 ? size : rows ? kDefaultRowHeight : kDefaultColumnWidth;
}

// Moves the sizes by one line whatever the amount of step; only its sign counts. A positive step
// opens a line at `at` and loses the size of `last`; otherwise the line at `at` goes and `last`
// gets the default.
void SheetModel::moveSizes(bool rows, int at, int step, int last) {
    const int fallback = rows ? kDefaultRowHeight : kDefaultColumnWidth;
    auto put = [&](int i, int size) { rows ? storeRowHeight(i, size) : storeColumnWidth(i, size); };
    if (step > 0) {
        for (int i = last; i > at; --i) put(i, storedSize(rows, i - 1));
        put(at, fallback);
    } else {
        for (int i = at; i < last; ++i) put(i, storedSize(rows, i + 1));
        put(last, fallback);
    }
}

// SheetRegion: the spreadsheet's cell store, used area, cell options, sizes and the
// substitution of references before a cell goes to the kernel.
#include "document/elements/sheet/SheetRegion.h"

#include <algorithm>

#include "document/edit/EditBracket.h"
#include "document/elements/math/NamedMathElement.h"
#include "platform/grid/grid.h"

// ---- growable arrays ----------------------------------------------------------------------------

bool GrowableIntArray::store(int index, int value) {
    if (index < 0 || index > SS_MAX_COUNT) return false;
    if (index >= count()) {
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

SheetRegion::SheetRegion() : buckets_(kBucketCount) {
    for (int i = 0; i < kInitialSizeEntries; ++i) {
        rowHeights_.store(i, kDefaultRowHeight);
        columnWidths_.store(i, kDefaultColumnWidth);
    }
    reservedArray_.store(0, 1);
    reservedIndexMap_.store(0, 1);
}

SheetRegion::SheetRegion(const SheetRegion& other)
    : WindowRegion(other),
      showBorder_(other.showBorder_),
      defaults_(other.defaults_),
      lastUsedRow_(other.lastUsedRow_),
      lastUsedColumn_(other.lastUsedColumn_),
      buckets_(kBucketCount),
      rowHeights_(other.rowHeights_),
      columnWidths_(other.columnWidths_),
      reservedArray_(other.reservedArray_),
      reservedIndexMap_(other.reservedIndexMap_) {
    other.forEachCell([this](const CellSlot& slot) {
        SheetCell* copy = slot.cell->clone();
        copy->setSheet(this);
        if (NamedMathElement* content = copy->content()) content->setParent(this);
        buckets_[std::size_t(bucketOf(slot.row, slot.column))].push_back(CellSlot{copy, slot.row, slot.column});
    });
}

SheetRegion::~SheetRegion() {
    // The evaluation group opens inside a drop's group.
    dropBracket(evalBracket_);
    dropBracket(dragBracket_);
    for (auto& b : buckets_)
        for (CellSlot& slot : b) delete slot.cell;
}

// ---- cell store ------------------------------------------------------------------------------------

bool SheetRegion::isStorablePosition(int row, int column) {
    return row > 0 && column > 0 && row <= SS_MAX_COUNT && column <= SS_MAX_COUNT;
}

int SheetRegion::bucketOf(int row, int column) {
    if (row < 0 || column < 0) return 0;
    // In 64 bits: a large row must not wrap to a negative index.
    return int(((long long)(row - 1) * kHashColumns + column) % kBucketCount);
}

SheetCell* SheetRegion::cell(int row, int column, bool lookupOnly) {
    if (!isStorablePosition(row, column)) return nullptr;
    auto& b = buckets_[std::size_t(bucketOf(row, column))];
    for (const CellSlot& slot : b)
        if (slot.row == row && slot.column == column) return slot.cell;
    if (lookupOnly) return nullptr;
    SheetCell* made = newCell();
    if (!made) return nullptr;
    made->setSheet(this);
    b.push_back(CellSlot{made, row, column});
    ++storeVersion_;
    return made;
}

NamedMathElement* SheetRegion::cellContent(int row, int column, bool lookupOnly) {
    SheetCell* c = cell(row, column, lookupOnly);
    if (!c) return nullptr;
    NamedMathElement* content = c->content(lookupOnly);
    if (!content) return nullptr;
    content->setParent(this);
    extendUsedArea(row, column);
    return content;
}

SheetCell* SheetRegion::activeCell(bool lookupOnly) {
    int row = -1, column = -1;
    return grid().activePosition(row, column) ? cell(row, column, lookupOnly) : nullptr;
}

NamedMathElement* SheetRegion::activeCellContent() {
    int row = -1, column = -1;
    return grid().activePosition(row, column) ? cellContent(row, column, false) : nullptr;
}

bool SheetRegion::isContentMissing(int row, int column) {
    SheetCell* c = cell(row, column);
    return !c || !c->content();
}

bool SheetRegion::isActiveCellMissing() {
    int row = -1, column = -1;
    grid().activePosition(row, column);
    return isCellMissing(row, column);
}

bool SheetRegion::isActiveContentMissing() {
    int row = -1, column = -1;
    grid().activePosition(row, column);
    return isContentMissing(row, column);
}

bool SheetRegion::hasExpression(int row, int column) {
    SheetCell* c = cell(row, column);
    return c && c->content() && c->content()->expression();
}

bool SheetRegion::hasText(int row, int column) {
    SheetCell* c = cell(row, column);
    return c && !c->inputText().empty();
}

bool SheetRegion::gridBlock(CellBlock& block) const {
    block = CellBlock{1, 1, grid().rowCount(), grid().columnCount()};
    return true;
}

bool SheetRegion::isWholeGrid(const CellBlock& block) const {
    return block.firstRow == 1 && block.firstColumn == 1 && block.lastRow == grid().rowCount() &&
           block.lastColumn == grid().columnCount();
}

int SheetRegion::cellCount() const {
    int n = 0;
    for (const auto& b : buckets_) n += int(b.size());
    return n;
}

// ---- used area ------------------------------------------------------------------------------------

void SheetRegion::extendUsedArea(int row, int column) {
    lastUsedRow_ = std::max(lastUsedRow_, row);
    lastUsedColumn_ = std::max(lastUsedColumn_, column);
}

void SheetRegion::recomputeUsedArea() {
    resetUsedArea();
    int rows = 1, columns = 1;
    forEachCell([&](const CellSlot& slot) {
        if (slot.cell->isEmpty()) return;
        rows = std::max(rows, slot.row);
        columns = std::max(columns, slot.column);
    });
    extendUsedArea(rows, columns);
}

int SheetRegion::lastUsedColumnInRow(int row) const {
    int last = 1;
    forEachCell([&](const CellSlot& slot) {
        if (slot.row == row && !slot.cell->isEmpty()) last = std::max(last, slot.column);
    });
    return last;
}

// ---- options ---------------------------------------------------------------------------------------

CellOptions SheetRegion::effectiveOptions(const SheetCell& c) const {
    CellOptions o = c.options();
    o.inheritFrom(defaults_);
    return o;
}

CellOptions SheetRegion::blockOptions(const CellBlock& block) const {
    CellOptions result;
    result.reset();
    long long counted = 0;
    forEachCell([&](const CellSlot& slot) {
        if (!blockContains(block, slot.row, slot.column)) return;
        CellOptions o = effectiveOptions(*slot.cell);
        if (counted++ == 0) result = o;
        else result.mergeWith(o);
    });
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

void SheetRegion::applyCellOptions(int row, int column, const CellOptions& options) {
    SheetCell* c = cell(row, column, false);
    if (!c) return;
    if (c->applyOptions(options) && c->content()) {
        c->setFlags(SheetCell::kChanged);
        propagateChange(row, column);
        // The propagation clears the cell's own mark.
        c->setFlags(SheetCell::kChanged);
    }
    grid().setCellColour(row, column, options);
}

void SheetRegion::setBlockOptions(const CellBlock& block, const CellOptions& options) {
    if (blockIsUnset(block)) return;
    const bool whole = isWholeGrid(block);
    CellOptions applied = options;
    if (whole) {
        // A mixed member of the dialog's result leaves that default as it was.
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
        applied.reset();
    }
    grid().redrawOff();
    const int r0 = std::min(block.firstRow, block.lastRow), r1 = std::max(block.firstRow, block.lastRow);
    const int c0 = std::min(block.firstColumn, block.lastColumn), c1 = std::max(block.firstColumn, block.lastColumn);
    for (int row = r0; row <= r1; ++row) {
        for (int column = c0; column <= c1; ++column) {
            if (whole && !cell(row, column)) continue;
            applyCellOptions(row, column, applied);
            grid().refreshCell(row, column, true, false);
        }
    }
    if (whole) grid().repaint();
    grid().redrawOn();
}

// ---- sizes ------------------------------------------------------------------------------------------

bool SheetRegion::storeRowHeight(int row, int height) {
    if (!rowHeights_.store(row, height)) return false;
    if (row <= firstChangedRow_) firstChangedRow_ = row - 1;
    return true;
}

bool SheetRegion::storeColumnWidth(int column, int width) {
    if (!columnWidths_.store(column, width)) return false;
    if (column <= firstChangedColumn_) firstChangedColumn_ = column - 1;
    return true;
}

// ---- references ---------------------------------------------------------------------------------------

namespace {

struct Substitution {
    SheetRegion* sheet;
    KAlgeb* holder;
};

int substituteName(DagWord* slot, void* context, void*) {
    auto* s = static_cast<Substitution*>(context);
    Dag d = reinterpret_cast<Dag>(*slot);
    if (dag_type(d) != DAG_NAME) return 0;
    SheetCellEntry entry;
    entry.sheet = s->sheet;
    if (!entry.parse(dag_text(d))) return 2;
    const DagWord* replacement = dag_zero;
    if (entry.isValid() && entry.row <= s->sheet->grid().rowCount() && entry.column <= s->sheet->grid().columnCount()) {
        NamedMathElement* content = s->sheet->cellContent(entry.row, entry.column, false);
        const DagWord* value = content ? content->expression() : nullptr;
        if (value && dag_type(value) == DAG_EXPSEQ && dag_length(value) == 2) value = dag_op(value, 1);
        if (value && !dag_is_null(value))
            if (Dag copy = s->holder->CopyIn(value)) replacement = copy;
    }
    *slot = reinterpret_cast<DagWord>(replacement);
    // The copied value is not searched again: a cell that names itself ends here.
    return 2;
}

}  // namespace

void SheetRegion::substituteReferences(KAlgeb& holder) {
    const DagWord* expression = holder.expression();
    if (!expression || dag_is_null(expression)) return;
    DagWord root = reinterpret_cast<DagWord>(expression);
    Substitution s{this, &holder};
    dag_walk(&root, substituteName, &s, nullptr);
    if (reinterpret_cast<const DagWord*>(root) != expression) holder.assign(reinterpret_cast<const DagWord*>(root));
}

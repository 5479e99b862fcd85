// SheetRegion: the spreadsheet's cell store, used area, cell options, sizes and the
// substitution of references before a cell goes to the kernel.
#include "document/elements/sheet/SheetRegion.h"

#include <algorithm>
#include <string_view>

#include "document/edit/EditBracket.h"
#include "document/elements/math/NamedMathElement.h"
#include "platform/grid/grid.h"
#include "util/messages.h"

// ---- construction ------------------------------------------------------------------------------

SheetRegion::SheetRegion() : model_(this, [this] { return newCell(); }) {}

// The copied store gets this sheet as its owner and a cell maker bound to this sheet. Its contents
// are then given this sheet as parent, so that none of them refers back to the sheet copied from.
SheetRegion::SheetRegion(const SheetRegion& other)
    : WindowRegion(other), model_(other.model_, this, [this] { return newCell(); }) {
    model_.forEachCell([this](const CellSlot& slot) {
        if (NamedMathElement* content = slot.cell->content()) content->setParent(this);
    });
}

SheetRegion::~SheetRegion() {
    // The evaluation group opens inside a drop's group.
    evaluation_.dropGroup();
    drag_.dropGroup();
}

// ---- cells and their contents ------------------------------------------------------------------------

NamedMathElement* SheetRegion::cellContent(int row, int column, bool lookupOnly) {
    // A non-null result has this sheet as its parent and lies inside the used area, and that holds
    // for a plain lookup too: finding content extends the area just as supplying it does. Null
    // from either step leaves the used area alone.
    SheetCell* c = model_.cell(row, column, lookupOnly);
    if (!c) return nullptr;
    NamedMathElement* content = c->content(lookupOnly);
    if (!content) return nullptr;
    content->setParent(this);
    model_.extendUsedArea(row, column);
    return content;
}

SheetCell* SheetRegion::activeCell(bool lookupOnly) {
    int row = -1, column = -1;
    return grid().activePosition(row, column) ? model_.cell(row, column, lookupOnly) : nullptr;
}

NamedMathElement* SheetRegion::activeCellContent() {
    int row = -1, column = -1;
    return grid().activePosition(row, column) ? cellContent(row, column, false) : nullptr;
}

// False guarantees both a cell and its content, so a caller may then follow cell(row,
// column)->content() without checks, as the copy representations do. Content without an expression
// does not count as missing.
bool SheetRegion::isContentMissing(int row, int column) {
    SheetCell* c = model_.cell(row, column);
    return !c || !c->content();
}

bool SheetRegion::isActiveCellMissing() {
    int row = -1, column = -1;
    grid().activePosition(row, column);
    return model_.cell(row, column) == nullptr;
}

bool SheetRegion::isActiveContentMissing() {
    int row = -1, column = -1;
    grid().activePosition(row, column);
    return isContentMissing(row, column);
}

bool SheetRegion::hasExpression(int row, int column) {
    SheetCell* c = model_.cell(row, column);
    return c && c->content() && c->content()->expression();
}

bool SheetRegion::hasText(int row, int column) {
    SheetCell* c = model_.cell(row, column);
    return c && !c->inputText().empty();
}

// Rows and columns count from 1, so a grid of 10 rows and 5 columns gives 1, 1, 10, 5. The
// constant true lets the call stand beside selectedBlock in one condition.
bool SheetRegion::gridBlock(CellBlock& block) const {
    block = CellBlock{1, 1, grid().rowCount(), grid().columnCount()};
    return true;
}

// Compares corner by corner, so the first corner must be the top-left one.
bool SheetRegion::isWholeGrid(const CellBlock& block) const {
    return block.firstRow == 1 && block.firstColumn == 1 && block.lastRow == grid().rowCount() &&
           block.lastColumn == grid().columnCount();
}

// ---- options ---------------------------------------------------------------------------------------

void SheetRegion::applyCellOptions(int row, int column, const CellOptions& options) {
    SheetCell* c = model_.cell(row, column, false);
    if (!c) return;
    // Only a cell with content is marked and has its change passed on; the grid's colour below is
    // set either way.
    if (c->applyOptions(options) && c->content()) {
        c->setFlags(SheetCell::kChanged);
        propagateChange(row, column);
        // The propagation clears the cell's own mark.
        c->setFlags(SheetCell::kChanged);
    }
    grid().setCellColour(row, column, options);
}

// For the whole grid the options become the sheet's defaults, and the cells already stored get
// reset options instead of a copy. Any other block has the options applied cell by cell.
void SheetRegion::setBlockOptions(const CellBlock& block, const CellOptions& options) {
    if (blockIsUnset(block)) return;
    const bool whole = isWholeGrid(block);
    CellOptions applied = options;
    if (whole) {
        // A mixed member of the dialog's result leaves that default as it was.
        model_.takeDefaults(options);
        applied.reset();
    }
    grid().redrawOff();
    // The corners may come in either order: (5, 3) to (2, 7) covers rows 2 to 5 and columns 3 to
    // 7.
    const int r0 = std::min(block.firstRow, block.lastRow), r1 = std::max(block.firstRow, block.lastRow);
    const int c0 = std::min(block.firstColumn, block.lastColumn), c1 = std::max(block.firstColumn, block.lastColumn);
    for (int row = r0; row <= r1; ++row) {
        for (int column = c0; column <= c1; ++column) {
            // applyCellOptions does not ask for a mere lookup, so without this test a change to
            // the whole grid would request a cell at every position.
            if (whole && !model_.cell(row, column)) continue;
            applyCellOptions(row, column, applied);
            grid().refreshCell(row, column, true, false);
        }
    }
    // The positions skipped above were not refreshed, though the defaults they show may have
    // changed.
    if (whole) grid().repaint();
    grid().redrawOn();
}

// ---- references ---------------------------------------------------------------------------------------

namespace {

struct Substitution {
    SheetRegion* sheet;
    KAlgeb* holder;
    bool intact = true;   // every reference names a cell of the grid
};

// A value that is the error of a cell whose input names a cell that is no more.
bool isInvalidReferenceError(const DagWord* value) {
    return value && dag_type(value) == DAG_NAME &&
           std::string_view(dag_text(value)) == SheetEvaluation::kInvalidReferenceError;
}

// Called by the walk for each node: 0 lets it go on into the node's parts, 2 stops it there. A
// name that does not parse as a cell reference stays as it is.
int substituteName(DagWord* slot, void* context, void*) {
    auto* s = static_cast<Substitution*>(context);
    Dag d = reinterpret_cast<Dag>(*slot);
    if (dag_type(d) != DAG_NAME) return 0;
    SheetCellEntry entry;
    entry.sheet = s->sheet;
    if (!entry.parse(dag_text(d))) return 2;
    // Zero stands in for a reference outside the grid, a cell without a value and a copy that
    // fails.
    const DagWord* replacement = dag_zero;
    if (entry.isValid() && entry.row <= s->sheet->grid().rowCount() && entry.column <= s->sheet->grid().columnCount()) {
        NamedMathElement* content = s->sheet->cellContent(entry.row, entry.column, false);
        const DagWord* value = content ? content->expression() : nullptr;
        // A sequence of length 2 holds a single operand, which is used in place of the sequence.
        if (value && dag_type(value) == DAG_EXPSEQ && dag_length(value) == 2) value = dag_op(value, 1);
        // The error value is still copied in, but the result is marked, so a broken reference also
        // counts against the cells that depend on it.
        if (isInvalidReferenceError(value)) s->intact = false;
        if (value && !dag_is_null(value))
            if (Dag copy = s->holder->CopyIn(value)) replacement = copy;
    } else {
        s->intact = false;
    }
    *slot = reinterpret_cast<DagWord>(replacement);
    // The copied value is not searched again: a cell that names itself ends here.
    return 2;
}

}  // namespace

// Replaces the cell references in the holder's expression by the cells' values and returns false
// if one was broken; the replacements are made even then. Inner nodes are overwritten in place, so
// the holder must own an expression that may change.
bool SheetRegion::substituteReferences(KAlgeb& holder) {
    const DagWord* expression = holder.expression();
    if (!expression || dag_is_null(expression)) return true;
    DagWord root = reinterpret_cast<DagWord>(expression);
    Substitution s{this, &holder};
    dag_walk(&root, substituteName, &s, nullptr);
    // When the whole expression is one reference, the walk changes only the local root, and the
    // holder has to be given the new one.
    if (reinterpret_cast<const DagWord*>(root) != expression) holder.assign(reinterpret_cast<const DagWord*>(root));
    return s.intact;
}

// ---- evaluation order ---------------------------------------------------------------------------------

bool SheetRegion::checkCircularReferences() {
    // orderCells fills in the entry only when it fails, and that entry names the cell shown in the
    // message.
    SheetCellEntry cycle;
    if (model_.orderCells(cycle)) return true;
    showMessage(("Circular reference in " + cycle.print()).c_str());
    return false;
}

void SheetRegion::propagateChange(int row, int column) {
    model_.propagateChange(row, column, [this](int r, int c) { grid().refreshCell(r, c, false, false); });
}

// ---- the input line ---------------------------------------------------------------------------------------

std::string SheetRegion::inputLineText() {
    // A lookup only, so showing the input line of an unused position stores no cell there.
    SheetCell* c = activeCell(true);
    return c ? c->inputText() : std::string();
}

void SheetRegion::showCellInInputLine() {
    if (WindowBars* bars = barsOf(worksheetWindowOf(*this)))
        bars->showContextBar(kSpreadsheetContextBar, this);
}

// Returns true only if new text was stored; without an active cell, or with the same text, nothing
// changes.
bool SheetRegion::inputLineChanged(const std::string& text) {
    int row = -1, column = -1;
    if (!grid().activePosition(row, column)) return false;
    SheetCell* c = model().cell(row, column, false);
    // cellContent is called for its effect: the content must exist before the text is set.
    if (!c || !cellContent(row, column, false) || c->inputText() == text) return false;
    c->setInputText(text);
    // Only the first edit marks and redraws the cell. If an unmarked cell gets "1" and then "12",
    // the second call just stores the text.
    if (!c->testFlags(SheetCell::kChanged)) {
        c->setFlags(SheetCell::kChanged);
        grid().refreshCell(row, column, false, false);
    }
    return true;
}

// SheetCommands: pasting worksheet fragments into the sheet (another sheet, a math element, a
// row of math elements, an execution group holding one math input), pasting table text from
// other programs, and clearing cells.
#include "document/elements/sheet/SheetCommands.h"

#include <algorithm>
#include <string>
#include <vector>

#include "document/elements/math/MathElement.h"
#include "document/elements/math/NamedMathElement.h"
#include "document/elements/sheet/SheetRegion.h"
#include "document/elements/sheet/SheetUndoGroup.h"
#include "document/elements/WorksheetFragment.h"
#include "document/styles/ElementKind.h"
#include "platform/grid/grid.h"

// ---- paste -------------------------------------------------------------------------------------------

bool SheetCommands::pasteDispatch(WorksheetFragment& fragment) {
    int row = -1;
    // All four finders are tried before the undo step opens, so a fragment with no usable row
    // returns false and leaves no empty step behind.
    if (!fragment.findSpreadsheetRow(row) && !fragment.findMathElementRow(row) && !fragment.findMathRow(row) &&
        !fragment.findGroupRow(row))
        return false;
    // One undo step takes the pasted cells out again (the evaluation the paste starts records
    // its own pair in the same group).
    SheetUndoStep step(sheet_, "Paste");
    // The test above stops at its first match without telling which finder made it, so the finders
    // run again in the same order. The first match wins, and row then belongs to that finder.
    if (fragment.findSpreadsheetRow(row)) {
        auto* other = dynamic_cast<SheetRegion*>(fragment.elementAt(row, 0));
        return other && pasteSheet(*other);
    }
    if (fragment.findMathElementRow(row)) {
        auto* math = dynamic_cast<MathElement*>(fragment.elementAt(row, 0));
        return math && pasteMathIntoBlock(*math);
    }
    if (fragment.findMathRow(row)) return pasteMathRow(fragment, row);
    if (fragment.findGroupRow(row)) return pasteGroup(fragment, row);
    return false;
}

// The marker's block comes from the clipboard or a dropped file: it is clipped to the cells the
// other sheet can hold (its used range, the grid's count cap) before it is walked.
bool SheetCommands::pasteSheet(SheetRegion& other) {
    const SheetRegion::FragmentMarker& marker = other.fragmentMarker;
    int usedRows = 0, usedColumns = 0;
    other.model().usedExtent(usedRows, usedColumns);
    // Without a marker the source is the other sheet's whole used range, counted from cell (1, 1).
    CellBlock source{1, 1, usedRows, usedColumns};
    // Stays false without a marker, and also when this sheet's identity is 0, so a sheet that has
    // no identity never passes for the source.
    bool sameSheet = false;
    if (marker.read) {
        const CellBlock& m = marker.block;
        // The marker may give its corners in either order; the clipping and the loops below need
        // first <= last.
        source = CellBlock{std::min(m.firstRow, m.lastRow), std::min(m.firstColumn, m.lastColumn),
                           std::max(m.firstRow, m.lastRow), std::max(m.firstColumn, m.lastColumn)};
        // The marker names its source by the identity the source gave its fragment.
        sameSheet = sheet_.sourceIdentity != 0 && marker.source == std::uintptr_t(sheet_.sourceIdentity);
    }
    source.firstRow = std::max(source.firstRow, 1), source.firstColumn = std::max(source.firstColumn, 1);
    // The casts give the three values one type for std::min. A marker for rows 2 to 500 over 10
    // used rows becomes rows 2 to 10.
    source.lastRow = int(std::min<long>({long(source.lastRow), long(usedRows), SS_MAX_COUNT}));
    source.lastColumn = int(std::min<long>({long(source.lastColumn), long(usedColumns), SS_MAX_COUNT}));
    int originRow = -1, originColumn = -1;
    // The active cell receives the block's top left cell. Every early return stands before
    // redrawOff, so redrawing is not left switched off.
    if (!sheet_.grid().activePosition(originRow, originColumn)) return false;
    // Clipping can leave nothing to paste: marker rows 8 to 12 over 5 used rows become 8 to 5.
    if (source.lastRow < source.firstRow || source.lastColumn < source.firstColumn) return false;
    // With a source starting at (2, 2) and the active cell at (5, 3), dr is 3 and dc is 1, so
    // source cell (4, 2) lands in (7, 3).
    const int dr = originRow - source.firstRow, dc = originColumn - source.firstColumn;
    source.rowShift = dr, source.columnShift = dc;
    const int rows = sheet_.grid().rowCount(), columns = sheet_.grid().columnCount();

    sheet_.grid().redrawOff();
    // Cutting and pasting on one sheet is a move, so the model handles the references for the
    // shift stored in source. This comes before the loop writes its first cell. A plain copy, or a
    // cut from another sheet, skips it.
    if (marker.read && marker.cut && marker.pasteKind == SheetRegion::kModeCopy && sameSheet) sheet_.model().shiftInwardReferences(source);
    for (int r = source.firstRow; r <= source.lastRow; ++r) {
        const int tr = r + dr;
        // Rows and columns that would land outside the grid are left out, so a block too large for
        // its place is pasted in part rather than refused.
        if (tr < 1 || tr > rows) continue;
        for (int c = source.firstColumn; c <= source.lastColumn; ++c) {
            const int tc = c + dc;
            if (tc < 1 || tc > columns) continue;
            // A gap in the source leaves the target cell with what it had; it does not clear it.
            SheetCell* from = other.model().cell(r, c);
            if (!from) continue;
            SheetCell* to = sheet_.model().cell(tr, tc, false);
            if (!to) continue;
            // Plain numbers go over as values whatever the paste kind, since they hold no
            // references to adjust.
            if (from->isNumberText()) {
                to->setNumericValue(from->numericValue());
            } else {
                // A fragment without a marker is treated as a copy.
                switch (marker.read ? marker.pasteKind : SheetRegion::kModeCopy) {
                // A drag passes only the shift. A copy also passes the source block and sameSheet,
                // which the cell needs to tell references into the block from others.
                case SheetRegion::kModeDrag: to->copyShifted(*from, dr, dc); break;
                case SheetRegion::kModeCopy: to->copyRewritten(*from, dr, dc, source, sameSheet); break;
                // The input text is taken as it stands, with no shift applied.
                case SheetRegion::kModeSheetCells: to->setInputText(from->inputText()); break;
                // Another paste kind brings no content, but the options and the changed flag below
                // are still set.
                default: break;
                }
            }
            to->applyOptionsOf(*from);
            to->setFlags(SheetCell::kChanged);
            sheet_.grid().refreshCell(tr, tc, false, false);
            sheet_.model().extendUsedArea(tr, tc);
        }
    }
    sheet_.grid().redrawOn();
    // When the check returns false no evaluation starts, yet the cells stay written and the paste
    // still counts as done.
    if (sheet_.checkCircularReferences()) {
        // The evaluated block ends where the loop stopped writing. Ten source rows pasted at row
        // 95 of a 100-row grid give target rows 95 to 100, not 104.
        CellBlock target{source.firstRow + dr, source.firstColumn + dc, std::min(source.lastRow + dr, rows),
                         std::min(source.lastColumn + dc, columns)};
        sheet_.evaluation().evaluateBlock(target, true);
    }
    return true;
}

// ---- table text -----------------------------------------------------------------------------------

namespace {

// One pending cell input. Collecting these before writing lets pasteTable find out whether
// anything would change before it opens an undo step.
struct TableField {
    int row, column;
    std::string text;
};

// The fields of table text placed from (row, column) on that change a cell: inside the grid's
// counts, and not empty over a cell with no input.
std::vector<TableField> tableFields(SheetRegion& sheet, const std::string& table, int row, int column) {
    // Lines become rows and tabs part columns: the text "1\t2\r\n3" placed at (2, 3) gives "1" at
    // (2, 3), "2" at (2, 4) and "3" at (3, 3). Whatever runs past the grid is dropped.
    const int rows = sheet.grid().rowCount(), columns = sheet.grid().columnCount();
    std::vector<TableField> fields;
    int r = row;
    // The test is < size, so a newline at the very end of the text adds no further row.
    for (std::size_t lineStart = 0; lineStart < table.size() && r <= rows; ++r) {
        std::size_t lineEnd = table.find('\n', lineStart);
        if (lineEnd == std::string::npos) lineEnd = table.size();
        std::string line = table.substr(lineStart, lineEnd - lineStart);
        // Lines ended by CR LF would otherwise carry the CR into their last field.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lineStart = lineEnd + 1;
        int c = column;
        // Here the test is <=, so a field after a closing tab counts although it is empty: "a\t"
        // gives "a" and "". An empty line gives one empty field.
        for (std::size_t start = 0; start <= line.size() && c <= columns; ++c) {
            std::size_t end = line.find('\t', start);
            if (end == std::string::npos) end = line.size();
            std::string field = line.substr(start, end - start);
            start = end + 1;
            const SheetCell* cell = sheet.model().cell(r, c);
            // An empty field blanks a cell that has input, and is skipped where there is none, so
            // empty parts of a table don't count as changes.
            if (field.empty() && (!cell || cell->inputText().empty())) continue;
            fields.push_back(TableField{r, c, std::move(field)});
        }
    }
    return fields;
}

// The fields become their cells' inputs, marked changed; the block of the cells written.
CellBlock writeFields(SheetRegion& sheet, const std::vector<TableField>& fields) {
    CellBlock written;
    for (const TableField& f : fields) {
        // The model's cell is fetched only once cellContent has answered for the position; a
        // position that gives nothing is passed over.
        SheetCell* cell = sheet.cellContent(f.row, f.column, false) ? sheet.model().cell(f.row, f.column) : nullptr;
        if (!cell) continue;
        cell->setInputText(f.text);
        cell->setFlags(SheetCell::kChanged);
        sheet.grid().refreshCell(f.row, f.column, false, false);
        if (blockIsUnset(written)) written = CellBlock{f.row, f.column, f.row, f.column};
        written.lastRow = std::max(written.lastRow, f.row);
        written.lastColumn = std::max(written.lastColumn, f.column);
    }
    return written;
}

}  // namespace

// Only writes the cells: the undo step, the redraw lock and the evaluation that pasteTable adds
// are left to the caller.
CellBlock SheetCommands::writeTable(const std::string& table, int row, int column) {
    return writeFields(sheet_, tableFields(sheet_, table, row, column));
}

bool SheetCommands::pasteTable(const std::string& table) {
    int row = -1, column = -1;
    if (!sheet_.grid().activePosition(row, column)) return false;
    // The fields are worked out first, so a table that would change nothing returns false without
    // an undo step.
    const std::vector<TableField> fields = tableFields(sheet_, table, row, column);
    if (fields.empty()) return false;
    SheetUndoStep step(sheet_, "Paste");
    sheet_.grid().redrawOff();
    const CellBlock written = writeFields(sheet_, fields);
    sheet_.grid().redrawOn();
    if (sheet_.checkCircularReferences()) sheet_.evaluation().evaluateBlock(written, true);
    return true;
}

namespace {

// A new cell content showing the expression (an empty one for none).
NamedMathElement* contentShowing(const DagWord* expression) {
    // The result is a new element that the caller owns until takeContent hands it to a cell.
    return expression ? new NamedMathElement(expression) : new NamedMathElement(std::string());
}

}  // namespace

// Takes ownership of content. A null content leaves the cell's present content alone and only
// refreshes the cell.
void SheetCommands::takeContent(int row, int column, SheetCell& target, NamedMathElement* content) {
    if (content) {
        // The old element is kept aside and deleted only after the new one is set, so the cell
        // never points at a deleted element.
        NamedMathElement* old = target.content();
        content->setParent(&sheet_);
        target.setContent(content);
        delete old;
        sheet_.model().extendUsedArea(row, column);
    }
    sheet_.grid().refreshCell(row, column, true, true);
}

bool SheetCommands::pasteMathIntoBlock(const MathElement& math) {
    CellBlock b;
    if (!sheet_.grid().selectedBlock(b) || blockIsUnset(b)) return false;
    for (int r = std::min(b.firstRow, b.lastRow); r <= std::max(b.firstRow, b.lastRow); ++r) {
        for (int c = std::min(b.firstColumn, b.lastColumn); c <= std::max(b.firstColumn, b.lastColumn); ++c) {
            // Each cell gets an element of its own, because a cell deletes its content when it is
            // replaced; one shared by the whole block would be deleted more than once.
            if (SheetCell* target = sheet_.model().cell(r, c, false)) takeContent(r, c, *target, contentShowing(math.expression()));
        }
    }
    return true;
}

// Deals the row's elements out over the selected block, left to right and then down, until either
// runs out. Five elements over a 2 by 2 block fill four cells and the fifth is not used; three
// elements leave the fourth cell untouched.
bool SheetCommands::pasteMathRow(WorksheetFragment& fragment, int row) {
    CellBlock b;
    if (!sheet_.grid().selectedBlock(b) || blockIsUnset(b)) return false;
    const int length = fragment.rowLength(row);
    int i = 0;
    for (int r = std::min(b.firstRow, b.lastRow); r <= std::max(b.firstRow, b.lastRow) && i < length; ++r) {
        for (int c = std::min(b.firstColumn, b.lastColumn); c <= std::max(b.firstColumn, b.lastColumn) && i < length;
             ++c) {
            SheetCell* target = sheet_.model().cell(r, c, false);
            // A position without a cell does not use up an element: i moves on only below.
            if (!target) continue;
            const int kind = fragment.elementKind(row, i);
            // Stays null for a kind not handled here. Such an element still uses up its cell,
            // which takeContent then refreshes without changing.
            NamedMathElement* made = nullptr;
            if (kind == KIND_MATH || kind == KIND_EXPRESSION_EDIT) {
                auto* math = dynamic_cast<MathElement*>(fragment.elementAt(row, i));
                if (math) made = contentShowing(math->expression());
            } else if (kind == KIND_NAMED_MATH) {
                // A named math element is moved out of the fragment, not copied. From here this
                // code owns it, so it must either reach a cell or be deleted.
                Element* taken = fragment.takeElement(row, i);
                made = dynamic_cast<NamedMathElement*>(taken);
                if (!made) delete taken;
            }
            ++i;
            takeContent(r, c, *target, made);
        }
    }
    return true;
}

bool SheetCommands::pasteGroup(WorksheetFragment& fragment, int row) {
    // Only a group that holds one paragraph with one math element is accepted. Any further child
    // at either level makes the method return false, so nothing is pasted in part.
    if (fragment.rowLength(row) != 1 || fragment.elementKind(row, 0) != KIND_GROUP) return false;
    Element* group = fragment.elementAt(row, 0);
    if (!group || group->childCount() != 1) return false;
    Element* paragraph = group->firstChild();
    if (!paragraph || paragraph->elementKind() != KIND_PARAGRAPH || paragraph->childCount() != 1) return false;
    auto* math = dynamic_cast<MathElement*>(paragraph->firstChild());
    return math && pasteMathIntoBlock(*math);
}

// ---- clearing --------------------------------------------------------------------------------------------

void SheetCommands::clearCell(int row, int column, bool remove, bool resetOptions) {
    SheetCell* c = sheet_.model().cell(row, column);
    if (!c) return;
    // The changed flag is set only for the length of propagateChange and is taken off again right
    // after it.
    c->setFlags(SheetCell::kChanged);
    NamedMathElement* old = c->content();
    // The content is detached before it is deleted, and both happen before the change is
    // propagated, so the cells reached by it find this one already empty.
    c->setContent(nullptr);
    delete old;
    if (resetOptions) c->resetOptions();
    sheet_.propagateChange(row, column);
    c->clearFlags(SheetCell::kChanged);
    sheet_.grid().refreshCell(row, column, true, true);
    // Without remove the emptied cell stays in the model, with its options unless they were reset.
    // With remove it goes last, since the steps above still use c.
    if (!remove) return;
    sheet_.model().removeCell(row, column);
}

void SheetCommands::clearBlock(const CellBlock& block, bool remove, bool resetOptions) {
    if (blockIsUnset(block)) return;
    // The corners are put in order and then cut to the grid, so a block wholly outside it gives
    // empty loops.
    const int r0 = std::max(1, std::min(block.firstRow, block.lastRow));
    const int c0 = std::max(1, std::min(block.firstColumn, block.lastColumn));
    const int r1 = std::min(std::max(block.firstRow, block.lastRow), sheet_.grid().rowCount());
    const int c1 = std::min(std::max(block.firstColumn, block.lastColumn), sheet_.grid().columnCount());
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) clearCell(r, c, remove, resetOptions);
    // The used area is worked out once after the loops, not for each cell.
    sheet_.model().recomputeUsedArea();
}

void SheetCommands::clearColumn(int column, bool remove) {
    int rows = 0, columns = 0;
    sheet_.model().usedExtent(rows, columns);
    // Clearing stops at the last used row, and a sheet with no used rows is left as it is. The
    // cells' options are reset too.
    if (rows >= 1) clearBlock(CellBlock{1, column, rows, column}, remove, true);
}

void SheetCommands::clearRow(int row, bool remove) {
    int rows = 0, columns = 0;
    sheet_.model().usedExtent(rows, columns);
    if (columns >= 1) clearBlock(CellBlock{row, 1, row, columns}, remove, true);
}

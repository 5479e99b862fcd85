// KD_SpreadSheet: the element operations, the command table, the cell input line and the
// properties dialog's interface.
#include <algorithm>

#include "document/elements/sheet/KD_SpreadSheet.h"
#include "document/elements/math/NamedMathElement.h"
#include "document/elements/sheet/SheetPrint.h"
#include "document/elements/sheet/SheetUndoGroup.h"
#include "document/elements/WorksheetFragment.h"
#include "document/tree/DocumentHost.h"
#include "document/tree/ElementPosition.h"

namespace {

// Pairs an action code with its display name. The names are string literals, so a pointer handed
// out by spreadsheetCommandName() stays valid for the whole run.
struct SheetCommand {
    EditAction code;
    const char* name;
};

// The codes the sheet takes, with their action names.
constexpr SheetCommand kCommands[] = {
    {EditAction::Enter, "Enter"},
    {EditAction::Paste, "Paste"},
    {EditAction::TypeChar, "Typing"},
    {EditAction::Delete, "Delete"},
    {EditAction::SetSpreadsheetProperties, "Set Spreadsheet Properties"},
    {EditAction::SpreadsheetSnapToGrid, "Spreadsheet Snap to Grid"},
    {EditAction::EvaluateSelection, "Evaluate Selection"},
    {EditAction::EvaluateSpreadsheet, "Evaluate Spreadsheet"},
    {EditAction::RejectInput, "Reject Input"},
    {EditAction::ToggleSpreadsheetBorder, "Toggle Spreadsheet Border"},
    {EditAction::SetRowHeight, "Set Row Height"},
    {EditAction::InsertRow, "Insert Row"},
    {EditAction::DeleteRow, "Delete Row"},
    {EditAction::SetColumnWidth, "Set Column Width"},
    {EditAction::InsertColumn, "Insert Column"},
    {EditAction::DeleteColumn, "Delete Column"},
    {EditAction::FillUp, "Fill Up"},
    {EditAction::FillDown, "Fill Down"},
    {EditAction::FillLeft, "Fill Left"},
    {EditAction::FillRight, "Fill Right"},
    {EditAction::FillDetailed, "Fill Detailed"},
};

// Both ends count as inside: with 1 and 3, the values 1, 2 and 3 pass and 0 or 4 do not.
bool isOneOf(int value, int low, int high) { return value >= low && value <= high; }

}  // namespace

// Scans kCommands from the top and returns null for an action without a row there. TypeText is
// such an action although command() handles it, so a caller has to test the result before using it
// as a string.
const char* spreadsheetCommandName(EditAction action) {
    for (const SheetCommand& c : kCommands)
        if (c.code == action) return c.name;
    return nullptr;
}

// ---- element operations ----------------------------------------------------------------------------

bool KD_SpreadSheet::takeFragment(WorksheetFragment* fragment) {
    // A null fragment is accepted without any search.
    if (!fragment) return true;
    int row = 0;
    // The finders are tried from left to right and the first hit ends the search. The row number
    // they write is not used; only whether one was found counts.
    return fragment->findSpreadsheetRow(row) || fragment->findMathElementRow(row) || fragment->findMathRow(row) ||
           fragment->findGroupRow(row);
}

// The notices named here end in this class; only the others go on to SheetRegion.
void KD_SpreadSheet::handleNotice(ElementNotice notice, WalkControl& control) {
    switch (notice) {
    case ElementNotice::ZoomChanged:
        // The ratios travel in the walk's control record. When the pointer is null the notice
        // still counts as handled and no size changes.
        if (const ZoomChange* z = control.zoom)
            scaleChanged(z->oldNumerator, z->oldDenominator, z->newNumerator, z->newDenominator);
        return;
    case ElementNotice::ViewScaleChanged:
        if (const ViewScaleChange* s = control.viewScale)
            scaleChanged(s->oldScale, s->newScale, s->zoomNumerator, s->zoomDenominator);
        return;
    case ElementNotice::FitToContents:
        fitToContents();
        return;
    case ElementNotice::RepaintChildWindow:
        grid().repaint();
        return;
    case ElementNotice::DocumentClosing:
        dropCellDocuments();
        return;
    default:
        SheetRegion::handleNotice(notice, control);
        return;
    }
}

// Multiplies the size of each row and column by b/a and then by c/d. Because a and d are divisors,
// zero in either one ends the call before anything is touched, as does a grid that is not ready.
void KD_SpreadSheet::scaleChanged(int a, int b, int c, int d) {
    if (!ready_ || a == 0 || d == 0) return;
    // The division by a truncates before c is applied. Going from zoom 2/1 to 3/2, a size of 21
    // becomes 21 * 1 / 2 = 10, then 10 * 3 / 2 = 15. The long long keeps the products from
    // overflowing an int.
    auto scaled = [&](int size) { return int((long long)size * b / a * c / d); };
    grid().redrawOff();
    const int rows = grid().rowCount();
    // Rows and columns count from 1 and the upper bound is included. One whose size cannot be read
    // is skipped.
    for (int row = 1; row <= rows; ++row) {
        int height = 0;
        if (grid().rowHeight(row, height)) sheetSizes().growRowHeight(row, scaled(height), true);
    }
    const int columns = grid().columnCount();
    for (int column = 1; column <= columns; ++column) {
        int width = 0;
        if (grid().columnWidth(column, width)) sheetSizes().growColumnWidth(column, scaled(width), true);
    }
    grid().redrawOn();
}

// The flag is stored before the base call, so a read of busy_ made during that call already sees
// the new state.
void KD_SpreadSheet::busyChanged(bool busy) {
    busy_ = busy;
    SheetRegion::busyChanged(busy);
}

// Refreshes the cells before fitToCells() runs, and keeps the grid's redraw off until both are
// done. The selection ends on the first cell, whatever was marked before.
void KD_SpreadSheet::fitToContents() {
    grid().redrawOff();
    model().forEachCell([this](const CellSlot& slot) { grid().refreshCell(slot.row, slot.column, false, true); });
    editing().fitToCells(true);
    setSelectedBlock(CellBlock{1, 1, 1, 1});
    grid().redrawOn();
}

// Runs when the document closes and gives the math in each cell a null document. Cells without
// content are passed over.
void KD_SpreadSheet::dropCellDocuments() {
    model().forEachCell([](const CellSlot& slot) {
        if (NamedMathElement* content = slot.cell->content()) {
            content->setDocument(nullptr);
            content->document();
        }
    });
}

void KD_SpreadSheet::locatePosition(TextPosition& position) {
    int row = -1, column = -1;
    ElementRect r;
    // The rectangle is asked for only once an active cell is known, so the starting -1 values
    // never reach cellRectangle(). If either call fails, the base class answers for the position.
    if (!grid().activePosition(row, column) || !grid().cellRectangle(row, column, r)) {
        SheetRegion::locatePosition(position);
        return;
    }
    const ElementPoint origin = absoluteOrigin(*this);
    // The cell's rectangle is relative to the grid, so the element's absolute origin and the
    // handle border are added. With an origin of x 100 and a cell at x 40, the result is 140 +
    // HANDLE_SIZE; width and height stay as they are.
    position.rect = ElementRect{origin.x + r.x + HANDLE_SIZE, origin.y + r.y + HANDLE_SIZE, r.width, r.height};
    position.ownCaret = true;
    position.valid = true;
}

void KD_SpreadSheet::measure(ExtentRecord& out, bool& flows, bool& hasLineBreak) {
    DocumentView* view = activeViewOf(*this);
    if (view && view->viewKind() == DocumentView::VIEW_PRINT) {
        // For print the SheetRegion measurement is bypassed. The ObjectElement call has to come
        // first, because measureSheetForPrint() then works on the same extent record.
        ObjectElement::measure(out, flows, hasLineBreak);
        if (DocumentView* view = activeViewOf(*this))
            measureSheetForPrint(*this, *view, gridControl_.sizes(), out);
        return;
    }
    SheetRegion::measure(out, flows, hasLineBreak);
}

void KD_SpreadSheet::draw(int x, int y, const ElementRect& clip, ExtentRecord& piece, int part) {
    DocumentView* view = activeViewOf(*this);
    // Uses the same test as measure(), so a view that was measured for print is also drawn by the
    // print code. The two conditions have to stay alike.
    if (view && view->viewKind() == DocumentView::VIEW_PRINT) {
        if (DocumentView* view = activeViewOf(*this))
            printSheetGrid(*this, *view, gridControl_.sizes(), x, y);
        return;
    }
    SheetRegion::draw(x, y, clip, piece, part);
}

// ---- the command table ---------------------------------------------------------------------------------

bool KD_SpreadSheet::command(const EditCommand& command) {
    // A paste that carries its fragment (a drop's, or the window's paste) pastes that one.
    if (const PastedFragment* pasted = command.get<PastedFragment>(); pasted && pasted->fragment) {
        // This happens before the switch, so a command that carries a fragment pastes it whatever
        // its action code is.
        editing().pasteDispatch(*pasted->fragment);
        return true;
    }
    // Enter ends the edit of the active cell, as Return on the grid does.
    if (command.action == EditAction::Enter) inputLine_.end();
    switch (command.action) {
    // The editing operations: evaluation, paste, snapping to the grid, rows and columns, fill.
    case EditAction::Enter:
    case EditAction::Paste:
    case EditAction::SpreadsheetSnapToGrid:
    case EditAction::EvaluateSelection:
    case EditAction::EvaluateSpreadsheet:
    case EditAction::SetRowHeight:
    case EditAction::InsertRow:
    case EditAction::DeleteRow:
    case EditAction::SetColumnWidth:
    case EditAction::InsertColumn:
    case EditAction::DeleteColumn:
    case EditAction::FillUp:
    case EditAction::FillDown:
    case EditAction::FillLeft:
    case EditAction::FillRight:
    case EditAction::FillDetailed:
        // Enter arrives here after its input line was ended above. The answer is that of the
        // editing operation, while the typing cases below simply return true.
        return runEditingCommand(command.action);
    case EditAction::TypeChar:
        inputLine_.append(std::string(command.text));
        return true;
    case EditAction::TypeText: {
        // Text pasted from another program: a table (tabs between cells, line ends between
        // rows) fills the cells from the active one; a text without either is typed.
        const std::string text(command.text);
        // One tab or line feed is enough to make the text a table: "a\tb" goes to pasteTable(),
        // "abc" to the input line. A carriage return alone does not count.
        if (text.find_first_of("\t\n") == std::string::npos) inputLine_.append(text);
        else editing().pasteTable(text);
        return true;
    }
    case EditAction::Delete:
        return deleteCommand(command);
    case EditAction::SetSpreadsheetProperties: {
        CellBlock block;
        // With nothing selected the command counts as handled and no dialog opens.
        if (!grid().selectedBlock(block)) return true;
        CellOptions current = model().blockOptions(block);
        // The defaults are merged in before the conversion, so the dialog opens on the result of
        // both and not on the block's own options alone.
        current.inheritFrom(model().defaultOptions());
        SheetPropertyValues values = SheetPropertyValues::of(current);
        DocumentHost* host = hostOf(this);
        // The values go in and come back through the same record, and are written to the block
        // only when the dialog returns true. Without a host nothing changes.
        if (host && host->sheetPropertiesDialog(*this, values)) setOptions(block, values.options());
        return true;
    }
    case EditAction::RejectInput:
        // Only the restoring needs an active cell; caretArrived() runs in either case.
        if (SheetCell* active = activeCell()) active->restoreText();
        caretArrived();
        return true;
    case EditAction::ToggleSpreadsheetBorder:
        setBorder(!model().showBorder());
        return true;
    default:
        return false;
    }
}

bool KD_SpreadSheet::runEditingCommand(EditAction action) {
    // The command passes false where fitToContents() passes true. It is caught here so that it
    // does not reach the base class.
    if (action == EditAction::SpreadsheetSnapToGrid) return editing().fitToCells(false);
    return SheetRegion::runEditingCommand(action);
}

bool KD_SpreadSheet::deleteCommand(const EditCommand& command) {
    // The request may be null, so each later test checks it first. The order of the tests decides
    // the outcome: a drag's move, then backward deletion, then marked cells, and last the element
    // itself.
    const DeleteRequest* request = command.deleteRequest();
    // A drag's move deletes its source at the drop: a block moves only within its sheet, where
    // the drop cleared it already; elsewhere the cells stay (and so does the sheet).
    if (request && request->position && (drag().isDragSource() || drag().isDropping())) return true;
    // Backward deletion edits the input line only, even when a block of cells is marked.
    if (request && request->backward) {
        inputLine_.removeLast();
        return true;
    }
    // The window's request asks for the marked cells when it deletes them before typing.
    if ((control() && grid_has_focus(control())) || (request && request->beforeTyping)) {
        CellBlock block;
        bool holdsCells = false;
        if (grid().selectedBlock(block))
            model().forEachCell([&](const CellSlot& slot) {
                // Collects over all the cells, so one non-empty cell inside the block is enough;
                // empty cells and those outside it add nothing.
                holdsCells |= !slot.cell->isEmpty() && blockContains(block, slot.row, slot.column);
            });
        // A block of empty cells opens no undo step, which keeps a deletion without effect from
        // becoming something to undo.
        if (holdsCells) {
            SheetUndoStep step(*this, "Delete");
            clearBlockCells(block);
        }
        // The input line is emptied even when no marked cell held anything.
        inputLine_.empty();
        return true;
    }
    // Nothing marked in the grid: the element as a whole (it may be gone after this).
    return InlineElement::command(command);
}

// ---- the properties dialog's interface ---------------------------------------------------------------

CellBlock KD_SpreadSheet::selectedBlock() const {
    CellBlock block;
    // The success flag is dropped: with nothing selected the caller gets the block as CellBlock's
    // own initialisation left it.
    grid().selectedBlock(block);
    return block;
}

void KD_SpreadSheet::applyCellProperties(const CellBlock& block, int alignment, int calculationDigits,
                                         int displayedDecimals, int evaluation, int colourKind,
                                         const CellColour& colour, int colourIndex) {
    // The initialiser fills the members by position, so the order here must follow their
    // declaration in SheetPropertyValues. Two swapped integers would still compile.
    SheetPropertyValues v{alignment, calculationDigits, displayedDecimals, evaluation, colourKind, colour, colourIndex};
    setOptions(block, v.options());
}

// Turns cell options into the dialog's codes, which have their own numbers for mixed or unset
// members; options() is the way back.
SheetPropertyValues SheetPropertyValues::of(const CellOptions& o) {
    SheetPropertyValues v;
    // Anything outside 1 to 3 shows as 4, which options() turns into the mixed alignment.
    v.alignment = isOneOf(o.alignment, 1, 3) ? o.alignment : 4;
    v.calculationDigits = o.precision >= 0 ? o.precision : -1;
    v.displayedDecimals = o.decimals >= 0 ? o.decimals : -1;
    // Mixed becomes 3, 1 stays 1 and any other value becomes 2. An option of 0 therefore comes
    // back from options() as 2, not as 0.
    v.evaluation = o.evaluation == CellOptions::kMixedEvaluation ? 3 : (o.evaluation == 1 ? 1 : 2);
    v.colourKind = o.colourMode;
    v.colour = CellColour{o.red, o.green, o.blue};
    v.colourIndex = o.colourFlag;
    return v;
}

// A value the dialog leaves unchosen leaves the member as it is (its mixed value).
CellOptions SheetPropertyValues::options() const {
    const SheetPropertyValues& v = *this;
    CellOptions o;
    o.alignment = isOneOf(v.alignment, 1, 3) ? v.alignment : CellOptions::kMixedAlignment;
    // Zero is a real number of digits; only a negative value means unchosen. So 0 stays 0 and -1
    // becomes kMixedDigits.
    o.precision = v.calculationDigits >= 0 ? v.calculationDigits : CellOptions::kMixedDigits;
    o.decimals = v.displayedDecimals >= 0 ? v.displayedDecimals : CellOptions::kMixedDigits;
    o.evaluation = isOneOf(v.evaluation, 1, 2) ? v.evaluation : CellOptions::kMixedEvaluation;
    // The colour and its index are copied only for kind 1. For other kinds those members keep
    // CellOptions' initial values and the mode alone tells what is meant.
    if (v.colourKind == 1) {
        o.colourMode = 1;
        o.red = v.colour.red, o.green = v.colour.green, o.blue = v.colour.blue;
        o.colourFlag = v.colourIndex;
    } else {
        o.colourMode = v.colourKind == 0 ? CellOptions::kInheritColour : CellOptions::kMixedColour;
    }
    return o;
}

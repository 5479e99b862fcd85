#pragma once
// SheetRegion: the spreadsheet element (kind 18, record "SPREADSHEET") over its model
// (SheetModel.h: cells, options, sizes, used area, evaluation order), which it holds by value.
// The element shows the grid in a child window (WindowRegion); the concrete spreadsheet makes
// the cells (newCell) and binds the grid control and the dialogs (SheetGridControl.h), which the
// sheet reaches through grid() and its editing commands.  While no control is bound (a sheet not
// shown, a sheet in tests) grid() is the sheet's stand-in: 100 rows by 52 columns, the active
// cell and the selected block last selected, and no painting.  What the element adds to the
// model: the cells' contents as its children, the grid's painting of what changed, the sizes in
// the control's pixels, evaluation through the kernel, the editing commands, the record and the
// exports.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "document/elements/math/KAlgeb.h"
#include "document/elements/sheet/SheetCell.h"
#include "document/elements/sheet/SheetCommands.h"
#include "document/elements/sheet/SheetDrag.h"
#include "document/elements/sheet/SheetEvaluation.h"
#include "document/elements/sheet/SheetExecution.h"
#include "document/elements/sheet/SheetModel.h"
#include "document/elements/sheet/SheetSizes.h"
#include "document/elements/sheet/SheetGridControl.h"
#include "document/elements/object/WindowRegion.h"
#include "document/tree/EditAction.h"

enum class CommandId : int;
class KWorksheetReader;
class KWorksheetWriter;

class EditBracket;
class MathElement;
class SheetRegion;
class WorksheetFragment;

class SheetRegion : public WindowRegion, public ElementContextMenu {
public:
    using CellSlot = SheetModel::CellSlot;
    // The writer modes (WalkControl::writeMode); a fragment keeps its writer's as its paste
    // kind.
    enum WriteMode : int { kModeCopy = 0, kModeDrag = 1, kModeFile = 2, kModeSheetCells = 3 };
    // The fill directions, one bit each, and all four.
    enum FillDirection : int { kFillDown = 1, kFillRight = 2, kFillUp = 4, kFillLeft = 8, kFillAny = 15 };
    // The fragment marker a pasted or dropped block carries ("SSFRAGMENT").
    struct FragmentMarker {
        bool read = false;
        CellBlock block;
        std::uintptr_t source = 0;
        bool cut = false;
        int pasteKind = kModeCopy;   // a WriteMode
    };
    SheetRegion();
    // A copy of the model (SheetModel's copy, the cells' contents its own children); no
    // fragment marker, no order, no pending evaluation.
    SheetRegion(const SheetRegion& other);
    SheetRegion& operator=(const SheetRegion&) = delete;
    ~SheetRegion() override;

    int elementKind() const override { return KIND_SPREADSHEET; }

    // A new empty cell of the concrete sheet's kind.
    virtual SheetCell* newCell() = 0;

    // ---- the grid control and the dialogs (SheetGridControl.h) -----------------------------------
    // The bound control, else the stand-in.
    SheetGridControl& grid() {
        if (grid_) return *grid_;
        return standIn_;
    }
    const SheetGridControl& grid() const {
        if (grid_) return *grid_;
        return standIn_;
    }
    SheetGridStandIn& standIn() { return standIn_; }
    // Borrowed until unbound (null); the stand-in answers while none is bound.
    void bindGridControl(SheetGridControl* control) { grid_ = control; }
    void bindDialogs(SheetDialogs* dialogs) { dialogs_ = dialogs; }
    // The bound dialogs; null while none is bound (the commands then ask nothing).
    SheetDialogs* dialogs() const { return dialogs_; }

    // ---- the model ---------------------------------------------------------------------------------
    SheetModel& model() { return model_; }
    const SheetModel& model() const { return model_; }

    // ---- cells and their contents ----------------------------------------------------------------
    // The cell's content, made empty unless lookupOnly (the cell too); the used area grows to a
    // position that has content.
    NamedMathElement* cellContent(int row, int column, bool lookupOnly = true);
    SheetCell* activeCell(bool lookupOnly = true);
    NamedMathElement* activeCellContent();
    bool isContentMissing(int row, int column);
    bool isActiveCellMissing();
    bool isActiveContentMissing();
    bool hasExpression(int row, int column);
    bool hasText(int row, int column);
    bool gridBlock(CellBlock& block) const;
    bool isWholeGrid(const CellBlock& block) const;

    // ---- options ---------------------------------------------------------------------------------
    // Applies the options to the cell at the position (made when missing); a change that
    // affects evaluation marks it and its dependents changed.  The control colours the cell.
    void applyCellOptions(int row, int column, const CellOptions& options);
    // The options for every position of the block; for the whole grid they become the sheet's
    // defaults (mixed members keep the old default) and the cells drop their own.
    void setBlockOptions(const CellBlock& block, const CellOptions& options);

    // ---- sizes on the grid control (SheetSizes.h) --------------------------------------------------
    SheetSizes sheetSizes() { return SheetSizes(*this); }

    // ---- references --------------------------------------------------------------------------------
    // Replaces every name of the holder's expression that is a reference by the referenced
    // cell's expression (made with empty content when missing, which grows the used area), 0
    // for a cell without one, for "~REF" and for a position beyond the grid's extent.  False
    // when a reference dangles: "~REF", a position beyond the grid's extent, or a cell whose
    // value is the invalid-reference error (SheetEvaluation::kInvalidReferenceError) because a
    // reference of its own dangles.
    bool substituteReferences(KAlgeb& holder);

    // ---- evaluation order (SheetModel_order.cpp) --------------------------------------------------
    // Orders the cells; on a cycle shows "Circular reference in " and the reference where it
    // closed, and answers false.
    bool checkCircularReferences();
    // The model's propagation (SheetModel::propagateChange); the control refreshes each cell it
    // marks.
    void propagateChange(int row, int column);

    // ---- worksheet record, copy representations, export ------------------------------------------
    // The record and the copy representations (SheetRecord.h).
    void handleTask(WalkTask task, WalkControl& control) override;
    void writeElement(WalkControl& control);
    // In a copy to the clipboard, the copied cells as table text for other programs
    // (SheetRecord::writeTableText); nothing in a text export.
    void exportText(WalkControl& control);
    // The used area as an HTML table and as a LaTeX tabular; nothing without an active view.
    void exportHtmlElement(WalkControl& control);
    void exportLatexElement(WalkControl& control);
    // The fragment marker the record last wrote or read (SheetRecord.h).
    FragmentMarker fragmentMarker;
    // What distinguishes this sheet from the other live ones in the fragments it writes;
    // given at the first fragment.
    int sourceIdentity = 0;

    // ==== editing: evaluation, rows and columns, fill, paste and clearing ========================
    // (SheetRegion_eval.cpp, SheetEvaluation.h, SheetCommands.h)

    // The editing commands of the sheet: Enter and Evaluate Selection (evaluate at the caret,
    // forced), Evaluate Spreadsheet (the cells marked changed), Paste (the clipboard's
    // fragment), Set Row Height, Insert Row, Delete Row, Set Column Width, Insert Column,
    // Delete Column, Fill Up, Down, Left and Right, and Fill Detailed (the fill dialog).
    // False for any other action.
    bool runEditingCommand(EditAction action);

    using FillRecord = SheetFillRecord;
    // Sends a cell's command text through the document's execution path with the sheet's own
    // output sink (SheetEvalStream); false when nothing was sent.  The road is the one given
    // (useExecution), else the one the sheet's document makes.
    bool executeCellCommand(const KString& command);
    void useExecution(std::unique_ptr<SheetExecution> execution) { execution_ = std::move(execution); }

    // The evaluation runs (SheetEvaluation.h).
    SheetEvaluation& evaluation() { return evaluation_; }
    const SheetEvaluation& evaluation() const { return evaluation_; }
    // The kernel restarted (ElementNotice::SessionRestarted): nothing queued is sent any more,
    // and the run's groups are closed.  Every other notice goes to WindowRegion.
    void handleNotice(ElementNotice notice, WalkControl& control) override;

    // The editing commands on the cells (SheetCommands.h).
    SheetCommands editing() { return SheetCommands(*this); }

    // -- the input line: the spreadsheet context bar (kSpreadsheetContextBar) of the worksheet
    // window, whose field holds the active cell's input (SheetRegion.cpp) --
    // The active cell's input text, empty without a cell or content (nothing is made).
    std::string inputLineText();
    // Shows the input line for this sheet; nothing without a worksheet window.
    void showCellInInputLine();
    void caretArrived() override { showCellInInputLine(); }
    // The field's text became `text`: it is the active cell's new input (cell and content made
    // when missing); a new input marks the cell changed and shows it again.  False when the
    // text was the input already.
    bool inputLineChanged(const std::string& text);

    // Whether the selected block can be filled in the direction (the Fill pop-up's items).
    bool canFill(int direction) const;

    // -- the context menu, the first extent and displayed decimals (SheetRegion_menu.cpp) --
    // The sheet's context menu is the Spreadsheet pop-up: given a menu that carries it as item
    // 3100 (a menu bar), that pop-up, else the menu itself; Show Border is checked from the
    // sheet and the Fill pop-up's items are enabled as canFillItem answers.
    ElementContextMenu* contextMenu() override { return this; }
    void prepareMenu(Menu* menu, int value) override;
    static Menu* spreadsheetPopup(Menu* menu);
    // The fill direction of an item of the Fill pop-up (Down 1, Right 2, Up 4, Left 8); 0 for
    // any other id.
    static int fillDirectionOfItem(CommandId item);
    // Whether the item of the Fill pop-up can act on the selected block: the four directions
    // as canFill answers, Detailed when the block can be filled in some direction.
    bool canFillItem(CommandId item) const;
    // The first size of a new sheet: half the width its paragraph offers by half the worksheet
    // window's usable height, in points of the active view; false (nothing set) without a
    // worksheet window and its view.
    bool defaultExtent();
    // When the cell exists and its effective displayed decimals are set, its content shows that
    // many decimals at its next layout (once); false otherwise.
    bool applyDisplayDecimals(int row, int column);

    // ==== drag and drop of blocks (SheetDrag.h) ==================================================
    SheetDrag& drag() { return drag_; }
    const SheetDrag& drag() const { return drag_; }

private:
    std::unique_ptr<SheetExecution> execution_;
    SheetModel model_;
    // The drag before the evaluation: a run a drop started ends before the drop's group.
    SheetDrag drag_{*this};
    SheetEvaluation evaluation_{*this};
    SheetGridStandIn standIn_;
    SheetGridControl* grid_ = nullptr;   // borrowed (bindGridControl)
    SheetDialogs* dialogs_ = nullptr;    // borrowed (bindDialogs)
};

// Registers the reader of "SPREADSHEET" in the tag table; it makes the concrete sheet with the
// table's spreadsheet maker (WorksheetTagTable::registerSpreadsheetMaker) and skips the record
// without one.
void registerSpreadsheetReaders();

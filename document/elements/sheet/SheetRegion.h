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
#include "document/elements/sheet/SheetModel.h"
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

// The road from a sheet to its document's execution path: executes a command text with the
// sheet's own output sink.  The sheet's document makes it (ElementDocument::newSheetExecution:
// the worksheet document's is a SheetEvalStream); without one a sheet sends nothing.
class SheetExecution {
public:
    virtual ~SheetExecution() = default;
    virtual bool execute(const KString& command) = 0;
};

class SheetRegion : public WindowRegion {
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

    // ---- sizes on the grid control ------------------------------------------------------------------
    // Sizes are kept in sheet units: the control's pixels at the active view's zoom of 1.  A size
    // read from the control becomes size * zoom denominator / zoom numerator; a stored size goes
    // to the control as size * numerator / denominator (the view's drawing ratio).
    // Stores the row's height; -1 reads the control's height of the row back, in sheet units
    // (nothing stored when the control has no such row).
    void setRowHeight(int row, int height);
    void setColumnWidth(int column, int width);
    // The control's row height set, then read back into the store.
    void resizeRow(int row, int height);
    void resizeColumn(int column, int width);
    // Resizes the row when forced or when the control's row is lower; answers the height given.
    int growRowHeight(int row, int height, bool force);
    int growColumnWidth(int column, int width, bool force);
    // Every stored size, up to the control's counts, goes to the control (nothing without an
    // active view).  The store is not read back: it already holds these sizes.
    void applyRowHeights();
    void applyColumnWidths();
    // A row (column) inserted at `at` (step 1) or deleted there (step -1): the stored sizes from
    // there on move with their rows (columns), the new or freed place takes the default size,
    // and the control follows.
    void moveSizes(bool rows, int at, int step);
    // Refreshes every stored cell inside the block; the block's row and column shifts are the
    // re-typeset and fit flags.
    void refreshCellsInBlock(const CellBlock& block);
    // A length between sheet units and the active view's pixels (unchanged without a view).
    int toSheetUnits(int pixels);
    int toControlPixels(int sheetUnits);

    // ---- references --------------------------------------------------------------------------------
    // Replaces every name of the holder's expression that is a reference by the referenced
    // cell's expression (made with empty content when missing, which grows the used area), 0
    // for a cell without one, for "~REF" and for a position beyond the grid's extent.
    void substituteReferences(KAlgeb& holder);

    // ---- evaluation order (SheetModel_order.cpp) --------------------------------------------------
    // Orders the cells; on a cycle shows "Circular reference in " and the reference where it
    // closed, and answers false.
    bool checkCircularReferences();
    // The model's propagation (SheetModel::propagateChange); the control refreshes each cell it
    // marks.
    void propagateChange(int row, int column);

    // ---- evaluation state, kept for the evaluation commands ----------------------------------------
    FragmentMarker fragmentMarker;
    std::vector<SheetCellEntry> pending;
    int pendingIndex = 0;
    SheetCellEntry current;
    KAlgeb result;

    // ---- worksheet record, copy representations, export ------------------------------------------
    // (SheetRegion_record.cpp, SheetRegion_export.cpp)
    // Record "{SPREADSHEET ": an optional "{SSFRAGMENT" block, "{ROWHEIGHTS", "{COLWIDTHS",
    // "{SSOPTS", the stored extent, then one "{CELL" block per non-empty cell, row by row.
    // Largest row height or column width a record may store; larger ones are passed over.
    static constexpr int kMaxStoredSize = 1 << 20;
    // A file (mode 2) and a wholly marked sheet write the record alone; a copy of some cells
    // writes the matrix, the groups, the record and the math elements, the last three as
    // "{NEWREP " records.
    void writeElement(WalkControl& control) override;
    // The record; in a copy (mode 0 or 1) the copied block becomes the fragment marker.
    bool writeSheetRecord(WalkControl& control);
    bool writeSheetOptions(KWorksheetWriter& writer) const;
    static bool writeCellOptions(KWorksheetWriter& writer, const CellOptions& options);
    bool writeFragment(KWorksheetWriter& writer) const;
    void writeMatrixRep(WalkControl& control);
    void writeGroupsRep(WalkControl& control);
    void writeMathRep(WalkControl& control);
    // Sub-readers: each catches its own format errors (false) and leaves the reader after
    // its block; what was read before an error stays.
    bool readFragment(KWorksheetReader& reader);
    bool readSheetOptions(KWorksheetReader& reader);
    static bool readCellOptions(KWorksheetReader& reader, CellOptions& options);
    // One "{CELL" block after its opening token: a position outside the grid's range skips
    // the block whole.
    bool readCellBlock(KWorksheetReader& reader);
    // The used area as an HTML table and as a LaTeX tabular; nothing without an active view.
    void exportHtmlElement(WalkControl& control) override;
    void exportLatexElement(WalkControl& control) override;
    // What distinguishes this sheet from the other live ones in the fragments it writes;
    // given at the first fragment.
    int sourceIdentity = 0;

    // ==== editing: evaluation, rows and columns, fill, paste and clearing ========================
    // (SheetRegion_eval.cpp, SheetRegion_rows.cpp, SheetRegion_fill.cpp, SheetRegion_paste.cpp)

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

    // -- cell evaluation (SheetRegion_eval.cpp) --
    bool evaluateAtCaret(bool force);
    bool evaluateCell(int row, int column, bool force);
    bool evaluateBlock(const CellBlock& block, bool force);
    bool evaluateAll(bool force);
    void queueCell(int row, int column);
    // Takes the next queued cell and sends its command, or ends the run; true when a command
    // went out.
    bool buildSheetEvalCommand();
    // The command text for a cell's input (evaluation mode and precision from its effective
    // options); false when the input is to be skipped instead.  `normalised` receives the
    // input as the parser prints it when it parsed.
    bool sheetEvalCommand(const std::string& input, const CellOptions& options, KString& command,
                          std::string& normalised, bool& parsed);
    void collectSheetResult() { collectSheetResult(current); }
    // The sink's side (document/exec/SheetEvalStream): the run's undo group is open from its
    // first command on (begin opens it when it is not); each end collects and starts the next
    // cell; a reset collects, empties the queue and closes the group; every output replaces
    // the held result.  The end or reset of a command names the command by its ticket (taken
    // when it went out): the answer of a run that ended before it (an interrupt, a kernel
    // restart) only goes into its own cell and leaves the run begun since alone.  Without a
    // ticket: the current run's command.
    struct CommandTicket {
        unsigned run = 0;
        SheetCellEntry cell;
    };
    CommandTicket commandTicket() const { return {runNumber_, current}; }
    void evaluationBegins();
    void evaluationEnds() { evaluationEnds(commandTicket()); }
    void evaluationEnds(const CommandTicket& ticket);
    void evaluationReset() { evaluationReset(commandTicket()); }
    void evaluationReset(const CommandTicket& ticket);
    void evaluationOutput(const DagWord* expression) { result.assign(expression); }
    // The kernel restarted: nothing queued is sent any more, and the run's groups are closed.
    void sessionRestarted(WalkControl& control) override;
    bool evaluationRunning() const { return !pending.empty(); }
    bool evaluationGroupOpen() const { return evalBracket_ != nullptr; }

    // -- rows and columns (SheetRegion_rows.cpp) --
    // Lines inserted or deleted before the block (SheetModel::moveLines), and the moved cells
    // refreshed.
    void moveBlock(const CellBlock& block);
    // False when nothing changed (nothing to move, or the user kept the last row or column).
    bool insertRow(int row);
    bool insertColumn(int column);
    bool insertRowAtCaret();
    bool insertColumnAtCaret();
    bool deleteRow(int row);
    bool deleteColumn(int column);
    bool deleteSelectedRows();
    bool deleteSelectedColumns();
    bool rowHeightCommand();
    bool columnWidthCommand();
    void selectToEnd(bool inRow, bool extend);
    void selectBlockStart();
    void clearSelection() { grid().selectBlock(CellBlock{-1, -1, -1, -1}); }
    void refreshBlock(const CellBlock& block);
    // Sizes the region to show the used block (all) or the selected block with the headers:
    // the rows' heights and the columns' widths, each side plus twice the resize handle and 3.
    bool fitToCells(bool all);
    // The text of the question asked before a row (column) at the grid's end is lost.
    static std::string lastRowQuestion(int row);
    static std::string lastColumnQuestion(int column);

    // -- the input line: context bar 7 of the worksheet window, whose field holds the active
    // cell's input (SheetRegion_rows.cpp) --
    static constexpr int kInputLineBar = 7;
    // The active cell's input text, empty without a cell or content (nothing is made).
    std::string inputLineText();
    // Shows the input line for this sheet; nothing without a worksheet window.
    void showCellInInputLine();
    void caretArrived() override { showCellInInputLine(); }
    // The field's text became `text`: it is the active cell's new input (cell and content made
    // when missing); a new input marks the cell changed and shows it again.  False when the
    // text was the input already.
    bool inputLineChanged(const std::string& text);

    // -- fill (SheetRegion_fill.cpp) --
    static int fillDirections(const CellBlock& block);
    CellBlock fillExtent(const CellBlock& block, int direction, double step, double stop);
    void fill(const FillRecord& record);
    bool fillDetailed();
    bool fillSelection(int direction);
    // Whether the selected block can be filled in the direction (the Fill pop-up's items).
    bool canFill(int direction) const;

    // -- paste and clearing (SheetRegion_paste.cpp) --
    bool pasteDispatch(WorksheetFragment& fragment);
    bool pasteSheet(SheetRegion& other);
    bool pasteMathIntoBlock(const MathElement& math);
    bool pasteMathRow(WorksheetFragment& fragment, int row);
    bool pasteGroup(WorksheetFragment& fragment, int row);
    void clearCell(int row, int column, bool remove, bool resetOptions);
    void clearBlock(const CellBlock& block, bool remove, bool resetOptions);
    void clearColumn(int column, bool remove);
    void clearRow(int row, bool remove);

    // The block with its corners in order (first <= last).
    static CellBlock orderedBlock(const CellBlock& block);

    // -- the context menu, the first extent and displayed decimals (SheetRegion_menu.cpp) --
    // The sheet's context menu is the Spreadsheet pop-up: given a menu that carries it as item
    // 3100 (a menu bar), that pop-up, else the menu itself; Show Border is checked from the
    // sheet and the Fill pop-up's items are enabled as canFillItem answers.
    void contextMenu(Menu* menu, int value) override;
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

    // ==== drag and drop of blocks (SheetRegion_drag.cpp) =========================================
    // Whether the point of the control lies on a cell of the selected block within 4 pixels of
    // the block's outer border.
    bool isOnSelectionBorder(int x, int y) const;
    static constexpr int kBorderBand = 4;
    // Drags the selected block through the worksheet window (copy: Ctrl held); true when a
    // target took it.  False without a window.
    bool startDrag(bool copy);
    // The window comes to the top; the fragment the drag carries is offered to the sheet.
    bool takeDraggedFragment();
    // A block dropped at a point of the control over the cell (row, column): one undo group
    // "Drag and Drop" holds the sheet before the drop; a move that started on this sheet clears
    // the source block; the window pastes the dragged fragment at the cell.  The group closes
    // when the drop returns, or at the end of the evaluation run the paste started.
    bool dropBlock(int x, int y, int row, int column, bool move);
    bool isDragSource() const { return dragSource_; }
    bool isDropping() const { return dropping_; }
    bool dragGroupOpen() const { return dragBracket_ != nullptr; }

private:
    // Opens the undo group `name` with the sheet as it is now as its undo record.
    void openBracket(const char* name, std::unique_ptr<EditBracket>& bracket);
    std::unique_ptr<EditBracket> dragBracket_;
    bool dragSource_ = false;   // a drag started on this sheet runs
    bool dropping_ = false;     // a block is being dropped on this sheet

private:
    // The cell's content becomes the element (none: kept), and the cell is shown again.
    void takeContent(int row, int column, SheetCell& target, NamedMathElement* content);
    // Ends the run: the queue emptied, the evaluation group closed.
    void endEvaluationRun();
    void closeBracket(std::unique_ptr<EditBracket>& bracket);
    void dropBracket(std::unique_ptr<EditBracket>& bracket);
    // The held result into the cell, which is shown again.
    void collectSheetResult(const SheetCellEntry& at);
    std::unique_ptr<EditBracket> evalBracket_;
    unsigned runNumber_ = 0;   // counts the runs that ended
    std::unique_ptr<SheetExecution> execution_;

private:
    SheetModel model_;
    SheetGridStandIn standIn_;
    SheetGridControl* grid_ = nullptr;   // borrowed (bindGridControl)
    SheetDialogs* dialogs_ = nullptr;    // borrowed (bindDialogs)
};

// What the worksheet reader makes for a "SPREADSHEET" record: the concrete sheet class (the
// grid element in the program).  Without one the reader skips the record.
using SpreadsheetFactory = SheetRegion* (*)();
void setSpreadsheetFactory(SpreadsheetFactory make);
SpreadsheetFactory spreadsheetFactory();
// Registers the reader of "SPREADSHEET" in the tag table.
void registerSpreadsheetReaders();

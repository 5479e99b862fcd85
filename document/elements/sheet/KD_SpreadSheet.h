#pragma once
// KD_SpreadSheet: the spreadsheet element (kind 18) that shows its SheetRegion model in a grid
// control (platform/grid/grid.h), a child window of the worksheet window.
//
// The control.  Made at the first measure on a screen view (createControl, in a fixed order of
// set-up steps): 100 rows and 52 columns, rows 25 pixels high, the stored sizes, the border,
// the sheet colour and the cells' colours; then the ready flag, and a SpreadControl (the
// ChildWindow over the control) becomes the region's child window.  The element finds itself
// from the control through the control's user data; its filter hook (spreadWindowProc) and
// notification procedure (spreadNotify) answer for it.  Destruction clears the hook and the user
// data before the control goes, so that nothing the control still sends reaches a half-gone
// element.  The sheet reaches the control through its SpreadGridControl (SpreadGridControl.h),
// bound from construction to destruction.
//
// Coordinates: the element's operations take (row, column) from 1; the control's take (column,
// row).  Sizes are stored in sheet units (SheetRegion.h).
//
// The cell input line is the edit field of the spreadsheet bar (context bar 7), reached through
// the worksheet window (ElementWindow); the edit of the active cell through it is the sheet's
// part SheetInputLine.
//
// On a print view (kind 4) the element measures and paints the grid itself (SheetPrint.h); on screen views the WindowRegion places the control.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "document/elements/sheet/SheetInputLine.h"
#include "document/elements/sheet/SheetRegion.h"
#include "document/elements/sheet/SpreadGridControl.h"
#include "document/elements/sheet/SpreadsheetCellAccess.h"
#include "document/tree/CommandId.h"
#include "platform/grid/grid.h"

class OutputDevice;
struct SheetControlSizes;
class KD_SpreadSheet;

// What the properties dialog shows and gives back (SpreadsheetCellAccess.h's table).
struct SheetPropertyValues {
    int alignment = 4;           // 1 left, 2 centre, 3 right, 4 none chosen
    int calculationDigits = -1;  // negative: not set
    int displayedDecimals = -1;
    int evaluation = 3;          // 1 floating point, 2 symbolic, 3 none chosen
    int colourKind = 0;          // 0 no colour, 1 `colour`, 2 the cells differ
    CellColour colour;
    int colourIndex = 0;         // 0 use `colour`, 1-5 a named colour

    // What the dialog shows for the options (mixed members as "none chosen").
    static SheetPropertyValues of(const CellOptions& options);
    // The options the dialog's answer gives; a value left unchosen gives the mixed member.
    CellOptions options() const;
};

// The action name of a command of the spreadsheet's table; null for an action the sheet does
// not take.
const char* spreadsheetCommandName(EditAction action);

// A new empty spreadsheet element (the SPREADSHEET reader and Insert Spreadsheet make them).
SheetRegion* makeSpreadsheetElement();

class KD_SpreadSheet : public SheetRegion, public SpreadsheetCellAccess {
public:
    static constexpr int kInitialRows = 100;
    static constexpr int kInitialColumns = 52;

    KD_SpreadSheet();
    // A copy of the model, without a control.
    KD_SpreadSheet(const KD_SpreadSheet& other);
    ~KD_SpreadSheet() override;

    Element* cloneElement() const override { return new KD_SpreadSheet(*this); }
    SheetCell* newCell() override;
    // The input line shows the active cell's input whenever the sheet takes the caret.
    void caretArrived() override;
    void loadPicture() override;
    void createChildWindow() override { createControl(); }

    // ---- the control -------------------------------------------------------------------------
    // Makes and sets up the control; false (and no control) without a worksheet window or when
    // the grid makes none.
    bool createControl();
    SSHandle control() const { return gridControl_.handle(); }
    bool ready() const { return ready_; }
    bool busy() const { return busy_; }

    // ---- element operations --------------------------------------------------------------------
    int menuResource() const override { return itemOf(CommandId::SpreadsheetMenu); }
    bool takeFragment(WorksheetFragment* fragment) override;
    void busyChanged(bool busy) override;
    // Zoom and view scale scale the rows and columns; fit to contents refits them to the
    // cells; repaint repaints the grid; a closing document is dropped by the cells' math.
    // Every other notice goes to SheetRegion.
    void handleNotice(ElementNotice notice, WalkControl& control) override;
    // The caret rectangle: the active cell's, shifted by the handle size.
    void locatePosition(TextPosition& position) override;
    void measure(ExtentRecord& out, bool& flows, bool& hasLineBreak) override;
    void draw(int x, int y, const ElementRect& clip, ExtentRecord& piece, int part) override;
    bool command(const EditCommand& command) override;

    // The scale change: every row height h becomes h * b / a * c / d, then every column width;
    // nothing before the control is ready or with a or d at 0.
    void scaleChanged(int a, int b, int c, int d);

    // ---- sheet operations ----------------------------------------------------------------------
    void setBorder(bool on);
    void addRows(int count);
    void addColumns(int count);
    // The selected area's corners; all -1 and false when the control answers none.
    bool selectedArea(CellBlock& block) const;
    // -1 in a coordinate of either corner covers that whole dimension; on success the caret
    // hears that it arrived.
    bool setSelectedBlock(const CellBlock& block);
    // The pointers over the control at a point of it.
    void setCursors(int x, int y);
    // The sheet colour as 0x00BBGGRR: the default options' colour, else the window's background.
    long sheetColour();
    // The options for the block; for the whole grid the control is painted in the sheet colour.
    void setOptions(const CellBlock& block, const CellOptions& options);

    // ---- the cell input line (SheetInputLine.h) ---------------------------------------------------
    // Typing, Backspace, F2 and Escape on the active cell through the spreadsheet bar's field.
    SheetInputLine& inputLine() { return inputLine_; }
    // The user typed into the input line's field itself: its text is the active cell's input
    // (and the active cell the one the next move leaves).
    void inputLineEdited(const std::string& text) { inputLine_.edited(text); }

    // ---- the properties dialog's interface -------------------------------------------------------
    CellBlock selectedBlock() const override;
    void applyCellProperties(const CellBlock& block, int alignment, int calculationDigits, int displayedDecimals,
                             int evaluation, int colourKind, const CellColour& colour, int colourIndex) override;

    // ---- the control's callbacks (spreadWindowProc, spreadNotify) --------------------------------
    // Each input answers true when the control gets it.
    bool hookMouseMove(int x, int y);
    bool hookLeftPress(int x, int y, unsigned keyFlags);
    // A right press: the sheet takes the caret and the window shows its context menu there
    // (KD_SpreadSheet_menu.cpp).
    bool hookRightPress(int x, int y);
    bool hookKeyDown(int virtualKey, bool shift, bool ctrl);
    bool hookCharacter(std::uint8_t ch);
    void notify(int code, const SSNotifyRecord& record);
    // A drop on the control: the dragged data, then the drop at a point over a cell.
    std::uint8_t hookDraggedData();
    std::uint8_t hookDrop(int x, int y, int row, int column, bool ctrlUp);

private:
    // The sheet becomes the caret's element of its worksheet window.
    void makeCurrent();
    // Rows and columns fitted to the cells' contents, the first cell selected.
    void fitToContents();
    // The math of every cell drops the document it cached (the document is closing).
    void dropCellDocuments();
    // The control's position inside its parent.
    ElementPoint controlOffset() const;
    bool deleteCommand(const EditCommand& command);

    // ---- seams to the editing, drawing and printing operations ------------------------------------
    // The editing commands (evaluation, paste, snapping to the grid, rows and columns, fill).
    bool runEditingCommand(EditAction action);
    // A press with these key flags at a point of the control starts a drag of the selected
    // block when it lies on the block's border (the press is then not the control's; with Ctrl
    // the drag copies).
    bool startsBlockDrag(int x, int y, unsigned keyFlags);
    // End: the selection to the end of the used area; nothing here.
    void selectToEndOfUse(bool ctrlUp, bool shift);
    // The control's active cell moved by the user: the cell's input into the input line.
    void activeCellMoved(int row, int column);
    // Delete on the control: the block's cells lose content, value and options.
    void clearBlockCells(const CellBlock& block);
    // Owner drawing of one cell; here the cell's rectangle is cleared.
    void drawCellPicture(SheetCell& cell, int row, int column, OutputDevice& device, const ElementRect& rect);
    // The sheet's grid control and dialogs, bound for the element's whole life.
    void bindToGrid();
    // The size and fill dialogs of the editing commands: the document host's, asked when a
    // command runs (no host or no dialogs: no dialog, false; KD_SpreadSheet_menu.cpp).
    class HostDialogs : public SheetDialogs {
    public:
        explicit HostDialogs(KD_SpreadSheet& sheet) : sheet_(sheet) {}
        bool askRowHeight(int current, int& size) override;
        bool askColumnWidth(int current, int& size) override;
        bool askFillDetails(bool vertical, bool horizontal, SheetFillRecord& record) override;

    private:
        SheetDialogs* hosts() const;
        KD_SpreadSheet& sheet_;
    };
    HostDialogs hostDialogs_{*this};

    SpreadGridControl gridControl_{*this};
    void* parentHandle_ = nullptr;
    bool ready_ = false;
    bool busy_ = false;
    // The active cell the grid last reported: the one the user leaves on the next move (the
    // input line notes the cell it edits here).
    friend class SheetInputLine;
    int reportedRow_ = -1, reportedColumn_ = -1;
    SheetInputLine inputLine_{*this};
    bool destroying_ = false;
};

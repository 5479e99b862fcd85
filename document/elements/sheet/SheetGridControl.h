#pragma once
// SheetGridControl: the one interface through which a spreadsheet (SheetRegion.h) reaches the
// grid control that shows it, and SheetGridStandIn, what answers in its place while no control
// is bound (a sheet not shown, a sheet in the tests).  SheetDialogs: the three dialogs the
// sheet's editing commands open.
//
// Coordinates are the sheet's: rows and columns from 1, (0) the header; sizes in the control's
// pixels.  A call the control cannot answer (no such row, no control window yet) answers false
// and leaves its out-arguments as they were.
//
// Ownership: a sheet borrows its control and dialogs (SheetRegion::bindGridControl,
// bindDialogs); whoever binds them unbinds them before they go.

#include "document/elements/sheet/SpreadsheetCellAccess.h"

struct CellOptions;
struct ElementRect;

class SheetGridControl {
public:
    virtual ~SheetGridControl() = default;

    // ---- extent, active cell and selection ----------------------------------------------------
    virtual int rowCount() const = 0;
    virtual int columnCount() const = 0;
    // The active cell; false (and -1, -1) without one.
    virtual bool activePosition(int& row, int& column) const = 0;
    // The selected block, else the active cell as a block; whole rows or columns widened to
    // the grid.  False without either.
    virtual bool selectedBlock(CellBlock& block) const = 0;
    // The selection becomes the block ((-1, -1, -1, -1): no selection; a one-cell block: the
    // active cell alone).
    virtual void selectBlock(const CellBlock& block) = 0;

    // ---- painting ---------------------------------------------------------------------------------
    virtual void redrawOff() = 0;
    virtual void redrawOn() = 0;
    virtual void repaint() = 0;
    // The cell's background from its effective options.
    virtual void setCellColour(int row, int column, const CellOptions& options) = 0;
    // The cell's picture is made again (retypeset) and (fit) its row and column grow to it.
    virtual void refreshCell(int row, int column, bool retypeset, bool fit) = 0;

    // ---- sizes, in the control's pixels ----------------------------------------------------------
    virtual bool setRowHeight(int row, int height) = 0;
    virtual bool setColumnWidth(int column, int width) = 0;
    virtual bool rowHeight(int row, int& height) const = 0;
    virtual bool columnWidth(int column, int& width) const = 0;
    // The control's size, or `stored` when it answers none.
    int rowHeightOr(int row, int stored) const {
        int height = 0;
        return rowHeight(row, height) ? height : stored;
    }
    int columnWidthOr(int column, int stored) const {
        int width = 0;
        return columnWidth(column, width) ? width : stored;
    }

    // ---- geometry ---------------------------------------------------------------------------------
    // The cell's rectangle in the control's pixels (grid lines outside it), and the cell under a
    // point of the control.
    virtual bool cellRectangle(int row, int column, ElementRect& rect) const = 0;
    virtual bool cellFromPoint(int x, int y, int& row, int& column) const = 0;
};

// The control's side without a control: a grid of 100 rows by 52 columns whose active cell and
// selected block are what was last selected (selectBlock, or set whole by setState); painting
// and sizing do nothing, and no size, rectangle or point is known.
class SheetGridStandIn : public SheetGridControl {
public:
    static constexpr int kRows = 100;
    static constexpr int kColumns = 52;
    struct State {
        int activeRow = -1, activeColumn = -1;
        bool blockSelected = false;   // else the active cell alone is selected
        CellBlock selected;
    };
    void setState(const State& state) { state_ = state; }

    int rowCount() const override { return kRows; }
    int columnCount() const override { return kColumns; }
    bool activePosition(int& row, int& column) const override;
    bool selectedBlock(CellBlock& block) const override;
    void selectBlock(const CellBlock& block) override;
    void redrawOff() override {}
    void redrawOn() override {}
    void repaint() override {}
    void setCellColour(int, int, const CellOptions&) override {}
    void refreshCell(int, int, bool, bool) override {}
    bool setRowHeight(int, int) override { return false; }
    bool setColumnWidth(int, int) override { return false; }
    bool rowHeight(int, int&) const override { return false; }
    bool columnWidth(int, int&) const override { return false; }
    bool cellRectangle(int, int, ElementRect&) const override { return false; }
    bool cellFromPoint(int, int, int&, int&) const override { return false; }

private:
    State state_;
};

// What the fill dialog answered.
struct SheetFillRecord {
    CellBlock block;
    int direction = 0;   // 1 down, 2 right, 4 up, 8 left
    double step = 0, stop = 0;
    bool useStop = false;
};

// The dialogs of the Row Height, Column Width and Fill Detailed commands; each is opened with
// what it shows and answers true on OK with what was entered.  Without dialogs bound the
// commands ask nothing and do nothing.
class SheetDialogs {
public:
    virtual ~SheetDialogs() = default;
    // Sizes in sheet units.
    virtual bool askRowHeight(int current, int& size) = 0;
    virtual bool askColumnWidth(int current, int& size) = 0;
    // The directions offered: vertical (down, up) and horizontal (right, left).
    virtual bool askFillDetails(bool vertical, bool horizontal, SheetFillRecord& record) = 0;
};

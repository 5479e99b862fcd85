#pragma once
// SpreadGridControl: the spreadsheet element's grid control (platform/grid/grid.h) behind the
// sheet's one interface to it (SheetGridControl.h).  It holds the control's handle; the element
// (KD_SpreadSheet) makes and destroys the control and binds this object to its sheet for the
// sheet's whole life.  While there is no control (before the first measure on a screen view, in
// a copy) the queries answer the sheet's stand-in and the other calls do nothing.
//
// Coordinates: the interface's (row, column) become the grid's (column, row); row or column 0 is
// the header.  The cell pictures are made against the grid's sizes (sizes()).

#include "document/elements/sheet/SheetGridControl.h"
#include "platform/grid/grid.h"

class KD_SpreadSheet;
struct SheetControlSizes;

class SpreadGridControl : public SheetGridControl {
public:
    explicit SpreadGridControl(KD_SpreadSheet& sheet) : sheet_(sheet) {}
    SpreadGridControl(const SpreadGridControl&) = delete;
    SpreadGridControl& operator=(const SpreadGridControl&) = delete;

    SSHandle handle() const { return handle_; }
    void setHandle(SSHandle handle) { handle_ = handle; }

    int rowCount() const override;
    int columnCount() const override;
    bool activePosition(int& row, int& column) const override;
    bool selectedBlock(CellBlock& block) const override;
    // The element's setSelectedBlock: the caret hears that it arrived.
    void selectBlock(const CellBlock& block) override;
    void redrawOff() override;
    void redrawOn() override;
    void repaint() override;
    // With the options' colour when they hold one, else the sheet colour.
    void setCellColour(int row, int column, const CellOptions& options) override;
    void refreshCell(int row, int column, bool retypeset, bool fit) override;
    bool setRowHeight(int row, int height) override;
    bool setColumnWidth(int column, int width) override;
    bool rowHeight(int row, int& height) const override;
    bool columnWidth(int column, int& width) const override;
    bool cellRectangle(int row, int column, ElementRect& rect) const override;
    bool cellFromPoint(int x, int y, int& row, int& column) const override;

    // The grid's pixel sizes for the cell pictures and the printed grid (empty without a control).
    SheetControlSizes sizes();

private:
    KD_SpreadSheet& sheet_;
    SSHandle handle_;
};

#pragma once
// SheetCommands: the spreadsheet's editing commands on its cells: inserting and deleting rows
// and columns (the model moves the cells and their references; the commands ask, clear,
// resize and repaint), the size commands, the selection helpers, filling a block, pasting
// fragments into the sheet and clearing cells.  A light handle over the sheet it is made for
// (SheetRegion::editing()), borrowed for the handle's short life; all state is the sheet's.

#include <string>

#include "document/elements/sheet/SheetCell.h"

class MathElement;
struct SheetFillRecord;
class NamedMathElement;
class SheetRegion;
class WorksheetFragment;

class SheetCommands {
public:
    explicit SheetCommands(SheetRegion& sheet) : sheet_(sheet) {}

    // ---- rows and columns (SheetCommands_rows.cpp) ----------------------------------------------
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
    void clearSelection();
    void refreshBlock(const CellBlock& block);
    // Sizes the region to show the used block (all) or the selected block with the headers:
    // the rows' heights and the columns' widths, each side plus twice the resize handle and 3.
    bool fitToCells(bool all);
    // The text of the question asked before a row (column) at the grid's end is lost.
    static std::string lastRowQuestion(int row);
    static std::string lastColumnQuestion(int column);

    // ---- fill (SheetCommands_fill.cpp) ------------------------------------------------------------
    // The directions (SheetRegion::FillDirection bits) a block can be filled in.
    static int fillDirections(const CellBlock& block);
    CellBlock fillExtent(const CellBlock& block, int direction, double step, double stop);
    void fill(const SheetFillRecord& record);
    bool fillDetailed();
    bool fillSelection(int direction);

    // ---- paste and clearing (SheetCommands_paste.cpp) ---------------------------------------------
    bool pasteDispatch(WorksheetFragment& fragment);
    bool pasteSheet(SheetRegion& other);
    bool pasteMathIntoBlock(const MathElement& math);
    bool pasteMathRow(WorksheetFragment& fragment, int row);
    bool pasteGroup(WorksheetFragment& fragment, int row);
    // Table text, as other programs copy cells and send tables: rows end with a line end (a
    // carriage return before it is dropped), cells are separated by tabs.  Its fields become the
    // inputs of the cells from (row, column) on, marked changed; fields beyond the grid's counts
    // are dropped, and an empty field empties a cell that holds something.  The block of the
    // cells written (unset when none was).
    CellBlock writeTable(const std::string& table, int row, int column);
    // Table text pasted at the active cell, then evaluated there: one undo step.  False when it
    // wrote nothing.
    bool pasteTable(const std::string& table);
    void clearCell(int row, int column, bool remove, bool resetOptions);
    void clearBlock(const CellBlock& block, bool remove, bool resetOptions);
    void clearColumn(int column, bool remove);
    void clearRow(int row, bool remove);

private:
    // The cell's content becomes the element (none: kept), and the cell is shown again.
    void takeContent(int row, int column, SheetCell& target, NamedMathElement* content);

    SheetRegion& sheet_;
};

#pragma once
// A plain cell and a spreadsheet model without a grid control, for the spreadsheet's tests, its
// fuzz target and its benchmark.  The sheet counts the control calls it would make.
#include <string>
#include <vector>

#include "document/elements/math/NamedMathElement.h"
#include "document/elements/sheet/SheetRegion.h"

namespace sheetfakes {

class PlainCell : public SheetCell {
public:
    using SheetCell::SheetCell;
    SheetCell* clone() const override { return new PlainCell(*this); }
    void forgetRendering() override { ++forgotten; }
    int forgotten = 0;
};

class TestSheet;

// A grid that counts, on its sheet, the painting calls it is given; the active cell and the
// selection are the sheet's stand-in's (set with standIn().setState), no size is known.
class CountingGrid : public SheetGridStandIn {
public:
    explicit CountingGrid(TestSheet& sheet) : sheet_(sheet) {}
    int columnCount() const override { return columns; }
    bool activePosition(int& row, int& column) const override;
    bool selectedBlock(CellBlock& block) const override;
    void selectBlock(const CellBlock& block) override;
    void redrawOff() override;
    void redrawOn() override;
    void repaint() override;
    void setCellColour(int row, int column, const CellOptions& options) override;
    void refreshCell(int row, int column, bool retypeset, bool fit) override;
    int columns = kColumns;

private:
    TestSheet& sheet_;
};

class TestSheet : public SheetRegion {
public:
    TestSheet() { bindGridControl(&counting); }
    // A copy counts afresh, on a grid of its own.
    TestSheet(const TestSheet& other) : SheetRegion(other) { bindGridControl(&counting); }
    ~TestSheet() override { bindGridControl(nullptr); }
    Element* cloneElement() const override { return new TestSheet(*this); }
    void createChildWindow() override {}
    void loadPicture() override {}
    SheetCell* newCell() override { return new PlainCell(this); }

    // The input text of the cell at the position, made when missing.
    PlainCell* put(int row, int column, const std::string& text) {
        auto* c = static_cast<PlainCell*>(model().cell(row, column, false));
        if (c) {
            cellContent(row, column, false);
            c->setInputText(text);
        }
        return c;
    }
    std::string textAt(int row, int column) {
        SheetCell* c = model().cell(row, column);
        return c ? c->inputText() : "<none>";
    }

    struct Position {
        int row, column;
        bool operator==(const Position& o) const { return row == o.row && column == o.column; }
    };
    int redrawOffs = 0, redrawOns = 0, repaints = 0;
    std::vector<Position> coloured, refreshed;
    // Its active cell and selection are the stand-in's (standIn() stays unbound).
    CountingGrid counting{*this};
};

inline bool CountingGrid::activePosition(int& row, int& column) const {
    return sheet_.standIn().activePosition(row, column);
}
inline bool CountingGrid::selectedBlock(CellBlock& block) const { return sheet_.standIn().selectedBlock(block); }
inline void CountingGrid::selectBlock(const CellBlock& block) { sheet_.standIn().selectBlock(block); }
inline void CountingGrid::redrawOff() { ++sheet_.redrawOffs; }
inline void CountingGrid::redrawOn() { ++sheet_.redrawOns; }
inline void CountingGrid::repaint() { ++sheet_.repaints; }
inline void CountingGrid::setCellColour(int row, int column, const CellOptions&) {
    sheet_.coloured.push_back({row, column});
}
inline void CountingGrid::refreshCell(int row, int column, bool, bool) { sheet_.refreshed.push_back({row, column}); }

}  // namespace sheetfakes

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

class TestSheet : public SheetRegion {
public:
    TestSheet() = default;
    TestSheet(const TestSheet& other) = default;
    Element* cloneElement() const override { return new TestSheet(*this); }
    void createChildWindow() override {}
    void loadPicture() override {}
    SheetCell* newCell() override { return new PlainCell(this); }
    void redrawOff() override { ++redrawOffs; }
    void redrawOn() override { ++redrawOns; }
    void repaintControl() override { ++repaints; }
    void setCellColour(int row, int column, const CellOptions& options) override {
        (void)options;
        coloured.push_back({row, column});
    }
    void refreshCell(int row, int column, bool retypeset, bool fit) override {
        (void)retypeset, (void)fit;
        refreshed.push_back({row, column});
    }

    // The input text of the cell at the position, made when missing.
    PlainCell* put(int row, int column, const std::string& text) {
        auto* c = static_cast<PlainCell*>(cell(row, column, false));
        if (c) {
            cellContent(row, column, false);
            c->setInputText(text);
        }
        return c;
    }
    std::string textAt(int row, int column) {
        SheetCell* c = cell(row, column);
        return c ? c->inputText() : "<none>";
    }

    struct Position {
        int row, column;
        bool operator==(const Position& o) const { return row == o.row && column == o.column; }
    };
    int redrawOffs = 0, redrawOns = 0, repaints = 0;
    std::vector<Position> coloured, refreshed;
};

}  // namespace sheetfakes

// The marking of stale cells after a result (SheetRegion::propagateChange) against the plain
// walk it replaces: after every result the entries after the changed cell are visited in the
// order, each reading its references from its text, and a cell not yet marked is marked (and
// refreshed) when one of them is.  Two sheets are built alike; one propagates, the other runs
// the plain walk; between results both get the same edits: flags set and cleared, texts
// changed, cells made, a block moved (cells moved and dropped), the order built again.  The
// flags and the refreshed cells must agree throughout.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "tests/document/elements/sheet/sheet_fakes.h"

namespace {

using sheetfakes::TestSheet;

constexpr int kRows = 8, kColumns = 5;

void plainReevaluate(TestSheet& sheet, int index) {
    const SheetCellEntry entry = sheet.model().evaluationOrder()[std::size_t(index)];
    SheetCell* c = entry.cell();
    if (!c) return;
    std::vector<SheetCellEntry> references;
    c->collectReferences(references);
    for (const SheetCellEntry& r : references) {
        SheetCell* referenced = r.cell();
        if (!referenced || !referenced->testFlags(SheetCell::kChanged)) continue;
        if (c->testFlags(SheetCell::kChanged)) return;
        c->setFlags(SheetCell::kChanged);
        sheet.grid().refreshCell(entry.row, entry.column, false, false);
        return;
    }
}

void plainPropagate(TestSheet& sheet, int row, int column) {
    const std::vector<SheetCellEntry>& order = sheet.model().evaluationOrder();
    const SheetCellEntry changed(&sheet, row, column);
    int first = -1;
    for (std::size_t i = 0; i < order.size() && first < 0; ++i)
        if (order[i] == changed) first = int(i);
    if (first < 0) return;
    SheetCell* c = sheet.model().cell(row, column, false);
    if (!c) return;
    c->setFlags(SheetCell::kChanged);
    for (int k = first + 1; k < int(sheet.model().evaluationOrder().size()); ++k) plainReevaluate(sheet, k);
    c->clearFlags(SheetCell::kChanged);
    plainReevaluate(sheet, first);
}

std::string cellName(int row, int column, bool absolute) {
    const std::string d = absolute ? "$" : "";
    return "~" + d + columnLetters(column) + d + std::to_string(row);
}

// A formula over up to three cells; `before` keeps the references to earlier positions (no
// cycle).
std::string formula(std::mt19937& random, int row, int column, bool before) {
    std::string text;
    const int count = int(random() % 4);
    for (int i = 0; i < count; ++i) {
        int r = 1 + int(random() % kRows), c = 1 + int(random() % kColumns);
        if (before && (r > row || (r == row && c >= column))) continue;
        text += (text.empty() ? "" : "+") + cellName(r, c, random() % 5 == 0);
    }
    return (text.empty() ? std::to_string(random() % 9) : text) + ";";
}

std::string differences(TestSheet& a, TestSheet& b) {
    std::string out;
    for (int row = 1; row <= kRows + 1; ++row) {
        for (int column = 1; column <= kColumns + 1; ++column) {
            SheetCell* x = a.model().cell(row, column);
            SheetCell* y = b.model().cell(row, column);
            if (!x != !y) out += " presence of " + cellName(row, column, false);
            else if (x && x->flags() != y->flags()) out += " flags of " + cellName(row, column, false);
        }
    }
    if (!(a.refreshed == b.refreshed)) out += " refreshed cells";
    return out;
}

TEST(SheetPropagation, MarksTheCellsThePlainWalkMarks) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed), build(seed);
        TestSheet fast, plain;
        for (TestSheet* s : {&fast, &plain}) {
            build.seed(seed);
            for (int row = 1; row <= kRows; ++row)
                for (int column = 1; column <= kColumns; ++column)
                    if (build() % 4 != 0) s->put(row, column, formula(build, row, column, true));
            ASSERT_TRUE(s->checkCircularReferences());
            s->model().forEachCell([&build](const SheetRegion::CellSlot& slot) {
                if (build() % 3 == 0) slot.cell->setFlags(SheetCell::kChanged);
            });
        }
        for (int step = 0; step < 60; ++step) {
            const int row = 1 + int(random() % kRows), column = 1 + int(random() % kColumns);
            const unsigned what = random() % 10;
            const std::string text = formula(random, row, column, false);
            for (TestSheet* s : {&fast, &plain}) {
                SheetCell* c = s->model().cell(row, column);
                switch (what) {
                case 0:
                    if (c) c->setFlags(SheetCell::kChanged);
                    break;
                case 1:
                    if (c) c->clearFlags(SheetCell::kChanged);
                    break;
                case 2:   // a new text (perhaps made, perhaps circular), the order kept
                    s->put(row, column, text);
                    break;
                case 3:   // two rows of the block move down one: cells move, the last row's go
                    s->editing().moveBlock(CellBlock{row, 1, std::min(row + 1, kRows), kColumns, 1, 0});
                    break;
                case 4:
                    s->checkCircularReferences();
                    break;
                default:
                    if (s == &fast) s->propagateChange(row, column);
                    else plainPropagate(*s, row, column);
                    break;
                }
            }
            ASSERT_EQ(differences(fast, plain), "") << "step " << step << ", kind " << what;
        }
    }
}

}  // namespace

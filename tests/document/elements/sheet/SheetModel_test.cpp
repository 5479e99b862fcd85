// The spreadsheet's model: the cell store and used area, cells and their options, references
// (parsing, printing, finding, rewriting, substitution) and the evaluation order.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/grid/grid.h"
#include "tests/document/elements/sheet/sheet_fakes.h"
#include "tovu/parse_driver.h"
#include "tovu/print.h"
#include "util/messages.h"

namespace {

using sheetfakes::PlainCell;
using sheetfakes::TestSheet;

// ---- the store ----------------------------------------------------------------------------------

TEST(SheetStore, PositionsShareBucketsAndAreFoundByTheirOwnPosition) {
    // The pairs are chosen so that (1,1) and (10,36) fall into the same bucket while (10,35) falls
    // into another. The lookups further down therefore have to compare positions and cannot rely
    // on the bucket alone.
    EXPECT_EQ(SheetModel::bucketOf(1, 1), 1);
    EXPECT_EQ(SheetModel::bucketOf(10, 36), 1);
    EXPECT_EQ(SheetModel::bucketOf(10, 35), 0);
    EXPECT_EQ(SheetModel::bucketOf(-3, 2), 0);
    // Far rows stay inside the table instead of wrapping negative.
    EXPECT_GE(SheetModel::bucketOf(50000000, 52), 0);
    EXPECT_LT(SheetModel::bucketOf(50000000, 52), SheetModel::kBucketCount);

    TestSheet sheet;
    SheetCell* a = sheet.put(1, 1, "1;");
    SheetCell* b = sheet.put(10, 36, "2;");
    SheetCell* c = sheet.put(10, 35, "3;");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(sheet.model().bucket(1).size(), 2u);
    EXPECT_EQ(sheet.model().bucket(0).size(), 1u);
    EXPECT_EQ(sheet.model().cell(1, 1), a);
    EXPECT_EQ(sheet.model().cell(10, 36), b);
    EXPECT_EQ(sheet.model().cell(10, 35), c);
    // The third argument decides what happens when there is no cell: with false one is made, while
    // the shorter form looks up and returns null. Both return the cell already there if one
    // exists.
    EXPECT_EQ(sheet.model().cell(1, 1, false), a) << "an existing cell is not made again";
    EXPECT_EQ(sheet.model().cellCount(), 3);
    EXPECT_EQ(a->sheet(), &sheet);
}

// Rows and columns run from 1 to SS_MAX_COUNT inclusive. Outside that range even the form that
// makes missing cells returns null and leaves the store unchanged, so callers must be ready for
// null from it.
TEST(SheetStore, PositionsOutsideTheGridsRangeHoldNoCell) {
    TestSheet sheet;
    const struct {
        int row, column;
    } outside[] = {{0, 1}, {1, 0}, {0, 0}, {-1, 5}, {5, -1}, {50000000, 1}, {1, int(SS_MAX_COUNT) + 1}};
    for (const auto& p : outside) {
        SCOPED_TRACE(std::to_string(p.row) + "," + std::to_string(p.column));
        EXPECT_EQ(sheet.model().cell(p.row, p.column, false), nullptr);
        EXPECT_EQ(sheet.cellContent(p.row, p.column, false), nullptr);
        EXPECT_EQ(sheet.model().cell(p.row, p.column), nullptr);
    }
    EXPECT_EQ(sheet.model().cellCount(), 0);
    EXPECT_NE(sheet.model().cell(int(SS_MAX_COUNT), int(SS_MAX_COUNT), false), nullptr) << "the last position is one";
}

// A clone is a deep copy: its cells and their contents are new objects whose sheet and parent lead
// to the copy. Flags, sizes, the border setting and the used area come along.
TEST(SheetStore, ACloneOwnsItsOwnCells) {
    auto original = std::make_unique<TestSheet>();
    original->put(1, 1, "1;");
    original->put(10, 36, "~A1+1;");
    // This cell has a flag but no content, so the copy must also carry over cells that hold no
    // text.
    original->model().cell(2, 2, false)->setFlags(SheetCell::kChanged);
    original->model().storeRowHeight(3, 40);
    original->model().setShowBorder(false);
    std::unique_ptr<Element> copied(original->cloneElement());
    auto* copy = static_cast<TestSheet*>(copied.get());
    ASSERT_EQ(copy->model().cellCount(), 3);
    for (const auto& p : {std::pair{1, 1}, {10, 36}, {2, 2}}) {
        SheetCell* mine = copy->model().cell(p.first, p.second);
        ASSERT_NE(mine, nullptr);
        EXPECT_NE(mine, original->model().cell(p.first, p.second));
        EXPECT_EQ(mine->sheet(), copy);
        if (mine->content()) {
            EXPECT_EQ(mine->content()->parent(), copy);
        }
    }
    EXPECT_EQ(copy->textAt(10, 36), "~A1+1;");
    EXPECT_TRUE(copy->model().cell(2, 2)->testFlags(SheetCell::kChanged));
    EXPECT_EQ(copy->model().rowHeights().at(3), 40);
    EXPECT_FALSE(copy->model().showBorder());
    int r = 0, c = 0;
    copy->model().usedExtent(r, c);
    EXPECT_EQ(r, 10);
    EXPECT_EQ(c, 36);
    // Changing one leaves the other; the original going leaves the copy whole.
    original->put(1, 1, "5;");
    EXPECT_EQ(copy->textAt(1, 1), "1;");
    // The original is destroyed before the copy is read and changed again, so a cell or content
    // still shared between the two would show up here.
    original.reset();
    EXPECT_EQ(copy->textAt(1, 1), "1;");
    copy->put(1, 1, "7;");
    EXPECT_EQ(copy->textAt(1, 1), "7;");
}

// The used extent grows as contents are made and does not shrink when texts are emptied;
// recomputeUsedArea is what brings it down. It has three distinct low states: 0 for a new sheet, 1
// after recomputing an empty one and -1 after a reset.
TEST(SheetStore, UsedArea) {
    TestSheet sheet;
    // The start values are ones usedExtent does not return here, so the zeros below prove that it
    // wrote both.
    int r = -5, c = -5;
    sheet.model().usedExtent(r, c);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(c, 0);
    sheet.model().cell(7, 9, false);
    sheet.model().usedExtent(r, c);
    EXPECT_EQ(r, 0) << "a cell without content does not count";
    // Rows and columns are stretched separately: contents at (3,12) and (8,2) give the extent 8 x
    // 12, although there is nothing at (8,12).
    sheet.cellContent(3, 12, false);
    sheet.cellContent(8, 2, false);
    sheet.model().usedExtent(r, c);
    EXPECT_EQ(r, 8);
    EXPECT_EQ(c, 12);
    sheet.model().cell(3, 12)->setInputText("4;");
    EXPECT_EQ(sheet.model().lastUsedColumnInRow(3), 12);
    EXPECT_EQ(sheet.model().lastUsedColumnInRow(8), 1) << "an empty cell does not count";
    // Only one cell has text now, the one at (3,12), so the rows shrink from 8 to 3. The empty
    // content at (8,2) no longer counts.
    sheet.model().recomputeUsedArea();
    sheet.model().usedExtent(r, c);
    EXPECT_EQ(r, 3);
    EXPECT_EQ(c, 12);
    sheet.model().cell(3, 12)->setInputText("");
    sheet.model().recomputeUsedArea();
    sheet.model().usedExtent(r, c);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(c, 1);
    sheet.model().resetUsedArea();
    sheet.model().usedExtent(r, c);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(c, -1);
}

TEST(SheetStore, CellQueriesAndTheActiveCell) {
    TestSheet sheet;
    EXPECT_EQ(sheet.activeCell(false), nullptr) << "no active cell";
    EXPECT_EQ(sheet.activeCellContent(), nullptr);
    sheet.standIn().setState({2, 3, false, {}});
    NamedMathElement* content = sheet.activeCellContent();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(sheet.cellContent(2, 3), content);
    EXPECT_EQ(content->parent(), &sheet);
    EXPECT_FALSE(sheet.isActiveCellMissing());
    EXPECT_FALSE(sheet.isActiveContentMissing());
    EXPECT_FALSE(sheet.hasText(2, 3));
    EXPECT_FALSE(sheet.hasExpression(2, 3));
    // The input text and the expression are stored apart: setName supplies what hasText looks at,
    // and setExpression what hasExpression looks at.
    content->setName("x+1;");
    content->setExpression(parse_text("x+1;"));
    EXPECT_TRUE(sheet.hasText(2, 3));
    EXPECT_TRUE(sheet.hasExpression(2, 3));
    sheet.model().cell(4, 4, false);
    EXPECT_NE(sheet.model().cell(4, 4), nullptr);
    EXPECT_TRUE(sheet.isContentMissing(4, 4));

    CellBlock block;
    // Without a selected block the active cell alone stands as a 1 x 1 block.
    ASSERT_TRUE(sheet.grid().selectedBlock(block));
    EXPECT_EQ(block.firstRow, 2);
    EXPECT_EQ(block.lastColumn, 3);
    // A row of -1 at both ends means that the columns are selected in full. selectedBlock turns it
    // into real bounds, here rows 1 to 100, so its callers need no special case.
    sheet.standIn().setState({2, 3, true, CellBlock{-1, 2, -1, 4}});
    ASSERT_TRUE(sheet.grid().selectedBlock(block));
    EXPECT_EQ(block.firstRow, 1) << "whole columns";
    EXPECT_EQ(block.lastRow, 100);
    EXPECT_TRUE(sheet.gridBlock(block));
    EXPECT_TRUE(sheet.isWholeGrid(block));
    EXPECT_EQ(block.lastColumn, 52);
}

TEST(SheetStore, SizesAreKeptWithinTheGridsRange) {
    TestSheet sheet;
    // Index 0 has an entry of its own beside rows 1 to 100, which makes 101.
    EXPECT_EQ(sheet.model().rowHeights().count(), 101);
    EXPECT_EQ(sheet.model().rowHeights().at(100), 25);
    EXPECT_EQ(sheet.model().columnWidths().at(0), 65);
    EXPECT_EQ(sheet.model().reservedArray().at(0), 1);
    EXPECT_EQ(sheet.model().reservedIndexMap().at(0), 1);
    EXPECT_TRUE(sheet.model().storeRowHeight(200, 30));
    EXPECT_EQ(sheet.model().rowHeights().count(), 201);
    EXPECT_EQ(sheet.model().rowHeights().capacity(), 224) << "the next multiple of the step";
    // Growing from 101 to 201 entries fills the gap with 0, not with the 25 that the first rows
    // start with.
    EXPECT_EQ(sheet.model().rowHeights().at(150), 0) << "new entries are cleared";
    // An index outside the range is refused before anything is resized, so the count stays at 201
    // below even after asking for row 2000000000.
    for (int bad : {-1, int(SS_MAX_COUNT) + 1, 2000000000}) {
        EXPECT_FALSE(sheet.model().storeRowHeight(bad, 30)) << bad;
        EXPECT_FALSE(sheet.model().storeColumnWidth(bad, 30)) << bad;
    }
    EXPECT_EQ(sheet.model().rowHeights().count(), 201);
    EXPECT_TRUE(sheet.model().storeColumnWidth(int(SS_MAX_COUNT), 10));
    // The first changed index only goes down.
    EXPECT_EQ(sheet.model().firstChangedRow(), 0);
    // Storing row 200 above left the first changed row at 0, and storing row 0 now lowers it to
    // -1.
    EXPECT_TRUE(sheet.model().storeRowHeight(0, 30));
    EXPECT_EQ(sheet.model().firstChangedRow(), -1);
}

// ---- references ---------------------------------------------------------------------------------

TEST(SheetReferences, ParsingTable) {
    TestSheet sheet;
    // Twenty letters or digits would overflow an int if they were added up without a limit, so
    // parsing has to refuse them on the way.
    const std::string twentyLetters(20, 'A'), twentyDigits = "~A" + std::string(20, '9');
    const struct {
        std::string text;
        bool parses;
        // Mode 1 is a relative part and mode 2 an absolute one, written with a dollar sign. A
        // failed parse and the invalid reference both give row and column -1; the return value is
        // what tells them apart.
        int row, column, rowMode, columnMode;
    } rows[] = {
        {"~A1", true, 1, 1, 1, 1},
        {"~$A$1", true, 1, 1, 2, 2},
        {"~a1", true, 1, 1, 1, 1},
        {"~AA10", true, 10, 27, 1, 1},
        {"~B$3", true, 3, 2, 2, 1},
        {"~$c4", true, 4, 3, 1, 2},
        {"~A65535", true, 65535, 1, 1, 1},
        {"~A0", false, -1, -1, 1, 1},
        {"~A01", false, -1, -1, 1, 1},
        {"~1", false, -1, -1, 1, 1},
        {"~A", false, -1, -1, 1, 1},
        {"~A1x", false, -1, -1, 1, 1},
        {"~", false, -1, -1, 1, 1},
        {"", false, -1, -1, 1, 1},
        {"A1", false, -1, -1, 1, 1},
        {"~$$A1", false, -1, -1, 1, 1},
        {"~REF", true, -1, -1, 1, 1},
        {"~ref", true, -1, -1, 1, 1},
        {"~REFX", false, -1, -1, 1, 1},
        {"~" + twentyLetters + "1", false, -1, -1, 1, 1},
        {twentyDigits, false, -1, -1, 1, 1},
        {"~A70000", false, -1, -1, 1, 1},
        {"~CRXP1", false, -1, -1, 1, 1},   // column 65536
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        // The entry starts with position 9,9 and both modes absolute, so a failed parse must
        // really reset them to -1 and 1. The sheet is the one member that parsing leaves alone.
        SheetCellEntry e(&sheet, 9, 9, 2, 2);
        EXPECT_EQ(e.parse(r.text), r.parses);
        EXPECT_EQ(e.row, r.row);
        EXPECT_EQ(e.column, r.column);
        EXPECT_EQ(e.rowMode, r.rowMode);
        EXPECT_EQ(e.columnMode, r.columnMode);
        EXPECT_EQ(e.sheet, &sheet);
    }
}

TEST(SheetReferences, PrintingAndShifting) {
    TestSheet sheet;
    EXPECT_EQ(columnLetters(1), "A");
    EXPECT_EQ(columnLetters(27), "AA");
    EXPECT_EQ(columnLetters(52), "AZ");
    // The model's letters must agree with those the grid shows in its header. Column 52 is 1 x 26
    // + 26, which is AZ.
    EXPECT_EQ(columnLetters(52), grid_column_letters(52));
    const struct {
        const char* from;
        // The last value picks the parts that move: 1 the relative ones, 2 the absolute ones and 0
        // both.
        int rows, columns, which;
        const char* to;
    } rows[] = {
        {"~A$1", 2, 1, 1, "~B$1"},      // relative parts only
        {"~A$1", 2, 1, 2, "~A$3"},      // absolute parts only
        {"~A$1", 2, 1, 0, "~B$3"},      // both
        {"~B2", -2, 0, 1, "~REF"},      // above row 1
        {"~B2", 0, -2, 0, "~REF"},      // left of column A
        {"~$B2", 0, -5, 1, "~$B2"},     // the absolute column does not move
        {"~A65535", 1, 0, 0, "~REF"},   // beyond the grid's range
        {"~REF", 3, 3, 0, "~REF"},
        {"~z9", 1, 1, 1, "~AA10"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.from);
        SheetCellEntry e;
        e.sheet = &sheet;
        ASSERT_TRUE(e.parse(r.from));
        // A part that leaves the range makes the whole reference invalid, and it stays so:
        // shifting an invalid reference does not bring it back. A part that is not picked cannot
        // push it out, as the absolute column moved by -5 shows.
        e.shift(r.rows, r.columns, r.which);
        EXPECT_EQ(e.print(), r.to);
    }
}

// Searching is looser than parsing: from a reference followed by a letter it takes the valid front
// part, where parse refuses the whole text. Names, row 0 and a lone tilde are passed over.
TEST(SheetReferences, FindingReferencesInAText) {
    const struct {
        std::string text;
        std::vector<std::string> found;
    } rows[] = {
        {"~A1+~$B$2*~REF", {"~A1", "~$B$2", "~REF"}},
        {"~x+~A0+~+~$1", {}},
        {"f(~ab12)-~c3;", {"~ab12", "~c3"}},
        {"~A1x", {"~A1"}},
        {"~ref~B2", {"~ref", "~B2"}},
        {"tail~A", {}},
        {"~Z10", {"~Z10"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        std::vector<std::string> found;
        std::size_t at = 0, position = 0, length = 0;
        // The next search starts right behind the last match, which lets two references that touch
        // be found one after the other.
        while (findNextReference(r.text, at, position, length)) {
            ASSERT_LE(position + length, r.text.size());
            found.push_back(r.text.substr(position, length));
            at = position + length;
        }
        EXPECT_EQ(found, r.found);
    }
}

TEST(SheetReferences, RewritingInputTexts) {
    TestSheet sheet;
    PlainCell* source = sheet.put(1, 1, "~A1+~$B$2*~REF+~A70000");
    PlainCell* target = sheet.put(5, 5, "");
    // Copying moves just the relative parts, so ~A1 becomes ~B2 while the absolute reference
    // stays. ~A70000 is outside the range, hence not a reference, and is copied as plain text.
    target->copyShifted(*source, 1, 1);
    EXPECT_EQ(target->inputText(), "~B2+~$B$2*~REF+~A70000");
    EXPECT_TRUE(target->testFlags(SheetCell::kChanged));

    const CellBlock block{1, 1, 2, 2};
    // References inside the block follow the move, here from row 1 to row 4. The last argument
    // settles those outside it: true keeps ~C3 as written, false makes it invalid.
    target->copyRewritten(*sheet.put(1, 2, "~A1+~C3"), 3, 0, block, true);
    EXPECT_EQ(target->inputText(), "~A4+~C3");
    target->copyRewritten(*sheet.model().cell(1, 2), 3, 0, block, false);
    EXPECT_EQ(target->inputText(), "~A4+~REF");

    PlainCell* own = sheet.put(6, 6, "~A1+~C3+~$A$2");
    own->clearFlags(SheetCell::kChanged);
    // The two flags choose which references move: the first those inside the block, the second
    // those outside it. Unlike copying, this moves absolute parts too, because the cells
    // themselves have moved: ~$A$2 becomes ~$B$3.
    own->rewriteReferences(1, 1, true, false, block);
    EXPECT_EQ(own->inputText(), "~B2+~C3+~$B$3");
    own->rewriteReferences(0, 2, false, true, block);
    EXPECT_EQ(own->inputText(), "~B2+~E3+~$D$3") << "row 3 lies outside the block";
    own->rewriteReferences(1, 0, true, false, CellBlock{});
    EXPECT_EQ(own->inputText(), "~B3+~E4+~$D$4") << "an unset block: every reference is inside";
    // Rewriting follows moved cells and leaves the values as they were, so the cell is not marked
    // changed. Invalidating a reference below does alter the value and marks it.
    EXPECT_FALSE(own->testFlags(SheetCell::kChanged));

    // The arguments are a row and a column, with -1 for the one that is not meant. Row 3 is hit by
    // ~B3 alone, since the other two references are in row 4 by now.
    own->invalidateReferencesTo(3, -1);
    EXPECT_EQ(own->inputText(), "~REF+~E4+~$D$4");
    EXPECT_TRUE(own->testFlags(SheetCell::kChanged));
    own->clearFlags(SheetCell::kChanged);
    own->invalidateReferencesTo(-1, 9);
    EXPECT_FALSE(own->testFlags(SheetCell::kChanged)) << "nothing referenced column 9";

    // Texts without references stay exactly as they are, whatever the rewrite.
    for (const char* text : {"x^2+1;", "~ + ~x", "cost~;", "~A0+~A01"}) {
        SCOPED_TRACE(text);
        PlainCell* plain = sheet.put(7, 7, text);
        plain->rewriteReferences(3, 3, true, true, CellBlock{});
        plain->invalidateReferencesTo(1, 1);
        EXPECT_EQ(plain->inputText(), text);
        target->copyShifted(*plain, 4, 4);
        EXPECT_EQ(target->inputText(), text);
        target->copyRewritten(*plain, 4, 4, block, false);
        EXPECT_EQ(target->inputText(), text);
    }

    // The list starts with an unrelated entry to show that it is emptied. Lower and upper case
    // name the same reference, but the absolute form counts as another, so four references give
    // two entries.
    std::vector<SheetCellEntry> list{SheetCellEntry(&sheet, 9, 9)};
    sheet.put(8, 8, "~A1+~a1+~$A$1+~A1")->collectReferences(list);
    ASSERT_EQ(list.size(), 2u) << "distinct references, the list emptied first";
    EXPECT_EQ(list[0].print(), "~A1");
    EXPECT_EQ(list[1].print(), "~$A$1");
}

TEST(SheetReferences, BlocksContainTheirPositions) {
    const CellBlock block{4, 5, 2, 3};   // corners in either order
    EXPECT_TRUE(blockContains(block, 2, 3));
    EXPECT_TRUE(blockContains(block, 4, 5));
    EXPECT_TRUE(blockContains(block, 3, 4));
    EXPECT_FALSE(blockContains(block, 1, 4));
    EXPECT_FALSE(blockContains(block, 3, 6));
    EXPECT_FALSE(blockContains(CellBlock{0, 0, 3, 3}, 0, 2)) << "row 0 is the header";
    EXPECT_TRUE(blockIsUnset(CellBlock{}));
    // An unset block contains no position here, whereas rewriteReferences takes an unset block to
    // mean the whole sheet. Code that goes through blockContains must therefore test blockIsUnset
    // first when it wants the second meaning.
    EXPECT_FALSE(blockContains(CellBlock{}, 1, 1));
}

// ---- substitution -------------------------------------------------------------------------------

TEST(SheetReferences, SubstitutionReplacesReferencesByTheCellsValues) {
    TestSheet sheet;
    sheet.put(1, 1, "x^2;")->content()->setExpression(parse_text("x^2;"));
    // A cell whose expression is NULL counts as 0 when it is referenced.
    sheet.put(2, 1, "NULL;")->content()->setExpression(dag_NULL);
    sheet.put(3, 1, "~REF;")->content()->setExpression(parse_text("`Error, invalid cell reference`;"));
    const struct {
        const char* input;
        const char* sent;
        // A false result does not stop the substitution: the dangling references are still
        // replaced, by 0 or by the error name their cell holds, and the rest of the expression
        // goes through as usual.
        bool intact;   // every reference names a cell of the grid
    } rows[] = {
        {"~A1+1;", "x^2+1", true},
        {"~A2+y;", "0+y", true},            // NULL content
        {"~C5*2+z;", "0*2+z", true},        // no cell there yet
        {"~REF+~A500+w;", "0+0+w", false},  // invalid, and beyond the grid's extent
        {"~REF+1;", "0+1", false},
        {"~A500;", "0", false},
        {"~A3*2;", "`Error, invalid cell reference`*2", false},   // a cell whose own reference dangles
        {"f(~A1, ~x);", "f(x^2,~x)", true},
        {"~A70000+1;", "~A70000+1", true},   // not a reference: the name stays
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.input);
        // The holder's expression is replaced in place, so each row parses its own. The sheet is
        // shared by the rows, which is why ~C5 leaves a cell behind that is checked after the
        // loop.
        KAlgeb holder(parse_text(r.input));
        EXPECT_EQ(sheet.substituteReferences(holder), r.intact);
        std::string sent = print_to_text(holder.expression());
        // Blanks are removed from both sides, so that the comparison does not depend on how the
        // printer spaces its operators.
        sent.erase(std::remove(sent.begin(), sent.end(), ' '), sent.end());
        std::string expected = r.sent;
        expected.erase(std::remove(expected.begin(), expected.end(), ' '), expected.end());
        EXPECT_EQ(sent, expected);
    }
    // ~C5 made its cell with empty content and stretched the used area; ~A500 made nothing.
    ASSERT_NE(sheet.model().cell(5, 3), nullptr);
    ASSERT_NE(sheet.model().cell(5, 3)->content(), nullptr);
    EXPECT_TRUE(sheet.model().cell(5, 3)->content()->isEmpty());
    // Row 500 is a valid reference but lies beyond this grid's 100 rows, so it is replaced by 0
    // without a cell being made and the used area stops at row 5.
    EXPECT_EQ(sheet.model().cell(500, 1), nullptr);
    int r = 0, c = 0;
    sheet.model().usedExtent(r, c);
    EXPECT_EQ(r, 5);
    EXPECT_EQ(c, 3);

    // Here the reference is the entire expression, so the holder's own root has to be exchanged
    // and not an operand inside it.
    KAlgeb alone(parse_text("~A1;"));
    sheet.substituteReferences(alone);
    EXPECT_EQ(print_to_text(alone.expression()), "x^2");
}

// ---- cells --------------------------------------------------------------------------------------

TEST(SheetCells, NumberTextAndNumericValues) {
    // isNumberText is stricter than numericValue: a sign or an exponent makes it false although
    // the value is still read. numericValue takes the leading number and ignores the rest, so
    // 1.2.3 gives 1.2 and a text without a number gives 0.
    TestSheet sheet;
    const struct {
        const char* text;
        bool number;
        double value;
    } texts[] = {{"3.5;", true, 3.5}, {"-3.5;", false, -3.5}, {"1e5;", false, 1e5}, {"1.2.3;", false, 1.2},
                 {"", false, 0},      {"42", true, 42},       {"x;", false, 0}};
    for (const auto& t : texts) {
        SCOPED_TRACE(t.text);
        PlainCell* c = sheet.put(1, 1, t.text);
        EXPECT_EQ(c->isNumberText(), t.number);
        EXPECT_DOUBLE_EQ(c->numericValue(), t.value);
    }
    EXPECT_FALSE(sheet.model().cell(2, 2, false)->isNumberText()) << "no content";
    EXPECT_EQ(sheet.model().cell(2, 2)->numericValue(), 0);

    const struct {
        double value;
        const char* text;
    } values[] = {{2.5, "2.5;"}, {1234567, "1234567;"}, {0.123456789, "0.123456789;"}, {1 + 3 * 0.1, "1.3;"}};
    for (const auto& v : values) {
        SCOPED_TRACE(v.text);
        // On the first pass this cell has no content, so setNumericValue has to make it before
        // storing the text. The later passes overwrite the same cell.
        SheetCell* c = sheet.model().cell(3, 3, false);
        // The mark is cleared first, so that finding it set afterwards is the work of
        // setNumericValue.
        c->clearFlags(SheetCell::kChanged);
        c->setNumericValue(v.value);
        EXPECT_EQ(c->inputText(), v.text);
        EXPECT_TRUE(c->testFlags(SheetCell::kChanged));
        EXPECT_TRUE(c->isNumberText());
        EXPECT_DOUBLE_EQ(c->numericValue(), std::stod(v.text));
    }
}

TEST(SheetCells, SavedTextEmptinessAndFlags) {
    TestSheet sheet;
    PlainCell* c = sheet.put(1, 1, "a;");
    c->saveText();
    c->setInputText("b;");
    c->restoreText();
    EXPECT_EQ(c->inputText(), "a;");
    c->setFlags(SheetCell::kVisiting | SheetCell::kChanged);
    c->clearFlags(SheetCell::kVisiting);
    // A mask with several flags is true as soon as one of them is set: kVisiting has just been
    // cleared, and kChanged is enough.
    EXPECT_TRUE(c->testFlags(SheetCell::kChanged | SheetCell::kVisiting));
    EXPECT_FALSE(c->testFlags(SheetCell::kVisiting));
    sheet.model().clearCellFlags(SheetCell::kChanged);
    EXPECT_EQ(c->flags(), 0u);

    SheetCell* bare = sheet.model().cell(2, 2, false);
    // A cell is empty when it has no text and no options of its own. Content that holds nothing
    // does not count, but a single option, such as an alignment of 1, does.
    EXPECT_TRUE(bare->isEmpty());
    bare->content(false);
    EXPECT_TRUE(bare->isEmpty()) << "empty content";
    CellOptions left;
    left.alignment = 1;
    bare->applyOptions(left);
    EXPECT_FALSE(bare->isEmpty()) << "options of its own";
    bare->resetOptions();
    EXPECT_TRUE(bare->isEmpty());

    // setContent only swaps the pointer.
    auto* other = new NamedMathElement(std::string("q;"));
    // The old content is fetched before the swap because setContent does not delete it; the caller
    // must do so, as the delete below does.
    NamedMathElement* old = c->content();
    c->setContent(other);
    EXPECT_EQ(c->inputText(), "q;");
    delete old;
}

// ---- options ------------------------------------------------------------------------------------

CellOptions opts(int alignment, int precision, int decimals, int evaluation, int colourMode = 0,
                 std::uint8_t red = 0, int flag = 0) {
    // Red stands for all the colour bytes in these tests; members that are not named here keep the
    // values a new CellOptions has.
    CellOptions o;
    o.alignment = alignment, o.precision = precision, o.decimals = decimals, o.evaluation = evaluation;
    o.colourMode = colourMode, o.red = red, o.colourFlag = flag;
    return o;
}

TEST(SheetOptions, InheritAndMerge) {
    // In a cell's options 0 for alignment, evaluation and colour mode, and -1 for precision and
    // decimals, mean that the value is inherited. inheritFrom fills in exactly those members.
    const CellOptions defaults = opts(2, 10, 4, 2, 1, 200, 0);
    // The precision 5 is the cell's own and stays. The colour mode 0 is inherited, so mode, red
    // and flag are all taken over and the cell's 7 and 3 disappear.
    CellOptions cell = opts(0, 5, -1, 0, 0, 7, 3);
    cell.inheritFrom(defaults);
    EXPECT_EQ(cell, opts(2, 5, 4, 2, 1, 200, 0)) << "the colour comes whole";
    CellOptions own = opts(0, -1, -1, 0, 1, 9, 0);
    own.inheritFrom(defaults);
    EXPECT_EQ(own.red, 9) << "a colour of its own stays";

    const struct {
        const char* what;
        // Merging marks a member on which the two disagree with a mixed value: 4 for alignment, -2
        // for precision and decimals, 3 for evaluation and 2 for the colour mode. A member that is
        // still inherited on the left is not touched.
        CellOptions a, b, merged;
    } rows[] = {
        {"all differ", opts(1, 5, 2, 1, 1, 10), opts(3, 6, 3, 2, 1, 20), opts(4, -2, -2, 3, 2, 10)},
        {"all equal", opts(1, 5, 2, 1, 1, 10), opts(1, 5, 2, 1, 1, 10), opts(1, 5, 2, 1, 1, 10)},
        {"inherited members stay", opts(0, -1, -1, 0, 0), opts(3, 6, 3, 2, 1, 20), opts(0, -1, -1, 0, 0)},
        {"the flag makes bytes equal", opts(1, 5, 2, 1, 1, 10, 1), opts(1, 5, 2, 1, 1, 20, 1),
         opts(1, 5, 2, 1, 1, 10, 1)},
        {"different flags", opts(1, 5, 2, 1, 1, 10, 1), opts(1, 5, 2, 1, 1, 10, 0), opts(1, 5, 2, 1, 2, 10, 1)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        CellOptions m = r.a;
        // The colour bytes are compared when the flags are 0; with the flag 1 on both sides the
        // reds 10 and 20 count as equal. The left side's bytes are kept in either case.
        m.mergeWith(r.b);
        EXPECT_EQ(m, r.merged);
    }
    CellOptions reset = opts(1, 5, 2, 1, 1, 10, 1);
    reset.reset();
    EXPECT_TRUE(reset.isUnset());
    EXPECT_EQ(reset.red, 10) << "the colour bytes stay";
}

TEST(SheetOptions, ApplyingOptionsToACell) {
    // A request uses the mixed values, -2 here and the 4 and 3 in the table, for members it leaves
    // alone. A request equal to the sheet's default is stored as inherited, so the cell goes on
    // following later changes of that default.
    const int kMixed = -2;
    const struct {
        const char* what;
        CellOptions before, applied, after;
        bool affected;
        // The two results separate costs: affected tells that the stored precision or evaluation
        // changed, which alters the value, while forgotten counts dropped renderings, which a
        // change of decimals needs.
        int forgotten;
    } rows[] = {
        {"precision equal to the default over another value", opts(0, 5, -1, 0), opts(4, 10, kMixed, 3),
         opts(0, -1, -1, 0), true, 0},
        {"precision equal to the default, already inherited", opts(0, -1, -1, 0), opts(4, 10, kMixed, 3),
         opts(0, -1, -1, 0), false, 0},
        {"a new precision", opts(0, -1, -1, 0), opts(4, 7, kMixed, 3), opts(0, 7, -1, 0), true, 0},
        {"the same precision", opts(0, 7, -1, 0), opts(4, 7, kMixed, 3), opts(0, 7, -1, 0), false, 0},
        {"a new evaluation", opts(0, -1, -1, 0), opts(4, kMixed, kMixed, 1), opts(0, -1, -1, 1), true, 0},
        {"evaluation back to the default", opts(0, -1, -1, 1), opts(4, kMixed, kMixed, 2), opts(0, -1, -1, 0),
         true, 0},
        {"decimals forget the rendering", opts(0, -1, -1, 0), opts(4, kMixed, 6, 3), opts(0, -1, 6, 0), false, 1},
        {"decimals back to the default", opts(0, -1, 6, 0), opts(4, kMixed, 4, 3), opts(0, -1, -1, 0), false, 1},
        {"alignment: the default is inherited", opts(3, -1, -1, 0), opts(2, kMixed, kMixed, 3), opts(0, -1, -1, 0),
         false, 0},
        {"alignment of its own", opts(0, -1, -1, 0), opts(1, kMixed, kMixed, 3), opts(1, -1, -1, 0), false, 0},
        {"a colour", opts(0, -1, -1, 0), opts(4, kMixed, kMixed, 3, 1, 99), opts(0, -1, -1, 0, 1, 99), false, 0},
        {"the default colour", opts(0, -1, -1, 0, 1, 99), opts(4, kMixed, kMixed, 3, 0, 0),
         opts(0, -1, -1, 0, 0, 99), false, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        TestSheet sheet;
        PlainCell* c = sheet.put(1, 1, "1;");
        c->applyOptions(r.before);
        // Applying the starting options may itself have dropped a rendering, so the counter is set
        // back to count just the request under test.
        c->forgotten = 0;
        // The colour bytes of "before" are the cell's too.
        EXPECT_EQ(c->applyOptions(r.applied), r.affected);
        CellOptions got = c->options();
        got.colourFlag = 0;
        EXPECT_EQ(got.alignment, r.after.alignment);
        EXPECT_EQ(got.precision, r.after.precision);
        EXPECT_EQ(got.decimals, r.after.decimals);
        EXPECT_EQ(got.evaluation, r.after.evaluation);
        EXPECT_EQ(got.colourMode, r.after.colourMode);
        EXPECT_EQ(got.red, r.after.red);
        EXPECT_EQ(c->forgotten, r.forgotten);
    }
}

TEST(SheetOptions, BlockOptionsAndSettingThemOnABlock) {
    TestSheet sheet;
    sheet.put(1, 1, "1;")->applyOptions(opts(1, 5, -1, 0));
    sheet.put(1, 2, "2;")->applyOptions(opts(1, 6, -1, 0));
    // The options are compared after inheritance: both cells leave the decimals to the sheet, so
    // the block reports 4. The precisions 5 and 6 differ and give the mixed value.
    CellOptions two = sheet.model().blockOptions(CellBlock{1, 1, 1, 2});
    EXPECT_EQ(two.alignment, 1);
    EXPECT_EQ(two.precision, -2) << "the cells differ";
    EXPECT_EQ(two.decimals, 4) << "inherited from the sheet";
    // Position (2,1) has no cell, so it counts with the sheet's defaults. Its alignment 2 against
    // the cell's 1 gives the mixed 4.
    CellOptions wider = sheet.model().blockOptions(CellBlock{1, 1, 2, 1});
    EXPECT_EQ(wider.alignment, 4) << "a position without a cell brings the defaults in";
    EXPECT_EQ(wider.precision, -2);
    EXPECT_EQ(sheet.model().blockOptions(CellBlock{5, 5, 6, 6}), sheet.model().defaultOptions()) << "no cells";

    // A dependent of a cell whose evaluation changes is marked stale with it.
    sheet.put(2, 2, "~A1*2;");
    SheetCellEntry cycle;
    // The order has to be built before the options are set, because the change is passed on to
    // dependents along it.
    ASSERT_TRUE(sheet.model().orderCells(cycle));
    sheet.model().clearCellFlags(SheetCell::kChanged);
    // The new precision 3 replaces 5, so A1 itself is marked and B2, which references it, is
    // marked as well. Drawing is switched off and on once around the block, and no full repaint is
    // needed.
    sheet.setBlockOptions(CellBlock{1, 1, 1, 1}, opts(4, 3, -2, 3));
    EXPECT_TRUE(sheet.model().cell(1, 1)->testFlags(SheetCell::kChanged));
    EXPECT_TRUE(sheet.model().cell(2, 2)->testFlags(SheetCell::kChanged));
    EXPECT_EQ(sheet.model().cell(1, 1)->options().precision, 3);
    EXPECT_EQ(sheet.redrawOffs, 1);
    EXPECT_EQ(sheet.redrawOns, 1);
    EXPECT_EQ(sheet.repaints, 0);
    ASSERT_EQ(sheet.coloured.size(), 1u);

    // A block beyond the cells makes them; the whole grid makes none and resets the cells'
    // own options, the mixed members of the request keeping the defaults.
    sheet.setBlockOptions(CellBlock{3, 3, 4, 3}, opts(3, -2, -2, 3));
    EXPECT_NE(sheet.model().cell(4, 3), nullptr);
    const int before = sheet.model().cellCount();
    CellBlock grid;
    sheet.gridBlock(grid);
    // For the whole grid the request goes into the sheet's defaults. Alignment and precision are
    // taken over, while the mixed decimals and evaluation leave 4 and 2 in place.
    sheet.setBlockOptions(grid, opts(1, 12, -2, 3));
    EXPECT_EQ(sheet.model().cellCount(), before);
    EXPECT_EQ(sheet.model().defaultOptions(), opts(1, 12, 4, 2));
    EXPECT_TRUE(sheet.model().cell(1, 1)->options().isUnset());
    EXPECT_EQ(sheet.repaints, 1);
    // The precision 3 that A1 had of its own is gone, so the new default 12 takes effect for it.
    EXPECT_EQ(sheet.model().effectiveOptions(*sheet.model().cell(1, 1)).precision, 12);
}

// ---- evaluation order ---------------------------------------------------------------------------

class SheetOrder : public ::testing::Test {
protected:
    struct Shown {
        std::vector<std::string> messages;
    };
    // The error hook captures nothing, so it reaches the running test's messages through this
    // static pointer.
    static Shown* shown;
    // The pointer is set before the hooks are installed, since errorBox writes through it. With
    // isRunning answering true, a circular reference ends up in the list instead of in a dialog.
    void SetUp() override {
        shown = &messages_;
        MessageGuiHooks hooks;
        hooks.isRunning = [] { return true; };
        hooks.errorBox = [](void*, int, const char* text) { shown->messages.push_back(text); };
        messages_set_gui_hooks(hooks);
    }
    // The hooks go first, so that none of them can be called once the pointer is null.
    void TearDown() override {
        messages_clear_gui_hooks();
        shown = nullptr;
    }
    std::vector<std::string> order() const {
        std::vector<std::string> out;
        for (const SheetCellEntry& e : sheet.model().evaluationOrder()) out.push_back(e.print());
        return out;
    }
    TestSheet sheet;
    Shown messages_;
};
SheetOrder::Shown* SheetOrder::shown = nullptr;

TEST_F(SheetOrder, CellsComeAfterWhatTheyReference) {
    // The cells are put in with the dependent ones first, so the order in which they were entered
    // cannot pass for a correct result.
    sheet.put(1, 3, "~B1+~A2;");   // C1
    sheet.put(1, 2, "~A1*2;");     // B1
    sheet.put(1, 1, "1;");         // A1
    sheet.put(2, 1, "~REF+~Z99;"); // A2: an invalid reference and a missing cell
    sheet.model().cell(9, 9, false);       // an empty cell is not ordered
    ASSERT_TRUE(sheet.checkCircularReferences());
    const std::vector<std::string> o = order();
    ASSERT_EQ(o.size(), 4u);
    // Gives a name's index in the order, or the order's size when the name is absent. Positions
    // are compared rather than the full list, because A1 and A2 may come in either order.
    auto at = [&](const char* name) { return std::find(o.begin(), o.end(), name) - o.begin(); };
    EXPECT_LT(at("~A1"), at("~B1"));
    EXPECT_LT(at("~B1"), at("~C1"));
    EXPECT_LT(at("~A2"), at("~C1"));
    EXPECT_TRUE(messages_.messages.empty());
}

TEST_F(SheetOrder, CyclesAreNamedAndLeaveTheOrderEmpty) {
    const struct {
        const char* what;
        std::vector<std::pair<std::pair<int, int>, const char*>> cells;
        const char* message;
    } rows[] = {
        {"a cell naming itself", {{{1, 1}, "~A1+1;"}}, "Circular reference in ~A1"},
        {"two cells naming each other", {{{1, 2}, "~A1;"}, {{1, 1}, "~B1;"}}, "Circular reference in ~A1"},
        {"through an absolute reference", {{{1, 1}, "~$B$1;"}, {{1, 2}, "~A1;"}}, "Circular reference in ~A1"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row has its own sheet, so that cells of an earlier cycle cannot take part in a
        // later one.
        TestSheet fresh;
        for (const auto& c : r.cells) fresh.put(c.first.first, c.first.second, c.second);
        messages_.messages.clear();
        EXPECT_FALSE(fresh.checkCircularReferences());
        ASSERT_EQ(messages_.messages.size(), 1u);
        EXPECT_EQ(messages_.messages[0], r.message);
        // A failed ordering leaves nothing behind, so a later change cannot be passed on along
        // half an order.
        EXPECT_TRUE(fresh.model().evaluationOrder().empty());
    }
}

TEST_F(SheetOrder, AChangeMarksItsDependentsInOnePass) {
    sheet.put(1, 3, "~B1;");   // C1
    sheet.put(1, 2, "~A1;");   // B1
    sheet.put(1, 1, "1;");     // A1
    sheet.put(2, 2, "5;");     // B2: independent
    ASSERT_TRUE(sheet.checkCircularReferences());
    sheet.model().clearCellFlags(SheetCell::kChanged);
    // One pass from front to back is enough because of the order: B1 is marked before C1 is
    // reached, so C1 sees a marked cell although it does not name A1 itself.
    sheet.propagateChange(1, 1);
    EXPECT_FALSE(sheet.model().cell(1, 1)->testFlags(SheetCell::kChanged));
    EXPECT_TRUE(sheet.model().cell(1, 2)->testFlags(SheetCell::kChanged));
    EXPECT_TRUE(sheet.model().cell(1, 3)->testFlags(SheetCell::kChanged));
    EXPECT_FALSE(sheet.model().cell(2, 2)->testFlags(SheetCell::kChanged));
    // The refresh hook is called for the two marked cells, B1 and C1, and not for the changed one.
    EXPECT_EQ(sheet.refreshed.size(), 2u);
    // A position outside the order changes nothing.
    sheet.model().clearCellFlags(SheetCell::kChanged);
    sheet.propagateChange(7, 7);
    EXPECT_FALSE(sheet.model().cell(1, 2)->testFlags(SheetCell::kChanged));
}

// A1 stands in the order twice, once as written by each dependent. A change at its position must
// pass through both entries, or the cell using the absolute form would keep an outdated value.
TEST_F(SheetOrder, BothFormsOfAReferenceStandInTheOrder) {
    sheet.put(1, 1, "2;");
    sheet.put(1, 2, "~A1;");
    sheet.put(1, 3, "~$A$1;");
    ASSERT_TRUE(sheet.checkCircularReferences());
    const std::vector<std::string> o = order();
    EXPECT_EQ(std::count(o.begin(), o.end(), "~A1"), 1);
    EXPECT_EQ(std::count(o.begin(), o.end(), "~$A$1"), 1);
    sheet.model().clearCellFlags(SheetCell::kChanged);
    sheet.propagateChange(1, 1);
    EXPECT_TRUE(sheet.model().cell(1, 2)->testFlags(SheetCell::kChanged));
    EXPECT_TRUE(sheet.model().cell(1, 3)->testFlags(SheetCell::kChanged));
}

// A chain as long as the grid allows, each cell naming the one above, orders without using
// the stack for its depth.
TEST_F(SheetOrder, TheLongestChainOrders) {
    // One cell for each row the range allows. A walk that called itself for each reference would
    // go tens of thousands of calls deep here.
    const int n = int(SS_MAX_COUNT);
    sheet.put(1, 1, "1;");
    for (int row = 2; row <= n; ++row) sheet.put(row, 1, "~A" + std::to_string(row - 1) + "+1;");
    SheetCellEntry cycle;
    ASSERT_TRUE(sheet.model().orderCells(cycle));
    ASSERT_EQ(sheet.model().evaluationOrder().size(), std::size_t(n));
    // Samples are enough: in a single chain just one order is possible, so the entry at index i
    // must be row i + 1.
    for (int i = 0; i < n; i += 4099) EXPECT_EQ(sheet.model().evaluationOrder()[std::size_t(i)].row, i + 1);
    // Closing the chain into a cycle: the walk starts at the first cell in store order and
    // comes back to it.
    sheet.put(1, 1, "~A" + std::to_string(n) + ";");
    int first = 0;
    // The first cell in store order depends on the buckets, so it is looked up by the same walk
    // over the store rather than taken to be A1.
    sheet.model().forEachCell([&first](const SheetRegion::CellSlot& slot) {
        if (first == 0) first = slot.row;
    });
    EXPECT_FALSE(sheet.checkCircularReferences());
    ASSERT_EQ(messages_.messages.size(), 1u);
    EXPECT_EQ(messages_.messages[0], "Circular reference in ~A" + std::to_string(first));
}

}  // namespace

// ---- the model on its own: no element, no grid, no owner ------------------------------------------

namespace alone {

// A model whose cells are plain ones; the cells it made are counted.
struct Model {
    int made = 0;
    // The function that makes cells captures this to count them, so a Model has to stay where it
    // was built and must not be copied. The null arguments leave model and cells without a sheet.
    SheetModel model{nullptr, [this]() -> SheetCell* {
                         ++made;
                         return new PlainCell(nullptr);
                     }};
    // The text is set on the cell directly, so the used area must be extended by hand here. The
    // test of moved lines depends on it, as it takes its block from usedExtent.
    void put(int row, int column, const std::string& text) {
        SheetCell* c = model.cell(row, column, false);
        ASSERT_NE(c, nullptr) << row << "," << column;
        c->setInputText(text);
        model.extendUsedArea(row, column);
    }
    std::string text(int row, int column) const {
        const SheetCell* c = model.cell(row, column);
        // A missing cell gives a text of its own, so that it is not mistaken for a cell with an
        // empty input text.
        return c ? c->inputText() : "<none>";
    }
    std::vector<std::string> order() const {
        std::vector<std::string> out;
        for (const SheetCellEntry& e : model.evaluationOrder()) out.push_back(e.print());
        return out;
    }
};

struct Put {
    int row, column;
    const char* text;
};

TEST(SheetModelAlone, CellsAreMadeOnceAndReferencesNameTheModelsOwnCells) {
    Model m;
    m.put(2, 3, "7;");
    EXPECT_EQ(m.model.cell(2, 3, false), m.model.cell(2, 3));
    EXPECT_EQ(m.made, 1);
    EXPECT_EQ(m.model.cell(0, 3, false), nullptr);
    EXPECT_EQ(m.made, 1) << "no cell is made outside the grid's range";
    SheetCellEntry entry;
    // The entry has no sheet, which matches this model without an owner. Once another sheet is set
    // in it, the same position no longer resolves.
    ASSERT_TRUE(entry.parse("~C2"));
    EXPECT_EQ(m.model.referencedCell(entry), m.model.cell(2, 3));
    TestSheet other;
    entry.sheet = &other;
    EXPECT_EQ(m.model.referencedCell(entry), nullptr) << "a reference of another sheet";
    int rows = 0, columns = 0;
    m.model.usedExtent(rows, columns);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(columns, 3);
    // The result tells whether there was a cell to remove, so the second call gives false.
    EXPECT_TRUE(m.model.removeCell(2, 3));
    EXPECT_FALSE(m.model.removeCell(2, 3));
    // Removing a cell does not shrink the used area by itself; it is recomputed, and an empty
    // model comes back as 1 x 1.
    m.model.recomputeUsedArea();
    m.model.usedExtent(rows, columns);
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(columns, 1);
}

TEST(SheetModelAlone, OrderPutsEveryCellAfterTheCellsItReferences) {
    const struct {
        const char* name;
        std::vector<Put> cells;
        std::vector<std::string> order;
    } rows[] = {
        {"chain", {{1, 3, "~B1*2;"}, {1, 2, "~A1+1;"}, {1, 1, "1;"}}, {"~A1", "~B1", "~C1"}},
        {"sharedSource", {{2, 1, "~A1+~B1;"}, {1, 1, "1;"}, {1, 2, "~A1;"}}, {"~A1", "~B1", "~A2"}},
        // An entry is a reference as written: the same cell named with other "$" parts is
        // another entry of the order.
        {"absoluteParts",
         {{3, 3, "~$A$1+~B$2;"}, {2, 2, "~$A1;"}, {1, 1, "4;"}},
         {"~A1", "~$A1", "~B2", "~$A$1", "~B$2", "~C3"}},
        {"missingReferenceIsPassedOver", {{1, 1, "~Z99+1;"}}, {"~A1"}},
        {"emptyCellsAreLeftOut", {{1, 1, ""}, {1, 2, "2;"}}, {"~B1"}},
    };
    for (const auto& row : rows) {
        Model m;
        for (const Put& p : row.cells) m.put(p.row, p.column, p.text);
        SheetCellEntry cycle;
        ASSERT_TRUE(m.model.orderCells(cycle)) << row.name;
        // The whole order is compared, since the walk is fixed: an entry follows once its own
        // references are in. In absoluteParts three cells give six entries, B2 bringing ~$A1 in
        // first and C3 then ~$A$1 and ~B$2.
        EXPECT_EQ(m.order(), row.order) << row.name;
    }
}

TEST(SheetModelAlone, CircularReferencesEmptyTheOrderAndNameWhereTheyClose) {
    const struct {
        const char* name;
        std::vector<Put> cells;
        const char* closedAt;
    } rows[] = {
        {"itself", {{1, 1, "~A1+1;"}}, "~A1"},
        {"pair", {{1, 1, "~B1;"}, {1, 2, "~A1;"}}, "~A1"},
        {"threeBehindAClean", {{1, 1, "1;"}, {2, 1, "~A3+~A1;"}, {3, 1, "~A4;"}, {4, 1, "~A2;"}}, "~A2"},
    };
    for (const auto& row : rows) {
        Model m;
        for (const Put& p : row.cells) m.put(p.row, p.column, p.text);
        SheetCellEntry cycle;
        EXPECT_FALSE(m.model.orderCells(cycle)) << row.name;
        // The entry named is the one the walk meets again while it is still open. In the last row
        // A2 leads to A3, A3 to A4 and A4 back to A2, so A2 is named and not A1, which is finished
        // already.
        EXPECT_EQ(cycle.print(), row.closedAt) << row.name;
        EXPECT_TRUE(m.model.evaluationOrder().empty()) << row.name;
    }
}

TEST(SheetModelAlone, AChangeMarksTheCellsThatDependOnItInOrder) {
    const struct {
        const char* name;
        int row, column;
        std::vector<std::string> marked;
    } rows[] = {
        {"source", 1, 1, {"~B1", "~C1", "~A2"}},
        {"middle", 1, 2, {"~C1", "~A2"}},
        {"last", 2, 1, {}},
        {"unrelated", 5, 5, {}},
        {"notInOrder", 9, 9, {}},
    };
    for (const auto& row : rows) {
        Model m;
        for (const Put& p : std::vector<Put>{{1, 1, "1;"}, {1, 2, "~A1+1;"}, {1, 3, "~B1*2;"}, {2, 1, "~C1;"},
                                             {5, 5, "3;"}})
            m.put(p.row, p.column, p.text);
        SheetCellEntry cycle;
        ASSERT_TRUE(m.model.orderCells(cycle));
        // The changed cell carries the mark before the call, and propagateChange has to use it up:
        // it marks the dependents and clears this one. Position (9,9) has no cell, hence the test
        // for null.
        if (SheetCell* c = m.model.cell(row.row, row.column)) c->setFlags(SheetCell::kChanged);
        std::vector<std::string> marked;
        // The callback is called once for each cell as it is marked, so the list also shows the
        // sequence: A2 depends on C1 and comes after it.
        m.model.propagateChange(row.row, row.column, [&](int r, int c) {
            marked.push_back(SheetCellEntry(nullptr, r, c).print());
        });
        EXPECT_EQ(marked, row.marked) << row.name;
        for (const std::string& name : row.marked) {
            SheetCellEntry e;
            ASSERT_TRUE(e.parse(name));
            EXPECT_TRUE(m.model.referencedCell(e)->testFlags(SheetCell::kChanged)) << row.name << " " << name;
        }
        if (const SheetCell* c = m.model.cell(row.row, row.column)) {
            EXPECT_FALSE(c->testFlags(SheetCell::kChanged)) << row.name << ": the changed cell's own mark is cleared";
        }
    }
}

// Inserting or deleting a row or column moves the cells after it and every reference to them;
// references to a deleted line become ~REF.
TEST(SheetModelAlone, InsertedAndDeletedLinesMoveCellsAndReferences) {
    const std::vector<Put> start = {{1, 1, "1;"}, {2, 1, "~A1+~A3;"}, {3, 1, "~$A$2*2;"}, {1, 2, "~A3+~B3;"},
                                    {3, 2, "5;"}};
    const struct {
        const char* name;
        bool rows, insert;
        int at;
        std::vector<Put> expected;
    } rows[] = {
        {"insertRow2",
         true,
         true,
         2,
         {{1, 1, "1;"}, {3, 1, "~A1+~A4;"}, {4, 1, "~$A$3*2;"}, {1, 2, "~A4+~B4;"}, {4, 2, "5;"}}},
        {"insertRow1",
         true,
         true,
         1,
         {{2, 1, "1;"}, {3, 1, "~A2+~A4;"}, {4, 1, "~$A$3*2;"}, {2, 2, "~A4+~B4;"}, {4, 2, "5;"}}},
        {"deleteRow2", true, false, 2, {{1, 1, "1;"}, {2, 1, "~REF*2;"}, {1, 2, "~A2+~B2;"}, {2, 2, "5;"}}},
        {"insertColumn1",
         false,
         true,
         1,
         {{1, 2, "1;"}, {2, 2, "~B1+~B3;"}, {3, 2, "~$B$2*2;"}, {1, 3, "~B3+~C3;"}, {3, 3, "5;"}}},
        {"deleteColumn1", false, false, 1, {{1, 1, "~REF+~A3;"}, {3, 1, "5;"}}},
    };
    for (const auto& row : rows) {
        Model m;
        for (const Put& p : start) m.put(p.row, p.column, p.text);
        // The starting cells reach row 3 and column 2. This extent bounds both the line that is
        // removed and the block that moves.
        int lastRow = 0, lastColumn = 0;
        m.model.usedExtent(lastRow, lastColumn);
        const int step = row.insert ? 1 : -1;
        // Inserting moves the line itself and all after it; deleting moves the lines after it, one
        // step back. Deleting row 2 therefore moves from row 3.
        const int from = row.insert ? row.at : row.at + 1;
        if (!row.insert) {
            // References to the deleted line must be made invalid before anything moves.
            // Afterwards row 3 would have become row 2, and a reference to the old row 2 would
            // quietly name the wrong cell.
            m.model.invalidateReferencesTo(row.rows ? row.at : -1, row.rows ? -1 : row.at);
            // The line's cells are removed along the other direction, so that the lines moving
            // back find their places free.
            for (int k = 1; k <= (row.rows ? lastColumn : lastRow); ++k)
                row.rows ? m.model.removeCell(row.at, k) : m.model.removeCell(k, row.at);
        }
        CellBlock block = row.rows ? CellBlock{from, 1, lastRow, lastColumn} : CellBlock{1, from, lastRow, lastColumn};
        (row.rows ? block.rowShift : block.columnShift) = step;
        // Moves the cells and rewrites the references to them, absolute ones included. With row 2
        // inserted, ~A1+~A3 goes from A2 to A3 and reads ~A1+~A4, because row 1 lies outside the
        // block.
        m.model.moveLines(block);
        // The count catches cells left behind at their old positions, which comparing the expected
        // texts alone would miss.
        EXPECT_EQ(m.model.cellCount(), int(row.expected.size())) << row.name;
        for (const Put& p : row.expected) EXPECT_EQ(m.text(p.row, p.column), p.text) << row.name;
    }
}

}  // namespace alone

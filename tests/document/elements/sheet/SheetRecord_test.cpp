// The spreadsheet's worksheet record: the bytes each block writes, fragments of a copy, what the
// reader makes of damaged records, and the round trip.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/elements/math/MathElement.h"
#include "document/elements/math/NamedMathElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/records/KExportWriter.h"
#include "document/records/KWorksheetWriter.h"
#include "document/styles/WorksheetTagTable.h"
#include "tests/document/elements/sheet/sheet_record_fixture.h"
#include "tovu/parse_driver.h"
#include "tovu/print.h"
#include "util/KString.h"

namespace {

using sheetfakes::TestSheet;
using textfixture::readBeforeText;

class SheetRecordTest : public sheetrecord::Fixture {};

// The blocks of an untouched sheet, in the order the reader demands. The size lists are empty
// because no size was stored; the options open with alignment 2, precision 10, decimals 4 and
// evaluation 2, and the 1 after them says that the border is shown. The string ends without a
// space because the extent follows the brace directly.
const char* const kDefaultBlocks = "{ROWHEIGHTS } {COLWIDTHS } {SSOPTS {CELLOPTS 2 10 4 2 0 0 0 0 }1 }";

// ---- writing ------------------------------------------------------------------------------------

TEST_F(SheetRecordTest, ANewSheetWritesItsDefaultBlocksAndExtent) {
    TestSheet sheet;
    sheet.setSize(StoredSize{300, 200, 180});
    EXPECT_EQ(written(sheet), std::string("{SPREADSHEET ") + kDefaultBlocks + "300 200 180 }");
    // The extent is raised to the region's minimums.
    TestSheet small;
    small.setSize(StoredSize{3, 4, 5});
    // Only the first two numbers have a minimum, 20 each; the third is written as stored, so 3, 4,
    // 5 becomes 20 20 5.
    EXPECT_EQ(written(small), std::string("{SPREADSHEET ") + kDefaultBlocks + "20 20 5 }");
}

TEST_F(SheetRecordTest, CellsSizesAndOptionsAreWrittenByteForByte) {
    TestSheet sheet;
    sheet.setSize(StoredSize{300, 200, 200});
    CellOptions right;
    right.alignment = 3;
    // The third argument false makes the cell if it is missing, while the two-argument form only
    // looks it up. Fields left alone in CellOptions are written as -1 for precision and decimals,
    // which means that the sheet's defaults apply.
    sheet.model().cell(1, 1, false)->applyOptions(right);
    sheet.model().cell(1, 1)->setFlags(SheetCell::kChanged);
    sheet.model().cell(2, 1, false);   // an empty cell is not written
    sheet.model().storeRowHeight(3, 40);
    sheet.model().storeColumnWidth(2, 90);
    sheet.model().storeRowHeight(100, 41);    // the last row of the grid
    sheet.model().storeColumnWidth(52, 91);   // the last column
    sheet.model().setShowBorder(false);
    // Sizes are written as index and size pairs in rising index order, and only for stored
    // entries: 3 40 and 100 41. The 0 that closes SSOPTS is the hidden border, and the 1 that
    // closes CELL is the changed flag.
    EXPECT_EQ(written(sheet),
              "{SPREADSHEET {ROWHEIGHTS 3 40 100 41 } {COLWIDTHS 2 90 52 91 } "
              "{SSOPTS {CELLOPTS 2 10 4 2 0 0 0 0 }0 }300 200 200 "
              "{CELL 1 1 {CELLOPTS 3 -1 -1 0 0 0 0 0 }1 }}");

    auto back = readBack(written(sheet));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->model().rowHeights().at(100), 41);
    EXPECT_EQ(back->model().columnWidths().at(52), 91);
    EXPECT_EQ(back->model().rowHeights().at(3), 40);
    EXPECT_FALSE(back->model().showBorder());
    SheetCell* c = back->model().cell(1, 1);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->options().alignment, 3);
    EXPECT_TRUE(c->testFlags(SheetCell::kChanged)) << "the flag after the options is the changed flag";
    // The two-argument lookup matters here: with false as third argument it would make the cell
    // and hide whether the record had brought one.
    EXPECT_EQ(back->model().cell(2, 1), nullptr);
}

TEST_F(SheetRecordTest, ACellWithContentWritesItsRecordBeforeTheChangedFlag) {
    TestSheet sheet;
    sheet.setSize(StoredSize{300, 200, 200});
    putExpression(sheet, 2, 3, "x+1;");
    const std::string bytes = written(sheet);
    const std::string cell = "{CELL 2 3 {CELLOPTS 0 -1 -1 0 0 0 0 0 }{R5MATHOBJ ";
    // This must hold before the next search, which starts at the found position.
    ASSERT_NE(bytes.find(cell), std::string::npos) << bytes;
    // The pattern is the end of the content record, the flag 0, the end of the cell and the end of
    // the sheet. It pins the flag behind the content without spelling out how the value is
    // encoded.
    EXPECT_NE(bytes.find("}0 }}", bytes.find(cell)), std::string::npos) << bytes;
    auto back = readBack(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->textAt(2, 3), "x+1;");
    EXPECT_EQ(printedContent(*back, 2, 3), printedContent(sheet, 2, 3));
    EXPECT_FALSE(back->model().cell(2, 3)->testFlags(SheetCell::kChanged));
    int rows = 0, columns = 0;
    // The used extent is not a field of the record; the reader has to derive it from the cell
    // positions, here the single cell in row 2, column 3.
    back->model().usedExtent(rows, columns);
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(columns, 3);
}

TEST_F(SheetRecordTest, ARoundTripGivesTheSameBytes) {
    TestSheet sheet;
    sheet.setSize(StoredSize{410, 230, 230});
    putExpression(sheet, 1, 1, "2;");
    // This cell has input but no value, unlike its neighbours made by putExpression, and mixes a
    // relative with an absolute reference; both must come back as typed.
    sheet.put(1, 2, "~A1+~$B$3;");
    putExpression(sheet, 3, 2, "y^2;");
    CellOptions o;
    o.alignment = 1, o.precision = 20, o.decimals = 2, o.evaluation = 1, o.colourMode = 1;
    o.red = 255, o.green = 128, o.blue = 7;
    sheet.model().cell(3, 2)->applyOptions(o);
    sheet.model().cell(3, 2)->setFlags(SheetCell::kChanged);
    // A cell with options and no content, far from the others, so the round trip also covers a
    // record without a math object.
    sheet.model().cell(7, 9, false)->applyOptions(o);
    CellOptions defaults = sheet.model().defaultOptions();
    defaults.alignment = 3, defaults.decimals = 6;
    sheet.model().setDefaultOptions(defaults);
    sheet.model().storeRowHeight(0, 30);
    sheet.model().storeColumnWidth(7, 120);
    sheet.model().setShowBorder(false);

    const std::string first = written(sheet);
    auto back = readBack(first);
    ASSERT_TRUE(back);
    // Equal bytes show that writer and reader agree, but something the writer dropped would be
    // missing from both strings. The text and options are therefore also compared with what was
    // put in.
    EXPECT_EQ(written(*back), first);
    EXPECT_EQ(back->textAt(1, 2), "~A1+~$B$3;");
    EXPECT_TRUE(back->model().cell(3, 2)->options() == sheet.model().cell(3, 2)->options());
    // A cell read back has its input as the last accepted one: Reject Input keeps it.
    SheetCell* read = back->model().cell(1, 2);
    EXPECT_EQ(read->savedText(), "~A1+~$B$3;");
    read->setInputText("typed");
    read->restoreText();
    EXPECT_EQ(read->inputText(), "~A1+~$B$3;");
}

// ---- fragments ----------------------------------------------------------------------------------

// The sizes move with the rows and columns inserted and deleted before them, and the file keeps
// the moved sizes: a wide column stays wide when a column is inserted in front of it.
TEST_F(SheetRecordTest, SizesMoveWithInsertedAndDeletedRowsAndColumnsAndAreSavedMoved) {
    TestSheet sheet;
    sheet.model().storeColumnWidth(2, 130);
    sheet.model().storeColumnWidth(3, 90);
    sheet.model().storeRowHeight(3, 50);
    sheet.put(1, 2, "1;");
    sheet.put(1, 3, "2;");
    sheet.put(3, 1, "3;");
    // Sizes from the insertion point onwards shift by one: width 130 goes from column 2 to 3,
    // width 90 from 3 to 4, and height 50 from row 3 to 4. The new column and row take the default
    // size.
    ASSERT_TRUE(sheet.editing().insertColumn(2));
    ASSERT_TRUE(sheet.editing().insertRow(2));
    struct Size {
        const char* name;
        // A reference into the sheet's model, so an entry must not outlive the sheet it was built
        // from; the table is made anew in each call of check.
        const GrowableIntArray& sizes;
        int index, expected;
    };
    // Run on the edited sheet and again on the one read back, so that the same six expectations
    // hold in memory and in the file.
    auto check = [](const TestSheet& s, const char* when) {
        SCOPED_TRACE(when);
        const Size expected[] = {
            {"the new column", s.model().columnWidths(), 2, SheetModel::kDefaultColumnWidth},
            {"the wide column, moved", s.model().columnWidths(), 3, 130},
            {"the next column, moved", s.model().columnWidths(), 4, 90},
            {"the new row", s.model().rowHeights(), 2, SheetModel::kDefaultRowHeight},
            {"the tall row's old place", s.model().rowHeights(), 3, SheetModel::kDefaultRowHeight},
            {"the tall row, moved", s.model().rowHeights(), 4, 50},
        };
        for (const Size& e : expected) EXPECT_EQ(e.sizes.at(e.index), e.expected) << e.name;
    };
    check(sheet, "inserted");
    EXPECT_EQ(sheet.textAt(1, 3), "1;");
    std::unique_ptr<TestSheet> back = readBack(written(sheet));
    ASSERT_NE(back, nullptr);
    check(*back, "saved and read back");

    // Deleting what was inserted must bring each size back to its first index.
    ASSERT_TRUE(sheet.editing().deleteColumn(2));
    ASSERT_TRUE(sheet.editing().deleteRow(2));
    EXPECT_EQ(sheet.model().columnWidths().at(2), 130);
    EXPECT_EQ(sheet.model().columnWidths().at(3), 90);
    EXPECT_EQ(sheet.model().rowHeights().at(3), 50);
    // The shift to the left frees the place of the last column, which must hold the default and
    // not a leftover size.
    EXPECT_EQ(sheet.model().columnWidths().at(sheet.grid().columnCount()), SheetModel::kDefaultColumnWidth);
}

TEST_F(SheetRecordTest, ACopyWritesItsBlockAsAFragmentAndAFileNever) {
    TestSheet sheet;
    sheet.setSize(StoredSize{300, 200, 200});
    putExpression(sheet, 1, 1, "a;");
    putExpression(sheet, 2, 2, "b;");
    putExpression(sheet, 3, 3, "c;");   // outside the copied block
    // The copied block is taken from this state: rows 1 to 2 and columns 1 to 2, which leaves out
    // the cell in row 3.
    SheetGridStandIn::State standIn;
    standIn.blockSelected = true;
    standIn.selected = CellBlock{1, 1, 2, 2};
    sheet.standIn().setState(standIn);

    const std::string copy = recordOnly(sheet, 0, 1);
    // The fragment block holds first row, first column, last row, last column, the identity of the
    // source sheet, the cut flag and the mode code. The code is the paste kind plus one, so 1
    // reads back as kind 0 and 2 as kind 1.
    const std::string head = "{SPREADSHEET {SSFRAGMENT 1 1 2 2 " + std::to_string(sheet.sourceIdentity) + " 1 1 }";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(copy.rfind(head, 0), 0u) << copy;
    EXPECT_NE(sheet.sourceIdentity, 0);
    EXPECT_EQ(copy.find("{CELL 3 3"), std::string::npos) << "only the block's cells";
    EXPECT_NE(copy.find("{CELL 2 2"), std::string::npos);
    // A drag codes its mode as 2; another sheet has another identity.
    TestSheet other;
    other.standIn().setState(standIn);
    const std::string drag = recordOnly(other, 1, 0);
    EXPECT_NE(other.sourceIdentity, sheet.sourceIdentity);
    EXPECT_NE(drag.find(" 0 2 }"), std::string::npos) << drag;

    // Read back, the fragment stays with the sheet: code 2 is a drag (mode 1).
    auto fromDrag = readBack(drag);
    ASSERT_TRUE(fromDrag);
    EXPECT_TRUE(fromDrag->fragmentMarker.read);
    EXPECT_EQ(fromDrag->fragmentMarker.pasteKind, 1);
    EXPECT_EQ(fromDrag->fragmentMarker.block.lastColumn, 2);
    EXPECT_EQ(int(fromDrag->fragmentMarker.source), other.sourceIdentity);
    auto fromCopy = readBack(copy);
    ASSERT_TRUE(fromCopy);
    EXPECT_TRUE(fromCopy->fragmentMarker.cut);
    EXPECT_EQ(fromCopy->fragmentMarker.pasteKind, 0);

    // Saving never writes a fragment, not even for a sheet read from one; all cells go.
    const std::string saved = written(*fromCopy, 2);
    EXPECT_EQ(saved.find("{SSFRAGMENT"), std::string::npos) << saved;
    EXPECT_EQ(written(sheet, 2).find("{SSFRAGMENT"), std::string::npos);
    EXPECT_NE(written(sheet, 2).find("{CELL 3 3"), std::string::npos);
}

// The text a copy offers other programs: the copied block as table text, a line per row, tabs
// between the cells' values (a cell without one gives its input, an empty cell nothing); a
// wholly marked sheet gives its used area.  A text export writes nothing.
TEST_F(SheetRecordTest, ACopyOffersItsCellsAsTableText) {
    TestSheet sheet;
    putExpression(sheet, 1, 1, "7;");
    putExpression(sheet, 1, 2, "x^2;");
    sheet.put(2, 2, "~A1+1;");   // typed, not evaluated yet
    putExpression(sheet, 3, 3, "9;");
    // Sets selection and mark, then exports into a string. Plain line feeds and emptied prefixes
    // leave just the cells' text and separators to compare. Mode 0 is a copy and mode 2 a text
    // export.
    auto text = [&](int mode, const CellBlock& selected, int mark = 0) {
        SheetGridStandIn::State standIn;
        standIn.blockSelected = true;
        standIn.selected = selected;
        sheet.standIn().setState(standIn);
        sheet.mark = mark;
        std::ostringstream out;
        KExportWriter writer(&out, 0);
        writer.lineFeedOnly = true;
        writer.prefixes[0] = writer.prefixes[2] = "";
        WalkControl control;
        control.exportWriter = &writer;
        control.writeMode = std::uint8_t(mode);
        sheet.exportText(control);
        return out.str();
    };
    // Three columns give two tabs even when cells are empty: row 1 is 7, x^2 and nothing, row 2 is
    // nothing, ~A1+1 and nothing. Input shown in place of a value loses its closing semicolon. In
    // the marked case the selection at row 5 is ignored and the used area of three by three is
    // written.
    const struct {
        const char* name;
        int mode;
        CellBlock selected;
        int mark;
        const char* text;
    } rows[] = {
        {"a block", 0, {1, 1, 2, 3}, 0, "7\tx^2\t\n\t~A1+1\t\n"},
        {"one cell", 0, {1, 2, 1, 2}, 0, "x^2\n"},
        {"corners in either order", 0, {2, 2, 1, 1}, 0, "7\tx^2\n\t~A1+1\n"},
        {"the whole sheet marked", 0, {5, 5, 5, 5}, 1, "7\tx^2\t\n\t~A1+1\t\n\t\t9\n"},
        {"a text export", 2, {1, 1, 2, 3}, 0, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(text(r.mode, r.selected, r.mark), r.text);
    }
}

// ---- damaged records ----------------------------------------------------------------------------

TEST_F(SheetRecordTest, MisplacedOrMissingBlocksGiveNoSheet) {
    // In turn: size blocks swapped, column widths missing, options missing, a row index without
    // its height, an empty record, and a fragment with nothing behind it. Each breaks the required
    // sequence of blocks, so the reader gives no element at all instead of a sheet with gaps.
    const char* const records[] = {
        "{SPREADSHEET {COLWIDTHS } {ROWHEIGHTS } {SSOPTS {CELLOPTS 2 10 4 2 0 0 0 0 }1 }300 200 200 }",
        "{SPREADSHEET {ROWHEIGHTS } {SSOPTS {CELLOPTS 2 10 4 2 0 0 0 0 }1 }300 200 200 }",
        "{SPREADSHEET {ROWHEIGHTS } {COLWIDTHS } 300 200 200 {CELL 1 1 {CELLOPTS 1 1 1 1 0 0 0 0 }0 }}",
        "{SPREADSHEET {ROWHEIGHTS 1 } {COLWIDTHS } {SSOPTS {CELLOPTS 2 10 4 2 0 0 0 0 }1 }300 200 200 }",
        "{SPREADSHEET }",
        "{SPREADSHEET {SSFRAGMENT 1 1 1 1 0 0 1 }}",
    };
    for (const char* record : records) {
        SCOPED_TRACE(record);
        auto back = readBeforeText(record, nullptr);
        EXPECT_TRUE(back.empty());
    }
}

TEST_F(SheetRecordTest, DamageInsideABlockLosesOnlyTheRestOfThatBlock) {
    const std::string head = "{SPREADSHEET ";
    // An intact cell behind the damage. Its alignment of 1 shows that the reader found its place
    // again; the last brace closes the whole sheet record.
    const std::string cell = "{CELL 4 4 {CELLOPTS 1 -1 -1 0 0 0 0 0 }0 }}";
    struct Row {
        const char* name;
        std::string blocks;
        CellOptions expectedDefaults;
        std::string beforeCells = "";
    };
    // Options are taken field by field until the first bad code. With 1 7 3 9 the first three are
    // kept and the evaluation stays at the sheet default, whereas a bad first code, as in 9 7 3 1,
    // leaves all the defaults standing.
    CellOptions evaluationLost = CellOptions::sheetDefaults();
    evaluationLost.alignment = 1, evaluationLost.precision = 7, evaluationLost.decimals = 3;
    const Row rows[] = {
        {"a bad alignment code keeps the defaults",
         "{ROWHEIGHTS } {COLWIDTHS } {SSOPTS {CELLOPTS 9 7 3 1 0 0 0 0 }1 }", CellOptions::sheetDefaults()},
        {"a bad evaluation code keeps what came before it",
         "{ROWHEIGHTS } {COLWIDTHS } {SSOPTS {CELLOPTS 1 7 3 9 0 0 0 0 }1 }", evaluationLost},
        {"a bad fragment code keeps the sheet",
         "{SSFRAGMENT 1 2 3 4 5 7 1 }" + std::string(kDefaultBlocks),
         CellOptions::sheetDefaults()},
        {"another block after the options is skipped", kDefaultBlocks, CellOptions::sheetDefaults(),
         "{FUTURE 1 {X 2 }3 }{EMPTY} stray "},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto sheet = readBack(head + r.blocks + "300 200 200 " + r.beforeCells + cell);
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->model().defaultOptions() == r.expectedDefaults);
        ASSERT_TRUE(sheet->model().cell(4, 4)) << "the cells after the damage still read";
        EXPECT_EQ(sheet->model().cell(4, 4)->options().alignment, 1);
    }
    // Uses the fragment row by its index, so that row has to stay third in the table. Its numbers
    // 1 2 3 4 are the block, 5 is the source and 7 is the invalid cut flag.
    auto fragment = readBack(head + rows[2].blocks + "300 200 200 " + cell);
    ASSERT_TRUE(fragment);
    EXPECT_TRUE(fragment->fragmentMarker.read);
    EXPECT_EQ(fragment->fragmentMarker.block.lastColumn, 4) << "the block read before the bad flag stays";

    // Inside a cell: after a bad options code the content still reads (a record of another
    // kind before it is passed over), and so does the next cell.
    auto cells = readBack(head + kDefaultBlocks +
                          "300 200 200 {CELL 1 1 {CELLOPTS 2 5 5 8 0 0 0 0 }{TEXT -1 1 \"t\" }{R5MATHOBJ \"q;\" 20 \"6#%\\\"qG\" }1 }"
                          "{CELL 2 1 {CELLOPTS 3 -1 -1 0 0 0 0 0 }1 }}");
    ASSERT_TRUE(cells);
    ASSERT_TRUE(cells->model().cell(1, 1));
    // The evaluation code 8 ends the options early, but the precision in front of it was already
    // taken.
    EXPECT_EQ(cells->model().cell(1, 1)->options().precision, 5);
    EXPECT_EQ(cells->textAt(1, 1), "q;");
    EXPECT_TRUE(cells->model().cell(1, 1)->testFlags(SheetCell::kChanged));
    ASSERT_TRUE(cells->model().cell(2, 1));
    EXPECT_EQ(cells->model().cell(2, 1)->options().alignment, 3);

    // A value that cannot be read (a bare word, a broken encoding, none) loses the value only:
    // the cell keeps its input, its changed flag, and the cells after it read.
    for (const char* value : {"NULL ", "\"@@\" ", ""}) {
        SCOPED_TRACE(value);
        // The value stands after the input and a number inside the math record, so each variant
        // damages only that last part. The second cell has an intact value and shows that reading
        // goes on normally.
        auto kept = readBack(head + kDefaultBlocks + "300 200 200 {CELL 1 1 {CELLOPTS 0 -1 -1 0 0 0 0 0 }{R5MATHOBJ \"q;\" 20 " +
                             value + "}1 }{CELL 2 1 {CELLOPTS 0 -1 -1 0 0 0 0 0 }{R5MATHOBJ \"r;\" 20 \"6#%\\\"rG\" }0 }}");
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->textAt(1, 1), "q;");
        // The input survives without a value, which is how a cell looks before it is evaluated.
        EXPECT_EQ(printedContent(*kept, 1, 1), "<none>");
        EXPECT_TRUE(kept->model().cell(1, 1)->testFlags(SheetCell::kChanged));
        EXPECT_EQ(kept->textAt(2, 1), "r;");
        EXPECT_EQ(printedContent(*kept, 2, 1), "r");
    }
}

TEST_F(SheetRecordTest, PositionsAndSizesOutsideTheLimitsArePassedOver) {
    // Among the row heights, the first two pairs have an impossible index and the next two an
    // impossible height; only 4 33 is usable. Of the widths only 3 44 is. The first three cells
    // lie at row 0, column -2 and row 70000, so just the one at row 2, column 2 may be made.
    const std::string record =
        "{SPREADSHEET {ROWHEIGHTS 2000000000 30 -1 30 5 -7 6 2000000000 4 33 } "
        "{COLWIDTHS 70000 80 3 44 } {SSOPTS {CELLOPTS 2 10 4 2 0 0 0 0 }1 }300 200 200 "
        "{CELL 0 5 {CELLOPTS 1 -1 -1 0 0 0 0 0 }{R5MATHOBJ \"a;\" 20 \"6#%\\\"aG\" }1 }"
        "{CELL 5 -2 {CELLOPTS 1 -1 -1 0 0 0 0 0 }1 }"
        "{CELL 70000 1 {CELLOPTS 1 -1 -1 0 0 0 0 0 }1 }"
        "{CELL 2 2 {CELLOPTS 1 -1 -1 0 0 0 0 0 }1 }}";
    auto sheet = readBack(record);
    ASSERT_TRUE(sheet);
    // A large index taken at face value would enlarge the array to reach it, so the bounds check
    // has to come before storing.
    EXPECT_EQ(sheet->model().rowHeights().count(), SheetModel::kInitialSizeEntries) << "no array grew";
    EXPECT_EQ(sheet->model().columnWidths().count(), SheetModel::kInitialSizeEntries);
    EXPECT_EQ(sheet->model().rowHeights().at(4), 33) << "the pairs after a bad one still read";
    // Rows 5 and 6 had valid indexes but bad heights, so they keep the default of 25.
    EXPECT_EQ(sheet->model().rowHeights().at(5), 25);
    EXPECT_EQ(sheet->model().rowHeights().at(6), 25);
    EXPECT_EQ(sheet->model().columnWidths().at(3), 44);
    EXPECT_EQ(sheet->model().cellCount(), 1);
    ASSERT_TRUE(sheet->model().cell(2, 2));
    int rows = 0, columns = 0;
    sheet->model().usedExtent(rows, columns);
    // Cells that are passed over must not widen the used extent either: the one at row 0, column 5
    // would have made it five columns.
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(columns, 2);
}

TEST_F(SheetRecordTest, WithoutAFactoryTheRecordIsSkipped) {
    // The record below is well formed, so the missing maker alone explains the empty result. The
    // table is shared, so a maker has to be registered again before any later test reads a sheet.
    worksheetTagTable.registerSpreadsheetMaker(nullptr);
    auto back = readBeforeText(std::string("{SPREADSHEET ") + kDefaultBlocks + "300 200 200 }", nullptr);
    EXPECT_TRUE(back.empty());
}

}  // namespace

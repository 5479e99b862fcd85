// The representations a copy of some of a spreadsheet's cells carries: the matrix (or the one
// cell's expression), the execution groups, the record with its fragment and the math
// elements, in that order.
#include <gtest/gtest.h>

#include <string>

#include "document/elements/math/KAlgeb.h"
#include "document/exec/ExecutionGroup.h"
#include "tests/document/elements/sheet/sheet_record_fixture.h"

namespace {

using sheetfakes::TestSheet;

// ---- copy representations -----------------------------------------------------------------------

class SheetCopyTest : public sheetrecord::Fixture {
protected:
    // The base fixture must be set up first; the execution group readers are added on top because
    // a copied block also carries its cells as execution groups.
    void SetUp() override {
        Fixture::SetUp();
        registerExecutionGroupReaders();
    }
    // Replaces the whole grid state, so nothing of an earlier selection survives. The active cell
    // is the block's first corner as given, even when that corner is the bottom right one.
    void select(TestSheet& sheet, CellBlock block) {
        SheetGridStandIn::State standIn;
        standIn.blockSelected = true;
        standIn.selected = block;
        standIn.activeRow = block.firstRow, standIn.activeColumn = block.firstColumn;
        sheet.standIn().setState(standIn);
    }
    // Expected bytes come from a real MathElement in the result style, so a comparison fails on a
    // difference in style as well as in expression.
    static std::string mathRecord(const DagWord* expression) {
        MathElement math(expression, MathElement::kResultStyleIndex);
        return flat(textfixture::recordOf(math));
    }
    // The temporary KAlgeb lives until the return expression is complete, so its expression stays
    // valid while mathRecord writes it.
    static std::string parsedRecord(const char* text) { return mathRecord(KAlgeb(text).expression()); }
    // Runs the matrix step alone, without the groups, record and math elements that a full copy
    // appends.
    static std::string matrixRep(TestSheet& sheet) {
        KWorksheetWriter writer;
        WalkControl control;
        control.writer = &writer;
        control.writeMode = 0;
        SheetRecord(sheet).writeMatrixRep(control);
        return flat(writer.getBuffer());
    }
    static int count(const std::string& text, const std::string& what) {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
};

TEST_F(SheetCopyTest, TheFirstRepresentationIsTheCellOrTheBlocksMatrix) {
    TestSheet sheet;
    putExpression(sheet, 1, 1, "x;");
    putExpression(sheet, 1, 2, "y;");
    sheet.put(2, 1, "");   // content without a text
    putExpression(sheet, 2, 2, "z;");
    putExpression(sheet, 5, 5, "w^2;");

    select(sheet, CellBlock{5, 5, 5, 5});
    EXPECT_EQ(matrixRep(sheet), mathRecord(parse_text("w^2;"))) << "a single cell is its own expression";
    select(sheet, CellBlock{1, 1, 2, 2});
    EXPECT_EQ(matrixRep(sheet), parsedRecord("MATRIX([[x, y], [0, z]])"));
    select(sheet, CellBlock{2, 2, 1, 1});
    EXPECT_EQ(matrixRep(sheet), parsedRecord("MATRIX([[x, y], [0, z]])")) << "corners in either order";
    // Rows 7 to 8 and columns 7 to 9 give two rows of three zeros: the block sets the matrix's
    // shape, not its content.
    select(sheet, CellBlock{7, 7, 8, 9});
    EXPECT_EQ(matrixRep(sheet), parsedRecord("MATRIX([[0, 0, 0], [0, 0, 0]])")) << "a block without content";
    sheet.standIn().setState(SheetGridStandIn::State{});
    EXPECT_EQ(matrixRep(sheet), "") << "no block and no active cell: nothing stands for the copy";
}

TEST_F(SheetCopyTest, ACopyWritesItsFourRepresentationsInOrder) {
    TestSheet sheet;
    sheet.setSize(StoredSize{300, 200, 200});
    putExpression(sheet, 1, 1, "a;");
    // Cell (2,2) is filled before (2,1), so the expected order a, c, b can only come from walking
    // the grid, not from the order of entry.
    putExpression(sheet, 2, 2, "b;");
    putExpression(sheet, 2, 1, "c;");
    putExpression(sheet, 9, 9, "d;");   // outside the block
    sheet.model().cell(1, 2, false);            // a cell without content
    select(sheet, CellBlock{1, 1, 2, 2});
    const std::string bytes = written(sheet, 0, 0);

    const std::size_t groups = bytes.find("{NEWREP {EXCHG");
    const std::size_t record = bytes.find("{NEWREP {SPREADSHEET {SSFRAGMENT 1 1 2 2 ");
    // The search starts at the record, and its leading brace is the one that closes the record's
    // representation.
    const std::size_t maths = bytes.find("}{NEWREP {XPPMATH", record);
    // rfind at position 0 tests for a prefix: the matrix comes first, with no NEWREP wrapper
    // before it.
    ASSERT_EQ(bytes.rfind(parsedRecord("MATRIX([[a, 0], [c, b]])"), 0), 0u) << bytes;
    ASSERT_NE(groups, std::string::npos) << bytes;
    ASSERT_NE(record, std::string::npos) << bytes;
    ASSERT_NE(maths, std::string::npos) << bytes;
    EXPECT_LT(groups, record);
    const std::string groupPart = bytes.substr(groups, record - groups);
    EXPECT_EQ(count(groupPart, "{EXCHG"), 3) << "one group per cell with content in the block";
    const std::string mathPart = bytes.substr(maths);
    // mathPart runs to the end of the output, so equality also proves that nothing follows the
    // closing brace.
    EXPECT_EQ(mathPart, "}{NEWREP " + mathRecord(parse_text("a;")) + mathRecord(parse_text("c;")) + mathRecord(parse_text("b;")) + "}")
        << "row by row";

    // A wholly marked sheet writes its record alone, the whole grid as the fragment.
    sheet.mark = 1;
    const std::string whole = written(sheet, 1, 1);
    EXPECT_EQ(whole.rfind("{SPREADSHEET {SSFRAGMENT 1 1 100 52 ", 0), 0u) << whole;
    // Cell (9,9) lies outside the block that is still selected, so finding it shows that the mark
    // overrides the selection.
    EXPECT_NE(whole.find("{CELL 9 9"), std::string::npos);
}

}  // namespace

// A block of cells cut to the clipboard and pasted back, through the record the copy writes and
// reads back: the pasted sheet names its source by the identity written into its fragment, so
// the sheet it came from recognises itself and takes the references into the block along.
#include "tests/document/elements/sheet/sheet_record_fixture.h"

namespace {

using namespace sheetrecord;

class SheetPasteSourceTest : public Fixture {};

TEST_F(SheetPasteSourceTest, ACutBlockReadBackIsPastedAsAMoveOnlyIntoItsOwnSheet) {
    auto prepare = [](TestSheet& s) {
        s.put(1, 1, "5;");
        s.put(2, 1, "~A1*2;");
        s.put(5, 5, "~A1+~A2;");   // outside the block, pointing into it
        SheetGridStandIn::State standIn;
        standIn.blockSelected = true;
        standIn.selected = CellBlock{1, 1, 2, 1};
        s.standIn().setState(standIn);
    };
    TestSheet sheet, stranger;
    prepare(sheet);
    prepare(stranger);
    std::unique_ptr<TestSheet> cut = readBack(recordOnly(sheet, 0, 1));
    ASSERT_TRUE(cut);
    ASSERT_TRUE(cut->fragmentMarker.read);
    ASSERT_TRUE(cut->fragmentMarker.cut);

    for (TestSheet* target : {&sheet, &stranger}) {
        const bool own = target == &sheet;
        SCOPED_TRACE(own ? "its own sheet" : "another sheet");
        SheetGridStandIn::State at;
        at.activeRow = 3, at.activeColumn = 2;   // B3
        target->standIn().setState(at);
        ASSERT_TRUE(target->editing().pasteSheet(*cut));
        EXPECT_EQ(target->textAt(3, 2), "5;");
        EXPECT_EQ(target->textAt(4, 2), "~B3*2;");
        EXPECT_EQ(target->textAt(5, 5), own ? "~B3+~B4;" : "~A1+~A2;")
            << "only the sheet the block was cut from takes its references along";
    }
}

}  // namespace

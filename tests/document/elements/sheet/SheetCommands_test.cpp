// The spreadsheet's context menu and Fill items, a new sheet's first size and the displayed
// decimals a cell hands its content, at the model level (a sheet without a grid control).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "document/elements/math/NamedMathElement.h"
#include "document/tree/CommandId.h"
#include "platform/gui/Menu.h"
#include "tests/document/elements/sheet/sheet_fakes.h"
#include "tests/document/elements/common/text_fixture.h"

namespace {

using sheetfakes::TestSheet;
using namespace textfixture;

class SheetCommandsTest : public TextFixture {
protected:
    void SetUp() override {
        TextFixture::SetUp();
        sheet = new TestSheet;
        para = paragraph({sheet});
    }
    void select(int r0, int c0, int r1, int c1) { sheet->grid().selectBlock(CellBlock{r0, c0, r1, c1}); }

    TestSheet* sheet = nullptr;
    ParagraphElement* para = nullptr;
};

std::uint16_t id(CommandId c) { return static_cast<std::uint16_t>(itemOf(c)); }

// ---- the context menu ---------------------------------------------------------------------------

// A menu bar whose item 3100 opens the Spreadsheet pop-up (Show Border, and the Fill pop-up
// inside it), as the program's resources build them.
struct SpreadsheetMenus {
    Menu bar;
    PopupMenu sheetPopup, fill;
    SpreadsheetMenus() {
        bar.insertItem(id(CommandId::SpreadsheetMenu), String("~Spreadsheet"));
        bar.setPopupMenu(id(CommandId::SpreadsheetMenu), &sheetPopup);
        sheetPopup.insertItem(id(CommandId::EvaluateSelection), String("~Evaluate Selection"));
        sheetPopup.insertItem(id(CommandId::SpreadsheetBorder), String("Show ~Border"), MIB_CHECKABLE);
        sheetPopup.insertItem(3350, String("~Fill"));
        sheetPopup.setPopupMenu(3350, &fill);
        for (CommandId c : {CommandId::FillDown, CommandId::FillRight, CommandId::FillUp, CommandId::FillLeft,
                            CommandId::FillDetailed})
            fill.insertItem(id(c), String("item"));
    }
    std::vector<int> enabledFills() const {
        std::vector<int> ids;
        for (std::uint16_t pos = 0; pos < fill.getItemCount(); ++pos)
            if (fill.isItemEnabled(fill.getItemId(pos))) ids.push_back(fill.getItemId(pos));
        return ids;
    }
};

TEST_F(SheetCommandsTest, TheContextMenuIsTheSpreadsheetPopupWithTheSheetsState) {
    SpreadsheetMenus menus;
    EXPECT_EQ(SheetRegion::spreadsheetPopup(&menus.bar), &menus.sheetPopup) << "item 3100's pop-up";
    EXPECT_EQ(SheetRegion::spreadsheetPopup(&menus.sheetPopup), &menus.sheetPopup) << "the pop-up itself";
    EXPECT_EQ(SheetRegion::spreadsheetPopup(nullptr), nullptr);

    // Given the bar or the pop-up itself, the pop-up is set up: Show Border from the sheet, the
    // Fill items from the selected block.
    for (bool viaBar : {true, false}) {
        SCOPED_TRACE(viaBar);
        sheet->model().setShowBorder(viaBar);
        select(2, 2, 4, 2);
        sheet->prepareMenu(viaBar ? &menus.bar : static_cast<Menu*>(&menus.sheetPopup), 0);
        EXPECT_EQ(menus.sheetPopup.isItemChecked(id(CommandId::SpreadsheetBorder)), viaBar);
        EXPECT_EQ(menus.enabledFills(), (std::vector<int>{3352, 3351, 3355})) << "down, up, detailed";
        select(3, 3, 3, 3);
        sheet->prepareMenu(viaBar ? &menus.bar : static_cast<Menu*>(&menus.sheetPopup), 0);
        EXPECT_EQ(menus.enabledFills(), std::vector<int>{}) << "one cell fills nowhere";
    }
    sheet->prepareMenu(nullptr, 0);   // no menu: nothing happens
}

// Each Fill item stands for its direction; Detailed for any of them; other ids for none.
TEST_F(SheetCommandsTest, TheFillItemsStandForTheirDirections) {
    const struct {
        CommandId item;
        int direction;
    } rows[] = {{CommandId::FillDown, 1}, {CommandId::FillRight, 2}, {CommandId::FillUp, 4}, {CommandId::FillLeft, 8},
                {CommandId::FillDetailed, 0}, {CommandId::SpreadsheetBorder, 0}};
    for (const auto& r : rows) EXPECT_EQ(SheetRegion::fillDirectionOfItem(r.item), r.direction);
    // Without a selected block or active cell nothing can be filled.
    sheet->grid().selectBlock(CellBlock{-1, -1, -1, -1});
    for (const auto& r : rows) EXPECT_FALSE(sheet->canFillItem(r.item));
}

// ---- the first extent ------------------------------------------------------------------------------

TEST_F(SheetCommandsTest, TheFirstExtentIsHalfTheParagraphByHalfTheUsableHeight) {
    layoutAt(400);
    ASSERT_GT(para->contentWidth(), 0);
    const struct {
        int zoomNumerator, zoomDenominator;
        int scale;   // the points are the pixels times this, halved
    } rows[] = {{1, 1, 2}, {2, 1, 1}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.zoomNumerator);
        view->setZoom(r.zoomNumerator, r.zoomDenominator);
        ASSERT_TRUE(sheet->defaultExtent());
        EXPECT_TRUE(sheet->isSized());
        EXPECT_EQ(sheet->storedWidth(), para->contentWidth() / 2 * r.scale / 2);
        EXPECT_EQ(sheet->storedHeight(), view->geometry().availableHeight() / 2 * r.scale / 2);
        EXPECT_EQ(sheet->storedExtra(), sheet->storedHeight()) << "the baseline is the height";
    }
}

TEST_F(SheetCommandsTest, WithoutAWorksheetWindowTheFirstExtentIsNotSet) {
    auto* alone = new TestSheet;
    std::unique_ptr<Element> owner(alone);
    EXPECT_FALSE(alone->defaultExtent());
    EXPECT_FALSE(alone->isSized());
}

// ---- displayed decimals ------------------------------------------------------------------------------

// The cell's effective decimals (its own, else the sheet's) go to its content for one layout;
// unset decimals, a missing cell or a cell without content give nothing.
TEST_F(SheetCommandsTest, TheEffectiveDecimalsGoToTheContentForItsNextLayout) {
    const struct {
        const char* name;
        int own;            // the cell's own decimals
        int sheetDefault;   // the sheet's
        bool content;
        bool applied;
        int digits;
    } rows[] = {
        {"own", 2, 4, true, true, 2},
        {"own zero", 0, 4, true, true, 0},
        {"inherited", CellOptions::kInheritDigits, 4, true, true, 4},
        {"unset everywhere", CellOptions::kInheritDigits, CellOptions::kInheritDigits, true, false, -1},
        {"no content", 2, 4, false, false, -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CellOptions defaults = CellOptions::sheetDefaults();
        defaults.decimals = r.sheetDefault;
        sheet->model().setDefaultOptions(defaults);
        sheet->editing().clearCell(2, 3, true, true);
        SheetCell* c = sheet->model().cell(2, 3, false);
        ASSERT_NE(c, nullptr);
        CellOptions own = c->options();
        own.decimals = r.own;
        c->applyOptions(own);
        if (r.content) sheet->put(2, 3, "1.23456;");
        EXPECT_EQ(sheet->applyDisplayDecimals(2, 3), r.applied);
        if (r.content) {
            EXPECT_EQ(c->content()->mathLayout().displayDigits(), r.digits);
        }
    }
    EXPECT_FALSE(sheet->applyDisplayDecimals(9, 9)) << "no cell there";
    EXPECT_EQ(sheet->model().cell(9, 9), nullptr) << "and none is made";
}

}  // namespace

// The spreadsheet's menus in a worksheet window: the Fill pop-up's items follow the selected
// block's fill directions through the menu adaptor; a right press on the grid shows the
// Spreadsheet pop-up, whose chosen item runs once on the sheet; Row Height, Column Width and
// Fill Detailed ask the program's dialogs; a new sheet takes its first size from the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTableView>

#include <string>
#include <vector>

#include "app/KMenuRules.h"
#include "app/KWorksheetMenuWindow.h"
#include "app/dialogs/KSheetCommandDialogs.h"
#include "document/tree/DocumentHost.h"
#include "app/program_resources.h"
#include "document/elements/sheet/KD_SpreadSheet.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/tree/DocumentView.h"
#include "document/tree/CommandId.h"
#include "document/tree/EditCommand.h"
#include "document/tree/ElementTree.h"
#include "document/tree/ViewCaret.h"
#include "platform/gui/Menu.h"
#include "platform/gui/Resource.h"
#include "tests/app/dialogs/scripted_dialogs.h"
#include "tests/app/menu_rules_doubles.h"
#include "tests/app/worksheet_window_fixture.h"

namespace {

using namespace worksheet_window_test;
using namespace menu_rules_doubles;

class SheetMenuWindowTest : public WorksheetWindowFixture {
protected:
    // The menus and dialogs come from the program's resources.
    void SetUp() override {
        WorksheetWindowFixture::SetUp();
        ASSERT_TRUE(loadProgramResources());
    }
    KD_SpreadSheet* insertSheet() {
        reopen(worksheetOf({"a"}));
        EXPECT_TRUE(window->executeAction(EditCommand(EditAction::InsertSpreadsheet)));
        window->document()->setActiveView(window->view(), 400, nullptr);
        QCoreApplication::processEvents();
        return dynamic_cast<KD_SpreadSheet*>(window->caret()->element());
    }
    // The items of the program's Fill pop-up that the menu rules enable for the window now.
    Ids enabledFillItems() {
        KWorksheetMenuWindow menuWindow;
        menuWindow.attach(window);
        FrameDouble frame;
        frame.window = &menuWindow;
        KMenuRules rules(frame);
        Menu fill(ResId(3350));
        rules.updateMenu(&fill);
        Ids ids;
        for (std::uint16_t pos = 0; pos < fill.getItemCount(); ++pos)
            if (const std::uint16_t id = fill.getItemId(pos); id && fill.isItemEnabled(id)) ids.push_back(id);
        return ids;
    }
    // A right press (and release) on the grid at the centre of a cell, as the hand makes it.
    static void rightPressOnCell(KD_SpreadSheet& sheet, int row, int column) {
        SSRect rc;
        ASSERT_TRUE(SSGetCellRect(sheet.control(), column, row, &rc));
        auto* table = static_cast<QTableView*>(grid_native_handle(sheet.control()));
        const QPoint at(int((rc.left + rc.right) / 2), int((rc.top + rc.bottom) / 2));
        QWidget* child = table->childAt(at);
        ASSERT_NE(child, nullptr);
        const QPoint local = child->mapFrom(table, at);
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton;
            QMouseEvent e(type, QPointF(local), QPointF(child->mapToGlobal(local)), Qt::RightButton, held, Qt::NoModifier);
            QCoreApplication::sendEvent(child, &e);
        }
    }
    static void chooseFromPopup(int item) {
        gui::test::Step choose;
        choose.kind = gui::test::Step::ChooseMenuItem;
        choose.answer = item;
        gui::test::setScript({choose});
    }
};

// The Fill pop-up: Down and Up when the block spans rows, Right and Left when it spans columns,
// Detailed when it spans either; nothing for one cell or outside a sheet.
TEST_F(SheetMenuWindowTest, TheFillItemsAreEnabledExactlyInTheBlocksFillDirections) {
    KD_SpreadSheet* sheet = insertSheet();
    ASSERT_NE(sheet, nullptr);
    const struct {
        const char* name;
        CellBlock block;
        Ids enabled;   // in the pop-up's order: Down, Right, Up, Left, Detailed
    } rows[] = {
        {"one cell", {2, 2, 2, 2}, {}},
        {"a column", {2, 2, 5, 2}, {3352, 3351, 3355}},
        {"a row", {2, 2, 2, 5}, {3354, 3353, 3355}},
        {"rows and columns", {4, 4, 2, 2}, {3352, 3354, 3351, 3353, 3355}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(sheet->setSelectedBlock(r.block));
        EXPECT_EQ(enabledFillItems(), r.enabled);
    }
    window->caret()->setPosition(firstCaretStop(*window->document()->root()->firstChild()), 0);
    EXPECT_EQ(enabledFillItems(), Ids{}) << "no sheet at the caret";
}

// The right press leaves the grid's selection as it was, the sheet takes the caret and the
// window shows the Spreadsheet pop-up; the chosen item runs once, and a Fill item the block
// cannot take is not offered.
TEST_F(SheetMenuWindowTest, ARightPressOnTheGridShowsTheSpreadsheetPopup) {
    KD_SpreadSheet* sheet = insertSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->control());
    sheet->cellContent(1, 1, false);
    sheet->model().cell(1, 1)->setInputText("5;");
    sheet->model().extendUsedArea(1, 1);
    ASSERT_TRUE(sheet->setSelectedBlock(CellBlock{1, 1, 1, 1}));
    // Move the caret away: the press brings it back to the sheet.
    window->caret()->setPosition(firstCaretStop(*window->document()->root()->firstChild()), 0);

    chooseFromPopup(3252);   // Row > Insert
    rightPressOnCell(*sheet, 3, 2);
    EXPECT_EQ(gui::test::takeFailures(), std::vector<std::string>{});
    EXPECT_EQ(window->caret()->element(), sheet);
    int row = 0, column = 0;
    ASSERT_TRUE(sheet->grid().activePosition(row, column));
    EXPECT_EQ(row, 1) << "the press did not move the active cell";
    EXPECT_EQ(column, 1);
    SheetCell* moved = sheet->model().cell(2, 1);
    ASSERT_NE(moved, nullptr) << "row 1 was inserted once";
    EXPECT_EQ(moved->inputText(), "5;");
    EXPECT_EQ(sheet->model().cell(3, 1), nullptr) << "and not twice";

    // The pop-up shown is the Spreadsheet pop-up of the program's resources.
    Menu* shown = sheet->keptMenu(*sheet);
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(shown->getItemPos(3153), ITEM_NOTFOUND) << "Evaluate Spreadsheet";
    ASSERT_NE(shown->getPopupMenu(3350), nullptr) << "the Fill pop-up inside it";

    // A block down column A: Fill Down is offered and fills; Fill Right is not offered.
    ASSERT_TRUE(sheet->setSelectedBlock(CellBlock{2, 1, 4, 1}));
    chooseFromPopup(3354);
    rightPressOnCell(*sheet, 3, 2);
    const std::vector<std::string> refused = gui::test::takeFailures();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].find("no enabled item 3354"), std::string::npos) << refused[0];
    EXPECT_EQ(sheet->model().cell(2, 2), nullptr);
    chooseFromPopup(3352);
    rightPressOnCell(*sheet, 3, 2);
    EXPECT_EQ(gui::test::takeFailures(), std::vector<std::string>{});
    for (int r : {3, 4}) {
        SCOPED_TRACE(r);
        ASSERT_NE(sheet->model().cell(r, 1), nullptr);
        EXPECT_EQ(sheet->model().cell(r, 1)->inputText(), "5;");
    }
}

// The size commands set every row (column) of the selected block from the dialog's answer, in
// the control and in the store; Fill Detailed fills with the dialog's direction, step and stop
// value.  Cancelled, each changes nothing.
TEST_F(SheetMenuWindowTest, TheSizeAndFillCommandsAskTheProgramsDialogs) {
    // A host with the program's dialogs of these commands.
    struct SheetHost : DocumentHost {
        KSheetCommandDialogs dialogs;
        SheetDialogs* sheetDialogs() override { return &dialogs; }
    } host;
    KD_SpreadSheet* sheet = insertSheet();
    ASSERT_NE(sheet, nullptr);
    window->document()->setHost(&host);
    ASSERT_TRUE(sheet->control());
    const auto rowHeight = [&](int row) {
        long h = 0;
        EXPECT_TRUE(SSGetRowHeight(sheet->control(), row, &h));
        return h;
    };
    const auto columnWidth = [&](int column) {
        long w = 0;
        EXPECT_TRUE(SSGetColumnWidth(sheet->control(), column, &w));
        return w;
    };

    ASSERT_TRUE(sheet->setSelectedBlock(CellBlock{2, 1, 4, 2}));
    gui::test::setScript({scripted::cancel()});
    window->commands().dispatch(CommandId::RowHeight);
    EXPECT_EQ(rowHeight(3), 25) << "cancelled";
    gui::test::setScript({scripted::type(100, "40", "NumericField"), scripted::click("OKButton", 1)});
    window->commands().dispatch(CommandId::RowHeight);
    for (int row = 1; row <= 5; ++row) {
        SCOPED_TRACE(row);
        const int expected = row >= 2 && row <= 4 ? 40 : 25;
        EXPECT_EQ(rowHeight(row), expected);
        EXPECT_EQ(sheet->model().rowHeights().at(row), expected);
    }

    ASSERT_TRUE(sheet->setSelectedBlock(CellBlock{1, 2, 1, 3}));
    gui::test::setScript({scripted::type(100, "90", "NumericField"), scripted::click("OKButton", 1)});
    window->commands().dispatch(CommandId::ColumnWidth);
    for (int column = 1; column <= 4; ++column) {
        SCOPED_TRACE(column);
        const int expected = column == 2 || column == 3 ? 90 : 65;
        EXPECT_EQ(columnWidth(column), expected);
        EXPECT_EQ(sheet->model().columnWidths().at(column), expected);
    }

    sheet->cellContent(1, 1, false);
    sheet->model().cell(1, 1)->setInputText("1;");
    ASSERT_TRUE(sheet->setSelectedBlock(CellBlock{1, 1, 5, 1}));
    gui::test::setScript({scripted::cancel()});
    window->commands().dispatch(CommandId::FillDetailed);
    EXPECT_EQ(sheet->model().cell(2, 1), nullptr) << "cancelled";
    gui::test::setScript({scripted::click("RadioButton", 103), scripted::type(105, "2"), scripted::type(106, "6"),
                          scripted::click("OKButton", 1)});
    window->commands().dispatch(CommandId::FillDetailed);
    const char* expected[] = {"1;", "3;", "5;"};
    for (int row = 1; row <= 3; ++row) {
        SCOPED_TRACE(row);
        ASSERT_NE(sheet->model().cell(row, 1), nullptr);
        EXPECT_EQ(sheet->model().cell(row, 1)->inputText(), expected[row - 1]);
    }
    for (int row : {4, 5}) EXPECT_TRUE(sheet->model().cell(row, 1) == nullptr || sheet->model().cell(row, 1)->inputText().empty()) << row;
    EXPECT_EQ(gui::test::takeFailures(), std::vector<std::string>{});
    window->document()->setHost(nullptr);
}

// Insert Spreadsheet: the new sheet is half as wide as its paragraph offers and half as high as
// the window's usable height.
TEST_F(SheetMenuWindowTest, ANewSheetTakesHalfTheParagraphAndHalfTheWindow) {
    KD_SpreadSheet* sheet = insertSheet();
    ASSERT_NE(sheet, nullptr);
    auto* paragraph = dynamic_cast<ParagraphElement*>(sheet->parent());
    ASSERT_NE(paragraph, nullptr);
    DocumentView* view = window->view();
    ASSERT_EQ(view->zoomNumerator(), view->zoomDenominator());
    ASSERT_EQ(view->geometry().unitsPerPointNumerator(), view->geometry().unitsPerPointDenominator());
    ASSERT_GT(paragraph->contentWidth(), 0);
    EXPECT_EQ(sheet->storedWidth(), paragraph->contentWidth() / 2);
    EXPECT_EQ(sheet->storedHeight(), view->geometry().availableHeight() / 2);
}

}  // namespace

// The spreadsheet in a worksheet window: Insert Spreadsheet makes a sheet with its grid and the
// caret on it; the Spreadsheet menu follows the sheet at the caret; the window answers the
// sheet's requests (the grid's parent, its background, the input line of context bar 7).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/KMenuRules.h"
#include "app/KWorksheetApp.h"
#include "app/KWorksheetMenuWindow.h"
#include "document/elements/WindowEmbedding.h"
#include "document/elements/sheet/KD_SpreadSheet.h"
#include "document/tree/EditCommand.h"
#include "document/tree/ElementTree.h"
#include "document/tree/ViewCaret.h"
#include "platform/gui/Clipboard.h"
#include "tests/app/menu_rules_doubles.h"
#include "tests/app/worksheet_window_fixture.h"

namespace {

using namespace worksheet_window_test;
using namespace menu_rules_doubles;

class SheetWindowTest : public WorksheetWindowFixture {
protected:
    KD_SpreadSheet* insertSheet() {
        EXPECT_TRUE(window->executeAction(EditCommand(EditAction::InsertSpreadsheet)));
        window->document()->setActiveView(window->view(), 400, nullptr);
        return dynamic_cast<KD_SpreadSheet*>(window->caret()->element());
    }
};

TEST_F(SheetWindowTest, InsertSpreadsheetPutsAGridInANewGroupWithTheCaretOnIt) {
    reopen(worksheetOf({"a"}));
    KD_SpreadSheet* sheet = insertSheet();
    ASSERT_NE(sheet, nullptr);
    Element* paragraph = sheet->parent();
    ASSERT_NE(paragraph, nullptr);
    EXPECT_EQ(paragraph->elementKind(), KIND_PARAGRAPH);
    ASSERT_NE(paragraph->parent(), nullptr);
    EXPECT_EQ(paragraph->parent()->elementKind(), KIND_GROUP);
    ASSERT_TRUE(sheet->control());
    EXPECT_EQ(SSGetRowCount(sheet->control()), 100);
    EXPECT_EQ(SSGetColumnCount(sheet->control()), 52);
    // The window's background (white) is the sheet colour, kept in the options.
    EXPECT_EQ(sheet->model().defaultOptions().colourMode, 1);
    EXPECT_EQ(sheet->sheetColour(), 0xFFFFFF);
}

TEST_F(SheetWindowTest, TheSpreadsheetMenuFollowsTheSheetAtTheCaret) {
    reopen(worksheetOf({"a"}));
    KD_SpreadSheet* sheet = insertSheet();
    ASSERT_NE(sheet, nullptr);
    sheet->cellContent(1, 1, false);
    sheet->model().cell(1, 1)->setInputText("3;");
    ASSERT_TRUE(sheet->setSelectedBlock(CellBlock{1, 1, 2, 2}));
    for (bool border : {true, false}) {
        SCOPED_TRACE(border);
        sheet->setBorder(border);
        KWorksheetMenuWindow menuWindow;
        menuWindow.attach(window);
        ASSERT_NE(menuWindow.spreadsheet(), nullptr);
        FrameDouble frame;
        frame.window = &menuWindow;
        KMenuRules rules(frame);
        frame.updateAll(rules);
        const Ids expected = {3102, 3103, 3104, 3105, 3106, 3107, 3152, 3153};
        EXPECT_EQ(frame.enabled(3150), expected);
        EXPECT_EQ(frame.checked(3150), border ? Ids{3102} : Ids{});
        EXPECT_TRUE(frame.spreadsheetMode);
    }
    // A block without input: no block value (3106).
    ASSERT_TRUE(sheet->setSelectedBlock(CellBlock{5, 5, 6, 6}));
    {
        KWorksheetMenuWindow menuWindow;
        menuWindow.attach(window);
        FrameDouble frame;
        frame.window = &menuWindow;
        KMenuRules rules(frame);
        frame.updateAll(rules);
        EXPECT_EQ(frame.enabled(3150), (Ids{3102, 3103, 3104, 3105, 3107, 3152, 3153}));
    }
    // Outside the sheet the menu has no sheet to ask.
    window->caret()->setPosition(firstCaretStop(*window->document()->root()->firstChild()), 0);
    KWorksheetMenuWindow menuWindow;
    menuWindow.attach(window);
    EXPECT_EQ(menuWindow.spreadsheet(), nullptr);
}

// Cells go to other programs as table text beside the worksheet format, and table text from
// other programs pasted on a cell fills the cells from there, evaluated as typed inputs are.
TEST_F(SheetWindowTest, CellsTravelAsTableTextBothWays) {
    reopen(worksheetOf({"a"}));
    KD_SpreadSheet* sheet = insertSheet();
    ASSERT_NE(sheet, nullptr);
    const struct {
        int row, column;
        const char* input;
    } cells[] = {{1, 1, "1;"}, {1, 2, "x;"}, {2, 2, "~A1+1;"}};
    for (const auto& c : cells) {
        sheet->cellContent(c.row, c.column, false);
        sheet->model().cell(c.row, c.column)->setInputText(c.input);
    }
    ASSERT_TRUE(sheet->setSelectedBlock(CellBlock{1, 1, 2, 2}));
    Clipboard::clear();
    ASSERT_TRUE(window->executeAction(EditAction::Copy));
    EXPECT_TRUE(Clipboard::hasFormat(worksheetClipboardFormat)) << "the cells for a worksheet";
    EXPECT_EQ(Clipboard::pasteString().str(), "1\tx\n\t~A1+1\n");

    // A cut copies the same and clears the cells, in one undo step.
    Clipboard::clear();
    ASSERT_TRUE(window->executeAction(EditAction::Cut));
    EXPECT_EQ(Clipboard::pasteString().str(), "1\tx\n\t~A1+1\n");
    for (const auto& c : cells) EXPECT_EQ(sheet->model().cell(c.row, c.column)->inputText(), "") << c.input;
    ASSERT_TRUE(window->executeAction(EditAction::Undo));
    sheet = dynamic_cast<KD_SpreadSheet*>(window->caret()->element());
    ASSERT_NE(sheet, nullptr);
    for (const auto& c : cells) EXPECT_EQ(sheet->model().cell(c.row, c.column)->inputText(), c.input);

    Clipboard::clear();
    ASSERT_TRUE(Clipboard::copyString(String("5\t6\r\n7\t~C4*2\r\n")));
    ASSERT_TRUE(sheet->setSelectedBlock(CellBlock{4, 3, 4, 3}));
    ASSERT_TRUE(window->executeAction(EditAction::Paste));
    auto* pasted = dynamic_cast<KD_SpreadSheet*>(window->caret()->element());
    ASSERT_NE(pasted, nullptr);
    const struct {
        int row, column;
        const char* input;
    } expected[] = {{4, 3, "5"}, {4, 4, "6"}, {5, 3, "7"}, {5, 4, "~C4*2"}};
    for (const auto& e : expected) {
        SheetCell* cell = pasted->model().cell(e.row, e.column);
        ASSERT_NE(cell, nullptr) << e.row << "," << e.column;
        EXPECT_EQ(cell->inputText(), e.input) << e.row << "," << e.column;
    }
}

TEST_F(SheetWindowTest, TheWindowAnswersTheSheetsRequests) {
    ElementWindow* target = window->elementWindow();
    WindowEmbedding* embedding = target->embedding();
    WindowBars* bars = target->bars();
    ASSERT_NE(embedding, nullptr);
    ASSERT_NE(bars, nullptr);
    EXPECT_EQ(embedding->guiWindow(), window);
    std::uint32_t rgb = 0;
    ASSERT_TRUE(embedding->backgroundColour(rgb));
    EXPECT_EQ(rgb, 0xFFFFFFu);
    // Without the main frame there is no bar 7 to hold the input.
    std::string text = "unchanged";
    EXPECT_FALSE(bars->sheetInputText(text));
    EXPECT_EQ(text, "unchanged");
}

}  // namespace

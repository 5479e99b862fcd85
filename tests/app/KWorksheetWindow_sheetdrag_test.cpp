// Dragging a spreadsheet's block in a worksheet window, along the program's whole road: a press
// on the selected block's border starts the window's drag, which copies the block into the drag
// data; the drop on a sheet's grid offers the dragged data to the sheet and drops the block at
// the cell under the pointer, through the window's drop, which pastes it.  The drag runs as test
// mode scripts it: while it runs, the test drops on a grid as the user's release would.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTableView>

#include <memory>
#include <string>

#include "app/KWorksheetWindow.h"
#include "document/edit/UndoHistory.h"
#include "document/elements/sheet/KD_SpreadSheet.h"
#include "document/elements/WorksheetFragment.h"
#include "document/exec/WorksheetFile.h"
#include "document/styles/WorksheetTagTable.h"
#include "document/tree/EditCommand.h"
#include "document/tree/ViewCaret.h"
#include "tests/app/worksheet_window_fixture.h"

namespace {

using namespace worksheet_window_test;

// The grid point at the middle of a cell, and that point for the grid's viewport.
QPoint cellMiddle(SSHandle grid, int row, int column) {
    SSRect r;
    EXPECT_TRUE(SSGetCellRect(grid, column, row, &r));
    return QPoint(int(r.left + r.right) / 2, int(r.top + r.bottom) / 2);
}
QTableView* tableOf(SSHandle grid) { return static_cast<QTableView*>(grid_native_handle(grid)); }
QPoint toViewport(SSHandle grid, QPoint gridPoint) {
    QTableView* t = tableOf(grid);
    return t->viewport()->mapFrom(t, gridPoint);
}

// The drop the test makes while the scripted drag runs.
struct PendingDrop {
    SSHandle grid;
    int row = 0, column = 0;
    bool copy = false;
    int dropped = 0;
};
PendingDrop pendingDrop;

void dropWhileDragging(const std::string& what, const std::string&) {
    if (what != "drag" || !pendingDrop.grid) return;
    const SSHandle grid = pendingDrop.grid;
    pendingDrop.grid = SSHandle{};
    QMimeData data;
    const QPoint at = toViewport(grid, cellMiddle(grid, pendingDrop.row, pendingDrop.column));
    QWidget* viewport = tableOf(grid)->viewport();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    if (!enter.isAccepted()) return;
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                    pendingDrop.copy ? Qt::ControlModifier : Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
    if (drop.isAccepted()) ++pendingDrop.dropped;
}

class SheetDragWindowTest : public WorksheetWindowFixture {
protected:
    void SetUp() override {
        WorksheetWindowFixture::SetUp();
        registerWorksheetReaders();   // the drag data is read back as worksheet records
        savedFactory_ = worksheetTagTable.spreadsheetMaker();
        worksheetTagTable.registerSpreadsheetMaker(&makeSpreadsheetElement);
        gui::test::setModalHook(&dropWhileDragging);
        reopen(worksheetOf({"a"}));
        window->setSizePixel(Size(900, 900));
        pendingDrop = PendingDrop{};
    }
    void TearDown() override {
        gui::test::setModalHook(nullptr);
        KWindowTransfer::DragRecord& drag = KWindowTransfer::dragRecord();
        drag.fragment.reset();
        drag.source = drag.target = nullptr;
        worksheetTagTable.registerSpreadsheetMaker(savedFactory_);
        WorksheetWindowFixture::TearDown();
    }
    // A new sheet at the caret, 400 x 260 points, with its grid placed in the window.
    KD_SpreadSheet* insertSheet(KWorksheetWindow* in = nullptr) {
        in = in ? in : window;
        EXPECT_TRUE(in->executeAction(EditCommand(EditAction::InsertSpreadsheet)));
        auto* sheet = dynamic_cast<KD_SpreadSheet*>(in->caret()->element());
        if (sheet) sheet->setSize(StoredSize{400, 260, 0});
        place(in);
        return sheet;
    }
    void place(KWorksheetWindow* in = nullptr) {
        in = in ? in : window;
        in->relayoutAll();
        in->document()->placeChildWindows();
        QCoreApplication::processEvents();
    }
    // The worksheet's sheets, in order (undo puts copies in their places).
    std::vector<KD_SpreadSheet*> sheets(KWorksheetWindow* in = nullptr) {
        std::vector<KD_SpreadSheet*> out;
        collect((in ? in : window)->document()->root(), out);
        return out;
    }
    static void collect(Element* e, std::vector<KD_SpreadSheet*>& out) {
        if (auto* s = dynamic_cast<KD_SpreadSheet*>(e)) out.push_back(s);
        for (int i = 0; e && i < e->childCount(); ++i) collect(e->childAt(i), out);
    }
    static void put(KD_SpreadSheet& s, int row, int column, const char* text) {
        s.cellContent(row, column, false);
        s.model().cell(row, column)->setInputText(text);
    }
    // The user presses on the left border of the source's selected block (3 pixels inside) and
    // releases over the cell of the target's grid.
    void dragBlock(KD_SpreadSheet& source, KD_SpreadSheet& target, int row, int column, bool copy) {
        pendingDrop.grid = target.control();
        pendingDrop.row = row, pendingDrop.column = column;
        pendingDrop.copy = copy;
        pendingDrop.dropped = 0;
        gui::test::Step end;   // the drag ends after the test's drop, without a drop of its own
        end.kind = gui::test::Step::CancelDialog;
        gui::test::setScript({end});
        // The user's clicks that selected the block gave the grid the keyboard focus.
        grid_set_focus(source.control());
        CellBlock block;
        ASSERT_TRUE(source.grid().selectedBlock(block));
        ElementRect first;
        ASSERT_TRUE(source.grid().cellRectangle(block.firstRow, block.firstColumn, first));
        const QPoint at = toViewport(source.control(), QPoint(first.x + 3, first.y + first.height / 2));
        QWidget* w = tableOf(source.control())->viewport();
        const Qt::KeyboardModifiers mods = copy ? Qt::ControlModifier : Qt::NoModifier;
        QMouseEvent down(QEvent::MouseButtonPress, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton,
                         Qt::LeftButton, mods);
        QCoreApplication::sendEvent(w, &down);
        EXPECT_EQ(pendingDrop.dropped, 1) << "the drop on the grid was taken";
        EXPECT_TRUE(gui::test::takeFailures().empty());
    }
    UndoHistory* history() { return window->document()->undoHistory(); }

    SpreadsheetMakerFn savedFactory_ = nullptr;
};

TEST_F(SheetDragWindowTest, AMoveWithinTheSheetClearsTheSourceAndOneUndoGivesItBack) {
    KD_SpreadSheet* sheet = insertSheet();
    ASSERT_NE(sheet, nullptr);
    put(*sheet, 1, 1, "1;");
    put(*sheet, 2, 1, "~A1+1;");
    put(*sheet, 1, 2, "7;");
    ASSERT_TRUE(sheet->setSelectedBlock(CellBlock{1, 1, 2, 1}));
    const int before = history()->cursor();

    dragBlock(*sheet, *sheet, 3, 3, false);
    ASSERT_EQ(sheets().size(), 1u);
    KD_SpreadSheet& s = *sheets()[0];
    EXPECT_EQ(s.model().cell(1, 1) ? s.model().cell(1, 1)->inputText() : "", "") << "the source was cleared";
    EXPECT_EQ(s.model().cell(2, 1) ? s.model().cell(2, 1)->inputText() : "", "");
    ASSERT_NE(s.model().cell(3, 3), nullptr);
    EXPECT_EQ(s.model().cell(3, 3)->inputText(), "1;");
    ASSERT_NE(s.model().cell(4, 3), nullptr);
    EXPECT_EQ(s.model().cell(4, 3)->inputText(), "~C3+1;") << "a dragged block's references move with it";
    EXPECT_EQ(s.model().cell(1, 2)->inputText(), "7;") << "cells beside the block stay";
    EXPECT_EQ(window->document()->root()->childCount(), 2) << "nothing went into the worksheet's text";
    EXPECT_FALSE(s.drag().dragGroupOpen());
    EXPECT_EQ(history()->nesting(), 0);
    ASSERT_EQ(history()->cursor(), before + 1) << "one group";

    KString text;
    ASSERT_TRUE(history()->undoMenuText(text));
    EXPECT_STREQ(text.text(), "Drag and Drop");
    history()->undo(window->caret());
    place();
    ASSERT_EQ(sheets().size(), 1u);
    KD_SpreadSheet& back = *sheets()[0];
    EXPECT_EQ(back.model().cell(1, 1)->inputText(), "1;");
    EXPECT_EQ(back.model().cell(2, 1)->inputText(), "~A1+1;");
    EXPECT_EQ(back.model().cell(3, 3), nullptr);
}

TEST_F(SheetDragWindowTest, ADropFromAnotherSheetLeavesTheSourceAndACopyLeavesItToo) {
    KD_SpreadSheet* from = insertSheet();
    ASSERT_NE(from, nullptr);
    KD_SpreadSheet* to = insertSheet();
    ASSERT_NE(to, nullptr);
    ASSERT_NE(from, to);
    put(*from, 1, 1, "1;");
    put(*from, 2, 1, "2;");
    ASSERT_TRUE(from->setSelectedBlock(CellBlock{1, 1, 2, 1}));

    dragBlock(*from, *to, 2, 2, false);
    std::vector<KD_SpreadSheet*> all = sheets();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->model().cell(1, 1)->inputText(), "1;") << "a move from another sheet leaves the source";
    EXPECT_EQ(all[0]->model().cell(2, 1)->inputText(), "2;");
    ASSERT_NE(all[1]->model().cell(2, 2), nullptr);
    EXPECT_EQ(all[1]->model().cell(2, 2)->inputText(), "1;");
    EXPECT_EQ(all[1]->model().cell(3, 2)->inputText(), "2;");
    EXPECT_EQ(history()->nesting(), 0);

    // Within one sheet, a copy (Ctrl held) leaves the source as well.
    KD_SpreadSheet& target = *all[1];
    ASSERT_TRUE(target.setSelectedBlock(CellBlock{2, 2, 3, 2}));
    dragBlock(target, target, 5, 4, true);
    all = sheets();
    EXPECT_EQ(all[1]->model().cell(2, 2)->inputText(), "1;");
    ASSERT_NE(all[1]->model().cell(6, 4), nullptr);
    EXPECT_EQ(all[1]->model().cell(6, 4)->inputText(), "2;");
}

TEST_F(SheetDragWindowTest, ADropThatStartsNoRunClosesItsGroupAndOneUndoRestoresTheSheet) {
    KD_SpreadSheet* from = insertSheet();
    KD_SpreadSheet* to = insertSheet();
    ASSERT_TRUE(from && to);
    // The dropped cell's reference moves with it, to F6, which refers back to C3: the paste
    // finds a circular reference and evaluates nothing.
    put(*from, 1, 1, "~D4;");
    put(*to, 6, 6, "~C3;");
    ASSERT_TRUE(from->setSelectedBlock(CellBlock{1, 1, 1, 1}));
    const int before = history()->cursor();

    dragBlock(*from, *to, 3, 3, false);
    std::vector<KD_SpreadSheet*> all = sheets();
    ASSERT_EQ(all.size(), 2u);
    ASSERT_NE(all[1]->model().cell(3, 3), nullptr);
    EXPECT_EQ(all[1]->model().cell(3, 3)->inputText(), "~F6;");
    EXPECT_FALSE(all[1]->drag().dragGroupOpen()) << "the drop closed its bracket";
    EXPECT_EQ(history()->nesting(), 0) << "and its group";
    ASSERT_EQ(history()->cursor(), before + 1);

    history()->undo(window->caret());
    place();
    all = sheets();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1]->model().cell(3, 3), nullptr) << "one undo gives the sheet back";
    EXPECT_EQ(all[1]->model().cell(6, 6)->inputText(), "~C3;");
    EXPECT_EQ(history()->nesting(), 0);
}

TEST_F(SheetDragWindowTest, ABlockDroppedOnASheetOfAnotherWindowIsCopiedAndUndoneThere) {
    KD_SpreadSheet* from = insertSheet();
    ASSERT_NE(from, nullptr);
    KWorksheetWindow* other = openAnother(worksheetOf({"b"}));
    other->setSizePixel(Size(900, 900));
    KD_SpreadSheet* to = insertSheet(other);
    ASSERT_NE(to, nullptr);
    put(*from, 1, 1, "3;");
    ASSERT_TRUE(from->setSelectedBlock(CellBlock{1, 1, 1, 1}));

    dragBlock(*from, *to, 2, 2, false);
    ASSERT_EQ(sheets().size(), 1u);
    EXPECT_EQ(sheets()[0]->model().cell(1, 1)->inputText(), "3;");
    ASSERT_EQ(sheets(other).size(), 1u);
    ASSERT_NE(sheets(other)[0]->model().cell(2, 2), nullptr);
    EXPECT_EQ(sheets(other)[0]->model().cell(2, 2)->inputText(), "3;");
    UndoHistory* otherHistory = other->document()->undoHistory();
    EXPECT_EQ(history()->nesting(), 0);
    EXPECT_EQ(otherHistory->nesting(), 0);

    otherHistory->undo(other->caret());
    place(other);
    ASSERT_EQ(sheets(other).size(), 1u);
    EXPECT_EQ(sheets(other)[0]->model().cell(2, 2), nullptr);
    EXPECT_EQ(sheets()[0]->model().cell(1, 1)->inputText(), "3;");
}

}  // namespace

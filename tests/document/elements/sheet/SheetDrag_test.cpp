// Dragging a spreadsheet's selected block on the real grid control (offscreen): which points of
// the control lie on the block's border, and a press there starting the window's drag (a copy
// with Ctrl) instead of reaching the grid; the dragged data offered to the sheet.
#include "document/elements/sheet/KD_SpreadSheet.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QTableView>

#include <functional>
#include <vector>

#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/TextElement.h"
#include "document/elements/WindowEmbedding.h"
#include "document/elements/WorksheetFragment.h"
#include "platform/gui/Window.h"
#include "tests/document/elements/common/LayoutFakes.h"

namespace {

// A worksheet window whose GUI window parents the grid; drags are recorded, not run.
class DragWindow : public RecordingWindow, public WindowDrag, public WindowEmbedding {
public:
    DragWindow(Document* doc, FixedView* v) : RecordingWindow(doc, v), gui(nullptr, WB_FRAME) {
        gui.setSizePixel(Size(900, 700));
        gui.show();
    }
    // The drag facet can be withdrawn (a window that runs no drags).
    WindowDrag* drag() override { return hasDrag ? this : nullptr; }
    WindowEmbedding* embedding() override { return this; }
    void* nativeHandle() override { return gui.getNativeHandle(); }
    Window* guiWindow() override { return &gui; }
    bool startDrag(bool copy) override {
        drags.push_back(copy);
        return true;
    }
    WorksheetFragment* dragData() override { return carried; }
    void bringToTop() override { ++tops; }

    WorkWindow gui;
    std::vector<bool> drags;   // the copy flag of each drag started
    WorksheetFragment* carried = nullptr;
    int tops = 0;
    bool hasDrag = true;
};

class SheetDragTest : public LayoutFixture {
protected:
    void SetUp() override {
        LayoutFixture::SetUp();
        dragWindow = new DragWindow(doc, view.get());
        window.reset(dragWindow);
        view->window = window.get();
        sheet = new KD_SpreadSheet;
        // Sized as a saved sheet is, so that columns A to F and rows 1 to 8 show whatever a new
        // sheet's first size in this small window would be.
        sheet->setSize(StoredSize{480, 300, 0});
        paragraph(0, {sheet});
        layoutAt(600);
        QCoreApplication::processEvents();
        ASSERT_TRUE(sheet->control());
        // The block B2:D4.
        ASSERT_TRUE(sheet->setSelectedBlock(CellBlock{2, 2, 4, 4}));
    }
    void TearDown() override {
        LayoutFixture::TearDown();
        QCoreApplication::processEvents();
    }
    ElementRect rectOf(int row, int column) {
        ElementRect r;
        EXPECT_TRUE(sheet->grid().cellRectangle(row, column, r));
        return r;
    }
    // A left press at a point of the grid, as the user's.
    void press(QPoint gridPoint, Qt::KeyboardModifiers modifiers) {
        auto* table = static_cast<QTableView*>(grid_native_handle(sheet->control()));
        const QPoint p = gridPoint - QPoint(table->verticalHeader()->width(), table->horizontalHeader()->height());
        QWidget* w = table->viewport();
        QMouseEvent down(QEvent::MouseButtonPress, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton,
                         Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(w, &down);
        QMouseEvent up(QEvent::MouseButtonRelease, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton,
                       Qt::NoButton, modifiers);
        QCoreApplication::sendEvent(w, &up);
    }

    DragWindow* dragWindow = nullptr;
    KD_SpreadSheet* sheet = nullptr;
};

TEST_F(SheetDragTest, PointsWithinFourPixelsInsideTheBlocksBorderAreOnIt) {
    const ElementRect b3 = rectOf(3, 2), c3 = rectOf(3, 3), d3 = rectOf(3, 4), c2 = rectOf(2, 3), c4 = rectOf(4, 3);
    const int middleY = b3.y + b3.height / 2;
    const int middleX = c3.x + c3.width / 2;
    struct Case {
        const char* what;
        int x, y;
        bool onBorder;
    } cases[] = {
        {"3 pixels inside the left edge", b3.x + 3, middleY, true},
        {"4 pixels inside the left edge", b3.x + 4, middleY, true},
        {"5 pixels inside the left edge", b3.x + 5, middleY, false},
        {"on the left edge", b3.x, middleY, true},
        {"3 pixels inside the right edge", d3.x + d3.width - 1 - 3, middleY, true},
        {"5 pixels inside the right edge", d3.x + d3.width - 1 - 5, middleY, false},
        {"2 pixels below the top edge", middleX, c2.y + 2, true},
        {"6 pixels below the top edge", middleX, c2.y + 6, false},
        {"2 pixels above the bottom edge", middleX, c4.y + c4.height - 1 - 2, true},
        {"inside the middle cell", middleX, c3.y + c3.height / 2, false},
        {"3 pixels outside the left edge", b3.x - 3, middleY, false},
        {"the middle cell's left edge", c3.x + 1, middleY, false},
    };
    for (const Case& c : cases) EXPECT_EQ(sheet->drag().isOnSelectionBorder(c.x, c.y), c.onBorder) << c.what;

    // Without a selected block the active cell alone is the block.
    ASSERT_TRUE(sheet->setSelectedBlock(CellBlock{-1, -1, -1, -1}));
    int row = -1, column = -1;
    ASSERT_TRUE(sheet->grid().activePosition(row, column));
    const ElementRect active = rectOf(row, column);
    EXPECT_TRUE(sheet->drag().isOnSelectionBorder(active.x + 3, active.y + active.height / 2));
    EXPECT_FALSE(sheet->drag().isOnSelectionBorder(b3.x + 3, middleY)) << "B3 is no longer selected";
}

TEST_F(SheetDragTest, ACellThatHoldsSomethingShowsTheBlocksTintLikeAnEmptyOne) {
    // The user sees the block he is about to drag: the grid tints its cells, and a cell with an
    // input keeps that tint when its own drawing is played over it.
    SheetCell* c3 = sheet->model().cell(3, 3, false);
    ASSERT_TRUE(c3);
    c3->setInputText("x;");
    auto* table = static_cast<QTableView*>(grid_native_handle(sheet->control()));
    table->viewport()->update();
    QCoreApplication::processEvents();
    const QImage shown = table->grab().toImage();
    const ElementRect filled = rectOf(3, 3), empty = rectOf(4, 3), outside = rectOf(6, 6);
    const QRgb tint = shown.pixel(empty.x + 2, empty.y + 2);
    EXPECT_NE(tint, shown.pixel(outside.x + 2, outside.y + 2)) << "the empty cells of the block are tinted";
    EXPECT_EQ(shown.pixel(filled.x + 2, filled.y + 2), tint) << "C3 is tinted as C4 is";
}

TEST_F(SheetDragTest, APressOnTheBorderStartsTheWindowsDragAndTheGridKeepsItsBlock) {
    const ElementRect b3 = rectOf(3, 2);
    const QPoint onBorder(b3.x + 3, b3.y + b3.height / 2);
    press(onBorder, Qt::NoModifier);
    press(onBorder, Qt::ControlModifier);
    EXPECT_EQ(dragWindow->drags, (std::vector<bool>{false, true})) << "a move, then a copy with Ctrl";
    EXPECT_FALSE(sheet->drag().isDragSource()) << "the flag is set only while the drag runs";
    CellBlock block;
    ASSERT_TRUE(sheet->grid().selectedBlock(block));
    EXPECT_EQ(block.firstRow, 2);
    EXPECT_EQ(block.lastColumn, 4) << "the press did not reach the grid";
    EXPECT_EQ(window->caret()->element(), sheet) << "the sheet took the caret";

    // Five pixels inside is a press on the cell: the grid makes it the active cell.
    press(QPoint(b3.x + 5, b3.y + b3.height / 2), Qt::NoModifier);
    EXPECT_EQ(dragWindow->drags.size(), 2u);
    int row = -1, column = -1;
    ASSERT_TRUE(sheet->grid().activePosition(row, column));
    EXPECT_EQ(row, 3);
    EXPECT_EQ(column, 2);
}

TEST_F(SheetDragTest, TheDraggedFragmentIsOfferedToTheSheet) {
    // Nothing dragged: nothing to take, but the window comes to the top.
    EXPECT_EQ(sheet->hookDraggedData(), 0);
    EXPECT_EQ(dragWindow->tops, 1);
    // A fragment of one spreadsheet is taken; a text is not.
    WorksheetFragment sheetRow;
    sheetRow.appendRow();
    sheetRow.appendToLastRow(new KD_SpreadSheet);
    dragWindow->carried = &sheetRow;
    EXPECT_EQ(sheet->hookDraggedData(), 1);
    WorksheetFragment textRow;
    textRow.appendRow();
    auto* p = new ParagraphElement(0, nullptr);
    p->insertChild(new TextElement(-1, "words"), nullptr, kInsertAfter);
    textRow.appendToLastRow(p);
    dragWindow->carried = &textRow;
    EXPECT_EQ(sheet->hookDraggedData(), 0);
    dragWindow->carried = nullptr;
}

TEST_F(SheetDragTest, ADropFromOutsideTheProgramChangesNothing) {
    // A file dragged from another program carries no worksheet fragment.
    EXPECT_EQ(sheet->hookDrop(100, 100, 6, 6, true), 0);
    EXPECT_FALSE(sheet->drag().dragGroupOpen());
    CellBlock block;
    ASSERT_TRUE(sheet->grid().selectedBlock(block));
    EXPECT_EQ(block.firstRow, 2) << "the selection stays";
    EXPECT_EQ(block.lastRow, 4);
}

// A window without the drag facet: a press on the border starts no drag, a drag over the sheet
// offers nothing and a drop is refused, also while another window's drag carries a sheet.
TEST_F(SheetDragTest, AWindowWithoutTheDragFacetRunsNoDragAndTakesNoDrop) {
    WorksheetFragment sheetRow;
    sheetRow.appendRow();
    sheetRow.appendToLastRow(new KD_SpreadSheet);
    dragWindow->carried = &sheetRow;
    dragWindow->hasDrag = false;
    const ElementRect b3 = rectOf(3, 2);
    const struct {
        const char* what;
        std::function<int()> act;
    } cases[] = {
        {"border press", [&] {
             press(QPoint(b3.x + 3, b3.y + b3.height / 2), Qt::NoModifier);
             return int(dragWindow->drags.size());
         }},
        {"dragged data", [&] { return int(sheet->hookDraggedData()); }},
        {"drop", [&] { return int(sheet->hookDrop(100, 100, 6, 6, true)); }},
    };
    for (const auto& c : cases) EXPECT_EQ(c.act(), 0) << c.what;
    EXPECT_EQ(dragWindow->tops, 0) << "the window is not brought to the top";
    EXPECT_FALSE(sheet->drag().isDragSource());
    EXPECT_FALSE(sheet->drag().dragGroupOpen());
    dragWindow->carried = nullptr;
}

}  // namespace

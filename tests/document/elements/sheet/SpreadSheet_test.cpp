// The spreadsheet element on the real grid control (offscreen): the control's set-up (over a
// recording double of the set-up calls and over the grid itself), the filter hook's keys and
// characters, the notifications, sizes in sheet units, the scale change, and the element's
// commands, caret rectangle, fragments and destruction.
#include "document/elements/sheet/KD_SpreadSheet.h"
// Before Qt, whose emit macro would rename the writer's member.
#include "document/records/KWorksheetWriter.h"

#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QTableView>

#include <memory>
#include <string>
#include <vector>

#include "document/edit/UndoHistory.h"
#include "document/elements/math/MathElement.h"
#include "document/elements/math/NamedMathElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/sheet/PictureSheetCell.h"
#include "document/styles/WorksheetTagTable.h"
#include "document/elements/sheet/SpreadGridCalls.h"
#include "document/elements/text/TextElement.h"
#include "document/elements/WindowEmbedding.h"
#include "document/elements/WorksheetFragment.h"
#include "document/tree/DocumentHost.h"
#include "platform/gui/Window.h"
#include "tests/document/RecordingHost.h"
#include "tests/document/elements/common/LayoutFakes.h"
#include "tests/document/elements/common/text_fixture.h"
#include "tovu/parse_driver.h"
#include "util/messages.h"

namespace {

// The worksheet window of the tests: a real GUI window parents the grid; the input line and
// the requests are recorded.
class SheetWindow : public RecordingWindow, public WindowEmbedding {
public:
    WindowEmbedding* embedding() override { return this; }
    SheetWindow(Document* doc, FixedView* v) : RecordingWindow(doc, v), gui(nullptr, WB_FRAME) {
        gui.setSizePixel(Size(900, 700));
        gui.show();
    }
    void* nativeHandle() override { return gui.getNativeHandle(); }
    Window* guiWindow() override { return &gui; }
    bool backgroundColour(std::uint32_t& rgb) override {
        rgb = background;
        return true;
    }
    bool sheetInputText(std::string& out) override {
        out = inputLine;
        return true;
    }
    void setSheetInputText(const std::string& text) override { inputLine = text; }
    void refreshCaretState() override { ++caretRefreshes; }
    void leftPressAt(int x, int y) override { presses.push_back({x, y}); }

    WorkWindow gui;
    std::uint32_t background = 0x102030;   // 0x00RRGGBB
    std::string inputLine;
    int caretRefreshes = 0;
    std::vector<ElementPoint> presses;
};

class SheetTest : public LayoutFixture {
protected:
    void TearDown() override {
        SpreadGridCalls::install(nullptr);
        LayoutFixture::TearDown();
        QCoreApplication::processEvents();
    }
    // A sheet alone in a paragraph of a document with a worksheet window, laid out (which makes
    // the control); `prepare` runs on the sheet before that.
    KD_SpreadSheet& place(const std::function<void(KD_SpreadSheet&)>& prepare = {}) {
        if (!window) {
            sheetWindow = new SheetWindow(doc, view.get());
            window.reset(sheetWindow);
            view->window = window.get();
        }
        auto* sheet = new KD_SpreadSheet;
        if (prepare) prepare(*sheet);
        paragraph(0, {sheet});
        layoutAt(600);
        QCoreApplication::processEvents();
        return *sheet;
    }
    static QTableView* table(const KD_SpreadSheet& s) { return static_cast<QTableView*>(grid_native_handle(s.control())); }
    static long controlRowHeight(const KD_SpreadSheet& s, long row) {
        long h = 0;
        EXPECT_TRUE(SSGetRowHeight(s.control(), row, &h));
        return h;
    }
    static long controlColumnWidth(const KD_SpreadSheet& s, long column) {
        long w = 0;
        EXPECT_TRUE(SSGetColumnWidth(s.control(), column, &w));
        return w;
    }
    static void mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
    static void select(KD_SpreadSheet& s, int row, int column) {
        ASSERT_TRUE(s.setSelectedBlock(CellBlock{row, column, row, column}));
    }
    static DeleteRequest deleting(bool backward, bool beforeTyping) {
        DeleteRequest r;
        r.backward = backward;
        r.beforeTyping = beforeTyping;
        return r;
    }

    SheetWindow* sheetWindow = nullptr;
};

// ---- creation ------------------------------------------------------------------------------------

// Watches the set-up calls and forwards them to the grid.
class RecordingCalls : public SpreadGridCalls {
public:
    std::vector<std::string> calls;
    void add(const std::string& s) { calls.push_back(s); }
    static std::string n(long v) { return std::to_string(v); }

    SSHandle create(void* parent, long x, long y, long w, long h, int id) override {
        add("create " + n(x) + " " + n(y) + " " + n(w) + " " + n(h) + (parent ? " parent" : " none"));
        lastId = id;
        return SpreadGridCalls::create(parent, x, y, w, h, id);
    }
    void setUserData(SSHandle g, void* data) override {
        add(data ? "userData sheet" : "userData none");
        SpreadGridCalls::setUserData(g, data);
    }
    void setHook(SSHandle g, SSHook* hook) override {
        add(hook ? "hook set" : "hook none");
        SpreadGridCalls::setHook(g, hook);
    }
    void destroy(SSHandle g) override {
        add("destroy");
        SpreadGridCalls::destroy(g);
    }
    bool setCreationFlag(SSHandle g, long f) override { return add("creationFlag " + n(f)), SpreadGridCalls::setCreationFlag(g, f); }
    bool setRowCount(SSHandle g, long v) override { return add("rowCount " + n(v)), SpreadGridCalls::setRowCount(g, v); }
    bool setColumnCount(SSHandle g, long v) override {
        return add("columnCount " + n(v)), SpreadGridCalls::setColumnCount(g, v);
    }
    bool initCellTypeRecord(SSHandle g, SSCellTypeRecord* r, long style) override {
        return add("initCellType " + n(style)), SpreadGridCalls::initCellTypeRecord(g, r, style);
    }
    bool applyCellType(SSHandle g, long c, long r, const SSCellTypeRecord* t) override {
        return add("applyCellType " + n(c) + " " + n(r)), SpreadGridCalls::applyCellType(g, c, r, t);
    }
    bool setNotifyProc(SSHandle g, SSNotifyProc p) override {
        return add(p ? "notifyProc set" : "notifyProc none"), SpreadGridCalls::setNotifyProc(g, p);
    }
    bool setBoolOption(SSHandle g, int o, bool on) override {
        return add("option " + n(o) + " " + n(on)), SpreadGridCalls::setBoolOption(g, o, on);
    }
    bool setInitialMode(SSHandle g, long m) override { return add("initialMode " + n(m)), SpreadGridCalls::setInitialMode(g, m); }
    uint16_t setUnitMode(SSHandle g, uint16_t m) override { return add("unitMode " + n(m)), SpreadGridCalls::setUnitMode(g, m); }
    bool setRowHeight(SSHandle g, long r, long h) override {
        return add("rowHeight " + n(r) + " " + n(h)), SpreadGridCalls::setRowHeight(g, r, h);
    }
    bool setColumnWidth(SSHandle g, long c, long w) override {
        return add("columnWidth " + n(c) + " " + n(w)), SpreadGridCalls::setColumnWidth(g, c, w);
    }
    bool setBackColorStyle(SSHandle g, long s) override {
        return add("backColorStyle " + n(s)), SpreadGridCalls::setBackColorStyle(g, s);
    }
    bool setBlockColor(SSHandle g, long c1, long r1, long c2, long r2, long bg, long fg) override {
        add("blockColor " + n(c1) + " " + n(r1) + " " + n(c2) + " " + n(r2) + " " + n(bg) + " " + n(fg));
        return SpreadGridCalls::setBlockColor(g, c1, r1, c2, r2, bg, fg);
    }
    bool setCellColor(SSHandle g, long c, long r, long bg, long fg) override {
        add("cellColor " + n(c) + " " + n(r) + " " + n(bg) + " " + n(fg));
        return SpreadGridCalls::setCellColor(g, c, r, bg, fg);
    }
    int lastId = 0;
};

TEST_F(SheetTest, TheControlIsSetUpInItsStepsAndTornDownWithoutCallbacks) {
    RecordingCalls rec;
    SpreadGridCalls::install(&rec);
    KD_SpreadSheet& sheet = place([](KD_SpreadSheet& s) {
        s.model().storeColumnWidth(2, 80);
        CellOptions red;
        red.colourMode = 1, red.red = 255;
        s.applyCellOptions(3, 4, red);
    });
    ASSERT_TRUE(sheet.control());
    const ElementExtent inner = sheet.innerSize();
    std::vector<std::string> expected = {
        "create 0 0 " + std::to_string(inner.width) + " " + std::to_string(inner.height) + " parent",
        "creationFlag 0", "hook set", "rowCount 100", "columnCount 52", "initCellType 0", "applyCellType -1 -1",
        "notifyProc set", "option 10 0", "option 11 0", "option 21 1", "option 18 1", "initialMode 2",
        "unitMode 2", "rowHeight -1 25", "backColorStyle 1",
        // the window's background 0x102030 as 0x00BBGGRR
        "blockColor 0 0 -1 -1 " + std::to_string(0x302010) + " -1", "userData sheet"};
    for (int row = 1; row <= 100; ++row) expected.push_back("rowHeight " + std::to_string(row) + " 25");
    for (int column = 1; column <= 52; ++column)
        expected.push_back("columnWidth " + std::to_string(column) + (column == 2 ? " 80" : " 65"));
    expected.push_back("option 3 1");
    expected.push_back("option 4 1");
    // The refresh of the stored cells colours each one, then the cells of a colour of their own
    // are coloured.
    expected.push_back("cellColor 4 3 255 -1");
    expected.push_back("cellColor 4 3 255 -1");
    EXPECT_EQ(rec.calls, expected);
    for (std::size_t i = 0; i < std::max(rec.calls.size(), expected.size()); ++i)
        if (i >= rec.calls.size() || i >= expected.size() || rec.calls[i] != expected[i]) {
            ADD_FAILURE() << "first difference at " << i << ": "
                          << (i < rec.calls.size() ? rec.calls[i] : "<end>") << " / "
                          << (i < expected.size() ? expected[i] : "<end>");
            break;
        }
    EXPECT_TRUE(sheet.ready());
    EXPECT_EQ(grid_child_id(sheet.control()), rec.lastId);
    ASSERT_NE(sheet.childWindow(), nullptr);

    // Going away: the hook and the user data are cleared before the control is destroyed.
    rec.calls.clear();
    SSHandle grid = sheet.control();
    root->destroyChild(root->firstChild());
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"hook none", "userData none", "destroy"}));
    EXPECT_FALSE(grid_is_alive(grid));
}

TEST_F(SheetTest, AFreshControlShowsTheGridInTheWindowsBackgroundKeptInTheOptions) {
    KD_SpreadSheet& sheet = place();
    ASSERT_TRUE(sheet.control());
    EXPECT_EQ(SSGetRowCount(sheet.control()), 100);
    EXPECT_EQ(SSGetColumnCount(sheet.control()), 52);
    for (long row : {1L, 50L, 100L}) EXPECT_EQ(controlRowHeight(sheet, row), 25) << row;
    const CellOptions& o = sheet.model().defaultOptions();
    EXPECT_EQ(o.colourMode, 1);
    EXPECT_EQ(int(o.red), 0x10);
    EXPECT_EQ(int(o.green), 0x20);
    EXPECT_EQ(int(o.blue), 0x30);
    EXPECT_EQ(sheet.sheetColour(), 0x302010);

    // A second sheet gets a control with an id of its own.
    KD_SpreadSheet& second = place();
    ASSERT_TRUE(second.control());
    EXPECT_NE(grid_child_id(second.control()), grid_child_id(sheet.control()));
}

TEST_F(SheetTest, EveryStoredSizeUpToTheCountsReachesTheControlInSheetUnits) {
    view->setZoom(2, 1);
    KD_SpreadSheet& sheet = place([](KD_SpreadSheet& s) {
        s.model().storeRowHeight(100, 40);     // the last row of a new sheet
        s.model().storeColumnWidth(52, 90);    // and its last column
        s.model().storeRowHeight(150, 33);     // beyond the control's rows: not given
    });
    EXPECT_EQ(controlRowHeight(sheet, 100), 80);
    EXPECT_EQ(controlColumnWidth(sheet, 52), 180);
    EXPECT_EQ(controlColumnWidth(sheet, 1), 130);
    // Read back in sheet units: the stored sizes stay as they were.
    sheet.sheetSizes().setRowHeight(100, -1);
    EXPECT_EQ(sheet.model().rowHeights().at(100), 40);

    // A column edge dragged in the header: the new width is stored in sheet units.
    ASSERT_TRUE(sheet.grid().setColumnWidth(3, 100));
    QHeaderView* header = table(sheet)->horizontalHeader();
    QWidget* port = header->viewport();
    const int edge = header->sectionViewportPosition(2) + header->sectionSize(2) - 1;
    mouse(port, QEvent::MouseButtonPress, QPoint(edge, 8), Qt::LeftButton, Qt::LeftButton);
    mouse(port, QEvent::MouseMove, QPoint(edge + 30, 8), Qt::NoButton, Qt::LeftButton);
    mouse(port, QEvent::MouseButtonRelease, QPoint(edge + 30, 8), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(controlColumnWidth(sheet, 3), 130);
    EXPECT_EQ(sheet.model().columnWidths().at(3), 65);

    // Added rows take their stored heights too.
    sheet.addRows(60);
    EXPECT_EQ(sheet.grid().rowCount(), 160);
    sheet.sheetSizes().applyRowHeights();
    EXPECT_EQ(controlRowHeight(sheet, 150), 66);
}

TEST_F(SheetTest, GrowingSetsTheControlOnlyWhenForcedOrLower) {
    KD_SpreadSheet& sheet = place();
    struct Row {
        const char* name;
        int height;
        bool force;
        long expected;
    } rows[] = {
        {"higher grows", 40, false, 40},
        {"lower keeps", 30, false, 40},
        {"lower forced shrinks", 30, true, 30},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(sheet.sheetSizes().growRowHeight(5, r.height, r.force), r.height) << r.name;
        EXPECT_EQ(controlRowHeight(sheet, 5), r.expected) << r.name;
        EXPECT_EQ(sheet.model().rowHeights().at(5), r.expected) << r.name;
        EXPECT_EQ(sheet.sheetSizes().growColumnWidth(5, r.height * 2, r.force), r.height * 2) << r.name;
        EXPECT_EQ(controlColumnWidth(sheet, 5), r.expected * 2) << r.name;
    }
}

// ---- scale change ----------------------------------------------------------------------------------

TEST_F(SheetTest, AScaleChangeResizesEveryRowAndColumnAndIgnoresZeroTerms) {
    KD_SpreadSheet& sheet = place();
    sheet.scaleChanged(0, 1, 2, 1);
    sheet.scaleChanged(1, 1, 2, 0);
    EXPECT_EQ(controlRowHeight(sheet, 1), 25) << "a or d of 0 changes nothing";
    WalkControl control;
    ViewScaleChange change{2, 3, 1, 1};
    control.viewScale = &change;
    sheet.handleNotice(ElementNotice::ViewScaleChanged, control);
    EXPECT_EQ(controlRowHeight(sheet, 1), 37);   // 25 * 3 / 2
    EXPECT_EQ(controlRowHeight(sheet, 100), 37);
    EXPECT_EQ(controlColumnWidth(sheet, 52), 97);   // 65 * 3 / 2
    // Before the control is ready nothing happens.
    KD_SpreadSheet loose;
    loose.scaleChanged(1, 2, 1, 1);
    EXPECT_FALSE(loose.ready());
}

// ---- the hook ----------------------------------------------------------------------------------------

TEST_F(SheetTest, TabStopsAtTheEdgesOfTheControlsColumns) {
    KD_SpreadSheet& sheet = place();
    struct Row {
        const char* name;
        int column;
        bool shift;
        bool passed;
    } rows[] = {
        {"Tab in column 52 stays", 52, false, false},
        {"Shift+Tab in column 1 stays", 1, true, false},
        {"Tab in column 1 moves on", 1, false, true},
        {"Shift+Tab in column 52 moves back", 52, true, true},
    };
    for (const Row& r : rows) {
        select(sheet, 4, r.column);
        EXPECT_EQ(sheet.hookKeyDown(VK_TAB, r.shift, false), r.passed) << r.name;
    }
    sheet.addColumns(3);
    select(sheet, 4, 52);
    EXPECT_TRUE(sheet.hookKeyDown(VK_TAB, false, false)) << "columns were added";
    select(sheet, 4, 55);
    EXPECT_FALSE(sheet.hookKeyDown(VK_TAB, false, false));
    // Through the control: the active cell stays in the last column.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(table(sheet), &tab);
    int row = 0, column = 0;
    ASSERT_TRUE(sheet.grid().activePosition(row, column));
    EXPECT_EQ(column, 55);
}

TEST_F(SheetTest, TypedCharactersGoToTheInputLineAndEnterMarksTheCell) {
    KD_SpreadSheet& sheet = place();
    select(sheet, 2, 3);
    sheet.cellContent(2, 3, false);
    SheetCell* c = sheet.model().cell(2, 3);
    ASSERT_NE(c, nullptr);
    sheetWindow->inputLine = "1+";
    // F2: the content is edited in place, so the key adds to it.
    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QCoreApplication::sendEvent(table(sheet), &f2);
    QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    QCoreApplication::sendEvent(table(sheet), &x);
    EXPECT_EQ(sheetWindow->inputLine, "1+x");
    QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier, "\b");
    QCoreApplication::sendEvent(table(sheet), &back);
    EXPECT_EQ(sheetWindow->inputLine, "1+");
    // Each change of the input line is the active cell's new input, which marks it changed.
    EXPECT_EQ(c->inputText(), "1+");
    EXPECT_TRUE(c->testFlags(SheetCell::kChanged));
    c->clearFlags(SheetCell::kChanged);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QCoreApplication::sendEvent(table(sheet), &enter);
    EXPECT_TRUE(c->testFlags(SheetCell::kChanged));
    EXPECT_FALSE(sheet.hookCharacter(9)) << "tab is not the control's";
    EXPECT_FALSE(sheet.hookKeyDown('A', false, false)) << "letters are not the control's";
    EXPECT_TRUE(sheet.hookKeyDown(VK_DOWN, false, false));
}

// A selected cell's content is replaced by what is typed (3 then "10" is 10, not 310); F2 or a
// double click on the cell edits the content in place, and moving to another cell ends that.
TEST_F(SheetTest, TypingReplacesASelectedCellsContentUnlessItIsEditedInPlace) {
    KD_SpreadSheet& sheet = place();
    auto type = [&](const char* keys) {
        for (const char* k = keys; *k; ++k) {
            QKeyEvent e(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(QChar(*k)));
            QCoreApplication::sendEvent(table(sheet), &e);
        }
    };
    auto doubleClick = [&](int row, int column) {
        ElementRect r;
        ASSERT_TRUE(sheet.grid().cellRectangle(row, column, r));
        QTableView* t = table(sheet);
        const QPoint p = QPoint(r.x + r.width / 2, r.y + r.height / 2) - QPoint(t->verticalHeader()->width(),
                                                                             t->horizontalHeader()->height());
        mouse(t->viewport(), QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
        mouse(t->viewport(), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
        mouse(t->viewport(), QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
        mouse(t->viewport(), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    };
    struct Case {
        const char* name;
        std::function<void()> begin;   // how the user comes to the cell holding "3"
        const char* typed;
        const char* line;
    } cases[] = {
        {"selected: replaced", [&] { select(sheet, 2, 2); }, "10", "10"},
        {"F2: edited in place", [&] {
             select(sheet, 2, 2);
             QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
             QCoreApplication::sendEvent(table(sheet), &f2);
         }, "10", "310"},
        {"double click: edited in place", [&] { doubleClick(2, 2); }, "0", "30"},
        {"another cell and back: replaced again", [&] {
             select(sheet, 2, 2);
             sheet.inputLine().editInPlace();
             select(sheet, 3, 3);
             select(sheet, 2, 2);
         }, "7", "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.begin();
        int row = 0, column = 0;
        ASSERT_TRUE(sheet.grid().activePosition(row, column));
        ASSERT_EQ(row, 2);
        ASSERT_EQ(column, 2);
        sheetWindow->inputLine = "3";   // the cell's content, shown when it became active
        type(c.typed);
        EXPECT_EQ(sheetWindow->inputLine, c.line);
    }
    // Return ends the edit: the next key replaces again.
    select(sheet, 2, 2);
    sheet.inputLine().editInPlace();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QCoreApplication::sendEvent(table(sheet), &enter);
    EXPECT_FALSE(sheet.inputLine().editing());
}

// Keys typed on a new sheet all land, however they come: the first one through the worksheet
// window (which had the keyboard, and announces the caret again after each key it hands on),
// the next ones on the grid, which the first key gave the keyboard.
TEST_F(SheetTest, EveryKeyTypedIntoANewSheetLands) {
    struct Case {
        const char* name;
        const char* throughWindow;   // keys the window hands on, each followed by its caret notice
        const char* onGrid;          // keys typed on the grid afterwards
        const char* line;
    } cases[] = {
        {"first key through the window", "7", "8", "78"},
        {"every key through the window", "sin", "", "sin"},
        {"all on the grid", "", "12", "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KD_SpreadSheet& sheet = place();
        sheet.caretArrived();   // Insert Spreadsheet puts the caret on the new sheet
        sheetWindow->inputLine.clear();
        for (const char* k = c.throughWindow; *k; ++k) {
            ASSERT_TRUE(sheet.command(EditCommand(EditAction::TypeChar, std::string(1, *k))));
            sheet.caretArrived();
        }
        for (const char* k = c.onGrid; *k; ++k) {
            QKeyEvent e(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(QChar(*k)));
            QCoreApplication::sendEvent(table(sheet), &e);
        }
        EXPECT_EQ(sheetWindow->inputLine, c.line);
        SheetCell* cell = sheet.model().cell(1, 1);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->inputText(), c.line);
    }
}

// Escape takes back the edit of the cell: its input and its changed mark are what they were
// before the first key, and the input line shows that input; Escape types nothing.
TEST_F(SheetTest, EscapeRestoresTheCellAsItWasBeforeTheEdit) {
    KD_SpreadSheet& sheet = place();
    auto key = [&](int qtKey, const QString& text) {
        QKeyEvent e(QEvent::KeyPress, qtKey, Qt::NoModifier, text);
        QCoreApplication::sendEvent(table(sheet), &e);
    };
    struct Case {
        const char* name;
        const char* before;   // the cell's input (null: no cell)
        bool changedBefore;
        bool inPlace;         // F2 before typing
        const char* typed;
        const char* whileTyping;
    } cases[] = {
        {"a value replaced", "895;", false, false, "7", "7"},
        {"a value edited in place", "895;", false, true, "0", "895;0"},
        {"a new cell", nullptr, false, false, "12", "12"},
        {"a cell waiting for evaluation", "3;", true, false, "4", "4"},
        {"nothing typed", "5;", false, false, "", "5;"},
    };
    int row = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++row;
        if (c.before) {
            sheet.cellContent(row, 2, false);
            sheet.model().cell(row, 2)->setInputText(c.before);
            if (c.changedBefore) sheet.model().cell(row, 2)->setFlags(SheetCell::kChanged);
        }
        select(sheet, row, 2);
        sheetWindow->inputLine = c.before ? c.before : "";
        if (c.inPlace) key(Qt::Key_F2, QString());
        for (const char* k = c.typed; *k; ++k) key(Qt::Key_A, QString(QChar(*k)));
        EXPECT_EQ(sheetWindow->inputLine, c.whileTyping);
        key(Qt::Key_Escape, QString(QChar(27)));
        const std::string restored = c.before ? c.before : "";
        EXPECT_EQ(sheetWindow->inputLine, restored);
        SheetCell* cell = sheet.model().cell(row, 2);
        if (!cell) {
            EXPECT_EQ(c.before, nullptr);
            continue;
        }
        EXPECT_EQ(cell->inputText(), restored);
        EXPECT_EQ(cell->testFlags(SheetCell::kChanged), c.changedBefore);
        EXPECT_FALSE(sheet.inputLine().editing());
    }
}

// Inserting a column or a row moves the control's sizes with the cells at once: the content that
// moved keeps the width and height it had.
TEST_F(SheetTest, TheControlsSizesMoveWithInsertedColumnsAndRows) {
    KD_SpreadSheet& sheet = place();
    sheet.sheetSizes().resizeColumn(2, 160);
    sheet.sheetSizes().resizeRow(3, 60);
    sheet.cellContent(1, 2, false);
    sheet.model().cell(1, 2)->setInputText("1;");
    sheet.cellContent(3, 1, false);
    sheet.model().cell(3, 1)->setInputText("2;");
    ASSERT_TRUE(sheet.editing().insertColumn(2));
    ASSERT_TRUE(sheet.editing().insertRow(3));
    EXPECT_EQ(controlColumnWidth(sheet, 3), 160);
    EXPECT_EQ(controlColumnWidth(sheet, 2), controlColumnWidth(sheet, 1));
    EXPECT_EQ(controlRowHeight(sheet, 4), 60);
    EXPECT_EQ(controlRowHeight(sheet, 3), controlRowHeight(sheet, 1));
}

TEST_F(SheetTest, APressMakesTheSheetCurrent) {
    KD_SpreadSheet& sheet = place();
    EXPECT_TRUE(sheet.hookLeftPress(10, 10, MK_LBUTTON));
    EXPECT_EQ(window->caret()->element(), &sheet);
    EXPECT_EQ(sheetWindow->caretRefreshes, 1);
}

// ---- notifications -------------------------------------------------------------------------------------

TEST_F(SheetTest, NotificationsMoveTheInputLineAndThePressAndStopWhileBusy) {
    KD_SpreadSheet& sheet = place();
    sheet.cellContent(2, 2, false);
    sheet.model().cell(2, 2)->setInputText("a+b;");
    SSNotifyRecord moved;
    moved.row = 2, moved.column = 2;
    RecordingHost host;
    doc->setHost(&host);
    sheet.busyChanged(true);
    sheet.notify(SS_NOTIFY_ACTIVECELL, moved);
    EXPECT_EQ(sheetWindow->inputLine, "") << "busy: nothing starts";
    EXPECT_EQ(host.busy, std::vector<std::string>{"wait"}) << "the busy indicator";
    sheet.busyChanged(false);
    sheet.notify(SS_NOTIFY_ACTIVECELL, moved);
    EXPECT_EQ(sheetWindow->inputLine, "a+b;");
    EXPECT_EQ(window->contextBar, kSpreadsheetContextBar);

    // A press outside the cells goes to the window at the parent's coordinates; a second press
    // of a double click does not.
    SSNotifyRecord press;
    press.x = 3, press.y = 4;
    sheet.notify(SS_NOTIFY_PRESS, press);
    press.flag = 1;
    sheet.notify(SS_NOTIFY_PRESS, press);
    ASSERT_EQ(sheetWindow->presses.size(), 1u);
    std::int32_t x = 0, y = 0;
    sheet.childWindow()->getPos(x, y);
    EXPECT_EQ(sheetWindow->presses[0].x, 3 + x);
    EXPECT_EQ(sheetWindow->presses[0].y, 4 + y);
}

// Row heights and column widths the user drags on the headers are one undo step each: Undo gives
// back the stored sizes from before the drag (and the control that is made again shows them),
// Redo the dragged ones.
TEST_F(SheetTest, SizesDraggedOnTheHeadersAreUndoSteps) {
    const struct {
        const char* name;
        int code;
        int index;
        int size;
    } rows[] = {
        {"column width", SS_NOTIFY_COLWIDTHS, 3, 140},
        {"row height", SS_NOTIFY_ROWHEIGHTS, 4, 52},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        KD_SpreadSheet& sheet = place();
        Element* holder = sheet.parent();
        const bool columns = r.code == SS_NOTIFY_COLWIDTHS;
        auto stored = [&](SheetRegion& s) {
            return columns ? s.model().columnWidths().at(r.index) : s.model().rowHeights().at(r.index);
        };
        const int before = stored(sheet);
        UndoHistory* history = doc->undoHistory();
        ASSERT_NE(history, nullptr);
        const int groups = history->groupCount();
        // The grid has the new size when it tells the sheet.
        ASSERT_TRUE(columns ? SSSetColumnWidth(sheet.control(), r.index, r.size) : SSSetRowHeight(sheet.control(), r.index, r.size));
        SSNotifyRecord dragged;
        dragged.first = dragged.last = r.index;
        sheet.notify(r.code, dragged);
        EXPECT_EQ(stored(sheet), r.size);
        ASSERT_EQ(history->groupCount(), groups + 1);

        history->undo(nullptr);
        auto* undone = dynamic_cast<KD_SpreadSheet*>(holder->firstChild());
        ASSERT_NE(undone, nullptr);
        EXPECT_EQ(stored(*undone), before);
        history->redo(nullptr);
        auto* redone = dynamic_cast<KD_SpreadSheet*>(holder->firstChild());
        ASSERT_NE(redone, nullptr);
        EXPECT_EQ(stored(*redone), r.size);
        layoutAt(600);
        QCoreApplication::processEvents();
        ASSERT_TRUE(redone->control());
        EXPECT_EQ(columns ? controlColumnWidth(*redone, r.index) : controlRowHeight(*redone, r.index), r.size)
            << "the control made again shows the size";
    }
}

// A cycle left standing in the sheet is reported by the evaluation that meets it: moving the
// active cell among cells whose input did not change shows nothing; leaving a changed cell
// checks the sheet, reports the cycle once and evaluates nothing.
TEST_F(SheetTest, AStandingCycleIsReportedOnlyWhenAChangedCellIsLeft) {
    static std::vector<std::string> shown;
    shown.clear();
    MessageGuiHooks hooks;
    hooks.isRunning = [] { return true; };
    hooks.errorBox = [](void*, int, const char* text) { shown.push_back(text); };
    messages_set_gui_hooks(hooks);
    struct Unhook {
        ~Unhook() { messages_clear_gui_hooks(); }
    } unhook;
    KD_SpreadSheet& sheet = place();
    sheet.cellContent(3, 1, false);
    sheet.model().cell(3, 1)->setInputText("~A3;");   // as a worksheet file brings it
    sheet.cellContent(1, 2, false);
    sheet.model().cell(1, 2)->setInputText("2;");
    const auto moveTo = [&](int row, int column) {
        SSNotifyRecord moved;
        moved.row = row, moved.column = column;
        sheet.notify(SS_NOTIFY_ACTIVECELL, moved);
    };
    const int path[][2] = {{1, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 1}, {4, 4}};
    for (const auto& p : path) moveTo(p[0], p[1]);
    EXPECT_TRUE(shown.empty()) << shown.size() << " messages, the first: " << shown.front();

    moveTo(1, 2);
    sheet.model().cell(1, 2)->setInputText("5;");
    sheet.model().cell(1, 2)->setFlags(SheetCell::kChanged);
    moveTo(2, 2);
    EXPECT_EQ(shown, std::vector<std::string>{"Circular reference in ~A3"});
    EXPECT_FALSE(sheet.evaluation().evaluationRunning());
    EXPECT_TRUE(sheet.model().cell(1, 2)->testFlags(SheetCell::kChanged)) << "nothing was evaluated";
    moveTo(3, 3);
    EXPECT_EQ(shown.size(), 1u) << "B2 did not change";
}

// ---- selection --------------------------------------------------------------------------------------------

TEST_F(SheetTest, SelectedBlocksAreWidenedToTheControlsCounts) {
    KD_SpreadSheet& sheet = place();
    struct Row {
        const char* name;
        CellBlock set;
        CellBlock expected;
    } rows[] = {
        {"rows 2 and 3", {2, -1, 3, 5}, {2, 1, 3, 52}},
        {"column 4", {-1, 4, 7, 4}, {1, 4, 100, 4}},
        {"a block", {2, 3, 5, 6}, {2, 3, 5, 6}},
    };
    for (const Row& r : rows) {
        ASSERT_TRUE(sheet.setSelectedBlock(r.set)) << r.name;
        CellBlock b = sheet.selectedBlock();
        EXPECT_EQ(b.firstRow, r.expected.firstRow) << r.name;
        EXPECT_EQ(b.firstColumn, r.expected.firstColumn) << r.name;
        EXPECT_EQ(b.lastRow, r.expected.lastRow) << r.name;
        EXPECT_EQ(b.lastColumn, r.expected.lastColumn) << r.name;
    }
    // One active cell, no block: the cell as a block.
    ASSERT_TRUE(SSSetSelectedBlock(sheet.control(), -1, -1, -1, -1));
    ASSERT_TRUE(SSSetSelectedBlock(sheet.control(), 7, 9, 7, 9));
    ASSERT_TRUE(SSSetSelectedBlock(sheet.control(), -1, -1, -1, -1));
    CellBlock one = sheet.selectedBlock();
    EXPECT_EQ(one.firstRow, one.lastRow);
    EXPECT_EQ(one.firstColumn, one.lastColumn);
    EXPECT_GT(one.firstRow, 0);
}

TEST_F(SheetTest, TheCaretRectangleIsTheActiveCellsShiftedByTheHandle) {
    KD_SpreadSheet& sheet = place();
    select(sheet, 3, 2);
    ElementRect cellRect;
    ASSERT_TRUE(sheet.grid().cellRectangle(3, 2, cellRect));
    TextPosition position(&sheet, 0);
    sheet.locatePosition(position);
    const ElementPoint o = absoluteOrigin(sheet);
    EXPECT_EQ(position.rect.x - o.x, cellRect.x + WindowRegion::HANDLE_SIZE);
    EXPECT_EQ(position.rect.y - o.y, cellRect.y + WindowRegion::HANDLE_SIZE);
    EXPECT_EQ(position.rect.width, cellRect.width);
    EXPECT_EQ(position.rect.height, cellRect.height);
}

// ---- commands ------------------------------------------------------------------------------------------------

TEST_F(SheetTest, DeleteActsOnTheInputLineTheBlockOrTheWholeElement) {
    struct Row {
        const char* name;
        bool backward, beforeTyping;
        const char* line;          // the input line afterwards
        const char* cellText;      // cell (2, 2) afterwards
        bool elementStays;
        bool valueStays;           // the value cell (2, 2) shows
    } rows[] = {
        {"Backspace: the input line's last character", true, false, "ab", "x;", true, true},
        {"before typing: the block's cells and the line", false, true, "", "", true, false},
        {"nothing marked: the whole element", false, false, "abc", nullptr, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        KD_SpreadSheet& sheet = place();
        sheet.cellContent(2, 2, false);
        sheet.model().cell(2, 2)->setInputText("x;");
        sheet.model().cell(2, 2)->content()->setExpression(parse_text("x;"));
        ASSERT_TRUE(sheet.setSelectedBlock(CellBlock{1, 1, 3, 3}));
        sheetWindow->inputLine = "abc";
        DeleteRequest request = deleting(r.backward, r.beforeTyping);
        EXPECT_TRUE(sheet.command(EditCommand::deleting(request)));
        EXPECT_EQ(sheetWindow->inputLine, r.line);
        ParagraphElement* p = static_cast<ParagraphElement*>(root->lastChild());
        if (r.elementStays) {
            EXPECT_EQ(p->childCount(), 1);
        } else {
            // The sheet is gone; its line keeps an empty text run where the caret goes on.
            ASSERT_EQ(p->childCount(), 1);
            auto* run = dynamic_cast<TextElement*>(p->firstChild());
            ASSERT_NE(run, nullptr) << "the sheet was deleted";
            EXPECT_EQ(run->textLength(), 0);
        }
        if (r.elementStays) {
            SheetCell* cell = sheet.model().cell(2, 2);
            ASSERT_NE(cell, nullptr) << "the cell is kept";
            EXPECT_EQ(cell->inputText(), r.cellText);
            EXPECT_EQ(cell->content() && cell->content()->expression(), r.valueStays);
        }
        while (root->firstChild()) root->destroyChild(root->firstChild());
    }
}

TEST_F(SheetTest, BorderToggleRejectAndTyping) {
    KD_SpreadSheet& sheet = place();
    ElementRect withHeaders;
    ASSERT_TRUE(sheet.grid().cellRectangle(1, 1, withHeaders));
    EXPECT_GT(withHeaders.x, 0);
    ASSERT_TRUE(sheet.command(EditCommand(EditAction::ToggleSpreadsheetBorder)));
    EXPECT_FALSE(sheet.model().showBorder());
    QCoreApplication::processEvents();
    ElementRect bare;
    ASSERT_TRUE(sheet.grid().cellRectangle(1, 1, bare));
    EXPECT_EQ(bare.x, 0) << "the headers are gone";
    EXPECT_EQ(bare.y, 0);
    ASSERT_TRUE(sheet.command(EditCommand(EditAction::ToggleSpreadsheetBorder)));
    EXPECT_TRUE(sheet.model().showBorder());

    select(sheet, 4, 4);
    sheet.cellContent(4, 4, false);
    SheetCell* c = sheet.model().cell(4, 4);
    c->setInputText("1;");
    c->saveText();
    c->setInputText("2;");
    EXPECT_TRUE(sheet.command(EditCommand(EditAction::RejectInput)));
    EXPECT_EQ(c->inputText(), "1;");

    sheetWindow->inputLine = "1;";
    // The first key replaces the cell's content, the next ones add to it.
    EXPECT_TRUE(sheet.command(EditCommand(EditAction::TypeChar, "a")));
    EXPECT_TRUE(sheet.command(EditCommand(EditAction::TypeChar, "bc")));
    EXPECT_EQ(sheetWindow->inputLine, "abc");
    EXPECT_EQ(c->inputText(), "abc") << "the input line is the active cell's input";
    // The editing commands reach the sheet's editing operations: Fill Down copies the block's
    // first row down.  A code outside the table is no command.
    sheet.grid().selectBlock(CellBlock{4, 4, 6, 4});
    EXPECT_TRUE(sheet.command(EditCommand(EditAction::FillDown)));
    for (int row : {5, 6}) {
        SheetCell* filled = sheet.model().cell(row, 4);
        ASSERT_NE(filled, nullptr) << row;
        EXPECT_EQ(filled->inputText(), c->inputText()) << row;
    }
    // Text pasted from another program: without a tab or a line end it is typed; a table fills
    // the cells from the active one.
    EXPECT_TRUE(sheet.command(EditCommand(EditAction::TypeText, "de")));
    EXPECT_EQ(c->inputText(), "abcde");
    EXPECT_TRUE(sheet.command(EditCommand(EditAction::TypeText, "1\t2\n")));
    EXPECT_EQ(c->inputText(), "1");
    ASSERT_NE(sheet.model().cell(4, 5), nullptr);
    EXPECT_EQ(sheet.model().cell(4, 5)->inputText(), "2");
    EXPECT_FALSE(sheet.command(EditCommand(EditAction::Undo)));
    EXPECT_STREQ(spreadsheetCommandName(EditAction::ToggleSpreadsheetBorder), "Toggle Spreadsheet Border");
    EXPECT_EQ(spreadsheetCommandName(EditAction::EvaluateCell), nullptr);
}

TEST_F(SheetTest, ThePropertiesDialogSeesTheBlocksOptionsAndSetsThem) {
    KD_SpreadSheet& sheet = place();
    ASSERT_TRUE(sheet.setSelectedBlock(CellBlock{2, 2, 3, 3}));
    CellOptions left;
    left.alignment = 1;
    sheet.applyCellOptions(2, 2, left);
    SheetPropertyValues shown;
    // The document's host shows the properties dialog.
    struct PropertiesHost : DocumentHost {
        std::function<bool(SpreadsheetCellAccess&, SheetPropertyValues&)> dialog;
        bool sheetPropertiesDialog(SpreadsheetCellAccess& access, SheetPropertyValues& values) override {
            return dialog(access, values);
        }
    } host;
    host.dialog = [&](SpreadsheetCellAccess& access, SheetPropertyValues& v) {
        shown = v;
        CellBlock b = access.selectedBlock();
        EXPECT_EQ(b.firstRow, 2);
        EXPECT_EQ(b.lastColumn, 3);
        v.alignment = 3;
        v.colourKind = 1;
        v.colour = CellColour{0, 128, 0};
        return true;
    };
    doc->setHost(&host);
    EXPECT_TRUE(sheet.command(EditCommand(EditAction::SetSpreadsheetProperties)));
    doc->setHost(nullptr);
    EXPECT_EQ(shown.alignment, 4) << "left and centre differ";
    EXPECT_EQ(shown.calculationDigits, 10) << "inherited from the sheet";
    EXPECT_EQ(shown.displayedDecimals, 4);
    EXPECT_EQ(shown.evaluation, 2);
    for (int row : {2, 3})
        for (int column : {2, 3}) {
            const CellOptions o = sheet.model().effectiveOptions(*sheet.model().cell(row, column));
            EXPECT_EQ(o.alignment, 3);
            EXPECT_EQ(o.colourMode, 1);
            EXPECT_EQ(int(o.green), 128);
        }

    // The whole grid: the values become the sheet's defaults.
    CellBlock all;
    sheet.gridBlock(all);
    sheet.applyCellProperties(all, 1, 6, -1, 1, 0, CellColour{}, 0);
    EXPECT_EQ(sheet.model().defaultOptions().alignment, 1);
    EXPECT_EQ(sheet.model().defaultOptions().precision, 6);
    EXPECT_EQ(sheet.model().defaultOptions().decimals, 4) << "not set: kept";
    EXPECT_EQ(sheet.model().defaultOptions().evaluation, 1);
}

// A sheet's Paste takes the worksheet fragment on the clipboard from its document's host; a
// document without a host has no clipboard to paste from.
TEST_F(SheetTest, PasteTakesTheClipboardFragmentFromTheDocumentsHost) {
    KD_SpreadSheet& sheet = place();
    select(sheet, 2, 2);
    struct ClipboardHost : DocumentHost {
        int asked = 0;
        WorksheetFragment* clipboardFragment() override {
            ++asked;
            auto* f = new WorksheetFragment;
            f->appendRow();
            f->appendToLastRow(new MathElement(dag_name("pasted"), MathElement::kResultStyleIndex));
            return f;
        }
    } host;
    auto shown = [&]() -> const DagWord* {
        SheetCell* c = sheet.model().cell(2, 2);
        NamedMathElement* m = c ? c->content() : nullptr;
        return m ? m->expression() : nullptr;
    };
    EXPECT_TRUE(sheet.command(EditCommand(EditAction::Paste)));
    EXPECT_EQ(shown(), nullptr) << "no host, nothing pasted";
    doc->setHost(&host);
    EXPECT_TRUE(sheet.command(EditCommand(EditAction::Paste)));
    doc->setHost(nullptr);
    EXPECT_EQ(host.asked, 1);
    EXPECT_NE(shown(), nullptr) << "the host's fragment is in the selected cell";
}

// ---- element operations ----------------------------------------------------------------------------------

TEST_F(SheetTest, FragmentsOfMathAreTakenAndTextIsNot) {
    KD_SpreadSheet sheet;
    EXPECT_TRUE(sheet.takeFragment(nullptr));
    {
        WorksheetFragment f;
        f.appendRow();
        f.appendToLastRow(new MathElement(nullptr, MathElement::kResultStyleIndex));
        f.appendToLastRow(new MathElement(nullptr, MathElement::kResultStyleIndex));
        EXPECT_TRUE(sheet.takeFragment(&f));
    }
    {
        WorksheetFragment f;
        f.appendRow();
        auto* p = new ParagraphElement(0, nullptr);
        p->insertChild(new TextElement(-1, "words"), nullptr, kInsertAfter);
        f.appendToLastRow(p);
        EXPECT_FALSE(sheet.takeFragment(&f));
    }
}

TEST_F(SheetTest, ARestartedSessionDropsThePendingCells) {
    KD_SpreadSheet sheet;
    sheet.evaluation().pending.push_back(SheetCellEntry(&sheet, 1, 1));
    sheet.evaluation().pendingIndex = 1;
    WalkControl control;
    sheet.handleNotice(ElementNotice::SessionRestarted, control);
    EXPECT_TRUE(sheet.evaluation().pending.empty());
    EXPECT_EQ(sheet.evaluation().pendingIndex, 0);
    EXPECT_EQ(sheet.menuResource(), 3100);
    EXPECT_EQ(sheet.elementKind(), KIND_SPREADSHEET);
    EXPECT_TRUE(sheet.ownsWindow());
    EXPECT_FALSE(sheet.createControl()) << "no worksheet window";
}

// A saved sheet reads back, through the factory the program sets, as the grid-bound element
// whose cells are typeset pictures, with its inputs and sizes.
TEST_F(SheetTest, ASavedSheetReadsBackAsTheGridElementWithPictureCells) {
    registerTextReaders();
    registerNamedMathReaders();
    registerMathReaders();
    registerSpreadsheetReaders();
    worksheetTagTable.registerSpreadsheetMaker(&makeSpreadsheetElement);
    KD_SpreadSheet& sheet = place();
    EXPECT_NE(dynamic_cast<PictureSheetCell*>(sheet.model().cell(1, 1, false)), nullptr);
    sheet.cellContent(1, 1, false);
    sheet.model().cell(1, 1)->setInputText("2;");
    sheet.model().extendUsedArea(1, 1);
    sheet.model().storeColumnWidth(2, 90);

    KWorksheetWriter writer;
    WalkControl control;
    control.writer = &writer;
    control.writeMode = 2;
    sheet.writeElement(control);
    auto back = textfixture::readBeforeText(writer.getBuffer(), nullptr);
    ASSERT_EQ(back.size(), 1u);
    auto* read = dynamic_cast<KD_SpreadSheet*>(back[0].get());
    ASSERT_NE(read, nullptr);
    EXPECT_NE(dynamic_cast<PictureSheetCell*>(read->model().cell(1, 1)), nullptr);
    EXPECT_EQ(read->model().cell(1, 1) ? read->model().cell(1, 1)->inputText() : "<none>", "2;");
    EXPECT_EQ(read->model().columnWidths().at(2), 90);

    worksheetTagTable.registerSpreadsheetMaker(nullptr);
    for (const char* tag : {"SPREADSHEET", "R5MATHOBJ", "MATHOBJ"}) worksheetTagTable.registerReader(tag, nullptr);
}

}  // namespace

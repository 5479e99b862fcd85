// The help browser over a fixture database with a browser tree: the layout for wide, narrow and
// low frames, the split bar's drag and the last fraction (also from an ini value out of range),
// the bar's edge lines, the columns along a topic's place, choosing a topic in the columns, and
// pages shown by other means moving the columns.

#include "app/KHelpBrowser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QMouseEvent>

#include "app/KAppOptionsHost.h"
#include "options/KOptions.h"
#include "platform/gui/base/Config.h"
#include "help/hhistory.h"
#include "tests/app/help/help_fixture.h"

namespace {

using namespace help_test;

// Fixture that adds a browser tree to the help database and starts every test from a split
// fraction of 0.3. Its helpers open a browser on a topic, lay it out at a given size, read its
// columns as text, and drive columns and split bar through their Qt widgets.
class HelpBrowserTest : public HelpManagerTest {
protected:
    void SetUp() override {
        HelpManagerTest::SetUp();
        // "orphan" gets no entry in the tree below, so it stands for a topic that exists but has
        // no place in the columns.
        const std::string db =
            makeDatabase(helpDirectory, {"plot", "plot3d", "int", "deep", "orphan", "help"});
        struct Entry {
            const char* path;
            const char* topic;
            const char* description;
        };
        // The last part of a path is the topic's own entry and the parts before it are branches.
        // "deep" has seven parts, more than the five columns can show.
        const Entry tree[] = {
            {"Graphics/2D/plot", "plot", "Two-dimensional plots"},
            {"Graphics/3D/plot3d", "plot3d", ""},
            {"Calculus/int", "int", "Integration"},
            {"a/b/c/d/e/f/deep", "deep", ""},
        };
        for (const Entry& e : tree)
            ASSERT_EQ(addtobrowser(db.c_str(), e.path, e.topic, e.description, recordReport), 1) << e.path;
        // The database and its tree were written after the base SetUp ran, so the manager has to
        // open its files again to see them.
        manager().reopenHelpFiles();
        // lastFraction() is shared by all browsers and outlives a test. It is put back in TearDown
        // so that a drag in one test does not change the layout in the next.
        savedFraction_ = KHelpBrowser::lastFraction();
        KHelpBrowser::lastFraction() = 0.3f;
    }
    void TearDown() override {
        KHelpBrowser::lastFraction() = savedFraction_;
        HelpManagerTest::TearDown();
    }
    // Gives null for a null window and for a window whose adaptor is not a help browser.
    static KHelpBrowser* browserOf(KWorksheetWindow* w) { return w ? dynamic_cast<KHelpBrowser*>(w->adaptor) : nullptr; }
    // Existing help windows are closed first, so the window found in the registry comes from this
    // call. The result can be null, and callers assert on it.
    KHelpBrowser* showInBrowser(const char* topic) {
        closeHelpWindows();
        EXPECT_TRUE(showHelpTopic(topic, false, true, nullptr, nullptr, nullptr)) << topic;
        return browserOf(dynamic_cast<KWorksheetWindow*>(registry.find(topic, KWindowRegistry::kModeHelpTopic)));
    }
    // Calls the layout directly after setting the size, so the positions can be read at once
    // without running the event loop.
    static void resize(KHelpBrowser& b, long w, long h) {
        b.frameWindow()->setSizePixel(Size(w, h));
        b.frameResized();
    }
    static std::vector<std::string> entries(ListBox& list) {
        std::vector<std::string> out;
        for (uint16_t i = 0; i < list.getEntryCount(); ++i) out.push_back(list.getEntry(i).str());
        return out;
    }
    // The selected text of each column ("" for none) and the prefixes, as one line each.
    static std::string selections(KHelpBrowser& b) {
        std::string out;
        for (int i = 0; i < HelpBrowserColumns::kColumnCount; ++i)
            out += "[" + b.columns().column(i).getSelectEntry().str() + "]";
        return out;
    }
    // A failed assertion here leaves only this helper, and the calling test goes on.
    static void choose(HelpBrowserColumn& column, const char* text) {
        const uint16_t pos = column.getEntryPos(String(text));
        ASSERT_NE(pos, LISTBOX_ENTRY_NOTFOUND) << text;
        // Moves the current row of the Qt list itself, so the browser reacts through the widget's
        // own signal. Choosing the row that is already current would emit nothing.
        static_cast<QListWidget*>(column.widget())->setCurrentRow(pos);
    }
    // A drag of the bar by dy pixels, as the mouse makes it.
    static void drag(HelpBrowserSplitBar& bar, int dy) {
        auto* peer = static_cast<QWidget*>(bar.getNativeHandle());
        // held is the button state after the event, which is why the release passes NoButton.
        // sendEvent runs the handler before it returns, so the result can be checked right after
        // the drag.
        auto send = [&](QEvent::Type t, int y, Qt::MouseButtons held) {
            QMouseEvent ev(t, QPointF(10, y), QPointF(10, y), Qt::LeftButton, held, Qt::NoModifier);
            QApplication::sendEvent(peer, &ev);
        };
        // Presses at y = 2, inside the bar, which is 5 pixels high; the move and the release then
        // lie exactly dy away from it.
        send(QEvent::MouseButtonPress, 2, Qt::LeftButton);
        send(QEvent::MouseMove, 2 + dy, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, 2 + dy, Qt::NoButton);
    }

    float savedFraction_ = 0.3f;
};

TEST_F(HelpBrowserTest, LayoutOfColumnsBarStatusAndPage) {
    KHelpBrowser* b = KHelpBrowser::open(nullptr, nullptr);
    resize(*b, 112, 200);
    ASSERT_EQ(b->frameWindow()->getOutputSizePixel(), Size(112, 200));
    const int y = 60;   // 200 * 0.3
    // Five columns of 20 with four gaps of 3 fill the width: 5 * 20 + 4 * 3 = 112, so each column
    // starts 23 after the one before.
    const long xs[] = {0, 23, 46, 69, 92};
    for (int i = 0; i < 5; ++i) {
        HelpBrowserColumn& c = b->columns().column(i);
        EXPECT_EQ(c.getPosPixel(), Point(xs[i], 0)) << i;
        EXPECT_EQ(c.getSizePixel(), Size(20, y)) << i;
    }
    EXPECT_EQ(b->columns().getSizePixel(), Size(112, y));
    EXPECT_EQ(b->splitBar().getPosPixel(), Point(0, y));
    EXPECT_EQ(b->splitBar().getSizePixel(), Size(112, 5));
    // The status bar keeps its 15 pixels at the bottom: 200 - 15 = 185.
    EXPECT_EQ(b->statusBar().getPosPixel(), Point(0, 185));
    EXPECT_EQ(b->statusBar().getSizePixel(), Size(112, 15));
    EXPECT_EQ(b->worksheetWindow()->getPosPixel(), Point(0, y + 5));
    // The page takes what is left: 200 - 60 for the columns - 5 for the bar - 15 for the status
    // line = 120.
    EXPECT_EQ(b->worksheetWindow()->getSizePixel(), Size(112, 200 - y - 20));
    // Frames too narrow or too low give sizes of 0, never negative ones.
    struct Row {
        long w, h;
    };
    // Widths 8 and 11 are less than the four gaps' 12 pixels, which leaves nothing for the
    // columns. Heights 8 and 12 are less than the 20 of bar and status line, while 40 still leaves
    // a page of 40 - 12 - 20 = 8.
    for (const Row& row : {Row{8, 8}, Row{200, 12}, Row{11, 40}}) {
        resize(*b, row.w, row.h);
        for (int i = 0; i < 5; ++i) {
            const Size s = b->columns().column(i).getSizePixel();
            EXPECT_GE(s.width, 0) << row.w << "x" << row.h << " column " << i;
            EXPECT_GE(s.height, 0) << row.w << "x" << row.h << " column " << i;
        }
        const Size page = b->worksheetWindow()->getSizePixel();
        EXPECT_GE(page.width, 0) << row.w << "x" << row.h;
        EXPECT_GE(page.height, 0) << row.w << "x" << row.h;
        // The columns' height is cut to whole pixels: for a frame 12 high, 3.6 becomes 3, and 12 -
        // 3 - 20 = -11 gives a page height of 0.
        EXPECT_EQ(page.height, std::max(0L, row.h - long(row.h * 0.3f) - 20)) << row.w << "x" << row.h;
    }
}

TEST_F(HelpBrowserTest, DraggedFractionIsClampedKeptAndWrittenByTheOptions) {
    KAppOptionsHost host;
    Config config;
    config.setGroup(String("Help"));
    // The key holds a percentage while the option holds a fraction, so "250" is read as 2.5.
    config.writeKey(String("Browser Percent"), String("250"));
    const char* words[] = {"wkelvo"};
    KOptions options(1, words, host, config);
    KOptions* saved = theOptions;
    // The global points at a local object from here on, so it has to be put back before this test
    // ends.
    theOptions = &options;
    // An ini value above 100 opens the browser at the largest share; the options keep it.
    KHelpBrowser* b = KHelpBrowser::open(nullptr, nullptr);
    EXPECT_FLOAT_EQ(b->fraction(), 0.95f);
    EXPECT_FLOAT_EQ(options.helpBrowserFraction, 2.5f);
    resize(*b, 300, 400);
    // 400 * 0.95 = 380.
    EXPECT_EQ(b->splitBar().getPosPixel().y, 380);
    // Far more than the frame's height, so the fraction ends at its lower limit whatever the
    // starting position.
    drag(b->splitBar(), -10000);
    EXPECT_FLOAT_EQ(b->fraction(), 0.05f);
    // Unlike opening the browser, which left 2.5 in the options, a drag stores the clamped
    // fraction there.
    EXPECT_FLOAT_EQ(options.helpBrowserFraction, 0.05f);
    // 400 * 0.05 = 20.
    EXPECT_EQ(b->splitBar().getPosPixel().y, 20) << "laid out again with the clamped fraction";
    drag(b->splitBar(), 10000);
    EXPECT_FLOAT_EQ(b->fraction(), 0.95f);
    KHelpBrowser* next = KHelpBrowser::open(nullptr, nullptr);
    EXPECT_FLOAT_EQ(next->fraction(), 0.95f) << "a new browser takes the last fraction";
    ASSERT_TRUE(options.options_write(config));
    // Selects the group again, so the read does not depend on which group options_write left
    // selected.
    config.setGroup(String("Help"));
    // Written back as a whole percentage: 0.95 becomes "95", replacing the "250" from the start.
    EXPECT_EQ(config.readKey(String("Browser Percent")).str(), "95");
    theOptions = saved;
    delete next;
    delete b;
}

TEST_F(HelpBrowserTest, SplitBarDrawsItsTwoEdgeLines) {
    KHelpBrowser* b = KHelpBrowser::open(nullptr, nullptr);
    resize(*b, 200, 300);
    // Invalidating and then updating makes the bar paint now, so the grabbed buffer shows it at
    // its new size.
    b->splitBar().invalidate();
    b->splitBar().update();
    const QImage image = gui::test::grabBackBuffer(b->splitBar());
    ASSERT_EQ(image.height(), 5);
    EXPECT_EQ(image.pixelColor(100, 0), QColor(255, 255, 255)) << "light top edge";
    EXPECT_EQ(image.pixelColor(100, 2), QColor(192, 192, 192)) << "face";
    EXPECT_EQ(image.pixelColor(100, 4), QColor(128, 128, 128)) << "shadow bottom edge";
    delete b;
}

TEST_F(HelpBrowserTest, ColumnsFollowATopicsPlace) {
    struct Row {
        const char* topic;
        const char* selections;
        const char* last;   // entries of the last filled column
    };
    // An entry ending in "..." is a branch that opens the next column; one without it is a topic.
    const Row rows[] = {
        {"plot", "[Graphics...][2D...][plot][][]", "plot"},
        {"int", "[Calculus...][int][][][]", "int"},
        // More than five parts: five columns, the fifth at "e".
        {"deep", "[a...][b...][c...][d...][e...]", "e..."},
        // No place in the tree: the top level, nothing selected.
        {"orphan", "[][][][][]", "Calculus... Graphics... a..."},
    };
    for (const Row& row : rows) {
        KHelpBrowser* b = showInBrowser(row.topic);
        ASSERT_NE(b, nullptr) << row.topic;
        EXPECT_EQ(selections(*b), row.selections) << row.topic;
        std::string last;
        // Walks back from the fifth column and stops at the first one with entries, which it joins
        // with blanks. For "orphan" this reaches column 0, whose branches are listed
        // alphabetically and not in the order SetUp added them.
        for (int i = HelpBrowserColumns::kColumnCount - 1; i >= 0 && last.empty(); --i)
            for (const std::string& e : entries(b->columns().column(i))) last += (last.empty() ? "" : " ") + e;
        EXPECT_EQ(last, row.last) << row.topic;
    }
}

TEST_F(HelpBrowserTest, ChoosingInTheColumnsReplacesThePageWithoutMovingThem) {
    KHelpBrowser* b = showInBrowser("int");
    ASSERT_NE(b, nullptr);
    // Kept to check later that choosing topics reuses this window and does not open another.
    KWorksheetWindow* page = b->worksheetWindow();
    // Choosing a branch fills only the next column; the ones after it stay empty until something
    // is chosen there.
    choose(b->columns().column(0), "Graphics...");
    EXPECT_EQ(entries(b->columns().column(1)), (std::vector<std::string>{"2D...", "3D..."}));
    EXPECT_TRUE(entries(b->columns().column(2)).empty());
    EXPECT_EQ(b->statusBar().getText().str(), "Graphics");
    choose(b->columns().column(1), "2D...");
    choose(b->columns().column(2), "plot");
    EXPECT_EQ(b->worksheetWindow(), page);
    EXPECT_STREQ(page->document()->title(), "plot") << "the lower window shows the chosen topic";
    // For a topic the status line joins its name and the description given in SetUp; for the
    // branch above it showed the name alone.
    EXPECT_EQ(b->statusBar().getText().str(), "plot - Two-dimensional plots");
    EXPECT_EQ(selections(*b), "[Graphics...][2D...][plot][][]");
    // A topic chosen in the columns also becomes the current entry of the help history.
    EXPECT_STREQ(HelpHistory::current(*manager().history()), "plot");
    // Going up to another branch clears the columns after it.
    choose(b->columns().column(0), "Calculus...");
    EXPECT_EQ(entries(b->columns().column(1)), (std::vector<std::string>{"int"}));
    EXPECT_TRUE(entries(b->columns().column(2)).empty());
    // A page shown by other means in the same window moves the columns to its place.
    ASSERT_TRUE(showHelpTopic("plot3d", false, true, nullptr, page, nullptr));
    EXPECT_EQ(selections(*b), "[Graphics...][3D...][plot3d][][]");
    EXPECT_EQ(b->frameWindow()->getText().str(), "plot3d");
    // A topic without a place clears the selection and empties the columns after the first, so no
    // trace of plot3d's path remains.
    ASSERT_TRUE(showHelpTopic("orphan", false, true, nullptr, page, nullptr));
    EXPECT_EQ(selections(*b), "[][][][][]");
    EXPECT_TRUE(entries(b->columns().column(1)).empty());
}

}  // namespace

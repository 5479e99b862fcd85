// A long worksheet in the window: the window lays out the groups it shows (with a screen above
// and below) and the others once they are drawn or reached.  Keys and scrolling over groups not
// laid out yet land where they land over laid-out ones, the screen shows what a fresh paint of
// the window shows, and once every group was shown the layout is whole: every slot holds its
// group's own height and the window's document height is their sum.
#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <vector>

#include "app/KWorksheetWindow.h"
#include "document/elements/text/InputTextElement.h"
#include "document/tree/CompositeElement.h"
#include "document/tree/ViewCaret.h"
#include "tests/app/worksheet_window_fixture.h"

namespace {

using namespace worksheet_window_test;

constexpr std::uint32_t kDirty = ELEMENT_NEEDS_LAYOUT | ELEMENT_CHILD_NEEDS_LAYOUT;

class DeferredLayoutTest : public WorksheetWindowFixture {
public:
    static constexpr int kGroups = 3000;
    void SetUp() override {
        WorksheetWindowFixture::SetUp();
        texts_ = reopenWithGroups(kGroups);
        fresh();
    }
    CompositeElement* root() { return static_cast<CompositeElement*>(window->document()->root()); }
    InputTextElement* inputOf(int group) { return firstInput(root()->childAt(group)); }
    int dirtyGroups() {
        int n = 0;
        for (int i = 0; i < root()->childCount(); ++i) n += (root()->childAt(i)->flags & kDirty) ? 1 : 0;
        return n;
    }
    // The caret's top in window pixels.
    int caretTopOnScreen() {
        window->caret()->invalidate();
        const ElementRect r = window->caret()->rectangle();
        ElementPoint w;
        window->view()->geometry().documentToWindowXY(r.x, r.y, w);
        return w.y;
    }

    std::vector<std::string> texts_;
};

TEST_F(DeferredLayoutTest, OpeningLaysOutWhatTheWindowShows) {
    // 300 pixels of one-line groups: a few dozen are laid out, not thousands.
    EXPECT_GT(dirtyGroups(), kGroups - 200);
    EXPECT_EQ(root()->childAt(0)->flags & kDirty, 0u);
    EXPECT_TRUE(shown() == fresh());
}

TEST_F(DeferredLayoutTest, KeysReachGroupsNotLaidOutYet) {
    struct Row {
        const char* name;
        int start;    // the group whose input holds the caret first
        int presses;  // how often the key is pressed
        uint16_t code;
        int lands;    // the group whose input holds the caret after
    } rows[] = {
        {"Ctrl+End from the first group", 0, 1, KEY_END | KEY_MOD1, kGroups - 1},
        {"Down a hundred times", 0, 100, KEY_DOWN, 100},
        {"Up from a group far down, not laid out", 2000, 3, KEY_UP, 1997},
        {"Ctrl+Home from the middle", 1500, 1, KEY_HOME | KEY_MOD1, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        window->caret()->setPosition(inputOf(r.start), 0);
        window->caret()->scrollIntoView(false);
        for (int i = 0; i < r.presses; ++i) key(r.code);
        ASSERT_EQ(window->caret()->element(), inputOf(r.lands));
        EXPECT_EQ(root()->childAt(r.lands)->flags & kDirty, 0u);
        const int top = caretTopOnScreen();
        EXPECT_GE(top, 0);
        EXPECT_LT(top, static_cast<int>(window->canvasSize().height));
        EXPECT_TRUE(shown() == fresh()) << "the screen is not what a paint of the window shows";
        type("z");
        const std::string& before = texts_[static_cast<std::size_t>(r.lands)];
        const std::string now = inputOf(r.lands)->text();
        EXPECT_EQ(now.size(), before.size() + 1);
        EXPECT_NE(now.find('z'), std::string::npos);
        texts_[static_cast<std::size_t>(r.lands)] = now;
    }
}

TEST_F(DeferredLayoutTest, ScrollingThroughEverythingLeavesAWholeLayout) {
    const int step = static_cast<int>(window->canvasSize().height);
    for (int y = 0; y < window->docHeight; y += step) {
        window->scrollTo(ElementPoint{0, y}, false);
        window->update();
    }
    EXPECT_EQ(dirtyGroups(), 0);
    int sum = 0;
    for (int i = 0; i < root()->childCount(); ++i) {
        const ChildSlot* s = root()->slot(i);
        ASSERT_FALSE(s->estimated) << "group " << i;
        ASSERT_EQ(s->y, sum) << "group " << i;
        ASSERT_EQ(s->height, static_cast<BlockElement*>(s->child)->height) << "group " << i;
        sum += s->height;
    }
    EXPECT_EQ(root()->height, sum);
    EXPECT_EQ(window->docHeight, sum);
}

}  // namespace

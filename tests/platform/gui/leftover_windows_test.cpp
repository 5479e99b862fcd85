// The check that runs after every test of the window suites fails on a window a test left
// showing and hides it, and passes when every window the test showed is gone or hidden.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <string>
#include <vector>

#include "platform/gui/Window.h"
#include "platform/gui/gui_test.h"
#include "tests/support/leftover_windows.h"

namespace {

TEST(LeftoverWindows, AWindowLeftShowingFailsTheCheckAndIsHidden) {
    // A window planted as an earlier test might have left it.
    WorkWindow planted(nullptr, WB_FRAME);
    planted.setText(String("Planted window"));
    planted.show();
    ASSERT_EQ(gui::test::shownTopLevelWindows().size(), 1u);
    EXPECT_NONFATAL_FAILURE(expectNoLeftoverWindows(), "Planted window");
    // The check hid it: the next test starts without it, and the check now passes.
    EXPECT_TRUE(gui::test::shownTopLevelWindows().empty());
    expectNoLeftoverWindows();
}

TEST(LeftoverWindows, WindowsClosedOrHiddenPass) {
    {
        WorkWindow closed(nullptr, WB_FRAME);
        closed.show();
    }
    WorkWindow hidden(nullptr, WB_FRAME);
    hidden.show();
    hidden.hide();
    EXPECT_TRUE(gui::test::shownTopLevelWindows().empty());
    expectNoLeftoverWindows();
}

}  // namespace

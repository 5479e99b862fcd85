// The leftover-window check and its listener (leftover_windows.h).
#include "tests/support/leftover_windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/gui_test.h"

void expectNoLeftoverWindows() {
    const std::vector<std::string> shown = gui::test::shownTopLevelWindows();
    if (shown.empty()) return;
    std::string names;
    for (const std::string& name : shown) names += (names.empty() ? "" : ", ") + name;
    ADD_FAILURE() << "the test left " << shown.size() << " top-level window(s) showing: " << names;
    gui::test::hideTopLevelWindows();
}

namespace {

class LeftoverWindowCheck : public ::testing::EmptyTestEventListener {
    // A failure raised here still counts against the test that just ended: the end events go
    // to the listeners in reverse order, so this one runs before the result printer's.
    void OnTestEnd(const ::testing::TestInfo&) override { expectNoLeftoverWindows(); }
};

// Appended before main runs; InitGoogleTest keeps listeners appended before it.
const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new LeftoverWindowCheck);
    return true;
}();

}  // namespace

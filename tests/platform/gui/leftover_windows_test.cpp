// The check that runs after every test of the window suites fails on a window a test left
// showing and hides it, and passes when every window the test showed is gone or hidden; it
// fails on failures of the GUI script a test left unexamined.  Every test starts without what
// an earlier one left in the GUI layer's test mode and message hooks, with settings and runtime
// folders of its own.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gui/Window.h"
#include "platform/gui/gui_test.h"
#include "tests/support/leftover_windows.h"
#include "util/messages.h"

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

TEST(LeftoverScriptFailures, AFailureLeftUnexaminedFailsTheCheckAndIsTaken) {
    gui::test::recordFailure("script ran out at message box \"Planted box\"");
    EXPECT_NONFATAL_FAILURE(expectNoLeftoverScriptFailures(), "Planted box");
    EXPECT_TRUE(gui::test::takeFailures().empty());
    expectNoLeftoverScriptFailures();
}

// The folder the planting test below wrote its settings into, empty when it has not run.
std::string plantedConfigFolder;

void plantedModalHook(const std::string&, const std::string&) { gui::test::recordFailure("planted modal hook ran"); }

// The texts the planted message hooks took.
std::vector<std::string> plantedBoxes;

// Leaves in the test mode and in its folders what a careless test might leave.
TEST(CleanStart, ATestLeavesTestModeStateAndSettingsBehind) {
    gui::test::recordBeep();
    gui::test::recordMessage("planted message");
    gui::test::fixScreenSize(Size(320, 200));
    gui::test::pressBreakKey();
    gui::test::Step step;
    step.expect = "a box that never comes";
    gui::test::addStep(step);
    gui::test::setModalHook(plantedModalHook);
    gui::test::setFailTransferCopies(true);
    ::setenv("XDG_RUNTIME_DIR", "/nonexistent/planted", 1);
    MessageGuiHooks hooks;
    hooks.errorBox = [](void*, int, const char* text) { plantedBoxes.emplace_back(text); };
    hooks.isRunning = [] { return true; };
    messages_set_gui_hooks(hooks);
    const char* config = std::getenv("XDG_CONFIG_HOME");
    ASSERT_NE(config, nullptr);
    plantedConfigFolder = config;
    std::ofstream(plantedConfigFolder + "/wkelvo.ini") << "[Options]\nPlanted=1\n";
}

// Whichever tests ran before, this one finds none of it.
TEST(CleanStart, EachTestStartsWithoutWhatAnEarlierTestLeft) {
    EXPECT_EQ(gui::test::beepCount(), 0);
    EXPECT_TRUE(gui::test::messages().empty());
    Size screen;
    EXPECT_FALSE(gui::test::fixedScreenSize(screen));
    EXPECT_FALSE(gui::test::takeBreakKey());
    EXPECT_EQ(gui::test::stepsLeft(), 0u);
    EXPECT_FALSE(gui::test::failTransferCopies());
    // With no hook and no script, a box finds only the script's end.
    gui::test::Step step;
    EXPECT_FALSE(gui::test::takeStepFor(gui::test::Step::AnswerBox, "message box", "Box", step));
    EXPECT_EQ(gui::test::takeFailures(), std::vector<std::string>{"script ran out at message box \"Box\""});
    // A message goes to the standard error stream, not to hooks an earlier test set.
    showMessage("a message after the planted hooks\n");
    EXPECT_TRUE(plantedBoxes.empty());
    // Settings and runtime files go to fresh folders of this test's own.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
        SCOPED_TRACE(name);
        const char* folder = std::getenv(name);
        ASSERT_NE(folder, nullptr);
        EXPECT_NE(folder, plantedConfigFolder);
        ASSERT_TRUE(std::filesystem::is_directory(folder));
        EXPECT_TRUE(std::filesystem::is_empty(folder));
        struct stat st {};
        ASSERT_EQ(::stat(folder, &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    if (!plantedConfigFolder.empty()) {
        EXPECT_FALSE(std::filesystem::exists(plantedConfigFolder));
    }
}

}  // namespace

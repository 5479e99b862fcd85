// Document windows and their frame adaptor base with a recording main frame: activation, the
// option check marks, the context bar, the frame's defaults after the last window.
#include "app/KDocWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/KAppOptionsHost.h"
#include "document/elements/text/TextElement.h"
#include "options/KOptions.h"
#include "platform/gui/Application.h"
#include "platform/gui/Menu.h"
#include "platform/gui/base/Config.h"
#include "platform/gui/gui_test.h"
#include "tests/app/doc_window_support.h"

namespace {

using docwin_test::AppWindowScope;
using docwin_test::HoldingAdaptor;
using docwin_test::RecordingFrame;

class DocWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::ensureApplication();
        gui::test::activate();
        const char* words[] = {"wkelvo"};
        options_ = std::make_unique<KOptions>(1, words, host_, config_);
        // theOptions is a global pointer, and options_ dies with the fixture. TearDown runs before
        // the members are destroyed, so putting the old value back there keeps the global from
        // pointing at a dead object.
        saved_ = theOptions;
        theOptions = options_.get();
        // The balloon state outlives a single test, and the activation test flips it, so it is
        // saved here and restored in TearDown.
        balloons_ = Help::isBalloonsEnabled();
    }
    void TearDown() override {
        theOptions = saved_;
        Help::enableBalloons(balloons_);
    }

    AppWindowScope app_;
    RecordingFrame frame_;
    KAppOptionsHost host_;
    Config config_;
    std::unique_ptr<KOptions> options_;
    KOptions* saved_ = nullptr;
    bool balloons_ = false;
};

TEST_F(DocWindowTest, ConstructionTellsTheAdaptorAndStartsWithBarIdsOne) {
    HoldingAdaptor adaptor;
    // Allocated with new and never deleted by hand, because closeQuery at the end of the test does
    // that.
    auto* w = new KDocWindow(&adaptor);
    EXPECT_EQ(adaptor.heldCalls, 1);
    EXPECT_EQ(adaptor.heldWindow(), w);
    EXPECT_EQ(w->getParent(), &app_.window());
    EXPECT_EQ(w->contextBarIndex, 1);
    EXPECT_EQ(w->toolBarId, 1);
    EXPECT_EQ(w->menuBarId, 1);
    EXPECT_FALSE(w->command(CommandId::New));
    Size got = w->setSizePixelOut(Size(123, 45));
    EXPECT_EQ(got, Size(123, 45));
    EXPECT_EQ(w->getSizePixel(), Size(123, 45));
    // closeQuery deletes the window.
    int before = KDocWindow::liveCount();
    EXPECT_TRUE(w->closeQuery());
    // w is dangling by now, so the check goes through the static count, which must have dropped by
    // one.
    EXPECT_EQ(KDocWindow::liveCount(), before - 1);
}

struct OptionMarks {
    const char* name;
    bool saveOptions, toolBar, statusBar, contextBar, balloons;
};

TEST_F(DocWindowTest, ActivationShowsTheWindowsBarsAndMarksTheOptions) {
    // Over the four rows each flag is both set and cleared. The two mixed rows give the tool bar
    // and the status line opposite values, so a mix-up of these two marks would fail.
    const OptionMarks rows[] = {
        {"defaults", true, true, true, true, false},
        {"all toggled", false, false, false, false, true},
        {"mixed", true, false, true, false, true},
        {"mixed the other way", false, true, false, true, false},
    };
    HoldingAdaptor adaptor;
    auto w = std::make_unique<KDocWindow>(&adaptor);
    w->menuBarId = kMenuBarPlot3D;
    w->toolBarId = 1005;
    for (const OptionMarks& row : rows) {
        SCOPED_TRACE(row.name);
        options_->saveOptions = row.saveOptions;
        options_->showToolBar = row.toolBar;
        options_->showStatusBar = row.statusBar;
        options_->showContextBar = row.contextBar;
        options_->balloonHelp = row.balloons;
        // Help starts in the opposite state to the one wanted, so the last check of the row passes
        // only if activation applied the option.
        Help::enableBalloons(!row.balloons);
        frame_.calls.clear();
        // The adaptor forwards the frame's activation.
        adaptor.activateHeld();
        // Activation sends the window's own ids, menu bar first and then tool bar, and makes no
        // context bar call. The 1025 is the value of kMenuBarPlot3D set above.
        EXPECT_EQ(frame_.calls, (std::vector<std::string>{"menubar 1025", "toolbar 1005"}));
        EXPECT_EQ(frame_.fileMenu.isItemChecked(itemOf(CommandId::AutoSaveSettings)), row.saveOptions);
        EXPECT_EQ(frame_.viewMenu.isItemChecked(itemOf(CommandId::ToolBar)), row.toolBar);
        EXPECT_EQ(frame_.viewMenu.isItemChecked(itemOf(CommandId::StatusLine)), row.statusBar);
        EXPECT_EQ(frame_.viewMenu.isItemChecked(itemOf(CommandId::ContextBar)), row.contextBar);
        EXPECT_EQ(frame_.helpMenu.isItemChecked(itemOf(CommandId::BalloonHelp)), row.balloons);
        EXPECT_EQ(Help::isBalloonsEnabled(), row.balloons);
    }
}

TEST_F(DocWindowTest, MenuBarAndContextBarReachTheFrameOnlyForTheActiveWorksheetWindow) {
    HoldingAdaptor a1, a2;
    auto one = std::make_unique<KDocWindow>(&a1);
    auto two = std::make_unique<KDocWindow>(&a2);
    // Decides which window may reach the frame: the calls on two are made while one is active.
    frame_.active = one.get();
    TextElement owner(0, "owner");

    two->setMenuBarId(kMenuBarHelpPage);
    two->setContextBarFor(kMathContextBar, &owner);
    // The id is stored in the window even though the frame hears nothing of it.
    EXPECT_EQ(two->menuBarId, kMenuBarHelpPage);
    EXPECT_TRUE(frame_.calls.empty());

    one->setMenuBarId(kMenuBarPlot2D);
    one->setContextBarFor(kMathContextBar, &owner);
    EXPECT_EQ(frame_.calls, (std::vector<std::string>{"menubar 1024", "contextbar 5"}));
    EXPECT_EQ(frame_.contextOwner, &owner);

    // setContextBar only stores.
    frame_.calls.clear();
    one->setContextBar(k2DAnimationContextBar, 1007);
    EXPECT_EQ(one->contextBarIndex, k2DAnimationContextBar);
    EXPECT_EQ(one->toolBarId, 1007);
    EXPECT_TRUE(frame_.calls.empty());
    // Cleared before one is destroyed at the end of the scope, since frame_ outlives it and would
    // keep a dangling pointer.
    frame_.active = nullptr;
}

TEST_F(DocWindowTest, TheLastWindowGoneRestoresTheFramesDefaults) {
    HoldingAdaptor a1, a2;
    auto* one = new KDocWindow(&a1);
    auto* two = new KDocWindow(&a2);
    // The test depends on the exact number of live windows, so one left over from an earlier test
    // has to stop it here.
    ASSERT_EQ(KDocWindow::liveCount(), 2);
    // Differs from the default 1020, so the check after the first deletion can tell that the menu
    // bar was left alone.
    frame_.menuBar = 1030;
    frame_.calls.clear();

    delete one;
    EXPECT_EQ(frame_.calls, (std::vector<std::string>{"contextbar -2"}));
    EXPECT_EQ(frame_.menuBar, 1030);

    frame_.calls.clear();
    two->show();
    delete two;
    // Each window's end sends context bar -2. Only when the count reaches zero do the defaults
    // follow, in this order: menu bar 1020, tool bar 1000, context bar 0.
    EXPECT_EQ(frame_.calls,
              (std::vector<std::string>{"contextbar -2", "menubar 1020", "toolbar 1000", "contextbar 0"}));
    EXPECT_EQ(KDocWindow::liveCount(), 0);
}

TEST_F(DocWindowTest, WithoutAFrameNothingIsSwitched) {
    KMainFrameInterface::setCurrent(nullptr);
    {
        // The inner scope makes the window's destruction, which otherwise sends calls to the
        // frame, also happen while no frame is current.
        HoldingAdaptor adaptor;
        KDocWindow w(&adaptor);
        w.activate();
        w.setMenuBarId(kMenuBarPlot3D);
        w.setContextBarFor(kTextContextBar, nullptr);
    }
    EXPECT_TRUE(frame_.calls.empty());
    // Other tests record calls without setting a frame themselves, so frame_ is current when a
    // test body starts; this puts that state back.
    KMainFrameInterface::setCurrent(&frame_);
}

// ---- the adaptor base ----

TEST_F(DocWindowTest, AdaptorWithoutAWindowDoesNothing) {
    HoldingAdaptor adaptor;
    adaptor.show(true);
    adaptor.setPos(10, 20);
    adaptor.setSize(100, 50);
    adaptor.grabFocus();
    adaptor.activateHeld();
    // Preset to -1 so that the zeros expected below prove the getters wrote them.
    int32_t x = -1, y = -1, wd = -1, ht = -1;
    adaptor.getPos(x, y);
    adaptor.getSize(wd, ht);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(wd, 0);
    EXPECT_EQ(ht, 0);
    EXPECT_FALSE(adaptor.hasFocus());
    // With no window there is nobody to refuse, so the close counts as granted.
    EXPECT_TRUE(adaptor.closeFrame());
    EXPECT_TRUE(frame_.calls.empty());
}

TEST_F(DocWindowTest, AdaptorPlacesShowsAndSizesItsWindow) {
    HoldingAdaptor adaptor;
    KDocWindow w(&adaptor);
    adaptor.setPos(30, 40);
    adaptor.setSize(200, 150);
    adaptor.show(true);
    int32_t x = 0, y = 0, wd = 0, ht = 0;
    adaptor.getPos(x, y);
    adaptor.getSize(wd, ht);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 40);
    EXPECT_EQ(wd, 200);
    EXPECT_EQ(ht, 150);
    EXPECT_EQ(w.getPosPixel(), Point(30, 40));
    adaptor.show(false);
    EXPECT_FALSE(w.isVisible());
    // The window lives on the stack and must not be deleted by the adaptor. After this call the
    // adaptor no longer holds it.
    adaptor.setHeldWindow(nullptr);
}

}  // namespace

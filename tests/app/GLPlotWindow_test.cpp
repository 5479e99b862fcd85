// The GL plot window over the recording stand-in of the 3-D plot library: the library calls of
// paint, resize and the mouse, the context kept alive by the keeper, the selection drag over a
// part, the part-under-pointer notice, and the animation (frame steps, timer ticks, frame rate)
// including a region destroyed while its animation plays.
#include "app/GLPlotWindow.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "document/edit/Document.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/plot/PlotRegionNotices.h"
#include "document/tree/CommandId.h"
#include "document/elements/text/SectionElement.h"
#include "platform/gui/Application.h"
#include "plot/plot_types.h"
#include "tests/app/gl3d_recorder.h"
#include "tests/app/gl_plot_regions.h"
#include "document/elements/plot/GLPlotRegion.h"
#include "document/elements/plot/PlotData.h"
#include "platform/gui/Bitmap.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/VirtualDevice.h"
#include "tovu/parse_driver.h"
#include "tests/document/PlotWindowHost.h"

namespace {

using Log = std::vector<std::string>;

// Notices go into one vector in the order they arrive, so a test can compare both their content
// and their sequence. elementKind answers from a plain field and leaves no entry, so a window may
// ask for the kind without disturbing a comparison.
class RecordingRegion final : public PlotRegionNotices {
public:
    // Tests set this before makeWindow to get a window for another kind. The default 21 belongs
    // with 20: initialisation passes a final 0 and a left drag turns the plot. Kinds 22 and 23
    // pass 1 and drag the curve.
    int kind = 21;
    std::vector<std::string> notices;
    int elementKind() const override { return kind; }
    void animationAvailable() override { notices.push_back("animationAvailable"); }
    void viewChanged() override { notices.push_back("viewChanged"); }
    void partUnderPointer(int part) override { notices.push_back("part " + std::to_string(part)); }
    void plotCoordinates(double x, double y) override {
        char text[64];
        // Two decimals fix the text the tests compare: 1.5 becomes "1.50" and -2.25 stays "-2.25".
        // The width 3 adds no padding, because two decimals already need four characters.
        std::snprintf(text, sizeof text, "%3.2f, %3.2f", x, y);
        notices.push_back(text);
    }
    void animationStateChanged() override { notices.push_back("animation"); }
    void directionChanged() override { notices.push_back("direction"); }
    void cycleChanged() override { notices.push_back("cycle"); }
};

// Plays the worksheet side of the window. Mouse events become short strings such as "down 40,60 c1
// b1 m4096", which show position, clicks, buttons and modifiers together, so a wrong offset or a
// lost modifier bit fails a plain string comparison.
class RecordingHost final : public GLPlotWindowHost {
public:
    std::vector<std::string> calls;
    std::string status;
    // The channels are chosen to give short fractions once divided by 255: 255 gives 1, 0 gives 0
    // and 51 gives 0.2, which is how they reappear in setBackground(7,1,0,0.2).
    Color background() const override { return Color::fromRGB8(255, 0, 51); }
    void startSelectionDrag(const MouseEvent& e, bool move) override {
        calls.push_back("drag " + std::to_string(e.getPosPixel().x) + (move ? " move" : " copy"));
    }
    void buttonDown(const MouseEvent& e) override { calls.push_back("down " + describe(e)); }
    void buttonUp(const MouseEvent& e) override { calls.push_back("up " + describe(e)); }
    bool queryDrop(const MouseEvent& e) override {
        calls.push_back("query " + describe(e));
        return takesDrops;
    }
    bool drop(const MouseEvent& e) override {
        calls.push_back("drop " + describe(e));
        return takesDrops;
    }
    // The answer given to both queryDrop and drop. It starts as a refusal, so a test has to turn
    // it on before it can see the window pass on an acceptance.
    bool takesDrops = false;
    void setStatusMessage(const String& text) override { status = text.str(); }

private:
    // The modifier is printed in decimal, so a press made with 0x1000 is expected as m4096 and one
    // with 0x2000 as m8192.
    static std::string describe(const MouseEvent& e) {
        return std::to_string(e.getPosPixel().x) + "," + std::to_string(e.getPosPixel().y) + " c" +
               std::to_string(e.getClicks()) + " b" + std::to_string(e.getButtons()) + " m" +
               std::to_string(e.getModifier());
    }
};

class GLPlotWindowTest : public ::testing::Test {
protected:
    // The application has to exist before a window is built. The record describes the simplest 3-D
    // plot, with one frame; its style 4 is the second argument expected in createObjects(7,4).
    // Tests change the record through plot_, and the window holds a pointer to it.
    void SetUp() override {
        gui::ensureApplication();
        std::memset(&plot_, 0, sizeof plot_);
        plot_.dimension = 3;
        plot_.frameCount = 1;
        plot_.objectOptions.style = 4;
        makeWindow();
    }
    void makeWindow() {
        // The old window goes before the new one is built. Assigning the new one directly would
        // construct it while the old one still lived, and their library calls would mix in the
        // shared recorder.
        window_.reset();
        window_ = std::make_unique<GLPlotWindow>(nullptr, &plot_, &region_, &host_, &lib_, lib_.factory());
        // An offset that differs in x and y makes forwarded positions recognisable: a press at
        // 30,40 reaches the host as 40,60. The height 100 set next gives equally simple flipped
        // values, since y 40 becomes 60.
        window_->setPosPixel(Point(10, 20));
        window_->setSizePixel(Size(200, 100));
        lib_.clear();
        // Set by hand because clearing the log leaves this counter alone; the first test relies on
        // that when it still expects 1 after a later clear.
        lib_.contextsMade = 0;
    }
    // Builds an event in the window's own coordinates. For the drop tests the clicks argument
    // carries DROP_MOVE or DROP_COPY instead of a click count.
    MouseEvent at(int x, int y, uint16_t buttons, uint16_t modifiers = 0, uint16_t clicks = 1) {
        return MouseEvent(Point(x, y), clicks, buttons, modifiers);
    }

    // Members are destroyed in reverse order, so window_, declared last, goes first. The record,
    // recorder, region and host it points to are then still there for the calls its destructor
    // makes.
    PlotRecord plot_{};
    Gl3dRecorder lib_;
    RecordingRegion region_;
    RecordingHost host_;
    std::unique_ptr<GLPlotWindow> window_;
};

TEST_F(GLPlotWindowTest, FirstPaintMakesContextAndHandleThenDrawsTheCurrentFrame) {
    window_->paint(Rectangle());
    // Two activate and release spans are expected, not one. Making the context ends with its own
    // release after the objects are created, and drawing then activates again. The swap has to
    // come before the release, while the context is still current.
    const Log expected = {
        "context made", "setupFonts(-1)", "plotInitialize(0,0,200,100,0)",
        "setBackground(7,1,0,0.2)", "createObjects(7,4)", "release",
        "activate", "redraw(7,0,0)", "swap", "release",
    };
    EXPECT_EQ(lib_.log, expected);
    EXPECT_TRUE(window_->hasKeeper());
    // A count of one together with a keeper means that paint gave back its own use and the
    // keeper's remains. That remaining use is what keeps context and handle for the next event.
    EXPECT_EQ(window_->useCount(), 1);
    EXPECT_EQ(window_->plotHandle(), 7);

    // Later events reuse the kept context and handle.
    lib_.clear();
    window_->paint(Rectangle());
    window_->resize();
    // Neither event repeats the font, initialise or object calls. The resize passes the handle,
    // the origin and the new size, and it does not swap, since nothing is drawn by it.
    const Log again = {"activate", "redraw(7,0,0)", "swap", "release", "activate", "resize(7,0,0,200,100)", "release"};
    EXPECT_EQ(lib_.log, again);
    EXPECT_EQ(lib_.contextsMade, 1);
}

TEST_F(GLPlotWindowTest, SmartPlotKindsInitialiseWithTheFlag) {
    // The last argument of plotInitialize follows the region's kind: 0 for 20 and 21, 1 for 22 and
    // 23. The other arguments are the window's origin and size.
    struct Row { int kind; const char* call; } rows[] = {
        {20, "plotInitialize(0,0,200,100,0)"}, {21, "plotInitialize(0,0,200,100,0)"},
        {22, "plotInitialize(0,0,200,100,1)"}, {23, "plotInitialize(0,0,200,100,1)"},
    };
    for (const Row& row : rows) {
        region_.kind = row.kind;
        // A new window is needed for each kind, because plotInitialize runs when the handle is
        // made and a window that has its handle would not call it again.
        makeWindow();
        window_->paint(Rectangle());
        EXPECT_TRUE(lib_.called(row.call)) << row.kind;
    }
}

TEST_F(GLPlotWindowTest, PressDragAndReleaseTurnWithYUpwards) {
    // Creating the context beforehand moves its set-up calls in front of the clear, so the logs
    // below hold just what the mouse events cause.
    window_->ensureKeeper();
    lib_.clear();
    window_->mouseButtonDown(at(30, 40, MOUSE_LEFT, 0x1000, 1));
    const Log press = {"activate", "startAction(7)", "release"};
    EXPECT_EQ(lib_.log, press);
    EXPECT_EQ(window_->prevX(), 30);
    // The library's y runs upwards from the bottom edge: 100 - 40 = 60. The later move to y 30
    // gives 70 in the same way.
    EXPECT_EQ(window_->prevY(), 60);
    // Forwarded at the worksheet window's position as a click, with masked bits.
    const std::vector<std::string> forwarded = {"down 40,60 c1 b1 m4096", "up 40,60 c1 b1 m4096"};
    // The host already holds both down and up although the button is still held. The worksheet
    // sees a finished click at once and takes no part in the turning that follows. Its position is
    // the window's offset plus the point: 10 + 30 and 20 + 40.
    EXPECT_EQ(host_.calls, forwarded);

    lib_.clear();
    window_->mouseMove(at(50, 30, MOUSE_LEFT));
    // The new point comes first and the previous one second: from 30,60 to 50,70. The previous
    // point then advances to 50,70, so the next move would turn by its own distance and not from
    // the place of the press.
    const Log drag = {"activate", "action(7,50,70,30,60)", "release"};
    EXPECT_EQ(lib_.log, drag);
    EXPECT_EQ(window_->prevX(), 50);
    EXPECT_EQ(window_->prevY(), 70);

    lib_.clear();
    window_->mouseButtonUp(at(50, 30, MOUSE_LEFT));
    const Log release = {"activate", "endAction(7)", "release"};
    EXPECT_EQ(lib_.log, release);
    // Press, move and release together give two viewChanged notices. Comparing the whole list also
    // shows that a 3-D plot reports no coordinates and no part during a drag.
    const std::vector<std::string> notices = {"viewChanged", "viewChanged"};
    EXPECT_EQ(region_.notices, notices);
}

TEST_F(GLPlotWindowTest, RightPressIsForwardedAsDownOnly) {
    window_->mouseButtonDown(at(5, 5, MOUSE_RIGHT));
    // The right button must not begin turning the plot. The host gets a down with no up behind it,
    // unlike the full click a left press produces.
    EXPECT_EQ(lib_.count("startAction"), 0);
    const std::vector<std::string> forwarded = {"down 15,25 c1 b4 m0"};
    EXPECT_EQ(host_.calls, forwarded);
}

// A drag over the plot is the worksheet window's: asked and dropped at its position, the
// drop's kind (copy or move, in the clicks) and modifiers unchanged, with the worksheet's answer.
TEST_F(GLPlotWindowTest, DragsOverThePlotAreAskedAndDroppedAtTheWorksheetsPosition) {
    // The worksheet's refusal comes back as the window's result, yet the question is still
    // recorded. The x values 30, 31 and 32 differ so that the three calls can be told apart in the
    // expected list.
    EXPECT_FALSE(window_->queryDrop(at(30, 40, MOUSE_LEFT, 0, DROP_MOVE)));
    host_.takesDrops = true;
    EXPECT_TRUE(window_->queryDrop(at(31, 40, MOUSE_LEFT, 0, DROP_MOVE)));
    EXPECT_TRUE(window_->drop(at(32, 41, MOUSE_LEFT, 0x2000, DROP_COPY)));
    const std::vector<std::string> forwarded = {
        "query 40,60 c" + std::to_string(DROP_MOVE) + " b1 m0", "query 41,60 c" + std::to_string(DROP_MOVE) + " b1 m0",
        "drop 42,61 c" + std::to_string(DROP_COPY) + " b1 m8192"};
    EXPECT_EQ(host_.calls, forwarded);
    EXPECT_EQ(lib_.count("startAction"), 0);   // the plot is not turned by a drag passing over it

    // A window with no worksheet behind it takes nothing.
    GLPlotWindow alone(nullptr, &plot_, &region_, nullptr, &lib_, lib_.factory());
    EXPECT_FALSE(alone.queryDrop(at(1, 1, MOUSE_LEFT, 0, DROP_MOVE)));
    EXPECT_FALSE(alone.drop(at(1, 1, MOUSE_LEFT, 0, DROP_MOVE)));
}

TEST_F(GLPlotWindowTest, PressOnA2DPlotReportsPlotCoordinatesWithYDownwards) {
    // Changing the record after the window was built is enough, as the window sees the dimension
    // through its pointer when the press comes.
    plot_.dimension = 2;
    window_->mouseButtonDown(at(30, 40, MOUSE_LEFT));
    // For a 2-D plot the y goes through as 40, where the 3-D press at the same point gives 60.
    // Passing the flipped value here would report the wrong coordinates.
    EXPECT_TRUE(lib_.called("coordToPlot(7,30,40)"));
    // front() on an empty vector is undefined, so the test has to stop here if no notice came.
    ASSERT_FALSE(region_.notices.empty());
    EXPECT_EQ(region_.notices.front(), "1.50, -2.25");
}

TEST_F(GLPlotWindowTest, HoveringTheSecondCurveGivesPartOneToTheWindowAndTwoToTheRegion) {
    plot_.dimension = 2;
    // With no button held, a move asks the library for a part just when this capture is on; the
    // next test makes the same move without it and expects no call.
    window_->setCaptureWhenActive(true);
    lib_.part = 1;
    window_->mouseMove(at(120, 25, 0));
    // Here y is flipped, 100 - 25 = 75, although the plot is 2-D. Hovering and the coordinate
    // report therefore use different directions for the same kind of plot.
    EXPECT_TRUE(lib_.called("mouseMove(7,120,75)"));
    EXPECT_EQ(window_->partUnderPointer(), 1);
    ASSERT_EQ(region_.notices.size(), 1u);
    // The library and the window count parts from 0 while the region's notice counts from 1, so
    // part 1, the second curve, is announced as 2.
    EXPECT_EQ(region_.notices[0], "part 2");
}

TEST_F(GLPlotWindowTest, MotionWithoutButtonOrCaptureAsksNothing) {
    window_->mouseMove(at(120, 25, 0));
    EXPECT_EQ(lib_.count("mouseMove"), 0);
    EXPECT_TRUE(region_.notices.empty());
}

// Over a part of a smart plot (its curve) a left drag is the selection drag; over the plot of
// any other region (the plot window's, a worksheet's GL plot) the press starts turning and the
// drag turns the plot, wherever the pointer rests.
TEST_F(GLPlotWindowTest, LeftDragOverAPartDragsASmartPlotsCurveAndTurnsOtherPlots) {
    struct Row {
        int kind;
        bool selects;
    } rows[] = {{22, true}, {23, true}, {20, false}, {21, false}};
    for (const Row& row : rows) {
        region_.kind = row.kind;
        makeWindow();
        window_->setCaptureWhenActive(true);
        lib_.part = 0;
        window_->mouseMove(at(60, 50, 0));
        // The part has to be found for the turning kinds too. The rows then differ just in the
        // region's kind, so the outcome below cannot come from a pointer that rested beside the
        // curve.
        ASSERT_EQ(window_->partUnderPointer(), 0) << row.kind;
        // The hover made its own library calls. They are dropped here so that the counts below
        // cover the press and the two moves alone.
        host_.calls.clear();
        lib_.clear();
        window_->mouseButtonDown(at(60, 50, MOUSE_LEFT));
        window_->mouseMove(at(70, 50, MOUSE_LEFT));
        // The modifier is read anew at the move: the first move gives "drag 70 move" and this one,
        // with kCopyModifier, gives "drag 71 copy".
        window_->mouseMove(at(71, 50, MOUSE_LEFT, GLPlotWindow::kCopyModifier));
        std::vector<std::string> drags;
        // The host's list may also hold the forwarded down and up of the press. Searching
        // backwards from position 0 can match just at the start, which makes it a prefix test.
        for (const std::string& call : host_.calls)
            if (call.rfind("drag", 0) == 0) drags.push_back(call);
        if (row.selects) {
            EXPECT_EQ(lib_.count("startAction"), 0) << row.kind;
            EXPECT_EQ(lib_.count("action"), 0) << row.kind;
            EXPECT_EQ(drags, (std::vector<std::string>{"drag 70 move", "drag 71 copy"})) << row.kind;
        } else {
            EXPECT_EQ(lib_.count("startAction"), 1) << row.kind;
            EXPECT_EQ(lib_.count("action"), 2) << row.kind;
            // Both points have y 50 because the flip leaves the middle of a 100 pixel high window
            // where it is. The drag runs from x 60, the press, to x 70.
            EXPECT_TRUE(lib_.called("action(7,70,50,60,50)")) << row.kind;
            EXPECT_TRUE(drags.empty()) << row.kind;
        }
    }
}

TEST_F(GLPlotWindowTest, KeeperHoldsOneContextAndTheLastUseFreesIt) {
    // Ten events over five rounds must share one context and one initialisation. Without the
    // keeper each event would end the last use and build everything again.
    for (int i = 0; i < 5; ++i) {
        window_->paint(Rectangle());
        window_->mouseButtonUp(at(1, 1, MOUSE_LEFT));
    }
    EXPECT_EQ(lib_.contextsMade, 1);
    EXPECT_EQ(lib_.count("plotInitialize"), 1);

    lib_.clear();
    window_->dropKeeper();
    // exit needs the context to be current, so it stands between activate and release, and the
    // context is deleted after that. Deleting it first would leave the library's plot without a
    // context to be freed in.
    const Log freed = {"activate", "exit(7)", "release", "context deleted"};
    EXPECT_EQ(lib_.log, freed);
    EXPECT_FALSE(window_->hasContext());
    EXPECT_EQ(window_->plotHandle(), 0);
    EXPECT_EQ(lib_.contextsLive, 0);

    window_->paint(Rectangle());
    // contextsMade counts on through the clear above and so reaches 2, while the plotInitialize
    // count starts from the cleared log and is 1.
    EXPECT_EQ(lib_.contextsMade, 2);
    EXPECT_EQ(lib_.count("plotInitialize"), 1);
    window_.reset();
    EXPECT_EQ(lib_.contextsLive, 0);
    // One exit comes from dropKeeper and the second from destroying the window, which must give up
    // its context even when nobody dropped the keeper first.
    EXPECT_EQ(lib_.count("exit"), 2);
}

TEST_F(GLPlotWindowTest, AWindowWithoutDrawingSizeCallsNothing) {
    // One size has no width and the other no height, so a check of a single side would not be
    // enough. The log is cleared after the size is set, leaving the events that follow to be
    // judged.
    for (Size size : {Size(0, 100), Size(200, 0)}) {
        window_->setSizePixel(size);
        lib_.clear();
        window_->paint(Rectangle());
        window_->resize();
        window_->mouseButtonDown(at(1, 1, MOUSE_LEFT));
        window_->mouseMove(at(2, 2, MOUSE_LEFT));
        window_->mouseButtonUp(at(2, 2, MOUSE_LEFT));
        window_->setPerspective();
        // front() is evaluated when the expectation fails, and the log then has at least one
        // entry, so the message names the first unwanted call.
        EXPECT_TRUE(lib_.log.empty()) << lib_.log.front();
        EXPECT_FALSE(window_->hasContext());
    }
    // Once the size is usable the same window works again: being without an area earlier leaves no
    // lasting state behind.
    window_->setSizePixel(Size(200, 100));
    window_->paint(Rectangle());
    window_->setPerspective();
    EXPECT_TRUE(lib_.called("perspective(7,2)"));
}

TEST_F(GLPlotWindowTest, FrameRateStepsAndClamps) {
    // A step is 4 frames per second, so 18 goes to 22 or 14. The limits are 75 and 1, and a step
    // past either leaves the rate at the limit, which also keeps the division below away from
    // zero.
    struct Row { int from; int command; int to; } rows[] = {
        {18, itemOf(CommandId::AnimationFaster), 22}, {18, itemOf(CommandId::AnimationSlower), 14},
        {75, itemOf(CommandId::AnimationFaster), 75}, {1, itemOf(CommandId::AnimationSlower), 1},
    };
    for (const Row& row : rows) {
        window_->setFramesPerSecond(row.from);
        EXPECT_TRUE(window_->animationCommand(row.command));
        EXPECT_EQ(window_->framesPerSecond(), row.to) << row.from;
        EXPECT_EQ(host_.status, "Frame rate set to " + std::to_string(row.to) + " fps");
        // The timer interval is a whole number of milliseconds, cut off and not rounded: 1000 / 22
        // is 45, 1000 / 14 is 71, 1000 / 75 is 13 and 1000 / 1 is 1000.
        EXPECT_EQ(window_->frameTimer().getTimeout(), static_cast<unsigned>(1000 / row.to));
    }
    EXPECT_FALSE(window_->animationCommand(19630));
    // A window whose rate nobody set has an interval of 55, which is 1000 / 18 cut off.
    EXPECT_EQ(GLPlotWindow(nullptr, &plot_, &region_, &host_, &lib_, lib_.factory()).frameTimer().getTimeout(), 55u);
}

TEST_F(GLPlotWindowTest, OneFramePlotStaysAtFrameZeroAndASingleCycleStopsAfterOneTick) {
    window_->paint(Rectangle());
    window_->animationCommand(itemOf(CommandId::AnimationNext));
    // With one frame the step wraps from 0 to 0, so the frame number stays a valid index.
    EXPECT_EQ(window_->currentFrame(), 0);
    window_->animationCommand(itemOf(CommandId::AnimationPlay));
    ASSERT_TRUE(window_->playing());
    EXPECT_TRUE(window_->frameTimer().isActive());
    // The tick is called directly, which makes the result independent of real time and of the
    // event loop.
    window_->frameTick();
    EXPECT_FALSE(window_->playing());
    EXPECT_EQ(window_->currentFrame(), 0);
    // One notice for the start and one for the stop at the end of the cycle. The earlier Next
    // command adds none, as it does not change whether the animation plays.
    const std::vector<std::string> notices = {"animation", "animation"};
    EXPECT_EQ(region_.notices, notices);
}

TEST_F(GLPlotWindowTest, StepsWrapBothWaysAndContinuousKeepsPlaying) {
    plot_.frameCount = 3;
    // The window is rebuilt after the record's frame count has changed, so that it starts out with
    // three frames.
    makeWindow();
    window_->paint(Rectangle());
    EXPECT_EQ(window_->frameCount(), 3);
    window_->animationCommand(itemOf(CommandId::AnimationDirection));
    EXPECT_EQ(window_->direction(), -1);
    window_->animationCommand(itemOf(CommandId::AnimationNext));
    // Backwards from frame 0 wraps to the last frame: 0 - 1 becomes 2 with three frames. The
    // redraw below carries this frame number as its second argument.
    EXPECT_EQ(window_->currentFrame(), 2);
    lib_.clear();
    window_->paint(Rectangle());
    EXPECT_TRUE(lib_.called("redraw(7,2,0)"));

    // Single cycle backward from 2: ticks to 1 (going on), then 0 (stops).
    window_->animationCommand(itemOf(CommandId::AnimationPlayStop));
    // Ticks follow the direction set earlier. The cycle ends when frame 0 is reached going
    // backwards, so that frame is still shown before playing stops.
    window_->frameTick();
    EXPECT_TRUE(window_->playing());
    window_->frameTick();
    EXPECT_FALSE(window_->playing());
    EXPECT_EQ(window_->currentFrame(), 0);

    // Continuous forward goes round.
    window_->animationCommand(itemOf(CommandId::AnimationForward));
    window_->animationCommand(itemOf(CommandId::AnimationContinuous));
    EXPECT_TRUE(window_->continuous());
    window_->animationCommand(itemOf(CommandId::AnimationPlay));
    // From frame 0 the four ticks give 1, 2, 0 and 1. Passing through 0 without stopping is what
    // separates the continuous cycle from the single one.
    for (int i = 0; i < 4; ++i) window_->frameTick();
    EXPECT_TRUE(window_->playing());
    EXPECT_EQ(window_->currentFrame(), 1);
    window_->animationCommand(itemOf(CommandId::AnimationStop));
    EXPECT_FALSE(window_->frameTimer().isActive());
}

TEST_F(GLPlotWindowTest, ARegionDestroyedWhilePlayingGetsNoTick) {
    plot_.frameCount = 3;
    // This test owns its region separately, so it can destroy it while the window lives on. The
    // fixture's window stays unpainted here and adds no context to the final count.
    auto region = std::make_unique<RecordingRegion>();
    auto window = std::make_unique<GLPlotWindow>(nullptr, &plot_, region.get(), &host_, &lib_, lib_.factory());
    window->setSizePixel(Size(200, 100));
    window->paint(Rectangle());
    window->animationCommand(itemOf(CommandId::AnimationSingle));
    window->animationCommand(itemOf(CommandId::AnimationPlay));
    ASSERT_TRUE(window->frameTimer().isActive());

    // The window keeps a bare pointer to the region, so it must be detached before the region is
    // destroyed. Detaching also stops the timer, which is what the checks after the reset look
    // for.
    window->detachRegion();
    region.reset();
    EXPECT_FALSE(window->frameTimer().isActive());
    EXPECT_FALSE(window->playing());
    const int frame = window->currentFrame();
    // A tick may still be called after the stop. It has to leave the frame alone and must not
    // reach for the region that is gone.
    window->frameTick();
    EXPECT_EQ(window->currentFrame(), frame);
    window.reset();
    EXPECT_EQ(lib_.contextsLive, 0);
}

}  // namespace

// ---- copying a region: pixels through the 3-D plot library on an off-screen device ----------

namespace {

// A plot child window of a fixed size (the size the copy takes).
struct SizedPlotWindow final : PlotChildWindow {
    void show(bool) override {}
    void setPos(std::int32_t, std::int32_t) override {}
    void getPos(std::int32_t& x, std::int32_t& y) const override { x = y = 0; }
    // The size has to match the 160 by 120 device in rendered(), because the copied bitmap is
    // compared with pictures drawn there.
    void getSize(std::int32_t& w, std::int32_t& h) const override { w = 160, h = 120; }
    void setSize(std::int32_t, std::int32_t) override {}
    bool isMinimized() const override { return false; }
    bool isMaximized() const override { return false; }
    OutputDevice* deviceContext() const override { return nullptr; }
    void grabFocus() override {}
    bool hasFocus() const override { return false; }
    void setBusyPointer(bool) override {}
    void setPlot(PlotRecord*) override {}
    void setCaptureWhenActive(bool) override {}
    void dropResources() override {}
    int partUnderPointer() const override { return -1; }
};

Bitmap rendered(const GLPlotRegion& region, int frame) {
    VirtualDevice device;
    device.setOutputSizePixel(Size(160, 120));
    // A failed expectation in this helper marks the test as failed but does not leave it, so the
    // caller still receives a bitmap to compare.
    EXPECT_TRUE(region.renderOffscreen(device, frame, -1));
    return device.getBitmap(Point(0, 0), Size(160, 120));
}

TEST(GLPlotRegionCopy, CopyingAnAnimationRendersFrameZeroAtTheWindowSize) {
    gui::ensureApplication();
    tovu_start();
    std::unique_ptr<GLPlotRegion> owned = glPlotRegionOf(kThreeFrameAnimation, 3);
    GLPlotRegion& region = *owned;
    ASSERT_NE(region.plot(), nullptr);
    ASSERT_EQ(region.plot()->frameCount, 3);
    PlotWindowHost host;
    // The region asks its host for a child window, and this factory hands back the fixed-size one.
    // That gives the copy a size without a real window on the screen.
    host.make = [](GLPlotRegion&) { return std::make_unique<SizedPlotWindow>(); };
    HostedDocument document(&host);
    region.setDocument(&document);
    region.createChildWindow();
    // The document is attached just while the child window is made. It is declared after the
    // region and so destroyed before it; without this line the region would keep a pointer to a
    // document that is gone.
    region.setDocument(nullptr);

    const Bitmap frame0 = rendered(region, 0);
    const Bitmap frame2 = rendered(region, 2);
    // The comparison below means something just when the frames differ. If they were equal, a copy
    // of frame 2 would pass as frame 0, so the test stops here.
    ASSERT_FALSE(frame0 == frame2) << "the frames differ";
    ASSERT_TRUE(region.copyAsBitmap());
    const Bitmap copied = Clipboard::pasteBitmap();
    EXPECT_EQ(copied.getSizePixel(), Size(160, 120));
    EXPECT_TRUE(copied == frame0);
    EXPECT_FALSE(copied == frame2);
    // Not all background: the first pixel's colour is not everywhere.
    int other = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) other += copied.getPixel(Point(x, y)) != copied.getPixel(Point(0, 0));
    // The picture has 160 * 120 = 19200 pixels. Asking for more than 100 that differ from the
    // corner rules out a blank copy without fixing the exact drawing.
    EXPECT_GT(other, 100);
}

// "~Wireframe" and "Far Perspective" chosen on a surface each change the rendered picture.
TEST(GLPlotRegionPixels, WireframeAndFarPerspectiveEachChangeThePicture) {
    gui::ensureApplication();
    tovu_start();
    std::unique_ptr<GLPlotRegion> region = glPlotRegionOf(
        "PLOT3D(GRID(-1 .. 1, -1 .. 1, [[0, 0.5, 0], [0.5, 1, 0.5], [0, 0.5, 0]]), STYLE(PATCH));", 3);
    ASSERT_NE(region->plot(), nullptr);
    const Bitmap patch = rendered(*region, 0);
    region->runRegionCommand(14060);
    // The command number is also the value the style field then reports. Checking it first ties
    // the changed picture to the command having been carried out.
    ASSERT_EQ(region->selection(FIELD_STYLE), 14060);
    const Bitmap wireframe = rendered(*region, 0);
    EXPECT_FALSE(wireframe == patch);
    region->runRegionCommand(17540);
    ASSERT_EQ(region->plot()->options.projection, 2);
    const Bitmap far = rendered(*region, 0);
    // The commands add up, so this picture is compared with the wireframe and not with the first
    // one. Otherwise the style alone would explain the difference.
    EXPECT_FALSE(far == wireframe);
    // Not all background.
    int other = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x) other += far.getPixel(Point(x, y)) != far.getPixel(Point(0, 0));
    EXPECT_GT(other, 100);
}

// ---- HTML export: every frame into one animated GIF file ---------------------------------------

std::string shellOutput(const std::string& command, int& status) {
    std::string output;
    // Standard error joins standard output, so complaints of a tool such as xmllint reach the
    // returned text, which the caller expects to be empty.
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        status = -1;
        return output;
    }
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    const int rc = ::pclose(pipe);
    // pclose has waited for the command to end. A normal end gives its exit code, and an end by a
    // signal gives -1, the same value as a pipe that could not be opened, so a caller can simply
    // compare with 0.
    status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return output;
}

// Read in binary so that image bytes stay unchanged. A file that cannot be opened gives an empty
// string, which then fails the caller's search or count.
std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int occurrences(const std::string& text, const std::string& piece) {
    int n = 0;
    // The search moves on by one character after a hit, so overlapping matches count too: "aa"
    // occurs twice in "aaa".
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

TEST(GLPlotRegionHtml, AnAnimationBecomesOneGifFileOfItsFramesAndOneImageTag) {
    gui::ensureApplication();
    tovu_start();
    // The process number keeps test programs running at the same time in separate folders, and
    // removing the folder first clears what an earlier run with the same number left.
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) / ("glplot_html_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // The option belongs to the whole process, so its value is kept here and put back after the
    // export for the tests that follow.
    const bool frames = documentOptions.htmlFrames;
    documentOptions.htmlFrames = false;
    {
        Document doc;
        auto* root = new SectionElement();
        doc.setRoot(root);
        auto* paragraph = new ParagraphElement(ParagraphElement::STYLE_KELVO_PLOT, nullptr);
        std::unique_ptr<GLPlotRegion> region = glPlotRegionOf(kThreeFrameAnimation, 3);
        ASSERT_NE(region->plot(), nullptr);
        // The 120 by 90 given here is the picture size looked for later in the headers of the
        // unpacked frames.
        region->setPlotSize(120, 90, 90);
        // release() gives up the test's ownership as the region enters the document tree; keeping
        // it in the pointer as well would lead to its being deleted twice.
        paragraph->insertChild(region.release(), nullptr, kInsertAfter);
        root->insertChild(paragraph, nullptr, kInsertAfter);
        KString error;
        ASSERT_TRUE(doc.exportHtml(FilePath::fromNative((folder / "doc.html").string()), error)) << error.text();
    }
    documentOptions.htmlFrames = frames;

    std::vector<std::filesystem::path> gifs, pages;
    // The search goes into subfolders, so the test does not depend on where the export puts its
    // images relative to the page.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.path().extension() == ".gif") gifs.push_back(entry.path());
        if (entry.path().extension() == ".html") pages.push_back(entry.path());
    }
    ASSERT_EQ(gifs.size(), 1u) << "one image file for the three frames";
    const std::string gif = fileBytes(gifs[0]);
    // This is the name of the GIF extension block that makes viewers repeat an animation. One
    // block for the file is wanted, not one for each frame.
    EXPECT_EQ(occurrences(gif, "NETSCAPE2.0"), 1) << "one loop block";
    int status = 0;
    const std::string split = (folder / "frame").string();
    std::string output = shellOutput("giftopnm -image=all " + gifs[0].string() + " > " + split + ".pnm", status);
    ASSERT_EQ(status, 0) << output;
    // The three pictures, one after another, each of the region's size.
    const std::string pnm = fileBytes(split + ".pnm");
    // A raw PNM picture begins with P6, its width and its height. Three such headers mean three
    // whole pictures of 120 by 90, and not frames cut down to the area that changed.
    EXPECT_EQ(occurrences(pnm, "P6\n120 90\n"), 3) << pnm.substr(0, 40);
    int tags = 0;
    for (const auto& page : pages) {
        tags += occurrences(fileBytes(page), "<img ");
        output = shellOutput("xmllint --html --noout " + page.string(), status);
        EXPECT_EQ(status, 0) << page << "\n" << output;
        EXPECT_EQ(output, "") << page;
    }
    EXPECT_EQ(tags, 1);
    EXPECT_NE(fileBytes(pages.front()).find("[Kelvo Plot]"), std::string::npos);
    // After a failure the folder stays, so the page and the images can be looked at.
    if (!::testing::Test::HasFailure()) std::filesystem::remove_all(folder);
}

}  // namespace


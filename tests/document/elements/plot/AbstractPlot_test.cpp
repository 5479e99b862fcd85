// Recording and replay of plot primitives on a recording device: the 2-D view scaling, polylines,
// the clip tests of points and lines (with the rectangle a polygon enlarges), text cutting, axis
// stubs, the point symbols, turning by mouse and keys, and how often the sweep's break-key question
// reads the key.
#include "document/elements/plot/AbstractPlot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/sysprobe.h"
#include "plot/plot_types.h"
#include "tovu/storage.h"

namespace {

using gl3d::PixelPoint;

// Fixed metrics let the tests work out text positions by hand: ten characters are 60 wide, and a
// line needs 10 pixels of height.
constexpr double kCharWidth = 6;
constexpr double kLineHeight = 10;

// Records every device call; texts measure kCharWidth per character.
class RecordingPlot : public AbstractPlot {
public:
    // Points the recorder at the public frame, so that whatever a test records can be replayed and
    // inspected from outside. The plot record is allocated in an area of its own and starts as a
    // two-dimensional plot.
    RecordingPlot() {
        current_ = &frame;
        area_ = storage_new(0, "test-plot");
        plot_ = plot_alloc<PlotRecord>(area_);
        plot_->area = area_;
        plot_->dimension = 2;
    }
    // A drawing area of 400 x 300 whose view box makes one plot unit one pixel: x maps to
    // trunc(x + 40), y to 300 - trunc(y + 30).
    void unitMapping() {
        // The scaling fills 80 percent of the area: 400 x 0.8 = 320 and 300 x 0.8 = 240. A box of
        // just that size gives a scale of 1 both ways, and the 80 and 60 pixels left over are
        // split into margins of 40 and 30.
        setDrawingArea(400, 300);
        setPlotBounds(0, 0, 320, 240);
        computeScaling();
    }
    void setScalingOption(int plotScaling) { plot_->options.scaling = plotScaling; }
    // Sets the bit directly. The turning calls change no angle while it is clear.
    void setRotating() { state_ |= STATE_ROTATING; }
    // The record keeps the bare pointer, so the text must stay alive until the frame has been
    // replayed.
    void setTitle(const char* title) { plot_->options.title = const_cast<char*>(title); }
    std::vector<std::string> statuses;
    PlotOrientation* angles() { return orientation(); }

    // One shape for every kind of device call: style is filled for pixels alone and text for text
    // parts alone, and the others leave them at 0 and empty.
    struct Call {
        std::string what;
        std::vector<PixelPoint> points;
        std::uint32_t style = 0;
        std::string text;
    };
    std::vector<Call> calls;
    // Colour changes are kept apart from calls, so that the size of calls counts drawing and
    // nothing else.
    std::vector<std::uint32_t> colours;
    InlinePlotFrame frame;
    int orientationShown = 0;

    // Picks the calls of one kind in the order the device got them.
    std::vector<Call> of(const std::string& what) const {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.what == what) out.push_back(c);
        return out;
    }

protected:
    void showOrientation() override { ++orientationShown; }
    void showStatus(const char* text) override { statuses.emplace_back(text); }
    void setDrawColor(std::uint32_t style, int, bool, bool) override { colours.push_back(style); }
    void deviceLine(PixelPoint a, PixelPoint b) override { calls.push_back({"line", {a, b}, 0, {}}); }
    void devicePolyline(const std::vector<PixelPoint>& points) override { calls.push_back({"polyline", points, 0, {}}); }
    void devicePolygon(const std::vector<PixelPoint>& points) override { calls.push_back({"polygon", points, 0, {}}); }
    void devicePixel(PixelPoint p, std::uint32_t rgb) override { calls.push_back({"pixel", {p}, rgb, {}}); }
    // Stores just the part from start on, count characters long, so a test sees which characters
    // were cut off at either end.
    void deviceTextPart(PixelPoint p, const char* text, std::size_t start, std::size_t count) override {
        calls.push_back({"text", {p}, 0, std::string(text + start, count)});
    }
    // The width depends on the number of characters and not on which ones they are, so cutting in
    // proportion gives exact results.
    double deviceTextWidth(const char*, std::size_t, std::size_t count) override { return kCharWidth * double(count); }
    double deviceTextHeight() override { return kLineHeight; }

private:
    StorageArea* area_;
};

// Calls pile up in a RecordingPlot over its life. Tests that count calls row by row therefore make
// a new one for each row, and the shared plot serves the single-recording and scaling cases.
class AbstractPlotTest : public ::testing::Test {
protected:
    void SetUp() override { storage_reset(); }
    RecordingPlot plot;
};

// The box runs from x = 1 to x = 1, so 320 / 0 has no usable value and the scale falls back to 1.
// The plot is still centred: x = 1 lands on pixel 200 of 400. The height is scaled as usual, 240 /
// 2 = 120.
TEST_F(AbstractPlotTest, ViewBoxOfZeroWidthGivesAnXScaleOfOneAndACentredPlot) {
    plot.setDrawingArea(400, 300);
    plot.setPlotBounds(1, 0, 1, 2);
    plot.computeScaling();
    EXPECT_DOUBLE_EQ(plot.mapping().xScale, 1.0);
    EXPECT_DOUBLE_EQ(plot.pixelX(1), 200);
    EXPECT_DOUBLE_EQ(plot.mapping().yScale, 300 * 0.8 / 2);
}

// For a box of 10 x 1 in 400 x 300 the free scales are 320 / 10 = 32 and 240 / 1 = 240.
// Constrained scaling takes the smaller, 32, for both directions, so a circle stays a circle and
// the box still fits.
TEST_F(AbstractPlotTest, ConstrainedScalingUsesTheSmallerScaleAndUnconstrainedFillsEightyPercent) {
    struct Row {
        const char* name;
        int scaling;
        double xScale, yScale;
    } rows[] = {
        {"unconstrained", SCALING_DEFAULT, 400 * 0.8 / 10, 300 * 0.8 / 1},
        {"constrained", SCALING_CONSTRAINED, 400 * 0.8 / 10, 400 * 0.8 / 10},
    };
    for (const Row& r : rows) {
        // The rows share one plot, so each sets the option again before the scaling is computed.
        plot.setScalingOption(r.scaling);
        plot.setDrawingArea(400, 300);
        plot.setPlotBounds(0, 0, 10, 1);
        plot.computeScaling();
        EXPECT_DOUBLE_EQ(plot.mapping().xScale, r.xScale) << r.name;
        EXPECT_DOUBLE_EQ(plot.mapping().yScale, r.yScale) << r.name;
        // Centred: the box's middle is the area's middle.
        EXPECT_DOUBLE_EQ(plot.mapping().u(5), 200) << r.name;
        // The v mapping turns y upside down, yet the middle of the box still has to meet the
        // middle of the area, 300 / 2.
        EXPECT_DOUBLE_EQ(plot.mapping().v(0.5), 150) << r.name;
    }
}

TEST_F(AbstractPlotTest, ConnectedLinesOfOneStyleBecomePolylinesOfAtMost1024Points) {
    plot.unitMapping();
    // Two lines sharing an end (the second reversed) and a style word: one polyline.
    plot.recordLine(0, 0, 10, 10, 0xFF0000);
    // Its second end is the one that meets the line before, so the replay has to turn it round to
    // continue the chain.
    plot.recordLine(20, 0, 10, 10, 0xFF0000);
    // Another style word: a new polyline of one line, and the colour is set again.
    plot.recordLine(20, 0, 30, 30, 0x0000FF);
    plot.replay().replayFrame(plot.frame);
    ASSERT_EQ(plot.calls.size(), 2u);
    EXPECT_EQ(plot.calls[0].what, "polyline");
    // By the unit mapping (0, 0) becomes (40, 270), (10, 10) becomes (50, 260) and (20, 0) becomes
    // (60, 270). The shared point appears once.
    EXPECT_EQ(plot.calls[0].points, (std::vector<PixelPoint>{{40, 270}, {50, 260}, {60, 270}}));
    EXPECT_EQ(plot.calls[1].what, "line");
    // Three lines but two colour settings: the colour is set once for a run of equal style words,
    // not for each line.
    EXPECT_EQ(plot.colours, (std::vector<std::uint32_t>{0xFF0000, 0x0000FF}));

    RecordingPlot many;
    many.unitMapping();
    for (int i = 0; i < 1025; ++i) many.recordLine(i % 300, 0, (i + 1) % 300, 0, 0);
    many.replay().replayFrame(many.frame);
    std::vector<RecordingPlot::Call> lines = many.of("polyline");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].points.size(), 1024u);
    // The first 1024 points cover 1023 lines. The second polyline starts again at the last of
    // them, or a line would be missing between the two, and so needs 3 points for the 2 lines
    // left.
    EXPECT_EQ(lines[1].points.size(), 3u);
}

// The clip test has a tolerance of two pixels past the top and left edges. On the far sides pixel
// 401 is drawn and 402 is not, and likewise 301 and 302, so each pair of rows pins one edge from
// both sides.
TEST_F(AbstractPlotTest, PointsTwoPixelsOutsideTheAreaAreDrawnAndThreeAreNot) {
    plot.unitMapping();
    struct Row {
        double x, y;
        bool drawn;
    } rows[] = {
        {-42, 100, true}, {-43, 100, false},     // pixel x -2 and -3
        {361, 100, true}, {362, 100, false},     // pixel x 401 and 402 (the area ends at 400)
        {100, 272, true}, {100, 273, false},     // pixel y -2 and -3 (above the top)
        {100, -31, true}, {100, -32, false},     // pixel y 301 and 302 (the area ends at 300)
    };
    for (const Row& r : rows) {
        RecordingPlot p;
        p.unitMapping();
        // The symbol number sits in the top four bits of the style word. Symbol 5 is a single
        // pixel, so the count of pixels tells directly whether the centre passed the clip test.
        p.recordPoint(r.x, r.y, 5u << 28);   // one pixel
        p.replay().replayFrame(p.frame);
        EXPECT_EQ(p.of("pixel").size(), r.drawn ? 1u : 0u) << r.x << ", " << r.y;
    }
}

// Pixels 440 to 460 lie past the area's right edge at 400, so the line alone is dropped. With the
// polygon reaching to pixel 480 the clip rectangle grows to hold it, and the same line is drawn.
TEST_F(AbstractPlotTest, APolygonPastTheAreaLetsTheLinesOverItBeDrawn) {
    for (bool withPolygon : {false, true}) {
        RecordingPlot p;
        p.unitMapping();
        if (withPolygon) {
            const double xs[] = {300, 440, 440, 300}, ys[] = {100, 100, 200, 200};   // pixels 340 .. 480
            p.recordPolygon(4, xs, ys, 0x00FF00);
        }
        p.recordLine(400, 150, 420, 150, 0);   // pixels 440 .. 460: right of the area
        p.replay().replayFrame(p.frame);
        EXPECT_EQ(p.of("polygon").size(), withPolygon ? 1u : 0u);
        EXPECT_EQ(p.of("line").size(), withPolygon ? 1u : 0u) << "with polygon " << withPolygon;
    }
}

// At x = -70 the box starts at pixel -30, loses five characters, and the rest starts at 0. At x =
// -110 it spans pixels -70 to -10 and nothing is left. At x = 335 it starts at pixel 375, where 25
// pixels remain, enough for 25 / 6 = 4 whole characters.
TEST_F(AbstractPlotTest, TextsLeftOfTheAreaLoseLeadingCharactersInProportion) {
    struct Row {
        const char* name;
        double x;
        const char* text;
        const char* drawn;   // null: nothing
        long long left;
    } rows[] = {
        // Box starts at x (align bit 2): "ABCDEFGHIJ" is 60 wide; 30 pixels left of the area
        // drop 10 x 30 / 60 = 5 characters.
        {"inside", 10, "ABCDEFGHIJ", "ABCDEFGHIJ", 50},
        {"half left", -70, "ABCDEFGHIJ", "FGHIJ", 0},
        {"wholly left", -110, "ABCDEFGHIJ", nullptr, 0},
        {"wholly right", 400, "ABCDEFGHIJ", nullptr, 0},
        {"cut on the right", 335, "ABCDEFGHIJ", "ABCD", 375},
    };
    for (const Row& r : rows) {
        RecordingPlot p;
        p.unitMapping();
        p.recordText(r.x, 100, r.text, ALIGN_RIGHT, 0, 0);
        p.replay().replayFrame(p.frame);
        std::vector<RecordingPlot::Call> texts = p.of("text");
        // A null expectation means that the device must get no text call at all, not a call with
        // an empty part.
        if (!r.drawn) {
            EXPECT_TRUE(texts.empty()) << r.name;
            continue;
        }
        ASSERT_EQ(texts.size(), 1u) << r.name;
        EXPECT_EQ(texts[0].text, r.drawn) << r.name;
        EXPECT_EQ(texts[0].points[0].x, r.left) << r.name;
    }
    // A text of width 0 (a font that measures nothing) is never divided by and draws nothing.
    gl3d::TextCut cut;
    // The zero, negative and NaN widths must all be turned down. A plain test for zero would let
    // the other two through to the division.
    for (double width : {0.0, -5.0, std::nan("")})
        EXPECT_FALSE(gl3d::cutText(-10, width, 5, 400, [](std::size_t, std::size_t) { return 0.0; }, cut)) << width;
    // An empty text is never recorded.
    EXPECT_EQ(plot.recordText(0, 0, "", 0, 0, 0), 0);
    // The return value alone would not show a label stored by mistake, so the list is checked as
    // well.
    EXPECT_TRUE(plot.frame.recorded.labels.empty());
}

// A stub shorter than two pixels is stretched to two so that it stays visible. The horizontal one
// ends at 102 instead of 101, the vertical one at 168 instead of 169, and a line whose ends share
// one pixel becomes a vertical mark from 168 to 170. The ten-pixel line keeps its ends.
TEST_F(AbstractPlotTest, ShortAxisStubsAreLengthenedOutsideTheBoxPreview) {
    struct Row {
        const char* name;
        double x1, y1, x2, y2;
        PixelPoint a, b;
    } rows[] = {
        {"horizontal step of one pixel", 60, 100, 61, 100, {100, 170}, {102, 170}},
        {"vertical stub of one pixel", 60, 100, 60, 101, {100, 170}, {100, 168}},
        {"single pixel", 60, 100, 60, 100, {100, 168}, {100, 170}},
        {"long line unchanged", 60, 100, 70, 100, {100, 170}, {110, 170}},
    };
    for (const Row& r : rows) {
        RecordingPlot p;
        p.unitMapping();
        p.recordAxisLine(r.x1, r.y1, r.x2, r.y2, 0);
        p.replay().replayFrame(p.frame);
        std::vector<RecordingPlot::Call> lines = p.of("line");
        ASSERT_EQ(lines.size(), 1u) << r.name;
        EXPECT_EQ(lines[0].points[0], r.a) << r.name;
        EXPECT_EQ(lines[0].points[1], r.b) << r.name;
    }
}

// The lambda turns the pixels drawn for one symbol into offsets from its centre. Being a set, the
// result depends neither on the drawing order nor on a pixel being drawn twice.
TEST_F(AbstractPlotTest, PointSymbolsAreThePixelPatterns) {
    auto pixelsOf = [](int kind) {
        RecordingPlot p;
        p.unitMapping();
        p.recordPoint(60, 100, static_cast<std::uint32_t>(kind) << 28);   // centre (100, 170)
        p.replay().replayFrame(p.frame);
        std::set<std::pair<long long, long long>> out;
        for (const auto& c : p.of("pixel")) out.insert({c.points[0].x - 100, c.points[0].y - 170});
        return out;
    };
    using Set = std::set<std::pair<long long, long long>>;
    // The cross has arms of two pixels around a filled centre, and the diamond is a hollow ring of
    // eight pixels. Its offsets satisfy |x| + |y| = 2.
    const Set cross = {{0, 0}, {1, 0}, {2, 0}, {-1, 0}, {-2, 0}, {0, 1}, {0, 2}, {0, -1}, {0, -2}};
    const Set diamond = {{0, 2}, {1, 1}, {2, 0}, {1, -1}, {0, -2}, {-1, -1}, {-2, 0}, {-1, 1}};
    Set box;
    // The border of a 5 x 5 square: 25 pixels less the inner 3 x 3 leaves 16.
    for (int i = -2; i <= 2; ++i)
        for (int j = -2; j <= 2; ++j)
            if (std::abs(i) == 2 || std::abs(j) == 2) box.insert({i, j});
    Set circle;
    // Three pixels on each side of the same 5 x 5 square without its corners, 12 in all.
    for (int i = -1; i <= 1; ++i) {
        circle.insert({i, 2}), circle.insert({i, -2});
        circle.insert({2, i}), circle.insert({-2, i});
    }
    EXPECT_EQ(pixelsOf(1), cross);
    EXPECT_EQ(pixelsOf(2), diamond);
    EXPECT_EQ(pixelsOf(3), box);
    EXPECT_EQ(box.size(), 16u);
    EXPECT_EQ(pixelsOf(4), circle);
    EXPECT_EQ(pixelsOf(5), (Set{{0, 0}}));
    // The numbers 7 and 0 stand for no pattern of their own here and give the diamond.
    EXPECT_EQ(pixelsOf(7), diamond);
    EXPECT_EQ(pixelsOf(0), diamond);
}

// Coordinates such as 1e12 do not fit a 32-bit pixel value, and a careless conversion could bring
// them back inside the area as a false line. The ends must instead stay within 40 pixels of the
// 400 x 300 area, and the NaN end must not produce a point outside those limits either.
TEST_F(AbstractPlotTest, VerticesFarOutsideDoNotWrapAroundIntoThePlot) {
    plot.unitMapping();
    plot.recordLine(100, 100, 1e12, 100, 0);
    plot.recordLine(100, 100, 100, -1e15, 0);
    plot.recordLine(std::nan(""), 0, 10, 10, 0);
    plot.replay().replayFrame(plot.frame);
    for (const auto& c : plot.calls)
        for (const PixelPoint& p : c.points) {
            EXPECT_GE(p.x, -40);
            EXPECT_LE(p.x, 440);
            EXPECT_GE(p.y, -40);
            EXPECT_LE(p.y, 340);
        }
    // Without this the loop above would pass with no calls to look at.
    EXPECT_FALSE(plot.calls.empty());
}

// A negative width and a height of zero would spoil both the scales and the turning, which divide
// by the size. The scaling must stay finite, the replay must draw nothing, and a drag must leave
// the angle alone.
TEST_F(AbstractPlotTest, AnAreaOfNoSizeDrawsAndTurnsNothing) {
    plot.setDrawingArea(-14, 0);
    plot.setPlotBounds(0, 0, 1, 1);
    plot.computeScaling();
    EXPECT_TRUE(std::isfinite(plot.mapping().xScale));
    EXPECT_TRUE(std::isfinite(plot.mapping().yOffset));
    plot.recordLine(0, 0, 1, 1, 0);
    plot.recordPoint(0.5, 0.5, 0);
    plot.replay().replayFrame(plot.frame);
    EXPECT_TRUE(plot.calls.empty());
    // The rotating bit is set so that the size of the area, and not the missing state, is what
    // stops the drag.
    plot.setRotating();
    const double before = plot.angles()->phi;
    plot.turning().rotateByMouse(50, 50);
    EXPECT_EQ(plot.angles()->phi, before);
    EXPECT_EQ(plot.orientationShown, 0);
}

// A drag across the whole area turns by 180 degrees. Twenty pixels of 180 give 20 degrees, so 170
// becomes 190 and wraps to -170. One pixel of 400 gives 0.45 degrees, which whole-number angles
// would lose at every motion.
TEST_F(AbstractPlotTest, TurningKeepsTheAnglesAsDoublesAndWrapsThem) {
    plot.setDrawingArea(400, 180);
    plot.setRotating();
    // From a first angle of 170, a drag 20 pixels up on an area 180 high gives -170.
    plot.angles()->theta = 170;
    plot.turning().setRotationAnchor(0, 100);
    plot.turning().rotateByMouse(0, 80);
    EXPECT_DOUBLE_EQ(plot.angles()->theta, -170);
    // 100 motions of one pixel across an area 400 wide turn the second angle by 45.
    plot.angles()->phi = 0;
    // Each motion is measured from the position before it, beginning at (0, 80), where the last
    // drag ended. The 100 steps therefore add up to 100 x 0.45 = 45; measured from a fixed anchor
    // they would add up to far more.
    for (int i = 1; i <= 100; ++i) plot.turning().rotateByMouse(-i, 80);
    EXPECT_NEAR(plot.angles()->phi, 45, 1e-9);
    // Keys: steps of 1 and 10.
    struct Row {
        // Directions 0 and 1 lower and raise theta, 2 and 3 lower and raise phi. The large flag
        // makes the step 10 instead of 1.
        int direction;
        bool large;
        double dTheta, dPhi;
    } rows[] = {{0, false, -1, 0}, {1, false, 1, 0}, {2, true, 0, -10}, {3, true, 0, 10}};
    for (const Row& r : rows) {
        // Both angles are put back for each row so that the steps do not add up. The last row
        // leaves theta at 10, which the check after the loop relies on.
        plot.angles()->theta = 10;
        plot.angles()->phi = 20;
        plot.turning().rotateByKey(r.direction, r.large);
        EXPECT_DOUBLE_EQ(plot.angles()->theta, 10 + r.dTheta) << r.direction;
        EXPECT_DOUBLE_EQ(plot.angles()->phi, 20 + r.dPhi) << r.direction;
    }
    // Not rotating: nothing turns.
    plot.clearStateBits(AbstractPlot::STATE_ROTATING);
    plot.turning().rotateByKey(1, true);
    EXPECT_DOUBLE_EQ(plot.angles()->theta, 10);
}

// Both -180 and 180 are kept as they are. 1e12 leaves a remainder of 280 and so becomes -80;
// taking off 360 at a time would need billions of rounds.
TEST_F(AbstractPlotTest, AnglesAreBroughtIntoRangeInOneStep) {
    struct Row {
        double in, out;
    } rows[] = {{190, -170}, {-540, -180}, {180, 180}, {-190, 170}, {1e12, std::fmod(1e12, 360.0) - 360}, {720.5, 0.5}};
    for (const Row& r : rows) EXPECT_DOUBLE_EQ(PlotTurning::wrapAngle(r.in, 45), r.out) << r.in;
    // NaN and infinity have no remainder, so the second argument comes back in their place.
    EXPECT_EQ(PlotTurning::wrapAngle(std::nan(""), 45), 45);
    EXPECT_EQ(PlotTurning::wrapAngle(INFINITY, 45), 45);
}

// The short title is 4 x 6 = 24 wide and starts at 188. Of the long one 66 characters fit, 396
// pixels wide, and start at 2. A line of 10 does not fit a height of 9, which gives a status
// message in place of the text.
TEST_F(AbstractPlotTest, TitleIsCentredAtTheTopAndCutToTheArea) {
    const std::string longTitle(100, 'T');   // 600 wide
    struct Row {
        const char* name;
        const char* title;
        int height;
        const char* drawn;   // null: nothing
        long long left;
        const char* status;
    } rows[] = {
        {"no title", nullptr, 300, nullptr, 0, nullptr},
        {"empty title", "", 300, nullptr, 0, nullptr},
        {"short title", "Sine", 300, "Sine", (400 - 24) / 2, nullptr},
        {"long title", longTitle.c_str(), 300, "", 0, nullptr},   // 100 x 400 / 600 = 66 characters
        {"too high", "Sine", 9, nullptr, 0, "Title too high to fit in plot area."},
    };
    for (const Row& r : rows) {
        RecordingPlot p;
        p.setDrawingArea(400, r.height);
        p.setPlotBounds(0, 0, 1, 1);
        p.computeScaling();
        p.setTitle(r.title);
        p.replay().replayFrame(p.frame);
        std::vector<RecordingPlot::Call> texts = p.of("text");
        if (!r.drawn) {
            EXPECT_TRUE(texts.empty()) << r.name;
        } else {
            ASSERT_EQ(texts.size(), 1u) << r.name;
            EXPECT_EQ(texts[0].points[0].y, 0) << r.name;
            // An empty expected text marks the long title, whose cut result is checked in the
            // other branch.
            if (*r.drawn) {
                EXPECT_EQ(texts[0].text, r.drawn) << r.name;
                EXPECT_EQ(texts[0].points[0].x, r.left) << r.name;
            } else {
                EXPECT_EQ(texts[0].text, std::string(66, 'T')) << r.name;
                EXPECT_EQ(texts[0].points[0].x, (400 - 66 * 6) / 2) << r.name;
            }
        }
        // A title that is merely cut is not reported; one that does not fit in height is reported
        // exactly once.
        EXPECT_EQ(p.statuses.size(), r.status ? 1u : 0u) << r.name;
        if (r.status && !p.statuses.empty()) {
            EXPECT_EQ(p.statuses[0], r.status);
        }
    }
}

// The hidden-surface sweep's question (the callbacks' interruptTest) reads the break-key hook on
// its first asking and then on every 64th; the asking that finds the key answers yes and marks
// the plot interrupted, the others answer no without reading the hook.
TEST_F(AbstractPlotTest, TheSweepsQuestionReadsTheBreakKeyOnEvery64thAsking) {
    // Static, because the hook is a lambda without captures and can reach no ordinary local. It is
    // set to 0 again so that a repeated run in the same process starts afresh.
    static int hookReads = 0;
    hookReads = 0;
    // The hook says yes at its third reading alone, which falls on question 1 + 2 x 64 = 129. The
    // fourth reading, at question 193, says no again, so that question is not among the yes
    // answers.
    sys_set_break_key_hook([] { return ++hookReads == 3 ? 1 : 0; });
    RecordingPlot p;
    PlotOutputCallbacks* cb = p.callbacks();
    std::vector<int> yes;
    for (int question = 1; question <= 200; ++question)
        if (cb->interruptTest(cb)) yes.push_back(question);
    // The hook is global, so it is taken out before the checks and cannot reach into later tests.
    sys_set_break_key_hook(nullptr);
    EXPECT_EQ(hookReads, 4) << "read at questions 1, 65, 129 and 193";
    EXPECT_EQ(yes, std::vector<int>{129});
    EXPECT_TRUE(p.interrupted());
}

}  // namespace

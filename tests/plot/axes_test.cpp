// The edges that carry the axes of a 3-D BOX or FRAME, and their tick directions, for boxes
// drawn in a few oblique views worked out by hand; where the axis labels of 2-D plots go.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "plot/recorded_frame.h"
#include "plot/render/axes.h"
#include "plot/render/pipeline.h"
#include "plot/render/scaling.h"
#include "plot_env.h"

namespace {

// The unit box seen in an oblique view: x' = x + sx * y, y' = z + sy * y, depth y.
struct View {
    AxesPoint corner[8];
    double depth[8];
};
View oblique(double sx, double sy) {
    View v;
    for (int k = 0; k < 8; ++k) {
        double x = (k & 4) ? 1 : 0, y = (k & 2) ? 1 : 0, z = (k & 1) ? 1 : 0;
        v.corner[k] = {x + sx * y, z + sy * y};
        v.depth[k] = y;
    }
    return v;
}

std::string visibleEdges(const bool visible[12]) {
    std::string text;
    for (int e = 0; e < 12; ++e)
        if (visible[e]) text += (text.empty() ? "" : " ") + std::to_string(e);
    return text;
}

TEST(BoxEdges, AxesFollowTheLowerLeftCorner) {
    struct Row {
        const char* name;
        double sx, sy;
        const char* visible;
        int x, y, z;   // the chosen edges
    } rows[] = {
        // Top, front and right faces: z up the front-left edge, x along the front bottom, y
        // from its right end backwards.
        {"from above right", 0.4, 0.3, "0 1 2 3 4 6 7 10 11", 11, 10, 4},
        // Top, front and left faces: z up the back-left edge; only the left bottom edge meets
        // its lower end, so y comes first and x runs on from the front.
        {"from above left", -0.4, 0.3, "0 1 2 3 4 5 7 8 11", 11, 8, 5},
        // Bottom, front and right faces: two edges meet the lower end of the z edge; the x edge
        // stays at one depth while the y edge recedes, so x is taken.
        {"from below right", 0.4, -0.3, "2 3 4 6 7 8 9 10 11", 11, 10, 4},
        // Bottom, front and left faces: at the back-left corner the y edge comes forward as it
        // goes right and wins over the x edge that stays at one depth.
        {"from below left", -0.4, -0.3, "0 3 4 5 7 8 9 10 11", 11, 8, 5},
    };
    for (const Row& r : rows) {
        View v = oblique(r.sx, r.sy);
        bool visible[12];
        int chosen[3];
        axes_box_edges(v.corner, v.depth, visible, chosen);
        EXPECT_EQ(visibleEdges(visible), r.visible) << r.name;
        EXPECT_EQ(chosen[0], r.x) << r.name;
        EXPECT_EQ(chosen[1], r.y) << r.name;
        EXPECT_EQ(chosen[2], r.z) << r.name;
    }
}

TEST(BoxEdges, CollapsedBoxChoosesNothing) {
    View v{};
    bool visible[12];
    int chosen[3];
    axes_box_edges(v.corner, v.depth, visible, chosen);
    EXPECT_EQ(visibleEdges(visible), "");
    EXPECT_EQ(chosen[0], -1);
    EXPECT_EQ(chosen[1], -1);
    EXPECT_EQ(chosen[2], -1);
}

TEST(BoxEdges, TickDirectionsStandAcrossTheirEdges) {
    View v = oblique(0.4, 0.3);
    int chosen[3] = {11, 10, 4};
    AxesPoint candidates[5];
    axes_tick_directions(v.corner, chosen, candidates);
    // Across, up, then the x edge (1, 0), the y edge (0.8, 0.6) and the z edge (0, 1).
    double expected[5][2] = {{1, 0}, {0, 1}, {1, 0}, {0.8, 0.6}, {0, 1}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(candidates[i].x, expected[i][0], 1e-12) << i;
        EXPECT_NEAR(candidates[i].y, expected[i][1], 1e-12) << i;
    }
    struct Row {
        const char* axis;
        int edge;
        double nx, ny;
    } rows[] = {
        {"x ticks point up", 11, 0, 1},
        {"y ticks point up too: the first candidate of least slant", 10, 0, 1},
        {"z ticks point across", 4, 1, 0},
    };
    for (const Row& r : rows) {
        AxesPoint n = axes_pick_tick_direction(candidates, v.corner[kBoxEdges[r.edge][1]], v.corner[kBoxEdges[r.edge][2]]);
        EXPECT_EQ(n.x, r.nx) << r.axis;
        EXPECT_EQ(n.y, r.ny) << r.axis;
    }

    // Without a y edge the last slot stays empty, and an empty candidate lets a slanted axis
    // compute its own direction.
    int twoEdges[3] = {11, -1, 4};
    axes_tick_directions(v.corner, twoEdges, candidates);
    EXPECT_EQ(candidates[4].x, 0);
    EXPECT_EQ(candidates[4].y, 0);
    AxesPoint n = axes_pick_tick_direction(candidates, v.corner[2], v.corner[6]);   // a back edge along x
    EXPECT_EQ(n.x, 0);
    EXPECT_EQ(n.y, 1);
    n = axes_pick_tick_direction(candidates, v.corner[4], v.corner[6]);   // the slanted y edge
    EXPECT_EQ(n.x, 0);
    EXPECT_EQ(n.y, 0);
}

TEST(BoxEdges, UnitDirection) {
    AxesPoint d = axes_unit_direction({1, 1}, {4, 5});
    EXPECT_DOUBLE_EQ(d.x, 0.6);
    EXPECT_DOUBLE_EQ(d.y, 0.8);
    d = axes_unit_direction({2, 2}, {2, 2});
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(d.y, 0);
}

// The box a text takes by its alignment bits, as both output sides answer textExtent: a text
// 40 wide and 10 high anchored at (100, 50) in area units, on a scaling of 2 with no offset.
TEST(PlotTextBox, AlignmentBitsPlaceTheBoxAroundTheAnchor) {
    PlotScaling scaling;
    scaling.xScale = scaling.yScale = 2;
    const struct {
        const char* name;
        int align;
        double left, bottom;
    } rows[] = {
        {"centred", 0, 80, 45},
        {"ends at the anchor", ALIGN_LEFT, 60, 45},
        {"starts at the anchor", ALIGN_RIGHT, 100, 45},
        {"top at the anchor", ALIGN_BELOW, 80, 40},
        {"bottom at the anchor", ALIGN_ABOVE, 80, 50},
        {"above and to the right", ALIGN_RIGHT | ALIGN_ABOVE, 100, 50},
    };
    for (const auto& row : rows) {
        double left = 0, bottom = 0;
        plot_align_text(100, 50, 40, 10, row.align, &left, &bottom);
        EXPECT_EQ(left, row.left) << row.name;
        EXPECT_EQ(bottom, row.bottom) << row.name;
        double x0, y0, x1, y1;
        plot_text_box(scaling, 100, 50, 40, 10, row.align, &x0, &y0, &x1, &y1);
        EXPECT_EQ(x0, row.left / 2) << row.name;
        EXPECT_EQ(x1, (row.left + 40) / 2) << row.name;
        EXPECT_EQ(y0, row.bottom / 2) << row.name;
        EXPECT_EQ(y1, (row.bottom + 10) / 2) << row.name;
    }
}

}  // namespace

namespace {

// An output side that records a frame and measures every text with fixed metrics: a character
// 0.03 view units wide, a line 0.06 high.
class FixedTextRecorder : public FrameRecorder {
public:
    RecordedFrame frame;
    FixedTextRecorder() { recordInto(&frame); }
    static void box(double x, double y, const char* text, int align, double* x0, double* y0, double* x1, double* y1) {
        const double w = 0.03 * double(std::string(text).size()), h = 0.06;
        double left, bottom;
        plot_align_text(x, y, w, h, align, &left, &bottom);
        *x0 = left, *y0 = bottom, *x1 = left + w, *y1 = bottom + h;
    }

protected:
    void measureText(double x, double y, const char* text, int align, int, double* x0, double* y0, double* x1,
                     double* y1) override {
        box(x, y, text, align, x0, y0, x1, y1);
    }
};

struct LabelBox {
    double x0, y0, x1, y1;
};

// Whether the segment from (ax, ay) to (bx, by) meets the box.
bool crosses(const RecordedLine& l, const LabelBox& b) {
    double x1 = l.x1, y1 = l.y1, x2 = l.x2, y2 = l.y2;
    return plot_clip_segment(x1, y1, x2, y2, b.x0, b.x1, b.y0, b.y1);
}

class AxisLabels : public PlotTest {};

// The labels of normal 2-D axes stand at the far ends of their axes, the x label after the end
// of the x axis on its height and the y label above the end of the y axis, clear of the curves
// and of the tick labels, whatever the curve does where the middle of an axis is (a sine over
// [0, 2 Pi] crosses the x axis at its middle).
TEST_F(AxisLabels, NormalAxesCarryTheirLabelsAtTheirEnds) {
    struct Row {
        const char* name;
        const char* plot;
    } rows[] = {
        {"sine over [0, 2 Pi]",
         "PLOT(CURVES([[0,0],[0.7854,0.7071],[1.5708,1],[2.3562,0.7071],[3.1416,0],[3.927,-0.7071],[4.7124,-1],"
         "[5.4978,-0.7071],[6.2832,0]]), AXESLABELS(x, y), AXESSTYLE(NORMAL));"},
        {"a line through the origin over [-10, 1]", "PLOT(CURVES([[-10,-10],[1,1]]), AXESLABELS(x, y));"},
        {"a parabola over [-1, 1]", "PLOT(CURVES([[-1,1],[-0.5,0.25],[0,0],[0.5,0.25],[1,1]]), AXESLABELS(x, y));"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string error;
        PlotRecord* plot = readPlot(r.plot, 2, area, &error);
        ASSERT_NE(plot, nullptr) << error;
        FixedTextRecorder out;
        ASSERT_EQ(plot_render(plot, &out, area), 1);
        // The axes: the lines of the recorded axis list that run the whole width and height.
        double xEnd = -1e300, yEnd = -1e300, xAxisY = 0, yAxisX = 0;
        for (const RecordedLine& l : out.frame.axisLines) {
            if (l.y1 == l.y2 && std::fmax(l.x1, l.x2) > xEnd && std::fabs(l.x1 - l.x2) > 1) xEnd = std::fmax(l.x1, l.x2), xAxisY = l.y1;
            if (l.x1 == l.x2 && std::fmax(l.y1, l.y2) > yEnd && std::fabs(l.y1 - l.y2) > 1) yEnd = std::fmax(l.y1, l.y2), yAxisX = l.x1;
        }
        ASSERT_GT(xEnd, -1e300);
        ASSERT_GT(yEnd, -1e300);
        const RecordedLabel* labels[2] = {nullptr, nullptr};
        for (const RecordedLabel& t : out.frame.axisLabels) {
            if (t.text == "x") labels[0] = &t;
            if (t.text == "y") labels[1] = &t;
        }
        ASSERT_TRUE(labels[0] && labels[1]) << "both labels are drawn";
        LabelBox b[2];
        for (int i = 0; i < 2; ++i)
            FixedTextRecorder::box(labels[i]->x, labels[i]->y, labels[i]->text.c_str(), labels[i]->align, &b[i].x0,
                                   &b[i].y0, &b[i].x1, &b[i].y1);
        EXPECT_GT(b[0].x0, xEnd) << "the x label after the end of the x axis";
        EXPECT_TRUE(b[0].y0 <= xAxisY && xAxisY <= b[0].y1) << "on the axis's height";
        EXPECT_GT(b[1].y0, yEnd) << "the y label above the end of the y axis";
        EXPECT_TRUE(b[1].x0 <= yAxisX && yAxisX <= b[1].x1) << "over the axis";
        for (const LabelBox& box : b) {
            for (const RecordedLine& l : out.frame.lines) EXPECT_FALSE(crosses(l, box)) << "a curve crosses a label";
            for (const RecordedLabel& t : out.frame.axisLabels) {
                if (t.text == "x" || t.text == "y") continue;
                LabelBox tick;
                FixedTextRecorder::box(t.x, t.y, t.text.c_str(), t.align, &tick.x0, &tick.y0, &tick.x1, &tick.y1);
                EXPECT_TRUE(tick.x1 < box.x0 || box.x1 < tick.x0 || tick.y1 < box.y0 || box.y1 < tick.y0)
                    << "the tick label " << t.text << " overlaps an axis label";
            }
        }
    }
}

}  // namespace

// The recorded frame and its recorder: every primitive the renderer hands over lands in the list
// of its kind in order, empty texts and shapes without vertices are left out, and nothing is kept
// without a frame (a line then goes to the deriving class).
#include "plot/recorded_frame.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class Recorder : public FrameRecorder {
public:
    using FrameRecorder::FrameRecorder;
    std::vector<Kind> kinds;
    std::vector<RecordedLine> unrecorded;

protected:
    void primitiveRecorded(Kind kind) override { kinds.push_back(kind); }
    void unrecordedLine(double x1, double y1, double x2, double y2, ColourWord style) override {
        unrecorded.push_back(RecordedLine{x1, y1, x2, y2, style});
    }
};

void feed(PlotOutputCallbacks* cb) {
    const double xs[3] = {0, 1, 2}, ys[3] = {3, 4, 5};
    cb->polygon(cb, 3, xs, ys, 0x11);
    cb->polygon(cb, 0, xs, ys, 0x12);   // no vertex: left out
    cb->line(cb, 1, 2, 3, 4, 0x21);
    cb->point(cb, 5, 6, 0x31);
    cb->text(cb, 7, 8, "a", 1, 0x41, 2);
    cb->text(cb, 7, 8, "", 1, 0x42, 2);   // empty: left out
    cb->overlayLine(cb, 9, 10, 11, 12, 0x51);
    cb->overlayLine(cb, 13, 14, 15, 16, 0x52);
    cb->overlayText(cb, 17, 18, "tick", 4, 0x61, 0);
}

TEST(RecordedFrame, EveryPrimitiveGoesToItsListInOrder) {
    RecordedFrame frame;
    Recorder recorder(&frame);
    feed(&recorder);
    ASSERT_EQ(frame.shapes.size(), 1u);
    EXPECT_EQ(frame.shapes[0].count, 3);
    EXPECT_EQ(frame.shapes[0].style, 0x11u);
    EXPECT_EQ(frame.xs(frame.shapes[0])[2], 2);
    EXPECT_EQ(frame.ys(frame.shapes[0])[0], 3);
    ASSERT_EQ(frame.lines.size(), 1u);
    EXPECT_EQ(frame.lines[0].x2, 3);
    ASSERT_EQ(frame.dots.size(), 1u);
    EXPECT_EQ(frame.dots[0].style, 0x31u);
    ASSERT_EQ(frame.labels.size(), 1u);
    EXPECT_EQ(frame.labels[0].text, "a");
    EXPECT_EQ(frame.labels[0].font, 2);
    ASSERT_EQ(frame.axisLines.size(), 2u);
    EXPECT_EQ(frame.axisLines[1].style, 0x52u) << "kept in the order handed over";
    ASSERT_EQ(frame.axisLabels.size(), 1u);
    EXPECT_EQ(frame.axisLabels[0].align, 4);
    using K = FrameRecorder::Kind;
    EXPECT_EQ(recorder.kinds, (std::vector<K>{K::Shape, K::Line, K::Dot, K::Label, K::AxisLine, K::AxisLine,
                                              K::AxisLabel}));
    EXPECT_TRUE(recorder.unrecorded.empty());
    EXPECT_TRUE(frame.hasShapes());
    frame.clear();
    EXPECT_TRUE(frame.empty());
    EXPECT_TRUE(frame.shapeXs.empty());
}

TEST(RecordedFrame, WithoutAFrameNothingIsKeptAndLinesGoToTheDeriver) {
    Recorder recorder(nullptr);
    feed(&recorder);
    EXPECT_TRUE(recorder.kinds.empty());
    ASSERT_EQ(recorder.unrecorded.size(), 1u);
    EXPECT_EQ(recorder.unrecorded[0].y2, 4);
    // The text box defaults to the anchor.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    recorder.textExtent(&recorder, 3, 4, "abc", 0, 0, 0, &x0, &y0, &x1, &y1);
    EXPECT_EQ(x0, 3);
    EXPECT_EQ(x1, 3);
    EXPECT_EQ(y0, 4);
    EXPECT_EQ(y1, 4);
}

}  // namespace

#pragma once
// RecordedFrame: what the renderer drew for one frame of a plot, kept as plain values so that an
// output side draws it afterwards, as often as it needs (a repaint, a resize, a copy, a file).
// Every output side of the renderer records into it: the worksheet's inline plots, the 3-D plot
// library's windows and pictures, and the EPS driver.
//
//   * shapes: filled polygons, their vertices in `shapeXs` / `shapeYs` from `first` on;
//   * lines: line segments;
//   * dots: point symbols (the symbol kind in the style word's bits 28-31);
//   * labels: texts with their alignment bits (ALIGN_*) and font index (1-based into the plot's
//     fonts, 0 the default text font);
//   * axisLines, axisLabels: the axes and their tick labels.
//
// Each list keeps the order the renderer handed its primitives over; the output sides draw the two
// axis lists newest first and every other list oldest first.  Every record
// carries the renderer's style word (ColourWord: the colour in bits 0-23, the dash kind in 25-27,
// the width of lines and polygons or the symbol kind of points in 28-31).  Values are stored
// as given; the output sides check them when they draw.
//
// FrameRecorder: the renderer's output side (PlotOutputCallbacks) that appends each primitive to
// the frame it records into (none: nothing is kept).  A shape of no vertex and an empty text are
// left out.  Measuring a text and the view's set-up are the deriving class's (measureText,
// viewSet); `primitiveRecorded` lets it draw a primitive as it comes.

#include <cstddef>
#include <string>
#include <vector>

#include "plot/render/drawables.h"

struct RecordedLine {
    double x1, y1, x2, y2;
    ColourWord style;
};

struct RecordedDot {
    double x, y;
    ColourWord style;
};

struct RecordedShape {
    std::size_t first;   // the first vertex in the frame's shapeXs / shapeYs
    int count;
    ColourWord style;
};

struct RecordedLabel {
    double x, y;
    std::string text;
    int align;
    ColourWord style;
    int font;
};

struct RecordedFrame {
    std::vector<RecordedShape> shapes;
    std::vector<double> shapeXs, shapeYs;
    std::vector<RecordedLine> lines;
    std::vector<RecordedDot> dots;
    std::vector<RecordedLabel> labels;
    std::vector<RecordedLine> axisLines;
    std::vector<RecordedLabel> axisLabels;

    const double* xs(const RecordedShape& shape) const { return shapeXs.data() + shape.first; }
    const double* ys(const RecordedShape& shape) const { return shapeYs.data() + shape.first; }
    bool hasShapes() const { return !shapes.empty(); }
    bool empty() const;
    void clear();

    // Appends a shape (none for fewer than one vertex); true when one was kept.
    bool addShape(int count, const double* xs, const double* ys, ColourWord style);
};

class FrameRecorder : public PlotOutputCallbacks {
public:
    // What was recorded last, for primitiveRecorded.
    enum class Kind { Shape, Line, Dot, Label, AxisLine, AxisLabel };

    explicit FrameRecorder(RecordedFrame* frame = nullptr);
    virtual ~FrameRecorder() = default;
    FrameRecorder(const FrameRecorder&) = delete;
    FrameRecorder& operator=(const FrameRecorder&) = delete;

    // The frame the next primitives go to (null: they are dropped).
    void recordInto(RecordedFrame* frame) { frame_ = frame; }

protected:
    // The frame a primitive goes to now: by default the one given to recordInto.
    virtual RecordedFrame* target() { return frame_; }
    // The box a text takes, in the renderer's units; by default the anchor itself.
    virtual void measureText(double x, double y, const char* text, int align, int font, double* x0, double* y0,
                             double* x1, double* y1);
    // The renderer's view set-up: the extent of what follows.
    virtual void viewSet(double xmin, double xmax, double ymin, double ymax) {
        (void)xmin, (void)xmax, (void)ymin, (void)ymax;
    }
    // A primitive was appended to the list of its kind (the last element of that list).
    virtual void primitiveRecorded(Kind kind) { (void)kind; }
    // A line the renderer hands over with no frame to record into (dropped unless overridden).
    virtual void unrecordedLine(double x1, double y1, double x2, double y2, ColourWord style) {
        (void)x1, (void)y1, (void)x2, (void)y2, (void)style;
    }

private:
    static FrameRecorder* self(PlotOutputCallbacks* cb) { return static_cast<FrameRecorder*>(cb); }
    RecordedFrame* frame_;
};

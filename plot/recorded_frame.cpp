// The recorded frame of a plot and the renderer's output side that fills it (recorded_frame.h).
#include "plot/recorded_frame.h"

// Turns the renderer's output callbacks into the lists of a RecordedFrame. The constructor fills
// the callback table with functions that cast the table pointer back to the FrameRecorder and ask
// target() for the frame in force at that moment. Each appended record is followed by
// primitiveRecorded, so an override finds the new element at the back of its list. Shape vertices
// share two coordinate arrays, which have to grow and be cleared together with the shape list.
bool RecordedFrame::empty() const {
    return shapes.empty() && lines.empty() && dots.empty() && labels.empty() && axisLines.empty() && axisLabels.empty();
}

void RecordedFrame::clear() {
    shapes.clear();
    shapeXs.clear();
    shapeYs.clear();
    lines.clear();
    dots.clear();
    labels.clear();
    axisLines.clear();
    axisLabels.clear();
}

bool RecordedFrame::addShape(int count, const double* xs, const double* ys, ColourWord style) {
    if (count < 1 || !xs || !ys) return false;
    // The start index is taken before the vertices go in: with 7 vertices stored, a triangle gets
    // first 7 and occupies entries 7 to 9 of both arrays.
    shapes.push_back(RecordedShape{shapeXs.size(), count, style});
    shapeXs.insert(shapeXs.end(), xs, xs + count);
    shapeYs.insert(shapeYs.end(), ys, ys + count);
    return true;
}

FrameRecorder::FrameRecorder(RecordedFrame* frame) : PlotOutputCallbacks{}, frame_(frame) {
    // A nonzero background makes the axes code draw in colour 0.
    background = 0xFFFFFF;
    point = [](PlotOutputCallbacks* cb, double x, double y, ColourWord c) {
        FrameRecorder* r = self(cb);
        RecordedFrame* f = r->target();
        if (!f) return;
        f->dots.push_back(RecordedDot{x, y, c});
        r->primitiveRecorded(Kind::Dot);
    };
    line = [](PlotOutputCallbacks* cb, double x1, double y1, double x2, double y2, ColourWord c) {
        FrameRecorder* r = self(cb);
        RecordedFrame* f = r->target();
        // Without a frame a line still reaches unrecordedLine, while the other primitives are
        // dropped.
        if (!f) {
            r->unrecordedLine(x1, y1, x2, y2, c);
            return;
        }
        f->lines.push_back(RecordedLine{x1, y1, x2, y2, c});
        r->primitiveRecorded(Kind::Line);
    };
    polygon = [](PlotOutputCallbacks* cb, int n, const double* xs, const double* ys, ColourWord c) {
        FrameRecorder* r = self(cb);
        RecordedFrame* f = r->target();
        if (f && f->addShape(n, xs, ys, c)) r->primitiveRecorded(Kind::Shape);
    };
    text = [](PlotOutputCallbacks* cb, double x, double y, const char* s, int align, ColourWord c, int font) {
        FrameRecorder* r = self(cb);
        RecordedFrame* f = r->target();
        // The null test has to come before the record is built, because a std::string cannot be
        // made from a null pointer.
        if (!f || !s || !*s) return;
        f->labels.push_back(RecordedLabel{x, y, s, align, c, font});
        r->primitiveRecorded(Kind::Label);
    };
    textExtent = [](PlotOutputCallbacks* cb, double x, double y, const char* s, int align, int, int font, double* x0,
                    double* y0, double* x1, double* y1) { self(cb)->measureText(x, y, s, align, font, x0, y0, x1, y1); };
    overlayLine = [](PlotOutputCallbacks* cb, double x1, double y1, double x2, double y2, ColourWord c) {
        FrameRecorder* r = self(cb);
        RecordedFrame* f = r->target();
        if (!f) return;
        f->axisLines.push_back(RecordedLine{x1, y1, x2, y2, c});
        r->primitiveRecorded(Kind::AxisLine);
    };
    overlayText = [](PlotOutputCallbacks* cb, double x, double y, const char* s, int align, ColourWord c, int font) {
        FrameRecorder* r = self(cb);
        RecordedFrame* f = r->target();
        if (!f || !s || !*s) return;
        f->axisLabels.push_back(RecordedLabel{x, y, s, align, c, font});
        r->primitiveRecorded(Kind::AxisLabel);
    };
    setDrawingArea = [](PlotOutputCallbacks* cb, double xmin, double xmax, double ymin, double ymax) {
        self(cb)->viewSet(xmin, xmax, ymin, ymax);
    };
}

// The default box has no width or height, which gives the axes code zero margins and tick marks of
// zero length.
void FrameRecorder::measureText(double x, double y, const char*, int, int, double* x0, double* y0, double* x1,
                                double* y1) {
    *x0 = *x1 = x;
    *y0 = *y1 = y;
}

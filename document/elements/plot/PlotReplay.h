#pragma once
// PlotReplay: the replay half of an AbstractPlot.  It draws a recorded frame (polygons, lines,
// points, texts, axis lines, axis texts, then the title) onto the plot's device primitives at the
// plot's 2-D view scaling, and places and measures texts by the renderer's alignment rules.  The
// plot owns one; the part reads the plot's scaling, state and record through it and draws
// through its device primitives.
//
// Every coordinate is mapped to pixels of the drawing area (x right, y down) and clipped in
// doubles before it becomes an integer, so no vertex far outside can wrap around; a drawing area
// of 0 or less in either direction draws nothing.

#include <cstdint>
#include <vector>

#include "plot/recorded_frame.h"

class AbstractPlot;
struct InlinePlotFrame;
struct PlotFrame;

// A clip rectangle in pixels of the drawing area (inclusive left/top, exclusive right/bottom).
struct PlotClip {
    double left = 0, top = 0, right = 0, bottom = 0;
};

class PlotReplay {
public:
    static constexpr int kPolygonBuffer = 32;

    explicit PlotReplay(AbstractPlot& owner) : owner_(owner) {}
    PlotReplay(const PlotReplay&) = delete;
    PlotReplay& operator=(const PlotReplay&) = delete;

    // Replays polygons, lines, points, texts, axis lines and axis texts of the frame, clipped to
    // the drawing area, then its title (not while a 3-D plot previews its box).
    void replayFrame(const InlinePlotFrame& frame);
    // The title of the frame node (else of the plot) at the top of the drawing area, centred,
    // in the frame's title font (else the plot's, else the 14-point title font); cut to the
    // area's width in proportion; a title taller than the area draws nothing and says "Title
    // too high to fit in plot area.".
    void drawTitle(const PlotFrame* node);

    void drawPoints(const std::vector<RecordedDot>& dots, PlotClip& clip);
    void drawLines(const std::vector<RecordedLine>& lines, PlotClip& clip);
    void drawPolygons(const RecordedFrame& frame, PlotClip& clip);
    void drawTexts(const std::vector<RecordedLabel>& labels, PlotClip& clip);
    // The axis lists newest first.
    void drawAxisLines(const std::vector<RecordedLine>& lines, PlotClip& clip);
    void drawAxisTexts(const std::vector<RecordedLabel>& labels, PlotClip& clip);
    void drawPoint(const RecordedDot& p, PlotClip& clip);
    void drawLine(const RecordedLine& l, PlotClip& clip);
    void drawPolygon(int count, const double* xs, const double* ys, std::uint32_t style, PlotClip& clip);
    void drawText(const RecordedLabel& t, PlotClip& clip);
    // The box of a text in plot coordinates by the placement rules of drawText.
    void measureText(double x, double y, const char* text, int align, int font, double* x0, double* y0,
                     double* x1, double* y1);

private:
    // Places a text's box (pixels, y down) by the alignment bits; false for a non-finite anchor.
    bool placeText(double x, double y, const char* text, int align, int font, double* left, double* top,
                   double* w, double* h);
    void drawTextCut(const RecordedLabel& t, const PlotClip& clip);
    static bool outside(const double* xs, const double* ys, int n, const PlotClip& clip, double margin);

    AbstractPlot& owner_;
    double polygonXs_[kPolygonBuffer]{}, polygonYs_[kPolygonBuffer]{};
};

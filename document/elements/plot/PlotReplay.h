#pragma once
// PlotReplay: the replay half of an AbstractPlot.  It draws a recorded frame (polygons, lines,
// points, texts, axis lines, axis texts, then the title) onto the plot's device primitives (a
// PlotReplayDevice) at the plot's 2-D view scaling, and places and measures texts by the
// renderer's alignment rules.  The plot owns one; the part reads the plot's scaling, state and
// record through the plot's public side and draws through the device the plot hands it.
//
// Every coordinate is mapped to pixels of the drawing area (x right, y down) and clipped in
// doubles before it becomes an integer, so no vertex far outside can wrap around; a drawing area
// of 0 or less in either direction draws nothing.

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/gl3d/Replay.h"
#include "plot/recorded_frame.h"

class AbstractPlot;
struct InlinePlotFrame;
struct PlotFrame;

// A clip rectangle in pixels of the drawing area (inclusive left/top, exclusive right/bottom).
struct PlotClip {
    double left = 0, top = 0, right = 0, bottom = 0;
};

// The device primitives a replay draws through, supplied by the concrete plot.  Coordinates are
// pixels of the drawing area.
class PlotReplayDevice {
public:
    virtual ~PlotReplayDevice() = default;
    // The view draws vector point symbols (print views).
    virtual bool vectorSymbols() const { return false; }
    // The pen: colour from the style word, width (0: from the style word), fill, contrast.
    virtual void setDrawColor(std::uint32_t style, int width, bool fill, bool contrast) = 0;
    virtual void deviceLine(gl3d::PixelPoint a, gl3d::PixelPoint b) = 0;
    virtual void deviceLineColored(gl3d::PixelPoint a, gl3d::PixelPoint b, std::uint32_t style) {
        setDrawColor(style, 0, false, false);
        deviceLine(a, b);
    }
    virtual void devicePolyline(const std::vector<gl3d::PixelPoint>& points) = 0;
    virtual void devicePolygon(const std::vector<gl3d::PixelPoint>& points) = 0;
    virtual void devicePixel(gl3d::PixelPoint p, std::uint32_t rgb) = 0;
    // Text of `count` characters from `start` with the box's top-left corner at p.
    virtual void deviceTextPart(gl3d::PixelPoint p, const char* text, std::size_t start, std::size_t count) = 0;
    // Selects the text's font (index as in RecordedLabel: 1-based into the plot's fonts, 0 or an
    // index outside them the default text font), or a title font (0 or outside: the 14-point
    // title font); the measures below answer in it: the width of characters
    // [start, start + count) and the line height.
    virtual void selectTextFont(int font) { (void)font; }
    virtual void selectTitleFont(int font) { (void)font; }
    virtual double deviceTextWidth(const char* text, std::size_t start, std::size_t count) = 0;
    virtual double deviceTextHeight() = 0;
    virtual void showStatus(const char* text) { (void)text; }
};

class PlotReplay {
public:
    static constexpr int kPolygonBuffer = 32;

    PlotReplay(AbstractPlot& owner, PlotReplayDevice& device) : owner_(owner), device_(device) {}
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
    PlotReplayDevice& device_;
    double polygonXs_[kPolygonBuffer]{}, polygonYs_[kPolygonBuffer]{};
    // drawPolygon's working lists, reused from call to call.
    std::vector<std::pair<double, double>> polygonRing_;
    std::vector<gl3d::PixelPoint> polygonPoints_;
};

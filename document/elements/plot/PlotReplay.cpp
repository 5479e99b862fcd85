// Replay of a recorded plot frame onto the plot's device primitives (PlotReplay.h).
#include "document/elements/plot/PlotReplay.h"

#include <cmath>
#include <cstring>

#include "document/elements/plot/AbstractPlot.h"
#include "plot/plot_hidden_surface.h"
#include "tovu/parse_driver.h"

using gl3d::PixelPoint;

namespace {

// How far beyond the clip rectangle mapped coordinates are kept before they become integers:
// enough for the widest pen, small enough for 16-bit device coordinates.
constexpr double kClipMargin = 32;
// Points are drawn when their centre lies within this many pixels of the clip rectangle.
constexpr double kPointMargin = 2;

}   // namespace

// True when a coordinate is not finite or when the points all lie beyond one same side. False does
// not mean visible: with a 0..100 square, the segment (-10, 50) to (50, -10) passes here. The
// right and bottom edges are exclusive, so x = 100 is outside at margin 0.
bool PlotReplay::outside(const double* xs, const double* ys, int n, const PlotClip& clip, double margin) {
    bool left = true, right = true, above = true, below = true;
    for (int i = 0; i < n; ++i) {
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) return true;
        left = left && xs[i] < clip.left - margin;
        right = right && xs[i] >= clip.right + margin;
        above = above && ys[i] < clip.top - margin;
        below = below && ys[i] >= clip.bottom + margin;
    }
    return left || right || above || below;
}

// Polygons must come first, both to lie beneath the rest and because they widen the clip rectangle
// that is passed by reference to the later steps. The rectangle is local, so the next frame starts
// again from the plain plot area.
void PlotReplay::replayFrame(const InlinePlotFrame& frame) {
    if (owner_.mapping().width <= 0 || owner_.mapping().height <= 0) return;
    PlotClip clip{0, 0, static_cast<double>(owner_.mapping().width),
                  static_cast<double>(owner_.mapping().height)};
    const RecordedFrame& r = frame.recorded;
    drawPolygons(r, clip);
    drawLines(r.lines, clip);
    drawPoints(r.dots, clip);
    drawTexts(r.labels, clip);
    drawAxisLines(r.axisLines, clip);
    drawAxisTexts(r.axisLabels, clip);
    // The title is left out while a 3-D plot shows its box preview.
    if (!(owner_.plotRecord() && owner_.plotRecord()->dimension == 3 &&
          (owner_.state() & AbstractPlot::STATE_BOX_PREVIEW)))
        drawTitle(frame.node);
}

// The frame's own title wins if it is not empty, else the plot's title is used. The font is chosen
// separately, so a frame title may be drawn in the plot's title font.
void PlotReplay::drawTitle(const PlotFrame* node) {
    if (!owner_.plotRecord()) return;
    const char* title = node && node->options.title && *node->options.title
                            ? node->options.title
                            : owner_.plotRecord()->options.title;
    if (!title || !*title) return;
    // Font numbers count from 1, which leaves 0 free to mean that neither the frame nor the plot
    // names a usable font.
    auto valid = [this](int index) { return index >= 1 && index <= owner_.plotRecord()->fontCount; };
    int font = node && valid(node->options.titleFont) ? node->options.titleFont : 0;
    if (!font && valid(owner_.plotRecord()->options.titleFont)) font = owner_.plotRecord()->options.titleFont;
    device_.selectTitleFont(font);
    std::size_t length = std::strlen(title);
    double w = device_.deviceTextWidth(title, 0, length);
    const double h = device_.deviceTextHeight();
    // Written as a negation so that a NaN width also ends here, before the division by w.
    if (!(w > 0)) return;
    if (w > owner_.mapping().width) {
        // Cuts in proportion to the average character width: 40 characters measuring 200 pixels in
        // an area of 150 become 30. The rest is measured again because its real width is needed to
        // centre it.
        length = static_cast<std::size_t>(static_cast<double>(length) * owner_.mapping().width / w);
        if (length < 1) return;
        w = device_.deviceTextWidth(title, 0, length);
    }
    if (h > owner_.mapping().height) {
        device_.showStatus("Title too high to fit in plot area.");
        return;
    }
    device_.setDrawColor(0, 1, false, true);
    device_.deviceTextPart(PixelPoint{static_cast<long long>((owner_.mapping().width - w) / 2), 0}, title, 0,
                          length);
}

void PlotReplay::drawPoints(const std::vector<RecordedDot>& dots, PlotClip& clip) {
    for (const RecordedDot& p : dots) drawPoint(p, clip);
}

// Draws either through the callbacks, as line symbols, or as a pattern of single pixels around the
// truncated centre.
void PlotReplay::drawPoint(const RecordedDot& p, PlotClip& clip) {
    if (device_.vectorSymbols()) {
        // Printed symbols are lines, which the printing flag sends straight to the device.
        const bool was = owner_.isPrinting();
        // The old flag is put back afterwards, so a plot that was already printing stays in that
        // state.
        owner_.setPrinting(true);
        plot_draw_point_symbol(owner_.callbacks(), p.x, p.y, p.style);
        owner_.setPrinting(was);
        return;
    }
    double px = owner_.pixelX(p.x), py = owner_.pixelY(p.y);
    if (outside(&px, &py, 1, clip, kPointMargin)) return;
    PixelPoint pattern[gl3d::kSymbolPixelsMax];
    // The top four bits of the style choose the symbol and the low 24 hold the colour: 0x20FF0000
    // is symbol 2 in colour 0xFF0000.
    const int count = gl3d::symbolPixels(static_cast<int>((p.style >> 28) & 0xF), pattern);
    const auto cx = static_cast<long long>(px), cy = static_cast<long long>(py);
    for (int i = count - 1; i >= 0; --i)
        device_.devicePixel(PixelPoint{cx + pattern[i].x, cy + pattern[i].y}, p.style & 0xFFFFFF);
}

namespace {
// Cuts the mapped segment to the clip rectangle widened by the margin; false when nothing is left.
bool clipToPixels(double& x1, double& y1, double& x2, double& y2, const PlotClip& clip, PixelPoint& a,
                  PixelPoint& b) {
    // With a clip rectangle of 0..200 by 0..100 the segment is cut to -32..232 by -32..132, so
    // ends just off the area are kept and a wide pen shows no cut end at the border.
    if (!plot_clip_segment(x1, y1, x2, y2, clip.left - kClipMargin, clip.right + kClipMargin,
                           clip.top - kClipMargin, clip.bottom + kClipMargin))
        return false;
    // The casts drop the fraction towards zero, so 41.9 becomes 41.
    a = PixelPoint{static_cast<long long>(x1), static_cast<long long>(y1)};
    b = PixelPoint{static_cast<long long>(x2), static_cast<long long>(y2)};
    return true;
}
}   // namespace

// Sends a single segment with its own style, without joining it to its neighbours or setting the
// pen as drawLines does.
void PlotReplay::drawLine(const RecordedLine& l, PlotClip& clip) {
    double xs[2] = {owner_.pixelX(l.x1), owner_.pixelX(l.x2)},
           ys[2] = {owner_.pixelY(l.y1), owner_.pixelY(l.y2)};
    if (outside(xs, ys, 2, clip, 0)) return;
    PixelPoint a, b;
    if (!clipToPixels(xs[0], ys[0], xs[1], ys[1], clip, a, b)) return;
    device_.deviceLineColored(a, b, l.style);
}

// Joins consecutive segments into polylines, so the pen is set once per run of one colour instead
// of once per segment.
void PlotReplay::drawLines(const std::vector<RecordedLine>& lines, PlotClip& clip) {
    if (lines.empty()) return;
    device_.setDrawColor(lines.front().style, 0, false, false);
    // The joiner hands over the collected points; their colour is ignored here because the pen has
    // already been set to it.
    gl3d::PolylineJoiner joiner([this](const std::vector<PixelPoint>& points, std::uint32_t, bool) {
        if (points.size() == 2)
            device_.deviceLine(points[0], points[1]);
        else
            device_.devicePolyline(points);
    });
    std::uint32_t colour = lines.front().style;
    for (const RecordedLine *l = lines.data(), *end = l + lines.size(); l != end; ++l) {
        double xs[2] = {owner_.pixelX(l->x1), owner_.pixelX(l->x2)},
               ys[2] = {owner_.pixelY(l->y1), owner_.pixelY(l->y2)};
        // Skipped lines never reach the colour test, so a hidden line of another colour neither
        // changes the pen nor ends the open polyline.
        if (outside(xs, ys, 2, clip, 0)) continue;
        PixelPoint a, b;
        if (!clipToPixels(xs[0], ys[0], xs[1], ys[1], clip, a, b)) continue;
        if (l->style != colour) {
            // The open polyline goes in its own colour before the pen changes.
            joiner.finish();
            // colour mirrors the device's pen and must change together with it.
            colour = l->style;
            device_.setDrawColor(colour, 0, false, false);
        }
        joiner.add(a, b, l->style);
    }
    // The last polyline is still held by the joiner and would be lost without this call.
    joiner.finish();
}

void PlotReplay::drawPolygons(const RecordedFrame& frame, PlotClip& clip) {
    for (const RecordedShape& p : frame.shapes) {
        // Asked before each polygon. An interrupt ends the polygons only; replayFrame still goes
        // on to the lines, points and texts.
        if (owner_.interruptRequested()) break;
        drawPolygon(p.count, frame.xs(p), frame.ys(p), p.style, clip);
    }
}

void PlotReplay::drawPolygon(int count, const double* pxs, const double* pys, std::uint32_t style,
                             PlotClip& clip) {
    if (count < 3) return;
    std::vector<double> heapXs, heapYs;
    double* xs = polygonXs_;
    double* ys = polygonYs_;
    // Larger polygons use vectors of their own, declared outside this block so that xs and ys stay
    // valid to the end of the method.
    if (count > kPolygonBuffer) {
        heapXs.resize(static_cast<std::size_t>(count));
        heapYs.resize(static_cast<std::size_t>(count));
        xs = heapXs.data();
        ys = heapYs.data();
    }
    for (int i = 0; i < count; ++i) {
        xs[i] = owner_.pixelX(pxs[i]);
        ys[i] = owner_.pixelY(pys[i]);
    }
    // Has to precede the growth below, so that a polygon that is not drawn leaves the clip
    // rectangle alone and no NaN gets into its bounds.
    if (outside(xs, ys, count, clip, 0)) return;
    // Lines replayed after the polygon over its area are drawn with it: the clip rectangle
    // grows to the polygon's pixel bounds.
    for (int i = 0; i < count; ++i) {
        clip.left = std::fmin(clip.left, xs[i]);
        // One is added because the right and bottom edges are exclusive: a vertex at 120 moves a
        // right edge of 100 to 121, and a line at x = 120 then passes outside().
        clip.right = std::fmax(clip.right, xs[i] + 1);
        clip.top = std::fmin(clip.top, ys[i]);
        clip.bottom = std::fmax(clip.bottom, ys[i] + 1);
    }
    // The ring and the points are the replay's own, kept from polygon to polygon so that a
    // frame of thousands of pieces does not allocate for each.
    PlotRing& ring = polygonRing_;
    ring.clear();
    for (int i = 0; i < count; ++i) ring.emplace_back(xs[i], ys[i]);
    if (!plot_clip_polygon(ring, clip.left - kClipMargin, clip.right + kClipMargin, clip.top - kClipMargin,
                           clip.bottom + kClipMargin) ||
        ring.size() < 3)
        return;
    // Clearing keeps the vector's storage for the next polygon, but also means the points are
    // valid only until then.
    std::vector<PixelPoint>& points = polygonPoints_;
    points.clear();
    for (const auto& v : ring)
        points.push_back(PixelPoint{static_cast<long long>(v.first), static_cast<long long>(v.second)});
    device_.setDrawColor(style, 0, true, false);
    device_.devicePolygon(points);
}

// On false the four results are not set, so callers must test the return value. The selected font
// stays selected, and drawTextCut relies on that when it draws.
bool PlotReplay::placeText(double x, double y, const char* text, int align, int font, double* left,
                           double* top, double* w, double* h) {
    const double u = owner_.mapping().u(x), v = owner_.mapping().v(y);
    if (!std::isfinite(u) || !std::isfinite(v)) return false;
    // The font must be selected before the measuring, since both sizes depend on it.
    device_.selectTextFont(font);
    const std::size_t length = std::strlen(text);
    *w = device_.deviceTextWidth(text, 0, length);
    *h = device_.deviceTextHeight();
    // The box's bottom edge counted up from the area's bottom gives its top, y down.
    double bottom;
    // The alignment works with y counted upwards, hence the flip on the way in and out: in an area
    // 100 high, a bottom of 30 and a text height of 12 give a top of 58.
    plot_align_text(owner_.mapping().pixelX(u), owner_.mapping().height - owner_.mapping().pixelY(v), *w, *h,
                    align, left, &bottom);
    *top = owner_.mapping().height - bottom - *h;
    return true;
}

// The colour must be set by the caller. Text is cut at the left and right only; a label partly
// above or below the rectangle is passed on whole.
void PlotReplay::drawTextCut(const RecordedLabel& t, const PlotClip& clip) {
    double left, top, w, h;
    const char* text = t.text.c_str();
    if (!placeText(t.x, t.y, text, t.align, t.font, &left, &top, &w, &h)) return;
    if (top + h < clip.top || top >= clip.bottom || !std::isfinite(top)) return;
    gl3d::TextCut cut;
    auto widthOf = [&](std::size_t from, std::size_t count) {
        return device_.deviceTextWidth(text, from, count);
    };
    // cutText works relative to the left edge of the clip rectangle, so clip.left is taken off
    // here and added back for drawing. widthOf measures any part of the text in the font placeText
    // selected.
    if (!gl3d::cutText(left - clip.left, w, std::strlen(text), clip.right - clip.left, widthOf, cut)) return;
    device_.deviceTextPart(
        PixelPoint{static_cast<long long>(cut.left + clip.left), static_cast<long long>(top)}, text, cut.from,
        cut.count);
}

void PlotReplay::drawText(const RecordedLabel& t, PlotClip& clip) {
    device_.setDrawColor(t.style, 1, false, false);
    drawTextCut(t, clip);
}

void PlotReplay::drawTexts(const std::vector<RecordedLabel>& labels, PlotClip& clip) {
    for (const RecordedLabel& t : labels) drawText(t, clip);
}

void PlotReplay::drawAxisLines(const std::vector<RecordedLine>& lines, PlotClip& clip) {
    if (lines.empty()) return;
    // Solid, one pixel wide, in a colour that differs from the background.
    device_.setDrawColor((lines.back().style & 0xFFFFFF) | (1u << 28), 1, false, true);
    // Runs backwards, so lines recorded earlier are drawn later and end up on top.
    for (auto l = lines.rbegin(); l != lines.rend(); ++l) {
        double xs[2] = {owner_.pixelX(l->x1), owner_.pixelX(l->x2)},
               ys[2] = {owner_.pixelY(l->y1), owner_.pixelY(l->y2)};
        // Checked separately because outside(), which would catch this, runs only after the
        // conversion to integers.
        if (!std::isfinite(xs[0]) || !std::isfinite(xs[1]) || !std::isfinite(ys[0]) || !std::isfinite(ys[1]))
            continue;
        PixelPoint a, b;
        if (!clipToPixels(xs[0], ys[0], xs[1], ys[1], clip, a, b)) continue;
        // The visibility test waits until after this step so that it judges the end points that
        // are really drawn.
        if (!(owner_.state() & AbstractPlot::STATE_BOX_PREVIEW)) gl3d::lengthenAxisStub(a, b);
        const double ax[2] = {static_cast<double>(a.x), static_cast<double>(b.x)};
        const double ay[2] = {static_cast<double>(a.y), static_cast<double>(b.y)};
        if (outside(ax, ay, 2, clip, 0)) continue;
        device_.deviceLine(a, b);
    }
}

// Backwards like the axis lines. Unlike them, each label sets its own colour, with the last
// argument true where drawText passes false.
void PlotReplay::drawAxisTexts(const std::vector<RecordedLabel>& labels, PlotClip& clip) {
    for (auto t = labels.rbegin(); t != labels.rend(); ++t) {
        device_.setDrawColor(t->style, 1, false, true);
        drawTextCut(*t, clip);
    }
}

void PlotReplay::measureText(double x, double y, const char* text, int align, int font, double* x0,
                             double* y0, double* x1, double* y1) {
    double left, top, w, h;
    // A null text or a position that cannot be mapped gives an empty box at the point itself, so
    // the four results are set on both paths. left and top are needed only for the call; the box
    // is built from w and h.
    if (!text || !placeText(x, y, text, align, font, &left, &top, &w, &h)) {
        *x0 = *x1 = x;
        *y0 = *y1 = y;
        return;
    }
    plot_text_box(owner_.mapping(), owner_.mapping().pixelX(owner_.mapping().u(x)),
                  owner_.mapping().height - owner_.mapping().pixelY(owner_.mapping().v(y)), w, h, align, x0,
                  y0, x1, y1);
}

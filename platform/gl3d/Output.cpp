// The renderer's output side over an OutputDevice.

#include "platform/gl3d/Output.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/gl3d/Fonts.h"
#include "platform/gl3d/Replay.h"

namespace gl3d {

namespace {

// How far outside the area a primitive is still drawn before the device clips it: enough for
// the widest pen, small enough for 16-bit device coordinates.
constexpr double kMargin = 32;

// Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7; the casts drop whatever
// lies above, so 0xFF8000 gives 255, 128, 0.
Color colourOf(std::uint32_t rgb) {
    return Color::fromRGB8(static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                           static_cast<std::uint8_t>(rgb));
}

// The dash code sits in bits 25 to 27 of the colour word: 0x06000000 gives 3, a dotted pen. Codes
// without a case of their own draw solid.
int penStyleOf(ColourWord w) {
    switch ((w >> 25) & 7) {
    case 2: return PEN_DASH;
    case 3: return PEN_DOT;
    case 4: return PEN_DASHDOT;
    default: return PEN_SOLID;
    }
}

}  // namespace

Output::Output(OutputDevice* dev, const PlotRecord* p, const PlotFrame* f, int width, int height,
               std::uint32_t rgb, bool box)
    : FrameRecorder(nullptr), device(dev), plot(p), frame(f), backgroundRgb(rgb & 0xFFFFFF), boxOnly(box),
      joiner_([this](const std::vector<PixelPoint>& points, std::uint32_t style, bool) { drawPolyline(points, style); }) {
    // The base class is constructed before the member `recorded`, so it starts with null and gets
    // the recording only here.
    recordInto(&recorded);
    map.width = width;
    map.height = height;
    // Pairs with the pop in the destructor; the map mode, raster operation and clip region set
    // next belong between the two.
    device->push();
    device->setMapMode(MapMode());
    device->setRasterOp(ROP_OVERPAINT);
    device->intersectClipRegion(Rectangle(::Point(0, 0), Size(width, height)));
}

Output::~Output() { device->pop(); }

// The scaling must be computed before anything is placed, since the drawing methods map their
// coordinates through it. The size is the one the constructor stored.
void Output::viewSet(double xmin, double xmax, double ymin, double ymax) {
    map.compute(xmin, xmax, ymin, ymax, map.width, map.height, plot_scaling_constrained(plot, frame));
}

void Output::replay() {
    replay(recorded);
    // Emptied so that a second replay does not draw the same primitives again.
    recorded.clear();
}

// The order decides what covers what: shapes, lines, dots and labels, then the axes on top. Axis
// lines and labels go out last recorded first.
void Output::replay(const RecordedFrame& r) {
    for (const RecordedShape& p : r.shapes) fillPolygon(p.count, r.xs(p), r.ys(p), p.style);
    for (const RecordedLine& l : r.lines) lineSegment(l.x1, l.y1, l.x2, l.y2, l.style);
    // The joiner can still be holding a run of segments, which has to reach the device before the
    // dots that are to lie over it.
    flush();
    for (const RecordedDot& d : r.dots) drawPoint(d.x, d.y, d.style);
    for (const RecordedLabel& t : r.labels) drawText(t.x, t.y, t.text.c_str(), t.align, t.style, t.font, false);
    for (auto l = r.axisLines.rbegin(); l != r.axisLines.rend(); ++l) axisLine(l->x1, l->y1, l->x2, l->y2, l->style);
    for (auto t = r.axisLabels.rbegin(); t != r.axisLabels.rend(); ++t)
        drawText(t->x, t->y, t->text.c_str(), t->align, t->style, t->font, true);
}

std::uint32_t Output::contrast(std::uint32_t rgb) const {
    rgb &= 0xFFFFFF;
    if (rgb != backgroundRgb) return rgb;
    // Each component that is 0 becomes full, every other one 0.
    std::uint32_t r = 0;
    // The result differs from the background in each component: on 0x00FF80 the same colour
    // becomes 0xFF0000, and white on white becomes black.
    for (int shift = 0; shift < 24; shift += 8)
        if (((rgb >> shift) & 0xFF) == 0) r |= 0xFFu << shift;
    return r;
}

void Output::usePen(const Pen& p, bool fill) {
    // Skips setting a pen and brush the device already has. The comparison uses the unscaled width
    // and not the resolution, so the active fonts' resolution must stay the same while a pen is
    // remembered.
    if (havePen_ && p == pen_ && fill == penFill_) return;
    Color c = colourOf(p.rgb);
    // The pens follow the fonts' resolution: a picture made at another resolution than the
    // screen's (a printed plot) draws its lines as wide on paper as on the screen, a thin pen
    // counting as one screen pixel.
    int width = p.width;
    const int resolution = activeFonts().resolution, screen = screenResolution();
    // With a screen of 96 dots per inch and fonts at 600, a width of 0 counts as 1 and becomes 6
    // pixels, and a width of 2 becomes 13.
    if (resolution > 0 && resolution != screen)
        width = std::max(1, static_cast<int>(std::lround(std::max(p.width, 1) * double(resolution) / screen)));
    device->setPen(::Pen(c, width, p.style));
    device->setFillInBrush(fill ? Brush(c) : Brush(c, BRUSH_NULL));
    pen_ = p;
    penFill_ = fill;
    havePen_ = true;
}

void Output::fillBackground() {
    // A null pen leaves the rectangle without an outline, so only the fill shows.
    usePen(Pen{backgroundRgb, 0, PEN_NULL}, true);
    device->drawRect(Rectangle(::Point(0, 0), Size(map.width, map.height)));
}

void Output::flush() { joiner_.finish(); }

// Called by the joiner with a finished run. The top four bits of the colour word are the width:
// 0x24FF0000 is a red dashed line of width 2.
void Output::drawPolyline(const std::vector<PixelPoint>& points, ColourWord colour) {
    usePen(Pen{colour & 0xFFFFFF, static_cast<int>((colour >> 28) & 0xF), penStyleOf(colour)}, false);
    if (points.size() == 2) {
        device->drawLine(::Point(points[0].x, points[0].y), ::Point(points[1].x, points[1].y));
        return;
    }
    std::vector<::Point> line;
    line.reserve(points.size());
    for (const PixelPoint& p : points) line.emplace_back(p.x, p.y);
    device->drawPolyLine(line);
}

void Output::lineSegment(double x1, double y1, double x2, double y2, ColourWord colour) {
    double u1 = map.u(x1), v1 = map.v(y1), u2 = map.u(x2), v2 = map.v(y2);
    // Clipping comes before the conversion to integers, which is undefined for values out of
    // range. An area 640 wide keeps u between -32 and 672.
    if (!plot_clip_segment(u1, v1, u2, v2, -kMargin, map.width + kMargin, -kMargin, map.height + kMargin)) return;
    // Nothing is drawn directly here: the segment joins a run that reaches the device through
    // drawPolyline, and flush() ends the last run.
    joiner_.add(PixelPoint{static_cast<long long>(map.pixelX(u1)), static_cast<long long>(map.pixelY(v1))},
                PixelPoint{static_cast<long long>(map.pixelX(u2)), static_cast<long long>(map.pixelY(v2))}, colour);
}

void Output::boxLine(double x1, double y1, double x2, double y2) {
    double u1 = map.u(x1), v1 = map.v(y1), u2 = map.u(x2), v2 = map.v(y2);
    if (!plot_clip_segment(u1, v1, u2, v2, -kMargin, map.width + kMargin, -kMargin, map.height + kMargin)) return;
    // Black on any background except pure black, where white is used. The line bypasses the joiner
    // and is drawn at once.
    usePen(Pen{backgroundRgb == 0 ? 0xFFFFFFu : 0u, 0, PEN_SOLID}, false);
    device->drawLine(::Point(static_cast<long long>(map.pixelX(u1)), static_cast<long long>(map.pixelY(v1))),
                     ::Point(static_cast<long long>(map.pixelX(u2)), static_cast<long long>(map.pixelY(v2))));
}

void Output::axisLine(double x1, double y1, double x2, double y2, ColourWord colour) {
    double u1 = map.u(x1), v1 = map.v(y1), u2 = map.u(x2), v2 = map.v(y2);
    if (!plot_clip_segment(u1, v1, u2, v2, -kMargin, map.width + kMargin, -kMargin, map.height + kMargin)) return;
    PixelPoint a{static_cast<long long>(map.pixelX(u1)), static_cast<long long>(map.pixelY(v1))};
    PixelPoint b{static_cast<long long>(map.pixelX(u2)), static_cast<long long>(map.pixelY(v2))};
    if (!boxOnly) lengthenAxisStub(a, b);
    // Only the colour part of the word counts for an axis, which is drawn solid at width 1 and
    // changed when it would vanish into the background.
    usePen(Pen{contrast(colour), 1, PEN_SOLID}, false);
    device->drawLine(::Point(a.x, a.y), ::Point(b.x, b.y));
}

void Output::drawPoint(double x, double y, ColourWord colour) {
    double u = map.u(x), v = map.v(y);
    // A NaN would pass the range test below, because every comparison with it is false.
    if (!std::isfinite(u) || !std::isfinite(v)) return;
    double px = map.pixelX(u), py = map.pixelY(v);
    // A centre up to two pixels outside is kept, since its symbol may reach into the area: for a
    // width of 100 that is -2 to 101.
    if (px < -2 || px > map.width - 1 + 2 || py < -2 || py > map.height - 1 + 2) return;
    int cx = static_cast<int>(px), cy = static_cast<int>(py);
    PixelPoint pattern[kSymbolPixelsMax];
    // For a point the top four bits choose the symbol, where a line keeps its width.
    int count = symbolPixels(static_cast<int>((colour >> 28) & 0xF), pattern);
    Color c = colourOf(colour & 0xFFFFFF);
    for (int i = count - 1; i >= 0; --i) device->drawPixel(::Point(cx + pattern[i].x, cy + pattern[i].y), c);
}

void Output::fillPolygon(int n, const double* xs, const double* ys, ColourWord colour) {
    if (n < 3 || !xs || !ys) return;
    PlotRing ring;
    // The four extra places are for corners that clipping against the four sides may add.
    ring.reserve(static_cast<std::size_t>(n) + 4);
    for (int i = 0; i < n; ++i) ring.emplace_back(map.u(xs[i]), map.v(ys[i]));
    if (!plot_clip_polygon(ring, -kMargin, map.width + kMargin, -kMargin, map.height + kMargin)) return;
    if (ring.size() < 3) return;
    ::Polygon poly;
    poly.reserve(ring.size());
    for (const auto& p : ring)
        poly.emplace_back(static_cast<long long>(map.pixelX(p.first)), static_cast<long long>(map.pixelY(p.second)));
    // The flag overrides the colour in the word, so such a polygon blanks out what was drawn
    // behind it.
    std::uint32_t rgb = (colour & COLOUR_BACKGROUND_FILL) ? backgroundRgb : (colour & 0xFFFFFF);
    usePen(Pen{rgb, 0, PEN_SOLID}, true);
    device->drawPolygon(poly);
}

bool Output::place(double x, double y, const char* s, int align, int fontId, double* left, double* top, double* w,
                   double* h) {
    double u = map.u(x), v = map.v(y);
    if (!std::isfinite(u) || !std::isfinite(v)) return false;
    double ax = map.pixelX(u), ay = map.pixelY(v);
    // Sets the device's font only when it changes, and leaves it set: the measuring below and the
    // drawing in drawText both depend on it. An fontId_ of -1 forces it to be set anew.
    if (fontId != fontId_) {
        Font f = guiFont(fontId);
        f.setColor(colourOf(fontRgb_));
        device->setFont(f);
        fontId_ = fontId;
    }
    *w = static_cast<double>(device->getTextWidth(String(s)));
    *h = static_cast<double>(device->getTextHeight());
    // The box in pixels, y down: its bottom edge, counted up from the area's bottom, gives its top.
    double bottom;
    // The alignment works with y up, so the anchor is flipped going in and the box coming out. In
    // an area 100 high, a bottom of 65 and a text height of 10 give a top of 25.
    plot_align_text(ax, map.height - ay, *w, *h, align, left, &bottom);
    *top = map.height - bottom - *h;
    return true;
}

void Output::drawText(double x, double y, const char* s, int align, ColourWord colour, int font, bool axis) {
    if (!s || !*s) return;
    std::uint32_t rgb = axis ? contrast(colour) : (colour & 0xFFFFFF);
    if (rgb != fontRgb_) {
        fontRgb_ = rgb;
        fontId_ = -1;   // the colour is part of the device's font
    }
    double left, top, w, h;
    if (!place(x, y, s, align, textFontId(font), &left, &top, &w, &h)) return;
    String str(s);
    TextCut cut;
    // Measures part of the string in the font place() has just set, so this must not run before
    // it.
    auto widthOf = [&](std::size_t from, std::size_t count) {
        return static_cast<double>(device->getTextWidth(str, from, count));
    };
    if (!cutText(left, w, str.len(), map.width, widthOf, cut)) return;
    // Keeps the row within 16-bit device coordinates; the horizontal position has been dealt with
    // by cutText.
    if (!std::isfinite(top) || top < -32768 || top > 32767) return;
    device->drawText(::Point(static_cast<long long>(cut.left), static_cast<long long>(top)), str, cut.from, cut.count);
}

void Output::measureText(double x, double y, const char* s, int align, int font, double* x0, double* y0, double* x1,
                         double* y1) {
    double left, top, w, h;
    // A text that cannot be placed gets an empty box at its anchor, so the four outputs are set in
    // either case.
    if (!s || !place(x, y, s, align, textFontId(font), &left, &top, &w, &h)) {
        *x0 = *x1 = x;
        *y0 = *y1 = y;
        return;
    }
    // The anchor's pixel in area units (v up), as place() aligned the text around it.
    plot_text_box(map, map.pixelX(map.u(x)), map.height - map.pixelY(map.v(y)), w, h, align, x0, y0, x1, y1);
}

void Output::drawTitle() {
    const char* title = frame && frame->options.title && *frame->options.title ? frame->options.title
                        : plot ? plot->options.title
                               : nullptr;
    if (!title || !*title) return;
    int index = frame && frame->options.titleFont ? frame->options.titleFont : plot ? plot->options.titleFont : 0;
    const ActiveFonts& fonts = activeFonts();
    int id = fonts.title;
    // Font indices count from 1. One outside the plot's table, or whose font is unknown, falls
    // back to the general title font.
    if (index >= 1 && static_cast<std::size_t>(index) <= fonts.plotFonts.size() &&
        fontById(fonts.plotFonts[static_cast<std::size_t>(index) - 1]))
        id = fonts.plotFonts[static_cast<std::size_t>(index) - 1];
    Font f = guiFont(id);
    // Black, or white when the background is black.
    f.setColor(colourOf(contrast(0)));
    device->setFont(f);
    // The device's font was changed without place(), so its remembered id no longer holds.
    fontId_ = -1;
    String str(title);
    std::size_t len = str.len();
    long w = device->getTextWidth(str), h = device->getTextHeight();
    if (w <= 0 || h > map.height) return;
    if (w > map.width) {
        // Shortens in proportion to the width: 40 characters measuring 800 pixels in an area of
        // 600 are cut to 30. The rest is measured again, because characters differ in width and
        // the centring needs the real one.
        len = static_cast<std::size_t>(static_cast<double>(len) * map.width / static_cast<double>(w));
        if (len < 1) return;
        w = device->getTextWidth(str, 0, len);
    }
    device->drawText(::Point((map.width - w) / 2, 0), str, 0, len);
}

}  // namespace gl3d

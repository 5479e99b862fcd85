// Recording and replay of plot primitives, the 2-D view scaling and 3-D turning (AbstractPlot.h).
#include "document/elements/plot/AbstractPlot.h"

#include <cmath>
#include <cstring>

#include "platform/os/sysprobe.h"
#include "plot/plot_hidden_surface.h"
#include "tovu/parse_driver.h"

using gl3d::PixelPoint;

namespace {

// How far beyond the clip rectangle mapped coordinates are kept before they become integers:
// enough for the widest pen, small enough for 16-bit device coordinates.
constexpr double kClipMargin = 32;
// Points are drawn when their centre lies within this many pixels of the clip rectangle.
constexpr double kPointMargin = 2;
constexpr double kDefaultAngle = 45;

}  // namespace

AbstractPlot::AbstractPlot() {
    storage_init(&areas_[AREA_WORK], 1, "abstplot-dag");
    for (int i = 1; i < kAreaCount; ++i) storage_init(&areas_[i], 0, "abstplot");
    storage_init(&dagArea_, 0, "abstplot-dag");
    recorder_.storage = &areas_[AREA_WORK];
    recorder_.hookA = [](PlotOutputCallbacks*) {};
    recorder_.hookB = [](PlotOutputCallbacks*) { return 0; };
    recorder_.interruptTest = Recorder::askInterrupt;
}

RecordedFrame* AbstractPlot::Recorder::target() {
    // While printing, lines go straight to the device.
    return plot_.current_ && !plot_.printing_ ? &plot_.current_->recorded : nullptr;
}

void AbstractPlot::Recorder::viewSet(double xmin, double xmax, double ymin, double ymax) {
    if (!plot_.keepViewBox_) plot_.setPlotBounds(xmin, ymin, xmax, ymax);
    plot_.computeScaling();
}

void AbstractPlot::Recorder::unrecordedLine(double x1, double y1, double x2, double y2, ColourWord style) {
    if (!plot_.printing_) return;
    PlotClip clip{0, 0, static_cast<double>(plot_.map_.width), static_cast<double>(plot_.map_.height)};
    plot_.drawLine(RecordedLine{x1, y1, x2, y2, style}, clip);
}

void AbstractPlot::Recorder::primitiveRecorded(Kind kind) {
    RecordedFrame& f = plot_.current_->recorded;
    if (kind == Kind::Shape) plot_.current_->hasPolygons = true;
    PlotClip clip{0, 0, static_cast<double>(plot_.map_.width), static_cast<double>(plot_.map_.height)};
    switch (kind) {
    case Kind::Dot:
        if (plot_.immediatePoints) plot_.drawPoint(f.dots.back(), clip);
        break;
    case Kind::Line:
        if (plot_.immediateLines) plot_.drawLine(f.lines.back(), clip);
        break;
    case Kind::Shape:
        if (plot_.immediatePolygons) {
            const RecordedShape& p = f.shapes.back();
            plot_.drawPolygon(p.count, f.xs(p), f.ys(p), p.style, clip);
        }
        break;
    case Kind::Label:
        if (plot_.immediateTexts) plot_.drawText(f.labels.back(), clip);
        break;
    case Kind::AxisLine:
    case Kind::AxisLabel: break;
    }
}

AbstractPlot::~AbstractPlot() {
    for (int i : {AREA_WORK, AREA_IMAGE, AREA_COLOUR, AREA_AXES, AREA_PRINT, AREA_SCENE}) storage_free(&areas_[i]);
    if (plot_ && plot_->area) storage_delete(plot_->area);
    storage_free(&dagArea_);
}

bool AbstractPlot::setSourceDag(const DagWord* dag) {
    releaseSourceDag();
    if (!dag) return false;
    StorageArea tmp;
    storage_init(&tmp, 0, "tmp");
    storage_push_area(&tmp);
    Dag copy = nullptr;
    try {
        copy = dag_copy_deep(dag, dag_alloc, &dagArea_);
    } catch (...) {
        storage_pop_area();
        storage_free(&tmp);
        throw;
    }
    storage_pop_area();
    storage_free(&tmp);
    if (copy == reinterpret_cast<Dag>(-1)) copy = nullptr;
    sourceDag_ = copy;
    return copy != nullptr;
}

void AbstractPlot::releaseSourceDag() {
    storage_free(&dagArea_);
    sourceDag_ = nullptr;
}

void AbstractPlot::freeRecords() {
    for (int i : {AREA_IMAGE, AREA_AXES, AREA_PRINT}) storage_free(&areas_[i]);
    if (current_) current_->clearLists();
}

// ---- recording ----------------------------------------------------------------------------------

void AbstractPlot::recordPoint(double x, double y, std::uint32_t style) { recorder_.point(&recorder_, x, y, style); }

void AbstractPlot::recordLine(double x1, double y1, double x2, double y2, std::uint32_t style) {
    recorder_.line(&recorder_, x1, y1, x2, y2, style);
}

void AbstractPlot::recordPolygon(int count, const double* xs, const double* ys, std::uint32_t style) {
    recorder_.polygon(&recorder_, count, xs, ys, style);
}

int AbstractPlot::recordText(double x, double y, const char* text, int align, std::int32_t value, int font) {
    if (!current_ || !text || !*text) return 0;
    recorder_.text(&recorder_, x, y, text, align, static_cast<ColourWord>(value), font);
    return 1;
}

void AbstractPlot::recordAxisLine(double x1, double y1, double x2, double y2, std::uint32_t style) {
    recorder_.overlayLine(&recorder_, x1, y1, x2, y2, style);
}

void AbstractPlot::recordAxisText(double x, double y, const char* text, int align, std::int32_t value, int font) {
    recorder_.overlayText(&recorder_, x, y, text, align, static_cast<ColourWord>(value), font);
}

void AbstractPlot::setPlotBounds(double xmin, double ymin, double xmax, double ymax) {
    viewBox_[0] = xmin;
    viewBox_[1] = ymin;
    viewBox_[2] = xmax;
    viewBox_[3] = ymax;
}

int AbstractPlot::interruptRequested() {
    if (sys_break_pressed()) {
        interrupted_ = true;
        return 1;
    }
    return 0;
}

// ---- scaling ------------------------------------------------------------------------------------

void AbstractPlot::setDrawingArea(int width, int height) {
    map_.width = width;
    map_.height = height;
}

void AbstractPlot::computeScaling() {
    setupPlotFonts();
    const PlotFrame* node = current_ ? current_->node : nullptr;
    map_.compute(viewBox_[0], viewBox_[2], viewBox_[1], viewBox_[3], map_.width, map_.height,
                 plot_scaling_constrained(plot_, node));
}

// ---- replay -------------------------------------------------------------------------------------

bool AbstractPlot::outside(const double* xs, const double* ys, int n, const PlotClip& clip, double margin) {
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

void AbstractPlot::replayFrame(const InlinePlotFrame& frame) {
    if (map_.width <= 0 || map_.height <= 0) return;
    PlotClip clip{0, 0, static_cast<double>(map_.width), static_cast<double>(map_.height)};
    const RecordedFrame& r = frame.recorded;
    drawPolygons(r, clip);
    drawLines(r.lines, clip);
    drawPoints(r.dots, clip);
    drawTexts(r.labels, clip);
    drawAxisLines(r.axisLines, clip);
    drawAxisTexts(r.axisLabels, clip);
    if (!(plot_ && plot_->dimension == 3 && (state_ & STATE_BOX_PREVIEW))) drawTitle(frame.node);
}

void AbstractPlot::drawTitle(const PlotFrame* node) {
    if (!plot_) return;
    const char* title = node && node->options.title && *node->options.title ? node->options.title : plot_->options.title;
    if (!title || !*title) return;
    auto valid = [this](int index) { return index >= 1 && index <= plot_->fontCount; };
    int font = node && valid(node->options.titleFont) ? node->options.titleFont : 0;
    if (!font && valid(plot_->options.titleFont)) font = plot_->options.titleFont;
    selectTitleFont(font);
    std::size_t length = std::strlen(title);
    double w = deviceTextWidth(title, 0, length);
    const double h = deviceTextHeight();
    if (!(w > 0)) return;
    if (w > map_.width) {
        length = static_cast<std::size_t>(static_cast<double>(length) * map_.width / w);
        if (length < 1) return;
        w = deviceTextWidth(title, 0, length);
    }
    if (h > map_.height) {
        showStatus("Title too high to fit in plot area.");
        return;
    }
    setDrawColor(0, 1, false, true);
    deviceTextPart(PixelPoint{static_cast<long long>((map_.width - w) / 2), 0}, title, 0, length);
}

void AbstractPlot::drawPoints(const std::vector<RecordedDot>& dots, PlotClip& clip) {
    for (const RecordedDot& p : dots) drawPoint(p, clip);
}

void AbstractPlot::drawPoint(const RecordedDot& p, PlotClip& clip) {
    if (vectorSymbols()) {
        // Printed symbols are lines, which the printing flag sends straight to the device.
        const bool was = printing_;
        printing_ = true;
        plot_draw_point_symbol(&recorder_, p.x, p.y, p.style);
        printing_ = was;
        return;
    }
    double px = pixelX(p.x), py = pixelY(p.y);
    if (outside(&px, &py, 1, clip, kPointMargin)) return;
    PixelPoint pattern[gl3d::kSymbolPixelsMax];
    const int count = gl3d::symbolPixels(static_cast<int>((p.style >> 28) & 0xF), pattern);
    const auto cx = static_cast<long long>(px), cy = static_cast<long long>(py);
    for (int i = count - 1; i >= 0; --i) devicePixel(PixelPoint{cx + pattern[i].x, cy + pattern[i].y}, p.style & 0xFFFFFF);
}

namespace {
// Cuts the mapped segment to the clip rectangle widened by the margin; false when nothing is left.
bool clipToPixels(double& x1, double& y1, double& x2, double& y2, const PlotClip& clip, PixelPoint& a,
                  PixelPoint& b) {
    if (!plot_clip_segment(x1, y1, x2, y2, clip.left - kClipMargin, clip.right + kClipMargin, clip.top - kClipMargin,
                           clip.bottom + kClipMargin))
        return false;
    a = PixelPoint{static_cast<long long>(x1), static_cast<long long>(y1)};
    b = PixelPoint{static_cast<long long>(x2), static_cast<long long>(y2)};
    return true;
}
}  // namespace

void AbstractPlot::drawLine(const RecordedLine& l, PlotClip& clip) {
    double xs[2] = {pixelX(l.x1), pixelX(l.x2)}, ys[2] = {pixelY(l.y1), pixelY(l.y2)};
    if (outside(xs, ys, 2, clip, 0)) return;
    PixelPoint a, b;
    if (!clipToPixels(xs[0], ys[0], xs[1], ys[1], clip, a, b)) return;
    deviceLineColored(a, b, l.style);
}

void AbstractPlot::drawLines(const std::vector<RecordedLine>& lines, PlotClip& clip) {
    if (lines.empty()) return;
    setDrawColor(lines.front().style, 0, false, false);
    gl3d::PolylineJoiner joiner([this](const std::vector<PixelPoint>& points, std::uint32_t, bool) {
        if (points.size() == 2) deviceLine(points[0], points[1]);
        else devicePolyline(points);
    });
    std::uint32_t colour = lines.front().style;
    for (const RecordedLine* l = lines.data(), *end = l + lines.size(); l != end; ++l) {
        double xs[2] = {pixelX(l->x1), pixelX(l->x2)}, ys[2] = {pixelY(l->y1), pixelY(l->y2)};
        if (outside(xs, ys, 2, clip, 0)) continue;
        PixelPoint a, b;
        if (!clipToPixels(xs[0], ys[0], xs[1], ys[1], clip, a, b)) continue;
        if (l->style != colour) {
            // The open polyline goes in its own colour before the pen changes.
            joiner.finish();
            colour = l->style;
            setDrawColor(colour, 0, false, false);
        }
        joiner.add(a, b, l->style);
    }
    joiner.finish();
}

void AbstractPlot::drawPolygons(const RecordedFrame& frame, PlotClip& clip) {
    for (const RecordedShape& p : frame.shapes) {
        if (interruptRequested()) break;
        drawPolygon(p.count, frame.xs(p), frame.ys(p), p.style, clip);
    }
}

void AbstractPlot::drawPolygon(int count, const double* pxs, const double* pys, std::uint32_t style, PlotClip& clip) {
    if (count < 3) return;
    std::vector<double> heapXs, heapYs;
    double* xs = polygonXs_;
    double* ys = polygonYs_;
    if (count > kPolygonBuffer) {
        heapXs.resize(static_cast<std::size_t>(count));
        heapYs.resize(static_cast<std::size_t>(count));
        xs = heapXs.data();
        ys = heapYs.data();
    }
    for (int i = 0; i < count; ++i) {
        xs[i] = pixelX(pxs[i]);
        ys[i] = pixelY(pys[i]);
    }
    if (outside(xs, ys, count, clip, 0)) return;
    // Lines replayed after the polygon over its area are drawn with it: the clip rectangle
    // grows to the polygon's pixel bounds.
    for (int i = 0; i < count; ++i) {
        clip.left = std::fmin(clip.left, xs[i]);
        clip.right = std::fmax(clip.right, xs[i] + 1);
        clip.top = std::fmin(clip.top, ys[i]);
        clip.bottom = std::fmax(clip.bottom, ys[i] + 1);
    }
    PlotRing ring;
    ring.reserve(static_cast<std::size_t>(count) + 4);
    for (int i = 0; i < count; ++i) ring.emplace_back(xs[i], ys[i]);
    if (!plot_clip_polygon(ring, clip.left - kClipMargin, clip.right + kClipMargin, clip.top - kClipMargin,
                           clip.bottom + kClipMargin) ||
        ring.size() < 3)
        return;
    std::vector<PixelPoint> points;
    points.reserve(ring.size());
    for (const auto& v : ring) points.push_back(PixelPoint{static_cast<long long>(v.first), static_cast<long long>(v.second)});
    setDrawColor(style, 0, true, false);
    devicePolygon(points);
}

bool AbstractPlot::placeText(double x, double y, const char* text, int align, int font, double* left, double* top,
                             double* w, double* h) {
    const double u = map_.u(x), v = map_.v(y);
    if (!std::isfinite(u) || !std::isfinite(v)) return false;
    selectTextFont(font);
    const std::size_t length = std::strlen(text);
    *w = deviceTextWidth(text, 0, length);
    *h = deviceTextHeight();
    // The box's bottom edge counted up from the area's bottom gives its top, y down.
    double bottom;
    plot_align_text(map_.pixelX(u), map_.height - map_.pixelY(v), *w, *h, align, left, &bottom);
    *top = map_.height - bottom - *h;
    return true;
}

void AbstractPlot::drawTextCut(const RecordedLabel& t, const PlotClip& clip) {
    double left, top, w, h;
    const char* text = t.text.c_str();
    if (!placeText(t.x, t.y, text, t.align, t.font, &left, &top, &w, &h)) return;
    if (top + h < clip.top || top >= clip.bottom || !std::isfinite(top)) return;
    gl3d::TextCut cut;
    auto widthOf = [&](std::size_t from, std::size_t count) { return deviceTextWidth(text, from, count); };
    if (!gl3d::cutText(left - clip.left, w, std::strlen(text), clip.right - clip.left, widthOf, cut)) return;
    deviceTextPart(PixelPoint{static_cast<long long>(cut.left + clip.left), static_cast<long long>(top)}, text,
                   cut.from, cut.count);
}

void AbstractPlot::drawText(const RecordedLabel& t, PlotClip& clip) {
    setDrawColor(t.style, 1, false, false);
    drawTextCut(t, clip);
}

void AbstractPlot::drawTexts(const std::vector<RecordedLabel>& labels, PlotClip& clip) {
    for (const RecordedLabel& t : labels) drawText(t, clip);
}

void AbstractPlot::drawAxisLines(const std::vector<RecordedLine>& lines, PlotClip& clip) {
    if (lines.empty()) return;
    // Solid, one pixel wide, in a colour that differs from the background.
    setDrawColor((lines.back().style & 0xFFFFFF) | (1u << 28), 1, false, true);
    for (auto l = lines.rbegin(); l != lines.rend(); ++l) {
        double xs[2] = {pixelX(l->x1), pixelX(l->x2)}, ys[2] = {pixelY(l->y1), pixelY(l->y2)};
        if (!std::isfinite(xs[0]) || !std::isfinite(xs[1]) || !std::isfinite(ys[0]) || !std::isfinite(ys[1])) continue;
        PixelPoint a, b;
        if (!clipToPixels(xs[0], ys[0], xs[1], ys[1], clip, a, b)) continue;
        if (!(state_ & STATE_BOX_PREVIEW)) gl3d::lengthenAxisStub(a, b);
        const double ax[2] = {static_cast<double>(a.x), static_cast<double>(b.x)};
        const double ay[2] = {static_cast<double>(a.y), static_cast<double>(b.y)};
        if (outside(ax, ay, 2, clip, 0)) continue;
        deviceLine(a, b);
    }
}

void AbstractPlot::drawAxisTexts(const std::vector<RecordedLabel>& labels, PlotClip& clip) {
    for (auto t = labels.rbegin(); t != labels.rend(); ++t) {
        setDrawColor(t->style, 1, false, true);
        drawTextCut(*t, clip);
    }
}

void AbstractPlot::measureText(double x, double y, const char* text, int align, int font, double* x0, double* y0,
                               double* x1, double* y1) {
    double left, top, w, h;
    if (!text || !placeText(x, y, text, align, font, &left, &top, &w, &h)) {
        *x0 = *x1 = x;
        *y0 = *y1 = y;
        return;
    }
    plot_text_box(map_, map_.pixelX(map_.u(x)), map_.height - map_.pixelY(map_.v(y)), w, h, align, x0, y0, x1, y1);
}

// ---- turning ------------------------------------------------------------------------------------

PlotOrientation* AbstractPlot::orientation() {
    if (!plot_) return nullptr;
    PlotFrame* node = current_ ? current_->node : nullptr;
    if (node && node->options.orientation) return node->options.orientation;
    if (!plot_->options.orientation) {
        auto* o = plot_alloc<PlotOrientation>(plot_->area);
        o->theta = kDefaultAngle;
        o->phi = kDefaultAngle;
        o->r = 1;
        plot_->options.orientation = o;
    }
    return plot_->options.orientation;
}

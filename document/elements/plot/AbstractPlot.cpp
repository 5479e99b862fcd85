// Recording and replay of plot primitives, the 2-D view scaling and 3-D turning (AbstractPlot.h).
#include "document/elements/plot/AbstractPlot.h"

#include <cmath>
#include <cstring>

#include "platform/os/sysprobe.h"
#include "plot/plot_hidden_surface.h"
#include "tovu/parse_driver.h"

using gl3d::PixelPoint;

namespace {

AbstractPlot* owner(PlotOutputCallbacks* cb) { return static_cast<AbstractPlotCallbacks*>(cb)->plot; }

// How far beyond the clip rectangle mapped coordinates are kept before they become integers:
// enough for the widest pen, small enough for 16-bit device coordinates.
constexpr double kClipMargin = 32;
// Points are drawn when their centre lies within this many pixels of the clip rectangle.
constexpr double kPointMargin = 2;
constexpr double kDefaultAngle = 45;

}  // namespace

void InlinePlotFrame::clearLists() {
    pointHead = pointTail = nullptr;
    lineHead = lineTail = nullptr;
    polygonHead = polygonTail = nullptr;
    textHead = textTail = nullptr;
    axisLineHead = nullptr;
    axisTextHead = nullptr;
}

AbstractPlot::AbstractPlot() {
    storage_init(&areas_[AREA_WORK], 1, "abstplot-dag");
    for (int i = 1; i < kAreaCount; ++i) storage_init(&areas_[i], 0, "abstplot");
    storage_init(&dagArea_, 0, "abstplot-dag");
    PlotOutputCallbacks& cb = callbacks_;
    cb.storage = &areas_[AREA_WORK];
    cb.point = [](PlotOutputCallbacks* c, double x, double y, ColourWord s) { owner(c)->recordPoint(x, y, s); };
    cb.line = [](PlotOutputCallbacks* c, double x1, double y1, double x2, double y2, ColourWord s) {
        owner(c)->recordLine(x1, y1, x2, y2, s);
    };
    cb.polygon = [](PlotOutputCallbacks* c, int n, const double* xs, const double* ys, ColourWord s) {
        owner(c)->recordPolygon(n, xs, ys, s);
    };
    cb.text = [](PlotOutputCallbacks* c, double x, double y, const char* t, int align, ColourWord s, int font) {
        owner(c)->recordText(x, y, t, align, static_cast<std::int32_t>(s), font);
    };
    cb.textExtent = [](PlotOutputCallbacks* c, double x, double y, const char* t, int align, int, int font, double* x0,
                       double* y0, double* x1, double* y1) { owner(c)->measureText(x, y, t, align, font, x0, y0, x1, y1); };
    cb.overlayLine = [](PlotOutputCallbacks* c, double x1, double y1, double x2, double y2, ColourWord s) {
        owner(c)->recordAxisLine(x1, y1, x2, y2, s);
    };
    cb.overlayText = [](PlotOutputCallbacks* c, double x, double y, const char* t, int align, ColourWord s, int font) {
        owner(c)->recordAxisText(x, y, t, align, static_cast<std::int32_t>(s), font);
    };
    cb.setDrawingArea = [](PlotOutputCallbacks* c, double xmin, double xmax, double ymin, double ymax) {
        AbstractPlot* p = owner(c);
        if (!p->keepViewBox_) p->setPlotBounds(xmin, ymin, xmax, ymax);
        p->computeScaling();
    };
    cb.hookA = [](PlotOutputCallbacks*) {};
    cb.hookB = [](PlotOutputCallbacks*) { return 0; };
    cb.interruptTest = [](PlotOutputCallbacks* c) { return owner(c)->interruptRequested(); };
    cb.background = 0xFFFFFF;
    callbacks_.plot = this;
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

template <typename T>
T* AbstractPlot::allocate(int area, std::size_t extraBytes) {
    std::size_t words = (sizeof(T) + extraBytes + sizeof(DagWord) - 1) / sizeof(DagWord);
    DagWord* p = dag_alloc(&areas_[area], words);
    if (!p) tovu_error("Out of memory");
    std::memset(p, 0, words * sizeof(DagWord));
    return reinterpret_cast<T*>(p);
}

void AbstractPlot::freeRecords() {
    storage_free(&areas_[AREA_IMAGE]);
    storage_free(&areas_[AREA_AXES]);
    if (current_) current_->clearLists();
}

// ---- recording ----------------------------------------------------------------------------------

void AbstractPlot::recordPoint(double x, double y, std::uint32_t style) {
    if (!current_) return;
    auto* r = allocate<PointRecord>(AREA_IMAGE);
    *r = PointRecord{x, y, style, nullptr};
    if (current_->pointTail) current_->pointTail->next = r; else current_->pointHead = r;
    current_->pointTail = r;
    if (immediatePoints) {
        PlotClip clip{0, 0, static_cast<double>(map_.width), static_cast<double>(map_.height)};
        drawPoint(*r, clip);
    }
}

void AbstractPlot::recordLine(double x1, double y1, double x2, double y2, std::uint32_t style) {
    if (!current_ && !printing_) return;
    auto* r = allocate<LineRecord>(printing_ ? AREA_PRINT : AREA_IMAGE);
    *r = LineRecord{x1, y1, x2, y2, style, nullptr};
    if (!printing_) {
        if (current_->lineTail) current_->lineTail->next = r; else current_->lineHead = r;
        current_->lineTail = r;
    }
    if (immediateLines || printing_) {
        PlotClip clip{0, 0, static_cast<double>(map_.width), static_cast<double>(map_.height)};
        drawLine(*r, clip);
    }
}

void AbstractPlot::recordPolygon(int count, const double* xs, const double* ys, std::uint32_t style) {
    if (!current_ || count < 1 || !xs || !ys) return;
    // count * 4 + 3 words: the record's three words, then count pairs of doubles.
    const std::size_t pairs = static_cast<std::size_t>(count) * 2 * sizeof(double);
    auto* r = allocate<PolygonRecord>(AREA_IMAGE, pairs);
    r->count = count;
    r->style = style;
    r->xy = reinterpret_cast<double*>(r + 1);
    for (int i = 0; i < count; ++i) {
        r->xy[2 * i] = xs[i];
        r->xy[2 * i + 1] = ys[i];
    }
    if (current_->polygonTail) current_->polygonTail->next = r; else current_->polygonHead = r;
    current_->polygonTail = r;
    current_->hasPolygons = true;
    if (immediatePolygons) {
        PlotClip clip{0, 0, static_cast<double>(map_.width), static_cast<double>(map_.height)};
        drawPolygon(*r, clip);
    }
}

TextRecord* AbstractPlot::newTextRecord(int area, double x, double y, const char* text, int align, std::int32_t value,
                                        int font) {
    const std::size_t length = std::strlen(text);
    auto* r = allocate<TextRecord>(area, length + 1);
    r->x = x;
    r->y = y;
    r->value = value;
    r->align = static_cast<std::int16_t>(align);
    r->font = static_cast<std::int16_t>(font);
    r->text = reinterpret_cast<char*>(r + 1);
    std::memcpy(r->text, text, length + 1);
    return r;
}

int AbstractPlot::recordText(double x, double y, const char* text, int align, std::int32_t value, int font) {
    if (!current_ || !text || !*text) return 0;
    TextRecord* r = newTextRecord(AREA_IMAGE, x, y, text, align, value, font);
    if (current_->textTail) current_->textTail->next = r; else current_->textHead = r;
    current_->textTail = r;
    if (immediateTexts) {
        PlotClip clip{0, 0, static_cast<double>(map_.width), static_cast<double>(map_.height)};
        drawText(*r, clip);
    }
    return 1;
}

void AbstractPlot::recordAxisLine(double x1, double y1, double x2, double y2, std::uint32_t style) {
    if (!current_) return;
    auto* r = allocate<LineRecord>(AREA_AXES);
    *r = LineRecord{x1, y1, x2, y2, style, current_->axisLineHead};
    current_->axisLineHead = r;
}

void AbstractPlot::recordAxisText(double x, double y, const char* text, int align, std::int32_t value, int font) {
    if (!current_ || !text || !*text) return;
    TextRecord* r = newTextRecord(AREA_AXES, x, y, text, align, value, font);
    r->next = current_->axisTextHead;
    current_->axisTextHead = r;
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
    drawPolygons(frame.polygonHead, clip);
    drawLines(frame.lineHead, clip);
    drawPoints(frame.pointHead, clip);
    drawTexts(frame.textHead, clip);
    drawAxisLines(frame.axisLineHead, clip);
    drawAxisTexts(frame.axisTextHead, clip);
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

void AbstractPlot::drawPoints(const PointRecord* head, PlotClip& clip) {
    for (const PointRecord* p = head; p; p = p->next) drawPoint(*p, clip);
    storage_free(&areas_[AREA_PRINT]);
}

void AbstractPlot::drawPoint(const PointRecord& p, PlotClip& clip) {
    if (vectorSymbols()) {
        // Printed symbols are lines, which the printing flag sends straight to the device.
        const bool was = printing_;
        printing_ = true;
        plot_draw_point_symbol(&callbacks_, p.x, p.y, p.style);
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

void AbstractPlot::drawLine(const LineRecord& l, PlotClip& clip) {
    double xs[2] = {pixelX(l.x1), pixelX(l.x2)}, ys[2] = {pixelY(l.y1), pixelY(l.y2)};
    if (outside(xs, ys, 2, clip, 0)) return;
    PixelPoint a, b;
    if (!clipToPixels(xs[0], ys[0], xs[1], ys[1], clip, a, b)) return;
    deviceLineColored(a, b, l.style);
}

void AbstractPlot::drawLines(const LineRecord* head, PlotClip& clip) {
    if (!head) return;
    setDrawColor(head->style, 0, false, false);
    gl3d::PolylineJoiner joiner([this](const std::vector<PixelPoint>& points, std::uint32_t, bool) {
        if (points.size() == 2) deviceLine(points[0], points[1]);
        else devicePolyline(points);
    });
    std::uint32_t colour = head->style;
    for (const LineRecord* l = head; l; l = l->next) {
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

void AbstractPlot::drawPolygons(const PolygonRecord* head, PlotClip& clip) {
    for (const PolygonRecord* p = head; p; p = p->next) {
        if (interruptRequested()) break;
        drawPolygon(*p, clip);
    }
}

void AbstractPlot::drawPolygon(const PolygonRecord& p, PlotClip& clip) {
    if (p.count < 3) return;
    std::vector<double> heapXs, heapYs;
    double* xs = polygonXs_;
    double* ys = polygonYs_;
    if (p.count > kPolygonBuffer) {
        heapXs.resize(static_cast<std::size_t>(p.count));
        heapYs.resize(static_cast<std::size_t>(p.count));
        xs = heapXs.data();
        ys = heapYs.data();
    }
    for (int i = 0; i < p.count; ++i) {
        xs[i] = pixelX(p.xy[2 * i]);
        ys[i] = pixelY(p.xy[2 * i + 1]);
    }
    if (outside(xs, ys, p.count, clip, 0)) return;
    // Lines replayed after the polygon over its area are drawn with it: the clip rectangle
    // grows to the polygon's pixel bounds.
    for (int i = 0; i < p.count; ++i) {
        clip.left = std::fmin(clip.left, xs[i]);
        clip.right = std::fmax(clip.right, xs[i] + 1);
        clip.top = std::fmin(clip.top, ys[i]);
        clip.bottom = std::fmax(clip.bottom, ys[i] + 1);
    }
    PlotRing ring;
    ring.reserve(static_cast<std::size_t>(p.count) + 4);
    for (int i = 0; i < p.count; ++i) ring.emplace_back(xs[i], ys[i]);
    if (!plot_clip_polygon(ring, clip.left - kClipMargin, clip.right + kClipMargin, clip.top - kClipMargin,
                           clip.bottom + kClipMargin) ||
        ring.size() < 3)
        return;
    std::vector<PixelPoint> points;
    points.reserve(ring.size());
    for (const auto& v : ring) points.push_back(PixelPoint{static_cast<long long>(v.first), static_cast<long long>(v.second)});
    setDrawColor(p.style, 0, true, false);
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

void AbstractPlot::drawTextCut(const TextRecord& t, const PlotClip& clip) {
    double left, top, w, h;
    if (!t.text || !placeText(t.x, t.y, t.text, t.align, t.font, &left, &top, &w, &h)) return;
    if (top + h < clip.top || top >= clip.bottom || !std::isfinite(top)) return;
    gl3d::TextCut cut;
    auto widthOf = [&](std::size_t from, std::size_t count) { return deviceTextWidth(t.text, from, count); };
    if (!gl3d::cutText(left - clip.left, w, std::strlen(t.text), clip.right - clip.left, widthOf, cut)) return;
    deviceTextPart(PixelPoint{static_cast<long long>(cut.left + clip.left), static_cast<long long>(top)}, t.text,
                   cut.from, cut.count);
}

void AbstractPlot::drawText(const TextRecord& t, PlotClip& clip) {
    setDrawColor(static_cast<std::uint32_t>(t.value), 1, false, false);
    drawTextCut(t, clip);
}

void AbstractPlot::drawTexts(const TextRecord* head, PlotClip& clip) {
    for (const TextRecord* t = head; t; t = t->next) drawText(*t, clip);
}

void AbstractPlot::drawAxisLines(const LineRecord* head, PlotClip& clip) {
    if (!head) return;
    // Solid, one pixel wide, in a colour that differs from the background.
    setDrawColor((head->style & 0xFFFFFF) | (1u << 28), 1, false, true);
    for (const LineRecord* l = head; l; l = l->next) {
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

void AbstractPlot::drawAxisTexts(const TextRecord* head, PlotClip& clip) {
    for (const TextRecord* t = head; t; t = t->next) {
        setDrawColor(static_cast<std::uint32_t>(t->value), 1, false, true);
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

double AbstractPlot::wrapAngle(double angle, double fallback) {
    if (!std::isfinite(angle)) return fallback;
    double a = std::fmod(angle, 360.0);   // exact, in (-360, 360)
    if (a > 180) a -= 360;
    else if (a < -180) a += 360;
    return a;
}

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

void AbstractPlot::turn(double dFirst, double dSecond) {
    PlotOrientation* o = orientation();
    if (!o) return;
    o->theta = wrapAngle(o->theta + dFirst, kDefaultAngle);
    o->phi = wrapAngle(o->phi + dSecond, kDefaultAngle);
    showOrientation();
}

void AbstractPlot::rotateByMouse(int x, int y) {
    if (!(state_ & STATE_ROTATING) || map_.width <= 0 || map_.height <= 0) return;
    const double dSecond = -static_cast<double>(x - anchorX_) * 180.0 / map_.width;
    const double dFirst = -static_cast<double>(y - anchorY_) * 180.0 / map_.height;
    anchorX_ = x;
    anchorY_ = y;
    turn(dFirst, dSecond);
}

void AbstractPlot::rotateByKey(int direction, bool large) {
    if (!(state_ & STATE_ROTATING)) return;
    const double step = large ? 10 : 1;
    switch (direction) {
    case kFirstAngleDown: turn(-step, 0); break;
    case kFirstAngleUp: turn(step, 0); break;
    case kSecondAngleDown: turn(0, -step); break;
    case kSecondAngleUp: turn(0, step); break;
    default: break;
    }
}

// The inline plot's canvas (InlinePlotCanvas.h): the device primitives onto a picture or the
// view, the pen and the plot's fonts.
#include "document/elements/plot/InlinePlotCanvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "document/edit/Document.h"
#include "document/elements/plot/PlotBitmapDevice.h"
#include "document/tree/ElementEnvironment.h"
#include "document/tree/ElementWindow.h"
#include "plot/render/scaling.h"
#include "document/styles/CharStyle.h"
#include "document/styles/StyleSet.h"
#include "document/tree/DocumentHost.h"
#include "platform/gui/Application.h"
#include "platform/gui/Clipboard.h"
#include "platform/os/sysprobe.h"
#include "plot/render/view.h"

using gl3d::PixelPoint;

namespace {

// A GUI font of a plot font's face at the screen's 96 dots per inch times the scale of the
// picture in hand (the pixels cut to whole ones, as the 3-D plot library cuts them), in the
// colour 0xRRGGBB.
Font guiFontOf(const gl3d::FontDescription& d, std::uint32_t rgb, double scale) {
    const long long pixels =
        std::clamp<long long>(static_cast<long long>(static_cast<double>(d.points) * 96 * scale / 72), 1, 4096);
    Font f(String(d.face.c_str()), Size(0, static_cast<long>(pixels)));
    f.setWeight(d.bold ? WEIGHT_BOLD : WEIGHT_NORMAL);
    f.setItalic(d.oblique);
    if (d.face == "Symbol") f.setCharSet(CHARSET_SYMBOL);
    f.setAlign(ALIGN_TOP);
    f.setTransparent(true);
    f.setColor(PlotBitmapDevice::colour(rgb));
    return f;
}

// A plot colour 0xRRGGBB as a view takes colours (red in the low byte, blue in the third).
std::uint32_t viewColour(std::uint32_t rgb) {
    return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

}  // namespace

InlinePlotCanvas::InlinePlotCanvas(Owner& owner) : owner_(owner) {}

InlinePlotCanvas::~InlinePlotCanvas() {
    if (fontTimer_) fontTimer_->stop();
    fontTimer_.reset();
}

InlinePlotCanvas::StoredPen InlinePlotCanvas::storedPen() const {
    StoredPen out;
    out.suppressed = suppressed_;
    std::memcpy(out.colour, colour_, sizeof colour_);
    std::memcpy(out.pen, pen_, sizeof pen_);
    out.style = penStyle_;
    out.width = penWidth_;
    return out;
}

void InlinePlotCanvas::drawOnto(OutputDevice* picture) {
    target_ = picture;
    havePen_ = false;
}

void InlinePlotCanvas::drawOnView(DocumentView* view, int viewKind, int originX, int originY) {
    view_ = view;
    viewKind_ = viewKind;
    originX_ = originX;
    originY_ = originY;
}

ElementRect InlinePlotCanvas::viewArea() const { return ElementRect{originX_, originY_, areaWidth(), areaHeight()}; }

void InlinePlotCanvas::drawLinesOnto(OutputDevice& picture, const std::vector<RecordedLine>& lines, std::uint32_t colour) {
    OutputDevice* before = target_;
    drawOnto(&picture);
    setDrawColor(colour, 1, false, false);
    PlotClip clip{0, 0, static_cast<double>(areaWidth()), static_cast<double>(areaHeight())};
    for (const RecordedLine& l : lines) {
        double x1 = pixelX(l.x1), y1 = pixelY(l.y1), x2 = pixelX(l.x2), y2 = pixelY(l.y2);
        if (!plot_clip_segment(x1, y1, x2, y2, clip.left, clip.right, clip.top, clip.bottom)) continue;
        deviceLine(PixelPoint{static_cast<long long>(x1), static_cast<long long>(y1)},
                   PixelPoint{static_cast<long long>(x2), static_cast<long long>(y2)});
    }
    drawOnto(before);
}

void InlinePlotCanvas::copyPenFrom(const InlinePlotCanvas& other) {
    suppressed_ = other.suppressed_;
    std::memcpy(colour_, other.colour_, sizeof colour_);
    std::memcpy(pen_, other.pen_, sizeof pen_);
    penStyle_ = other.penStyle_;
    penWidth_ = other.penWidth_;
}

// ---- device primitives --------------------------------------------------------------------------

void InlinePlotCanvas::setDrawColor(std::uint32_t style, int width, bool fill, bool contrast) {
    colour_[0] = static_cast<std::uint8_t>(style >> 16);
    colour_[1] = static_cast<std::uint8_t>(style >> 8);
    colour_[2] = static_cast<std::uint8_t>(style);
    std::uint32_t rgb = monochrome_ ? 0 : (style & 0xFFFFFF);
    if (contrast) {
        const std::uint32_t background = owner_.pictureBackground();
        if ((style & 0xFFFFFF) == background) {
            // The opposite colour: each component that is 0 becomes full, every other one 0.
            rgb = 0;
            for (int shift = 0; shift < 24; shift += 8)
                if (((style >> shift) & 0xFF) == 0) rgb |= 0xFFu << shift;
        }
    }
    int penStyle = 1;
    if (!fill) {
        const int dash = static_cast<int>((style >> 25) & 7);
        if (dash >= 2 && dash <= 4) penStyle = dash;
    }
    int penWidth = width ? width : static_cast<int>((style >> 28) & 0xF);
    const std::uint8_t pen[3] = {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                                 static_cast<std::uint8_t>(rgb)};
    if (havePen_ && penFill_ == fill && penStyle == penStyle_ && penWidth == penWidth_ &&
        std::memcmp(pen, pen_, 3) == 0)
        return;
    // Away from one pixel per unit a pen is as wide as its lines at that scale (a thin pen
    // counting as one unit), at least one pixel; the pen kept (and stored) is the plot's own.
    const int deviceWidth =
        scale_ == 1 ? penWidth : std::max(1, static_cast<int>(std::lround(std::max(penWidth, 1) * scale_)));
    if (target_) {
        static const int guiStyles[5] = {PEN_NULL, PEN_SOLID, PEN_DASH, PEN_DOT, PEN_DASHDOT};
        const Color c = PlotBitmapDevice::colour(rgb);
        target_->setPen(::Pen(c, deviceWidth, guiStyles[penStyle]));
        target_->setFillInBrush(fill ? Brush(c) : Brush(c, BRUSH_NULL));
    } else if (view_) {
        view_->setPen(viewColour(rgb), 0, deviceWidth, penStyle, contrast);
    }
    std::memcpy(pen_, pen, 3);
    penStyle_ = penStyle;
    penWidth_ = penWidth;
    penFill_ = fill;
    havePen_ = true;
}

ElementPoint InlinePlotCanvas::viewPoint(PixelPoint p) const {
    return ElementPoint{originX_ + static_cast<int>(p.x), originY_ + static_cast<int>(p.y)};
}

std::uint32_t InlinePlotCanvas::penRgb() const {
    return static_cast<std::uint32_t>(pen_[0]) << 16 | static_cast<std::uint32_t>(pen_[1]) << 8 | pen_[2];
}

namespace {
// The points as the device takes them, into `out` (its storage kept for the next call).
const ::Polygon& devicePoints(const std::vector<PixelPoint>& points, ::Polygon& out) {
    out.clear();
    for (const PixelPoint& p : points) out.emplace_back(p.x, p.y);
    return out;
}
}  // namespace

std::vector<ElementPoint> InlinePlotCanvas::viewPoints(const std::vector<PixelPoint>& points) const {
    std::vector<ElementPoint> out;
    out.reserve(points.size());
    for (const PixelPoint& p : points) out.push_back(viewPoint(p));
    return out;
}

void InlinePlotCanvas::deviceLine(PixelPoint a, PixelPoint b) {
    if (target_) target_->drawLine(::Point(a.x, a.y), ::Point(b.x, b.y));
    else if (view_ && !suppressed_) view_->drawLine(viewPoint(a), viewPoint(b), 0);
}

void InlinePlotCanvas::devicePolyline(const std::vector<PixelPoint>& points) {
    if (target_) {
        target_->drawPolyLine(devicePoints(points, devicePoints_));
    } else if (view_ && !suppressed_) {
        const std::vector<ElementPoint> line = viewPoints(points);
        view_->drawPolyLine(line.data(), static_cast<int>(line.size()));
    }
}

void InlinePlotCanvas::devicePolygon(const std::vector<PixelPoint>& points) {
    if (target_) {
        target_->drawPolygon(devicePoints(points, devicePoints_));
    } else if (view_ && !suppressed_) {
        const std::vector<ElementPoint> list = viewPoints(points);
        view_->fillPolygon(ViewPointList{static_cast<int>(list.size()), list.data()}, viewColour(penRgb()), 0);
    }
}

void InlinePlotCanvas::devicePixel(PixelPoint p, std::uint32_t rgb) {
    const std::uint32_t shown = monochrome_ ? 0 : rgb;
    if (target_) target_->drawPixel(::Point(p.x, p.y), PlotBitmapDevice::colour(shown));
    else if (view_ && !suppressed_) {
        setDrawColor(rgb, 1, false, false);
        view_->drawPixelInPenColour(viewPoint(p));
    }
}

void InlinePlotCanvas::deviceTextPart(PixelPoint p, const char* text, std::size_t start, std::size_t count) {
    const std::size_t length = std::strlen(text);
    if (start >= length) return;
    count = std::min(count, length - start);
    const std::uint32_t rgb = penRgb();
    if (target_) {
        target_->setFont(guiFontOf(textFont_, rgb, scale_));
        target_->drawText(::Point(p.x, p.y), String(text), start, count);
    } else if (view_ && !suppressed_) {
        view_->selectStyleParts(static_cast<std::int16_t>(textStyle_), -1, -1, false);
        view_->setTextColour(viewColour(rgb), 0);
        view_->drawText(viewPoint(p), text + start, static_cast<int>(count), false);
    }
}

double InlinePlotCanvas::deviceTextWidth(const char* text, std::size_t start, std::size_t count) {
    if (target_) {
        target_->setFont(guiFontOf(textFont_, 0, scale_));
        return static_cast<double>(target_->getTextWidth(String(text), start, count));
    }
    if (view_) {
        view_->selectStyleParts(static_cast<std::int16_t>(textStyle_), -1, -1, false);
        return view_->textWidth(text + start, static_cast<int>(count));
    }
    return 0;
}

double InlinePlotCanvas::deviceTextHeight() {
    if (target_) {
        target_->setFont(guiFontOf(textFont_, 0, scale_));
        return static_cast<double>(target_->getTextHeight());
    }
    if (view_) {
        view_->selectStyleParts(static_cast<std::int16_t>(textStyle_), -1, -1, false);
        ExtentRecord e;
        view_->textExtent(e, "X", 1);
        return e.height;
    }
    return 0;
}

void InlinePlotCanvas::showOrientation() {
    PlotOrientation* o = orientation();
    if (!o) return;
    // Angles from a file or the kernel may lie anywhere, or be no number at all.
    o->theta = PlotTurning::wrapAngle(o->theta, 45);
    o->phi = PlotTurning::wrapAngle(o->phi, 45);
    ElementWindow* window = owner_.plotWindow();
    if (!window) return;
    if (WindowBars* bars = window->bars())
        bars->showPlotAngles(static_cast<int>(std::lround(o->theta)), static_cast<int>(std::lround(o->phi)));
}

void InlinePlotCanvas::showStatus(const char* text) {
    if (ElementDocument* document = owner_.plotDocument())
        if (DocumentHost* host = document->host()) host->setStatusMessage(text);
}

namespace {

// The character style a plot font asks for: the face, bold and italic of the plot font mapping,
// the size in points, the automatic text colour (kind 5, defined), which leaves plot texts in
// the colour the plot draws them, and the double-byte character set in Japanese mode.
CharStyle plotFontRequest(const gl3d::FontDescription& d) {
    CharStyle request(-1);
    if (!d.face.empty()) request.setFontName(d.face.c_str());
    if (d.face == "Symbol") request.charsetCode = 2;
    request.bold = d.bold ? 1 : 2;
    request.italic = d.oblique ? 1 : 2;
    request.sizeMode = 1;
    request.size = static_cast<std::int16_t>(d.points);
    request.setColor(0, 0, 0, 5);
    if (sys_is_japanese()) request.charsetCode = 6;
    return request;
}

// The index of a character style of the set with exactly the requested attributes: made by the
// set's style change from no style, then an earlier unnamed style equal to it taken instead, so
// that plots made again and again do not fill the style table.  -1 when the set's defaults
// already are the request (or no index is free).
int plotFontStyle(StyleSet& set, const CharStyle& request) {
    int index = -1;
    if (!set.changeCharStyle(index, -1, request, -1) || index < StyleSet::FIRST_USER_INDEX) return index;
    const CharStyle* made = set.charStyle(index);
    for (int i = StyleSet::FIRST_USER_INDEX; made && i < index; ++i) {
        const CharStyle* other = set.charStyle(i);
        if (other && !other->name && other->basedOn == made->basedOn && other->equals(*made)) {
            set.removeCharStyle(index);
            return i;
        }
    }
    return index;
}

// The font a style draws plot texts in.
gl3d::FontDescription fontOfStyle(StyleSet& set, int index) {
    const CharStyle style = set.effectiveCharStyle(index, -1, -1);
    gl3d::FontDescription d;
    d.face = style.charsetCode == 2 ? "Symbol" : style.fontName.value_or("");
    d.points = style.size;
    d.bold = style.bold == 1;
    d.oblique = style.charsetCode != 2 && style.italic == 1;
    return d;
}

}  // namespace

StyleSet* InlinePlotCanvas::styleSet() {
    ElementDocument* doc = owner_.plotDocument();
    return doc ? doc->styleSet() : nullptr;
}

void InlinePlotCanvas::setupPlotFonts() {
    if (fontsMade_) return;
    auto clampPoints = [](long long points) {
        return static_cast<std::int32_t>(std::clamp<long long>(points, kMinPoints, kMaxPoints));
    };
    plotFonts_.clear();
    for (int i = 0; plot_ && plot_->fonts && i < plot_->fontCount; ++i) {
        const PlotFont* f = plot_->fonts[i];
        plotFonts_.push_back(f ? gl3d::mapPlotFont(f->family, f->style, clampPoints(f->size))
                               : gl3d::mapPlotFont("helvetica", "default", 8));
    }
    defaultTextFont_ = gl3d::mapPlotFont("helvetica", "default", 8);
    titleFont_ = gl3d::mapPlotFont("times", "default", 14);
    textFont_ = defaultTextFont_;
    textStyle_ = -1;
    // The styles are made from the event loop: this runs inside layout and paint, whose callers
    // hold resolved styles that a change of the style set would free under them.
    if (!styleSet() || fontTimer_) return;
    fontTimer_ = std::make_unique<Timer>();
    fontTimer_->setTimeout(0);
    fontTimer_->setTimeoutHdl(Link([this](void*) -> long {
        fontTimer_->stop();
        makeFontStyles();
        return 0;
    }));
    fontTimer_->start();
}

void InlinePlotCanvas::makeFontStyles() {
    StyleSet* set = styleSet();
    if (fontsMade_ || !set) return;
    fontsMade_ = true;
    std::vector<gl3d::FontDescription> fonts = plotFonts_;
    fonts.push_back(defaultTextFont_);
    fonts.push_back(titleFont_);
    // Each plot font becomes a character style of the document, drawn as document text.
    bool changed = false;
    fontStyles_.clear();
    for (gl3d::FontDescription& d : fonts) {
        const int index = plotFontStyle(*set, plotFontRequest(d));
        fontStyles_.push_back(static_cast<std::int16_t>(index));
        const gl3d::FontDescription styled = fontOfStyle(*set, index);
        changed = changed || !(styled == d);
        d = styled;
    }
    titleFont_ = fonts.back();
    fonts.pop_back();
    defaultTextFont_ = fonts.back();
    fonts.pop_back();
    plotFonts_ = std::move(fonts);
    textFont_ = defaultTextFont_;
    textStyle_ = fontStyles_[fontStyles_.size() - 2];
    // Texts measured in other faces: the owner builds its frames again in the styles' fonts.
    if (changed) owner_.fontsChanged();
}

std::int16_t InlinePlotCanvas::fontStyleAt(std::size_t index) const {
    return index < fontStyles_.size() ? fontStyles_[index] : -1;
}

void InlinePlotCanvas::selectTextFont(int font) {
    setupPlotFonts();
    const bool inTable = font >= 1 && static_cast<std::size_t>(font) <= plotFonts_.size();
    const std::size_t at = inTable ? static_cast<std::size_t>(font) - 1 : plotFonts_.size();
    textFont_ = inTable ? plotFonts_[at] : defaultTextFont_;
    textStyle_ = fontStyleAt(at);
}

void InlinePlotCanvas::selectTitleFont(int font) {
    setupPlotFonts();
    const bool inTable = font >= 1 && static_cast<std::size_t>(font) <= plotFonts_.size();
    const std::size_t at = inTable ? static_cast<std::size_t>(font) - 1 : plotFonts_.size() + 1;
    textFont_ = inTable ? plotFonts_[at] : titleFont_;
    textStyle_ = fontStyleAt(at);
}

bool InlinePlotCanvas::locatePoint(int px, int py, bool copy) {
    if (!plot_ || !current_ || plot_->dimension == 3 || areaWidth() <= 0 || areaHeight() <= 0) return false;
    const double X = mapping().pixelToViewX(px), Y = mapping().pixelToViewY(py);
    PlotView view{};
    ViewBox extent{};
    plot_setup_view_2d(plot_, current_->node, &view, &extent);
    // The 2-D view: view units (v + m[0]) / m[4] and (v + m[1]) / m[5].
    const double x = view.m[4] * X - view.m[0], y = view.m[5] * Y - view.m[1];
    // A view range reaching the end of the number range (its centre or half width overflows)
    // maps every plot point to no number: such a scaling has no inverse to show.
    const bool invertible = view.m[4] != 0 && view.m[5] != 0 && std::isfinite(x) && std::isfinite(y);
    char text[96];
    if (invertible) std::snprintf(text, sizeof text, "[%-.4g, %.4g]", x, y);
    else std::snprintf(text, sizeof text, "Locate: cannot invert axes scaling.");
    locatorText_ = text;
    if (WindowBars* bars = barsOf(owner_.plotWindow())) bars->showPlotCoordinates(text);
    // Only coordinates are copied.
    if (copy && invertible) {
        Clipboard::clear();
        Clipboard::copyString(String(text));
    }
    return true;
}

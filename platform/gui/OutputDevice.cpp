// Drawing and measuring on any device (steps and rules in OutputDevice.h).
#include "platform/gui/OutputDevice.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/gui/Picture.h"
#include "platform/gui/font_setup.h"
#include "platform/gui/qt_text.h"
#include "platform/gui/window_private.h"

namespace {

// Draws, measures and records for a device. A shape, text or image call either appends a
// PictureAction and returns, when a recording picture is set, or takes a painter from
// beginPainter, brings pen, brush or font up to date and draws in device pixels. State setters
// both record and store, because later calls read the stored state even while recording. They mark
// parts of the painter cache stale rather than touch the painter, so a change takes effect at the
// next drawing. flushDrawing ends the device's own painter, and the next drawing call makes a new
// one.
enum class PainterUse { None, Line, Fill, Text };

// What push keeps and pop brings back. The background brush is not part of it, so a change to that
// brush outlasts the pop.
struct SavedState {
    Font font;
    Pen pen;
    Brush brush;
    int rop;
    MapMode map;
    bool clipping;
    QRegion clip;
};

QColor toQColor(const Color& c) { return QColor(c.red8(), c.green8(), c.blue8()); }

// A style not listed here draws solid.
Qt::PenStyle toQtPenStyle(int s) {
    switch (s) {
    case PEN_NULL: return Qt::NoPen;
    case PEN_DASH: return Qt::DashLine;
    case PEN_DOT: return Qt::DotLine;
    case PEN_DASHDOT: return Qt::DashDotLine;
    default: return Qt::SolidLine;
    }
}

}  // namespace

struct OutputDevice::Impl {
    int type;
    int dpiX, dpiY;
    Font font;
    Pen pen;
    Brush brush;
    Brush background{Color(COL_WHITE)};
    int rop = ROP_OVERPAINT;
    MapMode map;
    bool identity = true;  // map mode is pixels without origin or scale
    bool clipping = false;
    // Converted when it is set, so a later change of map mode or resolution leaves the clip where
    // it is.
    QRegion clip;          // device pixels
    std::vector<SavedState> stack;
    Picture* recording = nullptr;  // set: calls append actions instead of drawing
    QPolygon points;               // the pixels of the polyline or polygon in hand, reused

    // Painter cache.
    std::unique_ptr<QPainter> own;
    // Points at own's painter or at an external one that belongs to someone else, so it is never
    // deleted through this pointer.
    QPainter* active = nullptr;
    PainterUse use = PainterUse::None;
    // All start true so that the first painter receives the whole state.
    bool ropDirty = true, clipDirty = true, penDirty = true;

    // Font cache.
    bool fontValid = false;
    QFont qfont;
    std::unique_ptr<QFontMetrics> metrics;
    std::unique_ptr<QFontMetricsF> exactMetrics;   // the same font's unrounded advances, made at first use
    bool symbol = false;
    // Filled by ensureFont only while symbol is true.
    char16_t symbolMap[256];
};

namespace {

// Appends an action when the device records; the caller then skips drawing.
bool record(OutputDevice::Impl& m, PictureAction&& a) {
    if (!m.recording) return false;
    m.recording->addAction(std::move(a));
    return true;
}

PictureAction rectAction(int type, const Rectangle& r) {
    PictureAction a(type);
    a.rect = r;
    return a;
}

}  // namespace

// The picture is not owned, so it must live until recording is switched off with null.
void OutputDevice::setRecording(Picture* target) { dev_->recording = target; }

OutputDevice::OutputDevice(int type, int dpiX, int dpiY) : dev_(new Impl) {
    dev_->type = type;
    dev_->dpiX = dpiX;
    dev_->dpiY = dpiY;
}

OutputDevice::~OutputDevice() {
    dev_->own.reset();
    delete dev_;
}

int OutputDevice::getOutDevType() const { return dev_->type; }
// Reached at the end of a call that painted, and not when the call was recorded or had nothing to
// draw.
void OutputDevice::touched() const {}

void OutputDevice::setResolution(int dpiX, int dpiY) {
    dev_->dpiX = dpiX > 0 ? dpiX : 96;
    dev_->dpiY = dpiY > 0 ? dpiY : 96;
    // The cached font was made for a pixel height that depends on the resolution.
    dev_->fontValid = false;
}

int OutputDevice::getDPIX() const { return dev_->dpiX; }
int OutputDevice::getDPIY() const { return dev_->dpiY; }

// ---- painter cache ----

namespace {

// Returns the painter to draw with, its raster operation and clip up to date, or null when there
// is nothing to draw on; callers must stop on null. An external painter takes precedence over the
// device's own. A painter that is new here knows none of the cached state, so everything is marked
// stale for it.
QPainter* beginPainter(const OutputDevice& d, OutputDevice::Impl& m, QPaintDevice* target, QPainter* external) {
    if (external) {
        if (m.active != external) {
            m.active = external;
            m.use = PainterUse::None;
            m.ropDirty = m.clipDirty = m.penDirty = true;
        }
    } else if (!m.own) {
        if (!target || target->width() <= 0 || target->height() <= 0) return nullptr;
        m.own = std::make_unique<QPainter>(target);
        // Qt could not start painting on the target, so the painter is dropped and the next call
        // tries again.
        if (!m.own->isActive()) { m.own.reset(); return nullptr; }
        m.active = m.own.get();
        m.use = PainterUse::None;
        m.ropDirty = m.clipDirty = m.penDirty = true;
    }
    QPainter* p = m.active;
    (void)d;
    if (m.ropDirty) {
        p->setRenderHint(QPainter::Antialiasing, false);
        // A printer keeps its painter's own mode, so XOR drawing comes out there as plain
        // overpainting. The black to white swaps further down leave printers out for the same
        // reason.
        if (m.type != OUTDEV_PRINTER)
            p->setCompositionMode(m.rop == ROP_XOR ? QPainter::RasterOp_SourceXorDestination
                                                   : QPainter::CompositionMode_SourceOver);
        m.ropDirty = false;
    }
    if (m.clipDirty) {
        if (m.clipping) p->setClipRegion(m.clip);
        else p->setClipping(false);
        m.clipDirty = false;
    }
    return p;
}

}  // namespace

void OutputDevice::flushDrawing() const {
    dev_->own.reset();
    // active may still point at the painter just destroyed, so it is cleared unless an external
    // painter is in use.
    if (dev_->active && !externalPainter()) dev_->active = nullptr;
    dev_->use = PainterUse::None;
}

// ---- state ----

namespace {

// True when two fonts make the same Qt font and metrics (ensureFont): they differ at most in
// colour, fill, transparency and alignment, which drawing takes from the font itself.
bool sameFace(const Font& a, const Font& b) {
    return a.getName() == b.getName() && a.getSize() == b.getSize() && a.getWeight() == b.getWeight() &&
           a.isItalic() == b.isItalic() && a.isUnderline() == b.isUnderline() &&
           a.getCharSet() == b.getCharSet() && a.getFamily() == b.getFamily() && a.getPitch() == b.getPitch();
}

}  // namespace

void OutputDevice::setFont(const Font& f) {
    if (f == dev_->font) return;
    if (dev_->recording) {
        PictureAction a(PA_FONT);
        a.font = f;
        record(*dev_, std::move(a));
    }
    // A new colour keeps the Qt font and its metrics.
    if (!sameFace(f, dev_->font)) dev_->fontValid = false;
    dev_->font = f;
    // Only the text setting holds the font and its colour. Dropping it makes the next drawText
    // load them again, while a painter set up for shapes can stay as it is.
    if (dev_->use == PainterUse::Text) dev_->use = PainterUse::None;
}
const Font& OutputDevice::getFont() const { return dev_->font; }

void OutputDevice::setPen(const Pen& p) {
    if (p == dev_->pen) return;
    if (dev_->recording) {
        PictureAction a(PA_PEN);
        a.pen = p;
        record(*dev_, std::move(a));
    }
    dev_->pen = p;
    dev_->penDirty = true;
}
const Pen& OutputDevice::getPen() const { return dev_->pen; }

void OutputDevice::setFillInBrush(const Brush& b) {
    if (b == dev_->brush) return;
    if (dev_->recording) {
        PictureAction a(PA_FILLBRUSH);
        a.brush = b;
        record(*dev_, std::move(a));
    }
    dev_->brush = b;
    // penDirty stands for the brush as well, because useFor loads both together.
    dev_->penDirty = true;
}
const Brush& OutputDevice::getFillInBrush() const { return dev_->brush; }
void OutputDevice::setBackgroundBrush(const Brush& b) {
    if (dev_->recording && !(b == dev_->background)) {
        PictureAction a(PA_BACKBRUSH);
        a.brush = b;
        record(*dev_, std::move(a));
    }
    // No flag is needed: the erase calls read this brush directly and it is never loaded into the
    // painter.
    dev_->background = b;
}
const Brush& OutputDevice::getBackgroundBrush() const { return dev_->background; }

void OutputDevice::setRasterOp(int op) {
    // Any value other than ROP_XOR counts as overpainting.
    op = op == ROP_XOR ? ROP_XOR : ROP_OVERPAINT;
    if (op == dev_->rop) return;
    if (dev_->recording) {
        PictureAction a(PA_RASTEROP);
        a.rasterOp = op;
        record(*dev_, std::move(a));
    }
    dev_->rop = op;
    // The pen, brush and text colours depend on the operation too, since black is drawn as white
    // under XOR, so they have to be loaded again along with the mode.
    dev_->ropDirty = dev_->penDirty = true;
    dev_->use = PainterUse::None;
}
int OutputDevice::getRasterOp() const { return dev_->rop; }

void OutputDevice::setMapMode(const MapMode& m) {
    if (dev_->recording && !(m == dev_->map)) {
        PictureAction a(PA_MAPMODE);
        a.mapMode = m;
        record(*dev_, std::move(a));
    }
    dev_->map = m;
    // A scale counts as none when numerator and denominator are equal, so 3/3 serves as well as
    // 1/1. While identity holds, the conversions skip the map altogether.
    dev_->identity = m.unit == MapUnit::Pixel && m.origin == Point() && m.scaleX.num == m.scaleX.den &&
                     m.scaleY.num == m.scaleY.den;
    // Font height and pen width are cached in device pixels, so both go stale with the map.
    dev_->fontValid = false;
    dev_->penDirty = true;
    if (dev_->use == PainterUse::Text) dev_->use = PainterUse::None;
}
const MapMode& OutputDevice::getMapMode() const { return dev_->map; }

// ---- units ----

namespace {

inline QPoint toPixel(const OutputDevice::Impl& m, const Point& p) {
    int x = clamp16(p.x), y = clamp16(p.y);
    if (m.identity) return QPoint(x, y);
    // Limiting the result to half the int range keeps the difference of two results within an int:
    // 1073741823 - (-1073741824) = 2147483647.
    return QPoint(static_cast<int>(std::clamp<long long>(m.map.logicToPixelX(x, m.dpiX), INT32_MIN / 2, INT32_MAX / 2)),
                  static_cast<int>(std::clamp<long long>(m.map.logicToPixelY(y, m.dpiY), INT32_MIN / 2, INT32_MAX / 2)));
}

inline long lengthX(const OutputDevice::Impl& m, long v) {
    return m.identity ? v : static_cast<long>(m.map.lengthToPixelX(v, m.dpiX));
}
inline long lengthY(const OutputDevice::Impl& m, long v) {
    return m.identity ? v : static_cast<long>(m.map.lengthToPixelY(v, m.dpiY));
}

// The pixel rectangle of a non-empty logic rectangle (inclusive edges, justified).
inline bool toPixelRect(const OutputDevice::Impl& m, Rectangle r, QRect& out) {
    if (r.isEmpty()) return false;
    r.justify();
    QPoint a = toPixel(m, Point(r.left, r.top)), b = toPixel(m, Point(r.right, r.bottom));
    // QRect built from two corners includes both, so left 2 and right 5 give a width of 4.
    // normalized puts the corners in order in case the map reverses them.
    out = QRect(a, b).normalized();
    return true;
}

}  // namespace

Point OutputDevice::logicToPixel(const Point& p) const {
    QPoint q = toPixel(*dev_, p);
    return Point(q.x(), q.y());
}
Size OutputDevice::logicToPixel(const Size& s) const { return Size(lengthX(*dev_, s.width), lengthY(*dev_, s.height)); }
Rectangle OutputDevice::logicToPixel(const Rectangle& r) const {
    // An empty rectangle is returned untouched, as converting its corners could turn it into one
    // that covers something.
    if (r.isEmpty()) return r;
    Point a = logicToPixel(Point(r.left, r.top)), b = logicToPixel(Point(r.right, r.bottom));
    return Rectangle(a.x, a.y, b.x, b.y);
}
Point OutputDevice::pixelToLogic(const Point& p) const {
    if (dev_->identity) return p;
    return Point(dev_->map.pixelToLogicX(p.x, dev_->dpiX), dev_->map.pixelToLogicY(p.y, dev_->dpiY));
}
Size OutputDevice::pixelToLogic(const Size& s) const {
    if (dev_->identity) return s;
    return Size(dev_->map.lengthToLogicX(s.width, dev_->dpiX), dev_->map.lengthToLogicY(s.height, dev_->dpiY));
}
Rectangle OutputDevice::pixelToLogic(const Rectangle& r) const {
    if (r.isEmpty()) return r;
    Point a = pixelToLogic(Point(r.left, r.top)), b = pixelToLogic(Point(r.right, r.bottom));
    return Rectangle(a.x, a.y, b.x, b.y);
}

Size OutputDevice::getOutputSizePixel() const {
    // A window answers from the size its back buffer will have, without making the buffer.
    if (const auto* w = dynamic_cast<const Window*>(this)) {
        const QSize s = w->win_->bufferSize;
        return s.isEmpty() ? Size() : Size(s.width(), s.height());
    }
    QPaintDevice* t = paintTarget();
    return t ? Size(t->width(), t->height()) : Size();
}
Size OutputDevice::getOutputSize() const { return pixelToLogic(getOutputSizePixel()); }

// ---- clipping ----

void OutputDevice::setClipRegion(const Region& r) {
    if (dev_->recording) {
        PictureAction a(PA_CLIPREGION);
        a.region = r;
        a.clipping = true;  // an empty region clips everything away; resetClip records false
        record(*dev_, std::move(a));
    }
    // Stays empty for an empty region or rectangle. Clipping is still switched on below, so
    // nothing shows until the clip changes.
    QRegion q;
    switch (r.kind) {
    case Region::Empty: break;
    case Region::Rect: {
        QRect qr;
        if (toPixelRect(*dev_, r.rect, qr)) q = QRegion(qr);
        break;
    }
    case Region::Poly:
    case Region::PolyPoly:
        for (const Polygon& poly : r.polygons) {
            QPolygon qp;
            for (const Point& p : poly) qp << toPixel(*dev_, p);
            // Each polygon becomes a region of its own before the union, so an area covered by two
            // of them stays visible instead of cancelling out.
            q = q.united(QRegion(qp));
        }
        break;
    }
    dev_->clip = q;
    dev_->clipping = true;
    dev_->clipDirty = true;
}

void OutputDevice::intersectClipRegion(const Rectangle& r) {
    record(*dev_, rectAction(PA_INTERSECTCLIP, r));
    QRect qr;
    QRegion add = toPixelRect(*dev_, r, qr) ? QRegion(qr) : QRegion();
    // With no clip set, the whole device counts as the old clip, so the result is the new
    // rectangle alone. An empty rectangle therefore hides everything.
    dev_->clip = dev_->clipping ? dev_->clip.intersected(add) : add;
    dev_->clipping = true;
    dev_->clipDirty = true;
}

void OutputDevice::moveClipRegion(long dx, long dy) {
    if (dev_->recording) {
        PictureAction a(PA_MOVECLIP);
        a.dx = clamp16(dx);
        a.dy = clamp16(dy);
        record(*dev_, std::move(a));
    }
    // With no clip there is nothing to move, though the action has been recorded all the same.
    if (!dev_->clipping) return;
    dev_->clip.translate(static_cast<int>(lengthX(*dev_, clamp16(dx))), static_cast<int>(lengthY(*dev_, clamp16(dy))));
    dev_->clipDirty = true;
}

void OutputDevice::resetClip() {
    // Removing a clip that was not set adds nothing to the picture.
    if (dev_->recording && dev_->clipping) record(*dev_, PictureAction(PA_CLIPREGION));
    dev_->clipping = false;
    dev_->clip = QRegion();
    dev_->clipDirty = true;
}
bool OutputDevice::isClipping() const { return dev_->clipping; }

void OutputDevice::push() {
    record(*dev_, PictureAction(PA_PUSH));
    dev_->stack.push_back({dev_->font, dev_->pen, dev_->brush, dev_->rop, dev_->map, dev_->clipping, dev_->clip});
}

void OutputDevice::pop() {
    // A pop without a matching push does nothing and is not recorded.
    if (dev_->stack.empty()) return;
    record(*dev_, PictureAction(PA_POP));
    Picture* recording = dev_->recording;
    dev_->recording = nullptr;  // the restoring setters below are part of the pop
    SavedState s = std::move(dev_->stack.back());
    dev_->stack.pop_back();
    // The setters are used rather than plain assignments because they also mark the matching parts
    // of the painter cache stale.
    setFont(s.font);
    setPen(s.pen);
    setFillInBrush(s.brush);
    setRasterOp(s.rop);
    setMapMode(s.map);
    // The clip is put back as it was saved, in device pixels, so it must not be converted again
    // through the restored map mode.
    dev_->clipping = s.clipping;
    dev_->clip = s.clip;
    dev_->clipDirty = true;
    dev_->recording = recording;
}

// ---- pens and brushes on the painter ----

namespace {

// The pen's Qt pen, its lines drawn with `paint`: a colour, or a solid brush of that colour.
template <typename ColourOrBrush>
QPen linePen(const OutputDevice::Impl& m, const ColourOrBrush& paint) {
    // A pen width of 0, or one that maps to a single pixel or less, becomes Qt's cosmetic pen of
    // width 0, which is one device pixel wide at any scale. A width that maps to 3 gives a pen of
    // 3 pixels.
    long w = m.pen.width > 0 ? lengthX(m, m.pen.width) : 0;
    QPen pen(paint, static_cast<qreal>(std::max(0L, w)), toQtPenStyle(m.pen.style));
    pen.setCosmetic(w <= 1);
    if (w <= 1) pen.setWidth(0);
    return pen;
}

QPen linePen(const OutputDevice::Impl& m) {
    if (m.pen.style == PEN_NULL) return QPen(Qt::NoPen);
    QColor c = toQColor(m.pen.color);
    // XOR with black changes nothing, so a black line would be invisible. White inverts instead:
    // 0x3C ^ 0xFF = 0xC3, and drawing the line again restores 0x3C.
    if (m.rop == ROP_XOR && m.type != OUTDEV_PRINTER && c == QColor(Qt::black)) c = Qt::white;
    return linePen(m, c);
}

QBrush fillBrush(const OutputDevice::Impl& m) {
    // A brush that fills nothing must give NoBrush here, or a shape meant to show only its outline
    // would be filled.
    if (m.brush.style == BRUSH_NULL || m.brush.transparent) return QBrush(Qt::NoBrush);
    QColor c = toQColor(m.brush.color);
    if (m.rop == ROP_XOR && m.type != OUTDEV_PRINTER && c == QColor(Qt::black)) c = Qt::white;
    return QBrush(c, m.brush.style == BRUSH_HATCH ? Qt::BDiagPattern : Qt::SolidPattern);
}

// The points in device pixels, in the device's own point list (its storage kept from call to
// call, written in place rather than appended point by point).
const QPolygon& devicePixels(OutputDevice::Impl& m, const Polygon& poly) {
    // The result refers to this shared list, so it holds only until the next polyline or polygon
    // on the device.
    QPolygon& q = m.points;
    q.resize(static_cast<qsizetype>(poly.size()));
    QPoint* out = q.data();
    for (const Point& pt : poly) *out++ = toPixel(m, pt);
    return q;
}

void useFor(QPainter* p, OutputDevice::Impl& m, PainterUse use) {
    // Pen and brush are loaded only when the kind of drawing changes or one of them was set.
    // drawText leaves penDirty true, so the first shape after a text loads them again.
    if (m.use == use && !m.penDirty) return;
    if (use == PainterUse::Line) {
        p->setPen(linePen(m));
        p->setBrush(Qt::NoBrush);
    } else if (use == PainterUse::Fill) {
        const QBrush fill = fillBrush(m);
        // A shape filled in its outline's colour (every piece of a plotted surface) makes one
        // brush for both, a Qt brush being a shared record: one brush fewer made and freed saves
        // about 300 of the 2,300 instructions a piece of a new colour cost in taking it up.
        const bool shared = m.pen.style != PEN_NULL && fill.style() == Qt::SolidPattern &&
                            m.pen.color == m.brush.color;
        p->setPen(shared ? linePen(m, fill) : linePen(m));
        p->setBrush(fill);
    }
    m.use = use;
    m.penDirty = false;
}

}  // namespace

// ---- shapes ----

void OutputDevice::drawLine(const Point& a, const Point& b) {
    if (dev_->recording) {
        PictureAction act(PA_LINE);
        act.point = a;
        act.point2 = b;
        record(*dev_, std::move(act));
        return;
    }
    // Recording comes before this test, so a line drawn with a null pen still enters the picture.
    if (dev_->pen.style == PEN_NULL) return;
    QPainter* p = beginPainter(*this, *dev_, paintTarget(), externalPainter());
    if (!p) return;
    useFor(p, *dev_, PainterUse::Line);
    p->drawLine(toPixel(*dev_, a), toPixel(*dev_, b));
    touched();
}

void OutputDevice::drawPolyLine(const Polygon& poly) {
    if (dev_->recording) {
        PictureAction a(PA_POLYLINE);
        a.polygons.push_back(poly);
        record(*dev_, std::move(a));
        return;
    }
    // A single point makes no line. The pen is tested as well because a polyline has no fill that
    // could show without it.
    if (dev_->pen.style == PEN_NULL || poly.size() < 2) return;
    QPainter* p = beginPainter(*this, *dev_, paintTarget(), externalPainter());
    if (!p) return;
    useFor(p, *dev_, PainterUse::Line);
    const QPolygon& q = devicePixels(*dev_, poly);
    p->drawPolyline(q);
    touched();
}

void OutputDevice::drawPolygon(const Polygon& poly) {
    if (dev_->recording) {
        PictureAction a(PA_POLYGON);
        a.polygons.push_back(poly);
        record(*dev_, std::move(a));
        return;
    }
    // Two points still have an outline to draw. A null pen does not end the call, since the fill
    // may show without it.
    if (poly.size() < 2) return;
    QPainter* p = beginPainter(*this, *dev_, paintTarget(), externalPainter());
    if (!p) return;
    useFor(p, *dev_, PainterUse::Fill);
    const QPolygon& q = devicePixels(*dev_, poly);
    p->drawPolygon(q);
    touched();
}

void OutputDevice::drawRect(const Rectangle& r) {
    if (record(*dev_, rectAction(PA_RECT, r))) return;
    QRect qr;
    if (!toPixelRect(*dev_, r, qr)) return;
    bool pen = dev_->pen.style != PEN_NULL;
    bool fill = dev_->brush.style != BRUSH_NULL && !dev_->brush.transparent;
    // Leaves before a painter is made when neither outline nor fill would show.
    if (!pen && !fill) return;
    QPainter* p = beginPainter(*this, *dev_, paintTarget(), externalPainter());
    if (!p) return;
    if (!pen) {
        // Fill every pixel of the inclusive rectangle once.
        p->fillRect(qr, fillBrush(*dev_));
    } else {
        useFor(p, *dev_, PainterUse::Fill);
        // With a cosmetic pen Qt outlines x..x+w, so the outline lands on the inclusive edges.
        p->drawRect(QRect(qr.x(), qr.y(), qr.width() - 1, qr.height() - 1));
    }
    touched();
}

void OutputDevice::drawEllipse(const Rectangle& r) {
    if (record(*dev_, rectAction(PA_ELLIPSE, r))) return;
    QRect qr;
    if (!toPixelRect(*dev_, r, qr)) return;
    QPainter* p = beginPainter(*this, *dev_, paintTarget(), externalPainter());
    if (!p) return;
    useFor(p, *dev_, PainterUse::Fill);
    // Width and height are one less, as in drawRect, because Qt's outline runs from x to x + w:
    // pixels 2 to 5 are a width of 4 and need w = 3.
    p->drawEllipse(QRect(qr.x(), qr.y(), qr.width() - 1, qr.height() - 1));
    touched();
}

void OutputDevice::drawRect(const Rectangle& r, long roundX, long roundY) {
    if (dev_->recording) {
        // Recorded as the same action type as a plain rectangle; the two rounding values tell them
        // apart.
        PictureAction a = rectAction(PA_RECT, r);
        a.roundX = clamp16(roundX);
        a.roundY = clamp16(roundY);
        record(*dev_, std::move(a));
        return;
    }
    // Rounding needs both directions. With either one at 0 or below the corners are square.
    if (roundX <= 0 || roundY <= 0) {
        drawRect(r);
        return;
    }
    QRect qr;
    if (!toPixelRect(*dev_, r, qr)) return;
    QPainter* p = beginPainter(*this, *dev_, paintTarget(), externalPainter());
    if (!p) return;
    useFor(p, *dev_, PainterUse::Fill);
    // Qt takes the radii of the corner, so the rounding sizes are halved: 10 pixels across become
    // a radius of 5.
    p->drawRoundedRect(QRect(qr.x(), qr.y(), qr.width() - 1, qr.height() - 1),
                       static_cast<qreal>(lengthX(*dev_, clamp16(roundX))) / 2,
                       static_cast<qreal>(lengthY(*dev_, clamp16(roundY))) / 2);
    touched();
}

namespace {

// Start angle and span (1/16 degree, counter-clockwise, y pointing down on screen) of the arc of
// `r` between the rays through `a` and `b`; equal rays give the whole ellipse.
void arcAngles(const QRect& r, QPoint a, QPoint b, int& start, int& span) {
    // The centre falls between pixels when the width is even: x = 2 with a width of 4 gives 3.5.
    double cx = r.x() + (r.width() - 1) / 2.0, cy = r.y() + (r.height() - 1) / 2.0;
    auto angle = [&](QPoint q) {
        // A point on the centre has no direction and counts as 0 degrees.
        if (q.x() == cx && q.y() == cy) return 0.0;
        // The y difference is taken the other way round because pixel rows count downwards while
        // the angles run counter-clockwise.
        double deg = std::atan2(cy - q.y(), q.x() - cx) * 180.0 / 3.14159265358979323846;
        return deg < 0 ? deg + 360.0 : deg;
    };
    double s = angle(a), e = angle(b);
    double d = e - s;
    // An arc that passes 0 degrees comes out negative and gains a full turn: from 300 to 30 gives
    // -270 + 360 = 90, so start is 4800 and span 1440. Equal angles give 360, the whole ellipse.
    if (d <= 0) d += 360.0;
    start = static_cast<int>(std::lround(s * 16));
    span = static_cast<int>(std::lround(d * 16));
}

}  // namespace

void OutputDevice::drawArc(const Rectangle& r, const Point& start, const Point& end) {
    if (dev_->recording) {
        PictureAction a = rectAction(PA_ARC, r);
        a.point = start;
        a.point2 = end;
        record(*dev_, std::move(a));
        return;
    }
    QRect qr;
    // An arc is only an outline, so without a pen there is nothing to draw; drawPie goes on
    // because its fill may still show.
    if (dev_->pen.style == PEN_NULL || !toPixelRect(*dev_, r, qr)) return;
    QPainter* p = beginPainter(*this, *dev_, paintTarget(), externalPainter());
    if (!p) return;
    useFor(p, *dev_, PainterUse::Line);
    int a = 0, span = 0;
    arcAngles(qr, toPixel(*dev_, start), toPixel(*dev_, end), a, span);
    p->drawArc(QRect(qr.x(), qr.y(), qr.width() - 1, qr.height() - 1), a, span);
    touched();
}

void OutputDevice::drawPie(const Rectangle& r, const Point& start, const Point& end) {
    if (dev_->recording) {
        PictureAction a = rectAction(PA_PIE, r);
        a.point = start;
        a.point2 = end;
        record(*dev_, std::move(a));
        return;
    }
    QRect qr;
    if (!toPixelRect(*dev_, r, qr)) return;
    QPainter* p = beginPainter(*this, *dev_, paintTarget(), externalPainter());
    if (!p) return;
    useFor(p, *dev_, PainterUse::Fill);
    int a = 0, span = 0;
    arcAngles(qr, toPixel(*dev_, start), toPixel(*dev_, end), a, span);
    p->drawPie(QRect(qr.x(), qr.y(), qr.width() - 1, qr.height() - 1), a, span);
    touched();
}

void OutputDevice::drawMetafile(const Rectangle& r, const Picture& picture) { picture.play(*this, r); }

void OutputDevice::drawPixel(const Point& pt) {
    if (dev_->recording) {
        // Recorded without a colour, as setPen has recorded the pen on its own. The overload that
        // is given a colour uses PA_PIXEL and stores it.
        PictureAction a(PA_POINT);
        a.point = pt;
        record(*dev_, std::move(a));
        return;
    }
    drawPixel(pt, dev_->pen.color);
}

void OutputDevice::drawPixel(const Point& pt, const Color& c) {
    if (dev_->recording) {
        PictureAction a(PA_PIXEL);
        a.point = pt;
        a.color = c;
        record(*dev_, std::move(a));
        return;
    }
    QPainter* p = beginPainter(*this, *dev_, paintTarget(), externalPainter());
    if (!p) return;
    QColor qc = toQColor(c);
    if (dev_->rop == ROP_XOR && dev_->type != OUTDEV_PRINTER && qc == QColor(Qt::black)) qc = Qt::white;
    // Covers one device pixel whatever the scale of the map mode.
    p->fillRect(QRect(toPixel(*dev_, pt), QSize(1, 1)), qc);
    touched();
}

void OutputDevice::invert(const Rectangle& r) {
    if (record(*dev_, rectAction(PA_INVERT, r))) return;
    QRect qr;
    if (!toPixelRect(*dev_, r, qr) || dev_->type == OUTDEV_PRINTER) return;
    QPainter* p = beginPainter(*this, *dev_, paintTarget(), externalPainter());
    if (!p) return;
    // This mode flips what is already there and ignores the source, so the colour of the fill does
    // not matter. Inverting the same rectangle twice restores it.
    p->setCompositionMode(QPainter::RasterOp_NotDestination);
    p->fillRect(qr, Qt::black);
    // The mode was changed behind the cache's back, so the next beginPainter has to set it again.
    dev_->ropDirty = true;
    touched();
}

namespace {

// A recorded erase: the rectangle filled with the background brush, the state kept.
void recordErase(OutputDevice& d, OutputDevice::Impl& m, const Rectangle& r) {
    Brush fill = m.background;
    // drawRect skips the fill of a transparent brush, and the erase would then record a rectangle
    // that paints nothing.
    fill.transparent = false;
    d.push();
    // Without a pen the rectangle is a pure fill that reaches its inclusive edges and has no
    // outline.
    d.setPen(Pen(Color(), 0, PEN_NULL));
    d.setFillInBrush(fill);
    d.drawRect(r);
    d.pop();
}

}  // namespace

void OutputDevice::erase() {
    if (dev_->recording) {
        const Picture& pic = *dev_->recording;
        // A picture has no pixel size, so its preferred size stands for the whole area.
        recordErase(*this, *dev_, Rectangle(Point(0, 0), pic.getPrefSize()));
        return;
    }
    Size s = getOutputSizePixel();
    if (s.width <= 0 || s.height <= 0) return;
    QPainter* p = beginPainter(*this, *dev_, paintTarget(), externalPainter());
    if (!p) return;
    // Source mode replaces the pixels, so erasing gives the plain background colour even while XOR
    // is set.
    p->setCompositionMode(QPainter::CompositionMode_Source);
    p->save();
    // The whole device is erased, clipped parts included. The mode was set before save and so
    // survives restore, which is why it is marked stale below together with the clip.
    p->setClipping(false);
    p->fillRect(QRect(0, 0, s.width, s.height), toQColor(dev_->background.color));
    p->restore();
    dev_->ropDirty = dev_->clipDirty = true;
    touched();
}

void OutputDevice::erase(const Rectangle& r) {
    if (dev_->recording) {
        recordErase(*this, *dev_, r);
        return;
    }
    QRect qr;
    if (!toPixelRect(*dev_, r, qr)) return;
    QPainter* p = beginPainter(*this, *dev_, paintTarget(), externalPainter());
    if (!p) return;
    p->setCompositionMode(QPainter::CompositionMode_Source);
    // The clip stays in force here, unlike in the erase of the whole device.
    p->fillRect(qr, toQColor(dev_->background.color));
    dev_->ropDirty = true;
    touched();
}

// ---- text ----

namespace {

// Rebuilds the Qt font, its metrics and the symbol map when a setter has marked them stale. Code
// that reads metrics, qfont or symbolMap must call this first.
void ensureFont(OutputDevice::Impl& m) {
    if (m.fontValid) return;
    gui::awaitFontSetUp();
    // The sign of the height is dropped, so a negative one gives the same font size as a positive
    // one.
    long h = std::labs(lengthY(m, m.font.getSize().height));
    // Adding 36 before dividing by 72 rounds to the nearest pixel: at 96 dpi, (1152 + 36) / 72
    // gives 16.
    if (h == 0) h = (12 * m.dpiY + 36) / 72;  // no height given: 12 points
    m.qfont = gui::makeQFont(m.font, static_cast<int>(std::min(h, 32767L)));
    m.metrics = std::make_unique<QFontMetrics>(m.qfont);
    // These belong to the old font; getTextAdvance64 makes new ones when it next needs them.
    m.exactMetrics.reset();
    m.symbol = gui::isSymbolFont(m.font);
    if (m.symbol) gui::buildSymbolMap(m.qfont, m.symbolMap);
    m.fontValid = true;
}

// An index at or past the end gives an empty view, where substr alone would throw for one past it,
// and a length that runs too far is cut. The view points into the string and must not outlive it.
std::string_view slice(const String& s, std::size_t index, std::size_t len) {
    std::string_view v = s.view();
    if (index >= v.size()) return {};
    return v.substr(index, len);
}

// Reads the symbol flag and map, so ensureFont has to have run for the current font.
QString textFor(OutputDevice::Impl& m, std::string_view bytes) {
    return m.symbol ? gui::symbolToQString(bytes, m.symbolMap) : gui::toQString(bytes);
}

}  // namespace

void OutputDevice::drawText(const Point& pt, const String& text, std::size_t index, std::size_t len) {
    std::string_view bytes = slice(text, index, len);
    if (bytes.empty()) return;
    if (dev_->recording) {
        PictureAction a(PA_TEXT);
        a.point = pt;
        a.text = text;
        a.textIndex = static_cast<int32_t>(std::min<std::size_t>(index, text.len()));
        // The count is what the slice really holds: index 3 and length 100 in a text of 5 bytes
        // record 2.
        a.textCount = static_cast<int32_t>(bytes.size());
        record(*dev_, std::move(a));
        return;
    }
    QPainter* p = beginPainter(*this, *dev_, paintTarget(), externalPainter());
    if (!p) return;
    ensureFont(*dev_);
    Impl& m = *dev_;
    QString qs = textFor(m, bytes);
    QPoint at = toPixel(m, pt);
    int ascent = m.metrics->ascent();
    int top = at.y();
    // The alignment says which part of the text the point marks, and top becomes its upper edge.
    // With y = 100, ascent 12 and height 15, baseline alignment gives top 88 and bottom alignment
    // 85. Qt draws from the baseline, so the ascent is added back at the end: 100 and 97.
    if (m.font.getAlign() == ALIGN_BASELINE) top -= ascent;
    else if (m.font.getAlign() == ALIGN_BOTTOM) top -= m.metrics->height();
    // The background goes down before the glyphs, over the full advance and line height.
    if (!m.font.isTransparent())
        p->fillRect(QRect(at.x(), top, m.metrics->horizontalAdvance(qs), m.metrics->height()),
                    toQColor(m.font.getFillColor()));
    // While the painter is still set for text, font and colour are loaded already, so a run of
    // texts skips this step.
    if (m.use != PainterUse::Text) {
        p->setFont(m.qfont);
        QColor c = toQColor(m.font.getColor());
        if (m.rop == ROP_XOR && m.type != OUTDEV_PRINTER && c == QColor(Qt::black)) c = Qt::white;
        p->setPen(c);
        m.use = PainterUse::Text;
        m.penDirty = true;  // the line pen must be set again
    }
    p->drawText(QPoint(at.x(), top + ascent), qs);
    touched();
}

Size OutputDevice::getTextSize(const String& text, std::size_t index, std::size_t len) const {
    return Size(getTextWidth(text, index, len), getTextHeight());
}

long OutputDevice::getTextWidth(const String& text, std::size_t index, std::size_t len) const {
    ensureFont(*dev_);
    std::string_view bytes = slice(text, index, len);
    if (bytes.empty()) return 0;
    int w = dev_->metrics->horizontalAdvance(textFor(*dev_, bytes));
    return dev_->identity ? w : static_cast<long>(dev_->map.lengthToLogicX(w, dev_->dpiX));
}

// The result is in 64ths of a device pixel and not in logic units. Being unrounded, the advances
// of several pieces can be added before textWidthOfAdvance64 rounds the sum.
long OutputDevice::getTextAdvance64(const String& text) const {
    ensureFont(*dev_);
    std::string_view bytes = text.view();
    if (bytes.empty()) return 0;
    Impl& m = *dev_;
    if (!m.exactMetrics) m.exactMetrics = std::make_unique<QFontMetricsF>(m.qfont);
    // Qt keeps advances in 64ths of a pixel: the product is a whole number.
    return std::lround(m.exactMetrics->horizontalAdvance(textFor(m, bytes)) * 64.0);
}

// An advance of 352, which is 5.5 pixels, gives (352 + 32) >> 6 = 6, and 351 gives 5. Only this
// whole pixel count is converted to logic units.
long OutputDevice::textWidthOfAdvance64(long advance64) const {
    // Qt's rounding of an advance to whole pixels: add half a pixel, drop the fraction.
    const long w = (advance64 + 32) >> 6;
    return dev_->identity ? w : static_cast<long>(dev_->map.lengthToLogicX(w, dev_->dpiX));
}

long OutputDevice::getTextHeight() const {
    ensureFont(*dev_);
    int h = dev_->metrics->height();
    return dev_->identity ? h : static_cast<long>(dev_->map.lengthToLogicY(h, dev_->dpiY));
}

FontMetric OutputDevice::getFontMetric() const {
    ensureFont(*dev_);
    const QFontMetrics& fm = *dev_->metrics;
    auto toLogic = [this](long v) {
        return dev_->identity ? v : static_cast<long>(dev_->map.lengthToLogicY(v, dev_->dpiY));
    };
    FontMetric r;
    r.ascent = toLogic(fm.ascent());
    r.descent = toLogic(fm.descent());
    r.leading = toLogic(fm.leading());
    // A width goes through the horizontal conversion and the heights above through the vertical
    // one, because a map mode can scale the two differently.
    r.averageWidth = dev_->identity ? fm.averageCharWidth()
                                    : static_cast<long>(dev_->map.lengthToLogicX(fm.averageCharWidth(), dev_->dpiX));
    r.kind = 3;
    r.charSet = dev_->symbol ? CHARSET_SYMBOL
                             : (dev_->font.getCharSet() == CHARSET_SHIFTJIS ? CHARSET_SHIFTJIS : CHARSET_SYSTEM);
    return r;
}

// ---- pixels and images ----

Color OutputDevice::getPixel(const Point& pt) const {
    const QImage* img = imageTarget();
    if (!img) return Color();
    QPoint q = toPixel(*dev_, pt);
    // The point may lie outside the image after conversion, and QImage::pixel has no meaningful
    // answer there, so a default Color is returned.
    if (!img->valid(q)) return Color();
    QRgb c = img->pixel(q);
    return Color::fromRGB8(static_cast<uint8_t>(qRed(c)), static_cast<uint8_t>(qGreen(c)), static_cast<uint8_t>(qBlue(c)));
}

void OutputDevice::drawBitmap(const Point& pt, const Bitmap& b) {
    if (b.isEmpty()) return;
    if (dev_->recording) {
        PictureAction a(PA_BITMAP);
        a.point = pt;
        a.bitmap = b;
        record(*dev_, std::move(a));
        return;
    }
    QPainter* p = beginPainter(*this, *dev_, paintTarget(), externalPainter());
    if (!p) return;
    const QImage& img = gui::bitmapImage(b);
    // With pixel units the bitmap is drawn at its own size. Under a map mode its width and height
    // count as logic units, so a map that doubles lengths spreads 10 bitmap pixels over 20.
    if (dev_->identity) p->drawImage(toPixel(*dev_, pt), img);
    else p->drawImage(QRect(toPixel(*dev_, pt), QSize(static_cast<int>(lengthX(*dev_, img.width())),
                                                       static_cast<int>(lengthY(*dev_, img.height())))), img);
    touched();
}

void OutputDevice::drawBitmap(const Point& pt, const Size& s, const Bitmap& b) {
    if (b.isEmpty() || s.width == 0 || s.height == 0) return;
    if (dev_->recording) {
        PictureAction a(PA_BITMAPSCALE);
        a.point = pt;
        a.size = s;
        a.bitmap = b;
        record(*dev_, std::move(a));
        return;
    }
    QPainter* p = beginPainter(*this, *dev_, paintTarget(), externalPainter());
    if (!p) return;
    QPoint a = toPixel(*dev_, pt);
    QRect target(a, QSize(static_cast<int>(lengthX(*dev_, s.width)), static_cast<int>(lengthY(*dev_, s.height))));
    // A negative width or height reaches left or up from the point. normalized swaps the corners,
    // so the bitmap fills that area without being mirrored.
    p->drawImage(target.normalized(), gui::bitmapImage(b));
    touched();
}

Bitmap OutputDevice::getBitmap(const Point& pt, const Size& s) const {
    const QImage* img = imageTarget();
    if (!img || s.width <= 0 || s.height <= 0) return Bitmap();
    QPoint a = toPixel(*dev_, pt);
    QRect r(a, QSize(static_cast<int>(lengthX(*dev_, s.width)), static_cast<int>(lengthY(*dev_, s.height))));
    // copy accepts a rectangle that reaches beyond the image and sets the pixels out there to 0.
    return gui::makeBitmap(img->copy(r).convertToFormat(QImage::Format_RGB32), 24);
}

void OutputDevice::copyFromDevice(const Point& dest, const Size& size, const Point& src, const OutputDevice& from) {
    const QImage* img = from.imageTarget();
    if (!img || size.width <= 0 || size.height <= 0) return;
    if (dev_->recording) {
        // The recorder keeps a copy of the pixels as a scaled bitmap.
        drawBitmap(dest, size, from.getBitmap(src, size));
        return;
    }
    QPainter* p = beginPainter(*this, *dev_, paintTarget(), externalPainter());
    if (!p) return;
    // The source area is converted with the other device's map and the target with this one's, so
    // the same logic size can differ in pixels and the image is then scaled.
    QPoint s = toPixel(*from.dev_, src);
    QSize sz(static_cast<int>(lengthX(*from.dev_, size.width)), static_cast<int>(lengthY(*from.dev_, size.height)));
    QPoint d = toPixel(*dev_, dest);
    QSize dz(static_cast<int>(lengthX(*dev_, size.width)), static_cast<int>(lengthY(*dev_, size.height)));
    if (&from == this) {
        // Source and target may overlap on the same image. Without the copy, pixels already
        // overwritten would be read as source.
        QImage copy = img->copy(QRect(s, sz));
        p->drawImage(QRect(d, dz), copy);
    } else {
        p->drawImage(QRect(d, dz), *img, QRect(s, sz));
    }
    touched();
}

// ---- fonts ----

namespace {

const std::vector<String>& fontNames() {
    // Built at the first call and kept, so indexes stay the same while the program runs, and
    // families added later do not appear.
    static const std::vector<String> names = [] {
        // These four come first whether or not Qt lists them, and the search below keeps them from
        // being added twice.
        std::vector<String> v = {"Times New Roman", "Arial", "Courier New", "Symbol"};
        for (const QString& fam : QFontDatabase::families()) {
            std::size_t bad = 0;
            String n = gui::fromQString(fam, &bad);
            // A family whose name does not convert cleanly to a String, shown by bad above 0, is
            // left out.
            if (bad == 0 && std::find(v.begin(), v.end(), n) == v.end()) v.push_back(n);
        }
        return v;
    }();
    return names;
}

}  // namespace

int OutputDevice::getDevFontCount() const { return static_cast<int>(fontNames().size()); }

DevFont OutputDevice::getDevFont(int i) const {
    DevFont f;
    const auto& names = fontNames();
    if (i < 0 || i >= static_cast<int>(names.size())) return f;
    f.name = names[static_cast<std::size_t>(i)];
    // The pitch is asked of the family that mapFaceName gives for the name, while the name
    // reported stays the listed one.
    QString fam = gui::mapFaceName(f.name);
    f.charSet = f.name == String("Symbol") ? CHARSET_SYMBOL : CHARSET_ANSI;
    f.pitch = QFontDatabase::isFixedPitch(fam) ? PITCH_FIXED : PITCH_VARIABLE;
    f.family = f.name == String("Times New Roman") ? FAMILY_ROMAN : (f.name == String("Arial") ? FAMILY_SWISS : FAMILY_DONTKNOW);
    return f;
}

int OutputDevice::getDevFontSizeCount(const Font& f) const {
    QString fam = gui::mapFaceName(f.getName());
    // A scalable font counts as one size, and getDevFontSize then answers 0 by 0 for it.
    if (QFontDatabase::isSmoothlyScalable(fam) || QFontDatabase::isScalable(fam)) return 1;
    return static_cast<int>(QFontDatabase::pointSizes(fam).size());
}

Size OutputDevice::getDevFontSize(const Font& f, int j) const {
    QString fam = gui::mapFaceName(f.getName());
    if (QFontDatabase::isSmoothlyScalable(fam) || QFontDatabase::isScalable(fam)) return Size(0, 0);
    QList<int> sizes = QFontDatabase::pointSizes(fam);
    if (j < 0 || j >= sizes.size()) return Size(0, 0);
    // Points become pixels rounded to the nearest: 10 points at 96 dpi give (960 + 36) / 72 = 13.
    // The height is then returned in logic units.
    long px = (static_cast<long>(sizes[j]) * dev_->dpiY + 36) / 72;
    return pixelToLogic(Size(0, px));
}

namespace gui {
// The pointer must have been an OutputDevice pointer when it was turned into void*, because this
// cast cannot adjust one taken from a derived class. Null answers 96.
int nativeDcDpiY(void* dc) { return dc ? static_cast<OutputDevice*>(dc)->getDPIY() : 96; }
}  // namespace gui

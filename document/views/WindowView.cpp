// WindowView: drawing and measuring on a GUI output device.
#include "document/views/WindowView.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "document/edit/Document.h"
#include "document/styles/CharStyle.h"
#include "document/styles/StyleSet.h"
#include "document/tree/DocumentHost.h"
#include "platform/gui/Bitmap.h"
#include "platform/gui/OutputDevice.h"
#include "platform/gui/Picture.h"

namespace {

// A null text counts as empty whatever length says; a negative length means the text runs up to
// its terminating zero.
std::size_t lengthOf(const char* text, int length) {
    if (!text) return 0;
    return length < 0 ? std::strlen(text) : std::size_t(length);
}

// The character of the Symbol face drawn for a newline, and the face's character set.
constexpr char NEWLINE_MARK = char(191);

// The font cache the document's host shares among the views; null without a document or host.
FontCache* hostFontCache(Document* document) {
    DocumentHost* host = document ? document->host() : nullptr;
    return host ? host->fontCache() : nullptr;
}

}  // namespace

// styleFonts_ is built from cache_, so cache_ must be declared before it in the class: members are
// initialised in declaration order, not in the order written here. Without a cache of its own or
// from the host, the view can still be built, but selectStyle then acquires no fonts.
WindowView::WindowView(Document* document, OutputDevice* device, FontCache* cache)
    : DocumentView(document), device_(device), cache_(cache ? cache : hostFontCache(document)),
      styleFonts_(cache_, this) {
    polygon_.reserve(16);
}

WindowView::~WindowView() {
    // Every entry goes back to the cache before the base leaves the document.
    current_ = nullptr;
    styleFonts_.dropAll(-1);
}

// ---- colours ----------------------------------------------------------------------------------

int WindowView::namedColourCode(int colourIndex) {
    // The named colours 1..5; any other index is black.
    constexpr int kNamed[] = {COL_BLACK, COL_BUTTONFACE, COL_SHADOW, COL_HIGHLIGHT, COL_BUTTONTEXT, COL_WINDOWTEXT};
    return colourIndex > 0 && colourIndex < int(std::size(kNamed)) ? kNamed[colourIndex] : COL_BLACK;
}

// A colour index other than 0 wins over rgb. The components sit with red in the lowest byte, so
// 0x030201 is red 1, green 2, blue 3.
Color WindowView::colourFor(std::uint32_t rgb, int colourIndex) {
    if (colourIndex != 0) return Color(namedColourCode(colourIndex));
    return Color::fromRGB8(std::uint8_t(rgb & 0xFF), std::uint8_t((rgb >> 8) & 0xFF), std::uint8_t((rgb >> 16) & 0xFF));
}

int WindowView::penStyleFor(int style) {
    return style == PEN_NULL || style == PEN_DASH || style == PEN_DOT || style == PEN_DASHDOT ? style : PEN_SOLID;
}

// Style 0 fills nothing and 2 hatches; every other number is a solid fill.
int WindowView::fillStyleFor(int style) {
    return style == 0 ? BRUSH_NULL : (style == 2 ? BRUSH_HATCH : BRUSH_SOLID);
}

// Replaces a colour only when it equals the device's fill colour exactly. The substitute depends
// on the low (red) byte of rgb alone: 0x00FF00 becomes white, 0x0000FF becomes black.
Color WindowView::keptVisible(const Color& colour, std::uint32_t rgb) const {
    if (!device_) return colour;
    const Color& fill = device_->getFillInBrush().color;
    if (colour != fill) return colour;
    return (rgb & 0xFF) == 0 ? Color(COL_WHITE) : Color(COL_BLACK);
}

// ---- geometry ---------------------------------------------------------------------------------

Point WindowView::windowPoint(const ElementPoint& point) const {
    ElementPoint w = geometry().documentToWindow16(point);
    return Point(w.x, w.y);
}

Rectangle WindowView::windowRect(const ElementRect& rect) const {
    // Only the corner is converted; width and height are used as they are. pushClipWithin differs
    // in that it converts both corners.
    Point p = windowPoint({rect.x, rect.y});
    // Rectangle(Point, Size) gives the empty edge for a zero side and clamps the far edges.
    return Rectangle(p, Size(rect.width, rect.height));
}

// ---- pens and styles ------------------------------------------------------------------------------

void WindowView::pushPen(std::uint32_t rgb, int colourIndex, int width, int style, bool keepVisible) {
    // Each call needs its popPen. Both do nothing without a device, so the pairs stay balanced in
    // that case too.
    if (!device_) return;
    device_->push();
    setPen(rgb, colourIndex, width, style, keepVisible);
}

void WindowView::setPen(std::uint32_t rgb, int colourIndex, int width, int style, bool keepVisible) {
    if (!device_) return;
    Color c = colourFor(rgb, colourIndex);
    if (keepVisible) c = keptVisible(c, rgb);
    device_->setPen(Pen(c, width, penStyleFor(style)));
}

void WindowView::popPen() {
    if (device_) device_->pop();
}

void WindowView::selectStyle(const StyleKey& key, bool keepVisible) {
    FontEntry* entry = styleFonts_.find(key);
    Document* doc = document();
    StyleSet* styles = doc ? doc->styleSet() : nullptr;
    // Without a style set, a key that was selected before still brings its font back, in whatever
    // colour the entry last had; an unknown key leaves the selection unchanged.
    if (!styles) {
        if (entry) current_ = entry, currentKey_ = key;
        return;
    }
    const CharStyle& style = styles->effectiveCharStyle(key.charStyle, key.paraStyle, key.overrideStyle);
    if (!entry) {
        // With no way to get a font, the previously selected one stays current, and so does its
        // key.
        if (!cache_ || !device_) return;
        entry = cache_->acquire(style, *this, device_, viewKind());
        if (!entry) return;
        // The reference raised by acquire now belongs to the table's node, and dropping the node
        // gives it back. As the lookup above comes first, a key is acquired only once while its
        // node exists.
        styleFonts_.insert(key, entry);
    }
    current_ = entry;
    currentKey_ = key;
    // Packs the components in the order colourFor and keptVisible expect, red lowest.
    std::uint32_t rgb = std::uint32_t(style.color.red) | std::uint32_t(style.color.green) << 8 |
                        std::uint32_t(style.color.blue) << 16;
    Color c = colourFor(rgb, style.colourKind);
    if (keepVisible) c = keptVisible(c, rgb);
    // The colour is no part of FontDescription, so styles that differ only in colour share one
    // entry, even across views. It must therefore be set at every selection, not just when the
    // entry is acquired.
    current_->setFontColor(c);
}

const std::uint8_t* WindowView::setTextColour(std::uint32_t rgb, int colourIndex) {
    // One record for every caller, overwritten by the next call.
    static std::uint8_t previous[3];
    if (!current_) return nullptr;
    const Color& old = current_->font().getColor();
    // The old components are copied out before setFontColor replaces them. The change is made on
    // the shared entry and lasts until the next selectStyle or setTextColour that reaches it.
    previous[0] = old.red8();
    previous[1] = old.green8();
    previous[2] = old.blue8();
    current_->setFontColor(colourFor(rgb, colourIndex));
    return previous;
}

// The current entry goes with the node of its key; another key's node may hold the same entry
// and keep it.
void WindowView::dropStyle(const StyleKey& key) {
    // drop stands first in the condition because it has to run even when no font is current. Its
    // answer may point to a deleted entry, so it is only tested for null.
    if (styleFonts_.drop(key) && current_ && key == currentKey_) current_ = nullptr;
}

void WindowView::dropStyles(int paraStyle) {
    styleFonts_.dropAll(paraStyle);
    // currentKey_ keeps its old value here, so it means something only while current_ is set. The
    // pointer has to be cleared because the cache may have deleted the entry when its node was
    // released.
    if (current_ && (paraStyle == -1 || currentKey_.paraStyle == paraStyle)) current_ = nullptr;
}

// ---- measuring --------------------------------------------------------------------------------------

int WindowView::charWidth(int character) {
    if (!current_) return DocumentView::charWidth(character);
    // The mask makes a negative char usable: -23 becomes 233. Codes up to 32 are measured as a
    // blank, the same replacement that cleaned makes and that drawText makes when asked for clean
    // text.
    unsigned code = unsigned(character) & 0xFFu;
    return current_->charWidth(code <= 32 ? ' ' : int(code));
}

int WindowView::textWidth(const char* text, int length) {
    if (!current_) return DocumentView::textWidth(text, length);
    // The text goes on as it is, control characters included; stringExtent is the one that
    // measures a cleaned copy.
    return current_->textWidth(text, length);
}

void WindowView::textExtent(ExtentRecord& out, const char* text, int length) {
    // Without a current font the record is left untouched, so the caller must not count on it
    // being filled. stringExtent behaves the same way.
    if (current_) current_->textExtent(out, text, length);
}

std::string_view WindowView::cleaned(const char* text, int length) {
    // The result points into a buffer of the view, scratch_ or longText_, and holds only until the
    // next call. scratch_ needs room for SCRATCH_TEXT characters and the terminator, since a text
    // of exactly that length still goes there.
    std::size_t n = lengthOf(text, length);
    char* buffer = scratch_;
    if (n > SCRATCH_TEXT) {
        longText_.assign(n, ' ');
        buffer = longText_.data();
    }
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        buffer[i] = c <= 32 ? ' ' : char(c);
    }
    buffer[n] = '\0';
    return std::string_view(buffer, n);
}

void WindowView::stringExtent(ExtentRecord& out, const char* text, int length) {
    if (!current_) return;
    current_->stringExtent(out, cleaned(text, length));
}

// ---- text -------------------------------------------------------------------------------------------

void WindowView::drawText(const ElementPoint& point, const char* text, int length, bool clean) {
    if (!device_ || !current_ || !text) return;
    Point at = windowPoint(point);
    std::size_t n = lengthOf(text, length);
    // Short texts are copied on the stack, longer ones to the heap; the caller's text is only
    // read.
    char local[129];
    std::string heap;
    char* buffer = local;
    // The local array takes 128 characters and the terminating zero; from 129 characters on the
    // heap copy is used.
    if (n > 128) {
        heap.assign(n, '\0');
        buffer = heap.data();
    }
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    // Only the copy is changed. The caller's text keeps its control codes, which
    // drawInvisibleMarks needs to tell a newline from a blank.
    if (clean)
        for (std::size_t i = 0; i < n; ++i)
            if (static_cast<unsigned char>(buffer[i]) < 33) buffer[i] = ' ';
    // There is no push around this, so the font stays set on the device after the call.
    device_->setFont(current_->font());
    device_->drawText(at, String(buffer, n));
    if (showInvisible) drawInvisibleMarks(at, text, buffer, n);
}

void WindowView::drawInvisibleMarks(const Point& at, const char* text, const char* drawn, std::size_t n) {
    const FontEntryMetrics& m = current_->metrics();
    const Color colour = current_->font().getColor();
    const int space = current_->charWidth(' ');
    // Twice the zoom, rounded down: a zoom of 3/2 gives a pen of 3, and 1/3 gives 0. The zoom's
    // denominator must not be 0.
    const std::int64_t zoomed = std::int64_t(2) * zoomNumerator() / zoomDenominator();
    const int markY = at.y + m.height / 2;
    // The box pen: one unit under the zoom and the second scale.
    const int boxPen = int(std::int64_t(zoomNumerator()) * geometry().secondScaleNumerator() /
                           (std::int64_t(zoomDenominator()) * geometry().secondScaleDenominator()));
    // The loop changes both pen and font; the pop at the end puts back what the caller had set.
    device_->push();
    Pen pen = device_->getPen();
    pen.color = colour;
    pen.width = std::int32_t(std::min<std::int64_t>(zoomed, 32767));
    device_->setPen(pen);
    for (std::size_t i = 0; i < n; ++i) {
        // The code is read from the original text, while the position is measured in the drawn
        // copy, where the same index may hold a blank.
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c > 32) continue;
        // Measures the whole text before the character instead of adding up single widths, so that
        // the mark lands where the drawn string puts it. For "ab cd" the blank at index 2 lies
        // after the width of "ab". This costs one measurement for each mark.
        const int before = current_->textWidth(drawn, int(i));
        const long long x = static_cast<long long>(at.x) + before;
        if (c == ' ') {
            device_->drawPixel(Point(x + space / 2, markY), colour);
        } else if (c == '\n') {
            Font symbol(String("Symbol"), current_->font().getSize());
            symbol.setCharSet(CHARSET_SYMBOL);
            symbol.setColor(colour);
            device_->setFont(symbol);
            // The device answers for the font set on it, so the Symbol font has to be set before
            // its ascent is asked for.
            long symbolAscent = device_->getFontMetric().ascent;
            device_->drawText(Point(x, static_cast<long long>(at.y) + symbolAscent - m.ascent), String(&NEWLINE_MARK, 1));
            device_->setFont(current_->font());
        } else {
            const int w = boxPen;
            Pen box = pen;
            box.width = w;
            device_->setPen(box);
            // The box is inset by its pen width on all sides. At x 10 and y 20, with pen 1, a
            // blank 6 wide and a height of 12, it runs from 11 to 15 across and from 21 to 31
            // down.
            const long long left = x + w, top = static_cast<long long>(at.y) + w;
            const long long right = left + (space - 2 * w), bottom = top + (m.height - 2 * w);
            device_->drawPolyLine(Polygon{Point(left, top), Point(right, top), Point(right, bottom), Point(left, bottom),
                                          Point(left, top)});
            device_->setPen(pen);
        }
    }
    device_->pop();
}

// ---- clip, pixels, lines ------------------------------------------------------------------------------

void WindowView::pushClipWithin(const ElementRect& rect) {
    if (!device_) return;
    // Both corners are converted and the size is taken from their difference. The far corner is
    // added up in 64 bits and clamped, because x plus width may exceed 32 bits.
    Point a = windowPoint({rect.x, rect.y});
    Point b = windowPoint({int(std::clamp<std::int64_t>(std::int64_t(rect.x) + rect.width, INT32_MIN, INT32_MAX)),
                           int(std::clamp<std::int64_t>(std::int64_t(rect.y) + rect.height, INT32_MIN, INT32_MAX))});
    device_->push();
    // Intersecting can only narrow the region, so nested calls stay within the outer clip. Each
    // call needs its popClip.
    device_->intersectClipRegion(Rectangle(a, Size(b.x - a.x, b.y - a.y)));
}

void WindowView::popClip() {
    if (device_) device_->pop();
}

void WindowView::drawPixelInPenColour(const ElementPoint& point) {
    if (device_) device_->drawPixel(windowPoint(point), device_->getPen().color);
}

void WindowView::drawPixel(const ElementPoint& point) {
    if (device_) device_->drawPixel(windowPoint(point));
}

void WindowView::drawLine(const ElementPoint& from, const ElementPoint& to, int width) {
    if (!device_) return;
    // Width 0 means the pen as it stands. Any other width is set on a copy of that pen, which
    // keeps its colour and style, and the pop brings the old pen back.
    if (width == 0) {
        device_->drawLine(windowPoint(from), windowPoint(to));
        return;
    }
    device_->push();
    Pen pen = device_->getPen();
    pen.width = width;
    device_->setPen(pen);
    device_->drawLine(windowPoint(from), windowPoint(to));
    device_->pop();
}

void WindowView::drawPolyLine(const ElementPoint* points, int count) {
    if (!device_ || !points || count <= 0) return;
    // polygon_ is shared with fillPolygonIn and reused between calls. It is resized to the exact
    // count so that no points of an earlier, longer list remain.
    polygon_.resize(std::size_t(count));
    for (int i = 0; i < count; ++i) polygon_[std::size_t(i)] = windowPoint(points[i]);
    device_->drawPolyLine(polygon_);
}

void WindowView::drawPointList(const ViewPointList& list) { drawPolyLine(list.points, list.count); }

void WindowView::drawXorPolyLine(int width, const ElementPoint* points, int count) {
    if (!device_) return;
    device_->push();
    Pen pen = device_->getPen();
    pen.width = width;
    device_->setPen(pen);
    // In exclusive-or, drawing the same line again with the same width and pen restores what was
    // below it. Unlike in drawLine, a width of 0 is set on the pen here too.
    device_->setRasterOp(ROP_XOR);
    drawPolyLine(points, count);
    device_->pop();
}

// ---- fills ------------------------------------------------------------------------------------------

namespace {
// The indexed fills' colour: a name that would mean "by components" is black.
Color indexedColour(int colourIndex) {
    int code = WindowView::namedColourCode(colourIndex);
    return Color(code == COL_RGB ? COL_BLACK : code);
}
}  // namespace

void WindowView::fillRectIn(const ElementRect& rect, const Color& colour, int fillStyle) {
    if (!device_) return;
    // Only the brush is replaced and put back; the pen is left as the caller set it. fillPolygonIn
    // sets the pen as well, to the fill's colour.
    Brush saved = device_->getFillInBrush();
    device_->setFillInBrush(Brush(colour, fillStyleFor(fillStyle)));
    device_->drawRect(windowRect(rect));
    device_->setFillInBrush(saved);
}

void WindowView::fillRect(const ElementRect& rect, std::uint32_t rgb, int colourIndex, int fillStyle) {
    fillRectIn(rect, colourFor(rgb, colourIndex), fillStyle);
}

// Index 0 is black here, whereas in fillRect it means that the rgb components apply.
void WindowView::fillRectIndexed(const ElementRect& rect, int colourIndex, int fillStyle) {
    fillRectIn(rect, indexedColour(colourIndex), fillStyle);
}

void WindowView::fillPolygonIn(const ViewPointList& list, const Color& colour) {
    if (!device_ || !list.points || list.count <= 0) return;
    Pen savedPen = device_->getPen();
    Brush savedBrush = device_->getFillInBrush();
    device_->setPen(Pen(colour));
    device_->setFillInBrush(Brush(colour, BRUSH_SOLID));
    polygon_.resize(std::size_t(list.count));
    for (int i = 0; i < list.count; ++i) polygon_[std::size_t(i)] = windowPoint(list.points[i]);
    device_->drawPolygon(polygon_);
    device_->setPen(savedPen);
    device_->setFillInBrush(savedBrush);
}

void WindowView::fillPolygon(const ViewPointList& list, std::uint32_t rgb, int colourIndex) {
    fillPolygonIn(list, colourFor(rgb, colourIndex));
}

void WindowView::fillPolygonIndexed(const ViewPointList& list, int colourIndex) {
    fillPolygonIn(list, indexedColour(colourIndex));
}

// ---- frames and highlights ----------------------------------------------------------------------------

void WindowView::drawFrameBetween(const ElementPoint& corner1, const ElementPoint& corner2, int handleSize) {
    ElementRect r;
    r.x = std::min(corner1.x, corner2.x);
    r.y = std::min(corner1.y, corner2.y);
    // Both corners belong to the frame, hence the 1 added: x values 10 and 4 give a left edge of 4
    // and a width of 7. The distance of two 32-bit values can exceed 32 bits, so it is taken in 64
    // and capped.
    r.width = int(std::min<std::int64_t>(std::llabs(std::int64_t(corner1.x) - corner2.x) + 1, INT32_MAX));
    r.height = int(std::min<std::int64_t>(std::llabs(std::int64_t(corner1.y) - corner2.y) + 1, INT32_MAX));
    drawFrame(r, handleSize);
}

// Draws by inverting, so a second call with the same arguments over the same picture removes the
// frame. Callers must erase with the rectangle and handle size they drew with.
void WindowView::drawFrame(const ElementRect& rect, int a) {
    if (!device_) return;
    const Point o = windowPoint({rect.x, rect.y});
    const long long x = o.x, y = o.y, w = rect.width, h = rect.height;
    device_->push();
    device_->setRasterOp(ROP_XOR);
    // The outline ends one pixel below its start, so that no pixel is drawn twice (which would
    // erase it in exclusive-or).
    device_->drawPolyLine(Polygon{Point(x, y), Point(x + w - 1, y), Point(x + w - 1, y + h - 1), Point(x, y + h - 1),
                                  Point(x, y + 1)});
    if (a > 0) {
        const long long wi = w - 2, hi = h - 2;
        const long long rows[3] = {y + 1, y + (hi - a) / 2 + 1, y + hi - a + 1};
        // The handles lie inside the outline. With x 0, width 101 and a 5, wi is 99 and the
        // columns start at 1, 48 and 95; the last handle ends at 99, next to the outline's pixel
        // at 100.
        const long long columns[3] = {x + 1, x + 1 + (wi - a) / 2, x + wi - a + 1};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                if (r == 1 && c == 1) continue;   // the middle row has only its two ends
                // Inverting is its own inverse, like the exclusive-or of the outline.
                device_->invert(Rectangle(Point(columns[c], rows[r]), Size(a, a)));
            }
    }
    device_->pop();
}

void WindowView::highlightRect(const ElementRect& rect) {
    if (!device_ || rect.width <= 0 || rect.height <= 0) return;
    // The visible part only, computed on a copy in 64 bits: the caller's rectangle stays as it
    // was, and a rectangle that starts left of (or above) the view inverts no more than what
    // lies inside it.
    ElementPoint origin;
    geometry().documentToWindow({rect.x, rect.y}, origin);
    std::int64_t left = origin.x, top = origin.y;
    std::int64_t right = left + rect.width, bottom = top + rect.height;   // exclusive
    const ViewGeometry& g = geometry();
    // A negative view width or height stands for none set, and the device's output size then takes
    // its place.
    std::int64_t viewRight = g.viewWidth() >= 0 ? g.viewWidth() : device_->getOutputSizePixel().width;
    std::int64_t viewBottom = g.viewHeight() >= 0 ? g.viewHeight() : device_->getOutputSizePixel().height;
    left = std::max<std::int64_t>(left, 0);
    top = std::max<std::int64_t>(top, 0);
    right = std::min(right, viewRight);
    bottom = std::min(bottom, viewBottom);
    // Nothing of the rectangle is visible. Otherwise, a left edge of -10 with width 30 in a view
    // 100 wide leaves 0 to 20 to invert.
    if (left >= right || top >= bottom) return;
    device_->invert(Rectangle(Point(left, top), Size(right - left, bottom - top)));
}

// ---- pictures -----------------------------------------------------------------------------------------

void WindowView::drawMetafile(const ElementRect& rect, const Picture& metafile) {
    if (device_) device_->drawMetafile(windowRect(rect), metafile);
}

void WindowView::drawBitmap(const ElementRect& rect, const Bitmap& bitmap) {
    if (device_) device_->drawBitmap(windowPoint({rect.x, rect.y}), Size(rect.width, rect.height), bitmap);
}

void* WindowView::nativeContext() { return device_ ? device_->getNativeDC() : nullptr; }

// Answers the code in force before the call, so that a caller can hand it back later to return to
// that state.
int WindowView::selectMapMode(int code) {
    const int previous = mapModeCode_;
    if (!device_ || code == previous) return previous;
    if (code == 6) {
        // The switch is made only from a device working in twips. In any other unit nothing
        // changes, and the recorded code stays as it was.
        if (device_->getMapMode().unit != MapUnit::Twip) return previous;
        savedMapMode_ = device_->getMapMode();
        // A logic y maps to (y + origin) * scale; with both negated, -y lands where y did.
        MapMode upwards = savedMapMode_;
        // With origin 100, a y of 40 maps to 140 times the scale. After both signs are turned, -40
        // gives -140 times the negated scale, the same place.
        upwards.origin.y = -upwards.origin.y;
        upwards.scaleY.num = -upwards.scaleY.num;
        device_->setMapMode(upwards);
    } else if (previous == 6) {
        // Puts back the whole mode saved on entry, so changes made to the device's map mode in
        // between are lost.
        device_->setMapMode(savedMapMode_);
    }
    // Any code but 6 is recorded as 1, so the answer of a later call may differ from the code that
    // was passed in.
    mapModeCode_ = code == 6 ? 6 : 1;
    return previous;
}

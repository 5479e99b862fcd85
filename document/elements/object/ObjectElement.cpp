// ObjectElement: stored and displayed size, handle classification and resizing by the mouse.
#include "document/elements/object/ObjectElement.h"

#include <algorithm>
#include <cstdlib>

#include "document/elements/text/ParagraphElement.h"
#include "document/tree/ElementHandlers.h"
#include "document/tree/ElementPosition.h"
#include "document/tree/ViewCaret.h"

namespace {

// v x numerator / denominator without overflow, saturated to a range far beyond any display
// size (the caller clamps to what it shows).
std::int64_t scaleBy(std::int64_t v, int numerator, int denominator) {
    // The product is formed in 128 bits, so a 64-bit value times an int cannot overflow. Division
    // drops the fraction (7 * 1 / 2 gives 3), and a zero denominator returns the value unscaled.
    constexpr std::int64_t LIMIT = std::int64_t(1) << 40;
    if (denominator == 0) return v;
    __int128 r = static_cast<__int128>(v) * numerator / denominator;
    if (r > LIMIT) return LIMIT;
    if (r < -LIMIT) return -LIMIT;
    return static_cast<std::int64_t>(r);
}

int clampDisplay(std::int64_t v) {
    // The lower bound of 1 keeps a tiny picture visible after scaling has rounded it down to 0.
    return static_cast<int>(std::clamp<std::int64_t>(v, 1, ObjectElement::MAX_DISPLAY_SIZE));
}

int clampDisplay(double v) {
    if (!(v >= 1.0)) return 1;   // also NaN
    // Compared while still a double, because converting a value outside the range of int is
    // undefined.
    if (v >= ObjectElement::MAX_DISPLAY_SIZE) return ObjectElement::MAX_DISPLAY_SIZE;
    return static_cast<int>(v);
}

// Which corner of a handle stays fixed, and the directions a handle changes.
struct HandleRow {
    // The anchor flags name the edges that stay fixed, so anchorRight means the left edge is the
    // moving one. They are set for the unchanged direction too, so that anchor and moving corner
    // always start as opposite corners and the outline covers the whole picture.
    int code;
    bool anchorRight;
    bool anchorBottom;
    bool horizontal;
    bool vertical;
    int pointer;
};

constexpr HandleRow HANDLES[] = {
    {ObjectElement::HANDLE_TOP_LEFT, true, true, true, true, ObjectElement::POINTER_NWSE},
    {ObjectElement::HANDLE_TOP_RIGHT, false, true, true, true, ObjectElement::POINTER_NESW},
    {ObjectElement::HANDLE_BOTTOM_LEFT, true, false, true, true, ObjectElement::POINTER_NESW},
    {ObjectElement::HANDLE_BOTTOM_RIGHT, false, false, true, true, ObjectElement::POINTER_NWSE},
    {ObjectElement::HANDLE_TOP, false, true, false, true, ObjectElement::POINTER_NS},
    {ObjectElement::HANDLE_BOTTOM, false, false, false, true, ObjectElement::POINTER_NS},
    {ObjectElement::HANDLE_LEFT, true, true, true, false, ObjectElement::POINTER_EW},
    {ObjectElement::HANDLE_RIGHT, false, false, true, false, ObjectElement::POINTER_EW},
};

const HandleRow* handleRow(int code) {
    for (const HandleRow& row : HANDLES)
        if (row.code == code) return &row;
    // Sums that are no handle end here, such as 16 alone for a point in the middle of a large
    // picture.
    return nullptr;
}

}  // namespace

ObjectElement::ObjectElement(int handleSize, int minWidth, int minHeight)
    : handleSize_(handleSize), minHeight_(minHeight), minWidth_(minWidth) {}

// A resize in progress is not copied: the anchor, drag and window fields take their idle defaults,
// so the copy owns no mouse capture.
ObjectElement::ObjectElement(const ObjectElement& other)
    : InlineElement(other),
      handleSize_(other.handleSize_),
      minHeight_(other.minHeight_),
      minWidth_(other.minWidth_),
      sized_(other.sized_),
      storedWidth_(other.sized_ ? std::max(other.storedWidth_, other.minWidth_) : 0),
      storedHeight_(other.sized_ ? std::max(other.storedHeight_, other.minHeight_) : 0),
      storedExtra_(other.storedExtra_),
      borderWidth_(other.borderWidth_) {}

// Only the lower limits apply here; the upper display limit is applied when the size is shown.
// With a minimum width of 20, a width of 5 is stored as 20.
void ObjectElement::setSize(const StoredSize& size) {
    storedWidth_ = std::max(minWidth_, size.width);
    storedHeight_ = std::max(minHeight_, size.height);
    storedExtra_ = size.extra;
    sized_ = true;
}

bool ObjectElement::displaySize(ExtentRecord& out) {
    out = ExtentRecord{};
    DocumentView* view = activeViewOf(*this);
    if (!sized_ || !view) return false;
    const ViewGeometry& g = view->geometry();
    std::int64_t w1 = scaleBy(storedWidth_, g.unitsPerPointNumerator(), g.unitsPerPointDenominator());
    std::int64_t h1 = scaleBy(storedHeight_, g.unitsPerPointNumerator(), g.unitsPerPointDenominator());
    // The size before zoom is kept in w1 and h1, because fitting to the paragraph starts again
    // from it.
    std::int64_t w = scaleBy(w1, view->zoomNumerator(), view->zoomDenominator());
    std::int64_t h = scaleBy(h1, view->zoomNumerator(), view->zoomDenominator());
    out.width = clampDisplay(w);
    out.height = clampDisplay(h);
    ParagraphElement* p = paragraph();
    // The comparison uses the unclamped zoomed width, and w1 > 0 guards the division below.
    if (view->viewKind() != DocumentView::VIEW_WORKSHEET && p && p->contentWidth() < w && w1 > 0) {
        // Scaled to the content width less 10, aspect kept; a very narrow paragraph still
        // shows a picture of at least one pixel.
        int room = std::max(1, p->contentWidth() - 10);
        // With w1 = 800, h1 = 300 and a content width of 410, room is 400 and the factor 0.5, so
        // the picture shows as 400 by 150.
        double factor = double(room) / double(w1);
        out.width = clampDisplay(double(w1) * factor);
        out.height = clampDisplay(double(h1) * factor);
    }
    out.ascent = out.height;
    return true;
}

void ObjectElement::measure(ExtentRecord& out, bool& flows, bool& hasLineBreak) {
    // Loading waits until the first measure, and an element that already has a size is not loaded
    // here.
    if (!sized_) loadPicture();
    displaySize(out);
    // Handle tests and resizing use these stored sizes, so they follow the last measure. If no
    // size could be shown, they become zero.
    width = out.width;
    height = out.height;
    ascent = out.ascent;
    flows = canFlow();
    hasLineBreak = false;
}

void ObjectElement::drawCaret(TextPosition& position, int mode) {
    (void)mode;
    ElementWindow* window = worksheetWindowOf(*this);
    if (DocumentView* view = window ? window->view() : nullptr) view->drawFrame(position.rect, handleSize_);
}

// The right and bottom edges are tested first, so they win when the bands of a small picture
// overlap. For a picture of 100 by 50 at (0, 0) with band 3, the point (0, 25) gives 1 + 32 = 33,
// the left handle; (50, 0) gives 4 + 16 = 20, the top; (100, 50) gives 2 + 8 = 10, the bottom
// right corner.
int ObjectElement::classifyHandle(int mx, int my, int ox, int oy, int w, int h, int band) {
    int code = 0;
    if (ox + w - band <= mx && mx <= ox + w + band) code += 2;
    else if (ox - band <= mx && mx <= ox + band) code += 1;
    if (oy + h - band <= my && my <= oy + h + band) code += 8;
    else if (oy - band <= my && my <= oy + band) code += 4;
    if (std::abs(mx - (ox + w / 2)) <= band) code += 16;
    else if (std::abs(my - (oy + h / 2)) <= band) code += 32;
    return code;
}

int ObjectElement::pointerForHandle(int code) {
    const HandleRow* row = handleRow(code);
    return row ? row->pointer : 0;
}

// Because a second drawing erases the first, calls must come in pairs with the corners unchanged
// between them. A press draws, each drag erases and redraws, and the release erases. Without a
// resize window nothing is drawn.
void ObjectElement::drawOutline() {
    DocumentView* view = resizeWindow_ ? resizeWindow_->view() : nullptr;
    if (view) view->drawFrameBetween({anchorX_, anchorY_}, {dragX_, dragY_}, handleSize_);
}

bool ObjectElement::mouseEvent(ElementMouseAction action, const ElementMouseEvent& event) {
    // An empty result means the action was not taken up and goes to the inline element; a false
    // result is a real answer and is returned as it is.
    if (std::optional<bool> taken = takeMouseAction(*this, action, event)) return *taken;
    return InlineElement::mouseEvent(action, event);
}

bool ObjectElement::mouseDown(const ElementMouseEvent& event) {
    ElementWindow* window = worksheetWindowOf(*this);
    ViewCaret* caret = window ? window->caret() : nullptr;
    // A resize can start only when the caret is already on this element; otherwise the press is
    // left unhandled.
    if (handleSize_ == 0 || !caret || caret->element() != this) return false;
    // The event's point is relative to the element's origin, as the window sends it; the
    // resize works in document coordinates.
    ElementPoint o = absoluteOrigin(*this);
    const int mx = o.x + event.x, my = o.y + event.y;
    const HandleRow* row = handleRow(classifyHandle(mx, my, o.x, o.y, width, height, handleSize_));
    if (!row) return false;
    int left = o.x, right = o.x + width - 1, top = o.y, bottom = o.y + height - 1;
    anchorX_ = row->anchorRight ? right : left;
    anchorY_ = row->anchorBottom ? bottom : top;
    dragX_ = row->anchorRight ? left : right;
    dragY_ = row->anchorBottom ? top : bottom;
    // The starting corner is kept so that the release can tell a plain click from a real change.
    startX_ = dragX_;
    startY_ = dragY_;
    resizeH_ = row->horizontal ? 1 : 0;
    resizeV_ = row->vertical ? 1 : 0;
    // Keeps the corner from jumping to the mouse. With the right edge at 199 and a press at 202
    // the offset is -3, so dragging to 252 puts the edge at 249.
    grabDX_ = dragX_ - mx;
    grabDY_ = dragY_ - my;
    // Marks the resize as active, and must be set before the outline is drawn, since the outline
    // takes its view from this window.
    resizeWindow_ = window;
    window->captureElement(this, o);
    caret->hide();
    caret->busy = true;
    drawOutline();
    return true;
}

// With anchor 100, moving corner 140 and minimum 20, span is 19. A target of 130 is accepted; 105
// is too close and gives 119; 90 has crossed the anchor and also gives 119.
int ObjectElement::dragTo(int anchor, int moving, int target, int minimum) {
    int d = anchor - target;
    // A target exactly on the anchor has no side, so the corner stays where it was.
    if (d == 0) return moving;
    int s = d < 0 ? -1 : 1;
    int before = anchor - moving < 0 ? -1 : 1;
    // Corners are inclusive: a picture of the minimum size spans minimum - 1 beyond its anchor.
    int span = std::max(0, minimum - 1);
    if (s != before) return anchor + s * span;   // crossed the anchor: the minimum, on its own side
    if (std::abs(d) < span) return anchor - s * span;
    return target;
}

bool ObjectElement::mouseDrag(const ElementMouseEvent& event) {
    if (!resizeWindow_) return false;
    const ElementPoint o = absoluteOrigin(*this);
    // Erases the old outline, so it must run before either coordinate changes.
    drawOutline();
    if (resizeH_) dragX_ = dragTo(anchorX_, dragX_, o.x + event.x + grabDX_, minWidth_);
    if (resizeV_) dragY_ = dragTo(anchorY_, dragY_, o.y + event.y + grabDY_, minHeight_);
    drawOutline();
    return true;
}

bool ObjectElement::mouseUp(const ElementMouseEvent& event) {
    (void)event;
    if (!resizeWindow_) return false;
    ElementWindow* window = resizeWindow_;
    // Erases the last outline while the corners and the resize window are still set.
    drawOutline();
    window->releaseElement(this, absoluteOrigin(*this));
    if (dragX_ != startX_ || dragY_ != startY_) {
        // The span of two inclusive corners is their distance plus one; the zoom is undone.
        DocumentView* view = window->view();
        int zn = view ? view->zoomNumerator() : 1, zd = view ? view->zoomDenominator() : 1;
        // Widened to 64 bits before subtracting. With corners at 10 and 209 the span is 200, and
        // at zoom 2/1 a width of 100 is stored.
        std::int64_t w = std::int64_t(std::abs(std::int64_t(anchorX_) - dragX_)) + 1;
        std::int64_t h = std::int64_t(std::abs(std::int64_t(anchorY_) - dragY_)) + 1;
        w = std::clamp<std::int64_t>(scaleBy(w, zd, zn), 0, MAX_DISPLAY_SIZE);
        h = std::clamp<std::int64_t>(scaleBy(h, zd, zn), 0, MAX_DISPLAY_SIZE);
        setSize({static_cast<std::int32_t>(w), static_cast<std::int32_t>(h), storedExtra_});
        // Lays the element out again with the new size; the returned extent is not needed.
        ElementExtent ignored;
        layout(ignored);
    }
    resizeWindow_ = nullptr;
    if (ViewCaret* caret = window->caret()) {
        // The picture may have changed size, so the caret is marked invalid and no longer busy
        // before it is refreshed and shown.
        caret->valid = false;
        caret->busy = false;
        caret->refreshWindow();
        caret->show();
    }
    return true;
}

bool ObjectElement::mouseMove(const ElementMouseEvent& event) {
    ElementWindow* window = worksheetWindowOf(*this);
    if (!window || handleSize_ == 0) return false;
    ElementPoint o = absoluteOrigin(*this);
    // Uses the same classification as a press, so the pointer changes over the same points that
    // count as handles.
    int pointer = pointerForHandle(classifyHandle(o.x + event.x, o.y + event.y, o.x, o.y, width, height, handleSize_));
    if (pointer == 0) return false;
    window->setPointer(pointer);
    return true;
}

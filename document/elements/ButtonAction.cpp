// ButtonAction: the bevelled face, its hit test, press and release.
#include "document/elements/ButtonAction.h"

#include "document/tree/Element.h"

namespace {

// The view's named colours of the face.
constexpr int kFaceIndex = 1;
constexpr int kShadowIndex = 2;
constexpr int kLightIndex = 3;
constexpr int kSolidFill = 1;

}  // namespace

// The two polygons share their two slanted ends, so they meet without a gap at the upper-right and
// lower-left corners. With x = y = 0, w = 20, h = 10 and b = 2 both contain (18, 1) and (19, 0),
// and both contain (1, 8) and (0, 9).
void ButtonAction::bevelPolygons(ElementPoint origin, Polygon6& upperLeft, Polygon6& lowerRight) const {
    const int x = origin.x + inset, y = origin.y + inset;
    const int w = width - 2 * inset, h = height - 2 * inset, b = bevel;
    upperLeft = {{{x, y},
                  {x + w - 1, y},
                  {x + w - b, y + b - 1},
                  {x + b - 1, y + b - 1},
                  {x + b - 1, y + h - b},
                  {x, y + h - 1}}};
    lowerRight = {{{x + w - 1, y + h - 1},
                   {x, y + h - 1},
                   {x + b - 1, y + h - b},
                   {x + w - b, y + h - b},
                   {x + w - b, y + b - 1},
                   {x + w - 1, y}}};
}

void ButtonAction::draw(DocumentView& view, ElementPoint origin) {
    view.fillRectIndexed(ElementRect{origin.x, origin.y, width, height}, kFaceIndex, kSolidFill);
    Polygon6 upperLeft, lowerRight;
    bevelPolygons(origin, upperLeft, lowerRight);
    // The bevels go over the fill, so they must come after it. Swapping the two colours while
    // pressed makes the raised face look sunk.
    view.fillPolygonIndexed(ViewPointList{6, upperLeft.data()}, pressed ? kShadowIndex : kLightIndex);
    view.fillPolygonIndexed(ViewPointList{6, lowerRight.data()}, pressed ? kLightIndex : kShadowIndex);
}

bool ButtonAction::hits(const ElementMouseEvent& event, ElementPoint origin) const {
    // 64 bits: a face near the edge of the coordinate range must not wrap.
    const long long mx = event.x, my = event.y, ox = origin.x, oy = origin.y;
    // Both ends are excluded: with origin 0, width 20 and margin 2, x hits from 3 to 17.
    return ox + margin < mx && mx < ox + width - margin && oy + margin < my && my < oy + height - margin;
}

bool ButtonAction::press(const ElementMouseEvent& event, ElementPoint origin, ElementWindow* window, Element* owner) {
    if (!hits(event, origin)) return false;
    // Without a window or an owner the press still counts, only the capture is left out.
    if (window && owner) window->captureElement(owner, absoluteOrigin(*owner));
    pressed = true;
    redraw(origin);
    return true;
}

bool ButtonAction::release(const ElementMouseEvent& event, ElementPoint origin, ElementWindow* window, Element* owner) {
    // The capture ends before the pressed test, so a release that follows no press ends it too.
    if (window && owner) window->releaseElement(owner, absoluteOrigin(*owner));
    if (!pressed) return false;
    pressed = false;
    redraw(origin);
    return hits(event, origin);
}

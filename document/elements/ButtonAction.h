#pragma once
// ButtonAction: the face of a push button inside the worksheet (the button element, the
// section's collapse button, a printed spreadsheet's header buttons), its hit test and its press
// and release.  A mixin: the owner sets the bevel, inset, margin and size before the first
// drawing and answers `redraw`.
//
// The face (x, y = the owner's origin of the face; x' = x + inset, y' = y + inset,
// w = width - 2 inset, h = height - 2 inset, b = bevel):
//
// | part              | how                                                                  |
// |-------------------|----------------------------------------------------------------------|
// | fill              | the rectangle (x, y, width, height), colour index 1, fill style 1     |
// | upper-left bevel  | (x', y') (x'+w-1, y') (x'+w-b, y'+b-1) (x'+b-1, y'+b-1)               |
// |                   | (x'+b-1, y'+h-b) (x', y'+h-1); colour index 3, 2 while pressed        |
// | lower-right bevel | (x'+w-1, y'+h-1) (x', y'+h-1) (x'+b-1, y'+h-b) (x'+w-b, y'+h-b)       |
// |                   | (x'+w-b, y'+b-1) (x'+w-1, y'); colour index 2, 3 while pressed        |
//
// States: idle, or pressed from a press on the face until the next release (which always ends
// it and the mouse capture); moving off the face while pressed changes nothing on screen.  A
// click counts only when it is released over the face.
//
// Mouse points and the face's origin are in one coordinate system, the owner's choice (the
// element's own, as the window sends mouse events).

#include <array>

#include "document/tree/DocumentView.h"
#include "document/tree/ElementEnvironment.h"

class Element;

class ButtonAction {
public:
    ButtonAction() = default;
    ButtonAction(int bevel, int inset, int margin, const ExtentRecord& size)
        : bevel(bevel), inset(inset), margin(margin), width(size.width), height(size.height), ascent(size.ascent) {}
    virtual ~ButtonAction() = default;

    // Draws the whole owner again with the face at `origin` (the press and the release call it).
    virtual void redraw(ElementPoint origin) = 0;

    // Paints the face at the origin (table above).
    void draw(DocumentView& view, ElementPoint origin);
    // The two bevel polygons of the face at the origin: upper-left, then lower-right.
    using Polygon6 = std::array<ElementPoint, 6>;
    void bevelPolygons(ElementPoint origin, Polygon6& upperLeft, Polygon6& lowerRight) const;
    // Strictly inside the face less its margin on every side.
    bool hits(const ElementMouseEvent& event, ElementPoint origin) const;
    // A press on the face: the window captures the mouse for the owner (at the owner's document
    // origin), the face shows pressed; true.  Elsewhere false and nothing changes.
    bool press(const ElementMouseEvent& event, ElementPoint origin, ElementWindow* window, Element* owner);
    // Ends the capture; when pressed, shows the face unpressed and answers whether the release
    // is over the face; false when it was not pressed.
    bool release(const ElementMouseEvent& event, ElementPoint origin, ElementWindow* window, Element* owner);

    int bevel = 0;    // width of the sloped edges, pixels
    int inset = 0;    // distance of the bevel from the face's outer edge
    int margin = 0;   // band inside the face, each side, that is no hit
    int width = 0;
    int height = 0;
    int ascent = 0;   // the owner's baseline offset
    bool pressed = false;
};

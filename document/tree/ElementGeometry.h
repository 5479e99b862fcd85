#pragma once
// Points, rectangles, extents and mouse events as the element tree sees them: document pixels
// unless a name says window.

struct ElementPoint {
    int x = 0;
    int y = 0;
};

struct ElementRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    int right() const { return x + width; }     // one past the last column
    int bottom() const { return y + height; }   // one past the last row
};

struct ElementExtent {
    int width = 0;
    int height = 0;
};

// A mouse event as elements see it: document point, click count, buttons (1 left, 4 right),
// and whether Shift and Control were held.
// What the mouse did: Element::mouseEvent's action.
enum class ElementMouseAction { Down, Up, Drag, Move };

struct ElementMouseEvent {
    int x = 0;
    int y = 0;
    int clicks = 1;
    int buttons = 1;
    bool shift = false;
    bool control = false;
};

#pragma once
// KWindowMouse: the mouse of one worksheet window: presses, moves and releases with selection
// tracking and its auto-scroll step, the element that captured the mouse, the pointer an element
// shows over the window, and an element's context menu.
//
// A press on the marked selection drags it (KWindowTransfer::startDrag); a press elsewhere puts
// the caret at the point and starts tracking a selection, which scrolls the window while the
// mouse is outside it.  The context menu runs the chosen item inside the undo group "Popup Menu
// Command" and under the window's guard: an error in the item is reported, the group is closed
// on every path, and the next edit is an undo step of its own.
//
// Ownership: the window owns its mouse part, which holds the window's reference (as the
// KWindowHost every part reaches it through) and the state of the present press.  Nothing shared
// names a destroyed window: the window stops tracking before it goes, which clears the drag-scroll
// timer's window.

#include "document/tree/ElementGeometry.h"
#include "platform/gui/base/geometry.h"

class Element;
class KScrolledDocWindow;
class KWindowHost;
class KWindowTransfer;
class MouseEvent;

class KWindowMouse {
public:
    // The auto-scroll step of a selection drag.
    static constexpr unsigned kDragScrollMs = 100;

    explicit KWindowMouse(KWindowHost& window) : w_(window) {}
    KWindowMouse(const KWindowMouse&) = delete;
    KWindowMouse& operator=(const KWindowMouse&) = delete;

    void buttonDown(const MouseEvent& e);
    void move(const MouseEvent& e);
    void buttonUp(const MouseEvent& e);
    // The auto-scroll step (the drag-scroll timer calls it).
    void dragScrollStep();
    // The window the drag-scroll timer works for (null when none).
    static KScrolledDocWindow* dragWindow();
    // Ends a selection drag: the timer stops and the mouse is released.
    void stopTracking();
    // The window point in document pixels (32-bit: a long worksheet's points stay apart).
    ElementPoint documentPoint(Point windowPoint) const;

    // Runs the element's context menu at the mouse; the chosen item in one undo group.
    bool contextMenu(const MouseEvent& e, Element* element, ElementPoint point);
    bool inPopup() const { return inPopup_; }

    // The element captured by the mouse; an element that goes lets go of it.
    Element* capturedElement() const { return captured_; }
    void capture(Element* element) { captured_ = element; }
    void forget(const Element* element) {
        if (captured_ == element) captured_ = nullptr;
    }
    // The selecting and tracking flags.
    bool selecting() const { return selecting_; }
    void setSelecting(bool on) { selecting_ = on; }
    bool tracking() const { return tracking_; }
    // An element asked for its pointer during the present move.
    void pointerAsked() { pointerAsked_ = true; }

private:
    void startSelectionTracking();
    // A move with no button tracking: the element under the pointer may set its pointer.
    void hoverAt(const MouseEvent& e);

    KWindowHost& w_;
    Element* captured_ = nullptr;
    bool tracking_ = false;
    bool selecting_ = false;
    Point lastMouse_{0, 0};
    bool inPopup_ = false;
    bool elementPointer_ = false;   // an element's pointer is shown over the window
    bool pointerAsked_ = false;     // an element asked for its pointer during this move
};

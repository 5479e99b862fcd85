// WindowRegion: the child window kept over the element's place.
#include "document/elements/object/WindowRegion.h"

#include "document/tree/ElementHandlers.h"
#include "document/tree/ElementTree.h"

#include <algorithm>

WindowRegion::WindowRegion() : ObjectElement(HANDLE_SIZE, MIN_SIZE, MIN_SIZE) {}

WindowRegion::WindowRegion(const WindowRegion& other) : ObjectElement(other) {}

// Going through setChildWindow, and not leaving the pointer to delete itself, is what takes a held
// window out of the liveChildWindows_ count.
WindowRegion::~WindowRegion() { setChildWindow(nullptr); }

ElementExtent WindowRegion::innerSize() const {
    // The border and one more pixel on both sides: border 3 gives an inset of 8, so 100 x 50
    // becomes 92 x 42, and a width of 5 becomes 0.
    const int inset = 2 * borderWidth() + 2;
    return {std::max(0, width - inset), std::max(0, height - inset)};
}

void WindowRegion::setChildWindow(std::unique_ptr<ChildWindow> window) {
    // Must come before the assignment, while childWindow_ is still the old one: none to window
    // counts +1, window to window 0, window to none -1.
    liveChildWindows_ += (window != nullptr) - (childWindow_ != nullptr);
    childWindow_ = std::move(window);
    if (!childWindow_) return;
    ElementExtent inner = innerSize();
    childWindow_->setSize(inner.width, inner.height);
}

void WindowRegion::busyChanged(bool busy) {
    if (childWindow_) childWindow_->setBusyPointer(busy);
}

OutputDevice* WindowRegion::deviceContext() const { return childWindow_ ? childWindow_->deviceContext() : nullptr; }

void WindowRegion::measure(ExtentRecord& out, bool& flows, bool& hasLineBreak) {
    ObjectElement::measure(out, flows, hasLineBreak);
    if (created_) return;
    createChildWindow();
    // Set even when createChildWindow made no window, so later measures don't try again.
    created_ = true;
}

ElementPoint WindowRegion::windowPosition(DocumentView& view, const ElementPoint& origin) const {
    ElementPoint p;
    view.geometry().documentToWindowXY(origin.x, origin.y, p);
    // Half the inset that innerSize takes off; the two must change together or the window sits off
    // centre.
    p.x += borderWidth() + 1;
    p.y += borderWidth() + 1;
    return p;
}

// Needs a child window: it isn't tested here, so each caller does so first.
void WindowRegion::place(const ElementPoint& position) {
    ElementExtent inner = innerSize();
    childWindow_->setPos(position.x, position.y);
    childWindow_->setSize(inner.width, inner.height);
    // During a resize the window is still moved and sized, but a repaint must not bring it back
    // into sight.
    if (!hiddenForResize_) showUnlessCollapsed();
}

void WindowRegion::draw(int x, int y, const ElementRect& clip, ExtentRecord& piece, int part) {
    (void)clip, (void)piece, (void)part;
    DocumentView* view = activeViewOf(*this);
    if (!childWindow_ || !view) return;
    place(windowPosition(*view, {x, y}));
}

void WindowRegion::handleNotice(ElementNotice notice, WalkControl& control) {
    switch (notice) {
    case ElementNotice::PlaceChildWindow:
        if (DocumentView* view = activeViewOf(*this); childWindow_ && view)
            place(windowPosition(*view, absoluteOrigin(*this)));
        return;
    case ElementNotice::RepositionChildWindow:
        followScroll();
        return;
    case ElementNotice::ShowChildWindow:
        // A set flag is only a request: inside a collapsed section the window still ends up
        // hidden.
        if (control.showFlag) showUnlessCollapsed();
        else hideChildWindow();
        return;
    case ElementNotice::SectionCollapsed:
    case ElementNotice::SectionExpanded:
        showUnlessCollapsed();
        return;
    default:
        ObjectElement::handleNotice(notice, control);
        return;
    }
}

// Compares where the child window really is with where the element now puts it. A skipped move
// leaves the window at an old place, but the next call works from the element's origin again, so
// no error adds up.
void WindowRegion::followScroll() {
    ElementWindow* window = worksheetWindowOf(*this);
    DocumentView* view = window ? window->view() : nullptr;
    if (!childWindow_ || !view) return;
    ElementPoint next = windowPosition(*view, absoluteOrigin(*this));
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    childWindow_->getPos(x, y);
    childWindow_->getSize(w, h);
    const int innerHeight = innerSize().height;
    // Out of sight before and after: below the window and moving further down, or above it.
    if (y > view->geometry().viewHeight() && next.y > y) return;
    // The old bottom uses the window's own height, the new one the height place would give it.
    // With height 200, going from y -300 to -250 is skipped (bottoms -100 and -50); going to -150
    // is placed, since its bottom is 50.
    if (y + h < 0 && next.y + innerHeight < 0) return;
    place(next);
}

void WindowRegion::showUnlessCollapsed() {
    if (!childWindow_) return;
    childWindow_->show(!enclosingCollapsedSection(*this));
}

void WindowRegion::hideChildWindow() {
    if (childWindow_) childWindow_->show(false);
}

bool WindowRegion::mouseEvent(ElementMouseAction action, const ElementMouseEvent& event) {
    // An answer of false also ends the event here; only an empty optional passes it on to the
    // base.
    if (std::optional<bool> taken = takeMouseAction(*this, action, event)) return *taken;
    return ObjectElement::mouseEvent(action, event);
}

bool WindowRegion::mouseDown(const ElementMouseEvent& event) {
    // The base comes first because isResizing is asked about the state after this press.
    bool handled = ObjectElement::mouseDown(event);
    if (handled && isResizing()) {
        hiddenForResize_ = true;
        hideChildWindow();
    }
    return handled;
}

bool WindowRegion::mouseUp(const ElementMouseEvent& event) {
    bool handled = ObjectElement::mouseUp(event);
    // Cleared on every release, whether or not a resize ran, so that place may show the window
    // again.
    hiddenForResize_ = false;
    showUnlessCollapsed();
    return handled;
}

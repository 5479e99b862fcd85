#pragma once
// WindowRegion: the base of worksheet elements that show their content in a child window of the
// worksheet window instead of painting it (the plot regions drawn by the 3-D plot library, the
// spreadsheet).  It keeps the child window over the element's place, hides it while the element
// is resized with the mouse or lies inside a collapsed section, and shows it again afterwards.
//
// Fields after the object element's, in order: the child window (owned, null until created),
// created (the child window has been asked for once) and hiddenForResize (a resize by the mouse
// is running).
//
// Geometry.  With border b (ObjectElement::borderWidth) and the displayed size w x h, the child
// window covers the inner rectangle: it sits at the element's origin mapped to window
// coordinates plus (b + 1, b + 1) and measures (w - 2b - 2) x (h - 2b - 2), never below 0.
//
// Visibility.  Shown by draw, by the placing notice and after a resize, unless the element lies
// in a collapsed section (then hidden); hidden while a resize runs; the showing notice shows or
// hides by its flag.
//
// A copy starts without a child window and makes its own at its first measure.  The destructor
// deletes the child window before the object element part goes.

#include <memory>

#include "document/elements/object/ChildWindow.h"
#include "document/elements/object/ObjectElement.h"

class OutputDevice;

class WindowRegion : public ObjectElement {
public:
    static constexpr int HANDLE_SIZE = 5;
    static constexpr int MIN_SIZE = 20;

    WindowRegion();
    WindowRegion(const WindowRegion& other);
    ~WindowRegion() override;

    // Deletes the old child window, keeps the new one (null: none) and sizes it to the inner
    // size.
    void setChildWindow(std::unique_ptr<ChildWindow> window);
    // How many regions of the program hold a child window now: while none does, the documents'
    // walks that place, move or tell child windows have nothing to reach.
    static int liveChildWindows() { return liveChildWindows_; }
    ChildWindow* childWindow() const { return childWindow_.get(); }
    bool created() const { return created_; }
    bool hiddenForResize() const { return hiddenForResize_; }
    // The child window's size for the displayed size and border.
    ElementExtent innerSize() const;

    // Makes the child window (through setChildWindow) when the region can have one; called by
    // the first measure.
    virtual void createChildWindow() = 0;
    // The document's busy state, passed to the child window's busy indicator.
    virtual void busyChanged(bool busy);
    // The device the child window draws on; null without one.
    virtual OutputDevice* deviceContext() const;
    virtual void emptyOperation() {}

    // The element owns a child window (spreadsheets and plots).
    bool ownsWindow() const { return true; }
    // ObjectElement::measure; the first time also createChildWindow.
    void measure(ExtentRecord& out, bool& flows, bool& hasLineBreak) override;
    // Paints nothing: places the child window over the element at (x, y) (document
    // coordinates) on the active view.
    void draw(int x, int y, const ElementRect& clip, ExtentRecord& piece, int part) override;
    bool mouseEvent(ElementMouseAction action, const ElementMouseEvent& event) override;
    // A resize starting hides the child window; its end shows it again.
    bool mouseDown(const ElementMouseEvent& event);
    bool mouseUp(const ElementMouseEvent& event);

    // Notices: the child window is placed over the element, follows a scroll (followScroll),
    // is shown or hidden by the record's `showFlag`, and after a section collapsed or expanded
    // shows unless the element lies in a collapsed section.
    void handleNotice(ElementNotice notice, WalkControl& control) override;

protected:
    // Hidden when the element lies in a collapsed section, else shown.
    void showUnlessCollapsed();
    // After scrolling: the window follows the element, except when it was below the worksheet
    // window and goes lower still, or was above it (bottom negative) and stays above.
    void followScroll();
    void hideChildWindow();

private:
    // The child window's top-left corner for an element origin in document coordinates.
    ElementPoint windowPosition(DocumentView& view, const ElementPoint& origin) const;
    // Moves and sizes the child window, then shows or hides it as draw does.
    void place(const ElementPoint& position);

    std::unique_ptr<ChildWindow> childWindow_;
    static inline int liveChildWindows_ = 0;
    bool created_ = false;
    bool hiddenForResize_ = false;
};

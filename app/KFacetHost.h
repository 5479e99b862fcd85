#pragma once
// KFacetHost: the worksheet window as its facets (KWindowFacets.h: the bars, links, drag and
// embedding requests its elements make) reach it.  The worksheet window implements it; the
// facets hold its reference and never the window's header.
//
// Ownership: nothing here owns anything; every pointer answered is the window's, borrowed for
// one call.

class ElementWindow;
class KScrolledDocWindow;
class KWindowCommands;
class KWindowFrameCalls;
class KWindowTransfer;
class ViewCaret;
class WorksheetDocument;

class KFacetHost {
public:
    // The window as a scrolled document window (its menu bar, focus, frame adaptor, drop and
    // presses, native handle and background).
    virtual KScrolledDocWindow& docWindow() = 0;
    virtual WorksheetDocument* document() const = 0;
    virtual ViewCaret* caret() const = 0;
    // The window's own element-window part, which the facets belong to.
    virtual ElementWindow* elementWindow() const = 0;
    virtual void updateCaretState(bool refresh) = 0;
    // The window's parts the facets hand requests to: the main frame's bars, the links and
    // bookmarks, the drag.
    virtual KWindowFrameCalls& frameCalls() = 0;
    virtual KWindowCommands& commands() = 0;
    virtual KWindowTransfer& transfer() = 0;

protected:
    ~KFacetHost() = default;
};

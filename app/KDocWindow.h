#pragma once
// KDocWindow: a document window, a child of the application window that brings its own menu
// bar and tool bar with it when it becomes active.  It is held by a frame adaptor
// (KFrameAdaptor.h), which it tells about itself at construction, and reaches the main frame
// through KMainFrameInterface.
//
// Invariants:
//  1. Every KDocWindow alive is counted (liveCount); a window whose destructor runs no longer
//     is.
//  2. The destructor hides the window and removes the context bar; when no document window is
//     left the frame returns to menu bar 1020, tool bar 1000 and context bar 0.
//
// Ownership: the adaptor is borrowed (it owns the frame window, whose child list owns this
// window).  closeQuery deletes the window.

#include <cstdint>

#include "app/CommandArgument.h"
#include "document/tree/ContextBar.h"
#include "document/tree/MenuBarId.h"
#include "platform/gui/Window.h"

class Element;
class ElementWindow;
class KFrameAdaptor;
class WorksheetDocument;

class KDocWindow : public Window {
public:

    // A child of the application window (Application::getAppWindow) with the given style; tells
    // the adaptor (may be null) about itself.
    explicit KDocWindow(KFrameAdaptor* adaptor, uint32_t style = 0);
    ~KDocWindow() override;

    // ---- fields, in their order ----
    ContextBar contextBarIndex = k2DPlotContextBar;
    int32_t toolBarId = 1;
    MenuBarId menuBarId = kMenuBarUnset;
    KFrameAdaptor* adaptor = nullptr;   // borrowed; null for a window without a frame

    // Sets the window's size in pixels and answers the size it took.
    virtual Size setSizePixelOut(const Size& size);
    // Remembers the menu bar id; the frame shows it at once when this is the active window.
    virtual void setMenuBarId(MenuBarId id);
    // The frame shows this window's menu bar and tool bar; the check marks of the frame's
    // option items and the balloon help follow the options.
    void activate() override;
    // A menu command; true when handled (the base handles none).
    virtual bool command(CommandId commandId, const CommandArgument& argument = {});
    // The worksheet document the window shows, or null (the base shows none).  The main frame
    // reads the active worksheet's interface settings through it when it closes.
    virtual WorksheetDocument* document() const { return nullptr; }
    // The part the window answers its document's elements through (ElementWindow.h), or null (the
    // base has none).  A followed link reaches another worksheet window's through it.
    virtual ElementWindow* elementWindow() const { return nullptr; }
    // Deletes the window and answers true.
    bool closeQuery() override;

    // Stores the context bar index and tool bar id this window shows.
    void setContextBar(ContextBar index, int toolBar);
    // Shows a context bar through the frame, only when this is the active worksheet window.
    void setContextBarFor(ContextBar index, Element* owner);

    // The number of document windows alive.
    static int liveCount();
    // Whether the window is a document window that has not been destroyed yet.
    static bool isLive(const KDocWindow* window);
};

#pragma once
// WindowEmbedding: the facet of a worksheet window (ElementWindow.h) that a control living
// inside the window asks for: a spreadsheet's grid, an OLE object.  It hands out the native
// window that parents the control and takes the presses and the caret refresh that the control
// passes back (nothing happens here).

#include <cstdint>

#include "document/tree/ElementWindow.h"

class Window;

class WindowEmbedding {
public:
    virtual ~WindowEmbedding() = default;
    // The window's handle for code outside the program (Window::getNativeHandle); null here.
    virtual void* nativeHandle() { return nullptr; }
    // The GUI window that parents the sheet's grid control; null when there is none.
    virtual Window* guiWindow() { return nullptr; }
    // The window's background colour (0x00RRGGBB); false when it has none.
    virtual bool backgroundColour(std::uint32_t& rgb) {
        (void)rgb;
        return false;
    }
    // The caret's state (menus, bars) refreshed after the caret moved to an element.
    virtual void refreshCaretState() {}
    // A left press at a window point, handed to the window's own button-down handler.
    virtual void leftPressAt(int x, int y) { (void)x, (void)y; }
    // A right press at a window point, handed to the window's own button-down handler (which
    // shows the context menu of the element there).
    virtual void rightPressAt(int x, int y) { (void)x, (void)y; }
};

// The window's embedding facet, null for no window or a window without it.
inline WindowEmbedding* embeddingOf(ElementWindow* window) { return window ? window->embedding() : nullptr; }

#pragma once
// WindowProxy: the show, place, size, focus and device operations of a window, over any window
// of the GUI layer, behind the child-window interface of the window regions
// (document/elements/object/ChildWindow.h).  The window is borrowed: the proxy neither owns nor
// deletes it, and its owner keeps it alive while the proxy is used.  A plain window is never
// minimised or maximised, so both state queries answer false.

#include <cstdint>

#include "document/elements/object/ChildWindow.h"

class Window;

class WindowProxy : public ChildWindow {
public:
    explicit WindowProxy(Window* window) : window_(window) {}

    void show(bool visible) override;
    void setPos(int32_t x, int32_t y) override;
    void getPos(int32_t& x, int32_t& y) const override;
    void getSize(int32_t& width, int32_t& height) const override;
    void setSize(int32_t width, int32_t height) override;
    bool isMinimized() const override { return false; }
    bool isMaximized() const override { return false; }
    // The window itself: it draws on its back buffer (null without a window).
    OutputDevice* deviceContext() const override;
    void grabFocus() override;
    bool hasFocus() const override;
    void setBusyPointer(bool busy) override;

    Window* window() const { return window_; }

private:
    Window* window_;   // borrowed; null does nothing
};

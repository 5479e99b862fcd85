#pragma once
// ChildWindow: the abstract interface through which a window region (WindowRegion.h) drives the
// child window that shows its content inside the worksheet window: show and hide, place, size,
// focus, the drawing device and the busy indicator.  The plot regions implement it with a
// WindowProxy over their plot window (app/WindowProxy.h); the spreadsheet with its own control
// wrapper.
//
// Positions are pixels relative to the parent window's output area.  The owner (the region)
// deletes the child window through the virtual destructor.
//
// A destructor and eleven operations, all abstract, in this order.

#include <cstdint>

class OutputDevice;

class ChildWindow {
public:
    virtual ~ChildWindow() = default;
    virtual void show(bool visible) = 0;
    virtual void setPos(std::int32_t x, std::int32_t y) = 0;
    virtual void getPos(std::int32_t& x, std::int32_t& y) const = 0;
    virtual void getSize(std::int32_t& width, std::int32_t& height) const = 0;
    virtual void setSize(std::int32_t width, std::int32_t height) = 0;
    virtual bool isMinimized() const = 0;
    virtual bool isMaximized() const = 0;
    // The device the window draws on (null when it has none).
    virtual OutputDevice* deviceContext() const = 0;
    virtual void grabFocus() = 0;
    virtual bool hasFocus() const = 0;
    // The wait pointer when busy, the normal pointer otherwise.
    virtual void setBusyPointer(bool busy) = 0;
};

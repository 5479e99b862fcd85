#pragma once
// PlotControls: the plot menus and tool boxes of a worksheet window, as the plot elements read
// and set them; the window's plot facet.  An element asks its window for it
// (ElementWindow::plotControls); a window without plot menus answers null, and the element then
// shows nothing.  Like every facet it is borrowed for one call and never kept past it.

#include "document/tree/ElementWindow.h"

class Menu;
class ToolBox;

class PlotControls {
public:
    virtual ~PlotControls() = default;
    // The menu bar of an id (1024 for 2-D plots, 1025 for 3-D), or null.
    virtual Menu* plotMenuBar(int id) {
        (void)id;
        return nullptr;
    }
    // The tool box of plot context bar 1 to 4, or null.
    virtual ToolBox* plotContextTools(int bar) {
        (void)bar;
        return nullptr;
    }
    // An item's text and help text in the pop-up `popup` of the current menu bar.
    virtual void setPlotMenuItem(int popup, int id, const char* text, const char* help) {
        (void)popup, (void)id, (void)text, (void)help;
    }
    // An item of the current menu bar (a pop-up included) enabled or not.
    virtual void enablePlotMenuItem(int id, bool on) { (void)id, (void)on; }
    // The check mark of an item in the pop-up `popup` of the current menu bar.
    virtual void checkPlotMenuItem(int popup, int id, bool on) { (void)popup, (void)id, (void)on; }
    // A button of the plot tool boxes pressed (checked) and enabled or not.
    virtual void setPlotToolButton(int id, bool pressed, bool enabled) { (void)id, (void)pressed, (void)enabled; }
};

// The window's plot facet, null for no window or a window without plot menus.
inline PlotControls* plotControlsOf(ElementWindow* window) { return window ? window->plotControls() : nullptr; }

#pragma once
// PlotControls: the plot menus and tool boxes of a worksheet window, as the plot elements set
// them.  A worksheet window that has them implements this beside its ElementWindow; the
// elements find it by a dynamic cast of their window (none: nothing is shown).

class PlotControls {
public:
    virtual ~PlotControls() = default;
    // An item's text and help text in the pop-up `popup` of the current menu bar.
    virtual void setPlotMenuItem(int popup, int id, const char* text, const char* help) = 0;
    // An item of the current menu bar (a pop-up included) enabled or not.
    virtual void enablePlotMenuItem(int id, bool on) = 0;
    // The check mark of an item in the pop-up `popup` of the current menu bar.
    virtual void checkPlotMenuItem(int popup, int id, bool on) = 0;
    // A button of the plot tool boxes pressed (checked) and enabled or not.
    virtual void setPlotToolButton(int id, bool pressed, bool enabled) = 0;
};

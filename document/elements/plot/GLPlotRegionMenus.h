#pragma once
// GLPlotRegionMenus: what a GL plot region shows outside its window: the check marks and
// dependent items of the plot menu bar and the context menu, the animation items, the buttons
// of the plot context bar's tool box and the context bar's angle and coordinate fields.  The
// region owns one and keeps the selections it shows; the part reads them through the region's
// public accessors and checks each group through the region's checkGroup (which the smart plot
// regions override).
//
// The menus and the tool box are reached through the plot facet of the region's worksheet
// window (PlotControls); without it nothing is shown.

#include "document/tree/ContextBar.h"

class GLPlotRegion;
class Menu;
class PlotControls;
class ToolBox;
struct PlotOptionGroup;

class GLPlotRegionMenus {
public:
    explicit GLPlotRegionMenus(GLPlotRegion& region) : region_(region) {}
    GLPlotRegionMenus(const GLPlotRegionMenus&) = delete;
    GLPlotRegionMenus& operator=(const GLPlotRegionMenus&) = delete;

    // The plot context bar of the region's dimension, its animation bar for an animation.
    ContextBar contextBarIndex() const;
    // The worksheet window's plot facet, the region's plot menu bar and its context bar's tool
    // box (each null without them), and whether the region holds the caret of its active window.
    PlotControls* controls();
    Menu* shownMenuBar();
    ToolBox* shownTools();
    bool holdsCaret();

    // Every group's check marks and tool box buttons, the dependent items and the animation
    // pop-up, on the plot menu bar and the context bar's tool box.
    void refreshMenus();
    // The same in one menu (the menu bar or the context menu, which hold the same pop-ups)
    // and a tool box (each may be null).
    void refreshMenu(Menu* menu, ToolBox* tools);
    // A group's new selection checked on the shown menu bar and tool box (with the dependent
    // items after a style).
    void showChoice(const PlotOptionGroup& group, int id);
    // An item of `menu` (null: none) enabled or greyed.
    static void enableItem(Menu* menu, int id, bool enabled);
    // Takes out of a menu the items the GL regions do not offer, each only when present: 2-D
    // 10500, and 20505 with the item after it in the Axes pop-up; 3-D 15500 with the item
    // before it in the Color pop-up, and 20505 with the item after it in the Axes pop-up.
    void removeUnofferedItems(Menu* menu) const;
    // The animation items of the shown menu bar and tool box, while the region holds the caret.
    void refreshAnimationIfShown();
    // A window first drawing an animation: while the region holds the caret, the tool box's
    // animation buttons show stopped, forward, single cycle.
    void showAnimationStopped();

    // 3-D: the view angles brought into -180..180 and shown in the context bar's angle fields.
    void showAngles();
    // 2-D: a located point, "%3.2f, %3.2f", in the context bar's coordinate field.
    void showPlotCoordinates(double x, double y);

private:
    void refreshDependentItems(Menu* menu, ToolBox* tools);
    void refreshAnimationItems(Menu* menu, ToolBox* tools);

    GLPlotRegion& region_;
};

// The GL plot regions' menus: check marks, dependent items, the animation items, the tool box
// of the plot context bar, the context menu and the context bar's fields (GLPlotRegionMenus.h,
// GLPlotRegion.h).
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "document/elements/plot/GLPlotRegionMenus.h"

#include "document/elements/plot/GLPlotRegion.h"
#include "document/elements/plot/PlotControls.h"
#include "document/tree/ElementEnvironment.h"
#include "document/tree/ViewCaret.h"
#include "platform/gui/Menu.h"
#include "platform/gui/ToolBox.h"

namespace {

// Removes the item when it stands in the menu, with its neighbour (-1 the one before, +1 the
// one after, 0 none).
void removeWithNeighbour(Menu* menu, int id, int neighbour) {
    if (!menu) return;
    // The lookup is by id, so earlier removals that shifted positions do not matter. An absent
    // item also leaves its neighbour alone, so a second pass over the same menu takes nothing
    // more.
    const std::uint16_t pos = menu->getItemPos(static_cast<std::uint16_t>(id));
    if (pos == ITEM_NOTFOUND) return;
    menu->removeItem(pos);
    // The removal moves the following item into pos, so the same position is removed again. With
    // five items and pos 3, four remain and the old item 4 now stands at 3; with pos 4 nothing
    // followed and the count test stops it.
    if (neighbour > 0 && pos < menu->getItemCount()) menu->removeItem(pos);
    // The item before keeps its place. At pos 0 there is none, and pos - 1 cast to 16 bits would
    // become 65535.
    if (neighbour < 0 && pos > 0) menu->removeItem(static_cast<std::uint16_t>(pos - 1));
}

// A tool button of the current state pressed and disabled, the other released and enabled.
void showToolPair(ToolBox* tools, int current, int other) {
    if (!tools) return;
    // Both states of both buttons are written, so the result does not depend on what the pair
    // showed before.
    tools->checkItem(static_cast<std::uint16_t>(current), true);
    tools->enableItem(static_cast<std::uint16_t>(current), false);
    tools->checkItem(static_cast<std::uint16_t>(other), false);
    tools->enableItem(static_cast<std::uint16_t>(other), true);
}

// The menu must not be null here; refreshAnimationItems tests it before calling.
void setItem(Menu* menu, int id, const char* text, const char* help) {
    menu->setItemText(static_cast<std::uint16_t>(id), String(text));
    menu->setHelpText(static_cast<std::uint16_t>(id), String(help));
}

bool isOneOf(int id, std::initializer_list<int> ids) {
    for (int i : ids)
        if (i == id) return true;
    return false;
}

}  // namespace

// More than one frame makes a plot an animation, and a dimension other than 2 counts as 3-D.
// shownTools picks its tool box by this value, so a change in the frame count can change which box
// is updated.
ContextBar GLPlotRegionMenus::contextBarIndex() const {
    const bool animation = region_.frameCount() > 1;
    if (region_.dimension() == 2) return animation ? k2DAnimationContextBar : k2DPlotContextBar;
    return animation ? k3DAnimationContextBar : k3DPlotContextBar;
}

PlotControls* GLPlotRegionMenus::controls() {
    return plotControlsOf(worksheetWindowOf(region_));
}

// Looked up again on each call and never kept, so the result follows the window the region is in
// now; callers must accept null.
Menu* GLPlotRegionMenus::shownMenuBar() {
    PlotControls* access = controls();
    return access ? access->plotMenuBar(region_.menuBarId()) : nullptr;
}

ToolBox* GLPlotRegionMenus::shownTools() {
    PlotControls* access = controls();
    return access ? access->plotContextTools(contextBarIndex()) : nullptr;
}

void GLPlotRegionMenus::enableItem(Menu* menu, int id, bool enabled) {
    if (menu) menu->enableItem(static_cast<std::uint16_t>(id), enabled);
}

// The check marks come from the id passed in, but the dependent items read the style back from the
// region, so the region must already hold the new selection.
void GLPlotRegionMenus::showChoice(const PlotOptionGroup& group, int id) {
    Menu* bar = shownMenuBar();
    ToolBox* tools = shownTools();
    region_.checkGroup(id, group, bar, tools);
    if (group.field == FIELD_STYLE) refreshDependentItems(bar, tools);
}

void GLPlotRegionMenus::refreshDependentItems(Menu* menu, ToolBox* tools) {
    // Without a menu the tool box is left alone too; refreshMenu's own loop has already set the
    // buttons of these groups.
    if (!menu) return;
    const int style = region_.selection(FIELD_STYLE);
    const int dim = region_.dimension();
    // A sub-pop-up enabled or disabled by the style; an enabled one shows its group's choice.
    auto follow = [&](int popup, PlotOptionField field, bool enabled) {
        enableItem(menu, popup, enabled);
        if (!enabled) return;
        // The group is found from the selected id, so a selection belonging to no group leaves the
        // marks as they are.
        if (const PlotOptionGroup* group = plotOptionGroupOf(dim, region_.selection(field)))
            region_.checkGroup(region_.selection(field), *group, menu, tools);
    };
    if (dim == 2) {
        // Points enable only the symbol pop-up, patches without grid enable none of the three, and
        // the other styles enable line style and width.
        const bool lines = style != PLOT_2D_POINT && style != PLOT_2D_PATCH_NO_GRID;
        follow(PLOT_2D_SYMBOL_MENU, FIELD_SYMBOL, style == PLOT_2D_POINT);
        follow(PLOT_2D_LINE_STYLE_MENU, FIELD_LINE_STYLE, lines);
        follow(PLOT_2D_LINE_WIDTH_MENU, FIELD_LINE_WIDTH, lines);
        return;
    }
    const bool lines = style != PLOT_3D_POINT && style != PLOT_3D_PATCH_NO_GRID;
    // Contour styles keep their line settings but have no grid: PLOT_3D_CONTOUR enables line style
    // and width and greys symbol and grid style.
    const bool grid =
        !isOneOf(style, {PLOT_3D_PATCH_NO_GRID, PLOT_3D_PATCH_CONTOUR, PLOT_3D_CONTOUR, PLOT_3D_POINT});
    follow(PLOT_3D_SYMBOL_MENU, FIELD_SYMBOL, style == PLOT_3D_POINT);
    follow(PLOT_3D_LINE_STYLE_MENU, FIELD_LINE_STYLE, lines);
    follow(PLOT_3D_LINE_WIDTH_MENU, FIELD_LINE_WIDTH, lines);
    follow(PLOT_3D_GRID_STYLE_MENU, FIELD_GRID_STYLE, grid);
}

void GLPlotRegionMenus::refreshAnimationItems(Menu* menu, ToolBox* tools) {
    const bool animation = region_.frameCount() > 1;
    enableItem(
        menu,
        itemOf(region_.dimension() == 2 ? CommandId::PlotAnimationMenu2D : CommandId::PlotAnimationMenu3D),
        animation);
    // A plot of one frame only has its animation entry greyed; item texts and buttons stay as they
    // were.
    if (!animation) return;
    const PlotChildWindow* window = region_.plotWindow();
    // Without a plot window the flags fall back to stopped, forward and single cycle, the same
    // state showAnimationStopped sets.
    const bool playing = window && window->animationPlaying();
    const bool forward = !window || window->animationForward();
    const bool continuous = window && window->animationContinuous();
    if (menu) {
        // Each of these three items is a toggle with one id, and its text names what choosing it
        // will do, not the present state: a playing animation reads Stop, a forward one Backward.
        if (playing) setItem(menu, itemOf(CommandId::AnimationPlayStop), "S~top", "Stop the animation.");
        else setItem(menu, itemOf(CommandId::AnimationPlayStop), "P~lay", "Play the animation.");
        if (forward) setItem(menu, itemOf(CommandId::AnimationDirection), "~Backward", "Set animation-direction to be backward.");
        else setItem(menu, itemOf(CommandId::AnimationDirection), "~Forward", "Set animation-direction to be forward.");
        if (continuous) setItem(menu, itemOf(CommandId::AnimationCycle), "~Single ~cycle", "Set animation to run in single-cycle mode.");
        else setItem(menu, itemOf(CommandId::AnimationCycle), "~Continuous", "Set animation to run in continuous-cycle mode.");
    }
    // The tool box has a button for each state instead. While playing, the play button is pressed
    // and disabled and only the stop button can be clicked.
    showToolPair(tools, playing ? itemOf(CommandId::AnimationPlay) : itemOf(CommandId::AnimationStop), playing ? itemOf(CommandId::AnimationStop) : itemOf(CommandId::AnimationPlay));
    showToolPair(tools, forward ? itemOf(CommandId::AnimationForward) : itemOf(CommandId::AnimationBackward), forward ? itemOf(CommandId::AnimationBackward) : itemOf(CommandId::AnimationForward));
    showToolPair(tools, continuous ? itemOf(CommandId::AnimationContinuous) : itemOf(CommandId::AnimationSingle), continuous ? itemOf(CommandId::AnimationSingle) : itemOf(CommandId::AnimationContinuous));
}

void GLPlotRegionMenus::refreshMenu(Menu* menu, ToolBox* tools) {
    int count = 0;
    const PlotOptionGroup* groups = plotOptionGroups(region_.dimension(), count);
    // The colour group is passed over, so its marks are not touched here.
    for (int i = 0; i < count; ++i)
        if (groups[i].field != FIELD_COLOUR) region_.checkGroup(region_.selection(groups[i].field), groups[i], menu, tools);
    refreshDependentItems(menu, tools);
    refreshAnimationItems(menu, tools);
}

void GLPlotRegionMenus::refreshMenus() { refreshMenu(shownMenuBar(), shownTools()); }

bool GLPlotRegionMenus::holdsCaret() {
    ViewCaret* caret = activeCaretOf(region_);
    return caret && caret->element() == &region_;
}

void GLPlotRegionMenus::refreshAnimationIfShown() {
    if (holdsCaret()) refreshAnimationItems(shownMenuBar(), shownTools());
}

void GLPlotRegionMenus::showAnimationStopped() {
    // The tool box shows the animation of the region holding the caret: another region's
    // first drawing leaves it alone.
    if (!holdsCaret()) return;
    // Only the buttons are set, without asking the plot window for its flags; the menu texts are
    // left to refreshAnimationItems.
    ToolBox* tools = shownTools();
    showToolPair(tools, itemOf(CommandId::AnimationStop), itemOf(CommandId::AnimationPlay));
    showToolPair(tools, itemOf(CommandId::AnimationForward), itemOf(CommandId::AnimationBackward));
    showToolPair(tools, itemOf(CommandId::AnimationSingle), itemOf(CommandId::AnimationContinuous));
}

void GLPlotRegionMenus::removeUnofferedItems(Menu* menu) const {
    if (!menu) return;
    if (region_.dimension() == 2) {
        removeWithNeighbour(menu, PLOT_2D_COLOUR_ENTRY, 0);
        removeWithNeighbour(menu->getPopupMenu(PLOT_2D_AXES_MENU), PLOT_AXES_RANGES, +1);
    } else {
        removeWithNeighbour(menu->getPopupMenu(PLOT_3D_COLOUR_MENU), PLOT_3D_COLOUR_ENTRY, -1);
        removeWithNeighbour(menu->getPopupMenu(PLOT_3D_AXES_MENU), PLOT_AXES_RANGES, +1);
    }
}

void GLPlotRegionMenus::showAngles() {
    // The angles are normalized before the tests below, so they are brought into range even when
    // no field can show them.
    region_.normalizeAngles();
    const PlotRecord* plot = region_.plot();
    if (!plot || !plot->options.orientation) return;
    if (WindowBars* bars = barsOf(worksheetWindowOf(region_)))
        bars->showPlotAngles(region_.firstAngle(), region_.secondAngle());
}

void GLPlotRegionMenus::showPlotCoordinates(double x, double y) {
    char text[96];
    // 1.5 and -20.456 give "1.50, -20.46". Very large values can need hundreds of digits; snprintf
    // then cuts the text to 95 characters and still ends it.
    std::snprintf(text, sizeof text, "%3.2f, %3.2f", x, y);
    if (WindowBars* bars = barsOf(worksheetWindowOf(region_))) bars->showPlotCoordinates(text);
}

// ---- the region's own menu entry points ---------------------------------------------------------


void GLPlotRegion::checkGroup(int selected, const PlotOptionGroup& group, Menu* menu, ToolBox* tools) {
    // The pop-up stays null without a menu or when the group names none; then only the tool box is
    // updated.
    Menu* popup = menu && group.popup ? menu->getPopupMenu(static_cast<std::uint16_t>(group.popup)) : nullptr;
    if (popup && group.subPopup) popup = popup->getPopupMenu(static_cast<std::uint16_t>(group.subPopup));
    // Every id of the group is visited, which clears the previous choice. A selected id outside
    // the group leaves all its menu items unchecked.
    for (int i = 0; i < group.count; ++i) {
        const auto id = static_cast<std::uint16_t>(group.ids[i]);
        if (popup) popup->checkItem(id, group.ids[i] == selected);
        if (tools) tools->checkItem(id, false);
    }
    if (!tools) return;
    // Pressed only after the loop has released the whole group, because the button may differ from
    // the selection: the default 3-D style presses the hidden-line button, while the menu checks
    // the default itself.
    tools->checkItem(
        static_cast<std::uint16_t>(selected == PLOT_3D_STYLE_DEFAULT ? PLOT_3D_HIDDEN_LINE : selected), true);
    // Scaling has one more button, a toggle, which is down for constrained scaling in either
    // dimension and up otherwise.
    if (group.field == FIELD_SCALING)
        tools->checkItem(itemOf(CommandId::PlotScalingToggle),
                         selected == PLOT_2D_CONSTRAINED || selected == PLOT_3D_CONSTRAINED);
}

void GLPlotRegion::choose(const PlotOptionGroup& group, int id) {
    // The selection is stored first, since showChoice reads the style back to set the dependent
    // items.
    select(group, id);
    menus_.showChoice(group, id);
}

void GLPlotRegion::prepareMenu(Menu* menu, int value) {
    (void)value;
    if (!menu) return;
    removeWithNeighbour(menu, itemOf(CommandId::PlotRedraw), 0);
    if (plot_) {
        readOptions();
        // The null tool box keeps the context bar unchanged while a menu is being prepared.
        menus_.refreshMenu(menu, nullptr);
    }
    // Done outside the test for a plot, so the items go even when there is none.
    menus_.removeUnofferedItems(menu);
}

void GLPlotRegion::viewChanged() {
    if (dimension() == 3) menus_.showAngles();
}

void GLPlotRegion::plotCoordinates(double x, double y) {
    if (dimension() == 2) menus_.showPlotCoordinates(x, y);
}

void GLPlotRegion::animationAvailable() { menus_.showAnimationStopped(); }

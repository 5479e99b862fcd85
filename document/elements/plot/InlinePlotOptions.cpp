// The inline plot element's option items: what each menu item sets, the stored ids and the check
// marks and buttons that show them; the element's context menu (InlinePlotOptions.h).
#include "document/elements/plot/InlinePlotOptions.h"

#include "document/elements/plot/InlinePlotElement.h"
#include "document/elements/plot/PlotControls.h"
#include "document/elements/plot/PlotData.h"
#include "document/elements/plot/PlotMenuItem.h"
#include "document/tree/ElementMenuCache.h"
#include "platform/gui/Menu.h"

namespace {

// The option groups, in the order of the element's stored ids.
enum OptionGroup : int {
    // These values index the stored ids, the pop-up tables of shownPopup and the value list of
    // shownId, and showInMenus and checkInMenu loop from the first to the last. A new or moved
    // group needs the same change in each of these places and in kGroupCount, and it shifts the
    // ids written with the element's record.
    GROUP_STYLE, GROUP_LINE_STYLE, GROUP_SYMBOL, GROUP_THICKNESS, GROUP_GRID, GROUP_COLOUR, GROUP_LIGHTING,
    GROUP_AXES, GROUP_PROJECTION, GROUP_SCALING
};

// What a menu item stands for: the group, the pop-up of the menu bar holding the group, the
// value stored (the projection kind for projections, with `parameter`), and the redraw bit.
struct OptionItem {
    // Looked up together with the dimension by optionItem. The chosen id is kept as 16 bits in the
    // element's stored ids, so it has to fit a signed 16-bit number.
    int id;
    int dimension;   // 2, 3, or 0 for both
    OptionGroup group;
    // 0 in the column of a dimension that has no such item. Axes items serve both dimensions and
    // fill both columns.
    int popup2d, popup3d;
    int value;
    // Read for projections only, where it becomes the option `r`. Other groups leave it 0.
    double parameter;
};

// Separate bits, so a caller can combine them. choose() answers one of them per item.
constexpr int kDrawingBit = 0x04, kColourBit = 0x01, kAxesBit = 0x02, kViewBit = 0x08;

// Within one group and dimension each value occurs once, so shownId can turn a stored value back
// into its item. Projections are the exception: near, medium and far perspective all have value 2
// and differ only in the parameter, 0.1, 0.5 or 1.0. A new item whose value repeats an earlier one
// of its group and dimension would never be found by value.
constexpr OptionItem kOptionItems[] = {
    {PLOT_2D_LINE, 2, GROUP_STYLE, PLOT_2D_STYLE_MENU, 0, 6, 0},
    {PLOT_2D_POINT, 2, GROUP_STYLE, PLOT_2D_STYLE_MENU, 0, 5, 0},
    {PLOT_2D_PATCH, 2, GROUP_STYLE, PLOT_2D_STYLE_MENU, 0, 2, 0},
    {PLOT_2D_PATCH_NO_GRID, 2, GROUP_STYLE, PLOT_2D_STYLE_MENU, 0, 3, 0},
    {PLOT_2D_SYMBOL_CROSS, 2, GROUP_SYMBOL, PLOT_2D_STYLE_MENU, 0, 1, 0},
    {PLOT_2D_SYMBOL_DIAMOND, 2, GROUP_SYMBOL, PLOT_2D_STYLE_MENU, 0, 2, 0},
    {PLOT_2D_SYMBOL_POINT, 2, GROUP_SYMBOL, PLOT_2D_STYLE_MENU, 0, 5, 0},
    {PLOT_2D_SYMBOL_CIRCLE, 2, GROUP_SYMBOL, PLOT_2D_STYLE_MENU, 0, 4, 0},
    {PLOT_2D_SYMBOL_BOX, 2, GROUP_SYMBOL, PLOT_2D_STYLE_MENU, 0, 3, 0},
    {PLOT_2D_SYMBOL_DEFAULT, 2, GROUP_SYMBOL, PLOT_2D_STYLE_MENU, 0, 0, 0},
    {PLOT_2D_LINE_SOLID, 2, GROUP_LINE_STYLE, PLOT_2D_STYLE_MENU, 0, 1, 0},
    {PLOT_2D_LINE_DOT, 2, GROUP_LINE_STYLE, PLOT_2D_STYLE_MENU, 0, 2, 0},
    {PLOT_2D_LINE_DASH, 2, GROUP_LINE_STYLE, PLOT_2D_STYLE_MENU, 0, 3, 0},
    {PLOT_2D_LINE_DASH_DOT, 2, GROUP_LINE_STYLE, PLOT_2D_STYLE_MENU, 0, 4, 0},
    {PLOT_2D_LINE_THIN, 2, GROUP_THICKNESS, PLOT_2D_STYLE_MENU, 0, 1, 0},
    {PLOT_2D_LINE_MEDIUM, 2, GROUP_THICKNESS, PLOT_2D_STYLE_MENU, 0, 2, 0},
    {PLOT_2D_LINE_THICK, 2, GROUP_THICKNESS, PLOT_2D_STYLE_MENU, 0, 3, 0},
    {PLOT_2D_LINE_WIDTH_DEFAULT, 2, GROUP_THICKNESS, PLOT_2D_STYLE_MENU, 0, 0, 0},
    {PLOT_2D_CONSTRAINED, 2, GROUP_SCALING, PLOT_2D_PROJECTION_MENU, 0, 1, 0},
    {PLOT_2D_UNCONSTRAINED, 2, GROUP_SCALING, PLOT_2D_PROJECTION_MENU, 0, 2, 0},
    {PLOT_3D_PATCH, 3, GROUP_STYLE, 0, PLOT_3D_STYLE_MENU, 2, 0},
    {PLOT_3D_PATCH_NO_GRID, 3, GROUP_STYLE, 0, PLOT_3D_STYLE_MENU, 3, 0},
    {PLOT_3D_PATCH_CONTOUR, 3, GROUP_STYLE, 0, PLOT_3D_STYLE_MENU, 4, 0},
    {PLOT_3D_HIDDEN_LINE, 3, GROUP_STYLE, 0, PLOT_3D_STYLE_MENU, 1, 0},
    {PLOT_3D_CONTOUR, 3, GROUP_STYLE, 0, PLOT_3D_STYLE_MENU, 7, 0},
    {PLOT_3D_WIREFRAME, 3, GROUP_STYLE, 0, PLOT_3D_STYLE_MENU, 6, 0},
    {PLOT_3D_POINT, 3, GROUP_STYLE, 0, PLOT_3D_STYLE_MENU, 5, 0},
    {PLOT_3D_SYMBOL_CROSS, 3, GROUP_SYMBOL, 0, PLOT_3D_STYLE_MENU, 1, 0},
    {PLOT_3D_SYMBOL_DIAMOND, 3, GROUP_SYMBOL, 0, PLOT_3D_STYLE_MENU, 2, 0},
    {PLOT_3D_SYMBOL_POINT, 3, GROUP_SYMBOL, 0, PLOT_3D_STYLE_MENU, 5, 0},
    {PLOT_3D_SYMBOL_CIRCLE, 3, GROUP_SYMBOL, 0, PLOT_3D_STYLE_MENU, 4, 0},
    {PLOT_3D_SYMBOL_BOX, 3, GROUP_SYMBOL, 0, PLOT_3D_STYLE_MENU, 3, 0},
    {PLOT_3D_SYMBOL_DEFAULT, 3, GROUP_SYMBOL, 0, PLOT_3D_STYLE_MENU, 0, 0},
    {PLOT_3D_LINE_SOLID, 3, GROUP_LINE_STYLE, 0, PLOT_3D_STYLE_MENU, 1, 0},
    {PLOT_3D_LINE_DOT, 3, GROUP_LINE_STYLE, 0, PLOT_3D_STYLE_MENU, 2, 0},
    {PLOT_3D_LINE_DASH, 3, GROUP_LINE_STYLE, 0, PLOT_3D_STYLE_MENU, 3, 0},
    {PLOT_3D_LINE_DASH_DOT, 3, GROUP_LINE_STYLE, 0, PLOT_3D_STYLE_MENU, 4, 0},
    {PLOT_3D_LINE_THIN, 3, GROUP_THICKNESS, 0, PLOT_3D_STYLE_MENU, 1, 0},
    {PLOT_3D_LINE_MEDIUM, 3, GROUP_THICKNESS, 0, PLOT_3D_STYLE_MENU, 2, 0},
    {PLOT_3D_LINE_THICK, 3, GROUP_THICKNESS, 0, PLOT_3D_STYLE_MENU, 3, 0},
    {PLOT_3D_LINE_WIDTH_DEFAULT, 3, GROUP_THICKNESS, 0, PLOT_3D_STYLE_MENU, 0, 0},
    {PLOT_3D_GRID_TRIANGULAR, 3, GROUP_GRID, 0, PLOT_3D_STYLE_MENU, 1, 0},
    {PLOT_3D_GRID_RECTANGULAR, 3, GROUP_GRID, 0, PLOT_3D_STYLE_MENU, 2, 0},
    {PLOT_SHADING_XYZ, 3, GROUP_COLOUR, 0, PLOT_3D_COLOUR_MENU, 1, 0},
    {PLOT_SHADING_XY, 3, GROUP_COLOUR, 0, PLOT_3D_COLOUR_MENU, 2, 0},
    {PLOT_SHADING_Z, 3, GROUP_COLOUR, 0, PLOT_3D_COLOUR_MENU, 3, 0},
    {PLOT_SHADING_Z_HUE, 3, GROUP_COLOUR, 0, PLOT_3D_COLOUR_MENU, 4, 0},
    {PLOT_SHADING_Z_GRAYSCALE, 3, GROUP_COLOUR, 0, PLOT_3D_COLOUR_MENU, 5, 0},
    {PLOT_SHADING_NONE, 3, GROUP_COLOUR, 0, PLOT_3D_COLOUR_MENU, 9, 0},
    {PLOT_LIGHTING_NONE, 3, GROUP_LIGHTING, 0, PLOT_3D_COLOUR_MENU, 1, 0},
    {PLOT_USER_LIGHTING, 3, GROUP_LIGHTING, 0, PLOT_3D_COLOUR_MENU, 2, 0},
    {PLOT_LIGHT_SCHEME_1, 3, GROUP_LIGHTING, 0, PLOT_3D_COLOUR_MENU, 3, 0},
    {PLOT_LIGHT_SCHEME_2, 3, GROUP_LIGHTING, 0, PLOT_3D_COLOUR_MENU, 4, 0},
    {PLOT_LIGHT_SCHEME_3, 3, GROUP_LIGHTING, 0, PLOT_3D_COLOUR_MENU, 5, 0},
    {PLOT_LIGHT_SCHEME_4, 3, GROUP_LIGHTING, 0, PLOT_3D_COLOUR_MENU, 6, 0},
    {PLOT_NO_PERSPECTIVE, 3, GROUP_PROJECTION, 0, PLOT_3D_PROJECTION_MENU, 1, 1.0},
    {PLOT_NEAR_PERSPECTIVE, 3, GROUP_PROJECTION, 0, PLOT_3D_PROJECTION_MENU, 2, 0.1},
    {PLOT_MEDIUM_PERSPECTIVE, 3, GROUP_PROJECTION, 0, PLOT_3D_PROJECTION_MENU, 2, 0.5},
    {PLOT_FAR_PERSPECTIVE, 3, GROUP_PROJECTION, 0, PLOT_3D_PROJECTION_MENU, 2, 1.0},
    {PLOT_3D_CONSTRAINED, 3, GROUP_SCALING, 0, PLOT_3D_PROJECTION_MENU, 1, 0},
    {PLOT_3D_UNCONSTRAINED, 3, GROUP_SCALING, 0, PLOT_3D_PROJECTION_MENU, 2, 0},
    {PLOT_AXES_BOXED, 0, GROUP_AXES, PLOT_2D_AXES_MENU, PLOT_3D_AXES_MENU, 2, 0},
    {PLOT_AXES_FRAMED, 0, GROUP_AXES, PLOT_2D_AXES_MENU, PLOT_3D_AXES_MENU, 3, 0},
    {PLOT_AXES_NORMAL, 0, GROUP_AXES, PLOT_2D_AXES_MENU, PLOT_3D_AXES_MENU, 4, 0},
    {PLOT_AXES_NONE, 0, GROUP_AXES, PLOT_2D_AXES_MENU, PLOT_3D_AXES_MENU, 1, 0},
};

// Finds the item by id for a plot of this dimension; dimension 0 in the table fits both. An id of
// the other dimension finds nothing: PLOT_2D_LINE asked for with dimension 3 gives null, which
// choose() takes as nothing to do.
const OptionItem* optionItem(int dimension, int id) {
    for (const OptionItem& item : kOptionItems)
        if (item.id == id && (item.dimension == 0 || item.dimension == dimension)) return &item;
    return nullptr;
}

int redrawBit(OptionGroup group) {
    // Colour and lighting share a bit, as do projection and scaling. Style, line style, symbol,
    // thickness and grid fall to the default, the drawing bit, and so would a new group without a
    // case of its own.
    switch (group) {
    case GROUP_COLOUR:
    case GROUP_LIGHTING: return kColourBit;
    case GROUP_AXES: return kAxesBit;
    case GROUP_PROJECTION:
    case GROUP_SCALING: return kViewBit;
    default: return kDrawingBit;
    }
}

}  // namespace

// Works in a fixed order: find the item, change one field in a copy of the plot's options, write
// the copy back, move the marks and buttons from the old id to the new one, then store the new id.
// The caller gets the redraw bit and has to request the redraw itself.
int InlinePlotOptions::choose(int id) {
    PlotRecord* plot = owner_.canvas().plotRecord();
    if (!plot) return 0;
    const int dim = owner_.dimension();
    const int constrained = dim == 3 ? PLOT_3D_CONSTRAINED : PLOT_2D_CONSTRAINED,
              unconstrained = dim == 3 ? PLOT_3D_UNCONSTRAINED : PLOT_2D_UNCONSTRAINED;
    // The options are read whole and written back whole, so the ones the item does not concern
    // keep their values.
    StoredPlotOptions options = storedPlotOptions(*plot);
    // The toggle has no entry in the item table, so it is replaced by a real scaling item before
    // the lookup. Scaling 1 becomes unconstrained; 0 and 2 both become constrained, because an
    // unset scaling counts as unconstrained.
    const bool toggle = commandOfItem(id) == CommandId::PlotScalingToggle;
    // The toggle flips between constrained and unconstrained scaling.
    if (toggle) id = options.scaling == 1 ? unconstrained : constrained;
    const OptionItem* item = optionItem(dim, id);
    if (!item) return 0;   // ids of no group change nothing
    // A reference into the stored ids. It still holds the previous id while the marks and buttons
    // below are changed, and is overwritten only at the end.
    std::int16_t& stored = ids_[item->group];
    // The test is on the stored id, not on the option value. While the group's id is still 0, the
    // first choice goes through even if the plot already has that value.
    if (stored == id) return 0;
    switch (item->group) {
    case GROUP_STYLE: options.style = item->value; break;
    case GROUP_SYMBOL: options.symbol = item->value; break;
    case GROUP_LINE_STYLE: options.lineStyle = item->value; break;
    case GROUP_THICKNESS: options.thickness = item->value; break;
    case GROUP_GRID: options.gridStyle = item->value; break;
    case GROUP_COLOUR: options.colourKind = item->value; break;
    case GROUP_LIGHTING: options.lightModel = item->value; break;
    case GROUP_AXES: options.axesStyle = item->value; break;
    case GROUP_SCALING: options.scaling = item->value; break;
    // Projections set two options. PLOT_MEDIUM_PERSPECTIVE stores projection 2 with r 0.5,
    // PLOT_NO_PERSPECTIVE stores 1 with r 1.0. Without r the three perspectives could not be told
    // apart later.
    case GROUP_PROJECTION:
        options.projection = item->value;
        options.r = item->parameter;
        break;
    }
    applyStoredPlotOptions(plot, options);
    if (item->group == GROUP_PROJECTION) {
        // The canvas orientation has an r of its own, which must follow the option just stored. A
        // canvas without an orientation skips this.
        if (PlotOrientation* o = owner_.canvas().orientation()) o->r = item->parameter;
    }
    const int popup = dim == 3 ? item->popup3d : item->popup2d;
    // Without plot controls only the display is left out. The option is already applied, and the
    // id is still stored below.
    if (auto* controls = plotControlsOf(worksheetWindowOf(owner_))) {
        // Only the item chosen before loses its mark, which keeps one mark per group as long as
        // the stored id matches what the menu shows. A stored id of 0 means there is no mark to
        // take away.
        if (stored) controls->checkPlotMenuItem(popup, stored, false);
        controls->checkPlotMenuItem(popup, id, true);
        // Style and axes items have a tool button each, so the old one is released and the new one
        // pressed. Scaling has a single button, the toggle, which is pressed for constrained and
        // released for unconstrained.
        if (item->group == GROUP_STYLE || item->group == GROUP_AXES) {
            if (stored) controls->setPlotToolButton(stored, false, true);
            controls->setPlotToolButton(id, true, true);
        }
        if (item->group == GROUP_SCALING) controls->setPlotToolButton(itemOf(CommandId::PlotScalingToggle), item->value == 1, true);
    }
    // Has to come after the marks and buttons, which still need the previous id.
    stored = static_cast<std::int16_t>(id);
    return redrawBit(item->group);
}

namespace {

// The pop-up a group's check marks are shown in when the caret arrives.
int shownPopup(int dimension, OptionGroup group) {
    // Indexed by OptionGroup. Grid, colour, lighting and projection are 0 because a 2-D plot has
    // no items for them; callers skip a group whose pop-up is 0.
    static constexpr int popups2d[] = {PLOT_2D_STYLE_MENU,
                                       PLOT_2D_LINE_STYLE_MENU,
                                       PLOT_2D_SYMBOL_MENU,
                                       PLOT_2D_LINE_WIDTH_MENU,
                                       0,
                                       0,
                                       0,
                                       PLOT_2D_AXES_MENU,
                                       0,
                                       PLOT_2D_PROJECTION_MENU};
    // Each group has a pop-up here. Colour and lighting share one, and so do projection and
    // scaling, while line style, symbol, thickness and grid have pop-ups other than the style menu
    // named in the item table.
    static constexpr int popups3d[] = {
        PLOT_3D_STYLE_MENU,      PLOT_3D_LINE_STYLE_MENU, PLOT_3D_SYMBOL_MENU, PLOT_3D_LINE_WIDTH_MENU,
        PLOT_3D_GRID_STYLE_MENU, PLOT_3D_COLOUR_MENU,     PLOT_3D_COLOUR_MENU, PLOT_3D_AXES_MENU,
        PLOT_3D_PROJECTION_MENU, PLOT_3D_PROJECTION_MENU};
    return (dimension == 3 ? popups3d : popups2d)[group];
}

// The item a group's option value reads as (0: none).
int shownId(int dimension, OptionGroup group, const StoredPlotOptions& o) {
    // Handled before the table search, because the perspectives share value 2 and only r separates
    // them. Exact comparison works for 1.0 and 0.5, which a double holds exactly. Any other r,
    // such as 0.1 or 0.7, reads as near perspective.
    if (group == GROUP_PROJECTION) {
        if (o.projection == 1) return PLOT_NO_PERSPECTIVE;
        return o.r == 1.0   ? PLOT_FAR_PERSPECTIVE
               : o.r == 0.5 ? PLOT_MEDIUM_PERSPECTIVE
                            : PLOT_NEAR_PERSPECTIVE;
    }
    // Must stay in the order of OptionGroup. The 0 stands in the projection slot, which is never
    // read because that group has returned above.
    const int values[] = {o.style, o.lineStyle, o.symbol, o.thickness, o.gridStyle,
                          o.colourKind, o.lightModel, o.axesStyle, 0, o.scaling};
    int v = values[group];
    // Values that read as another: no style is a patch, no line style solid, no lighting none,
    // no scaling unconstrained.
    if (v == 0 && group == GROUP_STYLE) v = 2;
    // A 3-D plot with line style 0 is searched with 1 and shows PLOT_3D_LINE_SOLID. Symbol and
    // thickness need no such step, since their default items have the value 0 in the table.
    if (v == 0 && group == GROUP_LINE_STYLE) v = 1;
    if (v == 0 && group == GROUP_LIGHTING) v = 1;
    if (v == 0 && group == GROUP_SCALING) v = 2;
    for (const OptionItem& item : kOptionItems)
        if (item.group == group && (item.dimension == 0 || item.dimension == dimension) && item.value == v)
            return item.id;
    // Reached when no item of this dimension has the value. Axes style 0 gives PLOT_AXES_NONE and
    // colour 0 gives PLOT_SHADING_XYZ. Style 4 on a 2-D plot belongs only to a 3-D item, so it
    // ends at 0 and no item is marked.
    switch (group) {
        case GROUP_SYMBOL:
            return dimension == 2 ? PLOT_2D_SYMBOL_DEFAULT : 0;
        case GROUP_THICKNESS:
            return dimension == 2 ? PLOT_2D_LINE_THICK : PLOT_3D_LINE_THICK;
        case GROUP_AXES:
            return PLOT_AXES_NONE;
        case GROUP_SCALING:
            return dimension == 2 ? PLOT_2D_UNCONSTRAINED : PLOT_3D_UNCONSTRAINED;
        case GROUP_COLOUR:
            return PLOT_SHADING_XYZ;
        default:
            return 0;
    }
}

}  // namespace

// Derives each group's id from the plot's options and overwrites the stored one, so after this
// call choose() compares against what the plot really has.
void InlinePlotOptions::showInMenus() {
    PlotRecord* plot = owner_.canvas().plotRecord();
    if (!plot) return;
    const int dim = owner_.dimension();
    if (dim == 3) owner_.canvas().showOrientation();
    auto* controls = plotControlsOf(worksheetWindowOf(owner_));
    const StoredPlotOptions options = storedPlotOptions(*plot);
    // Every tool box button released first.
    if (controls) {
        // The buttons may still show another plot's state. Releasing has to come before the loop
        // below, which presses the ones that apply; the other way round they would be released
        // again.
        for (const OptionItem& item : kOptionItems)
            if ((item.group == GROUP_STYLE || item.group == GROUP_AXES) && (item.dimension == 0 || item.dimension == dim))
                controls->setPlotToolButton(item.id, false, true);
        controls->setPlotToolButton(itemOf(CommandId::PlotScalingToggle), false, true);
    }
    for (int g = GROUP_STYLE; g <= GROUP_SCALING; ++g) {
        const auto group = static_cast<OptionGroup>(g);
        const int popup = shownPopup(dim, group);
        // A group without a pop-up in this dimension keeps its stored id as it was.
        if (!popup) continue;
        const int shown = shownId(dim, group, options);
        // Stored before the test for controls, so the ids are brought up to date even when there
        // is no window to show them in.
        ids_[group] = static_cast<std::int16_t>(shown);
        if (!controls) continue;
        // Sets or clears the mark of each item of the group, so no earlier mark stays behind. With
        // a shown id of 0 the whole group ends up unmarked.
        for (const OptionItem& item : kOptionItems)
            if (item.group == group && (item.dimension == 0 || item.dimension == dim))
                controls->checkPlotMenuItem(popup, item.id, item.id == shown);
        if (shown && (group == GROUP_STYLE || group == GROUP_AXES)) controls->setPlotToolButton(shown, true, true);
        if (group == GROUP_SCALING) controls->setPlotToolButton(itemOf(CommandId::PlotScalingToggle), options.scaling == 1, true);
    }
    // User lighting only while it is the lighting in use.
    if (controls && dim == 3) controls->enablePlotMenuItem(PLOT_USER_LIGHTING, options.lightModel == 2);
}

// Marks the items in the given menu itself, not through the window's plot controls, and leaves the
// stored ids unchanged. Without a menu or a plot it does nothing.
void InlinePlotOptions::checkInMenu(Menu* menu) const {
    const PlotRecord* plot = owner_.canvas().plotRecord();
    if (!menu || !plot) return;
    const int dim = owner_.dimension();
    const StoredPlotOptions options = storedPlotOptions(*plot);
    for (int g = GROUP_STYLE; g <= GROUP_SCALING; ++g) {
        const auto group = static_cast<OptionGroup>(g);
        if (!shownPopup(dim, group)) continue;
        // The stored ids; a group the menus never showed yet reads as its option.
        const int checked = ids_[group] ? ids_[group] : shownId(dim, group, options);
        // Items outside the shown id are cleared as well, because a kept menu can still carry the
        // marks of the plot it was last opened for.
        for (const OptionItem& item : kOptionItems)
            if (item.group == group && (item.dimension == 0 || item.dimension == dim))
                menu->checkItem(static_cast<std::uint16_t>(item.id), item.id == checked);
    }
}

// ---- the element's context menu -----------------------------------------------------------------

namespace {

// The context menus of 3-D plots are kept in this slot of the element menu cache; 2-D plots use
// the slot of their element kind.
constexpr int kMenuEntry3D = 28;

}  // namespace

int InlinePlotOptions::menuResource() const {
    return itemOf(owner_.dimension() == 3 ? CommandId::PlotContextMenu3D : CommandId::PlotContextMenu2D);
}

// This lookup and keepMenu must choose the slot by the same test. If they differed, a 3-D plot
// could be given the menu built for a 2-D one.
Menu* InlinePlotOptions::keptMenu(const Element& element) const {
    return owner_.dimension() == 3 ? ElementMenuCache::instance().menu(kMenuEntry3D) : ElementContextMenu::keptMenu(element);
}

void InlinePlotOptions::keepMenu(const Element& element, Menu* menu) {
    if (owner_.dimension() == 3) ElementMenuCache::instance().setMenu(kMenuEntry3D, menu);
    else ElementContextMenu::keepMenu(element, menu);
}

void InlinePlotOptions::prepareMenu(Menu* menu, int value) {
    (void)value;
    // Without a plot record the menu is left as it is.
    if (!menu || !owner_.canvas().plotRecord()) return;
    checkInMenu(menu);
    owner_.playback().showInMenu(menu);
    // Set both ways each time: a menu kept from a plot with one frame has to be enabled again for
    // one with several.
    menu->enableItem(itemOf(owner_.dimension() == 3 ? CommandId::PlotAnimationMenu3D : CommandId::PlotAnimationMenu2D), owner_.frames() > 1);
}

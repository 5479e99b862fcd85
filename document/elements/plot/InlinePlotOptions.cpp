// The inline plot element's option items: what each menu item sets, the stored ids and the check
// marks and buttons that show them (InlinePlotOptions.h).
#include "document/elements/plot/InlinePlotOptions.h"

#include "document/elements/plot/InlinePlotElement.h"
#include "document/elements/plot/PlotControls.h"
#include "document/elements/plot/PlotData.h"
#include "platform/gui/Menu.h"

namespace {

// The option groups, in the order of the element's stored ids.
enum OptionGroup : int {
    GROUP_STYLE, GROUP_LINE_STYLE, GROUP_SYMBOL, GROUP_THICKNESS, GROUP_GRID, GROUP_COLOUR, GROUP_LIGHTING,
    GROUP_AXES, GROUP_PROJECTION, GROUP_SCALING
};

// What a menu item stands for: the group, the pop-up of the menu bar holding the group, the
// value stored (the projection kind for projections, with `parameter`), and the redraw bit.
struct OptionItem {
    int id;
    int dimension;   // 2, 3, or 0 for both
    OptionGroup group;
    int popup2d, popup3d;
    int value;
    double parameter;
};

constexpr int kDrawingBit = 0x04, kColourBit = 0x01, kAxesBit = 0x02, kViewBit = 0x08;

constexpr OptionItem kOptionItems[] = {
    {10010, 2, GROUP_STYLE, 10000, 0, 6, 0}, {10020, 2, GROUP_STYLE, 10000, 0, 5, 0},
    {10030, 2, GROUP_STYLE, 10000, 0, 2, 0}, {10040, 2, GROUP_STYLE, 10000, 0, 3, 0},
    {10051, 2, GROUP_SYMBOL, 10000, 0, 1, 0}, {10052, 2, GROUP_SYMBOL, 10000, 0, 2, 0},
    {10053, 2, GROUP_SYMBOL, 10000, 0, 5, 0}, {10054, 2, GROUP_SYMBOL, 10000, 0, 4, 0},
    {10055, 2, GROUP_SYMBOL, 10000, 0, 3, 0}, {10056, 2, GROUP_SYMBOL, 10000, 0, 0, 0},
    {10061, 2, GROUP_LINE_STYLE, 10000, 0, 1, 0}, {10062, 2, GROUP_LINE_STYLE, 10000, 0, 2, 0},
    {10063, 2, GROUP_LINE_STYLE, 10000, 0, 3, 0}, {10064, 2, GROUP_LINE_STYLE, 10000, 0, 4, 0},
    {10071, 2, GROUP_THICKNESS, 10000, 0, 1, 0}, {10072, 2, GROUP_THICKNESS, 10000, 0, 2, 0},
    {10073, 2, GROUP_THICKNESS, 10000, 0, 3, 0}, {10074, 2, GROUP_THICKNESS, 10000, 0, 0, 0},
    {12010, 2, GROUP_SCALING, 12000, 0, 1, 0}, {12020, 2, GROUP_SCALING, 12000, 0, 2, 0},
    {14010, 3, GROUP_STYLE, 0, 14000, 2, 0}, {14020, 3, GROUP_STYLE, 0, 14000, 3, 0},
    {14030, 3, GROUP_STYLE, 0, 14000, 4, 0}, {14040, 3, GROUP_STYLE, 0, 14000, 1, 0},
    {14050, 3, GROUP_STYLE, 0, 14000, 7, 0}, {14060, 3, GROUP_STYLE, 0, 14000, 6, 0},
    {14070, 3, GROUP_STYLE, 0, 14000, 5, 0},
    {14081, 3, GROUP_SYMBOL, 0, 14000, 1, 0}, {14082, 3, GROUP_SYMBOL, 0, 14000, 2, 0},
    {14083, 3, GROUP_SYMBOL, 0, 14000, 5, 0}, {14084, 3, GROUP_SYMBOL, 0, 14000, 4, 0},
    {14085, 3, GROUP_SYMBOL, 0, 14000, 3, 0}, {14086, 3, GROUP_SYMBOL, 0, 14000, 0, 0},
    {14091, 3, GROUP_LINE_STYLE, 0, 14000, 1, 0}, {14092, 3, GROUP_LINE_STYLE, 0, 14000, 2, 0},
    {14093, 3, GROUP_LINE_STYLE, 0, 14000, 3, 0}, {14094, 3, GROUP_LINE_STYLE, 0, 14000, 4, 0},
    {14101, 3, GROUP_THICKNESS, 0, 14000, 1, 0}, {14102, 3, GROUP_THICKNESS, 0, 14000, 2, 0},
    {14103, 3, GROUP_THICKNESS, 0, 14000, 3, 0}, {14104, 3, GROUP_THICKNESS, 0, 14000, 0, 0},
    {14111, 3, GROUP_GRID, 0, 14000, 1, 0}, {14112, 3, GROUP_GRID, 0, 14000, 2, 0},
    {15010, 3, GROUP_COLOUR, 0, 15000, 1, 0}, {15020, 3, GROUP_COLOUR, 0, 15000, 2, 0},
    {15030, 3, GROUP_COLOUR, 0, 15000, 3, 0}, {15040, 3, GROUP_COLOUR, 0, 15000, 4, 0},
    {15050, 3, GROUP_COLOUR, 0, 15000, 5, 0}, {15060, 3, GROUP_COLOUR, 0, 15000, 9, 0},
    {15070, 3, GROUP_LIGHTING, 0, 15000, 1, 0}, {15080, 3, GROUP_LIGHTING, 0, 15000, 2, 0},
    {15090, 3, GROUP_LIGHTING, 0, 15000, 3, 0}, {15100, 3, GROUP_LIGHTING, 0, 15000, 4, 0},
    {15110, 3, GROUP_LIGHTING, 0, 15000, 5, 0}, {15120, 3, GROUP_LIGHTING, 0, 15000, 6, 0},
    {17510, 3, GROUP_PROJECTION, 0, 17500, 1, 1.0}, {17520, 3, GROUP_PROJECTION, 0, 17500, 2, 0.1},
    {17530, 3, GROUP_PROJECTION, 0, 17500, 2, 0.5}, {17540, 3, GROUP_PROJECTION, 0, 17500, 2, 1.0},
    {17550, 3, GROUP_SCALING, 0, 17500, 1, 0}, {17560, 3, GROUP_SCALING, 0, 17500, 2, 0},
    {20510, 0, GROUP_AXES, 11000, 16500, 2, 0}, {20520, 0, GROUP_AXES, 11000, 16500, 3, 0},
    {20530, 0, GROUP_AXES, 11000, 16500, 4, 0}, {20540, 0, GROUP_AXES, 11000, 16500, 1, 0},
};

const OptionItem* optionItem(int dimension, int id) {
    for (const OptionItem& item : kOptionItems)
        if (item.id == id && (item.dimension == 0 || item.dimension == dimension)) return &item;
    return nullptr;
}

int redrawBit(OptionGroup group) {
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

int InlinePlotOptions::choose(int id) {
    PlotRecord* plot = owner_.canvas().plotRecord();
    if (!plot) return 0;
    const int dim = owner_.dimension();
    const int constrained = dim == 3 ? 17550 : 12010, unconstrained = dim == 3 ? 17560 : 12020;
    StoredPlotOptions options = storedPlotOptions(*plot);
    const bool toggle = commandOfItem(id) == CommandId::PlotScalingToggle;
    // The toggle flips between constrained and unconstrained scaling.
    if (toggle) id = options.scaling == 1 ? unconstrained : constrained;
    const OptionItem* item = optionItem(dim, id);
    if (!item) return 0;   // ids of no group change nothing
    std::int16_t& stored = ids_[item->group];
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
    case GROUP_PROJECTION:
        options.projection = item->value;
        options.r = item->parameter;
        break;
    }
    applyStoredPlotOptions(plot, options);
    if (item->group == GROUP_PROJECTION) {
        if (PlotOrientation* o = owner_.canvas().orientation()) o->r = item->parameter;
    }
    const int popup = dim == 3 ? item->popup3d : item->popup2d;
    if (auto* controls = dynamic_cast<PlotControls*>(owner_.worksheetWindow())) {
        if (stored) controls->checkPlotMenuItem(popup, stored, false);
        controls->checkPlotMenuItem(popup, id, true);
        if (item->group == GROUP_STYLE || item->group == GROUP_AXES) {
            if (stored) controls->setPlotToolButton(stored, false, true);
            controls->setPlotToolButton(id, true, true);
        }
        if (item->group == GROUP_SCALING) controls->setPlotToolButton(itemOf(CommandId::PlotScalingToggle), item->value == 1, true);
    }
    stored = static_cast<std::int16_t>(id);
    return redrawBit(item->group);
}

namespace {

// The pop-up a group's check marks are shown in when the caret arrives.
int shownPopup(int dimension, OptionGroup group) {
    static constexpr int popups2d[] = {10000, 10060, 10050, 10070, 0, 0, 0, 11000, 0, 12000};
    static constexpr int popups3d[] = {14000, 14090, 14080, 14100, 14110, 15000, 15000, 16500, 17500, 17500};
    return (dimension == 3 ? popups3d : popups2d)[group];
}

// The item a group's option value reads as (0: none).
int shownId(int dimension, OptionGroup group, const StoredPlotOptions& o) {
    if (group == GROUP_PROJECTION) {
        if (o.projection == 1) return 17510;
        return o.r == 1.0 ? 17540 : o.r == 0.5 ? 17530 : 17520;
    }
    const int values[] = {o.style, o.lineStyle, o.symbol, o.thickness, o.gridStyle,
                          o.colourKind, o.lightModel, o.axesStyle, 0, o.scaling};
    int v = values[group];
    // Values that read as another: no style is a patch, no line style solid, no lighting none,
    // no scaling unconstrained.
    if (v == 0 && group == GROUP_STYLE) v = 2;
    if (v == 0 && group == GROUP_LINE_STYLE) v = 1;
    if (v == 0 && group == GROUP_LIGHTING) v = 1;
    if (v == 0 && group == GROUP_SCALING) v = 2;
    for (const OptionItem& item : kOptionItems)
        if (item.group == group && (item.dimension == 0 || item.dimension == dimension) && item.value == v)
            return item.id;
    switch (group) {
    case GROUP_SYMBOL: return dimension == 2 ? 10056 : 0;
    case GROUP_THICKNESS: return dimension == 2 ? 10073 : 14103;
    case GROUP_AXES: return 20540;
    case GROUP_SCALING: return dimension == 2 ? 12020 : 17560;
    case GROUP_COLOUR: return 15010;
    default: return 0;
    }
}

}  // namespace

void InlinePlotOptions::showInMenus() {
    PlotRecord* plot = owner_.canvas().plotRecord();
    if (!plot) return;
    const int dim = owner_.dimension();
    if (dim == 3) owner_.canvas().showOrientation();
    auto* controls = dynamic_cast<PlotControls*>(owner_.worksheetWindow());
    const StoredPlotOptions options = storedPlotOptions(*plot);
    // Every tool box button released first.
    if (controls) {
        for (const OptionItem& item : kOptionItems)
            if ((item.group == GROUP_STYLE || item.group == GROUP_AXES) && (item.dimension == 0 || item.dimension == dim))
                controls->setPlotToolButton(item.id, false, true);
        controls->setPlotToolButton(itemOf(CommandId::PlotScalingToggle), false, true);
    }
    for (int g = GROUP_STYLE; g <= GROUP_SCALING; ++g) {
        const auto group = static_cast<OptionGroup>(g);
        const int popup = shownPopup(dim, group);
        if (!popup) continue;
        const int shown = shownId(dim, group, options);
        ids_[group] = static_cast<std::int16_t>(shown);
        if (!controls) continue;
        for (const OptionItem& item : kOptionItems)
            if (item.group == group && (item.dimension == 0 || item.dimension == dim))
                controls->checkPlotMenuItem(popup, item.id, item.id == shown);
        if (shown && (group == GROUP_STYLE || group == GROUP_AXES)) controls->setPlotToolButton(shown, true, true);
        if (group == GROUP_SCALING) controls->setPlotToolButton(itemOf(CommandId::PlotScalingToggle), options.scaling == 1, true);
    }
    // User lighting only while it is the lighting in use.
    if (controls && dim == 3) controls->enablePlotMenuItem(15080, options.lightModel == 2);
}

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
        for (const OptionItem& item : kOptionItems)
            if (item.group == group && (item.dimension == 0 || item.dimension == dim))
                menu->checkItem(static_cast<std::uint16_t>(item.id), item.id == checked);
    }
}

// The colour and range entries the smart plot regions add to the plot menus (SmartPlotRegion.h).
#include "platform/gui/Menu.h"

#include "document/elements/plot/SmartPlotRegion.h"

namespace {

// Adds a solid colour submenu and a Ranges entry to the plot menus and keeps the colour check
// marks. A single colour popup is built on first use and shared by the menus it is attached to, so
// its marks have to be set again for the region whose menu is shown. Each addition first looks for
// its own id, which lets addSmartPlotEntries run repeatedly on the same menu without doubling
// entries.
struct ColourEntry {
    int id;
    const char* text;
    const char* help;
};

constexpr ColourEntry kColourEntries[] = {
    {PLOT_COLOUR_BLACK, "~Black", "Color the plot black"},
    {PLOT_COLOUR_BLUE, "~Blue", "Color the plot blue"},
    {PLOT_COLOUR_CYAN, "~Cyan", "Color the plot cyan"},
    {PLOT_COLOUR_GOLD, "~Gold", "Color the plot gold"},
    {PLOT_COLOUR_GREY, "~Gray", "Color the plot gray"},
    {PLOT_COLOUR_GREEN, "~Green", "Color the plot green"},
    {PLOT_COLOUR_ORANGE, "~Orange", "Color the plot orange"},
    {PLOT_COLOUR_RED, "~Red", "Color the plot red"},
    {PLOT_COLOUR_YELLOW, "~Yellow", "Color the plot yellow"},
    {PLOT_COLOUR_DEFAULT, "~Default", "Color the plot with the default color"},
};

constexpr const char* kColourHelp = "Change the solid color of a curve";

// The position is tested first, so a popup is asked for only when the menu holds the item.
Menu* popupOf(Menu& menu, int id) { return menu.getItemPos(static_cast<uint16_t>(id)) == ITEM_NOTFOUND ? nullptr : menu.getPopupMenu(static_cast<uint16_t>(id)); }

}  // namespace

PopupMenu* smartPlotColorMenu() {
    static PopupMenu* menu = nullptr;
    if (!menu) {
        // Nothing here deletes the popup. Deleting it elsewhere would leave this static pointer
        // dangling for later callers.
        menu = new PopupMenu;
        for (const ColourEntry& entry : kColourEntries) {
            menu->insertItem(static_cast<uint16_t>(entry.id), String(entry.text), MIB_CHECKABLE);
            menu->setHelpText(static_cast<uint16_t>(entry.id), String(entry.help));
        }
    }
    return menu;
}

void addSmartPlotEntries(Menu& menu, int dimension) {
    if (dimension == 2) {
        const uint16_t style = menu.getItemPos(PLOT_2D_STYLE_MENU);
        // The new entry goes directly behind the style menu. If that menu is absent or stands
        // first, no colour entry is added.
        if (menu.getItemPos(PLOT_2D_COLOUR_ENTRY) == ITEM_NOTFOUND && style != ITEM_NOTFOUND && style != 0) {
            menu.insertItem(PLOT_2D_COLOUR_ENTRY, String("~Color"), 0, static_cast<uint16_t>(style + 1));
            menu.setHelpText(PLOT_2D_COLOUR_ENTRY, String(kColourHelp));
            menu.setPopupMenu(PLOT_2D_COLOUR_ENTRY, smartPlotColorMenu());
        }
    } else if (Menu* colour = popupOf(menu, PLOT_3D_COLOUR_MENU)) {
        if (colour->getItemPos(PLOT_3D_COLOUR_ENTRY) == ITEM_NOTFOUND) {
            colour->insertSeparator();
            colour->insertItem(PLOT_3D_COLOUR_ENTRY, String("Solid ~Color"));
            colour->setHelpText(PLOT_3D_COLOUR_ENTRY, String(kColourHelp));
            colour->setPopupMenu(PLOT_3D_COLOUR_ENTRY, smartPlotColorMenu());
        }
    }
    if (Menu* axes = popupOf(menu, dimension == 2 ? PLOT_2D_AXES_MENU : PLOT_3D_AXES_MENU)) {
        if (axes->getItemPos(PLOT_AXES_RANGES) == ITEM_NOTFOUND) {
            // Both insertions go to position 0, the separator first, so Ranges ends up above it at
            // the top of the menu.
            axes->insertSeparator(0);
            axes->insertItem(PLOT_AXES_RANGES, String("~Ranges..."), 0, 0);
            axes->setHelpText(PLOT_AXES_RANGES, String("Change the plot axes ranges"));
        }
    }
}

void setSmartPlotColorChecks(Menu& menu, int dimension, bool enabled, int checked) {
    const uint16_t entry = dimension == 2 ? PLOT_2D_COLOUR_ENTRY : PLOT_3D_COLOUR_ENTRY;
    if (menu.getItemPos(entry) != ITEM_NOTFOUND) menu.enableItem(entry, enabled);
    PopupMenu* colours = smartPlotColorMenu();
    // Default is cleared by itself because the loop stops just before its id.
    colours->checkItem(PLOT_COLOUR_DEFAULT, false);
    for (int id = PLOT_COLOUR_FIRST; id < PLOT_COLOUR_DEFAULT; ++id)
        if (colours->getItemPos(static_cast<uint16_t>(id)) != ITEM_NOTFOUND) colours->checkItem(static_cast<uint16_t>(id), false);
    // The popup lists nine colours, fewer than the edit tables know. An id without an entry, such
    // as brown, leaves no colour checked.
    if (colours->getItemPos(static_cast<uint16_t>(checked)) != ITEM_NOTFOUND) colours->checkItem(static_cast<uint16_t>(checked), true);
}

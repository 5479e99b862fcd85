// The colour and range entries the smart plot regions add to the plot menus (SmartPlotRegion.h).
#include "platform/gui/Menu.h"

#include "document/exec/SmartPlotRegion.h"

namespace {

// One line of the colour menu; its id is also the key by which setSmartPlotColorChecks finds the
// line to tick.
struct ColourEntry {
    int id;
    const char* text;
    const char* help;
};

// A selection of the colours in the edit tables under the same ids, plus Default. The label may
// differ from the option text: 21008 shows Gray and is sent as "grey".
constexpr ColourEntry kColourEntries[] = {
    {21002, "~Black", "Color the plot black"},   {21003, "~Blue", "Color the plot blue"},
    {21006, "~Cyan", "Color the plot cyan"},     {21007, "~Gold", "Color the plot gold"},
    {21008, "~Gray", "Color the plot gray"},     {21009, "~Green", "Color the plot green"},
    {21014, "~Orange", "Color the plot orange"}, {21017, "~Red", "Color the plot red"},
    {21024, "~Yellow", "Color the plot yellow"}, {21025, "~Default", "Color the plot with the default color"},
};

constexpr const char* kColourHelp = "Change the solid color of a curve";

// Null when the menu has no such entry, so callers can skip menus that lack the popup.
Menu* popupOf(Menu& menu, int id) { return menu.getItemPos(static_cast<uint16_t>(id)) == ITEM_NOTFOUND ? nullptr : menu.getPopupMenu(static_cast<uint16_t>(id)); }

}  // namespace

// Built at the first call and then kept. The 2-D and 3-D entries share this one menu, and so its
// ticks: they have to be set again for the plot at hand.
PopupMenu* smartPlotColorMenu() {
    static PopupMenu* menu = nullptr;
    if (!menu) {
        menu = new PopupMenu;
        for (const ColourEntry& entry : kColourEntries) {
            menu->insertItem(static_cast<uint16_t>(entry.id), String(entry.text), MIB_CHECKABLE);
            menu->setHelpText(static_cast<uint16_t>(entry.id), String(entry.help));
        }
    }
    return menu;
}

// Can be called repeatedly on the same menu: each entry is added only if its id is not found yet.
void addSmartPlotEntries(Menu& menu, int dimension) {
    if (dimension == 2) {
        const uint16_t style = menu.getItemPos(SMART_STYLE_POPUP_2D);
        // The colour entry goes directly behind the style popup, so without that popup, or with it
        // at position 0, none is added.
        if (menu.getItemPos(SMART_COLOR_ENTRY_2D) == ITEM_NOTFOUND && style != ITEM_NOTFOUND && style != 0) {
            menu.insertItem(SMART_COLOR_ENTRY_2D, String("~Color"), 0, static_cast<uint16_t>(style + 1));
            menu.setHelpText(SMART_COLOR_ENTRY_2D, String(kColourHelp));
            menu.setPopupMenu(SMART_COLOR_ENTRY_2D, smartPlotColorMenu());
        }
    } else if (Menu* colour = popupOf(menu, SMART_COLOR_POPUP_3D)) {
        if (colour->getItemPos(SMART_COLOR_ENTRY_3D) == ITEM_NOTFOUND) {
            colour->insertSeparator();
            colour->insertItem(SMART_COLOR_ENTRY_3D, String("Solid ~Color"));
            colour->setHelpText(SMART_COLOR_ENTRY_3D, String(kColourHelp));
            colour->setPopupMenu(SMART_COLOR_ENTRY_3D, smartPlotColorMenu());
        }
    }
    if (Menu* axes = popupOf(menu, dimension == 2 ? SMART_AXES_POPUP_2D : SMART_AXES_POPUP_3D)) {
        if (axes->getItemPos(SMART_RANGES_ENTRY) == ITEM_NOTFOUND) {
            // Both inserts go to position 0, so the entry pushes the separator down: Ranges comes
            // first, then the separator, then the old entries.
            axes->insertSeparator(0);
            axes->insertItem(SMART_RANGES_ENTRY, String("~Ranges..."), 0, 0);
            axes->setHelpText(SMART_RANGES_ENTRY, String("Change the plot axes ranges"));
        }
    }
}

void setSmartPlotColorChecks(Menu& menu, int dimension, bool enabled, int checked) {
    const uint16_t entry = dimension == 2 ? SMART_COLOR_ENTRY_2D : SMART_COLOR_ENTRY_3D;
    if (menu.getItemPos(entry) != ITEM_NOTFOUND) menu.enableItem(entry, enabled);
    PopupMenu* colours = smartPlotColorMenu();
    // Cleared by itself because the loop below stops before the default id.
    colours->checkItem(PLOT_COLOUR_DEFAULT, false);
    // The menu offers only some of the ids in this range, so each is looked up before its tick is
    // cleared.
    for (int id = PLOT_COLOUR_FIRST; id < PLOT_COLOUR_DEFAULT; ++id)
        if (colours->getItemPos(static_cast<uint16_t>(id)) != ITEM_NOTFOUND) colours->checkItem(static_cast<uint16_t>(id), false);
    // A colour the menu does not offer, such as 21001 (aquamarine), gets no tick.
    if (colours->getItemPos(static_cast<uint16_t>(checked)) != ITEM_NOTFOUND) colours->checkItem(static_cast<uint16_t>(checked), true);
}

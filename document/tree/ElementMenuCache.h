#pragma once
// The context menus built for elements, one per slot, shared by every element of a kind for
// the life of the process: an element's kind is its slot (ElementContextMenu::keptMenu); a class
// may keep a menu of its own in another slot.  The
// program builds a menu on the first right click and keeps it here; at shut-down release()
// hands every menu to the deleter, when one was given, and empties the slots.  The menus are
// GUI objects the document layer only holds; it never deletes one itself.

#include <array>

#include "document/styles/ElementKind.h"

class Menu;

class ElementMenuCache {
public:
    // The one cache of the process.
    static ElementMenuCache& instance();

    // The menu of the slot (0 .. ELEMENT_KIND_COUNT - 1); null for an empty or unknown slot.
    Menu* menu(int slot) const;
    // Keeps the menu in the slot (an unknown slot keeps nothing).
    void setMenu(int slot, Menu* menu);
    // What release() deletes the menus with; null: they are only forgotten.
    void setDeleter(void (*deleter)(Menu*));
    void release();

private:
    ElementMenuCache() = default;
    std::array<Menu*, ELEMENT_KIND_COUNT> menus_ = {};
    void (*deleter_)(Menu*) = nullptr;
};

// The context menus shared by the elements of a kind (ElementMenuCache.h).
#include "document/tree/ElementMenuCache.h"

// Bounds-checks the slot on read and on write, so the array is not indexed outside its range;
// release() nulls each slot after the deleter has run, so a second call finds nothing left to
// delete.
ElementMenuCache& ElementMenuCache::instance() {
    static ElementMenuCache cache;
    return cache;
}

Menu* ElementMenuCache::menu(int slot) const {
    return slot >= 0 && slot < ELEMENT_KIND_COUNT ? menus_[slot] : nullptr;
}

void ElementMenuCache::setMenu(int slot, Menu* menu) {
    if (slot >= 0 && slot < ELEMENT_KIND_COUNT) menus_[slot] = menu;
}

void ElementMenuCache::setDeleter(void (*deleter)(Menu*)) { deleter_ = deleter; }

void ElementMenuCache::release() {
    for (Menu*& menu : menus_) {
        if (menu && deleter_) deleter_(menu);
        menu = nullptr;
    }
}

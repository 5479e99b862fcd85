#pragma once
// ElementContextMenu: an element's context menu as the worksheet window shows it on a right
// click: the menu resource, the built menu kept between showings, the set-up before each
// showing and the entries the element runs itself.  An element that has a menu hands this part
// out (Element::contextMenu); the classes with a menu implement it themselves.

class Element;
class Menu;

class ElementContextMenu {
public:
    // The menu's resource (0: none).
    virtual int menuResource() const { return 0; }
    // The built menu kept for the next showing, and keeping one: by default the menu the
    // element's kind shares in the menu cache (ElementMenuCache.h).
    virtual Menu* keptMenu(const Element& element) const;
    virtual void keepMenu(const Element& element, Menu* menu);
    // Checks and enables the entries before the menu shows (`value`: the click's height in the
    // element).
    virtual void prepareMenu(Menu* menu, int value) { (void)menu, (void)value; }
    // Runs the chosen entry; false when the window's own command of that entry is to run.
    virtual bool runMenuEntry(int entry) { (void)entry; return false; }

protected:
    ~ElementContextMenu() = default;
};

#pragma once
// MathContextMenu: the context menu the kernel builds for a math element's expression, and
// running its entries.  Owned by its MathElement (MathElement::contextMenus()).
//
// Right click: the kernel is asked quietly "print(ContextMenu(arguments));" and its reply
// CONTEXTMENU(title, help, [entries]) is read into the menu after the fixed Copy item and a
// separator.  An entry is [label, help, command] (an item), "<SeparatorLine>" (a separator) or
// a three-argument call (label, help, CONTEXTMENU(...)) opening a submenu.  Choosing an item
// sends the command back with the expressions concerned; the answer replaces the selected part
// in place, or goes into a new execution group as input and is executed at once.
//
// The menu resource (CommandId::MathResultMenu) holds one fixed item, Copy
// (CommandId::CopyPlot); the kernel's entries follow a separator.  The reply crosses the pipes
// from the kernel server, so its reading trusts nothing: anything that does not fit is
// skipped, submenus nest at most kMenuDepthLimit deep and identifiers stop at the largest one
// a menu holds.

#include <string>
#include <vector>

#include "tovu/dag.h"

class Element;
class MathElement;
class Menu;

class MathContextMenu {
public:
    // The kernel's entries take identifiers from here on, across submenus, up to the largest
    // menu identifier; entries beyond it are left out.
    static constexpr int kFirstKernelEntry = 3052;
    static constexpr int kLastMenuId = 65535;
    // Submenus nested deeper than this are not read (the item stays without its submenu).
    static constexpr int kMenuDepthLimit = 16;

    explicit MathContextMenu(MathElement& element) : element_(element) {}
    ~MathContextMenu();
    MathContextMenu(const MathContextMenu&) = delete;
    MathContextMenu& operator=(const MathContextMenu&) = delete;

    // Asks the kernel which entries to offer for the expression (or its selected part, or
    // every wholly marked result) and appends them to the menu.  Asked once while the element
    // stays unmarked.
    void build(Menu* menu);
    // Runs a kernel entry of the last build; false for any other identifier.
    bool run(int id);
    // Forgets the kernel's entries and deletes their submenus; the menu stripped back to its
    // fixed item (and a separator) when kept, else deleted.
    void drop(bool keepMenu);
    // The command texts of the last build, in identifier order (empty for a submenu's item).
    const std::vector<std::string>& commands() const { return commands_; }
    // The element's own context menu, owned from the window's hand-over on.
    Menu* menu() const { return menu_; }
    void adopt(Menu* menu);

private:
    void strip(Menu* menu);
    void readDescription(Menu* menu, const DagWord* description, int depth);
    std::string requestArguments();
    // The group after which a command's answer goes: the last participant's.
    Element* commandGroup();

    MathElement& element_;
    Menu* menu_ = nullptr;
    // The last build: the command texts, the math elements the request covered, every
    // submenu it made (owned), and whether it was built while the element was unmarked.
    std::vector<std::string> commands_;
    std::vector<MathElement*> participants_;
    std::vector<Menu*> submenus_;
    bool builtUnmarked_ = false;
};

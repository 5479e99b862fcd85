#pragma once
// MathContextMenu: the context menu part of a math element (ElementContextMenu): the menu the
// kernel builds for the element's expression, and running its entries.  Owned by its
// MathElement, made at its first use (MathElement::contextMenus()); the element hands it out as
// its context menu.  The element owns its built menu through this part, which keeps it between
// showings and deletes it with the kernel's submenus.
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

#include "document/tree/CommandId.h"
#include "document/tree/ElementContextMenu.h"
#include "tovu/dag.h"

class Element;
class MathElement;
class Menu;

class MathContextMenu : public ElementContextMenu {
public:
    // The kernel's entries take identifiers from here on, across submenus, up to the largest
    // menu identifier; entries beyond it are left out.
    static constexpr int kFirstKernelEntry = 3052;
    static constexpr int kLastMenuId = 65535;
    // Submenus nested deeper than this are not read (the item stays without its submenu).
    static constexpr int kMenuDepthLimit = 16;

    explicit MathContextMenu(MathElement& element) : element_(element) {}
    virtual ~MathContextMenu();
    MathContextMenu(const MathContextMenu&) = delete;
    MathContextMenu& operator=(const MathContextMenu&) = delete;

    int menuResource() const override { return itemOf(CommandId::MathResultMenu); }
    // The element's own context menu, owned from the window's hand-over on (a different menu
    // handed over drops the one kept first).
    Menu* keptMenu(const Element& element) const override;
    void keepMenu(const Element& element, Menu* menu) override;
    // Asks the kernel which entries to offer for the expression (or its selected part, or
    // every wholly marked result) and appends them to the menu.  Asked once while the element
    // stays unmarked.
    void prepareMenu(Menu* menu, int value) override;
    // Runs a kernel entry of the last build; false for any other identifier.
    bool runMenuEntry(int id) override;
    // Forgets the kernel's entries and deletes their submenus.  With keepStripped the kept menu
    // stays, stripped back to its fixed item (and a separator), for the next showing; without,
    // it is deleted.
    virtual void drop(bool keepStripped);
    // The command texts of the last build, in identifier order (empty for a submenu's item).
    const std::vector<std::string>& commands() const { return commands_; }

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

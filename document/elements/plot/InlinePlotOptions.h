#pragma once
// InlinePlotOptions: the option items of an inline plot element's plot menus and tool boxes,
// and the element's context menu, which shows them.  Each item of an option group (style, line
// style, symbol, thickness, grid style, colour scheme, lighting, axes, projection, scaling) sets
// one option of the plot record; the part keeps the id chosen last in each group (written with
// the element's record) and shows the groups as check marks and pressed tool buttons.  The
// element owns one and hands it out as its context menu; the part reaches the plot record, the
// dimension, the frames, the playback and the worksheet window's plot controls through the
// element.

#include <array>
#include <cstdint>

#include "document/tree/ElementContextMenu.h"

class InlinePlotElement;
class Menu;

class InlinePlotOptions : public ElementContextMenu {
public:
    static constexpr int kGroupCount = 10;
    using StoredIds = std::array<std::int16_t, kGroupCount>;

    explicit InlinePlotOptions(InlinePlotElement& owner) : owner_(owner) {}
    InlinePlotOptions(const InlinePlotOptions&) = delete;
    InlinePlotOptions& operator=(const InlinePlotOptions&) = delete;

    // The stored ids of another element's options (a copied element).
    void copyFrom(const InlinePlotOptions& other) { ids_ = other.ids_; }
    // Each group's stored id, in the order of the groups above (0: none yet).
    const StoredIds& storedIds() const { return ids_; }

    // An option item: the plot record's option set, the check marks and buttons moved, the id
    // stored.  Answers the redraw bits of the plot state to request (the drawing, colour, axes
    // or view bit), 0 when nothing changed: no plot, an id of no group, or the id stored
    // already.  The scaling toggle 23500 flips between constrained and unconstrained.
    int choose(int id);
    // The plot menus and tool box show the plot's options (check marks, pressed buttons, the
    // stored ids; a 3-D plot's angle fields first); run when the caret arrives.
    void showInMenus();
    // The check marks of the stored ids in a context menu (a group never shown reads as its
    // option).
    void checkInMenu(Menu* menu) const;

    // ---- the element's context menu ----
    // The 2-D or 3-D plot's pop-up; a 3-D plot's built menu is kept in a slot of its own in the
    // element menu cache, a 2-D plot's in its element kind's.
    int menuResource() const override;
    Menu* keptMenu(const Element& element) const override;
    void keepMenu(const Element& element, Menu* menu) override;
    // The check marks of the stored option ids, the animation texts, the animation entry
    // disabled for a plot of one frame.
    void prepareMenu(Menu* menu, int value) override;

private:
    InlinePlotElement& owner_;
    StoredIds ids_{};
};

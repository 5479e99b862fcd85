// Menus over QMenu (rules in Menu.h).
#include "platform/gui/Menu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMetaType>
#include <QVariant>
#include <QWidget>

#include <map>
#include <stdexcept>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/Resource.h"
#include "platform/gui/Window.h"
#include "platform/gui/gui_test.h"
#include "platform/gui/qt_text.h"
#include "platform/gui/window_private.h"

// Builds menus as a tree in which each Menu wraps one QMenu, the actions carry the ids, and popups
// and parent link a menu to its sub-menus and back. Calls that take an id find their action with
// findAction and then change or read that action. Qt's signals come in through the lambdas
// connected in the constructor, which run the stored Links inside guardedCall. Either end of a
// parent link may be destroyed first, so the destructor unhooks both sides.
struct Menu::Impl {
    QMenu* menu = nullptr;
    Link select, activate, deactivate, highlight;
    uint16_t current = 0;
    // A value can be null: a sub-menu that is destroyed leaves its entry here, emptied, until the
    // item is removed or given another menu.
    std::map<QAction*, Menu*> popups;
    Menu* parent = nullptr;                    // the menu this one is a sub-menu of
    std::vector<std::unique_ptr<Menu>> owned;  // sub-menus built from resources
};

namespace {

// An item's id is its action's data, which the menu and the window list store as a uint: read
// straight from the variant (QVariant::toUInt converts through the meta-type system, for data of
// any other type).
uint16_t idOf(const QAction* a) {
    // Separators answer 0, so callers that must tell one from an item with id 0 test isSeparator
    // themselves.
    if (a->isSeparator()) return 0;
    const QVariant data = a->data();
    if (data.metaType() == QMetaType::fromType<uint>()) return static_cast<uint16_t>(*static_cast<const uint*>(data.constData()));
    return static_cast<uint16_t>(data.toUInt());
}

// Searches depth first in item order, testing an item before the sub-menu it opens. Where an id
// occurs twice, the first one met wins.
QAction* findAction(const Menu::Impl& m, uint16_t id) {
    for (QAction* a : m.menu->actions()) {
        if (!a->isSeparator() && idOf(a) == id) return a;
        auto it = m.popups.find(a);
        if (it != m.popups.end() && it->second)
            if (QAction* sub = findAction(it->second->impl(), id)) return sub;
    }
    return nullptr;
}

// Run again each time the menu is about to show, because balloon help may have been switched since
// the text was set.
void applyHelp(QAction* a) {
    a->setToolTip(Help::isBalloonsEnabled() ? a->statusTip() : QString());
}

}  // namespace

Menu::Menu() : impl_(std::make_unique<Impl>()) {
    gui::ensureApplication();
    impl_->menu = new QMenu;
    // The lambdas hold plain pointers to this Menu and its Impl. Their context object is the
    // QMenu, which the destructor deletes, so the connections end with the menu.
    Impl* m = impl_.get();
    Menu* self = this;
    QObject::connect(m->menu, &QMenu::triggered, m->menu, [m, self](QAction* a) {
        uint16_t id = idOf(a);
        // Id 0 stands for no command, and an item that opens a sub-menu is not a command itself.
        if (id == 0 || m->popups.count(a)) return;
        if (a->property("kelvo-windowlist").isValid()) return;  // the layer's window list
        // Qt also reports a sub-menu's item to the menus that opened it: only the item's own
        // menu dispatches it.
        if (!m->menu->actions().contains(a)) return;
        // A consumed command stops here, before current is set and before a handler is looked for.
        if (Application::callSystemMessageHook(273, id, 0) != 0) return;  // consumed
        // The nearest menu with a select handler, from the item's own menu outwards.
        Menu* target = self;
        while (!target->impl().select.isSet() && target->impl().parent) target = target->impl().parent;
        // The id is stored both in the item's own menu and in the menu whose handler runs, since
        // that handler is called with target and reads getCurItemId there.
        m->current = id;
        target->impl().current = id;
        // The handler runs from a copy of the Link, so it can set another select handler on the
        // menu during the call.
        Link l = target->impl().select;
        gui::guardedCall([&] { l.call(target); });
    });
    QObject::connect(m->menu, &QMenu::aboutToShow, m->menu, [m, self] {
        // Balloon help shows each item's help text as its tool tip while the pointer rests on
        // it; QMenu shows none unless asked to.
        m->menu->setToolTipsVisible(Help::isBalloonsEnabled());
        for (QAction* a : m->menu->actions()) applyHelp(a);
        Link l = m->activate;
        gui::guardedCall([&] { l.call(self); });
    });
    QObject::connect(m->menu, &QMenu::aboutToHide, m->menu, [m, self] {
        Link l = m->deactivate;
        gui::guardedCall([&] { l.call(self); });
        gui::detail::returnFocusAfterMenu();
    });
    QObject::connect(m->menu, &QMenu::hovered, m->menu, [m, self](QAction* a) {
        // Moving over an item already changes getCurItemId, before anything is chosen.
        m->current = idOf(a);
        Link l = m->highlight;
        gui::guardedCall([&] { l.call(self); });
    });
}

namespace {
// Sub-menus nest at most this deep; a resource naming itself (directly or not) stops here.
constexpr int kMaxMenuDepth = 8;

void buildFromResource(Menu& menu, int resId, int depth) {
    const gui::MenuDesc* desc = gui::findMenu(resId);
    if (!desc) throw std::runtime_error("menu resource " + std::to_string(resId) + " not found");
    // The top menu has depth 0, so depths 0 to 7 are built and a ninth level throws. Without this
    // a resource that names itself would recurse until the stack ran out.
    if (depth >= kMaxMenuDepth) throw std::runtime_error("menu resource " + std::to_string(resId) + " nests too deep");
    for (const gui::MenuItemDesc& it : desc->items) {
        if (it.kind == gui::MenuItemDesc::Separator) {
            menu.insertSeparator();
            continue;
        }
        menu.insertItem(static_cast<uint16_t>(it.id), it.text);
        // Help text and sub-menu are attached by searching for the id again, so the ids in a
        // resource must differ for them to land on the item just added.
        if (!it.help.isEmpty()) menu.setHelpText(static_cast<uint16_t>(it.id), it.help);
        if (it.kind == gui::MenuItemDesc::Popup) {
            auto sub = std::make_unique<PopupMenu>();
            buildFromResource(*sub, it.popup, depth + 1);
            menu.setPopupMenu(static_cast<uint16_t>(it.id), sub.get());
            // Moving the unique_ptr does not move the PopupMenu, so the pointer just stored in
            // popups stays valid.
            menu.impl().owned.push_back(std::move(sub));
        }
    }
}
}  // namespace

// Once the delegated Menu() has finished, the object counts as constructed. If building throws,
// ~Menu therefore still runs and frees the QMenu and the sub-menus already owned.
Menu::Menu(const ResId& id) : Menu() { buildFromResource(*this, id.id, 0); }

Menu::~Menu() {
    for (auto& [a, sub] : impl_->popups)
        if (sub && sub->impl_->parent == this) sub->impl_->parent = nullptr;
    if (impl_->parent)
        for (auto& [a, sub] : impl_->parent->impl_->popups)
            if (sub == this) sub = nullptr;
    // The parent links are cut before this point, so the destructors of the owned sub-menus do not
    // reach back into this menu. The QMenu goes last and takes its actions, which are its
    // children, with it.
    impl_->owned.clear();
    delete impl_->menu;
}

QMenu* Menu::qmenu() const { return impl_->menu; }

void Menu::insertItem(uint16_t id, const String& text, uint32_t bits, uint16_t pos) {
    auto* a = new QAction(gui::mnemonicText(text), impl_->menu);
    a->setData(static_cast<uint>(id));
    // Both bits have the same effect. Qt toggles a checkable action when it is triggered, so the
    // tick has already changed when the select handler runs.
    if (bits & (MIB_CHECKABLE | MIB_AUTOCHECK)) a->setCheckable(true);
    QList<QAction*> acts = impl_->menu->actions();
    // A position at or past the end appends, which is how MENU_APPEND works.
    if (pos < acts.size()) impl_->menu->insertAction(acts[pos], a);
    else impl_->menu->addAction(a);
}

void Menu::appendItem(uint16_t id, const String& text, const String& help, Menu* popup) {
    auto* a = new QAction(gui::mnemonicText(text), impl_->menu);
    a->setData(static_cast<uint>(id));
    a->setStatusTip(gui::toQString(help));
    applyHelp(a);
    impl_->menu->addAction(a);
    // The new action is at hand, so the sub-menu lands on it even when its id already occurs
    // earlier in the menu.
    if (popup) {
        a->setMenu(popup->qmenu());
        impl_->popups[a] = popup;
        popup->impl_->parent = this;
    }
}

void Menu::insertSeparator(uint16_t pos) {
    QList<QAction*> acts = impl_->menu->actions();
    if (pos < acts.size()) impl_->menu->insertSeparator(acts[pos]);
    else impl_->menu->addSeparator();
}

void Menu::removeItem(uint16_t pos) {
    QList<QAction*> acts = impl_->menu->actions();
    if (pos >= acts.size()) return;
    QAction* a = acts[pos];
    impl_->menu->removeAction(a);
    // The map is keyed by the action's address, so the entry has to go before the action does.
    impl_->popups.erase(a);
    delete a;
}

void Menu::truncate(uint16_t count) {
    const QList<QAction*> acts = impl_->menu->actions();
    // Runs from the end so that the positions still to come stay valid; with 5 items and a count
    // of 3 it removes 4, then 3. The index is signed, so a count of 0 ends the loop at -1.
    for (qsizetype pos = acts.size() - 1; pos >= count; --pos) {
        QAction* a = acts[pos];
        impl_->menu->removeAction(a);
        impl_->popups.erase(a);
        delete a;
    }
}

uint16_t Menu::getItemCount() const { return static_cast<uint16_t>(impl_->menu->actions().size()); }

uint16_t Menu::getItemId(uint16_t pos) const {
    QList<QAction*> acts = impl_->menu->actions();
    return pos < acts.size() ? idOf(acts[pos]) : 0;
}

// Looks only at this menu's own items and not into sub-menus, unlike the calls that use
// findAction.
uint16_t Menu::getItemPos(uint16_t id) const {
    QList<QAction*> acts = impl_->menu->actions();
    for (qsizetype i = 0; i < acts.size(); ++i)
        if (!acts[i]->isSeparator() && idOf(acts[i]) == id) return static_cast<uint16_t>(i);
    return ITEM_NOTFOUND;
}

void Menu::checkItem(uint16_t id, bool on) {
    if (QAction* a = findAction(*impl_, id)) {
        // Only a checkable action can show a tick. The item stays checkable after on is false, so
        // choosing it later toggles it.
        a->setCheckable(true);
        a->setChecked(on);
    }
}
bool Menu::isItemChecked(uint16_t id) const {
    QAction* a = findAction(*impl_, id);
    return a && a->isChecked();
}
void Menu::enableItem(uint16_t id, bool on) {
    if (QAction* a = findAction(*impl_, id)) a->setEnabled(on);
}
bool Menu::isItemEnabled(uint16_t id) const {
    QAction* a = findAction(*impl_, id);
    return a && a->isEnabled();
}
void Menu::setItemKey(uint16_t id, int keyFunction) {
    QAction* a = findAction(*impl_, id);
    if (!a) return;
    // Shown in the menu, taken only while the menu itself has the keyboard: everywhere else the
    // key travels to the focused window as a key event with its function.
    a->setShortcutContext(Qt::WidgetShortcut);
    a->setShortcuts(gui::detail::keysOfFunction(keyFunction));
}

String Menu::getItemKeyText(uint16_t id) const {
    QAction* a = findAction(*impl_, id);
    if (!a) return String();
    return gui::fromQString(QKeySequence::listToString(a->shortcuts(), QKeySequence::NativeText));
}

void Menu::setItemText(uint16_t id, const String& text) {
    if (QAction* a = findAction(*impl_, id)) a->setText(gui::mnemonicText(text));
}
String Menu::getItemText(uint16_t id) const {
    QAction* a = findAction(*impl_, id);
    if (!a) return String();
    QString t = a->text(), out;
    // Turns Qt's marks back into the program's: "&&" becomes "&" and "&" before another character
    // becomes "~", so "&Save && Quit" reads "~Save & Quit". A lone "&" at the very end is kept as
    // it is.
    for (int i = 0; i < t.size(); ++i) {
        if (t[i] == QLatin1Char('&') && i + 1 < t.size()) {
            out += t[i + 1] == QLatin1Char('&') ? QStringLiteral("&") : QStringLiteral("~") + t[i + 1];
            ++i;
        } else {
            out += t[i];
        }
    }
    return gui::fromQString(out);
}
void Menu::setHelpText(uint16_t id, const String& text) {
    if (QAction* a = findAction(*impl_, id)) {
        a->setStatusTip(gui::toQString(text));
        applyHelp(a);
    }
}
String Menu::getHelpText(uint16_t id) const {
    QAction* a = findAction(*impl_, id);
    return a ? gui::fromQString(a->statusTip()) : String();
}

Menu* Menu::getPopupMenu(uint16_t id) const {
    QAction* a = findAction(*impl_, id);
    if (!a) return nullptr;
    // Only sub-menus recorded in this menu's own map are found, although findAction may have
    // returned an item from deeper down.
    for (const auto& [act, menu] : impl_->popups)
        if (act == a) return menu;
    return nullptr;
}

void Menu::setPopupMenu(uint16_t id, Menu* popup) {
    QAction* a = findAction(*impl_, id);
    if (!a) return;
    auto old = impl_->popups.find(a);
    // The old sub-menu may have been attached to another menu since, so its parent is cleared only
    // if it still points here.
    if (old != impl_->popups.end() && old->second && old->second->impl_->parent == this) old->second->impl_->parent = nullptr;
    a->setMenu(popup ? popup->qmenu() : nullptr);
    if (popup) {
        impl_->popups[a] = popup;
        popup->impl_->parent = this;
    } else {
        impl_->popups.erase(a);
    }
}

void Menu::setSelectHdl(const Link& l) { impl_->select = l; }
void Menu::setActivateHdl(const Link& l) { impl_->activate = l; }
void Menu::setDeactivateHdl(const Link& l) { impl_->deactivate = l; }
void Menu::setHighlightHdl(const Link& l) { impl_->highlight = l; }
uint16_t Menu::getCurItemId() const { return impl_->current; }

void Menu::click(uint16_t id) {
    // Goes through Qt's triggered signal, so the hook and the handler search run just as for a
    // real choice.
    if (QAction* a = findAction(*impl_, id)) a->trigger();
}

uint16_t PopupMenu::execute(Window* window, const Point& pos) {
    if (gui::test::isActive()) {
        gui::test::Step s;
        if (!gui::test::takeStep(s) || s.kind != gui::test::Step::ChooseMenuItem) {
            gui::test::recordFailure("pop-up menu where the script has no menu step");
            return 0;
        }
        uint16_t id = static_cast<uint16_t>(s.answer);
        // An answer of 0 plays the user closing the menu without choosing.
        if (id == 0) return 0;
        QAction* a = findAction(*impl_, id);
        // A disabled item cannot be chosen by hand, so a script that names one counts as a
        // failure.
        if (!a || !a->isEnabled()) {
            gui::test::recordFailure("pop-up menu has no enabled item " + std::to_string(id));
            return 0;
        }
        a->trigger();
        return id;
    }
    QPoint global(pos.x, pos.y);
    // Without a window that has a native handle, the position is taken as a screen position.
    if (window && window->getNativeHandle())
        global = static_cast<QWidget*>(window->getNativeHandle())->mapToGlobal(global);
    // The scope gets a way to end the menu's own event loop: closing the menu makes exec return
    // null, which is answered as 0.
    gui::LoopScope scope(gui::LoopKind::Modal, [m = impl_->menu] { m->close(); });
    QAction* chosen = impl_->menu->exec(global);
    scope.rethrowIfFailed();
    return chosen ? idOf(chosen) : 0;
}

// The main frame's menu bars, tool boxes and status bar, and their handlers (rules in
// KFrameBars.h).
#include "app/KFrameBars.h"

#include <exception>
#include <string>
#include <vector>

#include "app/KFrameParts.h"
#include "app/KMenuKeys.h"
#include "app/KMenuRules.h"
#include "app/KRecentFiles.h"
#include "app/KStatusBar.h"
#include "options/KOptions.h"
#include "platform/gui/Menu.h"
#include "platform/gui/Resource.h"
#include "platform/gui/ToolBox.h"

namespace {

// The palette's template buttons: each gives PaletteTemplate with its text.
constexpr int kFirstTemplateButton = 4051;
// Both ends belong to the range: toolSelected compares with >= and <=, so 4051 and 4795 are
// themselves template buttons.
constexpr int kLastTemplateButton = 4795;

}  // namespace

KFrameBars::KFrameBars(KFrameParts& frame) : frame_(frame) {}

// After release() the slots are null and deleting them does nothing, so the two can run one after
// the other.
KFrameBars::~KFrameBars() {
    for (Menu* m : menuBars_) delete m;
    for (ToolBox* t : toolBoxes_) delete t;
}

void KFrameBars::createStatusBar() { statusBar_ = std::make_unique<KStatusBar>(&frame_.frameWindow()); }

// The frame window and the MDI window list let go of their menus before the bars are deleted, so
// neither is left with a pointer to a dead menu. Each slot is then set to null, which keeps a
// second release or the destructor from deleting twice.
void KFrameBars::release() {
    frame_.frameWindow().setAppMenuBar(nullptr);
    MDI::setWindowListMenu(nullptr);
    for (Menu*& m : menuBars_) {
        delete m;
        m = nullptr;
    }
    for (ToolBox*& t : toolBoxes_) {
        delete t;
        t = nullptr;
    }
    statusBar_.reset();
}

// The slot is the id less the first bar's id: 1022 gives index 2. An id outside the range gives
// null before the array is touched.
Menu* KFrameBars::menuBar(int id) {
    const int index = id - kFirstMenuBar;
    if (index < 0 || index >= kMenuBarCount) return nullptr;
    if (!menuBars_[index]) {
        Menu* bar = nullptr;
        try {
            bar = new Menu(ResId(id));
        } catch (const std::exception&) {
            // The slot stays null after a failure, so the next request for this id tries the
            // resource again.
            return nullptr;
        }
        // The activate, highlight and deactivate handlers belong to each popup; the select
        // handler of the bar sees the items of every popup.
        std::vector<Menu*> popups;
        // A lambda cannot name itself, so it receives itself as the second argument to descend
        // into sub-menus at every depth. A popup is added before its own sub-menus.
        auto collect = [&popups](Menu* m, auto& self) -> void {
            for (uint16_t pos = 0; pos < m->getItemCount(); ++pos)
                if (Menu* sub = m->getPopupMenu(m->getItemId(pos))) {
                    popups.push_back(sub);
                    self(sub, self);
                }
        };
        collect(bar, collect);
        for (Menu* p : popups) {
            p->setActivateHdl(Link(this, &KFrameBars::menuActivated));
            p->setHighlightHdl(Link(this, &KFrameBars::menuHighlighted));
            p->setDeactivateHdl(Link(this, &KFrameBars::menuDeactivated));
        }
        bar->setSelectHdl(Link(this, &KFrameBars::menuSelected));
        showMenuKeys(*bar);
        // The bar is stored last, when its handlers and key texts are in place; later calls return
        // it without installing them again.
        menuBars_[index] = bar;
    }
    return menuBars_[index];
}

void KFrameBars::setMenuBar(MenuBarId id) {
    if (stopped_ || id == currentMenuBar_ || id == kMenuBarUnset) return;
    Menu* bar = menuBar(id);
    if (!bar) return;
    // The id is recorded only once the bar is known to exist. If building failed above, the old
    // bar stays current and the same id can be asked for again.
    currentMenuBar_ = id;
    frame_.frameWindow().setAppMenuBar(bar);
    // The list of open windows moves to the Window popup of the new bar; otherwise it would stay
    // with the bar just taken off.
    MDI::setWindowListMenu(bar->getPopupMenu(itemOf(CommandId::WindowMenu)));
    frame_.frameWindow().resize();
}

// Looks at the bar's own popups first, then one level below them; a menu nested deeper is not
// found. With no current bar (id 0) the answer is null.
Menu* KFrameBars::frameMenu(int menuId) {
    Menu* bar = currentMenuBar_ ? menuBar(currentMenuBar_) : nullptr;
    if (!bar) return nullptr;
    const auto id = static_cast<uint16_t>(menuId);
    if (Menu* popup = bar->getPopupMenu(id)) return popup;
    // A sub-menu of a popup (the View menu's Palettes).
    for (uint16_t pos = 0; pos < bar->getItemCount(); ++pos)
        if (Menu* popup = bar->getPopupMenu(bar->getItemId(pos)))
            if (Menu* sub = popup->getPopupMenu(id)) return sub;
    return nullptr;
}

ToolBox* KFrameBars::toolBox(int id) {
    const int index = id - kFirstToolBox;
    if (index < 0 || index >= kToolBoxCount) return nullptr;
    if (!toolBoxes_[index]) {
        ToolBox* box = nullptr;
        try {
            box = new ToolBox(&frame_.frameWindow(), ResId(id));
        } catch (const std::exception&) {
            return nullptr;
        }
        // The box stays hidden until setToolBox places it, since toolBox() is also called just to
        // reach a box's buttons.
        box->hide();
        adoptToolBox(*box);
        toolBoxes_[index] = box;
    }
    return toolBoxes_[index];
}

void KFrameBars::setToolBox(int id) {
    if (stopped_ || id == currentToolBox_ || id == 1) return;
    ToolBox* previous = shownToolBox();
    // Read before the new box is shown, so that only a box that was really on screen is hidden at
    // the end.
    const bool previousShown = previous && previous->isVisible();
    ToolBox* box = toolBox(id);
    if (box) {
        // Without options loaded the tool bar counts as wanted. When the option is off the box
        // still becomes the current one, only hidden.
        if (!theOptions || theOptions->showToolBar) {
            const Size need = box->calcWindowSize();
            // Only the height comes from the box's own calculation; the width is the frame's, so
            // the box spans it just under the menu bar.
            box->setPosSizePixel(Point(0, frame_.frameWindow().getMenuBarHeight()), Size(frame_.frameWindow().getOutputSizePixel().width, need.height));
            box->show();
        } else {
            box->hide();
        }
    }
    // Unlike setMenuBar, this records the id even when no box exists for it; shownToolBox() then
    // answers null.
    currentToolBox_ = id;
    if (previousShown && id != 0 && previous != box) previous->hide();
    frame_.frameWindow().resize();
}

void KFrameBars::adoptToolBox(ToolBox& box) {
    box.setActivateHdl(Link(this, &KFrameBars::toolActivated));
    box.setDeactivateHdl(Link(this, &KFrameBars::toolDeactivated));
    box.setHighlightHdl(Link(this, &KFrameBars::toolHighlighted));
    box.setSelectHdl(Link(this, &KFrameBars::toolSelected));
}

void KFrameBars::setStatusMessage(const String& text) {
    if (statusBar_) statusBar_->setStatusMessage(text);
}

// ---- menu and tool-box handlers --------------------------------------------------------------------

long KFrameBars::menuActivated(void* menuArg) {
    guardedFrameHandler("command", [&] {
        auto* menu = static_cast<Menu*>(menuArg);
        // Each open popup counts, sub-menus included. Opening a popup and then its sub-menu gives
        // 2; closing the sub-menu gives 1 and the help text stays, closing the popup gives 0 and
        // the status items return.
        ++menuDepth_;
        if (statusBar_) statusBar_->hideItems();
        // Every popup of the menu bar follows the window before one opens (a popup may enable
        // or disable another: the Spreadsheet menu's own item on the bar); a popup of no menu
        // bar (a context menu) is brought up to date by itself.
        frame_.menuRules().refreshMenus();
        frame_.menuRules().updateMenu(menu);
        // The menu to receive the recent files is recognised by its first item being New, not by
        // its id.
        if (menu->getItemCount() > 0 && menu->getItemId(0) == itemOf(CommandId::New)) frame_.recentFiles().rebuildMenu(menu);
        if (statusBar_) statusBar_->setText(menu->getHelpText(menu->getCurItemId()));
    });
    return 0;
}

long KFrameBars::menuHighlighted(void* menuArg) {
    guardedFrameHandler("command", [&] {
        auto* menu = static_cast<Menu*>(menuArg);
        if (statusBar_) statusBar_->setText(menu->getHelpText(menu->getCurItemId()));
    });
    return 0;
}

long KFrameBars::menuSelected(void* menuArg) {
    auto* menu = static_cast<Menu*>(menuArg);
    // The command runs before the focus moves back to the worksheet, so it still sees the focus as
    // the menu left it.
    frame_.frame_command(commandOfItem(menu->getCurItemId()));
    KFrameParts::focusApplicationWindow();
    return 0;
}

long KFrameBars::menuDeactivated(void*) {
    guardedFrameHandler("command", [&] {
        if (--menuDepth_ < 1) {
            // The count is held at 0, so a deactivation without a matching activation cannot leave
            // it negative and upset the next menu's count.
            menuDepth_ = 0;
            if (statusBar_) {
                statusBar_->setText(String());
                statusBar_->showItems();
            }
        }
    });
    return 0;
}

long KFrameBars::toolActivated(void*) {
    guardedFrameHandler("command", [&] {
        // Starts from the plain status items; toolHighlighted then puts a button's help text over
        // them.
        if (statusBar_) {
            statusBar_->setText(String());
            statusBar_->showItems();
        }
    });
    return 0;
}

long KFrameBars::toolDeactivated(void*) {
    // The pointer left the tool box: its button's help text goes and the kernel figures and the
    // free memory show again.
    guardedFrameHandler("command", [&] {
        if (statusBar_) statusBar_->setStatusMessage(String());
    });
    return 0;
}

long KFrameBars::toolHighlighted(void* boxArg) {
    guardedFrameHandler("command", [&] {
        auto* box = static_cast<ToolBox*>(boxArg);
        if (statusBar_) statusBar_->setText(box->getHelpText(box->getCurItemId()));
    });
    return 0;
}

long KFrameBars::toolSelected(void* boxArg) {
    auto* box = static_cast<ToolBox*>(boxArg);
    const uint16_t id = box->getCurItemId();
    // A palette template button gives the template command with its text.
    if (id >= kFirstTemplateButton && id <= kLastTemplateButton) {
        // The local string lives until the command returns, so the argument's text stays valid
        // while the command runs.
        const std::string text = box->getItemText(id).str();
        frame_.frame_command(CommandId::PaletteTemplate, CommandArgument(text));
    } else {
        frame_.frame_command(commandOfItem(id));
    }
    KFrameParts::focusApplicationWindow();
    return 0;
}

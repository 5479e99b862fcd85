// Document windows: menu bar and tool bar switching, the option check marks, the context bar
// and the frame's defaults after the last window.
#include "app/KDocWindow.h"

#include "app/KFrameAdaptor.h"
#include "app/KMainFrameInterface.h"
#include "options/KOptions.h"
#include "platform/gui/Application.h"
#include "platform/gui/Menu.h"

#include <algorithm>
#include <vector>

namespace {

// The document windows alive, oldest first.
std::vector<const KDocWindow*>& liveDocWindows() {
    static std::vector<const KDocWindow*> windows;
    return windows;
}

void checkFrameItem(KMainFrameInterface& frame, CommandId menuId, CommandId itemId, bool on) {
    if (Menu* menu = frame.frameMenu(itemOf(menuId))) menu->checkItem(itemOf(itemId), on);
}

}  // namespace

KDocWindow::KDocWindow(KFrameAdaptor* adaptorIn, uint32_t style)
    : Window(Application::getAppWindow(), style), adaptor(adaptorIn) {
    liveDocWindows().push_back(this);
    // Runs while a derived window is still being built: KDocFrame's setHeldWindow re-parents and
    // sizes this window at once, and the setSizePixelOut it reaches is KDocWindow's own, not an
    // override.
    if (adaptor) adaptor->setHeldWindow(this);
}

KDocWindow::~KDocWindow() {
    // The window leaves the list first, so liveCount below counts only the others: closing one of
    // two gives 1 and keeps the menu and tool bars, closing the last gives 0 and restores the
    // defaults.
    auto& live = liveDocWindows();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    hide();
    KMainFrameInterface* frame = KMainFrameInterface::current();
    if (!frame) return;
    // Removal comes before the defaults; after them it would take away the text bar just set.
    frame->setContextBar(KMainFrameInterface::kRemoveContextBar, nullptr);
    if (liveCount() == 0) {
        frame->setMenuBar(kMenuBarNoDocument);
        frame->setToolBar(KMainFrameInterface::kDefaultToolBar);
        frame->setContextBar(kTextContextBar, nullptr);   // the frame's default bar
    }
}

int KDocWindow::liveCount() { return static_cast<int>(liveDocWindows().size()); }

// Compares addresses without touching the window, so a pointer to a destroyed one may be asked
// about.
bool KDocWindow::isLive(const KDocWindow* window) {
    const auto& live = liveDocWindows();
    return window && std::find(live.begin(), live.end(), window) != live.end();
}

Size KDocWindow::setSizePixelOut(const Size& size) {
    setSizePixel(size);
    return getSizePixel();
}

void KDocWindow::setMenuBarId(MenuBarId id) {
    // Kept even when another window is active: activate shows it later.
    menuBarId = id;
    KMainFrameInterface* frame = KMainFrameInterface::current();
    if (frame && frame->isActiveWorksheetWindow(this)) frame->setMenuBar(id);
}

void KDocWindow::activate() {
    KMainFrameInterface* frame = KMainFrameInterface::current();
    if (!frame) return;
    frame->setMenuBar(menuBarId);
    frame->setToolBar(toolBarId);
    // Without options the bars have switched already, but check marks and balloon help stay as
    // they were.
    const KOptions* options = theOptions;
    if (!options) return;
    checkFrameItem(*frame, CommandId::FileMenu, CommandId::AutoSaveSettings, options->saveOptions);
    checkFrameItem(*frame, CommandId::ViewMenu, CommandId::ToolBar, options->showToolBar);
    checkFrameItem(*frame, CommandId::ViewMenu, CommandId::StatusLine, options->showStatusBar);
    checkFrameItem(*frame, CommandId::ViewMenu, CommandId::ContextBar, options->showContextBar);
    checkFrameItem(*frame, CommandId::HelpMenu, CommandId::BalloonHelp, options->balloonHelp);
    Help::enableBalloons(options->balloonHelp);
}

bool KDocWindow::command(CommandId, const CommandArgument&) { return false; }

// Callers must not touch the window afterwards; KDocFrame::frameCloseRequest sees from the lower
// liveCount that it is gone and skips its own delete.
bool KDocWindow::closeQuery() {
    delete this;
    return true;
}

void KDocWindow::setContextBar(ContextBar index, int toolBar) {
    contextBarIndex = index;
    toolBarId = toolBar;
}

// Nothing is remembered for an inactive window: the request is dropped and contextBarIndex stays
// unchanged.
void KDocWindow::setContextBarFor(ContextBar index, Element* owner) {
    KMainFrameInterface* frame = KMainFrameInterface::current();
    if (frame && frame->isActiveWorksheetWindow(this)) frame->setContextBar(index, owner);
}

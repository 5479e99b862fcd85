// What the menu rules ask of the main frame: its bars, palettes, clipboard and the active
// worksheet window (rules in KFrameMenuHost.h).
#include "app/KFrameMenuHost.h"

#include "app/KContextBar.h"
#include "app/KFrameBars.h"
#include "app/KFrameContextBars.h"
#include "app/KFrameParts.h"
#include "app/KPaletteWindow.h"
#include "app/KProgramServices.h"
#include "app/KStatusBar.h"
#include "app/KWorksheetWindow.h"
#include "options/KOptionsHost.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/ToolBox.h"

// Answers the menu rules by asking the frame's parts anew on each call, so the rules see the
// current bars and windows. The one thing kept here is menuWindow_, a single adapter attached
// again to the active worksheet window at every activeWindow call. A pointer returned earlier
// therefore speaks for whichever window was attached last.
KMenuWindow* KFrameMenuHost::activeWindow() {
    auto* window = activeWorksheetWindow();
    menuWindow_.attach(window);
    return window ? &menuWindow_ : nullptr;
}

Menu* KFrameMenuHost::menuBar() {
    const int id = frame_.bars().currentMenuBar();
    // Id 0 stands for no current menu bar and is never looked up.
    return id ? frame_.bars().menuBar(id) : nullptr;
}

int KFrameMenuHost::menuBarId() const { return frame_.bars().currentMenuBar(); }

ToolBox* KFrameMenuHost::toolBox() { return frame_.bars().shownToolBox(); }

bool KFrameMenuHost::contextBarFieldHasFocus() { return frame_.contextBars().fieldHasFocus(); }

void KFrameMenuHost::enableContextBar(bool on) {
    frame_.contextBars().enableCurrent(on);
}

KMenuTextBar* KFrameMenuHost::textBar() { return frame_.contextBars().textBar(); }

void KFrameMenuHost::setPalettesSpreadsheetMode(bool on) {
    KProgramServices* program = programServices();
    if (!program) return;
    for (int i = 0; i < PALETTE_COUNT; ++i)
        if (auto* palette = dynamic_cast<KPaletteWindow*>(program->paletteWindow(i))) {
            if (on) palette->toolWindowSheetOn();
            else palette->toolWindowSheetOff();
        }
}

bool KFrameMenuHost::isPaletteVisible(int palette) {
    KProgramServices* program = programServices();
    Window* window = program ? program->paletteWindow(palette) : nullptr;
    return window && window->isVisible();
}

bool KFrameMenuHost::clipboardHasText() { return Clipboard::hasFormat(FORMAT_STRING); }

// Gives the pixels a bar takes up now: a status bar 20 high counts as 20 while visible and 0 once
// hidden. An unknown bar number also gives 0. The context bar is fetched with builtBar, since
// bar() would build its controls merely to measure it.
long KFrameMenuHost::visibleBarHeight(int bar) {
    Window* window = nullptr;
    switch (bar) {
    case kToolBoxBar: window = toolBox(); break;
    case kContextBar:   // an unbuilt bar is hidden
        window = frame_.contextBars().builtBar(frame_.contextBars().current());
        break;
    case kStatusBar: window = frame_.bars().statusBar(); break;
    default: break;
    }
    return window && window->isVisible() ? window->getSizePixel().height : 0;
}

// The main frame's menu and command-state members, each handed to the menu rules
// (KMenuRules.h), and what the rules ask of the frame: its bars, palettes, clipboard and the
// active worksheet window.
#include "app/KMainFrame.h"

#include "app/KContextBar.h"
#include "app/KPaletteWindow.h"
#include "app/KWorksheetApp.h"
#include "app/KWorksheetWindow.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/ToolBox.h"

// Connects the frame and its menu rules in both directions. Menu and command-state requests go
// straight to menuRules_, which calls back for the active window, field focus, palettes and bar
// heights. Those answers are read from the live windows at each call, so a single refreshMenus
// pass asks activeWindow several times.
void KMainFrame::updateMenu(Menu* popup) { menuRules_.updateMenu(popup); }

bool KMainFrame::updateCommandState(CommandId commandId) { return menuRules_.updateCommandState(commandId); }

bool KMainFrame::canCutCopy(bool asText, bool cut) { return menuRules_.canCutCopy(asText, cut); }

bool KMainFrame::canPaste(bool asText) { return menuRules_.canPaste(asText); }

void KMainFrame::update_undo_menu(Menu* editMenu) { menuRules_.update_undo_menu(editMenu); }

void KMainFrame::refreshContextBarState() { menuRules_.refreshContextBarState(); }

void KMainFrame::updateTextBar(StyleSet* styleSet, const ParaStyle* paragraphStyle, const CharStyle* characterStyle) {
    menuRules_.updateTextBar(styleSet, paragraphStyle, characterStyle);
}

void KMainFrame::refreshMenus() { menuRules_.refreshMenus(); }

long KMainFrame::barHeights(int flags) { return menuRules_.barHeights(flags); }

// Re-points the one menuWindow_ adapter at every call, with null too, so a pointer from an earlier
// call follows the latest window. The result is null when activeWorksheet() is no
// KWorksheetWindow, which the rules take as no active window.
KMenuWindow* KMainFrame::activeWindow() {
    auto* window = dynamic_cast<KWorksheetWindow*>(activeWorksheet());
    menuWindow_.attach(window);
    return window ? &menuWindow_ : nullptr;
}

void KMainFrame::enableContextBar(bool on) {
    if (KContextBar* bar = contextBar(currentContextBar_)) bar->setEnabled(on);
}

bool KMainFrame::contextBarFieldHasFocus() {
    for (KContextBar* bar : contextBars_)
        if (bar && bar->fieldHasFocus()) return true;
    return false;
}

// Acts on the first focused field found and stops there. False means that no field has the focus
// or that the command is not Cut, Copy or Paste.
bool KMainFrame::contextBarFieldClipboard(CommandId commandId) {
    for (KContextBar* bar : contextBars_) {
        Edit* field = bar ? bar->focusedField() : nullptr;
        if (!field) continue;
        if (commandId == CommandId::Cut) field->cut();
        else if (commandId == CommandId::Copy) field->copy();
        else if (commandId == CommandId::Paste) field->paste();
        else return false;
        return true;
    }
    return false;
}

KMenuTextBar* KMainFrame::textBar() { return textContextBar(); }

void KMainFrame::setPalettesSpreadsheetMode(bool on) {
    KWorksheetApp* app = worksheetApp();
    if (!app) return;
    for (Window* w : {app->symbolPalette, app->expressionPalette, app->matrixPalette})
        if (auto* palette = dynamic_cast<KPaletteWindow*>(w)) {
            if (on) palette->toolWindowSheetOn();
            else palette->toolWindowSheetOff();
        }
}

bool KMainFrame::isPaletteVisible(int palette) {
    KWorksheetApp* app = worksheetApp();
    if (!app) return false;
    Window* const palettes[] = {app->symbolPalette, app->expressionPalette, app->matrixPalette};
    // The range test must come before the indexing: 2 asks the matrix palette, while -1 and 3 give
    // false.
    return palette >= 0 && palette < 3 && palettes[palette] && palettes[palette]->isVisible();
}

bool KMainFrame::clipboardHasText() { return Clipboard::hasFormat(FORMAT_STRING); }

long KMainFrame::visibleBarHeight(int bar) {
    Window* window = nullptr;
    switch (bar) {
    case kToolBoxBar: window = toolBox(); break;
    case kContextBar: window = contextBar(currentContextBar_); break;
    case kStatusBar: window = statusBar_.get(); break;
    default: break;
    }
    // A missing, hidden or unknown bar counts as 0, so barHeights can add the results unchecked: a
    // tool box of 30, a hidden context bar and a status bar of 20 make 50.
    return window && window->isVisible() ? window->getSizePixel().height : 0;
}

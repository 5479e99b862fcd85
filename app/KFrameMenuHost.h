#pragma once
// KFrameMenuHost: what the menu and command-state rules (KMenuRules.h) ask of the main frame:
// its current menu bar and tool box, the context bar, the palettes, the clipboard and the active
// worksheet window as the rules see it.  Owns the rules, which run the menu refresh pass and
// the command states.
//
// Ownership: the frame owns its menu host, which holds only the frame's reference.

#include "app/KMenuRules.h"
#include "app/KWorksheetMenuWindow.h"

class KFrameParts;

class KFrameMenuHost : public KMenuFrame {
public:
    explicit KFrameMenuHost(KFrameParts& frame) : frame_(frame) {}
    KFrameMenuHost(const KFrameMenuHost&) = delete;
    KFrameMenuHost& operator=(const KFrameMenuHost&) = delete;

    // The menu and command-state rules over the frame.
    KMenuRules& rules() { return rules_; }

    // The active worksheet window's answers, or null without one.
    KMenuWindow* activeWindow() override;
    Menu* menuBar() override;
    int menuBarId() const override;
    ToolBox* toolBox() override;
    bool contextBarFieldHasFocus() override;
    void enableContextBar(bool on) override;
    KMenuTextBar* textBar() override;
    bool isPaletteVisible(int palette) override;
    // Every palette button disabled while a spreadsheet is current, enabled otherwise.
    void setPalettesSpreadsheetMode(bool on) override;
    bool clipboardHasText() override;
    long visibleBarHeight(int bar) override;

private:
    KFrameParts& frame_;
    KWorksheetMenuWindow menuWindow_;
    KMenuRules rules_{*this};
};

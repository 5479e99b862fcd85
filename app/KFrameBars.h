#pragma once
// KFrameBars: the main frame's menu bars, tool boxes and status bar.  A menu bar (resources
// 1020 .. 1025) or tool box (1000 .. 1004) is built on first use; one of each is shown at a
// time.  Their handlers show the help text of the item under the pointer on the status bar,
// bring a popup's items up to date before it opens and hand a chosen item to the frame's
// command; the keyboard focus goes back to the active worksheet window afterwards.
//
// Ownership: the frame owns its bars part, which owns the built menu bars, tool boxes and the
// status bar and holds only the frame's reference.  release() deletes them, in the frame's
// destructor, after the frame's windows have gone.

#include <cstdint>
#include <memory>

#include "document/tree/MenuBarId.h"

class KFrameParts;
class KStatusBar;
class Menu;
class String;
class ToolBox;

class KFrameBars {
public:
    static constexpr MenuBarId kFirstMenuBar = kMenuBarNoDocument;   // menu bars 1020 .. 1025
    static constexpr int kMenuBarCount = kMenuBarPlot3D - kMenuBarNoDocument + 1;
    static constexpr int kFirstToolBox = 1000;   // tool boxes 1000 .. 1004
    static constexpr int kToolBoxCount = 5;

    explicit KFrameBars(KFrameParts& frame);
    ~KFrameBars();
    KFrameBars(const KFrameBars&) = delete;
    KFrameBars& operator=(const KFrameBars&) = delete;

    // Builds the status bar (shown as the options ask: see showStatusBar).
    void createStatusBar();
    // Takes the menu bar off the frame and deletes every bar (the frame's destructor, after its
    // windows have gone).
    void release();

    // The menu bar of a resource id (1020 .. 1025), built on first use; null for other ids or
    // when the resource cannot be built.
    Menu* menuBar(int id);
    // Makes it the application's menu (nothing for the current id or kMenuBarUnset).
    void setMenuBar(MenuBarId id);
    // The frame's windows go for good (the program ends): from now on the shown menu bar and
    // tool box stay (setMenuBar and setToolBox change nothing) and the frame no longer brings its
    // menus up to date (updatesStopped), since nobody would see them.
    void stopUpdating() { stopped_ = true; }
    bool updatesStopped() const { return stopped_; }
    int currentMenuBar() const { return currentMenuBar_; }
    // The tool box of a resource id (1000 .. 1004), built on first use; null otherwise.
    ToolBox* toolBox(int id);
    // Shows it across the top of the frame (nothing for the current id or id 1).
    void setToolBox(int id);
    int currentToolBox() const { return currentToolBox_; }
    // The current tool box, or null.
    ToolBox* shownToolBox() { return currentToolBox_ ? toolBox(currentToolBox_) : nullptr; }
    // The menu of that id in the current menu bar, a popup or a popup's sub-menu; null without.
    Menu* frameMenu(int menuId);
    // Installs the frame's activate, deactivate, highlight and select handlers on a bar's or a
    // palette's tool box.
    void adoptToolBox(ToolBox& box);

    KStatusBar* statusBar() const { return statusBar_.get(); }
    // With a text: the items hide and the text runs across the bar; without (empty): the items
    // show again.
    void setStatusMessage(const String& text);
    // How many menus are open.
    int menuDepth() const { return menuDepth_; }

private:
    // Menu and tool-box handlers (each catches at its boundary).
    long menuActivated(void* menu);
    long menuHighlighted(void* menu);
    long menuSelected(void* menu);
    long menuDeactivated(void* menu);
    long toolActivated(void* box);
    long toolDeactivated(void* box);
    long toolHighlighted(void* box);
    long toolSelected(void* box);

    KFrameParts& frame_;
    std::unique_ptr<KStatusBar> statusBar_;
    Menu* menuBars_[kMenuBarCount] = {};
    bool stopped_ = false;   // stopUpdating was called
    int currentMenuBar_ = 0;
    ToolBox* toolBoxes_[kToolBoxCount] = {};
    int currentToolBox_ = 0;
    int32_t menuDepth_ = 0;
};

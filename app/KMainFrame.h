#pragma once
// KMainFrame: the program's top-level window, the application frame with its MDI area that
// holds every worksheet window, with the menu bars, the tool boxes, the context bars and the
// status bar.  It owns and starts the kernel poller (KKernelPoller), which drives the kernels
// of every worksheet, and runs the frame commands: frame_command dispatches new, open, recent
// files, settings, bars, palettes, the window menu and help; any other command goes to the
// active worksheet window.
//
// The frame's jobs are parts it owns, each holding only the frame's reference: the menu bars,
// tool boxes and status bar (KFrameBars), the context bars with their owners
// (KFrameContextBars), what the menu rules ask of the frame (KFrameMenuHost), help
// (KFrameHelp) and the worksheet windows it loads and opens (KFrameWindows).  It owns its
// deferred-deletion queue (KDeferredDeletes.h) and its recent files list (KRecentFiles.h).
//
// Ownership: the frame owns its parts and the kernel poller.  The evaluator list belongs to
// the worksheet host; the frame's destructor removes and deletes what is left in it.  Worksheet
// windows are children of the MDI area: each frame adaptor owns its window (KDocFrame.h).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandArgument.h"
#include "app/KDeferredDeletes.h"
#include "app/KFrameBars.h"
#include "app/KFrameContextBars.h"
#include "app/KFrameHelp.h"
#include "app/KFrameMenuHost.h"
#include "app/KFrameParts.h"
#include "app/KFrameWindows.h"
#include "document/tree/CommandId.h"
#include "app/KMainFrameInterface.h"
#include "app/KRecentFiles.h"
#include "app/KStatusBar.h"
#include "platform/gui/Application.h"
#include "platform/gui/Window.h"
#include "platform/gui/base/String.h"
#include "document/tree/MenuBarId.h"

class DocumentHost;
class Edit;
class KContextBar;
class HelpHistory;
class KDocWindow;
class KMathInputBar;
class KTextContextBar;
class KKernelPoller;
class KWindowRegistry;
class KViewOptions;
class Menu;
class QuietEvaluator;
class ToolBox;
class WorksheetDocument;

class KMainFrame : public WorkWindow, public KMainFrameInterface, public KFrameParts {
public:
    static constexpr const char* kTitle = "Kelvo V Release 5";
    static constexpr int kIconResource = 1000;
    static constexpr int kIdlePriority = 5;

    KMainFrame();
    ~KMainFrame() override;
    KMainFrame(const KMainFrame&) = delete;
    KMainFrame& operator=(const KMainFrame&) = delete;

    // ---- commands ------------------------------------------------------------------------------
    // Runs a frame command under its guard; false when an error escaped to it (reported as
    // running out of memory during a "command").
    bool frame_command(CommandId commandId, const CommandArgument& argument = {}) override;
    // The frame's close: the active worksheet's interface settings become the defaults, every
    // document window is asked to close; false when one refuses (the frame stays open).
    bool closeFrame();

    // ---- the parts the frame owns (what they see of it: KFrameParts) --------------------------
    // The frame itself, as the window its parts lay out and make their dialogs over.
    WorkWindow& frameWindow() override { return *this; }
    // The menu bars, tool boxes and status bar.
    KFrameBars& bars() override { return bars_; }
    const KFrameBars& bars() const { return bars_; }
    // The context bars and their owners.
    KFrameContextBars& contextBars() override { return contextBars_; }
    // What the menu rules ask of the frame, and the rules.
    KFrameMenuHost& menus() { return menus_; }
    KMenuRules& menuRules() override { return menus_.rules(); }
    // Help topics, the help history and the Help menu's commands.
    KFrameHelp& help() { return help_; }
    // Loading and opening worksheet windows, and their end.
    KFrameWindows& windows() override { return windows_; }
    KRecentFiles& recentFiles() override { return recentFiles_; }
    // The kernel poll (KKernelPoller.h).
    KKernelPoller& kernelPoller() override { return *poller_; }
    // The one list of quiet evaluators the poll walks: the document host's (empty without one).
    std::vector<QuietEvaluator*>& evaluators() override;
    // The program's services the help commands ask for (the help topic), the host of the
    // worksheets the frame makes and loads, whose evaluator list the poll walks; null (a frame
    // without start-up) shows nothing, and its worksheets have no kernel.
    void setDocumentHost(DocumentHost* host);
    DocumentHost* documentHost() const override { return help_.documentHost(); }
    // Windows queue themselves here instead of deleting themselves inside their own handlers;
    // the frame's idle handler flushes the queue between events, and the frame as it goes.
    KDeferredDeletes& deferredDeletes() { return deferredDeletes_; }

    // ---- what the document windows ask of the frame (KMainFrameInterface) ----------------------
    void setMenuBar(MenuBarId id) override { bars_.setMenuBar(id); }
    void setToolBar(int id) override { bars_.setToolBox(id); }
    // Index -2 gives the current bar the owner data only.
    void setContextBar(ContextBar index, Element* owner) override { contextBars_.set(index, owner); }
    Menu* frameMenu(int menuId) override { return bars_.frameMenu(menuId); }
    bool isActiveWorksheetWindow(const KDocWindow* window) const override;
    void addRecentFile(const char* path) override { recentFiles_.add(path); }
    void showInputBar(const InputBarState& state) override { contextBars_.showInputBar(state); }
    void showExpressionBar(const ExpressionBarState& state) override { contextBars_.showExpressionBar(state); }
    bool expressionBarText(std::string& out) const override { return contextBars_.expressionBarText(out); }
    void forgetContextBarOwner(const Element* owner) override { contextBars_.forgetOwner(owner); }
    // A followed link's requests: a worksheet loaded, the help history.
    bool openWorksheetWindow(const char* path) override { return windows_.load(path, false); }
    void addToHelpHistory(const char* title) override { help_.addToHistory(title); }
    void refreshMenus() override {
        if (!bars_.updatesStopped()) menus_.rules().refreshMenus();
    }
    // None: every tracked command; otherwise that command.  False without a tool box.
    bool updateCommandState(CommandId commandId) override { return menus_.rules().updateCommandState(commandId); }
    // A worksheet window's requests of its bars, status area, client area and kernel poll.
    void editInMathInputBar(Element* caretElement, std::optional<int> offset) override;
    void showStatus(const char* text) override;
    ToolBox* toolBox(int toolBoxId) override { return bars_.toolBox(toolBoxId); }
    Menu* shownMenuBar() override;
    ToolBox* contextTools(int bar) override;
    void showStyles(StyleSet* styleSet, int paragraphStyle, int characterStyle) override;
    void updateTextBar(StyleSet* styleSet) override;
    void showPlotCoordinates(const char* text) override;
    void showPlotAngles(int theta, int phi) override;
    bool sheetInputText(std::string& out) override;
    void setSheetInputText(const std::string& text) override;
    bool contextFieldHasFocus() override;
    void contextFieldClipboard(CommandId commandId) override { contextBars_.fieldClipboard(commandId); }
    bool clientAreaSize(Size& out) override;
    void wakeKernelPoll() override;
    bool runMenuKey(int keyFunction) override;

    // ---- window --------------------------------------------------------------------------------
    // Lays out the tool box, the context bars and the status bar, and the client area between.
    void resize() override;
    void getFocus() override {}
    bool closeQuery() override;
    void paint(const Rectangle& r) override;
    void keyInput(const KeyEvent& e) override;

private:
    long idleFlushDeletes(void*);

    // ---- members, in order ----
    // First, so that it goes last: what it deletes may still reach the frame's bars.
    KDeferredDeletes deferredDeletes_;
    KFrameBars bars_{*this};
    KFrameContextBars contextBars_{*this};
    std::unique_ptr<KKernelPoller> poller_;
    KRecentFiles recentFiles_;
    uint64_t flushIdleHandler_ = 0;
    KFrameWindows windows_{*this};
    KFrameHelp help_{*this};
    KFrameMenuHost menus_{*this};
};

#pragma once
// KMainFrame: the program's top-level window, the application frame with its MDI area that
// holds every worksheet window, with the menu bars, the tool boxes, the context bars and the
// status bar.  It owns and starts the kernel poller (KKernelPoller), which drives the kernels
// of every worksheet, and runs the frame commands: frame_command dispatches new, open, recent
// files, settings, bars, palettes, the window menu and help; any other command goes to the
// active worksheet window.
//
// Ownership: the frame owns its status bar, its built menu bars, tool boxes and context bars,
// and the kernel poller.  The evaluator list belongs to the worksheet host; the frame's destructor
// removes and deletes what is left in it.  Worksheet windows are children of the MDI area: each
// frame adaptor owns its window (KDocFrame.h).  The frame owns its deferred-deletion queue
// (KDeferredDeletes.h) and its recent files list (KRecentFiles.h).
//
// The nine context bars are the classes of KContextBar.h, built at start-up; the status bar is
// the program's KStatusBar.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandArgument.h"
#include "app/KContextBarOwners.h"
#include "app/KDeferredDeletes.h"
#include "document/tree/CommandId.h"
#include "app/KMainFrameInterface.h"
#include "app/KMenuRules.h"
#include "app/KRecentFiles.h"
#include "app/KStatusBar.h"
#include "app/KWorksheetMenuWindow.h"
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
class KWorksheetWindow;
class Menu;
class QuietEvaluator;
class ToolBox;
class WorksheetDocument;

class KMainFrame : public WorkWindow, public KMainFrameInterface, public KMenuFrame {
public:
    static constexpr const char* kTitle = "Kelvo V Release 5";
    static constexpr int kIconResource = 1000;
    static constexpr int kContextBarCount = KContextBarOwners::kCount;
    static constexpr int kFirstMenuBar = kMenuBarNoDocument;     // menu bars 1020 .. 1025
    static constexpr int kMenuBarCount = 6;
    static constexpr int kFirstToolBox = 1000;     // tool boxes 1000 .. 1004
    static constexpr int kToolBoxCount = 5;
    static constexpr int kIdlePriority = 5;
    // The worksheet window's frame and bars.
    static constexpr int kWorksheetMenuBar = kMenuBarWorksheet;
    static constexpr int kWorksheetToolBox = 1000;
    // Tool-box buttons that follow the text and math context bars.
    static constexpr uint16_t kMathInputButton = itemOf(CommandId::KelvoInput);
    static constexpr uint16_t kTextInputButton = itemOf(CommandId::TextInput);

    KMainFrame();
    ~KMainFrame() override;
    KMainFrame(const KMainFrame&) = delete;
    KMainFrame& operator=(const KMainFrame&) = delete;

    // ---- commands ------------------------------------------------------------------------------
    // Runs a frame command under its guard; false when an error escaped to it (reported as
    // running out of memory during a "command").
    bool frame_command(CommandId commandId, const CommandArgument& argument = {});
    // Opens a worksheet in a new window (path null: the file dialog asks for it), or brings
    // forward the window that shows that file already.  Quiet: no "Unable to load" message.
    // True when a window shows the file afterwards.
    bool load_worksheet(const char* path, bool quiet);
    // Opens a new worksheet window over the document (owned from now on), shows it and makes it
    // the active worksheet window; answers the window.
    KWorksheetWindow* openWorksheetWindow(std::unique_ptr<WorksheetDocument> document,
                                          const KViewOptions* viewOptions = nullptr);
    // Test hook: the next New command runs out of memory before its window is made.
    static bool injectedNewWindowError;
    // The frame's close: the active worksheet's interface settings become the defaults, every
    // document window is asked to close; false when one refuses (the frame stays open).
    bool closeFrame();

    // ---- recent files --------------------------------------------------------------------------
    void addRecentFile(const char* path) override { recentFiles_.add(path); }
    const KRecentFiles& recentFiles() const { return recentFiles_; }

    // ---- kernels -------------------------------------------------------------------------------
    // The kernel poll (KKernelPoller.h).
    KKernelPoller& kernelPoller() { return *poller_; }
    // The one list of quiet evaluators the poll walks: the document host's (empty without one).
    std::vector<QuietEvaluator*>& evaluators();

    // ---- deferred deletion ---------------------------------------------------------------------
    // Windows queue themselves here instead of deleting themselves inside their own handlers;
    // the frame's idle handler flushes the queue between events, and the frame as it goes.
    KDeferredDeletes& deferredDeletes() { return deferredDeletes_; }

    // ---- bars ----------------------------------------------------------------------------------
    // The menu bar of a resource id (1020 .. 1025), built on first use; null for other ids or
    // when the resource cannot be built.
    Menu* menuBar(int id);
    void setMenuBar(int id) override;
    int currentMenuBar() const { return currentMenuBar_; }
    // The tool box of a resource id (1000 .. 1004), built on first use; null otherwise.
    ToolBox* toolBox(int id);
    void setToolBox(int id);
    void setToolBar(int id) override { setToolBox(id); }
    int currentToolBox() const { return currentToolBox_; }
    KContextBar* contextBar(int index) const;
    KMathInputBar* mathInputBar() const;
    KTextContextBar* textContextBar() const;
    int currentContextBar() const { return currentContextBar_; }
    // Index -2 gives the current bar the owner data only.
    void setContextBar(int index, void* owner, std::intptr_t data) override;
    void* contextBarOwner(int index) const { return contextOwners_.owner(index); }
    std::intptr_t contextBarData(int index) const { return contextOwners_.data(index); }
    // Bar 5 shows the field and tool items of the input that owns it (nothing when another
    // owns the bar); inputBar reads them back.  A field edited by the user reaches the owner
    // input through contextFieldChanged.  Return in the field is contextButton(1554).
    void showInputBar(const InputBarState& state) override;
    void showExpressionBar(const ExpressionBarState& state) override;
    bool expressionBarText(std::string& out) const override;
    InputBarState inputBar() const;
    void contextFieldChanged(const char* text);
    // The focused text field of a bar (cut, copy and paste act on it), or null.
    Edit* focusedContextField();
    // The text bar's style box and buttons follow the styles at the caret.
    void showStyles(StyleSet* styleSet, int paragraphStyle, int characterStyle);
    // Installs the frame's activate, deactivate, highlight and select handlers on a bar's or a
    // palette's tool box.
    void adoptToolBox(ToolBox& box);
    // Gives the keyboard focus back to the active worksheet window, else the frame.
    static void focusApplicationWindow();
    void forgetContextBarOwner(const void* owner) override;
    Menu* frameMenu(int menuId) override;
    bool isActiveWorksheetWindow(const KDocWindow* window) const override;

    // Context-bar controls: what each control gives (the command and its argument).  The focus
    // goes back to the application window afterwards.
    void contextStyleChosen(bool paragraphStyle, const char* styleName);
    void contextFontChosen(const char* fontName);
    void contextSizeChosen(int size);
    void contextButton(CommandId commandId);
    // The 3-D plot bar's two angles, each brought into -180..180; the values written back.
    // `giveFocusBack` false: the user has already put the focus elsewhere (left the field by a
    // click on another control), which keeps it.
    void contextAnglesEntered(int& theta, int& phi, bool giveFocusBack = true);
    // A key a context-bar control passed on: to the active worksheet window.
    void contextKeyPassed(const KeyEvent& e);
    // Brings an angle in degrees into -180..180 by adding or subtracting 360.
    static int normaliseAngle(int degrees);

    // ---- status bar ----------------------------------------------------------------------------
    KStatusBar* statusBar() const { return statusBar_.get(); }
    // With a text: the items hide and the text runs across the bar; without (empty): the items
    // show again.
    void setStatusMessage(const String& text);

    // ---- menu and command-state rules (KMainFrame_menus.cpp, rules in KMenuRules) -----------
    // Brings a popup's items up to date before it opens (by its first item's id).
    void updateMenu(Menu* popup);
    // None: every tracked command; otherwise that command.  False without a tool box.
    bool updateCommandState(CommandId commandId) override;
    bool canCutCopy(bool asText, bool cut);
    bool canPaste(bool asText);
    // Cut, Copy or Paste (the command id) in the focused text field of a context bar; false
    // while no field has the focus.
    bool contextBarFieldClipboard(CommandId commandId);
    // The Undo and Redo item texts of the Edit menu.
    void update_undo_menu(Menu* editMenu);
    // Whether the current context bar is usable, told to it.
    void refreshContextBarState();
    // The text bar and the Format popup from the current styles.
    void updateTextBar(StyleSet* styleSet, const ParaStyle* paragraphStyle, const CharStyle* characterStyle);
    // One pass over the current menu bar's popups and the tracked commands.
    void refreshMenus() override;
    // Heights of the visible tool box (flag 1), context bar (2) and status bar (4).
    long barHeights(int flags);

    // ---- what the menu rules ask of the frame (KMenuFrame) -------------------------------------
    // The active worksheet window's answers, or null without one.
    KMenuWindow* activeWindow() override;
    Menu* menuBar() override { return currentMenuBar_ ? menuBar(currentMenuBar_) : nullptr; }
    int menuBarId() const override { return currentMenuBar_; }
    ToolBox* toolBox() override { return currentToolBox_ ? toolBox(currentToolBox_) : nullptr; }
    bool contextBarFieldHasFocus() override;
    void enableContextBar(bool on) override;
    KMenuTextBar* textBar() override;
    bool isPaletteVisible(int palette) override;
    // Every palette button disabled while a spreadsheet is current, enabled otherwise.
    void setPalettesSpreadsheetMode(bool on) override;
    bool clipboardHasText() override;
    long visibleBarHeight(int bar) override;

    // ---- window --------------------------------------------------------------------------------
    void resize() override;
    void getFocus() override {}
    bool closeQuery() override;
    void paint(const Rectangle& r) override;
    void keyInput(const KeyEvent& e) override;

    // The active worksheet window: the application object's activeWindow (a process-wide
    // pointer while no application object runs, for tests of the frame alone).
    static KDocWindow* activeWorksheet();
    static void setActiveWorksheet(KDocWindow* window);
    // Deletes every worksheet window (their documents end their own kernels), then what is left
    // of the evaluator list, and waits until every kernel server started has exited.
    void releaseKernels();
    // The program's services the help commands ask for (the help topic), the host of the
    // worksheets the frame makes and loads, whose evaluator list the poll walks; null (a frame
    // without start-up) shows nothing, and its worksheets have no kernel.
    void setDocumentHost(DocumentHost* host);
    // A followed link's requests: load_worksheet, the host's help topic, the help history.
    bool openWorksheetWindow(const char* path) override { return load_worksheet(path, false); }
    bool showHelpTopic(const char* topic) override;
    void addToHelpHistory(const char* title) override;
    // The window registry the frame consults (the application object's by default).
    void setWindowRegistry(KWindowRegistry* registry) { registry_ = registry; }
    KWindowRegistry* windowRegistry() const { return registry_; }
    int menuDepth() const { return menuDepth_; }

private:
    long idleFlushDeletes(void*);
    // Menu and tool-box handlers (each catches at its boundary).
    long menuActivated(void* menu);
    long menuHighlighted(void* menu);
    long menuSelected(void* menu);
    long menuDeactivated(void* menu);
    long toolActivated(void* box);
    long toolDeactivated(void* box);
    long toolHighlighted(void* box);
    long toolSelected(void* box);
    // Runs f under the boundary guard of a handler: an error is reported with the word.
    template <class F>
    void guarded(const char* word, F&& f);
    // Places the context bar of an index under the tool box.
    void placeContextBar(int index);
    void closeAllHelp();

    // ---- members, in order ----
    // First, so that it goes last: what it deletes may still reach the frame's bars.
    KDeferredDeletes deferredDeletes_;
    std::unique_ptr<KStatusBar> statusBar_;
    KContextBar* contextBars_[kContextBarCount] = {};
    int currentContextBar_ = -1;
    Menu* menuBars_[kMenuBarCount] = {};
    int currentMenuBar_ = 0;
    ToolBox* toolBoxes_[kToolBoxCount] = {};
    int currentToolBox_ = 0;
    std::unique_ptr<KKernelPoller> poller_;
    int32_t menuDepth_ = 0;
    KRecentFiles recentFiles_;

    // Owner and data of each context bar (each bar keeps its owner too).
    KContextBarOwners contextOwners_;
    uint64_t flushIdleHandler_ = 0;
    KWindowRegistry* registry_ = nullptr;
    DocumentHost* documentHost_ = nullptr;
    // The menu rules and the active worksheet window as they see it.
    KWorksheetMenuWindow menuWindow_;
    KMenuRules menuRules_{*this};
};

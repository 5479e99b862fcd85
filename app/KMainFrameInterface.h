#pragma once
// KMainFrameInterface: what the document windows ask of the main frame.  The main frame
// switches its menu bar, tool bar and context bar for the active document window, keeps the
// menus whose check marks a window sets when it becomes active, and knows which document
// window is the active worksheet window.  The main frame implements this interface and
// registers itself with setCurrent; tests register a recording one.
//
// Owns nothing.  The registered frame is borrowed: its owner unregisters it (setCurrent with
// null) before deleting it.  With no frame registered the document windows switch nothing.

#include <optional>
#include <string>

#include "document/tree/CommandId.h"
#include "document/tree/ContextBar.h"
#include "document/tree/MenuBarId.h"

class Element;
class KDocWindow;
struct ExpressionBarState;
class Menu;
struct Size;
class StyleSet;
class ToolBox;

class KMainFrameInterface {
public:
    // The tool bar the frame shows when no document window is left (its menu bar is
    // kMenuBarNoDocument).
    static constexpr int kDefaultToolBar = 1000;
    // The tool box a worksheet window brings with it.
    static constexpr int kWorksheetToolBox = 1000;
    // The frame's context bars by number (document/tree/ContextBar.h), also as
    // KMainFrameInterface::kMathContextBar and so on.
    using enum ContextBar;

    virtual ~KMainFrameInterface();

    // Makes the menu bar of that resource id the application's menu (nothing for the current
    // id or kMenuBarUnset).
    virtual void setMenuBar(MenuBarId menuBarId) = 0;
    // Shows the tool box of that id across the top of the frame (nothing for the current id or
    // id 1).
    virtual void setToolBar(int toolBarId) = 0;
    // Shows the context bar for its owner (the element it serves, or null), hiding the shown
    // one; kRemoveContextBar removes it.
    virtual void setContextBar(ContextBar index, Element* owner) = 0;
    // The frame's menu of that id (1100 the file menu, 1200 the view menu, 1400 the help menu),
    // or null when the frame has none.
    virtual Menu* frameMenu(int menuId) = 0;
    // Whether the window is the active worksheet window.
    virtual bool isActiveWorksheetWindow(const KDocWindow* window) const = 0;
    // Puts a path first into the frame's recent-file list; the default keeps no list.
    virtual void addRecentFile(const char* path) { (void)path; }

    // What the one-line input bar (context bar 5) shows for the input that owns it: the edit
    // field's text, "Notation" (1551) pressed, "Type" (1552) pressed for an active input,
    // "Execute" (1554) enabled for an active input whose window is neither a help window nor
    // minimised.  A named math element shows its name, "Notation" released and disabled, "Type"
    // pressed and "Execute" enabled.
    struct InputBarState {
        Element* owner = nullptr;   // borrowed; forgotten through forgetContextBarOwner
        std::string fieldText;
        bool notationEnabled = true;
        bool notationPressed = false;
        bool typePressed = false;
        bool executeEnabled = false;
    };
    // Called after setContextBar has made the input the owner of bar 5.
    virtual void showInputBar(const InputBarState& state) { (void)state; }
    // What a math element shows in the expression-editing bar (6) it owns, and the bar's field
    // text (false without the bar).
    virtual void showExpressionBar(const ExpressionBarState& state) { (void)state; }
    virtual bool expressionBarText(std::string& out) const {
        (void)out;
        return false;
    }
    // Every context bar whose owner this is forgets it: the owner is leaving its document.
    virtual void forgetContextBarOwner(const Element* owner) { (void)owner; }
    // What a followed link asks of the frame: a worksheet file opened in a new window, a help
    // page's title added to the help history (a help topic goes through the document host,
    // DocumentHost::showHelpTopic).  The defaults open and add nothing.
    virtual bool openWorksheetWindow(const char* path) { (void)path; return false; }
    virtual void addToHelpHistory(const char* title) { (void)title; }

    // The menu refresh pass: the tracked commands, the context bar and every popup of the current
    // menu bar brought up to date from the active worksheet window (the default refreshes
    // nothing).
    virtual void refreshMenus() {}
    // One tracked command's menu item and tool-box button (None: all of them); false without a
    // tool box.
    virtual bool updateCommandState(CommandId commandId) {
        (void)commandId;
        return false;
    }

    // ---- what a worksheet window's frame part asks (KWindowFrameCalls.h) -----------------------
    // Each default does nothing, or answers null or false: a frame of a test without bars.
    //
    // The math input bar (kMathContextBar) becomes the current context bar, owned by the caret's
    // element unless it has an owner already; the context bar is shown first when the options
    // hide it.  The keyboard caret goes into the bar's field at the offset (none: the end of the
    // field's text), held to the text.
    virtual void editInMathInputBar(Element* caretElement, std::optional<int> offset) {
        (void)caretElement;
        (void)offset;
    }
    // The status area shows the text (empty: nothing).
    virtual void showStatus(const char* text) { (void)text; }
    // The frame's tool box of that id (kWorksheetToolBox, ...), or null.
    virtual ToolBox* toolBox(int toolBoxId) {
        (void)toolBoxId;
        return nullptr;
    }
    // The menu bar shown now.
    virtual Menu* shownMenuBar() { return nullptr; }
    // The tools of the context bar of that number when it is a bar of tools (the plot bars).
    virtual ToolBox* contextTools(int bar) {
        (void)bar;
        return nullptr;
    }
    // The paragraph and character style the text bar shows.
    virtual void showStyles(StyleSet* styleSet, int paragraphStyle, int characterStyle) {
        (void)styleSet;
        (void)paragraphStyle;
        (void)characterStyle;
    }
    // The text bar's style lists follow the style set.
    virtual void updateTextBar(StyleSet* styleSet) { (void)styleSet; }
    // The 2-D plot bars' coordinate read-out (null: empty) and the 3-D plot bars' angles.
    virtual void showPlotCoordinates(const char* text) { (void)text; }
    virtual void showPlotAngles(int theta, int phi) {
        (void)theta;
        (void)phi;
    }
    // The field text of the spreadsheet's input bar (context bar 7; false without the bar), and
    // the text it shows.
    virtual bool sheetInputText(std::string& out) {
        (void)out;
        return false;
    }
    virtual void setSheetInputText(const std::string& text) { (void)text; }
    // Whether a field of the context bar has the focus, and a clipboard command run there.
    virtual bool contextFieldHasFocus() { return false; }
    virtual void contextFieldClipboard(CommandId commandId) { (void)commandId; }
    // The client area free for document windows: the output size less the menu bar and the
    // tool box, context bar and status bar.
    virtual bool clientAreaSize(Size& out) {
        (void)out;
        return false;
    }
    // The kernel poll runs: a document has work for its kernel.
    virtual void wakeKernelPoll() {}
    // Runs the standard key of a menu command as its menu item does.
    virtual bool runMenuKey(int keyFunction) {
        (void)keyFunction;
        return false;
    }

    // The registered main frame, or null.
    static KMainFrameInterface* current();
    static void setCurrent(KMainFrameInterface* frame);
};

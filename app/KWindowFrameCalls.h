#pragma once
// KWindowFrameCalls: what one worksheet window asks of the program's main frame: the record of
// the active worksheet window (the window made active, asked about, and leaving it as it
// closes), the menu refresh while it is the active worksheet window, the context bar its
// caret's element shows (an input's one-line bar with the input's text and state), the caret
// put into the math input bar, the status text, the worksheet tool box, the shown menu bar and
// the plot context bars' tools for the plot elements, the styles, plot read-outs and
// spreadsheet input the context bars show, a field of the context bar taking the clipboard
// commands while it has the focus, the frame's Paste and text bar brought up to date, the
// frame's client area, the Find dialog over the frame, the kernel poll woken for queued work
// and a standard key run as its menu command.  Each but the active-window record does nothing
// (or answers null or false) while the program has no main frame.
//
// The window and its other parts reach the frame only through this part or the frame's
// interface (KMainFrameInterface): this file alone of theirs includes the frame's header, and
// the frame's own files (KMainFrame.h, KMainFrame.cpp) include none of theirs.
//
// Ownership: the window owns its frame part, which holds nothing but the window's reference (as
// the KWindowHost every part reaches it through).  The main frame is the running program's,
// borrowed for one call.

#include "document/tree/CommandId.h"
#include "document/tree/ContextBar.h"

class Element;
class KDocWindow;
class KInputContextBar;
class KMainFrame;
class KWindowHost;
class Menu;
struct Size;
class StyleSet;
class TextPosition;
class ToolBox;

class KWindowFrameCalls {
public:
    explicit KWindowFrameCalls(KWindowHost& window) : w_(window) {}
    KWindowFrameCalls(const KWindowFrameCalls&) = delete;
    KWindowFrameCalls& operator=(const KWindowFrameCalls&) = delete;

    // ---- the active worksheet window (KMainFrame::activeWorksheet) ------------------------------
    // The active worksheet window, this one or another (null for none).
    static KDocWindow* activeWindow();
    // Whether this window is the active worksheet window.
    bool isActive() const;
    // This window becomes the active worksheet window.
    void becomeActive();
    // The closing window stops being the active one: the frame's bars and command states no
    // longer follow it; with showDefaultBar the frame shows its default context bar until the
    // next active window shows its own.
    void leaveFrame(bool showDefaultBar);
    // The frame's refresh pass (menus, tool box, context bar, palettes) while the window is the
    // active worksheet window.
    void refreshMenus();
    // Selects a context bar for its owner element; an input's bar shows the input's text and
    // state in its field and tools.
    void showContextBarFor(ContextBar index, Element* owner);
    // Shows the context bar when the options hide it, makes the math input bar
    // (KMainFrame::kMathContextBar) the current bar (owned by the caret's element) and puts the keyboard caret into its field at the caret's offset (null:
    // the end of the field's text).  Nothing when the window is not the active worksheet window.
    void editInContextBar(const TextPosition* caret);
    // The frame's status area shows the text (empty: nothing).
    void showStatus(const char* text);
    // The worksheet tool box of the frame.
    ToolBox* worksheetToolBox() const;
    // The menu bar the frame shows now.
    Menu* shownMenuBar() const;
    // The tools of the frame's context bar of that index when it is a bar of tools (the plot
    // bars), else null.
    ToolBox* contextTools(int bar) const;
    // The paragraph and character style the text bar shows, while this is the active worksheet
    // window.
    void showStyles(StyleSet* styleSet, int paragraphStyle, int characterStyle);
    // The text bar's style lists follow the style set (after the style dialogs).
    void updateTextBar(StyleSet* styleSet);
    // The 2-D plot bars' coordinate read-out (null: empty) and the 3-D plot bars' angles.
    void showPlotCoordinates(const char* text);
    void showPlotAngles(int theta, int phi);
    // The spreadsheet's input bar (context bar 7), or null.
    KInputContextBar* sheetInputBar() const;
    // Whether a field of the frame's context bar has the focus: it then takes the clipboard
    // commands (contextFieldClipboard runs one there).
    bool contextFieldHasFocus() const;
    void contextFieldClipboard(CommandId commandId);
    // The frame's Paste follows the clipboard.
    void refreshPasteCommand();
    // The frame's client area free for document windows: its output size less the menu bar and
    // the tool box, context bar and status bar; false without a frame.
    bool clientAreaSize(Size& out) const;
    // The program's Find dialog, made on first use over the frame, whose commands it sends,
    // prepared and shown; false without a running program.
    bool showFindDialog();
    // The frame's kernel poll runs: the document has work for its kernel.
    void wakeKernelPoll();
    // Runs the standard key of a menu command as its menu item does; false without a frame.
    bool runMenuKey(int keyFunction);

private:
    // The running program's main frame, or null.
    KMainFrame* mainFrame() const;

    KWindowHost& w_;
};

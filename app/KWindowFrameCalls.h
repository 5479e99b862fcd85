#pragma once
// KWindowFrameCalls: what one worksheet window asks of the program's main frame: the menu
// refresh while it is the active worksheet window, the context bar its caret's element shows
// (an input's one-line bar with the input's text and state), the caret put into the math input
// bar, the status text, the worksheet tool box, the shown menu bar and the plot context bars'
// tools for the plot elements, the kernel poll woken for queued work and a standard key run as
// its menu command.  Each does nothing (or answers null or false) while the program has no
// main frame.
//
// Ownership: the window owns its frame part, which holds nothing but the window's reference (as
// its Host).
// The main frame is the running program's, borrowed for one call.

#include "document/tree/ContextBar.h"

class Element;
class KMainFrame;
class KScrolledDocWindow;
class Menu;
class TextPosition;
class ToolBox;
class ViewCaret;

class KWindowFrameCalls {
public:
    // What the frame part asks of its window.
    class Host {
    public:
        // The window as the frame knows it: a scrolled document window in a frame adaptor.
        virtual KScrolledDocWindow& docWindow() = 0;
        virtual ViewCaret* caret() const = 0;
        virtual bool isHelpDocument() const = 0;

    protected:
        ~Host() = default;
    };

    explicit KWindowFrameCalls(Host& window) : w_(window) {}
    KWindowFrameCalls(const KWindowFrameCalls&) = delete;
    KWindowFrameCalls& operator=(const KWindowFrameCalls&) = delete;

    // The running program's main frame, or null.
    KMainFrame* mainFrame() const;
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
    // The frame's kernel poll runs: the document has work for its kernel.
    void wakeKernelPoll();
    // Runs the standard key of a menu command as its menu item does; false without a frame.
    bool runMenuKey(int keyFunction);

private:
    Host& w_;
};

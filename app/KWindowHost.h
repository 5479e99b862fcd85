#pragma once
// KWindowHost: the worksheet window as every part it owns reaches it (the layouts, the frame
// calls, the view settings, the mouse, the transfer, the facets, and through KCommandWindow and
// KActionExecutor::Host the command parts and the executor): the window itself, its document,
// view, caret and selection, the questions and requests about its editing state that more than
// one part asks, and the sibling parts more than one part hands work to.  The worksheet window
// implements it once; a part that asks more of the window declares only that in its own Host,
// which derives from this one virtually, so that the window holds one KWindowHost however many
// such Hosts it implements.  The parts hold its reference and never the window's header.
//
// Ownership: nothing here owns anything; every pointer answered is the window's, borrowed for
// one call.

struct EditCommand;
class ElementWindow;
class KScrolledDocWindow;
class KWindowClosing;
class KWindowCommands;
class KWindowFrameCalls;
class KWindowLayout;
class KWindowTransfer;
class Selection;
class ViewCaret;
class WindowView;
class WorksheetDocument;

class KWindowHost {
public:
    // ---- the window and what it shows ---------------------------------------------------------
    // The window as a scrolled document window: focus, capture, scrolling, repaints, its size,
    // its frame adaptor (the window as the frame knows it), the parent of dialogs.
    virtual KScrolledDocWindow& docWindow() = 0;
    virtual WorksheetDocument* document() const = 0;
    // The window's view (null before it has one).
    virtual WindowView* view() const = 0;
    virtual ViewCaret* caret() const = 0;
    virtual Selection* selection() const = 0;
    // The window's element-window part, which the facets belong to and a drop's undo groups are
    // linked by.
    virtual ElementWindow* elementWindow() const = 0;

    // ---- its editing state --------------------------------------------------------------------
    // The read-only rule: a help document without a kernel session.
    virtual bool isReadOnly() const = 0;
    virtual bool isHelpDocument() const = 0;
    // Hides or shows the caret when the mark state changed; with refresh the frame's menus and
    // bars follow the new caret and selection.
    virtual void updateCaretState(bool refresh) = 0;
    virtual void clearMarks() = 0;
    // The window's full layout of the whole document (a window may replace it).
    virtual void relayoutAll() = 0;
    // Runs one editing action; true when it did something.
    virtual bool executeAction(const EditCommand& command) = 0;

    // ---- the sibling parts --------------------------------------------------------------------
    // The main frame's calls (status text, bars, tool box), the commands (links, bookmarks, a
    // context menu's command), the layouts (view geometry, document size), the clipboard and
    // drag transfer, the posted close.
    virtual KWindowFrameCalls& frameCalls() = 0;
    virtual KWindowCommands& commands() = 0;
    virtual KWindowLayout& layout() = 0;
    virtual KWindowTransfer& transfer() = 0;
    virtual KWindowClosing& closing() = 0;

protected:
    ~KWindowHost() = default;
};

#pragma once
// KWorksheetWindow: the document window that shows one worksheet and takes the user's keys,
// clicks, drops and editing actions for it.  Three parts:
//   the window        a scrolled document window (KScrolledDocWindow) in a frame adaptor;
//   the view part     a WindowView drawing into the window's back buffer, answering the
//                     window as the document's worksheet window;
//   the editor part   a KEditorPart (caret and selection) whose requests the window answers,
//                     with the ElementWindow the caret and the selection talk to.
// The window's one job is its input and its view; every other job is a part it owns: the editing
// actions (KActionExecutor), the commands with the parts that carry them out (KWindowCommands:
// inserts, files, printing, dialogs, hyperlinks), the layouts (KWindowLayout), its calls of the
// main frame (KWindowFrameCalls), the view options and zoom (KWindowViewSettings), the clipboard
// and drag transfer (KWindowTransfer), the mouse (KWindowMouse) and the posted close
// (KWindowClosing).  Each part holds the window's reference as a narrow interface the window
// implements: the one every part shares (KWindowHost: the window, its document, view, caret and
// selection, its editing state and its parts), or a Host of its own that adds only the part's own
// questions to it (KActionExecutor::Host; KCommandWindow for the command parts); the closing part
// holds the document window alone.  The print views and the print preview reach the window as
// a KPrintWindow.  None of them includes this header.
//
// Every change to the document from this window runs as one editing action through
// executeAction (the executor, KActionExecutor.cpp), under an error guard, inside one undo group
// named after the action (undo_action_name).  Keys, the wheel and drops are in
// KWorksheetWindow_input.cpp.
//
// Invariants:
//   1. Every path through executeAction and the input handlers leaves the caret's hide count
//      and busy flag as it found them, and closes every undo group it opened.
//   2. No handler lets an error escape: each reports it (reportOutOfMemory with its operation
//      word) and the program goes on.
//   3. The window is never destroyed from inside its own executeAction: a close the kernel's
//      STOP asks for is posted and runs once, after the handler returned, through the ordinary
//      close question.
//   4. The drag record, the application's drag-scroll window and the undo groups linked to the
//      window never name a destroyed window: the destructor clears them.
//
// Ownership: the view keeps the document alive (the document deletes itself with its last
// view), so the document goes with the window.  The editor part (caret, selection) goes first,
// then the view, then the element-window part the view answered.

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "app/CommandArgument.h"
#include "app/KActionExecutor.h"
#include "app/KCommandWindow.h"
#include "app/KMainFrameInterface.h"
#include "app/KPrintWindow.h"
#include "app/KScrolledDocWindow.h"
#include "app/KWindowClosing.h"
#include "app/KWindowCommands.h"
#include "app/KWindowFrameCalls.h"
#include "app/KWindowHost.h"
#include "app/KWindowLayout.h"
#include "app/KWindowMouse.h"
#include "app/KWindowTransfer.h"
#include "app/KWindowViewSettings.h"
#include "app/guarded_handler.h"
#include "document/elements/WorksheetFragment.h"
#include "document/styles/KViewOptions.h"
#include "document/tree/CommandId.h"
#include "document/tree/EditCommand.h"
#include "document/tree/MenuBarId.h"
#include "util/KString.h"
#include "util/errjump.h"
#include "util/messages.h"

class Element;
class KEditorPart;
class KFrameAdaptor;
class KWindowRegistry;
class Selection;
class ViewCaret;
class WorksheetDocument;
class ElementWindow;
class WindowView;

class KWorksheetWindow : public KScrolledDocWindow,
                         public virtual KWindowHost,
                         public KActionExecutor::Host,
                         public KCommandWindow,
                         public KPrintWindow {
public:
    // Builds the three parts over the document (owned from now on through the view), registers
    // the window (a worksheet under its file path, or its title; a plot document under its
    // title).  viewOptions may be null.
    KWorksheetWindow(KFrameAdaptor* adaptor, std::unique_ptr<WorksheetDocument> document, KWindowRegistry* registry,
                     const KViewOptions* viewOptions = nullptr, MenuBarId menuBar = kMenuBarWorksheet,
                     ContextBar contextBar = KMainFrameInterface::kWindowContextBar);
    ~KWorksheetWindow() override;

    // Shows the window with the caret at the element's first caret stop (the root's when null).
    void open(Element* element);

    WorksheetDocument* document() const override { return document_; }
    // The registry of open windows this window is entered in (null for none).
    KWindowRegistry* registry() const override { return registry_; }
    WindowView* view() const override;
    ViewCaret* caret() const override;
    Selection* selection() const override;
    // The window itself, as the scrolled document window its parts reach it as.
    KScrolledDocWindow& docWindow() override { return *this; }
    KPrintWindow& printWindow() override { return *this; }
    KEditorPart* editorPart() const override;
    ElementWindow* elementWindow() const override;

    // ---- the editor part ------------------------------------------------------------------
    // Runs one editing action through the executor; true when it did something.
    bool executeAction(const EditCommand& command) override { return actions_.executeAction(command); }
    bool executeAction(EditAction action, std::string_view text = {}) {
        return executeAction(EditCommand(action, text));
    }
    void setComputing(bool on);
    bool computing() const override { return computing_; }
    // Hides or shows the caret when the root's mark state changed from or to nothing marked;
    // with refresh the frame's menus and bars follow the new caret and selection.
    void updateCaretState(bool refresh) override;
    // Clears the selection's marks and zones.
    void clearMarks() override;
    // The read-only rule: a help document without a kernel session.
    bool isReadOnly() const override;
    bool isHelpDocument() const override;
    // Lays the whole document out again ("Formatting document", KWindowLayout).
    void relayoutAll() override { layout_.relayoutWorksheet(); }

    // ---- window events ----------------------------------------------------------------------
    void mouseMove(const MouseEvent& e) override { mouse_.move(e); }
    void mouseButtonDown(const MouseEvent& e) override { mouse_.buttonDown(e); }
    void mouseButtonUp(const MouseEvent& e) override { mouse_.buttonUp(e); }
    void keyInput(const KeyEvent& e) override;
    // The wheel scrolls by lines (KScrolledDocWindow); with Ctrl it zooms.
    void mouseWheel(const WheelEvent& e) override;
    // F1: help on the word at the caret.
    void requestHelp() override;
    void paint(const Rectangle& r) override;
    void resize() override;
    void getFocus() override;
    void loseFocus() override;
    bool drop(const MouseEvent& e) override;
    bool queryDrop(const MouseEvent& e) override;
    void activate() override;
    // The preview's Print: the print command of the window's printing part in mode 0.
    bool printFromPreview(Window* owner) override { return commands_.printing().print(0, owner); }
    // Hands the command to the command part's dispatcher; an id it did not handle is noted.
    bool command(CommandId commandId, const CommandArgument& argument = {}) override;
    bool closeQuery() override;
    void afterScroll() override;

    // ---- the parts the window owns ----------------------------------------------------------
    // The commands and the parts that carry them out, the command states, undo, redo, execute,
    // bookmarks and queries.
    KWindowCommands& commands() override { return commands_; }
    void refreshCommands() override { commands_.refreshCommands(); }
    // The layouts and the painting held meanwhile.
    KWindowLayout& layout() override { return layout_; }
    // What the window asks of the main frame.
    KWindowFrameCalls& frameCalls() override { return frameCalls_; }
    // The view options and the zoom.
    KWindowViewSettings& viewSettings() override { return viewSettings_; }
    const KWindowViewSettings& viewSettings() const { return viewSettings_; }
    // The clipboard and drag transfer.
    KWindowTransfer& transfer() override { return transfer_; }
    // Presses, moves, selection tracking, the captured element, the context menu.
    KWindowMouse& mouse() override { return mouse_; }
    // The close posted from the window's own handlers, run once from the event loop.
    KWindowClosing& closing() override { return closing_; }

    // Rebuilds the view and editor parts over another document; the old one goes with its view
    // (KWindowFiles::replaceDocument shows it).
    void swapDocument(std::unique_ptr<WorksheetDocument> document) override;

    // Every worksheet window alive, oldest first.
    static const std::vector<KWorksheetWindow*>& all();

    class View;
    class Target;
    class Editor;

protected:
    // Whether the window shows a worksheet (its view's showsWorksheet); a window showing a
    // single plot answers false.
    bool showsWorksheet() const override { return true; }

private:
    WorksheetDocument* document_;
    KWindowRegistry* registry_;
    std::unique_ptr<Target> target_;
    std::unique_ptr<View> view_;
    std::unique_ptr<Editor> editor_;
    bool computing_ = false;
    bool nothingMarked_ = true;
    KActionExecutor actions_{*this};
    KWindowLayout layout_{*this};
    KWindowFrameCalls frameCalls_{*this};
    KWindowTransfer transfer_{*this};
    KWindowCommands commands_{*this};
    KWindowViewSettings viewSettings_{*this};
    KWindowMouse mouse_{*this};
    KWindowClosing closing_{*this};
};

// The main frame's active worksheet window (KWindowFrameCalls::activeWindow) when it is a worksheet
// window, else null.
KWorksheetWindow* activeWorksheetWindow();

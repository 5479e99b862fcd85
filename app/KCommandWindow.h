#pragma once
// KCommandWindow: the worksheet window as its command part (KWindowCommands) and the parts that
// carry the commands out (KInsertCommands, KWindowFiles, KWindowPrinting, KWindowDialogs,
// KWindowHyperlinks) reach it: its document, view, caret and selection, its editing actions,
// the document it shows swapped, and the window's parts that a command calls.  The worksheet
// window implements it; the parts hold its reference (the hyperlink part alone also includes
// the window's header: it finds, opens and pops up other worksheet windows).
//
// Ownership: nothing here owns anything; every pointer answered is the window's, borrowed for
// one call.

#include <memory>

struct EditCommand;
class KScrolledDocWindow;
class KWindowClosing;
class KWindowFrameCalls;
class KWindowRegistry;
class KWindowViewSettings;
class KWorksheetWindow;
class Selection;
class ViewCaret;
class WindowView;
class WorksheetDocument;

class KCommandWindow {
public:
    // The window as a scrolled document window (scrolling, pointer, repaints, its frame
    // adaptor, the parent of the dialogs).
    virtual KScrolledDocWindow& docWindow() = 0;
    // The window as a worksheet window, for what takes one whole: a print view of it, a help
    // page shown in its place, the hyperlink dialog's documents.
    virtual KWorksheetWindow& worksheetWindow() = 0;
    virtual WorksheetDocument* document() const = 0;
    virtual WindowView* view() const = 0;
    virtual ViewCaret* caret() const = 0;
    virtual Selection* selection() const = 0;
    // The registry of open windows the window is entered in (null for none).
    virtual KWindowRegistry* registry() const = 0;
    virtual void clearMarks() = 0;
    virtual void updateCaretState(bool refresh) = 0;
    virtual void relayoutAll() = 0;
    // The frame's check marks and tool-bar states follow the window (its command part's refresh).
    virtual void refreshCommands() = 0;
    // Runs one editing action; true when it did something.
    virtual bool executeAction(const EditCommand& command) = 0;
    // Another document shown in the window; the old one goes with its view.
    virtual void swapDocument(std::unique_ptr<WorksheetDocument> document) = 0;
    virtual KWindowFrameCalls& frameCalls() = 0;
    virtual KWindowViewSettings& viewSettings() = 0;
    virtual KWindowClosing& closing() = 0;

protected:
    ~KCommandWindow() = default;
};

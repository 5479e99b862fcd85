#pragma once
// ElementWindow: the worksheet window as an element sees it, split by facet.
//
//   ElementWindow     the view and the caret: visibility and scrolling, inversion, repaint,
//                     menu bar, command states, pointers, the mouse capture, editing actions,
//                     the beep and the text cursor.  Every window has it.
//   WindowBars        the frame's context bars and read-outs: which bar an element owns, the
//                     style boxes, the input, expression and spreadsheet fields and the plot
//                     read-outs.
//   WindowLinks       what following a link needs: open windows, worksheets, bookmarks, the
//                     help history and the link pop-up.
//   WindowDrag        a drag of a spreadsheet block through the window.
//   WindowEmbedding   (document/elements/WindowEmbedding.h) what a control that lives inside
//                     the window (a spreadsheet's grid, an OLE object) needs of the native window.
//   PlotControls      (document/elements/plot/PlotControls.h) the plot menus and tool boxes the
//                     plot elements read and set.
//
// An element asks the window for the facet it uses (bars(), links(), drag(), embedding(),
// plotControls()); a window that lacks a facet answers null, and the element then does without
// it.  A facet is part of its window: it is borrowed for one call and never kept past it.  Help
// topics, the busy indication and the status line are the document host's (DocumentHost.h), not
// a window's.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "document/export/HtmlExporter.h"
#include "document/tree/CommandId.h"
#include "document/tree/ContextBar.h"
#include "document/tree/ElementGeometry.h"
#include "document/tree/MenuBarId.h"

class DocumentView;
class Element;
class PlotControls;
class Selection;
class StyleSet;
class TextPosition;
class ViewCaret;
class WindowEmbedding;
class WorksheetFragment;
struct EditCommand;

class TextCursor {
public:
    virtual ~TextCursor() = default;
    virtual void setSize(int width, int height) = 0;
    virtual void setPos(int x, int y) = 0;   // window coordinates
    virtual void show() = 0;
    virtual void hide() = 0;
};

// What a math element shows in the expression-editing bar while it owns it: the edit field's
// text (when setText), whether the field and the replace and cancel buttons (4006, 4007) are
// enabled, whether the replace-all button (4011) is (a name is selected).  The notation and
// type buttons (1551, 1552) are released.
struct ExpressionBarState {
    Element* owner = nullptr;
    bool setText = false;
    std::string text;
    bool fieldEnabled = false;
    bool replaceAllEnabled = false;
    bool typePressed = false;   // the owner is active input (1552 pressed)
};

class WindowBars;
class WindowDrag;
class WindowLinks;

class ElementWindow {
public:
    virtual ~ElementWindow() = default;
    virtual DocumentView* view() = 0;
    // Makes the text cursor of the window (Cursor::Cursor, Window::setCursor); owned by the caller.
    virtual TextCursor* createCursor() = 0;
    virtual bool isRectVisible(const ElementRect& documentRect) = 0;
    virtual void scrollIntoView(const ElementRect& documentRect) = 0;
    virtual void invert(const ElementRect& documentRect) = 0;
    virtual void update() {}                 // paint pending invalid areas
    virtual bool allowsCaret() const { return true; }
    virtual void setMenuBarId(MenuBarId id) { (void)id; }
    virtual MenuBarId menuBarId() const { return kMenuBarUnset; }
    virtual void refreshCommandState(CommandId commandId) { (void)commandId; }
    virtual void beep() {}
    // The pointer over text (the application's text pointer) until the mouse moves on.
    virtual void showTextPointer() {}
    // The options' debug switch: selection zones are drawn only while it is set.
    virtual bool drawsSelectionZones() const { return true; }
    // The selection of this window, flagged active after a double click.
    virtual void selectionActivated() {}
    virtual ViewCaret* caret() { return nullptr; }
    virtual Selection* selection() { return nullptr; }

    // Requests of elements to the window's editing part (nothing happens here).
    // An element takes the mouse while it drags (its origin in document pixels), and gives it
    // back.
    virtual void captureElement(Element* element, ElementPoint origin) { (void)element, (void)origin; }
    virtual void releaseElement(Element* element, ElementPoint origin) { (void)element, (void)origin; }
    // Shows the pointer of a program resource over the window (the resize pointers 1002-1005).
    virtual void setPointer(int resourceId) { (void)resourceId; }
    // Runs an editing action through the window; false when not handled.
    virtual bool executeAction(const EditCommand& command) {
        (void)command;
        return false;
    }
    // Clears the selection's marks from the whole tree.
    virtual void clearSelectionMarks() {}
    // The document's computation started or ended: the window keeps editing out meanwhile.
    virtual void setComputing(bool on) { (void)on; }
    // The document queued statements for its kernel: the window has them started now rather
    // than at the kernel poll's next tick.
    virtual void kernelWorkQueued() {}
    // Draws off screen into a picture of width x height pixels: while `draw` runs, the view's
    // scroll origin and margins are zero, the window does not paint, the view draws on the
    // picture's device and, with a colour (0x00RRGGBB), in that text colour.  All of it is put
    // back on every path, also when `draw` raises.  The picture, or null when the window makes
    // none (or refuses the size).
    virtual std::unique_ptr<HtmlPictureSource> drawOffscreen(int width, int height, const std::uint32_t* colour,
                                                             const std::function<void()>& draw) {
        (void)width, (void)height, (void)colour, (void)draw;
        return nullptr;
    }

    // The window's facets; null when the window has none of that kind.
    virtual WindowBars* bars() { return nullptr; }
    virtual WindowLinks* links() { return nullptr; }
    virtual WindowDrag* drag() { return nullptr; }
    virtual WindowEmbedding* embedding() { return nullptr; }
    virtual PlotControls* plotControls() { return nullptr; }
};

// The frame's context bars and read-outs, as the window's elements drive them (nothing happens
// here).
class WindowBars {
public:
    virtual ~WindowBars() = default;
    // Selects the context bar for its owner element and shows the window's context bar again.
    virtual void showContextBar(ContextBar bar, Element* owner) { (void)bar, (void)owner; }
    // The style boxes show a paragraph style and a character style of the style set.
    virtual void showStyles(StyleSet* styleSet, int paragraphStyle, int characterStyle) {
        (void)styleSet, (void)paragraphStyle, (void)characterStyle;
    }
    // Shows the context bar when needed and puts the keyboard caret into the input bar's field,
    // at the caret's offset (null: at the end of the field's text).
    virtual void editInContextBar(const TextPosition* caret) { (void)caret; }
    // The plot context bars: the located point's text in the 2-D bars' coordinate field, the
    // two orientation angles in the 3-D bars' angle fields.
    virtual void showPlotCoordinates(const char* text) { (void)text; }
    virtual void showPlotAngles(int first, int second) { (void)first, (void)second; }
    // The expression-editing bar (context bar 6): the state a math element shows in it while
    // it owns it, and the edit field's text (false when the frame shows no such bar).
    virtual void showExpressionBar(const ExpressionBarState& state) { (void)state; }
    virtual bool expressionBarText(std::string& out) {
        (void)out;
        return false;
    }
    // The keyboard focus back to the application window (from a bar's edit field).
    virtual void focusApplicationWindow() {}
    // The spreadsheet bar's edit field (context bar 7), which holds the active cell's input:
    // its text (false when the frame shows no such bar), and a new text with the field's caret
    // at its end.
    virtual bool sheetInputText(std::string& out) {
        (void)out;
        return false;
    }
    virtual void setSheetInputText(const std::string& text) { (void)text; }
};

// What following a link needs of the program (nothing happens here).
class WindowLinks {
public:
    virtual ~WindowLinks() = default;
    // Whether the window's document has a kernel connection (an ordinary worksheet; help
    // pages have none).
    virtual bool hasKernelConnection() const { return false; }
    // Adds a help page's title to the program's help history.
    virtual void addToHelpHistory(const char* title) { (void)title; }
    // An open window that shows the file (mode 1) or the help topic (mode 2), brought to the
    // front with the focus; null when there is none.
    virtual ElementWindow* bringOpenWindowForward(int mode, const char* name) {
        (void)mode, (void)name;
        return nullptr;
    }
    // Opens the worksheet file in a new window, or in place of this window's document (which
    // then goes, with every element of it); false when it cannot be opened.
    virtual bool openWorksheet(const char* path, bool newWindow) {
        (void)path, (void)newWindow;
        return false;
    }
    // The program's active worksheet window; null when it knows none (the caller then keeps
    // its own window).
    virtual ElementWindow* activeWorksheetWindow() { return nullptr; }
    // Shows the bookmark of the window's document; false when it has none of that name.
    virtual bool gotoBookmark(const char* name) {
        (void)name;
        return false;
    }
    // Shows the text in a help pop-up below the anchor (document pixels of this window).
    virtual void showLinkPopup(ElementPoint anchor, const char* text) { (void)anchor, (void)text; }
};

// Dragging a spreadsheet's block through the window (nothing happens here).
class WindowDrag {
public:
    virtual ~WindowDrag() = default;
    // Runs a drag of what the caret holds, a copy when `copy`; true when a target took it.
    virtual bool startDrag(bool copy) {
        (void)copy;
        return false;
    }
    // The fragment the current drag carries, or null.
    virtual WorksheetFragment* dragData() { return nullptr; }
    // The window comes to the top of the frame.
    virtual void bringToTop() {}
    // The window's drop at a window point, click code 1 a move and 2 a copy; true when taken.
    virtual bool dropAt(int x, int y, int clicks) {
        (void)x, (void)y, (void)clicks;
        return false;
    }
};

// The program's active worksheet window as the window's links know it, else the window itself
// (null for no window).
inline ElementWindow* activeWorksheetWindowOf(ElementWindow* window) {
    WindowLinks* links = window ? window->links() : nullptr;
    ElementWindow* active = links ? links->activeWorksheetWindow() : nullptr;
    return active ? active : window;
}

// A window's facets, null for no window or a window without that facet.
inline WindowBars* barsOf(ElementWindow* window) { return window ? window->bars() : nullptr; }
inline WindowLinks* linksOf(ElementWindow* window) { return window ? window->links() : nullptr; }
inline WindowDrag* dragOf(ElementWindow* window) { return window ? window->drag() : nullptr; }

#pragma once
// ElementEnvironment: what the element tree needs of the document, its views and its worksheet
// window, as narrow interfaces.  The element layer sees the world only through these, so that
// it builds and is tested without the GUI layer: the worksheet document and window classes
// implement them (over platform/gui), tests implement them with fixed metrics and recorders.
//
// Owns nothing.  Every pointer handed out by these interfaces is borrowed for one call.
//
//   ElementDocument  the owning document: views, held layout, placing a position at a point,
//                    the document's own caret moves, the active worksheet window, the host.
//   DocumentView     (DocumentView.h) the view the document is shown in: geometry, scales,
//                    coordinates, measuring and drawing.
//   ElementWindow    the worksheet window: visibility and scrolling, inversion, repaint,
//                    menu bar, command states, the beep and the text cursor; what following
//                    a link needs (status text, open windows, help, bookmarks, pop-ups).
//   TextCursor       the GUI text cursor that a caret places, sizes, shows and hides.
//
// Geometry is in document pixels unless a name says window.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "document/export/HtmlExporter.h"
#include "document/tree/CommandId.h"

class DocumentHost;
class DocumentView;
class Element;
class StyleSet;
class TextPosition;
class ViewCaret;
class Window;
class WorksheetFragment;
struct EditCommand;

struct ElementPoint {
    int x = 0;
    int y = 0;
};

struct ElementRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    int right() const { return x + width; }     // one past the last column
    int bottom() const { return y + height; }   // one past the last row
};

struct ElementExtent {
    int width = 0;
    int height = 0;
};

// A mouse event as elements see it: document point, click count, buttons (1 left, 4 right),
// and whether Shift and Control were held.
struct ElementMouseEvent {
    int x = 0;
    int y = 0;
    int clicks = 1;
    int buttons = 1;
    bool shift = false;
    bool control = false;
};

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
    virtual void setMenuBarId(int id) { (void)id; }
    virtual int menuBarId() const { return 0; }
    virtual void refreshCommandState(CommandId commandId) { (void)commandId; }
    virtual void beep() {}
    // The busy pointer on (counted) and off again, around a wait the user cannot see otherwise.
    virtual void setBusyPointer(bool busy) { (void)busy; }
    // The window's handle for code outside the program (Window::getNativeHandle); null here.
    virtual void* nativeHandle() { return nullptr; }
    // The pointer over text (the application's text pointer) until the mouse moves on.
    virtual void showTextPointer() {}
    // The options' debug switch: selection zones are drawn only while it is set.
    virtual bool drawsSelectionZones() const { return true; }
    // The selection of this window, flagged active after a double click.
    virtual void selectionActivated() {}
    virtual ViewCaret* caret() { return nullptr; }
    virtual class Selection* selection() { return nullptr; }

    // Requests of elements to the window's editing part (nothing happens here).
    // An element takes the mouse while it drags (its origin in document pixels), and gives it
    // back.
    virtual void captureElement(Element* element, ElementPoint origin) { (void)element, (void)origin; }
    virtual void releaseElement(Element* element, ElementPoint origin) { (void)element, (void)origin; }
    // Shows the pointer of a program resource over the window (the resize pointers 1002-1005).
    virtual void setPointer(int resourceId) { (void)resourceId; }
    // Selects context bar `index` for its owner element and shows the window's context bar again.
    virtual void showContextBar(int index, Element* owner) { (void)index, (void)owner; }
    // The style boxes show a paragraph style and a character style of the style set.
    virtual void showStyles(StyleSet* styleSet, int paragraphStyle, int characterStyle) {
        (void)styleSet, (void)paragraphStyle, (void)characterStyle;
    }
    // Shows the context bar when needed and puts the keyboard caret into the input bar's field,
    // at the caret's offset (null: at the end of the field's text).
    virtual void editInContextBar(const TextPosition* caret) { (void)caret; }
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

    // What following a link needs of the program (nothing happens here).
    // The window's status area shows the text (null: nothing).
    virtual void showStatusText(const char* text) { (void)text; }
    // The plot context bars: the located point's text in the 2-D bars' coordinate field, the
    // two orientation angles in the 3-D bars' angle fields.
    virtual void showPlotCoordinates(const char* text) { (void)text; }
    virtual void showPlotAngles(int first, int second) { (void)first, (void)second; }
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
    // Shows a help topic, in this window's help page when inPlace; false when it has no page.
    virtual bool showHelpTopic(const char* topic, bool inPlace) {
        (void)topic, (void)inPlace;
        return false;
    }
    // Opens the worksheet file in a new window, or in place of this window's document (which
    // then goes, with every element of it); false when it cannot be opened.
    virtual bool openWorksheet(const char* path, bool newWindow) {
        (void)path, (void)newWindow;
        return false;
    }
    // The program's active worksheet window (this one when it knows no other).
    virtual ElementWindow* activeWorksheetWindow() { return this; }
    // Shows the bookmark of the window's document; false when it has none of that name.
    virtual bool gotoBookmark(const char* name) {
        (void)name;
        return false;
    }
    // Shows the text in a help pop-up below the anchor (document pixels of this window).
    virtual void showLinkPopup(ElementPoint anchor, const char* text) { (void)anchor, (void)text; }

    // What the math elements' commands need of the program (nothing happens here).
    // The busy indication with its text (a kernel request from a menu), and its end.
    virtual void showBusy(bool on, const char* text) { (void)on, (void)text; }
    // The expression-editing bar (context bar 6): the state a math element shows in it while
    // it owns it, and the edit field's text (false when the frame shows no such bar).
    virtual void showExpressionBar(const ExpressionBarState& state) { (void)state; }
    virtual bool expressionBarText(std::string& out) {
        (void)out;
        return false;
    }
    // The keyboard focus back to the application window (from the bar's edit field).
    virtual void focusApplicationWindow() {}

    // What a spreadsheet asks of its worksheet window (nothing happens here).
    // The GUI window that parents the sheet's grid control; null when there is none.
    virtual Window* guiWindow() { return nullptr; }
    // The window's background colour (0x00RRGGBB); false when it has none.
    virtual bool backgroundColour(std::uint32_t& rgb) {
        (void)rgb;
        return false;
    }
    // The spreadsheet bar's edit field (context bar 7), which holds the active cell's input:
    // its text (false when the frame shows no such bar), and a new text with the field's caret
    // at its end.
    virtual bool sheetInputText(std::string& out) {
        (void)out;
        return false;
    }
    virtual void setSheetInputText(const std::string& text) { (void)text; }
    // The caret's state (menus, bars) refreshed after the caret moved to an element.
    virtual void refreshCaretState() {}
    // A left press at a window point, handed to the window's own button-down handler.
    virtual void leftPressAt(int x, int y) { (void)x, (void)y; }
    // A right press at a window point, handed to the window's own button-down handler (which
    // shows the context menu of the element there).
    virtual void rightPressAt(int x, int y) { (void)x, (void)y; }
    // The application's busy indicator (wait pointer), without a message.
    virtual void setApplicationBusy(bool on) { (void)on; }

    // Dragging a spreadsheet's block through the window (nothing happens here).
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

class ElementDocument {
public:
    virtual ~ElementDocument() = default;
    virtual Element* root() = 0;
    virtual DocumentView* activeView() { return nullptr; }
    virtual ElementWindow* activeWindow() { return nullptr; }
    // The program's services (DocumentHost.h); null without a host.
    virtual DocumentHost* host() { return nullptr; }
    // Held layout: tree changes only flag layout while it is held.
    virtual bool layoutHeld() const { return false; }
    virtual void holdLayout() {}
    virtual void releaseLayout() {}
    // Every view of the document forgets the element (it is being destroyed or detached).
    virtual void forgetElement(Element* element) { (void)element; }
    // Places the position at a document point; the default descends from the root.
    virtual void positionAtPoint(TextPosition& position, int x, int y);
    // The document's own caret moves; true when it handled the code.
    virtual bool moveCaret(ViewCaret& caret, int code) { (void)caret, (void)code; return false; }
    virtual void beep();

    // The document's views.  A view registers itself when it is made and leaves when it goes;
    // removeView answers false when the view was the last one and the document has deleted
    // itself.  A view's relayout lays the tree out at its width through setActiveView; a
    // view's zoom change reaches every element through zoomChanged.
    virtual void addView(DocumentView* view) { (void)view; }
    virtual bool removeView(DocumentView* view) { (void)view; return true; }
    virtual void setActiveView(DocumentView* view, int availableWidth, ElementExtent* extent) {
        (void)view, (void)availableWidth, (void)extent;
    }
    virtual void zoomChanged(int oldNumerator, int oldDenominator, int newNumerator, int newDenominator) {
        (void)oldNumerator, (void)oldDenominator, (void)newNumerator, (void)newDenominator;
    }

    // Undo recording of the tree's structural changes (TreeRecording.h).  A document without
    // an undo history records nothing; the replacement still makes its swap.
    virtual void recordInsertion(Element* parent, Element* inserted) { (void)parent, (void)inserted; }
    virtual void recordRemoval(Element* parent, Element* child) { (void)parent, (void)child; }
    virtual void recordReplacement(Element* parent, Element* oldChild, Element* newChild,
                                   const std::function<void()>& swap) {
        (void)parent, (void)oldChild, (void)newChild;
        swap();
    }
};

// Holds a document's layout for a scope (none without a document); the release that ends the
// outermost hold lays the tree out once.
class LayoutHoldScope {
public:
    explicit LayoutHoldScope(ElementDocument* document) : document_(document) {
        if (document_) document_->holdLayout();
    }
    ~LayoutHoldScope() {
        if (document_) document_->releaseLayout();
    }
    LayoutHoldScope(const LayoutHoldScope&) = delete;
    LayoutHoldScope& operator=(const LayoutHoldScope&) = delete;

private:
    ElementDocument* document_;
};

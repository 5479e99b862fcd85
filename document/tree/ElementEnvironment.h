#pragma once
// ElementEnvironment: what the element tree needs of the document, its views and its worksheet
// window, as narrow interfaces.  The element layer sees the world only through these, so that
// it builds and is tested without the GUI layer: the worksheet document and window classes
// implement them (over platform/gui), tests implement them with fixed metrics and recorders.
//
// Owns nothing.  Every pointer handed out by these interfaces is borrowed for one call.
//
//   ElementDocument  the owning document: views, held layout, placing a position at a point,
//                    the document's own caret moves, the active worksheet window, the host,
//                    and the kernel session where it has one.
//   DocumentView     (DocumentView.h) the view the document is shown in: geometry, scales,
//                    coordinates, measuring and drawing.
//   ElementWindow    (ElementWindow.h) the worksheet window by facet: the view and caret,
//                    the context bars and read-outs, links and help, drag; and the text
//                    cursor that a caret places, sizes, shows and hides.
//
// Geometry is in document pixels unless a name says window.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "document/styles/StyleSet.h"
#include "document/tree/ElementWindow.h"

class BookmarkIndex;
class DocumentHost;
class DocumentSession;
class DocumentView;
class Element;
class StyleSet;
class TextPosition;
class UndoHistory;
class ViewCaret;
class WorksheetFragment;
struct EditCommand;

class ElementDocument {
public:
    virtual ~ElementDocument() = default;
    virtual Element* root() = 0;
    virtual DocumentView* activeView() { return nullptr; }
    virtual ElementWindow* activeWindow() { return nullptr; }
    // The program's services (DocumentHost.h); null without a host.
    virtual DocumentHost* host() { return nullptr; }
    // What the document is (a plain document, a worksheet or a help page), the file it was read
    // from or saved to (empty: none) and its title as its windows show it.
    virtual DocumentKind documentKind() const { return kPlainDocumentKind; }
    virtual std::string filePath() const { return std::string(); }
    virtual const char* title() const { return ""; }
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

    // The document's styles (null: none; the elements then use their built-in metrics), and
    // the notice that styles changed within the subtree (null: the whole tree).
    virtual StyleSet* styleSet() const { return nullptr; }
    virtual void notifyStylesChanged(Element* subtree = nullptr) { (void)subtree; }
    // Makes a change of the style set, recorded for undo as one step where the document keeps
    // an undo history.
    virtual void recordStyleChange(const std::function<void()>& change) { change(); }
    // An element changed what the document saves.
    virtual void markModified() {}
    // The document's bookmark index and undo history (null: none), its worksheet window and
    // the caret of its active view (null: not shown).
    virtual BookmarkIndex* bookmarks() const { return nullptr; }
    virtual UndoHistory* undoHistory() const { return nullptr; }
    virtual ElementWindow* activeWorksheetWindow() const { return nullptr; }
    virtual ViewCaret* activeCaret() const { return nullptr; }

    // The document's kernel session as its elements ask about it (DocumentSession, declared
    // with the element families); null: the document has none.
    virtual DocumentSession* kernelSession() { return nullptr; }

    // The document's views.  A view registers itself when it is made and leaves when it goes;
    // removeView answers false when the view was the last one and the document has deleted
    // itself.  A view's relayout lays the tree out at its width through setActiveView; a
    // view's zoom change reaches every element as ElementNotice::ZoomChanged.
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

#pragma once
// DocumentView: the view through which every element of a document lays itself out, measures
// text and draws.  The element tree never touches an output device: it calls these operations
// on the view its document is shown in.  The drawing and measuring operations are those of
// ViewPainter (document/tree/ViewPainter.h), all of them doing nothing (or answering 0) there;
// this class adds the document link, the geometry, the zoom and the notices of the window
// around the view.  `WindowView` (document/views/WindowView.h) draws on a GUI output device
// with fonts from the font cache, the worksheet window's view and the print view derive from it.
//
// The class is declared here, beside the tree that calls it, and free of Qt: the GUI types it
// passes (`Picture`, `Bitmap`) are only declared.
//
// Coordinates, sizes, margins and the ratios other than the zoom are the view's geometry
// (document/tree/ViewGeometry.h), a part the view owns and hands out by geometry().
//
// Scales (all ratios have positive terms; setters refuse anything else, so that no size
// computation ever divides by zero):
//   units per point   device units per typographic point (geometry)
//   zoom              the user's zoom of the view (here: a change is a notice to the document)
//   second scale      a further scale of the owner (geometry)
//
// Invariants:
//   1. A view with a document is on that document's list of views from construction to
//      destruction; removing the last view deletes the document (Document::removeView).
//   2. Every zoom term is positive.
//
// Owns its page list (deleted with the view); borrows its document.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "document/tree/ElementEnvironment.h"
#include "document/tree/ViewGeometry.h"
#include "document/tree/ViewPainter.h"

class Document;
class Element;
class PageList;
class ViewCaret;

// The page list slot: owned by the view, deleted with it through the deleter its setter gave.
using OwnedPageList = std::unique_ptr<PageList, void (*)(PageList*)>;

class DocumentView : public ViewPainter {
public:
    // Registers the view with the document (none for a view of the tree's own tests).  The
    // document is reached through its tree interface, so that the view's own code needs
    // nothing of the folders above the tree; the conversion happens where the caller knows
    // the document class.
    template <typename D>
    explicit DocumentView(D* document) : DocumentView(document, document) {}
    explicit DocumentView(std::nullptr_t) : DocumentView(nullptr, nullptr) {}
    // Deletes the page list and unregisters from the document (which goes with its last view).
    ~DocumentView() override;
    DocumentView(const DocumentView&) = delete;
    DocumentView& operator=(const DocumentView&) = delete;

    // ---- kind and queries --------------------------------------------------------------------
    // The kinds of view, also the device key under which a view's fonts are shared in the font
    // cache.  VIEW_HOLDER is a view that shows bitmaps as their holders and measures each text
    // prefix whole; none of the program's views is one, layout tests' views are.
    enum ViewKind : int { VIEW_PLAIN = 0, VIEW_WINDOW = 2, VIEW_WORKSHEET = 3, VIEW_PRINT = 4, VIEW_HOLDER = 6 };
    // The view's kind (ViewKind): VIEW_PLAIN here.
    virtual int viewKind() const { return VIEW_PLAIN; }
    // Whether the view is a worksheet window's; and whether that window shows a worksheet
    // rather than a single plot (a plot window's view answers false).
    virtual bool isWorksheetWindowView() const { return false; }
    virtual bool showsWorksheet() const { return false; }
    // The kind of the view's output device, a TypesetDeviceKind (typeset/typeset.h):
    // TYPESET_CHARACTER_CELL where one view unit is one character cell (a nested section shows
    // no bracket and no button there and indents its children by one cell), TYPESET_SCREEN for
    // every other device.
    virtual int deviceKind() const { return 0; }
    virtual bool isPrintView() const { return false; }
    virtual bool isPrintPreview() const { return false; }

    // ---- layout ------------------------------------------------------------------------------
    // Lays the document out for this view (which becomes its active view) with the available
    // width viewWidth - leftMargin - rightMargin, keeps the extent, then calls afterLayout.
    virtual void relayout();
    virtual void afterLayout() {}
    // Whether a long layout should stop where it is because the program is ending: a long text
    // run asks between its lines and leaves the rest of its characters unplaced.  A view that
    // answered true lays its document out again when the program goes on after all.
    virtual bool layoutStopRequested() { return false; }
    // The document's display title changed (the worksheet window shows it in its caption).
    virtual void setTitle(const char* text) { (void)text; }

    // ---- the window around the view ------------------------------------------------------------
    virtual ViewCaret* viewCaret() { return nullptr; }
    // An element is about to change (the worksheet window's caret in it becomes a pending point).
    virtual void elementChanging(Element* element) { (void)element; }

    // ---- further notices of the document and the tree --------------------------------------------
    // A paragraph style changed (-1: all); one character-style combination was dropped.
    // A WindowView drops the fonts of those keys.
    virtual void paraStyleChanged(int index) { (void)index; }
    virtual void charStyleChanged(int charIndex, int paraIndex, int overrideIndex) {
        (void)charIndex, (void)paraIndex, (void)overrideIndex;
    }
    // The worksheet window holding the view, or the other window kind, when the view belongs to
    // one; the editing part of each when it is ready (null otherwise).
    virtual ElementWindow* worksheetWindow() { return nullptr; }
    virtual ElementWindow* docWindow() { return nullptr; }
    virtual ElementWindow* worksheetEditTarget() { return nullptr; }
    virtual ElementWindow* docEditTarget() { return nullptr; }
    // The view forgets an element that is going away.
    virtual void forgetElement(Element* element) { (void)element; }
    // The root's size changed by (dw, dh); origin is the root's origin.
    virtual void extentChanged(int dw, int dh, ElementPoint origin) { (void)dw, (void)dh, (void)origin; }
    // Redraw of a changed document area.
    virtual void redraw(const ElementRect& area) { (void)area; }

    // ---- non-virtual ---------------------------------------------------------------------------
    Document* document() const { return document_; }

    // Zoom: nothing when the ratio is unchanged or a term is not positive (answers false then);
    // otherwise stores it and hands the old and new ratio to Document::zoomChanged.
    bool setZoom(int numerator, int denominator);
    int zoomNumerator() const { return zoomNumerator_; }
    int zoomDenominator() const { return zoomDenominator_; }
    // A style size in points as a font height on this view: size x units per point x zoom x
    // second scale, in 64 bits, clamped to 1..32767.
    int fontHeightFor(int points) const;

    // Size, scroll origin, margins, layout extent, the other ratios and the conversions.
    ViewGeometry& geometry() { return geometry_; }
    const ViewGeometry& geometry() const { return geometry_; }

    bool showInvisible = false;
    bool showSectionRanges = true;
    bool showGroupRanges = true;

    PageList* pageList() const { return pageList_.get(); }
    void setPageList(OwnedPageList list) { pageList_ = std::move(list); }

protected:
    // Unregisters from the document now (it goes with its last view).  A class whose
    // worksheetWindow or docWindow answers a window calls this in its own destructor, while
    // those still answer: the document unlinks the window's undo groups as the view goes, and
    // the base destructor can only reach the base's answers.
    void leaveDocument();

private:
    DocumentView(Document* document, ElementDocument* host);
    friend class Document;   // lets go of the view (forgetDocument) when it is deleted before its views
    void forgetDocument() {
        document_ = nullptr;
        host_ = nullptr;
    }
    Document* document_;
    ElementDocument* host_;
    ViewGeometry geometry_;
    int zoomNumerator_ = 1;
    int zoomDenominator_ = 1;
    OwnedPageList pageList_{nullptr, nullptr};
};

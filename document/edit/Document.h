#pragma once
// Document: the base of every document a window shows.  Owns the element tree (a root
// section), the style set, the bookmark index, the undo history, the titles, and the list of
// views that show it.  The walks that call one element operation on every element are its part
// DocumentWalks (walks()); the current element and the selection's questions its part
// DocumentSelection (selection()).
//
// Members: the flags interrupted, modified, stopped and viewsNotified; host, styleSet (owned),
// root (owned), bookmarks (owned), displayTitle (owned copy), title, undoHistory (owned; limit
// from the options' "UndoBufferLength", 15 by default), layoutHold, the walks, the selection
// (DocumentSelection: the current element), and the view list (DocumentViewList: the views in
// order of attachment and the active one).
//
// Invariants:
//   1. layoutHold >= 0: a release without a matching hold is ignored, so the document never
//      stops laying out for good.
//   2. Removing the last view deletes the document (the caller must not touch it afterwards:
//      removeView answers false then).
//   3. A window that goes (its view is removed) leaves no undo group linked to it, and a
//      document that goes leaves no group of another history linked to its own.
//
// Views: every DocumentView (document/tree/DocumentView.h) registers itself at construction
// and unregisters at destruction; the document sends its notices to each and lays out and
// draws for its active view.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/edit/DocumentSelection.h"
#include "document/edit/DocumentViewList.h"
#include "document/edit/DocumentWalks.h"
#include "document/tree/DocumentHost.h"
#include "document/tree/DocumentView.h"
#include "document/tree/Element.h"
#include "document/tree/ElementEnvironment.h"
#include "document/styles/StyleSet.h"
#include "tovu/dag.h"
#include "util/KString.h"

class BookmarkIndex;
class Element;
class ElementPosition;
class TextPosition;
class UndoHistory;
class ViewCaret;
class KViewOptions;
class KWorksheetWriter;
class KExportWriter;
class KLatexExportWriter;
class FilePath;
class KInterfaceVars;

// Options the document reads at construction.
struct DocumentOptions {
    int undoBufferLength = 15;
    bool htmlFrames = true;   // the HTML export writes a frameset and a table of contents
};
extern DocumentOptions documentOptions;

// Record of WalkTask::CollectGroups (the first group); the group class fills it.
struct GroupListRecord {
    Element* first = nullptr;
};

// Record of WalkTask::ReplaceStyleIndex.
struct StyleIndexChange {
    int oldIndex = -1;
    int newIndex = -1;
    int kind = 0;
};

class Document : public ElementDocument, public StyleSetOwner {
public:
    Document();
    ~Document() override;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // ---- virtual operations ----------------------------------------------------------------
    DocumentKind documentKind() const override { return kPlainDocumentKind; }
    std::string filePath() const override { return std::string(); }
    void positionAtPoint(TextPosition& position, int x, int y) override;
    // Codes 6 page up, 7 page down, 8 line start, 9 line end, 10 document start, 11 end.
    virtual bool moveCaret(TextPosition& position, int code);
    bool moveCaret(ViewCaret& caret, int code) override;
    // Makes the view active and lays the root out for it; the extent, when given, receives the
    // root's size.
    void setActiveView(DocumentView* view, int availableWidth, ElementExtent* extent) override;
    // Draws the tree for the view, when it is the active one, within the area (document
    // coordinates): the view's pen is pushed (black, colour index 5, width 0, solid) and popped.
    virtual void layoutForView(DocumentView* view, const ElementRect& area);
    virtual Element* elementAtPoint(int x, int y, ElementPoint& origin) const;
    virtual bool exportText(KExportWriter& writer);
    // Writes the document as HTML files beside exportPath (documentOptions.htmlFrames decides
    // the frameset); false with the reason in errorText when a file cannot be made, or without
    // a root.
    bool exportHtml(const FilePath& exportPath, KString& errorText);
    // Writes the document as a LaTeX file through the writer (Document_latex.cpp): the option
    // value goes to the element exports, latex2e chooses \usepackage{kelvo2e} over
    // \documentstyle[kelvo209], path and baseName are the export file's full path and name
    // (pictures are written beside it).  False without a root or when the writer's stream
    // failed; an element export's error is raised on, with the plot device put back.
    bool exportLatex(KLatexExportWriter& writer, int option, bool latex2e, const std::string& path,
                     const std::string& baseName);
    // The style set's notice: every use of a removed style, anywhere in the tree, moves to
    // another (walks().replaceStyleIndex over the whole tree).
    void replaceStyleIndex(bool character, int oldIndex, int newIndex) override;
    // Every child window placed where its element stands (a walk).
    virtual void placeChildWindows();
    // After a view scrolled: every child window moved to where its element now stands (an
    // element whose pixels were scrolled is not drawn again, so its draw does not place it).
    virtual void repositionChildWindows();
    // A view's zoom changed from old to new ratio: the ZoomChanged notice carries both.
    void zoomChanged(int oldNumerator, int oldDenominator, int newNumerator, int newDenominator) override;

    // Writes the document as a worksheet file (WorksheetFile.h): with whole, the version, the
    // used styles, the element records, the mark and the view options (each when given);
    // without, only the version and the style table (a style set file).  False when an error
    // was raised while writing; what was written so far stays in the writer.
    virtual bool writeWorksheet(KWorksheetWriter& writer, ElementPosition* mark, const KViewOptions* viewOptions,
                                bool whole);

    // ---- ElementDocument -------------------------------------------------------------------
    Element* root() override { return root_.get(); }
    DocumentView* activeView() override { return views_.active(); }
    ElementWindow* activeWindow() override { return views_.activeEditTarget(); }
    bool layoutHeld() const override { return layoutHold_ > 0; }
    // Holds layout until the matching release; the last release lays the tree out again (an
    // unmatched release is ignored).  LayoutHoldScope pairs them.
    void holdLayout() override;
    void releaseLayout() override;
    void forgetElement(Element* element) override;

    // ---- StyleSetOwner ---------------------------------------------------------------------
    void paraStyleChanged(int index) override { views_.paraStyleChanged(index); }
    void charStyleChanged(int charIndex, int paraIndex, int overrideIndex) override {
        views_.charStyleChanged(charIndex, paraIndex, overrideIndex);
    }

    // ---- non-virtual -------------------------------------------------------------------------
    // Takes ownership of the root (the old one is deleted).
    void setRoot(Element* root);
    StyleSet* styleSet() const override { return styleSet_.get(); }
    // The old set is destroyed; the views restyle.
    void replaceStyleSet(std::unique_ptr<StyleSet> styles);
    BookmarkIndex* bookmarks() const override { return bookmarks_.get(); }
    UndoHistory* undoHistory() const override { return undoHistory_.get(); }
    // As one step of the undo history (recordStyleSetChange).
    void recordStyleChange(const std::function<void()>& change) override;

    const char* title() const override { return displayTitle_.c_str(); }
    const KString& plainTitle() const { return title_; }
    void setPlainTitle(const char* text) { title_.assign(text); }
    void setDisplayTitle(const char* text);

    void addView(DocumentView* view) override;
    // The tree's structural changes recorded in the open undo group (EditBracket.cpp).
    void recordInsertion(Element* parent, Element* inserted) override;
    void recordRemoval(Element* parent, Element* child) override;
    void recordReplacement(Element* parent, Element* oldChild, Element* newChild,
                           const std::function<void()>& swap) override;
    // False when it was the last view: the document has deleted itself.
    bool removeView(DocumentView* view) override;
    // The views that show the document and the active one.
    const DocumentViewList& viewList() const { return views_; }
    // The walks over the tree, and the current element with the selection's questions.
    DocumentWalks& walks() { return walks_; }
    DocumentSelection& selection() { return selection_; }

    void stylesChanged();
    void notifyStylesChanged(Element* subtree = nullptr) override;
    void markModified() override { modified = true; }
    void relayout();
    bool hasOpenUndoGroup() const;

    ElementWindow* activeWorksheetWindow() const override { return views_.activeWorksheetWindow(); }
    // The program's services this document asks for (null: none); the host may go first.
    DocumentHost* host() override { return host_.get(); }
    void setHost(DocumentHost* host) { host_.reset(host); }
    ViewCaret* activeCaret() const override { return views_.activeCaret(); }

    int layoutHold() const { return layoutHold_; }
    int relayoutCount() const { return relayoutCount_; }

    bool interrupted = false;
    bool modified = false;
    bool stopped = false;
    bool viewsNotified = false;

private:
    // First, so that it goes last: the elements may ask the host while they go.
    HostLink host_;
    std::unique_ptr<StyleSet> styleSet_;
    std::unique_ptr<Element> root_;
    std::unique_ptr<BookmarkIndex> bookmarks_;
    std::string displayTitle_;
    KString title_;
    std::unique_ptr<UndoHistory> undoHistory_;
    int layoutHold_ = 0;
    DocumentWalks walks_{*this};
    DocumentSelection selection_{*this};
    DocumentViewList views_;
    int relayoutCount_ = 0;   // layouts run by relayout (observable by tests and benchmarks)
};

#pragma once
// DocumentViewList: the views that show a document, in order of attachment, and which of them
// is active (the one the document lays out and draws for).  Part of Document
// (Document::viewList); the document registers and unregisters the views and decides what
// happens when the last one goes, this list only keeps them and passes notices on to each.
//
// Invariants:
//   1. No view is on the list twice; a null view is never on it.
//   2. A view taken off the list is no longer the active view.

#include <vector>

class DocumentView;
class Element;
class ElementWindow;
class ViewCaret;

class DocumentViewList {
public:
    // Adds a view at the end; false (nothing changed) for null or a view already there.
    bool add(DocumentView* view);
    // Takes a view off the list (and off being active); false when it was not on it.
    bool remove(DocumentView* view);
    // Empties the list; the views are not told.
    void clear();
    int count() const { return int(views_.size()); }
    const std::vector<DocumentView*>& views() const { return views_; }

    DocumentView* active() const { return active_; }
    // Makes a view, or none, active; the view need not be on the list.
    void setActive(DocumentView* view) { active_ = view; }

    // Notices to every view, in order of attachment.
    void paraStyleChanged(int index) const;
    void charStyleChanged(int charIndex, int paraIndex, int overrideIndex) const;
    void forgetElement(Element* element) const;
    void setTitle(const char* text) const;

    // The active view's worksheet window, its other window kind, the editing part of either
    // (the worksheet window's first), and that part's caret; null without an active view.
    ElementWindow* activeWorksheetWindow() const;
    ElementWindow* activeDocWindow() const;
    ElementWindow* activeEditTarget() const;
    ViewCaret* activeCaret() const;

private:
    std::vector<DocumentView*> views_;
    DocumentView* active_ = nullptr;
};

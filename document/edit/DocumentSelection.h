#pragma once
// DocumentSelection: a document's current element and the questions asked of the selection
// as the tree's marks and the active caret show it.  Part of Document (Document::selection);
// it owns the current element (borrowed from the tree) and reaches the tree and the caret
// through its document.
//
// Invariants:
//   1. The current element is null or an element of the document's tree: an element that goes
//      is forgotten (forget, from Document::forgetElement).
//   2. A marked root means the marks are the selection; otherwise the active caret is.

class Document;
class Element;
class TextPosition;

class DocumentSelection {
public:
    explicit DocumentSelection(Document& document) : document_(document) {}
    DocumentSelection(const DocumentSelection&) = delete;
    DocumentSelection& operator=(const DocumentSelection&) = delete;

    void setCurrentElement(Element* element) { current_ = element; }
    Element* currentElement() const { return current_; }
    // The paragraph holding the current element (null: none).
    Element* currentParagraph() const;
    // The element goes: it is current no more.
    void forget(const Element* element) {
        if (current_ == element) current_ = nullptr;
    }

    // The selection's edge (atStart: its start) when the tree is marked, else the active
    // caret's position; unchanged with neither.
    void caretPosition(TextPosition& out, bool atStart) const;
    // Whether a copy has something to take: marks, or an element at the caret that is copied
    // alone.
    bool hasCopyableSelection() const;
    // Whether the document point lies on the selection, and whether it lies off it.
    bool isPointInSelection(int x, int y) const;
    bool isPointOutsideSelection(int x, int y) const;

private:
    Document& document_;
    Element* current_ = nullptr;
};

// DocumentSelection: the current element and the selection's questions (DocumentSelection.h).
#include "document/edit/DocumentSelection.h"

#include "document/edit/Document.h"
#include "document/tree/ElementPosition.h"
#include "document/tree/ViewCaret.h"

// Answers questions about the selection from two sources: the marks on the tree's elements and the
// active view's caret. A nonzero mark on the root means that something is selected and takes
// precedence over the caret. For a single element, mark 0 counts as outside and 1 as wholly
// selected, while other values leave the answer to the element itself.
Element* DocumentSelection::currentParagraph() const {
    Element* e = current_;
    while (e && e->elementKind() != KIND_PARAGRAPH) e = e->parent();
    return e;
}

void DocumentSelection::caretPosition(TextPosition& out, bool atStart) const {
    Element* root = document_.root();
    if (root && root->mark != 0) {
        root->placePositionAtEdge(out, atStart);
        return;
    }
    // With neither a marked root nor an active caret, out keeps what the caller put in it.
    if (ViewCaret* caret = document_.activeCaret()) {
        out.setPosition(caret->heldElement(), caret->offset());
        out.ownCaret = caret->ownCaret;
        out.valid = caret->valid;
        out.pending = caret->pending;
        out.pendingX = caret->pendingX;
        out.pendingY = caret->pendingY;
        out.rect = caret->rect;
        out.hintA = caret->hintA;
        out.hintB = caret->hintB;
        out.extra = caret->extra;
        out.column = caret->column;
    }
}

bool DocumentSelection::hasCopyableSelection() const {
    ViewCaret* caret = document_.activeCaret();
    // Without an active caret the answer is false even when the root is marked.
    if (!caret) return false;
    Element* root = document_.root();
    if (root && root->mark != 0) return true;
    Element* e = caret->element();
    if (!e) return false;
    return isCopiedAlone(e->elementKind());
}

bool DocumentSelection::isPointInSelection(int x, int y) const {
    if (!hasCopyableSelection()) return false;
    ElementPoint origin;
    Element* e = document_.elementAtPoint(x, y, origin);
    if (!e || e->mark == 0) return false;
    if (e->mark == 1) return true;
    ElementPosition position(e, 0);
    return e->isPositionSelected(position);
}

// Not the plain negation of isPointInSelection: this one does not ask for a caret, so without one
// a point on an element with mark 1 gets false from both.
bool DocumentSelection::isPointOutsideSelection(int x, int y) const {
    ElementPoint origin;
    Element* e = document_.elementAtPoint(x, y, origin);
    if (!e) return true;
    if (e->mark == 1) return false;
    ElementPosition position(e, 0);
    return e->isPositionUnselected(position);
}

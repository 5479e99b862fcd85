// BlockElement: parent link, extent, join with a sibling and the block line's selection marks.
#include "document/tree/BlockElement.h"

#include "document/tree/ElementTree.h"
#include "document/tree/Selection.h"

// Answers for a block element from its parent chain and its last layout, and merges it with a
// neighbour of the same kind. The rectangle from bounds serves both the inverted selection mark
// and the test against a selection, so both are only as current as width and height. A join may
// destroy the element it was called on, so callers go on with the returned one.
int BlockElement::depth() const {
    int n = 0;
    for (Element* p = parent_; p; p = p->parent()) ++n;
    return n;
}

void BlockElement::bounds(ElementRect& out) const {
    ElementPoint o = absoluteOrigin(*this);
    out = {o.x, o.y, width, height};
}

Element* BlockElement::joinWithSibling(int direction) {
    Element* p = parent_;
    if (!p) return this;
    // Direction 2 takes the next sibling, every other value the previous one; the earlier of the
    // two survives.
    Element* sibling = direction == 2 ? p->nextChild(this) : p->previousChild(this);
    if (!sibling || sibling->elementKind() != elementKind()) return this;
    Element* first = direction == 2 ? static_cast<Element*>(this) : sibling;
    Element* second = direction == 2 ? sibling : static_cast<Element*>(this);
    // The second part may be this element: its deletion waits until this operation returned.
    ElementOperationScope scope;
    ElementDocument* doc = document();
    if (doc) doc->holdLayout();
    moveChildrenTo(*second, 0, second->childCount(), first, nullptr, kInsertAfter);
    p->destroyChild(second);
    if (doc) doc->releaseLayout();
    return first;
}

void BlockElement::selectionMarkChanged(int) {
    if (mark != 1) return;
    ElementWindow* window = worksheetWindowOf(*this);
    DocumentView* view = activeViewOf(*this);
    if (!window) return;
    ElementRect r;
    bounds(r);
    if (view) r.width = 2 * view->geometry().availableWidth();
    window->invert(r);
}

int BlockElement::markFromSelection(Selection& selection) {
    if (enclosingCollapsedSection(*this)) return 0;
    ElementRect r;
    bounds(r);
    return selection.classifyRect(r);
}

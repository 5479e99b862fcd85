// Selection marks over the element tree (ElementMarks.h).  Everything here goes through the
// virtual interface of Element, so it holds for every element class.
//
// Marks: 0 not, 1 wholly, 2 partly selected.  Notifications (selectionMarkChanged) go only to
// elements that are the top of their mark, so a wholly marked subtree is highlighted once, at
// its top.  The root is never wholly marked by a selection inside it: it gets 2.
#include "document/tree/ElementMarks.h"

#include <vector>

#include "document/tree/Selection.h"

// ---- marks -----------------------------------------------------------------------------------

bool isTopOfMark(const Element& element) {
    Element* p = element.parent();
    return !(p && p->mark == 1);
}

void markSubtree(Element& element, int value) {
    int n = element.childCount();
    if (value == 1) {
        element.mark = 1;
        if (isTopOfMark(element)) element.selectionMarkChanged(1);
        for (int i = 0; i < n; ++i)
            if (Element* c = element.childAt(i)) markSubtree(*c, 1);
        return;
    }
    for (int i = 0; i < n; ++i) {
        Element* c = element.childAt(i);
        if (c && c->mark != 0) markSubtree(*c, value);
    }
    int old = element.mark;
    if (old != 0 && isTopOfMark(element)) element.selectionMarkChanged(old);
    element.mark = 0;
}

void clearChildMarks(Element& element) {
    if (element.mark == 0) return;
    for (int i = 0, n = element.childCount(); i < n; ++i) {
        Element* c = element.childAt(i);
        if (c && c->mark != 0) markSubtree(*c, 0);
    }
    element.mark = 0;
}

void setAncestorsMark(Element& element, int value) {
    for (Element* p = element.parent(); p; p = p->parent()) p->mark = value;
}

void markFromSelectionTree(Element& element, Selection& selection) {
    int cls = element.markFromSelection(selection);
    element.mark = cls == 1 ? (element.parent() ? 1 : 2) : cls == 2 ? 2 : 0;
    if (element.mark != 0 && isTopOfMark(element)) element.selectionMarkChanged(element.mark);
    int n = element.childCount();
    if (element.mark == 1) {
        for (int i = 0; i < n; ++i)
            if (Element* c = element.childAt(i)) markSubtree(*c, 1);
        return;
    }
    // An element wholly above or below the selection holds no selected child: its children
    // lie inside its own rectangle.
    if (element.mark == 0 || n <= 0) return;
    bool allWhole = true;
    bool anyMarked = false;
    for (int i = 0; i < n; ++i) {
        Element* c = element.childAt(i);
        if (!c) continue;
        markFromSelectionTree(*c, selection);
        if (c->mark != 1) allWhole = false;
        if (c->mark != 0) anyMarked = true;
    }
    if (allWhole && anyMarked && element.parent() && element.elementKind() != KIND_PARAGRAPH) {
        for (int i = 0; i < n; ++i)
            if (Element* c = element.childAt(i)) c->selectionMarkChanged(element.mark);
        markSubtree(element, 1);
        return;
    }
    if (!anyMarked) element.mark = 0;
}

void updateAncestorMarks(Element& element) {
    Element* c = &element;
    for (Element* q = element.parent(); q; c = q, q = q->parent()) {
        int n = q->childCount();
        if (c->mark != 1) {
            bool wasWhole = q->mark == 1;
            if (wasWhole && isTopOfMark(*q)) q->selectionMarkChanged(0);
            bool any = false;
            for (int i = 0; i < n && !any; ++i) {
                Element* k = q->childAt(i);
                any = k && k->mark != 0;
            }
            q->mark = any ? 2 : 0;
            if (wasWhole && q->mark == 2) {
                for (int i = 0; i < n; ++i)
                    if (Element* k = q->childAt(i)) k->selectionMarkChanged(2);
            } else if (c->childCount() < 0) {
                c->selectionMarkChanged(0);
            }
        } else if (q->mark != 1) {
            bool all = true;
            for (int i = 0; i < n && all; ++i) {
                Element* k = q->childAt(i);
                all = !k || k->mark == 1;
            }
            if (all) {
                q->mark = 1;
                for (int i = 0; i < n; ++i) {
                    Element* k = q->childAt(i);
                    if (k && k != c) k->selectionMarkChanged(0);
                }
            } else {
                q->mark = 2;
                c->selectionMarkChanged(1);
                setAncestorsMark(*q, 2);
                return;
            }
        }
    }
}

bool commandToMarked(Element& element, const EditCommand& command) {
    // Commands may remove marked elements; their deletion waits until this returns.
    ElementOperationScope scope;
    std::vector<Element*> marked;
    for (int i = 0, n = element.childCount(); i < n; ++i) {
        Element* c = element.childAt(i);
        if (c && c->mark != 0) marked.push_back(c);
    }
    bool handled = false;
    for (Element* c : marked) {
        if (c->command(command)) {
            handled = true;
        } else if (!c->traits().flowsInline && c->childCount() >= 0) {
            handled = commandToMarked(*c, command) || handled;
        }
    }
    return handled;
}

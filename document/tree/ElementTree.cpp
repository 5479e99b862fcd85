// Tree algorithms over the element tree (ElementTree.h).  Everything here goes through the
// public interface of Element, so it holds for every element class.
#include "document/tree/ElementTree.h"

#include <vector>

#include "document/tree/ElementPosition.h"

// ---- ancestors ------------------------------------------------------------------------------

bool contains(const Element& element, const Element* other) {
    // The climb starts at `other` itself, so an element contains itself. A null `other` skips the
    // loop and gives false.
    for (const Element* e = other; e; e = e->parent())
        if (e == &element) return true;
    return false;
}

// The element itself is not counted: a root gives 0, a child of the root's child gives 2.
int ancestorCount(const Element& element) {
    int n = 0;
    for (Element* p = element.parent(); p; p = p->parent()) ++n;
    return n;
}

// The element's own ELEMENT_NEEDS_LAYOUT flag is not looked at, so true says nothing about the
// element itself; a root gives true.
bool ancestorsClean(const Element& element) {
    for (Element* p = element.parent(); p; p = p->parent())
        if (p->flags & ELEMENT_NEEDS_LAYOUT) return false;
    return true;
}

Element* enclosingGroup(const Element& element) {
    for (Element* p = element.parent(); p; p = p->parent())
        if (p->elementKind() == KIND_GROUP) return p;
    return nullptr;
}

Element* enclosingParagraph(const Element& element) {
    for (Element* p = element.parent(); p; p = p->parent())
        if (p->elementKind() == KIND_PARAGRAPH) return p;
    return nullptr;
}

Element* enclosingSection(const Element& element, Element** pathChild) {
    // `step` trails `p` by one level, so when `p` is the section, `step` is the child of it that
    // leads to the element, or the element itself when it sits directly in the section.
    const Element* step = &element;
    for (Element* p = element.parent(); p; step = p, p = p->parent()) {
        if (p->elementKind() == KIND_SECTION) {
            if (pathChild) *pathChild = const_cast<Element*>(step);
            return p;
        }
    }
    if (pathChild) *pathChild = nullptr;
    return nullptr;
}

bool enclosingCollapsedSection(const Element& element, Element** section, int* index) {
    const Element* step = &element;
    for (Element* p = element.parent(); p; step = p, p = p->parent()) {
        if (p->elementKind() != KIND_SECTION || !(p->flags & ELEMENT_COLLAPSED_SECTION)) continue;
        // Child 0 of a collapsed section stays visible, so being on its path hides nothing here.
        // The climb then goes on, because a collapsed section further out may still hide the
        // element.
        int i = p->indexOfChild(step);
        if (i != 0) {
            if (section) *section = p;
            if (index) *index = i;
            return true;
        }
    }
    // Both output parameters keep the caller's values here, unlike enclosingSection, which nulls
    // its own.
    return false;
}

// ---- navigation -----------------------------------------------------------------------------

Element* findDescendant(const Element& element, int start, ElementPredicate predicate) {
    int n = element.childCount();
    for (int i = start < 0 ? 0 : start; i < n; ++i) {
        Element* c = element.childAt(i);
        if (!c) continue;
        // A child is tested before its descendants, so a matching child wins over a match inside
        // it.
        if (predicate(c)) return c;
        if (c->childCount() > 0)
            if (Element* hit = findDescendant(*c, 0, predicate)) return hit;
    }
    return nullptr;
}

Element* findDescendantBackward(const Element& element, int start, ElementPredicate predicate) {
    int n = element.childCount();
    // A start past the end is clamped to the last child. A negative start, or an element without
    // children, finds nothing.
    for (int i = start >= n ? n - 1 : start; i >= 0; --i) {
        Element* c = element.childAt(i);
        if (!c) continue;
        // Here too the child is tested before its descendants: where a group and an input inside
        // it both match, the group is the answer.
        if (predicate(c)) return c;
        if (int m = c->childCount(); m > 0)
            if (Element* hit = findDescendantBackward(*c, m - 1, predicate)) return hit;
    }
    return nullptr;
}

namespace {

bool isInlinePredicate(const Element* e) { return e->traits().flowsInline; }
bool isActiveInputPredicate(const Element* e) { return e->isActiveInput(); }

// Looks two levels into a group. An input deeper than that does not make the group match, but
// findDescendant still goes down and can reach the input itself.
bool groupOrInputPredicate(const Element* e) {
    if (e->elementKind() != KIND_GROUP) return e->isActiveInput();
    for (int i = 0, n = e->childCount(); i < n; ++i) {
        Element* c = e->childAt(i);
        if (!c) continue;
        if (c->isActiveInput()) return true;
        for (int k = 0, m = c->childCount(); k < m; ++k) {
            Element* g = c->childAt(k);
            if (g && g->isActiveInput()) return true;
        }
    }
    return false;
}

// At each level only the siblings beyond the path child are searched, so neither the start's
// subtree nor an ancestor itself can be the answer.
Element* climbSearch(const Element& from, bool backward, ElementPredicate predicate) {
    const Element* c = &from;
    for (Element* p = from.parent(); p; c = p, p = p->parent()) {
        // With the path child at index 2 of 5, forward searches children 3 and 4, backward 1 and
        // 0. At either end the start falls outside the range, nothing is found and the climb goes
        // on.
        int index = p->indexOfChild(c);
        Element* hit = backward ? findDescendantBackward(*p, index - 1, predicate)
                                : findDescendant(*p, index + 1, predicate);
        if (hit) return hit;
    }
    return nullptr;
}

}  // namespace

Element* firstCaretStop(const Element& element) { return findDescendant(element, 0, isInlinePredicate); }

Element* nextCaretStop(const Element& element, bool backward) {
    return climbSearch(element, backward, isInlinePredicate);
}

Element* nextActiveInput(const Element& element, bool backward) {
    return climbSearch(element, backward, isActiveInputPredicate);
}

Element* nextInputRegion(const Element& element) {
    Element* match = climbSearch(element, false, groupOrInputPredicate);
    if (!match || match->elementKind() != KIND_GROUP) return match;
    // Scans backward over the same two levels the predicate looked at. For children [input A,
    // paragraph holding inputs B and C], where the paragraph is no active input, the answer is C.
    for (int i = match->childCount() - 1; i >= 0; --i) {
        Element* c = match->childAt(i);
        if (!c) continue;
        if (c->isActiveInput()) return c;
        for (int k = c->childCount() - 1; k >= 0; --k) {
            Element* g = c->childAt(k);
            if (g && g->isActiveInput()) return g;
        }
    }
    return match;
}

// ---- tree edits -----------------------------------------------------------------------------

bool insertSibling(Element& element, Element* sibling, int mode) {
    Element* p = element.parent();
    return p ? p->insertChild(sibling, &element, mode) : false;
}

int moveChildrenTo(Element& source, int from, int count, Element* target, Element* reference, int mode) {
    // A child that refuses removal (the placeholder) stays where it is and is stepped over;
    // it is never inserted into the target, so no child gets two parents.
    if (!target || count <= 0 || from < 0) return 0;
    // Keeps an element passed to destroyElement alive until the outermost scope ends, so the
    // pointers used in the loop stay valid.
    ElementOperationScope scope;
    int moved = 0;
    // A removal shifts the next child into `index`, so it advances only past a child that was not
    // moved. From 1, count 3, in A B C D E with C refusing removal: B goes, C is stepped over, D
    // goes, and the result is 2. A refusal uses up one of the `count` tries.
    int index = from;
    for (int k = 0; k < count; ++k) {
        Element* child = source.childAt(index);
        if (!child) break;
        if (!source.removeChildAt(source.indexOfChild(child))) {
            ++index;
            continue;
        }
        // The caller's mode holds until one child has been placed; later ones go after the one
        // before, which keeps their order. Moving X and Y before R gives X Y R.
        if (!target->insertChild(child, reference, moved == 0 ? mode : kInsertAfter)) {
            // The target refused it: give it back where it was, so nothing is lost.
            Element* back = source.childAt(index);
            if (!source.insertChild(child, back, kInsertBefore)) destroyElement(child);
            ++index;
            continue;
        }
        reference = child;
        ++moved;
    }
    return moved;
}

int copyChildrenTo(const Element& source, Element* target) {
    if (!target) return 0;
    int copied = 0;
    // The child count is read once, before the first insertion, so children added to the target
    // meanwhile do not lengthen the loop.
    for (int i = 0, n = source.childCount(); i < n; ++i) {
        Element* child = source.childAt(i);
        if (!child) continue;
        Element* copy = child->cloneElement();
        if (!copy) continue;
        if (target->insertChild(copy, nullptr, kInsertAfter)) {
            ++copied;
        } else {
            // The refused clone has no place in the target, so it is deleted here and not counted.
            delete copy;
        }
    }
    return copied;
}

// Outside an operation scope destroyElement deletes at once, so the caller must not use the
// reference after this call.
void destroyFromParent(Element& element) {
    if (Element* p = element.parent()) {
        p->destroyChild(&element);
        return;
    }
    destroyElement(&element);
}

void expandAncestors(Element& element) {
    // The path is gathered before a command runs, so a command that changes the tree does not
    // alter the climb. It is gathered innermost first, hence the reverse pass.
    std::vector<Element*> ancestors;
    for (Element* p = element.parent(); p; p = p->parent()) ancestors.push_back(p);
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
        (*it)->command(EditCommand(EditAction::ExpandSection));
}

Element* splitAtCaretUpTo(Element& element, TextPosition& caret, int kind) {
    Element* e = caret.element();
    if (!e || !contains(element, e)) return nullptr;
    ElementOperationScope scope;
    ElementDocument* doc = element.document();
    // Paired with releaseLayout at the end. A return added between the two would leave the layout
    // held.
    if (doc) doc->holdLayout();
    Element* answer = nullptr;
    // An output is not split: its parts would be no output, the second one heading a group of
    // its own.  A split inside one is made behind it.
    Element* output = nullptr;
    for (Element* x = e; x && x != &element; x = x->parent())
        if (x->isOutput()) output = x;
    Element* part = output ? nullptr : e->splitAt(caret);
    if (part) {
        // The caret follows the cut to the start of the new part.
        caret.setPosition(part, 0);
        answer = part;
    } else {
        // Nothing split at the caret: the first later sibling on the way up is the part.
        for (Element* c = output ? output : e; c && c != &element; c = c->parent()) {
            Element* p = c->parent();
            Element* next = p ? p->nextChild(c) : nullptr;
            if (next) {
                part = next;
                // `part` is what follows the cut and `answer` what precedes it. The answer changes
                // to a second half only if an ancestor is split below.
                answer = c;
                break;
            }
        }
    }
    Element* myParent = element.parent();
    // Carries the cut upward. With text T in paragraph P in section S, a cut in T gives T2, then
    // P2, then S2, which ends the climb once it stands beside S. With `kind` a paragraph it ends
    // at P2, and S stays whole. A part already of that kind splits no ancestor.
    while (part && part->parent() != myParent && part->elementKind() != kind) {
        Element* p = part->parent();
        if (!p) break;
        Element* second = p->splitAtChild(part);
        if (!second || second == p) break;   // this level does not split: stop climbing
        part = second;
        answer = second;
    }
    if (doc) doc->releaseLayout();
    // Null also when nothing was split and no later sibling exists below the element.
    return answer;
}

bool acceptsChild(const Element& parent, const Element* element, bool& needsParagraph) {
    // Reset first, so a value left from an earlier call cannot ask for a paragraph.
    needsParagraph = false;
    if (!element) return false;
    switch (parent.elementKind()) {
    case KIND_SECTION:
        // A section takes any child that is not null; only inline ones need the paragraph around
        // them.
        needsParagraph = element->traits().flowsInline;
        return true;
    case KIND_PARAGRAPH:
        return element->traits().flowsInline;
    case KIND_GROUP:
        // A paragraph goes into a group directly, even if its traits flow inline; other elements
        // that do not flow inline are refused.
        if (element->elementKind() == KIND_PARAGRAPH) return true;
        if (element->traits().flowsInline) {
            needsParagraph = true;
            return true;
        }
        return false;
    default:
        return false;
    }
}

#pragma once
// Tree algorithms over the element tree: free functions that reach an element only through
// Element's public interface (parent, children, kind, insert and remove), as the standard
// algorithms reach a range only through its iterators.  They hold for every element class,
// since no class overrides them.
//
// | group        | functions                                                                  |
// |--------------|----------------------------------------------------------------------------|
// | ancestors    | contains, ancestorCount, ancestorsClean, enclosingGroup,                   |
// |              | enclosingParagraph, enclosingSection, enclosingCollapsedSection            |
// | navigation   | findDescendant(Backward), firstCaretStop, nextCaretStop, nextActiveInput,  |
// |              | nextInputRegion (in document order, climbing out of the start's subtree)  |
// | tree edits   | insertSibling, moveChildrenTo, copyChildrenTo, destroyFromParent,          |
// |              | expandAncestors, splitAtCaretUpTo; acceptsChild asks before an insertion   |
//
// Ownership follows Element.h: a child moved or inserted belongs to its new parent; one that
// could not be placed is given back or destroyed, never left without an owner.

#include "document/tree/Element.h"

// ---- ancestors ------------------------------------------------------------------------------
// True when `other` is `element` or lies below it.
bool contains(const Element& element, const Element* other);
int ancestorCount(const Element& element);
// No ancestor of the element needs layout.
bool ancestorsClean(const Element& element);
Element* enclosingGroup(const Element& element);
Element* enclosingParagraph(const Element& element);
// The nearest section above the element, with the child of it on the path to the element.
Element* enclosingSection(const Element& element, Element** pathChild = nullptr);
// The nearest collapsed section that hides the element (the path child is not its first),
// with the path child's index.
bool enclosingCollapsedSection(const Element& element, Element** section = nullptr, int* index = nullptr);

// ---- navigation -----------------------------------------------------------------------------
using ElementPredicate = bool (*)(const Element* element);
// The first descendant in document order, from the child at `start` on, that the predicate
// takes (the backward search: the last, from the child at `start` back); null when none.
Element* findDescendant(const Element& element, int start, ElementPredicate predicate);
Element* findDescendantBackward(const Element& element, int start, ElementPredicate predicate);
// The first inline descendant: where a caret can stand.
Element* firstCaretStop(const Element& element);
// The next (or previous) inline element outside the element's subtree.
Element* nextCaretStop(const Element& element, bool backward);
Element* nextActiveInput(const Element& element, bool backward);
// The next active input, or the last active input of the next group that holds one (in its
// children or grandchildren); such a group itself when its input cannot be found.
Element* nextInputRegion(const Element& element);

// ---- tree edits -----------------------------------------------------------------------------
// Inserts `sibling` into the element's parent beside it (mode: an InsertMode); false without a
// parent or when the parent refuses it.
bool insertSibling(Element& element, Element* sibling, int mode);
// Moves count children of `source` from index `from` into the target, in order; the number
// moved.
int moveChildrenTo(Element& source, int from, int count, Element* target, Element* reference, int mode);
// Appends a clone of every child of `source` to the target; the number copied.
int copyChildrenTo(const Element& source, Element* target);
// Destroys the element: through the parent's destroyChild, or itself when it has no parent.
void destroyFromParent(Element& element);
// Gives every ancestor of the element the expand-section command, outermost first.
void expandAncestors(Element& element);
// Splits the element's subtree at the caret, then the parts' ancestors until a part is a
// child of the element's parent or of `kind`; null when the caret is not inside the element.
Element* splitAtCaretUpTo(Element& element, TextPosition& caret, int kind);
// Whether `parent` may hold the candidate child; needsParagraph asks the caller to wrap an
// inline child in a new paragraph first.
bool acceptsChild(const Element& parent, const Element* child, bool& needsParagraph);

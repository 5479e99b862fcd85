#pragma once
// Selection marks over the element tree (ElementMarks.cpp).  An element's `mark` is 0 not, 1
// wholly, 2 partly selected.  Notifications (Element::selectionMarkChanged) go only to elements
// that are the top of their mark, so a wholly marked subtree is highlighted once, at its top.
// The functions reach elements only through Element's public interface.

#include "document/tree/Element.h"

class Selection;

// Marks the subtree wholly (value 1) or clears every mark in it (value 0).
void markSubtree(Element& element, int value);
// Clears the marks of the element's marked children and its own.
void clearChildMarks(Element& element);
// Gives every ancestor of the element the mark.
void setAncestorsMark(Element& element, int value);
// Brings the ancestors' marks in line with the element's changed mark.
void updateAncestorMarks(Element& element);
// Marks the element and its subtree from the selection (Element::markFromSelection).
void markFromSelectionTree(Element& element, Selection& selection);
// Offers the command to each marked child (and below, where a child does not take it); true
// when one took it.
bool commandToMarked(Element& element, const EditCommand& command);
// False when the parent exists and is wholly marked.
bool isTopOfMark(const Element& element);

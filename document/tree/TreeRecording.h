#pragma once
// The undo recording of the element tree's three structural operations.  The tree calls these
// around its changes; each hands the change to the parent's document (ElementDocument), whose
// edit layer records it over its undo history (Document, document/edit/EditBracket.cpp) when
// it is recording.  Without a document nothing is recorded.

#include <functional>

class Element;

void recordInsertion(Element* parent, Element* inserted);   // after the insertion
void recordRemoval(Element* parent, Element* child);        // before the child leaves
// Records the replacement of oldChild by newChild in parent around `swap`, which makes it.
void recordReplacement(Element* parent, Element* oldChild, Element* newChild,
                       const std::function<void()>& swap);

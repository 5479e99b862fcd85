// The tree's structural changes handed to the document that records them.
#include "document/tree/TreeRecording.h"

#include "document/tree/Element.h"

// Passes structural changes of the tree to the parent's document for recording. Insertions and
// removals are merely reported, and dropped when an argument is null or the parent has no
// document.
void recordInsertion(Element* parent, Element* inserted) {
    if (!parent || !inserted) return;
    if (ElementDocument* document = parent->document()) document->recordInsertion(parent, inserted);
}

void recordRemoval(Element* parent, Element* child) {
    if (!parent || !child) return;
    if (ElementDocument* document = parent->document()) document->recordRemoval(parent, child);
}

void recordReplacement(Element* parent, Element* oldChild, Element* newChild, const std::function<void()>& swap) {
    ElementDocument* document = parent ? parent->document() : nullptr;
    // The document receives the swap to run inside its recording; without a document it runs
    // directly, so the replacement still happens.
    if (document) document->recordReplacement(parent, oldChild, newChild, swap);
    else swap();
}

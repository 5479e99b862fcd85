// The editor part: the caret and selection it owns, the selection marks, the command walk.
#include "app/KEditorPart.h"

#include "document/tree/Element.h"
#include "document/tree/Selection.h"
#include "document/tree/ViewCaret.h"

KEditorPart::KEditorPart(ElementDocument* document, ElementWindow* window)
    : caret_(std::make_unique<ViewCaret>(document, window)),
      selection_(std::make_unique<Selection>(document, window)) {}

KEditorPart::~KEditorPart() {
    // The members are declared caret first, so automatic destruction would delete the selection
    // before it. The explicit resets reverse that and must stay in this order.
    caret_.reset();
    selection_.reset();
}

void KEditorPart::clearSelectionMarks() {
    markValue_ = 0;
    selection_->resetMarks();
}

Selection* KEditorPart::selection() { return selection_.get(); }

ViewCaret* KEditorPart::caret() { return caret_.get(); }

bool KEditorPart::walkElements(Element* element, const EditCommand& command, bool markedOnly, void* context) {
    // A null element counts as an empty subtree.
    if (!element) return true;
    WalkControl control;
    control.flags = markedOnly ? (WALK_BEFORE | WALK_MARKED_ONLY) : WALK_BEFORE;
    control.command = &command;
    control.context = context;
    walkTask(*element, WalkTask::Command, control);
    // True says nothing about whether an element handled the command; what the elements found out
    // comes back through the context.
    return true;
}

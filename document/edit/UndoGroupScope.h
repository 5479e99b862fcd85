#pragma once
// UndoGroupScope: an undo group of its own around a change an element makes, under the menu
// text Undo shows (nested inside the window's group when one is open, so that it adds nothing
// then).  Without a document or a history nothing is recorded.

#include "document/edit/Document.h"
#include "document/edit/UndoHistory.h"
#include "document/tree/ViewCaret.h"

class UndoGroupScope {
public:
    UndoGroupScope(Element* element, const char* menuText) {
        ElementDocument* doc = element ? element->document() : nullptr;
        history_ = doc ? doc->undoHistory() : nullptr;
        caret_ = doc ? doc->activeCaret() : nullptr;
        if (history_) history_->beginGroup(menuText, caret_, false);
    }
    ~UndoGroupScope() {
        if (history_) history_->endUndoGroup(caret_);
    }
    UndoGroupScope(const UndoGroupScope&) = delete;
    UndoGroupScope& operator=(const UndoGroupScope&) = delete;

private:
    UndoHistory* history_;
    ViewCaret* caret_;
};

// SheetUndoGroup: the undo group of a spreadsheet edit that spans several steps.
#include "document/elements/sheet/SheetUndoGroup.h"

#include "document/edit/Document.h"
#include "document/edit/EditBracket.h"
#include "document/edit/EditRecord.h"
#include "document/edit/UndoHistory.h"
#include "document/elements/sheet/SheetRegion.h"
#include "document/tree/ElementPosition.h"

// Brackets a multi-step sheet edit as one undo group. Opening begins the group and records the
// sheet as the undo state; closing adds the redo state and ends the group, while dropping discards
// it. The bracket pointer doubles as the open flag, so closing or dropping twice is harmless.
SheetUndoGroup::SheetUndoGroup(SheetRegion& sheet) : sheet_(sheet) {}

// Defined here because destroying the unique_ptr needs the complete EditBracket type.
SheetUndoGroup::~SheetUndoGroup() = default;

void SheetUndoGroup::open(const char* name) {
    ElementDocument* doc = sheet_.document();
    if (!doc) return;
    ElementPosition at(&sheet_, 0);
    if (UndoHistory* history = doc->undoHistory()) history->beginGroup(name, &at, false);
    bracket_ = std::make_unique<EditBracket>(doc);
    if (bracket_->isRecording()) {
        bracket_->open();
        bracket_->setUndoRecord(new ModifyRecord(doc));
        bracket_->addUndoElement(&sheet_);
    }
}

void SheetUndoGroup::close() {
    if (!bracket_) return;
    // Moving the bracket out makes isOpen() false at once, while the bracket itself lives until
    // the group has ended.
    std::unique_ptr<EditBracket> closing = std::move(bracket_);
    auto* doc = closing->document();
    if (closing->isRecording() && closing->pair()) {
        closing->setRedoRecord(new ModifyRecord(doc));
        closing->addRedoElement(&sheet_);
    }
    ElementPosition at(&sheet_, 0);
    if (doc && doc->undoHistory()) doc->undoHistory()->endUndoGroup(&at);
}

void SheetUndoGroup::drop() {
    if (!bracket_) return;
    std::unique_ptr<EditBracket> dropping = std::move(bracket_);
    ElementDocument* doc = dropping->document();
    if (doc && doc->undoHistory()) doc->undoHistory()->discardUndoGroup();
}

// EditBracket: opens record pairs in the document's current undo group.
#include "document/edit/EditBracket.h"

#include "document/edit/Document.h"
#include "document/edit/EditRecord.h"
#include "document/tree/Element.h"
#include "document/edit/UndoHistory.h"

// The document is only remembered here and may be null; isRecording and open both check it.
EditBracket::EditBracket(ElementDocument* document) : document_(document) {}

bool EditBracket::isRecording() const {
    UndoHistory* history = document_ ? document_->undoHistory() : nullptr;
    // All three must hold: undo is not suspended, the document has a history, and a group is open
    // in it. The history is tested before it is asked for its group.
    return undoSuspensionCount() == 0 && history && history->currentGroup();
}

void EditBracket::open() {
    // Once added, the pair is kept by the history's group, while pair_ stays as the pointer
    // through which the calls below fill it in.
    pair_ = new EditRecordPair;
    if (document_ && document_->undoHistory() && document_->undoHistory()->currentGroup()) {
        document_->undoHistory()->addPair(pair_);
    } else {
        delete pair_;   // nowhere to keep it
        // A null pair_ turns the later calls into no-ops, except that the two setters still delete
        // the record they are given.
        pair_ = nullptr;
    }
}

void EditBracket::setUndoRecord(EditRecord* record) {
    // Takes ownership either way, so a caller can pass a new record directly and never has to
    // delete it. Setting a second record destroys the first.
    if (pair_) pair_->undoRecord.reset(record);
    else delete record;
}

void EditBracket::setRedoRecord(EditRecord* record) {
    if (pair_) pair_->redoRecord.reset(record);
    else delete record;
}

void EditBracket::addUndoElement(Element* element, int argument) {
    // Does nothing until setUndoRecord has supplied a record, so the record has to be set before
    // its elements are added. The redo side works the same way.
    if (pair_ && pair_->undoRecord) pair_->undoRecord->addElement(element, argument);
}

void EditBracket::addRedoElement(Element* element, int argument) {
    if (pair_ && pair_->redoRecord) pair_->redoRecord->addElement(element, argument);
}

void EditBracket::captureUndoState() {
    // The state is taken at the moment of this call, so the caller must make it before the change,
    // and the redo capture after it.
    if (pair_ && pair_->undoRecord) pair_->undoRecord->captureState();
}

void EditBracket::captureRedoState() {
    if (pair_ && pair_->redoRecord) pair_->redoRecord->captureState();
}

// ---- the tree operations' steps --------------------------------------------------------------

void Document::recordInsertion(Element* parent, Element* inserted) {
    if (!parent || !inserted) return;
    // The history used is that of the parent's document, not necessarily that of the object this
    // is called on.
    EditBracket bracket(parent->document());
    if (!bracket.isRecording()) return;
    bracket.open();
    // An insertion has the InsertRecord on its undo side and the DeleteRecord on its redo side;
    // recordRemoval pairs them the other way round. Both name the same element.
    bracket.setUndoRecord(new InsertRecord(parent->document()));
    bracket.addUndoElement(inserted);
    bracket.setRedoRecord(new DeleteRecord(parent->document()));
    bracket.addRedoElement(inserted);
}

void Document::recordRemoval(Element* parent, Element* child) {
    if (!parent || !child) return;
    EditBracket bracket(parent->document());
    if (!bracket.isRecording()) return;
    bracket.open();
    bracket.setUndoRecord(new DeleteRecord(parent->document()));
    bracket.addUndoElement(child);
    bracket.setRedoRecord(new InsertRecord(parent->document()));
    bracket.addRedoElement(child);
}

void Document::recordReplacement(Element* parent, Element* oldChild, Element* newChild,
                                 const std::function<void()>& swap) {
    EditBracket bracket(parent->document());
    // Decided once, before the swap, and reused after it. Without an old child nothing is
    // recorded, but the swap still runs.
    const bool recording = bracket.isRecording() && oldChild;
    if (recording) {
        bracket.open();
        bracket.setUndoRecord(new ModifyRecord(oldChild->document()));
        // Added before the swap, while the old child is still in its place; the new child is added
        // to the redo side only after it.
        bracket.addUndoElement(oldChild);
    }
    swap();
    // With a null new child the pair keeps its undo side and gets no redo record.
    if (recording && bracket.pair() && newChild) {
        bracket.setRedoRecord(new ModifyRecord(newChild->document()));
        bracket.addRedoElement(newChild);
    }
}

void Document::recordStyleChange(const std::function<void()>& change) { recordStyleSetChange(this, change); }

void recordStyleSetChange(Document* document, const std::function<void()>& change) {
    EditBracket bracket(document);
    const bool recording = bracket.isRecording();
    if (recording) {
        bracket.open();
        bracket.setUndoRecord(new StyleEditRecord(document));
        // Style edits involve no element, so the record captures state instead: once here before
        // the change and once for redo after it.
        bracket.captureUndoState();
    }
    change();
    // Uses the answer from before the change, so the redo side is filled exactly when the undo
    // side was.
    if (recording) {
        bracket.setRedoRecord(new StyleEditRecord(document));
        bracket.captureRedoState();
    }
}

void recordInPlaceChange(Element* element, const std::function<void()>& change) {
    EditBracket bracket(element->document());
    const bool recording = bracket.isRecording();
    if (recording) {
        bracket.open();
        bracket.setUndoRecord(new ModifyRecord(element->document()));
        // The same element goes on both sides, before the change for undo and after it for redo,
        // so it must still exist when the change returns.
        bracket.addUndoElement(element);
    }
    change();
    if (recording) {
        bracket.setRedoRecord(new ModifyRecord(element->document()));
        bracket.addRedoElement(element);
    }
}

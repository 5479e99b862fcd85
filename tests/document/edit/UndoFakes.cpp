// Test elements of the undo history tests (UndoFakes.h).
#include "UndoFakes.h"

namespace undofakes {

// Gives the test elements deep copying, a text form for comparing whole trees, and a text change
// that can be undone. treeText starts a writing walk, and handleTask of the elements fills the
// shared writer: composites write a head before their children and a brace after them, text runs
// write their record in one go. Tasks an element does not handle itself go on to its base class.
void copyChildren(const Element* from, Element* to) {
    for (int i = 0, n = from->childCount(); i < n; ++i) to->insertChild(from->childAt(i)->cloneElement(), nullptr, kInsertAfter);
}

namespace {
void writeComposite(const char* head, WalkControl& control, const std::string* extra = nullptr) {
    if (control.pass() == PASS_BEFORE) {
        control.writer->writeRaw(head);
        if (extra) control.writer->writeQuotedString(*extra);
    } else if (control.pass() == PASS_AFTER) {
        control.writer->writeRaw("}");
    }
}

bool textOf(const Element* e, std::string& out) {
    auto* t = dynamic_cast<const UText*>(e);
    if (!t) return false;
    out = t->text;
    return true;
}
}  // namespace

std::string treeText(Element* root) {
    if (!root) return "<none>";
    KWorksheetWriter writer;
    WalkControl control;
    // Both passes are needed: without the second one the closing braces would be lost, and with
    // them the nesting in the text.
    control.flags = WALK_BEFORE | WALK_AFTER;
    control.writer = &writer;
    walkTask(*root, WalkTask::WriteRecord, control);
    return writer.getBuffer();
}

void USection::handleTask(WalkTask task, WalkControl& control) {
    if (task == WalkTask::WriteRecord) writeComposite("{SECT ", control);
    else ContainerElement::handleTask(task, control);
}
void UGroup::handleTask(WalkTask task, WalkControl& control) {
    if (task == WalkTask::WriteRecord) writeComposite("{GROUP ", control);
    else ContainerElement::handleTask(task, control);
}
void UPara::handleTask(WalkTask task, WalkControl& control) {
    if (task == WalkTask::WriteRecord) writeComposite("{PARA ", control, &bookmark);
    else if (task == WalkTask::CollectBookmarks) bookmarkVisit(this, bookmark.c_str(), control);
    else CompositeElement::handleTask(task, control);
}

UPara::~UPara() {
    if (bookmark.empty()) return;
    // A detached paragraph may have no document; the cast then gives null and no index is touched.
    if (auto* doc = dynamic_cast<Document*>(document()))
        if (doc->bookmarks()) doc->bookmarks()->invalidate();
}

void UText::handleTask(WalkTask task, WalkControl& control) {
    if (task == WalkTask::WriteRecord) control.writer->writeRaw("{TEXT ").writeQuotedString(text).writeRaw("}");
    else Element::handleTask(task, control);
}

void UText::setTextRecorded(const std::string& newText) {
    EditBracket bracket(document());
    // Asked once, before the change, so the undo and the redo record are made together or not at
    // all.
    bool recording = bracket.isRecording();
    if (recording) {
        bracket.open();
        // The run is added before the assignment, so the undo record holds the old text; the redo
        // record below takes it afterwards and holds the new one.
        bracket.setUndoRecord(new ModifyRecord(document()));
        bracket.addUndoElement(this);
    }
    text = newText;
    if (recording) {
        bracket.setRedoRecord(new ModifyRecord(document()));
        bracket.addRedoElement(this);
    }
}

void installTextHook() { textOfElement = &textOf; }

}  // namespace undofakes

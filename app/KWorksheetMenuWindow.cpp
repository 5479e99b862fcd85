// The active worksheet window's answers to the menu rules (KWorksheetMenuWindow.h).
#include "app/KWorksheetMenuWindow.h"

#include "app/KWorksheetWindow.h"
#include "document/edit/UndoHistory.h"
#include "document/exec/WorksheetDocument.h"
#include "document/tree/CommandId.h"
#include "document/tree/ViewCaret.h"
#include "util/KString.h"

bool KWorksheetMenuWindow::isHelpWindow() const { return window_ && window_->document() && window_->document()->isHelpDocument(); }

bool KWorksheetMenuWindow::isReadOnly() const { return window_ && window_->isReadOnly(); }

Document* KWorksheetMenuWindow::document() const { return window_ ? window_->document() : nullptr; }

ViewCaret* KWorksheetMenuWindow::caret() const { return window_ ? window_->caret() : nullptr; }

bool KWorksheetMenuWindow::canUndo() {
    Document* doc = document();
    return doc && doc->undoHistory() && doc->undoHistory()->canUndo();
}

bool KWorksheetMenuWindow::canRedo() {
    Document* doc = document();
    return doc && doc->undoHistory() && doc->undoHistory()->canRedo();
}

bool KWorksheetMenuWindow::canDeleteParagraph() { return false; }

// Copy needs marked material or an element at the caret; Cut also an editable document.
bool KWorksheetMenuWindow::canCutCopy(bool, bool cut) {
    if (!window_ || (cut && window_->isReadOnly())) return false;
    return window_->canCopy() || window_->caretWithNothingMarked();
}

bool KWorksheetMenuWindow::canPaste(bool asText) { return window_ && window_->canPaste(asText); }

int KWorksheetMenuWindow::inputMode() { return 0; }

// The plot display choice comes from the window's plot device; the other display pop-ups have
// no choice yet.
int KWorksheetMenuWindow::displayChoice(int popupFirstItem) {
    if (!window_ || popupFirstItem != commandValue(CommandId::PlotsInline)) return -1;
    return window_->query(int(CommandId::PlotDeviceQuery), nullptr);
}

std::string KWorksheetMenuWindow::contextTopic() {
    if (!window_) return std::string();
    KString word;
    window_->query(int(CommandId::QueryWordAtCaret), &word);
    return std::string(word.text() ? word.text() : "");
}

bool KWorksheetMenuWindow::hasSelection() { return false; }

Element* KWorksheetMenuWindow::currentElement() {
    ViewCaret* c = caret();
    return c ? c->elementIfResolved() : nullptr;
}

Element* KWorksheetMenuWindow::currentParagraphElement() { return currentElement(); }

KMenuSpreadsheet* KWorksheetMenuWindow::spreadsheet() { return nullptr; }

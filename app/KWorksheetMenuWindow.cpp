// The active worksheet window's answers to the menu rules (KWorksheetMenuWindow.h).
#include "app/KWorksheetMenuWindow.h"

#include "app/KWorksheetWindow.h"
#include "document/edit/UndoHistory.h"
#include "document/elements/KD_SpreadSheet.h"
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
    if (!window_ || popupFirstItem != itemOf(CommandId::PlotsInline)) return -1;
    return window_->query(CommandId::PlotDeviceQuery, nullptr);
}

std::string KWorksheetMenuWindow::contextTopic() {
    if (!window_) return std::string();
    KString word;
    window_->query(CommandId::QueryWordAtCaret, &word);
    return std::string(word.text() ? word.text() : "");
}

bool KWorksheetMenuWindow::hasSelection() { return false; }

Element* KWorksheetMenuWindow::currentElement() {
    ViewCaret* c = caret();
    return c ? c->elementIfResolved() : nullptr;
}

Element* KWorksheetMenuWindow::currentParagraphElement() { return currentElement(); }

// The Spreadsheet menu's questions, answered by the sheet at the caret.
class KWorksheetMenuWindow::SheetAnswers : public KMenuSpreadsheet {
public:
    KD_SpreadSheet* sheet = nullptr;
    // Some cell of the selected block has content.
    bool hasBlockValue() override {
        CellBlock block;
        if (!sheet || !sheet->selectedBlock(block)) return false;
        bool found = false;
        sheet->forEachCell([&](const SheetRegion::CellSlot& slot) {
            if (!found && blockContains(block, slot.row, slot.column) && !slot.cell->inputText().empty()) found = true;
        });
        return found;
    }
    bool showsBorder() override { return sheet && sheet->showBorder(); }
    // The Fill pop-up's item by the selected block's fill directions.
    bool canFill(int itemId) override { return sheet && sheet->canFillItem(commandOfItem(itemId)); }
};

KWorksheetMenuWindow::KWorksheetMenuWindow() : sheetAnswers_(std::make_unique<SheetAnswers>()) {}

KWorksheetMenuWindow::~KWorksheetMenuWindow() = default;

KMenuSpreadsheet* KWorksheetMenuWindow::spreadsheet() {
    auto* sheet = dynamic_cast<KD_SpreadSheet*>(currentElement());
    if (!sheet) return nullptr;
    sheetAnswers_->sheet = sheet;
    return sheetAnswers_.get();
}

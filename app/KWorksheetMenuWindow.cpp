// The active worksheet window's answers to the menu rules (KWorksheetMenuWindow.h).
#include "app/KWorksheetMenuWindow.h"

#include "app/KWorksheetWindow.h"
#include "document/edit/UndoHistory.h"
#include "document/elements/sheet/KD_SpreadSheet.h"
#include "document/exec/WorksheetDocument.h"
#include "document/tree/CommandId.h"
#include "document/styles/ElementKind.h"
#include "document/tree/Element.h"
#include "document/tree/ViewCaret.h"
#include "options/KOptions.h"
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

// Delete Paragraph goes to the caret's element and its ancestors: a paragraph, an execution
// group or a section below the worksheet's root removes itself.  With something marked the
// command does nothing.
bool KWorksheetMenuWindow::canDeleteParagraph() {
    if (!window_ || window_->isReadOnly() || hasSelection()) return false;
    for (Element* e = currentElement(); e; e = e->parent()) {
        const int kind = e->elementKind();
        if (kind == KIND_PARAGRAPH || kind == KIND_GROUP) return true;
        if (kind == KIND_SECTION && e->parent()) return true;
    }
    return false;
}

// Copy and Cut take marked material; with nothing marked Copy takes the element at the caret
// (copied whole), and Cut only a spreadsheet's selected cells, which it clears.  Cut only in a
// document that may change.
bool KWorksheetMenuWindow::canCutCopy(bool, bool cut) {
    if (!window_ || (cut && window_->isReadOnly())) return false;
    if (window_->transfer().canCopy()) return true;
    if (!window_->transfer().caretWithNothingMarked()) return false;
    return !cut || (currentElement() && currentElement()->elementKind() == KIND_SPREADSHEET);
}

bool KWorksheetMenuWindow::hasExamples() { return window_ && window_->transfer().examplesSection() != nullptr; }

bool KWorksheetMenuWindow::canPaste(bool asText) { return window_ && window_->transfer().canPaste(asText); }

// Toggle Input turns an input at the caret into text and makes an input anywhere else.
int KWorksheetMenuWindow::inputMode() {
    if (!window_ || window_->isReadOnly() || !currentElement()) return kNoInputMode;
    return window_->commands().query(CommandId::InputTypeQuery, nullptr) == 1 ? kMathInputMode : kTextInputMode;
}

int KWorksheetMenuWindow::displayChoice(int popupFirstItem) {
    if (!window_) return -1;
    int answer = 0;
    switch (commandOfItem(popupFirstItem)) {
    case CommandId::PlotsInline: answer = window_->commands().query(CommandId::PlotDeviceQuery, nullptr); break;
    case CommandId::OutputKelvoNotation: answer = window_->commands().query(CommandId::OutputNotationQuery, nullptr); break;
    case CommandId::AssumedPlain: answer = window_->commands().query(CommandId::AssumedQuery, nullptr); break;
    case CommandId::ZoomFirst: answer = window_->viewSettings().zoomCommand(); break;
    case CommandId::PlotDpiHigh: {
        const int dpi = theOptions ? theOptions->plotPrinterDpi : 0;
        answer = dpi == 300 ? itemOf(CommandId::PlotDpiHigh)
                 : dpi == 200 ? itemOf(CommandId::PlotDpiNormal)
                 : dpi == 100 ? itemOf(CommandId::PlotDpiDraft)
                              : 0;
        break;
    }
    default: break;
    }
    return answer != 0 ? answer : -1;
}

std::string KWorksheetMenuWindow::contextTopic() {
    if (!window_) return std::string();
    KString word;
    window_->commands().query(CommandId::QueryWordAtCaret, &word);
    return std::string(word.text() ? word.text() : "");
}

bool KWorksheetMenuWindow::hasSelection() {
    Document* doc = document();
    Element* root = doc ? doc->root() : nullptr;
    return root && root->mark != 0;
}

Element* KWorksheetMenuWindow::currentElement() {
    ViewCaret* c = caret();
    return c ? c->elementIfResolved() : nullptr;
}

// The caret's position resolves to the element it stands in.
Element* KWorksheetMenuWindow::currentParagraphElement() { return currentElement(); }

// The Spreadsheet menu's questions, answered by the sheet at the caret.
class KWorksheetMenuWindow::SheetAnswers : public KMenuSpreadsheet {
public:
    KD_SpreadSheet* sheet = nullptr;
    // Some cell of the selected block has content.
    bool hasBlockValue() override {
        CellBlock block;
        if (!sheet || !sheet->grid().selectedBlock(block)) return false;
        bool found = false;
        sheet->model().forEachCell([&](const SheetRegion::CellSlot& slot) {
            if (!found && blockContains(block, slot.row, slot.column) && !slot.cell->inputText().empty()) found = true;
        });
        return found;
    }
    bool showsBorder() override { return sheet && sheet->model().showBorder(); }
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

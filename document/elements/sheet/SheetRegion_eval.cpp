// SheetRegion: evaluation of the cells through the kernel, one cell at a time, and the sheet's
// editing command table.
//
// A run: the cells to evaluate are queued (pending, in evaluation order), then the first is
// started: its input becomes the command text "`Spreadsheet/eval`([...], mode[, digits]);",
// which goes through the document's execution path with the sheet's own sink.  The sink's
// first beginOutput of the run opens the undo group "Spreadsheet evaluation" with a copy of
// the sheet as the undo record; every endOutput puts the result into the cell and starts the
// next; when the queue is exhausted, the group gets the sheet as it is now as the redo record
// and is closed.  A reset (interrupt, dead link) closes the group as well and drops the rest of
// the queue, so no run leaves its group open; a kernel restart closes it at once, and a sheet
// that goes while its group is open drops the group.
#include <string>

#include "document/edit/Document.h"
#include "document/edit/EditBracket.h"
#include "document/edit/EditRecord.h"
#include "document/edit/UndoHistory.h"
#include "document/elements/math/NamedMathElement.h"
#include "document/elements/sheet/SheetRegion.h"
#include "document/elements/WorksheetFragment.h"
#include "document/tree/ElementPosition.h"

bool SheetRegion::executeCellCommand(const KString& command) {
    if (!execution_)
        if (ElementDocument* doc = document()) execution_.reset(doc->newSheetExecution(*this));
    return execution_ && execution_->execute(command);
}

// ---- starting a run ---------------------------------------------------------------------------

bool SheetRegion::evaluateAtCaret(bool force) {
    int row = -1, column = -1;
    grid().activePosition(row, column);
    if (!checkCircularReferences()) return false;
    CellBlock block;
    if (!grid().selectedBlock(block) || blockIsUnset(block) ||
        (block.firstRow == block.lastRow && block.firstColumn == block.lastColumn))
        return evaluateCell(row, column, force);
    return evaluateBlock(block, force);
}

void SheetRegion::queueCell(int row, int column) { pending.push_back(SheetCellEntry(this, row, column, 1, 1)); }

// While a command of a run is out, queued cells wait for its end, which starts the next one:
// sending another command now would collect two answers into one current cell.
bool SheetRegion::evaluateCell(int row, int column, bool force) {
    SheetCell* c = model().cell(row, column);
    if (!c) return true;
    if (!force && !c->testFlags(SheetCell::kChanged)) return true;
    const bool running = pendingIndex > 0;
    queueCell(row, column);
    if (!running) buildSheetEvalCommand();
    return true;
}

bool SheetRegion::evaluateBlock(const CellBlock& block, bool force) {
    const bool running = pendingIndex > 0;
    for (const SheetCellEntry& entry : model().evaluationOrder()) {
        SheetCell* c = entry.cell();
        if (!c || !blockContains(block, entry.row, entry.column)) continue;
        if (force || c->testFlags(SheetCell::kChanged)) queueCell(entry.row, entry.column);
    }
    if (!running) buildSheetEvalCommand();
    return true;
}

bool SheetRegion::evaluateAll(bool force) {
    if (!checkCircularReferences()) return false;
    const bool running = pendingIndex > 0;
    for (const SheetCellEntry& entry : model().evaluationOrder()) {
        SheetCell* c = entry.cell();
        if (c && (force || c->testFlags(SheetCell::kChanged))) queueCell(entry.row, entry.column);
    }
    if (!running) buildSheetEvalCommand();
    return true;
}

// ---- the command of one cell -------------------------------------------------------------------

bool SheetRegion::sheetEvalCommand(const std::string& input, const CellOptions& options, KString& command,
                                   std::string& normalised, bool& parsed) {
    command.clear();
    KAlgeb holder(input.c_str());
    parsed = holder.expression() != nullptr;
    KString parseError;
    if (!parsed && holder.sourceText(parseError) && parseError.length() == 0) {
        // Only empty statements: the expression is empty and the command is the empty
        // statement; the input stays as it was typed.
        command.assign(";");
        return true;
    }
    if (!parsed) {
        // Sent as one quoted name, which the kernel echoes back.  The scanner drops a backslash
        // in front of any character, so a backslash of the text is doubled as well: otherwise
        // a backslash before a backquote would end the name early and the rest would run as
        // statements.
        KString name(input.c_str());
        name.escapeChar('\\', '\\');
        name.escapeChar('`', '\\');
        command.appendChar('`');
        command.appendString(name);
        command.append("`;");
        return true;
    }
    KString text;
    holder.toText(text);
    normalised = text.text() ? text.text() : "";
    KAlgeb substituted(holder.expression());
    substituteReferences(substituted);
    KString argument;
    substituted.toText(argument);
    if (argument.length() == 0) {
        command.assign(";");
        return true;
    }
    command.append("`Spreadsheet/eval`([");
    command.appendString(argument);
    command.append("], ");
    command.append(options.evaluation == 1 ? "`numeric`" : "`symbolic`");
    if (options.precision != CellOptions::kInheritDigits) {
        command.append(", ");
        command.appendInt(options.precision);
    }
    command.append(");");
    return true;
}

bool SheetRegion::buildSheetEvalCommand() {
    while (true) {
        if (pendingIndex >= int(pending.size())) {
            endEvaluationRun();
            return false;
        }
        current = pending[std::size_t(pendingIndex++)];
        SheetCell* c = model().cell(current.row, current.column);
        NamedMathElement* content = c ? c->content(false) : nullptr;
        if (!content) continue;
        const std::string input = c->inputText();
        if (input.empty()) {
            c->saveText();
            clearCell(current.row, current.column, false, false);
            continue;
        }
        ElementDocument* doc = content->document() ? content->document() : document();
        if (!doc || !doc->hasIdleSession()) continue;
        // The run's group holds the sheet as it was before the first command's input was
        // normalised, so that one undo gives back the sheet as it was typed.
        evaluationBegins();
        KString command;
        std::string normalised;
        bool parsed = false;
        sheetEvalCommand(input, model().effectiveOptions(*c), command, normalised, parsed);
        if (parsed) {
            c->setInputText(normalised);
            c->saveText();
        }
        result.assign(nullptr);
        if (executeCellCommand(command)) return true;
        // Nothing went out, so no end will start the next cell.
    }
}

void SheetRegion::collectSheetResult(const SheetCellEntry& at) {
    SheetCell* c = at.isValid() ? model().cell(at.row, at.column) : nullptr;
    if (!c) return;
    if (NamedMathElement* content = c->content(false)) content->setExpression(result.expression());
    propagateChange(at.row, at.column);
    grid().refreshCell(at.row, at.column, true, true);
}

// ---- the sink's side ---------------------------------------------------------------------------

// Opens the run's group once: before its first command goes out (also when the run's first
// cells were skipped), else at the first output.
void SheetRegion::evaluationBegins() {
    if (pendingIndex < 1 || evalBracket_) return;
    openBracket("Spreadsheet evaluation", evalBracket_);
}

void SheetRegion::openBracket(const char* name, std::unique_ptr<EditBracket>& bracket) {
    ElementDocument* doc = document();
    if (!doc) return;
    ElementPosition at(this, 0);
    if (UndoHistory* history = doc->undoHistory()) history->beginGroup(name, &at, false);
    bracket = std::make_unique<EditBracket>(doc);
    if (bracket->isRecording()) {
        bracket->open();
        bracket->setUndoRecord(new ModifyRecord(doc));
        bracket->addUndoElement(this);
    }
}

void SheetRegion::evaluationEnds(const CommandTicket& ticket) {
    if (ticket.run != runNumber_) {
        collectSheetResult(ticket.cell);
        result.assign(nullptr);
        return;
    }
    collectSheetResult();
    buildSheetEvalCommand();
}

void SheetRegion::evaluationReset(const CommandTicket& ticket) {
    if (ticket.run != runNumber_) {
        collectSheetResult(ticket.cell);
        result.assign(nullptr);
        return;
    }
    collectSheetResult();
    // The rest of the queue is dropped; the group of the run is closed now rather than by
    // some later run.
    pendingIndex = int(pending.size());
    endEvaluationRun();
}

// The queue is dropped and the run's groups close now: the command already out may answer
// much later (or, its kernel gone, never), and an edit made meanwhile would land in the run's
// group.  What the command still answers is shown in its cell.
void SheetRegion::sessionRestarted(WalkControl& control) {
    (void)control;
    endEvaluationRun();
}

void SheetRegion::closeBracket(std::unique_ptr<EditBracket>& bracket) {
    if (!bracket) return;
    std::unique_ptr<EditBracket> closing = std::move(bracket);
    auto* doc = closing->document();
    if (closing->isRecording() && closing->pair()) {
        closing->setRedoRecord(new ModifyRecord(doc));
        closing->addRedoElement(this);
    }
    ElementPosition at(this, 0);
    if (doc && doc->undoHistory()) doc->undoHistory()->endUndoGroup(&at);
}

// The sheet goes while a group of its own is open (an undo took it away while its command
// waited): what the group recorded names a sheet that is no more, so the group is dropped, not
// kept for undo, and the history is ready for the next edit.
void SheetRegion::dropBracket(std::unique_ptr<EditBracket>& bracket) {
    if (!bracket) return;
    std::unique_ptr<EditBracket> dropping = std::move(bracket);
    Document* doc = dropping->document();
    if (doc && doc->undoHistory()) doc->undoHistory()->discardUndoGroup();
}

void SheetRegion::endEvaluationRun() {
    ++runNumber_;
    pending.clear();
    pending.shrink_to_fit();
    pendingIndex = 0;
    closeBracket(evalBracket_);
    // A drop's paste that started the run ends with it.
    closeBracket(dragBracket_);
}

// ---- the command table ---------------------------------------------------------------------------

bool SheetRegion::runEditingCommand(EditAction action) {
    switch (action) {
    case EditAction::Enter:
    case EditAction::EvaluateSelection:
        evaluateAtCaret(true);
        return true;
    case EditAction::EvaluateSpreadsheet:
        evaluateAll(false);
        return true;
    case EditAction::Paste: {
        DocumentHost* host = hostOf(this);
        std::unique_ptr<WorksheetFragment> fragment(host ? host->clipboardFragment() : nullptr);
        if (fragment) pasteDispatch(*fragment);
        return true;
    }
    case EditAction::SetRowHeight:
        rowHeightCommand();
        return true;
    case EditAction::InsertRow:
        insertRowAtCaret();
        return true;
    case EditAction::DeleteRow:
        deleteSelectedRows();
        return true;
    case EditAction::SetColumnWidth:
        columnWidthCommand();
        return true;
    case EditAction::InsertColumn:
        insertColumnAtCaret();
        return true;
    case EditAction::DeleteColumn:
        deleteSelectedColumns();
        return true;
    case EditAction::FillUp:
        fillSelection(kFillUp);
        return true;
    case EditAction::FillDown:
        fillSelection(kFillDown);
        return true;
    case EditAction::FillLeft:
        fillSelection(kFillLeft);
        return true;
    case EditAction::FillRight:
        fillSelection(kFillRight);
        return true;
    case EditAction::FillDetailed:
        fillDetailed();
        return true;
    default:
        return false;
    }
}

// SheetEvaluation: a spreadsheet's evaluation runs, one cell at a time (SheetEvaluation.h).
#include "document/elements/sheet/SheetEvaluation.h"

#include <string>

#include "document/edit/Document.h"
#include "document/elements/DocumentSession.h"
#include "document/elements/math/NamedMathElement.h"
#include "document/elements/sheet/SheetRegion.h"

// ---- starting a run ---------------------------------------------------------------------------

bool SheetEvaluation::evaluateAtCaret(bool force) {
    int row = -1, column = -1;
    sheet_.grid().activePosition(row, column);
    if (!sheet_.checkCircularReferences()) return false;
    CellBlock block;
    if (!sheet_.grid().selectedBlock(block) || blockIsUnset(block) ||
        (block.firstRow == block.lastRow && block.firstColumn == block.lastColumn))
        return evaluateCell(row, column, force);
    return evaluateBlock(block, force);
}

void SheetEvaluation::queueCell(int row, int column) { pending.push_back(SheetCellEntry(&sheet_, row, column, 1, 1)); }

// While a command of a run is out, queued cells wait for its end, which starts the next one:
// sending another command now would collect two answers into one current cell.
bool SheetEvaluation::evaluateCell(int row, int column, bool force) {
    SheetCell* c = sheet_.model().cell(row, column);
    if (!c) return true;
    if (!force && !c->testFlags(SheetCell::kChanged)) return true;
    const bool running = pendingIndex > 0;
    queueCell(row, column);
    if (!running) buildSheetEvalCommand();
    return true;
}

bool SheetEvaluation::evaluateBlock(const CellBlock& block, bool force) {
    const bool running = pendingIndex > 0;
    for (const SheetCellEntry& entry : sheet_.model().evaluationOrder()) {
        SheetCell* c = entry.cell();
        if (!c || !blockContains(block, entry.row, entry.column)) continue;
        if (force || c->testFlags(SheetCell::kChanged)) queueCell(entry.row, entry.column);
    }
    if (!running) buildSheetEvalCommand();
    return true;
}

bool SheetEvaluation::evaluateAll(bool force) {
    if (!sheet_.checkCircularReferences()) return false;
    const bool running = pendingIndex > 0;
    for (const SheetCellEntry& entry : sheet_.model().evaluationOrder()) {
        SheetCell* c = entry.cell();
        if (c && (force || c->testFlags(SheetCell::kChanged))) queueCell(entry.row, entry.column);
    }
    if (!running) buildSheetEvalCommand();
    return true;
}

// ---- the command of one cell -------------------------------------------------------------------

bool SheetEvaluation::sheetEvalCommand(const std::string& input, const CellOptions& options, KString& command,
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
    if (!sheet_.substituteReferences(substituted)) return false;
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

bool SheetEvaluation::buildSheetEvalCommand() {
    while (true) {
        if (pendingIndex >= int(pending.size())) {
            endEvaluationRun();
            return false;
        }
        current = pending[std::size_t(pendingIndex++)];
        SheetCell* c = sheet_.model().cell(current.row, current.column);
        NamedMathElement* content = c ? c->content(false) : nullptr;
        if (!content) continue;
        const std::string input = c->inputText();
        if (input.empty()) {
            c->saveText();
            sheet_.editing().clearCell(current.row, current.column, false, false);
            continue;
        }
        DocumentSession* session = sessionOf(content->document() ? content->document() : sheet_.document());
        if (!session || !session->hasIdleSession()) continue;
        // The run's group holds the sheet as it was before the first command's input was
        // normalised, so that one undo gives back the sheet as it was typed.
        evaluationBegins();
        KString command;
        std::string normalised;
        bool parsed = false;
        const bool sent = sheetEvalCommand(input, sheet_.model().effectiveOptions(*c), command, normalised, parsed);
        if (parsed) {
            c->setInputText(normalised);
            c->saveText();
        }
        if (!sent) {
            // A dangling reference: the cell is an error cell without asking the kernel, and
            // the cells that depend on it become stale (and errors in their turn).
            KAlgeb error(("`" + std::string(kInvalidReferenceError) + "`;").c_str());
            result.assign(error.expression());
            collectSheetResult();
            continue;
        }
        result.assign(nullptr);
        if (sheet_.executeCellCommand(command)) return true;
        // Nothing went out, so no end will start the next cell.
    }
}

void SheetEvaluation::collectSheetResult(const SheetCellEntry& at) {
    SheetCell* c = at.isValid() ? sheet_.model().cell(at.row, at.column) : nullptr;
    if (!c) return;
    if (NamedMathElement* content = c->content(false)) content->setExpression(result.expression());
    sheet_.propagateChange(at.row, at.column);
    sheet_.grid().refreshCell(at.row, at.column, true, true);
}

// ---- the sink's side ---------------------------------------------------------------------------

// Opens the run's group once: before its first command goes out (also when the run's first
// cells were skipped), else at the first output.
void SheetEvaluation::evaluationBegins() {
    if (pendingIndex < 1 || group_.isOpen()) return;
    group_.open("Spreadsheet evaluation");
}

void SheetEvaluation::evaluationEnds(const CommandTicket& ticket) {
    if (ticket.run != runNumber_) {
        collectSheetResult(ticket.cell);
        result.assign(nullptr);
        return;
    }
    collectSheetResult();
    buildSheetEvalCommand();
}

void SheetEvaluation::evaluationReset(const CommandTicket& ticket) {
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

void SheetEvaluation::endEvaluationRun() {
    ++runNumber_;
    pending.clear();
    pending.shrink_to_fit();
    pendingIndex = 0;
    group_.close();
    // A drop's paste that started the run ends with it.
    sheet_.drag().closeGroup();
}

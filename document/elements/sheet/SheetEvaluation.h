#pragma once
// SheetEvaluation: a spreadsheet's evaluation runs through the kernel, one cell at a time.
//
// A run: the cells to evaluate are queued (pending, in evaluation order), then the first is
// started: its input becomes the command text "`Spreadsheet/eval`([...], mode[, digits]);",
// which goes through the document's execution path with the sheet's own sink
// (SheetRegion::executeCellCommand).  The sink's first beginOutput of the run opens the undo
// group "Spreadsheet evaluation" with a copy of the sheet as the undo record; every endOutput
// puts the result into the cell and starts the next; when the queue is exhausted, the group gets
// the sheet as it is now as the redo record and is closed.  A reset (interrupt, dead link) closes
// the group as well and drops the rest of the queue, so no run leaves its group open; a kernel
// restart closes it at once, and a sheet that goes while its group is open drops the group.
//
// The sheet holds its evaluation by value; the evaluation borrows the sheet for its whole life.
// A copy of a sheet starts with no run.

#include <string>
#include <vector>

#include "document/elements/math/KAlgeb.h"
#include "document/elements/sheet/SheetCell.h"
#include "document/elements/sheet/SheetUndoGroup.h"

class KString;
class SheetRegion;

class SheetEvaluation {
public:
    explicit SheetEvaluation(SheetRegion& sheet) : sheet_(sheet), group_(sheet) {}
    SheetEvaluation(const SheetEvaluation&) = delete;
    SheetEvaluation& operator=(const SheetEvaluation&) = delete;

    // ---- the run's state --------------------------------------------------------------------------
    std::vector<SheetCellEntry> pending;   // the queue, in evaluation order
    int pendingIndex = 0;                  // the next queued cell to send
    SheetCellEntry current;                // the cell whose command is out
    KAlgeb result;                         // the last output of that command

    // ---- starting a run ----------------------------------------------------------------------------
    // At the caret: the selected block, else the active cell; false on a circular reference.
    bool evaluateAtCaret(bool force);
    // Unless forced, only the cells marked changed are queued.  While a command of a run is
    // out, queued cells wait for its end.
    bool evaluateCell(int row, int column, bool force);
    bool evaluateBlock(const CellBlock& block, bool force);
    bool evaluateAll(bool force);
    void queueCell(int row, int column);
    // Takes the next queued cell and sends its command, or ends the run; true when a command
    // went out.
    bool buildSheetEvalCommand();
    // The command text for a cell's input (evaluation mode and precision from its effective
    // options); false, with no command, when a reference of the input dangles (a deleted row or
    // column left "~REF", a position beyond the grid, a cell holding this error itself): the
    // cell's value is then the error kInvalidReferenceError, not a number made of the rest.
    // `normalised` receives the input as the parser prints it when it parsed.
    bool sheetEvalCommand(const std::string& input, const CellOptions& options, KString& command,
                          std::string& normalised, bool& parsed);
    // The value of a cell with a dangling reference: a name, shown as the kernel's errors are.
    static constexpr const char* kInvalidReferenceError = "Error, invalid cell reference";

    // ---- the sink's side (document/exec/SheetEvalStream) -------------------------------------------
    // The run's undo group is open from its first command on (begin opens it when it is not);
    // each end collects and starts the next cell; a reset collects, empties the queue and closes
    // the group; every output replaces the held result.  The end or reset of a command names the
    // command by its ticket (taken when it went out): the answer of a run that ended before it
    // (an interrupt, a kernel restart) only goes into its own cell and leaves the run begun since
    // alone.  Without a ticket: the current run's command.
    struct CommandTicket {
        unsigned run = 0;
        SheetCellEntry cell;
    };
    CommandTicket commandTicket() const { return {runNumber_, current}; }
    void collectSheetResult() { collectSheetResult(current); }
    void evaluationBegins();
    void evaluationEnds() { evaluationEnds(commandTicket()); }
    void evaluationEnds(const CommandTicket& ticket);
    void evaluationReset() { evaluationReset(commandTicket()); }
    void evaluationReset(const CommandTicket& ticket);
    void evaluationOutput(const DagWord* expression) { result.assign(expression); }
    bool evaluationRunning() const { return !pending.empty(); }
    bool evaluationGroupOpen() const { return group_.isOpen(); }
    // Ends the run: the queue emptied, the evaluation group closed, and a drop's group that
    // waited for the run closed too.
    void endEvaluationRun();
    // The sheet goes: an open group is dropped.
    void dropGroup() { group_.drop(); }

private:
    // The held result into the cell, which is shown again.
    void collectSheetResult(const SheetCellEntry& at);

    SheetRegion& sheet_;
    SheetUndoGroup group_;
    unsigned runNumber_ = 0;   // counts the runs that ended
};

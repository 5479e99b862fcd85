#pragma once
// SheetEvalStream: a spreadsheet's output sink and its road to the worksheet document's
// execution path.  A sheet sends each cell's command text through it (SheetRegion::
// executeCellCommand); the replies come back here and go to the sheet:
//
//   beginOutput          the first cell of a run opens the sheet's undo group
//   output(dag, kind)    the last expression of any kind is the cell's result
//   endOutput            the result goes into the cell, the next cell starts
//   resetOutput          the result goes into the cell, the rest of the run is dropped
//
// Each command out keeps the ticket of its run and cell: an end or reset of a run that has
// ended meanwhile (an interrupt) only puts its result into its own cell.
//   newTextInputRegion   a cell cannot be typed into: the READLINE answer says so (true)
//
// Life: made by the sheet on its first command and owned by it; when it goes while a region
// of its own waits in the document's queue, the region's replies are dropped.  Replies that
// come while the document closes reach no sheet.
#include <deque>

#include "document/elements/sheet/SheetRegion.h"
#include "document/tree/OutputSink.h"

class WorksheetDocument;

class SheetEvalStream : public OutputSink, public SheetExecution {
public:
    explicit SheetEvalStream(SheetRegion& sheet) : sheet_(sheet) {}
    ~SheetEvalStream() override;

    // Executes the text in the sheet's worksheet document with this sink (whose end goes on
    // with the next cell); false without a worksheet document.
    bool execute(const KString& command) override;

    void beginOutput() override;
    void endOutput() override;
    void resetOutput() override;
    bool output(Dag dag, int kind) override;
    bool newTextInputRegion() override;

    static constexpr const char* kReadLineText = "KD_SpreadSheet::readLine() not implemented";

private:
    bool sheetListens() const;
    // The oldest command's ticket (the current one when none is kept).
    SheetEvaluation::CommandTicket takeTicket();

    SheetRegion& sheet_;
    WorksheetDocument* document_ = nullptr;   // where the last command went
    bool queued_ = false;                     // a region of this sink waits there
    // The ticket of each command out, oldest first: its end or reset names it to the sheet.
    std::deque<SheetEvaluation::CommandTicket> tickets_;
};


#pragma once
// SheetExecution: the road from a spreadsheet to its document's execution path.
//
// A sheet asks its document's kernel session for a road the first time a cell sends a command
// (DocumentSession::newSheetExecution): the worksheet document makes one, a SheetEvalStream,
// owned by the sheet; any other document makes none, and its sheets send nothing.

class KString;

// Executes a command text with the sheet's own output sink.
class SheetExecution {
public:
    virtual ~SheetExecution() = default;
    virtual bool execute(const KString& command) = 0;
};

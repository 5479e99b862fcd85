#pragma once
// SheetExecution: the road from a spreadsheet to its document's execution path, and what a
// document that runs commands offers its sheets to make one (SheetExecutionSource).
//
// A sheet asks its document for a road the first time a cell sends a command: a document that
// is a SheetExecutionSource (the worksheet document, whose roads are SheetEvalStreams) makes
// one, owned by the sheet; any other document runs no commands, and its sheets send nothing.

class KString;
class SheetRegion;

// Executes a command text with the sheet's own output sink.
class SheetExecution {
public:
    virtual ~SheetExecution() = default;
    virtual bool execute(const KString& command) = 0;
};

// Implemented by a document beside its element-document interface.
class SheetExecutionSource {
public:
    virtual ~SheetExecutionSource() = default;
    // A new road from the sheet to the document's execution path, owned by the caller; null
    // when the document runs no commands now.
    virtual SheetExecution* newSheetExecution(SheetRegion& sheet) = 0;
};

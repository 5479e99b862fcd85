#pragma once
// DocumentSession: a document's kernel session as its elements ask about it: whether the
// session is idle, a statement evaluated quietly in it, its interface variables, whether the
// document is computing, the session the smart plots run their commands through, the road a
// spreadsheet's cells send their commands on, and what the document keeps beside its session
// for the math elements (MathDocumentPart).  The math, text, sheet and plot elements ask these
// questions; a document with a kernel session (the worksheet document) implements the interface
// beside its element-document interface and hands it out as ElementDocument::kernelSession.
// The elements find it with sessionOf: null for a document without a session, which they treat
// as one that has no kernel.  The execution groups and the sheets' streams of document/exec
// reach the worksheet document itself through it (worksheet(); worksheetOf in
// WorksheetDocument.h), without a cast.
//
// Owns nothing.  What it hands out is borrowed: an evaluated answer lives until the next
// evaluation, the interface variables, the plot session and the math part as long as the
// document; a new sheet road is the caller's.

#include "document/tree/ElementEnvironment.h"
#include "tovu/dag.h"

class KInterfaceVars;
class MathDocumentPart;
class PlotSession;
class SheetExecution;
class SheetRegion;
class WorksheetDocument;

class DocumentSession {
public:
    // Whether the session is there and waits for a statement.
    virtual bool hasIdleSession() const { return false; }
    // A statement evaluated quietly (null without a session or an answer).
    virtual DagWord* evaluateString(const char* text) {
        (void)text;
        return nullptr;
    }
    // The session's interface variables (null: none).
    virtual KInterfaceVars* interfaceVars() const { return nullptr; }
    // Whether the document is computing a statement.
    virtual bool computing() const { return false; }
    // The session the document's smart plots run their commands through (null: none).
    virtual PlotSession* plotSession() { return nullptr; }
    // A new road from the sheet to the document's execution path (SheetExecution.h), owned by
    // the caller; null when the document runs no commands now: its sheets then send nothing.
    virtual SheetExecution* newSheetExecution(SheetRegion& sheet) {
        (void)sheet;
        return nullptr;
    }
    // What the document keeps for its math elements (null: nothing; MathDocumentPart.h).
    virtual MathDocumentPart* mathPart() { return nullptr; }
    // The worksheet document whose session this is (null: another document's, such as a test's).
    virtual WorksheetDocument* worksheet() { return nullptr; }

protected:
    ~DocumentSession() = default;
};

// The kernel session of the document; null without a document or for one that has none.
inline DocumentSession* sessionOf(ElementDocument* document) { return document ? document->kernelSession() : nullptr; }

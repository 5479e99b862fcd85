#pragma once
// DocumentSession: a document's kernel session as its elements ask about it: whether the
// session is idle, a statement evaluated quietly in it, its interface variables, whether the
// document is computing, and the session the smart plots run their commands through.  The math,
// text, sheet and plot elements ask these questions; a document with a kernel session (the
// worksheet document) implements the interface beside its element-document interface and hands
// it out as ElementDocument::kernelSession.  The elements find it with sessionOf: null for a
// document without a session, which they treat as one that has no kernel.
//
// Owns nothing.  What it hands out is borrowed: an evaluated answer lives until the next
// evaluation, the interface variables and the plot session as long as the document.

#include "document/tree/ElementEnvironment.h"
#include "tovu/dag.h"

class KInterfaceVars;
class PlotSession;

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
    virtual bool isComputing() const { return false; }
    // The session the document's smart plots run their commands through (null: none).
    virtual PlotSession* plotSession() { return nullptr; }

protected:
    ~DocumentSession() = default;
};

// The kernel session of the document; null without a document or for one that has none.
inline DocumentSession* sessionOf(ElementDocument* document) { return document ? document->kernelSession() : nullptr; }

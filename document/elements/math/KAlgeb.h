#pragma once
// KAlgeb: the holder of one expression (DAG) in a storage area of its own, so that a plot
// region, a spreadsheet cell or a dialog keeps its expression whatever happens to the storage
// the expression came from (the kernel link's areas, the default area, a parse's scratch).
//
// Fields, in order: the storage area "KAlgeb" (flags 0: zero-filled), the expression (null =
// none) and the text (the parser's error text when a text was given and nothing of it parsed).
//
// Invariants:
//   1. The held expression and everything it points to lies in the holder's own area or is
//      an interned name, string or shared constant (which live for the whole process).
//   2. An empty holder's area holds no blocks worth keeping: a failed copy frees what it took.
//
// A text is split into statements with the repairing math-input parser; at most
// KAlgeb::MAX_STATEMENTS are kept, and no text makes the split spin (see parseText).
//
// Not copyable: the area's blocks belong to this one holder.  Single-threaded, as the
// expression library is.

#include "tovu/dag.h"
#include "tovu/storage.h"
#include "util/KString.h"

class KAlgeb {
public:
    // The most statements a text gives the holder.
    static constexpr int MAX_STATEMENTS = 32;

    // Empty.
    KAlgeb();
    // A copy of the expression (none for null).
    explicit KAlgeb(const DagWord* expression);
    // The statements of the text (parseText); when nothing of it parses, no expression and the
    // text field holds the error text of a full parse of the same text (empty when it reports
    // none).  Null counts as the empty text.
    explicit KAlgeb(const char* text);
    ~KAlgeb();
    KAlgeb(const KAlgeb&) = delete;
    KAlgeb& operator=(const KAlgeb&) = delete;

    // Holds a copy of the expression instead; the expression already held changes nothing
    // (nothing freed, nothing copied), null empties the holder.  An expression that lies
    // inside the holder's own area (a part of the held one) is copied out before the area is
    // freed.
    void assign(const DagWord* expression);
    // The held DAG, or null.
    const DagWord* expression() const { return expression_; }
    // The held expression printed on one line (print_expression, flags 0), appended to `out`;
    // nothing without one.  A print error ends the text where it stopped.
    void toText(KString& out) const;
    // Without an expression: the text field copied into `out`, true.  Else false.
    bool sourceText(KString& out) const;

    // A deep copy of the expression into the holder's own area, made under the temporary
    // current area "KAlgeb::CopyIn" (freed again); null for null and when the copy fails
    // (an empty holder's area is then freed again).
    Dag CopyIn(const DagWord* expression);
    // The statements of the text, each parsed with parse_with_repair from where the previous
    // one ended.  A result is kept when it is not null, not NULL and of type code at most
    // DAG_STOP; the loop ends after MAX_STATEMENTS kept, at the end of the text, and when a
    // parse consumed nothing or reports a negative count (a repaired statement), so every text
    // ends it.  One kept result is answered as itself, more as a STATSEQ of them in order, none
    // as null.  The DAGs are made in the current area.
    static Dag parseText(const char* text);

    // The holder's own area (tests check where copies live).
    const StorageArea* area() const { return &area_; }

private:
    void clear();

    StorageArea area_;
    Dag expression_ = nullptr;
    KString text_;
};

// Frees what a parse left in the default storage area, when that is safe: only with the
// default area alone on the stack and the worksheet not computing (a context menu opened
// during a computation's kernel poll or READLINE wait runs while the kernel holds pushed areas
// and default-area DAGs).
void resetParseStorage(bool worksheetComputing);

#pragma once
// MathLayout: a math element's typeset layout, its line breaking, its placing in the
// paragraph's lines, its drawing and its LaTeX text.  Owned by its MathElement (MathElement::mathLayout()); it
// lays out the element's expression holder with the screen typesetting device
// (ViewTypesetDevice.h) in the fonts, zoom and colours of the document's active view:
//
//   not laid out --layOut--> laid out --breakLines--> lines broken --place--> placed
//
// A new expression, a style change or a changed one-shot width go back to "not laid out"; a
// changed page width is taken up by the next breaking.  A layout that fails shows the
// layout-failure placeholder; when even that fails the layout is "failed": the element draws
// nothing and keeps its extent until the next relayout.
//
// One typeset line is one piece (its extent is the line's); several lines report the extent
// 2^30 x 2^30 so that the paragraph hands them to flowInLines, which places one piece per
// line.  Piece records {paragraph piece, paragraph line, typeset line} say where each line sits.

#include <memory>

#include "document/tree/ElementGeometry.h"

struct ExtentRecord;
class KLatexExportWriter;
struct LatexExportState;

class MathElement;
struct TypesetContext;

class MathLayout {
public:
    // The extent several typeset lines report: no paragraph line holds it.
    static constexpr int kMultiLineExtent = 1 << 30;
    // Piece records are reallocated smaller only above this capacity.
    static constexpr int kPieceKeepCapacity = 9;
    // visibleLines with its limit stops at the first line whose bottom lies beyond this.
    static constexpr int kVisibleLimit = 1121;

    // Where one typeset line sits: its paragraph line and piece.
    struct PieceRecord {
        int piece = -1, line = -1, typesetLine = 0;
    };

    explicit MathLayout(MathElement& element) : element_(element) {}
    MathLayout(const MathLayout&) = delete;
    MathLayout& operator=(const MathLayout&) = delete;

    // ---- state ------------------------------------------------------------------------------
    bool valid() const { return valid_; }
    bool linesBroken() const { return linesBroken_; }
    bool failed() const { return failed_; }
    // Back to "not laid out" (a style change).
    void invalidate() { valid_ = false; }
    // Back to "not laid out" and no failure (a new expression).
    void forget() { valid_ = linesBroken_ = failed_ = false; }
    // The laid-out tree's context (null before the first layout).
    TypesetContext* typesetContext() const;

    // ---- laying out and breaking -------------------------------------------------------------
    // Lays the expression out again; the placeholder on failure.
    void layOut();
    // Relayout when needed, then the lines at the paragraph's widths.
    void breakLines();
    // Lays the expression out again and breaks its lines; the paragraph places them next.
    void relayout();
    // The element's extent for its paragraph (measure), after a layout when one is needed.
    void measure(ExtentRecord& out);
    // Typeset lines of the last breaking (0 without), and the extent of line n as measure
    // gives it (empty for a line that does not exist).
    int lineCount() const;
    ExtentRecord lineExtent(int n) const;
    // The paragraph style a math-result paragraph takes and whether it hangs its continuation
    // lines: 12 for several lines not centred (hanging unless a procedure listing), else 11.
    void lineMode(int& code, bool& hang) const;

    // ---- one-shot settings (the spreadsheet's cells) -----------------------------------------
    // A width for the next layout only.
    void setLayoutWidth(int width) { oneShotSet_ = true, oneShotWidth_ = width; }
    void clearLayoutWidth() { oneShotSet_ = false, oneShotWidth_ = -1; }
    bool hasLayoutWidth() const { return oneShotSet_; }
    bool layoutWidth(int& out) const {
        out = oneShotWidth_;
        return oneShotSet_;
    }
    // The number of decimals floats show at the next layout only; a negative n clears it.
    void setDisplayDigits(int n) { oneShotDigits_ = n < 0 ? -1 : n; }
    int displayDigits() const { return oneShotDigits_; }
    // The next layout collects the subexpression references of the typesetter into the
    // worksheet document's reference record.
    void collectReferences() { collectReferences_ = true; }
    // Drawing invalidates each drawn line's rectangle while this is set.
    void setHighlight(bool on) { highlight_ = on; }

    // ---- placing ------------------------------------------------------------------------------
    void placeInLine(int childIndex, const ExtentRecord& extent);
    void flowInLines(int childIndex, const ExtentRecord& extent);
    int pieceCount() const { return pieceCount_; }
    const PieceRecord& piece(int i) const { return pieces_[i]; }
    // The typeset line's piece index (-1 when not placed).
    int pieceOfLine(int typesetLine) const;
    // Where piece record i sits in the document; false without a paragraph or line.
    bool piecePoint(int i, ElementPoint& out) const;
    // The document rectangle of the element's i-th piece (empty when not placed).
    ElementRect pieceRect(int i) const;
    // The selection code places typeset line n at its x (which holds the line breaker's
    // centring); the screen draws it at its indentation alone, the paragraph doing the
    // aligning.  The distance between the two.
    int selectionShift(int n) const;

    // ---- drawing ------------------------------------------------------------------------------
    // Draws typeset line `part` (line 0 when bit 15 is set) with its top-left corner at (x, y).
    void draw(int x, int y, int part);
    // With count > 0 the first count lines, else the lines inside the view's visible area;
    // draws them and / or their selection highlight (forced: shown whatever the context says).
    // Nothing on a print view.
    void paintLines(int count, bool drawLines, bool highlight, bool forceHighlight);
    // The union of the lines' piece rectangles; with `limit` the walk stops at the first line
    // whose bottom lies beyond kVisibleLimit, and `count` is that line's index (else all).
    void visibleLines(ElementRect& out, bool limit, int& count);
    void drawVisibleLines(bool limited);

    // ---- LaTeX --------------------------------------------------------------------------------
    // The LaTeX export's page height (points).
    static constexpr int kLatexPageHeight = 576;
    // The element's expression as LaTeX (mode 0 display, 1 inline) at the export's width, laid
    // out with the LaTeX device's metrics; on failure the AFM message and the export's error
    // flag 0x200, and nothing written.  True when written.
    bool writeLatex(KLatexExportWriter& writer, LatexExportState* state, int mode) const;

private:
    void ensurePieces(int n);

    MathElement& element_;
    bool valid_ = false, linesBroken_ = false, failed_ = false;
    int pieceCapacity_ = 0;
    int pieceCount_ = 0;   // records filled by the last placing
    std::unique_ptr<PieceRecord[]> pieces_;
    bool highlight_ = false;
    bool collectReferences_ = false;
    bool oneShotSet_ = false;
    int oneShotWidth_ = -1;
    int oneShotDigits_ = -1;
    int layoutPageWidth_ = -1;   // the one-shot width the current layout was made at
};

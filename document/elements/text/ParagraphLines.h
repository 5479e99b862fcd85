#pragma once
// ParagraphLines: what a paragraph's layout leaves behind, made by its first layout (a paragraph
// the view has not laid out, most of a long worksheet's until it is scrolled to, holds none).
//
// It owns the lines (ParagraphLine; the current line is the one being filled, -1 without lines)
// and keeps the measures the paragraph takes from its style before the first line starts: the
// paragraph font's height and ascent, the content width after margins, the measured prompt and
// list-marker boxes (the first line points at both), markerIndent (the indent of continuation
// lines), the style's first-line indent and the list kind.  The inline children place their
// pieces through newLine and addPiece while the paragraph measures them; the paragraph then
// stacks and aligns the lines (stack).  Lines and pieces hold child indexes, so every change of
// the children needs a new layout.

#include <memory>
#include <vector>

#include "document/tree/DocumentView.h"
#include "document/tree/ElementGeometry.h"
#include "document/tree/ParagraphLine.h"

class Element;
class ParaStyle;

class ParagraphLines {
public:
    // The lines of `owner`'s layout (null: the empty stand-in of a paragraph not laid out).
    explicit ParagraphLines(Element* owner) : owner_(owner) {}
    ParagraphLines(const ParagraphLines&) = delete;
    ParagraphLines& operator=(const ParagraphLines&) = delete;

    int count() const { return static_cast<int>(lines_.size()); }
    // Line `index`, or null for no such line.
    ParagraphLine* at(int index) const;
    int currentLine() const { return currentLine_; }
    // The last line whose top is at or above y (line 0 above all); 0 without lines.
    int lineAtY(int y) const;

    // Drops every line before a new layout.
    void clear();
    // Starts a new line (a current line without pieces is reused).
    void newLine();
    // Appends a piece to the current line (a first line is made when there is none).
    void addPiece(int childIndex, const ExtentRecord& extent, int part, int& lineIndex, int& pieceIndex);
    // The room left on the current line within the content width (never negative).
    int remainingWidth() const;
    // Adds the line's and the piece's offsets to the point; answers the line (null: none).
    ParagraphLine* piecePosition(int line, int piece, ElementPoint& point) const;
    // The piece's rectangle inside the paragraph; answers the line (null: none).
    ParagraphLine* pieceRectAt(int line, int piece, ElementRect& rect) const;
    // Right end, bottom and baseline of line n (zeros for no such line).
    void lineBottom(int n, ElementPoint& rightBottom, int& baselineY) const;
    // Drops an empty last line, then stacks the lines from `top` with `extra` between them,
    // aligns each within alignWidth as the style asks (left-aligned continuation lines hang by
    // `hang`) and moves them right by leftIndent; the paragraph's extent, `bottom` below the
    // last line.
    ElementExtent stack(const ParaStyle& style, int top, int bottom, int extra, int hang, int leftIndent, int alignWidth);

    // The measures the paragraph sets before its first line (see above).
    int fontHeight = 0;
    int fontAscent = 0;
    int contentWidth = 0;
    int markerIndent = 0;
    int firstIndent = 0;       // the style's first-line indent in view units (zoomed)
    ExtentRecord promptBox;
    ExtentRecord markerBox;
    int listKind = 0;

private:
    Element* owner_;
    std::vector<std::unique_ptr<ParagraphLine>> lines_;
    int currentLine_ = -1;
};

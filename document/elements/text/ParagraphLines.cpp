// ParagraphLines: the lines of a paragraph's layout, their building and their stacking.
#include "document/elements/text/ParagraphLines.h"

#include <algorithm>

#include "document/styles/CharStyle.h"

ParagraphLine* ParagraphLines::at(int index) const {
    return index >= 0 && index < count() ? lines_[static_cast<std::size_t>(index)].get() : nullptr;
}

// Binary search that needs the lines' y values in ascending order, which stack sets, so it gives
// meaningful answers only after stacking.
int ParagraphLines::lineAtY(int y) const {
    int lo = 0, hi = count() - 1;
    while (lo < hi) {
        // Rounds up so that the range shrinks on each pass: with lo 0 and hi 1, rounding down
        // would give mid 0 and lo = mid would loop forever.
        int mid = lo + (hi - lo + 1) / 2;
        if (lines_[static_cast<std::size_t>(mid)]->y <= y) lo = mid;
        else hi = mid - 1;
    }
    return std::max(lo, 0);
}

void ParagraphLines::clear() {
    lines_.clear();
    currentLine_ = -1;
}

void ParagraphLines::newLine() {
    if (currentLine_ >= 0 && lines_[static_cast<std::size_t>(currentLine_)]->pieces.empty()) return;
    bool first = lines_.empty();
    auto line = std::make_unique<ParagraphLine>(owner_);
    // A positive firstIndent moves only the first line, a negative one moves the later lines
    // instead. With firstIndent -20 and markerIndent 10, the first line starts at 10 and the
    // others at 30.
    if (first && firstIndent > 0) line->x = firstIndent;
    if (!first && firstIndent < 0) line->x = -firstIndent;
    line->x += markerIndent;
    line->first = first;
    // Lines point into this object's own boxes, so a box measured again later changes for existing
    // lines too.
    line->prompt = &promptBox;
    line->marker = first ? &markerBox : nullptr;
    line->fontHeight = fontHeight;
    line->fontAscent = fontAscent;
    lines_.push_back(std::move(line));
    currentLine_ = count() - 1;
}

void ParagraphLines::addPiece(int childIndex, const ExtentRecord& extent, int part, int& lineIndex, int& pieceIndex) {
    if (currentLine_ < 0) newLine();
    lineIndex = currentLine_;
    pieceIndex = lines_[static_cast<std::size_t>(currentLine_)]->addPiece(childIndex, extent, part);
}

int ParagraphLines::remainingWidth() const {
    const ParagraphLine* line = at(currentLine_);
    if (!line) return std::max(0, contentWidth);
    // The line's x counts as used room: contentWidth 300, x 20 and width 250 leave 30.
    return std::max(0, contentWidth - (line->x + line->width));
}

ParagraphLine* ParagraphLines::piecePosition(int line, int piece, ElementPoint& point) const {
    ParagraphLine* l = at(line);
    if (!l) return nullptr;
    point.x += l->x;
    point.y += l->y;
    l->pieceOffset(piece, point);
    return l;
}

ParagraphLine* ParagraphLines::pieceRectAt(int line, int piece, ElementRect& rect) const {
    ParagraphLine* l = at(line);
    if (!l) return nullptr;
    rect.x = l->x;
    rect.y = l->y;
    l->pieceRect(piece, rect);
    return l;
}

void ParagraphLines::lineBottom(int n, ElementPoint& rightBottom, int& baselineY) const {
    const ParagraphLine* l = at(n);
    if (!l) {
        rightBottom = {0, 0};
        baselineY = 0;
        return;
    }
    rightBottom = {l->x + l->width, l->y + l->height()};
    baselineY = l->y + l->baseline();
}

ElementExtent ParagraphLines::stack(const ParaStyle& style, int top, int bottom, int extra, int hang, int leftIndent,
                                    int alignWidth) {
    // A sole line stays even when empty; only a trailing one after others is dropped, and
    // currentLine_ must follow it.
    if (count() >= 2 && lines_.back()->pieces.empty()) {
        lines_.pop_back();
        currentLine_ = count() - 1;
    }
    // Half of extra goes above the first line and half below the last, in integer division: extra
    // 5 gives 2, 5 between lines, then 2.
    int y = top + extra / 2;
    int n = count();
    int w = 0;
    for (int i = 0; i < n; ++i) {
        ParagraphLine& line = *lines_[static_cast<std::size_t>(i)];
        line.computeMetrics();
        line.y = y;
        y += line.height();
        if (i + 1 < n) y += extra;
        line.align(style.justification, alignWidth);
        if (style.justification == ParaStyle::JUSTIFY_LEFT && i > 0) line.x += hang;
        line.x += leftIndent;
        // The extent's width is the furthest right edge, indents included, not the widest line.
        w = std::max(w, line.x + line.width);
    }
    return {w, y + bottom + extra / 2};
}

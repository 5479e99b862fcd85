// Selection: anchor, current position, zones and the marks they give the tree.
#include "document/tree/Selection.h"

#include <algorithm>
#include <cstdlib>

#include "document/tree/Element.h"
#include "document/tree/ElementMarks.h"
#include "document/tree/ParagraphLine.h"

// Holds the two ends of a selection and derives from them the zones on screen and the marks in the
// element tree. Setting the anchor puts both ends on one caret; extending moves only the current
// end and recomputes zones and marks from the pair. Since drawing inverts, the stored zones also
// tell what must be drawn again to erase it. Document and window may both be null.
Selection::Selection(ElementDocument* document, ElementWindow* window)
    : anchor(document), current(document), document_(document), window_(window) {}

void Selection::copyPosition(TextPosition& to, TextPosition& from) {
    Element* e = from.element();
    ElementRect r = from.rectangle();
    // The position is set first and the remaining fields after it, so the source's values are the
    // ones that stay. The element is told last, when the copy is complete.
    to.setPosition(e, from.offset());
    to.rect = r;
    to.valid = from.valid;
    to.ownCaret = from.ownCaret;
    to.hintA = from.hintA;
    to.hintB = from.hintB;
    to.column = from.column;
    if (e) e->positionCopied(to, from);
}

void Selection::refreshCommands() {
    if (!window_) return;
    window_->refreshCommandState(CommandId::Copy);
    window_->refreshCommandState(CommandId::Cut);
}

void Selection::resetMarks() {
    if (document_) {
        if (Element* root = document_->root()) clearChildMarks(*root);
    }
    // This forgets the zones without erasing them, so a caller that has them on screen must draw
    // them once more beforehand.
    top = middle = bottom = ElementRect{};
}

void Selection::setAnchor(TextPosition& caret) {
    resetMarks();
    refreshCommands();
    active = false;
    copyPosition(anchor, caret);
    copyPosition(current, caret);
    drawZones();
}

void Selection::extendTo(TextPosition& caret) {
    if (current.equals(caret)) return;
    active = true;
    drawZones();   // erases the old zones
    // Order matters from here: the old zones are already erased, and the tree is marked only after
    // the current end and the zones are new, because the marking is handed this selection.
    resetMarks();
    copyPosition(current, caret);
    computeZones();
    if (document_) {
        if (Element* root = document_->root()) markFromSelectionTree(*root, *this);
    }
    drawZones();
    refreshCommands();
}

void Selection::clear() {
    drawZones();
    // The zones were erased: forget them, so that a second clear draws nothing.
    top = middle = bottom = ElementRect{};
    anchor.detach(true);
    current.detach(true);
    refreshCommands();
}

namespace {

// The line of a position: the paragraph's line when there is one, else a row as high as the
// position's own rectangle across the whole width.  Answers the line's identity (null when
// the row stands in for it).
const ParagraphLine* lineOf(TextPosition& position, ElementRect& out) {
    const ElementRect& r = position.rectangle();
    ParagraphLine* line = position.line();
    if (line) {
        line->lineRect(out);
        return line;
    }
    out = {0, r.y, Selection::WIDE, r.height};
    return nullptr;
}

bool sameLine(const ParagraphLine* a, const ElementRect& ra, const ParagraphLine* b, const ElementRect& rb) {
    if (a || b) return a == b;
    return ra.y == rb.y && ra.height == rb.height;
}

}  // namespace

void Selection::computeZones() {
    ElementRect a = anchor.rectangle();
    ElementRect c = current.rectangle();
    ElementRect la, lc;
    const ParagraphLine* lineA = lineOf(anchor, la);
    const ParagraphLine* lineC = lineOf(current, lc);
    if (sameLine(lineA, la, lineC, lc)) {
        if (anchor.element() == current.element()) {
            middle.height = std::max({std::abs(a.y - c.y - c.height), a.height, c.height});
            middle.y = std::min(a.y, c.y);
        } else {
            middle.y = la.y;
            middle.height = la.height;
        }
        // Ends at x 80 (anchor) and 30 (current) give x 30, width 50 and anchorFirst false.
        middle.x = std::min(a.x, c.x);
        middle.width = std::max(a.x, c.x) - middle.x;
        anchorFirst = a.x <= c.x;
        // The empty zones still need a position, because classify reads the top of one and the
        // bottom of the other as the selection's vertical limits.
        top = {middle.x, middle.y, 0, 0};
        bottom = {middle.x, middle.bottom(), 0, 0};
        return;
    }
    anchorFirst = a.y < c.y;
    const ElementRect& f = anchorFirst ? a : c;
    const ElementRect& l = anchorFirst ? c : a;
    const ElementRect& lf = anchorFirst ? la : lc;
    const ElementRect& ll = anchorFirst ? lc : la;
    // A first end at x 120 on a line whose right edge is 400 gives width 280; an end beyond the
    // edge gives 0 instead of a negative width.
    top = {f.x, lf.y, std::max(0, lf.right() - f.x), lf.height};
    bottom = {ll.x, ll.y, std::max(0, l.x - ll.x), ll.height};
    // When the two lines touch, the height is 0 and the zone is empty.
    middle = {0, top.bottom(), WIDE, std::max(0, bottom.y - top.bottom())};
}

void Selection::drawZones() {
    if (!window_ || !window_->drawsSelectionZones()) return;
    DocumentView* view = window_->view();
    if (!top.empty()) window_->invert(top);
    if (!middle.empty()) {
        ElementRect m = middle;
        // Only a local copy is trimmed to the view; the stored zone stays wide for the point
        // tests.
        if (view) m.width = std::min(m.width, view->geometry().availableWidth());
        if (!m.empty()) window_->invert(m);
    }
    if (!bottom.empty()) window_->invert(bottom);
}

namespace {
bool inZone(const ElementRect& z, ElementPoint p) {
    if (z.empty()) return false;
    // Both edges count as inside: x 10 with width 5 takes 10 to 15.
    return p.x >= z.x && p.x <= z.x + z.width && p.y >= z.y && p.y <= z.y + z.height;
}
}  // namespace

bool Selection::containsPoint(ElementPoint point) const {
    return inZone(middle, point) || inZone(top, point) || inZone(bottom, point);
}

int Selection::classify(ElementPoint corner1, ElementPoint corner2) const {
    int spanTop = std::min(corner1.y, corner2.y);
    int spanBottom = std::max(corner1.y, corner2.y);
    // Touching is still outside: with the top zone at y 100, a span from 80 to 100 answers 3.
    if (top.y >= spanBottom) return 3;
    if (spanTop >= bottom.bottom()) return 4;
    // The corners may lie in different zones, for instance one in the top zone and one in the
    // bottom zone.
    if (containsPoint(corner1) && containsPoint(corner2)) return 1;
    return 2;
}

int Selection::classifyRect(const ElementRect& rect) const {
    ElementPoint a{rect.x, rect.y};
    // The far corner is the rectangle's last pixel: x 10 with width 5 gives 14, and width 0 is
    // treated as 1 and gives 10.
    ElementPoint b{rect.x + std::max(rect.width, 1) - 1, rect.y + std::max(rect.height, 1) - 1};
    return classify(a, b);
}

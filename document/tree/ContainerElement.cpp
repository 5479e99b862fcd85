// ContainerElement: indent, bracket, own caret.
#include "document/tree/ContainerElement.h"

#include <algorithm>

#include "document/tree/ElementMarks.h"
#include "document/tree/ElementPosition.h"
#include "document/tree/ParagraphLine.h"

void ContainerElement::computeIndent() {
    DocumentView* view = activeViewOf(*this);
    // Screen lengths, kept on paper: the gap between the bracket and the text is part of them.
    setIndent(view ? view->geometry().scaledFromScreen(10) : 10);
}

// Fills `out` and always answers 4, so callers can pass the result straight on as the point count.
// Each offset is scaled on its own, and `indent()` must already be computed. Without a view, at
// origin (0, 0) with indent 10 and height 40, the points are (5, 2), (2, 2), (2, 37), (5, 37).
int ContainerElement::bracketPoints(int x, int y, ElementPoint out[4]) {
    DocumentView* view = activeViewOf(*this);
    auto s = [view](int n) { return view ? view->geometry().scaledFromScreen(n) : n; };
    int i = indent();
    out[0] = {x + i - s(5), y + s(2)};
    out[1] = {x + s(2), y + s(2)};
    out[2] = {x + s(2), y + height - s(3)};
    out[3] = {x + i - s(5), y + height - s(3)};
    return 4;
}

void ContainerElement::draw(int x, int y, const ElementRect& clip) {
    CompositeElement::draw(x, y, clip);
    DocumentView* view = activeViewOf(*this);
    // The bracket lies left of the indent, so a clip that starts at or beyond it skips the
    // drawing.
    if (view && view->showGroupRanges && clip.x < x + indent()) {
        ElementPoint points[4];
        view->drawPolyLine(points, bracketPoints(x, y, points));
    }
    if (mark == 1 && isTopOfMark(*this)) selectionMarkChanged(1);
}

void ContainerElement::drawCaret(TextPosition&, int) {
    DocumentView* view = activeViewOf(*this);
    if (!view) return;
    ElementPoint o = absoluteOrigin(*this);
    ElementPoint points[4];
    view->drawXorPolyLine(0, points, bracketPoints(o.x, o.y, points));
}

// The indent is refreshed even when no layout is due; `givenWidth` matters only with the layout
// flag set, otherwise the stored size is the answer.
void ContainerElement::measure(ElementExtent& out, int givenWidth) {
    computeIndent();
    if (flags & ELEMENT_NEEDS_LAYOUT) {
        CompositeElement::measure(out, givenWidth);
        return;
    }
    out = {width, height};
}

void ContainerElement::positionAtPoint(TextPosition& position, int x, int y) {
    // With indent 10, x from 1 to 9 gives the container's own caret; 0 and below go to the base
    // class.
    if (x < indent() && x >= 1) {
        position.setPosition(this, 0);
        locatePosition(position);
        return;
    }
    CompositeElement::positionAtPoint(position, x, y);
}

void ContainerElement::locatePosition(TextPosition& position) {
    ElementPoint o = absoluteOrigin(*this);
    int dy = 0;
    int h = 10;
    Element* first = firstChild();
    auto* block = first && first->elementKind() == KIND_PARAGRAPH ? dynamic_cast<BlockElement*>(first) : nullptr;
    if (block) {
        ElementRect line;
        if (ParagraphLine* l = block->lineAt(0)) {
            l->lineRect(line);
            ElementPoint fo = absoluteOrigin(*first);
            // Only the line's offset within the child is kept: line y 105 in a child at 100 gives
            // 5. Without a first paragraph line, the caret keeps offset 0 and height 10.
            dy = line.y - fo.y;
            h = line.height;
        }
    }
    position.rect = {o.x, o.y + dy, 2, h};
    position.ownCaret = true;
    position.hintA = 0;
    position.hintB = 0;
    position.extra = 0;
}

void ContainerElement::childResized(Element* child, int x, int y, int newWidth, int newHeight) {
    // Read before the base call, which may change `height`.
    int oldHeight = height;
    CompositeElement::childResized(child, x, y, newWidth, newHeight);
    if (height == oldHeight) return;
    int index = indexOfChild(child);
    // With five children, indexes 0, 3 and 4 pass.
    if (index == 0 || index >= childCount() - 2) {
        if (DocumentView* view = activeViewOf(*this)) {
            ElementPoint o = absoluteOrigin(*this);
            // The larger height covers the old lower arm after a shrink: from 60 to 40, 60 is
            // redrawn.
            view->redraw({o.x, o.y, indent(), std::max(height, oldHeight)});
        }
    }
}

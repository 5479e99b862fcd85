// InlineElement: parent link and the layout protocol of paragraph-level elements.
#include "document/elements/text/InlineElement.h"

#include <algorithm>
#include <cstring>

#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/TextElement.h"
#include "document/tree/ElementPosition.h"
#include "document/tree/ParagraphLine.h"
#include "document/tree/Selection.h"
#include "document/tree/ViewCaret.h"

// Gives an element inside a paragraph its default measuring, placing, drawing, hit testing and
// caret handling. measure stores the size and placeInLine the line and piece indexes;
// locatePosition and lineAtPosition read these back, so the paragraph has to be laid out first. A
// subclass that returns a layoutText is measured and drawn as one line of text, and if
// characterCaret is also true its caret offsets count bytes of that text. Otherwise a click gives
// offset 0 before the element or 2 after it. Drawing and placing are skipped when there is no view
// or paragraph.
ParagraphElement* InlineElement::paragraph() const { return dynamic_cast<ParagraphElement*>(parent_); }

// Without a paragraph the key falls back to paragraph style 0. Both indexes are narrowed to 16
// bits and must fit there.
StyleKey InlineElement::styleKey(int charStyle) const {
    ParagraphElement* p = paragraph();
    return StyleKey{static_cast<std::int16_t>(charStyle), static_cast<std::int16_t>(p ? p->styleIndex : 0), -1};
}

void InlineElement::measureText(ExtentRecord& out, int charStyle, const char* text, int length) {
    // Cleared before the view check, so a caller without a view gets a zero extent and not old
    // values.
    out = ExtentRecord{};
    DocumentView* view = activeViewOf(*this);
    if (!view) return;
    view->selectStyle(styleKey(charStyle), false);
    view->textExtent(out, text, length);
    // The font's height and ascent replace those from textExtent, so the height does not depend on
    // which characters the text holds.
    if (const FontEntryMetrics* m = view->fontMetrics()) {
        out.height = m->height;
        out.ascent = m->ascent;
    }
}

void InlineElement::drawTextAt(int x, int y, int charStyle, const char* text, int length) {
    DocumentView* view = activeViewOf(*this);
    if (!view || length <= 0) return;
    view->selectStyle(styleKey(charStyle), false);
    view->drawText({x, y}, text, length, true);
}

void InlineElement::draw(int x, int y, const ElementRect& clip, ExtentRecord& piece, int part) {
    (void)clip, (void)piece, (void)part;
    int length = 0, charStyle = -1;
    if (const char* text = layoutText(length, charStyle)) drawTextAt(x, y, charStyle, text, length);
}

void InlineElement::measure(ExtentRecord& out, bool& flows, bool& hasLineBreak) {
    out = ExtentRecord{};
    hasLineBreak = false;
    int length = 0, charStyle = -1;
    if (const char* text = layoutText(length, charStyle)) {
        measureText(out, charStyle, text, length);
        // A line feed is only reported here; the text is still measured as a single piece.
        hasLineBreak = std::memchr(text, '\n', static_cast<std::size_t>(length)) != nullptr;
    }
    // hitTest, locatePosition and documentRect work from these copies, so an override of measure
    // has to keep them up to date.
    width = out.width;
    height = out.height;
    ascent = out.ascent;
    flows = canFlow();
}

void InlineElement::placeInLine(int childIndex, const ExtentRecord& extent) {
    ParagraphElement* p = paragraph();
    // Without a paragraph the indexes keep their last values, -1 if the element was never placed.
    if (!p) return;
    p->buildLines().addPiece(childIndex, extent, -1, lineIndex, pieceIndex);
}

void InlineElement::flowInLines(int childIndex, const ExtentRecord& extent) {
    if (ParagraphElement* p = paragraph()) p->buildLines().newLine();
    placeInLine(childIndex, extent);
}

namespace {
// The character boundary nearest to x in a text measured through the view.
int offsetAtX(DocumentView& view, const char* text, int length, int x) {
    int previous = 0;
    for (int i = 1; i <= length; ++i) {
        int w = view.textWidth(text, i);
        // w is the width of the first i bytes, previous that of one byte less. With widths 10 and
        // 20, x = 13 is 3 from the left edge and 7 from the right, giving offset 1; x = 15 is a
        // tie and goes right, to offset 2.
        if (x < w) return x - previous < w - x ? i - 1 : i;
        previous = w;
    }
    // Reached when x is at or beyond the full width, and at once for an empty text, which gives 0.
    return length;
}
}  // namespace

void InlineElement::hitTest(TextPosition& position, int localX, int localY, int part) {
    (void)localY, (void)part;
    int length = 0, charStyle = -1;
    const char* text = characterCaret() ? layoutText(length, charStyle) : nullptr;
    DocumentView* view = activeViewOf(*this);
    int offset;
    if (text && view) {
        view->selectStyle(styleKey(charStyle), false);
        offset = offsetAtX(*view, text, length, localX);
    } else {
        // Integer halving: at width 7 the limit is 3, so x = 2 lands before the element and x = 3
        // after it.
        offset = localX < width / 2 ? 0 : 2;
    }
    // The offset must be set first, because locatePosition reads it to work out the rectangle.
    position.setPosition(this, offset);
    locatePosition(position);
}

void InlineElement::locatePosition(TextPosition& position) {
    ParagraphElement* p = paragraph();
    ElementPoint origin = p ? absoluteOrigin(*p) : ElementPoint{};
    ParagraphLine* line = p ? p->lines().piecePosition(lineIndex, pieceIndex, origin) : nullptr;
    int length = 0, charStyle = -1;
    const char* text = characterCaret() ? layoutText(length, charStyle) : nullptr;
    if (text) {
        // The offset may lie outside the present text, so it is limited for measuring only: 9 in a
        // text of 5 bytes is shown at 5, while the position keeps its 9.
        int offset = std::clamp(position.offset(), 0, length);
        int x = 0;
        if (DocumentView* view = activeViewOf(*this); view && offset > 0) {
            view->selectStyle(styleKey(charStyle), false);
            x = view->textWidth(text, offset);
        }
        // A bar 2 units wide; the minimum height of 1 keeps it from vanishing while the element
        // has no measured height.
        position.rect = {origin.x + x, origin.y, 2, std::max(height, 1)};
        position.ownCaret = false;
    } else {
        // An element without a character caret gives its whole rectangle, which drawCaret then
        // frames.
        position.rect = {origin.x, origin.y, width, height};
        position.ownCaret = true;
    }
    // -1 marks a position whose piece was not found, so that old indexes are not passed on.
    position.hintA = line ? lineIndex : -1;
    position.hintB = line ? pieceIndex : -1;
    position.valid = true;
}

bool InlineElement::movePosition(TextPosition& position, int code, Element* child, int index) {
    if (code == MOVE_TEXT_END_OR_OBJECT_START || code == MOVE_TEXT_START_OR_OBJECT_END) {
        int length = 0, charStyle = -1;
        const char* text = characterCaret() ? layoutText(length, charStyle) : nullptr;
        position.setPosition(this, code == MOVE_TEXT_END_OR_OBJECT_START ? 0 : (text ? length : 2));
        return true;
    }
    (void)child, (void)index;
    // Other moves depend on the neighbours, so the parent decides, told which child asks.
    return parent_ ? parent_->movePosition(position, code, this, -1) : false;
}

ParagraphLine* InlineElement::lineAtPosition(TextPosition& position) {
    (void)position;
    ParagraphElement* p = paragraph();
    ElementPoint ignored;
    return p ? p->lines().piecePosition(lineIndex, pieceIndex, ignored) : nullptr;
}

void InlineElement::caretArrived() {
    if (parent_) parent_->caretArrived();
}

void InlineElement::layout(ElementExtent& area) {
    // The whole parent is laid out because the element's size and place come out of that pass; its
    // own area is dropped, and width and height are read only afterwards.
    if (parent_) {
        ElementExtent ignored;
        parent_->layout(ignored);
    }
    flags &= ~(ELEMENT_NEEDS_LAYOUT | ELEMENT_CHILD_NEEDS_LAYOUT);
    area = {width, height};
}

bool InlineElement::command(const EditCommand& command) {
    if (command.action != EditAction::Delete) return false;
    // A forward delete takes the element whole; a backward one, or one without a request,
    // only beeps.
    const DeleteRequest* request = command.deleteRequest();
    // An input alone in its line stays unless it is marked whole: taken by a Delete before it,
    // it would leave a line (a group's input line, its prompt) with nothing to type in.
    const bool alone = parent_ && parent_->childCount() == 1 && mark != 1;
    if (request && !request->backward && parent_ && !(alone && isActiveInput())) {
        // The parent and the refill decision are taken before destroyChild, since no member of
        // this element may be used after it.
        Element* line = parent_;
        const bool refill = alone && !line->isOutput();
        line->destroyChild(this);
        // Any other object alone in a line that is no output leaves the line as an empty one
        // is: an empty text run, where the caret goes on (a line with no child has no place
        // for it).  An output's emptied line goes as a whole.
        if (refill && line->childCount() == 0) {
            auto* run = new TextElement(-1, "");
            // A refused run is still owned here and has to be deleted; the caret moves only to a
            // run that was really inserted.
            if (!line->insertChild(run, nullptr, kInsertAfter)) delete run;
            else if (ViewCaret* caret = activeCaretOf(*line))
                caret->setPosition(run, 0);
        }
    } else if (ElementDocument* doc = document()) {
        doc->beep();
    }
    // A refused delete also counts as handled.
    return true;
}

void InlineElement::setCaretOffset(int offset) {
    if (ViewCaret* caret = activeCaretOf(*this)) caret->setPosition(this, offset);
}

ElementRect InlineElement::documentRect() const {
    ElementPoint o = absoluteOrigin(*this);
    return {o.x, o.y, width, height};
}

void InlineElement::drawCaret(TextPosition& position, int mode) {
    (void)mode;
    ElementWindow* window = worksheetWindowOf(*this);
    if (DocumentView* view = window ? window->view() : nullptr) view->drawFrame(position.rect, 0);
}

void InlineElement::selectionMarkChanged(int newMark) {
    (void)newMark;
    ElementWindow* window = worksheetWindowOf(*this);
    if (DocumentView* view = window ? window->view() : nullptr) view->highlightRect(documentRect());
}

int InlineElement::markFromSelection(Selection& selection) {
    // Any result other than 1 counts as unmarked, so this base never reports a partly marked
    // element.
    return selection.classifyRect(documentRect()) == 1 ? 1 : 0;
}

void InlineElement::renderAt(const ElementPoint& baseline, DocumentView& view) {
    ExtentRecord e;
    bool flows = false, lineBreak = false;
    // Measuring here also overwrites the stored width, height and ascent.
    measure(e, flows, lineBreak);
    // The top is the baseline less the ascent: baseline 100, ascent 12 and height 15 fill from 88
    // to 103.
    view.fillRect({baseline.x, baseline.y - e.ascent, e.width, e.height}, 0xFFFFFF, 0, 1);
    view.drawLine(baseline, {baseline.x + e.width, baseline.y}, 0);
}

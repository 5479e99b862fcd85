// The text kind of caret positions: byte offsets on character boundaries, clamped to the text.
#include "document/elements/text/TextCaret.h"

#include <algorithm>

#include "document/elements/text/TextElement.h"
#include "platform/os/mbtext.h"

namespace {

// Turns stored byte offsets into positions in a text run and carries out deletes, inserts and
// splits there. Reads go through clampToText, which measures against the run's present text, so a
// stored value may be stale. An edit first stores its clamped offset, then calls the run, and the
// two deletes also note what they removed. The adjustFor methods come after the edit: they read
// those notes and the raw offsets to move another position in the same element.
const TextElement* runOf(const Element* element) { return dynamic_cast<const TextElement*>(element); }

int lengthOf(const Element* element) {
    const TextElement* r = runOf(element);
    return r ? r->textLength() : 0;
}

// The value clamped to the run's text and moved back to the start of its character.
int clampToText(const Element* element, int value) {
    const TextElement* r = runOf(element);
    if (!r) return 0;
    int length = r->textLength();
    // The clamp comes first, so mb_align gets an index within the text: in a run of two two-byte
    // characters, 9 becomes 4, and 3 moves back to 2.
    return mb_align(r->text(), std::clamp(value, 0, length), length, true);
}

// The other position of the handle when it is a valid text position in the element.
SingleCaret* textPositionIn(const CaretPosition& self, const CaretHandle& handle) {
    SingleCaret* other = handle.single();
    if (!other || !other->isValid() || !self.covers(*other) || other->positionKind() != kTextCaretKind) return nullptr;
    return other;
}

}  // namespace

// ---- TextCaretOffset -----------------------------------------------------------------------------

void TextCaretOffset::setEnd(const Element* element) { value_ = lengthOf(element); }

// Half the length may fall inside a character: with three two-byte characters, 6 / 2 = 3 is stored
// as 2.
void TextCaretOffset::setMiddle(const Element* element) { value_ = clampToText(element, lengthOf(element) / 2); }

int TextCaretOffset::offset(const Element* element) const { return clampToText(element, value_); }

bool TextCaretOffset::isAtEnd(const Element* element) const { return offset(element) == lengthOf(element); }

bool TextCaretOffset::isInside(const Element* element) const {
    int at = offset(element);
    return at != 0 && at != lengthOf(element);
}

bool TextCaretOffset::stepForward(const Element* element) {
    const TextElement* r = runOf(element);
    int at = offset(element);
    if (!r || at >= r->textLength()) return false;
    value_ = mb_next(r->text(), at);
    return true;
}

bool TextCaretOffset::stepBackward(const Element* element) {
    const TextElement* r = runOf(element);
    int at = offset(element);
    if (!r || at <= 0) return false;
    value_ = std::max(0, mb_prev(r->text(), at));
    return true;
}

// ---- TextCaret -----------------------------------------------------------------------------------

TextElement* TextCaret::run() const { return dynamic_cast<TextElement*>(element()); }

bool TextCaret::deleteAtCaret() {
    TextElement* r = run();
    if (!r) return false;
    if (r->textLength() == 0) return deleteElement();
    int at = offset();
    setOffset(at);   // the run is handed an offset inside its text
    // Measured before the delete, because afterwards a different character stands at this offset.
    // At the end of the text it is 0, and adjustForDelete then moves nothing back.
    deletedBytes_ = at < r->textLength() ? mb_char_length(r->text(), at) : 0;
    r->deleteAtPosition(*this);
    return true;
}

void TextCaret::adjustForDelete(CaretHandle& handle) {
    TextElement* r = run();
    if (!r) return;
    CaretHandle keep = handle;
    SingleCaret* other = textPositionIn(*this, keep);
    if (!other) return;
    if (offset() == 0 && r->textLength() == 0) {
        moveOutOfElement(handle);
        return;
    }
    // Raw values are needed because the text is already shorter. With "abcde", a delete at 1 and
    // the other position at 5, raw 5 gives 4; clamping 5 to the new length 4 first would give 3.
    int mine = offsetObject().raw();
    int theirs = other->offsetObject().raw();
    // The max keeps a position from landing before the caret: after a two-byte delete at 4, 9
    // becomes 7, but 5 becomes 4 and not 3.
    if (theirs > mine) other->setOffset(std::max(mine, theirs - deletedBytes_));
    SingleCaret::snapToPreviousStop(handle);
}

bool TextCaret::split() {
    TextElement* r = run();
    if (!r) return false;
    if (isAtStart() || isAtEnd()) return true;
    setOffset(offset());
    Element* second = r->splitAtCaret(*this);
    return second && second != r;
}

bool TextCaret::insertText(const char* text) {
    TextElement* r = run();
    if (!r || !text) return false;
    int at = offset();
    setOffset(at);
    r->insertTextAt(text, at);
    ElementExtent area;
    r->layout(area);
    return true;
}

void TextCaret::adjustForInsert(CaretHandle& handle, int length) {
    if (!run()) return;
    CaretHandle keep = handle;
    SingleCaret* other = textPositionIn(*this, keep);
    if (!other) return;
    int mine = offsetObject().raw();
    int theirs = other->offsetObject().raw();
    if (theirs >= mine) other->setOffset(theirs + length);
}

// ---- TextCaretRange ------------------------------------------------------------------------------

TextElement* TextCaretRange::run() const { return dynamic_cast<TextElement*>(element()); }

bool TextCaretRange::deleteRange() {
    TextElement* r = run();
    if (!r) return false;
    deleted_ = true;
    // Asked before the run shrinks, since isWhole could answer differently for the shortened text.
    deletedWhole_ = isWhole();
    if (deletedWhole_) return deleteElement();
    int from = startOffset();
    int to = endOffset();
    if (from > to) std::swap(from, to);
    // Both ends are stored back clamped and in ascending order, for the run and for
    // adjustForDelete, which reads them raw.
    start().setOffset(r, from);
    end().setOffset(r, to);
    r->deleteRange(*this);
    return true;
}

void TextCaretRange::adjustForDelete(CaretHandle& handle) {
    if (!run()) return;
    CaretHandle keep = handle;
    SingleCaret* other = textPositionIn(*this, keep);
    if (!other) return;
    if (deleted_ ? deletedWhole_ : isWhole()) {
        moveOutOfElement(handle);
        return;
    }
    int from = start().raw();
    int to = end().raw();
    if (from > to) std::swap(from, to);
    int theirs = other->offsetObject().raw();
    // After deleting 2 to 5, a position at 4 or 5 goes to 2, one at 8 goes to 5, and one at 1
    // stays.
    if (theirs >= from && theirs <= to) other->setOffset(from);
    else if (theirs > to) other->setOffset(theirs - (to - from));
    SingleCaret::snapToPreviousStop(handle);
}

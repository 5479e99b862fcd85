// The math kind of caret positions.
#include "document/elements/math/MathCaret.h"

#include "document/elements/math/MathElement.h"

void MathCaretOffset::setOffset(const Element* element, int value) {
    if (value < 0) {
        value_ = 2;
        return;
    }
    // A null element or one of another kind fails the cast and lands at the start. The slot itself
    // is not kept: slot 3 in the first half reads back from offset() as 0.
    auto* math = dynamic_cast<const MathElement*>(element);
    value_ = math && math->mathEditing().anchorInSecondHalf(value) ? 2 : 0;
}

// ---- creation ------------------------------------------------------------------------------------

void MathElement::createCaretPosition(CaretHandle& handle, bool byPath) {
    auto* caret = new MathCaret(this, byPath);
    handle.put(caret);
    caret->toStart();
}

void MathElement::createCaretRange(CaretHandle& handle, bool markedOnly, bool byPath) {
    // With no mark, the handle is given null, so a caller asking for the marked range must check
    // for it.
    if (markedOnly && mark == 0) {
        handle.put(nullptr);
        return;
    }
    auto* range = new MathCaretRange(this, byPath);
    handle.put(range);
    range->selectAll();
    // This has to follow selectAll, which sets the range's ends itself.
    if (markedOnly && mark == 2) range->end().setStart(this);
}

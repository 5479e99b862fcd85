#pragma once
// The math kind of caret positions (kind 4), made by math elements: 0 before, 1 inside and 2
// after the typeset expression.  An element offset (as the window's caret keeps it: -1 after
// the whole expression, otherwise the element's anchor slot) maps onto the two ends: a
// negative value or a slot whose node lies in the expression's second half is the end,
// anything else the start.  Editing is the inline kind's (InlineCaret.h).

#include "document/elements/text/InlineCaret.h"

class MathCaretOffset : public ThreePlaceOffset {
public:
    CaretKind offsetKind() const override { return kMathCaretKind; }
    void setOffset(const Element* element, int value) override;
    // -1 at the end, else 0.
    int offset(const Element*) const override { return value_ == 2 ? -1 : 0; }
};

using MathCaret = WholeElementCaret<MathCaretOffset>;
using MathCaretRange = WholeElementCaretRange<MathCaretOffset>;

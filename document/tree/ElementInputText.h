#pragma once
// ElementInputText: an element's share of the input text its execution group sends to the
// kernel: the text of its active input followed by a newline, that text's length, and the
// caret put at an offset into it.  An element that holds input text of its own (an input line,
// an expression being edited) or places the caret in itself (an inline element) hands this part
// out (Element::inputText) and implements it itself; the defaults are those of an element
// without input text: nothing, a length of 0, no caret.
//
// The functions below answer for any element: through its part when it has one, else over its
// children in order, as if their texts were one.
//
// Owns nothing.

class Element;
class KString;

class ElementInputText {
public:
    // Appends the text of the element's active input, followed by a newline.
    virtual void collectInputText(KString& text) { (void)text; }
    // The length of what collectInputText appends.
    virtual int inputTextLength() const { return 0; }
    // Puts the active window's caret at the offset into the element's input text.
    virtual void setCaretOffset(int offset) { (void)offset; }

protected:
    ~ElementInputText() = default;
};

// The text of the element's active inputs, each followed by a newline, appended to `text`, and
// its length.
void collectInputText(Element& element, KString& text);
int inputTextLength(Element& element);
// Gives the offset into the element's input text to the element (itself or a descendant) whose
// span holds it.
void setCaretOffset(Element& element, int offset);

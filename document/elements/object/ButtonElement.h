#pragma once
// ButtonElement (kind 8, record "BTN"): a push button inside a paragraph, its label drawn in a
// character style on a bevelled face (ButtonAction) that looks pressed while the mouse holds
// it.  A click released over the face beeps and says in the status bar that the button has no
// action; the button runs nothing else.
//
// Size (measure, on the document's active view, in the button's style):
//   bevel  = max(label height / 8, 2)         inset = 1
//   margin = 2 x zoom numerator / zoom denominator (integer division), 1 when not positive
//   s      = bevel + inset + margin
//   width  = label width + 2 (s + halfX)      height = label height + 2 s    ascent += s
// where halfX is half the width of "x" in the style.  The label is drawn at
// (x + margin + inset + bevel + halfX, y + margin + inset + bevel).
//
// Record: "{BTN " style index (integer), the label (quoted) "}".  The reader takes the low 16
// bits of the index; a user style (above 255) is renumbered through the read's style map,
// which does not grow on lookup, as for text runs.  The label is read with the default string
// option (a carriage return comes back as a line feed).
//
// Owns its label.

#include <cstdint>
#include <string>

#include "document/elements/ButtonAction.h"
#include "document/elements/text/InlineElement.h"

class KWorksheetReader;

class ButtonElement : public InlineElement, public ButtonAction {
public:
    // The label is cut at its first 0 byte.
    ButtonElement(const char* label, int style);
    ButtonElement(const ButtonElement& other);

    Element* cloneElement() const override { return new ButtonElement(*this); }
    int elementKind() const override { return KIND_BUTTON; }
    void handleTask(WalkTask task, WalkControl& control) override;
    void writeElement(WalkControl& control);
    // No caret is drawn on a button: its rectangle is repainted instead.
    void drawCaret(TextPosition& position, int mode) override;
    // The worksheet window applies its own menu bar again.
    void caretArrived() override;
    bool mouseEvent(ElementMouseAction action, const ElementMouseEvent& event) override;
    bool mouseDown(const ElementMouseEvent& event);
    // Beeps and shows "The button "<label>" has no action." in the status bar when the release
    // ends a click on the face; always handled.
    bool mouseUp(const ElementMouseEvent& event);
    void draw(int x, int y, const ElementRect& clip, ExtentRecord& piece, int part) override;
    void measure(ExtentRecord& out, bool& flows, bool& hasLineBreak) override;
    // Repaints the button's rectangle (the face's origin is the element's).
    void redraw(ElementPoint origin) override;

    const std::string& label() const { return label_; }
    int style() const { return style_; }
    int halfX() const { return halfX_; }

private:
    // The button's style inside its paragraph on the view.
    void selectStyle(DocumentView& view);

    std::string label_;
    std::int16_t style_;
    int halfX_ = 0;
};

// The "BTN" record's reader: a button, or none (the record skipped) on a damaged record.
bool readButtonRecord(KWorksheetReader& reader, Element*& out, Element* parent);
void registerButtonReaders();

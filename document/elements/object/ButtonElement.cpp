// ButtonElement: measure, draw, mouse, caret and the "BTN" record.
#include "document/elements/object/ButtonElement.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "document/elements/text/ParagraphElement.h"
#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "document/styles/WorksheetReadState.h"
#include "document/styles/WorksheetTagTable.h"
#include "document/tree/DocumentHost.h"
#include "document/tree/ElementHandlers.h"
#include "document/tree/ElementPosition.h"
#include "util/errjump.h"

// Implements an inline push button whose only effect is a beep and a status message. Measuring
// stores the edge sizes and the outer size, and drawing places the face and the label from those
// stored numbers, so a measure must come before a draw. Mouse presses and releases go through the
// shared face logic, which decides whether a click counts. The record functions write the style
// and then the label, and the reader takes them back in that order.
ButtonElement::ButtonElement(const char* label, int style)
    : label_(label ? label : ""), style_(static_cast<std::int16_t>(style)) {}

// The face base is default-constructed, not copied, so its other state starts afresh in the copy;
// only the three edge sizes are carried over in the body.
ButtonElement::ButtonElement(const ButtonElement& other)
    : InlineElement(other), ButtonAction(), label_(other.label_), style_(other.style_), halfX_(other.halfX_) {
    bevel = other.bevel, inset = other.inset, margin = other.margin;
}

// Measuring and drawing both call this first, so the label is drawn in the style it was measured
// in. Outside a paragraph, paragraph style 0 is used.
void ButtonElement::selectStyle(DocumentView& view) {
    const ParagraphElement* p = paragraph();
    view.selectStyleParts(style_, static_cast<std::int16_t>(p ? p->styleIndex : 0), -1, false);
}

void ButtonElement::measure(ExtentRecord& out, bool& flows, bool& hasLineBreak) {
    out = ExtentRecord{};
    flows = false;
    hasLineBreak = false;
    DocumentView* view = activeViewOf(*this);
    // Without a view the caller gets a zero extent, and the sizes from an earlier measure stay as
    // they were.
    if (!view) return;
    selectStyle(*view);
    view->stringExtent(out, label_.c_str(), static_cast<int>(label_.size()));
    halfX_ = view->textWidth("x", 1) / 2;
    // This must read the bare label height, before the edges are added to it below. A label 40
    // wide and 24 high at zoom 1/1 with halfX 4 gives bevel 3, margin 2 and s 6, so the button is
    // 60 by 36.
    bevel = std::max(out.height / 8, 2);
    inset = 1;
    // Integer division can reach 0: a zoom of 1/4 gives 2 * 1 / 4 = 0, and the margin then becomes
    // 1.
    const int zoomed = 2 * view->zoomNumerator() / view->zoomDenominator();
    margin = zoomed > 0 ? zoomed : 1;
    const int s = bevel + inset + margin;
    out.width += 2 * (s + halfX_);
    out.height += 2 * s;
    out.ascent += s;
    // Both bases have their own size fields; they are set together so that the line layout and the
    // face agree.
    InlineElement::width = ButtonAction::width = out.width;
    InlineElement::height = ButtonAction::height = out.height;
    InlineElement::ascent = ButtonAction::ascent = out.ascent;
}

void ButtonElement::draw(int x, int y, const ElementRect& clip, ExtentRecord& piece, int part) {
    (void)clip, (void)piece, (void)part;
    DocumentView* view = activeViewOf(*this);
    if (!view) return;
    selectStyle(*view);
    // The face goes first because the label is painted over it.
    ButtonAction::draw(*view, ElementPoint{x, y});
    const int edge = margin + inset + bevel;
    view->drawText(ElementPoint{x + edge + halfX_, y + edge}, label_.c_str(), static_cast<int>(label_.size()), true);
}

void ButtonElement::redraw(ElementPoint origin) {
    (void)origin;   // the face covers the whole element
    if (DocumentView* view = activeViewOf(*this)) view->redraw(documentRect());
}

bool ButtonElement::mouseEvent(ElementMouseAction action, const ElementMouseEvent& event) {
    if (std::optional<bool> taken = takeMouseAction(*this, action, event)) return *taken;
    return InlineElement::mouseEvent(action, event);
}

bool ButtonElement::mouseDown(const ElementMouseEvent& event) {
    // The face's origin is (0, 0) because event points are relative to the element.
    return press(event, ElementPoint{0, 0}, worksheetWindowOf(*this), this);
}

bool ButtonElement::mouseUp(const ElementMouseEvent& event) {
    ElementWindow* window = worksheetWindowOf(*this);
    // The release is called before the window is tested, so the press is ended even when there is
    // no window.
    if (release(event, ElementPoint{0, 0}, window, this) && window) {
        // The beep is the button's whole action; where no sound is heard the status bar says
        // that the click arrived and that the button runs nothing.
        window->beep();
        const std::string text = "The button \"" + label_ + "\" has no action.";
        if (DocumentHost* host = hostOf(this)) host->setStatusMessage(text.c_str());
    }
    return true;
}

void ButtonElement::drawCaret(TextPosition& position, int mode) {
    (void)mode;
    ElementWindow* window = worksheetWindowOf(*this);
    if (DocumentView* view = window ? window->view() : nullptr) view->redraw(position.rectangle());
}

void ButtonElement::caretArrived() {
    if (ElementWindow* window = worksheetWindowOf(*this)) window->setMenuBarId(window->menuBarId());
}

// ---- record -------------------------------------------------------------------------------------

void ButtonElement::handleTask(WalkTask task, WalkControl& control) {
    if (!takeRecordTask(*this, task, control)) InlineElement::handleTask(task, control);
}

void ButtonElement::writeElement(WalkControl& control) {
    // The record is written on one side of the walk only; the pass after the element adds nothing.
    if (control.pass() == PASS_AFTER || !control.writer) return;
    writeRecordHead(*this, control);
    control.writer->writeInt(style_);
    control.writer->writeQuotedCStr(label_.c_str());
    writeRecordTail(control);
}

bool readButtonRecord(KWorksheetReader& reader, Element*& out, Element* parent) {
    (void)parent;
    out = nullptr;
    // Taken before anything is read, because a failed read can stop at an unknown place inside the
    // record.
    const long depth = reader.braceDepth();
    std::unique_ptr<ButtonElement> element;
    try {
        ErrorGuard guard;
        int stored = 0;
        reader.readInt(stored);
        // The low 16 bits are read as signed: 65797 becomes 261 and is renumbered, while 65535
        // becomes -1 and is kept.
        int style = static_cast<std::int16_t>(stored & 0xFFFF);
        // A user style through the read's renumbering (an index it does not hold stays).
        if (style > 255) style = WorksheetReadState::of(reader).mapCharStyle(style);
        std::string label;
        reader.readStringDefault(label);
        element = std::make_unique<ButtonElement>(label.c_str(), style);
    } catch (const ErrorJump&) {
        element.reset();
    }
    // Runs after success and failure alike, so the reader leaves this record and the next one can
    // be read.
    reader.skipToDepth(depth - 1);
    out = element.release();
    // True even when no button was made; the caller must test the element for null.
    return true;
}

void registerButtonReaders() { worksheetTagTable.registerReader("BTN", readButtonRecord); }

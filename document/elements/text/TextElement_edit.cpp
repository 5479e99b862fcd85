// TextElement's caret moves, word marking, range marking, splitting the run and deleting
// through a position or a range.  The editing commands at the caret are TextRunEditing's.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "document/edit/Document.h"
#include "document/elements/text/FormatCommand.h"
#include "document/elements/text/HyperlinkElement.h"
#include "document/elements/text/InputTextElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/TextRunEditing.h"
#include "document/elements/text/TextElement.h"
#include "document/styles/CharStyle.h"
#include "document/styles/StyleSet.h"
#include "document/elements/text/TextCaret.h"
#include "document/tree/CommandId.h"
#include "document/tree/ElementHandlers.h"
#include "document/tree/ElementMarks.h"
#include "document/tree/ElementPosition.h"
#include "document/tree/ElementTree.h"
#include "document/tree/Selection.h"
#include "document/tree/ViewCaret.h"
#include "platform/os/mbtext.h"

namespace {

// Letters and digits make words for word moves and double clicks; bytes 128-255 count as
// letters too (the accented letters of the code page).
bool isWordChar(const char* t, int at) {
    // The cast matters twice: std::isalnum is undefined for a negative value other than EOF, and a
    // signed char could never reach 128. For a two-byte character the byte at its start decides.
    unsigned char c = static_cast<unsigned char>(t[at]);
    return std::isalnum(c) || c >= 128;
}

}  // namespace

// ---- caret moves -------------------------------------------------------------------------------

bool TextElement::movePosition(TextPosition& position, int code, Element* child, int index) {
    (void)child, (void)index;
    const char* t = text_.text();
    int length = text_.length();
    // The stored offset may lie inside a two-byte character after a change of the text, and the
    // steps below need to begin on a character boundary.
    int o = aligned(position.offset(), true);
    bool oneChar = styleFacts().doubleByte;
    // Stays -1 when the run has no room for the move, such as a left move at offset 0 or a right
    // move at the end; the parent is then asked.
    int target = -1;
    switch (code) {
    case MOVE_LEFT:
    case MOVE_BACK_FOR_DELETE:
        if (o > 0) target = mb_prev(t, o);
        break;
    case MOVE_WORD_LEFT:
        if (o > 0) {
            if (oneChar) {
                target = mb_prev(t, o);
            } else {
                // First back over the non-word characters before the caret, then over the word
                // itself. In "ab cd" a move from 5 stops at 3; from 3 it skips the blank to 2 and
                // goes on to 0.
                int i = o;
                while (i > 0 && !isWordChar(t, mb_prev(t, i))) i = mb_prev(t, i);
                while (i > 0 && isWordChar(t, mb_prev(t, i))) i = mb_prev(t, i);
                target = i;
            }
        }
        break;
    case MOVE_RIGHT:
        if (o < length) target = mb_next(t, o);
        break;
    case MOVE_WORD_RIGHT:
        if (o < length) {
            if (oneChar) {
                target = mb_next(t, o);
            } else {
                // The mirror order, word first and then the gap, puts the caret at the start of
                // the next word: in "ab  cd" it goes from 0 over "ab" to 2, then over the blanks
                // to 4. In the last word it ends at the text's length.
                int i = o;
                while (i < length && isWordChar(t, i)) i = mb_next(t, i);
                while (i < length && !isWordChar(t, i)) i = mb_next(t, i);
                target = i;
            }
        }
        break;
    case MOVE_TEXT_END_OR_OBJECT_START:
        target = length;
        break;
    case MOVE_TEXT_START_OR_OBJECT_END:
        target = 0;
        break;
    default:
        break;
    }
    // The parent gets this run as the child the caret is leaving. Without a parent the move fails
    // and the position stays as it was.
    if (target < 0) {
        Element* p = parent();
        return p ? p->movePosition(position, code, this, -1) : false;
    }
    bool toStart = code == 0 || code == 1 || code == 18 || code == 20;
    position.setPosition(this, aligned(target, toStart));
    return true;
}

// ---- marking -----------------------------------------------------------------------------------

bool TextElement::mouseEvent(ElementMouseAction action, const ElementMouseEvent& event) {
    // An empty optional means the action was not taken here, so the base class gets it; a
    // contained false is an answer too and is returned as it is.
    if (std::optional<bool> taken = takeMouseAction(*this, action, event)) return *taken;
    return StyledInlineElement::mouseEvent(action, event);
}

// The word is found from the window caret's offset, not from the event's point, so the caret has
// to be placed before this runs. Single clicks change nothing here and return false.
bool TextElement::mouseDown(const ElementMouseEvent& event) {
    if (event.clicks == 2) {
        const char* t = text_.text();
        int length = text_.length();
        int o = TextRunEditing::caretOffsetIn(*this);
        if (o < 0) o = 0;
        o = aligned(o, true);
        // Both ends grow outwards from the caret: in "one two" with the caret at 5, start goes
        // back to 4 and end on to 7. Between two non-word characters both stay put, and
        // selectRange gets an empty range.
        int start = o, end = o;
        while (start > 0 && isWordChar(t, mb_prev(t, start))) start = mb_prev(t, start);
        while (end < length && isWordChar(t, end)) end = mb_next(t, end);
        selectRange(start, end);
        return true;
    }
    if (event.clicks == 3) {
        // Must come before the two resets: selectionMarkChanged works from the current mark and
        // marked bytes and returns at once when mark is 0, so the highlight would otherwise stay
        // on the screen.
        if (mark != 0) selectionMarkChanged(0);   // the highlight goes (inverted again)
        mark = 0;
        marks_.place(0, 0);
    }
    return false;
}

void TextElement::selectRange(int start, int end) {
    start = aligned(start, true);
    end = aligned(end, true);
    ElementWindow* window = worksheetWindowOf(*this);
    ViewCaret* caret = window ? window->caret() : nullptr;
    Selection* selection = window ? window->selection() : nullptr;
    if (start < end) {
        // The old selection is cleared before the new marks are set, so that the reset cannot take
        // them away again.
        if (selection) selection->resetMarks();
        expandAncestors(*this);
        marks_.set(start, end);
        // Draws the highlight from mark and the marked bytes, so it has to follow marks_.set.
        selectionMarkChanged(mark);
        setAncestorsMark(*this, 2);
        if (caret && selection) {
            // The caret carries both ends: at start it sets the anchor, at end it extends the
            // selection, and there it stays. Without a window the run is marked but no selection
            // is made.
            caret->setPosition(this, start);
            selection->setAnchor(*caret);
            caret->setPosition(this, end);
            selection->extendTo(*caret);
            selection->active = true;
            window->selectionActivated();
            caret->scrollIntoView(false);
        }
        return;
    }
    // Read on entry, because the test at the end asks whether the run was marked before the marks
    // were collapsed to start.
    bool wasMarked = mark != 0;
    if (caret) {
        caret->hide();
        caret->setPosition(this, start);
    }
    marks_.place(start, start);
    if (caret) {
        caret->scrollIntoView(false);
        caret->show();
    }
    if (wasMarked && selection) selection->resetMarks();
}

// Three cases: both ends of the selection in this run, one end, or none. With none, the run lies
// wholly inside or outside the selection, and its rectangle decides.
int TextElement::markFromSelection(Selection& selection) {
    bool anchorHere = selection.anchor.heldElement() == this;
    bool currentHere = selection.current.heldElement() == this;
    int length = text_.length();
    if (anchorHere || currentHere) {
        int from, to;
        if (anchorHere && currentHere) {
            from = selection.anchor.offset();
            to = selection.current.offset();
        } else {
            // One end lies here: the run is marked from it to the run's end when that end comes
            // first in the document, else from the run's start up to it.
            int at = anchorHere ? selection.anchor.offset() : selection.current.offset();
            // True if the anchor is here and comes first, or the current end is here and the
            // anchor does not come first. With 10 bytes and the anchor here at 4, the marks are
            // 4..10 when it is first and 0..4 when it is not.
            bool endIsFirst = anchorHere == selection.anchorFirst;
            from = endIsFirst ? at : 0;
            to = endIsFirst ? length : at;
        }
        // With both ends here a backward selection gives from greater than to, while the marks
        // need start <= end.
        marks_.set(std::min(from, to), std::max(from, to));
        return mark;
    }
    ElementRect rect{};
    ParagraphElement* p = paragraph();
    // The first piece is enough, since no selection end lies in the run. Its rectangle is moved by
    // the paragraph's origin into document coordinates before it is classified.
    if (!pieces_.empty() && p && p->lines().pieceRectAt(pieces_[0].lineIndex, pieces_[0].pieceIndex, rect)) {
        ElementPoint o = absoluteOrigin(*p);
        rect.x += o.x;
        rect.y += o.y;
    }
    if (selection.classifyRect(rect) == 1) {
        marks_.place(0, length);
        mark = 1;
    } else {
        marks_.place(0, 0);
        mark = 0;
    }
    return mark;
}

void TextElement::createCaretRange(CaretHandle& handle, bool markedOnly, bool byPath) {
    if (!markedOnly || mark != 2) {
        InlineElement::createCaretRange(handle, markedOnly, byPath);
        return;
    }
    // The text may have become shorter since the marks were set; the range must not reach past it.
    marks_.clamp();
    auto* range = new TextCaretRange(this, byPath);
    handle.put(range);
    range->start().setOffset(this, marks_.start());
    range->end().setOffset(this, marks_.end());
}

// ---- changes at the caret ----------------------------------------------------------------------

// ---- splitting ---------------------------------------------------------------------------------

Element* TextElement::splitAt(ElementPosition& position) {
    int o = aligned(position.offset(), true);
    Element* p = parent();
    if (styleFacts().readOnly || o == 0) return this;
    if (o >= text_.length()) return p ? p->nextChild(this) : nullptr;
    // The unique_ptr owns the new run until the parent has accepted it. If the insertion fails,
    // the new run is destroyed and this run still has its whole text.
    auto tail = std::make_unique<TextElement>(TextRunEditing::privateStyleCopy(this, charStyle_), text_.text() + o);
    TextElement* made = tail.get();
    if (!p || !p->insertChild(made, this, kInsertAfter)) return this;
    tail.release();
    // The tail is erased only after its copy is in the tree. eraseRange takes an inclusive last
    // byte: "abcdef" split at 2 erases 2..5 and leaves "ab" here and "cdef" in the new run.
    editRun([&](TextRunState&) { text_.eraseRange(o, text_.length() - 1); });
    ElementExtent ignored;
    layout(ignored);
    return made;
}

// Unlike splitAt, a caret at the end of the text makes a new empty run here instead of returning
// the next child.
Element* TextElement::splitAtCaret(const SingleCaret& caret) {
    if (!characterStyle() || styleFacts().readOnly) return this;
    int o = aligned(caret.offset(), true);
    Element* p = parent();
    if (o == 0) return this;
    auto tail = std::make_unique<TextElement>(TextRunEditing::privateStyleCopy(this, charStyle_), text_.text() + o);
    TextElement* made = tail.get();
    if (!p || !p->insertChild(made, this, kInsertAfter)) return this;
    tail.release();
    // At the end of the text there is nothing to erase, and skipping editRun also avoids an undo
    // record for no change.
    if (o < text_.length()) editRun([&](TextRunState&) { text_.eraseRange(o, text_.length() - 1); });
    ElementExtent ignored;
    layout(ignored);
    return made;
}

void TextElement::deleteRange(CaretRange& range) {
    if (styleFacts().readOnly) {
        if (ElementDocument* doc = document()) doc->beep();
        return;
    }
    // Both ends move back to a character's start, so a two-byte character that the range's end
    // falls inside is kept.
    int from = aligned(range.startOffset(), true);
    int to = aligned(range.endOffset(), true);
    if (from > to) std::swap(from, to);
    if (from == to) return;
    // The range's end is exclusive but eraseRange's is inclusive, hence to - 1: in "abcdef" the
    // range 1..4 erases bytes 1 to 3 and leaves "aef".
    editRun([&](TextRunState&) { text_.eraseRange(from, to - 1); });
    ElementExtent ignored;
    layout(ignored);
}

void TextElement::deleteAtPosition(SingleCaret& position) {
    if (styleFacts().readOnly) {
        if (ElementDocument* doc = document()) doc->beep();
        return;
    }
    int o = position.offset();
    // Tested on the raw offset, because aligned would move an offset outside the text into it and
    // a wrong character could be deleted. At the text's end there is no character to delete.
    if (o < 0 || o >= text_.length()) return;
    TextRunEditing(*this).eraseAt(aligned(o, true));
}

bool TextElement::fitsWithin(int maxWidth, const CaretRange* range, CaretHandle& rangeHandle) {
    if (maxWidth < 1) return false;
    DocumentView* view = activeViewOf(*this);
    const char* t = text_.text();
    int length = text_.length();
    int start = 0;
    if (range && range->element() == this) start = std::min(length, mb_next(t, aligned(range->endOffset(), true)));
    TextStyleFacts facts = styleFacts();
    if (view) selectOwnStyle(*view);
    int width = 0, lastBreak = -1;
    for (int i = start; i < length && width <= maxWidth; i = mb_next(t, i)) {
        if (!facts.doubleByte) {
            unsigned char c = static_cast<unsigned char>(t[i]);
            bool isBreak = facts.lineBreak == 1 ? std::isspace(c) != 0 : facts.lineBreak == 3 ? c == '\n' : true;
            if (isBreak) lastBreak = i;
        }
        // Without a view the width stays 0, so the scan runs to the end of the text.
        width += view ? view->textWidth(t + i, mb_char_length(t, i)) : 0;
    }
    // The break character belongs to the fitting part: a last break at the blank of "ab cd", byte
    // 2, gives the end 3. With no break the part is one character, or empty when start is already
    // at the text's end.
    int end = lastBreak >= 0 ? mb_next(t, lastBreak) : std::min(length, mb_next(t, start));
    // The old range may live in the handle: keep it alive until the new one is in place.
    CaretHandle keep = rangeHandle;
    auto* made = new TextCaretRange(this, false);
    rangeHandle.put(made);
    made->start().setOffset(this, start);
    made->end().setOffset(this, end);
    return true;
}

ElementExtent TextElement::rangeExtent(const CaretRange* range, DocumentView* view) const {
    if (!view) return {};
    int from = 0, to = text_.length();
    // A range held by another element is ignored, and the whole text is measured.
    if (range && range->element() == this) {
        from = aligned(range->startOffset(), true);
        to = aligned(range->endOffset(), true);
        if (from > to) std::swap(from, to);
    }
    ExtentRecord extent;
    // textExtent measures in the style selected on the view, so the selection comes first.
    // selectOwnStyle does the same but is not const and cannot be called here.
    view->selectStyle(styleKey(charStyle_), false);
    view->textExtent(extent, text_.text() + from, to - from);
    return {extent.width, extent.height};
}


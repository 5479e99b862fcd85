// TextRunEditing: a text run's editing commands at the caret and the joining of runs.
#include "document/elements/text/TextRunEditing.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "document/edit/Document.h"
#include "document/elements/math/ExpressionEditElement.h"
#include "document/elements/text/FormatCommand.h"
#include "document/elements/text/HyperlinkElement.h"
#include "document/elements/text/InputTextElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/TextElement.h"
#include "document/styles/CharStyle.h"
#include "document/styles/StyleSet.h"
#include "document/tree/CommandId.h"
#include "document/tree/ElementPosition.h"
#include "document/tree/ElementTree.h"
#include "document/tree/ViewCaret.h"
#include "platform/os/mbtext.h"

namespace {

// Null for an element that stands in no document, so callers test the result before they look up a
// style.
StyleSet* stylesOf(Element* e) {
    ElementDocument* doc = e->document();
    return doc ? doc->styleSet() : nullptr;
}

// Equal indices match at once. Different indices still match when both styles exist, both are
// unnamed and their contents are equal, as happens when private copies were made of one style. A
// named style matches no other index, even with equal contents, because joining would lose the
// name.
bool sameStyle(Element* a, int styleA, int styleB) {
    if (styleA == styleB) return true;
    StyleSet* set = stylesOf(a);
    const CharStyle* x = set ? set->charStyle(styleA) : nullptr;
    const CharStyle* y = set ? set->charStyle(styleB) : nullptr;
    return x && y && !x->name && !y->name && x->equals(*y);
}

// The marked bytes of a run as [from, to); empty when unmarked.
void markedRange(const TextElement& run, int& from, int& to) {
    // Both ends start at 0, so an unmarked run gives the empty range [0, 0). With mark 1 the
    // stored range says nothing, so the text length is used instead of marks().
    from = to = 0;
    if (run.mark == 1) to = run.textLength();
    else if (run.mark == 2) from = run.marks().start(), to = run.marks().end();
}

// layout wants somewhere to put the extent. The callers here need the new layout but not the
// measurement, so it is dropped.
void relayout(Element& element) {
    ElementExtent ignored;
    element.layout(ignored);
}

// Silent for an element outside a document.
void beep(Element& element) {
    if (ElementDocument* doc = element.document()) doc->beep();
}

}  // namespace

// Without a style set, or when the set has no style at this index, the index comes back unchanged.
// A part therefore keeps "no style" instead of gaining an invented one.
int TextRunEditing::privateStyleCopy(Element* element, int index) {
    StyleSet* set = stylesOf(element);
    return set && set->charStyle(index) ? set->copyCharStyleForEdit(index, true) : index;
}

// The -1 covers both a missing caret and one held by another element. insertAtCaret reads it as
// "append at the end", while deleteAtCaret reads it as "not mine" and declines.
int TextRunEditing::caretOffsetIn(TextElement& run) {
    ViewCaret* caret = activeCaretOf(run);
    return caret && caret->heldElement() == &run ? caret->offset() : -1;
}

// ---- changes at the caret ----------------------------------------------------------------------

void TextRunEditing::refitPiece(int k, bool forceFull) {
    ParagraphElement* p = run_.paragraph();
    DocumentView* view = activeViewOf(run_);
    const TextPieces& pieces = run_.layoutPieces();
    // Callers may pass a k that has no piece, for instance when the run was never laid out.
    // Without a paragraph, a view or a valid piece there is nothing to re-fit in place, so the run
    // gets an ordinary layout.
    if (!p || !view || k < 0 || k >= int(pieces.size())) {
        relayout(run_);
        return;
    }
    const TextPiece& piece = pieces[std::size_t(k)];
    ExtentRecord extent;
    // The run's style is selected before measuring, because the view measures text and reports
    // font metrics for the style it currently has.
    run_.selectOwnStyle(*view);
    // The piece length is resolved against the current text. A piece starting at byte 5 with
    // length -1 in a text of 12 bytes is measured over 7 bytes.
    view->textExtent(extent, run_.text() + piece.start, pieces.length(k, run_.textLength()));
    // Where the view has font metrics, height and ascent come from the font and replace those of
    // the measured characters.
    if (const FontEntryMetrics* m = view->fontMetrics()) {
        extent.height = m->height;
        extent.ascent = m->ascent;
    }
    p->childResized(&run_, piece.lineIndex, piece.pieceIndex, extent, forceFull);
}

// Works in three steps that depend on each other: the text changes first, then the pieces are
// brought into step with it, then the one changed piece is measured again. Null or empty text does
// nothing, and a read-only run beeps and stays as it is.
void TextRunEditing::insertAtCaret(const char* text) {
    if (!text || !*text) return;
    if (run_.styleFacts().readOnly) {
        beep(run_);
        return;
    }
    int n = int(std::strlen(text));
    int o = caretOffsetIn(run_);
    // Without a caret in this run the text goes to the end. Otherwise the offset is moved onto a
    // character start, so that an insertion cannot split a multibyte character.
    o = o < 0 ? run_.textLength() : run_.aligned(o, true);
    run_.editRun([&](TextRunState& state) { state.text.insert(o, text); });
    TextPieces& pieces = run_.layoutPieces();
    // The piece is found with the offset from before the insertion, since the pieces still
    // describe the old text. With pieces at 0 and 5, both 5 bytes long, inserting 2 bytes at
    // offset 3 makes the first piece 7 long and moves the second to start at 7.
    int k = pieces.indexAt(o);
    if (k >= 0) {
        // A length of -1 means "to the end of the text" and grows by itself. Adding n to it would
        // turn it into a wrong fixed length.
        if (pieces[std::size_t(k)].length >= 0) pieces[std::size_t(k)].length += n;
        for (std::size_t j = std::size_t(k) + 1; j < pieces.size(); ++j) pieces[j].start += n;
        // A line feed in the new text asks the paragraph for the full treatment, since the change
        // may then reach beyond this one piece.
        refitPiece(k, std::memchr(text, '\n', std::size_t(n)) != nullptr);
    } else {
        relayout(run_);
    }
    if (ViewCaret* caret = activeCaretOf(run_)) {
        // The caret moves after the text has grown, because o + n can lie beyond the end of the
        // old text.
        caret->setPosition(&run_, o + n);
        if (caret->window() && activeViewOf(run_) == caret->window()->view()) run_.caretArrived();
    }
}

// Expects an offset on a character start before the end of the text, which deleteAtCaret makes
// sure of. The whole character goes, however many bytes it has.
void TextRunEditing::eraseAt(int o) {
    int end = mb_next(run_.text(), o);
    TextPieces& pieces = run_.layoutPieces();
    // Decided before the edit, while the offset and the pieces still describe the same text. In an
    // earlier piece the starts of all later pieces would have to move too, so that case takes a
    // full layout.
    bool inLastPiece = !pieces.empty() && o >= pieces.back().start;
    // eraseRange takes the last byte to erase, not the one after it, hence end - 1.
    run_.editRun([&](TextRunState& state) { state.text.eraseRange(o, end - 1); });
    if (inLastPiece) {
        TextPiece& last = pieces.back();
        // A 4-byte piece that loses a 2-byte character becomes 2 long. An open length of -1 is
        // left alone, and the result does not go below 0.
        if (last.length > 0) last.length = std::max(0, last.length - (end - o));
        refitPiece(int(pieces.size()) - 1, false);
    } else {
        relayout(run_);
    }
}

// Tries the cases in order: read-only, whole run marked, part marked, caret at an edge, then a
// single character. True means the key was dealt with, even if that was just a beep. A missing
// request counts as a forward Delete.
bool TextRunEditing::deleteAtCaret(const DeleteRequest* request) {
    bool backspace = request && request->backward;
    if (run_.styleFacts().readOnly) {
        beep(run_);
        return true;
    }
    Element* p = run_.parent();
    // A run that is the sole child is emptied but not destroyed, so the paragraph keeps a run for
    // the caret to stand in.
    bool alone = !p || p->childCount() == 1;
    ViewCaret* caret = activeCaretOf(run_);
    if (run_.mark == 1) {
        if (!alone) {
            // The run itself goes here, so nothing may use run_ after this call.
            p->destroyChild(&run_);
            return true;
        }
        // The whole text, taken as a marked part.
        run_.marks().set(0, run_.textLength());
        // marks().set has just given mark 1, or 0 for an empty text. Forcing 2 sends both cases
        // through the branch for a marked part below.
        run_.mark = 2;
    }
    if (run_.mark == 2) {
        run_.marks().clamp();
        // The caret goes to the start of the marked bytes while they still exist, so its offset
        // stays valid once they are erased.
        if (caret && caret->heldElement() == &run_) caret->setPosition(&run_, run_.marks().start());
        if (run_.marks().end() > run_.marks().start()) {
            int from = run_.marks().start(), to = run_.marks().end();
            // Mark and range are cleared inside the same edit as the text, so that undo treats the
            // three as one change.
            run_.editRun([&](TextRunState& state) {
                state.text.eraseRange(from, to - 1);
                run_.mark = 0;
                state.marks.place(0, 0);
            });
            relayout(run_);
        }
        // Also reached when clamping left an empty range. The mark must end at 0 then as well, or
        // the run would claim a marked part it does not have.
        run_.marks().set(0, 0);
        return true;
    }
    int o = caretOffsetIn(run_);
    if (o < 0) return false;
    o = run_.aligned(o, true);
    // Backspace at offset 0 and Delete at the end have no character of this run to erase. The
    // paragraph gets the request with the run and the direction, and its answer is returned.
    if ((backspace && o == 0) || (!backspace && o >= run_.textLength())) {
        return p ? p->command(EditCommand(EditAction::Delete, {}, DeleteAtEdge{&run_, backspace})) : false;
    }
    if (backspace) {
        // Backspace becomes a forward erase of the previous character: the caret steps back first,
        // and the code below then treats both keys alike.
        o = mb_prev(run_.text(), o);
        caret->setPosition(&run_, o);
    }
    // True when the text is a single character, which is about to go. With siblings present the
    // run is destroyed instead of being left behind empty.
    if (run_.textLength() == mb_char_length(run_.text(), 0) && !alone) {
        p->destroyChild(&run_);
        return true;
    }
    eraseAt(o);
    return true;
}

// ---- isolating the mark and the commands ---------------------------------------------------------

TextElement* TextRunEditing::isolateMark() {
    TextElement& run = run_;
    Element* p = run.parent();
    // A wholly marked run already carries the marked bytes alone, and without a parent there is
    // nowhere to put the parts.
    if (run.mark == 1 || !p) return &run;
    ElementDocument* doc = run.document();
    run.marks().clamp();
    if (run.mark == 2 && run.marks().end() <= run.marks().start()) run.mark = 0;   // the marked bytes are gone
    if (run.mark == 2) {
        // Layout is held while the parts are inserted and the run is shortened, as the runs do not
        // add up to the original text in between.
        LayoutHoldScope hold(doc);
        int ms = run.marks().start(), me = run.marks().end(), length = run.textLength();
        TextElement* part = &run;
        Element* after = &run;
        // With "abcdef" and bytes 2 to 4 marked, the run keeps "ab", the part gets "cd" and a
        // third run gets "ef". When the mark starts at 0 the run itself becomes the part, and only
        // the tail is new.
        if (ms >= 1) {
            part = new TextElement(privateStyleCopy(&run, run.styleIndex()), run.text() + ms, me - ms);
            p->insertChild(part, &run, kInsertAfter);
            after = part;
        }
        if (me < length) p->insertChild(new TextElement(run.styleIndex(), run.text() + me), after, kInsertAfter);
        // The parts above were made from the full text, so the run may be shortened only now. It
        // keeps the bytes before the mark, or the marked bytes themselves when the mark starts at
        // 0.
        int keep = ms >= 1 ? ms : me;
        run.editRun([&](TextRunState& state) {
            if (keep < length) state.text.eraseRange(keep, length - 1);
            run.mark = ms >= 1 ? 0 : 1;
            state.marks.place(0, ms >= 1 ? 0 : state.text.length());
        });
        // The part's whole text is marked (it is never empty here).
        part->marks().set(0, part->textLength());
        return part;
    }
    // Unmarked: an empty run with its own copy of the style after the caret's split.
    ViewCaret* caret = activeCaretOf(run);
    int o = caretOffsetIn(run);
    // The split puts the two halves on either side of the new run. With the caret elsewhere the
    // empty run simply follows this one.
    if (caret && o >= 0) run.splitAt(*caret);
    auto* part = new TextElement(privateStyleCopy(&run, run.styleIndex()), "");
    // A refused part has no parent and still belongs to this method, so it is deleted here.
    if (!p->insertChild(part, &run, kInsertAfter)) {
        delete part;
        return &run;
    }
    if (caret) caret->setPosition(part, 0);
    return part;
}

bool TextRunEditing::applyFormat(const FormatCommand& format) {
    StyleSet* set = stylesOf(&run_);
    if (!set) return false;
    CharStyle request(-1);
    const CharStyle* current = run_.characterStyle();
    // The request is worked out before the run is cut, so a format that asks for nothing leaves
    // the runs whole.
    if (!characterFormatRequest(format, current, true, request)) return false;
    if (run_.mark != 0)
        if (ViewCaret* caret = activeCaretOf(run_)) caret->holdAsPoint();
    TextElement* part = isolateMark();
    int index = part->styleIndex();
    int paraStyle = run_.paragraph() ? run_.paragraph()->styleIndex : 0;
    if (set->changeCharStyle(index, paraStyle, request, -1)) {
        // The index is stored through editRun after the style change, so that undo can give the
        // run its earlier style.
        part->editRun([&](TextRunState& state) { state.charStyle = std::int16_t(index); });
        relayout(*part);
    }
    return true;
}

bool TextRunEditing::convertMark(CommandId kind) {
    // Both refusals come before the run is cut, so a command that is not taken changes nothing.
    if (run_.mark == 0) return false;
    if (kind != CommandId::ConvertToMath && kind != CommandId::ConvertToInput && kind != CommandId::ConvertToHyperlink)
        return false;
    Element* made = nullptr;
    // The run before the part, when the part was cut out of this run's middle or end: a
    // cancelled hyperlink joins the part back to it.
    TextElement* before = run_.mark == 2 && run_.marks().start() > 0 ? &run_ : nullptr;
    // Read before the cut, since the part may get a private copy of the style under another index.
    const int originalStyle = run_.styleIndex();
    TextElement* part = isolateMark();
    std::string text(part->text(), std::size_t(part->textLength()));
    HyperlinkElement* link = nullptr;
    switch (kind) {
    case CommandId::ConvertToMath: made = new ExpressionEditElement(0, text.c_str()); break;
    case CommandId::ConvertToInput: made = new InputTextElement(1, text.c_str()); break;
    default:
        link = new HyperlinkElement();
        link->setLabel(text.c_str());
        made = link;
        break;
    }
    Element* p = part->parent();
    // After a successful exchange the part has left the tree but still exists. It is kept until
    // the hyperlink dialog has decided, and freed at the end. If the exchange is refused, the new
    // element is deleted instead.
    if (!p || !p->replaceChild(part, made)) {
        delete made;
        return false;
    }
    ViewCaret* caret = activeCaretOf(*made);
    if (caret) {
        caret->setPosition(made, 0);
        caret->holdAsPoint();
    }
    if (link) {
        // The hyperlink dialog decides: a cancelled dialog puts the text back as it was.
        ElementWindow* window = worksheetWindowOf(*made);
        // Without a window no dialog can be shown, and the link stays with the marked text as its
        // label.
        if (window && !window->executeAction(EditCommand(EditAction::EditHyperlink, {}, ElementTarget{link}))) {
            p->replaceChild(link, part);
            destroyElement(link);
            restoreAfterCancelledConversion(*part, before, originalStyle);
            return false;
        }
    }
    // The part may be run_ itself when the whole run was marked, so run_ is not used after this.
    destroyElement(part);
    return true;
}

void TextRunEditing::restoreAfterCancelledConversion(TextElement& part, TextElement* before, int originalStyle) {
    Element* p = part.parent();
    if (!p) return;
    // The part's private style copy goes back to the run's own style, so that the joined run
    // writes as it did before the conversion.
    if (part.styleIndex() != originalStyle)
        part.editRun([&](TextRunState& state) { state.charStyle = std::int16_t(originalStyle); });
    part.marks().set(0, 0);
    // The earlier run is joined only if it still stands directly before the part. Otherwise the
    // part itself is the run that absorbs what follows.
    TextElement* joined = before && before->parent() == p && p->nextChild(before) == &part ? before : &part;
    // Taken before any join, this is where the part's first byte will land. With "ab" before the
    // part "cd" the offset is 2, and it stays right after "ef" is appended as well.
    const int offset = joined == &part ? 0 : joined->textLength();
    ElementOperationScope scope;   // the absorbed runs are deleted once the joins are done
    // Two rounds are enough for a cut out of the middle: one takes back the part, the other the
    // tail. The loop ends early at a sibling of another kind or style.
    for (int i = 0; i < 2; ++i) {
        auto* next = dynamic_cast<TextElement*>(p->nextChild(joined));
        if (!next || next->elementKind() != KIND_TEXT || joined->elementKind() != KIND_TEXT ||
            next->styleIndex() != joined->styleIndex())
            break;
        std::string moved(next->text(), std::size_t(next->textLength()));
        joined->editRun([&](TextRunState& state) { state.text.appendN(moved.data(), int(moved.size())); });
        p->destroyChild(next);
    }
    relayout(*joined);
    if (ViewCaret* caret = activeCaretOf(*joined)) caret->setPosition(joined, offset);
}

bool TextRunEditing::command(const EditCommand& command) {
    switch (command.action) {
    // A run that may be edited leaves Enter to its paragraph. A read-only run beeps, except in a
    // group's output, where the command is passed up.
    case EditAction::Enter:
        // In a group's output the group takes Enter (the paragraph passes it on).
        if (!run_.styleFacts().readOnly) return false;
        if (ParagraphElement* p = run_.paragraph(); p && p->isOutput() && enclosingGroup(*p)) return false;
        beep(run_);
        return true;
    case EditAction::SetFormat:
        return command.format() && applyFormat(*command.format());
    case EditAction::TypeText:
    case EditAction::TypeChar:
        // Outputs are not edited by typing.
        if (ParagraphElement* p = run_.paragraph(); p && p->isOutput() && enclosingGroup(*p)) {
            beep(run_);
            return true;
        }
        insertAtCaret(std::string(command.text).c_str());
        return true;
    case EditAction::Delete:
        return deleteAtCaret(command.deleteRequest());
    case EditAction::Split: {
        ViewCaret* caret = activeCaretOf(run_);
        ParagraphElement* p = run_.paragraph();
        if (!caret || !p || caret->heldElement() != &run_) return false;
        Element* second = run_.splitAt(*caret);
        int index = second ? p->indexOfChild(second) : p->childCount();
        // splitAtIndex gives back the paragraph itself when nothing was split off, so the caret
        // moves only when a new paragraph was made.
        Element* made = p->splitAtIndex(index < 0 ? p->childCount() : index);
        if (made != p)
            if (Element* first = made->firstChild()) caret->setPosition(first, 0);
        return false;
    }
    case EditAction::Convert:
        return convertMark(command.menuCommand());
    case EditAction::SetCharacterStyle: {
        // The style by name (the style box of the context bar) or by index.
        const StyleChoice* choice = command.get<StyleChoice>();
        // A name, when given, wins over the index. An unknown name ends the command before the run
        // is cut, and so does the style the run already has.
        int index = choice ? choice->index : 0;
        if (!command.text.empty()) {
            StyleSet* styles = stylesOf(&run_);
            index = styles ? styles->findCharStyle(std::string(command.text)) : -1;
            if (index < 0) return false;
        }
        if (index == run_.styleIndex()) return false;
        TextElement* part = isolateMark();
        part->editRun([&](TextRunState& state) { state.charStyle = std::int16_t(index); });
        relayout(*part);
        return false;
    }
    default:
        return false;
    }
}

bool TextElement::command(const EditCommand& command) { return TextRunEditing(*this).command(command); }

// ---- joining ---------------------------------------------------------------------------------------

int TextRunEditing::mergeWithNeighbours(TextElement& run) {
    Element* p = run.parent();
    if (!p) return 0;
    ElementOperationScope scope;   // the absorbed runs are deleted once the joins are done
    int absorbed = 0;
    // Takes the other run's text and marked bytes into this run. Each range is shifted by the text
    // that ends up before it, and the result spans both. With "abc" marked 1 to 2 and a following
    // "de" marked whole, the ranges become 1 to 2 and 3 to 5, giving 1 to 5.
    auto join = [&](TextElement* other, bool after) {
        int a0, a1, b0, b1;
        run.marks().clamp();
        other->marks().clamp();
        markedRange(run, a0, a1);
        markedRange(*other, b0, b1);
        int shiftOwn = after ? 0 : other->textLength();
        int shiftOther = after ? run.textLength() : 0;
        int from = -1, to = -1;
        if (a1 > a0) from = a0 + shiftOwn, to = a1 + shiftOwn;
        if (b1 > b0) {
            from = from < 0 ? b0 + shiftOther : std::min(from, b0 + shiftOther);
            to = std::max(to, b1 + shiftOther);
        }
        std::string moved(other->text(), std::size_t(other->textLength()));
        run.editRun([&](TextRunState& state) {
            if (after) state.text.appendN(moved.data(), int(moved.size()));
            else state.text.insert(0, moved.c_str());
            // Set after the text has grown, because set moves its ends into the text as it is at
            // that moment.
            if (from >= 0) run.marks().set(from, to);
            else state.marks.place(0, 0);
        });
        p->destroyChild(other);
        ++absorbed;
    };
    auto* next = dynamic_cast<TextElement*>(p->nextChild(&run));
    if (next && next->elementKind() == run.elementKind() && sameStyle(&run, run.styleIndex(), next->styleIndex()))
        join(next, true);
    // Looked up after the following run was joined, so its shift already counts the longer text.
    // Layout waits until both joins are done.
    auto* previous = dynamic_cast<TextElement*>(p->previousChild(&run));
    if (previous && previous->elementKind() == run.elementKind() && previous->styleIndex() == run.styleIndex())
        join(previous, false);
    if (absorbed > 0) relayout(run);
    return absorbed;
}

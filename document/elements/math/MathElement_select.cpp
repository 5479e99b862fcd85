// MathElement: positions inside the expression (hit tests, caret rectangles and moves, on the
// anchors of MathEditing), selection by mouse and by the window's selection, help text, the
// element's side of commands, menus and the editing session, and equation labels.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "document/edit/Document.h"
#include "document/elements/math/MathCommands.h"
#include "document/elements/math/MathElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/math/ViewTypesetDevice.h"
#include "document/tree/ElementHandlers.h"
#include "document/tree/ElementMarks.h"
#include "document/tree/ParagraphLine.h"
#include "document/tree/Selection.h"
#include "document/tree/ViewCaret.h"
#include "typeset/mathedit/selection.h"
#include "util/KString.h"

// ---- anchors ---------------------------------------------------------------------------------------

void MathElement::hitTest(TextPosition& position, int localX, int localY, int part) {
    TypesetContext* ctx = layout_->typesetContext();
    int line = part >= 0 && part < layout_->lineCount() ? part : 0;
    // The slot number doubles as the position's offset. The other methods read it back with
    // offset() to find the anchor's node and line, so the two must stay in step.
    int slot = mathEditing().anchorSlotFor(&position);
    // Setting the position releases the slot it held (this one included); the slot is then
    // filled afresh.
    position.setPosition(this, slot);
    mathEditing().clearAnchor(slot);
    MathEditing::Anchor& a = mathEditing().anchor(slot);
    a.position = &position;
    a.line = line;
    // Without broken lines in a valid layout no node is looked up and the cleared anchor stays as
    // it is. The shift turns a drawn x into a typeset x, and locatePosition takes it off again:
    // with a shift of 5, a click at 20 is looked up at 25, and a node at 25 puts the caret back at
    // 20.
    if (ctx && ctx->lines && layout_->valid() && layout_->linesBroken()) {
        // Editable layouts keep the subexpression paths a selection needs; the others select
        // whole leaves.
        a.node = typeset_find_at_point(ctx, nullptr, line, localX + layout_->selectionShift(line), localY, false);
    }
    // A line that has no piece gives a negative k, and the hints then fall back to the element's
    // own line and piece.
    int k = layout_->pieceOfLine(line);
    a.hintA = k >= 0 ? layout_->piece(k).line : lineIndex;
    a.hintB = k >= 0 ? layout_->piece(k).piece : pieceIndex;
    position.hintA = a.hintA;
    position.hintB = a.hintB;
    locatePosition(position);
}

// Turns the offset into a caret rectangle in one of three ways: a negative offset stands after the
// element, a slot with a node gets that node's place on its line, and the rest is left to the base
// class.
void MathElement::locatePosition(TextPosition& position) {
    int slot = position.offset();
    if (slot < 0) {
        // After the element: the right edge of its last piece.
        ElementRect r = layout_->pieceCount() > 0 ? layout_->pieceRect(layout_->pieceCount() - 1) : documentRect();
        int k = layout_->pieceCount() - 1;
        // Zero width marks an edge and not a node: a last piece at x 100 with width 40 puts the
        // caret at 140.
        position.rect = {r.x + r.width, r.y, 0, r.height};
        position.ownCaret = false;
        position.hintA = k >= 0 ? layout_->piece(k).line : lineIndex;
        position.hintB = k >= 0 ? layout_->piece(k).piece : pieceIndex;
        position.valid = true;
        return;
    }
    const TypesetPath* node = mathEditing().nodeOf(position);
    TypesetContext* ctx = layout_->typesetContext();
    int line = slot < MathEditing::kAnchorCount ? mathEditing().anchor(slot).line : 0;
    int k = layout_->pieceOfLine(line);
    ElementPoint at;
    if (node && ctx && k >= 0 && layout_->piecePoint(k, at)) {
        int x = 0, y = 0, kind = 0, value = 0;
        typeset_node_offset(ctx, node, line, &x, &y, &kind, &value);
        // The caret is 2 wide and at least 1 high, so a node reported with height 0 still gets a
        // rectangle that can be drawn.
        position.rect = {at.x + x - layout_->selectionShift(line), at.y + y, 2, std::max(value, 1)};
        // With a session the caret is the session's selection, which the element draws.
        position.ownCaret = mathEditSession() != nullptr;
        position.hintA = layout_->piece(k).line;
        position.hintB = layout_->piece(k).piece;
        position.valid = true;
        MathEditing::Anchor& a = mathEditing().anchor(slot);
        // The session hears of the caret's node once, while the element is not marked.
        MathEditSession* session = mathEditSession();
        // Only the window's active caret may move the session's selection. The ends of a mouse
        // selection are located through here too and must leave it alone.
        if (session && mark == 0 && mathEditing().anchorHolds(slot, &position) &&
            &position == activeCaretOf(*this) && !a.told) {
            // Once told, locating the same anchor again leaves the session alone, so a selection
            // moved since then is not pulled back to this node.
            a.told = true;
            session->setSelection(a.node, a.node);
            session->showSelection();
        }
        return;
    }
    InlineElement::locatePosition(position);
}

ParagraphLine* MathElement::lineAtPosition(TextPosition& position) {
    int slot = position.offset();
    // After the element, or with a slot that has no anchor, the last piece decides the line.
    int k = slot >= 0 && slot < MathEditing::kAnchorCount ? layout_->pieceOfLine(mathEditing().anchor(slot).line) : layout_->pieceCount() - 1;
    ParagraphElement* p = paragraph();
    if (!p || k < 0) return InlineElement::lineAtPosition(position);
    ElementPoint ignored;
    return p->lines().piecePosition(layout_->piece(k).line, layout_->piece(k).piece, ignored);
}

// Tests the centre of the position's rectangle against the highlight of each piece, so the
// position must have been located before. Right and bottom edges are outside: a highlight at x 10
// with width 5 takes centres 10 to 14.
bool MathElement::isPositionSelected(const ElementPosition& position) const {
    auto* text = dynamic_cast<const TextPosition*>(&position);
    TypesetContext* ctx = layout_->typesetContext();
    if (!text || text->heldElement() != this || mark == 0 || !ctx) return false;
    int cx = text->rect.x + text->rect.width / 2, cy = text->rect.y + text->rect.height / 2;
    for (int i = 0; i < layout_->pieceCount(); ++i) {
        ElementPoint at;
        ElementRect r;
        if (!layout_->piecePoint(i, at) || !selectionRectOfLine(ctx, layout_->piece(i).typesetLine, at.x, at.y, r)) continue;
        if (cx >= r.x && cx < r.x + r.width && cy >= r.y && cy < r.y + r.height) return true;
    }
    return false;
}

// The edges meant here are those of the highlight, not of the element. With no highlight shown, or
// none on any piece, the base class places the position.
bool MathElement::placePositionAtEdge(ElementPosition& position, bool atStart) {
    TypesetContext* ctx = layout_->typesetContext();
    auto* text = dynamic_cast<TextPosition*>(&position);
    ElementRect first{}, last{};
    bool any = false;
    for (int i = 0; ctx && ctx->selectionShown && i < layout_->pieceCount(); ++i) {
        ElementPoint at;
        ElementRect r;
        if (!layout_->piecePoint(i, at) || !selectionRectOfLine(ctx, layout_->piece(i).typesetLine, at.x, at.y, r)) continue;
        // The first piece with a highlight fixes the start, while each later one overwrites the
        // end. With a single highlighted piece both come from the same rectangle.
        if (!any) first = r;
        last = r;
        any = true;
    }
    if (!any || !text) return Element::placePositionAtEdge(position, atStart);
    // The top-left of the first highlighted area or the bottom-right of the last.
    text->setPosition(this, atStart ? 0 : -1);
    // The rectangle is set by hand because locatePosition would work from the anchor's node or the
    // element's right edge, not from the highlight.
    text->rect = atStart ? ElementRect{first.x, first.y, 0, first.height}
                         : ElementRect{last.x + last.width, last.y, 0, last.height};
    text->valid = true;
    return true;
}

void MathElement::positionReleased(ElementPosition& position, int offset) {
    // The slot may have passed to another position by now, so it is cleared only while this one
    // still holds it.
    if (editing_ && editing_->anchorHolds(offset, &position)) editing_->clearAnchor(offset);
}

bool MathElement::movePosition(TextPosition& position, int code, Element* child, int index) {
    int slot = position.offset();
    const TypesetPath* node = mathEditing().anchorNode(slot);
    MathEditSession* session = mathEditSession();
    // Codes 0 and 2 need a node to start from, while 14 and 15 go to the session without one. When
    // the session cannot move, the base class gets the move.
    if (session && (code == 0 || code == 2 || code == 14 || code == 15) && (node || code >= 14)) {
        if (session->navigate(code, 1, node)) {
            caretArrived();
            return true;
        }
    }
    return InlineElement::movePosition(position, code, child, index);
}

void MathElement::drawCaret(TextPosition& position, int mode) {
    if (MathEditSession* session = mathEditSession(); session && mark == 0) {
        TypesetContext* ctx = layout_->typesetContext();
        bool hide = mode == 1;   // the caret's hide; 0 shows it
        if (ctx) {
            if (hide) {
                ctx->selectionShown = false;
            } else {
                session->showSelection();
            }
        }
        // The flag alone changes nothing on screen; the lines are painted again after showing as
        // well as after hiding.
        layout_->paintLines(0, false, true, false);
        return;
    }
    InlineElement::drawCaret(position, mode);
}

// ---- selection and mouse -------------------------------------------------------------------------------

bool MathElement::mouseEvent(ElementMouseAction action, const ElementMouseEvent& event) {
    // An empty result means the action was not taken and goes on to the base class. A result of
    // false is an answer and is returned as it is.
    if (std::optional<bool> taken = takeMouseAction(*this, action, event)) return *taken;
    return InlineElement::mouseEvent(action, event);
}

bool MathElement::mouseDown(const ElementMouseEvent& event) {
    if (event.clicks != 1) return false;
    ViewCaret* caret = activeCaretOf(*this);
    ElementWindow* window = worksheetWindowOf(*this);
    Selection* selection = window ? window->selection() : nullptr;
    if (event.control) {
        // Control switches between wholly marked and unmarked; a partial mark of 2 becomes 1.
        mark = mark == 1 ? 0 : 1;
        if (TypesetContext* ctx = layout_->typesetContext()) typeset_clear_selection(ctx);
        updateAncestorMarks(*this);
        selectionMarkChanged(mark);
    } else {
        // Only when the caret already stands in this element is there a clicked node to select;
        // the range then starts and ends on that node.
        const bool selecting = caret && caret->heldElement() == this;
        if (selecting) {
            const TypesetPath* node = mathEditing().nodeOf(*caret);
            mathEditing().selectNodes(node, node, false);
        }
        mathEditing().markPartly();
        // The expression-editing bar follows the node clicked: its text in the field, the field
        // open for a replacement (an empty input's placeholder too).
        if (selecting && mathEditSession()) caretArrived();
    }
    if (caret && selection) {
        // Both ends let go of what they held before they take over the caret's place, so a drag
        // that follows starts from the click.
        selection->anchor.setPosition(nullptr, 0);
        selection->current.setPosition(nullptr, 0);
        mathEditing().adoptPosition(selection->anchor, *caret);
        mathEditing().adoptPosition(selection->current, *caret);
    }
    return true;
}

// A slot belongs to one position, so a copy cannot simply share the offset of its source.
void MathElement::positionCopied(TextPosition& to, const TextPosition& from) { mathEditing().adoptPosition(to, from); }

void MathElement::selectionMarkChanged(int newMark) {
    TypesetContext* ctx = layout_->typesetContext();
    // A highlight that is already shown is kept; the whole expression is selected only when there
    // is none.
    if (newMark == 1 && ctx && ctx->lines && !ctx->selectionShown) {
        // Wholly marked: the whole expression is the selection.
        if (MathEditSession* session = mathEditSession()) {
            session->setSelection(nullptr, nullptr);
            session->showSelection();
        } else {
            // Without a session the highlight is set directly in the typeset context.
            typeset_select_range(ctx, nullptr, nullptr, nullptr);
        }
    }
    // The lines are drawn again with or without their highlight.
    ElementRect area;
    int count = 0;
    layout_->visibleLines(area, false, count);
    if (DocumentView* view = activeViewOf(*this); view && area.width > 0) view->redraw(area);
}

namespace {

// A selection end on the execution group whose first paragraph's first child is the element
// counts as an end on the element.
bool endIsOn(TextPosition& end, Element* element) {
    Element* e = end.heldElement();
    if (e == element) return true;
    if (!e || e->elementKind() != KIND_GROUP) return false;
    // An empty group, or one whose first paragraph is empty, does not count as an end on the
    // element.
    Element* first = e->firstChild();
    return first && first->firstChild() == element;
}

}  // namespace

// Gives 2 when both ends are on the element, 1 when it is wholly marked and 0 when it is outside
// the selection.
int MathElement::markFromSelection(Selection& selection) {
    bool anchorIn = endIsOn(selection.anchor, this);
    bool currentIn = endIsOn(selection.current, this);
    TypesetContext* ctx = layout_->typesetContext();
    if (anchorIn && currentIn) {
        // An end resting on the group is moved to offset 0 of the element first, since nodes are
        // looked up through positions in the element.
        if (selection.anchor.heldElement() != this) selection.anchor.setPosition(this, 0);
        if (selection.current.heldElement() != this) selection.current.setPosition(this, 0);
        mathEditing().selectNodes(mathEditing().nodeOf(selection.anchor), mathEditing().nodeOf(selection.current), false);
        return 2;
    }
    if (anchorIn || currentIn) {
        // With just one end here the selection runs on past the element, so it is marked whole and
        // its partial highlight goes.
        if (ctx) typeset_clear_selection(ctx);
        return 1;
    }
    // With neither end here, the rectangle of the first piece decides; a result other than 1
    // counts as unmarked.
    ElementRect r = layout_->pieceCount() > 0 ? layout_->pieceRect(0) : documentRect();
    return selection.classifyRect(r) == 1 ? 1 : 0;
}

// ---- help text, walks, editor flags, menu ---------------------------------------------------------------

void MathElement::helpWordAt(KString& word, int offset) const {
    (void)offset;
    TypesetContext* ctx = layout_->typesetContext();
    if (!ctx || !ctx->lines) return;
    char* text = render_linear_text(ctx);
    if (!text) return;
    // Only a print that consists entirely of one of these two strings is dropped; a longer
    // expression containing them is still appended.
    if (std::strcmp(text, "%?") != 0 && std::strcmp(text, "%??") != 0) word.append(text);
    // The rendered text belongs to this method and is freed on both paths, after word has taken
    // its copy.
    std::free(text);
}

void MathElement::setEditorFlags(bool pending) {
    (void)pending;
    mathEditing().setFieldTextPending();
}

std::unique_ptr<MathContextMenu> MathElement::makeContextMenu() { return std::make_unique<MathContextMenu>(*this); }

// ---- commands, the bar and the editing session (MathCommands.h, MathEditing.h) ------------------------

bool MathElement::command(const EditCommand& command) { return MathCommands(*this).run(command); }

void MathElement::caretArrived() { mathEditing().showBar(); }


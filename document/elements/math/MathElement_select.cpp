// MathElement: positions inside the expression (anchors, hit tests, caret rectangles and
// moves), selection by mouse and by the window's selection, help text, the editing session's
// element side, and equation labels.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "document/edit/Document.h"
#include "document/elements/math/MathElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/math/ViewTypesetDevice.h"
#include "document/tree/ParagraphLine.h"
#include "document/tree/Selection.h"
#include "document/tree/ViewCaret.h"
#include "typeset/mathedit/selection.h"
#include "util/KString.h"
#include "util/klabel.h"

// ---- anchors ---------------------------------------------------------------------------------------

namespace {

// The selection code places a line at its x (which holds the line breaker's centring); the
// screen draws it at its indentation alone, the paragraph doing the aligning.  The distance
// between the two.
int selectionShift(const TypesetContext* ctx, int n) {
    const TypesetLine* line = typesetLineAt(ctx, n);
    return line ? line->x - lineIndentOf(ctx, line) : 0;
}

}  // namespace

void MathElement::clearAnchor(int slot) {
    Anchor& a = anchors_[slot];
    if (a.node) {
        // A path belongs to the context it was found in; without one it was already dropped
        // with the holder (never the case: holders are freed after the anchors).
        if (TypesetContext* ctx = layout_->typesetContext()) typeset_path_free(ctx, a.node);
    }
    a = Anchor{};
}

void MathElement::freeAnchors() {
    for (int i = 0; i < kAnchorCount; ++i) clearAnchor(i);
}

int MathElement::anchorSlotFor(const ElementPosition* position) const {
    for (int i = 0; i < kAnchorCount; ++i)
        if (anchors_[i].position == position) return i;
    for (int i = 0; i < kAnchorCount; ++i)
        if (!anchors_[i].position) return i;
    return 0;
}

bool MathElement::anchorHolds(int slot, const ElementPosition* position) const {
    return slot >= 0 && slot < kAnchorCount && position && anchors_[slot].position == position;
}

const TypesetPath* MathElement::anchorNode(int slot) const {
    return slot >= 0 && slot < kAnchorCount ? anchors_[slot].node : nullptr;
}

int MathElement::anchorLine(int slot) const { return slot >= 0 && slot < kAnchorCount ? anchors_[slot].line : 0; }

const TypesetPath* MathElement::nodeOf(const ElementPosition& position) const {
    for (const Anchor& a : anchors_)
        if (a.position == &position) return a.node;
    return anchorNode(position.offset());
}

bool MathElement::anchorInSecondHalf(int slot) const {
    if (slot < 0) return true;
    if (slot >= kAnchorCount) return false;
    const Anchor& a = anchors_[slot];
    int lines = layout_->lineCount();
    if (lines > 1) return lines / 2 < a.line;
    TypesetContext* ctx = layout_->typesetContext();
    if (!a.node || !ctx || lines == 0) return false;
    int x = 0, y = 0, kind = 0, value = 0;
    typeset_node_offset(ctx, a.node, a.line, &x, &y, &kind, &value);
    return width / 2 < x - selectionShift(ctx, a.line);
}

void MathElement::hitTest(TextPosition& position, int localX, int localY, int part) {
    TypesetContext* ctx = layout_->typesetContext();
    int line = part >= 0 && part < layout_->lineCount() ? part : 0;
    int slot = anchorSlotFor(&position);
    // Setting the position releases the slot it held (this one included); the slot is then
    // filled afresh.
    position.setPosition(this, slot);
    clearAnchor(slot);
    Anchor& a = anchors_[slot];
    a.position = &position;
    a.line = line;
    if (ctx && ctx->lines && layout_->valid() && layout_->linesBroken()) {
        // Editable layouts keep the subexpression paths a selection needs; the others select
        // whole leaves.
        a.node = typeset_find_at_point(ctx, nullptr, line, localX + selectionShift(ctx, line), localY, false);
    }
    int k = layout_->pieceOfLine(line);
    a.hintA = k >= 0 ? layout_->piece(k).line : lineIndex;
    a.hintB = k >= 0 ? layout_->piece(k).piece : pieceIndex;
    position.hintA = a.hintA;
    position.hintB = a.hintB;
    locatePosition(position);
}

void MathElement::locatePosition(TextPosition& position) {
    int slot = position.offset();
    if (slot < 0) {
        // After the element: the right edge of its last piece.
        ElementRect r = layout_->pieceCount() > 0 ? layout_->pieceRect(layout_->pieceCount() - 1) : documentRect();
        int k = layout_->pieceCount() - 1;
        position.rect = {r.x + r.width, r.y, 0, r.height};
        position.ownCaret = false;
        position.hintA = k >= 0 ? layout_->piece(k).line : lineIndex;
        position.hintB = k >= 0 ? layout_->piece(k).piece : pieceIndex;
        position.valid = true;
        return;
    }
    const TypesetPath* node = nodeOf(position);
    TypesetContext* ctx = layout_->typesetContext();
    int line = slot < kAnchorCount ? anchors_[slot].line : 0;
    int k = layout_->pieceOfLine(line);
    ElementPoint at;
    if (node && ctx && k >= 0 && layout_->piecePoint(k, at)) {
        int x = 0, y = 0, kind = 0, value = 0;
        typeset_node_offset(ctx, node, line, &x, &y, &kind, &value);
        position.rect = {at.x + x - selectionShift(ctx, line), at.y + y, 2, std::max(value, 1)};
        // With a session the caret is the session's selection, which the element draws.
        position.ownCaret = session_ != nullptr;
        position.hintA = layout_->piece(k).line;
        position.hintB = layout_->piece(k).piece;
        position.valid = true;
        Anchor& a = anchors_[slot];
        // The session hears of the caret's node once, while the element is not marked.
        if (session_ && mark == 0 && anchorHolds(slot, &position) && &position == activeCaret() && !a.told) {
            a.told = true;
            session_->setSelection(a.node, a.node);
            session_->showSelection();
        }
        return;
    }
    InlineElement::locatePosition(position);
}

ParagraphLine* MathElement::lineAtPosition(TextPosition& position) {
    int slot = position.offset();
    int k = slot >= 0 && slot < kAnchorCount ? layout_->pieceOfLine(anchors_[slot].line) : layout_->pieceCount() - 1;
    ParagraphElement* p = paragraph();
    if (!p || k < 0) return InlineElement::lineAtPosition(position);
    ElementPoint ignored;
    return p->piecePosition(layout_->piece(k).line, layout_->piece(k).piece, ignored);
}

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

bool MathElement::placePositionAtEdge(ElementPosition& position, bool atStart) {
    TypesetContext* ctx = layout_->typesetContext();
    auto* text = dynamic_cast<TextPosition*>(&position);
    ElementRect first{}, last{};
    bool any = false;
    for (int i = 0; ctx && ctx->selectionShown && i < layout_->pieceCount(); ++i) {
        ElementPoint at;
        ElementRect r;
        if (!layout_->piecePoint(i, at) || !selectionRectOfLine(ctx, layout_->piece(i).typesetLine, at.x, at.y, r)) continue;
        if (!any) first = r;
        last = r;
        any = true;
    }
    if (!any || !text) return Element::placePositionAtEdge(position, atStart);
    // The top-left of the first highlighted area or the bottom-right of the last.
    text->setPosition(this, atStart ? 0 : -1);
    text->rect = atStart ? ElementRect{first.x, first.y, 0, first.height}
                         : ElementRect{last.x + last.width, last.y, 0, last.height};
    text->valid = true;
    return true;
}

void MathElement::positionReleased(ElementPosition& position, int offset) {
    if (anchorHolds(offset, &position)) clearAnchor(offset);
}

bool MathElement::movePosition(TextPosition& position, int code, Element* child, int index) {
    int slot = position.offset();
    const TypesetPath* node = anchorNode(slot);
    if (session_ && (code == 0 || code == 2 || code == 14 || code == 15) && (node || code >= 14)) {
        if (session_->navigate(code, 1, node)) {
            caretArrived();
            return true;
        }
    }
    return InlineElement::movePosition(position, code, child, index);
}

void MathElement::drawCaret(TextPosition& position, int mode) {
    if (session_ && mark == 0) {
        TypesetContext* ctx = layout_->typesetContext();
        bool hide = mode == 1;   // the caret's hide; 0 shows it
        if (ctx) {
            if (hide) {
                ctx->selectionShown = false;
            } else {
                session_->showSelection();
            }
        }
        layout_->paintLines(0, false, true, false);
        return;
    }
    InlineElement::drawCaret(position, mode);
}

// ---- selection and mouse -------------------------------------------------------------------------------

void MathElement::markPartly() {
    mark = 2;
    setAncestorsMark(2);
    selectionMarkChanged(2);
}

void MathElement::selectNodes(const TypesetPath* first, const TypesetPath* last, bool fromMouse, bool notify) {
    (void)fromMouse;
    TypesetContext* ctx = layout_->typesetContext();
    if (!ctx || !ctx->lines) return;
    if (session_) {
        session_->setSelection(first, last);
        session_->showSelection();
        if (notify) caretArrived();
        return;
    }
    typeset_select_range(ctx, first, last, nullptr);
}

bool MathElement::mouseDown(const ElementMouseEvent& event) {
    if (event.clicks != 1) return false;
    ViewCaret* caret = activeCaret();
    ElementWindow* window = worksheetWindow();
    Selection* selection = window ? window->selection() : nullptr;
    if (event.control) {
        mark = mark == 1 ? 0 : 1;
        if (TypesetContext* ctx = layout_->typesetContext()) typeset_clear_selection(ctx);
        updateAncestorMarks();
        selectionMarkChanged(mark);
    } else {
        const bool selecting = caret && caret->heldElement() == this;
        if (selecting) {
            const TypesetPath* node = nodeOf(*caret);
            selectNodes(node, node, true, false);
        }
        markPartly();
        // The expression-editing bar follows the node clicked: its text in the field, the field
        // open for a replacement (an empty input's placeholder too).
        if (selecting && session_) caretArrived();
    }
    if (caret && selection) {
        selection->anchor.setPosition(nullptr, 0);
        selection->current.setPosition(nullptr, 0);
        adoptPosition(selection->anchor, *caret);
        adoptPosition(selection->current, *caret);
    }
    return true;
}

void MathElement::adoptPosition(TextPosition& to, const TextPosition& from) {
    Element* e = const_cast<TextPosition&>(from).heldElement();
    int fromSlot = from.offset();
    if (e != this || fromSlot < 0 || fromSlot >= kAnchorCount || &to == &from) {
        if (&to != &from) to.setPosition(e, fromSlot);
    } else {
        const Anchor copy = anchors_[fromSlot];
        // A slot of its own, never the one of the position copied: the one it holds, else an
        // empty one, else the first other one.
        int slot = -1;
        for (int i = 0; i < kAnchorCount && slot < 0; ++i)
            if (i != fromSlot && anchors_[i].position == &to) slot = i;
        for (int i = 0; i < kAnchorCount && slot < 0; ++i)
            if (i != fromSlot && !anchors_[i].position) slot = i;
        for (int i = 0; i < kAnchorCount && slot < 0; ++i)
            if (i != fromSlot) slot = i;
        to.setPosition(this, slot);
        clearAnchor(slot);
        Anchor& a = anchors_[slot];
        a = copy;
        a.position = &to;
        a.told = true;
        TypesetContext* ctx = layout_->typesetContext();
        a.node = copy.node && ctx ? typeset_path_copy(ctx, copy.node) : nullptr;
    }
    to.rect = from.rect;
    to.valid = from.valid;
    to.ownCaret = from.ownCaret;
    to.hintA = from.hintA;
    to.hintB = from.hintB;
    to.column = from.column;
}

void MathElement::positionCopied(TextPosition& to, const TextPosition& from) { adoptPosition(to, from); }

void MathElement::selectionMarkChanged(int newMark) {
    TypesetContext* ctx = layout_->typesetContext();
    if (newMark == 1 && ctx && ctx->lines && !ctx->selectionShown) {
        // Wholly marked: the whole expression is the selection.
        if (session_) {
            session_->setSelection(nullptr, nullptr);
            session_->showSelection();
        } else {
            typeset_select_range(ctx, nullptr, nullptr, nullptr);
        }
    }
    // The lines are drawn again with or without their highlight.
    ElementRect area;
    int count = 0;
    layout_->visibleLines(area, false, count);
    if (DocumentView* view = activeView(); view && area.width > 0) view->redraw(area);
}

namespace {

// A selection end on the execution group whose first paragraph's first child is the element
// counts as an end on the element.
bool endIsOn(TextPosition& end, Element* element) {
    Element* e = end.heldElement();
    if (e == element) return true;
    if (!e || e->elementKind() != KIND_GROUP) return false;
    Element* first = e->firstChild();
    return first && first->firstChild() == element;
}

}  // namespace

int MathElement::markFromSelection(Selection& selection) {
    bool anchorIn = endIsOn(selection.anchor, this);
    bool currentIn = endIsOn(selection.current, this);
    TypesetContext* ctx = layout_->typesetContext();
    if (anchorIn && currentIn) {
        if (selection.anchor.heldElement() != this) selection.anchor.setPosition(this, 0);
        if (selection.current.heldElement() != this) selection.current.setPosition(this, 0);
        selectNodes(nodeOf(selection.anchor), nodeOf(selection.current), true, false);
        return 2;
    }
    if (anchorIn || currentIn) {
        if (ctx) typeset_clear_selection(ctx);
        return 1;
    }
    ElementRect r = layout_->pieceCount() > 0 ? layout_->pieceRect(0) : documentRect();
    return selection.classifyRect(r) == 1 ? 1 : 0;
}

void MathElement::selectAtCaret() {
    ViewCaret* caret = activeCaret();
    if (caret) caret->hide();
    markPartly();
    ElementWindow* window = worksheetWindow();
    if (Selection* selection = window ? window->selection() : nullptr; selection && caret) {
        adoptPosition(selection->anchor, *caret);
        adoptPosition(selection->current, *caret);
    }
    if (caret) {
        caret->refreshWindow();
        caret->show();
    }
}

void MathElement::resetSubSelection() {
    if (session_) session_->setSelection(nullptr, nullptr);
    if (TypesetContext* ctx = layout_->typesetContext()) typeset_clear_selection(ctx);
    markPartly();
}

// ---- help text, walks, editor flags, menu ---------------------------------------------------------------

void MathElement::helpWordAt(KString& word, int offset) const {
    (void)offset;
    TypesetContext* ctx = layout_->typesetContext();
    if (!ctx || !ctx->lines) return;
    char* text = render_linear_text(ctx);
    if (!text) return;
    if (std::strcmp(text, "%?") != 0 && std::strcmp(text, "%??") != 0) word.append(text);
    std::free(text);
}

void MathElement::collectMarkedMath(WalkControl& control) {
    if (control.pass() == PASS_AFTER || !control.collected) return;
    if (elementKind() == KIND_MATH) control.collected->push_back(this);
}

void MathElement::setEditorFlags(bool pending) {
    (void)pending;
    skipRefresh_ = 1;
    textPending_ = 1;
}

Menu* MathElement::cachedContextMenu() const { return menus_->menu(); }

void MathElement::setCachedContextMenu(Menu* menu) { menus_->adopt(menu); }

void MathElement::contextMenu(Menu* menu, int value) {
    (void)value;
    menus_->build(menu);
}

bool MathElement::runContextMenuEntry(int id) { return menus_->run(id); }

void MathElement::dropContextMenu(bool keepMenu) { menus_->drop(keepMenu); }

// ---- the editing session -----------------------------------------------------------------------------

bool MathElement::ensureEditSession() {
    if (!session_ && holder_) session_ = std::make_unique<MathEditSession>(this);
    return session_ != nullptr;
}

void MathElement::relayout() {
    layout_->invalidate();
    layout_->layOut();
    layout_->breakLines();
    // The paragraph places the new lines at its next layout.
    if (Element* p = parent()) p->childNeedsLayout(this);
}

bool MathElement::worksheetComputing() {
    ElementDocument* doc = document();
    return doc && doc->isComputing();
}

// ---- labels ---------------------------------------------------------------------------------------------

namespace {

KLabelTable** labelTableOf(Element* element) {
    ElementDocument* doc = element->document();
    KLabelTable** table = doc ? doc->labelTable() : nullptr;
    return table && *table ? table : nullptr;
}

}  // namespace

void MathElement::removeLabel() {
    if (label_ == -1) return;
    // Once the document's table is gone nothing is left to take out.
    if (KLabelTable** table = labelTableOf(this)) {
        void* data = nullptr;
        if (klabel_find(table, label_, &data) && data == expression()) klabel_remove(table, label_);
    }
}

void MathElement::registerLabel() {
    const DagWord* dag = expression();
    if (label_ == -1 || !dag) return;
    if (KLabelTable** table = labelTableOf(this)) klabel_insert(table, label_, const_cast<DagWord*>(dag));
}

int MathElement::setLabel(int label) {
    ElementDocument* doc = document();
    if (!doc || !doc->interfaceVars()) return 0;
    KLabelTable** table = labelTableOf(this);
    if (label != -1 && label != label_ && table) {
        void* data = nullptr;
        // A label another element holds is refused.
        if (klabel_find(table, label, &data)) return 0;
    }
    removeLabel();
    label_ = label;
    registerLabel();
    return 1;
}

// Element: base answers of the virtual interface and the element's own non-virtual operations,
// and the input text of an element without a part of its own (ElementInputText.h).  The walk
// and deferred deletion are in ElementWalk.cpp, the marks in ElementMarks.cpp, the tree
// algorithms in ElementTree.cpp and the shared context menus in ElementMenuCache.cpp.
#include "document/tree/Element.h"

#include <string>

#include "document/tree/BlockElement.h"
#include "document/tree/ElementCaret.h"
#include "document/tree/ElementInputText.h"
#include "document/tree/ElementMenuCache.h"
#include "document/tree/ElementPosition.h"
#include "document/records/KWorksheetWriter.h"
#include "document/tree/ViewCaret.h"
#include "document/styles/WorksheetTagTable.h"
#include "util/KString.h"

void elementDying(const Element* element);   // ElementWalk.cpp

// ---- ElementDocument defaults -------------------------------------------------------------

void ElementDocument::positionAtPoint(TextPosition& position, int x, int y) {
    // When the root is not a BlockElement, or there is none, the position is left exactly as the
    // caller passed it.
    auto* block = dynamic_cast<BlockElement*>(root());
    if (block) block->positionAtPoint(position, x, y);
}

void ElementDocument::beep() {
    if (ElementWindow* window = activeWindow()) window->beep();
}

// ---- construction ----------------------------------------------------------------------------

Element::Element() = default;

// The flags start afresh too, so a folded or collapsed bit of the source is not carried over; a
// copying class has to restore such state itself. Leaving the document null makes the copy look it
// up through its own root once it is in a tree.
Element::Element(const Element&) : mark(0), flags(ELEMENT_NEEDS_LAYOUT), documentCache_(nullptr) {}

Element::~Element() {
    // The derived parts are already destroyed here, so a virtual call on this element would reach
    // only the base answers. A document stored in the cache must still be alive at this point,
    // because it is called last.
    elementDying(this);
    ElementPosition::releasePositionsOn(this);
    if (documentCache_) documentCache_->forgetElement(this);
}

// ---- walks and records ---------------------------------------------------------------------------

void writeRecordHead(const Element& element, WalkControl& control) {
    if (!control.writer) return;
    std::string tag;
    // A kind without a tag gets no head, but writeRecordTail does not check for that and writes
    // its brace whenever there is a writer. Callers must therefore pair the two only for tagged
    // kinds.
    if (!worksheetTagTable.tagForKind(element.elementKind(), tag)) return;
    std::string head = "{" + tag + " ";
    control.writer->writeRawString(head);
}

void writeRecordTail(WalkControl& control) {
    if (control.writer) control.writer->writeRaw("}");
}

void countKind(Element* element, WalkControl& control) {
    int kind = element->elementKind();
    if (kind >= 0 && kind < ELEMENT_KIND_COUNT) ++control.counts[kind];
}

void Element::handleTask(WalkTask task, WalkControl& control) {
    switch (task) {
    case WalkTask::Command:
        // The flag is only ever set here, never cleared, so one element that takes the command
        // keeps the answer true for the whole walk.
        if (control.command && command(*control.command)) control.handled = true;
        break;
    case WalkTask::FindText:
        if (control.searchStart == this) control.passedStart = true;
        break;
    default:
        break;
    }
}

// ---- tree operations -------------------------------------------------------------------------

bool Element::placePositionAtEdge(ElementPosition& position, bool atStart) {
    int n = childCount();
    // Covers both a leaf (-1) and a composite without children (0).
    if (n < 1) {
        position.setPosition(this, 0);
        return true;
    }
    for (int k = 0; k < n; ++k) {
        int i = atStart ? k : n - 1 - k;
        Element* child = childAt(i);
        // A wholly marked element uses its outermost child; otherwise the nearest marked child
        // from the chosen edge is taken. With child marks 0, 2, 1 in a partly marked element, the
        // start goes into child 1 and the end into child 2.
        if (child && (mark == 1 || child->mark != 0)) return child->placePositionAtEdge(position, atStart);
    }
    // Reached when no child qualified, as in an unmarked element. The position then sits on the
    // edge child itself instead of descending further.
    Element* edge = atStart ? firstChild() : lastChild();
    if (!edge) {
        position.setPosition(this, 0);
        return true;
    }
    position.setPosition(edge, 0);
    if (!atStart) return position.moveToEnd();
    return atStart;
}

bool Element::isPositionSelected(const ElementPosition& position) const {
    return position.heldElement() == this && mark == 1;
}

std::unique_ptr<Element> takeChild(Element& parent, Element* child) {
    const int index = child ? parent.indexOfChild(child) : -1;
    // The owning pointer is made only after the removal succeeded, so a child that refuses to
    // leave never has two owners.
    if (index < 0 || !parent.removeChildAt(index)) return nullptr;
    return std::unique_ptr<Element>(child);
}

void Element::createCaretPosition(CaretHandle& handle, bool byPath) {
    auto* caret = new ElementCaret(this, byPath);
    handle.put(caret);
    caret->toStart();
}

void Element::createCaretRange(CaretHandle& handle, bool markedOnly, bool byPath) {
    if (markedOnly && mark == 0) {
        handle.put(nullptr);
        return;
    }
    auto* range = new ElementCaretRange(this, byPath);
    handle.put(range);
    range->selectAll();
    // A wholly marked element keeps the full range; only a partly marked one is narrowed below.
    if (!markedOnly || mark != 2) return;
    int first = -1, last = -1;
    for (int i = 0, n = childCount(); i < n; ++i) {
        Element* child = childAt(i);
        if (!child || child->mark == 0) continue;
        if (first < 0) first = i;
        last = i;
    }
    if (first < 0) return;
    // A partly marked end child gets side 1, a wholly marked one side 0 at the start and 2 at the
    // end. Marks 0, 2, 1, 0 give a start at child 1 with side 1 and an end at child 2 with side 2.
    range->start().setChildSide(this, first, childAt(first)->mark == 2 ? 1 : 0);
    range->end().setChildSide(this, last, childAt(last)->mark == 2 ? 1 : 2);
}

Element* Element::splitAtCaret(const SingleCaret& caret) {
    // The end is tested first, so a caret that is at both the start and the end answers null.
    if (caret.isAtEnd()) return nullptr;
    if (caret.isAtStart()) return this;
    return splitAtIndex(caret.childIndex(true));
}

void Element::caretArrived() {
    ElementWindow* window = worksheetWindowOf(*this);
    if (window) window->setMenuBarId(window->menuBarId());
}

// ---- input text ------------------------------------------------------------------------------

void collectInputText(Element& element, KString& text) {
    // An element with its own input text answers for its whole subtree; its children are not
    // asked. inputTextLength and setCaretOffset descend by the same rule, which keeps offsets in
    // step with the collected text.
    if (ElementInputText* own = element.inputText()) {
        own->collectInputText(text);
        return;
    }
    for (int i = 0, n = element.childCount(); i < n; ++i)
        if (Element* child = element.childAt(i)) collectInputText(*child, text);
}

int inputTextLength(Element& element) {
    if (ElementInputText* own = element.inputText()) return own->inputTextLength();
    int sum = 0;
    for (int i = 0, n = element.childCount(); i < n; ++i)
        if (Element* child = element.childAt(i)) sum += inputTextLength(*child);
    return sum;
}

void setCaretOffset(Element& element, int offset) {
    if (ElementInputText* own = element.inputText()) {
        own->setCaretOffset(offset);
        return;
    }
    int sum = 0;
    for (int i = 0, n = element.childCount(); i < n; ++i) {
        Element* child = element.childAt(i);
        if (!child) continue;
        int length = inputTextLength(*child);
        // Finds the child whose text contains the offset, skipping empty ones. With lengths 3, 0,
        // 4, offset 5 becomes offset 2 in the third child, while offset 3 stays at the end of the
        // first. An offset of 0, or one past the total, matches no child and moves nothing.
        if (length != 0 && sum < offset && sum + length >= offset) {
            setCaretOffset(*child, offset - sum);
            return;
        }
        sum += length;
    }
}

Menu* ElementContextMenu::keptMenu(const Element& element) const {
    return ElementMenuCache::instance().menu(element.elementKind());
}

void ElementContextMenu::keepMenu(const Element& element, Menu* menu) {
    ElementMenuCache::instance().setMenu(element.elementKind(), menu);
}

// An ancestor that keeps this answer adds nothing to absoluteOrigin.
int Element::childOffset(const Element*, ElementPoint& out) const {
    out = {0, 0};
    return 0;
}

// ---- non-virtual -----------------------------------------------------------------------------

ElementDocument* Element::document() {
    if (documentCache_) return documentCache_;
    Element* root = this;
    while (Element* p = root->parent()) root = p;
    // A detached subtree has no section at its root and answers null. Nothing is cached then, so a
    // later call searches again once the subtree has been inserted.
    if (root == this || root->elementKind() != KIND_SECTION) return nullptr;
    documentCache_ = root->documentCache_;
    return documentCache_;
}

DocumentView* activeViewOf(Element& element) {
    ElementDocument* doc = element.document();
    return doc ? doc->activeView() : nullptr;
}

ElementWindow* worksheetWindowOf(Element& element) {
    ElementDocument* doc = element.document();
    return doc ? doc->activeWindow() : nullptr;
}

ViewCaret* activeCaretOf(Element& element) {
    ElementWindow* window = worksheetWindowOf(element);
    return window ? window->caret() : nullptr;
}

ElementPoint absoluteOrigin(const Element& element) {
    ElementPoint sum;
    const Element* step = &element;
    // Each ancestor is asked about the child the path came through, so step trails one level
    // behind p. An offset of (5, 10) in a parent that itself lies at (20, 30) gives (25, 40).
    for (Element* p = element.parent(); p; step = p, p = p->parent()) {
        ElementPoint o;
        p->childOffset(step, o);
        sum.x += o.x;
        sum.y += o.y;
    }
    return sum;
}

void markNeedsLayout(Element& element) {
    element.flags |= ELEMENT_NEEDS_LAYOUT;
    Element* step = &element;
    // The climb does not stop at an ancestor that is already flagged, because an override of
    // childNeedsLayout may need to hear about this particular child.
    for (Element* p = element.parent(); p; step = p, p = p->parent()) p->childNeedsLayout(step);
}

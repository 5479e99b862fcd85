// PlaceholderElement: the last caret stop of a worksheet, which makes groups and sections in
// front of itself when the user acts on it.
#include "document/exec/PlaceholderElement.h"

#include "document/edit/EditRecord.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/exec/ExecutionGroup.h"
#include "document/tree/ElementPosition.h"
#include "document/tree/ElementTree.h"
#include "document/tree/Selection.h"
#include "document/tree/ViewCaret.h"

// Acts as the empty line at which a worksheet grows: typing or Enter reuses an empty input just
// before it or inserts a new group there, and section commands insert a section beside it. Typed
// commands are then dispatched again through the caret, which by that time stands in the input, so
// the input handles them. Caret moves are left to the parent, and geometry comes from the
// element's own origin and size.
void PlaceholderLine::lineRect(ElementRect& out) const {
    ElementPoint o = owner ? absoluteOrigin(*owner) : ElementPoint{};
    out = {o.x, o.y, owner ? owner->width : 0, owner ? owner->height : 0};
}

void PlaceholderElement::measure(ElementExtent& out, int givenWidth) {
    (void)givenWidth;
    // The size does not depend on the given width, so clearing both flags completes the layout.
    flags &= ~(ELEMENT_NEEDS_LAYOUT | ELEMENT_CHILD_NEEDS_LAYOUT);
    out = {width, height};
}

void PlaceholderElement::positionAtPoint(TextPosition& position, int x, int y) {
    (void)x, (void)y;
    // A click here lands in the empty input before the placeholder when there is one, just as
    // typing would.
    if (Element* input = emptyInputBefore()) {
        position.setPosition(input, 0);
        input->locatePosition(position);
        return;
    }
    position.setPosition(this, 0);
    locatePosition(position);
}

// Answers the input only when the previous sibling is a group of exactly one paragraph holding
// exactly one empty, active input. A group that also has an output paragraph has two children and
// does not qualify.
Element* PlaceholderElement::emptyInputBefore() const {
    Element* p = parent();
    Element* group = p ? p->previousChild(this) : nullptr;
    if (!group || group->elementKind() != KIND_GROUP || group->childCount() != 1) return nullptr;
    Element* paragraph = group->firstChild();
    Element* input = paragraph && paragraph->childCount() == 1 ? paragraph->firstChild() : nullptr;
    return input && input->isActiveInput() && input->isEmpty() ? input : nullptr;
}

void PlaceholderElement::locatePosition(TextPosition& position) {
    ElementPoint o = absoluteOrigin(*this);
    int lineHeight = 0;
    // Without an active view or its metrics the caret keeps a height of 0 but is still marked
    // valid.
    if (DocumentView* view = activeViewOf(*this))
        if (const FontEntryMetrics* m = view->fontMetrics()) lineHeight = m->height;
    position.rect = {o.x, o.y, 2, lineHeight};
    position.ownCaret = false;
    position.hintA = 0;
    position.hintB = 0;
    position.valid = true;
}

bool PlaceholderElement::movePosition(TextPosition& position, int code, Element* child, int index) {
    (void)child, (void)index;
    Element* p = parent();
    return p ? p->movePosition(position, code, this, -1) : false;
}

ParagraphLine* PlaceholderElement::lineAtPosition(TextPosition& position) {
    (void)position;
    return &line_;
}

Element* PlaceholderElement::elementAtPoint(int x, int y, ElementPoint& origin) {
    (void)x, (void)y, (void)origin;
    return this;
}

void PlaceholderElement::caretArrived() {
    if (WindowBars* bars = barsOf(worksheetWindowOf(*this))) bars->showContextBar(kEmptyContextBar, this);
}

int PlaceholderElement::sectionDepth() const {
    int d = 0;
    // Stops before the root, which has no parent and is not counted: a placeholder inside two
    // nested sections gets 2, one directly under the root 0.
    for (Element* p = parent(); p && p->parent(); p = p->parent())
        if (p->elementKind() == KIND_SECTION) ++d;
    return d;
}

Element* PlaceholderElement::insertGroup(bool releaseHeldLayout) {
    auto* group = new ExecutionGroup(ExecutionGroup::WithInput{ParagraphElement::inputPrompt(document())});
    ElementDocument* doc = document();
    // Remembers whether the hold was really lifted here, so that it is put back exactly then, also
    // when the insertion fails.
    bool released = releaseHeldLayout && doc && doc->layoutHeld();
    if (released) doc->releaseLayout();
    bool inserted = insertSibling(*this, group, kInsertBefore);
    if (released) doc->holdLayout();
    // A group that was not inserted still belongs to this method.
    if (!inserted) {
        delete group;
        return nullptr;
    }
    ElementWindow* window = worksheetWindowOf(*this);
    ViewCaret* caret = window ? window->caret() : nullptr;
    Element* paragraph = group->firstChild();
    Element* input = paragraph ? paragraph->firstChild() : nullptr;
    if (caret && input) {
        caret->setPosition(input, 0);
        // For this kind of input the old marks are cleared and both ends of the selection move to
        // the caret, leaving an empty selection there.
        if (input->elementKind() == KIND_EXPRESSION_EDIT) {
            window->clearSelectionMarks();
            if (Selection* selection = window->selection()) {
                selection->anchor = *caret;
                selection->current = *caret;
            }
        }
    }
    return group;
}

void PlaceholderElement::insertSection(bool subsection) {
    int d = sectionDepth();
    SectionElement* section;
    bool inserted;
    // At depth 2 a plain section is made with 2 and goes after the placeholder, while a subsection
    // is made with 3 and goes before it. At depth 0 both are made with 1 and go before it.
    if (!subsection && d != 0) {
        section = new SectionElement(d);
        inserted = insertSibling(*this, section, kInsertAfter);
    } else {
        section = new SectionElement(d + 1);
        inserted = insertSibling(*this, section, kInsertBefore);
    }
    if (!inserted) {
        delete section;
        return;
    }
    Element* heading = section->firstChild();
    Element* first = heading ? heading->firstChild() : nullptr;
    if (ViewCaret* caret = activeCaretOf(*this); caret && first) caret->setPosition(first, 0);
}

bool PlaceholderElement::command(const EditCommand& command) {
    switch (command.action) {
    case EditAction::Enter:
    case EditAction::TypeText:
    case EditAction::TypeChar: {
        ViewCaret* caret = activeCaretOf(*this);
        if (Element* input = emptyInputBefore(); input && caret) {
            // The empty input just before is where the new group would stand: no second one.
            caret->setPosition(input, 0);
            // Enter is finished once the caret has moved; typed input still has to reach the
            // element the caret is now in.
            return command.action == EditAction::Enter || caret->dispatchCommand(command);
        }
        // Only TypeText lifts a held layout around the insertion.
        if (!insertGroup(command.action == EditAction::TypeText)) return false;
        if (command.action == EditAction::Enter) return true;
        caret = activeCaretOf(*this);
        return caret ? caret->dispatchCommand(command) : false;
    }
    case EditAction::InsertSubsection:
    case EditAction::InsertSection:
        insertSection(command.action == EditAction::InsertSubsection);
        return true;
    case EditAction::Idle: {
        Element* p = parent();
        // Acts only while nothing precedes the placeholder. The group inserted below then stands
        // in front, so the same command arriving here again stops at this test.
        if (!p || p->firstChild() != this) return false;
        {
            // The inner block ends the suspension before the command is passed on to the window.
            RecordingSuspension quiet;
            if (!insertGroup(false)) return false;
        }
        ElementWindow* window = worksheetWindowOf(*this);
        return window ? window->executeAction(command) : false;
    }
    default:
        return BlockElement::command(command);
    }
}

// The insert operations of a worksheet window: an element at the caret, an input, a text, the
// input toggle and a math result group.
#include "app/KInsertCommands.h"

#include <new>

#include "app/KCommandWindow.h"
#include "app/KScrolledDocWindow.h"
#include "document/elements/math/ExpressionEditElement.h"
#include "document/elements/math/MathElement.h"
#include "document/elements/sheet/KD_SpreadSheet.h"
#include "document/elements/text/InputTextElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/TextElement.h"
#include "document/exec/ExecutionGroup.h"
#include "document/exec/WorksheetDocument.h"
#include "document/tree/Element.h"
#include "document/tree/ElementTree.h"
#include "document/tree/ViewCaret.h"
#include "platform/gui/Application.h"
#include "util/messages.h"

bool KInsertCommands::insertInput(bool convertOnly) {
    ViewCaret* c = window().caret();
    Element* p = c ? c->element() : nullptr;
    if (!p) return false;
    if (p->elementKind() == KIND_PARAGRAPH && c->offset() == 0 && p->firstChild()) {
        p = p->firstChild();
        c->setPosition(p, 0);
    }
    const int kind = p->elementKind();
    if (kind == KIND_INPUT_TEXT) {
        auto* input = dynamic_cast<InputTextElement*>(p);
        if (!convertOnly) return true;
        if (input && input->text() && *input->text()) {
            showMessage("Templates cannot be used on textual Kelvo input.\nConvert to Standard Math form to use templates.");
            return false;
        }
    } else if (kind == KIND_EXPRESSION_EDIT && !convertOnly) {
        return true;
    }
    bool removeOld = false;
    Element* made = nullptr;
    if (p->traits().flowsInline && p->parent() && p->parent()->elementKind() == KIND_PARAGRAPH) {
        removeOld = p->childCount() == 0 && p->isEmpty();
        made = new ExpressionEditElement(0, nullptr);
    } else if (convertOnly) {
        made = new ExpressionEditElement(1, nullptr);
    } else {
        made = new InputTextElement(1, "");
    }
    // The new element goes in before the caret's element (after it when the caret stands at
    // its end); an empty element it stood in is destroyed by its parent.
    if (!insertAndPlace(made, kInsertBefore, made, 0)) {
        delete made;
        return false;
    }
    if (removeOld && p != made && p->parent()) p->parent()->destroyChild(p);
    if (made->traits().math) c->setPosition(made, 0);
    window().updateCaretState(false);
    return true;
}

bool KInsertCommands::insertText() {
    ViewCaret* c = window().caret();
    Element* old = c ? c->element() : nullptr;
    if (!old) return false;
    if (old->elementKind() == KIND_TEXT) return true;
    // Before the caret's element (after it when the caret stands at its end), after a math
    // input; an empty element the text takes the place of is destroyed by its parent.
    auto* text = new TextElement(-1, "");
    const int mode = old->elementKind() == KIND_EXPRESSION_EDIT ? kInsertAfter : kInsertBefore;
    if (!insertAndPlace(text, mode, text, 0)) {
        delete text;
        return false;
    }
    window().docWindow().grabFocus();
    if (old != text && old->traits().flowsInline && old->isEmpty() && old->parent()) old->parent()->destroyChild(old);
    return true;
}

bool KInsertCommands::toggleInput() {
    ViewCaret* c = window().caret();
    Element* e = c ? c->element() : nullptr;
    if (e && (e->isActiveInput() || e->elementKind() == KIND_EXPRESSION_EDIT)) return insertText();
    return insertInput(false);
}

bool KInsertCommands::insertMath() {
    return insertInNewGroup(new MathElement(nullptr, MathElement::kResultStyleIndex));
}

bool KInsertCommands::insertSpreadsheet() { return insertInNewGroup(makeSpreadsheetElement()); }

bool KInsertCommands::insertInNewGroup(Element* element) {
    window().clearMarks();
    auto* paragraph = new ParagraphElement(0, nullptr);
    paragraph->insertChild(element, nullptr, kInsertAfter);
    auto* group = new ExecutionGroup(paragraph);
    if (!insertElement(group, kInsertAfter, false)) {
        delete group;
        return false;
    }
    window().caret()->setPosition(element, 0);
    window().updateCaretState(false);
    return true;
}

// ---- the insert operations ---------------------------------------------------------------------

bool KInsertCommands::insertElement(Element* element, int mode, bool moveCaret) {
    ViewCaret* c = window().caret();
    Element* p = c ? c->element() : nullptr;
    window().clearMarks();
    if (!element) return false;
    if (!p) p = window().document()->root();
    if (!p) return false;
    Element* place = nullptr;
    Element* reference = nullptr;
    Element* inserted = element;
    if (element->traits().flowsInline) {
        place = p;
        if (p->traits().flowsInline) {
            // The caret's element split at the caret: the new element goes in front of the
            // second part, in front of the element when the caret is at its start, and behind
            // it when the caret is at its end (there is no second part).
            Element* after = p->splitAt(*c);
            place = p->parent();
            reference = p;
            if (after && after != p) {
                reference = after;   // in front of the part after the caret
                mode = kInsertBefore;
            } else if (!after) {
                mode = kInsertAfter;   // the caret at the end of the paragraph's last element
            }
        }
        if (!place) return false;
        if (place->elementKind() != KIND_PARAGRAPH) {
            // A group of its own, whose line has the prompt of every input line the program makes.
            auto* paragraph = new ParagraphElement(0, ExecutionGroup::sessionPrompt(window().document()));
            paragraph->insertChild(element, nullptr, kInsertAfter);
            auto* group = new ExecutionGroup(paragraph);
            inserted = group;
            Element* outer = place->parent();
            if (!outer || !outer->insertChild(group, place, kInsertAfter)) {
                // The element goes back to the caller, which keeps it when the insertion fails.
                (void)takeChild(*paragraph, element).release();
                delete group;
                return false;
            }
        } else if (!place->insertChild(element, reference, mode)) {
            return false;
        }
    } else {
        reference = p;
        Element* candidate = p->parent();
        while (candidate) {
            const int kind = candidate->elementKind();
            if (kind == KIND_SECTION &&
                (mode == kInsertAfter || candidate->firstChild() != reference || !candidate->parent()))
                break;
            if (element->elementKind() == KIND_PARAGRAPH && kind == KIND_GROUP) break;
            reference = candidate;
            candidate = candidate->parent();
        }
        if (!candidate) {
            candidate = window().document()->root();
            reference = nullptr;
        }
        if (!candidate || !candidate->insertChild(element, reference, mode)) return false;
    }
    if (moveCaret && c) {
        Element* stop = firstCaretStop(*inserted);
        c->setPosition(stop ? stop : inserted, 0);
    }
    return true;
}

bool KInsertCommands::insertAndPlace(Element* element, int mode, Element* caretTarget, int offset) {
    if (!insertElement(element, mode, false)) return false;
    if (ViewCaret* c = window().caret()) c->setPosition(caretTarget ? caretTarget : element, offset);
    return true;
}

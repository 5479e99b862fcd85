// The worksheet window's insert operations (input, text, the input toggle, math) and the
// context menu of an element.
//
// The context menu runs the chosen item inside the undo group "Popup Menu Command" and under the
// window's guard: an error in the item is reported, the group is closed on every path, and the
// next edit is an undo step of its own.
#include <new>

#include "app/KWorksheetWindow.h"
#include "document/edit/UndoHistory.h"
#include "document/elements/ExpressionEditElement.h"
#include "document/elements/InputTextElement.h"
#include "document/elements/MathElement.h"
#include "document/elements/ParagraphElement.h"
#include "document/elements/TextElement.h"
#include "document/exec/ExecutionGroup.h"
#include "document/exec/WorksheetDocument.h"
#include "document/tree/Element.h"
#include "document/tree/Selection.h"
#include "document/tree/ViewCaret.h"
#include "platform/gui/Application.h"
#include "platform/gui/Menu.h"
#include "platform/gui/Resource.h"
#include "util/errjump.h"
#include "util/messages.h"

// Adds input, text or math elements to the document and runs an element's context menu.
// insertInput and insertText return early when the caret already stands in the wanted kind;
// otherwise they build an element, hand it to insertAndPlace, delete it if that fails, and drop
// the empty inline element the caret came from. toggleInput chooses between these two by the
// caret's element, while insertMath always builds a new group.
bool KWorksheetWindow::insertInput(bool convertOnly) {
    ViewCaret* c = caret();
    Element* p = c ? c->element() : nullptr;
    if (!p) return false;
    // A caret at the very start of a paragraph with children moves into the first child, so the
    // tests below judge that child's kind and not the paragraph's.
    if (p->elementKind() == KIND_PARAGRAPH && c->offset() == 0 && p->firstChild()) {
        p = p->firstChild();
        c->setPosition(p, 0);
    }
    const int kind = p->elementKind();
    if (kind == KIND_INPUT_TEXT) {
        auto* input = dynamic_cast<InputTextElement*>(p);
        // Textual input already satisfies a plain request. With convertOnly, input holding text is
        // refused, and an empty one goes on to get an expression edit element.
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
    if (p->isInline() && p->parent() && p->parent()->elementKind() == KIND_PARAGRAPH) {
        // Only an element with neither children nor content is marked for removal, so nothing
        // typed is lost.
        removeOld = p->childCount() == 0 && p->isEmpty();
        made = new ExpressionEditElement(0, nullptr);
    } else if (convertOnly) {
        made = new ExpressionEditElement(1, nullptr);
    } else {
        made = new InputTextElement(1, "");
    }
    if (!insertAndPlace(made, kInsertAfter, made, 0)) {
        delete made;
        return false;
    }
    // Removal waits until the insertion has succeeded, so a failure leaves the old element in the
    // tree. It is unlinked before it is deleted.
    if (removeOld && p != made && p->parent()) {
        Element* parent = p->parent();
        parent->removeChild(p);
        delete p;
    }
    if (made->isMath()) c->setPosition(made, 0);
    updateCaretState(false);
    return true;
}

bool KWorksheetWindow::insertText() {
    ViewCaret* c = caret();
    Element* old = c ? c->element() : nullptr;
    if (!old) return false;
    if (old->elementKind() == KIND_TEXT) return true;
    auto* text = new TextElement(-1, "");
    if (!insertAndPlace(text, kInsertAfter, text, 0)) {
        delete text;
        return false;
    }
    grabFocus();
    if (old != text && old->isInline() && old->isEmpty() && old->parent()) {
        Element* parent = old->parent();
        parent->removeChild(old);
        delete old;
    }
    return true;
}

bool KWorksheetWindow::toggleInput() {
    ViewCaret* c = caret();
    Element* e = c ? c->element() : nullptr;
    // Active input and expression edits switch to text; everything else, a missing caret included,
    // goes to insertInput, which returns false without a caret element.
    if (e && (e->isActiveInput() || e->elementKind() == KIND_EXPRESSION_EDIT)) return insertText();
    return insertInput(false);
}

bool KWorksheetWindow::insertMath() {
    clearMarks();
    auto* math = new MathElement(nullptr, MathElement::kResultStyleIndex);
    auto* paragraph = new ParagraphElement(0, nullptr);
    paragraph->insertChild(math, nullptr, kInsertAfter);
    auto* group = new ExecutionGroup(paragraph);
    // The math element sits in a paragraph inside the new group, and the group goes in as one
    // piece; the math pointer is kept to place the caret afterwards.
    if (!insertElement(group, kInsertAfter, false)) {
        delete group;
        return false;
    }
    caret()->setPosition(math, 0);
    updateCaretState(false);
    return true;
}

// ---- the context menu ------------------------------------------------------------------------------

bool KWorksheetWindow::contextMenu(const MouseEvent& e, Element* element, ElementPoint point) {
    if (isReadOnly() || !element || !document_) return false;
    Menu* menu = element->cachedContextMenu();
    if (!menu) {
        const int id = element->contextId();
        if (id == 0) return false;
        try {
            menu = new PopupMenu(ResId(id));
        } catch (const std::exception&) {
            return false;
        }
        // Cached only after a successful load, so a failed one is tried again at the next request.
        element->setCachedContextMenu(menu);
    }
    auto* popup = dynamic_cast<PopupMenu*>(menu);
    if (!popup) return false;
    inPopup_ = true;
    element->contextMenu(menu, point.y);
    const int chosen = popup->execute(this, e.getPosPixel());
    // Zero means nothing was chosen: no undo group is opened, yet the method still returns true.
    if (chosen != 0) {
        Window::update();
        if (Selection* s = selection()) s->clear();
        selecting_ = false;
        // PopupNoUndo leaves history null, which skips both the opening and the closing of the
        // group.
        UndoHistory* history = chosen != commandValue(CommandId::PopupNoUndo) ? document_->undoHistory() : nullptr;
        if (history) history->beginGroup("Popup Menu Command", caret(), false);
        guardedHandler("Popup Menu Command", [&] {
            // The element is offered the entry first; the window runs it only when the element
            // declines.
            if (!element->runContextMenuEntry(chosen)) window_command(chosen);
        });
        if (history) history->endUndoGroup(caret());
    }
    inPopup_ = false;
    return true;
}

// ViewCaret: hide counter, moves, scrolling into view and command dispatch.
#include "document/tree/ViewCaret.h"

#include "document/tree/Element.h"
#include <algorithm>

#include "document/tree/CaretPosition.h"
#include "document/tree/ElementTree.h"
#include "document/tree/ParagraphLine.h"

ViewCaret::ViewCaret(ElementDocument* document, ElementWindow* window)
    : TextPosition(document), window_(window) {
    if (window_) cursor_.reset(window_->createCursor());
}

ViewCaret::~ViewCaret() {
    if (cursor_) cursor_->hide();
}

void ViewCaret::hide() {
    if (!busy) {
        if (hideCount_ == 0 && element_ && ownCaret) {
            if (ownDrawn) {
                element_->drawCaret(*this, 1);
                ownDrawn = false;
                busy = true;
                if (window_) window_->update();
                busy = false;
            }
        } else if (hideCount_ >= 0 && cursor_) {
            cursor_->hide();
        }
    }
    ++hideCount_;
}

void ViewCaret::hideAndForgetOwnCaret() {
    ++hideCount_;
    if (!busy) {
        if (ownDrawn) ownDrawn = false;
        else if (cursor_) cursor_->hide();
    }
}

void ViewCaret::show() {
    if (hideCount_ > 0) --hideCount_;
    if (busy || hideCount_ != 0 || !window_ || !window_->allowsCaret()) return;
    Element* e = element();
    if (!e) return;
    const ElementRect& r = rectangle();
    if (!ownCaret) {
        if (!cursor_) return;
        cursor_->setSize(r.width, r.height);
        DocumentView* view = window_->view();
        ElementPoint p = view ? view->geometry().documentToWindowXY16(r.x, r.y) : ElementPoint{r.x, r.y};
        cursor_->setPos(p.x, p.y);
        cursor_->show();
    } else if (!ownDrawn) {
        window_->update();
        e->drawCaret(*this, 0);
        ownDrawn = true;
    }
}

void ViewCaret::moveBy(int code) {
    bool handled = document_ && document_->moveCaret(*this, code);
    if (!handled) {
        // Commands run by the moves may remove elements; deletions wait until the move returned.
        ElementOperationScope scope;
        Element* e = element();
        if (!e) return;
        switch (code) {
        case MOVE_TO_PARENT: {
            Element* p = e->parent();
            if (p && p->parent()) setPosition(p, 0);
            else moveBy(MOVE_DOCUMENT_START);
            break;
        }
        case MOVE_NOWHERE:
            break;
        case MOVE_NEXT_INPUT:
        case MOVE_PREVIOUS_INPUT:
            if (!e->movePosition(*this, code, nullptr, -1)) {
                Element* target = nextActiveInput(*e, code == MOVE_PREVIOUS_INPUT);
                if (target) setPosition(target, 0);
                else if (window_) window_->beep();
            }
            break;
        default:
            e->movePosition(*this, code, nullptr, -1);
            break;
        }
    }
    switch (code) {
    case MOVE_LEFT: case MOVE_WORD_LEFT: case MOVE_RIGHT: case MOVE_WORD_RIGHT:
    case MOVE_LINE_START: case MOVE_LINE_END: case MOVE_BACK_FOR_DELETE:
        column = rectangle().x;
        break;
    default:
        break;
    }
}

void ViewCaret::moveByAndShow(int code) {
    hide();
    moveBy(code);
    scrollIntoView(false);
    notifyElement();
    show();
}

void ViewCaret::moveToPoint(int x, int y) {
    hide();
    setFromPoint(x, y, true);
    notifyElement();
    show();
}

void ViewCaret::scrollIntoView(bool centre) {
    if (!window_) return;
    ElementRect r = rectangle();
    if (ParagraphLine* l = line()) {
        ElementRect lr;
        l->lineRect(lr);
        r.y = lr.y;
        r.height = lr.height;
    }
    Element* e = element();
    if (e && enclosingCollapsedSection(*e)) expandAncestors(*e);
    // The caret's rectangle is in document coordinates already, as the window takes it: it
    // is not moved by the view's scroll offset (that would send the view to the caret's
    // document row taken as a window row, far from the caret in a scrolled worksheet).
    DocumentView* view = window_->view();
    // A margin of 4 pixels on every side keeps the caret off the window's edge.
    r.x -= 4;
    r.y -= 4;
    r.width += 8;
    r.height += 8;
    if (window_->isRectVisible(r)) return;
    if (centre && view) {
        int half = view->geometry().availableHeight() / 2;
        r.y -= half;
        r.height += 2 * half;
    }
    window_->scrollIntoView(r);
}

void ViewCaret::notifyElement() {
    Element* e = element();
    if (!e) return;
    ElementDocument* doc = e->document();
    if (doc && doc->activeWindow()) e->caretArrived();
}

void ViewCaret::refreshWindow() {
    busy = false;
    if (window_) window_->update();
}

bool ViewCaret::dispatchCommand(const EditCommand& command) {
    // An element may remove itself in its own command (a section's Delete): its deletion waits
    // until this dispatch has returned, and the caret has already left it by then.
    ElementOperationScope scope;
    for (Element* e = element(); e; e = e->parent())
        if (e->command(command)) return true;
    return false;
}

bool ViewCaret::captureCaret(CaretHandle& handle, bool byPath) {
    bool result = TextPosition::captureCaret(handle, byPath);
    if (SingleCaret* caret = handle.single()) caret->isViewCaret = true;
    return result;
}

void ViewCaret::restoreFromCaret(CaretHandle& handle) {
    hide();
    TextPosition::restoreFromCaret(handle);
    valid = false;
    if (!busy) {
        scrollIntoView(false);
        notifyElement();
    }
    show();
}

// The worksheet window's input: keys with their movement table, the mouse with selection
// tracking and the auto-scroll step, and drag and drop with the shared drag record.
//
// Keys move the caret by the moves of kMovementKeys (CaretMove); Shift extends the selection
// from an anchor set at the first extended move; without Shift, or with Tab, the selection is
// cleared first.  Shift+Tab moves to the previous input.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <new>

#include "app/KEditorPart.h"
#include "app/KFrameAdaptor.h"
#include "app/KMainFrame.h"
#include "app/KMenuKeys.h"
#include "app/KWorksheetApp.h"
#include "app/KWorksheetWindow.h"

#include "document/elements/text/InlineElement.h"
#include "document/elements/object/ObjectElement.h"
#include "document/edit/UndoHistory.h"
#include "document/exec/WorksheetDocument.h"
#include "document/tree/Element.h"
#include "document/tree/Selection.h"
#include "document/tree/ViewCaret.h"
#include "document/views/WindowView.h"
#include "platform/gui/Application.h"
#include "util/errjump.h"
#include "util/messages.h"

int KWorksheetWindow::injectedDropError = 0;

namespace {

struct MovementKey {
    uint16_t key;
    bool ctrl;
    int movement;
};

constexpr MovementKey kMovementKeys[] = {
    {KEY_LEFT, false, MOVE_LEFT},         {KEY_LEFT, true, MOVE_WORD_LEFT},
    {KEY_RIGHT, false, MOVE_RIGHT},       {KEY_RIGHT, true, MOVE_WORD_RIGHT},
    {KEY_UP, false, MOVE_UP},             {KEY_DOWN, false, MOVE_DOWN},
    {KEY_PAGEUP, false, MOVE_PAGE_UP},    {KEY_PAGEDOWN, false, MOVE_PAGE_DOWN},
    {KEY_HOME, false, MOVE_LINE_START},   {KEY_END, false, MOVE_LINE_END},
    {KEY_HOME, true, MOVE_DOCUMENT_START}, {KEY_END, true, MOVE_DOCUMENT_END},
    {KEY_UP, true, MOVE_TO_PARENT},       {KEY_DOWN, true, MOVE_NOWHERE},
    {KEY_TAB, false, MOVE_NEXT_INPUT},    {KEY_TAB, true, MOVE_NEXT_INPUT},
};

int movementOf(const KeyEvent& e) {
    for (const MovementKey& k : kMovementKeys)
        if (k.key == e.getCode() && k.ctrl == e.isMod1()) return k.movement;
    return -1;
}

// The application's drag-scroll timer and the window it works for.
KWorksheetWindow* gDragWindow = nullptr;

class DragScrollTimer : public Timer {
public:
    void Timeout() override {
        if (gDragWindow) gDragWindow->dragScrollStep();
    }
};

DragScrollTimer& dragScrollTimer() {
    static DragScrollTimer timer;
    return timer;
}

}  // namespace

KWorksheetWindow* KWorksheetWindow::dragWindow() { return gDragWindow; }

KWorksheetWindow::DragRecord& KWorksheetWindow::dragRecord() {
    static DragRecord record;
    return record;
}

ElementPoint KWorksheetWindow::documentPoint(Point windowPoint) const {
    // A document point is 32-bit: a GUI Point holds only 16 bits and would pin every point
    // below 32,767 pixels of a long worksheet to that row.
    ElementPoint out{static_cast<int>(windowPoint.x), static_cast<int>(windowPoint.y)};
    if (view()) view()->windowToDocument({out.x, out.y}, out);
    return out;
}

// ---- keys ---------------------------------------------------------------------------------------

void KWorksheetWindow::moveCaretByKey(int movement, bool shift, bool tab) {
    ViewCaret* c = caret();
    Selection* s = selection();
    Element* root = document_->root();
    if (!shift || tab) {
        if (root && root->mark != 0) clearMarks();
        selecting_ = false;
    } else if (!selecting_) {
        s->setAnchor(*c);
        selecting_ = true;
    }
    // Page Up and Page Down scroll the view by a page and the caret goes along.
    if (movement == MOVE_PAGE_UP || movement == MOVE_PAGE_DOWN) {
        const long page = canvasSize().height;
        scrollBy(0, movement == MOVE_PAGE_UP ? -page : page);
    }
    if (movement == MOVE_DOCUMENT_START) scrollTo({0, 0}, false);
    if (movement == MOVE_DOCUMENT_END) scrollTo({0, docHeight}, true);
    if (movement == MOVE_NEXT_INPUT && shift) movement = MOVE_PREVIOUS_INPUT;
    c->moveByAndShow(movement);
    if (movement == MOVE_LINE_START) scrollBy(scrollX, 0);
    if (shift && !tab) {
        s->extendTo(*c);
        invalidate();
    }
    updateCaretState(true);
}

void KWorksheetWindow::keyInput(const KeyEvent& e) {
    guardedHandler("key", [&] {
        if (adaptor && adaptor->isMinimized()) return;
        if (tracking_) {
            Sound::beep();
            return;
        }
        if (e.getFunction() != KEYFUNC_DONTKNOW) {
            // A standard key of a menu command runs that command, as its menu item does.
            KWorksheetApp* app = worksheetApp();
            if (app && app->frame) runMenuKey(*app->frame, e.getFunction());
            else KDocWindow::keyInput(e);
            return;
        }
        if (!document_ || !caret()) return;
        const bool busy = computing_ || document_->computing();
        if (e.getCode() == KEY_BREAK || (e.getCode() == KEY_ESCAPE && busy)) {
            // Ctrl+Break, Pause and, during a computation, Escape interrupt it as the tool
            // bar's Interrupt does (the kernel's answer shows the same warning).
            command(CommandId::Interrupt);
            return;
        }
        ViewCaret* c = caret();
        Element* root = document_->root();
        const uint16_t code = e.getCode();
        const int movement = movementOf(e);
        if (movement >= 0 && !computing_) {
            const bool marked = root && root->mark != 0;
            if (marked && !e.isShift() && (code == KEY_LEFT || code == KEY_RIGHT)) {
                // Collapse the selection to its start (Left) or end (Right).
                Selection* s = selection();
                const bool toStart = code == KEY_LEFT;
                TextPosition& end = (toStart == s->anchorFirst) ? s->anchor : s->current;
                Element* at = end.element();
                const int offset = end.offset();
                clearMarks();
                if (at) {
                    c->hide();
                    c->setPosition(at, offset);
                    c->invalidate();
                    c->show();
                }
                return;
            }
            if (code == KEY_TAB) {
                if (Element* element = c->element(); element && element->command(EditCommand(EditAction::TypeChar, "\t", ActionFlag{e.isShift()})))
                    return;
            }
            moveCaretByKey(movement, e.isShift(), code == KEY_TAB);
            return;
        }
        DeleteRequest request;
        switch (code) {
        case KEY_RETURN:
            if (e.isShift()) {
                executeAction(EditAction::TypeChar, "\n");
            } else if (e.isMod1()) {
                executeAction(EditAction::Split);
            } else {
                executeAction(EditAction::Enter);
            }
            return;
        case KEY_ESCAPE: clearMarks(); return;
        case KEY_BACKSPACE:
            request.backward = true;
            executeAction(EditCommand::deleting(request));
            return;
        case KEY_DELETE:
            executeAction(EditCommand::deleting(request));
            return;
        default: break;
        }
        if (e.isMod1() && code == KEY_A + ('H' - 'A')) {
            request.backward = true;
            executeAction(EditCommand::deleting(request));
            return;
        }
        if (e.isMod1() && code == KEY_A + ('L' - 'A')) {
            invalidate();
            return;
        }
        const char ch = static_cast<char>(e.getCharCode());
        const bool altAlone = e.isMod2() && !e.isMod1();
        if (ch != 0 && !altAlone && static_cast<unsigned char>(ch) >= 32) {
            executeAction(EditAction::TypeChar, std::string_view(&ch, 1));
            return;
        }
        KDocWindow::keyInput(e);
    });
}

void KWorksheetWindow::requestHelp() {
    guardedHandler("key", [&] {
        if (KWorksheetApp* app = worksheetApp(); app && app->frame) runMenuKey(*app->frame, KEYFUNC_HELPCONTENTS);
    });
}

bool KWorksheetWindow::zoomStep(int steps) {
    const int next = std::clamp(zoomCommand_ + steps, int(itemOf(CommandId::ZoomFirst)), int(itemOf(CommandId::ZoomLast)));
    if (next == zoomCommand_) return false;
    return command(commandOfItem(next));
}

// ---- mouse ----------------------------------------------------------------------------------------

void KWorksheetWindow::mouseWheel(const WheelEvent& e) {
    guardedHandler("mouse", [&] {
        if (!e.isMod1()) {
            KScrolledDocWindow::mouseWheel(e);
            return;
        }
        // Ctrl+wheel zooms by one Zoom Factor step a notch (away from the user: larger).
        zoomTurn_ += e.getDeltaY();
        const int notches = zoomTurn_ / kWheelNotch;
        zoomTurn_ -= notches * kWheelNotch;
        if (notches != 0) zoomStep(notches);
    });
}

void KWorksheetWindow::startSelectionTracking() {
    tracking_ = true;
    selecting_ = true;
    captureMouse();
    gDragWindow = this;
    dragScrollTimer().setRepeat(true);
    dragScrollTimer().setTimeout(kDragScrollMs);
    dragScrollTimer().start();
}

void KWorksheetWindow::stopTracking() {
    if (gDragWindow == this) {
        dragScrollTimer().stop();
        gDragWindow = nullptr;
    }
    if (tracking_) releaseMouse();
    tracking_ = false;
}

void KWorksheetWindow::mouseButtonDown(const MouseEvent& e) {
    guardedHandler("mouse", [&] {
        if (captured_ || !document_ || !caret()) return;
        if (!hasFocus()) {
            if (adaptor) adaptor->toTop();
            grabFocus();
            if (e.getClicks() == 1) Window::update();
        }
        ViewCaret* c = caret();
        Selection* s = selection();
        Element* root = document_->root();
        const ElementPoint dp = documentPoint(e.getPosPixel());
        const int x = dp.x, y = dp.y;
        lastMouse_ = e.getPosPixel();
        if (e.isLeft()) {
            if (e.isShift()) {
                if (!selecting_) s->setAnchor(*c);
                c->moveToPoint(x, y);
                s->extendTo(*c);
                selecting_ = true;
                updateCaretState(false);
                invalidate();
                startSelectionTracking();
                return;
            }
            const bool marked = root && root->mark != 0;
            if (marked && e.getClicks() == 1 && !document_->isPointOutsideSelection(x, y)) {
                // A press on the marked selection drags it; a drag that did nothing (or whose
                // copy failed) goes on as a plain click.
                if (startDrag(e)) return;
                if (!document_ || !caret()) return;
                clearMarks();
            } else if (marked && !e.isMod1()) {
                clearMarks();
            }
        }
        // Where the caret stood: an element that takes the press and keeps no caret inside
        // (a hyperlink) gives it back.
        Element* caretBefore = c->heldElement();
        const int offsetBefore = c->offset();
        if (e.getClicks() == 1 || e.getClicks() > 3) c->moveToPoint(x, y);
        ElementPoint origin;
        Element* hit = document_->elementAtPoint(x, y, origin);
        const ElementMouseEvent me{x - origin.x, y - origin.y, e.getClicks(), e.getButtons(), e.isShift(), e.isMod1()};
        bool taken = false;
        if (hit && e.isRight()) {
            contextMenu(e, hit, {me.x, me.y});
            return;
        }
        // The middle button rebuilds a plot at the orientation it was turned to.
        if (hit && e.isMiddle() && hit->isPlot()) {
            hit->mouseDown(me);
            return;
        }
        if (hit && e.isLeft()) {
            // A press on the object whose frame the caret showed may be on one of its handles:
            // the object sees it with the caret still on it, and the caret moves only when the
            // object declines the press.
            const bool framed = hit == caretBefore && c->heldElement() != hit && dynamic_cast<ObjectElement*>(hit);
            if (framed) c->setPosition(caretBefore, offsetBefore);
            taken = hit->mouseDown(me);
            if (framed && !taken) c->moveToPoint(x, y);
            auto* inlineHit = dynamic_cast<InlineElement*>(hit);
            if (taken && caretBefore && c->heldElement() == hit && inlineHit && !inlineHit->acceptsInnerCaret() &&
                hit->isText())
                c->setPosition(caretBefore, offsetBefore);
            if (!taken && e.getClicks() == 2) {
                // A double click selects the element under the point.
                Element* target = hit;
                if (Element* p = hit->parent(); hit->isInline() && !p) target = hit;
                s->setAnchor(*c);
                c->setPosition(target, 0);
                s->setAnchor(*c);
                c->moveBy(MOVE_LINE_END);
                s->extendTo(*c);
                target->markSubtree(1);
                target->setAncestorsMark(2);
                selecting_ = true;
                updateCaretState(false);
                invalidate();
                return;
            }
        }
        if (!taken && e.isLeft() && e.getClicks() == 1) {
            s->setAnchor(*c);
            startSelectionTracking();
        } else if (taken && hit && hit->isMath() && e.isLeft() && e.getClicks() == 1) {
            // A math element put both selection ends on the node it selected; a drag from
            // there widens the selection inside the expression.
            startSelectionTracking();
        }
    });
}

void KWorksheetWindow::mouseMove(const MouseEvent& e) {
    guardedHandler("mouse", [&] {
        if (!document_ || !caret()) return;
        if (captured_ && !(selecting_ && tracking_)) {
            // An element that took the press (an object being resized) follows the mouse.
            const ElementPoint dp = documentPoint(e.getPosPixel());
            ElementPoint origin;
            captured_->getAbsoluteOrigin(origin);
            captured_->mouseDrag({dp.x - origin.x, dp.y - origin.y, 1, e.getButtons(), e.isShift(), e.isMod1()});
            return;
        }
        if (!selecting_ || !tracking_) {
            hoverAt(e);
            return;
        }
        const Point p = e.getPosPixel();
        if (p == lastMouse_) return;
        lastMouse_ = p;
        const Size canvas = canvasSize();
        const Point clamped(std::clamp<long>(p.x, 0, std::max<long>(canvas.width - 1, 0)),
                            std::clamp<long>(p.y, 0, std::max<long>(canvas.height - 1, 0)));
        const ElementPoint dp = documentPoint(clamped);
        ViewCaret* c = caret();
        c->moveToPoint(dp.x, dp.y);
        selection()->extendTo(*c);
        updateCaretState(false);
        invalidate();
        if (captured_) {
            ElementPoint origin;
            captured_->getAbsoluteOrigin(origin);
            captured_->mouseDrag({dp.x - origin.x, dp.y - origin.y, 1, 1});
        }
    });
}

void KWorksheetWindow::hoverAt(const MouseEvent& e) {
    // The element under the pointer may show a pointer of its own (a link's hand); moving off
    // it gives the window its own pointer back.
    const ElementPoint dp = documentPoint(e.getPosPixel());
    ElementPoint origin;
    Element* hit = captured_ ? nullptr : document_->elementAtPoint(dp.x, dp.y, origin);
    pointerAsked_ = false;
    if (hit) hit->mouseMove({dp.x - origin.x, dp.y - origin.y, 0, e.getButtons(), e.isShift(), e.isMod1()});
    if (pointerAsked_) {
        elementPointer_ = true;
    } else if (elementPointer_) {
        elementPointer_ = false;
        Window::setPointer(Pointer());
    }
}

void KWorksheetWindow::mouseButtonUp(const MouseEvent& e) {
    guardedHandler("mouse", [&] {
        if (captured_) {
            const ElementPoint dp = documentPoint(e.getPosPixel());
            ElementPoint origin;
            captured_->getAbsoluteOrigin(origin);
            Element* held = captured_;
            held->mouseUp({dp.x - origin.x, dp.y - origin.y, e.getClicks(), e.getButtons(), e.isShift(), e.isMod1()});
        }
        if (tracking_) stopTracking();
        updateCaretState(true);
    });
}

void KWorksheetWindow::dragScrollStep() {
    guardedHandler("mouse", [&] {
        if (!tracking_) return;
        const Size canvas = canvasSize();
        long dx = 0, dy = 0;
        if (lastMouse_.x < 0) dx = lastMouse_.x;
        else if (lastMouse_.x >= canvas.width) dx = lastMouse_.x - canvas.width + 1;
        if (lastMouse_.y < 0) dy = lastMouse_.y;
        else if (lastMouse_.y >= canvas.height) dy = lastMouse_.y - canvas.height + 1;
        if (dx != 0 || dy != 0) scrollBy(dx, dy);
        const Point replay = lastMouse_;
        lastMouse_ = Point(replay.x + 1, replay.y);   // so the replay is not a move to the same point
        mouseMove(MouseEvent(replay, 1, MOUSE_LEFT, 0));
    });
}

// ---- drag and drop ------------------------------------------------------------------------------

bool KWorksheetWindow::queryDrop(const MouseEvent& e) {
    bool ok = false;
    guardedHandler("drop", [&] {
        if (!hasFocus() && adaptor) adaptor->toTop();
        const DragRecord& drag = dragRecord();
        if (!drag.fragment || isReadOnly() || !document_) return;
        const ElementPoint dp = documentPoint(e.getPosPixel());
        ElementPoint origin;
        Element* hit = document_->elementAtPoint(dp.x, dp.y, origin);
        if (hit && !hit->takeFragment(drag.fragment.get())) return;
        if (!document_->isPointOutsideSelection(dp.x, dp.y)) return;
        ok = true;
    });
    return ok;
}

bool KWorksheetWindow::drop(const MouseEvent& e) {
    return dropAt(e.getPosPixel(), e.getClicks() == DROP_COPY);
}

bool KWorksheetWindow::dropAt(Point windowPoint, bool copy) {
    DragRecord& drag = dragRecord();
    if (!drag.fragment || !document_) return false;
    const ElementPoint dp = documentPoint(windowPoint);
    const int x = dp.x, y = dp.y;
    if (!document_->isPointOutsideSelection(x, y)) return true;
    drag.target = this;
    KWorksheetWindow* source = drag.source ? drag.source : this;
    UndoHistory* sourceHistory = source->document_->undoHistory();
    UndoHistory* targetHistory = document_->undoHistory();
    const bool twoDocuments = source->document_ != document_;
    const int sourceBefore = sourceHistory->cursor();
    const int targetBefore = targetHistory->cursor();
    sourceHistory->beginGroup("Drag and Drop", source->caret(), false);
    if (twoDocuments) {
        targetHistory->beginGroup("Drag and Drop", caret(), false);
        sourceHistory->linkGroups(source->elementWindow(), elementWindow(), targetHistory);
    }
    bool ok = false;
    try {
        ErrorGuard guard;
        TextPosition at(document_);
        at.setFromPoint(x, y, false);
        DeleteRequest request;
        request.position = &at;
        if (!copy) source->executeAction(EditCommand::deleting(request));
        else source->clearMarks();
        ViewCaret* c = caret();
        if (Element* e = at.element()) c->setPosition(e, at.offset());
        if (!request.movedByElement) {
            if (injectedDropError != 0) {
                const int which = injectedDropError;
                injectedDropError = 0;
                if (which == 1) raiseRecord(&outOfMemoryRecord);
                raiseError(nullptr);
            }
            insertFragment(*drag.fragment);
            invalidate();
        }
        ok = true;
    } catch (const ErrorJump&) {
        reportOutOfMemory("drop");
    } catch (const std::bad_alloc&) {
        reportOutOfMemory("drop");
    }
    if (twoDocuments) targetHistory->endUndoGroup(caret());
    sourceHistory->endUndoGroup(source->caret());
    if (!ok) {
        // What the move already did is taken back: both documents are as before.
        if (twoDocuments && targetHistory->cursor() != targetBefore) targetHistory->undo(caret());
        if (sourceHistory->cursor() != sourceBefore) sourceHistory->undo(source->caret());
    }
    document_->relayout();
    updateExtent();
    invalidate();
    if (twoDocuments) {
        source->document_->relayout();
        source->updateExtent();
        source->invalidate();
    }
    return ok;
}

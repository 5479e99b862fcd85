// KWindowMouse: the worksheet window's mouse with selection tracking and the auto-scroll step,
// and an element's context menu.
#include "app/KWindowMouse.h"

#include <algorithm>
#include <exception>

#include "app/KFrameAdaptor.h"
#include "app/KScrolledDocWindow.h"
#include "app/KWindowCommands.h"
#include "app/KWindowHost.h"
#include "app/KWindowLayout.h"
#include "app/KWindowTransfer.h"
#include "app/guarded_handler.h"
#include "document/edit/UndoHistory.h"
#include "document/elements/object/ObjectElement.h"
#include "document/elements/text/InlineElement.h"
#include "document/exec/WorksheetDocument.h"
#include "document/tree/Element.h"
#include "document/tree/ElementMarks.h"
#include "document/tree/Selection.h"
#include "document/tree/ViewCaret.h"
#include "document/views/WindowView.h"
#include "platform/gui/Application.h"
#include "platform/gui/Menu.h"
#include "platform/gui/Resource.h"

namespace {

// The application's drag-scroll timer and the mouse part of the window it works for.
KWindowMouse* gDragMouse = nullptr;

class DragScrollTimer : public Timer {
public:
    void Timeout() override {
        if (gDragMouse) gDragMouse->dragScrollStep();
    }
};

DragScrollTimer& dragScrollTimer() {
    static DragScrollTimer timer;
    return timer;
}

}  // namespace

KScrolledDocWindow* KWindowMouse::dragWindow() {
    return gDragMouse ? &gDragMouse->w_.docWindow() : nullptr;
}

ElementPoint KWindowMouse::documentPoint(Point windowPoint) const {
    return w_.layout().documentPoint(windowPoint);
}

void KWindowMouse::startSelectionTracking() {
    tracking_ = true;
    selecting_ = true;
    w_.docWindow().captureMouse();
    gDragMouse = this;
    dragScrollTimer().setRepeat(true);
    dragScrollTimer().setTimeout(kDragScrollMs);
    dragScrollTimer().start();
}

void KWindowMouse::stopTracking() {
    if (gDragMouse == this) {
        dragScrollTimer().stop();
        gDragMouse = nullptr;
    }
    if (tracking_) w_.docWindow().releaseMouse();
    tracking_ = false;
}

void KWindowMouse::buttonDown(const MouseEvent& e) {
    guardedHandler("mouse", [&] {
        if (captured_ || !w_.document() || !w_.caret()) return;
        if (!w_.docWindow().hasFocus()) {
            if (w_.docWindow().adaptor) w_.docWindow().adaptor->toTop();
            w_.docWindow().grabFocus();
            if (e.getClicks() == 1) w_.docWindow().Window::update();
        }
        ViewCaret* c = w_.caret();
        Selection* s = w_.selection();
        Element* root = w_.document()->root();
        const ElementPoint dp = documentPoint(e.getPosPixel());
        const int x = dp.x, y = dp.y;
        lastMouse_ = e.getPosPixel();
        if (e.isLeft()) {
            if (e.isShift()) {
                if (!selecting_) s->setAnchor(*c);
                c->moveToPoint(x, y);
                s->extendTo(*c);
                // A selection widened inside one math element selects its nodes without telling
                // the element: it is told here, as a plain click on it tells it, so that its
                // bar's field shows the widened selection.
                if (Element* held = s->current.heldElement();
                    held && held->traits().math && s->anchor.heldElement() == held)
                    held->caretArrived();
                selecting_ = true;
                w_.updateCaretState(false);
                w_.docWindow().invalidate();
                startSelectionTracking();
                return;
            }
            const bool marked = root && root->mark != 0;
            if (marked && e.getClicks() == 1 && !w_.document()->selection().isPointOutsideSelection(x, y)) {
                // A press on the marked selection drags it; a drag that did nothing (or whose
                // copy failed) goes on as a plain click.
                if (w_.transfer().startDrag(e)) return;
                if (!w_.document() || !w_.caret()) return;
                w_.clearMarks();
            } else if (marked && !e.isMod1()) {
                w_.clearMarks();
            }
        }
        // Where the caret stood: an element that takes the press and keeps no caret inside
        // (a hyperlink) gives it back.
        Element* caretBefore = c->heldElement();
        const int offsetBefore = c->offset();
        if (e.getClicks() == 1 || e.getClicks() > 3) c->moveToPoint(x, y);
        ElementPoint origin;
        Element* hit = w_.document()->elementAtPoint(x, y, origin);
        const ElementMouseEvent me{x - origin.x, y - origin.y, e.getClicks(), e.getButtons(), e.isShift(), e.isMod1()};
        bool taken = false;
        if (hit && e.isRight()) {
            contextMenu(e, hit, {me.x, me.y});
            return;
        }
        // The middle button rebuilds a plot at the orientation it was turned to.
        if (hit && e.isMiddle() && hit->traits().plot) {
            hit->mouseEvent(ElementMouseAction::Down, me);
            return;
        }
        if (hit && e.isLeft()) {
            // A press on the object whose frame the caret showed may be on one of its handles:
            // the object sees it with the caret still on it, and the caret moves only when the
            // object declines the press.
            const bool framed = hit == caretBefore && c->heldElement() != hit && dynamic_cast<ObjectElement*>(hit);
            if (framed) c->setPosition(caretBefore, offsetBefore);
            taken = hit->mouseEvent(ElementMouseAction::Down, me);
            if (framed && !taken) c->moveToPoint(x, y);
            auto* inlineHit = dynamic_cast<InlineElement*>(hit);
            if (taken && caretBefore && c->heldElement() == hit && inlineHit && !inlineHit->acceptsInnerCaret() &&
                hit->traits().text)
                c->setPosition(caretBefore, offsetBefore);
            if (!taken && e.getClicks() == 2) {
                // A double click selects the element under the point.
                Element* target = hit;
                if (Element* p = hit->parent(); hit->traits().flowsInline && !p) target = hit;
                s->setAnchor(*c);
                c->setPosition(target, 0);
                s->setAnchor(*c);
                c->moveBy(MOVE_LINE_END);
                s->extendTo(*c);
                markSubtree(*target, 1);
                setAncestorsMark(*target, 2);
                selecting_ = true;
                w_.updateCaretState(false);
                w_.docWindow().invalidate();
                return;
            }
        }
        if (!taken && e.isLeft() && e.getClicks() == 1) {
            s->setAnchor(*c);
            startSelectionTracking();
        } else if (taken && hit && hit->traits().math && e.isLeft() && e.getClicks() == 1) {
            // A math element put both selection ends on the node it selected; a drag from
            // there widens the selection inside the expression.
            startSelectionTracking();
        }
    });
}

void KWindowMouse::move(const MouseEvent& e) {
    guardedHandler("mouse", [&] {
        if (!w_.document() || !w_.caret()) return;
        if (captured_ && !(selecting_ && tracking_)) {
            // An element that took the press (an object being resized) follows the mouse.
            const ElementPoint dp = documentPoint(e.getPosPixel());
            const ElementPoint origin = absoluteOrigin(*captured_);
            captured_->mouseEvent(ElementMouseAction::Drag, {dp.x - origin.x, dp.y - origin.y, 1,
                                                             e.getButtons(), e.isShift(), e.isMod1()});
            return;
        }
        if (!selecting_ || !tracking_) {
            hoverAt(e);
            return;
        }
        const Point p = e.getPosPixel();
        if (p == lastMouse_) return;
        lastMouse_ = p;
        const Size canvas = w_.docWindow().canvasSize();
        const Point clamped(std::clamp<long>(p.x, 0, std::max<long>(canvas.width - 1, 0)),
                            std::clamp<long>(p.y, 0, std::max<long>(canvas.height - 1, 0)));
        const ElementPoint dp = documentPoint(clamped);
        ViewCaret* c = w_.caret();
        c->moveToPoint(dp.x, dp.y);
        w_.selection()->extendTo(*c);
        w_.updateCaretState(false);
        w_.docWindow().invalidate();
        if (captured_) {
            const ElementPoint origin = absoluteOrigin(*captured_);
            captured_->mouseEvent(ElementMouseAction::Drag, {dp.x - origin.x, dp.y - origin.y, 1, 1});
        }
    });
}

void KWindowMouse::hoverAt(const MouseEvent& e) {
    // The element under the pointer may show a pointer of its own (a link's hand); moving off
    // it gives the window its own pointer back.
    const ElementPoint dp = documentPoint(e.getPosPixel());
    ElementPoint origin;
    Element* hit = captured_ ? nullptr : w_.document()->elementAtPoint(dp.x, dp.y, origin);
    pointerAsked_ = false;
    if (hit)
        hit->mouseEvent(ElementMouseAction::Move,
                        {dp.x - origin.x, dp.y - origin.y, 0, e.getButtons(), e.isShift(), e.isMod1()});
    if (pointerAsked_) {
        elementPointer_ = true;
    } else if (elementPointer_) {
        elementPointer_ = false;
        w_.docWindow().Window::setPointer(Pointer());
    }
}

void KWindowMouse::buttonUp(const MouseEvent& e) {
    guardedHandler("mouse", [&] {
        if (captured_) {
            const ElementPoint dp = documentPoint(e.getPosPixel());
            const ElementPoint origin = absoluteOrigin(*captured_);
            Element* held = captured_;
            held->mouseEvent(ElementMouseAction::Up, {dp.x - origin.x, dp.y - origin.y, e.getClicks(),
                                                      e.getButtons(), e.isShift(), e.isMod1()});
        }
        if (tracking_) stopTracking();
        w_.updateCaretState(true);
    });
}

void KWindowMouse::dragScrollStep() {
    guardedHandler("mouse", [&] {
        if (!tracking_) return;
        const Size canvas = w_.docWindow().canvasSize();
        long dx = 0, dy = 0;
        if (lastMouse_.x < 0) dx = lastMouse_.x;
        else if (lastMouse_.x >= canvas.width) dx = lastMouse_.x - canvas.width + 1;
        if (lastMouse_.y < 0) dy = lastMouse_.y;
        else if (lastMouse_.y >= canvas.height) dy = lastMouse_.y - canvas.height + 1;
        if (dx != 0 || dy != 0) w_.docWindow().scrollBy(dx, dy);
        const Point replay = lastMouse_;
        lastMouse_ = Point(replay.x + 1, replay.y);   // so the replay is not a move to the same point
        w_.docWindow().mouseMove(MouseEvent(replay, 1, MOUSE_LEFT, 0));
    });
}

// ---- the context menu -----------------------------------------------------------------------------

bool KWindowMouse::contextMenu(const MouseEvent& e, Element* element, ElementPoint point) {
    if (w_.isReadOnly() || !element || !w_.document()) return false;
    ElementContextMenu* part = element->contextMenu();
    if (!part) return false;
    Menu* menu = part->keptMenu(*element);
    if (!menu) {
        const int id = part->menuResource();
        if (id == 0) return false;
        try {
            menu = new PopupMenu(ResId(id));
        } catch (const std::exception&) {
            return false;
        }
        part->keepMenu(*element, menu);
    }
    auto* popup = dynamic_cast<PopupMenu*>(menu);
    if (!popup) return false;
    inPopup_ = true;
    // An entry may put another element in this one's place: its deletion waits for the end of
    // the menu's handling, so that nothing here touches a freed element.
    ElementOperationScope operation;
    part->prepareMenu(menu, point.y);
    const int chosen = popup->execute(&w_.docWindow(), e.getPosPixel());
    if (chosen != 0) {
        w_.docWindow().Window::update();
        if (Selection* s = w_.selection()) s->clear();
        selecting_ = false;
        UndoHistory* history = chosen != itemOf(CommandId::FollowLink) ? w_.document()->undoHistory() : nullptr;
        if (history) history->beginGroup("Popup Menu Command", w_.caret(), false);
        // An entry may replace the shown document (a link followed in place): the old one's
        // history went with it, and its group with it.
        const WorksheetDocument* shown = w_.document();
        guardedHandler("Popup Menu Command", [&] {
            if (!part->runMenuEntry(chosen)) w_.commands().dispatch(commandOfItem(chosen));
        });
        if (history && w_.document() == shown) history->endUndoGroup(w_.caret());
    }
    inPopup_ = false;
    return true;
}

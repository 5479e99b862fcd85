// The worksheet window's input: keys with their movement table, the mouse with selection
// tracking and the auto-scroll step, and the drag-and-drop events (KWindowTransfer drops).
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
#include "app/KMenuKeys.h"
#include "app/KWorksheetWindow.h"

#include "document/elements/text/InlineElement.h"
#include "document/elements/object/ObjectElement.h"
#include "document/edit/UndoHistory.h"
#include "document/exec/WorksheetDocument.h"
#include "document/styles/ElementKind.h"
#include "document/tree/Element.h"
#include "document/tree/Selection.h"
#include "document/tree/ViewCaret.h"
#include "document/views/WindowView.h"
#include "platform/gui/Application.h"
#include "util/errjump.h"
#include "util/messages.h"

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

// Whether the element lies inside an execution group.
bool insideGroup(const Element* e) {
    for (; e; e = e->parent())
        if (e->elementKind() == KIND_GROUP) return true;
    return false;
}

int movementOf(const KeyEvent& e) {
    for (const MovementKey& k : kMovementKeys)
        if (k.key == e.getCode() && k.ctrl == e.isMod1()) return k.movement;
    return -1;
}

// Moves the window's caret by the movement; Shift extends the selection from an anchor set at
// the first extended move, and without Shift, or with Tab, the selection is cleared first.
void moveCaretByKey(KWorksheetWindow& w, int movement, bool shift, bool tab) {
    ViewCaret* c = w.caret();
    Selection* s = w.selection();
    Element* root = w.document()->root();
    if (!shift || tab) {
        if (root && root->mark != 0) w.clearMarks();
        w.mouse().setSelecting(false);
    } else if (!w.mouse().selecting()) {
        s->setAnchor(*c);
        w.mouse().setSelecting(true);
    }
    // Page Up and Page Down scroll the view by a page and the caret goes along.
    if (movement == MOVE_PAGE_UP || movement == MOVE_PAGE_DOWN) {
        const long page = w.canvasSize().height;
        w.scrollBy(0, movement == MOVE_PAGE_UP ? -page : page);
    }
    if (movement == MOVE_DOCUMENT_START) w.scrollTo({0, 0}, false);
    if (movement == MOVE_DOCUMENT_END) w.scrollTo({0, w.docHeight}, true);
    if (movement == MOVE_NEXT_INPUT && shift) movement = MOVE_PREVIOUS_INPUT;
    c->moveByAndShow(movement);
    if (movement == MOVE_LINE_START) w.scrollBy(w.scrollX, 0);
    if (shift && !tab) {
        s->extendTo(*c);
        w.invalidate();
    }
    w.updateCaretState(true);
}

}  // namespace

// ---- keys ---------------------------------------------------------------------------------------

void KWorksheetWindow::keyInput(const KeyEvent& e) {
    guardedHandler("key", [&] {
        if (adaptor && adaptor->isMinimized()) return;
        if (mouse_.tracking()) {
            Sound::beep();
            return;
        }
        if (e.getFunction() != KEYFUNC_DONTKNOW) {
            // A standard key of a menu command runs that command, as its menu item does.
            if (!frameCalls_.runMenuKey(e.getFunction())) KDocWindow::keyInput(e);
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
            moveCaretByKey(*this, movement, e.isShift(), code == KEY_TAB);
            return;
        }
        DeleteRequest request;
        switch (code) {
        case KEY_RETURN:
            if (e.isShift()) {
                executeAction(EditAction::TypeChar, "\n");
            } else if (e.isMod1()) {
                // Ctrl+Return splits the execution group at the caret, and a text paragraph
                // outside groups.
                executeAction(insideGroup(c->element()) ? EditAction::SplitGroup : EditAction::Split);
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
        // Alt alone and Ctrl alone make keys of their own, never a typed character (Ctrl+Alt
        // together is how some layouts type a third character of a key).
        const bool altAlone = e.isMod2() && !e.isMod1();
        const bool ctrlAlone = e.isMod1() && !e.isMod2();
        if (ch != 0 && !altAlone && !ctrlAlone && static_cast<unsigned char>(ch) >= 32) {
            executeAction(EditAction::TypeChar, std::string_view(&ch, 1));
            return;
        }
        KDocWindow::keyInput(e);
    });
}

void KWorksheetWindow::requestHelp() {
    guardedHandler("key", [&] {
        frameCalls_.runMenuKey(KEYFUNC_HELPCONTENTS);
    });
}

// ---- mouse ----------------------------------------------------------------------------------------

void KWorksheetWindow::mouseWheel(const WheelEvent& e) {
    guardedHandler("mouse", [&] {
        if (!e.isMod1()) {
            KScrolledDocWindow::mouseWheel(e);
            return;
        }
        // Ctrl+wheel zooms.
        viewSettings_.wheelZoom(e.getDeltaY());
    });
}

// ---- drag and drop ------------------------------------------------------------------------------

bool KWorksheetWindow::queryDrop(const MouseEvent& e) {
    bool ok = false;
    guardedHandler("drop", [&] {
        if (!hasFocus() && adaptor) adaptor->toTop();
        const KWindowTransfer::DragRecord& drag = KWindowTransfer::dragRecord();
        if (!drag.fragment || isReadOnly() || !document_) return;
        const ElementPoint dp = mouse_.documentPoint(e.getPosPixel());
        ElementPoint origin;
        Element* hit = document_->elementAtPoint(dp.x, dp.y, origin);
        if (hit && !hit->takeFragment(drag.fragment.get())) return;
        if (!document_->selection().isPointOutsideSelection(dp.x, dp.y)) return;
        ok = true;
    });
    return ok;
}

bool KWorksheetWindow::drop(const MouseEvent& e) {
    return transfer_.dropAt(e.getPosPixel(), e.getClicks() == DROP_COPY);
}

// The worksheet window's context menu of an element.
//
// The context menu runs the chosen item inside the undo group "Popup Menu Command" and under the
// window's guard: an error in the item is reported, the group is closed on every path, and the
// next edit is an undo step of its own.
#include <exception>

#include "app/KWorksheetWindow.h"
#include "document/edit/UndoHistory.h"
#include "document/exec/WorksheetDocument.h"
#include "document/tree/Element.h"
#include "document/tree/Selection.h"
#include "document/tree/ViewCaret.h"
#include "platform/gui/Menu.h"
#include "platform/gui/Resource.h"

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
        element->setCachedContextMenu(menu);
    }
    auto* popup = dynamic_cast<PopupMenu*>(menu);
    if (!popup) return false;
    inPopup_ = true;
    // An entry may put another element in this one's place: its deletion waits for the end of
    // the menu's handling, so that nothing here touches a freed element.
    ElementOperationScope operation;
    element->contextMenu(menu, point.y);
    const int chosen = popup->execute(this, e.getPosPixel());
    if (chosen != 0) {
        Window::update();
        if (Selection* s = selection()) s->clear();
        selecting_ = false;
        UndoHistory* history = chosen != itemOf(CommandId::PopupNoUndo) ? document_->undoHistory() : nullptr;
        if (history) history->beginGroup("Popup Menu Command", caret(), false);
        // An entry may replace the shown document (a link followed in place): the old one's
        // history went with it, and its group with it.
        const WorksheetDocument* shown = document_;
        guardedHandler("Popup Menu Command", [&] {
            if (!element->runContextMenuEntry(chosen)) window_command(commandOfItem(chosen));
        });
        if (history && document_ == shown) history->endUndoGroup(caret());
    }
    inPopup_ = false;
    return true;
}

// KWindowDialogs: the worksheet window's dialog commands (style management, paragraph and
// character style, bookmark), the Find dialog and the search it sends, the fit-window command and
// the math editor's editing action.
//
// Style management runs inside one undo group, "format style": a style edit record copies the
// style set before the dialog and again after it, so that Undo gives back the whole set as it
// was.  The paragraph and character dialogs start from an empty record (nothing defined) and
// apply only what the user defined, as the editing action Set Format.
#include "app/KWindowDialogs.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <string>

#include "app/KCommandWindow.h"
#include "app/KFrameAdaptor.h"
#include "app/KInsertCommands.h"
#include "app/KScrolledDocWindow.h"
#include "app/KStatusBar.h"
#include "app/KWindowFrameCalls.h"
#include "app/KWindowRegistry.h"
#include "app/KWorksheetApp.h"
#include "app/dialogs/KBookmarkDialog.h"
#include "app/dialogs/KCharStyleDialog.h"
#include "app/dialogs/KParaStyleDialog.h"
#include "app/dialogs/KStyleManagerDialog.h"
#include "app/guarded_handler.h"
#include "document/edit/DocumentKind.h"
#include "document/edit/EditBracket.h"
#include "document/edit/UndoHistory.h"
#include "document/elements/text/FormatCommand.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/exec/WorksheetDocument.h"
#include "document/exec/WorksheetFile.h"
#include "document/styles/StyleSet.h"
#include "document/tree/EditCommand.h"
#include "document/tree/Element.h"
#include "document/tree/ElementPosition.h"
#include "document/tree/Selection.h"
#include "document/tree/ViewCaret.h"
#include "document/views/WindowView.h"
#include "platform/gui/Application.h"
#include "util/messages.h"

// ---- style dialogs ---------------------------------------------------------------------------------

KCommandWindow& KWindowDialogs::w() const {
    return w_;
}

bool KWindowDialogs::styleManager() {
    WorksheetDocument* doc = w().document();
    StyleSet* styles = doc ? doc->styleSet() : nullptr;
    if (!styles) return false;
    UndoHistory* history = doc->undoHistory();
    if (history) history->beginGroup("format style", w().caret(), false);
    long answer = 0;
    // The group closes on every path, an error in the dialog included.
    guardedHandler("format style", [&] {
        recordStyleSetChange(doc, [&] {
            KWorksheetApp* app = worksheetApp();
            KStyleManagerDialog dialog(&w().docWindow(), styles, w().view(),
                                       app ? &app->optionsHost() : nullptr);
            answer = dialog.execute();
        });
    });
    if (history) history->endUndoGroup(w().caret());
    if (answer == 0) return false;
    w().relayoutAll();
    w().docWindow().invalidate();
    w().frameCalls().updateTextBar(doc->styleSet());
    if (ViewCaret* c = w().caret()) c->notifyElement();
    return true;
}

bool KWindowDialogs::formatDialog(CommandId id) {
    StyleSet* styles = w().document() ? w().document()->styleSet() : nullptr;
    if (!styles) return false;
    if (id == CommandId::ParagraphFormat) {
        KParaStyleDialog dialog(&w().docWindow(), styles, w().view());
        dialog.setStyle(ParaStyle(-1), false, false);
        if (dialog.execute() == 0) return false;
        return setFormat(id, {}, nullptr, &dialog.style);
    }
    KCharStyleDialog dialog(&w().docWindow(), styles, w().view());
    dialog.setStyle(CharStyle(-1), false, false);
    if (dialog.execute() == 0) return false;
    return setFormat(id, {}, &dialog.style, nullptr);
}

bool KWindowDialogs::setFormat(CommandId id, std::string_view text, const CharStyle* charStyle, const ParaStyle* paraStyle) {
    const std::string value(text);
    FormatCommand format;
    format.id = id;
    format.text = text.empty() ? nullptr : value.c_str();
    format.size = format.id == CommandId::FontSize && !text.empty() ? std::atoi(value.c_str()) : 0;
    format.charStyle = charStyle;
    format.paraStyle = paraStyle;
    return w().executeAction(EditCommand(EditAction::SetFormat, text, &format));
}

// ---- bookmarks --------------------------------------------------------------------------------------

bool KWindowDialogs::editBookmark() {
    ViewCaret* c = w().caret();
    Element* e = c ? c->element() : nullptr;
    while (e && e->elementKind() != KIND_PARAGRAPH) e = e->parent();
    auto* paragraph = dynamic_cast<ParagraphElement*>(e);
    if (!paragraph) {
        showMessage("Bookmarks can only be set on a paragraph.");
        return false;
    }
    KBookmarkDialog dialog(&w().docWindow());
    dialog.setName(paragraph->bookmark.string());
    if (dialog.execute() == 0) return false;
    // Taken as typed: an empty name removes the bookmark.
    paragraph->bookmark.assign(dialog.name().text());
    paragraph->clearBookmarkIndex();
    w().document()->modified = true;
    return true;
}

// ---- find --------------------------------------------------------------------------------------------

bool KWindowDialogs::showFindDialog() { return w().frameCalls().showFindDialog(); }

bool KWindowDialogs::search(CommandId id, const char* text) {
    Element* root = w().document() ? w().document()->root() : nullptr;
    ViewCaret* c = w().caret();
    if (!text || !*text || !root || !c) return true;
    guardedHandler("search command", [&] {
        const bool backward = id == CommandId::FindPrevious;
        TextSearch search;
        search.pattern = text;
        search.backward = backward;
        search.startOffset = c->offset();
        WalkControl control;
        control.flags = WALK_BEFORE;
        control.search = &search;
        control.searchStart = c->element();
        walkTask(*root, WalkTask::FindText, control);
        if (!(search.flags & TextSearch::FOUND) || !search.foundElement) {
            // Nothing after the caret (before it, backward): the search wraps around and goes on
            // from the worksheet's start (its end).  Without a start element a forward walk takes
            // the first match, a backward one remembers the last.
            search = TextSearch();
            search.pattern = text;
            search.backward = backward;
            WalkControl again;
            again.flags = WALK_BEFORE;
            again.search = &search;
            again.passedStart = !backward;
            walkTask(*root, WalkTask::FindText, again);
        }
        if (!search.foundElement) {
            Sound::beep();
            const std::string said = "\"" + std::string(text) + "\" was not found.";
            w().frameCalls().showStatus(said.c_str());
            return;
        }
        w().clearMarks();
        // The match is marked from its first character for the text's length; the caret stands
        // at its start, so that the next search in either direction moves on from it.
        const int length = static_cast<int>(std::strlen(text));
        c->setPosition(search.foundElement, search.foundOffset);
        Selection* s = w().selection();
        s->setAnchor(*c);
        c->setPosition(search.foundElement, search.foundOffset + length);
        s->extendTo(*c);
        c->setPosition(search.foundElement, search.foundOffset);
        w().updateCaretState(false);
        w().docWindow().invalidate();
    });
    return true;
}

// ---- fit window -----------------------------------------------------------------------------------

bool KWindowDialogs::fitWindow() {
    Size area;
    if (!w().docWindow().adaptor || !w().frameCalls().clientAreaSize(area)) return false;
    w().docWindow().adaptor->setPos(0, 0);
    w().docWindow().adaptor->setSize(static_cast<int32_t>(area.width), static_cast<int32_t>(area.height));
    return true;
}

// ---- the math editor's action ---------------------------------------------------------------------

bool KWindowDialogs::mathEditorOperation(CommandId id, std::string_view text) {
    ViewCaret* c = w().caret();
    if (!c) return false;
    if (id == CommandId::PaletteTemplate) {
        Element* e = c->element();
        // A plot takes no palette text, and an input made beside it would not hold it either.
        if (e && e->traits().plot) {
            Sound::beep();
            return false;
        }
        const bool ready = e && (e->traits().math || e->elementKind() == KIND_INPUT_TEXT);
        if (!ready && !inserts_.insertInput(true)) return false;
    }
    return c->dispatchCommand(EditCommand(EditAction::MathEditorOperation, text, MenuCommand{id}));
}

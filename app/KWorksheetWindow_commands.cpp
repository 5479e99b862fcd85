// The worksheet window's command dispatcher (window_command) and the smaller window commands:
// view options and zoom, the command states, undo, redo, execute, bookmarks and the queries the
// menu rules ask.
//
// window_command maps a command id to an editing action (executeAction), to one of the window's
// own operations or to a display setting.  Around every command but Close and the plot
// commands the caret is hidden and its rectangle made stale, and afterwards it is scrolled into
// view and shown again.  An id the table does not list does nothing and answers false.
#include <algorithm>
#include <iterator>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/KMainFrame.h"
#include "app/KMainFrameInterface.h"
#include "app/KFrameAdaptor.h"
#include "app/KWorksheetApp.h"
#include "app/KWorksheetWindow.h"
#include "document/edit/BookmarkIndex.h"
#include "document/edit/UndoHistory.h"
#include "document/elements/plot/PlotOptionMenus.h"
#include "document/elements/text/SectionElement.h"
#include "document/exec/WorksheetDocument.h"
#include "document/tree/Element.h"
#include "document/tree/Selection.h"
#include "document/tree/ViewCaret.h"
#include "document/views/WindowView.h"
#include "options/KOptions.h"
#include "platform/gui/Application.h"
#include "platform/gui/Menu.h"
#include "platform/gui/ToolBox.h"
#include "tovu/ifvars.h"
#include "util/KString.h"
#include "util/messages.h"
#include "document/edit/DocumentKind.h"

namespace {

// Commands that run one editing action.  `with`: what goes along as the action's payload:
// nothing, the flag set or clear (before the caret; the selection only), the command's text,
// or the command id (a format, a context-menu entry, the kind a conversion makes, a math
// editor operation).
enum class RowPayload { None, FlagOn, FlagOff, Text, Id, TextAndId };

// A row covers the inclusive id range first to last; a row for a single command repeats the same
// id in both. `with` tells commandOfRow what to pack beside the action.
struct ActionRow {
    CommandId first, last;
    EditAction action;
    RowPayload with;
};


using C = CommandId;
using A = EditAction;
using W = RowPayload;
// runCommand looks here before its own switch, so an id covered by a row does not reach a case
// label there. The first matching row wins, so ranges must not overlap. SetFormat rows are a
// special case: runCommand sends them to setFormat instead of executeAction.
constexpr ActionRow kActionRows[] = {
    {C::Undo, C::Undo, A::Undo, W::None},
    {C::Redo, C::Redo, A::Redo, W::None},
    {C::Cut, C::Cut, A::Cut, W::None},
    {C::Copy, C::Copy, A::Copy, W::None},
    {C::Paste, C::Paste, A::Paste, W::None},
    {C::InsertOleObject, C::InsertOleObject, A::InsertOleObject, W::None},
    {C::EditOleLinks, C::EditOleLinks, A::EditOleLinks, W::None},
    {C::ToggleInputMode, C::ToggleInputMode, A::ToggleInput, W::None},
    {C::CopyExamples, C::CopyExamples, A::CopyExamples, W::None},
    {C::PasteKelvoText, C::PasteKelvoText, A::PasteAsKelvo, W::None},
    {C::SelectAll, C::SelectAll, A::SelectAll, W::None},
    {C::CopyAsKelvoText, C::CopyAsKelvoText, A::CopyAsKelvoText, W::None},
    {C::ExpandAllSections, C::ExpandAllSections, A::ExpandSection, W::None},
    {C::CollapseAllSections, C::CollapseAllSections, A::CollapseSection, W::None},
    {C::Italic, C::Underline, A::SetFormat, W::Id},
    {C::LeftJustify, C::Bullet, A::SetFormat, W::Id},
    {C::Indent, C::Indent, A::Indent, W::None},
    {C::Outdent, C::Outdent, A::Outdent, W::None},
    {C::ContextStandardMath, C::ContextRepair, A::EditMathObject, W::Id},
    {C::ContextEvaluate, C::ContextEvaluate, A::Enter, W::None},
    {C::InsertSection, C::InsertSection, A::InsertSection, W::None},
    {C::InsertSubsection, C::InsertSubsection, A::InsertSubsection, W::None},
    {C::InsertMathInput, C::InsertMathInput, A::InsertMathObject, W::None},
    {C::InsertHyperlink, C::InsertHyperlink, A::InsertHyperlink, W::None},
    {C::InsertGroupBefore, C::InsertGroupBefore, A::InsertGroup, W::FlagOff},
    {C::InsertMath, C::InsertMath, A::InsertMath, W::None},
    {C::InsertSpreadsheet, C::InsertSpreadsheet, A::InsertSpreadsheet, W::None},
    {C::FontName, C::FontSize, A::SetFormat, W::TextAndId},
    {C::KelvoInput, C::KelvoInput, A::InsertInput, W::None},
    {C::TextInput, C::TextInput, A::InsertText, W::None},
    {C::ParagraphStyle, C::ParagraphStyle, A::SetParagraphStyle, W::Text},
    {C::CharacterStyle, C::CharacterStyle, A::SetCharacterStyle, W::Text},
    {C::ConvertToHyperlink, C::ConvertToInput, A::Convert, W::Id},
    {C::SplitSection, C::SplitSection, A::SplitSection, W::None},
    {C::JoinSections, C::JoinSections, A::JoinSections, W::None},
    {C::SplitGroup, C::SplitGroup, A::SplitGroup, W::None},
    {C::JoinGroups, C::JoinGroups, A::JoinGroups, W::None},
    {C::ExecuteSelection, C::ExecuteSelection, A::Execute, W::FlagOn},
    {C::ExecuteWorksheet, C::ExecuteWorksheet, A::Execute, W::FlagOff},
    {C::RemoveOutputSelection, C::RemoveOutputSelection, A::RemoveOutput, W::FlagOn},
    {C::RemoveOutputWorksheet, C::RemoveOutputWorksheet, A::RemoveOutput, W::FlagOff},
    {C::InsertParagraphBefore, C::InsertParagraphBefore, A::InsertParagraph, W::FlagOn},
    {C::InsertParagraphAfter, C::InsertParagraphAfter, A::InsertParagraph, W::FlagOff},
    {C::Insert2DPlot, C::Insert2DPlot, A::Insert2DPlot, W::None},
    {C::Insert3DPlot, C::Insert3DPlot, A::Insert3DPlot, W::None},
    {C::InsertGroupBeforeCaret, C::InsertGroupBeforeCaret, A::InsertGroup, W::FlagOn},
    {C::InsertGroupAfterCaret, C::InsertGroupAfterCaret, A::InsertGroup, W::FlagOff},
    {C::CopyPlot, C::CopyPlot, A::Copy, W::None},
    {C::SpreadsheetBorder, C::SpreadsheetBorder, A::ToggleSpreadsheetBorder, W::None},
    {C::SpreadsheetProperties, C::SpreadsheetProperties, A::SetSpreadsheetProperties, W::None},
    {C::SpreadsheetResizeToGrid, C::SpreadsheetResizeToGrid, A::SpreadsheetSnapToGrid, W::None},
    {C::SpreadsheetRejectInput, C::SpreadsheetRejectInput, A::RejectInput, W::None},
    {C::EvaluateCell, C::EvaluateCell, A::Enter, W::None},
    {C::EvaluateSelection, C::EvaluateSelection, A::EvaluateSelection, W::None},
    {C::EvaluateSpreadsheet, C::EvaluateSpreadsheet, A::EvaluateSpreadsheet, W::None},
    {C::RowHeight, C::RowHeight, A::SetRowHeight, W::None},
    {C::InsertRow, C::DeleteRow, A::InsertRow, W::None},
    {C::ColumnWidth, C::ColumnWidth, A::SetColumnWidth, W::None},
    {C::InsertColumn, C::DeleteColumn, A::InsertColumn, W::None},
    {C::FillUp, C::FillDetailed, A::FillUp, W::None},
    {C::MathEditorFirst, C::MathEditorLast, A::MathEditorOperation, W::TextAndId},
    {C::MathEditorOperation, C::MathEditorOperation, A::MathEditorOperation, W::TextAndId},
    {C::MathEditorAlt, C::PaletteTemplate, A::MathEditorOperation, W::TextAndId},
    {C::MathEditorEnter, C::MathEditorEnter, A::Enter, W::None},
};

// Ranges whose action counts up with the id (rows, columns, fill).
bool actionCountsUp(CommandId first) {
    // Takes the first id of the row, not the id of the command being run. For these three ranges
    // the EditAction codes must run in the same order and without gaps as the command ids, because
    // commandOfRow adds the id's offset to the action code. Other ranges, such as Italic to
    // Underline, keep one action and pass the id along instead.
    return first == C::InsertRow || first == C::InsertColumn || first == C::FillUp;
}

const ActionRow* actionRowOf(CommandId id) {
    // A plain scan from the top. Null means the id belongs to no editing action and runCommand
    // goes on to zoom, bookmarks and its switch.
    for (const ActionRow& row : kActionRows)
        if (inRange(id, row.first, row.last)) return &row;
    return nullptr;
}

struct ZoomRow {
    int numerator, denominator;
};
// The zoom items from ZoomFirst (50 %) to ZoomLast (400 %), in order.
constexpr ZoomRow kZoomRows[] = {{1, 2}, {3, 4}, {1, 1}, {3, 2}, {2, 1}, {3, 1}, {4, 1}};
// zoomOfCommand indexes the table by the distance from ZoomFirst, so a zoom id added without a row
// would read past the end; this stops the build instead.
static_assert(std::size(kZoomRows) == offsetIn(C::ZoomLast, C::ZoomFirst) + 1);
// The 1:1 row is at index 2, and refreshCommands counts on from Zoom100 for the tool bar buttons,
// so Zoom100 must keep this place.
static_assert(offsetIn(C::Zoom100, C::ZoomFirst) == 2);

// Null when there is no document, no interface variables or no settings; callers must test the
// result before reading or storing a setting.
InterfaceSettings* settingsOf(WorksheetDocument* document) {
    KInterfaceVars* vars = document ? document->interfaceVars() : nullptr;
    return vars ? vars->settings() : nullptr;
}

// Does nothing when there is no current frame, when the frame lacks the menu or when the menu
// lacks the item, so refreshCommands can call it without asking which menus are up.
void checkItem(CommandId menuId, CommandId itemId, bool on) {
    if (KMainFrameInterface* frame = KMainFrameInterface::current())
        if (Menu* menu = frame->frameMenu(itemOf(menuId))) {
            if (menu->getItemPos(itemOf(itemId)) != ITEM_NOTFOUND) menu->checkItem(itemOf(itemId), on);
        }
}

}  // namespace

// ---- view options ---------------------------------------------------------------------------

void KWorksheetWindow::setViewOptions(const KViewOptions* options) {
    // A null pointer stands for all three display flags off; otherwise the caller's values replace
    // these whole.
    KViewOptions values;
    values.showSectionRanges = values.showGroupRanges = values.showInvisibles = 0;
    if (options) values = *options;
    int numerator = 1, denominator = 1;
    // zoomOfCommand sets the ratio to 1:1 when it refuses a command, so falling back to Zoom100
    // keeps the remembered command and the ratio passed to setZoom in step.
    zoomCommand_ = zoomOfCommand(commandOfItem(values.zoomCommand), numerator, denominator) ? values.zoomCommand
                                                                                            : itemOf(C::Zoom100);
    // The options and the zoom command are kept even when there is no view yet; only the lines
    // after the test need one.
    viewOptions_ = values;
    if (!view()) return;
    view()->showSectionRanges = values.showSectionRanges != 0;
    view()->showGroupRanges = values.showGroupRanges != 0;
    view()->showInvisible = values.showInvisibles != 0;
    view()->setZoom(numerator, denominator);
}

// The flags and ratio are read from the live view, not from viewOptions_, which is why callers use
// this to bring viewOptions_ up to date after changing the view. Without a view the flags are 0
// and the ratio 1:1, while the zoom command is still the remembered one.
void KWorksheetWindow::getViewOptions(KViewOptions& out) const {
    out.showSectionRanges = view() && view()->showSectionRanges ? 1 : 0;
    out.showGroupRanges = view() && view()->showGroupRanges ? 1 : 0;
    out.showInvisibles = view() && view()->showInvisible ? 1 : 0;
    out.zoomNumerator = view() ? view()->zoomNumerator() : 1;
    out.zoomDenominator = view() ? view()->zoomDenominator() : 1;
    out.zoomCommand = zoomCommand_;
}

// Both outputs are always set: the table's ratio and true for a zoom id, 1:1 and false for any
// other. For example, the id three after ZoomFirst gives 3 and 2, which is 150 %.
bool KWorksheetWindow::zoomOfCommand(CommandId command, int& numerator, int& denominator) {
    if (inRange(command, C::ZoomFirst, C::ZoomLast)) {
        const ZoomRow& row = kZoomRows[offsetIn(command, C::ZoomFirst)];
        numerator = row.numerator;
        denominator = row.denominator;
        return true;
    }
    numerator = denominator = 1;
    return false;
}

// An id outside the zoom range is treated as 100 %. The marks are cleared first, so they are gone
// even if the new zoom is refused.
bool KWorksheetWindow::zoom(CommandId command) {
    int numerator = 1, denominator = 1;
    zoomOfCommand(command, numerator, denominator);
    clearMarks();
    // Read before setZoom, which may change them; they decide below whether a false answer is a
    // failure.
    const int oldNumerator = view()->zoomNumerator(), oldDenominator = view()->zoomDenominator();
    // A false answer counts as failure only if the ratio was meant to change. Asking for 3:2 while
    // already at 3:2 goes on and lays the worksheet out again.
    if (!view()->setZoom(numerator, denominator) && (oldNumerator != numerator || oldDenominator != denominator))
        return false;
    // The view's fonts were realised at the old zoom: they go, and the layout takes new ones.
    view()->dropStyles(-1);
    // Must follow dropStyles, so that the layout measures with fonts taken at the new zoom; the
    // repaint then shows that layout.
    relayoutAll();
    invalidate();
    // Set before the next two calls, since getViewOptions copies zoomCommand_ and refreshCommands
    // compares the menu items and buttons with it.
    zoomCommand_ = itemOf(zoomOfCommand(command, numerator, denominator) ? command : C::Zoom100);
    getViewOptions(viewOptions_);
    refreshCommands();
    return true;
}

// Copies the current state of view, document and caret into the tool box and menus; it changes no
// setting itself. Any command that alters one of these states calls it after the change, as zoom
// and the toggles in runCommand do. With a document present it reads the view untested, so a view
// must exist too.
void KWorksheetWindow::refreshCommands() {
    if (!document_) return;
    if (KWorksheetApp* app = worksheetApp(); app && app->frame)
        if (ToolBox* box = app->frame->toolBox(KMainFrame::kWorksheetToolBox)) {
            // Interrupt is available while an evaluator exists and its session is not idle, the
            // reverse of what execute asks for.
            box->enableItem(itemOf(C::Interrupt), document_->evaluator() && !document_->hasIdleSession());
            box->checkItem(itemOf(C::ShowInvisibles), view()->showInvisible);
            // The tool bar's zoom buttons: 100 %, 150 % and 200 %.
            for (int id = itemOf(C::Zoom100); id <= itemOf(C::Zoom100) + 2; ++id)
                box->checkItem(static_cast<uint16_t>(id), zoomCommand_ == id);
        }
    checkItem(C::ViewMenu, C::ShowInvisibles, view()->showInvisible);
    checkItem(C::ViewMenu, C::ShowSectionRanges, view()->showSectionRanges);
    checkItem(C::ViewMenu, C::ShowGroupRanges, view()->showGroupRanges);
    // Walks all seven zoom items, offsets 0 to 6, so that the old item loses its check mark in the
    // same pass that gives the new one its own.
    for (int k = 0; k <= offsetIn(C::ZoomLast, C::ZoomFirst); ++k) {
        const CommandId zoomItem = commandAt(C::ZoomFirst, k);
        checkItem(C::ViewMenu, zoomItem, zoomCommand_ == itemOf(zoomItem));
    }
    ViewCaret* c = caret();
    Element* e = c ? c->elementIfResolved() : nullptr;
    // Input Mode is checked while the caret is in an input, as the menu rules check it.
    checkItem(C::EditMenu, C::ToggleInputMode, e && query(C::InputTypeQuery, nullptr) == 1);
    // These two modes belong to worksheets. For other document kinds the items show unchecked
    // whatever the flags hold, in line with runCommand, which refuses to toggle them there.
    const bool worksheet = isWorksheetKind(*document_);
    checkItem(C::OptionsMenu, C::ReplaceOutput, worksheet && document_->replaceOutput);
    checkItem(C::OptionsMenu, C::InsertMode, worksheet && document_->insertMode);
}

// ---- undo, redo, execute -------------------------------------------------------------------------

bool KWorksheetWindow::undo() {
    // True means that a history exists and was asked, not that a step was undone: the history's
    // own answer is not looked at.
    UndoHistory* history = document_ ? document_->undoHistory() : nullptr;
    if (!history) return false;
    // The hold brackets the history's edits and must be paired with the release below; an early
    // return added between them would leave the layout held.
    document_->holdLayout();
    history->undo(caret());
    document_->releaseLayout();
    return true;
}

bool KWorksheetWindow::redo() {
    // Mirrors undo, with the same meaning of the result and the same pairing of hold and release.
    UndoHistory* history = document_ ? document_->undoHistory() : nullptr;
    if (!history) return false;
    document_->holdLayout();
    history->redo(caret());
    document_->releaseLayout();
    return true;
}

// Refuses unless the evaluator's session is idle and there is a tree to walk, so a second run
// cannot be started from here while one is under way.
bool KWorksheetWindow::execute(bool selectionOnly) {
    if (!document_ || !document_->evaluator() || !document_->hasIdleSession() || !document_->root()) return false;
    WalkControl control;
    // Both cases visit with WALK_BEFORE; the selection adds WALK_MARKED_ONLY, which limits the
    // walk to marked elements.
    control.flags = selectionOnly ? (WALK_BEFORE | WALK_MARKED_ONLY) : WALK_BEFORE;
    document_->root()->walkMethod(&Element::executeGroup, control);
    // Has to come after the walk, since a walk over the selection finds its elements by their
    // marks.
    clearMarks();
    return true;
}

// ---- bookmarks ---------------------------------------------------------------------------------

bool KWorksheetWindow::gotoBookmark(const char* name) {
    // A missing index, caret or name fails silently. An unknown name is passed on as a null
    // element, for which gotoBookmarkElement tells the user.
    BookmarkIndex* index = document_ ? document_->bookmarks() : nullptr;
    if (!index || !caret() || !name) return false;
    return gotoBookmarkElement(index->find(name));
}

bool KWorksheetWindow::gotoBookmarkNumber(int number) {
    BookmarkIndex* index = document_ ? document_->bookmarks() : nullptr;
    if (!index || !caret()) return false;
    // Numbers count from 0. With three bookmarks, 2 is the last and 3 becomes a null element,
    // which brings up the message. This matters because the range of bookmark command ids is fixed
    // while the count is not.
    return gotoBookmarkElement(number >= 0 && number < index->count() ? index->element(number) : nullptr);
}

// The order matters: sections are opened first, then the caret is placed, then the layout is
// redone, and only then is the caret's rectangle read for scrolling. The caller must have checked
// that a caret and a document exist.
bool KWorksheetWindow::gotoBookmarkElement(Element* element) {
    if (!element) {
        showMessage("Unable to locate bookmark");
        return false;
    }
    // The caret goes into the bookmark's first child if it has one, otherwise onto the bookmark
    // element itself.
    Element* target = element->firstChild() ? element->firstChild() : element;
    ViewCaret* c = caret();
    // A bookmark inside collapsed sections opens them, so that the caret can stand there.
    Element* section = nullptr;
    // Each pass opens one enclosing section and asks again, so nested collapsed sections are
    // opened one at a time until none is reported.
    while (target->enclosingCollapsedSection(&section) && section) {
        // Without this exit the loop could spin for ever on an element that expand cannot open or
        // that is not collapsed after all.
        auto* collapsed = dynamic_cast<SectionElement*>(section);
        if (!collapsed || !collapsed->isCollapsed()) break;
        collapsed->expand(false);
        // Cleared so that the loop condition tests what the next call reports and not a section
        // left from this pass.
        section = nullptr;
    }
    // A bookmark on a collapsed section's heading opens that section too: the bookmark names the
    // section (a help page's links go to "examples" and the like).
    Element* parent = element->parent();
    // Looks at the bookmark element, not at target, which may be its child. Index 0 is the
    // heading's place in a section; a bookmark with no parent simply fails the cast.
    if (auto* headed = dynamic_cast<SectionElement*>(parent); headed && headed->isCollapsed() &&
                                                              parent->indexOfChild(element) == 0)
        headed->expand(false);
    c->setPosition(target, 0);
    document_->holdLayout();
    // Opening sections moves what lies below them, so the rectangle taken next is right only after
    // this.
    relayoutAll();
    const ElementRect r = c->rectangle();
    // Puts the bookmark near the top of the window with a margin of 4 above it. A rectangle at y
    // 100 scrolls to 96; one at y 2 would give -2 and is held at 0.
    scrollTo(ElementPoint{0, std::max(0, r.y - 4)}, false);
    afterScroll();
    c->scrollIntoView(false);
    document_->releaseLayout();
    invalidate();
    return true;
}

// ---- queries -------------------------------------------------------------------------------------

int KWorksheetWindow::query(CommandId id, KString* word) {
    // May be null; the three queries on settings then answer 0, the common answer for "nothing to
    // report". The caret queries do not use it.
    InterfaceSettings* s = settingsOf(document_);
    switch (id) {
    case C::QueryWordAtCaret: {
        if (!word) return 0;
        KString found;
        ViewCaret* c = caret();
        Element* e = c ? c->elementIfResolved() : nullptr;
        if (e) e->helpWordAt(found, c->offset());
        std::string plain(found.text() ? found.text() : "");
        // The cast matters where char is signed: an accented letter stored as byte 0xE9 would be
        // -23, compare below 32 and be blanked.
        for (char& ch : plain)
            if (static_cast<unsigned char>(ch) < 32) ch = ' ';
        // Assigned even when nothing was found, so the caller's string does not keep an earlier
        // word.
        word->assign(plain.c_str());
        return plain.empty() ? 0 : 1;
    }
    case C::InputTypeQuery: {
        ViewCaret* c = caret();
        Element* e = c ? c->elementIfResolved() : nullptr;
        if (!e) return 0;
        // Three answers: 1 for an active input, 2 for any other element, and 0 above when the
        // caret has no resolved element.
        return e->isActiveInput() ? 1 : 2;
    }
    case C::OutputNotationQuery:
        // Reverses what runCommand stores: the setting is an offset from the first notation,
        // turned back into its menu item. A value outside the listed notations answers 0, so no
        // item is named for it.
        return s && s->prettyprint >= 0 && s->prettyprint <= offsetIn(C::OutputEditableMath, C::OutputKelvoNotation)
                   ? itemOf(commandAt(C::OutputKelvoNotation, static_cast<int>(s->prettyprint)))
                   : 0;
    case C::AssumedQuery:
        return s && s->showassumed >= 0 && s->showassumed <= offsetIn(C::AssumedPhrase, C::AssumedPlain)
                   ? itemOf(commandAt(C::AssumedPlain, static_cast<int>(s->showassumed)))
                   : 0;
    case C::PlotDeviceQuery:
        if (!s) return 0;
        // "inline" must match in full, but any name starting with "win" counts as a window, so
        // both "window" and "windows" give PlotsInWindow. Other devices answer 0.
        if (std::strcmp(s->plotdevice, "inline") == 0) return itemOf(C::PlotsInline);
        return std::strncmp(s->plotdevice, "win", 3) == 0 ? itemOf(C::PlotsInWindow) : 0;
    default: return 0;
    }
}

// ---- the dispatcher --------------------------------------------------------------------------------

bool KWorksheetWindow::window_command(CommandId id, const CommandArgument& argument) {
    // Returns at once, so the caret is not touched after the frame has been asked to close. The
    // answer is true even without an adaptor.
    if (id == C::Close) {
        if (adaptor) adaptor->closeFrame();
        return true;
    }
    if (theOptions && theOptions->balloonHelp) Window::update();
    if (isPlotCommand(itemOf(id))) {
        // The element holding the caret changes its plot; the caret stays where and as it is.
        // The typed view angles go along as numbers.
        const EditCommand command = id == C::PlotAngles && argument.angles
                                        ? EditCommand(EditAction::EditPlot, {}, ViewAngles{argument.angles[0], argument.angles[1]})
                                        : EditCommand(EditAction::EditPlot, {}, MenuCommand{id});
        // Starts as false, so a command that ends before its result is assigned is reported as not
        // done.
        bool result = false;
        guardedHandler("command", [&] { result = executeAction(command); });
        return result;
    }
    ViewCaret* c = caret();
    if (c) {
        c->hide();
        c->invalidate();
    }
    bool result = false;
    guardedHandler("command", [&] { result = runCommand(id, argument); });
    // Fetched again because the command may have changed which caret the window has, or left it
    // with none; the pointer from before must not be used here.
    if ((c = caret()) != nullptr) {
        c->scrollIntoView(false);
        c->show();
    }
    return result;
}

namespace {

// The editing command of an action row for the command id.
EditCommand commandOfRow(const ActionRow& row, CommandId id, std::string_view text) {
    // In a counting range the action moves with the id: the first id keeps the row's action, the
    // next one gets the action code plus 1, and so on. The offset is taken from row.first, so the
    // row must be the one that matched this id.
    const EditAction action = actionCountsUp(row.first)
                                  ? static_cast<EditAction>(editActionCode(row.action) + offsetIn(id, row.first))
                                  : row.action;
    switch (row.with) {
    case W::FlagOn: return EditCommand(action, {}, ActionFlag{true});
    case W::FlagOff: return EditCommand(action, {}, ActionFlag{false});
    case W::Text: return EditCommand(action, text);
    case W::Id: return EditCommand(action, {}, MenuCommand{id});
    case W::TextAndId: return EditCommand(action, text, MenuCommand{id});
    case W::None: break;
    }
    return EditCommand(action);
}

}  // namespace

// Tries the action table, then the zoom and bookmark ranges, then the single commands. The order
// decides which handler gets an id. It is called through window_command, which looks after the
// caret around it.
bool KWorksheetWindow::runCommand(CommandId id, const CommandArgument& argument) {
    if (const ActionRow* row = actionRowOf(id)) {
        const EditCommand command = commandOfRow(*row, id, argument.text);
        // Formats leave here before executeAction. The text is filled for FontName to FontSize,
        // whose rows carry it; for the style and justification ids it is empty and the id alone
        // tells what to set.
        if (row->action == A::SetFormat) return setFormat(id, command.text, nullptr, nullptr);
        const bool busy = id == C::Cut || id == C::Copy || id == C::CopyExamples || id == C::CopyAsKelvoText ||
                          id == C::CopyPlot;
        // Read before the wait pointer is set, so that the pointer in use before the copy or cut
        // can be put back afterwards.
        const Pointer old = getPointer();
        if (busy) Window::setPointer(Pointer(POINTER_WAIT));
        const bool done = executeAction(command);
        if (busy) Window::setPointer(old);
        return done;
    }
    if (inRange(id, C::ZoomFirst, C::ZoomLast)) return zoom(id);
    if (inRange(id, C::BookmarkFirst, C::BookmarkLast)) return gotoBookmarkNumber(offsetIn(id, C::BookmarkFirst));
    InterfaceSettings* s = settingsOf(document_);
    switch (id) {
    case C::EditBookmark: return editBookmark();
    case C::Find: return showFindDialog();
    case C::StyleManager: return styleManager();
    case C::ParagraphFormat:
    case C::CharacterFormat: return formatDialog(id);
    case C::FitWindow: return fitWindow();
    case C::FindNext:
    // Copied into a std::string because search takes a C string and a text view need not end in a
    // null byte. The temporary lives until search returns, so search must not keep the pointer.
    case C::FindPrevious: return search(id, std::string(argument.text).c_str());
    case C::Save: return save();
    case C::SaveAs: return saveAs(kSaveWorksheet);
    case C::Print: return print(argument.printMode, this);
    case C::PrintPreview: return printPreview();
    case C::PrinterSetup: return printerSetup();
    case C::ExportText: return saveAs(kSaveText);
    case C::ExportLatex: return saveAs(kSaveLatex);
    case C::ExportKelvoText: return saveAs(kSaveKelvoText);
    case C::ExportHtml: return saveAs(kSaveHtml);
    case C::ShowInvisibles:
    case C::ShowSectionRanges:
    case C::ShowGroupRanges: {
        // A reference into the view, so the toggle below changes the view itself. Only then are
        // viewOptions_ and the check marks refreshed from it, and the layout redone with the new
        // flag.
        bool& flag = id == C::ShowInvisibles      ? view()->showInvisible
                     : id == C::ShowSectionRanges ? view()->showSectionRanges
                                                     : view()->showGroupRanges;
        flag = !flag;
        getViewOptions(viewOptions_);
        refreshCommands();
        relayoutAll();
        invalidate();
        return true;
    }
    case C::ReplaceOutput:
    case C::InsertMode:
        if (!isWorksheetKind(*document_)) return false;
        if (id == C::ReplaceOutput) document_->replaceOutput = !document_->replaceOutput;
        else document_->insertMode = !document_->insertMode;
        refreshCommands();
        return true;
    case C::Interrupt:
        // Answers true even with no evaluator to interrupt: the command counts as handled.
        if (document_->evaluator()) document_->interrupt();
        return true;
    case C::DeleteParagraph: {
        Element* root = document_->root();
        // Refused while the root element itself carries a mark; otherwise it runs as an ordinary
        // editing action.
        if (root && root->mark != 0) return false;
        return executeAction(EditAction::DeleteParagraph);
    }
    // With no string supplied in the argument, query answers 0 and the command reports false.
    case C::QueryWordAtCaret: return query(id, argument.word) != 0;
    case C::InputTypeQuery:
    case C::OutputNotationQuery:
    case C::AssumedQuery:
    case C::PlotDeviceQuery: {
        const int answer = query(id, nullptr);
        // For InputTypeQuery an answer of 0 is not written, so the caller's preset value stays
        // when the caret has no element. The other queries do write their 0.
        if (argument.answer && (id != C::InputTypeQuery || answer != 0)) *argument.answer = answer;
        return true;
    }
    case C::PlotsInline:
    case C::PlotsInWindow:
        if (!s) return false;
        // Bounded by the size of the settings array and always terminated. query recognises
        // "window" by its first three letters.
        std::snprintf(s->plotdevice, sizeof s->plotdevice, "%s", id == C::PlotsInline ? "inline" : "window");
        return true;
    case C::OutputKelvoNotation:
    case C::OutputCharacterNotation:
    case C::OutputTypeset:
    case C::OutputEditableMath:
        if (!s) return false;
        // Stored as the distance from the first notation, so OutputKelvoNotation is 0; the command
        // ids must stay in the order of the setting's values. AssumedPlain and its neighbours
        // below work the same way.
        s->prettyprint = offsetIn(id, C::OutputKelvoNotation);
        return true;
    case C::AssumedPlain:
    case C::AssumedTildes:
    case C::AssumedPhrase:
        if (!s) return false;
        s->showassumed = offsetIn(id, C::AssumedPlain);
        return true;
    case C::InputKelvoNotation:
    case C::InputStandardMath:
        // Kept in the application's options rather than in the document's settings, so a missing
        // settings object does not matter here. The same holds for the plot resolutions below,
        // which store 300, 200 or 100.
        if (theOptions) theOptions->typesetInput = id == C::InputStandardMath;
        return true;
    case C::PlotDpiHigh:
    case C::PlotDpiNormal:
    case C::PlotDpiDraft:
        if (theOptions) theOptions->plotPrinterDpi = id == C::PlotDpiHigh ? 300 : id == C::PlotDpiNormal ? 200 : 100;
        return true;
    default: return false;
    }
}

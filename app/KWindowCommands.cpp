// KWindowCommands: the commands of one worksheet window: the dispatcher, a command id mapped to
// an editing action, to one of the window's own operations or to a display setting; the command
// states, undo, redo, execute, bookmarks and the queries the menu rules ask.  An id the table
// does not list does nothing and answers false.
#include "app/KWindowCommands.h"

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/KCommandWindow.h"
#include "app/KFrameAdaptor.h"
#include "app/KMainFrameInterface.h"
#include "app/KScrolledDocWindow.h"
#include "app/KWindowFrameCalls.h"
#include "app/KWindowViewSettings.h"
#include "app/guarded_handler.h"
#include "document/edit/BookmarkIndex.h"
#include "document/edit/DocumentKind.h"
#include "document/edit/UndoHistory.h"
#include "document/elements/plot/PlotOptionMenus.h"
#include "document/elements/text/SectionElement.h"
#include "document/exec/ExecutionGroup.h"
#include "document/exec/WorksheetDocument.h"
#include "document/tree/EditCommand.h"
#include "document/tree/Element.h"
#include "document/tree/ElementTree.h"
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

namespace {

// Commands that run one editing action.  `with`: what goes along as the action's payload:
// nothing, the flag set or clear (before the caret; the selection only), the command's text,
// or the command id (a format, a context-menu entry, the kind a conversion makes, a math
// editor operation).
enum class RowPayload { None, FlagOn, FlagOff, Text, Id, TextAndId };

// One row covers the ids from first to last, both included; a single command names its id twice.
struct ActionRow {
    CommandId first, last;
    EditAction action;
    RowPayload with;
};


using C = CommandId;
using A = EditAction;
using W = RowPayload;
// The table is searched from the top and the first row holding the id wins, so a range that
// overlapped an earlier row would lose those ids to it. Ranges such as Italic to Underline rest on
// the numeric order of CommandId: an id inserted between the two ends joins the row. Commands that
// share an action are told apart by the payload, as ExecuteSelection (flag set) and
// ExecuteWorksheet (flag clear) are.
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
    // Told by the row's first id, so the whole range follows. The other ranges keep one action for
    // all their ids, and those with an Id payload let the action tell the commands apart.
    return first == C::InsertRow || first == C::InsertColumn || first == C::FillUp;
}

const ActionRow* actionRowOf(CommandId id) {
    for (const ActionRow& row : kActionRows)
        if (inRange(id, row.first, row.last)) return &row;
    // Not an error: run goes on to the zoom, bookmark and switch commands when no row holds the
    // id.
    return nullptr;
}

// Null when the document, its interface variables or their settings are missing, so callers test
// the result before they read or write a setting.
InterfaceSettings* settingsOf(WorksheetDocument* document) {
    KInterfaceVars* vars = document ? document->interfaceVars() : nullptr;
    return vars ? vars->settings() : nullptr;
}

void checkItem(CommandId menuId, CommandId itemId, bool on) {
    if (KMainFrameInterface* frame = KMainFrameInterface::current())
        if (Menu* menu = frame->frameMenu(itemOf(menuId))) {
            // An item that the menu does not hold is skipped, so callers may name items without
            // knowing how the menu is made up at the moment.
            if (menu->getItemPos(itemOf(itemId)) != ITEM_NOTFOUND) menu->checkItem(itemOf(itemId), on);
        }
}

}  // namespace

// ---- command states ------------------------------------------------------------------------------

void KWindowCommands::refreshCommands() {
    WorksheetDocument* doc = w_.document();
    if (!doc) return;
    if (ToolBox* box = w_.frameCalls().worksheetToolBox()) {
        // Interrupt is offered only while there is something to stop: an evaluator whose session
        // is not idle. It is the reverse of the idle test in execute.
        box->enableItem(itemOf(C::Interrupt), doc->evaluator() && !doc->hasIdleSession());
        box->checkItem(itemOf(C::ShowInvisibles), w_.view()->showInvisible);
        // The tool bar's zoom buttons: 100 %, 150 % and 200 %.
        for (int id = itemOf(C::Zoom100); id <= itemOf(C::Zoom100) + 2; ++id)
            box->checkItem(static_cast<uint16_t>(id), w_.viewSettings().zoomCommand() == id);
    }
    checkItem(C::ViewMenu, C::ShowInvisibles, w_.view()->showInvisible);
    checkItem(C::ViewMenu, C::ShowSectionRanges, w_.view()->showSectionRanges);
    checkItem(C::ViewMenu, C::ShowGroupRanges, w_.view()->showGroupRanges);
    // The bound is included, as offsetIn gives the distance between the two ends: a range of five
    // ids has offset 4 and runs k from 0 to 4. Each item is set on or off, which also takes the
    // check mark from the zoom that was left.
    for (int k = 0; k <= offsetIn(C::ZoomLast, C::ZoomFirst); ++k) {
        const CommandId zoomItem = commandAt(C::ZoomFirst, k);
        checkItem(C::ViewMenu, zoomItem, w_.viewSettings().zoomCommand() == itemOf(zoomItem));
    }
    ViewCaret* c = w_.caret();
    Element* e = c ? c->elementIfResolved() : nullptr;
    // Input Mode is checked while the caret is in an input, as the menu rules check it.
    checkItem(C::EditMenu, C::ToggleInputMode, e && query(C::InputTypeQuery, nullptr) == 1);
    // In a document of another kind both items are unchecked, whatever its flags hold; run refuses
    // to toggle them there by the same test.
    const bool worksheet = isWorksheetKind(*doc);
    checkItem(C::OptionsMenu, C::ReplaceOutput, worksheet && doc->replaceOutput);
    checkItem(C::OptionsMenu, C::InsertMode, worksheet && doc->insertMode);
}

// ---- undo, redo, execute -------------------------------------------------------------------------

bool KWindowCommands::undo() {
    WorksheetDocument* doc = w_.document();
    UndoHistory* history = doc ? doc->undoHistory() : nullptr;
    if (!history) return false;
    // The selection goes: the elements undo puts back come unmarked, and a selection left
    // around them would copy or cut a group without its input.
    w_.clearMarks();
    // From here on the hold needs its release. The early return stands before it, so no path
    // leaves with the layout still held; a new return between the two would.
    doc->holdLayout();
    history->undo(w_.caret());
    doc->releaseLayout();
    // True says that there is a history, not that a step was undone; redo answers in the same way.
    return true;
}

bool KWindowCommands::redo() {
    WorksheetDocument* doc = w_.document();
    UndoHistory* history = doc ? doc->undoHistory() : nullptr;
    if (!history) return false;
    w_.clearMarks();   // as for undo
    doc->holdLayout();
    history->redo(w_.caret());
    doc->releaseLayout();
    return true;
}

bool KWindowCommands::execute(bool selectionOnly) {
    WorksheetDocument* doc = w_.document();
    // A session that is busy refuses the command, so a second walk is not started on top of a
    // running one.
    if (!doc || !doc->evaluator() || !doc->hasIdleSession() || !doc->root()) return false;
    WalkControl control;
    // The marked-only flag limits the walk to the selection; without it the walk takes the whole
    // tree from the root.
    control.flags = selectionOnly ? (WALK_BEFORE | WALK_MARKED_ONLY) : WALK_BEFORE;
    walkTask(*doc->root(), WalkTask::ExecuteGroup, control);
    // The marks go only after the walk, because they are what picks the groups when selectionOnly
    // is set.
    w_.clearMarks();
    return true;
}

// ---- bookmarks ---------------------------------------------------------------------------------

bool KWindowCommands::gotoBookmark(const char* name) {
    BookmarkIndex* index = w_.document() ? w_.document()->bookmarks() : nullptr;
    // These cases fail silently; only a bookmark that cannot be found brings the message, from
    // gotoBookmarkElement.
    if (!index || !w_.caret() || !name) return false;
    return gotoBookmarkElement(index->find(name));
}

bool KWindowCommands::gotoBookmarkNumber(int number) {
    BookmarkIndex* index = w_.document() ? w_.document()->bookmarks() : nullptr;
    if (!index || !w_.caret()) return false;
    // The number counts from 0: with three bookmarks 0 to 2 are looked up, while -1 and 3 become
    // null and end in the same message as an unknown name.
    return gotoBookmarkElement(number >= 0 && number < index->count() ? index->element(number) : nullptr);
}

// The common end of both bookmark commands. It uses the caret and the document without testing
// them, so a caller must have checked both, as those two do.
bool KWindowCommands::gotoBookmarkElement(Element* element) {
    if (!element) {
        showMessage("Unable to locate bookmark");
        return false;
    }
    // The caret goes to the element's first child if it has one, otherwise to the element itself.
    Element* target = element->firstChild() ? element->firstChild() : element;
    ViewCaret* c = w_.caret();
    // A bookmark inside collapsed sections opens them, so that the caret can stand there.
    Element* section = nullptr;
    // Each round opens one collapsed section around the target and asks again, so a target inside
    // two nested collapsed sections takes two rounds.
    while (enclosingCollapsedSection(*target, &section) && section) {
        auto* collapsed = dynamic_cast<SectionElement*>(section);
        // Without this way out the loop could be given the same section again and again, one that
        // is no SectionElement or is not collapsed.
        if (!collapsed || !collapsed->isCollapsed()) break;
        collapsed->expand(false);
        // Reset so that the next round does not take the section just opened for a new answer.
        section = nullptr;
    }
    // A bookmark on a collapsed section's heading opens that section too: the bookmark names the
    // section (a help page's links go to "examples" and the like).
    Element* parent = element->parent();
    // The heading is child 0 of its section. A bookmark on a later child does not open the section
    // here, and a null parent makes the cast null and skips the step.
    if (auto* headed = dynamic_cast<SectionElement*>(parent); headed && headed->isCollapsed() &&
                                                              parent->indexOfChild(element) == 0)
        headed->expand(false);
    // The sections are opened first, so that the place the caret is given is already in view of
    // the layout that follows.
    c->setPosition(target, 0);
    w_.document()->holdLayout();
    // The layout must be made anew before the caret's rectangle is read, or the scroll would aim
    // at the place from before the sections opened.
    w_.relayoutAll();
    const ElementRect r = c->rectangle();
    // Leaves 4 units above the caret without scrolling past the start: y = 100 scrolls to 96, y =
    // 2 to 0.
    w_.docWindow().scrollTo(ElementPoint{0, std::max(0, r.y - 4)}, false);
    w_.docWindow().afterScroll();
    c->scrollIntoView(false);
    w_.document()->releaseLayout();
    w_.docWindow().invalidate();
    return true;
}

// ---- queries -------------------------------------------------------------------------------------

int KWindowCommands::query(CommandId id, KString* word) {
    // May be null; the notation, assumed and plot device cases then answer 0, while the first two
    // cases do not need it.
    InterfaceSettings* s = settingsOf(w_.document());
    switch (id) {
    case C::QueryWordAtCaret: {
        if (!word) return 0;
        KString found;
        ViewCaret* c = w_.caret();
        Element* e = c ? c->elementIfResolved() : nullptr;
        if (e) e->helpWordAt(found, c->offset());
        std::string plain(found.text() ? found.text() : "");
        // Control characters, such as a tab or line break, become blanks. The unsigned cast keeps
        // bytes above 127 as they are: where char is signed they are negative and would count as
        // below 32.
        for (char& ch : plain)
            if (static_cast<unsigned char>(ch) < 32) ch = ' ';
        // Written even when nothing was found, so the caller's word does not keep an earlier text.
        word->assign(plain.c_str());
        return plain.empty() ? 0 : 1;
    }
    case C::InputTypeQuery: {
        ViewCaret* c = w_.caret();
        Element* e = c ? c->elementIfResolved() : nullptr;
        if (!e) return 0;
        // 1 is an active input, 2 another element; the 0 above means that the caret stands in no
        // element. refreshCommands checks Input Mode for 1 alone.
        return e->isActiveInput() ? 1 : 2;
    }
    case C::OutputNotationQuery:
        // Turns the stored number back into the id of its menu item, the reverse of what run
        // stores: 0 gives OutputKelvoNotation. A value outside the range answers 0 instead of an
        // id that belongs to another command.
        return s && s->prettyprint >= 0 && s->prettyprint <= offsetIn(C::OutputEditableMath, C::OutputKelvoNotation)
                   ? itemOf(commandAt(C::OutputKelvoNotation, static_cast<int>(s->prettyprint)))
                   : 0;
    case C::AssumedQuery:
        return s && s->showassumed >= 0 && s->showassumed <= offsetIn(C::AssumedPhrase, C::AssumedPlain)
                   ? itemOf(commandAt(C::AssumedPlain, static_cast<int>(s->showassumed)))
                   : 0;
    case C::PlotDeviceQuery:
        if (!s) return 0;
        if (std::strcmp(s->plotdevice, "inline") == 0) return itemOf(C::PlotsInline);
        // Only the first three letters count, so the "window" that run stores matches, as does a
        // longer name such as "windows". A device that is neither this nor exactly "inline"
        // answers 0.
        return std::strncmp(s->plotdevice, "win", 3) == 0 ? itemOf(C::PlotsInWindow) : 0;
    default: return 0;
    }
}

namespace {

// The editing command of an action row for the command id.
EditCommand commandOfRow(const ActionRow& row, CommandId id, std::string_view text) {
    // The id's distance from the start of the range is added to the action's code: InsertRow
    // itself adds 0 and the id after it adds 1. The EditAction codes must therefore follow
    // InsertRow, InsertColumn and FillUp in the same order as the command ids do.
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

bool KWindowCommands::dispatch(CommandId id, const CommandArgument& argument) {
    // Handled before all else and left at once: closing may take the window with it, so neither
    // the caret nor the window is used afterwards. The answer is true even without an adaptor.
    if (id == C::Close) {
        if (w_.docWindow().adaptor) w_.docWindow().adaptor->closeFrame();
        return true;
    }
    // The qualified call runs Window's own update, whatever the document window declares under
    // that name.
    if (theOptions && theOptions->balloonHelp) w_.docWindow().Window::update();
    // Plot commands leave by this branch, so they never reach run and its table, nor the hiding
    // and scrolling of the caret below.
    if (isPlotCommand(itemOf(id))) {
        // The element holding the caret changes its plot; the caret stays where and as it is.
        // The typed view angles go along as numbers.
        const EditCommand command = id == C::PlotAngles && argument.angles
                                        ? EditCommand(A::EditPlot, {}, ViewAngles{argument.angles[0], argument.angles[1]})
                                        : EditCommand(A::EditPlot, {}, MenuCommand{id});
        // Set only once the action has returned, so an action that does not finish leaves the
        // answer false.
        bool result = false;
        guardedHandler("command", [&] { result = w_.executeAction(command); });
        return result;
    }
    // The caret is hidden and its place invalidated before the command, which may change what
    // stands under it.
    ViewCaret* c = w_.caret();
    if (c) {
        c->hide();
        c->invalidate();
    }
    bool result = false;
    guardedHandler("command", [&] { result = run(id, argument); });
    // Asked for again, as the command may have replaced or removed the caret and the pointer from
    // before could be stale.
    if ((c = w_.caret()) != nullptr) {
        c->scrollIntoView(false);
        c->show();
    }
    return result;
}

// Tries the id in a fixed order: the action table, the zoom range, the bookmark range, then the
// single commands. An id in the table never reaches the switch. dispatch calls this with the caret
// hidden and shows it again afterwards.
bool KWindowCommands::run(CommandId id, const CommandArgument& argument) {
    WorksheetDocument* doc = w_.document();
    if (const ActionRow* row = actionRowOf(id)) {
        const EditCommand command = commandOfRow(*row, id, argument.text);
        // Formats go to the dialogs part instead of executeAction. For Italic to Underline and
        // LeftJustify to Bullet the command's text is empty and the id says it all; FontName to
        // FontSize bring a text as well.
        if (row->action == A::SetFormat) return dialogs_.setFormat(id, command.text, nullptr, nullptr);
        const bool busy = id == C::Cut || id == C::Copy || id == C::CopyExamples || id == C::CopyAsKelvoText ||
                          id == C::CopyPlot;
        // Read before the wait pointer is set, so that the window gets back the pointer it had and
        // not a default one.
        const Pointer old = w_.docWindow().getPointer();
        if (busy) w_.docWindow().Window::setPointer(Pointer(POINTER_WAIT));
        const bool done = w_.executeAction(command);
        if (busy) w_.docWindow().Window::setPointer(old);
        return done;
    }
    if (inRange(id, C::ZoomFirst, C::ZoomLast)) {
        // A refused zoom leaves the check marks alone; an accepted one needs the refresh to move
        // them in the menu and the tool bar.
        if (!w_.viewSettings().zoom(id)) return false;
        refreshCommands();
        return true;
    }
    // The id's distance from BookmarkFirst is the bookmark's number, so BookmarkFirst itself goes
    // to number 0.
    if (inRange(id, C::BookmarkFirst, C::BookmarkLast)) return gotoBookmarkNumber(offsetIn(id, C::BookmarkFirst));
    InterfaceSettings* s = settingsOf(doc);
    switch (id) {
    case C::EditBookmark: return dialogs_.editBookmark();
    case C::Find: return dialogs_.showFindDialog();
    case C::StyleManager: return dialogs_.styleManager();
    case C::ParagraphFormat:
    case C::CharacterFormat: return dialogs_.formatDialog(id);
    case C::FitWindow: return dialogs_.fitWindow();
    case C::FindNext:
    // The argument's text is a view that need not end in a zero byte, so a string is made of it;
    // the temporary lives until search has returned.
    case C::FindPrevious: return dialogs_.search(id, std::string(argument.text).c_str());
    case C::Save: return files_.save();
    case C::SaveAs: return files_.saveAs(KWindowFiles::kSaveWorksheet);
    case C::Print: return printing_.print(argument.printMode, &w_.docWindow(), argument.printFileNumber);
    case C::PrintPreview: return printing_.printPreview();
    case C::PrinterSetup: return printing_.printerSetup();
    case C::ExportText: return files_.saveAs(KWindowFiles::kSaveText);
    case C::ExportLatex: return files_.saveAs(KWindowFiles::kSaveLatex);
    case C::ExportKelvoText: return files_.saveAs(KWindowFiles::kSaveKelvoText);
    case C::ExportHtml: return files_.saveAs(KWindowFiles::kSaveHtml);
    case C::ShowInvisibles:
    case C::ShowSectionRanges:
    case C::ShowGroupRanges: {
        // A reference, so that the one toggle below changes the view's own flag for each of the
        // three commands; a copy would leave the view as it was.
        bool& flag = id == C::ShowInvisibles      ? w_.view()->showInvisible
                     : id == C::ShowSectionRanges ? w_.view()->showSectionRanges
                                                     : w_.view()->showGroupRanges;
        flag = !flag;
        w_.viewSettings().rememberViewOptions();
        refreshCommands();
        // The flag must be changed before this, as the layout and the repaint after it are to show
        // the new setting.
        w_.relayoutAll();
        w_.docWindow().invalidate();
        return true;
    }
    case C::ReplaceOutput:
    case C::InsertMode:
        if (!isWorksheetKind(*doc)) return false;
        if (id == C::ReplaceOutput) doc->replaceOutput = !doc->replaceOutput;
        else doc->insertMode = !doc->insertMode;
        refreshCommands();
        return true;
    case C::Interrupt:
        // Without an evaluator there is nothing to interrupt, and the command still counts as
        // handled.
        if (doc->evaluator()) doc->interrupt();
        return true;
    case C::DeleteParagraph: {
        Element* root = doc->root();
        // Refused while the root itself carries a mark; a document without a root goes on to the
        // action.
        if (root && root->mark != 0) return false;
        return w_.executeAction(EditCommand(EditAction::DeleteParagraph));
    }
    case C::QueryWordAtCaret: return query(id, argument.word) != 0;
    case C::InputTypeQuery:
    case C::OutputNotationQuery:
    case C::AssumedQuery:
    case C::PlotDeviceQuery: {
        const int answer = query(id, nullptr);
        // An input type of 0, no element at the caret, leaves the caller's variable as it was; the
        // other queries write their 0 as well. The return value is true either way, so it does not
        // tell whether there was an answer.
        if (argument.answer && (id != C::InputTypeQuery || answer != 0)) *argument.answer = answer;
        return true;
    }
    case C::PlotsInline:
    case C::PlotsInWindow:
        if (!s) return false;
        // The size limit cuts a text that is too long and keeps the end zero; sizeof works here
        // only as long as plotdevice is an array and not a pointer.
        std::snprintf(s->plotdevice, sizeof s->plotdevice, "%s", id == C::PlotsInline ? "inline" : "window");
        return true;
    case C::OutputKelvoNotation:
    case C::OutputCharacterNotation:
    case C::OutputTypeset:
    case C::OutputEditableMath:
        if (!s) return false;
        // Stored as the distance from the first notation, so the order of these ids is the meaning
        // of the number; query relies on the same order.
        s->prettyprint = offsetIn(id, C::OutputKelvoNotation);
        return true;
    case C::AssumedPlain:
    case C::AssumedTildes:
    case C::AssumedPhrase:
        if (!s) return false;
        // Stored in the same way, with AssumedPlain as 0.
        s->showassumed = offsetIn(id, C::AssumedPlain);
        return true;
    case C::InputKelvoNotation:
    case C::InputStandardMath:
        // The option is set only if there are options, but the setting for new execution groups
        // below is made in either case.
        if (theOptions) theOptions->typesetInput = id == C::InputStandardMath;
        // The execution groups made from now on start with an input of that display.
        executionGroupOptions.typesetInput = id == C::InputStandardMath;
        return true;
    case C::PlotDpiHigh:
    case C::PlotDpiNormal:
    case C::PlotDpiDraft:
        // PlotDpiHigh gives 300 and PlotDpiNormal 200; the last value, 100, is left for
        // PlotDpiDraft.
        if (theOptions) theOptions->plotPrinterDpi = id == C::PlotDpiHigh ? 300 : id == C::PlotDpiNormal ? 200 : 100;
        return true;
    default: return false;
    }
}

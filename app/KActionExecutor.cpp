// The editing-action executor: the names of the actions, the common frame every action runs
// in (guard, undo group, caret and selection, placeholder, modified flag, the kernel's STOP),
// the marked-selection path, the caret path and the table of what each action does.
//
// Frame of executeAction, in order:
//    1. nothing while the window computes;
//       a lead byte of a two-byte character (Japanese mode) typed alone waits for the next
//       typed byte, and the pair runs as one TypeText;
//    2. a read-only document (a help document without a kernel) runs only the actions it
//       allows and beeps at the others;
//    3. an undo group named after the action opens (merging only for TypeChar, so consecutive
//       typing joins one undo step);
//    4. the selection's zones go, the caret is hidden and made busy (not for EditPlot);
//    5. the operation runs under an error guard; an error is reported with the action's name;
//    6. on every path: the placeholder when the root is empty, the layout, the repaint, the
//       caret shown again (balanced with 4) and the busy flag restored;
//    7. the undo group closes;
//    8. a done action marks the document modified; after the kernel's STOP the window's close
//       is posted (it runs once the handler that called us has returned), otherwise the main
//       frame's menus, tool box and palettes are refreshed.
#include "app/KActionExecutor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "app/KEditorPart.h"
#include "app/KInsertCommands.h"
#include "app/KScrolledDocWindow.h"
#include "app/KWindowClosing.h"
#include "app/KWindowCommands.h"
#include "app/KWindowFrameCalls.h"
#include "app/KWindowLayout.h"
#include "app/KWindowMouse.h"
#include "app/KWindowTransfer.h"
#include "document/edit/EditRecord.h"
#include "document/edit/UndoHistory.h"
#include "document/elements/math/ExpressionEditElement.h"
#include "document/elements/object/OleBridge.h"
#include "document/elements/object/OleElement.h"
#include "document/elements/plot/SmartPlotRegion.h"
#include "document/elements/text/HyperlinkElement.h"
#include "document/elements/text/InputTextElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/exec/ExecutionGroup.h"
#include "document/exec/PlaceholderElement.h"
#include "document/exec/WorksheetDocument.h"
#include "document/tree/Element.h"
#include "document/tree/ElementMarks.h"
#include "document/tree/ElementTree.h"
#include "document/tree/Selection.h"
#include "document/tree/ViewCaret.h"
#include "document/views/WindowView.h"
#include "platform/gui/Application.h"
#include "platform/os/mbtext.h"
#include "platform/os/sysprobe.h"
#include "util/errjump.h"
#include "util/messages.h"

// The window's test hook for an error in the next action; the executor reads and clears it.
int KActionExecutor::injectedActionError = 0;

namespace {

// The lead byte of a two-byte character typed as two bytes, waiting for its trail byte (0 when
// none).  One for the whole program: the two halves come from one key sequence.
char pendingLeadByte = 0;

// The names of the actions, by their number.
constexpr const char* kActionNames[EDIT_ACTION_COUNT] = {
    "Enter", "Insert Subsection", "Insert Section", "Set Format", "Set Paragraph Style", "Insert OLE Object",
    "Insert Math Object", "Insert Hyperlink", "Paste", "Typing", "Typing", "Delete", "Edit Hyperlink",
    "Set Typeface", "Set Typesize", "Delete Paragraph", "Edit Math Object", "Edit OLE Links", "Insert Paragraph",
    "Cut", "Copy", "Expand Section", "Collapse Section", "Split", "Paste as Kelvo", "Export as LaTeX",
    "Insert Input", "Insert Text", "Insert Group", "Copy Examples", "Edit Plot", "Convert", "Undo", "Redo",
    "Join Sections", "Split Section", "Join Groups", "Split Group", "Execute", "Remove Output",
    "Set Character Style", "Indent", "Outdent", "Select All", "Copy as Kelvo Text", "Toggle Input",
    "Insert Spreadsheet", "Copy as OpenMath", "Math Editor Operation", "Context Menu Test",
    "Set Spreadsheet Properties", "Spreadsheet Snap to Grid", "Evaluate Cell", "Evaluate Selection",
    "Evaluate Spreadsheet", "Reject Input", "Toggle Spreadsheet Border", "Set Row Height", "Insert Row",
    "Delete Row", "Set Column Width", "Insert Column", "Delete Column", "Fill Up", "Fill Down", "Fill Left",
    "Fill Right", "Fill Detailed", "Insert Math", "Insert 2D Plot", "Insert 3D Plot", "Idle",
};

// Whether a read-only document lets the action run.
bool readOnlyAllows(const EditCommand& command, Element* caretElement, const Element* root) {
    const int kind = caretElement ? caretElement->elementKind() : -1;
    const std::string_view text = command.text;
    switch (command.action) {
    case EditAction::Enter: return (!root || root->mark == 0) && kind == KIND_HYPERLINK;
    case EditAction::TypeChar:
        return kind == KIND_SECTION && !text.empty() && (text[0] == '+' || text[0] == '-' || text[0] == ' ');
    case EditAction::Copy:
    case EditAction::ExpandSection:
    case EditAction::CollapseSection:
    case EditAction::CopyExamples:
    case EditAction::CopyAsKelvoText:   // a copy, not an edit
    case EditAction::SelectAll: return true;
    default: return false;
    }
}

// Whether a plot window lets the action run: its document is the plot alone, so nothing is
// typed, pasted, inserted or deleted there (the plot's own commands, copies and Select All
// run; undo and redo reach only what those recorded).
bool plotWindowAllows(EditAction action) {
    switch (action) {
    case EditAction::EditPlot:
    case EditAction::Copy:
    case EditAction::CopyAsKelvoText:
    case EditAction::CopyAsOpenMath:
    case EditAction::SelectAll:
    case EditAction::Undo:
    case EditAction::Redo: return true;
    default: return false;
    }
}

// The error record of an injected out-of-memory error.
void raiseInjected(int which) {
    if (which == 1) raiseRecord(&outOfMemoryRecord);
    raiseError(nullptr);
}

// The paragraph an element stands in (itself when it is one), or null.
ParagraphElement* paragraphOf(Element* e) {
    while (e && e->elementKind() != KIND_PARAGRAPH) e = e->parent();
    return static_cast<ParagraphElement*>(e);
}

// The output paragraphs a delete emptied go with their results: a group keeps no empty line of
// output.  Groups are looked for in sections, outputs only in groups.
void removeEmptiedOutputs(Element* e) {
    const bool group = e->elementKind() == KIND_GROUP;
    for (int i = e->childCount() - 1; i >= 0; --i) {
        Element* child = e->childAt(i);
        if (group && child->isOutput() && child->childCount() == 0) e->destroyChild(child);
        else if (child->elementKind() == KIND_GROUP || child->elementKind() == KIND_SECTION) removeEmptiedOutputs(child);
    }
}

// Whether Backspace from `from` may act at `to`, where the caret's step back landed: inside the
// same paragraph on an element of its own (not on the paragraph itself, its prompt), or at the
// end of the paragraph before when the two paragraphs may be joined (never a result, a prompt
// or another group).
bool backspaceMayReach(Element* from, Element* to) {
    ParagraphElement* home = paragraphOf(from);
    ParagraphElement* there = paragraphOf(to);
    if (!home || !there) return true;   // outside paragraphs the elements decide
    if (home == there) return to != home || from == home;
    return home->parent() && home->parent()->previousChild(home) == there && there->joinsWith(home);
}

}  // namespace

KString undo_action_name(EditAction action) {
    const int code = editActionCode(action);
    KString name;
    name.assign(code >= 0 && code < EDIT_ACTION_COUNT ? kActionNames[code] : "");
    return name;
}

// ---- the frame -------------------------------------------------------------------------------------

bool KActionExecutor::executeAction(const EditCommand& command) {
    WorksheetDocument* document = window_.document();
    if (window_.computing() || !document || !window_.editorPart()) return false;
    const EditAction action = command.action;
    if (action == EditAction::TypeChar && !command.text.empty() && command.text[0] != 0) {
        const char typed = command.text[0];
        if (pendingLeadByte != 0) {
            const char pair[3] = {pendingLeadByte, typed, 0};
            pendingLeadByte = 0;
            return executeAction(EditCommand(EditAction::TypeText, std::string_view(pair, 2), command.payload));
        }
        if (mb_is_lead_byte(static_cast<unsigned char>(typed))) {
            pendingLeadByte = typed;
            return false;
        }
    }
    ViewCaret* c = window_.caret();
    Element* root = document->root();
    if (window_.isReadOnly() && !readOnlyAllows(command, c ? c->element() : nullptr, root)) {
        Sound::beep();
        return false;
    }
    if (!window_.showsWorksheet() && !plotWindowAllows(action)) {
        Sound::beep();
        return false;
    }
    const KString name = undo_action_name(action);
    UndoHistory* history = document->undoHistory();
    if (history) history->beginGroup(name.text(), c, action == EditAction::TypeChar);
    window_.selection()->clear();
    window_.mouse().setSelecting(false);
    const bool hides = action != EditAction::EditPlot;
    if (hides) c->hide();
    const bool wasBusy = c->busy;
    c->busy = true;
    bool result = false;
    try {
        ErrorGuard guard;
        if (KActionExecutor::injectedActionError != 0) {
            const int which = KActionExecutor::injectedActionError;
            KActionExecutor::injectedActionError = 0;
            raiseInjected(which);
        }
        result = runAction(command);
    } catch (const ErrorJump&) {
        reportOutOfMemory(name.text());
        result = false;
    } catch (const std::bad_alloc&) {
        reportOutOfMemory(name.text());
        result = false;
    }
    // The after-steps run on every path, so that the caret hidden above shows again.
    try {
        ErrorGuard guard;
        if (!wasBusy) afterAction(action);
    } catch (const ErrorJump&) {
        reportOutOfMemory(name.text());
    } catch (const std::bad_alloc&) {
        reportOutOfMemory(name.text());
    }
    c->busy = wasBusy;
    if (hides) {
        c->invalidate();
        c->show();
    }
    if (history) history->endUndoGroup(c);
    if (editInBarAfter_) {
        editInBarAfter_ = false;
        window_.frameCalls().editInContextBar(nullptr);
    }
    if (sys_resources_low()) warnLowResources();
    // An edit the action made counts even when the kernel stopped: the close question asks
    // about it.
    if (result) document->modified = true;
    if (document->stopped) window_.closing().postClose();
    // The menus, the tool box and the palettes follow what the action changed; an action run
    // inside another leaves that to the outer one.
    else if (!wasBusy) window_.frameCalls().refreshMenus();
    return result;
}

void KActionExecutor::afterAction(EditAction action) {
    WorksheetDocument* document = window_.document();
    Element* root = document->root();
    if (root && root->childCount() == 0) {
        // Not an undo step: Redo of the action must not put in a second placeholder.
        RecordingSuspension quiet;
        root->insertChild(new PlaceholderElement(), nullptr, kInsertAfter);
        window_.docWindow().invalidate();
        // The placeholder becomes the first input at the kernel poll's next idle step.
        if (ElementWindow* target = document->viewList().activeEditTarget()) target->kernelWorkQueued();
    }
    document->relayout();
    window_.layout().updateExtent();
    ViewCaret* c = window_.caret();
    c->invalidate();
    c->refreshWindow();
    if (action != EditAction::EditPlot && window_.frameCalls().isActive()) {
        c->notifyElement();
        c->scrollIntoView(false);
    }
}

// ---- the table ----------------------------------------------------------------------------------

bool KActionExecutor::runAction(const EditCommand& command) {
    WorksheetDocument* document = window_.document();
    Element* root = document->root();
    const bool marked = root && root->mark != 0;
    ViewCaret* c = window_.caret();
    switch (command.action) {
    case EditAction::Enter:
    case EditAction::SetFormat:
    case EditAction::SetParagraphStyle:
    case EditAction::SetCharacterStyle:
    case EditAction::Delete:
    case EditAction::Outdent:
        return marked ? markedPath(command) : caretPath(command);
    case EditAction::TypeText:
    case EditAction::TypeChar:
        if (marked && onlyOutputsMarked(root)) {
            // Results are not edited by typing: the keys replace no marked result.
            Sound::beep();
            return false;
        }
        if (marked) {
            DeleteRequest request;
            request.beforeTyping = true;
            runAction(EditCommand::deleting(request));
        }
        return caretPath(command);
    case EditAction::EditOleLinks:   // nothing to do
        return false;
    case EditAction::InsertParagraph: {
        auto* paragraph = new ParagraphElement(0, nullptr);
        if (!window_.commands().inserts().insertElement(paragraph, command.flag() ? kInsertBefore : kInsertAfter, true)) {
            delete paragraph;
            return false;
        }
        return true;
    }
    case EditAction::ExpandSection:
    case EditAction::CollapseSection: {
        const bool expanding = command.action == EditAction::ExpandSection;
        {
            LayoutHoldScope hold(document);
            if (root) window_.editorPart()->walkElements(root, EditCommand(command.action), false, nullptr);
            std::vector<SectionElement*> sections;
            auto collect = [&](auto& self, Element* e) -> void {
                if (!e) return;
                if (auto* s = dynamic_cast<SectionElement*>(e); s && e != root) sections.push_back(s);
                for (int i = 0, n = e->childCount(); i < n; ++i) self(self, e->childAt(i));
            };
            collect(collect, root);
            for (SectionElement* s : sections) {
                if (expanding) s->expand(false);
                else s->collapse(false);
            }
        }
        if (!expanding && c) {
            Element* e = c->element();
            Element* section = nullptr;
            while (e && enclosingCollapsedSection(*e, &section) && section) e = section;
            if (!e && root) e = firstCaretStop(*root);
            if (e) c->setPosition(e, 0);
        }
        window_.docWindow().invalidate();
        return true;
    }
    case EditAction::InsertGroup: {
        auto* group = new ExecutionGroup(ExecutionGroup::WithInput{ExecutionGroup::sessionPrompt(window_.document())});
        Element* target = group->firstChild() ? group->firstChild()->firstChild() : nullptr;
        if (!window_.commands().inserts().insertAndPlace(group, command.flag() ? kInsertBefore : kInsertAfter, target, 0)) {
            delete group;
            return false;
        }
        window_.docWindow().grabFocus();
        return true;
    }
    case EditAction::Convert:
        // Every marked text run converts its marked text to the kind of the menu command.
        window_.editorPart()->walkElements(root, command, true, nullptr);
        window_.clearMarks();
        return true;
    case EditAction::JoinSections:
        document->walks().joinOfKind(KIND_SECTION);
        window_.clearMarks();
        return true;
    case EditAction::JoinGroups:
        document->walks().joinOfKind(KIND_GROUP);
        window_.clearMarks();
        window_.updateCaretState(false);
        return true;
    case EditAction::RemoveOutput: {
        if (c) c->holdAsPoint();
        WalkControl control;
        control.flags = command.flag() ? (WALK_BEFORE | WALK_MARKED_ONLY) : WALK_BEFORE;
        if (root) walkTask(*root, WalkTask::RemoveOutput, control);
        window_.clearMarks();
        return true;
    }
    case EditAction::Indent:
        if (marked) {
            if (auto* section = dynamic_cast<SectionElement*>(root)) return section->wrapInSection(nullptr);
            return false;
        }
        return caretPath(command);
    case EditAction::SelectAll: {
        if (!root || !c) return false;
        Element* first = firstCaretStop(*root);
        if (!first) return false;
        c->setPosition(first, 0);
        Selection* s = window_.selection();
        s->setAnchor(*c);
        c->moveBy(MOVE_DOCUMENT_END);
        s->extendTo(*c);
        markSubtree(*root, 1);
        root->mark = 2;
        window_.mouse().setSelecting(true);
        window_.updateCaretState(false);
        window_.docWindow().invalidate();
        return true;
    }
    case EditAction::Undo: return window_.commands().undo();
    case EditAction::Redo: return window_.commands().redo();
    case EditAction::Execute: return window_.commands().execute(command.flag());
    case EditAction::InsertInput: return window_.commands().inserts().insertInput(false);
    case EditAction::InsertText: return window_.commands().inserts().insertText();
    case EditAction::ToggleInput: return window_.commands().inserts().toggleInput();
    case EditAction::InsertMath: return window_.commands().inserts().insertMath();
    case EditAction::MathEditorOperation: return window_.commands().dialogs().mathEditorOperation(command.menuCommand(), command.text);
    case EditAction::InsertHyperlink: {
        // A new link goes in only when the dialog confirmed it.
        auto link = std::make_unique<HyperlinkElement>();
        if (!window_.commands().hyperlinks().hyperlinkDialog(*link)) return false;
        if (!window_.commands().inserts().insertElement(link.get(), 0, false)) return false;
        link.release();
        return true;
    }
    case EditAction::EditHyperlink: {
        auto* link = dynamic_cast<HyperlinkElement*>(command.target());
        if (!link || !window_.commands().hyperlinks().hyperlinkDialog(*link)) return false;
        if (Element* p = link->parent()) {
            ElementExtent ignored;
            p->layout(ignored);
        }
        return true;
    }
    case EditAction::Paste: return window_.transfer().paste(false);
    case EditAction::PasteAsKelvo: return window_.transfer().paste(true);
    case EditAction::Cut: return window_.transfer().copy(true, false, false);
    case EditAction::Copy: return window_.transfer().copy(false, false, false);
    case EditAction::CopyAsKelvoText: return window_.transfer().copy(false, true, false);
    case EditAction::CopyExamples: return window_.transfer().copyExamples();
    case EditAction::InsertMathObject: {
        // A new empty expression, edited in the input bar's field.
        auto* edit = new ExpressionEditElement(1, nullptr);
        if (!window_.commands().inserts().insertElement(edit, 0, true)) {
            delete edit;
            return false;
        }
        editInBarAfter_ = true;
        return true;
    }
    case EditAction::InsertOleObject: {
        if (!loadOleBridge(window_.document() ? window_.document()->host() : nullptr)) {
            showMessage("Error.  Could not load OLEPORT.DLL");
            return false;
        }
        auto* object = new OleElement;
        if (!object->createFromInsertDialog()) {
            // The library has no object servers to insert from: it answers false and the
            // user is told, as for a verb it cannot run.
            delete object;
            showMessage(OleElement::kActionFailedMessage);
            return false;
        }
        if (!window_.commands().inserts().insertElement(object, 0, true)) {
            delete object;
            return false;
        }
        return true;
    }
    case EditAction::Insert2DPlot:
    case EditAction::Insert3DPlot: {
        // An empty smart plot region: curves come by dropping or pasting expressions on it.
        Element* region = command.action == EditAction::Insert2DPlot
                              ? static_cast<Element*>(new PlotRegion2D(KString(), nullptr))
                              : static_cast<Element*>(new PlotRegion3D(KString(), nullptr));
        if (!window_.commands().inserts().insertElement(region, 0, true)) {
            delete region;
            return false;
        }
        return true;
    }
    case EditAction::InsertSpreadsheet:
        return window_.commands().inserts().insertSpreadsheet();
    default:
        return caretPath(command);
    }
}

// ---- the marked-selection path -----------------------------------------------------------------

bool KActionExecutor::markedPath(const EditCommand& command) {
    WorksheetDocument* document = window_.document();
    ViewCaret* c = window_.caret();
    Element* root = document->root();
    Element* e = c ? c->element() : nullptr;
    const bool inside = e && e->mark == 2 && document->hasIdleSession();
    const bool mathTarget = inside && e->traits().math;
    const bool textTarget = inside && e->elementKind() == KIND_INPUT_TEXT;
    switch (command.action) {
    case EditAction::Enter:
        if (mathTarget || textTarget) {
            window_.clearMarks();
            return e->command(command);
        }
        Sound::beep();
        return false;
    case EditAction::Delete: {
        DeleteRequest local;
        DeleteRequest* request = command.deleteRequest() ? command.deleteRequest() : &local;
        const EditCommand deleting = EditCommand::deleting(*request);
        if (mathTarget && e->command(deleting)) return true;
        if (!mathTarget) request->marked = true;
        {
            LayoutHoldScope hold(document);
            if (c) c->holdAsPoint();
            commandToMarked(*root, deleting);
            removeEmptiedOutputs(root);
        }
        window_.clearMarks();
        return true;
    }
    default: {
        LayoutHoldScope hold(document);
        commandToMarked(*root, command);
        return true;
    }
    }
}

// ---- the caret path ---------------------------------------------------------------------------------

bool KActionExecutor::caretPath(const EditCommand& command) {
    ViewCaret* c = window_.caret();
    if (!c) return false;
    DeleteRequest* request = command.action == EditAction::Delete ? command.deleteRequest() : nullptr;
    if (request && request->backward && dynamic_cast<InputTextElement*>(c->element()) && c->offset() > 0) {
        // Inside an input the step back is one character.
        c->setPosition(c->element(), c->offset() - 1);
        request->backward = false;
    } else if (request && request->backward) {
        // A backward delete never crosses into a group or a section.
        Element* before = c->element();
        const int offset = c->offset();
        c->moveBy(MOVE_BACK_FOR_DELETE);
        Element* now = c->element();
        if (now && (now->elementKind() == KIND_GROUP || now->elementKind() == KIND_SECTION ||
                    !backspaceMayReach(before, now))) {
            c->setPosition(before, offset);
            Sound::beep();
            return false;
        }
        if (now == before && c->offset() == offset && offset == 0) {
            Sound::beep();
            return false;
        }
        request->backward = false;
    }
    // A one-line input types and deletes through its own commands; the placeholder makes an
    // input for typing and hands the text on to it.
    const bool result = c->dispatchCommand(command);
    if (command.action == EditAction::Delete) c->invalidate();
    return result;
}

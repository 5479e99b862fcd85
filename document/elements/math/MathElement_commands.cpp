// MathElement: the editing commands the worksheet window sends, the expression-editing bar's
// commands on the element's editing session, the bar following the caret into the element,
// and an edited output becoming a new input.
#include <algorithm>
#include <cstring>
#include <string>

#include "document/edit/Document.h"
#include "document/edit/EditBracket.h"
#include "document/edit/UndoGroupScope.h"
#include "document/elements/math/ExpressionEditElement.h"
#include "document/elements/text/FormatCommand.h"
#include "document/elements/text/InputTextElement.h"
#include "document/elements/math/KAlgeb.h"
#include "document/elements/math/MathElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/WorksheetFragment.h"
#include "document/styles/CharStyle.h"
#include "document/styles/StyleSet.h"
#include "document/tree/EditCommand.h"
#include "document/tree/ElementPosition.h"
#include "document/tree/ViewCaret.h"
#include "help/hwords.h"
#include "tovu/print.h"
#include "typeset/mathedit/selection.h"
#include "util/KString.h"
#include "util/messages.h"

namespace {

// The one-line print of an expression through a KAlgeb ("" for none).
std::string oneLine(const DagWord* d) {
    KString text;
    KAlgeb(d).toText(text);
    return text.text() ? std::string(text.text()) : std::string();
}

// Tab is no text of an expression: in an input it selects the placeholder after the selection
// (Shift+Tab the one before); false past the last one, where the window's caret goes on to the
// next input.
bool selectNextPlaceholder(MathElement& math, bool backward) {
    MathEditSession* session = math.editSession();
    if (!session || !math.isEditableInput() || !session->navigate(backward ? MOVE_PREVIOUS_INPUT : MOVE_NEXT_INPUT, 1, nullptr))
        return false;
    math.caretArrived();
    // The lines drawn again with the new highlight.
    math.selectionMarkChanged(math.mark);
    if (ViewCaret* caret = math.activeCaret()) caret->refreshWindow();
    return true;
}

}  // namespace

// ---- commands ---------------------------------------------------------------------------------------

bool MathElement::command(const EditCommand& command) {
    // A delete may take this element out of its paragraph; it is destroyed once the command
    // has returned, not while the rest of it still runs.
    ElementOperationScope scope;
    bool handled = false;
    switch (command.action) {
    case EditAction::Enter:
        handled = execute();
        break;
    case EditAction::SetFormat:
        handled = command.format() && applyFormat(*command.format());
        break;
    case EditAction::Paste:
        handled = pasteFragment(command);
        break;
    case EditAction::TypeText:
    case EditAction::TypeChar:
        handled = command.text == "\t" ? selectNextPlaceholder(*this, command.flag()) : setEditFieldText(std::string(command.text));
        break;
    case EditAction::Delete:
        handled = deleteRequest(command);
        break;
    case EditAction::SetCharacterStyle: {
        // The style by index, or by name (the context bar's style box).
        const StyleChoice* choice = command.get<StyleChoice>();
        int index = choice ? choice->index : 0;
        if (!command.text.empty()) {
            ElementDocument* doc = document();
            index = doc && doc->styleSet() ? doc->styleSet()->findCharStyle(std::string(command.text)) : -1;
            if (index < 0) break;
        }
        recordInPlaceChange(this, [&] { styleIndex_ = std::int16_t(index); });
        layoutValid_ = 0;
        if (Element* p = parent()) p->childNeedsLayout(this);
        handled = true;
        break;
    }
    case EditAction::MathEditorOperation: {
        const int id = itemOf(command.menuCommand());
        // Replace with nothing typed into the field executes the element (as its own Enter does:
        // an input runs its group).
        if (id == EDIT_REPLACE_TEXT && !textPending_) {
            handled = this->command(EditCommand(EditAction::Enter));
        } else {
            std::string text(command.text);
            handled = editorCommand(id, command.text.empty() ? nullptr : text.c_str());
        }
        break;
    }
    default:
        handled = InlineElement::command(command);
        break;
    }
    finishConverted();
    return handled;
}

bool MathElement::execute() {
    KString text;
    expressionText(text);
    std::string request = text.text() ? text.text() : "";
    request += ';';
    Element* group = enclosingGroup();
    if (!group) group = parent();
    return runCommand(request, group);
}

bool MathElement::applyFormat(const FormatCommand& format) {
    ElementDocument* doc = document();
    StyleSet* set = doc ? doc->styleSet() : nullptr;
    if (!set) return false;
    const CharStyle* current = characterStyle();
    CharStyle request(-1);
    if (!characterFormatRequest(format, current, false, request)) return false;
    ParagraphElement* p = paragraph();
    const int paraStyle = p ? p->styleIndex : 0;
    int index = styleIndex_;
    // The style set as it was and as it is after the change (the change may edit a style in
    // place), and the element's index with it: one step of Undo.
    bool changed = false;
    doc->recordStyleChange([&] { changed = set->changeCharStyle(index, paraStyle, request, -1); });
    if (changed) {
        recordInPlaceChange(this, [&] { styleIndex_ = std::int16_t(index); });
        set->invalidateResolvedParaStyle(paraStyle);
        doc->notifyStylesChanged();
        set->invalidateResolved();
        layoutValid_ = 0;
        if (p) p->childNeedsLayout(this);
    }
    return true;
}

bool MathElement::pasteFragment(const EditCommand& command) {
    const PastedFragment* pasted = command.get<PastedFragment>();
    WorksheetFragment* fragment = pasted ? pasted->fragment : nullptr;
    int row = -1;
    if (!fragment || !fragment->findMathElementRow(row)) return false;
    auto* math = dynamic_cast<MathElement*>(fragment->elementAt(row, 0));
    if (!math || !ensureEditSession()) return false;
    const DagWord* dag = math->holder_ ? math->holder_->expression : nullptr;
    if (dag && dag_type(dag) == DAG_EXPSEQ && dag_length(dag) == 2 && dag_operand_is_dag(dag, 1)) dag = dag_op(dag, 1);
    if (!dag) return false;
    if (mark == 0) selectAtCaret();
    EditorArgument argument;
    argument.dag = dag;
    runEditorCommand(EDIT_REPLACE_DAG, argument, false);
    return true;
}

bool MathElement::deleteRequest(const EditCommand& command) {
    DeleteRequest* request = command.deleteRequest();
    if (!session_ || !request) return InlineElement::command(command);
    if (request->movedByElement) return true;
    // Typing over the selection of an input replaces it through the bar's field: the input
    // stays (deleting a selected placeholder would take the whole input, and the keys would
    // become a text paragraph that never runs).
    if (request->beforeTyping && !request->marked && isEditableInput() && mark == 2) return true;
    if (request->position && request->position->heldElement() == this && mark == 2) {
        // A drag inside the element: the selection moves to the drop's node.
        EditorArgument argument;
        argument.path = nodeOf(*request->position);
        if (session_->editor_command(EDIT_MOVE, argument))
            if (Element* p = parent()) p->childNeedsLayout(this);
        request->movedByElement = true;
        return true;
    }
    if (request->marked ||
        (session_->wholeSelected() && (session_->selectionIsPlaceholder() || !isEditableInput()))) {
        if (!request->marked)
            if (ViewCaret* caret = activeCaret()) caret->refreshWindow();
        return InlineElement::command(command);
    }
    // A part of an input is deleted in the expression; a part of an output stays as it is.
    if (!isEditableInput()) return true;
    EditorArgument argument;
    return runEditorCommand(EDIT_DELETE, argument, false);
}

// ---- editor commands ------------------------------------------------------------------------------

bool MathElement::runEditorCommand(int id, const EditorArgument& argument, bool fromField) {
    if (!ensureEditSession()) return false;
    textPending_ = 0;
    bool ok = false;
    recordInPlaceChange(this, [&] { ok = session_->editor_command(id, argument); });
    ElementWindow* window = worksheetWindow();
    if (!ok) {
        showMessage(session_->errorMessage() ? session_->errorMessage() : "unknown edit error");
    } else if (session_->errorMessage()) {
        showInfo(session_->errorMessage());
    }
    if (fromField) clearEditField();
    if (ok)
        if (Element* p = parent()) p->childNeedsLayout(this);
    if (ViewCaret* caret = activeCaret()) caret->refreshWindow();
    if (ok && window) {
        // The bottom-right corner of the selection's line in view.
        TypesetContext* ctx = typesetContext();
        int line = ctx && ctx->selectionShown ? typeset_line_at_x(ctx, ctx->selLeft + ctx->selWidth) : -1;
        int k = line >= 0 ? pieceOfLine(line) : pieceCount_ - 1;
        if (k >= 0) {
            ElementRect r = pieceRect(k);
            window->scrollIntoView({r.x + r.width - 1, r.y + r.height - 1, 1, 1});
        }
    }
    return ok;
}

void MathElement::clearEditField() {
    WindowBars* bars = barsOf(worksheetWindow());
    if (!bars) return;
    ExpressionBarState state;
    state.owner = this;
    state.setText = true;
    state.fieldEnabled = session_ && session_->hasSelection();
    state.replaceAllEnabled = nameSelected();
    bars->showExpressionBar(state);
}

void MathElement::leaveEditField() {
    textPending_ = 0;
    clearEditField();
    if (ViewCaret* caret = activeCaret()) caret->refreshWindow();
    if (WindowBars* bars = barsOf(worksheetWindow())) bars->focusApplicationWindow();
}

bool MathElement::editorCommand(int id, const char* text) {
    if (!ensureEditSession()) return false;
    ElementWindow* window = worksheetWindow();
    if (id == EDIT_REPLACE_TEXT2) {
        if (!textPending_ || session_->hasError()) return true;
        id = EDIT_REPLACE_TEXT;
    }
    bool fromField = false;
    std::string fieldText;
    if (id == EDIT_REPLACE_TEXT || id == EDIT_GLOBAL_REPLACE) {
        if (!text) {
            if (WindowBars* bars = barsOf(window)) bars->expressionBarText(fieldText);
            text = fieldText.c_str();
            fromField = true;
        }
        if (*text == '\0') {
            id = EDIT_DELETE;
        } else if (*text == '?') {
            // Help on the topic the text names instead of an edit.
            leaveEditField();
            const char* section = nullptr;
            const char* topic = help_query_normalise(text, &section);
            if (DocumentHost* host = hostOf(this); host && topic) host->showHelpTopic(topic, section, nullptr);
            return true;
        }
    }
    if (id == EDIT_NOTHING) {
        leaveEditField();
        return true;
    }
    if (id == EDIT_DELETE && mark == 0) selectAtCaret();
    if (id == EDIT_TEMPLATE && isEditableInput() && !session_->hasSelection()) {
        // No node selected (the caret before a new input's placeholder): the template takes
        // the whole expression, as typed text does.
        if (mark == 0) selectAtCaret();
        session_->setSelection(nullptr, nullptr);
    }
    EditorArgument argument;
    argument.text = text;
    return runEditorCommand(id, argument, fromField);
}

bool MathElement::nameSelected() const {
    return session_ && session_->selectionIsName() && !session_->selectionIsPlaceholder();
}

bool MathElement::setEditFieldText(const std::string& text) {
    ElementWindow* window = worksheetWindow();
    WindowBars* bars = barsOf(window);
    std::string field;
    // A new element has no session until it is first edited: the first key typed makes it,
    // so that the key is not lost.
    if (!window || !ensureEditSession() || !bars || !bars->expressionBarText(field)) return false;
    if (mark == 0) selectAtCaret();
    // With no node selected (the caret just before a new input's placeholder) the typing is
    // for the whole expression, so that Return applies it instead of dropping it.
    if (!session_->hasSelection()) session_->setSelection(nullptr, nullptr);
    ExpressionBarState state;
    state.owner = this;
    state.setText = true;
    state.text = (field + text).substr(0, kEditFieldLimit);
    state.fieldEnabled = true;
    state.replaceAllEnabled = nameSelected();
    bars->showExpressionBar(state);
    skipRefresh_ = 1;
    textPending_ = 1;
    return true;
}

void MathElement::caretArrived() {
    ElementWindow* window = worksheetWindow();
    if (!window) return;
    WindowBars* bars = window->bars();
    if (bars) bars->showContextBar(kExprEditContextBar, this);
    // A layout that keeps the subexpression paths can be edited: the session comes now, so
    // that a click selects through it.  Without them a session could only select the whole.
    if (TypesetContext* ctx = typesetContext(); ctx && ctx->keepPaths) ensureEditSession();
    ExpressionBarState state;
    state.owner = this;
    state.typePressed = isActiveInput();
    // The field always shows this element's selection (empty for none or a placeholder), never
    // the text another element left in it.
    state.setText = !skipRefresh_;
    if (session_) {
        state.replaceAllEnabled = nameSelected();
        if (skipRefresh_) {
            // The field holds what was just typed for this element: it stays, still pending.
            skipRefresh_ = 0;
        } else {
            if (session_->hasSelection() && !session_->selectionIsPlaceholder()) {
                state.text = oneLine(session_->selectedExpression());
                if (colon_ && session_->wholeSelected()) state.text += ':';
                if (state.text.size() > kEditFieldLimit) state.text.resize(kEditFieldLimit);
            }
            textPending_ = 0;
        }
        state.fieldEnabled = session_->hasSelection();
    }
    if (bars) bars->showExpressionBar(state);
}

// ---- an edited output as a new input ----------------------------------------------------------------

void MathElement::replaceByInputText(int n) {
    const EditSelection* entry = session_ ? session_->entry(n) : nullptr;
    if (!entry) return;
    Element* group = enclosingGroup();
    if (!group) group = parent();
    DocumentHost* host = hostOf(this);
    const bool typeset = host && host->typesetInput();
    if (!typeset) {
        insertInputGroup(oneLine(entry->expression) + ";", group, false, false);
        return;
    }
    // The edited version, its session starting there.  It is finished after the command: the
    // caret in it, its selection cleared, the bar on it.
    auto* edit = new ExpressionEditElement(*session_, n, 1);
    converted_ = insertInputGroup(edit, group, false, false);
}

void MathElement::finishConverted() {
    Element* made = converted_;
    converted_ = nullptr;
    if (!made) return;
    ViewCaret* caret = activeCaret();
    if (caret) {
        caret->refreshWindow();
        caret->setPosition(made, 0);
    }
    if (auto* math = dynamic_cast<MathElement*>(made)) {
        if (!math->layoutValid()) math->relayout();
        if (math->ensureEditSession()) math->editSession()->setSelection(nullptr, nullptr);
        if (TypesetContext* ctx = math->typesetContext()) ctx->selectionShown = true;
    }
    made->caretArrived();
}

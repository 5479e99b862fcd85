// MathCommands: a math element's editing commands and kernel requests (MathCommands.h).
#include <algorithm>
#include <cstring>
#include <string>

#include "document/edit/Document.h"
#include "document/edit/EditBracket.h"
#include "document/edit/UndoGroupScope.h"
#include "document/elements/DocumentSession.h"
#include "document/elements/math/ExpressionEditElement.h"
#include "document/elements/text/FormatCommand.h"
#include "document/elements/text/InputTextElement.h"
#include "document/elements/math/KAlgeb.h"
#include "document/elements/math/MathCommands.h"
#include "document/elements/math/MathElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/WorksheetFragment.h"
#include "document/styles/CharStyle.h"
#include "document/styles/StyleSet.h"
#include "document/tree/EditCommand.h"
#include "document/tree/ElementPosition.h"
#include "document/tree/ElementTree.h"
#include "document/tree/ViewCaret.h"
#include "help/hwords.h"
#include "tovu/errors.h"
#include "tovu/print.h"
#include "typeset/mathedit/selection.h"
#include "util/KString.h"
#include "util/messages.h"

namespace {

// Operand i of d when it is a DAG (null past the end or for an immediate).
const DagWord* operand(const DagWord* d, std::size_t i) {
    if (!d || i == 0 || i >= dag_length(d) || !dag_operand_is_dag(d, i)) return nullptr;
    return dag_op(d, i);
}

bool isTextDag(const DagWord* d) { return d && (dag_type(d) == DAG_NAME || dag_type(d) == DAG_STRING); }

// Tab is no text of an expression: in an input it selects the placeholder after the selection
// (Shift+Tab the one before); false past the last one, where the window's caret goes on to the
// next input.
bool selectNextPlaceholder(MathElement& math, bool backward) {
    MathEditSession* session = math.mathEditSession();
    if (!session || !math.isEditableInput() || !session->navigate(backward ? MOVE_PREVIOUS_INPUT : MOVE_NEXT_INPUT, 1, nullptr))
        return false;
    math.caretArrived();
    // The lines drawn again with the new highlight.
    math.selectionMarkChanged(math.mark);
    if (ViewCaret* caret = activeCaretOf(math)) caret->refreshWindow();
    return true;
}

}  // namespace

// ---- commands ---------------------------------------------------------------------------------------

bool MathCommands::run(const EditCommand& command) {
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
        handled = command.text == "\t" ? selectNextPlaceholder(element_, command.flag()) : element_.mathEditing().setEditFieldText(std::string(command.text));
        break;
    case EditAction::Delete:
        handled = deleteRequest(command);
        break;
    case EditAction::SetCharacterStyle: {
        // The style by index, or by name (the context bar's style box).
        const StyleChoice* choice = command.get<StyleChoice>();
        int index = choice ? choice->index : 0;
        if (!command.text.empty()) {
            ElementDocument* doc = element_.document();
            index = doc && doc->styleSet() ? doc->styleSet()->findCharStyle(std::string(command.text)) : -1;
            if (index < 0) break;
        }
        recordInPlaceChange(&element_, [&] { element_.setStyleIndex(index); });
        element_.mathLayout().invalidate();
        if (Element* p = element_.parent()) p->childNeedsLayout(&element_);
        handled = true;
        break;
    }
    case EditAction::MathEditorOperation: {
        const int id = itemOf(command.menuCommand());
        // Replace with nothing typed into the field executes the element (as its own Enter does:
        // an input runs its group).
        if (id == EDIT_REPLACE_TEXT && !element_.mathEditing().fieldTextPending()) {
            handled = element_.command(EditCommand(EditAction::Enter));
        } else {
            std::string text(command.text);
            handled = element_.mathEditing().editorCommand(id, command.text.empty() ? nullptr : text.c_str());
        }
        break;
    }
    default:
        handled = element_.InlineElement::command(command);
        break;
    }
    element_.mathEditing().finishConverted();
    return handled;
}

bool MathCommands::execute() {
    KString text;
    element_.expressionText(text);
    std::string request = text.text() ? text.text() : "";
    request += ';';
    Element* group = enclosingGroup(element_);
    if (!group) group = element_.parent();
    return runCommand(request, group);
}

bool MathCommands::applyFormat(const FormatCommand& format) {
    ElementDocument* doc = element_.document();
    StyleSet* set = doc ? doc->styleSet() : nullptr;
    if (!set) return false;
    const CharStyle* current = element_.characterStyle();
    CharStyle request(-1);
    if (!characterFormatRequest(format, current, false, request)) return false;
    ParagraphElement* p = element_.paragraph();
    const int paraStyle = p ? p->styleIndex : 0;
    int index = element_.styleIndex();
    // The style set as it was and as it is after the change (the change may edit a style in
    // place), and the element's index with it: one step of Undo.
    bool changed = false;
    doc->recordStyleChange([&] { changed = set->changeCharStyle(index, paraStyle, request, -1); });
    if (changed) {
        recordInPlaceChange(&element_, [&] { element_.setStyleIndex(index); });
        set->invalidateResolvedParaStyle(paraStyle);
        doc->notifyStylesChanged();
        set->invalidateResolved();
        element_.mathLayout().invalidate();
        if (p) p->childNeedsLayout(&element_);
    }
    return true;
}

bool MathCommands::pasteFragment(const EditCommand& command) {
    const PastedFragment* pasted = command.get<PastedFragment>();
    WorksheetFragment* fragment = pasted ? pasted->fragment : nullptr;
    int row = -1;
    if (!fragment || !fragment->findMathElementRow(row)) return false;
    auto* math = dynamic_cast<MathElement*>(fragment->elementAt(row, 0));
    if (!math || !element_.mathEditing().ensureSession()) return false;
    const DagWord* dag = math->dagHolder() ? math->dagHolder()->expression : nullptr;
    if (dag && dag_type(dag) == DAG_EXPSEQ && dag_length(dag) == 2 && dag_operand_is_dag(dag, 1)) dag = dag_op(dag, 1);
    if (!dag) return false;
    if (element_.mark == 0) element_.mathEditing().selectAtCaret();
    EditorArgument argument;
    argument.dag = dag;
    element_.mathEditing().runEditorCommand(EDIT_REPLACE_DAG, argument, false);
    return true;
}

bool MathCommands::deleteRequest(const EditCommand& command) {
    DeleteRequest* request = command.deleteRequest();
    MathEditSession* session = element_.mathEditSession();
    if (!session || !request) return element_.InlineElement::command(command);
    if (request->movedByElement) return true;
    // Typing over the selection of an input replaces it through the bar's field: the input
    // stays (deleting a selected placeholder would take the whole input, and the keys would
    // become a text paragraph that never runs).
    if (request->beforeTyping && !request->marked && element_.isEditableInput() && element_.mark == 2) return true;
    if (request->position && request->position->heldElement() == &element_ && element_.mark == 2) {
        // A drag inside the element: the selection moves to the drop's node.
        EditorArgument argument;
        argument.path = element_.mathEditing().nodeOf(*request->position);
        if (session->editor_command(EDIT_MOVE, argument))
            if (Element* p = element_.parent()) p->childNeedsLayout(&element_);
        request->movedByElement = true;
        return true;
    }
    if (request->marked ||
        (session->wholeSelected() && (session->selectionIsPlaceholder() || !element_.isEditableInput()))) {
        if (!request->marked)
            if (ViewCaret* caret = activeCaretOf(element_)) caret->refreshWindow();
        return element_.InlineElement::command(command);
    }
    // A part of an input is deleted in the expression; a part of an output stays as it is.
    if (!element_.isEditableInput()) return true;
    EditorArgument argument;
    return element_.mathEditing().runEditorCommand(EDIT_DELETE, argument, false);
}

// ---- kernel requests ---------------------------------------------------------------------------------

const DagWord* MathCommands::evaluateQuietly(const std::string& text) {
    DocumentSession* session = sessionOf(element_.document());
    if (!session) return nullptr;
    try {
        TovuHandlerGuard guard;
        return session->evaluateString(text.c_str());
    } catch (const TovuError&) {
        return nullptr;
    }
}

bool MathCommands::replaceSelectionByAnswer(const std::string& request) {
    DocumentSession* session = sessionOf(element_.document());
    if (!element_.mathEditSession() || !session || !session->hasIdleSession()) return false;
    const DagWord* answer = evaluateQuietly(request);
    if (!answer || dag_is_null(answer)) return false;
    if (dag_type(answer) == DAG_EXPSEQ && dag_length(answer) == 2) answer = operand(answer, 1);
    if (!answer) return false;
    EditorArgument argument;
    argument.dag = answer;
    if (element_.mathEditing().runEditorCommand(EDIT_REPLACE_DAG, argument, false)) {
        if (Element* p = element_.parent()) p->childNeedsLayout(&element_);
    }
    return true;
}

bool MathCommands::runCommand(const std::string& text, Element* group) {
    ElementDocument* doc = element_.document();
    if (!doc || !group) return false;
    const DagWord* answer = evaluateQuietly(text);
    if (!answer) return false;
    const DagWord* first = dag_type(answer) == DAG_EXPSEQ ? operand(answer, 1) : answer;
    // A name or string is the input (";" added when missing); the first element of a pair is
    // it unchanged; anything else runs the request itself.
    std::string input = text;
    if (isTextDag(first)) {
        input = dag_text(first);
        if (input.empty() || input.back() != ';') input += ';';
    } else if (first && dag_type(first) == DAG_LIST) {
        const DagWord* items = operand(first, 1);
        if (items && dag_type(items) == DAG_EXPSEQ && dag_length(items) == 3 && isTextDag(operand(items, 1)))
            input = dag_text(operand(items, 1));
    }
    UndoGroupScope undo(&element_, "Context Menu Command");
    return insertInputGroup(input, group, true, true) != nullptr;
}

Element* MathCommands::insertInputGroup(const std::string& text, Element* after, bool execute, bool caretAtEnd) {
    Element* input = nullptr;
    DocumentHost* host = hostOf(&element_);
    if (host && host->typesetInput())
        input = new ExpressionEditElement(1, text.c_str());
    else
        input = new InputTextElement(1, text.c_str());
    return insertInputGroup(input, after, execute, caretAtEnd);
}

Element* MathCommands::insertInputGroup(Element* input, Element* after, bool execute, bool caretAtEnd) {
    if (!after || !ParagraphElement::makeExecutionGroup) {
        delete input;
        return nullptr;
    }
    ParagraphElement* paragraph = ParagraphElement::makeInput(input, element_.document());
    Element* group = ParagraphElement::makeExecutionGroup(paragraph);
    if (!group) {
        delete paragraph;
        return nullptr;
    }
    if (!insertSibling(*after, group, kInsertAfter)) {
        delete group;
        return nullptr;
    }
    if (ViewCaret* caret = activeCaretOf(element_)) {
        auto* line = dynamic_cast<InputTextElement*>(input);
        if (line && caretAtEnd) line->setCaretOffset(0);   // below 1: the end
        else caret->setPosition(input, caretAtEnd ? -1 : 0);
    }
    if (execute) group->command(EditCommand(EditAction::Enter, {}, GroupRun{}));
    return input;
}

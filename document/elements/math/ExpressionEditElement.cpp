// ExpressionEditElement: math input edited in place, its input text kept beside the expression.
#include "document/elements/math/ExpressionEditElement.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "document/edit/Document.h"
#include "document/edit/EditBracket.h"
#include "document/edit/UndoGroupScope.h"
#include "document/elements/text/InputTextElement.h"
#include "document/elements/math/KAlgeb.h"
#include "document/elements/LatexWalk.h"
#include "document/elements/math/MathRecordStyle.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "document/styles/StyleSet.h"
#include "document/styles/WorksheetTagTable.h"
#include "document/tree/CommandId.h"
#include "document/tree/EditCommand.h"
#include "document/tree/ElementHandlers.h"
#include "document/tree/ViewCaret.h"
#include "platform/gui/Menu.h"
#include "tovu/ScopedArea.h"
#include "tovu/parse_driver.h"
#include "tovu/print.h"
#include "tovu/sinks.h"
#include "tovu/storage.h"
#include "tovu/table.h"
#include "typeset/mathedit/repair.h"
#include "typeset/mathedit/selection.h"
#include "typeset/typeset.h"

namespace {

int styleOf(int active) { return active ? ExpressionEditElement::kActiveStyle : ExpressionEditElement::kInertStyle; }

// The elements of an expression sequence printed on one line, separated by ",".
void printSequence(const DagWord* expression, KString& out) {
    // The sink appends, so old text has to go first; a null expression therefore leaves the string
    // empty.
    out.clear();
    if (expression) print_sequence(expression, ",", sink_append_kstring, sink_ignore_error, 0, PRINT_TOP_UNQUOTED, &out);
}

// How the statements of a text parse: every one whole, the last one ended before its
// terminator, or one in error.  White space and comments alone parse whole.
enum class StatementsParse { Whole, Premature, Error };

// Parses one statement after another, each from where the last one ended. For "x+1; y" the first
// call takes "x+1;" and the second meets the end of the text before a terminator, so the answer is
// Premature. The trees go into the scratch area, and only the verdict leaves the function.
StatementsParse parseStatements(const char* text) {
    ScopedArea scratch(0, "ExpressionEditElement::parseStatements");
    StoragePush push(scratch.get());
    const int length = static_cast<int>(std::strlen(text));
    int offset = 0;
    while (offset < length) {
        int consumed = 0;
        bool premature = false;
        const Dag statement = parse_text_full(text + offset, nullptr, nullptr, &consumed, &premature, nullptr, nullptr,
                                              nullptr, true);
        if (!statement) return premature ? StatementsParse::Premature : StatementsParse::Error;
        // A parse that consumed nothing would repeat at the same offset forever, so it ends the
        // loop.
        if (consumed <= 0) break;
        offset += consumed;
    }
    return StatementsParse::Whole;
}

// Whether the text parses, repaired where it must be, into a statement.
bool repairs(const char* text) {
    ScopedArea scratch(0, "ExpressionEditElement::repairs");
    StoragePush push(scratch.get());
    // The tree lives in the scratch area and must not be returned; only whether there is one is
    // passed on.
    return KAlgeb::parseText(text) != nullptr;
}

}  // namespace

ExpressionEditElement::ExpressionEditElement(int active, const char* text) : active_(active ? 1 : 0) {
    input_.assign(text);
    parseInput();
}

ExpressionEditElement::ExpressionEditElement(const DagWord* expression, int active) : active_(active ? 1 : 0) {
    // A null expression becomes the placeholder "%?", so the element has something to print and
    // typeset.
    if (!expression) expression = parse_with_repair("%?", nullptr, nullptr);
    // Printed with the elements separated, so that the text of a sequence runs as that sequence.
    printSequence(expression, input_);
    input_.appendChar(';');
    setExpression(expression);
    setStyleIndex(styleOf(active_));
}

ExpressionEditElement::ExpressionEditElement(const ExpressionEditElement& other)
    : MathElement(), active_(other.active_) {
    // The copy takes the text and parses it again, so it gets an expression through its own parse
    // instead of taking over the other element's pointer.
    input_.assign(other.text());
    parseInput();
}

ExpressionEditElement::ExpressionEditElement(const MathEditSession& other, int n, int active)
    : MathElement(other, n), active_(active ? 1 : 0) {
    setStyleIndex(styleOf(active_));
    // There is no typed text here, so the input text is printed from the expression that the base
    // class took from the session.
    refreshLabelText(expression());
}

void ExpressionEditElement::parseInput() {
    const char* text = input_.text();
    const int length = input_.length();
    // Only the very last character decides: "a:=b:" sets the flag and "a:=b;" clears it. The
    // length test also keeps the index from becoming -1 for an empty text.
    mathEditing().setEndsWithColon(length > 0 && text[length - 1] == ':');
    const DagWord* parsed = length > 0 ? KAlgeb::parseText(text) : nullptr;
    // Text that gives no expression shows the placeholder, while input_ keeps what was typed; the
    // text and the expression may therefore differ.
    if (!parsed) parsed = parse_with_repair("%?", nullptr, nullptr);
    setExpression(parsed);
    setStyleIndex(styleOf(active_));
}

void ExpressionEditElement::setText(const char* text) {
    input_.assign(text);
    parseInput();
    // New text can change the element's size, so the parent is told; an element not yet in a tree
    // has no one to tell.
    if (Element* p = parent()) p->childNeedsLayout(this);
}

void ExpressionEditElement::terminateText() {
    // Whole texts need no terminator and texts in error are left alone, so only a text that
    // stopped early goes on.
    if (input_.length() == 0 || parseStatements(input_.text()) != StatementsParse::Premature) return;
    const std::string typed = text();
    // The terminator after the text, or on a line of its own after a closing comment.
    for (const char* end : {";", "\n;"}) {
        // "x+1" becomes whole with ";" directly after it. In "x+1 # note" that ";" would belong to
        // the comment, so the second try puts it on the next line. Each try starts from the typed
        // text, and input_ changes only once one parses whole.
        const std::string whole = typed + end;
        if (parseStatements(whole.c_str()) == StatementsParse::Whole) {
            input_.assign(whole.c_str());
            parseInput();
            return;
        }
    }
    // Unfinished inside (an open bracket): the repaired statement shown, when one could be made.
    if (repairs(typed.c_str())) {
        // The colon flag is cleared first because refreshLabelText picks the terminator from it;
        // the reprinted statement then ends in ";".
        mathEditing().setEndsWithColon(false);
        refreshLabelText(expression());
    }
}

void ExpressionEditElement::refreshLabelText(const DagWord* expression) {
    printSequence(expression, input_);
    input_.appendChar(mathEditing().endsWithColon() ? ':' : ';');
}

// ---- records and exports ------------------------------------------------------------------------

void ExpressionEditElement::handleTask(WalkTask task, WalkControl& control) {
    // Tasks that takeRecordTask does not take go on to the base class.
    if (!takeRecordTask(*this, task, control)) MathElement::handleTask(task, control);
}

// Writes in the before pass only, so a walk that visits twice gives one record. The fields go out
// as style, active flag, text and expression, the order in which readExpressionEditRecord takes
// them; change both together.
void ExpressionEditElement::writeElement(WalkControl& control) {
    if (control.pass() == PASS_AFTER || !control.writer) return;
    const DagWord* written = expression();
    std::string text = this->text();
    if ((control.flags & WALK_MARKED_ONLY) && mark == 2 && mathEditSession()) {
        // Only the marked part: the selected subexpression with the typeset tree's text of it.
        if (const DagWord* selected = mathEditSession()->selectedExpression()) {
            written = selected;
            // The full text would not match the selected part, so it is dropped even if no linear
            // text can be rendered; the record then carries an empty string.
            text.clear();
            if (TypesetContext* ctx = mathLayout().typesetContext(); ctx && ctx->lines) {
                char* linear = render_linear_text(ctx);
                if (linear) text = linear;
                // The rendered string belongs to the caller and was copied into text above;
                // freeing null does nothing.
                std::free(linear);
            }
        }
    }
    writeRecordHead(*this, control);
    control.writer->writeInt(styleIndex());
    control.writer->writeInt(active_);
    control.writer->writeQuotedString(text);
    // The reader makes no element from a record without an expression, so the placeholder is
    // written when there is none.
    control.writer->writeExpression(written ? written : parse_with_repair("%?", nullptr, nullptr));
    writeRecordTail(control);
}

void ExpressionEditElement::exportText(WalkControl& control) {
    KExportWriter* writer = control.exportWriter;
    if (!writer || control.pass() == PASS_AFTER) return;
    writer->emitPendingPrefix(true);
    writer->writeString(text());
}

void ExpressionEditElement::exportLatexElement(WalkControl& control) {
    KLatexExportWriter* writer = latexWriterOf(control);
    if (!writer || control.pass() == PASS_AFTER || input_.length() == 0) return;
    writeInputMacro(*writer, active_ != 0, true, text());
    // The percent signs before the line breaks keep LaTeX from reading those breaks as spaces
    // around the math.
    writer->writeString("{%\n");
    mathLayout().writeLatex(*writer, latexStateOf(control), 1);
    writer->writeString("%\n}");
}

// ---- execution ------------------------------------------------------------------------------------

void ExpressionEditElement::collectInputText(KString& text) {
    if (!active_) return;
    text.appendN(input_.text(), input_.length());
    // The line break keeps the next input collected into the same string from running into this
    // one, and it ends a trailing comment.
    text.appendChar('\n');
}

// Inert math answers false without starting the group.
bool ExpressionEditElement::runGroup() { return active_ && runInputGroup(this); }

// ---- editing --------------------------------------------------------------------------------------

bool ExpressionEditElement::command(const EditCommand& command) {
    // A conversion destroys this element while the command runs: the deletion waits for the
    // end of the command.
    ElementOperationScope operation;
    UndoGroupScope undo(this, "Expression Edit");
    switch (command.action) {
    case EditAction::Enter:
        // Text typed into the worksheet for the input waits in the bar's field: it becomes the
        // expression first, so that what the user typed is what runs.
        if (mathEditing().fieldTextPending() && !mathEditing().editorCommand(EDIT_REPLACE_TEXT, nullptr)) return false;
        // Reached only when no field text was pending or it was accepted; a failed replacement
        // returns above, so the old expression does not run in its place.
        return runGroup();
    case EditAction::EditMathObject:
        return contextMenus().runMenuEntry(itemOf(command.menuCommand()));
    default:
        return MathElement::command(command);
    }
}

// ---- the context menu ------------------------------------------------------------------------------

std::unique_ptr<MathContextMenu> ExpressionEditElement::makeContextMenu() { return std::make_unique<ExpressionEditMenu>(*this); }

void ExpressionEditMenu::prepareMenu(Menu* menu, int value) {
    (void)value;
    if (!menu) return;
    menu->checkItem(uint16_t(CommandId::ContextStandardMath), true);
    menu->checkItem(uint16_t(CommandId::ContextKelvoInput), input_.active());
    // Evaluation is offered only for active input, matching runGroup, which refuses inert math.
    menu->enableItem(uint16_t(CommandId::ContextEvaluate), input_.active());
}

void ExpressionEditMenu::drop(bool keepStripped) {
    (void)keepStripped;
    MathContextMenu::drop(false);
}

bool ExpressionEditMenu::runMenuEntry(int id) {
    switch (commandOfItem(id)) {
    case CommandId::ContextStandardMath:
        // The conversion removes the element behind input_, so nothing may use input_ after this
        // call.
        input_.convertToInput();
        return true;
    case CommandId::ContextKelvoInput:
        return input_.toggleActive();
    case CommandId::ContextRepair:
        // False means the text needed no repair, which the user hears as a beep.
        if (input_.autoCorrect()) {
            input_.caretArrived();
        } else if (ElementDocument* doc = input_.document()) {
            doc->beep();
        }
        return true;
    default:
        return false;
    }
}

bool ExpressionEditElement::toggleActive() {
    // The flag and the style that shows it change inside one recorded change, so they stay in
    // step.
    recordInPlaceChange(this, [&] {
        active_ = active_ ? 0 : 1;
        setStyleIndex(styleOf(active_));
    });
    mathLayout().relayout();
    caretArrived();
    return true;
}

InputTextElement* ExpressionEditElement::convertToInput() {
    Element* p = parent();
    if (!p) return nullptr;
    auto* input = new InputTextElement(active_, text());
    // A caret holding this element is turned into a point before the swap; otherwise it would keep
    // hold of an element that is about to leave the tree.
    if (ViewCaret* caret = activeCaretOf(*this); caret && caret->heldElement() == this) caret->holdAsPoint();
    if (!p->replaceChild(this, input)) {
        // The parent did not take the new element, so it is still owned here; this element stays
        // in place.
        delete input;
        return nullptr;
    }
    // Destroying tells the views: the expression-editing bar forgets its owner.
    destroyElement(this);
    return input;
}

bool ExpressionEditElement::autoCorrect() {
    char* repaired = nullptr;
    const DagWord* parsed = parse_with_repair(text(), &repaired, nullptr);
    // The parser hands back a repaired text only when it had to alter the input, so a null pointer
    // means there is nothing to correct.
    const bool changed = repaired != nullptr;
    if (changed) {
        const std::string corrected(repaired);
        buffer_free(repaired);
        recordInPlaceChange(this, [&] {
            // Without a parsed tree the old expression stays, although the text is still replaced.
            if (parsed) setExpression(parsed);
            input_.assign(corrected.c_str());
            mathEditing().setEndsWithColon(!corrected.empty() && corrected.back() == ':');
        });
        if (parsed) mathLayout().relayout();
    }
    // Comes after the last use of the parsed tree, and runs whether or not anything was corrected.
    resetParseStorage(mathEditing().worksheetComputing());
    return changed;
}

// ---- the record's reader ----------------------------------------------------------------------------

namespace {

bool readExpressionEditRecord(KWorksheetReader& reader, Element*& out, Element* parent) {
    (void)parent;
    out = nullptr;
    // An index the element cannot hold (or none) leaves the default of its flag.
    constexpr int kFlagDefault = INT_MIN;
    const int style = readMathStyleIndex(reader, kFlagDefault);
    long active = 1;
    reader.readLong(active);
    std::string text;
    reader.readStringDefault(text);
    Dag dag = nullptr;
    reader.readExpression(dag);
    // The stored expression only decides whether an element is made; the element parses its own
    // from the text. Without one the record is still skipped and true returned, with out left
    // null.
    if (dag) {
        auto edit = std::make_unique<ExpressionEditElement>(active != 0 ? 1 : 0, text.c_str());
        // Set after construction, because the constructor picks a style from the active flag and
        // would overwrite the stored one.
        if (style != kFlagDefault) edit->setStyleIndex(style);
        out = edit.release();
    }
    reader.skipRecord();
    return true;
}

}  // namespace

void registerExpressionEditReader() { worksheetTagTable.registerReader("XPPEDIT", readExpressionEditRecord); }

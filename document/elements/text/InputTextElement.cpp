// InputTextElement: the "KLVTEXT" record, the exports, the input a group collects, the update
// of old input, and the input's own commands (Enter, context menu, placeholders, templates).
#include "document/elements/text/InputTextElement.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "document/edit/Document.h"
#include "document/edit/UndoGroupScope.h"
#include "document/edit/UndoHistory.h"
#include "document/elements/DocumentSession.h"
#include "document/elements/math/ExpressionEditElement.h"
#include "document/elements/math/KAlgeb.h"
#include "document/edit/EditBracket.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/LatexWalk.h"
#include "document/records/KExportWriter.h"
#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "document/records/WorksheetFileError.h"
#include "document/styles/StyleSet.h"
#include "document/styles/WorksheetReadState.h"
#include "document/styles/WorksheetTagTable.h"
#include "document/tree/CaretPosition.h"
#include "document/tree/ElementHandlers.h"
#include "document/tree/ElementPosition.h"
#include "document/tree/ViewCaret.h"
#include "platform/gui/Menu.h"
#include "tovu/errors.h"
#include "tovu/storage.h"
#include "tovu/table.h"
#include "typeset/mathedit/repair.h"
#include "update/update.h"
#include "document/edit/DocumentKind.h"
#include "document/tree/ElementTree.h"

namespace {

// Floor for the update's working buffer, so short inputs have room to grow: a 1000-byte text needs
// 2001 bytes but gets 4096.
constexpr int UPDATE_MIN_CAPACITY = 4096;
constexpr int UPDATE_MESSAGE_LIMIT = 256;

// The value -1 passes because it stands for no style. readInputRecord applies this test both to
// the number in the file and to the mapped one.
bool fitsCharStyle(long index) { return index >= -1 && index < StyleSet::INDEX_LIMIT; }

// Only an exact match counts. insertTemplate replaces such a marked text instead of wrapping it in
// the template, while "x%?" is wrapped like other text.
bool isPlaceholderText(const std::string& s) { return s == "%?" || s == "%??"; }

}  // namespace

// Any non-zero argument is stored as 1, since the field is one byte wide and 256 would otherwise
// turn into 0. The flag also picks the initial character style.
InputTextElement::InputTextElement(int active, const char* text)
    : TextElement(active ? ACTIVE_STYLE : INERT_STYLE, text), active_(active ? 1 : 0) {}

// Text and flag are copied, but the message of a failed update is not, so a copy starts without
// one.
InputTextElement::InputTextElement(const InputTextElement& other) : TextElement(other), active_(other.active_) {}

void InputTextElement::setText(const char* text) {
    // A shorter text may leave the marks beyond its end, so they are clamped right after the
    // assignment.
    text_.assign(text ? text : "");
    marks_.clamp();
}

// ---- the "KLVTEXT" record -------------------------------------------------------------------

void InputTextElement::writeElement(WalkControl& control) {
    // Leaving on the after pass keeps a walk that visits the element twice from writing the record
    // twice.
    if (control.pass() == PASS_AFTER || !control.writer) return;
    writeTextRecord(*this, control, {active_});
}

// Takes the fields in the order active, style, length, text, so the reads below must not be
// reordered. The element stays in a unique_ptr until the record has been skipped: an exception on
// the way frees it and leaves out null.
bool readInputRecord(KWorksheetReader& reader, Element*& out, Element* parent) {
    (void)parent;
    out = nullptr;
    int active = 0;
    long style = 0;
    int unusedLength = 0;
    std::string text;
    reader.readInt(active);
    reader.readLong(style);
    // Read only to step over the field; the length of the text comes from the string itself.
    reader.readInt(unusedLength);
    reader.readStringDefault(text);
    // An index that does not fit 16 bits names no style; a user index takes its entry in the
    // read's maps when it has one and otherwise keeps its number, known to the style set or not.
    if (!fitsCharStyle(style)) style = -1;
    else if (reader.majorVersion >= 2 && style > 255) style = WorksheetReadState::of(reader).mapCharStyle(int(style));
    // The read's map may deliver a number outside the range as well, so the test is repeated
    // before the value is narrowed to int.
    if (!fitsCharStyle(style)) style = -1;
    auto input = std::make_unique<InputTextElement>(active, nullptr);
    input->setText(text.c_str());
    // Overrides the style the constructor derived from the flag, so an input keeps the style its
    // record names.
    input->setStyleIndex(int(style));
    input->mark = 0;
    skipFormat20Trailer(reader);
    reader.skipRecord();
    out = input.release();
    return true;
}

// ---- exports ------------------------------------------------------------------------------------

void InputTextElement::exportText(WalkControl& control) {
    KExportWriter* writer = control.exportWriter;
    if (!writer || control.pass() == PASS_AFTER) return;
    int length = 0;
    // The length is carried separately because the walk may yield only a part of the text.
    const char* bytes = walkedText(*this, control, length);
    writer->writeChars(bytes, std::size_t(length));
}

void writeInputMacro(KLatexExportWriter& writer, bool active, bool typeset, const std::string& text) {
    writer.beginMacro("kelvoinline", std::string(active ? "{active}" : "{inert}") + (typeset ? "{2d}" : "{1d}"));
    // The caller's raw mode is saved and put back, so writing an input leaves the writer's state
    // as it was.
    bool raw = writer.rawText;
    writer.setRawText(true);
    writer.writeBraceEscaped(text);
    writer.setRawText(raw);
    writer.endMacro();
}

void writeInputLatex(KLatexExportWriter& writer, bool active, const char* text, int length) {
    // An empty input writes neither the macro nor its closing group.
    if (length <= 0) return;
    writeInputMacro(writer, active, false, std::string(text, std::size_t(length)));
    // In TeX the percent sign swallows the line end, so this last argument is empty and adds no
    // space.
    writer.writeString("{%\n}");
}

void InputTextElement::exportLatexElement(WalkControl& control) {
    KLatexExportWriter* writer = latexWriterOf(control);
    if (!writer || control.pass() == PASS_AFTER) return;
    writeInputLatex(*writer, active_ != 0, text_.text(), text_.length());
}

// ---- execution ----------------------------------------------------------------------------------

void InputTextElement::collectInputText(KString& text) {
    if (!active_) return;
    // Two active inputs "a:=1;" and "b:=2;" add up to "a:=1;\nb:=2;\n"; the newline keeps their
    // texts on separate lines.
    text.appendN(text_.text(), text_.length());
    text.appendChar('\n');
}

// Must stay equal to what collectInputText appends: 6 for "a:=1;", 1 for an active empty input, 0
// for an inert one.
int InputTextElement::inputTextLength() const { return active_ ? text_.length() + 1 : 0; }

void InputTextElement::setCaretOffset(int offset) {
    ViewCaret* caret = activeCaretOf(*this);
    if (!caret) return;
    if (offset < 1 || offset >= text_.length()) offset = text_.length();
    caret->setPosition(this, aligned(offset, true));
}

namespace {
// The update's error handler: the message (at most 256 characters) travels in the exception.
[[noreturn]] void keepUpdateMessage(const char* message) {
    // The extra byte holds the terminator; the precision in the format cuts a longer message
    // before it.
    char kept[UPDATE_MESSAGE_LIMIT + 1];
    std::snprintf(kept, sizeof kept, "%.*s", UPDATE_MESSAGE_LIMIT, message ? message : "");
    throw TovuError(kept);
}
void ignoreWarning(void*, std::int32_t, const char*) {}
}  // namespace

const std::string& InputTextElement::updateMessage() const {
    // A shared empty string lets the method return a reference when no message exists. A reference
    // to a real message holds only until the next update task resets it.
    static const std::string none;
    return updateMessage_ ? *updateMessage_ : none;
}

void InputTextElement::handleTask(WalkTask task, WalkControl& control) {
    if (takeRecordTask(*this, task, control)) return;
    if (task != WalkTask::UpdateInputSyntax) {
        TextElement::handleTask(task, control);
        return;
    }
    // Cleared before any exit below, so a message left afterwards belongs to this run.
    updateMessage_.reset();
    // The update gets twice the text's length plus a terminator: 3000 bytes give a capacity of
    // 6001. Texts of 536870912 bytes or more are refused, which keeps the capacity well within
    // int.
    long need = 2L * text_.length();
    if (need >= INT_MAX / 2) {
        updateMessage_ = std::make_unique<std::string>("input too long to update");
        return;
    }
    int capacity = std::max(UPDATE_MIN_CAPACITY, int(need) + 1);
    // The zero fill terminates the copied text, as the capacity exceeds its length.
    std::vector<char> buffer(std::size_t(capacity), '\0');
    std::memcpy(buffer.data(), text_.text(), std::size_t(text_.length()));
    try {
        TovuHandlerGuard guard(keepUpdateMessage);
        update_source(buffer.data(), capacity, ignoreWarning, nullptr);
    } catch (const TovuError& e) {
        // A failed update may have rewritten part of the buffer: the input keeps its text.
        updateMessage_ = std::make_unique<std::string>(e.message);
        return;
    }
    // Forces an end within the buffer, so the assignment below cannot read past it even if the
    // update filled every byte.
    buffer[std::size_t(capacity) - 1] = '\0';
    text_.assign(buffer.data());
    marks_.clamp();
}

// ---- commands -----------------------------------------------------------------------------------

int InputTextElement::caretOffset() const {
    // The cast only satisfies the lookup's signature. A result of -1 tells a caret elsewhere from
    // one standing at offset 0.
    ViewCaret* caret = activeCaretOf(*const_cast<InputTextElement*>(this));
    return caret && caret->heldElement() == this ? caret->offset() : -1;
}

bool runInputGroup(InlineElement* input) {
    Element* group = enclosingGroup(*input);
    if (!group) {
        ParagraphElement* p = input->paragraph();
        if (p && p->isOutput()) {
            // An input put into a result line outside any group runs from a line of its own:
            // the results before and after it stay output lines.  (A paragraph splits into
            // paragraphs.)
            p = static_cast<ParagraphElement*>(p->splitAtChild(input));
            // The input is now the first child, so splitting at index 1 cuts off what follows it.
            // If p itself comes back there is no separate rest, and p must not be flagged as
            // output.
            if (Element* rest = p->splitAtIndex(1); rest != p)
                recordInPlaceChange(rest, [rest] { rest->setOutput(true); });
        }
        group = p ? p->wrapInGroup() : nullptr;
        if (!group) return false;
    }
    return group->command(EditCommand(EditAction::Enter, {}, GroupRun{}));
}

// An inert input reports Enter as not handled and leaves its group alone.
bool InputTextElement::runGroup() { return active_ && runInputGroup(this); }

bool InputTextElement::command(const EditCommand& command) {
    switch (command.action) {
    case EditAction::Enter:
        return runGroup();
    case EditAction::TypeText:
    case EditAction::TypeChar:
    case EditAction::Delete:
        return TextElement::command(command);
    case EditAction::EditMathObject:
        return runMenuEntry(itemOf(command.menuCommand()));
    case EditAction::MathEditorOperation:
        // The template is refused unless the caret stands in this input; insertTemplate itself
        // would fall back to offset 0.
        return command.menuCommand() == CommandId::PaletteTemplate && !command.text.empty() && caretOffset() >= 0 &&
               insertTemplate(std::string(command.text).c_str());
    default:
        return false;
    }
}

void InputTextElement::prepareMenu(Menu* menu, int value) {
    (void)value;
    if (!menu) return;
    ElementDocument* doc = document();
    const bool helpPage = doc && doc->documentKind() == kHelpDocumentKind;
    menu->checkItem(uint16_t(CommandId::ContextStandardMath), false);
    menu->checkItem(uint16_t(CommandId::ContextKelvoInput), active_ != 0);
    menu->enableItem(uint16_t(CommandId::ContextEvaluate), active_ != 0 && !helpPage);
}

bool InputTextElement::runMenuEntry(int id) {
    switch (commandOfItem(id)) {
    case CommandId::ContextStandardMath:
        return toStandardMath();
    case CommandId::ContextKelvoInput:
        return toggleActive();
    case CommandId::ContextRepair:
        return repairSyntax();
    default:
        return false;
    }
}

bool InputTextElement::toStandardMath() {
    Element* p = parent();
    if (!p) return true;
    auto* edit = new ExpressionEditElement(active_, text_.text());
    edit->terminateText();
    // An empty input is edited on in the input bar's field: the new element owns the bar.
    const bool empty = text_.length() == 0;
    // Looked up while this input is still in the tree, because the bars are needed after it has
    // been destroyed.
    ElementWindow* window = worksheetWindowOf(*this);
    if (!p->replaceChild(this, edit)) {
        // The parent did not take the new element, so it is still owned here; the input stays in
        // place and the command counts as handled.
        delete edit;
        return true;
    }
    // Done while the input still exists, since the caret must not go on referring to a destroyed
    // element.
    if (ViewCaret* caret = activeCaretOf(*this); caret && caret->heldElement() == this) caret->holdAsPoint();
    // Destroying tells the views: every bar this input owned forgets it.
    destroyElement(this);
    // From here on only locals may be used: this object is gone.
    if (WindowBars* bars = barsOf(window); empty && bars) {
        bars->showContextBar(kMathContextBar, edit);
        bars->editInContextBar(nullptr);
    }
    return true;
}

bool InputTextElement::toggleActive() {
    UndoGroupScope group(this, "Kelvo Input");
    // Flag and style change in one recorded edit, so undo brings back both. Whatever style the
    // input had gives way to the default of its new state.
    editRun([&](TextRunState&) {
        active_ = active_ ? 0 : 1;
        charStyle_ = std::int16_t(active_ ? ACTIVE_STYLE : INERT_STYLE);
    });
    // The call is made for the new layout; the extent it returns is not needed.
    ElementExtent ignored;
    layout(ignored);
    return true;
}

bool InputTextElement::repairSyntax() {
    char* repaired = nullptr;
    // A null result means there is nothing to change, and the command then ends in a beep instead
    // of an edit.
    parse_with_repair(text_.text(), &repaired, nullptr);
    bool changed = repaired != nullptr;
    if (changed) {
        UndoGroupScope group(this, "Repair");
        std::string text(repaired);
        editRun([&](TextRunState&) { text_.assign(text.c_str()); });
        // The parser's buffer belongs to this method and is released once its text has been
        // copied.
        buffer_free(repaired);
        ElementExtent ignored;
        layout(ignored);
    }
    DocumentSession* session = sessionOf(document());
    // Follows every parse, whether or not it changed anything. Without a session the document
    // counts as not computing.
    resetParseStorage(session && session->computing());
    // Showing the bar again lets it pick up the repaired text from this input.
    if (changed) caretArrived();
    else if (ElementDocument* doc = document()) doc->beep();
    return true;
}

// ---- placeholders ---------------------------------------------------------------------------------

int InputTextElement::findPlaceholder(int from, bool forward) const {
    const char* t = text_.text();
    int n = text_.length();
    if (forward) {
        for (int i = std::max(0, from); i + 1 < n; ++i)
            if (t[i] == '%' && t[i + 1] == '?') return i;
        return -1;
    }
    // The last place a two-byte mark can start is n - 2; for a text of fewer than two bytes the
    // loop does not run and the result is -1.
    for (int i = std::min(from, n - 2); i >= 0; --i)
        if (t[i] == '%' && t[i + 1] == '?') return i;
    return -1;
}

bool InputTextElement::jumpToPlaceholder(TextPosition& position, bool forward) {
    ViewCaret* caret = activeCaretOf(*this);
    if (!caret || caret->heldElement() != this) return false;
    marks_.clamp();
    bool marked = mark != 0 && marks_.end() > marks_.start();
    int at = aligned(position.offset(), true);
    // A selected placeholder is stepped over by searching from beside its start. In "f(%?,%?)"
    // with the first one selected (2 to 4), forward searches from 3 and finds 5; backward searches
    // from 1 and finds none.
    int from = forward ? (marked ? marks_.start() + 1 : at) : (marked ? marks_.start() - 1 : at);
    int found = findPlaceholder(from, forward);
    if (found >= 0) {
        selectRange(found, found + 2);
        return true;
    }
    // With no placeholder left, the jump first goes to the end or start of the text. Only a
    // further jump from there, with nothing marked, returns false and so leaves the move
    // unhandled.
    int edge = forward ? text_.length() : 0;
    if (at == edge && !marked) return false;
    selectRange(edge, edge);
    return true;
}

bool InputTextElement::movePosition(TextPosition& position, int code, Element* child, int index) {
    if (code == MOVE_NEXT_INPUT || code == MOVE_PREVIOUS_INPUT)
        return jumpToPlaceholder(position, code == MOVE_NEXT_INPUT);
    return TextElement::movePosition(position, code, child, index);
}

// ---- palette templates ------------------------------------------------------------------------------

bool InputTextElement::insertTemplate(const char* pattern) {
    if (!pattern) return false;
    marks_.clamp();
    // Taken before the edit, which makes the text non-empty; it decides whether a closing
    // semicolon is added.
    bool wasEmpty = text_.length() == 0;
    bool marked = mark != 0 && marks_.end() > marks_.start();
    // A mark takes precedence over the caret, and a caret outside this input counts as offset 0.
    int at = marked ? marks_.start() : std::max(0, caretOffset());
    at = aligned(at, true);
    std::string markedText = marked ? std::string(text_.text() + marks_.start(), std::size_t(marks_.end() - marks_.start())) : "";
    std::string form(pattern);
    std::size_t target = std::string::npos;
    std::size_t targetLength = 2;
    if (marked && !isPlaceholderText(markedText)) {
        // Ordinary marked text is wrapped: with "x^2" marked, "int(%s,%c)" becomes "int(x^2,%c)"
        // and the target is the "%c" at 8. Without a mark, or with a placeholder marked, the
        // target is the first mark, here the "%s" at 4.
        if (std::size_t s = form.find("%s"); s != std::string::npos) form.replace(s, 2, markedText);
        target = form.find("%c");
    } else {
        for (std::size_t i = 0; i + 1 < form.size(); ++i) {
            if (form[i] == '%' && (form[i + 1] == 's' || form[i + 1] == 'c' || form[i + 1] == '?')) {
                target = i;
                break;
            }
        }
    }
    // A form without a target leaves an empty selection behind the inserted text: "Pi" put into an
    // empty input gives "Pi;" with the caret at 2, before the semicolon.
    if (target == std::string::npos) {
        target = form.size();
        targetLength = 0;
    }
    // Every remaining mark becomes a placeholder (after the target was fixed: both have two
    // bytes, so positions stay).
    for (std::size_t i = 0; i + 1 < form.size(); ++i)
        if (form[i] == '%' && (form[i + 1] == 's' || form[i + 1] == 'c')) form[i + 1] = '?';
    int start = marked ? marks_.start() : at;
    int end = marked ? marks_.end() : at;
    editRun([&](TextRunState&) {
        // eraseRange includes its last index, hence end - 1; the test keeps an empty range from
        // being passed.
        if (end > start) text_.eraseRange(start, end - 1);
        text_.insert(at, form.c_str());
        if (wasEmpty) text_.append(";");
    });
    int from = at + int(target);
    selectRange(from, from + int(targetLength));
    // Puts the caret at the end of the new selection, provided it is still in this input.
    if (ViewCaret* caret = activeCaretOf(*this); caret && caret->heldElement() == this)
        caret->setPosition(this, marks_.end());
    ElementExtent ignored;
    layout(ignored);
    return true;
}

void InputTextElement::caretArrived() {
    // Does nothing when the input is shown in a window without bars.
    if (WindowBars* bars = barsOf(worksheetWindowOf(*this))) bars->showContextBar(kMathContextBar, this);
}

void InputTextElement::setTextFromField(const char* text) {
    setText(text);
    ElementExtent ignored;
    layout(ignored);
}

// ---- splitting ---------------------------------------------------------------------------------------

Element* InputTextElement::splitOff(int offset) {
    Element* p = parent();
    // The tail copies the text from the offset on, so the offset must lie between 0 and the
    // length. "abcdef" split at 2 leaves "ab" here and "cdef" in the new input.
    auto tail = std::make_unique<InputTextElement>(active_, text_.text() + offset);
    tail->setStyleIndex(charStyle_);
    InputTextElement* made = tail.get();
    // The insertion comes before the cut: if the parent refuses, the unique_ptr frees the tail and
    // this input still has its whole text.
    if (!p || !p->insertChild(made, this, kInsertAfter)) return this;
    tail.release();
    // Skipped for a split at the very end, where the tail is empty and nothing has to be removed.
    if (offset < text_.length()) editRun([&](TextRunState&) { text_.eraseRange(offset, text_.length() - 1); });
    ElementExtent ignored;
    layout(ignored);
    return made;
}

Element* InputTextElement::splitAt(ElementPosition& position) {
    // Returns the element that starts at the position: this input at offset 0, the next sibling
    // (possibly null) at the end. Only a place inside the text makes a new input.
    int o = aligned(position.offset(), true);
    if (o == 0) return this;
    if (o >= text_.length()) {
        Element* p = parent();
        return p ? p->nextChild(this) : nullptr;
    }
    return splitOff(o);
}

Element* InputTextElement::splitAtCaret(const SingleCaret& caret) {
    // Unlike splitAt, this splits at the edges too, so one of the two inputs may be empty.
    return splitOff(aligned(caret.offset(), true));
}

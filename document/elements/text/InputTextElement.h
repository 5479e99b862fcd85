#pragma once
// InputTextElement (kind 6, record "KLVTEXT"): one-dimensional input in the kernel's language,
// a text run with one more field, the active flag.  An active input is executable: its group
// collects the texts of its active inputs, each followed by a newline, and runs them; an
// inert input is shown and kept but never run.  The character style follows the flag: 0
// ("Kelvo Input") for an active input, 21 (inert input) for an inert one.
//
// Beyond the run it offers: Enter runs the input's group (wrapping the paragraph into a new
// group first when it stands in none); palette templates with the marks "%s", "%c" and "%?";
// jumps between the placeholders "%?" (the moves to the next and previous input); the context menu 1550 (convert
// to two-dimensional input, toggle active and inert, repair the syntax); the rewriting of
// input written for the previous release of the language (updateInputSyntax).
//
// Record: "{KLVTEXT " active, character style index, length, quoted characters, "}"; a file
// of format 2.0 may carry a trailing value (2 followed by two more integers).

#include <cstdint>
#include <memory>
#include <string>

#include "document/tree/CommandId.h"
#include "document/elements/text/TextElement.h"

class KString;

class InputTextElement : public TextElement {
public:
    static constexpr int ACTIVE_STYLE = 0;    // "Kelvo Input"
    static constexpr int INERT_STYLE = 21;    // the inert input style

    // active: non-zero for executable input.  A null text is empty.
    InputTextElement(int active, const char* text);
    InputTextElement(const InputTextElement& other);

    Element* cloneElement() const override { return new InputTextElement(*this); }
    int elementKind() const override { return KIND_INPUT_TEXT; }
    bool isActiveInput() const override { return active_ != 0; }
    int menuResource() const override { return itemOf(CommandId::InputContextMenu); }
    bool active() const { return active_ != 0; }
    int flag() const { return active_; }

    // Replaces the whole text (no undo record, no layout).
    void setText(const char* text);

    // ---- records and exports -----------------------------------------------------------------
    void writeElement(WalkControl& control);
    // The text (or the marked part) without the writer's pending line prefix.
    void exportText(WalkControl& control);
    // \kelvoinline{active|inert}{1d}{text}{%\n}; nothing for an empty text.
    void exportLatexElement(WalkControl& control);

    // ---- execution -----------------------------------------------------------------------------
    // WalkTask::UpdateInputSyntax rewrites input of the previous release in place; on a
    // failed update the text stays as it was.  Not recorded for undo; no layout.
    void handleTask(WalkTask task, WalkControl& control) override;
    // Active: the text and a newline.  Inert: nothing.
    void collectInputText(KString& text) override;
    int inputTextLength() const override;
    // The caret to the offset (counted from 1); below 1 or at or past the end: to the end.
    void setCaretOffset(int offset) override;
    // The message of the last failed update (empty when it succeeded).
    const std::string& updateMessage() const;

    // ---- editing -------------------------------------------------------------------------------
    // Enter runs the group (active only); typing and Delete as a run; Edit Math Object runs
    // the context-menu entry of its menu command; Math Editor Operation with the palette
    // template's id inserts the template in the text; false for every other action.
    bool command(const EditCommand& command) override;
    // Codes 14 and 15 jump to the next and previous placeholder; the rest as a run.
    bool movePosition(TextPosition& position, int code, Element* child, int index) override;
    // The second half as a new input with the same flag and style index.
    Element* splitAt(ElementPosition& position) override;
    Element* splitAtCaret(const SingleCaret& caret) override;
    // The menu 1550: 1551 unchecked, 1552 checked when active, 1554 enabled when active and the
    // document is no help page.
    void prepareMenu(Menu* menu, int value) override;
    // 1551 to two-dimensional input, 1552 toggle active and inert, 1553 repair the syntax.
    bool runMenuEntry(int id) override;
    // Inserts a palette template at the mark or the caret (true when inserted).
    bool insertTemplate(const char* pattern);
    // Whole text from the input bar's edit field; the paragraph lays out again; no undo.
    void setTextFromField(const char* text);
    // In a worksheet window: the input context bar, owned by this input (the window reads the
    // text and the active flag from its owner).
    void caretArrived() override;


private:
    // The caret's offset when it stands in this input, else -1.
    int caretOffset() const;
    // The placeholder "%?" at or after `from` (forward) or at or before it (backward); -1.
    int findPlaceholder(int from, bool forward) const;
    bool jumpToPlaceholder(TextPosition& position, bool forward);
    Element* splitOff(int offset);
    bool runGroup();
    bool toStandardMath();
    bool toggleActive();
    bool repairSyntax();

    unsigned char active_ = 1;
    // Made by a failed update only: every input of a long worksheet carries the pointer.
    std::unique_ptr<std::string> updateMessage_;
};

// Runs the execution group of an input (its paragraph wrapped into a new group first when it
// stands in none); false when there is none.
bool runInputGroup(InlineElement* input);
// The "KLVTEXT" record's reader (the tag table calls it inside a guard).
bool readInputRecord(KWorksheetReader& reader, Element*& out, Element* parent);
// The LaTeX macro of an input's text: "\kelvoinline{active|inert}{1d|2d}{" text "}" (the text
// brace-escaped as it is).
void writeInputMacro(class KLatexExportWriter& writer, bool active, bool typeset, const std::string& text);
// The LaTeX form of an input's text: "\kelvoinline{active}{1d}{" ... "}{%\n}".
void writeInputLatex(class KLatexExportWriter& writer, bool active, const char* text, int length);

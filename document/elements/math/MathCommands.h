#pragma once
// MathCommands: the editing commands the worksheet window sends a math element, and the kernel
// requests its commands and context menu make.  A light handle over the element it is made
// for (MathCommands(element)), borrowed for the handle's short life; the state it changes is
// the element's and its parts'.
//
// Enter executes the expression as a new input; SetFormat changes the character style; Paste
// replaces the selection by a dropped math element; TypeText and TypeChar go to the
// expression-editing bar's field, but for Tab, which in an input selects the next placeholder
// (Shift+Tab the one before); Delete deletes the selection or the element; SetCharacterStyle
// sets the style index; MathEditorOperation runs an editor command (MathEditing::editorCommand).

#include <string>

#include "tovu/dag.h"

class Element;
class MathElement;
struct EditCommand;
struct FormatCommand;

class MathCommands {
public:
    explicit MathCommands(MathElement& element) : element_(element) {}

    bool run(const EditCommand& command);

    // The quiet evaluation every request goes through (the document's); null without an
    // answer.  Kept in one place so that the requests can be followed.
    const DagWord* evaluateQuietly(const std::string& text);
    // Evaluates the command text and puts the answer, as a new active input, into a new
    // execution group after `group`, and executes it.  False without an answer.
    bool runCommand(const std::string& text, Element* group);
    // Evaluates the request and replaces the session's selection by the answer (a one-element
    // sequence unwrapped).  False when that was not possible: no session, a busy kernel, no
    // answer or NULL.
    bool replaceSelectionByAnswer(const std::string& request);
    // A new paragraph with one active input holding the text, in a new execution group after
    // `after`; the caret at its end (or start), the group executed when asked.  The input.
    Element* insertInputGroup(const std::string& text, Element* after, bool execute, bool caretAtEnd);
    // The same with the input made (deleted when it cannot be inserted).
    Element* insertInputGroup(Element* input, Element* after, bool execute, bool caretAtEnd);

private:
    bool execute();
    bool applyFormat(const FormatCommand& format);
    bool deleteRequest(const EditCommand& command);
    bool pasteFragment(const EditCommand& command);

    MathElement& element_;
};

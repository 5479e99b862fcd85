#pragma once
// TextRunEditing: the editing commands a text run takes at the caret (Enter in a read-only run,
// Set Format, typing, Delete, Split, Convert, Set Character Style) and the joining of runs of
// one style.  It works on the run through its public operations (editRun records each change of
// the characters, the style or the mark for undo), for one command at a time; it keeps nothing
// of its own.
//
// Typing and deleting at the caret re-fit the one piece that changed in place (the paragraph's
// childResized) instead of laying the paragraph out: insertion in any piece, deletion in the
// run's last piece.

class Element;
class TextElement;
enum class CommandId : int;
struct DeleteRequest;
struct EditCommand;
struct FormatCommand;

class TextRunEditing {
public:
    explicit TextRunEditing(TextElement& run) : run_(run) {}

    // The command done (true), or false for one the run leaves to its paragraph.
    bool command(const EditCommand& command);
    // Absorbs the next and then the previous sibling of the run when they are runs of the same
    // style; the number absorbed (0 to 2).
    static int mergeWithNeighbours(TextElement& run);
    // A private copy of a character style for a part cut out of a run (none stays none).
    static int privateStyleCopy(Element* element, int index);
    // The caret's offset when it stands in the run, else -1.
    static int caretOffsetIn(TextElement& run);
    // Erases the character at the offset (re-fitting in place in the last piece).
    void eraseAt(int offset);

private:
    // Measures piece k again and has the paragraph re-fit it in place.
    void refitPiece(int k, bool forceFull);
    void insertAtCaret(const char* text);
    // Backspace or Delete at the caret, as the request asks (Delete without one).
    bool deleteAtCaret(const DeleteRequest* request);
    // The run that carries the marked bytes alone (cut out of this one), or a new empty run
    // at the caret when nothing is marked.
    TextElement* isolateMark();
    bool applyFormat(const FormatCommand& format);
    bool convertMark(CommandId kind);
    // Puts a part cut out for a cancelled conversion back together with its neighbours: its
    // style back to the run's, the next runs of that style joined to it (or to `before`, the
    // run it was cut from), the caret at the part's first byte.
    static void restoreAfterCancelledConversion(TextElement& part, TextElement* before, int originalStyle);

    TextElement& run_;
};

#pragma once
// KInsertCommands: the insert operations of one worksheet window: an element at the caret (the
// insert rule below), an input, a text, the input toggle and a math result group.  Each works on
// the window's caret and document through the window, and runs inside the editing action that
// called it (the executor's frame holds the undo group and the error guard).
//
// Ownership: an element handed in belongs to the document once inserted; on false it stays the
// caller's.  The window's command part owns the insert commands, which hold nothing but the
// window's reference (KCommandWindow).  Pasting, dropping and the element classes' own inserts are
// left to their owners.

class Element;
class KCommandWindow;

class KInsertCommands {
public:
    explicit KInsertCommands(KCommandWindow& window) : w_(window) {}
    KInsertCommands(const KInsertCommands&) = delete;
    KInsertCommands& operator=(const KInsertCommands&) = delete;

    // Inserts an element at the caret: an inline one into the caret's paragraph, split at the
    // caret (in front of the part after the caret; with the caret at the start of its element
    // as the mode says, at the end of the paragraph's last element after it), outside a
    // paragraph in a new group of its own; any other into the caret's section (a paragraph
    // into its group).  With moveCaret the caret goes to the inserted element's first caret
    // stop.  The caller keeps the element when the answer is false.
    bool insertElement(Element* element, int mode, bool moveCaret);
    // Inserts and puts the caret at the offset of caretTarget (the element when null).
    bool insertAndPlace(Element* element, int mode, Element* caretTarget, int offset);
    // Inserts an input at the caret (or, converting, a math input in place of an empty one).
    bool insertInput(bool convertOnly);
    bool insertText();
    // Text after math or active input, input elsewhere.
    bool toggleInput();
    bool insertMath();
    bool insertSpreadsheet();
    // The element alone in a new execution group (paragraph style 0), with the caret on it.
    bool insertInNewGroup(Element* element);

private:
    KCommandWindow& window() const { return w_; }

    KCommandWindow& w_;
};

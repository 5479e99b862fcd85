#pragma once
// SheetInputLine: the edit of a spreadsheet's active cell through the cell input line, the edit
// field of the spreadsheet bar (context bar 7) that shows the active cell's input.  Every change
// of the field's text is the cell's new input at once (SheetRegion::inputLineChanged), so the
// part keeps, besides the field's changes, the one thing the field does not: which cell an edit
// is in progress for and what that cell held before it, so that Escape can give it back.
//
// An edit begins with the first key typed on the cell (which replaces the cell's input), with a
// Backspace, or with F2 or a double click (typing then adds to the input).  It ends with Return,
// when the active cell moves to another cell, when the caret arrives at the sheet on another
// cell, or with Escape, which also restores the cell's input and its changed mark.  A caret that
// arrives on the cell being edited (the window announces the caret after every key it hands the
// sheet) leaves the edit going.
//
// The sheet owns its input line by value; the part borrows the sheet for its whole life.

#include <functional>
#include <string>

class KD_SpreadSheet;

class SheetInputLine {
public:
    explicit SheetInputLine(KD_SpreadSheet& sheet) : sheet_(sheet) {}
    SheetInputLine(const SheetInputLine&) = delete;
    SheetInputLine& operator=(const SheetInputLine&) = delete;

    // Typing: the first key of an edit replaces the field's text, later keys add to it.
    void append(const std::string& text);
    // Backspace: the field's last character goes (the edit begins, nothing is replaced).
    void removeLast();
    // The field is emptied (the block's cells were cleared); no edit begins.
    void empty();
    // F2 or a double click: the active cell is edited in place from its end.
    void editInPlace() { begin(); }
    bool editing() const { return editing_; }
    // The edit ends where it stands (Return, another cell): what was typed stays.
    void end() { editing_ = false; }
    // Escape: the cell being edited gets back the input and the changed mark it had before the
    // edit, and the field shows that input again; false when no edit was in progress.
    bool cancel();
    // The caret arrived at the sheet: an edit of another cell than the active one ends.
    void caretArrived();
    // The user typed into the field itself: its text is the active cell's input.
    void edited(const std::string& text);

private:
    // An edit of the active cell begins unless one is in progress for it.
    void begin();
    // The field's text changed by `change`, then the active cell's input; the keyboard goes back
    // to the grid.
    void change(const std::function<void(std::string&)>& change);
    bool atEditedCell() const;

    KD_SpreadSheet& sheet_;
    bool editing_ = false;
    int row_ = -1, column_ = -1;      // the cell being edited
    std::string originalText_;        // its input before the edit
    bool originalChanged_ = false;    // and its changed mark
};

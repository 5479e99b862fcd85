#pragma once
// SheetUndoGroup: one undo group a spreadsheet opens around an edit that spans several steps
// (an evaluation run, a drop), with the sheet as it was as the group's undo record and the sheet
// as it is at the close as its redo record.  The group borrows its sheet for its own life, which
// the sheet bounds (the sheet holds its groups by value).  Open or not, a group is never copied.
// SheetUndoStep is the same for an edit that ends where it began (rows and columns inserted or
// deleted, sizes set): a group on the stack for the edit's scope.

#include <memory>

class EditBracket;
class SheetRegion;

class SheetUndoGroup {
public:
    explicit SheetUndoGroup(SheetRegion& sheet);
    SheetUndoGroup(const SheetUndoGroup&) = delete;
    SheetUndoGroup& operator=(const SheetUndoGroup&) = delete;
    ~SheetUndoGroup();

    // Opens the group `name` with the sheet as it is now as its undo record; nothing outside a
    // document.
    void open(const char* name);
    // Records the sheet as it is now as the redo record and ends the group; nothing when none is
    // open.
    void close();
    // The sheet goes while its group is open (an undo took it away while its command waited):
    // what the group recorded names a sheet that is no more, so the group is discarded, not kept
    // for undo, and the history is ready for the next edit.
    void drop();
    bool isOpen() const { return bracket_ != nullptr; }

private:
    SheetRegion& sheet_;
    std::unique_ptr<EditBracket> bracket_;
};

// One edit of the sheet as one undo step: the sheet as it is at construction is the undo record,
// the sheet as it is at destruction the redo record.  Inside a group already open (the window's
// group of the command) the records join that group.  Made only once the edit is sure to change
// the sheet, after its checks and questions, so that nothing changed makes no step.
class SheetUndoStep {
public:
    SheetUndoStep(SheetRegion& sheet, const char* name) : group_(sheet) { group_.open(name); }
    ~SheetUndoStep() { group_.close(); }
    SheetUndoStep(const SheetUndoStep&) = delete;
    SheetUndoStep& operator=(const SheetUndoStep&) = delete;

private:
    SheetUndoGroup group_;
};

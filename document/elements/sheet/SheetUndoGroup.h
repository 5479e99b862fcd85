#pragma once
// SheetUndoGroup: one undo group a spreadsheet opens around an edit that spans several steps
// (an evaluation run, a drop), with the sheet as it was as the group's undo record and the sheet
// as it is at the close as its redo record.  The group borrows its sheet for its own life, which
// the sheet bounds (the sheet holds its groups by value).  Open or not, a group is never copied.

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

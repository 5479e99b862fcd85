#pragma once
// SheetRecord: the spreadsheet's worksheet record "{SPREADSHEET " (SheetRecord.cpp draws its
// layout), the sub-records a cell and the sheet's options write, and the representations a
// copy of some cells carries besides the record (a matrix, execution groups, math elements, and
// for other programs the cells as table text).
// It works on the sheet it is made for, borrowed for its own short life; the sheet keeps the
// state the record carries (its fragment marker and source identity).  The reader of a whole
// record is registered by registerSpreadsheetReaders (SheetRegion.h).

#include "document/elements/sheet/SheetCell.h"

class KWorksheetReader;
class KWorksheetWriter;
class SheetRegion;
struct WalkControl;

class SheetRecord {
public:
    explicit SheetRecord(SheetRegion& sheet) : sheet_(sheet) {}

    // Largest row height or column width a record may store; larger ones are passed over.
    static constexpr int kMaxStoredSize = 1 << 20;

    // ---- writing ---------------------------------------------------------------------------------
    // A file (mode 2) and a wholly marked sheet write the record alone; a copy of some cells
    // writes the matrix, the groups, the record and the math elements, the last three as
    // "{NEWREP " records.
    void writeElement(WalkControl& control);
    // The record; in a copy (mode 0 or 1) the copied block becomes the fragment marker.
    bool writeSheetRecord(WalkControl& control);
    bool writeSheetOptions(KWorksheetWriter& writer) const;
    static bool writeCellOptions(KWorksheetWriter& writer, const CellOptions& options);
    bool writeFragment(KWorksheetWriter& writer) const;
    void writeMatrixRep(WalkControl& control);
    void writeGroupsRep(WalkControl& control);
    void writeMathRep(WalkControl& control);
    // The text a copy to the clipboard offers other programs (a copy walk, writeMode 0, of the
    // plain-text export): the selected block, or the used area of a wholly marked sheet, as
    // table text: a line per row, each ended by a line end, its cells' values (the input of a
    // cell without one) separated by tabs.  Nothing in any other walk.
    void writeTableText(WalkControl& control);

    // ---- reading ---------------------------------------------------------------------------------
    // Sub-readers: each catches its own format errors (false) and leaves the reader after
    // its block; what was read before an error stays.
    bool readFragment(KWorksheetReader& reader);
    bool readSheetOptions(KWorksheetReader& reader);
    static bool readCellOptions(KWorksheetReader& reader, CellOptions& options);
    // One "{CELL" block after its opening token: a position outside the grid's range skips
    // the block whole.
    bool readCellBlock(KWorksheetReader& reader);

private:
    SheetRegion& sheet_;
};

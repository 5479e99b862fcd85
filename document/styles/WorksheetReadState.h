#pragma once
// WorksheetReadState: what one read of worksheet records carries from record to record: the
// style set being filled, the renumbering of the user styles it read (a file's style 300 may
// be stored as 257), and the oldest format's fonts and groups.  It hangs on the reader
// (KWorksheetReader::readState) and goes with it, so a fragment read in the middle of a file
// read, or two reads one after the other, each see their own maps.

#include <string>
#include <vector>

#include "document/records/KWorksheetReader.h"
#include "document/styles/OldFormatRegions.h"

class StyleSet;

class WorksheetReadState : public KWorksheetReader::ReadState {
public:
    // The state of `reader`'s read, made on first use.
    static WorksheetReadState& of(KWorksheetReader& reader);

    // "{CSTYLE", "{PSTYLE" and "{FONT" met among element records or in a user style table,
    // stored into `set` with user styles renumbered; false for other record names.
    bool readStyleTable(KWorksheetReader& reader, StyleSet& set, const std::string& recordName);
    // One record of a "{USTYLETAB": false at the table's end; any other record is a fault.
    bool readStyleTableRecord(KWorksheetReader& reader, StyleSet& set);
    // One record of a style set file's table, stored by name; false at the table's end.
    static bool readStyleTableEntry(KWorksheetReader& reader, StyleSet& set);

    // A user style index (256 and up) read from the file, through the file's renumbering.
    // The map never grows on look-up: an index it does not hold stays as it is.
    int mapCharStyle(int index) const;
    int mapParaStyle(int index) const;
    // The index a loaded style was renumbered to; 0 (unmapped) for an index the map does not
    // cover.
    static int renumbered(const std::vector<int>& table, int index);

    // The character style of an oldest-format run in font `first` inside font `second`.
    int styleForOldRegion(int first, int second) const { return oldRegions.charStyle(styleSet, first, second); }

    StyleSet* styleSet = nullptr;   // where style records go; none: they are skipped
    std::vector<int> charStyleRenumber;
    std::vector<int> paraStyleRenumber;
    OldFormatRegions oldRegions;
};

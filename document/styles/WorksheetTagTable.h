#pragma once
// WorksheetTagTable: the map from the tags of element records ("{SECT ", "{PARA " ...) to
// element kinds and to the functions that read the rest of each record.  It is filled at
// start-up and only read after that; what one read carries from record to record lives in
// that read's WorksheetReadState.
//
// The tags and their kinds (ElementKind.h) are listed in search order in WorksheetTagTable.cpp;
// "DAG" is read by the reader of "XPPMATH", and the older tags (MATHOBJ, SMARTPLOT2D,
// SMARTPLOT3D, INP_R, COM_R, OUT_R, DAG) read as kind 0.
//
// Element classes register their readers at start-up (registerReader); a tag whose reader is
// not registered is skipped like an unknown tag.  The program registers what makes the concrete
// sheet of a "SPREADSHEET" record (registerSpreadsheetMaker); without one the record is skipped.  Old-format regions are grouped through
// OldRegionGroups (OldFormatRegions.h), which the execution group layer supplies.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

#include "document/styles/OldFormatRegions.h"

class Element;
class KWorksheetReader;
class SheetRegion;
class WorksheetFragment;

using ElementReaderFn = bool (*)(KWorksheetReader& reader, Element*& out, Element* parent);
using FragmentReaderFn = bool (*)(KWorksheetReader& reader, WorksheetFragment* fragment);
// Makes a new concrete sheet (the grid element in the program), owned by the caller.
using SpreadsheetMakerFn = SheetRegion* (*)();

struct TagEntry {
    const char* tag;
    int kind;
    ElementReaderFn reader;   // null until the element class registers it
};

class WorksheetTagTable {
public:
    static constexpr int CAPACITY = 256;
    // Deepest nesting of element records read: every level takes error-jump guards and stack,
    // so a record nested deeper is skipped like an unknown one.
    static constexpr long RECORD_DEPTH_LIMIT = 64;

    WorksheetTagTable();   // buildWorksheetTagTable

    const TagEntry* findTag(std::string_view tag) const;
    bool tagForKind(int kind, std::string& out) const;
    int entryCount() const { return entryCount_; }
    const TagEntry& entry(int i) const { return entries_[i]; }

    // Registration by the element classes; false for a tag that is not in the table.
    bool registerReader(std::string_view tag, ElementReaderFn reader);
    // The two readers of "SCP_R": inside a section and inside an execution group.
    void registerRegionReaders(ElementReaderFn sectionVariant, ElementReaderFn groupVariant);
    void registerFragmentReader(FragmentReaderFn reader) { fragmentReader_ = reader; }
    void setOldRegionGroups(OldRegionGroups* groups) { oldGroups_ = groups; }
    // What the reader of "SPREADSHEET" makes its sheet with (null: the record is skipped).
    void registerSpreadsheetMaker(SpreadsheetMakerFn make) { spreadsheetMaker_ = make; }
    SpreadsheetMakerFn spreadsheetMaker() const { return spreadsheetMaker_; }

    // The next record of an element list: false at its end (the "}" consumed); true with an
    // element or none otherwise.  A token that is no record is damage and sets the reader's
    // damageSeen: it raises code 2, or, when the reader salvages (a worksheet file's read),
    // it is passed over (false when it closed the list).  A record whose tag is no tag name
    // (capitals, digits, "_") sets damageSeen, an unknown one unknownRecordSeen.
    bool readNewRep(KWorksheetReader& reader, Element*& out, Element* parent,
                    bool sectionContext, WorksheetFragment* fragment);
    // The next record of the element list of a paragraph, an execution group or a section
    // (listKind: KIND_PARAGRAPH, KIND_GROUP, KIND_SECTION), as readNewRep.  When the reader
    // salvages, the list's own damage is mended first, so that one lost brace costs no more
    // than the record it belonged to:
    //   1. Stray "{" before a record head (a lone "{", or "{{NAME") opened no record: they
    //      are not counted, and the head is read.
    //   2. A head that cannot stand in such a list (a section, paragraph or execution group
    //      inside a paragraph, a group inside a group, the mark or the view options anywhere
    //      below the top) shows that the record of the list was never closed: its "}" is
    //      counted, the head is given back to the reader and the answer is false, as at the
    //      list's end; the list around reads the head next.
    // Both set the reader's damageSeen.
    bool readListRep(KWorksheetReader& reader, Element*& out, Element* parent, int listKind, bool sectionContext);
    // The same for a record whose opening token the caller has read already.
    bool readNewRepFrom(const std::string& token, KWorksheetReader& reader, Element*& out, Element* parent,
                        bool sectionContext, WorksheetFragment* fragment);
    // The oldest format's regions, gathered into groups in the state of `reader`'s read.
    void addOldInputRegion(Element*& element, int regionNumber, KWorksheetReader& reader);
    void addOldCommentRegion(Element*& element, int regionNumber, KWorksheetReader& reader);
    void addOldOutputRegion(Element*& element, int regionNumber, KWorksheetReader& reader);

private:
    TagEntry entries_[CAPACITY];
    int entryCount_ = 0;
    ElementReaderFn sectionRegionReader_ = nullptr;
    ElementReaderFn groupRegionReader_ = nullptr;
    FragmentReaderFn fragmentReader_ = nullptr;
    OldRegionGroups* oldGroups_ = nullptr;
    SpreadsheetMakerFn spreadsheetMaker_ = nullptr;
};

extern WorksheetTagTable worksheetTagTable;

// ---- plain-text imports ------------------------------------------------------------------------
// What the imports build; the element layer supplies it (paragraphs, text and input elements,
// execution groups inserted into the section).
class TextImportSink {
public:
    virtual ~TextImportSink() = default;
    virtual void text(const std::string& line) = 0;     // a "#" line (or any plain line)
    virtual void input(const std::string& line) = 0;    // a ">" line
    virtual bool groupComplete() = 0;                   // pending group's input is complete
    virtual void endGroup() = 0;                        // insert the pending group
};

// Lines with markers: "#" text and ">" input lines grouped into execution groups; other
// lines dropped.  Lines are read whole, however long.
void importText(std::istream& in, TextImportSink& sink);
// Every line becomes text.
void importPlainText(std::istream& in, TextImportSink& sink);

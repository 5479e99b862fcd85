#pragma once
// The spreadsheet's cells, their options and the references between them.
//
// A cell (SheetCell) belongs to one sheet (SheetRegion.h) and holds its content: a named math
// element whose name is the cell's input text (what the user typed, such as "3.5;" or
// "~A1+~B1;") and whose expression is the parsed input or the last result.
//
// Options.  Each member of CellOptions has an inherit value (the cell takes the sheet's
// default) and a mixed value (a summary over cells that differ; in a dialog's result: leave the
// member as it is):
//
// | member               | values                          | inherit | mixed |
// |----------------------|---------------------------------|---------|-------|
// | alignment            | 1 left, 2 centre, 3 right        | 0       | 4     |
// | precision (digits)   | digits during calculation        | -1      | -2    |
// | decimals             | decimals shown                   | -1      | -2    |
// | evaluation           | 1 floating point, 2 symbolic     | 0       | 3     |
// | colour mode          | 1 the colour bytes apply         | 0       | 2     |
//
// The colour bytes and the colour flag go with the colour mode.
//
// References.  "~" then an optional "$", the column letters (either case, bijective base 26:
// A .. Z, AA ...), an optional "$" and the row number without a leading zero: ~A1, ~$B$2,
// ~aa10.  "$" makes that part absolute (a fill or a paste moves only the relative parts).
// "~REF" (any case) stands for a reference that no longer points anywhere; it counts as 0.
// Rows and columns run from 1 to SS_MAX_COUNT, the grid's count cap: a longer text is no
// reference, so a cell text can never name a position the store would refuse.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "document/elements/sheet/SpreadsheetCellAccess.h"

class KWorksheetReader;
class KWorksheetWriter;
class NamedMathElement;
class SheetRegion;
class SheetCell;

struct CellOptions {
    static constexpr int kInheritAlignment = 0, kMixedAlignment = 4;
    static constexpr int kInheritDigits = -1, kMixedDigits = -2;
    static constexpr int kInheritEvaluation = 0, kMixedEvaluation = 3;
    static constexpr int kInheritColour = 0, kMixedColour = 2;

    int alignment = kInheritAlignment;
    int precision = kInheritDigits;
    int decimals = kInheritDigits;
    int evaluation = kInheritEvaluation;
    int colourMode = kInheritColour;
    std::uint8_t red = 0, green = 0, blue = 0;
    int colourFlag = 0;

    // A new sheet's defaults: centred, 10 digits, 4 decimals, symbolic, no colour.
    static CellOptions sheetDefaults();
    // Every member to its inherit value; the colour bytes and flag stay.
    void reset();
    bool isUnset() const;
    // Members at their inherit value take the default's; an inherited colour mode takes the
    // whole colour (mode, bytes and flag) with it.
    void inheritFrom(const CellOptions& defaults);
    // Summarises: a member that differs from the other's becomes its mixed value (unless it
    // is at its inherit value); a differing colour makes a set colour mode mixed.
    void mergeWith(const CellOptions& other);
    // The same colour: mode and flag equal, and the flag set or the bytes equal.
    bool sameColour(const CellOptions& other) const;
    bool operator==(const CellOptions& other) const;
};

// A reference to a cell of a sheet.  Invalid: row = column = -1 (printed "~REF").
struct SheetCellEntry {
    static constexpr int kRelative = 1, kAbsolute = 2;

    SheetRegion* sheet = nullptr;
    int row = -1, column = -1;
    int rowMode = kRelative, columnMode = kRelative;

    SheetCellEntry() = default;
    SheetCellEntry(SheetRegion* owner, int r, int c, int rm = kRelative, int cm = kRelative)
        : sheet(owner), row(r), column(c), rowMode(rm), columnMode(cm) {}

    // A position, whichever sheet (none: a model on its own) the entry belongs to.
    bool isValid() const { return row > 0 && column > 0; }
    void invalidate() { row = column = -1; }
    // True when the whole text is one reference; the entry is set from it ("~REF": invalid).
    // Any failure leaves the entry invalid with both parts relative.  The sheet stays.
    bool parse(const std::string& text);
    std::string print() const;
    // Shifts the parts `which` selects: 0 both, 1 the relative ones, 2 the absolute ones.  A
    // position that leaves the grid's range (below 1, above SS_MAX_COUNT) makes the entry
    // invalid.
    void shift(int rows, int columns, int which);
    // The referenced cell, looked up without creating it; null for an invalid entry.
    SheetCell* cell() const;
    bool operator==(const SheetCellEntry& other) const {
        return sheet == other.sheet && row == other.row && column == other.column && rowMode == other.rowMode &&
               columnMode == other.columnMode;
    }
};

// The column letters the grid's headers show: 1 "A", 27 "AA", 52 "AZ".
std::string columnLetters(int column);

// The next reference in the text at or after `from`: its position and length.  "~REF" (any
// case) has length 4; otherwise "~", an optional "$", letters, an optional "$", a digit 1-9 and
// further digits.  A "~" whose tail does not fit is passed over.  False when there is none.
bool findNextReference(const std::string& text, std::size_t from, std::size_t& position, std::size_t& length);

// Whether the position lies in the block (corners in either order; row or column 0 never
// does); an unset block (a corner below 0) holds nothing.
bool blockContains(const CellBlock& block, int row, int column);
bool blockIsUnset(const CellBlock& block);
// The block with its corners in order (first <= last), its shifts kept.
CellBlock orderedBlock(const CellBlock& block);

class SheetCell {
public:
    static constexpr std::uint32_t kVisiting = 1;   // on the path of the reference walk
    static constexpr std::uint32_t kChanged = 2;    // the shown value is stale

    explicit SheetCell(SheetRegion* sheet);
    // The content is cloned; the copy belongs to the same sheet until its new sheet takes it.
    SheetCell(const SheetCell& other);
    SheetCell& operator=(const SheetCell&) = delete;
    virtual ~SheetCell();
    virtual SheetCell* clone() const = 0;
    // Drops what the cell keeps of its last drawing (the displayed decimals changed).
    virtual void forgetRendering() = 0;

    SheetRegion* sheet() const { return sheet_; }
    void setSheet(SheetRegion* sheet) { sheet_ = sheet; }

    // The content; an empty named math element is made when there is none, unless lookupOnly.
    NamedMathElement* content(bool lookupOnly = true);
    // Replaces the content pointer; the old element is not deleted (its new holder has it).
    void setContent(NamedMathElement* content) { content_ = content; }
    // The input text (the content's name); empty without content.
    std::string inputText() const;
    void setInputText(const std::string& text);

    // No content (or empty content) and no options of its own.
    bool isEmpty() const;
    // Digits, ";" and at most one ".": a plain non-negative number the sheet can count on.
    bool isNumberText() const;
    // The input text read as a number; 0 without one.
    double numericValue() const;
    // The input text becomes the value (15 significant digits, so any typed decimal survives)
    // followed by ";", and the cell is marked changed.
    void setNumericValue(double value);

    void setFlags(std::uint32_t bits) { flags_ |= bits; }
    bool testFlags(std::uint32_t bits) const { return (flags_ & bits) != 0; }
    void clearFlags(std::uint32_t bits) { flags_ &= ~bits; }
    std::uint32_t flags() const { return flags_; }

    void saveText() { savedText_ = inputText(); }
    void restoreText() { setInputText(savedText_); }
    const std::string& savedText() const { return savedText_; }

    const CellOptions& options() const { return options_; }
    // Takes the new options against the sheet's defaults, skipping mixed members; true when
    // the cell must be evaluated again (precision or evaluation changed).  A decimals change
    // makes the cell forget its rendering instead.
    bool applyOptions(const CellOptions& options);
    bool applyOptionsOf(const SheetCell& other) { return applyOptions(other.options_); }
    void resetOptions() { options_.reset(); }

    // ---- references ---------------------------------------------------------------------------
    // Calls `visit` for each reference of the input text with its entry (on this cell's sheet);
    // when it answers true the reference is replaced by `replacement`.  Answers the rewritten
    // text; the caller stores it.  Texts that only look like references (a position beyond the
    // grid's range) are passed over.
    using ReferenceVisitor = std::function<bool(SheetCellEntry& entry, std::string& replacement)>;
    std::string forEachReference(const ReferenceVisitor& visit) const;
    // The distinct references of the input text, in text order.
    void collectReferences(std::vector<SheetCellEntry>& list) const;
    // The source's input text with the relative parts of its references shifted; changed.
    void copyShifted(const SheetCell& source, int rows, int columns);
    // The source's input text with its valid references inside the block shifted (both parts)
    // and those outside kept or made "~REF"; changed.
    void copyRewritten(const SheetCell& source, int rows, int columns, const CellBlock& block, bool keepOutside);
    // Shifts (both parts) the valid references inside the block when `inside` (all of them for
    // an unset block) and those outside when `outside`.  The changed flag stays as it is.
    void rewriteReferences(int rows, int columns, bool inside, bool outside, const CellBlock& block);
    // References to the row or the column (-1: that part not compared) become "~REF"; the cell
    // is marked changed when any did.
    void invalidateReferencesTo(int row, int column);

    // ---- worksheet record (SheetRegion_record.cpp) --------------------------------------------
    // "{CELL " row, column, the options, the content's record when there is content, the
    // changed flag, "}".
    bool write(KWorksheetWriter& writer, int row, int column);
    // The block after its row and column: options, content, changed flag.  A number where a
    // content record may stand is the changed flag.  False on a format error (caught here);
    // the reader is left after the block either way.
    bool read(KWorksheetReader& reader);

private:
    SheetRegion* sheet_;
    NamedMathElement* content_ = nullptr;
    CellOptions options_;
    std::uint32_t flags_ = 0;
    std::string savedText_;
};

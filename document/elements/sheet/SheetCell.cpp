// The spreadsheet's cells: options, references and the rewriting of input texts.
#include "document/elements/sheet/SheetCell.h"

#include <algorithm>
#include <cstdio>

#include "document/elements/math/NamedMathElement.h"
#include "document/elements/sheet/SheetRegion.h"
#include "platform/grid/grid.h"

// ---- options ----------------------------------------------------------------------------------

CellOptions CellOptions::sheetDefaults() {
    // The colour mode isn't set here, so it stays at its inherit value: a cell that inherits from
    // these defaults ends up with no colour applied.
    CellOptions o;
    o.alignment = 2;
    o.precision = 10;
    o.decimals = 4;
    o.evaluation = 2;
    return o;
}

void CellOptions::reset() {
    alignment = kInheritAlignment;
    precision = kInheritDigits;
    decimals = kInheritDigits;
    evaluation = kInheritEvaluation;
    colourMode = kInheritColour;
}

bool CellOptions::isUnset() const {
    return alignment == kInheritAlignment && precision == kInheritDigits && decimals == kInheritDigits &&
           evaluation == kInheritEvaluation && colourMode == kInheritColour;
}

// Only inherit values are filled in, so a mixed value survives and still reads as mixed
// afterwards.
void CellOptions::inheritFrom(const CellOptions& d) {
    if (alignment == kInheritAlignment) alignment = d.alignment;
    if (precision == kInheritDigits) precision = d.precision;
    if (decimals == kInheritDigits) decimals = d.decimals;
    if (evaluation == kInheritEvaluation) evaluation = d.evaluation;
    // The bytes and the flag have no inherit value of their own, so the mode decides for all of
    // them. Taking the mode alone would pair the default's mode with this object's old bytes.
    if (colourMode == kInheritColour) {
        colourMode = d.colourMode;
        red = d.red, green = d.green, blue = d.blue;
        colourFlag = d.colourFlag;
    }
}

bool CellOptions::sameColour(const CellOptions& o) const {
    // With the flag set the bytes don't count, so two flagged colours of the same mode are equal
    // whatever their bytes hold.
    return colourMode == o.colourMode && colourFlag == o.colourFlag &&
           (colourFlag != 0 || (red == o.red && green == o.green && blue == o.blue));
}

void CellOptions::mergeWith(const CellOptions& o) {
    auto merge = [](int& member, int other, int inherit, int mixed) {
        // Precision 10 merged with 12 becomes -2, and -2 merged with 10 stays -2, so a mixed
        // member stays mixed over further cells. A member at its inherit value is left alone: -1
        // merged with 12 is still -1.
        if (member != other && member != inherit) member = mixed;
    };
    merge(alignment, o.alignment, kInheritAlignment, kMixedAlignment);
    merge(precision, o.precision, kInheritDigits, kMixedDigits);
    merge(decimals, o.decimals, kInheritDigits, kMixedDigits);
    merge(evaluation, o.evaluation, kInheritEvaluation, kMixedEvaluation);
    if (!sameColour(o) && colourMode != kInheritColour) colourMode = kMixedColour;
}

// Stricter than sameColour: the bytes must match even when the flag is set.
bool CellOptions::operator==(const CellOptions& o) const {
    return alignment == o.alignment && precision == o.precision && decimals == o.decimals &&
           evaluation == o.evaluation && colourMode == o.colourMode && red == o.red && green == o.green &&
           blue == o.blue && colourFlag == o.colourFlag;
}

// ---- references ---------------------------------------------------------------------------------

namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// "~REF" in any case at the position.
bool invalidMarkAt(const std::string& text, std::size_t at) {
    // The subtraction is unsigned, so `at` must not exceed the text's length. For an empty text
    // and position 0 it gives 0, and the test ends before any character is read.
    if (text.size() - at < 4 || text[at] != '~') return false;
    static const char kRef[] = "REF";
    // Clearing bit 0x20 turns a lower-case ASCII letter into its capital, so "~ref" and "~Ref"
    // match too.
    for (int i = 0; i < 3; ++i)
        if ((text[at + 1 + i] & ~0x20) != kRef[i]) return false;
    return true;
}

}  // namespace

bool SheetCellEntry::parse(const std::string& text) {
    // The entry is made invalid first and the parts are collected in locals, so every early return
    // below leaves it invalid with relative modes.
    invalidate();
    rowMode = columnMode = kRelative;
    // This must come before the letters are read, or "REF" would pass as a column name. "~REF"
    // alone succeeds with an invalid entry, while "~REF1" fails because of its length.
    if (invalidMarkAt(text, 0)) return text.size() == 4;
    const std::size_t n = text.size();
    if (n < 2 || text[0] != '~') return false;
    std::size_t i = 1;
    int cm = kRelative, rm = kRelative;
    if (text[i] == '$') cm = kAbsolute, ++i;
    long c = 0;
    for (; i < n && isLetter(text[i]); ++i) {
        // Bijective base 26, with A as 1 and no zero digit: "AB" gives 1 * 26 + 2 = 28. The limit
        // is tested after each letter, so a long run of letters stops early instead of growing the
        // number further.
        c = c * 26 + ((text[i] & ~0x20) - 'A' + 1);
        if (c > SS_MAX_COUNT) return false;
    }
    // Rejects a text without column letters and one that ends after them; the second test also
    // keeps the next line from reading past the end.
    if (c == 0 || i >= n) return false;
    if (text[i] == '$') rm = kAbsolute, ++i;
    long r = 0;
    for (; i < n && isDigit(text[i]); ++i) {
        // A leading zero leaves r at 0, which the check after the loop rejects. Later zeros pass:
        // "~A10" goes from 1 to 10.
        if (text[i] == '0' && r == 0) break;
        r = r * 10 + (text[i] - '0');
        if (r > SS_MAX_COUNT) return false;
    }
    // Characters left over make the parse fail, so "~A1+" is no reference even though it begins
    // with one.
    if (r == 0 || i != n) return false;
    row = int(r), column = int(c), rowMode = rm, columnMode = cm;
    return true;
}

// The letters are built anew from the column number, so a reference typed as "~aa10" is printed as
// "~AA10".
std::string SheetCellEntry::print() const {
    if (!isValid()) return "~REF";
    std::string out = "~";
    if (columnMode == kAbsolute) out += '$';
    out += columnLetters(column);
    if (rowMode == kAbsolute) out += '$';
    out += std::to_string(row);
    return out;
}

// With `which` 1, "~A$3" shifted by 2 rows and 1 column becomes "~B$3": the column is relative and
// moves, the row is absolute and stays.
void SheetCellEntry::shift(int rows, int columns, int which) {
    if (!isValid()) return;
    auto moves = [which](int mode) {
        return which == 0 || (which == 1 && mode == kRelative) || (which == 2 && mode == kAbsolute);
    };
    // The sums are made in long long, so a large shift can't overflow int before the range check.
    long long r = row + (moves(rowMode) ? static_cast<long long>(rows) : 0);
    long long c = column + (moves(columnMode) ? static_cast<long long>(columns) : 0);
    // One part out of range invalidates the whole entry: "~A5" shifted one column to the left
    // becomes "~REF", though its row would still fit.
    if (r < 1 || c < 1 || r > SS_MAX_COUNT || c > SS_MAX_COUNT) {
        invalidate();
        return;
    }
    row = int(r), column = int(c);
}

SheetCell* SheetCellEntry::cell() const { return isValid() && sheet ? sheet->model().cell(row, column) : nullptr; }

std::string columnLetters(int column) { return grid_column_letters(column); }

bool findNextReference(const std::string& text, std::size_t from, std::size_t& position, std::size_t& length) {
    const std::size_t n = text.size();
    for (std::size_t i = from; i < n; ++i) {
        if (text[i] != '~') continue;
        // Tested before the letters, as in parse, so that both agree: in "~REF1" the reference is
        // the first four characters and the "1" is ordinary text.
        if (invalidMarkAt(text, i)) {
            position = i, length = 4;
            return true;
        }
        std::size_t j = i + 1;
        if (j < n && text[j] == '$') ++j;
        const std::size_t letters = j;
        while (j < n && isLetter(text[j])) ++j;
        // The scan goes on with the character after this "~", so in "~~A1" the reference at
        // position 1 is still found.
        if (j == letters) continue;
        if (j < n && text[j] == '$') ++j;
        if (j >= n || text[j] < '1' || text[j] > '9') continue;
        while (j < n && isDigit(text[j])) ++j;
        // Only the shape is checked here. A row or column beyond the grid's range is reported as
        // well, and parse is what refuses it.
        position = i, length = j - i;
        return true;
    }
    return false;
}

bool blockIsUnset(const CellBlock& b) { return b.firstRow < 0 || b.firstColumn < 0 || b.lastRow < 0 || b.lastColumn < 0; }

bool blockContains(const CellBlock& b, int row, int column) {
    if (blockIsUnset(b) || row == 0 || column == 0) return false;
    // The corners may come in either order, so a block selected from bottom to top works without
    // orderedBlock.
    return row >= std::min(b.firstRow, b.lastRow) && row <= std::max(b.firstRow, b.lastRow) &&
           column >= std::min(b.firstColumn, b.lastColumn) && column <= std::max(b.firstColumn, b.lastColumn);
}

// ---- cells ----------------------------------------------------------------------------------------

SheetCell::SheetCell(SheetRegion* sheet) : sheet_(sheet) {}

// The flags are copied too, so the copy of a changed cell is marked changed as well.
SheetCell::SheetCell(const SheetCell& other)
    : sheet_(other.sheet_), options_(other.options_), flags_(other.flags_), savedText_(other.savedText_) {
    if (other.content_) content_ = static_cast<NamedMathElement*>(other.content_->cloneElement());
}

// The cell owns its content. Since setContent doesn't delete the old element, a caller that
// replaces it must have taken that element over first.
SheetCell::~SheetCell() { delete content_; }

NamedMathElement* SheetCell::content(bool lookupOnly) {
    if (!content_ && !lookupOnly) {
        content_ = new NamedMathElement(std::string());
        content_->setParent(sheet_);
    }
    return content_;
}

std::string SheetCell::inputText() const { return content_ ? content_->name() : std::string(); }

// Asks for the content with lookupOnly false, so a cell without content gets an element here.
// Storing even an empty text therefore creates one.
void SheetCell::setInputText(const std::string& text) { content(false)->setName(text); }

// A cell without text but with an option of its own is not empty, so its formatting counts as
// something to keep.
bool SheetCell::isEmpty() const { return (!content_ || content_->isEmpty()) && options_.isUnset(); }

// A sign, an exponent or a reference makes the answer false, so "-3;" is handled as text, not as a
// number.
bool SheetCell::isNumberText() const {
    const std::string text = inputText();
    if (text.empty()) return false;
    int dots = 0;
    for (char c : text) {
        if (c == '.') {
            if (++dots > 1) return false;
        } else if (!isDigit(c) && c != ';') {
            return false;
        }
    }
    return true;
}

double SheetCell::numericValue() const {
    const std::string text = inputText();
    double value = 0;
    // Reads the number at the start and ignores what follows, so "3.5;" gives 3.5, while "~A1;"
    // has no number there and gives 0.
    if (text.empty() || std::sscanf(text.c_str(), "%lf", &value) != 1) return 0;
    return value;
}

void SheetCell::setNumericValue(double value) {
    char text[64];
    // Rounding to 15 digits hides binary noise: 0.1 + 0.2 is written as "0.3;".
    std::snprintf(text, sizeof text, "%.15g;", value);
    setInputText(text);
    setFlags(kChanged);
}

bool SheetCell::applyOptions(const CellOptions& o) {
    // A cell without a sheet is measured against the built-in defaults.
    const CellOptions d = sheet_ ? sheet_->model().defaultOptions() : CellOptions::sheetDefaults();
    bool affected = false;
    if (o.alignment != CellOptions::kMixedAlignment)
        options_.alignment = o.alignment == d.alignment ? CellOptions::kInheritAlignment : o.alignment;
    // A member set to the default goes back to inheriting it; either way the cell's value
    // changed when it held another one of its own.
    auto take = [](int& member, int value, int defaultValue, int inherit) {
        // With a default of 10, a member of 12 set to 10 goes back to -1 and reports a change; a
        // member already at -1 reports none, since its effective value was 10 before.
        if (value == defaultValue) {
            bool changed = member != inherit && member != value;
            member = inherit;
            return changed;
        }
        // An inherit value, which applyOptionsOf can pass on from another cell, is stored here
        // like any other: -1 over 12 stores -1 and reports a change.
        if (value == member) return false;
        member = value;
        return true;
    };
    if (o.precision != CellOptions::kMixedDigits)
        affected |= take(options_.precision, o.precision, d.precision, CellOptions::kInheritDigits);
    // Decimals affect only how the result is shown, so the drawing is dropped and the return value
    // is left alone.
    if (o.decimals != CellOptions::kMixedDigits &&
        take(options_.decimals, o.decimals, d.decimals, CellOptions::kInheritDigits))
        forgetRendering();
    // The |= always runs the call on its right, so evaluation is stored even when precision has
    // already reported a change.
    if (o.evaluation != CellOptions::kMixedEvaluation)
        affected |= take(options_.evaluation, o.evaluation, d.evaluation, CellOptions::kInheritEvaluation);
    if (o.colourMode != CellOptions::kMixedColour) {
        // Only the mode is reset. The old bytes stay behind, and inheritFrom overwrites them when
        // the colour is resolved.
        if (o.sameColour(d)) {
            options_.colourMode = CellOptions::kInheritColour;
        } else {
            options_.colourMode = o.colourMode;
            options_.red = o.red, options_.green = o.green, options_.blue = o.blue;
            options_.colourFlag = o.colourFlag;
        }
    }
    return affected;
}

// ---- references of the input text -------------------------------------------------------------------

std::string SheetCell::forEachReference(const ReferenceVisitor& visit) const {
    // Works on a copy, so the cell keeps its text until the caller stores the result.
    std::string text = inputText();
    std::size_t at = 0, position = 0, length = 0;
    while (findNextReference(text, at, position, length)) {
        SheetCellEntry entry;
        entry.sheet = sheet_;
        // "~REF" parses successfully, so visitors also get invalid entries and must test isValid
        // themselves.
        if (!entry.parse(text.substr(position, length))) {
            at = position + length;
            continue;
        }
        std::string replacement;
        if (visit(entry, replacement)) {
            text.replace(position, length, replacement);
            // Continues after the replacement so that it isn't visited again. In "~A9+~B1;" with
            // "~A10" put in for "~A9", the search goes on at position 4, the "+".
            at = position + replacement.size();
        } else {
            at = position + length;
        }
    }
    return text;
}

void SheetCell::collectReferences(std::vector<SheetCellEntry>& list) const {
    list.clear();
    forEachReference([&list](SheetCellEntry& entry, std::string&) {
        // Equality includes the modes, so "~A1" and "~$A$1" are listed separately although they
        // name one cell. Several "~REF" marks give one invalid entry.
        if (std::find(list.begin(), list.end(), entry) == list.end()) list.push_back(entry);
        return false;
    });
}

namespace {

// The rule of a block operation for one reference: 1 shifts it (the parts `which` selects),
// 2 makes it "~REF", anything else leaves it; the inside rule for a reference in the block
// (or for any reference when the block is unset), the outside rule otherwise.  Invalid
// references stay as they are.
SheetCell::ReferenceVisitor blockRule(int rows, int columns, int which, const CellBlock& block, int inside,
                                      int outside) {
    // Everything is captured by value, because the returned visitor outlives this call's
    // parameters.
    return [=](SheetCellEntry& entry, std::string& replacement) {
        if (!entry.isValid()) return false;
        int rule = blockIsUnset(block) || blockContains(block, entry.row, entry.column) ? inside : outside;
        // A shift that leaves the grid also ends as "~REF", through the print below. A rule of 0
        // keeps the text exactly as typed, including the case of its letters.
        if (rule == 1) entry.shift(rows, columns, which);
        else if (rule == 2) entry.invalidate();
        else return false;
        replacement = entry.print();
        return true;
    };
}

}  // namespace

void SheetCell::copyShifted(const SheetCell& source, int rows, int columns) {
    CellBlock everywhere;
    // Both rules are 1, so the block makes no difference. One row down and one column right,
    // "~A1+~$B1;" becomes "~B2+~$B2;".
    setInputText(source.forEachReference(blockRule(rows, columns, 1, everywhere, 1, 1)));
    setFlags(kChanged);
}

void SheetCell::copyRewritten(const SheetCell& source, int rows, int columns, const CellBlock& block,
                              bool keepOutside) {
    // With the block A1 to B2, a shift of 3 rows and keepOutside false, "~A1+~D9;" becomes
    // "~A4+~REF;". Absolute parts move as well, since `which` is 0.
    setInputText(source.forEachReference(blockRule(rows, columns, 0, block, 1, keepOutside ? 0 : 2)));
    setFlags(kChanged);
}

void SheetCell::rewriteReferences(int rows, int columns, bool inside, bool outside, const CellBlock& block) {
    std::string text = forEachReference(blockRule(rows, columns, 0, block, inside ? 1 : 0, outside ? 1 : 0));
    // An unchanged text is not stored, which also keeps a cell without content from getting an
    // empty element.
    if (text != inputText()) setInputText(text);
}

void SheetCell::invalidateReferencesTo(int row, int column) {
    bool any = false;
    std::string text = forEachReference([&](SheetCellEntry& entry, std::string& replacement) {
        // A match in either part is enough: row 3 with column -1 turns "~B3" into "~REF" and
        // leaves "~C4" alone.
        if (!entry.isValid() || !((row != -1 && entry.row == row) || (column != -1 && entry.column == column)))
            return false;
        replacement = "~REF";
        any = true;
        return true;
    });
    if (!any) return;
    setInputText(text);
    setFlags(kChanged);
}

CellBlock orderedBlock(const CellBlock& b) {
    CellBlock o = b;
    // Rows and columns are ordered separately, so corners (5, 2) and (1, 4) become (1, 2) and (5,
    // 4). Reading from b while writing to o keeps the second value from seeing the first one's
    // change. An unset block stays unset.
    o.firstRow = std::min(b.firstRow, b.lastRow), o.lastRow = std::max(b.firstRow, b.lastRow);
    o.firstColumn = std::min(b.firstColumn, b.lastColumn), o.lastColumn = std::max(b.firstColumn, b.lastColumn);
    return o;
}

// Fuzz target of the spreadsheet's references (cell texts come from worksheet files): the first
// eight bytes give a shift (rows, columns, which part) and a block, the rest is a cell's input
// text.  The text goes through the reference parser, the printer, the scan for references and
// every rewrite of a cell's text.  Checked: no crash, no read outside the text, every reference
// found lies inside the text and after the previous one, every printed entry parses back to
// the same entry, and a rewrite leaves a text without references as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/grid/grid.h"
#include "tests/document/elements/sheet/sheet_fakes.h"
#include "tovu/dag.h"

namespace {

const bool started = [] {
    tovu_start();
    return true;
}();

void check(bool condition) {
    if (!condition) std::abort();
}

// A printed entry parses back to itself ("~REF" to an invalid entry).
void checkRoundTrip(const SheetCellEntry& entry) {
    SheetCellEntry back;
    back.sheet = entry.sheet;
    check(back.parse(entry.print()));
    if (entry.isValid()) {
        check(back == entry);
        check(entry.row <= SS_MAX_COUNT && entry.column <= SS_MAX_COUNT);
    } else {
        check(!back.isValid());
    }
}

int signedByte(std::uint8_t b) { return int(std::int8_t(b)) * 1000 + int(b % 7); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)started;
    if (size < 8) return 0;
    const int rows = signedByte(data[0]), columns = signedByte(data[1]), which = data[2] % 3;
    const CellBlock block{data[3] % 8 - 1, data[4] % 8 - 1, data[5] % 8, data[6] % 8};
    const int mode = data[7];
    std::string text(reinterpret_cast<const char*>(data + 8), size - 8);

    sheetfakes::TestSheet sheet;
    SheetCellEntry whole;
    whole.sheet = &sheet;
    if (whole.parse(text)) checkRoundTrip(whole);
    else check(!whole.isValid());

    // The scan: each reference inside the text, in order, and each that parses prints back.
    bool anyReference = false;
    std::size_t at = 0, position = 0, length = 0;
    while (findNextReference(text, at, position, length)) {
        check(position >= at && length >= 3 && position + length <= text.size());
        SheetCellEntry entry;
        entry.sheet = &sheet;
        if (entry.parse(text.substr(position, length))) {
            anyReference = true;
            checkRoundTrip(entry);
            entry.shift(rows, columns, which);
            checkRoundTrip(entry);
        }
        at = position + length;
    }

    sheetfakes::PlainCell* cell = sheet.put(3, 3, text);
    sheetfakes::PlainCell* other = sheet.put(4, 4, "");
    std::vector<SheetCellEntry> references;
    cell->collectReferences(references);
    for (const SheetCellEntry& r : references) checkRoundTrip(r);
    cell->forEachReference([&](SheetCellEntry& entry, std::string& replacement) {
        entry.shift(rows, columns, which);
        checkRoundTrip(entry);
        replacement = entry.print();
        return (mode & 1) != 0;
    });
    switch (mode % 4) {
    case 0:
        other->copyShifted(*cell, rows, columns);
        break;
    case 1:
        other->copyRewritten(*cell, rows, columns, block, (mode & 4) != 0);
        break;
    case 2:
        other->setInputText(text);
        other->rewriteReferences(rows, columns, (mode & 4) != 0, (mode & 8) != 0, block);
        break;
    default:
        other->setInputText(text);
        other->invalidateReferencesTo(block.firstRow, block.firstColumn);
        break;
    }
    if (!anyReference) check(other->inputText() == text);
    other->collectReferences(references);
    for (const SheetCellEntry& r : references) checkRoundTrip(r);
    return 0;
}

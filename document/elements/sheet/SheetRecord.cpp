// The spreadsheet's worksheet record "{SPREADSHEET ", its reader, and the representations a
// copy of some of its cells carries.
//
// Record (every number "%d "):
//   {SPREADSHEET
//     [{SSFRAGMENT firstRow firstColumn lastRow lastColumn source cut modeCode}]
//     {ROWHEIGHTS index height ...} {COLWIDTHS index width ...}
//     {SSOPTS {CELLOPTS alignment precision decimals evaluation colourMode red green blue}border}
//     width height extra
//     {CELL row column {CELLOPTS ...}[content record]changed} ...
//   }
// Sizes equal to the default (25, 65) and entries never stored are left out.  The mode code
// of a fragment is the writer's mode (0 copy, 1 drag) plus one.
#include "document/elements/sheet/SheetRecord.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <utility>
#include <memory>
#include <string>

#include "document/elements/math/KAlgeb.h"
#include "document/elements/math/NamedMathElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/sheet/SheetRegion.h"
#include "document/records/KExportWriter.h"
#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "document/records/WorksheetFileError.h"
#include "document/styles/WorksheetTagTable.h"
#include "document/tree/ElementHandlers.h"
#include "platform/grid/grid.h"
#include "util/KString.h"
#include "util/errjump.h"

namespace {

// The math element value of the copy representations.
constexpr int kCopyMathValue = 20;
// The paragraph style of the groups a copy writes.
constexpr int kCopyGroupStyle = 12;
// Writer modes (WalkControl::writeMode).
constexpr int kModeCopy = SheetRegion::kModeCopy, kModeDrag = SheetRegion::kModeDrag, kModeFile = SheetRegion::kModeFile,
              kModeSheetCells = SheetRegion::kModeSheetCells;

int modeCode(int mode) { return (mode + 1) % 4; }

// The writer mode of a fragment's mode code; -1 for a code no writer gives.
int modeOfCode(int code) {
    // The inverse of modeCode for the codes 0..2; a file's code 3 no fragment carries.
    constexpr int kModeOf[] = {kModeSheetCells, kModeCopy, kModeDrag};
    return code >= 0 && code < int(std::size(kModeOf)) ? kModeOf[code] : -1;
}

bool isRecordOpening(const std::string& token) { return token.size() > 1 && token[0] == '{'; }

// A token that opens a record and closes it too ("{NAME}").
bool closesItself(const std::string& token) { return isRecordOpening(token) && token.back() == '}'; }

// Reads a block of size pairs until its end; pairs outside the limits are passed over.
void readSizes(KWorksheetReader& reader, SheetRegion& sheet, bool rows) {
    while (!reader.atRecordEnd()) {
        int index = 0, size = 0;
        reader.readInt(index);
        reader.readInt(size);
        if (index < 0 || index > SS_MAX_COUNT || size < 0 || size > SheetRecord::kMaxStoredSize) continue;
        if (rows) sheet.model().storeRowHeight(index, size);
        else sheet.model().storeColumnWidth(index, size);
    }
    reader.skipRecord();
}

// Writes the pairs whose size differs from the default; entries never stored (0) are left
// out.  The indices run to the grid's count and at least to the first array's last entry.
void writeSizes(KWorksheetWriter& writer, const GrowableIntArray& sizes, int count, int defaultSize) {
    const int last = std::max(count, SheetModel::kInitialSizeEntries - 1);
    for (int i = 0; i <= last && i < sizes.count(); ++i) {
        const int size = sizes.at(i);
        if (size == defaultSize || size == 0) continue;
        writer.writeInt(i).writeInt(size);
    }
}

void requireToken(KWorksheetReader& reader, const char* expected) {
    std::string token;
    reader.readToken(token);
    if (token != expected) raiseWorksheetError(WORKSHEET_ERROR_SYNTAX);
}

// A token holding a whole integer; false for anything else.
bool parseInt(const std::string& token, int& value) {
    if (token.empty() || token.size() > 12) return false;
    char* end = nullptr;
    const long v = std::strtol(token.c_str(), &end, 10);
    if (*end != '\0' || v < -2147483647L - 1 || v > 2147483647L) return false;
    value = int(v);
    return true;
}

// The record's tail: up to the "}" that closes the block whose inside is at `depth`.
void leaveBlock(KWorksheetReader& reader, long depth) { reader.skipToDepth(depth - 1); }

// Reads the rest of a block under a guard of its own; the reader is left after the block.
// False when a format error ended it early (what was read before stays).
template <typename Read>
bool readBlockGuarded(KWorksheetReader& reader, Read read) {
    const long depth = reader.braceDepth();
    bool good = true;
    try {
        ErrorGuard guard;
        read();
    } catch (const ErrorJump&) {
        good = false;
    }
    leaveBlock(reader, depth);
    return good;
}

}  // namespace

// ---- writing --------------------------------------------------------------------------------------

bool SheetRecord::writeCellOptions(KWorksheetWriter& writer, const CellOptions& options) {
    writer.writeRaw("{CELLOPTS ");
    if (options.alignment >= 0 && options.alignment <= 3) writer.writeInt(options.alignment);
    writer.writeInt(options.precision).writeInt(options.decimals);
    if (options.evaluation >= 0 && options.evaluation <= 2) writer.writeInt(options.evaluation);
    writer.writeInt(options.colourMode).writeInt(options.red).writeInt(options.green).writeInt(options.blue);
    writer.writeRaw("}");
    return true;
}

bool SheetRecord::writeSheetOptions(KWorksheetWriter& writer) const {
    writer.writeRaw("{SSOPTS ");
    writeCellOptions(writer, sheet_.model().defaultOptions());
    writer.writeInt(sheet_.model().showBorder() ? 1 : 0);
    writer.writeRaw("}");
    return true;
}

bool SheetRecord::writeFragment(KWorksheetWriter& writer) const {
    const SheetRegion::FragmentMarker& f = sheet_.fragmentMarker;
    writer.writeRaw("{SSFRAGMENT ");
    writer.writeInt(f.block.firstRow).writeInt(f.block.firstColumn).writeInt(f.block.lastRow);
    writer.writeInt(f.block.lastColumn).writeInt(int(f.source)).writeInt(f.cut ? 1 : 0);
    writer.writeInt(modeCode(f.pasteKind));
    writer.writeRaw("}");
    return true;
}

bool SheetCell::write(KWorksheetWriter& writer, int row, int column) {
    writer.writeRaw("{CELL ");
    writer.writeInt(row).writeInt(column);
    SheetRecord::writeCellOptions(writer, options_);
    if (content_) {
        WalkControl control;
        control.writer = &writer;
        control.writeMode = kModeSheetCells;
        control.cutFlag = 0;
        content_->writeElement(control);
    }
    writer.writeInt(testFlags(kChanged) ? 1 : 0);
    writer.writeRaw("}");
    return true;
}

bool SheetRecord::writeSheetRecord(WalkControl& control) {
    if (!control.writer) return false;
    KWorksheetWriter& writer = *control.writer;
    writeRecordHead(sheet_, control);

    sheet_.fragmentMarker.read = false;
    if (control.writeMode == kModeCopy || control.writeMode == kModeDrag) {
        CellBlock block;
        if (sheet_.mark == 1 ? sheet_.gridBlock(block) : sheet_.grid().selectedBlock(block)) {
            static int lastIdentity = 0;
            if (sheet_.sourceIdentity == 0) sheet_.sourceIdentity = ++lastIdentity;
            sheet_.fragmentMarker.read = true;
            sheet_.fragmentMarker.block = block;
            sheet_.fragmentMarker.source = std::uintptr_t(sheet_.sourceIdentity);
            sheet_.fragmentMarker.cut = control.cutFlag != 0;
            sheet_.fragmentMarker.pasteKind = control.writeMode;
        }
    }
    if (sheet_.fragmentMarker.read) writeFragment(writer);

    writer.writeRaw("{ROWHEIGHTS ");
    writeSizes(writer, sheet_.model().rowHeights(), sheet_.grid().rowCount(), SheetModel::kDefaultRowHeight);
    writer.writeRaw("} {COLWIDTHS ");
    writeSizes(writer, sheet_.model().columnWidths(), sheet_.grid().columnCount(), SheetModel::kDefaultColumnWidth);
    writer.writeRaw("} ");
    writeSheetOptions(writer);
    writer.writeInt(sheet_.storedWidth()).writeInt(sheet_.storedHeight()).writeInt(sheet_.storedExtra());

    CellBlock block;
    if (sheet_.fragmentMarker.read) block = orderedBlock(sheet_.fragmentMarker.block);
    else sheet_.gridBlock(block);
    for (int r = std::max(block.firstRow, 1); r <= block.lastRow; ++r)
        for (int c = std::max(block.firstColumn, 1); c <= block.lastColumn; ++c) {
            SheetCell* found = sheet_.model().cell(r, c);
            if (found && !found->isEmpty()) found->write(writer, r, c);
        }
    writeRecordTail(control);
    return true;
}

void SheetRecord::writeElement(WalkControl& control) {
    if (control.pass() == PASS_AFTER || !control.writer) return;
    if (control.writeMode == kModeFile || sheet_.mark == 1) {
        writeSheetRecord(control);
        return;
    }
    writeMatrixRep(control);
    ::writeNewRepHeader(&sheet_, control);
    writeGroupsRep(control);
    ::writeRecordTail(&sheet_, control);
    ::writeNewRepHeader(&sheet_, control);
    writeSheetRecord(control);
    ::writeRecordTail(&sheet_, control);
    ::writeNewRepHeader(&sheet_, control);
    writeMathRep(control);
    ::writeRecordTail(&sheet_, control);
}

void SheetRegion::handleTask(WalkTask task, WalkControl& control) {
    if (!takeRecordTask(*this, task, control)) WindowRegion::handleTask(task, control);
}

void SheetRegion::writeElement(WalkControl& control) { SheetRecord(*this).writeElement(control); }

// ---- copy representations -----------------------------------------------------------------------

void SheetRecord::writeMatrixRep(WalkControl& control) {
    CellBlock block;
    // Without a selected block or an active cell there is nothing to stand for the copy.
    if (!control.writer || !sheet_.grid().selectedBlock(block)) return;
    block = orderedBlock(block);
    KAlgeb holder;
    if (block.firstRow == block.lastRow && block.firstColumn == block.lastColumn) {
        NamedMathElement* content = sheet_.isContentMissing(block.firstRow, block.firstColumn)
                                        ? nullptr
                                        : sheet_.model().cell(block.firstRow, block.firstColumn)->content();
        if (content && content->expression()) holder.assign(content->expression());
        else holder.assign(KAlgeb("0").expression());
    } else {
        std::string text = "MATRIX([";
        for (int r = block.firstRow; r <= block.lastRow; ++r) {
            if (r > block.firstRow) text += ", ";
            text += "[";
            for (int c = block.firstColumn; c <= block.lastColumn; ++c) {
                if (c > block.firstColumn) text += ", ";
                KString entry;
                if (!sheet_.isContentMissing(r, c)) sheet_.model().cell(r, c)->content()->expressionText(entry);
                text += entry.length() > 0 ? std::string(entry.text(), std::size_t(entry.length())) : "0";
            }
            text += "]";
        }
        text += "])";
        holder.assign(KAlgeb(text.c_str()).expression());
    }
    MathElement math(holder.expression(), kCopyMathValue);
    math.writeElement(control);
}

void SheetRecord::writeGroupsRep(WalkControl& control) {
    CellBlock block;
    if (!control.writer || !ParagraphElement::makeExecutionGroup || !sheet_.grid().selectedBlock(block)) return;
    auto* paragraph = new ParagraphElement(kCopyGroupStyle, nullptr);
    auto* math = new MathElement(nullptr, kCopyMathValue);
    paragraph->insertChild(math, nullptr, kInsertAfter);
    std::unique_ptr<Element> group(ParagraphElement::makeExecutionGroup(paragraph));
    if (!group) {
        delete paragraph;
        return;
    }
    sheet_.model().forEachCell([&](const SheetModel::CellSlot& slot) {
        if (!blockContains(block, slot.row, slot.column)) return;
        NamedMathElement* content = slot.cell->content();
        if (!content || content->isEmpty()) return;
        math->setExpression(content->expression());
        WalkControl walk;
        walk.flags = WALK_BEFORE | WALK_AFTER;
        walk.writer = control.writer;
        walk.writeMode = control.writeMode;
        walk.cutFlag = control.cutFlag;
        walkTask(*group, WalkTask::WriteRecord, walk);
    });
}

void SheetRecord::writeMathRep(WalkControl& control) {
    CellBlock block;
    if (!control.writer || !sheet_.grid().selectedBlock(block)) return;
    block = orderedBlock(block);
    MathElement math(nullptr, kCopyMathValue);
    for (int r = block.firstRow; r <= block.lastRow; ++r)
        for (int c = block.firstColumn; c <= block.lastColumn; ++c) {
            if (sheet_.isContentMissing(r, c)) continue;
            math.setExpression(sheet_.model().cell(r, c)->content()->expression());
            math.writeElement(control);
        }
}

// ---- the text other programs take --------------------------------------------------------------------

void SheetRecord::writeTableText(WalkControl& control) {
    KExportWriter* writer = control.exportWriter;
    if (!writer || control.writeMode != kModeCopy || control.pass() == PASS_AFTER) return;
    CellBlock block;
    if (sheet_.mark == 1) {
        int rows = 0, columns = 0;
        sheet_.model().usedExtent(rows, columns);
        block = CellBlock{1, 1, rows, columns};
    } else if (!sheet_.grid().selectedBlock(block) || blockIsUnset(block)) {
        return;
    }
    block = orderedBlock(block);
    for (int r = std::max(block.firstRow, 1); r <= block.lastRow; ++r) {
        std::string line;
        for (int c = std::max(block.firstColumn, 1); c <= block.lastColumn; ++c) {
            if (c > std::max(block.firstColumn, 1)) line += '\t';
            SheetCell* cell = sheet_.model().cell(r, c);
            const NamedMathElement* content = cell ? cell->content() : nullptr;
            if (!content) continue;
            // The value the cell shows, else its input as typed (without the closing ";").
            KString value;
            if (content->expression()) content->expressionText(value);
            std::string field = value.length() > 0 ? std::string(value.text(), std::size_t(value.length()))
                                                   : cell->inputText();
            if (!content->expression() && !field.empty() && field.back() == ';') field.pop_back();
            // A field holds no tab or line end of its own: they separate the fields.
            std::replace_if(field.begin(), field.end(), [](char ch) { return ch == '\t' || ch == '\n' || ch == '\r'; }, ' ');
            line += field;
        }
        writer->writeString(line + "\n");
    }
}

void SheetRegion::exportText(WalkControl& control) { SheetRecord(*this).writeTableText(control); }

// ---- reading ------------------------------------------------------------------------------------

bool SheetRecord::readCellOptions(KWorksheetReader& reader, CellOptions& options) {
    return readBlockGuarded(reader, [&] {
        int v = 0;
        reader.readInt(v);
        if (v < 0 || v > 3) raiseWorksheetError(WORKSHEET_ERROR_SYNTAX);
        options.alignment = v;
        reader.readInt(options.precision);
        reader.readInt(options.decimals);
        reader.readInt(v);
        if (v < 0 || v > 2) raiseWorksheetError(WORKSHEET_ERROR_SYNTAX);
        options.evaluation = v;
        reader.readInt(options.colourMode);
        reader.readInt(v);
        options.red = std::uint8_t(v);
        reader.readInt(v);
        options.green = std::uint8_t(v);
        reader.readInt(v);
        options.blue = std::uint8_t(v);
    });
}

bool SheetRecord::readSheetOptions(KWorksheetReader& reader) {
    bool optionsGood = false;
    const bool good = readBlockGuarded(reader, [&] {
        requireToken(reader, "{CELLOPTS");
        // The reader catches its own errors: what it read before one stays.
        CellOptions defaults = sheet_.model().defaultOptions();
        optionsGood = readCellOptions(reader, defaults);
        sheet_.model().setDefaultOptions(defaults);
        if (!reader.atRecordEnd()) {
            int border = 1;
            reader.readInt(border);
            sheet_.model().setShowBorder(border != 0);
        }
    });
    return good && optionsGood;
}

bool SheetRecord::readFragment(KWorksheetReader& reader) {
    SheetRegion::FragmentMarker& f = sheet_.fragmentMarker;
    return readBlockGuarded(reader, [&] {
        reader.readInt(f.block.firstRow);
        reader.readInt(f.block.firstColumn);
        reader.readInt(f.block.lastRow);
        reader.readInt(f.block.lastColumn);
        int v = 0;
        reader.readInt(v);
        f.source = std::uintptr_t(unsigned(v));
        reader.readInt(v);
        if (v != 0 && v != 1) raiseWorksheetError(WORKSHEET_ERROR_SYNTAX);
        f.cut = v == 1;
        reader.readInt(v);
        const int mode = modeOfCode(v);
        if (mode < 0) raiseWorksheetError(WORKSHEET_ERROR_SYNTAX);
        f.pasteKind = mode;
    });
}

bool SheetCell::read(KWorksheetReader& reader) {
    return readBlockGuarded(reader, [&] {
        requireToken(reader, "{CELLOPTS");
        SheetRecord::readCellOptions(reader, options_);
        delete content_;
        content_ = nullptr;
        int changed = 0;
        bool flagRead = false;
        while (!reader.atRecordEnd()) {
            std::string token;
            reader.readToken(token);
            if (!isRecordOpening(token)) {
                // A cell with options only: its changed flag stands where a content record may
                // (a "}" right after it ends the block, which leaveBlock then finds closed).
                if (token.size() > 1 && token.back() == '}') token.pop_back();
                if (!parseInt(token, changed)) raiseWorksheetError(WORKSHEET_ERROR_SYNTAX);
                flagRead = true;
                break;
            }
            Element* element = nullptr;
            worksheetTagTable.readNewRepFrom(token, reader, element, sheet_, false, nullptr);
            if (element && element->elementKind() == KIND_NAMED_MATH) {
                content_ = static_cast<NamedMathElement*>(element);
                content_->setParent(sheet_);
                break;
            }
            delete element;
        }
        if (!flagRead && !reader.atRecordEnd()) reader.readInt(changed);
        if (changed != 0) setFlags(kChanged);
        // The input as stored is the cell's last accepted one, which Reject Input goes back to.
        saveText();
    });
}

bool SheetRecord::readCellBlock(KWorksheetReader& reader) {
    bool placed = false;
    readBlockGuarded(reader, [&] {
        int row = 0, column = 0;
        reader.readInt(row);
        reader.readInt(column);
        SheetCell* target = sheet_.model().isStorablePosition(row, column) ? sheet_.model().cell(row, column, false) : nullptr;
        if (!target) return;
        target->read(reader);
        sheet_.model().extendUsedArea(row, column);
        placed = true;
    });
    return placed;
}

namespace {

// The record after its opening token.  Blocks out of order or missing give no element and
// the record is skipped; the enclosing list reads on.
bool readSpreadsheetRecord(KWorksheetReader& reader, Element*& out, Element* parent) {
    (void)parent;
    out = nullptr;
    const long depth = reader.braceDepth();
    const SpreadsheetMakerFn makeSheet = worksheetTagTable.spreadsheetMaker();
    if (!makeSheet) {
        reader.unknownRecordSeen = true;
        leaveBlock(reader, depth);
        return true;
    }
    std::unique_ptr<SheetRegion> sheet(makeSheet());
    try {
        ErrorGuard guard;
        auto nextBlock = [&reader](std::string& token) {
            reader.readToken(token);
            if (token.empty() || token == "}" || reader.atEndFlag) raiseWorksheetError(WORKSHEET_ERROR_SYNTAX);
        };
        std::string token;
        nextBlock(token);
        if (token == "{SSFRAGMENT") {
            if (!sheet->fragmentMarker.read) {
                SheetRecord(*sheet).readFragment(reader);
                sheet->fragmentMarker.read = true;
            } else {
                reader.skipRecord();
            }
            nextBlock(token);
        }
        if (token != "{ROWHEIGHTS") raiseWorksheetError(WORKSHEET_ERROR_SYNTAX);
        readSizes(reader, *sheet, true);
        nextBlock(token);
        if (token != "{COLWIDTHS") raiseWorksheetError(WORKSHEET_ERROR_SYNTAX);
        readSizes(reader, *sheet, false);
        nextBlock(token);
        if (token != "{SSOPTS") raiseWorksheetError(WORKSHEET_ERROR_SYNTAX);
        SheetRecord(*sheet).readSheetOptions(reader);
        StoredSize size;
        reader.readInt(size.width);
        reader.readInt(size.height);
        reader.readInt(size.extra);
        sheet->setSize(size);
        for (;;) {
            reader.readToken(token);
            if (token.empty() || token == "}") break;
            if (token == "{CELL") SheetRecord(*sheet).readCellBlock(reader);
            else if (isRecordOpening(token) && !closesItself(token)) reader.skipRecord();
            // Anything else is a stray word: passed over.
        }
    } catch (const ErrorJump&) {
        sheet.reset();
    }
    leaveBlock(reader, depth);
    out = sheet.release();
    return true;
}

}  // namespace

void registerSpreadsheetReaders() { worksheetTagTable.registerReader("SPREADSHEET", readSpreadsheetRecord); }

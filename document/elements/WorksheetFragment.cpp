// WorksheetFragment: rows of elements read from worksheet text, the kind searches, the style
// merge into a document, and the readers over the clipboard, the drag data and a file.
#include "document/elements/WorksheetFragment.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>

#include "document/edit/Document.h"
#include "document/records/KWorksheetReader.h"
#include "platform/os/file_stamp.h"
#include "document/records/WorksheetFileError.h"
#include "document/styles/StyleSet.h"
#include "document/styles/WorksheetReadState.h"
#include "document/styles/WorksheetTagTable.h"
#include "document/tree/Element.h"
#include "util/errjump.h"

namespace {

// Reads the leading "{VERSION" record into the reader's format numbers (a damaged one is
// skipped and leaves them as they were).
void readVersion(KWorksheetReader& reader) {
    std::string token;
    try {
        ErrorGuard guard;
        reader.readToken(token);
        reader.readInt(reader.majorVersion);
        reader.readInt(reader.minorVersion);
        reader.skipRecord();
    } catch (const ErrorJump& jump) {
        if (jump.record != &worksheetFileError) throw;
        // At depth 0 the reader already stands outside the record, so skipping is needed only when
        // the failure left it inside open braces.
        if (reader.braceDepth() > 0) reader.skipToDepth(0);
    }
}

// White space may come first: in "\n {VERSION" the scan stops at i = 2 and the eight characters
// from there match. Testing the remaining length before memcmp keeps the comparison inside the
// data.
bool startsWithVersion(const char* data, std::size_t length) {
    std::size_t i = 0;
    while (i < length && (data[i] == ' ' || data[i] == '\n' || data[i] == '\r' || data[i] == '\t')) ++i;
    return length - i >= 8 && std::memcmp(data + i, "{VERSION", 8) == 0;
}

// The tag table calls this for a nested group, whose elements land in a new row of the same
// fragment. Styles are off because the outer read owns the style set and the read state, which a
// second reset would drop.
bool readNested(KWorksheetReader& reader, WorksheetFragment* fragment) {
    fragment->prepare();
    return fragment->read(reader, false);
}
}  // namespace

WorksheetFragment::WorksheetFragment() = default;

WorksheetFragment::~WorksheetFragment() {
    // Slots emptied by takeElement are null, so elements handed to a caller are not deleted again.
    for (Row& row : rows_) deleteRow(row);
}

void WorksheetFragment::deleteRow(Row& row) {
    for (Element* e : row) delete e;
    row.clear();
}

int WorksheetFragment::rowLength(int row) const {
    return row >= 0 && row < rowCount() ? static_cast<int>(rows_[std::size_t(row)].size()) : 0;
}

void WorksheetFragment::appendToLastRow(Element* element) {
    if (rows_.empty()) appendRow();
    rows_.back().push_back(element);
}

// Asking for slot 1 of a one-element row leaves that row two slots long, so single() answers null
// for it afterwards. elementKind and takeElement come through here and extend rows the same way.
Element* WorksheetFragment::elementAt(int row, int index) {
    if (row < 0 || row >= rowCount() || index < 0) return nullptr;
    Row& r = rows_[std::size_t(row)];
    if (std::size_t(index) >= r.size()) r.resize(std::size_t(index) + 1, nullptr);
    return r[std::size_t(index)];
}

int WorksheetFragment::elementKind(int row, int index) {
    Element* e = elementAt(row, index);
    return e ? e->elementKind() : 0;
}

Element* WorksheetFragment::takeElement(int row, int index) {
    Element* e = elementAt(row, index);
    if (e) rows_[std::size_t(row)][std::size_t(index)] = nullptr;
    return e;
}

// ---- kind searches ----------------------------------------------------------------------------

bool WorksheetFragment::rowMatches(const Row& row, const int kinds[7]) const {
    // A row without slots passes untested, and that includes the empty first row of a text made of
    // groups.
    for (const Element* e : row) {
        int kind = e ? e->elementKind() : 0;
        if (std::find(kinds, kinds + 7, kind) == kinds + 7) return false;
    }
    return true;
}

bool WorksheetFragment::findRowOfKinds(int startRow, int& row, int k1, int k2, int k3, int k4, int k5, int k6,
                                       int k7) {
    const int kinds[7] = {k1, k2, k3, k4, k5, k6, k7};
    row = -1;
    if (startRow < 0 || startRow >= rowCount()) return false;
    for (int i = startRow; i < rowCount(); ++i) {
        if (rowMatches(rows_[std::size_t(i)], kinds)) {
            row = i;
            return true;
        }
    }
    return false;
}

// The row index is used unchecked, so it must exist. Null also comes back when the one slot has
// been emptied, so callers test the result.
const Element* WorksheetFragment::single(int row) const {
    const Row& r = rows_[std::size_t(row)];
    return r.size() == 1 ? r[0] : nullptr;
}

bool WorksheetFragment::findSpreadsheetRow(int& row) {
    // The caller's variable is the loop counter, so a match returns with the index already in
    // place.
    for (row = 0; row < rowCount(); ++row) {
        const Element* e = single(row);
        if (e && e->elementKind() == KIND_SPREADSHEET) return true;
    }
    row = -1;
    return false;
}

bool WorksheetFragment::findMathElementRow(int& row) {
    for (row = 0; row < rowCount(); ++row) {
        const Element* e = single(row);
        if (e && e->traits().math) return true;
    }
    row = -1;
    return false;
}

bool WorksheetFragment::findGroupRow(int& row) {
    for (row = 0; row < rowCount(); ++row) {
        const Element* group = single(row);
        if (!group || group->elementKind() != KIND_GROUP || group->childCount() != 1) continue;
        const Element* paragraph = group->childAt(0);
        if (!paragraph || paragraph->elementKind() != KIND_PARAGRAPH || paragraph->childCount() != 1) continue;
        const Element* math = paragraph->childAt(0);
        if (math && math->traits().math) return true;
    }
    row = -1;
    return false;
}

// ---- styles ------------------------------------------------------------------------------------

void WorksheetFragment::remapStyles(Document* document) {
    StyleSet* target = document ? document->styleSet() : nullptr;
    if (!styleSet_ || !target) return;
    // The merge comes before the walks, because the elements are renumbered to fit the merged set.
    target->mergeStyles(*styleSet_);
    for (Row& row : rows_) {
        for (Element* e : row) {
            if (!e) continue;
            WalkControl control;
            control.flags = WALK_BEFORE;
            walkTask(*e, WalkTask::RemapStyleIndex, control);
        }
    }
}

// ---- reading -----------------------------------------------------------------------------------

bool WorksheetFragment::read(KWorksheetReader& reader, bool withStyles) {
    // Each call opens its own row: the outer read makes row 0, and a group read through readNested
    // makes the next one.
    appendRow();
    if (withStyles) {
        reader.readState.reset();
        styleSet_ = std::make_unique<StyleSet>();
        styleSet_->readUserStyleTable(reader);
        // The read state only borrows the style set, which the fragment owns; resetting the state
        // after the loop keeps the reader from holding that pointer longer than the read.
        WorksheetReadState::of(reader).styleSet = styleSet_.get();
    }
    for (;;) {
        Element* element = nullptr;
        try {
            // Text that is not a record ends the read: what was read so far stays.
            ErrorGuard guard;
            if (!worksheetTagTable.readNewRep(reader, element, nullptr, false, flat_ ? nullptr : this)) break;
        } catch (const ErrorJump& jump) {
            if (jump.record != &worksheetFileError) throw;
            break;
        }
        // A record can be consumed without giving an element, for instance when its reader leaves
        // the pointer null; the read goes on with the next one.
        if (!element) continue;
        // Plain A, groups G1 and G2, then plain B: the rows are [A], [G1], [G2] when B arrives.
        // Rows 1 and 2 are deleted with their elements, and B joins row 0 to give [A, B]. Nested
        // reads pass no styles, so they never flatten the rows.
        if (withStyles && !flat_ && rowCount() > 1) {
            // A plain element after groups: the fragment keeps one row of plain elements.
            for (std::size_t i = 1; i < rows_.size(); ++i) deleteRow(rows_[i]);
            rows_.resize(1);
            flat_ = true;
        }
        appendToLastRow(element);
    }
    prepare();
    if (withStyles) reader.readState.reset();
    return true;
}

void registerFragmentReader() { worksheetTagTable.registerFragmentReader(readNested); }

std::unique_ptr<WorksheetFragment> WorksheetFragment::readFragmentFromText(const char* data, std::size_t length) {
    KWorksheetReader reader;
    if (!reader.openMemory(data, length)) return nullptr;
    if (startsWithVersion(data, length)) readVersion(reader);
    auto fragment = std::make_unique<WorksheetFragment>();
    fragment->read(reader, true);
    return fragment;
}

std::unique_ptr<WorksheetFragment> WorksheetFragment::readTransferFragment(const TransferSource& source) {
    if (!source.hasFormat || !source.dataLength || !source.fetch || !source.hasFormat()) return nullptr;
    std::size_t length = source.dataLength();
    if (length == 0 || length > TRANSFER_LIMIT) return nullptr;
    // The extra zeroed byte ends the text even when fetch fills the whole length, so strlen below
    // stops inside the buffer: 5 bytes fetched into 6 leave the last one zero.
    std::string buffer(length + 1, '\0');
    std::size_t fetched = source.fetch(buffer.data(), length);
    if (fetched == 0 || fetched > length) return nullptr;
    // Up to the first zero byte.
    std::size_t text = std::strlen(buffer.c_str());
    return readFragmentFromText(buffer.data(), text);
}

std::unique_ptr<WorksheetFragment> WorksheetFragment::readFragmentFromFile(const std::string& path) {
    // A device or a FIFO would never end (or block the open); a file past the limit would not
    // fit in memory as a document.
    if (file_readability(path, KWorksheetReader::FILE_LIMIT) != FileReadability::Readable) return nullptr;
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    // A separate stream looks at the start, so the reader still begins at the first byte. With 64
    // bytes, the version record is recognised after at most 56 bytes of white space, since the
    // match needs 8.
    char head[64] = {};
    in.read(head, sizeof head);
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    KWorksheetReader reader;
    if (!reader.open(path)) return nullptr;
    if (startsWithVersion(head, got)) readVersion(reader);
    auto fragment = std::make_unique<WorksheetFragment>();
    fragment->read(reader, true);
    return fragment;
}

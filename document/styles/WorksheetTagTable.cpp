// The tag table of element records, the reading of one element record through it, and the
// plain-text imports.
#include "document/styles/WorksheetTagTable.h"

#include <cctype>
#include <cstring>
#include <istream>

#include "document/records/KWorksheetReader.h"
#include "document/styles/ElementKind.h"
#include "document/styles/WorksheetReadState.h"
#include "document/records/WorksheetFileError.h"

WorksheetTagTable worksheetTagTable;

namespace {
// In search order (findTag and tagForKind take the first match); the older tags read as no
// kind of their own.
const TagEntry kEntries[] = {
    {"SECT", KIND_SECTION, nullptr},
    {"PARA", KIND_PARAGRAPH, nullptr},
    {"TEXT", KIND_TEXT, nullptr},
    {"KLVTEXT", KIND_INPUT_TEXT, nullptr},
    {"EXCHG", KIND_GROUP, nullptr},
    {"BTN", KIND_BUTTON, nullptr},
    {"XPPMATH", KIND_MATH, nullptr},
    {"HYPERLNK", KIND_HYPERLINK, nullptr},
    {"METAFILE", KIND_METAFILE, nullptr},
    {"BITMAP", KIND_BITMAP, nullptr},
    {"XPPEDIT", KIND_EXPRESSION_EDIT, nullptr},
    {"SPREADSHEET", KIND_SPREADSHEET, nullptr},
    {"MATHOBJ", KIND_NONE, nullptr},
    {"R5MATHOBJ", KIND_NAMED_MATH, nullptr},
    {"NEWSMARTPLOT2D", KIND_SMART_PLOT_2D, nullptr},
    {"NEWSMARTPLOT3D", KIND_SMART_PLOT_3D, nullptr},
    {"SMARTPLOT2D", KIND_NONE, nullptr},
    {"SMARTPLOT3D", KIND_NONE, nullptr},
    {"GLPLOT2D", KIND_GL_PLOT_2D, nullptr},
    {"GLPLOT3D", KIND_GL_PLOT_3D, nullptr},
    {"INLPLOT", KIND_INLINE_PLOT, nullptr},
    {"OLE", KIND_OLE, nullptr},
    {"IMAGEMAP", KIND_PICTURE, nullptr},
    {"SCP_R", KIND_OLD_REGION, nullptr},
    {"INP_R", KIND_NONE, nullptr},
    {"COM_R", KIND_NONE, nullptr},
    {"OUT_R", KIND_NONE, nullptr},
    {"DAG", KIND_NONE, nullptr},
};

bool isRecordToken(const std::string& token) { return !token.empty() && token[0] == '{'; }
// Tags are capitals, digits and "_": anything else in a record's name is damage, not a
// record of some other program's making.
bool isTagName(std::string_view tag) {
    if (tag.empty()) return false;
    for (char c : tag)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}
// The unescaped "{" less "}" of a token.
long braceBalance(const std::string& token) {
    long balance = 0;
    bool escaped = false;
    for (char c : token) {
        if (escaped) escaped = false;
        else if (c == '\\') escaped = true;
        else if (c == '{') ++balance;
        else if (c == '}') --balance;
    }
    return balance;
}
void noteUnknownTag(KWorksheetReader& reader, std::string_view tag) {
    if (isTagName(tag)) reader.unknownRecordSeen = true;
    else reader.damageSeen = true;
}
bool closesItself(const std::string& token) { return token.back() == '}'; }

// Whether a record with this tag can stand in the element list of a record of kind listKind.
// The top-level records never stand below the top; a paragraph holds inline elements only,
// and an execution group holds paragraphs and sections but no group.
bool standsInList(int listKind, std::string_view tag) {
    if (tag == "MARK" || tag == "VIEWOPTS") return false;
    if (listKind == KIND_PARAGRAPH) return tag != "SECT" && tag != "PARA" && tag != "EXCHG";
    if (listKind == KIND_GROUP) return tag != "EXCHG";
    return true;
}
}  // namespace

WorksheetTagTable::WorksheetTagTable() {
    for (const TagEntry& e : kEntries) entries_[entryCount_++] = e;
}

const TagEntry* WorksheetTagTable::findTag(std::string_view tag) const {
    for (int i = 0; i < entryCount_; ++i)
        if (tag == entries_[i].tag) return &entries_[i];
    return nullptr;
}

bool WorksheetTagTable::tagForKind(int kind, std::string& out) const {
    for (int i = 0; i < entryCount_; ++i) {
        if (entries_[i].kind == kind) {
            out = entries_[i].tag;
            return true;
        }
    }
    out.clear();
    return false;
}

bool WorksheetTagTable::registerReader(std::string_view tag, ElementReaderFn reader) {
    bool found = false;
    for (int i = 0; i < entryCount_; ++i) {
        // "DAG" shares the reader of "XPPMATH".
        if (tag == entries_[i].tag || (tag == "XPPMATH" && std::strcmp(entries_[i].tag, "DAG") == 0)) {
            entries_[i].reader = reader;
            found = true;
        }
    }
    return found;
}

void WorksheetTagTable::registerRegionReaders(ElementReaderFn sectionVariant,
                                              ElementReaderFn groupVariant) {
    sectionRegionReader_ = sectionVariant;
    groupRegionReader_ = groupVariant;
}

// ---- element records ---------------------------------------------------------------------------

bool WorksheetTagTable::readNewRep(KWorksheetReader& reader, Element*& out, Element* parent,
                                   bool sectionContext, WorksheetFragment* fragment) {
    std::string token;
    reader.readToken(token);
    return readNewRepFrom(token, reader, out, parent, sectionContext, fragment);
}

bool WorksheetTagTable::readListRep(KWorksheetReader& reader, Element*& out, Element* parent, int listKind,
                                    bool sectionContext) {
    out = nullptr;
    std::string token;
    reader.readToken(token);
    if (reader.salvage && isRecordToken(token) && !closesItself(token)) {
        const std::size_t opens = token.find_first_not_of('{');
        if (opens == std::string::npos || opens > 1) {
            // (1) Stray braces: a lone "{" is read past, "{{NAME" reads as "{NAME".
            const std::size_t stray = opens == std::string::npos ? token.size() : opens - 1;
            reader.dropStrayOpens(static_cast<long>(stray));
            reader.damageSeen = true;
            if (opens == std::string::npos) return true;
            token.erase(0, stray);
        }
        if (findTag(std::string_view(token).substr(1)) || token == "{MARK" || token == "{VIEWOPTS") {
            if (!standsInList(listKind, std::string_view(token).substr(1))) {
                // (2) The list's record was never closed.
                reader.damageSeen = true;
                reader.giveBackUnclosed(token);
                return false;
            }
        }
    }
    return readNewRepFrom(token, reader, out, parent, sectionContext, nullptr);
}

bool WorksheetTagTable::readNewRepFrom(const std::string& token, KWorksheetReader& reader, Element*& out,
                                       Element* parent, bool sectionContext, WorksheetFragment* fragment) {
    out = nullptr;
    if (token.empty() || token == "}") return false;
    if (!isRecordToken(token)) {
        reader.damageSeen = true;
        if (!reader.salvage) raiseWorksheetError(WORKSHEET_ERROR_SYNTAX);
        // Bytes where a record was due are passed over.  A "{" among them opened a record,
        // which is skipped; a "}" closed the record they stood in, which ends here.
        const long balance = braceBalance(token);
        if (balance > 0) reader.skipToDepth(reader.braceDepth() - balance);
        return balance >= 0;
    }
    if (closesItself(token)) {
        // "{NAME}": a record without fields; nothing to build.
        const std::string tag = token.substr(1, token.size() - 2);
        if (!findTag(tag)) noteUnknownTag(reader, tag);
        return true;
    }
    if (reader.braceDepth() > RECORD_DEPTH_LIMIT) {
        reader.unknownRecordSeen = true;
        reader.skipRecord();
        return true;
    }
    std::string tag = token.substr(1);
    if (tag == "NEWREP") {
        if (fragment && fragmentReader_) fragmentReader_(reader, fragment);
        else reader.skipRecord();
        return true;
    }
    WorksheetReadState& state = WorksheetReadState::of(reader);
    if (state.styleSet && state.readStyleTable(reader, *state.styleSet, token)) return true;
    if (!state.styleSet && (tag == "CSTYLE" || tag == "PSTYLE" || tag == "FONT")) {
        reader.skipRecord();
        return true;
    }
    const TagEntry* entry = findTag(tag);
    ElementReaderFn fn = nullptr;
    if (entry) {
        fn = entry->reader;
        if (tag == "SCP_R") fn = sectionContext ? sectionRegionReader_ : groupRegionReader_;
    }
    if (!fn) {
        noteUnknownTag(reader, tag);
        reader.skipRecord();
        return true;
    }
    long depth = reader.braceDepth();   // inside this record
    try {
        ErrorGuard guard;
        return fn(reader, out, parent);
    } catch (const ErrorJump& jump) {
        // Out of memory ends the whole read: the records after this one would fail alike, and
        // what was read must be freed for the program to go on.
        if (jump.record == &outOfMemoryRecord) throw;
        // A record that fails yields no element.  Its reader stopped wherever the fault was:
        // the rest of the record is skipped so that the read goes on with the next record.
        out = nullptr;
        reader.skipToDepth(depth - 1);
        return true;
    }
}

// ---- old-format regions ------------------------------------------------------------------------

void WorksheetTagTable::addOldInputRegion(Element*& element, int regionNumber, KWorksheetReader& reader) {
    WorksheetReadState::of(reader).oldRegions.addInputRegion(oldGroups_, element, regionNumber);
}

void WorksheetTagTable::addOldCommentRegion(Element*& element, int regionNumber, KWorksheetReader& reader) {
    WorksheetReadState::of(reader).oldRegions.addCommentRegion(oldGroups_, element, regionNumber);
}

void WorksheetTagTable::addOldOutputRegion(Element*& element, int regionNumber, KWorksheetReader& reader) {
    WorksheetReadState::of(reader).oldRegions.addOutputRegion(oldGroups_, element, regionNumber);
}

// ---- plain-text imports ------------------------------------------------------------------------

namespace {
// One whole line without its line end (LF, CR LF); false at the end of the input.
bool readLine(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}
bool isWhite(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
}  // namespace

void importText(std::istream& in, TextImportSink& sink) {
    std::string line;
    bool pending = false;
    bool sawInput = false;
    while (readLine(in, line)) {
        std::size_t i = 0;
        while (i < line.size() && isWhite(line[i])) ++i;
        if (i >= line.size() || (line[i] != '#' && line[i] != '>')) continue;
        char marker = line[i++];
        if (i < line.size() && isWhite(line[i])) ++i;
        std::string rest = line.substr(i);
        pending = true;
        if (marker == '#') {
            sink.text(rest);
        } else {
            sink.input(rest);
            sawInput = true;
        }
        if (sawInput && sink.groupComplete()) {
            sink.endGroup();
            pending = false;
            sawInput = false;
        }
    }
    if (pending) sink.endGroup();
}

void importPlainText(std::istream& in, TextImportSink& sink) {
    std::string line;
    while (readLine(in, line)) sink.text(line);
}

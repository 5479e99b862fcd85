// The worksheet file's top level: loadWorksheet, readWorksheet and
// the plain-text import of a file that is not a worksheet.
#include "document/exec/WorksheetFile.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <istream>
#include <streambuf>
#include <fstream>
#include <string>
#include <vector>

#include "document/edit/Document.h"
#include "document/edit/WorksheetFormat.h"
#include "document/tree/DocumentHost.h"
#include "document/tree/ElementPosition.h"
#include "document/exec/ExecutionGroup.h"
#include "document/elements/object/ButtonElement.h"
#include "document/elements/plot/GLPlotRegion.h"
#include "document/elements/text/HyperlinkElement.h"
#include "document/elements/text/InputTextElement.h"
#include "document/elements/math/MathElement.h"
#include "document/elements/math/NamedMathElement.h"
#include "document/elements/sheet/SheetRegion.h"
#include "document/elements/object/OleElement.h"
#include "document/elements/object/PictureElements.h"
#include "document/elements/WorksheetFragment.h"
#include "document/styles/KViewOptions.h"
#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/exec/PlaceholderElement.h"
#include "document/elements/plot/SmartPlotRegion.h"
#include "document/elements/text/SectionElement.h"
#include "document/elements/text/TextElement.h"
#include "document/exec/WorksheetDocument.h"
#include "document/records/WorksheetFileError.h"
#include "document/styles/WorksheetReadState.h"
#include "document/styles/WorksheetTagTable.h"
#include "platform/os/file_stamp.h"
#include "util/errjump.h"
#include "util/mem.h"
#include "util/messages.h"

const char* const kTextImportEntries[2] = {"Kelvo Text", "Text"};

namespace {

constexpr char PLATFORM_WINDOWS[] = "MS-Windows";


constexpr int RELEASE_3_MAJOR = 1;
constexpr int RELEASE_4_MAJOR = 2;
constexpr int RELEASE_3_BOX_STYLE = 16;
constexpr int YES_NO_BOX_STYLE = 64;
constexpr int ANSWER_YES = 2;

constexpr char NOT_FOUND_TEXT[] = "The file %s could not be found.";
constexpr char NOT_REGULAR_TEXT[] = "%s cannot be opened: it is not a file but a device, a pipe or a folder.";
constexpr char TOO_LARGE_TEXT[] = "%s cannot be opened: it is larger than the %d MB a worksheet may have.";
constexpr char LOADING_TEXT[] = "Loading worksheet";
constexpr char UNSUPPORTED_TEXT[] =
    "This worksheet contains elements that are not supported on this platform.\n"
    "Your worksheet may be incomplete.";
constexpr char RELEASE_3_TEXT[] =
    "This worksheet was created with Kelvo V Release 3.\n\n"
    "Your worksheet may contain Kelvo language elements that have changed or were updated in "
    "Release 5.  Automatic update of this worksheet is not available.";
constexpr char RELEASE_4_TEXT[] =
    "This worksheet was created with Kelvo V Release 4 and should be updated. \n\n"
    "Your worksheet may contain Kelvo language elements that have changed or were updated in "
    "Release 5.Kelvo can update your worksheet to Release 5, and warn you where changes may "
    "affect your work. \n\nDo you want to update this worksheet?";

bool fileExists(const char* path) {
    struct stat info {};
    return path != nullptr && ::stat(path, &info) == 0;
}

long long fileSize(const char* path) {
    struct stat info {};
    return ::stat(path, &info) == 0 ? static_cast<long long>(info.st_size) : 0;
}

void setBusy(DocumentHost* host, bool on) {
    if (host) host->showBusy(on, on ? LOADING_TEXT : nullptr);
}

// Builds what the plain-text imports read into a section: "#" lines and plain lines become
// text paragraphs, ">" lines input paragraphs; marked lines gather in execution groups.
class SectionImport : public TextImportSink {
public:
    SectionImport(SectionElement* section, bool plain) : section_(section), plain_(plain) {}
    ~SectionImport() override { delete group_; }
    SectionImport(const SectionImport&) = delete;
    SectionImport& operator=(const SectionImport&) = delete;

    void text(const std::string& line) override {
        if (plain_) {
            // The fixed-width character style of the default set.
            append(section_, new TextElement(FIXED_WIDTH_STYLE, line.c_str(), int(line.size())));
            return;
        }
        append(pendingGroup(), new TextElement(-1, line.c_str(), int(line.size())));
    }
    void input(const std::string& line) override {
        append(pendingGroup(), new InputTextElement(1, line.c_str()));
    }
    bool groupComplete() override { return group_ && group_->inputIsComplete(); }
    void endGroup() override {
        ExecutionGroup* group = group_;
        group_ = nullptr;
        if (group && !section_->insertChild(group, nullptr, kInsertAfter)) delete group;
    }

private:
    static constexpr int FIXED_WIDTH_STYLE = 23;

    ExecutionGroup* pendingGroup() {
        if (!group_) group_ = new ExecutionGroup();
        return group_;
    }
    // A style-0 paragraph holding the run (an input with its prompt), appended to the block.
    static void append(Element* block, Element* run) {
        ParagraphElement* paragraph = ParagraphElement::makeInput(run, nullptr);
        if (!block->insertChild(paragraph, nullptr, kInsertAfter)) delete paragraph;
    }

    SectionElement* section_;
    bool plain_;
    ExecutionGroup* group_ = nullptr;
};

// The file a text import reads, a chunk at a time, each chunk answered by the host's load
// progress: a false answer (the progress dialog's Cancel, a termination) ends the input there.
class ProgressFileBuffer : public std::streambuf {
public:
    ProgressFileBuffer(const char* path, DocumentHost* host)
        : file_(open_regular_file(path)), path_(path), host_(host), total_(file_stamp(path).size) {}
    ~ProgressFileBuffer() override {
        if (file_) std::fclose(file_);
    }
    ProgressFileBuffer(const ProgressFileBuffer&) = delete;
    ProgressFileBuffer& operator=(const ProgressFileBuffer&) = delete;

    bool opened() const { return file_ != nullptr; }
    bool cancelled() const { return cancelled_; }

protected:
    int_type underflow() override {
        if (!file_ || cancelled_) return traits_type::eof();
        const std::size_t got = std::fread(chunk_, 1, sizeof chunk_, file_);
        if (got == 0) return traits_type::eof();
        bytesRead_ += static_cast<long long>(got);
        if (host_ && !host_->loadProgress(path_, bytesRead_, total_)) {
            cancelled_ = true;
            return traits_type::eof();
        }
        setg(chunk_, chunk_, chunk_ + got);
        return traits_type::to_int_type(*gptr());
    }

private:
    std::FILE* file_;
    const char* path_;
    DocumentHost* host_;
    long long total_;
    long long bytesRead_ = 0;
    bool cancelled_ = false;
    char chunk_[1 << 16];
};

// The text import of a file that is not a worksheet; null when cancelled or unreadable.
std::unique_ptr<WorksheetDocument> importTextFile(const char* path, DocumentHost* host) {
    auto buffer = std::make_unique<ProgressFileBuffer>(path, host);
    if (!buffer->opened()) return nullptr;
    std::istream in(buffer.get());
    int choice = -1;
    setBusy(host, false);
    if (host) choice = host->chooseTextImport(path, kTextImportEntries, 2);
    setBusy(host, true);
    if (choice != 0 && choice != 1) return nullptr;
    auto* root = new SectionElement();
    auto document = std::make_unique<WorksheetDocument>(path, root, host);
    document->holdLayout();
    {
        SectionImport sink(root, choice == 1);
        if (choice == 0) importText(in, sink);
        else importPlainText(in, sink);
    }
    if (buffer->cancelled()) return nullptr;
    if (root->childCount() == 0) root->insertChild(new ExecutionGroup(ExecutionGroup::WithInput{ExecutionGroup::sessionPrompt(document.get())}),
                          nullptr, kInsertAfter);
    document->releaseLayout();
    return document;
}

// The notices of a document read from an older or richer file.
void noticesAfterRead(WorksheetDocument& document, const KWorksheetReader& reader) {
    // A damaged file also reads as unknown records: the load-problem message speaks for it.
    if (reader.unknownRecordSeen && !document.readIncomplete) showInfo(UNSUPPORTED_TEXT);
    if (reader.majorVersion == RELEASE_3_MAJOR) {
        askQuestion(RELEASE_3_TEXT, RELEASE_3_BOX_STYLE);
    } else if (reader.majorVersion == RELEASE_4_MAJOR) {
        if (askQuestion(RELEASE_4_TEXT, YES_NO_BOX_STYLE) == ANSWER_YES) document.walks().updateInputSyntax();
    }
}

void clearOut(std::unique_ptr<WorksheetDocument>& document, std::unique_ptr<ElementPosition>& mark,
              std::unique_ptr<KViewOptions>& viewOptions) {
    // The mark stands on an element of the document: it goes first.
    mark.reset();
    viewOptions.reset();
    document.reset();
}


// A document read from a damaged file: it is not what the file meant to hold, so it counts as
// changed (closing asks), and a save asks before it replaces the file (readIncomplete).
void markIncomplete(WorksheetDocument& document) {
    document.readIncomplete = true;
    document.modified = true;
}

// Reads the records after the style table, starting with `token` when it is not empty (the
// caller read it already); topDepth is the reader's nesting between records.  The first section is the root; the intact file
// has after it only the mark and the view options.  Everything else is damage, and what of it
// can be kept is kept: element records before the root or after it (a stray "}" that closed the
// root early leaves the rest of the worksheet at the top level) join the root in file order,
// a stray "}" is passed over.  The document is marked incomplete when the file ends inside a
// record, holds a record or word that has no place at the top level, repeats the mark or
// the view options, or (in the later formats) has no root.
void readTopLevel(KWorksheetReader& reader, std::string token, long topDepth, WorksheetDocument& document,
                  std::unique_ptr<ElementPosition>& mark, std::unique_ptr<KViewOptions>& viewOptions) {
    Element* root = nullptr;
    PlaceholderElement* placeholder = nullptr;
    std::vector<std::unique_ptr<Element>> beforeRoot;
    bool damaged = false;
    int marksSeen = 0;
    int optionsSeen = 0;
    auto makeRoot = [&](Element* section) {
        root = section;
        document.setRoot(root);
        for (auto& element : beforeRoot) {
            Element* child = element.release();
            if (!root->insertChild(child, nullptr, kInsertAfter)) delete child;
        }
        beforeRoot.clear();
        placeholder = new PlaceholderElement;
        root->insertChild(placeholder, nullptr, kInsertAfter);
    };
    for (;; token.clear()) {
        if (token.empty()) reader.readToken(token);
        if (token.empty()) break;   // the end of input
        const long depth = reader.braceDepth() - 1;   // before a "{NAME" token
        if (reader.braceDepth() < topDepth) {
            // A "}" with no record open.
            damaged = true;
            topDepth = reader.braceDepth();
            continue;
        }
        if (root && token == "{MARK") {
            // One mark, before the view options.
            damaged = damaged || marksSeen++ > 0 || optionsSeen > 0;
            auto position = std::make_unique<ElementPosition>(&document);
            if (readMarkRecord(reader, token, depth, *position, root) && !mark) mark = std::move(position);
            continue;
        }
        if (root && token == "{VIEWOPTS") {
            // Taken only after a mark, as ever; a file may hold them without one.
            damaged = damaged || optionsSeen++ > 0;
            auto options = std::make_unique<KViewOptions>();
            if (options->readRecord(reader, token, depth) && mark && !viewOptions) viewOptions = std::move(options);
            continue;
        }
        if (root && token.front() != '{') {
            // Bytes that are no record after the root.
            damaged = true;
            continue;
        }
        Element* element = nullptr;
        worksheetTagTable.readNewRepFrom(token, reader, element, nullptr, true, nullptr);
        if (!root) {
            if (element && element->elementKind() == KIND_SECTION) {
                makeRoot(element);
            } else if (!element && token == "{SECT") {
                // A section record without children builds no element; as the root (an empty
                // worksheet saved) it is an empty root.
                makeRoot(new SectionElement());
            } else if (element) {
                // The oldest format keeps its regions outside any section.
                damaged = damaged || reader.majorVersion != RELEASE_3_MAJOR;
                beforeRoot.emplace_back(element);
            }
            continue;
        }
        damaged = true;
        if (element && !root->insertChild(element, placeholder, kInsertBefore)) delete element;
    }
    if (reader.braceDepth() > topDepth) damaged = true;   // the file ends inside a record
    if (!root) {
        // Every file of the later formats holds the root, an empty worksheet's too: one
        // without it was cut short.
        damaged = damaged || reader.majorVersion != RELEASE_3_MAJOR;
        makeRoot(new SectionElement());
    }
    if (damaged) markIncomplete(document);
}
}  // namespace

// ---- writing ---------------------------------------------------------------------------------------

// ---- reading ----------------------------------------------------------------------------------------

bool readWorksheet(KWorksheetReader& reader, const char* path, std::unique_ptr<WorksheetDocument>& document,
                   std::unique_ptr<ElementPosition>& mark, std::unique_ptr<KViewOptions>& viewOptions,
                   bool quiet, DocumentHost* host) {
    clearOut(document, mark, viewOptions);
    reader.readState.reset();
    reader.salvage = true;
    // A failed allocation anywhere in the read fails the whole read (the reader stops at it):
    // a worksheet that lost records to it must not open as if it were whole.  A failure from
    // before the read is kept for its own reporter.
    const int outOfMemoryBefore = mem_out_of_memory();
    mem_set_out_of_memory(0);
    try {
        ErrorGuard guard;
        std::string token;
        reader.readToken(token);
        if (token != "{VERSION") raiseWorksheetError(WORKSHEET_ERROR_SYNTAX);
        reader.readInt(reader.majorVersion);
        reader.readInt(reader.minorVersion);
        reader.readStringDefault(reader.platformName);
        reader.platformIsNt = reader.platformName == kWorksheetPlatformNt;
        reader.platformIsWindows = reader.platformName == PLATFORM_WINDOWS;
        reader.skipRecord();
    } catch (const ErrorJump&) {
        if (reader.braceDepth() > 0) reader.skipToDepth(0);
        mem_set_out_of_memory(outOfMemoryBefore || mem_out_of_memory());
        return false;
    }

    // A raise that a record reader's own guard caught still leaves errorRaised set: the file
    // held something that could not be read.  The flag is watched for this read alone.
    const int raisedBefore = errorRaised;
    errorRaised = 0;
    bool good = true;
    try {
        ErrorGuard guard;
        document = std::make_unique<WorksheetDocument>(quiet ? nullptr : path, nullptr, host);
        document->fileMajorVersion = reader.majorVersion;
        document->fileMinorVersion = reader.minorVersion;
        // From the second format on the style table comes next; a file without one is damaged,
        // and the record in its place is read as a record of the worksheet.
        const long topDepth = reader.braceDepth();
        std::string first;
        if (reader.majorVersion > RELEASE_3_MAJOR) {
            reader.readToken(first);
            if (first == "{USTYLETAB") {
                document->styleSet()->readUserStyleTableFields(reader);
                first.clear();
            } else if (!first.empty()) {
                reader.damageSeen = true;
            }
        }
        WorksheetReadState::of(reader).styleSet = document->styleSet();

        readTopLevel(reader, first, topDepth, *document, mark, viewOptions);
    } catch (const ErrorJump&) {
        good = false;
    }
    // The read state names the style set and groups of this document: none of it may outlive
    // the read.
    reader.readState.reset();
    const int outOfMemory = mem_out_of_memory();
    if (outOfMemory) good = false;
    mem_set_out_of_memory(outOfMemoryBefore || outOfMemory);
    if (good && (errorRaised || reader.damageSeen)) markIncomplete(*document);
    errorRaised = errorRaised || raisedBefore;
    if (!good) clearOut(document, mark, viewOptions);
    return good;
}

void registerWorksheetReaders() {
    registerSectionReaders();
    registerExecutionGroupReaders();
    registerTextReaders();
    registerHyperlinkReaders();
    registerPictureReaders();
    registerButtonReaders();
    registerOleReaders();
    registerMathReaders();
    registerGLPlotRegionReaders();
    registerSmartPlotReaders();
    registerParagraphReaders();
    registerNamedMathReaders();
    registerSpreadsheetReaders();
    registerFragmentReader();
}

bool loadWorksheet(const char* path, std::unique_ptr<WorksheetDocument>& document,
                   std::unique_ptr<ElementPosition>& mark, std::unique_ptr<KViewOptions>& viewOptions,
                   bool quiet, DocumentHost* host) {
    clearOut(document, mark, viewOptions);
    if (!fileExists(path)) {
        if (!quiet) {
            std::string text = NOT_FOUND_TEXT;
            text.replace(text.find("%s"), 2, path ? path : "");
            showMessage(text.c_str());
        }
        return false;
    }
    // Only a regular file has an end to read to: a device (/dev/zero) or a FIFO would hold the
    // read (or the open) for good.  A file past the limit would not fit in memory as a document.
    if (const FileReadability readable = file_readability(path, KWorksheetReader::FILE_LIMIT);
        readable != FileReadability::Readable) {
        if (!quiet) {
            std::string text = readable == FileReadability::TooLarge ? TOO_LARGE_TEXT : NOT_REGULAR_TEXT;
            text.replace(text.find("%s"), 2, path);
            if (const std::size_t limit = text.find("%d"); limit != std::string::npos)
                text.replace(limit, 2, std::to_string(KWorksheetReader::FILE_LIMIT >> 20));
            showMessage(text.c_str());
        }
        return false;
    }
    if (!quiet) setBusy(host, true);
    // Taken before the read: a change made while the file is read shows at the next save.
    const FileStamp stamp = file_stamp(path);
    try {
        ErrorGuard guard;
        bool isWorksheet = false;
        std::function<bool(long long)> progress;
        if (!quiet && host) {
            const long long fileBytes = fileSize(path);
            // By value: the reader asks long after this block has ended.
            progress = [path, host, fileBytes](long long bytesRead) { return host->loadProgress(path, bytesRead, fileBytes); };
        }
        {
            // The first token decides, read into a small buffer under the load's progress: a
            // file of one endless token is neither held in memory nor read past a cancel.
            KWorksheetReader first;
            if (!first.open(path)) raiseWorksheetError(WORKSHEET_ERROR_SYNTAX);
            first.goOn = progress;
            char token[sizeof "{VERSION" + 1] = {};
            isWorksheet = first.readName(token, sizeof token) == sizeof "{VERSION" - 1 && std::strcmp(token, "{VERSION") == 0;
        }
        if (isWorksheet) {
            KWorksheetReader reader;
            if (!reader.open(path)) raiseWorksheetError(WORKSHEET_ERROR_SYNTAX);
            reader.goOn = progress;
            // A cancelled read builds nothing, however much of the file it had read.
            if (readWorksheet(reader, path, document, mark, viewOptions, quiet, host) && document && !reader.cancelled()) {
                if (!quiet) noticesAfterRead(*document, reader);
                // The program-wide load-problem flag: the caller shows its message.
                if (document->readIncomplete) errorRaised = 1;
            } else {
                clearOut(document, mark, viewOptions);
            }
        } else if (!quiet) {
            document = importTextFile(path, host);
        }
    } catch (const ErrorJump&) {
        clearOut(document, mark, viewOptions);
    }
    if (document) document->diskStamp = stamp;
    if (!quiet && host) host->loadProgress(path, -1, 0);
    if (!quiet) setBusy(host, false);
    if (mem_out_of_memory()) reportOutOfMemory("load");
    return document != nullptr;
}

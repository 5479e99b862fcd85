// The worksheet file's top level: the exact bytes a saved worksheet and a style set file are
// written as, how files of every kind load (missing, not a worksheet, older releases, unknown
// records, no section, view options without a mark), the notices and questions through the
// message hooks, the text import through its hook, and damaged input answered without a crash.

#include "document/exec/WorksheetFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "SectionFakes.h"
#include "document/tree/ElementPosition.h"
#include "document/styles/KViewOptions.h"
#include "document/exec/PlaceholderElement.h"
#include "document/styles/StyleSet.h"
#include "document/elements/text/InputTextElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/TextElement.h"
#include "document/exec/WorksheetDocument.h"
#include "document/elements/WorksheetFragment.h"
#include "document/records/KWorksheetReader.h"
#include "document/styles/WorksheetTagTable.h"
#include "document/tree/DocumentHost.h"
#include "tests/document/document_env.h"
#include "kernel_link/KKernelSession.h"
#include "tovu/errors.h"
#include "update/update.h"
#include "tests/document/elements/sheet/sheet_fakes.h"
#include "util/messages.h"
#include "util/mem.h"
#include "tests/support/named_rows.h"
#include "tests/document/WorksheetTestHost.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// What reached the user through the message hooks.
struct Shown {
    std::vector<std::string> messages, infos, questions;
    std::vector<int> questionStyles;
    int answer = 0;
    std::vector<std::string> busy;   // "on:text" / "off"
    int importChoice = -1;
    int importCalls = 0;
};
Shown* shown = nullptr;

// The program's side of a load: the busy indicator and the text import dialog record into
// `shown`; the progress goes to `progress` when one is set.
struct LoadHost : WorksheetTestHost {
    std::function<bool(long long bytesRead, long long fileBytes)> progress;
    void showBusy(bool on, const char* text) override {
        shown->busy.push_back(on ? std::string("on:") + text : std::string("off"));
    }
    int chooseTextImport(const char*, const char* const* entries, int count) override {
        ++shown->importCalls;
        EXPECT_EQ(count, 2);
        EXPECT_STREQ(entries[0], "Kelvo Text");
        EXPECT_STREQ(entries[1], "Text");
        return shown->importChoice;
    }
    bool loadProgress(const char*, long long bytesRead, long long fileBytes) override {
        return !progress || progress(bytesRead, fileBytes);
    }
};

class WorksheetFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        shown = &record_;
        // The documents are built without a kernel connection.
        loadHost_.worksheets.connectKernel = connectNoKernel;
        MessageGuiHooks hooks;
        hooks.isRunning = [] { return true; };
        hooks.errorBox = [](void*, int, const char* text) { shown->messages.push_back(text); };
        hooks.infoBox = [](const char* text) { shown->infos.push_back(text); };
        hooks.questionBox = [](int style, const char* text) {
            shown->questions.push_back(text);
            shown->questionStyles.push_back(style);
            return shown->answer;
        };
        messages_set_gui_hooks(hooks);
    }
    void TearDown() override {
        mark.reset();
        options.reset();
        doc.reset();
        messages_clear_gui_hooks();
        WorksheetHost& host = loadHost_.worksheets;
        std::vector<QuietEvaluator*> left = host.evaluators;
        host.evaluators.clear();
        for (QuietEvaluator* e : left) delete e;
        shown = nullptr;
    }

    bool load(const std::string& name, bool quiet) {
        return loadWorksheet(dataPath(name).c_str(), doc, mark, options, quiet, host_);
    }

    std::string save(ElementPosition* withMark, const KViewOptions* withOptions, bool whole = true) {
        KWorksheetWriter writer;
        EXPECT_TRUE(doc->writeWorksheet(writer, withMark, withOptions, whole));
        return writer.getBuffer();
    }

    // The tree of a root section: a group whose paragraph holds a one-line input.
    InputTextElement* buildOneInput(const char* text) {
        doc = std::make_unique<WorksheetDocument>(nullptr);
        auto* root = new SectionElement();
        doc->setRoot(root);
        auto* group = new ExecutionGroup();
        auto* paragraph = new ParagraphElement(0, nullptr);
        auto* input = new InputTextElement(1, text);
        paragraph->insertChild(input, nullptr, kInsertAfter);
        group->insertChild(paragraph, nullptr, kInsertAfter);
        root->insertChild(group, nullptr, kInsertAfter);
        root->insertChild(new PlaceholderElement, nullptr, kInsertAfter);
        return input;
    }

    ReaderRegistration registration_;
    Shown record_;
    LoadHost loadHost_;
    DocumentHost* host_ = &loadHost_;
    std::unique_ptr<WorksheetDocument> doc;
    std::unique_ptr<ElementPosition> mark;
    std::unique_ptr<KViewOptions> options;
};

KViewOptions testOptions() {
    KViewOptions o;
    o.showSectionRanges = 1;
    o.showGroupRanges = 0;
    o.showInvisibles = 1;
    o.zoomNumerator = 3;
    o.zoomDenominator = 2;
    o.zoomCommand = 1804;
    return o;
}

// ---- writing -------------------------------------------------------------------------------------

TEST_F(WorksheetFileTest, SavedNestingMatchesHandWrittenFile) {
    InputTextElement* input = buildOneInput("x+1;");
    ElementPosition caret(input, 2);
    KViewOptions o = testOptions();
    EXPECT_EQ(save(&caret, &o), readFile(dataPath("nesting.kws")));
}

TEST_F(WorksheetFileTest, StyleSetFileHoldsVersionAndNamedStylesOnly) {
    buildOneInput("x+1;");
    InputTextElement* input = dynamic_cast<InputTextElement*>(doc->root()->firstChild()->firstChild()->firstChild());
    ElementPosition caret(input, 0);
    KViewOptions o = testOptions();
    // A style set file keeps every named style (built-in and user), none of the unnamed ones,
    // and neither the elements, the mark nor the view options.
    StyleSet* styles = doc->styleSet();
    KWorksheetWriter expected;
    expected.writeRaw(readFile(dataPath("version_line.kws")));
    expected.writeRaw("{USTYLETAB ");
    int named = 0;
    for (int i = 0; i < styles->charTableSize(); ++i)
        if (const CharStyle* s = styles->charStyle(i); s && s->name && !s->name->empty()) {
            s->writeRecord(expected);
            ++named;
        }
    for (int i = 0; i < styles->paraTableSize(); ++i)
        if (const ParaStyle* s = styles->paraStyle(i); s && s->name && !s->name->empty()) {
            s->writeRecord(expected);
            ++named;
        }
    expected.writeRaw("}\n");
    expected.writeRaw("\n");
    ASSERT_GT(named, 0);
    EXPECT_EQ(save(&caret, &o, false), expected.getBuffer());
}

TEST_F(WorksheetFileTest, SaveLoadSaveGivesSameBytes) {
    struct Case {
        const char* name;
        bool withMark;
        bool withOptions;
        bool collapsedSection;
    };
    const Case cases[] = {
        {"plain", false, false, false},
        {"markOnly", true, false, false},
        {"markAndOptions", true, true, false},
        {"collapsedSubsection", true, true, true},
    };
    for (const Case& c : cases) {
        InputTextElement* input = buildOneInput("y := 2;");
        auto* sub = new SectionElement(1);
        sub->insertChild(new ExecutionGroup(new ParagraphElement(0, nullptr)), nullptr, kInsertAfter);
        sub->setCollapsedFlag(c.collapsedSection);
        doc->root()->insertChild(sub, nullptr, kInsertAfter);
        ElementPosition caret(input, 3);
        KViewOptions o = testOptions();
        std::string first = save(c.withMark ? &caret : nullptr, c.withOptions ? &o : nullptr);
        caret.setPosition(nullptr, 0);

        std::string path = ::testing::TempDir() + "wf_roundtrip.kws";
        {
            std::ofstream out(path, std::ios::binary);
            out << first;
        }
        ASSERT_TRUE(loadWorksheet(path.c_str(), doc, mark, options, true)) << c.name;
        EXPECT_EQ(mark != nullptr, c.withMark) << c.name;
        EXPECT_EQ(options != nullptr, c.withMark && c.withOptions) << c.name;
        EXPECT_EQ(doc->root()->lastChild()->elementKind(), KIND_PLACEHOLDER) << c.name;
        std::string second = save(mark.get(), options.get());
        EXPECT_EQ(second, first) << c.name;
        std::remove(path.c_str());
        mark.reset();
        options.reset();
    }
}

// Worksheets holding spreadsheets, inline plots and GL plot regions are saved with the bytes
// the release before the spreadsheet and plot models were reshaped saved them with (the golden
// files were written by that release), and a saved file loads and saves to itself.
TEST_F(WorksheetFileTest, SavedPlotsAndSpreadsheetsKeepTheirBytes) {
    registerWorksheetReaders();
    const SpreadsheetMakerFn before = worksheetTagTable.spreadsheetMaker();
    worksheetTagTable.registerSpreadsheetMaker([]() -> SheetRegion* { return new sheetfakes::TestSheet; });
    struct Case {
        const char* name;
        const char* input;
        const char* saved;
    };
    const Case cases[] = {
        {"sheetCells", "fuzz_worksheet/sheet_cells.kws", "saved/sheet_cells.kws"},
        {"plotsAndSheet", "plots_and_sheet.kws", "saved/plots_and_sheet.kws"},
    };
    for (const Case& c : cases) {
        const std::string golden = readFile(dataPath(c.saved));
        ASSERT_FALSE(golden.empty()) << c.name;
        for (const char* file : {c.input, c.saved}) {
            ASSERT_TRUE(load(file, true)) << c.name << " " << file;
            EXPECT_EQ(save(mark.get(), options.get()), golden) << c.name << " " << file;
        }
    }
    worksheetTagTable.registerSpreadsheetMaker(before);
}

TEST_F(WorksheetFileTest, AnEmptyWorksheetComesBackWithItsMarkAndOptionsUnremarked) {
    doc = std::make_unique<WorksheetDocument>(nullptr);
    auto* root = new SectionElement();
    doc->setRoot(root);
    auto* placeholder = new PlaceholderElement;
    root->insertChild(placeholder, nullptr, kInsertAfter);
    ElementPosition caret(placeholder, 0);
    KViewOptions o = testOptions();
    const std::string first = save(&caret, &o);
    caret.setPosition(nullptr, 0);

    const std::string path = ::testing::TempDir() + "wf_empty.kws";
    {
        std::ofstream out(path, std::ios::binary);
        out << first;
    }
    ASSERT_TRUE(loadWorksheet(path.c_str(), doc, mark, options, false, host_));
    std::remove(path.c_str());
    EXPECT_TRUE(shown->infos.empty()) << "the mark and options are no unknown records";
    ASSERT_EQ(doc->root()->childCount(), 1);
    EXPECT_EQ(doc->root()->firstChild()->elementKind(), KIND_PLACEHOLDER);
    ASSERT_NE(mark, nullptr);
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->zoomCommand, 1804);
    EXPECT_EQ(save(mark.get(), options.get()), first);
}

// A worksheet of 6,000 one-line inputs in the test folder (big enough to be read in several
// chunks); its path.
std::string writeSixThousandGroups(const char* name) {
    const std::string path = ::testing::TempDir() + name;
    std::ofstream out(path, std::ios::binary);
    out << "{VERSION 3 0 \"IBM INTEL NT\" \"3.0\" }\n{USTYLETAB }\n{SECT 0 ";
    for (int i = 0; i < 6000; ++i)
        out << "{EXCHG {PARA 0 \"> \" 0 \"\" {KLVTEXT 1 0 6 \"x := " << i % 10 << ";\" }}}\n";
    out << "}\n";
    return path;
}

// A non-quiet load tells its progress after each chunk and its end; a hook that answers false
// cancels it: no document, no message, however much had been read.
struct ProgressCase {
    const char* name;
    int goOnChunks;   // chunks the hook lets pass, -1 for all
    bool built;
};

TEST_F(WorksheetFileTest, LoadProgressTellsEachChunkAndCanCancel) {
    static int calls, ends, allowed;
    static long long lastRead, lastSize;
    const std::string path = writeSixThousandGroups("wf_progress.kws");
    const ProgressCase cases[] = {{"read_whole", -1, true}, {"cancel_at_once", 0, false}, {"cancel_later", 2, false}};
    for (const ProgressCase& c : cases) {
        calls = ends = 0;
        allowed = c.goOnChunks;
        loadHost_.progress = [](long long bytesRead, long long fileBytes) {
            if (bytesRead < 0) {
                ++ends;
                return true;
            }
            lastRead = bytesRead;
            lastSize = fileBytes;
            return allowed < 0 || calls++ < allowed;
        };
        EXPECT_EQ(loadWorksheet(path.c_str(), doc, mark, options, false, host_), c.built) << c.name;
        loadHost_.progress = nullptr;
        EXPECT_EQ(doc != nullptr, c.built) << c.name;
        EXPECT_EQ(ends, 1) << c.name;
        EXPECT_TRUE(shown->messages.empty()) << c.name;
        if (c.built) {
            EXPECT_EQ(lastRead, lastSize) << c.name;
            EXPECT_EQ(doc->root()->childCount(), 6001) << c.name;   // the groups and the placeholder
        } else {
            EXPECT_LT(lastRead, lastSize) << c.name;
        }
    }
    std::remove(path.c_str());
}

// Only regular files are read: a device that never ends (/dev/zero), a FIFO without a writer
// (which blocked the open) and a folder are refused at once with a message that says why, as a
// pasted file is; nothing is read, no import is offered.
TEST_F(WorksheetFileTest, EndlessAndBlockingFilesAreRefusedAtOnce) {
    const std::string dir = ::testing::TempDir() + "wf_endless";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string fifo = dir + "/pipe.kws", link = dir + "/zero.kws";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", link);
    const struct {
        const char* name;
        std::string path;
    } rows[] = {{"an endless device", "/dev/zero"}, {"a link to it", link}, {"a FIFO", fifo}, {"a folder", dir}};
    for (const auto& r : rows) {
        shown->messages.clear();
        shown->importChoice = 1;
        EXPECT_FALSE(loadWorksheet(r.path.c_str(), doc, mark, options, false, host_)) << r.name;
        EXPECT_EQ(doc, nullptr) << r.name;
        EXPECT_EQ(shown->messages, std::vector<std::string>{r.path + " cannot be opened: it is not a file but a device, a pipe or a folder."})
            << r.name;
        EXPECT_EQ(shown->importCalls, 0) << r.name;
        EXPECT_FALSE(loadWorksheet(r.path.c_str(), doc, mark, options, true, host_)) << r.name << ", quiet";
        EXPECT_EQ(WorksheetFragment::readFragmentFromFile(r.path), nullptr) << r.name << ", pasted";
        KWorksheetReader reader;
        EXPECT_FALSE(reader.open(r.path)) << r.name << ", the reader";
    }
    std::filesystem::remove_all(dir);
}

// A file that is no worksheet is read under the load's progress from its first byte on: one
// endless token is not read whole before the first question, and a text import stops at the
// chunk the progress cancels (the progress dialog's Cancel, a termination) and builds nothing.
TEST_F(WorksheetFileTest, ATextFileIsReadUnderTheLoadProgress) {
    std::string lines;
    while (lines.size() < (std::size_t(1) << 20)) lines += "> x;\n";
    static int chunks, allowed;
    const struct {
        const char* name;
        std::string text;
        int allowed;      // chunks the progress lets pass
        bool asked;       // the text import was offered
    } rows[] = {{"cancelled in the first token", std::string(std::size_t(1) << 20, 'a') + "\n> x;\n", 0, false},
                {"cancelled in the import", lines, 3, true}};
    const std::string path = ::testing::TempDir() + "wf_long_text.txt";
    for (const auto& r : rows) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << r.text;
        chunks = 0;
        allowed = r.allowed;
        shown->importCalls = 0;
        shown->importChoice = 1;
        loadHost_.progress = [](long long bytesRead, long long) { return bytesRead < 0 || chunks++ < allowed; };
        EXPECT_FALSE(loadWorksheet(path.c_str(), doc, mark, options, false, host_)) << r.name;
        loadHost_.progress = nullptr;
        EXPECT_EQ(doc, nullptr) << r.name;
        EXPECT_EQ(shown->importCalls, r.asked ? 1 : 0) << r.name;
        EXPECT_EQ(chunks, r.allowed + 1) << r.name << ": no chunk read after the cancel";
    }
    std::remove(path.c_str());
}

// A failed allocation during a read fails the whole read: the reader stops at the next chunk,
// the records read so far are freed and the load says it ran out of memory, rather than opening
// a worksheet that silently lost the records after the failure.  A failure left over from
// before the load (the kernel's, say) does not fail it.
TEST_F(WorksheetFileTest, OutOfMemoryDuringAReadFailsTheWholeRead) {
    static int calls;
    const std::string path = writeSixThousandGroups("wf_oom.kws");
    const struct {
        const char* name;
        bool failedBefore;   // the flag is up when the load starts
        int failAtChunk;     // the chunk at which an allocation fails, -1 for none
        bool built;
    } rows[] = {{"fails_midway", false, 2, false}, {"failed_before", true, -1, true}};
    for (const auto& row : rows) {
        calls = 0;
        static int failAt;
        failAt = row.failAtChunk;
        mem_set_out_of_memory(row.failedBefore ? 1 : 0);
        shown->messages.clear();
        loadHost_.progress = [](long long bytesRead, long long) {
            if (bytesRead >= 0 && calls++ == failAt) mem_set_out_of_memory(1);
            return true;
        };
        EXPECT_EQ(loadWorksheet(path.c_str(), doc, mark, options, false, host_), row.built) << row.name;
        loadHost_.progress = nullptr;
        EXPECT_EQ(doc != nullptr, row.built) << row.name;
        if (row.built) EXPECT_EQ(doc->root()->childCount(), 6001) << row.name;
        else EXPECT_FALSE(shown->messages.empty()) << row.name << ": the failure is told";
        mem_set_out_of_memory(0);
    }
    std::remove(path.c_str());
}

TEST_F(WorksheetFileTest, WriteFailureAnswersFalse) {
    buildOneInput("a;");
    KWorksheetWriter writer;
    ASSERT_FALSE(writer.open("/nonexistent-dir/out.kws"));
    EXPECT_FALSE(doc->writeWorksheet(writer, nullptr, nullptr, true));
}

// ---- loading -------------------------------------------------------------------------------------

TEST_F(WorksheetFileTest, LoadsHandWrittenNestingWithMarkAndOptions) {
    ASSERT_TRUE(load("nesting.kws", false));
    Element* root = doc->root();
    ASSERT_EQ(root->elementKind(), KIND_SECTION);
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->childAt(1)->elementKind(), KIND_PLACEHOLDER);
    Element* group = root->childAt(0);
    ASSERT_EQ(group->elementKind(), KIND_GROUP);
    auto* input = dynamic_cast<InputTextElement*>(group->firstChild()->firstChild());
    ASSERT_NE(input, nullptr);
    EXPECT_STREQ(input->text(), "x+1;");
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->element(), input);
    EXPECT_EQ(mark->offset(), 2);
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->zoomNumerator, 3);
    EXPECT_EQ(options->zoomDenominator, 2);
    EXPECT_EQ(options->zoomCommand, 1804);
    EXPECT_EQ(options->showGroupRanges, 0);
    EXPECT_EQ(doc->fileMajorVersion, 3);
    EXPECT_STREQ(doc->plainTitle().text(), "nesting.kws");
    EXPECT_EQ(shown->busy, (std::vector<std::string>{"on:Loading worksheet", "off"}));
    EXPECT_TRUE(shown->infos.empty());
    EXPECT_TRUE(shown->questions.empty());
}

using kelvo_test::PrintTo;

struct LoadCase {
    const char* name;
    const char* file;
    bool quiet;
    bool loads;
    int rootChildren;        // before the placeholder
    bool hasMark;
    bool hasOptions;
    const char* title;       // plain title when loaded
    int messages, infos, questions;
    bool busy;               // the busy indicator went on and off
};

class WorksheetLoad : public WorksheetFileTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(WorksheetLoad, Outcome) {
    const LoadCase& c = GetParam();
    shown->answer = 7;   // neither Yes nor No: no update
    EXPECT_EQ(load(c.file, c.quiet), c.loads) << c.name;
    EXPECT_EQ(shown->messages.size(), std::size_t(c.messages)) << c.name;
    EXPECT_EQ(shown->infos.size(), std::size_t(c.infos)) << c.name;
    EXPECT_EQ(shown->questions.size(), std::size_t(c.questions)) << c.name;
    EXPECT_EQ(shown->busy.empty(), !c.busy) << c.name;
    EXPECT_EQ(shown->importCalls, 0) << c.name;
    if (!c.loads) {
        EXPECT_EQ(doc, nullptr) << c.name;
        EXPECT_EQ(mark, nullptr) << c.name;
        EXPECT_EQ(options, nullptr) << c.name;
        return;
    }
    ASSERT_NE(doc, nullptr) << c.name;
    Element* root = doc->root();
    ASSERT_EQ(root->elementKind(), KIND_SECTION) << c.name;
    ASSERT_EQ(root->childCount(), c.rootChildren + 1) << c.name;
    EXPECT_EQ(root->lastChild()->elementKind(), KIND_PLACEHOLDER) << c.name;
    EXPECT_EQ(mark != nullptr, c.hasMark) << c.name;
    EXPECT_EQ(options != nullptr, c.hasOptions) << c.name;
    EXPECT_STREQ(doc->plainTitle().text(), c.title) << c.name;
}

const LoadCase kLoadCases[] = {
    {"nestingQuiet", "nesting.kws", true, true, 1, true, true, "Untitled (1)", 0, 0, 0, false},
    {"viewOptionsWithoutMark", "viewopts_without_mark.kws", false, true, 1, false, false, "viewopts_without_mark.kws", 0, 0, 0, true},
    // The group outside any section is kept: the root takes it.
    {"noSection", "no_section.kws", false, true, 1, false, false, "no_section.kws", 0, 0, 0, true},
    {"unknownRecord", "unknown_record.kws", false, true, 1, false, false, "unknown_record.kws", 0, 1, 0, true},
    {"unknownRecordQuiet", "unknown_record.kws", true, true, 1, false, false, "Untitled (1)", 0, 0, 0, false},
    {"release4Quiet", "release4.kws", true, true, 1, false, false, "Untitled (1)", 0, 0, 0, false},
    {"missing", "no_such_file.kws", false, false, 0, false, false, "", 1, 0, 0, false},
    {"missingQuiet", "no_such_file.kws", true, false, 0, false, false, "", 0, 0, 0, false},
    {"notWorksheetQuiet", "plain_text.txt", true, false, 0, false, false, "", 0, 0, 0, false},
};
INSTANTIATE_TEST_SUITE_P(All, WorksheetLoad, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorksheetFileTest, MissingFileMessageNamesThePath) {
    std::string path = dataPath("no_such_file.kws");
    EXPECT_FALSE(load("no_such_file.kws", false));
    ASSERT_EQ(shown->messages.size(), 1u);
    EXPECT_EQ(shown->messages[0], "The file " + path + " could not be found.");
    EXPECT_TRUE(shown->busy.empty());
}

TEST_F(WorksheetFileTest, UnknownRecordShowsInfoText) {
    ASSERT_TRUE(load("unknown_record.kws", false));
    ASSERT_EQ(shown->infos.size(), 1u);
    EXPECT_EQ(shown->infos[0],
              "This worksheet contains elements that are not supported on this platform.\n"
              "Your worksheet may be incomplete.");
}

struct ReleaseCase {
    const char* name;
    const char* file;
    int answer;
    int style;
    const char* textStart;
    const char* input;      // the input's text in the file
    bool updated;           // the input's text is what the source update facility makes of it
    bool collapsed;   // of the root section as read
};

class WorksheetRelease : public WorksheetFileTest, public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(WorksheetRelease, NoticeAndUpdate) {
    const ReleaseCase& c = GetParam();
    shown->answer = c.answer;
    ASSERT_TRUE(load(c.file, false)) << c.name;
    ASSERT_EQ(shown->questions.size(), 1u) << c.name;
    EXPECT_EQ(shown->questionStyles[0], c.style) << c.name;
    EXPECT_EQ(shown->questions[0].rfind(c.textStart, 0), 0u) << c.name << ": " << shown->questions[0];
    auto* root = dynamic_cast<SectionElement*>(doc->root());
    ASSERT_NE(root, nullptr) << c.name;
    Element* paragraph = root->firstChild();
    auto* input = dynamic_cast<InputTextElement*>(paragraph ? paragraph->firstChild() : nullptr);
    ASSERT_NE(input, nullptr) << c.name;
    if (c.updated) {
        std::vector<char> updated(4096, '\0');
        std::strcpy(updated.data(), c.input);
        {
            TovuHandlerGuard guard;
            update_source(updated.data(), int(updated.size()), nullptr, nullptr);
        }
        ASSERT_STRNE(updated.data(), c.input);
        EXPECT_STREQ(input->text(), updated.data()) << c.name;
    } else {
        EXPECT_STREQ(input->text(), c.input) << c.name;
    }
    EXPECT_EQ(root->isCollapsed(), c.collapsed) << c.name;
}

const ReleaseCase kReleaseCases[] = {
    {"release4Yes", "release4.kws", 2, 64, "This worksheet was created with Kelvo V Release 4 and should be updated. \n\n", "s := rgf_seq(1);", true, true},
    {"release4No", "release4.kws", 3, 64, "This worksheet was created with Kelvo V Release 4", "s := rgf_seq(1);", false, true},
    {"release3", "release3.kws", 2, 16, "This worksheet was created with Kelvo V Release 3.\n\n", "older;", false, false},
};
INSTANTIATE_TEST_SUITE_P(All, WorksheetRelease, ::testing::ValuesIn(kReleaseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorksheetFileTest, ReleaseQuestionTextsAreExact) {
    shown->answer = 3;
    ASSERT_TRUE(load("release4.kws", false));
    ASSERT_TRUE(load("release3.kws", false));
    ASSERT_EQ(shown->questions.size(), 2u);
    EXPECT_EQ(shown->questions[0],
              "This worksheet was created with Kelvo V Release 4 and should be updated. \n\n"
              "Your worksheet may contain Kelvo language elements that have changed or were updated in "
              "Release 5.Kelvo can update your worksheet to Release 5, and warn you where changes may "
              "affect your work. \n\nDo you want to update this worksheet?");
    EXPECT_EQ(shown->questions[1],
              "This worksheet was created with Kelvo V Release 3.\n\n"
              "Your worksheet may contain Kelvo language elements that have changed or were updated in "
              "Release 5.  Automatic update of this worksheet is not available.");
}

// ---- files that are not worksheets -------------------------------------------------------------------

struct ImportCase {
    const char* name;
    const char* file;
    int choice;
    bool loads;
    std::vector<int> kinds;   // kinds of the root's children
};

class WorksheetImport : public WorksheetFileTest, public ::testing::WithParamInterface<ImportCase> {};

TEST_P(WorksheetImport, ThroughDialogHook) {
    const ImportCase& c = GetParam();
    shown->importChoice = c.choice;
    EXPECT_EQ(load(c.file, false), c.loads) << c.name;
    EXPECT_EQ(shown->importCalls, 1) << c.name;
    // The busy indicator is off while the dialog runs.
    EXPECT_EQ(shown->busy, (std::vector<std::string>{"on:Loading worksheet", "off", "on:Loading worksheet", "off"}))
        << c.name;
    EXPECT_EQ(mark, nullptr) << c.name;
    if (!c.loads) {
        EXPECT_EQ(doc, nullptr) << c.name;
        return;
    }
    Element* root = doc->root();
    std::vector<int> kinds;
    for (int i = 0; i < root->childCount(); ++i) kinds.push_back(root->childAt(i)->elementKind());
    EXPECT_EQ(kinds, c.kinds) << c.name;
}

const ImportCase kImportCases[] = {
    {"cancel", "plain_text.txt", -1, false, {}},
    {"kelvoText", "plain_text.txt", 0, true, {KIND_GROUP, KIND_GROUP}},
    {"text", "plain_text.txt", 1, true, {KIND_PARAGRAPH, KIND_PARAGRAPH, KIND_PARAGRAPH, KIND_PARAGRAPH, KIND_PARAGRAPH}},
    {"kelvoTextNothingMarked", "no_markers.txt", 0, true, {KIND_GROUP}},
};
INSTANTIATE_TEST_SUITE_P(All, WorksheetImport, ::testing::ValuesIn(kImportCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorksheetFileTest, KelvoTextImportGroupsCompleteStatements) {
    shown->importChoice = 0;
    ASSERT_TRUE(load("plain_text.txt", false));
    Element* root = doc->root();
    ASSERT_EQ(root->childCount(), 2);
    // "# A comment line" and "> x := 1;" end the first group; the second gathers the statement
    // that runs over two lines.
    EXPECT_EQ(root->childAt(0)->childCount(), 2);
    EXPECT_EQ(root->childAt(1)->childCount(), 2);
    auto* text = dynamic_cast<TextElement*>(root->childAt(0)->firstChild()->firstChild());
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->text(), "A comment line");
    // The input lines are inputs with their prompt; the comment is text without one.
    EXPECT_EQ(static_cast<ParagraphElement*>(root->childAt(0)->firstChild())->prompt(), nullptr);
    for (int g = 0; g < 2; ++g) {
        auto* input = static_cast<ParagraphElement*>(root->childAt(g)->childAt(g == 0 ? 1 : 0));
        ASSERT_NE(dynamic_cast<InputTextElement*>(input->firstChild()), nullptr) << g;
        EXPECT_STREQ(input->prompt(), "> ") << g;
    }
    EXPECT_STREQ(doc->plainTitle().text(), "plain_text.txt");
}

TEST_F(WorksheetFileTest, WithoutAnImportDialogTheImportIsCancelled) {
    DocumentHost withoutDialogs;
    for (DocumentHost* host : {&withoutDialogs, static_cast<DocumentHost*>(nullptr)}) {
        SCOPED_TRACE(host ? "a host without the dialog" : "no host");
        host_ = host;
        shown->importChoice = 0;
        EXPECT_FALSE(load("plain_text.txt", false));
        EXPECT_EQ(doc, nullptr);
        EXPECT_EQ(shown->importCalls, 0);
    }
}

// ---- damaged input ---------------------------------------------------------------------------------

struct DamagedCase {
    const char* name;
    const char* text;
    bool reads;
    int rootChildren;   // before the placeholder, when read
    bool incomplete;    // read, and marked as read from a damaged file
};

class WorksheetDamaged : public WorksheetFileTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(WorksheetDamaged, AnswersWithoutCrash) {
    const DamagedCase& c = GetParam();
    registerWorksheetReaders();
    TextReader text(c.text);
    bool answer = true;
    EXPECT_EQ(worksheetErrorOf([&] { answer = readWorksheet(text.reader, "damaged.kws", doc, mark, options, true); }), 0)
        << c.name;
    EXPECT_EQ(answer, c.reads) << c.name;
    // The read state names the document's style set: it ends with the read.
    EXPECT_EQ(text.reader.readState, nullptr) << c.name;
    if (!c.reads) {
        EXPECT_EQ(doc, nullptr) << c.name;
        EXPECT_EQ(mark, nullptr) << c.name;
        return;
    }
    ASSERT_NE(doc, nullptr) << c.name;
    EXPECT_EQ(doc->root()->childCount(), c.rootChildren + 1) << c.name;
    EXPECT_EQ(doc->readIncomplete, c.incomplete) << c.name;
    EXPECT_EQ(doc->modified, c.incomplete) << c.name;
}

const DamagedCase kDamagedCases[] = {
    {"empty", "", false, 0, false},
    {"notVersion", "{SECT 0 }", false, 0, false},
    {"truncatedVersion", "{VERSION 3", false, 0, false},
    {"versionWithoutPlatform", "{VERSION 3 0 }", false, 0, false},
    // Cut after its first line: no root, which every file of this format holds.
    {"onlyVersion", "{VERSION 3 0 \"IBM INTEL NT\" \"3.0\" }\n", true, 0, true},
    {"onlyVersionAndStyles", "{VERSION 3 0 \"IBM INTEL NT\" \"3.0\" }\n{USTYLETAB }\n", true, 0, true},
    {"emptyRoot", "{VERSION 3 0 \"IBM INTEL NT\" \"3.0\" }\n{USTYLETAB }\n{SECT 0 }\n", true, 0, false},
    {"truncatedStyleTable", "{VERSION 3 0 \"x\" \"3.0\" }\n{USTYLETAB {CSTYLE \"a", true, 0, true},
    {"truncatedSection", "{VERSION 3 0 \"x\" \"3.0\" }\n{USTYLETAB }\n{SECT 0 {EXCHG {PARA 0 \"\" 0 \"\" {KLVTEXT 1 0 1 \"a", true, 1, true},
    {"bareWordBeforeRoot", "{VERSION 3 0 \"x\" \"3.0\" }\n{USTYLETAB }\nword {SECT 0 {PARA 0 \"\" 0 \"\" }}", true, 1, true},
    {"bareWordInsideRoot", "{VERSION 3 0 \"x\" \"3.0\" }\n{USTYLETAB }\n{SECT 0 word {PARA 0 \"\" 0 \"\" }}", true, 1, true},
    {"markPathOutside", "{VERSION 3 0 \"x\" \"3.0\" }\n{USTYLETAB }\n{SECT 0 {PARA 0 \"\" 0 \"\" }}{MARK \"7 7\" 0 }", true, 1, true},
    {"hugeVersionNoStyleTable", "{VERSION 99999999999 -5 \"x\" \"3.0\" }\n{SECT 0 {PARA 0 \"\" 0 \"\" }}", true, 1, true},
    {"negativeMajor", "{VERSION -3 0 \"x\" \"3.0\" }\n{SECT {PARA 0 \"\" 0 \"\" }}", true, 1, false},
    {"unreadableNamedValue", "{VERSION 3 0 \"x\" \"3.0\" }\n{USTYLETAB }\n{SECT 0 {PARA 0 \"\" 0 \"\" {R5MATHOBJ \"a;\" 20 NULL }}}", true, 1, true},
    {"unbalancedClose", "{VERSION 3 0 \"x\" \"3.0\" }\n{USTYLETAB }\n}}}{SECT 0 {PARA 0 \"\" 0 \"\" }}", true, 1, true},
};
INSTANTIATE_TEST_SUITE_P(All, WorksheetDamaged, ::testing::ValuesIn(kDamagedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- salvage: one brace lost or added, the file cut ---------------------------------------------

// Offsets of the records "{TAG " (outside quoted strings), in file order.
std::vector<std::size_t> recordStarts(const std::string& text, const std::string& tag) {
    std::vector<std::size_t> out;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == '{' && text.compare(i + 1, tag.size() + 1, tag + " ") == 0) {
            out.push_back(i);
        }
    }
    return out;
}

// The offset of the "}" that closes the record starting at `start`.
std::size_t closeOf(const std::string& text, std::size_t start) {
    long depth = 0;
    bool quoted = false;
    for (std::size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (!quoted && c == '{') {
            ++depth;
        } else if (!quoted && c == '}' && --depth == 0) {
            return i;
        }
    }
    return std::string::npos;
}

// A worksheet of `groups` execution groups, each an input "k<i>;" and a text paragraph
// "note<i>", one group a line, as the program writes them.
std::string worksheetOfGroups(int groups) {
    std::string text = "{VERSION 3 0 \"IBM INTEL NT\" \"3.0\" }\n{USTYLETAB }\n{SECT 0 ";
    for (int i = 0; i < groups; ++i) {
        const std::string input = "k" + std::to_string(i) + ";", note = "note" + std::to_string(i);
        text += "{EXCHG {PARA 0 \"> \" 0 \"\" {KLVTEXT 1 0 " + std::to_string(input.size()) + " \"" + input +
                "\" }}{PARA 0 \"\" 0 \"\" {TEXT -1 " + std::to_string(note.size()) + " \"" + note + "\" }}}\n";
    }
    return text + "}{MARK \"0 0 0\" 2 }{VIEWOPTS 1 0 1 3 2 1804 }\n";
}

// The texts of the input and text runs of a tree, in document order.
void runTexts(Element* element, std::vector<std::string>& out) {
    if (!element) return;
    if (auto* run = dynamic_cast<TextElement*>(element)) out.push_back(run->text());
    for (int i = 0; i < element->childCount(); ++i) runTexts(element->childAt(i), out);
}

int rootGroups(Element* root) {
    int groups = 0;
    for (int i = 0; i < root->childCount(); ++i) groups += root->childAt(i)->elementKind() == KIND_GROUP;
    return groups;
}

struct SalvageCase {
    const char* name;
    // The damage done to the intact worksheet of 40 groups (its text in, the damaged text out).
    std::function<std::string(std::string)> damage;
    int groups;                       // groups the root holds after the read
    std::vector<std::string> lost;    // texts of the intact file that are not read
};

// The damage is done to the 7th group (16 % into the file) unless a row says otherwise.
constexpr int kGroups = 40;
constexpr int kDamaged = 6;

std::string removeAt(std::string text, std::size_t at) { return text.erase(at, 1); }
std::size_t groupStart(const std::string& text, int group) { return recordStarts(text, "EXCHG").at(std::size_t(group)); }
// The n-th record "{TAG " inside the group.
std::size_t inGroup(const std::string& text, int group, const std::string& tag, int n) {
    const std::size_t start = groupStart(text, group);
    std::size_t at = start;
    for (int i = 0; i <= n; ++i) at = text.find("{" + tag + " ", at + 1);
    return at;
}

const SalvageCase kSalvageCases[] = {
    {"intact", [](std::string t) { return t; }, kGroups, {}},
    {"the input paragraph's close lost",
     [](std::string t) { return removeAt(t, closeOf(t, inGroup(t, kDamaged, "PARA", 0))); }, kGroups, {}},
    {"the text paragraph's close lost",
     [](std::string t) { return removeAt(t, closeOf(t, inGroup(t, kDamaged, "PARA", 1))); }, kGroups, {}},
    {"the group's close lost", [](std::string t) { return removeAt(t, closeOf(t, groupStart(t, kDamaged))); }, kGroups, {}},
    {"the last group's close lost",
     [](std::string t) { return removeAt(t, closeOf(t, groupStart(t, kGroups - 1))); }, kGroups, {}},
    {"the root's close lost", [](std::string t) { return removeAt(t, closeOf(t, recordStarts(t, "SECT").at(0))); }, kGroups, {}},
    {"the input paragraph's close lost in every group",
     [](std::string t) {
         for (int g = kGroups - 1; g >= 0; --g) t = removeAt(t, closeOf(t, inGroup(t, g, "PARA", 0)));
         return t;
     },
     kGroups, {}},
    {"a stray { before a group", [](std::string t) { return t.insert(groupStart(t, kDamaged), "{ "); }, kGroups, {}},
    {"a stray { stuck to a group's head", [](std::string t) { return t.insert(groupStart(t, kDamaged), "{"); }, kGroups, {}},
    {"a stray { before a paragraph", [](std::string t) { return t.insert(inGroup(t, kDamaged, "PARA", 1), "{ "); }, kGroups, {}},
    {"a stray { among an input's fields: that input is lost",
     [](std::string t) { return t.insert(inGroup(t, kDamaged, "KLVTEXT", 0) + 9, "{ "); }, kGroups, {"k6;"}},
    {"an extra } after the input paragraph",
     [](std::string t) { return t.insert(closeOf(t, inGroup(t, kDamaged, "PARA", 0)), "}"); }, kGroups, {}},
    {"an extra } after a group", [](std::string t) { return t.insert(closeOf(t, groupStart(t, kDamaged)), "}"); }, kGroups, {}},
    {"cut inside a group: what came before is read",
     [](std::string t) { return t.substr(0, inGroup(t, kDamaged, "PARA", 1)); }, kDamaged + 1,
     [] {
         std::vector<std::string> lost = {"note6"};
         for (int i = kDamaged + 1; i < kGroups; ++i) {
             lost.push_back("k" + std::to_string(i) + ";");
             lost.push_back("note" + std::to_string(i));
         }
         return lost;
     }()},
};

class WorksheetSalvage : public WorksheetFileTest, public ::testing::WithParamInterface<SalvageCase> {};

// One brace lost or added costs at most the record it stood in: the read goes on at the next
// record that can be placed, every later group is kept in its place, and the document is
// marked as read from a damaged file (the load's message and the save's question follow).
TEST_P(WorksheetSalvage, EveryLaterRecordIsKept) {
    const SalvageCase& c = GetParam();
    registerWorksheetReaders();
    const std::string intact = worksheetOfGroups(kGroups);
    const std::string damaged = c.damage(intact);
    TextReader text(damaged);
    ASSERT_TRUE(readWorksheet(text.reader, "damaged.kws", doc, mark, options, true)) << c.name;
    std::vector<std::string> read, expected;
    runTexts(doc->root(), read);
    for (int i = 0; i < kGroups; ++i)
        for (const std::string& t : {"k" + std::to_string(i) + ";", "note" + std::to_string(i)})
            if (std::find(c.lost.begin(), c.lost.end(), t) == c.lost.end()) expected.push_back(t);
    EXPECT_EQ(read, expected) << c.name;
    EXPECT_EQ(rootGroups(doc->root()), c.groups) << c.name;
    EXPECT_EQ(doc->readIncomplete, damaged != intact) << c.name;
}

INSTANTIATE_TEST_SUITE_P(All, WorksheetSalvage, ::testing::ValuesIn(kSalvageCases),
                         [](const auto& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// The worksheet of 301 groups whose 46th input paragraph lost its "}" (16 % into the file): all
// 301 groups are read, each of the 300 inputs with its typeset output, the 46th whole too, and
// the text paragraphs and the subsection after them.
TEST_F(WorksheetFileTest, AWorksheetThatLostABraceEarlyKeepsEveryGroup) {
    ASSERT_TRUE(load("missing_close.kws", true));
    Element* root = doc->root();
    ASSERT_EQ(rootGroups(root), 301);
    std::vector<std::string> texts, expected;
    runTexts(root, texts);
    for (int i = 0; i < 300; ++i) {
        expected.push_back("k" + std::to_string(i) + " := " + std::to_string(i) + "*x^2 + " + std::to_string(i) + ";");
        EXPECT_EQ(root->childAt(i)->childCount(), 2) << "k" << i << ": its input and its output";
    }
    for (const char* t : {"", "Reliability sample", "A text paragraph written before the inputs: it has to survive every save.",
                          "Subsection", "Second paragraph, inside a subsection."})
        expected.push_back(t);
    EXPECT_EQ(texts, expected);
    EXPECT_TRUE(doc->readIncomplete);
}

}  // namespace

// The help manager: the HELP stream's requests and messages, the help path, the lazy open set,
// topic lookup over a fixture database made with the engine (choice pages, unknown and overlong
// names, windows already open, the browse commands), sections, saving a worksheet as a help
// page, and the context-help word of text runs and of the window's query.

#include "app/help/KHelpManager.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/KDocFrame.h"
#include "app/KDocumentHost.h"
#include "app/KWindowRegistry.h"
#include "app/KWorksheetApp.h"
#include "app/KWorksheetMenuWindow.h"
#include "document/elements/text/HyperlinkElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/TextElement.h"
#include "document/tree/OutputSink.h"
#include "document/exec/WorksheetFile.h"
#include "document/records/KWorksheetWriter.h"
#include "document/tree/CommandId.h"
#include "help/hdb.h"
#include "help/hhistory.h"
#include "app/KAppOptionsHost.h"
#include "options/KOptions.h"
#include "platform/gui/base/Config.h"
#include "tests/app/help/help_fixture.h"
#include "tests/app/menu_rules_doubles.h"
#include "tests/app/worksheet_window_fixture.h"
#include "tovu/dag.h"

namespace {

using namespace help_test;
namespace fs = std::filesystem;

// Sends one malformed request after another and compares the path, the open set and the database's
// size with values taken beforehand. A request has to be refused before it touches any of the
// three.
TEST_F(HelpManagerTest, RefusedRequestsAreErrorsOfTheTargetAndChangeNothing) {
    const std::string lib = root_ + "/lib";
    makeDatabase(lib, {"kept"});
    stream(seq({nm("setpath"), str(lib)}));
    const std::vector<std::string> paths = manager().paths();
    // Asking for the set opens it, so the rows below start with a database already open and can
    // show that it stays so.
    HelpFileSet* open = *manager().helpFiles();
    ASSERT_NE(open, nullptr);
    const auto before = fs::file_size(lib + "/kelvo.hdb");
    struct Row {
        Dag request;
        const char* message;
    };
    // Each row breaks one rule of the stream: a first argument that is no name, a bad operand, an
    // unknown key or value, a missing part, two parts that exclude each other, or an unknown
    // operation. The insert with only a helpfile and a topic lacks its content, while the delete
    // with both a topic and a browser entry names its target twice.
    const Row rows[] = {
        {seq({dag_of_int(1)}), "wrong number or type of arguments to help stream"},
        {seq({nm("setpath"), dag_of_int(1)}), "names expected for setpath"},
        {seq({nm("display"), nm("x")}), "parameter of form <lhs> = <rhs> expected"},
        {seq({nm("display"), eq("colour", nm("red"))}), "invalid named parameter"},
        {seq({nm("display"), eq("active", nm("maybe"))}), "true or false expected for active"},
        {seq({nm("display")}), "topic or text required for display"},
        {seq({nm("insert"), eq("topic", nm("t")), eq("text", textOf({str("a")}))}),
         "both the helpfile and the topic must be specified"},
        {seq({nm("insert"), eq("helpfile", str(lib)), eq("topic", nm("t"))}),
         "specify either the browser entry or the text"},
        {seq({nm("delete"), eq("topic", nm("kept"))}), "specify helpfile and topic or browser entry"},
        {seq({nm("delete"), eq("helpfile", str(lib)), eq("topic", nm("kept")), eq("browser", str("A/B"))}),
         "specify either browser entry or topic"},
        {seq({nm("show"), eq("topic", nm("kept"))}), "unknown help operation"},
    };
    for (const Row& row : rows) {
        // Emptied for each row, because the comparison below wants exactly one message, the row's
        // own.
        sink.errors.clear();
        stream(row.request);
        EXPECT_EQ(sink.errors, std::vector<std::string>{row.message}) << row.message;
        EXPECT_EQ(manager().paths(), paths) << row.message;
        // The pointer itself is compared, so a set closed and replaced by another one with the
        // same files does not pass as unchanged.
        EXPECT_EQ(*manager().helpFiles(), open) << row.message << ": the open set is the same";
        EXPECT_EQ(fs::file_size(lib + "/kelvo.hdb"), before) << row.message;
    }
    // The display rows failed before a window was made.
    EXPECT_TRUE(helpWindows().empty());
}

// Follows the path through several setpath requests. Each request replaces the directories of the
// one before, and the help directory's database stays at the end of the list.
TEST_F(HelpManagerTest, SetpathListsTheDirectoriesThenTheHelpDirectory) {
    const std::string help = helpDirectory + "/kelvo.hdb";
    // With no directory given, only the help directory's entry is left.
    stream(seq({nm("setpath")}));
    EXPECT_EQ(manager().paths(), std::vector<std::string>{help});
    // A directory may come as a string or as a name, and a trailing slash is not doubled: "/b/"
    // becomes "/b/kelvo.hdb".
    stream(seq({nm("setpath"), str(root_ + "/a"), nm((root_ + "/b/").c_str())}));
    EXPECT_EQ(manager().paths(), (std::vector<std::string>{root_ + "/a/kelvo.hdb", root_ + "/b/kelvo.hdb", help}));
    stream(seq({nm("setpath"), str(root_ + "/c")}));
    EXPECT_EQ(manager().paths(), (std::vector<std::string>{root_ + "/c/kelvo.hdb", help})) << "not accumulated";
    // The lookup compares places, not spellings: "/c/../c/" counts as "/c/". The next line asks
    // for "/a", which the last setpath dropped.
    EXPECT_TRUE(manager().isInPath((root_ + "/c/../c/kelvo.hdb").c_str()));
    EXPECT_FALSE(manager().isInPath((root_ + "/a/kelvo.hdb").c_str()));
    // A directory whose path is too long for the engine is left out whole.
    stream(seq({nm("setpath"), str(std::string(0x10000, 'd')), str(root_ + "/c")}));
    EXPECT_EQ(manager().paths(), (std::vector<std::string>{root_ + "/c/kelvo.hdb", help}));
    EXPECT_TRUE(sink.errors.empty());
    // No database on the path: no help, and no box about it.
    EXPECT_EQ(*manager().helpFiles(), nullptr);
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list here.
    EXPECT_TRUE(boxes.empty()) << boxes.front();
}

// A database on the path that cannot be opened: opened for the kernel's setpath (the start-up
// statement sends one), the failure is an error of the statement, never a message box that
// would wait for an answer inside the kernel's reply; opened for the user (the help menu), it
// is a box as before.  The file here is not a database; memory running out on the way fails
// through the same report.
TEST_F(HelpManagerTest, AHelpFileThatCannotBeOpenedFailsTheSetpathStatementWithoutABox) {
    const std::string broken = root_ + "/broken";
    fs::create_directories(broken);
    {
        std::FILE* f = std::fopen((broken + "/kelvo.hdb").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("not a help database, only some text in its place\n", f);
        std::fclose(f);
    }
    // The open failure has to surface during this call, while the statement is still there to
    // carry the error.
    stream(seq({nm("setpath"), str(broken)}));
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    ASSERT_EQ(sink.errors.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix;
    // what follows it is left free.
    EXPECT_EQ(sink.errors.front().rfind("During help initialization - ", 0), 0u) << sink.errors.front();
    EXPECT_EQ(manager().paths(), (std::vector<std::string>{broken + "/kelvo.hdb", helpDirectory + "/kelvo.hdb"}))
        << "the path is set all the same";
    sink.errors.clear();
    // The failed open left no set behind, so this call tries again. No statement is running now,
    // and the same report goes to a box instead of the sink.
    EXPECT_EQ(*manager().helpFiles(), nullptr);
    EXPECT_TRUE(sink.errors.empty()) << "the user's open is no statement's";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.front().rfind("During help initialization - ", 0), 0u) << boxes.front();
}

// Before any setpath the program's own help is there: the help directory's database, with the
// list ended for the engine.
TEST_F(HelpManagerTest, HelpDirectoryServesBeforeTheFirstSetpath) {
    makeDatabase(helpDirectory, {"introduction"});
    HelpFileSet* set = *manager().helpFiles();
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(hdb_set_file_count(set), 1);
    EXPECT_EQ(manager().paths(), std::vector<std::string>{helpDirectory + "/kelvo.hdb"});
    // The history exists as soon as help is served, before any topic has been visited.
    EXPECT_NE(*manager().history(), nullptr);
}

// Inserts into a directory that has no database yet, then checks the new file from three sides:
// its attributes, the manager's reopened set, and a separate process that knows only the file.
TEST_F(HelpManagerTest, InsertCreatesAReplaceableDatabaseThatANewProcessReads) {
    const std::string lib = root_ + "/newlib";
    fs::create_directories(lib);
    // No database exists at this point; the path names the directory in advance, so the insert has
    // to make the file and then open it.
    stream(seq({nm("setpath"), str(lib)}));
    stream(seq({nm("insert"), eq("helpfile", str(lib)), eq("topic", str("mytopic")),
                eq("aliases", listOf({str("othername")})), eq("text", textOf({str("Some words about widgets")}))}));
    EXPECT_TRUE(sink.errors.empty()) << sink.errors.front();
    const std::string db = lib + "/kelvo.hdb";
    ASSERT_TRUE(fs::exists(db));
    char buffer[64];
    EXPECT_STREQ(hdb_get_attributes(db.c_str(), "version", buffer, sizeof buffer, recordReport), "2");
    EXPECT_EQ(hdb_get_attributes(db.c_str(), "noreplace", buffer, sizeof buffer, recordReport), nullptr);
    EXPECT_EQ(hdb_get_attributes(db.c_str(), "copyright", buffer, sizeof buffer, recordReport), nullptr);
    // The open set was reopened over the new file.
    OwnedArea area(0, "check");
    EXPECT_NE(hdb_search_topic(*manager().helpFiles(), area.get(), "mytopic"), nullptr);
    // A new process finds it by name and by alias.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The engine takes the list of paths up to a null pointer, so the closing entry is
        // required.
        const char* paths[] = {db.c_str(), nullptr};
        HelpFileSet* set = hdb_open_all(paths, recordReport);
        StorageArea* a = storage_new(0, "child");
        HdbTopicResult* byName = set ? hdb_search_topic(set, a, "mytopic") : nullptr;
        HdbTopicResult* byAlias = set ? hdb_search_topic(set, a, "othername") : nullptr;
        // A failed expectation in the child would not reach the parent, so the result travels as
        // the exit code. _exit skips the exit handlers and stream buffers copied from the parent,
        // which would otherwise run or be written twice. The alias has to lead to the topic's own
        // name, "mytopic".
        _exit(byName && byAlias && std::string(byAlias->name) == "mytopic" ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The exit code means something only after a normal exit, so a child that crashed fails the
    // test as well.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// An insert whose database cannot be created must stop there: no file, no reopening of the set.
// Unlike a malformed request, this failure goes to a box and leaves the sink empty.
TEST_F(HelpManagerTest, FailedCreationInsertsNothing) {
    makeDatabase(helpDirectory, {"help"});
    // Opened beforehand, so the pointer can show that the failed insert did not replace the set.
    HelpFileSet* open = *manager().helpFiles();
    // A directory under a plain file cannot hold a database.
    const std::string file = root_ + "/plain";
    { std::FILE* f = std::fopen(file.c_str(), "w"); std::fclose(f); }
    stream(seq({nm("insert"), eq("helpfile", str(file + "/sub")), eq("topic", nm("t")), eq("text", textOf({str("x")}))}));
    EXPECT_FALSE(fs::exists(file + "/sub/kelvo.hdb"));
    EXPECT_EQ(*manager().helpFiles(), open) << "the open set as it was";
    ASSERT_FALSE(boxes.empty()) << "the creation failure is reported in a box";
    EXPECT_NE(boxes.front().find("During create"), std::string::npos) << boxes.front();
    EXPECT_TRUE(sink.errors.empty());
}

// Text handed over with the request is shown directly. The page gets a title and a place in the
// registry like a topic's page, but no history entry, as there is no stored topic to go back to.
TEST_F(HelpManagerTest, DisplayWithTextShowsItTitledByTheTopicOutsideTheHistory) {
    makeDatabase(helpDirectory, {"help"});
    stream(seq({nm("display"), eq("topic", nm("mytitle")), eq("text", textOf({str("shown text")}))}));
    ASSERT_EQ(helpWindows().size(), 1u);
    KWorksheetWindow* w = helpWindows()[0];
    EXPECT_TRUE(w->document()->isHelpDocument());
    EXPECT_STREQ(w->document()->title(), "mytitle");
    EXPECT_EQ(registry.find("mytitle", KWindowRegistry::kModeHelpTopic), w) << "registered under its topic";
    HelpHistory* history = *manager().history();
    ASSERT_NE(history, nullptr);
    // The history object is there, but it has no current entry.
    EXPECT_EQ(HelpHistory::current(history), nullptr) << "not in the history";
    // Without a topic the text is "User Text".
    stream(seq({nm("display"), eq("text", textOf({str("more")}))}));
    EXPECT_NE(registry.find("User Text", KWindowRegistry::kModeHelpTopic), nullptr);
}

// Adds a database whose names are picked for the lookup rules: several that start with "plot", one
// of them with a capital and one a sub-topic after a comma, and "int", which shares no prefix with
// them.
class HelpLookupTest : public HelpManagerTest {
protected:
    void SetUp() override {
        HelpManagerTest::SetUp();
        makeDatabase(helpDirectory, {"help", "plot", "plotsetup", "plot,options", "Plotting", "plotter", "int"});
        // Cleared after the database is built, so the tests compare only what their own lookups
        // report.
        reported.clear();
    }
};

// An empty name stands for the topic "help", in the window's title and in the history alike.
TEST_F(HelpLookupTest, EmptyTopicShowsHelp) {
    EXPECT_TRUE(showHelpTopic("", false, true, nullptr, nullptr, recordReport));
    ASSERT_EQ(helpWindows().size(), 1u);
    EXPECT_STREQ(helpWindows()[0]->document()->title(), "help");
    EXPECT_STREQ(HelpHistory::current(*manager().history()), "help");
}

// No topic is called "plo", so a choice page opens and the answer is false, without a report.
TEST_F(HelpLookupTest, PrefixWithoutMatchOffersBothCasesOwnFirstWithoutSubTopics) {
    EXPECT_FALSE(showHelpTopic("plo", false, true, nullptr, nullptr, recordReport));
    EXPECT_TRUE(reported.empty());
    ASSERT_EQ(helpWindows().size(), 1u);
    KWorksheetWindow* choice = helpWindows()[0];
    // The three lower-case names come first, in the case that was typed, then "Plotting".
    // "plot,options" is left out as a sub-topic, and "int" does not match.
    EXPECT_EQ(linkLabels(choice), (std::vector<std::string>{"plot", "plotsetup", "plotter", "Plotting"}));
    EXPECT_EQ(HelpHistory::current(*manager().history()), nullptr) << "a choice is not a visit";
}

// "xyz" is the start of no topic, so there is no choice page to offer. The name of 300 characters
// fails in the same way, and its message repeats it uncut.
TEST_F(HelpLookupTest, UnknownAndOverlongNamesAreReported) {
    EXPECT_FALSE(showHelpTopic("xyz", false, true, nullptr, nullptr, recordReport));
    const std::string longName(300, 'p');
    EXPECT_FALSE(showHelpTopic(longName.c_str(), false, true, nullptr, nullptr, recordReport));
    EXPECT_EQ(reported, (std::vector<std::string>{"Could not find any help on \"xyz\"",
                                                   "Could not find any help on \"" + longName + "\""}));
    EXPECT_TRUE(helpWindows().empty());
}

// Shows plot, int and plot again. The third request reuses the first window, yet the history grows
// to plot, int, plot.
TEST_F(HelpLookupTest, AnOpenTopicIsBroughtForwardAndStillRecorded) {
    ASSERT_TRUE(showHelpTopic("plot", false, true, nullptr, nullptr, recordReport));
    ASSERT_TRUE(showHelpTopic("int", false, true, nullptr, nullptr, recordReport));
    ASSERT_EQ(helpWindows().size(), 2u);
    KWorksheetWindow* plot = dynamic_cast<KWorksheetWindow*>(registry.find("plot", KWindowRegistry::kModeHelpTopic));
    ASSERT_NE(plot, nullptr);
    // True again: bringing an open window forward counts as showing the topic.
    EXPECT_TRUE(showHelpTopic("plot", false, true, nullptr, nullptr, recordReport));
    EXPECT_EQ(helpWindows().size(), 2u) << "not loaded again";
    EXPECT_EQ(registry.find("plot", KWindowRegistry::kModeHelpTopic), plot);
    EXPECT_STREQ(HelpHistory::current(*manager().history()), "plot");
    // One step back gives "int", which proves that the repeated visit was added after it and did
    // not merely move back to the first "plot".
    EXPECT_STREQ(HelpHistory::back(*manager().history()), "int");
}

TEST_F(HelpLookupTest, BrowseCommandsWithNothingToBrowseBeep) {
    const int beeps = gui::test::beepCount();
    showNextHelpTopic(true);
    showPreviousHelpTopic(true);
    showParentHelpTopic(true);
    helpHistoryBack();
    helpHistoryForward();
    // Five commands, one beep for each. No help page has been shown, so there is neither a
    // neighbour nor a parent nor a history entry to go to.
    EXPECT_EQ(gui::test::beepCount() - beeps, 5);
    EXPECT_TRUE(helpWindows().empty());
}

TEST_F(HelpLookupTest, HelpPageLinksShowTheirTopicInPlace) {
    // This opens the choice page, whose window the link then reuses.
    showHelpTopic("plo", false, true, nullptr, nullptr, recordReport);
    ASSERT_EQ(helpWindows().size(), 1u);
    KWorksheetWindow* choice = helpWindows()[0];
    // A link asks the program's document host, as the running program's help pages do.
    KWorksheetApp app;
    KDocumentHost host(app);
    choice->document()->setHost(&host);
    EXPECT_TRUE(choice->commands().hyperlinks().showLinkedHelpTopic("plotsetup", true));
    ASSERT_EQ(helpWindows().size(), 1u);
    EXPECT_STREQ(choice->document()->title(), "plotsetup");
    // The same window is now registered under the topic it shows, so a later request for
    // "plotsetup" finds it.
    EXPECT_EQ(registry.find("plotsetup", KWindowRegistry::kModeHelpTopic), choice);
}

// ---- sections ----------------------------------------------------------------------------------

SectionElement* section(const char* heading) {
    // The first paragraph holds the heading that a section is looked up by; the empty second one
    // gives it a body to hide. The caller's tree takes the section over when it is inserted.
    auto* s = new SectionElement();
    auto* p = new ParagraphElement(0, nullptr);
    p->insertChild(new TextElement(-1, heading, int(std::strlen(heading))), nullptr, kInsertAfter);
    s->insertChild(p, nullptr, kInsertAfter);
    s->insertChild(new ParagraphElement(0, nullptr), nullptr, kInsertAfter);
    return s;
}

TEST(HelpSections, ExpandSectionByName) {
    // This test has no fixture, so it starts the library itself.
    tovu_start();
    struct Row {
        const char* name;
        const char* section;
        std::vector<bool> expanded;   // of "Calling Sequence", "Examples", "See Also"
    };
    // Without a name every section opens. "usage" opens the first section whatever its heading is,
    // here "Calling Sequence". Any other name must equal the heading, case included: "Examples"
    // opens the second section and closes the rest, while "examples" matches none and leaves all
    // three closed.
    const Row rows[] = {
        {"no name", nullptr, {true, true, true}},
        {"usage is the first", "usage", {true, false, false}},
        {"exact heading", "Examples", {false, true, false}},
        {"case differs", "examples", {false, false, false}},
    };
    for (const Row& row : rows) {
        auto* root = new SectionElement();
        const char* headings[] = {"Calling Sequence", "Examples", "See Also"};
        std::vector<SectionElement*> sections;
        for (const char* h : headings) {
            sections.push_back(section(h));
            root->insertChild(sections.back(), nullptr, kInsertAfter);
        }
        WorksheetDocument document("Kelvo Library Help page", root);
        // Named rows start expanded (so a collapse shows), the others collapsed.
        const bool startExpanded = row.section && std::string(row.section) != "usage";
        for (SectionElement* s : sections) {
            if (startExpanded) s->expand(false);
            else s->collapse(false);
            // Checks the starting state, since a section already in its final state would let the
            // row pass without any work done.
            ASSERT_EQ(s->isCollapsed(), !startExpanded) << row.name;
        }
        expandSection(&document, row.section, false);
        for (std::size_t i = 0; i < sections.size(); ++i)
            EXPECT_EQ(!sections[i]->isCollapsed(), row.expanded[i]) << row.name << " " << headings[i];
    }
}

// ---- saving a page -----------------------------------------------------------------------------

class FailingDocument : public WorksheetDocument {
public:
    FailingDocument() : WorksheetDocument(nullptr) {}
    // Writes the beginning of a worksheet and then answers false, so the save fails with output
    // already begun and has to clean up after it.
    bool writeWorksheet(KWorksheetWriter& writer, ElementPosition*, const KViewOptions*, bool) override {
        writer.writeRaw("{VERSION 2 2");
        return false;
    }
};

// Saves one page and looks it up in three ways: by its name, by an alias and by a word of its
// text.
TEST_F(HelpManagerTest, SavedPageIsFoundByNameAliasAndWordAndLeavesNoTemporaryFile) {
    const std::string lib = root_ + "/saved";
    // The database is made without topics, so whatever is found below comes from the save.
    const std::string db = makeDatabase(lib, {});
    stream(seq({nm("setpath"), str(lib)}));
    auto document = worksheetOf({"x := 1;"});
    auto* p = new ParagraphElement(0, nullptr);
    p->insertChild(new TextElement(-1, "Zebras graze", 12), nullptr, kInsertAfter);
    document->root()->insertChild(p, nullptr, kInsertBefore);
    // The last argument holds two aliases separated by a space; the second is looked up below,
    // which shows that the string was split.
    EXPECT_TRUE(saveHelpPage(document.get(), db.c_str(), "animals", nullptr, "fauna creatures"));
    OwnedArea area(0, "check");
    // Asked for after the save, because the page has to be found through the manager's own set.
    HelpFileSet* set = *manager().helpFiles();
    ASSERT_NE(set, nullptr);
    EXPECT_NE(hdb_search_topic(set, area.get(), "animals"), nullptr);
    HdbTopicResult* alias = hdb_search_topic(set, area.get(), "creatures");
    ASSERT_NE(alias, nullptr);
    EXPECT_STREQ(alias->name, "animals");
    WordScanner* s = wordscanner_create(area.get(), 0);
    // The page says "Zebras" and the search "zebras": the word search does not depend on case.
    wordscanner_add_text(s, "zebras");
    HdbTopicResult* byWord = hdb_word_search(set, area.get(), wordscanner_finish(s));
    ASSERT_NE(byWord, nullptr);
    EXPECT_STREQ(byWord->name, "animals");
    EXPECT_TRUE(fs::is_empty(root_ + "/tmp")) << "the temporary file is gone";
}

// Covers two ways for a save to fail: the database refuses the page, or the document cannot be
// written. Both answer false with a box.
TEST_F(HelpManagerTest, RefusedOrFailedSavesAnswerFalseAndLeaveNoTemporaryFile) {
    const std::string lib = root_ + "/prod";
    fs::create_directories(lib);
    const std::string db = lib + "/kelvo.hdb";
    // The 0 makes this a production file, which accepts new topics but does not let an existing
    // one be replaced.
    ASSERT_EQ(hdb_create(db.c_str(), 0, nullptr, recordReport), 1);
    auto document = worksheetOf({"y;"});
    // The first save of "fixed" adds a new topic and succeeds; repeating it below would be an
    // update.
    EXPECT_TRUE(saveHelpPage(document.get(), db.c_str(), "fixed", nullptr, ""));
    boxes.clear();
    EXPECT_FALSE(saveHelpPage(document.get(), db.c_str(), "fixed", nullptr, "")) << "a production file refuses";
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes.front().find("cannot update topic in production help file"), std::string::npos) << boxes.front();
    EXPECT_EQ(boxes.front()[0], 'D') << "upper-cased first character";
    boxes.clear();
    FailingDocument failing;
    EXPECT_FALSE(saveHelpPage(&failing, db.c_str(), "other", nullptr, ""));
    // The whole list is compared, so a failed write must give one box only, without a second one
    // from the database.
    EXPECT_EQ(boxes, std::vector<std::string>{"Could not save the worksheet"});
    // Checked once at the end, so it covers the refused save as well as the failed one.
    EXPECT_TRUE(fs::is_empty(root_ + "/tmp")) << "no temporary file after a failed write";
}

// ---- the context-help word ---------------------------------------------------------------------

TEST_F(HelpManagerTest, ContextWordOfTextRunsAndOfTheWindowsQuery) {
    struct Row {
        const char* text;
        int offset;
        const char* word;
    };
    // An offset behind a word takes the word to its left: 3 in "abc def" gives "abc", and 7, the
    // end of "abc+def", gives "def". In "a:=b" offset 2 lies inside the operator and falls back to
    // "a"; in "b:=a" offset 3 stands right before "a" and takes that.
    const Row rows[] = {{"abc def", 3, "abc"}, {"abc+def", 3, "abc"}, {"abc+def", 7, "def"}, {"a:=b", 2, "a"}, {"b:=a", 3, "a"}};
    for (const Row& row : rows) {
        TextElement run(-1, row.text, int(std::strlen(row.text)));
        KString word;
        run.helpWordAt(word, row.offset);
        EXPECT_STREQ(word.text(), row.word) << row.text;
    }
    // The window's query and the menu rules' topic give the word at the caret.
    auto document = std::make_unique<WorksheetDocument>(nullptr);
    auto* root = new SectionElement();
    auto* p = new ParagraphElement(0, nullptr);
    auto* run = new TextElement(-1, "abc def", 7);
    p->insertChild(run, nullptr, kInsertAfter);
    root->insertChild(p, nullptr, kInsertAfter);
    document->setRoot(root);
    reopen(std::move(document));
    // Placed after the reopening, since the caret belongs to the window that shows the new
    // document. Offset 1 is inside "abc".
    window->caret()->setPosition(run, 1);
    KString word;
    EXPECT_EQ(window->commands().query(CommandId::QueryWordAtCaret, &word), 1);
    EXPECT_STREQ(word.text(), "abc");
    KWorksheetMenuWindow rules;
    rules.attach(window);
    EXPECT_EQ(rules.contextTopic(), "abc");
    // The Help menu names the word and enables its item.
    menu_rules_doubles::FrameDouble frame;
    // The double stands in for the main frame, so the menu rules reach the worksheet window
    // through it and no real menu bar is needed.
    frame.window = &rules;
    KMenuRules menuRules(frame);
    menuRules.updateMenu(frame.popup(1400));
    EXPECT_EQ(frame.popup(1400)->getItemText(1408).str(), "H~elp on \"abc\"");
    EXPECT_TRUE(frame.popup(1400)->isItemEnabled(1408));
}

// ---- the introduction on the first start -------------------------------------------------------

TEST_F(HelpManagerTest, IntroductionShowsOnceAndClearsTheMarker) {
    makeDatabase(helpDirectory, {"introduction"});
    KAppOptionsHost host;
    Config config;
    const char* words[] = {"wkelvo"};
    KOptions options(1, words, host, config);
    // The global options are swapped for local ones during the test. They have to be put back
    // before the end, or the pointer would outlive the object it names.
    KOptions* saved = theOptions;
    theOptions = &options;
    // The marker -1 asks for the introduction; showing it sets the marker to 0, and the second
    // call then does nothing.
    options.lastRevisionStartup = -1;
    showHelpIntroductionOnce();
    EXPECT_EQ(options.lastRevisionStartup, 0);
    ASSERT_EQ(helpWindows().size(), 1u);
    EXPECT_STREQ(helpWindows()[0]->document()->title(), "introduction");
    // Closed first, so that a window found after the second call could only be a new one.
    closeHelpWindows();
    showHelpIntroductionOnce();
    EXPECT_TRUE(helpWindows().empty()) << "shown once";
    theOptions = saved;
}

}  // namespace

namespace {

// The print footer's copyright line: the topic's database's text, at most 255 characters.
TEST_F(HelpManagerTest, CopyrightOfATopicsDatabase) {
    const std::string path = helpDirectory + "/kelvo.hdb";
    // Longer than the limit of 255, so the comparison below shows the cut: 300 characters go in
    // and the first 255 come back.
    const std::string copyright(300, 'c');
    ASSERT_EQ(hdb_create(path.c_str(), 1, copyright.c_str(), recordReport), 1);
    const std::string page = pageOf("x");
    ASSERT_EQ(hdb_insert_topic(path.c_str(), "t", page.size(), page.c_str(), nullptr, nullptr, nullptr, nullptr, 0,
                               recordReport),
              1);
    // The text comes back as an array that the caller has to free.
    std::unique_ptr<char[]> text(manager().copyrightOf("t"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text.get()), copyright.substr(0, 255));
    // Without a topic there is no database to ask, and the answer is null.
    EXPECT_EQ(manager().copyrightOf(nullptr), nullptr);
}

}  // namespace

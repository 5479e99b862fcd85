// The program's help pages (the database the build made, kwshelp/kelvo.hdb) through the help
// manager on the offscreen platform: the "?", "??" and "???" queries as a worksheet input hands
// them over, the final-s and last-part rules, every alias of the page sources, and the links
// into a page's section followed from a shown page.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/KDocumentHost.h"
#include "app/KTransferHooks.h"
#include "app/KMainFrame.h"
#include "app/KWindowFrameCalls.h"
#include "app/KWorksheetApp.h"
#include "app/KHelpPages.h"
#include "app/help/KHelpManager.h"
#include "document/elements/text/HyperlinkElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/elements/WorksheetFragment.h"
#include "document/exec/PlaceholderElement.h"
#include "document/exec/WorksheetDocument.h"
#include "document/tree/EditAction.h"
#include "document/tree/ViewCaret.h"
#include "help/hhistory.h"
#include "help/hwords.h"
#include "platform/gui/Clipboard.h"
#include "tests/app/help/help_fixture.h"
#include "tests/support/build_paths.h"
#include "tools/helpbuild/helpbuild.h"

namespace {

using namespace help_test;

const std::string kDatabase = std::string(build_paths::binary_dir()) + "/kwshelp/kelvo.hdb";
const std::string kSources = std::string(build_paths::source_dir()) + "/help/topics";

// The top-level sections of a page, each with whether it is open.
struct SectionSeen {
    std::string heading;
    bool open;
    bool operator==(const SectionSeen& o) const { return heading == o.heading && open == o.open; }
};

std::ostream& operator<<(std::ostream& out, const SectionSeen& s) {
    return out << s.heading << (s.open ? "+" : "-");
}

std::vector<SectionSeen> sectionsOf(KWorksheetWindow* w) {
    std::vector<SectionSeen> seen;
    Element* root = w->document()->root();
    for (Element* c = root->firstChild(); c; c = root->nextChild(c))
        if (auto* s = dynamic_cast<SectionElement*>(c)) seen.push_back({s->headingText(), !s->isCollapsed()});
    return seen;
}

// The first help-topic link of the element's tree to the topic and section.
HyperlinkElement* linkTo(Element* element, const std::string& topic, const std::string& section) {
    if (auto* link = dynamic_cast<HyperlinkElement*>(element))
        return link->linkKind() == LinkTarget::KIND_HELP_TOPIC && link->target() == topic && link->bookmark() == section
                   ? link
                   : nullptr;
    for (Element* c = element->firstChild(); c; c = element->nextChild(c))
        if (HyperlinkElement* found = linkTo(c, topic, section)) return found;
    return nullptr;
}

// Every input's text under the element, in document order, each followed by a blank.
std::string inputsIn(Element* element) {
    if (auto* input = dynamic_cast<InputTextElement*>(element)) return std::string(input->text()) + " ";
    std::string out;
    for (int i = 0; element && i < element->childCount(); ++i) out += inputsIn(element->childAt(i));
    return out;
}

class HelpPagesLookupTest : public HelpManagerTest {
protected:
    void SetUp() override {
        HelpManagerTest::SetUp();
        ASSERT_TRUE(fs::exists(kDatabase)) << kDatabase;
        fs::copy_file(kDatabase, helpDirectory + "/kelvo.hdb");
        reported.clear();
    }
    // The query as a worksheet input hands it to the help manager; the one help window then
    // shown (none when there are several or none).
    KWorksheetWindow* ask(const std::string& query) {
        closeHelpWindows();
        const char* section = nullptr;
        const char* topic = help_query_normalise(query.c_str(), &section);
        showHelpTopic(topic, false, true, section, nullptr, recordReport);
        const std::vector<KWorksheetWindow*> windows = helpWindows();
        return windows.size() == 1 ? windows[0] : nullptr;
    }
    static std::vector<SectionSeen> allOpen(std::vector<std::string> headings) {
        std::vector<SectionSeen> seen;
        for (const std::string& h : headings) seen.push_back({h, true});
        return seen;
    }
    // The program's document host, which a followed link asks to show its topic.
    KWorksheetApp app_;
    KDocumentHost host_{app_};
};

TEST_F(HelpPagesLookupTest, QueriesShowTheirPageWithTheSectionsTheyAskFor) {
    const std::vector<std::string> procedure = {"usage", "synopsis", "examples", "seealso"};
    struct Row {
        const char* query;
        const char* title;
        std::vector<SectionSeen> sections;
    };
    const Row rows[] = {
        {"?int", "int", allOpen(procedure)},
        {"??int", "int", {{"usage", true}, {"synopsis", false}, {"examples", false}, {"seealso", false}}},
        {"???int", "int", {{"usage", false}, {"synopsis", false}, {"examples", true}, {"seealso", false}}},
        {"?ints", "int", allOpen(procedure)},
        {"?integral", "int", allOpen(procedure)},
        {"?determinant;", "det", allOpen(procedure)},
        {"?plot[options]", "plot,options", {}},
        {"??plot,options", "plot,options", {}},
        {"?", "help", allOpen(procedure)},
        {"?:=", "assignment", {}},
    };
    for (const Row& row : rows) {
        KWorksheetWindow* w = ask(row.query);
        ASSERT_NE(w, nullptr) << row.query;
        EXPECT_STREQ(w->document()->title(), row.title) << row.query;
        if (!row.sections.empty()) { EXPECT_EQ(sectionsOf(w), row.sections) << row.query; }
    }
    EXPECT_TRUE(reported.empty()) << reported.front();
    EXPECT_TRUE(boxes.empty());
}

TEST_F(HelpPagesLookupTest, ALastPartOffersEveryTopicThatEndsInIt) {
    KWorksheetWindow* choice = ask("?options");
    ASSERT_NE(choice, nullptr);
    std::vector<std::string> offered = linkLabels(choice);
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, (std::vector<std::string>{"plot,options", "plot3d,options"}));
    EXPECT_EQ(HelpHistory::current(*manager().history()), nullptr) << "a choice is not a visit";
    // A link of the choice page shows its topic in place, through the program's document host.
    choice->document()->setHost(&host_);
    EXPECT_TRUE(choice->commands().hyperlinks().showLinkedHelpTopic("plot3d,options", true));
    ASSERT_EQ(helpWindows().size(), 1u);
    EXPECT_STREQ(choice->document()->title(), "plot3d,options");
}

TEST_F(HelpPagesLookupTest, EveryAliasOfTheSourcesShowsItsTopic) {
    HelpBuilder sources;
    ASSERT_TRUE(sources.addSourceFolder(kSources));
    int aliases = 0;
    for (const HelpSource& s : sources.sources())
        for (const std::string& alias : s.aliases) {
            closeHelpWindows();
            EXPECT_TRUE(showHelpTopic(alias.c_str(), false, true, nullptr, nullptr, recordReport)) << alias;
            const std::vector<KWorksheetWindow*> windows = helpWindows();
            ASSERT_EQ(windows.size(), 1u) << alias;
            EXPECT_STREQ(windows[0]->document()->title(), s.topic.c_str()) << alias;
            ++aliases;
        }
    EXPECT_GT(aliases, 50);
    EXPECT_TRUE(reported.empty()) << reported.front();
}

// Copy Examples on every page with examples: the clipboard holds that page's examples, in order,
// as inputs and as Kelvo text, and pasted into a worksheet they become its inputs.  These are
// the inputs the build ran (it refuses a page whose example errs unless marked as erring).
TEST_F(HelpPagesLookupTest, CopyExamplesCopiesEveryPagesExamples) {
    HelpBuilder sources;
    ASSERT_TRUE(sources.addSourceFolder(kSources));
    int pages = 0;
    for (const HelpSource& s : sources.sources()) {
        std::string expected;
        bool hasSection = false;
        for (const HelpSourceSection& section : s.sections) {
            if (section.heading != "examples") continue;
            hasSection = true;
            for (const HelpSourceBlock& b : section.blocks)
                if (b.kind == HelpSourceBlock::Example) expected += b.input + " ";
        }
        if (!hasSection) continue;
        SCOPED_TRACE(s.topic);
        ++pages;
        closeHelpWindows();
        ASSERT_TRUE(showHelpTopic(s.topic.c_str(), false, true, nullptr, nullptr, recordReport));
        const std::vector<KWorksheetWindow*> windows = helpWindows();
        ASSERT_EQ(windows.size(), 1u);
        ASSERT_TRUE(windows[0]->executeAction(EditAction::CopyExamples));
        std::unique_ptr<WorksheetFragment> fragment = transferFragment(WorksheetFragment::SOURCE_CLIPBOARD);
        ASSERT_NE(fragment, nullptr);
        std::string copied;
        for (int r = 0; r < fragment->rowCount(); ++r)
            for (int i = 0; i < fragment->rowLength(r); ++i)
                copied += inputsIn(fragment->elementAt(r, i));
        EXPECT_EQ(copied, expected);
        // As Kelvo text each input is a line of its own behind the prompt (the tools' pages show
        // command lines, not inputs).
        if (!expected.empty()) {
            EXPECT_NE(Clipboard::pasteString().str().find("> "), std::string::npos);
        }

        auto sheet = std::make_unique<WorksheetDocument>(nullptr);
        auto* top = new SectionElement();
        top->insertChild(new PlaceholderElement(), nullptr, kInsertAfter);
        sheet->setRoot(top);
        reopen(std::move(sheet));
        window->caret()->setPosition(window->document()->root()->firstChild(), 0);
        ASSERT_TRUE(window->executeAction(EditAction::Paste));
        EXPECT_EQ(inputsIn(window->document()->root()), expected);
    }
    EXPECT_GT(pages, 50);
    EXPECT_TRUE(reported.empty()) << reported.front();
}

// A link into a section, followed from the page that holds it as a click on a help page follows
// (in place): the target shows with that section open and the caret at its heading, whether the
// target is loaded anew or already open with the section closed ("??" left only "usage" open).
TEST_F(HelpPagesLookupTest, ALinkIntoASectionOpensThatSection) {
    struct Row {
        const char* name;
        const char* from;      // the page that holds the link
        const char* topic;     // the link's target and section
        const char* section;
        const char* openFirst;   // a query shown before, in a window of its own, or null
    };
    const Row rows[] = {
        {"loaded anew", "worksheet,hyperlinks", "int", "examples", nullptr},
        {"loaded anew, a page's usage", "HelpGuide", "solve", "usage", nullptr},
        {"already open with the section closed", "HelpGuide", "plot", "examples", "??plot"},
    };
    for (const Row& row : rows) {
        closeHelpWindows();
        KWorksheetWindow* target = nullptr;
        if (row.openFirst) {
            const char* section = nullptr;
            const char* topic = help_query_normalise(row.openFirst, &section);
            ASSERT_TRUE(showHelpTopic(topic, false, true, section, nullptr, recordReport)) << row.name;
            ASSERT_EQ(helpWindows().size(), 1u) << row.name;
            target = helpWindows()[0];
            const std::vector<SectionSeen> seen = sectionsOf(target);
            ASSERT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const SectionSeen& s) {
                return s.heading == row.section && !s.open;
            })) << row.name;
        }
        ASSERT_TRUE(showHelpTopic(row.from, false, true, nullptr, nullptr, recordReport)) << row.name;
        KWorksheetWindow* from = dynamic_cast<KWorksheetWindow*>(registry.find(row.from, KWindowRegistry::kModeHelpTopic));
        ASSERT_NE(from, nullptr) << row.name;
        KWindowFrameCalls::setActiveWindow(from);
        // A link asks the program's document host to show its topic, as the running program's
        // windows do.
        from->document()->setHost(&host_);
        HyperlinkElement* link = linkTo(from->document()->root(), row.topic, row.section);
        ASSERT_NE(link, nullptr) << row.name << ": the page has no such link";
        link->follow(false, from->document(), from->elementWindow(), ElementPoint{});

        KWorksheetWindow* shown = dynamic_cast<KWorksheetWindow*>(registry.find(row.topic, KWindowRegistry::kModeHelpTopic));
        ASSERT_NE(shown, nullptr) << row.name;
        if (target) { EXPECT_EQ(shown, target) << row.name << ": the open window is brought forward"; }
        else EXPECT_EQ(shown, from) << row.name << ": a help page's link shows its topic in place";
        bool open = false;
        for (const SectionSeen& s : sectionsOf(shown))
            if (s.heading == row.section) open = s.open;
        EXPECT_TRUE(open) << row.name;
        Element* at = shown->caret() ? shown->caret()->element() : nullptr;
        auto* heading = at ? dynamic_cast<ParagraphElement*>(at->parent()) : nullptr;
        ASSERT_NE(heading, nullptr) << row.name;
        EXPECT_STREQ(heading->bookmark.text(), row.section) << row.name << ": the caret stands at the heading";
        EXPECT_TRUE(boxes.empty()) << row.name << ": " << boxes.front();
    }
    EXPECT_TRUE(reported.empty()) << reported.front();
}

}  // namespace

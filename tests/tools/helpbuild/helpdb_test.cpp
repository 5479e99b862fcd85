// The help database the build makes (kwshelp/kelvo.hdb of the build folder), opened in this
// process as the program opens it: the topics the program asks for, every page read back as a
// worksheet with its links leading somewhere, parents, browser places, the copyright line and
// the index page.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "document/elements/text/HyperlinkElement.h"
#include "document/exec/ExecutionGroup.h"
#include "document/elements/text/SectionElement.h"
#include "document/exec/WorksheetDocument.h"
#include "document/exec/WorksheetFile.h"
#include "document/records/KWorksheetReader.h"
#include "document/styles/KViewOptions.h"
#include "document/tree/ElementPosition.h"
#include "help/hdb.h"
#include "help/hwords.h"
#include "tests/support/build_paths.h"
#include "tools/helpbuild/helpbuild.h"
#include "tovu/scan.h"
#include "tovu/storage.h"

namespace {

const std::string kDatabase = std::string(build_paths::binary_dir()) + "/kwshelp/kelvo.hdb";

struct LinkSeen {
    std::string topic, section;
};

struct PageSeen {
    bool read = false;
    std::vector<std::string> headings;   // the top-level sections
    std::vector<LinkSeen> links;
};

void collectLinks(Element* element, std::vector<LinkSeen>& links) {
    if (auto* link = dynamic_cast<HyperlinkElement*>(element)) {
        if (link->linkKind() == LinkTarget::KIND_HELP_TOPIC) links.push_back({link->target(), link->bookmark()});
        return;
    }
    for (Element* c = element->firstChild(); c; c = element->nextChild(c)) collectLinks(c, links);
}

void keepPage(void* user, std::size_t, const char*, std::size_t length, const char* page, int) {
    static_cast<std::string*>(user)->assign(page, length);
}

class HelpDatabaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        helpbuild_start();
    }
    void SetUp() override {
        const char* paths[] = {kDatabase.c_str(), nullptr};
        set = hdb_open_all(paths, [](const char* m) { ADD_FAILURE() << m; });
        ASSERT_NE(set, nullptr);
        ASSERT_EQ(hdb_set_file_count(set), 1) << kDatabase;
    }
    void TearDown() override {
        if (set) hdb_close_all(set);
    }

    std::vector<std::string> matches(const char* name) {
        std::vector<std::string> found;
        for (HdbTopicResult* r = hdb_search_topic(set, area.get(), name); r; r = r->next) found.push_back(r->name);
        return found;
    }
    // The names of the name index that are topics (the others are aliases, which a search
    // answers with their topic).
    std::vector<std::string> allTopics() {
        std::vector<std::string> topics;
        for (HdbTopicEntry* e = hdb_browse_prefix(set, area.get(), nullptr, 0, 100000); e; e = e->next) {
            const std::vector<std::string> found = matches(e->name);
            if (std::find(found.begin(), found.end(), e->name) != found.end()) topics.push_back(e->name);
        }
        return topics;
    }
    PageSeen readPage(const std::string& topic) {
        PageSeen seen;
        std::string text;
        if (!hdb_load_page(set, topic.c_str(), keepPage, &text)) return seen;
        KWorksheetReader reader;
        std::unique_ptr<WorksheetDocument> document;
        std::unique_ptr<ElementPosition> mark;
        std::unique_ptr<KViewOptions> options;
        if (!reader.openMemory(text) || !readWorksheet(reader, nullptr, document, mark, options, true)) return seen;
        seen.read = document != nullptr;
        if (!seen.read) return seen;
        Element* root = document->root();
        for (Element* c = root->firstChild(); c; c = root->nextChild(c))
            if (auto* s = dynamic_cast<SectionElement*>(c)) seen.headings.push_back(s->headingText());
        collectLinks(root, seen.links);
        mark.reset();
        return seen;
    }

    HelpFileSet* set = nullptr;
    OwnedArea area{0, "HelpDatabaseTest"};
};

TEST_F(HelpDatabaseTest, TheTopicsTheProgramAsksForAreFoundOnce) {
    for (const char* name : {"introduction", "HelpGuide", "newuser", "updates", "updates,R5", "help", "index",
                             "procedure"}) {
        const std::vector<std::string> found = matches(name);
        ASSERT_EQ(found.size(), 1u) << name;
        EXPECT_EQ(found[0], name);
    }
}

TEST_F(HelpDatabaseTest, EverySpecialQueryFindsItsTopicOnce) {
    const struct {
        const char* query;
        const char* topic;
    } rows[] = {{"?", "help"},        {"?;", ";"},        {"?::", "procedure,paramtype"}, {"?`", "symbol"},
                {"?'", "uneval"},     {"?\"", "string"},  {"?,", "comma"},                {"?:=", "assignment"},
                {"?%", "ditto"},      {"?$", "dollar"},   {"?^", "arithop"}};
    for (const auto& row : rows) {
        const char* topic = help_query_normalise(row.query, nullptr);
        ASSERT_STREQ(topic, row.topic) << row.query;
        const std::vector<std::string> found = matches(topic);
        ASSERT_EQ(found.size(), 1u) << row.query;
        EXPECT_EQ(found[0], row.topic) << row.query;
    }
}

TEST_F(HelpDatabaseTest, EveryPageReadsAndEveryLinkLeadsToATopicAndItsSection) {
    const std::vector<std::string> topics = allTopics();
    ASSERT_GT(topics.size(), 20u);
    const std::set<std::string> names(topics.begin(), topics.end());
    std::map<std::string, PageSeen> pages;
    for (const std::string& t : topics) {
        pages[t] = readPage(t);
        EXPECT_TRUE(pages[t].read) << t << " does not read as a worksheet";
    }
    for (const auto& [topic, page] : pages)
        for (const LinkSeen& link : page.links) {
            ASSERT_TRUE(names.count(link.topic)) << topic << " links to " << link.topic;
            if (link.section.empty()) continue;
            const auto& headings = pages[link.topic].headings;
            EXPECT_NE(std::find(headings.begin(), headings.end(), link.section), headings.end())
                << topic << " links to section " << link.section << " of " << link.topic;
        }
}

TEST_F(HelpDatabaseTest, EveryTopicHasAParentTopicAndABrowserPlace) {
    const std::vector<std::string> topics = allTopics();
    const std::set<std::string> names(topics.begin(), topics.end());
    std::set<std::string> groups;
    for (const std::string& t : topics) {
        const char* parent = hdb_parent_topic(set, area.get(), t.c_str());
        ASSERT_NE(parent, nullptr) << t;
        EXPECT_TRUE(names.count(parent)) << t << " has the parent " << parent;
        char location[1024];
        ASSERT_NE(hdb_browser_location(set, t.c_str(), location, sizeof location), nullptr) << t;
        const std::string path = location;
        ASSERT_NE(path.find('/'), std::string::npos) << t << " sits at " << path;
        groups.insert(path.substr(0, path.find('/')));
    }
    // The browser's empty path lists the top-level groups, and nothing else.
    std::set<std::string> listed;
    for (HdbBrowserEntry* e = hdb_list_browser(set, area.get(), ""); e; e = e->next) {
        EXPECT_EQ(e->kind, HDB_BROWSER_INNER) << e->part;
        listed.insert(e->part);
    }
    EXPECT_EQ(listed, groups);
    for (const char* group : {"Getting Started", "Help", "Language", "Procedures", "Tools"})
        EXPECT_TRUE(listed.count(group)) << group;
}

TEST_F(HelpDatabaseTest, TheCopyrightIsTheProjectsLine) {
    char buffer[256];
    ASSERT_NE(hdb_get_copyright(set, "introduction", buffer, sizeof buffer), nullptr);
    EXPECT_STREQ(buffer, kHelpCopyright);
}

TEST_F(HelpDatabaseTest, TheIndexLinksEveryTopicWhoseParentIsTheIndex) {
    std::set<std::string> children;
    for (const std::string& t : allTopics())
        if (t != "index" && std::string(hdb_parent_topic(set, area.get(), t.c_str())) == "index") children.insert(t);
    ASSERT_TRUE(children.count("introduction"));
    EXPECT_FALSE(children.count("newuser,computing"));
    const PageSeen index = readPage("index");
    ASSERT_TRUE(index.read);
    std::vector<std::string> linked;
    for (const LinkSeen& l : index.links) linked.push_back(l.topic);
    EXPECT_EQ(std::set<std::string>(linked.begin(), linked.end()), children);
    EXPECT_EQ(linked.size(), children.size()) << "a topic linked twice";
}

}  // namespace

// ---- the pages by area ---------------------------------------------------------------------

namespace {

std::vector<std::string> searchWords(HelpFileSet* set, StorageArea* area, const char* query) {
    WordScanner* scanner = wordscanner_create(area, 0);
    wordscanner_add_text(scanner, query);
    std::vector<std::string> found;
    for (HdbTopicResult* r = hdb_word_search(set, area, wordscanner_finish(scanner)); r; r = r->next)
        found.push_back(r->name);
    return found;
}

int examplesBelow(Element* element) {
    if (dynamic_cast<ExecutionGroup*>(element)) return 1;
    int n = 0;
    for (Element* c = element->firstChild(); c; c = element->nextChild(c)) n += examplesBelow(c);
    return n;
}

}  // namespace

// Procedure pages open with "usage" (what "??" expands) and show at least one example in
// "examples" (what "???" expands).
TEST_F(HelpDatabaseTest, EveryProcedurePageHasUsageFirstAndExamples) {
    int procedurePages = 0;
    for (const std::string& t : allTopics()) {
        char location[1024];
        if (!hdb_browser_location(set, t.c_str(), location, sizeof location)) continue;
        if (std::string(location).rfind("Procedures/", 0) != 0) continue;
        ++procedurePages;
        std::string text;
        ASSERT_TRUE(hdb_load_page(set, t.c_str(), keepPage, &text)) << t;
        KWorksheetReader reader;
        std::unique_ptr<WorksheetDocument> document;
        std::unique_ptr<ElementPosition> mark;
        std::unique_ptr<KViewOptions> options;
        ASSERT_TRUE(reader.openMemory(text) && readWorksheet(reader, nullptr, document, mark, options, true)) << t;
        Element* root = document->root();
        auto* first = dynamic_cast<SectionElement*>(root->firstChild());
        ASSERT_NE(first, nullptr) << t;
        EXPECT_EQ(first->headingText(), "usage") << t;
        int examples = 0;
        for (Element* c = root->firstChild(); c; c = root->nextChild(c))
            if (auto* s = dynamic_cast<SectionElement*>(c); s && s->headingText() == "examples") examples = examplesBelow(s);
        EXPECT_GE(examples, 1) << t;
    }
    EXPECT_GT(procedurePages, 40);
}

// What a user types finds the page: another name, a plural, the last part of a name.
TEST_F(HelpDatabaseTest, NamesAliasesAndPartsFindTheirTopics) {
    const struct {
        const char* query;
        std::vector<std::string> topics;   // all of them among the matches
    } rows[] = {{"ints", {"int"}},
                {"integrate", {"int"}},
                {"determinant", {"det"}},
                {"taylor", {"series"}},
                {"lcm", {"gcd"}},
                {"sin", {"trig"}},
                {"options", {"plot,options", "plot3d,options"}},
                {"tour", {"newuser"}},
                {":=", {"assignment"}}};
    for (const auto& row : rows) {
        const std::vector<std::string> found = matches(row.query);
        for (const std::string& t : row.topics)
            EXPECT_NE(std::find(found.begin(), found.end(), t), found.end()) << row.query << " does not find " << t;
    }
    // Every alias of every source finds its topic.
    HelpBuilder sources;
    ASSERT_TRUE(sources.addSourceFolder(std::string(build_paths::source_dir()) + "/help/topics"));
    for (const HelpSource& s : sources.sources())
        for (const std::string& alias : s.aliases) {
            const std::vector<std::string> found = matches(alias.c_str());
            EXPECT_NE(std::find(found.begin(), found.end(), s.topic), found.end()) << alias << " does not find " << s.topic;
        }
}

// Full-text search: the words a user searches for rank the page that answers first.
TEST_F(HelpDatabaseTest, FullTextSearchRanksThePageThatAnswersFirst) {
    const struct {
        const char* query;
        const char* first;
    } rows[] = {{"integral", "int"},
                {"derivative", "diff"},
                {"factor polynomial", "factor"},
                {"determinant", "det"},
                {"collapse section", "worksheet,sections"},
                {"archive", "arcman"},
                {"syntax check", "vetlin"},
                // A new user's words for the four tasks of the introduction's walk.
                {"integrate a function", "int"},
                {"draw a graph of a function", "plot"},
                {"save worksheet as html", "worksheet,export"},
                {"check a source file", "vetlin"}};
    for (const auto& row : rows) {
        const std::vector<std::string> found = searchWords(set, area.get(), row.query);
        ASSERT_FALSE(found.empty()) << row.query;
        EXPECT_EQ(found[0], row.first) << row.query;
    }
}

// Help on Context and "?" on any reserved word of the language find a page ("options" offers the
// plot options pages, the two topics ending in it).
TEST_F(HelpDatabaseTest, EveryReservedWordFindsAPage) {
    for (const char* word : lang_keywords) EXPECT_FALSE(matches(word).empty()) << word << " finds no page";
}

// A new user's walk: from the introduction, one link leads to integrating, plotting, saving a
// worksheet as HTML pages and checking a source file.
TEST_F(HelpDatabaseTest, TheIntroductionLinksTheFourFirstTasks) {
    const PageSeen introduction = readPage("introduction");
    ASSERT_TRUE(introduction.read);
    std::set<std::string> linked;
    for (const LinkSeen& l : introduction.links) linked.insert(l.topic);
    for (const char* task : {"int", "plot", "worksheet,export", "vetlin"})
        EXPECT_TRUE(linked.count(task)) << task << " is not linked from the introduction";
}

// The kernel's table of built-in procedures (kernel_find_builtin and kernel_find_lazy_builtin)
// by the names users call, and the procedure pages, match both ways.  Left out: the worksheet's
// own requests (ContextMenu and its commands, Spreadsheet/eval, context/init and
// context/init/help, the smart-plot exchange SMARTPLOT2D, SMARTPLOT3D, EDITSMARTPLOT,
// APPENDPLOT, APPENDPLOTS), the operators !, $, union, intersect and minus (language pages),
// and the package names numtheory/phi and numtheory/divisors, listed as the names with() gives.
TEST_F(HelpDatabaseTest, TheKernelsProceduresAndTheProcedurePagesMatch) {
    const std::vector<std::string> table = {
        "expand", "normal", "numer", "denom", "factor", "simplify", "diff", "int", "series", "taylor", "limit",
        "solve", "fsolve", "subs", "eval", "evalf", "evalb", "seq", "sum", "product", "add", "mul", "nops", "op",
        "lhs", "rhs", "coeff", "degree", "gcd", "lcm", "igcd", "iquo", "irem", "mod", "ifactor", "isprime",
        "binomial", "factorial", "min", "max", "sin", "cos", "tan", "sec", "csc", "cot", "arcsin", "arccos",
        "arctan", "sinh", "cosh", "tanh", "arcsinh", "arccosh", "arctanh", "exp", "ln", "log", "log10", "sqrt",
        "abs", "GAMMA", "Zeta", "floor", "ceil", "round", "trunc", "frac", "signum", "Re", "Im", "conjugate",
        "argument", "ilcm", "nextprime", "prevprime", "ithprime", "phi", "divisors", "rem", "quo", "collect",
        "combine", "sort", "convert", "map", "select", "remove", "zip", "subsop", "cat", "unassign", "anames",
        "with", "matrix", "array", "vector", "transpose", "det", "inverse", "rank", "linsolve", "eigenvalues",
        "plot", "plot3d", "animate", "animate3d", "smartplot", "smartplot3d", "print", "lprint", "interface",
        "readlib", "help", "INTERFACE_HELP", "ERROR", "D", "member", "modp", "parse", "printf", "substring", "type",
        "value", "dsolve", "evalm", "implicitdiff", "has", "charpoly", "eigenvectors", "isolve", "nullspace",
        "rsolve"};
    std::set<std::string> pagesOfTable;
    for (const std::string& name : table) {
        const std::vector<std::string> found = matches(name.c_str());
        ASSERT_EQ(found.size(), 1u) << name << " has no page of its own";
        pagesOfTable.insert(found[0]);
    }
    // Every page in the browser's Procedures group is the page of some procedure of the table.
    for (const std::string& t : allTopics()) {
        char location[1024];
        if (!hdb_browser_location(set, t.c_str(), location, sizeof location)) continue;
        if (std::string(location).rfind("Procedures/", 0) != 0) continue;
        EXPECT_TRUE(pagesOfTable.count(t)) << t << " is no procedure of the kernel";
    }
}

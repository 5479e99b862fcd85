// The build tool's refusals, each from a small set of page sources built in this process with
// the real kernel: the message names the source and line, and no database is written.  And the
// sources that do build: an example marked as erring on purpose, the index page, the outputs
// stored below an example.
#include "tools/helpbuild/helpbuild.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "help/hdb.h"
#include "tests/support/build_paths.h"
#include "tests/support/named_rows.h"
#include "tovu/parse_driver.h"
#include "tovu/storage.h"

namespace {

using kelvo_test::PrintTo;

// The pointers are borrowed, so the text behind them must outlive the test run; the cases below
// point into string constants at namespace scope for that reason.
struct Source {
    const char* name;
    const char* text;
};

// A page that every set may link to.
constexpr Source kTarget{"target.txt",
                         "topic: target\ndescription: the target\nbrowser: T/target\n\n# usage\n\n    target(x)\n"};

// The name becomes the suffix of the generated test's name, so it must be unique here and hold
// just letters, digits and underscores.
struct RefusalCase {
    const char* name;
    std::vector<Source> sources;
    const char* message;   // the whole refusal, "<source>:<line>: <what>" or its start
};

class HelpBuildRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// mkdtemp writes the chosen name into the pattern itself, which is why that is a local array and
// not a pointer to a literal. An empty result means the folder could not be made; callers test for
// it with empty().
std::string temporaryFolder() {
    char pattern[] = "/tmp/helpbuild_test_XXXXXX";
    const char* made = ::mkdtemp(pattern);
    return made ? made : "";
}

// A stat that fails for some other reason, such as an unreadable parent folder, counts as absent
// too.
bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string page(const char* topic, const char* body) {
    return std::string("topic: ") + topic + "\ndescription: a page\nbrowser: T/" + topic + "\n\n" + body;
}

TEST_P(HelpBuildRefusalTest, RefusesNamingTheSourceAndLineAndWritesNothing) {
    const RefusalCase& c = GetParam();
    const std::string folder = temporaryFolder();
    ASSERT_FALSE(folder.empty());
    const std::string database = folder + "/kelvo.hdb";
    HelpBuilder builder;
    builder.kernelLibrary = build_paths::target_file("platform_kernel");
    // This limit ends the endless loop of the example_loops case, and its value is part of that
    // case's expected message, so the two change together.
    builder.exampleSeconds = 2;
    for (const Source& s : c.sources) builder.addSourceText(s.name, s.text);
    // A source may be refused as soon as it is added or later, during the build. The build is
    // tried when adding reported nothing, and must then fail itself.
    if (builder.errors().empty()) {
        EXPECT_FALSE(builder.build(database));
    }
    ASSERT_FALSE(builder.errors().empty());
    // Searching backwards from position 0 can match at the very start alone, so this is a prefix
    // test. It lets example_errs leave out the kernel's own wording after "gives an error: ".
    EXPECT_EQ(builder.errors()[0].rfind(c.message, 0), 0u) << builder.errors()[0];
    // Neither the database nor its working files may remain. The folder is then empty, which rmdir
    // needs to remove it.
    EXPECT_FALSE(exists(database));
    EXPECT_FALSE(exists(database + ".part"));
    EXPECT_FALSE(exists(database + ".part-journal"));
    ::rmdir(folder.c_str());
}

// One character past the limit of 80. It must stay above kLongPage, since objects in one file are
// initialised in the order of their definitions.
const std::string kLongDescription(81, 'd');
const std::string kLongPage = "topic: long\ndescription: " + kLongDescription + "\nbrowser: T/long\n\ntext\n";
const std::string kTwice = page("target", "again\n");
const std::string kBrokenLink = page("a", "See [[nosuch]] for more.\n");
const std::string kMissingSection = page("a", "text\n\nSee [[the examples|target#examples]].\n");
const std::string kErring = page("a", "# examples\n\n> 1 + 1;\n> 1/0;\n");
const std::string kLooping = page("a", "# examples\n\n> do od;\n");
const std::string kNotNormalised = page("plot[options]", "text\n");
// The bytes e4 b8 ad are the UTF-8 form of U+4E2D, as the message prints it. The blank after \xad
// also ends the escape; a hexadecimal digit there would be read as part of it.
const std::string kOutsideCp1252 = page("a", "text\n\nThe character \xe4\xb8\xad has no place.\n");
// Written out in full, as are the alias sources below, because page() has no place for other
// headers. The faulty header's line is the one expected: 2 here, 3 for the aliases.
const std::string kUnknownHeader = "topic: a\ncolour: red\n\ntext\n";
const std::string kAliasIsTopic = "topic: a\ndescription: d\naliases: x target\nbrowser: T/a\n\ntext\n";
const std::string kAliasTwiceA = "topic: a\ndescription: d\naliases: same\nbrowser: T/a\n\ntext\n";
const std::string kAliasTwiceB = "topic: b\ndescription: d\naliases: same\nbrowser: T/b\n\ntext\n";
// "sub" is also the last part of the topic "target,sub" from kSubTopic, and that overlap is what
// gets refused.
const std::string kAliasHidesPart = "topic: a\ndescription: d\naliases: sub\nbrowser: T/a\n\ntext\n";
const std::string kSubTopic = page("target,sub", "text\n");

// Where two sources clash, their order matters: in topic_twice and alias_twice the refusal names
// the source added second and mentions the first.
INSTANTIATE_TEST_SUITE_P(
    Sources, HelpBuildRefusalTest,
    ::testing::Values(
        RefusalCase{"broken_link", {kTarget, {"a.txt", kBrokenLink.c_str()}},
                    "a.txt:5: link to \"nosuch\", which is no topic"},
        RefusalCase{"missing_section", {kTarget, {"a.txt", kMissingSection.c_str()}},
                    "a.txt:7: link to section \"examples\" of \"target\", which has none"},
        RefusalCase{"description_of_81", {{"long.txt", kLongPage.c_str()}},
                    "long.txt:2: description of 81 characters (at most 80)"},
        RefusalCase{"example_errs", {{"a.txt", kErring.c_str()}}, "a.txt:8: example gives an error: "},
        RefusalCase{"example_loops", {{"a.txt", kLooping.c_str()}}, "a.txt:7: example runs longer than 2 seconds"},
        RefusalCase{"topic_twice", {kTarget, {"b.txt", kTwice.c_str()}},
                    "b.txt:1: topic \"target\" comes twice (also in target.txt)"},
        RefusalCase{"not_normalised", {{"a.txt", kNotNormalised.c_str()}},
                    "a.txt:1: topic \"plot[options]\" is not as normalisation leaves it (\"plot,options\")"},
        RefusalCase{"outside_cp1252", {{"a.txt", kOutsideCp1252.c_str()}},
                    "a.txt:7: character U+4E2D is outside code page 1252"},
        RefusalCase{"unknown_header", {{"a.txt", kUnknownHeader.c_str()}}, "a.txt:2: unknown header \"colour\""},
        RefusalCase{"alias_is_a_topic", {kTarget, {"a.txt", kAliasIsTopic.c_str()}},
                    "a.txt:3: alias \"target\" is the topic of target.txt"},
        RefusalCase{"alias_twice", {{"a.txt", kAliasTwiceA.c_str()}, {"b.txt", kAliasTwiceB.c_str()}},
                    "b.txt:3: alias \"same\" is also an alias in a.txt"},
        RefusalCase{"alias_hides_a_part", {kTarget, {"s.txt", kSubTopic.c_str()}, {"a.txt", kAliasHidesPart.c_str()}},
                    "a.txt:3: alias \"sub\" hides the topics that end in \",sub\""}),
    [](const auto& info) { return std::string(info.param.name); });

// The pages that build: an example that errs on purpose keeps its error output; a sub-topic's
// parent comes from the comma rule; the index links the topics under it; accented letters of
// code page 1252 are stored as its bytes.
TEST(HelpBuildTest, BuildsPagesWithAnErringExampleMarkedAndTheIndex) {
    const std::string folder = temporaryFolder();
    ASSERT_FALSE(folder.empty());
    const std::string database = folder + "/kelvo.hdb";
    // The three prompts differ: ">!" is run and expected to err, ">" is run normally, and ">~" is
    // kept without being run. That gives the count of 2 examples below.
    const std::string top = page("top", "Caf\xc3\xa9 text, see [[top,sub#usage]].\n\n# examples\n\n>! 1/0;\n> 2 + 3;\n"
                                        ">~ plot(sin(x), x = 0 .. 1);\n");
    const std::string sub = page("top,sub", "# usage\n\n    top(x)\n");
    HelpBuilder builder;
    builder.kernelLibrary = build_paths::target_file("platform_kernel");
    builder.addSourceText("top.txt", top);
    builder.addSourceText("sub.txt", sub);
    ASSERT_TRUE(builder.build(database)) << (builder.errors().empty() ? "" : builder.errors()[0]);
    // Two sources give three pages, because the build adds the index page itself, after the
    // others.
    ASSERT_EQ(builder.pages().size(), 3u);
    const HelpPage& first = builder.pages()[0];
    EXPECT_EQ(first.topic, "top");
    EXPECT_EQ(first.parent, "index");
    EXPECT_EQ(first.examples, 2) << "the example marked not to run is not run";
    // The record writer breaks long lines anywhere, inside quoted texts too.
    std::string unbroken = first.text;
    unbroken.erase(std::remove(unbroken.begin(), unbroken.end(), '\n'), unbroken.end());
    // The letter arrives as UTF-8 c3 a9 and is the single byte E9 in code page 1252, which is 351
    // in octal. The doubled backslash looks for the escape as written in the record, not for the
    // byte.
    EXPECT_NE(unbroken.find("Caf\\351"), std::string::npos) << "stored as code page 1252 (the octal escape of the record)";
    EXPECT_NE(unbroken.find("division by zero"), std::string::npos) << "the error is kept below its example";
    EXPECT_EQ(builder.pages()[1].parent, "top");
    EXPECT_EQ(builder.pages()[2].topic, "index");
    // The closing quote belongs to the search: without it, "top,sub" would match as well and the
    // check would prove nothing about "top".
    EXPECT_NE(builder.pages()[2].text.find("\"top\""), std::string::npos);
    EXPECT_EQ(builder.pages()[2].text.find("\"top,sub\""), std::string::npos) << "a sub-topic is not on the index";

    // The list of paths ends with a null pointer.
    const char* paths[] = {database.c_str(), nullptr};
    HelpFileSet* set = hdb_open_all(paths, nullptr);
    ASSERT_NE(set, nullptr);
    OwnedArea area(0, "HelpBuildTest");
    HdbTopicResult* found = hdb_search_topic(set, area.get(), "top,sub");
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->name, "top,sub");
    hdb_close_all(set);
    EXPECT_FALSE(exists(database + ".part"));
    EXPECT_FALSE(exists(database + "-journal"));
    ::unlink(database.c_str());
    ::rmdir(folder.c_str());
}

// A second build over an existing database replaces it whole; a failing one leaves it.
TEST(HelpBuildTest, AFailedBuildLeavesTheOldDatabase) {
    const std::string folder = temporaryFolder();
    const std::string database = folder + "/kelvo.hdb";
    {
        HelpBuilder builder;
        // No kernel library is set in this test, as neither page holds an example to run.
        builder.addSourceText("a.txt", page("a", "text\n"));
        ASSERT_TRUE(builder.build(database));
    }
    struct stat before;
    ASSERT_EQ(::stat(database.c_str(), &before), 0);
    {
        HelpBuilder builder;
        builder.addSourceText("a.txt", page("a", "See [[nosuch]].\n"));
        EXPECT_FALSE(builder.build(database));
    }
    struct stat after;
    ASSERT_EQ(::stat(database.c_str(), &after), 0);
    // The times would show a file rewritten in place, and the inode number one replaced by a new
    // file under the same name. Nanoseconds are compared too, since both builds can fall within
    // one second.
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_ino, before.st_ino);
    ::unlink(database.c_str());
    ::rmdir(folder.c_str());
}

}  // namespace

// Every example of every page source parses as statements of the language, those kept without
// output (plots) included; the help queries ("?int") are the worksheet's, not statements.
TEST(HelpBuildTest, EveryExampleOfThePagesParses) {
    HelpBuilder builder;
    ASSERT_TRUE(builder.addSourceFolder(std::string(build_paths::source_dir()) + "/help/topics"));
    int examples = 0;
    for (const HelpSource& s : builder.sources()) {
        // Blocks sit both in the lead, before the first section, and in the sections, so the same
        // check is applied to each list. Failures do not stop the loop, and one run reports all
        // the examples that do not parse.
        auto check = [&](const std::vector<HelpSourceBlock>& blocks) {
            for (const HelpSourceBlock& b : blocks) {
                if (b.kind != HelpSourceBlock::Example || b.input.rfind("?", 0) == 0) continue;
                ++examples;
                EXPECT_NE(parse_text(b.input.c_str()), nullptr) << s.file << ":" << b.line << ": " << b.input;
            }
        };
        check(s.lead);
        for (const HelpSourceSection& section : s.sections) check(section.blocks);
    }
    // Without this, a folder that yields no examples would pass with nothing checked.
    EXPECT_GT(examples, 0);
}

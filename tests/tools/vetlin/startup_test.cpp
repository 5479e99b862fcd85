// Tests of the checker's start-up: the options of the command line and of the start-up file,
// the usage text, the library directory, the routine name and the small helpers.
#include "tools/vetlin/startup.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/tools/vetlin/vetlin_fixture.h"
#include "tools/vetlin/input.h"
#include "tools/vetlin/run.h"

namespace vetlin_test {
namespace {

// Runs the start-up with chosen arguments and leaves the resulting settings in the global vl for
// the test to inspect. The scratch folder is a member, so it lasts for the whole test, and the
// files that the tests write and then name in options use relative paths.
class StartupTest : public RunFixture {
protected:
    // The environment belongs to the process, so a KELVO set by one row would reach later tests.
    // GoogleTest calls TearDown even when an ASSERT has left the test early, which makes this the
    // reliable place to unset it.
    void TearDown() override {
        ::unsetenv("KELVO");
        RunFixture::TearDown();
    }
    // Runs the start-up over the arguments (the program name first); the exit status when it
    // ends the run, 0 when it succeeds, 1 when it fails without ending it.
    int start(std::vector<const char*> args) {
        args.insert(args.begin(), "vetlin");
        // When startup_run ends the run, the assignment inside the lambda never happens and
        // status_ keeps its old value. That is why the next line looks at the exit status first
        // and reads status_ only when that is negative, meaning that the call returned normally.
        int status = exit_status([&] { status_ = startup_run(int(args.size()), args.data()); });
        return status >= 0 ? status : status_ ? 0 : 1;
    }
    ScratchFolder folder_;
    bool status_ = false;
};

// One start-up with its surroundings: arguments, start-up file and environment. The check takes no
// parameters because it reads the global vl, so it must run before the next row resets it.
struct OptionRow {
    const char* name;
    std::vector<const char*> args;
    const char* startupFile;   // contents of VETLIN.INI, or null for none
    const char* kelvo;         // KELVO, or null when unset
    std::function<void()> check;
};

TEST_F(StartupTest, OptionsSetTheRunSettings) {
    const OptionRow rows[] = {
        {"defaults", {}, nullptr, nullptr, [] {
             // With KELVO unset the built-in directory applies. With KELVO set to /opt/k, "/lib"
             // is added to it, giving /opt/k/lib. A directory given by -b is used exactly as
             // written and wins over KELVO.
             EXPECT_EQ(vl.libraryDirectory, "/kelvov2/lib/lib");
             EXPECT_EQ(vl.infoLevel, 2);
             EXPECT_EQ(vl.fileName, "stdin");
             EXPECT_FALSE(vl.syntaxOnly || vl.noLogo || vl.crossReference || vl.allPackages);
             for (int n = 0; n < VL_ERRORS; ++n) EXPECT_FALSE(vl.turnedOff[n] || vl.forced[n]);
         }},
        {"KELVO", {}, nullptr, "/opt/k", [] { EXPECT_EQ(vl.libraryDirectory, "/opt/k/lib"); }},
        {"-b as given", {"-b", "/my/lib"}, nullptr, "/opt/k", [] { EXPECT_EQ(vl.libraryDirectory, "/my/lib"); }},
        {"-i 9 gives 4", {"-i", "9"}, nullptr, nullptr, [] { EXPECT_EQ(vl.infoLevel, 4); }},
        {"-i3 in one word", {"-i3"}, nullptr, nullptr, [] { EXPECT_EQ(vl.infoLevel, 3); }},
        {"a huge level is 4", {"-i", "99999999999999999999"}, nullptr, nullptr, [] { EXPECT_EQ(vl.infoLevel, 4); }},
        {"-S -i 3 keeps 0", {"-S", "-i", "3"}, nullptr, nullptr, [] {
             // Syntax-only mode holds the info level at 0 in either order: a later -i 3 cannot
             // raise it, and a later -S brings a level of 3 back down.
             EXPECT_EQ(vl.infoLevel, 0);
             EXPECT_TRUE(vl.syntaxOnly);
         }},
        {"-i 3 -S gives 0", {"-i", "3", "-S"}, nullptr, nullptr, [] { EXPECT_EQ(vl.infoLevel, 0); }},
        {"-t 5 -t 5 leaves 5", {"-t", "5", "-t", "5"}, nullptr, nullptr, [] {
             // Each -t flips both flags of its error. The first -t 5 makes turnedOff and forced
             // true, and the second makes both false again, as if the option had not been given.
             EXPECT_FALSE(vl.turnedOff[5]);
             EXPECT_FALSE(vl.forced[5]);
         }},
        {"-t 5 turns 5 off and forces it", {"-t", "5"}, nullptr, nullptr, [] {
             EXPECT_TRUE(vl.turnedOff[5]);
             EXPECT_TRUE(vl.forced[5]);
         }},
        {"-S -t 7 reports only 7, always", {"-S", "-t", "7"}, nullptr, nullptr, [] {
             for (int n = 0; n < VL_ERRORS; ++n) {
                 // -S turns all errors off but forces none. The -t 7 that follows flips both flags
                 // of error 7, so it alone ends up on, and forced as well.
                 EXPECT_EQ(vl.turnedOff[n], n != 7) << n;
                 EXPECT_EQ(vl.forced[n], n == 7) << n;
             }
         }},
        {"flags", {"-glnpqsx"}, nullptr, nullptr, [] {
             // Options without an argument can share one word behind a single dash. The conditions
             // are joined, so a failure here does not tell which flag was missing.
             EXPECT_TRUE(vl.suppressLibraryWarnings && vl.impliedDo && vl.allPackages && vl.noLogo &&
                         vl.skipStartupFile && vl.crossReference);
         }},
        {"the start-up file overrides", {"-i", "3"}, "-i 1\n-x", nullptr, [] {
             // The start-up file is applied after the command line, so its -i 1 replaces the -i 3
             // given there.
             EXPECT_EQ(vl.infoLevel, 1);
             EXPECT_TRUE(vl.crossReference);
         }},
        {"-s skips the start-up file", {"-s", "-i", "3"}, "-i 1", nullptr, [] { EXPECT_EQ(vl.infoLevel, 3); }},
        {"the start-up file names the file", {}, "-q f.m", nullptr, [] {
             EXPECT_EQ(vl.fileName, "f.m");
             EXPECT_EQ(input_slot(), 0);
             EXPECT_NE(input_current(), vl.in);
         }},
        {"both name a file", {"g.m"}, "f.m", nullptr, [] {
             // Both files are opened, the one from the command line first. The slot is therefore 1
             // instead of the 0 seen with a single file, and the name kept is that of the last
             // one, f.m.
             EXPECT_EQ(vl.fileName, "f.m");
             EXPECT_EQ(input_slot(), 1);
         }},
        {"the file's name object", {"./src/plot/axes"}, nullptr, nullptr, [] {
             // The path is reduced to the routine name, while the name object keeps the spelling
             // given on the command line.
             EXPECT_EQ(vl.path, "plot/axes");
             EXPECT_STREQ(vl_name_text(vl.fileNameObject), "./src/plot/axes");
         }},
        {"a database that opens", {"-d", "procs.db"}, nullptr, nullptr, [] { EXPECT_TRUE(vl.databaseLoaded); }},
        {"-a and -o open their files", {"-a", "append.db", "-o", "out.txt"}, nullptr, nullptr, [] {
             EXPECT_NE(vl.appendDatabase, nullptr);
             EXPECT_EQ(vl.report, vl.reportFile);
             // Needed besides the comparison above, which would also hold if both pointers were
             // null.
             EXPECT_NE(vl.report, nullptr);
         }},
    };
    // The files named by the rows must exist before the loop. Each temporary stream closes at the
    // end of its statement, so the text is on disk by then. The folder src/plot is created first
    // because an ofstream does not make missing directories.
    std::ofstream("f.m") << "f := 1;\n";
    std::ofstream("g.m") << "g := 1;\n";
    std::ofstream("procs.db") << "f 1 1 0 f.m\n";
    std::filesystem::create_directories("src/plot");
    std::ofstream("src/plot/axes") << "\n";
    for (const OptionRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The settings live in one global, so each row begins a new run. Without this, flags such
        // as syntaxOnly would carry over into the rows after it.
        vl_begin_run(in_, out_, err_);
        vl_make_constants();
        // Clears what an earlier row may have left. Removing a file that does not exist is not an
        // error, so the first row needs no special case.
        std::filesystem::remove("VETLIN.INI");
        if (row.startupFile != nullptr) std::ofstream("VETLIN.INI") << row.startupFile;
        if (row.kelvo != nullptr) ::setenv("KELVO", row.kelvo, 1);
        else ::unsetenv("KELVO");
        // An ASSERT rather than an EXPECT, since the check would otherwise read the settings of a
        // start-up that did not finish.
        ASSERT_EQ(start(row.args), 0) << errors();
        row.check();
    }
}

// Each misuse is named on a line of its own before the usage text.
TEST_F(StartupTest, MisuseGivesTheUsageText) {
    const std::string level = "vetlin: the info level must be a number from 0 to 4, not ";
    // A number too large for a long is refused here because 31 is a hard limit, whereas for -i the
    // same digits are accepted and lowered to 4. Empty text, letters and a minus sign are refused
    // as not being numbers.
    const std::string error = "vetlin: the error number must be a number from 0 to 31, not ";
    const struct {
        std::vector<const char*> args;
        std::string problem;
    } rows[] = {
        {{"-i", "x"}, level + "\"x\"\n"},
        {{"-i", ""}, level + "\"\"\n"},
        {{"-t", "32"}, error + "\"32\"\n"},
        {{"-t", "99999999999999999999"}, error + "\"99999999999999999999\"\n"},
        {{"-t", "-1"}, error + "\"-1\"\n"},
        {{"-z"}, "vetlin: unknown option -z\n"},
        {{"-o"}, "vetlin: option -o needs an argument\n"},
        {{"-i"}, "vetlin: option -i needs an argument\n"},
        {{"a.m", "b.m"}, "vetlin: one file at a time, and the options before it\n"},
        {{"-:"}, "vetlin: unknown option -:\n"},
    };
    for (const auto& row : rows) {
        vl_begin_run(in_, out_, err_);
        vl_make_constants();
        std::FILE* err = std::tmpfile();
        // Each row gets an error stream of its own, so the comparison sees the text of that row
        // only. It is put in place after vl_begin_run, which is handed err_ and could otherwise
        // undo it.
        vl.err = err;
        EXPECT_EQ(start(row.args), 127) << row.args[0];
        EXPECT_EQ(slurp(err), row.problem + startup_usage_text) << row.args[0];
        std::fclose(err);
    }
    EXPECT_EQ(output(), "");
}

// The misuse tests compare with the constant itself, so they would accept any change to it. This
// is the test that pins the wording and the column layout.
TEST_F(StartupTest, UsageTextIsExact) {
    EXPECT_STREQ(startup_usage_text,
                 "Usage: vetlin [options] [files]\n"
                 "Options:\n"
                 "-i level        info level (0 to 3)\n"
                 "-l              suppress library source type warnings\n"
                 "-q              suppress Kelvo logo\n"
                 "-s              do not read Vetlin startup file\n"
                 "-S              check syntax only\n"
                 "-x              display cross reference information\n"
                 "-a database     append proc definitions to database\n"
                 "-b library      use the library in the specified directory\n"
                 "-d database     use the specified library database\n"
                 "-t error        turn off the specified error number\n"
                 "-o outfile      redirect output to specified file\n");
}

TEST_F(StartupTest, FilesThatCannotBeOpened) {
    // A directory is a case of its own: on Linux, fopen for reading succeeds on one and only the
    // read fails, so testing for a null stream is not enough to reject it.
    std::filesystem::create_directory("dir");
    struct Row {
        std::vector<const char*> args;
        const char* message;
    } rows[] = {
        {{"nofile.m"}, "vetlin: cannot read nofile.m\n"},
        {{"dir"}, "vetlin: cannot read dir\n"},
        {{"-d", "nofile.db"}, "vetlin: cannot read nofile.db\n"},
        {{"-d", "dir"}, "vetlin: cannot read dir\n"},
        {{"-o", "missing/out"}, "vetlin: cannot write to missing/out\n"},
        {{"-a", "missing/db"}, "vetlin: cannot append to missing/db\n"},
    };
    for (const Row& row : rows) {
        vl_begin_run(in_, out_, err_);
        vl_make_constants();
        std::FILE* err = std::tmpfile();
        vl.err = err;
        // A file that cannot be opened makes the start-up fail with a one-line message. It gives 1
        // and no usage text, unlike a misused option, which gives 127.
        EXPECT_EQ(start(row.args), 1) << row.message;
        EXPECT_EQ(slurp(err), row.message);
        std::fclose(err);
    }
}

TEST_F(StartupTest, StartupFileWithBadOptions) {
    // The command line is empty here, so the bad option can come only from the file. It gets the
    // same message, usage text and status as it would on the command line.
    std::ofstream("VETLIN.INI") << "-i x\n";
    std::FILE* err = std::tmpfile();
    vl.err = err;
    EXPECT_EQ(start({}), 127);
    EXPECT_EQ(slurp(err), "vetlin: the info level must be a number from 0 to 4, not \"x\"\n" + std::string(startup_usage_text));
    std::fclose(err);
}

TEST_F(StartupTest, StartupFileOfTooManyWordsIsRefused) {
    {
        // The inner block closes the stream before the start-up reads the file; otherwise some
        // words could still be in its buffer. The option -q is valid and may be repeated, so the
        // number of words, 132 against a limit of 131, is the only thing to refuse.
        std::ofstream ini("VETLIN.INI");
        for (int i = 0; i < 132; ++i) ini << "-q ";
    }
    std::FILE* err = std::tmpfile();
    vl.err = err;
    EXPECT_EQ(start({}), 1);
    EXPECT_EQ(slurp(err), "vetlin: more than 131 words in VETLIN.INI\n");
    std::fclose(err);
}

// The program name given by the caller becomes the first word, so 131 words from the file make a
// list of 132. One more makes the function return false with the first 131 kept. Of a word of 600
// characters 511 are kept and the other 89 are dropped, not turned into a second word.
TEST(StartupWordsTest, WordsOfTheStartupFile) {
    struct Row {
        const char* name;
        std::string text;
        bool stopAtNewline;
        std::vector<std::string> words;
        bool fits;
    } rows[] = {
        {"empty", "", false, {"prog"}, true},
        {"blanks, tabs and lines", "  -q\t-i 3\n\n-x  \n", false, {"prog", "-q", "-i", "3", "-x"}, true},
        {"stop at the newline", "-q -s\n-x", true, {"prog", "-q", "-s"}, true},
        {"a long word keeps 511 characters", std::string(600, 'w') + " next", false,
         {"prog", std::string(511, 'w'), "next"}, true},
        {"131 words", [] { std::string s; for (int i = 0; i < 131; ++i) s += "a "; return s; }(), false,
         std::vector<std::string>(132, "a"), true},
        {"132 words", [] { std::string s; for (int i = 0; i < 132; ++i) s += "a "; return s; }(), false,
         std::vector<std::string>(132, "a"), false},
    };
    // The fill constructor made every element "a", so the program name is put in afterwards. The
    // indices depend on the position of the two rows: a row inserted above them means changing
    // these numbers.
    rows[4].words[0] = rows[5].words[0] = "prog";
    for (const Row& row : rows) {
        std::FILE* f = std::tmpfile();
        std::fwrite(row.text.data(), 1, row.text.size(), f);
        std::rewind(f);
        std::vector<std::string> words;
        EXPECT_EQ(startup_read_words(f, row.stopAtNewline, "prog", words), row.fits) << row.name;
        EXPECT_EQ(words, row.words) << row.name;
        std::fclose(f);
    }
}

// The path is edited in place. A leading "./", the library directory, the first "src/" and a
// leading slash are dropped. So "./a/src/b/src/c" becomes "a/b/src/c" with its second src kept,
// and "/kelvov2/lib/lib/src/foo" becomes "foo". With an empty library name only the slash goes
// from "/kelvov2/lib/lib/x".
TEST(StartupRoutineNameTest, WorkedOutFromThePath) {
    struct Row {
        const char* path;
        const char* library;
        const char* routine;
    } rows[] = {
        {"./src/plot/axes", "/kelvov2/lib/lib", "plot/axes"},
        {"lib/src/foo", "/kelvov2/lib/lib", "lib/foo"},
        {"", "/kelvov2/lib/lib", ""},
        {"/kelvov2/lib/lib/src/foo", "/kelvov2/lib/lib", "foo"},
        {"/kelvov2/lib/lib/plot/axes", "/kelvov2/lib/lib", "plot/axes"},
        {"/kelvov2/lib/lib/x", "", "kelvov2/lib/lib/x"},
        {"src/sin", "/l", "sin"},
        {"./a/src/b/src/c", "/l", "a/b/src/c"},
        {"/abs/name", "/l", "abs/name"},
    };
    for (const Row& row : rows) {
        std::string path = row.path;
        startup_routine_name(path, row.library);
        EXPECT_EQ(path, row.routine) << row.path;
    }
    // Shows that a long path is not cut off: all 5000 characters after the prefix survive.
    std::string longPath = "./src/" + std::string(5000, 'p');
    startup_routine_name(longPath, "/l");
    EXPECT_EQ(longPath, std::string(5000, 'p'));
}

// startup_unsigned gives -1 for anything but digits, which callers can tell from every valid
// number, and LONG_MAX instead of overflowing. startup_find gives the index of the first match, so
// "ca" in "abcabc" is 2, and -1 when there is none. Removing 10 characters from a text of 4
// empties it.
TEST(StartupHelpersTest, UnsignedFindAndRemovePrefix) {
    EXPECT_EQ(startup_unsigned(""), -1);
    EXPECT_EQ(startup_unsigned("12"), 12);
    EXPECT_EQ(startup_unsigned("007"), 7);
    EXPECT_EQ(startup_unsigned("1a"), -1);
    EXPECT_EQ(startup_unsigned("-1"), -1);
    EXPECT_EQ(startup_unsigned("99999999999999999999"), LONG_MAX);
    EXPECT_EQ(startup_find("abcabc", "ca"), 2);
    EXPECT_EQ(startup_find("abc", ""), 0);
    EXPECT_EQ(startup_find("abc", "x"), -1);
    std::string text = "abcdef";
    startup_remove_prefix(text, 2);
    EXPECT_EQ(text, "cdef");
    startup_remove_prefix(text, 10);
    EXPECT_EQ(text, "");
}

using StartupSequenceTest = RunFixture;

// Appending returns the sequence, which may have moved, so its result must be stored back. Popping
// shortens it in place and returns the last operand.
TEST_F(StartupSequenceTest, PopAndAppend) {
    VObj stack = store_sequence(5, DAG_EXPSEQ);
    stack = startup_append(stack, vl.one);
    stack = startup_append(stack, vl.ten);
    EXPECT_EQ(startup_pop(stack), vl.ten);
    stack = startup_append(stack, vl.zero);
    EXPECT_EQ(startup_pop(stack), vl.zero);
    EXPECT_EQ(startup_pop(stack), vl.one);
    // The length counts the header word, so 1 means empty. A further pop changes nothing fatal: it
    // returns vl.null and prints a message in the report.
    EXPECT_EQ(vl_length(stack), 1);
    EXPECT_EQ(startup_pop(stack), vl.null);
    EXPECT_EQ(output(), "Trying to pop an empty stack\n");
}

}  // namespace
}  // namespace vetlin_test

// The command line: kernel options and the program's own, the connection descriptors, the
// kernel's start arguments and the worksheets to open.
#include "options/KOptions.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>

#include "kernel_link/KL_PipeServer.h"
#include "kernel_link/kl_paths.h"
#include "options_fixture.h"
#include "tests/support/named_rows.h"

namespace {

using Words = std::vector<std::string>;

// Copies the list into strings and checks along the way that a null pointer follows the last word,
// as in the argv of a C program.
Words wordsOf(const KL_ArgList& list) {
    Words words;
    for (int i = 0; i < list.count(); ++i) words.emplace_back(list.word(i));
    EXPECT_EQ(list.words()[list.count()], nullptr);
    return words;
}

// Makes one string, such as "a.kws | b.kws", so that a failed comparison prints both lists in
// readable form. An empty list gives an empty string.
std::string joined(const Words& words) {
    std::string text;
    for (const std::string& w : words) text += (text.empty() ? "" : " | ") + w;
    return text;
}

using kelvo_test::PrintTo;

struct CommandLineRow {
    const char* name;
    const char* ini;            // the ini file's text
    Words words;                // program name first
    Words kernelArgs;
    Words otherArgs;            // empty: the same as `words`
    // These are the numbers the options object holds. The table shows their sources: -km p gives
    // sharing 1 and a word starting with a gives 2, -kd l gives link kind 3 and r gives 6, and -kp
    // gives user-interface mode 1 while -km q gives 2.
    int kernelSharing, linkKind, kernelUiMode, showSplash;
    Words worksheets;
    const char* serverCommand;  // nullptr: the default kernel server
    const char* host;           // nullptr: no network descriptor
    int port;
};


class CommandLineTest : public OptionsFixture, public ::testing::WithParamInterface<CommandLineRow> {};

TEST_P(CommandLineTest, GivesItsSettings) {
    const CommandLineRow& r = GetParam();
    // The ini file has to be there before the options object is made, because several rows expect
    // its values in the kernel's arguments.
    writeIni(r.ini);
    std::vector<const char*> argv;
    // The pointers refer to the strings of the test parameter, which lives longer than this test
    // body, so nothing has to be copied.
    for (const std::string& w : r.words) argv.push_back(w.c_str());
    auto o = make(argv);
    EXPECT_EQ(joined(wordsOf(o->kernelArgs)), joined(r.kernelArgs));
    EXPECT_EQ(joined(wordsOf(o->otherArgs)), joined(r.otherArgs.empty() ? r.words : r.otherArgs));
    EXPECT_EQ(o->kernelSharing, r.kernelSharing);
    EXPECT_EQ(o->linkKind, r.linkKind);
    EXPECT_EQ(o->kernelUiMode, r.kernelUiMode);
    EXPECT_EQ(o->showSplash, r.showSplash);
    EXPECT_EQ(joined(o->commandLineWorksheets()), joined(r.worksheets));

    // The pipe descriptor is expected in each row, also where the link kind is another one or a
    // network host is given. The ASSERT lines guard the dereferences that follow them.
    ASSERT_NE(o->pipeServerInfo, nullptr);
    EXPECT_EQ(o->pipeServerInfo->linkType, KL_LINK_SERVER);
    EXPECT_EQ(o->pipeServerInfo->transport, KL_TRANSPORT_PIPES);
    ASSERT_TRUE(o->pipeServerInfo->serverCommand.has_value());
    EXPECT_EQ(*o->pipeServerInfo->serverCommand, r.serverCommand ? r.serverCommand : kl_kernel_server_path());
    if (r.host == nullptr) {
        EXPECT_EQ(o->networkInfo, nullptr);
    } else {
        ASSERT_NE(o->networkInfo, nullptr);
        EXPECT_EQ(o->networkInfo->transport, KL_TRANSPORT_NETWORK);
        EXPECT_FALSE(o->networkInfo->serverCommand.has_value());
        ASSERT_TRUE(o->networkInfo->host.has_value());
        EXPECT_EQ(*o->networkInfo->host, r.host);
        EXPECT_EQ(o->networkInfo->port, r.port);
    }
}

// Kernel arguments when nothing is passed on: the program name and -T with two empty fields and
// 512. As the limit rows show, the second field is the memory limit and the third the stack limit.
// It has to be defined before the table that copies it.
const Words kStart = {"wkelvo", "-T", ",,512"};

// The rows cover, in turn, sharing and link letters, missing values, worksheets among options,
// kernel options, network and server settings, and ini values. Without -kd, -km p and -km s select
// link kind 3; an explicit -kd d brings back 2. An unknown letter changes nothing. An option word
// is not taken as a value: in "-km -kd l" the -kd still counts. A separate -b keeps the ini
// library out, while the attached form does not, so both paths appear.
const CommandLineRow kCommandLines[] = {
    {"nothing", "", {"wkelvo"}, kStart, {}, 0, 2, 0, 1, {}, nullptr, nullptr, 0},
    {"own kernel server for each worksheet", "", {"wkelvo", "-km", "p"}, kStart, {}, 1, 3, 0, 1, {},
     nullptr, nullptr, 0},
    {"own in-process kernel for each worksheet", "", {"wkelvo", "-km", "p", "-kd", "d"}, kStart, {}, 1, 2, 0, 1,
     {}, nullptr, nullptr, 0},
    {"later option wins", "", {"wkelvo", "-km", "p", "-km", "s"}, kStart, {}, 0, 3, 0, 1, {}, nullptr, nullptr, 0},
    {"km a, q and other letters", "", {"wkelvo", "-km", "all", "-km", "q", "-km", "x"}, kStart, {}, 2, 2, 2, 1,
     {}, nullptr, nullptr, 0},
    {"kp and kd l", "", {"wkelvo", "-kp", "-kd", "l"}, kStart, {}, 0, 3, 1, 1, {}, nullptr, nullptr, 0},
    {"kd r and other letters", "", {"wkelvo", "-kd", "r", "-kd", "z"}, kStart, {}, 0, 6, 0, 1, {}, nullptr,
     nullptr, 0},
    {"km last without a value", "", {"wkelvo", "a.kws", "-km"}, kStart, {}, 0, 2, 0, 1, {"a.kws"}, nullptr,
     nullptr, 0},
    {"kd last without a value", "", {"wkelvo", "-kd"}, kStart, {}, 0, 2, 0, 1, {}, nullptr, nullptr, 0},
    {"km followed by an option", "", {"wkelvo", "-km", "-kd", "l"}, kStart, {}, 0, 3, 0, 1, {}, nullptr,
     nullptr, 0},
    {"a file after nosplash is a worksheet", "", {"wkelvo", "-nosplash", "a.kws"}, kStart, {}, 0, 2, 0, 0, {"a.kws"},
     nullptr, nullptr, 0},
    {"files around slash nosplash", "", {"wkelvo", "a.kws", "/nosplash", "b.kws", "-kd", "l"}, kStart, {}, 0, 3, 0, 0,
     {"a.kws", "b.kws"}, nullptr, nullptr, 0},
    {"file first, nosplash last", "", {"wkelvo", "a.kws", "-nosplash"}, kStart, {}, 0, 2, 0, 0, {"a.kws"},
     nullptr, nullptr, 0},
    {"slash nosplash", "", {"wkelvo", "/nosplash"}, kStart, {}, 0, 2, 0, 0, {}, nullptr, nullptr, 0},
    {"upper-case NOSPLASH is ignored", "", {"wkelvo", "-NOSPLASH"}, kStart, {}, 0, 2, 0, 1, {}, nullptr,
     nullptr, 0},
    {"unknown option takes its value along", "", {"wkelvo", "-zoom", "2", "b.kws"}, kStart, {}, 0, 2, 0, 1,
     {"b.kws"}, nullptr, nullptr, 0},
    {"kernel options reach only the kernel", "", {"wkelvo", "-q", "-b", "/usr/lib/kelvo", "x.kws"},
     {"wkelvo", "-q", "-b", "/usr/lib/kelvo", "-T", ",,512"}, {"wkelvo", "x.kws"}, 0, 2, 0, 1, {"x.kws"},
     nullptr, nullptr, 0},
    {"host without port", "", {"wkelvo", "-kth", "calc.example.org"}, kStart, {}, 0, 2, 0, 1, {}, nullptr,
     "calc.example.org", 0},
    {"host and port", "", {"wkelvo", "-ktp", "4242", "-kth", "calc"}, kStart, {}, 0, 2, 0, 1, {}, nullptr,
     "calc", 4242},
    {"port beyond 32 bits", "", {"wkelvo", "-kth", "calc", "-ktp", "99999999999"}, kStart, {}, 0, 2, 0, 1, {},
     nullptr, "calc", 0},
    {"server command", "", {"wkelvo", "-km", "p", "-kpipeserver", "/opt/kelvo/kernsrv"}, kStart, {}, 1, 3, 0, 1,
     {}, "/opt/kelvo/kernsrv", nullptr, 0},
    {"command-line -b keeps KelvoLib out", "[Options]\nKelvoLib=/ini/lib\n", {"wkelvo", "-b", "/cmd/lib"},
     {"wkelvo", "-b", "/cmd/lib", "-T", ",,512"}, {"wkelvo"}, 0, 2, 0, 1, {}, nullptr, nullptr, 0},
    {"attached -b is no option b", "[Options]\nKelvoLib=/ini/lib\n", {"wkelvo", "-b/cmd/lib"},
     {"wkelvo", "-b/cmd/lib", "-b", "/ini/lib", "-T", ",,512"}, {"wkelvo"}, 0, 2, 0, 1, {}, nullptr, nullptr, 0},
    {"KelvoLib with blanks unchanged", "[Options]\nKelvoLib=/opt/my kelvo/lib dir\n", {"wkelvo"},
     {"wkelvo", "-b", "/opt/my kelvo/lib dir", "-T", ",,512"}, {}, 0, 2, 0, 1, {}, nullptr, nullptr, 0},
    {"stack limit", "[Options]\nStackLimit=1024\n", {"wkelvo"}, {"wkelvo", "-T", ",,1024"}, {}, 0, 2, 0, 1, {},
     nullptr, nullptr, 0},
    {"memory limit", "[Options]\nMemoryLimit=2048\n", {"wkelvo"}, {"wkelvo", "-T", ",2048,512"}, {}, 0, 2, 0, 1,
     {}, nullptr, nullptr, 0},
    {"zero memory limit is the kernel's default", "[Options]\nMemoryLimit=0\n", {"wkelvo"}, kStart, {}, 0, 2, 0,
     1, {}, nullptr, nullptr, 0},
    {"negative memory limit is the kernel's default", "[Options]\nMemoryLimit=-5\n", {"wkelvo"}, kStart, {}, 0, 2,
     0, 1, {}, nullptr, nullptr, 0},
    {"program started by its absolute path", "", {"/usr/bin/wkelvo", "a.kws"}, {"/usr/bin/wkelvo", "-T", ",,512"},
     {}, 0, 2, 0, 1, {"a.kws"}, nullptr, nullptr, 0},
    {"absolute worksheet paths", "", {"wkelvo", "/home/u/a.kws", "-km", "p", "/home/u/b.kws"}, kStart, {}, 1, 3,
     0, 1, {"/home/u/a.kws", "/home/u/b.kws"}, nullptr, nullptr, 0},
};

// GoogleTest allows letters, digits and underscores in these names and requires them to be unique.
// Two row names that differ just in punctuation would therefore clash.
INSTANTIATE_TEST_SUITE_P(Rows, CommandLineTest, ::testing::ValuesIn(kCommandLines),
                         [](const ::testing::TestParamInfo<CommandLineRow>& info) {
                             std::string name;
                             // "km a, q and other letters" becomes "km_a__q_and_other_letters".
                             // The cast is needed because isalnum is undefined for negative char
                             // values.
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

using CommandLineWords = OptionsFixture;

// Options are placed between the files to show that a long line loses no word and that the
// worksheets keep their order. The sum is 1 program name, 20 files, 2 words, 20 files, 2 words and
// 5 files, which makes 50.
TEST_F(CommandLineWords, FiftyWordsAreAllKept) {
    std::vector<std::string> files;
    for (int i = 1; i <= 45; ++i) files.push_back("sheet" + std::to_string(i) + ".kws");
    std::vector<std::string> words = {"wkelvo"};
    words.insert(words.end(), files.begin(), files.begin() + 20);
    words.insert(words.end(), {"-km", "p"});
    words.insert(words.end(), files.begin() + 20, files.begin() + 40);
    words.insert(words.end(), {"-kd", "l"});
    words.insert(words.end(), files.begin() + 40, files.end());
    ASSERT_EQ(words.size(), 50u);
    std::vector<const char*> argv;
    // Taken once the vector is complete, since a later insertion could move the strings and leave
    // these pointers dangling.
    for (const std::string& w : words) argv.push_back(w.c_str());
    auto o = make(argv);
    // -km and -kd are the program's own options, so they stay in otherArgs beside the files. p
    // gives sharing 1 and l gives link kind 3.
    EXPECT_EQ(wordsOf(o->otherArgs), words);
    EXPECT_EQ(o->commandLineWorksheets(), files);
    EXPECT_EQ(o->kernelSharing, 1);
    EXPECT_EQ(o->linkKind, 3);
}

// A kernel server path that needs quoting for the pipe link's command splitter.
TEST_F(CommandLineWords, DefaultServerCommandSplitsBackIntoThePath) {
    const char* old = std::getenv("KELVO_KERNSRV");
    // A copy, because the setenv calls below may invalidate the pointer that getenv returned.
    std::string saved = old ? old : "";
    for (const char* path : {"/opt/kelvo 5/kernsrv", "/opt/say \"hi\"/kernsrv", "/opt/back\\slash/kernsrv",
                             "/opt/plain/kernsrv"}) {
        SCOPED_TRACE(path);
        setenv("KELVO_KERNSRV", path, 1);
        // Made anew for each path, after the variable is set, since the default server command is
        // worked out when the options are built.
        auto o = make();
        ASSERT_TRUE(o->pipeServerInfo->serverCommand.has_value());
        // The result must be one word equal to the path. A blank left unquoted would split
        // "/opt/kelvo 5/kernsrv" in two, and a quote or backslash left as it is could be lost.
        EXPECT_EQ(kl_split_command_line(*o->pipeServerInfo->serverCommand), Words{path});
    }
    // Puts the environment back for later tests. A variable that was not set before is removed,
    // since an empty value would not be the same.
    if (old) setenv("KELVO_KERNSRV", saved.c_str(), 1);
    else unsetenv("KELVO_KERNSRV");
}

TEST_F(CommandLineWords, KelvoLibWithBlanksIsWrittenBackUnchanged) {
    writeIni("[Options]\nKelvoLib=/opt/my kelvo/lib\n");
    auto o = make();
    EXPECT_STREQ(o->libraryPath.text(), "/opt/my kelvo/lib");
    // Writing must succeed before the file is read again; otherwise the check below would just see
    // the text written by writeIni.
    ASSERT_TRUE(o->options_write());
    EXPECT_EQ(iniValue(readIni(), "Options", "KelvoLib"), "/opt/my kelvo/lib");
}

}  // namespace

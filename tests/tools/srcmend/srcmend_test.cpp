// Tests of the source update tool: arguments, input and output files, the exact messages and
// exit statuses, buffer sizes and growth, and files that are not text.
#include "tools/srcmend/srcmend.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>

#include "tests/support/build_paths.h"
#include "tools/console/osl.h"

namespace {

namespace fs = std::filesystem;

// Holds what one in-process run leaves behind: the return value of srcmend_main and the text of
// its two output streams. The status starts at -1, which no test here expects.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// The stream was just written, so it is flushed and rewound before reading; C forbids going
// straight from writing to reading on one stream. The byte is kept in an int so that 0xFF stays
// distinct from EOF, and NUL bytes are kept too. The caller still owns and closes the stream.
std::string contents(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string s;
    for (int c; (c = std::fgetc(f)) != EOF;) s.push_back(char(c));
    return s;
}

// Runs the tool in the process with `input` on its standard input.
ToolRun run(const std::vector<std::string>& args, const std::string& input = "") {
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    std::fwrite(input.data(), 1, input.size(), in);
    // Without the rewind the tool would start reading at the end of what was just written and see
    // an empty input.
    std::rewind(in);
    std::vector<const char*> argv;
    // The pointers refer to the strings in `args`, which outlive the call. args[0] is the program
    // name, so it counts towards the argument count.
    for (const std::string& a : args) argv.push_back(a.c_str());
    ToolRun r;
    r.status = srcmend_main(int(argv.size()), argv.data(), in, out, err);
    // Both streams must be read before they are closed, since closing a tmpfile deletes it.
    r.out = contents(out);
    r.err = contents(err);
    std::fclose(in);
    std::fclose(out);
    std::fclose(err);
    return r;
}

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string,
// so a test that expects an empty file has to check separately that it exists.
std::string read_file(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Old contents are dropped. The stream closes on return, so the text is in the file before the
// tool is run on it.
void write_file(const fs::path& p, const std::string& text) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f << text;
}

// Gives each test its own directory, named after the process and the test, so that test processes
// running at the same time do not share files.
class SrcmendTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("srcmend_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A directory left by an earlier process with the same number would upset the tests that
        // count directory entries.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // Runs even after a failed ASSERT, so the allocation failure a test has set does not carry
        // over into the next one.
        os_alloc_fail_after(-1);
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

const std::string kOld = "x := \"+1;\nf := proc(a:integer) y := a end;\n";
const std::string kNew =
    "x := %+1;\n### WARNING: `y` is implicitly declared local\n"
    "f := proc(a::integer) y := a end;\n";
// The notices of kOld, each after the input's name and its line in the input.
std::string warnings(const std::string& input) {
    // The order matters, as the tests compare the whole text: both replacement notices come before
    // the one about the implicit local.
    return input + ":1: `\"` has been replaced by `%`\n" + input + ":2: `:` has been replaced by `::`\n" + input +
           ":2: `y` is implicitly declared local\n";
}

// Line numbers are those of the input: the warning lines the update puts in above a line do
// not move the lines told for notices below it, nor the line of a parse error.
TEST_F(SrcmendTest, NoticesAndErrorsNameTheirInputLines) {
    const struct {
        const char* name;
        std::string input;
        int status;
        std::string err;   // after the input's name, for each line
    } rows[] = {
        {"notices on three lines",
         "s := readline(f);\nt := readline(g);\n\nu := \" + 1;\n", 0,
         "<in>:1: `readline` now returns a string\n<in>:2: `readline` now returns a string\n"
         "<in>:4: `\"` has been replaced by `%`\n"},
        {"second-pass notice below first-pass warnings",
         "s := readline(f);\nt := readline(g);\nh := proc(a) z := a end;\n", 0,
         "<in>:1: `readline` now returns a string\n<in>:2: `readline` now returns a string\n"
         "<in>:3: `z` is implicitly declared local\n"},
        {"parse error below a first-pass warning", "s := readline(f);\nx := (1;\n", 1,
         "<in>:1: `readline` now returns a string\nsrcmend: on line 2, `;` unexpected\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string in = (dir_ / "in.src").string();
        write_file(in, row.input);
        ToolRun r = run({"srcmend", in});
        EXPECT_EQ(r.status, row.status);
        std::string expected = row.err;
        // Replaces until no mark is left. This ends only because the path itself does not contain
        // `<in>`.
        for (std::size_t at; (at = expected.find("<in>")) != std::string::npos;) expected.replace(at, 4, in);
        EXPECT_EQ(r.err, expected);
    }
}

// The usage text repeats the program name as it was given, here `./bin/srcmend`, while the open
// errors begin with `srcmend`. A lone `-` is refused as an option and does not mean the standard
// input.
TEST_F(SrcmendTest, ArgumentErrors) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {"too many arguments", {"srcmend", "a", "b", "c"}, "Usage: srcmend [infile [outfile]]\n"},
        {"option", {"srcmend", "-h"}, "Usage: srcmend [infile [outfile]]\n"},
        {"option before operands", {"./bin/srcmend", "-", "x"},
         "Usage: ./bin/srcmend [infile [outfile]]\n"},
        {"missing input", {"srcmend", "/nonexistent/old.src"},
         "srcmend: could not open \"/nonexistent/old.src\" for reading\n"},
        {"directory as input", {"srcmend", "/"}, "srcmend: could not open \"/\" for reading\n"},
    };
    for (const Case& c : cases) {
        ToolRun r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
    }
}

TEST_F(SrcmendTest, FileToFile) {
    write_file(dir_ / "old.src", kOld);
    ToolRun r = run({"srcmend", (dir_ / "old.src").string(), (dir_ / "new.src").string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, warnings((dir_ / "old.src").string()));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(read_file(dir_ / "new.src"), kNew);
    // Only the output is left beside the input: the temporary file was renamed.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 2);
}

TEST_F(SrcmendTest, StandardInputAndOutput) {
    ToolRun r = run({"srcmend"}, kOld);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kNew);
    EXPECT_EQ(r.err, warnings("standard input"));
}

// Input and output are the same path, so the input has to be read in full before the output
// replaces it. Mode 0640 differs from the 0644 a new file gets under the common umask 022, so a
// replacement that did not take over the old mode would show.
TEST_F(SrcmendTest, FileInPlaceKeepsItsMode) {
    fs::path p = dir_ / "same.src";
    write_file(p, kOld);
    ::chmod(p.c_str(), 0640);
    ToolRun r = run({"srcmend", p.string(), p.string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(p), kNew);
    struct stat st{};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    // The mask drops the file type bits, which st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(SrcmendTest, UnwritableOutput) {
    write_file(dir_ / "old.src", kOld);
    struct Case {
        const char* name;
        std::string out;
    } cases[] = {
        {"missing directory", (dir_ / "missing" / "new.src").string()},
        {"directory", dir_.string()},
    };
    for (const Case& c : cases) {
        ToolRun r = run({"srcmend", (dir_ / "old.src").string(), c.out});
        EXPECT_EQ(r.status, 1) << c.name;
        // The warnings come first: the output is opened after the update.
        EXPECT_EQ(r.err, warnings((dir_ / "old.src").string()) + "srcmend: could not open \"" + c.out + "\" for writing\n")
            << c.name;
    }
    // Just old.src is left in the directory: neither failed run made the missing folder or left a
    // temporary file there.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(SrcmendTest, UpdateErrorWritesNothing) {
    fs::path out = dir_ / "new.src";
    write_file(out, "previous contents\n");
    write_file(dir_ / "old.src", "a := rgf_seq;\nx := (1;\n");
    ToolRun r = run({"srcmend", (dir_ / "old.src").string(), out.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, (dir_ / "old.src").string() + ":1: `rgf_seq` has been replaced by `ratseq`\n"
                     "srcmend: on line 2, `;` unexpected\n");
    EXPECT_EQ(read_file(out), "previous contents\n");
    // The program name is `prog` here, yet the message still begins with `srcmend`: unlike the
    // usage text, it does not use the given name.
    ToolRun s = run({"prog"}, "x := `unterminated");
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.err, "srcmend: unexpected end of input\n");
    EXPECT_EQ(s.out, "");
}

TEST_F(SrcmendTest, EmptyInput) {
    write_file(dir_ / "empty.src", "");
    ToolRun r = run({"srcmend", (dir_ / "empty.src").string(), (dir_ / "out.src").string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(fs::exists(dir_ / "out.src"));
    EXPECT_EQ(read_file(dir_ / "out.src"), "");
}

TEST_F(SrcmendTest, NotText) {
    // The explicit length of 16 is needed, as a plain literal would end at the NUL. The 7
    // characters of `x := 1;` take offsets 0 to 6, which puts the NUL at offset 7.
    write_file(dir_ / "bin.src", std::string("x := 1;\0y := 2;\n", 16));
    ToolRun r = run({"srcmend", (dir_ / "bin.src").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "srcmend: \"" + (dir_ / "bin.src").string() +
                         "\" is not a text file (NUL byte at offset 7)\n");
    EXPECT_EQ(r.out, "");
}

TEST_F(SrcmendTest, LongLineAndLargeStandardInput) {
    // One line of 100 000 characters, read from the standard input, which starts with a buffer
    // of 4096 bytes and grows in steps of 4096.
    std::string line = "x := [";
    // The input comes to 6 + 20000 * 8 + 4 = 160010 characters and the output to 140010, since
    // each replacement is one character shorter.
    for (int i = 0; i < 20000; ++i) line += "rgf_seq,";
    line += "0];\n";
    ToolRun r = run({"srcmend"}, line);
    EXPECT_EQ(r.status, 0);
    std::string expected = "x := [";
    for (int i = 0; i < 20000; ++i) expected += "ratseq,";
    expected += "0];\n";
    EXPECT_EQ(r.out, expected);
}

// The expected sizes fit a buffer of twice the file size, but at least 4096, plus one byte: 10000
// gives 20001, while 100 would give 200 and is raised to 4096, hence 4097.
TEST_F(SrcmendTest, BufferSizes) {
    struct Case {
        const char* name;
        std::size_t fileSize;
        std::size_t bytes;   // first allocation: buffer size + 1
    } cases[] = {
        {"empty file", 0, 4097},
        {"100 bytes", 100, 4097},
        {"10 000 bytes", 10000, 20001},
    };
    for (const Case& c : cases) {
        std::string text(c.fileSize, ' ');
        write_file(dir_ / "in.src", text);
        // Only the first allocation may succeed: the byte count shows its size.
        os_alloc_reset_stats();
        ToolRun r = run({"srcmend", (dir_ / "in.src").string(), (dir_ / "out.src").string()});
        EXPECT_EQ(r.status, 0) << c.name << r.err;
        std::size_t blocks = 0, bytes = 0;
        os_alloc_stats(&blocks, &bytes);
        // A single block means the buffer was sized from the file at the start and never had to
        // grow.
        EXPECT_EQ(blocks, 1u) << c.name;
        EXPECT_EQ(bytes, c.bytes) << c.name;
    }
}

TEST_F(SrcmendTest, FailedAllocationsEndWithStatusOne) {
    // With 0 the very first allocation fails, the 4096 + 1 bytes for the standard input; with 1
    // below, that one succeeds and the next fails.
    os_alloc_fail_after(0);
    ToolRun first = run({"srcmend"}, "x;\n");
    EXPECT_EQ(first.status, 1);
    EXPECT_EQ(first.err, "srcmend: could not allocate 4097 byte buffer\n");

    // The first growth (after 2049 characters of the standard input) fails.
    os_alloc_fail_after(1);
    // 3000 characters pass the growth point at 2049 but would still fit in 4096, so the failure
    // shows that growth comes before the buffer is full. The request is 4096 + 4096 + 1 = 8193
    // bytes.
    ToolRun growth = run({"srcmend"}, std::string(3000, ' '));
    EXPECT_EQ(growth.status, 1);
    EXPECT_EQ(growth.err, "srcmend: could not allocate 8193 byte buffer\n");
    EXPECT_EQ(growth.out, "");
}

TEST_F(SrcmendTest, ExecutableExitStatus) {
    write_file(dir_ / "old.src", kOld);
    std::string command = std::string(build_paths::target_file("srcmend")) + " " + (dir_ / "old.src").string() + " " +
                          (dir_ / "new.src").string() + " 2>/dev/null";
    // std::system returns a wait status, not the exit status, so WIFEXITED has to hold before
    // WEXITSTATUS means anything.
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_file(dir_ / "new.src"), kNew);
    status = std::system((std::string(build_paths::target_file("srcmend")) + " a b c 2>/dev/null").c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

}  // namespace

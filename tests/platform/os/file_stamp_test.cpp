// File stamps tell a changed file from an unchanged one, and the readability check refuses what
// a reader could not read to its end (devices, FIFOs, folders) and files past a cap.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/os/file_stamp.h"

namespace {

// Gives each test a fresh folder of its own under /tmp, so no file or stamp carries over from one
// test to another.
class FileStampTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the six X characters in place; `dir` takes
        // the finished name.
        char name[] = "/tmp/file_stamp_testXXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override {
        // Removes the FIFO and the symbolic link as entries, without opening the one or following
        // the other.
        const std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    // The temporary stream is closed at the end of the statement, so the bytes are on the file
    // before a following `setModified`; a later flush would move the time again.
    static void write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
    // Sets the modification time to a fixed second, so that a change of it is certain.
    static void setModified(const std::string& path, long seconds) {
        // Access time first, modification time second, both on a whole second.
        const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }
    std::string dir;
};

TEST_F(FileStampTest, AChangeInPlaceOrByReplacementChangesTheStamp) {
    const std::string path = dir + "/w.kws";
    write(path, "first");
    setModified(path, 1000);
    const FileStamp before = file_stamp(path);
    ASSERT_TRUE(before.exists);
    EXPECT_TRUE(before.regular);
    EXPECT_EQ(before.size, 5);
    EXPECT_EQ(file_stamp(path), before) << "nothing happened to the file";

    struct Case {
        const char* name;
        // A plain function pointer: the lambdas capture nothing, so the folder comes in as an
        // argument.
        void (*change)(const std::string& path, const std::string& dir);
    } cases[] = {
        {"written in place, same size, later time",
         [](const std::string& p, const std::string&) {
             // "other" has 5 bytes like "first", so the size gives no hint and the time, 1000
             // against 2000, must show the change.
             write(p, "other");
             setModified(p, 2000);
         }},
        {"written in place, other size, same time",
         [](const std::string& p, const std::string&) {
             // 11 bytes instead of 5, with the time put back to 1000.
             write(p, "longer text");
             setModified(p, 1000);
         }},
        {"replaced through a temporary, same size and time",
         [](const std::string& p, const std::string& d) {
             // Size and modification time both end up as before, so the stamp must rest on
             // something more than these two to differ.
             const std::string temp = d + "/.w.kws.tmp";
             write(temp, "first");
             setModified(temp, 1000);
             ASSERT_EQ(std::rename(temp.c_str(), p.c_str()), 0);
         }},
        {"removed",
         [](const std::string& p, const std::string&) { ASSERT_EQ(::unlink(p.c_str()), 0); }},
    };
    for (const Case& c : cases) {
        // Starts each case from the same state, whatever the previous change left behind.
        write(path, "first");
        setModified(path, 1000);
        const FileStamp stamp = file_stamp(path);
        c.change(path, dir);
        EXPECT_NE(file_stamp(path), stamp) << c.name;
    }
}

TEST_F(FileStampTest, OnlyRegularFilesWithinTheCapAreReadable) {
    const std::string small = dir + "/small.txt";
    write(small, "12345");
    const std::string fifo = dir + "/fifo";
    // Nobody opens the writing end, so a plain blocking open for reading would hang the test here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = dir + "/link";
    ASSERT_EQ(::symlink("/dev/zero", link.c_str()), 0);
    struct Case {
        const char* name;
        std::string path;
        // Largest accepted size in bytes, itself included: the 5-byte file passes with 5 and is
        // too large with 4. -1 sets no limit.
        long long cap;
        FileReadability expected;
    } cases[] = {
        {"a small file", small, 100, FileReadability::Readable},
        {"a file of exactly the cap", small, 5, FileReadability::Readable},
        {"no cap", small, -1, FileReadability::Readable},
        {"a file past the cap", small, 4, FileReadability::TooLarge},
        {"an endless device", "/dev/zero", -1, FileReadability::NotRegular},
        {"a link to an endless device", link, -1, FileReadability::NotRegular},
        {"a FIFO (the check must not block on it)", fifo, -1, FileReadability::NotRegular},
        {"a folder", dir, -1, FileReadability::NotRegular},
        {"nothing", dir + "/none", -1, FileReadability::Missing},
        {"an empty path", "", -1, FileReadability::Missing},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(file_readability(c.path, c.cap), c.expected) << c.name;
        // The open refuses the same paths, whatever the cap, without blocking on the FIFO.
        std::FILE* file = open_regular_file(c.path);
        // `TooLarge` counts as openable because the open is given no cap.
        EXPECT_EQ(file != nullptr, c.expected == FileReadability::Readable || c.expected == FileReadability::TooLarge) << c.name;
        if (file) std::fclose(file);
    }
}

}  // namespace

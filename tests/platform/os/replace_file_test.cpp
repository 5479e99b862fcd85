// Replacing a file through a temporary: the new content arrives whole, the old file survives
// every failure byte for byte, no temporary is left behind, links and permission bits stay.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/time.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "platform/os/replace_file.h"

namespace {

class ReplaceFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/replace_file_testXXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override {
        for (const std::string& f : entries()) ::unlink((dir + "/" + f).c_str());
        ::rmdir(dir.c_str());
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        if (DIR* d = ::opendir(dir.c_str())) {
            while (dirent* e = ::readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") out.push_back(e->d_name);
            ::closedir(d);
        }
        return out;
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static mode_t modeOf(const std::string& path) {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }
    std::string dir;
};

TEST_F(ReplaceFileTest, NewAndExistingFilesGetTheWholeContentAndKeepTheirMode) {
    const std::string path = dir + "/a.kws";
    ASSERT_EQ(replace_file_contents(path, "first"), 0);
    EXPECT_EQ(read(path), "first");
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(modeOf(path), 0666 & ~mask) << "a new file gets the umask's bits, not mkstemp's 0600";

    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(replace_file_contents(path, std::string(100000, 'x')), 0);
    EXPECT_EQ(read(path), std::string(100000, 'x'));
    EXPECT_EQ(modeOf(path), 0640u);
    EXPECT_EQ(entries(), std::vector<std::string>{"a.kws"});
}

TEST_F(ReplaceFileTest, ALinkIsFollowedToItsTargetAndStaysALink) {
    ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0755), 0);
    const std::string target = dir + "/sub/real.txt";
    write(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
    const std::string link = dir + "/link.txt";
    ASSERT_EQ(::symlink("sub/real.txt", link.c_str()), 0);
    EXPECT_EQ(resolve_link_target(link), dir + "/sub/real.txt");
    ASSERT_EQ(replace_file_contents(link, "new"), 0);
    struct stat st;
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(read(target), "new");
    EXPECT_EQ(modeOf(target), 0604u);
    ::unlink(target.c_str());
    ::rmdir((dir + "/sub").c_str());
}

TEST_F(ReplaceFileTest, FailuresLeaveTheOldFileAndNoTemporary) {
    const std::string path = dir + "/keep.txt";
    struct Row {
        const char* name;
        std::function<bool(const std::string&)> writer;
    } rows[] = {
        {"the writer reports a failure after writing", [](const std::string& temp) {
             write(temp, "half");
             return false;
         }},
        {"the writer fails with its own errno", [](const std::string&) {
             errno = ENOSPC;
             return false;
         }},
    };
    for (const Row& r : rows) {
        write(path, "the old content");
        const int error = replace_file(path, r.writer);
        EXPECT_NE(error, 0) << r.name;
        EXPECT_EQ(read(path), "the old content") << r.name;
        EXPECT_EQ(entries(), std::vector<std::string>{"keep.txt"}) << r.name;
    }
    EXPECT_EQ(replace_file(dir + "/missing/x.txt", [](const std::string&) { return true; }), ENOENT);
    EXPECT_EQ(replace_file(dir, [](const std::string&) { return true; }), EISDIR);
}

// The descriptors of this process that refer to the file (device, inode).
int descriptorsOf(dev_t device, ino_t inode) {
    int count = 0;
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return -1;
    while (dirent* e = ::readdir(fds)) {
        if (e->d_name[0] == '.') continue;
        struct stat st;
        if (::fstat(std::atoi(e->d_name), &st) == 0 && st.st_dev == device && st.st_ino == inode) ++count;
    }
    ::closedir(fds);
    return count;
}

// The replaced file is held across the rename and closed once the save is done: nothing of this
// process refers to it afterwards, whatever kind of file it was, while the target holds the new
// bytes from the moment the save returns.  A child made by fork after the closing thread started
// has no such thread and closes at once.
TEST_F(ReplaceFileTest, TheReplacedFileIsClosedAfterTheSave) {
    struct Row {
        const char* name;
        mode_t mode;
        bool hardLink;   // a second name keeps the old file
    } rows[] = {
        {"a plain file", 0644, false},
        {"a file without read permission", 0200, false},
        {"a file with a second name", 0644, true},
    };
    for (const Row& r : rows) {
        const std::string path = dir + "/plot.eps", second = dir + "/second.eps";
        write(path, "old picture");
        ASSERT_EQ(::chmod(path.c_str(), r.mode), 0) << r.name;
        if (r.hardLink) {
            ASSERT_EQ(::link(path.c_str(), second.c_str()), 0) << r.name;
        }
        struct stat old;
        ASSERT_EQ(::stat(path.c_str(), &old), 0) << r.name;
        ASSERT_EQ(replace_file_contents(path, "new picture"), 0) << r.name;
        ASSERT_EQ(::chmod(path.c_str(), 0644), 0) << r.name;
        EXPECT_EQ(read(path), "new picture") << r.name;
        replace_file_wait_released();
        EXPECT_EQ(descriptorsOf(old.st_dev, old.st_ino), 0) << r.name;
        if (r.hardLink) {
            ASSERT_EQ(::chmod(second.c_str(), 0644), 0) << r.name;
            EXPECT_EQ(read(second), "old picture") << r.name;
            ::unlink(second.c_str());
        }
        ::unlink(path.c_str());
    }

    const std::string path = dir + "/child.eps";
    write(path, "old picture");
    struct stat old;
    ASSERT_EQ(::stat(path.c_str(), &old), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const bool replaced = replace_file_contents(path, "new picture") == 0;
        ::_exit(replaced && descriptorsOf(old.st_dev, old.st_ino) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child still held the replaced file after its save";
    EXPECT_EQ(read(path), "new picture");
}

// A write that passes the file-size limit fails half-way (EFBIG, SIGXFSZ ignored): the child
// reports the error it got, the parent finds the old file untouched and no temporary.
TEST_F(ReplaceFileTest, AWriteCutShortByTheFileSizeLimitLeavesTheOldFile) {
    const std::string path = dir + "/big.txt";
    const std::string old(3000, 'o');
    write(path, old);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const int error = replace_file_contents(path, std::string(10000, 'n'));
        ::_exit(error == EFBIG ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's replace did not fail with EFBIG";
    EXPECT_EQ(read(path), old);
    EXPECT_EQ(entries(), std::vector<std::string>{"big.txt"});
}

}  // namespace

// The stepwise replacement: the target keeps its old bytes while the temporary fills, until
// commit; discarding (by call or by the destructor) leaves it untouched and no temporary.
// A save killed half-way leaves its temporary: the next save removes it, but not the temporary
// of a save still running (locked), one just made, another file's, or one of another name form.
TEST_F(ReplaceFileTest, TheNextSaveRemovesTemporariesThatKilledSavesLeft) {
    const std::string target = dir + "/sheet.kws";
    write(target, "old");
    struct Row {
        const char* name;
        bool old;        // older than a save in progress could be
        bool removed;
    } rows[] = {
        {".sheet.kws.a1B2c3", true, true},
        {".sheet.kws.Zz9yy8", false, false},
        {".other.kws.a1B2c3", true, false},
        {".sheet.kws.a1B2c3d", true, false},
        {"sheet.kws.a1B2c3", true, false},
    };
    for (const Row& r : rows) {
        const std::string path = dir + "/" + r.name;
        write(path, "half");
        if (r.old) {
            const struct timeval times[2] = {{std::time(nullptr) - 60, 0}, {std::time(nullptr) - 60, 0}};
            ASSERT_EQ(::utimes(path.c_str(), times), 0);
        }
    }
    // A save in progress holds its temporary locked, however old it is.
    const std::string running = dir + "/.sheet.kws.RuNnIn";
    write(running, "running");
    const struct timeval times[2] = {{std::time(nullptr) - 60, 0}, {std::time(nullptr) - 60, 0}};
    ASSERT_EQ(::utimes(running.c_str(), times), 0);
    const int held = ::open(running.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    ASSERT_EQ(replace_file_contents(target, "new"), 0);
    ::close(held);
    EXPECT_EQ(read(target), "new");
    const std::vector<std::string> left = entries();
    for (const Row& r : rows)
        EXPECT_EQ(std::find(left.begin(), left.end(), r.name) == left.end(), r.removed) << r.name;
    EXPECT_NE(std::find(left.begin(), left.end(), ".sheet.kws.RuNnIn"), left.end());
}

TEST_F(ReplaceFileTest, StepwiseReplacementChangesTheTargetOnlyOnCommit) {
    const std::string path = dir + "/job.pdf";
    write(path, "the old print");
    enum End { kCommit, kDiscard, kDestroy };
    struct Row {
        const char* name;
        End end;
        const char* expected;
    } rows[] = {
        {"committed", kCommit, "page 1 page 2"},
        {"discarded", kDiscard, "the old print"},
        {"destroyed while open", kDestroy, "the old print"},
    };
    for (const Row& r : rows) {
        write(path, "the old print");
        {
            FileReplacement replacement;
            ASSERT_EQ(replacement.open(path), 0) << r.name;
            ASSERT_TRUE(replacement.isOpen());
            EXPECT_EQ(replacement.tempPath().substr(0, dir.size() + 10), dir + "/.job.pdf.") << "beside the target";
            write(replacement.tempPath(), "page 1 ");
            EXPECT_EQ(read(path), "the old print") << r.name << ": the target is untouched while the job runs";
            std::ofstream(replacement.tempPath(), std::ios::binary | std::ios::app) << "page 2";
            if (r.end == kCommit) {
                EXPECT_EQ(replacement.commit(), 0);
            } else if (r.end == kDiscard) {
                replacement.discard();
            }
            if (r.end != kDestroy) {
                EXPECT_FALSE(replacement.isOpen()) << r.name;
                EXPECT_TRUE(replacement.tempPath().empty()) << r.name;
            }
        }
        EXPECT_EQ(read(path), r.expected) << r.name;
        EXPECT_EQ(entries(), std::vector<std::string>{"job.pdf"}) << r.name;
    }
    FileReplacement none;
    EXPECT_EQ(none.commit(), EBADF) << "nothing open";
    EXPECT_EQ(none.open(dir + "/missing/x.pdf"), ENOENT);
    EXPECT_EQ(none.open(dir), EISDIR);
    EXPECT_EQ(none.open(""), ENOENT);
    EXPECT_FALSE(none.isOpen());
    // A new file gets the umask's bits once committed.
    ASSERT_EQ(none.open(dir + "/new.pdf"), 0);
    ASSERT_EQ(none.commit(), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(modeOf(dir + "/new.pdf"), 0666 & ~mask);
}

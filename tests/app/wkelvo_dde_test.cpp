// The worksheet program itself, started under Qt's offscreen platform with a socket folder and
// settings of the test's own: it listens for DDE conversations from start-up, replaces a stale
// socket file, leaves a live program's socket alone and removes its socket when it ends.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dde/DdeClient.h"
#include "tests/platform/dde/dde_test_env.h"
#include "tests/support/build_paths.h"
#include "tests/support/named_rows.h"
#include "tests/support/worksheet_text.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Start-up of a sanitizer build can take long on a busy machine; every wait is for an event
// and ends as soon as it comes.
constexpr int kStartMs = 120000;
constexpr int kAnswerMs = 20000;
// How long a program may take to end after SIGTERM before the test kills it and fails.
constexpr int kStopMs = 30000;
// How soon SIGTERM ends a program that is reading a large worksheet.  The sanitizer build's leak
// check at exit walks the whole heap first, which alone takes seconds for a large one.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kTermDuringLoadMs = 20000;
#else
constexpr int kTermDuringLoadMs = 2000;
#endif
// The paragraph whose layout a SIGTERM interrupts: long enough to be laid out for seconds.  The
// sanitizer build, some ten times slower at every byte, takes a tenth.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kLongParagraphBytes = std::size_t(8) << 20;
#else
constexpr std::size_t kLongParagraphBytes = std::size_t(80) << 20;
#endif
constexpr const char* kNoServiceLine = "wkelvo: runs without its DDE service";

// One running wkelvo with its standard error in a file.
class Program {
public:
    // termHeld: the program starts with SIGTERM blocked, as a starting program may hand it on,
    // so that one sent at once waits until the program takes it.
    // files: worksheets on the command line; moreEnv: NAME=value entries added.
    Program(const std::string& configDir, const std::string& errPath, bool termHeld = false,
            const std::vector<std::string>& files = {}, const std::vector<std::string>& moreEnv = {})
        : errPath_(errPath) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            std::string v(*e);
            if (v.rfind("QT_QPA_PLATFORM=", 0) == 0 || v.rfind("XDG_CONFIG_HOME=", 0) == 0 ||
                v.rfind("LSAN_OPTIONS=", 0) == 0 || v.rfind("HOME=", 0) == 0)
                continue;
            env.push_back(v);
        }
        // A home of the test's own beside its settings; the socket folder is the test's too
        // (XDG_RUNTIME_DIR, set by dde_test::RuntimeDir), so a wkelvo the user runs meanwhile
        // is never met.
        const std::string home = configDir + "/home";
        fs::create_directories(home);
        env.push_back("HOME=" + home);
        env.push_back("QT_QPA_PLATFORM=offscreen");
        env.push_back("XDG_CONFIG_HOME=" + configDir);
        // The libraries' own start-up blocks are not the program's leaks.
        env.push_back(std::string("LSAN_OPTIONS=suppressions=") + build_paths::test_data() + "/app/lsan.supp");
        for (const std::string& v : moreEnv) env.push_back(v);
        std::vector<char*> envp;
        for (std::string& v : env) envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string program = build_paths::target_file("wkelvo"), flag = "-nosplash";
        // The files come first: the option's word would take a file after it as its value.
        std::vector<std::string> words = files;
        std::vector<char*> argv{program.data()};
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(flag.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        if (termHeld) {
            sigset_t held;
            sigemptyset(&held);
            sigaddset(&held, SIGTERM);
            posix_spawnattr_setsigmask(&attributes, &held);
            posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
        }
        int rc = ::posix_spawn(&pid_, program.c_str(), &actions, &attributes, argv.data(), envp.data());
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(rc, 0) << std::strerror(rc);
        if (rc != 0) pid_ = -1;
    }
    ~Program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    // Asks the program to end, as the session manager would, and answers its exit status; one
    // that has not ended within kStopMs is killed and answers -1.
    int terminate() {
        const int status = terminateWithin(kStopMs);
        if (status == -1 && pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        return status;
    }
    // Waits until the program catches SIGTERM, which it does from the start of its Main.
    bool waitForLoop(int timeoutMs) const {
        for (int waited = 0; waited < timeoutMs; waited += 20) {
            std::istringstream status(kelvo_test::readFileText("/proc/" + std::to_string(pid_) + "/status"));
            for (std::string line; std::getline(status, line);)
                if (line.rfind("SigCgt:", 0) == 0 &&
                    (std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGTERM - 1))) != 0)
                    return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // Sends SIGTERM and waits at most timeoutMs for the program to end: its exit status, or -1
    // when it still runs.
    int terminateWithin(int timeoutMs) {
        if (pid_ <= 0) return -1;
        ::kill(pid_, SIGTERM);
        for (int waited = 0; waited < timeoutMs; waited += 20) {
            int status = 0;
            const pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    std::string errors() const { return kelvo_test::readFileText(errPath_); }
    bool running() const { return pid_ > 0; }
    // Limits the program's address space (as ulimit -v would have); called right after the
    // start, while the program is still loading its libraries.
    bool limitAddressSpace(rlim_t bytes) {
        const rlimit limit{bytes, bytes};
        return pid_ > 0 && ::prlimit(pid_, RLIMIT_AS, &limit, nullptr) == 0;
    }
    // The program's address space now (VmSize), in bytes; 0 when it cannot be read.
    std::size_t addressSpace() const {
        std::istringstream status(kelvo_test::readFileText("/proc/" + std::to_string(pid_) + "/status"));
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmSize:", 0) == 0) return std::size_t(std::stoull(line.substr(7))) * 1024;
        return 0;
    }
    // Whether the program holds `path` open.
    bool holds(const std::string& path) const {
        const std::string fds = "/proc/" + std::to_string(pid_) + "/fd";
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(fds, ec))
            if (fs::read_symlink(entry.path(), ec) == path) return true;
        return false;
    }
    // Whether the program holds `path` open with its read position past the start.
    bool reading(const std::string& path) const {
        const std::string fds = "/proc/" + std::to_string(pid_) + "/fd";
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(fds, ec)) {
            if (fs::read_symlink(entry.path(), ec) != path) continue;
            std::istringstream info(kelvo_test::readFileText("/proc/" + std::to_string(pid_) + "/fdinfo/" +
                                                             entry.path().filename().string()));
            for (std::string line; std::getline(info, line);)
                if (line.rfind("pos:", 0) == 0 && std::stoll(line.substr(4)) > 0) return true;
        }
        return false;
    }

private:
    int wait() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::string errPath_;
    pid_t pid_ = -1;
};

class WkelvoDdeTest : public ::testing::Test {
protected:
    void SetUp() override {
        config_ = runtime_.path() + "/config";
        fs::create_directories(config_);
    }
    std::string socketPath() const { return runtime_.folder() + "/wkelvo"; }
    std::string errPath(const char* tag) const { return runtime_.path() + "/" + tag + ".err"; }

    // A conversation with the service "wkelvo": true when the initiate was acknowledged and the
    // terminate answered.
    static bool converses() {
        dde::DdeClient client;
        std::string why;
        if (!client.connect("wkelvo", &why)) {
            ADD_FAILURE() << why;
            return false;
        }
        if (client.initiate("wkelvo", "DURavIreru", kAnswerMs) != dde::DdeClient::Reply::Positive) return false;
        return client.terminate(kAnswerMs);
    }

    dde_test::RuntimeDir runtime_;
    std::string config_;
};

ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A socket file that nothing listens on any more, as a killed program leaves it.
void leaveStaleSocket(const std::string& folder, const std::string& path) {
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << std::strerror(errno);
    ::close(fd);
}

using kelvo_test::PrintTo;

struct StartRow {
    const char* name;
    bool staleSocket;
};

class WkelvoStart : public WkelvoDdeTest, public ::testing::WithParamInterface<StartRow> {};

TEST_P(WkelvoStart, ListensFromStartUpAndRemovesItsSocketAtExit) {
    if (GetParam().staleSocket) {
        leaveStaleSocket(runtime_.folder(), socketPath());
        ASSERT_FALSE(dde::DdeClient::waitForService("wkelvo", 0));
    }
    Program program(config_, errPath("first"));
    ASSERT_TRUE(program.running());
    ASSERT_TRUE(dde::DdeClient::waitForService("wkelvo", kStartMs)) << program.errors();
    EXPECT_TRUE(converses());
    EXPECT_EQ(program.errors().find(kNoServiceLine), std::string::npos) << program.errors();
    ASSERT_TRUE(program.waitForLoop(kStartMs)) << program.errors();
    EXPECT_EQ(program.terminate(), 0) << program.errors();
    EXPECT_FALSE(fs::exists(fs::symlink_status(socketPath())));
}

INSTANTIATE_TEST_SUITE_P(Rows, WkelvoStart,
                         ::testing::Values(StartRow{"fresh_folder", false}, StartRow{"stale_socket", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A SIGTERM that comes while the program is starting ends it through its ordinary shut-down:
// settings written, socket removed, exit status 0.  The signal is sent before the program runs
// and held back by the mask it starts with, so it arrives as soon as the program takes it.
TEST_F(WkelvoDdeTest, SigtermDuringStartUpEndsThroughTheShutDown) {
    Program program(config_, errPath("early"), true);
    ASSERT_TRUE(program.running());
    EXPECT_EQ(program.terminateWithin(kStartMs), 0) << program.errors();
    EXPECT_FALSE(fs::exists(fs::symlink_status(socketPath())));
    EXPECT_TRUE(fs::exists(config_ + "/rezuru5.ini"));
    EXPECT_EQ(program.errors().find("Sanitizer"), std::string::npos) << program.errors();
}

// A worksheet of `bytes` bytes or a little more: short groups, one after another.
void writeLargeWorksheet(const std::string& path, std::size_t bytes) {
    std::ofstream out(path, std::ios::binary);
    out << "{VERSION 3 0 \"IBM INTEL NT\" \"3.0\" }\n{USTYLETAB }\n{SECT 0 ";
    std::size_t written = 0;
    for (int i = 0; written < bytes; ++i) {
        const std::string input = "x" + std::to_string(i) + " := " + std::to_string(i) + ";";
        const std::string group = "{EXCHG {PARA 0 \"> \" 0 \"\" {KLVTEXT 1 0 " + std::to_string(input.size()) + " \"" +
                                  input + "\" }}}\n";
        out << group;
        written += group.size();
    }
    out << "}\n";
}

// A SIGTERM that comes while a large worksheet is being read ends the program within 2 s: the
// load stops where it is and the ordinary shut-down runs.
TEST_F(WkelvoDdeTest, SigtermDuringALargeLoadEndsTheProgramWithinTwoSeconds) {
    const std::string path = runtime_.path() + "/large.kws";
    writeLargeWorksheet(path, std::size_t(50) << 20);
    Program program(config_, errPath("large"), false, {path});
    ASSERT_TRUE(program.waitForLoop(kStartMs)) << program.errors();
    bool started = false;
    for (int waited = 0; waited < kStartMs && !(started = program.reading(path)); waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(started) << program.errors();
    const auto sent = std::chrono::steady_clock::now();
    const int status = program.terminateWithin(kStopMs);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
    EXPECT_EQ(status, 0) << program.errors();
    EXPECT_LE(took.count(), kTermDuringLoadMs) << program.errors();
    EXPECT_EQ(program.errors().find("Unable to load"), std::string::npos) << program.errors();
}

// A worksheet of one text paragraph of `bytes` bytes of words.
void writeLongParagraph(const std::string& path, std::size_t bytes) {
    std::string text;
    text.reserve(bytes);
    for (int i = 0; text.size() < bytes; ++i) text += "word" + std::to_string(i % 977) + (i % 13 == 12 ? "  " : " ");
    std::ofstream out(path, std::ios::binary);
    out << "{VERSION 3 0 \"IBM INTEL NT\" \"3.0\" }\n{USTYLETAB }\n{SECT 0 {PARA 0 \"\" 0 \"\" {TEXT -1 "
        << text.size() << " \"" << text << "\" }}}\n";
}

// A SIGTERM that comes while the window lays out a long paragraph it has just read ends the
// program within 2 s: the paragraph's layout stops between its lines and the ordinary shut-down
// runs.
TEST_F(WkelvoDdeTest, SigtermDuringTheLayoutOfALongParagraphEndsTheProgramWithinTwoSeconds) {
    const std::string path = runtime_.path() + "/paragraph.kws";
    writeLongParagraph(path, kLongParagraphBytes);
    Program program(config_, errPath("paragraph"), false, {path});
    ASSERT_TRUE(program.waitForLoop(kStartMs)) << program.errors();
    // The layout starts once the file is read and closed.
    bool seen = false, read = false;
    for (int waited = 0; waited < kStartMs && !read; waited += 10) {
        const bool open = program.holds(path);
        seen = seen || open;
        read = seen && !open;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(read) << program.errors();
    const auto sent = std::chrono::steady_clock::now();
    const int status = program.terminateWithin(kStopMs);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
    EXPECT_EQ(status, 0) << program.errors();
    EXPECT_LE(took.count(), kTermDuringLoadMs) << program.errors();
}

// A generated 50 MB worksheet opened under an address-space limit of ten times its size above
// what the idle program maps (Qt, the fonts, the threads' stacks and heaps take some 600 MB of
// address space before any worksheet): the program opens it or refuses it with a message, is
// never ended by the limit (neither in the read nor in the progress dialog's paint, where Qt
// cannot recover from a failed allocation), and ends normally when asked.
TEST_F(WkelvoDdeTest, LargeWorksheetUnderAnAddressSpaceLimitOpensOrIsRefused) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer reserves terabytes of address space for its shadow memory at the start: "
                    "no address-space limit leaves it room to run";
#else
    std::size_t idle = 0;
    {
        Program empty(config_, errPath("idle"));
        ASSERT_TRUE(empty.waitForLoop(kStartMs)) << empty.errors();
        idle = empty.addressSpace();
        EXPECT_EQ(empty.terminate(), 0) << empty.errors();
    }
    ASSERT_GT(idle, 0u);
    const std::size_t bytes = std::size_t(50) << 20;
    const std::string path = runtime_.path() + "/large.kws";
    writeLargeWorksheet(path, bytes);
    Program program(config_, errPath("limited"), false, {path});
    ASSERT_TRUE(program.limitAddressSpace(rlim_t(idle + 10 * bytes)));
    ASSERT_TRUE(program.waitForLoop(kStartMs)) << program.errors();
    // The load ends (opened or refused) when the program lets go of the file: two looks in a
    // row find it closed (a first look at its first token opens it briefly before the read).
    bool seen = false;
    int closedLooks = 0;
    for (int waited = 0; waited < kStartMs && closedLooks < 2; waited += 50) {
        const bool open = program.holds(path);
        seen = seen || open;
        closedLooks = seen && !open ? closedLooks + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(seen) << program.errors();
    EXPECT_FALSE(program.holds(path)) << "still loading: " << program.errors();
    const int status = program.terminate();
    EXPECT_EQ(status, 0) << "128 + signal when killed: " << program.errors();
#endif
}

TEST_F(WkelvoDdeTest, SecondProgramLeavesTheFirstOnesSocketAlone) {
    Program first(config_, errPath("first"));
    ASSERT_TRUE(dde::DdeClient::waitForService("wkelvo", kStartMs)) << first.errors();
    const ino_t socket = inodeOf(socketPath());
    ASSERT_NE(socket, 0u);

    Program second(config_, errPath("second"));
    // The second program runs without the service and says nothing about it: another worksheet
    // program serving the name is no fault.
    ASSERT_TRUE(second.waitForLoop(kStartMs)) << second.errors();
    EXPECT_EQ(inodeOf(socketPath()), socket);
    EXPECT_TRUE(converses());

    // Ended, it has been through the whole start-up, its attempt at the service included.
    EXPECT_EQ(second.terminate(), 0) << second.errors();
    EXPECT_EQ(second.errors().find(kNoServiceLine), std::string::npos) << second.errors();
    EXPECT_EQ(inodeOf(socketPath()), socket);
    EXPECT_TRUE(converses());
    ASSERT_TRUE(first.waitForLoop(kStartMs)) << first.errors();
    EXPECT_EQ(first.terminate(), 0) << first.errors();
    EXPECT_FALSE(fs::exists(fs::symlink_status(socketPath())));
}

}  // namespace

// Events from another program through the DDE client end: a worksheet file inserted at the end
// of the active worksheet, then that worksheet printed to a PDF file by a "Print" naming its own
// file (the window stays open).  The events run in the order sent; the recovery copy the
// program saves at SIGTERM holds the worksheet's groups followed by the file's three.
TEST_F(WkelvoDdeTest, PasteThenPrintThroughTheDdeService) {
    const std::string dir = runtime_.path();
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir + "/" + name, std::ios::binary) << text;
        return dir + "/" + name;
    };
    const std::string mine = write("mine.kws", kelvo_test::worksheetText({"first;"}));
    const std::string three = write("three.kws", kelvo_test::worksheetText({"p1;", "p2;", "p3;"}));
    const std::string pdf = dir + "/out.pdf";
    const std::string script = write("script.txt", "printer \"PDF\" 1 0 0 0 \"" + pdf + "\"\n");
    // Settings of a program that has shown its introduction page: at a first start the page
    // opens as the worksheet's start-up statement ends, and a text event waiting for that end
    // then found the help window active and made a new worksheet for the text.
    write("config/rezuru5.ini", "[Options]\nLast Revision Startup=0\n");
    Program program(config_, errPath("events"), false, {mine}, {"WKELVO_GUI_SCRIPT=" + script});
    ASSERT_TRUE(dde::DdeClient::waitForService("wkelvo", kStartMs)) << program.errors();
    dde::DdeClient client;
    ASSERT_TRUE(client.connect("wkelvo"));
    ASSERT_EQ(client.initiate("wkelvo", "DURavIreru", kAnswerMs), dde::DdeClient::Reply::Positive);
    EXPECT_EQ(client.poke("BM_PASTE_TEXT", three, kAnswerMs), dde::DdeClient::Reply::Positive);
    EXPECT_EQ(client.poke("Print", mine + "\r\n", kAnswerMs), dde::DdeClient::Reply::Positive);
    EXPECT_TRUE(client.terminate(kAnswerMs));
    // The PDF printer renames its finished file into place: its presence ends the print.
    for (int waited = 0; waited < kStartMs && !fs::exists(pdf); waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(pdf)) << program.errors();
    EXPECT_EQ(program.terminate(), 0) << program.errors();
    const std::string saved = kelvo_test::readFileText(dir + "/mine.recovered.kws");
    ASSERT_EQ(kelvo_test::inputMissingInOrder(saved, {"first;", "p1;", "p2;", "p3;"}), "") << saved << "\nprogram errors:\n" << program.errors();
    EXPECT_EQ(kelvo_test::readFileText(pdf).substr(0, 5), "%PDF-");
    // The printed pages show the worksheet after the insertion.
    if (fs::exists("/usr/bin/pdftotext")) {
        const std::string text = dir + "/out.txt";
        ASSERT_EQ(std::system(("/usr/bin/pdftotext '" + pdf + "' '" + text + "'").c_str()), 0);
        const std::string shown = kelvo_test::readFileText(text);
        for (const char* input : {"first;", "p1;", "p3;"}) EXPECT_NE(shown.find(input), std::string::npos) << input << " in\n" << shown;
    }
}

// The exports of ddesend, loaded by name from a fresh copy of the library in each test, against
// a test service on the DDE layer, partners scripted on the frame functions, and a stand-in
// program that the registry's EXEPATH names.
#include "bridges/ddesend/ddesend.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <set>

#include "platform/registry/registry.h"
#include "tests/bridges/ddesend/ddesend_test_support.h"
#include "tests/support/build_paths.h"
#include "tests/support/named_rows.h"

using namespace ddesend_test;

namespace {

using kelvo_test::PrintTo;

constexpr const char* kApp = "wkelvo-test";
// Well above every wait the library makes with a partner that answers.
constexpr double kQuick = 0.5;

// CPU time of the calling thread alone: a wait that sleeps adds almost nothing to it, while one
// that spins adds its whole length.
double threadCpuSeconds() {
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

std::string fakeCommand(const std::string& report, const std::string& mode, const std::string& rest = "") {
    return std::string(build_paths::target_file("ddesend_fake_program")) + " " + report + " " + mode + " " + kApp + (rest.empty() ? "" : " " + rest);
}

// Members are built in the order declared and destroyed in reverse, so the runtime folder and the
// registry exist before the library is loaded and outlast it.
class DdeSend : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test calls an export that
    // was not loaded.
    void SetUp() override { ASSERT_TRUE(lib.loaded()) << ::dlerror(); }

    dde_test::RuntimeDir runtime;
    Registry registry;
    Library lib;
};

// --- Delivery to a running service ---

struct DeliveryRow {
    const char* name;
    bool table;         // SendDDETable, else SendDDEMath
    const char* text;   // may be null
    const char* item;   // expected
    std::string data;   // expected
};

// The bytes 1 to 255 in order. Zero is left out because the text travels through the exports as a
// NUL-terminated string and would end there.
std::string everyByte() {
    std::string s;
    for (int c = 1; c <= 255; ++c) s += static_cast<char>(c);
    return s;
}

// The delivery row below keeps a pointer into this string, so it must live as long as the rows do.
const std::string kEveryByte = everyByte();

class DdeSendDelivery : public DdeSend, public ::testing::WithParamInterface<DeliveryRow> {};

TEST_P(DdeSendDelivery, ServiceReceivesItemAndText) {
    const DeliveryRow& row = GetParam();
    // With an empty EXEPATH there is no program to start, so a delivery can only come through the
    // service already running.
    registry.write("Kelvo", kApp, "");
    RunningService service(kApp);
    ASSERT_TRUE(service.listening());
    int rc = row.table ? lib.table(row.text) : lib.math(row.text);
    EXPECT_EQ(rc, 0);
    auto events = service.events();
    // Exactly one poke may arrive; the assertion also stops the test before an empty list is
    // indexed.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, row.item);
    EXPECT_EQ(events[0].second, row.data);
}

INSTANTIATE_TEST_SUITE_P(Rows, DdeSendDelivery,
    ::testing::Values(
        DeliveryRow {"math_every_byte_value", false, kEveryByte.c_str(), "BM_LAUNCH_TEXT", kEveryByte},
        DeliveryRow {"table_text", true, "1\t2\n3\t4\n", "BM_PASTE_TEXT", "1\t2\n3\t4\n"},
        DeliveryRow {"math_null_text", false, nullptr, "BM_LAUNCH_TEXT", ""},
        DeliveryRow {"table_null_text", true, nullptr, "BM_PASTE_TEXT", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A table send that names a worksheet file: a readable regular file goes by its absolute path;
// any other is -3 at once, and nothing is sent (no program is started for it either).
struct TableFileRow {
    const char* name;
    const char* text;   // relative to the test's folder, which is the working folder
    int result;
    const char* sent;   // the data that arrives, relative to the folder; null for none
};

class DdeSendTableFiles : public DdeSend, public ::testing::WithParamInterface<TableFileRow> {};

TEST_P(DdeSendTableFiles, FileIsCheckedBeforeItIsSent) {
    const TableFileRow& row = GetParam();
    TempDir folder;
    // The blank in the name shows that the path is sent whole, not cut into words.
    std::ofstream(folder.path() + "/sheet one.kws") << "{VERSION 2 3 \"x\" \"y\"\n";
    std::filesystem::create_directory(folder.path() + "/a folder");
    // Opening a FIFO for reading blocks until a writer comes, and none ever does here; a library
    // that opened it plainly would hang instead of meeting the time limit below.
    ASSERT_EQ(::mkfifo((folder.path() + "/fifo").c_str(), 0600), 0);
    const std::string started = folder.path() + "/started";
    registry.write("Kelvo", kApp, fakeCommand(started, "exit"));
    RunningService service(kApp);
    ASSERT_TRUE(service.listening());
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    // A leading slash in a row means the test's folder: "/missing.kws" becomes the folder's path
    // plus "/missing.kws". A name without one goes to the library as it is, to be resolved against
    // the working folder.
    const std::string text = row.text[0] == '/' ? folder.path() + row.text : row.text;
    auto t0 = std::chrono::steady_clock::now();
    const int rc = lib.table(text.c_str());
    const double seconds = secondsSince(t0);
    // The working folder belongs to the whole process, so it is put back before any assertion can
    // leave the test early.
    std::filesystem::current_path(before);
    EXPECT_EQ(rc, row.result);
    EXPECT_LT(seconds, kQuick);
    auto events = service.events();
    if (row.sent == nullptr) {
        EXPECT_TRUE(events.empty());
    } else {
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].first, "BM_PASTE_TEXT");
        EXPECT_EQ(events[0].second, folder.path() + row.sent);
    }
    EXPECT_FALSE(std::filesystem::exists(started));
}

INSTANTIATE_TEST_SUITE_P(Rows, DdeSendTableFiles,
    ::testing::Values(
        TableFileRow {"absolute_path", "/sheet one.kws", 0, "/sheet one.kws"},
        TableFileRow {"relative_path_made_absolute", "sheet one.kws", 0, "/sheet one.kws"},
        TableFileRow {"missing_file", "/missing.kws", -3, nullptr},
        TableFileRow {"missing_relative_file", "missing.kws", -3, nullptr},
        TableFileRow {"folder", "/a folder", -3, nullptr},
        TableFileRow {"fifo_not_waited_on", "/fifo", -3, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DdeSend, TextAboveFrameLimitIsNotSent) {
    registry.write("Kelvo", kApp, "");
    RunningService service(kApp);
    // One byte over the limit for a single payload, so the text cannot fit whatever else the frame
    // carries.
    std::string text(dde::kMaxPayload + 1, 'x');
    EXPECT_EQ(lib.math(text.c_str()), -4);
    EXPECT_TRUE(service.events().empty());
}

// --- Registry values ---

TEST_F(DdeSend, NoSettingsAndNoServiceGivesMinus2AtOnce) {
    // Settings in a system file could name a service or a program, and the test could not then
    // count on finding none.
    if (std::filesystem::exists(registry_system_file()))
        GTEST_SKIP() << "a system registry file exists on this machine";
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(lib.math("x;"), -2);
    EXPECT_LT(secondsSince(t0), kQuick);
}

struct NameRow {
    const char* name;
    std::string connectTo, appName;
    std::string service;  // the name the call must reach
};

class DdeSendNames : public DdeSend, public ::testing::WithParamInterface<NameRow> {};

// The only service running has the row's expected name, so a result of 0 with one event proves
// which name the library chose. In the last row an APPNAME of 80 bytes is passed over and the call
// goes to "Kelvo".
TEST_P(DdeSendNames, CallReachesServiceOfName) {
    const NameRow& row = GetParam();
    registry.write(row.connectTo, row.appName, "");
    RunningService service(row.service);
    ASSERT_TRUE(service.listening());
    EXPECT_EQ(lib.math("1+1;"), 0);
    EXPECT_EQ(service.events().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Rows, DdeSendNames,
    ::testing::Values(
        NameRow {"appname_names_service", "Kelvo", "wk", "wk"},
        NameRow {"connect_to_when_no_appname", "Kelvo", "", "Kelvo"},
        NameRow {"appname_of_80_bytes_is_missing", "Kelvo", std::string(80, 'a'), "Kelvo"}),
    [](const auto& info) { return std::string(info.param.name); });

// EXEPATH fills the 260-byte buffer with its NUL at 259 bytes; at 260 it does not fit and
// nothing is started.
TEST_F(DdeSend, ExePathOf260BytesIsMissing) {
    TempDir dir;
    for (std::size_t size : {259u, 260u}) {
        SCOPED_TRACE(size);
        // The library keeps the settings it read first, so each size needs its own copy; the
        // fixture's would go on using the first command.
        Library fresh;
        std::string report = dir.path() + "/report" + std::to_string(size);
        std::string command = fakeCommand(report, "exit", "");
        // Pads with one blank and one long word: a command of 100 bytes gets 1 + 158 bytes to
        // reach 259. The command must be shorter than `size`, or the unsigned subtraction wraps.
        command += " " + std::string(size - command.size() - 1, 'p');
        ASSERT_EQ(command.size(), size);
        registry.write("Kelvo", kApp, command);
        auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(fresh.math("x;"), -2);
        EXPECT_LT(secondsSince(t0), 5.0);
        EXPECT_EQ(std::filesystem::exists(report), size == 259);
    }
}

// --- Set-up ---

TEST_F(DdeSend, SocketFolderOpenToOthersGivesMinus5UntilMended) {
    registry.write("Kelvo", kApp, "");
    RunningService service(kApp);
    ASSERT_TRUE(service.listening());
    // The folder's mode changes while the service is already listening in it, so the refusal comes
    // from the folder and not from a missing partner.
    ASSERT_EQ(::chmod(runtime.folder().c_str(), 0777), 0);
    EXPECT_EQ(lib.math("a;"), -5);
    EXPECT_EQ(lib.math("a;", 1), -6);  // the failed set-up counts as never done
    ASSERT_EQ(::chmod(runtime.folder().c_str(), 0700), 0);
    // The same library object succeeds once the mode is mended, so a failed set-up is tried again
    // and not remembered.
    EXPECT_EQ(lib.math("b;"), 0);
    ASSERT_EQ(service.events().size(), 1u);
    EXPECT_EQ(service.events()[0].second, "b;");
}

// Socket folders the DDE layer refuses; each gives -5 before any connection is tried.
struct FolderRow {
    const char* name;
    // Makes the refused folder at `folder` (the test's runtime folder beside it); false when
    // this machine cannot make it (another owner needs root).
    bool (*make)(const std::string& folder, const std::string& runtime);
};

class DdeSendRefusedFolder : public DdeSend, public ::testing::WithParamInterface<FolderRow> {};

// No service runs here, and a folder that is merely missing gives -2, so -5 shows that the folder
// itself was refused. The makers that use mkdir and then chmod do so because the umask can take
// bits away from mkdir's mode.
TEST_P(DdeSendRefusedFolder, GivesMinus5) {
    if (!GetParam().make(runtime.folder(), runtime.path())) GTEST_SKIP() << "needs root";
    registry.write("Kelvo", kApp, "");
    EXPECT_EQ(lib.math("a;"), -5);
}

INSTANTIATE_TEST_SUITE_P(Rows, DdeSendRefusedFolder,
    ::testing::Values(
        FolderRow {"open_to_group",
                   [](const std::string& f, const std::string&) { return ::mkdir(f.c_str(), 0750) == 0 && ::chmod(f.c_str(), 0750) == 0; }},
        FolderRow {"owned_by_another_user",
                   [](const std::string& f, const std::string&) {
                       // Only root may give a folder to another user, so for others this returns
                       // false and the test is skipped.
                       return ::geteuid() == 0 && ::mkdir(f.c_str(), 0700) == 0 && ::chown(f.c_str(), 65534, 65534) == 0;
                   }},
        FolderRow {"symbolic_link_to_a_folder",
                   [](const std::string& f, const std::string& r) {
                       // The link's target is a private folder of the test's own user, which
                       // leaves the link as the only ground for refusal.
                       std::string real = r + "/real";
                       return ::mkdir(real.c_str(), 0700) == 0 && ::symlink(real.c_str(), f.c_str()) == 0;
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DdeSend, MissingSocketFolderIsNoFailure) {
    registry.write("Kelvo", kApp, "");
    ASSERT_FALSE(std::filesystem::exists(runtime.folder()));
    EXPECT_EQ(lib.math("a;"), -2);
}

TEST_F(DdeSend, RegisteredFlagWithoutSetUpGivesMinus6) {
    registry.write("Kelvo", kApp, "");
    RunningService service(kApp);
    // The second argument claims that set-up was done by an earlier call. Before any set-up that
    // claim is refused even with a service listening; after the call with 0 has done it, the same
    // claim is accepted.
    EXPECT_EQ(lib.math("a;", 1), -6);
    EXPECT_EQ(lib.table("b\t1\n", 1), -6);   // table text: no file to check first
    EXPECT_TRUE(service.events().empty());
    EXPECT_EQ(lib.math("c;", 0), 0);
    EXPECT_EQ(lib.math("d;", 1), 0);
    EXPECT_EQ(service.events().size(), 2u);
}

TEST_F(DdeSend, SettingsAreReadOnce) {
    registry.write("Kelvo", "first", "");
    // Both services listen throughout, so a library that read the registry again would deliver
    // "b;" to the second one.
    RunningService first("first"), second("second");
    EXPECT_EQ(lib.math("a;"), 0);
    registry.write("Kelvo", "second", "");
    EXPECT_EQ(lib.math("b;"), 0);
    EXPECT_EQ(first.events().size(), 2u);
    EXPECT_TRUE(second.events().empty());
}

TEST_F(DdeSend, NoDescriptorLeftGivesMinus6) {
    registry.write("Kelvo", kApp, "");
    RunningService service(kApp);
    // This call does the set-up while descriptors are still to be had, so the later -6 cannot come
    // from a missing set-up.
    ASSERT_EQ(lib.math("a;"), 0);
    // dup returns the lowest free number. With 0 to 6 in use it gives 7, and a limit of 7 then
    // refuses every new descriptor while the open ones go on working.
    int lowest = ::dup(0);
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    rlimit old {};
    ::getrlimit(RLIMIT_NOFILE, &old);
    rlimit low = old;
    low.rlim_cur = static_cast<rlim_t>(lowest);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    // Nothing but the call runs under the lowered limit, which is lifted before the checks, since
    // they may need descriptors themselves.
    int rc = lib.math("b;", 1);
    ::setrlimit(RLIMIT_NOFILE, &old);
    EXPECT_EQ(rc, -6);
    EXPECT_EQ(service.events().size(), 1u);
}

// --- Starting the program ---

TEST_F(DdeSend, StartsProgramAndSendsWhenItsServiceComesUp) {
    TempDir dir;
    std::string report = dir.path() + "/report";
    registry.write("Kelvo", kApp, fakeCommand(report, "serve-1000", "\"two words\"  plain"));
    // A descriptor without close-on-exec, which the started program must not get.
    int inherited = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(inherited, 0);
    // Counted with `inherited` already open, so an equal count afterwards means that the call left
    // no descriptor behind.
    int before = openDescriptors();
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(lib.math("hello"), 0);
    double took = secondsSince(t0);
    EXPECT_GE(took, 0.95);
    EXPECT_LT(took, 4.0);
    EXPECT_FALSE(hasChild());
    EXPECT_EQ(openDescriptors(), before);
    ::close(inherited);

    Report r = awaitDelivery(report, 5000);
    // Ended before the checks, so that a failing assertion does not leave the program running.
    endProgram(r.pid);
    std::vector<std::string> expected {build_paths::target_file("ddesend_fake_program"), report, "serve-1000", kApp, "two words", "plain"};
    EXPECT_EQ(r.args, expected);
    for (int fd : r.fds) EXPECT_LT(fd, 3) << "descriptor " << fd << " reached the program";
    EXPECT_EQ(std::count(r.fds.begin(), r.fds.end(), inherited), 0);
    ASSERT_EQ(r.delivered.size(), 1u);
    // The number is the size of the data: "hello" has 5 bytes.
    EXPECT_EQ(r.delivered[0], "BM_LAUNCH_TEXT 5");
}

TEST_F(DdeSend, ProgramThatExitsWithoutServiceGivesMinus2Soon) {
    TempDir dir;
    std::string report = dir.path() + "/report";
    registry.write("Kelvo", kApp, fakeCommand(report, "exit"));
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(lib.math("x;"), -2);
    // Far below the 30 s the library gives a started program's service.
    EXPECT_LT(secondsSince(t0), 5.0);
    // The report proves that the program did start, so -2 here comes from its early end, unlike in
    // the test below, where the path does not exist.
    EXPECT_TRUE(std::filesystem::exists(report));
    EXPECT_FALSE(hasChild());
}

TEST_F(DdeSend, ProgramNotFoundGivesMinus2) {
    registry.write("Kelvo", kApp, "/nonexistent/wkelvo -nosplash");
    EXPECT_EQ(lib.math("x;"), -2);
    EXPECT_FALSE(hasChild());
}

// --- Scripted partners ---

TEST_F(DdeSend, PartnerThatNeverAnswersTerminateGivesMinus4After2Seconds) {
    registry.write("Kelvo", kApp, "");
    ScriptedPartner partner(kApp, ScriptedPartner::Script::NoTerminateAnswer);
    ASSERT_TRUE(partner.running());
    double cpu0 = threadCpuSeconds();
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(lib.math("x;"), -4);
    double took = secondsSince(t0);
    EXPECT_GE(took, 1.99);
    // Well under twice the wait, with room for a busy machine.
    EXPECT_LT(took, 3.5);
    // About two seconds of waiting must cost this thread under 0.1 s of CPU time, which a loop
    // that polls without sleeping would exceed.
    EXPECT_LT(threadCpuSeconds() - cpu0, 0.1);
}

struct PartnerRow {
    const char* name;
    ScriptedPartner::Script script;
};

class DdeSendPartners : public DdeSend, public ::testing::WithParamInterface<PartnerRow> {};

TEST_P(DdeSendPartners, FailingPartnerGivesMinus4) {
    registry.write("Kelvo", kApp, "");
    ScriptedPartner partner(kApp, GetParam().script);
    ASSERT_TRUE(partner.running());
    // A large text, so that the send is still under way when a closing partner has gone (a
    // SIGPIPE would end the test).
    std::string text(1 << 20, 'x');
    EXPECT_EQ(lib.math(text.c_str()), -4);
}

INSTANTIATE_TEST_SUITE_P(Rows, DdeSendPartners,
    ::testing::Values(PartnerRow {"negative_poke_ack", ScriptedPartner::Script::NegativePokeAck},
                      PartnerRow {"close_after_initiate", ScriptedPartner::Script::CloseAfterInitiate}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Threads ---

TEST_F(DdeSend, EightThreadsSendingAtOnce) {
    // All threads share one library object, and no call precedes them, so the first sends also
    // compete for the set-up and the reading of the settings.
    registry.write("Kelvo", kApp, "");
    RunningService service(kApp);
    ASSERT_TRUE(service.listening());
    constexpr int kThreads = 8, kTexts = 100;
    std::atomic<int> failures {0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kTexts; ++i) {
                std::string text = std::to_string(t) + ":" + std::to_string(i);
                if (lib.math(text.c_str()) != 0) ++failures;
            }
        });
    // Joining first makes the failure count final and ensures that every send has returned before
    // the events are read.
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    // Threads interleave freely, so the order of arrival is not compared. A multiset still catches
    // a text that is lost, doubled or mixed with another among the 800, from "0:0" to "7:99".
    std::multiset<std::string> got;
    for (const auto& e : service.events()) got.insert(e.second);
    std::multiset<std::string> expected;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kTexts; ++i) expected.insert(std::to_string(t) + ":" + std::to_string(i));
    EXPECT_EQ(got, expected);
}

}  // namespace

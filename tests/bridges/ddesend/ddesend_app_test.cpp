// ddesend end to end with the worksheet program: the exports, loaded by name as in
// ddesend_test.cpp, reach the program's own DDE service, with the program running in a child of
// the test (math text run by the kernel, a worksheet file inserted), and start the program
// that the registry's EXEPATH names when none runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/KMainFrame.h"
#include "app/KWorksheetApp.h"
#include "app/KWorksheetWindow.h"
#include "document/elements/sheet/SheetCell.h"
#include "document/elements/sheet/SheetRegion.h"
#include "document/exec/WorksheetDocument.h"
#include "document/styles/ElementKind.h"
#include "document/tree/Element.h"
#include "platform/dde/dde_socket.h"
#include "platform/gui/Application.h"
#include "platform/gui/gui_test.h"
#include "tests/app/program_loop.h"
#include "tests/bridges/ddesend/ddesend_test_support.h"
#include "tests/support/build_paths.h"
#include "tests/support/worksheet_text.h"

using namespace ddesend_test;

namespace {

namespace fs = std::filesystem;

constexpr const char* kApp = "wkelvo-test";

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) saved_ = old, hadOld_ = true;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (hadOld_) ::setenv(name_, saved_.c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::string saved_;
    bool hadOld_ = false;
};

class DdeSendEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // The program listens under the registry's APPNAME, as the library asks for it.
        registry.write("Kelvo", kApp, "");
        // Settings of a program that has shown its introduction page before: no help window
        // takes the place of the active worksheet.
        std::ofstream(registry.path() + "/rezuru5.ini") << "[Options]\nLast Revision Startup=0\n";
    }

    std::string sheet(const std::string& name, const std::vector<std::string>& inputs) const {
        const std::string path = dir.path() + "/" + name;
        std::ofstream(path, std::ios::binary) << kelvo_test::worksheetText(inputs);
        return path;
    }

    dde_test::RuntimeDir runtime;
    Registry registry;
    TempDir dir;
};

#if defined(KL_HAVE_REAL_KERNEL)
// Runs the call on a thread of its own while the program's event loop goes on, as another
// program's call comes while the program runs; the call's result.
int sendWhileTheLoopRuns(const std::function<int()>& call) {
    std::atomic<bool> done {false};
    int rc = 0;
    std::thread caller([&] {
        rc = call();
        done = true;
    });
    while (!done) {
        Application::reschedule();
        ::usleep(1000);
    }
    caller.join();
    return rc;
}

// Runs the worksheet program on the worksheet file in a child of the test (the expression
// library comes up once per process), with the kernel library in its process; `body` runs in
// its event loop with the active worksheet's window, its start-up statement done, and answers
// what it saw, which must be `expected`.
void inProgram(const std::string& sheet, const std::function<std::string(KWorksheetWindow&)>& body,
               const std::string& expected) {
    ::setenv("KELVO_KERNEL", build_paths::target_file("platform_kernel"), 1);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            gui::ensureApplication();
            gui::test::activate();
            std::string seen = "no worksheet window";
            app_test::runInLoop({"wkelvo", sheet, "-nosplash"}, [&](KWorksheetApp&) {
                auto* w = activeWorksheetWindow();
                if (!w) return;
                w->document()->runExecutionToEnd();
                seen = body(*w);
            });
            std::fprintf(stderr, "seen [%s]\n", seen.c_str());
            std::exit(seen == expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "seen");
    ::unsetenv("KELVO_KERNEL");
}

// The math text runs on the worksheet's kernel; its result comes back as one new group at the
// end of the worksheet, after the worksheet's own group.
TEST_F(DdeSendEndToEnd, MathTextAddsExecutionGroupInActiveWorksheet) {
    const std::string a = sheet("a.kws", {"alpha := 1;"});
    inProgram(a, [](KWorksheetWindow& w) {
        WorksheetDocument* doc = w.document();
        const int before = doc->root()->childCount();
        Library lib;
        const int rc = sendWhileTheLoopRuns([&] { return lib.math("1+2;"); });
        doc->runExecutionToEnd();
        std::string seen =
            "rc " + std::to_string(rc) + " groups +" + std::to_string(doc->root()->childCount() - before);
        for (const std::string& p : app_test::lastGroupParagraphs(doc)) seen += " [" + p + "]";
        return seen + (doc->modified ? " modified" : "");
    }, "rc 0 groups +1 [11:3] modified");
}

// The file's groups go in at the end of the worksheet, in order, before the call returns.
TEST_F(DdeSendEndToEnd, TableWithWorksheetPathInsertsItsElements) {
    const std::string a = sheet("a.kws", {"alpha := 1;"});
    const std::string three = sheet("three.kws", {"p1 := 11;", "p2 := 22;", "p3 := 33;"});
    const std::string saved = dir.path() + "/saved.kws";
    inProgram(a, [&](KWorksheetWindow& w) {
        Library lib;
        const int rc = sendWhileTheLoopRuns([&] { return lib.table(three.c_str()); });
        const bool modified = w.document()->modified;
        const bool written = w.commands().files().writeFile(saved, KWindowFiles::kSaveWorksheet);
        const std::string missing = kelvo_test::inputMissingInOrder(
            kelvo_test::readFileText(saved), {"alpha := 1;", "p1 := 11;", "p2 := 22;", "p3 := 33;"});
        return "rc " + std::to_string(rc) + (written ? " missing [" : " not saved [") + missing + "]" +
               (modified ? " modified" : "");
    }, "rc 0 missing [] modified");
}

// Table text (tabs between cells, line ends between rows) becomes a spreadsheet at the end of
// the worksheet holding the cells in their places, and no message box shows the table.
TEST_F(DdeSendEndToEnd, TableTextBecomesASpreadsheet) {
    const std::string a = sheet("a.kws", {"alpha := 1;"});
    inProgram(a, [&](KWorksheetWindow& w) {
        Library lib;
        const int rc = sendWhileTheLoopRuns([&] { return lib.table("1\t2\n3\t4+x\n"); });
        w.document()->runExecutionToEnd();
        std::string seen = "rc " + std::to_string(rc);
        // The spreadsheet in a group of the worksheet, which held none before.
        Element* root = w.document()->root();
        SheetRegion* sheet = nullptr;
        std::function<void(Element*)> find = [&](Element* e) {
            if (!sheet) sheet = dynamic_cast<SheetRegion*>(e);
            for (int i = 0; e && !sheet && i < e->childCount(); ++i) find(e->childAt(i));
        };
        for (int i = root->childCount() - 1; i >= 0 && !sheet; --i)
            if (root->childAt(i)->elementKind() == KIND_GROUP) find(root->childAt(i));
        if (!sheet) return seen + " no spreadsheet in the last group";
        for (int row = 1; row <= 2; ++row)
            for (int column = 1; column <= 2; ++column) {
                SheetCell* cell = sheet->model().cell(row, column);
                seen += " [" + (cell ? cell->inputText() : std::string("-")) + "]";
            }
        return seen + (gui::test::messages().empty() ? "" : " message box") + (w.document()->modified ? " modified" : "");
    }, "rc 0 [1] [2] [3] [4+x] modified");
}
#endif

// The pid of the process listening on the service's socket.
pid_t servicePid(const dde_test::RuntimeDir& runtime, const std::string& name) {
    sockaddr_un addr {};
    if (!dde::dde_socket_address(runtime.folder(), name, addr)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    pid_t pid = -1;
    ucred peer {};
    socklen_t size = sizeof peer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0)
        pid = peer.pid;
    ::close(fd);
    return pid;
}

bool running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, command, state;
    // The command is in parentheses and has no blank in this test.
    return stat >> pidText >> command >> state && state != "Z";
}

// Ends the started program, which is no child of the test, should the test stop before it did.
struct ProgramGuard {
    pid_t pid = -1;
    ~ProgramGuard() {
        if (pid > 0 && running(pid)) ::kill(pid, SIGKILL);
    }
};

// No program runs: the call starts the one EXEPATH names (its words, without a shell) and
// delivers once its service is up; the started program holds the file's groups, which the
// recovery copy it saves at SIGTERM shows (in whichever of its worksheets took them).
TEST_F(DdeSendEndToEnd, StartsWorksheetProgramFromRegistry) {
    const std::string a = sheet("a.kws", {"alpha := 1;"});
    const std::string three = sheet("three.kws", {"p1 := 11;", "p2 := 22;", "p3 := 33;"});
    const std::string script = dir.path() + "/empty.script";
    std::ofstream(script).flush();
    registry.write("Kelvo", kApp, std::string(build_paths::target_file("wkelvo")) + " " + a + " -nosplash");
    // What the started program inherits: the offscreen platform, a GUI script (so that SIGTERM
    // saves recovery copies instead of asking), the leak suppressions of the program, and the
    // test's folder as its current one (a new worksheet's copy goes there).
    ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
    ScopedEnv guiScript("WKELVO_GUI_SCRIPT", script);
    ScopedEnv leaks("LSAN_OPTIONS", std::string("suppressions=") + build_paths::test_data() + "/app/lsan.supp");
    const fs::path start = fs::current_path();
    fs::current_path(dir.path());

    Library lib;
    ProgramGuard program;
    EXPECT_EQ(lib.table(three.c_str()), 0);
    program.pid = servicePid(runtime, kApp);
    fs::current_path(start);
    ASSERT_GT(program.pid, 0) << "no program listens as " << kApp;
    EXPECT_FALSE(hasChild());

    ASSERT_EQ(::kill(program.pid, SIGTERM), 0);
    for (int waited = 0; waited < 60000 && running(program.pid); waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_FALSE(running(program.pid)) << "the program did not end at SIGTERM";
    std::vector<std::string> copies;
    std::string missing = "no recovery copy";
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        const std::string name = entry.path().filename();
        if (name.find(".recovered") == std::string::npos) continue;
        copies.push_back(name);
        const std::string m = kelvo_test::inputMissingInOrder(kelvo_test::readFileText(entry.path()),
                                                              {"p1 := 11;", "p2 := 22;", "p3 := 33;"});
        if (m.empty() || missing == "no recovery copy") missing = m;
        if (m.empty()) break;
    }
    EXPECT_EQ(missing, "") << copies.size() << " recovery copies";
}

}  // namespace

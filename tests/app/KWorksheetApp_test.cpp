// The application object: start-up and shut-down through Main on the offscreen platform, the
// command lines, the splash's life, the fatal error, the outermost guard, the installation
// directory and the small services.
#include "app/KWorksheetApp.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/KFrameAdaptor.h"
#include "app/KMainFrame.h"
#include "app/KWindowRegistry.h"
#include "app/help/KHelpManager.h"
#include "app/LogicalPalette.h"
#include "app/KStatusBar.h"
#include "app/KWorksheetWindow.h"
#include "platform/gui/StatusBar.h"
#include "app/KSplashWindow.h"
#include "document/exec/ExecutionGroup.h"
#include "document/tree/OutputSink.h"
#include "document/exec/WorksheetDocument.h"
#include "help/hwords.h"
#include "kernel_link/KKernelSession.h"
#include "platform/gui/gui_test.h"
#include "tests/support/build_paths.h"
#include "tovu/dag.h"
#include "tovu/parse_driver.h"
#include "util/errjump.h"
#include "util/messages.h"

namespace {

namespace fs = std::filesystem;

// What the running loop showed.
struct LoopView {
    int mdiWindows = 0;
    std::vector<std::string> titles;
    std::string frameTitle;
    bool frameVisible = false;
    bool splashExists = false;
    bool splashVisible = false;
    bool splashHasPicture = false;
};

// Variables the tests set for the program they start.
constexpr const char* kTestVariables[] = {"KELVO_KERNEL", "KELVO_KERNSRV", "KELVO_STATUS_PERIOD"};

class AppTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kwsapp_" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "config");
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        // The names the tests set later are in the environment before the application starts
        // Qt's threads (empty is unset to the program): setting a name the environment lacks
        // can move its table under a thread reading it (getenv), and a test died so.  The
        // tests give them back as empty for the same reason.
        for (const char* name : kTestVariables) ::setenv(name, "", 0);
        gui::ensureApplication();
        gui::test::activate();
        gui::test::clearRecords();
        gui::test::fixScreenSize(Size(1280, 1024));
    }
    void TearDown() override {
        gui::test::unfixScreenSize();
        gui::test::deactivate();
        fs::remove_all(dir_);
    }

    std::string worksheet(const std::string& name) {
        fs::path p = dir_ / name;
        std::ofstream(p) << "{VERSION 5 0 \"Linux\" \"5.0\" }\n{USTYLETAB }\n{SECT 0 }\n";
        return p.string();
    }

    // Runs Main on the words (the program name first); the probe looks at the running loop
    // and ends it.
    // The splash timer cannot run out during start-up unless a test asks for that.
    LoopView run(std::vector<std::string> words, const std::function<void(KWorksheetApp&)>& extra = nullptr,
                 unsigned splashMs = 3600 * 1000) {
        LoopView view;
        KWorksheetApp app;
        app.splashTimeoutMs = splashMs;
        app.onLoopRunning = [&](KWorksheetApp& a) {
            view.mdiWindows = Application::getMDIWindowCount();
            for (KWorksheetWindow* w : KWorksheetWindow::all()) view.titles.push_back(w->document()->title());
            view.frameTitle = a.frame->getText().str();
            view.frameVisible = a.frame->isVisible();
            view.splashExists = a.splash != nullptr;
            view.splashVisible = a.splash && a.splash->isVisible();
            view.splashHasPicture = a.splash && a.splash->hasPicture();
            if (extra) extra(a);
            Application::quit();
        };
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        app.Main(static_cast<int>(words.size()), argv.data());
        lastSplashCreated_ = app.splashCreated;
        lastSplashDeleted_ = app.splashDeleted;
        lastSplashShown_ = app.splashShown;
        EXPECT_EQ(worksheetApp(), nullptr);
        EXPECT_EQ(errjump_depth(), 0);
        return view;
    }

    fs::path dir_;
    bool lastSplashCreated_ = false, lastSplashDeleted_ = false, lastSplashShown_ = false;
};

TEST_F(AppTest, StartsWithTheFrameAndOneNewWorksheet) {
    LoopView view = run({"wkelvo"});
    EXPECT_TRUE(view.frameVisible);
    EXPECT_EQ(view.frameTitle, "Kelvo V Release 5");
    EXPECT_EQ(view.mdiWindows, 1);
    EXPECT_EQ(view.titles, std::vector<std::string>{"Untitled (1)"});
}

TEST_F(AppTest, CommandLinesOpenTheirWorksheets) {
    const std::string a = worksheet("a.kws"), b = worksheet("b.kws");
    // Expected titles: each window's title begins with its text (a server kernel adds its name).
    struct Row {
        const char* name;
        std::vector<std::string> words;
        std::vector<std::string> titles;
        std::vector<std::string> boxes;   // the message boxes the start-up shows, in order
    } rows[] = {
        {"only options open one new worksheet", {"wkelvo", "-kd", "l"}, {"Untitled (1)"}, {}},
        {"two files open both and no new one", {"wkelvo", a, b}, {"a.kws", "b.kws"}, {}},
        {"files after an option that takes no value open", {"wkelvo", "-nosplash", a, b}, {"a.kws", "b.kws"}, {}},
        {"a file named twice opens once", {"wkelvo", a, a}, {"a.kws"}, {}},
        {"a missing file opens nothing", {"wkelvo", (dir_ / "none.kws").string()}, {"Untitled (1)"},
         {"Unable to load the worksheet"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        gui::test::clearRecords();
        for (const std::string& box : r.boxes) {
            gui::test::Step ok;
            ok.kind = gui::test::Step::AnswerBox;
            ok.expect = box;
            ok.answer = 1;
            gui::test::addStep(ok);
        }
        LoopView view = run(r.words);
        EXPECT_EQ(gui::test::messages(), r.boxes);
        EXPECT_EQ(gui::test::stepsLeft(), 0u);
        EXPECT_EQ(gui::test::takeFailures(), std::vector<std::string>{});
        ASSERT_EQ(view.titles.size(), r.titles.size());
        for (std::size_t i = 0; i < r.titles.size(); ++i)
            EXPECT_EQ(view.titles[i].substr(0, r.titles[i].size()), r.titles[i]) << view.titles[i];
        EXPECT_EQ(view.mdiWindows, static_cast<int>(r.titles.size()));
    }
}

TEST_F(AppTest, FortyFiveWorksheetsOpenFortyFiveWindows) {
    std::vector<std::string> words{"wkelvo"};
    for (int i = 0; i < 45; ++i) words.push_back(worksheet("w" + std::to_string(i) + ".kws"));
    LoopView view = run(words);
    EXPECT_EQ(view.mdiWindows, 45);
    ASSERT_EQ(view.titles.size(), 45u);
    EXPECT_EQ(view.titles.back(), "w44.kws");
}

TEST_F(AppTest, SplashIsShownUnlessNosplashAndAlwaysCreatedAndDeleted) {
    struct Row {
        const char* name;
        std::vector<std::string> words;
        bool shown;
    } rows[] = {{"plain", {"wkelvo"}, true}, {"nosplash", {"wkelvo", "-nosplash"}, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        LoopView view = run(r.words);
        EXPECT_TRUE(lastSplashCreated_);
        EXPECT_EQ(lastSplashShown_, r.shown);
        // The loop was ended before the 3 s timer: the splash lives in the loop and goes at
        // shut-down.
        EXPECT_TRUE(view.splashExists);
        EXPECT_EQ(view.splashVisible, r.shown);
        // A splash that is not shown is not drawn either.
        EXPECT_EQ(view.splashHasPicture, r.shown);
        EXPECT_TRUE(lastSplashDeleted_);
    }
}

TEST_F(AppTest, ASplashTimerRunOutDuringStartUpEndsTheSplashBeforeTheLoop) {
    for (const std::vector<std::string>& words : {std::vector<std::string>{"wkelvo"},
                                                  std::vector<std::string>{"wkelvo", "-nosplash"}}) {
        SCOPED_TRACE(words.size() == 1 ? "splash" : "nosplash");
        LoopView view = run(words, nullptr, 0);
        EXPECT_TRUE(lastSplashCreated_);
        EXPECT_FALSE(view.splashExists);
        EXPECT_TRUE(lastSplashDeleted_);
    }
}

TEST_F(AppTest, SplashTimeoutDeletesTheSplashOnlyInsideTheLoop) {
    bool deletedInLoop = false;
    run({"wkelvo"}, [&](KWorksheetApp& app) {
        ASSERT_NE(app.splash, nullptr);
        app.splashTimeout();
        deletedInLoop = app.splash == nullptr;
    });
    EXPECT_TRUE(deletedInLoop);
    KWorksheetApp idle;   // not running: nothing happens
    idle.splashTimeout();
    EXPECT_EQ(idle.splash, nullptr);
}

TEST_F(AppTest, AnErrorEscapingToTheOutermostGuardShowsTheMessageAndShutsDown) {
    bool frameWent = false;
    {
        KWorksheetApp app;
        app.onLoopRunning = [](KWorksheetApp&) { raiseRecord(nullptr); };
        char name[] = "wkelvo";
        char* argv[] = {name, nullptr};
        app.Main(1, argv);
        frameWent = app.frame == nullptr && app.windowRegistry == nullptr;
    }
    EXPECT_TRUE(frameWent);
    const std::vector<std::string>& messages = gui::test::messages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "Internal Kelvo Error.  Exiting.");
    // The box was shown without an answer in the script; that note is this test's own.
    EXPECT_EQ(gui::test::takeFailures(),
              std::vector<std::string>{"script ran out at message box \"Internal Kelvo Error.  Exiting.\""});
    EXPECT_EQ(errjump_depth(), 0);
}

TEST_F(AppTest, ServicesInsideTheLoop) {
    run({"wkelvo"}, [&](KWorksheetApp& app) {
        // Placeholders: made once, in "kwsstatics".
        app.initExpressionPlaceholders();   // start-up made them already
        Dag first[] = {app.noMemoryText, app.queryText, app.doubleQueryText, app.charText, app.emptySequence};
        for (Dag d : first) EXPECT_NE(d, nullptr);
        app.initExpressionPlaceholders();
        Dag second[] = {app.noMemoryText, app.queryText, app.doubleQueryText, app.charText, app.emptySequence};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(first[i], second[i]) << i;
        // Busy indicator.
        app.showBusy(false, nullptr);
        EXPECT_EQ(app.frame->bars().statusBar()->getText().str(), "");
        EXPECT_FALSE(Application::isWaitMode());
        app.showBusy(true, "Loading worksheet");
        EXPECT_EQ(app.frame->bars().statusBar()->getText().str(), "Loading worksheet...");
        EXPECT_TRUE(Application::isWaitMode());
        app.showBusy(false, nullptr);
        EXPECT_EQ(app.frame->bars().statusBar()->getText().str(), "");
        EXPECT_FALSE(Application::isWaitMode());
        // A computation without a message (a spreadsheet's) shows the wait pointer and no bare "...".
        for (const char* none : {static_cast<const char*>(nullptr), ""}) {
            app.showBusy(true, none);
            EXPECT_EQ(app.frame->bars().statusBar()->getText().str(), "");
            EXPECT_TRUE(Application::isWaitMode());
            app.showBusy(false, nullptr);
            EXPECT_FALSE(Application::isWaitMode());
        }
        // A true-colour display: its colour count, no palette entries.
        EXPECT_FALSE(app.isMonochrome());
        ASSERT_NE(app.displayPalette, nullptr);
        EXPECT_EQ(app.displayPalette->count(), 16777216);
        EXPECT_TRUE(app.displayPalette->entries().empty());
        EXPECT_EQ(app.displayPalette->palette(), nullptr);
        // Directories: an unknown kind changes nothing; the start directory's kind returns there.
        fs::path before = fs::current_path();
        app.enterLastDirectory(4);
        EXPECT_EQ(fs::current_path(), before);
        fs::current_path(dir_);
        app.enterLastDirectory(KWorksheetApp::kStartDirectory);
        EXPECT_EQ(fs::current_path(), before);
        EXPECT_TRUE(app.ensurePrinter());
        EXPECT_NE(app.printer(), nullptr);
        // The three palettes, hidden as the default placements ask, with the frame as parent.
        for (Window* palette : {app.symbolPalette, app.expressionPalette, app.matrixPalette}) {
            ASSERT_NE(palette, nullptr);
            EXPECT_FALSE(palette->isVisible());
            EXPECT_EQ(palette->getParent(), app.frame);
        }
    });
}

// Counts the results a statement sends.
class CountingSink : public OutputSink {
public:
    void resetOutput() override { ++resets; }
    bool output(Dag, int) override { ++outputs; return true; }
    bool newTextInputRegion() override { return false; }
    int outputs = 0, resets = 0;
};

// Runs one statement in a worksheet window's document and answers how many outputs came.
int runStatement(KWorksheetWindow* window) {
    CountingSink sink;
    window->document()->executeInput(&sink, KString("1+2;"));
    window->document()->runExecutionToEnd();
    return sink.outputs;
}

// No child process is running: every kernel server started has exited (the link's waiter may
// not have reaped it yet).
bool noChildRunning() {
    for (const auto& e : fs::directory_iterator("/proc")) {
        std::ifstream stat(e.path() / "stat");
        std::string pid, comm, state, ppid;
        if (stat >> pid >> comm >> state >> ppid && ppid == std::to_string(::getpid()) && state != "Z") {
            std::fprintf(stderr, "still running: %s %s\n", pid.c_str(), comm.c_str());
            return false;
        }
    }
    return true;
}

// Shut-down ends the kernels before the storage they use goes (the sanitizer build reports a
// use after free otherwise) and leaves no kernel server behind.
// SIGTERM with no one to answer the save question (a test script runs the program): every
// modified worksheet is saved beside itself as a recovery copy, the program says where, and the
// files themselves and the unmodified worksheets are left alone.
TEST_F(AppTest, TerminationWithNoOneToAnswerSavesRecoveryCopiesOfModifiedWorksheets) {
    const std::string edited = worksheet("edited.kws");
    const std::string plain = worksheet("plain.kws");
    const std::string original = "{VERSION 5 0 \"Linux\" \"5.0\" }\n{USTYLETAB }\n{SECT 0 }\n";
    KWorksheetApp app;
    app.splashTimeoutMs = 3600 * 1000;
    int typedInto = 0;
    app.onLoopRunning = [&](KWorksheetApp&) {
        for (KWorksheetWindow* w : KWorksheetWindow::all()) {
            if (w->document()->filePath().empty() || !fs::equivalent(w->document()->filePath(), edited)) continue;
            for (char ch : std::string("q7:=1;")) w->keyInput(KeyEvent(static_cast<uint8_t>(ch), KEY_OTHER));
            ++typedInto;
        }
        // The loop is left running: the signal alone must end it.
        ::raise(SIGTERM);
    };
    std::vector<std::string> words = {"wkelvo", edited, plain, "-nosplash"};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStderr();
    app.Main(static_cast<int>(words.size()), argv.data());
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(typedInto, 1) << err;
    auto contents = [](const fs::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const fs::path copy = dir_ / "edited.recovered.kws";
    ASSERT_TRUE(fs::exists(copy)) << err;
    EXPECT_NE(contents(copy).find("q7:=1;"), std::string::npos) << "the copy holds the typed input";
    EXPECT_NE(err.find(copy.string()), std::string::npos) << err;
    EXPECT_EQ(contents(edited), original) << "the worksheet's own file is left as it was";
    EXPECT_FALSE(fs::exists(dir_ / "plain.recovered.kws")) << "an unmodified worksheet has no copy";
}

TEST_F(AppTest, ShutDownEndsEveryKernelFirst) {
#if defined(KL_HAVE_REAL_KERNEL) && defined(KL_HAVE_KERNSRV)
    ::setenv("KELVO_KERNEL", build_paths::target_file("platform_kernel"), 1);
    ::setenv("KELVO_KERNSRV", build_paths::target_file("kernsrv"), 1);
    struct Row {
        const char* name;
        std::vector<std::string> words;
        int worksheets;
    } rows[] = {
        {"the shared in-process kernel", {"wkelvo", "-nosplash"}, 2},
        {"two worksheets on their own servers", {"wkelvo", "-km", "p"}, 2},
    };
    // Each row runs in a fresh process (the expression library is brought up once per process,
    // as in the program); it exits 0 when the statements ran and no server is left, and the
    // leak check at its exit fails it otherwise.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EXIT(
            {
                bool ok = noChildRunning();
                std::vector<int> outputs;
                run(r.words, [&](KWorksheetApp& app) {
                    while (static_cast<int>(KWorksheetWindow::all().size()) < r.worksheets)
                        app.frame->frame_command(commandOfItem(1101));
                    for (KWorksheetWindow* w : KWorksheetWindow::all())
                        outputs.push_back(runStatement(w));
                });
                ok = ok && outputs == std::vector<int>(r.worksheets, 1) && noChildRunning();
                std::fprintf(stderr, "ok %d\n", ok ? 1 : 0);
                std::exit(ok ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "ok 1");
    }
    ::setenv("KELVO_KERNEL", "", 1);
    ::setenv("KELVO_KERNSRV", "", 1);
#else
    GTEST_SKIP() << "built without the kernel library and server";
#endif
}

// Test processes start the program more than once: shut-down leaves the expression library as
// a fresh start does, so that a deep copy after it (the library's copy table lives in the
// default area that shut-down frees) and a second start-up with its in-process kernel work.
TEST_F(AppTest, ASecondStartUpInOneProcessFindsTheLibraryWhole) {
#if defined(KL_HAVE_REAL_KERNEL)
    ::setenv("KELVO_KERNEL", build_paths::target_file("platform_kernel"), 1);
#endif
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        int outputs = -1;
        LoopView view = run({"wkelvo", "-nosplash"}, [&](KWorksheetApp&) {
#if defined(KL_HAVE_REAL_KERNEL)
            outputs = runStatement(KWorksheetWindow::all().front());
#endif
        });
        EXPECT_EQ(view.titles, std::vector<std::string>{"Untitled (1)"});
#if defined(KL_HAVE_REAL_KERNEL)
        EXPECT_EQ(outputs, 1);
#endif
        tovu_start();   // already started: nothing is made again
        Dag sum = dag_new2(DAG_SUM, dag_name("a"), dag_one);
        Dag copy = dag_copy_deep(sum, nullptr, nullptr);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, sum);
        EXPECT_TRUE(dag_equal(copy, sum));
    }
#if defined(KL_HAVE_REAL_KERNEL)
    ::setenv("KELVO_KERNEL", "", 1);
#endif
}

// The kernel's help requests reach the help manager, in process and behind kernsrv: the
// session's start-up sets the help path from libname (the kernel library's folder), an
// assignment to libname sets it again, INTERFACE_HELP(insert, ...) stores a page in a libname
// folder, and help(topic) and a "?" query (by an alias) show it in a help window.
TEST_F(AppTest, TheKernelsHelpRequestsStoreAndShowPages) {
#if defined(KL_HAVE_REAL_KERNEL) && defined(KL_HAVE_KERNSRV)
    ::setenv("KELVO_KERNEL", build_paths::target_file("platform_kernel"), 1);
    ::setenv("KELVO_KERNSRV", build_paths::target_file("kernsrv"), 1);
    std::string kernelFolder = build_paths::target_file("platform_kernel");
    kernelFolder.erase(kernelFolder.find_last_of('/'));
    const std::string lib = (dir_ / "helplib").string();
    fs::create_directories(lib);
    struct Row {
        const char* name;
        std::vector<std::string> words;
    } rows[] = {
        {"in process", {"wkelvo", "-nosplash"}},
        {"behind kernsrv", {"wkelvo", "-nosplash", "-km", "p"}},
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        fs::remove(lib + "/kelvo.hdb");
        EXPECT_EXIT(
            {
                std::string why;
                run(r.words, [&](KWorksheetApp& app) {
                    KWorksheetWindow* w = KWorksheetWindow::all().front();
                    WorksheetDocument* doc = w->document();
                    doc->runExecutionToEnd();   // the session's start-up statement
                    KHelpManager& help = KHelpManager::instance();
                    if (help.paths().empty() || help.paths().front() != kernelFolder + "/kelvo.hdb")
                        why += "start-up path " + (help.paths().empty() ? std::string() : help.paths().front()) + "; ";
                    CountingSink sink;
                    const std::string text = "libname := \"" + lib + "\": INTERFACE_HELP(insert, helpfile = \"" +
                                             lib + "\", topic = mytopic, aliases = [othername], " +
                                             "text = TEXT(\"A page about things\")): help(mytopic):";
                    doc->executeInput(&sink, KString(text.c_str()));
                    doc->runExecutionToEnd();
                    if (help.paths().empty() || help.paths().front() != lib + "/kelvo.hdb") why += "libname path; ";
                    if (!fs::exists(lib + "/kelvo.hdb")) why += "no database; ";
                    KWindowRegistry* registry = app.frame->windows().registry();
                    auto* page = dynamic_cast<KWorksheetWindow*>(registry->find("mytopic", KWindowRegistry::kModeHelpTopic));
                    if (!page) why += "help(mytopic) shows nothing; ";
                    if (page) delete page->adaptor;
                    const char* section = nullptr;
                    const char* topic = help_query_normalise("?othername", &section);
                    if (!doc->host()) why += "the worksheet has no host; ";
                    else doc->host()->showHelpTopic(topic, section, nullptr);
                    if (!registry->find("mytopic", KWindowRegistry::kModeHelpTopic)) why += "?othername shows nothing; ";
                });
                std::fprintf(stderr, "%s\nok %d\n", why.c_str(), why.empty() ? 1 : 0);
                std::exit(why.empty() ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "ok 1");
    }
    ::setenv("KELVO_KERNEL", "", 1);
    ::setenv("KELVO_KERNSRV", "", 1);
#else
    GTEST_SKIP() << "built without the kernel library and server";
#endif
}

// The status bar shows the kernel's figures of the active worksheet while a long statement runs
// and after it: a loop runs until the bar shows a time and a memory figure other than zero (the
// kernel sends them every millisecond of the period set here), then the bar's own update
// interrupts it; the figures stay after the statement has ended.  In process and behind kernsrv.
// (The loop's bound only ends a run in which no figures ever come.)
struct StatusFiguresRun {
    static inline KStatusBar* bar = nullptr;
    static inline WorksheetDocument* running = nullptr;
    static inline std::string during;   // the figures the bar showed when the loop was stopped
    static inline DocumentHost* programHost = nullptr;

    static std::string text(uint16_t item) { return bar ? bar->getItemText(item).str() : std::string("<no bar>"); }
    static bool nonZero(const std::string& time, const std::string& bytes) {
        return time.rfind("Time:", 0) == 0 && time != "Time:   0.0s" && bytes.rfind("Bytes:", 0) == 0 &&
               bytes != "Bytes:  0.0K";
    }
    // The program's host, with the figures watched as they are shown.
    struct WatchingHost : DocumentHost {
        bool processEvents() override { return programHost->processEvents(); }
        void showKernelStatus(WorksheetDocument* d, const char* memory, const char* time) override {
            onShown(d, memory, time);
        }
    };
    static void onShown(WorksheetDocument* d, const char* memory, const char* time) {
        programHost->showKernelStatus(d, memory, time);
        const std::string t = text(KStatusBar::kTimeItem);
        const std::string b = text(KStatusBar::kBytesItem);
        if (during.empty() && running->computing() && nonZero(t, b)) {
            during = t + " " + b;
            running->interrupt();
        }
    }
    // Exits 0 when the figures showed during the statement and stayed after it.
    template <class Run>
    [[noreturn]] static void check(Run run) {
        std::string afterTime;
        std::string afterBytes;
        int outputs = 0;
        run([&](KWorksheetApp& app) {
            bar = app.frame->bars().statusBar();
            running = KWorksheetWindow::all().front()->document();
            running->runExecutionToEnd();   // the session's start-up statement
            programHost = running->host();
            WatchingHost watching;
            running->setHost(&watching);
            CountingSink sink;
            running->executeInput(&sink, KString("for i to 10^8 do x := i od:"));
            running->runExecutionToEnd(1000000);
            outputs = sink.outputs;   // the interrupt's warning
            afterTime = text(KStatusBar::kTimeItem);
            afterBytes = text(KStatusBar::kBytesItem);
            running->setHost(programHost);
        });
        const bool ok = !during.empty() && nonZero(afterTime, afterBytes) && outputs == 1;
        std::fprintf(stderr, "during [%s] after [%s %s] outputs %d\nok %d\n", during.c_str(), afterTime.c_str(),
                     afterBytes.c_str(), outputs, ok ? 1 : 0);
        std::exit(ok ? 0 : 1);
    }
};

TEST_F(AppTest, TheStatusBarShowsTheKernelsFiguresDuringAndAfterALongStatement) {
#if defined(KL_HAVE_REAL_KERNEL) && defined(KL_HAVE_KERNSRV)
    ::setenv("KELVO_KERNEL", build_paths::target_file("platform_kernel"), 1);
    ::setenv("KELVO_KERNSRV", build_paths::target_file("kernsrv"), 1);
    ::setenv("KELVO_STATUS_PERIOD", "1", 1);
    struct Row {
        const char* name;
        std::vector<std::string> words;
    } rows[] = {
        {"in process", {"wkelvo", "-nosplash"}},
        {"behind kernsrv", {"wkelvo", "-nosplash", "-km", "p"}},
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto program = [&](const std::function<void(KWorksheetApp&)>& body) { run(r.words, body); };
        EXPECT_EXIT(StatusFiguresRun::check(program), ::testing::ExitedWithCode(0), "ok 1");
    }
    ::setenv("KELVO_STATUS_PERIOD", "", 1);
    ::setenv("KELVO_KERNEL", "", 1);
    ::setenv("KELVO_KERNSRV", "", 1);
#else
    GTEST_SKIP() << "built without the kernel library and server";
#endif
}

TEST(KWorksheetAppPaths, InstallDirectoryDropsTheProgramAndItsFolder) {
    EXPECT_EQ(KWorksheetApp::installDirectoryOf("/opt/kelvo/bin/wkelvo"), "/opt/kelvo");
    EXPECT_EQ(KWorksheetApp::installDirectoryOf("/opt/kelvo/app/../bin/wkelvo"), "/opt/kelvo");
    // The program's own file is the real one, whatever argv[0] says.
    EXPECT_EQ(KWorksheetApp::programFile("wkelvo"), fs::canonical("/proc/self/exe").string());
}

TEST(KWorksheetAppPaths, DataFoldersPreferShare) {
    fs::path install = fs::temp_directory_path() / ("kelvo_install_" + std::to_string(::getpid()));
    fs::create_directories(install);
    EXPECT_EQ(KWorksheetApp::dataFolderOf(install.string(), "afm"), (install / "afm").string());
    fs::create_directories(install / "share" / "afm");
    EXPECT_EQ(KWorksheetApp::dataFolderOf(install.string(), "afm"), (install / "share" / "afm").string());
    fs::remove_all(install);
}

// fatal_error ends the process: each code runs in a child whose message boxes write to stderr.
std::string fatalErrorOutput(int16_t code, int& status) {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 2);
        MessageGuiHooks hooks;
        hooks.errorBox = [](void*, int, const char* text) { std::fprintf(stderr, "BOX[%s]\n", text); };
        hooks.isRunning = [] { return true; };
        messages_set_gui_hooks(hooks);
        KWorksheetApp app;
        app.fatal_error(code);
    }
    ::close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, std::size_t(n));
    ::close(fds[0]);
    ::waitpid(pid, &status, 0);
    // Only the boxes: the child's exit may add sanitizer notes.
    std::string boxes;
    for (std::size_t at = out.find("BOX["); at != std::string::npos; at = out.find("BOX[", at + 1))
        boxes += out.substr(at, out.find('\n', at) + 1 - at);
    return boxes;
}

TEST(KWorksheetAppFatal, ShowsTheCodeUnless768) {
    struct Row {
        int16_t code;
        const char* expected;
    } rows[] = {{5, "BOX[Fatal Application Error: code 5]\n"}, {-3, "BOX[Fatal Application Error: code -3]\n"},
                {768, ""}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code);
        int status = 0;
        EXPECT_EQ(fatalErrorOutput(r.code, status), r.expected);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_NE(WEXITSTATUS(status), 0);
    }
}

}  // namespace

// Other programs' events delivered to the running program's app_event: the file names'
// splitting, the numbered print files, opening and printing files, inserting a worksheet file,
// names that are not understood, and events that arrive while another is handled.
#include "app/KAppEvents.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/KFrameAdaptor.h"
#include "app/KHelpDocument.h"
#include "app/KMainFrame.h"
#include "app/KWindowFrameCalls.h"
#include "app/KWorksheetApp.h"
#include "app/KWorksheetWindow.h"
#include "app/PrintView.h"
#include "document/edit/UndoHistory.h"
#include "document/tree/OutputSink.h"
#include "document/exec/ResultSink.h"
#include "document/exec/WorksheetDocument.h"
#include "document/elements/math/MathElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/TextElement.h"
#include "document/styles/ElementKind.h"
#include "document/tree/Element.h"
#include "document/tree/ViewCaret.h"
#include "platform/gui/Application.h"
#include "platform/gui/gui_test.h"
#include "tests/app/print_view_hooks.h"
#include "tests/app/program_loop.h"
#include "tests/support/build_paths.h"
#include "tests/support/worksheet_text.h"
#include "util/KString.h"

namespace {

namespace fs = std::filesystem;

TEST(AppEventFileNames, SplitAtLineFeedsWithoutCarriageReturnsOrEmptyNames) {
    // The rows show the order of the work: split at line feeds, take one carriage return from the
    // end of a line that had a line feed, then drop empty names. So "a.kws\r\n\r\nb.kws\r\n" gives
    // "a.kws", an empty name that is dropped, and "b.kws". Spaces and quotation marks stay in the
    // name as they are.
    struct Row {
        const char* data;
        std::vector<std::string> names;
    } rows[] = {
        {"a.kws", {"a.kws"}},
        {"a.kws\nb.kws", {"a.kws", "b.kws"}},
        {"a.kws\r\nb.kws\n", {"a.kws", "b.kws"}},
        {"\n\na.kws\n\n", {"a.kws"}},
        {"a.kws\r\n\r\nb.kws\r\n", {"a.kws", "b.kws"}},
        {"", {}},
        {"\n", {}},
        {"\r\n", {}},
        // A carriage return that ends no line belongs to the name.
        {"a\rb.kws", {"a\rb.kws"}},
        {"a.kws\r", {"a.kws\r"}},
        {"dir with space/x.kws\n\"q.kws\"", {"dir with space/x.kws", "\"q.kws\""}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.data);
        EXPECT_EQ(app_events::splitFileNames(r.data), r.names);
    }
}

TEST(AppEventPrintFiles, LaterFilesGetTheirNumberBeforeTheExtension) {
    // Numbers of 0 and below leave the name alone, so the first file keeps the name the user
    // chose. The extension starts at the last dot of the last path part: a dot in a folder such as
    // a.b does not count, out.x.pdf becomes out.x-1.pdf, and a leading dot as in .hidden starts no
    // extension.
    struct Row {
        const char* file;
        int number;
        const char* expected;
    } rows[] = {
        {"out.pdf", 0, "out.pdf"},
        {"out.pdf", 1, "out-1.pdf"},
        {"out.pdf", 12, "out-12.pdf"},
        {"/tmp/a.b/out", 2, "/tmp/a.b/out-2"},
        {"/tmp/a.b/out.x.pdf", 1, "/tmp/a.b/out.x-1.pdf"},
        {"/tmp/.hidden", 1, "/tmp/.hidden-1"},
        {"out", -1, "out"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.file) + " " + std::to_string(r.number));
        EXPECT_EQ(PrintView::numberedPrintFile(r.file, r.number), r.expected);
    }
}

// An empty list gives an empty string, so comparing with "" both checks that there were no
// failures and prints all of them when there are some.
std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

// Returns the raw bytes, so two saves can be compared exactly. A file that cannot be opened gives
// an empty string.
std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class AppEventsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name is the same for the tests of one process, so what an earlier test left
        // is removed before the folders are made again.
        dir_ = fs::temp_directory_path() / ("kwsevents_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "config");
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);
        // A socket folder of the test's own: the program's DDE service does not meet another's.
        fs::create_directories(dir_ / "run");
        // The runtime directory is meant to be open to its owner alone, so the rights are replaced
        // and not merely added to.
        fs::permissions(dir_ / "run", fs::perms::owner_all, fs::perm_options::replace);
        ::setenv("XDG_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
        // The folders and environment variables are set before the application is made, so nothing
        // started from here on sees the user's own settings. Records and failures left by an
        // earlier test are then thrown away, and a fixed screen size keeps the window layout the
        // same on different machines.
        gui::ensureApplication();
        gui::test::activate();
        gui::test::clearRecords();
        gui::test::takeFailures();
        gui::test::fixScreenSize(Size(1280, 1024));
    }
    void TearDown() override {
        // Steps a failed test left in the script are dropped here, so they cannot answer a dialog
        // of the next test.
        gui::test::setScript({});
        gui::test::unfixScreenSize();
        gui::test::deactivate();
        ::unsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(dir_);
    }

    std::string sheet(const std::string& name, const std::vector<std::string>& inputs) {
        fs::path p = dir_ / name;
        // The temporary stream is closed at the end of this statement, so the file is complete
        // when its path is returned. An existing file of that name is replaced, which lets tests
        // with several rows call this again.
        std::ofstream(p, std::ios::binary) << kelvo_test::worksheetText(inputs);
        return p.string();
    }

    // Queues one answer to one print dialog: the PDF printer writing to the given file. Tests that
    // also expect stepsLeft() to be 0 thereby check that the dialog really came.
    static void printTo(const std::string& pdf) {
        gui::test::Step step;
        step.kind = gui::test::Step::ChoosePrinter;
        step.text = "PDF";
        step.path = pdf;
        gui::test::setScript({step});
    }

    static KWorksheetWindow* active() { return activeWorksheetWindow(); }

    fs::path dir_;
};

TEST_F(AppEventsTest, NamesNotUnderstoodAndEmptyDataChangeNothing) {
    const std::string a = sheet("a.kws", {"x := 1;", "y := 2;"});
    const std::string b = sheet("b.kws", {"z;"});
    std::string before, after;
    std::size_t windowsBefore = 0, windowsAfter = 0;
    app_test::runInLoop({"wkelvo", a}, [&](KWorksheetApp& app) {
        KWorksheetWindow* w = active();
        ASSERT_NE(w, nullptr);
        // Saving first puts the file into the program's own written form. Comparing with the
        // generated file instead would show differences that no event caused.
        ASSERT_TRUE(w->commands().files().save());
        before = readBytes(a);
        windowsBefore = KWorksheetWindow::all().size();
        // The names are matched with their exact case, so "open" and "bm_launch_text" are unknown.
        // The known names come with no data, and the last row has line ends but no file name;
        // these must do nothing either, and show no message box.
        const struct {
            const char* name;
            std::string data;
        } events[] = {
            {"Other", "1+2;"}, {"open", b}, {"print", b}, {"bm_launch_text", "1+2;"},
            {"BM_LAUNCH_TEXT", ""}, {"BM_PASTE_TEXT", ""}, {"Open", ""}, {"Print", ""},
            {"Open", "\n\r\n"},
        };
        for (const auto& e : events) app.app_event(String(e.name), String(e.data));
        windowsAfter = KWorksheetWindow::all().size();
        EXPECT_EQ(active(), w);
        // The window count would miss text put into the open worksheet. Saving again and comparing
        // bytes catches that.
        ASSERT_TRUE(w->commands().files().save());
        after = readBytes(a);
    });
    EXPECT_EQ(windowsAfter, windowsBefore);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(gui::test::messages().empty());
    EXPECT_EQ(joined(gui::test::takeFailures()), "");
}

TEST_F(AppEventsTest, OpenTakesCarriageReturnsAndSkipsEmptyNames) {
    const std::string a = sheet("a.kws", {"a;"});
    const std::string b = sheet("b.kws", {"b;"});
    std::vector<std::string> titles;
    app_test::runInLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        // Mixed line ends in one event: the carriage return must not become part of the first
        // path, and the final line feed must not produce a third, empty name.
        app.app_event(String("Open"), String(a + "\r\n" + b + "\n"));
        for (KWorksheetWindow* w : KWorksheetWindow::all()) titles.push_back(fs::path(w->document()->filePath()).filename());
    });
    // The empty title is the worksheet the program starts with, which has no file. Opening files
    // leaves it in place and adds the new windows behind it in the order of the names.
    EXPECT_EQ(titles, (std::vector<std::string>{"", "a.kws", "b.kws"}));
    EXPECT_TRUE(gui::test::messages().empty());
    EXPECT_EQ(joined(gui::test::takeFailures()), "");
}

TEST_F(AppEventsTest, PasteAppendsTheFilesGroupsAtTheEndWithTheCaretAfterThem) {
    const std::string a = sheet("a.kws", {"first;", "second;"});
    const std::string three = sheet("three.kws", {"p1;", "p2;", "p3;"});
    std::string saved, original, undone;
    bool caretInLast = false;
    app_test::runInLoop({"wkelvo", a}, [&](KWorksheetApp& app) {
        KWorksheetWindow* w = active();
        ASSERT_NE(w, nullptr);
        // This save gives the bytes the undo at the end has to bring back.
        ASSERT_TRUE(w->commands().files().save());
        original = readBytes(a);
        // The caret starts at the top: the file still goes to the end.
        app.app_event(String("BM_PASTE_TEXT"), String(three));
        EXPECT_EQ(active(), w);
        Element* root = w->document()->root();
        // The caret sits deep inside a group, so the loop climbs until it finds the element
        // directly under the root. That one must be the last child; an element outside the tree
        // ends as null and fails the check.
        Element* e = w->caret()->element();
        while (e && e->parent() != root) e = e->parent();
        caretInLast = e != nullptr && e == root->lastChild();
        EXPECT_TRUE(w->document()->modified);
        ASSERT_TRUE(w->commands().files().save());
        saved = readBytes(a);
        // The writer breaks long lines: the texts are looked for in the joined lines.
        saved.erase(std::remove_if(saved.begin(), saved.end(), [](char c) { return c == '\r' || c == '\n'; }), saved.end());
        // The whole insertion is one undo group, and its undo gives the worksheet back.
        UndoHistory* history = w->document()->undoHistory();
        // One undo step must take back all three pasted groups. Were they recorded separately, a
        // single undo would leave some of them in the file and the comparison with the original
        // would fail.
        ASSERT_EQ(history->groupCount(), 1);
        KString menu;
        ASSERT_TRUE(history->undoMenuText(menu));
        EXPECT_STREQ(menu.text(), "Paste");
        history->undo(w->caret());
        ASSERT_TRUE(w->commands().files().save());
        undone = readBytes(a);
    });
    EXPECT_EQ(undone, original);
    EXPECT_TRUE(caretInLast);
    // The file's groups join the worksheet's: no section of their own inside it.
    EXPECT_EQ(saved.find("{SECT", saved.find("{SECT") + 1), std::string::npos) << saved;
    // An empty result means that the five inputs were found in this order: the worksheet's own
    // come first and the file's groups follow, themselves in their old order.
    EXPECT_EQ(kelvo_test::inputMissingInOrder(saved, {"first;", "second;", "p1;", "p2;", "p3;"}), "")
        << saved;
    EXPECT_TRUE(gui::test::messages().empty());
}

// Events sent as soon as the program's service listens come while it starts up: they wait until
// the worksheet its command line names is open, and are then handled in the order sent (the
// paste went into a new worksheet of its own when the start-up let it in before the load).
TEST_F(AppEventsTest, EventsDuringTheStartUpWaitForTheCommandLinesWorksheet) {
    const std::string a = sheet("a.kws", {"first;"});
    const std::string three = sheet("three.kws", {"p1;", "p2;", "p3;"});
    const std::string b = sheet("b.kws", {"b;"});
    // Both events are posted before the program is started, so they are already queued when its
    // loop first runs. The paste comes first, so it must go into a.kws and not into the file that
    // the second event opens.
    Application::postAppEvent(String("BM_PASTE_TEXT"), String(three));
    Application::postAppEvent(String("Open"), String(b));
    std::vector<std::string> titles;
    std::string saved;
    app_test::runInLoop({"wkelvo", a}, [&](KWorksheetApp&) {
        // Without the hold the paste may take a window of its own and nothing more comes: wait
        // with a deadline, not for events.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Two conditions have to hold before the check: no event is waiting and the second window
        // exists. Either one alone could be true before the events have even been taken from the
        // queue. The short sleep keeps the wait from using the processor fully.
        while ((app_events::waitingCount() > 0 || KWorksheetWindow::all().size() < 2) && std::chrono::steady_clock::now() < until) {
            Application::reschedule();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        for (KWorksheetWindow* w : KWorksheetWindow::all()) titles.push_back(fs::path(w->document()->filePath()).filename());
        KWorksheetWindow* first = KWorksheetWindow::all().empty() ? nullptr : KWorksheetWindow::all().front();
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(first->commands().files().save());
        saved = readBytes(a);
        saved.erase(std::remove_if(saved.begin(), saved.end(), [](char c) { return c == '\r' || c == '\n'; }), saved.end());
    });
    // Two titles also show that no third, unnamed worksheet was made for the paste.
    EXPECT_EQ(titles, (std::vector<std::string>{"a.kws", "b.kws"}));
    EXPECT_EQ(kelvo_test::inputMissingInOrder(saved, {"first;", "p1;", "p2;", "p3;"}), "") << saved;
    EXPECT_TRUE(gui::test::messages().empty());
}

TEST_F(AppEventsTest, APasteWithNoWorksheetOpenMakesExactlyOne) {
    const std::string three = sheet("three.kws", {"p1;", "p2;", "p3;"});
    std::size_t windows = 0;
    app_test::runInLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        // Closes the worksheet that the program opened at its start, so the event finds none. The
        // assertion after it makes sure of that, as a remaining window would simply take the
        // paste.
        app.frame->frame_command(CommandId::Close);
        ASSERT_TRUE(KWorksheetWindow::all().empty());
        app.app_event(String("BM_PASTE_TEXT"), String(three));
        windows = KWorksheetWindow::all().size();
        ASSERT_NE(active(), nullptr);
        // Kind 1 is the kind the tests here expect of an ordinary worksheet, in contrast to a help
        // page.
        EXPECT_EQ(active()->document()->documentKind(), 1);
    });
    EXPECT_EQ(windows, 1u);
    EXPECT_TRUE(gui::test::messages().empty());
}

// A text event that finds no worksheet to take it (none open, or a help page active) makes
// one new worksheet; when the frame cannot make one, nothing is inserted anywhere.
TEST_F(AppEventsTest, TextWithoutAWorksheetToTakeItGoesIntoANewOneOrNowhere) {
    const std::string three = sheet("three.kws", {"p1;", "p2;", "p3;"});
    // The rows combine two conditions: whether a help page is the active window and whether making
    // a new window fails. The first decides if there is a window that must be passed over, the
    // second whether the text finds a place at all.
    struct Row {
        const char* name;
        bool helpPage;
        bool refuseNew;
    } rows[] = {
        {"no window", false, false},
        {"a help page active", true, false},
        {"no window, New refused", false, true},
        {"a help page active, New refused", true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Messages gather across the rows, and the refused rows expect exactly one, so the records
        // start afresh for each row.
        gui::test::clearRecords();
        std::size_t worksheetsBefore = 0, worksheetsAfter = 0;
        // Without a help page both stay at -1 and compare equal, so the check after the loop needs
        // no condition of its own.
        int helpChildrenBefore = -1, helpChildrenAfter = -1;
        bool newTookIt = false;
        app_test::runInLoop({"wkelvo"}, [&](KWorksheetApp& app) {
            app.frame->frame_command(CommandId::Close);
            ASSERT_TRUE(KWorksheetWindow::all().empty());
            KWorksheetWindow* help = nullptr;
            if (r.helpPage) {
                help = openHelpDocument(std::make_unique<WorksheetDocument>("Kelvo Library Help test"),
                                        {"help text"}, app.frame->windows().registry());
                ASSERT_NE(help, nullptr);
                // The help page is made the active window on purpose: the event must not take the
                // active window without asking what kind it is.
                KWindowFrameCalls::setActiveWindow(help);
                helpChildrenBefore = help->document()->root()->childCount();
            }
            // Counted after the help page was opened, because that window is in the same list. The
            // difference then shows just the worksheets the event made.
            worksheetsBefore = KWorksheetWindow::all().size();
            if (r.refuseNew) {
                // The frame's report of the failed command.
                gui::test::Step ok;
                ok.kind = gui::test::Step::AnswerBox;
                ok.answer = 1;
                gui::test::setScript({ok});
            }
            // The flag is static and would affect later windows too, so it is raised for this one
            // event and lowered directly after it.
            KFrameWindows::injectedNewWindowError = r.refuseNew;
            app.app_event(String("BM_PASTE_TEXT"), String(three));
            KFrameWindows::injectedNewWindowError = false;
            worksheetsAfter = KWorksheetWindow::all().size();
            if (help) helpChildrenAfter = help->document()->root()->childCount();
            KWorksheetWindow* now = active();
            // A text in the help page must not count as success, so the active window has to be
            // another one and an ordinary worksheet. In the refused rows this is false and
            // newTookIt keeps its starting value.
            if (now && now != help && now->document()->documentKind() == 1) {
                // The new worksheet has no file of its own yet, so it is written to a given path
                // and not with save(). Finding the last of the three inputs shows that the paste
                // came through to its end.
                ASSERT_TRUE(now->commands().files().writeFile((dir_ / "new.kws").string(), KWindowFiles::kSaveWorksheet));
                const std::string saved = readBytes(dir_ / "new.kws");
                newTookIt = saved.find("\"p3;\"") != std::string::npos;
            }
        });
        EXPECT_EQ(helpChildrenAfter, helpChildrenBefore);
        if (r.refuseNew) {
            EXPECT_EQ(worksheetsAfter, worksheetsBefore);
            EXPECT_FALSE(newTookIt);
            // The frame reported its failure; the event added no box of its own.
            EXPECT_EQ(gui::test::messages().size(), 1u);
        } else {
            EXPECT_EQ(worksheetsAfter, worksheetsBefore + 1);
            EXPECT_TRUE(newTookIt);
            EXPECT_TRUE(gui::test::messages().empty());
        }
        EXPECT_EQ(joined(gui::test::takeFailures()), "");
    }
}

// A minimised main frame and a minimised worksheet frame are restored for a text event, and the
// worksheet takes the text.
TEST_F(AppEventsTest, ATextEventRestoresTheMinimisedFrameAndWorksheet) {
    const std::string a = sheet("a.kws", {"first;"});
    const std::string three = sheet("three.kws", {"p1;", "p2;", "p3;"});
    // The starting values are the opposite of what is expected. An assertion that fails inside the
    // function leaves just that function, and the checks after the loop then fail as well and do
    // not pass on untouched values.
    bool frameMinimised = true, windowMinimised = true, sameWindow = false, minimisedBefore = false;
    app_test::runInLoop({"wkelvo", a}, [&](KWorksheetApp& app) {
        KWorksheetWindow* w = active();
        ASSERT_NE(w, nullptr);
        ASSERT_NE(w->adaptor, nullptr);
        // Both levels are minimised, since restoring the main frame alone would still leave the
        // worksheet hidden inside it. minimisedBefore proves that the event had something to
        // restore.
        w->adaptor->minimize();
        app.frame->minimize();
        minimisedBefore = app.frame->isMinimized() && w->adaptor->isMinimized();
        app.app_event(String("BM_PASTE_TEXT"), String(three));
        frameMinimised = app.frame->isMinimized();
        windowMinimised = w->adaptor->isMinimized();
        // The text must have reached this very worksheet: it is active and modified, and no second
        // window was made to take the text.
        sameWindow = active() == w && w->document()->modified && KWorksheetWindow::all().size() == 1;
    });
    EXPECT_TRUE(minimisedBefore);
    EXPECT_FALSE(frameMinimised);
    EXPECT_FALSE(windowMinimised);
    EXPECT_TRUE(sameWindow);
}

TEST_F(AppEventsTest, AnUnreadablePasteShowsThePathAndChangesNothing) {
    const std::string a = sheet("a.kws", {"first;"});
    // The name contains a space, so the message also shows that the path was kept whole.
    const std::string missing = (dir_ / "no such.kws").string();
    std::string before, after;
    app_test::runInLoop({"wkelvo", a}, [&](KWorksheetApp& app) {
        KWorksheetWindow* w = active();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->commands().files().save());
        before = readBytes(a);
        gui::test::Step ok;
        ok.kind = gui::test::Step::AnswerBox;
        ok.answer = 1;
        // The error box would wait for the user, so its answer is queued before the event is sent.
        gui::test::setScript({ok});
        app.app_event(String("BM_PASTE_TEXT"), String(missing));
        EXPECT_EQ(active(), w);
        // A failed paste must not leave the worksheet marked as changed, or the user would be
        // asked to save something that did not change.
        EXPECT_FALSE(w->document()->modified);
        ASSERT_TRUE(w->commands().files().save());
        after = readBytes(a);
    });
    // The comparison covers the whole list, so one box is allowed: what failed, the path, and the
    // system's reason for it on a line of its own.
    EXPECT_EQ(gui::test::messages(),
              std::vector<std::string>{"Unable to insert the worksheet file\n" + missing + "\nNo such file or directory"});
    EXPECT_EQ(gui::test::takeFailures(), std::vector<std::string>{});
    EXPECT_EQ(after, before);
}

// Three files printed into a program with no worksheet open: one dialog, one file each, the
// later windows closed, and the program ends after the last file.  A first file that does not
// open does not take the dialog from the files that do.
TEST_F(AppEventsTest, PrintIntoAProgramWithoutWorksheetsPrintsEachFileOnceAndExits) {
    const std::string pdf = (dir_ / "out.pdf").string();
    struct Row {
        const char* name;
        bool missingFirst;
        std::vector<const char*> outputs;
    } rows[] = {
        {"three files", false, {"out.pdf", "out-1.pdf", "out-2.pdf"}},
        {"a missing first file", true, {"out.pdf", "out-1.pdf"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The rows share one folder, so the output of the row before is removed. The list goes one
        // number past the expected files in order to catch an extra print.
        for (const char* f : {"out.pdf", "out-1.pdf", "out-2.pdf", "out-3.pdf"}) fs::remove(dir_ / f);
        gui::test::clearRecords();
        std::string names = r.missingFirst ? (dir_ / "missing.kws").string() + "\n" : "";
        names += sheet("p1.kws", {"one;"}) + "\n" + sheet("p2.kws", {"two;"});
        if (!r.missingFirst) names += "\n" + sheet("p3.kws", {"three;"});
        // No correct run gives 99, so a body that stopped early is not mistaken for one that
        // closed its windows.
        std::size_t windowsAfter = 99;
        bool frameGone = false;
        app_test::runInLoop({"wkelvo"}, [&](KWorksheetApp& app) {
            // The program's own first worksheet goes: no worksheet is open at the event.
            app.frame->frame_command(CommandId::Close);
            ASSERT_EQ(KWindowFrameCalls::activeWindow(), nullptr);
            gui::test::Step ok;
            ok.kind = gui::test::Step::AnswerBox;
            ok.answer = 1;
            gui::test::Step printer;
            printer.kind = gui::test::Step::ChoosePrinter;
            printer.text = "PDF";
            printer.path = pdf;
            // The loader's two messages for the missing file, and the one print dialog.
            if (r.missingFirst) gui::test::setScript({ok, ok, printer});
            else gui::test::setScript({printer});
            app.app_event(String("Print"), String(names));
            windowsAfter = KWorksheetWindow::all().size();
            // The program may have given up its frame already, so the pointer is tested before it
            // is used. A frame that still exists but is hidden counts as gone too.
            frameGone = !app.frame || !app.frame->isVisible();
        });
        // The script held one printer step. That it is used up while two or three files were
        // printed shows that the choice made in the first dialog served the later files.
        EXPECT_EQ(gui::test::stepsLeft(), 0u);
        EXPECT_EQ(joined(gui::test::takeFailures()), "");
        for (const char* f : {"out.pdf", "out-1.pdf", "out-2.pdf", "out-3.pdf"}) {
            // The names are compared as strings; comparing the two character pointers would
            // compare addresses and not text. In the second row the missing file uses up no
            // number, so the first file that opens still gets out.pdf.
            const bool wanted = std::find_if(r.outputs.begin(), r.outputs.end(),
                                             [&](const char* o) { return std::string(o) == f; }) != r.outputs.end();
            EXPECT_EQ(fs::exists(dir_ / f), wanted) << f;
            // A PDF file begins with these five characters, so an empty or broken output is not
            // accepted just because a file exists.
            if (wanted) { EXPECT_EQ(readBytes(dir_ / f).substr(0, 5), "%PDF-") << f; }
        }
        EXPECT_EQ(windowsAfter, 0u);
        EXPECT_TRUE(frameGone);
    }
}

// Printing while a worksheet is open: the printed windows close and the earlier worksheet is
// active again; a file the user has open is printed and stays open.
TEST_F(AppEventsTest, PrintWhileAWorksheetIsOpenLeavesTheUsersWindows) {
    const std::string pdf = (dir_ / "out.pdf").string();
    const std::string mine = sheet("mine.kws", {"mine;"});
    const std::string p1 = sheet("p1.kws", {"one;"});
    const std::string p2 = sheet("p2.kws", {"two;"});
    // The first row prints files that have to be opened for it and closed again. The second prints
    // the file already shown, where closing the printed window would take away the user's own.
    struct Row {
        const char* name;
        std::string files;
        std::vector<const char*> outputs;
    } rows[] = {
        {"two other files", p1 + "\n" + p2, {"out.pdf", "out-1.pdf"}},
        {"the open worksheet's own file", mine, {"out.pdf"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        for (const char* f : {"out.pdf", "out-1.pdf", "out-2.pdf"}) fs::remove(dir_ / f);
        std::vector<std::string> after;
        bool mineActive = false;
        app_test::runInLoop({"wkelvo", mine}, [&](KWorksheetApp& app) {
            KWorksheetWindow* w = active();
            ASSERT_NE(w, nullptr);
            printTo(pdf);
            app.app_event(String("Print"), String(r.files));
            // Whatever is still open after the event is listed by file name. Both rows must end
            // with mine.kws alone, so neither a leftover print window nor a second window of the
            // same file goes unnoticed.
            for (KWorksheetWindow* x : KWorksheetWindow::all())
                after.push_back(fs::path(x->document()->filePath()).filename());
            mineActive = active() == w;
        });
        EXPECT_EQ(after, std::vector<std::string>{"mine.kws"});
        EXPECT_TRUE(mineActive);
        EXPECT_EQ(gui::test::stepsLeft(), 0u);
        EXPECT_EQ(joined(gui::test::takeFailures()), "");
        for (const char* f : {"out.pdf", "out-1.pdf", "out-2.pdf"}) {
            const bool wanted = std::find_if(r.outputs.begin(), r.outputs.end(),
                                             [&](const char* o) { return std::string(o) == f; }) != r.outputs.end();
            EXPECT_EQ(fs::exists(dir_ / f), wanted) << f;
        }
    }
}

// An "Open" that arrives while a "Print" prints waits for the print to end.
struct OpenDuringPrint {
    // The hook is a plain function without a context argument, so the program, the file to open
    // and the observations pass through static members.
    static inline KWorksheetApp* app = nullptr;
    static inline std::string file;
    static inline int sent = 0;
    static inline std::size_t windowsWhenSent = 0, windowsAfterSending = 0;
    static inline int waiting = -1;
    static void onPage(PrintView&, int) {
        // The hook runs for each page, but one event is enough; the counter lets the first call
        // through and ends the later ones here.
        if (sent++ > 0) return;
        windowsWhenSent = KWorksheetWindow::all().size();
        // This call is nested inside the handling of "Print". It must return at once with the file
        // kept: the window count around it stays the same and one event is waiting.
        app->app_event(String("Open"), String(file));
        windowsAfterSending = KWorksheetWindow::all().size();
        waiting = app_events::waitingCount();
    }
};

TEST_F(AppEventsTest, AnEventArrivingDuringAPrintIsHandledAfterIt) {
    const std::string mine = sheet("mine.kws", {"mine;"});
    const std::string p1 = sheet("p1.kws", {"one;"});
    OpenDuringPrint::file = sheet("later.kws", {"later;"});
    std::vector<std::string> after;
    app_test::runInLoop({"wkelvo", mine}, [&](KWorksheetApp& app) {
        OpenDuringPrint::app = &app;
        {
            // The hooks are held in a block of their own, so they are in place for this print and
            // gone before the results are read.
            PrintViewHooks hooks(app.printViews, &OpenDuringPrint::onPage);
            printTo((dir_ / "out.pdf").string());
            app.app_event(String("Print"), String(p1));
        }
        // By now app_event has returned, and it handled the kept "Open" before doing so. The list
        // below therefore holds later.kws without the loop having run again.
        EXPECT_FALSE(app_events::handling());
        for (KWorksheetWindow* x : KWorksheetWindow::all()) after.push_back(fs::path(x->document()->filePath()).filename());
    });
    EXPECT_EQ(OpenDuringPrint::sent > 0, true);
    EXPECT_EQ(OpenDuringPrint::waiting, 1);
    // The two counts were taken directly before and after the nested call. Equal values show that
    // no window was opened in the middle of the print.
    EXPECT_EQ(OpenDuringPrint::windowsAfterSending, OpenDuringPrint::windowsWhenSent);
    EXPECT_EQ(after, (std::vector<std::string>{"mine.kws", "later.kws"}));
    EXPECT_TRUE(fs::exists(dir_ / "out.pdf"));
}

// An "Open" that arrives while a print dialog is open waits: for the end of the "Print" event
// whose dialog it is, or for the end of the user's own print.
struct OpenDuringDialog {
    static inline KWorksheetApp* app = nullptr;
    static inline std::string file;
    static inline bool sent = false;
    static inline std::size_t windowsWhenSent = 0, windowsAfterSending = 0;
    // The hook hears of modal windows by name and reacts to the print dialog alone. The flag is
    // set before the event is sent, so a further call cannot send a second one.
    static void onModal(const std::string& what, const std::string&) {
        if (sent || what != "print dialog") return;
        sent = true;
        windowsWhenSent = KWorksheetWindow::all().size();
        app->app_event(String("Open"), String(file));
        windowsAfterSending = KWorksheetWindow::all().size();
    }
};

TEST_F(AppEventsTest, AnOpenWhileAPrintDialogIsOpenWaitsForThePrintsEnd) {
    const std::string mine = sheet("mine.kws", {"mine;"});
    const std::string p1 = sheet("p1.kws", {"one;"});
    OpenDuringDialog::file = sheet("later.kws", {"later;"});
    for (const bool usersOwn : {false, true}) {
        SCOPED_TRACE(usersOwn ? "the user's print" : "a Print event");
        // The flag is static and still true from the first round; without this the second round
        // would send no event.
        OpenDuringDialog::sent = false;
        std::vector<std::string> after;
        std::size_t windowsAfterPrint = 0;
        app_test::runInLoop({"wkelvo", mine}, [&](KWorksheetApp& app) {
            KWorksheetWindow* w = active();
            ASSERT_NE(w, nullptr);
            OpenDuringDialog::app = &app;
            // The hook is set for the one print and cleared right after it, so later dialogs do
            // not reach a function that uses this round's program.
            gui::test::setModalHook(&OpenDuringDialog::onModal);
            printTo((dir_ / "out.pdf").string());
            // Both ways lead to the same dialog. They differ in who holds the event back: here no
            // event is being handled, just a print of the user's own, while the other branch is
            // itself an event.
            if (usersOwn) w->commands().printing().print(2, nullptr);
            else app.app_event(String("Print"), String(p1));
            gui::test::setModalHook(nullptr);
            windowsAfterPrint = KWorksheetWindow::all().size();
            // A request kept during the user's print runs from the loop once the print is over.
            for (int i = 0; i < 1000 && KWorksheetWindow::all().size() < 2; ++i) Application::waitForEvents();
            for (KWorksheetWindow* x : KWorksheetWindow::all()) after.push_back(fs::path(x->document()->filePath()).filename());
        });
        EXPECT_TRUE(OpenDuringDialog::sent);
        EXPECT_EQ(OpenDuringDialog::windowsAfterSending, OpenDuringDialog::windowsWhenSent);
        // After a "Print" event the kept "Open" has run before app_event returns, so there are
        // already two windows. After the user's own print there is still one, and the second comes
        // from the loop later.
        EXPECT_EQ(windowsAfterPrint, usersOwn ? 1u : 2u);
        EXPECT_EQ(after, (std::vector<std::string>{"mine.kws", "later.kws"}));
        EXPECT_EQ(gui::test::stepsLeft(), 0u);
        EXPECT_EQ(joined(gui::test::takeFailures()), "");
    }
}

// An event that arrives while the user's own print job runs waits until the job is over.
struct OpenDuringUsersPrint {
    static inline KWorksheetApp* app = nullptr;
    static inline std::string file;
    static inline std::size_t windowsAfterSending = 0;
    static inline bool sent = false;
    static void onPage(PrintView&, int) {
        // A job of several pages calls this repeatedly; the flag limits it to one event, sent
        // while the first reported page is in work.
        if (sent) return;
        sent = true;
        app->app_event(String("Open"), String(file));
        // The program had one window when the job began, so a value of 1 here means that the file
        // was not opened during the print.
        windowsAfterSending = KWorksheetWindow::all().size();
    }
};

TEST_F(AppEventsTest, AnEventArrivingDuringTheUsersPrintJobWaitsForItsEnd) {
    const std::string mine = sheet("mine.kws", {"mine;"});
    OpenDuringUsersPrint::file = sheet("later.kws", {"later;"});
    std::size_t windowsAfterPrint = 0;
    std::vector<std::string> after;
    app_test::runInLoop({"wkelvo", mine}, [&](KWorksheetApp& app) {
        KWorksheetWindow* w = active();
        ASSERT_NE(w, nullptr);
        OpenDuringUsersPrint::app = &app;
        {
            PrintViewHooks hooks(app.printViews, &OpenDuringUsersPrint::onPage);
            printTo((dir_ / "out.pdf").string());
            w->commands().printing().print(2, nullptr);
        }
        // Still one window is expected directly after the job, as the kept event needs the loop to
        // run. The wait below is limited to 1000 rounds and ends as soon as the second window is
        // there.
        windowsAfterPrint = KWorksheetWindow::all().size();
        // The kept event runs from the loop once the job has ended.
        for (int i = 0; i < 1000 && KWorksheetWindow::all().size() < 2; ++i) Application::waitForEvents();
        for (KWorksheetWindow* x : KWorksheetWindow::all()) after.push_back(fs::path(x->document()->filePath()).filename());
    });
    EXPECT_TRUE(OpenDuringUsersPrint::sent);
    EXPECT_EQ(OpenDuringUsersPrint::windowsAfterSending, 1u);
    EXPECT_EQ(windowsAfterPrint, 1u);
    EXPECT_EQ(after, (std::vector<std::string>{"mine.kws", "later.kws"}));
}

#if defined(KL_HAVE_REAL_KERNEL) && defined(KL_HAVE_KERNSRV)
// Math text from another program, run by the real kernel (the kernel server behind the
// worksheet, in a child process of its own): "1+2;" comes back as a new group of its result at
// the end of the worksheet, "1+;" as the parser's syntax error there and no box; sent while the
// worksheet computes, the text goes into a new worksheet and the computing one is left alone;
// sent with no window open, it makes one worksheet.
struct LaunchRun {
    // Runs the whole sequence in the child process and ends that process itself, so it does not
    // return. The verdict goes out twice, as the exit code and as "ok 1" or "ok 0" on standard
    // error. If no worksheet is active the function given to run returns early, the results stay
    // empty, and the verdict is a failure.
    [[noreturn]] static void check(const std::function<void(const std::function<void(KWorksheetApp&)>&)>& run) {
        std::vector<std::string> result, error, fresh, none;
        std::size_t windowsBefore = 0, windowsAfter = 0, groupsBefore = 0, groupsAfter = 0, windowsNone = 0;
        bool modified = false, noneHasInput = false;
        run([&](KWorksheetApp& app) {
            KWorksheetWindow* w = activeWorksheetWindow();
            if (!w) return;
            WorksheetDocument* doc = w->document();
            doc->runExecutionToEnd();   // the session's start-up statement
            app.app_event(String("BM_LAUNCH_TEXT"), String("1+2;"));
            // The kernel answers from another process, so the execution is run to its end before
            // the last group is read. Reading earlier could find the group without its result.
            doc->runExecutionToEnd();
            result = app_test::lastGroupParagraphs(doc);
            modified = doc->modified;
            app.app_event(String("BM_LAUNCH_TEXT"), String("1+;"));
            doc->runExecutionToEnd();
            error = app_test::lastGroupParagraphs(doc);
            // A long loop keeps the worksheet's kernel busy.
            struct Quiet : OutputSink {
                void resetOutput() override {}
                // Takes the loop's output and drops it, answering that it was accepted, so the
                // busy worksheet gets no new groups from this sink.
                bool output(Dag, int) override { return true; }
                bool newTextInputRegion() override { return false; }
            } sink;
            doc->executeInput(&sink, KString("for i to 10^8 do x := i od:"));
            doc->pollExecution(false);
            windowsBefore = KWorksheetWindow::all().size();
            // The number of groups in the busy worksheet is kept here and compared after the
            // interrupt, which shows that the text was not queued up in it.
            groupsBefore = static_cast<std::size_t>(doc->root()->childCount());
            app.app_event(String("BM_LAUNCH_TEXT"), String("1+2;"));
            windowsAfter = KWorksheetWindow::all().size();
            // The new worksheet becomes the active one. If it is still the old window, fresh stays
            // empty and the final comparison fails.
            auto* other = activeWorksheetWindow();
            if (other && other != w) {
                other->document()->runExecutionToEnd();
                fresh = app_test::lastGroupParagraphs(other->document());
            }
            // Interrupted first, because running to the end would otherwise wait for all 10^8
            // rounds of the loop.
            doc->interrupt();
            doc->runExecutionToEnd();
            groupsAfter = static_cast<std::size_t>(doc->root()->childCount());
            // No window at all: one new worksheet takes the text.
            while (KWindowFrameCalls::activeWindow()) {
                // The events changed these worksheets. Clearing the mark lets Close go through
                // without a question about saving, and the final check wants no message box at
                // all.
                if (auto* x = activeWorksheetWindow()) x->document()->modified = false;
                app.frame->frame_command(CommandId::Close);
            }
            app.app_event(String("BM_LAUNCH_TEXT"), String("1+2;"));
            windowsNone = KWorksheetWindow::all().size();
            if (auto* made = activeWorksheetWindow()) {
                made->document()->runExecutionToEnd();
                none = app_test::lastGroupParagraphs(made->document());
                // The new worksheet keeps its first input, prompted, in front of the result.
                Element* first = made->document()->root()->firstChild();
                // Nothing is assumed about the first element: a missing one, one that is not a
                // group, or a group that does not start with a paragraph gives null, and
                // noneHasInput then stays false.
                auto* line = first && first->elementKind() == KIND_GROUP ? dynamic_cast<ParagraphElement*>(first->firstChild())
                                                                         : nullptr;
                noneHasInput = line && !line->isOutput() && line->prompt() && std::string(line->prompt()) == "> ";
            }
        });
        // A one-line result: its paragraph takes style 11.
        const std::vector<std::string> three{"11:3"};
        // The line must have style 8 and begin with something other than a digit, so a number such
        // as "8:3" would not pass for an error text. The length is tested before the third
        // character is read, and the cast is there because isdigit is undefined for negative
        // values.
        const bool syntaxError = error.size() == 1 && error[0].rfind("8:", 0) == 0 && error[0].size() > 2 &&
                                 !std::isdigit(static_cast<unsigned char>(error[0][2]));
        // One verdict covers the four situations. The last condition asks that no result receiver
        // is still alive, so neither the interrupted run nor the closed windows left one behind.
        const bool ok = result == three && modified && syntaxError && gui::test::messages().empty() &&
                        windowsAfter == windowsBefore + 1 && fresh == three && groupsAfter == groupsBefore &&
                        windowsNone == 1 && none == three && noneHasInput && ResultSink::liveCount() == 0;
        auto list = [](const std::vector<std::string>& v) {
            std::string all;
            for (const std::string& x : v) all += "[" + x + "]";
            return all;
        };
        // The values are printed in either case, so a failed run in the child shows which of the
        // combined conditions did not hold.
        std::fprintf(stderr, "result %s error %s fresh %s none %s\nwindows %zu -> %zu, groups %zu -> %zu, none %zu, "
                     "input kept %d, messages %zu, sinks %d\nok %d\n",
                     list(result).c_str(), list(error).c_str(), list(fresh).c_str(), list(none).c_str(), windowsBefore,
                     windowsAfter, groupsBefore, groupsAfter, windowsNone, noneHasInput ? 1 : 0, gui::test::messages().size(),
                     ResultSink::liveCount(), ok ? 1 : 0);
        std::exit(ok ? 0 : 1);
    }
};

TEST_F(AppEventsTest, LaunchedTextRunsInTheWorksheetOrANewOneWhenItComputes) {
    ::setenv("KELVO_KERNEL", build_paths::target_file("platform_kernel"), 1);
    ::setenv("KELVO_KERNSRV", build_paths::target_file("kernsrv"), 1);
    const std::string a = sheet("a.kws", {"first;"});
    // In this style the child starts the test program afresh and runs this test up to the
    // statement below, and does not go on from a copy of a process with threads. The fixture's
    // set-up thus runs again there, under its own process number and in its own folder.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Lets the check supply the body while the command line stays here. The worksheet file is
    // named on it, so the first active window is a.kws.
    auto program = [&](const std::function<void(KWorksheetApp&)>& body) {
        app_test::runInLoop({"wkelvo", "-km", "p", a}, body);
    };
    // Both the exit code 0 and the text "ok 1" are required, so a child that ended with 0 before
    // reaching its verdict does not pass.
    EXPECT_EXIT(LaunchRun::check(program), ::testing::ExitedWithCode(0), "ok 1");
    ::unsetenv("KELVO_KERNEL");
    ::unsetenv("KELVO_KERNSRV");
}
#endif

}  // namespace

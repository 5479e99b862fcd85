// The main frame: recent files and their menu items, deferred deletions, the context bars'
// angles, worksheet loading, the frame commands, the frame's close and its menu states (inside
// the running program on the offscreen platform), and the kernel poll with the scripted test
// kernel behind a kernel server and in process.
#include "app/KDocFrame.h"
#include "app/KMainFrame.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/KAppEvents.h"
#include "app/KContextBar.h"
#include "app/KFrameAdaptor.h"
#include "app/KPaletteWindow.h"
#include "app/KKernelPoller.h"
#include "app/KLoadProgress.h"
#include "app/KWindowFrameCalls.h"
#include "app/KWorksheetApp.h"
#include "app/KWorksheetWindow.h"
#include "app/dialogs/KHyperlinkDialog.h"
#include "app/program_resources.h"
#include "platform/gui/Clipboard.h"
#include "document/elements/plot/SmartPlotRegion.h"
#include "document/tree/OutputSink.h"
#include "document/exec/ExecutionGroup.h"
#include "document/exec/ReplyStreams.h"
#include "document/exec/SessionGroup.h"
#include "document/edit/UndoHistory.h"
#include "document/elements/text/HyperlinkElement.h"
#include "document/elements/text/InputTextElement.h"
#include "document/elements/math/NamedMathElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/exec/WorksheetDocument.h"
#include "document/exec/WorksheetFile.h"
#include "document/elements/text/TextElement.h"
#include "document/styles/ElementKind.h"
#include "document/styles/KViewOptions.h"
#include "document/tree/ElementPosition.h"
#include "document/tree/ContainerElement.h"
#include "document/tree/EditAction.h"
#include "document/tree/ViewCaret.h"
#include "kernel_link/KKernelSession.h"
#include "kernel_link/KL_PipeServer.h"
#include "options/KOptions.h"
#include "options/KOptionsHost.h"
#include "platform/gui/Menu.h"
#include "platform/gui/Printer.h"
#include "platform/gui/ToolBox.h"
#include "platform/gui/gui_test.h"
#include "platform/os/sysprobe.h"
#include "tests/app/program_loop.h"
#include "document/styles/ElementKind.h"
#include "document/styles/KViewOptions.h"
#include "platform/gui/base/input_events.h"
#include "tests/app/program_test_setup.h"
#include "tests/document/RecordingHost.h"
#include "tests/support/build_paths.h"
#include "tests/support/worksheet_text.h"
#include "tovu/ifvars.h"
#include "util/errjump.h"
#include "util/messages.h"

#include <QApplication>
#include <QImage>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

namespace {

namespace fs = std::filesystem;

// ---- the frame alone -------------------------------------------------------------------------

class FrameAlone : public ::testing::Test {
protected:
    void SetUp() override {
        gui::ensureApplication();
        gui::test::activate();
        gui::test::clearRecords();
        ASSERT_TRUE(loadProgramResources());
        frame = std::make_unique<KMainFrame>();
    }
    void TearDown() override {
        frame.reset();
        gui::test::deactivate();
    }
    std::vector<std::string> recent() const {
        std::vector<std::string> out;
        for (int i = 0; i < frame->recentFiles().count(); ++i) out.push_back(frame->recentFiles().path(i).str());
        return out;
    }
    std::unique_ptr<KMainFrame> frame;
};

TEST_F(FrameAlone, IsBuiltWithItsTitleBarsAndPollTimer) {
    EXPECT_EQ(frame->getText().str(), "Kelvo V Release 5");
    EXPECT_EQ(frame->getStyle(), uint32_t(WB_APP_FRAME));
    EXPECT_EQ(frame->bars().currentMenuBar(), 1020);
    EXPECT_EQ(frame->bars().currentToolBox(), 1000);
    EXPECT_EQ(frame->contextBars().current(), 5);
    // The nine bars, each of its class, as high as the tallest and as wide as the frame.
    long height = 0;
    for (int i = 0; i < KFrameContextBars::kCount; ++i) {
        ASSERT_NE(frame->contextBars().bar(i), nullptr) << i;
        EXPECT_EQ(frame->contextBars().bar(i)->barNumber(), i);
        EXPECT_GT(frame->contextBars().bar(i)->getSizePixel().height, 0) << i;
        if (i == 0) height = frame->contextBars().bar(i)->getSizePixel().height;
        EXPECT_EQ(frame->contextBars().bar(i)->getSizePixel().height, height) << i;
    }
    EXPECT_NE(frame->menus().textBar(), nullptr);
    EXPECT_NE(frame->contextBars().mathInputBar(), nullptr);
    // The math bar checks the Kelvo Input button, the text bar the Text Input button.
    ToolBox* box = frame->bars().toolBox(1000);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isItemChecked(2505));
    EXPECT_FALSE(box->isItemChecked(2506));
    frame->setContextBar(kTextContextBar, nullptr);
    EXPECT_TRUE(box->isItemChecked(2506));
    EXPECT_FALSE(box->isItemChecked(2505));
    // kRemoveContextBar gives the current bar its owner only.
    TextElement owner(0, "owner");
    frame->setContextBar(KMainFrameInterface::kRemoveContextBar, &owner);
    EXPECT_EQ(frame->contextBars().current(), 0);
    EXPECT_EQ(frame->contextBars().owner(0), &owner);
    EXPECT_EQ(frame->contextBars().bar(0)->owner(), nullptr) << "the bar itself is not told";
    // Every menu bar and tool box of the resources is built; others are not.
    for (int id = 1020; id <= 1025; ++id) EXPECT_NE(frame->bars().menuBar(id), nullptr) << id;
    for (int id = 1000; id <= 1004; ++id) EXPECT_NE(frame->bars().toolBox(id), nullptr) << id;
    EXPECT_EQ(frame->bars().menuBar(1026), nullptr);
    EXPECT_EQ(frame->bars().toolBox(1005), nullptr);
    // kMenuBarUnset and the current id change nothing.
    frame->setMenuBar(kMenuBarUnset);
    EXPECT_EQ(frame->bars().currentMenuBar(), 1020);
    frame->setMenuBar(kMenuBarWorksheet);
    EXPECT_EQ(frame->bars().currentMenuBar(), 1021);
    EXPECT_NE(frame->frameMenu(1150), nullptr);
}

// Once the frame's windows have gone for good (the program ends), a window that goes asks in
// vain for the frame's default menu bar and tool box: the shown ones stay.
TEST_F(FrameAlone, NoOtherMenuBarOrToolBoxOnceTheWindowsHaveGone) {
    frame->setMenuBar(kMenuBarWorksheet);
    frame->setToolBar(KFrameBars::kFirstToolBox + 1);
    frame->windows().releaseKernels();
    frame->setMenuBar(kMenuBarNoDocument);
    frame->setToolBar(KMainFrameInterface::kDefaultToolBar);
    EXPECT_EQ(frame->bars().currentMenuBar(), kMenuBarWorksheet);
    EXPECT_EQ(frame->bars().currentToolBox(), KFrameBars::kFirstToolBox + 1);
}

// The pointer over a tool button shows its help text; when it leaves the box the text goes and
// the status bar's panes (the kernel figures, the free memory) show again.
TEST_F(FrameAlone, AToolButtonsHelpTextGoesWhenThePointerLeavesTheBox) {
    ToolBox* box = frame->bars().toolBox(frame->bars().currentToolBox());
    ASSERT_NE(box, nullptr);
    auto* peer = static_cast<QWidget*>(box->getNativeHandle());
    ASSERT_NE(peer, nullptr);
    QToolButton* button = peer->findChild<QToolButton*>();
    ASSERT_NE(button, nullptr);
    KStatusBar* bar = frame->bars().statusBar();
    ASSERT_NE(bar, nullptr);
    QEvent enterBox(QEvent::Enter), enterButton(QEvent::Enter), leaveButton(QEvent::Leave), leaveBox(QEvent::Leave);
    QCoreApplication::sendEvent(peer, &enterBox);
    QCoreApplication::sendEvent(button, &enterButton);
    EXPECT_FALSE(bar->getText().str().empty()) << "the button's help text shows";
    QCoreApplication::sendEvent(button, &leaveButton);
    QCoreApplication::sendEvent(peer, &leaveBox);
    EXPECT_EQ(bar->getText().str(), "");
    EXPECT_TRUE(bar->areItemsVisible()) << "the panes show again";
}

TEST_F(FrameAlone, RecentFilesKeepFourMostRecentFirst) {
    struct Row {
        const char* name;
        std::vector<std::string> opened;
        std::vector<std::string> expected;
    } rows[] = {
        {"one", {"/w/a.kws"}, {"/w/a.kws"}},
        {"the first again leaves the list unchanged", {"/w/a.kws", "/w/b.kws", "/w/b.kws"}, {"/w/b.kws", "/w/a.kws"}},
        {"an older one comes first", {"/w/a.kws", "/w/b.kws", "/w/c.kws", "/w/a.kws"},
         {"/w/a.kws", "/w/c.kws", "/w/b.kws"}},
        {"a fifth distinct file drops the oldest",
         {"/w/a.kws", "/w/b.kws", "/w/c.kws", "/w/d.kws", "/w/e.kws"},
         {"/w/e.kws", "/w/d.kws", "/w/c.kws", "/w/b.kws"}},
        {"the oldest of a full list comes first",
         {"/w/a.kws", "/w/b.kws", "/w/c.kws", "/w/d.kws", "/w/a.kws"},
         {"/w/a.kws", "/w/d.kws", "/w/c.kws", "/w/b.kws"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        frame = std::make_unique<KMainFrame>();
        for (const std::string& p : r.opened) frame->addRecentFile(p.c_str());
        EXPECT_EQ(recent(), r.expected);
        for (int i = 0; i < frame->recentFiles().count(); ++i)
            EXPECT_EQ(frame->recentFiles().name(i).str(), fs::path(r.expected[i]).filename().string());
    }
}

// The ids of a menu, separators as 0.
std::vector<int> idsOf(Menu* m) {
    std::vector<int> out;
    for (uint16_t pos = 0; pos < m->getItemCount(); ++pos) out.push_back(m->getItemId(pos));
    return out;
}

// Every menu of every menu bar (the bar's own row included) gives each accelerator letter to
// one item only: Alt plus a letter shared by two items does not choose either of them.
void collectSharedAccelerators(Menu& menu, const std::string& path, std::vector<std::string>& shared) {
    std::map<char32_t, std::string> seen;
    for (uint16_t pos = 0; pos < menu.getItemCount(); ++pos) {
        const uint16_t id = menu.getItemId(pos);
        if (id == 0) continue;
        const std::string text = menu.getItemText(id).str();
        const QString q = QString::fromStdString(text);
        const qsizetype mark = q.indexOf(QLatin1Char('~'));
        if (mark >= 0 && mark + 1 < q.size()) {
            const char32_t letter = q[mark + 1].toLower().unicode();
            auto [it, fresh] = seen.emplace(letter, text);
            if (!fresh) shared.push_back(path + ": \"" + it->second + "\" and \"" + text + "\"");
        }
        if (Menu* sub = menu.getPopupMenu(id)) collectSharedAccelerators(*sub, path + " > " + text, shared);
    }
}

TEST_F(FrameAlone, NoMenuGivesAnAcceleratorLetterToTwoItems) {
    std::vector<std::string> shared;
    for (int bar = kMenuBarNoDocument; bar <= kMenuBarPlot3D; ++bar) {
        Menu* menu = frame->bars().menuBar(bar);
        ASSERT_NE(menu, nullptr) << bar;
        ASSERT_GT(menu->getItemCount(), 0) << bar;
        collectSharedAccelerators(*menu, "bar " + std::to_string(bar), shared);
    }
    std::string all;
    for (const std::string& s : shared) all += s + "\n";
    EXPECT_TRUE(shared.empty()) << all;
}

TEST_F(FrameAlone, TheFileMenuHoldsTheRecentItemsBeforeTheItemPrecedingExit) {
    for (int bar : {1020, 1021}) {
        SCOPED_TRACE(bar);
        frame = std::make_unique<KMainFrame>();
        Menu* file = frame->bars().menuBar(bar)->getPopupMenu(1100);
        ASSERT_NE(file, nullptr);
        const std::vector<int> plain = idsOf(file);
        frame->recentFiles().rebuildMenu(file);
        EXPECT_EQ(idsOf(file), plain) << "an empty list adds nothing";
        frame->addRecentFile("/w/a.kws");
        frame->addRecentFile("/w/b.kws");
        frame->recentFiles().rebuildMenu(file);
        std::vector<int> expected(plain.begin(), plain.end() - 2);
        expected.insert(expected.end(), {0, 1140, 1141, 0, 1109});
        EXPECT_EQ(idsOf(file), expected);
        EXPECT_EQ(file->getItemText(1140).str(), "~1 b.kws");
        EXPECT_EQ(file->getHelpText(1141).str(), "Open /w/a.kws");
        // Rebuilt with three entries: still one separator before them.
        frame->addRecentFile("/w/c.kws");
        frame->recentFiles().rebuildMenu(file);
        expected.insert(expected.end() - 2, 1142);
        EXPECT_EQ(idsOf(file), expected);
        EXPECT_EQ(file->getItemText(1142).str(), "~3 a.kws");
        EXPECT_TRUE(file->isItemEnabled(1142));
    }
}

// A window that queues itself for deletion from its own key handler and goes on using itself
// afterwards, as a window closed by a key does; the log says what happened in which order.
class SelfClosingWindow : public WorkWindow {
public:
    SelfClosingWindow(KMainFrame* frame, std::vector<std::string>& log) : WorkWindow(frame, 0), frame_(frame), log_(log) {}
    ~SelfClosingWindow() override { log_.push_back("deleted"); }
    void keyInput(const KeyEvent&) override {
        frame_->deferredDeletes().deleteLater(this);
        ++keys_;   // still this window's own member: it must not have gone yet
        log_.push_back("handled " + std::to_string(keys_));
    }

private:
    KMainFrame* frame_;
    std::vector<std::string>& log_;
    int keys_ = 0;
};

TEST_F(FrameAlone, AWindowQueuedInItsOwnKeyHandlerGoesAfterTheEventBetweenEvents) {
    std::vector<std::string> log;
    auto* window = new SelfClosingWindow(frame.get(), log);
    window->show();
    auto* peer = static_cast<QWidget*>(window->getNativeHandle());
    ASSERT_NE(peer, nullptr);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(peer, &press);
    EXPECT_EQ(log, std::vector<std::string>{"handled 1"}) << "the window outlives its own event";
    EXPECT_EQ(frame->deferredDeletes().count(), 1u);
    // The frame's idle handler deletes it once the event loop waits for the next event.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (frame->deferredDeletes().count() > 0 && std::chrono::steady_clock::now() < limit) {
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"handled 1", "deleted"}));
}

TEST_F(FrameAlone, PlotAnglesComeIntoMinus180To180) {
    struct Row {
        int in, out;
    } rows[] = {{0, 0}, {180, 180}, {-180, -180}, {181, -179}, {-181, 179}, {540, 180}, {725, 5}, {-725, -5}};
    for (const Row& r : rows) EXPECT_EQ(KFrameContextBars::normaliseAngle(r.in), r.out) << r.in;
    int theta = 370, phi = -200;
    frame->contextBars().anglesEntered(theta, phi);
    EXPECT_EQ(theta, 10);
    EXPECT_EQ(phi, 160);
}

// ---- inside the running program --------------------------------------------------------------

// The next message box is answered (1 OK, 2 Yes, 3 No, 0 Cancel).
void addAnswer(int answer) {
    gui::test::Step step;
    step.kind = gui::test::Step::AnswerBox;
    step.answer = answer;
    gui::test::addStep(step);
}

// Counts what a statement's region receives.
class CountingSink : public OutputSink {
public:
    void endOutput() override { ++ends; }
    void resetOutput() override { ++resets; }
    bool output(Dag, int) override {
        ++outputs;
        return true;
    }
    bool newTextInputRegion() override { return false; }
    int outputs = 0, ends = 0, resets = 0;
};

// A sink whose output runs out of memory.
class FailingSink : public CountingSink {
public:
    bool output(Dag, int) override { raiseRecord(&outOfMemoryRecord); }
};

class MainFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kwsframe_" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "config");
        start_ = fs::current_path();
        prepareProgramTest(dir_ / "config");
    }
    void TearDown() override {
        fs::current_path(start_);
        gui::test::unfixScreenSize();
        gui::test::deactivate();
        for (const char* v : {"KELVO_KERNEL", "KL_SCRIPT_TRACE", "XDG_RUNTIME_DIR"}) ::unsetenv(v);
        fs::remove_all(dir_);
    }

    std::string worksheet(const std::string& name) {
        fs::path p = dir_ / name;
        std::ofstream(p) << "{VERSION 5 0 \"Linux\" \"5.0\" }\n{USTYLETAB }\n{SECT 0 }\n";
        return p.string();
    }

    // Runs the program with the words; the body runs inside its event loop, which ends after.
    void inLoop(std::vector<std::string> words, const std::function<void(KWorksheetApp&)>& body) {
        app_test::runInLoopChecked(std::move(words), body);
    }

    // Runs the event loop until the condition holds; false when it did not within a generous
    // bound (a failsafe only: the condition is what is waited for).
    static bool waitFor(const std::function<bool()>& condition) {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            Application::reschedule();
            ::usleep(1000);
        }
        return true;
    }

    static std::vector<std::string> titles() {
        std::vector<std::string> out;
        for (KWorksheetWindow* w : KWorksheetWindow::all()) out.push_back(w->document()->plainTitle().text());
        return out;
    }

    static KWorksheetWindow* active() { return activeWorksheetWindow(); }

    // Whether the window is still one of the program's worksheet windows.
    static bool stillOpen(const KWorksheetWindow* w) {
        const auto& all = KWorksheetWindow::all();
        return std::find(all.begin(), all.end(), w) != all.end();
    }

    // Runs the event loop until the window's kernel session has started and its document has
    // nothing queued; false when the window went meanwhile (a kernel that could not start closes
    // an unmodified worksheet) or the wait ran out.
    static bool waitForStartedSession(KWorksheetWindow* w) {
        bool gone = false;
        const bool held = waitFor([w, &gone] {
            gone = !stillOpen(w);
            if (gone) return true;
            WorksheetDocument* doc = w->document();
            return doc->evaluator() != nullptr && doc->evaluator()->session()->argumentsSent && doc->queueIsEmpty();
        });
        return held && !gone;
    }

    static int countMessages(const std::string& prefix) {
        int n = 0;
        for (const std::string& m : gui::test::messages())
            if (m.compare(0, prefix.size(), prefix) == 0) ++n;
        return n;
    }

    fs::path dir_;
    fs::path start_;
};

TEST_F(MainFrameTest, QuotedPathsOpenTheUnquotedFile) {
    const std::string plain = worksheet("a.kws");
    const std::string odd = worksheet("\"odd.kws'");
    struct Row {
        const char* name;
        std::string given;
        std::string title;
    } rows[] = {
        {"double quotes", "\"" + plain + "\"", "a.kws"},
        {"single quotes", "'" + plain + "'", "a.kws"},
        {"back quotes", "`" + plain + "`", "a.kws"},
        {"mismatched quotes stay", odd, "\"odd.kws'"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
            EXPECT_TRUE(app.frame->windows().load(r.given.c_str(), false));
            EXPECT_EQ(titles().back(), r.title);
            EXPECT_EQ(app.frame->recentFiles().name(0).str(), r.title);
        });
    }
}

TEST_F(MainFrameTest, OpeningAFileTwiceBringsItsWindowForward) {
    const std::string a = worksheet("a.kws");
    worksheet("b.kws");
    inLoop({"wkelvo", a}, [&](KWorksheetApp& app) {
        KWorksheetWindow* first = KWorksheetWindow::all().front();
        fs::current_path(dir_);
        ASSERT_TRUE(app.frame->windows().load("b.kws", false));
        EXPECT_EQ(active()->document()->plainTitle().text(), std::string("b.kws"));
        // Once by a relative name, once through a symbolic link: the first window comes back.
        fs::create_symlink(dir_ / "a.kws", dir_ / "link.kws");
        for (const char* again : {"a.kws", "link.kws", "./a.kws"}) {
            SCOPED_TRACE(again);
            EXPECT_TRUE(app.frame->windows().load(again, false));
            EXPECT_EQ(KWorksheetWindow::all().size(), 2u);
            EXPECT_TRUE(waitFor([&] { return active() == first; }));
        }
    });
}

// The frame takes no input while a worksheet loads and lays itself out: the opened window takes
// the keyboard focus after that, so that the keys typed next (Return on its first input) reach it.
TEST_F(MainFrameTest, AnOpenedWorksheetTakesTheKeyboardFocus) {
    const std::string a = worksheet("a.kws");
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        ASSERT_TRUE(app.frame->windows().load(a.c_str(), false));
        ASSERT_NE(active(), nullptr);
        EXPECT_TRUE(waitFor([&] { return active()->hasFocus(); }));
    });
}

// A worksheet of one long paragraph opens with its text whole and laid out once, at the size
// its window opens with (the frame and the window are sized before that: the layout of a long
// paragraph is most of what its opening costs).
TEST_F(MainFrameTest, ALongParagraphOpensWholeAndIsLaidOutOnce) {
    std::string text;
    for (int i = 0; text.size() < 200000; ++i) text += "word" + std::to_string(i % 977) + (i % 13 == 12 ? "  " : " ");
    const std::string path = (dir_ / "long.kws").string();
    std::ofstream(path) << "{VERSION 5 0 \"Linux\" \"5.0\" }\n{USTYLETAB }\n{SECT 0 {PARA 0 \"\" 0 \"\" {TEXT -1 "
                        << text.size() << " \"" << text << "\" }}}\n";
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        ASSERT_TRUE(app.frame->windows().load(path.c_str(), false));
        ASSERT_NE(active(), nullptr);
        EXPECT_EQ(active()->layout().fullLayoutCount(), 1);
        std::string read;
        for (Element* e = active()->document()->root(); e; e = e->childCount() > 0 ? e->childAt(0) : nullptr)
            if (auto* t = dynamic_cast<TextElement*>(e)) read = t->text();
        EXPECT_EQ(read.size(), text.size());
        EXPECT_TRUE(read == text) << "the paragraph's text changed on the way in";
    });
}

TEST_F(MainFrameTest, ASavedZoomComesBackWhenTheFileIsOpened) {
    const std::string a = worksheet("a.kws");
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        ASSERT_TRUE(app.frame->windows().load(a.c_str(), false));
        EXPECT_EQ(active()->viewSettings().zoomCommand(), 1803) << "a file without view options opens at 100 %";
        ASSERT_TRUE(active()->commands().dispatch(commandOfItem(1804)));
        ASSERT_TRUE(active()->commands().files().save());
    });
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        ASSERT_TRUE(app.frame->windows().load(a.c_str(), false));
        EXPECT_EQ(active()->viewSettings().zoomCommand(), 1804);
    });
}

TEST_F(MainFrameTest, AMissingFileIsReported) {
    const std::string missing = (dir_ / "none.kws").string();
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        gui::test::clearRecords();
        addAnswer(1);
        addAnswer(1);
        EXPECT_FALSE(app.frame->windows().load(missing.c_str(), false));
        EXPECT_EQ(gui::test::messages(),
                  (std::vector<std::string>{"The file " + missing + " could not be found.", "Unable to load the worksheet"}));
        EXPECT_EQ(app.frame->recentFiles().count(), 0);
        gui::test::clearRecords();
        EXPECT_FALSE(app.frame->windows().load(missing.c_str(), true));
        EXPECT_EQ(gui::test::messages(), std::vector<std::string>{});
    });
}

// ---- damaged worksheets ----------------------------------------------------------------------

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The texts of a document's text runs and inputs, in document order.
void collectTexts(Element* element, std::vector<std::string>& out) {
    if (!element) return;
    if (auto* run = dynamic_cast<TextElement*>(element)) out.push_back(run->text());
    for (int i = 0; i < element->childCount(); ++i) collectTexts(element->childAt(i), out);
}

std::vector<std::string> documentTexts(WorksheetDocument* doc) {
    std::vector<std::string> out;
    collectTexts(doc ? doc->root() : nullptr, out);
    return out;
}

// Every record of a damaged worksheet is read, or the load-problem message shows; a save never
// replaces the damaged file without asking (Cancel keeps it, Yes saves under a new name).
TEST_F(MainFrameTest, DamagedWorksheetsAreReadWholeOrReportedAndNeverSavedOverSilently) {
    const fs::path data = std::string(build_paths::test_data()) + "/app/damaged";
    const std::string good = fileBytes(data / "good4.kws");
    const std::string root = good.substr(0, good.find("{MARK"));
    const std::string tail = good.substr(root.size());
    const std::vector<std::string> all = {"1+2;", "int(x^2, x);", "expand((x+1)^3);", "sqrt(x^2+1)/2;"};
    const std::string problems = "There were problems during the loading process.\nYour worksheet may be incomplete.";
    struct Row {
        const char* name;
        std::string bytes;
        std::vector<std::string> texts;   // what must be read, in order (a cut run may follow)
        bool damaged;
    } rows[] = {
        {"intact", good, all, false},
        {"early close", fileBytes(data / "extra_brace.kws"), all, true},
        {"cut inside the third input", fileBytes(data / "truncated.kws"), {all[0], all[1]}, true},
        {"cut inside the first group", good.substr(0, good.find("1+2")), {}, true},
        {"cut after its first line", good.substr(0, good.find('\n') + 1), {}, true},
        {"the first input paragraph's close lost",
         good.substr(0, good.find("}}}")) + good.substr(good.find("}}}") + 1), all, true},
        {"cut between two groups", good.substr(0, good.find("{EXCHG", good.find("int("))), {all[0], all[1]}, true},
        {"cut before the root's close", root.substr(0, root.size() - 1), all, true},
        {"cut inside the view options", good.substr(0, good.find("1803")), all, true},
        {"bytes after the end", good + "Xq7 \x01garbage", all, true},
        {"a repeated group record after the root",
         root + root.substr(root.find("{EXCHG"), root.find("{EXCHG", root.find("int(")) - root.find("{EXCHG")) + tail,
         {all[0], all[1], all[2], all[3], all[0]}, true},
        {"a repeated mark", root + "{MARK \"0 0\" 1 }" + tail, all, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const fs::path path = dir_ / "damaged.kws";
        const fs::path rescued = dir_ / "rescued.kws";
        fs::remove(rescued);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << r.bytes;
        inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
            gui::test::clearRecords();
            if (r.damaged) addAnswer(1);
            ASSERT_TRUE(app.frame->windows().load(path.c_str(), false));
            EXPECT_EQ(gui::test::messages(), r.damaged ? std::vector<std::string>{problems} : std::vector<std::string>{});
            KWorksheetWindow* w = active();
            ASSERT_NE(w, nullptr);
            const std::vector<std::string> texts = documentTexts(w->document());
            ASSERT_GE(texts.size(), r.texts.size());
            EXPECT_EQ(std::vector<std::string>(texts.begin(), texts.begin() + std::ptrdiff_t(r.texts.size())), r.texts);
            EXPECT_EQ(w->document()->modified, r.damaged);
            gui::test::clearRecords();
            if (!r.damaged) {
                // An intact file is saved over without a question.
                EXPECT_TRUE(w->commands().files().save());
                EXPECT_EQ(gui::test::messages(), std::vector<std::string>{});
                return;
            }
            addAnswer(0);
            EXPECT_FALSE(w->commands().files().save());
            ASSERT_EQ(gui::test::messages().size(), 1u);
            EXPECT_NE(gui::test::messages()[0].find("could not be read completely"), std::string::npos);
            EXPECT_EQ(fileBytes(path), r.bytes) << "Cancel leaves the damaged file";
            addAnswer(2);
            gui::test::Step choose;
            choose.kind = gui::test::Step::ChooseFile;
            choose.path = rescued.string();
            choose.text = "Kelvo Worksheet";
            gui::test::addStep(choose);
            EXPECT_TRUE(w->commands().files().save());
            EXPECT_EQ(fileBytes(path), r.bytes) << "Save As writes the new name only";
            EXPECT_FALSE(w->document()->modified);
            // What was read is whole in the new file, which opens without a message.
            std::unique_ptr<WorksheetDocument> back;
            std::unique_ptr<ElementPosition> mark;
            std::unique_ptr<KViewOptions> options;
            ASSERT_TRUE(loadWorksheet(rescued.c_str(), back, mark, options, true));
            EXPECT_FALSE(back->readIncomplete);
            EXPECT_EQ(documentTexts(back.get()), texts);
            mark.reset();
            // The next save goes to the new file without a question.
            gui::test::clearRecords();
            EXPECT_TRUE(w->commands().files().save());
            EXPECT_EQ(gui::test::messages(), std::vector<std::string>{});
        });
    }
}

// A damaged worksheet the command line names loads before the event loop runs: its message
// shows in a box once the loop runs, as File > Open shows it, and not on the standard error only.
TEST_F(MainFrameTest, ADamagedWorksheetNamedOnTheCommandLineShowsTheLoadMessage) {
    const fs::path data = std::string(build_paths::test_data()) + "/app/damaged";
    const std::string path = (dir_ / "cut.kws").string();
    std::ofstream(path, std::ios::binary) << fileBytes(data / "truncated.kws");
    const std::string problems = "There were problems during the loading process.\nYour worksheet may be incomplete.";
    gui::test::clearRecords();
    addAnswer(1);
    testing::internal::CaptureStderr();
    inLoop({"wkelvo", path}, [&](KWorksheetApp&) {
        EXPECT_TRUE(waitFor([] { return !gui::test::messages().empty(); }));
        EXPECT_EQ(gui::test::messages(), std::vector<std::string>{problems});
        ASSERT_NE(active(), nullptr);
        EXPECT_TRUE(active()->document()->readIncomplete);
    });
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("problems during the loading"), std::string::npos);
}

TEST_F(MainFrameTest, TheRecentCommandsOpenTheirFilesAndOnePastGoesToTheWindow) {
    const std::string a = worksheet("a.kws"), b = worksheet("b.kws");
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        app.frame->addRecentFile(a.c_str());
        app.frame->addRecentFile(b.c_str());
        EXPECT_TRUE(app.frame->frame_command(commandOfItem(1141)));
        EXPECT_EQ(titles(), (std::vector<std::string>{"Untitled (1)", "a.kws"}));
        KWorksheetWindow* w = active();
        ASSERT_NE(w, nullptr);
        const int past = 1140 + app.frame->recentFiles().count();
        EXPECT_TRUE(app.frame->frame_command(commandOfItem(past)));
        EXPECT_EQ(w->commands().receivedCommands(), std::vector<CommandId>{commandOfItem(past)});
        EXPECT_EQ(titles().size(), 2u);
    });
}

TEST_F(MainFrameTest, CloseAllHelpClosesEveryHelpWindow) {
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        for (int i = 0; i < 5; ++i) {
            const std::string title = "Kelvo Library Help topic" + std::to_string(i);
            app.frame->windows().open(std::make_unique<WorksheetDocument>(title.c_str()));
            if (i % 2 == 0) app.frame->frame_command(commandOfItem(1101));
        }
        EXPECT_EQ(app.windowRegistry->count(), 9);
        EXPECT_TRUE(app.frame->frame_command(commandOfItem(1357)));
        EXPECT_EQ(titles(), (std::vector<std::string>{"Untitled (1)", "Untitled (2)", "Untitled (3)", "Untitled (4)"}));
        EXPECT_EQ(app.windowRegistry->count(), 4);
    });
}

TEST_F(MainFrameTest, WithoutAWorksheetWindowUnhandledCommandsDoNothing) {
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        ASSERT_TRUE(Application::closeAll());
        EXPECT_TRUE(KWorksheetWindow::all().empty());
        EXPECT_EQ(KWindowFrameCalls::activeWindow(), nullptr);
        for (int id : {1140, 1151, 1103, 2504, 9999}) EXPECT_TRUE(app.frame->frame_command(commandOfItem(id))) << id;
        EXPECT_EQ(gui::test::messages(), std::vector<std::string>{});
        // The frame is back to its own bars.
        EXPECT_EQ(app.frame->bars().currentMenuBar(), 1020);
    });
}

// The texts of the About box while it runs: product, version, date and kernel line.
std::vector<std::string> aboutTexts(KWorksheetApp& app) {
    std::vector<std::string> shown;
    // Runs inside the box's own loop, before the script's OK.
    QTimer::singleShot(0, [&shown] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->windowTitle() == "About Kelvo V")
                for (int id : {1, 3, 4, 5})
                    if (auto* l = w->findChild<QLabel*>(QString("FixedText:%1").arg(id))) shown.push_back(l->text().toStdString());
    });
    gui::test::Step ok;
    ok.kind = gui::test::Step::ClickButton;
    ok.control = "OKButton";
    ok.id = 1;
    gui::test::addStep(ok);
    EXPECT_TRUE(app.frame->frame_command(commandOfItem(1403)));
    EXPECT_EQ(gui::test::stepsLeft(), 0u);
    return shown;
}

// The hyperlink dialog's "~Browse...": the program's "HyperLink" folder follows the chosen file
// even when the dialog is then cancelled, which leaves the link as it was.
TEST_F(MainFrameTest, HyperlinkBrowseMovesTheHyperLinkFolderEvenWhenCancelled) {
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        const fs::path folder = fs::temp_directory_path() / ("kelvo-browse-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        std::ofstream(folder / "target.kws") << "{VERSION 5 0}\n";
        HyperlinkElement link;
        link.set(LinkTarget::KIND_WORKSHEET, "before.kws", "");
        {
            KHyperlinkDialog d(nullptr, hyperlinkDialogContext(nullptr));
            d.setLink(&link);
            gui::test::Step choose;
            choose.kind = gui::test::Step::ChooseFile;
            choose.path = (folder / "target.kws").string();
            gui::test::addStep(choose);
            d.onBrowse();
            gui::test::Step cancel;
            cancel.kind = gui::test::Step::CancelDialog;
            gui::test::addStep(cancel);
            EXPECT_EQ(d.execute(), 0);
        }
        EXPECT_EQ(link.target(), "before.kws");
        EXPECT_EQ(app.optionsHost().applicationPath(APP_PATH_HYPERLINK).getFull(), FilePath(String(folder.string())).getFull());
        fs::remove_all(folder);
    });
}

TEST_F(MainFrameTest, AboutAndSaveToDatabaseShowTheirTexts) {
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        // No worksheet: the About box's own loop would let the first worksheet's session start,
        // and closing it during the start-up statement asks to interrupt.
        ASSERT_TRUE(Application::closeAll());
        gui::test::clearRecords();
        // Before any LOGO reply, then after one (which sets the kernel's banner).
        kernelBanner().clear();
        EXPECT_EQ(aboutTexts(app), (std::vector<std::string>{"Kelvo V Release 5", "Version 5.00 ", "Nov 27 1997", ""}));
        kernelBanner().assign("Kernel 5.0");
        EXPECT_EQ(aboutTexts(app),
                  (std::vector<std::string>{"Kelvo V Release 5", "Version 5.00 ", "Nov 27 1997", "Kernel 5.0"}));
        EXPECT_TRUE(gui::test::messages().empty());
        kernelBanner().clear();
        // With a help window active, and with none.
        app.frame->windows().open(std::make_unique<WorksheetDocument>("Kelvo Library Help sin"));
        for (int round = 0; round < 2; ++round) {
            gui::test::clearRecords();
            addAnswer(1);
            EXPECT_TRUE(app.frame->frame_command(commandOfItem(1406)));
            EXPECT_EQ(gui::test::messages(),
                      std::vector<std::string>{"This command saves the currently active non-help worksheet.\nThere is no "
                                               "such worksheet active.\n"});
            ASSERT_TRUE(Application::closeAll());
        }
    });
}

TEST_F(MainFrameTest, AnErrorInACommandIsReportedAndTheCommandAnswersFalse) {
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        struct RaisingHost : DocumentHost {
            bool showHelpTopic(const char*, const char*, ElementWindow*) override {
                raiseRecord(&outOfMemoryRecord);
                return true;
            }
        } raising;
        app.frame->help().setDocumentHost(&raising);
        gui::test::clearRecords();
        addAnswer(1);
        const int depth = errjump_depth();
        EXPECT_FALSE(app.frame->frame_command(commandOfItem(1401)));
        char expected[256];
        formatOutOfMemoryText(expected, sizeof expected, "command");
        EXPECT_EQ(gui::test::messages(), std::vector<std::string>{expected});
        EXPECT_EQ(errjump_depth(), depth);
        // The next command runs as usual.
        RecordingHost recording;
        app.frame->help().setDocumentHost(&recording);
        struct Row {
            int id;
            const char* topic;
        } rows[] = {{1401, "introduction"}, {1410, "introduction"}, {1402, "HelpGuide"}, {1409, "HelpGuide"},
                    {1411, "updates,R5"},   {1412, "newuser"}};
        for (const Row& r : rows) EXPECT_TRUE(app.frame->frame_command(commandOfItem(r.id)));
        std::vector<std::string> expectedTopics;
        for (const Row& r : rows) expectedTopics.push_back(r.topic);
        EXPECT_EQ(recording.helpTopics, expectedTopics);
        app.frame->help().setDocumentHost(app.documentHost());
    });
}

TEST_F(MainFrameTest, SettingCommandsToggleTheirOptionsAndCheckTheirItems) {
    struct Row {
        int id;
        int menu;
        bool KOptions::*option;
    } rows[] = {
        {1111, 1100, &KOptions::saveOptions}, {1201, 1200, &KOptions::showToolBar},
        {1202, 1200, &KOptions::showStatusBar}, {1203, 1200, &KOptions::showContextBar},
        {1404, 1400, &KOptions::balloonHelp}, {1159, 1150, &KOptions::showObjects},
    };
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        ASSERT_NE(theOptions, nullptr);
        for (const Row& r : rows) {
            SCOPED_TRACE(r.id);
            const bool before = theOptions->*r.option;
            for (bool expected : {!before, before}) {
                EXPECT_TRUE(app.frame->frame_command(commandOfItem(r.id)));
                EXPECT_EQ(theOptions->*r.option, expected);
                Menu* menu = app.frame->frameMenu(r.menu);
                ASSERT_NE(menu, nullptr);
                EXPECT_EQ(menu->isItemChecked(static_cast<uint16_t>(r.id)), expected);
            }
        }
        // What the bars do with them.
        app.frame->frame_command(commandOfItem(1201));
        EXPECT_FALSE(app.frame->bars().toolBox(1000)->isVisible());
        app.frame->frame_command(commandOfItem(1201));
        EXPECT_TRUE(app.frame->bars().toolBox(1000)->isVisible());
        EXPECT_EQ(Help::isBalloonsEnabled(), theOptions->balloonHelp);
    });
}

// Show OLE Objects is the "Show Objects" option: the Edit menu's tick follows it when the menu
// opens again, and the settings keep it for the next start.
TEST_F(MainFrameTest, ShowOleObjectsIsTheSavedOption) {
    bool saved = false;
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        ASSERT_NE(theOptions, nullptr);
        EXPECT_FALSE(theOptions->showObjects);
        Menu* edit = app.frame->frameMenu(1150);
        ASSERT_NE(edit, nullptr);
        for (bool expected : {true, false, true}) {
            EXPECT_TRUE(app.frame->frame_command(CommandId::ShowOleObjects));
            EXPECT_EQ(theOptions->showObjects, expected);
            edit->checkItem(itemOf(CommandId::ShowOleObjects), !expected);
            app.frame->menus().rules().updateMenu(edit);
            EXPECT_EQ(edit->isItemChecked(itemOf(CommandId::ShowOleObjects)), expected);
        }
        EXPECT_TRUE(app.frame->frame_command(CommandId::SaveSettings));
        saved = theOptions->showObjects;
    });
    EXPECT_TRUE(saved);
    inLoop({"wkelvo"}, [&](KWorksheetApp&) {
        ASSERT_NE(theOptions, nullptr);
        EXPECT_TRUE(theOptions->showObjects) << "read back from the settings";
    });
}

TEST_F(MainFrameTest, CloseFrameKeepsTheActiveWorksheetsSettingsAndARefusalKeepsItOpen) {
#ifdef KL_HAVE_SCRIPT_KERNEL
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        app.frame->frame_command(commandOfItem(1101));
        KWorksheetWindow* w = active();
        ASSERT_NE(w, nullptr);
        InterfaceSettings* s = w->document()->interfaceVars()->settings();
        s->prettyprint = 0;
        s->showassumed = 2;
        std::strcpy(s->plotdevice, "window");
        // A modified worksheet whose save question is cancelled keeps the frame open.
        w->document()->modified = true;
        addAnswer(0);
        EXPECT_FALSE(app.frame->closeFrame());
        EXPECT_EQ(gui::test::stepsLeft(), 0u);
        EXPECT_TRUE(app.frame->isVisible());
        EXPECT_EQ(KWorksheetWindow::all(), std::vector<KWorksheetWindow*>{w});
        EXPECT_NE(theOptions->prettyPrint, 0);
        // Answered No, everything closes and the settings become the defaults.
        addAnswer(3);
        EXPECT_TRUE(app.frame->closeFrame());
        EXPECT_TRUE(KWorksheetWindow::all().empty());
        EXPECT_EQ(theOptions->prettyPrint, 0);
        EXPECT_EQ(theOptions->showAssumed, 2);
        EXPECT_STREQ(theOptions->plotDevice.text(), "window");
    });
#else
    GTEST_SKIP() << "built without the scripted kernel";
#endif
}

// Closes the main frame once, as the window manager's close would, when the load it watches is in
// the phase asked for (the read of the file, or the new window's first layout); keeps the time.
class CloseDuringLoad : public Timer {
public:
    CloseDuringLoad(Window& frame, bool duringLayout) : frame_(frame), duringLayout_(duringLayout) {
        setTimeout(10);
        setRepeat(true);
        start();
    }
    void Timeout() override {
        if (requested || !loadProgress().running() || loadProgress().layingOut() != duringLayout_) return;
        requested = true;
        at = std::chrono::steady_clock::now();
        frame_.close();
    }
    bool requested = false;
    std::chrono::steady_clock::time_point at;

private:
    Window& frame_;
    bool duringLayout_;
};

// Closing the frame while a large worksheet is read, or while the window it opened is laid out
// for the first time, stops that work: the frame closes within 2 s of the request (the bound
// below leaves a margin).  A worksheet
// with unsaved changes is asked about first; a Cancel keeps it as it was, and the window of the
// file whose opening was cut short goes.
TEST_F(MainFrameTest, ClosingTheFrameDuringALongLoadOrLayoutStopsItAndKeepsUnsavedWork) {
#if defined(__SANITIZE_ADDRESS__)
    // Every byte costs some ten times as much: smaller files still take seconds, and freeing
    // a large heap is slow, so the bound is wider.
    constexpr std::size_t kGroupBytes = std::size_t(2) << 20, kParagraphBytes = std::size_t(3) << 20;
    constexpr auto kCloseWithin = std::chrono::milliseconds(15000);
#else
    constexpr std::size_t kGroupBytes = std::size_t(8) << 20, kParagraphBytes = std::size_t(16) << 20;
    // The goal is 2 s; twice that leaves room for a machine whose every core is busy.
    constexpr auto kCloseWithin = std::chrono::milliseconds(4000);
#endif
    // The files: their sizes double until a load outlasts the threshold after which the load
    // serves events (a faster build or machine reads a given size in less time).
    const std::string groups = (dir_ / "groups.kws").string();
    const auto writeGroups = [&](std::size_t bytes) {
        std::ofstream out(groups, std::ios::binary);
        out << "{VERSION 3 0 \"IBM INTEL NT\" \"3.0\" }\n{USTYLETAB }\n{SECT 0 ";
        for (std::size_t written = 0, i = 0; written < bytes; ++i) {
            const std::string input = "x" + std::to_string(i) + " := " + std::to_string(i) + ";";
            const std::string g = "{EXCHG {PARA 0 \"> \" 0 \"\" {KLVTEXT 1 0 " + std::to_string(input.size()) + " \"" +
                                  input + "\" }}}\n";
            out << g;
            written += g.size();
        }
        out << "}\n";
    };
    const std::string paragraph = (dir_ / "paragraph.kws").string();
    const auto writeParagraph = [&](std::size_t bytes) {
        std::string text;
        for (int i = 0; text.size() < bytes; ++i) text += "word" + std::to_string(i % 977) + " ";
        std::ofstream(paragraph, std::ios::binary)
            << "{VERSION 3 0 \"IBM INTEL NT\" \"3.0\" }\n{USTYLETAB }\n{SECT 0 {PARA 0 \"\" 0 \"\" {TEXT -1 "
            << text.size() << " \"" << text << "\" }}}\n";
    };
    const struct Row {
        const char* name;
        const std::string* file;
        std::function<void(std::size_t)> write;
        std::size_t bytes;
        bool duringLayout;
        bool unsavedWorksheet;
    } rows[] = {
        {"while it reads", &groups, writeGroups, kGroupBytes, false, false},
        {"while it lays out", &paragraph, writeParagraph, kParagraphBytes, true, false},
        {"while it lays out, unsaved work", &paragraph, writeParagraph, kParagraphBytes, true, true},
    };
    const std::string small = worksheet("small.kws");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bool closeCame = false;
        for (int doubling = 0; doubling < 4 && !closeCame; ++doubling) {
            row.write(row.bytes << doubling);
            gui::test::clearRecords();
            // An attempt whose load ended before the close came left its save answer unused.
            gui::test::setScript({});
            inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
                KWorksheetWindow* unsaved = nullptr;
                if (row.unsavedWorksheet) {
                    ASSERT_TRUE(app.frame->windows().load(small.c_str(), false));
                    unsaved = active();
                    ASSERT_NE(unsaved, nullptr);
                    unsaved->document()->modified = true;
                    // Its session's start-up statement done, so that the close asks about saving.
                    ASSERT_TRUE(waitFor([&] {
                        return !unsaved->computing() && !unsaved->document()->computing() &&
                               !unsaved->document()->waitingForReadline;
                    }));
                    addAnswer(0);   // its save question: Cancel
                }
                CloseDuringLoad closer(*app.frame, row.duringLayout);
                app.frame->windows().load(row.file->c_str(), false);
                if (!closer.requested) return;   // the load ended first: again with a larger file
                closeCame = true;
                const auto shut = [&] {
                    if (!row.unsavedWorksheet) return !app.frame->isVisible() && KWorksheetWindow::all().empty();
                    return gui::test::stepsLeft() == 0 && KWorksheetWindow::all() == std::vector<KWorksheetWindow*>{unsaved};
                };
                EXPECT_TRUE(waitFor(shut));
                EXPECT_LE(std::chrono::steady_clock::now() - closer.at, kCloseWithin);
                if (row.unsavedWorksheet) {
                    EXPECT_TRUE(app.frame->isVisible());
                    EXPECT_TRUE(unsaved->document()->modified);
                    EXPECT_EQ(unsaved->document()->plainTitle().text(), std::string("small.kws"));
                }
                EXPECT_EQ(countMessages("Unable to load"), 0) << "a cancelled load shows no message";
            });
        }
        EXPECT_TRUE(closeCame) << "no load up to eight times the size lasted until the close came";
    }
}

// An element that reports the OLE element's kind.
class FakeOleElement : public ContainerElement {
public:
    Element* cloneElement() const override { return new FakeOleElement; }
    int elementKind() const override { return 11; }
};

std::vector<int> verbsRun;

TEST_F(MainFrameTest, TheMessageHookTakesOleVerbsOnlyForAnOleElement) {
    struct Row {
        unsigned message;
        uintptr_t id;
        intptr_t control;
        bool takenByOle;   // consumed when the current element is an OLE element
    } rows[] = {{273, 1451, 0, true},  {273, 1549, 0, true},  {273, 1450, 0, false},
                {273, 1550, 0, false}, {274, 1500, 0, false}, {273, 1500, 5, false}};
    inLoop({"wkelvo"}, [&](KWorksheetApp&) {
        verbsRun.clear();
        oleVerbHook = [](Element*, int id) { verbsRun.push_back(id); };
        FakeOleElement ole;
        for (bool oleCurrent : {false, true}) {
            SCOPED_TRACE(oleCurrent ? "OLE element current" : "no current element");
            active()->document()->selection().setCurrentElement(oleCurrent ? &ole : nullptr);
            for (const Row& r : rows)
                EXPECT_EQ(Application::callSystemMessageHook(r.message, r.id, r.control) != 0, oleCurrent && r.takenByOle)
                    << r.message << " " << r.id;
        }
        active()->document()->selection().setCurrentElement(nullptr);
        oleVerbHook = nullptr;
        EXPECT_EQ(verbsRun, (std::vector<int>{1451, 1549}));
    });
}

TEST_F(MainFrameTest, TheDeviceResolutionIsTheDevicesOwn) {
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        ASSERT_TRUE(app.ensurePrinter());
        int resolution = 0, points = 0;
        sys_device_resolution(app.printer()->getNativeDC(), nullptr, &resolution, &points);
        EXPECT_EQ(resolution, app.printer()->getDPIY());
        EXPECT_EQ(points, 72);
        sys_device_resolution(app.frame->getNativeDC(), nullptr, &resolution, &points);
        EXPECT_EQ(resolution, app.frame->getDPIY());
    });
}

// ---- the menu rules over the running frame -------------------------------------------------------

// One undoable edit, named as typing names its group: a paragraph added to the document (given a
// section to hold it when it has no root yet).
void typeInto(WorksheetDocument* doc) {
    if (!doc->root()) doc->setRoot(new SectionElement());
    doc->undoHistory()->beginGroup("Typing", nullptr, false);
    doc->root()->insertChild(new ParagraphElement(0, nullptr), nullptr, kInsertAfter);
    doc->undoHistory()->endUndoGroup(nullptr);
}

// The frame's menus and tool box for the active worksheet window: each row brings the program
// to a state, refreshes the menus and reads the Edit and File popups, the tool box and the
// context bar.
TEST_F(MainFrameTest, MenusAndCommandStatesFollowTheActiveWorksheet) {
    struct Row {
        const char* name;
        std::function<void(KWorksheetApp&)> set;
        bool window, undoEnabled, redoEnabled;
        const char* undoText;
        const char* redoText;
        bool contextBarEnabled;
    };
    auto typing = [](KWorksheetApp&) { typeInto(active()->document()); };
    const Row rows[] = {
        {"no window", [](KWorksheetApp&) { ASSERT_TRUE(Application::closeAll()); },
         false, false, false, "~Undo", "~Redo", false},
        {"a new worksheet: nothing to undo", [](KWorksheetApp& app) { app.frame->frame_command(commandOfItem(1101)); },
         true, false, false, "~Undo", "~Redo", true},
        {"after typing", typing, true, true, false, "~Undo Typing", "~Redo", true},
        {"after undoing the typing", [](KWorksheetApp&) { active()->document()->undoHistory()->undo(nullptr); },
         true, false, true, "~Undo", "~Redo Typing", true},
        {"a help worksheet",
         [](KWorksheetApp& app) {
             app.frame->windows().open(std::make_unique<WorksheetDocument>("Kelvo Library Help sin"));
         },
         true, false, false, "~Undo", "~Redo", false},
    };
    Clipboard::clear();
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        KMainFrame& frame = *app.frame;
        for (const Row& r : rows) {
            SCOPED_TRACE(r.name);
            r.set(app);
            frame.refreshMenus();
            Menu* bar = frame.menus().menuBar();
            ASSERT_NE(bar, nullptr);
            // Without a worksheet the bar is the frame's own, with neither Save nor an Edit menu.
            Menu* edit = bar->getPopupMenu(1150);
            ASSERT_EQ(edit != nullptr, r.window);
            if (edit) {
                EXPECT_TRUE(bar->getPopupMenu(1100)->isItemEnabled(1103));
                EXPECT_EQ(edit->isItemEnabled(1151), r.undoEnabled);
                EXPECT_EQ(edit->isItemEnabled(1152), r.redoEnabled);
                EXPECT_EQ(edit->getItemText(1151).str(), r.undoText);
                EXPECT_EQ(edit->getItemText(1152).str(), r.redoText);
                // Cut and Copy follow the window's queries: Copy takes what is marked or the
                // element at the caret, Cut only what is marked (never in a read-only help
                // window); Paste finds nothing on the emptied clipboard.
                KWorksheetWindow* w = active();
                ASSERT_NE(w, nullptr);
                const bool copyable = w->transfer().canCopy() || w->transfer().caretWithNothingMarked();
                EXPECT_EQ(edit->isItemEnabled(1153), w->transfer().canCopy() && !w->isReadOnly());
                EXPECT_EQ(edit->isItemEnabled(1154), copyable);
                EXPECT_FALSE(edit->isItemEnabled(1155));
            }
            ToolBox* box = frame.menus().toolBox();
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->isItemEnabled(1151), r.undoEnabled);
            EXPECT_EQ(box->isItemEnabled(1152), r.redoEnabled);
            KContextBar* contextBar = frame.contextBars().bar(frame.contextBars().current());
            ASSERT_NE(contextBar, nullptr);
            if (auto* input = dynamic_cast<KInputContextBar*>(contextBar)) {
                EXPECT_EQ(input->isEnabled(), r.contextBarEnabled);
                EXPECT_EQ(input->editField()->isEnabled(), r.contextBarEnabled);
            } else if (auto* text = dynamic_cast<KTextContextBar*>(contextBar)) {
                EXPECT_EQ(text->tools().isItemEnabled(1252), r.contextBarEnabled);
            }
        }
    });
}

// The text of the first input of a window's worksheet ("" without one).
std::string firstInputText(KWorksheetWindow* w) {
    std::vector<Element*> todo{w && w->document() ? w->document()->root() : nullptr};
    while (!todo.empty()) {
        Element* e = todo.back();
        todo.pop_back();
        if (!e) continue;
        if (auto* input = dynamic_cast<InputTextElement*>(e)) return input->text();
        for (int i = e->childCount() - 1; i >= 0; --i) todo.push_back(e->childAt(i));
    }
    return "";
}

// A key with its standard function, as the GUI layer builds it.
KeyEvent functionKey(int function) { return KeyEvent(0, KEY_OTHER | KEY_MOD1, false, function); }

// Each menu command with a standard key shows it beside its item, in the bar of a worksheet and
// (New, Open, Exit) in the bar without one.
TEST_F(MainFrameTest, TheMenusShowTheStandardKeysOfTheirCommands) {
    struct Row {
        CommandId command;
        const char* key;   // a key the item shows ("": the desktop's own, whatever it is)
        bool withoutWorksheet;
    } rows[] = {
        {CommandId::New, "Ctrl+N", true},       {CommandId::Open, "Ctrl+O", true},
        {CommandId::Save, "Ctrl+S", false},     {CommandId::SaveAs, "Ctrl+Shift+S", false},
        {CommandId::Close, "", false},          {CommandId::Print, "Ctrl+P", false},
        {CommandId::Exit, "Ctrl+Q", true},      {CommandId::Undo, "Ctrl+Z", false},
        {CommandId::Redo, "Ctrl+Y", false},           {CommandId::Cut, "Ctrl+X", false},
        {CommandId::Copy, "Ctrl+C", false},     {CommandId::Paste, "Ctrl+V", false},
        {CommandId::SelectAll, "Ctrl+A", false}, {CommandId::Find, "Ctrl+F", false},
        {CommandId::HelpOnContext, "F1", false},
    };
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        for (bool worksheet : {true, false}) {
            SCOPED_TRACE(worksheet ? "a worksheet's menu bar" : "the bar without a worksheet");
            if (worksheet) app.frame->frame_command(CommandId::New);
            else ASSERT_TRUE(Application::closeAll());
            Menu* bar = app.frame->menus().menuBar();
            ASSERT_NE(bar, nullptr);
            for (const Row& r : rows) {
                if (!worksheet && !r.withoutWorksheet) continue;
                SCOPED_TRACE(itemOf(r.command));
                const std::string shown = bar->getItemKeyText(itemOf(r.command)).str();
                EXPECT_FALSE(shown.empty());
                EXPECT_NE(shown.find(r.key), std::string::npos) << shown;
            }
            EXPECT_EQ(bar->getItemKeyText(itemOf(CommandId::PrintPreview)).str(), "");
        }
    });
}

// The standard keys run their commands from the worksheet window as the menus would: a text
// typed, selected, copied, pasted into a new worksheet and undone; Zoom In and Out step through
// the zoom items; Find Next without a text yet opens the Find dialog; the frame runs them while
// no worksheet is open.
TEST_F(MainFrameTest, TheStandardKeysRunTheirMenuCommands) {
    Clipboard::clear();
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        ASSERT_TRUE(Application::closeAll());
        app.frame->keyInput(functionKey(KEYFUNC_NEW));
        KWorksheetWindow* first = active();
        ASSERT_NE(first, nullptr) << "Ctrl+N without a worksheet";
        for (char ch : std::string("a:=1;")) first->keyInput(KeyEvent(static_cast<uint8_t>(ch), KEY_OTHER));
        ASSERT_EQ(firstInputText(first), "a:=1;");
        first->keyInput(functionKey(KEYFUNC_SELECTALL));
        EXPECT_NE(first->document()->root()->mark, 0) << "Ctrl+A marks the worksheet";
        first->keyInput(functionKey(KEYFUNC_COPY));
        EXPECT_TRUE(Clipboard::hasFormat(FORMAT_STRING)) << "Ctrl+C copied";
        first->keyInput(functionKey(KEYFUNC_NEW));
        KWorksheetWindow* second = active();
        ASSERT_NE(second, first);
        ASSERT_EQ(firstInputText(second), "");
        second->keyInput(functionKey(KEYFUNC_PASTE));
        EXPECT_NE(firstInputText(second).find("a:=1;"), std::string::npos) << "Ctrl+V pasted";
        second->keyInput(functionKey(KEYFUNC_UNDO));
        EXPECT_EQ(firstInputText(second).find("a:=1;"), std::string::npos) << "Ctrl+Z undid the paste";
        second->keyInput(functionKey(KEYFUNC_REDO));
        EXPECT_NE(firstInputText(second).find("a:=1;"), std::string::npos) << "the redo key redid it";

        KViewOptions options;
        second->keyInput(functionKey(KEYFUNC_ZOOMIN));
        second->viewSettings().getViewOptions(options);
        EXPECT_EQ(options.zoomCommand, itemOf(CommandId::Zoom100) + 1);
        second->keyInput(functionKey(KEYFUNC_ZOOMOUT));
        second->keyInput(functionKey(KEYFUNC_ZOOMOUT));
        second->viewSettings().getViewOptions(options);
        EXPECT_EQ(options.zoomCommand, itemOf(CommandId::Zoom100) - 1);

        EXPECT_EQ(app.findDialog, nullptr);
        second->keyInput(functionKey(KEYFUNC_FINDNEXT));
        ASSERT_NE(app.findDialog, nullptr) << "Find Next without a text asks for one";
        EXPECT_TRUE(app.findDialog->isVisible());
        app.findDialog->show(false);
    });
}

// The count of execution groups among the worksheet root's children.
int groupCount(KWorksheetWindow* w) {
    Element* root = w && w->document() ? w->document()->root() : nullptr;
    int n = 0;
    for (int i = 0; root && i < root->childCount(); ++i)
        if (root->childAt(i)->elementKind() == KIND_GROUP) ++n;
    return n;
}

// The editing keys of the guide's table as the window gets them: Ctrl+Return in an input splits
// the group at the caret; Cut with nothing selected leaves the input and the clipboard alone
// (Copy then takes the input whole); Ctrl with a character that is no key of a command types
// nothing.
TEST_F(MainFrameTest, TheGuidesEditingKeysActOnTheWorksheet) {
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        app.frame->frame_command(CommandId::New);
        KWorksheetWindow* w = active();
        ASSERT_NE(w, nullptr);
        for (char ch : std::string("p:=1;q:=2;")) w->keyInput(KeyEvent(static_cast<uint8_t>(ch), KEY_OTHER));
        ASSERT_EQ(groupCount(w), 1);
        w->caret()->setPosition(w->caret()->element(), 5);
        w->keyInput(KeyEvent(0, KEY_RETURN | KEY_MOD1));
        EXPECT_EQ(groupCount(w), 2) << "Ctrl+Return split the group";
        EXPECT_EQ(firstInputText(w), "p:=1;");

        w->caret()->setPosition(w->caret()->element(), 0);
        Clipboard::clear();
        w->keyInput(functionKey(KEYFUNC_CUT));
        EXPECT_EQ(firstInputText(w), "p:=1;") << "Cut with nothing selected removed something";
        EXPECT_FALSE(Clipboard::hasFormat(FORMAT_STRING)) << "Cut with nothing selected copied";
        EXPECT_FALSE(app.frame->menus().menuBar()->isItemEnabled(itemOf(CommandId::Cut)));
        w->keyInput(functionKey(KEYFUNC_COPY));
        EXPECT_TRUE(Clipboard::hasFormat(FORMAT_STRING)) << "Copy with nothing selected takes the input";

        for (char ch : std::string("=+q")) w->keyInput(KeyEvent(static_cast<uint8_t>(ch), KEY_OTHER | KEY_MOD1));
        EXPECT_EQ(firstInputText(w), "p:=1;") << "Ctrl with a character typed it";
    });
}

// The keyboard focus comes back to the active worksheet window when a menu command or a
// tool-bar button has ended (keys typed next go to the worksheet), also without a window
// manager to give it back.
TEST_F(MainFrameTest, TheWorksheetHasTheFocusAgainAfterAMenuCommandOrAToolBarButton) {
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        app.frame->frame_command(CommandId::New);
        KWorksheetWindow* w = active();
        ASSERT_NE(w, nullptr);
        // Something to undo: the Undo button is enabled only then.
        ASSERT_TRUE(w->executeAction(EditAction::TypeChar, "x"));
        struct Row {
            const char* name;
            std::function<void()> command;
        } rows[] = {
            {"View > Zoom > 100 %", [&] { app.frame->menus().menuBar()->click(itemOf(CommandId::Zoom100)); }},
            {"the Undo button", [&] { app.frame->menus().toolBox()->click(itemOf(CommandId::Undo)); }},
        };
        for (const Row& r : rows) {
            SCOPED_TRACE(r.name);
            app.frame->grabFocus();   // as a menu or a button takes the focus
            ASSERT_TRUE(waitFor([&] { return !w->hasFocus(); }));
            r.command();
            EXPECT_TRUE(waitFor([&] { return w->hasFocus(); }));
        }
    });
}

// The recent files outlive the program: written at shut-down, listed again at the next start.
TEST_F(MainFrameTest, TheRecentFilesComeBackAfterARestart) {
    const std::string a = worksheet("a.kws");
    const std::string b = worksheet("b.kws");
    auto listed = [](KWorksheetApp& app) {
        std::vector<std::string> out;
        for (int i = 0; i < app.frame->recentFiles().count(); ++i) out.push_back(app.frame->recentFiles().path(i).str());
        return out;
    };
    inLoop({"wkelvo", a, b}, [&](KWorksheetApp& app) { EXPECT_EQ(listed(app), (std::vector<std::string>{b, a})); });
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        EXPECT_EQ(listed(app), (std::vector<std::string>{b, a}));
        app.frame->addRecentFile(a.c_str());
    });
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) { EXPECT_EQ(listed(app), (std::vector<std::string>{a, b})); });
}

// New worksheet windows open inside the frame's client area, each at least the useful size,
// also in a small frame and when many are open.
TEST_F(MainFrameTest, NewWorksheetWindowsOpenInsideTheClientArea) {
    inLoop({"wkelvo", "-nosplash"}, [&](KWorksheetApp& app) {
        for (Size frameSize : {Size(900, 650), Size(500, 360)}) {
            ASSERT_TRUE(Application::closeAll());
            app.frame->setSizePixel(frameSize);
            Application::reschedule();
            const Rectangle client = app.frame->getClientRect();
            ASSERT_FALSE(client.isEmpty());
            const long cw = client.right - client.left + 1, ch = client.bottom - client.top + 1;
            for (int i = 0; i < 8; ++i) {
                SCOPED_TRACE(std::to_string(frameSize.width) + " wide, window " + std::to_string(i + 1));
                app.frame->frame_command(CommandId::New);
                KWorksheetWindow* w = active();
                ASSERT_NE(w, nullptr);
                auto* adaptor = dynamic_cast<KDocFrame*>(w->adaptor);
                WorkWindow* f = adaptor ? adaptor->frameWindow() : nullptr;
                ASSERT_NE(f, nullptr);
                const Point p = f->getPosPixel();
                const Size s = f->getSizePixel();
                EXPECT_GE(p.x, 0);
                EXPECT_GE(p.y, 0);
                EXPECT_LE(p.x + s.width, cw) << "right edge outside the client area";
                EXPECT_LE(p.y + s.height, ch) << "bottom edge outside the client area";
                EXPECT_GE(s.width, std::min<long>(MDI::kMinimumUsefulWidth, cw) / 2);
                EXPECT_GE(s.height, std::min<long>(MDI::kMinimumUsefulHeight, ch) / 2);
            }
        }
    });
}

// A popup brought up to date when it opens: the Edit menu names the last undo group.
TEST_F(MainFrameTest, OpeningTheEditMenuNamesTheLastUndoGroup) {
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        app.frame->frame_command(commandOfItem(1101));
        ASSERT_NE(active(), nullptr);
        typeInto(active()->document());
        Menu* edit = app.frame->frameMenu(1150);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->getItemText(1151).str(), "~Undo");
        app.frame->menus().rules().updateMenu(edit);
        EXPECT_EQ(edit->getItemText(1151).str(), "~Undo Typing");
        EXPECT_TRUE(edit->isItemEnabled(1151));
        // The frame's own cut, copy and paste questions go to the same rules: with nothing
        // marked the input at the caret can be copied but not cut, and the emptied clipboard
        // holds nothing to paste.
        Clipboard::clear();
        EXPECT_TRUE(app.frame->menus().rules().canCutCopy(false, false));
        EXPECT_FALSE(app.frame->menus().rules().canCutCopy(false, true));
        EXPECT_FALSE(app.frame->menus().rules().canPaste(false));
    });
}

// ---- the input context bar ---------------------------------------------------------------------

InputTextElement* firstInput(Element* e) {
    if (auto* input = dynamic_cast<InputTextElement*>(e)) return input;
    for (int i = 0; e && i < e->childCount(); ++i)
        if (InputTextElement* found = firstInput(e->childAt(i))) return found;
    return nullptr;
}

// The input bar follows the input whose caret arrives in the active worksheet window: the
// input's text in the field, its state in the tools.  The user's edits in the field reach the
// input, Return runs it, and an input that leaves the document leaves no owner behind.
TEST_F(MainFrameTest, TheInputBarShowsTheInputOfTheActiveWindowAndDrivesIt) {
    const std::string trace = (dir_ / "trace.txt").string();
    ::setenv("KL_SCRIPT_TRACE", trace.c_str(), 1);
    auto evaluations = [&trace] {
        std::ifstream in(trace);
        int n = 0;
        for (std::string line; std::getline(in, line);) n += line.find("evaluate") != std::string::npos;
        return n;
    };
    // A worksheet of one group (with its input).
    auto withGroup = [](const char* title) {
        auto doc = std::make_unique<WorksheetDocument>(title, nullptr, worksheetApp()->documentHost());
        auto* root = new SectionElement();
        root->insertChild(new ExecutionGroup(ExecutionGroup::WithInput{}), nullptr, kInsertAfter);
        doc->setRoot(root);
        return doc;
    };
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        ASSERT_TRUE(Application::closeAll());
        app.frame->windows().open(withGroup(nullptr));
        KWorksheetWindow* w = active();
        ASSERT_NE(w, nullptr);
        WorksheetDocument* doc = w->document();
        ASSERT_TRUE(waitForStartedSession(w));
        auto* input = dynamic_cast<InputTextElement*>(w->caret()->element());
        ASSERT_NE(input, nullptr);
        auto expectBar = [&](InputTextElement* owner, const char* text, bool typePressed, bool executeEnabled) {
            const KMainFrame::InputBarState bar = app.frame->contextBars().inputBar();
            EXPECT_EQ(app.frame->contextBars().current(), kMathContextBar);
            EXPECT_EQ(app.frame->contextBars().owner(kMathContextBar), owner);
            EXPECT_EQ(bar.owner, owner);
            EXPECT_EQ(bar.fieldText, text);
            EXPECT_TRUE(bar.notationPressed);
            EXPECT_EQ(bar.typePressed, typePressed);
            EXPECT_EQ(bar.executeEnabled, executeEnabled);
        };

        // What the bar shows as the input changes.
        struct Row {
            const char* name;
            std::function<void()> change;
            bool typePressed, executeEnabled;
        } rows[] = {
            {"an active input", [&] { input->setText("x+1;"); }, true, true},
            {"turned inert", [&] { input->runMenuEntry(itemOf(CommandId::ContextKelvoInput)); }, false, false},
            {"active again", [&] { input->runMenuEntry(itemOf(CommandId::ContextKelvoInput)); }, true, true},
        };
        for (const Row& r : rows) {
            SCOPED_TRACE(r.name);
            r.change();
            input->caretArrived();
            expectBar(input, "x+1;", r.typePressed, r.executeEnabled);
        }

        // The field's text goes to the input; Return runs it.
        app.frame->contextBars().fieldChanged("y:=2;");
        EXPECT_STREQ(input->text(), "y:=2;");
        const int before = evaluations();
        app.frame->contextBars().button(CommandId::ContextEvaluate);
        EXPECT_TRUE(waitFor([&] { return evaluations() > before && doc->queueIsEmpty(); }));

        // An input of a help worksheet cannot be executed from the bar; the input of a window
        // that is not the active one changes nothing.
        std::unique_ptr<WorksheetDocument> help = withGroup("Kelvo Library Help sin");
        InputTextElement* helpInput = firstInput(help->root());
        ASSERT_NE(helpInput, nullptr);
        helpInput->setText("h;");
        app.frame->windows().open(std::move(help));
        ASSERT_NE(active(), w);
        helpInput->caretArrived();
        expectBar(helpInput, "h;", true, false);
        input->caretArrived();
        expectBar(helpInput, "h;", true, false);
        ASSERT_NE(active()->adaptor, nullptr);
        active()->adaptor->closeFrame();
        ASSERT_EQ(active(), w);

        // A named math element beside the input shows its name; its notation cannot change.
        auto* named = new NamedMathElement(std::string("~A1+1;"));
        ASSERT_TRUE(input->parent()->insertChild(named, input, kInsertAfter));
        named->caretArrived();
        const KMainFrame::InputBarState namedBar = app.frame->contextBars().inputBar();
        EXPECT_EQ(namedBar.owner, named);
        EXPECT_EQ(namedBar.fieldText, "~A1+1;");
        EXPECT_FALSE(namedBar.notationEnabled);
        EXPECT_FALSE(namedBar.notationPressed);
        EXPECT_TRUE(namedBar.typePressed);
        EXPECT_TRUE(namedBar.executeEnabled);
        input->caretArrived();
        expectBar(input, "y:=2;", true, true);
        EXPECT_TRUE(app.frame->contextBars().inputBar().notationEnabled);

        // A minimised window's input cannot be executed from the bar.
        w->adaptor->minimize();
        input->caretArrived();
        EXPECT_TRUE(w->adaptor->isMinimized());
        expectBar(input, "y:=2;", true, false);

        // Converted to two-dimensional input, the input is gone and the bar owns nothing: an
        // edit in the field then reaches no element.
        input->runMenuEntry(itemOf(CommandId::ContextStandardMath));
        EXPECT_EQ(app.frame->contextBars().owner(kMathContextBar), nullptr);
        EXPECT_EQ(app.frame->contextBars().inputBar().owner, nullptr);
        app.frame->contextBars().fieldChanged("z;");
    });
}

// An input that owns the input bar goes while the bar shows (deleted, or its insertion undone):
// the bar forgets it, and a later edit of the field or the field's lost focus reaches nobody
// (under AddressSanitizer a notice to the freed input would be reported).  The input that comes
// back with an undo keeps its own text.
TEST_F(MainFrameTest, TheInputBarForgetsAnOwnerThatGoes) {
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        auto doc = std::make_unique<WorksheetDocument>(nullptr, nullptr, app.documentHost());
        auto* root = new SectionElement();
        root->insertChild(new ExecutionGroup(ExecutionGroup::WithInput{}), nullptr, kInsertAfter);
        doc->setRoot(root);
        app.frame->windows().open(std::move(doc));
        KWorksheetWindow* w = active();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(waitForStartedSession(w));
        KMathInputBar* bar = app.frame->contextBars().mathInputBar();
        ASSERT_NE(bar, nullptr);
        auto* field = static_cast<QLineEdit*>(bar->editField()->widget());
        auto editAndLeave = [&](const char* text) {
            bar->setEditCaret(0);
            field->setText(text);
            emit field->textEdited(field->text());
            app.frame->grabFocus();
            QCoreApplication::processEvents();
        };

        // Deleted with its paragraph.
        auto* input = dynamic_cast<InputTextElement*>(w->caret()->element());
        ASSERT_NE(input, nullptr);
        input->setText("a;");
        input->caretArrived();
        ASSERT_EQ(bar->owner(), input);
        ASSERT_TRUE(w->executeAction(EditAction::DeleteParagraph));
        EXPECT_NE(bar->owner(), static_cast<void*>(input));
        editAndLeave("deleted;");
        ASSERT_TRUE(w->commands().undo());
        InputTextElement* back = firstInput(w->document()->root());
        ASSERT_NE(back, nullptr);
        EXPECT_STREQ(back->text(), "a;");

        // A new group whose insertion is undone.
        app.frame->frame_command(CommandId::InsertGroupAfterCaret);
        auto* added = dynamic_cast<InputTextElement*>(w->caret()->element());
        ASSERT_NE(added, nullptr);
        added->caretArrived();
        ASSERT_EQ(bar->owner(), added);
        ASSERT_TRUE(w->commands().undo());
        EXPECT_NE(bar->owner(), static_cast<void*>(added));
        // The caret went back to the first input, which may own the bar now: the field's text
        // reaches the bar's present owner only.
        void* owner = bar->owner();
        editAndLeave("undone;");
        back = firstInput(w->document()->root());
        ASSERT_NE(back, nullptr);
        EXPECT_STREQ(back->text(), owner == back ? "undone;" : "a;");
    });
}

// A worksheet window that goes takes its bar with it: the input bar keeps no text of it (a
// "quit;" that closed it) while another worksheet stays open.
TEST_F(MainFrameTest, AWindowThatGoesLeavesNoStaleContextBar) {
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        ASSERT_TRUE(Application::closeAll());
        app.frame->frame_command(CommandId::New);
        app.frame->frame_command(CommandId::New);
        KWorksheetWindow* w = active();
        ASSERT_NE(w, nullptr);
        // The program's idle time makes the new worksheet's first input.
        ASSERT_TRUE(waitFor([w] { return dynamic_cast<InputTextElement*>(w->caret()->element()) != nullptr; }));
        auto* input = dynamic_cast<InputTextElement*>(w->caret()->element());
        input->setText("quit;");
        input->caretArrived();
        KMathInputBar* bar = app.frame->contextBars().mathInputBar();
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(bar->editField()->getText().str(), "quit;");
        ASSERT_EQ(app.frame->contextBars().current(), KMainFrame::kMathContextBar);
        ASSERT_TRUE(w->adaptor->closeFrame());
        ASSERT_TRUE(waitFor([w] { return !stillOpen(w); }));
        EXPECT_NE(bar->editField()->getText().str(), "quit;");
    });
}

// Insert > Plot > 2D and 3D: an empty smart plot region of the dimension, with no plot, no
// argument text and no document to send through.
TEST_F(MainFrameTest, InsertPlotMakesEmptySmartPlotRegions) {
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        app.frame->frame_command(CommandId::New);
        KWorksheetWindow* w = active();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->executeAction(EditAction::Insert2DPlot));
        ASSERT_TRUE(w->executeAction(EditAction::Insert3DPlot));
        std::vector<SmartPlotRegion*> regions;
        std::function<void(Element*)> walk = [&](Element* e) {
            if (auto* r = dynamic_cast<SmartPlotRegion*>(e)) regions.push_back(r);
            for (int i = 0; e && i < e->childCount(); ++i) walk(e->childAt(i));
        };
        walk(w->document()->root());
        ASSERT_EQ(regions.size(), 2u);
        int dimensions = 0;
        for (SmartPlotRegion* made : regions) {
            dimensions += made->dimension();
            EXPECT_EQ(made->plot(), nullptr);
            EXPECT_EQ(made->wizard().arguments.length(), 0);
            EXPECT_FALSE(made->wizard().inFlight());
        }
        EXPECT_EQ(dimensions, 5);   // one of each
    });
}

// Insert Math Object: a new empty expression owns the input bar and the keyboard caret is in
// the bar's field.
TEST_F(MainFrameTest, InsertMathObjectLeavesTheCaretInTheInputBar) {
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        app.frame->frame_command(CommandId::New);
        KWorksheetWindow* w = active();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->executeAction(EditAction::InsertMathObject));
        KMathInputBar* bar = app.frame->contextBars().mathInputBar();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(app.frame->contextBars().current(), KMainFrame::kMathContextBar);
        EXPECT_TRUE(waitFor([&] { return bar->editField()->hasFocus(); }));
        EXPECT_TRUE(app.frame->contextBars().fieldHasFocus());
        auto* owner = static_cast<Element*>(bar->owner());
        ASSERT_NE(owner, nullptr);
        EXPECT_EQ(owner->elementKind(), KIND_EXPRESSION_EDIT);
        EXPECT_EQ(bar->editingOwner(), owner);

        // An empty input turned into standard math: the new expression owns the bar and the
        // keyboard caret is in the bar's field; the input is no owner any more.
        auto doc = std::make_unique<WorksheetDocument>(nullptr, nullptr, app.documentHost());
        auto* root = new SectionElement();
        root->insertChild(new ExecutionGroup(ExecutionGroup::WithInput{}), nullptr, kInsertAfter);
        doc->setRoot(root);
        app.frame->windows().open(std::move(doc));
        KWorksheetWindow* second = active();
        ASSERT_NE(second, nullptr);
        ASSERT_NE(second, w);
        InputTextElement* input = firstInput(second->document()->root());
        ASSERT_NE(input, nullptr);
        ASSERT_STREQ(input->text(), "");
        input->caretArrived();
        ASSERT_EQ(bar->owner(), input);
        app.frame->grabFocus();
        input->runMenuEntry(itemOf(CommandId::ContextStandardMath));
        auto* converted = static_cast<Element*>(bar->owner());
        ASSERT_NE(converted, nullptr);
        EXPECT_EQ(converted->elementKind(), KIND_EXPRESSION_EDIT);
        EXPECT_TRUE(waitFor([&] { return bar->editField()->hasFocus(); }));
    });
}

// The palettes: built by the program, toggled by the View menu with their ticks, every button
// disabled while a spreadsheet is current.
TEST_F(MainFrameTest, PalettesToggleAndFollowTheSpreadsheetMode) {
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        auto* expression = dynamic_cast<KPaletteWindow*>(app.expressionPalette);
        ASSERT_NE(expression, nullptr);
        Menu* palettes = app.frame->frameMenu(1240);
        ASSERT_NE(palettes, nullptr);
        const bool before = expression->isVisible();
        for (bool expected : {!before, before}) {
            app.frame->frame_command(commandOfItem(1242));
            EXPECT_EQ(expression->isVisible(), expected);
            EXPECT_EQ(palettes->isItemChecked(1242), expected);
        }
        for (bool sheet : {true, false}) {
            app.frame->menus().setPalettesSpreadsheetMode(sheet);
            for (Window* w : {app.symbolPalette, app.expressionPalette, app.matrixPalette}) {
                auto* palette = dynamic_cast<KPaletteWindow*>(w);
                ASSERT_NE(palette, nullptr);
                for (uint16_t pos = 0; pos < palette->tools().getItemCount(); ++pos) {
                    if (const uint16_t id = palette->tools().getItemId(pos)) {
                        ASSERT_EQ(palette->tools().isItemEnabled(id), !sheet) << id;
                    }
                }
            }
        }
    });
}

// ---- the kernel poll ---------------------------------------------------------------------------

#if defined(KL_HAVE_KERNSRV) && defined(KL_HAVE_SCRIPT_KERNEL)

// Whether the process has exited (it may stay a zombie until the link's waiter reaps it), within
// a generous bound; a process already reaped has.
bool processExited(pid_t pid) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return errno == ESRCH;
    pollfd p{fd, POLLIN, 0};
    int n;
    do n = ::poll(&p, 1, 60000);
    while (n < 0 && errno == EINTR);
    ::close(fd);
    return n > 0;
}

class PollTest : public MainFrameTest {
protected:
    // Every new worksheet gets its own kernel server over the scripted kernel, whose trace
    // lists the statements it ran.  The start-up's worksheet (on the shared in-process kernel)
    // goes first.
    void useServers() {
        // The start-up's worksheet runs its statements on the shared in-process kernel, which
        // writes to the trace as soon as it is named: they end before it is named.  (On a busy
        // machine a test could otherwise begin while they were still queued, and count them.)
        const std::vector<KWorksheetWindow*> open = KWorksheetWindow::all();
        for (KWorksheetWindow* w : open) ASSERT_TRUE(waitForStartedSession(w) || !stillOpen(w));
        ASSERT_TRUE(Application::closeAll());
        WorksheetHost& host = *worksheetApp()->documentHost()->worksheetHost();
        host.connectKernel = connectKernelFromOptions;
        host.kernelMode = kKernelPerWorksheet;
        host.linkKind = kLinkServer;
        host.serverCommand = build_paths::target_file("kernsrv");
        ::setenv("KELVO_KERNEL", build_paths::target_file("kl_script_kernel"), 1);
        trace_ = (dir_ / "trace.txt").string();
        ::setenv("KL_SCRIPT_TRACE", trace_.c_str(), 1);
    }
    // How many statements of the trace contain the text.
    int traced(const std::string& text) const {
        std::ifstream in(trace_);
        int n = 0;
        for (std::string line; std::getline(in, line);)
            if (line.find(text) != std::string::npos) ++n;
        return n;
    }
    // A new worksheet window whose session has started.
    KWorksheetWindow* newStartedWorksheet(KWorksheetApp& app) {
        app.frame->frame_command(commandOfItem(1101));
        KWorksheetWindow* w = active();
        if (!w || !waitForStartedSession(w)) return nullptr;
        return w;
    }
    // One poll by hand with the work budget given (the default again after it).  The test's
    // body is one long handler: its time slice is widened for the poll, so that pending input
    // (which the slice's end stands for) does not end the poll either.
    static void pollOnce(KKernelPoller& poller, unsigned budgetMs) {
        const int slice = gui::timeSlice();
        gui::setTimeSlice(3600 * 1000);
        poller.setWorkBudgetMs(budgetMs);
        poller.pollKernels();
        poller.setWorkBudgetMs(KKernelPoller::kWorkBudgetMs);
        gui::setTimeSlice(slice);
    }
    // Runs the statement and waits until its region has ended (or was reset).
    static void run(WorksheetDocument* doc, CountingSink& sink, const char* text) {
        doc->executeInput(&sink, KString(text));
        waitFor([&sink] { return sink.ends + sink.resets > 0; });
    }
    // New worksheets run on the shared in-process scripted kernel, whose first statement (a
    // worksheet's start-up) takes 400 polls; the host's kernel settings come back at the end.
    class SlowStartUp {
    public:
        explicit SlowStartUp(WorksheetHost& host) : host_(host), args_(host.kernelArgs) {
            host.linkKind = kLinkInProcess;
            host.kernelLibrary = build_paths::target_file("kl_script_kernel");
            host.kernelArgs = {"wkelvo", "-T", "firstpolls:400"};
        }
        ~SlowStartUp() {
            host_.kernelLibrary.clear();
            host_.kernelArgs = args_;
        }
        SlowStartUp(const SlowStartUp&) = delete;
        SlowStartUp& operator=(const SlowStartUp&) = delete;

    private:
        WorksheetHost& host_;
        std::vector<std::string> args_;
    };
    // Gives `act` once, from the first tick (every millisecond) that finds the window's
    // start-up statement computing, until `until` holds; answers whether `act` ran.
    static bool actDuringStartUp(KWorksheetWindow* w, const std::function<void()>& act,
                                 const std::function<bool()>& until) {
        WorksheetDocument* doc = w->document();
        bool given = false;
        QTimer probe;
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (given || !doc->startupRunning() || !w->computing()) return;
            given = true;
            act();
        });
        probe.start();
        return waitFor([&] { return given && until(); });
    }
    std::string trace_;
};

TEST_F(PollTest, RepliesReachTheDocumentAndTheSessionStartsOnceItIsShown) {
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        useServers();
        // Built, not shown: its session waits.
        auto doc = std::make_unique<WorksheetDocument>(nullptr, nullptr, app.documentHost());
        WorksheetDocument* d = doc.get();
        for (int i = 0; i < 20; ++i) app.frame->kernelPoller().pollKernels();
        EXPECT_FALSE(d->evaluator()->session()->argumentsSent);
        EXPECT_EQ(traced("evaluate"), 0);
        // Shown: the start-up statement runs, once.
        app.frame->windows().open(std::move(doc));
        ASSERT_TRUE(waitFor([&] { return traced("evaluate") == 1 && d->queueIsEmpty(); }));
        CountingSink sink;
        run(d, sink, "pr(1, 2);");
        EXPECT_EQ(sink.ends, 1);
        EXPECT_EQ(sink.outputs, 2);
        for (int i = 0; i < 20; ++i) app.frame->kernelPoller().pollKernels();
        EXPECT_EQ(traced("evaluate"), 2);
        EXPECT_EQ(traced("start"), 1);
        EXPECT_EQ(app.frame->kernelPoller().deepestPollNesting(), 1);
    });
}

// Whether the library at the path is in the process now.
bool isLoaded(const std::string& path) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) ::dlclose(handle);
    return handle != nullptr;
}

// A worksheet's in-process kernel is loaded and started by its session's first statement: the
// new worksheet's window shows and is drawn while the kernel library is not in the process; the
// start-up statement then starts the kernel, once, and the statements after it run on it.
TEST_F(PollTest, AWorksheetIsDrawnBeforeItsKernelLibraryLoadsAndItsStartUpLoadsIt) {
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        useServers();
        WorksheetHost& host = *app.documentHost()->worksheetHost();
        host.linkKind = kLinkInProcess;
        // A copy under a name of its own, which nothing in this process has loaded.
        const std::string library = (dir_ / "late-kernel.so").string();
        fs::copy_file(build_paths::target_file("kl_script_kernel"), library);
        host.kernelLibrary = library;
        app.frame->frame_command(commandOfItem(1101));
        KWorksheetWindow* w = active();
        ASSERT_NE(w, nullptr);
        WorksheetDocument* doc = w->document();
        EXPECT_TRUE(w->isVisible());
        EXPECT_FALSE(gui::test::grabWindow(*w).isNull());
        EXPECT_FALSE(isLoaded(library));
        EXPECT_EQ(traced("start"), 0);
        ASSERT_TRUE(waitFor([&] { return traced("evaluate") == 1 && doc->queueIsEmpty(); }));
        EXPECT_TRUE(isLoaded(library));
        CountingSink sink;
        run(doc, sink, "pr(1, 2);");
        EXPECT_EQ(sink.ends, 1);
        EXPECT_EQ(sink.outputs, 2);
        EXPECT_EQ(traced("start"), 1);
        EXPECT_EQ(traced("evaluate"), 2);
        ASSERT_TRUE(Application::closeAll());
        host.kernelLibrary.clear();
    });
}

// The execution groups of a worksheet the user made, in order (the start-up's group left out).
void collectUserGroups(Element* e, std::vector<ExecutionGroup*>& out) {
    if (!e) return;
    if (auto* group = dynamic_cast<ExecutionGroup*>(e)) {
        if (!dynamic_cast<SessionGroup*>(e)) out.push_back(group);
        return;
    }
    for (int i = 0; i < e->childCount(); ++i) collectUserGroups(e->childAt(i), out);
}

std::vector<ExecutionGroup*> userGroups(WorksheetDocument* doc) {
    std::vector<ExecutionGroup*> out;
    collectUserGroups(doc->root(), out);
    return out;
}

// The texts of a group's outputs, joined by "|".
std::string outputTexts(Element* group) {
    std::vector<std::string> texts;
    for (int i = 0; i < group->childCount(); ++i)
        if (group->childAt(i)->isOutput()) collectTexts(group->childAt(i), texts);
    std::string joined;
    for (const std::string& t : texts) joined += (joined.empty() ? "" : "|") + t;
    return joined;
}

// A Return or Execute Worksheet given while the new worksheet's start-up statement still
// computes (a kernel whose first statement takes a while: the keys arrive from the events its
// polls let through) is not lost: it runs once the start-up has ended, in the order given, and
// the worksheet ends as when the user gave each key after the previous result had appeared.
// Three inputs are typed before the session starts, the caret on the first.
TEST_F(PollTest, ReturnsAndExecuteGivenDuringTheStartUpStatementRunAfterIt) {
    using Key = std::function<void(KWorksheetWindow*)>;
    const Key enter = [](KWorksheetWindow* w) { w->keyInput(KeyEvent(0, KEY_RETURN)); };
    const Key executeWorksheet = [](KWorksheetWindow* w) { w->command(CommandId::ExecuteWorksheet); };
    struct Row {
        const char* name;
        std::vector<Key> keys;
        int results;   // the first inputs that end with their results; the others have none
    };
    const Row rows[] = {
        {"one Return", {enter}, 1},
        {"two Returns in a row", {enter, enter}, 2},
        {"Execute Worksheet", {executeWorksheet}, 3},
    };
    const std::vector<std::string> inputs{"prints(r1);", "prints(r2);", "prints(r3);"};
    // The worksheet at the end: each group's input and outputs, and the caret's group.
    struct Outcome {
        std::vector<std::string> groups;
        int caretGroup = -1;
        bool operator==(const Outcome&) const = default;
    };
    // Makes the worksheet, gives the keys (all during the start-up, or each once the worksheet
    // is idle) and answers the outcome.
    auto run = [&](KWorksheetApp& app, const Row& r, bool duringStartUp) -> Outcome {
        Outcome outcome;
        app.frame->frame_command(commandOfItem(1101));
        KWorksheetWindow* w = active();
        EXPECT_NE(w, nullptr);
        if (!w) return outcome;
        WorksheetDocument* doc = w->document();
        // The inputs, typed as one and split after each statement (the handler runs on, so no
        // poll starts the session meanwhile).
        std::string all;
        for (const std::string& input : inputs) all += input;
        for (char ch : all) w->keyInput(KeyEvent(static_cast<uint8_t>(ch), KEY_OTHER));
        for (std::size_t i = 0; i + 1 < inputs.size(); ++i) {
            w->caret()->setPosition(firstInput(userGroups(doc).back()), int(inputs[i].size()));
            w->keyInput(KeyEvent(0, KEY_RETURN | KEY_MOD1));
        }
        std::vector<ExecutionGroup*> groups = userGroups(doc);
        EXPECT_EQ(groups.size(), inputs.size());
        w->caret()->setPosition(firstInput(groups[0]), 0);
        EXPECT_FALSE(doc->evaluator()->session()->argumentsSent);
        // Results as lines of text, which the test reads back.
        doc->interfaceVars()->settings()->prettyprint = 0;
        auto idle = [doc] { return doc->evaluator()->session()->argumentsSent && doc->queueIsEmpty() && !doc->computing(); };
        if (duringStartUp) {
            // The keys go in from the first tick that finds the start-up computing.
            EXPECT_TRUE(actDuringStartUp(w, [&] { for (const Key& key : r.keys) key(w); }, idle));
        } else {
            for (const Key& key : r.keys) {
                EXPECT_TRUE(waitFor(idle));
                key(w);
            }
        }
        // Until the results are there, and a few more turns: anything still held or queued
        // would start.
        EXPECT_TRUE(waitFor([&] {
            int shown = 0;
            for (ExecutionGroup* g : userGroups(doc)) shown += outputTexts(g).empty() ? 0 : 1;
            return idle() && shown >= r.results;
        }));
        for (int i = 0; i < 20; ++i) {
            Application::reschedule();
            ::usleep(1000);
        }
        EXPECT_TRUE(idle());
        groups = userGroups(doc);
        Element* at = w->caret()->element();
        while (at && !dynamic_cast<ExecutionGroup*>(at)) at = at->parent();
        for (std::size_t i = 0; i < groups.size(); ++i) {
            InputTextElement* input = firstInput(groups[i]);
            outcome.groups.push_back((input ? input->text() : std::string()) + " -> " + outputTexts(groups[i]));
            if (groups[i] == at) outcome.caretGroup = int(i);
        }
        doc->modified = false;
        EXPECT_TRUE(Application::closeAll());
        return outcome;
    };
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        useServers();
        SlowStartUp slow(*app.documentHost()->worksheetHost());
        for (const Row& r : rows) {
            SCOPED_TRACE(r.name);
            const Outcome held = run(app, r, true);
            const Outcome waited = run(app, r, false);
            ASSERT_GE(held.groups.size(), inputs.size());
            for (int i = 0; i < int(inputs.size()); ++i)
                EXPECT_EQ(held.groups[i], inputs[i] + " -> " + (i < r.results ? "r" + std::to_string(i + 1) : ""));
            EXPECT_EQ(held.groups, waited.groups);
            EXPECT_EQ(held.caretGroup, waited.caretGroup);
            EXPECT_GE(held.caretGroup, 0);
        }
    });
}

// Another program's text events that arrive while the active worksheet runs its start-up
// statement go to that worksheet once the statement has ended, in the order sent; no new
// worksheet takes them (it did: the worksheet was not idle yet).
TEST_F(PollTest, TextEventsDuringTheStartUpStatementReachTheWorksheetAfterIt) {
    const fs::path pasted = dir_ / "pasted.kws";
    std::ofstream(pasted, std::ios::binary) << kelvo_test::worksheetText({"prints(p1);"});
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        useServers();
        SlowStartUp slow(*app.documentHost()->worksheetHost());
        app.frame->frame_command(commandOfItem(1101));
        KWorksheetWindow* w = active();
        ASSERT_NE(w, nullptr);
        WorksheetDocument* doc = w->document();
        doc->interfaceVars()->settings()->prettyprint = 0;
        const std::size_t windows = KWorksheetWindow::all().size();
        const auto send = [&] {
            app.app_event(String("BM_LAUNCH_TEXT"), String("prints(r1);"));
            app.app_event(String("BM_PASTE_TEXT"), String(pasted.string()));
        };
        ASSERT_TRUE(actDuringStartUp(w, send, [&] {
            return doc->evaluator()->session()->argumentsSent && doc->queueIsEmpty() && !doc->computing() &&
                   app_events::waitingCount() == 0 && !app_events::handling();
        }));
        EXPECT_EQ(KWorksheetWindow::all().size(), windows);
        EXPECT_EQ(active(), w);
        // The launched text's result group and the pasted file's group, each once.
        std::vector<std::string> seen;
        for (ExecutionGroup* g : userGroups(doc)) {
            InputTextElement* input = firstInput(g);
            seen.push_back((input ? input->text() : std::string()) + " -> " + outputTexts(g));
        }
        for (const char* group : {" -> r1", "prints(p1); -> "})
            EXPECT_EQ(std::count(seen.begin(), seen.end(), group), 1) << group << ::testing::PrintToString(seen);
        doc->modified = false;
        EXPECT_TRUE(Application::closeAll());
    });
}

// The poll's tick runs while a kernel has work and stops once every session is started and
// idle, so that an idle program wakes for nothing; queued statements start it again.
TEST_F(PollTest, TheTickRunsOnlyWhileAKernelHasWork) {
    for (const bool servers : {false, true}) {
        SCOPED_TRACE(servers ? "kernel servers" : "the shared in-process kernel");
        inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
            if (servers) useServers();
            KKernelPoller& poller = app.frame->kernelPoller();
            KWorksheetWindow* w = newStartedWorksheet(app);
            ASSERT_NE(w, nullptr);
            WorksheetDocument* doc = w->document();
            ASSERT_TRUE(waitFor([&] { return !poller.kernelsHaveWork() && !poller.pollTimer().isActive(); }));
            // Nothing polls while idle: after a first span in which the continuation of the last
            // poll may still run, a second one (each holds a dozen ticks) sees no poll at all.
            auto span = [] {
                const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(12 * KKernelPoller::kPollIntervalMs);
                waitFor([end] { return std::chrono::steady_clock::now() >= end; });
            };
            span();
            const long idlePolls = poller.pollCount();
            span();
            EXPECT_EQ(poller.pollCount(), idlePolls);
            // Queued statements wake the poll and its tick; the tick ends with them.
            CountingSink sink;
            ASSERT_TRUE(doc->executeInput(&sink, KString("x:=1; y:=2;")));
            EXPECT_TRUE(poller.kernelsHaveWork());
            ASSERT_TRUE(waitFor([&] { return sink.ends == 1 && doc->queueIsEmpty() && !doc->computing(); }));
            EXPECT_GT(poller.pollCount(), idlePolls);
            EXPECT_TRUE(waitFor([&] { return !poller.pollTimer().isActive(); }));
        });
    }
}

TEST_F(PollTest, RepliesArriveThroughTheLinkWatchWithTheTimerStopped) {
    // Once the session has started the ticks stop.  One poll sends each input, as a tick would,
    // or, without a poll by hand, the one the document's queue asks for once the pending events
    // have run; every reply after it, the next statements of the input and the end of its
    // region come through the watch on the server's result pipe alone.
    std::string many = "prints(";
    for (int i = 1; i <= 300; ++i) many += (i > 1 ? "," : "") + std::to_string(i);
    many += ");";
    struct Row {
        const char* name;
        std::string text;
        int outputs;
        bool pollByHand = true;
    } rows[] = {
        {"one statement, two replies", "pr(1, 2);", 2},
        {"three statements in one input", "pr(1, 2); prints(3); pr(4, 5);", 5},
        {"one statement, 300 replies", many, 300},
        {"no poll by hand", "pr(1, 2);", 2, false},
        {"no poll by hand, two statements", "pr(3, 4); prints(5);", 3, false},
    };
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        useServers();
        KWorksheetWindow* w = newStartedWorksheet(app);
        ASSERT_NE(w, nullptr);
        WorksheetDocument* doc = w->document();
        app.frame->kernelPoller().pollTimer().stop();
        for (const Row& r : rows) {
            SCOPED_TRACE(r.name);
            const int traces = traced("evaluate");
            CountingSink sink;
            ASSERT_TRUE(doc->executeInput(&sink, KString(r.text.c_str())));
            // Without a work budget the poll stops after the pass that sent the input, so that
            // what the server answers is left to the watch however fast it comes.
            if (r.pollByHand) pollOnce(app.frame->kernelPoller(), 0);
            const long polls = app.frame->kernelPoller().pollCount();
            EXPECT_TRUE(waitFor([&] { return sink.ends + sink.resets > 0 && doc->queueIsEmpty(); }));
            EXPECT_EQ(sink.ends, 1);
            EXPECT_EQ(sink.resets, 0);
            EXPECT_EQ(sink.outputs, r.outputs);
            EXPECT_FALSE(doc->computing());
            EXPECT_GE(traced("evaluate") - traces, 1);
            EXPECT_GT(app.frame->kernelPoller().pollCount(), polls);
            EXPECT_FALSE(app.frame->kernelPoller().pollTimer().isActive());
        }
        EXPECT_EQ(app.frame->kernelPoller().deepestPollNesting(), 1);
    });
}

TEST_F(PollTest, APollWaitsWithinItsBudgetForTheReplyOfTheStatementItStartedOnAServer) {
    // One poll with a budget that holds the whole input starts each statement on the server,
    // waits for its replies and ends the region, without the event loop in between.
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        useServers();
        KWorksheetWindow* w = newStartedWorksheet(app);
        ASSERT_NE(w, nullptr);
        WorksheetDocument* doc = w->document();
        KKernelPoller& poller = app.frame->kernelPoller();
        poller.pollTimer().stop();
        CountingSink sink;
        ASSERT_TRUE(doc->executeInput(&sink, KString("pr(1, 2); prints(3); pr(4, 5);")));
        pollOnce(poller, 60000);
        EXPECT_EQ(sink.outputs, 5);
        EXPECT_EQ(sink.ends, 1);
        EXPECT_EQ(sink.resets, 0);
        EXPECT_TRUE(doc->queueIsEmpty());
        EXPECT_FALSE(doc->computing());
    });
}

TEST_F(PollTest, AKilledServerIsReportedOnceAndAModifiedWorksheetIsOfferedForSaving) {
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        useServers();
        KWorksheetWindow* w = newStartedWorksheet(app);
        ASSERT_NE(w, nullptr);
        WorksheetDocument* doc = w->document();
        QuietEvaluator* evaluator = doc->evaluator();
        doc->modified = true;
        gui::test::clearRecords();
        // The report, then the save question: Cancel keeps the worksheet.
        addAnswer(1);
        addAnswer(0);
        CountingSink sink;
        run(doc, sink, "die();");
        ASSERT_TRUE(waitFor([] { return gui::test::stepsLeft() == 0; }));
        EXPECT_EQ(sink.resets, 1);
        EXPECT_EQ(sink.ends, 0);
        EXPECT_FALSE(doc->computing());
        EXPECT_EQ(countMessages("Kernel server failure:\n"), 1);
        const std::vector<QuietEvaluator*>& list = app.frame->evaluators();
        EXPECT_EQ(std::find(list.begin(), list.end(), evaluator), list.end());
        // Kept open without a kernel; the poll does not ask again.
        for (int i = 0; i < 20; ++i) app.frame->kernelPoller().pollKernels();
        EXPECT_EQ(KWorksheetWindow::all(), std::vector<KWorksheetWindow*>{w});
        EXPECT_EQ(countMessages("Kernel server failure:\n"), 1);
        EXPECT_EQ(countMessages("The worksheet "), 1);
    });
}

// An in-process kernel that cannot be loaded dies with its link: it is reported, and the
// evaluator stays its document's, which deletes it when its window closes; the poller keeps no
// second owner of it for the shut-down to delete (or to ask for its server) again.
TEST_F(PollTest, ADeadInProcessKernelStaysItsDocumentsToDelete) {
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        useServers();
        WorksheetHost& host = *app.documentHost()->worksheetHost();
        host.kernelMode = kKernelShared;
        host.linkKind = kLinkInProcess;
        host.kernelLibrary = (dir_ / "no-such-kernel.so").string();
        gui::test::clearRecords();
        addAnswer(1);   // the report
        app.frame->frame_command(commandOfItem(1101));
        KWorksheetWindow* w = active();
        ASSERT_NE(w, nullptr);
        QuietEvaluator* evaluator = w->document()->evaluator();
        ASSERT_NE(evaluator, nullptr);
        const std::vector<QuietEvaluator*>& list = app.frame->evaluators();
        ASSERT_TRUE(waitFor([&] {
            app.frame->kernelPoller().pollKernels();
            return std::find(list.begin(), list.end(), evaluator) == list.end();
        }));
        EXPECT_EQ(countMessages("Kernel failure:\n"), 1);
        EXPECT_TRUE(app.frame->kernelPoller().takeOrphans().empty());
        ASSERT_TRUE(Application::closeAll());
        EXPECT_TRUE(app.frame->kernelPoller().serverPids().empty());
        host.kernelLibrary.clear();
    });
}

TEST_F(PollTest, AServerKilledWhileIdleIsReportedAtOnceAndReturnThenSaysTheKernelEnded) {
    // Killed while no statement runs, with the poll timer stopped and no key: the end of the
    // server's pipe is noticed by the next poll, and by the link watch alone.
    struct Row {
        const char* name;
        bool pumpEvents;   // the event loop runs (the watch); otherwise one direct poll
    } rows[] = {
        {"one poll", false},
        {"the link watch", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
            useServers();
            auto document = std::make_unique<WorksheetDocument>(nullptr, nullptr, app.documentHost());
            auto* root = new SectionElement();
            root->insertChild(new ExecutionGroup(ExecutionGroup::WithInput{}), nullptr, kInsertAfter);
            document->setRoot(root);
            app.frame->windows().open(std::move(document));
            KWorksheetWindow* w = active();
            ASSERT_NE(w, nullptr);
            WorksheetDocument* doc = w->document();
            ASSERT_TRUE(waitForStartedSession(w));
            auto* server = dynamic_cast<KL_PipeServer*>(doc->evaluator()->session()->link);
            ASSERT_NE(server, nullptr);
            const pid_t pid = server->serverPid();
            ASSERT_GT(pid, 0);
            app.frame->kernelPoller().pollTimer().stop();
            doc->modified = true;
            gui::test::clearRecords();
            // The report, then the save question: Cancel keeps the worksheet.
            addAnswer(1);
            addAnswer(0);
            ASSERT_EQ(::kill(pid, SIGKILL), 0);
            ASSERT_TRUE(processExited(pid));
            const long polls = app.frame->kernelPoller().pollCount();
            if (r.pumpEvents)
                EXPECT_TRUE(waitFor([] { return countMessages("Kernel server failure:\n") > 0; }));
            else
                app.frame->kernelPoller().pollKernels();
            EXPECT_GT(app.frame->kernelPoller().pollCount(), polls);
            EXPECT_EQ(countMessages("Kernel server failure:\n"), 1);
            EXPECT_EQ(countMessages("The worksheet "), 1);
            EXPECT_EQ(KWorksheetWindow::all(), std::vector<KWorksheetWindow*>{w});
            // Return in the kept worksheet says that its kernel has ended, and leaves the group
            // ready for another try.
            auto* input = dynamic_cast<InputTextElement*>(w->caret()->element());
            ASSERT_NE(input, nullptr);
            input->setText("x:=1;");
            addAnswer(1);
            w->executeAction(EditAction::Enter);
            EXPECT_EQ(countMessages(WorksheetDocument::kKernelEndedText), 1);
            EXPECT_FALSE(doc->computing());
            EXPECT_TRUE(doc->queueIsEmpty());
            EXPECT_EQ(countMessages("Kernel server failure:\n"), 1);
        });
    }
}

TEST_F(PollTest, StopClosesAnUnmodifiedWorksheetAndAsksForAModifiedOne) {
    struct Row {
        const char* name;
        bool modified;
        int answer;   // to the save question
        bool stays;
    } rows[] = {
        {"unmodified", false, -1, false},
        {"modified, answered No", true, 3, false},
        {"modified, cancelled", true, 0, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
            useServers();
            KWorksheetWindow* w = newStartedWorksheet(app);
            ASSERT_NE(w, nullptr);
            WorksheetDocument* doc = w->document();
            doc->modified = r.modified;
            if (r.answer >= 0) addAnswer(r.answer);
            gui::test::clearRecords();
            CountingSink sink;
            doc->executeInput(&sink, KString("stopk();"));
            ASSERT_TRUE(waitFor([&] { return !stillOpen(w) || (doc->stopped && doc->closeDeclined); }));
            EXPECT_EQ(stillOpen(w), r.stays);
            EXPECT_EQ(countMessages("The worksheet "), r.modified ? 1 : 0);
            for (int i = 0; i < 10; ++i) app.frame->kernelPoller().pollKernels();
            EXPECT_EQ(countMessages("The worksheet "), r.modified ? 1 : 0);
        });
    }
}

TEST_F(PollTest, AnErrorInAReplyHandlerIsReportedAndTheProgramGoesOn) {
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        useServers();
        KWorksheetWindow* w = newStartedWorksheet(app);
        ASSERT_NE(w, nullptr);
        gui::test::clearRecords();
        addAnswer(1);
        FailingSink failing;
        run(w->document(), failing, "prints(1);");
        char expected[256];
        formatOutOfMemoryText(expected, sizeof expected, "calculation");
        ASSERT_TRUE(waitFor([&] { return countMessages(expected) > 0; }));
        ASSERT_TRUE(waitFor([&] { return w->document()->queueIsEmpty(); }));
        CountingSink sink;
        run(w->document(), sink, "pr(3, 4);");
        EXPECT_EQ(sink.outputs, 2);
        EXPECT_EQ(sink.ends, 1);
    });
}

TEST_F(PollTest, InProcessEvaluationsAndReadlineWaitsNeverNestAPass) {
    // The program's own shared in-process kernel (the scripted one).
    inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
        app.frame->frame_command(commandOfItem(1101));
        KWorksheetWindow* w = active();
        ASSERT_NE(w, nullptr);
        WorksheetDocument* doc = w->document();
        ASSERT_TRUE(waitForStartedSession(w));
        // An evaluation that polls (and so pumps events) for a while.
        CountingSink spin;
        run(doc, spin, "spin(200);");
        EXPECT_EQ(spin.ends, 1);
        // A read-line request: the wait pumps events until an answer comes.
        struct Answer : Timer {
            WorksheetDocument* doc;
            void Timeout() override {
                doc->readlineAnswer.assign("42");
                doc->waitingForReadline = false;
            }
        } answer;
        answer.doc = doc;
        answer.setTimeout(100);
        answer.start();
        CountingSink ask;
        run(doc, ask, "ask(READLINE, \"x\");");
        EXPECT_EQ(ask.ends, 1);
        EXPECT_EQ(app.frame->kernelPoller().deepestPollNesting(), 1);
    });
}

// Escape (during a computation), Ctrl+Break and Pause interrupt as the tool bar's Interrupt
// does: the statement ends with the one warning the kernel's interruption gives.
TEST_F(PollTest, EveryWayOfInterruptingGivesTheSameWarning) {
    struct WarningSink : CountingSink {
        bool output(Dag, int kind) override {
            ++outputs;
            if (kind == kOutputWarning) ++warnings;
            return true;
        }
        int warnings = 0;
    };
    struct Row {
        const char* name;
        uint16_t key;   // 0: the tool bar's button
    } rows[] = {
        {"the tool bar's Interrupt", 0},
        {"Escape", KEY_ESCAPE},
        {"Ctrl+Break", KEY_BREAK | KEY_MOD1},
        {"Pause", KEY_BREAK},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
            useServers();
            KWorksheetWindow* w = newStartedWorksheet(app);
            ASSERT_NE(w, nullptr);
            WorksheetDocument* doc = w->document();
            WarningSink sink;
            doc->executeInput(&sink, KString("spin(600000);"));
            ASSERT_TRUE(waitFor([&] { return doc->computing(); }));
            // A press while the session's start-up statement is still finishing does nothing (the
            // start-up is never cut short): pressed again after a moment, as a user would.
            for (int tries = 0; tries < 100 && sink.ends + sink.resets == 0; ++tries) {
                if (r.key) w->keyInput(KeyEvent(r.key == KEY_ESCAPE ? 0x1b : 0, r.key));
                else app.frame->menus().toolBox()->click(itemOf(CommandId::Interrupt));
                const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
                while (sink.ends + sink.resets == 0 && std::chrono::steady_clock::now() < until) {
                    Application::reschedule();
                    ::usleep(1000);
                }
            }
            ASSERT_GT(sink.ends + sink.resets, 0) << "the statement was interrupted";
            EXPECT_EQ(sink.warnings, 1) << "the interruption's warning";
            EXPECT_EQ(sink.outputs, 1) << "and nothing else";
        });
    }
}

TEST_F(PollTest, AStatementEndingWithinAPollLetsTheNextStartInItUntilTheWorkBudgetIsSpent) {
    // The program's own shared in-process kernel: each statement ends within its start.
    struct Row {
        const char* name;
        unsigned budgetMs;
        int mostOutputsAfterOnePoll;
    } rows[] = {
        {"a budget that holds every statement", 600000, 10},
        {"a spent budget ends the poll after its first pass", 0, 1},
    };
    std::string text;
    for (int i = 1; i <= 10; ++i) text += "prints(" + std::to_string(i) + "); ";
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        inLoop({"wkelvo"}, [&](KWorksheetApp& app) {
            // The only worksheet on the shared kernel (another's turn on it would end the poll
            // early).
            ASSERT_TRUE(Application::closeAll());
            app.frame->frame_command(CommandId::New);
            KWorksheetWindow* w = active();
            ASSERT_NE(w, nullptr);
            WorksheetDocument* doc = w->document();
            ASSERT_TRUE(waitForStartedSession(w));
            KKernelPoller& poller = app.frame->kernelPoller();
            poller.pollTimer().stop();
            CountingSink sink;
            ASSERT_TRUE(doc->executeInput(&sink, KString(text.c_str())));
            pollOnce(poller, r.budgetMs);
            if (r.mostOutputsAfterOnePoll == 10) { EXPECT_EQ(sink.outputs, 10); }
            else EXPECT_LE(sink.outputs, r.mostOutputsAfterOnePoll);
            // What one poll left continues without a tick, after the pending events.
            EXPECT_TRUE(waitFor([&] { return sink.ends == 1 && doc->queueIsEmpty(); }));
            EXPECT_EQ(sink.outputs, 10);
            EXPECT_EQ(sink.resets, 0);
            EXPECT_FALSE(doc->computing());
        });
    }
}

#endif

}  // namespace

// The worksheet window's Save, Save As and exports with the file dialog answered by the GUI
// layer's script, the replacement through a temporary file (a failure half-way, a symbolic
// link, a cancelled LaTeX export), the view options and the command table.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/KAppOptionsHost.h"
#include "app/KWindowRegistry.h"
#include "app/KWorksheetWindow.h"
#include "app/dialogs/KLatexOptionsDialog.h"
#include "app/program_resources.h"
#include "document/edit/UndoHistory.h"
#include "document/edit/BookmarkIndex.h"
#include "document/elements/text/InputTextElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/SectionElement.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/Menu.h"
#include "util/errjump.h"
#include "util/messages.h"
#include "document/exec/WorksheetDocument.h"
#include "document/exec/WorksheetFile.h"
#include "document/records/KWorksheetReader.h"
#include "document/tree/Element.h"
#include "document/tree/ViewCaret.h"
#include "document/views/WindowView.h"
#include "options/KOptions.h"
#include "platform/gui/base/Config.h"
#include "platform/gui/gui_test.h"
#include "tests/app/doc_window_support.h"

#include <QVariant>
#include <QWidget>

namespace {

using docwin_test::AppWindowScope;
using docwin_test::HoldingAdaptor;
using docwin_test::RecordingFrame;

// The recording frame with the recent-file list.
class RecentFrame : public RecordingFrame {
public:
    void addRecentFile(const char* path) override { recent.push_back(path); }
    std::vector<std::string> recent;
};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFileBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// What `run` writes to the standard error, where messages go without a running GUI loop.
template <typename Run>
std::string standardErrorOf(Run run) {
    char name[] = "/tmp/kws_save_stderrXXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) return "<no capture file>";
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(fd, 2);
    run();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(fd);
    const std::string text = readFile(name);
    ::unlink(name);
    return text;
}

gui::test::Step okStep() {
    gui::test::Step step;
    step.kind = gui::test::Step::ClickButton;
    step.control = "OKButton";
    step.id = 1;
    return step;
}

gui::test::Step chooseFile(const std::string& path, const std::string& filter) {
    gui::test::Step step;
    step.kind = gui::test::Step::ChooseFile;
    step.path = path;
    step.text = filter;
    return step;
}

// A window over a new worksheet without a kernel, registered, in a folder of its own.
class WorksheetSaveTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::test::activate();
        gui::test::clearRecords();
        ASSERT_TRUE(loadProgramResources());
        char name[] = "/tmp/kws_save_testXXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir = name;
        window = new KWorksheetWindow(&adaptor_, std::make_unique<WorksheetDocument>(nullptr, nullptr, &host_), &registry);
        window->setSizePixel(Size(400, 300));
        window->open(nullptr);
    }
    void TearDown() override {
        delete window;
        // Message boxes without an answer in the script are noted as failures of the script.
        gui::test::takeFailures();
        gui::test::setScript({});
        gui::test::deactivate();
        std::string command = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    void type(const std::string& text) {
        for (char ch : text) window->keyInput(KeyEvent(static_cast<uint8_t>(ch), KEY_OTHER));
    }
    std::vector<std::string> entries() const {
        std::vector<std::string> out;
        if (DIR* d = ::opendir(dir.c_str())) {
            while (dirent* e = ::readdir(d))
                if (e->d_name[0] != '.' || (std::string(e->d_name) != "." && std::string(e->d_name) != ".."))
                    out.push_back(e->d_name);
            ::closedir(d);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    AppWindowScope app_;
    RecentFrame frame;
    HoldingAdaptor adaptor_;
    FontCache fonts_;
    docwin_test::ViewHost host_{&fonts_};
    KWindowRegistry registry;
    std::string dir;
    KWorksheetWindow* window = nullptr;
};

TEST_F(WorksheetSaveTest, ANewDocumentAsksForANameAndASavedOneDoesNot) {
    type("1+2;");
    const std::string path = dir + "/first.kws";
    gui::test::setScript({chooseFile(path, "Kelvo Worksheet")});
    ASSERT_TRUE(window->commands().dispatch(commandOfItem(1103)));
    EXPECT_EQ(gui::test::stepsLeft(), 0u);
    const std::string saved = readFile(path);
        EXPECT_EQ(saved.rfind("{VERSION 3 0", 0), 0u) << saved;
    EXPECT_FALSE(window->document()->modified);
    EXPECT_EQ(window->document()->filePath(), path);
    EXPECT_STREQ(window->document()->plainTitle().text(), "first.kws");
    EXPECT_EQ(frame.recent, std::vector<std::string>{path});
    // The window is found under its new name, so opening the file again brings it forward.
    EXPECT_EQ(registry.find(path, KWindowRegistry::kModeFile), window);

    type("x");
    EXPECT_TRUE(window->document()->modified);
    ASSERT_TRUE(window->commands().files().save()) << "no dialog: the script is empty";
    EXPECT_EQ(readFile(path).rfind("{VERSION 3 0", 0), 0u);
    EXPECT_FALSE(window->document()->modified);
}

// Two programs on one worksheet: this one read or saved the file, another wrote it since, and
// Save here asks before it replaces the other program's work; No writes nothing and leaves the
// worksheet modified.  A file nobody touched, or one that is gone, is saved without a word.
TEST_F(WorksheetSaveTest, AFileChangedOnDiskSinceItWasReadIsNotReplacedWithoutAQuestion) {
    // The rows open their files again.
    registerWorksheetReaders();
    // Questions reach the message boxes, which the script answers.
    MessageGuiHooks hooks;
    hooks.questionBox = [](int style, const char* text) {
        return static_cast<int>(QueryBox(nullptr, static_cast<uint32_t>(style), String(text ? text : "")).execute());
    };
    hooks.isRunning = [] { return true; };
    messages_set_gui_hooks(hooks);
    const std::string theirs = "{VERSION 3 0 \"IBM INTEL NT\" \"3.0\" }\n{USTYLETAB }\n{SECT 0 }\n";
    enum Change { kNone, kInPlace, kReplaced, kRemoved };
    struct Row {
        const char* name;
        bool opened;      // the file was opened into the window (else saved from it first)
        Change change;    // what the other program did after that
        int answer;       // to the question; 0: no question is due
        bool saved;       // the window's worksheet is in the file afterwards
    } rows[] = {
        {"unchanged since saved: no question", false, kNone, 0, true},
        {"unchanged since opened: no question", true, kNone, 0, true},
        {"written in place after a save, Yes replaces it", false, kInPlace, KWindowFiles::kAnswerYes, true},
        {"written in place after a save, No keeps it", false, kInPlace, KWindowFiles::kAnswerNo, false},
        {"replaced after opening, Yes replaces it", true, kReplaced, KWindowFiles::kAnswerYes, true},
        {"replaced after opening, No keeps it", true, kReplaced, KWindowFiles::kAnswerNo, false},
        {"removed: saved again without a question", false, kRemoved, 0, true},
    };
    int n = 0;
    for (const Row& r : rows) {
        const std::string path = dir + "/shared" + std::to_string(++n) + ".kws";
        gui::test::clearRecords();
        gui::test::setScript({chooseFile(path, "Kelvo Worksheet")});
        type("a;");
        ASSERT_TRUE(window->commands().files().saveAs(KWindowFiles::kSaveWorksheet)) << r.name;
        if (r.opened) {
            ASSERT_TRUE(window->commands().files().openInWindow(path.c_str())) << r.name;
        }
        if (r.change == kInPlace) {
            std::ofstream(path, std::ios::binary | std::ios::trunc) << theirs;
        } else if (r.change == kReplaced) {
            writeFileBytes(path + ".new", theirs);
            ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0) << r.name;
        } else if (r.change == kRemoved) {
            ASSERT_EQ(::unlink(path.c_str()), 0) << r.name;
        }
        type("b;");
        ASSERT_TRUE(window->document()->modified) << r.name;
        gui::test::clearRecords();
        if (r.answer != 0) {
            gui::test::Step answer;
            answer.kind = gui::test::Step::AnswerBox;
            answer.answer = r.answer;
            gui::test::setScript({answer});
        }
        EXPECT_EQ(window->commands().files().save(), r.saved) << r.name;
        EXPECT_EQ(gui::test::stepsLeft(), 0u) << r.name;
        EXPECT_TRUE(gui::test::takeFailures().empty()) << r.name << ": a question where none was due";
        if (r.answer != 0) {
            ASSERT_EQ(gui::test::messages().size(), 1u) << r.name;
            EXPECT_NE(gui::test::messages()[0].find("has been changed by another program"), std::string::npos)
                << r.name << ": " << gui::test::messages()[0];
        } else {
            EXPECT_TRUE(gui::test::messages().empty()) << r.name;
        }
        const std::string now = readFile(path);
        if (r.saved) {
            EXPECT_NE(now.find("b;"), std::string::npos) << r.name << ": " << now;
            EXPECT_FALSE(window->document()->modified) << r.name;
            // The file holds this worksheet now: the next save has nothing to ask.
            type("c;");
            gui::test::setScript({});
            EXPECT_TRUE(window->commands().files().save()) << r.name;
            EXPECT_TRUE(gui::test::takeFailures().empty()) << r.name << ": asked again after its own save";
        } else {
            EXPECT_EQ(now, theirs) << r.name;
            EXPECT_TRUE(window->document()->modified) << r.name;
        }
    }
    messages_clear_gui_hooks();
}

TEST_F(WorksheetSaveTest, TheChosenFilterDecidesTheType) {
    type("a+b;");
    struct Row {
        const char* name;
        int asked;
        const char* filter;
        const char* file;
        const char* contains;   // in the written file
        const char* message;    // "" none
        bool recent;
    } rows[] = {
        {"Kelvo Text chosen as Text writes plain text, not in the recent list", KWindowFiles::kSaveKelvoText, "Text", "plain.txt", "", "", false},
        {"Kelvo Text, not in the recent list", KWindowFiles::kSaveKelvoText, "Kelvo Text", "kelvo.txt", "", "", false},
        {"LaTeX does not enter the recent list", KWindowFiles::kSaveLatex, "LaTeX Source", "out.tex", "\\end{document}", "", false},
        {"HTML does not enter the recent list", KWindowFiles::kSaveHtml, "HTML Source", "out.html", "<html>", "", false},
        {"a worksheet", KWindowFiles::kSaveText, "Kelvo Worksheet", "w.kws", "{VIEWOPTS", "", true},
    };
    for (const Row& r : rows) {
        gui::test::clearRecords();
        frame.recent.clear();
        const std::string path = dir + "/" + r.file;
        gui::test::setScript({chooseFile(path, r.filter)});
        if (r.asked == KWindowFiles::kSaveLatex) gui::test::addStep(okStep());
        EXPECT_TRUE(window->commands().files().saveAs(r.asked)) << r.name;
        EXPECT_EQ(gui::test::stepsLeft(), 0u) << r.name;
        EXPECT_EQ(::access(path.c_str(), F_OK), 0) << r.name;
        EXPECT_NE(readFile(path).find(r.contains), std::string::npos) << r.name << ": " << readFile(path);
        const std::vector<std::string> messages =
            *r.message ? std::vector<std::string>{r.message} : std::vector<std::string>{};
        EXPECT_EQ(gui::test::messages(), messages) << r.name;
        EXPECT_EQ(frame.recent, r.recent ? std::vector<std::string>{path} : std::vector<std::string>{}) << r.name;
    }
    // The filter decided: what "Text" wrote is the plain-text export.
    ASSERT_TRUE(window->commands().files().writeFile(dir + "/direct.txt", KWindowFiles::kSaveText));
    EXPECT_EQ(readFile(dir + "/plain.txt"), readFile(dir + "/direct.txt"));
}

// A filter name the dialog answers that is none of the five types (a dialog of the desktop
// may offer "All Files") saves as plain text and says so; each of the five is its own type.
TEST_F(WorksheetSaveTest, AFilterOfNoTypeSavesAsTextAndSaysSo) {
    const struct {
        const char* filter;
        int type;
        std::vector<std::string> messages;
    } rows[] = {
        {"All Files", KWindowFiles::kSaveText, {"Unknown file type: saving as text"}},
        {"", KWindowFiles::kSaveText, {"Unknown file type: saving as text"}},
        {"Kelvo Worksheet", KWindowFiles::kSaveWorksheet, {}},
        {"Kelvo Text", KWindowFiles::kSaveKelvoText, {}},
        {"Text", KWindowFiles::kSaveText, {}},
        {"HTML Source", KWindowFiles::kSaveHtml, {}},
        {"LaTeX Source", KWindowFiles::kSaveLatex, {}},
    };
    // Message boxes are recorded: no program loop runs in this test.
    MessageGuiHooks hooks;
    hooks.errorBox = [](void*, int, const char* text) { gui::test::recordMessage(text ? text : ""); };
    hooks.isRunning = [] { return true; };
    messages_set_gui_hooks(hooks);
    for (const auto& r : rows) {
        gui::test::clearRecords();
        EXPECT_EQ(KWindowFiles::saveTypeOfFilter(r.filter), r.type) << r.filter;
        EXPECT_EQ(gui::test::messages(), r.messages) << r.filter;
    }
    // The tests after this one in the same process read their messages on standard error.
    messages_clear_gui_hooks();
}

// The LaTeX options: the width starts at 6.00 inches, is read in points and holds at most
// 24.00 inches; the export writes for LaTeX2e.
TEST_F(WorksheetSaveTest, LatexOptionsGiveTheWidthInPoints) {
    struct Row {
        const char* name;
        const char* typed;   // null: left as it starts
        const char* shown;
        int points;
    } rows[] = {
        {"the start", nullptr, "6.00\"", 432},
        {"1.50 inches", "1.50", "1.50\"", 108},
        {"30.00 inches held at 24.00", "30.00", "24.00\"", 1728},
        {"points typed", "36 pt", "0.50\"", 36},
    };
    for (const Row& r : rows) {
        KLatexOptionsDialog d(window);
        d.setWidth(6, FUNIT_INCH);
        std::vector<gui::test::Step> steps;
        if (r.typed) {
            gui::test::Step type;
            type.kind = gui::test::Step::SetEditText;
            type.control = "MetricField";
            type.id = 1;
            type.text = r.typed;
            steps.push_back(type);
        }
        steps.push_back(okStep());
        gui::test::setScript(steps);
        ASSERT_EQ(d.execute(), 1) << r.name;
        EXPECT_EQ(d.width(), r.points) << r.name;
        EXPECT_TRUE(d.formatOption()) << r.name;
        EXPECT_EQ(d.findControl("MetricField", 1)->property("text").toString().toStdString(), r.shown) << r.name;
    }
    // The export after OK: a LaTeX2e file.
    const std::string tex = dir + "/options.tex";
    gui::test::setScript({chooseFile(tex, "LaTeX Source"), okStep()});
    EXPECT_TRUE(window->commands().files().saveAs(KWindowFiles::kSaveLatex));
    EXPECT_NE(readFile(tex).find("\\usepackage{kelvo2e}"), std::string::npos) << readFile(tex);
}

TEST_F(WorksheetSaveTest, CancellingTheDialogsWritesNothing) {
    const std::string tex = dir + "/keep.tex";
    writeFileBytes(tex, "precious");
    gui::test::Step cancel;
    cancel.kind = gui::test::Step::CancelDialog;
    // The LaTeX options question cancelled: the existing file stays as it was.
    gui::test::setScript({chooseFile(tex, "LaTeX Source"), cancel});
    EXPECT_TRUE(window->commands().files().saveAs(KWindowFiles::kSaveLatex));
    EXPECT_EQ(readFile(tex), "precious");
    // The file dialog cancelled.
    gui::test::setScript({cancel});
    EXPECT_FALSE(window->commands().files().saveAs(KWindowFiles::kSaveWorksheet));
    EXPECT_EQ(entries(), std::vector<std::string>{"keep.tex"});
}

TEST_F(WorksheetSaveTest, SavingThroughALinkWritesItsTargetAndKeepsTheMode) {
    const std::string target = dir + "/real.kws", link = dir + "/link.kws";
    writeFileBytes(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(::symlink("real.kws", link.c_str()), 0);
    type("y;");
    ASSERT_TRUE(window->commands().files().writeFile(link, KWindowFiles::kSaveWorksheet));
    struct stat st;
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(readFile(target).rfind("{VERSION 3 0", 0), 0u);
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(), (std::vector<std::string>{"link.kws", "real.kws"}));
}

// The folder cannot be written, for root too: its path runs through a regular file.
TEST_F(WorksheetSaveTest, AWriteProtectedFolderIsReportedBeforeAnythingIsWritten) {
    const std::string sub = dir + "/locked";
    writeFileBytes(sub, "a file, not a folder");
    struct Row {
        int type;
        const char* message;
    } rows[] = {{KWindowFiles::kSaveWorksheet, "Unable to open the file."},
                {KWindowFiles::kSaveText, "Unable to create file"}};
    for (const Row& r : rows) {
        bool written = true;
        EXPECT_EQ(standardErrorOf([&] { written = window->commands().files().writeFile(sub + "/x", r.type); }), r.message);
        EXPECT_FALSE(written) << r.message;
    }
    EXPECT_EQ(readFile(sub), "a file, not a folder");
    EXPECT_EQ(entries(), std::vector<std::string>{"locked"});
}

// The print resolution commands set the options' plot printer resolution.
TEST_F(WorksheetSaveTest, PrintResolutionCommandsSetThePlotPrinterDpi) {
    KAppOptionsHost host;
    Config config;
    const char* words[] = {"wkelvo"};
    KOptions options(1, words, host, config);
    KOptions* const saved = theOptions;
    theOptions = &options;
    const struct {
        CommandId id;
        int dpi;
    } rows[] = {{CommandId::PlotDpiDraft, 100},
                {CommandId::PlotDpiHigh, 300},
                {CommandId::PlotDpiNormal, 200},
                {CommandId::PlotDpiDraft, 100}};
    for (const auto& r : rows) {
        EXPECT_TRUE(window->commands().dispatch(r.id)) << itemOf(r.id);
        EXPECT_EQ(options.plotPrinterDpi, r.dpi) << itemOf(r.id);
    }
    theOptions = saved;
}

// A save cut short by the file-size limit (SIGXFSZ ignored, so the write fails with EFBIG) in a
// child process: the child checks the message and the modified flag, the parent the file.
TEST_F(WorksheetSaveTest, ASaveThatFailsHalfWayLeavesTheOldFile) {
    const std::string path = dir + "/big.kws";
    const std::string old(3000, 'o');
    writeFileBytes(path, old);
    window->document()->setTitle(path.c_str());
    type("z");
    ASSERT_TRUE(window->document()->modified);
    // The message reaches the child's standard error (no message box hooks here).
    char report[] = "/tmp/kws_save_reportXXXXXX";
    const int reportFd = ::mkstemp(report);
    ASSERT_GE(reportFd, 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(reportFd, 2);
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        gui::test::clearRecords();
        const bool saved = window->commands().files().save();
        ::_exit(saved ? 1 : !window->document()->modified ? 2 : 0);
    }
    ::close(reportFd);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1 saved, 2 not modified";
    const std::string shown = readFile(report) + " " + [] {
        std::string all;
        for (const std::string& m : gui::test::messages()) all += m;
        return all;
    }();
    ::unlink(report);
    EXPECT_NE(shown.find("Failure saving worksheet."), std::string::npos) << shown;
    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(entries(), std::vector<std::string>{"big.kws"});
}

// ---- view options ----------------------------------------------------------------------------

TEST(ViewOptionsRecord, ReadsOnlyZoomsOfTheTable) {
    struct Row {
        const char* name;
        const char* record;
        int sections, groups, invisibles, numerator, denominator, command;
    } rows[] = {
        {"a row of the table", "{VIEWOPTS 0 1 0 3 2 1804 }", 0, 1, 0, 3, 2, 1804},
        {"a zero denominator", "{VIEWOPTS 1 1 1 1 0 1803 }", 1, 1, 1, 1, 1, 1803},
        {"a pair that does not match its id", "{VIEWOPTS 0 0 0 3 2 1805 }", 0, 0, 0, 1, 1, 1803},
        {"an unknown id", "{VIEWOPTS 0 0 0 1 1 9999 }", 0, 0, 0, 1, 1, 1803},
        {"switches other than 0 and 1", "{VIEWOPTS 7 -3 0 1 2 1801 }", 1, 1, 0, 1, 2, 1801},
    };
    for (const Row& r : rows) {
        KWorksheetReader reader;
        reader.openMemory(r.record, std::strlen(r.record));
        KViewOptions o;
        EXPECT_TRUE(o.read(reader)) << r.name;
        EXPECT_EQ((std::vector<int>{o.showSectionRanges, o.showGroupRanges, o.showInvisibles, o.zoomNumerator,
                                    o.zoomDenominator, o.zoomCommand}),
                  (std::vector<int>{r.sections, r.groups, r.invisibles, r.numerator, r.denominator, r.command}))
            << r.name;
    }
}

TEST_F(WorksheetSaveTest, ViewOptionsReachTheViewAndComeBack) {
    KViewOptions none;
    window->viewSettings().getViewOptions(none);
    EXPECT_EQ((std::vector<int>{none.showSectionRanges, none.showGroupRanges, none.showInvisibles, none.zoomNumerator,
                                none.zoomDenominator, none.zoomCommand}),
              (std::vector<int>{0, 0, 0, 1, 1, 1803}))
        << "a window without options starts with the switches off at 100 %";
    KViewOptions o;
    o.showGroupRanges = 1;
    o.zoomNumerator = 3;
    o.zoomDenominator = 2;
    o.zoomCommand = 1804;
    window->viewSettings().setViewOptions(&o);
    EXPECT_TRUE(window->view()->showGroupRanges);
    EXPECT_FALSE(window->view()->showSectionRanges);
    EXPECT_EQ(window->view()->zoomNumerator(), 3);
    EXPECT_EQ(window->view()->zoomDenominator(), 2);
    EXPECT_EQ(window->viewSettings().zoomCommand(), 1804);
    // 1803 restores 100 %; a saved worksheet keeps the zoom of the window.
    EXPECT_TRUE(window->commands().dispatch(commandOfItem(1801)));
    EXPECT_EQ(window->view()->zoomDenominator(), 2);
    EXPECT_EQ(window->viewSettings().zoomCommand(), 1801);
    EXPECT_TRUE(window->commands().dispatch(commandOfItem(1803)));
    EXPECT_EQ(window->view()->zoomNumerator(), 1);
    EXPECT_EQ(window->view()->zoomDenominator(), 1);
    EXPECT_EQ(window->viewSettings().zoomCommand(), 1803);
}

// ---- commands ------------------------------------------------------------------------------------

TEST_F(WorksheetSaveTest, CommandsOfTheTable) {
    type("abc");
    Element* root = window->document()->root();
    // 1254 is no command; 2507 with a marked selection deletes nothing.
    EXPECT_FALSE(window->commands().dispatch(commandOfItem(1254)));
    ASSERT_TRUE(window->commands().dispatch(commandOfItem(1166)));
    ASSERT_NE(root->mark, 0);
    const int children = root->childCount();
    EXPECT_FALSE(window->commands().dispatch(commandOfItem(2507)));
    EXPECT_EQ(root->childCount(), children);
    window->clearMarks();
    // 2513: 1 in active input, 2 elsewhere.
    auto* input = dynamic_cast<InputTextElement*>(root->firstChild()->firstChild()->firstChild());
    ASSERT_NE(input, nullptr);
    window->caret()->setPosition(input, 1);
    int answer = 0;
    CommandArgument query;
    query.answer = &answer;
    EXPECT_TRUE(window->commands().dispatch(commandOfItem(2513), query));
    EXPECT_EQ(answer, input->isActiveInput() ? 1 : 2);
    // The queries of the kernel settings answer 0 without a kernel session.
    for (int id : {2514, 2515, 2516}) {
        answer = -1;
        EXPECT_TRUE(window->commands().dispatch(commandOfItem(id), query));
        EXPECT_EQ(answer, 0) << id;
    }
    // Execute without a kernel session does nothing.
    EXPECT_FALSE(window->commands().execute(false));
    // Undo and redo through the commands.
    const int undoable = window->document()->undoHistory()->cursor();
    EXPECT_TRUE(window->commands().dispatch(commandOfItem(1151)));
    EXPECT_EQ(window->document()->undoHistory()->cursor(), undoable - 1);
    EXPECT_EQ(window->caret()->hideCount(), 0);
    EXPECT_EQ(window->document()->undoHistory()->nesting(), 0);
    // The caret is shown again after every command.
    EXPECT_FALSE(window->commands().dispatch(commandOfItem(1902))) << "no bookmarks";
    EXPECT_EQ(window->caret()->hideCount(), 0);
}

// ---- bookmarks and the context menu ----------------------------------------------------------------

// A paragraph whose context menu holds one item, whose entry raises an error.
class FailingMenuParagraph : public ParagraphElement, public ElementContextMenu {
public:
    FailingMenuParagraph() : ParagraphElement(0, nullptr) { menu_.insertItem(kItem, String("Fail"), 0, 0); }
    ElementContextMenu* contextMenu() override { return this; }
    Menu* keptMenu(const Element&) const override { return const_cast<PopupMenu*>(&menu_); }
    bool runMenuEntry(int entry) override {
        if (entry == kItem) raiseError(nullptr);
        return true;
    }
    static constexpr int kItem = 1700;

private:
    PopupMenu menu_;
};

TEST_F(WorksheetSaveTest, AnErrorInAContextMenuItemIsReportedAndItsGroupClosed) {
    Element* root = window->document()->root();
    auto* paragraph = new FailingMenuParagraph();
    ASSERT_TRUE(root->insertChild(paragraph, nullptr, kInsertBefore));
    gui::test::Step choose;
    choose.kind = gui::test::Step::ChooseMenuItem;
    choose.answer = FailingMenuParagraph::kItem;
    gui::test::setScript({choose});
    testing::internal::CaptureStderr();
    EXPECT_TRUE(window->mouse().contextMenu(MouseEvent(Point(5, 5), 1, MOUSE_RIGHT, 0), paragraph, ElementPoint{}));
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("Popup Menu Command"), std::string::npos) << report;
    UndoHistory* history = window->document()->undoHistory();
    EXPECT_EQ(history->nesting(), 0);
    EXPECT_FALSE(window->mouse().inPopup());
    // The next edit is an undo step of its own.
    window->caret()->setPosition(root->lastChild(), 0);
    type("q");
    KString text;
    ASSERT_TRUE(history->undoMenuText(text));
    EXPECT_STREQ(text.text(), "Typing");
    EXPECT_EQ(window->caret()->hideCount(), 0);
}

TEST_F(WorksheetSaveTest, BookmarkCommandsReachEveryBookmark) {
    Element* root = window->document()->root();
    std::vector<ParagraphElement*> marked;
    for (int i = 0; i < 495; ++i) {
        auto* p = new ParagraphElement(0, nullptr);
        p->bookmark.assign(("mark" + std::to_string(i)).c_str());
        ASSERT_TRUE(root->insertChild(p, root->lastChild(), kInsertBefore));
        marked.push_back(p);
    }
    marked.front()->clearBookmarkIndex();
    struct Row {
        const char* name;
        int command;
        Element* expected;
    } rows[] = {{"the first", 1902, marked[0]}, {"the 495th", 2396, marked[494]}, {"the 200th", 2101, marked[199]}};
    for (const Row& r : rows) {
        EXPECT_TRUE(window->commands().dispatch(commandOfItem(r.command))) << r.name;
        EXPECT_EQ(window->caret()->element(), r.expected) << r.name;
        EXPECT_EQ(window->caret()->hideCount(), 0) << r.name;
    }
    EXPECT_FALSE(window->commands().dispatch(commandOfItem(2397))) << "past the bookmark range";
    ASSERT_TRUE(window->commands().gotoBookmark("mark7"));
    EXPECT_EQ(window->caret()->element(), marked[7]);
    gui::test::clearRecords();
    EXPECT_FALSE(window->commands().gotoBookmark("nowhere"));
}

}  // namespace

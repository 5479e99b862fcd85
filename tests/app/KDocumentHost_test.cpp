// The program's document host inside the running program: what the worksheet documents of its
// windows get when they ask it.
#include "app/KDocumentHost.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/KMainFrame.h"
#include "app/KStatusBar.h"
#include "app/KWorksheetApp.h"
#include "app/KWorksheetWindow.h"
#include "document/exec/ExecutionGroup.h"
#include "document/exec/ExecutionGroup_text2d.h"
#include "document/elements/WorksheetFragment.h"
#include "options/KOptions.h"
#include "platform/gui/Application.h"
#include "platform/gui/Clipboard.h"
#include "document/tree/DocumentView.h"
#include "tests/app/program_loop.h"
#include "tests/app/program_test_setup.h"
#include "tovu/ifvars.h"
#include "tovu/parse_driver.h"

namespace {

namespace fs = std::filesystem;

class DocumentHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kwshost_" + std::to_string(::getpid()));
        fs::create_directories(dir_ / "config");
        prepareProgramTest(dir_ / "config");
    }
    void TearDown() override {
        gui::test::unfixScreenSize();
        gui::test::deactivate();
        ::unsetenv("KELVO_KERNEL");
        fs::remove_all(dir_);
    }
    fs::path dir_;
};

// A new input group at the end of the document.
ExecutionGroup* appendGroup(WorksheetDocument* doc) {
    Element* root = doc ? doc->root() : nullptr;
    if (!root) return nullptr;
    auto* group = new ExecutionGroup(ExecutionGroup::WithInput{"> "});
    if (!root->insertChild(group, nullptr, kInsertAfter)) {
        delete group;
        return nullptr;
    }
    return group;
}

// A text-mode result is as wide as the worksheet window's view holds characters of the text
// output style's font, not the session's 79 columns.
TEST_F(DocumentHostTest, TextOutputTakesItsWidthFromTheWindowsFont) {
    app_test::runInLoopChecked({"wkelvo"}, [&](KWorksheetApp& app) {
        auto* window = activeWorksheetWindow();
        ASSERT_NE(window, nullptr);
        WorksheetDocument* doc = window->document();
        ASSERT_EQ(doc->host(), app.documentHost());
        ExecutionGroup* group = appendGroup(doc);
        ASSERT_NE(group, nullptr);
        InterfaceSettings* settings = group->settings();
        const int prettyprint = settings->prettyprint;
        std::string sum = "a1";
        for (int i = 2; i <= 60; ++i) sum += "+a" + std::to_string(i);
        Dag dag = parse_text((sum + ";").c_str());
        {
            DocumentView* view = doc->activeView();
            ASSERT_NE(view, nullptr);
            view->selectStyleParts(-1, ParagraphElement::STYLE_TEXT_OUTPUT, -1, false);
            const int widthOfM = view->charWidth('M');
            ASSERT_GT(widthOfM, 1) << "the view measures with a real font";
            ASSERT_NE(view->fontMetrics(), nullptr);
            const int lines = view->geometry().availableHeight() / view->fontMetrics()->lineSpacing;
            const int columns = view->geometry().availableWidth() / widthOfM;
            ASSERT_GT(columns, 0);
            ASSERT_NE(columns, 79) << "the window's width must not be the session's";
            group->clearOutputs();
            settings->prettyprint = 1;   // text output
            ASSERT_TRUE(group->insertOutput(dag, kOutputResult));
            std::string expected;
            GroupText2dSettings t;
            t.indentamount = settings->indentamount;
            t.labelling = settings->labelling;
            t.labelwidth = settings->labelwidth;
            t.verboseproc = settings->verboseproc;
            t.showassumed = settings->showassumed;
            group_render_text_2d(dag, t, columns, lines > 0 ? lines : settings->screenheight, expected);
            if (!expected.empty() && expected.back() == '\n') expected.pop_back();
            const std::vector<std::string> shown = app_test::lastGroupParagraphs(doc);
            ASSERT_GE(shown.size(), 2u);
            EXPECT_EQ(shown[1], std::to_string(ParagraphElement::STYLE_TEXT_OUTPUT) + ":" + expected);
            std::string screenWide;
            group_render_text_2d(dag, t, 79, lines > 0 ? lines : settings->screenheight, screenWide);
            if (!screenWide.empty() && screenWide.back() == '\n') screenWide.pop_back();
            EXPECT_NE(screenWide, expected) << "the two widths must give different texts";
        }
        settings->prettyprint = prettyprint;
    });
}

// The program answers its documents' math elements: the option "Typeset Input" as the execution
// groups hold it, its own placeholders, and the worksheet text on the clipboard in its format.
TEST_F(DocumentHostTest, MathOptionsPlaceholdersAndTheClipboardComeFromTheProgram) {
    app_test::runInLoopChecked({"wkelvo"}, [&](KWorksheetApp& app) {
        auto* window = activeWorksheetWindow();
        ASSERT_NE(window, nullptr);
        DocumentHost* host = window->document()->host();
        ASSERT_EQ(host, app.documentHost());
        const bool typeset = executionGroupOptions.typesetInput;
        for (bool option : {true, false}) {
            executionGroupOptions.typesetInput = option;
            EXPECT_EQ(host->typesetInput(), option);
        }
        executionGroupOptions.typesetInput = typeset;

        struct Row {
            MathPlaceholder which;
            Dag own;
        } rows[] = {{MathPlaceholder::Empty, app.emptyMathText}, {MathPlaceholder::LayoutFailure, app.layoutFailureText}};
        for (const Row& r : rows) {
            EXPECT_NE(r.own, nullptr) << "made at start-up";
            EXPECT_EQ(host->mathPlaceholder(r.which), r.own);
        }

        const std::string text = "{NEWREP {PARA 0 \"\" 0 \"\" }}";
        Clipboard::clear();
        ASSERT_TRUE(Clipboard::copyData(worksheetClipboardFormat, text.data(), text.size()));
        std::unique_ptr<WorksheetFragment> fragment(host->clipboardFragment());
        ASSERT_NE(fragment, nullptr);
        std::unique_ptr<WorksheetFragment> read = WorksheetFragment::readFragmentFromText(text.data(), text.size());
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(fragment->rowCount(), read->rowCount()) << "the clipboard's text, read";
        Clipboard::clear();
        ASSERT_TRUE(Clipboard::copyString(text.c_str()));
        EXPECT_EQ(std::unique_ptr<WorksheetFragment>(host->clipboardFragment()), nullptr) << "plain text is no worksheet";
        Clipboard::clear();
    });
}

// The busy indication and the status line: a start with a text shows it and its end clears it; a
// start without one shows only the wait pointer, and its end leaves the status line as the
// elements set it meanwhile (a plot command's new frame rate).  Each end undoes its own start.
TEST_F(DocumentHostTest, BusyEndsClearOnlyTheTextTheirStartShowed) {
    app_test::runInLoopChecked({"wkelvo"}, [&](KWorksheetApp& app) {
        DocumentHost* host = app.documentHost();
        ASSERT_NE(host, nullptr);
        auto status = [&] { return app.frame->bars().statusBar()->getText().str(); };
        EXPECT_EQ(host->options(), theOptions) << "the elements read the program's options";

        host->showBusy(true, "Loading worksheet");
        EXPECT_EQ(status(), "Loading worksheet...");
        EXPECT_TRUE(Application::isWaitMode());
        host->showBusy(false, nullptr);
        EXPECT_EQ(status(), "");
        EXPECT_FALSE(Application::isWaitMode());

        host->showBusy(true, nullptr);
        EXPECT_TRUE(Application::isWaitMode());
        host->setStatusMessage("Frame rate set to 12.5 fps");
        host->showBusy(false, nullptr);
        EXPECT_EQ(status(), "Frame rate set to 12.5 fps") << "the pointer's end keeps the element's text";
        EXPECT_FALSE(Application::isWaitMode());
        host->setStatusMessage(nullptr);
        EXPECT_EQ(status(), "");

        host->showBusy(true, "Loading worksheet");
        host->showBusy(true, nullptr);
        host->showBusy(false, nullptr);
        EXPECT_EQ(status(), "Loading worksheet...") << "an inner pointer's end";
        EXPECT_TRUE(Application::isWaitMode());
        host->showBusy(false, nullptr);
        EXPECT_EQ(status(), "");
        EXPECT_FALSE(Application::isWaitMode());
    });
}

// The program's worksheets are made with its host: they connect through its options, and their
// evaluators are in its list, the one the frame's kernel poll walks.
TEST_F(DocumentHostTest, TheWorksheetsAndThePollShareTheHostsEvaluatorList) {
    app_test::runInLoopChecked({"wkelvo", "-km", "a"}, [&](KWorksheetApp& app) {
        WorksheetHost* worksheets = app.documentHost()->worksheetHost();
        ASSERT_NE(worksheets, nullptr);
        EXPECT_EQ(worksheets->kernelMode, kKernelShared) << "every worksheet shares the one kernel";
        EXPECT_EQ(worksheets->linkKind, kLinkInProcess);
        EXPECT_EQ(&app.frame->evaluators(), &worksheets->evaluators);
        auto* window = activeWorksheetWindow();
        ASSERT_NE(window, nullptr);
        QuietEvaluator* evaluator = window->document()->evaluator();
        ASSERT_NE(evaluator, nullptr);
        EXPECT_EQ(worksheets->evaluators, std::vector<QuietEvaluator*>{evaluator});
    });
}

}  // namespace

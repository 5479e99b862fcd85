// Execution groups and the session group in a headless worksheet: a worksheet document with a
// root section and a group, executed against the scripted stand-in kernel (in process and
// behind kernsrv) and the real kernel library, with the resulting tree checked; and the
// group's sink operations driven one by one for the edge cases.

#include "document/exec/ExecutionGroup.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/exec/ExecutionGroup_text2d.h"
#include "document/elements/math/ExpressionEditElement.h"
#include "document/elements/text/InputTextElement.h"
#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "document/styles/CharStyle.h"
#include "document/styles/StyleSet.h"
#include "document/styles/WorksheetTagTable.h"
#include "document/elements/math/MathElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/plot/GLPlotRegion.h"
#include "document/elements/plot/SmartPlotRegion.h"
#include "document/elements/plot/InlinePlotElement.h"
#include "document/elements/plot/PlotElements.h"
#include "document/exec/ReplyStreams.h"
#include "document/exec/ResultSink.h"
#include "kernel_link/KL_PipeServer.h"
#include "document/exec/SessionGroup.h"
#include "document/elements/text/TextElement.h"
#include "document/edit/UndoHistory.h"
#include "document/tree/ViewCaret.h"
#include "document/exec/WorksheetDocument.h"
#include "document/tree/ElementMarks.h"
#include "kernel_link/KKernelSession.h"
#include "tests/document/RecordingHost.h"
#include "tests/document/elements/common/text_fixture.h"
#include "platform/gui/Menu.h"
#include "plot/plot_device.h"
#include "tests/support/build_paths.h"
#include "tovu/encode.h"
#include "tovu/ifvars.h"
#include "tovu/parse_driver.h"
#include "tovu/print.h"
#include "typeset/mathedit/selection.h"
#include "tests/support/named_rows.h"
#include "tests/document/WorksheetTestHost.h"

namespace {

class TestSection : public ContainerElement {
public:
    Element* cloneElement() const override { return new TestSection; }
    int elementKind() const override { return KIND_SECTION; }
};

class NullCursor : public TextCursor {
public:
    void setSize(int, int) override {}
    void setPos(int, int) override {}
    void show() override {}
    void hide() override {}
};

class TestView;

class TestWindow : public ElementWindow {
public:
    explicit TestWindow(DocumentView* v) : view_(v) {}
    DocumentView* view() override { return view_; }
    TextCursor* createCursor() override { return new NullCursor; }
    bool isRectVisible(const ElementRect&) override { return everythingVisible; }
    void scrollIntoView(const ElementRect& r) override { scrolled.push_back(r); }
    bool everythingVisible = true;       // false: every rectangle is off screen
    std::vector<ElementRect> scrolled;   // what was scrolled into view, in order
    void invert(const ElementRect&) override {}
    ViewCaret* caret() override { return caretObject.get(); }
    std::unique_ptr<ViewCaret> caretObject;

private:
    DocumentView* view_;
};

class TestView : public DocumentView {
public:
    explicit TestView(Document* doc) : DocumentView(doc) { geometry().setViewSize(600, 400); }
    void drawText(const ElementPoint&, const char*, int, bool) override {}
    ElementWindow* worksheetWindow() override { return &window; }
    ElementWindow* worksheetEditTarget() override { return &window; }
    TestWindow window{this};
};

enum class Link { Direct, Server, Real, RealServer };

class GroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerReplyStreams();
        WorksheetHost& host = worksheetHost_.worksheets;
        host.lowMemoryCheck = [] { return false; };
        executionGroupOptions = ExecutionGroupOptions();
    }
    void TearDown() override {
        closeDocument();
        WorksheetHost& host = worksheetHost_.worksheets;
        std::vector<QuietEvaluator*> left = host.evaluators;
        host.evaluators.clear();
        for (QuietEvaluator* e : left) delete e;
        freeReplyStreams();
        ::unsetenv("KELVO_KERNEL");
    }

    // A worksheet of a root section holding one group with a "> " input of the given text; the
    // caret stands in that input.
    Dag openForPlots(const char* device, PlotDriver driver);
    void open(Link link, const char* input = "") {
        WorksheetHost& host = worksheetHost_.worksheets;
        host.kernelMode = 1;
        link_ = link;
        if (link == Link::Server || link == Link::RealServer) {
#ifdef KL_HAVE_KERNSRV
            host.linkKind = kLinkServer;
            host.serverCommand = build_paths::target_file("kernsrv");
#ifdef KL_HAVE_REAL_KERNEL
            ::setenv("KELVO_KERNEL", link == Link::RealServer ? build_paths::target_file("platform_kernel") : build_paths::target_file("kl_script_kernel"), 1);
#else
            ::setenv("KELVO_KERNEL", build_paths::target_file("kl_script_kernel"), 1);
#endif
#endif
        } else {
            host.linkKind = kLinkInProcess;
#ifdef KL_HAVE_REAL_KERNEL
            host.kernelLibrary = link == Link::Real ? build_paths::target_file("platform_kernel") : build_paths::target_file("kl_script_kernel");
#else
            host.kernelLibrary = build_paths::target_file("kl_script_kernel");
#endif
        }
        root = new TestSection;
        doc = std::make_unique<WorksheetDocument>(nullptr, root, &worksheetHost_);
        group = new ExecutionGroup(ExecutionGroup::WithInput{"> "});
        root->insertChild(group, nullptr, kInsertAfter);
        if (InputTextElement* line = inputOf(group)) line->setText(input);
        view = std::make_unique<TestView>(doc.get());
        doc->setActiveView(view.get(), 0, 0);
        view->window.caretObject = std::make_unique<ViewCaret>(doc.get(), &view->window);
        caret()->setPosition(inputOf(group), 0);
    }

    // Removing the last view deletes the document.
    void closeDocument() {
        if (!view) return;
        view->window.caretObject.reset();
        doc.release();
        view.reset();
    }

    static InputTextElement* inputOf(Element* g) {
        Element* p = g ? g->firstChild() : nullptr;
        return p ? dynamic_cast<InputTextElement*>(p->firstChild()) : nullptr;
    }
    ViewCaret* caret() { return view->window.caretObject.get(); }
    InterfaceSettings* settings() { return doc->interfaceVars()->settings(); }

    void run() { doc->runExecutionToEnd(); }

    // Output paragraph i of the group (children after the input paragraph).
    ParagraphElement* outputAt(Element* g, int i) { return dynamic_cast<ParagraphElement*>(g->childAt(i + 1)); }
    static std::string textOf(Element* paragraph) {
        auto* t = paragraph ? dynamic_cast<TextElement*>(paragraph->firstChild()) : nullptr;
        return t ? t->text() : "<no text>";
    }

    std::unique_ptr<TestView> view;
    WorksheetTestHost worksheetHost_;
    std::unique_ptr<WorksheetDocument> doc;
    TestSection* root = nullptr;
    ExecutionGroup* group = nullptr;
    Link link_ = Link::Direct;
};

// ---- whole executions ----------------------------------------------------------------------

using kelvo_test::PrintTo;

struct KernelCase {
    const char* name;
    Link link;
    const char* input;   // what the kernel answers "3" to
};

class GroupKernelTest : public GroupTest, public ::testing::WithParamInterface<KernelCase> {};

TEST_P(GroupKernelTest, LinePrintedResultThenNewGroupAndOneUndoGroup) {
    const KernelCase& c = GetParam();
#ifndef KL_HAVE_KERNSRV
    if (c.link == Link::Server || c.link == Link::RealServer) GTEST_SKIP() << "no kernsrv";
#endif
#ifndef KL_HAVE_REAL_KERNEL
    if (c.link == Link::Real || c.link == Link::RealServer) GTEST_SKIP() << "no kernel library";
#endif
    open(c.link, c.input);
    settings()->prettyprint = 0;
    view->window.everythingVisible = false;   // the group at the window's bottom edge
    group->execute(false);
    EXPECT_EQ(group->busy, 1);
    run();
    EXPECT_EQ(group->busy, 0);
    ASSERT_EQ(group->childCount(), 2) << c.name;
    ParagraphElement* out = outputAt(group, 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->styleIndex, ParagraphElement::STYLE_LINE_PRINTED);
    EXPECT_TRUE(out->isOutput());
    EXPECT_EQ(textOf(out), "3");
    // A new group with an empty input follows, and the caret is in it.
    auto* next = dynamic_cast<ExecutionGroup*>(root->nextChild(group));
    ASSERT_NE(next, nullptr);
    ASSERT_NE(inputOf(next), nullptr);
    EXPECT_STREQ(inputOf(next)->text(), "");
    EXPECT_EQ(caret()->element(), inputOf(next));
    // The view follows the caret: the last rectangle scrolled into view holds the new input.
    ASSERT_FALSE(view->window.scrolled.empty());
    caret()->invalidate();
    const ElementRect at = caret()->rectangle();
    const ElementRect shown = view->window.scrolled.back();
    EXPECT_TRUE(shown.x <= at.x && shown.y <= at.y && shown.right() >= at.right() && shown.bottom() >= at.bottom())
        << "caret " << at.x << "," << at.y << " " << at.width << "x" << at.height << "; shown " << shown.x << ","
        << shown.y << " " << shown.width << "x" << shown.height;
    // One undo group "result", closed; its undo takes the output away.
    UndoHistory* history = doc->undoHistory();
    EXPECT_EQ(history->nesting(), 0);
    ASSERT_EQ(history->groupCount(), 1);
    KString menu;
    ASSERT_TRUE(history->undoMenuText(menu));
    EXPECT_NE(std::string(menu.text()).find("result"), std::string::npos) << menu.text();
    history->undo(caret());
    EXPECT_EQ(group->childCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Links, GroupKernelTest,
                         ::testing::Values(KernelCase{"script_direct", Link::Direct, "3;"},
                                           KernelCase{"script_server", Link::Server, "3;"},
                                           KernelCase{"real_direct", Link::Real, "1+2;"},
                                           KernelCase{"real_server", Link::RealServer, "1+2;"}),
                         [](const auto& info) { return std::string(info.param.name); });

// With "Typeset Input" a new group's input is an empty active expression-edit element, and
// running it gives the kernel its input text.
TEST_F(GroupTest, ATypesetInputRunsItsText) {
    executionGroupOptions.typesetInput = true;
    open(Link::Direct);
    auto* edit = dynamic_cast<ExpressionEditElement*>(group->firstChild()->firstChild());
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(edit->active());
    EXPECT_TRUE(edit->isEmpty());
    edit->setText("x+1;");
    settings()->prettyprint = 0;
    group->execute(false);
    run();
    ASSERT_EQ(group->childCount(), 2);
    EXPECT_EQ(textOf(outputAt(group, 0)), "x+1") << "the scripted kernel echoes what it was given";
}

TEST_F(GroupTest, PrettyPrintOneGivesTwoDimensionalTextWithoutTrailingLineFeed) {
    open(Link::Direct, "x^2/y;");
    settings()->prettyprint = 1;
    group->execute(false);
    run();
    ASSERT_EQ(group->childCount(), 2);
    ParagraphElement* out = outputAt(group, 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->styleIndex, ParagraphElement::STYLE_TEXT_OUTPUT);
    std::string expected;
    group_render_text_2d(parse_text("x^2/y;"), GroupText2dSettings{}, 79, 25, expected);
    ASSERT_FALSE(expected.empty());
    if (expected.back() == '\n') expected.pop_back();
    EXPECT_EQ(textOf(out), expected);
    EXPECT_NE(textOf(out).find('\n'), std::string::npos) << "two lines at least";
    EXPECT_NE(textOf(out).back(), '\n');
}

struct MetricsCase {
    const char* name;
    int widthOfM;
    int lineHeight;
    int expectedColumns;   // the view is 600 x 400 without margins
    bool hosted = true;    // false: a document without a host
};

// A host that measures every style with the case's metrics and records the styles asked for.
struct MetricsHost : RecordingHost {
    int widthOfM = 0;
    int lineHeight = 0;
    std::vector<int> stylesAsked;
    bool styleFontMetrics(DocumentView*, int paraStyle, int& w, int& h) override {
        stylesAsked.push_back(paraStyle);
        w = widthOfM;
        h = lineHeight;
        return true;
    }
};

class MetricsTest : public GroupTest, public ::testing::WithParamInterface<MetricsCase> {};

TEST_P(MetricsTest, TwoDimensionalWidthFromViewOrScreen) {
    const MetricsCase& c = GetParam();
    open(Link::Direct, "");
    settings()->prettyprint = 1;
    MetricsHost host;
    host.widthOfM = c.widthOfM;
    host.lineHeight = c.lineHeight;
    if (c.hosted) doc->setHost(&host);
    std::string sum = "a1";
    for (int i = 2; i <= 40; ++i) sum += "+a" + std::to_string(i);
    Dag dag = parse_text((sum + ";").c_str());
    ASSERT_TRUE(group->insertOutput(dag, kOutputResult));
    std::string expected;
    group_render_text_2d(dag, GroupText2dSettings{}, c.expectedColumns, 25, expected);
    if (!expected.empty() && expected.back() == '\n') expected.pop_back();
    EXPECT_EQ(textOf(outputAt(group, 0)), expected) << c.name;
    if (c.expectedColumns != 79) {
        std::string wide;
        group_render_text_2d(dag, GroupText2dSettings{}, 79, 25, wide);
        if (!wide.empty() && wide.back() == '\n') wide.pop_back();
        EXPECT_NE(wide, expected) << "the widths must give different texts";
    }
    // The host was asked for the text output paragraph's style, once.
    EXPECT_EQ(host.stylesAsked, c.hosted ? std::vector<int>{ParagraphElement::STYLE_TEXT_OUTPUT} : std::vector<int>{})
        << c.name;
    doc->setHost(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Views, MetricsTest,
                         ::testing::Values(MetricsCase{"view_60_columns", 10, 12, 60},
                                           MetricsCase{"zero_width_m_uses_screen", 0, 12, 79},
                                           MetricsCase{"zero_line_height_uses_screen", 10, 0, 79},
                                           MetricsCase{"no_host_uses_screen", 10, 12, 79, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GroupTest, LowMemoryRefusalLeavesGroupNotBusy) {
    open(Link::Direct, "3;");
    worksheetHost_.worksheets.lowMemoryCheck = [] { return true; };
    group->execute(false);
    EXPECT_EQ(group->busy, 0);
    EXPECT_TRUE(doc->queueIsEmpty());
    EXPECT_EQ(doc->undoHistory()->nesting(), 0);
}

TEST_F(GroupTest, InterruptMidRegionClosesUndoGroupOnceAndKeepsCaret) {
    open(Link::Direct, "3;");
    group->busy = 1;
    group->beginOutput();
    EXPECT_EQ(doc->undoHistory()->nesting(), 1);
    group->output(parse_text("hello;"), kOutputText);
    Element* caretBefore = caret()->element();
    group->resetOutput();
    EXPECT_EQ(group->busy, 0);
    EXPECT_EQ(doc->undoHistory()->nesting(), 0);
    EXPECT_FALSE(group->resultUndoOpen());
    EXPECT_EQ(caret()->element(), caretBefore);
    // A second reset (another drained node) closes nothing more; a later edit group is its own.
    doc->undoHistory()->beginGroup("typing", caret(), false);
    group->resetOutput();
    EXPECT_EQ(doc->undoHistory()->nesting(), 1);
    doc->undoHistory()->endUndoGroup(caret());
    // A group whose beginOutput never ran closes nothing.
    auto* other = new ExecutionGroup(ExecutionGroup::WithInput{"> "});
    root->insertChild(other, nullptr, kInsertAfter);
    doc->undoHistory()->beginGroup("outer", caret(), false);
    other->resetOutput();
    EXPECT_EQ(doc->undoHistory()->nesting(), 1);
    doc->undoHistory()->endUndoGroup(caret());
}

// ---- output kinds ----------------------------------------------------------------------------

struct ErrorCase {
    const char* name;
    int position;
    int expectedOffset;
};

class ErrorPositionTest : public GroupTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ErrorPositionTest, SyntaxErrorPutsCaretAndStops) {
    const ErrorCase& c = GetParam();
    open(Link::Direct, "abcdefgh;");
    group->beginOutput();
    Dag pair = dag_new2(DAG_EXPSEQ, dag_of_int(c.position), dag_name("syntax error"));
    group->output(pair, kOutputError);
    EXPECT_EQ(caret()->element(), inputOf(group));
    EXPECT_EQ(caret()->offset(), c.expectedOffset);
    EXPECT_EQ(group->advanceOnEnd, 0);
    ParagraphElement* out = outputAt(group, 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->styleIndex, ParagraphElement::STYLE_ERROR);
    EXPECT_EQ(textOf(out), "syntax error");
    group->endOutput();
    EXPECT_EQ(caret()->element(), inputOf(group)) << "the caret does not move on";
    EXPECT_EQ(root->childCount(), 1);
    EXPECT_EQ(group->advanceOnEnd, 1);
}

INSTANTIATE_TEST_SUITE_P(Positions, ErrorPositionTest,
                         ::testing::Values(ErrorCase{"first", 1, 1}, ErrorCase{"fifth", 5, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GroupTest, IncompleteStatementAddsContinuationThenWarning) {
    open(Link::Direct, "x:=");
    group->beginOutput();
    group->output(dag_new2(DAG_EXPSEQ, dag_of_int(3), dag_name("premature end of input")), kOutputIncomplete);
    ASSERT_EQ(group->childCount(), 3);
    auto* continuation = dynamic_cast<ParagraphElement*>(group->childAt(1));
    ASSERT_NE(continuation, nullptr);
    EXPECT_EQ(continuation->styleIndex, 0);
    EXPECT_EQ(continuation->prompt(), nullptr);
    auto* input = dynamic_cast<InputTextElement*>(continuation->firstChild());
    ASSERT_NE(input, nullptr);
    EXPECT_STREQ(input->text(), "");
    ParagraphElement* warning = outputAt(group, 1);
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->styleIndex, ParagraphElement::STYLE_WARNING);
    EXPECT_EQ(textOf(warning).rfind("Warning, ", 0), 0u) << textOf(warning);
    EXPECT_EQ(caret()->element(), input);
    group->endOutput();
    EXPECT_EQ(caret()->element(), input);
}

TEST_F(GroupTest, NullResultWithTypesettingAddsNothing) {
    for (int prettyprint : {2, 3}) {
        open(Link::Direct, "NULL;");
        settings()->prettyprint = prettyprint;
        EXPECT_TRUE(group->insertOutput(dag_NULL, kOutputResult));
        EXPECT_EQ(group->childCount(), 1) << prettyprint;
        // A non-NULL result is typeset math, marked as kernel output.
        EXPECT_TRUE(group->insertOutput(parse_text("a+b;"), kOutputResult));
        ParagraphElement* out = outputAt(group, 0);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->styleIndex, ParagraphElement::STYLE_KELVO_OUTPUT);
        auto* math = dynamic_cast<MathElement*>(out->firstChild());
        ASSERT_NE(math, nullptr);
        EXPECT_EQ(math->kernelOutput, 1);
        closeDocument();
    }
}

struct KindCase {
    const char* name;
    int kind;
    const char* dagText;
    int style;
    const char* text;
};

class KindTest : public GroupTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(KindTest, StyleAndText) {
    const KindCase& c = GetParam();
    open(Link::Direct, "");
    EXPECT_TRUE(group->insertOutput(parse_text(c.dagText), c.kind));
    ParagraphElement* out = outputAt(group, 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->styleIndex, c.style);
    EXPECT_EQ(textOf(out), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, KindTest,
    ::testing::Values(KindCase{"warning", kOutputWarning, "`oops`;", 7, "Warning, oops"},
                      KindCase{"warning_pair", kOutputWarning, "2, `careful`;", 7, "Warning, careful"},
                      KindCase{"error", kOutputError, "`bad thing`;", 8, "bad thing"},
                      KindCase{"diagnostic", kOutputDiagnostic, "`diag`;", 9, "diag"},
                      KindCase{"text", kOutputText, "`some text`;", 6, "some text"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GroupTest, KindsWithFixedAnswers) {
    open(Link::Direct, "");
    EXPECT_FALSE(group->insertOutput(dag_NULL, kOutputNone));
    EXPECT_TRUE(group->insertOutput(dag_NULL, kOutputDone));
    EXPECT_FALSE(group->insertOutput(dag_NULL, 13));
    EXPECT_EQ(group->childCount(), 1);
}

// ---- moving on -------------------------------------------------------------------------------

TEST_F(GroupTest, DebugPromptMovesOnlyToDebugParagraph) {
    open(Link::Direct, "");
    auto* plain = new ExecutionGroup(ExecutionGroup::WithInput{"> "});
    root->insertChild(plain, nullptr, kInsertAfter);
    std::strcpy(settings()->prompt, "DBG> ");
    group->advanceToNextInput();
    // The "> " group is passed over: a new group comes right after this one.
    Element* inserted = root->nextChild(group);
    ASSERT_NE(inserted, plain);
    EXPECT_EQ(caret()->element(), inputOf(inserted));
    // A paragraph with the debug prompt is used.
    static_cast<ParagraphElement*>(inserted->firstChild())->setPrompt("DBG> ");
    group->advanceToNextInput();
    EXPECT_EQ(root->nextChild(group), inserted);
    EXPECT_EQ(caret()->element(), inputOf(inserted));
}

TEST_F(GroupTest, OrdinaryPromptIsGivenToNextInput) {
    open(Link::Direct, "");
    auto* next = new ExecutionGroup(ExecutionGroup::WithInput{"old> "});
    root->insertChild(next, nullptr, kInsertAfter);
    group->advanceToNextInput();
    EXPECT_EQ(caret()->element(), inputOf(next));
    EXPECT_STREQ(static_cast<ParagraphElement*>(next->firstChild())->prompt(), "> ");
    EXPECT_EQ(root->childCount(), 2);
}

TEST_F(GroupTest, InsertModeAlwaysInsertsNewGroup) {
    open(Link::Direct, "");
    auto* next = new ExecutionGroup(ExecutionGroup::WithInput{"> "});
    root->insertChild(next, nullptr, kInsertAfter);
    doc->insertMode = true;
    group->advanceToNextInput();
    ASSERT_EQ(root->childCount(), 3);
    Element* inserted = root->nextChild(group);
    EXPECT_NE(inserted, next);
    EXPECT_EQ(caret()->element(), inputOf(inserted));
}

// ---- echo and help queries ---------------------------------------------------------------------

struct EchoCase {
    const char* name;
    int echo;
    int quiet;
    bool redirect;
    bool paragraph;    // a style-2 echo paragraph
    bool fileEcho;     // the prompt and input in the redirect file
};

class EchoTest : public GroupTest, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(EchoTest, EchoRules) {
    const EchoCase& c = GetParam();
    open(Link::Direct, "3;");
    settings()->echo = c.echo;
    settings()->quiet = c.quiet;
    std::FILE* file = c.redirect ? std::tmpfile() : nullptr;
    doc->redirectFile = file;
    group->execute(false);
    ParagraphElement* first = outputAt(group, 0);
    bool hasParagraph = first && first->styleIndex == ParagraphElement::STYLE_TEXT_OUTPUT && textOf(first) == "3;\n";
    EXPECT_EQ(hasParagraph, c.paragraph);
    if (file) {
        std::fflush(file);
        std::rewind(file);
        char buffer[64] = {};
        std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
        std::string text(buffer, n);
        EXPECT_EQ(text.rfind("> 3;", 0) == 0, c.fileEcho) << text;
    }
    run();
    doc->redirectFile = nullptr;
    if (file) std::fclose(file);
}

INSTANTIATE_TEST_SUITE_P(Rules, EchoTest,
                         ::testing::Values(EchoCase{"echo4", 4, 0, false, true, false},
                                           EchoCase{"echo4_quiet", 4, 1, false, false, false},
                                           EchoCase{"echo1_no_file", 1, 0, false, false, false},
                                           EchoCase{"echo1_file", 1, 0, true, false, true},
                                           EchoCase{"echo0_file", 0, 0, true, false, false},
                                           EchoCase{"echo4_quiet_file", 4, 1, true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GroupTest, HelpQueryIsSentAsBlanksAndShowsTopic) {
    open(Link::Direct, "?int");
    KString text;
    // Without a host the query still goes as blanks and shows nothing.
    group->inputText(text);
    EXPECT_STREQ(text.text(), "     ");
    RecordingHost host;
    doc->setHost(&host);
    text = KString();
    group->inputText(text);
    // Each input's text ends in a newline; every byte of the query goes as a blank.
    EXPECT_STREQ(text.text(), "     ");
    EXPECT_EQ(host.helpTopics, std::vector<std::string>{"int"});

    // While a READLINE waits (without help queries) the text goes as it is.
    doc->waitingForReadline = true;
    KString raw;
    group->inputText(raw);
    EXPECT_STREQ(raw.text(), "?int\n");
    doc->waitingForReadline = false;
}

// ---- plots -------------------------------------------------------------------------------------

// A group without a kernel whose plots go to `device`, and a plot structure for its outputs
// (the argument sequence of a PLOT call).
Dag GroupTest::openForPlots(const char* device, PlotDriver driver) {
    open(Link::Direct, "");
    plot_driver_register(device, driver, nullptr);
    std::strcpy(settings()->plotdevice, device);
    Dag call = parse_text("PLOT(CURVES([[0,0],[1,1]]));");
    return call ? dag_op(call, 2) : nullptr;
}

TEST_F(GroupTest, ReexecutedPlotsTakeOldSizesInOrder) {
    Dag plot = openForPlots("gdi", inlinePlotDriver);
    ASSERT_NE(plot, nullptr);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(group->insertOutput(plot, kOutputPlot));
    for (int i = 0; i < 3; ++i) {
        auto* element = dynamic_cast<InlinePlotElement*>(outputAt(group, i)->firstChild());
        ASSERT_NE(element, nullptr) << textOf(outputAt(group, i));
        EXPECT_EQ(outputAt(group, i)->styleIndex, ParagraphElement::STYLE_KELVO_PLOT);
        element->plotSize().setPlotSize(100 + i, 50 + i, 0);
    }
    group->clearOutputs();
    EXPECT_EQ(group->childCount(), 1);
    ASSERT_EQ(group->plotSizes.size(), 3u);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(group->insertOutput(plot, kOutputPlot));
    for (int i = 0; i < 3; ++i) {
        auto* element = static_cast<InlinePlotElement*>(outputAt(group, i)->firstChild());
        EXPECT_EQ(element->plotSize().plotWidth(), 100 + i);
        EXPECT_EQ(element->plotSize().plotHeight(), 50 + i);
        EXPECT_EQ(element->baseline(), 50 + i);
    }
    auto* fourth = static_cast<InlinePlotElement*>(outputAt(group, 3)->firstChild());
    EXPECT_FALSE(fourth->isSized() && fourth->plotSize().plotWidth() == 100) << "no old size is left for it";
    plot_driver_reset();
}

// A GL plot region has no size until it is first laid out (one scrolled past in a long
// worksheet): the plot that replaces it when the group runs again gets the default size at its
// own first layout, not the minimum size that 0 x 0 would be raised to.
TEST_F(GroupTest, AReexecutedPlotOfARegionNeverLaidOutGetsNoSize) {
    Dag plot = openForPlots("inline", glPlotRegionDriver);
    ASSERT_NE(plot, nullptr);
    // Layout held: the group stands outside what the window shows.
    LayoutHoldScope hold(doc.get());
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(group->insertOutput(plot, kOutputPlot));
    auto regionAt = [this](int i) { return dynamic_cast<GLPlotRegion*>(outputAt(group, i)->firstChild()); };
    ASSERT_NE(regionAt(0), nullptr) << textOf(outputAt(group, 0));
    ASSERT_NE(regionAt(1), nullptr) << textOf(outputAt(group, 1));
    ASSERT_FALSE(regionAt(1)->isSized());
    regionAt(0)->setPlotSize(310, 170, 170);
    group->clearOutputs();
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(group->insertOutput(plot, kOutputPlot));
    plot_driver_reset();
    ASSERT_NE(regionAt(0), nullptr);
    ASSERT_NE(regionAt(1), nullptr);
    EXPECT_EQ(regionAt(0)->plotWidth(), 310);
    EXPECT_EQ(regionAt(0)->plotHeight(), 170);
    EXPECT_FALSE(regionAt(1)->isSized()) << regionAt(1)->plotWidth() << " x " << regionAt(1)->plotHeight();
}

// The GL plot regions of the "inline" device: each plot reply becomes a region of its
// dimension that holds its own plot and expression, and a group run again over the real kernel
// gives its regions the sizes the user gave them.
TEST_F(GroupTest, GLPlotRegionsOfTheInlineDeviceKeepTheirSizesWhenRunAgain) {
#ifndef KL_HAVE_REAL_KERNEL
    GTEST_SKIP() << "no kernel library";
#endif
    open(Link::Real, "plot(sin(x), x = 0 .. 1); plot3d(x*y, x = 0 .. 1, y = 0 .. 1);");
    plot_driver_register("inline", glPlotRegionDriver, nullptr);
    std::strcpy(settings()->plotdevice, "inline");
    group->execute(false);
    run();
    struct Row { int kind; int width; int height; } rows[] = {{KIND_GL_PLOT_2D, 310, 170}, {KIND_GL_PLOT_3D, 250, 260}};
    for (int i = 0; i < 2; ++i) {
        ParagraphElement* out = outputAt(group, i);
        ASSERT_NE(out, nullptr) << i;
        EXPECT_EQ(out->styleIndex, ParagraphElement::STYLE_KELVO_PLOT) << textOf(out);
        auto* region = dynamic_cast<GLPlotRegion*>(out->firstChild());
        ASSERT_NE(region, nullptr) << textOf(out);
        EXPECT_EQ(region->elementKind(), rows[i].kind);
        ASSERT_NE(region->plot(), nullptr);
        ASSERT_NE(region->plotExpression(), nullptr);
        region->setPlotSize(rows[i].width, rows[i].height, rows[i].height);
    }
    group->execute(false);
    run();
    plot_driver_reset();
    for (int i = 0; i < 2; ++i) {
        ParagraphElement* out = outputAt(group, i);
        ASSERT_NE(out, nullptr) << i;
        auto* region = dynamic_cast<GLPlotRegion*>(out->firstChild());
        ASSERT_NE(region, nullptr) << textOf(out);
        EXPECT_EQ(region->plotWidth(), rows[i].width);
        EXPECT_EQ(region->plotHeight(), rows[i].height);
        // The reply's storage is gone: the region's expression is its own.
        KString text;
        KAlgeb copy(region->plotExpression());
        copy.toText(text);
        EXPECT_NE(std::string(text.text()).find(i == 0 ? "CURVES" : "GRID"), std::string::npos) << text.text();
    }
}

TEST_F(GroupTest, PlottingErrorIsOneErrorParagraph) {
    open(Link::Direct, "");
    Dag call = parse_text("PLOT(CURVES([[0,0],[1,1]]), STYLE(DEFAULT));");
    ASSERT_NE(call, nullptr);
    EXPECT_TRUE(group->insertOutput(dag_op(call, 2), kOutputPlot));
    ParagraphElement* out = outputAt(group, 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->styleIndex, ParagraphElement::STYLE_ERROR);
    EXPECT_EQ(textOf(out).rfind("Plotting error, ", 0), 0u) << textOf(out);
}

// The kernel's own plot procedures, over the real kernel in process and behind kernsrv: the
// reply becomes a plot paragraph through the inline device, with the plot's dimension.
struct KernelPlotSeen {
    int dimension = 0;
    std::int32_t firstKind = -1;
    int frames = 0;
} kernelPlotSeen;

std::int32_t recordingInlineDriver(const char*, const char*, const char*, const char*, PlotByteWriter, int dimension,
                                   PlotRecord* plot, const char*, int, int, PlotSink* sink) {
    kernelPlotSeen.dimension = dimension;
    kernelPlotSeen.firstKind = plot->first->first ? plot->first->first->kind : -1;
    kernelPlotSeen.frames = plot->frameCount;
    return inlinePlotDriver("gdi", nullptr, nullptr, nullptr, nullptr, dimension, plot, nullptr, 0, 0, sink);
}

struct KernelPlotCase {
    const char* name;
    Link link;
    const char* input;
    int dimension;
    std::int32_t kind;
    int frames;
};

class GroupKernelPlotTest : public GroupTest, public ::testing::WithParamInterface<KernelPlotCase> {};

TEST_P(GroupKernelPlotTest, KernelPlotBecomesOnePlotParagraph) {
    const KernelPlotCase& c = GetParam();
#ifndef KL_HAVE_KERNSRV
    if (c.link == Link::RealServer) GTEST_SKIP() << "no kernsrv";
#endif
#ifndef KL_HAVE_REAL_KERNEL
    GTEST_SKIP() << "no kernel library";
#endif
    open(c.link, c.input);
    plot_driver_register("inline", recordingInlineDriver, nullptr);
    std::strcpy(settings()->plotdevice, "inline");
    kernelPlotSeen = KernelPlotSeen();
    group->execute(false);
    run();
    plot_driver_reset();
    ASSERT_EQ(group->childCount(), 2) << c.name << ": " << textOf(outputAt(group, 0));
    ParagraphElement* out = outputAt(group, 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->styleIndex, ParagraphElement::STYLE_KELVO_PLOT) << textOf(out);
    auto* element = dynamic_cast<InlinePlotElement*>(out->firstChild());
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->dimension(), c.dimension);
    EXPECT_EQ(kernelPlotSeen.dimension, c.dimension);
    EXPECT_EQ(kernelPlotSeen.firstKind, c.kind);
    EXPECT_EQ(kernelPlotSeen.frames, c.frames);
}

INSTANTIATE_TEST_SUITE_P(
    Links, GroupKernelPlotTest,
    ::testing::Values(
        KernelPlotCase{"curve_direct", Link::Real, "plot(sin(x), x = 0 .. 1);", 2, PLOT_CURVES, 1},
        KernelPlotCase{"curve_server", Link::RealServer, "plot(sin(x), x = 0 .. 1);", 2, PLOT_CURVES, 1},
        KernelPlotCase{"surface_direct", Link::Real, "plot3d(x*y, x = 0 .. 1, y = 0 .. 1);", 3, PLOT_GRID, 1},
        KernelPlotCase{"surface_server", Link::RealServer, "plot3d(x*y, x = 0 .. 1, y = 0 .. 1);", 3, PLOT_GRID, 1},
        KernelPlotCase{"animation_server", Link::RealServer,
                       "animate(sin(x*t), x = 0 .. 1, t = 1 .. 2, frames = 4);", 2, PLOT_CURVES, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// The kernel's smart plot procedures: the reply becomes a smart plot region in a plot
// paragraph, holding the argument text as the kernel printed it.
struct SmartPlotCase {
    const char* name;
    Link link;
    const char* input;
    int kind;
    const char* text;
};

class GroupSmartPlotTest : public GroupTest, public ::testing::WithParamInterface<SmartPlotCase> {};

TEST_P(GroupSmartPlotTest, SmartPlotBecomesARegionWithItsArgumentText) {
    const SmartPlotCase& c = GetParam();
#ifndef KL_HAVE_KERNSRV
    if (c.link == Link::RealServer) GTEST_SKIP() << "no kernsrv";
#endif
#ifndef KL_HAVE_REAL_KERNEL
    GTEST_SKIP() << "no kernel library";
#endif
    open(c.link, c.input);
    group->execute(false);
    run();
    ASSERT_EQ(group->childCount(), 2) << c.name << ": " << textOf(outputAt(group, 0));
    ParagraphElement* out = outputAt(group, 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->styleIndex, ParagraphElement::STYLE_KELVO_PLOT);
    auto* region = dynamic_cast<GLPlotRegion*>(out->firstChild());
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->elementKind(), c.kind);
    auto* smart = dynamic_cast<SmartPlotRegion*>(region);
    ASSERT_NE(smart, nullptr);
    EXPECT_EQ(c.kind == 22, dynamic_cast<PlotRegion2D*>(region) != nullptr);
    EXPECT_EQ(std::string(smart->wizard().arguments.text()), c.text);
    EXPECT_EQ(std::string(smart->wizard().savedArguments.text()), c.text);
    // Measured the first time (the group's layout), the region asks the kernel for its plot
    // and builds it.
    run();
    EXPECT_FALSE(smart->wizard().inFlight());
    ASSERT_NE(region->plot(), nullptr);
    EXPECT_EQ(region->plot()->dimension, c.kind == 22 ? 2 : 3);
    EXPECT_EQ(out->childCount(), 1);   // no result follows the region
}

INSTANTIATE_TEST_SUITE_P(
    Links, GroupSmartPlotTest,
    ::testing::Values(
        SmartPlotCase{"curve_direct", Link::Real, "smartplot(sin(x));", 22, "[sin(x), x = -10 .. 10]"},
        SmartPlotCase{"curve_server", Link::RealServer, "smartplot(sin(x));", 22, "[sin(x), x = -10 .. 10]"},
        SmartPlotCase{"surface_server", Link::RealServer, "smartplot3d(x*y, x = 0 .. 1, y = 0 .. 2);", 23,
                      "[x*y, x = 0 .. 1, y = 0 .. 2]"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- lifetime faults -----------------------------------------------------------------------------

TEST_F(GroupTest, GroupDeletedWhileQueuedGetsNoOutput) {
    open(Link::Direct, "3;");
    group->execute(false);
    ASSERT_FALSE(doc->queueIsEmpty());
    doc->answerGroup = group;
    root->destroyChild(group);   // the user deletes it while its statement waits
    EXPECT_EQ(doc->answerGroup, nullptr);
    EXPECT_EQ(detachedGroupSinkCount(), 1);
    run();
    EXPECT_EQ(detachedGroupSinkCount(), 0);
    EXPECT_EQ(doc->undoHistory()->nesting(), 0);
}

TEST_F(GroupTest, GroupDeletedWhileQueuedThenInterrupted) {
    open(Link::Direct, "3;");
    group->execute(false);
    root->destroyChild(group);
    doc->interrupted = true;
    run();
    EXPECT_TRUE(doc->queueIsEmpty());
    EXPECT_EQ(detachedGroupSinkCount(), 0);
}

TEST_F(GroupTest, GroupOfOnlyOutputsSurvivesReplaceOutput) {
    open(Link::Direct, "");
    // A group read from a file: one output paragraph and nothing else.
    auto* only = new ExecutionGroup();
    auto* paragraph = new ParagraphElement(ParagraphElement::STYLE_TEXT_OUTPUT, nullptr);
    paragraph->insertChild(new TextElement(-1, "old"), nullptr, kInsertAfter);
    only->appendOutput(paragraph, true);   // detached: simply marked and inserted
    root->insertChild(only, nullptr, kInsertAfter);
    ASSERT_TRUE(doc->replaceOutput);
    only->execute(true);
    run();
    EXPECT_EQ(only->parent(), root);
    EXPECT_EQ(only->childCount(), 0);
    EXPECT_EQ(only->busy, 0);
}

// ---- session group -------------------------------------------------------------------------------

TEST_F(GroupTest, SilentStartupLeavesNothing) {
    open(Link::Direct, "");
    RecordingHost host;
    doc->setHost(&host);
    auto* session = new SessionGroup(doc.get());
    doc->executeInput(session->sink(), KString("prints();"));
    run();
    EXPECT_EQ(root->childCount(), 1);
    EXPECT_EQ(root->firstChild(), group);
    EXPECT_EQ(detachedGroupSinkCount(), 0);
    EXPECT_EQ(host.introductions, 1);
    EXPECT_EQ(doc->undoHistory()->groupCount(), 0);
}

TEST_F(GroupTest, BannerStartupPlacesGroupAtTopWithoutUndoEntryForIt) {
    open(Link::Direct, "");
    auto* session = new SessionGroup(doc.get());
    doc->executeInput(session->sink(), KString("prints(banner);"));
    run();
    ASSERT_EQ(root->childCount(), 2);
    EXPECT_EQ(root->firstChild(), session);
    EXPECT_TRUE(session->placed());
    ASSERT_GE(session->childCount(), 2);
    EXPECT_NE(textOf(session->childAt(1)).find("banner"), std::string::npos) << textOf(session->childAt(1));
    // Undoing the result takes the banner away but leaves the group in place.
    UndoHistory* history = doc->undoHistory();
    while (history->canUndo()) history->undo(caret());
    EXPECT_EQ(root->firstChild(), session);
}

TEST_F(GroupTest, InterruptDuringStartupFreesUnplacedGroupOnce) {
    open(Link::Direct, "");
    auto* session = new SessionGroup(doc.get());
    doc->executeInput(session->sink(), KString("prints();"));
    doc->interrupted = true;
    run();
    EXPECT_TRUE(doc->queueIsEmpty());
    EXPECT_EQ(root->childCount(), 1);
    EXPECT_EQ(detachedGroupSinkCount(), 0);
}

// ---- paragraphs --------------------------------------------------------------------------------

TEST(ParagraphElementTest, PromptOrList) {
    struct Row {
        const char* name;
        int style;
        const char* prompt;
        bool expected;
    } rows[] = {
        {"bullet", 15, nullptr, true},
        {"dash", 16, nullptr, true},
        {"prompt", 0, "> ", true},
        {"plain", 0, nullptr, false},
    };
    for (const Row& r : rows) {
        ParagraphElement p(r.style, r.prompt);
        EXPECT_EQ(p.isPromptOrList(), r.expected) << r.name;
    }
}

TEST(ParagraphElementTest, ChildAccessOutsideRangeIsNull) {
    ParagraphElement p(0, nullptr);
    p.insertChild(new TextElement(-1, "a"), nullptr, kInsertAfter);
    p.insertChild(new TextElement(-1, "b"), nullptr, kInsertAfter);
    EXPECT_EQ(p.childAt(-1), nullptr);
    EXPECT_EQ(p.childAt(2), nullptr);
    EXPECT_EQ(p.childBeforeIndex(0), nullptr);
    EXPECT_EQ(p.childAfterIndex(1), nullptr);
    EXPECT_EQ(p.indexOfChild(p.childAt(1)), 1);
    // The copy keeps style, prompt, output flag and children.
    p.setPrompt("> ");
    p.setOutput(true);
    ParagraphElement copy(p);
    EXPECT_STREQ(copy.prompt(), "> ");
    EXPECT_TRUE(copy.isOutput());
    EXPECT_EQ(copy.childCount(), 2);
    p.setPrompt(nullptr);
    EXPECT_EQ(p.prompt(), nullptr);
}

// ---- EXCHG records -------------------------------------------------------------------------------

// Stand-in readers for the records inside a group: {PARA style children...}, {TEXT "text"},
// {XPPMATH "text"}.
bool readTestPara(KWorksheetReader& reader, Element*& out, Element*) {
    int style = 0;
    reader.readInt(style);
    auto* paragraph = new ParagraphElement(style, nullptr);
    for (;;) {
        Element* child = nullptr;
        if (!worksheetTagTable.readNewRep(reader, child, paragraph, false, nullptr)) break;
        if (child && !paragraph->insertChild(child, nullptr, kInsertAfter)) delete child;
    }
    out = paragraph;
    return true;
}

bool readTestText(KWorksheetReader& reader, Element*& out, Element*) {
    std::string text;
    reader.readString(text, false);
    reader.skipRecord();
    out = new TextElement(-1, text.c_str());
    return true;
}

bool readTestMath(KWorksheetReader& reader, Element*& out, Element*) {
    std::string text;
    reader.readString(text, false);
    reader.skipRecord();
    out = new MathElement(parse_text((text + ";").c_str()), MathElement::kResultStyleIndex);
    return true;
}

struct ExchgCase {
    const char* name;
    const char* input;       // one EXCHG record, then {TEXT "after"}
    int children;            // -1: no group
    int outputs;             // children marked as output
};

class ExchgTest : public ::testing::TestWithParam<ExchgCase> {
protected:
    void SetUp() override {
        worksheetTagTable.registerReader("PARA", readTestPara);
        worksheetTagTable.registerReader("TEXT", readTestText);
        worksheetTagTable.registerReader("XPPMATH", readTestMath);
        registerExecutionGroupReaders();
    }
};

TEST_P(ExchgTest, ReadsGroupAndGoesOn) {
    const ExchgCase& c = GetParam();
    KWorksheetReader reader;
    ASSERT_TRUE(reader.openMemory(std::string(c.input) + " {TEXT \"after\"}"));
    Element* element = nullptr;
    ASSERT_TRUE(worksheetTagTable.readNewRep(reader, element, nullptr, false, nullptr));
    std::unique_ptr<Element> owned(element);
    if (c.children < 0) {
        EXPECT_EQ(element, nullptr) << c.name;
    } else {
        ASSERT_NE(element, nullptr) << c.name;
        EXPECT_EQ(element->elementKind(), KIND_GROUP);
        EXPECT_EQ(element->childCount(), c.children);
        int outputs = 0;
        for (int i = 0; i < element->childCount(); ++i) outputs += element->childAt(i)->isOutput() ? 1 : 0;
        EXPECT_EQ(outputs, c.outputs);
    }
    // The reader goes on with the next record.
    Element* next = nullptr;
    ASSERT_TRUE(worksheetTagTable.readNewRep(reader, next, nullptr, false, nullptr));
    std::unique_ptr<Element> nextOwned(next);
    auto* text = dynamic_cast<TextElement*>(next);
    ASSERT_NE(text, nullptr) << c.name;
    EXPECT_STREQ(text->text(), "after");
}

INSTANTIATE_TEST_SUITE_P(
    Records, ExchgTest,
    ::testing::Values(
        ExchgCase{"input_and_math_output", "{EXCHG {PARA 0 {TEXT \"x\"}}{PARA 11 {XPPMATH \"a+b\"}}}", 2, 1},
        ExchgCase{"empty_paragraph_kept", "{EXCHG {PARA 0 }}", 1, 0},
        ExchgCase{"no_children", "{EXCHG }", -1, 0},
        ExchgCase{"other_kind_dropped", "{EXCHG {TEXT \"loose\"}}", -1, 0},
        ExchgCase{"broken", "{EXCHG {PARA 0 {TEXT \"x\"}} garbage {PARA 0 }}", -1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- folded groups ---------------------------------------------------------------------------------

// A group read from a file whose content is one input line keeps the line folded and makes its
// paragraph and input when first asked; what it shows, saves, finds, edits and runs is the same.
class FoldTest : public GroupTest {
protected:
    void SetUp() override {
        GroupTest::SetUp();
        registerParagraphReaders();
        registerExecutionGroupReaders();
    }
    // The group one EXCHG record gives.
    static std::unique_ptr<ExecutionGroup> readGroup(const std::string& record) {
        KWorksheetReader reader;
        EXPECT_TRUE(reader.openMemory(record));
        Element* element = nullptr;
        EXPECT_TRUE(worksheetTagTable.readNewRep(reader, element, nullptr, false, nullptr));
        auto* group = dynamic_cast<ExecutionGroup*>(element);
        if (!group) delete element;
        return std::unique_ptr<ExecutionGroup>(group);
    }
};

struct FoldCase {
    const char* name;
    const char* record;
    bool folds;
    // What a folding record holds, built by hand: the paragraph's style and prompt (null:
    // none), the input's active flag, character style and text.
    int paraStyle;
    const char* prompt;
    int active;
    int charStyle;
    const char* text;
};

class FoldRecordTest : public FoldTest, public ::testing::WithParamInterface<FoldCase> {};

// Saved before and after its children are made, a read group writes the bytes of the same
// content built by hand; records of any other content are not folded.
TEST_P(FoldRecordTest, SavesWhatTheSameContentBuiltByHandSaves) {
    const FoldCase& c = GetParam();
    std::unique_ptr<ExecutionGroup> read = readGroup(c.record);
    ASSERT_NE(read, nullptr) << c.name;
    EXPECT_EQ(read->folded(), c.folds) << c.name;
    const std::string folded = textfixture::recordOf(*read);
    EXPECT_EQ(read->folded(), c.folds) << c.name << ": the walk made the children for itself only";
    EXPECT_EQ(textfixture::recordOf(*read), folded) << c.name;
    ASSERT_GT(read->childCount(), 0);   // made for good
    EXPECT_EQ(textfixture::recordOf(*read), folded) << c.name;
    std::unique_ptr<ExecutionGroup> again = readGroup(c.record);
    ASSERT_NE(again, nullptr);
    ASSERT_GT(again->childCount(), 0);   // made before the save this time
    EXPECT_EQ(textfixture::recordOf(*again), folded) << c.name;
    if (!c.folds) return;
    ExecutionGroup byHand;
    auto* paragraph = new ParagraphElement(c.paraStyle, c.prompt);
    auto* input = new InputTextElement(c.active, c.text);
    input->setStyleIndex(c.charStyle);
    ASSERT_TRUE(paragraph->insertChild(input, nullptr, kInsertAfter));
    ASSERT_TRUE(byHand.insertChild(paragraph, nullptr, kInsertAfter));
    EXPECT_EQ(folded, textfixture::recordOf(byHand)) << c.name;
    // The made children are the reader's: one paragraph holding one input.
    ASSERT_EQ(read->childCount(), 1);
    EXPECT_EQ(read->firstChild()->parent(), read.get());
    ASSERT_NE(inputOf(read.get()), nullptr);
    EXPECT_EQ(inputOf(read.get())->parent(), read->firstChild());
    EXPECT_STREQ(inputOf(read.get())->text(), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Records, FoldRecordTest,
    ::testing::Values(
        FoldCase{"prompted_input", "{EXCHG {PARA 0 \"> \" 0 \"\" {KLVTEXT 1 0 8 \"x1 := 1;\" }}}", true, 0, "> ", 1,
                 0, "x1 := 1;"},
        FoldCase{"no_prompt_other_styles", "{EXCHG {PARA 3 \"\" 0 \"\" {KLVTEXT 1 5 2 \"y;\" }}}", true, 3, nullptr, 1, 5,
                 "y;"},
        FoldCase{"inert_input_own_prompt", "{EXCHG {PARA 0 \"DBG> \" 0 \"\" {KLVTEXT 0 21 3 \"a+b\" }}}", true, 0,
                 "DBG> ", 0, 21, "a+b"},
        FoldCase{"quoted_text", "{EXCHG {PARA 0 \"> \" 0 \"\" {KLVTEXT 1 0 8 \"s := \\\"q\\\";\" }}}", true, 0, "> ", 1,
                 0, "s := \"q\";"},
        FoldCase{"empty_input", "{EXCHG {PARA 0 \"> \" 0 \"\" {KLVTEXT 1 0 0 \"\" }}}", true, 0, "> ", 1, 0, ""},
        FoldCase{"bookmarked", "{EXCHG {PARA 0 \"> \" 0 \"here\" {KLVTEXT 1 0 2 \"1;\" }}}", false, 0, nullptr, 0, 0, nullptr},
        FoldCase{"output_paragraph", "{EXCHG {PARA 0 \"> \" 1 \"\" {KLVTEXT 1 0 2 \"1;\" }}}", false, 0, nullptr, 0, 0, nullptr},
        FoldCase{"two_paragraphs", "{EXCHG {PARA 0 \"> \" 0 \"\" {KLVTEXT 1 0 2 \"1;\" }}{PARA 0 \"> \" 0 \"\" {KLVTEXT 1 0 2 \"2;\" }}}",
                 false, 0, nullptr, 0, 0, nullptr},
        FoldCase{"two_inputs", "{EXCHG {PARA 0 \"> \" 0 \"\" {KLVTEXT 1 0 2 \"1;\" }{KLVTEXT 1 0 2 \"2;\" }}}", false, 0, nullptr, 0, 0, nullptr},
        FoldCase{"empty_paragraph", "{EXCHG {PARA 0 \"> \" 0 \"\" }}", false, 0, nullptr, 0, 0, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

enum class Life { SaveUnlaidOut, NoticeThenSave, LayoutEditUndo, FirstTouchInsideAnEdit, FindText, Execute };

struct LifeCase {
    const char* name;
    Life steps;
};

class FoldLifeTest : public FoldTest, public ::testing::WithParamInterface<LifeCase> {};

// A folded group in a worksheet, after the group of the fixture: each row takes it through one
// part of its life and checks the tree and the saved bytes against an unfolded twin.
TEST_P(FoldLifeTest, BehavesAsTheGroupItWasReadAs) {
    const LifeCase& c = GetParam();
    const std::string record = "{EXCHG {PARA 0 \"> \" 0 \"\" {KLVTEXT 1 0 4 \"x+1;\" }}}";
    open(Link::Direct);
    settings()->prettyprint = 0;
    std::unique_ptr<ExecutionGroup> twin = readGroup(record);
    ASSERT_NE(twin, nullptr);
    const std::string saved = textfixture::recordOf(*twin);
    ExecutionGroup* read = readGroup(record).release();
    ASSERT_NE(read, nullptr);
    markNeedsLayout(*root);   // the worksheet waits for its layout, as one just read does
    ASSERT_TRUE(root->insertChild(read, group, kInsertAfter));
    ASSERT_TRUE(read->folded()) << "inserting lays nothing out";
    switch (c.steps) {
    case Life::SaveUnlaidOut:
        EXPECT_EQ(textfixture::recordOf(*read), saved);
        break;
    case Life::NoticeThenSave: {
        WalkControl control;
        control.flags = WALK_BEFORE | WALK_AFTER;
        walkNotice(*root, ElementNotice::StylesChanged, control);
        EXPECT_TRUE(read->folded()) << "a notice makes no children";
        EXPECT_EQ(control.flags, WALK_BEFORE | WALK_AFTER) << "the caller's flags come back";
        EXPECT_EQ(textfixture::recordOf(*read), saved);
        break;
    }
    case Life::LayoutEditUndo:
    case Life::FirstTouchInsideAnEdit: {
        UndoHistory* history = doc->undoHistory();
        const int groupsBefore = history->groupCount();
        if (c.steps == Life::LayoutEditUndo) {
            ElementExtent extent;
            root->layout(extent);
            EXPECT_FALSE(read->folded());
            ASSERT_EQ(read->childCount(), 1);
            EXPECT_EQ(read->firstChild()->flags & ELEMENT_NEEDS_LAYOUT, 0u) << "the made line was laid out";
        }
        history->beginGroup("typing", nullptr, false);
        caret()->setPosition(inputOf(read), 2);
        EXPECT_TRUE(caret()->dispatchCommand(EditCommand(EditAction::TypeText, "Z")));
        history->endUndoGroup(nullptr);
        ASSERT_NE(inputOf(read), nullptr);
        EXPECT_STREQ(inputOf(read)->text(), "x+Z1;");
        EXPECT_EQ(history->groupCount(), groupsBefore + 1);
        history->undo(caret());
        ASSERT_EQ(read->childCount(), 1) << "undo takes the typing away, not the made line";
        ASSERT_NE(inputOf(read), nullptr);
        EXPECT_STREQ(inputOf(read)->text(), "x+1;");
        EXPECT_EQ(textfixture::recordOf(*read), saved);
        break;
    }
    case Life::FindText: {
        TextSearch search;
        search.pattern = "+1";
        WalkControl control;
        control.flags = WALK_BEFORE;
        control.search = &search;
        control.passedStart = true;
        walkTask(*root, WalkTask::FindText, control);
        ASSERT_TRUE(search.flags & TextSearch::FOUND);
        EXPECT_EQ(search.foundElement, inputOf(read));
        EXPECT_EQ(search.foundOffset, 1);
        EXPECT_EQ(textfixture::recordOf(*read), saved);
        break;
    }
    case Life::Execute:
        read->execute(false);
        run();
        ASSERT_EQ(read->childCount(), 2);
        EXPECT_EQ(textOf(outputAt(read, 0)), "x+1") << "the scripted kernel echoes what it was given";
        EXPECT_STREQ(inputOf(read)->text(), "x+1;");
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Steps, FoldLifeTest,
                         ::testing::Values(LifeCase{"save_unlaid_out", Life::SaveUnlaidOut},
                                           LifeCase{"notice_then_save", Life::NoticeThenSave},
                                           LifeCase{"layout_edit_undo", Life::LayoutEditUndo},
                                           LifeCase{"first_touch_inside_an_edit", Life::FirstTouchInsideAnEdit},
                                           LifeCase{"find_text", Life::FindText},
                                           LifeCase{"execute", Life::Execute}),
                         [](const auto& info) { return std::string(info.param.name); });


enum class Walk { SaveWhole, SaveAfterAnotherGroupsEdit, UsedStyles, CopyOfAnotherGroup, Clone };

struct WalkCase {
    const char* name;
    Walk walk;
    // The outcome names the folded group: it differs from the worksheet's without it.
    bool showsGroup;
};

class FoldWalkTest : public FoldTest, public ::testing::WithParamInterface<WalkCase> {
protected:
    // What the row's walk gives: the whole saved worksheet, the used-styles table, the copy of
    // the fixture's group alone, or the record of a copy of `read`.
    std::string outcome(Walk walk, ExecutionGroup* read) {
        KWorksheetWriter writer;
        switch (walk) {
        case Walk::SaveWhole:
        case Walk::SaveAfterAnotherGroupsEdit:
            EXPECT_TRUE(doc->writeWorksheet(writer, nullptr, nullptr, true));
            break;
        case Walk::UsedStyles:
            doc->walks().markUsedStyles(root);
            doc->styleSet()->writeStyleTable(writer, true, true);
            break;
        case Walk::CopyOfAnotherGroup: {
            markSubtree(*group, 1);
            setAncestorsMark(*group, 2);
            WalkControl control;
            control.flags = WALK_MARKED_ONLY | WALK_BEFORE | WALK_AFTER;
            control.writer = &writer;
            walkTask(*root, WalkTask::WriteRecord, control);
            markSubtree(*root, 0);
            break;
        }
        case Walk::Clone: {
            std::unique_ptr<Element> copy(read->cloneElement());
            auto* copied = dynamic_cast<ExecutionGroup*>(copy.get());
            EXPECT_NE(copied, nullptr);
            if (!copied) return {};
            EXPECT_EQ(copied->folded(), read->folded()) << "a copy is folded as its original is";
            return textfixture::recordOf(*copied);
        }
        }
        return writer.getBuffer();
    }
};

// A read folded group among edited and selected ones: saving, marking the used styles, copying
// other groups and cloning it leave it folded (the first two made its line for their walk and
// folded it back), and what each gives is what it gives once the group's line is made for good.
TEST_P(FoldWalkTest, LeavesTheGroupFoldedAndGivesWhatTheMadeLineGives) {
    const WalkCase& c = GetParam();
    open(Link::Direct, "a;");
    settings()->prettyprint = 0;
    if (c.walk == Walk::SaveAfterAnotherGroupsEdit) {
        caret()->setPosition(inputOf(group), 2);
        ASSERT_TRUE(caret()->dispatchCommand(EditCommand(EditAction::TypeText, "b")));
        ASSERT_STREQ(inputOf(group)->text(), "a;b");
    }
    // Styles of its own, which no other element of the worksheet uses.
    auto paraStyle = std::make_unique<ParaStyle>();
    paraStyle->setName("FoldedPara");
    const int paraIndex = doc->styleSet()->addParaStyleByName(std::move(paraStyle));
    auto charStyle = std::make_unique<CharStyle>();
    charStyle->setName("FoldedChar");
    const int charIndex = doc->styleSet()->addCharStyleByName(std::move(charStyle));
    ASSERT_GE(paraIndex, StyleSet::FIRST_USER_INDEX);
    ASSERT_GE(charIndex, StyleSet::FIRST_USER_INDEX);
    const std::string without = c.showsGroup ? outcome(c.walk, nullptr) : std::string();
    ExecutionGroup* read = readGroup("{EXCHG {PARA " + std::to_string(paraIndex) + " \"DBG> \" 0 \"\" {KLVTEXT 1 " +
                                     std::to_string(charIndex) + " 4 \"y+2;\" }}}")
                               .release();
    ASSERT_NE(read, nullptr);
    markNeedsLayout(*root);   // the worksheet waits for its layout, as one just read does
    ASSERT_TRUE(root->insertChild(read, group, kInsertAfter));
    ASSERT_TRUE(read->folded());
    const std::string folded = outcome(c.walk, read);
    EXPECT_TRUE(read->folded()) << c.name;
    EXPECT_EQ(outcome(c.walk, read), folded) << c.name << ": a second walk lends again";
    EXPECT_TRUE(read->folded()) << c.name;
    ASSERT_EQ(read->childCount(), 1);   // made for good
    ASSERT_NE(inputOf(read), nullptr);
    EXPECT_STREQ(inputOf(read)->text(), "y+2;");
    EXPECT_EQ(outcome(c.walk, read), folded) << c.name;
    if (c.showsGroup) {
        EXPECT_NE(folded, without) << c.name << ": the walk met the group";
    }
    EXPECT_FALSE(read->folded()) << c.name << ": a made line stays made";
}

INSTANTIATE_TEST_SUITE_P(Walks, FoldWalkTest,
                         ::testing::Values(WalkCase{"save_whole", Walk::SaveWhole, true},
                                           WalkCase{"save_after_another_groups_edit",
                                                    Walk::SaveAfterAnotherGroupsEdit, true},
                                           WalkCase{"used_styles", Walk::UsedStyles, true},
                                           WalkCase{"copy_of_another_group", Walk::CopyOfAnotherGroup, false},
                                           WalkCase{"clone", Walk::Clone, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the result sink of other programs' computations ---------------------------------------

// A result's paragraph is made in style 12; a result that fits on one line takes style 11 (the
// paragraph's own choice), as the results of groups do.
class ResultSinkTest : public GroupTest {
protected:
    // The paragraphs of a group, each as "style:text" (a text run's text; "math" for a math
    // element, "plot" for a smart plot region).
    static std::string paragraphsOf(Element* g) {
        std::string all;
        for (int i = 0; g && i < g->childCount(); ++i) {
            auto* p = dynamic_cast<ParagraphElement*>(g->childAt(i));
            if (!p) continue;
            Element* first = p->firstChild();
            std::string what = "<none>";
            if (auto* t = dynamic_cast<TextElement*>(first)) what = t->text();
            else if (dynamic_cast<MathElement*>(first)) what = "math";
            else if (first && (first->elementKind() == KIND_SMART_PLOT_2D || first->elementKind() == KIND_SMART_PLOT_3D)) what = "plot";
            all += (all.empty() ? "" : " | ") + std::to_string(p->styleIndex) + ":" + what;
        }
        return all;
    }
    // The group put in after `after` (null: none there).
    ExecutionGroup* groupAfter(Element* after) { return dynamic_cast<ExecutionGroup*>(root->nextChild(after)); }
};

TEST_F(ResultSinkTest, RepliesBecomeParagraphsByKindInArrivalOrder) {
    struct Replies {
        const char* name;
        std::vector<std::pair<int, const char*>> replies;   // kind, the reply's statement text
        const char* expected;
    } rows[] = {
        {"none", {}, "8:Error: no output"},
        {"warning, result, text", {{kOutputWarning, "careful;"}, {kOutputResult, "x^2;"}, {kOutputText, "hello;"}},
         "7:careful | 11:math | 6:hello"},
        {"error of two operands joined", {{kOutputError, "abc, def;"}}, "8:abcdef"},
        {"diagnostic", {{kOutputDiagnostic, "note;"}}, "9:note"},
        {"fixed answers give nothing", {{kOutputNone, "x;"}, {kOutputAdvance, "x;"}}, "8:Error: no output"},
    };
    for (const Replies& r : rows) {
        SCOPED_TRACE(r.name);
        open(Link::Direct);
        doc->modified = false;
        auto* sink = new ResultSink(doc.get());
        sink->beginOutput();
        for (const auto& [kind, text] : r.replies) sink->output(parse_text(text), kind);
        Element* lastReply = sink->lastElement;
        sink->endOutput();
        EXPECT_EQ(ResultSink::liveCount(), 0);
        ExecutionGroup* placed = groupAfter(group);
        ASSERT_NE(placed, nullptr);
        EXPECT_EQ(paragraphsOf(placed), r.expected);
        EXPECT_TRUE(doc->modified);
        // The caret ends in the last paragraph, and the insertion is one undo group.
        if (lastReply) {
            EXPECT_TRUE(caret()->element() == lastReply || caret()->element()->parent() == lastReply->parent());
        }
        EXPECT_EQ(caret()->element()->parent(), placed->lastChild());
        EXPECT_EQ(doc->undoHistory()->nesting(), 0);
        doc->undoHistory()->undo(caret());
        EXPECT_EQ(groupAfter(group), nullptr);
        closeDocument();
    }
}

// A computation cut short before anything arrived says why: the end of its kernel (which the
// kernel's own failure message reports beside it), or no output at all.
TEST_F(ResultSinkTest, AComputationCutShortByTheKernelsEndSaysSo) {
#ifndef KL_HAVE_KERNSRV
    GTEST_SKIP() << "no kernsrv";
#endif
    const struct {
        const char* name;
        bool killed;
        const char* expected;
    } rows[] = {{"the kernel server killed", true, "8:Error: the kernel ended before the computation gave a result"},
                {"the kernel still there", false, "8:Error: no output"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        open(Link::Server);
        auto* server = dynamic_cast<KL_PipeServer*>(doc->evaluator()->session()->link);
        ASSERT_NE(server, nullptr);
        auto* sink = new ResultSink(doc.get());
        sink->beginOutput();
        if (r.killed) {
            ASSERT_EQ(::kill(server->serverPid(), SIGKILL), 0);
            int status = 0;
            (void)::waitpid(server->serverPid(), &status, 0);
            // The link learns of it as the kernel poll would, before the drain resets the sink.
            server->getServerStatus();
            ASSERT_EQ(server->state(), KL_DEAD);
        }
        sink->resetOutput();
        EXPECT_EQ(paragraphsOf(groupAfter(group)), r.expected);
        closeDocument();
    }
}

TEST_F(ResultSinkTest, ASyntaxErrorShowsItsMessageWithoutThePosition) {
    open(Link::Direct);
    auto* sink = new ResultSink(doc.get());
    sink->beginOutput();
    sink->output(dag_new2(DAG_EXPSEQ, dag_of_int(3), dag_name("syntax error")), kOutputError);
    sink->endOutput();
    EXPECT_EQ(paragraphsOf(groupAfter(group)), "8:syntax error");
}

TEST_F(ResultSinkTest, WithAnAnchorTheGroupLandsAfterIt) {
    open(Link::Direct);
    auto* last = new ExecutionGroup(ExecutionGroup::WithInput{"> "});
    root->insertChild(last, nullptr, kInsertAfter);
    auto* sink = new ResultSink(doc.get(), group);
    sink->beginOutput();
    sink->output(parse_text("x;"), kOutputResult);
    sink->endOutput();
    ExecutionGroup* placed = groupAfter(group);
    ASSERT_NE(placed, nullptr);
    EXPECT_NE(placed, last);
    EXPECT_EQ(paragraphsOf(placed), "11:math");
    EXPECT_EQ(root->nextChild(placed), last);
}

// Through the worksheet's queue and the scripted kernel: a computation that ends, one cut short
// by an interrupt (it still shows what came and its sink goes), and a document closed while the
// sink waits (nothing is put in and nothing is left behind).
TEST_F(ResultSinkTest, ThroughTheQueueEndedInterruptedOrClosed) {
    open(Link::Direct);
    ASSERT_TRUE(doc->executeInput(new ResultSink(doc.get()), KString("pr(a, b);")));
    run();
    EXPECT_EQ(paragraphsOf(groupAfter(group)), "11:math | 11:math");
    root->destroyChild(groupAfter(group));   // the root deletes it

    ASSERT_TRUE(doc->executeInput(new ResultSink(doc.get()), KString("ask(INTR); 2;")));
    run();
    EXPECT_EQ(ResultSink::liveCount(), 0);
    ExecutionGroup* cut = groupAfter(group);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(paragraphsOf(cut).rfind("7:computation interrupted", 0), 0u) << paragraphsOf(cut);

    doc->executeInput(new ResultSink(doc.get()), KString("4;"));
    EXPECT_EQ(ResultSink::liveCount(), 1);
    closeDocument();
    EXPECT_EQ(ResultSink::liveCount(), 0);
}

// ---- a result's context menu against the kernels -------------------------------------------------
// The scripted kernel answers ContextMenu and the commands as the test scripts them (see
// script_kernel.cpp) and records the requests; the real kernel builds its own menus.

// A scripted answer: the DAG through its DAG text in hex digits, so that any name or string
// arrives exactly; null is no answer.
std::string scriptedAnswer(const DagWord* d) {
    if (!d) return "nothing";
    std::string hex;
    for (unsigned char ch : dag_to_text(d)) {
        hex += "0123456789abcdef"[ch >> 4];
        hex += "0123456789abcdef"[ch & 15];
    }
    return "dagtext(\"" + hex + "\")";
}

Dag seqOf(const std::vector<Dag>& items) {
    Dag s = dag_new(items.size() + 1, DAG_EXPSEQ);
    for (std::size_t i = 0; i < items.size(); ++i) dag_set_op(s, i + 1, items[i]);
    return s;
}
Dag listOf(const std::vector<Dag>& items) { return dag_new1(DAG_LIST, seqOf(items)); }
Dag menuCall(Dag label, const std::vector<Dag>& entries) {
    return dag_new2(DAG_FUNCTION, dag_name("CONTEXTMENU"),
                    seqOf({label, dag_intern("help", DAG_STRING), listOf(entries)}));
}
Dag menuItem(const char* label, const char* command) {
    return listOf({dag_name(label), dag_intern("", DAG_STRING), dag_name(command)});
}

class MathMenuTest : public GroupTest, public ::testing::WithParamInterface<Link> {
protected:
    void SetUp() override {
        GroupTest::SetUp();
        registerExecutionGroupReaders();   // as the program: the factory of new groups
        menu.insertItem(itemOf(CommandId::CopyPlot), String("~Copy"));
    }
    bool unavailable() const {
#ifndef KL_HAVE_KERNSRV
        if (GetParam() == Link::Server || GetParam() == Link::RealServer) return true;
#endif
#ifndef KL_HAVE_REAL_KERNEL
        if (GetParam() == Link::Real || GetParam() == Link::RealServer) return true;
#endif
        return false;
    }
    // Runs the group's input and answers its typeset result.
    MathElement* resultOf(ExecutionGroup* g) {
        g->execute(false);
        run();
        ParagraphElement* out = outputAt(g, 0);
        return out ? dynamic_cast<MathElement*>(out->firstChild()) : nullptr;
    }
    // A second group after `after`, holding the input.
    ExecutionGroup* addGroup(Element* after, const char* input) {
        auto* g = new ExecutionGroup(ExecutionGroup::WithInput{"> "});
        root->insertChild(g, after, kInsertAfter);
        inputOf(g)->setText(input);
        return g;
    }
    void script(const char* f, const DagWord* plain, const DagWord* inPlace = nullptr) {
        std::string request = std::string("script(") + f + ", " + scriptedAnswer(plain) + ", " + scriptedAnswer(inPlace) + ");";
        ASSERT_NE(doc->evaluateString(request.c_str()), nullptr) << request;
    }
    // The requests the scripted kernel received since the last call, printed (the printer
    // writes the arguments of a call without a space after the comma).
    std::vector<std::string> sent() {
        std::vector<std::string> out;
        const DagWord* answer = doc->evaluateString("sent();");
        const DagWord* list = answer && dag_type(answer) == DAG_EXPSEQ && dag_length(answer) > 1 ? dag_op(answer, 1) : nullptr;
        if (!list || dag_type(list) != DAG_LIST) return {"<no list>"};
        const DagWord* items = dag_op(list, 1);
        for (std::size_t i = 1; i < dag_length(items); ++i) out.push_back(print_to_text(dag_op(items, i)));
        return out;
    }
    std::vector<std::string> labels(Menu& m) {
        std::vector<std::string> out;
        for (uint16_t pos = 0; pos < m.getItemCount(); ++pos) {
            uint16_t id = m.getItemId(pos);
            out.push_back(id ? m.getItemText(id).str() : "-");
        }
        return out;
    }
    uint16_t idOf(Menu& m, const std::string& label) {
        for (uint16_t pos = 0; pos < m.getItemCount(); ++pos)
            if (uint16_t id = m.getItemId(pos); id && m.getItemText(id).str() == label) return id;
        return 0;
    }
    // The group right after g, its input's text and its first output's printed expression.
    ExecutionGroup* groupAfter(Element* g) { return dynamic_cast<ExecutionGroup*>(root->nextChild(g)); }
    std::string outputOf(ExecutionGroup* g) {
        ParagraphElement* out = g ? outputAt(g, 0) : nullptr;
        auto* math = out ? dynamic_cast<MathElement*>(out->firstChild()) : nullptr;
        if (math) return print_to_text(math->expression());
        return out ? textOf(out) : "<no output>";
    }
    // Selects the operand of the expression at the operand path that prints as `part` (a part
    // of the result), as a click on it does; false when no operand does.
    bool selectPart(MathElement* math, std::initializer_list<int> path, const std::string& part) {
        if (!math->mathEditing().ensureSession()) return false;
        for (int index = 1; index <= 8; ++index) {
            NodeCursor* cursor = node_cursor_new();
            for (int step : path) int_stack_push(cursor->path, step);
            cursor->selected = 1;
            cursor->first = cursor->last = index;
            math->mathEditing().session()->selectCursor(cursor);
            node_cursor_free(cursor);
            const DagWord* selected = math->mathEditing().session()->selectedExpression();
            if (selected && print_to_text(selected) == part) {
                math->mark = 2;
                setAncestorsMark(*math, 2);
                return true;
            }
        }
        return false;
    }
    PopupMenu menu;
};

// The requests a result sends, for itself, for a selected part and for every wholly marked
// result, and what the answers make.
class ScriptedMenuTest : public MathMenuTest {};
class RealMenuTest : public MathMenuTest {};

TEST_P(ScriptedMenuTest, RequestsAndTheirAnswers) {
    if (unavailable()) GTEST_SKIP() << "no kernsrv";
    open(GetParam(), "x := a+b;");
    settings()->prettyprint = 3;
    MathElement* math = resultOf(group);
    ASSERT_NE(math, nullptr);
    const Dag more = menuCall(dag_name("`More`"), {menuItem("Inner", "g")});
    script("ContextMenu", menuCall(dag_intern("t", DAG_STRING),
                                   {menuItem("`Factor`", "f"), dag_name("<SeparatorLine>"), more}));
    script("f", dag_intern("expand(%)", DAG_STRING));
    math->contextMenu()->prepareMenu(&menu, 0);
    EXPECT_EQ(labels(menu), (std::vector<std::string>{"~Copy", "-", "Factor", "-", "More"}));
    Menu* sub = menu.getPopupMenu(3053);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->getItemId(0), 3054);
    EXPECT_TRUE(math->contextMenu()->runMenuEntry(3053)) << "a submenu's item sends nothing";
    EXPECT_EQ(sent(), std::vector<std::string>{"print(ContextMenu(a+b))"});
    // Unmarked, the menu is not asked for again.
    math->contextMenu()->prepareMenu(&menu, 0);
    EXPECT_EQ(sent(), std::vector<std::string>{});
    // The string answer is a new input after the result's group, executed at once.
    ASSERT_TRUE(math->contextMenu()->runMenuEntry(3052));
    EXPECT_EQ(sent(), std::vector<std::string>{"print(f([\"x\", a+b]))"});
    ExecutionGroup* added = groupAfter(group);
    ASSERT_NE(added, nullptr);
    ASSERT_NE(inputOf(added), nullptr);
    EXPECT_STREQ(inputOf(added)->text(), "expand(%);");
    run();
    EXPECT_EQ(outputOf(added), "expand(%)") << "the scripted kernel echoes its input";

    // A command without an answer inserts nothing and opens no undo group.
    script("f", nullptr);
    const int undoGroups = doc->undoHistory()->groupCount();
    math->contextMenu()->runMenuEntry(3052);
    EXPECT_EQ(groupAfter(group), added);
    EXPECT_EQ(doc->undoHistory()->groupCount(), undoGroups);
    sent();

    // A selected part is asked about in place first; the answer replaces it and the edited
    // output becomes a new input.  Without an in-place answer the plain request follows.
    ExecutionGroup* sum = addGroup(root->lastChild(), "x+y+z;");
    MathElement* parts = resultOf(sum);
    ASSERT_NE(parts, nullptr);
    for (bool inPlace : {true, false}) {
        SCOPED_TRACE(inPlace ? "answered in place" : "no answer in place");
        ASSERT_TRUE(selectPart(parts, {1}, "y"));
        script("ContextMenu", menuCall(dag_intern("t", DAG_STRING), {menuItem("F", "f")}));
        script("f", dag_intern("f(y);", DAG_STRING), inPlace ? dag_name("w") : nullptr);
        sent();
        parts->contextMenu()->prepareMenu(&menu, 0);
        ASSERT_TRUE(parts->contextMenu()->runMenuEntry(3052));
        std::vector<std::string> expected{"print(ContextMenu(y))",
                                          "print(f([none, y],\"autoassign\" = false,\"parse\" = true))"};
        if (!inPlace) expected.push_back("print(f([none, y]))");
        EXPECT_EQ(sent(), expected);
        ExecutionGroup* next = groupAfter(sum);
        ASSERT_NE(next, nullptr);
        ASSERT_NE(inputOf(next), nullptr);
        EXPECT_STREQ(inputOf(next)->text(), inPlace ? "x+w+z;" : "f(y);");
        EXPECT_EQ(print_to_text(parts->expression()), "x+y+z") << "the output stays";
        clearChildMarks(*root);
    }

    // Wholly marked results are one argument each, in document order.
    for (MathElement* m : {math, parts}) {
        m->mark = 1;
        setAncestorsMark(*m, 2);
    }
    parts->contextMenu()->prepareMenu(&menu, 0);
    EXPECT_EQ(sent(), std::vector<std::string>{"print(ContextMenu(a+b,x+y+z))"});
    clearChildMarks(*root);
}

// The real kernel's menu for x^2-1, its Factor, the in-place Factor of a selected factor and
// the execute command.
TEST_P(RealMenuTest, MenusAndCommands) {
    if (unavailable()) GTEST_SKIP() << "no kernsrv or no kernel library";
    open(GetParam(), "x^2-1;");
    settings()->prettyprint = 3;
    MathElement* math = resultOf(group);
    ASSERT_NE(math, nullptr);
    math->contextMenu()->prepareMenu(&menu, 0);
    std::vector<std::string> shown = labels(menu);
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown[0], "~Copy");
    EXPECT_EQ(shown[1], "-");
    const uint16_t factor = idOf(menu, "Factor");
    ASSERT_NE(factor, 0);
    const uint16_t differentiate = idOf(menu, "Differentiate");
    ASSERT_NE(differentiate, 0);
    ASSERT_NE(menu.getPopupMenu(differentiate), nullptr);
    EXPECT_GT(menu.getPopupMenu(differentiate)->getItemCount(), 0);
    ASSERT_TRUE(math->contextMenu()->runMenuEntry(factor));
    ExecutionGroup* added = groupAfter(group);
    ASSERT_NE(added, nullptr);
    ASSERT_NE(inputOf(added), nullptr);
    EXPECT_STREQ(inputOf(added)->text(), "factor(x^2-1);");
    run();
    EXPECT_EQ(outputOf(added), "(x-1)*(x+1)");

    // x^2-1 selected inside (x^2-1)*y: Factor answers the replacement in place, and the edited
    // output becomes a new input holding it.
    ExecutionGroup* product = addGroup(root->lastChild(), "(x^2-1)*y;");
    MathElement* both = resultOf(product);
    ASSERT_NE(both, nullptr);
    ASSERT_TRUE(selectPart(both, {1}, "x^2-1"));
    both->contextMenu()->prepareMenu(&menu, 0);
    const uint16_t inPlace = idOf(menu, "Factor");
    ASSERT_NE(inPlace, 0);
    ASSERT_TRUE(both->contextMenu()->runMenuEntry(inPlace));
    ExecutionGroup* edited = groupAfter(product);
    ASSERT_NE(edited, nullptr);
    ASSERT_NE(inputOf(edited), nullptr);
    // (The kernel keeps the product as y*(x^2-1).)
    EXPECT_STREQ(inputOf(edited)->text(), "y*(x-1)*(x+1);");
    EXPECT_EQ(print_to_text(both->expression()), "y*(x^2-1)");
    clearChildMarks(*root);

    // Command 0 on the result 2*x: the input 2*x; in a new group, executed.
    ExecutionGroup* twice = addGroup(root->lastChild(), "2*x;");
    MathElement* doubled = resultOf(twice);
    ASSERT_NE(doubled, nullptr);
    ASSERT_TRUE(doubled->command(EditCommand(EditAction::Enter)));
    ExecutionGroup* again = groupAfter(twice);
    ASSERT_NE(again, nullptr);
    ASSERT_NE(inputOf(again), nullptr);
    EXPECT_STREQ(inputOf(again)->text(), "2*x;");
    run();
    EXPECT_EQ(outputOf(again), "2*x");
}

std::string linkName(const ::testing::TestParamInfo<Link>& info) {
    const char* names[] = {"direct", "server", "real_direct", "real_server"};
    return names[int(info.param)];
}
INSTANTIATE_TEST_SUITE_P(Links, ScriptedMenuTest, ::testing::Values(Link::Direct, Link::Server), linkName);
INSTANTIATE_TEST_SUITE_P(Links, RealMenuTest, ::testing::Values(Link::Real, Link::RealServer), linkName);

}  // namespace

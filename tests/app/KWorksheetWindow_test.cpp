// The worksheet window on the offscreen platform: the action names, the executor's frame
// (typing into one undo group, typing over a selection, the placeholder, the read-only rule, an
// injected error), the keys as synthesized events and the painting through the view.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/KWorksheetWindow.h"
#include "document/edit/UndoHistory.h"
#include "document/elements/math/ExpressionEditElement.h"
#include "document/elements/text/InputTextElement.h"
#include "document/elements/math/MathElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/math/ViewTypesetDevice.h"
#include "document/export/HtmlExporter.h"
#include "document/elements/text/SectionElement.h"
#include "document/elements/text/TextElement.h"
#include "document/exec/ExecutionGroup.h"
#include "document/exec/PlaceholderElement.h"
#include "document/exec/WorksheetDocument.h"
#include "document/exec/WorksheetFile.h"
#include "document/records/KWorksheetWriter.h"
#include "document/styles/KViewOptions.h"
#include "document/tree/ElementPosition.h"
#include "document/views/WindowView.h"
#include "kernel_link/KKernelSession.h"
#include "tovu/ifvars.h"
#include "tovu/parse_driver.h"
#include "tovu/print.h"
#include "document/tree/Element.h"
#include "document/tree/ElementMarks.h"
#include "document/tree/ViewCaret.h"
#include "platform/gui/gui_test.h"
#include "platform/os/sysprobe.h"
#include "util/errjump.h"
#include "tests/app/worksheet_window_fixture.h"

// After the project's headers: the writer has an operation named like a Qt macro.
#include <QImage>

namespace {

using worksheet_window_test::WorksheetWindowFixture;

// A window over a new worksheet without a kernel, 400 x 300 pixels, opened with its caret.
class WorksheetWindowTest : public WorksheetWindowFixture {
protected:
    std::string rootKinds() {
        std::string out;
        Element* root = window->document()->root();
        for (int i = 0; i < root->childCount(); ++i) out += std::to_string(root->childAt(i)->elementKind()) + " ";
        return out;
    }
};

TEST(UndoActionName, NamesOfTheCodes) {
    struct Row {
        int code;
        const char* name;
    } rows[] = {{0, "Enter"},   {9, "Typing"},  {10, "Typing"},         {11, "Delete"}, {19, "Cut"},
                {35, "Split Section"}, {71, "Idle"}, {72, ""}, {1000, ""}};
    for (const Row& r : rows) EXPECT_STREQ(undo_action_name(static_cast<EditAction>(r.code)).text(), r.name) << "code " << r.code;
}

TEST_F(WorksheetWindowTest, TypingMakesAnInputAndJoinsOneUndoGroup) {
    type("1+2;");
    ASSERT_NE(input(), nullptr) << rootKinds() << " caret on " << (window->caret()->element() ? window->caret()->element()->elementKind() : -1);
    EXPECT_STREQ(input()->text(), "1+2;");
    EXPECT_EQ(window->caret()->offset(), 4);
    UndoHistory* history = window->document()->undoHistory();
    EXPECT_EQ(history->nesting(), 0);
    EXPECT_TRUE(window->document()->modified);
    // The four keystrokes undo as one step.
    KString text;
    ASSERT_TRUE(history->undoMenuText(text));
    EXPECT_STREQ(text.text(), "Typing");
    EXPECT_EQ(window->caret()->hideCount(), 0) << "the caret shows after the actions";
}

TEST_F(WorksheetWindowTest, BackspaceAndDeleteEditTheInputAroundTheCaret) {
    struct Row {
        const char* name;
        uint16_t code;
        int caretAt;
        const char* text;
        int offset;
        bool beeps;
    } rows[] = {
        {"Backspace deletes before the caret", KEY_BACKSPACE, 4, "abc", 3, false},
        {"Delete deletes after the caret", KEY_DELETE, 1, "ac", 1, false},
        {"Backspace at the start of the group's first paragraph beeps", KEY_BACKSPACE, 0, "ac", 0, true},
    };
    // A group without a prompt (the program's new inputs have one; a prompt gives the caret a
    // stop in front of the input, where Backspace at the input's start goes).
    reopen(worksheetOf({"abcd"}));
    window->caret()->setPosition(input(), 4);
    for (const Row& r : rows) {
        ASSERT_NE(input(), nullptr) << r.name;
        window->caret()->setPosition(input(), r.caretAt);
        const int beeps = gui::test::beepCount();
        key(r.code);
        ASSERT_NE(input(), nullptr) << r.name;
        EXPECT_STREQ(input()->text(), r.text) << r.name;
        EXPECT_EQ(window->caret()->offset(), r.offset) << r.name;
        EXPECT_EQ(gui::test::beepCount() > beeps, r.beeps) << r.name;
        EXPECT_EQ(window->caret()->hideCount(), 0) << r.name;
    }
}

TEST_F(WorksheetWindowTest, AnInjectedErrorIsReportedAndLeavesTheCaretShownAndTheGroupClosed) {
    type("x");
    KActionExecutor::injectedActionError = 1;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(window->executeAction(EditAction::TypeChar, "y"));
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("Typing"), std::string::npos) << report;
    EXPECT_EQ(window->caret()->hideCount(), 0);
    EXPECT_FALSE(window->caret()->busy);
    EXPECT_EQ(window->document()->undoHistory()->nesting(), 0);
    EXPECT_STREQ(input()->text(), "x");
}

TEST_F(WorksheetWindowTest, DeletingEveryElementLeavesThePlaceholder) {
    type("a");
    Element* group = window->document()->root()->firstChild();
    ASSERT_NE(group, nullptr);
    window->caret()->setPosition(group, 0);
    EXPECT_TRUE(window->executeAction(EditAction::DeleteParagraph));
    EXPECT_EQ(rootKinds(), std::to_string(KIND_PLACEHOLDER) + " ");
}

// On the placeholder of an empty worksheet nothing holds a paragraph: Delete Paragraph reaches
// the worksheet's own section, which stays.
TEST_F(WorksheetWindowTest, DeleteParagraphInAnEmptyWorksheetKeepsTheWorksheet) {
    type("a");
    Element* group = window->document()->root()->firstChild();
    window->caret()->setPosition(group, 0);
    ASSERT_TRUE(window->executeAction(EditAction::DeleteParagraph));
    ASSERT_EQ(rootKinds(), std::to_string(KIND_PLACEHOLDER) + " ");
    window->caret()->setPosition(window->document()->root()->firstChild(), 0);
    EXPECT_FALSE(window->commands().dispatch(CommandId::DeleteParagraph));
    ASSERT_NE(window->document()->root(), nullptr);
    EXPECT_EQ(rootKinds(), std::to_string(KIND_PLACEHOLDER) + " ");
}

TEST_F(WorksheetWindowTest, TheViewPaintsTheTypedText) {
    window->invalidate();
    window->update();
    const QImage before = window->backBuffer()->copy();
    type("888");
    window->invalidate();
    window->update();
    const QImage after = *window->backBuffer();
    int darkBefore = 0, darkAfter = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 12; x < 200; ++x) {   // right of the group's bracket
            darkBefore += qGray(before.pixel(x, y)) < 96;
            darkAfter += qGray(after.pixel(x, y)) < 96;
        }
    EXPECT_GT(darkAfter, darkBefore + 20) << "the digits are drawn beside the brackets";
}

// In the Japanese mode a lead byte typed alone waits for its trail byte, and the two go in as
// one character; otherwise every byte is a character of its own.
TEST_F(WorksheetWindowTest, ALeadByteWaitsForItsTrailByteInTheJapaneseMode) {
    struct Row {
        const char* name;
        bool japanese;
        bool firstDone;       // what typing the first byte answers
        const char* typed;    // the input's text after both bytes
    } rows[] = {
        {"Shift-JIS pair", true, false, "\x82\xa0"},
        {"code page 1252", false, true, "\x82\xa0"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        reopen(worksheetOf({""}));
        sys_set_japanese(r.japanese);
        type("a");
        ASSERT_NE(input(), nullptr);
        EXPECT_EQ(window->executeAction(EditAction::TypeChar, "\x82"), r.firstDone);
        EXPECT_STREQ(input()->text(), r.firstDone ? "a\x82" : "a") << "a lead byte alone is not typed";
        EXPECT_TRUE(window->executeAction(EditAction::TypeChar, "\xa0"));
        EXPECT_EQ(std::string(input()->text()), std::string("a") + r.typed);
        // The next byte is a character of its own again.
        type("b");
        EXPECT_EQ(std::string(input()->text()), std::string("a") + r.typed + "b");
        sys_reset_japanese();
    }
}

// The first math element under e.
MathElement* firstMath(Element* e) {
    if (auto* math = dynamic_cast<MathElement*>(e)) return math;
    for (int i = 0; e && i < e->childCount(); ++i)
        if (MathElement* found = firstMath(e->childAt(i))) return found;
    return nullptr;
}

// With "PrettyPrint" 3 (a fresh ini file) a result arrives as a math element: the window draws
// it typeset, and the written worksheet holds it, so that it comes back on load.
TEST_F(WorksheetWindowTest, ATypesetResultIsDrawnAndWrittenWithPrettyPrint3) {
    tovu_start();
    registerExecutionGroupReaders();
    registerSectionReaders();
    registerTextReaders();
    registerParagraphReaders();
    registerMathReaders();
    InterfaceSettings* settings = interface_default_block();
    const int savedPretty = settings->prettyprint;
    settings->prettyprint = 3;
    reopen(worksheetOf({"expand((x+1)^2);"}));
    auto* group = dynamic_cast<ExecutionGroup*>(window->document()->root()->firstChild());
    ASSERT_NE(group, nullptr);
    // What the kernel answers for the input; the window repaints what the layout reports as
    // changed (nothing forces a full repaint).
    window->invalidate();
    window->update();
    group->output(parse_text("x^2+2*x+1;"), kOutputResult);
    settings->prettyprint = savedPretty;
    window->document()->relayout();
    window->update();
    MathElement* math = firstMath(group);
    ASSERT_NE(math, nullptr) << "the result is a math element";
    auto* paragraph = dynamic_cast<ParagraphElement*>(math->parent());
    ASSERT_NE(paragraph, nullptr);
    EXPECT_EQ(paragraph->styleIndex, ParagraphElement::STYLE_KELVO_OUTPUT);
    ASSERT_GT(math->width, 0);
    ASSERT_GT(math->height, 0);

    // Ink inside the result's rectangle: the superscript row and the main row.
    const ElementRect r = math->documentRect();
    ElementPoint topLeft;
    window->view()->geometry().documentToWindow({r.x, r.y}, topLeft);
    const QImage& image = *window->backBuffer();
    int ink = 0;
    for (int y = std::max(0, topLeft.y); y < std::min(image.height(), topLeft.y + r.height); ++y)
        for (int x = std::max(0, topLeft.x); x < std::min(image.width(), topLeft.x + r.width); ++x)
            ink += qGray(image.pixel(x, y)) < 160;
    EXPECT_GT(ink, 30) << "the result is drawn at (" << topLeft.x << ", " << topLeft.y << ") " << r.width << " x "
                       << r.height;
    EXPECT_EQ(math->mathLayout().lineCount(), 1) << "one typeset line";
    EXPECT_TRUE(math->mathLayout().valid());

    // Written and loaded again.
    char path[] = "/tmp/kws_typeset_resultXXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    {
        KWorksheetWriter writer;
        ASSERT_TRUE(writer.open(path));
        ASSERT_TRUE(window->document()->writeWorksheet(writer, nullptr, nullptr, true));
    }
    std::unique_ptr<WorksheetDocument> back;
    std::unique_ptr<ElementPosition> mark;
    std::unique_ptr<KViewOptions> options;
    ASSERT_TRUE(loadWorksheet(path, back, mark, options, true));
    ::unlink(path);
    ASSERT_NE(back, nullptr);
    MathElement* loaded = firstMath(back->root());
    ASSERT_NE(loaded, nullptr) << "the output paragraph holds the result";
    EXPECT_EQ(loaded->text(), "x^2+2*x+1");
    auto* loadedParagraph = dynamic_cast<ParagraphElement*>(loaded->parent());
    ASSERT_NE(loadedParagraph, nullptr);
    EXPECT_EQ(loadedParagraph->styleIndex, ParagraphElement::STYLE_KELVO_OUTPUT);
    mark.reset();
    back.reset();
}

}  // namespace

namespace {

// Off-screen pictures of a result: drawn with the view at the picture's origin on the picture's
// device, the window's view put back afterwards, also when the drawing raises.
TEST_F(WorksheetWindowTest, AnOffscreenPictureLeavesTheViewAsItWas) {
    tovu_start();
    reopen(worksheetOf({"x;"}));
    auto* group = dynamic_cast<ExecutionGroup*>(window->document()->root()->firstChild());
    ASSERT_NE(group, nullptr);
    InterfaceSettings* settings = interface_default_block();
    const int savedPretty = settings->prettyprint;
    settings->prettyprint = 3;   // typeset results
    group->output(parse_text("(x+1)^2/(x-1);"), kOutputResult);
    settings->prettyprint = savedPretty;
    window->document()->relayout();
    window->update();
    MathElement* math = firstMath(group);
    ASSERT_NE(math, nullptr);
    ASSERT_EQ(math->mathLayout().lineCount(), 1);
    WindowView* v = window->view();
    v->geometry().setScrollOrigin(3, 5);
    struct State {
        int sx, sy, l, r, t, b;
        OutputDevice* device;
        bool operator==(const State&) const = default;
    };
    auto state = [&] {
        const ViewGeometry& g = v->geometry();
        return State{g.scrollX(),     g.scrollY(),   g.leftMargin(), g.rightMargin(),
                     g.topMargin(),   g.bottomMargin(), v->outputDevice()};
    };
    const State before = state();
    ElementWindow* target = window->elementWindow();
    const ExtentRecord e = math->mathLayout().lineExtent(0);
    const std::uint32_t blue = 0x0000FF;
    State during{};
    std::unique_ptr<HtmlPictureSource> picture = target->drawOffscreen(e.width + 16, e.height, &blue, [&] {
        during = state();
        setDeviceView(math->mathLayout().typesetContext(), v);
        drawLine(math->mathLayout().typesetContext(), 0, 0, 0);
    });
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(during.sx, 0);
    EXPECT_EQ(during.sy, 0);
    EXPECT_EQ(during.l + during.t, 0);
    EXPECT_NE(during.device, before.device);
    EXPECT_TRUE(state() == before);
    EXPECT_EQ(picture->pixelWidth(), e.width + 16);
    EXPECT_EQ(picture->pixelHeight(), e.height);
    int ink = 0;
    for (int y = 0; y < picture->pixelHeight(); ++y)
        for (int x = 0; x < picture->pixelWidth(); ++x) ink += picture->pixelColor(x, y) != 0xFFFFFF;
    EXPECT_GT(ink, 20);

    bool raised = false;
    try {
        ErrorGuard guard;
        target->drawOffscreen(20, 20, nullptr, [] { raiseError(nullptr); });
    } catch (const ErrorJump&) {
        raised = true;
    }
    EXPECT_TRUE(raised);
    EXPECT_TRUE(state() == before);
    // The window paints again.
    v->geometry().setScrollOrigin(0, 0);
    window->invalidate();
    window->update();
    const ElementRect r = math->mathLayout().pieceRect(0);
    ElementPoint topLeft;
    v->geometry().documentToWindow({r.x, r.y}, topLeft);
    const QImage& image = *window->backBuffer();
    int shown = 0;
    for (int y = std::max(0, topLeft.y); y < std::min(image.height(), topLeft.y + r.height); ++y)
        for (int x = std::max(0, topLeft.x); x < std::min(image.width(), topLeft.x + r.width); ++x)
            shown += qGray(image.pixel(x, y)) < 160;
    EXPECT_GT(shown, 20);
}

}  // namespace

// ---- actions over the marked part ------------------------------------------------------------------

namespace {

// Output paragraphs of a group.
int outputCount(Element* group) {
    int n = 0;
    for (int i = 0; i < group->childCount(); ++i)
        if (group->childAt(i)->isOutput()) ++n;
    return n;
}

}  // namespace

// Remove Output "from Selection" clears the marked groups only; "from Worksheet" clears them all.
TEST_F(WorksheetWindowTest, RemoveOutputFromSelectionLeavesUnmarkedGroups) {
    struct Row {
        const char* name;
        bool selectionOnly;
        int firstAfter, secondAfter;
    } rows[] = {
        {"from the selection: only the marked group", true, 0, 1},
        {"from the worksheet: every group", false, 0, 0},
    };
    for (const Row& r : rows) {
        reopen(worksheetOf({"a := 1;", "b := 2;"}));
        Element* root = window->document()->root();
        auto* first = dynamic_cast<ExecutionGroup*>(root->childAt(0));
        auto* second = dynamic_cast<ExecutionGroup*>(root->childAt(1));
        ASSERT_TRUE(first && second) << r.name;
        for (ExecutionGroup* g : {first, second}) {
            auto* output = new ParagraphElement(0, nullptr);
            output->insertChild(new TextElement(-1, "1"), nullptr, kInsertAfter);
            g->appendOutput(output, false);
            ASSERT_EQ(outputCount(g), 1) << r.name;
        }
        root->mark = 2;
        markSubtree(*first, 1);
        EXPECT_TRUE(window->executeAction(EditCommand(EditAction::RemoveOutput, {}, ActionFlag{r.selectionOnly})))
            << r.name;
        EXPECT_EQ(outputCount(first), r.firstAfter) << r.name;
        EXPECT_EQ(outputCount(second), r.secondAfter) << r.name;
    }
}

// Convert (Format > Convert to) turns the marked text of a run into the kind the menu command
// names, and leaves the unmarked text as it was.
TEST_F(WorksheetWindowTest, ConvertTurnsMarkedTextIntoTheChosenKind) {
    tovu_start();   // the math element parses its text
    struct Row {
        const char* name;
        CommandId command;
        int kind;
    } rows[] = {
        {"to Kelvo input", CommandId::ConvertToInput, KIND_INPUT_TEXT},
        {"to a math expression", CommandId::ConvertToMath, KIND_EXPRESSION_EDIT},
    };
    for (const Row& r : rows) {
        auto document = std::make_unique<WorksheetDocument>(nullptr);
        auto* root = new SectionElement();
        auto* paragraph = new ParagraphElement(0, nullptr);
        auto* run = new TextElement(-1, "x^2+1");
        paragraph->insertChild(run, nullptr, kInsertAfter);
        root->insertChild(paragraph, nullptr, kInsertAfter);
        document->setRoot(root);
        reopen(std::move(document));
        root->mark = 2;
        paragraph->mark = 2;
        run->marks().set(0, 5);
        EXPECT_TRUE(window->executeAction(EditCommand(EditAction::Convert, {}, MenuCommand{r.command})))
            << r.name;
        ASSERT_GE(paragraph->childCount(), 1) << r.name;
        Element* made = paragraph->firstChild();
        EXPECT_EQ(made->elementKind(), r.kind) << r.name;
        // The marked text becomes inert typeset math showing it.
        if (auto* math = dynamic_cast<ExpressionEditElement*>(made)) {
            EXPECT_FALSE(math->active());
            EXPECT_STREQ(math->text(), "x^2+1");
            ASSERT_NE(math->expression(), nullptr);
            EXPECT_EQ(print_to_text(math->expression()), "x^2+1");
        }
    }
}

// ---- outputs and the caret -------------------------------------------------------------------------

namespace {

std::string runText(Element* e) {
    auto* run = dynamic_cast<TextElement*>(e);
    return run ? std::string(run->text(), static_cast<std::size_t>(run->textLength())) : std::string("?");
}

}  // namespace

// A group run by Execute (which does not advance as Return does) still leaves the caret in the
// next input when its output ends; typing then goes there, and never into the output.
TEST_F(WorksheetWindowTest, ExecuteLeavesTheCaretInTheNextInputNotInTheOutput) {
    reopen(worksheetOf({"a := 1;", "b := 2;"}));
    Element* root = window->document()->root();
    auto* first = dynamic_cast<ExecutionGroup*>(root->childAt(0));
    auto* second = dynamic_cast<ExecutionGroup*>(root->childAt(1));
    ASSERT_TRUE(first && second);
    first->setAdvanceOnEnd(false);
    auto* output = new ParagraphElement(ParagraphElement::STYLE_KELVO_OUTPUT, nullptr);
    output->insertChild(new TextElement(-1, "1"), nullptr, kInsertAfter);
    first->appendOutput(output, false);
    ASSERT_EQ(outputCount(first), 1);
    first->endOutput();
    ASSERT_NE(input(), nullptr) << "the caret is in an input";
    EXPECT_EQ(input()->parent()->parent(), second) << "the caret is in the next group's input";
    type("x");
    ASSERT_NE(input(), nullptr);
    EXPECT_STREQ(input()->text(), "xb := 2;");
    ASSERT_EQ(output->childCount(), 1);
    EXPECT_EQ(runText(output->firstChild()), "1");
}

// With the caret put into an output (in its text, or after its last element) typed keys change
// nothing there.
TEST_F(WorksheetWindowTest, TypingInAnOutputLeavesTheOutputAsItIs) {
    struct Row {
        const char* name;
        bool onParagraph;
    } rows[] = {
        {"in the output's text", false},
        {"after the output's last element", true},
    };
    for (const Row& r : rows) {
        reopen(worksheetOf({"a := 1;"}));
        Element* root = window->document()->root();
        auto* group = dynamic_cast<ExecutionGroup*>(root->childAt(0));
        ASSERT_NE(group, nullptr) << r.name;
        auto* output = new ParagraphElement(ParagraphElement::STYLE_KELVO_OUTPUT, nullptr);
        output->insertChild(new TextElement(-1, "1"), nullptr, kInsertAfter);
        group->appendOutput(output, false);
        window->relayoutAll();
        if (r.onParagraph) window->caret()->setPosition(output, 1);
        else window->caret()->setPosition(output->firstChild(), 1);
        type("zz");
        ASSERT_EQ(output->childCount(), 1) << r.name;
        EXPECT_EQ(runText(output->firstChild()), "1") << r.name;
        EXPECT_EQ(outputCount(group), 1) << r.name;
    }
}

// Return on a group near the window's bottom whose result is taller than the window: the view
// ends on the result's first line (the start of what the user asked for), not on its end. A
// short result still lets the next input come into view.
TEST_F(WorksheetWindowTest, AResultTallerThanTheWindowShowsItsFirstLine) {
    struct Row {
        const char* name;
        int lines;          // lines of the result
        bool inputShown;    // the next input is in the window afterwards
    } rows[] = {
        {"a result of 60 lines", 60, false},
        {"a result of 2 lines", 2, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<const char*> texts(30, "a := 1;");
        reopen(worksheetOf(texts));
        window->relayoutAll();
        Element* root = window->document()->root();
        auto* group = dynamic_cast<ExecutionGroup*>(root->childAt(12));
        auto* next = dynamic_cast<ExecutionGroup*>(root->childAt(13));
        ASSERT_TRUE(group && next);
        // The group's input on the window's last row, the caret in it.
        InputTextElement* in = worksheet_window_test::firstInput(group);
        window->caret()->setPosition(in, 0);
        window->caret()->invalidate();
        window->scrollTo(ElementPoint{0, window->caret()->rectangle().bottom()}, true);
        std::string text;
        for (int i = 1; i <= r.lines; ++i) text += "line " + std::to_string(i) + (i < r.lines ? "\n" : "");
        auto* output = new ParagraphElement(ParagraphElement::STYLE_KELVO_OUTPUT, nullptr);
        auto* run = new TextElement(-1, text.c_str());
        output->insertChild(run, nullptr, kInsertAfter);
        // What Return, the kernel's reply and the queue do: computing starts, the output begins,
        // the result is appended (the caret follows it), the output ends, the caret goes on to
        // the next input and the queue, empty, ends the computing state.
        group->setAdvanceOnEnd(true);
        window->document()->setComputing(true);
        group->beginOutput();
        group->appendOutput(output, true);
        group->endOutput();
        window->document()->setComputing(false);
        window->relayoutAll();
        ASSERT_EQ(input(), worksheet_window_test::firstInput(next));
        const int height = window->canvasSize().height;
        // The result's first line, in window rows.
        window->caret()->setPosition(run, 0);
        window->caret()->invalidate();
        const ElementRect first = window->caret()->rectangle();
        ElementPoint at;
        window->view()->geometry().documentToWindowXY(first.x, first.y, at);
        EXPECT_GE(at.y, 0) << "the result's first line is above the window";
        EXPECT_LE(at.y + first.height, height) << "the result's first line is below the window";
        window->caret()->setPosition(worksheet_window_test::firstInput(next), 0);
        window->caret()->invalidate();
        const ElementRect caret = window->caret()->rectangle();
        window->view()->geometry().documentToWindowXY(caret.x, caret.y, at);
        EXPECT_EQ(at.y >= 0 && at.y + caret.height <= height, r.inputShown) << "next input at row " << at.y;
    }
}

// A root section that notes the view width of every full layout of the worksheet (the root and
// its first group marked for layout, as a relayout of the whole view marks every element).
class WidthNotingSection : public SectionElement {
public:
    explicit WidthNotingSection(std::vector<int>* widths) : widths_(widths) {}
    void layout(ElementExtent& area) override {
        const Element* first = childAt(0);
        if ((flags & ELEMENT_NEEDS_LAYOUT) && first && (first->flags & ELEMENT_NEEDS_LAYOUT) &&
            activeViewOf(*this))
            widths_->push_back(activeViewOf(*this)->geometry().availableWidth());
        SectionElement::layout(area);
    }

private:
    std::vector<int>* widths_;
};

// A window given its size before it opens lays its worksheet out once, at that width (not first
// one word to a line before it has a size, then again when it opens); what changes the layout
// between the size and the open, and a later resize, lay it out again.
TEST_F(WorksheetWindowTest, AWindowSizedBeforeItOpensLaysItsWorksheetOutOnceAtItsWidth) {
    struct Row {
        const char* name;
        bool zoomBeforeOpen;   // the file's zoom comes between the size and the open
        int resizeAfterOpen;   // a new width after the open (0: none)
        std::size_t layouts;
    } rows[] = {
        {"sized, then opened", false, 0, 1},
        {"sized, zoomed, then opened", true, 0, 2},
        {"opened, then made wider", false, 600, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<int> widths;
        auto document = std::make_unique<WorksheetDocument>(nullptr, nullptr, &host_);
        auto* root = new WidthNotingSection(&widths);
        for (const char* t : {"a := 1;", "a word or two of input that may wrap;", "b := 2;"})
            root->insertChild(worksheet_window_test::groupWith(t), nullptr, kInsertAfter);
        document->setRoot(root);
        delete adaptor.window;
        window = new KWorksheetWindow(&adaptor, std::move(document), nullptr);
        adaptor.window = window;
        window->setSizePixel(Size(400, 300));
        if (r.zoomBeforeOpen) {
            KViewOptions options;
            options.showSectionRanges = options.showGroupRanges = options.showInvisibles = 0;
            options.zoomCommand = itemOf(CommandId::ZoomLast);   // 400 %
            window->viewSettings().setViewOptions(&options);
        }
        window->open(nullptr);
        if (r.resizeAfterOpen) window->setSizePixel(Size(r.resizeAfterOpen, 300));
        EXPECT_EQ(widths.size(), r.layouts) << ::testing::PrintToString(widths);
        for (int w : widths) EXPECT_GT(w, 100) << "a layout before the window had its size";
        ASSERT_FALSE(widths.empty());
        EXPECT_EQ(widths.back(), window->view()->geometry().availableWidth());
        EXPECT_EQ(window->document()->root()->childCount(), 3);
    }
}

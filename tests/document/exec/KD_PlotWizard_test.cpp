// The plot wizard through a test region class that supplies the nine region operations: the
// command texts, the argument text's curves and options, building the plot structure with its
// errors, the exchange driven reply by reply over a worksheet on the scripted kernel, and the
// whole round trip with the real kernel (in process and behind kernsrv).

#include "document/elements/plot/KD_PlotWizard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "document/elements/math/MathElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/WorksheetFragment.h"
#include "document/exec/ReplyStreams.h"
#include "document/exec/WorksheetDocument.h"
#include "document/tree/ContainerElement.h"
#include "kernel_link/KKernelSession.h"
#include "plot/plot_types.h"
#include "tests/support/build_paths.h"
#include "tovu/errors.h"
#include "tovu/parse_driver.h"
#include "util/messages.h"
#include "tests/document/WorksheetTestHost.h"

namespace {

// Filled by the message hook and by wizardHost, and shared by all tests of the file. SetUp()
// empties the three lists; tests that loop over rows clear them again where they check one row's
// messages.
std::vector<std::string> shown;     // showMessage texts
std::vector<std::string> status;    // status line texts
std::vector<bool> busy;             // busy indicator changes

// The program's side: records the busy indicator and the status line.
struct WizardHost : DocumentHost {
    void showBusy(bool on, const char*) override { busy.push_back(on); }
    void setStatusMessage(const char* text) override { status.emplace_back(text); }
} wizardHost;

// Stands in for a plot region: it keeps the plot expression and the record pointer that the wizard
// hands over, and counts or records the calls. A test can therefore play the kernel by calling
// beginOutput(), output() and endOutput() itself, or set runForReal and let a document run the
// commands.
class TestRegion : public KD_PlotWizard {
public:
    TestRegion(const char* argumentText, int dimension) : KD_PlotWizard(KString(argumentText)), dimension_(dimension) {}
    TestRegion(const DagWord* plot, WorksheetDocument* document, int dimension)
        : KD_PlotWizard(plot, document ? document->plotSession() : nullptr), dimension_(dimension) {}
    // Without a document the test's host stands in for the program.
    DocumentHost* host() override { return session ? KD_PlotWizard::host() : &wizardHost; }

    const DagWord* plotExpression() override { return plot_.expression(); }
    void setPlotExpression(const DagWord* plot) override { plot_.assign(plot); }
    PlotRecord* plotRecord() override { return record; }
    // Counts before building and ignores the result, so rebuilds tells how often the wizard asked
    // for a new plot, not how often one was made. Tests that call buildPlot() directly leave the
    // count at 0.
    void rebuildPlot(const DagWord* plot) override {
        ++rebuilds;
        buildPlot(plot, dimension_);
    }
    void setPlotRecord(PlotRecord* plot) override { record = plot; }
    Element* createRegion(const KString&, const DagWord*) override { return nullptr; }
    KD_PlotWizard* wizardOf(Element*) override { return nullptr; }
    void refreshColorMenu() override { ++colorMenuRefreshes; }
    int dimension() const override { return dimension_; }
    // Records the commands instead of running them, unless it is to run them for real.
    bool executeCommand(const KString& text) override {
        // Recorded before it runs, so the text is kept even if running fails. Returning true
        // without running makes the wizard believe the command is on its way, and it stays in
        // flight until the test delivers a reply.
        sent.emplace_back(text.text());
        return runForReal ? KD_PlotWizard::executeCommand(text) : true;
    }

    std::vector<std::string> sent;
    bool runForReal = false;
    PlotRecord* record = nullptr;
    int rebuilds = 0;
    int colorMenuRefreshes = 0;

private:
    KAlgeb plot_;
    int dimension_;
};

// The argument sequence of a PLOT or PLOT3D call written as text.
Dag plotArgs(const char* call) {
    // Gives null when the text doesn't parse or is not a function call, so a caller never passes
    // some other kind of expression on as plot arguments.
    Dag d = parse_text(call);
    return d && dag_type(d) == DAG_FUNCTION ? dag_op(d, 2) : nullptr;
}

// Redirects error boxes into the list shown, where a test can compare their texts. The hooks are
// global, so TearDown() removes them again.
class WizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        shown.clear();
        status.clear();
        busy.clear();
        MessageGuiHooks hooks;
        hooks.errorBox = [](void*, int, const char* text) { shown.emplace_back(text); };
        hooks.isRunning = [] { return true; };
        messages_set_gui_hooks(hooks);
    }
    void TearDown() override {
        messages_clear_gui_hooks();
    }
};

// ---- command texts ---------------------------------------------------------------------------

TEST_F(WizardTest, CommandTextsByteForByte) {
    // A curve number above 0 goes in front of the option, with its padding expected literally;
    // curve 0 means the whole plot and writes no number. The ", " between option and arguments
    // appears only if the arguments contain "[" or "=", so "sin(x)" follows "axes=BOXED" directly.
    struct Row {
        const char* name;
        const char* arguments;
        int dimension;
        int curve;          // -1: a plain command, not an edit
        const char* option;
        const char* command;
        const char* expected;
    } rows[] = {
        {"edit of the whole plot", "sin(x), x = 0 .. 1", 2, 0, "axes=BOXED", "EDITSMARTPLOT",
         "EDITSMARTPLOT(axes=BOXED, sin(x), x = 0 .. 1);"},
        {"edit of curve 2", "[sin(x), x = 0 .. 1], [cos(x), x = 0 .. 1]", 2, 2, "style=LINE", "EDITSMARTPLOT",
         "EDITSMARTPLOT(         2,style=LINE, [sin(x), x = 0 .. 1], [cos(x), x = 0 .. 1]);"},
        {"no separator without [ or =", "sin(x)", 2, 0, "axes=BOXED", "EDITSMARTPLOT", "EDITSMARTPLOT(axes=BOXEDsin(x));"},
        {"3-D plot", "[x*y, x = 0 .. 1, y = 0 .. 1]", 3, -1, "", "SMARTPLOT3D", "SMARTPLOT3D([x*y, x = 0 .. 1, y = 0 .. 1]);"},
        {"appended plots", "[ [a], [b] ], 2, [c]", 2, -1, "", "APPENDPLOTS", "APPENDPLOTS([ [a], [b] ], 2, [c]);"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TestRegion w(r.arguments, r.dimension);
        const KString text = r.curve < 0 ? w.commandText(r.command) : w.editText(r.command, r.curve, KString(r.option));
        EXPECT_STREQ(text.text(), r.expected);
    }
}

// The three forms of the appended text and the command each sends.
TEST_F(WizardTest, AppendedPlotTexts) {
    // Only the bracketed groups of the other plots are taken: the "axes = BOXED" of the first is
    // left out, and a plot without brackets, "c", contributes nothing.
    TestRegion a("[a, x = 0 .. 1], axes = BOXED", 2);
    TestRegion b("[b, x = 0 .. 1]", 2);
    TestRegion none("c", 2);
    TestRegion target("[sin(x), x = 0 .. 1]", 2);
    ASSERT_TRUE(target.appendPlotsText(std::vector<KD_PlotWizard*>{&a, &none, &b}));
    EXPECT_EQ(target.sent, (std::vector<std::string>{
                               "APPENDPLOTS([ [a, x = 0 .. 1], [b, x = 0 .. 1] ], 2, [sin(x), x = 0 .. 1]);"}));
    // With no group to append the call reports false and sends no command, rather than one with an
    // empty list.
    TestRegion lonely("[sin(x)]", 2);
    EXPECT_FALSE(lonely.appendPlotsText(std::vector<KD_PlotWizard*>{&none}));
    EXPECT_TRUE(lonely.sent.empty());

    // A null expected text means the command is refused. Several expressions are sent as one
    // bracketed list with APPENDPLOTS, a single one bare with APPENDPLOT; the number after them is
    // the region's dimension.
    struct Row {
        const char* name;
        std::vector<const char*> expressions;
        const char* arguments;
        int dimension;
        bool fromFragment;
        const char* expected;
    } rows[] = {
        {"two expressions", {"x^2", "y"}, "[sin(x), x = 0 .. 1]", 2, false, "APPENDPLOTS([ x^2, y ], 2, [sin(x), x = 0 .. 1]);"},
        {"one expression without brackets", {"x^2"}, "[sin(x), x = 0 .. 1]", 3, false,
         "APPENDPLOT(x^2, 3, [sin(x), x = 0 .. 1]);"},
        // The dimension joined to plain arguments is no statement the kernel can read.
        {"plain arguments", {"x^2"}, "sin(x)", 2, false, nullptr},
        {"row 0 of a fragment", {"a", "b"}, "[c]", 2, true, "APPENDPLOTS([ a, b ], 2, [c]);"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<Element*> row;
        // The parser reads statements, so each expression needs the closing ";".
        for (const char* e : r.expressions) row.push_back(new MathElement(parse_text((std::string(e) + ";").c_str()), 20));
        TestRegion w(r.arguments, r.dimension);
        // The two ways differ in ownership: in the fragment the elements become children of the
        // paragraph and are not deleted here, while a plain row stays the caller's and is freed in
        // the other branch.
        if (r.fromFragment) {
            WorksheetFragment fragment;
            fragment.appendRow();
            // The math stands inside a paragraph of the row: the walk finds it.
            auto* paragraph = new ParagraphElement(0, nullptr);
            for (Element* e : row) paragraph->insertChild(e, nullptr, kInsertAfter);
            fragment.appendToLastRow(paragraph);
            EXPECT_TRUE(w.appendPlotsText(fragment));
        } else {
            EXPECT_EQ(w.appendPlotsText(row), r.expected != nullptr);
            for (Element* e : row) delete e;
        }
        EXPECT_EQ(w.sent, r.expected ? std::vector<std::string>{r.expected} : std::vector<std::string>{});
        // A refused command must also leave the argument text as it was.
        if (!r.expected) {
            EXPECT_STREQ(w.arguments.text(), r.arguments);
        }
    }
}

// ---- the argument text -----------------------------------------------------------------------

TEST_F(WizardTest, CurvesOfTheArgumentText) {
    // Curves are the bracket groups at the front of the text. Counting stops at the first option,
    // so the brackets of "view = [0 .. 1, 0 .. 1]" are no curve, and it stops at a group that
    // never closes. The curve's text ends at the first comma outside inner brackets, which keeps
    // "f([a])" whole; a number past the last curve gives an empty text.
    struct Row {
        const char* name;
        const char* arguments;
        int count;
        const char* text2;      // curveText(2)
        const char* group1;     // curveGroup(1)
    } rows[] = {
        {"none", "sin(x), x = 0 .. 1", 0, "", ""},
        {"two and options", "[sin(x), x = 0 .. 1], [cos(x), color = red], axes = BOXED", 2, "cos(x)", "[sin(x), x = 0 .. 1]"},
        {"nested brackets", "[[1,2], style = LINE], [f([a]), x = 0 .. 1]", 2, "f([a])", "[[1,2], style = LINE]"},
        {"options before a later bracket", "[a], view = [0 .. 1, 0 .. 1]", 1, "", "[a]"},
        {"expression alone", "[a], [b]", 2, "b", "[a]"},
        {"unmatched first", "[sin(x), x = 0 .. 1", 0, "", ""},
        {"unmatched second", "[a], [b, x = 0", 1, "", "[a]"},
        {"stray closing", "]], [a]", 1, "", "[a]"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TestRegion w(r.arguments, 2);
        EXPECT_EQ(w.curveCount(), r.count);
        EXPECT_STREQ(w.curveText(2).text(), r.text2);
        EXPECT_STREQ(w.curveGroup(1).text(), r.group1);
        // Nothing outside a curve is touched by a removal of a curve that is not there.
        w.removeCurve(r.count + 1);
        EXPECT_STREQ(w.arguments.text(), r.arguments);
    }
}

// Exactly one comma goes with a group. Removing 1 from "[a], [b], axes = BOXED" takes "[a]," and
// leaves the blank; removing 2 takes "[b],", which leaves two blanks. At the end of the text no
// comma follows, so the one before goes: "[a], [b]" becomes "[a]". An unmatched bracket leaves the
// text unchanged.
TEST_F(WizardTest, RemovingCurves) {
    struct Row {
        const char* name;
        const char* arguments;
        int n;
        const char* expected;
    } rows[] = {
        {"first of two", "[a], [b], axes = BOXED", 1, " [b], axes = BOXED"},
        {"last group before options", "[a], [b], axes = BOXED", 2, "[a],  axes = BOXED"},
        {"last group at the end", "[a], [b]", 2, "[a]"},
        {"only group, no commas", "[sin(x)]", 1, ""},
        {"unmatched", "[a, [b]", 1, "[a, [b]"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TestRegion w(r.arguments, 2);
        w.removeCurve(r.n);
        EXPECT_STREQ(w.arguments.text(), r.expected);
    }
}

// The field curve decides where the search looks: a positive number means inside that group only,
// while 0 and -1 mean the options of the whole plot, behind the last "]" if there are groups. The
// item found includes the comma before it, so cutting it out leaves a well-formed list.
TEST_F(WizardTest, FindingAndRemovingOptions) {
    struct Row {
        const char* name;
        const char* arguments;
        int curve;
        const char* option;
        const char* item;        // the item found, "" for none
        const char* removed;     // the arguments after removeOption
    } rows[] = {
        {"case ignored", "[sin(x), STYLE = LINE, linestyle = 1]", 1, "style", ", STYLE = LINE", "[sin(x), linestyle = 1]"},
        {"not a longer name", "[sin(x), linestyle = 1]", 1, "style", "", "[sin(x), linestyle = 1]"},
        {"curve option only in its group", "[a, color = red], [b], axes = BOXED", 2, "color", "", "[a, color = red], [b], axes = BOXED"},
        {"whole-plot option after the last ]", "[a, axes = FRAME], [b], axes = BOXED", 0, "axes", ", axes = BOXED",
         "[a, axes = FRAME], [b]"},
        {"whole-plot option without groups", "sin(x), x = 0 .. 1, axes = BOXED", 0, "axes", ", axes = BOXED", "sin(x), x = 0 .. 1"},
        {"empty text", "", 0, "axes", "", ""},
        {"curve beyond the groups", "[a, color = red]", 3, "color", "", "[a, color = red]"},
        {"unmatched group", "[a, color = red", 1, "color", "", "[a, color = red"},
        {"deleted curve searches the whole plot", "[a], color = blue", -1, "color", ", color = blue", "[a]"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TestRegion w(r.arguments, 2);
        w.curve = r.curve;
        // Both positions are inclusive: last must be smaller than the length, and substring(first,
        // last) gives the item with its last character.
        int first = -1, last = -1;
        const bool found = w.findOption(r.option, first, last);
        EXPECT_EQ(found, *r.item != 0);
        if (found) {
            ASSERT_GE(first, 0);
            ASSERT_LT(last, w.arguments.length());
            EXPECT_STREQ(w.arguments.substring(first, last).text(), r.item);
        }
        // Repeats the search by itself. In the rows where nothing is found the arguments must come
        // out unchanged.
        w.removeOption(r.option);
        EXPECT_STREQ(w.arguments.text(), r.removed);
    }
}

// The name is compared without regard to case, so "RED" and "red" give the same number. An unknown
// name, a group without a colour and curve 0 all give 21025.
TEST_F(WizardTest, CurveColoursAndSelection) {
    struct Row {
        const char* arguments;
        int curve;
        int expected;
    } rows[] = {
        {"[a, color = red]", 1, 21017},  {"[a, color = RED]", 1, 21017},      {"[a, color = aquamarine]", 1, 21001},
        {"[a, color = yellow]", 1, 21024}, {"[a, color = puce]", 1, 21025},   {"[a, style = LINE]", 1, 21025},
        {"[a, color = red]", 0, 21025},  {"[a], [b, color = navy]", 2, 21013},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.arguments) + " curve " + std::to_string(r.curve));
        TestRegion w(r.arguments, 2);
        w.curve = r.curve;
        EXPECT_EQ(w.curveColor(), r.expected);
    }
    // Each group needs a colour of its own: the "color = blue" behind the last group does not
    // count for "[b]". A text without curves gives false instead of being true for lack of a
    // counterexample.
    EXPECT_TRUE(TestRegion("[a, color = red], [b, COLOR = blue]", 2).allCurvesColored());
    EXPECT_FALSE(TestRegion("[a, color = red], [b], color = blue", 2).allCurvesColored());
    EXPECT_FALSE(TestRegion("", 2).allCurvesColored());

    // Selecting a curve puts its expression in the status line. Number 3 lies past the two groups
    // and 0 stands for the whole plot, so both clear the line with an empty text.
    TestRegion w("[sin(x), x = 0 .. 1], [cos(x)]", 2);
    w.selectCurve(2);
    w.selectCurve(3);
    w.selectCurve(0);
    EXPECT_EQ(status, (std::vector<std::string>{"cos(x)", "", ""}));
    EXPECT_EQ(w.curve, 0);
}

// ---- building the plot -----------------------------------------------------------------------

TEST_F(WizardTest, BuildingThePlotAndItsErrors) {
    const std::string longName(1000, 'q');
    // The range rows sit at the limit of a float, about 3.4028e38. In the y row both ends fit, but
    // their distance, 2e38 - (-2e38) = 4e38, does not, so the span is tested and not only the
    // values.
    struct Row {
        const char* name;
        std::string call;
        int dimension;
        const char* arguments;
        std::string message;   // empty: built
    } rows[] = {
        {"built", "PLOT(CURVES([[0,0],[1,1]]), CURVES([[0,1],[1,0]]));", 2, "[a], [b]", ""},
        {"more curves than objects", "PLOT(CURVES([[0,0],[1,1]]), CURVES([[0,1],[1,0]]));", 2, "[a], [b], [c]",
         "Error, could not plot expression"},
        {"x range", "PLOT(CURVES([[0,0],[3.4028235e38,1]]));", 2, "[a]", "Error, X range is too large for this product"},
        {"y range", "PLOT(CURVES([[0,-2e38],[1,2e38]]));", 2, "[a]", "Error, Y range is too large for this product"},
        {"z range", "PLOT3D(POINTS([0,0,0],[1,1,3.5e38]));", 3, "[a]", "Error, Z range is too large for this product"},
        {"unreadable structure", "PLOT(" + longName + "(1));", 2, "[a]", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        shown.clear();
        TestRegion w("[old]", r.dimension);
        // A first successful build gives the region something to lose. It also stores "[old]" in
        // savedArguments, the text a failed build must return to.
        ASSERT_TRUE(w.buildPlot(plotArgs("PLOT(CURVES([[0,0],[1,1]]));"), 2));
        PlotRecord* old = w.record;
        StorageArea* oldArea = w.plotStorage;
        EXPECT_STREQ(w.savedArguments.text(), "[old]");
        w.arguments.assign(r.arguments);
        // Building handles errors through a stack of handlers. The depth must be the same
        // afterwards on success and on failure, or a later error would reach a handler whose
        // function has already returned.
        const int depth = error_handler_depth();
        const bool built = w.buildPlot(plotArgs(r.call.c_str()), r.dimension);
        EXPECT_EQ(error_handler_depth(), depth);
        // The row is recognised by its name because an empty message does not tell it apart: the
        // unreadable structure has one too, as its text is checked by length only.
        if (std::string(r.name) == "built") {
            EXPECT_TRUE(built);
            EXPECT_NE(w.record, old);
            EXPECT_STREQ(w.savedArguments.text(), r.arguments);
            EXPECT_TRUE(shown.empty());
            continue;
        }
        EXPECT_FALSE(built);
        // The region keeps its plot, its storage and the arguments it was built from.
        EXPECT_EQ(w.record, old);
        EXPECT_EQ(w.plotStorage, oldArea);
        EXPECT_STREQ(w.arguments.text(), "[old]");
        ASSERT_EQ(shown.size(), 1u);
        if (!r.message.empty()) {
            EXPECT_EQ(shown[0], r.message);
        }
        else EXPECT_EQ(shown[0].size(), 256u) << shown[0];   // the reader names the 1000-letter call
    }
}

// ---- the exchange, reply by reply ------------------------------------------------------------

const char* kPlotCall = "PLOT(CURVES([[0,0],[1,1]]));";

// Plays the kernel through a complete edit. The first reply carries new arguments and makes the
// wizard ask for the plot, the second carries the plot itself; between the two the wizard must
// stay busy, or another command could slip in and work on half-updated state.
TEST_F(WizardTest, AnEditsResultAsksForThePlotAndItsReplyRebuildsIt) {
    TestRegion w("[sin(x), x = 0 .. 1]", 2);
    ASSERT_TRUE(w.sendEdit("EDITSMARTPLOT", 0, KString("style=POINT")));
    EXPECT_EQ(w.colorMenuRefreshes, 1);
    // One command at a time.
    EXPECT_TRUE(w.inFlight());
    EXPECT_FALSE(w.sendEdit("EDITSMARTPLOT", 0, KString("axes=BOXED")));
    EXPECT_FALSE(w.sendCommand("SMARTPLOT2D"));
    // The two refused commands must not have reached executeCommand() at all.
    ASSERT_EQ(w.sent.size(), 1u);
    EXPECT_EQ(w.sent[0], "EDITSMARTPLOT(style=POINT, [sin(x), x = 0 .. 1]);");

    w.beginOutput();
    w.output(parse_text("[sin(x), x = 0 .. 1, style = POINT];"), kOutputResult);
    w.endOutput();
    ASSERT_EQ(w.sent.size(), 2u);
    // Compared with the region's own arguments and not with a fixed text, because they now hold
    // the kernel's reply as printed, whose blanks are the printer's choice.
    EXPECT_EQ(w.sent[1], std::string("SMARTPLOT2D(") + w.arguments.text() + ");");
    EXPECT_NE(std::string(w.arguments.text()).find("style = POINT"), std::string::npos) << w.arguments.text();
    EXPECT_TRUE(w.inFlight());

    w.beginOutput();
    w.output(plotArgs(kPlotCall), kOutputPlot);
    w.endOutput();
    EXPECT_EQ(w.rebuilds, 1);
    EXPECT_NE(w.record, nullptr);
    // A successful rebuild makes the new arguments the ones to return to. The received expression
    // is let go and the last kind reset, so nothing of this exchange can leak into the next.
    EXPECT_STREQ(w.savedArguments.text(), w.arguments.text());
    EXPECT_EQ(w.receivedPlot.expression(), nullptr);
    EXPECT_FALSE(w.inFlight());
    EXPECT_EQ(w.lastKind, KD_PlotWizard::kNoKind);
    // Checked first because back() on an empty vector is undefined.
    ASSERT_FALSE(busy.empty());
    EXPECT_FALSE(busy.back());
    EXPECT_TRUE(shown.empty());
}

// Replies that end a command without a plot: the arguments come back as they were when the
// plot was last built, and the wizard takes commands again.
TEST_F(WizardTest, ErrorsWarningsAndInterruptsRestoreTheArguments) {
    struct Row {
        const char* name;
        int kind;            // the reply, or -1 for an interrupt (reset)
        const char* reply;
        const char* message;
    } rows[] = {
        {"error", kOutputError, "`Error, bad option`;", "Error, bad option"},
        {"warning", kOutputWarning, "careful;", "careful"},
        {"diagnostic only", kOutputDiagnostic, "note;", nullptr},
        {"interrupted", -1, nullptr, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        shown.clear();
        busy.clear();
        TestRegion w("[sin(x), x = 0 .. 1]", 2);
        // Stores the original arguments in savedArguments; without this build there would be
        // nothing for a failed command to restore.
        ASSERT_TRUE(w.buildPlot(plotArgs(kPlotCall), 2));
        w.removeOption("x");   // a local edit that the failed command must undo
        ASSERT_TRUE(w.sendEdit("EDITSMARTPLOT", 0, KString("axes=BOXED")));
        w.beginOutput();
        if (r.kind >= 0) {
            w.output(parse_text(r.reply), r.kind);
            w.endOutput();
        } else {
            // An interrupt arrives as resetOutput() in the middle of the reply, with no
            // endOutput() after it, so the cleanup can't be left to endOutput() alone.
            w.resetOutput();
        }
        EXPECT_STREQ(w.arguments.text(), "[sin(x), x = 0 .. 1]");
        EXPECT_FALSE(w.inFlight());
        // The first plot was built by calling buildPlot() directly and is not counted, so 0 shows
        // that none of these replies started a rebuild.
        EXPECT_EQ(w.rebuilds, 0);
        EXPECT_EQ(shown, r.message ? std::vector<std::string>{r.message} : std::vector<std::string>{});
        ASSERT_FALSE(busy.empty());
        EXPECT_FALSE(busy.back());
        // Accepting the next edit is the real proof that the wizard is free again.
        EXPECT_TRUE(w.sendEdit("EDITSMARTPLOT", 0, KString("axes=BOXED")));
    }
}

// An argument text that would close the call and add statements of its own sends nothing.
TEST_F(WizardTest, ArgumentTextsThatAddStatementsAreNotSent) {
    // Put between "SMARTPLOT2D(" and ");" the first text would read "SMARTPLOT2D(sin(x)); restart;
    // f(1);", three complete statements instead of one call. The others do the same with ":" as
    // the terminator, with a string, or with a comment ended by a newline.
    const char* crafted[] = {
        "sin(x)); restart; f(1",
        "[sin(x), x = 0 .. 1]); system(\"rm x\"); SMARTPLOT2D([1]",
        "sin(x)): quit; (1",
        "sin(x)); # comment\nrestart; (1",
        "sin(x)",   // harmless, but the edit's procedure name is checked too
    };
    for (const char* text : crafted) {
        SCOPED_TRACE(text);
        TestRegion w(text, 2);
        const bool harmless = std::string(text) == "sin(x)";
        EXPECT_EQ(w.sendCommand("SMARTPLOT2D"), harmless);
        EXPECT_EQ(w.sendEdit("EDITSMARTPLOT", 2, KString("style=LINE")), false);   // one in flight, or refused
        // A refusal must leave neither a recorded command nor a wizard that waits for a reply.
        EXPECT_EQ(w.sent.size(), harmless ? 1u : 0u);
        EXPECT_EQ(w.inFlight(), harmless);
    }
}

// ---- over a worksheet and a kernel -----------------------------------------------------------

class TestRoot : public ContainerElement {
public:
    Element* cloneElement() const override { return new TestRoot; }
    int elementKind() const override { return KIND_SECTION; }
};

enum class Link { Script, Real, RealServer };

// Adds a document with a kernel to the wizard's tests. The reply streams are registered before any
// document exists and freed only after the document and its evaluators are gone.
class WizardKernelTest : public WizardTest {
protected:
    void SetUp() override {
        WizardTest::SetUp();
        registerReplyStreams();
        worksheetHost_.worksheets.lowMemoryCheck = [] { return false; };
    }
    void TearDown() override {
        // The document goes first, while the evaluators still exist. Their list is then copied and
        // emptied before the deletes, so the host no longer lists an evaluator that is being
        // destroyed.
        doc.reset();
        std::vector<QuietEvaluator*> left = worksheetHost_.worksheets.evaluators;
        worksheetHost_.worksheets.evaluators.clear();
        for (QuietEvaluator* e : left) delete e;
        freeReplyStreams();
        ::unsetenv("KELVO_KERNEL");
        WizardTest::TearDown();
    }
    // False when this build has no such kernel.
    bool open(Link link) {
        WorksheetHost& host = worksheetHost_.worksheets;
        host.kernelMode = 1;
        if (link == Link::RealServer) {
#if defined(KL_HAVE_KERNSRV) && defined(KL_HAVE_REAL_KERNEL)
            // The server needs two paths: its own program, and the kernel library, which is passed
            // in the environment. TearDown() removes the variable so that later tests don't
            // inherit it.
            host.linkKind = kLinkServer;
            host.serverCommand = build_paths::target_file("kernsrv");
            ::setenv("KELVO_KERNEL", build_paths::target_file("platform_kernel"), 1);
#else
            return false;
#endif
        } else if (link == Link::Real) {
#ifdef KL_HAVE_REAL_KERNEL
            host.linkKind = kLinkInProcess;
            host.kernelLibrary = build_paths::target_file("platform_kernel");
#else
            return false;
#endif
        } else {
            host.linkKind = kLinkInProcess;
            host.kernelLibrary = build_paths::target_file("kl_script_kernel");
        }
        // The kernel options come from the test's host, the services from the wizard's.
        doc = std::make_unique<WorksheetDocument>(nullptr, new TestRoot, &worksheetHost_);
        // Makes a wizard with a session reach wizardHost too, so the busy and status lists are
        // filled here as in the tests without a document.
        doc->setHost(&wizardHost);
        return true;
    }
    WorksheetTestHost worksheetHost_;
    std::unique_ptr<WorksheetDocument> doc;
};

TEST_F(WizardKernelTest, AReadlineDuringACommandIsAnsweredAtOnce) {
    ASSERT_TRUE(open(Link::Script));
    TestRegion w("[a]", 2);
    // The session ties the wizard to the document; without it host() would fall back to the test's
    // host and there would be no document to answer.
    w.session = doc->plotSession();
    // Set by hand in place of a kernel that waits for a line. The answer must clear it, or the
    // document would go on waiting.
    doc->waitingForReadline = true;
    EXPECT_TRUE(w.newTextInputRegion());
    EXPECT_STREQ(doc->readlineAnswer.text(), "KD_PlotWizard::readLine() not implemented");
    EXPECT_FALSE(doc->waitingForReadline);
}

// A wizard that goes while its command waits in the queue (or runs) leaves the queue sound:
// the replies are dropped (AddressSanitizer would see a sink used after it was freed).
TEST_F(WizardKernelTest, AWizardDestroyedWithItsCommandQueuedLeavesTheQueueSound) {
    ASSERT_TRUE(open(Link::Script));
    for (const bool started : {false, true}) {
        SCOPED_TRACE(started ? "running" : "queued");
        auto w = std::make_unique<TestRegion>("[sin(x), x = 0 .. 1]", 2);
        w->session = doc->plotSession();
        // The command must really enter the document's queue with the wizard as its receiver; a
        // command that is only recorded would leave nothing behind to go wrong.
        w->runForReal = true;
        ASSERT_TRUE(w->sendCommand("SMARTPLOT2D"));
        // One poll takes the command from waiting to running. Without it the wizard is destroyed
        // while its command is still queued.
        if (started) doc->pollExecution(false);
        EXPECT_FALSE(doc->queueIsEmpty());
        w.reset();
        // The destructor has to switch the busy indicator off, since the replies that would
        // normally do it are dropped.
        ASSERT_FALSE(busy.empty());
        EXPECT_FALSE(busy.back());
        // Drains the queue after the wizard is gone; a reply still sent to it would touch freed
        // memory here.
        doc->runExecutionToEnd();
        EXPECT_TRUE(doc->queueIsEmpty());
    }
}

// The style of the plot's curves: the objects' own and the plot's.
std::vector<int> stylesOf(const PlotRecord* plot) {
    std::vector<int> styles;
    if (!plot) return styles;
    // The plot's own style always comes first, followed by one entry per object, so two plots can
    // be compared as whole lists wherever an edit has put the new style. No plot gives an empty
    // list.
    styles.push_back(plot->objectOptions.style);
    if (plot->first)
        for (const PlotObject* o = plot->first->first; o; o = o->next) styles.push_back(o->options.style);
    return styles;
}

// The region made from the kernel's smart plot reply holds its argument text; an edit of the
// style comes back as a new argument text and a rebuilt plot whose style differs.
TEST_F(WizardKernelTest, ARoundTripWithTheRealKernel) {
    for (const Link link : {Link::Real, Link::RealServer}) {
        SCOPED_TRACE(link == Link::Real ? "in process" : "kernsrv");
        // A kernel this build doesn't have is skipped and not counted as a failure.
        if (!open(link)) continue;
        // Receives the output of the typed command and turns the smart plot reply into a region
        // bound to the document's session, much as a worksheet would. Other kinds of output are
        // accepted and ignored.
        struct Catch : OutputSink {
            void resetOutput() override {}
            bool output(Dag dag, int kind) override {
                if (kind == kOutputSmartPlot2D) region = std::make_unique<TestRegion>(dag, document, 2);
                return true;
            }
            bool newTextInputRegion() override { return false; }
            WorksheetDocument* document = nullptr;
            std::unique_ptr<TestRegion> region;
        } sink;
        sink.document = doc.get();
        ASSERT_TRUE(doc->executeInput(&sink, KString("smartplot(sin(x));")));
        doc->runExecutionToEnd();
        ASSERT_NE(sink.region, nullptr);
        TestRegion& w = *sink.region;
        // The command named no range; the kernel's reply supplies "x = -10 .. 10".
        EXPECT_STREQ(w.arguments.text(), "[sin(x), x = -10 .. 10]");
        w.runForReal = true;
        ASSERT_TRUE(w.sendCommand("SMARTPLOT2D"));
        doc->runExecutionToEnd();
        ASSERT_EQ(w.rebuilds, 1) << (shown.empty() ? "" : shown[0]);
        // Copied out now because the edit's rebuild replaces the record.
        const std::vector<int> before = stylesOf(w.record);
        ASSERT_TRUE(w.sendEdit("EDITSMARTPLOT", 0, KString("style=POINT")));
        doc->runExecutionToEnd();
        // The streamed text is evaluated only if the expectation fails, when the list has an
        // entry, so an empty list is never indexed.
        EXPECT_TRUE(shown.empty()) << shown[0];
        // One command for the first plot, then the edit, then the request for the plot that the
        // wizard sends by itself after the edit's reply.
        ASSERT_EQ(w.sent.size(), 3u);
        EXPECT_EQ(w.sent[2], std::string("SMARTPLOT2D(") + w.arguments.text() + ");");
        EXPECT_NE(std::string(w.arguments.text()).find("POINT"), std::string::npos) << w.arguments.text();
        EXPECT_EQ(w.rebuilds, 2);
        EXPECT_STREQ(w.savedArguments.text(), w.arguments.text());
        EXPECT_NE(stylesOf(w.record), before);
        EXPECT_FALSE(w.inFlight());
        // The region uses the document's session, so it has to go before the document. The next
        // pass then opens a new document over the other link.
        sink.region.reset();
        doc.reset();
    }
}

}  // namespace

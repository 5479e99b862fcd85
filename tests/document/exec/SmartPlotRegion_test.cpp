// The smart plot regions over a recording wizard: every option edit of both menus (text,
// command, curve number), the Default entries, the range dialog, curve deletion, appended
// fragments, the refusal while a command is in flight, the colour and range menu entries, and
// the records written, read and written again.

#include "document/elements/plot/SmartPlotRegion.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/elements/math/MathElement.h"
#include "document/elements/plot/PlotData.h"
#include "document/elements/WorksheetFragment.h"
#include "document/exec/WorksheetDocument.h"
#include "document/exec/WorksheetFile.h"
#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "document/styles/WorksheetTagTable.h"
#include "document/tree/EditCommand.h"
#include "tests/document/elements/common/LayoutFakes.h"
#include "tests/document/elements/plot/placed_plot_window.h"
#include "tests/document/elements/common/text_fixture.h"
#include "platform/gui/Menu.h"
#include "tovu/parse_driver.h"
#include "util/errjump.h"
#include "util/messages.h"
#include "tests/document/PlotWindowHost.h"

namespace {

// A region of either dimension that records the commands it would send.
template <class Base>
class Recording : public Base {
public:
    explicit Recording(const char* arguments) : Base(KString(arguments), nullptr) {}
    // The program's side when a test gives one; else the document's, as in the program.
    DocumentHost* host() override { return standIn ? standIn : Base::host(); }
    DocumentHost* standIn = nullptr;
    using Base::setSelection;
    bool executeCommand(const KString& text) override {
        sent.emplace_back(text.text());
        return true;
    }
    // The last command sent, the flight ended (the arguments come back as they were).
    std::string take() {
        std::string last = sent.empty() ? std::string() : sent.back();
        sent.clear();
        this->wizard().resetOutput();
        return last;
    }
    std::vector<std::string> sent;
};
using Region2D = Recording<PlotRegion2D>;
using Region3D = Recording<PlotRegion3D>;

const char* const kTwoCurves = "[a, x = 0 .. 1], [b, x = 0 .. 1]";

std::string edit(const std::string& option, int curve = 0, const char* arguments = kTwoCurves) {
    std::string text = "EDITSMARTPLOT(";
    if (curve > 0) text += "         " + std::to_string(curve) + ",";
    return text + option + ", " + arguments + ");";
}

EditCommand plotCommand(int id) { return EditCommand(EditAction::EditPlot, {}, MenuCommand{commandOfItem(id)}); }

Dag plotArgs(const char* call) {
    Dag d = parse_text(call);
    return d && dag_type(d) == DAG_FUNCTION ? dag_op(d, 2) : nullptr;
}

// The arguments of a 2-D plot whose curves' own arguments are a prompt, a node no copy takes:
// the plot engine reads them as curves without points.
Dag curvesWithPrompt() {
    Dag args = plotArgs("PLOT(CURVES([[0,0],[1,1]]));");
    Dag curves = args ? dag_op(args, 1) : nullptr;
    return curves ? dag_new1(DAG_EXPSEQ, dag_new2(DAG_FUNCTION, dag_op(curves, 1), dag_new0(DAG_PROMPT))) : nullptr;
}

// The element's record in write mode `mode` (2: to a file).
std::string record(Element* e, int mode = 2) {
    KWorksheetWriter writer;
    WalkControl control;
    control.flags = WALK_BEFORE | WALK_AFTER;
    control.writer = &writer;
    control.writeMode = static_cast<std::uint8_t>(mode);
    walkTask(*e, WalkTask::WriteRecord, control);
    return writer.getBuffer();
}

std::vector<std::unique_ptr<Element>> read(const std::string& bytes) { return textfixture::readRecords(bytes); }

class SmartPlotTest : public ::testing::Test {
protected:
    void SetUp() override {
        MessageGuiHooks hooks;
        hooks.errorBox = [](void*, int, const char*) {};
        hooks.isRunning = [] { return true; };
        messages_set_gui_hooks(hooks);
        registerWorksheetReaders();
    }
    void TearDown() override {
        messages_clear_gui_hooks();
    }
};

// ---- option edits --------------------------------------------------------------------------------

// Every id of both tables, with no curve and with curve 2 selected: the option text, the
// command and the curve number it carries.
TEST_F(SmartPlotTest, EveryOptionEditOfBothMenus) {
    struct Row {
        int dimension;
        int id;
        const char* option;
        bool perCurve;   // carries the selected curve
    } rows[] = {
        {2, 10010, "style=LINE", true}, {2, 10020, "style=POINT", true}, {2, 10030, "style=PATCH", true},
        {2, 10040, "style=PATCHNOGRID", true},
        {2, 10051, "symbol=CROSS", true}, {2, 10052, "symbol=DIAMOND", true}, {2, 10053, "symbol=POINT", true},
        {2, 10054, "symbol=CIRCLE", true}, {2, 10055, "symbol=BOX", true},
        {2, 10061, "linestyle=1", true}, {2, 10062, "linestyle=2", true}, {2, 10063, "linestyle=3", true},
        {2, 10064, "linestyle=4", true},
        {2, 10071, "thickness=1", true}, {2, 10072, "thickness=2", true}, {2, 10073, "thickness=3", true},
        {2, 21001, "color=aquamarine", true}, {2, 21002, "color=black", true}, {2, 21003, "color=blue", true},
        {2, 21004, "color=brown", true}, {2, 21005, "color=coral", true}, {2, 21006, "color=cyan", true},
        {2, 21007, "color=gold", true}, {2, 21008, "color=grey", true}, {2, 21009, "color=green", true},
        {2, 21010, "color=khaki", true}, {2, 21011, "color=magenta", true}, {2, 21012, "color=maroon", true},
        {2, 21013, "color=navy", true}, {2, 21014, "color=orange", true}, {2, 21015, "color=pink", true},
        {2, 21016, "color=plum", true}, {2, 21017, "color=red", true}, {2, 21018, "color=sienna", true},
        {2, 21019, "color=tan", true}, {2, 21020, "color=turquoise", true}, {2, 21021, "color=violet", true},
        {2, 21022, "color=wheat", true}, {2, 21023, "color=white", true}, {2, 21024, "color=yellow", true},
        {2, 20510, "axes=BOXED", false}, {2, 20520, "axes=FRAME", false}, {2, 20530, "axes=NORMAL", false},
        {2, 20540, "axes=NONE", false},
        {2, 12010, "scaling=CONSTRAINED", false}, {2, 12020, "scaling=UNCONSTRAINED", false},
        {3, 14010, "style=PATCH", true}, {3, 14020, "style=PATCHNOGRID", true}, {3, 14030, "style=PATCHCONTOUR", true},
        {3, 14040, "style=HIDDEN", true}, {3, 14050, "style=CONTOUR", true}, {3, 14060, "style=WIREFRAME", true},
        {3, 14070, "style=POINT", true},
        {3, 14081, "symbol=CROSS", true}, {3, 14082, "symbol=DIAMOND", true}, {3, 14083, "symbol=POINT", true},
        {3, 14084, "symbol=CIRCLE", true}, {3, 14085, "symbol=BOX", true},
        {3, 14091, "linestyle=1", true}, {3, 14092, "linestyle=2", true}, {3, 14093, "linestyle=3", true},
        {3, 14094, "linestyle=4", true},
        {3, 14101, "thickness=1", true}, {3, 14102, "thickness=2", true}, {3, 14103, "thickness=3", true},
        {3, 15010, "shading=XYZ", true}, {3, 15020, "shading=XY", true}, {3, 15030, "shading=Z", true},
        {3, 15040, "shading=ZHUE", true}, {3, 15050, "shading=ZGREYSCALE", true}, {3, 15060, "shading=NONE", true},
        {3, 21002, "color=black", true}, {3, 21017, "color=red", true}, {3, 21024, "color=yellow", true},
        {3, 20510, "axes=BOXED", true}, {3, 20520, "axes=FRAME", true}, {3, 20530, "axes=NORMAL", true},
        {3, 20540, "axes=NONE", true},
        {3, 17510, "projection=1", false}, {3, 17520, "projection=0.1", false}, {3, 17530, "projection=0.5", false},
        {3, 17540, "projection=0.9", false},   // Far Perspective is not No Perspective
        {3, 14111, "gridstyle=triangular", false}, {3, 14112, "gridstyle=rectangular", false},
        {3, 17550, "scaling=CONSTRAINED", true}, {3, 17560, "scaling=UNCONSTRAINED", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.id));
        std::unique_ptr<SmartPlotRegion> region;
        if (r.dimension == 2) region = std::make_unique<Region2D>(kTwoCurves);
        else region = std::make_unique<Region3D>(kTwoCurves);
        auto take = [&] {
            return r.dimension == 2 ? static_cast<Region2D*>(region.get())->take()
                                    : static_cast<Region3D*>(region.get())->take();
        };
        for (const int curve : {0, 2}) {
            region->wizard().curve = curve;
            EXPECT_TRUE(region->command(plotCommand(r.id)));
            EXPECT_EQ(take(), edit(r.option, r.perCurve ? curve : 0));
            EXPECT_TRUE(region->isChoice(plotOptionGroupOf(r.dimension, r.id)->field, r.id));
        }
    }
}

// The Default entries: some remove their option only for a selected curve, shading and colour
// always; a removed option sends the edited text with the plot command.
TEST_F(SmartPlotTest, DefaultEntriesRemoveOrSendTheirValue) {
    const char* const styled = "[a, x = 0 .. 1, color = red, shading = Z], [b, x = 0 .. 1, style = POINT, color = blue,"
                               " shading = XY], color = green, shading = NONE";
    struct Row {
        int dimension;
        int id;
        int curve;
        std::string expected;
    } rows[] = {
        {2, 10045, 0, edit("style=LINE", 0, styled)},
        {2, 10045, 2, "SMARTPLOT2D([a, x = 0 .. 1, color = red, shading = Z], [b, x = 0 .. 1, color = blue, shading = XY],"
                      " color = green, shading = NONE);"},
        {2, 10056, 0, edit("symbol=POINT", 0, styled)},
        {2, 10065, 0, edit("linestyle=1", 0, styled)},
        {2, 10074, 0, edit("thickness=0", 0, styled)},
        {2, 21025, 0, "SMARTPLOT2D([a, x = 0 .. 1, color = red, shading = Z], [b, x = 0 .. 1, style = POINT, color = blue,"
                      " shading = XY], shading = NONE);"},
        {2, 21025, 2, "SMARTPLOT2D([a, x = 0 .. 1, color = red, shading = Z], [b, x = 0 .. 1, style = POINT,"
                      " shading = XY], color = green, shading = NONE);"},
        {3, 14075, 0, edit("style=HIDDEN", 0, styled)},
        {3, 14086, 0, edit("symbol=POINT", 0, styled)},
        {3, 14095, 0, edit("linestyle=1", 0, styled)},
        {3, 14104, 0, edit("thickness=0", 0, styled)},
        {3, 15065, 0, "SMARTPLOT3D([a, x = 0 .. 1, color = red, shading = Z], [b, x = 0 .. 1, style = POINT, color = blue,"
                      " shading = XY], color = green);"},
        {3, 15065, 1, "SMARTPLOT3D([a, x = 0 .. 1, color = red], [b, x = 0 .. 1, style = POINT, color = blue,"
                      " shading = XY], color = green, shading = NONE);"},
        {3, 21025, 1, "SMARTPLOT3D([a, x = 0 .. 1, shading = Z], [b, x = 0 .. 1, style = POINT, color = blue,"
                      " shading = XY], color = green, shading = NONE);"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.id) + " curve " + std::to_string(r.curve));
        std::unique_ptr<SmartPlotRegion> region;
        std::vector<std::string>* sent = nullptr;
        if (r.dimension == 2) {
            auto made = std::make_unique<Region2D>(styled);
            sent = &made->sent;
            region = std::move(made);
        } else {
            auto made = std::make_unique<Region3D>(styled);
            sent = &made->sent;
            region = std::move(made);
        }
        region->wizard().curve = r.curve;
        region->runRegionCommand(r.id);
        ASSERT_EQ(sent->size(), 1u);
        EXPECT_EQ(sent->front(), r.expected);
    }
}

// An id that a field's table does not list gives the table's value for any other id.
TEST_F(SmartPlotTest, AnIdOfNoTableSendsTheOtherValue) {
    struct Row {
        int dimension;
        PlotOptionField field;
        const char* option;
    } rows[] = {
        {2, FIELD_STYLE, "style=LINE"},        {2, FIELD_SYMBOL, "symbol=POINT"},   {2, FIELD_LINE_STYLE, "linestyle=1"},
        {2, FIELD_LINE_WIDTH, "thickness=0"},  {2, FIELD_COLOUR, "color=red"},      {2, FIELD_AXES, "axes=NORMAL"},
        {2, FIELD_SCALING, "scaling=UNCONSTRAINED"},
        {3, FIELD_STYLE, "style=HIDDEN"},      {3, FIELD_SHADING, "shading=XYZ"},   {3, FIELD_AXES, "axes=NONE"},
        {3, FIELD_PROJECTION, "projection=1"}, {3, FIELD_GRID_STYLE, "gridstyle=rectangular"},
        {3, FIELD_SCALING, "scaling=UNCONSTRAINED"},
    };
    for (const Row& r : rows) {
        const SmartPlotEdit e = smartPlotEdit(r.dimension, r.field, 99999, true);
        EXPECT_STREQ(e.optionText.text(), r.option);
        EXPECT_EQ(e.removeName, nullptr);
    }
}

// While a command is in flight the region takes no edit, paste or deletion; after its end it does.
TEST_F(SmartPlotTest, NothingIsTakenWhileACommandIsInFlight) {
    Region2D region(kTwoCurves);
    region.runRegionCommand(10020);
    ASSERT_EQ(region.sent.size(), 1u);
    EXPECT_EQ(region.wholePlotChoice(FIELD_STYLE), 10020);
    region.runRegionCommand(10010);
    EXPECT_EQ(region.wholePlotChoice(FIELD_STYLE), 10020);   // no choice shown that was never sent
    region.wizard().curve = 1;
    EXPECT_TRUE(region.command(EditCommand(EditAction::Delete)));
    WorksheetFragment fragment;
    fragment.appendToLastRow(new MathElement(parse_text("f(x);"), 0));
    EXPECT_TRUE(region.command(EditCommand(EditAction::Paste, {}, PastedFragment{&fragment})));
    EXPECT_FALSE(region.takeFragment(&fragment));
    EXPECT_EQ(region.sent.size(), 1u);
    EXPECT_STREQ(region.wizard().arguments.text(), kTwoCurves);
    region.wizard().endOutput();   // no reply: the flight ends
    region.runRegionCommand(10010);
    EXPECT_EQ(region.sent.size(), 2u);

    // Without a document nothing is sent, and neither the choice nor the text changes.
    PlotRegion2D alone(KString("[a, x = 0 .. 1, style = POINT]"), nullptr);
    alone.wizard().curve = 1;
    alone.runRegionCommand(10045);
    alone.wizard().curve = 0;
    alone.runRegionCommand(10020);
    EXPECT_EQ(alone.wholePlotChoice(FIELD_STYLE), 10045);
    EXPECT_STREQ(alone.wizard().arguments.text(), "[a, x = 0 .. 1, style = POINT]");
    EXPECT_FALSE(alone.wizard().inFlight());
}

// The scaling toggle of the tool box becomes the scaling id that is not chosen.
TEST_F(SmartPlotTest, TheScalingToggleSendsTheOtherScaling) {
    Region2D region(kTwoCurves);
    region.runRegionCommand(itemOf(CommandId::PlotScalingToggle));
    EXPECT_EQ(region.take(), edit("scaling=CONSTRAINED"));
    region.runRegionCommand(itemOf(CommandId::PlotScalingToggle));
    EXPECT_EQ(region.take(), edit("scaling=UNCONSTRAINED"));
}

// ---- ranges --------------------------------------------------------------------------------------

struct DialogScript {
    bool ok = true;
    SmartPlotRange answer[3];
    SmartPlotRange shown[3];
    int dimension = 0;
    int runs = 0;
};
DialogScript dialogScript;

bool scriptedDialog(int dimension, SmartPlotRange* ranges) {
    ++dialogScript.runs;
    dialogScript.dimension = dimension;
    for (int i = 0; i < dimension; ++i) dialogScript.shown[i] = ranges[i];
    if (!dialogScript.ok) return false;
    for (int i = 0; i < dimension; ++i) ranges[i] = dialogScript.answer[i];
    return true;
}

struct DialogHost : DocumentHost {
    bool smartPlotRangeDialog(int dimension, SmartPlotRange* ranges) override {
        return scriptedDialog(dimension, ranges);
    }
};

TEST_F(SmartPlotTest, TheRangeDialogSendsTheViewOption) {
    DialogHost dialogs;
    auto ranged = [](bool isDefault, const char* from = "", const char* to = "") {
        SmartPlotRange r;
        r.isDefault = isDefault;
        r.from.assign(from);
        r.to.assign(to);
        return r;
    };
    Region2D region("[a, x = -1 .. 2]");
    ASSERT_TRUE(region.wizard().buildPlot(plotArgs("PLOT(CURVES([[-5,0],[5,3]]), VIEW(-1..2, 0..3));"), 2));
    // Without a host there is no dialog and nothing is sent.
    dialogScript = DialogScript();
    region.runRegionCommand(PLOT_AXES_RANGES);
    EXPECT_EQ(dialogScript.runs, 0);
    EXPECT_TRUE(region.sent.empty());
    region.standIn = &dialogs;

    // x set to 0 .. 1, y on Default; the bounds shown are the view's.
    dialogScript = DialogScript();
    dialogScript.answer[0] = ranged(false, "0", "1");
    dialogScript.answer[1] = ranged(true);
    region.runRegionCommand(PLOT_AXES_RANGES);
    EXPECT_EQ(dialogScript.dimension, 2);
    EXPECT_TRUE(dialogScript.shown[0].isDefault);
    EXPECT_STREQ(dialogScript.shown[0].from.text(), "-1.000");
    EXPECT_STREQ(dialogScript.shown[0].to.text(), "2.000");
    EXPECT_STREQ(dialogScript.shown[1].from.text(), "0.000");
    EXPECT_STREQ(dialogScript.shown[1].to.text(), "3.000");
    EXPECT_EQ(region.take(), "EDITSMARTPLOT(view=[ 0..1, DEFAULT], [a, x = -1 .. 2]);");
    EXPECT_TRUE(region.wizard().axes[0].userRange);
    EXPECT_FALSE(region.wizard().axes[1].userRange);

    // The user's range is shown as it was given.
    dialogScript.answer[0] = ranged(true);
    region.runRegionCommand(PLOT_AXES_RANGES);
    EXPECT_FALSE(dialogScript.shown[0].isDefault);
    EXPECT_STREQ(dialogScript.shown[0].from.text(), "0");
    EXPECT_EQ(region.take(), "EDITSMARTPLOT(view=[ DEFAULT, DEFAULT], [a, x = -1 .. 2]);");
    EXPECT_FALSE(region.wizard().axes[0].userRange);

    // Cancel sends nothing.
    dialogScript.ok = false;
    region.runRegionCommand(PLOT_AXES_RANGES);
    EXPECT_TRUE(region.sent.empty());

    // 3-D: all three on Default; without a view the bounds shown are the data bounds.
    Region3D solid("[a, x = 0 .. 1, y = 0 .. 1]");
    solid.standIn = &dialogs;
    ASSERT_TRUE(solid.wizard().buildPlot(plotArgs("PLOT3D(POINTS([0,0,0],[1,1,-4]));"), 3));
    dialogScript = DialogScript();
    solid.wizard().curve = 1;
    solid.runRegionCommand(PLOT_AXES_RANGES);
    EXPECT_EQ(dialogScript.dimension, 3);
    const PlotRecord* box = solid.plot();
    ASSERT_NE(box, nullptr);
    EXPECT_STREQ(dialogScript.shown[2].from.text(), smartPlotBoundText(box->box.lo(2)).text());
    EXPECT_STREQ(dialogScript.shown[2].to.text(), smartPlotBoundText(box->box.hi(2)).text());
    EXPECT_EQ(solid.take(), "EDITSMARTPLOT(view=[ DEFAULT, DEFAULT,DEFAULT], [a, x = 0 .. 1, y = 0 .. 1]);");
    SmartPlotRange all[3] = {ranged(false, "0", "1"), ranged(false, "-1", "1"), ranged(false, "2", "3")};
    EXPECT_STREQ(smartPlotViewText(all, 3).text(), "view=[ 0..1, -1..1, 2..3 ]");
}

TEST_F(SmartPlotTest, BoundTextsOfAnySize) {
    EXPECT_STREQ(smartPlotBoundText(-1).text(), "-1.000");
    EXPECT_STREQ(smartPlotBoundText(0.5).text(), "0.500");
    const KString huge = smartPlotBoundText(1e300);
    EXPECT_EQ(huge.length(), 305);   // 301 digits, the point and three decimals
    EXPECT_EQ(std::string(huge.text()).substr(0, 2), "10");
}

// ---- curves and fragments ------------------------------------------------------------------------

TEST_F(SmartPlotTest, DeletingTheSelectedCurveAsksForThePlotAgain) {
    Region2D region(kTwoCurves);
    region.wizard().curve = 2;
    EXPECT_TRUE(region.command(EditCommand(EditAction::Delete)));
    EXPECT_EQ(region.wizard().curve, -1);
    ASSERT_EQ(region.sent.size(), 1u);
    EXPECT_EQ(region.sent[0], "SMARTPLOT2D([a, x = 0 .. 1]);");
}

TEST_F(SmartPlotTest, PastedFragmentsBecomeCurves) {
    struct Row {
        const char* name;
        std::vector<std::vector<const char*>> math;   // rows of math elements
        int plots;                                    // a row of this many smart plots
        std::string expected;
    } rows[] = {
        {"one expression", {{"cos(x);"}}, 0, "APPENDPLOT(cos(x), 2, [a, x = 0 .. 1]);"},
        {"two expressions", {{"cos(x);", "x^2;"}}, 0, "APPENDPLOTS([ cos(x), x^2 ], 2, [a, x = 0 .. 1]);"},
        {"last row of math", {{"cos(x);"}, {"tan(x);", "x;"}}, 0, "APPENDPLOTS([ tan(x), x ], 2, [a, x = 0 .. 1]);"},
        {"two smart plots", {}, 2, "APPENDPLOTS([ [p, x = 0 .. 1], [p, x = 0 .. 1] ], 2, [a, x = 0 .. 1]);"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        WorksheetFragment fragment;
        for (const auto& row : r.math) {
            fragment.appendRow();
            for (const char* text : row) fragment.appendToLastRow(new MathElement(parse_text(text), 0));
        }
        if (r.plots > 0) {
            fragment.appendRow();
            for (int i = 0; i < r.plots; ++i) fragment.appendToLastRow(new PlotRegion2D(KString("[p, x = 0 .. 1], axes = BOXED"), nullptr));
        }
        Region2D region("[a, x = 0 .. 1]");
        EXPECT_TRUE(region.command(EditCommand(EditAction::Paste, {}, PastedFragment{&fragment})));
        ASSERT_EQ(region.sent.size(), 1u);
        EXPECT_EQ(region.sent[0], r.expected);
        // Without a document no fragment is taken.
        region.wizard().resetOutput();
        EXPECT_FALSE(region.takeFragment(&fragment));
    }
}

// A document whose quiet evaluation answers as a test says.
class AnsweringDocument : public WorksheetDocument {
public:
    AnsweringDocument() : WorksheetDocument(nullptr) {}
    Dag evaluateString(const char* text) override {
        asked.emplace_back(text);
        return answer == "NULL" ? dag_NULL : parse_text(answer.c_str());
    }
    std::string answer = "f(x);";
    std::vector<std::string> asked;
};

// takeFragment asks the kernel whether the appended text plots: once per fragment a drag
// carries, NULL meaning no; a second drag's fragment gets its own answer.
TEST_F(SmartPlotTest, TakingAFragmentAsksTheKernelOncePerDrag) {
    AnsweringDocument doc;   // without a host: no kernel
    Region2D region("[a, x = 0 .. 1]");
    region.wizard().session = doc.plotSession();
    struct Row {
        const char* answer;
        bool taken;
    } rows[] = {{"[c, x = 0 .. 1];", true}, {"NULL", false}, {"[d, x = 0 .. 1];", true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.answer);
        auto fragment = std::make_unique<WorksheetFragment>();
        fragment->appendToLastRow(new MathElement(parse_text("cos(x);"), 0));
        doc.answer = r.answer;
        doc.asked.clear();
        EXPECT_EQ(region.takeFragment(fragment.get()), r.taken);
        EXPECT_EQ(region.takeFragment(fragment.get()), r.taken);   // the pointer moved on the region
        ASSERT_EQ(doc.asked.size(), 1u);
        EXPECT_EQ(doc.asked[0], "APPENDPLOT(cos(x), 2 , [a, x = 0 .. 1]);");
    }
    region.wizard().session = nullptr;
}

// ---- copies and records --------------------------------------------------------------------------

TEST_F(SmartPlotTest, ACopyTakesTheWizardAndTheWholePlotChoicesButNoPlot) {
    Region2D region(kTwoCurves);
    ASSERT_TRUE(region.wizard().buildPlot(plotArgs("PLOT(CURVES([[0,0],[1,1]]), CURVES([[0,1],[1,0]]));"), 2));
    region.runRegionCommand(10020);
    region.wizard().resetOutput();
    std::unique_ptr<Element> copy(region.cloneElement());
    auto* smart = dynamic_cast<PlotRegion2D*>(copy.get());
    ASSERT_NE(smart, nullptr);
    EXPECT_STREQ(smart->wizard().arguments.text(), kTwoCurves);
    EXPECT_EQ(smart->wholePlotChoice(FIELD_STYLE), 10020);
    EXPECT_EQ(smart->plot(), nullptr);
    EXPECT_EQ(smart->wizard().plotStorage, nullptr);
}

TEST_F(SmartPlotTest, RecordsReadBackByteForByte) {
    struct Row {
        const char* name;
        int dimension;
        const char* arguments;
        const char* plot;   // null: none (an inserted empty region)
        const char* tag;
    } rows[] = {
        {"2-D", 2, kTwoCurves, "PLOT(CURVES([[0,0],[1,1]]), CURVES([[0,1],[1,0]]));", "{NEWSMARTPLOT2D "},
        {"3-D", 3, "[x*y, x = 0 .. 1, y = 0 .. 1]", "PLOT3D(POLYGONS([[0,0,0],[1,0,0],[0,1,1]]));", "{NEWSMARTPLOT3D "},
        {"empty 2-D", 2, "", nullptr, "{NEWSMARTPLOT2D "},
        {"empty 3-D", 3, "", nullptr, "{NEWSMARTPLOT3D "},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::unique_ptr<SmartPlotRegion> region;
        if (r.dimension == 2) region = std::make_unique<PlotRegion2D>(KString(r.arguments), nullptr);
        else region = std::make_unique<PlotRegion3D>(KString(r.arguments), nullptr);
        if (r.plot) {
            ASSERT_TRUE(region->wizard().buildPlot(plotArgs(r.plot), r.dimension));
        }
        region->setPlotSize(320, 240, 200);
        const std::string first = record(region.get());
        EXPECT_EQ(first.rfind(r.tag, 0), 0u) << first;
        auto back = read(first);
        ASSERT_EQ(back.size(), 1u) << first;
        auto* again = dynamic_cast<SmartPlotRegion*>(back[0].get());
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->dimension(), r.dimension);
        EXPECT_STREQ(again->wizard().arguments.text(), r.arguments);
        EXPECT_EQ(again->plot() != nullptr, r.plot != nullptr);
        EXPECT_EQ(record(again), first);
    }
}

// A long argument text is written whole on one line, and a record written before, with the
// text broken over lines (after a blank with a continuation mark), reads the same text.
TEST_F(SmartPlotTest, ALongArgumentTextIsWrittenWholeAndABrokenOneStillReads) {
    const std::string text =
        "[sin(x) + cos(2*x) + tan(x/3), x = 0 .. 2*Pi, color = RED, style = LINE], "
        "[exp(-x^2/10) * sin(5*x) + 1/(1 + x^2), x = -1 .. 1, color = BLUE, thickness = 2]";
    PlotRegion2D region(KString(text.c_str()), nullptr);
    region.setPlotSize(320, 240, 200);
    const std::string written = record(&region);
    EXPECT_NE(written.find("\"" + text + "\" "), std::string::npos) << written;
    std::string old = "{NEWSMARTPLOT2D 320 240 200 \"";
    old += text.substr(0, 46) + "\\+\r\n" + text.substr(46, 60) + "\r\n" + text.substr(106);
    old += "\" {PLOTDATA 0 }}";
    ASSERT_EQ(text[45], ' ') << "the old break comes after a blank";
    for (const std::string& bytes : {written, old}) {
        auto back = read(bytes);
        ASSERT_EQ(back.size(), 1u) << bytes;
        auto* again = dynamic_cast<SmartPlotRegion*>(back[0].get());
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(std::string(again->wizard().arguments.text()), text);
        EXPECT_EQ(record(again), written);
    }
}

TEST_F(SmartPlotTest, OlderRecordsAndDamagedOnes) {
    // Older records: the argument text and the plot expression.  The second one's expression
    // is damaged: no element, and reading goes on.
    KWorksheetWriter writer;
    writer.writeRaw("{SMARTPLOT2D ");
    writer.writeQuotedString("[a, x = 0 .. 1]");
    writer.writeExpression(plotArgs("PLOT(CURVES([[0,0],[1,1]]));"));
    writer.writeRaw("}{SMARTPLOT3D ");
    writer.writeQuotedString("[b, x = 0 .. 1, y = 0 .. 1]");
    writer.writeRaw(" 17 }{SMARTPLOT3D ");
    writer.writeQuotedString("[c, x = 0 .. 1, y = 0 .. 1]");
    writer.writeExpression(plotArgs("PLOT3D(POLYGONS([[0,0,0],[1,0,0],[0,1,1]]));"));
    writer.writeRaw("}");
    auto back = read(writer.getBuffer());
    ASSERT_EQ(back.size(), 2u) << writer.getBuffer();
    auto* flat = dynamic_cast<PlotRegion2D*>(back[0].get());
    auto* solid = dynamic_cast<PlotRegion3D*>(back[1].get());
    ASSERT_TRUE(flat && solid);
    EXPECT_STREQ(flat->wizard().arguments.text(), "[a, x = 0 .. 1]");
    EXPECT_NE(flat->GLPlotRegion::plotExpression(), nullptr);
    EXPECT_STREQ(solid->wizard().arguments.text(), "[c, x = 0 .. 1, y = 0 .. 1]");
    // Written again they are current records.
    EXPECT_EQ(record(flat).rfind("{NEWSMARTPLOT2D ", 0), 0u);

    // A quoted text that does not end, and sizes out of range; reading goes on after the record.
    PlotRegion2D good(KString("[c]"), nullptr);
    good.setPlotSize(100, 80, 60);
    const std::string after = record(&good);
    EXPECT_TRUE(read("{NEWSMARTPLOT2D 10 10 10 \"[a, x = 0 }").empty());
    auto damaged = read("{NEWSMARTPLOT2D ten 10 10 \"[a]\" {PLOTDATA 2 \"\" 0 }}" + after);
    ASSERT_EQ(damaged.size(), 1u);
    EXPECT_STREQ(dynamic_cast<SmartPlotRegion*>(damaged.back().get())->wizard().arguments.text(), "[c]");
    auto sized = read("{NEWSMARTPLOT2D -5 99999999 3 \"[a]\" {PLOTDATA 0 }}");
    ASSERT_EQ(sized.size(), 1u);
    auto* clamped = static_cast<SmartPlotRegion*>(sized[0].get());
    EXPECT_GE(clamped->storedWidth(), clamped->minWidth());
    EXPECT_LE(clamped->storedHeight(), GLPlotRegion::kMaxStoredSize);

    // Plot data that can be no plot of the region: of the other dimension (a damaged digit), or
    // a structure holding a node no copy takes (the region could show it but never write it).
    // The region keeps its argument text and has no plot, and written again it reads back the
    // same.
    auto plotData = [](const DagWord* structure, int dimension) {
        KWorksheetWriter data;
        writePlotData(data, nullptr, structure, dimension);
        return data.getBuffer();
    };
    KWorksheetWriter olderWithPrompt;
    olderWithPrompt.writeRaw("{SMARTPLOT2D ");
    olderWithPrompt.writeQuotedString("[a]");
    olderWithPrompt.writeExpression(curvesWithPrompt());
    olderWithPrompt.writeRaw("}");
    struct NoPlot { const char* name; std::string bytes; } noPlots[] = {
        {"2-D region, 3-D data", "{NEWSMARTPLOT2D 100 80 60 \"[a]\" " +
                                     plotData(plotArgs("PLOT3D(POLYGONS([[0,0,0],[1,0,0],[0,1,1]]));"), 3) + "}"},
        {"3-D region, 2-D data",
         "{NEWSMARTPLOT3D 100 80 60 \"[a]\" " + plotData(plotArgs("PLOT(CURVES([[0,0],[1,1]]));"), 2) + "}"},
        {"a structure that does not copy", "{NEWSMARTPLOT2D 100 80 60 \"[a]\" " + plotData(curvesWithPrompt(), 2) + "}"},
        {"an older record's expression that does not copy", olderWithPrompt.getBuffer()},
    };
    for (const NoPlot& row : noPlots) {
        SCOPED_TRACE(row.name);
        auto back = read(row.bytes);
        ASSERT_EQ(back.size(), 1u) << row.bytes;
        auto* region = dynamic_cast<SmartPlotRegion*>(back[0].get());
        ASSERT_NE(region, nullptr);
        EXPECT_STREQ(region->wizard().arguments.text(), "[a]");
        EXPECT_EQ(region->plot(), nullptr);
        EXPECT_EQ(region->plotExpression(), nullptr);
        const std::string first = record(region);
        auto again = read(first);
        ASSERT_EQ(again.size(), 1u) << first;
        EXPECT_EQ(record(again[0].get()), first);
    }
}

// Copied with curve 2 selected, a region writes that curve's expression and a region of it; a
// curve whose text does not parse is copied as the whole region.
TEST_F(SmartPlotTest, CopyingASelectedCurveWritesItAlone) {
    PlotRegion2D region(KString(kTwoCurves), nullptr);
    region.setPlotSize(320, 240, 200);
    const std::string whole = record(&region, 0);
    region.wizard().curve = 2;
    const std::string one = record(&region, 0);
    auto back = read(one);
    ASSERT_EQ(back.size(), 2u) << one;
    auto* math = dynamic_cast<MathElement*>(back[0].get());
    ASSERT_NE(math, nullptr) << one;
    KString text;
    math->expressionText(text);
    EXPECT_STREQ(text.text(), "b");
    auto* curve = dynamic_cast<PlotRegion2D*>(back[1].get());
    ASSERT_NE(curve, nullptr);
    EXPECT_STREQ(curve->wizard().arguments.text(), "[b, x = 0 .. 1]");
    EXPECT_EQ(record(&region, 2), whole);   // a file gets the whole region

    // A region not measured yet gives a curve region without a size either.
    PlotRegion2D unmeasured(KString(kTwoCurves), nullptr);
    unmeasured.wizard().curve = 2;
    auto pasted = read(record(&unmeasured, 0));
    ASSERT_EQ(pasted.size(), 2u);
    auto* unsized = dynamic_cast<PlotRegion2D*>(pasted[1].get());
    ASSERT_NE(unsized, nullptr);
    EXPECT_FALSE(unsized->isSized());

    PlotRegion2D broken(KString("[a], [b +* , x = 0 .. 1]"), nullptr);
    broken.wizard().curve = 2;
    broken.setPlotSize(320, 240, 200);
    const std::string copied = record(&broken, 1);
    EXPECT_EQ(copied.rfind("{NEWSMARTPLOT2D ", 0), 0u) << copied;
    EXPECT_EQ(copied, record(&broken, 2));
}

// ---- menus ---------------------------------------------------------------------------------------

TEST_F(SmartPlotTest, ColourAndRangeEntries) {
    PopupMenu* colours = smartPlotColorMenu();
    const std::vector<std::pair<int, std::string>> expected = {
        {21002, "~Black"}, {21003, "~Blue"}, {21006, "~Cyan"},     {21007, "~Gold"},   {21008, "~Gray"},
        {21009, "~Green"}, {21014, "~Orange"}, {21017, "~Red"}, {21024, "~Yellow"}, {21025, "~Default"},
    };
    ASSERT_EQ(colours->getItemCount(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto id = static_cast<uint16_t>(expected[i].first);
        EXPECT_EQ(colours->getItemId(static_cast<uint16_t>(i)), id);
        EXPECT_EQ(colours->getItemText(id).str(), expected[i].second);
    }
    EXPECT_EQ(colours->getHelpText(21002).str(), "Color the plot black");
    EXPECT_EQ(colours->getHelpText(21025).str(), "Color the plot with the default color");

    // A 2-D menu bar: File, Style, Axes.
    Menu bar;
    PopupMenu style, axes;
    axes.insertItem(20510, String("~Boxed"));
    bar.insertItem(1100, String("~File"));
    bar.insertItem(10000, String("~Style"));
    bar.setPopupMenu(10000, &style);
    bar.insertItem(11000, String("~Axes"));
    bar.setPopupMenu(11000, &axes);
    for (int twice = 0; twice < 2; ++twice) addSmartPlotEntries(bar, 2);
    ASSERT_EQ(bar.getItemCount(), 4);
    EXPECT_EQ(bar.getItemId(2), PLOT_2D_COLOUR_ENTRY);
    EXPECT_EQ(bar.getPopupMenu(PLOT_2D_COLOUR_ENTRY), colours);
    EXPECT_EQ(bar.getHelpText(PLOT_2D_COLOUR_ENTRY).str(), "Change the solid color of a curve");
    ASSERT_EQ(axes.getItemCount(), 3);
    EXPECT_EQ(axes.getItemId(0), PLOT_AXES_RANGES);
    EXPECT_EQ(axes.getItemId(1), 0);   // the separator
    EXPECT_EQ(axes.getHelpText(PLOT_AXES_RANGES).str(), "Change the plot axes ranges");

    // Greyed when every curve has a colour; the context menu checks the selected curve's.
    Region2D region("[a, x = 0 .. 1, color = red], [b, x = 0 .. 1, color = blue]");
    setSmartPlotColorChecks(bar, 2, !region.wizard().allCurvesColored(), region.wholePlotChoice(FIELD_COLOUR));
    EXPECT_FALSE(bar.isItemEnabled(PLOT_2D_COLOUR_ENTRY));
    EXPECT_TRUE(colours->isItemChecked(21025));
    region.wizard().arguments.assign(kTwoCurves);
    setSmartPlotColorChecks(bar, 2, !region.wizard().allCurvesColored(), region.wholePlotChoice(FIELD_COLOUR));
    EXPECT_TRUE(bar.isItemEnabled(PLOT_2D_COLOUR_ENTRY));
    region.wizard().arguments.assign("[a, x = 0 .. 1, color = red], [b, x = 0 .. 1, color = blue]");
    region.wizard().curve = 2;
    region.prepareMenu(&bar, 0);
    EXPECT_TRUE(colours->isItemChecked(21003));
    EXPECT_FALSE(colours->isItemChecked(21025));
    EXPECT_TRUE(bar.isItemEnabled(PLOT_2D_COLOUR_ENTRY));
    bar.setPopupMenu(PLOT_2D_COLOUR_ENTRY, nullptr);
}

// The menus' check marks: the whole plot's choices while no curve is selected (style, symbol,
// line style, line width and 3-D shading), the selected curve's otherwise; the lighting, which
// shares the Color pop-up with the shading, and the axes keep the region's own.
TEST_F(SmartPlotTest, MenusCheckTheWholePlotsChoicesWhileNoCurveIsSelected) {
    auto popupOf = [](Menu& bar, PopupMenu& popup, int id, std::initializer_list<int> items) {
        for (int item : items) popup.insertItem(static_cast<uint16_t>(item), String("item"));
        bar.insertItem(static_cast<uint16_t>(id), String("popup"));
        bar.setPopupMenu(static_cast<uint16_t>(id), &popup);
    };
    auto checked = [](Menu& popup) {
        std::vector<int> ids;
        for (uint16_t pos = 0; pos < popup.getItemCount(); ++pos)
            if (popup.isItemChecked(popup.getItemId(pos))) ids.push_back(popup.getItemId(pos));
        return ids;
    };
    Menu bar;
    PopupMenu style, symbol, axes;
    popupOf(bar, style, 10000, {10010, 10020, 10030, 10040, 10045});
    style.insertItem(10050, String("S~ymbol"));
    style.setPopupMenu(10050, &symbol);
    for (int id : {10051, 10052, 10053, 10054, 10055, 10056}) symbol.insertItem(static_cast<uint16_t>(id), String("s"));
    popupOf(bar, axes, 11000, {20510, 20520, 20530, 20540});
    Region2D flat(kTwoCurves);
    for (int id : {10020, 10051, 20540}) {   // Point, Cross and no axes for the whole plot
        flat.runRegionCommand(id);
        EXPECT_FALSE(flat.take().empty()) << id;
    }
    flat.setSelection(FIELD_STYLE, 10030);   // what a curve read last would have left
    flat.menus().refreshMenu(&bar, nullptr);
    EXPECT_EQ(checked(style), (std::vector<int>{10020}));
    EXPECT_EQ(checked(symbol), (std::vector<int>{10051}));
    EXPECT_EQ(checked(axes), (std::vector<int>{20540}));
    // Curve 2 selected: its own style.
    flat.wizard().curve = 2;
    flat.menus().refreshMenu(&bar, nullptr);
    EXPECT_EQ(checked(style), (std::vector<int>{10030}));
    EXPECT_TRUE(flat.isChoice(FIELD_STYLE, 10030));
    flat.wizard().curve = 0;
    EXPECT_TRUE(flat.isChoice(FIELD_STYLE, 10020));
    style.setPopupMenu(10050, nullptr);

    Menu bar3;
    PopupMenu colour;
    popupOf(bar3, colour, 15000, {15010, 15020, 15030, 15040, 15050, 15060, 15065, 15070, 15080, 15090});
    Region3D surface(kTwoCurves);
    surface.runRegionCommand(15030);   // shading Z for the whole plot
    surface.take();
    surface.setSelection(FIELD_SHADING, 15010);
    surface.setSelection(FIELD_LIGHTING, 15080);
    surface.menus().refreshMenu(&bar3, nullptr);
    EXPECT_EQ(checked(colour), (std::vector<int>{15030, 15080}));
}

// The 3-D Color pop-up gets a separator and "Solid ~Color".
TEST_F(SmartPlotTest, SolidColourInTheThreeDimensionalMenu) {
    Menu bar;
    PopupMenu colour, axes;
    colour.insertItem(15010, String("~XYZ"));
    bar.insertItem(15000, String("~Color"));
    bar.setPopupMenu(15000, &colour);
    bar.insertItem(16500, String("~Axes"));
    bar.setPopupMenu(16500, &axes);
    addSmartPlotEntries(bar, 3);
    addSmartPlotEntries(bar, 3);
    ASSERT_EQ(colour.getItemCount(), 3);
    EXPECT_EQ(colour.getItemId(1), 0);
    EXPECT_EQ(colour.getItemId(2), PLOT_3D_COLOUR_ENTRY);
    EXPECT_EQ(colour.getItemText(PLOT_3D_COLOUR_ENTRY).str(), "Solid ~Color");
    EXPECT_EQ(axes.getItemId(0), PLOT_AXES_RANGES);
    colour.setPopupMenu(PLOT_3D_COLOUR_ENTRY, nullptr);
}

}  // namespace

// ---- the plot window -----------------------------------------------------------------------------

namespace {

class SmartPlotWindowTest : public LayoutFixture {
protected:
    void SetUp() override {
        LayoutFixture::SetUp();
        // As the program's host: a window only over a plot.
        host_.make = [this](GLPlotRegion& r) -> std::unique_ptr<PlotChildWindow> {
            if (!r.plot()) return nullptr;
            auto w = std::make_unique<PlacedPlotWindow>();
            made = w.get();
            return w;
        };
        doc->setHost(&host_);
    }
    PlotWindowHost host_;
    PlacedPlotWindow* made = nullptr;
};

// Plot region records read into a worksheet and laid out.
class PlotRegionSizeTest : public LayoutFixture {
protected:
    void SetUp() override {
        LayoutFixture::SetUp();
        registerWorksheetReaders();
    }
};

}  // namespace

// A region not measured yet has no size and writes 0 0 0; an older smart plot record stores no
// size at all.  Read back, such a region still has none, keeps none through a write and a read,
// and gets the default size for the view when laid out.  A stored size is kept; any other values
// below the minimum are raised to it.
TEST_F(PlotRegionSizeTest, ARegionWithoutASizeKeepsNoneUntilItIsLaidOut) {
    const char* const flat = "PLOT(CURVES([[0,0],[1,1]]));";
    const char* const solid = "PLOT3D(POLYGONS([[0,0,0],[1,0,0],[0,1,1]]));";
    auto plotData = [](const char* call, int dimension) {
        KWorksheetWriter writer;
        writePlotData(writer, nullptr, plotArgs(call), dimension);
        return writer.getBuffer();
    };
    KWorksheetWriter old;
    old.writeRaw("{SMARTPLOT3D ");
    old.writeQuotedString("[x*y, x = 0 .. 1, y = 0 .. 1]");
    old.writeExpression(plotArgs(solid));
    old.writeRaw("}");
    const int least = WindowRegion::MIN_SIZE;
    struct Row {
        const char* name;
        std::string bytes;
        bool sized;   // after the read; then the size below
        int width, height, extra;
    } rows[] = {
        {"older smart plot record", old.getBuffer(), false, 0, 0, 0},
        {"smart plot, 0 0 0", "{NEWSMARTPLOT3D 0 0 0 \"[a]\" " + plotData(solid, 3) + "}", false, 0, 0, 0},
        {"GL plot, 0 0 0", "{GLPLOT2D 0 0 0 " + plotData(flat, 2) + "}", false, 0, 0, 0},
        {"smart plot, sized", "{NEWSMARTPLOT2D 320 240 200 \"[a]\" " + plotData(flat, 2) + "}", true, 320, 240, 200},
        {"GL plot, sized", "{GLPLOT3D 150 110 90 " + plotData(solid, 3) + "}", true, 150, 110, 90},
        {"GL plot, tiny", "{GLPLOT2D 5 7 9 " + plotData(flat, 2) + "}", true, least, least, least},
        {"smart plot, zero sides", "{NEWSMARTPLOT2D 0 0 9 \"[a]\" " + plotData(flat, 2) + "}", true, least, least, least},
    };
    withWindow();
    for (Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto first = read(row.bytes);
        ASSERT_EQ(first.size(), 1u) << row.bytes;
        const std::string written = record(first[0].get());
        auto back = read(written);
        ASSERT_EQ(back.size(), 1u) << written;
        EXPECT_EQ(record(back[0].get()), written);
        for (const auto& e : {first[0].get(), back[0].get()}) {
            auto* region = dynamic_cast<GLPlotRegion*>(e);
            ASSERT_NE(region, nullptr);
            EXPECT_EQ(region->isSized(), row.sized);
            EXPECT_EQ(region->storedWidth(), row.width);
            EXPECT_EQ(region->storedHeight(), row.height);
            EXPECT_EQ(region->storedExtra(), row.extra);
        }
        auto* region = static_cast<GLPlotRegion*>(back[0].get());
        paragraph(0, {back[0].release()});
        layoutAt(400);
        StoredSize expected{row.width, row.height, row.extra};
        if (!row.sized) expected = GLPlotRegion::defaultSize(view->geometry().viewWidth(), view->geometry().viewHeight());
        EXPECT_TRUE(region->isSized());
        EXPECT_EQ(region->storedWidth(), expected.width);
        EXPECT_EQ(region->storedHeight(), expected.height);
        EXPECT_EQ(region->storedExtra(), expected.extra);
        dropFirst();
    }
}

// The region's first measure asks the kernel for its plot and gets no window (there is no plot
// yet).  The plot arrives after the document has placed its windows, and no draw of the region
// follows (its place is the same): the window made then is placed over the region and shown.
TEST_F(SmartPlotWindowTest, AWindowMadeWhenThePlotArrivesIsPlacedOverTheRegionAndShown) {
    withWindow();
    paragraph(0, {});
    auto* region = new Region2D("[a, x = 0 .. 1]");
    region->setBorderWidth(2);
    paragraph(0, {region});
    view->geometry().setScrollOrigin(0, 4);
    layoutAt(400);
    ASSERT_EQ(made, nullptr);
    Dag plot = plotArgs("PLOT(CURVES([[0, 0], [1, 1], [2, 0]]));");
    ASSERT_NE(plot, nullptr);
    region->rebuildPlot(plot);
    ASSERT_NE(region->plot(), nullptr);
    ASSERT_EQ(static_cast<ChildWindow*>(made), region->childWindow());
    EXPECT_TRUE(made->visible);
    const ElementPoint o = absoluteOrigin(*region);
    EXPECT_EQ(made->x, o.x - view->geometry().scrollX() + view->geometry().leftMargin() + 2 + 1);
    EXPECT_EQ(made->y, o.y - view->geometry().scrollY() + view->geometry().topMargin() + 2 + 1);
    EXPECT_GT(made->y, 0);   // below the first paragraph
    EXPECT_EQ(made->width, region->innerSize().width);
    EXPECT_EQ(made->height, region->innerSize().height);
    // A later plot (an edit's answer) goes to the same window.
    PlacedPlotWindow* first = made;
    region->rebuildPlot(plot);
    EXPECT_EQ(made, first);
}

// The GL plot regions: the default size, the "GLPLOT2D" and "GLPLOT3D" records written, read and
// written again byte for byte, damaged and out-of-range records, the plot expression surviving
// the storage it came from, and a copy with a plot of its own.
#include "document/elements/plot/GLPlotRegion.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/edit/Document.h"
#include "document/elements/plot/PlotData.h"
#include "document/export/LatexExport.h"
#include "document/records/KExportWriter.h"
#include "plot/plot_device.h"
#include "tests/support/build_paths.h"
#include "tovu/errors.h"
#include "tovu/ifvars.h"
#include "util/messages.h"
#include "document/tree/ElementPosition.h"
#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "document/styles/WorksheetTagTable.h"
#include "tovu/parse_driver.h"
#include "tovu/print.h"
#include "util/errjump.h"
#include "tests/document/PlotWindowHost.h"

namespace {

// Both texts end in a semicolon because parse_text reads them as statements. The first has two
// curves, which the damaged-record test takes apart; the second carries style and axes options,
// from which the engine derives values of its own.
const char* const k2D = "PLOT(CURVES([[0,0],[1,1],[2,0]]), CURVES([[0,1],[2,1]]));";
const char* const k3D = "PLOT3D(POLYGONS([[0,0,0],[1,0,0],[0,1,1]]), STYLE(HIDDEN), AXESSTYLE(FRAME));";

class GLPlotRegionTest : public ::testing::Test {
protected:
    // The readers have to be registered before a test calls read(), which finds the plot tags
    // through the worksheet's tag table.
    void SetUp() override {
        storage_reset();
        registerGLPlotRegionReaders();
    }
    // A region over the plot of the text, whose structure lives in a scratch area that is gone
    // once the region is made (as a reply's storage is after its statement).
    std::unique_ptr<GLPlotRegion> region(const char* text, int dimension) {
        // The scratch area is on the heap so that it can be freed at a chosen moment, before the
        // region is returned.
        auto scratch = std::make_unique<OwnedArea>(0, "test-reply");
        const DagWord* structure = nullptr;
        {
            // While the push lasts, new nodes go to the scratch area. The block ends it before the
            // plot is built, so nothing made for the region lands in the area about to go.
            StoragePush push(scratch->get());
            Dag call = parse_text(text);
            EXPECT_TRUE(call && dag_type(call) == DAG_FUNCTION) << text;
            // Operand 1 of a function node is its name and operand 2 its arguments. The plot
            // engine wants the arguments without the PLOT or PLOT3D around them.
            structure = call ? dag_op(call, 2) : nullptr;
        }
        auto area = GLPlotRegion::newArea("test-plot");
        // The plot is built inside the area that the region then takes over, so the bare pointer
        // stays good for as long as the region lives.
        PlotRecord* plot = parsePlotStructure(structure, dimension, area.get());
        EXPECT_NE(plot, nullptr) << text;
        std::unique_ptr<GLPlotRegion> r;
        if (dimension == 2) r = std::make_unique<GLPlotRegion2D>(std::move(area), plot);
        else r = std::make_unique<GLPlotRegion3D>(std::move(area), plot);
        // Freed while the region is already in use. Anything the region still took from the parsed
        // text would now point into storage that is gone, and the tests would meet it.
        scratch.reset();
        return r;
    }
    // Runs the same walk that writes a worksheet over one element. Both the before and the after
    // visit are asked for, and the writer travels in the walk control.
    static std::string record(Element* e) {
        KWorksheetWriter writer;
        WalkControl control;
        control.flags = WALK_BEFORE | WALK_AFTER;
        control.writer = &writer;
        walkTask(*e, WalkTask::WriteRecord, control);
        return writer.getBuffer();
    }
    // Reads records from memory until the tag table finds no more. The closing brace added to the
    // bytes gives the reader an end to meet, as the end of an enclosing group would, and the
    // version is set by hand since there is no file header to give it.
    static std::vector<std::unique_ptr<Element>> read(const std::string& bytes) {
        KWorksheetReader reader;
        reader.openMemory(bytes + "}");
        reader.majorVersion = 3;
        std::vector<std::unique_ptr<Element>> out;
        // Reading a damaged record may leave by an error jump. The depth has to be the same
        // afterwards, or a handler was left on the stack.
        const int depth = errjump_depth();
        // The bound ends the test even if the reader were to stop moving forward on damaged bytes.
        for (int guard = 0; guard < 100; ++guard) {
            Element* e = nullptr;
            if (!worksheetTagTable.readNewRep(reader, e, nullptr, false, nullptr)) break;
            // A record may be read through without giving an element. The loop goes on in that
            // case, so the records behind it are still found.
            if (e) out.emplace_back(e);
        }
        EXPECT_EQ(errjump_depth(), depth);
        return out;
    }
};

// The width is three quarters of the view but at most 400, and the height three quarters of the
// width. If that height is more than the usable one, the height is set to the usable one and the
// width worked out from it, as in 150 / 0.75 = 200.
TEST_F(GLPlotRegionTest, DefaultSizeFollowsTheViewWidthAndTheUsableHeight) {
    struct Row { int viewWidth, usable, width, height; } rows[] = {
        {1000, 10000, 400, 300},   // at most 400 wide
        {1000, 150, 200, 150},     // fitted to the usable height
        {300, 10000, 225, 168},    // 0.75 x 300 = 225, 0.75 x 225 = 168.75 truncated
        {1000, 100, 133, 100},     // 100 / 0.75 = 133.3 truncated
        {0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        const StoredSize size = GLPlotRegion::defaultSize(row.viewWidth, row.usable);
        EXPECT_EQ(size.width, row.width) << row.viewWidth << " " << row.usable;
        EXPECT_EQ(size.height, row.height) << row.viewWidth << " " << row.usable;
        // The third stored number starts out equal to the height.
        EXPECT_EQ(size.extra, row.height);
    }
}

TEST_F(GLPlotRegionTest, RecordsReadBackByteForByte) {
    struct Row { const char* text; int dimension; const char* tag; int kind; int context; } rows[] = {
        {k2D, 2, "{GLPLOT2D ", KIND_GL_PLOT_2D, 23510},
        {k3D, 3, "{GLPLOT3D ", KIND_GL_PLOT_3D, 23520},
    };
    for (const Row& row : rows) {
        auto r = region(row.text, row.dimension);
        // The third number differs from the height on purpose: had the two been mixed up in
        // writing or reading, equal values would hide it.
        r->setPlotSize(320, 240, 200);
        EXPECT_EQ(r->menuResource(), row.context);
        const std::string first = record(r.get());
        // A search backwards from position 0 can match at the start alone, so this asks whether
        // the record begins with the tag.
        EXPECT_EQ(first.rfind(row.tag, 0), 0u) << first;
        auto back = read(first);
        ASSERT_EQ(back.size(), 1u) << first;
        EXPECT_EQ(back[0]->elementKind(), row.kind);
        auto* again = static_cast<GLPlotRegion*>(back[0].get());
        EXPECT_EQ(again->plotWidth(), 320);
        EXPECT_EQ(again->plotHeight(), 240);
        EXPECT_EQ(again->storedExtra(), 200);
        ASSERT_NE(again->plot(), nullptr);
        EXPECT_EQ(again->plot()->dimension, row.dimension);
        // Comparing the whole text also covers the options and plot data that the checks above do
        // not name.
        EXPECT_EQ(record(again), first);
    }
}

TEST_F(GLPlotRegionTest, DamagedOrOutOfRangeRecordsGiveNoElementOrTheBoundsAndReadingGoesOn) {
    auto r = region(k2D, 2);
    r->setPlotSize(320, 240, 240);
    const std::string good = record(r.get());
    // Runs from the plot data to the end of the record, with the region's own closing brace. Put
    // behind any tag and three sizes, it makes a complete record.
    const std::string plotData = good.substr(good.find("{PLOTDATA"));
    const std::string after = "{GLPLOT2D 10 10 10 " + plotData;   // a good record behind each case
    // A 3-D region's record with a damaged digit in its tag: plot data of the other dimension.
    auto solid = region(k3D, 3);
    const std::string solidRecord = record(solid.get());
    ASSERT_EQ(solidRecord.rfind("{GLPLOT3D ", 0), 0u) << solidRecord;
    // The two tags are equally long, so just the tag changes and the sizes and three-dimensional
    // plot data stay as written.
    const std::string otherDimension = "{GLPLOT2D" + solidRecord.substr(std::string("{GLPLOT3D").size());
    // Plot data whose structure holds a node no copy takes (a prompt as the arguments of the
    // second curves, which the plot engine reads as curves without points): the region could
    // show the plot but never write it.
    KWorksheetWriter uncopied;
    uncopied.writeRaw("{GLPLOT2D 100 100 100 ");
    // Operand 1 of the arguments is the first CURVES call and operand 2 the second.
    Dag args = dag_op(parse_text(k2D), 2);
    // Keeps the name of the second CURVES call and replaces its arguments by a prompt node.
    Dag promptCurves = dag_new2(DAG_FUNCTION, dag_op(dag_op(args, 2), 1), dag_new0(DAG_PROMPT));
    writePlotData(uncopied, nullptr, dag_new2(DAG_EXPSEQ, dag_op(args, 1), promptCurves), 2);
    uncopied.writeRaw("}");
    // The elements count includes the good record behind each case: 2 means that the odd record
    // was kept with its sizes brought into bounds, 1 that it gave nothing. The truncated one gives
    // 0, since its open braces take in the good record too.
    struct Row { const char* name; std::string bytes; int elements; int width; int height; } rows[] = {
        {"huge width", "{GLPLOT2D 1000000000 240 240 " + plotData, 2, GLPlotRegion::kMaxStoredSize, 240},
        {"negative sizes", "{GLPLOT2D -5 -7 -9 " + plotData, 2, WindowRegion::MIN_SIZE, WindowRegion::MIN_SIZE},
        {"no plot data", "{GLPLOT2D 100 100 100 }", 1, 0, 0},
        {"damaged plot data", "{GLPLOT2D 100 100 100 {PLOTDATA 7 \"x\" 0 } }", 1, 0, 0},
        {"plot data of the other dimension", otherDimension, 1, 0, 0},
        {"a structure that does not copy", uncopied.getBuffer(), 1, 0, 0},
        {"truncated", good.substr(0, good.size() / 2), 0, 0, 0},
    };
    for (const Row& row : rows) {
        auto back = read(row.bytes + after);
        ASSERT_EQ(static_cast<int>(back.size()), row.elements) << row.name;
        if (row.elements == 2) {
            auto* first = static_cast<GLPlotRegion*>(back[0].get());
            EXPECT_EQ(first->plotWidth(), row.width) << row.name;
            EXPECT_EQ(first->plotHeight(), row.height) << row.name;
        }
        if (row.elements >= 1) {
            // The good record asks for a width of 10 and comes back as 20, because sizes below the
            // minimum are raised.
            EXPECT_EQ(static_cast<GLPlotRegion*>(back.back().get())->plotWidth(), 20) << row.name;
        }
    }
}

// Two lifetimes are tested one after the other: first the region must hold its expression without
// the storage it was parsed in, then the copy must hold its own without the region it was copied
// from.
TEST_F(GLPlotRegionTest, ThePlotExpressionSurvivesTheReplyStorageAndCopiesHaveTheirOwnPlot) {
    auto r = region(k3D, 3);
    ASSERT_NE(r->plotExpression(), nullptr);
    EXPECT_EQ(r->plot()->source, nullptr) << "the record no longer points into the reply";
    // Printed while the original is alive, for comparison with the copy once the original is gone.
    const std::string text = print_to_text(r->plotExpression());
    EXPECT_NE(text.find("POLYGONS"), std::string::npos) << text;

    std::unique_ptr<Element> copy(r->cloneElement());
    auto* c = static_cast<GLPlotRegion*>(copy.get());
    ASSERT_NE(c->plot(), nullptr);
    EXPECT_NE(c->plot(), r->plot());
    // Deletes the first region together with its storage. A copy that shared the plot or its
    // expression would fail in the lines that follow.
    r.reset();
    EXPECT_EQ(print_to_text(c->plotExpression()), text);
    EXPECT_EQ(c->plot()->dimension, 3);
}

// An "INLPLOT" record of the structure of `text`, with the fields after it as given.
std::string inlinePlot(const char* text, const std::string& fields) {
    // The area is declared before the push, so the push ends first when the function returns. The
    // expression has been written into the buffer by then, and the string handed back needs no
    // storage area.
    OwnedArea scratch(0, "test-inline");
    StoragePush push(scratch.get());
    Dag call = parse_text(text);
    KWorksheetWriter writer;
    writer.writeRaw("{INLPLOT ");
    // Writes the arguments of the PLOT or PLOT3D call without the call itself; the dimension, the
    // first of the fields that follow, tells the reader which it was.
    writer.writeExpression(dag_op(call, 2));
    writer.writeRaw(" " + fields + " }");
    return writer.getBuffer();
}

// A record that stops after the sizes takes the options the engine derives from the structure.
// Given options replace them, each checked by itself: in the last row 99, 77 and -4 fall back to
// the engine's values while 2.5, 30 and 60 are still taken.
TEST_F(GLPlotRegionTest, InlinePlotRecordsBecomeRegionsWithCheckedOptions) {
    // The options the engine derives from the 3-D structure alone.
    auto derived = region(k3D, 3);
    // Read from a region built from the same text, so the expected values follow the engine
    // instead of being fixed numbers here.
    const StoredPlotOptions engine = storedPlotOptions(*derived->plot());

    struct Row {
        const char* name;
        std::string fields;
        int style, axes, lightModel;
        double r, theta, phi;
    } rows[] = {
        {"five fields", "3 300 200 200", engine.style, engine.axesStyle, engine.lightModel, engine.r, engine.theta, engine.phi},
        {"all fields", "3 300 200 200 3 1 2 2 1 2 3 2 1 2.5 30 60", 3, 2, 3, 2.5, 30, 60},
        {"style 99 and bad values", "3 300 200 200 99 1 2 2 1 2 77 -4 1 2.5 30 60", engine.style, engine.axesStyle,
         engine.lightModel, 2.5, 30, 60},
    };
    for (const Row& row : rows) {
        auto back = read(inlinePlot(k3D, row.fields));
        ASSERT_EQ(back.size(), 1u) << row.name;
        // An inline plot record becomes a region of the same kind as a GLPLOT3D record gives.
        EXPECT_EQ(back[0]->elementKind(), KIND_GL_PLOT_3D) << row.name;
        auto* r = static_cast<GLPlotRegion*>(back[0].get());
        EXPECT_EQ(r->plotWidth(), 300) << row.name;
        EXPECT_EQ(r->plotHeight(), 200) << row.name;
        ASSERT_NE(r->plot(), nullptr) << row.name;
        const StoredPlotOptions o = storedPlotOptions(*r->plot());
        EXPECT_EQ(o.style, row.style) << row.name;
        EXPECT_EQ(o.axesStyle, row.axes) << row.name;
        EXPECT_EQ(o.lightModel, row.lightModel) << row.name;
        EXPECT_DOUBLE_EQ(o.r, row.r) << row.name;
        EXPECT_DOUBLE_EQ(o.theta, row.theta) << row.name;
        EXPECT_DOUBLE_EQ(o.phi, row.phi) << row.name;
        // The region must have an expression to write again, although the record it came from was
        // of another form.
        ASSERT_NE(r->plotExpression(), nullptr) << row.name;
    }
}

// The cases are a dimension of 5, a structure the engine does not know, a huge width, numbers too
// large for a double, and missing fields. After each of them the good record with a width of 100
// must still be read.
TEST_F(GLPlotRegionTest, BadInlinePlotRecordsGiveNoElementAndReadingGoesOn) {
    const std::string next = inlinePlot(k2D, "2 100 80 80");
    for (const std::string& bad : {inlinePlot(k2D, "5 100 80 80"), inlinePlot("PLOT(FOO(1));", "2 100 80 80"),
                                   inlinePlot(k2D, "2 1000000000 80 80"),
                                   inlinePlot(k2D, "2 100 80 80 1 1 1 1 1 1 1 1 1 1e999 30 -1e999"),
                                   inlinePlot(k2D, "2 100")}) {
        auto back = read(bad + next);
        ASSERT_FALSE(back.empty()) << bad;
        EXPECT_EQ(static_cast<GLPlotRegion*>(back.back().get())->plotWidth(), 100) << bad;
        // A second element is allowed just where the size was brought down to the bound. Any other
        // bad record that still gave an element would fail here on its width.
        if (back.size() == 2) {
            EXPECT_EQ(static_cast<GLPlotRegion*>(back[0].get())->plotWidth(), GLPlotRegion::kMaxStoredSize);
        }
    }
}

// A plot child window that records what the region asks of it.
struct FakePlotWindow final : PlotChildWindow {
    // The log belongs to the test and must outlive the window, which writes to it even from its
    // destructor.
    std::vector<std::string>* log;
    int part = -1;
    explicit FakePlotWindow(std::vector<std::string>* l) : log(l) {}
    // Puts the deletion in the log, so the tests can tell that the region owns its window and when
    // it lets go of it.
    ~FakePlotWindow() override { log->push_back("deleted"); }
    void show(bool) override {}
    void setPos(std::int32_t, std::int32_t) override {}
    void getPos(std::int32_t& x, std::int32_t& y) const override { x = y = 0; }
    void getSize(std::int32_t& w, std::int32_t& h) const override { w = h = 10; }
    void setSize(std::int32_t, std::int32_t) override {}
    bool isMinimized() const override { return false; }
    bool isMaximized() const override { return false; }
    OutputDevice* deviceContext() const override { return nullptr; }
    void grabFocus() override {}
    bool hasFocus() const override { return false; }
    void setBusyPointer(bool) override {}
    // A null plot is logged in words of its own, since taking the plot away is a different request
    // from showing one.
    void setPlot(PlotRecord* plot) override { log->push_back(plot ? "plot" : "no plot"); }
    void setCaptureWhenActive(bool on) override { log->push_back(on ? "capture" : "no capture"); }
    void dropResources() override { log->push_back("drop"); }
    int partUnderPointer() const override { return part; }
};

TEST_F(GLPlotRegionTest, TheRegionDrivesItsPlotWindow) {
    std::vector<std::string> log;
    FakePlotWindow* made = nullptr;
    PlotWindowHost host;
    // Called when the region asks for its window. The region gets the ownership, and made keeps a
    // plain pointer for comparison, good until the region is deleted.
    host.make = [&](GLPlotRegion&) {
        auto w = std::make_unique<FakePlotWindow>(&log);
        made = w.get();
        return w;
    };
    // Host, document and region are declared in this order, so that each goes before the one it
    // depends on.
    HostedDocument document(&host);
    auto r = region(k2D, 2);
    r->setDocument(&document);
    r->createChildWindow();
    ASSERT_EQ(r->plotWindow(), made);
    WalkControl control;
    r->caretArrived();
    // The caret's arrival turned the capture on and its leaving turns it off again, which gives
    // the first two entries of the expected log.
    r->handleNotice(ElementNotice::CaretLeft, control);
    // The window must be told before the record goes, or it would go on drawing a plot that no
    // longer exists. This is the entry "no plot".
    r->setPlotRecord(nullptr);
    // Only the smart plot kinds ask the window what lies under the pointer.
    ElementPosition position;
    EXPECT_FALSE(r->isPositionUnselected(position));
    r.reset();
    const std::vector<std::string> expected = {"capture", "no capture", "no plot", "deleted"};
    // Comparing the whole list also shows what must not happen: there is no "plot" entry from
    // making the window and no "drop" entry at all.
    EXPECT_EQ(log, expected);
}

// The window comes from the host of the region's document, and only while that host lasts: a
// region with no document, in a document without a host, or in one whose host went gets none
// and asks nothing.
TEST_F(GLPlotRegionTest, TheWindowComesFromTheDocumentsHostWhileItLasts) {
    std::vector<std::string> log;
    int asked = 0;
    Document document;
    auto r = region(k2D, 2);
    // Asking without a document must do nothing. The same holds below for a document that has no
    // host yet.
    r->createChildWindow();
    EXPECT_EQ(r->plotWindow(), nullptr) << "no document";
    r->setDocument(&document);
    r->createChildWindow();
    EXPECT_EQ(r->plotWindow(), nullptr) << "no host";
    PlotChildWindow* made = nullptr;
    {
        // The host lives in this block alone, while the document goes on. After the block the
        // document must no longer use the pointer it was given.
        PlotWindowHost host;
        host.make = [&](GLPlotRegion& asking) {
            ++asked;
            // The host is told which region asks, and it must be the region itself, not a copy.
            EXPECT_EQ(&asking, r.get());
            auto w = std::make_unique<FakePlotWindow>(&log);
            made = w.get();
            return w;
        };
        document.setHost(&host);
        r->createChildWindow();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(r->plotWindow(), made);
    }
    // Asked again without a host, the region keeps the window it has: it is neither replaced nor
    // dropped, and the count of askings stays at 1.
    r->createChildWindow();
    EXPECT_EQ(asked, 1) << "a host that went is not asked";
    EXPECT_EQ(r->plotWindow(), made);
    r.reset();
}

// ---- LaTeX export ----------------------------------------------------------------------------

std::string gShown;
// The hook is a plain function, so the text goes to a global. It is appended, so several messages
// from one export all remain visible.
void keepShown(void*, int, const char* text) { gShown += text; }

// A test device: writes "EPS style=<style>" for the plot it gets; "broken" then fails.
std::int32_t epsDriver(const char* device, const char*, const char*, const char*, PlotByteWriter writer, int,
                       PlotRecord* plot, const char*, int, int, PlotSink*) {
    // The style in the text shows which plot record reached the device and that changes made to it
    // were seen.
    const std::string text = "EPS style=" + std::to_string(plot->objectOptions.style) + "\n";
    for (char c : text) writer(nullptr, c);
    // The failure comes after all the bytes have gone out. The output file therefore already has
    // content when the error strikes, and the export has to remove it again.
    if (std::string(device) == "broken") tovu_error("the device broke");
    return 1;
}

struct LatexRun {
    std::string tex;
    std::string shown;
};

// Exports the elements as one document and returns the LaTeX text together with the messages
// shown. The device name is cut to the size of the settings field.
LatexRun exportLatex(const std::vector<Element*>& elements, const std::string& path, const char* device) {
    static InterfaceSettings settings;
    std::snprintf(settings.plotdevice, sizeof settings.plotdevice, "%s", device);
    std::ostringstream out;
    KLatexExportWriter writer(&out, 0);
    // One state serves all the elements of a run, which is how the file numbers go on from sheet01
    // to sheet02. A new run starts at 01 again.
    LatexExportState state;
    state.writer = &writer;
    state.settings = &settings;
    state.path = path;
    state.baseName = "sheet";
    gShown.clear();
    MessageGuiHooks hooks;
    hooks.errorBox = keepShown;
    // Answers that the interface is running, so that errors are sent to the box hook, where the
    // test can read them.
    hooks.isRunning = [] { return true; };
    messages_set_gui_hooks(hooks);
    for (Element* e : elements) {
        WalkControl control;
        control.context = &state;
        control.flags = WALK_BEFORE | WALK_AFTER;
        walkTask(*e, WalkTask::ExportLatex, control);
    }
    // The hooks are global and would otherwise still collect messages in later tests.
    messages_clear_gui_hooks();
    writer.writeString("", true);
    return {out.str(), gShown};
}

// A file that cannot be opened gives an empty string, so a missing file shows up as a failed
// comparison.
std::string fileText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(GLPlotRegionTest, LatexExportWritesNumberedEpsFilesOfThePlotRecord) {
    // One function serves under two names. It is told the device name and fails for "broken"
    // alone, so both devices write the same bytes.
    plot_driver_register("testeps", epsDriver, nullptr);
    plot_driver_register("broken", epsDriver, nullptr);
    // The process number keeps the folders of test runs going on at the same time apart.
    const std::string folder = ::testing::TempDir() + "glplot_latex_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(folder);
    auto first = region(k2D, 2);
    auto second = region(k3D, 3);
    // The option menus set the style on the plot record: the file is written with it.
    second->plot()->objectOptions.style = STYLE_POINT;

    LatexRun run = exportLatex({first.get(), second.get()}, folder + "sheet.tex", "testeps");
    EXPECT_EQ(run.shown, "");
    EXPECT_NE(run.tex.find("\\kelvoplot{sheet01.eps}"), std::string::npos) << run.tex;
    EXPECT_NE(run.tex.find("\\kelvoplot{sheet02.eps}"), std::string::npos) << run.tex;
    // The expected style is read from the plot record itself, so the test does not depend on the
    // engine's default.
    EXPECT_EQ(fileText(folder + "sheet01.eps"), "EPS style=" + std::to_string(first->plot()->objectOptions.style) + "\n");
    EXPECT_EQ(fileText(folder + "sheet02.eps"), "EPS style=" + std::to_string(STYLE_POINT) + "\n");

    struct Row { const char* name; std::string path; const char* device; const char* message; } rows[] = {
        {"unwritable folder", folder + "missing/sheet.tex", "testeps", "could not open `"},
        {"device failing part way", folder + "sheet.tex", "broken", "the device broke"},
    };
    for (const Row& row : rows) {
        // Removes what the good run or the row before left behind, so that a file found below can
        // come from this export alone.
        std::filesystem::remove(folder + "sheet01.eps");
        run = exportLatex({first.get()}, row.path, row.device);
        EXPECT_EQ(run.shown.rfind("LaTeX Plot Error:\n", 0), 0u) << row.name << ": " << run.shown;
        EXPECT_NE(run.shown.find(row.message), std::string::npos) << row.name << ": " << run.shown;
        // A failed picture must leave no macro in the text, or the document would ask for a file
        // that is not there.
        EXPECT_EQ(run.tex.find("kelvoplot"), std::string::npos) << row.name;
        EXPECT_FALSE(std::filesystem::exists(folder + "sheet01.eps")) << row.name;
        EXPECT_FALSE(std::filesystem::exists(folder + "missing/sheet01.eps")) << row.name;
    }
    // The driver table is global, so the test devices are taken out again.
    plot_driver_reset();
    std::filesystem::remove_all(folder);
}

// Two regions exported through the EPS driver library of the device "ps": the document
// holding their macros compiles with latex against each of the project's style files, and the
// pictures come from the two EPS files.
TEST_F(GLPlotRegionTest, LatexOfTwoRegionsCompilesWithEachStyleFile) {
    // Clears the registered drivers first, so that "ps" has to come from the library in the driver
    // folder.
    plot_driver_reset();
    plot_set_driver_folder((std::string(build_paths::data_dir()) + "/drivers").c_str());
    const std::string folder = ::testing::TempDir() + "glplot_latex_ps_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(folder);
    auto first = region(k2D, 2);
    auto second = region(k3D, 3);
    const LatexRun run = exportLatex({first.get(), second.get()}, folder + "sheet.tex", "ps");
    // Stops here on an export error, since compiling a document without its pictures would hide
    // the cause.
    ASSERT_EQ(run.shown, "");
    for (const char* eps : {"sheet01.eps", "sheet02.eps"})
        EXPECT_EQ(fileText(folder + eps).rfind("%!PS-Adobe", 0), 0u) << eps;
    const struct {
        const char* name;
        const char* preamble;
        const char* style;
    } documents[] = {
        {"plots2e", "\\documentclass{article}\n\\usepackage{kelvo2e}\n", "kelvo2e.sty"},
        {"plots209", "\\documentstyle[kelvo209]{article}\n", "kelvo209.sty"},
    };
    const std::string latexDir = std::string(build_paths::binary_dir()) + "/share/latex";
    for (const auto& d : documents) {
        SCOPED_TRACE(d.name);
        {
            std::ofstream out(folder + d.name + ".tex");
            out << d.preamble << "\\begin{document}\n" << run.tex << "\n\\end{document}\n";
        }
        // The document names its pictures without a path, so latex runs in their folder. The colon
        // at the end of TEXINPUTS keeps the standard search path, where the document classes are
        // found. With nonstopmode and halt-on-error an error ends the run with a failure status
        // instead of waiting for input.
        const std::string command = "cd " + folder + " && TEXINPUTS=" + latexDir +
                                    ": latex -interaction=nonstopmode -halt-on-error " + d.name + ".tex > /dev/null 2>&1";
        const int status = std::system(command.c_str());
        const std::string log = fileText(folder + d.name + ".log");
        // Shows at most the last 3000 characters of the log, where latex reports what stopped it;
        // the test on the size keeps the subtraction from going below zero.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
        // TeX begins an error message with an exclamation mark at the start of a line.
        EXPECT_EQ(log.find("\n! "), std::string::npos) << log;
        // The log names the files it loads with their paths. This makes sure that the project's
        // style file was used and not another of the same name.
        EXPECT_NE(log.find(latexDir + "/" + d.style), std::string::npos) << log;
        for (const char* eps : {"sheet01.eps", "sheet02.eps"}) EXPECT_NE(log.find(eps), std::string::npos) << eps;
    }
    // pdflatex takes the same document: graphicx has epstopdf turn each EPS picture into a PDF
    // beside it (a missing converter leaves empty boxes and "not found" in the log), and the
    // page, which holds nothing but the two plots, shows their ink.
    {
        SCOPED_TRACE("pdflatex");
        // Uses the plots2e.tex that the loop left in the folder. The two commands are joined, so a
        // failure of either gives a failure status. With -singlefile the page is written as
        // page.pgm, without a page number in the name.
        const std::string command = "cd " + folder + " && TEXINPUTS=" + latexDir +
                                    ": pdflatex -interaction=nonstopmode -halt-on-error plots2e.tex > /dev/null 2>&1"
                                    " && pdftoppm -r 40 -gray -singlefile plots2e.pdf page";
        const int status = std::system(command.c_str());
        const std::string log = fileText(folder + "plots2e.log");
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
        EXPECT_EQ(log.find("not found"), std::string::npos) << log;
        for (const char* pdf : {"sheet01-eps-converted-to.pdf", "sheet02-eps-converted-to.pdf"}) {
            EXPECT_TRUE(std::filesystem::exists(folder + pdf)) << pdf;
            EXPECT_NE(log.find(pdf), std::string::npos) << pdf;
        }
        // The rendered page, a binary PGM: its header ("P5", width, height, maximum) and one byte a pixel.
        std::istringstream pgm(fileText(folder + "page.pgm"));
        std::string magic;
        int width = 0, height = 0, maximum = 0;
        pgm >> magic >> width >> height >> maximum;
        // One white-space byte separates the header from the pixels. Reading the numbers leaves it
        // in the stream, and it would shift the pixel data by one if it stayed.
        pgm.get();
        ASSERT_EQ(magic, "P5");
        ASSERT_GT(width * height, 0);
        const std::string pixels((std::istreambuf_iterator<char>(pgm)), std::istreambuf_iterator<char>());
        // Each pixel takes one byte, so the rest of the file must be exactly width times height
        // long. A shorter file would mean a broken rendering.
        ASSERT_EQ(pixels.size(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        // Counts pixels darker than half the maximum. The loop takes them as unsigned char,
        // because a light pixel such as 255 could be negative as a plain char and count as ink. On
        // a page of 340 x 440 = 149600 pixels, the count would have to lie between 374 and 74800.
        std::size_t inked = 0;
        for (unsigned char p : pixels) inked += p < maximum / 2;
        // Two plots with their axes and curves: far more than a stray mark, far less than a filled page.
        EXPECT_GT(inked, pixels.size() / 400) << inked << " of " << pixels.size();
        EXPECT_LT(inked, pixels.size() / 2) << inked << " of " << pixels.size();
    }
    plot_driver_reset();
    // After a failure the folder stays, with the logs and pictures needed to find the cause.
    if (!::testing::Test::HasFailure()) std::filesystem::remove_all(folder);
}

}  // namespace


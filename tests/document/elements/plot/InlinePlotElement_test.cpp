// The inline plot element on off-screen devices: the picture of a sine curve at the pixels the
// scaling gives, the clipboard bitmap and the HTML export's GIF, the "INLPLOT" record (its 47
// fields, read back as a GL plot region), clones, print views, resizing, the display-failed
// state, the "gdi" driver, and the mouse of 3-D plots.  The replay of the 3-D plot library
// (gl3d::Output, compiled into this test) draws the same pixels for the same records.
#include "document/elements/plot/InlinePlotElement.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>

#include "tests/document/elements/common/LayoutFakes.h"
#include "document/elements/plot/GLPlotRegion.h"
#include "document/elements/plot/PlotControls.h"
#include "document/elements/plot/PlotData.h"
#include "document/elements/plot/PlotMenuItem.h"
#include "document/export/HtmlExporter.h"
#include "document/export/LatexExport.h"
#include "document/records/KExportWriter.h"
#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "document/styles/StyleSet.h"
#include "platform/os/sysprobe.h"
#include "document/styles/WorksheetTagTable.h"
#include "document/tree/DocumentHost.h"
#include "platform/gl3d/FontMapping.h"
#include "platform/gl3d/Output.h"
#include "platform/gui/Application.h"
#include "platform/gui/Bitmap.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/Menu.h"
#include "platform/gui/Resource.h"
#include "plot/plot_device.h"
#include "plot/render/view.h"
#include "tests/document/RecordingHost.h"
#include "tests/support/build_paths.h"
#include "tests/support/surface_text.h"
#include "tovu/ifvars.h"
#include "tovu/parse_driver.h"
#include "util/errjump.h"
#include "util/messages.h"

// Last: Qt's keyword macros (emit) must not meet the project's headers.
#include <QImage>
#include <QString>

namespace {

constexpr double kPi = 3.14159265358979323846;

// plot(sin(x), x = 0 .. 2*Pi) as the kernel sends it: one curve of n points.
std::string sineCurve(int n) {
    // Seventeen significant digits let each double read back to the same value, so the parser sees
    // the very abscissas computed here. The divisor n - 1 puts the first point at 0 and the last
    // at 2*Pi, so n must be at least 2. With n = 201 the point i = 50 lies at 2*Pi*50/200 = Pi/2,
    // which makes the peak (Pi/2, 1) a real vertex of the curve; with n = 101 it is i = 25.
    std::ostringstream s;
    s.precision(17);
    s << "PLOT(CURVES([";
    for (int i = 0; i < n; ++i) {
        const double x = 2 * kPi * i / (n - 1);
        s << (i ? "," : "") << "[" << x << "," << std::sin(x) << "]";
    }
    s << "]), AXESSTYLE(NONE));";
    return s.str();
}

// A 3 x 3 grid over the unit square in one frame. The record test reads the PROJECTION arguments
// back as theta 30, phi 60 and projection parameter 1, and the drag and typed-angle tests start
// from the same two angles, so changing them here changes the numbers expected there.
const char* const k3D =
    "PLOT3D(GRID(0..1, 0..1, [[0,0.5,1],[0.5,1,0.5],[1,0.5,0]]), AXESSTYLE(BOX), PROJECTION(30, 60, 1));";

// Packs a colour as 0xRRGGBB, the layout that pixelColor and the recorded styles are compared in.
// For example red 255, green 128 and blue 0 give 0xFF8000.
std::uint32_t rgbOf(const Color& c) {
    return std::uint32_t{c.red8()} << 16 | std::uint32_t{c.green8()} << 8 | c.blue8();
}

// How many pixels of two pictures of one size differ.
int differingPixels(const Bitmap& a, const Bitmap& b) {
    // A difference in size is reported here but does not stop the count, which then runs over the
    // size of the first picture. The number means something only when the two sizes agree.
    EXPECT_EQ(a.getSizePixel(), b.getSizePixel());
    int n = 0;
    for (int y = 0; y < a.getSizePixel().height; ++y)
        for (int x = 0; x < a.getSizePixel().width; ++x) n += rgbOf(a.getPixel(Point(x, y))) != rgbOf(b.getPixel(Point(x, y)));
    return n;
}

// A view that also records bitmaps, filled polygons, pixels and clip rectangles.
class RecordingPlotView : public FixedView {
public:
    using FixedView::FixedView;
    // Stores the picture together with its target rectangle, so equal indices of the two lists
    // belong to one drawing. Some tests clear the bitmaps alone; after that the indices no longer
    // match, and the last rectangle has to be read with back().
    void drawBitmap(const ElementRect& rect, const Bitmap& bitmap) override {
        bitmaps.push_back(bitmap);
        bitmapRects.push_back(rect);
    }
    void fillPolygon(const ViewPointList&, std::uint32_t, int) override { ++polygons; }
    void drawPixelInPenColour(const ElementPoint&) override { ++pixels; }
    void redraw(const ElementRect&) override { ++redraws; }
    // Keeps the character style index of each selection and drops the rest of the key. The font
    // test looks for the plot's style indices in this list after a print paint, so it has to clear
    // the list just before painting.
    void selectStyle(const StyleKey& key, bool) override { selected.push_back(key.charStyle); }
    // Records the colour and the width of each pen in the order they are set. The colour is kept
    // as the view receives it, with red in the low byte, so a test has to swap red and blue of a
    // recorded plot colour before comparing.
    void setPen(std::uint32_t rgb, int, int width, int, bool) override { penSets.push_back({int(rgb), width}); }
    std::vector<int> selected;
    std::vector<FixedView::Pen> penSets;
    std::vector<Bitmap> bitmaps;
    std::vector<ElementRect> bitmapRects;
    int polygons = 0, pixels = 0, redraws = 0;
};

// A host recording the status lines.
struct StatusHost : RecordingHost {
    // Counts the statuses that begin with the prefix. Comparing the first prefix.size() characters
    // also copes with shorter entries, which simply do not match. The comparison is case
    // sensitive, which keeps "Frame rate set to ..." (a chosen delay) apart from "Frame Rate: ..."
    // (a measured rate).
    int countStatus(const std::string& prefix) const {
        int n = 0;
        for (const std::string& s : statuses) n += s.compare(0, prefix.size(), prefix) == 0;
        return n;
    }
};

// A document host that counts the plot builds in hand, as the program does, and answers the
// display's colour count; it records the status lines too.
struct PlotBuildHost : StatusHost {
    // Keeps a reference to the caller's counter, so that variable has to outlive the host. A test
    // can therefore read the count after the paint, or from inside a build through the break key
    // hook.
    explicit PlotBuildHost(int& counter) : counter_(counter) {}
    // Raises the counter at the start of a build and lowers it at the end. A value of 1 seen
    // during a build and 0 after it shows that the two calls came in pairs; a missing end would
    // leave the counter above 0.
    void plotBuild(bool begins) override { counter_ += begins ? 1 : -1; }
    bool monochromeDisplay() override { return monochrome; }
    bool monochrome = false;

private:
    int& counter_;
};

// Holds what the element tests share: a document with a root, a recording view in place of a real
// window, and the list of error messages. Tests parse a plot text, place an element over it, call
// paint, and then compare what the view recorded with the element's picture and its build count.
class InlinePlotTest : public LayoutFixture {
protected:
    void SetUp() override {
        gui::ensureApplication("document_inline_plot_test");
        storage_reset();
        doc = new Document;
        root = new Root;
        doc->setRoot(root);
        // One object under two names: view owns it, and plotView is a typed alias for reading the
        // recordings. The alias must not be deleted and is valid only while view holds the object.
        plotView = new RecordingPlotView(doc);
        view.reset(plotView);
        // The view kind decides where a paint goes. With 3 the element draws into its own picture
        // and hands that to the view; with 4 it draws its lines and polygons directly on the view,
        // as for printing. Tests that switch to 4 and go on afterwards set it back to 3.
        plotView->kind = 3;
        messages.clear();
        MessageGuiHooks hooks;
        // The hook captures nothing, which is why the list it fills is a static member. It
        // therefore has to be emptied in SetUp, or the messages of one test would still be there
        // in the next.
        hooks.errorBox = [](void*, int, const char* text) { messages.emplace_back(text); };
        hooks.isRunning = [] { return true; };
        messages_set_gui_hooks(hooks);
    }
    void TearDown() override {
        // The hooks go first, so an error raised while the base fixture takes the document apart
        // no longer ends up in the list.
        messages_clear_gui_hooks();
        LayoutFixture::TearDown();
    }

    // The plot record of the text in a storage area of its own (null when it does not parse).
    static PlotRecord* parsePlot(const std::string& text, int dimension) {
        // Each plot gets a storage area of its own, and the parser allocates the record in it. On
        // failure the area is deleted here, the test is marked failed and null is returned. On
        // success the area stays alive, since the returned record lies in it.
        StorageArea* area = storage_new(0, "test-plot");
        PlotRecord* plot = nullptr;
        {
            // The text parses to a function call such as PLOT(...), and it is operand 2 of that
            // call that goes to the plot reader. The message shows only the first 60 characters,
            // because a curve of 201 points would flood the output.
            Dag call = parse_text(text.c_str());
            EXPECT_TRUE(call && dag_type(call) == DAG_FUNCTION) << text.substr(0, 60);
            if (call) plot = parsePlotStructure(dag_op(call, 2), dimension, area);
        }
        EXPECT_NE(plot, nullptr);
        if (!plot) storage_delete(area);
        return plot;
    }

    // An element over the plot of the text, placed in a paragraph of the document.
    InlinePlotElement* element(const std::string& text, int dimension, int width = 404, int height = 304) {
        // Null means the text did not parse, so callers check the result with ASSERT_NE before
        // using it. The default 404 x 304 is chosen for the picture inside: the element takes 4
        // off each dimension for its border, which leaves 400 x 300.
        PlotRecord* plot = parsePlot(text, dimension);
        if (!plot) return nullptr;
        auto* e = new InlinePlotElement(plot);
        // The size is set before the layout, so the first layout already uses it. The third
        // argument is the baseline; passing the height puts the whole plot above the text line.
        e->plotSize().setPlotSize(width, height, height);
        paragraph(0, {e});
        layoutAt(800);
        return e;
    }
    void paint(InlinePlotElement* e) {
        // Calls the element's draw directly at the origin, with a rectangle far larger than the
        // pages used here, so no part is left out for lying outside the area to be redrawn. The
        // element builds the plot in this call if it has not been built yet.
        ExtentRecord piece;
        e->draw(0, 0, ElementRect{0, 0, 10000, 10000}, piece, 0);
    }

    static std::vector<std::string> messages;
    // Set by SetUp to the view that the fixture owns; null before that.
    RecordingPlotView* plotView = nullptr;
};
std::vector<std::string> InlinePlotTest::messages;

TEST_F(InlinePlotTest, SineCurveIsDrawnAtThePixelsOfTheScaling) {
    InlinePlotElement* e = element(sineCurve(201), 2);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->layoutWidth(), 400);
    EXPECT_EQ(e->layoutHeight(), 300);
    paint(e);
    ASSERT_NE(e->image(), nullptr);
    ASSERT_EQ(plotView->bitmaps.size(), 1u);
    EXPECT_EQ(plotView->bitmaps[0].getSizePixel(), Size(400, 300));
    EXPECT_EQ(plotView->bitmapRects[0].x, 2);   // border 0 + 2
    const InlinePlotFrame* frame = e->canvas().currentFrame();
    ASSERT_FALSE(frame->recorded.lines.empty());
    // The low 24 bits of a recorded style hold the colour, and the bits above carry other codes
    // such as the symbol, so the mask is needed before comparing with a pixel. The check that
    // follows rules out white: the search below would then find the background and prove nothing.
    const std::uint32_t curve = frame->recorded.lines.front().style & 0xFFFFFF;
    EXPECT_NE(curve, 0xFFFFFFu);
    // The peak (Pi/2, 1): the curve's colour within a pixel of where the scaling puts it.
    const int px = static_cast<int>(e->canvas().pixelX(kPi / 2)), py = static_cast<int>(e->canvas().pixelY(1));
    // The expected position was cut down to whole pixels, while the line drawing may round the
    // other way, so the 3 x 3 block around it is searched. The flag in both loop conditions ends
    // the search at the first hit.
    bool found = false;
    for (int dy = -1; dy <= 1 && !found; ++dy)
        for (int dx = -1; dx <= 1 && !found; ++dx) found = e->image()->pixelColor(px + dx, py + dy) == curve;
    EXPECT_TRUE(found) << px << ", " << py;
    // Without axes the curve is the only thing drawn, and the scaling leaves a margin around it,
    // so the four corners must still show the background. Ink there would mean a wrong scale or a
    // stray axis.
    for (auto [x, y] : {std::pair{0, 0}, {399, 0}, {0, 299}, {399, 299}})
        EXPECT_EQ(e->image()->pixelColor(x, y), 0xFFFFFFu) << x << ", " << y;
    // The picture shown is the image.
    EXPECT_EQ(plotView->bitmaps[0], e->image()->bitmap());
    // A plot of one frame has no timer.
    EXPECT_FALSE(e->playback().hasTimer());
    // A single frame is a still plot even though the element owns a playback object. Context bar 1
    // is the one of 2-D plots; the 3-D plot of the driver test answers 2.
    EXPECT_FALSE(e->isAnimation());
    EXPECT_EQ(e->contextBar(), 1);
}

TEST_F(InlinePlotTest, OnAMonochromeDisplayTheCurveIsDrawnInBlack) {
    int builds = 0;
    // The host answers the display question with monochrome and counts builds in the local
    // variable, which is declared first because the host refers to it.
    PlotBuildHost host(builds);
    host.monochrome = true;
    doc->setHost(&host);
    std::string redCurve = sineCurve(201);
    // Replaces the two characters "])" that close the curve by "], COLOUR(RGB, 1, 0, 0))", so the
    // colour becomes a second argument of CURVES and the rest of the text stays as it was.
    redCurve.replace(redCurve.find("]), AXESSTYLE"), 2, "], COLOUR(RGB, 1, 0, 0))");
    InlinePlotElement* e = element(redCurve, 2);
    ASSERT_NE(e, nullptr);
    paint(e);
    ASSERT_NE(e->image(), nullptr);
    const InlinePlotFrame* frame = e->canvas().currentFrame();
    ASSERT_FALSE(frame->recorded.lines.empty());
    // The record keeps the red that the plot asks for, and only the drawing turns it into black. A
    // recorded black would mean that the substitution had moved into the build, and a later print
    // on a colour device would have lost the colour.
    EXPECT_EQ(frame->recorded.lines.front().style & 0xFFFFFF, 0xFF0000u) << "the plot itself asks for red";
    // The picture holds the background and black, nothing of the curve's colour.
    std::set<std::uint32_t> colours;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) colours.insert(e->image()->pixelColor(x, y));
    // Comparing the whole set catches three errors at once: a leftover of red, a grey from
    // smoothing, and a picture without a curve, which would contain white alone.
    EXPECT_EQ(colours, (std::set<std::uint32_t>{0, 0xFFFFFF}));
    EXPECT_EQ(builds, 0) << "the build told the host of its end";
    // The host is a local variable and the document lives until TearDown, so the document has to
    // let go of it here.
    doc->setHost(nullptr);
}

TEST_F(InlinePlotTest, ClipboardBitmapAndHtmlGifAreThePicture) {
    InlinePlotElement* e = element(sineCurve(101), 2);
    ASSERT_NE(e, nullptr);
    // There is no drawn frame to copy before the first paint, and the element answers false
    // instead of putting an empty picture on the clipboard.
    EXPECT_FALSE(e->copyAsBitmap()) << "nothing drawn yet";
    paint(e);
    ASSERT_TRUE(e->copyAsBitmap());
    EXPECT_EQ(Clipboard::pasteBitmap(), e->image()->bitmap());

    // mkdtemp writes the chosen name over the six X characters, so the template has to be a
    // writable array and not a string literal.
    char folder[] = "/tmp/inline_plot_export_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    {
        // The block ends the exporter before the folder is searched, so the files are looked at
        // only when the export is over.
        HtmlExporter exporter(FilePath(String(std::string(folder) + "/doc.html")));
        WalkControl control;
        control.htmlExporter = &exporter;
        e->exportHtmlElement(control);
    }
    // The test does not know how the exporter names its pictures or whether it uses a subfolder,
    // so it walks the whole tree and takes a file by its extension.
    std::string gif;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".gif") gif = entry.path().string();
    ASSERT_FALSE(gif.empty());
    const std::string ppm = std::string(folder) + "/out.ppm";
    // giftopnm from Netpbm decodes the GIF independently of the project's own code and has to be
    // installed where the test runs. Its output starts with a short text header of a two-character
    // mark, the width and the height, which is all the test reads back.
    ASSERT_EQ(std::system(("giftopnm '" + gif + "' > '" + ppm + "' 2>/dev/null").c_str()), 0);
    FILE* f = std::fopen(ppm.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char magic[3] = {};
    int w = 0, h = 0;
    ASSERT_EQ(std::fscanf(f, "%2s %d %d", magic, &w, &h), 3);
    std::fclose(f);
    EXPECT_EQ(w, 400);
    EXPECT_EQ(h, 300);
    std::filesystem::remove_all(folder);
}

// Reads the 47 fields of an "INLPLOT" record.
struct InlineFields {
    // The arrays have 48 places so that an index is the field's number in the record, counted from
    // 1. Index 0 stays unused and field 1 is the expression. Of the fields 2 to 47, the three
    // numbers 15, 16 and 17 are doubles and the other 43 are integers.
    Dag structure = nullptr;
    int ints[48] = {};
    double doubles[48] = {};
    bool endsAfter47 = false;
};
// A global, because the reader below is registered as a plain function and has no other way to
// hand its values to the test.
InlineFields readFields;
bool readInlineFields(KWorksheetReader& reader, Element*& out, Element*) {
    out = nullptr;
    // Starts from empty fields, so a record that is read badly cannot pass with values left over
    // from an earlier read.
    readFields = InlineFields();
    reader.readExpression(readFields.structure);
    // The loop has to follow the written order exactly: a field read with the wrong type would
    // shift those after it. The end of the record is tested before skipRecord, since skipping
    // moves past the very place that the test is about.
    for (int i = 2; i <= 47; ++i) {
        if (i >= 15 && i <= 17) reader.readDouble(readFields.doubles[i]);
        else reader.readInt(readFields.ints[i]);
    }
    readFields.endsAfter47 = reader.atRecordEnd();
    reader.skipRecord();
    return true;
}

// Runs the same record-writing walk as for a worksheet, but over one element and into memory. Both
// the before and the after phase are asked for, so that an element which writes on either side of
// its children is recorded completely.
std::string recordOf(Element* e) {
    KWorksheetWriter writer;
    WalkControl control;
    control.flags = WALK_BEFORE | WALK_AFTER;
    control.writer = &writer;
    walkTask(*e, WalkTask::WriteRecord, control);
    return writer.getBuffer();
}

Element* readBack(const std::string& bytes) {
    // The bytes hold one element and no file header, so the major version that a header would give
    // is set by hand. The tag table picks the reader registered for the record's name, which lets
    // a test swap readers between two calls. The caller owns the result, which is null when the
    // reader makes no element.
    KWorksheetReader reader;
    reader.openMemory(bytes + "}");
    reader.majorVersion = 3;
    Element* e = nullptr;
    EXPECT_TRUE(worksheetTagTable.readNewRep(reader, e, nullptr, false, nullptr));
    return e;
}

TEST_F(InlinePlotTest, RecordHasItsFieldsInOrderAndReadsBackAsAGLPlotRegion) {
    InlinePlotElement* e = element(k3D, 3, 300, 250);
    ASSERT_NE(e, nullptr);
    // Sets two bits so that the record can show which survive. 0x08 marks a running playback and
    // belongs to the session; 0x02 is a stored setting. Of 0x0A only 0x02 must arrive in field 44.
    e->playback().setAnimationFlags(0x08 | 0x02);   // playing
    const std::string bytes = recordOf(e);
    ASSERT_EQ(bytes.rfind("{INLPLOT", 0), 0u) << bytes.substr(0, 40);

    // The first pass puts the test's own reader in the table to look at the raw fields. That
    // reader makes no element, so the delete receives null, which C++ allows.
    worksheetTagTable.registerReader("INLPLOT", readInlineFields);
    delete readBack(bytes);
    EXPECT_NE(readFields.structure, nullptr);
    EXPECT_TRUE(readFields.endsAfter47);
    EXPECT_EQ(readFields.ints[2], 3);
    EXPECT_EQ(readFields.ints[3], 300);
    // Fields 4 and 5 are both 250 because element() passes the height as the baseline too. Fields
    // 15 to 17 hold the projection in the order parameter, theta, phi, while the plot text gives
    // the parameter last.
    EXPECT_EQ(readFields.ints[4], 250);
    EXPECT_EQ(readFields.ints[5], 250);
    EXPECT_DOUBLE_EQ(readFields.doubles[15], 1);    // projection parameter
    EXPECT_DOUBLE_EQ(readFields.doubles[16], 30);   // first angle
    EXPECT_DOUBLE_EQ(readFields.doubles[17], 60);   // second angle
    EXPECT_EQ(readFields.ints[13], AXES_BOX);
    EXPECT_EQ(readFields.ints[44], 0x02) << "the playing bit is not written";

    // Puts the program's reader back in place of the test's and reads the same bytes a second
    // time. Without this call the record would go to readInlineFields again and no region would
    // come out.
    registerGLPlotRegionReaders();
    std::unique_ptr<Element> region(readBack(bytes));
    auto* gl = dynamic_cast<GLPlotRegion*>(region.get());
    ASSERT_NE(gl, nullptr);
    EXPECT_EQ(gl->elementKind(), KIND_GL_PLOT_3D);
    EXPECT_EQ(gl->plotWidth(), 300);
    EXPECT_EQ(gl->plotHeight(), 250);
    ASSERT_NE(gl->plot(), nullptr);
    ASSERT_NE(gl->plot()->options.orientation, nullptr);
    EXPECT_DOUBLE_EQ(gl->plot()->options.orientation->theta, 30);
    EXPECT_DOUBLE_EQ(gl->plot()->options.orientation->phi, 60);
}

TEST_F(InlinePlotTest, CloneDrawsTheSamePixels) {
    InlinePlotElement* e = element(k3D, 3);
    ASSERT_NE(e, nullptr);
    paint(e);
    // The clone belongs to the unique pointer until it is released into a paragraph below; the
    // typed pointer stays usable after that, because the object itself does not move.
    std::unique_ptr<Element> copy(e->cloneElement());
    auto* clone = dynamic_cast<InlinePlotElement*>(copy.get());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->plotSize().plotWidth(), e->plotSize().plotWidth());
    EXPECT_EQ(clone->summaryFlag(), e->summaryFlag());
    ParagraphElement* p = paragraph(0, {copy.release()});
    layoutAt(800);
    paint(clone);
    ASSERT_NE(clone->image(), nullptr);
    // The clone was laid out and painted by itself, so equal bitmaps show that the options, the
    // view and the size were copied completely.
    EXPECT_EQ(clone->image()->bitmap(), e->image()->bitmap());
    (void)p;
}

TEST_F(InlinePlotTest, PrintViewsDrawOnTheirDeviceOnlyAndResizingToTheSameSizeRebuildsNothing) {
    InlinePlotElement* e = element(k3D, 3);
    ASSERT_NE(e, nullptr);
    // The first paint of this element is a print paint. It has to build the plot, hence one build,
    // and sends polygons straight to the view without making a picture.
    plotView->kind = 4;
    paint(e);
    EXPECT_EQ(e->image(), nullptr) << "nothing is drawn into the picture";
    EXPECT_TRUE(plotView->bitmaps.empty());
    EXPECT_GT(plotView->polygons, 0);
    EXPECT_EQ(e->builds(), 1);

    plotView->kind = 3;
    // The window paint that follows finds the frames of the print paint and draws them into a new
    // picture. The build count below is still 1, so the two kinds of view share one build.
    paint(e);
    ASSERT_NE(e->image(), nullptr);
    const PlotBitmapDevice* image = e->image();
    // Sets the size the element already has. Comparing the picture's address afterwards, and not
    // just its pixels, shows that it was not thrown away and drawn again.
    e->plotSize().setPlotSize(e->plotSize().plotWidth(), e->plotSize().plotHeight(), e->baseline());
    paint(e);
    EXPECT_EQ(e->builds(), 1);
    EXPECT_EQ(e->image(), image) << "the picture is kept";
    // 404 + 20 gives 424, and less the border of 4 the new picture is 420 wide. The recorded lists
    // are independent of the size, so they can be drawn again without another build.
    e->plotSize().setPlotSize(e->plotSize().plotWidth() + 20, e->plotSize().plotHeight(), e->baseline());
    paint(e);
    EXPECT_EQ(e->builds(), 1) << "a new size replays the records";
    EXPECT_EQ(e->image()->width(), 420);
}

// Where a plot's curve (the colour of its first line) inks its picture: its leftmost and
// rightmost columns and the column of its topmost pixel.
struct CurveSpan {
    // The value -1 means that no pixel of the curve's colour was found.
    int left = -1, right = -1, peakX = -1;
};
CurveSpan curveSpan(const InlinePlotElement* e) {
    // Finds the curve by the exact colour of the first recorded line, so the element must have
    // been painted and its frame must hold a line. Smoothed pixels of a blended colour do not
    // count.
    const std::uint32_t curve = e->canvas().currentFrame()->recorded.lines.front().style & 0xFFFFFF;
    CurveSpan s;
    int top = 1 << 30;
    for (int y = 0; y < e->image()->height(); ++y)
        for (int x = 0; x < e->image()->width(); ++x) {
            if (e->image()->pixelColor(x, y) != curve) continue;
            if (s.left < 0 || x < s.left) s.left = x;
            s.right = std::max(s.right, x);
            // Rows are visited from the top, so top is set once, at the first row with ink, and
            // peakX is the leftmost curve pixel of that row. The starting value 1 << 30 is larger
            // than the height of the pictures used here.
            if (y < top) top = y, s.peakX = x;
        }
    return s;
}

// The plot grows and shrinks with the text at every zoom of the window: the picture is the
// element's shown size less the border, the curve spans it as at 100% (its ends and its peak at
// the zoom times their places there), and with axes its lines and labels are drawn at the zoom too
// (about the zoom squared times the ink of 100%).
TEST_F(InlinePlotTest, ThePictureFollowsTheZoomOfTheWindow) {
    std::string withAxes = sineCurve(201);
    // 15 is the length of "AXESSTYLE(NONE)", so the option is replaced as a whole and the rest of
    // the text stays valid.
    withAxes.replace(withAxes.find("AXESSTYLE(NONE)"), 15, "AXESSTYLE(NORMAL)");
    InlinePlotElement* e = element(sineCurve(201), 2);
    InlinePlotElement* axes = element(withAxes, 2);
    ASSERT_TRUE(e && axes);
    auto ink = [](const InlinePlotElement* p) {
        int n = 0;
        for (int y = 0; y < p->image()->height(); ++y)
            for (int x = 0; x < p->image()->width(); ++x) n += p->image()->pixelColor(x, y) != 0xFFFFFFu;
        return n;
    };
    int inkAt100 = 0;
    CurveSpan at100;
    // The pair 1/1 has to come first: its curve span and its ink are the reference for the zooms
    // after it.
    for (auto [num, den] : {std::pair{1, 1}, {1, 2}, {2, 1}, {3, 2}}) {
        SCOPED_TRACE(std::to_string(num) + "/" + std::to_string(den));
        plotView->setZoom(num, den);
        paint(e);
        ASSERT_NE(e->image(), nullptr);
        // The border is 4 pixels at every zoom and is taken off after scaling. At 3/2 the element
        // is 606 x 456 and the picture 602 x 452; at 1/2 it is 202 x 152 and the picture 198 x
        // 148. Scaling the 400 x 300 picture instead would give 600 x 450.
        const int w = 404 * num / den - 4, h = 304 * num / den - 4;
        EXPECT_EQ(e->image()->width(), w);
        EXPECT_EQ(e->image()->height(), h);
        ASSERT_FALSE(plotView->bitmapRects.empty());
        EXPECT_EQ(plotView->bitmapRects.back().width, w);
        EXPECT_EQ(plotView->bitmapRects.back().height, h);
        const CurveSpan span = curveSpan(e);
        if (num == den) at100 = span;
        // Within a pixel of 100%'s scaled and a hundredth of the width (the border and the pen).
        const double zoom = double(num) / den, slack = 1 + zoom + w / 100.0;
        // At zoom 2 the picture is 804 wide, so the allowance is 1 + 2 + 8.04, about 11 pixels. It
        // has to cover the rounding at 100 %, which the zoom magnifies, and the border, which does
        // not scale.
        EXPECT_NEAR(span.left, at100.left * zoom, slack);
        EXPECT_NEAR(span.right, at100.right * zoom, slack);
        EXPECT_NEAR(span.peakX, at100.peakX * zoom, slack);
        paint(axes);
        ASSERT_NE(axes->image(), nullptr);
        if (num == den) inkAt100 = ink(axes);
        if (num == 2 && den == 1) {
            // At zoom 2 lines that are twice as long and twice as thick cover four times the
            // pixels. The limits 3.2 and 4.8 are 20 % either side of 4; lines that stayed one
            // pixel thick would come out near 2 and fail.
            const double ratio = double(ink(axes)) / inkAt100;
            EXPECT_GT(ratio, 3.2) << "lines and labels drawn at the zoom";
            EXPECT_LT(ratio, 4.8);
        }
    }
    EXPECT_EQ(e->builds(), 1) << "a zoom replays the records";
}

// A print view (twips: 20 units a point) gets the plot at its own size and resolution: the curve
// spans the printed width, its vertices are not held to the screen's pixels, its pen is the
// curve's colour (the view's red in the low byte) as wide as a screen pixel on paper, and the
// picture of the window keeps its size.
TEST_F(InlinePlotTest, PrintViewsDrawAtTheirSizeAndResolution) {
    std::string redCurve = sineCurve(201);
    redCurve.replace(redCurve.find("]), AXESSTYLE"), 2, "], COLOUR(RGB, 1, 0, 0))");
    InlinePlotElement* e = element(redCurve, 2);
    ASSERT_NE(e, nullptr);
    paint(e);
    ASSERT_NE(e->image(), nullptr);
    // The span on the screen is taken before the view changes to printing, as the measure for the
    // printed width.
    const CurveSpan screen = curveSpan(e);
    plotView->kind = 4;
    // Twenty units a point make the view count in twips, so the page of 800 becomes 16000 units
    // wide. Both the geometry and the layout have to change before the paint.
    plotView->geometry().setUnitsPerPoint(20, 1);
    layoutAt(20 * 800);   // the page in twips
    // The lists are emptied so that only what the print paint draws is measured.
    plotView->polylines.clear();
    plotView->lines.clear();
    paint(e);
    int left = 1 << 30, right = -(1 << 30), offGrid = 0, vertices = 0;
    // Collects the outermost x values and counts the vertices that are off the screen's grid.
    // After taking away the offset of 2, a multiple of 20 would be a whole screen pixel;
    // coordinates rounded to the screen first would all land on such multiples.
    auto take = [&](const ElementPoint& p) {
        left = std::min(left, p.x), right = std::max(right, p.x);
        ++vertices;
        offGrid += (p.x - 2) % 20 != 0;
    };
    for (const auto& line : plotView->polylines)
        for (const ElementPoint& p : line) take(p);
    for (const auto& l : plotView->lines) take(l.a), take(l.b);
    ASSERT_GT(vertices, 100);
    const std::uint32_t curve = e->canvas().currentFrame()->recorded.lines.front().style & 0xFFFFFF;
    // The recorded colour is 0xRRGGBB and the view's pen has red in the low byte, so red and blue
    // change places and green stays. For this curve 0xFF0000 becomes 0x0000FF, that is 255.
    const int red = int(((curve >> 16) & 0xFF) | (curve & 0xFF00) | ((curve & 0xFF) << 16));
    bool curvePen = false;
    // A width of 20 twips is one point, which is one pixel of the window at one unit a point. Both
    // the colour and the width must belong to the same pen, so they are tested together.
    for (const FixedView::Pen& p : plotView->penSets) curvePen = curvePen || (p.rgb == red && p.width == 20);
    EXPECT_TRUE(curvePen) << "a pen of the curve's colour, 20 twips wide";
    // A span of s pixels on the screen should be 20 * s twips on paper. The allowance 20 * 400 /
    // 50 is 160 twips, or 8 screen pixels, a fiftieth of the picture's width.
    EXPECT_NEAR(right - left, 20 * (screen.right - screen.left), 20 * 400 / 50) << "the curve spans the printed width";
    EXPECT_GT(offGrid, vertices / 2) << "vertices at the printer's resolution";
    // Back at the window's units the picture must be as before, and still from the first build:
    // printing leaves neither its size nor its resolution behind in the element.
    plotView->kind = 3;
    plotView->geometry().setUnitsPerPoint(1, 1);
    layoutAt(800);
    paint(e);
    EXPECT_EQ(e->image()->width(), 400);
    EXPECT_EQ(e->builds(), 1);
}

TEST_F(InlinePlotTest, AfterARendererErrorEveryPaintShowsTheTwoLines) {
    InlinePlotElement* e = element(sineCurve(11), 2);
    ASSERT_NE(e, nullptr);
    // The depth of the error handlers is noted before the failure and compared after it. A paint
    // that left by the error jump without removing its handler would leave the depth one higher.
    const int depth = errjump_depth();
    // Makes a single paint fail, yet two are made below. The second shows that the failed state
    // stays with the element and is drawn again, not attempted again.
    e->failNextPaint();
    for (int round = 0; round < 2; ++round) {
        // Cleared in each round, so that the two lines are counted per paint and not summed up.
        plotView->drawn.clear();
        paint(e);
        EXPECT_TRUE(e->displayFailed());
        ASSERT_EQ(plotView->drawn.size(), 2u) << round;
        EXPECT_EQ(plotView->drawn[0].text, "Insufficient memory");
        EXPECT_EQ(plotView->drawn[1].text, "to display plot");
    }
    EXPECT_EQ(errjump_depth(), depth);
    EXPECT_TRUE(plotView->bitmaps.empty());
}

TEST_F(InlinePlotTest, InvalidViewKindIsReportedOncePerElement) {
    InlinePlotElement* e = element(sineCurve(11), 2);
    ASSERT_NE(e, nullptr);
    // Two kinds with two paints each make four refusals, but only one message is expected, so the
    // element remembers that it has complained even when the kind changes. No build happens, since
    // the kind is checked before the plot is built.
    for (int kind : {1, 5}) {
        plotView->kind = kind;
        paint(e);
        paint(e);
    }
    EXPECT_EQ(messages, (std::vector<std::string>{"Invalid view type! Aborting."}));
    EXPECT_TRUE(plotView->bitmaps.empty());
    EXPECT_EQ(e->builds(), 0);
}

TEST_F(InlinePlotTest, GdiDriverLeavesTheElementAndAGroupSizeIsKept) {
    StorageArea* area = storage_new(0, "test-plot");
    Dag call = parse_text(k3D);
    ASSERT_NE(call, nullptr);
    PlotRecord* plot = parsePlotStructure(dag_op(call, 2), 3, area);
    ASSERT_NE(plot, nullptr);
    PlotElementSink sink;
    // The driver returns 1 for success and leaves the new element in the sink instead of drawing.
    // The test takes it over from there and thus becomes its owner.
    EXPECT_EQ(inlinePlotDriver("gdi", "", "", "", nullptr, 3, plot, "", 0, 0, &sink), 1);
    std::unique_ptr<Element> made = std::move(sink.made);
    auto* e = dynamic_cast<InlinePlotElement*>(made.get());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->elementKind(), KIND_INLINE_PLOT);
    EXPECT_TRUE(e->traits().plot);
    EXPECT_EQ(e->contextMenu()->menuResource(), itemOf(CommandId::PlotContextMenu3D));
    EXPECT_EQ(e->contextBar(), 2);
    EXPECT_TRUE(e->summaryFlag()) << "the one frame gives a projection";
    // After the call the record no longer holds the source expression while the canvas does. Code
    // that needs the expression later has to ask the canvas and not the record.
    EXPECT_EQ(plot->source, nullptr) << "the element keeps its own copy";
    EXPECT_NE(e->canvas().sourceDag(), nullptr);
    auto* sized = plotElementSize(e);
    // Reaches the size through the general interface for plot elements. Three different expected
    // values come from 123: the plot's width itself, the height 77 given with it, and the layout
    // width of 123 - 4 = 119.
    ASSERT_NE(sized, nullptr);
    sized->setPlotSize(123, 77, 77);
    EXPECT_EQ(sized->plotWidth(), 123);
    EXPECT_EQ(sized->plotHeight(), 77);
    EXPECT_EQ(e->layoutWidth(), 119);
}

TEST_F(InlinePlotTest, DraggingA3DPlotShowsTheBoxAndTheMiddleButtonRebuilds) {
    InlinePlotElement* e = element(k3D, 3);
    ASSERT_NE(e, nullptr);
    RecordingWindow& w = withWindow();
    paint(e);
    const Bitmap surface = e->image()->bitmap();
    const double before = e->canvas().orientation()->phi;
    // The last number of a mouse event is the button: 1 for the left, 2 for the middle and 0 in
    // the event that lets go.
    ElementMouseEvent press{200, 150, 1, 1};
    ASSERT_TRUE(e->mouseDown(press));
    EXPECT_EQ(w.captured, e);
    ASSERT_TRUE(e->mouseDrag(ElementMouseEvent{240, 150, 1, 1}));
    EXPECT_TRUE(e->canvas().state() & AbstractPlot::STATE_BOX_PREVIEW);
    // Dragging across the full width of 400 pixels turns the plot by 180 degrees, so 40 pixels are
    // 18 degrees. Moving right lowers phi, here from 60 to 42.
    EXPECT_NEAR(e->canvas().orientation()->phi, before - 40 * 180.0 / 400, 1e-9);
    paint(e);
    const Bitmap box = e->image()->bitmap();
    EXPECT_FALSE(box == surface);
    // Only the box's colour (black) and the background remain.
    std::set<std::uint32_t> colours;
    // Looking at each third pixel in both directions is enough to meet the surface's colours if it
    // were still there, and saves most of the pixel reads.
    for (int y = 0; y < 300; y += 3)
        for (int x = 0; x < 400; x += 3) colours.insert(rgbOf(box.getPixel(Point(x, y))));
    EXPECT_LE(colours.size(), 2u);
    ASSERT_TRUE(e->mouseUp(ElementMouseEvent{240, 150, 1, 0}));
    EXPECT_EQ(w.captured, nullptr);

    // The drag changed the angles but built nothing, and the middle button asks for the real plot
    // at those angles. The second build happens in the paint that follows. The result must differ
    // from both earlier pictures: from the first because it is turned, from the second because the
    // surface is back.
    ASSERT_TRUE(e->mouseDown(ElementMouseEvent{200, 150, 1, 2}));
    paint(e);
    EXPECT_EQ(e->builds(), 2);
    EXPECT_FALSE(e->canvas().state() & AbstractPlot::STATE_BOX_PREVIEW);
    EXPECT_FALSE(e->image()->bitmap() == surface) << "turned";
    EXPECT_FALSE(e->image()->bitmap() == box);
}

TEST_F(InlinePlotTest, CaretShowsThePlotBarsAndSpaceRebuilds) {
    InlinePlotElement* e = element(sineCurve(11), 2);
    ASSERT_NE(e, nullptr);
    RecordingWindow& w = withWindow();
    // Arriving with the caret makes the element announce itself to the window: its context bar,
    // and itself as the owner that the bar's commands go to.
    e->caretArrived();
    EXPECT_EQ(w.contextBar, 1);
    EXPECT_EQ(w.contextOwner, e);
    EXPECT_EQ(e->contextMenu()->menuResource(), itemOf(CommandId::PlotContextMenu2D));
    paint(e);
    EXPECT_EQ(e->builds(), 1);
    // An ordinary character is refused and so left to others, while a space is accepted. The space
    // only marks the plot for rebuilding, which is why the build count is read after another
    // paint.
    EXPECT_FALSE(e->command(EditCommand(EditAction::TypeChar, "x")));
    EXPECT_TRUE(e->command(EditCommand(EditAction::TypeChar, " ")));
    paint(e);
    EXPECT_EQ(e->builds(), 2);
}

// ---- fonts, locator, orientation ---------------------------------------------------------------

TEST(InlinePlotFonts, PlotFontsMapToFacesByFamilyAndStyle) {
    // The rows cover the rules of the mapping. Case does not matter; plain Times becomes "Times
    // New Roman" but the bold italic one stays "Times"; "oblique" means italic; Symbol ignores a
    // bold style; and an unknown family gives an empty face without bold, which leaves the choice
    // to the caller.
    struct Row {
        const char* family;
        const char* style;
        const char* face;
        bool bold, italic;
    } rows[] = {
        {"times", "roman", "Times New Roman", false, false},
        {"times", "ROMAN", "Times New Roman", false, false},
        {"TIMES", "bolditalic", "Times", true, true},
        {"COURIER", "default", "Courier", false, false},
        {"helvetica", "boldoblique", "Helvetica", true, true},
        {"helvetica", "oblique", "Helvetica", false, true},
        {"symbol", "bold", "Symbol", false, false},
        {"gothic", "bold", "", false, false},
    };
    for (const Row& r : rows) {
        const gl3d::FontDescription d = gl3d::mapPlotFont(r.family, r.style, 10);
        EXPECT_EQ(d.face, r.face) << r.family << " " << r.style;
        EXPECT_EQ(d.bold, r.bold) << r.family << " " << r.style;
        EXPECT_EQ(d.oblique, r.italic) << r.family << " " << r.style;
    }
}

TEST_F(InlinePlotTest, FontIndicesAndSizesFromThePlotAreHeldToTheTable) {
    StorageArea* area = storage_new(0, "test-plot");
    Dag call = parse_text("PLOT(CURVES([[0,0],[1,1]]));");
    ASSERT_NE(call, nullptr);
    PlotRecord* plot = parsePlotStructure(dag_op(call, 2), 2, area);
    ASSERT_NE(plot, nullptr);
    // Two fonts, one of 0 points and one of ten million.
    plot->fontCount = 2;
    // The table and the two fonts are allocated in the record's own area. They have to be in place
    // before the element is made, since the element takes its font table from the record.
    plot->fonts = plot_alloc<PlotFont*>(area, 2);
    plot->fonts[0] = plot_alloc<PlotFont>(area);
    *plot->fonts[0] = PlotFont{"times", "roman", 0};
    plot->fonts[1] = plot_alloc<PlotFont>(area);
    *plot->fonts[1] = PlotFont{"courier", "bold", 10000000};
    auto* e = new InlinePlotElement(plot);
    e->plotSize().setPlotSize(404, 304, 304);
    paragraph(0, {e});
    // The table has to hold both fonts before its entries are read. The sizes are held to the
    // range 1 to 4096: 0 points become 1 and ten million become 4096, while the faces are still
    // mapped as usual.
    ASSERT_EQ(e->canvas().plotFonts().size(), 2u);
    EXPECT_EQ(e->canvas().plotFonts()[0].face, "Times New Roman");
    EXPECT_EQ(e->canvas().plotFonts()[0].points, 1);
    EXPECT_EQ(e->canvas().plotFonts()[1].face, "Courier");
    EXPECT_EQ(e->canvas().plotFonts()[1].points, 4096);
    double x0, y0, x1, y1;
    struct Row {
        int index;
        const char* face;
        int points;
    } rows[] = {{1, "Times New Roman", 1}, {2, "Courier", 4096}, {0, "Helvetica", 8}, {99, "Helvetica", 8}, {-3, "Helvetica", 8}};
    for (const Row& r : rows) {
        // The call is made for its side effect of choosing the font; the measured box is not
        // looked at. Indices count from 1, so index 1 is the table's first entry. 0, 99 and -3 lie
        // outside the two entries and give the default text font, Helvetica of 8 points.
        e->canvas().measureText(0.5, 0.5, "text", 0, r.index, &x0, &y0, &x1, &y1);
        EXPECT_EQ(e->canvas().textFont().face, r.face) << r.index;
        EXPECT_EQ(e->canvas().textFont().points, r.points) << r.index;
    }
}

TEST_F(InlinePlotTest, PlotFontsAreCharacterStylesOfTheDocumentsStyleSet) {
    // Fonts 1-3 of the plot: a text in Courier bold, the TIMES ROMAN default and a Symbol title.
    const std::string text =
        "PLOT(TEXT([0, 0], \"abc\", FONT(COURIER, BOLD, 10)), FONT(TIMES, ROMAN, 12), "
        "TITLE(t, FONT(SYMBOL, 9)), AXESSTYLE(NONE));";
    // The styles are made from the event loop once the element has met its document, never
    // inside its layout or paint.
    auto withStyles = [this](InlinePlotElement* plot) {
        // Right after the first paint the list must still be empty. The loop then lets the event
        // loop run until the styles appear, with a limit of five seconds so that a failure ends
        // the test and does not hang it. The second paint draws with the new styles.
        paint(plot);
        EXPECT_TRUE(plot->canvas().plotFontStyles().empty());
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (plot->canvas().plotFontStyles().empty() && std::chrono::steady_clock::now() < until) Application::reschedule();
        paint(plot);
    };
    InlinePlotElement* e = element(text, 2);
    ASSERT_NE(e, nullptr);
    withStyles(e);
    StyleSet& set = *doc->styleSet();
    const std::vector<std::int16_t> styles = e->canvas().plotFontStyles();
    ASSERT_EQ(styles.size(), 5u);   // three plot fonts, the default text font, the title font
    const CharStyle defaults = set.effectiveCharStyle(-1, -1, -1);
    // In these rows bold 1 means on and 2 means off, and 2 for italic is off as well. The Symbol
    // row has a character set of its own, 2, where the other rows take the set's default.
    struct Row {
        const char* face;   // null: the set's default face
        int charset, bold, italic, points;
    } rows[] = {{"Courier", defaults.charsetCode, 1, 2, 10},
                {"Times New Roman", defaults.charsetCode, 2, 2, 12},
                {nullptr, 2, 2, 2, 9},
                {"Helvetica", defaults.charsetCode, 2, 2, 8},
                {"Times", defaults.charsetCode, 2, 2, 14}};
    // The check above that there are five styles also keeps this index inside the five rows.
    for (std::size_t i = 0; i < styles.size(); ++i) {
        const Row& r = rows[i];
        const CharStyle style = set.effectiveCharStyle(styles[i], -1, -1);
        if (r.face) {
            EXPECT_EQ(style.fontName.value_or(""), r.face) << i;
        }
        EXPECT_EQ(style.charsetCode, r.charset) << i;
        EXPECT_EQ(style.bold, r.bold) << i;
        EXPECT_EQ(style.italic, r.italic) << i;
        EXPECT_EQ(style.sizeMode, 1) << i;
        EXPECT_EQ(style.size, r.points) << i;
        // Every plot font style carries the automatic text colour.
        EXPECT_EQ(style.colourKind, 5) << i;
        EXPECT_EQ(style.colourDefined, 1) << i;
    }
    EXPECT_EQ(e->canvas().plotFonts()[2].face, "Symbol");
    // Texts select the style of their font; an index past the table the default text font's.
    double x0, y0, x1, y1;
    // Each pair is a font index of the plot and the place of its style in the list. The plot's
    // indices start at 1, so font 1 is place 0, and both 0 and the unknown 99 lead to place 3, the
    // default text font.
    for (const auto& [index, at] : std::vector<std::pair<int, std::size_t>>{{1, 0}, {2, 1}, {0, 3}, {99, 3}}) {
        e->canvas().measureText(0.5, 0.5, "text", 0, index, &x0, &y0, &x1, &y1);
        EXPECT_EQ(e->canvas().textStyle(), styles[at]) << index;
    }
    // A print view draws the text and the title in their styles.
    plotView->kind = 4;
    plotView->selected.clear();
    e->command(EditCommand(EditAction::Enter));
    paint(e);
    // Place 0 is the Courier style of the text and place 2 the Symbol style of the title. Looking
    // for them in the recorded selections shows that printing goes through the document's styles
    // and not through fonts of its own.
    EXPECT_NE(std::find(plotView->selected.begin(), plotView->selected.end(), styles[0]), plotView->selected.end());
    EXPECT_NE(std::find(plotView->selected.begin(), plotView->selected.end(), styles[2]), plotView->selected.end());
    plotView->kind = 3;
    // Another plot of the same fonts takes the same styles: the table does not grow.
    const int tableSize = set.charTableSize();
    InlinePlotElement* again = element(text, 2);
    ASSERT_NE(again, nullptr);
    withStyles(again);
    EXPECT_EQ(again->canvas().plotFontStyles(), styles);
    EXPECT_EQ(set.charTableSize(), tableSize);
    // In Japanese mode the styles also carry the double-byte character set.
    sys_set_japanese(true);
    // No ASSERT is used while the Japanese mode is on: a failing one would leave the test at once
    // with the mode still set. The null case is therefore tested with an if, and the result is
    // checked after the mode has been reset.
    InlinePlotElement* japanese = element(text, 2);
    if (japanese) withStyles(japanese);
    // Read while the mode holds: where a request equals the set's defaults the plot uses them
    // (no index), and the defaults carry the double-byte set only in Japanese mode.
    const int japaneseCharset = japanese && japanese->canvas().plotFontStyles().size() == 5u
        ? set.effectiveCharStyle(japanese->canvas().plotFontStyles()[1], -1, -1).charsetCode : 0;
    sys_reset_japanese();
    ASSERT_NE(japanese, nullptr);
    ASSERT_EQ(japanese->canvas().plotFontStyles().size(), 5u);
    // The value is 0 when the element or its styles were missing, so it can only be 6 if the style
    // was really read while the mode was on.
    EXPECT_EQ(japaneseCharset, 6);
}

// A window that records what the plot context bars are given.
class BarWindow : public RecordingWindow {
public:
    using RecordingWindow::RecordingWindow;
    void showPlotCoordinates(const char* text) override { coordinates = text; }
    void showPlotAngles(int first, int second) override { angles = {first, second}; }
    std::string coordinates;
    // The starting angles lie outside the range of -180 to 180, so a test cannot pass without the
    // element having shown its angles.
    std::pair<int, int> angles{-1000, -1000};
};

TEST_F(InlinePlotTest, LocatorShowsThePlotCoordinatesOfAClick) {
    InlinePlotElement* e = element("PLOT(CURVES([[-1,-1],[1,1]]), AXESSTYLE(NONE));", 2);
    ASSERT_NE(e, nullptr);
    BarWindow bars(doc, plotView);
    plotView->window = &bars;
    paint(e);
    // Plot coordinates to view units by the plot engine's 2-D view, then to pixels.
    PlotView view{};
    ViewBox extent{};
    plot_setup_view_2d(e->canvas().plotRecord(), e->canvas().plotRecord()->first, &view, &extent);
    // The forward way from plot coordinates to a pixel: shift by m[0] or m[1], divide by m[4] or
    // m[5], then scale to the picture. The locator has to undo these steps. The view is computed
    // here by the plot engine, so an error in the element's inverse cannot hide behind the same
    // error in the test.
    auto pixelOf = [&](double x, double y) {
        return std::pair{static_cast<int>(e->canvas().pixelX((x + view.m[0]) / view.m[4])),
                         static_cast<int>(e->canvas().pixelY((y + view.m[1]) / view.m[5]))};
    };
    // One pixel's worth: the view's half-extent over the scale of 80 % of the half area.
    const double pixel = std::fmax(view.m[4] / (0.8 * 400 / 2), view.m[5] / (0.8 * 300 / 2));
    struct Row {
        double x, y;
    } rows[] = {{0, 0}, {0.5, 0.25}, {-0.75, 0.9}};
    // Goes there and back: each point is turned into a pixel, the pixel is located, and the shown
    // text is read back as "[x, y]". Cutting to whole pixels loses up to one pixel on the way,
    // hence the tolerance of one pixel in plot units.
    for (const Row& r : rows) {
        const auto [px, py] = pixelOf(r.x, r.y);
        ASSERT_TRUE(e->canvas().locatePoint(px, py, false));
        double x = 0, y = 0;
        ASSERT_EQ(std::sscanf(bars.coordinates.c_str(), "[%lf, %lf]", &x, &y), 2) << bars.coordinates;
        EXPECT_NEAR(x, r.x, pixel) << bars.coordinates;
        EXPECT_NEAR(y, r.y, pixel) << bars.coordinates;
    }
    // Four significant digits.
    const auto [tx, ty] = pixelOf(1.0 / 3, 0);
    ASSERT_TRUE(e->canvas().locatePoint(tx, ty, false));
    // The text "[0.3333" has 7 characters, so the comma may stand at index 7 at the latest. A
    // fifth digit would move it to 8.
    EXPECT_LE(bars.coordinates.find(','), std::string("[0.3333").size()) << bars.coordinates;
    // A click with the copy modifier puts the text on the clipboard.
    ElementMouseEvent click{2 + 100, 2 + 100, 1, 1};
    // The click lies 100 pixels inside the picture after the border of 2. With the modifier set,
    // the press itself copies the shown text; the release only ends the mouse action.
    click.control = true;
    ASSERT_TRUE(e->mouseDown(click));
    EXPECT_EQ(Clipboard::pasteString().str(), bars.coordinates);
    EXPECT_EQ(e->canvas().locatorText(), bars.coordinates);
    e->mouseUp(click);
    // The window is a local variable and the view lives longer, so the view must forget it before
    // the test returns.
    plotView->window = nullptr;
}

TEST_F(InlinePlotTest, APlotWhoseViewOverflowsTheNumberRangeCannotBeLocated) {
    // Ranges near the largest numbers a plot holds (below 1e308) whose centre overflows: the
    // view maps every point to no number, so a click has no coordinates; the message is shown
    // and nothing is copied.
    const char* const plots[] = {
        "PLOT(CURVES([[9e307,0],[9.5e307,1]]), AXESSTYLE(NONE));",
        "PLOT(CURVES([[0,0],[1,1]]), VIEW(0..1, 9e307..9.5e307), AXESSTYLE(NONE));",
    };
    // The first plot overflows in x through its data and the second in y through its VIEW range.
    // In both the two ends add up to 1.85e308, more than the largest double of about 1.8e308,
    // though each end alone can be represented.
    for (const char* text : plots) {
        InlinePlotElement* e = element(text, 2);
        ASSERT_NE(e, nullptr) << text;
        BarWindow bars(doc, plotView);
        plotView->window = &bars;
        paint(e);
        Clipboard::clear();
        // A known text is put on the clipboard first, so that an unwanted copy, even of an empty
        // string, would be noticed.
        Clipboard::copyString(String("kept"));
        ElementMouseEvent click{2 + 200, 2 + 150, 1, 1};
        click.control = true;
        ASSERT_TRUE(e->mouseDown(click)) << text;
        // The message takes the place of the coordinates in the context bar. It does not go
        // through the error box, so it is read from the window here.
        EXPECT_EQ(bars.coordinates, "Locate: cannot invert axes scaling.") << text;
        EXPECT_EQ(Clipboard::pasteString().str(), "kept") << text;
        e->mouseUp(click);
        plotView->window = nullptr;
    }
}

// A window that, as the program's, forgets an element's menu bar when the element lets the
// mouse go.
class MenuBarWindow : public RecordingWindow {
public:
    using RecordingWindow::RecordingWindow;
    void setMenuBarId(MenuBarId id) override { bar = id; }
    // Lets the base class record the release first and then clears the menu bar. After a click the
    // bar can only be right if the element sets it again once the mouse has been released.
    void releaseElement(Element* e, ElementPoint p) override {
        RecordingWindow::releaseElement(e, p);
        bar = 0;
    }
    int bar = 0;
};

TEST_F(InlinePlotTest, AClickOnThePlotKeepsItsMenuBarWhileTheCaretStays) {
    for (const auto& [text, dimension, bar] : std::vector<std::tuple<std::string, int, int>>{
             {sineCurve(11), 2, kMenuBarPlot2D}, {k3D, 3, kMenuBarPlot3D}}) {
        InlinePlotElement* e = element(text, dimension);
        ASSERT_NE(e, nullptr);
        MenuBarWindow w(doc, plotView);
        plotView->window = &w;
        paint(e);
        const ElementPoint o = absoluteOrigin(*e);
        // The caret is put inside the plot, 100 units from its corner, and checked before
        // caretArrived is called by hand. The element's behaviour on release depends on whether
        // the caret is still on it.
        w.caret()->moveToPoint(o.x + 100, o.y + 100);
        ASSERT_EQ(w.caret()->element(), e);
        e->caretArrived();
        EXPECT_EQ(w.bar, bar);
        const ElementMouseEvent click{102, 102, 1, 1};
        ASSERT_TRUE(e->mouseDown(click));
        EXPECT_TRUE(e->mouseUp(click));
        // No captured element means that the release did run and wiped the bar, so the comparison
        // that follows tests the restored value and not one that was never touched.
        EXPECT_EQ(w.captured, nullptr);
        EXPECT_EQ(w.bar, bar) << dimension;
        plotView->window = nullptr;
    }
}

TEST_F(InlinePlotTest, OrientationIsShownInRangeAtOnce) {
    InlinePlotElement* e = element(k3D, 3);
    ASSERT_NE(e, nullptr);
    BarWindow bars(doc, plotView);
    plotView->window = &bars;
    struct Row {
        double in;
        int shown;
    } rows[] = {{190, -170}, {-540, -180}, {1e12, -80}, {std::nan(""), 45}, {INFINITY, 45}, {12.6, 13}};
    for (const Row& r : rows) {
        // Angles are brought into range by whole turns: 190 becomes -170, -540 becomes -180, and
        // 1e12 leaves 280, which becomes -80. Values that are no finite number become 45, and 12.6
        // is shown rounded as 13. Phi gets the negative value so that both signs pass through the
        // same code.
        e->canvas().orientation()->theta = r.in;
        e->canvas().orientation()->phi = -r.in;
        e->canvas().showOrientation();
        EXPECT_EQ(bars.angles.first, r.shown) << r.in;
        // These limits also fail for a value that is not a number, because comparisons with it are
        // false. They thus show that the stored angle was repaired, not only the shown one.
        EXPECT_GE(e->canvas().orientation()->theta, -180) << r.in;
        EXPECT_LE(e->canvas().orientation()->theta, 180) << r.in;
        EXPECT_GE(e->canvas().orientation()->phi, -180) << r.in;
        EXPECT_LE(e->canvas().orientation()->phi, 180) << r.in;
    }
    plotView->window = nullptr;
}

// The side is half the view's height where that fits: 600 gives 300 and 100 gives 50. In a narrow
// column it follows the usable width with some room left: 200 gives 185 and 80 gives 75.
TEST(InlinePlotDefaults, DefaultSideIsHalfTheViewHeightOrTheUsableWidth) {
    struct Row {
        int viewHeight, usable, side;
    } rows[] = {{600, 1000, 300}, {600, 200, 185}, {600, 80, 75}, {100, 1000, 50}};
    for (const Row& r : rows) EXPECT_EQ(InlinePlotElement::defaultSide(r.viewHeight, r.usable), r.side) << r.usable;
}

// ---- one replay code ---------------------------------------------------------------------------

// Records handed to both output sides: a polyline longer than 1024 points, every symbol, texts
// cut at both edges and short axis stubs.
void feed(PlotOutputCallbacks* cb) {
    // Fixes the coordinate range to 320 by 240 before anything is recorded, so both receivers
    // scale the records alike.
    cb->setDrawingArea(cb, 0, 320, 0, 240);
    // Each segment starts where the one before ended, so the 1100 calls form one connected line.
    // When x reaches 309 the next point is back at 10, which adds a long stroke across the
    // picture. More than 1024 points make the replay go past the length that the test is after.
    for (int i = 0; i < 1100; ++i)
        cb->line(cb, 10 + (i % 300), 20 + (i % 7), 10 + ((i + 1) % 300), 20 + ((i + 1) % 7), 0xFF0000);
    // The symbol's number goes into the top four bits and the colour, blue, into the low 24.
    // Symbols 0 to 7 stand 30 units apart from x = 20 to x = 230, so they do not cover each other.
    for (int k = 0; k <= 7; ++k) cb->point(cb, 20.0 + 30 * k, 120, (static_cast<ColourWord>(k) << 28) | 0x0000FF);
    // One text starts 60 units left of the area and the other 10 units right of its edge at 320,
    // so each is cut by a different side.
    cb->text(cb, -60, 200, "Leading characters cut", ALIGN_RIGHT, 0, 0);
    cb->text(cb, 330, 180, "Trailing characters cut", ALIGN_RIGHT, 0, 0);
    // Three stubs: one unit across, one unit up, and one of no length at all, the case where a
    // line has a single point.
    cb->overlayLine(cb, 100, 60, 101, 60, 0);
    cb->overlayLine(cb, 150, 60, 150, 61, 0);
    cb->overlayLine(cb, 200, 60, 200, 60, 0);
}

TEST_F(InlinePlotTest, TheElementAndThe3DPlotLibraryDrawTheSamePixels) {
    InlinePlotElement* e = element("PLOT(CURVES([[0,0],[320,240]]), AXESSTYLE(NONE));", 2);
    ASSERT_NE(e, nullptr);
    // The paint builds the frame whose lists are replaced next. The curve's corner points match
    // the range 320 by 240 that feed sets.
    paint(e);
    // Replace the recorded lists by the fed records and draw them again.
    e->canvas().currentFrame()->clearLists();
    feed(e->canvas().callbacks());
    // Through the clipboard's path: a fresh picture of the recorded lists.
    ASSERT_TRUE(e->copyAsBitmap());
    const Bitmap fromElement = Clipboard::pasteBitmap();

    VirtualDevice device;
    ASSERT_TRUE(device.setOutputSizePixel(Size(400, 300)));
    {
        // The library draws into a device of the same 400 x 300 and over the same white, filled
        // first because it draws nothing behind the records by itself. The block ends the output
        // object before the device is read.
        gl3d::Output out(&device, nullptr, nullptr, 400, 300, 0xFFFFFF, false);
        out.fillBackground();
        feed(&out);
        out.replay();
    }
    const Bitmap fromLibrary = device.getBitmap(Point(0, 0), Size(400, 300));
    ASSERT_EQ(fromElement.getSizePixel(), fromLibrary.getSizePixel());
    int differing = 0, drawn = 0, textRows = 0;
    for (int y = 0; y < 300; ++y) {
        bool black = false;
        for (int x = 0; x < 400; ++x) {
            const std::uint32_t mine = rgbOf(fromElement.getPixel(Point(x, y)));
            if (mine != rgbOf(fromLibrary.getPixel(Point(x, y)))) ++differing;
            if (mine != 0xFFFFFF) ++drawn;
            // A pixel counts as dark when its three channels are all below 128. The red line
            // (0xFF0000) and the blue symbols (0x0000FF) each keep one high bit and are left out,
            // so the rows counted come from the black texts and stubs.
            black = black || (mine & 0x808080) == 0;
        }
        if (black) ++textRows;
    }
    EXPECT_EQ(differing, 0);
    // Two empty pictures would be equal too. This count and the next one make sure that the
    // comparison above had lines, symbols and texts to compare.
    EXPECT_GT(drawn, 1000) << "the polyline, the symbols and the texts";
    EXPECT_GT(textRows, 10) << "the texts (dark, antialiased) and the stubs";
}


// ---- frames and animation playback -------------------------------------------------------------

// An animation of n frames: a 2-D curve moving upwards, or a 3-D grid turned over.
std::string animation2d(int n, const char* extra = "") {
    // Frame i is a peak from (0, i) over (1, i + 1) to (2, i), so neighbouring frames differ by
    // one unit in height and no two pictures are alike. The extra text goes between the ANIMATE
    // call and the axes option and has to begin with its own comma.
    std::ostringstream s;
    s << "PLOT(ANIMATE(";
    for (int i = 0; i < n; ++i) s << (i ? "," : "") << "[CURVES([[0," << i << "],[1," << i + 1 << "],[2," << i << "]])]";
    s << ")" << extra << ", AXESSTYLE(NONE));";
    return s.str();
}
std::string animation3d(int n) {
    // From frame to frame two corners of the grid change in opposite directions, one by 0.1 * i
    // upwards and one by 0.1 * i downwards, so successive frames give different pictures.
    std::ostringstream s;
    s << "PLOT3D(ANIMATE(";
    for (int i = 0; i < n; ++i)
        s << (i ? "," : "") << "[GRID(0..1, 0..1, [[0," << 0.1 * i << ",1],[0.5,1,0.5],[1," << 1 - 0.1 * i
          << ",0]])]";
    s << "), AXESSTYLE(BOX), PROJECTION(30, 60, 1));";
    return s.str();
}

// A window recording the plot menu items and tool box buttons; the element is on screen while
// `visible`.
class AnimationWindow : public RecordingWindow, public PlotControls {
public:
    using RecordingWindow::RecordingWindow;
    // The element asks its window for the plot controls; this window implements them itself and so
    // records the calls instead of changing real menus.
    PlotControls* plotControls() override { return this; }
    bool isRectVisible(const ElementRect&) override { return visible; }
    void setPlotMenuItem(int popup, int id, const char* text, const char* help) override {
        // Texts are kept by item id alone, so a later call replaces the text and the pop-up of an
        // earlier one. Check marks are kept by pop-up and id together, since their tests look at
        // the same id under a given pop-up.
        items[id] = {text, help};
        popups[id] = popup;
    }
    void enablePlotMenuItem(int id, bool on) override { enabled[id] = on; }
    void checkPlotMenuItem(int popup, int id, bool on) override { checks[{popup, id}] = on; }
    bool checked(int popup, int id) const {
        // An item that was never touched and one that was unchecked both answer false. Tests that
        // must tell them apart clear the map first and look at whether it is still empty.
        const auto found = checks.find({popup, id});
        return found != checks.end() && found->second;
    }
    void setPlotToolButton(int id, bool pressed, bool on) override { buttons[id] = {pressed, on}; }
    bool visible = true;
    std::map<int, std::pair<std::string, std::string>> items;
    std::map<int, int> popups;
    std::map<int, bool> enabled;
    std::map<std::pair<int, int>, bool> checks;
    std::map<int, std::pair<bool, bool>> buttons;   // pressed, enabled
};

// The clock is passed as a function that captures nothing, so its time has to be a global. SetUp
// puts it back to 1000 for each test.
std::time_t fakeNow = 0;

class InlineAnimationTest : public InlinePlotTest {
protected:
    void SetUp() override {
        InlinePlotTest::SetUp();
        fakeNow = 1000;
        // The window refers to the document and to the view, so it is made after the base SetUp
        // has created both.
        window = std::make_unique<AnimationWindow>(doc, plotView);
        plotView->window = window.get();
        doc->setHost(&host);
    }
    void TearDown() override {
        // The view forgets the window before the base class takes the document and the view apart.
        // The window and the host are members of the fixture and are destroyed only after that.
        plotView->window = nullptr;
        InlinePlotTest::TearDown();
    }
    std::unique_ptr<AnimationWindow> window;
    StatusHost host;
};

TEST_F(InlineAnimationTest, FasterAndSlowerKeepTheDelayBetween55And65535) {
    InlinePlotElement* e = element(animation2d(3), 2);
    ASSERT_NE(e, nullptr);
    paint(e);
    EXPECT_EQ(e->playback().delay(), 100) << "the initial delay";
    struct Row {
        int from, command, to;
    } rows[] = {{56, 19580, 55}, {55, 19580, 55}, {65535, 19590, 65535}, {100, 19590, 120}, {100, 19580, 80},
                {0, 19580, 55}};
    for (const Row& r : rows) {
        // 19580 shortens the delay by a fifth and 19590 lengthens it by a fifth: 100 becomes 80 or
        // 120. The result is then held to 55 and 65535, so 56 - 11 is raised to 55, and a delay of
        // 0 is lifted to 55 as well.
        e->playback().setDelay(r.from);
        EXPECT_TRUE(e->playback().runAnimationCommand(r.command));
        EXPECT_EQ(e->playback().delay(), r.to) << r.from << " " << r.command;
    }
    e->playback().setDelay(100);
    host.statuses.clear();
    // This time the command takes the way of the menu, through the element's command method. The
    // delay drops from 100 to 80 ms, and 1000 / 80 gives the 12.5 frames a second in the status.
    ASSERT_TRUE(e->command(EditCommand(EditAction::EditPlot, {}, MenuCommand{commandOfItem(19580)})));
    ASSERT_EQ(host.statuses.size(), 1u);
    EXPECT_EQ(host.statuses[0], "Frame rate set to 12.5 fps");
    // While playing the rate is not announced.
    e->playback().runAnimationCommand(19510);
    ASSERT_TRUE(e->playback().isPlaying());
    host.statuses.clear();
    e->playback().runAnimationCommand(19590);
    EXPECT_EQ(host.countStatus("Frame rate set"), 0);
    // The change still takes effect while playing: 80 ms and a fifth more are 96. Only the
    // announcement is left out.
    EXPECT_EQ(e->playback().delay(), 96);
}

TEST_F(InlineAnimationTest, PlaybackCountsTheFrameRateOnScreenOnlyAndWrapsOrStopsAtTheEnd) {
    InlinePlotElement* e = element(animation2d(10), 2);
    ASSERT_NE(e, nullptr);
    e->playback().setClock([] { return fakeNow; });
    paint(e);
    ASSERT_EQ(e->builtFrames(), 10);
    EXPECT_TRUE(e->playback().hasTimer());
    EXPECT_EQ(e->currentIndex(), 0);
    e->playback().runAnimationCommand(19620);   // continuous
    ASSERT_TRUE(e->playback().isContinuous());
    host.statuses.clear();
    e->playback().runAnimationCommand(19510);
    EXPECT_TRUE(e->playback().isPlaying());
    EXPECT_TRUE(e->playback().timerRunning());
    std::vector<int> shown{e->currentIndex()};
    std::vector<std::size_t> rateAt;
    for (int tick = 0; tick < 17; ++tick) {
        // One second of the fake clock passes per tick, which makes the measured rate exact and
        // independent of the machine. Ticks are called by hand and the event loop does not run
        // here, so the real timer moves nothing in between.
        fakeNow += 1;
        const std::size_t before = host.statuses.size();
        e->playback().timerTick();
        // The size of the list at this moment is the index that the frame just shown is about to
        // get, so the list of rates says after which frame a rate appeared.
        if (host.statuses.size() > before) rateAt.push_back(shown.size());
        shown.push_back(e->currentIndex());
        EXPECT_TRUE(e->playback().timerRunning());
    }
    // Continuous: from the last frame back to the first.
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 5, 6, 7}));
    // The rate after every sixth shown frame: five frames over five seconds.
    EXPECT_EQ(rateAt, (std::vector<std::size_t>{5, 11, 17}));
    ASSERT_FALSE(host.statuses.empty());
    // The first number is the rate that the delay asks for, 1000 / 100 ms = 10, and the second is
    // the measured one, five frames in five seconds = 1.
    EXPECT_EQ(host.statuses[0], "Frame Rate: 10/1 fps");
    // Scrolled out of view: no tick moves the frame and no rate is shown.
    window->visible = false;
    host.statuses.clear();
    const int at = e->currentIndex();
    for (int i = 0; i < 12; ++i) e->playback().timerTick();
    EXPECT_EQ(e->currentIndex(), at);
    // Showing a frame directly must not count towards the rate either while the plot is out of
    // view. Twelve calls would be enough for two reports.
    for (int i = 0; i < 12; ++i) e->playback().showFrame();
    EXPECT_EQ(host.countStatus("Frame Rate"), 0);
    window->visible = true;

    // Single cycle: the last frame stops playback and the menus show Play again.
    e->playback().runAnimationCommand(19600);
    ASSERT_FALSE(e->playback().isContinuous());
    while (e->currentIndex() != 9) e->playback().timerTick();
    // Reaching the last frame does not stop the playback; the tick after it does. That tick leaves
    // frame 9 on show and does not go back to the first.
    e->playback().timerTick();
    EXPECT_FALSE(e->playback().isPlaying());
    EXPECT_FALSE(e->playback().timerRunning());
    EXPECT_EQ(e->currentIndex(), 9);
    EXPECT_EQ(window->items[19530].first, "P~lay");
    EXPECT_EQ(window->items[19530].second, "Play the animation.");
    EXPECT_EQ(window->buttons[19510], std::make_pair(false, true)) << "play released and enabled";
    EXPECT_EQ(window->buttons[19520], std::make_pair(true, false)) << "stop pressed and disabled";
}

TEST_F(InlineAnimationTest, BackwardSingleCycleStartsAtTheLastFrameAndNextStopsAtTheEnd) {
    InlinePlotElement* e = element(animation2d(4), 2);
    ASSERT_NE(e, nullptr);
    paint(e);
    e->playback().runAnimationCommand(19560);
    ASSERT_EQ(e->playback().direction(), 1);
    // In the backward direction the first frame is already the end of a cycle, so starting from it
    // jumps to the last frame at once, before a tick.
    e->playback().runAnimationCommand(19530);
    EXPECT_EQ(e->currentIndex(), 3) << "started at the first frame going backward";
    for (int expected : {2, 1, 0}) {
        e->playback().timerTick();
        EXPECT_EQ(e->currentIndex(), expected);
    }
    e->playback().timerTick();
    EXPECT_FALSE(e->playback().isPlaying()) << "single cycle ends at the first frame";
    EXPECT_EQ(e->currentIndex(), 0);
    // Next at the end in the current direction (backward at the first frame).
    host.statuses.clear();
    e->playback().runAnimationCommand(19540);
    EXPECT_EQ(e->currentIndex(), 0);
    // At the end of its direction the step is refused with a notice, which is then cleared again,
    // and the frame stays where it is.
    EXPECT_EQ(host.statuses, (std::vector<std::string>{"No more frames.", "<cleared>"}));
    e->playback().runAnimationCommand(19570);
    ASSERT_EQ(e->playback().direction(), 0);
    // Going forward from frame 0, three steps reach the last frame, 3, and the fourth stays there
    // with a notice. Together with the one from the backward end that makes the two notices
    // counted below.
    for (int expected : {1, 2, 3, 3}) {
        e->playback().runAnimationCommand(19540);
        EXPECT_EQ(e->currentIndex(), expected);
    }
    EXPECT_EQ(host.countStatus("No more frames."), 2);
}

TEST_F(InlineAnimationTest, AfterStopARepaintShowsTheFrameWherePlaybackStopped) {
    InlinePlotElement* e = element(animation2d(6), 2);
    ASSERT_NE(e, nullptr);
    paint(e);
    const Bitmap first = e->image()->bitmap();
    e->playback().runAnimationCommand(19510);
    for (int i = 0; i < 3; ++i) e->playback().timerTick();
    ASSERT_EQ(e->currentIndex(), 3);
    // A paint while playing suspends the timer and starts it again.
    paint(e);
    // A timer that stayed suspended after a paint would freeze the animation at the first redraw
    // of the window, so both the running and the suspended state are looked at.
    EXPECT_TRUE(e->playback().timerRunning());
    EXPECT_FALSE(e->playback().timerSuspended());
    e->playback().runAnimationCommand(19520);
    EXPECT_FALSE(e->playback().isPlaying());
    EXPECT_FALSE(e->playback().timerRunning());
    plotView->bitmaps.clear();
    paint(e);
    ASSERT_EQ(plotView->bitmaps.size(), 1u);
    const Bitmap stopped = plotView->bitmaps[0];
    EXPECT_FALSE(stopped == first);
    // The same frame reached by Next in another element.
    InlinePlotElement* other = element(animation2d(6), 2);
    ASSERT_NE(other, nullptr);
    paint(other);
    // Reaches frame 3 by single steps without playing. Equal pictures show that the stopped
    // element really drew the frame its index names.
    for (int i = 0; i < 3; ++i) other->playback().nextFrame();
    plotView->bitmaps.clear();
    paint(other);
    ASSERT_EQ(plotView->bitmaps.size(), 1u);
    EXPECT_TRUE(plotView->bitmaps[0] == stopped);
}

TEST_F(InlineAnimationTest, NoTickReachesADestroyedElement) {
    PlotRecord* plot = parsePlot(animation2d(3), 2);
    ASSERT_NE(plot, nullptr);
    // The element is held by the test and not put in a document, so its destruction can be timed.
    // refresh builds the frames without a paint, and without frames there would be no timer to
    // start.
    auto e = std::make_unique<InlinePlotElement>(plot);
    e->plotSize().setPlotSize(104, 104, 104);
    e->refresh();
    // With a delay of 1 ms many periods fit into the 50 ms waited below, and the continuous mode
    // keeps the playback from ending by itself before the element is destroyed.
    e->playback().setDelay(1);
    e->playback().runAnimationCommand(19610);
    e->playback().play();
    ASSERT_TRUE(e->playback().timerRunning());
    e.reset();
    // The timer went with the element: let a few of its periods pass (AddressSanitizer watches).
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    while (std::chrono::steady_clock::now() < until) Application::reschedule();
}

// The break key, pressed once when the watched element has built the given number of frames, and
// the program's counter of builds in hand as the key saw it.
struct BreakingPlot {
    // The state is static because the break key hook is a plain function without an argument for
    // its own data.
    static inline const InlinePlotElement* element = nullptr;
    static inline int breakAfter = 0, nestedSeen = -1, nestedBuilds = 0;
    static int breakKey() {
        // Replays ask too (between polygons); the builds are those with the counter raised.
        if (nestedBuilds > 0) nestedSeen = nestedBuilds;
        // Answers as pressed once the watched element has enough frames, and disarms itself at the
        // same moment. Without that, the redraws that ask for the key later would be broken off as
        // well.
        if (element && breakAfter > 0 && element->builtFrames() >= breakAfter) {
            breakAfter = 0;
            return 1;
        }
        return 0;
    }
    // Installed for one test.
    struct Installed {
        // Sets the watched element and the limit first and installs the hook last, so the hook
        // does not run with the values of an earlier test. The destructor takes the hook out
        // before it forgets the element. Copying is ruled out, since two copies would remove the
        // hook twice.
        explicit Installed(const InlinePlotElement* e, int after) {
            element = e, breakAfter = after, nestedSeen = -1;
            sys_set_break_key_hook(breakKey);
        }
        ~Installed() {
            sys_set_break_key_hook(nullptr);
            element = nullptr;
        }
        Installed(const Installed&) = delete;
        Installed& operator=(const Installed&) = delete;
    };
};

TEST_F(InlineAnimationTest, AnInterrupted3DBuildPlaysItsBuiltFramesInALoopAndKeepsThemOnResize) {
    PlotRecord* plot = parsePlot(animation3d(10), 3);
    ASSERT_NE(plot, nullptr);
    auto* e = new InlinePlotElement(plot);
    // The hook and the host have to be in place before the first paint, because that is when the
    // build runs and asks for the key.
    BreakingPlot::Installed breakKey(e, 3);
    PlotBuildHost host(BreakingPlot::nestedBuilds);
    doc->setHost(&host);
    e->plotSize().setPlotSize(204, 154, 154);
    paragraph(0, {e});
    layoutAt(800);
    paint(e);
    EXPECT_EQ(BreakingPlot::nestedSeen, 1) << "the build runs with the counter raised";
    EXPECT_EQ(BreakingPlot::nestedBuilds, 0);
    // The key is pressed when three of the ten frames are built, and those three are kept. The
    // status lines agree: three frames announced and no message of completion.
    ASSERT_EQ(e->builtFrames(), 3);
    EXPECT_TRUE(e->perFramePictures());
    for (int i = 0; i < 10; ++i) EXPECT_EQ(e->hasFramePicture(i), i < 3) << i;
    EXPECT_EQ(host.countStatus("Building frame "), 3);
    EXPECT_EQ(host.countStatus("All Frame(s) Completed."), 0);
    e->playback().runAnimationCommand(19620);
    e->playback().runAnimationCommand(19510);
    std::vector<int> shown;
    std::vector<Bitmap> pictures;
    for (int i = 0; i < 6; ++i) {
        e->playback().timerTick();
        shown.push_back(e->currentIndex());
        pictures.push_back(e->image()->bitmap());
    }
    // The loop closes over the frames that exist: after frame 2 comes 0 and not the unbuilt frame
    // 3. The pictures at positions 0 and 3 are thus the same frame, 1, seen in two rounds.
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 0, 1, 2, 0}));
    EXPECT_FALSE(pictures[0] == pictures[1]);
    EXPECT_TRUE(pictures[0] == pictures[3]);
    // A resize keeps the three frames (made again at the new size).
    host.statuses.clear();
    // 304 less the border of 4 gives the new width of 300. The kept frames are drawn again from
    // their records, which is reported as resizing, so the build count stays at 1 and the missing
    // frames stay missing.
    e->plotSize().setPlotSize(304, 204, 204);
    paint(e);
    EXPECT_EQ(e->builds(), 1) << "no rebuild";
    EXPECT_EQ(host.countStatus("Resizing frame "), 3);
    EXPECT_EQ(host.statuses.back(), "<cleared>");
    EXPECT_EQ(e->image()->width(), 300);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(e->hasFramePicture(i), i < 3) << i;
    shown.clear();
    for (int i = 0; i < 4; ++i) {
        e->playback().timerTick();
        shown.push_back(e->currentIndex());
    }
    EXPECT_EQ(shown, (std::vector<int>{1, 2, 0, 1}));
    // The play command works as a switch here: given while the animation runs, it stops it.
    e->playback().runAnimationCommand(19510);
    EXPECT_FALSE(e->playback().isPlaying());
}

TEST_F(InlineAnimationTest, AFull3DBuildReportsItsFramesAndCompletion) {
    InlinePlotElement* e = element(animation3d(4), 3, 204, 154);
    ASSERT_NE(e, nullptr);
    paint(e);
    EXPECT_EQ(e->builtFrames(), 4);
    // Comparing the whole list fixes the order too: each frame is announced in turn, then the
    // completion, and at the end the status line is cleared.
    EXPECT_EQ(host.statuses, (std::vector<std::string>{"Building frame 1 of 4", "Building frame 2 of 4",
                                                           "Building frame 3 of 4", "Building frame 4 of 4",
                                                           "All Frame(s) Completed.", "<cleared>"}));
    // Each frame keeps its own picture; Next copies them in turn.
    const Bitmap first = e->image()->bitmap();
    e->playback().nextFrame();
    EXPECT_FALSE(e->image()->bitmap() == first);
}

TEST_F(InlineAnimationTest, TogglesAndTheMenuSetUpShowTheStateInTheirOwnTexts) {
    InlinePlotElement* e = element(animation2d(3), 2);
    ASSERT_NE(e, nullptr);
    paint(e);
    using Item = std::pair<std::string, std::string>;
    using Button = std::pair<bool, bool>;
    // The menu set-up of a stopped, forward, single-cycle animation.
    e->caretArrived();
    EXPECT_EQ(window->items[19530], Item("P~lay", "Play the animation."));
    EXPECT_EQ(window->items[19570], Item("~Backward", "Set animation-direction to be backward."));
    EXPECT_EQ(window->items[19620], Item("~Continuous", "Set animation to run in continuous-cycle mode."));
    EXPECT_EQ(window->popups[19530], itemOf(CommandId::PlotAnimationMenu2D));
    EXPECT_TRUE(window->enabled[13000]);
    // In each step id is the command sent, item the menu entry whose text changes, and the last
    // two the tool buttons that end up pressed and released. The new text names the opposite
    // action. The steps come in pairs that undo each other, so the animation is stopped, forward
    // and single-cycle again at the end.
    struct Step {
        int id;
        int item;
        Item text;
        int pressed, released;
    } steps[] = {
        {19510, 19530, {"S~top", "Stop the animation."}, 19510, 19520},
        {19520, 19530, {"P~lay", "Play the animation."}, 19520, 19510},
        {19560, 19570, {"~Forward", "Set animation-direction to be forward."}, 19560, 19550},
        {19550, 19570, {"~Backward", "Set animation-direction to be backward."}, 19550, 19560},
        {19610, 19620, {"Single ~cycle", "Set the animation to run in single-cycle mode."}, 19610, 19600},
        {19600, 19620, {"~Continuous", "Set the animation to run in continuous-cycle mode."}, 19600, 19610},
    };
    for (const Step& s : steps) {
        window->items.clear();
        ASSERT_TRUE(e->command(EditCommand(EditAction::EditPlot, {}, MenuCommand{commandOfItem(s.id)}))) << s.id;
        EXPECT_EQ(window->items[s.item], s.text) << s.id;
        EXPECT_EQ(window->buttons[s.pressed], Button(true, false)) << s.id;
        EXPECT_EQ(window->buttons[s.released], Button(false, true)) << s.id;
    }
    // The set-up of a playing, backward, continuous animation.
    e->playback().runAnimationCommand(19570);
    e->playback().runAnimationCommand(19620);
    e->playback().runAnimationCommand(19530);
    ASSERT_TRUE(e->playback().isPlaying());
    window->items.clear();
    e->caretArrived();
    EXPECT_EQ(window->items[19530], Item("S~top", "Stop the animation."));
    EXPECT_EQ(window->items[19570], Item("~Forward", "Set animation-direction to be forward."));
    EXPECT_EQ(window->items[19620], Item("~Single ~cycle", "Set animation to run in single-cycle mode."));
    // An id that belongs to no animation command is answered with false, so the caller can pass it
    // on.
    EXPECT_FALSE(e->playback().runAnimationCommand(19500));

    // A plot of one frame: no timer and its animation pop-up disabled (18500 in 3-D).
    InlinePlotElement* one = element(k3D, 3);
    ASSERT_NE(one, nullptr);
    one->caretArrived();
    EXPECT_FALSE(one->playback().hasTimer());
    EXPECT_FALSE(window->enabled[18500]);
    EXPECT_EQ(window->popups[19530], itemOf(CommandId::PlotAnimationMenu3D));
}

TEST_F(InlineAnimationTest, APlotWithoutFramesDrawsItsBackgroundOnly) {
    PlotRecord* plot = parsePlot(sineCurve(5), 2);
    ASSERT_NE(plot, nullptr);
    // The frames are taken out of the record by hand, after parsing and before the element is
    // made. The count and both ends of the list have to agree.
    plot->first = plot->last = nullptr;
    plot->frameCount = 0;
    auto* e = new InlinePlotElement(plot);
    e->plotSize().setPlotSize(104, 104, 104);
    paragraph(0, {e});
    layoutAt(800);
    paint(e);
    EXPECT_EQ(e->frames(), 0);
    EXPECT_EQ(e->currentIndex(), -1);
    EXPECT_FALSE(e->playback().hasTimer());
    ASSERT_NE(e->image(), nullptr);
    for (int y = 0; y < 100; y += 7)
        for (int x = 0; x < 100; x += 7) EXPECT_EQ(e->image()->pixelColor(x, y), 0xFFFFFFu);
    // Without frames each of these calls has nothing to step to and must leave the playback
    // stopped. The index stays at -1, so an access by index without a check would fail here.
    for (int id : {19510, 19540, 19580}) e->playback().runAnimationCommand(id);
    e->playback().stepFrame();
    e->playback().timerTick();
    EXPECT_FALSE(e->playback().isPlaying());
    e->caretArrived();
    EXPECT_FALSE(window->enabled[13000]);
}

TEST_F(InlineAnimationTest, FramesScaledSeparatelyFillTheAreaEach) {
    // The second frame's curve is ten times as high as the first.
    const char* curves = "PLOT(ANIMATE([CURVES([[0,0],[1,1]])],[CURVES([[0,0],[1,10]])])%s, AXESSTYLE(NONE));";
    // Gives the topmost row with ink, so a smaller number means a taller curve in the picture.
    auto topOfCurve = [](const PlotBitmapDevice* image) {
        for (int y = 0; y < image->height(); ++y)
            for (int x = 0; x < image->width(); ++x)
                if (image->pixelColor(x, y) != 0xFFFFFFu) return y;
        return -1;
    };
    char text[200];
    // The format's %s is filled once with nothing and once with the option, so the two plots
    // differ in the scaling of their frames and in nothing else.
    std::snprintf(text, sizeof text, curves, "");
    InlinePlotElement* shared = element(text, 2, 104, 104);
    std::snprintf(text, sizeof text, curves, ", FRAMESCALING(NONUNIFORM)");
    InlinePlotElement* own = element(text, 2, 104, 104);
    ASSERT_NE(shared, nullptr);
    ASSERT_NE(own, nullptr);
    paint(shared);
    paint(own);
    const int sharedTop = topOfCurve(shared->image()), ownTop = topOfCurve(own->image());
    // The picture is 100 pixels high and the curve uses about 80 % of it. In the common range of 0
    // to 10 a curve of height 1 takes only about 8 pixels and starts near row 82; scaled by itself
    // it starts near row 10.
    EXPECT_GT(sharedTop, 60) << "the first frame is small in the union of both";
    EXPECT_LT(ownTop, 30) << "the first frame fills the area";
    shared->playback().nextFrame();
    own->playback().nextFrame();
    EXPECT_LT(topOfCurve(shared->image()), 30);
    EXPECT_LT(topOfCurve(own->image()), 30);
}

// ---- option items ------------------------------------------------------------------------------

TEST_F(InlineAnimationTest, OptionItemsSetThePlotsOptionsAndRebuildIt) {
    // Each row sends a menu id and names the option field it must change, through a pointer to the
    // member, the value expected there, and the pop-up in which the item gets its check mark.
    struct Row {
        int dimension, id;
        int StoredPlotOptions::*field;
        int value;
        int popup;
    } rows[] = {
        {2, 10020, &StoredPlotOptions::style, 5, 10000},        {2, 10040, &StoredPlotOptions::style, 3, 10000},
        {2, 10053, &StoredPlotOptions::symbol, 5, 10000},       {2, 10055, &StoredPlotOptions::symbol, 3, 10000},
        {2, 10063, &StoredPlotOptions::lineStyle, 3, 10000},    {2, 10074, &StoredPlotOptions::thickness, 0, 10000},
        {2, 20520, &StoredPlotOptions::axesStyle, 3, 11000},    {2, 12010, &StoredPlotOptions::scaling, 1, 12000},
        {3, 14040, &StoredPlotOptions::style, 1, 14000},        {3, 14050, &StoredPlotOptions::style, 7, 14000},
        {3, 14112, &StoredPlotOptions::gridStyle, 2, 14000},    {3, 15060, &StoredPlotOptions::colourKind, 9, 15000},
        {3, 15110, &StoredPlotOptions::lightModel, 5, 15000},   {3, 20540, &StoredPlotOptions::axesStyle, 1, 16500},
        {3, 17560, &StoredPlotOptions::scaling, 2, 17500},      {3, 17540, &StoredPlotOptions::projection, 2, 17500},
        {3, 17520, &StoredPlotOptions::projection, 2, 17500},
    };
    InlinePlotElement* two = element(sineCurve(11), 2);
    InlinePlotElement* three = element(k3D, 3);
    ASSERT_NE(two, nullptr);
    ASSERT_NE(three, nullptr);
    paint(two);
    paint(three);
    // The same two elements go through the rows one after another, so the options add up. A row
    // has to ask for something that is not already set, or the rebuild it expects would not
    // happen.
    for (const Row& r : rows) {
        InlinePlotElement* e = r.dimension == 2 ? two : three;
        const int builds = e->builds();
        ASSERT_TRUE(e->command(EditCommand(EditAction::EditPlot, {}, MenuCommand{commandOfItem(r.id)}))) << r.id;
        EXPECT_EQ(storedPlotOptions(*e->canvas().plotRecord()).*r.field, r.value) << r.id;
        EXPECT_TRUE(window->checked(r.popup, r.id)) << r.id;
        // Both perspective items of the last two rows store projection kind 2 and differ only in
        // the parameter, which is 1.0 for this one. The field alone would not tell them apart.
        if (r.id == 17540) {
            EXPECT_DOUBLE_EQ(three->canvas().orientation()->r, 1.0);
        }
        paint(e);
        EXPECT_EQ(e->builds(), builds + 1) << r.id;
        // The item already checked changes nothing and does not rebuild.
        window->checks.clear();
        e->command(EditCommand(EditAction::EditPlot, {}, MenuCommand{commandOfItem(r.id)}));
        paint(e);
        // Choosing the item again must leave the build count where it was, and the empty map shows
        // that not even the check marks were set anew.
        EXPECT_EQ(e->builds(), builds + 1) << r.id;
        EXPECT_TRUE(window->checks.empty()) << r.id;
    }
    // Near perspective stores the parameter 0.1; a style moves the check mark and the button,
    // and the next paint draws other pixels.
    EXPECT_DOUBLE_EQ(three->canvas().orientation()->r, 0.1);
    ASSERT_NE(three->image(), nullptr);
    const Bitmap before = three->image()->bitmap();
    three->command(EditCommand(EditAction::EditPlot, {}, MenuCommand{commandOfItem(14060)}));
    paint(three);
    ASSERT_NE(three->image(), nullptr);
    const Bitmap after = three->image()->bitmap();
    EXPECT_GT(differingPixels(before, after), 500);
    // The style chosen last in the rows was 14050. Only the mark and the button of the group move
    // on to 14060; a mark left behind would show two styles at once.
    EXPECT_FALSE(window->checked(14000, 14050));
    EXPECT_TRUE(window->checked(14000, 14060));
    EXPECT_EQ(window->buttons[14050], std::make_pair(false, true));
    EXPECT_EQ(window->buttons[14060], std::make_pair(true, true));
    // Ids of no group change nothing.
    paint(three);
    const int builds = three->builds();
    // An id outside the groups is still accepted as a plot command, hence true, but it must not
    // cause a rebuild.
    EXPECT_TRUE(three->command(EditCommand(EditAction::EditPlot, {}, MenuCommand{commandOfItem(21003)})));
    paint(three);
    EXPECT_EQ(three->builds(), builds);
}

TEST_F(InlineAnimationTest, TheScalingButtonTogglesConstrainedScaling) {
    InlinePlotElement* e = element(sineCurve(11), 2);
    ASSERT_NE(e, nullptr);
    paint(e);
    e->command(EditCommand(EditAction::EditPlot, {}, MenuCommand{commandOfItem(12010)}));
    ASSERT_EQ(storedPlotOptions(*e->canvas().plotRecord()).scaling, 1);
    EXPECT_EQ(window->buttons[23500], std::make_pair(true, true));
    // The button goes back and forth between scaling 1, constrained, and 2, unconstrained, and is
    // drawn pressed while 1 holds. The check marks of the two menu items have to follow, because
    // both ways lead to the same option.
    struct Step {
        int scaling;
        int checked, unchecked;
        bool pressed;
    } steps[] = {{2, 12020, 12010, false}, {1, 12010, 12020, true}};
    for (const Step& s : steps) {
        e->command(EditCommand(EditAction::EditPlot, {}, MenuCommand{commandOfItem(23500)}));
        EXPECT_EQ(storedPlotOptions(*e->canvas().plotRecord()).scaling, s.scaling);
        EXPECT_TRUE(window->checked(12000, s.checked));
        EXPECT_FALSE(window->checked(12000, s.unchecked));
        EXPECT_EQ(window->buttons[23500], std::make_pair(s.pressed, true));
    }
}

TEST_F(InlineAnimationTest, TheMenusShowThePlotsOptionsWhenTheCaretArrives) {
    // The rows say which item a stored value is shown as. Some values are set outside their group
    // on purpose: symbol 7 falls back to the default item 10056, while line style 6 and light
    // model 9 mark nothing. The value 0 stands for the default, as with style 0, which shows 10030
    // in 2-D.
    struct Row {
        int dimension;
        int StoredPlotOptions::*field;
        int value;
        int popup, shown;   // shown 0: no item of the group checked
        std::vector<int> group;
    } rows[] = {
        {2, &StoredPlotOptions::style, 0, 10000, 10030, {10010, 10020, 10030, 10040}},
        {2, &StoredPlotOptions::style, 5, 10000, 10020, {10010, 10020, 10030, 10040}},
        {2, &StoredPlotOptions::symbol, 3, 10050, 10055, {10051, 10053, 10055, 10056}},
        {2, &StoredPlotOptions::symbol, 7, 10050, 10056, {10051, 10053, 10055, 10056}},
        {2, &StoredPlotOptions::lineStyle, 0, 10060, 10061, {10061, 10062, 10063, 10064}},
        {2, &StoredPlotOptions::lineStyle, 6, 10060, 0, {10061, 10062, 10063, 10064}},
        {2, &StoredPlotOptions::thickness, 0, 10070, 10074, {10071, 10072, 10073, 10074}},
        {2, &StoredPlotOptions::axesStyle, 0, 11000, 20540, {20510, 20520, 20530, 20540}},
        {2, &StoredPlotOptions::scaling, 1, 12000, 12010, {12010, 12020}},
        {3, &StoredPlotOptions::style, 1, 14000, 14040, {14010, 14040, 14050, 14060}},
        {3, &StoredPlotOptions::symbol, 9, 14080, 0, {14081, 14086}},
        {3, &StoredPlotOptions::gridStyle, 2, 14110, 14112, {14111, 14112}},
        {3, &StoredPlotOptions::colourKind, 9, 15000, 15060, {15010, 15060}},
        {3, &StoredPlotOptions::lightModel, 0, 15000, 15070, {15070, 15080, 15120}},
        {3, &StoredPlotOptions::lightModel, 9, 15000, 0, {15070, 15080, 15120}},
        {3, &StoredPlotOptions::scaling, 2, 17500, 17560, {17550, 17560}},
    };
    InlinePlotElement* two = element(sineCurve(11), 2);
    InlinePlotElement* three = element(k3D, 3);
    ASSERT_NE(two, nullptr);
    ASSERT_NE(three, nullptr);
    for (const Row& r : rows) {
        InlinePlotElement* e = r.dimension == 2 ? two : three;
        // Set on the record directly: values outside the reader's range come from damaged files.
        PlotRecord* p = e->canvas().plotRecord();
        // The colouring goes through the stored options as a whole, while the other fields are set
        // on the record directly.
        if (r.field == &StoredPlotOptions::colourKind) {
            StoredPlotOptions o = storedPlotOptions(*p);
            o.colourKind = r.value;
            applyStoredPlotOptions(p, o);
        }
        if (r.field == &StoredPlotOptions::style) p->objectOptions.style = r.value;
        if (r.field == &StoredPlotOptions::symbol) p->objectOptions.symbol = r.value;
        if (r.field == &StoredPlotOptions::lineStyle) p->objectOptions.lineStyle = r.value;
        if (r.field == &StoredPlotOptions::thickness) p->objectOptions.thickness = r.value;
        if (r.field == &StoredPlotOptions::gridStyle) p->objectOptions.gridStyle = r.value;
        if (r.field == &StoredPlotOptions::lightModel) p->options.lightModel = r.value;
        if (r.field == &StoredPlotOptions::axesStyle) p->options.axesStyle = r.value;
        if (r.field == &StoredPlotOptions::scaling) p->options.scaling = r.value;
        window->checks.clear();
        e->caretArrived();
        // Tests each item of the group, so exactly the expected one may be checked. A shown id of
        // 0 equals none of them, which asks for a group without a mark.
        for (int id : r.group) EXPECT_EQ(window->checked(r.popup, id), id == r.shown) << r.value << " " << id;
    }
    // The projection: its kind, then its parameter.
    struct Projection {
        // Kind 1 shows no perspective whatever the parameter is. With kind 2 the parameter
        // decides: 0.2 is near (17520), 0.5 is the middle item (17530) and 1.0 is 17540.
        int kind;
        double r;
        int shown;
    } projections[] = {{1, 0.5, 17510}, {2, 0.5, 17530}, {2, 1.0, 17540}, {2, 0.2, 17520}};
    for (const Projection& p : projections) {
        three->canvas().plotRecord()->options.projection = p.kind;
        three->canvas().orientation()->r = p.r;
        window->checks.clear();
        three->caretArrived();
        for (int id : {17510, 17520, 17530, 17540}) EXPECT_EQ(window->checked(17500, id), id == p.shown) << p.r;
    }
    // User lighting is enabled only while it is in use; the style and scaling buttons pressed.
    EXPECT_FALSE(window->enabled[15080]);
    // The command chooses user lighting, and the second caretArrived sets the menus up again; the
    // enabling is read after that set-up.
    three->command(EditCommand(EditAction::EditPlot, {}, MenuCommand{commandOfItem(15080)}));
    three->caretArrived();
    EXPECT_TRUE(window->enabled[15080]);
    EXPECT_TRUE(window->checked(15000, 15080));
    // These buttons follow from the rows above, whose last values are still in the record: style 1
    // belongs to 14040 and scaling 2 leaves the scaling button released.
    EXPECT_EQ(window->buttons[14040], std::make_pair(true, true));
    EXPECT_EQ(window->buttons[14010], std::make_pair(false, true));
    EXPECT_EQ(window->buttons[23500], std::make_pair(false, true));
    // The shown ids are stored: choosing the checked item again changes nothing.
    paint(three);
    const int builds = three->builds();
    three->command(EditCommand(EditAction::EditPlot, {}, MenuCommand{commandOfItem(14040)}));
    paint(three);
    EXPECT_EQ(three->builds(), builds);
}

// The plot context menus as the program's resources give them (the groups the tests look at).
const char* const kPlotContextMenus =
    "menu 23510\n"
    "    popup 10000 \"~Style\" 10000 \"s\"\n    popup 11000 \"~Axes\" 11000 \"a\"\n"
    "    popup 12000 \"~Projection\" 12000 \"p\"\n    popup 13000 \"Ani~mation\" 13000 \"m\"\n"
    "end\n"
    "menu 10000\n    item 10010 \"~Line\" \"l\"\n    item 10020 \"P~oint\" \"o\"\n"
    "    item 10030 \"~Patch\" \"p\"\n    item 10040 \"Patch w/o ~grid\" \"g\"\n"
    "    popup 10050 \"S~ymbol\" 10050 \"y\"\nend\n"
    "menu 10050\n    item 10051 \"~Cross\" \"c\"\n    item 10055 \"~Box\" \"b\"\n"
    "    item 10056 \"D~efault\" \"d\"\nend\n"
    "menu 11000\n    item 20510 \"~Boxed\" \"b\"\n    item 20540 \"N~one\" \"n\"\nend\n"
    "menu 12000\n    item 12010 \"~Constrained\" \"c\"\n    item 12020 \"~Unconstrained\" \"u\"\nend\n"
    "menu 13000\n    item 19530 \"P~lay\" \"Play the animation.\"\n"
    "    item 19570 \"~Backward\" \"Set animation-direction to be backward.\"\n"
    "    item 19620 \"~Single ~cycle\" \"Set animation to run in single-cycle mode.\"\nend\n"
    "menu 23520\n"
    "    popup 14000 \"~Style\" 14000 \"s\"\n    popup 15000 \"~Color\" 15000 \"c\"\n"
    "    popup 17500 \"~Projection\" 17500 \"p\"\n    popup 18500 \"Ani~mation\" 18500 \"m\"\n"
    "end\n"
    "menu 14000\n    item 14010 \"~Patch\" \"p\"\n    item 14060 \"~Wireframe\" \"w\"\n"
    "    popup 14080 \"S~ymbol\" 14080 \"y\"\nend\n"
    "menu 14080\n    item 14081 \"~Cross\" \"c\"\n    item 14085 \"~Box\" \"b\"\nend\n"
    "menu 15000\n    item 15010 \"XY~Z\" \"z\"\n    item 15060 \"~No Coloring\" \"n\"\n"
    "    item 15070 \"No ~Lighting\" \"l\"\n    item 15090 \"Light Scheme ~1\" \"1\"\nend\n"
    "menu 17500\n    item 17510 \"~No Perspective\" \"n\"\n    item 17520 \"Near Perspective\" \"r\"\n"
    "    item 17550 \"~Constrained\" \"c\"\n    item 17560 \"~Unconstrained\" \"u\"\nend\n"
    "menu 18500\n    item 19530 \"P~lay\" \"Play the animation.\"\n"
    "    item 19570 \"~Backward\" \"Set animation-direction to be backward.\"\n"
    "    item 19620 \"~Single ~cycle\" \"Set animation to run in single-cycle mode.\"\nend\n";

TEST_F(InlineAnimationTest, TheContextPopUpChecksTheStoredIdsAndShowsTheAnimationState) {
    std::string error;
    ASSERT_TRUE(gui::loadResources(kPlotContextMenus, &error)) << error;
    // A 3-D plot of one frame: the options its menus stored when the caret arrived, then the
    // ids chosen since.
    InlinePlotElement* three = element(k3D, 3);
    ASSERT_NE(three, nullptr);
    // Shows the menus once, so the element stores the ids it has checked. The pop-up prepared next
    // works from those ids.
    three->caretArrived();
    PopupMenu menu3(ResId(itemOf(CommandId::PlotContextMenu3D)));
    three->contextMenu()->prepareMenu(&menu3, 0);
    struct Row {
        int checked;
        std::vector<int> unchecked;
    } before[] = {{14010, {14060}}, {15010, {15060}}, {15070, {15090}}, {17510, {17520}}, {17560, {17550}}};
    for (const Row& r : before) {
        EXPECT_TRUE(menu3.isItemChecked(static_cast<std::uint16_t>(r.checked))) << r.checked;
        for (int id : r.unchecked) EXPECT_FALSE(menu3.isItemChecked(static_cast<std::uint16_t>(id))) << id;
    }
    for (int id : {14060, 14085, 15060, 15090, 17520, 17550})
        three->command(EditCommand(EditAction::EditPlot, {}, MenuCommand{commandOfItem(id)}));
    // Prepares the same menu object a second time. It still has the marks of the first round, so
    // preparing must also take marks away, which the unchecked lists test.
    three->contextMenu()->prepareMenu(&menu3, 0);
    const Row after[] = {{14060, {14010}}, {14085, {14081}}, {15060, {15010}}, {15090, {15070}},
                         {17520, {17510}}, {17550, {17560}}};
    for (const Row& r : after) {
        EXPECT_TRUE(menu3.isItemChecked(static_cast<std::uint16_t>(r.checked))) << r.checked;
        for (int id : r.unchecked) EXPECT_FALSE(menu3.isItemChecked(static_cast<std::uint16_t>(id))) << id;
    }
    EXPECT_FALSE(menu3.isItemEnabled(itemOf(CommandId::PlotAnimationMenu3D))) << "one frame";

    // A 2-D animation whose menus were never shown reads its options; playing, backward and
    // continuous show the other texts, and its animation entry is enabled.
    InlinePlotElement* two = element(animation2d(4), 2);
    ASSERT_NE(two, nullptr);
    paint(two);
    // Written straight into the record, without a menu command, so the ids can only come from
    // reading the options: symbol 3 is 10055 and scaling 1 is 12010. The other two expected marks
    // come from the default style and from the text's AXESSTYLE(NONE).
    two->canvas().plotRecord()->objectOptions.symbol = 3;
    two->canvas().plotRecord()->options.scaling = 1;
    two->playback().runAnimationCommand(itemOf(CommandId::AnimationDirection));
    two->playback().runAnimationCommand(itemOf(CommandId::AnimationCycle));
    two->playback().runAnimationCommand(itemOf(CommandId::AnimationPlayStop));
    PopupMenu menu2(ResId(itemOf(CommandId::PlotContextMenu2D)));
    two->contextMenu()->prepareMenu(&menu2, 0);
    for (int id : {10030, 10055, 20540, 12010}) EXPECT_TRUE(menu2.isItemChecked(static_cast<std::uint16_t>(id))) << id;
    for (int id : {10010, 10051, 10056, 20510, 12020}) EXPECT_FALSE(menu2.isItemChecked(static_cast<std::uint16_t>(id))) << id;
    EXPECT_TRUE(menu2.isItemEnabled(itemOf(CommandId::PlotAnimationMenu2D)));
    const std::pair<int, std::pair<const char*, const char*>> texts[] = {
        {19530, {"S~top", "Stop the animation."}},
        {19570, {"~Forward", "Set animation-direction to be forward."}},
        {19620, {"~Single ~cycle", "Set animation to run in single-cycle mode."}},
    };
    for (const auto& [id, text] : texts) {
        EXPECT_EQ(menu2.getItemText(static_cast<std::uint16_t>(id)).str(), text.first) << id;
        EXPECT_EQ(menu2.getHelpText(static_cast<std::uint16_t>(id)).str(), text.second) << id;
    }
    // Switches the playback off again, so no timer goes on running for this element.
    two->playback().runAnimationCommand(itemOf(CommandId::AnimationPlayStop));
}

TEST_F(InlineAnimationTest, TypedAnglesTurnThePlotToThemInItsViewBox) {
    InlinePlotElement* e = element(k3D, 3);
    ASSERT_NE(e, nullptr);
    paint(e);
    ASSERT_NE(e->image(), nullptr);
    const Bitmap before = e->image()->bitmap();
    // The typed angles are those the plot already has. The difference found below therefore comes
    // from the box that replaces the surface and not from a turn.
    ASSERT_TRUE(e->command(EditCommand(EditAction::EditPlot, {}, ViewAngles{30, 60})));
    EXPECT_EQ(e->canvas().orientation()->theta, 30);
    EXPECT_EQ(e->canvas().orientation()->phi, 60);
    EXPECT_TRUE(e->canvas().state() & AbstractPlot::STATE_BOX_PREVIEW);
    // The picture shows the view box at the new angles instead of the surface.
    paint(e);
    ASSERT_NE(e->image(), nullptr);
    const Bitmap box = e->image()->bitmap();
    EXPECT_GT(differingPixels(before, box), 500);
    // The same command without angles is refused: there is nothing to turn to.
    EXPECT_FALSE(e->command(EditCommand(EditAction::EditPlot, {}, MenuCommand{CommandId::PlotAngles})));
    ASSERT_TRUE(e->command(EditCommand(EditAction::EditPlot, {}, ViewAngles{30, -60})));
    EXPECT_EQ(e->canvas().orientation()->phi, -60);
    // Views of other kinds refuse, with the working area freed.
    for (int kind : {2, 5}) {
        plotView->kind = kind;
        messages.clear();
        // Puts something into the working area first, as otherwise an empty area after the refusal
        // would prove nothing. The area keeps small and large blocks in two chains, and both have
        // to be empty afterwards.
        plot_alloc<double>(e->canvas().area(AbstractPlot::AREA_WORK), 64);
        EXPECT_FALSE(e->command(EditCommand(EditAction::EditPlot, {}, ViewAngles{10, 10}))) << kind;
        ASSERT_EQ(messages.size(), 1u) << kind;
        EXPECT_EQ(messages.back(), "Invalid view type! Aborting.");
        EXPECT_EQ(e->canvas().area(AbstractPlot::AREA_WORK)->smallChain, nullptr) << kind;
        EXPECT_EQ(e->canvas().area(AbstractPlot::AREA_WORK)->largeChain, nullptr) << kind;
    }
    plotView->kind = 3;
    // 22500 builds the plot again at the typed angles.
    e->command(EditCommand(EditAction::EditPlot, {}, MenuCommand{commandOfItem(22500)}));
    paint(e);
    EXPECT_FALSE(e->canvas().state() & AbstractPlot::STATE_BOX_PREVIEW);
    // The first paint made one build and this one the second. The paints of the box in between did
    // not build.
    EXPECT_EQ(e->builds(), 2);
}

// ---- the kept sweep ---------------------------------------------------------------------------

// z = sin(x) cos(y) on an n x n grid as patches with grid lines, box axes, one point and a text.
std::string patchSurface(int n) {
    // The point, the text and the box axes are there so that the comparison also covers what is
    // drawn besides the patches. The projection of 50 and 40 degrees is the view that the sweep
    // test turns away from and comes back to.
    return kelvo_test::sinCosSurfaceText(
        n, ", POINTS([0, 0, 1.5]), TEXT([1, 1, 1], \"top\"), STYLE(PATCH), AXESSTYLE(BOX), PROJECTION(50, 40, 1)");
}

// A single-frame 3-D plot keeps its last sweep and replays it when a build gives the sweep the
// same input: a style changed and changed back, the axes, a resize followed by a style change.
// A turned view or another shading sweeps again; an animation never keeps a sweep.  After
// every step the picture is the one a copy of the element (options, view and size, no sweep
// kept) builds afresh, pixel for pixel.
TEST_F(InlineAnimationTest, AKeptSweepDrawsWhatAFreshBuildDraws) {
    // The flag says whether the paint after this step should replay the kept sweep. It holds for
    // the single-frame plot; for the animation the expected number is 0 at each step.
    struct Step {
        const char* name;
        std::function<void(InlinePlotElement&)> act;
        bool replayed;   // in the single-frame plot
    };
    // Both helpers return closures that are called long after the helper has returned, so they
    // hold the ids and angles by value.
    auto menu = [](int id) {
        return [id](InlinePlotElement& e) { e.command(EditCommand(EditAction::EditPlot, {}, MenuCommand{commandOfItem(id)})); };
    };
    // Typed angles alone only show the box preview, so the redraw command follows to make the next
    // paint build the plot at the new angles.
    auto turn = [](int theta, int phi) {
        return [theta, phi](InlinePlotElement& e) {
            e.command(EditCommand(EditAction::EditPlot, {}, ViewAngles{theta, phi}));
            e.command(EditCommand(EditAction::EditPlot, {}, MenuCommand{CommandId::PlotRedraw}));
        };
    };
    auto grow = [](InlinePlotElement& e) {
        e.plotSize().setPlotSize(e.plotSize().plotWidth() + 36, e.plotSize().plotHeight() + 20, e.baseline() + 20);
    };
    // The order of the steps matters, as each starts from what the one before left. A wireframe
    // sweeps nothing and so leaves the kept sweep alone, which is why the patches after it can
    // replay it. Just one sweep is kept: turning back to 50 degrees sweeps again, because the one
    // kept belongs to 51 degrees. A new size does not change the sweep's input.
    const Step steps[] = {
        {"wireframe: lines alone, nothing swept", menu(PLOT_3D_WIREFRAME), false},
        {"patches again", menu(PLOT_3D_PATCH), true},
        {"rebuilt as it is", menu(itemOf(CommandId::PlotRedraw)), true},
        {"turned by one degree", turn(51, 40), false},
        {"wireframe at the turned view", menu(PLOT_3D_WIREFRAME), false},
        {"patches at the turned view", menu(PLOT_3D_PATCH), true},
        {"no axes", menu(PLOT_AXES_NONE), true},
        {"a larger picture: the records replayed, no build", grow, false},
        {"wireframe at the larger size", menu(PLOT_3D_WIREFRAME), false},
        {"patches at the larger size", menu(PLOT_3D_PATCH), true},
        {"no shading: the pieces' colours change", menu(PLOT_SHADING_NONE), false},
        {"turned back", turn(50, 40), false},
    };
    struct Plot {
        const char* name;
        std::string text;
        bool single;
    } plots[] = {{"one frame", patchSurface(14), true}, {"an animation", animation3d(3), false}};
    for (const Plot& plot : plots) {
        InlinePlotElement* e = element(plot.text, 3);
        ASSERT_NE(e, nullptr) << plot.name;
        paint(e);
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(plot.name) + ": " + step.name);
            // The counter runs on over the element's life, so the value before the step is
            // subtracted from the one after the paint.
            const long replays = e->canvas().sweepMemo().replays();
            step.act(*e);
            paint(e);
            EXPECT_EQ(e->canvas().sweepMemo().replays() - replays, plot.single && step.replayed ? 1 : 0);
            std::unique_ptr<Element> copy(e->cloneElement());
            auto* fresh = dynamic_cast<InlinePlotElement*>(copy.get());
            ASSERT_NE(fresh, nullptr);
            paragraph(0, {copy.release()});
            layoutAt(800);
            paint(fresh);
            ASSERT_NE(e->image(), nullptr);
            ASSERT_NE(fresh->image(), nullptr);
            // The copy starts without a kept sweep, so its picture comes from a full build and can
            // serve as the reference. A count above 0 would mean that the clone had taken the
            // sweep along and the comparison had lost its point.
            EXPECT_EQ(fresh->canvas().sweepMemo().replays(), 0);
            EXPECT_EQ(differingPixels(e->image()->bitmap(), fresh->image()->bitmap()), 0);
        }
    }
}

// ---- LaTeX export ------------------------------------------------------------------------------

// A test device: writes the plot's dimension and style; "inlbroken" then fails.
std::int32_t inlineEpsDriver(const char* device, const char*, const char*, const char*, PlotByteWriter writer,
                             int dimension, PlotRecord* plot, const char*, int, int, PlotSink*) {
    // The text is sent out character by character before the failure, so the broken device leaves
    // a file that has been started. This lets the test see whether the export removes such a file.
    // The style in the text shows which options reached the driver.
    const std::string text =
        "EPS " + std::to_string(dimension) + "D style=" + std::to_string(plot->objectOptions.style) + "\n";
    for (char c : text) writer(nullptr, c);
    if (std::string(device) == "inlbroken") tovu_error("the device broke");
    return 1;
}

// The LaTeX text of the elements exported in turn through the device, the plot counter
// starting at `counter`.
std::string latexOf(const std::vector<Element*>& elements, const std::string& path, const char* device,
                    int counter = 0) {
    static InterfaceSettings settings;
    // Chooses the device by name; snprintf cuts a name that is too long for the field and still
    // ends it with a zero.
    std::snprintf(settings.plotdevice, sizeof settings.plotdevice, "%s", device);
    std::ostringstream out;
    KLatexExportWriter writer(&out, 0);
    LatexExportState state;
    state.writer = &writer;
    state.settings = &settings;
    state.path = path;
    state.baseName = "sheet";
    state.plotCounter = counter;
    // The elements share one state, so the plot counter goes on from one to the next: starting at
    // 0 they become 01 and 02, and starting at 99 the first becomes 100.
    for (Element* e : elements) {
        WalkControl control;
        control.context = &state;
        control.flags = WALK_BEFORE | WALK_AFTER;
        walkTask(*e, WalkTask::ExportLatex, control);
    }
    writer.writeString("", true);
    return out.str();
}

TEST_F(InlineAnimationTest, LatexExportWritesNumberedEpsFilesAndTheirMacros) {
    plot_driver_register("inleps", inlineEpsDriver, nullptr);
    plot_driver_register("inlbroken", inlineEpsDriver, nullptr);
    // The process number in the name keeps two runs of the test at the same time out of each
    // other's files.
    const std::string folder = ::testing::TempDir() + "inline_latex_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(folder);
    InlinePlotElement* two = element(sineCurve(11), 2);
    InlinePlotElement* three = element(k3D, 3);
    ASSERT_NE(two, nullptr);
    ASSERT_NE(three, nullptr);
    // An option chosen in the menus goes into the file.
    three->command(EditCommand(EditAction::EditPlot, {}, MenuCommand{commandOfItem(14070)}));
    messages.clear();
    const std::string tex = latexOf({two, three}, folder + "sheet.tex", "inleps");
    EXPECT_TRUE(messages.empty());
    const std::size_t first = tex.find("\\kelvoplot{sheet01.eps}"), second = tex.find("\\kelvoplot{sheet02.eps}");
    EXPECT_NE(first, std::string::npos) << tex;
    EXPECT_NE(second, std::string::npos) << tex;
    EXPECT_LT(first, second);
    auto fileText = [](const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(fileText(folder + "sheet01.eps").substr(0, 6), "EPS 2D");
    EXPECT_EQ(fileText(folder + "sheet02.eps"), "EPS 3D style=5\n");
    struct Row {
        const char* name;
        std::string path;
        const char* device;
        const char* message;
    } rows[] = {
        {"unwritable folder", folder + "missing/sheet.tex", "inleps", "could not open `"},
        {"device failing part way", folder + "sheet.tex", "inlbroken", "the device broke"},
    };
    for (const Row& row : rows) {
        // The successful export has left this file behind. It has to go first, or the check at the
        // end of the loop would find it and blame the failed export.
        std::filesystem::remove(folder + "sheet01.eps");
        messages.clear();
        const std::string failed = latexOf({two}, row.path, row.device);
        ASSERT_EQ(messages.size(), 1u) << row.name;
        EXPECT_EQ(messages[0].rfind("LaTeX Plot Error:\n", 0), 0u) << row.name << ": " << messages[0];
        EXPECT_NE(messages[0].find(row.message), std::string::npos) << row.name << ": " << messages[0];
        // A failed plot must leave no macro in the text, since LaTeX would stop at a reference to
        // a picture that does not exist. The export itself goes on, and one message tells of the
        // failure.
        EXPECT_EQ(failed.find("kelvoplot"), std::string::npos) << row.name;
        EXPECT_FALSE(std::filesystem::exists(folder + "sheet01.eps")) << row.name;
    }
    plot_driver_reset();
    std::filesystem::remove_all(folder);
}

std::string textOfFile(const std::string& path) {
    // A file that cannot be opened gives an empty string, so the comparisons in the tests fail
    // without a separate check.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The pixels that are not white in Ghostscript's picture of a PostScript file (png16m, the
// bounding box of an EPS file), read back; -1 when Ghostscript or the reading failed.
int gsInkedPixels(const std::string& file) {
    // At 72 dots an inch one pixel is one PostScript point, so the count depends on the drawing
    // and not on a device resolution. A result of -1 fails the tests that ask for more than 100
    // pixels, so they need no check of their own.
    const std::string png = file + ".png";
    const std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -dEPSCrop -sDEVICE=png16m -r72 -o '" + png + "' '" +
                                file + "' > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return -1;
    const QImage image(QString::fromStdString(png));
    if (image.isNull()) return -1;
    int inked = 0;
    // The mask drops the alpha byte, which Qt puts above the colour; without it an opaque white
    // would not equal 0xFFFFFF.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) inked += (image.pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
    return inked;
}

// A worksheet of a 2-D and a 3-D inline plot exported as LaTeX through the EPS driver library
// of the device "ps": numbered pictures Ghostscript draws, and a document that latex and dvips
// make into PostScript with each of the project's style files, as exported.
TEST_F(InlineAnimationTest, AWorksheetOfTwoPlotsExportsPicturesAndADocumentThatCompiles) {
    // Removes drivers that another test may have registered and points the search at the built
    // driver library, so that "ps" is loaded as in the program.
    plot_driver_reset();
    plot_set_driver_folder((std::string(build_paths::data_dir()) + "/drivers").c_str());
    const std::string folder = ::testing::TempDir() + "inline_latex_ps_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(folder);
    InlinePlotElement* two = element(sineCurve(41), 2);
    InlinePlotElement* three = element(k3D, 3);
    ASSERT_NE(two, nullptr);
    ASSERT_NE(three, nullptr);
    const std::string latexDir = std::string(build_paths::binary_dir()) + "/share/latex";
    auto exportSheet = [&](bool latex2e) {
        messages.clear();
        {
            // The block closes the stream, and with it writes out its buffer, before the file is
            // read back.
            std::ofstream out(folder + "sheet.tex", std::ios::binary);
            KLatexExportWriter writer(&out, 70);
            EXPECT_TRUE(doc->exportLatex(writer, 0, latex2e, folder + "sheet.tex", "sheet"));
        }
        // The message text is evaluated only when the expectation fails, and then the list has at
        // least one entry, so front() is not called on an empty list.
        EXPECT_TRUE(messages.empty()) << messages.front();
        return textOfFile(folder + "sheet.tex");
    };
    for (const bool latex2e : {true, false}) {
        SCOPED_TRACE(latex2e ? "kelvo2e" : "kelvo209");
        const std::string tex = exportSheet(latex2e);
        const std::size_t first = tex.find("\\kelvoplot{sheet01.eps}"), second = tex.find("\\kelvoplot{sheet02.eps}");
        ASSERT_NE(first, std::string::npos) << tex;
        ASSERT_NE(second, std::string::npos) << tex;
        EXPECT_LT(first, second);
        for (const char* eps : {"sheet01.eps", "sheet02.eps"}) {
            EXPECT_EQ(textOfFile(folder + eps).rfind("%!PS-Adobe", 0), 0u) << eps;
            EXPECT_GT(gsInkedPixels(folder + eps), 100) << eps;
        }
        // The colon after the folder in TEXINPUTS keeps TeX's standard search path behind the
        // project's folder. With nonstopmode and halt-on-error latex does not wait for input and
        // ends at the first error, which gives the command a usable exit status.
        const std::string command = "cd '" + folder + "' && TEXINPUTS=" + latexDir +
                                    ": latex -interaction=nonstopmode -halt-on-error sheet.tex > /dev/null 2>&1 && "
                                    "dvips -q -o sheet.ps sheet.dvi > /dev/null 2>&1";
        const int status = std::system(command.c_str());
        const std::string log = textOfFile(folder + "sheet.log");
        // Shows only the last 3000 characters of the log, where TeX reports the error it stopped
        // at.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
        EXPECT_EQ(log.find("\n! "), std::string::npos) << log;
        // TeX logs the files it loads with their paths. Finding the project's path here shows that
        // its own style file was used and not one of the same name installed elsewhere.
        EXPECT_NE(log.find(latexDir + (latex2e ? "/kelvo2e.sty" : "/kelvo209.sty")), std::string::npos) << log;
        // The page dvips made shows the pictures.
        EXPECT_GT(gsInkedPixels(folder + "sheet.ps"), 200);
    }
    // "Wireframe" chosen from the menu: the picture written next is a wireframe.
    const std::string patches = textOfFile(folder + "sheet02.eps");
    const int patchInk = gsInkedPixels(folder + "sheet02.eps");
    three->command(EditCommand(EditAction::EditPlot, {}, MenuCommand{commandOfItem(14060)}));
    // Exports the same worksheet again. The numbering starts anew, so the 3-D plot writes over
    // sheet02.eps; its earlier text and ink count had to be read before this call.
    exportSheet(true);
    const std::string wireframe = textOfFile(folder + "sheet02.eps");
    EXPECT_NE(wireframe, patches);
    const int wireInk = gsInkedPixels(folder + "sheet02.eps");
    EXPECT_GT(wireInk, 100);
    EXPECT_NE(wireInk, patchInk);
    EXPECT_EQ(textOfFile(folder + "sheet01.eps").rfind("%!PS-Adobe", 0), 0u);
    // The hundredth plot of an export, in a folder of a long name: file and name 100.
    const std::string deep = folder + std::string(150, 'd') + "/" + std::string(150, 'e') + "/";
    std::filesystem::create_directories(deep);
    messages.clear();
    // With the counter at 99 the next plot is number 100, one digit more than the usual two. The
    // two folder names add more than 300 characters to the path, so a short fixed buffer for the
    // name would cut it.
    const std::string hundredth = latexOf({two}, deep + "sheet.tex", "ps", 99);
    EXPECT_TRUE(messages.empty());
    EXPECT_NE(hundredth.find("\\kelvoplot{sheet100.eps}"), std::string::npos) << hundredth;
    EXPECT_GT(gsInkedPixels(deep + "sheet100.eps"), 100);
    plot_driver_reset();
    // The folder is kept when something failed, so the log and the pictures can still be looked
    // at.
    if (!::testing::Test::HasFailure()) std::filesystem::remove_all(folder);
}

}  // namespace

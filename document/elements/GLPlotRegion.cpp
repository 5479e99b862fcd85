// The GL plot regions: construction and copy, size, child window, records (rules in
// GLPlotRegion.h).
#include "document/elements/GLPlotRegion.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "document/elements/LatexWalk.h"
#include "document/elements/PlotData.h"
#include "platform/gl3d/GLContext.h"
#include "platform/gl3d/gl3d.h"
#include "platform/gui/Bitmap.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/VirtualDevice.h"
#include "plot/plot_device.h"
#include "util/messages.h"
#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "document/styles/WorksheetTagTable.h"
#include "tovu/parse_driver.h"
#include "document/tree/DocumentView.h"


namespace {

// The factory is built on first use, so it can be installed whatever the order of static
// initialisation. It starts empty, which createChildWindow tests for.
GLPlotRegion::WindowFactory& windowFactory() {
    static GLPlotRegion::WindowFactory factory;
    return factory;
}

constexpr int kContext2D = 23510;
constexpr int kContext3D = 23520;
// Room for the resize handles around the child window.
constexpr int kHandleSize = WindowRegion::HANDLE_SIZE;

const char* areaName(int kind) { return kind == KIND_GL_PLOT_2D ? "loaded-gl2d-plot" : "loaded-gl3d-plot"; }

}  // namespace

void GLPlotRegion::setWindowFactory(WindowFactory factory) { windowFactory() = std::move(factory); }

GLPlotRegion::GLPlotRegion(int kind, AreaPtr area, PlotRecord* plot)
    : kind_(kind), area_(std::move(area)), plot_(plot) {
    (void)kHandleSize;
    if (plot_) {
        // The source has to be taken over before the next line clears the pointer it is read from.
        expression_.assign(plot_->source);
        plot_->source = nullptr;
    }
}

// A copy starts without a child window: plotWindow_ keeps its null default until createChildWindow
// runs for the copy. The option selections are carried over.
GLPlotRegion::GLPlotRegion(const GLPlotRegion& other)
    : WindowRegion(other), PlotElementSize(other), PlotRegionNotices(other), kind_(other.kind_),
      selections_(other.selections_) {
    // The copy rebuilds its plot in an area of its own from the expression and the options.
    if (other.plot_ && other.expression_.expression()) {
        area_ = newArea(areaName(kind_));
        // The new record lives in the copy's own area, so neither region depends on the other's
        // storage. If the build fails, plot_ is null and the copy has nothing to draw, yet it
        // still keeps the expression below.
        plot_ = buildPlotRecord(other.plot_, other.expression_.expression(), area_.get(), nullptr);
        if (plot_) plot_->source = nullptr;
    }
    expression_.assign(other.expression_.expression());
}

GLPlotRegion::~GLPlotRegion() {
    // The child window goes first: it may still point at the plot record.
    plotWindow_ = nullptr;
    // The area with the plot record is a member and is freed only after this body, so the window
    // is gone before its record is.
    setChildWindow(nullptr);
}

int GLPlotRegion::contextId() const { return kind_ == KIND_GL_PLOT_2D || kind_ == KIND_SMART_PLOT_2D ? kContext2D : kContext3D; }

// Every size passes through here, whether from a file, a default or a caller. A width of 40000
// becomes 32767, and one below the minimum is raised to it. The baseline has the height's limits.
// std::clamp requires that minWidth() and minHeight() do not exceed kMaxStoredSize.
void GLPlotRegion::setPlotSize(int width, int height, int baseline) {
    StoredSize size;
    size.width = std::clamp(width, minWidth(), kMaxStoredSize);
    size.height = std::clamp(height, minHeight(), kMaxStoredSize);
    size.extra = std::clamp(baseline, minHeight(), kMaxStoredSize);
    setSize(size);
    markNeedsLayout();
}

// A view 1000 wide gives 750, cut to 400, and so a height of 300. If only 200 is usable, the
// height becomes 200 and the width 266, from 266.67 truncated. The baseline equals the height.
StoredSize GLPlotRegion::defaultSize(int viewWidth, int usableHeight) {
    StoredSize size;
    size.width = std::min(static_cast<int>(0.75 * viewWidth), kDefaultMaxWidth);
    size.height = static_cast<int>(0.75 * size.width);
    if (usableHeight < size.height) {
        size.height = usableHeight;
        size.width = static_cast<int>(usableHeight / 0.75);
    }
    size.extra = size.height;
    return size;
}

void GLPlotRegion::loadPicture() {
    DocumentView* view = activeView();
    // Without an active view both measures are 0, and setPlotSize then raises the zero size to the
    // element's minimum.
    const StoredSize size = defaultSize(view ? view->viewWidth() : 0, view ? view->viewHeight() : 0);
    setPlotSize(size.width, size.height, size.extra);
}

// Only the record changes; expression_ stays as it was, and copies and saved records go on using
// it. The window is told at once so that it stops drawing from the former record.
void GLPlotRegion::setPlotRecord(PlotRecord* plot) {
    plot_ = plot;
    if (plotWindow_) plotWindow_->setPlot(plot);
}

void GLPlotRegion::createChildWindow() {
    if (!windowFactory()) return;
    std::unique_ptr<PlotChildWindow> window = windowFactory()(*this);
    // The plain pointer must be taken before the move, which hands ownership to WindowRegion and
    // empties the local. It is null when the factory gives no window.
    plotWindow_ = window.get();
    setChildWindow(std::move(window));
}

void GLPlotRegion::caretArrived() {
    WindowRegion::caretArrived();
    if (plotWindow_) plotWindow_->setCaptureWhenActive(true);
}

void GLPlotRegion::caretLeft(WalkControl& control) {
    WindowRegion::caretLeft(control);
    if (plotWindow_) plotWindow_->setCaptureWhenActive(false);
}

void GLPlotRegion::repositionChildWindow(WalkControl& control) {
    // The base class places the window first, so the position read below is the new one.
    WindowRegion::repositionChildWindow(control);
    if (!plotWindow_) return;
    ElementWindow* window = worksheetWindow();
    DocumentView* view = window ? window->view() : nullptr;
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    plotWindow_->getPos(x, y);
    plotWindow_->getSize(w, h);
    // A window counts as out of sight only when no part of it shows: y = -300 with h = 200 ends at
    // -100 and is hidden, while y = -100 with the same height still shows.
    const bool hidden = enclosingCollapsedSection() || (view && y > view->viewHeight()) || y + h < 0;
    // Memory is asked about only for a hidden window, so a visible plot keeps its resources even
    // when memory is low.
    if (hidden && memoryIsLow(kLowMemoryBytes)) plotWindow_->dropResources();
}

bool GLPlotRegion::isPositionUnselected(const ElementPosition& position) const {
    (void)position;
    if (kind_ != KIND_SMART_PLOT_2D && kind_ != KIND_SMART_PLOT_3D) return false;
    // Without a window the answer is false, since no pointer position can be asked for.
    return plotWindow_ && plotWindow_->partUnderPointer() < 0;
}

// The library calls all lie between activate and release, because they draw into the current
// context. The handle from oglPlotInitialize belongs to this one rendering and is given back with
// oglExit before the context is released. The early returns leave nothing to undo, as the context
// is held by a unique_ptr.
bool GLPlotRegion::renderOffscreen(OutputDevice& device, int frame, int resolution) const {
    if (!plot_) return false;
    std::unique_ptr<GLTargetContext> context = GLTargetContext::forDevice(&device);
    if (!context || context->setupFailed()) return false;
    context->setupFonts(plot_, resolution);
    context->activate();
    const Size size = device.getOutputSizePixel();
    const int handle = oglPlotInitialize(plot_, 0, 0, size.width, size.height, 0);
    oglCreateObjects(handle, plot_, plot_->objectOptions.style, 100, 100);
    oglRedraw(handle, plot_, frame, 0);
    oglExit(handle);
    context->release();
    return true;
}

bool GLPlotRegion::copyAsBitmap() {
    if (!plotWindow_ || !plot_) return false;
    std::int32_t width = 0, height = 0;
    plotWindow_->getSize(width, height);
    if (width <= 0 || height <= 0) return false;
    VirtualDevice device;
    // The size must be set before rendering, because renderOffscreen takes the plot's extent from
    // the device.
    device.setOutputSizePixel(Size(width, height));
    if (!renderOffscreen(device, 0, -1)) return false;
    return Clipboard::copyBitmap(device.getBitmap(Point(0, 0), Size(width, height)));
}

void GLPlotRegion::writeElement(WalkControl& control) {
    // The record is written ahead of the closing pass, so a walk that makes both passes writes it
    // once.
    if (control.pass() == PASS_AFTER || !control.writer) return;
    writeRecordHead(control);
    // readGLPlotRecord reads these in the same order, width, height, baseline and then the plot
    // data; a change here needs the same change there.
    control.writer->writeInt(storedWidth());
    control.writer->writeInt(storedHeight());
    control.writer->writeInt(storedExtra());
    writePlotData(*control.writer, plot_, expression_.expression(), dimension());
    writeRecordTail(control);
}

namespace {

// The context must be the std::string that exportLatexElement passes along; a null message is kept
// as an empty text.
void keepPlotMessage(void* context, const char* message) { *static_cast<std::string*>(context) = message ? message : ""; }

}  // namespace

void GLPlotRegion::exportLatexElement(WalkControl& control) {
    if (control.pass() == PASS_AFTER) return;
    LatexExportState* state = latexStateOf(control);
    KLatexExportWriter* writer = latexWriterOf(control);
    if (!state || !writer || !state->settings) return;
    // The number is used up even when the rendering fails, so later plots never reuse it. The
    // third plot gets the suffix "03.eps", the hundredth "100.eps".
    const int number = ++state->plotCounter;
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "%02d.eps", number);
    const std::size_t slash = state->path.rfind('/');
    // The folder keeps its slash: the path "out/doc.tex" gives "out/", and a path without a slash
    // gives an empty folder. The file is written with the folder, but the macro names it without,
    // relative to the exported document.
    const std::string folder = slash == std::string::npos ? std::string() : state->path.substr(0, slash + 1);
    const std::string reference = state->baseName + suffix;
    const std::string file = folder + reference;
    std::string message;
    // The null test comes first, so the engine is not called without a plot, and the message is
    // then filled in below.
    if (!plot_ || !plot_record_to_output(plot_, keepPlotMessage, state->settings, dimension(), file.c_str(), &message)) {
        if (!plot_) message = "the region has no plot";
        showMessage(("LaTeX Plot Error:\n" + message).c_str());
        return;
    }
    writer->beginMacro("kelvoplot");
    writer->writeString(reference);
    writer->endMacro();
}

namespace {

// "GLPLOT2D" and "GLPLOT3D": three sizes and the plot data.
bool readGLPlotRecord(KWorksheetReader& reader, Element*& out, int kind) {
    out = nullptr;
    int width = 0, height = 0, baseline = 0;
    reader.readInt(width);
    reader.readInt(height);
    reader.readInt(baseline);
    // The area is held here until a region takes it; if the plot data does not read, it is freed
    // on return with whatever was put in it.
    auto area = GLPlotRegion::newArea(areaName(kind));
    PlotRecord* plot = readPlotData(reader, area.get());
    if (plot) {
        std::unique_ptr<GLPlotRegion> region;
        if (kind == KIND_GL_PLOT_2D) region = std::make_unique<GLPlotRegion2D>(std::move(area), plot);
        else region = std::make_unique<GLPlotRegion3D>(std::move(area), plot);
        region->setPlotSize(width, height, baseline);
        out = region.release();
    }
    // Skipping to the record's end happens with or without a plot, so the reader stands at the
    // next record. A true answer with a null element means the record was consumed but gave
    // nothing.
    reader.skipRecord();
    return true;
}

// "INLPLOT" (the inline plot element's record): the plot's structure, dimension, width, height,
// baseline, and when the record goes on nine option integers and three doubles (projection
// parameter, first and second orientation angle).  A region of the dimension's class.
bool readInlinePlotRecord(KWorksheetReader& reader, Element*& out, Element*) {
    out = nullptr;
    Dag structure = nullptr;
    reader.readExpression(structure);
    int dimension = 0, width = 0, height = 0, baseline = 0;
    reader.readInt(dimension);
    reader.readInt(width);
    reader.readInt(height);
    reader.readInt(baseline);
    StoredPlotOptions stored;
    bool hasOptions = false;
    // The options are read as a block of twelve values or not at all; a record that ends after the
    // baseline keeps the options the parsed structure has.
    if (!reader.atRecordEnd()) {
        reader.readInt(stored.style);
        reader.readInt(stored.symbol);
        reader.readInt(stored.lineStyle);
        reader.readInt(stored.thickness);
        reader.readInt(stored.gridStyle);
        reader.readInt(stored.colourKind);
        reader.readInt(stored.lightModel);
        reader.readInt(stored.axesStyle);
        reader.readInt(stored.scaling);
        reader.readDouble(stored.r);
        reader.readDouble(stored.theta);
        reader.readDouble(stored.phi);
        hasOptions = true;
    }
    // This comes before the early returns below, so each of them leaves the reader past the
    // record.
    reader.skipRecord();
    if ((dimension != 2 && dimension != 3) || !structure) return true;
    // The structure lives in the reader's storage until the next expression read: the plot
    // record keeps a copy in the region's area.
    const int kind = dimension == 2 ? KIND_GL_PLOT_2D : KIND_GL_PLOT_3D;
    auto area = GLPlotRegion::newArea("loaded-plot");
    Dag copy = dag_copy_deep(structure, dag_alloc, area.get());
    if (!copy) return true;
    PlotRecord* plot = parsePlotStructure(copy, dimension, area.get());
    if (!plot) return true;
    if (hasOptions) {
        StoredPlotOptions options = storedPlotOptions(*plot);
        // The record holds no projection value, so the plot's own is put into the stored set
        // first; otherwise applying the set would replace it with the default.
        stored.projection = options.projection;
        applyStoredPlotOptions(plot, stored);
    }
    std::unique_ptr<GLPlotRegion> region;
    if (kind == KIND_GL_PLOT_2D) region = std::make_unique<GLPlotRegion2D>(std::move(area), plot);
    else region = std::make_unique<GLPlotRegion3D>(std::move(area), plot);
    // Sizes from the file are limited here, before the element is handed out.
    region->setPlotSize(width, height, baseline);
    out = region.release();
    return true;
}

// The reader signature has no place for the kind, so each tag gets a small function that fixes it.
bool read2D(KWorksheetReader& reader, Element*& out, Element*) { return readGLPlotRecord(reader, out, KIND_GL_PLOT_2D); }
bool read3D(KWorksheetReader& reader, Element*& out, Element*) { return readGLPlotRecord(reader, out, KIND_GL_PLOT_3D); }

}  // namespace

std::int32_t glPlotRegionDriver(const char*, const char*, const char*, const char*, PlotByteWriter, int dimension,
                                PlotRecord* plot, const char*, int, int) {
    // Answering 0 leaves inlineLastPlot as it was.
    if (!plot) return 0;
    // The plot engine hands a built-in driver's object the plot's area once the driver returns.
    GLPlotRegion::AreaPtr area(plot->area);
    Element* region = nullptr;
    if (dimension == 2) region = new GLPlotRegion2D(std::move(area), plot);
    else region = new GLPlotRegion3D(std::move(area), plot);
    // Only one region waits here at a time: one still left from an earlier plot is deleted before
    // the new one takes its place. Whoever takes the region must therefore clear inlineLastPlot,
    // or the next plot deletes it.
    delete inlineLastPlot;
    inlineLastPlot = region;
    return 1;
}

// This has to run before a worksheet is read, since the tag table finds these readers by the names
// given here.
void registerGLPlotRegionReaders() {
    worksheetTagTable.registerReader("GLPLOT2D", read2D);
    worksheetTagTable.registerReader("GLPLOT3D", read3D);
    worksheetTagTable.registerReader("INLPLOT", readInlinePlotRecord);
}

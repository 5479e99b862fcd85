// The GL plot regions: construction and copy, size, child window, records (rules in
// GLPlotRegion.h).
#include "document/elements/plot/GLPlotRegion.h"
#include "document/elements/plot/PlotLatexExport.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "document/elements/plot/InlinePlotElement.h"
#include "document/elements/LatexWalk.h"
#include "document/elements/plot/PlotData.h"
#include "document/elements/plot/PlotWindowMaker.h"
#include "document/export/HtmlExporter.h"
#include "options/KOptions.h"
#include "platform/gl3d/GLContext.h"
#include "platform/gl3d/gl3d.h"
#include "document/tree/EditCommand.h"
#include "platform/gui/Application.h"
#include "platform/gui/Bitmap.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/VirtualDevice.h"
#include "plot/plot_device.h"
#include "util/messages.h"
#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "document/styles/WorksheetTagTable.h"
#include "tovu/parse_driver.h"
#include "tovu/print.h"
#include "document/tree/DocumentHost.h"
#include "document/tree/DocumentView.h"
#include "document/tree/ElementHandlers.h"
#include "document/tree/ElementTree.h"


namespace {

// Room for the resize handles around the child window.
constexpr int kHandleSize = WindowRegion::HANDLE_SIZE;

// Any kind other than the two 2-D kinds gets the 3-D name, the same split that dimension() makes.
const char* areaName(int kind) {
    return kind == KIND_GL_PLOT_2D || kind == KIND_SMART_PLOT_2D ? "loaded-gl2d-plot" : "loaded-gl3d-plot";
}

}  // namespace

// The region owns the area, while plot_ is a plain pointer to the record stored in it, so the two
// must be set and dropped together. The virtual readOptions called at the end runs this class's
// version, because a derived part does not exist yet during base construction.
GLPlotRegion::GLPlotRegion(int kind, AreaPtr area, PlotRecord* plot)
    : kind_(kind), area_(std::move(area)), plot_(plot) {
    (void)kHandleSize;
    if (!plot_) return;
    // The copy must be made before the record's source pointer is cleared below; after that
    // expression_ is the region's only hold on the expression.
    expression_.assign(plot_->source);
    // A record with a null source is not a failure: the region keeps its plot and simply has no
    // expression.
    if (plot_->source && !expression_.expression()) {
        // A source holding a node no copy takes: the region could show the plot but never
        // write it, so it keeps none.
        plot_ = nullptr;
        // The record lies in this area, so plot_ has to be cleared along with it or it would
        // dangle.
        area_.reset();
        return;
    }
    plot_->source = nullptr;
    readOptions();
}

// The child window is not copied: plotWindow_ starts null, and menus_ is bound by its default
// initializer to the new region instead of the one copied from. A region without an expression is
// copied without its plot, since the record is rebuilt from that expression.
GLPlotRegion::GLPlotRegion(const GLPlotRegion& other)
    : WindowRegion(other), PlotElementSize(other), PlotRegionNotices(other), kind_(other.kind_),
      selections_(other.selections_), firstAngle_(other.firstAngle_), secondAngle_(other.secondAngle_),
      userLighting_(other.userLighting_) {
    // The copy rebuilds its plot in an area of its own from the expression and the options.
    if (other.plot_ && other.expression_.expression()) {
        area_ = newArea(areaName(kind_));
        plot_ = buildPlotRecord(other.plot_, other.expression_.expression(), area_.get(), nullptr);
        // The new record must not rely on a source pointer; the copy's own expression is assigned
        // just below, whether or not the rebuild gave a plot.
        if (plot_) plot_->source = nullptr;
    }
    expression_.assign(other.expression_.expression());
}

GLPlotRegion::~GLPlotRegion() {
    // The child window goes first: it may still point at the plot record.
    plotWindow_ = nullptr;
    // This has to happen in the destructor body. Members, area_ among them, are destroyed after
    // the body and the WindowRegion base after the members, so a window left to the base would
    // outlive the record it draws.
    setChildWindow(nullptr);
}

int GLPlotRegion::menuResource() const { 
    return itemOf(kind_ == KIND_GL_PLOT_2D || kind_ == KIND_SMART_PLOT_2D ? CommandId::PlotContextMenu2D
                                                                          : CommandId::PlotContextMenu3D);
}

// Each value is clamped on its own, so a width of 50000 is stored as 32767 and a width of 0 as the
// minimum. The baseline uses the limits of the height but is not compared with the height itself.
// Layout is requested even when the size did not change.
void GLPlotRegion::setPlotSize(int width, int height, int baseline) {
    StoredSize size;
    size.width = std::clamp(width, minWidth(), kMaxStoredSize);
    size.height = std::clamp(height, minHeight(), kMaxStoredSize);
    size.extra = std::clamp(baseline, minHeight(), kMaxStoredSize);
    setSize(size);
    markNeedsLayout(*this);
}

// For a view 1000 wide, 750 is cut to 400 and the height becomes 300. If only 200 is usable, the
// height becomes 200 and the width 200 / 0.75, truncated to 266. The baseline value is set equal
// to the height.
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

// Without an active view the default works out as 0 by 0, which setPlotSize then raises to the
// minimum sides.
void GLPlotRegion::loadPicture() {
    DocumentView* view = activeViewOf(*this);
    const StoredSize size =
        defaultSize(view ? view->geometry().viewWidth() : 0, view ? view->geometry().viewHeight() : 0);
    setPlotSize(size.width, size.height, size.extra);
}

// Only the pointer is exchanged. The area, the expression and the selections stay as they were, so
// a caller with a plot of other options or another source must also call setPlotExpression and
// readOptions.
void GLPlotRegion::setPlotRecord(PlotRecord* plot) {
    plot_ = plot;
    if (plotWindow_) plotWindow_->setPlot(plot);
}

// ---- option commands ----------------------------------------------------------------------------

void GLPlotRegion::readOptions() {
    if (!plot_) return;
    int count = 0;
    const PlotOptionGroup* groups = plotOptionGroups(dimension(), count);
    for (int i = 0; i < count; ++i) {
        const PlotOptionGroup& group = groups[i];
        // The colour is not read back from the record: a selection that belongs to the group
        // survives, and any other value falls back to the default.
        if (group.field == FIELD_COLOUR) {
            if (!group.contains(selections_[FIELD_COLOUR])) selections_[FIELD_COLOUR] = PLOT_COLOUR_DEFAULT;
            continue;
        }
        selections_[group.field] = static_cast<std::int16_t>(readPlotOption(*plot_, group));
    }
    if (dimension() == 3) {
        userLighting_ = selections_[FIELD_LIGHTING] == PLOT_USER_LIGHTING;
        // A plot without an orientation leaves the two angles as they were. The casts cut toward
        // zero, so 30.7 is kept as 30 and -30.7 as -30. The record itself is not changed here;
        // normalizeAngles does that.
        if (const PlotOrientation* view = plot_->options.orientation) {
            firstAngle_ = static_cast<int>(normalizePlotAngle(view->theta, 45));
            secondAngle_ = static_cast<int>(normalizePlotAngle(view->phi, 45));
        }
    }
}

// Keeps selections_, the plot record and userLighting_ in step. It neither touches menus nor
// repaints, which is left to the caller.
void GLPlotRegion::select(const PlotOptionGroup& group, int id) {
    selections_[group.field] = static_cast<std::int16_t>(id);
    if (plot_) writePlotOption(*plot_, group, id);
    if (group.field == FIELD_LIGHTING) userLighting_ = id == PLOT_USER_LIGHTING;
}

bool GLPlotRegion::command(const EditCommand& command) {
    // EditPlot commands carrying angles or a menu id are reported as handled even when there is no
    // plot, so they do not fall through to the window region. An EditPlot with neither payload
    // does go there.
    if (command.action != EditAction::EditPlot) return WindowRegion::command(command);
    if (const ViewAngles* angles = command.get<ViewAngles>()) {
        if (plot_) runRegionCommand(itemOf(CommandId::PlotAngles), angles->first, angles->second);
        return true;
    }
    const MenuCommand* menu = command.get<MenuCommand>();
    if (!menu) return WindowRegion::command(command);
    if (plot_) runRegionCommand(itemOf(menu->id));
    return true;
}

// Does nothing without a window, so an option chosen then is only recorded in the region and the
// plot. The objects are remade before the repaint is requested, so that the repaint shows the new
// ones.
void GLPlotRegion::finishCommand(bool recreate) {
    if (!plotWindow_ || !plot_) return;
    if (recreate) {
        Application::setBusy(true);
        plotWindow_->recreateObjects();
        Application::setBusy(false);
    }
    plotWindow_->invalidatePlot();
}

// Animation commands and typed angles are dealt with first and return. The scaling toggle is then
// turned into an ordinary option id, and all remaining ids go through the group lookup, the
// selection update and one of the window refreshes.
bool GLPlotRegion::runRegionCommand(int id, int first, int second) {
    const int dim = dimension();
    if (inRange(commandOfItem(id), CommandId::AnimationPlay, CommandId::AnimationCycle)) {
        if (plotWindow_) plotWindow_->animationCommand(id);
        return true;
    }
    if (commandOfItem(id) == CommandId::PlotAngles) {
        // Unchanged angles are not stored again, but the repaint still follows. In 2-D nothing is
        // stored, and the objects are made again instead.
        if (dim == 3 && (first != firstAngle_ || second != secondAngle_)) setAngles(first, second);
        finishCommand(dim == 2);
        return true;
    }
    bool resize = false;
    if (commandOfItem(id) == CommandId::PlotScalingToggle) {
        const int constrained = dim == 2 ? PLOT_2D_CONSTRAINED : PLOT_3D_CONSTRAINED;
        const int unconstrained = dim == 2 ? PLOT_2D_UNCONSTRAINED : PLOT_3D_UNCONSTRAINED;
        // Constrained becomes unconstrained; any other selection, an unset 0 included, becomes
        // constrained. The new id therefore always differs from the current selection and passes
        // the equality check below.
        id = selections_[FIELD_SCALING] == constrained ? unconstrained : constrained;
        resize = true;
    }
    const PlotOptionGroup* group = plotOptionGroupOf(dim, id);
    if (!group) {
        // An id of no group: the plot is made again all the same.
        finishCommand(true);
        return true;
    }
    // Choosing the current item again ends here, without writing the record, remaking objects or
    // repainting.
    if (selections_[group->field] == id) return true;
    // Null in 2-D, which has no shading to reset; the colour case tests for that.
    const PlotOptionGroup* shading = dim == 3 ? plotOptionGroupOf(3, PLOT_SHADING_DEFAULT) : nullptr;
    switch (group->field) {
    case FIELD_SHADING:
        // Shading and colour exclude each other, so picking a shading puts the colour selection
        // back to its default. The colour menu is refreshed only when that selection really
        // changed.
        if (selections_[FIELD_COLOUR] != PLOT_COLOUR_DEFAULT) {
            selections_[FIELD_COLOUR] = PLOT_COLOUR_DEFAULT;
            refreshColorMenu();
        }
        choose(*group, id);
        break;
    case FIELD_COLOUR:
        // The mirror case: a shading other than the default is reset before the colour is written.
        // The colour itself goes through select instead of choose, with refreshColorMenu as the
        // hook that derived regions use to update their menu.
        if (shading && selections_[FIELD_SHADING] != PLOT_SHADING_DEFAULT) choose(*shading, PLOT_SHADING_DEFAULT);
        select(*group, id);
        refreshColorMenu();
        break;
    default:
        choose(*group, id);
        break;
    }
    // Lighting is changed on the existing objects, so a repaint is enough and the costly remaking
    // is skipped.
    if (group->field == FIELD_LIGHTING) {
        if (plotWindow_) plotWindow_->changeLighting();
        finishCommand(false);
        return true;
    }
    // The window is given the new perspective and nothing more is requested from here, neither new
    // objects nor a repaint.
    if (group->field == FIELD_PROJECTION) {
        if (plotWindow_) plotWindow_->setPerspective();
        return true;
    }
    if (resize && plotWindow_) plotWindow_->resizePlot();
    // Axes in 3-D only need a repaint; every other option that gets here, 2-D axes included, has
    // the objects made again.
    finishCommand(!(dim == 3 && group->field == FIELD_AXES));
    return true;
}

// The angles are stored as given, without bringing them into range. The region's own pair is
// updated even when the plot has no orientation to write to.
void GLPlotRegion::setAngles(int first, int second) {
    firstAngle_ = first;
    secondAngle_ = second;
    if (!plot_ || !plot_->options.orientation) return;
    plot_->options.orientation->theta = first;
    plot_->options.orientation->phi = second;
}

void GLPlotRegion::normalizeAngles() {
    PlotOrientation* view = plot_ ? plot_->options.orientation : nullptr;
    if (!view) return;
    view->theta = normalizePlotAngle(view->theta, 45);
    view->phi = normalizePlotAngle(view->phi, 45);
    firstAngle_ = static_cast<int>(view->theta);
    secondAngle_ = static_cast<int>(view->phi);
}

void GLPlotRegion::createChildWindow() {
    DocumentHost* host = hostOf(this);
    PlotWindowMaker* maker = host ? host->plotWindows() : nullptr;
    if (!maker) return;
    std::unique_ptr<PlotChildWindow> window = maker->makePlotWindow(*this);
    // The plain pointer must be taken before the move, which leaves the local empty. WindowRegion
    // then owns the window, and plotWindow_ only borrows it.
    plotWindow_ = window.get();
    setChildWindow(std::move(window));
}

void GLPlotRegion::caretArrived() {
    // The menu bar first: the window keeps it while this region holds the caret.
    if (ElementWindow* window = worksheetWindowOf(*this)) {
        window->setMenuBarId(menuBarId());
        if (WindowBars* bars = window->bars()) bars->showContextBar(menus_.contextBarIndex(), this);
    }
    Menu* bar = menus_.shownMenuBar();
    menus_.removeUnofferedItems(bar);
    if (plotWindow_) plotWindow_->setCaptureWhenActive(true);
    if (!plot_) return;
    // The selections must be current before refreshMenu, which runs next to bring the menu bar and
    // tool box up to date.
    readOptions();
    menus_.refreshMenu(bar, menus_.shownTools());
    if (dimension() == 3) menus_.showAngles();
}

void GLPlotRegion::handleNotice(ElementNotice notice, WalkControl& control) {
    // The base goes first, so the position read below is the one the window has after the base's
    // own handling.
    WindowRegion::handleNotice(notice, control);
    if (!plotWindow_) return;
    if (notice == ElementNotice::CaretLeft) {
        plotWindow_->setCaptureWhenActive(false);
        return;
    }
    if (notice != ElementNotice::RepositionChildWindow) return;
    ElementWindow* window = worksheetWindowOf(*this);
    DocumentView* view = window ? window->view() : nullptr;
    std::int32_t x = 0, y = 0, w = 0, h = 0;
    plotWindow_->getPos(x, y);
    plotWindow_->getSize(w, h);
    // With a view height of 600, a window at y = 650 is hidden. One at y = -100 with height 100
    // ends exactly at 0 and is not. Without a view the lower bound is not tested. Memory is
    // checked only for a hidden region.
    const bool hidden =
        enclosingCollapsedSection(*this) || (view && y > view->geometry().viewHeight()) || y + h < 0;
    if (hidden && memoryIsLow(kLowMemoryBytes)) plotWindow_->dropResources();
}

bool GLPlotRegion::isPositionUnselected(const ElementPosition& position) const {
    (void)position;
    if (kind_ != KIND_SMART_PLOT_2D && kind_ != KIND_SMART_PLOT_3D) return false;
    return plotWindow_ && plotWindow_->partUnderPointer() < 0;
}

// The context must be active before the first plot library call and stay so until oglExit has
// ended the handle opened here. Fonts are set up beforehand at the requested resolution, since the
// pixel size alone does not tell how large text should be.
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

// Every failure, a size of zero or less included, comes back as an empty bitmap, so callers need
// only test isEmpty.
Bitmap GLPlotRegion::renderBitmap(int width, int height, int frame, int resolution) const {
    if (width <= 0 || height <= 0 || !plot_) return Bitmap();
    VirtualDevice device;
    if (!device.setOutputSizePixel(Size(width, height))) return Bitmap();
    if (!renderOffscreen(device, frame, resolution)) return Bitmap();
    return device.getBitmap(Point(0, 0), Size(width, height));
}

bool GLPlotRegion::copyAsBitmap() {
    if (!plotWindow_ || !plot_) return false;
    std::int32_t width = 0, height = 0;
    plotWindow_->getSize(width, height);
    const Bitmap bitmap = renderBitmap(width, height, 0, -1);
    return !bitmap.isEmpty() && Clipboard::copyBitmap(bitmap);
}

Size GLPlotRegion::printPixelSize(int widthTwips, int heightTwips, int resolution) {
    // Multiplying before dividing keeps the fraction: 1000 twips at 200 dots per inch give 138
    // pixels, while dividing first would give 0. The 64-bit product leaves room for large sizes
    // and resolutions.
    return Size(static_cast<long>(static_cast<std::int64_t>(widthTwips) * resolution / 1440),
                static_cast<long>(static_cast<std::int64_t>(heightTwips) * resolution / 1440));
}

void GLPlotRegion::draw(int x, int y, const ElementRect& clip, ExtentRecord& piece, int part) {
    DocumentView* view = activeViewOf(*this);
    if (!view || !view->isPrintView()) {
        WindowRegion::draw(x, y, clip, piece, part);
        return;
    }
    const KOptions* options = optionsOf(this);
    // The preview ignores the printer setting; 200 applies only when no options can be found.
    const int resolution = view->isPrintPreview() ? kPreviewDpi : options ? options->plotPrinterDpi : 200;
    const Size pixels = printPixelSize(width, height, resolution);
    // Drawn at a multiple of the resolution and made smaller, so that the printed curves and
    // edges are antialiased (at the resolution itself a gently rising curve shows stair steps and
    // its flat run at a peak); the multiple stays within kPrintSamplePixels.
    const double area = double(pixels.width) * double(pixels.height);
    // A 5 by 4 inch plot at 600 dots per inch has 7.2 million pixels: 3 times gives 64.8 million,
    // 2 times 28.8 million, both above the limit, so k ends at 1. At 1 the loop stops whatever the
    // area, so the plot is drawn even above the limit. The area is a double so that these products
    // cannot overflow an integer.
    int k = kPrintOversampling;
    while (k > 1 && area * k * k > kPrintSamplePixels) --k;
    // The font resolution grows by the same multiple as the pixels; otherwise text would come out
    // k times too small after the reduction.
    const Bitmap drawn =
        renderBitmap(static_cast<int>(pixels.width) * k, static_cast<int>(pixels.height) * k, 0, resolution * k);
    const Bitmap bitmap = k > 1 ? drawn.scaledSmoothly(pixels) : drawn;
    if (!bitmap.isEmpty()) view->drawBitmap(ElementRect{x, y, width, height}, bitmap);
}

int GLPlotRegion::frameCount() const { return plot_ && plot_->frameCount > 1 ? plot_->frameCount : 1; }

namespace {

// A rendered frame handed to the HTML exporter.
class BitmapPicture final : public HtmlPictureSource {
public:
    explicit BitmapPicture(const Bitmap& bitmap) : bitmap_(bitmap), size_(bitmap.getSizePixel()) {}
    bool renderPixels() override { return !bitmap_.isEmpty(); }
    int pixelWidth() const override { return static_cast<int>(size_.width); }
    int pixelHeight() const override { return static_cast<int>(size_.height); }
    // Packs the colour as 0xRRGGBB: red 255, green 128, blue 0 give 0xFF8000.
    std::uint32_t pixelColor(int x, int y) const override {
        const Color c = bitmap_.getPixel(Point(x, y));
        return static_cast<std::uint32_t>(c.red8()) << 16 | static_cast<std::uint32_t>(c.green8()) << 8 | c.blue8();
    }

private:
    Bitmap bitmap_;
    Size size_;
};

}  // namespace

void GLPlotRegion::handleTask(WalkTask task, WalkControl& control) {
    if (!takeRecordTask(*this, task, control)) WindowRegion::handleTask(task, control);
}

void GLPlotRegion::exportHtmlElement(WalkControl& control) {
    HtmlExporter* exporter = control.htmlExporter;
    if (!exporter || control.pass() == PASS_AFTER || !plot_) return;
    // The stored size is only the fallback; getSize overwrites both values when there is a window.
    std::int32_t width = storedWidth(), height = storedHeight();
    if (plotWindow_) plotWindow_->getSize(width, height);
    const int frames = frameCount();
    std::vector<Bitmap> pictures;
    pictures.reserve(static_cast<std::size_t>(frames));
    // All frames are rendered up front because both passes below need them, so an animation holds
    // every frame's bitmap in memory at once.
    for (int frame = 0; frame < frames; ++frame) pictures.push_back(renderBitmap(width, height, frame, -1));
    // Of three frames, the first is flagged first, the second only as animation, the third last. A
    // still plot's single frame carries both the first and the last flag.
    auto flags = [frames](int frame) {
        unsigned f = HtmlExporter::IMAGE_ANIMATION;
        if (frame == 0) f |= HtmlExporter::IMAGE_FIRST;
        if (frame == frames - 1) f |= HtmlExporter::IMAGE_LAST;
        return f;
    };
    for (int frame = 0; frame < frames; ++frame) {
        BitmapPicture picture(pictures[static_cast<std::size_t>(frame)]);
        exporter->writePlotImage(picture, flags(frame));
    }
    // Starts only after the first pass has seen every frame. A frame that cannot be written ends
    // the export of the rest.
    for (int frame = 0; frame < frames; ++frame) {
        BitmapPicture picture(pictures[static_cast<std::size_t>(frame)]);
        if (!exporter->writeImage(picture, "[Kelvo Plot]", false, flags(frame))) break;
    }
}

// The order of the three sizes and the plot data must match readGLPlotRecord, which reads them by
// position. The check on the pass keeps the record from being written a second time.
void GLPlotRegion::writeElement(WalkControl& control) {
    if (control.pass() == PASS_AFTER || !control.writer) return;
    writeRecordHead(*this, control);
    control.writer->writeInt(storedWidth());
    control.writer->writeInt(storedHeight());
    control.writer->writeInt(storedExtra());
    writePlotData(*control.writer, plot_, expression_.expression(), dimension());
    writeRecordTail(control);
}

void GLPlotRegion::exportLatexElement(WalkControl& control) {
    exportPlotToLatex(control, plot_, dimension(), "the region has no plot");
}

void setRecordedPlotSize(GLPlotRegion& region, int width, int height, int baseline) {
    // Only all three zeros mean no size; 0 0 5 goes through setPlotSize and each value is brought
    // up to its minimum.
    if (width == 0 && height == 0 && baseline == 0) return;
    region.setPlotSize(width, height, baseline);
}

namespace {

// "GLPLOT2D" and "GLPLOT3D": three sizes and the plot data.
bool readGLPlotRecord(KWorksheetReader& reader, Element*& out, int kind) {
    out = nullptr;
    int width = 0, height = 0, baseline = 0;
    reader.readInt(width);
    reader.readInt(height);
    reader.readInt(baseline);
    auto area = GLPlotRegion::newArea(areaName(kind));
    PlotRecord* plot = readPlotData(reader, area.get());
    const int dimension = kind == KIND_GL_PLOT_2D ? 2 : 3;
    // The dimension is checked while the area still belongs to this function, so a rejected record
    // is freed with it on return. An accepted one passes to the region together with its area.
    if (plot && plot->dimension == dimension) {
        std::unique_ptr<GLPlotRegion> region;
        if (kind == KIND_GL_PLOT_2D) region = std::make_unique<GLPlotRegion2D>(std::move(area), plot);
        else region = std::make_unique<GLPlotRegion3D>(std::move(area), plot);
        setRecordedPlotSize(*region, width, height, baseline);
        // A structure the region could not keep left it without a plot: no element either.
        if (region->plot()) out = region.release();
    }
    // Reached on every path, so the reader also gets past a rejected record. It must follow the
    // region's construction, which copies the expression out of storage that lasts only until the
    // next read.
    reader.skipRecord();
    return true;
}

bool read2D(KWorksheetReader& reader, Element*& out, Element*) { return readGLPlotRecord(reader, out, KIND_GL_PLOT_2D); }
bool read3D(KWorksheetReader& reader, Element*& out, Element*) { return readGLPlotRecord(reader, out, KIND_GL_PLOT_3D); }

}  // namespace

std::int32_t glPlotRegionDriver(const char*, const char*, const char*, const char*, PlotByteWriter, int dimension,
                                PlotRecord* plot, const char*, int, int, PlotSink* sink) {
    if (!plot) return 0;
    // The plot engine hands a built-in driver's object the plot's area once the driver returns.
    GLPlotRegion::AreaPtr area(plot->area);
    std::unique_ptr<Element> region;
    // After the move plot must not be used here again: if its source does not copy, the
    // constructor frees the area with the record in it. The region is then delivered without a
    // plot, and the result is still 1. Any dimension other than 2 makes a 3-D region.
    if (dimension == 2) region = std::make_unique<GLPlotRegion2D>(std::move(area), plot);
    else region = std::make_unique<GLPlotRegion3D>(std::move(area), plot);
    PlotElementSink::deliver(sink, std::move(region));
    return 1;
}

void registerGLPlotRegionReaders() {
    worksheetTagTable.registerReader("GLPLOT2D", read2D);
    worksheetTagTable.registerReader("GLPLOT3D", read3D);
    worksheetTagTable.registerReader("INLPLOT", InlinePlotElement::readRecord);
}

// The inline plot element (InlinePlotElement.h): building, painting, pictures, the "INLPLOT"
// record and the mouse.
#include "document/elements/plot/InlinePlotElement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "document/edit/Document.h"
#include "document/elements/plot/GLPlotRegion.h"
#include "document/elements/plot/PlotLatexExport.h"
#include "document/elements/plot/PlotControls.h"
#include "document/elements/plot/PlotData.h"
#include "document/export/HtmlExporter.h"
#include "document/tree/DocumentHost.h"
#include "document/tree/DocumentView.h"
#include "document/tree/EditCommand.h"
#include "document/tree/ElementHandlers.h"
#include "document/tree/ViewCaret.h"
#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "document/styles/CharStyle.h"
#include "document/styles/StyleSet.h"
#include "platform/gui/Bitmap.h"
#include "platform/gui/Application.h"
#include "platform/gui/Clipboard.h"
#include "platform/os/sysprobe.h"
#include "plot/plot_hidden_surface.h"
#include "plot/render/build.h"
#include "plot/render/pipeline.h"
#include "plot/render/view.h"
#include "util/errjump.h"
#include "tovu/errors.h"
#include "tovu/parse_driver.h"
#include "util/messages.h"

using gl3d::PixelPoint;


namespace {

// Tells the host of the element's document that a plot build is in hand, for the life of the
// build (the host of the moment at either end: one that went meanwhile is not reached).
struct NestedBuild {
    explicit NestedBuild(Element* element) : element_(element) {
        if (DocumentHost* host = hostOf(element_)) host->plotBuild(true);
    }
    ~NestedBuild() {
        if (DocumentHost* host = hostOf(element_)) host->plotBuild(false);
    }
    Element* element_;
    NestedBuild(const NestedBuild&) = delete;
    NestedBuild& operator=(const NestedBuild&) = delete;
};

int countFrames(const PlotRecord* plot) {
    int n = 0;
    for (const PlotFrame* f = plot ? plot->first : nullptr; f; f = f->next) ++n;
    return n;
}

int objectWord(const ObjectOptions& o) {
    int w = 0;
    if (o.style) w |= 0x01;
    if (o.thickness) w |= 0x02;
    if (o.symbol) w |= 0x04;
    if (o.colour && o.colour->count > 0) w |= 0x10;
    if (o.lineStyle) w |= 0x80;
    if (o.gridStyle) w |= 0x100;
    return w;
}

// The plot option summary's bits (0x08: every frame gives a projection).
int optionSummary(const PlotRecord* plot) {
    if (!plot || !plot->first) return 0xFFFF;
    auto optionWord = [](const PlotOptions& o) {
        int w = 0;
        if (o.axesStyle) w |= 0x400;
        if (o.projection || o.orientation) w |= 0x28;
        if (o.lightModel || o.ambient || o.lights) w |= 0x40;
        if (o.scaling) w |= 0x200;
        return w;
    };
    // The options given once for the whole plot hold for each of its frames.
    const int whole = optionWord(plot->options) | objectWord(plot->objectOptions);
    int summary = 0xFFFF;
    for (const PlotFrame* f = plot->first; f; f = f->next) {
        int objects = 0xFFFF;
        for (const PlotObject* o = f->first; o; o = o->next) objects &= objectWord(o->options);
        const int word = optionWord(f->options) | objectWord(f->objectOptions) | whole;
        summary &= objects | word;
    }
    return summary;
}

}  // namespace


InlinePlotElement::InlinePlotElement(PlotRecord* plot)
    : ObjectElement(kHandleSize, kMinSize, kMinSize) {
    canvas_.setPlotRecord(plot);
    canvas_.setState(kInitialState);
    if (plot) {
        canvas_.setSourceDag(plot->source);
        plot->source = nullptr;
        // The frames of the plot's list; a plot without frames has none and draws only its
        // background.
        frames_.resize(static_cast<std::size_t>(countFrames(plot)));
        PlotFrame* node = plot->first;
        for (InlinePlotFrame& f : frames_) {
            f.node = node;
            node = node->next;
        }
        animation_ = frames_.size() > 1;
        perFramePictures_ = animation_ && plot->dimension == 3;
    }
    pictures_.resize(frames_.size());
    if (animation_) playback_.makeTimer();
    const bool threeD = dimension() == 3;
    contextBar_ = animation_ ? (threeD ? k3DAnimationContextBar : k2DAnimationContextBar)
                           : (threeD ? k3DPlotContextBar : k2DPlotContextBar);
    summary_ = static_cast<std::uint16_t>(optionSummary(plot) & 0x08);
    const struct {
        int index;
        const char* name;
        unsigned flags;
    } names[] = {{AbstractPlot::AREA_WORK, "inl-window", 3}, {AbstractPlot::AREA_IMAGE, "inl-image", 3}, {AbstractPlot::AREA_SCENE, "inl-scene", 1},
                 {AbstractPlot::AREA_AXES, "inl-axes", 3},   {AbstractPlot::AREA_COLOUR, "inl-colour", 1}, {AbstractPlot::AREA_PRINT, "inl-print", 3}};
    for (const auto& n : names) {
        canvas_.area(n.index)->name = n.name;
        canvas_.area(n.index)->flags = n.flags;
    }
    canvas_.setCurrentFrame(frames_.empty() ? nullptr : &frames_[0]);
}

InlinePlotElement::~InlinePlotElement() {
    // No tick may reach a destroyed element.
    playback_.reset();
    if (ElementWindow* window = tracking_ ? worksheetWindowOf(*this) : nullptr)
        window->releaseElement(this, absoluteOrigin(*this));
    canvas_.setCurrentFrame(nullptr);
}

InlinePlotElement::InlinePlotElement(const InlinePlotElement& other, PlotRecord* plot) : InlinePlotElement(plot) {
    setSize(StoredSize{other.storedWidth(), other.storedHeight(), other.storedExtra()});
    options_.copyFrom(other.options_);
    canvas_.copyPenFrom(other.canvas_);
    summary_ = other.summary_;
    locatedX_ = other.locatedX_;
    locatedY_ = other.locatedY_;
    animation_ = other.animation_;
    perFramePictures_ = other.perFramePictures_;
    playback_.copyFrom(other.playback_);
    canvas_.setState(static_cast<std::uint8_t>((other.canvas_.state() & ~(AbstractPlot::STATE_BOX_PREVIEW | AbstractPlot::STATE_ROTATING)) | AbstractPlot::STATE_REBUILD));
}

Element* InlinePlotElement::cloneElement() const {
    if (!canvas_.plotRecord() || !canvas_.sourceDag()) return nullptr;
    StorageArea* area = storage_new(0, "cloned-plot");
    try {
        ErrorGuard guard;
        TovuHandlerGuard libraryGuard;
        PlotRecord* plot = parsePlotStructure(canvas_.sourceDag(), dimension(), area);
        if (!plot) {
            storage_delete(area);
            return nullptr;
        }
        // The options and the view chosen for this plot go with the copy.
        applyStoredPlotOptions(plot, storedPlotOptions(*canvas_.plotRecord()));
        plot->source = canvas_.sourceDag();
        return new InlinePlotElement(*this, plot);
    } catch (const ErrorJump&) {
    } catch (const TovuError&) {
    }
    storage_delete(area);
    return nullptr;
}

void InlinePlotElement::caretArrived() {
    ElementWindow* window = worksheetWindowOf(*this);
    if (!window) return;
    window->setMenuBarId(plotMenuBar(dimension()));
    if (WindowBars* bars = window->bars()) bars->showContextBar(contextBar_, this);
    options_.showInMenus();
    playback_.showAnimationMenu();
}

bool InlinePlotElement::command(const EditCommand& command) {
    switch (command.action) {
    case EditAction::Enter:
        canvas_.setStateBits(AbstractPlot::STATE_REBUILD);
        canvas_.clearStateBits(AbstractPlot::STATE_BOX_PREVIEW | AbstractPlot::STATE_ROTATING);
        imageCurrent_ = false;
        invalidate();
        return true;
    case EditAction::TypeChar:
        if (command.text != " ") return false;
        return this->command(EditCommand(EditAction::Enter));
    case EditAction::EditPlot:
        // The plot menus' and tool boxes' commands (the worksheet window's action 30).
        // The angles typed in the 3-D plot bar come as numbers; the command without them does
        // nothing.
        if (const ViewAngles* angles = command.get<ViewAngles>()) return turnTo(angles->first, angles->second);
        if (const MenuCommand* menu = command.get<MenuCommand>())
            return menu->id != CommandId::PlotAngles && runPlotCommand(itemOf(menu->id));
        return false;
    default: return ObjectElement::command(command);
    }
}

// ---- size ---------------------------------------------------------------------------------------

namespace {

// The element's size as the active view shows it (the stored size at the view's units and zoom,
// a print view's shrunk to the paragraph), or the stored size without a view; and the view's
// pixels per stored unit.
struct ShownSize {
    int width = 0, height = 0;
    double scale = 1;
};
ShownSize shownSize(ObjectElement& e) {
    ExtentRecord out;
    if (!e.displaySize(out) || e.storedWidth() <= 0) return ShownSize{e.storedWidth(), e.storedHeight(), 1};
    return ShownSize{out.width, out.height, double(out.width) / double(e.storedWidth())};
}

// Print and picture-holder views: the plot is drawn straight onto them at their own size.
bool drawsStraightOnto(const DocumentView* view) {
    return view && (view->viewKind() == DocumentView::VIEW_PRINT || view->viewKind() == DocumentView::VIEW_HOLDER);
}

}  // namespace

int InlinePlotElement::layoutWidth() { return shownSize(*this).width - (2 * borderWidth() + 4); }
int InlinePlotElement::layoutHeight() { return shownSize(*this).height - (2 * borderWidth() + 4); }

int InlinePlotElement::defaultSide(int viewHeight, int usableWidth) {
    int side = viewHeight / 2;
    if (usableWidth < side) side = std::max(usableWidth - 15, 75);
    return side;
}

void InlinePlotElement::loadPicture() {
    DocumentView* view = activeViewOf(*this);
    int side = 300;
    if (view) {
        const ViewGeometry& g = view->geometry();
        side = defaultSide(g.viewHeight() > 0 ? g.viewHeight() : 600, g.viewWidth() > 0 ? g.viewWidth() : 800);
    }
    ObjectElement::setSize(StoredSize{side, side, side});
}

void InlinePlotElement::setSize(const StoredSize& size) {
    ObjectElement::setSize(size);
    markNeedsLayout(*this);
    resizeCheck();
}


void InlinePlotElement::measure(ExtentRecord& out, bool& flows, bool& hasLineBreak) {
    ObjectElement::measure(out, flows, hasLineBreak);
    resizeCheck();
}

void InlinePlotElement::resizeCheck() {
    if (!isSized()) return;
    // The picture follows the window's view; a print view is drawn at its own size when it
    // paints (paintSteps) and leaves the picture and its scale alone.
    if (sizeKnown_ && drawsStraightOnto(activeViewOf(*this))) return;
    const int w = layoutWidth(), h = layoutHeight();
    const double scale = shownSize(*this).scale;
    if (sizeKnown_ && w == canvas_.areaWidth() && h == canvas_.areaHeight() && scale == canvas_.scale()) return;
    playback_.suspendTimer();
    image_.reset();
    background_.reset();
    canvas_.setDrawingArea(w, h);
    canvas_.setScale(scale);
    // The frames' pictures are made again at the new size on the next paint.
    resizing_ = sizeKnown_ && builtFrames_ > 0;
    sizeKnown_ = true;
    imageCurrent_ = false;
    picturesCurrent_ = false;
    // The view box kept, its scaling onto the new area (an animation's frame sets its own box).
    canvas_.computeScaling();
    if (builtFrames_ > 0) scaleFor(currentIndex());
    playback_.resumeTimer();
}

// ---- building -----------------------------------------------------------------------------------

void InlinePlotElement::buildFrames() {
    if (!canvas_.plotRecord()) return;
    sys_break_pressed();   // a stale press does not end the new build
    NestedBuild nested(this);
    DocumentHost* host = hostOf(this);
    // The display's colour count, as the program sees it now: a monochrome display draws black.
    canvas_.setMonochrome(host && host->monochromeDisplay());
    const bool threeD = dimension() == 3;
    const int n = static_cast<int>(frames_.size());
    // After every build the animation rests stopped at its first frame.
    playback_.reset();
    canvas_.freeRecords();
    for (InlinePlotFrame& f : frames_) {
        f.clearLists();
        f.hasPolygons = false;
    }
    for (auto& p : pictures_) p.reset();
    storage_free(canvas_.area(AbstractPlot::AREA_SCENE));
    builtFrames_ = 0;
    canvas_.clearInterrupted();
    animation_ = n > 1;
    perFramePictures_ = animation_ && threeD;
    // The build's progress shows in the status line while the plot is in a window.
    DocumentHost* statusHost = worksheetWindowOf(*this) ? host : nullptr;
    VirtualDevice measuring;
    OutputDevice* before = canvas_.picture();
    const bool wasSuppressed = canvas_.suppressed();
    // Nothing of a build reaches the view: the frames are recorded and drawn into the pictures.
    if (perFramePictures_ || (threeD && host && host->drawPlotsOffscreen())) canvas_.setSuppressed(true);
    canvas_.drawOnto(&measuring);
    auto restore = [&] {
        canvas_.drawOnto(before);
        canvas_.setSuppressed(wasSuppressed);
        canvas_.setKeepViewBox(false);
        storage_free(canvas_.area(AbstractPlot::AREA_SCENE));
    };
    try {
        PlotDrawables* sets = n > 0 ? plot_build_drawables(canvas_.plotRecord(), canvas_.area(AbstractPlot::AREA_SCENE), 0) : nullptr;
        // Every frame's bounds, and their union (the view box of all frames unless the plot
        // scales each frame separately).
        for (int i = 0; i < n; ++i) {
            PlotView view{};
            ViewBox extent{};
            if (threeD) plot_setup_view_3d(canvas_.plotRecord(), frames_[i].node, &view, &extent);
            else plot_setup_view_2d(canvas_.plotRecord(), frames_[i].node, &view, &extent);
            double* b = frames_[i].bounds;
            b[0] = extent.lo[0], b[1] = extent.lo[1], b[2] = extent.hi[0], b[3] = extent.hi[1];
            for (int k = 0; k < 4; ++k)
                unionBounds_[k] = i == 0 ? b[k] : (k < 2 ? std::min(unionBounds_[k], b[k]) : std::max(unionBounds_[k], b[k]));
        }
        const bool ownScaling = canvas_.plotRecord()->frameScaling == FRAMES_NONUNIFORM;
        // A plot of one frame keeps its sweep: a build whose drawables are those of the last one
        // (a style turned back to patches, the axes changed) replays it.  The frames of an
        // animation differ from each other and are swept each time.
        SweepMemo* memo = n == 1 ? &canvas_.sweepMemo() : nullptr;
        PlotDrawables* set = sets;
        for (int i = 0; i < n && set; ++i, set = set->next) {
            char status[64];
            if (n == 1) std::snprintf(status, sizeof status, "Building plot frame.");
            else std::snprintf(status, sizeof status, "Building frame %d of %d", i + 1, n);
            if (statusHost) statusHost->setStatusMessage(status);
            canvas_.setCurrentFrame(&frames_[static_cast<std::size_t>(i)]);
            canvas_.currentFrame()->clearLists();
            canvas_.setKeepViewBox(ownScaling);
            if (ownScaling) scaleFor(i);
            plot_render_frame(canvas_.plotRecord(), canvas_.currentFrame()->node, set, canvas_.callbacks(), nullptr,
                              memo);
            canvas_.setKeepViewBox(false);
            builtFrames_ = i + 1;
            // The break key ends a 3-D build after the frame in hand.
            if (threeD && i + 1 < n && (canvas_.interrupted() || canvas_.interruptRequested())) break;
        }
        if (statusHost && threeD && n > 1 && !canvas_.interrupted())
            statusHost->setStatusMessage("All Frame(s) Completed.");
    } catch (...) {
        restore();
        throw;
    }
    restore();
    ++builds_;
    canvas_.setCurrentFrame(frames_.empty() ? nullptr : &frames_[0]);
    canvas_.clearStateBits(AbstractPlot::STATE_REBUILD | AbstractPlot::STATE_BOX_PREVIEW | AbstractPlot::STATE_ROTATING);
    imageCurrent_ = false;
    picturesCurrent_ = false;
    resizing_ = false;
    if (builtFrames_ > 0) scaleFor(0);
    if (host) host->setStatusMessage(nullptr);
}

void InlinePlotElement::scaleFor(int index) {
    // A plot of one frame keeps the view box its build (or a renderer's report) set.
    if (!animation_ || index < 0 || index >= builtFrames_) return;
    InlinePlotFrame* before = canvas_.currentFrame();
    canvas_.setCurrentFrame(&frames_[static_cast<std::size_t>(index)]);
    const double* b = canvas_.plotRecord() && canvas_.plotRecord()->frameScaling == FRAMES_NONUNIFORM ? canvas_.currentFrame()->bounds : unionBounds_;
    canvas_.setPlotBounds(b[0], b[1], b[2], b[3]);
    canvas_.computeScaling();
    canvas_.setCurrentFrame(before);
}

void InlinePlotElement::makeFramePictures(const char* format) {
    for (auto& p : pictures_) p.reset();
    picturesCurrent_ = true;
    if (!animation_ || canvas_.areaWidth() <= 0 || canvas_.areaHeight() <= 0) return;
    // A resize's progress shows in the status line while the plot is in a window.
    DocumentHost* host = format && worksheetWindowOf(*this) ? hostOf(this) : nullptr;
    if (format) sys_break_pressed();   // a stale press does not end the resize
    const int n = builtFrames_;
    for (int i = 0; i < n; ++i) {
        const auto index = static_cast<std::size_t>(i);
        if (!perFramePictures_ && !frames_[index].hasPolygons) continue;
        if (host) {
            char status[64];
            std::snprintf(status, sizeof status, format, i + 1, n);
            host->setStatusMessage(status);
        }
        auto picture = std::make_unique<PlotBitmapDevice>(nullptr, 0xFFFFFF);
        replayInto(*picture, i);
        pictures_[index] = std::move(picture);
        // The break key ends a 3-D resize after the frame in hand; the rest keep no picture.
        if (format && perFramePictures_ && i + 1 < n && canvas_.interruptRequested()) break;
    }
    if (host) host->setStatusMessage(nullptr);
    scaleFor(currentIndex());
}

void InlinePlotElement::refresh() {
    if (!sizeKnown_ || canvas_.areaWidth() <= 0 || canvas_.areaHeight() <= 0) return;
    if (canvas_.state() & AbstractPlot::STATE_REBUILD) buildFrames();
    if (!picturesCurrent_) {
        makeFramePictures(resizing_ ? "Resizing frame %d of %d" : nullptr);
        resizing_ = false;
        imageCurrent_ = false;
    }
    if (imageCurrent_ && image_) return;
    if (!image_) image_ = std::make_unique<PlotBitmapDevice>(nullptr, 0xFFFFFF);
    renderFrameImage(currentIndex());
    imageCurrent_ = true;
}

void InlinePlotElement::replayInto(PlotBitmapDevice& device, int index) {
    if (!device.resize(canvas_.areaWidth(), canvas_.areaHeight())) return;
    if (index < 0 || index >= builtFrames_) return;
    scaleFor(index);
    OutputDevice* before = canvas_.picture();
    canvas_.drawOnto(&device);
    canvas_.replay().replayFrame(frames_[static_cast<std::size_t>(index)]);
    canvas_.drawOnto(before);
}

void InlinePlotElement::renderFrameImage(int index) {
    if (!image_) return;
    const bool hasPicture = hasFramePicture(index);
    if (!hasPicture) {
        replayInto(*image_, index);
        return;
    }
    if (!image_->resize(canvas_.areaWidth(), canvas_.areaHeight())) return;
    image_->drawBitmap(::Point(0, 0), pictures_[static_cast<std::size_t>(index)]->bitmap());
    scaleFor(index);
}

// ---- playback -----------------------------------------------------------------------------------

int InlinePlotElement::currentIndex() const {
    if (!canvas_.currentFrame() || frames_.empty()) return -1;
    return static_cast<int>(canvas_.currentFrame() - frames_.data());
}

bool InlinePlotElement::hasFramePicture(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < pictures_.size() &&
           pictures_[static_cast<std::size_t>(index)] != nullptr;
}

void InlinePlotElement::PlaybackFrames::setCurrent(int index) {
    element_.canvas_.setCurrentFrame(&element_.frames_[static_cast<std::size_t>(index)]);
}

void InlinePlotElement::PlaybackFrames::stepTo(int index, bool playing) {
    setCurrent(index);
    element_.imageCurrent_ = false;
    if (!playing && element_.image_ && element_.hasFramePicture(index)) {
        element_.renderFrameImage(index);
        element_.imageCurrent_ = true;
    } else {
        element_.scaleFor(index);
    }
}

void InlinePlotElement::PlaybackFrames::showCurrent() {
    InlinePlotElement& e = element_;
    if (!e.sizeKnown_ || e.canvas_.areaWidth() <= 0 || e.canvas_.areaHeight() <= 0) return;
    if (!e.image_) e.image_ = std::make_unique<PlotBitmapDevice>(nullptr, 0xFFFFFF);
    e.renderFrameImage(e.currentIndex());
    e.imageCurrent_ = true;
    e.invalidate();
}

void InlinePlotElement::PlaybackFrames::keepCurrent() {
    if (!element_.image_) return;
    element_.renderFrameImage(element_.currentIndex());
    element_.imageCurrent_ = true;
}

bool InlinePlotElement::PlaybackFrames::onScreen() {
    ElementWindow* window = worksheetWindowOf(element_);
    if (!window || !element_.isSized()) return false;
    const ElementPoint o = absoluteOrigin(element_);
    return window->isRectVisible(ElementRect{o.x, o.y, element_.width, element_.height});
}

void InlinePlotElement::CanvasOwner::fontsChanged() {
    // Texts measured in other faces: the frames are built again in the styles' fonts.
    if (element_.builds_ <= 0) return;
    element_.canvas_.setStateBits(AbstractPlot::STATE_REBUILD);
    element_.imageCurrent_ = false;
    element_.invalidate();
}

void InlinePlotElement::leaveBoxPreview() {
    if (!(canvas_.state() & AbstractPlot::STATE_BOX_PREVIEW)) return;
    canvas_.clearStateBits(AbstractPlot::STATE_BOX_PREVIEW | AbstractPlot::STATE_ROTATING);
    canvas_.setStateBits(AbstractPlot::STATE_REBUILD);
    redrawMode_ = 1;
    if (dimension() == 3) image_.reset();
    imageCurrent_ = false;
    invalidate();
    if (ElementWindow* window = worksheetWindowOf(*this)) window->update();
}

// ---- painting -----------------------------------------------------------------------------------

namespace {

// The two lines of a failed display, centred in the element's box at (x, y).
void drawFailed(DocumentView* view, int x, int y, int width, int height) {
    if (!view) return;
    static const char* const lines[2] = {"Insufficient memory", "to display plot"};
    ExtentRecord e;
    view->textExtent(e, lines[0], static_cast<int>(std::strlen(lines[0])));
    const int lineHeight = std::max(1, e.height);
    const int count = height < 2 * lineHeight ? 1 : 2;
    int top = count == 1 ? y : y + (height - 2 * lineHeight) / 2;
    for (int i = 0; i < count; ++i) {
        const int w = view->textWidth(lines[i], static_cast<int>(std::strlen(lines[i])));
        const int left = w < width ? x + (width - w) / 2 : x;
        view->drawText(ElementPoint{left, top}, lines[i], static_cast<int>(std::strlen(lines[i])), false);
        top += lineHeight;
    }
}

}  // namespace

void InlinePlotElement::draw(int x, int y, const ElementRect& clip, ExtentRecord& piece, int part) {
    (void)clip, (void)piece, (void)part;
    playback_.suspendTimer();
    struct Resume {
        InlinePlotElement* e;
        ~Resume() { e->playback_.resumeTimer(); }
    } resume{this};
    if (!isSized()) {
        ExtentRecord out;
        bool flows = false, lineBreak = false;
        measure(out, flows, lineBreak);
    }
    if (!sizeKnown_) return;
    if (!displayFailed_) {
        bool failed = false;
        try {
            ErrorGuard guard;
            TovuHandlerGuard libraryGuard;
            paintSteps(x, y);
        } catch (const ErrorJump&) {
            failed = true;
        } catch (const TovuError&) {
            failed = true;
        } catch (const std::bad_alloc&) {
            // The recorded frames live on the heap: running out of it fails the display too.
            failed = true;
        }
        if (failed) {
            displayFailed_ = true;
            errorRaised = 0;
            canvas_.setState(kInitialState);
            for (int i : {AbstractPlot::AREA_IMAGE, AbstractPlot::AREA_COLOUR, AbstractPlot::AREA_AXES, AbstractPlot::AREA_SCENE}) storage_free(canvas_.area(i));
            if (canvas_.currentFrame()) canvas_.currentFrame()->clearLists();
            image_.reset();
            canvas_.drawOnto(nullptr);
        }
    }
    if (displayFailed_) drawFailed(activeViewOf(*this), x, y, width, height);
    canvas_.leaveView();
}

void InlinePlotElement::paintSteps(int x, int y) {
    DocumentView* view = activeViewOf(*this);
    if (!view) return;
    const int kind = view->viewKind();
    if (kind != DocumentView::VIEW_WORKSHEET && kind != DocumentView::VIEW_PRINT && kind != DocumentView::VIEW_HOLDER) {
        // Shown once: the message box's own repaint of the worksheet paints the element again.
        if (!invalidViewShown_) {
            invalidViewShown_ = true;
            showMessage("Invalid view type! Aborting.");
        }
        return;
    }
    if (failNextPaint_) {
        failNextPaint_ = false;
        tovu_error("Out of memory");
    }
    canvas_.drawOnView(view, kind, x + borderWidth() + 2, y + borderWidth() + 2);
    if (!drawsStraightOnto(view)) {
        // A zoom of the window changes the picture's size with the text's.
        resizeCheck();
        if (canvas_.areaWidth() <= 0 || canvas_.areaHeight() <= 0) return;
        refresh();
        if (image_ && image_->width() > 0)
            view->drawBitmap(canvas_.viewArea(), image_->bitmap());
        return;
    }
    // Print views: straight onto the view's device at the view's size and resolution (a
    // printer's twips), never into the picture; the picture's area and scale come back after.
    if (canvas_.state() & AbstractPlot::STATE_REBUILD) buildFrames();
    const int pictureWidth = canvas_.areaWidth(), pictureHeight = canvas_.areaHeight();
    const double pictureScale = canvas_.scale();
    struct PictureBack {
        InlinePlotElement* e;
        int w, h;
        double scale;
        ~PictureBack() {
            e->canvas_.setDrawingArea(w, h);
            e->canvas_.setScale(scale);
            e->canvas_.computeScaling();
            e->scaleFor(e->currentIndex());
        }
    } back{this, pictureWidth, pictureHeight, pictureScale};
    canvas_.setDrawingArea(layoutWidth(), layoutHeight());
    canvas_.setScale(shownSize(*this).scale);
    if (canvas_.areaWidth() <= 0 || canvas_.areaHeight() <= 0) return;
    canvas_.computeScaling();
    scaleFor(currentIndex());
    canvas_.drawOnto(nullptr);
    view->pushPen(0, 0, 0, 1, false);
    const ElementRect area = canvas_.viewArea();
    view->pushClipWithin(area);
    if (canvas_.currentFrame()) canvas_.replay().replayFrame(*canvas_.currentFrame());
    view->popClip();
    view->popPen();
    // The view's pen is its own again: the next replay sets the plot's anew.
    canvas_.drawOnto(nullptr);
}

void InlinePlotElement::invalidate() {
    DocumentView* view = activeViewOf(*this);
    if (!view) return;
    const ElementPoint o = absoluteOrigin(*this);
    view->redraw(ElementRect{o.x, o.y, width, height});
}

bool InlinePlotElement::copyAsBitmap() {
    if (!builds_ || canvas_.areaWidth() <= 0 || canvas_.areaHeight() <= 0) return false;
    playback_.suspendTimer();
    PlotBitmapDevice picture(image_.get(), image_ ? image_->backgroundRgb() : 0xFFFFFF);
    const bool wasSuppressed = canvas_.suppressed();
    canvas_.setSuppressed(true);
    canvas_.resetDrawColour();
    replayInto(picture, currentIndex());
    canvas_.setSuppressed(wasSuppressed);
    const bool copied = Clipboard::copyBitmap(picture.bitmap());
    playback_.resumeTimer();
    return copied;
}

void InlinePlotElement::handleTask(WalkTask task, WalkControl& control) {
    if (!takeRecordTask(*this, task, control)) ObjectElement::handleTask(task, control);
}

void InlinePlotElement::exportHtmlElement(WalkControl& control) {
    if (!control.htmlExporter || control.pass() == PASS_AFTER) return;
    if (!sizeKnown_ || canvas_.areaWidth() <= 0 || canvas_.areaHeight() <= 0) return;
    try {
        ErrorGuard guard;
        TovuHandlerGuard libraryGuard;
        if (canvas_.state() & AbstractPlot::STATE_REBUILD) buildFrames();
    } catch (const ErrorJump&) {
        return;
    } catch (const TovuError&) {
        return;
    } catch (const std::bad_alloc&) {
        return;
    }
    PlotBitmapDevice picture(nullptr, 0xFFFFFF);
    replayInto(picture, currentIndex());
    control.htmlExporter->writeImage(picture, "[Kelvo Plot]", false, 0);
}

// ---- the "INLPLOT" record -----------------------------------------------------------------------

void InlinePlotElement::writeElement(WalkControl& control) {
    if (control.pass() == PASS_AFTER || !control.writer) return;
    KWorksheetWriter& w = *control.writer;
    writeRecordHead(*this, control);
    const StoredPlotOptions o = canvas_.plotRecord() ? storedPlotOptions(*canvas_.plotRecord()) : StoredPlotOptions{};
    PlotOrientation* orient = canvas_.orientation();
    w.writeExpression(canvas_.sourceDag());
    w.writeInt(dimension());
    w.writeInt(storedWidth());
    w.writeInt(storedHeight());
    w.writeInt(storedExtra());
    for (int v : {o.style, o.symbol, o.lineStyle, o.thickness, o.gridStyle, o.colourKind, o.lightModel, o.axesStyle,
                  o.scaling})
        w.writeInt(v);
    w.writeDouble(orient ? orient->r : o.r);
    w.writeDouble(orient ? orient->theta : o.theta);
    w.writeDouble(orient ? orient->phi : o.phi);
    for (std::int16_t id : options_.storedIds()) w.writeInt(id);
    const InlinePlotCanvas::StoredPen pen = canvas_.storedPen();
    w.writeInt(pen.suppressed ? 1 : 0);
    for (std::uint8_t c : pen.colour) w.writeInt(c);
    for (std::uint8_t c : pen.pen) w.writeInt(c);
    w.writeInt(pen.style);
    w.writeInt(pen.width);
    for (int v : {canvas_.turning().anchorX(), canvas_.turning().anchorY(), static_cast<int>(summary_), locatedX_, locatedY_}) w.writeInt(v);
    w.writeInt(animation_ ? 1 : 0);
    w.writeInt(perFramePictures_ ? 1 : 0);
    // A reopened worksheet does not start playing.
    w.writeInt(playback_.animationFlags() & ~kPlayingBit);
    w.writeInt(playback_.direction());
    w.writeInt(playback_.delay());
    w.writeInt(canvas_.plotRecord() ? canvas_.plotRecord()->options.projection : 0);
    writeRecordTail(control);
}

// ---- mouse and turning --------------------------------------------------------------------------

bool InlinePlotElement::mouseEvent(ElementMouseAction action, const ElementMouseEvent& event) {
    if (std::optional<bool> taken = takeMouseAction(*this, action, event)) return *taken;
    return ObjectElement::mouseEvent(action, event);
}

bool InlinePlotElement::mouseDown(const ElementMouseEvent& event) {
    if (ObjectElement::mouseDown(event)) return true;
    const int x = event.x - (borderWidth() + 2), y = event.y - (borderWidth() + 2);
    const bool inside = event.x >= 0 && event.y >= 0 && event.x < width && event.y < height;
    ElementWindow* window = worksheetWindowOf(*this);
    if (dimension() == 2) {
        if (!(event.buttons & 1) || !inside) return false;
        locatedX_ = x;
        locatedY_ = y;
        tracking_ = true;
        if (window) window->captureElement(this, absoluteOrigin(*this));
        // Control is the copy modifier: the text goes to the clipboard too.
        canvas_.locatePoint(x, y, event.control);
        return true;
    }
    if (event.buttons & 2) {
        if (!inside) return false;
        // A full rebuild at the orientation the box showed.
        return command(EditCommand(EditAction::Enter));
    }
    if ((event.buttons & 1) && (tracking_ || inside)) {
        canvas_.turning().setRotationAnchor(x, y);
        tracking_ = true;
        if (window) window->captureElement(this, absoluteOrigin(*this));
        return true;
    }
    return false;
}

bool InlinePlotElement::mouseUp(const ElementMouseEvent& event) {
    if (!tracking_) return ObjectElement::mouseUp(event);
    tracking_ = false;
    if (ElementWindow* window = worksheetWindowOf(*this)) {
        window->releaseElement(this, absoluteOrigin(*this));
        // The window forgets an element's menu bar when the element lets the mouse go; while the
        // caret stays here the plot menu bar stays.
        ViewCaret* caret = window->caret();
        if (caret && caret->element() == this) window->setMenuBarId(plotMenuBar(dimension()));
    }
    return true;
}

bool InlinePlotElement::mouseDrag(const ElementMouseEvent& event) {
    if (!tracking_ || dimension() != 3) return ObjectElement::mouseDrag(event);
    const int x = event.x - (borderWidth() + 2), y = event.y - (borderWidth() + 2);
    if (!(canvas_.state() & AbstractPlot::STATE_ROTATING)) {
        canvas_.setStateBits(AbstractPlot::STATE_ROTATING);
    }
    canvas_.turning().rotateByMouse(x, y);
    previewBox();
    invalidate();
    return true;
}

namespace {
// The view box's edges, collected as the view box hands them over.
struct BoxLines : PlotOutputCallbacks {
    std::vector<RecordedLine> lines;
};
void collectBoxLine(PlotOutputCallbacks* cb, double x1, double y1, double x2, double y2, ColourWord colour) {
    static_cast<BoxLines*>(cb)->lines.push_back(RecordedLine{x1, y1, x2, y2, colour});
}
}  // namespace

void InlinePlotElement::previewBox() {
    if (!canvas_.plotRecord() || !canvas_.plotRecord()->first || canvas_.areaWidth() <= 0 || canvas_.areaHeight() <= 0) return;
    if (!image_) image_ = std::make_unique<PlotBitmapDevice>(nullptr, 0xFFFFFF);
    // The box is black, white on a black background.
    boxColour_ = image_->backgroundRgb() == 0 ? 0xFFFFFF : 0;
    PlotView view{};
    ViewBox extent{};
    plot_setup_view_3d(canvas_.plotRecord(), canvas_.plotRecord()->first, &view, &extent);
    canvas_.setPlotBounds(extent.lo[0], extent.lo[1], extent.hi[0], extent.hi[1]);
    canvas_.computeScaling();
    BoxLines box{};
    plot_draw_view_box(canvas_.plotRecord(), canvas_.plotRecord()->first, &view, &box, collectBoxLine);
    canvas_.setStateBits(AbstractPlot::STATE_BOX_PREVIEW);
    imageCurrent_ = false;
    if (!image_->resize(canvas_.areaWidth(), canvas_.areaHeight())) return;
    canvas_.drawLinesOnto(*image_, box.lines, boxColour_);
    // The picture shows the box until the plot is rebuilt.
    imageCurrent_ = true;
}

// ---- fonts and the locator ----------------------------------------------------------------------

// ---- plot commands -----------------------------------------------------------------------------

bool InlinePlotElement::runPlotCommand(int id) {
    DocumentHost* host = hostOf(this);
    if (host) host->showBusy(true, nullptr);
    playback_.suspendTimer();
    bool handled = true;
    if (commandOfItem(id) == CommandId::PlotRedraw) {
        leaveBoxPreview();
        canvas_.setStateBits(AbstractPlot::STATE_REBUILD);
        redrawMode_ = 1;
        if (canvas_.currentFrame()) canvas_.currentFrame()->hasPolygons = false;
        if (dimension() == 3) image_.reset();
        imageCurrent_ = false;
        invalidate();
    } else if (inRange(commandOfItem(id), CommandId::AnimationPlay, CommandId::AnimationCycle)) {
        handled = playback_.runAnimationCommand(id);
    } else if (const int redraw = options_.choose(id)) {
        // The next paint builds the frames with the new options.
        canvas_.setStateBits(static_cast<std::uint8_t>(redraw | AbstractPlot::STATE_REBUILD));
        redrawMode_ = 2;
        image_.reset();
        imageCurrent_ = false;
        invalidate();
    }
    playback_.resumeTimer();
    if (host) host->showBusy(false, nullptr);
    return handled;
}

bool InlinePlotElement::turnTo(int first, int second) {
    PlotOrientation* o = dimension() == 3 ? canvas_.orientation() : nullptr;
    if (!o) return false;
    playback_.suspendTimer();
    if (first != o->theta || second != o->phi) {
        o->theta = first;
        o->phi = second;
    }
    bool turned = true;
    DocumentView* view = activeViewOf(*this);
    const int kind = view ? view->viewKind() : int(DocumentView::VIEW_WORKSHEET);
    if (kind != DocumentView::VIEW_WORKSHEET && kind != DocumentView::VIEW_PRINT && kind != DocumentView::VIEW_HOLDER) {
        showMessage("Invalid view type! Aborting.");
        storage_free(canvas_.area(AbstractPlot::AREA_WORK));
        turned = false;
    } else {
        // The view box at the new orientation until the plot is built again.
        previewBox();
        invalidate();
    }
    playback_.resumeTimer();
    return turned;
}

void InlinePlotElement::exportLatexElement(WalkControl& control) {
    // A plot without frames has nothing to write (it still takes its number).
    exportPlotToLatex(control, canvas_.plotRecord() && canvas_.plotRecord()->first ? canvas_.plotRecord() : nullptr, dimension(), "the plot has no frames");
}

// Fields 1-17 (when the record goes on after the baseline) and a GL plot region of the
// dimension's class.
bool InlinePlotElement::readRecord(KWorksheetReader& reader, Element*& out, Element*) {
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
        stored.projection = options.projection;
        applyStoredPlotOptions(plot, stored);
    }
    std::unique_ptr<GLPlotRegion> region;
    if (kind == KIND_GL_PLOT_2D) region = std::make_unique<GLPlotRegion2D>(std::move(area), plot);
    else region = std::make_unique<GLPlotRegion3D>(std::move(area), plot);
    setRecordedPlotSize(*region, width, height, baseline);
    out = region.release();
    return true;
}

// ---- the "gdi" device ---------------------------------------------------------------------------

std::int32_t inlinePlotDriver(const char*, const char*, const char*, const char*, void (*)(void*, int), int,
                              PlotRecord* plot, const char*, int, int, PlotSink* sink) {
    if (!plot) return 0;
    PlotElementSink::deliver(sink, std::make_unique<InlinePlotElement>(plot));
    return 1;
}

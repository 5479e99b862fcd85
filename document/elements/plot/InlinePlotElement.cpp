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
#include "document/tree/DocumentView.h"
#include "document/tree/EditCommand.h"
#include "document/tree/ViewCaret.h"
#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "document/styles/CharStyle.h"
#include "document/styles/StyleSet.h"
#include "platform/gui/Bitmap.h"
#include "platform/gui/Application.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/Menu.h"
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

bool InlinePlotElement::forceRendererError = false;

namespace {

bool (*monochromeTest)() = nullptr;
std::time_t (*frameClock)() = [] { return std::time(nullptr); };
bool (*drawOffscreenOption)() = nullptr;
int* nestedBuildCounter = nullptr;

// Raises the program's counter of plot builds in hand for the life of a build.
struct NestedBuild {
    NestedBuild() {
        if (nestedBuildCounter) ++*nestedBuildCounter;
    }
    ~NestedBuild() {
        if (nestedBuildCounter) --*nestedBuildCounter;
    }
    NestedBuild(const NestedBuild&) = delete;
    NestedBuild& operator=(const NestedBuild&) = delete;
};

int countFrames(const PlotRecord* plot) {
    int n = 0;
    for (const PlotFrame* f = plot ? plot->first : nullptr; f; f = f->next) ++n;
    return n;
}

// The context menus of 3-D plots are kept in this entry of the program's table; 2-D plots use
// the entry of their element kind.
constexpr int kMenuEntry3D = 28;
constexpr int kRebuildCommand = 22500;

// A GUI font of a plot font's face at the screen's 96 dots per inch, in the colour 0xRRGGBB.
Font guiFontOf(const gl3d::FontDescription& d, std::uint32_t rgb) {
    const long long pixels = std::clamp<long long>(static_cast<long long>(d.points) * 96 / 72, 1, 4096);
    Font f(String(d.face.c_str()), Size(0, static_cast<long>(pixels)));
    f.setWeight(d.bold ? WEIGHT_BOLD : WEIGHT_NORMAL);
    f.setItalic(d.oblique);
    if (d.face == "Symbol") f.setCharSet(CHARSET_SYMBOL);
    f.setAlign(ALIGN_TOP);
    f.setTransparent(true);
    f.setColor(PlotBitmapDevice::colour(rgb));
    return f;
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

}  // namespace

void InlinePlotElement::setMonochromeTest(bool (*test)()) { monochromeTest = test; }

void InlinePlotElement::setClock(std::time_t (*clock)()) {
    frameClock = clock ? clock : [] { return std::time(nullptr); };
}

void InlinePlotElement::setBuildHooks(bool (*drawOffscreen)(), int* nestedBuilds) {
    drawOffscreenOption = drawOffscreen;
    nestedBuildCounter = nestedBuilds;
}

int InlinePlotElement::optionSummary(const PlotRecord* plot) {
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

InlinePlotElement::InlinePlotElement(PlotRecord* plot)
    : ObjectElement(kHandleSize, kMinSize, kMinSize) {
    plot_ = plot;
    state_ = kInitialState;
    viewKind_ = DocumentView::VIEW_WORKSHEET;
    monochrome_ = monochromeTest && monochromeTest();
    delay_ = 100;
    if (plot) {
        setSourceDag(plot->source);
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
    if (animation_) {
        timer_ = std::make_unique<Timer>();
        timer_->setTimeout(static_cast<unsigned>(delay_));
        timer_->setTimeoutHdl(Link([this](void*) -> long {
            timerTick();
            return 0;
        }));
    }
    const bool threeD = dimension() == 3;
    contextBar_ = animation_ ? (threeD ? 4 : 3) : (threeD ? 2 : 1);
    summary_ = static_cast<std::uint16_t>(optionSummary(plot) & 0x08);
    const struct {
        int index;
        const char* name;
        unsigned flags;
    } names[] = {{AREA_WORK, "inl-window", 3}, {AREA_IMAGE, "inl-image", 3}, {AREA_SCENE, "inl-scene", 1},
                 {AREA_AXES, "inl-axes", 3},   {AREA_COLOUR, "inl-colour", 1}, {AREA_PRINT, "inl-print", 3}};
    for (const auto& n : names) {
        area(n.index)->name = n.name;
        area(n.index)->flags = n.flags;
    }
    penStyle_ = 1;
    current_ = frames_.empty() ? nullptr : &frames_[0];
}

InlinePlotElement::~InlinePlotElement() {
    // No tick may reach a destroyed element.
    if (timer_) timer_->stop();
    timer_.reset();
    if (fontTimer_) fontTimer_->stop();
    fontTimer_.reset();
    if (ElementWindow* window = tracking_ ? worksheetWindow() : nullptr) window->releaseElement(this, absoluteOrigin());
    current_ = nullptr;
}

InlinePlotElement::InlinePlotElement(const InlinePlotElement& other, PlotRecord* plot) : InlinePlotElement(plot) {
    setSize(StoredSize{other.storedWidth(), other.storedHeight(), other.storedExtra()});
    optionIds_ = other.optionIds_;
    suppressed_ = other.suppressed_;
    std::memcpy(colour_, other.colour_, sizeof colour_);
    std::memcpy(pen_, other.pen_, sizeof pen_);
    penStyle_ = other.penStyle_;
    penWidth_ = other.penWidth_;
    summary_ = other.summary_;
    locatedX_ = other.locatedX_;
    locatedY_ = other.locatedY_;
    animation_ = other.animation_;
    perFramePictures_ = other.perFramePictures_;
    animationFlags_ = other.animationFlags_ & ~kPlayingBit;
    direction_ = other.direction_;
    setDelay(other.delay_);
    state_ = static_cast<std::uint8_t>((other.state_ & ~(STATE_BOX_PREVIEW | STATE_ROTATING)) | STATE_REBUILD);
}

Element* InlinePlotElement::cloneElement() const {
    if (!plot_ || !sourceDag()) return nullptr;
    StorageArea* area = storage_new(0, "cloned-plot");
    try {
        ErrorGuard guard;
        TovuHandlerGuard libraryGuard;
        PlotRecord* plot = parsePlotStructure(sourceDag(), dimension(), area);
        if (!plot) {
            storage_delete(area);
            return nullptr;
        }
        // The options and the view chosen for this plot go with the copy.
        applyStoredPlotOptions(plot, storedPlotOptions(*plot_));
        plot->source = sourceDag();
        return new InlinePlotElement(*this, plot);
    } catch (const ErrorJump&) {
    } catch (const TovuError&) {
    }
    storage_delete(area);
    return nullptr;
}

Menu* InlinePlotElement::cachedContextMenu() const {
    return dimension() == 3 ? contextMenuEntry(kMenuEntry3D) : Element::cachedContextMenu();
}

void InlinePlotElement::setCachedContextMenu(Menu* menu) {
    if (dimension() == 3) setContextMenuEntry(kMenuEntry3D, menu);
    else Element::setCachedContextMenu(menu);
}

void InlinePlotElement::caretArrived() {
    ElementWindow* window = worksheetWindow();
    if (!window) return;
    window->setMenuBarId(plotMenuBar(dimension()));
    if (WindowBars* bars = window->bars()) bars->showContextBar(contextBar_, this);
    showOptionMenus();
    showAnimationMenu();
}

bool InlinePlotElement::command(const EditCommand& command) {
    switch (command.action) {
    case EditAction::Enter:
        state_ |= STATE_REBUILD;
        clearStateBits(STATE_BOX_PREVIEW | STATE_ROTATING);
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

int InlinePlotElement::layoutWidth() const { return storedWidth() - (2 * borderWidth() + 4); }
int InlinePlotElement::layoutHeight() const { return storedHeight() - (2 * borderWidth() + 4); }

int InlinePlotElement::defaultSide(int viewHeight, int usableWidth) {
    int side = viewHeight / 2;
    if (usableWidth < side) side = std::max(usableWidth - 15, 75);
    return side;
}

void InlinePlotElement::loadPicture() {
    DocumentView* view = activeView();
    int side = 300;
    if (view) {
            side = defaultSide(view->viewHeight() > 0 ? view->viewHeight() : 600, view->viewWidth() > 0 ? view->viewWidth() : 800);
    }
    ObjectElement::setSize(StoredSize{side, side, side});
}

void InlinePlotElement::setSize(const StoredSize& size) {
    ObjectElement::setSize(size);
    markNeedsLayout();
    resizeCheck();
}

void InlinePlotElement::setPlotSize(int width, int height, int baseline) { setSize(StoredSize{width, height, baseline}); }

void InlinePlotElement::measure(ExtentRecord& out, bool& flows, bool& hasLineBreak) {
    ObjectElement::measure(out, flows, hasLineBreak);
    resizeCheck();
}

void InlinePlotElement::resizeCheck() {
    if (!isSized()) return;
    const int w = layoutWidth(), h = layoutHeight();
    if (sizeKnown_ && w == areaWidth() && h == areaHeight()) return;
    suspendTimer();
    image_.reset();
    background_.reset();
    setDrawingArea(w, h);
    // The frames' pictures are made again at the new size on the next paint.
    resizing_ = sizeKnown_ && builtFrames_ > 0;
    sizeKnown_ = true;
    imageCurrent_ = false;
    picturesCurrent_ = false;
    if (builtFrames_ > 0) scaleFor(currentIndex());
    else computeScaling();
    resumeTimer();
}

// ---- building -----------------------------------------------------------------------------------

void InlinePlotElement::buildFrames() {
    if (!plot_) return;
    sys_break_pressed();   // a stale press does not end the new build
    NestedBuild nested;
    const bool threeD = dimension() == 3;
    const int n = static_cast<int>(frames_.size());
    // After every build the animation rests stopped at its first frame.
    if (timer_) timer_->stop();
    timerSuspended_ = true;
    animationFlags_ = 0;
    freeRecords();
    for (InlinePlotFrame& f : frames_) {
        f.clearLists();
        f.hasPolygons = false;
    }
    for (auto& p : pictures_) p.reset();
    storage_free(area(AREA_SCENE));
    builtFrames_ = 0;
    interrupted_ = false;
    animation_ = n > 1;
    perFramePictures_ = animation_ && threeD;
    ElementWindow* window = worksheetWindow();
    VirtualDevice measuring;
    OutputDevice* before = target_;
    const bool wasSuppressed = suppressed_;
    // Nothing of a build reaches the view: the frames are recorded and drawn into the pictures.
    if (perFramePictures_ || (threeD && drawOffscreenOption && drawOffscreenOption())) suppressed_ = true;
    target_ = &measuring;
    auto restore = [&] {
        target_ = before;
        suppressed_ = wasSuppressed;
        keepViewBox_ = false;
        storage_free(area(AREA_SCENE));
    };
    try {
        PlotDrawables* sets = n > 0 ? plot_build_drawables(plot_, area(AREA_SCENE), 0) : nullptr;
        // Every frame's bounds, and their union (the view box of all frames unless the plot
        // scales each frame separately).
        for (int i = 0; i < n; ++i) {
            PlotView view{};
            ViewBox extent{};
            if (threeD) plot_setup_view_3d(plot_, frames_[i].node, &view, &extent);
            else plot_setup_view_2d(plot_, frames_[i].node, &view, &extent);
            double* b = frames_[i].bounds;
            b[0] = extent.lo[0], b[1] = extent.lo[1], b[2] = extent.hi[0], b[3] = extent.hi[1];
            for (int k = 0; k < 4; ++k)
                unionBounds_[k] = i == 0 ? b[k] : (k < 2 ? std::min(unionBounds_[k], b[k]) : std::max(unionBounds_[k], b[k]));
        }
        const bool ownScaling = plot_->frameScaling == FRAMES_NONUNIFORM;
        PlotDrawables* set = sets;
        for (int i = 0; i < n && set; ++i, set = set->next) {
            char status[64];
            if (n == 1) std::snprintf(status, sizeof status, "Building plot frame.");
            else std::snprintf(status, sizeof status, "Building frame %d of %d", i + 1, n);
            if (WindowBars* bars = barsOf(window)) bars->showStatusText(status);
            current_ = &frames_[static_cast<std::size_t>(i)];
            current_->clearLists();
            keepViewBox_ = ownScaling;
            if (ownScaling) scaleFor(i);
            plot_render_frame(plot_, current_->node, set, callbacks(), nullptr);
            keepViewBox_ = false;
            builtFrames_ = i + 1;
            // The break key ends a 3-D build after the frame in hand.
            if (threeD && i + 1 < n && (interrupted_ || interruptRequested())) break;
        }
        if (WindowBars* bars = barsOf(window); threeD && n > 1 && !interrupted_ && bars)
            bars->showStatusText("All Frame(s) Completed.");
    } catch (...) {
        restore();
        throw;
    }
    restore();
    ++builds_;
    current_ = frames_.empty() ? nullptr : &frames_[0];
    clearStateBits(STATE_REBUILD | STATE_BOX_PREVIEW | STATE_ROTATING);
    imageCurrent_ = false;
    picturesCurrent_ = false;
    resizing_ = false;
    if (builtFrames_ > 0) scaleFor(0);
    if (WindowBars* bars = barsOf(window)) bars->showStatusText(nullptr);
}

void InlinePlotElement::scaleFor(int index) {
    // A plot of one frame keeps the view box its build (or a renderer's report) set.
    if (!animation_ || index < 0 || index >= builtFrames_) return;
    InlinePlotFrame* before = current_;
    current_ = &frames_[static_cast<std::size_t>(index)];
    const double* b = plot_ && plot_->frameScaling == FRAMES_NONUNIFORM ? current_->bounds : unionBounds_;
    setPlotBounds(b[0], b[1], b[2], b[3]);
    computeScaling();
    current_ = before;
}

void InlinePlotElement::makeFramePictures(const char* format) {
    for (auto& p : pictures_) p.reset();
    picturesCurrent_ = true;
    if (!animation_ || areaWidth() <= 0 || areaHeight() <= 0) return;
    ElementWindow* window = worksheetWindow();
    if (format) sys_break_pressed();   // a stale press does not end the resize
    const int n = builtFrames_;
    for (int i = 0; i < n; ++i) {
        const auto index = static_cast<std::size_t>(i);
        if (!perFramePictures_ && !frames_[index].hasPolygons) continue;
        if (format && window) {
            char status[64];
            std::snprintf(status, sizeof status, format, i + 1, n);
            if (WindowBars* bars = window->bars()) bars->showStatusText(status);
        }
        auto picture = std::make_unique<PlotBitmapDevice>(nullptr, 0xFFFFFF);
        replayInto(*picture, i);
        pictures_[index] = std::move(picture);
        // The break key ends a 3-D resize after the frame in hand; the rest keep no picture.
        if (format && perFramePictures_ && i + 1 < n && interruptRequested()) break;
    }
    if (WindowBars* bars = barsOf(window); format && bars) bars->showStatusText(nullptr);
    scaleFor(currentIndex());
}

void InlinePlotElement::refresh() {
    if (!sizeKnown_ || areaWidth() <= 0 || areaHeight() <= 0) return;
    if (state_ & STATE_REBUILD) buildFrames();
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
    if (!device.resize(areaWidth(), areaHeight())) return;
    if (index < 0 || index >= builtFrames_) return;
    scaleFor(index);
    OutputDevice* before = target_;
    target_ = &device;
    havePen_ = false;
    replayFrame(frames_[static_cast<std::size_t>(index)]);
    target_ = before;
    havePen_ = false;
}

void InlinePlotElement::renderImage(PlotBitmapDevice& device) { replayInto(device, currentIndex()); }

void InlinePlotElement::renderFrameImage(int index) {
    if (!image_) return;
    const bool hasPicture = hasFramePicture(index);
    if (!hasPicture) {
        replayInto(*image_, index);
        return;
    }
    if (!image_->resize(areaWidth(), areaHeight())) return;
    image_->drawBitmap(::Point(0, 0), pictures_[static_cast<std::size_t>(index)]->bitmap());
    scaleFor(index);
}

// ---- playback -----------------------------------------------------------------------------------

int InlinePlotElement::currentIndex() const {
    if (!current_ || frames_.empty()) return -1;
    return static_cast<int>(current_ - frames_.data());
}

bool InlinePlotElement::hasFramePicture(int index) const {
    return index >= 0 && static_cast<std::size_t>(index) < pictures_.size() &&
           pictures_[static_cast<std::size_t>(index)] != nullptr;
}

int InlinePlotElement::lastFrameWithPicture() const {
    for (int i = builtFrames_ - 1; i > 0; --i)
        if (hasFramePicture(i)) return i;
    return 0;
}

bool InlinePlotElement::timerRunning() const { return timer_ && timer_->isActive(); }

void InlinePlotElement::setDelay(int ms) {
    delay_ = ms;
    if (timer_) timer_->setTimeout(static_cast<unsigned>(std::max(ms, 0)));
}

void InlinePlotElement::suspendTimer() {
    if (!isPlaying() || !timerRunning()) return;
    timer_->stop();
    timerSuspended_ = true;
}

void InlinePlotElement::resumeTimer() {
    if (!isPlaying() || !timer_ || timerRunning()) return;
    timer_->start();
    timerSuspended_ = false;
}

bool InlinePlotElement::elementVisible() {
    ElementWindow* window = worksheetWindow();
    if (!window || !isSized()) return false;
    const ElementPoint o = absoluteOrigin();
    return window->isRectVisible(ElementRect{o.x, o.y, width, height});
}

void InlinePlotElement::showFrame() {
    const int index = currentIndex();
    if (index < 0) return;
    if (sizeKnown_ && areaWidth() > 0 && areaHeight() > 0) {
        if (!image_) image_ = std::make_unique<PlotBitmapDevice>(nullptr, 0xFFFFFF);
        renderFrameImage(index);
        imageCurrent_ = true;
        invalidate();
    }
    // The frame rate, measured over at least five frames.
    if (frameRateCount_ == 0) {
        frameRateStart_ = frameClock();
        frameRateCount_ = 1;
        return;
    }
    const int previous = frameRateCount_++;
    if (previous < 5) return;
    const double elapsed = std::max(1.0, std::difftime(frameClock(), frameRateStart_));
    if (elementVisible()) {
        char text[80];
        std::snprintf(text, sizeof text, "Frame Rate: %.2g/%.2g fps", 1000.0 / delay_, previous / elapsed);
        showStatus(text);
    }
    frameRateCount_ = 0;
}

namespace {
void showNoMoreFrames(ElementWindow* window) {
    WindowBars* bars = barsOf(window);
    if (!bars) return;
    bars->showStatusText("No more frames.");
    bars->showStatusText(nullptr);
}
}  // namespace

bool InlinePlotElement::stepFrame() {
    const int index = currentIndex();
    if (index < 0) return false;
    // Only built frames are played (an interrupted 3-D build has fewer than the plot).
    const int next = direction_ == 0 ? index + 1 : index - 1;
    if (next < 0 || next >= builtFrames_) {
        showNoMoreFrames(worksheetWindow());
        return false;
    }
    current_ = &frames_[static_cast<std::size_t>(next)];
    imageCurrent_ = false;
    if (!isPlaying() && image_ && hasFramePicture(next)) {
        renderFrameImage(next);
        imageCurrent_ = true;
    } else {
        scaleFor(next);
    }
    return true;
}

void InlinePlotElement::nextFrame() {
    if (stepFrame()) showFrame();
}

void InlinePlotElement::play() {
    const int index = currentIndex();
    if (index < 0 || !timer_) return;
    const int last = perFramePictures_ ? lastFrameWithPicture() : builtFrames_ - 1;
    if (direction_ == 1 && index == 0) current_ = &frames_[static_cast<std::size_t>(std::max(last, 0))];
    else if (direction_ == 0 && index >= last) current_ = &frames_[0];
    timer_->start();
    timerSuspended_ = false;
    animationFlags_ |= kPlayingBit;
    showFrame();
}

void InlinePlotElement::stop() {
    if (timer_) timer_->stop();
    timerSuspended_ = true;
    animationFlags_ &= ~kPlayingBit;
    // Later repaints show the frame where playback stopped.
    if (image_ && currentIndex() >= 0) {
        renderFrameImage(currentIndex());
        imageCurrent_ = true;
    }
}

void InlinePlotElement::stopAtEnd() {
    showPlayState(false);
    if (timer_) timer_->stop();
    timerSuspended_ = true;
    animationFlags_ &= ~kPlayingBit;
}

void InlinePlotElement::timerTick() {
    if (!isPlaying() || !timer_) return;
    timer_->stop();
    if (elementVisible()) {
        const int index = currentIndex();
        const int last = perFramePictures_ ? lastFrameWithPicture() : builtFrames_ - 1;
        if (index < 0) return;
        if (direction_ == 1 && index == 0) {
            if (!isContinuous()) return stopAtEnd();
            current_ = &frames_[static_cast<std::size_t>(std::max(last, 0))];
        } else if (direction_ == 0 && index >= last) {
            if (!isContinuous()) return stopAtEnd();
            current_ = &frames_[0];
        } else {
            stepFrame();
        }
        showFrame();
    }
    if (isPlaying() && !timerSuspended_) timer_->start();
}

void InlinePlotElement::animateFaster() { changeSpeed(-1); }
void InlinePlotElement::animateSlower() { changeSpeed(1); }

void InlinePlotElement::changeSpeed(int sign) {
    const int step = delay_ > 0 ? std::max(1, delay_ / 5) : 0;
    setDelay(std::clamp(delay_ + sign * step, kMinDelay, kMaxDelay));
    if (!isPlaying()) {
        char text[64];
        std::snprintf(text, sizeof text, "Frame rate set to %.4g fps", 1000.0 / delay_);
        showStatus(text);
    }
}

void InlinePlotElement::leaveBoxPreview() {
    if (!(state_ & STATE_BOX_PREVIEW)) return;
    clearStateBits(STATE_BOX_PREVIEW | STATE_ROTATING);
    state_ |= STATE_REBUILD;
    redrawMode_ = 1;
    if (dimension() == 3) image_.reset();
    imageCurrent_ = false;
    invalidate();
    if (ElementWindow* window = worksheetWindow()) window->update();
}

void InlinePlotElement::showToggle(int item, const char* text, const char* help, int pressed, int released) {
    auto* window = dynamic_cast<PlotControls*>(worksheetWindow());
    if (!window) return;
    window->setPlotMenuItem(dimension() == 3 ? kAnimationMenu3D : kAnimationMenu2D, item, text, help);
    // The button of the new state pressed and disabled, the other released and enabled.
    window->setPlotToolButton(pressed, true, false);
    window->setPlotToolButton(released, false, true);
}

void InlinePlotElement::showPlayState(bool playing) {
    showToggle(kPlayItem, playing ? "S~top" : "P~lay", playing ? "Stop the animation." : "Play the animation.",
               playing ? kPlayButton : kStopButton, playing ? kStopButton : kPlayButton);
}

void InlinePlotElement::showDirection(int direction) {
    const bool forward = direction == 0;
    showToggle(kDirectionItem, forward ? "~Backward" : "~Forward",
               forward ? "Set animation-direction to be backward." : "Set animation-direction to be forward.",
               forward ? kForwardButton : kBackwardButton, forward ? kBackwardButton : kForwardButton);
}

void InlinePlotElement::showCycle(bool continuous) {
    showToggle(kCycleItem, continuous ? "Single ~cycle" : "~Continuous",
               continuous ? "Set the animation to run in single-cycle mode."
                          : "Set the animation to run in continuous-cycle mode.",
               continuous ? kContinuousButton : kSingleButton, continuous ? kSingleButton : kContinuousButton);
}

bool InlinePlotElement::runAnimationCommand(int id) {
    switch (id) {
    case kPlayButton:
    case kStopButton:
    case kPlayItem:
        if (isPlaying()) {
            showPlayState(false);
            stop();
        } else {
            leaveBoxPreview();
            showPlayState(true);
            play();
        }
        return true;
    case kNextItem:
        if (!isPlaying()) {
            leaveBoxPreview();
            nextFrame();
        }
        return true;
    case kForwardButton:
    case kBackwardButton:
    case kDirectionItem:
        direction_ = direction_ == 0 ? 1 : 0;
        showDirection(direction_);
        return true;
    case kFasterItem: animateFaster(); return true;
    case kSlowerItem: animateSlower(); return true;
    case kSingleButton:
    case kContinuousButton:
    case kCycleItem:
        animationFlags_ ^= kContinuousBit;
        showCycle(isContinuous());
        return true;
    default: return false;
    }
}

InlinePlotElement::AnimationTexts InlinePlotElement::animationTexts() const {
    const bool playing = isPlaying(), backward = direction_ == 1, continuous = isContinuous();
    return {{{kPlayItem, playing ? "S~top" : "P~lay", playing ? "Stop the animation." : "Play the animation."},
             {kDirectionItem, backward ? "~Forward" : "~Backward",
              backward ? "Set animation-direction to be forward." : "Set animation-direction to be backward."},
             {kCycleItem, continuous ? "~Single ~cycle" : "~Continuous",
              continuous ? "Set animation to run in single-cycle mode."
                         : "Set animation to run in continuous-cycle mode."}}};
}

void InlinePlotElement::showAnimationMenu() {
    auto* window = dynamic_cast<PlotControls*>(worksheetWindow());
    if (!window) return;
    const int menu = dimension() == 3 ? kAnimationMenu3D : kAnimationMenu2D;
    for (const AnimationText& t : animationTexts()) window->setPlotMenuItem(menu, t.id, t.text, t.help);
    window->enablePlotMenuItem(menu, frames_.size() > 1);
}

// ---- painting -----------------------------------------------------------------------------------

void InlinePlotElement::draw(int x, int y, const ElementRect& clip, ExtentRecord& piece, int part) {
    (void)clip, (void)piece, (void)part;
    suspendTimer();
    struct Resume {
        InlinePlotElement* e;
        ~Resume() { e->resumeTimer(); }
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
            state_ = kInitialState;
            for (int i : {AREA_IMAGE, AREA_COLOUR, AREA_AXES, AREA_SCENE}) storage_free(area(i));
            if (current_) current_->clearLists();
            image_.reset();
            target_ = nullptr;
        }
    }
    if (displayFailed_) drawFailed(x, y);
    view_ = nullptr;
}

void InlinePlotElement::drawFailed(int x, int y) {
    DocumentView* view = activeView();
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

void InlinePlotElement::paintSteps(int x, int y) {
    DocumentView* view = activeView();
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
    if (forceRendererError) {
        forceRendererError = false;
        tovu_error("Out of memory");
    }
    view_ = view;
    viewKind_ = kind;
    originX_ = x + borderWidth() + 2;
    originY_ = y + borderWidth() + 2;
    if (areaWidth() <= 0 || areaHeight() <= 0) return;
    if (kind == DocumentView::VIEW_WORKSHEET) {
        refresh();
        if (image_ && image_->width() > 0)
            view->drawBitmap(ElementRect{originX_, originY_, areaWidth(), areaHeight()}, image_->bitmap());
        return;
    }
    // Print views: straight onto the view's device, never into the picture.
    if (state_ & STATE_REBUILD) buildFrames();
    scaleFor(currentIndex());
    target_ = nullptr;
    havePen_ = false;
    view->pushPen(0, 0, 0, 1, false);
    const ElementRect area{originX_, originY_, areaWidth(), areaHeight()};
    view->pushClipWithin(area);
    if (current_) replayFrame(*current_);
    view->popClip();
    view->popPen();
    havePen_ = false;
}

void InlinePlotElement::invalidate() {
    DocumentView* view = activeView();
    if (!view) return;
    const ElementPoint o = absoluteOrigin();
    view->redraw(ElementRect{o.x, o.y, width, height});
}

// ---- device primitives --------------------------------------------------------------------------

void InlinePlotElement::setDrawColor(std::uint32_t style, int width, bool fill, bool contrast) {
    colour_[0] = static_cast<std::uint8_t>(style >> 16);
    colour_[1] = static_cast<std::uint8_t>(style >> 8);
    colour_[2] = static_cast<std::uint8_t>(style);
    std::uint32_t rgb = monochrome_ ? 0 : (style & 0xFFFFFF);
    if (contrast) {
        const std::uint32_t background = image_ ? image_->backgroundRgb() : 0xFFFFFF;
        if ((style & 0xFFFFFF) == background) {
            // The opposite colour: each component that is 0 becomes full, every other one 0.
            rgb = 0;
            for (int shift = 0; shift < 24; shift += 8)
                if (((style >> shift) & 0xFF) == 0) rgb |= 0xFFu << shift;
        }
    }
    int penStyle = 1;
    if (!fill) {
        const int dash = static_cast<int>((style >> 25) & 7);
        if (dash >= 2 && dash <= 4) penStyle = dash;
    }
    int penWidth = width ? width : static_cast<int>((style >> 28) & 0xF);
    const std::uint8_t pen[3] = {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                                 static_cast<std::uint8_t>(rgb)};
    if (havePen_ && penFill_ == fill && penStyle == penStyle_ && penWidth == penWidth_ &&
        std::memcmp(pen, pen_, 3) == 0)
        return;
    if (target_) {
        static const int guiStyles[5] = {PEN_NULL, PEN_SOLID, PEN_DASH, PEN_DOT, PEN_DASHDOT};
        const Color c = PlotBitmapDevice::colour(rgb);
        target_->setPen(::Pen(c, penWidth, guiStyles[penStyle]));
        target_->setFillInBrush(fill ? Brush(c) : Brush(c, BRUSH_NULL));
    } else if (view_) {
        view_->setPen(rgb, 0, penWidth, penStyle, contrast);
    }
    std::memcpy(pen_, pen, 3);
    penStyle_ = penStyle;
    penWidth_ = penWidth;
    penFill_ = fill;
    havePen_ = true;
}

ElementPoint InlinePlotElement::viewPoint(PixelPoint p) const {
    return ElementPoint{originX_ + static_cast<int>(p.x), originY_ + static_cast<int>(p.y)};
}

std::uint32_t InlinePlotElement::penRgb() const {
    return static_cast<std::uint32_t>(pen_[0]) << 16 | static_cast<std::uint32_t>(pen_[1]) << 8 | pen_[2];
}

namespace {
::Polygon devicePoints(const std::vector<PixelPoint>& points) {
    ::Polygon out;
    out.reserve(points.size());
    for (const PixelPoint& p : points) out.emplace_back(p.x, p.y);
    return out;
}
}  // namespace

std::vector<ElementPoint> InlinePlotElement::viewPoints(const std::vector<PixelPoint>& points) const {
    std::vector<ElementPoint> out;
    out.reserve(points.size());
    for (const PixelPoint& p : points) out.push_back(viewPoint(p));
    return out;
}

void InlinePlotElement::deviceLine(PixelPoint a, PixelPoint b) {
    if (target_) target_->drawLine(::Point(a.x, a.y), ::Point(b.x, b.y));
    else if (view_ && !suppressed_) view_->drawLine(viewPoint(a), viewPoint(b), 0);
}

void InlinePlotElement::devicePolyline(const std::vector<PixelPoint>& points) {
    if (target_) {
        target_->drawPolyLine(devicePoints(points));
    } else if (view_ && !suppressed_) {
        const std::vector<ElementPoint> line = viewPoints(points);
        view_->drawPolyLine(line.data(), static_cast<int>(line.size()));
    }
}

void InlinePlotElement::devicePolygon(const std::vector<PixelPoint>& points) {
    if (target_) {
        target_->drawPolygon(devicePoints(points));
    } else if (view_ && !suppressed_) {
        const std::vector<ElementPoint> list = viewPoints(points);
        view_->fillPolygon(ViewPointList{static_cast<int>(list.size()), list.data()}, penRgb(), 0);
    }
}

void InlinePlotElement::devicePixel(PixelPoint p, std::uint32_t rgb) {
    const std::uint32_t shown = monochrome_ ? 0 : rgb;
    if (target_) target_->drawPixel(::Point(p.x, p.y), PlotBitmapDevice::colour(shown));
    else if (view_ && !suppressed_) {
        setDrawColor(rgb, 1, false, false);
        view_->drawPixelInPenColour(viewPoint(p));
    }
}

void InlinePlotElement::deviceTextPart(PixelPoint p, const char* text, std::size_t start, std::size_t count) {
    const std::size_t length = std::strlen(text);
    if (start >= length) return;
    count = std::min(count, length - start);
    const std::uint32_t rgb = penRgb();
    if (target_) {
        target_->setFont(guiFontOf(textFont_, rgb));
        target_->drawText(::Point(p.x, p.y), String(text), start, count);
    } else if (view_ && !suppressed_) {
        view_->selectStyleParts(static_cast<std::int16_t>(textStyle_), -1, -1, false);
        view_->setTextColour(rgb, 0);
        view_->drawText(viewPoint(p), text + start, static_cast<int>(count), false);
    }
}

double InlinePlotElement::deviceTextWidth(const char* text, std::size_t start, std::size_t count) {
    if (target_) {
        target_->setFont(guiFontOf(textFont_, 0));
        return static_cast<double>(target_->getTextWidth(String(text), start, count));
    }
    if (view_) {
        view_->selectStyleParts(static_cast<std::int16_t>(textStyle_), -1, -1, false);
        return view_->textWidth(text + start, static_cast<int>(count));
    }
    return 0;
}

double InlinePlotElement::deviceTextHeight() {
    if (target_) {
        target_->setFont(guiFontOf(textFont_, 0));
        return static_cast<double>(target_->getTextHeight());
    }
    if (view_) {
        view_->selectStyleParts(static_cast<std::int16_t>(textStyle_), -1, -1, false);
        ExtentRecord e;
        view_->textExtent(e, "X", 1);
        return e.height;
    }
    return 0;
}

// ---- pictures -----------------------------------------------------------------------------------

void InlinePlotElement::getSize(PictureSize& out) const {
    out = image_ ? PictureSize{image_->width(), image_->height(), image_->height()} : PictureSize{};
}

void InlinePlotElement::pixelColor(PictureColor& out, std::int32_t x, std::int32_t y) {
    out = PictureColor{};
    if (!image_) return;
    const std::uint32_t c = image_->pixelColor(x, y);
    out.red = static_cast<std::uint8_t>(c >> 16);
    out.green = static_cast<std::uint8_t>(c >> 8);
    out.blue = static_cast<std::uint8_t>(c);
}

bool InlinePlotElement::getBitmap(Bitmap& out) {
    if (!image_) return false;
    out = image_->bitmap();
    return true;
}

bool InlinePlotElement::copyAsBitmap() {
    if (!builds_ || areaWidth() <= 0 || areaHeight() <= 0) return false;
    suspendTimer();
    PlotBitmapDevice picture(image_.get(), image_ ? image_->backgroundRgb() : 0xFFFFFF);
    const bool wasSuppressed = suppressed_;
    suppressed_ = true;
    setDrawColor(0, 0, false, false);
    renderImage(picture);
    suppressed_ = wasSuppressed;
    const bool copied = Clipboard::copyBitmap(picture.bitmap());
    resumeTimer();
    return copied;
}

void InlinePlotElement::exportHtmlElement(WalkControl& control) {
    if (!control.htmlExporter || control.pass() == PASS_AFTER) return;
    if (!sizeKnown_ || areaWidth() <= 0 || areaHeight() <= 0) return;
    try {
        ErrorGuard guard;
        TovuHandlerGuard libraryGuard;
        if (state_ & STATE_REBUILD) buildFrames();
    } catch (const ErrorJump&) {
        return;
    } catch (const TovuError&) {
        return;
    } catch (const std::bad_alloc&) {
        return;
    }
    PlotBitmapDevice picture(nullptr, 0xFFFFFF);
    renderImage(picture);
    control.htmlExporter->writeImage(picture, "[Kelvo Plot]", false, 0);
}

// ---- the "INLPLOT" record -----------------------------------------------------------------------

void InlinePlotElement::writeElement(WalkControl& control) {
    if (control.pass() == PASS_AFTER || !control.writer) return;
    KWorksheetWriter& w = *control.writer;
    writeRecordHead(control);
    const StoredPlotOptions o = plot_ ? storedPlotOptions(*plot_) : StoredPlotOptions{};
    PlotOrientation* orient = orientation();
    w.writeExpression(sourceDag());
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
    for (std::int16_t id : optionIds_) w.writeInt(id);
    w.writeInt(suppressed_ ? 1 : 0);
    for (std::uint8_t c : colour_) w.writeInt(c);
    for (std::uint8_t c : pen_) w.writeInt(c);
    w.writeInt(penStyle_);
    w.writeInt(penWidth_);
    for (int v : {anchorX(), anchorY(), static_cast<int>(summary_), locatedX_, locatedY_}) w.writeInt(v);
    w.writeInt(animation_ ? 1 : 0);
    w.writeInt(perFramePictures_ ? 1 : 0);
    // A reopened worksheet does not start playing.
    w.writeInt(animationFlags_ & ~kPlayingBit);
    w.writeInt(direction_);
    w.writeInt(delay_);
    w.writeInt(plot_ ? plot_->options.projection : 0);
    writeRecordTail(control);
}

// ---- mouse and turning --------------------------------------------------------------------------

bool InlinePlotElement::mouseDown(const ElementMouseEvent& event) {
    if (ObjectElement::mouseDown(event)) return true;
    const int x = event.x - (borderWidth() + 2), y = event.y - (borderWidth() + 2);
    const bool inside = event.x >= 0 && event.y >= 0 && event.x < width && event.y < height;
    ElementWindow* window = worksheetWindow();
    if (dimension() == 2) {
        if (!(event.buttons & 1) || !inside) return false;
        locatedX_ = x;
        locatedY_ = y;
        tracking_ = true;
        if (window) window->captureElement(this, absoluteOrigin());
        // Control is the copy modifier: the text goes to the clipboard too.
        locatePoint(x, y, event.control);
        return true;
    }
    if (event.buttons & 2) {
        if (!inside) return false;
        // A full rebuild at the orientation the box showed.
        return command(EditCommand(EditAction::Enter));
    }
    if ((event.buttons & 1) && (tracking_ || inside)) {
        setRotationAnchor(x, y);
        tracking_ = true;
        if (window) window->captureElement(this, absoluteOrigin());
        return true;
    }
    return false;
}

bool InlinePlotElement::mouseUp(const ElementMouseEvent& event) {
    if (!tracking_) return ObjectElement::mouseUp(event);
    tracking_ = false;
    if (ElementWindow* window = worksheetWindow()) {
        window->releaseElement(this, absoluteOrigin());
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
    if (!(state_ & STATE_ROTATING)) {
        state_ |= STATE_ROTATING;
    }
    rotateByMouse(x, y);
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
    if (!plot_ || !plot_->first || areaWidth() <= 0 || areaHeight() <= 0) return;
    if (!image_) image_ = std::make_unique<PlotBitmapDevice>(nullptr, 0xFFFFFF);
    // The box is black, white on a black background.
    boxColour_ = image_->backgroundRgb() == 0 ? 0xFFFFFF : 0;
    PlotView view{};
    ViewBox extent{};
    plot_setup_view_3d(plot_, plot_->first, &view, &extent);
    setPlotBounds(extent.lo[0], extent.lo[1], extent.hi[0], extent.hi[1]);
    computeScaling();
    BoxLines box{};
    plot_draw_view_box(plot_, plot_->first, &view, &box, collectBoxLine);
    state_ |= STATE_BOX_PREVIEW;
    imageCurrent_ = false;
    if (!image_->resize(areaWidth(), areaHeight())) return;
    OutputDevice* before = target_;
    target_ = image_.get();
    havePen_ = false;
    setDrawColor(boxColour_, 1, false, false);
    PlotClip clip{0, 0, static_cast<double>(areaWidth()), static_cast<double>(areaHeight())};
    for (const RecordedLine& l : box.lines) {
        double x1 = pixelX(l.x1), y1 = pixelY(l.y1), x2 = pixelX(l.x2), y2 = pixelY(l.y2);
        if (!plot_clip_segment(x1, y1, x2, y2, clip.left, clip.right, clip.top, clip.bottom)) continue;
        deviceLine(PixelPoint{static_cast<long long>(x1), static_cast<long long>(y1)},
                   PixelPoint{static_cast<long long>(x2), static_cast<long long>(y2)});
    }
    target_ = before;
    havePen_ = false;
    // The picture shows the box until the plot is rebuilt.
    imageCurrent_ = true;
}

void InlinePlotElement::showOrientation() {
    PlotOrientation* o = orientation();
    if (!o) return;
    // Angles from a file or the kernel may lie anywhere, or be no number at all.
    o->theta = wrapAngle(o->theta, 45);
    o->phi = wrapAngle(o->phi, 45);
    ElementWindow* window = worksheetWindow();
    if (!window) return;
    if (WindowBars* bars = window->bars())
        bars->showPlotAngles(static_cast<int>(std::lround(o->theta)), static_cast<int>(std::lround(o->phi)));
}

void InlinePlotElement::showStatus(const char* text) {
    if (WindowBars* bars = barsOf(worksheetWindow())) bars->showStatusText(text);
}

// ---- fonts and the locator ----------------------------------------------------------------------

namespace {

// The character style a plot font asks for: the face, bold and italic of the plot font mapping,
// the size in points, the automatic text colour (kind 5, defined), which leaves plot texts in
// the colour the plot draws them, and the double-byte character set in Japanese mode.
CharStyle plotFontRequest(const gl3d::FontDescription& d) {
    CharStyle request(-1);
    if (!d.face.empty()) request.setFontName(d.face.c_str());
    if (d.face == "Symbol") request.charsetCode = 2;
    request.bold = d.bold ? 1 : 2;
    request.italic = d.oblique ? 1 : 2;
    request.sizeMode = 1;
    request.size = static_cast<std::int16_t>(d.points);
    request.setColor(0, 0, 0, 5);
    if (sys_is_japanese()) request.charsetCode = 6;
    return request;
}

// The index of a character style of the set with exactly the requested attributes: made by the
// set's style change from no style, then an earlier unnamed style equal to it taken instead, so
// that plots made again and again do not fill the style table.  -1 when the set's defaults
// already are the request (or no index is free).
int plotFontStyle(StyleSet& set, const CharStyle& request) {
    int index = -1;
    if (!set.changeCharStyle(index, -1, request, -1) || index < StyleSet::FIRST_USER_INDEX) return index;
    const CharStyle* made = set.charStyle(index);
    for (int i = StyleSet::FIRST_USER_INDEX; made && i < index; ++i) {
        const CharStyle* other = set.charStyle(i);
        if (other && !other->name && other->basedOn == made->basedOn && other->equals(*made)) {
            set.removeCharStyle(index);
            return i;
        }
    }
    return index;
}

// The font a style draws plot texts in.
gl3d::FontDescription fontOfStyle(StyleSet& set, int index) {
    const CharStyle style = set.effectiveCharStyle(index, -1, -1);
    gl3d::FontDescription d;
    d.face = style.charsetCode == 2 ? "Symbol" : style.fontName.value_or("");
    d.points = style.size;
    d.bold = style.bold == 1;
    d.oblique = style.charsetCode != 2 && style.italic == 1;
    return d;
}

}  // namespace

StyleSet* InlinePlotElement::styleSet() {
    ElementDocument* doc = document();
    return doc ? doc->styleSet() : nullptr;
}

void InlinePlotElement::setupPlotFonts() {
    if (fontsMade_) return;
    auto clampPoints = [](long long points) {
        return static_cast<std::int32_t>(std::clamp<long long>(points, kMinPoints, kMaxPoints));
    };
    plotFonts_.clear();
    for (int i = 0; plot_ && plot_->fonts && i < plot_->fontCount; ++i) {
        const PlotFont* f = plot_->fonts[i];
        plotFonts_.push_back(f ? gl3d::mapPlotFont(f->family, f->style, clampPoints(f->size))
                               : gl3d::mapPlotFont("helvetica", "default", 8));
    }
    defaultTextFont_ = gl3d::mapPlotFont("helvetica", "default", 8);
    titleFont_ = gl3d::mapPlotFont("times", "default", 14);
    textFont_ = defaultTextFont_;
    textStyle_ = -1;
    // The styles are made from the event loop: this runs inside layout and paint, whose callers
    // hold resolved styles that a change of the style set would free under them.
    if (!styleSet() || fontTimer_) return;
    fontTimer_ = std::make_unique<Timer>();
    fontTimer_->setTimeout(0);
    fontTimer_->setTimeoutHdl(Link([this](void*) -> long {
        fontTimer_->stop();
        makeFontStyles();
        return 0;
    }));
    fontTimer_->start();
}

void InlinePlotElement::makeFontStyles() {
    StyleSet* set = styleSet();
    if (fontsMade_ || !set) return;
    fontsMade_ = true;
    std::vector<gl3d::FontDescription> fonts = plotFonts_;
    fonts.push_back(defaultTextFont_);
    fonts.push_back(titleFont_);
    // Each plot font becomes a character style of the document, drawn as document text.
    bool changed = false;
    fontStyles_.clear();
    for (gl3d::FontDescription& d : fonts) {
        const int index = plotFontStyle(*set, plotFontRequest(d));
        fontStyles_.push_back(static_cast<std::int16_t>(index));
        const gl3d::FontDescription styled = fontOfStyle(*set, index);
        changed = changed || !(styled == d);
        d = styled;
    }
    titleFont_ = fonts.back();
    fonts.pop_back();
    defaultTextFont_ = fonts.back();
    fonts.pop_back();
    plotFonts_ = std::move(fonts);
    textFont_ = defaultTextFont_;
    textStyle_ = fontStyles_[fontStyles_.size() - 2];
    // Texts measured in other faces: the frames are built again in the styles' fonts.
    if (changed && builds_ > 0) {
        state_ |= STATE_REBUILD;
        imageCurrent_ = false;
        invalidate();
    }
}

std::int16_t InlinePlotElement::fontStyleAt(std::size_t index) const {
    return index < fontStyles_.size() ? fontStyles_[index] : -1;
}

void InlinePlotElement::selectTextFont(int font) {
    setupPlotFonts();
    const bool inTable = font >= 1 && static_cast<std::size_t>(font) <= plotFonts_.size();
    const std::size_t at = inTable ? static_cast<std::size_t>(font) - 1 : plotFonts_.size();
    textFont_ = inTable ? plotFonts_[at] : defaultTextFont_;
    textStyle_ = fontStyleAt(at);
}

void InlinePlotElement::selectTitleFont(int font) {
    setupPlotFonts();
    const bool inTable = font >= 1 && static_cast<std::size_t>(font) <= plotFonts_.size();
    const std::size_t at = inTable ? static_cast<std::size_t>(font) - 1 : plotFonts_.size() + 1;
    textFont_ = inTable ? plotFonts_[at] : titleFont_;
    textStyle_ = fontStyleAt(at);
}

bool InlinePlotElement::locatePoint(int px, int py, bool copy) {
    if (!plot_ || !current_ || dimension() != 2 || areaWidth() <= 0 || areaHeight() <= 0) return false;
    const double X = mapping().pixelToViewX(px), Y = mapping().pixelToViewY(py);
    PlotView view{};
    ViewBox extent{};
    plot_setup_view_2d(plot_, current_->node, &view, &extent);
    // The 2-D view: view units (v + m[0]) / m[4] and (v + m[1]) / m[5].
    const double x = view.m[4] * X - view.m[0], y = view.m[5] * Y - view.m[1];
    // A view range reaching the end of the number range (its centre or half width overflows)
    // maps every plot point to no number: such a scaling has no inverse to show.
    const bool invertible = view.m[4] != 0 && view.m[5] != 0 && std::isfinite(x) && std::isfinite(y);
    char text[96];
    if (invertible) std::snprintf(text, sizeof text, "[%-.4g, %.4g]", x, y);
    else std::snprintf(text, sizeof text, "Locate: cannot invert axes scaling.");
    locatorText_ = text;
    if (WindowBars* bars = barsOf(worksheetWindow())) bars->showPlotCoordinates(text);
    // Only coordinates are copied.
    if (copy && invertible) {
        Clipboard::clear();
        Clipboard::copyString(String(text));
    }
    return true;
}

// ---- plot commands and options ------------------------------------------------------------------

namespace {

// The option groups, in the order of the element's stored ids.
enum OptionGroup : int {
    GROUP_STYLE, GROUP_LINE_STYLE, GROUP_SYMBOL, GROUP_THICKNESS, GROUP_GRID, GROUP_COLOUR, GROUP_LIGHTING,
    GROUP_AXES, GROUP_PROJECTION, GROUP_SCALING
};

// What a menu item stands for: the group, the pop-up of the menu bar holding the group, the
// value stored (the projection kind for projections, with `parameter`), and the redraw bit.
struct OptionItem {
    int id;
    int dimension;   // 2, 3, or 0 for both
    OptionGroup group;
    int popup2d, popup3d;
    int value;
    double parameter;
};

constexpr int kDrawingBit = 0x04, kColourBit = 0x01, kAxesBit = 0x02, kViewBit = 0x08;

constexpr OptionItem kOptionItems[] = {
    {10010, 2, GROUP_STYLE, 10000, 0, 6, 0}, {10020, 2, GROUP_STYLE, 10000, 0, 5, 0},
    {10030, 2, GROUP_STYLE, 10000, 0, 2, 0}, {10040, 2, GROUP_STYLE, 10000, 0, 3, 0},
    {10051, 2, GROUP_SYMBOL, 10000, 0, 1, 0}, {10052, 2, GROUP_SYMBOL, 10000, 0, 2, 0},
    {10053, 2, GROUP_SYMBOL, 10000, 0, 5, 0}, {10054, 2, GROUP_SYMBOL, 10000, 0, 4, 0},
    {10055, 2, GROUP_SYMBOL, 10000, 0, 3, 0}, {10056, 2, GROUP_SYMBOL, 10000, 0, 0, 0},
    {10061, 2, GROUP_LINE_STYLE, 10000, 0, 1, 0}, {10062, 2, GROUP_LINE_STYLE, 10000, 0, 2, 0},
    {10063, 2, GROUP_LINE_STYLE, 10000, 0, 3, 0}, {10064, 2, GROUP_LINE_STYLE, 10000, 0, 4, 0},
    {10071, 2, GROUP_THICKNESS, 10000, 0, 1, 0}, {10072, 2, GROUP_THICKNESS, 10000, 0, 2, 0},
    {10073, 2, GROUP_THICKNESS, 10000, 0, 3, 0}, {10074, 2, GROUP_THICKNESS, 10000, 0, 0, 0},
    {12010, 2, GROUP_SCALING, 12000, 0, 1, 0}, {12020, 2, GROUP_SCALING, 12000, 0, 2, 0},
    {14010, 3, GROUP_STYLE, 0, 14000, 2, 0}, {14020, 3, GROUP_STYLE, 0, 14000, 3, 0},
    {14030, 3, GROUP_STYLE, 0, 14000, 4, 0}, {14040, 3, GROUP_STYLE, 0, 14000, 1, 0},
    {14050, 3, GROUP_STYLE, 0, 14000, 7, 0}, {14060, 3, GROUP_STYLE, 0, 14000, 6, 0},
    {14070, 3, GROUP_STYLE, 0, 14000, 5, 0},
    {14081, 3, GROUP_SYMBOL, 0, 14000, 1, 0}, {14082, 3, GROUP_SYMBOL, 0, 14000, 2, 0},
    {14083, 3, GROUP_SYMBOL, 0, 14000, 5, 0}, {14084, 3, GROUP_SYMBOL, 0, 14000, 4, 0},
    {14085, 3, GROUP_SYMBOL, 0, 14000, 3, 0}, {14086, 3, GROUP_SYMBOL, 0, 14000, 0, 0},
    {14091, 3, GROUP_LINE_STYLE, 0, 14000, 1, 0}, {14092, 3, GROUP_LINE_STYLE, 0, 14000, 2, 0},
    {14093, 3, GROUP_LINE_STYLE, 0, 14000, 3, 0}, {14094, 3, GROUP_LINE_STYLE, 0, 14000, 4, 0},
    {14101, 3, GROUP_THICKNESS, 0, 14000, 1, 0}, {14102, 3, GROUP_THICKNESS, 0, 14000, 2, 0},
    {14103, 3, GROUP_THICKNESS, 0, 14000, 3, 0}, {14104, 3, GROUP_THICKNESS, 0, 14000, 0, 0},
    {14111, 3, GROUP_GRID, 0, 14000, 1, 0}, {14112, 3, GROUP_GRID, 0, 14000, 2, 0},
    {15010, 3, GROUP_COLOUR, 0, 15000, 1, 0}, {15020, 3, GROUP_COLOUR, 0, 15000, 2, 0},
    {15030, 3, GROUP_COLOUR, 0, 15000, 3, 0}, {15040, 3, GROUP_COLOUR, 0, 15000, 4, 0},
    {15050, 3, GROUP_COLOUR, 0, 15000, 5, 0}, {15060, 3, GROUP_COLOUR, 0, 15000, 9, 0},
    {15070, 3, GROUP_LIGHTING, 0, 15000, 1, 0}, {15080, 3, GROUP_LIGHTING, 0, 15000, 2, 0},
    {15090, 3, GROUP_LIGHTING, 0, 15000, 3, 0}, {15100, 3, GROUP_LIGHTING, 0, 15000, 4, 0},
    {15110, 3, GROUP_LIGHTING, 0, 15000, 5, 0}, {15120, 3, GROUP_LIGHTING, 0, 15000, 6, 0},
    {17510, 3, GROUP_PROJECTION, 0, 17500, 1, 1.0}, {17520, 3, GROUP_PROJECTION, 0, 17500, 2, 0.1},
    {17530, 3, GROUP_PROJECTION, 0, 17500, 2, 0.5}, {17540, 3, GROUP_PROJECTION, 0, 17500, 2, 1.0},
    {17550, 3, GROUP_SCALING, 0, 17500, 1, 0}, {17560, 3, GROUP_SCALING, 0, 17500, 2, 0},
    {20510, 0, GROUP_AXES, 11000, 16500, 2, 0}, {20520, 0, GROUP_AXES, 11000, 16500, 3, 0},
    {20530, 0, GROUP_AXES, 11000, 16500, 4, 0}, {20540, 0, GROUP_AXES, 11000, 16500, 1, 0},
};

const OptionItem* optionItem(int dimension, int id) {
    for (const OptionItem& item : kOptionItems)
        if (item.id == id && (item.dimension == 0 || item.dimension == dimension)) return &item;
    return nullptr;
}

int redrawBit(OptionGroup group) {
    switch (group) {
    case GROUP_COLOUR:
    case GROUP_LIGHTING: return kColourBit;
    case GROUP_AXES: return kAxesBit;
    case GROUP_PROJECTION:
    case GROUP_SCALING: return kViewBit;
    default: return kDrawingBit;
    }
}

}  // namespace

bool InlinePlotElement::runPlotCommand(int id) {
    ElementWindow* window = worksheetWindow();
    if (window) window->setBusyPointer(true);
    suspendTimer();
    bool handled = true;
    if (id == kRebuildCommand) {
        leaveBoxPreview();
        state_ |= STATE_REBUILD;
        redrawMode_ = 1;
        if (current_) current_->hasPolygons = false;
        if (dimension() == 3) image_.reset();
        imageCurrent_ = false;
        invalidate();
    } else if (id >= kPlayButton && id <= kCycleItem) {
        handled = runAnimationCommand(id);
    } else {
        setPlotOption(id);
    }
    resumeTimer();
    if (window) window->setBusyPointer(false);
    return handled;
}

bool InlinePlotElement::turnTo(int first, int second) {
    PlotOrientation* o = dimension() == 3 ? orientation() : nullptr;
    if (!o) return false;
    suspendTimer();
    if (first != o->theta || second != o->phi) {
        o->theta = first;
        o->phi = second;
    }
    bool turned = true;
    DocumentView* view = activeView();
    const int kind = view ? view->viewKind() : int(DocumentView::VIEW_WORKSHEET);
    if (kind != DocumentView::VIEW_WORKSHEET && kind != DocumentView::VIEW_PRINT && kind != DocumentView::VIEW_HOLDER) {
        showMessage("Invalid view type! Aborting.");
        storage_free(area(AREA_WORK));
        turned = false;
    } else {
        // The view box at the new orientation until the plot is built again.
        previewBox();
        invalidate();
    }
    resumeTimer();
    return turned;
}

void InlinePlotElement::setPlotOption(int id) {
    if (!plot_) return;
    const int dim = dimension();
    const int constrained = dim == 3 ? 17550 : 12010, unconstrained = dim == 3 ? 17560 : 12020;
    StoredPlotOptions options = storedPlotOptions(*plot_);
    const bool toggle = id == kScalingToggle;
    // The toggle flips between constrained and unconstrained scaling.
    if (toggle) id = options.scaling == 1 ? unconstrained : constrained;
    const OptionItem* item = optionItem(dim, id);
    if (!item) return;   // ids of no group change nothing
    std::int16_t& stored = optionIds_[item->group];
    if (stored == id) return;
    switch (item->group) {
    case GROUP_STYLE: options.style = item->value; break;
    case GROUP_SYMBOL: options.symbol = item->value; break;
    case GROUP_LINE_STYLE: options.lineStyle = item->value; break;
    case GROUP_THICKNESS: options.thickness = item->value; break;
    case GROUP_GRID: options.gridStyle = item->value; break;
    case GROUP_COLOUR: options.colourKind = item->value; break;
    case GROUP_LIGHTING: options.lightModel = item->value; break;
    case GROUP_AXES: options.axesStyle = item->value; break;
    case GROUP_SCALING: options.scaling = item->value; break;
    case GROUP_PROJECTION:
        options.projection = item->value;
        options.r = item->parameter;
        break;
    }
    applyStoredPlotOptions(plot_, options);
    if (item->group == GROUP_PROJECTION) {
        if (PlotOrientation* o = orientation()) o->r = item->parameter;
    }
    const int popup = dim == 3 ? item->popup3d : item->popup2d;
    if (auto* controls = dynamic_cast<PlotControls*>(worksheetWindow())) {
        if (stored) controls->checkPlotMenuItem(popup, stored, false);
        controls->checkPlotMenuItem(popup, id, true);
        if (item->group == GROUP_STYLE || item->group == GROUP_AXES) {
            if (stored) controls->setPlotToolButton(stored, false, true);
            controls->setPlotToolButton(id, true, true);
        }
        if (item->group == GROUP_SCALING) controls->setPlotToolButton(kScalingToggle, item->value == 1, true);
    }
    stored = static_cast<std::int16_t>(id);
    // The next paint builds the frames with the new options.
    state_ |= static_cast<std::uint8_t>(redrawBit(item->group) | STATE_REBUILD);
    redrawMode_ = 2;
    image_.reset();
    imageCurrent_ = false;
    invalidate();
}

namespace {

// The pop-up a group's check marks are shown in when the caret arrives.
int shownPopup(int dimension, OptionGroup group) {
    static constexpr int popups2d[] = {10000, 10060, 10050, 10070, 0, 0, 0, 11000, 0, 12000};
    static constexpr int popups3d[] = {14000, 14090, 14080, 14100, 14110, 15000, 15000, 16500, 17500, 17500};
    return (dimension == 3 ? popups3d : popups2d)[group];
}

// The item a group's option value reads as (0: none).
int shownId(int dimension, OptionGroup group, const StoredPlotOptions& o) {
    if (group == GROUP_PROJECTION) {
        if (o.projection == 1) return 17510;
        return o.r == 1.0 ? 17540 : o.r == 0.5 ? 17530 : 17520;
    }
    const int values[] = {o.style, o.lineStyle, o.symbol, o.thickness, o.gridStyle,
                          o.colourKind, o.lightModel, o.axesStyle, 0, o.scaling};
    int v = values[group];
    // Values that read as another: no style is a patch, no line style solid, no lighting none,
    // no scaling unconstrained.
    if (v == 0 && group == GROUP_STYLE) v = 2;
    if (v == 0 && group == GROUP_LINE_STYLE) v = 1;
    if (v == 0 && group == GROUP_LIGHTING) v = 1;
    if (v == 0 && group == GROUP_SCALING) v = 2;
    for (const OptionItem& item : kOptionItems)
        if (item.group == group && (item.dimension == 0 || item.dimension == dimension) && item.value == v)
            return item.id;
    switch (group) {
    case GROUP_SYMBOL: return dimension == 2 ? 10056 : 0;
    case GROUP_THICKNESS: return dimension == 2 ? 10073 : 14103;
    case GROUP_AXES: return 20540;
    case GROUP_SCALING: return dimension == 2 ? 12020 : 17560;
    case GROUP_COLOUR: return 15010;
    default: return 0;
    }
}

}  // namespace

void InlinePlotElement::showOptionMenus() {
    if (!plot_) return;
    const int dim = dimension();
    if (dim == 3) showOrientation();
    auto* controls = dynamic_cast<PlotControls*>(worksheetWindow());
    const StoredPlotOptions options = storedPlotOptions(*plot_);
    // Every tool box button released first.
    if (controls) {
        for (const OptionItem& item : kOptionItems)
            if ((item.group == GROUP_STYLE || item.group == GROUP_AXES) && (item.dimension == 0 || item.dimension == dim))
                controls->setPlotToolButton(item.id, false, true);
        controls->setPlotToolButton(kScalingToggle, false, true);
    }
    for (int g = GROUP_STYLE; g <= GROUP_SCALING; ++g) {
        const auto group = static_cast<OptionGroup>(g);
        const int popup = shownPopup(dim, group);
        if (!popup) continue;
        const int shown = shownId(dim, group, options);
        optionIds_[group] = static_cast<std::int16_t>(shown);
        if (!controls) continue;
        for (const OptionItem& item : kOptionItems)
            if (item.group == group && (item.dimension == 0 || item.dimension == dim))
                controls->checkPlotMenuItem(popup, item.id, item.id == shown);
        if (shown && (group == GROUP_STYLE || group == GROUP_AXES)) controls->setPlotToolButton(shown, true, true);
        if (group == GROUP_SCALING) controls->setPlotToolButton(kScalingToggle, options.scaling == 1, true);
    }
    // User lighting only while it is the lighting in use.
    if (controls && dim == 3) controls->enablePlotMenuItem(15080, options.lightModel == 2);
}

void InlinePlotElement::contextMenu(Menu* menu, int value) {
    (void)value;
    if (!menu || !plot_) return;
    const int dim = dimension();
    const StoredPlotOptions options = storedPlotOptions(*plot_);
    for (int g = GROUP_STYLE; g <= GROUP_SCALING; ++g) {
        const auto group = static_cast<OptionGroup>(g);
        if (!shownPopup(dim, group)) continue;
        // The stored ids; a group the menus never showed yet reads as its option.
        const int checked = optionIds_[group] ? optionIds_[group] : shownId(dim, group, options);
        for (const OptionItem& item : kOptionItems)
            if (item.group == group && (item.dimension == 0 || item.dimension == dim))
                menu->checkItem(static_cast<std::uint16_t>(item.id), item.id == checked);
    }
    for (const AnimationText& t : animationTexts()) {
        menu->setItemText(static_cast<std::uint16_t>(t.id), String(t.text));
        menu->setHelpText(static_cast<std::uint16_t>(t.id), String(t.help));
    }
    menu->enableItem(static_cast<std::uint16_t>(dim == 3 ? kAnimationMenu3D : kAnimationMenu2D), frames_.size() > 1);
}

void InlinePlotElement::exportLatexElement(WalkControl& control) {
    // A plot without frames has nothing to write (it still takes its number).
    exportPlotToLatex(control, plot_ && plot_->first ? plot_ : nullptr, dimension(), "the plot has no frames");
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
    region->setPlotSize(width, height, baseline);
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

/*
 * Turns paint, mouse and animation events into calls on one plot handle of the 3-D library. Work
 * on the handle runs inside a Use, whose count decides when context and handle are made and freed;
 * paint and the mouse handlers first put a keeper in place, so that the setup outlasts the single
 * event. Library calls are bracketed by activate and release, and changes to the view end in
 * invalidate, which leaves the redraw to paint. Animation moves currentFrame_ on with a one-shot
 * timer that frameTick restarts, and paint hands that frame to the library.
 */
#include "app/GLPlotWindow.h"

#include <cstdio>

#include "document/elements/plot/PlotRegionNotices.h"
#include "document/tree/CommandId.h"
#include "plot/plot_types.h"

namespace {

// The two values oglCreateObjects takes and does not use, as the window always passed them.
constexpr int kUnusedSize = 100;

// Adapter from the virtual table to the library's plain functions. It holds no state and fills in
// the fixed arguments that the table leaves out, so callers need not know of them.
class Gl3dEntries final : public GLPlotLibrary {
public:
    int plotInitialize(PlotRecord* plot, int x, int y, int width, int height, int smart) override {
        return oglPlotInitialize(plot, x, y, width, height, smart);
    }
    int setBackground(int handle, float red, float green, float blue) override {
        return oglSetBackground(handle, red, green, blue);
    }
    int createObjects(int handle, PlotRecord* plot, int style) override {
        return oglCreateObjects(handle, plot, style, kUnusedSize, kUnusedSize);
    }
    int redraw(int handle, PlotRecord* plot, int frame, int flags) override { return oglRedraw(handle, plot, frame, flags); }
    int resize(int handle, PlotRecord* plot, int x, int y, int width, int height) override {
        return oglResize(handle, plot, x, y, width, height);
    }
    int mouseMove(int handle, double x, double y, PlotRecord* plot) override { return oglMouseMove(handle, x, y, plot); }
    int startAction(int handle, PlotRecord* plot) override { return oglStartAction(handle, plot, 0, 1, 0); }
    int action(int handle, double x, double y, double px, double py, PlotRecord* plot) override {
        return oglAction(handle, x, y, px, py, plot);
    }
    int endAction(int handle, PlotRecord* plot) override { return oglEndAction(handle, plot, 0, 0); }
    int coordToPlot(int handle, PlotRecord* plot, double x, double y, double* plotX, double* plotY) override {
        return ogl2dCoordToPlot(handle, plot, x, y, plotX, plotY);
    }
    int perspective(int handle, PlotRecord* plot, double aspect) override { return oglPerspective(handle, plot, aspect); }
    int changeLighting(int handle, PlotRecord* plot) override { return oglChangeLighting(handle, plot); }
    int exit(int handle) override { return oglExit(handle); }
};

constexpr int kSmartPlot2D = 22;
constexpr int kSmartPlot3D = 23;
constexpr uint16_t kButtonMask = 7;
// Keeps bits 0x1000, 0x2000 and 0x4000 of the modifier, among them kCopyModifier; a modifier of
// 0x2001 is forwarded as 0x2000.
constexpr uint16_t kModifierMask = 0x7000;

}  // namespace

GLPlotLibrary& gl3dLibrary() {
    // Made on the first call and shared by all windows that were given no library of their own,
    // which works because the adapter has no state.
    static Gl3dEntries entries;
    return entries;
}

GLPlotWindow::Use::Use(GLPlotWindow& window) : window_(window) { window_.beginUse(); }
GLPlotWindow::Use::~Use() { window_.endUse(); }

// Makes neither context nor handle: both wait for the first Use, when the window may have a size.
// The timer's handler captures this, and the timer is a member, so it goes with the window.
GLPlotWindow::GLPlotWindow(Window* parent, PlotRecord* plot, PlotRegionNotices* region, GLPlotWindowHost* host,
                           GLPlotLibrary* library, ContextFactory factory)
    : Window(parent, WB_SCROLLED_DOC),
      plot_(plot),
      region_(region),
      host_(host),
      library_(library ? library : &gl3dLibrary()),
      factory_(factory ? std::move(factory)
                       : ContextFactory([](Window* w) -> std::unique_ptr<GLContext> { return GLTargetContext::forWindow(w); })) {
    frameTimer_.setTimeout(1000 / kDefaultFramesPerSecond);
    frameTimer_.setTimeoutHdl(Link([this](void*) -> long {
        frameTick();
        return 0;
    }));
    enableInput(true);
}

GLPlotWindow::~GLPlotWindow() {
    frameTimer_.stop();
    // Usually ends the last use, and endUse then frees handle and context while the window's
    // members are still intact.
    keeper_.reset();
    // A use still live here belongs to an event that deletes its own window: free the handle
    // and the context all the same.
    if (plotHandle_ != 0 && context_) {
        activate();
        library_->exit(plotHandle_);
        release();
    }
    plotHandle_ = 0;
    context_.reset();
}

int GLPlotWindow::width() const { return static_cast<int>(getSizePixel().width); }
int GLPlotWindow::height() const { return static_cast<int>(getSizePixel().height); }
bool GLPlotWindow::hasDrawingSize() const { return width() > 0 && height() > 0; }

void GLPlotWindow::activate() {
    if (context_) context_->activate();
}

void GLPlotWindow::release() {
    if (context_) context_->release();
}

void GLPlotWindow::beginUse() {
    // The context comes before the handle, because initGLPlot sets up the plot's fonts in it.
    // Without a plot the handle stays 0, which is why callers check plot_ first.
    if (!context_) context_ = factory_(this);
    if (plotHandle_ == 0) initGLPlot();
    ++useCount_;
}

void GLPlotWindow::endUse() {
    // With a keeper alive, a paint takes the count from 1 to 2 and back to 1, and returns here.
    // Without one the count falls to 0, and everything set up for this event is freed again.
    if (--useCount_ > 0) return;
    useCount_ = 0;
    if (plotHandle_ != 0) {
        // The handle is given back while its context still exists and is active; the context must
        // go last.
        activate();
        library_->exit(plotHandle_);
        release();
    }
    plotHandle_ = 0;
    context_.reset();
}

void GLPlotWindow::ensureKeeper() {
    // Without a drawing size the library would be set up for 0 x 0: the next real event keeps.
    if (!keeper_ && plot_ && hasDrawingSize()) keeper_ = std::make_unique<Use>(*this);
}

void GLPlotWindow::dropKeeper() { keeper_.reset(); }

// Runs in two situations: from beginUse with no handle yet, and from setPlot with a live handle
// that belongs to the former plot and is exited before the new one is made.
void GLPlotWindow::initGLPlot() {
    if (!plot_) return;
    frameCount_ = plot_->frameCount;
    if (frameCount_ > 1 && region_) region_->animationAvailable();
    // An animation still running belongs to the former plot, so it is stopped, and the region is
    // told.
    if (playing_) stopAnimation();
    if (context_) context_->setupFonts(plot_, -1);
    if (plotHandle_ != 0) library_->exit(plotHandle_);
    // A window without a region counts as kind 0 and so is set up as a plain plot.
    const int kind = region_ ? region_->elementKind() : 0;
    plotHandle_ = library_->plotInitialize(plot_, 0, 0, width(), height(),
                                           (kind == kSmartPlot2D || kind == kSmartPlot3D) ? 1 : 0);
    if (host_) {
        const Color background = host_->background();
        // Scales colour bytes from 0..255 to 0..1: 128 becomes about 0.5.
        library_->setBackground(plotHandle_, background.red8() / 255.0f, background.green8() / 255.0f,
                                background.blue8() / 255.0f);
    }
    library_->createObjects(plotHandle_, plot_, plot_->objectOptions.style);
    release();
}

void GLPlotWindow::paint(const Rectangle& r) {
    (void)r;
    if (!plot_ || !hasDrawingSize()) return;
    // Must come before the Use below. Otherwise that Use would be the last one, and each paint
    // would build the whole setup and tear it down again.
    ensureKeeper();
    Use use(*this);
    activate();
    library_->redraw(plotHandle_, plot_, currentFrame_, 0);
    // Swapped before release, while the context is still the active one.
    if (context_) context_->swap();
    release();
}

void GLPlotWindow::resize() {
    if (!plot_ || !hasDrawingSize()) return;
    // No keeper is made here. If none is alive, this Use sets the library up at the new size and
    // frees it again on return, and the paint that follows makes the keeper.
    Use use(*this);
    activate();
    library_->resize(plotHandle_, plot_, 0, 0, width(), height());
    release();
    invalidate();
}

void GLPlotWindow::captureIfActive() {
    // The captured_ flag stops a second capture while the first is held; mouseMove clears it when
    // the pointer leaves the window.
    if (!captured_ && captureWhenActive_) {
        captureMouse();
        captured_ = true;
    }
}

bool GLPlotWindow::overSelectablePart() const {
    // partUnderPointer_ is updated by moves without the left button, so during a left drag it
    // still names the part the drag began over.
    if (partUnderPointer_ < 0 || !region_) return false;
    const int kind = region_->elementKind();
    return kind == kSmartPlot2D || kind == kSmartPlot3D;
}

void GLPlotWindow::mouseMove(const MouseEvent& e) {
    if (!plot_ || !hasDrawingSize()) return;
    ensureKeeper();
    Use use(*this);
    const int x = static_cast<int>(e.getPosPixel().x);
    // Window positions count y downwards, the library upwards: in a window 300 high, y 40 becomes
    // 260.
    const int y = height() - static_cast<int>(e.getPosPixel().y);
    captureIfActive();
    // A held button keeps the pointer on the window as a capture does.
    if (!captured_ && e.getButtons() == 0) return;
    if (e.isLeft()) {
        if (overSelectablePart()) {
            if (host_) host_->startSelectionDrag(e, (e.getModifier() & kCopyModifier) == 0);
            return;
        }
        // The library gets the new and the previous position and turns the plot by the difference,
        // so prevX_ and prevY_ must be updated after the call, not before.
        activate();
        library_->action(plotHandle_, x, y, prevX_, prevY_, plot_);
        release();
        // While the animation plays, the next tick invalidates the window anyway.
        if (!playing_) invalidate();
        prevX_ = x;
        prevY_ = y;
        if (region_) region_->viewChanged();
        return;
    }
    activate();
    partUnderPointer_ = library_->mouseMove(plotHandle_, x, y, plot_);
    // Shifted by one for the region: nothing (-1) becomes 0, and the first part (0) becomes 1.
    if (region_) region_->partUnderPointer(partUnderPointer_ + 1);
    release();
    if (!playing_) invalidate();
    prevX_ = x;
    prevY_ = y;
    // A captured mouse also reports positions outside the window, and that is the sign to let it
    // go. The edges still count as inside: at width 200, x 200 keeps the capture and 201 ends it.
    // Left drags return earlier, so a capture lasts through them.
    if (captured_ && (prevX_ < 0 || prevY_ < 0 || prevX_ > width() || prevY_ > height())) {
        releaseMouse();
        captured_ = false;
    }
}

void GLPlotWindow::mouseButtonDown(const MouseEvent& e) {
    if (!plot_ || !hasDrawingSize()) return;
    {
        // The inner block ends the Use before the host is called, so this event holds no use of
        // the handle while the worksheet runs its own handlers.
        ensureKeeper();
        Use use(*this);
        captureIfActive();
        if (e.isLeft()) {
            const double ex = static_cast<double>(e.getPosPixel().x);
            const double ey = static_cast<double>(e.getPosPixel().y);
            if (plot_->dimension == 2) {
                double px = 0, py = 0;
                activate();
                library_->coordToPlot(plotHandle_, plot_, ex, ey, &px, &py);
                release();
                if (region_) region_->plotCoordinates(px, py);
            }
            // Over a selectable part the left drag belongs to the worksheet's selection, so no
            // turning is begun. Elsewhere the press becomes the starting point, and the first
            // action measures from it instead of from an older pointer position.
            if (!overSelectablePart()) {
                prevX_ = static_cast<int>(e.getPosPixel().x);
                prevY_ = height() - static_cast<int>(e.getPosPixel().y);
                activate();
                library_->startAction(plotHandle_, plot_);
                release();
            }
        }
    }
    if (host_) {
        const MouseEvent forwarded(atWorksheet(e.getPosPixel()), e.getClicks(), e.getButtons() & kButtonMask,
                                   e.getModifier() & kModifierMask);
        host_->buttonDown(forwarded);
        // The release follows the press at once, giving the worksheet a complete click, unless
        // button bit 4 is set. mouseButtonUp itself forwards nothing.
        if (!(forwarded.getButtons() & 4)) host_->buttonUp(forwarded);
    }
}

Point GLPlotWindow::atWorksheet(const Point& p) const {
    // Adds the window's own offset: with the window at (30, 50), the point (5, 5) becomes (35,
    // 55).
    return Point(static_cast<long long>(getPosPixel().x) + p.x, static_cast<long long>(getPosPixel().y) + p.y);
}

// The drop's kind (copy or move) travels in the clicks, unchanged.
bool GLPlotWindow::queryDrop(const MouseEvent& e) {
    // Buttons and modifiers pass unmasked here, unlike in a forwarded press. Without a host the
    // answer is false, so nothing can be dropped.
    return host_ && host_->queryDrop(MouseEvent(atWorksheet(e.getPosPixel()), e.getClicks(), e.getButtons(), e.getModifier()));
}

bool GLPlotWindow::drop(const MouseEvent& e) {
    return host_ && host_->drop(MouseEvent(atWorksheet(e.getPosPixel()), e.getClicks(), e.getButtons(), e.getModifier()));
}

void GLPlotWindow::mouseButtonUp(const MouseEvent& e) {
    if (!plot_ || !hasDrawingSize()) return;
    ensureKeeper();
    Use use(*this);
    if (e.isLeft()) {
        activate();
        library_->endAction(plotHandle_, plot_);
        release();
        invalidate();
        if (region_) region_->viewChanged();
    }
}

void GLPlotWindow::setPlot(PlotRecord* plot) {
    plot_ = plot;
    if (!plot_) return;
    // Read before ensureKeeper, which may start the first use and so already initialise the new
    // plot. Only a use that was live earlier has a handle for the former plot, and that one needs
    // initGLPlot.
    const bool wasInUse = useCount_ > 0;
    ensureKeeper();
    if (wasInUse) initGLPlot();
    invalidate();
}

// Builds the plot's objects anew in the same handle, from the style the plot record holds now. The
// repaint is left to the caller, as in changeLighting.
void GLPlotWindow::recreateObjects() {
    if (!plot_) return;
    Use use(*this);
    activate();
    library_->createObjects(plotHandle_, plot_, plot_->objectOptions.style);
    release();
}

void GLPlotWindow::changeLighting() {
    // Without a context nothing has been set up yet; the next Use hands the library the plot
    // record afresh.
    if (!context_ || !plot_) return;
    Use use(*this);
    activate();
    library_->changeLighting(plotHandle_, plot_);
    release();
}

void GLPlotWindow::setPerspective() {
    if (!context_ || !plot_ || !hasDrawingSize()) return;
    Use use(*this);
    activate();
    // The casts keep the fraction: 400 by 300 gives 1.33, where integers would give 1. The size
    // check above rules out a height of 0.
    library_->perspective(plotHandle_, plot_, static_cast<double>(width()) / static_cast<double>(height()));
    release();
    invalidate();
}

bool GLPlotWindow::stepFrame() {
    // Counts as one frame when the number is not yet known, so currentFrame_ stays 0.
    const int count = frameCount_ > 0 ? frameCount_ : 1;
    currentFrame_ += direction_;
    if (currentFrame_ < 0) currentFrame_ = count - 1;
    if (currentFrame_ >= count) currentFrame_ = 0;
    invalidate();
    // False on the frame that ends a cycle. With 10 frames going forward, 8 to 9 gives false, and
    // the next step wraps to 0 and gives true; going backward, 1 to 0 gives false.
    return direction_ < 0 ? currentFrame_ != 0 : currentFrame_ != count - 1;
}

void GLPlotWindow::frameTick() {
    if (!region_ || !plot_) return;
    // stepFrame must stay on the left of the ||: it does the stepping, and with the operands
    // swapped a continuous animation would stand still. The timer fires once per start, so it is
    // started again for each frame.
    if (stepFrame() || continuous_) {
        frameTimer_.start();
    } else {
        playing_ = false;
        region_->animationStateChanged();
    }
}

void GLPlotWindow::startAnimation() {
    if (playing_) return;
    playing_ = true;
    // The first step comes one timer period later. Played again from the last frame, a forward
    // animation wraps to frame 0.
    frameTimer_.start();
    if (region_) region_->animationStateChanged();
}

void GLPlotWindow::stopAnimation() {
    if (!playing_) return;
    playing_ = false;
    frameTimer_.stop();
    if (region_) region_->animationStateChanged();
}

bool GLPlotWindow::animationCommand(int command, long argument) {
    (void)argument;
    switch (commandOfItem(command)) {
    case CommandId::AnimationPlay: startAnimation(); return true;
    case CommandId::AnimationStop: stopAnimation(); return true;
    case CommandId::AnimationPlayStop:
        if (playing_) stopAnimation();
        else startAnimation();
        return true;
    case CommandId::AnimationNext: stepFrame(); return true;
    case CommandId::AnimationForward:
    case CommandId::AnimationBackward:
    case CommandId::AnimationDirection:
        direction_ = direction_ == 1 ? -1 : 1;
        if (region_) region_->directionChanged();
        return true;
    case CommandId::AnimationFaster:
        // Changes the rate by a fifth plus one: 18 goes to 22 here, and to 14 in the slower case.
        // The extra one keeps the step above 0 at rates below 5, where the fifth is 0.
        framesPerSecond_ += framesPerSecond_ / 5 + 1;
        setFrameRate();
        return true;
    case CommandId::AnimationSlower:
        framesPerSecond_ -= framesPerSecond_ / 5 + 1;
        setFrameRate();
        return true;
    case CommandId::AnimationSingle:
    case CommandId::AnimationContinuous:
    case CommandId::AnimationCycle:
        continuous_ = !continuous_;
        if (region_) region_->cycleChanged();
        return true;
    default: return false;
    }
}

void GLPlotWindow::setFrameRate() {
    // Clamped before the division below, since slowing down from 1 gives 0. The period then runs
    // from 1000 ms at 1 frame per second to 13 ms at 75.
    if (framesPerSecond_ < kMinFramesPerSecond) framesPerSecond_ = kMinFramesPerSecond;
    if (framesPerSecond_ > kMaxFramesPerSecond) framesPerSecond_ = kMaxFramesPerSecond;
    frameTimer_.setTimeout(static_cast<unsigned>(1000 / framesPerSecond_));
    char text[64];
    std::snprintf(text, sizeof text, "Frame rate set to %i fps", framesPerSecond_);
    if (host_) host_->setStatusMessage(String(text));
}

void GLPlotWindow::detachRegion() {
    frameTimer_.stop();
    // Cleared directly and not through stopAnimation, which would send a notice to a region that
    // is being destroyed. The keeper may stay: the destructor frees handle and context.
    playing_ = false;
    hide();
    plot_ = nullptr;
    region_ = nullptr;
}

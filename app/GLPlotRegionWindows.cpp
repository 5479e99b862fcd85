// The GL plot regions' windows and device drivers (GLPlotRegionWindows.h).
#include "app/GLPlotRegionWindows.h"

#include <memory>

#include "app/GLPlotWindow.h"
#include "app/KDocFrame.h"
#include "app/KMainFrame.h"
#include "app/KPlotWindow.h"
#include "app/KProgramServices.h"
#include "app/KWorksheetWindow.h"
#include "app/WindowProxy.h"
#include "document/elements/plot/GLPlotRegion.h"
#include "document/exec/WorksheetDocument.h"
#include "document/tree/ElementEnvironment.h"
#include "document/views/WindowView.h"
#include "plot/plot_device.h"
#include "document/tree/MenuBarId.h"

namespace {

// What the plot window asks of the worksheet window it sits in.
class WorksheetPlotHost final : public GLPlotWindowHost {
public:
    // Kept as a bare pointer and not owned. Each call below goes straight to the worksheet window,
    // which therefore has to be alive for as long as the plot window can still receive events.
    explicit WorksheetPlotHost(KWorksheetWindow* window) : window_(window) {}
    Color background() const override { return window_->getBackgroundBrush().color; }
    void startSelectionDrag(const MouseEvent& e, bool move) override {
        (void)move;   // the drag itself tells a copy from a move by the modifier it sees
        window_->transfer().startDrag(e);
    }
    void buttonDown(const MouseEvent& e) override { window_->mouseButtonDown(e); }
    void buttonUp(const MouseEvent& e) override { window_->mouseButtonUp(e); }
    bool queryDrop(const MouseEvent& e) override { return window_->queryDrop(e); }
    bool drop(const MouseEvent& e) override { return window_->drop(e); }
    // The text is dropped quietly when the worksheet window has no document or its document has no
    // host, so a frame rate change in such a window goes unreported.
    void setStatusMessage(const String& text) override {
        if (DocumentHost* host = window_->document() ? window_->document()->host() : nullptr)
            host->setStatusMessage(text.c_str());
    }

private:
    KWorksheetWindow* window_;
};

// The host lives beside the window and goes with it.
struct HostHolder {
    explicit HostHolder(KWorksheetWindow* window) : host(window) {}
    WorksheetPlotHost host;
};

// HostHolder stands first in the base list on purpose: bases are built in that order, so the host
// exists before GLPlotWindow stores its address, and it is destroyed after GLPlotWindow. As an
// ordinary member it would be built too late and destroyed too early.
class RegionPlotWindow final : private HostHolder, public GLPlotWindow {
public:
    // The region goes in twice: its plot record is what gets drawn, and the region itself receives
    // the notices about animation, view and pointer.
    RegionPlotWindow(KWorksheetWindow* worksheet, GLPlotRegion& region)
        : HostHolder(worksheet), GLPlotWindow(worksheet, region.plot(), &region, &host) {}
};

// The region's child window: owns the plot window until the region lets it go, and forwards
// the window operations through a WindowProxy.
class RegionWindowProxy final : public PlotChildWindow {
public:
    // Both members refer to the same window: the proxy serves the general window operations, the
    // typed pointer the plot operations. Ownership of the window passes to this object.
    explicit RegionWindowProxy(GLPlotWindow* window) : proxy_(window), plotWindow_(window) {}
    ~RegionWindowProxy() override {
        // Detaching comes first, so that an event arriving while the window waits for its deletion
        // finds no plot and no region and does nothing.
        plotWindow_->detachRegion();
        KProgramServices* program = programServices();
        if (KMainFrame* frame = program ? program->mainFrame() : nullptr) {
            // The window moves under the main frame before it is queued, so the worksheet window
            // is no longer its parent and may go before the deferred deletion takes place.
            plotWindow_->setParent(frame);
            frame->deferredDeletes().deleteLater(plotWindow_);
        } else {
            delete plotWindow_;
        }
    }

    void show(bool visible) override { proxy_.show(visible); }
    void setPos(std::int32_t x, std::int32_t y) override { proxy_.setPos(x, y); }
    void getPos(std::int32_t& x, std::int32_t& y) const override { proxy_.getPos(x, y); }
    void getSize(std::int32_t& width, std::int32_t& height) const override { proxy_.getSize(width, height); }
    void setSize(std::int32_t width, std::int32_t height) override { proxy_.setSize(width, height); }
    bool isMinimized() const override { return false; }
    bool isMaximized() const override { return false; }
    OutputDevice* deviceContext() const override { return proxy_.deviceContext(); }
    void grabFocus() override { proxy_.grabFocus(); }
    bool hasFocus() const override { return proxy_.hasFocus(); }
    void setBusyPointer(bool busy) override { proxy_.setBusyPointer(busy); }

    void setPlot(PlotRecord* plot) override { plotWindow_->setPlot(plot); }
    void setCaptureWhenActive(bool on) override { plotWindow_->setCaptureWhenActive(on); }
    // Lets the keeper go. The handle and context are freed at once if no other use is live,
    // otherwise when the last one ends; a later paint or mouse event sets them up again.
    void dropResources() override { plotWindow_->dropKeeper(); }
    // Here the number is the window's own, -1 for nothing, while the notice the region gets from
    // mouseMove is one higher, 0 for nothing.
    int partUnderPointer() const override { return plotWindow_->partUnderPointer(); }
    void recreateObjects() override { plotWindow_->recreateObjects(); }
    void changeLighting() override { plotWindow_->changeLighting(); }
    void setPerspective() override { plotWindow_->setPerspective(); }
    void resizePlot() override { plotWindow_->resize(); }
    void animationCommand(int command) override { plotWindow_->animationCommand(command); }
    void invalidatePlot() override { plotWindow_->invalidate(); }
    bool animationPlaying() const override { return plotWindow_->playing(); }
    bool animationForward() const override { return plotWindow_->direction() > 0; }
    bool animationContinuous() const override { return plotWindow_->continuous(); }

private:
    WindowProxy proxy_;
    GLPlotWindow* plotWindow_;
};

// The worksheet window the region is shown in, or null.
KWorksheetWindow* shownIn(GLPlotRegion& region) {
    // Goes from the region to its element window, from there to the view, and from the view to the
    // output device. A missing target, a view of another type or a device that is no worksheet
    // window gives null.
    ElementWindow* target = worksheetWindowOf(region);
    auto* view = target ? dynamic_cast<WindowView*>(target->view()) : nullptr;
    return view ? dynamic_cast<KWorksheetWindow*>(view->outputDevice()) : nullptr;
}

}  // namespace

std::unique_ptr<PlotChildWindow> makeGLPlotRegionWindow(GLPlotRegion& region) {
    KWorksheetWindow* worksheet = shownIn(region);
    if (!worksheet || !region.plot()) return nullptr;
    auto* window = new RegionPlotWindow(worksheet, region);
    // Wrapped before the keeper is made: from here the proxy owns the window, so an exception
    // while the context is being set up still disposes of it.
    auto proxy = wrapPlotWindow(window);
    // Does nothing while the window has no size; the first paint or mouse event with a real size
    // then makes the keeper.
    window->ensureKeeper();
    return proxy;
}

std::unique_ptr<PlotChildWindow> wrapPlotWindow(GLPlotWindow* window) {
    return std::make_unique<RegionWindowProxy>(window);
}

std::int32_t glPlotWindowDriver(const char* device, const char* preplot, const char* postplot, const char* options,
                                PlotByteWriter writer, int dimension, PlotRecord* plot, const char* output,
                                int screenHeight, int screenWidth, PlotSink*) {
    // The region goes to a plot window of its own, never to the caller.
    PlotElementSink regions;
    // The device name is passed on unchanged, so the region driver sees "win", "mac" or "window"
    // here. Its result is what this function returns on each path, whether or not a window is
    // opened.
    const std::int32_t made = glPlotRegionDriver(device, preplot, postplot, options, writer, dimension, plot, output,
                                                 screenHeight, screenWidth, &regions);
    // The cast is tried while the sink still holds the element, so an element of another type
    // stays with the sink. Ownership is taken out only after the cast succeeds.
    auto* region = dynamic_cast<GLPlotRegion*>(regions.made.get());
    if (!region) return made;
    regions.made.release();
    KProgramServices* program = programServices();
    KMainFrame* mainFrame = program ? program->mainFrame() : nullptr;
    if (!mainFrame) {
        // The sink has given the region up by now and no window has taken it, so it must be
        // deleted by hand.
        delete region;
        return made;
    }
    // The plot window's document owns the region from here on.
    KMDIFrame* frame = KMDIFrame::create();
    auto* window = new KPlotWindow(region, frame, mainFrame->windows().registry(), nullptr, kMenuBarWorksheet,
                                   KMainFrameInterface::kWindowContextBar, program->documentHost());
    // A region's default size, below and right of the frames already shown; the window fits
    // its region to it.
    const Size size(GLPlotRegion::kDefaultMaxWidth, GLPlotRegion::kDefaultMaxWidth * 3 / 4);
    // A frame without a work window skips the placing, but the MDI frame below still gets its
    // size.
    if (WorkWindow* frameWindow = frame->frameWindow()) {
        frameWindow->setSizePixel(size);
        MDI::placeNewFrame(*frameWindow, size);
    }
    frame->setSize(static_cast<int>(size.width), static_cast<int>(size.height));
    window->open(nullptr);
    return made;
}

void installGLPlotRegions() {
    plot_driver_register("inline", glPlotRegionDriver, nullptr);
    plot_driver_register("gl", glPlotRegionDriver, nullptr);
    for (const char* device : {"win", "mac", "window"}) plot_driver_register(device, glPlotWindowDriver, nullptr);
}

#pragma once
// GLPlotWindow: the child window (style 2) in which a plot region of the worksheet is drawn by
// the 3-D plot library (platform/gl3d/gl3d.h).  It owns the library's handle for its plot and a
// GLContext, made on first use and dropped again when nothing uses them; it turns paint,
// resize and mouse events into the library's calls, forwards presses to the worksheet window
// so that the region can be selected, and plays animations with a one-shot frame timer.
//
// Fields, in order: plot (not owned; null = every event ignored), context (owned, null until
// used), region (the owning region's notices; null once the region let the window go),
// prevX/prevY (the last pointer position given to the library, y upwards from the bottom),
// plotHandle (0 = none), useCount, keeper (the window's long-lived use), partUnderPointer (-1 =
// nothing), captureWhenActive, currentFrame, frameCount, playing, continuous (0: single cycle),
// direction (1 forward, -1 backward), the frame timer (one-shot, 55 ms) and framesPerSecond
// (18, kept within 1..75).
//
// Context use: every piece of work with the library runs inside a Use.  The first live use
// makes the context (when there is none) and the handle (initGLPlot, when there is none); the
// last one to end exits the handle and deletes the context.  ensureKeeper keeps one use alive
// between events; dropKeeper lets it go.
//
// The library and the context are reached through GLPlotLibrary and a context factory, so that
// tests can record the calls; the program uses gl3dLibrary() and GLTargetContext::forWindow.
//
// Sound behaviour beyond the plain event mapping:
//   - A window with a side of 0 (a region at its smallest, or hidden for a resize) calls nothing
//     at all: the library would get a drawing size of 0 and the perspective a ratio of 0 / 0.
//   - detachRegion (the region is being destroyed) stops the frame timer, and a tick that finds
//     no region does nothing, so no notice reaches a destroyed region.
//   - Only a smart plot region (kinds 22, 23) selects the part under the pointer (its curves), so
//     only there does a left drag that begins over a part become the selection drag; over the
//     plot of any other region (a plot window's, a worksheet's GL plot) the drag turns the plot.
//
// GUI thread only.

#include <functional>
#include <memory>

#include "platform/gl3d/GLContext.h"
#include "platform/gl3d/gl3d.h"
#include "platform/gui/Application.h"
#include "platform/gui/Window.h"

class PlotRegionNotices;

// The library entries the window calls, as one table of virtual operations.  The entries'
// arguments the library does not use are left out here; libgl3d's adapter passes them.
class GLPlotLibrary {
public:
    virtual ~GLPlotLibrary() = default;
    virtual int plotInitialize(PlotRecord* plot, int x, int y, int width, int height, int smart) = 0;
    virtual int setBackground(int handle, float red, float green, float blue) = 0;
    virtual int createObjects(int handle, PlotRecord* plot, int style) = 0;
    virtual int redraw(int handle, PlotRecord* plot, int frame, int flags) = 0;
    virtual int resize(int handle, PlotRecord* plot, int x, int y, int width, int height) = 0;
    virtual int mouseMove(int handle, double x, double y, PlotRecord* plot) = 0;
    virtual int startAction(int handle, PlotRecord* plot) = 0;
    virtual int action(int handle, double x, double y, double px, double py, PlotRecord* plot) = 0;
    virtual int endAction(int handle, PlotRecord* plot) = 0;
    virtual int coordToPlot(int handle, PlotRecord* plot, double x, double y, double* plotX, double* plotY) = 0;
    virtual int perspective(int handle, PlotRecord* plot, double aspect) = 0;
    virtual int changeLighting(int handle, PlotRecord* plot) = 0;
    virtual int exit(int handle) = 0;
};

// The entries of libgl3d.
GLPlotLibrary& gl3dLibrary();

// What the window asks of the worksheet window it sits in.
class GLPlotWindowHost {
public:
    virtual ~GLPlotWindowHost() = default;
    // The worksheet window's background colour.
    virtual Color background() const = 0;
    // A left drag that began over a part of the plot: the worksheet's selection drag (a move
    // when modifier bit 0x2000 is clear, else a copy).
    virtual void startSelectionDrag(const MouseEvent& e, bool move) = 0;
    // Presses and releases forwarded at the worksheet window's position.
    virtual void buttonDown(const MouseEvent& e) = 0;
    virtual void buttonUp(const MouseEvent& e) = 0;
    // A drag passing over the window and its drop, at the worksheet window's position: the
    // worksheet's answer (a smart plot region under the pointer takes the dragged expressions).
    virtual bool queryDrop(const MouseEvent& e) = 0;
    virtual bool drop(const MouseEvent& e) = 0;
    // The main frame's status line.
    virtual void setStatusMessage(const String& text) = 0;
};

class GLPlotWindow : public Window {
public:
    using ContextFactory = std::function<std::unique_ptr<GLContext>(Window* window)>;

    static constexpr int kDefaultFramesPerSecond = 18;
    static constexpr int kMinFramesPerSecond = 1;
    static constexpr int kMaxFramesPerSecond = 75;
    static constexpr uint16_t kCopyModifier = 0x2000;

    // A window over `parent` for the region's plot.  host may be null (nothing forwarded, white
    // background); library and factory null: the real library and window contexts.
    GLPlotWindow(Window* parent, PlotRecord* plot, PlotRegionNotices* region, GLPlotWindowHost* host,
                 GLPlotLibrary* library = nullptr, ContextFactory factory = nullptr);
    ~GLPlotWindow() override;

    // ---- events ----
    void mouseMove(const MouseEvent& e) override;
    void mouseButtonDown(const MouseEvent& e) override;
    void mouseButtonUp(const MouseEvent& e) override;
    // Drags over the window are the worksheet window's: asked and dropped at its position.
    bool queryDrop(const MouseEvent& e) override;
    bool drop(const MouseEvent& e) override;
    void paint(const Rectangle& r) override;
    void resize() override;

    // ---- operations ----
    void initGLPlot();
    void setPlot(PlotRecord* plot);
    void recreateObjects();
    void changeLighting();
    void setPerspective();
    void ensureKeeper();
    void dropKeeper();
    // True when the command was one of the animation commands.
    bool animationCommand(int command, long argument = 0);
    // Clamps framesPerSecond to 1..75, sets the timer period and shows the rate.
    void setFrameRate();
    // The region lets the window go (it is being destroyed): no plot, no region, no timer.
    void detachRegion();
    // The frame timer's tick.
    void frameTick();

    // ---- state ----
    PlotRecord* plot() const { return plot_; }
    bool hasContext() const { return context_ != nullptr; }
    int plotHandle() const { return plotHandle_; }
    int useCount() const { return useCount_; }
    bool hasKeeper() const { return keeper_ != nullptr; }
    int partUnderPointer() const { return partUnderPointer_; }
    int prevX() const { return prevX_; }
    int prevY() const { return prevY_; }
    int currentFrame() const { return currentFrame_; }
    int frameCount() const { return frameCount_; }
    bool playing() const { return playing_; }
    bool continuous() const { return continuous_; }
    int direction() const { return direction_; }
    int framesPerSecond() const { return framesPerSecond_; }
    void setFramesPerSecond(int fps) { framesPerSecond_ = fps; }
    const Timer& frameTimer() const { return frameTimer_; }
    void setCaptureWhenActive(bool on) { captureWhenActive_ = on; }

    // A live use of the window's context and handle.
    class Use {
    public:
        explicit Use(GLPlotWindow& window);
        ~Use();
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;

    private:
        GLPlotWindow& window_;
    };

private:
    // Both sides of the output size above 0.
    bool hasDrawingSize() const;
    int width() const;
    int height() const;
    void beginUse();
    void endUse();
    void activate();
    void release();
    void captureIfActive();
    // A part under the pointer that the region selects (see the top of the file).
    bool overSelectablePart() const;
    // A point of this window in the worksheet window it sits in.
    Point atWorksheet(const Point& p) const;
    // One frame: true while the cycle's end has not been reached.
    bool stepFrame();
    void startAnimation();
    void stopAnimation();

    PlotRecord* plot_;
    std::unique_ptr<GLContext> context_;
    PlotRegionNotices* region_;
    int prevX_ = 0;
    int prevY_ = 0;
    int plotHandle_ = 0;
    int useCount_ = 0;
    std::unique_ptr<Use> keeper_;
    int partUnderPointer_ = -1;
    bool captureWhenActive_ = false;
    int currentFrame_ = 0;
    int frameCount_ = 0;
    bool playing_ = false;
    bool continuous_ = false;
    int direction_ = 1;
    Timer frameTimer_;
    int framesPerSecond_ = kDefaultFramesPerSecond;

    GLPlotWindowHost* host_;
    GLPlotLibrary* library_;
    ContextFactory factory_;
    // The window holds the mouse (captureMouse called and not yet let go).
    bool captured_ = false;
};

#pragma once
// GLPlotRegion: a worksheet element that shows one kernel plot in a child window drawn by the
// 3-D plot library (the GL plot window of the worksheet program), placed over the region's spot
// by WindowRegion.  GLPlotRegion2D (kind 20, record "GLPLOT2D", context 23510) and
// GLPlotRegion3D (kind 21, record "GLPLOT3D", context 23520) are the two classes.
//
// Fields after the window region's, in order: the seven option selections (style, symbol, line
// style, line width, colour, axes, scaling; 0 until the option menus set them), the storage area
// the plot record lives in (owned), the plot record (null: nothing to draw), the plot expression
// (a KAlgeb holding the record's source, which the region takes over: the record's own pointer
// is cleared, because it points into the reply's or the reader's storage, which goes after the
// statement or the next read) and the window's notices.
//
// The child window comes from the factory the program installs (setWindowFactory); without one
// (tests, fuzz targets, tools) the region has no window and draws nothing.
//
// Records ("GLPLOT2D", "GLPLOT3D"): head; width, height, baseline (integers); a "{PLOTDATA"
// record of the plot, the expression and the dimension; tail.  A read value outside the
// element's minimum .. kMaxStoredSize is brought inside it, so no size from a file reaches the
// renderer unchecked; a record whose plot data does not read gives no element.
//
// Default size (loadPicture, when a new region is first measured): 0.75 x the view's width, at
// most 400; height 0.75 x width; when the usable height is smaller, that height and width
// height / 0.75.  Each product and quotient truncated.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "document/elements/KAlgeb.h"
#include "document/elements/PlotElements.h"
#include "document/elements/PlotRegionNotices.h"
#include "document/elements/WindowRegion.h"
#include "plot/plot_types.h"
#include "tovu/storage.h"

// The child window of a GL plot region: beside the window operations, what the region asks of
// the plot window inside (the program's GLPlotWindow).
class PlotChildWindow : public ChildWindow {
public:
    // A new plot record to draw (null: none).
    virtual void setPlot(PlotRecord* plot) = 0;
    // Whether the window takes the mouse on motion (while the region holds the caret).
    virtual void setCaptureWhenActive(bool on) = 0;
    // Lets the plot's library resources go until the next event.
    virtual void dropResources() = 0;
    // The plot part under the pointer, -1 for none.
    virtual int partUnderPointer() const = 0;
};

class GLPlotRegion : public WindowRegion, public PlotElementSize, public PlotRegionNotices {
public:
    static constexpr int kMaxStoredSize = 32767;
    static constexpr int kDefaultMaxWidth = 400;
    static constexpr int kSelectionCount = 7;

    // A storage area owned by the region (deleted with storage_delete).
    struct AreaDelete {
        void operator()(StorageArea* area) const { storage_delete(area); }
    };
    using AreaPtr = std::unique_ptr<StorageArea, AreaDelete>;
    static AreaPtr newArea(const char* name) { return AreaPtr(storage_new(0, name)); }

    // The child window a region gets (null: none).
    using WindowFactory = std::function<std::unique_ptr<PlotChildWindow>(GLPlotRegion& region)>;
    static void setWindowFactory(WindowFactory factory);

    // Takes the area and the plot record in it (both may be null) and the record's source.
    GLPlotRegion(int kind, AreaPtr area, PlotRecord* plot);
    GLPlotRegion(const GLPlotRegion& other);
    ~GLPlotRegion() override;

    // Element and PlotRegionNotices.
    int elementKind() const override { return kind_; }
    bool isPlot() const override { return true; }
    int contextId() const override;

    // ---- size ----
    int plotWidth() const override { return storedWidth(); }
    int plotHeight() const override { return storedHeight(); }
    void setPlotSize(int width, int height, int baseline) override;
    // The default size for a view width and the worksheet window's usable height.
    static StoredSize defaultSize(int viewWidth, int usableHeight);
    // Sets the default size from the active view (the usable height: the view's height).
    void loadPicture() override;

    // ---- plot ----
    PlotRecord* plot() const { return plot_; }
    const DagWord* plotExpression() const { return expression_.expression(); }
    int dimension() const { return kind_ == KIND_GL_PLOT_2D ? 2 : 3; }
    // Takes a new plot record (in the region's area) and hands it to the window.
    void setPlotRecord(PlotRecord* plot);
    const std::array<std::int16_t, kSelectionCount>& selections() const { return selections_; }

    // ---- window ----
    void createChildWindow() override;
    PlotChildWindow* plotWindow() const { return plotWindow_; }
    // The caret on the region lets its window take the mouse on motion; leaving stops that.
    void caretArrived() override;
    void caretLeft(WalkControl& control) override;
    // WindowRegion's placing; then a region out of sight (in a collapsed section, or its window
    // below the view's height or above 0) lets its library resources go when memory is low.
    void repositionChildWindow(WalkControl& control) override;
    // The smart plot kinds (22, 23): a position counts as unselected when no plot part lies
    // under the pointer; never for the other kinds.
    bool isPositionUnselected(const ElementPosition& position) const override;
    static constexpr std::size_t kLowMemoryBytes = 5242880;

    // ---- off-screen rendering and copy ----
    // Renders frame `frame` of the plot onto the device at its pixel size, with the plot's fonts
    // at `resolution` dots per inch (-1: the screen's); no background call.  False when nothing
    // was rendered (no plot, or no context for the device).
    bool renderOffscreen(OutputDevice& device, int frame, int resolution) const;
    // Frame 0 at the plot window's size and screen resolution onto the clipboard as a bitmap;
    // false without a plot window (or a window of no size) or a plot.
    bool copyAsBitmap() override;

    // ---- records and exports ----
    void writeElement(WalkControl& control) override;
    // The plot record (with the options chosen for it) into the EPS file <folder of the
    // export's path><base name><NN>.eps through the export's plot device, then the macro
    // "kelvoplot" naming <base name><NN>.eps; a failed render shows "LaTeX Plot Error:" with
    // the plot engine's message and writes no macro (and leaves no file).
    void exportLatexElement(WalkControl& control) override;

private:
    int kind_;
    std::array<std::int16_t, kSelectionCount> selections_{};
    AreaPtr area_;
    PlotRecord* plot_ = nullptr;
    KAlgeb expression_;
    PlotChildWindow* plotWindow_ = nullptr;   // the child window, owned by WindowRegion
};

class GLPlotRegion2D : public GLPlotRegion {
public:
    explicit GLPlotRegion2D(AreaPtr area = nullptr, PlotRecord* plot = nullptr)
        : GLPlotRegion(KIND_GL_PLOT_2D, std::move(area), plot) {}
    Element* cloneElement() const override { return new GLPlotRegion2D(*this); }
};

class GLPlotRegion3D : public GLPlotRegion {
public:
    explicit GLPlotRegion3D(AreaPtr area = nullptr, PlotRecord* plot = nullptr)
        : GLPlotRegion(KIND_GL_PLOT_3D, std::move(area), plot) {}
    Element* cloneElement() const override { return new GLPlotRegion3D(*this); }
};

// The plot device driver of "inline" and "gl": a region of the dimension's class over the plot
// (taking over the plot's storage area), left in inlineLastPlot for the execution group.
std::int32_t glPlotRegionDriver(const char* device, const char* preplot, const char* postplot, const char* options,
                                void (*writer)(void*, int), int dimension, PlotRecord* plot, const char* output,
                                int screenHeight, int screenWidth);

// Registers the readers of "GLPLOT2D", "GLPLOT3D" and "INLPLOT" (the inline plot element's
// record, read back as a region; option values outside what the plot engine accepts keep the
// engine's, non-finite angles keep the defaults; a dimension other than 2 or 3 gives none).
void registerGLPlotRegionReaders();

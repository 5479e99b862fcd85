#pragma once
// GLPlotRegion: a worksheet element that shows one kernel plot in a child window drawn by the
// 3-D plot library (the GL plot window of the worksheet program), placed over the region's spot
// by WindowRegion.  GLPlotRegion2D (kind 20, record "GLPLOT2D", context 23510) and
// GLPlotRegion3D (kind 21, record "GLPLOT3D", context 23520) are the two classes.
//
// Fields after the window region's, in order: the option selections (style, symbol, line style,
// line width, colour, axes, scaling, and in 3-D grid style, shading, lighting, projection; read
// from the plot at construction, 0 without a plot), the storage area
// the plot record lives in (owned), the plot record (null: nothing to draw), the plot expression
// (a KAlgeb holding the record's source, which the region takes over: the record's own pointer
// is cleared, because it points into the reply's or the reader's storage, which goes after the
// statement or the next read), the window's notices and the menus part (GLPlotRegionMenus).
//
// The child window comes from the document's host (its PlotWindowMaker); without a host or a
// maker (tests, fuzz targets, tools) the region has no window and draws nothing.
//
// Records ("GLPLOT2D", "GLPLOT3D"): head; width, height, baseline (integers); a "{PLOTDATA"
// record of the plot, the expression and the dimension; tail.  A region not measured yet has
// no size and writes 0 0 0, which no measured region writes (its sides are at least the
// minimum): read back, those three values leave the region without a size, so that it gets the
// default one when first measured.  Any other read value outside the element's minimum ..
// kMaxStoredSize is brought inside it, so no size from a file reaches the renderer unchecked.
// A record whose plot data does not read, holds a structure that does not copy, or is of the
// other dimension gives no element: the writer gives the plot data the region's dimension, so
// one of the two is damaged, and which cannot be told.
//
// Default size (loadPicture, when a new region is first measured): 0.75 x the view's width, at
// most 400; height 0.75 x width; when the usable height is smaller, that height and width
// height / 0.75.  Each product and quotient truncated.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "document/elements/math/KAlgeb.h"
#include "document/elements/plot/GLPlotRegionMenus.h"
#include "document/elements/plot/PlotElements.h"
#include "document/elements/plot/PlotOptionMenus.h"
#include "document/elements/plot/PlotRegionNotices.h"
#include "document/tree/MenuBarId.h"
#include "document/elements/object/WindowRegion.h"
#include "platform/gui/Bitmap.h"
#include "platform/gui/base/geometry.h"
#include "plot/plot_types.h"
#include "tovu/storage.h"

class Menu;
class ToolBox;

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
    // What the option commands ask of the plot window: the plot's objects made again, the
    // lighting or the perspective changed, the library told the window's size again, an
    // animation command, a repaint.  A window without a plot library does nothing.
    virtual void recreateObjects() {}
    virtual void changeLighting() {}
    virtual void setPerspective() {}
    virtual void resizePlot() {}
    virtual void animationCommand(int command) { (void)command; }
    virtual void invalidatePlot() {}
    // The animation's state: playing, playing forward, running continuously.
    virtual bool animationPlaying() const { return false; }
    virtual bool animationForward() const { return true; }
    virtual bool animationContinuous() const { return false; }
};

class GLPlotRegion : public WindowRegion, public PlotElementSize, public PlotRegionNotices, public ElementContextMenu {
public:
    static constexpr int kMaxStoredSize = 32767;
    static constexpr int kDefaultMaxWidth = 400;

    // A storage area owned by the region (deleted with storage_delete).
    struct AreaDelete {
        void operator()(StorageArea* area) const { storage_delete(area); }
    };
    using AreaPtr = std::unique_ptr<StorageArea, AreaDelete>;
    static AreaPtr newArea(const char* name) { return AreaPtr(storage_new(0, name)); }

    // Takes the area and the plot record in it (both may be null) and the record's source; a
    // source that does not copy (it holds a node of a kind no copy takes) leaves the region
    // without a plot, the area freed.
    GLPlotRegion(int kind, AreaPtr area, PlotRecord* plot);
    GLPlotRegion(const GLPlotRegion& other);
    ~GLPlotRegion() override;

    // Element and PlotRegionNotices.
    int elementKind() const override { return kind_; }
    ElementTraits traits() const override { return {.flowsInline = true, .plot = true}; }
    ElementContextMenu* contextMenu() override { return this; }
    int menuResource() const override;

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
    int dimension() const { return kind_ == KIND_GL_PLOT_2D || kind_ == KIND_SMART_PLOT_2D ? 2 : 3; }
    // Takes a new plot record (in the region's area) and hands it to the window.
    void setPlotRecord(PlotRecord* plot);
    // The expression the plot record was built from (copied).
    void setPlotExpression(const DagWord* expression) { expression_.assign(expression); }
    // The option selections (menu item ids), by PlotOptionField; the first seven are the
    // options of both dimensions, the rest 3-D only.
    const std::array<std::int16_t, FIELD_COUNT>& selections() const { return selections_; }
    int selection(PlotOptionField field) const { return selections_[field]; }
    // Fills the selections from the plot record by the option tables (the colour is kept, 21025
    // when none was chosen); the 3-D region also keeps the two view angles as whole numbers and
    // whether "User Lighting" is chosen.
    virtual void readOptions();
    // The view angles kept by a 3-D region (first and second value of the plot's view).
    int firstAngle() const { return firstAngle_; }
    int secondAngle() const { return secondAngle_; }
    bool userLighting() const { return userLighting_; }

    // ---- option commands ----
    // The element command 30 (EditPlot) with a plot command id runs runRegionCommand when the
    // region has a plot (and counts as handled); other commands are the window region's.
    bool command(const EditCommand& command) override;
    // One plot command: an option group's item (nothing when it is the selection already),
    // the scaling toggle 23500, a shading or colour (each resetting the other), lighting,
    // projection, the typed view angles PlotAngles (first, second), an animation command; then the
    // plot's objects made again unless the command only repaints.  Always handled.
    virtual bool runRegionCommand(int id, int first = 0, int second = 0);
    // The first and second view values of the plot become the two angles.
    void setAngles(int first, int second);
    // Brings both view angles into -180..180 (a non-finite one becomes the plot engine's
    // default, 45) and stores them back in the plot and the region.
    void normalizeAngles();
    // The colour menu of the smart plot regions; nothing here.
    virtual void refreshColorMenu() {}

    // ---- menus, tool box and context bar fields (GLPlotRegionMenus.cpp) ----
    // What the region shows on the plot menus, the context bar's tool box and its fields.
    GLPlotRegionMenus& menus() { return menus_; }
    const GLPlotRegionMenus& menus() const { return menus_; }
    MenuBarId menuBarId() const { return plotMenuBar(dimension()); }
    // One group: in its pop-up of `menu` (or the sub-pop-up) only the selected id checked; in
    // the tool box every id of the group released and the selected one pressed (14075 as
    // 14040); the constrained scaling also presses the scaling toggle 23500.  The smart plot
    // regions check their whole-plot choices instead while no curve is selected.
    virtual void checkGroup(int selected, const PlotOptionGroup& group, Menu* menu, ToolBox* tools);
    // The context menu: without 22500, the groups checked as on the menu bar, the animation
    // pop-up as there, the same items taken out (GLPlotRegionMenus::removeUnofferedItems).
    void prepareMenu(Menu* menu, int value) override;
    // The plot window's notices: a turned view shows its angles, a 2-D click its
    // coordinates; while the region holds the caret (the menus and the tool box then are the
    // region's) the animation's state changes update the animation items, and a window first
    // drawing an animation sets the tool box's animation buttons to stopped, forward, single
    // cycle.
    void viewChanged() override;
    void plotCoordinates(double x, double y) override;
    void animationAvailable() override;
    void animationStateChanged() override { menus_.refreshAnimationIfShown(); }
    void directionChanged() override { menus_.refreshAnimationIfShown(); }
    void cycleChanged() override { menus_.refreshAnimationIfShown(); }

    // ---- window ----
    void createChildWindow() override;
    PlotChildWindow* plotWindow() const { return plotWindow_; }
    // The caret on the region: the plot context bar of its dimension (its animation bar for an
    // animation), the window taking the mouse on motion, the selections read from the plot and
    // its view angles brought into -180..180.
    void caretArrived() override;
    // WindowRegion's handling first; then the caret leaving stops the mouse capture, and after a
    // scroll a region out of sight (in a collapsed section, or its window below the view's
    // height or above 0) lets its library resources go when memory is low.
    void handleNotice(ElementNotice notice, WalkControl& control) override;
    // The smart plot kinds (22, 23): a position counts as unselected when no plot part lies
    // under the pointer; never for the other kinds.
    bool isPositionUnselected(const ElementPosition& position) const override;
    static constexpr std::size_t kLowMemoryBytes = 5242880;

    // ---- off-screen rendering and copy ----
    // Renders frame `frame` of the plot onto the device at its pixel size, with the plot's fonts
    // at `resolution` dots per inch (-1: the screen's); no background call.  False when nothing
    // was rendered (no plot, or no context for the device).
    bool renderOffscreen(OutputDevice& device, int frame, int resolution) const;
    // Frame `frame` at `width` x `height` pixels as a bitmap (empty when nothing was rendered).
    Bitmap renderBitmap(int width, int height, int frame, int resolution) const;
    // Frame 0 at the plot window's size and screen resolution onto the clipboard as a bitmap;
    // false without a plot window (or a window of no size) or a plot.
    bool copyAsBitmap() override;
    // On a printing view: frame 0 rendered at the plot printer resolution (75 in the print
    // preview), sized from the region's twips, antialiased (drawn larger and made smaller),
    // drawn scaled into the region's rectangle.
    // Elsewhere WindowRegion's placing of the child window.
    void draw(int x, int y, const ElementRect& clip, ExtentRecord& piece, int part) override;
    static constexpr int kPreviewDpi = 75;
    // A printed plot is drawn at this multiple of its resolution and made smaller (antialiased),
    // a smaller multiple where that would draw more than kPrintSamplePixels (a 4 x 3 inch plot
    // at the default 200 dots per inch takes 4.3 million pixels at 3 times; at 600 dots per
    // inch it is drawn at twice that).
    static constexpr int kPrintOversampling = 3;
    static constexpr double kPrintSamplePixels = 24e6;
    // The pixel size of a printed region: its size in twips / 1440 x the resolution, truncated.
    static Size printPixelSize(int widthTwips, int heightTwips, int resolution);
    // The number of frames of the plot (1 without a plot or for a still one).
    int frameCount() const;

    // ---- records and exports ----
    void handleTask(WalkTask task, WalkControl& control) override;
    void writeElement(WalkControl& control);
    // The plot record (with the options chosen for it) into the EPS file <folder of the
    // export's path><base name><NN>.eps through the export's plot device, then the macro
    // "kelvoplot" naming <base name><NN>.eps; a failed render shows "LaTeX Plot Error:" with
    // the plot engine's message and writes no macro (and leaves no file).
    void exportLatexElement(WalkControl& control);
    // Every frame at the plot window's size (the stored size without a window) as one image:
    // a palette pass of all frames, then the frames written, flagged as an animation's first
    // and last, so that an animation becomes one animated GIF file.
    void exportHtmlElement(WalkControl& control);

protected:
    // Stores a selection without touching the plot record.
    void setSelection(PlotOptionField field, int id) { selections_[field] = static_cast<std::int16_t>(id); }

private:
    void select(const PlotOptionGroup& group, int id);
    // Select, apply and check on the shown menus (with the dependent items after a style).
    void choose(const PlotOptionGroup& group, int id);
    void finishCommand(bool recreate);

    int kind_;
    std::array<std::int16_t, FIELD_COUNT> selections_{};
    int firstAngle_ = 0;
    int secondAngle_ = 0;
    bool userLighting_ = false;
    AreaPtr area_;
    PlotRecord* plot_ = nullptr;
    KAlgeb expression_;
    PlotChildWindow* plotWindow_ = nullptr;   // the child window, owned by WindowRegion
    GLPlotRegionMenus menus_{*this};
};

class GLPlotRegion2D : public GLPlotRegion {
public:
    explicit GLPlotRegion2D(AreaPtr area = nullptr, PlotRecord* plot = nullptr)
        : GLPlotRegion(KIND_GL_PLOT_2D, std::move(area), plot) {}
    Element* cloneElement() const override { return new GLPlotRegion2D(*this); }

protected:
    GLPlotRegion2D(int kind, AreaPtr area, PlotRecord* plot) : GLPlotRegion(kind, std::move(area), plot) {}
};

class GLPlotRegion3D : public GLPlotRegion {
public:
    explicit GLPlotRegion3D(AreaPtr area = nullptr, PlotRecord* plot = nullptr)
        : GLPlotRegion(KIND_GL_PLOT_3D, std::move(area), plot) {}
    Element* cloneElement() const override { return new GLPlotRegion3D(*this); }

protected:
    GLPlotRegion3D(int kind, AreaPtr area, PlotRecord* plot) : GLPlotRegion(kind, std::move(area), plot) {}
};

// The plot device driver of "inline" and "gl": a region of the dimension's class over the plot
// (taking over the plot's storage area), handed to the sink (a PlotElementSink; with none the
// region goes again).
std::int32_t glPlotRegionDriver(const char* device, const char* preplot, const char* postplot, const char* options,
                                void (*writer)(void*, int), int dimension, PlotRecord* plot, const char* output,
                                int screenHeight, int screenWidth, PlotSink* sink);

// Sets the size read from a region's record: 0 0 0 leaves the region without a size (see the
// records above); any other values as setPlotSize sets them.
void setRecordedPlotSize(GLPlotRegion& region, int width, int height, int baseline);

// Registers the readers of "GLPLOT2D", "GLPLOT3D" and "INLPLOT" (the inline plot element's
// record, read back as a region; option values outside what the plot engine accepts keep the
// engine's, non-finite angles keep the defaults; a dimension other than 2 or 3 gives none).
void registerGLPlotRegionReaders();

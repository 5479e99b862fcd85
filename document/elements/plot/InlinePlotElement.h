#pragma once
// InlinePlotElement: the worksheet element of kind 16 that shows a kernel plot drawn by the
// worksheet program itself inside an output paragraph: what the plot device "gdi" makes.  The
// plot is rendered once into recorded lists (AbstractPlot) and replayed on every paint: into the
// element's image picture on window views (which is then copied to the view), straight onto the
// view's device on print views (kinds 4 and 6), never into the picture there.
//
// An ObjectElement (a resizable picture inside a paragraph, handle size 5, minimum 10 x 10)
// holding its parts: the recorded plot with its device and the locator (canvas(): an
// InlinePlotCanvas, the AbstractPlot that records and replays), the animation's playback, the
// option items of the plot menus with the context menu (InlinePlotOptions), the image picture and the frames'
// pictures, and the size a group run again gives back (plotSize()).
//
// Sizes: the drawing area is the size the view shows (the stored size at the view's units per
// point and zoom) less twice the border plus 4 on each side; an area of 0 or less draws nothing.
// The picture is made at the window view's size, so the plot grows and shrinks with the text at
// every zoom; a print view is drawn at its own size and resolution.  The element origin is the
// element's place plus border + 2.
//
// States (redraw state byte 159 at creation: the rebuild bit 0x80 with 0x01..0x10):
//   rebuild requested --paint--> frames built, image drawn --resize--> image drawn again
//   any renderer error or exhausted storage during paint --> display failed (final): the two
//   lines "Insufficient memory" / "to display plot" on every later paint.
//
// Frames: one per frame of the plot (none for a plot without frames, which draws only its
// background).  A build records every frame; a 3-D animation keeps a picture per frame (the
// break key ends its build after the frame in hand, and playback then runs over the frames
// built), a 2-D one a picture for each frame with polygons; other frames are replayed.
// Playback (animations only; playback(): an InlinePlotPlayback): stopped at the first frame
// after every build --play--> playing (a timer shows the next frame every delay ms while the
// element is on screen; the timer is suspended while the element paints, resizes, copies or runs
// a command) --stop, or the end of a single cycle--> stopped at the frame shown.  Continuous
// cycles wrap at either end.
//
// "INLPLOT" record (between the record head and tail; integers and doubles as the writer writes
// them):
//
// | #     | value                                                        | type       |
// |-------|--------------------------------------------------------------|------------|
// | 1     | the plot's source DAG                                        | expression |
// | 2     | dimension (2 or 3)                                           | integer    |
// | 3-5   | width, height, baseline                                      | integers   |
// | 6-14  | style, symbol, line style, thickness, grid style, colour     | integers   |
// |       | scheme, lighting, axes, scaling options                      |            |
// | 15-17 | projection parameter r, first angle theta, second angle phi  | doubles    |
// | 18-27 | option menu ids: style, line style, symbol, thickness, grid  | integers   |
// |       | style, colour scheme, lighting, axes, projection, scaling    |            |
// | 28    | drawing-suppressed flag                                      | integer    |
// | 29-31 | current colour red, green, blue                              | integers   |
// | 32-34 | cached pen red, green, blue                                  | integers   |
// | 35-36 | pen style, pen width                                         | integers   |
// | 37-41 | rotation anchor x, y, summary flag, located point x, y       | integers   |
// | 42-47 | animation flag, per-frame-picture flag, state flags (without | integers   |
// |       | the playing bit 0x08), direction, frame delay, projection    |            |
//
// A worksheet read back turns the record into a GL plot region of the dimension's class: the
// reader of the tag (readRecord, registered by registerGLPlotRegionReaders) takes fields 1-17
// and skips the rest.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "document/elements/object/ObjectElement.h"
#include "document/elements/plot/InlinePlotCanvas.h"
#include "document/elements/plot/InlinePlotOptions.h"
#include "document/elements/plot/InlinePlotPlayback.h"
#include "document/elements/plot/PlotBitmapDevice.h"
#include "document/elements/plot/PlotElements.h"
#include "document/tree/ContextBar.h"
#include "document/tree/DocumentView.h"
#include "platform/gl3d/FontMapping.h"
#include "document/tree/MenuBarId.h"

class DocumentView;
class KWorksheetReader;

class InlinePlotElement : public ObjectElement {
public:
    static constexpr int kHandleSize = 5;
    static constexpr int kMinSize = 10;
    static constexpr std::uint8_t kInitialState = 159;
    static constexpr int kPlayingBit = 0x08;
    static constexpr int kContinuousBit = 0x01;
    static constexpr int kMinDelay = 55;
    static constexpr int kMaxDelay = 65535;

    // Takes the plot record and the storage area it lives in (plot->area); the record's source
    // DAG is copied and its pointer cleared.
    explicit InlinePlotElement(PlotRecord* plot);
    ~InlinePlotElement() override;

    // ---- Element ----
    Element* cloneElement() const override;
    int elementKind() const override { return KIND_INLINE_PLOT; }
    ElementTraits traits() const override { return {.flowsInline = true, .plot = true}; }
    // The context menu is the options part's (InlinePlotOptions).
    ElementContextMenu* contextMenu() override { return &options_; }
    void caretArrived() override;
    bool command(const EditCommand& command) override;
    void draw(int x, int y, const ElementRect& clip, ExtentRecord& piece, int part) override;
    void measure(ExtentRecord& out, bool& flows, bool& hasLineBreak) override;
    bool mouseEvent(ElementMouseAction action, const ElementMouseEvent& event) override;
    bool mouseDown(const ElementMouseEvent& event);
    bool mouseUp(const ElementMouseEvent& event);
    bool mouseDrag(const ElementMouseEvent& event);
    bool copyAsBitmap() override;
    void handleTask(WalkTask task, WalkControl& control) override;
    void writeElement(WalkControl& control);
    // The "INLPLOT" record read back: a GL plot region of its dimension (out; none for a
    // dimension other than 2 or 3 or a structure that does not read), its size set as the GL
    // regions' readers set theirs (0 0 0, written by an element not measured yet, leaves it
    // without one).  Option values outside what the plot engine accepts keep the engine's,
    // non-finite angles keep the defaults.
    static bool readRecord(KWorksheetReader& reader, Element*& out, Element* parent);
    void exportHtmlElement(WalkControl& control);
    // The plot as the next numbered EPS file beside the LaTeX file (through the export's plot
    // device) and \kelvoplot{<name>NN.eps} in the text; a failure shows "LaTeX Plot Error:"
    // with the device's message and writes no macro.
    void exportLatexElement(WalkControl& control);

    // ---- ObjectElement ----
    void setSize(const StoredSize& size) override;
    void loadPicture() override;

    // ---- parts ----
    // The recorded plot and the device it replays onto.
    InlinePlotCanvas& canvas() { return canvas_; }
    const InlinePlotCanvas& canvas() const { return canvas_; }
    // The stored size as the size a group run again gives back (setPlotSize: setSize).
    PlotElementSize& plotSize() { return size_; }
    int baseline() const { return storedExtra(); }

    // ---- plot ----
    int dimension() const { return canvas_.plotRecord() && canvas_.plotRecord()->dimension == 3 ? 3 : 2; }
    int frameCount() const { return canvas_.plotRecord() ? canvas_.plotRecord()->frameCount : 0; }
    bool isAnimation() const { return animation_; }
    ContextBar contextBar() const { return contextBar_; }
    // The animation's playback.
    InlinePlotPlayback& playback() { return playback_; }
    const InlinePlotPlayback& playback() const { return playback_; }
    bool summaryFlag() const { return summary_ != 0; }
    bool displayFailed() const { return displayFailed_; }
    // Builds the frames when a rebuild is requested and makes the image picture show the
    // current frame at the drawing area's size (the frames' pictures made again after a resize).
    void refresh();
    // The drawing area's size on the active view: the element's size as the view shows it (the
    // stored size at the view's units per point and zoom) less twice the border plus 4.
    int layoutWidth();
    int layoutHeight();
    // The image picture (null until the first paint on a window view).
    const PlotBitmapDevice* image() const { return image_.get(); }
    // The number of times the frames were built (for checks that a resize rebuilds nothing).
    int builds() const { return builds_; }
    // The default size for the view's height and the worksheet window's usable width.
    static int defaultSide(int viewHeight, int usableWidth);

    // ---- frames and playback ----
    // The frames built (a plot without frames has none; an interrupted 3-D build fewer than the
    // plot's frames) and the index of the one shown.
    int builtFrames() const { return builtFrames_; }
    int frames() const { return static_cast<int>(frames_.size()); }
    int currentIndex() const;
    bool hasFramePicture(int index) const;
    bool perFramePictures() const { return perFramePictures_; }
    // A command of the plot menus and tool boxes: 22500 rebuilds the plot, the animation ids
    // go to the playback's runAnimationCommand, the option items set their option through the
    // options part (InlinePlotOptions::choose) and request the rebuild (ids of no option group
    // change nothing).  The timer is suspended around the work.
    bool runPlotCommand(int id);
    // The angles typed in the 3-D plot bar: both stored, the view box shown at them (a
    // 3-D plot on a window or print view; false otherwise, with "Invalid view type! Aborting."
    // for views of other kinds).
    bool turnTo(int first, int second);
    // The next paint raises an error inside its guard (tests of the display-failed state).
    void failNextPaint() { failNextPaint_ = true; }

private:
    // What the canvas asks of the element: its window, document and picture, and the rebuild
    // when the font styles changed the fonts.
    class CanvasOwner : public InlinePlotCanvas::Owner {
    public:
        explicit CanvasOwner(InlinePlotElement& element) : element_(element) {}
        ElementWindow* plotWindow() override { return worksheetWindowOf(element_); }
        ElementDocument* plotDocument() override { return element_.document(); }
        std::uint32_t pictureBackground() const override {
            return element_.image_ ? element_.image_->backgroundRgb() : 0xFFFFFF;
        }
        void fontsChanged() override;

    private:
        InlinePlotElement& element_;
    };
    // The frames and the image as the playback moves through them.
    class PlaybackFrames : public InlinePlotPlayback::Frames {
    public:
        explicit PlaybackFrames(InlinePlotElement& element) : element_(element) {}
        ElementWindow* window() override { return worksheetWindowOf(element_); }
        bool onScreen() override;
        int dimension() const override { return element_.dimension(); }
        int currentIndex() const override { return element_.currentIndex(); }
        int builtFrames() const override { return element_.builtFrames_; }
        int frameCount() const override { return element_.frames(); }
        bool hasFramePicture(int index) const override { return element_.hasFramePicture(index); }
        bool perFramePictures() const override { return element_.perFramePictures_; }
        void setCurrent(int index) override;
        void stepTo(int index, bool playing) override;
        void showCurrent() override;
        void keepCurrent() override;
        void leaveBoxPreview() override { element_.leaveBoxPreview(); }
        void showStatus(const char* text) override { element_.canvas_.showStatus(text); }

    private:
        InlinePlotElement& element_;
    };
    // The size part: the element's stored size.
    class Size : public PlotElementSize {
    public:
        explicit Size(InlinePlotElement& element) : element_(element) {}
        int plotWidth() const override { return element_.storedWidth(); }
        int plotHeight() const override { return element_.storedHeight(); }
        void setPlotSize(int width, int height, int baseline) override {
            element_.setSize(StoredSize{width, height, baseline});
        }

    private:
        InlinePlotElement& element_;
    };

    InlinePlotElement(const InlinePlotElement& other, PlotRecord* plot);
    // Builds every frame: drawables in area 2, rendered into the records of each frame; 3-D
    // builds end after the frame in hand when the break key is pressed.
    void buildFrames();
    // Makes the pictures of the frames that keep one (3-D animations: every built frame; 2-D
    // animations: frames with polygons), with `status` ("Building ..." or "Resizing ...").
    void makeFramePictures(const char* format);
    // The image shows the frame: its picture, else its lists replayed over the background.
    void renderFrameImage(int index);
    void leaveBoxPreview();
    // The resize check: the drawing area on the window's view; a new size or scale becomes the
    // picture's (a print view is drawn at its own size when it paints).
    void resizeCheck();
    void paintSteps(int x, int y);
    // Replays frame `index` onto the picture (cleared first) at the frame's scaling.
    void replayInto(PlotBitmapDevice& device, int index);
    // The view box of frame `index`: its own bounds when the plot scales every frame
    // separately, else the union of all frames' bounds; then the scaling.
    void scaleFor(int index);
    void invalidate();
    void previewBox();

    CanvasOwner canvasOwner_{*this};
    InlinePlotCanvas canvas_{canvasOwner_};
    Size size_{*this};
    PlaybackFrames playbackFrames_{*this};
    InlinePlotPlayback playback_{playbackFrames_};
    std::vector<InlinePlotFrame> frames_;
    std::vector<std::unique_ptr<PlotBitmapDevice>> pictures_;
    int builtFrames_ = 0;
    double unionBounds_[4] = {0, 0, 0, 0};
    bool picturesCurrent_ = false;
    bool resizing_ = false;
    std::unique_ptr<PlotBitmapDevice> image_;
    std::unique_ptr<PlotBitmapDevice> background_;
    InlinePlotOptions options_{*this};
    int redrawMode_ = 0;
    ContextBar contextBar_ = k2DPlotContextBar;
    std::uint16_t summary_ = 0;
    bool animation_ = false;
    bool perFramePictures_ = false;
    bool displayFailed_ = false;
    bool invalidViewShown_ = false;
    bool failNextPaint_ = false;      // failNextPaint: the next paint raises an error
    bool sizeKnown_ = false;
    bool imageCurrent_ = false;
    bool tracking_ = false;
    int locatedX_ = 0, locatedY_ = 0;   // the 2-D locator's mouse point from the element's origin
    int builds_ = 0;
    std::uint32_t boxColour_ = 0;
};

// The plot device driver of "gdi": an inline plot element over the plot (taking over the plot's
// storage area), handed to the sink (a PlotElementSink; with none the element goes again).
std::int32_t inlinePlotDriver(const char* device, const char* preplot, const char* postplot, const char* options,
                              void (*writer)(void*, int), int dimension, PlotRecord* plot, const char* output,
                              int screenHeight, int screenWidth, PlotSink* sink);

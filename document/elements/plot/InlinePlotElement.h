#pragma once
// InlinePlotElement: the worksheet element of kind 16 that shows a kernel plot drawn by the
// worksheet program itself inside an output paragraph: what the plot device "gdi" makes.  The
// plot is rendered once into recorded lists (AbstractPlot) and replayed on every paint: into the
// element's image picture on window views (which is then copied to the view), straight onto the
// view's device on print views (kinds 4 and 6), never into the picture there.
//
// Bases: AbstractPlot (recording and replay), ObjectElement (a resizable picture inside a
// paragraph, handle size 5, minimum 10 x 10), PictureHolder (the picture read back pixel by
// pixel), PlotElementSize (the size a group run again gives back).
//
// Sizes: the drawing area is the stored size less twice the border plus 4 on each side; an area
// of 0 or less draws nothing.  The element origin is the element's place plus border + 2.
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
// Playback (animations only): stopped at the first frame after every build --play--> playing
// (a timer shows the next frame every delay ms while the element is on screen; the timer is
// suspended while the element paints, resizes, copies or runs a command) --stop, or the end of
// a single cycle--> stopped at the frame shown.  Continuous cycles wrap at either end.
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
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "document/elements/plot/AbstractPlot.h"
#include "document/elements/object/ObjectElement.h"
#include "document/elements/object/PictureHolder.h"
#include "document/elements/plot/PlotBitmapDevice.h"
#include "document/elements/plot/PlotElements.h"
#include "document/tree/DocumentView.h"
#include "platform/gl3d/FontMapping.h"
#include "document/tree/MenuBarId.h"

class DocumentView;
class KWorksheetReader;
class StyleSet;
class Timer;

class InlinePlotElement : public AbstractPlot, public ObjectElement, public PictureHolder, public PlotElementSize {
public:
    static constexpr int kHandleSize = 5;
    static constexpr int kMinSize = 10;
    static constexpr std::uint8_t kInitialState = 159;
    static constexpr int kContext2D = 23510;
    static constexpr int kContext3D = 23520;
    static constexpr int kMenuBar2D = kMenuBarPlot2D;
    static constexpr int kMenuBar3D = kMenuBarPlot3D;
    static constexpr int kPlayingBit = 0x08;
    static constexpr int kContinuousBit = 0x01;
    static constexpr int kMinDelay = 55;
    static constexpr int kMaxDelay = 65535;
    // The animation commands of the plot menus and tool boxes, and the pop-ups holding them.
    enum AnimationCommand : int {
        kPlayButton = 19510, kStopButton = 19520, kPlayItem = 19530, kNextItem = 19540,
        kForwardButton = 19550, kBackwardButton = 19560, kDirectionItem = 19570,
        kFasterItem = 19580, kSlowerItem = 19590,
        kSingleButton = 19600, kContinuousButton = 19610, kCycleItem = 19620,
    };
    static constexpr int kAnimationMenu2D = 13000;
    static constexpr int kAnimationMenu3D = 18500;
    static constexpr int kOptionCount = 10;

    // Takes the plot record and the storage area it lives in (plot->area); the record's source
    // DAG is copied and its pointer cleared.
    explicit InlinePlotElement(PlotRecord* plot);
    ~InlinePlotElement() override;

    // The program's colour-count test (null: never monochrome).
    static void setMonochromeTest(bool (*test)());

    // ---- Element ----
    Element* cloneElement() const override;
    int elementKind() const override { return KIND_INLINE_PLOT; }
    bool isPlot() const override { return true; }
    int contextId() const override { return dimension() == 3 ? kContext3D : kContext2D; }
    Menu* cachedContextMenu() const override;
    void setCachedContextMenu(Menu* menu) override;
    void caretArrived() override;
    // The element's context pop-up (23510 or 23520): the check marks of the stored option ids,
    // the animation texts, the animation entry disabled for a plot of one frame.
    void contextMenu(Menu* menu, int value) override;
    bool command(const EditCommand& command) override;
    void draw(int x, int y, const ElementRect& clip, ExtentRecord& piece, int part) override;
    void measure(ExtentRecord& out, bool& flows, bool& hasLineBreak) override;
    bool mouseDown(const ElementMouseEvent& event) override;
    bool mouseUp(const ElementMouseEvent& event) override;
    bool mouseDrag(const ElementMouseEvent& event) override;
    bool copyAsBitmap() override;
    void writeElement(WalkControl& control) override;
    // The "INLPLOT" record read back: a GL plot region of its dimension (out; none for a
    // dimension other than 2 or 3 or a structure that does not read).  Option values outside
    // what the plot engine accepts keep the engine's, non-finite angles keep the defaults.
    static bool readRecord(KWorksheetReader& reader, Element*& out, Element* parent);
    void exportHtmlElement(WalkControl& control) override;
    // The plot as the next numbered EPS file beside the LaTeX file (through the export's plot
    // device) and \kelvoplot{<name>NN.eps} in the text; a failure shows "LaTeX Plot Error:"
    // with the device's message and writes no macro.
    void exportLatexElement(WalkControl& control) override;

    // ---- ObjectElement ----
    void setSize(const StoredSize& size) override;
    void loadPicture() override;

    // ---- PlotElementSize ----
    int plotWidth() const override { return storedWidth(); }
    int plotHeight() const override { return storedHeight(); }
    void setPlotSize(int width, int height, int baseline) override;
    int baseline() const { return storedExtra(); }

    // ---- PictureSource: the image picture ----
    void getSize(PictureSize& out) const override;
    void pixelColor(PictureColor& out, std::int32_t x, std::int32_t y) override;
    bool getBitmap(Bitmap& out) override;

    // ---- plot ----
    int dimension() const { return plot_ && plot_->dimension == 3 ? 3 : 2; }
    int frameCount() const { return plot_ ? plot_->frameCount : 0; }
    bool isAnimation() const { return animation_; }
    bool hasTimer() const { return timer_ != nullptr; }
    int contextBar() const { return contextBar_; }
    // The animation's state flags (0x08 playing); playback sets them.
    int animationFlags() const { return animationFlags_; }
    void setAnimationFlags(int flags) { animationFlags_ = flags; }
    bool summaryFlag() const { return summary_ != 0; }
    bool displayFailed() const { return displayFailed_; }
    // Builds the frames when a rebuild is requested and makes the image picture show the
    // current frame at the drawing area's size (the frames' pictures made again after a resize).
    void refresh();
    // The layout size for a stored size: less twice the border plus 4.
    int layoutWidth() const;
    int layoutHeight() const;
    // The image picture (null until the first paint on a window view).
    const PlotBitmapDevice* image() const { return image_.get(); }
    // The number of times the frames were built (for checks that a resize rebuilds nothing).
    int builds() const { return builds_; }
    // The default size for the view's height and the worksheet window's usable width.
    static int defaultSide(int viewHeight, int usableWidth);
    // The located point of a 2-D plot in the plot's coordinates, as "[x, y]" with four
    // significant digits, for a pixel of the drawing area; shown in the coordinate field and,
    // with `copy`, put on the clipboard; "Locate: cannot invert axes scaling." when the plot's
    // view range overflows the number range (no coordinates to give back).  False (nothing
    // shown) without a plot or area.
    bool locatePoint(int px, int py, bool copy);
    const std::string& locatorText() const { return locatorText_; }
    // The plot fonts: each a character style of the document's style set (made once, from the
    // event loop after the element first met its document: never inside layout or paint) with
    // the face, bold and italic the plot font maps to, its size held to 1 .. 4096 points and the
    // automatic text colour; the styles of the plot's fonts in order, then those of the default
    // text font (helvetica, 8 points) and the title font (times, 14 points).  -1 where the set's
    // defaults are the font.  Until they are made the fonts are the mapped faces alone; when the
    // styles give other fonts the frames are built again.
    void makeFontStyles();
    const std::vector<std::int16_t>& plotFontStyles() const { return fontStyles_; }
    const std::vector<gl3d::FontDescription>& plotFonts() const { return plotFonts_; }
    // The font and style texts are drawn and measured in now.
    const gl3d::FontDescription& textFont() const { return textFont_; }
    int textStyle() const { return textStyle_; }
    static constexpr int kMinPoints = 1;
    static constexpr int kMaxPoints = 4096;
    // The mouse point relative to the element's origin, for 2-D plots (the locator's point).
    int locatedX() const { return locatedX_; }
    int locatedY() const { return locatedY_; }

    // ---- frames and playback ----
    // The frames built (a plot without frames has none; an interrupted 3-D build fewer than the
    // plot's frames) and the index of the one shown.
    int builtFrames() const { return builtFrames_; }
    int frames() const { return static_cast<int>(frames_.size()); }
    int currentIndex() const;
    bool hasFramePicture(int index) const;
    bool isPlaying() const { return (animationFlags_ & kPlayingBit) != 0; }
    bool isContinuous() const { return (animationFlags_ & kContinuousBit) != 0; }
    int direction() const { return direction_; }   // 0 forward, 1 backward
    int delay() const { return delay_; }
    void setDelay(int ms);
    bool timerRunning() const;
    bool timerSuspended() const { return timerSuspended_; }
    bool perFramePictures() const { return perFramePictures_; }
    // Moves one frame in the current direction ("No more frames." at the end: false).
    bool stepFrame();
    // Makes the image show the current frame, puts it on the view and counts the frame rate.
    void showFrame();
    // stepFrame and showFrame (Next).
    void nextFrame();
    void play();
    void stop();
    // The timer's work: the next frame of the playback.
    void timerTick();
    void animateFaster();
    void animateSlower();
    // The animation commands 19510-19620; false for other ids.
    bool runAnimationCommand(int id);
    // A command of the plot menus and tool boxes: 22500 rebuilds the plot, the animation ids
    // go to runAnimationCommand, the option items set their option (ids of no option group
    // change nothing).  The timer is suspended around the work.
    bool runPlotCommand(int id);
    static constexpr int kScalingToggle = 23500;
    // The angles typed in the 3-D plot bar: both stored, the view box shown at them (a
    // 3-D plot on a window or print view; false otherwise, with "Invalid view type! Aborting."
    // for views of other kinds).
    bool turnTo(int first, int second);
    // The plot menus and tool box show the plot's options (check marks, pressed buttons, the
    // stored ids; a 3-D plot's angle fields first); run when the caret arrives.
    void showOptionMenus();
    // The stored id of each option group (the record's fields 18-27).
    const std::array<std::int16_t, kOptionCount>& optionIds() const { return optionIds_; }
    // The animation pop-up of the current menu bar shows the state; disabled for one frame.
    void showAnimationMenu();
    void suspendTimer();
    void resumeTimer();
    // The frame-rate clock (seconds; std::time unless a test sets one) and the program's build
    // settings: whether 3-D plots are drawn off-screen only, and its counter of builds in hand.
    static void setClock(std::time_t (*clock)());
    static void setBuildHooks(bool (*drawOffscreen)(), int* nestedBuilds);

    // The plot option summary's bits (0x08: every frame gives a projection).
    static int optionSummary(const PlotRecord* plot);
    // Raised inside the next paint's guard (tests of the display-failed state).
    static bool forceRendererError;

    // Brings both orientation angles into -180..180 (a non-finite angle becomes 45) and shows
    // them, rounded, in the angle fields.
    void showOrientation() override;

protected:
    void setupPlotFonts() override;
    StyleSet* styleSet();
    std::int16_t fontStyleAt(std::size_t index) const;
    void selectTextFont(int font) override;
    void selectTitleFont(int font) override;
    void showStatus(const char* text) override;
    bool vectorSymbols() const override { return viewKind_ == DocumentView::VIEW_PRINT || viewKind_ == DocumentView::VIEW_HOLDER; }
    void setDrawColor(std::uint32_t style, int width, bool fill, bool contrast) override;
    void deviceLine(gl3d::PixelPoint a, gl3d::PixelPoint b) override;
    void devicePolyline(const std::vector<gl3d::PixelPoint>& points) override;
    void devicePolygon(const std::vector<gl3d::PixelPoint>& points) override;
    void devicePixel(gl3d::PixelPoint p, std::uint32_t rgb) override;
    void deviceTextPart(gl3d::PixelPoint p, const char* text, std::size_t start, std::size_t count) override;
    double deviceTextWidth(const char* text, std::size_t start, std::size_t count) override;
    double deviceTextHeight() override;

private:
    InlinePlotElement(const InlinePlotElement& other, PlotRecord* plot);
    // Builds every frame: drawables in area 2, rendered into the records of each frame; 3-D
    // builds end after the frame in hand when the break key is pressed.
    void buildFrames();
    // Makes the pictures of the frames that keep one (3-D animations: every built frame; 2-D
    // animations: frames with polygons), with `status` ("Building ..." or "Resizing ...").
    void makeFramePictures(const char* format);
    // The image shows the frame: its picture, else its lists replayed over the background.
    void renderFrameImage(int index);
    void useFrameScaling(int index);
    bool elementVisible();
    void stopAtEnd();
    // The delay less (-1) or more (1) a fifth of it, held to 55..65535 ms.
    void changeSpeed(int sign);
    // An option item: the plot record's option, the check marks and buttons moved, the id
    // stored, the rebuild requested (nothing when the id is the one stored).
    void setPlotOption(int id);
    void leaveBoxPreview();
    // The animation pop-up's item and help texts, and the tool box's buttons of a toggle.
    struct AnimationText {
        int id;
        const char* text;
        const char* help;
    };
    using AnimationTexts = std::array<AnimationText, 3>;
    // The animation pop-up's texts of playback, direction and cycle mode for the state in hand.
    AnimationTexts animationTexts() const;
    void showToggle(int item, const char* text, const char* help, int pressed, int released);
    void showPlayState(bool playing);
    void showDirection(int direction);
    void showCycle(bool continuous);
    int lastFrameWithPicture() const;
    // The resize check: the layout size from the stored size; a new one becomes the drawing area.
    void resizeCheck();
    void paintSteps(int x, int y);
    void drawFailed(int x, int y);
    // Replays the current frame onto a picture (cleared first).
    void renderImage(PlotBitmapDevice& device);
    // Replays frame `index` onto the picture (cleared first) at the frame's scaling.
    void replayInto(PlotBitmapDevice& device, int index);
    // The view box of frame `index`: its own bounds when the plot scales every frame
    // separately, else the union of all frames' bounds; then the scaling.
    void scaleFor(int index);
    void invalidate();
    void previewBox();
    // A pixel of the drawing area on the view, and the colour the pen uses.
    ElementPoint viewPoint(gl3d::PixelPoint p) const;
    std::vector<ElementPoint> viewPoints(const std::vector<gl3d::PixelPoint>& points) const;
    std::uint32_t penRgb() const;

    std::vector<InlinePlotFrame> frames_;
    std::vector<std::unique_ptr<PlotBitmapDevice>> pictures_;
    int builtFrames_ = 0;
    double unionBounds_[4] = {0, 0, 0, 0};
    bool picturesCurrent_ = false;
    bool resizing_ = false;
    bool timerSuspended_ = true;
    int frameRateCount_ = 0;
    std::time_t frameRateStart_ = 0;
    std::unique_ptr<PlotBitmapDevice> image_;
    std::unique_ptr<PlotBitmapDevice> background_;
    std::unique_ptr<Timer> timer_;
    std::array<std::int16_t, kOptionCount> optionIds_{};
    int redrawMode_ = 0;
    int viewKind_ = DocumentView::VIEW_WORKSHEET;
    DocumentView* view_ = nullptr;      // the view of the paint in hand
    OutputDevice* target_ = nullptr;    // the picture drawn into, or null: the view
    int originX_ = 0, originY_ = 0;     // the drawing area's place on the view
    int contextBar_ = 1;
    std::uint16_t summary_ = 0;
    bool animation_ = false;
    bool perFramePictures_ = false;
    int animationFlags_ = 0;
    int direction_ = 0;
    int delay_ = 0;
    bool suppressed_ = false;
    bool displayFailed_ = false;
    bool invalidViewShown_ = false;
    bool sizeKnown_ = false;
    bool imageCurrent_ = false;
    bool tracking_ = false;
    std::uint8_t colour_[3] = {0, 0, 0};   // the last style word's colour
    std::uint8_t pen_[3] = {0, 0, 0};      // the colour the pen really uses
    int penStyle_ = 1;
    int penWidth_ = 0;
    bool penFill_ = false;
    bool havePen_ = false;
    int locatedX_ = 0, locatedY_ = 0;
    int builds_ = 0;
    std::uint32_t boxColour_ = 0;
    bool fontsMade_ = false;
    std::vector<gl3d::FontDescription> plotFonts_;
    std::vector<std::int16_t> fontStyles_;
    int textStyle_ = -1;
    std::unique_ptr<Timer> fontTimer_;
    gl3d::FontDescription defaultTextFont_, titleFont_, textFont_;
    std::string locatorText_;
};

// The plot device driver of "gdi": an inline plot element over the plot (taking over the plot's
// storage area), handed to the sink (a PlotElementSink; with none the element goes again).
std::int32_t inlinePlotDriver(const char* device, const char* preplot, const char* postplot, const char* options,
                              void (*writer)(void*, int), int dimension, PlotRecord* plot, const char* output,
                              int screenHeight, int screenWidth, PlotSink* sink);

#pragma once
// AbstractPlot: the drawing half of a plot the worksheet program draws itself.  The plot engine
// renders a plot record through PlotOutputCallbacks (callbacks(): a FrameRecorder), so that
// everything the renderer produces is kept as the recorded frame of the frame in hand
// (InlinePlotFrame::recorded, plot/recorded_frame.h) and replayed onto a device as often as
// needed (repaint, resize, copy, export) without running the renderer again (the replay: a
// PlotReplay).  It also owns the 2-D view scaling (the one of the 3-D plot library:
// gl3d::Mapping) and the turning of 3-D plots by mouse and keys (a PlotTurning).
//
// Storage areas (areas_[i]):
//
// | i | holds                                             | freed                         |
// |---|---------------------------------------------------|-------------------------------|
// | 0 | working area (the renderer's callbacks area)     | with the plot                 |
// | 2 | renderer scratch: the drawables of a frame        | at the end of every build     |
// | 5 | colours                                           | with the plot                 |
//
// Areas 1, 3 and 6 are freed with the records (freeRecords) and hold nothing else; 4 is not used.
//
// The source DAG of the plot is kept as a deep copy in an area of its own ("abstplot-dag").
//
// Style word of every primitive (32 bits, ColourWord): bits 0-23 the colour (red 16-23, green 8-15, blue
// 0-7); bits 25-27 the dash kind (2, 3, 4 the three dash patterns, anything else solid); bits
// 28-31 the width in pixels of lines and polygons, or the symbol kind of points.
//
// Replay: every coordinate is mapped to pixels of the drawing area (x right, y down) and
// clipped in doubles before it becomes an integer, so no vertex far outside can wrap around; a
// drawing area of 0 or less in either direction draws nothing and turns nothing.  Pixels reach
// the concrete class through its device primitives (setDrawColor, deviceLine, ...: the
// PlotReplayDevice it overrides, handed to the replay alone), whose coordinates are relative to
// the drawing area.
//
// Angles of 3-D plots are doubles (degrees, -180..180), never rounded while turning: a slow drag
// of less than a degree per motion still turns the plot.

#include <cstdint>
#include <vector>

#include "document/elements/plot/PlotReplay.h"
#include "document/elements/plot/PlotTurning.h"
#include "platform/gl3d/Mapping.h"
#include "platform/gl3d/Replay.h"
#include "plot/recorded_frame.h"
#include "plot/render/drawables.h"
#include "tovu/storage.h"

// One frame of a plot: the frame node of the plot record it shows and what the renderer drew
// for it.
struct InlinePlotFrame {
    PlotFrame* node = nullptr;
    RecordedFrame recorded;
    bool hasPolygons = false;
    double bounds[4] = {0, 0, 0, 0};   // xmin, ymin, xmax, ymax the frame's view set-up reported
    void clearLists() { recorded.clear(); }
};

class AbstractPlot : private PlotReplayDevice {
public:
    enum Area : int { AREA_WORK = 0, AREA_IMAGE = 1, AREA_SCENE = 2, AREA_AXES = 3, AREA_COLOUR = 5, AREA_PRINT = 6 };
    enum State : std::uint8_t {
        STATE_REBUILD = 0x80,
        STATE_BOX_PREVIEW = 0x40,
        STATE_ROTATING = 0x20,
    };
    static constexpr int kAreaCount = 7;

    AbstractPlot();
    virtual ~AbstractPlot();
    AbstractPlot(const AbstractPlot&) = delete;
    AbstractPlot& operator=(const AbstractPlot&) = delete;

    PlotOutputCallbacks* callbacks() { return &recorder_; }
    StorageArea* area(int index) { return &areas_[index]; }

    // ---- the source DAG ----
    // Frees the held copy and, when given a DAG, copies it deeply into the DAG area (inside a
    // temporary current area "tmp").  True when a copy is held.
    bool setSourceDag(const DagWord* dag);
    void releaseSourceDag();
    const DagWord* sourceDag() const { return sourceDag_; }

    // ---- recording (what the renderer's callbacks do) ----
    // Each appends to the current frame's record (nothing without one); a line while printing
    // is drawn at once and not kept.
    void recordPoint(double x, double y, std::uint32_t style);
    void recordLine(double x1, double y1, double x2, double y2, std::uint32_t style);
    void recordPolygon(int count, const double* xs, const double* ys, std::uint32_t style);
    // An empty string records nothing and answers 0.
    int recordText(double x, double y, const char* text, int align, std::int32_t value, int font);
    void recordAxisLine(double x1, double y1, double x2, double y2, std::uint32_t style);
    void recordAxisText(double x, double y, const char* text, int align, std::int32_t value, int font);
    void setPlotBounds(double xmin, double ymin, double xmax, double ymax);
    // 1 when the break key is down or was pressed (the interrupt flag is then set), else 0.
    virtual int interruptRequested();

    // ---- scaling ----
    // The 2-D view scaling of the view box onto the drawing area (constrained by the current
    // frame's scaling option, else the plot's).
    virtual void computeScaling();
    const gl3d::Mapping& mapping() const { return map_; }
    void setDrawingArea(int width, int height);
    int areaWidth() const { return map_.width; }
    int areaHeight() const { return map_.height; }
    // The pixel of a plot point (x right, y down from the area's top).
    double pixelX(double x) const { return map_.pixelX(map_.u(x)); }
    double pixelY(double y) const { return map_.pixelY(map_.v(y)); }

    // ---- replay of a recorded frame onto the device primitives (PlotReplay.h) ----
    PlotReplay& replay() { return replay_; }
    // The box of a text in plot coordinates by the replay's placement rules (what the
    // renderer measures with).
    void measureText(double x, double y, const char* text, int align, int font, double* x0, double* y0, double* x1,
                     double* y1);

    // ---- 3-D turning ----
    // The turning by mouse and keys (PlotTurning.h).
    PlotTurning& turning() { return turning_; }
    // The plot's orientation (made in the plot's area with the engine's defaults when missing);
    // null without a plot.
    PlotOrientation* orientation();

    // ---- state ----
    PlotRecord* plotRecord() const { return plot_; }
    InlinePlotFrame* currentFrame() const { return current_; }
    std::uint8_t state() const { return state_; }
    void setStateBits(std::uint8_t bits) { state_ |= bits; }
    void clearStateBits(std::uint8_t bits) { state_ = static_cast<std::uint8_t>(state_ & ~bits); }
    bool interrupted() const { return interrupted_; }
    bool isPrinting() const { return printing_; }
    bool monochrome() const { return monochrome_; }
    double viewBox(int i) const { return viewBox_[i]; }
    // Immediate-draw flags: a primitive is drawn at once as it is recorded.
    bool immediatePolygons = false, immediateLines = false, immediatePoints = false, immediateTexts = false;

    // Switches the printing state (a point symbol drawn as vectors records nothing).
    void setPrinting(bool on) { printing_ = on; }
    // The plot record drawn, the frame recorded into and replayed, and the state bits as a whole.
    void setPlotRecord(PlotRecord* plot) { plot_ = plot; }
    void setCurrentFrame(InlinePlotFrame* frame) { current_ = frame; }
    void setState(std::uint8_t state) { state_ = state; }
    // Colours drawn black.
    void setMonochrome(bool on) { monochrome_ = on; }
    void clearInterrupted() { interrupted_ = false; }
    // While set, the extent the renderer reports is ignored and the view box set by the caller
    // (a frame's own bounds) is scaled instead.
    void setKeepViewBox(bool on) { keepViewBox_ = on; }

    // Shows the orientation the turning changed (the concrete class: in its angle fields).
    virtual void showOrientation() {}

    // Frees areas 1, 3 and 6 and clears the current frame's lists.
    void freeRecords();

protected:
    // ---- what the concrete class supplies ----
    // The device primitives (PlotReplayDevice, PlotReplay.h), reached by the replay only.
    // The fonts of the plot are made (the first scaling makes them).
    virtual void setupPlotFonts() {}

    PlotRecord* plot_ = nullptr;
    InlinePlotFrame* current_ = nullptr;
    std::uint8_t state_ = 0;
    bool monochrome_ = false;
    bool printing_ = false;
    bool interrupted_ = false;
    bool keepViewBox_ = false;

private:
    // The renderer's output side: records into the current frame, measures through the plot.
    class Recorder : public FrameRecorder {
    public:
        explicit Recorder(AbstractPlot& plot) : plot_(plot) {}
        // The hidden-surface sweep asks after nearly every event, some 76,000 times for a 50 x 50
        // surface, and one asking through the break-key hook cost about 67 instructions, 4 % of
        // the picture.  The hook is asked on every kQuestionsPerAsking-th question only: the
        // sweep handles an event in about 0.2 us, so a press is still seen within some 15 us.
        static int askInterrupt(PlotOutputCallbacks* cb) {
            auto* r = static_cast<Recorder*>(cb);
            if (--r->questionsLeft_ > 0) return 0;
            r->questionsLeft_ = kQuestionsPerAsking;
            return r->plot_.interruptRequested();
        }

    protected:
        RecordedFrame* target() override;
        void measureText(double x, double y, const char* text, int align, int font, double* x0, double* y0,
                         double* x1, double* y1) override {
            plot_.measureText(x, y, text, align, font, x0, y0, x1, y1);
        }
        void viewSet(double xmin, double xmax, double ymin, double ymax) override;
        void primitiveRecorded(Kind kind) override;
        void unrecordedLine(double x1, double y1, double x2, double y2, ColourWord style) override;

    private:
        static constexpr int kQuestionsPerAsking = 64;
        AbstractPlot& plot_;
        int questionsLeft_ = 1;   // questions until the hook is asked; the first is asked
    };

    Recorder recorder_{*this};
    StorageArea dagArea_{};
    const DagWord* sourceDag_ = nullptr;
    StorageArea areas_[kAreaCount]{};
    double viewBox_[4] = {0, 0, 0, 0};   // xmin, ymin, xmax, ymax
    gl3d::Mapping map_;
    PlotTurning turning_{*this};
    PlotReplay replay_{*this, *this};
};

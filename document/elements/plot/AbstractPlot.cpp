// Recording of plot primitives, the 2-D view scaling and 3-D turning (AbstractPlot.h); the
// replay is PlotReplay's.
#include "document/elements/plot/AbstractPlot.h"

#include <cmath>
#include <cstring>

#include "platform/os/sysprobe.h"
#include "plot/plot_hidden_surface.h"
#include "tovu/parse_driver.h"

using gl3d::PixelPoint;

namespace {

// Degrees, used for both theta and phi of an orientation made here.
constexpr double kDefaultAngle = 45;

}  // namespace

AbstractPlot::AbstractPlot() {
    storage_init(&areas_[AREA_WORK], 1, "abstplot-dag");
    for (int i = 1; i < kAreaCount; ++i) storage_init(&areas_[i], 0, "abstplot");
    storage_init(&dagArea_, 0, "abstplot-dag");
    recorder_.storage = &areas_[AREA_WORK];
    // Hooks without effect, so that a call through these pointers finds a function.
    recorder_.hookA = [](PlotOutputCallbacks*) {};
    recorder_.hookB = [](PlotOutputCallbacks*) { return 0; };
    // Static, as the callback is a plain function pointer; it casts the callbacks pointer back to
    // the Recorder. With the counter starting at 1 and reset to 64, questions 1, 65, 129 and so on
    // reach interruptRequested.
    recorder_.interruptTest = Recorder::askInterrupt;
}

RecordedFrame* AbstractPlot::Recorder::target() {
    // While printing, lines go straight to the device.
    return plot_.current_ && !plot_.printing_ ? &plot_.current_->recorded : nullptr;
}

void AbstractPlot::Recorder::viewSet(double xmin, double xmax, double ymin, double ymax) {
    // The argument order changes here: the renderer reports both x limits and then both y limits,
    // while setPlotBounds takes the lower corner and then the upper one.
    if (!plot_.keepViewBox_) plot_.setPlotBounds(xmin, ymin, xmax, ymax);
    plot_.computeScaling();
}

void AbstractPlot::Recorder::unrecordedLine(double x1, double y1, double x2, double y2, ColourWord style) {
    // A line that is not recorded is drawn only while printing; otherwise it is dropped.
    if (!plot_.printing_) return;
    PlotClip clip{0, 0, static_cast<double>(plot_.map_.width), static_cast<double>(plot_.map_.height)};
    plot_.replay_.drawLine(RecordedLine{x1, y1, x2, y2, style}, clip);
}

// Must run after the primitive was appended to the current frame: it dereferences current_ and
// takes the newest entry with back(). Each kind is drawn at once only if its immediate flag is
// set, clipped to the whole drawing area in pixels.
void AbstractPlot::Recorder::primitiveRecorded(Kind kind) {
    RecordedFrame& f = plot_.current_->recorded;
    if (kind == Kind::Shape) plot_.current_->hasPolygons = true;
    PlotClip clip{0, 0, static_cast<double>(plot_.map_.width), static_cast<double>(plot_.map_.height)};
    switch (kind) {
    case Kind::Dot:
        if (plot_.immediatePoints) plot_.replay_.drawPoint(f.dots.back(), clip);
        break;
    case Kind::Line:
        if (plot_.immediateLines) plot_.replay_.drawLine(f.lines.back(), clip);
        break;
    case Kind::Shape:
        if (plot_.immediatePolygons) {
            // The shape holds only its count and style directly; its coordinates are looked up
            // through the frame.
            const RecordedShape& p = f.shapes.back();
            plot_.replay_.drawPolygon(p.count, f.xs(p), f.ys(p), p.style, clip);
        }
        break;
    case Kind::Label:
        if (plot_.immediateTexts) plot_.replay_.drawText(f.labels.back(), clip);
        break;
    // Axis lines and labels are kept for the replay and have no immediate flag.
    case Kind::AxisLine:
    case Kind::AxisLabel: break;
    }
}

AbstractPlot::~AbstractPlot() {
    for (int i : {AREA_WORK, AREA_IMAGE, AREA_COLOUR, AREA_AXES, AREA_PRINT, AREA_SCENE}) storage_free(&areas_[i]);
    // The area of the plot record last set is deleted with this object, and with it an orientation
    // made by orientation(). setPlotRecord frees nothing of a record it replaces.
    if (plot_ && plot_->area) storage_delete(plot_->area);
    storage_free(&dagArea_);
}

// The old copy goes first, so after a false answer no DAG is held. For the same reason the
// argument must not point into the copy held now.
bool AbstractPlot::setSourceDag(const DagWord* dag) {
    releaseSourceDag();
    if (!dag) return false;
    StorageArea tmp;
    storage_init(&tmp, 0, "tmp");
    // Makes tmp the current area during the copy, so what is allocated there goes with it; the
    // copy itself is allocated from dagArea_.
    storage_push_area(&tmp);
    Dag copy = nullptr;
    try {
        copy = dag_copy_deep(dag, dag_alloc, &dagArea_);
    } catch (...) {
        // The area must be popped on this path too, or the current area would be a local that no
        // longer exists.
        storage_pop_area();
        storage_free(&tmp);
        throw;
    }
    storage_pop_area();
    storage_free(&tmp);
    // The copier can answer -1 as well as null; both become null, so sourceDag_ is either a usable
    // copy or null.
    if (copy == reinterpret_cast<Dag>(-1)) copy = nullptr;
    sourceDag_ = copy;
    return copy != nullptr;
}

// The copy lies wholly in dagArea_, so freeing the area frees it; the pointer is cleared so that
// sourceDag() doesn't return freed memory.
void AbstractPlot::releaseSourceDag() {
    storage_free(&dagArea_);
    sourceDag_ = nullptr;
}

// Other frames keep their lists: only the current one is cleared.
void AbstractPlot::freeRecords() {
    for (int i : {AREA_IMAGE, AREA_AXES, AREA_PRINT}) storage_free(&areas_[i]);
    if (current_) current_->clearLists();
}

// ---- recording ----------------------------------------------------------------------------------

void AbstractPlot::recordPoint(double x, double y, std::uint32_t style) { recorder_.point(&recorder_, x, y, style); }

// Calls through the recorder's function pointer, the same path the renderer takes, so target() and
// the immediate flags apply here too.
void AbstractPlot::recordLine(double x1, double y1, double x2, double y2, std::uint32_t style) {
    recorder_.line(&recorder_, x1, y1, x2, y2, style);
}

void AbstractPlot::recordPolygon(int count, const double* xs, const double* ys, std::uint32_t style) {
    recorder_.polygon(&recorder_, count, xs, ys, style);
}

int AbstractPlot::recordText(double x, double y, const char* text, int align, std::int32_t value, int font) {
    // Tested here because the callback's outcome isn't looked at: 1 means the text was handed to
    // the recorder.
    if (!current_ || !text || !*text) return 0;
    recorder_.text(&recorder_, x, y, text, align, static_cast<ColourWord>(value), font);
    return 1;
}

void AbstractPlot::recordAxisLine(double x1, double y1, double x2, double y2, std::uint32_t style) {
    recorder_.overlayLine(&recorder_, x1, y1, x2, y2, style);
}

void AbstractPlot::recordAxisText(double x, double y, const char* text, int align, std::int32_t value, int font) {
    recorder_.overlayText(&recorder_, x, y, text, align, static_cast<ColourWord>(value), font);
}

void AbstractPlot::setPlotBounds(double xmin, double ymin, double xmax, double ymax) {
    viewBox_[0] = xmin;
    viewBox_[1] = ymin;
    viewBox_[2] = xmax;
    viewBox_[3] = ymax;
}

int AbstractPlot::interruptRequested() {
    if (sys_break_pressed()) {
        // Stays set until clearInterrupted, so a press can still be seen after the renderer has
        // stopped.
        interrupted_ = true;
        return 1;
    }
    return 0;
}

// ---- scaling ------------------------------------------------------------------------------------

void AbstractPlot::setDrawingArea(int width, int height) {
    map_.width = width;
    map_.height = height;
}

void AbstractPlot::computeScaling() {
    setupPlotFonts();
    const PlotFrame* node = current_ ? current_->node : nullptr;
    // compute takes the x range and then the y range, hence the indices 0, 2, 1, 3. The width and
    // height are the map's own, so setDrawingArea has to come before.
    map_.compute(viewBox_[0], viewBox_[2], viewBox_[1], viewBox_[3], map_.width, map_.height,
                 plot_scaling_constrained(plot_, node));
}

void AbstractPlot::measureText(double x, double y, const char* text, int align, int font, double* x0, double* y0,
                               double* x1, double* y1) {
    replay_.measureText(x, y, text, align, font, x0, y0, x1, y1);
}

// ---- turning ------------------------------------------------------------------------------------

PlotOrientation* AbstractPlot::orientation() {
    if (!plot_) return nullptr;
    PlotFrame* node = current_ ? current_->node : nullptr;
    if (node && node->options.orientation) return node->options.orientation;
    if (!plot_->options.orientation) {
        // Allocated in the plot's area because the plot's options keep the pointer: it lives as
        // long as that area and is not freed singly.
        auto* o = plot_alloc<PlotOrientation>(plot_->area);
        o->theta = kDefaultAngle;
        o->phi = kDefaultAngle;
        o->r = 1;
        plot_->options.orientation = o;
    }
    return plot_->options.orientation;
}

#pragma once
// EpsPicture: the output side of the EPS plot driver.  The renderer hands it the primitives of
// one frame (view units); it records them (FrameRecorder, into `recorded`), writing the polygons
// and lines in batches as they come (on a thread of its own), for an Encapsulated PostScript
// picture of kEpsWidth x kEpsHeight points:
//
//   %!PS-Adobe-3.0 EPSF-3.0, %%BoundingBox and %%HiResBoundingBox of the whole picture (every
//   mark is clipped to it), %%EndComments, the prolog (short procedures, the Latin fonts
//   re-encoded for code page 1252), the marks, showpage, %%EOF.
//
// Marks are written list by list as the worksheet's plots draw them: polygons (filled; the
// background fill is never drawn), lines (joined into paths while they continue each other with
// the same colour word; width from the THICKNESS bits 28-31, dash from the LINESTYLE bits
// 25-27), point symbols (as lines), texts, axis lines, axis texts, then the title.  Polygons of
// fewer than three vertices and background fills are not written.
//
// Everything written is checked: coordinates are clipped in doubles to the picture (widened by
// a margin) and written with two decimals in the C locale, whatever the process locale; a
// primitive with a coordinate that is not finite is left out; texts go into PostScript strings
// with "(", ")" and "\" escaped and every byte outside printable ASCII as an octal escape, and
// never into comments.
//
// Text sizes: each plot font's PostScript font at its size (1 .. 1000 points), font 0 Helvetica
// 8; the title in its font or Times 14.  Widths for placing tick labels (textExtent) and for
// shortening a title are measured with the font's AFM file (the standard PostScript fonts' metrics
// in the AFM folder, read by the typesetter's AFM reader); a character the file has no width
// for, or a font whose file cannot be read, counts a fixed average width of its family.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "plot/recorded_frame.h"
#include "plot/render/drawables.h"
#include "plot/render/scaling.h"

namespace psdriver {

inline constexpr int kEpsWidth = 360;    // 5 inches
inline constexpr int kEpsHeight = 288;   // 4 inches

// A plot font as written: PostScript name, size in points, average width per point of size, the
// name of its AFM file.
struct EpsFont {
    std::string name;
    double size;
    double widthFactor;
    std::string afm;
};
// The folder the AFM files are read from (by default the build tree's share/afm; the driver
// entry names the one beside its own folder).  Metrics already read stay.
void eps_set_afm_folder(const std::string& folder);
// The width in points of the text's first `length` bytes in the font.
double eps_text_width(const EpsFont& font, const char* text, std::size_t length);
// The font of a text's font index (1-based into the plot's table; 0 or beyond: Helvetica 8).
EpsFont eps_font(const PlotRecord* plot, int index);
// The title's font: the frame's or the plot's title font, else Times-Roman 14.
EpsFont eps_title_font(const PlotRecord* plot, const PlotFrame* frame);

// Appends the text as the body of a PostScript string (without the parentheses).
void eps_append_string(std::string& out, const char* text, std::size_t length);
// Appends a number with two decimals ("." whatever the locale); not finite or beyond 1e9 is 0.
void eps_append_number(std::string& out, double v);

struct EpsPicture : FrameRecorder {
    EpsPicture(const PlotRecord* plot, const PlotFrame* frame);
    // Stops and joins the writer thread when finish did not (a failed render).
    ~EpsPicture() override;
    EpsPicture(const EpsPicture&) = delete;
    EpsPicture& operator=(const EpsPicture&) = delete;

    // The file is handed to `emit` in order, a piece at a time (each piece only valid during the
    // call), always on the thread that calls begin, the renderer's callbacks and finish: begin,
    // before the renderer draws, writes the header and the prolog; from then on the polygons and
    // lines are taken from `recorded` in batches as they come and written on a thread of the
    // picture's own while the renderer goes on; finish, after the renderer, writes the rest (the
    // last batch on the calling thread), the title and the trailer.  Primitives recorded before
    // begin stay in `recorded` until a batch or finish takes them.  What the thread fails with
    // (out of memory) is raised on the calling thread, when the next batch is handed over or by
    // finish.
    void begin(std::function<void(const std::string&)> emit);
    void finish();

    RecordedFrame recorded;
    const PlotRecord* plot;
    const PlotFrame* frame;
    PlotScaling scaling;

protected:
    void measureText(double x, double y, const char* text, int align, int font, double* x0, double* y0, double* x1,
                     double* y1) override;
    void viewSet(double xmin, double xmax, double ymin, double ymax) override;
    void primitiveRecorded(Kind kind) override;

private:
    // Segments joined end to end into one path while they share a colour word.
    struct JoinedPath {
        std::deque<std::pair<double, double>> points;
        ColourWord colour = 0;
    };

    // Hands the text written so far to emit_ once it holds at least `atLeast` bytes.
    void handOver(std::size_t atLeast);
    void writePolygon(std::string& out, const RecordedFrame& shapes, const RecordedShape& s);
    // Joins `lines` onto `path`, writing each path that ends (then `pathWritten`); the last one
    // stays in `path`, where later lines may continue it.  `colour` is the colour the text
    // written to `out` has set.
    void addLines(std::string& out, const std::vector<RecordedLine>& lines, bool axes, JoinedPath& path,
                  std::int64_t& colour, const std::function<void()>& pathWritten);
    // Writes the path (two points at least) and empties it; answers whether it wrote one.
    bool writePath(std::string& out, bool axes, JoinedPath& path, std::int64_t& colour);
    // `pathWritten` is called after each path is written.
    void writeLines(std::string& out, const std::vector<RecordedLine>& lines, bool axes,
                    const std::function<void()>& pathWritten);
    void writeLabel(std::string& out, const RecordedLabel& t, bool axis);
    void writeTitle(std::string& out);
    void setColour(std::string& out, std::uint32_t rgb, std::int64_t& state);
    void setPen(std::string& out, double width, int dash);
    // The lines of the recorded point symbols.
    std::vector<RecordedLine> symbolLines() const;

    // The batches (EpsPicture.cpp draws how the two threads take turns).  writeBatch writes a
    // batch's polygons to batchText_ and its lines to lineText_ (their last path too when
    // `last`) and empties its lists; passBatch hands `recorded`'s polygons and lines to the
    // writer thread (started with the first batch) and emits the polygons of the batch before;
    // endBatches waits for the writer thread's batch, stops the thread, writes the last batch
    // itself and emits the polygons' and the lines' text, after which the text finish writes
    // continues from their state.
    void writeBatch(RecordedFrame& batch, bool last);
    void passBatch();
    void writerLoop();
    void endBatches();
    // Under writerLock_: waits until the writer thread has no batch; raises its failure.
    void waitWriterIdle(std::unique_lock<std::mutex>& hold);

    std::function<void(const std::string&)> emit_;
    PlotRing ring_;     // a polygon's points while it is clipped and written, kept for the next
    std::string out_;   // written, not yet handed over
    // What the text finish writes has set: -1 for nothing yet.
    std::int64_t colour_ = -1;
    double width_ = -1;
    int dash_ = -1;

    // The writer's side, which the writer thread alone uses while it has a batch (busy_): the
    // batch, the text of its polygons, the lines' text of every batch so far (pieces of about
    // kPieceBytes; it follows every polygon in the file), the lines' open path, and the colours
    // the polygons' and the lines' text have set (the pen is the lines' alone: width_, dash_).
    RecordedFrame batch_;
    std::string batchText_;
    std::vector<std::string> lineText_;
    JoinedPath linePath_;
    std::int64_t shapeColour_ = -1;
    std::int64_t lineColour_ = -1;
    // Handed over under writerLock_.
    std::thread writer_;
    std::mutex writerLock_;
    std::condition_variable writerWake_;   // a batch for the writer thread, or its stop
    std::condition_variable writerDone_;   // the writer thread's batch written
    bool busy_ = false;
    bool stop_ = false;
    std::exception_ptr writerFailure_;
    std::string emitted_;   // the polygons' text of the batch before, emitted by the caller
};

}  // namespace psdriver

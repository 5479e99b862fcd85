#pragma once
// EpsPicture: the output side of the EPS plot driver.  The renderer hands it the primitives of
// one frame (view units); it records them (FrameRecorder, into `recorded`), writing the polygons
// in batches as they come, for an Encapsulated PostScript picture of kEpsWidth x kEpsHeight points:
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

#include <cstdint>
#include <functional>
#include <string>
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
    EpsPicture(const EpsPicture&) = delete;
    EpsPicture& operator=(const EpsPicture&) = delete;

    // The file is handed to `emit` in order, a piece at a time (each piece only valid during the
    // call): begin, before the renderer draws, writes the header and the prolog, and from then on
    // the polygons are written in batches as they come (and then dropped from `recorded`);
    // finish, after the renderer, writes the recorded marks, the title and the trailer.  begin
    // comes first.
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
    // Hands the text written so far to emit_ once it holds at least `atLeast` bytes.
    void handOver(std::size_t atLeast);
    // Writes the recorded polygons and empties their lists.
    void writeShapes();
    void writePolygon(std::string& out, const RecordedShape& s);
    // `pathWritten` is called after each path is written.
    void writeLines(std::string& out, const std::vector<RecordedLine>& lines, bool axes,
                    const std::function<void()>& pathWritten);
    void writeLabel(std::string& out, const RecordedLabel& t, bool axis);
    void writeTitle(std::string& out);
    void setColour(std::string& out, std::uint32_t rgb);
    void setPen(std::string& out, double width, int dash);
    // The lines of the recorded point symbols.
    std::vector<RecordedLine> symbolLines() const;

    std::function<void(const std::string&)> emit_;
    PlotRing ring_;     // a polygon's points while it is clipped and written, kept for the next
    std::string out_;   // written, not yet handed over
    // What the written file has set: -1 for nothing yet.
    std::int64_t colour_ = -1;
    double width_ = -1;
    int dash_ = -1;
};

}  // namespace psdriver

#pragma once
// The pixel rules shared by every replay of recorded plot primitives: the 3-D plot library's
// output side (Output.h) and the worksheet's inline plot (document/elements/plot/AbstractPlot.h)
// call this one code, so that the two draw the same pixels for the same records.
//
//   * point symbols as pixel patterns around the centre (symbolPixels);
//   * lines joined into polylines of at most kPolylineMax points (PolylineJoiner);
//   * texts cut at the left and right edges of the area (cutText);
//   * axis stubs lengthened so that they stay visible (lengthenAxisStub).
//
// Free of the GUI layer: pixels are plain integer pairs, y counted down from the area's top.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace gl3d {

struct PixelPoint {
    long long x = 0, y = 0;
    bool operator==(const PixelPoint&) const = default;
};

constexpr std::size_t kPolylineMax = 1024;
constexpr int kSymbolPixelsMax = 28;

// The pixel offsets of the point symbol `kind` (1 cross, 2 diamond, 3 box, 4 circle, 5 one
// pixel, anything else diamond) into `out`; answers their count.  Patterns are drawn last
// entry first.
int symbolPixels(int kind, PixelPoint out[kSymbolPixelsMax]);

// A very short axis line stays visible: a horizontal step of one pixel gets one more to the
// right; a vertical stub of at most one pixel (or a single pixel) reaches two pixels up from its
// lower end (a single pixel moves its first end).
void lengthenAxisStub(PixelPoint& a, PixelPoint& b);

// Which characters of a text of `length` characters, whose box starts at `left` (pixels from
// the area's left edge) and is `width` wide, lie inside an area `areaWidth` wide: leading
// characters are dropped in proportion to the overhang on the left (length x overhang / width,
// truncated) and the text starts at 0; trailing ones are dropped until `widthOf(from, count)`
// fits.  False when nothing remains (also for a width of 0 or less, which is never divided by).
struct TextCut {
    std::size_t from = 0, count = 0;
    double left = 0;
};
bool cutText(double left, double width, std::size_t length, double areaWidth,
             const std::function<double(std::size_t from, std::size_t count)>& widthOf, TextCut& out);

// Joins consecutive line segments into polylines: a segment continues the open polyline when
// its style word is the same, the polyline holds fewer than kPolylineMax points and its first
// end (or its second end: the segment is then reversed) equals the polyline's last point.
// Anything else flushes the open polyline first.  The sink gets the points (2 or more) and the
// style word, and whether the next polyline has another style word (false at the end).
class PolylineJoiner {
public:
    using Sink = std::function<void(const std::vector<PixelPoint>& points, std::uint32_t style, bool styleChanges)>;
    explicit PolylineJoiner(Sink sink) : sink_(std::move(sink)) {}
    void add(PixelPoint a, PixelPoint b, std::uint32_t style);
    // Hands over the open polyline.
    void finish();

private:
    void flush(bool styleChanges);
    Sink sink_;
    std::vector<PixelPoint> points_;
    std::uint32_t style_ = 0;
};

}  // namespace gl3d

// The pixel rules of plot replays (Replay.h).
#include "platform/gl3d/Replay.h"

#include <cmath>
#include <cstdlib>

namespace gl3d {

// The longest pattern is the box: 25 pixels of the square less the 9 inside leave 16, so `out` has
// room for each kind.
int symbolPixels(int kind, PixelPoint out[kSymbolPixelsMax]) {
    static const PixelPoint cross[] = {{0, 0}, {1, 0}, {2, 0}, {-1, 0}, {-2, 0}, {0, 1}, {0, 2}, {0, -1}, {0, -2}};
    static const PixelPoint diamond[] = {{0, 2}, {1, 1}, {2, 0}, {1, -1}, {0, -2}, {-1, -1}, {-2, 0}, {-1, 1}};
    static const PixelPoint circle[] = {{-1, 2}, {0, 2}, {1, 2}, {-1, -2}, {0, -2}, {1, -2},
                                        {2, -1}, {2, 0}, {2, 1}, {-2, -1}, {-2, 0}, {-2, 1}};
    int n = 0;
    auto copy = [&](const PixelPoint* p, int count) {
        for (int i = 0; i < count; ++i) out[n++] = p[i];
    };
    switch (kind) {
    case 1: copy(cross, 9); break;
    case 3:
        // The outline of the 5 x 5 square around the centre.
        for (int i = -2; i <= 2; ++i)
            for (int j = -2; j <= 2; ++j)
                if (i == -2 || i == 2 || j == -2 || j == 2) out[n++] = PixelPoint{i, j};
        break;
    case 4: copy(circle, 12); break;
    case 5: out[n++] = PixelPoint{0, 0}; break;
    default: copy(diamond, 8); break;
    }
    return n;
}

// Ends may come in either order and keep it. Coinciding ends fail the first test (dx is 0) and are
// handled as a vertical stub.
void lengthenAxisStub(PixelPoint& a, PixelPoint& b) {
    long long dx = std::llabs(a.x - b.x), dy = std::llabs(a.y - b.y);
    if (dy == 0 && dx == 1) {
        if (a.x > b.x) ++a.x; else ++b.x;
    } else if (dx == 0 && dy <= 1) {
        // y counts down, so subtracting moves up: ends at y 5 and 6 become 4 and 6.
        if (a.y <= b.y) a.y = b.y - 2; else b.y = a.y - 2;
    }
}

bool cutText(double left, double width, std::size_t length, double areaWidth,
             const std::function<double(std::size_t, std::size_t)>& widthOf, TextCut& out) {
    out = TextCut{};
    // Written as a negation so that a NaN width is refused too.
    if (length == 0 || !(width > 0) || !std::isfinite(left)) return false;
    std::size_t from = 0;
    if (left < 0) {
        // With 10 characters, width 50 and left -12, 10 x 12 / 50 = 2.4 drops 2.
        double drop = std::trunc(static_cast<double>(length) * -left / width);
        // Compared as doubles before the cast, since a huge overhang may not fit a size_t.
        if (drop >= static_cast<double>(length)) return false;
        from = static_cast<std::size_t>(drop);
        left = 0;
    }
    if (left >= areaWidth) return false;
    std::size_t count = length - from;
    while (count > 0 && left + widthOf(from, count) > areaWidth) --count;
    if (count == 0) return false;
    out = TextCut{from, count, left};
    return true;
}

void PolylineJoiner::add(PixelPoint a, PixelPoint b, std::uint32_t style) {
    // A full polyline is not extended; the next segment opens a new one with both its ends, so the
    // shared point is repeated and the line stays connected.
    if (!points_.empty() && style == style_ && points_.size() < kPolylineMax) {
        if (a == points_.back()) {
            points_.push_back(b);
            return;
        }
        if (b == points_.back()) {
            points_.push_back(a);
            return;
        }
    }
    // Must precede the assignment of `style_`, because the sink receives the old polyline's style.
    flush(!points_.empty() && style != style_);
    style_ = style;
    points_.push_back(a);
    points_.push_back(b);
}

void PolylineJoiner::finish() { flush(false); }

// The sink sees `points_` by reference just before it is cleared, so it must copy whatever it
// keeps.
void PolylineJoiner::flush(bool styleChanges) {
    if (points_.size() >= 2) sink_(points_, style_, styleChanges);
    points_.clear();
}

}  // namespace gl3d

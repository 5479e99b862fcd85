// Clipping of mapped coordinates to a rectangle.

#include "plot/render/scaling.h"

// Liang-Barsky clipping: t0 and t1 bound the part of the segment inside all four sides. From (-5,
// 5) to (15, 5) in a 0..10 square, t runs from 0.25 to 0.75, giving x from 0 to 10. The end points
// are changed only when the answer is true.
bool plot_clip_segment(double& x1, double& y1, double& x2, double& y2, double xlo, double xhi, double ylo,
                       double yhi) {
    if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) return false;
    double dx = x2 - x1, dy = y2 - y1;
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - xlo, xhi - x1, y1 - ylo, yhi - y1};
    for (int i = 0; i < 4; ++i) {
        // Parallel to this side: either wholly outside it or not limited by it.
        if (p[i] == 0) {
            if (q[i] < 0) return false;
            continue;
        }
        double r = q[i] / p[i];
        // A negative p means the segment enters across this side and raises t0; a positive one
        // means it leaves and lowers t1.
        if (p[i] < 0) {
            if (r > t1) return false;
            if (r > t0) t0 = r;
        } else {
            if (r < t0) return false;
            if (r < t1) t1 = r;
        }
    }
    double ax = x1 + t0 * dx, ay = y1 + t0 * dy, bx = x1 + t1 * dx, by = y1 + t1 * dy;
    x1 = ax; y1 = ay; x2 = bx; y2 = by;
    return true;
}

// False means a non-finite coordinate, with the ring untouched. A ring wholly outside gives true
// and ends up empty, so callers must check for that.
bool plot_clip_polygon(PlotRing& ring, double xlo, double xhi, double ylo, double yhi) {
    // A ring inside the rectangle is what the four cuts below would give back, vertex for
    // vertex; most rings are, so they are answered without the copies.
    bool inside = true;
    for (const auto& p : ring) {
        if (!std::isfinite(p.first) || !std::isfinite(p.second)) return false;
        inside = inside && p.first >= xlo && p.first <= xhi && p.second >= ylo && p.second <= yhi;
    }
    if (inside) return true;
    const double lo[2] = {xlo, ylo}, hi[2] = {xhi, yhi};
    PlotRing next;
    // Sutherland-Hodgman: each pass cuts the previous result by one side, in the order xlo, xhi,
    // ylo, yhi.
    for (int edge = 0; edge < 4 && !ring.empty(); ++edge) {
        int axis = edge / 2;
        bool low = edge % 2 == 0;
        double limit = low ? lo[axis] : hi[axis];
        auto coord = [axis](const std::pair<double, double>& p) { return axis == 0 ? p.first : p.second; };
        auto inside = [&](const std::pair<double, double>& p) { return low ? coord(p) >= limit : coord(p) <= limit; };
        next.clear();
        for (std::size_t i = 0; i < ring.size(); ++i) {
            const auto& a = ring[i];
            const auto& b = ring[(i + 1) % ring.size()];
            bool ia = inside(a), ib = inside(b);
            if (ia) next.push_back(a);
            if (ia != ib) {
                // The ends lie on different sides, so the divisor is not 0. From (-2, 0) to (6, 4)
                // at x = 0, t is 0.25 and the new vertex (0, 1).
                double t = (limit - coord(a)) / (coord(b) - coord(a));
                next.emplace_back(a.first + t * (b.first - a.first), a.second + t * (b.second - a.second));
            }
        }
        ring.swap(next);
    }
    return true;
}

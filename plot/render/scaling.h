#pragma once
// The 2-D view scaling of a plot's drawing area and the clipping of mapped coordinates to a
// rectangle, shared by the output sides that draw the renderer's view units on a surface of
// their own (the 3-D plot library's devices, the EPS driver).
//
// Scaling, from the view box (xmin .. xmax, ymin .. ymax in view units) and the area's width
// and height:
//   1. x scale = width * 0.8 / dx when dx > (dx + dy) * 2e-10, else 1; y scale likewise;
//   2. with constrained scaling (the frame's scaling, else the plot's) both become the smaller;
//   3. x offset = (width / x scale - xmax - xmin) / 2, y offset likewise,
// so the box is centred and fills 80 % of the area (of its smaller side when constrained).  A
// view point (x, y) lies at u = (x + x offset) * x scale to the right of the area's left edge
// and v = (y + y offset) * y scale above its bottom edge.

#include <cmath>
#include <utility>
#include <vector>

#include "plot/plot_types.h"

struct PlotScaling {
    double xScale = 1, yScale = 1, xOffset = 0, yOffset = 0;
    int width = 0, height = 0;

    void compute(double xmin, double xmax, double ymin, double ymax, int w, int h, bool constrained) {
        width = w;
        height = h;
        double dx = xmax - xmin, dy = ymax - ymin;
        xScale = dx > (dx + dy) * 2e-10 ? w * 0.8 / dx : 1.0;
        yScale = dy > (dy + dx) * 2e-10 ? h * 0.8 / dy : 1.0;
        if (!std::isfinite(xScale) || xScale <= 0) xScale = 1.0;
        if (!std::isfinite(yScale) || yScale <= 0) yScale = 1.0;
        if (constrained) xScale = yScale = std::fmin(xScale, yScale);
        xOffset = (w / xScale - xmax - xmin) / 2;
        yOffset = (h / yScale - ymax - ymin) / 2;
    }
    double u(double x) const { return (x + xOffset) * xScale; }
    double v(double y) const { return (y + yOffset) * yScale; }
    // View units of a point u to the right of the left edge, v above the bottom edge.
    double viewX(double uu) const { return uu / xScale - xOffset; }
    double viewY(double vv) const { return vv / yScale - yOffset; }
};

// Where a text w wide and h high lies when its anchor is (u, v) in area units (v up), by its
// alignment bits: ALIGN_LEFT ends the box at u, ALIGN_RIGHT starts it there, neither centres
// it; ALIGN_BELOW puts its top at v, ALIGN_ABOVE its bottom, neither centres it.  Gives the
// box's left and bottom edges.
inline void plot_align_text(double u, double v, double w, double h, int align, double* left, double* bottom) {
    *left = (align & ALIGN_LEFT) ? u - w : (align & ALIGN_RIGHT) ? u : u - w / 2;
    *bottom = (align & ALIGN_BELOW) ? v - h : (align & ALIGN_ABOVE) ? v : v - h / 2;
}

// The box of that text in view units (x0, y0 lower left; x1, y1 upper right): what an output
// side's textExtent callback answers once it has measured the text.
inline void plot_text_box(const PlotScaling& scaling, double u, double v, double w, double h, int align,
                          double* x0, double* y0, double* x1, double* y1) {
    double left, bottom;
    plot_align_text(u, v, w, h, align, &left, &bottom);
    *x0 = scaling.viewX(left);
    *x1 = scaling.viewX(left + w);
    *y0 = scaling.viewY(bottom);
    *y1 = scaling.viewY(bottom + h);
}

// Whether the frame's scaling (else the plot's) is constrained.
inline bool plot_scaling_constrained(const PlotRecord* plot, const PlotFrame* frame) {
    int s = frame ? frame->options.scaling : 0;
    return s == SCALING_CONSTRAINED || (s == SCALING_DEFAULT && plot && plot->options.scaling == SCALING_CONSTRAINED);
}

// Cuts the segment to [xlo, xhi] x [ylo, yhi] (Liang-Barsky); false when nothing is left or a
// coordinate is not finite.
bool plot_clip_segment(double& x1, double& y1, double& x2, double& y2, double xlo, double xhi, double ylo, double yhi);

// Cuts the polygon to the rectangle (Sutherland-Hodgman); fewer than 3 points left means
// nothing.  False (the ring unchanged) when a coordinate is not finite.
using PlotRing = std::vector<std::pair<double, double>>;
bool plot_clip_polygon(PlotRing& ring, double xlo, double xhi, double ylo, double yhi);

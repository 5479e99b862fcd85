// The renderer's stage order for one plot.

#include "plot/render/pipeline.h"

#include <vector>

#include "plot/render/axes.h"
#include "plot/render/build.h"
#include "plot/render/colour.h"
#include "plot/render/view.h"
#include "plot/plot_hidden_surface.h"
#include "plot/sweep_memo.h"

namespace {
// 3-D frames with polygons go through hidden-surface removal unless a caller replaces the stage
// (nullptr sends them to the direct output).
PlotHiddenSurface hiddenSurface = plot_hidden_surface;

void setup_view(const PlotRecord* plot, const PlotFrame* frame, PlotView* view, ViewBox* extent) {
    if (plot->dimension == 3) plot_setup_view_3d(plot, frame, view, extent);
    else plot_setup_view_2d(plot, frame, view, extent);
}

// Lighting needs the transformed vertices for its normals and must be done before output reads the
// colours.
void transform(PlotRecord* plot, PlotFrame* frame, PlotDrawables* set, const PlotView* view) {
    if (plot->dimension == 3) {
        plot_transform_3d(set, view);
        plot_apply_lighting(plot, frame, set);
    } else {
        plot_transform_2d(set, view);
    }
}

// A 3-D set without polygons goes straight to the direct output even when a hidden-surface stage
// is installed. The axes follow the primitives in either dimension.
void output(PlotRecord* plot, PlotFrame* frame, PlotDrawables* set, const PlotView* view, PlotOutputCallbacks* cb,
            SweepMemo* memo = nullptr) {
    if (plot->dimension == 3) {
        // The memo keeps what plot_hidden_surface draws; another stage goes without it.
        if (set->polygons && memo && hiddenSurface == plot_hidden_surface) memo->sweep(set, plot, cb);
        else if (set->polygons && hiddenSurface) hiddenSurface(set, plot, cb);
        else plot_output_primitives(cb, set);
        plot_build_axes_3d(cb, plot, frame, view);
    } else {
        plot_output_primitives(cb, set);
        plot_build_axes_2d(cb, plot, frame, view);
    }
}

// The callback is optional, and only the x and y ranges are passed on.
void set_drawing_area(PlotOutputCallbacks* cb, const ViewBox& all) {
    if (cb->setDrawingArea) cb->setDrawingArea(cb, all.lo[0], all.hi[0], all.lo[1], all.hi[1]);
}
}  // namespace

void plot_set_hidden_surface(PlotHiddenSurface stage) { hiddenSurface = stage; }

// Works in two passes, because the drawing area must be known before anything is drawn and depends
// on the extent of every frame. The first pass sets up and transforms all frames, the second
// outputs them.
int plot_render(PlotRecord* plot, PlotOutputCallbacks* cb, StorageArea* area, int frameLimit) {
    PlotDrawables* sets = plot_build_drawables(plot, area, 0);
    std::vector<PlotView> views;
    PlotFrame* frame = plot->first;
    ViewBox all{};
    bool first = true;
    for (PlotDrawables* set = sets; set && frame; set = set->next, frame = frame->next) {
        PlotView view{};
        ViewBox extent{};
        setup_view(plot, frame, &view, &extent);
        transform(plot, frame, set, &view);
        views.push_back(view);
        // The first extent is copied, since `all` still holds only zeros and is not yet an extent
        // to join with.
        if (first) all = extent; else view_box_union(false, &all, &extent, &all);
        first = false;
    }
    set_drawing_area(cb, all);
    int drawn = 0;
    frame = plot->first;
    for (PlotDrawables* set = sets; set && frame; set = set->next, frame = frame->next) {
        // `drawn` doubles as the index into views, which holds because both loops walk sets and
        // frames in the same order.
        output(plot, frame, set, &views[static_cast<std::size_t>(drawn)], cb);
        ++drawn;
        // Tested after drawing, so the limit shortens the output but not the union of extents: a
        // limit of 1 on ten frames still maps by all ten.
        if (frameLimit > 0 && drawn >= frameLimit) break;
        if (cb->interruptTest && cb->interruptTest(cb)) break;
    }
    return drawn;
}

// Sets up the view of every frame on each call. *view is written only when `frame` is found in the
// plot's list, so the caller should initialise it.
void plot_frame_view(const PlotRecord* plot, const PlotFrame* frame, PlotView* view, ViewBox* all) {
    *all = ViewBox{};
    bool first = true;
    for (const PlotFrame* f = plot->first; f; f = f->next) {
        PlotView v{};
        ViewBox extent{};
        setup_view(plot, f, &v, &extent);
        if (f == frame) *view = v;
        if (first) *all = extent; else view_box_union(false, all, &extent, all);
        first = false;
    }
}

void plot_render_frame(PlotRecord* plot, PlotFrame* frame, PlotDrawables* set, PlotOutputCallbacks* cb,
                       PlotView* viewOut, SweepMemo* memo) {
    PlotView view{};
    ViewBox all{};
    plot_frame_view(plot, frame, &view, &all);
    set_drawing_area(cb, all);
    // Changes the vertices of `set`, so a redraw needs a set that has not been through here.
    transform(plot, frame, set, &view);
    output(plot, frame, set, &view, cb, memo);
    if (viewOut) *viewOut = view;
}

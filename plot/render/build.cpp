// The drawable builders.
//
// Every pass makes its own VertexArray of the object (copies in the drawing area; the plot's
// own records are never changed) and refers to vertices by index in it.  Scratch records come
// from "draw-temp", freed when the build ends, also when an error ends it.

#include "plot/render/build.h"

#include <cmath>
#include <vector>

#include "plot/render/clip.h"
#include "plot/render/colour.h"
#include "plot/render/ticks.h"
#include "plot/render/view.h"
#include "tovu/ScopedArea.h"

namespace {

// Carries the state of one frame's build through the passes, so they need few arguments.
// plot_build_drawables fills the frame fields once, then sets object and opts for each object, and
// use_colour sets background, value and fn, which colour_of reads. A pass must therefore run only
// after use_colour has been called for the current object and paint.
struct Ctx {
    PlotRecord* plot;
    PlotFrame* frame;
    PlotDrawables* set;
    PlotObject* object;
    // The object's options with gaps filled from the frame and then from the plot.
    ObjectOptions opts;
    // Finished records go here and must outlive the build, unlike those in temp.
    StorageArea* area;
    StorageArea* temp;
    int inverse;
    ColourFunction fn;
    const PlotColour* value;
    bool background;   // the background fill: colour words 0x1000000, no colour function
    ViewBox view;
};

PlotColour gridColourValue;   // black RGB, set up on first use
double gridColourData[3] = {0, 0, 0};

// Refills the same file-level record at each call, so the pointer can stay in Ctx after the
// function returns.
const PlotColour* grid_colour() {
    gridColourValue.kind = SHADE_RGB;
    gridColourValue.count = 3;
    gridColourValue.values = gridColourData;
    return &gridColourValue;
}

enum class Paint { Object, Grid, Background };

// Chooses the paint for the next pass. Vertices take their colour while a pass builds its array,
// so a change of paint must come between passes, not inside one. For Background the object's
// colour is still selected, but colour_of returns before using it.
void use_colour(Ctx& c, Paint paint) {
    c.background = paint == Paint::Background;
    c.value = paint == Paint::Grid ? grid_colour() : c.opts.colour;
    c.fn = select_colour_function(c.plot, c.frame, c.value, c.inverse);
}

ColourWord colour_of(Ctx& c, const PlotColour* value, double x, double y, double z, long index, int mode) {
    if (c.background) return COLOUR_BACKGROUND_FILL;
    // The colour keeps the low 24 bits; the byte above is left free for style bits, the symbol or
    // the background mark.
    return c.fn(c.plot, c.set, value, x, y, z, index, mode) & 0xFFFFFF;
}

// Thickness takes bits 28 to 31 and line style bits 25 to 27, so bit 24, the background mark,
// stays clear. Thickness 2 with line style 1 gives 0x22000000. The masks keep a larger option
// value from spilling into its neighbour: line style 9 is drawn as 1.
ColourWord style_bits(const Ctx& c) {
    return (ColourWord(c.opts.thickness & 0xF) << 28) | (ColourWord(c.opts.lineStyle & 0x7) << 25);
}

// With onList the array is appended to the frame's list, so arrays stay in the order they were
// made, while segments, polygons, points and texts are pushed at the head. Arrays that only help a
// calculation pass false.
VertexArray* new_array(Ctx& c, long n, bool onList, StorageArea* area) {
    VertexArray* a = plot_alloc<VertexArray>(area);
    a->count = static_cast<std::int32_t>(n);
    a->v = plot_alloc<DrawVertex*>(area, n);
    if (onList) {
        if (c.set->arraysTail) c.set->arraysTail->next = a; else c.set->arrays = a;
        c.set->arraysTail = a;
    }
    return a;
}

// The colour is left for the caller to set. A null source gives null, which the passes treat as a
// missing vertex.
DrawVertex* copy_vertex(StorageArea* area, const PlotVertex* p) {
    if (!p) return nullptr;
    DrawVertex* v = plot_alloc<DrawVertex>(area);
    v->x = p->x;
    v->y = p->y;
    v->z = p->z;
    return v;
}

// ---- vertex arrays ------------------------------------------------------------------------------

VertexArray* grid_vertices(Ctx& c, bool onList, StorageArea* area) {
    // Rows run along x and columns along y, spread evenly over the object's box. With 5 rows and
    // an x range of 0 to 2, row 3 lies at 0 + 3 * 2 / 4 = 1.5.
    auto* g = static_cast<PlotGridData*>(c.object->data);
    long nx = g->rows, ny = g->cols;
    VertexArray* a = new_array(c, nx * ny, onList, area);
    const PlotBBox& b = c.object->box;
    for (long i = 0; i < nx; ++i)
        for (long j = 0; j < ny; ++j) {
            // The slot number is also the item number for per-item colours, so undefined cells are
            // skipped without closing the gap.
            long k = i * ny + j;
            if (!g->defined[k]) continue;
            DrawVertex* v = plot_alloc<DrawVertex>(area);
            // A grid of one row or one column sits at the start of its range (no 0 / 0).
            v->x = nx > 1 ? b.v[0] + i * (b.v[1] - b.v[0]) / (nx - 1) : b.v[0];
            v->y = ny > 1 ? b.v[2] + j * (b.v[3] - b.v[2]) / (ny - 1) : b.v[2];
            v->z = g->values[k];
            v->colour = colour_of(c, c.value, v->x, v->y, v->z, k, COLOUR_MODE_PATCH);
            a->v[k] = v;
        }
    return a;
}

// Copies src slot by slot, so the indices held by pieces and lattices stay valid in the copy. When
// colour is false, mode is not used and the pass has to colour the vertices itself.
VertexArray* copy_array(Ctx& c, PlotVertex* const* src, long n, int mode, bool colour, bool onList, StorageArea* area) {
    VertexArray* a = new_array(c, n, onList, area);
    for (long i = 0; i < n; ++i) {
        a->v[i] = copy_vertex(area, src[i]);
        if (a->v[i] && colour) a->v[i]->colour = colour_of(c, c.value, a->v[i]->x, a->v[i]->y, a->v[i]->z, i, mode);
    }
    return a;
}

// Rows and columns of a grid or mesh, and its vertex array.
struct Lattice {
    long rows, cols;
    VertexArray* a;
    DrawVertex* at(long r, long col) const { return a->v[r * cols + col]; }
    long index(long r, long col) const { return r * cols + col; }
};

// Gives grids and meshes one shape, with vertex (r, col) at r * cols + col, so that the passes
// below need not know which of the two they draw. The vertices come coloured with the current
// paint.
Lattice lattice(Ctx& c, bool onList, StorageArea* area) {
    if (c.object->kind == PLOT_GRID) {
        auto* g = static_cast<PlotGridData*>(c.object->data);
        return {g->rows, g->cols, grid_vertices(c, onList, area)};
    }
    auto* m = static_cast<PlotMeshData*>(c.object->data);
    return {m->rows, m->cols, copy_array(c, m->vertices, long(m->rows) * m->cols, COLOUR_MODE_PATCH, true, onList, area)};
}

// ---- primitives ---------------------------------------------------------------------------------

void add_point(Ctx& c, DrawVertex* v, ColourWord colour) {
    // A point outside the clip box is dropped, but its vertex stays in the array.
    if (!v || !clip_point(v)) return;
    DrawPoint* p = plot_alloc<DrawPoint>(c.area);
    p->v = v;
    // The symbol shares the word with the colour, in the top four bits. The vertex's own colour
    // does not get it.
    p->colour = colour | (ColourWord(c.opts.symbol & 0xF) << 28);
    p->next = c.set->points;
    c.set->points = p;
    c.set->pointCount++;
}

// Per-item colour data of the object (HUE with a count other than 1, RGB/HSV other than 3).
int per_item(const PlotColour* v) {
    if (!v || !v->values) return 0;
    if (v->kind == SHADE_HUE && v->count != 1) return 1;
    if ((v->kind == SHADE_RGB || v->kind == SHADE_HSV) && v->count != 3) return 3;
    return 0;
}

// The mean of the items at the given indices, as a one-colour value in `out`.
const PlotColour* mean_value(const PlotColour* v, const long* idx, int n, PlotColour* out, double* data) {
    int per = per_item(v);
    if (!per) return v;
    out->kind = v->kind;
    out->count = per;
    out->values = data;
    for (int k = 0; k < per; ++k) {
        double s = 0;
        for (int i = 0; i < n; ++i) {
            long at = idx[i] * per + k;
            // An index past the data adds 0 but still counts in the divisor n, so it darkens an
            // RGB mean instead of reading out of range.
            s += at >= 0 && at < v->count ? v->values[at] : 0;
        }
        data[k] = s / n;
    }
    return out;
}

void add_segment(Ctx& c, DrawVertex* a, DrawVertex* b, const PlotColour* value, long index) {
    if (!a || !b) return;
    DrawSegment* s = plot_alloc<DrawSegment>(c.area);
    s->a = a;
    s->b = b;
    // Clipping may swap in new end vertices, so the midpoint and the colours below must be taken
    // from s->a and s->b, not from a and b.
    if (!clip_segment(s, c.area)) return;
    ColourWord w = colour_of(c, value, (s->a->x + s->b->x) / 2, (s->a->y + s->b->y) / 2, (s->a->z + s->b->z) / 2,
                             index, COLOUR_MODE_LINE);
    // The background word must stay exactly as it is, so it gets no style bits.
    if (!c.background) w |= style_bits(c);
    s->colour = w;
    // End vertices can be shared with neighbouring segments, and the last segment added sets their
    // colour. This is why a pass that draws faces needs an array separate from the one that draws
    // lines.
    s->a->colour = w;
    s->b->colour = w;
    s->next = c.set->segments;
    c.set->segments = s;
    c.set->segmentCount++;
}

// The triangle is not yet on the frame's list, since clip_polygon may reject it or return another
// record. push_polygon takes whatever comes out of the clipping.
DrawPolygon* new_triangle(Ctx& c, DrawVertex* a, DrawVertex* b, DrawVertex* d) {
    DrawPolygon* p = plot_alloc<DrawPolygon>(c.area);
    p->count = 3;
    p->v = plot_alloc<DrawVertex*>(c.area, 3);
    p->v[0] = a;
    p->v[1] = b;
    p->v[2] = d;
    return p;
}

void push_polygon(Ctx& c, DrawPolygon* p) {
    p->next = c.set->polygons;
    c.set->polygons = p;
    c.set->polygonCount++;
}

// ---- passes ---------------------------------------------------------------------------------------

void build_points(Ctx& c) {
    auto* pl = static_cast<PlotPointList*>(c.object->data);
    VertexArray* a = copy_array(c, pl->vertices, pl->count, COLOUR_MODE_POINT, true, true, c.area);
    for (long i = 0; i < pl->count; ++i)
        if (a->v[i]) add_point(c, a->v[i], colour_of(c, c.value, a->v[i]->x, a->v[i]->y, a->v[i]->z, i, COLOUR_MODE_POINT));
}

void build_lattice_points(Ctx& c) {
    Lattice l = lattice(c, true, c.area);
    for (long i = 0; i < l.rows * l.cols; ++i) {
        DrawVertex* v = l.a->v[i];
        if (v) add_point(c, v, colour_of(c, c.value, v->x, v->y, v->z, i, COLOUR_MODE_POINT));
    }
}

void build_text(Ctx& c) {
    auto* t = static_cast<PlotText*>(c.object->data);
    VertexArray* a = new_array(c, 1, true, c.area);
    a->v[0] = copy_vertex(c.area, t->location);
    DrawVertex* v = a->v[0];
    if (!v) return;
    // The vertex is coloured before the clip test, since it is already on the frame's array list
    // even when no text is drawn at it.
    v->colour = colour_of(c, c.value, v->x, v->y, v->z, 0, COLOUR_MODE_TEXT);
    // A location outside the clip box drops the whole text, which is never cut. An empty string
    // makes no record either.
    if (!clip_point(v) || !t->text || !t->text[0]) return;
    DrawText* d = plot_alloc<DrawText>(c.area);
    d->v = v;
    d->align = static_cast<std::int16_t>(t->align);
    d->font = static_cast<std::int16_t>(c.opts.font);
    d->text = t->text;
    d->colour = v->colour;
    d->next = c.set->texts;
    c.set->texts = d;
    c.set->textCount++;
}

// An isosurface has no pieces until isosurface_extract has stored them in its data, so that call
// must come first.
PlotCurveList* pieces_of(const PlotObject* o) {
    if (o->kind == PLOT_ISOSURFACE) return static_cast<PlotIsoData*>(o->data)->polygons;
    return static_cast<PlotCurveList*>(o->data);
}

// Copies the vertices uncoloured, because colour items of these objects belong to pieces, not to
// vertices. The passes colour the vertices as they visit the pieces.
VertexArray* piece_vertices(Ctx& c, bool onList, StorageArea* area) {
    PlotCurveList* l = pieces_of(c.object);
    return copy_array(c, l->vertices, l->vertexCount, 0, false, onList, area);
}

// Piece indices come from the plot's data and are checked before each use. The vertex behind a
// valid index may still be null.
bool valid_index(const PlotCurveList* l, std::int32_t i) { return i >= 0 && i < l->vertexCount; }

// Draws each vertex once, however many pieces share it, and colours it by the first piece that
// names it. With pieces {0, 1, 2} and {2, 3}, vertex 2 takes item 0 and vertex 3 takes item 1.
void build_piece_points(Ctx& c) {
    PlotCurveList* l = pieces_of(c.object);
    VertexArray* a = piece_vertices(c, true, c.area);
    std::vector<long> owner(static_cast<std::size_t>(l->vertexCount), -1);
    long number = 0;
    for (PlotPiece* p = l->first; p; p = p->next, ++number)
        for (int k = 0; k < p->count; ++k)
            if (valid_index(l, p->indices[k]) && owner[p->indices[k]] < 0) owner[p->indices[k]] = number;
    for (long i = 0; i < l->vertexCount; ++i) {
        DrawVertex* v = a->v[i];
        if (!v) continue;
        // A vertex that no piece names is drawn too, with item 0.
        ColourWord w = colour_of(c, c.value, v->x, v->y, v->z, owner[i] < 0 ? 0 : owner[i], COLOUR_MODE_POINT);
        v->colour = w;
        add_point(c, v, w);
    }
}

// A piece of n indices gives up to n - 1 segments and is not closed. A bad index loses just the
// segments that touch it; the rest of the curve is still drawn.
void build_curves(Ctx& c) {
    PlotCurveList* l = pieces_of(c.object);
    VertexArray* a = piece_vertices(c, true, c.area);
    long number = 0;
    for (PlotPiece* p = l->first; p; p = p->next, ++number)
        for (int k = 1; k < p->count; ++k)
            if (valid_index(l, p->indices[k - 1]) && valid_index(l, p->indices[k]))
                add_segment(c, a->v[p->indices[k - 1]], a->v[p->indices[k]], c.value, number);
}

void build_polygon_edges(Ctx& c) {
    PlotCurveList* l = pieces_of(c.object);
    VertexArray* a = piece_vertices(c, true, c.area);
    long number = 0;
    for (PlotPiece* p = l->first; p; p = p->next) {
        if (p->count < 1) continue;
        for (int k = 0; k < p->count; ++k) {
            // The modulo joins the last index back to the first: three indices give 0-1, 1-2 and
            // 2-0. An edge shared by two polygons is drawn once for each of them.
            std::int32_t i = p->indices[k], j = p->indices[(k + 1) % p->count];
            if (valid_index(l, i) && valid_index(l, j)) add_segment(c, a->v[i], a->v[j], c.value, number);
        }
        ++number;
    }
}

double clamp_to(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Gives each polygon one colour, taken at the mean of its vertices, and splits it into a fan of
// triangles around its first vertex. The fan covers the polygon exactly when that polygon is
// convex.
void build_polygon_faces(Ctx& c) {
    PlotCurveList* l = pieces_of(c.object);
    VertexArray* a = piece_vertices(c, true, c.area);
    long number = -1;
    for (PlotPiece* p = l->first; p; p = p->next) {
        // Counted before the checks below, so a skipped piece still uses up its number and later
        // pieces keep their own colour items.
        ++number;
        if (p->count < 3) continue;
        bool ok = true;
        double cx = 0, cy = 0, cz = 0;
        for (int k = 0; k < p->count && ok; ++k) {
            // One bad index or missing vertex drops the whole polygon, because the fan needs each
            // corner.
            ok = valid_index(l, p->indices[k]) && a->v[p->indices[k]];
            if (ok) {
                cx += a->v[p->indices[k]]->x;
                cy += a->v[p->indices[k]]->y;
                cz += a->v[p->indices[k]]->z;
            }
        }
        if (!ok) continue;
        // A polygon partly outside the view can have its mean out there as well; the clamp keeps
        // the point given to the colour function inside the view box.
        cx = clamp_to(cx / p->count, c.view.lo[0], c.view.hi[0]);
        cy = clamp_to(cy / p->count, c.view.lo[1], c.view.hi[1]);
        cz /= p->count;
        if (c.plot->dimension == 3) cz = clamp_to(cz, c.view.lo[2], c.view.hi[2]);
        ColourWord w = colour_of(c, c.value, cx, cy, cz, number, COLOUR_MODE_PATCH);
        DrawVertex* v0 = a->v[p->indices[0]];
        // Counting down and pushing at the head leaves the triangles in rising order. For five
        // indices they are made as (0,4,3), (0,3,2), (0,2,1), and the list starts with (0,2,1).
        for (int k = p->count - 1; k >= 2; --k) {
            DrawVertex* vk = a->v[p->indices[k]];
            DrawVertex* vk1 = a->v[p->indices[k - 1]];
            // Must come before clipping: a vertex made by a cut takes its colour from the triangle
            // vertex it is cut from.
            v0->colour = vk->colour = vk1->colour = w;
            DrawPolygon* t = clip_polygon(new_triangle(c, v0, vk, vk1), c.area);
            if (!t) continue;
            t->colour = w;
            push_polygon(c, t);
        }
    }
}

// Draws the sides of the cells, where A and B lie in row r, C and D in the next row, and B and D
// in the next column. Each inner side is drawn by one of its two cells.
void build_grid_lines(Ctx& c) {
    Lattice l = lattice(c, true, c.area);
    int triangular = c.opts.gridStyle == 1;
    PlotColour mean;
    double data[3];
    for (long r = 0; r + 1 < l.rows; ++r)
        for (long col = 0; col + 1 < l.cols; ++col) {
            long A = l.index(r, col), B = l.index(r, col + 1), C = l.index(r + 1, col), D = l.index(r + 1, col + 1);
            // The mean is already one colour, so item 0 is passed with it. A null corner is caught
            // in add_segment, which then drops just that side.
            auto edge = [&](long i, long j) {
                long idx[2] = {i, j};
                add_segment(c, l.a->v[i], l.a->v[j], mean_value(c.value, idx, 2, &mean, data), 0);
            };
            edge(A, B);
            // Sides BD and DC are left to the next cell as its CA and AB, except in the last
            // column and row, where no next cell exists. A 3 by 3 lattice gives 4 * 2 + 2 + 2 = 12
            // segments.
            if (col + 2 == l.cols) edge(B, D);
            if (r + 2 == l.rows) edge(D, C);
            edge(C, A);
            // The same diagonal along which the patches and contours split a cell.
            if (triangular) edge(B, C);
        }
}

void build_grid_patches(Ctx& c) {
    Lattice l = lattice(c, true, c.area);
    PlotColour mean;
    double data[3];
    for (long r = 0; r + 1 < l.rows; ++r)
        for (long col = 0; col + 1 < l.cols; ++col) {
            long A = l.index(r, col), B = l.index(r, col + 1), C = l.index(r + 1, col), D = l.index(r + 1, col + 1);
            // Both triangles share the diagonal BC. A missing corner A or D loses one triangle; a
            // missing B or C loses the whole cell.
            long tris[2][3] = {{A, C, B}, {B, C, D}};
            for (auto& t : tris) {
                if (!l.a->v[t[0]] || !l.a->v[t[1]] || !l.a->v[t[2]]) continue;
                DrawPolygon* p = clip_polygon(new_triangle(c, l.a->v[t[0]], l.a->v[t[1]], l.a->v[t[2]]), c.area);
                if (!p) continue;
                double cx = 0, cy = 0, cz = 0;
                // The mean position is taken over the clipped outline, which can have more than
                // three corners, so the colour fits the part that is seen.
                for (int k = 0; k < p->count; ++k) {
                    cx += p->v[k]->x;
                    cy += p->v[k]->y;
                    cz += p->v[k]->z;
                }
                p->colour = colour_of(c, mean_value(c.value, t, 3, &mean, data), cx / p->count, cy / p->count,
                                      cz / p->count, 0, COLOUR_MODE_PATCH);
                push_polygon(c, p);
            }
        }
}

// ---- contours -------------------------------------------------------------------------------------

struct Contour {
    Ctx* c;
    TickSet* levels;
    ColourWord style;
    const PlotColour* value;
    // End vertices not yet in a listed array. flush moves them to one, so a pass must end with
    // flush or the last ones would be missing from the frame's arrays.
    std::vector<DrawVertex*> collector;
};

void flush(Contour& k) {
    if (k.collector.empty()) return;
    VertexArray* a = new_array(*k.c, static_cast<long>(k.collector.size()), true, k.c->area);
    for (std::size_t i = 0; i < k.collector.size(); ++i) a->v[i] = k.collector[i];
    k.collector.clear();
}

void contour_segment(Contour& k, double x1, double y1, double x2, double y2, double g) {
    Ctx& c = *k.c;
    // Vertices are added in pairs, so the collector is emptied at 998 and never outgrows the 1000
    // places reserved in contour_setup.
    if (k.collector.size() > 997) flush(k);
    DrawVertex* a = plot_alloc<DrawVertex>(c.area);
    DrawVertex* b = plot_alloc<DrawVertex>(c.area);
    *a = DrawVertex{x1, y1, g, 0};
    *b = DrawVertex{x2, y2, g, 0};
    DrawSegment* s = plot_alloc<DrawSegment>(c.area);
    s->a = a;
    s->b = b;
    if (!clip_segment(s, c.area)) return;
    // The uncut ends are collected here even if the segment now uses others; vertices made by
    // cutting are listed by clip_list_end.
    k.collector.push_back(a);
    k.collector.push_back(b);
    s->colour = k.style | colour_of(c, k.value, (s->a->x + s->b->x) / 2, (s->a->y + s->b->y) / 2, g, 0, COLOUR_MODE_LINE);
    // The ends are coloured by their own positions, so a colour function of x and y can vary along
    // the segment.
    s->a->colour = k.style | colour_of(c, k.value, s->a->x, s->a->y, g, 0, COLOUR_MODE_LINE);
    s->b->colour = k.style | colour_of(c, k.value, s->b->x, s->b->y, g, 0, COLOUR_MODE_LINE);
    s->next = c.set->segments;
    c.set->segments = s;
    c.set->segmentCount++;
}

// For each level, finds where the plane z = g meets the triangle and draws that line. Corners are
// first classed as above, below or on the level; the class pattern then decides which sides are
// crossed.
void contour_triangle(Contour& k, const DrawVertex* V[3]) {
    constexpr double eps = 2e-10;
    double zmin = std::fmin(V[0]->z, std::fmin(V[1]->z, V[2]->z));
    double zmax = std::fmax(V[0]->z, std::fmax(V[1]->z, V[2]->z));
    for (int li = 0; li < k.levels->count; ++li) {
        double g = k.levels->positions[li];
        // Written as a negation so that a NaN level is skipped too.
        if (!(g >= zmin && g <= zmax)) continue;
        int cls[3];   // 1 above, -1 below, 0 on the level
        for (int i = 0; i < 3; ++i) {
            double d = V[i]->z - g;
            // The tolerance puts corners very near the level exactly on it, which avoids tiny
            // segments beside a corner.
            cls[i] = d > eps ? 1 : (d < -eps ? -1 : 0);
        }
        auto P = [&](int i, int j, double* x, double* y) {
            // Linear position of the level on side i-j: heights 1 and 3 with level 1.5 give t =
            // 0.25. P is called only for corners of opposite class, so the divisor cannot be zero.
            double t = (g - V[i]->z) / (V[j]->z - V[i]->z);
            *x = V[i]->x + t * (V[j]->x - V[i]->x);
            *y = V[i]->y + t * (V[j]->y - V[i]->y);
        };
        double x1, y1, x2, y2;
        int a = cls[0], b = cls[1], d = cls[2];
        if (a != 0 && b != 0 && d != 0) {
            if (a == b && b == d) continue;
            // One corner is alone on its side of the level, and the line crosses the two sides
            // that meet there. Heights 0, 0, 2 with level 1 isolate corner 2, so sides 0-2 and 1-2
            // are cut at their middles.
            if (a == b) { P(0, 2, &x1, &y1); P(1, 2, &x2, &y2); }
            else if (b == d) { P(0, 1, &x1, &y1); P(0, 2, &x2, &y2); }
            else { P(0, 1, &x1, &y1); P(1, 2, &x2, &y2); }
            contour_segment(k, x1, y1, x2, y2, g);
            continue;
        }
        int zeros = (a == 0) + (b == 0) + (d == 0);
        if (zeros == 1) {
            if (a == 0) {
                // The other two corners lie on the same side, so the level merely touches this
                // corner and there is nothing to draw.
                if (b == d) continue;
                P(1, 2, &x2, &y2);
                contour_segment(k, V[0]->x, V[0]->y, x2, y2, g);
            } else if (b == 0) {
                if (a == d) continue;
                P(0, 2, &x2, &y2);
                contour_segment(k, V[1]->x, V[1]->y, x2, y2, g);
            } else {
                if (a == b) continue;
                P(0, 1, &x1, &y1);
                contour_segment(k, x1, y1, V[2]->x, V[2]->y, g);
            }
        } else if (zeros == 2) {
            // Two corners on the level make their whole side the contour. A neighbouring triangle
            // with the same side draws it again.
            if (a != 0) contour_segment(k, V[1]->x, V[1]->y, V[2]->x, V[2]->y, g);
            else if (b != 0) contour_segment(k, V[0]->x, V[0]->y, V[2]->x, V[2]->y, g);
            else contour_segment(k, V[0]->x, V[0]->y, V[1]->x, V[1]->y, g);
        } else {
            // A flat triangle lying in the level has no single line, so its outline is drawn.
            contour_segment(k, V[0]->x, V[0]->y, V[1]->x, V[1]->y, g);
            contour_segment(k, V[0]->x, V[0]->y, V[2]->x, V[2]->y, g);
            contour_segment(k, V[2]->x, V[2]->y, V[1]->x, V[1]->y, g);
        }
    }
}

// Levels are spread over the z range of the view box and live in temp. On false there are no
// levels, and the caller returns without drawing.
bool contour_setup(Ctx& c, Contour& k) {
    k.c = &c;
    k.style = style_bits(c);
    k.levels = tick_set_build(c.temp, c.view.lo[2], c.view.hi[2], 10, 0, c.opts.contours, 0);
    k.collector.reserve(1000);
    return k.levels != nullptr;
}

void build_grid_contours(Ctx& c) {
    Contour k;
    if (!contour_setup(c, k)) return;
    // These vertices only feed the interpolation; contour_segment makes its own in the drawing
    // area. They can therefore stay off the list and in temp.
    Lattice l = lattice(c, false, c.temp);
    PlotColour mean;
    double data[3];
    for (long r = 0; r + 1 < l.rows; ++r)
        for (long col = 0; col + 1 < l.cols; ++col) {
            long A = l.index(r, col), B = l.index(r, col + 1), C = l.index(r + 1, col), D = l.index(r + 1, col + 1);
            long corners[4] = {A, B, C, D};
            // One mean over the four corners serves both triangles, so the contour value does not
            // change at the cell's diagonal.
            k.value = mean_value(c.value, corners, 4, &mean, data);
            const DrawVertex* t1[3] = {l.a->v[A], l.a->v[B], l.a->v[C]};
            const DrawVertex* t2[3] = {l.a->v[B], l.a->v[D], l.a->v[C]};
            if (t1[0] && t1[1] && t1[2]) contour_triangle(k, t1);
            if (t2[0] && t2[1] && t2[2]) contour_triangle(k, t2);
        }
    flush(k);
}

void build_polygon_contours(Ctx& c) {
    Contour k;
    if (!contour_setup(c, k)) return;
    PlotCurveList* l = pieces_of(c.object);
    VertexArray* a = piece_vertices(c, false, c.area);
    int per = per_item(c.value);
    PlotColour one;
    double data[3];
    long number = -1;
    for (PlotPiece* p = l->first; p; p = p->next) {
        ++number;
        if (p->count < 3) continue;
        bool ok = true;
        for (int i = 0; i < p->count && ok; ++i) ok = valid_index(l, p->indices[i]) && a->v[p->indices[i]];
        if (!ok) continue;
        // With per-item data the mean over a single index simply picks out this polygon's item.
        k.value = per ? mean_value(c.value, &number, 1, &one, data) : c.value;
        for (int i = p->count - 1; i >= 2; --i) {
            const DrawVertex* t[3] = {a->v[p->indices[0]], a->v[p->indices[i]], a->v[p->indices[i - 1]]};
            contour_triangle(k, t);
        }
    }
    flush(k);
}

// ---- room for the drawables ------------------------------------------------------------------------

// Words of the drawing area a record of T takes.
template <typename T>
constexpr std::size_t words_of(std::size_t count = 1) {
    // Rounds up to whole words: with 8-byte words, 20 bytes take (20 + 7) / 8 = 3.
    return (count * sizeof(T) + sizeof(DagWord) - 1) / sizeof(DagWord);
}

// Words the passes of a lattice or polygon object will take from the drawing area in the given
// style, as far as they can be told before the object is built (clipping may add some, and
// contours are not counted); 0 for other objects.
std::size_t drawable_words(const Ctx& c, int style) {
    std::size_t vertices = 0, faces = 0, edges = 0;   // faces: triangles; edges: segments
    const int kind = c.object->kind;
    if (kind == PLOT_GRID || kind == PLOT_MESH) {
        std::size_t rows = 0, cols = 0;
        if (kind == PLOT_GRID) {
            const auto* g = static_cast<const PlotGridData*>(c.object->data);
            rows = g->rows > 0 ? std::size_t(g->rows) : 0;
            cols = g->cols > 0 ? std::size_t(g->cols) : 0;
        } else {
            const auto* m = static_cast<const PlotMeshData*>(c.object->data);
            rows = m->rows > 0 ? std::size_t(m->rows) : 0;
            cols = m->cols > 0 ? std::size_t(m->cols) : 0;
        }
        // Without two rows and two columns there is no cell, so nothing is reserved; the records
        // are then allocated as they come.
        if (rows < 2 || cols < 2) return 0;
        const std::size_t cells = (rows - 1) * (cols - 1);
        vertices = rows * cols;
        faces = 2 * cells;
        // Slightly more than build_grid_lines makes: a 3 by 4 lattice has 6 cells and is counted
        // as 12 + 7 = 19, while 17 are drawn.
        edges = 2 * cells + rows + cols + (c.opts.gridStyle == 1 ? cells : 0);
    } else if (kind == PLOT_POLYGONS || kind == PLOT_ISOSURFACE) {
        const PlotCurveList* l = pieces_of(c.object);
        if (!l || l->vertexCount <= 0) return 0;
        vertices = std::size_t(l->vertexCount);
        for (const PlotPiece* p = l->first; p; p = p->next) {
            if (p->count <= 0) continue;
            edges += std::size_t(p->count);
            // A fan over n corners has n - 2 triangles, as in build_polygon_faces.
            if (p->count >= 3) faces += std::size_t(p->count) - 2;
        }
    } else {
        return 0;
    }
    const std::size_t array = words_of<VertexArray>() + words_of<DrawVertex*>(vertices) + vertices * words_of<DrawVertex>();
    const std::size_t patches = faces * (words_of<DrawPolygon>() + words_of<DrawVertex*>(3));
    const std::size_t lines = edges * words_of<DrawSegment>();
    std::size_t words = 0;
    switch (style) {
    case STYLE_HIDDEN:
    case STYLE_PATCH: words = 2 * array + patches + lines; break;   // two passes, each with its vertex array
    case STYLE_PATCHNOGRID:
    case STYLE_PATCHCONTOUR: words = array + patches; break;
    case STYLE_POINT: words = array + vertices * words_of<DrawPoint>(); break;
    case STYLE_CONTOUR: return 0;
    default: words = array + lines; break;
    }
    // The word an aligned area keeps free behind its last request, and the object's entry.
    return words + 1 + words_of<DrawObjectEntry>();
}

// ---- dispatch -------------------------------------------------------------------------------------

void run_passes(Ctx& c, int style) {
    // A large surface's records in one run of memory (tovu/storage.h), not in hundreds of blocks.
    storage_reserve(c.area, drawable_words(c, style));
    int kind = c.object->kind;
    if (kind == PLOT_POINTS) return build_points(c);
    if (kind == PLOT_TEXT) return build_text(c);
    if (kind == PLOT_CURVES) return style == STYLE_POINT ? build_piece_points(c) : build_curves(c);
    bool lattice = kind == PLOT_GRID || kind == PLOT_MESH;
    bool polys = kind == PLOT_POLYGONS || kind == PLOT_ISOSURFACE;
    if (!lattice && !polys) return;
    // Both families follow the same pass order, so the switch below is written once for lattices
    // and polygons.
    auto lines = lattice ? build_grid_lines : build_polygon_edges;
    auto patches = lattice ? build_grid_patches : build_polygon_faces;
    auto contours = lattice ? build_grid_contours : build_polygon_contours;
    switch (style) {
    case STYLE_HIDDEN:
        // Lines take the object's colour and must be built before the paint changes to Background,
        // which then fills the faces that hide what is behind them.
        lines(c);
        use_colour(c, Paint::Background);
        patches(c);
        break;
    case STYLE_PATCH:
        // Faces first, in the object's colour; the lines then get the grid colour in an array of
        // their own, so the face vertices keep theirs.
        patches(c);
        use_colour(c, Paint::Grid);
        lines(c);
        break;
    case STYLE_PATCHNOGRID: patches(c); break;
    case STYLE_PATCHCONTOUR:
        patches(c);
        use_colour(c, Paint::Grid);
        contours(c);
        break;
    case STYLE_POINT:
        if (lattice) build_lattice_points(c); else build_piece_points(c);
        break;
    case STYLE_CONTOUR: contours(c); break;
    // Any other style value draws lines, also for a lattice or polygon object.
    default: lines(c); break;
    }
}

}  // namespace

// Works field by field, with zero or null meaning not set. An explicit 0 in own therefore cannot
// override a non-zero fallback.
void merge_object_options(const ObjectOptions* own, const ObjectOptions* fallback, ObjectOptions* r) {
    r->name = own->name ? own->name : fallback->name;
    r->colour = own->colour ? own->colour : fallback->colour;
    r->gridStyle = own->gridStyle ? own->gridStyle : fallback->gridStyle;
    r->style = own->style ? own->style : fallback->style;
    r->contours = own->contours ? own->contours : fallback->contours;
    r->symbol = own->symbol ? own->symbol : fallback->symbol;
    r->lineStyle = own->lineStyle ? own->lineStyle : fallback->lineStyle;
    r->font = own->font ? own->font : fallback->font;
    r->thickness = own->thickness ? own->thickness : fallback->thickness;
}

// Builds one set per frame. Within a frame the order is fixed: view box, clip box, objects, then
// the list of vertices made by clipping. Options are merged in two steps, so an object's setting
// wins over its frame's, and the frame's over the plot's.
PlotDrawables* plot_build_drawables(PlotRecord* plot, StorageArea* area, int inverse) {
    ScopedArea temp(STORAGE_ALIGN8 | STORAGE_NOZERO, "draw-temp");
    // The clip box is file-level state in clip.cpp. The destructor turns it off on a normal return
    // and on an exception, so a later caller of the clip functions does not inherit this plot's
    // box.
    struct ClipReset {
        ~ClipReset() { clip_off(); }
    } clipReset;
    PlotDrawables* head = nullptr;
    PlotDrawables* tail = nullptr;
    for (PlotFrame* frame = plot->first; frame; frame = frame->next) {
        PlotDrawables* set = plot_alloc<PlotDrawables>(area);
        if (tail) tail->next = set; else head = set;
        tail = set;
        ObjectOptions frameOptions;
        merge_object_options(&frame->objectOptions, &plot->objectOptions, &frameOptions);
        Ctx c{};
        c.plot = plot;
        c.frame = frame;
        c.set = set;
        c.area = area;
        c.temp = temp.get();
        c.inverse = inverse;
        plot_view_box(plot, frame, &c.view);
        set->xmin = c.view.lo[0]; set->xmax = c.view.hi[0];
        set->ymin = c.view.lo[1]; set->ymax = c.view.hi[1];
        if (plot->dimension == 3) {
            set->zmin = c.view.lo[2];
            set->zmax = c.view.hi[2];
        }
        clip_box_begin(plot, frame, set, area);
        int number = 0;
        for (PlotObject* o = frame->first; o; o = o->next) {
            ++number;
            c.object = o;
            merge_object_options(&o->options, &frameOptions, &c.opts);
            if (o->kind == PLOT_ISOSURFACE) {
                // Must run before run_passes, which counts the pieces for its reservation and then
                // draws them.
                isosurface_extract(plot, o, area);
                PlotColour* v = c.opts.colour;
                if (v && per_item(v)) v->kind = 0;   // per-item data cannot follow extracted polygons
            }
            // Also undoes the Grid or Background paint left by the previous object's passes.
            use_colour(c, Paint::Object);
            int style = c.opts.style;
            if (style == STYLE_DEFAULT) style = plot->dimension == 2 ? STYLE_LINE : STYLE_PATCH;
            run_passes(c, style);
            DrawObjectEntry* e = plot_alloc<DrawObjectEntry>(area);
            e->object = static_cast<std::int16_t>(number);
            e->style = style;
            // Lists grow at the head, so an object's records run from here to the head stored in
            // the next entry, which is the object before it. If object 1 adds s1 and s2, and
            // object 2 adds s3, the list is s3, s2, s1; entry 2 holds s3 and its run stops at s2,
            // held by entry 1. An object that added nothing has the same head as its predecessor.
            e->segments = set->segments;
            e->polygons = set->polygons;
            e->points = set->points;
            e->next = set->objects;
            set->objects = e;
        }
        // Comes after the last object, when no more vertices can be cut for this frame, and before
        // the next clip_box_begin, which empties the collection.
        clip_list_end(plot, frame, set, area);
    }
    return head;
}

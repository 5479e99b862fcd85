// Outlines of visible pieces: joining the two chains, cleaning and handing the outline out.

#include "plot/plot_boundary.h"

#include <cmath>
#include <cstdlib>

#include "plot/plot_storage_records.h"
#include "plot/plot_sweep.h"

namespace {

// Turns the two edge chains around a visible piece into one closed outline for output_polygon.
// boundary_begin must come first: it sets up the record area and the point stack the rest share,
// and boundary_end releases both. In between, boundary_edge_new links records into chains, and
// boundary_emit copies their points to the stack, gives the records back, then cleans and measures
// the outline there. liveRecords, the number of records in use, bounds each walk along a chain.
StorageArea boundaryArea;
long liveRecords = 0;
double* stackX = nullptr;
double* stackY = nullptr;
int capacity = 0;
int count = 0;

void push(double x, double y) {
    if (count >= capacity) {
        int grown = capacity ? 2 * capacity : 100;
        auto* nx = static_cast<double*>(std::realloc(stackX, sizeof(double) * grown));
        // Stored at once, since a successful realloc has released the old block; capacity follows
        // only when both arrays have grown.
        if (nx) stackX = nx;
        auto* ny = nx ? static_cast<double*>(std::realloc(stackY, sizeof(double) * grown)) : nullptr;
        if (ny) stackY = ny;
        if (!nx || !ny) tovu_error("graphics out of memory");
        capacity = grown;
    }
    stackX[count] = x;
    stackY[count] = y;
    ++count;
}

void giveBack(BoundaryEdge* e) {
    if (e->live != 1) return;   // already on the free list
    e->live = 0;
    --liveRecords;
    area_give_back(&boundaryArea, e);
}

// The comparison is strict: with a tolerance of 0 even identical points count as apart.
bool coincide(double ax, double ay, double bx, double by, double tx, double ty) {
    return std::fabs(ax - bx) < tx && std::fabs(ay - by) < ty;
}

}  // namespace

void boundary_begin() {
    std::free(stackX);
    std::free(stackY);
    stackX = static_cast<double*>(std::malloc(sizeof(double) * 100));
    stackY = static_cast<double*>(std::malloc(sizeof(double) * 100));
    if (!stackX || !stackY) {
        std::free(stackX);
        std::free(stackY);
        stackX = stackY = nullptr;
        capacity = 0;
        tovu_error("graphics out of memory");
    }
    capacity = 100;
    count = 0;
    liveRecords = 0;
    storage_init(&boundaryArea, STORAGE_ALIGN8 | STORAGE_NOZERO, "boundary");
}

void boundary_end() {
    std::free(stackX);
    std::free(stackY);
    stackX = stackY = nullptr;
    capacity = count = 0;
    liveRecords = 0;
    storage_free(&boundaryArea);
}

int boundary_stack_capacity() { return capacity; }

BoundaryEdge* boundary_edge_new(double x, double y, BoundaryEdge* next) {
    auto* e = area_record<BoundaryEdge>(&boundaryArea);
    e->x = x;
    e->y = y;
    e->next = next;
    e->live = 1;
    ++liveRecords;
    return e;
}

void boundary_chain_free(BoundaryChain chain) {
    for (long steps = liveRecords; chain && steps > 0; --steps) {
        BoundaryEdge* next = chain->next;
        if (chain->live != 1) break;
        giveBack(chain);
        chain = next;
    }
}

// Compacts the ring in place and repeats both passes until neither drops a point, because a
// removal gives its neighbours new neighbours that may coincide or line up. Answers 0 when fewer
// than three points remain.
int boundary_clean(double* xs, double* ys, int n) {
    const double tx = 100 * sweep_tol.x, ty = 100 * sweep_tol.y;
    bool changed = true;
    while (changed && n >= 3) {
        changed = false;
        // 1. Points that coincide with their successor (cyclically) go.
        int j = 0;
        for (int k = 0; k < n; ++k) {
            if (j > 0 && coincide(xs[k], ys[k], xs[j - 1], ys[j - 1], tx, ty)) continue;
            xs[j] = xs[k];
            ys[j] = ys[k];
            ++j;
        }
        while (j >= 2 && coincide(xs[j - 1], ys[j - 1], xs[0], ys[0], tx, ty)) --j;
        if (j != n) changed = true;
        n = j;
        if (n < 3) break;
        // 2. Points on the straight run between their neighbours go, one at a time from the
        // kept ones, so a long straight run shrinks to its two ends.
        j = 0;
        for (int k = 0; k < n; ++k) {
            double px = j > 0 ? xs[j - 1] : xs[n - 1], py = j > 0 ? ys[j - 1] : ys[n - 1];
            double qx = xs[ring_next(k, n)], qy = ys[ring_next(k, n)];
            double cross = (xs[k] - px) * (qy - ys[k]) - (qx - xs[k]) * (ys[k] - py);
            // The cross product is twice the triangle's area: for (0,0), (1,0), (2,0) it is 0 and
            // the middle point goes. A spike that doubles back on its line, as (0,0), (5,0),
            // (2,0), goes too.
            if (std::fabs(cross) < sweep_tol.area) continue;
            xs[j] = xs[k];
            ys[j] = ys[k];
            ++j;
        }
        if (j != n) changed = true;
        n = j;
    }
    return n < 3 ? 0 : n;
}

void boundary_emit(double x, double y, BoundaryChain first, BoundaryChain second, const DrawPolygon* polygon) {
    // Nothing is drawn for a background fill, but the chains are used up here as well, so the
    // caller must not touch them after either path.
    if (polygon->colour & COLOUR_BACKGROUND_FILL) {
        boundary_chain_free(first);
        boundary_chain_free(second);
        return;
    }
    count = 0;
    push(x, y);
    long limit = liveRecords;
    for (BoundaryEdge* e = first; e && e->live == 1 && limit > 0; --limit) {
        BoundaryEdge* next = e->next;
        push(e->x, e->y);
        giveBack(e);
        e = next;
    }
    // Marks where the reversal begins: with A, B in the first chain and C, D in the second, start
    // is 3 and the stack ends as (x, y), A, B, D, C.
    int start = count;
    limit = liveRecords;
    for (BoundaryEdge* e = second; e && e->live == 1 && limit > 0; --limit) {
        BoundaryEdge* next = e->next;
        push(e->x, e->y);
        giveBack(e);
        e = next;
    }
    // The second chain is read newest first; the outline wants it oldest first.
    for (int i = start, j = count - 1; i < j; ++i, --j) {
        std::swap(stackX[i], stackX[j]);
        std::swap(stackY[i], stackY[j]);
    }
    int n = boundary_clean(stackX, stackY, count);
    if (n < 3) return;
    double a2 = 0;
    for (int i = 0; i < n; ++i) {
        int k = ring_next(i, n);
        a2 += stackX[i] * stackY[k] - stackX[k] * stackY[i];
    }
    // a2 is twice the signed area (2 for a unit square); its absolute value lets either winding
    // through, while slivers are dropped.
    if (std::fabs(a2) > 100 * sweep_tol.area) output_polygon(n, stackX, stackY, polygon->colour);
}

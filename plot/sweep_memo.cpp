// The last hidden-surface sweep of a frame, kept and replayed (sweep_memo.h).
#include "plot/sweep_memo.h"

#include <algorithm>
#include <cstring>

#include "plot/plot_hidden_surface.h"

namespace {

// Key words that stand for no vertex record, no vertex list and no text; a vertex's number is
// below 2^32, so none of them is a number.
constexpr std::uint64_t kNoVertex = ~std::uint64_t{0};
constexpr std::uint64_t kNoVertexList = kNoVertex - 1;
constexpr std::uint64_t kNoText = kNoVertex - 2;
// Follows a polygon of no vertex (a count of 0 or less) that has a vertex list.
constexpr std::uint64_t kEmptyVertexList = kNoVertex - 3;
// The vertex table's first size in slots; it doubles when half full.  A 50 x 50 surface drawn as
// patches with grid lines meets some 5,000 vertex records.
constexpr std::size_t kFirstTableSize = 4096;
constexpr std::uint64_t kAddressMix = 0x9E3779B97F4A7C15ull;   // 2^64 / golden ratio
constexpr int kMixShift = 32;

std::uint64_t bitsOf(double d) {
    std::uint64_t u;
    std::memcpy(&u, &d, sizeof u);
    return u;
}

std::size_t slotOf(const DrawVertex* v, std::size_t mask) {
    // Records are 8-byte aligned: the low bits say nothing.
    return static_cast<std::size_t>(((reinterpret_cast<std::uintptr_t>(v) >> 3) * kAddressMix) >> kMixShift) & mask;
}

}  // namespace

// ---- recording ----------------------------------------------------------------------------------

// Hands every call of the sweep to the output side in hand after keeping it, and notes whether
// the sweep asked the interrupt test (it does after its first event) and was told to stop.
struct SweepMemo::Tap : PlotOutputCallbacks {
    Tap(PlotOutputCallbacks* target, Output& output) : PlotOutputCallbacks{}, out(target), kept(output) {
        storage = out->storage;
        background = out->background;
        point = [](PlotOutputCallbacks* cb, double x, double y, ColourWord c) {
            Tap* t = self(cb);
            t->keep(Call::Point, 0, c, {x, y});
            if (t->out->point) t->out->point(t->out, x, y, c);
        };
        line = [](PlotOutputCallbacks* cb, double x1, double y1, double x2, double y2, ColourWord c) {
            Tap* t = self(cb);
            t->keep(Call::Line, 0, c, {x1, y1, x2, y2});
            if (t->out->line) t->out->line(t->out, x1, y1, x2, y2, c);
        };
        polygon = [](PlotOutputCallbacks* cb, int n, const double* xs, const double* ys, ColourWord c) {
            Tap* t = self(cb);
            t->keep(Call::Polygon, n, c, {});
            if (n > 0) {
                t->kept.values.insert(t->kept.values.end(), xs, xs + n);
                t->kept.values.insert(t->kept.values.end(), ys, ys + n);
            }
            if (t->out->polygon) t->out->polygon(t->out, n, xs, ys, c);
        };
        text = [](PlotOutputCallbacks* cb, double x, double y, const char* s, int align, ColourWord c, int font) {
            Tap* t = self(cb);
            t->keep(Call::Text, 0, c, {x, y});
            Piece& p = t->kept.pieces.back();
            p.align = align;
            p.font = font;
            p.text = t->kept.texts.size();
            t->kept.texts.emplace_back(s ? s : "");
            if (t->out->text) t->out->text(t->out, x, y, s, align, c, font);
        };
        interruptTest = [](PlotOutputCallbacks* cb) {
            Tap* t = self(cb);
            t->asked = true;
            const int answer = t->out->interruptTest ? t->out->interruptTest(t->out) : 0;
            if (answer) t->interrupted = true;
            return answer;
        };
    }

    static Tap* self(PlotOutputCallbacks* cb) { return static_cast<Tap*>(cb); }
    void keep(Call call, int count, ColourWord colour, std::initializer_list<double> values) {
        kept.pieces.push_back(Piece{call, count, colour, 0, 0, kept.values.size(), 0});
        kept.values.insert(kept.values.end(), values);
    }

    PlotOutputCallbacks* out;
    Output& kept;
    bool asked = false;
    bool interrupted = false;
};

void SweepMemo::sweep(PlotDrawables* set, const PlotRecord* plot, PlotOutputCallbacks* cb) {
    if (!set || !cb) {
        plot_hidden_surface(set, plot, cb);
        return;
    }
    // Only the kept sweep stays between calls: the key in hand, the recording and the vertex
    // table give their storage back (they are as large again as the kept sweep), on an error too.
    struct Release {
        SweepMemo& memo;
        ~Release() {
            memo.next_ = Key{};
            memo.recording_ = Output{};
            std::vector<VertexSlot>().swap(memo.table_);
        }
    } release{*this};
    makeKey(set, next_);
    if (kept_ && next_ == key_) {
        ++replays_;
        replay(cb);
        return;
    }
    kept_ = false;
    recording_.clear();
    Tap tap(cb, recording_);
    plot_hidden_surface(set, plot, &tap);
    if (!tap.asked || tap.interrupted) return;
    std::swap(key_, next_);
    std::swap(output_, recording_);
    // Kept for as long as the plot lives: no room to grow.
    key_.words.shrink_to_fit();
    output_.pieces.shrink_to_fit();
    output_.values.shrink_to_fit();
    kept_ = true;
}

void SweepMemo::clear() {
    kept_ = false;
    key_.clear();
    output_.clear();
}

void SweepMemo::replay(PlotOutputCallbacks* cb) const {
    for (const Piece& p : output_.pieces) {
        const double* v = output_.values.data() + p.first;
        switch (p.call) {
        case Call::Point:
            if (cb->point) cb->point(cb, v[0], v[1], p.colour);
            break;
        case Call::Line:
            if (cb->line) cb->line(cb, v[0], v[1], v[2], v[3], p.colour);
            break;
        case Call::Polygon:
            if (cb->polygon) cb->polygon(cb, p.count, v, v + std::max(p.count, 0), p.colour);
            break;
        case Call::Text:
            if (cb->text) cb->text(cb, v[0], v[1], output_.texts[p.text].c_str(), p.align, p.colour, p.font);
            break;
        }
    }
}

// ---- the key ------------------------------------------------------------------------------------

void SweepMemo::growTable() {
    std::vector<VertexSlot> old = std::move(table_);
    table_.assign(old.empty() ? kFirstTableSize : 2 * old.size(), VertexSlot{nullptr, 0});
    const std::size_t mask = table_.size() - 1;
    for (const VertexSlot& s : old) {
        if (!s.vertex) continue;
        std::size_t i = slotOf(s.vertex, mask);
        while (table_[i].vertex) i = (i + 1) & mask;
        table_[i] = s;
    }
}

// Inlined into makeKey's loops: called once a vertex reference (some 24,000 for a 50 x 50
// surface with its grid lines), the call and its saved registers cost 0.24 M instructions.
[[gnu::always_inline]] inline void SweepMemo::addVertex(const DrawVertex* v, Key& key) {
    if (!v) {
        key.words.push_back(kNoVertex);
        return;
    }
    const std::size_t mask = table_.size() - 1;
    std::size_t i = slotOf(v, mask);
    while (table_[i].vertex && table_[i].vertex != v) i = (i + 1) & mask;
    if (table_[i].vertex) {
        key.words.push_back(table_[i].number);
        return;
    }
    // Met for the first time: its number, then what it holds.
    table_[i] = VertexSlot{v, numbered_};
    key.words.push_back(numbered_);
    ++numbered_;
    key.words.push_back(bitsOf(v->x));
    key.words.push_back(bitsOf(v->y));
    key.words.push_back(bitsOf(v->z));
    key.words.push_back(v->colour);
    if (2 * std::size_t{numbered_} > table_.size()) growTable();
}

void SweepMemo::makeKey(const PlotDrawables* set, Key& key) {
    key.clear();
    table_.clear();
    growTable();
    numbered_ = 0;
    for (double extent : {set->xmax, set->xmin, set->ymax, set->ymin, set->zmax, set->zmin})
        key.words.push_back(bitsOf(extent));
    // Each list's length closes the key, so that where one list ends and the next begins is
    // part of it.
    std::uint64_t polygons = 0, segments = 0, points = 0, texts = 0;
    for (const DrawPolygon* p = set->polygons; p; p = p->next, ++polygons) {
        key.words.push_back(std::uint64_t{static_cast<std::uint32_t>(p->count)} << 32 | p->colour);
        if (!p->v || p->count <= 0) {
            key.words.push_back(p->v ? kEmptyVertexList : kNoVertexList);
            continue;
        }
        for (int i = 0; i < p->count; ++i) addVertex(p->v[i], key);
    }
    for (const DrawSegment* s = set->segments; s; s = s->next, ++segments) {
        key.words.push_back(s->colour);
        addVertex(s->a, key);
        addVertex(s->b, key);
    }
    for (const DrawPoint* p = set->points; p; p = p->next, ++points) {
        key.words.push_back(p->colour);
        addVertex(p->v, key);
    }
    for (const DrawText* t = set->texts; t; t = t->next, ++texts) {
        key.words.push_back(std::uint64_t{static_cast<std::uint16_t>(t->align)} << 48 |
                            std::uint64_t{static_cast<std::uint16_t>(t->font)} << 32 | t->colour);
        addVertex(t->v, key);
        if (!t->text) {
            key.words.push_back(kNoText);
            continue;
        }
        const std::size_t length = std::strlen(t->text);
        key.words.push_back(length);
        key.texts.append(t->text, length);
    }
    key.words.insert(key.words.end(), {polygons, segments, points, texts});
}

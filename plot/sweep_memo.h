#pragma once
// SweepMemo: the last hidden-surface sweep of one plot's frame, kept so that the same frame
// drawn again is not swept again.  A display option that leaves the sweep's input as it was (a
// style turned back to patches after a wireframe, the axes, the title) builds the same
// drawables; the sweep, some two thirds of such a change's work, is then a replay of what it
// sent to the output side.
//
// The key is everything plot_hidden_surface reads: the frame's extents, and each list of the
// set (polygons, segments, points, texts) in list order with every field the sweep takes from
// it (vertex counts, colour words, alignment, font, the texts' bytes) and every vertex as the
// x, y, z and colour bits it holds.  Vertices are numbered in the order they are first met, so
// that the key also holds which primitives share a vertex record (the sweep treats a shared
// vertex and two equal ones differently) without holding addresses, which differ from build to
// build.  Two sets with equal keys are the same input to the sweep, compared value for value,
// not by a hash; the sweep's working fields (planes, spans, the segments' work) are left out, as
// it writes them before it reads them.
//
// What is kept is the calls the sweep made to the output side's point, line, polygon and text,
// in their order and with their arguments; the replay makes the same calls again.  A sweep is
// kept only when it ran to its end: one the output side's interruptTest stopped, one refused
// because another sweep was in hand (it never asks the interrupt test), and one that raised an
// error leave the memo empty.  A replay asks no interrupt test and leaves the set as the build
// made it (a sweep sorts and filters its lists); nothing after the sweep reads them.
//
// One memo per owner: the inline plot element's canvas holds one for its single-frame 3-D
// plots.  Nothing here is process-wide; the sweep itself still is (one sweep at a time).

#include <cstdint>
#include <string>
#include <vector>

#include "plot/render/drawables.h"

class SweepMemo {
public:
    SweepMemo() = default;
    SweepMemo(const SweepMemo&) = delete;
    SweepMemo& operator=(const SweepMemo&) = delete;

    // plot_hidden_surface(set, plot, cb), or the kept output replayed into cb when the set is
    // the input it was kept from.
    void sweep(PlotDrawables* set, const PlotRecord* plot, PlotOutputCallbacks* cb);
    // Forgets the kept sweep.
    void clear();
    // Sweeps answered by a replay since the memo was made (for checks).
    long replays() const { return replays_; }

private:
    // The sweep's input as values (see above).
    struct Key {
        std::vector<std::uint64_t> words;
        std::string texts;
        bool operator==(const Key& other) const { return words == other.words && texts == other.texts; }
        void clear() {
            words.clear();
            texts.clear();
        }
    };
    // One call the sweep made to the output side.
    enum class Call : std::uint8_t { Point, Line, Polygon, Text };
    struct Piece {
        Call call;
        int count;             // the polygon's vertices
        ColourWord colour;
        int align, font;       // a text's
        std::size_t first;     // its coordinates in `values`: x, y; x1, y1, x2, y2; the xs, then the ys
        std::size_t text;      // a text's index in `texts`
    };
    struct Output {
        std::vector<Piece> pieces;
        std::vector<double> values;
        std::vector<std::string> texts;
        void clear() {
            pieces.clear();
            values.clear();
            texts.clear();
        }
    };
    // The output side the sweep draws into while a memo records it (sweep_memo.cpp).
    struct Tap;
    // Numbers the vertex records of one key in the order they are first met: an open-addressed
    // table of addresses, made for each key.
    struct VertexSlot {
        const DrawVertex* vertex;
        std::uint32_t number;
    };

    void makeKey(const PlotDrawables* set, Key& key);
    void addVertex(const DrawVertex* v, Key& key);
    void growTable();
    void replay(PlotOutputCallbacks* cb) const;

    bool kept_ = false;   // key_ and output_ hold a sweep that ran to its end
    Key key_;
    Output output_;
    Key next_;            // the key of the set in hand, during a call
    Output recording_;    // the output of a sweep in hand, during a call
    std::vector<VertexSlot> table_;
    std::uint32_t numbered_ = 0;   // vertices numbered in the key in hand
    long replays_ = 0;
};

// The LaTeX device: measuring with AFM metrics, in hundredths of a point.

#include <algorithm>
#include <cstring>
#include <memory>

#include "afm.h"
#include "glyphtext.h"
#include "latex.h"
#include "typeset/typeset_layout.h"

namespace {

constexpr int kFonts = 4;
constexpr int kMetrics = 11;
constexpr int kLevels = 3;
// A style number serves directly as an index into this list and into LatexMetrics, so the order of
// the files fixes which font a style is measured with.
const char* const kFontFiles[kFonts] = {"tmr.afm", "tmi.afm", "sym.afm", "tmb.afm"};

// The process-wide metrics block: AFM units, equalised across the four fonts.
struct LatexMetrics {
    // Slots 0 and 2 hold height and ascent, 1 half the height, 3 and 4 the width of the blank, 6
    // and 8 values taken from the x-height, 9 and 10 the underline position and thickness; 5 and 7
    // stay zero.
    int metric[kFonts][kMetrics] = {};
    std::unique_ptr<AfmFontInfo> afm[kFonts];
};
// Null until latex_load_metrics has succeeded; until then widths and font metrics come out as
// zero.
std::unique_ptr<LatexMetrics> g_metrics;

int g_points[kLevels] = {12, 8, 5};

// Glyph nodes of codes 128..192, one block per size level.
TypesetNode* g_glyphs[kLevels][65] = {};

void release_glyphs() {
    for (auto& level : g_glyphs)
        for (auto& n : level) {
            typeset_mem_free(n);
            n = nullptr;
        }
}

int font_of(int style) { return style >= 0 && style < kFonts ? style : STYLE_ROMAN; }
int level_of(int level) { return level < 0 ? 0 : level >= kLevels ? kLevels - 1 : level; }

int afm_width(int font, unsigned char c) {
    const AfmFontInfo* a = g_metrics ? g_metrics->afm[font].get() : nullptr;
    return a && a->widths.size() == 256 ? a->widths[c] : 0;
}

// Needs the AFM data and global section of the four fonts to be present; latex_load_metrics checks
// that before calling.
void compute_metrics(LatexMetrics* m) {
    for (int f = 0; f < kFonts; ++f) {
        const AfmFontInfo* a = m->afm[f].get();
        const AfmGlobalInfo* g = a->global.get();
        int* v = m->metric[f];
        int box = g->fontBBox[3] - g->fontBBox[1];
        v[0] = box;
        v[2] = g->fontBBox[3];
        v[3] = v[4] = a->widths.size() == 256 ? a->widths[32] : 0;
        v[5] = 0;
        v[6] = int(g->xHeight * 0.9);
        // An x-height of zero would put this offset on the baseline, so half of the bounding box
        // height stands in; slot 8 does the same with the sign reversed.
        if (v[6] == 0) v[6] = int(box * 0.5);
        v[7] = 0;
        v[8] = g->xHeight / -2;
        if (v[8] == 0) v[8] = box / -2;
        v[9] = -g->underlinePosition;
        v[10] = g->underlineThickness;
    }
    // Common ascent first, then the common height.
    int A = m->metric[0][2];
    for (int f = 1; f < kFonts; ++f) A = std::max(A, m->metric[f][2]);
    // Height grows by the same amount as ascent, which keeps the depth below the baseline. With
    // ascents 900 and 1000 and heights 1100 and 1150, A is 1000 and the heights become 1200 and
    // 1150; the loops below then give both 1200, with 600 in slot 1.
    for (int f = 0; f < kFonts; ++f) {
        m->metric[f][0] += A - m->metric[f][2];
        m->metric[f][2] = A;
    }
    int H = m->metric[0][0];
    for (int f = 1; f < kFonts; ++f) H = std::max(H, m->metric[f][0]);
    for (int f = 0; f < kFonts; ++f) {
        m->metric[f][0] = H;
        m->metric[f][1] = H / 2;
    }
}

int lx_font_metric(TypesetContext*, int style, int level, int metric) {
    if (!g_metrics) return 0;
    int f = font_of(style), l = level_of(level);
    if (metric >= 0 && metric <= 10) return latex_scale(g_metrics->metric[f][metric], l);
    // Metric 11 is not stored. Doubling after scaling keeps it exactly twice metric 0 in spite of
    // rounding.
    if (metric == 11) return 2 * latex_scale(g_metrics->metric[f][0], l);
    return 0;
}

int lx_char_width(TypesetContext*, int ch, int style, int level) {
    return latex_scale(afm_width(font_of(style), static_cast<unsigned char>(ch)), level_of(level));
}

// Adds up raw AFM widths and scales the total once, so rounding happens a single time per text.
// Null text measures like an empty one: width zero, normal height. The node's ascent is metric 1,
// half the common height, and not the font ascent of metric 2.
int lx_string_extent(TypesetContext* ctx, const char* text, int style, int level, TypesetNode* node) {
    int f = font_of(style), l = level_of(level);
    long sum = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p)
        sum += afm_width(f, *p);
    if (sum > 100000000L) sum = 100000000L;   // keeps the scaled width inside an int
    node->width = latex_scale(int(sum), l);
    node->height = lx_font_metric(ctx, f, l, 0);
    node->ascent = lx_font_metric(ctx, f, l, 1);
    return 0;
}

void measure_glyph(TypesetContext* ctx, TypesetNode* n, int code, int level) {
    if (code > TS_GLYPH_LAST) {
        n->width = 1;
        n->height = 0;
        n->ascent = 0;
        return;
    }
    const GlyphText* g = glyph_text(code < 128 ? 128 : code);
    lx_string_extent(ctx, g->text, g->font, level, n);
    n->style = static_cast<unsigned char>(g->font << 4);
    n->source = nullptr;
}

// Codes up to TS_GLYPH_LAST share one cached node per level, made on first request and owned by
// g_glyphs, so callers must not free or resize it. A higher code gets a new node on each call,
// which can then carry a size of its own.
TypesetNode* lx_glyph_node(TypesetContext* ctx, int code, int level) {
    int l = level_of(level);
    if (code <= TS_GLYPH_LAST) {
        int i = code < 128 ? 0 : code - 128;
        TypesetNode*& slot = g_glyphs[l][i];
        if (!slot) {
            TypesetNode* n = typeset_leaf_new(code, l);
            if (!n) throw TypesetJump{3};
            measure_glyph(ctx, n, code, l);
            slot = n;
        }
        return slot;
    }
    TypesetNode* n = typeset_node_new(ctx, code, level);
    measure_glyph(ctx, n, code, level);
    return n;
}

int lx_symbol_kind(TypesetContext*, int, int) { return 0; }

int lx_size_symbol(TypesetContext* ctx, TypesetNode* node, int level, int h) {
    int l = level_of(level);
    node->size = h;
    node->height = h;
    node->ascent = h / 2;
    switch (node->type) {
    case G_INTEGRAL: node->width = lx_char_width(ctx, 0xF3, STYLE_SYMBOL, l); break;
    case TS_SLASH:
        node->width = h;
        if (h == 2) node->ascent = 2;
        break;
    case TS_SUMSIGN: case TS_PRODSIGN: node->width = h; break;
    case G_LEFT_BAR: case G_RIGHT_BAR: case G_EVAL_BAR: node->width = lx_font_metric(ctx, STYLE_ROMAN, l, 10); break;
    // Other types keep the width they already had, and that width is what gets returned.
    default: break;
    }
    return node->width;
}

// The writer reads the node tree itself: the drawing operations do nothing.
void lx_draw(TypesetDrawState*, const TypesetNode*, int, int, int) {}
void lx_hook(TypesetDrawState*, int, int, int) {}

}  // namespace

const TypesetDevice LatexDevice = {
    TYPESET_LATEX, 0, 2, latex_open, latex_close, lx_font_metric, lx_char_width, lx_string_extent, lx_glyph_node,
    lx_symbol_kind, lx_size_symbol, lx_draw, lx_draw, lx_draw, lx_hook,
};

// Each smaller level is two thirds of the one above in whole points, but at least 4: base 12 gives
// 12, 8, 5 and base 10 gives 10, 6, 4. The base itself is taken as it is.
void latex_set_point_sizes(int base) {
    int sizes[kLevels];
    int p = base;
    for (int l = 0; l < kLevels; ++l) {
        if (l > 0) p = std::max(p * 2 / 3, 4);
        sizes[l] = p;
    }
    if (!std::equal(sizes, sizes + kLevels, g_points)) {
        std::copy(sizes, sizes + kLevels, g_points);
        release_glyphs();   // measured at the old sizes
    }
}

int latex_point_size(int level) { return g_points[level_of(level)]; }

// AFM widths are thousandths of the font size, so value times points over 10 is in hundredths of a
// point: 500 at 12 points gives 600, which is 6 points. The long long product keeps a large value
// from overflowing before the division.
int latex_scale(int value, int level) {
    return int(static_cast<long long>(value) * g_points[level_of(level)] / 10);
}

int latex_open(TypesetContext* ctx, const LayoutOptions* options) {
    LayoutOptions preset;
    if (!options) {
        layout_options_init(LAYOUT_PRESET_CHARACTER_CELL, &preset, nullptr);
        options = &preset;
    }
    layout_options_apply(ctx, options);
    ctx->firstLevel = 0;
    ctx->levelCount = kLevels;
    // Sizes are process-wide, so opening the device discards whatever an earlier
    // latex_set_point_sizes call chose.
    latex_set_point_sizes(12);
    // The page measures change to hundredths of a point here, after the options have been applied
    // and before partLimit is computed from them. The reserve of 3600 is thus 36 points.
    ctx->pageWidth *= 100;
    ctx->pageHeight *= 100;
    ctx->contIndent *= 100;
    ctx->lineEndReserve = 3600;
    // The widest part that may stand beside others: what is left of a line after the larger
    // indent and the line-end reserve.
    ctx->partLimit = ctx->pageWidth - std::max(ctx->firstIndent, ctx->contIndent) - 3600;
    int rc = latex_load_metrics();
    if (rc != 0) ctx->errorCode = rc;
    return rc;
}

// Glyph nodes obtained earlier are dead after this call. The metrics stay loaded, so the next
// latex_open does not read the AFM files again.
int latex_close(TypesetContext*) {
    release_glyphs();
    return 0;
}

// Fonts are collected in a local block that is published after compute_metrics, so g_metrics is
// either null or complete. On failure the result is 2, and the fonts opened so far are freed
// together with the block.
int latex_load_metrics() {
    if (g_metrics) return 0;
    auto m = std::make_unique<LatexMetrics>();
    for (int f = 0; f < kFonts; ++f) {
        m->afm[f] = afm_open(kFontFiles[f]);
        if (!m->afm[f] || !m->afm[f]->global || m->afm[f]->widths.size() != 256) {
            latex_unload_metrics();
            return 2;
        }
    }
    compute_metrics(m.get());
    g_metrics = std::move(m);
    return 0;
}

void latex_unload_metrics() {
    g_metrics.reset();
    release_glyphs();
}

// The GDI typesetting device: fonts and metrics per size level, measuring, and drawing into a
// recording device context.

#include "gdi_device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "glyphtext.h"
#include "typeset/typeset_layout.h"

namespace {

// Must agree with level_of, which folds levels into 0 and 1, and with the last level in
// GdiTypesetDevice.
constexpr int kLevels = 2;

// Symbol-font pieces of stretchy delimiters and big operators: small glyph, top, middle,
// extension, bottom (0: none).  All in the Symbol font.
struct SymbolPieces {
    // The small glyph supplies the width of a stretched delimiter and is the whole drawing of a
    // big operator; the other four are stacked by draw_delimiter, which skips a 0.
    unsigned char small, top, middle, extension, bottom;
};
// The row order is fixed by the indexes in pieces_of. Both braces share the extension piece 0xEF.
const SymbolPieces kSymbolPieces[10] = {
    {'(', 0xE6, 0, 0xE7, 0xE8},   // G_SLPAREN
    {')', 0xF6, 0, 0xF7, 0xF8},   // G_SRPAREN
    {'[', 0xE9, 0, 0xEA, 0xEB},   // G_SLBRACK
    {']', 0xF9, 0, 0xFA, 0xFB},   // G_SRBRACK
    {'{', 0xEC, 0xED, 0xEF, 0xEE},   // G_SLBRACE
    {'}', 0xFC, 0xFD, 0xEF, 0xFE},   // G_SRBRACE
    {0xF2, 0xF3, 0, 0xF4, 0xF5},  // G_INTEGRAL
    {0xE5, 0, 0, 0, 0},           // TS_SUMSIGN
    {0xD5, 0, 0, 0, 0},           // TS_PRODSIGN
    {'?', 0, 0, 0, 0},            // other
};

const SymbolPieces& pieces_of(int type) {
    switch (type) {
    case G_SLPAREN: return kSymbolPieces[0];
    case G_SRPAREN: return kSymbolPieces[1];
    case G_SLBRACK: return kSymbolPieces[2];
    case G_SRBRACK: return kSymbolPieces[3];
    case G_SLBRACE: return kSymbolPieces[4];
    case G_SRBRACE: return kSymbolPieces[5];
    case G_INTEGRAL: return kSymbolPieces[6];
    case TS_SUMSIGN: return kSymbolPieces[7];
    case TS_PRODSIGN: return kSymbolPieces[8];
    default: return kSymbolPieces[9];
    }
}

GdiDeviceState& state() { return gdi_device_state(); }

// Folding the level here, and the style in font_of, keeps the array indexes used below in range: a
// negative level becomes 0, a level above 1 becomes 1, and an unknown style becomes roman.
int level_of(int level) { return level <= 0 ? 0 : 1; }
int font_of(int style) { return style >= 0 && style < 4 ? style : STYLE_ROMAN; }

// A measuring context lent through measureDC wins over the copy that gdi_setup_fonts keeps.
const GdiMeasureDC& measure_dc(const GdiDeviceState& s) {
    return s.measureDC ? *s.measureDC : s.ownMeasureDC;
}

// A failed measurement counts as width 0, so callers need no error path.
int extent_of(const GdiDeviceState& s, const LOGFONTA& lf, const char* text, int count) {
    SIZE sz;
    if (!GetTextExtentPointA(measure_dc(s), lf, text, count, &sz)) return 0;
    return sz.cx;
}

// Width of a text in runs of at most the font's longest run.
int run_extent(GdiDeviceState& s, int font, int level, const char* text, std::size_t len) {
    // Long texts are measured in slices and summed. If "M" is 200 units wide, longestRun is 32000
    // / 200 = 160, and 400 characters are measured as 160, 160 and 80. The lower bound of 1
    // matters: a longestRun of 0 would leave the loop standing still.
    const GdiSizeLevel::Font& f = s.levels[level].fonts[font];
    std::size_t run = std::size_t(std::max(f.longestRun, 1));
    long sum = 0;
    for (std::size_t i = 0; i < len; i += run)
        sum += extent_of(s, f.logfont, text + i, int(std::min(run, len - i)));
    // The cap keeps the sum within int. leaf_extent applies the same cap to its own total.
    return int(std::min(sum, 1000000000L));
}

// Only the pointers are dropped. The blocks and nodes live in a context's arena and are not freed
// here.
void forget_glyph_caches(GdiDeviceState& s) {
    s.glyphCache[0] = s.glyphCache[1] = nullptr;
}

// ---- operations ---------------------------------------------------------------------------------

int gdi_font_metric(TypesetContext*, int style, int level, int metric) {
    // Fonts are loaded on first use. A level whose fonts cannot be loaded, or an index outside
    // 0..12, reads as 0.
    GdiDeviceState& s = state();
    int l = level_of(level);
    if (gdi_ensure_level(&s, l) != 0) return 0;
    if (metric < 0 || metric > 12) return 0;
    return s.levels[l].metrics[font_of(style)][metric];
}

int gdi_char_width(TypesetContext*, int ch, int style, int level) {
    GdiDeviceState& s = state();
    int l = level_of(level), f = font_of(style);
    if (gdi_ensure_level(&s, l) != 0) return 0;
    GdiSizeLevel& lv = s.levels[l];
    // Roman digits are cached per level, with 0 meaning not measured yet. gdi_load_level resets
    // the whole level, so widths from earlier fonts do not survive a reload.
    bool digit = f == STYLE_ROMAN && ch >= '0' && ch <= '9';
    if (digit && lv.digitWidth[ch - '0'] != 0) return lv.digitWidth[ch - '0'];
    char c = char(ch);
    int w = extent_of(s, lv.fonts[f].logfont, &c, 1);
    if (digit) lv.digitWidth[ch - '0'] = w;
    return w;
}

// The width of characters of a leaf's text, each run in its font (a number's minus signs in the
// Symbol font).
int leaf_extent(GdiDeviceState& s, const TypesetNode* leaf, int font, int level, const char* text, int length) {
    // glyph_text_runs splits the text by font, so the total is the sum of runs each measured in
    // its own font. draw_leaf_text splits in the same way, which keeps drawing and measuring in
    // step.
    long sum = 0;
    glyph_text_runs(leaf, font, text, length, [&](int start, int count, int f) {
        sum += run_extent(s, font_of(f), level, text + start, std::size_t(count));
    });
    return int(std::min(sum, 1000000000L));
}

// Height and ascent come from the level's metrics and do not depend on the text, so an empty or
// null text is still a full line high. If the fonts cannot be loaded, the box is zero but the call
// still returns 0.
int gdi_string_extent(TypesetContext*, const char* text, int style, int level, TypesetNode* node) {
    GdiDeviceState& s = state();
    int l = level_of(level), f = font_of(style);
    if (gdi_ensure_level(&s, l) != 0) {
        node->width = node->height = node->ascent = 0;
        return 0;
    }
    const char* t = text ? text : "";
    node->width = leaf_extent(s, node, f, l, t, int(std::strlen(t)));
    node->height = s.levels[l].metrics[f][0];
    node->ascent = s.levels[l].metrics[f][1];
    return 0;
}

// Codes above TS_GLYPH_LAST get only a placeholder box, which gdi_size_symbol replaces. Codes
// below 128 use the text of code 128.
void fill_glyph_node(TypesetContext* ctx, TypesetNode* n, int code, int level) {
    if (code > TS_GLYPH_LAST) {
        n->width = 1;
        n->height = 0;
        n->ascent = 0;
        return;
    }
    const GlyphText* g = glyph_text(code < 128 ? 128 : code);
    gdi_string_extent(ctx, g->text, g->font, level, n);
    n->style = static_cast<unsigned char>(g->font << 4);
    n->source = nullptr;
}

// Glyph codes share one node per level and code, so the result must not be changed by the caller.
// Larger codes get a fresh node on each call because their size varies from use to use.
TypesetNode* gdi_glyph_node(TypesetContext* ctx, int code, int level) {
    GdiDeviceState& s = state();
    int l = level_of(level);
    if (code > TS_GLYPH_LAST) {
        TypesetNode* n = typeset_node_new(ctx, code, level);
        fill_glyph_node(ctx, n, code, l);
        return n;
    }
    if (!s.glyphCache[l]) {
        // The 65 slots stand for codes 128 to 192. The block comes from this context's node arena
        // and ends with it, which is why gdi_open forgets the caches before a new run.
        auto* block = static_cast<TypesetNode**>(typeset_alloc(&ctx->nodeArena, 65 * sizeof(TypesetNode*)));
        if (!block) throw TypesetJump{3};
        // Cleared before the block is published, since a null slot is what tells the code below to
        // build a node.
        std::fill(block, block + 65, nullptr);
        s.glyphCache[l] = block;
    }
    TypesetNode*& slot = s.glyphCache[l][code < 128 ? 0 : code - 128];
    if (!slot) {
        TypesetNode* n = typeset_node_new(ctx, code, l);
        fill_glyph_node(ctx, n, code, l);
        slot = n;
    }
    return slot;
}

// For a stretchy symbol this is the height of its fixed pieces, one symbol line each; the
// extension is optional and not counted. With a line height of 240, a parenthesis gives 480 and a
// brace, which has a middle, 720. Sums and products report the height of the big font instead.
int gdi_symbol_kind(TypesetContext* ctx, int code, int level) {
    GdiDeviceState& s = state();
    int l = level_of(level);
    if (symbol_shape(code) == SymbolShape::Built) {
        const SymbolPieces& p = pieces_of(code);
        int h = gdi_font_metric(ctx, STYLE_SYMBOL, l, 0);
        return (p.top ? h : 0) + (p.middle ? h : 0) + (p.bottom ? h : 0);
    }
    if (code == TS_SUMSIGN || code == TS_PRODSIGN) {
        if (gdi_ensure_level(&s, l) != 0) return 0;
        return s.levels[l].bigHeight;
    }
    return 0;
}

// The level must already be loaded, as gdi_size_symbol makes sure before calling.
int gdi_big_glyph_extent(GdiDeviceState& s, int level, unsigned char glyph) {
    char c = char(glyph);
    return extent_of(s, s.levels[level].bigLogfont, &c, 1);
}

// Built delimiters take the height asked for and the width of their small glyph. Big operators are
// not stretched: their box comes from the enlarged font and h survives only in size. If the fonts
// cannot be loaded, the width stays as it was.
int gdi_size_symbol(TypesetContext* ctx, TypesetNode* node, int level, int h) {
    GdiDeviceState& s = state();
    int l = level_of(level);
    node->size = h;
    node->height = h;
    node->ascent = h / 2;
    int t = node->type;
    SymbolShape shape = symbol_shape(t);
    if (shape == SymbolShape::Built) {
        char c = char(pieces_of(t).small);
        if (gdi_ensure_level(&s, l) == 0) node->width = extent_of(s, s.levels[l].fonts[STYLE_SYMBOL].logfont, &c, 1);
    } else if (shape == SymbolShape::Slash) {
        // The box of a slash is square; gdi_draw_symbol draws the stroke inside its middle three
        // fifths.
        node->width = h;
    } else if (shape == SymbolShape::LargeOperator) {
        if (gdi_ensure_level(&s, l) == 0) {
            node->width = gdi_big_glyph_extent(s, l, pieces_of(t).small);
            node->height = s.levels[l].bigHeight;
            node->ascent = s.levels[l].bigHalf;
        }
    } else if (shape == SymbolShape::VerticalRule) {
        node->width = gdi_font_metric(ctx, STYLE_ROMAN, l, 10);
    }
    return node->width;
}

// ---- drawing ------------------------------------------------------------------------------------

int dev_x(const TypesetDrawState* st, int x) { return x - st->originShift; }
// The shift is subtracted from x in dev_x while the origin is added to y here, so the two signs
// differ on purpose.
int dev_y(const TypesetDrawState* st, int y) { return y + st->originY; }

void draw_text_run(TypesetDrawState* st, int x, int y, int font, int level, const char* text, int count,
                   int highlight) {
    GdiDeviceState& s = state();
    if (!s.drawDC || count <= 0 || gdi_ensure_level(&s, level) != 0) return;
    // Selects a font only when it differs from the last one. Code that selects another font into
    // drawDC must therefore set curFont and curLevel to -1, as draw_big_glyph does, or the next
    // run would come out in the wrong font.
    if (s.curFont != font || s.curLevel != level) {
        SelectObject(s.drawDC, s.levels[level].fonts[font].handle);
        s.curFont = font;
        s.curLevel = level;
    }
    // Highlighted text is black; the usual colour is put back after the output, so later runs need
    // not set it.
    if (highlight) SetTextColor(s.drawDC, RGB(0, 0, 0));
    // The y passed in is the top of the text. Adding the common ascent gives the baseline, on
    // which runs in different fonts line up.
    TextOutA(s.drawDC, dev_x(st, x), dev_y(st, y) + s.levels[level].metrics[font][2], text, count);
    if (highlight) SetTextColor(s.drawDC, s.textColor);
}

// Widths 0 to 7 share cached pens that belong to the state until gdi_release_fonts. Other widths
// get a new pen on each call, so each call needs a matching release_pen with the same width.
HPEN pen_of_width(int width) {
    GdiDeviceState& s = state();
    if (width >= 0 && width < 8) {
        if (!s.pens[width]) s.pens[width] = CreatePen(PS_SOLID, width, s.textColor);
        return s.pens[width];
    }
    return CreatePen(PS_SOLID, width, s.textColor);
}

// Leaves cached pens alone. The width test must mirror the one in pen_of_width, or pens would leak
// or be deleted while still cached.
void release_pen(HPEN pen, int width) {
    if (width < 0 || width >= 8) DeleteObject(pen);
}

void draw_line(TypesetDrawState* st, int x0, int y0, int x1, int y1, int width) {
    GdiDeviceState& s = state();
    if (!s.drawDC) return;
    HPEN pen = pen_of_width(width);
    HGDIOBJ old = SelectObject(s.drawDC, pen);
    MoveToEx(s.drawDC, dev_x(st, x0), dev_y(st, y0), nullptr);
    LineTo(s.drawDC, dev_x(st, x1), dev_y(st, y1));
    // The former pen goes back before release_pen, because GDI objects must not be deleted while
    // they are selected.
    if (old) SelectObject(s.drawDC, old);
    release_pen(pen, width);
}

// Characters of a text leaf from x, each run in its font.
void draw_leaf_text(TypesetDrawState* st, int x, int y, const TypesetNode* node, const char* text, int count,
                    int inverted) {
    GdiDeviceState& s = state();
    int level = level_of(node_level(node));
    // The lambda moves x forward by the width of each run, using the same measure as leaf_extent,
    // so the text fills the box computed for it.
    glyph_text_runs(node, font_of(node_style(node)), text, count, [&](int start, int n, int font) {
        draw_text_run(st, x, y, font, level, text + start, n, inverted);
        x += run_extent(s, font_of(font), level, text + start, std::size_t(n));
    });
}

void gdi_draw_text(TypesetDrawState* st, const TypesetNode* node, int x, int y, int inverted) {
    if (!node->text) return;
    draw_leaf_text(st, x, y, node, node->text, int(std::strlen(node->text)), inverted);
}

// Drops the characters that start before leftLimit, then draws those that start before rightLimit.
// With characters 10 wide, x = 0 and limits 25 and 50, the first three are skipped, the two at 30
// and 40 are drawn, and the backslash goes to 50. A last character may reach past the right limit,
// since only its start is tested.
void gdi_draw_text_clipped(TypesetDrawState* st, const TypesetNode* node, int x, int y, int inverted) {
    if (!node->text) return;
    const char* t = node->text;
    int len = int(std::strlen(t));
    int font = font_of(node_style(node)), level = level_of(node_level(node));
    // Each character is measured in the style it will be drawn with, which can differ from the
    // leaf's font. The unsigned conversion keeps bytes above 127 from becoming negative.
    auto widthAt = [&](int at) {
        unsigned char c = static_cast<unsigned char>(t[at]);
        return gdi_char_width(st->ctx, c, typeset_char_style(node, font, c), level);
    };
    int i = 0, skipped = 0;
    while (i < len) {
        int w = widthAt(i);
        if (x + skipped >= st->leftLimit) break;
        skipped += w;
        ++i;
    }
    int start = i, counted = 0, lastWidth = 0;
    while (i < len && x + skipped + counted < st->rightLimit) {
        lastWidth = widthAt(i);
        counted += lastWidth;
        ++i;
    }
    int count = i - start;
    bool newline = count > 0 && t[i - 1] == '\n';
    // A final newline gives back its width and is not drawn. It also suppresses the backslash
    // below, as the text breaks there by itself.
    if (newline) {
        counted -= lastWidth;
        --count;
    }
    draw_leaf_text(st, x + skipped, y, node, t + start, count, inverted);
    if (counted > 0 && i < len && !newline) draw_text_run(st, x + skipped + counted, y, STYLE_ROMAN, level, "\\", 1, inverted);
}

// Stacks the pieces over the height h. With P = 12, A = 9, h = 40 and y = 0, y0 is 3: the top goes
// to 3, the bottom to 31, extensions to 9, 15 and 21, a last one to 25, and a brace's middle to
// 17. draw_text_run adds the ascent to each of these.
void draw_delimiter(TypesetDrawState* st, const TypesetNode* n, int x, int y, int inverted) {
    GdiDeviceState& s = state();
    int l = level_of(node_level(n));
    if (gdi_ensure_level(&s, l) != 0) return;
    const SymbolPieces& p = pieces_of(n->type);
    int P = s.levels[l].metrics[STYLE_SYMBOL][0];
    int A = s.levels[l].metrics[STYLE_SYMBOL][2];
    int h = n->height;
    int y0 = y + P - A;
    auto piece = [&](unsigned char c, int py) {
        if (!c) return;
        char ch = char(c);
        draw_text_run(st, x, py, STYLE_SYMBOL, l, &ch, 1, inverted);
    };
    piece(p.top, y0);
    piece(p.bottom, y0 + h - P);
    int step = P / 2;
    if (step >= 1)   // a step below 1 would never end: no extension pieces then
        for (int o = step; P + o < h - step; o += step) piece(p.extension, y0 + o);
    // Placed from the bottom rather than the top, this piece closes the gap that the half-step
    // loop leaves when h is not a multiple of the step.
    piece(p.extension, y0 + h - step - P);
    if (p.middle) piece(p.middle, y0 + (h - P) / 2);
}

void draw_big_glyph(TypesetDrawState* st, const TypesetNode* n, int x, int y, int inverted) {
    GdiDeviceState& s = state();
    int l = level_of(node_level(n));
    if (!s.drawDC || gdi_ensure_level(&s, l) != 0) return;
    SelectObject(s.drawDC, s.levels[l].bigSymbol);
    // The big font has no number among the four regular ones, so the record is made invalid and
    // the next draw_text_run selects its font again.
    s.curFont = s.curLevel = -1;
    char c = char(pieces_of(n->type).small);
    if (inverted) SetTextColor(s.drawDC, RGB(0, 0, 0));
    TextOutA(s.drawDC, dev_x(st, x), dev_y(st, y) + s.levels[l].bigAscent, &c, 1);
    if (inverted) SetTextColor(s.drawDC, s.textColor);
}

void draw_radical(TypesetDrawState* st, const TypesetNode* n, int x, int y, int t) {
    GdiDeviceState& s = state();
    if (!s.drawDC) return;
    int len = n->size, k = n->hook, h = n->height, a = n->ascent;
    // The path runs from the right end of the overbar to the tail of the hook. With len = 100, k =
    // 10, h = 30, a = 15 and the origin at 0,0 the points are (100,0), (20,0), (10,30), (5,15) and
    // (0,20). One polyline keeps the corners joined.
    POINT pts[5] = {{x + len, y}, {x + 2 * k, y}, {x + k, y + h}, {x + k / 2, y + a}, {x, y + a + k / 2}};
    for (POINT& p : pts) {
        p.x = dev_x(st, p.x);
        p.y = dev_y(st, p.y);
    }
    HPEN pen = pen_of_width(t);
    HGDIOBJ old = SelectObject(s.drawDC, pen);
    Polyline(s.drawDC, pts, 5);
    if (old) SelectObject(s.drawDC, old);
    release_pen(pen, t);
}

void gdi_draw_symbol(TypesetDrawState* st, const TypesetNode* n, int x, int y, int inverted) {
    int l = level_of(node_level(n));
    // Metric 10 of the roman font serves as line thickness for rules, slashes and radicals, so
    // strokes follow the size level of the node.
    int t = gdi_font_metric(st->ctx, STYLE_ROMAN, l, 10);
    switch (symbol_shape(n->type)) {
    case SymbolShape::Glyph: {
        const GlyphText* g = glyph_text(n->type);
        if (g && g->text[0]) draw_text_run(st, x, y, g->font, l, g->text, int(std::strlen(g->text)), inverted);
        break;
    }
    case SymbolShape::Built: draw_delimiter(st, n, x, y, inverted); break;
    case SymbolShape::HorizontalRule: draw_line(st, x, y, x + n->size, y, t); break;
    case SymbolShape::Radical: draw_radical(st, n, x, y, t); break;
    case SymbolShape::Text: gdi_draw_text(st, n, x, y, inverted); break;
    // Runs from the lower left to the upper right, leaving a fifth of the width free on each side:
    // a box 50 wide has its stroke from 10 to 40.
    case SymbolShape::Slash: draw_line(st, x + int(0.2 * n->width), y + n->height, x + int(0.8 * n->width), y, t); break;
    case SymbolShape::LargeOperator: draw_big_glyph(st, n, x, y, inverted); break;
    case SymbolShape::VerticalRule: draw_line(st, x, y, x, y + n->height, t); break;
    case SymbolShape::None: break;
    }
}

void gdi_hook(TypesetDrawState*, int, int, int) {}
int gdi_close(TypesetContext*) { return 0; }

int gdi_open(TypesetContext* ctx, const LayoutOptions* options) {
    GdiDeviceState& s = state();
    // The scale turns points into device units, but only when the context was tied to this state;
    // otherwise lengths stay as given. In twips it is 1440 / 72 = 20, so a page width of 468
    // becomes 9360 and the line-end reserve 600.
    double scale = ctx->deviceData == &s && s.scale != 0 ? s.scale : 1.0;
    LayoutOptions preset;
    if (!options) {
        layout_options_init(LAYOUT_PRESET_CHARACTER_CELL, &preset, nullptr);
        options = &preset;
    }
    // Must precede the scaling, which multiplies the context's values in place.
    layout_options_apply(ctx, options);
    ctx->firstLevel = 0;
    ctx->pageWidth = int(ctx->pageWidth * scale);
    ctx->pageHeight = int(ctx->pageHeight * scale);
    ctx->firstIndent = int(ctx->firstIndent * scale);
    ctx->contIndent = int(ctx->contIndent * scale);
    ctx->lineGap = int(ctx->lineGap * scale);
    if (ctx->levelCount < 1 || ctx->levelCount > kLevels) ctx->levelCount = kLevels;
    ctx->lineEndReserve = int(30 * scale);
    // The widest part that may stand beside others: what is left of a line after the larger
    // indent and the line-end reserve.
    ctx->partLimit = ctx->pageWidth - std::max(ctx->firstIndent, ctx->contIndent) - ctx->lineEndReserve;
    forget_glyph_caches(s);   // they lived in the previous run's arena
    // Level 0 has to be loaded before the indent step is computed. On failure gdi_char_width would
    // return 0 and wipe out the indent.
    int rc = gdi_ensure_level(&s, 0);
    if (rc != 0) return rc;
    // The step is given in characters and becomes a length: 4 steps of an "x" 100 units wide make
    // 400.
    ctx->indentStep *= gdi_char_width(ctx, 'x', STYLE_ROMAN, 0);
    return 0;
}

// Derives one font's raw metrics, leaving out internal leading. Ascent 200, descent 50 and leading
// 30 give height 220, ascent 170 and line thickness 30 / 5 = 6, which is never less than 1 for
// small fonts. Entries 1 and 11 are not set here; gdi_load_level fills them and then evens out 0
// and 2 across the fonts.
void compute_metrics(GdiSizeLevel& lv, int f, const TEXTMETRICA& tm, int blank) {
    int* m = lv.metrics[f];
    int height = tm.tmAscent + tm.tmDescent - tm.tmInternalLeading;
    m[0] = height;
    m[2] = tm.tmAscent - tm.tmInternalLeading;
    m[3] = m[4] = blank;
    m[5] = std::max(int(tm.tmAveCharWidth * 0.1), 1);
    m[6] = int(height * 0.5);
    m[7] = 0;
    m[8] = int(tm.tmDescent * -0.5);
    m[9] = int(tm.tmDescent * 0.5);
    m[10] = tm.tmInternalLeading / 5 == 0 ? 1 : tm.tmInternalLeading / 5;
    m[12] = blank / 2;
}

}  // namespace

// The initializer is positional and must follow the field order of TypesetDevice. The 0 and 1 are
// the first and last size level.
const TypesetDevice GdiTypesetDevice = {
    TYPESET_GDI, 0, 1, gdi_open, gdi_close, gdi_font_metric, gdi_char_width, gdi_string_extent, gdi_glyph_node,
    gdi_symbol_kind, gdi_size_symbol, gdi_draw_text, gdi_draw_text_clipped, gdi_draw_symbol, gdi_hook,
};

// One state serves the whole program. It is built on the first call and outlives the contexts, so
// fonts and pens carry over from run to run.
GdiDeviceState& gdi_device_state() {
    static GdiDeviceState s;
    return s;
}

// Records which fonts to use without creating them; gdi_ensure_level does that on demand. A
// missing face or a point size of 0 falls back to the defaults. The glyph caches are dropped even
// when the fonts can stay.
void gdi_setup_fonts(GdiDeviceState* s, const LayoutOptions* options, const GdiMeasureDC* dc) {
    const char* face = options && options->fontFace ? options->fontFace : "Times New Roman";
    int size = options && options->pointSize ? options->pointSize : 12;
    int mapMode = dc->mapMode;
    if (s->setUp) {
        forget_glyph_caches(*s);
        // The same setup keeps its fonts. The face comparison stops one short of the buffer size
        // because the stored name was cut to that length, and a longer name would otherwise never
        // match.
        if (s->mapMode == mapMode && s->pixelsPerInch == dc->pixelsPerInch && s->pointSize[0] == size &&
            std::strncmp(s->specs[0].face, face, sizeof s->specs[0].face - 1) == 0 &&
            s->ownMeasureDC.source == dc->source)
            return;
        // The handles must be released before the state is overwritten, or nothing would refer to
        // them any more. Only the text colour and the font count survive, so drawDC and measureDC
        // have to be set after this call.
        gdi_release_fonts(s);
        COLORREF color = s->textColor;
        long made = s->fontsMade;
        *s = GdiDeviceState{};
        s->textColor = color;
        s->fontsMade = made;
    }
    for (int f = 0; f < 4; ++f) {
        GdiFontSpec& spec = s->specs[f];
        std::snprintf(spec.face, sizeof spec.face, "%s", f == STYLE_SYMBOL ? "Symbol" : face);
        spec.italic = f == STYLE_ITALIC ? 1 : 0;
        spec.weight = f == STYLE_BOLD ? 600 : 400;
    }
    s->pointSize[0] = size;
    // The smaller level is two thirds of the main size but at least 4 points: 12 gives 8, while 5
    // gives 3 and is raised to 4.
    s->pointSize[1] = std::max(size * 2 / 3, 4);
    s->mapMode = mapMode;
    s->pixelsPerInch = dc->pixelsPerInch;
    s->ownMeasureDC = *dc;
    s->scale = gdi_units_per_inch(mapMode, dc->pixelsPerInch) / 72.0;
    s->setUp = true;
}

// A negative lfHeight asks GDI for a character height without internal leading. At 96 pixels per
// inch in MM_TEXT, 12 points give 12 * 96 / -72 = -16; in twips, with scale 20, they give -240.
LOGFONTA gdi_create_font(const GdiDeviceState* s, const GdiFontSpec& spec, int pointSize, bool symbolCharset) {
    LOGFONTA lf;
    std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", spec.face);
    if (s->mapMode == MM_TEXT)
        lf.lfHeight = (pointSize * s->pixelsPerInch) / -72;
    else
        lf.lfHeight = int32_t(-pointSize * s->scale);
    lf.lfWidth = 0;
    lf.lfItalic = BYTE(spec.italic);
    lf.lfWeight = spec.weight;
    lf.lfOutPrecision = symbolCharset ? 7 : 4;
    lf.lfQuality = 0;
    lf.lfPitchAndFamily = 0x12;
    lf.lfCharSet = symbolCharset ? SYMBOL_CHARSET : ANSI_CHARSET;
    return lf;
}

// Entry point for whoever needs a level's fonts: returns 0 at once if they are loaded and
// otherwise loads them, giving 2 on failure. Without an earlier setup it chooses the default face
// and size, measured in twips.
int gdi_ensure_level(GdiDeviceState* s, int level) {
    int l = level_of(level);
    if (s->loaded[l]) return 0;
    if (!s->setUp) {
        GdiMeasureDC dc;
        dc.mapMode = MM_TWIPS;
        gdi_setup_fonts(s, nullptr, &dc);
    }
    return gdi_load_level(s, l);
}

// Creates four fonts and an enlarged symbol font for one level. The loaded flag is set only at the
// very end, so a level that failed halfway is tried again, and the handles it did create are
// deleted at the start of that attempt.
int gdi_load_level(GdiDeviceState* s, int level) {
    int l = level_of(level);
    GdiSizeLevel& lv = s->levels[l];
    for (auto& f : lv.fonts)
        if (f.handle) DeleteObject(f.handle);
    if (lv.bigSymbol) DeleteObject(lv.bigSymbol);
    // Resets digit widths and metrics too, so it must come after the old handles have been
    // deleted.
    lv = GdiSizeLevel{};
    const GdiMeasureDC& dc = measure_dc(*s);
    for (int f = 0; f < 4; ++f) {
        GdiSizeLevel::Font& slot = lv.fonts[f];
        slot.logfont = gdi_create_font(s, s->specs[f], s->pointSize[l], f == STYLE_SYMBOL);
        TEXTMETRICA tm;
        if (!GetTextMetricsA(dc, slot.logfont, &tm)) return 2;
        slot.handle = CreateFontIndirectA(&slot.logfont);
        if (!slot.handle) return 2;
        ++s->fontsMade;
        int blank = extent_of(*s, slot.logfont, " ", 1);
        compute_metrics(lv, f, tm, blank);
        // Estimated from the width of "M" to keep a measured run near 32000 units; run_extent
        // slices longer texts accordingly.
        slot.longestRun = 32000 / std::max(extent_of(*s, slot.logfont, "M", 1), 1);
    }
    // Common ascent, then the common height.
    int A = 0, H = 0;
    for (int f = 0; f < 4; ++f) A = std::max(A, lv.metrics[f][2]);
    // Moves the fonts to one baseline. Ascents 170, 165, 170 and 180 give A = 180 and shifts 10,
    // 15, 10 and 0; heights 220, 210, 220 and 230 become 230, 225, 230 and 230. The shift must be
    // taken before the font's own ascent is overwritten.
    for (int f = 0; f < 4; ++f) {
        lv.shift[f] = A - lv.metrics[f][2];
        lv.metrics[f][0] += lv.shift[f];
        lv.metrics[f][2] = A;
        H = std::max(H, lv.metrics[f][0]);
    }
    // A second pass is needed because H is known only after the last font. From here on the four
    // fonts report the same height and half-height.
    for (int f = 0; f < 4; ++f) {
        lv.metrics[f][0] = lv.metrics[f][11] = H;
        lv.metrics[f][1] = H / 2;
    }
    // Big operators use one and a half times the level's size: 18 points for 12, and 12 for 8.
    lv.bigLogfont = gdi_create_font(s, s->specs[STYLE_SYMBOL], s->pointSize[l] * 3 / 2, true);
    TEXTMETRICA big;
    if (!GetTextMetricsA(dc, lv.bigLogfont, &big)) return 2;
    lv.bigSymbol = CreateFontIndirectA(&lv.bigLogfont);
    if (!lv.bigSymbol) return 2;
    ++s->fontsMade;
    lv.bigHeight = big.tmAscent + big.tmDescent - big.tmInternalLeading;
    lv.bigHalf = lv.bigHeight / 2;
    lv.bigAscent = big.tmAscent - big.tmInternalLeading;
    s->loaded[l] = true;
    return 0;
}

// Clears each handle after deleting it, so the call can be repeated. The setup itself stays, and
// gdi_ensure_level can load the same fonts again later.
void gdi_release_fonts(GdiDeviceState* s) {
    for (int l = 0; l < kLevels; ++l) {
        GdiSizeLevel& lv = s->levels[l];
        for (auto& f : lv.fonts) {
            if (f.handle) DeleteObject(f.handle);
            f.handle = nullptr;
        }
        if (lv.bigSymbol) DeleteObject(lv.bigSymbol);
        lv.bigSymbol = nullptr;
        s->loaded[l] = false;
    }
    for (HPEN& p : s->pens) {
        if (p) DeleteObject(p);
        p = nullptr;
    }
    s->curFont = s->curLevel = -1;
}

// Also forgets the glyph nodes, whose boxes were measured with the fonts just released. The state
// stays usable, and the next request for a level loads its fonts again.
void gdi_typeset_cleanup() {
    GdiDeviceState& s = gdi_device_state();
    gdi_release_fonts(&s);
    forget_glyph_caches(s);
}

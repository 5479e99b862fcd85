// The screen typesetting device: metric rows, glyph nodes, symbols and drawing through the
// document view; and layoutMath, the glue that lays a math element's expression out with it.
#include "document/elements/math/ViewTypesetDevice.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "document/edit/Document.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/styles/CharStyle.h"
#include "document/styles/StyleSet.h"
#include "document/tree/DocumentHost.h"
#include "options/KOptions.h"
#include "tovu/errors.h"
#include "typeset/devices/glyphtext.h"
#include "typeset/typeset_layout.h"
#include "util/errjump.h"

namespace {

constexpr int kLevels = 2;
// Room kept free at the end of every line for the continuation mark (view units).
constexpr int kBreakSlack = 30;
// The character style whose effective colour rules and built symbols are drawn in.
constexpr int kMathCharStyle = 2;
// How far a superscript's base line stands above its base's, in percent of the base font's
// line height (ascent and descent): about four tenths of the font's size.
constexpr int kSuperscriptRaisePercent = 38;

// A stretchy symbol: font style of the base character, the base character, the font style of
// the parts and the parts (0: absent), in the Symbol font's encoding.
struct SymbolDescription {
    int style;
    unsigned char base;
    int partStyle;
    unsigned char top, middle, extension, bottom;
};

const SymbolDescription kSymbols[10] = {
    {STYLE_SYMBOL, '(', STYLE_SYMBOL, 0xE6, 0, 0xE7, 0xE8},       // G_SLPAREN
    {STYLE_SYMBOL, ')', STYLE_SYMBOL, 0xF6, 0, 0xF7, 0xF8},       // G_SRPAREN
    {STYLE_SYMBOL, '[', STYLE_SYMBOL, 0xE9, 0, 0xEA, 0xEB},       // G_SLBRACK
    {STYLE_SYMBOL, ']', STYLE_SYMBOL, 0xF9, 0, 0xFA, 0xFB},       // G_SRBRACK
    {STYLE_SYMBOL, '{', STYLE_SYMBOL, 0xEC, 0xED, 0xEF, 0xEE},    // G_SLBRACE
    {STYLE_SYMBOL, '}', STYLE_SYMBOL, 0xFC, 0xFD, 0xEF, 0xFE},    // G_SRBRACE
    {STYLE_SYMBOL, 0xF2, STYLE_SYMBOL, 0xF3, 0, 0xF4, 0xF5},      // G_INTEGRAL
    {STYLE_SYMBOL, 0xE5, STYLE_SYMBOL, 0, 0, 0, 0},               // TS_SUMSIGN
    {STYLE_SYMBOL, 0xD5, STYLE_SYMBOL, 0, 0, 0, 0},               // TS_PRODSIGN
    {STYLE_ROMAN, '?', STYLE_ROMAN, 0, 0, 0, 0},                  // anything else
};

const SymbolDescription& symbolOf(int type) {
    switch (type) {
    case G_SLPAREN: return kSymbols[0];
    case G_SRPAREN: return kSymbols[1];
    case G_SLBRACK: return kSymbols[2];
    case G_SRBRACK: return kSymbols[3];
    case G_SLBRACE: return kSymbols[4];
    case G_SRBRACE: return kSymbols[5];
    case G_INTEGRAL: return kSymbols[6];
    case TS_SUMSIGN: return kSymbols[7];
    case TS_PRODSIGN: return kSymbols[8];
    default: return kSymbols[9];
    }
}

ViewDeviceState* stateOf(TypesetContext* ctx) { return static_cast<ViewDeviceState*>(ctx->deviceData); }
int levelOf(int level) { return level <= 0 ? 0 : 1; }
int fontOf(int style) { return style >= 0 && style < ViewMetricRow::kFonts ? style : STYLE_ROMAN; }

ViewMetricRow* rowOf(TypesetContext* ctx, int level) {
    ViewDeviceState* s = stateOf(ctx);
    if (!s) return nullptr;
    int l = levelOf(level);
    return s->rows[l] ? s->rows[l] : view_build_metric_row(ctx, l);
}

// Selects the font of a style at a level on the view; the view, or null without one.
DocumentView* selectFont(TypesetContext* ctx, int style, int level) {
    ViewDeviceState* s = stateOf(ctx);
    if (!s || !s->view) return nullptr;
    ViewMetricRow* row = rowOf(ctx, level);
    if (!row) return nullptr;
    s->view->selectStyle(row->keys[fontOf(style)], false);
    return s->view;
}

DocumentView* selectBaseFont(TypesetContext* ctx, int level) {
    ViewDeviceState* s = stateOf(ctx);
    if (!s || !s->view) return nullptr;
    int l = levelOf(level);
    s->view->selectStyle(StyleKey{std::int16_t(view_base_key_part(l)), s->paraStyle, s->charStyle}, false);
    return s->view;
}

int metricOf(TypesetContext* ctx, int style, int level, int n) {
    ViewMetricRow* row = rowOf(ctx, level);
    if (!row || n < 0 || n >= ViewMetricRow::kMetrics) return 0;
    return row->metrics[fontOf(style)][n];
}

int textWidthIn(TypesetContext* ctx, int style, int level, const char* text, int length) {
    DocumentView* view = selectFont(ctx, style, level);
    return view && length > 0 ? view->textWidth(text, length) : 0;
}

int charWidthIn(TypesetContext* ctx, unsigned char ch, int style, int level) {
    DocumentView* view = selectFont(ctx, style, level);
    return view ? view->charWidth(ch) : 0;
}

// The large-operator font's character of a summation or product sign: its advance and the
// font's whole height (the sign reaches below the base line).
struct LargeOperator {
    int width = 0, height = 0;
};
LargeOperator largeOperatorExtent(TypesetContext* ctx, int type, int level) {
    LargeOperator op;
    DocumentView* view = selectBaseFont(ctx, level);
    const FontEntryMetrics* m = view ? view->fontMetrics() : nullptr;
    if (!m) return op;
    char c = char(symbolOf(type).base);
    op.width = view->textWidth(&c, 1);
    op.height = m->height;
    return op;
}

int builtSymbolWidth(TypesetContext* ctx, int type, int level) {
    const SymbolDescription& d = symbolOf(type);
    int width = charWidthIn(ctx, d.base, d.style, level);
    for (unsigned char part : {d.top, d.middle, d.extension, d.bottom})
        if (part) width = std::max(width, charWidthIn(ctx, part, d.partStyle, level));
    // The parts' curves may reach past their advance (a closing parenthesis's bowl): the
    // overhang of a slanted letter more.
    return width + metricOf(ctx, d.partStyle, level, 5);
}

bool isSquareBracket(int type) { return type == G_SLBRACK || type == G_SRBRACK; }

// The room a tall square bracket leaves between its ink and what it encloses: a space of the
// roman font, so that a matrix's entries stand clear of their brackets at every size.
int squareBracketClearance(TypesetContext* ctx, int level) {
    return std::max(metricOf(ctx, STYLE_ROMAN, level, 3), 1);
}

// ---- device operations ------------------------------------------------------------------------

int viewOpen(TypesetContext* ctx, const LayoutOptions* options) {
    LayoutOptions preset;
    if (!options) {
        layout_options_init(LAYOUT_PRESET_CHARACTER_CELL, &preset, nullptr);
        options = &preset;
    }
    layout_options_apply(ctx, options);
    ctx->firstLevel = 0;
    if (ctx->levelCount < 1 || ctx->levelCount > kLevels) ctx->levelCount = kLevels;
    ViewDeviceState* s = stateOf(ctx);
    if (s && !s->rows[0]) view_build_metric_row(ctx, 0);
    ctx->lineEndReserve = kBreakSlack;
    ctx->partLimit = ctx->pageWidth + std::max(ctx->firstIndent, ctx->contIndent) - kBreakSlack;
    ctx->indentStep *= textWidthIn(ctx, STYLE_ROMAN, 0, "x", 1);
    return 0;
}

int viewClose(TypesetContext*) { return 0; }

int viewFontMetric(TypesetContext* ctx, int style, int level, int n) {
    if (n == 0 || n == 11) return metricOf(ctx, style, level, 0);
    if (n >= 1 && n <= 10) return metricOf(ctx, style, level, n);
    if (n == 12) return metricOf(ctx, style, level, 4) / 2;
    return 0;
}

int viewCharWidth(TypesetContext* ctx, int ch, int style, int level) {
    return charWidthIn(ctx, static_cast<unsigned char>(ch), style, level);
}

// The width of characters of a leaf's text, each run in its font (a number's minus signs in the
// Symbol font).
int leafTextWidth(TypesetContext* ctx, const TypesetNode* leaf, int style, int level, const char* text, int length) {
    int width = 0;
    glyph_text_runs(leaf, style, text, length,
                    [&](int start, int count, int font) { width += textWidthIn(ctx, font, level, text + start, count); });
    return width;
}

int viewStringExtent(TypesetContext* ctx, const char* text, int style, int level, TypesetNode* node) {
    const char* t = text ? text : "";
    int width = leafTextWidth(ctx, node, style, level, t, int(std::strlen(t)));
    node->width = width;
    node->height = metricOf(ctx, style, level, 0);
    node->ascent = metricOf(ctx, style, level, 1);
    return width;
}

TypesetNode* newGlyph(TypesetContext* ctx, int code, int level) {
    TypesetNode* n = typeset_node_new(ctx, code, level);
    if (code > TS_GLYPH_LAST) {
        n->width = 1;
        n->height = 0;
        n->ascent = 0;
        return n;
    }
    const GlyphText* g = glyph_text(code);
    if (!g) g = glyph_text(128);
    viewStringExtent(ctx, g->text, g->font, level, n);
    n->style = static_cast<unsigned char>(g->font << 4);
    n->size = 0;
    n->source = nullptr;
    return n;
}

// Partial-derivative signs are marked per use (inert calls), so each use gets its own node; the
// other symbol glyphs are shared per level for one run.

TypesetNode* viewGlyphNode(TypesetContext* ctx, int code, int level) {
    int l = levelOf(level);
    ViewDeviceState* s = stateOf(ctx);
    if (!s || code > TS_GLYPH_LAST || code == G_PARTIAL_D || code < 128) return newGlyph(ctx, code, l);
    if (!s->glyphs[l]) {
        auto* block = static_cast<TypesetNode**>(
            typeset_alloc(&ctx->nodeArena, ViewDeviceState::kGlyphSlots * sizeof(TypesetNode*)));
        if (!block) throw TypesetJump{3};
        std::fill(block, block + ViewDeviceState::kGlyphSlots, nullptr);
        s->glyphs[l] = block;
    }
    TypesetNode*& slot = s->glyphs[l][code - 128];
    if (!slot) slot = newGlyph(ctx, code, l);
    return slot;
}

// The Symbol font's parts of a built symbol, drawn one above the other: the height below which
// the symbol stays its single character is that of its top, middle and bottom parts.
int viewSymbolKind(TypesetContext* ctx, int type, int level) {
    if (symbol_shape(type) == SymbolShape::Built) {
        const SymbolDescription& d = symbolOf(type);
        int parts = 0;
        for (unsigned char part : {d.top, d.middle, d.bottom})
            if (part) ++parts;
        return parts * metricOf(ctx, d.partStyle, level, 0);
    }
    if (type == TS_SUMSIGN || type == TS_PRODSIGN) return largeOperatorExtent(ctx, type, level).height;
    return 0;
}

int viewSizeSymbol(TypesetContext* ctx, TypesetNode* node, int level, int height) {
    node->height = height;
    node->size = height;
    node->ascent = height / 2;
    switch (symbol_shape(node->type)) {
    case SymbolShape::LargeOperator: {   // the large-operator font's character, ascent and descent both
        LargeOperator op = largeOperatorExtent(ctx, node->type, level);
        node->width = op.width;
        node->height = op.height;
        node->ascent = node->height / 2;
        break;
    }
    case SymbolShape::VerticalRule: node->width = metricOf(ctx, node_style(node), level, 10); break;
    case SymbolShape::Slash: node->width = height; break;
    case SymbolShape::Built:
        // As wide as the widest of the character and the parts it is built of, so that every
        // part's ink stays inside the box; a tall square bracket keeps a space clear on the
        // side of what it encloses.
        node->width = builtSymbolWidth(ctx, node->type, level);
        if (isSquareBracket(node->type)) node->width += squareBracketClearance(ctx, level);
        break;
    default: break;   // rules, the radical sign, text and anything else keep their width
    }
    return node->width;
}

// ---- drawing ------------------------------------------------------------------------------------

int devX(const TypesetDrawState* st, int x) { return x - st->originShift; }
int devY(const TypesetDrawState* st, int y) { return y + st->originY; }

// Draws text of a style at a level with the top of its box at device (x, y).
void drawRun(TypesetDrawState* st, int x, int y, int style, int level, const char* text, int count) {
    ViewDeviceState* s = stateOf(st->ctx);
    if (!s || !s->view || count <= 0) return;
    DocumentView* view = selectFont(st->ctx, style, level);
    ViewMetricRow* row = rowOf(st->ctx, level);
    if (!view || !row) return;
    view->drawText({x, y + row->shift[fontOf(style)]}, text, count, false);
}

// A line in the text colour with the rule thickness of a style.
void drawRule(TypesetDrawState* st, ElementPoint a, ElementPoint b, int style, int level) {
    ViewDeviceState* s = stateOf(st->ctx);
    if (!s || !s->view) return;
    const ViewColour& c = s->text;
    int thickness = std::max(metricOf(st->ctx, style, level, 10), 1);
    s->view->pushPen(c.rgb(), c.nameIndex, thickness, 1, false);
    s->view->drawLine(a, b, 0);
    s->view->popPen();
}

// Characters of a text leaf from device x, each run in its font.
void drawLeafText(TypesetDrawState* st, int x, int y, const TypesetNode* node, const char* text, int count) {
    int level = levelOf(node_level(node));
    glyph_text_runs(node, node_style(node), text, count, [&](int start, int n, int font) {
        drawRun(st, x, y, font, level, text + start, n);
        x += textWidthIn(st->ctx, font, level, text + start, n);
    });
}

// The screen device draws every glyph in the text colour: the walk's last argument, the inert
// mark of the operator symbols of inert calls (Int, Sum, ...), changes nothing here, so that a
// result shows in one colour on screen and in print.
void viewDrawText(TypesetDrawState* st, const TypesetNode* node, int x, int y, int /*inert*/) {
    if (!node->text) return;
    drawLeafText(st, devX(st, x), devY(st, y), node, node->text, int(std::strlen(node->text)));
}

void viewDrawTextClipped(TypesetDrawState* st, const TypesetNode* node, int x, int y, int /*inert*/) {
    if (!node->text) return;
    const char* t = node->text;
    int len = int(std::strlen(t));
    int style = node_style(node), level = levelOf(node_level(node));
    int start = 0, count = 0, skipped = 0, counted = 0;
    if (!st->pieceConsumed && st->piece.node == node && st->piece.count > 0) {
        // The line breaker measured this cut already.
        start = std::clamp(st->piece.offset, 0, len);
        count = std::clamp(st->piece.count, 0, len - start);
        skipped = st->piece.xInNode;
        counted = st->piece.width;
        st->pieceConsumed = true;
    } else {
        int i = 0;
        auto widthAt = [&](int at) {
            unsigned char c = static_cast<unsigned char>(t[at]);
            return charWidthIn(st->ctx, c, typeset_char_style(node, style, c), level);
        };
        while (i < len && x + skipped < st->leftLimit) {
            skipped += widthAt(i);
            ++i;
        }
        start = i;
        while (i < len) {
            int w = widthAt(i);
            if (x + skipped + counted + w > st->rightLimit) break;
            counted += w;
            ++i;
        }
        count = i - start;
    }
    bool newline = count > 0 && t[start + count - 1] == '\n';
    if (newline) --count;
    drawLeafText(st, devX(st, x + skipped), devY(st, y), node, t + start, count);
    if (start + count + (newline ? 1 : 0) < len && !newline && count > 0)
        drawRun(st, devX(st, x + skipped + counted), devY(st, y), STYLE_ROMAN, level, "\\", 1);
}

// A delimiter or integral sign built from the Symbol font's parts: top and bottom, the
// extension repeated between them every half part, the middle part (braces) in the centre.
void drawBuilt(TypesetDrawState* st, const TypesetNode* n, int x, int y) {
    int level = levelOf(node_level(n));
    const SymbolDescription& d = symbolOf(n->type);
    int part = viewFontMetric(st->ctx, d.partStyle, level, 0);
    int h = n->height;
    // An opening delimiter's parts stand as far from what precedes it as a closing one's from
    // what follows: the room kept for the closing curve's overhang is shared on both sides.
    bool opening = n->type == G_SLPAREN || n->type == G_SLBRACE;
    int lead = opening ? (metricOf(st->ctx, d.partStyle, level, 5) + 1) / 2 : 0;
    auto piece = [&](unsigned char c, int py) {
        if (!c) return;
        char ch = char(c);
        drawRun(st, devX(st, x + lead), devY(st, py), d.partStyle, level, &ch, 1);
    };
    // The Symbol face's parts reach past its ascent and descent at large sizes (their ink
    // spans the face's whole box): the symbol is drawn inside its own box only.
    ViewDeviceState* s = stateOf(st->ctx);
    if (!s || !s->view) return;
    s->view->pushClipWithin(ElementRect{devX(st, x), devY(st, y), n->width, h});
    piece(d.top, y);
    piece(d.bottom, y + h - part);
    int step = part / 2;
    // A step below 1 (a face without the part, a tiny size) would never end: the extension is
    // then left out and the other parts still drawn.
    if (step >= 1) {
        for (int o = y + step; o + part < y + h - step; o += step) piece(d.extension, o);
        piece(d.extension, y + h - step - part);
    }
    if (d.middle) piece(d.middle, y + (h - part) / 2);
    s->view->popClip();
}

// A tall square bracket drawn as rules: its stem and the two serifs towards the content, the
// bracket's clearance left free on the content's side.  The font's bracket parts do not line
// up with each other in every Symbol face (their stems stand at different places), which shows
// a doubled stem.
void drawSquareBracket(TypesetDrawState* st, const TypesetNode* n, int x, int y) {
    int level = levelOf(node_level(n));
    int thickness = std::max(metricOf(st->ctx, STYLE_SYMBOL, level, 10), 1);
    bool left = n->type == G_SLBRACK;
    int clearance = std::min(squareBracketClearance(st->ctx, level), n->width / 2);
    int inkWidth = n->width - clearance;
    int inkLeft = left ? x : x + clearance;
    int stem = left ? inkLeft + inkWidth * 2 / 5 : inkLeft + inkWidth * 3 / 5;
    int tip = left ? inkLeft + inkWidth * 9 / 10 : inkLeft + inkWidth / 10;
    int top = y + thickness / 2 + 1, bottom = y + n->height - (thickness + 1) / 2 - 1;
    auto line = [&](int x1, int y1, int x2, int y2) {
        drawRule(st, {devX(st, x1), devY(st, y1)}, {devX(st, x2), devY(st, y2)}, STYLE_SYMBOL, level);
    };
    line(stem, top, stem, bottom);
    line(stem, top, tip, top);
    line(stem, bottom, tip, bottom);
}

void drawRadical(TypesetDrawState* st, const TypesetNode* n, int x, int y) {
    ViewDeviceState* s = stateOf(st->ctx);
    if (!s || !s->view) return;
    int level = levelOf(node_level(n));
    int lead = n->size, step = n->hook, tick = n->ascent, h = n->height;
    ElementPoint pts[5] = {{x + lead, y}, {x + 2 * step, y}, {x + step, y + h}, {x + step / 2, y + tick},
                           {x, y + tick + step / 2}};
    for (ElementPoint& p : pts) p = {devX(st, p.x), devY(st, p.y)};
    const ViewColour& c = s->text;
    s->view->pushPen(c.rgb(), c.nameIndex, std::max(metricOf(st->ctx, STYLE_ROMAN, level, 10), 1), 1, false);
    s->view->drawPolyLine(pts, 5);
    s->view->popPen();
}

void viewDrawSymbol(TypesetDrawState* st, const TypesetNode* n, int x, int y, int inert) {
    int level = levelOf(node_level(n));
    int style = node_style(n);
    switch (symbol_shape(n->type)) {
    case SymbolShape::Glyph: {
        const GlyphText* g = glyph_text(n->type);
        if (g && g->text[0]) drawRun(st, devX(st, x), devY(st, y), g->font, level, g->text, int(std::strlen(g->text)));
        break;
    }
    case SymbolShape::Built:
        if (n->type == G_SLBRACK || n->type == G_SRBRACK)
            drawSquareBracket(st, n, x, y);
        else
            drawBuilt(st, n, x, y);
        break;
    case SymbolShape::HorizontalRule:
        drawRule(st, {devX(st, x), devY(st, y)}, {devX(st, x + n->width), devY(st, y)}, style, level);
        break;
    case SymbolShape::VerticalRule:
        drawRule(st, {devX(st, x), devY(st, y)}, {devX(st, x), devY(st, y + n->height)}, style, level);
        break;
    case SymbolShape::Slash:
        drawRule(st, {devX(st, x + int(0.2 * n->width)), devY(st, y + n->height)},
                 {devX(st, x + int(0.8 * n->width)), devY(st, y)}, style, level);
        break;
    case SymbolShape::Radical: drawRadical(st, n, x, y); break;
    case SymbolShape::Text: viewDrawText(st, n, x, y, inert); break;
    case SymbolShape::LargeOperator: {
        ViewDeviceState* s = stateOf(st->ctx);
        DocumentView* view = selectBaseFont(st->ctx, level);
        if (!s || !view) break;
        char c = char(symbolOf(n->type).base);
        view->drawText({devX(st, x), devY(st, y)}, &c, 1, false);
        break;
    }
    case SymbolShape::None: break;
    }
}

void viewHook(TypesetDrawState*, int, int, int) {}

ViewColour colourOf(const CharStyle& style) {
    ViewColour c;
    c.red = style.color.red;
    c.green = style.color.green;
    c.blue = style.color.blue;
    c.nameIndex = static_cast<std::uint8_t>(style.colourKind == 5 ? 5 : 0);
    return c;
}

}  // namespace

const TypesetDevice ViewTypesetDevice = {
    TYPESET_SCREEN, 0, 1, viewOpen, viewClose, viewFontMetric, viewCharWidth, viewStringExtent, viewGlyphNode,
    viewSymbolKind, viewSizeSymbol, viewDrawText, viewDrawTextClipped, viewDrawSymbol, viewHook,
};

int view_font_part(int style, int level) { return (levelOf(level) == 0 ? 2 : 7) + fontOf(style); }
int view_base_key_part(int level) { return levelOf(level) == 0 ? 6 : 11; }

ViewMetricRow* view_build_metric_row(TypesetContext* ctx, int level) {
    ViewDeviceState* s = stateOf(ctx);
    if (!s) return nullptr;
    int l = levelOf(level);
    delete s->rows[l];
    auto* row = new ViewMetricRow;
    s->rows[l] = row;
    row->baseKeyPart = std::int16_t(view_base_key_part(l));
    row->paraStyle = s->paraStyle;
    row->charStyle = s->charStyle;
    for (int f = 0; f < ViewMetricRow::kFonts; ++f) {
        StyleKey key{std::int16_t(view_font_part(f, l)), s->paraStyle, s->charStyle};
        row->keys[f] = key;
        int* m = row->metrics[f];
        if (!s->view) continue;
        s->view->selectStyle(key, false);
        const FontEntryMetrics* fm = s->view->fontMetrics();
        int lineHeight = fm ? fm->height : 0;
        int space = s->view->textWidth(" ", 1);
        m[0] = lineHeight;
        m[1] = lineHeight / 2;
        m[2] = fm ? fm->ascent : 0;
        m[3] = m[4] = space;
        m[5] = std::max(fm ? fm->averageWidth / 5 : 0, 1);   // a slanted letter's overhang
        m[6] = lineHeight * kSuperscriptRaisePercent / 100;   // the raise; made a top offset below
        m[7] = 0;
        m[8] = ctx->levelCount > 1 ? -(lineHeight / 3) : -(lineHeight / 2);
        m[9] = fm ? fm->descent / 2 : 0;
        m[10] = std::max(lineHeight / 20, 1);
    }
    // One ascent for every font, then one line height.
    int ascent = 0, height = 0;
    for (auto& m : row->metrics) ascent = std::max(ascent, m[2]);
    for (int f = 0; f < ViewMetricRow::kFonts; ++f) {
        int* m = row->metrics[f];
        row->shift[f] = ascent - m[2];
        m[0] += row->shift[f];
        m[2] = ascent;
        height = std::max(height, m[0]);
    }
    for (auto& m : row->metrics) {
        m[0] = height;
        m[1] = height / 2;
    }
    // Metric 6 places a superscript's box: a script of the next level (this one when there is
    // none) stands with its bottom metric 6 less this row's descent above the base's bottom, so
    // its base line is raised by the raise measured above.
    ViewMetricRow* scripts = l + 1 < std::min(ctx->levelCount, kLevels) ? rowOf(ctx, l + 1) : row;
    int descent = height - ascent;
    int scriptDescent = scripts->metrics[0][0] - scripts->metrics[0][2];
    for (auto& m : row->metrics) m[6] += descent - scriptDescent;
    return row;
}

TypesetContext* screenContextOf(const DagHolder* holder) {
    if (!holder || !holder->contexts || holder->contexts->device != &ViewTypesetDevice) return nullptr;
    return holder->contexts;
}

void setDeviceView(TypesetContext* ctx, DocumentView* view) {
    if (!ctx || ctx->device != &ViewTypesetDevice || !stateOf(ctx)) return;
    stateOf(ctx)->view = view;
}

void releaseDeviceState(TypesetContext* ctx, bool freeState) {
    if (!ctx || !ctx->device || ctx->device->kind != TYPESET_SCREEN || ctx->device != &ViewTypesetDevice) return;
    ViewDeviceState* s = stateOf(ctx);
    if (!s) return;
    for (ViewMetricRow*& row : s->rows) {
        delete row;
        row = nullptr;
    }
    if (freeState) {
        delete s;
        ctx->deviceData = nullptr;
    }
}

int layoutMath(DagHolder* holder, LayoutOptions* options, ParagraphElement* paragraph, int charStyle, bool editable) {
    if (!holder || !holder->expression || !paragraph || !options) return 5;
    // 1. The holder's first context, when it is this device's; else a new one in front.
    TypesetContext* ctx = holder->contexts;
    if (!ctx || ctx->device != &ViewTypesetDevice) {
        ctx = typeset_context_new(&ViewTypesetDevice);
        if (!ctx) return 3;
        ctx->deviceData = new (std::nothrow) ViewDeviceState;
        if (!ctx->deviceData) {
            typeset_context_free(ctx);
            return 3;
        }
        ctx->nextContext = holder->contexts;
        holder->contexts = ctx;
        holder->current = ctx;
    } else {
        releaseDeviceState(ctx, false);
        ViewDeviceState* s = stateOf(ctx);
        s->glyphs[0] = s->glyphs[1] = nullptr;   // their arena is emptied by the run
    }
    // 2. Subexpression paths for editable math.
    ctx->keepPaths = editable ? 1 : 0;
    // 3. The state: view, styles, colours.
    ViewDeviceState* s = stateOf(ctx);
    DocumentView* view = activeViewOf(*paragraph);
    s->view = view;
    s->paraStyle = paragraph->styleIndex;
    s->charStyle = std::int16_t(charStyle);
    s->text = ViewColour{};
    ElementDocument* doc = paragraph->document();
    int points = 0;
    if (doc && doc->styleSet()) {
        const CharStyle& style = doc->styleSet()->effectiveCharStyle(kMathCharStyle, paragraph->styleIndex, charStyle);
        s->text = colourOf(style);
        points = style.size;
    }
    // 4. Scripts at a smaller size only where the base size is large enough to tell them apart:
    //    on the worksheet window's view, a base size below the option's keeps one level.
    options->levelCount = 0;
    if (view && view->viewKind() == DocumentView::VIEW_WORKSHEET) {
        const KOptions* programOptions = optionsOf(paragraph);
        int threshold = programOptions ? programOptions->twoMathFontsSize : 18;
        long long zoomed = (long long)points * view->zoomNumerator() / std::max(view->zoomDenominator(), 1);
        if (zoomed < threshold) options->levelCount = 1;
    }
    // 5. to 8. The run in its own current area, under a guard.
    StorageArea* area = storage_new(0, "kwsfmt");
    if (!area) return 3;
    int result = 0;
    {
        StoragePush push(area);
        try {
            ErrorGuard guard;
            TovuHandlerGuard handlers;
            result = typeset_run(ctx, holder->expression, options);
        } catch (...) {
            // Raised inside the run (a device's measuring, an allocation): nothing of the
            // half-built tree is kept.
            storage_free(&ctx->nodeArena);
            storage_free(&ctx->lineArena);
            storage_free(area);
            typeset_release_work(ctx);
            ctx->lines = nullptr;
            s->glyphs[0] = s->glyphs[1] = nullptr;
            errorRaised = 0;
            ctx->errorCode = 3;
            result = 3;
        }
    }
    storage_delete(area);
    return result;
}

bool breakLinesFor(TypesetContext* ctx, int widthLeft, int fullWidth) {
    if (!ctx) return false;
    ctx->firstIndent = ctx->pageWidth - widthLeft;
    ctx->contIndent = ctx->pageWidth - fullWidth;
    return typeset_break_lines(ctx) == 0;
}

const TypesetLine* typesetLineAt(const TypesetContext* ctx, int n) {
    if (!ctx || !ctx->lines || !ctx->lines->lines || n < 0 || n >= ctx->lines->count) return nullptr;
    return &ctx->lines->lines[n];
}

int lineIndentOf(const TypesetContext* ctx, const TypesetLine* line) {
    return line ? line->depth * ctx->indentStep : 0;
}

void drawLine(TypesetContext* ctx, int n, int x, int y) {
    const TypesetLine* line = typesetLineAt(ctx, n);
    if (!line || !stateOf(ctx)) return;
    TypesetDrawState st;
    typeset_draw_state_init(&st, ctx, line);
    // The line's own indentation, not the centring of the line breaker: the paragraph aligns.
    st.indent = lineIndentOf(ctx, line);
    st.originShift = line->left - st.indent;
    typeset_draw(&st, line, x, y);
}

bool selectionRectOfLine(TypesetContext* ctx, int n, int x, int y, ElementRect& out) {
    const TypesetLine* line = typesetLineAt(ctx, n);
    if (!line || !ctx->selectionShown) return false;
    // The selection in root coordinates, the line's box in the same.
    long long sl = ctx->selLeft, sr = sl + ctx->selWidth, st = ctx->selTop, sb = st + ctx->selHeight;
    long long ll = (long long)line->startX + line->left, lr = (long long)line->startX + line->right;
    long long lt = (long long)line->startY + line->top, lb = (long long)line->startY + line->bottom;
    long long l = std::max(sl, ll), r = std::min(sr, lr), t = std::max(st, lt), b = std::min(sb, lb);
    if (l >= r || t >= b) return false;
    out = ElementRect{int(x + lineIndentOf(ctx, line) + (l - ll)), int(y + (t - lt)), int(r - l), int(b - t)};
    return true;
}

void highlightLine(TypesetContext* ctx, int n, int x, int y) {
    ElementRect rect;
    ViewDeviceState* s = ctx ? stateOf(ctx) : nullptr;
    if (s && s->view && selectionRectOfLine(ctx, n, x, y, rect)) s->view->highlightRect(rect);
}

void highlightLineForced(TypesetContext* ctx, int n, int x, int y) {
    if (!ctx) return;
    bool shown = ctx->selectionShown;
    ctx->selectionShown = true;
    highlightLine(ctx, n, x, y);
    ctx->selectionShown = shown;
}

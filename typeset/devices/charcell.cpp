// Character-cell device and the 2-D text renderer.

#include "charcell.h"

#include <cstring>

#include "typeset/typeset_layout.h"

namespace {

// Glyph texts on the character grid, codes 129..192.
const char* const kGlyphText[64] = {
    " + ", " - ", "(", ")", " = ", " <> ", " < ", " <= ",                               // 129-136
    " and ", "not ", " or ",                                                          // 137-139
    ",", " .. ", " := ", " ... ", "/", "{", "}", "[", "]", "-", ";", " -> ", " < ",  // 140-152
    " > ", "'", ".", "::", "d",                                                       // 153-157
    "local", "global", "description", "option", "proc", "end", "if", "then", "elif",  // 158-166
    "else", "fi", "for", "in", "from", "by", "to", "while", "do", "od",               // 167-176
    "^", "^", "#",                                                                    // 177-179
    "read ", "save ", "quit",                                                         // 180-182
    "*",                                                                              // 183
    "", "", "", "", "", "", "", "", "",                                               // 184-192
};

// Slot i holds the node of glyph code 128 + i. Slots fill on demand in cc_glyph_node and outlive a
// single context, since the nodes come from typeset_leaf_new and not from a context;
// charcell_release_cache empties them.
TypesetNode* g_cache[65] = {};   // codes 128..192

struct DrawGrid {
    CharGrid* grid;
};

// The pointer is null except while render_text_2d has its grid attached, so draw_text_at tests it
// before writing.
CharGrid* grid_of(TypesetDrawState* st) { return static_cast<CharGrid*>(st->ctx->deviceData); }

// Null options stand for the character-cell preset. partLimit is what a line has left after the
// larger indent and the three reserved end columns: a page width of 80 with indents 0 and 4 gives
// 80 - 4 - 3 = 73.
int cc_open(TypesetContext* ctx, const LayoutOptions* options) {
    LayoutOptions preset;
    if (!options) {
        layout_options_init(LAYOUT_PRESET_CHARACTER_CELL, &preset, nullptr);
        options = &preset;
    }
    // This has to come first: the lines below overwrite some context fields and compute partLimit
    // from the page width and indents that the context holds afterwards.
    layout_options_apply(ctx, options);
    ctx->firstLevel = 0;
    ctx->levelCount = CharCellDevice.lastLevel - CharCellDevice.firstLevel + 1;
    ctx->lineEndReserve = 3;
    int larger = ctx->firstIndent > ctx->contIndent ? ctx->firstIndent : ctx->contIndent;
    ctx->partLimit = ctx->pageWidth - larger - 3;
    return 0;
}

int cc_close(TypesetContext*) {
    charcell_release_cache();
    return 0;
}

// Metrics are counted in cells, so each one is either a single cell or nothing. cc_size_symbol
// takes metric 10 as the width of a vertical bar.
int cc_font_metric(TypesetContext*, int, int, int m) {
    switch (m) {
    case 0: case 1: case 2: case 3: case 4: case 6: case 10: case 11:
        return 1;
    default:
        return 0;
    }
}

int cc_char_width(TypesetContext*, int, int, int) { return 1; }

// Width is the byte count, so a character stored in several bytes takes several cells and a
// newline takes one. The text must not be null.
int cc_string_extent(TypesetContext*, const char* text, int, int, TypesetNode* node) {
    node->width = int(std::strlen(text));
    node->height = 1;
    node->ascent = 1;
    return 0;
}

// Codes up to TS_GLYPH_LAST return one shared node per slot, the same pointer for each occurrence,
// so callers must not change or free it. Higher codes get a new node on each call, one cell wide
// and without height, which cc_size_symbol then sizes.
TypesetNode* cc_glyph_node(TypesetContext* ctx, int code, int level) {
    if (code <= TS_GLYPH_LAST) {
        int i = code - 128;
        if (i < 0) i = 0;   // codes below 128 share the empty slot 128
        if (!g_cache[i]) {
            TypesetNode* n = typeset_leaf_new(code, 0);
            if (!n) throw TypesetJump{3};
            const char* t = charcell_glyph_text(code);
            n->width = t ? int(std::strlen(t)) : 0;
            n->height = 1;
            n->ascent = 1;
            // The style sits in the upper four bits of the byte: bold, 3, is stored as 0x30.
            n->style = static_cast<unsigned char>(charcell_glyph_style(code) << 4);
            g_cache[i] = n;
        }
        return g_cache[i];
    }
    TypesetNode* n = typeset_node_new(ctx, code, level);
    n->width = 1;
    n->height = 0;
    n->ascent = 0;
    return n;
}

// The answers are heights in rows, matching what cc_draw_symbol draws: a parenthesis takes three
// rows for a corner, a bar and the other corner. Zero means that the code has no such height.
int cc_symbol_kind(TypesetContext*, int code, int) {
    switch (code) {
    case G_SLPAREN: case G_SRPAREN:
        return 3;
    case G_SLBRACE: case G_SRBRACE: case G_SLBRACK: case G_SRBRACK: case TS_SLASH: case G_LEFT_BAR:
    case G_RIGHT_BAR: case G_EVAL_BAR:
        return 1;
    case G_INTEGRAL: case TS_SUMSIGN: case TS_PRODSIGN:
        return 5;
    default:
        return 0;
    }
}

// The ascent is half the height, rounded up: 5 rows give 3 and 4 rows give 2. Types without a case
// keep the width they came with, which is one cell from cc_glyph_node.
int cc_size_symbol(TypesetContext* ctx, TypesetNode* node, int level, int h) {
    node->size = h;
    node->height = h;
    node->ascent = h > 0 ? (h + 1) / 2 : h / 2;
    switch (node->type) {
    case G_INTEGRAL: node->width = 3; break;
    case TS_SLASH:
        // A slash taller than one row has a single large form of 3 rows by 5 columns, whatever h
        // was asked for; only node->size still remembers h.
        if (h > 1) {
            node->height = 3;
            node->ascent = 2;
            node->width = 5;
        } else {
            node->width = 1;
        }
        break;
    // Width follows height so that the shapes keep their proportions: at h = 5 the sum is 5
    // columns wide and the product 10.
    case TS_SUMSIGN: node->width = h; break;
    case TS_PRODSIGN: node->width = 2 * h; break;
    case G_LEFT_BAR: case G_RIGHT_BAR: case G_EVAL_BAR: node->width = cc_font_metric(ctx, 0, level, 10); break;
    default: break;
    }
    return node->width;
}

// Converts line coordinates to grid cells. Without a grid nothing is drawn, and CharGrid::put
// drops what does not fit.
void draw_text_at(TypesetDrawState* st, const char* text, std::size_t n, int x, int y, int style) {
    CharGrid* g = grid_of(st);
    if (g) g->put(x - st->originShift, y + st->originY, text, n, style);
}

void cc_draw_text(TypesetDrawState* st, const TypesetNode* node, int x, int y, int) {
    if (!node->text) return;
    draw_text_at(st, node->text, std::strlen(node->text), x, y, node_style(node));
}

// Draws the part of a text leaf that belongs on the current line, followed by a backslash if text
// remains. With x = 0, leftLimit 3 and rightLimit 6, "abcdefgh" skips three characters, draws
// "def" at column 3 and puts the mark at column 6.
void cc_draw_text_clipped(TypesetDrawState* st, const TypesetNode* node, int x, int y, int) {
    if (!node->text) return;
    const char* t = node->text;
    std::size_t len = std::strlen(t);
    std::size_t off = 0, cnt = 0;
    int col = x;
    // A piece chosen for this node takes precedence over the limits, but just once per draw state;
    // a further draw of the same node falls back to the limits.
    if (!st->pieceConsumed && st->piece.node == node) {
        off = std::size_t(st->piece.offset);
        cnt = std::size_t(st->piece.count);
        col = x + st->piece.xInNode;
        st->pieceConsumed = true;
        // The offset is clamped before the count, because len - off is unsigned and would wrap to
        // a huge value if off were larger than len.
        if (off > len) off = len;
        if (cnt > len - off) cnt = len - off;
    } else {
        int c = x;
        while (off < len && c < st->leftLimit) {
            ++off;
            ++c;
        }
        col = c;
        while (off + cnt < len && c < st->rightLimit) {
            ++cnt;
            ++c;
        }
    }
    // A newline that ends the piece is not put on the grid, where it would split the output row.
    // It also suppresses the backslash, since the text itself breaks there.
    bool newline = cnt > 0 && t[off + cnt - 1] == '\n';
    std::size_t shown = newline ? cnt - 1 : cnt;
    draw_text_at(st, t + off, shown, col, y, node_style(node));
    if (off + cnt < len && !newline) draw_text_at(st, "\\", 1, col + int(shown), y, 0);
}

void cc_draw_symbol(TypesetDrawState* st, const TypesetNode* n, int x, int y, int) {
    int style = node_style(n);
    if (n->type <= TS_GLYPH_LAST) {
        const char* t = charcell_glyph_text(n->type);
        if (t && *t) draw_text_at(st, t, std::strlen(t), x, y, style);
        return;
    }
    int h = n->height;
    auto column = [&](char c, int col) {
        for (int r = 0; r < h; ++r) draw_text_at(st, &c, 1, col, y + r, 0);
    };
    switch (n->type) {
    case G_SLPAREN:
    case G_SRPAREN: {
        bool left = n->type == G_SLPAREN;
        for (int r = 0; r < h; ++r) {
            // Row 0 is tested first, so a one-row parenthesis is just its upper corner. Four rows
            // give a corner, two bars and the opposite corner.
            char c = '|';
            if (r == 0) c = left ? '/' : '\\';
            else if (r == h - 1) c = left ? '\\' : '/';
            draw_text_at(st, &c, 1, x, y + r, 0);
        }
        break;
    }
    case G_SLBRACE: column('{', x); break;
    case G_SRBRACE: column('}', x); break;
    case G_SLBRACK: column('[', x); break;
    case G_SRBRACK: column(']', x); break;
    case G_INTEGRAL:
        // The stroke leans over the three columns that cc_size_symbol reserves: the top hook at x
        // + 2, the stem at x + 1 and the bottom hook at x.
        for (int r = 0; r < h; ++r) {
            if (r == 0) draw_text_at(st, "/", 1, x + 2, y, 0);
            else if (r == h - 1) draw_text_at(st, "/", 1, x, y + r, 0);
            else draw_text_at(st, "|", 1, x + 1, y + r, 0);
        }
        break;
    case TS_RULE: {
        // The length of a rule is in size, not width. A negative value is taken as 0 because its
        // conversion to std::size_t would ask for an enormous string.
        std::string bar(std::size_t(n->size > 0 ? n->size : 0), '-');
        draw_text_at(st, bar.data(), bar.size(), x, y, 0);
        break;
    }
    case TS_TEXT_LEAF:
        cc_draw_text(st, n, x, y, 0);
        break;
    case TS_SLASH:
        if (n->height <= 1) {
            draw_text_at(st, "/", 1, x, y, 0);
        } else {
            // Rows 0, 1 and 2 land on columns 4, 2 and 0, filling the 5 by 3 box.
            for (int r = 0; r < 3; ++r) draw_text_at(st, "/", 1, x + 4 - 2 * r, y + r, 0);
        }
        break;
    case TS_SUMSIGN: {
        int w = n->width;
        std::string bar(std::size_t(w > 0 ? w : 0), '-');
        if (h <= 0) break;
        draw_text_at(st, bar.data(), bar.size(), x, y, 0);
        if (h > 1) draw_text_at(st, bar.data(), bar.size(), x, y + h - 1, 0);
        // The diagonals meet halfway between the two bars. For h = 5, inner is 3 and half is 1: a
        // backslash on row 1, a slash on row 3, and ")" on row 2 one column further in as the tip.
        // With an even inner count the diagonals meet without a tip.
        int inner = h - 2, half = inner / 2;
        for (int r = 0; r < half; ++r) {
            draw_text_at(st, "\\", 1, x + r, y + 1 + r, 0);
            draw_text_at(st, "/", 1, x + r, y + h - 2 - r, 0);
        }
        if (inner > 0 && inner % 2 == 1) draw_text_at(st, ")", 1, x + half, y + 1 + half, 0);
        break;
    }
    case TS_PRODSIGN: {
        int w = n->width;
        if (h <= 0 || w < 2) break;
        // For h = 3 and w = 6 the top row has dashes on columns 1 to 4 and a tick on 5, row 1 has
        // a tick on column 0, and the two legs stand on columns 2 and 4 in rows 1 and 2.
        for (int c = 1; c < w - 1; ++c) draw_text_at(st, "-", 1, x + c, y, 0);
        draw_text_at(st, "'", 1, x + w - 1, y, 0);
        if (h > 1) draw_text_at(st, "'", 1, x, y + 1, 0);
        for (int r = 1; r < h; ++r) {
            draw_text_at(st, "|", 1, x + w / 3, y + r, 0);
            draw_text_at(st, "|", 1, x + 2 * w / 3, y + r, 0);
        }
        break;
    }
    case G_LEFT_BAR: case G_RIGHT_BAR: case G_EVAL_BAR: column('|', x); break;
    case TS_UNDERBAR: {
        std::string bar(std::size_t(n->width > 0 ? n->width : 0), '_');
        draw_text_at(st, bar.data(), bar.size(), x, y, 0);
        break;
    }
    default:
        break;   // 202 (radical) and the rest draw nothing here
    }
}

void cc_hook(TypesetDrawState*, int, int, int) {}

}  // namespace

// The initializer is positional, so the functions must stay in the order of the fields of
// TypesetDevice. The two zeros are the first and last size level, from which cc_open computes a
// level count of 1.
const TypesetDevice CharCellDevice = {
    TYPESET_CHARACTER_CELL, 0, 0, cc_open, cc_close, cc_font_metric, cc_char_width, cc_string_extent, cc_glyph_node,
    cc_symbol_kind, cc_size_symbol, cc_draw_text, cc_draw_text_clipped, cc_draw_symbol, cc_hook,
};

// Code 128 also gives null, although it has a cache slot: the table starts at 129.
const char* charcell_glyph_text(int code) {
    if (code < 129 || code > TS_GLYPH_LAST) return nullptr;
    return kGlyphText[code - 129];
}

// Bold goes to the word operators, the keywords and the three command words of kGlyphText;
// punctuation and signs stay roman.
int charcell_glyph_style(int code) {
    if ((code >= 137 && code <= 139) || (code >= 158 && code <= 176) || (code >= 180 && code <= 182))
        return STYLE_BOLD;
    return STYLE_ROMAN;
}

// Trees that still point at cached nodes must be finished with before this call. Clearing the
// slots lets cc_glyph_node build the nodes anew.
void charcell_release_cache() {
    for (auto& n : g_cache) {
        typeset_mem_free(n);
        n = nullptr;
    }
}

// ---- character grid -------------------------------------------------------------------------------

void CharGrid::reset(int rowsWanted, int columns) {
    // The grid is at least one cell, so an empty line still yields a row to print.
    if (rowsWanted < 1) rowsWanted = 1;
    if (columns < 1) columns = 1;
    width = columns;
    rows.assign(std::size_t(rowsWanted), std::string(std::size_t(columns), ' '));
    if (keepStyles)
        styles.assign(std::size_t(rowsWanted), std::string(std::size_t(columns), '\0'));
    else
        styles.clear();
}

void CharGrid::put(int col, int row, const char* text, std::size_t n, int style) {
    if (row < 0 || row >= int(rows.size()) || col < 0) return;
    // With width 10, two characters at column 8 fit and three are dropped. Since n characters
    // replace n characters, a row keeps its length.
    if (std::size_t(col) + n > std::size_t(width)) return;   // dropped whole, never truncated
    rows[std::size_t(row)].replace(std::size_t(col), n, text, n);
    if (keepStyles && style != 0)
        styles[std::size_t(row)].replace(std::size_t(col), n, n, char(style));
}

// ---- renderer ---------------------------------------------------------------------------------------

int render_text_2d(const DagWord* dag, const LayoutOptions* options, Put2dChar putChar,
                   Put2dAttribute putAttribute, bool wantAttributes, void* user) {
    // Typesets and breaks the tree into lines first, then draws and prints one line at a time
    // through a single reused grid.
    if (!putChar) return 1;
    TypesetContext* ctx = typeset_context_new(&CharCellDevice);
    if (!ctx) return 3;
    int rc = typeset_run(ctx, dag, options);
    if (rc == 0 && ctx->lines) rc = typeset_break_lines(ctx);
    if (rc != 0 || !ctx->lines) {
        // The context's own error wins over the return code; 5 is left for a run that succeeded
        // but produced no lines.
        int code = ctx->errorCode ? ctx->errorCode : (rc ? rc : 5);
        typeset_context_free(ctx);
        return code;
    }
    CharGrid grid;
    // Requires both the wish and the callback, so the code below may call putAttribute wherever
    // keepStyles is set.
    grid.keepStyles = wantAttributes && putAttribute;
    ctx->deviceData = &grid;
    int result = 0;
    const LineTable* lt = ctx->lines;
    for (int i = 0; i < lt->count && result == 0; ++i) {
        const TypesetLine* line = &lt->lines[i];
        bool empty = line->height <= 0 || line->width <= 0;
        // The two spare columns leave room for marks just beyond the line's measured width, which
        // put would otherwise drop.
        grid.reset(empty ? 1 : line->height, empty ? 1 : line->x + line->width + 2);
        if (!empty) {
            TypesetDrawState st;
            typeset_draw_state_init(&st, ctx, line);
            typeset_draw(&st, line, 0, 0);
        }
        // Separates a line from the one before it by a blank row, unless its mode is set.
        if (i > 0 && !line->mode && putChar(user, '\n')) {
            result = 6;
            break;
        }
        for (std::size_t r = 0; r < grid.rows.size() && result == 0; ++r) {
            std::string& row = grid.rows[r];
            std::size_t end = row.find_last_not_of(' ');
            std::size_t n = end == std::string::npos ? 0 : end + 1;
            // Attributes are sent only when they change. Styles 0, 3, 3, 0 produce the calls 3 and
            // 0, and the reset to 0 after the row lets the next one start from a known state.
            int prev = 0;
            for (std::size_t c = 0; c < n; ++c) {
                if (grid.keepStyles) {
                    int s = static_cast<unsigned char>(grid.styles[r][c]);
                    if (s != prev) {
                        if (putAttribute(user, s)) { result = 6; break; }
                        prev = s;
                    }
                }
                // The conversion makes bytes above 127 reach the callback as positive values.
                if (putChar(user, static_cast<unsigned char>(row[c]))) { result = 6; break; }
            }
            // The breaks above leave only the character loop; this one keeps a stopped row from
            // getting its newline.
            if (result) break;
            if (grid.keepStyles && putAttribute(user, 0)) { result = 6; break; }
            if (putChar(user, '\n')) result = 6;
        }
    }
    // The grid is a local variable, so the context must not keep its address.
    ctx->deviceData = nullptr;
    typeset_context_free(ctx);
    return result;
}

// The string travels as the user pointer. Its callback never asks to stop, so result 6 cannot
// occur here, and an error before drawing leaves the string empty.
std::string render_text_2d_string(const DagWord* dag, const LayoutOptions* options, int* code) {
    std::string out;
    int rc = render_text_2d(
        dag, options,
        [](void* u, int ch) {
            static_cast<std::string*>(u)->push_back(char(ch));
            return 0;
        },
        nullptr, false, &out);
    if (code) *code = rc;
    return out;
}

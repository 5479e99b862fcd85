// The selected part of a typeset expression as one-dimensional text.
//
// The walk tests each box against the selection rectangle: outside, partly inside or wholly
// inside.  A box wholly inside that shows a DAG is written by the language's one-line printer
// (inside a procedure listing, with that procedure as the printer's current procedure, so that
// its parameters and locals print by their names); other boxes are written from their parts:
// text leaves by their text, glyphs by their linear text, products with "/" and "*", powers
// with "^", sequences with ", ".
//
// The text is gathered in a list of 512-byte chunks (511 characters and a NUL each) and joined
// once at the end.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "selection.h"
#include "tovu/print.h"

namespace {

// Depth limit on the recursion: each child level adds one, and walk() returns without writing once
// the limit is passed, so a deeper subtree is left out of the text and the rest is still written.
constexpr int kWalkCap = 8 * TYPESET_MAX_DEPTH;

// Growing text in fixed chunks; a chunk may also wrap a given string without copying it.
class TextChunks {
public:
    static constexpr std::size_t kChunk = 512;

    // A new chunk starts when there is none, when the last one wraps a foreign string (its owned
    // buffer is null, so it can't be written to), or when it holds 511 characters, which leaves
    // the last byte for the NUL.
    void append(char c) {
        if (chunks_.empty() || chunks_.back().wrapped || chunks_.back().used == kChunk - 1) {
            Chunk k;
            k.owned = std::make_unique<char[]>(kChunk);
            chunks_.push_back(std::move(k));
        }
        Chunk& k = chunks_.back();
        k.owned[k.used++] = c;
        k.owned[k.used] = 0;
        ++count_;
    }
    void append(const char* text) {
        for (; *text; ++text) append(*text);
    }
    // Keeps the string (which must outlive the list) as a chunk of its own.
    void wrap(const char* text) {
        Chunk k;
        k.wrapped = text;
        k.used = std::strlen(text);
        count_ += k.used;
        chunks_.push_back(std::move(k));
    }
    std::size_t size() const { return count_; }
    // Copies by the recorded lengths, so the NULs that end the chunks don't reach the result. The
    // buffer comes from malloc and the caller must release it with free; it is null only when that
    // allocation fails, and an empty list gives "".
    char* join() const {
        char* out = static_cast<char*>(std::malloc(count_ + 1));
        if (!out) return nullptr;
        std::size_t at = 0;
        for (const Chunk& k : chunks_) {
            std::memcpy(out + at, k.wrapped ? k.wrapped : k.owned.get(), k.used);
            at += k.used;
        }
        out[at] = 0;
        return out;
    }

private:
    // Either owned or wrapped is set, not both; used leaves out the terminating NUL.
    struct Chunk {
        std::unique_ptr<char[]> owned;
        const char* wrapped = nullptr;
        std::size_t used = 0;
    };
    std::vector<Chunk> chunks_;
    std::size_t count_ = 0;
};

enum Inside { OUTSIDE = 0, PARTLY = 1, WHOLLY = 2 };

struct Writer {
    TypesetContext* ctx;
    int left, top, right, bottom;   // the selection rectangle
    TextChunks text;
    std::string message;            // the printer's first message; later writes are dropped
    // Set together with the first message. From then on put, putLeaf, print and walk do nothing,
    // so the text keeps what was gathered before the error.
    bool stopped = false;

    void put(char c) {
        if (!stopped) text.append(c);
    }
    void put(const char* s) {
        if (!stopped) text.append(s);
    }
    // A leaf's text lives in the node arena, which outlasts the list.
    void putLeaf(const char* s) {
        if (!stopped && s && *s) text.wrap(s);
    }

    // x and y are absolute, like the rectangle. A box that only touches an edge is outside: with
    // left = 10, a box at x = 4 of width 6 ends at r = 10 and is OUTSIDE. A box of width 0 at x =
    // 10 also meets r <= left, but the exception below lets it through to the later tests.
    Inside classify(int x, int y, const TypesetNode* n) const {
        int r = x + n->width, b = y + n->height;
        if (r <= left || x >= right || b <= top || y >= bottom) {
            // A box without extent inside the rectangle still counts as inside.
            if (!(n->width == 0 && x >= left && x <= right && y >= top && y <= bottom)) return OUTSIDE;
        }
        if (x >= left && r <= right && y >= top && b <= bottom) return WHOLLY;
        return PARTLY;
    }

    static void sink(void* data, int c) {
        Writer* w = static_cast<Writer*>(data);
        if (w->message.empty()) w->put(char(c));
    }
    static void error(void* data, const char* m) {
        Writer* w = static_cast<Writer*>(data);
        if (w->message.empty()) {
            // A null or empty message is stored as "?" because a non-empty message is what marks
            // that an error has occurred.
            w->message = m && *m ? m : "?";
            w->stopped = true;
        }
    }

    // The scope object has to live until print_expression returns, since it makes the procedure
    // current for that call. The last argument comes back to sink and error as their data pointer.
    void print(const DagWord* dag, const DagWord* procedure) {
        if (stopped) return;
        PrintProcedureScope scope(procedure);
        print_expression(dag, sink, error, 0, PRINT_TILDES, this);
    }

    void walk(const TypesetNode* n, int x, int y, const DagWord* procedure, int depth);
    void walkPartly(const TypesetNode* n, int x, int y, const DagWord* procedure, int depth);
    void walkPower(const TypesetNode* n, int x, int y, const DagWord* procedure, int depth, bool whole);
    void walkProduct(const TypesetNode* n, int x, int y, const DagWord* procedure, int depth);
    void walkSequence(const TypesetNode* n, int x, int y, const DagWord* procedure, int depth);
    void walkGeneric(const TypesetNode* n, int x, int y, const DagWord* procedure, int depth);
};

void Writer::walk(const TypesetNode* n, int x, int y, const DagWord* procedure, int depth) {
    if (!n || depth > kWalkCap || stopped) return;
    // Done before anything is printed, so a procedure's own DAG is also printed with itself as the
    // current procedure, and the children inherit it.
    if (n->type == DAG_PROC && n->source) procedure = static_cast<const DagWord*>(n->source);
    Inside in = classify(x, y, n);
    if (in == OUTSIDE) return;
    if (in == WHOLLY) {
        // This test comes before the one for text types, so a text leaf that has a source goes
        // through the printer and not through its displayed text. Glyphs are excluded even when
        // they carry a source.
        if (n->source && !typeset_is_glyph_type(n->type)) {
            print(static_cast<const DagWord*>(n->source), procedure);
        } else if (typeset_is_text_type(n->type)) {
            putLeaf(n->text);
        } else if (typeset_is_glyph_type(n->type)) {
            put(glyph_linear_text(n->type));
        } else if (n->type == DAG_POWER) {
            walkPower(n, x, y, procedure, depth, true);
        } else {
            // A composite without a source is written from its parts even when it is wholly
            // inside; each child is then classified again and may still be printed from its own
            // source.
            walkPartly(n, x, y, procedure, depth);
        }
        return;
    }
    walkPartly(n, x, y, procedure, depth);
}

void Writer::walkPartly(const TypesetNode* n, int x, int y, const DagWord* procedure, int depth) {
    if (typeset_is_text_type(n->type)) {
        // A leaf that is only partly covered is written in full; text is not cut at the
        // rectangle's edge.
        putLeaf(n->text);
        return;
    }
    // A partly covered glyph writes nothing; glyph text comes only from the WHOLLY branch of
    // walk().
    if (typeset_is_glyph_type(n->type) || n->type == DAG_INTPOS) return;
    switch (n->type) {
    case DAG_RATIONAL:
    case DAG_PROD:
        // Only a product whose second array is empty or holds a single rule goes to walkProduct,
        // which ignores that array. With other contents there, the generic walk merges both arrays
        // so that they are written too.
        if (n->secondCount > 1 || (n->secondCount == 1 && (!n->secondArray[0].node ||
                                                            n->secondArray[0].node->type != TS_RULE)))
            break;
        walkProduct(n, x, y, procedure, depth);
        return;
    case DAG_POWER:
        walkPower(n, x, y, procedure, depth, false);
        return;
    case DAG_LIST:
    case TS_PIECE:
        if (n->secondCount == 0) {
            walkSequence(n, x, y, procedure, depth);
            return;
        }
        break;
    default:
        break;
    }
    walkGeneric(n, x, y, procedure, depth);
}

void Writer::walkProduct(const TypesetNode* n, int x, int y, const DagWord* procedure, int depth) {
    // Separators go only between children that are written.
    const TypesetChild* previous = nullptr;
    for (int i = 0; i < n->firstCount; ++i) {
        const TypesetChild* c = &n->firstArray[i];
        if (!c->node || classify(x + c->x, y + c->y, c->node) == OUTSIDE) continue;
        // A child that starts before the right edge of the previously written one overlaps it
        // horizontally, so it is taken as stacked below it. With the previous child at 0 and width
        // 30, a child at 5 gives "/" and one at 34 gives "*".
        if (previous) put(c->x < previous->x + previous->node->width ? "/" : "*");
        walk(c->node, x + c->x, y + c->y, procedure, depth + 1);
        previous = c;
    }
}

void Writer::walkPower(const TypesetNode* n, int x, int y, const DagWord* procedure, int depth, bool whole) {
    if (n->firstCount < 1 || !n->firstArray[0].node) return;
    const TypesetChild* base = &n->firstArray[0];
    walk(base->node, x + base->x, y + base->y, procedure, depth + 1);
    bool radical = n->secondCount == 1 && n->secondArray[0].node && n->secondArray[0].node->type == TS_RADICAL;
    if (radical) {
        // The radical stands for the exponent, so the suffix is written only when the whole power
        // is selected; a partial selection yields just the base's text.
        if (whole) put("^(1/2)");
        return;
    }
    if (n->firstCount < 2 || !n->firstArray[1].node) return;
    const TypesetChild* e = &n->firstArray[1];
    if (classify(x + base->x, y + base->y, base->node) != OUTSIDE &&
        classify(x + e->x, y + e->y, e->node) != OUTSIDE) {
        put("^");
        walk(e->node, x + e->x, y + e->y, procedure, depth + 1);
    }
}

void Writer::walkSequence(const TypesetNode* n, int x, int y, const DagWord* procedure, int depth) {
    bool previousInside = false;
    for (int i = 0; i < n->firstCount; ++i) {
        const TypesetChild* c = &n->firstArray[i];
        if (!c->node) continue;
        bool inside = classify(x + c->x, y + c->y, c->node) != OUTSIDE;
        // The comma needs both neighbours to touch the selection, so selecting the last two of a,
        // b, c gives "b, c" with no leading separator.
        if (inside && previousInside) put(", ");
        walk(c->node, x + c->x, y + c->y, procedure, depth + 1);
        previousInside = inside;
    }
}

void Writer::walkGeneric(const TypesetNode* n, int x, int y, const DagWord* procedure, int depth) {
    // Both arrays merged in x order, the second array first on equal x.
    struct Item {
        const TypesetChild* c;
        bool first;
        int index;
    };
    std::vector<Item> items;
    for (int i = 0; i < n->secondCount; ++i)
        if (n->secondArray[i].node) items.push_back({&n->secondArray[i], false, i});
    for (int i = 0; i < n->firstCount; ++i)
        if (n->firstArray[i].node) items.push_back({&n->firstArray[i], true, i});
    // Entries of the same array with equal x compare as equivalent, and the stable sort keeps them
    // in array order.
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.c->x != b.c->x) return a.c->x < b.c->x;
        return !a.first && b.first;
    });
    bool sum = n->type == DAG_SUM;
    const Item* previous = nullptr;
    bool previousInside = false;
    for (const Item& it : items) {
        int cx = x + it.c->x;
        // The items are sorted by x, so nothing after this one can start further left.
        if (cx >= right) break;
        // Boxes of width 0 are not skipped here, because classify() can count one lying exactly on
        // the left edge as inside.
        bool skip = cx + it.c->node->width <= left && it.c->node->width > 0;
        bool inside = !skip && classify(cx, y + it.c->y, it.c->node) != OUTSIDE;
        // Two neighbouring first-array items with nothing from the second array between them are a
        // coefficient and its term, written with "*". For 3, x, "+", y in x order, the star goes
        // between 3 and x; y follows a second-array item and gets none.
        if (sum && it.first && previous && previous->first && previousInside && inside) put("*");
        if (!skip) walk(it.c->node, cx, y + it.c->y, procedure, depth + 1);
        previous = &it;
        previousInside = inside;
    }
}

}  // namespace

const char* glyph_linear_text(int code) {
    // Indexed by code - G_PLUS, so the entries must stay in the order of the glyph codes from
    // G_PLUS to G_TIMES; a code added within that range needs its entry at the same position.
    // Words carry their own spaces so that they don't run into the neighbouring text.
    static const char* const kText[] = {
        "+", "-", "(", ")", "=", "<>", "<", "<=", " and ", " not ", " or ", ",", "..", ":=", " ... ",
        "/", "{", "}", "[", "]", "-", ";", " -> ", "<", ">", "'", ".", "::", "d", " local ", " global ",
        " description ", " option ", " proc ", " end ", " if ", " then ", " elif ", " else ", " fi ",
        " for ", " in ", " from ", " by ", " to ", " while ", " do ", " od ", "^", "", "#", "read ",
        "save ", "quit", "*"};
    if (code >= G_PLUS && code <= G_TIMES) return kText[code - G_PLUS];
    switch (code) {
    case G_SLPAREN: return "(";
    case G_SRPAREN: return ")";
    case G_SLBRACE: return "{";
    case G_SRBRACE: return "}";
    case G_SLBRACK: return "[";
    case G_SRBRACK: return "]";
    case G_INTEGRAL: return "int";
    case TS_RADICAL: return "sqrt";
    case TS_SLASH: return "/";
    case TS_SUMSIGN: return " sum ";
    case TS_PRODSIGN: return " prod ";
    case G_LEFT_BAR: case G_RIGHT_BAR: return " abs ";
    case TS_UNDERBAR: return " conjugate ";
    default: return " `?` ";
    }
}

// The caller owns the result and releases it with free. Without a context, a root box or a shown
// selection nothing is walked and the result is "", while null means that memory ran out.
char* render_linear_text(TypesetContext* ctx) {
    Writer w{ctx, ctx ? ctx->selLeft : 0, ctx ? ctx->selTop : 0, 0, 0, {}, {}, false};
    const TypesetChild* root = ctx && ctx->lines && ctx->lines->root ? ctx->lines->root : nullptr;
    if (root && root->node && ctx->selectionShown) {
        // Right and bottom are derived as edges: selLeft = 10 with selWidth = 20 gives right = 30,
        // and a box of non-zero width starting at 30 is outside.
        w.right = ctx->selLeft + ctx->selWidth;
        w.bottom = ctx->selTop + ctx->selHeight;
        w.walk(root->node, root->x, root->y, nullptr, 0);
    }
    // The joining copy must be made while the node arena still exists, because wrapped leaves are
    // only pointers into it until then.
    return w.text.join();
}

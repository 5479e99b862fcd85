// Typeset node model: allocation in the node arena, the allocation hook, the work table that
// shares the layout of repeated subexpressions, path records of editing, small DAG helpers, and
// the drawing walk of one line.

#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include "typeset_layout.h"
#include "util/errjump.h"

// ---- allocation hook -----------------------------------------------------------------------------

namespace {
// Hook and counter are file-wide, shared by all contexts rather than kept per context.
TypesetErrorHook g_hook = nullptr;
int g_armed = 0;

// Turns an allocation failure into a C++ exception, so that layout code need not test each result.
void jump_hook(int code) { throw TypesetJump{code}; }
}  // namespace

void typeset_set_error_hook(TypesetErrorHook hook) { g_hook = hook; }

// Arming nests: an inner arm raises the count and installs the same hook again.
TypesetHookArm::TypesetHookArm() {
    ++g_armed;
    g_hook = jump_hook;
}
TypesetHookArm::~TypesetHookArm() {
    // Just the outermost arm clears the hook; an inner one ending earlier leaves the enclosing
    // layout protected.
    if (--g_armed == 0) g_hook = nullptr;
}

static void call_hook(int code) {
    if (g_hook) g_hook(code);
}

// With 8-byte words, 16 bytes give 24 / 8 = 3 words and 17 bytes give 25 / 8 = 3. A library error
// is caught here and passed to the hook as code 3, so callers see null only if no hook is set or
// the hook returns.
void* typeset_alloc(StorageArea* arena, std::size_t bytes) {
    // Words of DagWord size; one spare word as the arena format always had.
    std::size_t words = (bytes + sizeof(DagWord)) / sizeof(DagWord);
    try {
        ErrorGuard guard;
        return dag_alloc(arena, words);
    } catch (const ErrorJump&) {
        call_hook(3);
        return nullptr;
    }
}

// Heap memory, zero-filled, to be released with typeset_mem_free. A request for 0 bytes is
// reported as code 5, distinct from code 3 for exhausted memory.
void* typeset_mem_alloc(std::size_t bytes) {
    if (bytes == 0) {
        call_hook(5);
        return nullptr;
    }
    void* p = std::calloc(1, bytes);
    if (!p) call_hook(3);
    return p;
}

void typeset_mem_free(void* p) { std::free(p); }

char* typeset_strdup(const char* text) {
    std::size_t n = std::strlen(text) + 1;
    char* p = static_cast<char*>(typeset_mem_alloc(n));
    if (p) std::memcpy(p, text, n);
    return p;
}

// An arena allocation inside a layout never returns null: the armed hook jumps out.  Outside a
// layout a failure is a jump too, since nothing could go on with a missing node.
static void* arena_alloc(TypesetContext* ctx, std::size_t bytes) {
    void* p = typeset_alloc(&ctx->nodeArena, bytes);
    if (!p) throw TypesetJump{3};
    return p;
}

bool typeset_is_text_type(int type) {
    switch (type) {
    case DAG_INTNEG: case DAG_INTPOS: case DAG_FLOAT: case DAG_STRING: case DAG_NAME: case DAG_LOCAL:
    case DAG_PARAM: case DAG_LEXICAL: case TS_TEXT:
    case TS_TEXT_LEAF:
        return true;
    default:
        return false;
    }
}

// A minus sign inside a number leaf takes the symbol style, while a hyphen in a name or string
// keeps the style passed in.
int typeset_char_style(const TypesetNode* leaf, int style, unsigned char c) {
    if (c != '-' || style == STYLE_SYMBOL || !leaf) return style;
    switch (leaf->type) {
    case DAG_INTNEG: case DAG_INTPOS: case DAG_FLOAT: return STYLE_SYMBOL;
    default: return style;
    }
}

// The node is built in place in the node arena and goes when that arena is freed, so it must not
// be deleted on its own.
TypesetNode* typeset_node_new(TypesetContext* ctx, int type, int level) {
    auto* node = new (arena_alloc(ctx, sizeof(TypesetNode))) TypesetNode;
    node->type = type;
    // The level shares the flags byte with the other marks; masking keeps a large level from
    // setting one of them.
    node->flags = static_cast<unsigned char>(level & TSF_LEVEL);
    return node;
}

TypesetChild* typeset_children_alloc(TypesetContext* ctx, int n) {
    if (n <= 0) return nullptr;
    auto* slots = static_cast<TypesetChild*>(arena_alloc(ctx, sizeof(TypesetChild) * std::size_t(n)));
    // Each slot is constructed explicitly, so no slot depends on what the arena memory held.
    for (int i = 0; i < n; ++i) new (&slots[i]) TypesetChild;
    return slots;
}

// Counts and arrays are set together. A count of 0 pairs with a null array, which loops bounded by
// the count do not touch.
void typeset_node_children(TypesetContext* ctx, TypesetNode* node, int n, int m) {
    node->firstCount = n;
    node->secondCount = m;
    node->firstArray = typeset_children_alloc(ctx, n);
    node->secondArray = typeset_children_alloc(ctx, m);
}

// Unlike typeset_node_new, this takes the leaf from the heap: freeing the node arena does not
// release it, and it can return null when no armed hook jumps out.
TypesetNode* typeset_leaf_new(int type, int level) {
    void* p = typeset_mem_alloc(sizeof(TypesetNode));
    if (!p) return nullptr;
    auto* node = new (p) TypesetNode;
    node->type = type;
    node->flags = static_cast<unsigned char>(level & TSF_LEVEL);
    return node;
}

// The length excludes the terminator, which is added here, so text may be a slice of a longer
// string.
char* typeset_arena_text(TypesetContext* ctx, const char* text, std::size_t length) {
    char* p = static_cast<char*>(arena_alloc(ctx, length + 1));
    std::memcpy(p, text, length);
    p[length] = 0;
    return p;
}

// Passes the break mark up from the direct children in firstArray, so build the children first.
// Bits are added and none cleared; secondArray is not consulted.
void typeset_flags_from_children(TypesetNode* node) {
    for (int i = 0; i < node->firstCount; ++i) {
        const TypesetNode* c = node->firstArray[i].node;
        if (c) node->flags |= (c->flags & TSF_BREAK);
    }
}

void copy_metrics(TypesetNode* dst, const TypesetNode* src) {
    dst->width = src->width;
    dst->height = src->height;
    dst->ascent = src->ascent;
}

void slot_clear(TypesetChild* slot) { *slot = TypesetChild{}; }

// ---- work table ------------------------------------------------------------------------------------

struct WorkTable {
    // Keyed by address: a subexpression shared within the DAG finds its record, an equal one
    // stored elsewhere does not. Map elements stay put when the table grows, so a WorkRecord
    // pointer remains valid until the table is released.
    std::unordered_map<const DagWord*, WorkRecord> map;
};

// Replaces an existing table. Until this has run, lookups find nothing and stores are dropped
// without an error.
void typeset_work_begin(TypesetContext* ctx) {
    typeset_release_work(ctx);
    ctx->work = new WorkTable;
    ctx->work->map.reserve(256);
}

WorkRecord* typeset_work_record(TypesetContext* ctx, const DagWord* dag, bool create) {
    if (!ctx->work || !dag) return nullptr;
    auto it = ctx->work->map.find(dag);
    if (it != ctx->work->map.end()) return &it->second;
    if (!create) return nullptr;
    return &ctx->work->map[dag];
}

// Layouts are kept separately for levels 0 to 2, since the same DAG may be laid out at several of
// them. On a miss, code is left untouched.
TypesetNode* typeset_work_lookup(TypesetContext* ctx, const DagWord* dag, int level, int* code) {
    WorkRecord* r = typeset_work_record(ctx, dag, false);
    if (!r || level < 0 || level > 2 || !r->nodes[level]) return nullptr;
    if (code) *code = r->codes[level];
    return r->nodes[level];
}

// The first layout stored for a level stays; typeset_work_force is the variant that replaces it.
void typeset_work_store(TypesetContext* ctx, const DagWord* dag, int level, TypesetNode* node,
                        int code) {
    if (level < 0 || level > 2) return;
    WorkRecord* r = typeset_work_record(ctx, dag, true);
    if (r && !r->nodes[level]) {
        r->nodes[level] = node;
        r->codes[level] = code;
    }
}

void typeset_work_force(TypesetContext* ctx, const DagWord* dag, int level, TypesetNode* node,
                        int code) {
    if (level < 0 || level > 2) return;
    WorkRecord* r = typeset_work_record(ctx, dag, true);
    if (r) {
        r->nodes[level] = node;
        r->codes[level] = code;
    }
}

// Drops the layouts of all three levels but keeps the record with its uses and estimate, so the
// labelling data survives.
void typeset_work_forget(TypesetContext* ctx, const DagWord* dag) {
    WorkRecord* r = typeset_work_record(ctx, dag, false);
    if (r) {
        for (int i = 0; i < 3; ++i) {
            r->nodes[i] = nullptr;
            r->codes[i] = 0;
        }
    }
}

// Deletes the records, not the nodes they point to; those belong to whoever allocated them.
void typeset_release_work(TypesetContext* ctx) {
    delete ctx->work;
    ctx->work = nullptr;
}

// ---- IntStack and paths ------------------------------------------------------------------------------

IntStack* int_stack_new() { return new IntStack; }

void int_stack_free(IntStack* s) {
    if (!s) return;
    delete[] s->items;
    delete s;
}

IntStack* int_stack_copy(const IntStack* s) {
    IntStack* c = int_stack_new();
    for (int i = 0; i < s->count; ++i) int_stack_push(c, s->items[i]);
    return c;
}

void int_stack_clear(IntStack* s) { s->count = 0; }

void int_stack_push(IntStack* s, int v) {
    if (s->count == s->capacity) {
        // Growth is by a fixed 16 entries: a full stack of 16 moves to an array of 32. The old
        // entries are copied before their array is deleted.
        int cap = s->count + 16;
        int* items = new int[std::size_t(cap)];
        for (int i = 0; i < s->count; ++i) items[i] = s->items[i];
        delete[] s->items;
        s->items = items;
        s->capacity = cap;
    }
    s->items[s->count++] = v;
}

void int_stack_pop(IntStack* s) {
    if (s->count > 0) --s->count;
}

// An index out of range gives -1, which a caller cannot tell from a stored -1.
int int_stack_get(const IntStack* s, int i) { return (i >= 0 && i < s->count) ? s->items[i] : -1; }

void int_stack_set(IntStack* s, int i, int v) {
    if (i >= 0 && i < s->count) s->items[i] = v;
}

// Tells whether operand i may be followed as a DAG pointer. Word 0 is the header, so valid
// operands start at 1. The types listed first hold raw data words, which must not be dereferenced.
bool dag_operand_is_dag(const DagWord* d, std::size_t i) {
    if (!d || i < 1 || i >= dag_length(d)) return false;
    switch (dag_type(d)) {
    case DAG_INTNEG: case DAG_INTPOS: case DAG_LOCAL: case DAG_PARAM: case DAG_LEXICAL:
    case DAG_HFARRAY:
        return false;
    case DAG_NAME: case DAG_STRING:
        return i == 2 && d[i] != 0;   // the attributes; the value word and the text are not
    case DAG_SERIES:
        // Slots 1, 2, 4, 6 can hold DAGs, while 3, 5, 7 are refused.
        return (i == 1 || i % 2 == 0) && d[i] != 0;   // the exponents are machine integers
    default:
        return d[i] != 0;
    }
}

// Follows the stacked operand indices from dag, stopping n steps before the end. For the stack 2,
// 1, 3 and n = 1 it takes operand 2, then operand 1 of that. If n reaches or exceeds the count,
// dag itself comes back; an index that does not lead to a DAG gives null.
const DagWord* int_stack_walk(const IntStack* s, const DagWord* dag, int n) {
    if (!s) return dag;
    int steps = s->count - n;
    for (int k = 0; k < steps && dag; ++k) {
        int i = s->items[k];
        if (i < 1 || !dag_operand_is_dag(dag, std::size_t(i))) return nullptr;
        dag = dag_op(dag, std::size_t(i));
    }
    return dag;
}

// The record is an int array led by its length: the indices 4, 2 are stored as 2, 4, 2. When the
// context keeps no paths, the slot is left as it was.
static void path_store(TypesetContext* ctx, TypesetChild* slot, const int* indices, int n) {
    if (!ctx->keepPaths) return;
    int* p = static_cast<int*>(arena_alloc(ctx, sizeof(int) * std::size_t(n + 1)));
    p[0] = n;
    for (int i = 0; i < n; ++i) p[i + 1] = indices[i];
    slot->path = p;
}

void path_record_set(TypesetContext* ctx, TypesetChild* slot, int a) {
    int v[1] = {a};
    path_store(ctx, slot, v, 1);
}

void path_record_set(TypesetContext* ctx, TypesetChild* slot, int a, int b) {
    int v[2] = {a, b};
    path_store(ctx, slot, v, 2);
}

void path_record_set(TypesetContext* ctx, TypesetChild* slot, std::initializer_list<int> indices) {
    path_store(ctx, slot, indices.begin(), static_cast<int>(indices.size()));
}

// A slot without a record reads as a path of length 0, so callers need no null test of their own.
int path_count(const TypesetChild* slot) { return slot->path ? slot->path[0] : 0; }

int path_index(const TypesetChild* slot, int i) {
    return (slot->path && i >= 0 && i < slot->path[0]) ? slot->path[i + 1] : -1;
}

// Uses the last index of the slot's own path if there is one. Otherwise it searches the direct
// children: with indices 3, 1, 2, a direction of 0 or less gives 1 and a positive one gives 3. The
// result is -1 when nothing qualifies.
int typeset_first_level_child(const TypesetChild* slot, int direction) {
    int n = path_count(slot);
    if (n > 0) return path_index(slot, n - 1);
    const TypesetNode* node = slot->node;
    if (!node || !typeset_is_composite_type(node->type)) return -1;
    int best = -1;
    for (int i = 0; i < node->firstCount; ++i) {
        const TypesetChild* c = &node->firstArray[i];
        // Children whose path has several indices lie deeper than one operand step and cannot name
        // a first-level operand.
        if (path_count(c) != 1) continue;
        int v = path_index(c, 0);
        if (best < 0 || (direction <= 0 ? v < best : v > best)) best = v;
    }
    return best;
}

bool child_slot_empty(const TypesetChild* slot) { return !slot || !slot->node; }

// An expression sequence counts even with no children, whereas another composite needs at least
// one filled slot in firstArray.
bool child_slot_selectable(const TypesetChild* slot) {
    if (child_slot_empty(slot)) return false;
    const TypesetNode* n = slot->node;
    if (typeset_is_glyph_type(n->type) || typeset_is_text_type(n->type) || n->type == DAG_EXPSEQ)
        return true;
    for (int i = 0; i < n->firstCount; ++i)
        if (n->firstArray[i].node) return true;
    return false;
}

// ---- DAG helpers --------------------------------------------------------------------------------------

bool dag_is_nonnegative(const DagWord* d) {
    // A number read without its parts (a reader accepts any length and empty slots) counts as
    // non-negative: its first part is read only when it is there.
    if (!d) return true;
    switch (dag_type(d)) {
    case DAG_INTNEG:
        return false;
    case DAG_RATIONAL:
    case DAG_FLOAT: {
        const DagWord* first = dag_length(d) >= 2 ? dag_op(d, 1) : nullptr;
        return !first || dag_type(first) != DAG_INTNEG;
    }
    default:
        return true;
    }
}

// The sign lives in the type and the word holds the magnitude: a DAG_INTNEG with word 5 matches v
// = -5. Length 2 is the header plus one word, so longer integers do not match.
bool dag_is_int_value(const DagWord* d, long v) {
    if (!d || !dag_is_integer(d) || dag_length(d) != 2) return false;
    long m = long(d[1]);
    return dag_type(d) == DAG_INTPOS ? m == v : -m == v;
}

// Accepts exactly O(1): a call whose head is the name O and whose sequence has the single operand
// 1. O(x) or O(1, 2) is refused.
bool dag_is_big_o(const DagWord* d) {
    if (!d || dag_type(d) != DAG_FUNCTION || dag_length(d) < 3) return false;
    const DagWord* head = dag_op(d, 1);
    const DagWord* args = dag_op(d, 2);
    if (!head || dag_type(head) != DAG_NAME || std::strcmp(dag_text(head), "O") != 0) return false;
    if (!args || dag_type(args) != DAG_EXPSEQ || dag_length(args) != 2) return false;
    const DagWord* a = dag_op(args, 1);
    return a && dag_type(a) == DAG_INTPOS && dag_length(a) == 2 && a[1] == 1;
}

bool exprseq_has_name(const DagWord* seq, const char* name) {
    if (!seq || dag_type(seq) != DAG_EXPSEQ) return false;
    for (std::size_t i = 1; i < dag_length(seq); ++i) {
        const DagWord* op = dag_op(seq, i);
        if (op && dag_type(op) == DAG_NAME && std::strcmp(dag_text(op), name) == 0) return true;
    }
    return false;
}

// The attributes may be one name or a sequence of names, and both shapes are checked.
bool dag_has_attribute(const DagWord* d, const char* name) {
    const DagWord* a = dag_attributes(d);
    if (!a) return false;
    if (dag_type(a) == DAG_NAME) return std::strcmp(dag_text(a), name) == 0;
    return exprseq_has_name(a, name);
}

// ---- drawing -----------------------------------------------------------------------------------------

void typeset_draw_state_init(TypesetDrawState* state, TypesetContext* ctx, const TypesetLine* line) {
    *state = TypesetDrawState{};
    state->ctx = ctx;
    state->leftLimit = line->left;
    state->rightLimit = line->right;
    state->indent = line->x;
    // For a line starting at node position 120 and indented by 30 the shift is 90; position 120
    // less the shift gives 30, the indent.
    state->originShift = line->left - line->x;
    state->originY = -line->top;
    state->piece = line->piece;
}

namespace {

void draw_glyph(TypesetDrawState* st, const TypesetNode* n, int x, int y, int inv) {
    // Decorations carry their own inert mark (the operator symbols of inert calls).
    if (!inv && (n->flags & TSF_INERT)) inv = 1;
    // The caret shows when its right edge meets the right limit exactly: at x 78 with width 1 and
    // a limit of 79 it is drawn at 79. Elsewhere it stays invisible.
    if (n->type == G_HIDDEN_CARET) {
        // Shown only where a line break cuts the power right after its base.
        if (x + n->width == st->rightLimit)
            st->ctx->device->drawSymbol(st, n, x + n->width, y, inv);
        return;
    }
    st->ctx->device->drawSymbol(st, n, x, y, inv);
}

// Draws a subtree without testing it against the line's limits, so callers pass only what they
// found to lie inside. Past the depth cap it stops without an error.
void draw_whole(TypesetDrawState* st, const TypesetNode* n, int x, int y, int inv, int depth) {
    if (!n || depth > 8 * TYPESET_MAX_DEPTH) return;
    // Once set, the inert state is handed down, so everything below an inert node is drawn inert
    // too.
    if (!inv && (n->flags & TSF_INERT)) inv = 1;
    const TypesetDevice* dev = st->ctx->device;
    if (typeset_is_text_type(n->type)) {
        // A leaf marked for breaking goes through the clipped call even here, where its parent was
        // taken as wholly visible.
        if (n->flags & TSF_BREAK)
            dev->drawTextClipped(st, n, x, y, inv);
        else
            dev->drawText(st, n, x, y, inv);
    } else if (typeset_is_glyph_type(n->type)) {
        draw_glyph(st, n, x, y, inv);
    } else {
        for (int i = 0; i < n->secondCount; ++i) {
            const TypesetChild& c = n->secondArray[i];
            if (c.node) draw_glyph(st, c.node, x + c.x, y + c.y, inv);
        }
        for (int i = 0; i < n->firstCount; ++i) {
            const TypesetChild& c = n->firstArray[i];
            if (c.node) draw_whole(st, c.node, x + c.x, y + c.y, inv, depth + 1);
        }
    }
    // With a page width of 79, an atomic node at x 70 and 12 wide ends at 82 and is reported to
    // the device, after its content has been drawn.
    if ((n->flags & TSF_ATOMIC) && x + n->width > st->ctx->pageWidth) dev->hook(st, y, 3, n->height);
}

// Positions here are relative to the line's start node; the visible range is [left, right).
void draw_clipped(TypesetDrawState* st, const TypesetNode* n, int x, int y, int inv, int depth) {
    // The counterpart of draw_whole for a node that crosses an edge of the line. It descends until
    // a child lies fully inside, then hands that child over to draw_whole.
    if (!n || depth > 8 * TYPESET_MAX_DEPTH) return;
    if (!inv && (n->flags & TSF_INERT)) inv = 1;
    if (typeset_is_text_type(n->type)) {
        st->ctx->device->drawTextClipped(st, n, x, y, inv);
        return;
    }
    if (typeset_is_glyph_type(n->type)) {
        draw_glyph(st, n, x, y, inv);
        return;
    }
    for (int i = 0; i < n->firstCount; ++i) {
        const TypesetChild& c = n->firstArray[i];
        if (!c.node) continue;
        int cx = x + c.x;
        int right = cx + c.node->width;
        if (cx >= st->rightLimit) continue;   // children are not always in x order
        // Zero-width children are exempt: one sitting exactly on the left limit also ends there
        // and would otherwise be dropped.
        if (right <= st->leftLimit && c.node->width > 0) continue;
        // For a line covering 80 to 160, a child spanning 90 to 120 is drawn whole and one
        // spanning 70 to 100 is clipped; one ending at 80 or starting at 160 was skipped above.
        if (cx >= st->leftLimit && right <= st->rightLimit)
            draw_whole(st, c.node, cx, y + c.y, inv, depth + 1);
        else
            draw_clipped(st, c.node, cx, y + c.y, inv, depth + 1);
    }
    for (int i = 0; i < n->secondCount; ++i) {
        const TypesetChild& c = n->secondArray[i];
        if (!c.node) continue;
        int cx = x + c.x;
        // The caret bypasses the range test below, since draw_glyph makes its own test against the
        // right limit.
        if (c.node->type == G_HIDDEN_CARET) {
            draw_glyph(st, c.node, cx, y + c.y, inv);
            continue;
        }
        // Decorations are not cut: one that crosses either limit is left out of this line.
        if (cx >= st->leftLimit && cx + c.node->width <= st->rightLimit)
            draw_glyph(st, c.node, cx, y + c.y, inv);
    }
}

}  // namespace

void typeset_draw(TypesetDrawState* state, const TypesetLine* line, int x, int y) {
    if (!line->start || !line->start->node) return;
    const TypesetNode* root = line->start->node;
    // x, y: device position of the line's origin; the state's origin values map node positions.
    state->originShift -= x;
    state->originY += y;
    // The quick path needs the whole tree on one line: a left limit of 0 or less, the root's width
    // within the right limit, and no break mark. Otherwise each child is tested against the
    // limits.
    if (0 < state->leftLimit || root->width > state->rightLimit || (root->flags & TSF_BREAK))
        draw_clipped(state, root, 0, 0, 0, 0);
    else
        draw_whole(state, root, 0, 0, 0, 0);
    // Undoes the offsets added above, so the same state can draw the line again at another
    // position.
    state->originShift += x;
    state->originY -= y;
}

// Layout driver and generic layouts: dispatch by DAG type, the bracketing rule, sequences, calls
// and indexed names, lists and sets, quotes, hardware-float arrays and the
// labelled root.

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "tovu/errors.h"
#include "typeset_layout.h"
#include "util/errjump.h"

// Turns an expression DAG into a tree of positioned nodes. layout_expression opens the work table,
// makes labels and starts layout_dag on the root slot; layout_dag reuses a stored node or
// dispatches on the DAG type, and the helpers call it again for operands, set child offsets and
// derive the node's size. Each result carries a binding code, which bracket_if_needed compares
// with the caller's limit. A node left with a negative width falls back to printed text. Failures
// travel as exceptions to layout_expression, which releases the work data and stores an error
// code.
TypesetNode* typeset_glyph(TypesetContext* ctx, int code, int level) {
    return ctx->device->glyphNode(ctx, code, level);
}

// Sets both links or neither: a missing or cached glyph on one side leaves the other side unlinked
// too.
void bracket_pair_link(TypesetNode* open, TypesetNode* close) {
    // Only arena nodes (stretchy forms) are linked: cached glyphs are shared by every run.
    if (open && close && open->type > 192 && close->type > 192) {
        open->partner = close;
        close->partner = open;
    }
}

// ---- brackets ----------------------------------------------------------------------------------

namespace {

// A zero stretchy code means that the bracket has no stretchable form; both codes zero means no
// bracket.
struct BracketCodes { int fixed, stretchy; };

BracketCodes bracket_codes(int ch, bool opening) {
    switch (ch) {
    case '(': return opening ? BracketCodes{G_LPAREN, G_SLPAREN} : BracketCodes{G_RPAREN, G_SRPAREN};
    case '[': return opening ? BracketCodes{G_LBRACK, G_SLBRACK} : BracketCodes{G_RBRACK, G_SRBRACK};
    case '{': return opening ? BracketCodes{G_LBRACE, G_SLBRACE} : BracketCodes{G_RBRACE, G_SRBRACE};
    case '<': return opening ? BracketCodes{G_LANGLE, 0} : BracketCodes{G_RANGLE, 0};
    default: return {0, 0};
    }
}

int closing_of(int ch) {
    switch (ch) {
    case '(': return ')';
    case '[': return ']';
    case '{': return '}';
    case '<': return '>';
    default: return 0;
    }
}

}  // namespace

// Puts brackets around a node that already has its size and child offsets, changing it in place.
// An open or close of 0 leaves that side bare. Content moves right by the opening bracket and a
// gap: with gap 1, content width 20 and brackets 4 wide, the content shifts by 5, the closing
// bracket lands at 26 and the node becomes 30 wide.
void add_brackets(TypesetContext* ctx, TypesetNode* node, int level, int open, int close,
                  bool mayStretch, bool noGap) {
    int gap = metric(ctx, 0, level, 12);
    bool stretch = mayStretch &&
                   node->height > (noGap ? 0 : metric(ctx, 0, level, 11)) + metric(ctx, 0, level, 0);
    BracketCodes oc = bracket_codes(open, true);
    // Looked up by the opening character, since bracket_codes knows each pair by its opening form.
    BracketCodes cc = bracket_codes(close ? open : 0, false);
    if (close && close != closing_of(open)) {
        // An unmatched closing bracket: take its own codes.
        for (int c : {'(', '[', '{', '<'})
            if (closing_of(c) == close) cc = bracket_codes(c, false);
    }
    if (stretch) {
        // A side without a bracket does not prevent stretching, but one lacking a stretchable form
        // does, so angle brackets keep their fixed glyphs.
        bool haveBoth = (!open || oc.stretchy) && (!close || cc.stretchy);
        int least = open ? ctx->device->symbolKind(ctx, oc.stretchy, level) : 0;
        if (!haveBoth || node->height < least) stretch = false;
    }
    TypesetNode* ob = nullptr;
    TypesetNode* cb = nullptr;
    if (open) ob = typeset_glyph(ctx, stretch ? oc.stretchy : oc.fixed, level);
    if (close) cb = typeset_glyph(ctx, stretch ? cc.stretchy : cc.fixed, level);
    if (stretch) {
        // The test above looked only at the opening bracket. The closing one may have a larger
        // least size, and both must get the same height, so the larger minimum is used here.
        int least = 0;
        if (ob) least = ctx->device->symbolKind(ctx, ob->type, level);
        if (cb) {
            int l2 = ctx->device->symbolKind(ctx, cb->type, level);
            if (l2 > least) least = l2;
        }
        int h = node->height > least ? node->height : least;
        if (ob) ctx->device->sizeSymbol(ctx, ob, level, h);
        if (cb) ctx->device->sizeSymbol(ctx, cb, level, h);
        bracket_pair_link(ob, cb);
    }
    // New second array: opening bracket, existing glyphs, closing bracket.
    int extra = (ob ? 1 : 0) + (cb ? 1 : 0);
    // The opening bracket has to come first and the closing one last, with the glyphs already
    // present between them in their old order.
    TypesetChild* glyphs = typeset_children_alloc(ctx, node->secondCount + extra);
    int k = 0;
    TypesetChild* openSlot = nullptr;
    TypesetChild* closeSlot = nullptr;
    if (ob) {
        openSlot = &glyphs[k++];
        openSlot->node = ob;
    }
    for (int i = 0; i < node->secondCount; ++i) glyphs[k++] = node->secondArray[i];
    if (cb) {
        closeSlot = &glyphs[k++];
        closeSlot->node = cb;
    }
    // Must be computed before secondCount grows, or the loop that shifts the old glyphs would also
    // move the closing bracket.
    int innerFirst = ob ? 1 : 0, innerEnd = innerFirst + node->secondCount;
    node->secondArray = glyphs;
    node->secondCount += extra;

    int shift = ob ? gap + ob->width : 0;
    const TypesetNode* ref = ob ? ob : cb;
    // When the content is taller, the brackets are moved to its baseline. Otherwise the content
    // moves down and the node takes the bracket's size: content 10 high in a bracket 14 high
    // shifts by 4.
    bool shorter = ref && ref->height < node->height;
    for (int i = 0; i < node->firstCount; ++i) {
        node->firstArray[i].x += shift;
        if (ref && !shorter) node->firstArray[i].y += ref->height - node->height;
    }
    for (int i = innerFirst; i < innerEnd; ++i) {
        glyphs[i].x += shift;
        if (ref && !shorter) glyphs[i].y += ref->height - node->height;
    }
    if (openSlot) {
        openSlot->x = 0;
        openSlot->y = shorter ? node->ascent - ob->ascent : 0;
    }
    if (closeSlot) {
        closeSlot->x = gap + node->width + shift;
        closeSlot->y = shorter ? node->ascent - cb->ascent : 0;
    }
    node->width += shift + (cb ? gap + cb->width : 0);
    if (ref && !shorter) {
        node->height = ref->height;
        node->ascent = ref->ascent;
    }
}

// Brackets the slot's node when its binding code exceeds a nonzero limit: code 7 under limit 5
// gets brackets, under limit 7 or limit 0 it does not. Callers that want brackets at equal
// strength therefore pass the code minus one. A bracketed result returns 0, so no positive limit
// brackets it again.
int bracket_if_needed(TypesetContext* ctx, TypesetChild* slot, int code, int required, int level) {
    if (required == 0 || required >= code || !slot->node) return code;
    TypesetNode* inner = slot->node;
    // The inner node may be in the work table and used by other slots, so the brackets go on a new
    // wrapper and the inner node stays unchanged.
    TypesetNode* wrap = typeset_node_new(ctx, TS_WRAPPER, level);
    // Carries over the inner node's break flag, which would otherwise be lost on the wrapper.
    wrap->flags |= TSF_BRACKET | (inner->flags & TSF_BREAK);
    wrap->source = inner->source;
    typeset_node_children(ctx, wrap, 1, 0);
    wrap->firstArray[0].node = inner;
    copy_metrics(wrap, inner);
    add_brackets(ctx, wrap, level, '(', ')', true, false);
    slot->node = wrap;
    return 0;
}

// ---- sequences and calls ---------------------------------------------------------------------------

void layout_sequence(TypesetContext* ctx, TypesetNode* node, const DagWord* seq, int level, int gap) {
    if (dag_type(seq) != DAG_EXPSEQ) {
        // Not a sequence where one was expected: show the operand as a one-element sequence.
        typeset_node_children(ctx, node, 1, 0);
        layout_dag(ctx, seq, 0, level, &node->firstArray[0], 1);
        copy_metrics(node, node->firstArray[0].node);
        return;
    }
    // Word 0 of a DAG is its header, so the operand count is one less than the length.
    int n = int(dag_length(seq)) - 1;
    if (n <= 0) {
        // An empty sequence still takes up some room, so that brackets around it do not touch. The
        // mask rounds the width down to an even number: 7 becomes 6.
        node->width = metric(ctx, 0, level, 4) & ~1;
        node->height = metric(ctx, 0, level, 0);
        node->ascent = metric(ctx, 0, level, 1);
        return;
    }
    // A nonzero gap separates the elements by space alone, so no comma slots are allocated;
    // otherwise n elements need n - 1 commas.
    typeset_node_children(ctx, node, n, gap ? 0 : n - 1);
    int x = 0;
    int space = metric(ctx, 0, level, 3);
    for (int i = 0; i < n; ++i) {
        TypesetChild* c = &node->firstArray[i];
        layout_dag(ctx, dag_op(seq, std::size_t(i) + 1), 0, level, c, i + 1);
        c->x = x;
        x += c->node->width;
        if (i + 1 < n) {
            if (gap) {
                x += gap;
            } else {
                TypesetChild* g = &node->secondArray[i];
                g->node = typeset_glyph(ctx, G_COMMA, level);
                g->x = x;
                // With elements 10 and 8 wide, a comma of 3 and a space of 4, the comma sits at
                // 10, the second element at 17 and the sequence ends at 25.
                x += g->node->width + space;
            }
        }
    }
    typeset_row_metrics(node);
    node->width = x;
}

void layout_call_brackets(TypesetContext* ctx, TypesetNode* node, int argumentLevel, int level,
                          bool isFunction) {
    (void)argumentLevel;
    // Expects the head in child 0 and the arguments in child 1, both already laid out. With head
    // 12, brackets 4, gap 1 and arguments 20 wide, the opening bracket goes to 12, the arguments
    // to 17 and the closing bracket to 38, for a total width of 42.
    TypesetChild* head = &node->firstArray[0];
    TypesetChild* args = &node->firstArray[1];
    int rowH = args->node->height;
    bool stretchy = ctx->device->kind != TYPESET_CHARACTER_CELL &&
                    rowH > metric(ctx, 0, level, 0) + metric(ctx, 0, level, 11);
    int oc = isFunction ? (stretchy ? G_SLPAREN : G_LPAREN) : (stretchy ? G_SLBRACK : G_LBRACK);
    int cc = isFunction ? (stretchy ? G_SRPAREN : G_RPAREN) : (stretchy ? G_SRBRACK : G_RBRACK);
    TypesetNode* ob = typeset_glyph(ctx, oc, level);
    TypesetNode* cb = typeset_glyph(ctx, cc, level);
    if (stretchy) {
        int least = ctx->device->symbolKind(ctx, oc, level);
        int l2 = ctx->device->symbolKind(ctx, cc, level);
        if (l2 > least) least = l2;
        int h = rowH > least ? rowH : least;
        ctx->device->sizeSymbol(ctx, ob, level, h);
        ctx->device->sizeSymbol(ctx, cb, level, h);
        // Changing the ascent is allowed only for stretchy glyphs, which belong to this run; the
        // fixed ones are cached and shared.
        ob->ascent = cb->ascent = args->node->ascent;
        bracket_pair_link(ob, cb);
    }
    node->secondCount = 2;
    node->secondArray = typeset_children_alloc(ctx, 2);
    node->secondArray[0].node = ob;
    node->secondArray[1].node = cb;
    int gap = metric(ctx, 0, level, 12);
    head->x = 0;
    node->secondArray[0].x = head->node->width;
    args->x = node->secondArray[0].x + ob->width + gap;
    node->secondArray[1].x = args->x + args->node->width + gap;
    typeset_row_metrics(node);
    node->width = node->secondArray[1].x + cb->width;
}

// Lays out both function calls and indexed names. Calls get round brackets with the arguments at
// the same level. An index becomes a script one level deeper, except in linear mode, on
// character-cell devices or when it is empty, where square brackets are used.
void layout_call(TypesetContext* ctx, TypesetNode* node, const DagWord* dag, int level) {
    bool isFunction = dag_type(dag) == DAG_FUNCTION;
    int argLevel = isFunction || ctx->linearMode ? level : clamp_level(ctx, level + 1);
    typeset_node_children(ctx, node, 2, 0);
    const DagWord* head = dag_length(dag) > 1 ? dag_op(dag, 1) : nullptr;
    const DagWord* args = dag_length(dag) > 2 ? dag_op(dag, 2) : nullptr;
    TypesetChild* hs = &node->firstArray[0];
    if (head && dag_type(head) == DAG_NAME) {
        TypesetNode* leaf = typeset_node_new(ctx, DAG_NAME, level);
        leaf->source = head;
        if (isFunction)
            typeset_function_name_leaf(ctx, leaf, head, level);
        else
            typeset_name_leaf(ctx, leaf, head, level);
        hs->node = leaf;
        // This leaf is built without layout_dag, which would otherwise have recorded the path.
        if (ctx->keepPaths) path_record_set(ctx, hs, 1);
    } else {
        layout_dag(ctx, head, BIND_CATENATE + 1, level, hs, 1);
    }
    TypesetChild* as = &node->firstArray[1];
    TypesetNode* seq = typeset_node_new(ctx, DAG_EXPSEQ, argLevel);
    seq->source = args;
    as->node = seq;
    if (ctx->keepPaths) path_record_set(ctx, as, 2);
    if (args)
        layout_sequence(ctx, seq, args, argLevel, 0);
    else
        layout_sequence(ctx, seq, dag_NULL, argLevel, 0);
    // The argument node does not pass through the end of layout_dag, so its flags have to be
    // collected here.
    typeset_flags_from_children(seq);
    bool emptyArgs = !args || dag_is_null(args);
    if (isFunction || ctx->device->kind == TYPESET_CHARACTER_CELL || ctx->linearMode || emptyArgs) {
        layout_call_brackets(ctx, node, argLevel, level, isFunction);
    } else {
        typeset_place_script(ctx, 1, level, node, hs, as);
    }
}

// ---- hardware-float arrays -----------------------------------------------------------------------

void layout_hfarray(TypesetContext* ctx, TypesetNode* node, const DagWord* dag, int level) {
    std::size_t len = dag_length(dag);
    // The header, two further words and a pair of bounds per dimension make the length odd: 5 for
    // one dimension, 7 for two.
    if (len < 5 || (len - 3) % 2 != 0) return;   // malformed: shown as printed text
    const double* data = hfarray_data(dag);
    long count = long(dag_word(dag, 2));
    std::size_t rank = (len - 3) / 2;
    std::vector<long> extent(rank);
    long total = 1;
    for (std::size_t i = 0; i < rank; ++i) {
        long lo = long(dag_word(dag, 3 + 2 * i)), hi = long(dag_word(dag, 4 + 2 * i));
        // Each early return leaves the node without a size, so layout_dag shows the array as
        // printed text. Limiting every extent and the running total bounds the number of nodes
        // that can be created.
        if (hi < lo || hi - lo >= 1000000) return;
        extent[i] = hi - lo + 1;
        total *= extent[i];
        if (total > 1000000) return;
    }
    // The bounds must not ask for more elements than the stored count, because the leaves below
    // read data[next++] without another check.
    if (!data || total > count) return;
    // Glyphs: per inner list of each dimension "[" and "]", commas between its elements.
    std::vector<TypesetNode*> leaves;
    std::vector<std::pair<int, bool>> order;   // (index, isGlyph) in left-to-right order
    std::vector<TypesetNode*> glyphs;
    long next = 0;
    // Recurses one dimension at a time, with next running through the data in stored order, so the
    // last index varies fastest. A 2 by 2 array reads [[a,b],[c,d]]: 4 leaves and 9 glyphs, six
    // brackets and three commas. The lambda receives itself as an argument because it cannot name
    // itself.
    auto emit = [&](auto&& self, std::size_t dim) -> void {
        glyphs.push_back(typeset_glyph(ctx, G_LBRACK, level));
        order.push_back({int(glyphs.size()) - 1, true});
        for (long i = 0; i < extent[dim]; ++i) {
            if (i > 0) {
                glyphs.push_back(typeset_glyph(ctx, G_COMMA, level));
                order.push_back({int(glyphs.size()) - 1, true});
            }
            if (dim + 1 < rank) {
                self(self, dim + 1);
            } else {
                TypesetNode* leaf = typeset_node_new(ctx, DAG_FLOAT, level);
                typeset_hfloat_leaf(ctx, leaf, data[next++], level);
                leaves.push_back(leaf);
                order.push_back({int(leaves.size()) - 1, false});
            }
        }
        glyphs.push_back(typeset_glyph(ctx, G_RBRACK, level));
        order.push_back({int(glyphs.size()) - 1, true});
    };
    emit(emit, 0);
    // The arrays can be allocated only now that both counts are known; order then restores the
    // left-to-right sequence across the two.
    typeset_node_children(ctx, node, int(leaves.size()), int(glyphs.size()));
    int x = 0;
    for (auto [i, isGlyph] : order) {
        TypesetChild* s = isGlyph ? &node->secondArray[i] : &node->firstArray[i];
        s->node = isGlyph ? glyphs[std::size_t(i)] : leaves[std::size_t(i)];
        s->x = x;
        x += s->node->width;
    }
    typeset_row_metrics(node);
    node->width = x;
}

// ---- the driver --------------------------------------------------------------------------------------

namespace {

// Any partly built children are dropped, since they would otherwise remain in a node that has
// become a text leaf.
void fallback_text(TypesetContext* ctx, TypesetNode* node, const DagWord* dag, int level) {
    node->type = DAG_STRING;
    node->firstCount = node->secondCount = 0;
    node->firstArray = node->secondArray = nullptr;
    typeset_printed_leaf(ctx, node, dag, level);
}

void layout_power(TypesetContext* ctx, TypesetNode* node, const DagWord* dag, int level) {
    typeset_node_children(ctx, node, 2, 0);
    // The limit one below BIND_POWER puts brackets around a power used as base or as exponent.
    layout_dag(ctx, dag_op(dag, 1), BIND_POWER - 1, level, &node->firstArray[0], 1);
    layout_dag(ctx, dag_op(dag, 2), BIND_POWER - 1, script_level(ctx, level), &node->firstArray[1], 2);
    if (ctx->linearMode) {
        power_linear(ctx, node, level);
    } else {
        typeset_place_script(ctx, 2, level, node, &node->firstArray[0], &node->firstArray[1]);
        power_hidden_caret(ctx, node, level);
    }
}

void layout_list_or_set(TypesetContext* ctx, TypesetNode* node, const DagWord* dag, int level) {
    typeset_node_children(ctx, node, 1, 0);
    const DagWord* seq = dag_length(dag) > 1 ? dag_op(dag, 1) : dag_NULL;
    // The sequence gets the list limit, and its size is copied to the node because add_brackets
    // extends a node that already has one.
    layout_dag(ctx, seq, BIND_LIST, level, &node->firstArray[0], 1);
    copy_metrics(node, node->firstArray[0].node);
    bool set = dag_type(dag) == DAG_SET;
    add_brackets(ctx, node, level, set ? '{' : '[', set ? '}' : ']', ctx->device->kind != TYPESET_CHARACTER_CELL, false);
}

void layout_quote(TypesetContext* ctx, TypesetNode* node, const DagWord* dag, int level) {
    typeset_node_children(ctx, node, 1, 2);
    layout_dag(ctx, dag_op(dag, 1), 0, level, &node->firstArray[0], 1);
    TypesetNode* q = typeset_glyph(ctx, G_QUOTE, level);
    node->secondArray[0].node = q;
    node->firstArray[0].x = q->width;
    // One glyph node serves both sides, which works because the position is kept in the slot and
    // not in the node.
    node->secondArray[1].node = q;
    node->secondArray[1].x = q->width + node->firstArray[0].node->width;
    typeset_row_metrics(node);
    node->width = node->secondArray[1].x + q->width;
}

// Lays out the operands of the types described by the operator table, with one limit for the first
// operand and another for the rest. The binding code comes from the table row, or from bind_of
// when the row has none.
void layout_generic(TypesetContext* ctx, TypesetNode* node, const DagWord* dag, int level, int* code) {
    unsigned type = dag_type(dag);
    const OperatorInfo& row = operator_row(type);
    int n = int(dag_length(dag)) - 1;
    if (n <= 0) return;
    if (row.operands > 0 && n > row.operands) n = row.operands;   // attributes are not shown
    typeset_node_children(ctx, node, n, 0);
    for (int i = 0; i < n; ++i) {
        int limit = i == 0 ? row.limit1 : row.limit2;
        const DagWord* op = dag_op(dag, std::size_t(i) + 1);
        // Set just below a float's usual code, so that a float operand here gets brackets.
        if (type == DAG_CATENATE && op && dag_type(op) == DAG_FLOAT) limit = bind_of(DAG_FLOAT) - 1;
        layout_dag(ctx, op, limit, level, &node->firstArray[i], i + 1);
    }
    *code = row.level ? row.level : bind_of(type);
    // The operator is placed only when the operand count matches the row exactly.
    if (row.text && n == row.operands) typeset_operator(ctx, node, level);
}

// Sums, products and powers read from a file may have empty operand slots; those are
// shown as their printed text.
bool operands_present(const DagWord* dag) {
    for (std::size_t i = 1; i < dag_length(dag); ++i)
        if (!dag_op(dag, i)) return false;
    return true;
}

// A declined special form may have left parts behind: the node starts afresh.
void node_restart(TypesetNode* node, const DagWord* dag, int level) {
    *node = TypesetNode{};
    node->type = int(dag_type(dag));
    node->flags = static_cast<unsigned char>(level & TSF_LEVEL);
    node->source = dag;
}

void layout_stop(TypesetContext* ctx, TypesetNode* node, int level) {
    typeset_node_children(ctx, node, 0, 1);
    node->secondArray[0].node = typeset_glyph(ctx, G_QUIT, level);
    copy_metrics(node, node->secondArray[0].node);
}

}  // namespace

// Lays out one DAG into a slot at the clamped level and returns its binding code, or 0 once it has
// been bracketed. A required value of 0 asks for no brackets. A pathIndex of 0 leaves the slot's
// path record alone.
int layout_dag(TypesetContext* ctx, const DagWord* dag, int required, int level, TypesetChild* slot,
               int pathIndex) {
    level = clamp_level(ctx, level);
    if (level < 0) level = 0;
    if (ctx->keepPaths && pathIndex) path_record_set(ctx, slot, pathIndex);
    if (!dag) {
        // A missing operand shows as nothing.
        TypesetNode* empty = typeset_node_new(ctx, DAG_STRING, level);
        typeset_const_leaf(ctx, empty, "", level);
        slot->node = empty;
        return BIND_INTPOS;
    }
    int code = 0;
    // The stored node has no outer brackets, so each use decides for itself from the stored code
    // and its own limit.
    if (TypesetNode* hit = typeset_work_lookup(ctx, dag, level, &code)) {
        slot->node = hit;
        return bracket_if_needed(ctx, slot, code, required, level);
    }
    TypesetDepth depthGuard(ctx);
    unsigned type = dag_type(dag);
    TypesetNode* node = typeset_node_new(ctx, int(type), level);
    node->source = dag;
    // Has to be filled before the dispatch: format_float may put another node into the slot, which
    // is why node is read back afterwards.
    slot->node = node;
    code = bind_of(type);
    switch (type) {
    case DAG_INTNEG:
    case DAG_INTPOS:
        typeset_integer_leaf(ctx, node, dag, level, true);
        // A leading minus makes the number bind like a sum, so it gets brackets wherever a sum
        // would.
        if (type == DAG_INTNEG) code = BIND_SUM;
        break;
    case DAG_RATIONAL:
        // A number read from a file may lack a part: it is then shown as its printed text.
        if (dag_length(dag) != 3 || !dag_op(dag, 1) || !dag_op(dag, 2) ||
            !dag_is_integer(dag_op(dag, 1)) || !dag_is_integer(dag_op(dag, 2)))
            break;
        typeset_rational(ctx, node, dag, level, true, 0);
        code = dag_type(dag_op(dag, 1)) == DAG_INTNEG ? BIND_SUM : BIND_PROD;
        break;
    case DAG_FLOAT:
        // Leaving the switch without a layout keeps the width negative, and the check after the
        // switch then prints the value as text.
        if (dag_length(dag) < 3) break;
        format_float(ctx, node, dag, level, true, slot);
        node = slot->node;
        if (dag_op(dag, 1) && dag_type(dag_op(dag, 1)) == DAG_INTNEG) code = BIND_SUM;
        break;
    case DAG_STRING:
        typeset_string_leaf(ctx, node, dag, level);
        break;
    case DAG_NAME:
        typeset_name_leaf(ctx, node, dag, level);
        break;
    case DAG_TABLEREF:
        if (dag_length(dag) >= 3) layout_call(ctx, node, dag, level);
        code = BIND_TABLEREF;
        break;
    case DAG_POWER:
        if (dag_length(dag) == 3 && operands_present(dag)) layout_power(ctx, node, dag, level);
        break;
    case DAG_PROD:
        if (dag_length(dag) >= 3 && dag_length(dag) % 2 == 1 && operands_present(dag))
            layout_product(ctx, node, dag, nullptr, level);
        break;
    case DAG_SERIES:
        if (dag_length(dag) >= 2 && dag_length(dag) % 2 == 0) layout_series(ctx, node, dag, level);
        break;
    case DAG_SUM:
        if (dag_length(dag) >= 3 && dag_length(dag) % 2 == 1 && operands_present(dag))
            layout_sum(ctx, node, dag, level, false);
        break;
    case DAG_FUNCTION:
        if (dag_length(dag) < 3) break;
        code = BIND_INTPOS;
        if (!layout_named_operator(ctx, node, dag, level, &code)) {
            node_restart(node, dag, level);
            // A declined attempt may have changed the code as well as the node, so both are reset
            // before the ordinary call layout.
            code = BIND_INTPOS;
            layout_call(ctx, node, dag, level);
            code = BIND_TABLEREF;
        }
        break;
    case DAG_UNEVAL:
        if (dag_length(dag) == 2) layout_quote(ctx, node, dag, level);
        code = BIND_INTPOS;
        break;
    case DAG_EXPSEQ:
        layout_sequence(ctx, node, dag, level, 0);
        break;
    case DAG_LIST:
        code = BIND_INTPOS;
        if (dag_has_attribute(dag, "matrix") && layout_matrix_grid(ctx, node, dag, level, &code, false))
            break;
        if ((dag_has_attribute(dag, "row") || dag_has_attribute(dag, "column")) &&
            layout_vector(ctx, node, dag, level, &code))
            break;
        node_restart(node, dag, level);
        code = BIND_INTPOS;
        layout_list_or_set(ctx, node, dag, level);
        break;
    case DAG_SET:
        layout_list_or_set(ctx, node, dag, level);
        code = BIND_INTPOS;
        break;
    case DAG_LOCAL:
        layout_local(ctx, node, dag, level);
        code = BIND_INTPOS;
        break;
    case DAG_PARAM:
        layout_param(ctx, node, dag, level);
        code = BIND_INTPOS;
        break;
    case DAG_LEXICAL:
        code = BIND_INTPOS;
        if (const DagWord* binding = layout_lexical(ctx, node, dag, level)) {
            // The binding takes over this slot with limit 0, so brackets are decided once, at the
            // end of this call. Path index 0 keeps the path already recorded for the slot.
            code = layout_dag(ctx, binding, 0, level, slot, 0);
            node = slot->node;
        }
        break;
    case DAG_HFARRAY:
        layout_hfarray(ctx, node, dag, level);
        break;
    case DAG_STOP:
        layout_stop(ctx, node, level);
        break;
    case DAG_PROC:
        layout_procedure(ctx, node, dag, level);
        code = BIND_INTPOS;
        break;
    case DAG_STATSEQ:
        layout_statseq(ctx, node, dag, level);
        break;
    case DAG_IF:
        layout_if(ctx, node, dag, level);
        break;
    case DAG_FOR:
        layout_for(ctx, node, dag, level);
        break;
    case DAG_TABLE:
        break;   // shown as its printed text
    default:
        if (type < DAG_HASH) layout_generic(ctx, node, dag, level, &code);
        break;
    }
    if (typeset_is_composite_type(node->type)) typeset_flags_from_children(node);
    if (node->width < 0) fallback_text(ctx, node, dag, level);
    // Stored before bracketing, so that the brackets one caller needs do not reach other uses of
    // the same DAG.
    typeset_work_store(ctx, dag, level, node, code);
    return bracket_if_needed(ctx, slot, code, required, level);
}

// ---- whole expressions --------------------------------------------------------------------------------

namespace {

// Builds a new root holding the expression, one definition per label and, if needed, a note on
// assumptions: two labels and a note make four children. They are set side by side, and the break
// flag on the root lets line breaking separate them.
void labelled_root(TypesetContext* ctx, LineTable* lt, int level) {
    int n = labels_count(ctx);
    bool assumed = typeset_assumed_count(ctx) > 0;
    TypesetNode* root = typeset_node_new(ctx, TS_LABELLED, level);
    typeset_node_children(ctx, root, 1 + n + (assumed ? 1 : 0), 0);
    root->firstArray[0] = *lt->root;
    root->firstArray[0].x = root->firstArray[0].y = 0;
    for (int k = 1; k <= n; ++k) {
        const DagWord* dag = label_dag(ctx, k);
        TypesetNode* def = typeset_node_new(ctx, DAG_ASSIGN, level);
        typeset_node_children(ctx, def, 2, 0);
        int labelCode = 0;
        // The order matters. While the label is in the work table, the first layout_dag call
        // yields the label as the left side; after typeset_work_forget the second call lays out
        // the full subexpression as the right side.
        TypesetNode* labelLeaf = typeset_work_lookup(ctx, dag, level, &labelCode);
        layout_dag(ctx, dag, 0, level, &def->firstArray[0], 0);
        typeset_work_forget(ctx, dag);
        layout_dag(ctx, dag, 0, level, &def->firstArray[1], 0);
        // Later definitions keep showing this subexpression by its label.
        if (labelLeaf) typeset_work_force(ctx, dag, level, labelLeaf, labelCode);
        typeset_operator(ctx, def, level);
        typeset_flags_from_children(def);
        root->firstArray[k].node = def;
    }
    if (assumed) typeset_assumptions_note(ctx, &root->firstArray[n + 1], level);
    int x = 0;
    for (int i = 0; i < root->firstCount; ++i) {
        root->firstArray[i].x = x;
        root->firstArray[i].y = 0;
        x += root->firstArray[i].node->width;
    }
    root->width = x;
    root->height = root->firstArray[0].node->height;
    root->ascent = root->firstArray[0].node->ascent;
    typeset_flags_from_children(root);
    root->flags |= TSF_BREAK;
    lt->root->node = root;
}

}  // namespace

// Returns the line table, or null with ctx->errorCode set: 5 for a missing expression or an empty
// root, 3 for memory and library errors, or the code carried by a TypesetJump. Labels must be made
// before the root is laid out, because layout finds them through the work table.
LineTable* layout_expression(TypesetContext* ctx, const DagWord* dag, int required) {
    int level = ctx->firstLevel;
    ctx->depth = 0;
    if (!dag) {
        ctx->errorCode = 5;
        return nullptr;
    }
    LineTable* lt = nullptr;
    int code = 0;
    try {
        typeset_work_begin(ctx);
        TypesetHookArm arm;
        ErrorGuard memoryGuard;
        TovuHandlerGuard libraryGuard;
        typeset_make_labels(ctx, dag);
        void* mem = typeset_alloc(&ctx->nodeArena, sizeof(LineTable));
        if (!mem) throw TypesetJump{3};
        // Constructed inside the node arena, so the table must not be deleted on its own.
        lt = new (mem) LineTable;
        lt->root = typeset_children_alloc(ctx, 1);
        lt->firstLevel = level;
        layout_dag(ctx, dag, required, level, lt->root, 0);
        if (labels_count(ctx) > 0 || typeset_assumed_count(ctx) > 0) labelled_root(ctx, lt, level);
        if (!lt->root->node) code = 5;
    } catch (const TypesetJump& jump) {
        code = jump.code;
    } catch (const ErrorJump&) {
        code = 3;
    } catch (const TovuError&) {
        code = 3;
    } catch (const std::bad_alloc&) {
        code = 3;
    }
    ctx->depth = 0;
    // Reached after success and after every caught failure, so the work data does not outlast the
    // call.
    typeset_release_work(ctx);
    ctx->errorCode = code;
    return code ? nullptr : lt;
}

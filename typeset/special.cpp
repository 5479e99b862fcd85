// Two-dimensional forms of calls of well-known functions: integrals, sums and products,
// derivatives, limits, evaluation bars, absolute values, conjugates, exponentials, square
// roots, compositions, angle brackets, infix operators and neutral (&-) operators.
//
// `layout_named_operator` finds the call's name in `special_layout_table` by bisection; the
// entry's layout either builds the 2-D form and reports its binding level, or declines, and
// the driver then shows an ordinary call.  A layout declines on any shape it does not know and
// on every part wider than the context's partLimit where the form would not fit a line.

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "typeset_layout.h"

namespace {

// Binding levels used below (DAG type codes shifted left by 17, with small offsets).
constexpr int BIND_BELOW_POWER = BIND_POWER - 1;   // 0x13ffff
constexpr int BIND_BELOW_PROD = BIND_PROD - 1;     // 0x15ffff
constexpr int BIND_BELOW_SUM = BIND_SUM - 1;       // 0x19ffff
constexpr int BIND_UNEVAL = bind_of(DAG_UNEVAL);   // 0x1e0000

// The call being laid out: its name and operand sequence.
struct Call {
    // The whole call, for layouts that read the DAG themselves, such as those reached through
    // rows_and_columns.
    const DagWord* dag;
    const char* name;
    const DagWord* seq;   // EXPSEQ of the operands
    int count;            // number of operands
    bool inert;           // capitalised (inert) form
    // Can yield null for a damaged sequence, so the layouts that use operands check
    // operands_present first.
    const DagWord* op(int i) const { return dag_op(seq, std::size_t(i)); }   // 1-based
};

}  // namespace

struct SpecialLayoutEntry;
using SpecialLayoutFn = bool (*)(TypesetContext* ctx, TypesetNode* node, const Call& call, int level,
                                 int* code, const SpecialLayoutEntry& entry);

// One row of the table: a name and how calls of it are shown. A layout returns true once the node
// is built and false to decline. It may write its binding level through code, which the driver
// passes on only on success.
struct SpecialLayoutEntry {
    const char* name;
    int kind;               // 0 infix operator of two operands, 3 layout operation
    const char* display;    // operator text; null: the name itself
    int textStyle;
    int linear;             // 1: also applies in linear mode (procedure listings)
    // Null for kind 0 entries, since the driver sends those to layout_infix_operator without
    // looking at this field.
    SpecialLayoutFn layout;
};

namespace {

// ---- small helpers ---------------------------------------------------------------------------------

bool is_call_named(const DagWord* d, const char* a, const char* b = nullptr) {
    // A call needs three words here: the header, the head and the operand sequence. The head must
    // be a plain name, so a call of an indexed or computed function does not match.
    if (!d || dag_type(d) != DAG_FUNCTION || dag_length(d) < 3) return false;
    const DagWord* head = dag_op(d, 1);
    if (!head || dag_type(head) != DAG_NAME) return false;
    const char* n = dag_text(head);
    return std::strcmp(n, a) == 0 || (b && std::strcmp(n, b) == 0);
}

// Operand sequence of a call with n operands exactly, or null.
int operand_count(const DagWord* d) {
    // The result is -1 when the second part is no expression sequence. That keeps it apart from 0,
    // the count of a call with an empty sequence.
    const DagWord* seq = dag_length(d) > 2 ? dag_op(d, 2) : nullptr;
    if (!seq || dag_type(seq) != DAG_EXPSEQ) return -1;
    return int(dag_length(seq)) - 1;
}

bool operands_present(const Call& call) {
    // Checks each operand once at the start, so the layouts can use them without a test at each
    // use.
    for (int i = 1; i <= call.count; ++i)
        if (!call.op(i)) return false;
    return true;
}

// A glyph marked inert: cached glyphs are shared by every run, so the mark goes on a copy.
TypesetNode* marked_glyph(TypesetContext* ctx, int code, int level, bool inert) {
    TypesetNode* g = typeset_glyph(ctx, code, level);
    if (!inert) return g;
    // Glyph types up to TS_GLYPH_LAST are the shared ones. The copy has the same measures and can
    // be flagged without changing other formulas; types beyond that are flagged in place.
    if (g->type <= TS_GLYPH_LAST) {
        TypesetNode* copy = typeset_node_new(ctx, g->type, level);
        *copy = *g;
        g = copy;
    }
    g->flags |= TSF_INERT;
    return g;
}

TypesetNode* marked_text(TypesetContext* ctx, const char* text, int style, int level, bool inert,
                         bool copy = false) {
    TypesetNode* t = text_leaf_new(ctx, text, style, level, copy);
    if (inert) t->flags |= TSF_INERT;
    return t;
}

// The sign is never made smaller than the value symbolKind gives for it: with a least height of
// 20, a request for 12 gives 20 and one for 30 gives 30.
TypesetNode* stretched(TypesetContext* ctx, TypesetNode* sign, int level, int h) {
    int least = ctx->device->symbolKind(ctx, sign->type, level);
    ctx->device->sizeSymbol(ctx, sign, level, h > least ? h : least);
    return sign;
}

// The level for limits, indices and exponents. Clamping keeps deeply nested scripts within the
// levels that exist.
int next_level(const TypesetContext* ctx, int level) { return clamp_level(ctx, level + 1); }

// A null node does not count as too wide.
bool too_wide(const TypesetContext* ctx, const TypesetNode* n) {
    return n && n->width > ctx->partLimit;
}

void path2(TypesetContext* ctx, TypesetChild* slot, int operand) {
    // Paths are recorded only when the context keeps them. The first step, 2, leads from the call
    // to its operand sequence, and the second to the operand within it.
    if (ctx->keepPaths) path_record_set(ctx, slot, 2, operand);
}

// Lays operand i of the call into a slot, recording its path (2, i).
int operand_into(TypesetContext* ctx, const Call& call, int i, int required, int level,
                 TypesetChild* slot) {
    // Records the path after the layout call, because the slot's node does not exist earlier.
    int code = layout_dag(ctx, call.op(i), required, level, slot, 0);
    path2(ctx, slot, i);
    return code;
}

// ---- infix and neutral operators ----------------------------------------------------------------

bool layout_infix(TypesetContext* ctx, TypesetNode* node, const Call& call, int level, int* code,
                  const SpecialLayoutEntry& entry, TypesetNode* op) {
    if (call.count != 2 || !operands_present(call)) return false;
    // The operator is the middle of three first children, not a separator in the second array as
    // in typeset_operator.
    typeset_node_children(ctx, node, 3, 0);
    operand_into(ctx, call, 1, BIND_PROD, level, &node->firstArray[0]);
    node->firstArray[1].node = op;
    // Path 1 is the call's head, so the operator on the page leads back to the function name.
    if (ctx->keepPaths) path_record_set(ctx, &node->firstArray[1], 1);
    operand_into(ctx, call, 2, BIND_PROD, level, &node->firstArray[2]);
    int g = metric(ctx, entry.textStyle, level, 3);
    // The same gap stands on both sides of the operator. With operands 10 wide, an operator 20
    // wide and a gap of 3, the operator is at 13, the second operand at 36 and the width is 46.
    node->firstArray[1].x = node->firstArray[0].node->width + g;
    node->firstArray[2].x = node->firstArray[1].x + op->width + g;
    typeset_row_metrics(node);
    // The row metrics would give 40 in that example, as they leave out the gaps.
    node->width = node->firstArray[2].x + node->firstArray[2].node->width;
    *code = BIND_SUM + 1;
    return true;
}

bool layout_infix_operator(TypesetContext* ctx, TypesetNode* node, const Call& call, int level,
                           int* code, const SpecialLayoutEntry& entry) {
    // Tested before the operator leaf is made, so a call with another number of operands costs no
    // node. layout_infix tests it again for its own use.
    if (call.count != 2) return false;
    // The leaf keeps this pointer without copying, so the text must be the table's literal or the
    // name stored in the DAG.
    TypesetNode* op = text_leaf_new(ctx, entry.display ? entry.display : call.name, entry.textStyle,
                                    level, false);
    return layout_infix(ctx, node, call, level, code, entry, op);
}

// Shows a call of an &-name with two operands in infix form, as in a &+ b. The operator is a real
// name leaf with the head as its source, because the table has no display text for these names.
// With other operand counts it declines and an ordinary call appears.
bool layout_neutral_operator(TypesetContext* ctx, TypesetNode* node, const Call& call, int level,
                             int* code, const SpecialLayoutEntry& entry) {
    if (call.count != 2) return false;
    const DagWord* head = dag_op(call.dag, 1);
    TypesetNode* name = typeset_node_new(ctx, DAG_NAME, level);
    name->source = head;
    typeset_name_leaf(ctx, name, head, level);
    return layout_infix(ctx, node, call, level, code, entry, name);
}

// ---- compositions, factorial, angle brackets --------------------------------------------------------

bool layout_composition(TypesetContext* ctx, TypesetNode* node, const Call& call, int level,
                        int* code, const SpecialLayoutEntry& entry) {
    if (call.count < 2 || !operands_present(call)) return false;
    int n = call.count;
    // Takes two or more operands: n operands in the first array and the n - 1 signs between them
    // in the second.
    typeset_node_children(ctx, node, n, n - 1);
    int x = 0;
    for (int i = 0; i < n; ++i) {
        TypesetChild* c = &node->firstArray[i];
        operand_into(ctx, call, i + 1, BIND_NAME, level, c);
        c->x = x;
        // x is the right edge so far. There are no gaps in this row, so its last value equals the
        // sum of the widths.
        x += c->node->width;
        if (i + 1 < n) {
            TypesetChild* j = &node->secondArray[i];
            j->node = text_leaf_new(ctx, entry.display, entry.textStyle, level, false);
            j->x = x;
            x += j->node->width;
        }
    }
    typeset_row_metrics(node);
    node->width = x;
    *code = BIND_PROD;
    return true;
}

bool layout_repeated_composition(TypesetContext* ctx, TypesetNode* node, const Call& call,
                                 int level, int* code, const SpecialLayoutEntry& entry) {
    if (call.count != 2 || !operands_present(call)) return false;
    // On a single line there are no raised scripts, so the form becomes f@@n, using the display
    // text of the same table entry.
    if (ctx->linearMode) return layout_composition(ctx, node, call, level, code, entry);
    node->type = TS_REPEATED_COMPOSITION;
    typeset_node_children(ctx, node, 2, 0);
    operand_into(ctx, call, 1, BIND_NAME, level, &node->firstArray[0]);
    // The count is laid out one level smaller and raised like an exponent.
    operand_into(ctx, call, 2, 1, next_level(ctx, level), &node->firstArray[1]);
    typeset_place_script(ctx, 2, level, node, &node->firstArray[0], &node->firstArray[1]);
    *code = BIND_PROD;
    return true;
}

bool layout_factorial(TypesetContext* ctx, TypesetNode* node, const Call& call, int level,
                      int* code, const SpecialLayoutEntry&) {
    if (call.count != 1 || !operands_present(call)) return false;
    typeset_node_children(ctx, node, 1, 1);
    // The operand is laid out against the level just below a power, while the call as a whole
    // reports that of a product.
    operand_into(ctx, call, 1, BIND_BELOW_POWER, level, &node->firstArray[0]);
    TypesetNode* bang = text_leaf_new(ctx, "!", STYLE_ROMAN, level, false);
    node->secondArray[0].node = bang;
    node->secondArray[0].x = node->firstArray[0].node->width;
    typeset_row_metrics(node);
    node->width = node->secondArray[0].x + bang->width;
    *code = BIND_PROD;
    return true;
}

bool layout_anglebracket(TypesetContext* ctx, TypesetNode* node, const Call& call, int level,
                         int*, const SpecialLayoutEntry&) {
    // Accepts any number of operands, none included. It leaves the binding level alone, so the
    // value the driver was given stays in force.
    typeset_node_children(ctx, node, 1, 0);
    TypesetNode* seq = typeset_node_new(ctx, DAG_EXPSEQ, level);
    seq->source = call.seq;
    node->firstArray[0].node = seq;
    if (ctx->keepPaths) path_record_set(ctx, &node->firstArray[0], 2);
    layout_sequence(ctx, seq, call.seq, level, 0);
    typeset_flags_from_children(seq);
    // The node takes over the sequence's measures before add_brackets, which is called on the node
    // and not on the sequence.
    copy_metrics(node, seq);
    add_brackets(ctx, node, level, '<', '>', false, false);
    return true;
}

// ---- exp, abs, conjugate, sqrt -------------------------------------------------------------------------

bool layout_exp(TypesetContext* ctx, TypesetNode* node, const Call& call, int level, int* code,
                const SpecialLayoutEntry&) {
    // There is no raised form on a character grid, so exp(x) stays an ordinary call there.
    if (ctx->device->kind == TYPESET_CHARACTER_CELL || call.count != 1 || !operands_present(call)) return false;
    node->type = TS_EXPONENTIAL;
    TypesetNode* e = text_leaf_new(ctx, "e", STYLE_BOLD, level, false);
    // exp(1) is shown as a bare e, with no exponent 1. The node then has a single child and simply
    // takes that child's measures.
    if (dag_is_int_value(call.op(1), 1)) {
        typeset_node_children(ctx, node, 1, 0);
        node->firstArray[0].node = e;
        copy_metrics(node, e);
    } else {
        typeset_node_children(ctx, node, 2, 0);
        node->firstArray[0].node = e;
        // A raised exponent reads as a unit without parentheses: e^(x^2) shows e with x^2 raised.
        operand_into(ctx, call, 1, 0, next_level(ctx, level), &node->firstArray[1]);
        typeset_place_script(ctx, 2, level, node, &node->firstArray[0], &node->firstArray[1]);
    }
    *code = BIND_PROD;
    return true;
}

bool layout_abs(TypesetContext* ctx, TypesetNode* node, const Call& call, int level, int* code,
                const SpecialLayoutEntry&) {
    if (call.count != 1 || !operands_present(call)) return false;
    typeset_node_children(ctx, node, 1, 2);
    TypesetChild* arg = &node->firstArray[0];
    operand_into(ctx, call, 1, 0, level, arg);
    const TypesetNode* a = arg->node;
    // An argument counts as tall only when its height exceeds metric 0 plus metric 11. If these
    // are 10 and 4, a height of 14 still gets bars of height 10, and 15 gets bars of height 15.
    bool tall = metric(ctx, 0, level, 11) + metric(ctx, 0, level, 0) < a->height;
    int d = tall ? a->height : metric(ctx, 0, level, 0);
    TypesetNode* left = typeset_glyph(ctx, G_LEFT_BAR, level);
    TypesetNode* right = typeset_glyph(ctx, G_RIGHT_BAR, level);
    ctx->device->sizeSymbol(ctx, left, level, d);
    ctx->device->sizeSymbol(ctx, right, level, d);
    // Tall bars share the argument's ascent, so the common baseline puts their ends level with its
    // top and bottom.
    if (tall) left->ascent = right->ascent = a->ascent;
    bracket_pair_link(left, right);
    int m4 = metric(ctx, 0, level, 4);
    node->secondArray[0].node = left;
    arg->x = m4 + left->width;
    node->secondArray[1].node = right;
    // Both gaps, left and right of the argument, are counted here. The row metrics know neither,
    // which is why the width is set again at the end.
    node->secondArray[1].x = 2 * m4 + left->width + a->width;
    typeset_row_metrics(node);
    node->width = node->secondArray[1].x + right->width;
    *code = 0;
    return true;
}

bool layout_conjugate(TypesetContext* ctx, TypesetNode* node, const Call& call, int level,
                      int* code, const SpecialLayoutEntry&) {
    if (call.count != 1 || !operands_present(call)) return false;
    typeset_node_children(ctx, node, 1, 1);
    TypesetChild* arg = &node->firstArray[0];
    operand_into(ctx, call, 1, 0, level, arg);
    // The bar has to span the whole argument, so an argument too wide for a line makes the form
    // decline.
    if (too_wide(ctx, arg->node)) return false;
    const TypesetNode* a = arg->node;
    // A stacked fraction is recognised by its shape: a product whose single second child is a
    // rule. It is passed to bracket_if_needed before the bar is drawn over it.
    bool builtUpFraction = a->type == DAG_PROD && a->secondCount == 1 && a->secondArray[0].node &&
                           a->secondArray[0].node->type == TS_RULE;
    if (builtUpFraction) bracket_if_needed(ctx, arg, BIND_PROD, 1, level);
    // The bracketing works on the slot and may put another node there, so the pointer is read
    // again before its width is used.
    a = arg->node;
    int m10 = metric(ctx, 0, level, 10);
    TypesetNode* bar = bar_node_new(ctx, a->width, m10, level);
    node->secondArray[0].node = bar;
    node->secondArray[0].x = 0;
    node->secondArray[0].y = m10 / 2;
    // The argument moves down by c to make room: one bar height on the character grid and two
    // elsewhere. Height and ascent grow by the same amount, which keeps the argument's baseline.
    int c = ctx->device->kind == TYPESET_CHARACTER_CELL ? bar->height : 2 * bar->height;
    arg->x = 0;
    arg->y = c;
    node->width = a->width;
    node->height = a->height + c;
    node->ascent = a->ascent + c;
    node->type = TS_CONJUGATE;
    node->flags |= TSF_ATOMIC;
    *code = 0;
    return true;
}

bool layout_sqrt(TypesetContext* ctx, TypesetNode* node, const Call& call, int level, int*,
                 const SpecialLayoutEntry&) {
    if (ctx->device->kind == TYPESET_CHARACTER_CELL || call.count != 1 || !operands_present(call)) return false;
    typeset_node_children(ctx, node, 1, 0);
    operand_into(ctx, call, 1, 0, level, &node->firstArray[0]);
    // The width is checked before the radical is built around the argument, and the node's type
    // changes only after that, so a declined call still has its old type.
    if (too_wide(ctx, node->firstArray[0].node)) return false;
    layout_radical(ctx, level, node, &node->firstArray[0]);
    node->type = TS_SQRT;
    node->flags |= TSF_ATOMIC;
    return true;
}

// ---- integrals --------------------------------------------------------------------------------------------

bool is_variable_type(const DagWord* d) {
    unsigned t = dag_type(d);
    return t == DAG_NAME || t == DAG_TABLEREF || t == DAG_LOCAL || t == DAG_PARAM;
}

// The height of the integral sign that starts the layout of an integral, or -1.
int inner_integral_sign_height(const TypesetNode* n) {
    // Reads back the shape that layout_integral builds: the sign box is the first child, and the
    // sign is that box's only second child. Any other shape, such as an integral that was shown as
    // a plain call, gives -1.
    if (!n || n->firstCount < 1 || !n->firstArray[0].node) return -1;
    const TypesetNode* box = n->firstArray[0].node;
    if (box->type != TS_INTEGRAL_SIGN || box->secondCount < 1 || !box->secondArray[0].node) return -1;
    return box->secondArray[0].node->height;
}

bool layout_integral(TypesetContext* ctx, TypesetNode* node, const Call& call, int level, int* code,
                     const SpecialLayoutEntry&) {
    if (call.count != 2 || !operands_present(call)) return false;
    const DagWord* f = call.op(1);
    const DagWord* r = call.op(2);
    // The whole second operand is the variable unless it has the exact form x = a..b. For int(f, x
    // = 0..1) the test below sets var to x, lower to 0 and upper to 1.
    const DagWord* var = r;
    const DagWord* lower = nullptr;
    const DagWord* upper = nullptr;
    // Lengths are tested before the operands they guard, so the order of these conditions matters
    // for a damaged DAG.
    if (dag_type(r) == DAG_EQUATION && dag_length(r) == 3 && dag_op(r, 1) && dag_op(r, 2) &&
        is_variable_type(dag_op(r, 1)) && dag_type(dag_op(r, 2)) == DAG_RANGE &&
        dag_length(dag_op(r, 2)) == 3 && dag_op(dag_op(r, 2), 1) && dag_op(dag_op(r, 2), 2)) {
        var = dag_op(r, 1);
        lower = dag_op(dag_op(r, 2), 1);
        upper = dag_op(dag_op(r, 2), 2);
    }
    // The row is sign box, integrand and variable, with the d as the single second child. The box
    // in turn holds the bounds first and the sign as its second child.
    typeset_node_children(ctx, node, 3, 1);
    TypesetNode* box = typeset_node_new(ctx, TS_INTEGRAL_SIGN, level);
    box->flags |= TSF_BRACKET | TSF_ATOMIC;
    node->firstArray[0].node = box;
    int sub = next_level(ctx, level);
    if (lower) {
        typeset_node_children(ctx, box, 2, 1);
        layout_dag(ctx, lower, 0, sub, &box->firstArray[0], 0);
        layout_dag(ctx, upper, 0, sub, &box->firstArray[1], 0);
        // The bounds are the range's operands, the range the equation's second operand.
        if (ctx->keepPaths) {
            path_record_set(ctx, &box->firstArray[0], {2, 2, 2, 1});
            path_record_set(ctx, &box->firstArray[1], {2, 2, 2, 2});
        }
        // Wide bounds are turned down here, before the integrand is laid out. The caller has to
        // discard the children made so far.
        if (too_wide(ctx, box->firstArray[0].node) || too_wide(ctx, box->firstArray[1].node))
            return false;
    } else {
        typeset_node_children(ctx, box, 0, 1);
    }
    TypesetChild* integrand = &node->firstArray[1];
    operand_into(ctx, call, 1, 0, level, integrand);
    TypesetChild* variable = &node->firstArray[2];
    layout_dag(ctx, var, 0, level, variable, 0);
    // With bounds the variable is the equation's first operand, not the whole equation.
    if (!lower) path2(ctx, variable, 2);
    else if (ctx->keepPaths) path_record_set(ctx, variable, {2, 2, 1});

    int h;
    // For a nested integral the outer sign copies the height of the inner one, so the signs of a
    // double integral match. Adding the margin again at each nesting would make every outer sign
    // taller than the next.
    int inner = is_call_named(f, "Int", "int") ? inner_integral_sign_height(integrand->node) : -1;
    if (!is_call_named(f, "Int", "int"))
        h = integrand->node->height + (ctx->device->kind == TYPESET_CHARACTER_CELL ? 0 : metric(ctx, 0, level, 0));
    else if (inner >= 0)
        h = inner;
    else
        h = metric(ctx, 0, level, 0) + integrand->node->height;
    TypesetNode* sign = stretched(ctx, marked_glyph(ctx, G_INTEGRAL, level, call.inert), level, h);
    TypesetChild* signSlot = &box->secondArray[0];
    signSlot->node = sign;
    if (lower) {
        TypesetChild* lo = &box->firstArray[0];
        TypesetChild* up = &box->firstArray[1];
        // Only the positions are wanted from the two placements below. Scratch takes the parent's
        // measures, and the box's own are worked out afterwards from all three parts.
        TypesetNode scratch;
        typeset_place_script(ctx, 0, level, &scratch, signSlot, up);
        int raise = signSlot->y;
        // The second placement resets its base to the origin. Working on a copy keeps the sign's
        // own slot as the first placement left it.
        TypesetChild base = *signSlot;
        typeset_place_script(ctx, 1, level, &scratch, &base, lo);
        // On the character grid the lower limit tucks under the slanted sign's foot; the
        // upright signs of the font devices keep it clear.
        if (ctx->device->kind == TYPESET_CHARACTER_CELL) lo->x -= sign->width / 3;
        // The lower limit was placed against a sign at y = 0, but the upper limit has pushed the
        // real sign down by raise. With raise 4, a limit at 18 moves to 22.
        lo->y += raise;
        signSlot->x = 0;
        signSlot->y = raise;
        // The limits may differ in length, so the box ends at the one reaching further right.
        int right = up->x + up->node->width;
        if (lo->x + lo->node->width > right) right = lo->x + lo->node->width;
        box->width = right;
        int bottom = lo->y + lo->node->height;
        if (signSlot->y + sign->height > bottom) bottom = signSlot->y + sign->height;
        box->height = bottom;
        // The sign's baseline becomes the box's, so the integrand lines up with the sign and not
        // with the limits.
        box->ascent = signSlot->y + sign->ascent;
    } else {
        box->width = sign->width;
        box->height = sign->height;
        box->ascent = sign->ascent;
    }
    TypesetNode* d = marked_text(ctx, "d", STYLE_ITALIC, level, call.inert);
    node->secondArray[0].node = d;
    int m4 = metric(ctx, 0, level, 4);
    // A blank on the character grid; elsewhere half a blank keeps the integrand clear of the
    // sign, and the slant's overhang (metric 5) keeps the italic d clear of its variable.
    bool grid = ctx->device->kind == TYPESET_CHARACTER_CELL;
    integrand->x = box->width + (grid ? m4 : metric(ctx, 0, level, 12));
    node->secondArray[0].x = integrand->x + integrand->node->width + m4;
    variable->x = node->secondArray[0].x + d->width + (grid ? 0 : metric(ctx, STYLE_ITALIC, level, 5));
    // Sets y and the common baseline for the sign box, integrand, d and variable. The width it
    // yields lacks the gaps and is replaced on the next line.
    typeset_row_metrics(node);
    node->width = variable->x + variable->node->width;
    *code = BIND_PROD;
    return true;
}

// ---- evaluation bar -------------------------------------------------------------------------------------

bool layout_eval_bar(TypesetContext* ctx, TypesetNode* node, const Call& call, int level, int* code,
                     const SpecialLayoutEntry&) {
    if (call.count != 2 || !operands_present(call)) return false;
    const DagWord* p = call.op(2);
    unsigned pt = dag_type(p);
    if (pt == DAG_LIST || pt == DAG_SET) {
        // A list or set is unwrapped if it holds exactly one element: the length 2 is the header
        // and that element. So eval(f, {x = 1}) shows x = 1 beside the bar, and several
        // substitutions decline.
        const DagWord* s = dag_length(p) > 1 ? dag_op(p, 1) : nullptr;
        if (!s || dag_type(s) != DAG_EXPSEQ || dag_length(s) != 2 || !dag_op(s, 1)) return false;
        p = dag_op(s, 1);
    } else if (pt != DAG_EQUATION) {
        return false;
    }
    node->type = TS_EVAL_BAR;
    typeset_node_children(ctx, node, 2, 1);
    TypesetChild* fs = &node->firstArray[0];
    TypesetChild* ps = &node->firstArray[1];
    operand_into(ctx, call, 1, BIND_BELOW_SUM, level, fs);
    layout_dag(ctx, p, 0, next_level(ctx, level), ps, 0);
    // The path names the call's second operand as a whole, even when the element shown was taken
    // out of a list or set.
    path2(ctx, ps, 2);
    const TypesetNode* fn = fs->node;
    const TypesetNode* pn = ps->node;
    fs->y = 0;
    node->ascent = fn->ascent;
    // The point starts at the function's baseline unless it would end above the function's bottom;
    // then it is moved down to end there. With ascent 10 and height 25, a point 8 high goes to y =
    // 17; with height 12 it stays at 10 and the total becomes 18.
    if (fn->ascent + pn->height < fn->height) {
        ps->y = fn->height - pn->height;
        node->height = fn->height;
    } else {
        ps->y = fn->ascent;
        node->height = fn->ascent + pn->height;
    }
    TypesetNode* bar = marked_glyph(ctx, G_EVAL_BAR, level, call.inert);
    // The bar covers the final height, so it can be sized only after the point has been placed.
    ctx->device->sizeSymbol(ctx, bar, level, node->height);
    bar->size = pn->ascent;
    int m12 = metric(ctx, 0, level, 12);
    node->secondArray[0].node = bar;
    node->secondArray[0].x = fn->width + m12;
    node->secondArray[0].y = 0;
    ps->x = node->secondArray[0].x + bar->width + m12;
    // No row metrics are used in this form: the point hangs below the baseline on purpose, and a
    // common baseline would lift it.
    node->width = ps->x + pn->width;
    *code = BIND_PROD;
    return true;
}

// ---- sums and products ----------------------------------------------------------------------------------

// k = a under a sign: k, " = ", a on one baseline one size smaller; rangeBound: a is the lower
// bound of a range k = a..b.
TypesetNode* layout_index_equation(TypesetContext* ctx, const DagWord* k, const DagWord* a, int level,
                                   bool rangeBound) {
    // The level passed in is already the smaller one, so the parts are laid out at it directly.
    // The slot in the sum's box receives the result, and the paths recorded here are relative to
    // this equation.
    TypesetNode* eq = typeset_node_new(ctx, TS_INDEX_EQUATION, level);
    eq->flags |= TSF_BRACKET;
    typeset_node_children(ctx, eq, 2, 1);
    layout_dag(ctx, k, 0, level, &eq->firstArray[0], 0);
    TypesetNode* g = typeset_glyph(ctx, G_EQUAL, level);
    eq->secondArray[0].node = g;
    layout_dag(ctx, a, 0, level, &eq->firstArray[1], 0);
    // Paths below the equation's: the index is its first operand; the value its second, or
    // the first operand of the range that is its second.
    if (ctx->keepPaths) {
        path_record_set(ctx, &eq->firstArray[0], 1);
        if (rangeBound) path_record_set(ctx, &eq->firstArray[1], 2, 1);
        else path_record_set(ctx, &eq->firstArray[1], 2);
    }
    eq->secondArray[0].x = eq->firstArray[0].node->width;
    eq->firstArray[1].x = eq->secondArray[0].x + g->width;
    // The equals sign touches both sides without extra gaps, so the width set next agrees with the
    // sum of the three parts.
    typeset_row_metrics(eq);
    eq->width = eq->firstArray[1].x + eq->firstArray[1].node->width;
    typeset_flags_from_children(eq);
    eq->flags |= TSF_BRACKET;
    return eq;
}

// The operand of a sum or product call node laid out here, seen through one pair of parentheses.
const TypesetNode* inner_summand(const TypesetNode* n) {
    // Looks through a single wrapper so that a summand put in parentheses is still recognised.
    // Null means the operand was not built as a sign box with a body, and the caller then measures
    // the whole operand.
    if (n && n->type == TS_WRAPPER && n->firstCount == 1) n = n->firstArray[0].node;
    if (!n || n->firstCount < 2 || !n->firstArray[1].node) return nullptr;
    const TypesetNode* box = n->firstArray[0].node;
    if (!box || (box->type != TS_SUM_SIGN_BOX && box->type != TS_PRODUCT_SIGN_BOX)) return nullptr;
    return n->firstArray[1].node;
}

bool layout_sum_product(TypesetContext* ctx, TypesetNode* node, const Call& call, int level,
                        int* code, const SpecialLayoutEntry&) {
    if ((call.count != 1 && call.count != 2) || !operands_present(call)) return false;
    const DagWord* k = nullptr;
    const DagWord* lowValue = nullptr;
    const DagWord* upValue = nullptr;
    // With one operand the sign stands alone. A name gives just the index below it, k = a puts the
    // equation below, and k = a..b splits into k = a below and b above. Any other second operand
    // declines.
    if (call.count == 2) {
        const DagWord* r = call.op(2);
        if (dag_type(r) == DAG_NAME) {
            k = r;
        } else if (dag_type(r) == DAG_EQUATION && dag_length(r) == 3 && dag_op(r, 1) && dag_op(r, 2)) {
            k = dag_op(r, 1);
            const DagWord* v = dag_op(r, 2);
            if (dag_type(v) == DAG_RANGE && dag_length(v) == 3 && dag_op(v, 1) && dag_op(v, 2)) {
                lowValue = dag_op(v, 1);
                upValue = dag_op(v, 2);
            } else {
                lowValue = v;
            }
        } else {
            return false;
        }
    }
    // The entries that lead here are the sum and product names in either case, so whatever is not
    // a sum is a product.
    bool isSum = std::strcmp(call.name, "Sum") == 0 || std::strcmp(call.name, "sum") == 0;
    int sub = next_level(ctx, level);
    typeset_node_children(ctx, node, 2, 0);
    TypesetNode* box = typeset_node_new(ctx, isSum ? TS_SUM_SIGN_BOX : TS_PRODUCT_SIGN_BOX, level);
    node->firstArray[0].node = box;
    // The box gets one child for the index and one more for an upper bound. An upper bound comes
    // only from a range and so never appears without an index.
    int parts = (k ? 1 : 0) + (upValue ? 1 : 0);
    typeset_node_children(ctx, box, parts, 1);
    TypesetChild* lo = parts > 0 ? &box->firstArray[0] : nullptr;
    TypesetChild* up = parts > 1 ? &box->firstArray[1] : nullptr;
    if (lo) {
        if (lowValue)
            lo->node = layout_index_equation(ctx, k, lowValue, sub, upValue != nullptr);
        else
            layout_dag(ctx, k, 0, sub, lo, 0);
        path2(ctx, lo, 2);
        // Each limit is checked as soon as it is laid out, so a wide one declines before the
        // summand is worked on.
        if (too_wide(ctx, lo->node)) return false;
    }
    if (up) {
        layout_dag(ctx, upValue, 0, sub, up, 0);
        // The range's second operand, inside the equation's second.
        if (ctx->keepPaths) path_record_set(ctx, up, {2, 2, 2, 2});
        if (too_wide(ctx, up->node)) return false;
    }
    TypesetChild* fs = &node->firstArray[1];
    operand_into(ctx, call, 1, BIND_PROD, level, fs);
    // For an ordinary summand the sign grows with it, but to no more than three times metric 0.
    int three = 3 * metric(ctx, 0, level, 0);
    int h;
    const DagWord* f = call.op(1);
    const TypesetNode* inner = is_call_named(f, "Sum", "sum") || is_call_named(f, "Product", "product")
                                   ? inner_summand(fs->node)
                                   : nullptr;
    // In a nested sum the outer sign goes by the innermost body it can see, not by the whole inner
    // sum, whose limits would make it taller.
    if (inner)
        h = inner->height;
    else
        h = fs->node->height < three ? fs->node->height : three;
    TypesetNode* sign =
        stretched(ctx, marked_glyph(ctx, isSum ? TS_SUMSIGN : TS_PRODSIGN, level, call.inert), level, h);
    TypesetChild* ss = &box->secondArray[0];
    ss->node = sign;
    // The widest of sign, lower and upper part sets the box width, and each is centred in it. With
    // a sign of 20, a lower part of 30 and an upper part of 10, the x values are 5, 0 and 10.
    int wb = sign->width;
    if (lo && lo->node->width > wb) wb = lo->node->width;
    if (up && up->node->width > wb) wb = up->node->width;
    int y = 0;
    if (up) {
        up->x = (wb - up->node->width) / 2;
        up->y = 0;
        y = up->node->height;
    }
    ss->x = (wb - sign->width) / 2;
    ss->y = y;
    // The box's baseline is that of the sign. The row therefore aligns the summand with the sign,
    // however tall the limits are.
    box->ascent = y + sign->ascent;
    y += sign->height;
    if (lo) {
        lo->x = (wb - lo->node->width) / 2;
        lo->y = y;
        y += lo->node->height;
    }
    box->width = wb;
    box->height = y;
    box->flags |= TSF_BRACKET | TSF_ATOMIC;
    fs->x = wb + metric(ctx, 0, level, 3);
    typeset_row_metrics(node);
    node->width = fs->x + fs->node->width;
    *code = BIND_UNEVAL;
    return true;
}

// ---- derivatives -----------------------------------------------------------------------------------------

struct DerivativeItem {
    const DagWord* variable;
    const DagWord* countDag;   // given by "$": shown as it is
    // Times this variable is differentiated. It is also filled in for a "$" count, since the total
    // order is added up from it.
    int count;
    int path;                  // operand index of the outermost call, for editing
};

// A positive machine-sized count of a "$"(v, n) call, or 0.
int dollar_count(const DagWord* n) {
    // Only a positive integer constant is accepted. A symbolic count, as in diff(f, x$n), gives 0,
    // and the derivative is then shown as an ordinary call.
    if (!n || dag_type(n) != DAG_INTPOS) return 0;
    // The digit count is tested before the conversion. Nine digits are at most 999999999, which
    // fits an int.
    if (arith_digit_count(n) > 9) return 0;
    K_INT v = arith_to_int(n);
    return v > 0 && v <= INT_MAX ? int(v) : 0;
}

// Adds the variables of one operand, last first; false when the operand is no variable.
bool collect_variable(const TypesetContext* ctx, const DagWord* d, int path,
                      std::vector<DerivativeItem>& items, bool inList) {
    if (!d) return false;
    // Takes a name or indexed name, a "$" pair, or a list of these. Items are added in the order
    // they are to be shown.
    unsigned t = dag_type(d);
    if (t == DAG_NAME || t == DAG_TABLEREF) {
        // Neighbouring equal variables merge into one item: diff(f, x, x, y) gives y once and x
        // twice. Equality is by address, so the DAG must share the node. With paths kept, each
        // occurrence needs its own path and nothing merges.
        if (!ctx->keepPaths && !items.empty() && items.back().variable == d && !items.back().countDag &&
            items.back().count < INT_MAX) {
            ++items.back().count;
        } else {
            items.push_back({d, nullptr, 1, path});
        }
        return true;
    }
    if (t == DAG_FUNCTION && is_call_named(d, "$") && operand_count(d) == 2) {
        const DagWord* seq = dag_op(d, 2);
        const DagWord* v = dag_op(seq, 1);
        int n = dollar_count(dag_op(seq, 2));
        if (!v || n <= 0) return false;
        // A "$" item keeps its count as a DAG as well, which also stops later variables from being
        // merged into it.
        items.push_back({v, dag_op(seq, 2), n, path});
        return true;
    }
    if (t == DAG_LIST && !inList) {
        const DagWord* s = dag_length(d) > 1 ? dag_op(d, 1) : nullptr;
        if (!s || dag_type(s) != DAG_EXPSEQ) return false;
        // The list is read from its end, like the operands themselves. An empty list adds nothing
        // and still succeeds. A list inside the list is refused through inList.
        for (std::size_t i = dag_length(s) - 1; i >= 1; --i)
            if (!collect_variable(ctx, dag_op(s, i), path, items, true)) return false;
        return true;
    }
    return false;
}

bool collect_variables(const TypesetContext* ctx, const DagWord* seq, int count,
                       std::vector<DerivativeItem>& items) {
    // Starts at the last operand and stops at 2, because operand 1 is the expression being
    // differentiated.
    for (int i = count; i >= 2; --i)
        if (!collect_variable(ctx, dag_op(seq, std::size_t(i)), i, items, false)) return false;
    return true;
}

bool layout_derivative(TypesetContext* ctx, TypesetNode* node, const Call& call, int level,
                       int* code, const SpecialLayoutEntry&) {
    if (call.count < 2 || !operands_present(call)) return false;
    std::vector<DerivativeItem> items;   // released on every way out, also by a layout jump
    if (!collect_variables(ctx, call.seq, call.count, items)) return false;
    const DagWord* f = call.op(1);
    int fPath = 1;
    // Nested derivatives of the same name join one fraction: diff(diff(f, x), y) collects y and
    // then x over the single function f. Diff and diff are not mixed. This is done only without
    // paths, since an item's path holds one operand index of the outermost call.
    while (!ctx->keepPaths && is_call_named(f, call.name) && operand_count(f) >= 2) {
        const DagWord* seq = dag_op(f, 2);
        if (!dag_op(seq, 1) || !collect_variables(ctx, seq, operand_count(f), items)) return false;
        f = dag_op(seq, 1);
        fPath = 0;
    }
    // A call such as diff(f, []) has operands but no variables, and a fraction without a
    // denominator is not built.
    if (items.empty()) return false;
    int order = 0;
    for (const DerivativeItem& it : items) {
        // Tested before adding, so the sum itself cannot overflow.
        if (it.count > INT_MAX - order) return false;   // the total order does not fit
        order += it.count;
    }
    int n = int(items.size());
    int sub = next_level(ctx, level);
    typeset_node_children(ctx, node, 2, 0);
    TypesetNode* frac = typeset_node_new(ctx, TS_DERIVATIVE, level);
    node->firstArray[0].node = frac;
    // Entry 0 of the first array is the numerator and entry 0 of the second the rule. Entries 1 to
    // n hold the variables and the d in front of each, so item i is always at 1 + i in both
    // arrays.
    typeset_node_children(ctx, frac, 1 + n, 1 + n);
    // Denominator: d item d item ...
    int x = 0, m4 = metric(ctx, 0, level, 4);
    for (int i = 0; i < n; ++i) {
        const DerivativeItem& it = items[std::size_t(i)];
        TypesetNode* g = marked_glyph(ctx, G_PARTIAL_D, level, call.inert);
        // Only a glyph that is not shared may be flagged: one beyond the cached types, or the copy
        // marked_glyph made for the inert form.
        if (g->type > TS_GLYPH_LAST || (g->flags & TSF_INERT)) g->flags |= TSF_BRACKET;
        TypesetChild* gs = &frac->secondArray[1 + i];
        gs->node = g;
        gs->x = x;
        x += g->width;
        TypesetNode* item = typeset_node_new(ctx, DAG_POWER, level);
        TypesetChild* is = &frac->firstArray[1 + i];
        is->node = item;
        if (ctx->keepPaths) path_record_set(ctx, is, 2, it.path);
        // A count written with "$" is shown even when it is 1, so x$1 gives x with a raised 1,
        // while a plain x has no exponent.
        if (it.count > 1 || it.countDag) {
            typeset_node_children(ctx, item, 2, 0);
            layout_dag(ctx, it.variable, 0, level, &item->firstArray[0], 0);
            if (it.countDag)
                layout_dag(ctx, it.countDag, 0, sub, &item->firstArray[1], 0);
            else
                typeset_small_int_leaf(ctx, &item->firstArray[1], sub, it.count);
            typeset_place_script(ctx, 2, level, item, &item->firstArray[0], &item->firstArray[1]);
        } else {
            typeset_node_children(ctx, item, 1, 0);
            layout_dag(ctx, it.variable, 0, level, &item->firstArray[0], 0);
            copy_metrics(item, item->firstArray[0].node);
        }
        typeset_flags_from_children(item);
        item->flags |= TSF_BRACKET;
        is->x = x;
        x += item->width;
        // Checked after each item, so a denominator too wide for a line stops at the first one
        // that passes the limit.
        if (x > ctx->partLimit) return false;
        // The gap separates items only. None follows the last one, or the denominator would sit
        // off centre.
        if (i + 1 < n) x += m4;
    }
    int denomWidth = x;
    // Numerator: d with the total order as superscript.
    TypesetNode* num = typeset_node_new(ctx, DAG_POWER, level);
    TypesetNode* nd = marked_glyph(ctx, G_PARTIAL_D, level, call.inert);
    // The order is the sum over the items: for diff(f, x, x, y) the numerator is d with a raised
    // 3. A first derivative gets a bare d.
    if (order >= 2) {
        typeset_node_children(ctx, num, 2, 0);
        num->firstArray[0].node = nd;
        typeset_small_int_leaf(ctx, &num->firstArray[1], sub, order);
        typeset_place_script(ctx, 2, level, num, &num->firstArray[0], &num->firstArray[1]);
    } else {
        typeset_node_children(ctx, num, 1, 0);
        num->firstArray[0].node = nd;
        copy_metrics(num, nd);
    }
    num->flags |= TSF_BRACKET | TSF_MEASURED;
    TypesetChild* ns = &frac->firstArray[0];
    ns->node = num;
    int width = denomWidth;
    if (denomWidth >= num->width) {
        ns->x = (denomWidth - num->width) / 2;
    } else {
        ns->x = 0;
        width = num->width;
        // The numerator is wider, so the denominator moves as a whole, each d together with its
        // variable. With widths 30 and 20 everything shifts by 5.
        int shift = (num->width - denomWidth) / 2;
        for (int i = 0; i < n; ++i) {
            frac->firstArray[1 + i].x += shift;
            frac->secondArray[1 + i].x += shift;
        }
    }
    // Vertical: numerator, rule, denominator on one baseline.
    int m9 = metric(ctx, STYLE_ITALIC, level, 9), m10 = metric(ctx, STYLE_ITALIC, level, 10);
    // Positions from the top: with a numerator 12 high, m9 = 2 and m10 = 1, the rule is at 14, the
    // baseline at 15 and the denominator starts at 17.
    int ruleY = num->height + m9;
    int ascent = ruleY + m10;
    int t = ascent + m9;
    // The d glyphs and the variables with their exponents differ in height. They share one
    // baseline, found from the greatest ascent and depth among them.
    int da = 0, dd = 0;
    for (int i = 0; i < n; ++i) {
        for (const TypesetNode* c : {frac->firstArray[1 + i].node, frac->secondArray[1 + i].node}) {
            if (c->ascent > da) da = c->ascent;
            if (c->height - c->ascent > dd) dd = c->height - c->ascent;
        }
    }
    for (int i = 0; i < n; ++i) {
        frac->firstArray[1 + i].y = t + da - frac->firstArray[1 + i].node->ascent;
        frac->secondArray[1 + i].y = t + da - frac->secondArray[1 + i].node->ascent;
    }
    ns->y = 0;
    TypesetNode* rule = typeset_rule_leaf(ctx, width, m10, level);
    if (call.inert) rule->flags |= TSF_INERT;
    frac->secondArray[0].node = rule;
    frac->secondArray[0].x = 0;
    frac->secondArray[0].y = ruleY;
    frac->width = width;
    frac->ascent = ascent;
    frac->height = t + da + dd;
    frac->flags |= TSF_BRACKET | TSF_ATOMIC;
    TypesetChild* fs = &node->firstArray[1];
    layout_dag(ctx, f, BIND_PROD, level, fs, 0);
    // fPath becomes 0 once nested calls have been merged, as the function is then no longer an
    // operand of the outermost call.
    if (ctx->keepPaths && fPath) path_record_set(ctx, fs, 2, fPath);
    fs->x = width + m4;
    typeset_row_metrics(node);
    node->width = fs->x + fs->node->width;
    *code = BIND_UNEVAL;
    return true;
}

// ---- limits ------------------------------------------------------------------------------------------------

bool layout_limit(TypesetContext* ctx, TypesetNode* node, const Call& call, int level, int* code,
                  const SpecialLayoutEntry&) {
    if ((call.count != 2 && call.count != 3) || !operands_present(call)) return false;
    const DagWord* eq = call.op(2);
    // The second operand must be x = a. A third, if present, must be a name giving the direction;
    // anything else declines.
    if (dag_type(eq) != DAG_EQUATION || dag_length(eq) != 3 || !dag_op(eq, 1) || !dag_op(eq, 2))
        return false;
    const DagWord* dir = call.count == 3 ? call.op(3) : nullptr;
    if (dir && dag_type(dir) != DAG_NAME) return false;
    // One level smaller, held at the last level there is.
    int low = ctx->levelCount - 1 < level + 1 ? ctx->levelCount - 1 : level + 1;
    typeset_node_children(ctx, node, 2, 0);
    TypesetNode* box = typeset_node_new(ctx, TS_LIMIT_BOX, level);
    node->firstArray[0].node = box;
    // The variable and the point are the first children. "lim", the arrow and an optional
    // direction are the second, so the count there is 2 or 3.
    typeset_node_children(ctx, box, 2, dir ? 3 : 2);
    TypesetChild* xs = &box->firstArray[0];
    TypesetChild* as = &box->firstArray[1];
    layout_dag(ctx, dag_op(eq, 1), 0, low, xs, 0);
    layout_dag(ctx, dag_op(eq, 2), BIND_BELOW_PROD, low, as, 0);
    if (ctx->keepPaths) {
        // The variable and the point both carry the path of the whole equation, the call's second
        // operand.
        path_record_set(ctx, xs, 2, 2);
        path_record_set(ctx, as, 2, 2);
    }
    TypesetNode* lim = marked_text(ctx, "lim", STYLE_ROMAN, level, call.inert);
    TypesetNode* arrow = typeset_glyph(ctx, G_ARROW, low);
    TypesetNode* dirText = nullptr;
    if (dir) {
        const char* dn = dag_text(dir);
        // "left" and "right" become a minus and a plus after the point. Another direction is
        // written out after a comma, so real appears as ",real".
        if (std::strcmp(dn, "left") == 0) {
            dirText = text_leaf_new(ctx, "-", STYLE_ROMAN, low, false);
        } else if (std::strcmp(dn, "right") == 0) {
            dirText = text_leaf_new(ctx, "+", STYLE_ROMAN, low, false);
        } else {
            char buf[24];
            // At most 15 characters of the name are used. With the comma and the end mark that is
            // 17 bytes, within the buffer. The buffer is local, so the leaf below is asked to copy
            // it.
            std::snprintf(buf, sizeof buf, ",%.15s", dn);
            dirText = text_leaf_new(ctx, buf, STYLE_ROMAN, low, true);
        }
    }
    box->secondArray[0].node = lim;
    box->secondArray[1].node = arrow;
    if (dir) box->secondArray[2].node = dirText;
    // The line under "lim": variable, arrow, point, direction.
    TypesetChild* line[4] = {xs, &box->secondArray[1], as, dir ? &box->secondArray[2] : nullptr};
    int x = 0, la = 0, ld = 0;
    for (TypesetChild* c : line) {
        if (!c) continue;
        c->x = x;
        x += c->node->width;
        if (c->node->ascent > la) la = c->node->ascent;
        if (c->node->height - c->node->ascent > ld) ld = c->node->height - c->node->ascent;
    }
    // The whole line is measured at once, not part by part, and the call declines if it passes
    // partLimit.
    if (x > ctx->partLimit) return false;
    int lineWidth = x;
    int shift = 0;
    TypesetChild* limSlot = &box->secondArray[0];
    // The narrower of "lim" and the line below is centred on the other. With "lim" 30 wide and a
    // line of 20 the line shifts by 5; with a line of 50, "lim" moves to 10.
    if (lim->width > lineWidth) {
        shift = (lim->width - lineWidth) / 2;
        limSlot->x = 0;
    } else {
        limSlot->x = (lineWidth - lim->width) / 2;
    }
    limSlot->y = 0;
    for (TypesetChild* c : line) {
        if (!c) continue;
        c->x += shift;
        // The line begins directly under "lim", and its parts share a baseline la below that edge.
        c->y = lim->height + la - c->node->ascent;
    }
    box->width = lim->width > lineWidth ? lim->width : lineWidth;
    // The baseline is that of the word "lim", so the function stands beside the word and not
    // beside the line under it.
    box->ascent = lim->ascent;
    box->height = lim->height + la + ld;
    box->flags |= TSF_BRACKET | TSF_ATOMIC;
    TypesetChild* fs = &node->firstArray[1];
    operand_into(ctx, call, 1, 0, level, fs);
    fs->x = box->width + 2 * metric(ctx, 0, level, 3);
    typeset_row_metrics(node);
    node->width = fs->x + fs->node->width;
    *code = BIND_SUM + 1;
    return true;
}

// ---- the table -------------------------------------------------------------------------------------------

template <bool (*Layout)(TypesetContext*, TypesetNode*, const DagWord*, int, int*)>
bool rows_and_columns(TypesetContext* ctx, TypesetNode* node, const Call& call, int level, int* code,
                      const SpecialLayoutEntry&) {
    // Adapts layouts that read the whole call to the table's function type. They get the DAG in
    // place of the prepared operands, so checking its shape is up to them.
    return Layout(ctx, node, call.dag, level, code);
}

}  // namespace

// Entries 0..31 sorted by byte value of the name, the end record, then the neutral operators.
const SpecialLayoutEntry special_layout_table[34] = {
    {"$", 0, "$", 0, 0, nullptr},
    {"@", 3, "@", 0, 1, layout_composition},
    {"@@", 3, "@@", 0, 1, layout_repeated_composition},
    {"ARRAY", 3, nullptr, 0, 0, rows_and_columns<layout_array_call>},
    {"Diff", 3, nullptr, 0, 0, layout_derivative},
    {"Eval", 3, nullptr, 0, 0, layout_eval_bar},
    {"Int", 3, nullptr, 0, 0, layout_integral},
    {"Limit", 3, nullptr, 0, 0, layout_limit},
    {"MATRIX", 3, nullptr, 0, 0, rows_and_columns<layout_matrix_call>},
    {"PIECEWISE", 3, nullptr, 0, 0, rows_and_columns<layout_piecewise>},
    {"Product", 3, nullptr, 0, 0, layout_sum_product},
    {"Sum", 3, nullptr, 0, 0, layout_sum_product},
    {"TABLE", 3, nullptr, 0, 0, rows_and_columns<layout_table_call>},
    {"VECTOR", 3, nullptr, 0, 0, rows_and_columns<layout_vector>},
    {"abs", 3, nullptr, 0, 0, layout_abs},
    {"anglebracket", 3, nullptr, 0, 1, layout_anglebracket},
    {"conjugate", 3, nullptr, 0, 0, layout_conjugate},
    {"diff", 3, nullptr, 0, 0, layout_derivative},
    {"eval", 3, nullptr, 0, 0, layout_eval_bar},
    {"exp", 3, nullptr, 0, 0, layout_exp},
    {"factorial", 3, nullptr, 0, 1, layout_factorial},
    {"int", 3, nullptr, 0, 0, layout_integral},
    {"intersect", 0, "intersect", 0, 1, nullptr},
    {"limit", 3, nullptr, 0, 0, layout_limit},
    {"matrix", 3, nullptr, 0, 0, rows_and_columns<layout_matrix_call>},
    {"minus", 0, "minus", 0, 1, nullptr},
    {"mod", 0, "mod", 0, 1, nullptr},
    {"product", 3, nullptr, 0, 0, layout_sum_product},
    {"sqrt", 3, nullptr, 0, 0, layout_sqrt},
    {"sum", 3, nullptr, 0, 0, layout_sum_product},
    {"union", 0, "union", 0, 1, nullptr},
    {"vector", 3, nullptr, 0, 0, rows_and_columns<layout_vector>},
    {nullptr, 0, nullptr, 0, 0, nullptr},
    {"&", 3, nullptr, 0, 1, layout_neutral_operator},
};

// Bisects entries 0 to 31 in strcmp order, where capitals come before small letters. For "exp" it
// tries "anglebracket", "limit" and then "exp". A new entry must go in its sorted place, and the
// bound here, the array size and the index of the last entry must move with it.
const SpecialLayoutEntry* special_layout_find(const char* name) {
    int lo = 0, hi = 31;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = std::strcmp(name, special_layout_table[mid].name);
        if (c == 0) return &special_layout_table[mid];
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    // The last entry lies outside the bisected range and serves each name that begins with & and
    // has no entry of its own.
    return name[0] == '&' ? &special_layout_table[33] : nullptr;
}

// Entry point for calls whose head is a name. True means the node is complete and code holds its
// binding level. On false code is unchanged, and the caller is left to show the call in another
// way.
bool layout_named_operator(TypesetContext* ctx, TypesetNode* node, const DagWord* dag, int level,
                           int* code) {
    const DagWord* head = dag_op(dag, 1);
    if (!head || dag_type(head) != DAG_NAME) return false;
    const SpecialLayoutEntry* entry = special_layout_find(dag_text(head));
    if (!entry) return false;
    int count = operand_count(dag);
    if (count < 0) return false;
    // Two-dimensional forms are withheld in linear mode. Only entries marked linear, such as the
    // infix words and the compositions, still apply.
    if (ctx->linearMode && !entry->linear) return false;
    static const char* const kInert[] = {"Int", "Sum", "Product", "Limit", "Diff", "Eval"};
    bool inert = false;
    // Compares with the entry's name, so the capitalised forms listed are marked inert while int,
    // sum and the others are not.
    for (const char* n : kInert) inert = inert || std::strcmp(entry->name, n) == 0;
    Call call{dag, dag_text(head), dag_op(dag, 2), count, inert};
    // Starts from the caller's value, so a layout that reports no level of its own, such as
    // layout_sqrt, leaves it as it was. Working on a copy keeps a declined layout from changing
    // it.
    int result = *code;
    // Kind 0 entries have no layout function, so they must not reach the second branch.
    bool built = entry->kind == 0 ? layout_infix_operator(ctx, node, call, level, &result, *entry)
                                  : entry->layout(ctx, node, call, level, &result, *entry);
    // A layout may decline after it has filled in children, as layout_integral does for a wide
    // bound, so the child arrays cannot be relied on after false.
    if (!built) return false;
    // A layout that gave the node a type of its own, such as TS_SQRT or TS_CONJUGATE, keeps it.
    // The rest become TS_CALL, which tells a finished special form from a call still to be laid
    // out.
    if (node->type == DAG_FUNCTION) node->type = TS_CALL;
    *code = result;
    return true;
}

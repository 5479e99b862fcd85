// Layouts that arrange operands in rows and columns: matrices (calls and lists marked matrix),
// vectors (calls and lists marked row or column), table and array calls and piecewise
// definitions.  Every one declines on a shape it does not know (the call is then shown in its
// ordinary form) and reports binding level 0, piecewise definitions excepted.

#include <cstring>
#include <vector>

#include "typeset_layout.h"

namespace {

// The operand sequence of a call, or null.
const DagWord* call_operands(const DagWord* call, int* count) {
    // The length counts the node's head word too, so operand 2 exists only from length 3 on, and a
    // sequence of length 4 holds three operands. `count` may come back as 0, so callers that need
    // operands must test it.
    const DagWord* seq = dag_length(call) > 2 ? dag_op(call, 2) : nullptr;
    if (!seq || dag_type(seq) != DAG_EXPSEQ) return nullptr;
    *count = int(dag_length(seq)) - 1;
    // One null operand rejects the whole call, which lets the layouts below read operands 1 to
    // `count` without testing each again.
    for (int i = 1; i <= *count; ++i)
        if (!dag_op(seq, std::size_t(i))) return nullptr;
    return seq;
}

// The elements of a LIST (its EXPSEQ), or null when d is no well-formed list.
const DagWord* list_elements(const DagWord* d, int* count) {
    // An empty list is well formed here and gives count 0; only the matrix grid and piecewise
    // checks turn it away.
    if (!d || dag_type(d) != DAG_LIST || dag_length(d) < 2) return nullptr;
    const DagWord* seq = dag_op(d, 1);
    if (!seq || dag_type(seq) != DAG_EXPSEQ) return nullptr;
    *count = int(dag_length(seq)) - 1;
    // As in call_operands, the loop guarantees that operands 1 to `count` are not null.
    for (int i = 1; i <= *count; ++i)
        if (!dag_op(seq, std::size_t(i))) return nullptr;
    return seq;
}

// Rounds halves up: 7 gives 4 and 6 gives 3. Negative values use plain division, which drops the
// fraction towards zero, so -3 gives -1.
int ceil_half(int v) { return v > 0 ? (v + 1) / 2 : v / 2; }

// Looks at the laid-out node's type, so it can be asked only after the entry has been through
// layout_dag.
bool is_integer_leaf(const TypesetNode* n) {
    return n && (n->type == DAG_INTPOS || n->type == DAG_INTNEG);
}

// Entries of a row with a separation of four blanks and no commas.
void layout_vector_row(TypesetContext* ctx, TypesetNode* node, const DagWord* seq, int level) {
    layout_sequence(ctx, node, seq, level, 4 * metric(ctx, 0, level, 4));
}

// Works in two passes, because an entry can be centred only once the widest one is known: the
// first lays out the entries and finds that width, the second stacks them.
void layout_vector_column(TypesetContext* ctx, TypesetNode* node, const DagWord* seq, int level) {
    int n = int(dag_length(seq)) - 1;
    int m4 = metric(ctx, 0, level, 4);
    // An empty column still takes the width of one blank, so that the brackets added by
    // layout_vector do not touch.
    if (n <= 0) {
        node->width = m4;
        node->height = 0;
        node->ascent = 0;
        return;
    }
    typeset_node_children(ctx, node, n, 0);
    int c = 0;
    for (int i = 0; i < n; ++i) {
        layout_dag(ctx, dag_op(seq, std::size_t(i) + 1), 0, level, &node->firstArray[i], i + 1);
        if (node->firstArray[i].node->width > c) c = node->firstArray[i].node->width;
    }
    // The margin of four blanks is the one matrix_arrange uses. With a part limit of 400 and a
    // blank of 5, a column 380 or wider becomes a row. The row is laid out afresh from the DAG,
    // not from the children made above.
    if (c >= ctx->partLimit - 4 * m4) {
        // Too wide to stack: one row after all.
        layout_sequence(ctx, node, seq, level, 0);
        return;
    }
    int y = 0;
    for (int i = 0; i < n; ++i) {
        TypesetChild* e = &node->firstArray[i];
        // The gap goes between entries only. Heights 10 and 14 with a gap of 2 put the entries at
        // y 0 and 12, which gives height 26 and ascent 13.
        if (i > 0) y += ctx->lineGap;
        e->x = (c - e->node->width) / 2;
        e->y = y;
        y += e->node->height;
    }
    node->width = c;
    node->height = y;
    node->ascent = ceil_half(y);
}

// Brackets around a grid of content width a and height b; the content's start x.
int matrix_add_brackets(TypesetContext* ctx, TypesetNode* node, int a, int b, int level) {
    // Content at least this high gets the stretching bracket symbols, sized to the content; lower
    // content gets the ordinary bracket glyphs at their own size.
    int least = ctx->device->symbolKind(ctx, G_SLBRACK, level);
    bool stretch = b >= least;
    TypesetNode* open = typeset_glyph(ctx, stretch ? G_SLBRACK : G_LBRACK, level);
    TypesetNode* close = typeset_glyph(ctx, stretch ? G_SRBRACK : G_RBRACK, level);
    if (stretch) {
        ctx->device->sizeSymbol(ctx, open, level, b);
        ctx->device->sizeSymbol(ctx, close, level, b);
    }
    // The glyph array is rebuilt so that the opening bracket is its first element and the closing
    // one its last, with glyphs already present moved up by one.
    TypesetChild* glyphs = typeset_children_alloc(ctx, node->secondCount + 2);
    for (int i = 0; i < node->secondCount; ++i) glyphs[i + 1] = node->secondArray[i];
    node->secondArray = glyphs;
    node->secondCount += 2;
    TypesetChild* l = &glyphs[0];
    TypesetChild* r = &glyphs[node->secondCount - 1];
    node->ascent = ceil_half(b);
    l->node = open;
    l->x = 0;
    l->y = node->ascent - open->ascent;
    r->node = close;
    // The content is not moved here; the caller must place it from the returned x. Content 100
    // wide between brackets of width 6 puts the closing one at 106, makes the node 112 wide and
    // returns 6.
    r->x = a + open->width;
    r->y = node->ascent - close->ascent;
    node->width = a + open->width + close->width;
    node->height = b;
    bracket_pair_link(open, close);
    return open->width;
}

// Columns made only of integers are right-aligned (divisor 1), others centred (2).
std::vector<int> matrix_numeric_columns(const TypesetNode* grid, int n) {
    // Every column starts as an integer column, and a single entry of another kind switches it to
    // centred for all rows.
    std::vector<int> d(std::size_t(n), 1);
    for (int i = 0; i < grid->firstCount; ++i) {
        const TypesetNode* row = grid->firstArray[i].node;
        for (int j = 0; j < n && j < row->firstCount; ++j)
            if (!is_integer_leaf(row->firstArray[j].node)) d[std::size_t(j)] = 2;
    }
    return d;
}

// Replaces the x positions the entries got when their rows were laid out one by one, so that equal
// columns line up. The rows themselves stay at x 0 and the bracket offset `start` goes into the
// entries, unlike in matrix_place_spread, which moves the rows.
void matrix_place_aligned(TypesetContext* ctx, TypesetNode* grid, int n, const std::vector<int>& col,
                          int extra, int start, int level) {
    int m4 = metric(ctx, 0, level, 4);
    std::vector<int> d = matrix_numeric_columns(grid, n);
    int y = 0;
    for (int i = 0; i < grid->firstCount; ++i) {
        TypesetChild* rs = &grid->firstArray[i];
        TypesetNode* row = rs->node;
        if (i > 0) y += ctx->lineGap;
        rs->x = 0;
        rs->y = y;
        int x = start;
        for (int j = 0; j < n; ++j) {
            TypesetChild* e = &row->firstArray[j];
            // The free space in the cell is divided by 1 or 2. In a column of width 30 with 4
            // extra, an entry 10 wide is moved by 24 when right-aligned and by 12 when centred.
            e->x = x + (extra + col[std::size_t(j)] - e->node->width) / d[std::size_t(j)];
            x += col[std::size_t(j)] + extra + 4 * m4;
        }
        // Each column advanced x by its gap as well, so the gap after the last one is taken off
        // again. The width still includes `start`.
        row->width = x - 4 * m4;
        y += row->height;
    }
}

// Every row as one comma-separated line; the widest line's width.
int matrix_rows_as_lists(TypesetContext* ctx, TypesetNode* grid, int n, int level) {
    // The two blanks differ by side: metric 4 goes before a comma and metric 3 after it. Both
    // count towards the row width that matrix_arrange compares with the limit.
    int m3 = metric(ctx, 0, level, 3), m4 = metric(ctx, 0, level, 4);
    int widest = 0;
    for (int i = 0; i < grid->firstCount; ++i) {
        TypesetNode* row = grid->firstArray[i].node;
        row->secondCount = n - 1;
        row->secondArray = typeset_children_alloc(ctx, n - 1);
        int x = 0;
        for (int j = 0; j < n; ++j) {
            TypesetChild* e = &row->firstArray[j];
            e->x = x;
            x += e->node->width;
            if (j + 1 < n) {
                TypesetChild* g = &row->secondArray[j];
                g->node = typeset_glyph(ctx, G_COMMA, level);
                g->x = x + m4;
                x = g->x + g->node->width + m3;
            }
        }
        // The metrics are taken once the commas are in the row, so that they are measured and
        // placed with the entries; the width is then set to the x reached by the loop.
        typeset_row_metrics(row);
        row->width = x;
        if (x > widest) widest = x;
    }
    return widest;
}

// Stretches rows from matrix_rows_as_lists to a common width by widening the space after their
// commas. `width` must be that of the widest row, so that the spare space is never negative.
void matrix_place_spread(TypesetContext* ctx, TypesetNode* grid, int n, int width, int start) {
    int y = 0;
    for (int i = 0; i < grid->firstCount; ++i) {
        TypesetChild* rs = &grid->firstArray[i];
        TypesetNode* row = rs->node;
        if (i > 0) y += ctx->lineGap;
        rs->x = start;
        rs->y = y;
        if (n > 1) {
            int spare = width - row->width;
            // The remainder goes to the leftmost gaps, one unit each. A spare of 7 over four
            // columns gives gaps of 3, 2 and 2, so entries 2 to 4 move by 3, 5 and 7.
            int each = spare / (n - 1), rest = spare % (n - 1);
            int shift = 0;
            for (int j = 1; j < n; ++j) {
                shift += each + (j - 1 < rest ? 1 : 0);
                row->firstArray[j].x += shift;
                // The comma moves only by the shift in force before this gap was added, so it
                // stays next to the entry on its left. In the example above the commas move by 0,
                // 3 and 5.
                row->secondArray[j - 1].x += shift - (each + (j - 1 < rest ? 1 : 0));
            }
            row->width = width;
        }
        y += row->height;
    }
}

// Tries three forms from best to plainest: aligned columns, comma-separated rows spread to one
// width, and separate bracketed rows that may be broken over lines. The rows must already be laid
// out, since the choice rests on their widths and heights.
void matrix_arrange(TypesetContext* ctx, TypesetNode* grid, int n, int level) {
    int rows = grid->firstCount;
    int m4 = metric(ctx, 0, level, 4);
    int limit = ctx->partLimit;
    std::vector<int> col(std::size_t(n), 0);
    int total = 0;
    for (int i = 0; i < rows; ++i) {
        const TypesetNode* row = grid->firstArray[i].node;
        total += row->height + (i > 0 ? ctx->lineGap : 0);
        for (int j = 0; j < n; ++j)
            if (row->firstArray[j].node->width > col[std::size_t(j)]) col[std::size_t(j)] = row->firstArray[j].node->width;
    }
    // Natural width of the grid: the widest entry of each column plus a gap of four blanks between
    // columns. Columns of 30 and 20 with a blank of 5 give 70. The sum is a long, so many wide
    // columns do not overflow before the test.
    long g = 4L * m4 * (n - 1);
    for (int w : col) g += w;
    if (g < limit - 4 * m4) {
        // A grid narrower than its column count times the average row height is widened, which
        // keeps cells from being much taller than wide. Two columns, two rows and a total height
        // of 100 aim at 100; from a natural 70 each column gains 15.
        int t = n * total / rows;
        int extra = 0;
        if (g < t) {
            // The widening may not push the grid past the limit that the natural width has just
            // met.
            if (t >= limit - 4 * m4) t = limit - 4 * m4;
            extra = (t - int(g)) / n;
            if (extra < 0) extra = 0;
            g += long(n) * extra;
        }
        // The brackets come first because their width decides where the columns start.
        int start = matrix_add_brackets(ctx, grid, int(g), total, level);
        matrix_place_aligned(ctx, grid, n, col, extra, start, level);
        grid->flags |= TSF_ATOMIC;
        return;
    }
    // From here on the rows contain commas. The third form keeps them, so the rows need no further
    // layout if this width does not fit either.
    int widest = matrix_rows_as_lists(ctx, grid, n, level);
    if (widest < limit - 4 * m4) {
        int start = matrix_add_brackets(ctx, grid, widest, total, level);
        matrix_place_spread(ctx, grid, n, widest, start);
        grid->flags |= TSF_ATOMIC;
        return;
    }
    // Bracketed rows side by side; the line breaker puts each on a line of its own.
    int x = 0;
    for (int i = 0; i < rows; ++i) {
        TypesetChild* rs = &grid->firstArray[i];
        // Each row gets its own brackets because it may end up on its own line, where one pair
        // around the whole grid could not enclose it.
        add_brackets(ctx, rs->node, level, '[', ']', true, false);
        rs->x = x;
        x += rs->node->width;
    }
    const TypesetNode* first = grid->firstArray[0].node;
    // Rows are set on the baseline of the first one: with ascents 10 and 7 the second row starts
    // at y 3. The grid takes its height and ascent from the first row alone.
    for (int i = 0; i < rows; ++i) grid->firstArray[i].y = first->ascent - grid->firstArray[i].node->ascent;
    grid->width = x;
    grid->height = first->height;
    grid->ascent = first->ascent;
    grid->flags |= TSF_BREAK;
}

// k = lo..hi as lo < k <= hi; an end CLOSED(e) takes "<=".
TypesetNode* layout_piecewise_condition(TypesetContext* ctx, const DagWord* cond, int level,
                                        TypesetChild* slot) {
    // Only a name-like left side with a two-ended range on the right takes the interval form;
    // length 3 means a head word and two operands. Each operand is tested for null before its type
    // is read. Other conditions fall through to layout_dag at the end.
    if (dag_type(cond) == DAG_EQUATION && dag_length(cond) == 3 && dag_op(cond, 1) && dag_op(cond, 2) &&
        dag_type(dag_op(cond, 2)) == DAG_RANGE && dag_length(dag_op(cond, 2)) == 3 &&
        dag_op(dag_op(cond, 2), 1) && dag_op(dag_op(cond, 2), 2)) {
        const DagWord* ends[2] = {dag_op(dag_op(cond, 2), 1), dag_op(dag_op(cond, 2), 2)};
        int rel[2];
        for (int k = 0; k < 2; ++k) {
            rel[k] = G_LESS;
            const DagWord* e = ends[k];
            if (dag_type(e) == DAG_FUNCTION && dag_length(e) >= 3 && dag_op(e, 1) &&
                dag_type(dag_op(e, 1)) == DAG_NAME) {
                const char* name = dag_text(dag_op(e, 1));
                int count = 0;
                const DagWord* seq = call_operands(e, &count);
                bool closed = std::strcmp(name, "CLOSED") == 0, open = std::strcmp(name, "OPEN") == 0;
                // The wrapper is dropped only when it has exactly one operand; any other call
                // stays whole as the end of the interval. Ends without CLOSED take "<", so k =
                // CLOSED(1)..5 is shown as 1 <= k < 5.
                if ((closed || open) && seq && count == 1) {
                    ends[k] = dag_op(seq, 1);
                    if (closed) rel[k] = G_LESSEQ;
                }
            }
        }
        // The new node stands for the whole condition, with the lower end, the middle operand and
        // the upper end as children and the two relation signs as glyphs between them.
        TypesetNode* n = typeset_node_new(ctx, TS_INTERVAL, level);
        n->source = cond;
        typeset_node_children(ctx, n, 3, 2);
        layout_dag(ctx, ends[0], 0, level, &n->firstArray[0], 0);
        layout_dag(ctx, dag_op(cond, 1), 0, level, &n->firstArray[1], 0);
        layout_dag(ctx, ends[1], 0, level, &n->firstArray[2], 0);
        int x = 0;
        for (int k = 0; k < 3; ++k) {
            n->firstArray[k].x = x;
            x += n->firstArray[k].node->width;
            if (k < 2) {
                n->secondArray[k].node = typeset_glyph(ctx, rel[k], level);
                n->secondArray[k].x = x;
                x += n->secondArray[k].node->width;
            }
        }
        typeset_row_metrics(n);
        n->width = x;
        typeset_flags_from_children(n);
        // This node was not made through layout_dag, so the slot has to be filled by hand;
        // layout_piecewise reads the node's width from it right after the call.
        slot->node = n;
        return n;
    }
    layout_dag(ctx, cond, 0, level, slot, 0);
    return slot->node;
}

}  // namespace

// All rows are checked before the node is changed, so a false return leaves it ready for another
// form. There must be at least one row, and all rows must be non-empty lists of equal length: [[1,
// 2], [3]] is declined.
bool layout_matrix_grid(TypesetContext* ctx, TypesetNode* node, const DagWord* list, int level,
                        int* code, bool callPaths) {
    int rows = 0;
    const DagWord* seq = list_elements(list, &rows);
    if (!seq || rows < 1) return false;
    int n = -1;
    for (int i = 1; i <= rows; ++i) {
        int k = 0;
        if (!list_elements(dag_op(seq, std::size_t(i)), &k) || k < 1 || (n >= 0 && k != n)) return false;
        n = k;
    }
    node->type = TS_MATRIX;
    typeset_node_children(ctx, node, rows, 0);
    for (int i = 0; i < rows; ++i) {
        const DagWord* rowDag = dag_op(seq, std::size_t(i) + 1);
        TypesetNode* row = typeset_node_new(ctx, DAG_LIST, level);
        row->source = rowDag;
        TypesetChild* rs = &node->firstArray[i];
        rs->node = row;
        // The recorded path depends on the caller: a matrix inside a call is reached through
        // operand 2 of that call, a bare list directly by the row's index.
        if (ctx->keepPaths) {
            if (callPaths)
                path_record_set(ctx, rs, 2, i + 1);
            else
                path_record_set(ctx, rs, i + 1);
        }
        // This pass serves to lay out and measure the entries; matrix_arrange then sets their
        // final x positions once the column widths are known.
        layout_vector_row(ctx, row, dag_op(rowDag, 1), level);
        typeset_flags_from_children(row);
        row->flags |= TSF_BRACKET;
    }
    matrix_arrange(ctx, node, n, level);
    *code = 0;
    return true;
}

// Takes exactly one operand, and layout_matrix_grid decides whether that operand is a proper list
// of rows.
bool layout_matrix_call(TypesetContext* ctx, TypesetNode* node, const DagWord* call, int level, int* code) {
    int count = 0;
    const DagWord* seq = call_operands(call, &count);
    if (!seq || count != 1) return false;
    return layout_matrix_grid(ctx, node, dag_op(seq, 1), level, code, true);
}

// Accepts either a bare list or a call whose only operand is a list. The attribute that selects a
// column is read from the outer DAG, so for a call it must be on the call and not on the list
// inside.
bool layout_vector(TypesetContext* ctx, TypesetNode* node, const DagWord* dag, int level, int* code) {
    const DagWord* list = dag;
    if (dag_type(dag) == DAG_FUNCTION) {
        int count = 0;
        const DagWord* seq = call_operands(dag, &count);
        if (!seq || count != 1) return false;
        list = dag_op(seq, 1);
    }
    int n = 0;
    // The list may be empty; the row or column layout then handles zero elements.
    const DagWord* elements = list_elements(list, &n);
    if (!elements) return false;
    node->type = TS_VECTOR;
    typeset_node_children(ctx, node, 1, 0);
    TypesetNode* inner = typeset_node_new(ctx, DAG_LIST, level);
    inner->source = list;
    node->firstArray[0].node = inner;
    // Operand 1 leads to the elements of a bare list, operand 2 to those of a call.
    if (ctx->keepPaths) path_record_set(ctx, &node->firstArray[0], list == dag ? 1 : 2);
    if (dag_has_attribute(dag, "column"))
        layout_vector_column(ctx, inner, elements, level);
    else
        layout_vector_row(ctx, inner, elements, level);
    typeset_flags_from_children(inner);
    // The outer node takes over the inner one's size first, because the brackets are then added
    // around that size.
    copy_metrics(node, inner);
    add_brackets(ctx, node, level, '[', ']', true, true);
    *code = 0;
    return true;
}

namespace {

// A LIST whose elements are all EQUATIONs.
const DagWord* equation_list(const DagWord* d, int* count) {
    // A list without elements passes, so a table or array with no equations is still laid out.
    const DagWord* seq = list_elements(d, count);
    if (!seq) return nullptr;
    for (int i = 1; i <= *count; ++i)
        if (dag_type(dag_op(seq, std::size_t(i))) != DAG_EQUATION) return nullptr;
    return seq;
}

// Shared by table and array calls: head text, optional indexing function, the ranges (arrays),
// then "[", the equations, "]" and ")".  Height and ascent come from all but the equations.
bool layout_table_like(TypesetContext* ctx, TypesetNode* node, int type, const char* headText,
                       const DagWord* function, const DagWord* ranges, const DagWord* equations,
                       int level) {
    // `ranges` is null for tables, which makes `nr` 0 and turns the range loop and its slots off.
    int nr = ranges ? int(dag_length(ranges)) - 1 : 0;
    int ne = int(dag_length(equations)) - 1;
    int m3 = metric(ctx, 0, level, 3);
    node->type = type;
    // Slot order is fixed: children are the function, the ranges, then the equations; glyphs are
    // the head text, the comma after the function, one comma per range, then "[", "]" and ")". Two
    // ranges put "[" at 4, "]" at 5 and ")" at 6. Without a function its two slots are left
    // unfilled, so these indices do not change.
    typeset_node_children(ctx, node, 1 + nr + ne, 5 + nr);
    TypesetChild* g = node->secondArray;
    int x = 0;
    g[0].node = text_leaf_new(ctx, headText, STYLE_ROMAN, level, false);
    x += g[0].node->width;
    if (function) {
        layout_dag(ctx, function, 0, level, &node->firstArray[0], 0);
        node->firstArray[0].x = x;
        x += node->firstArray[0].node->width;
        g[1].node = typeset_glyph(ctx, G_COMMA, level);
        g[1].x = x;
        x += g[1].node->width + m3;
    }
    for (int i = 0; i < nr; ++i) {
        TypesetChild* r = &node->firstArray[1 + i];
        layout_dag(ctx, dag_op(ranges, std::size_t(i) + 1), 0, level, r, 0);
        r->x = x;
        x += r->node->width;
        TypesetChild* c = &g[2 + i];
        c->node = typeset_glyph(ctx, G_COMMA, level);
        c->x = x;
        x += c->node->width + m3;
    }
    TypesetChild* open = &g[2 + nr];
    open->node = typeset_glyph(ctx, G_LBRACK, level);
    open->x = x;
    x += open->node->width;
    // Height and ascent without the equations.
    node->firstCount = 1 + nr;
    // The counts are lowered for a moment so that typeset_row_metrics sees only the head,
    // function, ranges, commas and "[". Both must be restored before the equations are placed, or
    // those would drop out of the node.
    int savedSecond = node->secondCount;
    node->secondCount = 3 + nr;
    typeset_row_metrics(node);
    int ascent = node->ascent, height = node->height;
    node->firstCount = 1 + nr + ne;
    node->secondCount = savedSecond;
    for (int i = 0; i < ne; ++i) {
        TypesetChild* e = &node->firstArray[1 + nr + i];
        layout_dag(ctx, dag_op(equations, std::size_t(i) + 1), 0, level, e, 0);
        e->x = x;
        // The equations and the two closing glyphs were outside that measuring pass, so each is
        // set on the common baseline by hand. A tall equation does not enlarge the node's height.
        e->y = ascent - e->node->ascent;
        x += e->node->width;
    }
    TypesetChild* close = &g[3 + nr];
    close->node = typeset_glyph(ctx, G_RBRACK, level);
    close->x = x;
    close->y = ascent - close->node->ascent;
    x += close->node->width;
    TypesetChild* paren = &g[4 + nr];
    paren->node = typeset_glyph(ctx, G_RPAREN, level);
    paren->x = x;
    paren->y = ascent - paren->node->ascent;
    x += paren->node->width;
    node->width = x;
    node->ascent = ascent;
    node->height = height;
    typeset_flags_from_children(node);
    node->flags |= TSF_BREAK;
    return true;
}

}  // namespace

// The equations are always the last operand. With two operands the first must be a plain name, the
// indexing function; anything else declines.
bool layout_table_call(TypesetContext* ctx, TypesetNode* node, const DagWord* call, int level, int* code) {
    int count = 0;
    const DagWord* seq = call_operands(call, &count);
    if (!seq || count < 1 || count > 2) return false;
    const DagWord* function = count == 2 ? dag_op(seq, 1) : nullptr;
    if (function && dag_type(function) != DAG_NAME) return false;
    int n = 0;
    const DagWord* equations = equation_list(dag_op(seq, std::size_t(count)), &n);
    if (!equations) return false;
    layout_table_like(ctx, node, TS_TABLE, "table(", function, nullptr, equations, level);
    *code = 0;
    return true;
}

// Reads its operands from the end: equations last, ranges before them, and with three operands an
// indexing function in front, which must be a name.
bool layout_array_call(TypesetContext* ctx, TypesetNode* node, const DagWord* call, int level, int* code) {
    int count = 0;
    const DagWord* seq = call_operands(call, &count);
    if (!seq || count < 2 || count > 3) return false;
    const DagWord* function = count == 3 ? dag_op(seq, 1) : nullptr;
    if (function && dag_type(function) != DAG_NAME) return false;
    int nr = 0, ne = 0;
    const DagWord* ranges = list_elements(dag_op(seq, std::size_t(count) - 1), &nr);
    if (!ranges) return false;
    for (int i = 1; i <= nr; ++i) {
        const DagWord* r = dag_op(ranges, std::size_t(i));
        // Both bounds must be integers, so an array over 1..n is declined. The tests run in this
        // order so that no missing operand is read.
        if (dag_type(r) != DAG_RANGE || dag_length(r) != 3 || !dag_op(r, 1) || !dag_op(r, 2) ||
            !dag_is_integer(dag_op(r, 1)) || !dag_is_integer(dag_op(r, 2)))
            return false;
    }
    const DagWord* equations = equation_list(dag_op(seq, std::size_t(count)), &ne);
    if (!equations) return false;
    layout_table_like(ctx, node, TS_ARRAY, "array(", function, ranges, equations, level);
    *code = 0;
    return true;
}

// Each operand must be a list of exactly two elements, a value and its condition, and all are
// checked before the node changes. The pieces are measured first, then placed either stacked or
// side by side, and the brace is added last in both cases.
bool layout_piecewise(TypesetContext* ctx, TypesetNode* node, const DagWord* call, int level, int* code) {
    int count = 0;
    const DagWord* seq = call_operands(call, &count);
    if (!seq || count < 1) return false;
    for (int i = 1; i <= count; ++i) {
        int k = 0;
        if (!list_elements(dag_op(seq, std::size_t(i)), &k) || k != 2) return false;
    }
    int m3 = metric(ctx, 0, level, 3), m4 = metric(ctx, 0, level, 4);
    node->type = TS_PIECEWISE;
    typeset_node_children(ctx, node, count, 1);
    int b = 0, c = 0;
    for (int i = 0; i < count; ++i) {
        // `pair` is the element sequence inside the two-element list, so its operands 1 and 2 are
        // the value and the condition.
        const DagWord* pair = dag_op(dag_op(seq, std::size_t(i) + 1), 1);
        TypesetNode* piece = typeset_node_new(ctx, TS_PIECE, level);
        piece->source = dag_op(seq, std::size_t(i) + 1);
        node->firstArray[i].node = piece;
        if (ctx->keepPaths) path_record_set(ctx, &node->firstArray[i], 2, i + 1);
        typeset_node_children(ctx, piece, 2, 0);
        layout_dag(ctx, dag_op(pair, 1), 0, level, &piece->firstArray[0], 0);
        layout_piecewise_condition(ctx, dag_op(pair, 2), level, &piece->firstArray[1]);
        if (piece->firstArray[0].node->width > b) b = piece->firstArray[0].node->width;
        if (piece->firstArray[1].node->width > c) c = piece->firstArray[1].node->width;
    }
    int height = 0;
    // The stacked form needs the widest value, a gap of eight blanks and the widest condition to
    // fit. With a blank of 5, widths 200 and 150 need 390.
    if (b + 8 * m4 + c > ctx->partLimit) {
        // Comma-separated lines side by side; the line breaker stacks them.
        int x = 0;
        for (int i = 0; i < count; ++i) {
            TypesetChild* ps = &node->firstArray[i];
            TypesetNode* piece = ps->node;
            piece->secondCount = 1;
            piece->secondArray = typeset_children_alloc(ctx, 1);
            TypesetChild* comma = &piece->secondArray[0];
            comma->node = typeset_glyph(ctx, G_COMMA, level);
            comma->x = piece->firstArray[0].node->width + m4;
            piece->firstArray[1].x = comma->x + comma->node->width + m3;
            typeset_row_metrics(piece);
            piece->width = piece->firstArray[1].x + piece->firstArray[1].node->width;
            ps->x = x;
            x += piece->width;
            // Side by side, the height is that of the tallest piece and not a sum.
            if (piece->height > height) height = piece->height;
        }
        for (int i = 0; i < count; ++i) node->firstArray[i].y = 0;
        node->width = x;
        node->flags |= TSF_BREAK;
    } else {
        int y = 0;
        for (int i = 0; i < count; ++i) {
            TypesetChild* ps = &node->firstArray[i];
            TypesetNode* piece = ps->node;
            TypesetChild* v = &piece->firstArray[0];
            TypesetChild* k = &piece->firstArray[1];
            // Value and condition share a baseline. With ascents 10 and 6 and heights 14 and 12,
            // the condition moves down by 4 and the piece is 16 high: ascent 10 plus the larger
            // depth, 6.
            int a = v->node->ascent > k->node->ascent ? v->node->ascent : k->node->ascent;
            int dv = v->node->height - v->node->ascent, dk = k->node->height - k->node->ascent;
            // Both parts are centred in their columns, whose widths are the maxima over all
            // pieces, so the conditions line up down the stack.
            v->x = (b - v->node->width) / 2;
            v->y = a - v->node->ascent;
            k->x = b + 8 * m4 + (c - k->node->width) / 2;
            k->y = a - k->node->ascent;
            piece->width = b + 8 * m4 + c;
            piece->ascent = a;
            piece->height = a + (dv > dk ? dv : dk);
            if (i > 0) y += ctx->lineGap;
            ps->x = 0;
            ps->y = y;
            y += piece->height;
        }
        height = y;
        node->width = b + 8 * m4 + c;
        node->flags |= TSF_ATOMIC;
    }
    for (int i = 0; i < count; ++i) {
        typeset_flags_from_children(node->firstArray[i].node);
        node->firstArray[i].node->flags |= TSF_BRACKET;
    }
    node->height = height;
    node->ascent = ceil_half(height);
    int least = ctx->device->symbolKind(ctx, G_SLBRACE, level);
    // The stretching brace must pass two tests, the height given by the two metrics and the least
    // height of the symbol; otherwise the ordinary brace glyph is used.
    bool stretch = height >= metric(ctx, 0, level, 11) + metric(ctx, 0, level, 0) && height >= least;
    TypesetNode* brace = typeset_glyph(ctx, stretch ? G_SLBRACE : G_LBRACE, level);
    if (stretch) ctx->device->sizeSymbol(ctx, brace, level, height);
    node->secondArray[0].node = brace;
    node->secondArray[0].x = 0;
    node->secondArray[0].y = node->ascent - brace->ascent;
    // The pieces were placed from x 0, so all of them move right to make room for the brace, and
    // the node grows by the same amount.
    int shift = brace->width + m3;
    for (int i = 0; i < count; ++i) node->firstArray[i].x += shift;
    node->width += shift;
    *code = BIND_SUM;
    return true;
}

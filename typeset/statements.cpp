// Procedures and statements as program text: keyword glyphs and parts on one running line that
// the line breaker splits, parameters, locals and lexicals by their names.
//
// Every DAG read here may come from outside the program (kernel replies, worksheet files):
// indices are checked against the sequences they index, operand counts against the shapes
// expected, and an empty operand makes the layout leave the node to the one-line text.

#include <cstdio>
#include <cstring>

#include "typeset_layout.h"

namespace {

// Builds the layout nodes for procedures, statement sequences, conditionals and loops by placing
// operands and keyword glyphs from left to right: operands go into a node's first array, glyphs
// into its second. layout_procedure makes its argument the context's current procedure, tries the
// arrow form and falls back to the full listing. While the parts are laid out, layout_param,
// layout_local and layout_lexical read that current procedure to turn numbers back into names, so
// they depend on its being set. The statement layouts return with the node unbuilt when the
// operands do not have the expected shape.
constexpr int TS_ARROW_PROC = 67;
// A PARAM's number for the procedure's name, its argument sequence and their count.
constexpr long kProcnameParam = -2, kArgsParam = -1, kNargsParam = 0;

// A node's parts in order: children and glyphs on one baseline from x 0, with a running x.
struct Row {
    TypesetContext* ctx;
    TypesetNode* node;
    int level;
    // x is where the next item starts; nf and ng are the next child and glyph slots to fill.
    // Callers may set nf and ng directly to put an item in a fixed slot and leave earlier ones
    // empty.
    int x = 0, nf = 0, ng = 0;

    int gap() const { return metric(ctx, 0, level, 4); }
    // The node's arrays must have been set up with typeset_node_children before the first item is
    // placed.
    void glyph(int code, bool gapAfter) {
        TypesetChild* s = &node->secondArray[ng++];
        s->node = typeset_glyph(ctx, code, level);
        s->x = x;
        x += s->node->width + (gapAfter ? gap() : 0);
    }
    // The operand is laid out before x moves, because the advance is its finished width. The slot
    // is returned so that a caller can still swap the node in it, in which case x has to be
    // recomputed.
    TypesetChild* part(const DagWord* d, int required, int path, bool gapAfter) {
        TypesetChild* s = &node->firstArray[nf++];
        layout_dag(ctx, d, required, level, s, path);
        s->x = x;
        x += s->node->width + (gapAfter ? gap() : 0);
        return s;
    }
    void child(TypesetNode* n, bool gapAfter) {
        TypesetChild* s = &node->firstArray[nf++];
        s->node = n;
        s->x = x;
        x += n->width + (gapAfter ? gap() : 0);
    }
    // The counts are cut to the slots reached, so a caller may allocate for the longest form and
    // use fewer. The width is set after the row metrics so that the running x, including a
    // trailing gap, is the value that stands.
    void finish() {
        node->firstCount = nf;
        node->secondCount = ng;
        typeset_row_metrics(node);
        node->width = x;
        typeset_flags_from_children(node);
    }
};

// Operands are numbered from 1, so a node of length 1 has none and passes; callers check the count
// separately.
bool operands_present(const DagWord* d) {
    for (std::size_t i = 1; i < dag_length(d); ++i)
        if (!dag_op(d, i)) return false;
    return true;
}

// Gives null for a missing procedure as well as for an operand past its end, which lets the name
// lookups run when there is no current procedure.
const DagWord* proc_op(const DagWord* p, std::size_t i) {
    return p && dag_length(p) > i ? dag_op(p, i) : nullptr;
}

// A sequence of length 1 is just its header word, so it counts as empty like a null pointer or the
// NULL value.
bool seq_empty(const DagWord* s) {
    return !s || dag_is_null(s) || (dag_type(s) == DAG_EXPSEQ && dag_length(s) <= 1);
}

void name_text_leaf(TypesetContext* ctx, TypesetNode* node, const DagWord* name, int level) {
    // A typed declaration such as x::integer is shown as the bare x, since a use of the variable
    // carries no type.
    if (name && dag_type(name) == DAG_DCOLON && dag_length(name) >= 2) name = dag_op(name, 1);
    if (!name || dag_type(name) != DAG_NAME) {
        typeset_printed_leaf(ctx, node, name ? name : dag_NULL, level);
        return;
    }
    const char* text = nullptr;
    int style = STYLE_ITALIC;
    // A nonzero result means the lookup gave no usable entry; text and style are then both set
    // again, so neither is left over from the failed lookup.
    if (identifier_style_lookup(ctx, dag_text(name), 2, &text, &style) != 0) {
        text = dag_text(name);
        style = STYLE_ITALIC;
    }
    typeset_text_leaf(ctx, node, text, style, level, false);
}

void indexed_text_leaf(TypesetContext* ctx, TypesetNode* node, const char* format, long n, int level) {
    char buf[48];
    std::snprintf(buf, sizeof buf, format, n);
    typeset_text_leaf(ctx, node, buf, STYLE_ROMAN, level, true);
}

// keyword, a gap, the list, the terminator.
TypesetNode* layout_keyword_list(TypesetContext* ctx, const DagWord* list, int keyword, int terminator,
                                 int level, int path) {
    // The type of the list is read straight away, so callers must pass a non-null list; both uses
    // test it with seq_empty first.
    TypesetNode* n = typeset_node_new(ctx, int(dag_type(list)), level);
    n->source = list;
    typeset_node_children(ctx, n, 1, 2);
    Row r{ctx, n, level};
    r.glyph(keyword, true);
    r.part(list, 0, path, false);
    // A terminator of 0 means none: the second glyph slot stays unused and finish records one
    // glyph instead of two.
    if (terminator) r.glyph(terminator, false);
    r.finish();
    return n;
}

bool has_name_prefix(const DagWord* seq, const char* prefix) {
    if (!seq || dag_type(seq) != DAG_EXPSEQ) return false;
    std::size_t n = std::strlen(prefix);
    for (std::size_t i = 1; i < dag_length(seq); ++i) {
        const DagWord* e = dag_op(seq, i);
        if (e && dag_type(e) == DAG_NAME && std::strncmp(dag_text(e), prefix, n) == 0) return true;
    }
    return false;
}

// Options may be a lone name or a sequence of names; both forms are accepted, and a missing
// operand counts as not having the name.
bool has_name(const DagWord* seq, const char* name) {
    if (!seq) return false;
    if (dag_type(seq) == DAG_NAME) return std::strcmp(dag_text(seq), name) == 0;
    return dag_type(seq) == DAG_EXPSEQ && exprseq_has_name(seq, name);
}

// The locals may sit inside a list, whose first operand is then the sequence. The arrow form, the
// listing and layout_local all come through here, so a local's number is looked up in the same
// sequence that is displayed.
const DagWord* locals_sequence(const DagWord* p) {
    const DagWord* l = proc_op(p, 2);
    if (l && dag_type(l) == DAG_LIST && dag_length(l) >= 2) l = dag_op(l, 1);
    return l && dag_type(l) == DAG_EXPSEQ ? l : nullptr;
}

// The body an arrow shows: the parser keeps the one statement of `x -> x^2` in a statement
// sequence of its own, which is shown as that statement.
const DagWord* arrow_body(const DagWord* p) {
    const DagWord* body = proc_op(p, 5);
    if (body && dag_type(body) == DAG_STATSEQ && dag_length(body) == 2) return dag_op(body, 1);
    return body;
}

// Each return of false comes before the node is touched, so layout_procedure can go on to build
// the listing in the same node.
bool layout_arrow_procedure(TypesetContext* ctx, TypesetNode* node, const DagWord* p, int level) {
    if (!has_name(proc_op(p, 3), "arrow")) return false;
    const DagWord* params = proc_op(p, 1);
    const DagWord* body = arrow_body(p);
    if (!params || !body) return false;
    const DagWord* locals = locals_sequence(p);
    node->type = TS_ARROW_PROC;
    typeset_node_children(ctx, node, 3, 2);
    Row r{ctx, node, level};
    // Length 2 is the header plus one parameter, as in x -> x^2, which is laid out with required
    // level 0; other parameter operands use level 1.
    bool one = dag_type(params) == DAG_EXPSEQ && dag_length(params) == 2;
    TypesetChild* ps = r.part(params, one ? 0 : 1, 1, false);
    if (!one && dag_type(params) == DAG_EXPSEQ && dag_length(params) <= 1) {
        // No parameters: an empty pair of parentheses.
        TypesetNode* wrap = typeset_node_new(ctx, TS_WRAPPER, level);
        typeset_node_children(ctx, wrap, 1, 0);
        wrap->firstArray[0].node = ps->node;
        copy_metrics(wrap, ps->node);
        add_brackets(ctx, wrap, level, '(', ')', false, false);
        ps->node = wrap;
        // part() already advanced x by the unbracketed width, so x is taken again from the slot's
        // start plus the width with brackets.
        r.x = ps->x + wrap->width;
    }
    r.glyph(G_ARROW, false);
    if (!seq_empty(locals)) {
        TypesetNode* word = text_leaf_new(ctx, "local ", STYLE_ROMAN, level, false);
        r.child(word, false);
        r.part(locals, 0, 2, false);
        r.glyph(G_SEMI, true);
    }
    // A body that is an expression sequence gets the higher required level, as the parameters do
    // when there is not exactly one.
    r.part(body, dag_type(body) == DAG_EXPSEQ ? 1 : 0, 5, false);
    r.finish();
    return true;
}

void layout_remember_table(TypesetContext* ctx, TypesetNode* node, const DagWord* table, int level);

// Seven child slots (parameters, locals, globals, options, description, body, remember table) and
// five glyph slots ("proc", "(", ")", " ... ", "end"); parts not shown leave their slot empty.
void layout_procedure_listing(TypesetContext* ctx, TypesetNode* node, const DagWord* p, int level) {
    const DagWord* params = proc_op(p, 1);
    const DagWord* options = proc_op(p, 3);
    bool elided = ctx->verboseproc < 2 && has_name_prefix(options, "Copyright");
    typeset_node_children(ctx, node, 7, 5);
    Row r{ctx, node, level};
    r.glyph(G_PROC, false);
    r.glyph(G_LPAREN, false);
    if (!seq_empty(params)) r.part(params, 0, 1, false);
    r.glyph(G_RPAREN, false);
    struct Section { const DagWord* list; int keyword; int path; };
    const Section sections[] = {{locals_sequence(p), G_LOCAL, 2}, {proc_op(p, 7), G_GLOBAL, 7},
                                {options, G_OPTION, 3}};
    for (int k = 0; k < 3; ++k) {
        const Section& sec = sections[k];
        if (elided || seq_empty(sec.list)) continue;
        r.x += r.gap();
        // Slots are fixed by meaning rather than by order of appearance: locals 1, globals 2,
        // options 3. With globals alone, slot 2 is filled while 1 and 3 stay empty.
        r.nf = 1 + k;
        r.child(layout_keyword_list(ctx, sec.list, sec.keyword, G_SEMI, level, sec.path), false);
    }
    const DagWord* description = proc_op(p, 6);
    if (!seq_empty(description)) {
        r.x += r.gap();
        r.nf = 4;
        r.child(layout_keyword_list(ctx, description, G_DESCRIPTION, elided ? 0 : G_SEMI, level, 6), false);
    }
    r.x += r.gap();
    r.nf = 5;
    // Glyph slot 3 belongs to the dots and slot 4 to the end keyword. A shown body takes child
    // slot 5 and skips glyph 3; an elided one fills glyph 3 and leaves child 5 empty.
    r.ng = 3;
    if (elided) {
        r.glyph(G_DOTS, false);
    } else {
        r.part(proc_op(p, 5), 0, 5, false);
        r.ng = 4;
    }
    r.x += r.gap();
    r.glyph(G_END, false);
    const DagWord* remember = proc_op(p, 4);
    if (ctx->verboseproc >= 3 && remember && !dag_is_null(remember) && !ctx->procedureMode &&
        dag_type(remember) == DAG_HASHTAB) {
        // While the table is laid out this flag keeps procedures stored in it from adding remember
        // tables of their own. It was zero on entry, as the condition requires, so zero is the
        // value to put back.
        ctx->procedureMode = 1;
        TypesetNode* t = typeset_node_new(ctx, 68, level);
        t->source = remember;
        layout_remember_table(ctx, t, remember, level);
        ctx->procedureMode = 0;
        r.x += r.gap();
        r.nf = 6;
        r.child(t, false);
    }
    // finish takes its counts from nf and ng, so they are set to the full seven and five here;
    // otherwise the counts would depend on which optional parts were shown.
    r.nf = 7;
    r.ng = 5;
    r.finish();
    node->flags |= TSF_BREAK;   // a listing is always shown over several lines
}

// Entries "# key = value" side by side.  A bucket is a sequence of (key, value) pairs ended by
// a null key; one without that end stops at its last pair.
void layout_remember_table(TypesetContext* ctx, TypesetNode* node, const DagWord* table, int level) {
    int entries = 0;
    // Used twice, first to count the pairs and then to fill the slots. Both passes share the same
    // stopping rules, so the fill cannot run past the number of slots allocated.
    auto walk = [&](auto&& visit) {
        for (std::size_t b = 1; b < dag_length(table); ++b) {
            const DagWord* bucket = dag_op(table, b);
            if (!bucket || dag_is_null(bucket)) continue;
            std::size_t len = dag_length(bucket);
            // A pair is visited when its value also lies inside the bucket. Length 6 holds two
            // pairs and an end key: k is 1, then 3, and at k = 5 the test 6 < 6 stops the loop.
            for (std::size_t k = 1; k + 1 < len; k += 2) {
                const DagWord* key = dag_op(bucket, k);
                if (!key) break;
                if (!dag_op(bucket, k + 1)) break;
                visit(key, dag_op(bucket, k + 1));
            }
        }
    };
    walk([&](const DagWord*, const DagWord*) { ++entries; });
    typeset_node_children(ctx, node, entries, 0);
    int i = 0, x = 0;
    walk([&](const DagWord* key, const DagWord* value) {
        TypesetNode* e = typeset_node_new(ctx, 69, level);
        // A key of the form a::b is written as "[a]" followed by b, which takes three children and
        // four glyphs instead of two and two. If either half is missing, the key is laid out
        // whole.
        bool dcolon = dag_type(key) == DAG_DCOLON && dag_length(key) >= 3 && dag_op(key, 1) && dag_op(key, 2);
        typeset_node_children(ctx, e, dcolon ? 3 : 2, dcolon ? 4 : 2);
        Row r{ctx, e, level};
        r.glyph(G_HASH, true);
        if (dcolon) {
            r.glyph(G_LBRACK, false);
            r.part(dag_op(key, 1), 0, 0, false);
            r.glyph(G_RBRACK, false);
            r.part(dag_op(key, 2), bind_of(1), 0, false);
        } else {
            r.part(key, bind_of(1), 0, false);
        }
        r.glyph(G_EQUAL, false);
        // The gap after the value becomes part of the entry's width, and that is what separates it
        // from the next entry.
        r.part(value, 0, 0, true);
        r.finish();
        TypesetChild* s = &node->firstArray[i++];
        s->node = e;
        s->x = x;
        x += e->width;
    });
    typeset_row_metrics(node);
    node->width = x;
    typeset_flags_from_children(node);
}

}  // namespace

// Returns false for fewer than five operands, before any context state changes. Otherwise the node
// is built in one of the two forms and marked as measured.
bool layout_procedure(TypesetContext* ctx, TypesetNode* node, const DagWord* p, int level) {
    if (dag_length(p) < 6) return false;
    const DagWord* savedProc = ctx->currentProcedure;
    ctx->currentProcedure = p;
    ++ctx->procedureDepth;
    // Puts back the enclosing procedure, the depth and the linear mode when the function returns.
    // Procedures can be nested, and the rest of an outer body must again resolve its names against
    // the outer procedure.
    struct Restore {
        TypesetContext* ctx;
        const DagWord* proc;
        unsigned char linear;
        ~Restore() {
            ctx->currentProcedure = proc;
            --ctx->procedureDepth;
            ctx->linearMode = linear;
        }
    } restore{ctx, savedProc, ctx->linearMode};
    const DagWord* body = arrow_body(p);
    bool built = false;
    // The arrow form needs the "operator" option here and "arrow" in layout_arrow_procedure, with
    // a body that is not one of these statements. A sequence of a single statement has already
    // been unwrapped by arrow_body, so DAG_STATSEQ here means some other number of statements.
    if (body && has_name(proc_op(p, 3), "operator")) {
        unsigned t = dag_type(body);
        if (t != DAG_ASSIGN && t != DAG_FOR && t != DAG_IF && t != DAG_READ && t != DAG_SAVE &&
            t != DAG_STATSEQ)
            built = layout_arrow_procedure(ctx, node, p, level);
    }
    if (!built) {
        // Set for the listing alone; an arrow procedure is laid out in whatever mode was already
        // in force.
        ctx->linearMode = 1;
        layout_procedure_listing(ctx, node, p, level);
    }
    node->flags |= TSF_MEASURED;
    return true;
}

void layout_statseq(TypesetContext* ctx, TypesetNode* node, const DagWord* d, int level) {
    int n = int(dag_length(d)) - 1;
    if (n <= 0 || !operands_present(d)) return;
    typeset_node_children(ctx, node, n, n - 1);
    int m4 = metric(ctx, 0, level, 4);
    int x = 0;
    for (int i = 0; i < n; ++i) {
        TypesetChild* s = &node->firstArray[i];
        layout_dag(ctx, dag_op(d, std::size_t(i) + 1), 0, level, s, i + 1);
        s->x = x;
        x += s->node->width;
        if (i + 1 < n) {
            TypesetChild* g = &node->secondArray[i];
            g->node = typeset_glyph(ctx, G_SEMI, level);
            // The semicolon stands a quarter gap after its statement and a full gap before the
            // next. With a gap of 8, a first statement 10 wide and a semicolon 3 wide, the
            // semicolon is at 12 and the next statement at 23.
            g->x = x + m4 / 4;
            x = g->x + g->node->width + m4;
        }
    }
    typeset_row_metrics(node);
    node->width = x;
    typeset_flags_from_children(node);
    if (n > 1) node->flags |= TSF_BREAK;
}

void layout_if(TypesetContext* ctx, TypesetNode* node, const DagWord* d, int level) {
    int n = int(dag_length(d)) - 1;
    if (n < 2 || !operands_present(d)) return;
    typeset_node_children(ctx, node, n, n + 1);
    Row r{ctx, node, level};
    for (int k = 0; k < n; ++k) {
        // Operands alternate condition and branch, and an odd count ends in an else branch. Five
        // operands give if, then, elif, then, else; with four, operand 2 is still below n - 1 = 3,
        // so it is elif and the last is then.
        int kw = k == 0 ? G_IF : (k % 2 == 1 ? G_THEN : (k < n - 1 ? G_ELIF : G_ELSE));
        r.glyph(kw, true);
        r.part(dag_op(d, std::size_t(k) + 1), 0, k + 1, true);
    }
    r.glyph(G_FI, false);
    r.finish();
    node->flags |= TSF_BREAK;
}

void layout_for(TypesetContext* ctx, TypesetNode* node, const DagWord* d, int level) {
    std::size_t len = dag_length(d);
    if ((len != 5 && len != 7) || !operands_present(d)) return;   // neither 4 nor 6 operands
    // Room for the longest form: variable, from, by, to, condition and body, with a keyword before
    // each and the closing one. Shorter loops use fewer slots and finish lowers the counts.
    typeset_node_children(ctx, node, 6, 7);
    Row r{ctx, node, level};
    const DagWord* var = dag_op(d, 1);
    if (!dag_is_null(var)) {
        r.glyph(G_FOR, true);
        r.part(var, 0, 1, true);
    }
    std::size_t cond = 3, body = 4;
    if (len == 5) {
        r.glyph(G_IN, true);
        r.part(dag_op(d, 2), 0, 2, true);
    } else {
        cond = 5;
        body = 6;
        // Clauses that hold their default are left out: from 1, by 1, no upper limit and a
        // condition of true. A loop over i from 1 by 1 to 10 therefore reads "for i to 10 do",
        // then the body and the closing keyword.
        if (!dag_is_int_value(dag_op(d, 2), 1)) {
            r.glyph(G_FROM, true);
            r.part(dag_op(d, 2), 0, 2, true);
        }
        if (!dag_is_int_value(dag_op(d, 3), 1)) {
            r.glyph(G_BY, true);
            r.part(dag_op(d, 3), 0, 3, true);
        }
        if (!dag_is_null(dag_op(d, 4))) {
            r.glyph(G_TO, true);
            r.part(dag_op(d, 4), 0, 4, true);
        }
    }
    const DagWord* c = dag_op(d, cond);
    if (!(dag_type(c) == DAG_NAME && std::strcmp(dag_text(c), "true") == 0)) {
        r.glyph(G_WHILE, true);
        r.part(c, 0, int(cond), true);
    }
    r.glyph(G_DO, true);
    r.part(dag_op(d, body), 0, int(body), true);
    r.glyph(G_OD, false);
    r.finish();
    node->flags |= TSF_BREAK;
}

// A positive number within the parameter sequence shows that parameter's name. Beyond it the
// argument is shown by position: with two parameters the sequence has length 3, so number 3 fails
// the test and becomes args[3].
void layout_param(TypesetContext* ctx, TypesetNode* node, const DagWord* d, int level) {
    long n = dag_length(d) >= 2 ? long(dag_word(d, 1)) : 0;
    const DagWord* params = proc_op(ctx->currentProcedure, 1);
    if (params && dag_type(params) == DAG_EXPSEQ && n > 0 && std::size_t(n) < dag_length(params) &&
        dag_op(params, std::size_t(n))) {
        name_text_leaf(ctx, node, dag_op(params, std::size_t(n)), level);
        return;
    }
    switch (n) {
    case kProcnameParam: typeset_text_leaf(ctx, node, "procname", STYLE_ROMAN, level, false); return;
    case kArgsParam: typeset_text_leaf(ctx, node, "args", STYLE_ROMAN, level, false); return;
    case kNargsParam: typeset_text_leaf(ctx, node, "nargs", STYLE_ROMAN, level, false); return;
    default: indexed_text_leaf(ctx, node, "args[%ld]", n, level); return;
    }
}

void layout_local(TypesetContext* ctx, TypesetNode* node, const DagWord* d, int level) {
    long n = dag_length(d) >= 2 ? long(dag_word(d, 1)) : 0;
    const DagWord* locals = locals_sequence(ctx->currentProcedure);
    // Index 0 would be the sequence's header word and a negative one lies before it.
    if (locals && n >= 1 && std::size_t(n) < dag_length(locals) && dag_op(locals, std::size_t(n))) {
        name_text_leaf(ctx, node, dag_op(locals, std::size_t(n)), level);
        return;
    }
    // Also reached when there is no current procedure, since locals_sequence then gives null.
    indexed_text_leaf(ctx, node, "LOC[%ld]", n, level);
}

// Returns null when the node has been filled in, or the bound expression, which the caller must
// then lay out in its place.
const DagWord* layout_lexical(TypesetContext* ctx, TypesetNode* node, const DagWord* d, int level) {
    long n = dag_length(d) >= 2 ? long(dag_word(d, 1)) : 0;
    // The sign is dropped by unsigned subtraction, because negating the smallest long directly
    // would overflow.
    unsigned long b = n < 0 ? 0UL - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
    const DagWord* table = proc_op(ctx->currentProcedure, 8);
    // The table holds name and binding pairs, with pair b at 2b - 1 and 2b. Length 5 allows b up
    // to 2, which reads operands 3 and 4. Dividing the length instead of doubling b keeps a huge b
    // from wrapping round.
    if (b >= 1 && table && dag_type(table) == DAG_EXPSEQ && b <= (dag_length(table) - 1) / 2) {
        const DagWord* binding = dag_op(table, 2 * b);
        const DagWord* name = dag_op(table, 2 * b - 1);
        if (binding) {
            unsigned t = dag_type(binding);
            // A binding that is itself a numbered reference is shown by its stored name; laying it
            // out here would look its number up in the current procedure's own sequences. Without
            // a name, the text falls back to LEX[b].
            if (t == DAG_LOCAL || t == DAG_PARAM || t == DAG_LEXICAL) {
                if (name) {
                    name_text_leaf(ctx, node, name, level);
                    return nullptr;
                }
            } else {
                return binding;
            }
        }
    }
    char buf[48];
    std::snprintf(buf, sizeof buf, "LEX[%lu]", b);
    typeset_text_leaf(ctx, node, buf, STYLE_ROMAN, level, true);
    return nullptr;
}

// Names and printed text as leaves, names with assumptions (a trailing "~") and their note after
// the expression, and the labelling pass that shows large repeated subexpressions as %1, %2, ...
//
// The labelling pass walks the DAG twice (counting uses, then measuring).  Both walks visit the
// operands of a DAG only on its first visit: a DAG shared n times is counted n times but its
// inside is walked once, so heavily shared expressions cost linear time, not exponential.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "typeset_layout.h"
#include "tovu/errors.h"
#include "tovu/print.h"

// ---- leaves --------------------------------------------------------------------------------------

namespace {

// The longest printed text a leaf takes.  A small DAG can print to a text out of all proportion
// to it (an array of empty ranges, a part shared many times), and every line such a text is
// broken into is drawn from the whole text; a longer one is refused as too large, as a too
// deep expression is.
constexpr std::size_t kMaxPrintedText = std::size_t(1) << 16;

// Carries the collected characters and the overflow mark through the printer's untyped data
// pointer.
struct PrintedText {
    std::string text;
    // Tells overflow apart from the printer's other errors: after those the partial text is kept,
    // after this one the whole layout call is abandoned.
    bool tooLong = false;
};

// The size is tested before the append, so a text of exactly 65536 characters still passes and the
// next character sets tooLong.
void collect_char(void* data, int c) {
    auto* printed = static_cast<PrintedText*>(data);
    if (printed->text.size() == kMaxPrintedText) {
        printed->tooLong = true;
        tovu_error("printed text too long");   // ends the printing
    }
    printed->text.push_back(char(c));
}
// The printer's messages are not shown: an error ends the text where it stands.
void drop_message(void*, const char*) {}

}  // namespace

// One-line text of a part no layout handles, through the language's printer, with the printer's
// current procedure set to the procedure being laid out so that parameters, locals and lexicals
// print by their names.
char* typeset_printed_text(TypesetContext* ctx, const DagWord* dag) {
    // Outside a procedure a name needs no printing: the DAG's own characters are returned, not an
    // arena copy, so callers must not write through the pointer.
    if (dag && dag_type(dag) == DAG_NAME && !ctx->currentProcedure) {
        const char* t = dag_text(dag);
        if (!*t) return typeset_arena_text(ctx, " ", 1);
        return const_cast<char*>(t);
    }
    PrintedText printed;
    {
        // The scope closes before tooLong is tested, so the printer's procedure setting is not
        // left in force when the jump is thrown.
        PrintProcedureScope scope(ctx->currentProcedure);
        print_expression(dag, collect_char, drop_message, 0, PRINT_TILDES, &printed);
    }
    if (printed.tooLong) throw TypesetJump{3};
    std::string& text = printed.text;
    // An empty text (nothing printable) still takes a place on the line.
    if (text.empty()) text = " ";
    // The collected string dies on return, so the text handed back has to live in the context's
    // arena.
    return typeset_arena_text(ctx, text.data(), text.size());
}

void typeset_printed_leaf(TypesetContext* ctx, TypesetNode* leaf, const DagWord* dag, int level) {
    typeset_text_leaf(ctx, leaf, typeset_printed_text(ctx, dag), STYLE_ROMAN, level, false);
}

// Takes text and style from the identifier table when the lookup returns 0, otherwise the printed
// text in the style dflt. The assumption step must come last, because it reads the finished leaf's
// text, style and level and may record the leaf, whose source is needed later for the note.
static void name_leaf(TypesetContext* ctx, TypesetNode* leaf, const DagWord* dag, int level,
                      int which, int dflt) {
    leaf->source = dag;
    const char* text = nullptr;
    int style = 0;
    // The text is read for DAG_NAME alone; other types skip the lookup and go through the printer.
    const char* name = dag_type(dag) == DAG_NAME ? dag_text(dag) : "";
    if (dag_type(dag) == DAG_NAME && identifier_style_lookup(ctx, name, which, &text, &style) == 0) {
        typeset_text_leaf(ctx, leaf, text, style, level, false);
    } else {
        typeset_text_leaf(ctx, leaf, typeset_printed_text(ctx, dag), dflt, level, false);
    }
    typeset_assumed_name(ctx, leaf);
}

void typeset_name_leaf(TypesetContext* ctx, TypesetNode* leaf, const DagWord* dag, int level) {
    name_leaf(ctx, leaf, dag, level, 2, STYLE_ITALIC);
}

// Differs from a plain name in the lookup selector, 1 instead of 2, and in falling back to roman
// instead of italic.
void typeset_function_name_leaf(TypesetContext* ctx, TypesetNode* leaf, const DagWord* dag, int level) {
    name_leaf(ctx, leaf, dag, level, 1, STYLE_ROMAN);
}

void typeset_string_leaf(TypesetContext* ctx, TypesetNode* leaf, const DagWord* dag, int level) {
    typeset_printed_leaf(ctx, leaf, dag, level);
}

// ---- assumptions -----------------------------------------------------------------------------------

void typeset_assumed_name(TypesetContext* ctx, TypesetNode* leaf) {
    // Modes 0 and 2 both strip the tilde, and 2 also records the name for the note; with other
    // values the tilde stays on the leaf.
    if (ctx->showAssumed != 0 && ctx->showAssumed != 2) return;
    const char* t = leaf->text;
    std::size_t n = t ? std::strlen(t) : 0;
    if (n == 0 || t[n - 1] != '~') return;
    const char* stripped = typeset_arena_text(ctx, t, n - 1);
    // The leaf is set again from the shortened text, keeping its style and level, so "x~" becomes
    // "x". This comes before the recording, which compares names by the stripped text.
    typeset_text_leaf(ctx, leaf, stripped, node_style(leaf), node_level(leaf), false);
    if (ctx->showAssumed == 2) typeset_note_assumed(ctx, leaf);
}

// Keeps one leaf per distinct text. Slots fill from the front without gaps, so the first null slot
// means the name is new and this is its place.
void typeset_note_assumed(TypesetContext* ctx, TypesetNode* leaf) {
    for (int i = 0; i < ctx->assumedCapacity; ++i) {
        TypesetNode*& slot = ctx->assumed[i];
        if (!slot) {
            slot = leaf;
            return;
        }
        if (std::strcmp(slot->text, leaf->text) == 0) {
            // A recorded leaf gives way to the newer one unless it is already italic at level 0,
            // the form that suits the note best without being rebuilt.
            if (node_level(slot) > 0 || node_style(slot) != STYLE_ITALIC) slot = leaf;
            return;
        }
    }
    // The list grows by eight slots, 0 to 8 to 16, in the node arena; the old array is simply
    // abandoned there and not freed singly.
    int cap = ctx->assumedCapacity + 8;
    auto** grown = static_cast<TypesetNode**>(typeset_alloc(&ctx->nodeArena, sizeof(TypesetNode*) * std::size_t(cap)));
    if (!grown) throw TypesetJump{3};
    // The unused tail must be null, since both the search above and typeset_assumed_count take the
    // first null as the end of the list.
    for (int i = 0; i < cap; ++i) grown[i] = i < ctx->assumedCapacity ? ctx->assumed[i] : nullptr;
    grown[ctx->assumedCapacity] = leaf;
    ctx->assumed = grown;
    ctx->assumedCapacity = cap;
}

int typeset_assumed_count(const TypesetContext* ctx) {
    int n = 0;
    while (n < ctx->assumedCapacity && ctx->assumed[n]) ++n;
    return n;
}

// Builds one row in which secondArray holds the separator before name j and firstArray the name
// itself. Three names read "with assumptions on x, y and z"; with one name there is no "and", and
// with none the row has width 0.
void typeset_assumptions_note(TypesetContext* ctx, TypesetChild* slot, int level) {
    int n = typeset_assumed_count(ctx);
    TypesetNode* note = typeset_node_new(ctx, TS_ASSUMED_NOTE, level);
    typeset_node_children(ctx, note, n, n);
    int x = 0;
    int blank = metric(ctx, STYLE_ROMAN, level, 3);
    for (int j = 0; j < n; ++j) {
        TypesetNode* sep;
        if (j == 0)
            sep = text_leaf_new(ctx, "with assumptions on", STYLE_ROMAN, level, false);
        else if (j == n - 1)
            sep = text_leaf_new(ctx, " and", STYLE_ROMAN, level, false);
        else
            sep = typeset_glyph(ctx, G_COMMA, level);
        note->secondArray[j].node = sep;
        note->secondArray[j].x = x;
        // The blank is added after the separator and not after a name, which is why " and" brings
        // its own leading space while the comma sits directly against the name before it.
        x += blank + sep->width;
        TypesetNode* noted = ctx->assumed[j];
        TypesetNode* name = noted;
        // A leaf recorded at another size is rebuilt at the note's level with the same text and
        // style; one already at this level is shared with the expression.
        if (node_level(noted) != level) {
            name = typeset_node_new(ctx, noted->type, level);
            name->source = noted->source;
            typeset_text_leaf(ctx, name, noted->text, node_style(noted), level, false);
        }
        note->firstArray[j].node = name;
        note->firstArray[j].x = x;
        x += name->width;
    }
    typeset_row_metrics(note);
    note->width = x;
    slot->node = note;
}

// ---- labels ------------------------------------------------------------------------------------------

namespace {

// The label list: process-wide, reset by every labelling pass.
std::vector<const DagWord*> g_labels;

// Nesting limit for both walks. Deeper parts are neither counted nor measured, which bounds the
// recursion without raising an error.
constexpr int kWalkCap = 4 * TYPESET_MAX_DEPTH;

// First pass: adds up in each work record how often the DAG is reached. Types outside 7 to 41 get
// no count here, and so cannot meet the repetition test in measure.
void count_uses(TypesetContext* ctx, const DagWord* d, int depth) {
    if (!d || depth > kWalkCap) return;
    unsigned t = dag_type(d);
    if (t < 7 || t > 41) return;
    auto count = [&]() -> bool {
        WorkRecord* r = typeset_work_record(ctx, d, true);
        return ++r->uses == 1;   // walk the inside on the first visit only
    };
    std::size_t len = dag_length(d);
    switch (t) {
    case DAG_PROD: case DAG_SUM: case DAG_EXPSEQ: case DAG_LIST: case DAG_SET:
        if (count())
            for (std::size_t i = len - 1; i >= 1; --i) count_uses(ctx, dag_op(d, i), depth + 1);
        break;
    case DAG_SERIES:
        if (count())
            for (std::size_t i = 2; i < len; i += 2) count_uses(ctx, dag_op(d, i), depth + 1);
        break;
    case DAG_UNEVAL: case DAG_NOT:
        if (count() && len > 1) count_uses(ctx, dag_op(d, 1), depth + 1);
        break;
    case DAG_TABLE:
        if (count() && len > 3) count_uses(ctx, dag_op(d, 3), depth + 1);
        break;
    // These types are neither counted nor entered, so nothing inside them gains uses through them.
    case DAG_LOCAL: case DAG_PARAM: case DAG_LEXICAL: case DAG_PROC: case DAG_HFARRAY:
    case DAG_FOR: case DAG_IF: case DAG_READ: case DAG_SAVE: case DAG_STATSEQ: case DAG_STOP:
        break;
    // Hash nodes get no record of their own; their entries are counted directly, and an entry
    // whose preceding operand is null is passed over.
    case DAG_HASH:
        for (std::size_t i = 2; i < len; i += 2)
            if (dag_op(d, i - 1)) count_uses(ctx, dag_op(d, i), depth + 1);
        break;
    case DAG_HASHTAB:
        for (std::size_t i = 1; i < len; ++i) count_uses(ctx, dag_op(d, i), depth + 1);
        break;
    default:
        if (count()) {
            if (len > 1) count_uses(ctx, dag_op(d, 1), depth + 1);
            if (len > 2) count_uses(ctx, dag_op(d, 2), depth + 1);
        }
        break;
    }
}

bool is_unit(const DagWord* d) { return dag_is_int_value(d, 1) || dag_is_int_value(d, -1); }

long text_length(const DagWord* d) { return long(std::strlen(dag_text(d))); }

long measure(TypesetContext* ctx, const DagWord* d, const DagWord* parent, int depth);

// An operand position beyond the DAG's length counts as 0, so callers need not check the length
// first. The DAG itself becomes the operand's parent for the label test.
long measure_op(TypesetContext* ctx, const DagWord* d, std::size_t i, int depth) {
    return i < dag_length(d) ? measure(ctx, dag_op(d, i), d, depth + 1) : 0;
}

bool is_function_named(const DagWord* d, const char* name) {
    if (dag_type(d) != DAG_FUNCTION || dag_length(d) < 3) return false;
    const DagWord* h = dag_op(d, 1);
    return h && dag_type(h) == DAG_NAME && std::strcmp(dag_text(h), name) == 0;
}

// Second pass: returns an estimated printed size and, on the way back up, picks the DAGs to label.
// It relies on the finished counts of count_uses. Numbers, names and strings return at once, so
// they skip both the label test and the stored estimate.
long measure(TypesetContext* ctx, const DagWord* d, const DagWord* parent, int depth) {
    if (!d || depth > kWalkCap) return 0;
    WorkRecord* self = typeset_work_record(ctx, d, false);
    // A negative use count marks a DAG already labelled; it now costs 2, the length of a label
    // such as "%1".
    if (self && self->uses < 0) return 2;
    if (self && self->estimate >= 0) return self->estimate;   // measured before
    unsigned t = dag_type(d);
    std::size_t len = dag_length(d);
    long est = 0;
    switch (t) {
    case DAG_INTNEG: case DAG_INTPOS:
        return arith_digit_count(d);
    case DAG_RATIONAL: {
        // A rational read from a file may lack a part: nothing to count there.
        if (len < 3 || !dag_op(d, 1) || !dag_op(d, 2) || !dag_is_integer(dag_op(d, 1)) ||
            !dag_is_integer(dag_op(d, 2)))
            return 4;
        long a = arith_digit_count(dag_op(d, 1)), b = arith_digit_count(dag_op(d, 2));
        // The longer part decides, not the sum, with a floor of 4: 1/3 gives 4 and 12345/7 gives
        // 5.
        long m = a > b ? a : b;
        return m < 4 ? 4 : m;
    }
    case DAG_FLOAT:
        return len >= 2 && dag_op(d, 1) && dag_is_integer(dag_op(d, 1)) ? arith_digit_count(dag_op(d, 1)) : 0;
    case DAG_STRING: case DAG_NAME:
        return text_length(d);
    case DAG_TABLEREF: case DAG_DCOLON: case DAG_CATENATE: case DAG_POWER: case DAG_EQUATION:
    case DAG_INEQUAT: case DAG_LESSEQ: case DAG_LESSTHAN: case DAG_AND: case DAG_OR: case DAG_RANGE:
    case DAG_ASSIGN:
        est = measure_op(ctx, d, 1, depth) + measure_op(ctx, d, 2, depth) + 3;
        break;
    case DAG_PROD: {
        long pos = 0, neg = 0;
        // Operands come in pairs of base and exponent. Factors with negative exponents are summed
        // apart, and the larger sum is the estimate: x^2*y^(-1) gives 1+1+1 = 3 against 1+0+1 = 2,
        // so 3. An exponent of 1 or -1 adds nothing.
        for (std::size_t i = 1; i + 1 < len; i += 2) {
            const DagWord* e = dag_op(d, i + 1);
            long v = measure_op(ctx, d, i, depth) + (e && is_unit(e) ? 0 : measure_op(ctx, d, i + 1, depth)) + 1;
            if (!e || dag_is_nonnegative(e)) pos += v; else neg += v;
        }
        est = pos > neg ? pos : neg;
        break;
    }
    case DAG_SERIES:
        for (std::size_t i = 2; i < len; i += 2) est += measure_op(ctx, d, i, depth) + 5;
        break;
    case DAG_SUM:
        for (std::size_t i = 1; i < len; ++i) {
            const DagWord* op = dag_op(d, i);
            // Operands equal to 1 or -1 add nothing, so the operands x, 1, y, 3 give 3+0+3+3 = 9.
            if (op && is_unit(op)) continue;
            est += measure_op(ctx, d, i, depth) + 2;
        }
        break;
    case DAG_FUNCTION: {
        const DagWord* args = dag_length(d) > 2 ? dag_op(d, 2) : nullptr;
        // Length 3 means two arguments, because operand positions start at 1.
        bool two = args && dag_type(args) == DAG_EXPSEQ && dag_length(args) == 3;
        bool isSum = is_function_named(d, "Sum") || is_function_named(d, "sum");
        bool isProd = is_function_named(d, "Product") || is_function_named(d, "product");
        const DagWord* eq = two ? dag_op(args, 2) : nullptr;
        if ((isSum || isProd) && eq && dag_type(eq) == DAG_EQUATION) {
            const DagWord* right = dag_op(eq, 2);
            long c = measure(ctx, right, eq, depth + 1);
            long dd = measure(ctx, dag_op(eq, 1), eq, depth + 1);
            est = c + dd + (isSum ? 5 : 10);
            WorkRecord* rr = typeset_work_record(ctx, right, false);
            // Measuring the right side may already have labelled it; without this check it would
            // enter the list twice.
            bool labelled = rr && rr->uses < 0;
            // A long right side that is not a range is labelled however rarely it is used. For a
            // sum, sides of 20 and 1 give 21, over the limit of 14, so the right side gets a label
            // and the estimate drops to 2.
            if (c + dd > (isSum ? 14 : 18) && right && dag_type(right) != DAG_RANGE && !labelled) {
                WorkRecord* r = typeset_work_record(ctx, right, true);
                r->uses = -1;
                g_labels.push_back(right);
                est = 2;
            }
            break;
        }
        const DagWord* head = dag_op(d, 1);
        est = (head && dag_type(head) == DAG_NAME ? text_length(head) : measure_op(ctx, d, 1, depth)) + 3;
        // The arguments are measured one by one, without the extra 2 per item that a bare sequence
        // adds: f(x,y) gives 1+3+1+1 = 6.
        if (args && dag_type(args) == DAG_EXPSEQ)
            for (std::size_t i = 1; i < dag_length(args); ++i) est += measure(ctx, dag_op(args, i), args, depth + 1);
        break;
    }
    case DAG_UNEVAL: case DAG_LIST: case DAG_SET:
        est = measure_op(ctx, d, 1, depth) + 2;
        break;
    case DAG_NOT:
        est = measure_op(ctx, d, 1, depth) + 4;
        break;
    case DAG_EXPSEQ:
        for (std::size_t i = 1; i < len; ++i) est += measure_op(ctx, d, i, depth) + 2;
        break;
    case DAG_TABLE:
        // The result is dropped, as a table counts as a fixed 80; the call is made so that
        // repeated parts among the entries can still be labelled.
        measure_op(ctx, d, 3, depth);
        est = 80;
        break;
    case DAG_HASH: case DAG_HASHTAB:
        for (std::size_t i = t == DAG_HASH ? 2 : 1; i < len; i += (t == DAG_HASH ? 2 : 1))
            measure(ctx, dag_op(d, i), parent, depth + 1);
        return 0;
    default:
        return 0;
    }
    // Looked up afresh, since measuring the operands may have added records meanwhile.
    self = typeset_work_record(ctx, d, false);
    WorkRecord* up = parent ? typeset_work_record(ctx, parent, false) : nullptr;
    // A part must be reached more often than its parent. One that repeats merely because its
    // parent does has a lower or equal count, and labelling the parent covers it.
    if (self && up && self->uses > up->uses) {
        long W = ctx->labelWidth, u = self->uses;
        // With a labelWidth of 20, an estimate of 25 is labelled at four uses but not at three,
        // while 41 is labelled at three.
        if ((W < est && u > 3) || (2 * W < est && u > 2)) {
            // Operands are measured first, so a label nested in another labelled part gets the
            // lower number.
            g_labels.push_back(d);
            self->uses = -1;
            est = 2;
        }
    }
    // The stored value is capped to fit an int. Storing it also settles the label choice, as later
    // visits return before reaching the test.
    if (self && self->uses >= 0) self->estimate = int(est > 0x7fffffff ? 0x7fffffff : est);
    return est;
}

}  // namespace

// Counting has to finish before measuring starts, and the list is cleared even when labelling is
// off, so labels_count then gives 0. The root is measured without a parent and therefore gets no
// label itself.
void typeset_make_labels(TypesetContext* ctx, const DagWord* dag) {
    g_labels.clear();
    if (!ctx->labelling) {
        if (ctx->labelOutput) ctx->labelOutput->hasLabels = false;
        return;
    }
    count_uses(ctx, dag, 0);
    // The root has no parent record: give it one so that repeated children can be chosen.
    WorkRecord* root = typeset_work_record(ctx, dag, true);
    (void)root;
    measure(ctx, dag, nullptr, 0);
    // Label leaves for every size level of the device.
    for (std::size_t k = 0; k < g_labels.size(); ++k) {
        char text[32];
        std::snprintf(text, sizeof text, "%%%zu", k + 1);
        for (int level = ctx->firstLevel; level < ctx->levelCount && level < 3; ++level) {
            TypesetNode* leaf = typeset_node_new(ctx, DAG_NAME, level);
            leaf->source = g_labels[k];
            typeset_text_leaf(ctx, leaf, text, STYLE_ROMAN, level, true);
            typeset_work_force(ctx, g_labels[k], level, leaf, 0x40000);
        }
    }
    if (LabelOutput* out = ctx->labelOutput) {
        out->hasLabels = !g_labels.empty();
        // The output owns the array but not the DAGs it points to. Without labels the earlier
        // array and count stay in place, so hasLabels must be consulted first.
        if (!g_labels.empty()) {
            delete[] out->dags;
            out->dags = nullptr;
            out->count = 0;
            // A failed allocation leaves a null array and a count of 0 while hasLabels is true, so
            // readers should go by count.
            out->dags = new (std::nothrow) const DagWord*[g_labels.size()];
            if (out->dags) {
                for (std::size_t i = 0; i < g_labels.size(); ++i) out->dags[i] = g_labels[i];
                out->count = int(g_labels.size());
            }
        }
    }
}

// The context is ignored: the answer describes the latest labelling pass in the process, whichever
// context ran it.
int labels_count(const TypesetContext*) { return int(g_labels.size()); }

// Takes the number shown in the label, so 1 means "%1" and the first list entry; 0, negative and
// too large numbers give null.
const DagWord* label_dag(const TypesetContext*, int n) {
    return (n >= 1 && std::size_t(n) <= g_labels.size()) ? g_labels[std::size_t(n) - 1] : nullptr;
}

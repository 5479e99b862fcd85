// Edit operations and edit checks (see edit_ops.h).

#include "edit_ops.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tovu/errors.h"
#include "tovu/storage.h"
#include "util/errjump.h"

// ---- EditSelection -----------------------------------------------------------------------------------

EditSelection::EditSelection(DagHolder* h)
    : holder(h), expression(h ? h->expression : nullptr), cursor_(node_cursor_new()) {}

// Takes an expression that need not be the holder's own one. edit_replace_name uses this for its
// working version, which stays apart from the source until all hits are replaced.
EditSelection::EditSelection(Dag e, DagHolder* h) : holder(h), expression(e), cursor_(node_cursor_new()) {}

// Holder and expression are shared by pointer, but the cursor is copied because each selection
// frees its own.
EditSelection::EditSelection(const EditSelection& other)
    : holder(other.holder), expression(other.expression),
      cursor_(other.cursor_ ? node_cursor_copy(other.cursor_) : node_cursor_new()) {}

// Only the cursor belongs to the selection; the expression lives in the holder's area and the
// holder belongs to someone else.
EditSelection::~EditSelection() { node_cursor_free(cursor_); }

// A path into the old expression means nothing in the new one, so the cursor is emptied as well.
// The edits that compute a cursor of their own assign `expression` directly and then call
// setCursor.
void EditSelection::setExpression(Dag e) {
    expression = e;
    resetCursor();
}

NodeCursor* EditSelection::resetCursor() {
    node_cursor_free(cursor_);
    cursor_ = node_cursor_new();
    return cursor_;
}

// Takes ownership of c. The test for the cursor already held matters: without it the cursor would
// be freed and then kept as a dangling pointer.
void EditSelection::setCursor(NodeCursor* c) {
    if (c == cursor_) return;
    node_cursor_free(cursor_);
    cursor_ = c;
}

namespace {

const char* const kUnknown = "unknown error";

// The text of the last library error caught at an operation's boundary.
std::string g_errorText;

// The ten functions whose arguments the checks protect.
const char* const kSpecial[] = {"Int", "int", "sum", "Sum", "Product", "product", "limit", "Limit", "Diff", "diff"};

bool is_special(const char* name) {
    for (const char* s : kSpecial)
        if (std::strcmp(s, name) == 0) return true;
    return false;
}

// The length counts the header word, so operands run from 1 to len - 1 and an empty sequence has
// length 1. Null gives 0, which makes the operand loops below run zero times.
int len(const DagWord* d) { return d ? int(dag_length(d)) : 0; }
unsigned type_of(const DagWord* d) { return d ? dag_type(d) : 0; }
bool is_type(const DagWord* d, unsigned t) { return d && dag_type(d) == t; }
bool is_integer(const DagWord* d) { return is_type(d, DAG_INTPOS) || is_type(d, DAG_INTNEG); }
bool is_unit(const DagWord* d) { return dag_is_int_value(d, 1) || dag_is_int_value(d, -1); }
bool is_one(const DagWord* d) { return dag_is_int_value(d, 1); }
// Relies on the numeric order of the type tags: those below 16 are the algebraic ones.
bool algebraic(const DagWord* d) { return d && dag_type(d) < 16; }
bool is_name(const DagWord* d, const char* text) {
    return is_type(d, DAG_NAME) && std::strcmp(dag_text(d), text) == 0;
}
// The operand when it is a DAG, else null.
const DagWord* op(const DagWord* d, int i) {
    // A slot that holds a machine integer gives null rather than a pointer made from the number,
    // and the helpers above accept that null.
    return dag_operand_is_dag(d, std::size_t(i)) ? dag_op(d, std::size_t(i)) : nullptr;
}
// The name of a call: operand 1 of a FUNCTION when it is a NAME.
const char* call_name(const DagWord* d) {
    if (!is_type(d, DAG_FUNCTION)) return nullptr;
    const DagWord* n = op(d, 1);
    return is_type(n, DAG_NAME) ? dag_text(n) : nullptr;
}

// Slots that hold a raw machine integer and must never be followed as a DAG pointer. In a series
// slot 1 is the variable, and the odd slots from 3 on are the exponents.
bool immediate_slot(const DagWord* p, int i) {
    switch (type_of(p)) {
    case DAG_SERIES: return i >= 3 && i % 2 == 1;
    case DAG_LOCAL: case DAG_PARAM: case DAG_LEXICAL: case DAG_INTPOS: case DAG_INTNEG: return true;
    default: return false;
    }
}

int path_at(const NodeCursor* c, int i) { return int_stack_get(c->path, i); }
int depth_of(const NodeCursor* c) { return c && c->path ? c->path->count : 0; }

// Runs an operation under the library's handler and an error-jump guard: a raise (a library
// error, memory exhausted) becomes the operation's message.
template <typename Body>
bool guarded(const char** message, Body body) {
    // Both guards are made inside the try, so they are already undone when a catch block runs. The
    // message points into g_errorText and holds only until the next caught error overwrites it. A
    // body that returns false without raising must set its own message.
    try {
        ErrorGuard memoryGuard;
        TovuHandlerGuard guard;
        return body();
    } catch (const TovuError& e) {
        g_errorText = e.message;
    } catch (const ErrorJump&) {
        g_errorText = "out of memory";
    }
    if (message) *message = g_errorText.c_str();
    return false;
}

// The DAGs along the cursor's path in a new version: chain[0] the copied root, chain[k] the
// copied DAG at depth k, each stored in its copied parent.
std::vector<Dag> copy_spine(const DagWord* root, const NodeCursor* c) {
    // Only the DAGs on the path are copied; their other operands stay shared with the old version,
    // which is therefore unchanged and can still be shown by undo. A path {2, 1} gives three
    // entries: the root, its operand 2 and that one's operand 1.
    std::vector<Dag> chain{dag_copy(root)};
    for (int k = 0; k < depth_of(c); ++k) {
        int i = path_at(c, k);
        Dag child = dag_copy(dag_op(chain.back(), std::size_t(i)));
        dag_set_op(chain.back(), std::size_t(i), child);
        chain.push_back(child);
    }
    return chain;
}

// Replaces operands first..last of the parent at the end of the chain by X (null: delete), as
// the splice rules say; the chain and the cursor (path, range) are updated to the new version.
bool splice(std::vector<Dag>& chain, NodeCursor* c, const DagWord* X, bool coefficientRule,
            const char** message) {
    int depth = depth_of(c);
    // P is the DAG whose operands are replaced, Q its parent and i the place of P in Q; at the
    // root Q is null. The lambda climb keeps all three in step with `depth`.
    auto parent_of = [&](int d) -> Dag { return d > 0 ? chain[std::size_t(d - 1)] : nullptr; };
    Dag P = chain[std::size_t(depth)];
    Dag Q = parent_of(depth);
    int i = depth > 0 ? path_at(c, depth - 1) : 0;
    int first = c->first, last = c->last;

    // An immediate slot takes the machine integer of X.
    if (immediate_slot(P, first)) {
        // A deletion ends here too, since is_integer(null) is false. The number is written
        // straight into the word, which is allowed because P is already a private copy.
        if (!is_integer(X)) {
            *message = kUnknown;
            return false;
        }
        P[first] = static_cast<DagWord>(static_cast<std::intptr_t>(arith_to_int(X)));
        c->last = c->first;
        return true;
    }

    // Moves the edit up: the range becomes the one operand that held the old P. From path {3, 2},
    // climb(2) leaves an empty path with first = last = 3. Chain entries below the new depth are
    // simply no longer used.
    auto climb = [&](int levels) {
        for (int k = 0; k < levels; ++k) {
            first = last = path_at(c, depth - 1);
            int_stack_pop(c->path);
            --depth;
        }
        P = chain[std::size_t(depth)];
        Q = parent_of(depth);
        i = depth > 0 ? path_at(c, depth - 1) : 0;
    };
    // Each `continue` follows a climb, so a rewritten edit is tested again at its new place; the
    // bound merely caps the number of rounds.
    for (int guard = 0; guard < 4 * TYPESET_MAX_DEPTH; ++guard) {
        const char* qn = call_name(Q);
        // Deleting the whole argument sequence of sqrt or abs replaces the call by its first
        // argument, so y + sqrt(x) becomes y + x. It takes two climbs, from the sequence to the
        // call and on to the DAG holding the call, hence depth >= 2.
        if (!X && qn && (std::strcmp(qn, "sqrt") == 0 || std::strcmp(qn, "abs") == 0) && i == 2 &&
            first == 1 && last == len(P) - 1 && depth >= 2) {
            X = op(P, 1);
            climb(2);
            continue;
        }
        // Slot 2 of a call or table reference must hold a sequence. A deletion therefore stores
        // the empty sequence and a replacement is wrapped in one. Putting "%?" over an empty
        // argument list drops the list instead: f() becomes f.
        if ((is_type(P, DAG_FUNCTION) || is_type(P, DAG_TABLEREF)) && first == 2 && last == 2) {
            if (!X) {
                X = dag_NULL;
            } else if (is_name(X, "%?") && op(P, 2) && len(op(P, 2)) == 1 && depth >= 1) {
                X = op(P, 1);
                climb(1);
                continue;
            } else {
                X = dag_new1(DAG_EXPSEQ, X);
            }
        }
        break;
    }
    if (!X && !P) return false;

    // Sums and products store their operands in pairs: a term or factor in the odd slot, its
    // coefficient or exponent in the even slot after it. The code below has to keep the number of
    // operand words even.
    const bool pairs = is_type(P, DAG_SUM) || is_type(P, DAG_PROD);
    // With the rule on, a single selected term takes a coefficient of 1 or -1 along, so the pair
    // is replaced as a unit: slot 3 with a 1 in slot 4 becomes the range 3 to 4. A term with
    // another coefficient is replaced alone and keeps it.
    if (coefficientRule && is_type(P, DAG_SUM) && first == last) {
        if (first % 2 == 1 && is_unit(op(P, first + 1))) last = first + 1;
        else if (first % 2 == 0 && first > 1 && is_unit(op(P, first - 1))) --first;
    }
    int n = last - first + 1;
    // An X of P's own type is spliced in operand by operand instead of being nested. For a sum or
    // product this needs a range of more than one word: replacing x in 2*x by a + b fills one slot
    // and gives 2*(a + b).
    bool merged = X && dag_type(X) == dag_type(P) &&
                  (is_type(P, DAG_EXPSEQ) || is_type(P, DAG_STATSEQ) || (pairs && n != 1));
    int m = !X ? 0 : merged ? len(X) - 1 : 1;
    int coefficientSlot = -1;
    // Exactly two pairs, a with exponent 1 and b with exponent -1, which is how a/b is stored.
    bool quotient = is_type(P, DAG_PROD) && len(P) == 5 && is_one(op(P, 2)) && dag_is_int_value(op(P, 4), -1);
    bool numeratorGone = false;
    if (quotient && !X && (first == 1 || first == 3) && last <= first + 1) {
        // Deleting a part of a quotient deletes its pair; without a numerator the denominator
        // stands alone.
        numeratorGone = first == 1;
        last = first + 1;
        n = 2;
    } else if (pairs && (n - m) % 2 != 0) {
        // X brings no coefficient of its own, so a 1 is supplied. For the range 3 to 4 and a
        // single X, n is 2 and m is 1: slot 4 is kept for the 1, m becomes 2 and the length does
        // not change.
        if (X) {
            int origin = first;
            if (m % 2 == 1) coefficientSlot = origin + origin % 2;
            if (n % 2 == 1) ++n;
            if (m % 2 == 1) {
                ++m;
                if (first % 2 == 0) ++first;
            }
        } else if (n == 1) {
            // Deleting one half of a pair removes both halves when the other half is 1; otherwise
            // a 1 takes the deleted place. In 2*x, stored as x, 2, deleting the 2 leaves x, 1, and
            // deleting x leaves 1, 2, which the swap below turns into 2, 1.
            int partner = first % 2 == 1 ? first + 1 : first - 1;
            if (partner >= 1 && partner < len(P) && is_one(op(P, partner))) {
                first = std::min(first, partner);
                n = 2;
            } else {
                X = dag_one;
                m = 1;
            }
        } else {
            // An odd run of words: widen it to whole pairs.
            if (first % 2 == 0) --first;
            else ++n;
            n = std::min(n, len(P) - first);
        }
    }
    // Tested after the widening above, because the resizing and filling below rely on the final
    // range lying inside P.
    if (first < 1 || n < 1 || first + n > len(P)) {
        *message = kUnknown;
        return false;
    }
    // Resize.
    if (m < n) {
        if (n - m >= len(P)) P = dag_new(1, dag_type(P));
        else P = dag_remove_words(P, std::size_t(first), std::size_t(n - m));
    } else if (m > n) {
        // The new words open up behind slot `first`, and filling then starts at `first` itself.
        // Resizing returns the DAG to go on with, so P must be stored in its parent again
        // afterwards.
        P = dag_insert_words(P, std::size_t(first), std::size_t(m - n));
    }
    // The remaining pair is still b, -1; setting its exponent to 1 makes a/b without its numerator
    // b and not 1/b.
    if (numeratorGone && len(P) == 3) dag_set_op(P, 2, dag_one);
    bool collapsed = false;
    // A power left with one operand has lost its exponent, as edit_check refuses to delete the
    // base; the base then takes the place of the power. It is still shared with the old version,
    // so the steps below must not write into it once `collapsed` is set.
    if (is_type(P, DAG_POWER) && len(P) == 2) {
        P = const_cast<Dag>(op(P, 1));
        collapsed = true;
    }
    // Fill.
    if (!collapsed && X) {
        int at = first;
        // Steps over the slot kept for the supplied coefficient, so X cannot overwrite it.
        auto put = [&](const DagWord* w) {
            if (at == coefficientSlot) ++at;
            dag_set_op(P, std::size_t(at++), w);
        };
        if (coefficientSlot >= 0) dag_set_op(P, std::size_t(coefficientSlot), dag_one);
        if (merged) {
            for (int k = 1; k < len(X); ++k) put(dag_op(X, std::size_t(k)));
        } else {
            put(X);
        }
    }
    // In a sum a plain number stands in the term slot with coefficient 1. A pair 1, 5 is therefore
    // turned into 5, 1.
    if (!collapsed && is_type(P, DAG_SUM) && first % 2 == 1 && first + 1 < len(P) && is_one(op(P, first))) {
        DagWord t = P[first];
        P[first] = P[first + 1];
        P[first + 1] = t;
    }
    // Store the new parent.
    chain[std::size_t(depth)] = P;
    // Needed even when nothing changed in Q itself, since P may be a different block after
    // resizing or collapsing. At the root there is no Q, and the callers take the result from
    // chain[0].
    if (Q) dag_set_op(Q, std::size_t(i), P);
    // The new cursor.
    if (collapsed) {
        // The power is gone, so the cursor moves to the operand that now holds the base,
        // unselected.
        if (depth > 0) climb(1);
        c->first = first;
        c->last = last;
        c->selected = 0;
        return true;
    }
    // The new selection covers X without the supplied coefficient: with first = 3, m = 2 and the 1
    // in slot 4, last is 3.
    if (X) {
        c->first = first;
        c->last = first + m - 1 - (coefficientSlot >= 0 ? 1 : 0);
    } else {
        // After a deletion the cursor goes to the operand that moved into the gap, or to the last
        // one when the end was cut off. If P has no operands left it climbs to P itself in its
        // parent; at the root it becomes the empty range 0 to -1.
        int at = std::min(first, len(P) - 1);
        if (at <= 0 && depth > 0) {
            climb(1);
            at = first;
        }
        c->first = at > 0 ? at : 0;
        c->last = at > 0 ? at : -1;
        c->selected = 0;
    }
    return true;
}

}  // namespace

// ---- checks ---------------------------------------------------------------------------------------------

bool edit_cursor_fits(const DagWord* root, const NodeCursor* c) {
    // The edits and searches test this before using a cursor, since a cursor may have been made
    // for another version. The range 0 to -1 is valid and stands for the DAG at the end of the
    // path itself.
    if (!root || !c || !c->path) return false;
    const DagWord* p = int_stack_walk(c->path, root, 0);
    if (!p) return false;
    if (c->first == 0 && c->last == -1) return true;
    return c->first >= 1 && c->first <= c->last && c->last < len(p);
}

bool edit_whole_selected(const EditSelection* e) {
    const NodeCursor* c = e ? e->cursor() : nullptr;
    return c && e->expression && depth_of(c) == 0 && c->first == 1 && c->last == len(e->expression) - 1;
}

// Decides whether the selected range may be replaced by X, or deleted when X is null; null means
// allowed. It changes nothing, so edit_replace can refuse before it touches the target.
const char* edit_check(const EditSelection* e, const DagWord* X) {
    const NodeCursor* c = e ? e->cursor() : nullptr;
    if (!c || !edit_cursor_fits(e->expression, c)) return kUnknown;
    // P the parent of the range, R its parent (P at index b), S (R at a), T.
    const DagWord* chain[4] = {nullptr, nullptr, nullptr, nullptr};   // T, S, R, P
    int idx[4] = {0, 0, 0, 0};
    const DagWord* d = e->expression;
    chain[3] = d;
    // Slides a window of four DAGs down the path. For path {2, 1, 3} it ends with T the root, S at
    // its operand 2, R at operand 1 of S (a = 1) and P at operand 3 of R (b = 3). On shorter paths
    // the upper ones stay null, which the tests below read as no match.
    for (int k = 0; k < depth_of(c); ++k) {
        int i = path_at(c, k);
        for (int s = 0; s < 3; ++s) {
            chain[s] = chain[s + 1];
            idx[s] = idx[s + 1];
        }
        d = dag_op(d, std::size_t(i));
        chain[3] = d;
        idx[3] = i;
    }
    const DagWord *T = chain[0], *S = chain[1], *R = chain[2], *P = chain[3];
    int a = idx[2], b = idx[3];
    int f = c->first, l = c->last;
    bool del = X == nullptr;
    // At depth 0 an assignment is accepted, because there it is a statement of the root sequence.
    if (is_type(X, DAG_ASSIGN) && depth_of(c) > 0) return "assignments cannot occur inside expressions";
    switch (type_of(P)) {
    case DAG_INTNEG: case DAG_INTPOS: case DAG_FLOAT: case DAG_STRING: case DAG_NAME: case DAG_LOCAL:
    case DAG_PARAM: case DAG_LEXICAL: case DAG_HFARRAY:
        return "cannot substitute into an atom";
    case DAG_RATIONAL:
        if (del) return "cannot delete a piece of a fraction";
        if (!is_integer(X)) return "only integers can be substituted into a fraction";
        break;
    case DAG_TABLEREF:
        if (f == 1 && del) return "cannot delete the indexed expression";
        if (f == 1 && !(is_type(X, DAG_NAME) || is_type(X, DAG_LIST) || is_type(X, DAG_TABLEREF) || is_type(X, DAG_SET)))
            return "invalid expression for indexing";
        break;
    // Odd is the base, even the exponent. Deleting the exponent passes, because splice then puts
    // the base in place of the power.
    case DAG_POWER:
        if (del && f % 2 == 1) return "cannot delete base";
        if (!del && f % 2 == 1 && !algebraic(X)) return "only algebraic expressions can be substituted into a base";
        if (!del && f % 2 == 0 && !algebraic(X)) return "only algebraic expressions can be substituted into an exponent";
        break;
    case DAG_PROD:
        if (!del && !algebraic(X) && !is_type(X, DAG_LIST)) return "only algebraic expressions can be substituted into a product";
        break;
    case DAG_SERIES:
        if (f == 1 && del) return "cannot delete series variable";
        if (f == 1 && !(is_type(X, DAG_NAME) || is_type(X, DAG_TABLEREF))) return "invalid series variable";
        if (f > 1 && f == l && f % 2 == 1 && !del) {
            if (!is_integer(X)) return "only integer powers are allowed in a series";
            // The exponent is a machine integer: a value that does not fit is refused here.
            const char* tooLarge = nullptr;
            // Converts only to see whether it raises; the value is dropped and splice converts
            // again when it stores the exponent.
            guarded(&tooLarge, [&] {
                arith_to_int(X);
                return true;
            });
            if (tooLarge) return tooLarge;
        }
        // A term takes two words, coefficient and exponent, so an odd count would cut a term in
        // half.
        if (f > 1 && del && (l - f + 1) % 2 == 1) return "can only delete full terms in a series";
        break;
    case DAG_SUM:
        if (!del && !algebraic(X) && !is_type(X, DAG_LIST)) return "only algebraic expressions can be substituted into a sum";
        break;
    case DAG_FUNCTION:
        if (f == 1 && del) return "cannot delete the function name";
        if (f == 1 && !algebraic(X) && !is_type(X, DAG_PROC) && !is_type(X, DAG_LOCAL) && !is_type(X, DAG_PARAM))
            return "only algebraic expressions can be applied as functions";
        break;
    case DAG_EQUATION: case DAG_INEQUAT: case DAG_LESSEQ: case DAG_LESSTHAN:
        if (del) return "cannot delete sub-expression";
        break;
    case DAG_AND: case DAG_NOT: case DAG_OR:
        if (del) return "cannot delete a term";
        // Relies on the tag order again: sequences and the types numbered after them are refused.
        if (type_of(X) >= DAG_EXPSEQ) return "invalid substitution into a boolean expression";
        break;
    case DAG_RANGE:
        if (del) return "cannot delete an end point";
        if (!algebraic(X)) return "invalid substitution in a range";
        break;
    case DAG_ASSIGN:
        if (del) return f == 1 ? "cannot delete variable" : "cannot delete value";
        // The left side may be a name, a table reference, a sequence or a call, with the call
        // matrix(...) as the exception. The right side takes X without a further test.
        if (f == 1) {
            const char* cn = call_name(X);
            bool ok = is_type(X, DAG_NAME) || is_type(X, DAG_TABLEREF) || is_type(X, DAG_EXPSEQ) ||
                      (is_type(X, DAG_FUNCTION) && !(cn && std::strcmp(cn, "matrix") == 0));
            if (!ok) return "invalid assignment";
        }
        break;
    default:
        break;
    }
    // Arguments of calls.
    const char* F = nullptr;
    bool argumentSequence = false, equationSide = false;
    // P is an argument sequence when it sits in slot 2 of a call with a plain name.
    if (is_type(P, DAG_EXPSEQ) && b == 2 && call_name(R)) {
        F = call_name(R);
        argumentSequence = true;
        if (std::strcmp(F, "$") == 0) {
            if (del) return "cannot delete sub-expression";
            if (f == 2 && !(is_integer(X) || is_type(X, DAG_NAME) || is_type(X, DAG_TABLEREF)))
                return "invalid substitution - integer or name required";
            const char* tn = call_name(T);
            // In diff(f, x$2) the x is the variable: P holds the arguments of `$`, R is the `$`
            // call in place a = 2 of the sequence S, and T is the diff call. From the second
            // argument on, only a name or table reference may replace it.
            if (f == 1 && a > 1 && is_type(S, DAG_EXPSEQ) && tn && (std::strcmp(tn, "Diff") == 0 || std::strcmp(tn, "diff") == 0) &&
                !(is_type(X, DAG_NAME) || is_type(X, DAG_TABLEREF)))
                return "invalid substitution - name required";
            return nullptr;
        }
    }
    // Catches the left side of an equation among the later arguments, such as the x in int(f, x =
    // 0..1). Here P is the equation at place b of the sequence R, and S is the call.
    if (!F && is_type(P, DAG_EQUATION) && f == 1 && is_type(R, DAG_EXPSEQ) && a == 2 && call_name(S) && b > 1) {
        F = call_name(S);
        equationSide = true;
    }
    if (F && is_special(F)) {
        if (del) return "cannot delete sub-expression";
        // The first argument of these functions may become another expression; the later ones, and
        // the left side of an equation among them, must stay a name or table reference.
        if (((argumentSequence && f > 1) || equationSide) && !(is_type(X, DAG_NAME) || is_type(X, DAG_TABLEREF)))
            return "invalid substitution - name required";
    }
    return nullptr;
}

const char* insert_check(const IntStack* path, const DagWord* root) {
    // The last number of the path is the place of the insertion, and `level` is the DAG holding
    // that place. Only sequences, sums, products and statement sequences can take one more
    // operand.
    const DagWord* level = int_stack_walk(path, root, 1);
    if (!level) return "illegal object for insertion";
    if (is_type(level, DAG_EXPSEQ)) {
        const DagWord* above = path && path->count >= 2 ? int_stack_walk(path, root, 2) : nullptr;
        const char* name = call_name(above);
        // The number before the last is 2 exactly when the sequence is the argument slot of the
        // call, so a special function cannot grow extra arguments.
        if (name && int_stack_get(path, path->count - 2) == 2 && is_special(name))
            return "cannot add to special function arguments";
        return nullptr;
    }
    if (is_type(level, DAG_SUM) || is_type(level, DAG_PROD) || is_type(level, DAG_STATSEQ)) return nullptr;
    return "illegal object for insertion";
}

// ---- edits ------------------------------------------------------------------------------------------------

bool edit_replace(const EditSelection* source, EditSelection* target, const DagWord* X, const char** message) {
    // The source is only read. The dummy lets the code below write a message even when the caller
    // passed none.
    const char* dummy = nullptr;
    if (!message) message = &dummy;
    *message = nullptr;
    const NodeCursor* c = source ? source->cursor() : nullptr;
    if (!c || !source->holder || !edit_cursor_fits(source->expression, c)) {
        *message = kUnknown;
        return false;
    }
    // Refused before the area is pushed or the target is touched, so the caller's target keeps its
    // old state.
    if (const char* refused = edit_check(source, X)) {
        *message = refused;
        return false;
    }
    return guarded(message, [&] {
        // New DAGs must be made in the holder's own area to live as long as the history that
        // refers to them. The push is undone on each way out of the body, a raise included.
        StoragePush push(&source->holder->area);
        target->holder = source->holder;
        // The whole content is replaced without a splice, because the root has to stay a sequence:
        // an X that is one becomes the root itself, and another X is wrapped.
        if (edit_whole_selected(source)) {
            if (!X) {
                *message = "cannot delete entire expression";
                target->holder = nullptr;
                target->setExpression(nullptr);
                return false;
            }
            Dag root = is_type(X, DAG_EXPSEQ) ? const_cast<Dag>(X) : dag_new1(DAG_EXPSEQ, X);
            target->setExpression(root);
            NodeCursor* nc = target->cursor();
            nc->selected = 1;
            nc->first = 1;
            nc->last = len(root) - 1;
            return true;
        }
        std::vector<Dag> chain = copy_spine(source->expression, c);
        // splice moves the cursor along with the edit, so it works on a copy. A refused splice
        // frees that copy here; otherwise the target takes it over.
        NodeCursor* nc = node_cursor_copy(c);
        if (!splice(chain, nc, X, true, message)) {
            node_cursor_free(nc);
            return false;
        }
        target->expression = chain[0];
        target->setCursor(nc);
        return true;
    });
}

bool edit_insert(const EditSelection* source, EditSelection* target, const DagWord* X, const char** message) {
    const char* dummy = nullptr;
    if (!message) message = &dummy;
    *message = nullptr;
    const NodeCursor* c = source ? source->cursor() : nullptr;
    if (!X || !c || !source->holder || !edit_cursor_fits(source->expression, c) || c->last < 1) {
        *message = kUnknown;
        return false;
    }
    // Puts the end of the selection on the path, so that insert_check can judge it, and climbs
    // until a level accepts. With the cursor in an exponent at {1, 3}, place 2, the power refuses
    // {1, 3, 2}, and the sum around it accepts {1, 3}, so X goes in behind that term. If no level
    // accepts, the message is that of the outermost one tried.
    NodeCursor* found = node_cursor_copy(c);
    int_stack_push(found->path, c->last);
    const char* last = nullptr;
    for (;;) {
        const char* refused = insert_check(found->path, source->expression);
        if (!refused) break;
        last = refused;
        int_stack_pop(found->path);
        if (found->path->count == 0) {
            node_cursor_free(found);
            *message = last;
            return false;
        }
    }
    // Takes back the push: the path ends at the DAG that accepted, and found->last is the operand
    // behind which X goes.
    node_cursor_pop(found);
    bool ok = guarded(message, [&] {
        StoragePush push(&source->holder->area);
        std::vector<Dag> chain = copy_spine(source->expression, found);
        int depth = depth_of(found);
        Dag P = chain[std::size_t(depth)];
        int k = found->last;
        bool merged = dag_type(X) == dag_type(P);
        int count = merged ? len(X) - 1 : 1;
        int d = k;
        bool pairs = is_type(P, DAG_SUM) || is_type(P, DAG_PROD);
        int extra = 0;
        // The new words must not part a term from its coefficient. In a*b with k = 1, d becomes 2;
        // a single X gets an extra 1, so m = 2, X lands in slot 3 and its exponent 1 in slot 4.
        if (pairs) {
            if (k % 2 == 1) d = k + 1;
            if (count % 2 == 1) extra = 1;
        }
        int m = count + extra;
        if (d >= len(P)) d = len(P) - 1;
        P = dag_insert_words(P, std::size_t(d), std::size_t(m));
        int at = d + 1;
        if (merged) {
            for (int j = 1; j < len(X); ++j) dag_set_op(P, std::size_t(at++), dag_op(X, std::size_t(j)));
        } else {
            dag_set_op(P, std::size_t(at++), X);
        }
        if (extra) dag_set_op(P, std::size_t(at), dag_one);
        // The same rule as in splice: a number in a sum stands in the term slot.
        if (is_type(P, DAG_SUM) && d % 2 == 0 && d + 2 < len(P) && is_one(op(P, d + 1))) {
            DagWord t = P[d + 1];
            P[d + 1] = P[d + 2];
            P[d + 2] = t;
        }
        chain[std::size_t(depth)] = P;
        if (depth > 0) dag_set_op(chain[std::size_t(depth - 1)], std::size_t(path_at(found, depth - 1)), P);
        target->holder = source->holder;
        target->expression = chain[0];
        found->first = d + 1;
        // Leaves the supplied 1 out of the selection: with d = 2, m = 2 and extra = 1, both ends
        // are 3.
        found->last = d + m - extra;
        found->selected = 1;
        target->setCursor(found);
        // The target owns the cursor now. Clearing the pointer keeps the call after the guarded
        // body from freeing it; after a failure or a raise that call does free it.
        found = nullptr;
        return true;
    });
    node_cursor_free(found);
    return ok;
}

// A single operand is returned as it is, still shared with the expression; a longer range becomes
// a new slice in the holder's area. Null means there is nothing to give: a cursor that does not
// fit, a machine integer, or a slice that could not be made.
const DagWord* edit_selected_expression(const EditSelection* e) {
    const NodeCursor* c = e ? e->cursor() : nullptr;
    if (!c || !edit_cursor_fits(e->expression, c)) return nullptr;
    const DagWord* P = int_stack_walk(c->path, e->expression, 0);
    if (c->first == 0 && c->last == -1) return P;
    int f = c->first, l = c->last;
    if (f == l) return immediate_slot(P, f) ? nullptr : op(P, f);
    if (is_type(P, DAG_SUM) || is_type(P, DAG_PROD)) {
        // Widens the range to whole pairs, so 2 to 3 becomes 1 to 4. A single pair with
        // coefficient 1 then counts as its bare term, with no slice made.
        if (f % 2 == 0) --f;
        if (l % 2 == 1 && l + 1 < len(P)) ++l;
        if (l - f == 1) {
            if (is_one(op(P, f))) return op(P, l);
            if (is_one(op(P, l))) return op(P, f);
        }
    }
    if (!e->holder) return nullptr;
    const DagWord* out = nullptr;
    guarded(nullptr, [&] {
        StoragePush push(&e->holder->area);
        out = dag_slice(const_cast<Dag>(P), std::size_t(f), std::size_t(l - f + 1));
        return true;
    });
    return out;
}

bool edit_selection_is_name(const EditSelection* e, const char* text) {
    const NodeCursor* c = e ? e->cursor() : nullptr;
    if (!c || !c->selected || !edit_cursor_fits(e->expression, c)) return false;
    const DagWord* P = int_stack_walk(c->path, e->expression, 0);
    int span = c->last - c->first + 1;
    // A name in a sum or product may be selected together with its coefficient, hence two words
    // there. A pair whose coefficient is not 1 comes back as a slice and fails the name test
    // below.
    if ((is_type(P, DAG_SUM) || is_type(P, DAG_PROD)) ? span > 2 : span > 1) return false;
    const DagWord* x = edit_selected_expression(e);
    if (!is_type(x, DAG_NAME)) return false;
    if (text) return std::strcmp(dag_text(x), text) == 0;
    return is_name(x, "%?") || is_name(x, "%??");
}

bool edit_selection_is_placeholder(const EditSelection* e) { return edit_selection_is_name(e, nullptr); }

// Gives -1 when a comes before b, 1 when after, 0 when equal and -2 when two ranges of the same
// DAG overlap without being equal.
int cursor_compare(const NodeCursor* a, const NodeCursor* b, bool* inside) {
    if (inside) *inside = false;
    int da = depth_of(a), db = depth_of(b);
    int common = std::min(da, db);
    for (int k = 0; k < common; ++k) {
        int x = path_at(a, k), y = path_at(b, k);
        if (x != y) return x < y ? -1 : 1;
    }
    if (da == db) {
        if (a->first == b->first && a->last == b->last) return 0;
        if (a->last < b->first) return -1;
        if (a->first > b->last) return 1;
        return -2;
    }
    if (da > db) {
        // a lies deeper, and j is the operand of b's DAG it lies in. With a at path {1, 3} and b
        // at path {1} with range 2 to 4, j is 3: a is inside b and counts as after it. The branch
        // for a deeper b mirrors this.
        int j = path_at(a, db);
        if (j >= b->first) {
            if (inside && j <= b->last) *inside = true;
            return 1;
        }
        return -1;
    }
    int j = path_at(b, da);
    if (j < a->first) return 1;
    if (j > a->last) return -1;
    if (inside) *inside = true;
    return -1;
}

// ---- name search ---------------------------------------------------------------------------------------------

namespace {

// Types whose words hold no names to search, together with tags outside 1 to 45, which have no
// known layout to walk.
bool not_entered(const DagWord* d) {
    unsigned t = type_of(d);
    if (t < 1 || t > 45) return true;
    switch (t) {
    case DAG_INTNEG: case DAG_INTPOS: case DAG_STRING: case DAG_LOCAL: case DAG_PARAM: case DAG_LEXICAL:
    case DAG_HFARRAY: case DAG_STOP: case DAG_GARBAGE: case DAG_FOREIGN: case DAG_CONTROL: case DAG_PROMPT:
        return true;
    default:
        return false;
    }
}

// Descent from operand i of parent (at path): a hit leaves path/index in `hit`.
bool descend(const DagWord* parent, int i, IntStack* path, const char* name, bool backward, NodeCursor* hit,
             int depth) {
    const DagWord* d = op(parent, i);
    if (!d || depth > 4 * TYPESET_MAX_DEPTH) return false;
    if (is_name(d, name)) {
        // Copies the path, since the working one is popped again as the recursion returns.
        int_stack_clear(hit->path);
        for (int k = 0; k < path->count; ++k) int_stack_push(hit->path, path->items[k]);
        hit->first = hit->last = i;
        return true;
    }
    if (dag_type(d) == DAG_NAME || not_entered(d)) return false;
    int_stack_push(path, i);
    int n = len(d);
    bool found = false;
    // Operands are tried in reading order, or reversed for a backward search, so the first hit is
    // the nearest one in that direction.
    for (int k = backward ? n - 1 : 1; !found && k >= 1 && k < n; k += backward ? -1 : 1) {
        if (immediate_slot(d, k)) continue;
        found = descend(d, k, path, name, backward, hit, depth + 1);
    }
    int_stack_pop(path);
    return found;
}

// The next (previous) hit from a cursor; without a range, a descent from the root.
bool search_from(const DagWord* root, const NodeCursor* from, const char* name, bool backward, NodeCursor* hit) {
    IntStack* path = int_stack_new();
    bool found = false;
    if (!from || from->first == 0 || from->last <= 0) {
        int n = len(root);
        for (int k = backward ? n - 1 : 1; !found && k >= 1 && k < n; k += backward ? -1 : 1)
            found = descend(root, k, path, name, backward, hit, 0);
    } else {
        // Everything needed from `from` is read before a hit is written, so the caller may pass
        // the same cursor for both, as edit_replace_name does.
        for (int k = 0; k < from->path->count; ++k) int_stack_push(path, from->path->items[k]);
        int start = backward ? from->first : from->last;
        bool passOver = true;
        for (;;) {
            const DagWord* P = int_stack_walk(path, root, 0);
            int n = len(P);
            for (int k = start; !found && k >= 1 && k < n; k += backward ? -1 : 1) {
                // Applies only to the starting operand. Forward, a name already found is passed
                // over, or it would be found again without end, while another expression is
                // searched inside.
                if (passOver && k == start) {
                    passOver = false;
                    if (is_name(op(P, k), name) || immediate_slot(P, k)) continue;
                    if (backward) continue;   // the selection itself is not searched backward
                }
                if (immediate_slot(P, k)) continue;
                found = descend(P, k, path, name, backward, hit, 0);
            }
            if (found || path->count == 0) break;
            // This level is used up, so the search goes on beside the DAG it came from. From path
            // {1, 3} it continues with operand 4 of the DAG at {1}, then with operand 2 of the
            // root; backward it takes 2 and 0, the latter ending the search.
            int from_index = path->items[path->count - 1];
            int_stack_pop(path);
            start = backward ? from_index - 1 : from_index + 1;
            passOver = false;
        }
    }
    int_stack_free(path);
    return found;
}

}  // namespace

// Moves only the cursor: the target shares the source's expression and no DAG is made. The search
// does not wrap around, and without a hit the target stays untouched.
bool edit_find_name(const EditSelection* e, EditSelection* target, const char* name, bool backward) {
    if (!e || !e->expression || !name) return false;
    const NodeCursor* c = e->cursor();
    if (c && !edit_cursor_fits(e->expression, c)) return false;
    NodeCursor* hit = node_cursor_new();
    if (!search_from(e->expression, c, name, backward, hit)) {
        node_cursor_free(hit);
        return false;
    }
    hit->selected = 1;
    target->holder = e->holder;
    target->expression = e->expression;
    target->setCursor(hit);
    return true;
}

bool edit_replace_name(const EditSelection* source, EditSelection* target, const char* name,
                       const DagWord* X, const char** message) {
    const char* dummy = nullptr;
    if (!message) message = &dummy;
    *message = nullptr;
    if (!source || !source->holder || !source->expression || !name) {
        *message = kUnknown;
        return false;
    }
    // Every hit of the original expression, in order; they are replaced from the last back, so
    // that a replacement that changes a DAG's length never moves a hit still to come.
    std::vector<NodeCursor*> hits;
    NodeCursor* probe = node_cursor_new();
    // Each hit is the starting point for the next search, which passes over it.
    while (search_from(source->expression, probe, name, false, probe)) {
        hits.push_back(node_cursor_copy(probe));
        if (hits.size() > 100000) break;
    }
    node_cursor_free(probe);
    // For "%c" and "%s" the coefficient stays out of the replacement: in x - %c the -1 is kept,
    // and putting y there gives x - y.
    bool coefficientRule = std::strcmp(name, "%c") != 0 && std::strcmp(name, "%s") != 0;
    bool ok = guarded(message, [&] {
        StoragePush push(&source->holder->area);
        // All replacements build on this working version. If one is refused or raises, the target
        // has not been touched yet.
        EditSelection work(dag_copy(source->expression), source->holder);
        for (std::size_t h = hits.size(); h-- > 0;) {
            // The check reads the cursor of `work`, so it gets a copy; the hit itself is needed
            // again for splice and is freed at the end.
            work.setCursor(node_cursor_copy(hits[h]));
            if (const char* refused = edit_check(&work, X)) {
                *message = refused;
                return false;
            }
            std::vector<Dag> chain = copy_spine(work.expression, work.cursor());
            NodeCursor* nc = node_cursor_copy(hits[h]);
            bool spliced = splice(chain, nc, X, coefficientRule, message);
            node_cursor_free(nc);
            if (!spliced) return false;
            work.expression = chain[0];
        }
        target->holder = source->holder;
        // Shows the result without a selection, since the cursors that splice computed for the
        // single hits were dropped.
        target->setExpression(work.expression);
        return true;
    });
    // Stands outside the guarded body, so the cursors are freed after a raise as well.
    for (NodeCursor* h : hits) node_cursor_free(h);
    return ok;
}

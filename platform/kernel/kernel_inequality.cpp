// Inequalities in one unknown: see kernel_inequality.h.

#include "kernel_inequality.h"

#include <algorithm>

#include "kernel_analysis.h"
#include "tovu/dag.h"

using namespace GiNaC;

namespace {

// A zero of the numerator or the denominator, exact where solve finds it so, else a float.
struct CutPoint {
    ex at;
    numeric value;       // its value, to order the points and place the samples
    bool zeroOfNumerator = false;
    bool zeroOfDenominator = false;
};

// The real zeros of p, with their values.
std::vector<std::pair<ex, numeric>> realZeros(KInterpreter& k, const ex& p, const symbol& x) {
    std::vector<std::pair<ex, numeric>> out;
    if (!p.has(x)) return out;
    KValue found = (*kernel_find_builtin("solve"))(k, {KValue(p), KValue(ex(x))});
    const KSeq roots = found.kind == KValue::Seq ? found.items() : KSeq{found};
    bool exact = true;
    for (const KValue& r : roots) {
        if (r.kind != KValue::Expr || r.ex().has(x)) {
            exact = false;
            break;
        }
        const ex v = kernel_evalf(k, r.ex(), k.digits() + 10);
        if (!is_a<numeric>(v)) {
            exact = false;
            break;
        }
        const numeric n = ex_to<numeric>(v);
        // A root whose imaginary part is left by rounding alone is real.
        if (n.is_real()) out.push_back({r.ex(), n});
        else if (abs(n.imag()) < pow(numeric(10), -k.digits()) * (1 + abs(n.real())))
            out.push_back({r.ex().real_part(), n.real()});
    }
    if (exact) return out;
    // Zeros solve leaves as RootOf: their floats.
    out.clear();
    for (const numeric& r : kernel_real_roots(k, p, x)) out.push_back({r, r});
    return out;
}

bool holds(KInterpreter& k, const ex& f, const symbol& x, const numeric& at, bool orEqual) {
    const ex v = kernel_evalf(k, f.subs(x == at), k.digits() + 10);
    if (!is_a<numeric>(v) || !ex_to<numeric>(v).is_real()) throw KError("cannot decide the sign of the expression");
    const numeric& n = ex_to<numeric>(v);
    return n.is_negative() || (orEqual && n.is_zero());
}

KValue setOf(KSeq items) {
    std::stable_sort(items.begin(), items.end(),
                     [](const KValue& a, const KValue& b) { return kernel_value_text(a) < kernel_value_text(b); });
    return KValue::make(KValue::Set, std::move(items));
}

// The calls abs(u) in f whose u holds x, each once.
exvector absCalls(const ex& f, const symbol& x) {
    exvector out;
    for (const_preorder_iterator i = f.preorder_begin(); i != f.preorder_end(); ++i)
        if (is_ex_the_function(*i, abs) && i->op(0).has(x) &&
            std::none_of(out.begin(), out.end(), [&](const ex& a) { return a.is_equal(*i); }))
            out.push_back(*i);
    return out;
}

}  // namespace

KValue kernel_solve_inequality(KInterpreter& k, const KValue& inequality, const symbol& x) {
    const bool orEqual = inequality.rel == DAG_LESSEQ;
    const ex f = normal(k.toEx(inequality.items()[0], "inequality") - k.toEx(inequality.items()[1], "inequality"));
    const ex num = f.numer().expand(), den = f.denom().expand();
    const lst vars{x};
    auto numericIn = [&](const ex& p) {
        if (!p.is_polynomial(x)) return false;
        for (int d = p.ldegree(x); d <= p.degree(x); ++d)
            if (!is_a<numeric>(p.coeff(x, d).evalf())) return false;
        return true;
    };
    // With abs(u) in it, f is rational on each piece of the line where the signs of the u's
    // stay: its sign changes only at the zeros of the u's and of the rational functions each
    // choice of signs makes, and those are the cut points.  A cut point is then in the answer
    // when f there is negative (or zero, for <=), as a point where f is defined.
    const exvector abses = absCalls(f, x);
    std::vector<ex> pieces;   // the rational functions whose zeros cut the line
    if (!abses.empty()) {
        if (abses.size() > 4) throw KError("cannot solve this inequality: too many abs");
        for (unsigned signs = 0; signs < (1u << abses.size()); ++signs) {
            exmap m;
            for (std::size_t i = 0; i < abses.size(); ++i)
                m[abses[i]] = (signs >> i & 1) ? -abses[i].op(0) : abses[i].op(0);
            pieces.push_back(normal(f.subs(m, subs_options::no_pattern)));
        }
        for (const ex& a : abses) pieces.push_back(normal(a.op(0)));
        for (const ex& piece : pieces)
            if (!numericIn(piece.numer().expand()) || !numericIn(piece.denom().expand()))
                throw KError("cannot solve this inequality: both sides must be rational in " + x.get_name() +
                             " with numeric coefficients");
    } else if (!numericIn(num) || !numericIn(den)) {
        throw KError("cannot solve this inequality: both sides must be rational in " + x.get_name() +
                     " with numeric coefficients");
    }
    // The cut points in order, each once.
    std::vector<CutPoint> cuts;
    auto add = [&](const ex& p, bool numerator) {
        for (const auto& [at, value] : realZeros(k, p, x)) {
            const auto& v = value;   // a structured binding cannot be captured (C++20 as clang reads it)
            auto same = std::find_if(cuts.begin(), cuts.end(), [&](const CutPoint& c) {
                return abs(c.value - v) <= pow(numeric(10), -k.digits()) * (1 + abs(v));
            });
            if (same == cuts.end()) same = cuts.insert(cuts.end(), CutPoint{at, value});
            (numerator ? same->zeroOfNumerator : same->zeroOfDenominator) = true;
        }
    };
    if (abses.empty()) {
        add(num, true);
        add(den, false);
    } else {
        for (const ex& piece : pieces) {
            add(piece.numer().expand(), false);
            add(piece.denom().expand(), false);
        }
        // What each point is: where f is 0, and where it is not defined (a zero of its
        // denominator, in which abs stays as a value).
        for (CutPoint& c : cuts) {
            const ex d = kernel_evalf(k, den.subs(x == c.at), k.digits() + 10);
            const ex v = kernel_evalf(k, num.subs(x == c.at), k.digits() + 10);
            const numeric tiny = GiNaC::pow(numeric(10), numeric(-(k.digits() + 5)));
            c.zeroOfDenominator = is_a<numeric>(d) && abs(ex_to<numeric>(d)) < tiny;
            c.zeroOfNumerator = is_a<numeric>(v) && abs(ex_to<numeric>(v)) < tiny;
        }
    }
    std::sort(cuts.begin(), cuts.end(), [](const CutPoint& a, const CutPoint& b) { return a.value < b.value; });
    // Pieces in order: interval 0, point 0, interval 1, ..., point n-1, interval n.
    const std::size_t n = cuts.size();
    std::vector<bool> in(2 * n + 1);
    for (std::size_t i = 0; i <= n; ++i) {
        numeric sample = n == 0 ? numeric(0)
                         : i == 0 ? cuts[0].value - 1
                         : i == n ? cuts[n - 1].value + 1
                                  : (cuts[i - 1].value + cuts[i].value) / 2;
        in[2 * i] = holds(k, f, x, sample, orEqual);
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (abses.empty() || cuts[i].zeroOfDenominator || cuts[i].zeroOfNumerator)
            in[2 * i + 1] = orEqual && cuts[i].zeroOfNumerator && !cuts[i].zeroOfDenominator;
        else   // a point where a piece changes but f is neither 0 nor undefined
            in[2 * i + 1] = holds(k, f, x, cuts[i].value, orEqual);
    }
    // Runs of pieces where the inequality holds.
    const KValue xv{ex(x)};
    KSeq answers;
    for (std::size_t s = 0; s < in.size();) {
        if (!in[s]) {
            ++s;
            continue;
        }
        std::size_t e = s;
        while (e + 1 < in.size() && in[e + 1]) ++e;
        KSeq relations;
        if (s == e && s % 2 == 1) {
            answers.push_back(setOf({KValue::relation(DAG_EQUATION, xv, KValue(cuts[s / 2].at))}));
            s = e + 1;
            continue;
        }
        // The left end: none for interval 0; a point outside the run bounds strictly, a point
        // in it (the run starts there) bounds with <=.  The right end likewise.
        if (s > 0) {
            const bool closed = s % 2 == 1;
            const CutPoint& c = cuts[closed ? s / 2 : s / 2 - 1];
            relations.push_back(KValue::relation(closed ? DAG_LESSEQ : DAG_LESSTHAN, KValue(c.at), xv));
        }
        if (e < in.size() - 1) {
            const bool closed = e % 2 == 1;
            const CutPoint& c = cuts[e / 2];
            relations.push_back(KValue::relation(closed ? DAG_LESSEQ : DAG_LESSTHAN, xv, KValue(c.at)));
        }
        if (relations.empty()) return xv;   // every real x
        answers.push_back(setOf(std::move(relations)));
        s = e + 1;
    }
    return KValue::seq(std::move(answers));
}

// Built-in procedures of the kernel.  Each takes the evaluated argument sequence (lazy ones the
// unevaluated argument node) and returns a value or raises KError with a message that the
// interpreter prefixes with "(in name)".  The mathematics is GiNaC's; what GiNaC cannot do is
// returned unevaluated (int, limit) or done numerically (solve of higher-degree polynomials).

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include <cln/real.h>

#include "KInterpreter.h"
#include "kernel_analysis.h"
#include "kernel_child.h"
#include "kernel_diff.h"
#include "kernel_dsolve.h"
#include "kernel_recurrence.h"
#include "kernel_inequality.h"
#include "kernel_solve_reduce.h"
#include "kernel_factor.h"
#include "kernel_integrate.h"
#include "kernel_linalg.h"
#include "kernel_normal.h"
#include "kernel_matrix.h"
#include "kernel_memory.h"
#include "kernel_series.h"

using namespace GiNaC;

namespace {

using Args = KSeq;

ex exOf(KInterpreter& k, const KValue& v) { return k.toEx(v, "argument"); }

// The truth of a relation, and of and, or and not over relations: true or false where it can be
// decided, else the value itself (with what could be decided of its parts).
KValue evalb(KInterpreter& k, const KValue& v) {
    auto known = [](const KValue& x, bool* truth) {
        std::string t;
        if (x.kind != KValue::Expr || !kernel_is_name(x.ex(), &t) || (t != "true" && t != "false")) return false;
        *truth = t == "true";
        return true;
    };
    switch (v.kind) {
    case KValue::Rel: {
        const KValue &l = v.items()[0], &r = v.items()[1];
        if (v.rel == DAG_EQUATION || v.rel == DAG_INEQUAT) {
            bool eq = l.kind == KValue::Expr && r.kind == KValue::Expr ? (l.ex() - r.ex()).is_zero()
                                                                       : kernel_value_equal(l, r);
            return kernel_bool(v.rel == DAG_EQUATION ? eq : !eq);
        }
        ex d = (exOf(k, r) - exOf(k, l)).evalf();
        if (!is_a<numeric>(d) || !ex_to<numeric>(d).is_real()) return v;
        numeric n = ex_to<numeric>(d);
        return kernel_bool(v.rel == DAG_LESSTHAN ? n.is_positive() : !n.is_negative());
    }
    case KValue::And:
    case KValue::Or: {
        const bool isAnd = v.kind == KValue::And;
        KValue p = evalb(k, v.items()[0]), q = evalb(k, v.items()[1]);
        bool tp = false, tq = false;
        const bool kp = known(p, &tp), kq = known(q, &tq);
        // false and anything is false, true or anything is true; true and q is q, false or q is q.
        if ((kp && tp != isAnd) || (kq && tq != isAnd)) return kernel_bool(!isAnd);
        if (kp) return q;
        if (kq) return p;
        return KValue::make(v.kind, {std::move(p), std::move(q)});
    }
    case KValue::Not: {
        KValue p = evalb(k, v.items()[0]);
        bool tp = false;
        if (known(p, &tp)) return kernel_bool(!tp);
        return KValue::make(KValue::Not, {std::move(p)});
    }
    default: return v;
    }
}

symbol symOf(const KValue& v, const char* what) {
    if (v.kind == KValue::Expr && is_a<symbol>(v.ex())) return ex_to<symbol>(v.ex());
    throw KError(std::string("invalid ") + what + ": " + kernel_value_text(v));
}

numeric intOf(const KValue& v) {
    if (v.kind == KValue::Expr && is_a<numeric>(v.ex()) && ex_to<numeric>(v.ex()).is_integer())
        return ex_to<numeric>(v.ex());
    throw KError("integer expected, got " + kernel_value_text(v));
}

// a^n mod m (m > 0) by squaring, every step reduced; a negative n takes the inverse of a
// modulo m, an error when there is none.
numeric modularPower(numeric a, numeric n, const numeric& m) {
    a = mod(a, m);
    if (n.is_negative()) {
        if (gcd(a, m) != 1) throw KError("the base has no inverse modulo " + kernel_value_text(KValue(m)));
        // The inverse by the extended Euclid algorithm.
        numeric r0 = a, r1 = m, s0 = 1, s1 = 0;
        while (!r1.is_zero()) {
            const numeric q = iquo(r0, r1);
            numeric r2 = r0 - q * r1, s2 = s0 - q * s1;
            r0 = r1; r1 = r2; s0 = s1; s1 = s2;
        }
        a = mod(s0, m);
        n = -n;
    }
    numeric r = mod(numeric(1), m);
    while (!n.is_zero()) {
        if (n.is_odd()) r = mod(r * a, m);
        a = mod(a * a, m);
        n = iquo(n, numeric(2));
    }
    return r;
}

// What expanding x makes, bounded without expanding: its terms, the bits of its largest numeric
// coefficient, and the work of the parts expanded on their own (exponents, function arguments),
// in terms weighed by their coefficients' size.  A power of a sum to a positive integer n has at
// most C(terms + n - 1, n) terms, each coefficient at most terms^n times the sum's largest to the
// n-th; products multiply terms and add bits, sums add terms and keep the larger bits.  A bound of
// terms beyond what any memory holds raises "object too large".
constexpr double kMaxExpansionTerms = 1e7;

struct ExpansionSize {
    double terms = 1;
    double bits = 0;
    double inner = 0;
    // The work of the whole expansion: a coefficient of many words costs in proportion to them.
    double work() const { return terms * (1 + bits / 64) + inner; }
};

double numeric_bits(const numeric& n) {
    if (n.is_rational()) return double(n.numer().int_length()) + double(n.denom().int_length());
    return 64;
}

ExpansionSize expansion_size(const ex& x) {
    ExpansionSize size;
    if (is_a<add>(x)) {
        size.terms = 0;
        for (std::size_t i = 0; i < x.nops(); ++i) {
            const ExpansionSize part = expansion_size(x.op(i));
            size.terms += part.terms;
            size.bits = std::max(size.bits, part.bits);
            size.inner += part.inner;
        }
    } else if (is_a<mul>(x)) {
        for (std::size_t i = 0; i < x.nops(); ++i) {
            const ExpansionSize part = expansion_size(x.op(i));
            size.terms *= part.terms;
            size.bits += part.bits;
            size.inner += part.inner;
        }
    } else if (is_a<power>(x)) {
        const ExpansionSize base = expansion_size(x.op(0));
        const ex& e = x.op(1);
        size = base;
        size.inner += expansion_size(e).work();
        if (base.terms > 1 && is_a<numeric>(e) && ex_to<numeric>(e).is_pos_integer()) {
            // log C(base + n - 1, n) through lgamma, so that huge exponents do not overflow.
            const double n = ex_to<numeric>(e).to_double();
            const double logTerms = std::lgamma(base.terms + n) - std::lgamma(n + 1) - std::lgamma(base.terms);
            if (logTerms > std::log(kMaxExpansionTerms)) throw KError("object too large");
            size.terms = std::exp(logTerms);
            size.bits = n * (std::log2(base.terms) + base.bits);
        }
    } else if (is_a<numeric>(x)) {
        size.bits = numeric_bits(ex_to<numeric>(x));
    } else {
        for (std::size_t i = 0; i < x.nops(); ++i) size.inner += expansion_size(x.op(i)).work();
    }
    if (size.terms > kMaxExpansionTerms) throw KError("object too large");
    return size;
}

// Applies f to every expression inside lists, sets, sequences and relations.
KValue mapEx(const KValue& v, const std::function<ex(const ex&)>& f) {
    switch (v.kind) {
    case KValue::Expr: {
        KValue r(f(v.ex()));
        r.digits = v.digits;
        return r;
    }
    case KValue::Seq: case KValue::List: case KValue::Set: case KValue::Rel: case KValue::Range:
    case KValue::And: case KValue::Or: case KValue::Not: {
        KValue r = v;
        for (auto& i : r.items()) i = mapEx(i, f);
        return r;
    }
    default: return v;
    }
}

// Each item's index beside its text, or beside a part of its text that orders the items as
// their texts do.
using TextKeys = std::vector<std::pair<std::string, std::size_t>>;

// The set of `items` (no two equal) in the order of their keys.
KValue setInKeyOrder(KSeq items, TextKeys keys) {
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    KSeq sorted;
    sorted.reserve(items.size());
    for (const auto& key : keys) sorted.push_back(std::move(items[key.second]));
    return KValue::make(KValue::Set, std::move(sorted));
}

KValue makeSet(const KSeq& items) {
    KSeq unique;
    for (const auto& i : items) {
        bool seen = false;
        for (const auto& u : unique) seen = seen || kernel_value_equal(u, i);
        if (!seen) unique.push_back(i);
    }
    // Each element's text is written once, not at every comparison of the sort.
    TextKeys keys;
    keys.reserve(unique.size());
    for (std::size_t i = 0; i < unique.size(); ++i) keys.emplace_back(kernel_value_text(unique[i]), i);
    return setInKeyOrder(std::move(unique), std::move(keys));
}

bool isEquation(const KValue& v) { return v.kind == KValue::Rel && v.rel == DAG_EQUATION; }

// makeSet of equations name = value, one for each of distinct names, without writing the
// values' texts: the set's order compares the texts "name = value", and where no "name = "
// begins another (a name that begins another is followed by " = " in one text and not in the
// other), they differ within it, so that it alone orders them.  Other equations go to makeSet.
KValue equationSet(KSeq equations) {
    TextKeys keys;
    keys.reserve(equations.size());
    for (std::size_t i = 0; i < equations.size(); ++i) {
        if (!isEquation(equations[i])) return makeSet(equations);
        keys.emplace_back(kernel_value_text(equations[i].items()[0]) + " = ", i);
    }
    for (const auto& key : keys)
        for (const auto& other : keys)
            if (key.second != other.second && other.first.compare(0, key.first.size(), key.first) == 0)
                return makeSet(equations);
    return setInKeyOrder(std::move(equations), std::move(keys));
}

// lhs - rhs of an equation, or the expression itself.
ex asZero(KInterpreter& k, const KValue& v) {
    if (isEquation(v)) return exOf(k, v.items()[0]) - exOf(k, v.items()[1]);
    return exOf(k, v);
}

KSeq elements(const KValue& v) {
    if (v.kind == KValue::Set || v.kind == KValue::List || v.kind == KValue::Seq) return v.items();
    return {v};
}

// ---- solving ----------------------------------------------------------------------------------

// Real roots of a polynomial with numeric coefficients, as floats.
KSeq numericRoots(KInterpreter& k, const ex& p, const symbol& x) {
    KSeq roots;
    for (const numeric& r : kernel_real_roots(k, p, x)) roots.push_back(KValue(r));
    return roots;
}

// sqrt of a rational with square factors taken out (sqrt(8) = 2*sqrt(2)); GiNaC leaves 8^(1/2).
// Square factors are found by trial division up to 10^5, which covers every discriminant a
// user types; larger square factors stay inside the root (still correct, less tidy).
ex tidySqrt(const ex& d) {
    if (!is_a<numeric>(d) || !ex_to<numeric>(d).is_rational()) return sqrt(d);
    numeric q = ex_to<numeric>(d);
    numeric sign = q.is_negative() ? -1 : 1;
    numeric n = abs(q.numer()) * q.denom(), den = q.denom();
    numeric outside = 1;
    for (numeric p = 2; p < 100000 && p * p <= n; p += 1) {
        while (irem(n, p * p).is_zero()) {
            n = iquo(n, p * p);
            outside *= p;
        }
    }
    ex root = n == 1 ? ex(1) : sqrt(ex(n));
    if (sign.is_negative()) root *= I;
    return outside / den * root;
}

KSeq solvePoly(KInterpreter& k, const ex& eq, const symbol& x);

// The three roots of a*x^3+b*x^2+c*x+d by Cardano's formula: with x = t - b/(3a) the cubic is
// t^3 + p*t + q, and t = w*C - p/(3*w*C) for the cube roots of unity w, where C^3 is
// -q/2 + sqrt(q^2/4 + p^3/27) (the other sign when that is 0).  Any cube root C gives the three
// roots, so GiNaC's principal branch is fine.
KSeq cubicRoots(const ex& a, const ex& b, const ex& c, const ex& d) {
    ex p = ((3 * a * c - b * b) / (3 * a * a)).normal();
    ex q = ((2 * b * b * b - 9 * a * b * c + 27 * a * a * d) / (27 * a * a * a)).normal();
    ex shift = -b / (3 * a);
    ex disc = (q * q / 4 + p * p * p / 27).normal();
    KSeq roots;
    ex discValue = disc.evalf();
    if (is_a<numeric>(discValue) && ex_to<numeric>(discValue).is_real() &&
        ex_to<numeric>(discValue).is_negative() && is_a<numeric>(p.evalf())) {
        // Three real roots: the trigonometric form keeps them real (Cardano's radicals would
        // pass through complex numbers and leave rounding noise in the imaginary part).
        ex m = 2 * sqrt(-p / 3);
        ex theta = acos((3 * q / (2 * p) * sqrt(-3 / p)).normal()) / 3;
        for (int k = 0; k < 3; ++k) roots.push_back(KValue((m * cos(theta - 2 * Pi * k / 3) + shift).expand()));
        return roots;
    }
    ex cube = -q / 2 + sqrt(disc);
    if (cube.normal().is_zero()) cube = -q / 2 - sqrt(disc);
    if (cube.normal().is_zero()) {   // p = q = 0: a triple root
        for (int i = 0; i < 3; ++i) roots.push_back(KValue(shift.normal()));
        return roots;
    }
    ex C = pow(cube, numeric(1, 3));
    ex w = numeric(-1, 2) + I * sqrt(ex(3)) / 2;
    for (const ex& u : {ex(1), w, pow(w, 2).expand()}) {
        ex t = p.is_zero() ? u * C : u * C - p / (3 * u * C);
        roots.push_back(KValue((t + shift).expand()));
    }
    return roots;
}

// All roots of one irreducible factor.
KSeq solveFactor(KInterpreter& k, const ex& g, const symbol& x) {
    int d = g.degree(x);
    if (d <= 2) return solvePoly(k, g, x);
    if (d == 3) return cubicRoots(g.coeff(x, 3), g.coeff(x, 2), g.coeff(x, 1), g.coeff(x, 0));
    if (d == 4 && g.coeff(x, 3).is_zero() && g.coeff(x, 1).is_zero()) {
        // A quadratic in x^2.
        symbol y("y_solve");
        KSeq squares = solvePoly(k, g.coeff(x, 4) * y * y + g.coeff(x, 2) * y + g.coeff(x, 0), y);
        KSeq roots;
        for (const KValue& s : squares) {
            ex r = sqrt(s.ex());
            roots.push_back(KValue(r));
            roots.push_back(KValue(-r));
        }
        return roots;
    }
    return {KValue(kernel_inert_call("RootOf", {g.subs(x == kernel_symbol("_Z"))}))};
}

KSeq solvePoly(KInterpreter& k, const ex& eq, const symbol& x) {
    // A polynomial with integer coefficients is the numerator of its normal form as it is
    // (normal() adds its terms over the denominator 1 and expands them): the two normal forms
    // of the general way were most of the time of each resultant's roots in a system.
    ex p = eq.info(info_flags::integer_polynomial) ? eq.expand() : eq.normal().numer().expand();
    if (!p.is_polynomial(x)) {
        KSeq reduced;
        if (kernel_solve_reducible(k, p, x, &reduced)) return reduced;
        throw KError("cannot solve for " + x.get_name() + ": not a polynomial equation");
    }
    int n = p.degree(x);
    if (n == 0) return {};
    if (n == 1) return {KValue((-p.coeff(x, 0) / p.coeff(x, 1)).normal())};
    if (n == 2) {
        ex a = p.coeff(x, 2), b = p.coeff(x, 1), c = p.coeff(x, 0);
        ex d = tidySqrt((b * b - 4 * a * c).expand());
        ex r1 = ((-b + d) / (2 * a)), r2 = ((-b - d) / (2 * a));
        if (r1.is_equal(r2)) return {KValue(r1), KValue(r2)};
        return {KValue(r1), KValue(r2)};
    }
    // Higher degree: every irreducible factor gives all of its roots, exactly (degree up to 3,
    // and quartics in x^2), or as RootOf(factor) when no formula applies; never a subset.
    // Polynomials with float coefficients cannot be factored: solved as one factor.
    ex f;
    try {
        f = kernel_factor(k, p);
    } catch (const std::exception&) {
        f = p;
    }
    KSeq out;
    auto one = [&](const ex& fac) {
        if (!fac.has(x)) return;
        ex base = is_a<power>(fac) ? fac.op(0) : fac;
        KSeq r = solveFactor(k, base.expand(), x);
        out.insert(out.end(), r.begin(), r.end());
    };
    if (is_a<mul>(f)) for (std::size_t i = 0; i < f.nops(); ++i) one(f.op(i));
    else one(f);
    // GiNaC's order of the factors changes from run to run; roots that are numbers come in
    // the order of their real, then imaginary parts.
    std::vector<std::pair<numeric, numeric>> keys;
    for (const KValue& r : out) {
        ex v = r.ex().evalf();
        if (!is_a<numeric>(v)) return out;
        keys.push_back({ex_to<numeric>(v).real(), ex_to<numeric>(v).imag()});
    }
    std::vector<std::size_t> order(out.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (keys[a].first != keys[b].first) return keys[a].first < keys[b].first;
        return keys[a].second < keys[b].second;
    });
    KSeq sorted;
    for (std::size_t i : order) sorted.push_back(out[i]);
    return sorted;
}

// ---- derivatives of unknown functions ----------------------------------------------------------

bool hasDerivative(const ex& e) {
    return kernel_has_part(e, [](const ex& x) { return kernel_is_exactly<fderivative>(x); });
}

// GiNaC's D[0](f)(u) for a function of one argument that is a name becomes diff(f(u), u), and
// at any other argument D(f)(u) (the chain rule's factor is already beside it); derivatives of
// functions of several arguments leave no way to write them, so the whole derivative stays
// unevaluated.
ex inertDerivatives(const ex& d) {
    exmap m;
    for (const_preorder_iterator i = d.preorder_begin(); i != d.preorder_end(); ++i) {
        if (!is_a<fderivative>(*i)) continue;
        const fderivative& fd = ex_to<fderivative>(*i);
        if (fd.nops() == 1 && !is_a<symbol>(fd.op(0))) {
            std::string head = fd.get_name();
            for (std::size_t n = 0; n < fd.derivatives().size(); ++n) head = "D(" + head + ")";
            m[*i] = kernel_inert_call(head, {fd.op(0)});
            continue;
        }
        if (fd.nops() != 1 || !is_a<symbol>(fd.op(0))) throw KError("derivative not expressible");
        exvector args{kernel_inert_call(fd.get_name(), {fd.op(0)})};
        for (std::size_t n = 0; n < fd.derivatives().size(); ++n) args.push_back(fd.op(0));
        m[*i] = kernel_inert_call("diff", args);
    }
    return d.subs(m, subs_options::no_pattern);
}

// op(0, v): what the value is built by: a call's function name, the operator of a sum,
// product, power, relation or range, the kind of a list, set or string; an indexed name's
// base; for a number or a name, its type.
KValue operatorOf(const KValue& v) {
    auto name = [](const char* text) { return KValue(kernel_symbol(text)); };
    switch (v.kind) {
    case KValue::List: return name("list");
    case KValue::Set: return name("set");
    case KValue::Str: return name("string");
    case KValue::Range: return name("..");
    case KValue::And: return name("and");
    case KValue::Or: return name("or");
    case KValue::Not: return name("not");
    case KValue::Rel:
        return name(v.rel == DAG_EQUATION   ? "="
                    : v.rel == DAG_INEQUAT  ? "<>"
                    : v.rel == DAG_LESSTHAN ? "<"
                                            : "<=");
    case KValue::Expr: break;
    default: throw KError("improper op or subscript selector");
    }
    const ex& e = v.ex();
    if (is_a<function>(e)) return name(kernel_call_name(ex_to<function>(e)).c_str());
    if (is_a<add>(e)) return name("+");
    if (is_a<mul>(e)) return name("*");
    if (is_a<power>(e)) return name("^");
    if (is_a<numeric>(e)) {
        const numeric& n = ex_to<numeric>(e);
        if (n.is_integer()) return name("integer");
        if (n.is_rational()) return name("fraction");
        if (n.is_real()) return name("float");
        return name("complex");
    }
    std::string text;
    if (kernel_is_name(e, &text)) {
        // An indexed name without a value is a symbol named "base[index]".
        const std::size_t bracket = text.find('[');
        if (bracket != std::string::npos && bracket > 0 && text.back() == ']')
            return name(text.substr(0, bracket).c_str());
        return name("symbol");
    }
    throw KError("improper op or subscript selector");
}

KValue solveBuiltin(KInterpreter& k, const Args& a) {
    kernel_need_args(a, 1, 2);
    KSeq eqs = elements(a[0]);
    // Equations or unknowns given as a set (or list) ask for the answers as sets of equations.
    auto isCollection = [](const KValue& v) { return v.kind == KValue::Set || v.kind == KValue::List; };
    bool setForm = isCollection(a[0]) || (a.size() == 2 && isCollection(a[1]));
    KSeq vars;
    if (a.size() == 2) vars = elements(a[1]);
    else {
        // All names of the equations.
        exset names;
        for (const auto& e : eqs) {
            ex z = asZero(k, e);
            for (const_preorder_iterator i = z.preorder_begin(); i != z.preorder_end(); ++i)
                if (is_a<symbol>(*i)) names.insert(*i);
        }
        for (const auto& s : names) vars.push_back(KValue(s));
    }
    if (eqs.size() == 1 && vars.size() == 1 && eqs[0].kind == KValue::Rel &&
        (eqs[0].rel == DAG_LESSTHAN || eqs[0].rel == DAG_LESSEQ))
        return kernel_solve_inequality(k, eqs[0], symOf(vars[0], "variable"));
    if (eqs.size() == 1 && vars.size() == 1 && !setForm) {
        symbol x = symOf(vars[0], "variable");
        return KValue::seq(solvePoly(k, asZero(k, eqs[0]), x));
    }
    lst le, lv;
    for (const auto& e : eqs) le.append(asZero(k, e) == 0);
    for (const auto& v : vars) lv.append(symOf(v, "variable"));
    ex sol;
    try {
        std::optional<ex> polynomial = kernel_linear_solve(le, lv);
        sol = polynomial ? *polynomial : lsolve(le, lv);
    } catch (const std::logic_error&) {
        if (eqs.size() == 1 && vars.size() == 1) {
            KSeq roots = solvePoly(k, asZero(k, eqs[0]), ex_to<symbol>(lv.op(0)));
            KSeq out;
            for (const auto& r : roots)
                out.push_back(makeSet({KValue::relation(DAG_EQUATION, vars[0], r)}));
            return KValue::seq(out);
        }
        std::vector<std::pair<ex, ex>> pairs;
        if (eqs.size() == 2 && vars.size() == 2 &&
            kernel_solve_polynomial_pair(k, le.op(0).op(0).normal().numer(), le.op(1).op(0).normal().numer(),
                                         ex_to<symbol>(lv.op(0)), ex_to<symbol>(lv.op(1)), &pairs)) {
            KSeq out;
            for (const auto& [xv, yv] : pairs)
                out.push_back(makeSet({KValue::relation(DAG_EQUATION, vars[0], KValue(xv)),
                                       KValue::relation(DAG_EQUATION, vars[1], KValue(yv))}));
            return KValue::seq(out);
        }
        std::vector<exvector> triples;
        if (eqs.size() == 3 && vars.size() == 3 &&
            kernel_solve_polynomial_triple(k, {le.op(0).op(0).normal().numer(), le.op(1).op(0).normal().numer(),
                                               le.op(2).op(0).normal().numer()},
                                           ex_to<symbol>(lv.op(0)), ex_to<symbol>(lv.op(1)), ex_to<symbol>(lv.op(2)),
                                           &triples)) {
            KSeq out;
            for (const exvector& t : triples)
                out.push_back(makeSet({KValue::relation(DAG_EQUATION, vars[0], KValue(t[0])),
                                       KValue::relation(DAG_EQUATION, vars[1], KValue(t[1])),
                                       KValue::relation(DAG_EQUATION, vars[2], KValue(t[2]))}));
            return KValue::seq(out);
        }
        throw KError("cannot solve this nonlinear system");
    }
    if (!is_a<lst>(sol) || sol.nops() == 0) return KValue::seq();   // no solution
    KSeq out;
    for (std::size_t i = 0; i < sol.nops(); ++i)
        out.push_back(KValue::relation(DAG_EQUATION, KValue(sol.op(i).op(0)), KValue(sol.op(i).op(1))));
    return equationSet(std::move(out));
}

// ---- fsolve of systems ----------------------------------------------------------------------

// A value of n numbers or nothing.
using NumPoint = std::vector<numeric>;

// The values of fs at the point, floats; nothing where one has no real value.
std::optional<NumPoint> valuesAt(const exvector& fs, const lst& xs, const NumPoint& at) {
    exmap m;
    for (std::size_t i = 0; i < at.size(); ++i) m[xs.op(i)] = at[i];
    NumPoint out;
    for (const ex& f : fs) {
        ex v;
        try {
            v = f.subs(m, subs_options::no_pattern).evalf();
        } catch (const std::exception&) {
            return std::nullopt;
        }
        if (!is_a<numeric>(v) || !ex_to<numeric>(v).is_real()) return std::nullopt;
        out.push_back(ex_to<numeric>(v));
    }
    return out;
}

numeric largest(const NumPoint& p) {
    numeric m = 0;
    for (const numeric& v : p) m = std::max(m, abs(v));
    return m;
}

// Solves a*d = b (n x n, floats) by elimination with partial pivoting; false when singular.
bool solveLinear(std::vector<NumPoint> a, NumPoint b, NumPoint* d) {
    const std::size_t n = b.size();
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t p = c;
        for (std::size_t r = c + 1; r < n; ++r)
            if (abs(a[r][c]) > abs(a[p][c])) p = r;
        if (a[p][c].is_zero()) return false;
        std::swap(a[p], a[c]);
        std::swap(b[p], b[c]);
        for (std::size_t r = c + 1; r < n; ++r) {
            numeric f = a[r][c] / a[c][c];
            for (std::size_t j = c; j < n; ++j) a[r][j] -= f * a[c][j];
            b[r] -= f * b[c];
        }
    }
    d->assign(n, 0);
    for (std::size_t c = n; c-- > 0;) {
        numeric s = b[c];
        for (std::size_t j = c + 1; j < n; ++j) s -= a[c][j] * (*d)[j];
        (*d)[c] = s / a[c][c];
    }
    return true;
}

// How far from the origin Newton's method follows an iteration.
const numeric kNewtonReach(1000000);

// Newton's method for fs = 0 from `start`, each step halved while it does not bring the
// residual down; true with the root when the step and the residual fall below the working
// precision within 100 steps, inside kNewtonReach.
bool newton(KInterpreter& k, const exvector& fs, const lst& xs, NumPoint x, NumPoint* root) {
    const std::size_t n = fs.size();
    std::vector<exvector> jacobian(n, exvector(n));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) jacobian[i][j] = fs[i].diff(ex_to<symbol>(xs.op(j)));
    const numeric tolerance = pow(numeric(10), -numeric(Digits - 2));
    std::optional<NumPoint> f = valuesAt(fs, xs, x);
    if (!f) return false;
    for (int step = 0; step < 100; ++step) {
        k.step();
        std::vector<NumPoint> j;
        for (const exvector& row : jacobian) {
            std::optional<NumPoint> r = valuesAt(row, xs, x);
            if (!r) return false;
            j.push_back(*r);
        }
        NumPoint minusF, d;
        for (const numeric& v : *f) minusF.push_back(-v);
        if (!solveLinear(j, minusF, &d)) return false;
        numeric scale = 1;
        NumPoint next;
        std::optional<NumPoint> g;
        for (int halving = 0; halving < 12; ++halving, scale /= 2) {
            next = x;
            for (std::size_t i = 0; i < n; ++i) next[i] += scale * d[i];
            // Far out the iteration has run off (towards a root at infinity, as of exp(x)):
            // the values there would cost more and more digits for nothing.
            if (largest(next) > kNewtonReach) return false;
            g = valuesAt(fs, xs, next);
            if (g && largest(*g) < largest(*f) * (1 - scale / 4)) break;
        }
        if (!g) return false;
        const bool small = largest(d) * scale <= tolerance * (1 + largest(next));
        x = next;
        f = g;
        if (small && largest(*f) <= tolerance * 100) {
            *root = x;
            return true;
        }
    }
    return false;
}

// fsolve({equations}, {unknowns}): every real solution of a polynomial system of two or three
// equations (through solve's resultants), else one root by Newton's method from the points
// given as unknown = start, or from a few points near the origin; unevaluated when none is found.
KValue fsolveSystem(KInterpreter& k, const Args& a) {
    const KSeq eqs = elements(a[0]), unknowns = elements(a[1]);
    if (eqs.size() != unknowns.size()) throw KError("as many equations as unknowns are needed");
    exvector fs;
    for (const KValue& e : eqs) fs.push_back(asZero(k, e));
    lst xs;
    KSeq names;
    NumPoint start;
    for (const KValue& u : unknowns) {
        if (isEquation(u)) {
            ex s = exOf(k, u.items()[1]).evalf();
            if (!is_a<numeric>(s) || !ex_to<numeric>(s).is_real()) throw KError("a start point must be a real number");
            start.push_back(ex_to<numeric>(s));
            names.push_back(u.items()[0]);
        } else {
            names.push_back(u);
        }
        xs.append(symOf(names.back(), "variable"));
    }
    if (!start.empty() && start.size() != names.size()) throw KError("give a start point for every unknown or none");
    auto answer = [&](const NumPoint& p) {
        KSeq out;
        for (std::size_t i = 0; i < p.size(); ++i) out.push_back(KValue::relation(DAG_EQUATION, names[i], KValue(p[i])));
        return makeSet(out);
    };
    bool polynomial = start.empty() && (fs.size() == 2 || fs.size() == 3);
    exvector numerators;
    for (const ex& f : fs) {
        numerators.push_back(f.normal().numer().expand());
        polynomial = polynomial && numerators.back().is_polynomial(xs);
    }
    if (polynomial) {
        std::vector<exvector> found;
        bool solved;
        if (fs.size() == 2) {
            std::vector<std::pair<ex, ex>> pairs;
            solved = kernel_solve_polynomial_pair(k, numerators[0], numerators[1], ex_to<symbol>(xs.op(0)),
                                                  ex_to<symbol>(xs.op(1)), &pairs);
            for (const auto& [p, q] : pairs) found.push_back({p, q});
        } else {
            solved = kernel_solve_polynomial_triple(k, numerators, ex_to<symbol>(xs.op(0)), ex_to<symbol>(xs.op(1)),
                                                    ex_to<symbol>(xs.op(2)), &found);
        }
        if (solved) {
            // The real ones, each polished by Newton's method from its value in floats.
            std::vector<NumPoint> real;
            for (const exvector& s : found) {
                NumPoint p;
                for (const ex& v : s) {
                    ex f = v.evalf();
                    if (!is_a<numeric>(f)) break;
                    const numeric& z = ex_to<numeric>(f);
                    if (abs(z.imag()) > pow(numeric(10), -numeric(Digits / 2)) * (1 + abs(z))) break;
                    p.push_back(z.real());
                }
                if (p.size() != s.size()) continue;
                NumPoint polished;
                real.push_back(newton(k, fs, xs, p, &polished) ? polished : p);
            }
            std::sort(real.begin(), real.end());
            KSeq out;
            for (const NumPoint& p : real) out.push_back(answer(p));
            return KValue::seq(out);
        }
    }
    std::vector<NumPoint> starts;
    if (!start.empty()) starts.push_back(start);
    else
        for (const char* s : {"1/2", "-1/2", "1", "-1", "2", "-2", "0"})
            starts.push_back(NumPoint(names.size(), numeric(s)));
    for (const NumPoint& s : starts) {
        NumPoint root;
        if (newton(k, fs, xs, s, &root)) return answer(root);
    }
    return KValue::call("fsolve", a);
}

// A root of f near 0 without a range: the real line is walked outward from 0, both ways by
// turns, in steps of 1/10 up to 10 and then 10% longer each, up to 10^6, and the first interval
// over which f changes sign is handed to the bracketing root finder.  Points where f has no
// real value are stepped over.  False when no sign change is found.
bool rootNearZero(KInterpreter& k, const ex& f, const symbol& x, numeric* out) {
    auto valueAt = [&](const numeric& at, numeric* v) {
        try {
            const ex e = kernel_evalf(k, f.subs(x == at), k.digits());
            if (!is_a<numeric>(e) || !ex_to<numeric>(e).is_real()) return false;
            *v = ex_to<numeric>(e);
            return true;
        } catch (const KError&) {
            return false;
        } catch (const std::domain_error&) {   // a pole (ln at 0)
            return false;
        }
    };
    numeric v0;
    const bool knownAtZero = valueAt(0, &v0);
    if (knownAtZero && v0.is_zero()) {
        *out = 0;
        return true;
    }
    const numeric limit(1000000);
    numeric prev[2] = {0, 0}, prevValue[2] = {v0, v0};
    bool prevKnown[2] = {knownAtZero, knownAtZero};
    numeric reach(1, 10);
    while (reach <= limit) {
        k.step();
        for (int side = 0; side < 2; ++side) {
            const numeric at = side == 0 ? reach : -reach;
            numeric v;
            const bool known = valueAt(at, &v);
            if (known && prevKnown[side] && (v.is_zero() || v.csgn() != prevValue[side].csgn())) {
                const numeric lo = side == 0 ? prev[side] : at, hi = side == 0 ? at : prev[side];
                // A sign change across a pole (tan at Pi/2) brackets no root: f stays large there.
                numeric root, atRoot;
                if (kernel_find_root(k, f, x, lo, hi, &root) && valueAt(root, &atRoot) &&
                    abs(atRoot) < pow(numeric(10), 3 - k.digits()) * (1 + abs(root))) {
                    *out = root;
                    return true;
                }
            }
            prev[side] = at;
            prevValue[side] = v;
            prevKnown[side] = known;
        }
        reach = reach < 10 ? reach + numeric(1, 10) : reach * numeric(11, 10);
    }
    return false;
}

// ---- limits -----------------------------------------------------------------------------------

KValue limitBuiltin(KInterpreter& k, const Args& a) {
    kernel_need_args(a, 2, 3);
    if (!isEquation(a[1])) throw KError("second argument must be an equation var = point");
    symbol x = symOf(a[1].items()[0], "limit variable");
    ex f = exOf(k, a[0]), point = exOf(k, a[1].items()[1]);
    int direction = 0;
    std::string dir;
    if (a.size() == 3) {
        if (a[2].kind != KValue::Expr || !kernel_is_name(a[2].ex(), &dir) ||
            (dir != "left" && dir != "right" && dir != "real" && dir != "complex"))
            throw KError("the direction must be left, right, real or complex");
        direction = dir == "right" ? 1 : dir == "left" ? -1 : 0;
    }
    bool sidesDiffer = false;
    KLimit r = kernel_limit(f, x, point, direction, &sidesDiffer);
    if (r.kind == KLimit::Finite) return KValue(r.value);
    if (r.kind != KLimit::Unknown) return KValue(r.infinitySign() * kernel_infinity());
    if (sidesDiffer) return KValue(kernel_symbol("undefined"));
    exvector args{f, x == point};
    if (a.size() == 3) args.push_back(a[2].ex());
    return KValue(kernel_inert_call("limit", args));
}

// ---- sequences, sums and products over ranges ---------------------------------------------------

// ---- sums and products in closed form ------------------------------------------------------

// The sum of the polynomial p(k) for k = a..b: S(b) - S(a-1) with S(m) = p(0) + ... + p(m), the
// polynomial of one degree more found by interpolating its values at m = 0 .. deg+1.
ex polynomialSum(const ex& p, const symbol& k, const ex& a, const ex& b) {
    const int d = p.degree(k);
    symbol m("m_sum");
    std::vector<ex> values;
    ex running = 0;
    for (int i = 0; i <= d + 1; ++i) {
        running += p.subs(k == i);
        values.push_back(running);
    }
    ex S = 0;
    for (int i = 0; i <= d + 1; ++i) {
        ex basis = 1;
        for (int j = 0; j <= d + 1; ++j)
            if (j != i) basis *= (m - j) / ex(i - j);
        S += values[std::size_t(i)] * basis;
    }
    return (S.subs(m == b) - S.subs(m == a - 1)).expand();
}

// zeta(n) for an even n > 0 exactly, through the Bernoulli numbers; zeta(n) itself otherwise.
ex exactZeta(long n) {
    if (n > 0 && n % 2 == 0) {
        const long h = n / 2;
        return (pow(-1, h + 1) * bernoulli(numeric(n)) * pow(2 * Pi, n) / (2 * factorial(numeric(n)))).normal();
    }
    return zeta(ex(n));
}

bool isInfinite(const ex& e) { return kernel_infinity_sign(e) != 0; }

// The sum of term for k = a..b in closed form, or an empty ex: a term free of k, a polynomial in
// k, a geometric term c*r^k, c*r^k/k! to infinity (exp), c/k^n to infinity (zeta).
// A rational function of k split into its linear factors k + c: the constant factor and, by
// shift, the exponent (negative in the denominator).  The shifts may be fractions sharing one
// fractional part phi in [0, 1) (2*k - 1 and 2*k + 1: k - 1/2 and k + 1/2): *phi and, by integer
// offset n (shift = phi + n), the exponents.  False when a factor is not of that kind, the
// shifts' fractional parts differ, or the shifts lie too far apart to be written out.
constexpr long kMaxShiftSpread = 1000;

bool linearFactorsShifted(const ex& term, const symbol& k, ex* constant, numeric* phi, std::map<long, long>* shifts) {
    const ex nd = term.normal().numer_denom();
    *constant = 1;
    std::optional<numeric> fraction;
    for (int part = 0; part < 2; ++part) {
        for (const auto& [base, e] : kernel_factor_powers(nd.op(part))) {
            if (!base.has(k)) {
                *constant = part == 0 ? *constant * pow(base, e) : *constant / pow(base, e);
                continue;
            }
            if (!base.is_polynomial(k) || base.degree(k) != 1) return false;
            const ex lead = base.coeff(k, 1), shift = base.coeff(k, 0) / lead;
            if (!is_a<numeric>(shift) || !ex_to<numeric>(shift).is_rational()) return false;
            const numeric sh = ex_to<numeric>(shift);
            numeric whole = iquo(sh.numer(), sh.denom());   // toward 0, then down for a negative fraction
            if (whole > sh) whole -= 1;
            const numeric frac = sh - whole;
            if (fraction && *fraction != frac) return false;
            fraction = frac;
            if (abs(whole) > kMaxShiftSpread) return false;
            *constant = part == 0 ? *constant * pow(lead, e) : *constant / pow(lead, e);
            (*shifts)[whole.to_long()] += part == 0 ? e : -e;
        }
    }
    *phi = fraction ? *fraction : numeric(0);
    return !shifts->empty();
}

// The same with integer shifts only.
bool linearFactors(const ex& term, const symbol& k, ex* constant, std::map<long, long>* shifts) {
    numeric phi;
    return linearFactorsShifted(term, k, constant, &phi, shifts) && phi.is_zero();
}

// sum(term, k = a..b) for a rational term that is a sum of A/(k+phi+n) over integer offsets n
// (phi a fraction in [0, 1) shared by all) whose coefficients A add up to 0: the sum telescopes
// (sum(1/(k*(k+1)), k = 1..n) = 1 - 1/(n+1), sum(1/(4*k^2-1), k = 1..infinity) = 1/2).
// With H(m) = sum(1/(j+phi), j = 1..m), sum(1/(k+phi+n), k = a..b) = H(b+n) - H(a+n-1), and
// the H(b+m) of the least offset m cancel, leaving finite sums (H(m) for m < 0 is minus the sum
// of 1/(j+phi) over j = m+1..0).  a must be an integer past every pole (a + n + phi > 0); b a
// name, a number or infinity.
std::optional<ex> telescopingSum(const ex& term, const symbol& k, const ex& a, const ex& b, bool toInfinity) {
    if (!is_a<numeric>(a) || !ex_to<numeric>(a).is_integer()) return std::nullopt;
    ex constant;
    numeric phi;
    std::map<long, long> shifts;
    if (!linearFactorsShifted(term, k, &constant, &phi, &shifts)) return std::nullopt;
    long poles = 0;
    for (const auto& [c, e] : shifts) {
        if (e < -1) return std::nullopt;   // only simple poles
        if (e < 0) ++poles;
    }
    const ex nd = term.normal().numer_denom();
    if (poles < 2 || nd.op(0).degree(k) >= nd.op(1).degree(k)) return std::nullopt;
    // The coefficients: A_n = ((k+phi+n)*term) at k = -phi-n.
    std::map<long, ex> coefficient;
    ex total = 0;
    for (const auto& [c, e] : shifts) {
        if (e >= 0) continue;
        if (ex_to<numeric>(a).to_long() + c + phi <= 0) return std::nullopt;   // a pole inside the range
        coefficient[c] = ((k + phi + c) * term).normal().subs(k == -phi - c);
        total += coefficient[c];
    }
    if (!total.normal().is_zero()) return std::nullopt;
    const long m = coefficient.begin()->first;
    const long from = ex_to<numeric>(a).to_long();
    ex r = 0;
    for (const auto& [c, A] : coefficient) {
        // - H(from + c - 1); H of a negative m is minus the sum over j = m+1..0.
        for (long j = 1; j <= from + c - 1; ++j) r -= A / (j + phi);
        for (long j = from + c; j <= 0; ++j) r += A / (j + phi);
        if (!toInfinity)
            for (long j = m + 1; j <= c; ++j) r += A / (b + j + phi);
    }
    return r.normal();
}

// sum(p(k)*binomial(n, k)*r^k, k = 0..n) for a polynomial p: p(rho d/drho) applied to
// (1 + rho)^n, at rho = r (the binomial theorem: sum(binomial(n, k), k = 0..n) = 2^n).
std::optional<ex> binomialSum(const ex& term, const symbol& k, const ex& a, const ex& b) {
    if (!a.is_zero()) return std::nullopt;
    exvector factors = is_a<mul>(term) ? exvector(term.begin(), term.end()) : exvector{term};
    std::optional<ex> n;
    ex r = 1, p = 1;
    for (const ex& f : factors) {
        if (is_ex_the_function(f, binomial) && f.op(1).is_equal(k) && !f.op(0).has(k) && !n) {
            n = f.op(0);
        } else if (is_a<power>(f) && !f.op(0).has(k) && f.op(1).is_equal(k)) {
            r *= f.op(0);
        } else if (f.is_polynomial(k)) {
            p *= f;
        } else {
            return std::nullopt;
        }
    }
    if (!n || !(b - *n).expand().is_zero()) return std::nullopt;
    symbol rho("rho_binomial");
    const ex pe = p.expand();
    ex theta = pow(1 + rho, *n), total = 0;
    for (int j = 0; j <= pe.degree(k); ++j) {
        if (j > 0) theta = (rho * theta.diff(rho)).normal();
        total += pe.coeff(k, j) * theta;
    }
    return total.subs(rho == r).normal();
}

// sum(c*r^k/(d*k + e), k = a..infinity) for a positive integer d, e with d*a + e a positive
// integer, and |r| <= 1, r <> 1: each term is c*r^k times the integral of s^(d*k+e-1) over
// 0..1, so the sum is c*r^a times the integral of s^(d*a+e-1)/(1 - r*s^d) over 0..1 (the
// alternating sum of 1/(2*k+1) is arctan(1) = Pi/4).  nullopt when the term is of another
// kind or the integral has no certain value.
std::optional<ex> seriesOverLinear(KInterpreter& kernel, const ex& c, const ex& r, const ex& rest, const symbol& k,
                                   long from) {
    const ex nd = rest.normal().numer_denom();
    const ex num = nd.op(0), den = nd.op(1).expand();
    if (num.has(k) || !den.is_polynomial(k) || den.degree(k) != 1) return std::nullopt;
    const ex d = den.coeff(k, 1), e = den.coeff(k, 0);
    const ex rv = r.evalf();
    if (!is_a<numeric>(d) || !ex_to<numeric>(d).is_pos_integer() || !is_a<numeric>(e) ||
        !ex_to<numeric>(e).is_integer() || !is_a<numeric>(rv) || !ex_to<numeric>(rv).is_real() ||
        abs(ex_to<numeric>(rv)) > 1 || r.is_equal(1))
        return std::nullopt;
    const numeric start = ex_to<numeric>(d) * from + ex_to<numeric>(e);
    if (!start.is_pos_integer()) return std::nullopt;
    const symbol s("s_sum");
    const ex f = pow(s, start - 1) / (1 - r * pow(s, d));
    ex F, value;
    if (!kernel_integrate(kernel, f, s, &F) || !kernel_definite_integral(kernel, f, F, s, 0, 1, &value))
        return std::nullopt;
    return (c * num * pow(r, from) * value).normal();
}

std::optional<ex> closedSum(KInterpreter& kernel, const ex& term, const symbol& k, const ex& a, const ex& b) {
    if (kernel_infinity_sign(a) != 0) return std::nullopt;
    const bool toInfinity = kernel_infinity_sign(b) > 0;
    if (kernel_infinity_sign(b) < 0) return std::nullopt;
    if (!term.has(k)) {
        if (term.is_zero()) return ex(0);
        if (toInfinity) return is_a<numeric>(term) ? (ex_to<numeric>(term).is_positive() ? kernel_infinity() : -kernel_infinity()) : std::optional<ex>();
        return (term * (b - a + 1)).expand();
    }
    ex expanded = term.expand();
    if (expanded.is_polynomial(k)) {
        if (!toInfinity) return polynomialSum(expanded, k, a, b);
        ex lc = expanded.lcoeff(k);
        if (!is_a<numeric>(lc) || !ex_to<numeric>(lc).is_real()) return std::nullopt;
        return ex_to<numeric>(lc).is_positive() ? kernel_infinity() : -kernel_infinity();
    }
    if (std::optional<ex> t = telescopingSum(term, k, a, b, toInfinity)) return t;
    if (std::optional<ex> t = binomialSum(term, k, a, b)) return t;
    // term = c * r^k * rest(k): the powers whose exponent is linear in k make r.
    ex c = 1, r = 1, rest = 1;
    exvector factors;
    if (is_a<mul>(term)) for (std::size_t i = 0; i < term.nops(); ++i) factors.push_back(term.op(i));
    else factors.push_back(term);
    for (const ex& f : factors) {
        if (!f.has(k)) { c *= f; continue; }
        // (b^e)^n, as GiNaC keeps 1/2^k, is b^(e*n).
        const bool nested = is_a<power>(f) && is_a<power>(f.op(0)) && !f.op(0).op(0).has(k) && is_a<numeric>(f.op(1));
        if (is_a<power>(f) && (nested || !f.op(0).has(k))) {
            const ex base = nested ? f.op(0).op(0) : f.op(0);
            ex e = (nested ? f.op(0).op(1) * f.op(1) : f.op(1)).expand();
            if (e.is_polynomial(k) && e.degree(k) == 1) {
                r *= pow(base, e.coeff(k, 1));
                c *= pow(base, e.coeff(k, 0));
                continue;
            }
        }
        rest *= f;
    }
    auto numericValue = [](const ex& e, numeric* out) {
        ex v = e.evalf();
        if (!is_a<numeric>(v) || !ex_to<numeric>(v).is_real()) return false;
        *out = ex_to<numeric>(v);
        return true;
    };
    ex restExpanded = rest.expand();
    if (!r.is_equal(1) && restExpanded.is_polynomial(k)) {
        // p(k)*r^k: p(rho d/drho) applied to the geometric sum of rho^k, then rho = r.
        numeric rv;
        if (toInfinity && (!numericValue(r, &rv) || abs(rv) >= 1)) return std::nullopt;
        symbol rho("rho_sum");
        ex g = toInfinity ? pow(rho, a) / (1 - rho) : (pow(rho, a) - pow(rho, b + 1)) / (1 - rho);
        ex total = 0, theta = g;
        for (int j = 0; j <= restExpanded.degree(k); ++j) {
            if (j > 0) theta = (rho * theta.diff(rho)).normal();
            total += restExpanded.coeff(k, j) * theta;
        }
        return (c * total.subs(rho == r)).normal();
    }
    if (!toInfinity || !is_a<numeric>(a) || !ex_to<numeric>(a).is_integer() || ex_to<numeric>(a).is_negative())
        return std::nullopt;
    const long from = ex_to<numeric>(a).to_long();
    if (from > 1000) return std::nullopt;
    if (std::optional<ex> t = seriesOverLinear(kernel, c, r, rest, k, from)) return t;
    // c*r^k/k! is c*exp(r) less the terms below a.
    if (rest.is_equal(1 / factorial(k))) {
        ex head = 0;
        for (long i = 0; i < from; ++i) head += pow(r, i) / factorial(numeric(i));
        return (c * (exp(r) - head)).expand();
    }
    // c/k^n (n > 1), and (-1)^k/k^n: zeta(n) and -(1 - 2^(1-n))*zeta(n), less the terms below a.
    if (is_a<power>(rest) && rest.op(0).is_equal(k) && is_a<numeric>(rest.op(1)) &&
        ex_to<numeric>(rest.op(1)).is_integer() && from >= 1 && (r.is_equal(1) || r.is_equal(-1))) {
        const long power = -ex_to<numeric>(rest.op(1)).to_long();
        if (power < 1) return std::nullopt;
        ex head = 0;
        for (long i = 1; i < from; ++i) head += pow(r, i) * pow(numeric(i), -power);
        ex whole;
        if (r.is_equal(1)) {
            if (power == 1) {
                numeric cv;
                if (!numericValue(c, &cv) || cv.is_zero()) return std::nullopt;
                return cv.is_positive() ? kernel_infinity() : -kernel_infinity();
            }
            whole = exactZeta(power);
        } else {
            whole = power == 1 ? -log(ex(2)) : -(1 - pow(2, 1 - power)) * exactZeta(power);
        }
        return (c * (whole - head)).expand();
    }
    return std::nullopt;
}

// product(term, k = a..b) for a rational term made of factors k + c with integer shifts c: each
// is a quotient of factorials, (b+c)!/(a+c-1)!; the factorials of b that the shifts share cancel
// (product(k/(k+1), k = 1..n) = 1/(n+1)).  a must be an integer past every root and pole.
std::optional<ex> rationalProduct(const ex& term, const symbol& k, const ex& a, const ex& b) {
    if (!is_a<numeric>(a) || !ex_to<numeric>(a).is_integer()) return std::nullopt;
    ex constant;
    std::map<long, long> shifts;
    if (!linearFactors(term, k, &constant, &shifts)) return std::nullopt;
    const long from = ex_to<numeric>(a).to_long();
    const long m = shifts.begin()->first;
    long total = 0;
    ex r = pow(constant, b - a + 1);
    for (const auto& [c, e] : shifts) {
        if (from + c < 1) return std::nullopt;
        r /= pow(factorial(numeric(from + c - 1)), e);
        // (b+c)! = (b+m)! (b+m+1) ... (b+c)
        for (long j = m + 1; j <= c; ++j) r *= pow(b + j, e);
        total += e;
    }
    if (total != 0) {
        // Terms of unequal degree: the factorial of b stays.
        if (is_a<numeric>(b)) return std::nullopt;
        r *= pow(factorial(b + m), total);
    }
    return r.normal();
}

// The product of term for k = a..b (finite a and b) in closed form, or an empty ex: a term free
// of k, k + c (a quotient of factorials), c*r^k.
std::optional<ex> closedProduct(const ex& term, const symbol& k, const ex& a, const ex& b) {
    if (isInfinite(a) || isInfinite(b)) return std::nullopt;
    if (!term.has(k)) return pow(term, b - a + 1);
    if (std::optional<ex> q = rationalProduct(term, k, a, b)) return q;
    ex expanded = term.expand();
    if (expanded.is_polynomial(k) && expanded.degree(k) == 1 && expanded.coeff(k, 1).is_equal(1)) {
        ex c = expanded.coeff(k, 0);
        if (is_a<numeric>(c) && ex_to<numeric>(c).is_integer()) return factorial(b + c) / factorial(a + c - 1);
    }
    ex ratio = (term.subs(k == k + 1) / term).normal();
    if (!ratio.has(k)) {
        // term = t(a) * r^(k-a): the product is t(a)^(b-a+1) * r^((b-a)(b-a+1)/2).
        ex first = term.subs(k == a), count = b - a + 1;
        return pow(first, count) * pow(ratio, (count * (count - 1) / 2).expand());
    }
    return std::nullopt;
}

// For seq, sum, product: (expression node, name, list of values).  A range whose bounds are not
// both numbers goes to `symbolic` (sum and product) with the body evaluated with the name free;
// seq takes a third argument, the step.
using SymbolicRange = std::function<KValue(const ex& term, const symbol& k, const ex& lo, const ex& hi)>;

constexpr std::size_t kValuesPerStep = 4096;

// Told the number of passes before they run, so that an accumulator can take its room at once.
using ExpectPasses = void (*)(KValue& acc, std::size_t passes);

// combine for an accumulator and a value that are machine integers, as combine makes them:
// false when the result does not fit a word (combine then takes them as values).
using CombineWords = bool (*)(std::int64_t acc, std::int64_t value, std::int64_t* out);

template <typename F>
KValue overRange(KInterpreter& k, const KNode& argSeq, F combine, KValue start, const SymbolicRange& symbolic = nullptr,
                 bool stepAllowed = false, ExpectPasses expect = nullptr, CombineWords words = nullptr) {
    const std::size_t count = argSeq.type == DAG_EXPSEQ ? argSeq.kids.size() : 1;
    if (count != 2 && !(stepAllowed && count == 3)) throw KError("wrong number (or type) of parameters");
    const KNode& body = *argSeq.kids[0];
    const KNode& spec = *argSeq.kids[1];
    if (spec.type != DAG_EQUATION || spec.kids[0]->type != DAG_NAME)
        throw KError("second argument must be name = range");
    const std::string& name = spec.kids[0]->text;
    KValue over = k.eval(*spec.kids[1]);
    numeric step = 1;
    if (count == 3) {
        KValue s = k.eval(*argSeq.kids[2]);
        if (s.kind != KValue::Expr || !is_a<numeric>(s.ex()) || !ex_to<numeric>(s.ex()).is_real() || s.ex().is_zero())
            throw KError("the step must be a non-zero number, got " + kernel_value_text(s));
        step = ex_to<numeric>(s.ex());
        if (over.kind != KValue::Range) throw KError("a step needs a range");
    }
    KSeq values;
    if (over.kind == KValue::Range) {
        numeric lo, hi;
        if (over.items()[0].kind != KValue::Expr || over.items()[1].kind != KValue::Expr)
            throw KError("range bounds must be expressions");
        if (!is_a<numeric>(over.items()[0].ex()) || !is_a<numeric>(over.items()[1].ex())) {
            if (!symbolic) throw KError("range bounds must be numbers");
            const symbol index = kernel_symbol(name);
            KValue term = k.withBinding(name, KValue(ex(index)), [&] { return k.eval(body); });
            return symbolic(k.toEx(term, "summand"), index, over.items()[0].ex(), over.items()[1].ex());
        }
        lo = ex_to<numeric>(over.items()[0].ex());
        hi = ex_to<numeric>(over.items()[1].ex());
        if (!lo.is_real() || !hi.is_real()) throw KError("range bounds must be real");
        if ((hi - lo) / abs(step) > 10000000) throw KError("range too large");
        // Machine integers from lo to hi by one (i = 1..n, the common case): the index is made
        // for each pass, no list of the values is built, and the interpreter's node count
        // decides when the clock is read, as for a loop.  A body over machine integers (add(mk(i)(2),
        // i = 1..n)) adds to an accumulator that is one as words, neither made a value nor
        // combined as one while the sum fits.
        std::int64_t from, to;
        if (step == 1 && kernel_fixnum(lo, &from) && hi.is_integer() && kernel_fixnum(hi, &to) &&
            to < std::numeric_limits<std::int64_t>::max()) {
            KValue acc = std::move(start);
            if (expect && to >= from) expect(acc, std::size_t(to - from) + 1);
            KInterpreter::Binding bound(k, name);
            for (std::int64_t i = from; i <= to; ++i) {
                k.countPass();
                bound.setWord(i);
                std::int64_t a, v, r;
                if (words != nullptr && acc.word(&a) && k.evalWord(body, &v)) {
                    if (words(a, v, &r)) acc = KValue::integer(r);
                    else acc = combine(std::move(acc), KValue::integer(v));
                    continue;
                }
                acc = combine(std::move(acc), k.eval(body));
            }
            return acc;
        }
        // Ten million values are hundreds of megabytes: the list polls (and meets the memory
        // limit) as it grows, not only once the body runs.
        auto add = [&](const numeric& i) {
            if (values.size() % kValuesPerStep == 0) k.step();
            values.push_back(KValue(i));
        };
        if (step.is_positive())
            for (numeric i = lo; i <= hi; i += step) add(i);
        else
            for (numeric i = lo; i >= hi; i += step) add(i);
    } else {
        values = elements(over);
    }
    KValue acc = std::move(start);
    if (expect) expect(acc, values.size());
    KInterpreter::Binding bound(k, name);
    for (const auto& v : values) {
        k.step();
        bound.set(KValue(v));
        acc = combine(std::move(acc), k.eval(body));
    }
    return acc;
}

constexpr std::size_t kSeqRoomAtOnce = std::size_t(1) << 20;

KValue seqLazy(KInterpreter& k, const KNode& a) {
    return overRange(k, a, [](KValue acc, KValue v) {
        KSeq& items = acc.items();
        const std::size_t adding = v.kind == KValue::Seq ? v.items().size() : 1;
        // The sequence doubles at once when it grows: asked of the memory limit first, so that a
        // long one ends before that block passes it, not at the poll after.
        if (items.size() + adding > items.capacity())
            kernel_memory_need(std::max(2 * items.capacity(), items.size() + adding) * sizeof(KValue));
        if (v.kind == KValue::Seq) items.insert(items.end(), v.items().begin(), v.items().end());
        else items.push_back(std::move(v));
        return acc;
    }, KValue::seq(), nullptr, true, [](KValue& acc, std::size_t passes) {
        // One item a pass is the common case: the sequence takes that room at once instead of
        // copying itself through every doubling (each into memory never touched before, once
        // it is large).  Past kSeqRoomAtOnce items it doubles as it goes, as the memory limit
        // is asked for each block.
        const std::size_t room = std::min(passes, kSeqRoomAtOnce);
        kernel_memory_need(room * sizeof(KValue));
        acc.items().reserve(room);
    });
}

// Whether a node is made only of numbers, names, sums, products and powers: an expression whose
// evaluation has no effect and reads no procedure, so it may be evaluated with a name free.
bool plainArithmetic(const KNode& n) {
    switch (n.type) {
    case DAG_INTPOS:
    case DAG_INTNEG:
    case DAG_RATIONAL:
    case DAG_NAME: return true;
    case DAG_SUM:
    case DAG_PROD:
    case DAG_POWER:
    case DAG_RANGE:
        return std::all_of(n.kids.begin(), n.kids.end(), [](const KNodePtr& kid) { return !kid || plainArithmetic(*kid); });
    default: return false;
    }
}

// sum(f, k = a..b) with integer bounds more than kClosedFormTerms apart and a summand that is a
// polynomial in k or geometric in k, from its closed form: as the terms added one by one would
// give, in a time that does not grow with the range (sum(k^2, k = 1..10^6)).  nullopt for any
// other sum.
constexpr long kClosedFormTerms = 100;
constexpr int kClosedFormDegree = 100;

std::optional<KValue> closedNumericSum(KInterpreter& k, const KNode& argSeq) {
    if (argSeq.type != DAG_EXPSEQ || argSeq.kids.size() != 2) return std::nullopt;
    const KNode& body = *argSeq.kids[0];
    const KNode& spec = *argSeq.kids[1];
    if (spec.type != DAG_EQUATION || spec.kids[0]->type != DAG_NAME || !plainArithmetic(body) ||
        !plainArithmetic(*spec.kids[1]))
        return std::nullopt;
    const KValue over = k.eval(*spec.kids[1]);
    if (over.kind != KValue::Range || over.items()[0].kind != KValue::Expr || over.items()[1].kind != KValue::Expr)
        return std::nullopt;
    const ex lo = over.items()[0].ex(), hi = over.items()[1].ex();
    if (!is_a<numeric>(lo) || !is_a<numeric>(hi) || !ex_to<numeric>(lo).is_integer() || !ex_to<numeric>(hi).is_integer())
        return std::nullopt;
    if (hi < lo) return KValue(ex(0));
    const std::string& name = spec.kids[0]->text;
    const symbol index = kernel_symbol(name);
    const KValue value = k.withBinding(name, KValue(ex(index)), [&] { return k.eval(body); });
    if (value.kind != KValue::Expr) return std::nullopt;
    const ex term = value.ex();
    // A short range is added term by term as before; a closed form is worth it past that, for a
    // polynomial of moderate degree or a geometric term with a numeric ratio (a closed form with
    // a symbolic ratio, x^(10^6+1) over x-1, would cost more than the terms).
    if (ex_to<numeric>(hi - lo) < kClosedFormTerms) return std::nullopt;
    const bool polynomial = term.is_polynomial(index) && term.degree(index) <= kClosedFormDegree;
    const bool geometric = !polynomial && is_a<numeric>((term.subs(index == index + 1) / term).normal());
    if (!polynomial && !geometric) return std::nullopt;
    std::optional<ex> r = closedSum(k, term, index, lo, hi);
    if (!r) return std::nullopt;
    return KValue(r->expand());
}

// One step of a running sum or product (add, sum, mul, product): machine integers combine as
// words while the result fits one, other numbers as numbers, so that a sum over a range of
// integer terms makes no GiNaC sum for every term; the rest combine through GiNaC.
template <bool Sum>
KValue combineTerms(KInterpreter& k, const KValue& acc, const KValue& v) {
    const char* what = Sum ? "sum" : "product";
    std::int64_t a, b, r;
    if (kernel_word(acc, &a) && kernel_word(v, &b) &&
        !(Sum ? __builtin_add_overflow(a, b, &r) : __builtin_mul_overflow(a, b, &r)))
        return KValue::integer(r);
    const ex x = k.toEx(acc, what), y = k.toEx(v, what);
    if (kernel_is_exactly<numeric>(x) && kernel_is_exactly<numeric>(y)) {
        const numeric& m = ex_to<numeric>(x);
        const numeric& n = ex_to<numeric>(y);
        return KValue(Sum ? m.add(n) : m.mul(n));
    }
    return KValue(Sum ? x + y : x * y);
}

KValue sumLazy(KInterpreter& k, const KNode& a) {
    if (std::optional<KValue> closed = closedNumericSum(k, a)) return *closed;
    return overRange(k, a, [&](const KValue& acc, const KValue& v) {
        return combineTerms<true>(k, acc, v);
    }, KValue::integer(0), [&k](const ex& term, const symbol& i, const ex& lo, const ex& hi) {
        std::optional<ex> r = closedSum(k, term, i, lo, hi);
        if (!r) return KValue(kernel_inert_call("sum", {term, i == kernel_inert_call("..", {lo, hi})}));
        return KValue(*r);
    }, false, nullptr, [](std::int64_t a, std::int64_t v, std::int64_t* r) { return !__builtin_add_overflow(a, v, r); });
}

KValue productLazy(KInterpreter& k, const KNode& a) {
    return overRange(k, a, [&](const KValue& acc, const KValue& v) {
        return combineTerms<false>(k, acc, v);
    }, KValue::integer(1), [](const ex& term, const symbol& i, const ex& lo, const ex& hi) {
        std::optional<ex> r = closedProduct(term, i, lo, hi);
        if (!r) return KValue(kernel_inert_call("product", {term, i == kernel_inert_call("..", {lo, hi})}));
        return KValue(*r);
    }, false, nullptr, [](std::int64_t a, std::int64_t v, std::int64_t* r) { return !__builtin_mul_overflow(a, v, r); });
}

// x$n and f(i)$i=a..b
KValue dollarLazy(KInterpreter& k, const KNode& a) {
    if (a.type == DAG_EXPSEQ && a.kids.size() == 2 && a.kids[1]->type == DAG_EQUATION)
        return seqLazy(k, a);
    KValue args = k.evalArgs(a);
    kernel_need_args(args.items(), 2, 2);
    numeric n = intOf(args.items()[1]);
    if (n > 10000000) throw KError("sequence too long");
    KSeq out;
    for (numeric i = 0; i < n; i += 1) out.push_back(args.items()[0]);
    return KValue::seq(out);
}

// ---- integers ---------------------------------------------------------------------------------

KValue ifactorBuiltin(KInterpreter& k, const Args& a) {
    kernel_need_args(a, 1, 1);
    numeric n = intOf(a[0]);
    if (n.is_zero()) return KValue(ex(0));
    ex sign = n.is_negative() ? ex(-1) : ex(1);
    numeric m = abs(n);
    std::vector<std::pair<numeric, long>> factors;
    if (m != 1) factors = kernel_integer_factors(k, m);
    std::sort(factors.begin(), factors.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    ex r = sign;
    for (const auto& f : factors) r *= pow(kernel_inert_call("", {f.first}), f.second);
    return KValue(r);
}

KValue minmax(KInterpreter& k, const Args& a, bool wantMax) {
    if (a.empty()) throw KError("wrong number (or type) of parameters");
    KSeq items;
    for (const auto& v : a) {
        KSeq e = elements(v);
        items.insert(items.end(), e.begin(), e.end());
    }
    numeric best;
    std::size_t bestIndex = 0;
    exvector all;
    bool numericOnly = true;
    for (std::size_t i = 0; i < items.size(); ++i) {
        ex e = exOf(k, items[i]);
        all.push_back(e);
        ex f = e.evalf();
        if (!is_a<numeric>(f) || !ex_to<numeric>(f).is_real()) { numericOnly = false; continue; }
        numeric v = ex_to<numeric>(f);
        if (i == 0 || (wantMax ? v > best : v < best)) { best = v; bestIndex = i; }
    }
    if (!numericOnly) return KValue(kernel_inert_call(wantMax ? "max" : "min", all));
    return items[bestIndex];
}

// ---- interface variables ----------------------------------------------------------------------

KValue interfaceBuiltin(KInterpreter& k, const Args& a) {
    KValue last = KValue::seq();
    for (const auto& v : a) {
        KValue answer;
        if (isEquation(v)) {
            answer = k.sink().reply("SET", {v.items()[0], v.items()[1]});
        } else {
            answer = k.sink().reply("GET", {v});
        }
        std::string t;
        if (answer.kind == KValue::Expr && kernel_is_name(answer.ex(), &t) && t.rfind("Error, ", 0) == 0)
            throw KError(t.substr(7));
        if (!isEquation(v)) last = answer;
    }
    return last;
}

std::string joinText(const Args& a) {
    std::string m;
    for (std::size_t i = 0; i < a.size(); ++i) m += (i ? ", " : "") + kernel_value_text(a[i]);
    return m;
}

// Runs f on e with every fractional power of a non-number, every call of a function and every
// constant (Pi, gamma) replaced by a new symbol, and puts them back afterwards.  GiNaC's factor
// would otherwise merge sqrt(x^2) into x, which is wrong for negative x, and its gcd refuses a
// constant or a function call.
ex withFrozenRoots(const ex& e, const std::function<ex(const ex&)>& f) {
    exmap freeze, thaw;
    for (const_postorder_iterator i = e.postorder_begin(); i != e.postorder_end(); ++i) {
        if (is_a<constant>(*i) && !freeze.count(*i)) {
            symbol s;
            freeze[*i] = s;
            thaw[s] = *i;
            continue;
        }
        // Calls of functions (exp(x), sin(x)) are frozen whole: factor(x*exp(x)-exp(x)).
        if (is_a<function>(*i) && !freeze.count(*i)) {
            symbol s;
            freeze[*i] = s;
            thaw[s] = *i;
            continue;
        }
        if (!is_a<power>(*i) || is_a<numeric>(i->op(0))) continue;
        const ex& n = i->op(1);
        if (is_a<numeric>(n) && ex_to<numeric>(n).is_integer()) continue;
        if (freeze.count(*i)) continue;
        symbol s;
        freeze[*i] = s;
        thaw[s] = *i;
    }
    if (freeze.empty()) return f(e);
    return f(e.subs(freeze, subs_options::no_pattern)).subs(thaw, subs_options::no_pattern);
}

// Whether e holds a float.
bool hasFloat(const ex& e) {
    return kernel_has_part(e, [](const ex& p) { return is_a<numeric>(p) && !ex_to<numeric>(p).is_crational(); });
}

// Every float in e made the simplest rational that rounds to it.
ex rationalizeFloats(const ex& e) {
    struct Rationalize : map_function {
        ex operator()(const ex& e) override {
            if (is_a<numeric>(e)) {
                const numeric& n = ex_to<numeric>(e);
                if (n.is_crational()) return e;
                auto part = [](const numeric& r) {
                    return numeric(cln::rationalize(cln::the<cln::cl_R>(r.to_cl_N())));
                };
                return part(n.real()) + I * part(n.imag());
            }
            return e.map(*this);
        }
    } r;
    return r(e);
}

// factor of an expression with float coefficients: the floats made rationals, factored over the
// rationals, each factor made monic where its leading coefficient is a number, and the result
// in floats: factor(x^2-2.5*x+1.5) = (x-1.5)*(x-1.).
ex factorFloats(KInterpreter& k, const ex& e) {
    ex exact = rationalizeFloats(e);
    ex r = withFrozenRoots(exact, [&](const ex& q) {
        ex nd = q.normal().numer_denom();
        return kernel_factor_quotient(k, nd.op(0), nd.op(1));
    });
    exvector factors;
    if (is_a<mul>(r)) for (std::size_t i = 0; i < r.nops(); ++i) factors.push_back(r.op(i));
    else factors.push_back(r);
    ex unit = 1, rest = 1;
    for (const ex& f : factors) {
        ex base = f, expo = 1;
        if (is_a<power>(f) && is_a<numeric>(f.op(1)) && ex_to<numeric>(f.op(1)).is_integer()) {
            base = f.op(0);
            expo = f.op(1);
        }
        if (is_a<numeric>(base)) {
            unit *= pow(base, expo);
            continue;
        }
        symbol v;
        bool found = false;
        for (const_preorder_iterator i = base.preorder_begin(); i != base.preorder_end(); ++i)
            if (is_a<symbol>(*i) && (!found || ex_to<symbol>(*i).get_name() < v.get_name())) {
                v = ex_to<symbol>(*i);
                found = true;
            }
        if (found && base.is_polynomial(v)) {
            ex lc = base.expand().lcoeff(v);
            if (is_a<numeric>(lc) && !lc.is_zero()) {
                unit *= pow(lc, expo);
                base = (base / lc).expand();
            }
        }
        rest *= pow(base.evalf(), expo);
    }
    return unit.is_equal(1) ? rest : unit.evalf() * rest;
}

// ---- the tables -------------------------------------------------------------------------------

// Whether e is one of the calls that are a fixed expression of their argument's sign: abs(g),
// signum(g) and Heaviside(g).
bool isSignPiece(const ex& e) {
    if (is_ex_the_function(e, abs)) return true;
    if (!is_a<function>(e) || e.nops() != 1) return false;
    const std::string name = kernel_call_name(ex_to<function>(e));
    return name == "signum" || name == "Heaviside";
}

// The call c (see isSignPiece) where its argument is negative or positive.
ex signPieceValue(const ex& c, bool negative) {
    if (is_ex_the_function(c, abs)) return negative ? -c.op(0) : c.op(0);
    if (kernel_call_name(ex_to<function>(c)) == "signum") return negative ? -1 : 1;
    return negative ? 0 : 1;   // Heaviside
}

// The definite integral over lo..hi of an integrand with abs(g), signum(g) or Heaviside(g) in
// it, g a polynomial in x with rational coefficients whose real roots are known exactly (those
// of its linear and quadratic factors; a factor of higher degree must have no real root): the
// range is cut at the roots, and on each piece abs(g) is +g or -g, signum(g) +1 or -1 and
// Heaviside(g) 1 or 0, which the ordinary definite integral takes (a single point adds
// nothing).  False when the integrand is not of that kind or a piece has no certain answer.
bool definiteWithAbs(KInterpreter& k, const ex& f, const symbol& x, const ex& lo, const ex& hi, ex* out) {
    std::vector<ex> absCalls;
    for (const_preorder_iterator i = f.preorder_begin(); i != f.preorder_end(); ++i)
        if (isSignPiece(*i) && i->op(0).has(x) &&
            std::find_if(absCalls.begin(), absCalls.end(), [&](const ex& a) { return a.is_equal(*i); }) == absCalls.end())
            absCalls.push_back(*i);
    if (absCalls.empty()) return false;
    // A bound as a float, or +-infinity.
    auto where = [](const ex& b, int* inf, numeric* at) {
        *inf = kernel_infinity_sign(b);
        if (*inf != 0) return true;
        ex v = b.evalf();
        if (!is_a<numeric>(v) || !ex_to<numeric>(v).is_real()) return false;
        *at = ex_to<numeric>(v);
        return true;
    };
    int loInf = 0, hiInf = 0;
    numeric loAt, hiAt;
    if (!where(lo, &loInf, &loAt) || !where(hi, &hiInf, &hiAt)) return false;
    if (loInf > 0 || hiInf < 0 || (loInf == 0 && hiInf == 0 && loAt > hiAt)) return false;
    std::vector<std::pair<numeric, ex>> cuts;   // roots strictly inside the range, by value
    for (const ex& a : absCalls) {
        ex g = a.op(0).expand();
        if (!g.is_polynomial(x)) {
            // Another argument over a finite range: its sign changes found numerically, each root
            // taken only when an exact number (a rational or a rational multiple of Pi) is one.
            if (loInf != 0 || hiInf != 0) return false;
            constexpr int kSamples = 256;
            numeric previous;
            bool havePrevious = false, lastWasZero = false;
            for (int i = 0; i <= kSamples; ++i) {
                const numeric at = loAt + (hiAt - loAt) * numeric(i, kSamples);
                ex v;
                try {
                    v = g.subs(x == at).evalf();
                } catch (const std::exception&) {
                    return false;
                }
                if (!is_a<numeric>(v) || !ex_to<numeric>(v).is_real()) return false;
                // A value at rounding's level is taken as 0 (sin at a float near Pi).
                numeric value = ex_to<numeric>(v);
                if (abs(value) < numeric(1, 1000000000000LL)) value = 0;
                // A sample on a root is the root; a change of sign past one is that root again.
                const bool change = havePrevious && previous.is_negative() != value.is_negative() && !lastWasZero;
                if (value.is_zero() || change) {
                    numeric root = at;
                    const numeric from = loAt + (hiAt - loAt) * numeric(i - 1, kSamples);
                    if (!value.is_zero() && !kernel_find_root(k, g, x, from, at, &root)) return false;
                    ex exact;
                    bool exactFound = false;
                    const numeric inPi = ex_to<numeric>((root / Pi).evalf());
                    for (const numeric& guess : {numeric(cln::rationalize(cln::the<cln::cl_R>(
                                                     (numeric(cln::round1(cln::the<cln::cl_R>((inPi * 720).to_cl_N()))) / 720).to_cl_N()))),
                                                 numeric(cln::rationalize(cln::the<cln::cl_R>(
                                                     (numeric(cln::round1(cln::the<cln::cl_R>((root * 720).to_cl_N()))) / 720).to_cl_N())))}) {
                        for (const ex& candidate : {ex(guess * Pi), ex(guess)}) {
                            if (exactFound) break;
                            ex atCandidate;
                            try {
                                atCandidate = g.subs(x == candidate).normal();
                            } catch (const std::exception&) {
                                continue;
                            }
                            ex distance = (candidate - root).evalf();
                            if (atCandidate.is_zero() && is_a<numeric>(distance) && abs(ex_to<numeric>(distance)) < numeric(1, 1000000)) {
                                exact = candidate;
                                exactFound = true;
                            }
                        }
                    }
                    if (!exactFound) return false;
                    const numeric exactAt = ex_to<numeric>(exact.evalf());
                    const numeric margin = (hiAt - loAt) / 1000000000;
                    if (exactAt > loAt + margin && exactAt < hiAt - margin &&
                        std::none_of(cuts.begin(), cuts.end(), [&](const auto& c) { return abs(c.first - exactAt) < numeric(1, 1000000); }))
                        cuts.emplace_back(exactAt, exact);
                }
                lastWasZero = value.is_zero();
                if (!value.is_zero()) {
                    previous = value;
                    havePrevious = true;
                }
            }
            continue;
        }
        for (int d = 0; d <= g.degree(x); ++d) {
            ex c = g.coeff(x, d);
            if (!is_a<numeric>(c) || !ex_to<numeric>(c).is_rational()) return false;
        }
        ex fac = factor(g);
        exvector parts;
        if (is_a<mul>(fac)) for (std::size_t i = 0; i < fac.nops(); ++i) parts.push_back(fac.op(i));
        else parts.push_back(fac);
        for (ex part : parts) {
            if (is_a<power>(part)) part = part.op(0);
            if (!part.has(x)) continue;
            std::vector<ex> roots;
            const int deg = part.degree(x);
            if (deg == 1) {
                roots.push_back(-part.coeff(x, 0) / part.coeff(x, 1));
            } else if (deg == 2) {
                ex a2 = part.coeff(x, 2), a1 = part.coeff(x, 1), a0 = part.coeff(x, 0);
                numeric disc = ex_to<numeric>(a1 * a1 - 4 * a2 * a0);
                if (!disc.is_negative()) {
                    ex r = tidySqrt(disc);
                    roots.push_back(((-a1 - r) / (2 * a2)).normal());
                    roots.push_back(((-a1 + r) / (2 * a2)).normal());
                }
            } else if (!kernel_real_roots(k, part, x).empty()) {
                return false;
            }
            for (const ex& r : roots) {
                numeric at = ex_to<numeric>(r.evalf());
                if ((loInf == 0 && at <= loAt) || (hiInf == 0 && at >= hiAt)) continue;
                if (std::none_of(cuts.begin(), cuts.end(), [&](const auto& c) { return c.first == at; }))
                    cuts.emplace_back(at, r);
            }
        }
    }
    std::sort(cuts.begin(), cuts.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<numeric, ex>> points;
    points.emplace_back(loAt, lo);
    points.insert(points.end(), cuts.begin(), cuts.end());
    points.emplace_back(hiAt, hi);
    ex total = 0;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const bool fromInf = i == 0 && loInf != 0, toInf = i + 2 == points.size() && hiInf != 0;
        numeric mid = fromInf && toInf ? numeric(0)
                      : fromInf        ? points[i + 1].first - 1
                      : toInf          ? points[i].first + 1
                                       : (points[i].first + points[i + 1].first) / 2;
        exmap signs;
        for (const ex& a : absCalls) {
            ex v = a.op(0).subs(x == mid).evalf();
            if (!is_a<numeric>(v) || !ex_to<numeric>(v).is_real()) return false;
            signs[a] = signPieceValue(a, ex_to<numeric>(v).is_negative());
        }
        ex piece = f.subs(signs, subs_options::no_pattern);
        ex F = 0, r;
        if (!kernel_integrate(k, piece, x, &F)) F = 0;
        if (!kernel_definite_integral(k, piece, F, x, points[i].second, points[i + 1].second, &r)) return false;
        total += r;
    }
    *out = total;
    return true;
}

// The series at a of f that holds fractional powers (x - a)^(p/q) (cos(sqrt(x)) at 0): with
// x = a + t^L, L the least common multiple of the q's, those powers are t^(L*p/q) (t > 0, the
// side where they are real), f is a Taylor series in t, and t^j is (x - a)^(j/L).  An answer
// with whole exponents only is an ordinary series; one with fractional exponents is their
// sum with its order term.  nullopt when f has no such power, or another power of x - a that
// vanishes at a.
std::optional<ex> puiseuxSeries(const ex& f, const symbol& x, const ex& a, long order) {
    long L = 1;
    exmap powers;
    const symbol t("t_puiseux");
    for (const_preorder_iterator i = f.preorder_begin(); i != f.preorder_end(); ++i) {
        if (!is_a<power>(*i) || !i->op(0).has(x) || !is_a<numeric>(i->op(1))) continue;
        const numeric& e = ex_to<numeric>(i->op(1));
        if (e.is_integer()) continue;
        if (!e.is_rational()) return std::nullopt;
        const ex base = i->op(0).expand();
        if (!base.is_polynomial(x) || base.degree(x) != 1) {
            if (normal(base.subs(x == a)).is_zero()) return std::nullopt;
            continue;   // an ordinary Taylor series there
        }
        const ex c = base.coeff(x, 1);
        if (!normal(base.subs(x == a)).is_zero()) continue;
        if (!is_a<numeric>(c) || !ex_to<numeric>(c).is_rational() || !ex_to<numeric>(c).is_positive()) return std::nullopt;
        L = lcm(numeric(L), e.denom()).to_long();
        if (L > 64) return std::nullopt;
        powers[*i] = e;   // the exponent, its power in t made below
    }
    if (L == 1) return std::nullopt;
    exmap inT;
    for (const auto& [p, e] : powers) {
        const ex c = p.op(0).expand().coeff(x, 1);
        inT[p] = pow(c, e) * pow(t, e * L);
    }
    const ex g = f.subs(inT, subs_options::no_pattern).subs(x == a + pow(t, L));
    ex st;
    try {
        if (std::optional<ex> fs = kernel_taylor_series(g, t, 0, int(order * L))) st = *fs;
        else st = g.series(t == 0, int(order * L));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!is_a<pseries>(st)) return std::nullopt;
    const pseries& ps = ex_to<pseries>(st);
    epvector terms;
    ex sum = 0;
    bool whole = true;
    for (std::size_t i = 0; i < ps.nops(); ++i) {
        const ex c = ps.coeffop(i), e = ps.exponop(i) / L;
        if (c.has(t) && !is_order_function(c)) return std::nullopt;
        whole = whole && is_a<numeric>(e) && ex_to<numeric>(e).is_integer();
        terms.push_back(expair(c, e));
        sum += is_order_function(c) ? Order(pow(x - a, e)) : c * pow(x - a, e);
    }
    if (whole) return ex(pseries(x == a, std::move(terms)));
    return sum;
}

// ---- trigonometry --------------------------------------------------------------------------

// An argument r + c*Pi with c a multiple of 1/2: r and the quarter turns n = 2c mod 4; false
// for any other argument, and for c*Pi alone (GiNaC's own values take that).
bool quarterTurns(const ex& arg, ex* r, long* n) {
    if (!is_a<add>(arg)) return false;
    ex c = arg.coeff(Pi, 1);
    if (!is_a<numeric>(c) || c.is_zero()) return false;
    numeric twice = ex_to<numeric>(c) * 2;
    if (!twice.is_integer()) return false;
    *r = (arg - c * Pi).expand();
    if (r->has(Pi) || r->is_zero()) return false;
    *n = mod(twice, numeric(4)).to_long();
    return true;
}

ex sinOf(const ex& x) {
    ex r;
    long n;
    if (quarterTurns(x, &r, &n)) {
        static const int sign[] = {1, 1, -1, -1};
        return sign[n] * (n % 2 == 0 ? sin(r) : cos(r));
    }
    return sin(x);
}

ex cosOf(const ex& x) {
    ex r;
    long n;
    if (quarterTurns(x, &r, &n)) {
        static const int sign[] = {1, -1, -1, 1};
        return sign[n] * (n % 2 == 0 ? cos(r) : sin(r));
    }
    return cos(x);
}

ex tanOf(const ex& x) {
    ex r;
    long n;
    if (quarterTurns(x, &r, &n)) return n % 2 == 0 ? tan(r) : -cos(r) / sin(r);
    return tan(x);
}

// exp(c*ln(a) + rest) = a^c * exp(rest) for rational c: exp(3*ln(2)) = 8.
ex expOf(const ex& x) {
    exvector terms;
    if (is_a<add>(x)) for (std::size_t i = 0; i < x.nops(); ++i) terms.push_back(x.op(i));
    else terms.push_back(x);
    ex factor = 1, rest = 0;
    bool any = false;
    for (const ex& t : terms) {
        ex c = 1, l;
        bool isLog = false;
        exvector fs;
        if (is_a<mul>(t)) for (std::size_t i = 0; i < t.nops(); ++i) fs.push_back(t.op(i));
        else fs.push_back(t);
        for (const ex& f : fs) {
            if (!isLog && is_ex_the_function(f, log)) { l = f.op(0); isLog = true; }
            else c *= f;
        }
        if (isLog && is_a<numeric>(c) && ex_to<numeric>(c).is_rational()) {
            factor *= kernel_pow(l, c);
            any = true;
        } else {
            rest += t;
        }
    }
    return any ? factor * exp(rest) : exp(x);
}

// sin, cos and exp of sums and integer multiples written with sines, cosines and exponentials of
// the parts: expand(cos(3*x)) = 4*cos(x)^3 - 3*cos(x).
// A part met again at the same depth (cos(2*x) in two terms of a sum, sin(x) and cos(x) in both
// halves of a double angle) is expanded once: its expansions are kept for the call.
ex expandTrig(const ex& e, int depth = 0) {
    std::vector<exmap> done;   // by depth
    struct Expand : map_function {
        int depth;
        std::vector<exmap>& done;
        Expand(int d, std::vector<exmap>& memo) : depth(d), done(memo) {}
        ex operator()(const ex& x) override {
            if (x.nops() == 0) return x;   // a name or number: nothing to expand
            if (done.size() <= std::size_t(depth)) done.resize(std::size_t(depth) + 1);
            const exmap& known = done[std::size_t(depth)];
            if (auto it = known.find(x); it != known.end()) return it->second;
            ex y = expanded(x);   // may grow done: indexed again
            done[std::size_t(depth)].emplace(x, y);
            return y;
        }
        ex expanded(const ex& x) {
            ex y = x.map(*this);
            if (depth > 64) return y;
            const bool isSin = is_ex_the_function(y, sin), isCos = is_ex_the_function(y, cos);
            if (!isSin && !isCos && !is_ex_the_function(y, exp)) return y;
            ex arg = y.op(0).expand();
            ex a, b;
            if (is_a<add>(arg)) {
                a = arg.op(0);
                b = arg - a;
            } else if (is_a<mul>(arg)) {
                ex c = 1, rest = 1;
                for (std::size_t i = 0; i < arg.nops(); ++i)
                    (is_a<numeric>(arg.op(i)) ? c : rest) *= arg.op(i);
                if (!is_a<numeric>(c) || !ex_to<numeric>(c).is_integer() || abs(ex_to<numeric>(c)) < 2 ||
                    abs(ex_to<numeric>(c)) > 32)
                    return y;
                const numeric n = ex_to<numeric>(c);
                if (n.is_negative()) {
                    ex inner = Expand(depth + 1, done)(isSin ? sin(-arg) : isCos ? cos(-arg) : exp(-arg));
                    return isSin ? -inner : isCos ? inner : 1 / inner;
                }
                Expand inner(depth + 1, done);
                if (!isSin && !isCos) return inner(exp(rest)) * inner(exp((n - 1) * rest));
                // A multiple angle in cosines only, but for one sine in sin(n*x).
                ex sa = inner(sin(rest)), ca = inner(cos(rest)), sb = inner(sin((n - 1) * rest)),
                   cb = inner(cos((n - 1) * rest));
                return (isSin ? sa * cb + ca * sb : ca * cb - sa * sb)
                    .expand()
                    .subs(pow(sin(rest), 2) == 1 - pow(cos(rest), 2), subs_options::algebraic)
                    .expand();
            } else {
                return y;
            }
            Expand inner(depth + 1, done);
            if (is_ex_the_function(y, exp)) return inner(exp(a)) * inner(exp(b));
            ex sa = inner(sin(a)), ca = inner(cos(a)), sb = inner(sin(b)), cb = inner(cos(b));
            return (isSin ? sa * cb + ca * sb : ca * cb - sa * sb).expand();
        }
    } expand(depth, done);
    return expand(e).expand();
}

// c*x^n*exp(-a*x^2) (a > 0, n a natural number) over the whole line or from 0 to infinity, by
// the Gamma function: the Gaussian integrals, which have no elementary antiderivative.
bool gaussianIntegral(const ex& f, const symbol& x, const ex& lo, const ex& hi, ex* out) {
    const bool whole = kernel_infinity_sign(lo) < 0 && kernel_infinity_sign(hi) > 0;
    const bool half = lo.is_zero() && kernel_infinity_sign(hi) > 0;
    if (!whole && !half) return false;
    ex c = 1, a;
    long n = 0;
    bool found = false;
    exvector factors;
    if (is_a<mul>(f)) for (std::size_t i = 0; i < f.nops(); ++i) factors.push_back(f.op(i));
    else factors.push_back(f);
    for (const ex& g : factors) {
        if (!g.has(x)) { c *= g; continue; }
        if (g.is_equal(x)) { n += 1; continue; }
        if (is_a<power>(g) && g.op(0).is_equal(x) && is_a<numeric>(g.op(1)) && ex_to<numeric>(g.op(1)).is_pos_integer()) {
            n += ex_to<numeric>(g.op(1)).to_long();
            continue;
        }
        if (is_ex_the_function(g, exp) && !found) {
            ex arg = g.op(0).expand();
            if (!arg.is_polynomial(x) || arg.degree(x) != 2 || !arg.coeff(x, 1).is_zero()) return false;
            a = -arg.coeff(x, 2);
            c *= exp(arg.coeff(x, 0));
            ex av = a.evalf();
            if (!is_a<numeric>(av) || !ex_to<numeric>(av).is_real() || !ex_to<numeric>(av).is_positive()) return false;
            found = true;
            continue;
        }
        return false;
    }
    if (!found || n > 1000) return false;
    if (whole && n % 2 != 0) { *out = 0; return true; }
    // From 0 to infinity: Gamma((n+1)/2) / (2*a^((n+1)/2)); the whole line twice that (n even).
    const ex s = numeric(n + 1, 2);    // as an expression: tgamma of a numeric computes a float
    ex h = tgamma(s) / (2 * pow(a, s));
    *out = (c * (whole ? 2 * h : h)).normal();
    return true;
}

// Powers of two numbers in e made again as the kernel makes them (8^(1/2) = 2*2^(1/2)): a
// definite integral puts numbers into the antiderivative by substitution, which leaves them as
// they come.
ex tidyNumberPowers(const ex& e) {
    struct Tidy : map_function {
        ex operator()(const ex& e) override {
            if (is_a<power>(e) && is_a<numeric>(e.op(0)) && is_a<numeric>(e.op(1))) return kernel_pow(e.op(0), e.op(1));
            return e.map(*this);
        }
    } tidy;
    return tidy(e);
}

// lo..hi both rational multiples of one name a (int(sqrt(a^2-x^2), x=-a..a)): x = a*t makes the
// range numeric.  A power (a^2*r)^e of the integrand becomes abs(a)^(2*e)*r^e, which holds for
// every real a, so the answer needs no assumption on a's sign.
bool scaledRange(KInterpreter& k, const ex& f, const symbol& x, const ex& lo, const ex& hi, ex* out) {
    ex a;
    for (const ex& end : {lo, hi})
        for (const_preorder_iterator i = end.preorder_begin(); i != end.preorder_end(); ++i)
            if (is_a<symbol>(*i)) {
                if (!a.is_zero() && !a.is_equal(*i)) return false;
                a = *i;
            }
    if (a.is_zero() || a.is_equal(x) || !f.has(a)) return false;
    auto multiple = [&](const ex& end, ex* c) {
        *c = (end / a).normal();
        return is_a<numeric>(*c) && ex_to<numeric>(*c).is_rational();
    };
    ex c1, c2;
    if (!multiple(lo, &c1) || !multiple(hi, &c2)) return false;
    symbol t;
    ex g = f.subs(x == a * t, subs_options::no_pattern);
    exmap roots;
    for (const_preorder_iterator i = g.preorder_begin(); i != g.preorder_end(); ++i) {
        if (!is_a<power>(*i) || !i->op(0).has(a) || !is_a<numeric>(i->op(1)) || ex_to<numeric>(i->op(1)).is_integer())
            continue;
        const ex r = (i->op(0) / pow(a, 2)).normal();
        if (r.has(a)) return false;
        roots[*i] = pow(abs(a), 2 * i->op(1)) * pow(r, i->op(1));
    }
    g = collect_common_factors((g.subs(roots, subs_options::no_pattern) * a).normal());
    ex G, r;
    if (!kernel_integrate(k, g, t, &G) || !kernel_definite_integral(k, g, G, t, c1, c2, &r) || r.has(t)) return false;
    *out = r.normal();
    return true;
}

using Unary = ex (*)(const ex&);

std::map<std::string, KBuiltin> makeBuiltins() {
    std::map<std::string, KBuiltin> b;
    auto unary = [&](const char* name, const std::function<ex(const ex&)>& f) {
        b[name] = [f](KInterpreter& k, const Args& a) {
            kernel_need_args(a, 1, 1);
            return KValue(f(exOf(k, a[0])));
        };
    };
    unary("sin", sinOf);
    unary("cos", cosOf);
    unary("tan", tanOf);
    unary("sec", [](const ex& x) { return 1 / cos(x); });
    unary("csc", [](const ex& x) { return 1 / sin(x); });
    unary("cot", [](const ex& x) { return cos(x) / sin(x); });
    unary("exp", expOf);
    unary("ln", [](const ex& x) { return log(x); });
    unary("log", [](const ex& x) { return log(x); });
    unary("sqrt", [](const ex& x) { return is_a<numeric>(x) ? kernel_pow(x, numeric(1, 2)) : sqrt(x); });
    unary("abs", [](const ex& x) {
        // A real number's abs is the one GiNaC's abs() evaluates to, without making the call
        // (half of the work of each x^abs(i-j) of a matrix built by seq); one that is not
        // negative is its own.
        if (is_exactly_a<numeric>(x) && ex_to<numeric>(x).is_real())
            return ex_to<numeric>(x).is_negative() ? ex(abs(ex_to<numeric>(x))) : x;
        // GiNaC answers a float for an exact complex number; |a+b*I| is sqrt(a^2+b^2) exactly.
        if (is_a<numeric>(x) && ex_to<numeric>(x).is_crational() && !ex_to<numeric>(x).is_real()) {
            const numeric& n = ex_to<numeric>(x);
            return tidySqrt(n.real() * n.real() + n.imag() * n.imag());
        }
        return ex(abs(x));
    });
    unary("arcsin", [](const ex& x) { return asin(x); });
    unary("arccos", [](const ex& x) { return acos(x); });
    unary("sinh", [](const ex& x) { return sinh(x); });
    unary("cosh", [](const ex& x) { return cosh(x); });
    unary("tanh", [](const ex& x) { return tanh(x); });
    unary("arcsinh", [](const ex& x) { return asinh(x); });
    unary("arccosh", [](const ex& x) { return acosh(x); });
    unary("arctanh", [](const ex& x) { return atanh(x); });
    unary("GAMMA", [](const ex& x) { return tgamma(x); });
    unary("Zeta", [](const ex& x) { return zeta(x); });
    auto checkedFactorial = [](const ex& x) {
        // n! has about n*log2(n) bits.
        double bits = 0;
        if (is_a<numeric>(x) && ex_to<numeric>(x).is_pos_integer()) {
            double n = ex_to<numeric>(x).to_double();
            bits = n * std::log2(n + 1);
            kernel_check_integer_bits(bits);
        }
        return kernel_compute(bits > kernel_child_large_integer_bits, x, [&] { return factorial(x); });
    };
    unary("factorial", checkedFactorial);
    unary("!", checkedFactorial);
    unary("expand", [](const ex& x) {
        // Refuses an expansion no memory could hold before it starts; a long one runs where an
        // interrupt can abandon it.
        const double work = expansion_size(x).work();
        const bool trig = kernel_has_part(x, [](const ex& p) {
            return is_ex_the_function(p, sin) || is_ex_the_function(p, cos) || is_ex_the_function(p, exp);
        });
        if (trig) return expandTrig(x);
        return kernel_compute(work > kernel_child_large_expansion, x, [&] { return x.expand(); });
    });
    unary("normal", [](const ex& x) { return x.normal(); });
    unary("numer", [](const ex& x) { return x.numer(); });
    unary("denom", [](const ex& x) { return x.denom(); });
    b["arctan"] = [](KInterpreter& k, const Args& a) {
        kernel_need_args(a, 1, 2);
        return a.size() == 1 ? KValue(atan(exOf(k, a[0]))) : KValue(atan2(exOf(k, a[0]), exOf(k, a[1])));
    };
    b["binomial"] = [](KInterpreter& k, const Args& a) {
        kernel_need_args(a, 2, 2);
        return KValue(binomial(exOf(k, a[0]), exOf(k, a[1])));
    };
    // Structure-preserving versions of the unary algebra for lists, sets and equations.
    for (const char* name : {"expand", "normal", "numer", "denom"}) {
        KBuiltin plain = b[name];
        b[name] = [plain, name = std::string(name)](KInterpreter& k, const Args& a) {
            kernel_need_args(a, 1, 1);
            if (a[0].kind == KValue::Expr) return plain(k, a);
            return mapEx(a[0], [&](const ex& e) { return plain(k, {KValue(e)}).ex(); });
        };
    }
    b["factor"] = [](KInterpreter& k, const Args& a) {
        kernel_need_args(a, 1, 1);
        return mapEx(a[0], [&](const ex& e) {
            if (hasFloat(e)) return factorFloats(k, e);
            return withFrozenRoots(e, [&](const ex& r) {
                ex nd = r.normal().numer_denom();
                return kernel_factor_quotient(k, nd.op(0), nd.op(1));
            });
        });
    };
    b["simplify"] = [](KInterpreter& k, const Args& a) {
        kernel_need_args(a, 1, 1);
        return mapEx(a[0], [&](const ex& e) {
            // Without tangents, multiple angles or squares of sines the rewritten candidates
            // come out equal to e or to e.expand(): their normal() is taken once, and so is the
            // numer_denom() of a normal form that two candidates split (the quotient's and the
            // factored one's, e itself when it has no calls to freeze).
            std::vector<std::pair<ex, ex>> normals, splits;
            auto memoised = [](std::vector<std::pair<ex, ex>>& memo, const ex& c, auto make) {
                for (const auto& [from, to] : memo)
                    if (from.is_equal(c)) return to;
                ex n = make(c);
                memo.push_back({c, n});
                return n;
            };
            // Polynomials over the rationals (all but the quotients) take GiNaC's normal form
            // without its fraction arithmetic (kernel_normal.h).
            auto normalOf = [&](const ex& c) {
                return memoised(normals, c, [](const ex& x) {
                    ex n;
                    return kernel_polynomial_normal(x, &n) ? n : x.normal();
                });
            };
            auto numerDenomOf = [&](const ex& c) {
                return memoised(splits, c, [](const ex& x) {
                    ex nd;
                    return kernel_polynomial_numer_denom(x, &nd) ? nd : x.numer_denom();
                });
            };
            // The identities, made once: each sin(w)^2 and cosh(w)^2 of them is built and
            // evaluated anew otherwise.  An expression without a sine (a hyperbolic cosine)
            // has nothing the first (second) can match, and its substitution, a walk that tries
            // the pattern at every product and power, would give it back as it is.
            static const ex w = wild();
            static const ex sinSquared = pow(sin(w), 2) == 1 - pow(cos(w), 2);
            static const ex coshSquared = pow(cosh(w), 2) == 1 + pow(sinh(w), 2);
            auto hasSin = [](const ex& t) {
                return kernel_has_part(t, [](const ex& p) { return is_ex_the_function(p, sin); });
            };
            auto hasCosh = [](const ex& t) {
                return kernel_has_part(t, [](const ex& p) { return is_ex_the_function(p, cosh); });
            };
            auto inCosines = [&](const ex& t) {
                return (hasSin(t) ? t.subs(sinSquared, subs_options::algebraic) : t).expand();
            };
            const ex expanded = e.expand();
            const ex trig = hasSin(e) ? inCosines(e) : expanded;
            std::vector<ex> candidates = {e, normalOf(e), expanded, trig, normalOf(trig)};
            // Tangents, secants and multiple angles in sines and cosines of the single angles,
            // then the Pythagorean identities of circular and hyperbolic functions.
            try {
                exmap asSinCos;
                for (const_preorder_iterator i = e.preorder_begin(); i != e.preorder_end(); ++i)
                    if (is_ex_the_function(*i, tan)) asSinCos[*i] = sin(i->op(0)) / cos(i->op(0));
                ex opened = expandTrig(asSinCos.empty() ? e : e.subs(asSinCos, subs_options::no_pattern));
                ex pythagoras = hasSin(opened) ? opened.subs(sinSquared, subs_options::algebraic) : opened;
                if (hasCosh(pythagoras)) pythagoras = pythagoras.subs(coshSquared, subs_options::algebraic);
                pythagoras = pythagoras.expand();
                candidates.push_back(pythagoras);
                candidates.push_back(normalOf(pythagoras));
                // A quotient's numerator and denominator each with sin^2 in cosines, then
                // cancelled: (1-cos(2*x))/sin(x)^2 is 2 (the substitution does not reach the
                // negative power of a denominator).  Over a number denominator the quotient is
                // mostly the sum in cosines met before (pythagoras, e expanded): its normal()
                // is taken once.
                const ex nd = numerDenomOf(normalOf(opened));
                candidates.push_back(normalOf(inCosines(nd.op(0)) / inCosines(nd.op(1))));
            } catch (const std::exception&) {
            }
            try {
                candidates.push_back(withFrozenRoots(e, [&](const ex& r) {
                    ex nd = numerDenomOf(normalOf(r));
                    return kernel_factor_quotient(k, nd.op(0), nd.op(1));
                }));
            } catch (const std::exception&) {
            }
            // The shortest printed candidate, the first of equally short ones; a candidate equal
            // to one measured before prints alike and is not measured again.
            ex best = e;
            std::size_t bestLen = kernel_value_text(KValue(e)).size();
            for (std::size_t i = 1; i < candidates.size(); ++i) {
                const ex& c = candidates[i];
                bool seen = false;
                for (std::size_t j = 0; j < i && !seen; ++j) seen = candidates[j].is_equal(c);
                if (seen) continue;
                std::size_t len = kernel_value_text(KValue(c)).size();
                if (len < bestLen) { best = c; bestLen = len; }
            }
            return best;
        });
    };
    b["diff"] = [](KInterpreter& k, const Args& a) {
        if (a.size() < 2) throw KError("wrong number (or type) of parameters");
        KValue r = a[0];
        for (std::size_t i = 1; i < a.size(); ++i) {
            symbol x = symOf(a[i], "differentiation variable");
            r = mapEx(r, [&](const ex& e) {
                k.step();
                ex d;
                // The elementary path leaves no derivative of an unknown function behind.
                if (kernel_diff_elementary(e, x, &d)) return d;
                d = kernel_diff(k, e, x);
                if (!hasDerivative(d)) return d;
                try {
                    return inertDerivatives(d);
                } catch (const KError&) {
                    return kernel_inert_call("diff", {e, x});
                }
            });
        }
        return r;
    };
    b["int"] = [](KInterpreter& k, const Args& a) {
        kernel_need_args(a, 2, 2);
        ex f = exOf(k, a[0]);
        if (isEquation(a[1]) && a[1].items()[1].kind == KValue::Range) {
            symbol x = symOf(a[1].items()[0], "integration variable");
            ex lo = exOf(k, a[1].items()[1].items()[0]), hi = exOf(k, a[1].items()[1].items()[1]);
            // F(hi) - F(lo) holds only without singularities in between: the analysis checks
            // for them and answers infinity, a value, or nothing (the call stays unevaluated).
            ex F = 0, r;
            if (definiteWithAbs(k, f, x, lo, hi, &r)) return KValue(tidyNumberPowers(r));
            if (gaussianIntegral(f, x, lo, hi, &r)) return KValue(r);
            if (!kernel_integrate(k, f, x, &F)) F = 0;
            if (!f.is_zero() && kernel_definite_integral(k, f, F, x, lo, hi, &r)) return KValue(tidyNumberPowers(r));
            if (scaledRange(k, f, x, lo, hi, &r)) return KValue(tidyNumberPowers(r));
            if (f.is_zero()) return KValue(ex(0));
            return KValue(kernel_inert_call("int", {f, x == kernel_inert_call("..", {lo, hi})}));
        }
        symbol x = symOf(a[1], "integration variable");
        ex F;
        if (kernel_integrate(k, f, x, &F)) return KValue(F);
        return KValue(kernel_inert_call("int", {f, x}));
    };
    auto seriesBuiltin = [](KInterpreter& k, const Args& a) {
        kernel_need_args(a, 2, 3);
        ex f = exOf(k, a[0]);
        ex point = 0;
        symbol x;
        if (isEquation(a[1])) {
            x = symOf(a[1].items()[0], "series variable");
            point = exOf(k, a[1].items()[1]);
        } else {
            x = symOf(a[1], "series variable");
        }
        long order = 6;
        if (a.size() == 3) {
            numeric n = intOf(a[2]);
            if (n < 0 || n > 100000) throw KError("invalid order");
            order = n.to_long();
        }
        // A printed series read back: its O(...) term gives the order.
        exmap orderTerms;
        for (const_preorder_iterator i = f.preorder_begin(); i != f.preorder_end(); ++i) {
            if (!is_a<function>(*i) || ex_to<function>(*i).get_name() != "O" || i->nops() != 1) continue;
            ex arg = i->op(0).expand();
            if (arg.is_polynomial(x)) order = std::min(order, long(arg.degree(x)));
            orderTerms[*i] = 0;
        }
        // At +-infinity: the series of f(+-1/t) at t = 0, written back in powers of 1/x, with
        // the order term O(1/x^order), as a sum.
        if (const int side = kernel_infinity_sign(point); side != 0) {
            symbol t("t_series");
            ex inT = f.subs(x == side / t);
            ex st;
            if (std::optional<ex> fs = kernel_taylor_series(inT, t, 0, int(order))) st = *fs;
            else st = inT.series(t == 0, int(order));
            if (!is_a<pseries>(st)) return KValue(st.subs(t == side / x));
            const pseries& ps = ex_to<pseries>(st);
            ex sum = 0;
            for (std::size_t i = 0; i < ps.nops(); ++i) {
                ex back = pow(side / x, ps.exponop(i));
                if (is_order_function(ps.coeffop(i))) sum += Order(pow(x, -ps.exponop(i)));
                else sum += ps.coeffop(i).subs(t == side / x) * back;
            }
            return KValue(sum);
        }
        // FLINT's truncated series where the expression allows them, otherwise GiNaC's.
        auto taylor = [&](const ex& g) {
            if (std::optional<ex> s = kernel_taylor_series(g, x, point, int(order))) return *s;
            return g.series(x == point, int(order));
        };
        if (orderTerms.empty()) {
            if (std::optional<ex> p = puiseuxSeries(f, x, point, order)) return KValue(*p);
            return KValue(taylor(f));
        }
        f = f.subs(orderTerms, subs_options::no_pattern);
        ex r = taylor(f);
        // A polynomial part is expanded exactly; the O term it came with stays.
        const pseries& ps = ex_to<pseries>(r);
        if (ps.nops() > 0 && is_order_function(ps.coeffop(ps.nops() - 1))) return KValue(r);
        epvector terms;
        for (std::size_t i = 0; i < ps.nops(); ++i) terms.push_back(expair(ps.coeffop(i), ps.exponop(i)));
        terms.push_back(expair(Order(ex(1)), numeric(order)));
        return KValue(pseries(x == point, std::move(terms)));
    };
    b["series"] = seriesBuiltin;
    b["taylor"] = seriesBuiltin;
    b["limit"] = limitBuiltin;
    b["solve"] = solveBuiltin;
    b["fsolve"] = [](KInterpreter& k, const Args& a) {
        kernel_need_args(a, 1, 2);
        auto isCollection = [](const KValue& v) { return v.kind == KValue::Set || v.kind == KValue::List; };
        if (a.size() == 2 && isCollection(a[0]) && isCollection(a[1])) return fsolveSystem(k, a);
        ex z = asZero(k, a[0]);
        symbol x;
        if (a.size() == 2 && isEquation(a[1]) && a[1].items()[1].kind == KValue::Range) {
            x = symOf(a[1].items()[0], "variable");
            ex lo = exOf(k, a[1].items()[1].items()[0]).evalf(), hi = exOf(k, a[1].items()[1].items()[1]).evalf();
            if (!is_a<numeric>(lo) || !is_a<numeric>(hi) || !ex_to<numeric>(lo).is_real() ||
                !ex_to<numeric>(hi).is_real())
                throw KError("range bounds must be numbers");
            const numeric &l = ex_to<numeric>(lo), &h = ex_to<numeric>(hi);
            ex p = z.normal().numer().expand();
            if (p.is_polynomial(x) && z.normal().denom().is_polynomial(x)) {
                // Every real root in the range, double roots included.
                std::vector<numeric> roots = kernel_real_roots(k, p, x, &l, &h);
                KSeq out;
                for (const numeric& r : roots) out.push_back(KValue(r));
                if (!out.empty()) return KValue::seq(out);
            } else {
                numeric root;
                if (kernel_find_root(k, z, x, l, h, &root)) return KValue(root);
            }
            // No root found: the call stays unevaluated.
            return KValue(kernel_inert_call("fsolve", {z, x == kernel_inert_call("..", {l, h})}));
        }
        if (a.size() == 2) x = symOf(a[1], "variable");
        else {
            for (const_preorder_iterator i = z.preorder_begin(); i != z.preorder_end(); ++i)
                if (is_a<symbol>(*i)) { x = ex_to<symbol>(*i); break; }
        }
        ex p = z.normal().numer().expand();
        if (!p.is_polynomial(x)) {
            numeric root;
            if (rootNearZero(k, z, x, &root)) return KValue(root);
            // No sign change found: the call stays as written.
            return KValue::call("fsolve", a);
        }
        return KValue::seq(numericRoots(k, p, x));
    };
    b["subs"] = [](KInterpreter& k, const Args& a) {
        if (a.size() < 2) throw KError("wrong number (or type) of parameters");
        KValue r = a.back();
        for (std::size_t i = 0; i + 1 < a.size(); ++i) {
            exmap m;
            for (const auto& e : elements(a[i])) {
                if (!isEquation(e)) throw KError("substitutions must be equations");
                m[exOf(k, e.items()[0])] = exOf(k, e.items()[1]);
            }
            r = mapEx(r, [&](const ex& e) { return e.subs(m); });
        }
        return r;
    };
    b["eval"] = [](KInterpreter& k, const Args& a) {
        kernel_need_args(a, 1, 2);
        if (a.size() == 1) return a[0];
        exmap m;
        for (const auto& e : elements(a[1])) {
            if (!isEquation(e)) throw KError("substitutions must be equations");
            m[exOf(k, e.items()[0])] = exOf(k, e.items()[1]);
        }
        return mapEx(a[0], [&](const ex& e) { return e.subs(m); });
    };
    b["evalf"] = [](KInterpreter& k, const Args& a) {
        kernel_need_args(a, 1, 2);
        long d = k.digits();
        if (a.size() == 2) {
            numeric n = intOf(a[1]);
            if (n < 1 || n > 100000) throw KError("invalid number of digits");
            d = n.to_long();
        }
        KValue r = mapEx(a[0], [&](const ex& e) { return kernel_evalf(k, e, d); });
        r.digits = int(d);
        return r;
    };
    b["evalb"] = [](KInterpreter& k, const Args& a) {
        kernel_need_args(a, 1, 1);
        return evalb(k, a[0]);
    };
    b["nops"] = [](KInterpreter& k, const Args& a) {
        kernel_need_args(a, 1, 1);
        (void)k;
        if (a[0].kind == KValue::Expr) {
            const ex& e = a[0].ex();
            bool atomic = is_a<symbol>(e) || is_a<numeric>(e) || is_a<constant>(e);
            return KValue(numeric(atomic ? 1 : long(e.nops())));
        }
        if (a[0].kind == KValue::Str || a[0].kind == KValue::Proc) return KValue(numeric(1));
        return KValue(numeric(long(a[0].items().size())));
    };
    b["op"] = [](KInterpreter& k, const Args& a) {
        kernel_need_args(a, 1, 2);
        (void)k;
        const KValue& v = a.back();
        KSeq ops;
        if (v.kind == KValue::Expr) {
            const ex& e = v.ex();
            if (is_a<symbol>(e) || is_a<numeric>(e) || is_a<constant>(e)) ops.push_back(v);
            else for (std::size_t i = 0; i < e.nops(); ++i) ops.push_back(KValue(e.op(i)));
        } else if (v.kind == KValue::Str) {
            ops.push_back(v);
        } else {
            ops = v.items();
        }
        if (a.size() == 1) return KValue::seq(ops);
        long n = long(ops.size());
        if (a[0].kind == KValue::Range) {
            // op(i..j, e): the operands i to j as a sequence (negative positions count from
            // the end), NULL when j is before i.
            long lo = intOf(a[0].items()[0]).to_long(), hi = intOf(a[0].items()[1]).to_long();
            if (lo < 0) lo += n + 1;
            if (hi < 0) hi += n + 1;
            if (hi < lo) return KValue::seq();
            if (lo < 1 || hi > n) throw KError("improper op or subscript selector");
            return KValue::seq(KSeq(ops.begin() + (lo - 1), ops.begin() + hi));
        }
        numeric i = intOf(a[0]);
        long idx = i.to_long();
        if (idx < 0) idx += n + 1;
        if (idx == 0) return operatorOf(v);
        if (idx < 1 || idx > n) throw KError("improper op or subscript selector");
        return ops[std::size_t(idx - 1)];
    };
    b["lhs"] = [](KInterpreter&, const Args& a) {
        kernel_need_args(a, 1, 1);
        if (a[0].kind != KValue::Rel && a[0].kind != KValue::Range) throw KError("invalid argument");
        return a[0].items()[0];
    };
    b["rhs"] = [](KInterpreter&, const Args& a) {
        kernel_need_args(a, 1, 1);
        if (a[0].kind != KValue::Rel && a[0].kind != KValue::Range) throw KError("invalid argument");
        return a[0].items()[1];
    };
    b["coeff"] = [](KInterpreter& k, const Args& a) {
        kernel_need_args(a, 2, 3);
        ex p = exOf(k, a[0]).expand(), v = exOf(k, a[1]);
        int n = 1;
        if (a.size() == 3) n = int(intOf(a[2]).to_long());
        else if (is_a<power>(v) && is_a<numeric>(v.op(1)) && ex_to<numeric>(v.op(1)).is_integer()) {
            n = int(ex_to<numeric>(v.op(1)).to_long());
            v = v.op(0);
        }
        if (!is_a<symbol>(v)) throw KError("invalid variable");
        return KValue(p.coeff(v, n));
    };
    b["degree"] = [](KInterpreter& k, const Args& a) {
        kernel_need_args(a, 1, 2);
        ex p = exOf(k, a[0]).expand();
        if (a.size() == 2) return KValue(numeric(p.degree(exOf(k, a[1]))));
        // Total degree: the largest sum of exponents over the terms.
        long best = 0;
        auto termDegree = [](const ex& t) {
            long d = 0;
            auto one = [&](const ex& f) {
                if (is_a<symbol>(f)) d += 1;
                else if (is_a<power>(f) && is_a<symbol>(f.op(0)) && is_a<numeric>(f.op(1)))
                    d += ex_to<numeric>(f.op(1)).to_long();
            };
            if (is_a<mul>(t)) for (std::size_t i = 0; i < t.nops(); ++i) one(t.op(i));
            else one(t);
            return d;
        };
        if (is_a<add>(p)) for (std::size_t i = 0; i < p.nops(); ++i) best = std::max(best, termDegree(p.op(i)));
        else best = termDegree(p);
        return KValue(numeric(best));
    };
    // gcd and lcm of any number of arguments, folded pairwise.
    b["gcd"] = [](KInterpreter& k, const Args& a) {
        kernel_need_args(a, 1, std::size_t(-1));
        ex r = exOf(k, a[0]);
        for (std::size_t i = 1; i < a.size(); ++i) { k.step(); r = kernel_gcd(k, r, exOf(k, a[i])); }
        return KValue(r);
    };
    b["lcm"] = [](KInterpreter& k, const Args& a) {
        kernel_need_args(a, 1, std::size_t(-1));
        ex r = exOf(k, a[0]);
        for (std::size_t i = 1; i < a.size(); ++i) { k.step(); r = lcm(r, exOf(k, a[i])); }
        return KValue(r);
    };
    b["igcd"] = [](KInterpreter&, const Args& a) {
        kernel_need_args(a, 1, std::size_t(-1));
        numeric g = abs(intOf(a[0]));
        for (std::size_t i = 1; i < a.size(); ++i) g = gcd(g, intOf(a[i]));
        return KValue(g);
    };
    b["irem"] = [](KInterpreter&, const Args& a) {
        kernel_need_args(a, 2, 2);
        // A call by the name with machine integers is answered by word_irem before it gets here.
        numeric d = intOf(a[1]);
        if (d.is_zero()) throw KError("division by zero");
        return KValue(irem(intOf(a[0]), d));
    };
    b["iquo"] = [](KInterpreter&, const Args& a) {
        kernel_need_args(a, 2, 2);
        numeric d = intOf(a[1]);
        if (d.is_zero()) throw KError("division by zero");
        return KValue(iquo(intOf(a[0]), d));
    };
    b["mod"] = [](KInterpreter&, const Args& a) {
        kernel_need_args(a, 2, 2);
        numeric d = intOf(a[1]);
        if (d.is_zero()) throw KError("division by zero");
        // a &^ n mod m: the power taken modulo m all along, never made whole.
        if (a[0].kind == KValue::Call && a[0].text() == "&^" && a[0].items().size() == 2)
            return KValue(modularPower(intOf(a[0].items()[0]), intOf(a[0].items()[1]), abs(d)));
        return KValue(mod(intOf(a[0]), abs(d)));
    };
    // a &^ n stays as written: it means a power only to mod.
    b["&^"] = [](KInterpreter&, const Args& a) {
        kernel_need_args(a, 2, 2);
        return KValue::call("&^", a);
    };
    b["ifactor"] = ifactorBuiltin;
    b["isprime"] = [](KInterpreter&, const Args& a) {
        kernel_need_args(a, 1, 1);
        // A machine integer is tested as one; another integer is told by its exact class,
        // without intOf's dynamic_cast and copy.
        const KValue& v = a[0];
        std::int64_t w;
        if (v.kind == KValue::Expr && v.word(&w)) return kernel_bool(w > 1 && kernel_is_prime_word(std::uint64_t(w)));
        if (v.kind == KValue::Expr && kernel_is_exactly<numeric>(v.ex()) && ex_to<numeric>(v.ex()).is_integer())
            return kernel_bool(kernel_is_probable_prime(ex_to<numeric>(v.ex())));
        return kernel_bool(kernel_is_probable_prime(intOf(v)));
    };
    b["max"] = [](KInterpreter& k, const Args& a) { return minmax(k, a, true); };
    b["min"] = [](KInterpreter& k, const Args& a) { return minmax(k, a, false); };
    b["print"] = [](KInterpreter& k, const Args& a) {
        k.sink().reply("PRINT", a);
        return KValue::seq();
    };
    b["lprint"] = [](KInterpreter& k, const Args& a) {
        k.sink().reply("LPRINT", a);
        return KValue::seq();
    };
    b["ERROR"] = [](KInterpreter&, const Args& a) -> KValue { throw KError(joinText(a)); };
    b["interface"] = interfaceBuiltin;
    b["readlib"] = [](KInterpreter&, const Args& a) {
        kernel_need_args(a, 1, 1);
        std::string name;
        if (a[0].kind == KValue::Str) name = a[0].text();
        else if (a[0].kind != KValue::Expr || !kernel_is_name(a[0].ex(), &name))
            throw KError("library name expected");
        if (name == "context/init") {
            // Session start-up: a procedure that tells the help system the library folders.
            auto p = std::make_shared<KProc>();
            auto body = std::make_shared<KNode>();
            body->type = DAG_STATSEQ;
            auto call = std::make_shared<KNode>(), callee = std::make_shared<KNode>(), args = std::make_shared<KNode>();
            call->type = DAG_FUNCTION;
            callee->type = DAG_NAME;
            callee->text = "context/init/help";
            args->type = DAG_EXPSEQ;
            call->kids = {callee, args};
            body->kids.push_back(call);
            p->name = name;
            auto none = std::make_shared<KProcNames>();
            none->body = body;
            none->idsKnown = true;
            p->names = std::move(none);
            return KValue::procedure(p);
        }
        if (kernel_find_builtin(name) || kernel_find_lazy_builtin(name)) return KValue(kernel_symbol(name));
        throw KError("could not find library function " + name);
    };
    b["union"] = [](KInterpreter&, const Args& a) {
        KSeq all;
        for (const auto& s : a) {
            if (s.kind != KValue::Set) throw KError("sets expected");
            all.insert(all.end(), s.items().begin(), s.items().end());
        }
        return makeSet(all);
    };
    b["intersect"] = [](KInterpreter&, const Args& a) {
        if (a.empty()) throw KError("wrong number (or type) of parameters");
        for (const auto& s : a) if (s.kind != KValue::Set) throw KError("sets expected");
        KSeq r = a[0].items();
        for (std::size_t i = 1; i < a.size(); ++i) {
            KSeq keep;
            for (const auto& x : r)
                for (const auto& y : a[i].items())
                    if (kernel_value_equal(x, y)) { keep.push_back(x); break; }
            r = keep;
        }
        return makeSet(r);
    };
    b["minus"] = [](KInterpreter&, const Args& a) {
        kernel_need_args(a, 2, 2);
        if (a[0].kind != KValue::Set || a[1].kind != KValue::Set) throw KError("sets expected");
        KSeq r;
        for (const auto& x : a[0].items()) {
            bool found = false;
            for (const auto& y : a[1].items()) found = found || kernel_value_equal(x, y);
            if (!found) r.push_back(x);
        }
        return makeSet(r);
    };
    kernel_add_plot_builtins(b);
    kernel_add_help_builtins(b);
    kernel_add_matrix_builtins(b);
    kernel_add_library_builtins(b);
    kernel_add_dsolve_builtins(b);
    kernel_add_recurrence_builtins(b);
    return b;
}

std::map<std::string, KLazyBuiltin> makeLazy() {
    std::map<std::string, KLazyBuiltin> b;
    b["seq"] = seqLazy;
    // eval(e, n) with n a number evaluates e's names n levels, so e is not evaluated first;
    // eval(e) and eval(e, substitutions) take their arguments evaluated.
    b["eval"] = [](KInterpreter& k, const KNode& a) {
        if (a.type == DAG_EXPSEQ && a.kids.size() == 2) {
            KValue second = k.eval(*a.kids[1]);
            std::int64_t levels;
            if (kernel_word(second, &levels)) {
                if (levels < 1 || levels > KInterpreter::MAX_CALL_DEPTH)
                    throw KError("the number of levels must be positive");
                return k.evalLevels(*a.kids[0], int(levels));
            }
            return (*kernel_find_builtin("eval"))(k, {k.eval(*a.kids[0]), std::move(second)});
        }
        return (*kernel_find_builtin("eval"))(k, k.evalArgList(a));
    };
    b["sum"] = sumLazy;
    b["add"] = sumLazy;
    b["product"] = productLazy;
    b["mul"] = productLazy;
    b["$"] = dollarLazy;
    kernel_add_context_builtins(b);
    kernel_add_sheet_builtins(b);
    kernel_add_help_lazy_builtins(b);
    kernel_add_smartplot_builtins(b);
    return b;
}

}  // namespace

namespace {

// irem, iquo and mod of machine integers, as the built-ins compute them; false where the
// built-in would raise an error (division by zero, a wrong count) or the result would not fit.
bool word_irem(const std::int64_t* args, std::size_t count, std::int64_t* out) {
    if (count != 2 || args[1] == 0) return false;
    *out = args[1] == -1 ? 0 : args[0] % args[1];   // the dividend's sign, as C++'s %; INT64_MIN % -1 traps
    return true;
}

bool word_iquo(const std::int64_t* args, std::size_t count, std::int64_t* out) {
    if (count != 2 || args[1] == 0 || (args[1] == -1 && args[0] == INT64_MIN)) return false;
    *out = args[0] / args[1];   // toward zero, as iquo
    return true;
}

bool word_mod(const std::int64_t* args, std::size_t count, std::int64_t* out) {
    if (count != 2 || args[1] == 0 || args[1] == INT64_MIN) return false;
    const std::int64_t m = args[1] < 0 ? -args[1] : args[1];
    const std::int64_t r = args[0] % m;
    *out = r < 0 ? r + m : r;   // in 0 .. |m|-1, as mod
    return true;
}

}  // namespace

KWordBuiltin kernel_find_word_builtin(const std::string& name) {
    if (name == "irem") return word_irem;
    if (name == "iquo") return word_iquo;
    if (name == "mod") return word_mod;
    return nullptr;
}

const KBuiltin* kernel_find_builtin(const std::string& name) {
    static const std::map<std::string, KBuiltin> table = makeBuiltins();
    auto it = table.find(name);
    return it == table.end() ? nullptr : &it->second;
}

const KLazyBuiltin* kernel_find_lazy_builtin(const std::string& name) {
    static const std::map<std::string, KLazyBuiltin> table = makeLazy();
    auto it = table.find(name);
    return it == table.end() ? nullptr : &it->second;
}

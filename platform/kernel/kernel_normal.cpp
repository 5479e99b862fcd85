// Normal forms of polynomials over the rationals: see kernel_normal.h, whose numbered rules the
// checks below follow.

#include "kernel_normal.h"

#include <vector>

#include "KValue.h"

using namespace GiNaC;

namespace {

using kernel_detail::PairAccess;
using kernel_detail::PowerAccess;

bool rationalNumber(const ex& e) {
    return kernel_is_exactly<numeric>(e) && ex_to<numeric>(e).is_rational();
}

// The walk of rules 1 and 2: calls only where `calls`; each distinct call met is kept in
// `seen` once its arguments passed, each exp call also in `exps`.  Sums and products are read
// pair by pair in place (op() would make every term and factor anew).
struct Walk {
    std::vector<ex> seen, exps;

    // An argument normal() leaves as it is: an expanded polynomial over the rationals in names.
    bool stableArgument(const ex& a) {
        return taken(a, false) && a.is_equal(a.expand());
    }

    bool taken(const ex& e, bool calls) {
        if (kernel_is_exactly<numeric>(e)) return rationalNumber(e);
        if (is_a<symbol>(e)) return true;
        if (is_exactly_a<function>(e)) {
            if (!calls) return false;
            for (const ex& c : seen)
                if (c.is_equal(e)) return true;
            for (std::size_t i = 0; i < e.nops(); ++i)
                if (!stableArgument(e.op(i))) return false;
            seen.push_back(e);
            if (is_ex_the_function(e, exp)) exps.push_back(e);
            return true;
        }
        if (kernel_is_exactly<power>(e)) {
            const ex& base = PowerAccess::base_of(ex_to<power>(e));
            const ex& exponent = PowerAccess::exponent_of(ex_to<power>(e));
            return positivePower(base, exponent, calls);
        }
        const bool sum = kernel_is_exactly<add>(e);
        if (!sum && !kernel_is_exactly<mul>(e)) return false;
        const expairseq& s = ex_to<expairseq>(e);
        if (!rationalNumber(PairAccess::overall(s))) return false;
        for (const expair& p : PairAccess::pairs(s)) {
            // A term is rest*coeff, a factor rest^coeff.
            if (sum ? !rationalNumber(p.coeff) || !taken(p.rest, calls)
                    : p.coeff.is_equal(1) ? !taken(p.rest, calls) : !positivePower(p.rest, p.coeff, calls))
                return false;
        }
        return true;
    }

    // base^exponent: a name or a call to a positive integer power.
    bool positivePower(const ex& base, const ex& exponent, bool calls) {
        if (!kernel_is_exactly<numeric>(exponent) || !ex_to<numeric>(exponent).is_pos_integer()) return false;
        return is_a<symbol>(base) || (is_exactly_a<function>(base) && taken(base, calls));
    }
};

// exp(c*s) as (s, c) for a name s and a rational c.
bool multipleOfName(const ex& call, ex* name, numeric* c) {
    const ex& a = call.op(0);
    if (is_a<symbol>(a)) {
        *name = a;
        *c = 1;
        return true;
    }
    if (is_exactly_a<mul>(a) && a.nops() == 2 && is_a<symbol>(a.op(0)) && rationalNumber(a.op(1))) {
        *name = a.op(0);
        *c = ex_to<numeric>(a.op(1));
        return true;
    }
    return false;
}

// Rule 3 over the exps of e.
bool expsApart(const std::vector<ex>& exps) {
    if (exps.size() < 2) return true;
    ex name;
    numeric first;
    for (const ex& call : exps) {
        ex s;
        numeric c;
        if (!multipleOfName(call, &s, &c)) return false;
        if (name.is_zero()) {
            name = s;
            first = c;
        } else if (!s.is_equal(name) || c.is_positive() != first.is_positive()) {
            return false;
        }
    }
    return true;
}

// Whether some term of the expanded E multiplies two exps.
bool termWithTwoExps(const ex& E) {
    auto count = [](const ex& term) {
        int n = 0;
        if (is_exactly_a<mul>(term)) {
            for (std::size_t i = 0; i < term.nops(); ++i) {
                const ex& f = term.op(i);
                if (is_ex_the_function(f, exp) || (is_exactly_a<power>(f) && is_ex_the_function(f.op(0), exp))) ++n;
            }
        }
        return n;
    };
    if (is_exactly_a<add>(E)) {
        for (std::size_t i = 0; i < E.nops(); ++i)
            if (count(E.op(i)) > 1) return true;
        return false;
    }
    return count(E) > 1;
}

// e expanded, when e is taken.
bool expandedForm(const ex& e, ex* E) {
    Walk walk;
    if (!walk.taken(e, true) || !expsApart(walk.exps)) return false;
    if (kernel_is_exactly<mul>(e))
        for (const expair& p : PairAccess::pairs(ex_to<mul>(e)))
            if (kernel_is_exactly<add>(p.rest)) return false;
    *E = e.expand();
    return walk.exps.empty() || !termWithTwoExps(*E);
}

// The least common multiple of the denominators of E's coefficients.
numeric commonDenominator(const ex& E) {
    auto coefficientOf = [](const ex& term) -> numeric {
        if (is_exactly_a<numeric>(term)) return ex_to<numeric>(term);
        if (is_exactly_a<mul>(term)) {
            const ex& last = term.op(term.nops() - 1);   // the overall coefficient comes last
            if (is_exactly_a<numeric>(last)) return ex_to<numeric>(last);
        }
        return 1;
    };
    if (!is_exactly_a<add>(E)) return coefficientOf(E).denom();
    numeric d = 1;
    for (std::size_t i = 0; i < E.nops(); ++i) d = lcm(d, coefficientOf(E.op(i)).denom());
    return d;
}

}  // namespace

bool kernel_polynomial_normal(const ex& e, ex* out) {
    ex E;
    if (!expandedForm(e, &E)) return false;
    *out = E;
    return true;
}

bool kernel_polynomial_numer_denom(const ex& e, ex* out) {
    ex E;
    if (!expandedForm(e, &E)) return false;
    const numeric d = commonDenominator(E);
    *out = lst{(d * E).expand(), d};
    return true;
}

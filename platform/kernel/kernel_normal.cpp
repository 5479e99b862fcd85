// Normal forms of polynomials over the rationals: see kernel_normal.h, whose numbered rules the
// checks below follow.

#include "kernel_normal.h"

#include <vector>

using namespace GiNaC;

namespace {

bool rationalNumber(const ex& e) {
    return is_exactly_a<numeric>(e) && ex_to<numeric>(e).is_rational();
}

// Rules 1 and 2: e is built of what is taken; calls only where `calls`, each exp call met kept
// in *exps (once).
bool taken(const ex& e, bool calls, std::vector<ex>* exps);

// An argument normal() leaves as it is: an expanded polynomial over the rationals in names.
bool stableArgument(const ex& a) {
    return taken(a, false, nullptr) && a.is_equal(a.expand());
}

bool taken(const ex& e, bool calls, std::vector<ex>* exps) {
    if (is_exactly_a<numeric>(e)) return rationalNumber(e);
    if (is_a<symbol>(e)) return true;
    if (is_exactly_a<function>(e)) {
        if (!calls) return false;
        for (std::size_t i = 0; i < e.nops(); ++i)
            if (!stableArgument(e.op(i))) return false;
        if (is_ex_the_function(e, exp)) {
            bool known = false;
            for (const ex& k : *exps) known = known || k.is_equal(e);
            if (!known) exps->push_back(e);
        }
        return true;
    }
    if (is_exactly_a<power>(e)) {
        const ex& base = e.op(0);
        if (!is_exactly_a<numeric>(e.op(1)) || !ex_to<numeric>(e.op(1)).is_pos_integer()) return false;
        return is_a<symbol>(base) || (is_exactly_a<function>(base) && taken(base, calls, exps));
    }
    if (is_exactly_a<add>(e) || is_exactly_a<mul>(e)) {
        for (std::size_t i = 0; i < e.nops(); ++i)
            if (!taken(e.op(i), calls, exps)) return false;
        return true;
    }
    return false;
}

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
    std::vector<ex> exps;
    if (!taken(e, true, &exps) || !expsApart(exps)) return false;
    if (is_exactly_a<mul>(e))
        for (std::size_t i = 0; i < e.nops(); ++i)
            if (is_exactly_a<add>(e.op(i))) return false;
    *E = e.expand();
    return !termWithTwoExps(*E);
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

// Equations that reduce to polynomials: see kernel_solve_reduce.h.

#include "kernel_solve_reduce.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "kernel_analysis.h"

using namespace GiNaC;

namespace {

bool isCallNamed(const ex& e, const char* name) {
    return is_a<function>(e) && kernel_call_name(ex_to<function>(e)) == name;
}

// The polynomial roots of p in t, through solve.
KSeq rootsOf(KInterpreter& k, const ex& p, const symbol& t) {
    KValue found = (*kernel_find_builtin("solve"))(k, {KValue(p), KValue(ex(t))});
    return found.kind == KValue::Seq ? found.items() : KSeq{found};
}

// Whether e is a*x + b with a non-zero and a, b free of x.
bool isLinear(const ex& e, const symbol& x) {
    const ex u = e.expand();
    return u.is_polynomial(x) && u.degree(x) == 1;
}

constexpr const char* kFunctions[] = {"exp", "ln", "sin", "cos", "tan"};

// The inverse of g at r.
ex inverseAt(const std::string& g, const ex& r) {
    if (g == "exp") return log(r);
    if (g == "ln") return exp(r);
    if (g == "sin") return asin(r);
    if (g == "cos") return acos(r);
    return atan(r);
}

// e as a polynomial in t = g(u) for one function g and one linear argument u; nullopt otherwise.
struct Substituted {
    ex polynomial, argument;
    std::string function;
};

std::optional<Substituted> substitute(const ex& e, const symbol& x, const symbol& t) {
    for (const char* g : kFunctions) {
        // The calls of g in e: all must have one linear argument u, or, for exp, integer
        // multiples of it.
        exvector calls;
        for (const_preorder_iterator i = e.preorder_begin(); i != e.preorder_end(); ++i)
            if (isCallNamed(*i, g)) calls.push_back(*i);
        // u: the argument of which all others are integer multiples (exp(2*x) and exp(x): x).
        std::optional<ex> u;
        for (const ex& candidate : calls) {
            bool divides = isLinear(candidate.op(0), x);
            for (const ex& c : calls) {
                const ex ratio = normal(c.op(0) / candidate.op(0));
                divides = divides && is_a<numeric>(ratio) && ex_to<numeric>(ratio).is_integer();
            }
            if (divides) {
                u = candidate.op(0);
                break;
            }
        }
        if (!u) continue;
        bool fits = true;
        exmap m;
        for (const ex& call : calls) {
            const ex arg = call.op(0);
            const ex ratio = normal(arg / *u);
            if (ratio.is_equal(1)) {
                m[call] = t;
            } else if (std::string(g) == "exp") {
                m[call] = pow(t, ratio);
            } else {
                fits = false;
                break;
            }
        }
        if (!fits) continue;
        const ex in = normal(e.subs(m, subs_options::no_pattern));
        if (in.has(x)) continue;
        const ex p = in.numer().expand();
        if (!p.is_polynomial(t)) continue;
        return Substituted{p, *u, g};
    }
    return std::nullopt;
}

// Whether e vanishes at x = r: exactly, or to far more digits than rounding leaves.
bool vanishesAt(KInterpreter& k, const ex& e, const symbol& x, const ex& r) {
    const ex at = e.subs(x == r);
    if (normal(at).is_zero()) return true;
    const ex v = kernel_evalf(k, at, k.digits() + 20);
    if (!is_a<numeric>(v)) return false;
    return abs(ex_to<numeric>(v)) < pow(numeric(10), -(k.digits() + 5));
}

// A root that is written out (no RootOf in it).
bool writtenRoot(const KValue& v) {
    return v.kind == KValue::Expr && !kernel_has_part(v.ex(), [](const ex& p) { return isCallNamed(p, "RootOf"); });
}

// e as A + B*sqrt(p) with a single square root; false otherwise.
bool oneSquareRoot(const ex& e, const symbol& x, ex* A, ex* B, ex* p) {
    std::optional<ex> root;
    for (const_preorder_iterator i = e.preorder_begin(); i != e.preorder_end(); ++i) {
        if (!is_a<power>(*i) || !i->op(0).has(x)) continue;
        if (!i->op(1).is_equal(numeric(1, 2))) return false;
        if (root && !root->is_equal(*i)) return false;
        root = *i;
    }
    if (!root) return false;
    const symbol s("solve_root");
    const ex in = e.subs(*root == s, subs_options::no_pattern).expand();
    if (!in.is_polynomial(lst{x, s}) || in.degree(s) != 1) return false;
    *A = in.coeff(s, 0);
    *B = in.coeff(s, 1);
    *p = root->op(0);
    return true;
}

}  // namespace

bool kernel_solve_reducible(KInterpreter& k, const ex& e, const symbol& x, KSeq* out) {
    const symbol t("solve_t");
    if (std::optional<Substituted> s = substitute(e, x, t)) {
        const ex u = s->argument.expand();
        const ex a = u.coeff(x, 1), b = u.coeff(x, 0);
        for (const KValue& r : rootsOf(k, s->polynomial, t)) {
            if (r.kind != KValue::Expr) return false;
            // exp never takes 0; ln, sin, cos, tan each answer one value.
            if (s->function == "exp" && r.ex().is_zero()) continue;
            out->push_back(KValue(normal((inverseAt(s->function, r.ex()) - b) / a)));
        }
        return true;
    }
    ex A, B, p;
    if (oneSquareRoot(e, x, &A, &B, &p)) {
        const ex squared = (A * A - B * B * p).expand();
        if (!squared.is_polynomial(x)) return false;
        for (const KValue& r : rootsOf(k, squared, x)) {
            if (r.kind != KValue::Expr) return false;
            if (vanishesAt(k, e, x, r.ex())) out->push_back(r);
        }
        return true;
    }
    return false;
}

bool kernel_solve_polynomial_pair(KInterpreter& k, const ex& p1, const ex& p2, const symbol& x, const symbol& y,
                                  std::vector<std::pair<ex, ex>>* out) {
    const lst both{x, y};
    const ex a = p1.expand(), b = p2.expand();
    if (!a.is_polynomial(both) || !b.is_polynomial(both)) return false;
    const ex r = resultant(a, b, y).expand();
    if (r.is_zero()) return false;   // a common factor: infinitely many solutions
    if (!r.has(x)) return true;      // no solution
    exvector xs;
    for (const KValue& v : rootsOf(k, r, x)) {
        if (!writtenRoot(v)) return false;
        const bool seen = std::any_of(xs.begin(), xs.end(), [&](const ex& s) { return normal(s - v.ex()).is_zero(); });
        if (!seen) xs.push_back(v.ex());
    }
    for (const ex& xr : xs) {
        const ex q1 = a.subs(x == xr).expand(), q2 = b.subs(x == xr).expand();
        const ex q = q1.has(y) ? q1 : q2;
        const ex other = q1.has(y) ? q2 : q1;
        if (!q.has(y)) return false;   // every y: infinitely many solutions
        exvector ys;
        for (const KValue& v : rootsOf(k, q, y)) {
            if (!writtenRoot(v)) return false;
            if (!vanishesAt(k, other, y, v.ex())) continue;
            const bool seen = std::any_of(ys.begin(), ys.end(), [&](const ex& s) { return normal(s - v.ex()).is_zero(); });
            if (!seen) ys.push_back(v.ex());
        }
        for (const ex& yr : ys) out->push_back({xr, yr});
    }
    return true;
}

bool kernel_solve_polynomial_triple(KInterpreter& k, const exvector& ps, const symbol& x, const symbol& y,
                                    const symbol& z, std::vector<exvector>* out) {
    const lst all{x, y, z};
    exvector eqs;
    for (const ex& p : ps) {
        eqs.push_back(p.expand());
        if (!eqs.back().is_polynomial(all)) return false;
    }
    // The pivot: the equation of lowest degree in z that has it.  Its resultant with each other
    // equation that has z (the others as they are) leaves two equations in x and y.
    int pivot = -1;
    for (int i = 0; i < 3; ++i)
        if (eqs[i].has(z) && (pivot < 0 || eqs[i].degree(z) < eqs[pivot].degree(z))) pivot = i;
    if (pivot < 0) return false;   // z free: infinitely many solutions
    exvector reduced;
    for (int i = 0; i < 3; ++i) {
        if (i == pivot) continue;
        k.step();
        reduced.push_back(eqs[i].has(z) ? resultant(eqs[pivot], eqs[i], z).expand() : eqs[i]);
        if (reduced.back().is_zero()) return false;   // a common factor
    }
    std::vector<std::pair<ex, ex>> pairs;
    if (!kernel_solve_polynomial_pair(k, reduced[0], reduced[1], x, y, &pairs)) return false;
    // Each (x, y) of the pair is completed by the z that solve all three there; a pair the
    // resultants gave without such a z is dropped.
    for (const auto& [xr, yr] : pairs) {
        exvector at;
        for (const ex& e : eqs) at.push_back(e.subs(lst{x, y}, lst{xr, yr}).expand());
        int with = -1;
        for (int i = 0; i < 3 && with < 0; ++i)
            if (at[i].has(z)) with = i;
        if (with < 0) {
            if (std::all_of(at.begin(), at.end(), [](const ex& e) { return normal(e).is_zero(); })) return false;
            continue;
        }
        exvector zs;
        for (const KValue& v : rootsOf(k, at[with], z)) {
            if (!writtenRoot(v)) return false;
            const bool all3 = std::all_of(at.begin(), at.end(), [&](const ex& e) { return vanishesAt(k, e, z, v.ex()); });
            const bool seen = std::any_of(zs.begin(), zs.end(), [&](const ex& s) { return normal(s - v.ex()).is_zero(); });
            if (all3 && !seen) zs.push_back(v.ex());
        }
        for (const ex& zr : zs) out->push_back({xr, yr, zr});
    }
    return true;
}

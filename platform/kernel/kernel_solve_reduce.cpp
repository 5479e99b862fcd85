// Equations that reduce to polynomials: see kernel_solve_reduce.h.

#include "kernel_solve_reduce.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "kernel_analysis.h"
#include "kernel_linalg.h"

using namespace GiNaC;

namespace {

// resultant(a, b, x).expand(), through FLINT where it takes the two.
ex solveResultant(const ex& a, const ex& b, const symbol& x) {
    if (std::optional<ex> r = kernel_fast_resultant(a, b, x)) return *r;
    return resultant(a, b, x).expand();
}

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

// Solutions in ascending order of their real values, then of their imaginary parts (the
// factors they came from are in GiNaC's order, which changes from run to run); a solution
// without a numeric value keeps its place after those.
void sortByValue(KInterpreter& k, KSeq* roots) {
    std::vector<std::pair<numeric, numeric>> keys;
    for (const KValue& r : *roots) {
        const ex v = kernel_evalf(k, r.ex(), k.digits() + 10);
        if (!is_a<numeric>(v)) return;
        keys.push_back({ex_to<numeric>(v).real(), ex_to<numeric>(v).imag()});
    }
    std::vector<std::size_t> order(roots->size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (keys[a].first != keys[b].first) return keys[a].first < keys[b].first;
        return keys[a].second < keys[b].second;
    });
    KSeq sorted;
    for (std::size_t i : order) sorted.push_back((*roots)[i]);
    *roots = std::move(sorted);
}

// cos(n*u) and sin(n*u) for an integer n, in c = cos(u) and s = sin(u): the Chebyshev
// recurrences cos((n+1)u) = 2c cos(nu) - cos((n-1)u), likewise for sin.
ex multipleAngle(bool sine, long n, const ex& c, const ex& s) {
    if (n < 0) return sine ? -multipleAngle(true, -n, c, s) : multipleAngle(false, -n, c, s);
    ex before = sine ? ex(0) : ex(1), now = sine ? s : c;
    if (n == 0) return before;
    for (long i = 1; i < n; ++i) {
        const ex next = (2 * c * now - before).expand();
        before = now;
        now = next;
    }
    return now;
}

// The principal solutions of e = 0 when e is a rational function of sin and cos of integer
// multiples of one linear argument u (cos(2x) = cos(x), sin(2x) = cos(x)): e becomes a
// polynomial in c = cos(u) and s = sin(u), whose factors in c alone or in s alone (s^2 and c^2
// taken for 1 - c^2 and 1 - s^2 where only even powers of the other stand) give u = arccos(r)
// or arcsin(r) for their roots r.  False when e is not of that form or a factor holds both.
bool solveTrigMultiples(KInterpreter& k, const ex& e, const symbol& x, KSeq* out) {
    exvector calls;
    for (const_preorder_iterator i = e.preorder_begin(); i != e.preorder_end(); ++i)
        if (isCallNamed(*i, "sin") || isCallNamed(*i, "cos")) calls.push_back(*i);
    if (calls.empty()) return false;
    // u: a linear argument of which every other is an integer multiple.
    std::optional<ex> u;
    for (const ex& candidate : calls) {
        bool divides = isLinear(candidate.op(0), x);
        for (const ex& c : calls) {
            const ex ratio = normal(c.op(0) / candidate.op(0));
            divides = divides && is_a<numeric>(ratio) && ex_to<numeric>(ratio).is_integer() &&
                      abs(ex_to<numeric>(ratio)) <= 64;
        }
        if (divides) {
            u = candidate.op(0);
            break;
        }
    }
    if (!u) return false;
    const symbol c("solve_c"), s("solve_s");
    exmap m;
    for (const ex& call : calls)
        m[call] = multipleAngle(isCallNamed(call, "sin"), ex_to<numeric>(normal(call.op(0) / *u)).to_long(), c, s);
    const ex in = normal(e.subs(m, subs_options::no_pattern));
    if (in.has(x)) return false;
    const ex p = in.numer().expand();
    if (!p.is_polynomial(lst{c, s})) return false;
    const ex f = factor(p);
    exvector factors;
    if (is_a<mul>(f)) for (std::size_t i = 0; i < f.nops(); ++i) factors.push_back(f.op(i));
    else factors.push_back(f);
    // Whether q holds t only in even powers.
    auto even = [](const ex& q, const symbol& t) {
        for (int d = q.ldegree(t); d <= q.degree(t); ++d)
            if (d % 2 == 1 && !q.coeff(t, d).is_zero()) return false;
        return true;
    };
    const ex uu = u->expand();
    const ex a = uu.coeff(x, 1), b = uu.coeff(x, 0);
    KSeq found;
    for (const ex& factorPart : factors) {
        ex q = is_a<power>(factorPart) ? factorPart.op(0).expand() : factorPart.expand();
        if (!q.has(c) && !q.has(s)) continue;
        bool sine;
        if (q.has(c) && q.has(s)) {
            if (even(q, s)) q = q.subs(pow(s, 2) == 1 - pow(c, 2), subs_options::algebraic).expand();
            else if (even(q, c)) q = q.subs(pow(c, 2) == 1 - pow(s, 2), subs_options::algebraic).expand();
            if (q.has(c) && q.has(s)) return false;
        }
        sine = q.has(s);
        const symbol& t = sine ? s : c;
        for (const KValue& r : rootsOf(k, q, t)) {
            if (r.kind != KValue::Expr || r.ex().has(x)) return false;
            const ex angle = sine ? asin(r.ex()) : acos(r.ex());
            const ex root = normal((angle - b) / a);
            const bool seen = std::any_of(found.begin(), found.end(), [&](const KValue& v) { return normal(v.ex() - root).is_zero(); });
            if (!seen) found.push_back(KValue(root));
        }
    }
    sortByValue(k, &found);
    out->insert(out->end(), found.begin(), found.end());
    return true;
}

// The solutions of e = 0 when e holds abs(u) of expressions u in x: each choice of signs
// (abs(u) = u where u >= 0, -u where u < 0) is solved, and of its real roots those kept where
// the signs chosen hold and e vanishes.  False when a choice cannot be solved or holds for a
// whole interval (abs(x) = x), which no list of points answers.
bool solveWithAbs(KInterpreter& k, const ex& e, const symbol& x, KSeq* out) {
    exvector abses;
    for (const_preorder_iterator i = e.preorder_begin(); i != e.preorder_end(); ++i)
        if (is_ex_the_function(*i, abs) && i->op(0).has(x) &&
            std::none_of(abses.begin(), abses.end(), [&](const ex& a) { return a.is_equal(*i); }))
            abses.push_back(*i);
    if (abses.empty() || abses.size() > 4) return false;
    KSeq found;
    for (unsigned signs = 0; signs < (1u << abses.size()); ++signs) {
        exmap m;
        for (std::size_t i = 0; i < abses.size(); ++i) m[abses[i]] = (signs >> i & 1) ? -abses[i].op(0) : abses[i].op(0);
        const ex g = normal(e.subs(m, subs_options::no_pattern));
        if (g.is_zero()) return false;
        if (!g.has(x)) continue;
        for (const KValue& r : rootsOf(k, g, x)) {
            if (r.kind != KValue::Expr || r.ex().has(x)) return false;
            const ex v = kernel_evalf(k, r.ex(), k.digits() + 10);
            if (!is_a<numeric>(v) || !ex_to<numeric>(v).is_real()) continue;
            bool fits = vanishesAt(k, e, x, r.ex());
            for (std::size_t i = 0; fits && i < abses.size(); ++i) {
                const ex w = kernel_evalf(k, abses[i].op(0).subs(x == r.ex()), k.digits() + 10);
                if (!is_a<numeric>(w)) return false;
                const numeric& n = ex_to<numeric>(w);
                const bool zero = abs(n) < pow(numeric(10), -(k.digits() + 5));
                fits = zero || ((signs >> i & 1) ? n.is_negative() : n.is_positive());
            }
            const bool seen = std::any_of(found.begin(), found.end(), [&](const KValue& f) { return normal(f.ex() - r.ex()).is_zero(); });
            if (fits && !seen) found.push_back(r);
        }
    }
    sortByValue(k, &found);
    out->insert(out->end(), found.begin(), found.end());
    return true;
}

// (x, y) with x the root RootOf(p) (v) of the system a = 0, b = 0: y from the equation that is
// linear in y with a number as its coefficient there, the other equation checked to vanish
// modulo p; nullopt when neither is so, or the check fails.
std::optional<std::pair<ex, ex>> pairAtRootOf(const KValue& v, const ex& a, const ex& b, const symbol& x, const symbol& y) {
    const ex& call = v.ex();
    if (!isCallNamed(call, "RootOf") || call.nops() != 1) return std::nullopt;
    const symbol r("solve_root_of");
    const ex p = call.op(0).subs(kernel_symbol("_Z") == r).expand();
    if (!p.is_polynomial(r) || p.degree(r) < 1) return std::nullopt;
    for (int first = 0; first < 2; ++first) {
        const ex q = (first == 0 ? a : b).subs(x == r).expand();
        const ex other = (first == 0 ? b : a).subs(x == r).expand();
        if (q.degree(y) != 1 || !is_a<numeric>(q.coeff(y, 1))) continue;
        const ex yr = (-q.coeff(y, 0) / q.coeff(y, 1)).expand();
        const ex left = other.subs(y == yr).expand();
        if (!left.is_polynomial(r) || !rem(left, p, r).expand().is_zero()) continue;
        return std::make_pair(call, yr.subs(r == call));
    }
    return std::nullopt;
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
    if (solveTrigMultiples(k, e, x, out)) return true;
    return solveWithAbs(k, e, x, out);
}

bool kernel_solve_polynomial_pair(KInterpreter& k, const ex& p1, const ex& p2, const symbol& x, const symbol& y,
                                  std::vector<std::pair<ex, ex>>* out) {
    const lst both{x, y};
    const ex a = p1.expand(), b = p2.expand();
    if (!a.is_polynomial(both) || !b.is_polynomial(both)) return false;
    const ex r = solveResultant(a, b, y);
    if (r.is_zero()) return false;   // a common factor: infinitely many solutions
    if (!r.has(x)) return true;      // no solution
    exvector xs;
    std::vector<std::pair<ex, ex>> rootOfPairs;
    for (const KValue& v : rootsOf(k, r, x)) {
        if (!writtenRoot(v)) {
            // x a root of an irreducible factor solve writes as RootOf: y must then follow from
            // an equation linear in y, and meet the other one exactly, modulo that factor.
            std::optional<std::pair<ex, ex>> p = pairAtRootOf(v, a, b, x, y);
            if (!p) return false;
            rootOfPairs.push_back(*p);
            continue;
        }
        const bool seen = std::any_of(xs.begin(), xs.end(), [&](const ex& s) { return normal(s - v.ex()).is_zero(); });
        if (!seen) xs.push_back(v.ex());
    }
    out->insert(out->end(), rootOfPairs.begin(), rootOfPairs.end());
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
    // The pivot: the equation of lowest degree in z that has it, of those the one whose leading
    // coefficient in z is a number (x + y + z = 6 before x*y*z = 6: z is then put in, and the
    // resultants have no factors that no solution has).  Its resultant with each other
    // equation that has z (the others as they are) leaves two equations in x and y.
    int pivot = -1;
    auto better = [&](int i) {
        if (pivot < 0 || eqs[i].degree(z) < eqs[pivot].degree(z)) return true;
        return eqs[i].degree(z) == eqs[pivot].degree(z) && is_a<numeric>(eqs[i].lcoeff(z)) &&
               !is_a<numeric>(eqs[pivot].lcoeff(z));
    };
    for (int i = 0; i < 3; ++i)
        if (eqs[i].has(z) && better(i)) pivot = i;
    if (pivot < 0) return false;   // z free: infinitely many solutions
    exvector reduced;
    for (int i = 0; i < 3; ++i) {
        if (i == pivot) continue;
        k.step();
        reduced.push_back(eqs[i].has(z) ? solveResultant(eqs[pivot], eqs[i], z) : eqs[i]);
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

// The kernel's indefinite integrator (see kernel_integrate.h for the methods and the rule that
// every answer is checked) and the derivative of unevaluated integrals.

#include "kernel_integrate.h"

#include <cmath>
#include <functional>
#include <map>
#include <stdexcept>

#include "kernel_diff.h"
#include "kernel_factor.h"
#include "kernel_normal.h"

using namespace GiNaC;

namespace {

// Recursion of the methods that call the integrator again (parts, substitution, trigonometric
// rewriting): each level removes one degree of a polynomial or one layer of a composition, so
// 16 levels cover a fifth-degree polynomial times exp(x)*sin(x) with room to spare.
constexpr int kMaxDepth = 16;
// Calls of the integrator for one integrand; a method that keeps rewriting without progress
// ends here instead of running on.
constexpr int kMaxCalls = 4000;
// The highest power of x that Integrator::partsInClosedForm takes.  Integration by parts goes
// one level deeper for each power and gives up past kMaxDepth; below this bound (x^16 is the
// last power it reaches from the top) it always gets through, so the closed form answers only
// where parts would have answered too.
constexpr long kClosedFormMaxPower = kMaxDepth - 4;

bool isFunction(const ex& e, const char* name) {
    return is_a<function>(e) && ex_to<function>(e).get_name() == name;
}

bool isLinear(const ex& u, const symbol& x) {
    return u.is_polynomial(x) && u.degree(x) == 1 && !u.coeff(x, 1).has(x) && !u.coeff(x, 0).has(x);
}

// f as base^n with an integer n (n = 1 when f is no such power).
void integerPower(const ex& f, ex* base, long* n) {
    if (is_a<power>(f) && is_a<numeric>(f.op(1)) && ex_to<numeric>(f.op(1)).is_integer()) {
        *base = f.op(0);
        *n = ex_to<numeric>(f.op(1)).to_long();
        return;
    }
    *base = f;
    *n = 1;
}

ex integerPowerBase(const ex& f) {
    ex base;
    long n;
    integerPower(f, &base, &n);
    return base;
}

// GiNaC's e.diff(x), the same object, through kernel_diff_elementary where it takes e: GiNaC's
// own diff throws and catches an exception for every sine, cosine and exponential it meets.
ex derivativeOf(const ex& e, const symbol& x) {
    ex d;
    return kernel_diff_elementary(e, x, &d) ? d : e.diff(x);
}

exvector factorsOf(const ex& f) {
    if (is_a<mul>(f)) return exvector(f.begin(), f.end());
    return {f};
}

}  // namespace

bool kernel_partial_fractions(KInterpreter& k, const ex& r, const ex& den, const symbol& x, int maxDegree,
                              std::vector<PartialFraction>* out) {
    // den = unit * prod g_i^e_i with irreducible g_i.
    ex fac = kernel_factor(k, den);
    ex unit = 1;
    std::vector<std::pair<ex, long>> parts;
    for (const ex& g : factorsOf(fac)) {
        if (!g.has(x)) {
            unit *= g;
            continue;
        }
        ex base;
        long n;
        integerPower(g, &base, &n);
        if (n < 1 || (maxDegree > 0 && base.degree(x) > maxDegree)) return false;
        parts.push_back({base.expand(), n});
    }
    // r/den = sum over i, j <= e_i of A_ij(x)/g_i^j, deg A_ij < deg g_i; the unknown
    // coefficients from comparing coefficients of r = sum A_ij * den/g_i^j.
    lst unknowns, equations;
    std::vector<PartialFraction> terms;   // numerators A_ij in the unknowns
    ex sum = 0;
    ex monic = (den / unit).expand();
    for (const auto& [g, e] : parts) {
        for (long j = 1; j <= e; ++j) {
            ex a = 0;
            for (int m = 0; m < g.degree(x); ++m) {
                symbol s;
                unknowns.append(s);
                a += s * pow(x, m);
            }
            terms.push_back({g, j, a});
            sum += a * quo(monic, pow(g, j).expand(), x);
        }
    }
    ex diff = (sum.expand() - (r / unit).expand()).expand();
    for (int i = 0; i <= std::max(diff.degree(x), 0); ++i) equations.append(diff.coeff(x, i) == 0);
    ex sol;
    try {
        sol = lsolve(equations, unknowns);
    } catch (const std::exception&) {
        return false;
    }
    if (!is_a<lst>(sol) || sol.nops() != unknowns.nops()) return false;
    out->clear();
    for (PartialFraction& t : terms) {
        t.numerator = t.numerator.subs(sol).normal();
        if (!t.numerator.is_zero()) out->push_back(t);
    }
    return true;
}

namespace {

// GiNaC's map over the operands of an expression, with a function object.
struct Parts : map_function {
    explicit Parts(const std::function<ex(const ex&)>& f) : f_(f) {}
    ex operator()(const ex& e) override { return f_(e); }
    const std::function<ex(const ex&)>& f_;
};

class Integrator {
public:
    Integrator(KInterpreter& k, int* calls) : k_(k), calls_(calls) {}

    // The antiderivatives found so far are kept for the integrand and its variable: parts
    // meets the same integrands again and again (x^4*exp(x)*sin(x) and x^4*exp(x)*cos(x) from
    // each of the two terms that x^5*exp(x)*sin(x) leaves, and so on down), and without them
    // the work doubled with each degree of the polynomial.  An integrand integrates to the same
    // answer wherever it is met; only the failures depend on the depth, and those are not kept.
    bool run(const ex& f, const symbol& x, ex* out, int depth) {
        const ex key = lst{f, x};
        const auto found = found_.find(key);
        if (found != found_.end()) {
            *out = found->second;
            return true;
        }
        if (!attempt(f, x, out, depth)) return false;
        found_.emplace(key, *out);
        return true;
    }

    // c*x^n*exp(a*x+p)*sin(b*x+q) or *cos(b*x+q) (c free of x, 1 <= n <= kClosedFormMaxPower,
    // a, b, p, q rational, a and b not 0), the integrand as a whole: what parts answers, found
    // without the n levels of parts.  Parts writes every term as x^k times one of
    // G_s = exp(u)*(a*sin(v)-b*cos(v))/(a^2+b^2) and G_c = exp(u)*(a*cos(v)+b*sin(v))/(a^2+b^2),
    // the two antiderivatives of degree 0, and GiNaC's sum gathers the terms of each x^k*G.
    // The x^k*G_s and x^k*G_c are linearly independent and the sum has no constant term, so
    // that sum is the only one of its form with the right derivative: the closed form builds
    // it from the same G_s and G_c with the coefficients of the recurrences
    //   I_s(m) = x^m*G_s - m*((a*I_s(m-1) - b*I_c(m-1))/(a^2+b^2)),
    //   I_c(m) = x^m*G_c - m*((a*I_c(m-1) + b*I_s(m-1))/(a^2+b^2)),
    // and is the very expression parts builds.  Only the whole integrand is taken: inside a
    // larger one, parts leaves the antiderivatives of every x^k*exp*sin it met for the others.
    static bool partsInClosedForm(const ex& f, const symbol& x, ex* out) {
        ex c = 1, e, t;
        long n = 0;
        for (const ex& g : factorsOf(f)) {
            if (!g.has(x)) c *= g;
            else if (g.is_equal(x)) n += 1;
            else if (is_a<power>(g) && g.op(0).is_equal(x) && is_a<numeric>(g.op(1)) &&
                     ex_to<numeric>(g.op(1)).is_pos_integer())
                n += ex_to<numeric>(g.op(1)).to_long();
            else if (isFunction(g, "exp") && e.is_zero()) e = g;
            else if ((isFunction(g, "sin") || isFunction(g, "cos")) && t.is_zero()) t = g;
            else return false;
        }
        if (e.is_zero() || t.is_zero() || n < 1 || n > kClosedFormMaxPower) return false;
        auto rationalLinear = [&](const ex& u) {
            if (!isLinear(u, x) || !u.is_equal(u.expand())) return false;
            for (const ex& k : {u.coeff(x, 1), u.coeff(x, 0)})
                if (!is_a<numeric>(k) || !ex_to<numeric>(k).is_rational()) return false;
            return true;
        };
        if (!rationalLinear(e.op(0)) || !rationalLinear(t.op(0))) return false;
        const numeric a = ex_to<numeric>(e.op(0).coeff(x, 1)), b = ex_to<numeric>(t.op(0).coeff(x, 1));
        ex Gs, Gc;
        if (!exponentialTimesTrig(e * sin(t.op(0)), x, &Gs) || !exponentialTimesTrig(e * cos(t.op(0)), x, &Gc))
            return false;
        // ss[k], sc[k]: the coefficients of x^k*G_s and x^k*G_c in I_s(m); cs[k], cc[k] in I_c(m).
        const numeric den = a * a + b * b, ra = a / den, rb = b / den;
        std::vector<numeric> ss{1}, sc{0}, cs{0}, cc{1};
        for (long m = 1; m <= n; ++m) {
            std::vector<numeric> nss(std::size_t(m) + 1), nsc(std::size_t(m) + 1), ncs(std::size_t(m) + 1),
                ncc(std::size_t(m) + 1);
            for (std::size_t k = 0; k < std::size_t(m); ++k) {
                nss[k] = -m * (ra * ss[k] - rb * cs[k]);
                nsc[k] = -m * (ra * sc[k] - rb * cc[k]);
                ncs[k] = -m * (ra * cs[k] + rb * ss[k]);
                ncc[k] = -m * (ra * cc[k] + rb * sc[k]);
            }
            nss[std::size_t(m)] = 1;
            ncc[std::size_t(m)] = 1;
            ss.swap(nss);
            sc.swap(nsc);
            cs.swap(ncs);
            cc.swap(ncc);
        }
        const bool sine = isFunction(t, "sin");
        const std::vector<numeric>&ps = sine ? ss : cs, &pc = sine ? sc : cc;
        // The terms gathered into one sum at the end (GiNaC's sum is the same however it is
        // built; adding term by term copied the partial sum each time).
        exvector terms;
        for (long k = 0; k <= n; ++k) {
            terms.push_back(ps[std::size_t(k)] * pow(x, k) * Gs);
            terms.push_back(pc[std::size_t(k)] * pow(x, k) * Gc);
        }
        const ex r = dynallocate<add>(terms);
        *out = c.is_equal(1) ? r : c * r;
        return true;
    }

private:
    bool attempt(const ex& f, const symbol& x, ex* out, int depth) {
        k_.step();
        if (depth > kMaxDepth || ++*calls_ > kMaxCalls) return false;
        if (!f.has(x)) { *out = f * x; return true; }
        if (is_a<add>(f)) return sumOf(f, x, out, depth);
        if (is_a<mul>(f)) {
            ex c = 1, rest = 1;
            for (const ex& g : factorsOf(f)) (g.has(x) ? rest : c) *= g;
            if (!c.is_equal(1)) {
                ex r;
                if (!run(rest, x, &r, depth)) return false;
                *out = c * r;
                return true;
            }
        }
        if (table(f, x, out)) return true;
        ex prepared = prepare(f);
        if (!prepared.is_equal(f)) {
            if (!run(prepared, x, out, depth + 1)) return false;
            // sinh and cosh went in as exponentials: the answer says them again.
            if (!kernel_has_part(f, [](const ex& e) { return isFunction(e, "exp"); })) *out = hyperbolic(*out);
            return true;
        }
        if (rational(f, x, out, depth)) return true;
        ex expanded = f.expand();
        if (is_a<add>(expanded)) return sumOf(expanded, x, out, depth);
        if (trigonometric(f, x, out, depth)) return true;
        if (exponentialTimesTrig(f, x, out)) return true;
        if (byParts(f, x, out, depth)) return true;
        if (linearRadical(f, x, out, depth)) return true;
        if (quadraticRadical(f, x, out, depth)) return true;
        return substitution(f, x, out, depth);
    }

    bool sumOf(const ex& f, const symbol& x, ex* out, int depth) {
        ex r = 0;
        for (std::size_t i = 0; i < f.nops(); ++i) {
            ex t;
            if (!run(f.op(i), x, &t, depth)) return false;
            r += t;
        }
        *out = r;
        return true;
    }

    // Antiderivatives of the elementary functions of a linear argument u = a*x+b.
    static bool table(const ex& t, const symbol& x, ex* out) {
        if (t.is_equal(x)) { *out = pow(x, 2) / 2; return true; }
        // 1/cos(u)^2 = sec(u)^2: tan(u)/a.
        if (is_a<power>(t) && t.op(1).is_equal(-2) && is_ex_the_function(t.op(0), cos) && isLinear(t.op(0).op(0), x)) {
            *out = tan(t.op(0).op(0)) / t.op(0).op(0).coeff(x, 1);
            return true;
        }
        // 1/sin(u)^2 = csc(u)^2: -cot(u)/a, written -cos(u)/(a*sin(u)).
        if (is_a<power>(t) && t.op(1).is_equal(-2) && is_ex_the_function(t.op(0), sin) && isLinear(t.op(0).op(0), x)) {
            const ex u = t.op(0).op(0);
            *out = -cos(u) / (sin(u) * u.coeff(x, 1));
            return true;
        }
        // 1/sqrt(c + b*x^2): arcsin for c > 0 > b, arcsinh for c, b > 0.
        if (is_a<power>(t) && t.op(1).is_equal(numeric(-1, 2))) {
            ex q = t.op(0).expand();
            if (q.is_polynomial(x) && q.degree(x) == 2 && q.coeff(x, 1).is_zero()) {
                ex c = q.coeff(x, 0), b = q.coeff(x, 2);
                if (is_a<numeric>(c) && is_a<numeric>(b) && ex_to<numeric>(c).is_rational() && ex_to<numeric>(b).is_rational() &&
                    ex_to<numeric>(c).is_positive()) {
                    if (ex_to<numeric>(b).is_negative()) { *out = asin(sqrt(-b / c) * x) / sqrt(-b); return true; }
                    *out = asinh(sqrt(b / c) * x) / sqrt(b);
                    return true;
                }
            }
        }
        // 1/(b*x^2 + c) with b > 0 and c a positive number times a name squared, c = r^2*b:
        // arctan(x/r)/(b*r) for c > 0, ln((x-r)/(x+r))/(2*b*r) for -c; both the same for
        // either sign of the name.
        if (is_a<power>(t) && t.op(1).is_equal(-1)) {
            ex q = t.op(0).expand();
            if (q.is_polynomial(x) && q.degree(x) == 2 && q.coeff(x, 1).is_zero() && !is_a<numeric>(q.coeff(x, 0))) {
                ex b = q.coeff(x, 2), c = q.coeff(x, 0), root;
                if (is_a<numeric>(b) && ex_to<numeric>(b).is_rational() && !b.is_zero()) {
                    // 1/(c - x^2) as -1/(x^2 - c).
                    const ex sign = ex_to<numeric>(b).is_positive() ? 1 : -1;
                    b *= sign;
                    c *= sign;
                    if (positiveRoot(c / b, &root)) { *out = sign * atan(x / root) / (b * root); return true; }
                    if (positiveRoot(-c / b, &root)) { *out = sign * log((x - root) / (x + root)) / (2 * b * root); return true; }
                }
            }
        }
        // 1/(x^4+c), c > 0, through its factors over the reals x^2 +- sqrt(2)*a*x + a^2 with a^4 = c.
        if (is_a<power>(t) && t.op(1).is_equal(-1)) {
            ex q = t.op(0).expand();
            if (q.is_polynomial(x) && q.degree(x) == 4 && q.coeff(x, 4).is_equal(1) && q.coeff(x, 3).is_zero() &&
                q.coeff(x, 2).is_zero() && q.coeff(x, 1).is_zero()) {
                ex c = q.coeff(x, 0);
                if (is_a<numeric>(c) && ex_to<numeric>(c).is_rational() && ex_to<numeric>(c).is_positive()) {
                    ex a = pow(c, numeric(1, 4)), r2 = sqrt(ex(2));
                    *out = (log((pow(x, 2) + r2 * a * x + pow(a, 2)) / (pow(x, 2) - r2 * a * x + pow(a, 2))) / 2 +
                            atan(r2 * x / a + 1) + atan(r2 * x / a - 1)) /
                           (2 * r2 * pow(a, 3));
                    return true;
                }
            }
        }
        // x^p*ln(x) for a constant p other than -1, by parts.
        if (is_a<mul>(t) && t.nops() == 2) {
            for (int i = 0; i < 2; ++i) {
                const ex &l = t.op(std::size_t(i)), &p = t.op(std::size_t(1 - i));
                if (!is_ex_the_function(l, log) || !l.op(0).is_equal(x)) continue;
                const bool powerOfX = p.is_equal(x) || (is_a<power>(p) && p.op(0).is_equal(x) && !p.op(1).has(x));
                if (!powerOfX) continue;
                const ex n = p.is_equal(x) ? ex(1) : p.op(1);
                if (n.is_equal(-1)) continue;
                *out = pow(x, n + 1) * log(x) / (n + 1) - pow(x, n + 1) / pow(n + 1, 2);
                return true;
            }
        }
        if (is_a<power>(t) && !t.op(1).has(x) && isLinear(t.op(0), x)) {
            ex a = t.op(0).coeff(x, 1), n = t.op(1);
            if (n.is_equal(-1)) { *out = log(t.op(0)) / a; return true; }
            *out = pow(t.op(0), n + 1) / ((n + 1) * a);
            return true;
        }
        // c^u for a constant c.
        if (is_a<power>(t) && !t.op(0).has(x) && isLinear(t.op(1), x)) {
            *out = t / (t.op(1).coeff(x, 1) * log(t.op(0)));
            return true;
        }
        if (is_a<function>(t) && t.nops() == 1 && isLinear(t.op(0), x)) {
            ex u = t.op(0), a = u.coeff(x, 1);
            std::string f = ex_to<function>(t).get_name();
            if (f == "exp") { *out = exp(u) / a; return true; }
            if (f == "sin") { *out = -cos(u) / a; return true; }
            if (f == "cos") { *out = sin(u) / a; return true; }
            if (f == "tan") { *out = -log(cos(u)) / a; return true; }
            if (f == "sinh") { *out = cosh(u) / a; return true; }
            if (f == "cosh") { *out = sinh(u) / a; return true; }
            if (f == "tanh") { *out = log(cosh(u)) / a; return true; }
            if (f == "log") { *out = (u * log(u) - u) / a; return true; }
        }
        return false;
    }

    // Rewrites that open the integrand to the other methods: tan as sin/cos, exp(u)^n as
    // exp(n*u), sinh and cosh multiplied by something else as exponentials.
    static ex prepare(const ex& f) {
        exmap m;
        bool product = is_a<mul>(f) || is_a<power>(f);
        for (const_preorder_iterator i = f.preorder_begin(); i != f.preorder_end(); ++i) {
            if (isFunction(*i, "tan")) m[*i] = sin(i->op(0)) / cos(i->op(0));
            else if (product && isFunction(*i, "sinh")) m[*i] = (exp(i->op(0)) - exp(-i->op(0))) / 2;
            else if (product && isFunction(*i, "cosh")) m[*i] = (exp(i->op(0)) + exp(-i->op(0))) / 2;
            else if (is_a<power>(*i) && isFunction(i->op(0), "exp") && is_a<numeric>(i->op(1)))
                m[*i] = exp(i->op(1) * i->op(0).op(0));
        }
        if (m.empty()) return f;
        return joinExponentials(f.subs(m, subs_options::no_pattern).expand());
    }

    // exp(u)*exp(v) as exp(u+v) in each term of e (GiNaC keeps such products apart, and
    // exp(x)*exp(-x) from sinh(x)^2 would otherwise go on to integration by parts).
    static ex joinExponentials(const ex& e) {
        if (is_a<add>(e)) {
            ex r = 0;
            for (const ex& t : e) r += joinExponentials(t);
            return r;
        }
        if (!is_a<mul>(e)) return e;
        ex rest = 1, sum = 0;
        int count = 0;
        for (const ex& g : e) {
            if (isFunction(g, "exp")) { sum += g.op(0); ++count; }
            else if (is_a<power>(g) && isFunction(g.op(0), "exp") && is_a<numeric>(g.op(1))) { sum += g.op(1) * g.op(0).op(0); ++count; }
            else rest *= g;
        }
        return count < 2 ? e : rest * exp(sum.expand());
    }

    // Whether u's first term has a negative number as its factor (-2*x, -x+1).
    static bool negativeLead(const ex& u) {
        ex e = u.expand();
        if (is_a<add>(e)) e = e.op(0);
        if (is_a<mul>(e)) e = e.op(e.nops() - 1);
        return is_a<numeric>(e) && ex_to<numeric>(e).is_negative();
    }

    // The terms A*exp(u) + B*exp(-u) of F as (A+B)*cosh(u) + (A-B)*sinh(u).
    static ex hyperbolic(const ex& F) {
        ex expanded = F.expand();
        if (!is_a<add>(expanded)) return F;
        std::map<ex, std::pair<ex, ex>, ex_is_less> pairs;   // u -> (A, B)
        ex others = 0;
        for (const ex& t : expanded) {
            ex coefficient = 1, u;
            for (const ex& g : is_a<mul>(t) ? t : ex(lst{t})) {
                if (isFunction(g, "exp") && u.is_zero()) u = g.op(0);
                else coefficient *= g;
            }
            if (u.is_zero()) { others += t; continue; }
            const bool flipped = negativeLead(u);
            auto& [A, B] = pairs[flipped ? ex(-u) : u];
            (flipped ? B : A) += coefficient;
        }
        ex r = others;
        for (const auto& [u, ab] : pairs) {
            if (ab.first.is_zero() || ab.second.is_zero()) {
                r += ab.first * exp(u) + ab.second * exp(-u);
                continue;
            }
            r += (ab.first + ab.second).normal() * cosh(u) + (ab.first - ab.second).normal() * sinh(u);
        }
        return r;
    }

    // ---- rational functions: partial fractions over the rationals ---------------------------

    // Whether f is a product of polynomials in x and integer powers of calls of x-linear
    // arguments a*x+b (numbers a, b), at least one call: x^4*exp(x)*sin(x), met at every step
    // of integration by parts.  normal() takes each call for a name of its own (the arguments,
    // numbers' linear polynomials, stay as they are and apart), so a call stays in the numerator
    // or the denominator, and f is no rational function for rational() below.
    static bool productWithCalls(const ex& f, const symbol& x) {
        bool call = false;
        for (const ex& g : factorsOf(f)) {
            if (g.is_polynomial(x)) continue;
            ex base;
            long n;
            integerPower(g, &base, &n);
            if (!is_a<function>(base) || n == 0 || base.nops() == 0) return false;
            for (const ex& u : base) {
                if (!u.is_polynomial(x) || u.degree(x) != 1 || !is_a<numeric>(u.coeff(x, 1)) ||
                    !is_a<numeric>(u.coeff(x, 0)))
                    return false;
            }
            call = true;
        }
        return call;
    }

    bool rational(const ex& f, const symbol& x, ex* out, int depth) {
        if (productWithCalls(f, x)) return false;
        ex nd = f.normal().numer_denom();
        ex num = nd.op(0).expand(), den = nd.op(1).expand();
        if (!den.has(x) || !num.is_polynomial(x) || !den.is_polynomial(x)) return false;
        for (int i = 0; i <= den.degree(x); ++i) {
            ex c = den.coeff(x, i);
            if (!is_a<numeric>(c) || !ex_to<numeric>(c).is_rational()) return false;
        }
        for (int i = 0; i <= num.degree(x); ++i)
            if (num.coeff(x, i).has(x)) return false;
        ex q = quo(num, den, x), r = rem(num, den, x);
        ex result = 0;
        if (!q.is_zero()) {
            ex qi;
            if (!run(q.expand(), x, &qi, depth + 1)) return false;
            result += qi;
        }
        if (!r.is_zero()) {
            ex pf;
            if (!partialFractions(r, den, x, &pf)) return false;
            result += pf;
        }
        *out = result;
        return true;
    }

    bool partialFractions(const ex& r, const ex& den, const symbol& x, ex* out) {
        std::vector<PartialFraction> terms;
        if (!kernel_partial_fractions(k_, r, den, x, 2, &terms)) return false;
        ex result = 0;
        for (const PartialFraction& t : terms) {
            ex piece;
            if (!simpleFraction(t.numerator, t.factor, t.power, x, &piece)) return false;
            result += piece;
        }
        *out = result;
        return true;
    }

    // The antiderivative of num/g^j with g linear or an irreducible quadratic, deg num < deg g.
    static bool simpleFraction(const ex& num, const ex& g, long j, const symbol& x, ex* out) {
        if (g.degree(x) == 1) {
            ex a = g.coeff(x, 1);
            *out = j == 1 ? num / a * log(g) : num / (a * (1 - j)) * pow(g, 1 - j);
            return true;
        }
        ex a = g.coeff(x, 2), b = g.coeff(x, 1), c = g.coeff(x, 0);
        ex B = num.coeff(x, 1), C = num.coeff(x, 0);
        ex disc = (b * b - 4 * a * c).normal();
        if (disc.is_zero()) return false;
        // B*x + C = B/(2a) * g' + (C - B*b/(2a)).
        ex slope = B / (2 * a), rest = (C - B * b / (2 * a)).normal();
        ex logPart = j == 1 ? slope * log(g) : slope * pow(g, 1 - j) / (1 - j);
        *out = logPart + rest * reciprocalPower(a, b, c, disc, g, j, x);
        return true;
    }

    // The antiderivative of 1/g^n, g = a*x^2+b*x+c with a non-zero discriminant, by the
    // reduction I(n) = (2ax+b)/((n-1)(4ac-b^2) g^(n-1)) + 2(2n-3)a/((n-1)(4ac-b^2)) I(n-1).
    static ex reciprocalPower(const ex& a, const ex& b, const ex& c, const ex& disc, const ex& g, long n,
                              const symbol& x) {
        ex lin = 2 * a * x + b;
        if (n == 1) {
            ex d = disc.evalf();
            if (is_a<numeric>(d) && ex_to<numeric>(d).is_negative()) {
                ex s = sqrt(-disc);
                return 2 / s * atan(lin / s);
            }
            ex s = sqrt(disc);
            return log((lin - s) / (lin + s)) / s;
        }
        ex m = 4 * a * c - b * b;
        return lin / ((n - 1) * m * pow(g, n - 1)) +
               2 * (2 * n - 3) * a / ((n - 1) * m) * reciprocalPower(a, b, c, disc, g, n - 1, x);
    }

    // ---- sines and cosines ------------------------------------------------------------------

    bool trigonometric(const ex& f, const symbol& x, ex* out, int depth) {
        // f = sin(u)^m * cos(u)^n (integer m, n) with one linear u; or two different angles.
        ex angle;
        long m = 0, n = 0;
        for (const ex& g : factorsOf(f)) {
            ex base;
            long e;
            integerPower(g, &base, &e);
            bool s = isFunction(base, "sin"), c = isFunction(base, "cos");
            if (!s && !c) return false;
            if (!isLinear(base.op(0), x)) return false;
            if (angle.is_zero()) angle = base.op(0);
            else if (!angle.is_equal(base.op(0))) return productToSum(f, x, out, depth);
            (s ? m : n) += e;
        }
        if (angle.is_zero()) return false;
        ex a = angle.coeff(x, 1);
        symbol w;
        ex inner;
        if (m % 2 != 0 && m > 0) {
            // sin^m = sin * (1-cos^2)^((m-1)/2): u = cos(angle), du = -a*sin(angle) dx.
            if (!run((-pow(1 - w * w, (m - 1) / 2) * pow(w, n) / a).expand(), w, &inner, depth + 1)) return false;
            *out = inner.subs(w == cos(angle));
            return true;
        }
        if (n % 2 != 0 && n > 0) {
            if (!run((pow(1 - w * w, (n - 1) / 2) * pow(w, m) / a).expand(), w, &inner, depth + 1)) return false;
            *out = inner.subs(w == sin(angle));
            return true;
        }
        if (m >= 0 && n >= 0 && m % 2 == 0 && n % 2 == 0) {
            ex halved = pow((1 - cos(2 * angle)) / 2, m / 2) * pow((1 + cos(2 * angle)) / 2, n / 2);
            return run(halved.expand(), x, out, depth + 1);
        }
        return false;
    }

    // sin(u)*sin(v), sin(u)*cos(v), cos(u)*cos(v) with different angles, as sums.
    bool productToSum(const ex& f, const symbol& x, ex* out, int depth) {
        // The first two factors taken apart from their powers.
        std::vector<ex> singles;
        ex rest = 1;
        for (const ex& g : factorsOf(f)) {
            ex base;
            long e;
            integerPower(g, &base, &e);
            if (e < 0) return false;
            for (long i = 0; i < e; ++i) {
                if (singles.size() < 2) singles.push_back(base);
                else rest *= base;
            }
        }
        if (singles.size() < 2) return false;
        ex u = singles[0].op(0), v = singles[1].op(0);
        bool s1 = isFunction(singles[0], "sin"), s2 = isFunction(singles[1], "sin");
        // Angles with a negative slope are turned round (cos(-x) = cos(x), sin(-x) = -sin(x)).
        auto negative = [&](const ex& w) {
            ex a = w.expand().coeff(x, 1);
            return is_a<numeric>(a) && ex_to<numeric>(a).is_negative();
        };
        auto c = [&](const ex& w) { return negative(w) ? cos(-w) : cos(w); };
        auto sn = [&](const ex& w) { return negative(w) ? -sin(-w) : sin(w); };
        ex sum;
        if (s1 && s2) sum = (c(u - v) - c(u + v)) / 2;
        else if (!s1 && !s2) sum = (c(u - v) + c(u + v)) / 2;
        else if (s1) sum = (sn(u + v) + sn(u - v)) / 2;
        else sum = (sn(u + v) + sn(v - u)) / 2;
        return run((sum * rest).expand(), x, out, depth + 1);
    }

    // exp(a*x+b) * sin(c*x+d) and * cos(c*x+d), by the closed forms of twice integrating by parts.
    static bool exponentialTimesTrig(const ex& f, const symbol& x, ex* out) {
        exvector fs = factorsOf(f);
        if (fs.size() != 2) return false;
        ex e = fs[0], t = fs[1];
        if (!isFunction(e, "exp")) std::swap(e, t);
        if (!isFunction(e, "exp") || !isLinear(e.op(0), x)) return false;
        bool s = isFunction(t, "sin"), c = isFunction(t, "cos");
        if ((!s && !c) || !isLinear(t.op(0), x)) return false;
        ex a = e.op(0).coeff(x, 1), b = t.op(0).coeff(x, 1), v = t.op(0);
        ex den = a * a + b * b;
        if (den.normal().is_zero()) return false;
        *out = s ? e * (a * sin(v) - b * cos(v)) / den : e * (a * cos(v) + b * sin(v)) / den;
        return true;
    }

    // ---- integration by parts ------------------------------------------------------------------

    static bool isInverse(const ex& g) {
        ex fn;
        long power;
        integerPower(g, &fn, &power);
        return power >= 1 &&
               (isFunction(fn, "log") || isFunction(fn, "atan") || isFunction(fn, "asin") || isFunction(fn, "acos"));
    }

    bool byParts(const ex& f, const symbol& x, ex* out, int depth) {
        ex poly = 1, rest = 1;
        for (const ex& g : factorsOf(f)) (g.is_polynomial(x) ? poly : rest) *= g;
        if (rest.is_equal(1)) return false;
        // One power of ln, arctan, arcsin or arccos times an algebraic rest that integrates
        // (arcsin(x)*x/sqrt(1-x^2), the second step of arcsin(x)^2): differentiate the power.
        if (is_a<mul>(rest)) {
            ex inverse = 1, algebraic = poly;
            int count = 0;
            for (const ex& g : factorsOf(rest)) {
                if (isInverse(g) && isLinear(integerPowerBase(g).op(0), x)) { inverse = g; ++count; }
                else algebraic *= g;
            }
            if (count == 1 && !kernel_has_part(algebraic, [](const ex& e) { return isInverse(e); })) {
                ex q, tail;
                if (!run(algebraic, x, &q, depth + 1)) return false;
                if (!run((q * derivativeOf(inverse, x)).normal(), x, &tail, depth + 1)) return false;
                *out = q * inverse - tail;
                return true;
            }
        }
        // rest a power of ln, arctan, arcsin or arccos of a linear argument: differentiate it,
        // integrate poly.  Each step lowers the power by one.
        ex fn;
        long power;
        integerPower(rest, &fn, &power);
        const bool logarithm = isFunction(fn, "log");
        if (power >= 1 && (logarithm || isFunction(fn, "atan") || isFunction(fn, "asin") || isFunction(fn, "acos")) &&
            isLinear(fn.op(0), x)) {
            ex q, tail;
            if (!run(poly, x, &q, depth + 1)) return false;
            // For ln(a*x+b) the antiderivative of poly is taken to vanish at x = -b/a, so that
            // it divides by a*x+b and the rest is again a polynomial times a power of ln.
            if (logarithm) {
                const ex& u = fn.op(0);
                q = (q - q.subs(x == -u.coeff(x, 0) / u.coeff(x, 1))).expand();
            }
            if (!run((q * derivativeOf(rest, x)).normal(), x, &tail, depth + 1)) return false;
            *out = q * rest - tail;
            return true;
        }
        if (poly.is_equal(1)) return false;
        // rest made of exp, sin, cos, sinh, cosh of linear arguments: integrate it, differentiate poly.
        for (const ex& g : factorsOf(rest)) {
            ex base;
            long e;
            integerPower(g, &base, &e);
            bool known = isFunction(base, "exp") || isFunction(base, "sin") || isFunction(base, "cos") ||
                         isFunction(base, "sinh") || isFunction(base, "cosh");
            if (!known || e < 1 || !isLinear(base.op(0), x)) return false;
        }
        ex G, tail;
        if (!run(rest, x, &G, depth + 1)) return false;
        ex dp = poly.diff(x);
        if (!run((dp * G).expand(), x, &tail, depth + 1)) return false;
        *out = poly * G - tail;
        return true;
    }

    // ---- radicals of one linear argument ---------------------------------------------------

    // f rational in x and in powers (a*x+b)^(p/n) of one linear a*x+b: u = (a*x+b)^(1/n) with n
    // the least common denominator of the exponents makes it rational in u (x*sqrt(x+1)).
    bool linearRadical(const ex& f, const symbol& x, ex* out, int depth) {
        ex base;
        numeric n = 1;
        exset radicals;
        for (const_preorder_iterator i = f.preorder_begin(); i != f.preorder_end(); ++i) {
            if (!is_a<power>(*i) || !is_a<numeric>(i->op(1)) || !i->op(0).has(x)) continue;
            const numeric& e = ex_to<numeric>(i->op(1));
            if (e.is_integer()) continue;
            if (!e.is_rational()) return false;
            ex b = i->op(0).expand();
            if (!isLinear(b, x) || (!base.is_zero() && !base.is_equal(b))) return false;
            base = b;
            n = lcm(n, e.denom());
            radicals.insert(*i);
        }
        if (base.is_zero()) return false;
        symbol u;
        ex a = base.coeff(x, 1), b = base.coeff(x, 0);
        exmap m;
        for (const ex& r : radicals) m[r] = pow(u, ex_to<numeric>(r.op(1)) * n);
        ex g = f.subs(m, subs_options::no_pattern).subs(x == (pow(u, n) - b) / a, subs_options::no_pattern) * n *
               pow(u, n - 1) / a;
        if (g.has(x)) return false;
        ex r;
        if (!run(g.normal(), u, &r, depth + 1)) return false;
        *out = r.subs(u == pow(base, 1 / n));
        return true;
    }

    // ---- square roots of quadratics: trigonometric and hyperbolic substitution --------------

    // The square root of c: a positive rational, or one times a name squared (the root taken
    // as the name; the caller keeps only answers that hold for either sign of it).
    static bool positiveRoot(const ex& c, ex* root) {
        if (is_a<numeric>(c)) {
            if (!ex_to<numeric>(c).is_rational() || !ex_to<numeric>(c).is_positive()) return false;
            *root = sqrt(c);
            return true;
        }
        ex coefficient = 1, name;
        for (const ex& g : factorsOf(c)) {
            if (is_a<numeric>(g)) coefficient *= g;
            else if (is_a<power>(g) && is_a<symbol>(g.op(0)) && g.op(1).is_equal(2) && name.is_zero()) name = g.op(0);
            else return false;
        }
        if (name.is_zero() || !ex_to<numeric>(coefficient).is_rational() || !ex_to<numeric>(coefficient).is_positive())
            return false;
        *root = sqrt(coefficient) * name;
        return true;
    }

    // f rational in x and in half-integer powers of one q = b*x^2 + c.  With r^2 = |c/b|:
    //   c > 0 > b:  x = r*sin(t), sqrt(q) = sqrt(c)*cos(t), t = arcsin(x/r);
    //   c, b > 0:   x = r*sinh(t), sqrt(q) = sqrt(c)*cosh(t);
    //   b > 0 > c:  x = r*cosh(t), sqrt(q) = sqrt(-c)*sinh(t).
    // The hyperbolic ones go on with w = exp(t), where the integrand is rational in w.  The
    // antiderivative in t or w is put back into x through sin(t), cos(t) (or cosh(t) +- sinh(t)
    // = w^+-1) as algebraic functions of x.
    bool quadraticRadical(const ex& f, const symbol& x, ex* out, int depth) {
        ex q;
        exset radicals;
        for (const_preorder_iterator i = f.preorder_begin(); i != f.preorder_end(); ++i) {
            if (!is_a<power>(*i) || !is_a<numeric>(i->op(1)) || !i->op(0).has(x)) continue;
            const numeric& e = ex_to<numeric>(i->op(1));
            if (e.is_integer()) continue;
            if (!(e * 2).is_integer()) return false;
            ex b = i->op(0).expand();
            if (!b.is_polynomial(x) || b.degree(x) != 2 || (!q.is_zero() && !q.is_equal(b))) return false;
            q = b;
            radicals.insert(*i);
        }
        if (q.is_zero()) return false;
        if (!q.coeff(x, 1).is_zero()) return completedSquare(f, q, x, out, depth);
        ex b = q.coeff(x, 2), c = q.coeff(x, 0);
        if (!is_a<numeric>(b) || !ex_to<numeric>(b).is_rational()) return false;
        const bool bPositive = ex_to<numeric>(b).is_positive();
        ex rootC, rootMinusC;
        const bool cPositive = positiveRoot(c, &rootC);
        if (!cPositive && !positiveRoot(-c, &rootMinusC)) return false;
        if (!bPositive && !cPositive) return false;
        // The root in x of q, and r.
        ex sq = sqrt(q), r = (cPositive ? rootC : rootMinusC) / sqrt(bPositive ? b : -b);
        // A name in c stands for a number of either sign: the answer is kept only when it does
        // not change with the name's sign.
        ex named;
        for (const_preorder_iterator i = c.preorder_begin(); i != c.preorder_end(); ++i)
            if (is_a<symbol>(*i)) named = *i;
        auto substituted = [&](const ex& rootOfQ, const ex& xNew) -> ex {
            exmap m;
            for (const ex& p : radicals) m[p] = pow(rootOfQ, ex_to<numeric>(p.op(1)) * 2);
            ex g = f.subs(m, subs_options::no_pattern).subs(x == xNew, subs_options::no_pattern);
            return g.has(x) ? ex(0) : g;
        };
        if (!bPositive) {
            symbol t;
            ex g = substituted(rootC * cos(t), r * sin(t));
            if (g.is_zero()) return false;
            ex F;
            if (!run((g * r * cos(t)).normal(), t, &F, depth + 1)) return false;
            if (!backFromAngle(F, t, x / r, sq / rootC, out)) return false;
            // With a named radius t is written as arctan(sin(t)/cos(t)), which does not change
            // with the radius's sign; arcsin(x/r) would.
            *out = out->subs(t == (!named.is_zero() ? atan((x * rootC / (r * sq)).normal()) : asin(x / r)));
            return evenIn(*out, named);
        }
        symbol w;
        ex C, S, plus = (w + 1 / w) / 2, minus = (w - 1 / w) / 2;
        ex g = cPositive ? substituted(rootC * plus, r * minus) * r * plus
                        : substituted(rootMinusC * minus, r * plus) * r * minus;
        if (g.is_zero()) return false;
        ex F;
        if (!run((g / w).normal(), w, &F, depth + 1)) return false;
        // w = cosh(t) + sinh(t), 1/w = cosh(t) - sinh(t); ln(w) = t.
        if (cPositive) { S = x / r; C = sq / rootC; }
        else { C = x / r; S = sq / rootMinusC; }
        // With a named radius t is ln(sqrt(b)*x + sqrt(q)), which differs from ln(C + S) by the
        // constant ln(r*sqrt(b)), whatever the sign of the radius.
        ex t = !named.is_zero() ? log(sqrt(b) * x + sq) : cPositive ? asinh(x / r) : log(C + S);
        F = F.subs(log(w) == t, subs_options::no_pattern);
        // Negative powers of w first become powers of v = 1/w, then both go back to x.
        symbol v;
        exmap inverse;
        for (const_preorder_iterator i = F.preorder_begin(); i != F.preorder_end(); ++i)
            if (is_a<power>(*i) && i->op(0).is_equal(w) && is_a<numeric>(i->op(1)) &&
                ex_to<numeric>(i->op(1)).is_integer() && ex_to<numeric>(i->op(1)).is_negative())
                inverse[*i] = pow(v, -i->op(1));
        F = F.subs(inverse, subs_options::no_pattern);
        *out = F.subs(lst{w, v}, lst{C + S, C - S}, subs_options::no_pattern).expand();
        return !out->has(w) && !out->has(v) && evenIn(*out, named);
    }

    // q = b*x^2 + B*x + c with rational b and B: y = x + B/(2*b) completes the square, so that
    // the radicals are of b*y^2 + (c - B^2/(4*b)), which the substitutions above take.  In the
    // answer, the powers of the completed square are written as powers of q again.
    bool completedSquare(const ex& f, const ex& q, const symbol& x, ex* out, int depth) {
        const ex b = q.coeff(x, 2), B = q.coeff(x, 1);
        auto rational = [](const ex& e) { return is_a<numeric>(e) && ex_to<numeric>(e).is_rational(); };
        if (!rational(b) || !rational(B)) return false;
        const ex shift = B / (2 * b);
        symbol y;
        ex g = f.subs(x == y - shift, subs_options::no_pattern);
        ex F;
        if (!run(g, y, &F, depth + 1)) return false;
        F = F.subs(y == x + shift, subs_options::no_pattern);
        exmap back;
        for (const_preorder_iterator i = F.preorder_begin(); i != F.preorder_end(); ++i)
            if (is_a<power>(*i) && i->op(0).has(x) && (i->op(0).expand() - q).is_zero()) back[*i] = pow(q, i->op(1));
        *out = F.subs(back, subs_options::no_pattern);
        return true;
    }

    // Whether F stays the same when the name (if any) changes sign.
    static bool evenIn(const ex& F, const ex& name) {
        if (name.is_zero()) return true;
        return (F.subs(name == -name, subs_options::no_pattern) - F).normal().is_zero();
    }

    // F(t) with sin, cos and tan of integer multiples of t written through s = sin(t) and
    // c = cos(t) (given as expressions); false when t appears in another way than those and
    // alone.
    static bool backFromAngle(const ex& F, const symbol& t, const ex& s, const ex& c, ex* out) {
        bool ok = true;
        std::function<ex(const ex&)> rewrite = [&](const ex& e) -> ex {
            if (!e.has(t)) return e;
            if (is_a<function>(e) && e.nops() == 1) {
                const ex& arg = e.op(0);
                ex n = arg.is_equal(t) ? ex(1) : (arg / t).normal();
                if (n.has(t) || !is_a<numeric>(n) || !ex_to<numeric>(n).is_integer()) {
                    ok = false;
                    return e;
                }
                long k = ex_to<numeric>(n).to_long();
                const bool negative = k < 0;
                k = negative ? -k : k;
                ex sk = 0, ck = 1;   // sin(k*t), cos(k*t) by the angle-sum formulas
                for (long i = 0; i < k; ++i) {
                    ex s2 = sk * c + ck * s, c2 = ck * c - sk * s;
                    sk = s2.expand();
                    ck = c2.expand();
                }
                if (negative) sk = -sk;
                if (isFunction(e, "sin")) return sk;
                if (isFunction(e, "cos")) return ck;
                if (isFunction(e, "tan")) return sk / ck;
                ok = false;
                return e;
            }
            if (is_a<symbol>(e)) return e;
            Parts parts(rewrite);
            return e.map(parts);
        };
        *out = rewrite(F);
        return ok;
    }

    // ---- substitution -------------------------------------------------------------------------

    bool substitution(const ex& f, const symbol& x, ex* out, int depth) {
        exset candidates;
        for (const_preorder_iterator i = f.preorder_begin(); i != f.preorder_end(); ++i) {
            if (is_a<function>(*i)) {
                candidates.insert(*i);
                for (std::size_t j = 0; j < i->nops(); ++j) candidates.insert(i->op(j));
            } else if (is_a<power>(*i)) {
                candidates.insert(i->op(0));
                if (!is_a<numeric>(i->op(1))) candidates.insert(i->op(1));
                // x^n also as a power of x^d for the divisors d of n (x/(x^4+1): w = x^2).
                if (i->op(0).is_equal(x) && is_a<numeric>(i->op(1)) && ex_to<numeric>(i->op(1)).is_pos_integer()) {
                    const long n = ex_to<numeric>(i->op(1)).to_long();
                    for (long d = 2; d < n && n <= 64; ++d)
                        if (n % d == 0) candidates.insert(pow(x, d));
                }
            }
        }
        for (const ex& g : candidates) {
            if (!g.has(x) || g.is_equal(x) || isLinear(g, x)) continue;
            ex dg = derivativeOf(g, x);
            if (dg.is_zero()) continue;
            symbol w;
            ex q;
            try {
                q = (f / dg).normal();
            } catch (const std::overflow_error&) {
                continue;   // g' is 0 once brought to normal form: g is a constant in disguise
            }
            exmap m{{g, w}};
            ex inW = q.subs(m, is_a<power>(g) && is_a<symbol>(g.op(0)) ? subs_options::algebraic
                                                                        : subs_options::no_pattern);
            if (inW.has(x)) inW = inW.normal().subs(m, subs_options::algebraic);
            if (inW.has(x)) continue;
            ex r;
            if (!run(inW, w, &r, depth + 1)) continue;
            *out = r.subs(w == g);
            return true;
        }
        return false;
    }

    KInterpreter& k_;
    int* calls_;
    exmap found_;   // lst{integrand, variable} -> its antiderivative
};

// ---- the check -------------------------------------------------------------------------------

// Sets GiNaC's working digits for one check and puts the old value back.
struct DigitsScope {
    explicit DigitsScope(long d) : saved(Digits) { Digits = d; }
    ~DigitsScope() { Digits = saved; }
    long saved;
};

// F' = f: symbolically when normal() decides, else at sample points (the other names get fixed
// values too) to 40 digits, where a wrong antiderivative leaves a difference of order 1.
bool differentiatesBack(KInterpreter& k, const ex& F, const ex& f, const symbol& x) {
    ex z = derivativeOf(F, x) - f;
    try {
        // A polynomial over the rationals in x and calls (parts' answers) takes its normal
        // form without GiNaC's fraction arithmetic.
        ex n;
        if ((kernel_polynomial_normal(z, &n) ? n : z.normal()).is_zero()) return true;
    } catch (const std::exception&) {
    }
    exset names;
    for (const ex& e : {F, f})
        for (const_preorder_iterator i = e.preorder_begin(); i != e.preorder_end(); ++i)
            if (is_a<symbol>(*i) && !i->is_equal(x)) names.insert(*i);
    DigitsScope digits(40);
    static const double xs[] = {0.3127, 0.6719, 1.2303, 1.8741, 2.7133, -0.4417, -1.3391};
    static const double ps[] = {0.4379, 0.7913, 1.3137, 0.5591, 1.1213};
    int agreed = 0;
    for (std::size_t s = 0; s < std::size(xs); ++s) {
        k.step();
        exmap m{{x, numeric(xs[s])}};
        std::size_t p = s;
        for (const ex& n : names) m[n] = numeric(ps[p++ % std::size(ps)]);
        ex v, w;
        try {
            v = z.subs(m, subs_options::no_pattern).evalf();
            w = f.subs(m, subs_options::no_pattern).evalf();
        } catch (const std::exception&) {
            continue;   // a pole or a branch point of this sample
        }
        if (!is_a<numeric>(v) || !is_a<numeric>(w)) continue;
        double size = 1 + std::abs(ex_to<numeric>(w).to_double());
        if (!std::isfinite(size)) continue;
        if (abs(ex_to<numeric>(v)) > numeric(1, 1000000000000000000) * numeric(size)) return false;
        ++agreed;
    }
    return agreed >= 3;
}

bool isIntegralCall(const ex& e) {
    // Calls are functions or their derivatives (no other class derives from function); the
    // exact class tests spare the dynamic_cast on every other part of an expression.
    if (!kernel_is_exactly<function>(e) && !kernel_is_exactly<fderivative>(e)) return false;
    return isFunction(e, "int") && e.nops() == 2 && is_a<symbol>(e.op(1));
}

}  // namespace

bool kernel_integrate(KInterpreter& k, const ex& f, const symbol& x, ex* out) {
    int calls = 0;
    Integrator integrator(k, &calls);
    ex F;
    try {
        if (!Integrator::partsInClosedForm(f, x, &F) && !integrator.run(f, x, &F, 0)) return false;
    } catch (const std::logic_error&) {
        return false;   // GiNaC's division by zero or a singular system inside one method
    }
    if (!differentiatesBack(k, F, f, x)) return false;
    *out = F;
    return true;
}

ex kernel_diff(KInterpreter& k, const ex& e, const symbol& x) {
    if (!kernel_has_part(e, isIntegralCall)) return e.diff(x);
    exmap freeze;
    std::vector<std::pair<ex, symbol>> integrals;
    for (const_preorder_iterator i = e.preorder_begin(); i != e.preorder_end(); ++i) {
        if (!isIntegralCall(*i) || freeze.count(*i)) continue;
        symbol s;
        freeze[*i] = s;
        integrals.push_back({*i, s});
    }
    if (integrals.empty()) return e.diff(x);
    // e as a function of x and of the integrals; d/dx by the chain rule, d int(f, v)/dx as
    // the header says.
    ex frozen = e.subs(freeze, subs_options::no_pattern);
    ex d = frozen.diff(x);
    exmap thaw;
    for (const auto& [call, s] : integrals) {
        thaw[s] = call;
        ex outer = frozen.diff(s);
        if (outer.is_zero()) continue;
        const ex& f = call.op(0);
        const symbol& v = ex_to<symbol>(call.op(1));
        ex inner;
        if (v.is_equal(x)) inner = f;
        else if (!f.has(x)) inner = 0;
        else {
            ex df = f.diff(x);
            if (!kernel_integrate(k, df, v, &inner)) inner = kernel_inert_call("int", {df, v});
        }
        d += outer * inner;
    }
    return d.subs(thaw, subs_options::no_pattern);
}

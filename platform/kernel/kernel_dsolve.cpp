// dsolve: see kernel_dsolve.h.

#include "kernel_dsolve.h"

#include "kernel_diff.h"
#include "kernel_factor.h"

#include <optional>
#include <vector>

#include "kernel_integrate.h"
#include "kernel_normal.h"
#include "tovu/dag.h"

using namespace GiNaC;

namespace {

// The highest order of derivative taken.
constexpr int kMaxOrder = 20;

// y(x) and the names that stand for it and its derivatives while the equation is solved.
struct Unknown {
    ex call;                  // y(x) as the user wrote it
    std::string name;         // y
    symbol x;                 // x
    std::vector<symbol> jet;  // jet[k] stands for the k-th derivative
};

bool isCallNamed(const ex& e, const std::string& name) {
    return is_a<function>(e) && kernel_call_name(ex_to<function>(e)) == name;
}

// The order k of a call named D(D(...(y)...)), k times D; -1 for another name.
int operatorOrder(const std::string& callName, const std::string& y) {
    int k = 0;
    std::string rest = callName;
    while (rest.size() > 3 && rest.compare(0, 2, "D(") == 0 && rest.back() == ')') {
        rest = rest.substr(2, rest.size() - 3);
        ++k;
    }
    return rest == y ? k : -1;
}

// e with y(x), diff(y(x), x, ...) and D(y)(x) replaced by the jet names; nullopt when a
// derivative is taken by another variable or is too high.
std::optional<ex> toJet(const ex& e, const Unknown& u) {
    if (e.is_equal(u.call)) return ex(u.jet[0]);
    if (is_a<function>(e)) {
        const std::string name = kernel_call_name(ex_to<function>(e));
        if (name == "diff" && e.nops() >= 2) {
            std::optional<ex> inner = toJet(e.op(0), u);
            if (!inner) return std::nullopt;
            int k = -1;
            for (int i = 0; i <= kMaxOrder; ++i)
                if (inner->is_equal(u.jet[std::size_t(i)])) k = i;
            if (k < 0) return std::nullopt;
            for (std::size_t i = 1; i < e.nops(); ++i) {
                if (!e.op(i).is_equal(u.x)) return std::nullopt;
                ++k;
            }
            if (k > kMaxOrder) return std::nullopt;
            return ex(u.jet[std::size_t(k)]);
        }
        const int k = operatorOrder(name, u.name);
        if (k > 0 && e.nops() == 1 && e.op(0).is_equal(u.x) && k <= kMaxOrder) return ex(u.jet[std::size_t(k)]);
    }
    if (e.nops() == 0) return e;
    // Rebuilt from its mapped operands: substituting y(x) first would change the derivatives
    // that hold it before they are read.
    struct JetMap : map_function {
        const Unknown& u;
        bool failed = false;
        explicit JetMap(const Unknown& unknown) : u(unknown) {}
        ex operator()(const ex& part) override {
            std::optional<ex> mapped = toJet(part, u);
            if (!mapped) failed = true;
            return mapped ? *mapped : part;
        }
    } jetMap(u);
    const ex out = e.map(jetMap);
    if (jetMap.failed) return std::nullopt;
    return out;
}

// Whether e still holds the unknown function in a form the jet does not cover.
bool holdsUnknown(const ex& e, const Unknown& u) {
    return kernel_has_part(e, [&](const ex& p) {
        if (!is_a<function>(p)) return false;
        const std::string name = kernel_call_name(ex_to<function>(p));
        return name == u.name || name == "diff" || operatorOrder(name, u.name) > 0;
    });
}

bool freeOf(const ex& e, const symbol& s) { return !e.has(s); }

// exp of a sum with terms c*ln(w) (c rational) as the product of w^c and exp of the rest, in
// every exp of e: an integrating factor exp(-ln(x)) becomes 1/x.
ex tidyExp(const ex& e) {
    if (e.nops() == 0) return e;
    if (isCallNamed(e, "exp")) {
        ex arg = tidyExp(e.op(0)).expand();
        exvector terms;
        if (is_a<add>(arg)) for (std::size_t i = 0; i < arg.nops(); ++i) terms.push_back(arg.op(i));
        else terms.push_back(arg);
        ex factor = 1, rest = 0;
        for (const ex& t : terms) {
            ex c = 1, l = t;
            if (is_a<mul>(t) && t.nops() == 2 && is_a<numeric>(t.op(1))) c = t.op(1), l = t.op(0);
            else if (is_a<mul>(t) && t.nops() == 2 && is_a<numeric>(t.op(0))) c = t.op(0), l = t.op(1);
            if (isCallNamed(l, "ln") && is_a<numeric>(c) && ex_to<numeric>(c).is_rational()) factor *= pow(l.op(0), c);
            else rest += t;
        }
        return factor * exp(rest);
    }
    return e.map([](const ex& p) { return tidyExp(p); });
}

// e with every exp of a sum split into a product of exps, so that a separable right-hand side
// such as exp(x + y) shows its factors.
ex splitExp(const ex& e) {
    if (e.nops() == 0) return e;
    if (isCallNamed(e, "exp") && is_a<add>(e.op(0).expand())) {
        const ex arg = e.op(0).expand();
        ex product = 1;
        for (std::size_t i = 0; i < arg.nops(); ++i) product *= exp(arg.op(i));
        return product;
    }
    return e.map([](const ex& p) { return splitExp(p); });
}

ex simplified(KInterpreter& k, const ex& e) {
    // Without an exp, tidyExp rebuilds every sum and product of e as it was.
    const bool exps = kernel_has_part(e, [](const ex& p) { return isCallNamed(p, "exp"); });
    KValue v = (*kernel_find_builtin("simplify"))(k, {KValue(exps ? tidyExp(e) : e)});
    return v.kind == KValue::Expr ? v.ex() : e;
}

bool integrate(KInterpreter& k, const ex& f, const symbol& x, ex* out) {
    if (freeOf(f, x)) {
        *out = f * x;
        return true;
    }
    return kernel_integrate(k, f, x, out);
}

// The constants of integration, _C1, _C2, ...
symbol constantName(std::size_t i) { return kernel_symbol("_C" + std::to_string(i + 1)); }

// ---- linear equations with constant coefficients ------------------------------------------

// GiNaC's normal(e), through kernel_polynomial_normal where it takes e (the particular
// solutions, polynomials in x and the sine and cosine over the rationals).
ex normalForm(const ex& e) {
    ex n;
    return kernel_polynomial_normal(e, &n) ? n : normal(e);
}

// A root of the characteristic polynomial: re + I*im (im > 0 stands for the pair re +- I*im).
struct Root {
    ex re, im;
    int multiplicity;
};

// sqrt(e) for e a positive number times even powers; nullopt otherwise.
std::optional<ex> exactSquareRoot(const ex& e) {
    const ex f = factor(e);
    exvector parts;
    if (is_a<mul>(f)) for (std::size_t i = 0; i < f.nops(); ++i) parts.push_back(f.op(i));
    else parts.push_back(f);
    ex root = 1;
    for (const ex& p : parts) {
        if (is_a<numeric>(p)) {
            if (!ex_to<numeric>(p).is_positive()) return std::nullopt;
            root *= sqrt(p);
        } else if (is_a<power>(p) && is_a<numeric>(p.op(1)) && ex_to<numeric>(p.op(1)).is_even()) {
            root *= pow(p.op(0), p.op(1) / 2);
        } else {
            return std::nullopt;
        }
    }
    return root;
}

// Whether a number-valued e is negative, positive or zero: -1, 1, 0; 2 when it has names.
int signOf(const ex& e) {
    const ex v = e.evalf();
    if (!is_a<numeric>(v) || !ex_to<numeric>(v).is_real()) return 2;
    const numeric& n = ex_to<numeric>(v);
    return n.is_zero() ? 0 : n.is_positive() ? 1 : -1;
}

// The roots of p in r, with multiplicities; false when some cannot be found.
bool characteristicRoots(KInterpreter& k, const ex& p, const symbol& r, std::vector<Root>* out) {
    for (auto [base, power] : kernel_factor_powers(p.expand())) {
        const int mult = int(power);
        if (!base.has(r)) continue;
        base = base.expand();
        if (!base.is_polynomial(r)) return false;
        const int deg = base.degree(r);
        if (deg == 1) {
            out->push_back({normal(-base.coeff(r, 0) / base.coeff(r, 1)), 0, mult});
        } else if (deg == 2) {
            const ex a = base.coeff(r, 2), b = base.coeff(r, 1), c = base.coeff(r, 0);
            const ex re = normal(-b / (2 * a)), disc = (b * b - 4 * a * c).expand();
            const int s = signOf(disc);
            std::optional<ex> negRoot = s == -1 || s == 2 ? exactSquareRoot(-disc) : std::nullopt;
            if (negRoot) {
                ex im = normal(*negRoot / (2 * a));
                if (signOf(im) == -1) im = -im;
                out->push_back({re, im, mult});
            } else if (s == 0) {
                out->push_back({re, 0, 2 * mult});
            } else {
                const ex half = sqrt(disc) / (2 * a);
                out->push_back({re + half, 0, mult});
                out->push_back({re - half, 0, mult});
            }
        } else {
            KValue roots = (*kernel_find_builtin("solve"))(k, {KValue(base), KValue(ex(r))});
            const KSeq found = roots.kind == KValue::Seq ? roots.items() : KSeq{roots};
            if (int(found.size()) != deg) return false;
            for (const KValue& v : found) {
                if (v.kind != KValue::Expr) return false;
                const ex z = v.ex();
                const ex zi = z.imag_part().evalf();
                if (!is_a<numeric>(zi)) return false;
                if (ex_to<numeric>(zi).is_zero()) out->push_back({z, 0, mult});
                else if (ex_to<numeric>(zi).is_positive()) out->push_back({z.real_part(), z.imag_part(), mult});
            }
        }
    }
    return true;
}

// The basis of the homogeneous solutions the roots give.
exvector homogeneousBasis(const std::vector<Root>& roots, const symbol& x) {
    exvector basis;
    for (const Root& root : roots)
        for (int j = 0; j < root.multiplicity; ++j) {
            const ex front = pow(x, j) * exp(root.re * x);
            if (root.im.is_zero()) {
                basis.push_back(front);
            } else {
                basis.push_back(front * cos(root.im * x));
                basis.push_back(front * sin(root.im * x));
            }
        }
    return basis;
}

// One term of a right-hand side: coefficient * x^j * exp(a*x) * trig(b*x), trig sin or cos (or
// nothing when b is 0).
struct ForcingTerm {
    ex coefficient;
    int power = 0;
    ex a = 0, b = 0;
    bool isSine = false;
};

// The sum of terms of one trig product: sin(u)*cos(v) and the others by product-to-sum.
using TrigSum = std::vector<std::pair<ex, ex>>;   // (coefficient, sin(..)/cos(..)/1)

TrigSum multiplyTrig(const TrigSum& s, const ex& f) {
    TrigSum out;
    for (const auto& [c, t] : s) {
        if (t.is_equal(1)) {
            out.push_back({c, f});
            continue;
        }
        const ex u = t.op(0), v = f.op(0);
        const bool su = isCallNamed(t, "sin"), sv = isCallNamed(f, "sin");
        if (su && sv) {
            out.push_back({c / 2, cos(u - v)});
            out.push_back({-c / 2, cos(u + v)});
        } else if (!su && !sv) {
            out.push_back({c / 2, cos(u - v)});
            out.push_back({c / 2, cos(u + v)});
        } else {
            const ex s1 = su ? u : v, c1 = su ? v : u;
            out.push_back({c / 2, sin(s1 + c1)});
            out.push_back({c / 2, sin(s1 - c1)});
        }
    }
    return out;
}

// A number's coefficient of x in a linear argument c*x (nullopt for another argument).
std::optional<ex> linearCoefficient(const ex& arg, const symbol& x) {
    const ex e = arg.expand();
    if (!e.is_polynomial(x) || e.degree(x) > 1 || !e.coeff(x, 0).is_zero()) return std::nullopt;
    return e.coeff(x, 1);
}

// The terms of g; false when a term is not of the form undetermined coefficients takes.
bool forcingTerms(const ex& g, const symbol& x, std::vector<ForcingTerm>* out) {
    for (const ex& t : kernel_sum_terms(g.expand())) {
        const exvector factors = kernel_product_factors(t);
        ex coefficient = 1, a = 0;
        int xPower = 0;
        TrigSum trig{{1, 1}};
        for (const ex& f : factors) {
            if (freeOf(f, x)) coefficient *= f;
            else if (f.is_equal(x)) xPower += 1;
            else if (is_a<power>(f) && f.op(0).is_equal(x) && is_a<numeric>(f.op(1)) &&
                     ex_to<numeric>(f.op(1)).is_pos_integer())
                xPower += ex_to<numeric>(f.op(1)).to_int();
            else if (isCallNamed(f, "exp")) {
                std::optional<ex> c = linearCoefficient(f.op(0), x);
                if (!c) return false;
                a += *c;
            } else if (isCallNamed(f, "sin") || isCallNamed(f, "cos")) {
                if (!linearCoefficient(f.op(0), x)) return false;
                trig = multiplyTrig(trig, f);
            } else if (is_a<power>(f) && (isCallNamed(f.op(0), "sin") || isCallNamed(f.op(0), "cos")) &&
                       is_a<numeric>(f.op(1)) && ex_to<numeric>(f.op(1)).is_pos_integer() &&
                       ex_to<numeric>(f.op(1)).to_int() <= kMaxOrder) {
                if (!linearCoefficient(f.op(0).op(0), x)) return false;
                for (int i = 0; i < ex_to<numeric>(f.op(1)).to_int(); ++i) trig = multiplyTrig(trig, f.op(0));
            } else {
                return false;
            }
        }
        for (const auto& [c, tr] : trig) {
            ForcingTerm term{coefficient * c, xPower, a, 0, false};
            if (!tr.is_equal(1)) {
                // sin(-u) = -sin(u) and cos(-u) = cos(u): the frequency is kept positive.
                ex b = *linearCoefficient(tr.op(0), x);
                term.isSine = isCallNamed(tr, "sin");
                if (signOf(b) == -1) {
                    b = -b;
                    if (term.isSine) term.coefficient = -term.coefficient;
                }
                if (!b.is_zero()) term.b = b;
                else if (term.isSine) continue;   // sin(0)
                else term.isSine = false;
            }
            out->push_back(term);
        }
    }
    return true;
}

// The k-th derivative of q by x: GiNaC's q.diff(x, k), one derivative after the other until
// one is 0, each through kernel_diff_elementary where it takes the expression (the same objects
// without the exception GiNaC's diff throws and catches for every sine and exponential; the
// conditions' derivatives of the benchmark's answers spent a third of their time on it).
ex nthDerivative(const ex& q, const symbol& x, int k) {
    ex d = q;
    for (int i = 0; i < k && !d.is_zero(); ++i) {
        ex next;
        if (!kernel_diff_elementary(d, x, &next)) return d.diff(x, unsigned(k - i));
        d = next;
    }
    return d;
}

// A particular solution of p(D) y = g by undetermined coefficients; nullopt when g has a term
// of another form.
std::optional<ex> particularSolution(const ex& p, const symbol& r, const ex& g, const symbol& x) {
    std::vector<ForcingTerm> terms;
    if (!forcingTerms(g, x, &terms)) return std::nullopt;
    // Terms grouped by their exponential and frequency.
    std::vector<std::vector<ForcingTerm>> groups;
    for (const ForcingTerm& t : terms) {
        bool placed = false;
        for (auto& group : groups)
            if (normal(group[0].a - t.a).is_zero() && normal(group[0].b - t.b).is_zero()) {
                group.push_back(t);
                placed = true;
                break;
            }
        if (!placed) groups.push_back({t});
    }
    const int order = p.degree(r);
    ex total = 0;
    for (const auto& group : groups) {
        const ex a = group[0].a, b = group[0].b;
        int degree = 0;
        for (const ForcingTerm& t : group) degree = std::max(degree, t.power);
        // Resonance: the trial solution gets x^s, s the multiplicity of a + I*b as a root.
        int s = 0;
        const ex at = a + I * b;
        ex dp = p;
        while (s <= order && normal(dp.subs(r == at).expand()).is_zero()) {
            dp = dp.diff(r);
            ++s;
        }
        // p(D) (exp(a*x) q) = exp(a*x) p(D + a) q.
        const ex shifted = p.subs(r == r + a).expand();
        const symbol C("dsolve_cos"), S("dsolve_sin");
        const ex cosine = b.is_zero() ? ex(1) : ex(cos(b * x)), sine = b.is_zero() ? ex(0) : ex(sin(b * x));
        lst unknowns;
        ex trial = 0, P = 0, Q = 0;   // trial = P*cosine + Q*sine
        for (int j = 0; j <= degree; ++j) {
            symbol A("dsolve_A" + std::to_string(j)), B("dsolve_B" + std::to_string(j));
            unknowns.append(A);
            trial += A * pow(x, j + s) * cosine;
            P += A * pow(x, j + s);
            if (!b.is_zero()) {
                unknowns.append(B);
                trial += B * pow(x, j + s) * sine;
                Q += B * pow(x, j + s);
            }
        }
        // The equations come from p(D + a) applied to the trial, expanded with the cosine and
        // sine of b*x written C and S.  With b <> 0 the derivatives are taken on P and Q,
        // (P*cos(b*x) + Q*sin(b*x))' = (P' + b*Q)*cos(b*x) + (Q' - b*P)*sin(b*x): the same
        // polynomial in x, C, S and the unknowns as GiNaC's derivatives of the trial give
        // expanded and substituted (its diff of the products and calls was most of the time).
        // Where cos(b*x) or sin(b*x) evaluates to no such call the trial is differentiated as
        // it stands.
        ex flat;
        if (!b.is_zero() && is_ex_the_function(cosine, cos) && is_ex_the_function(sine, sin)) {
            ex lhs = 0;
            for (int k = 0; k <= order; ++k) {
                if (k > 0) {
                    const ex P1 = P.diff(x) + b * Q, Q1 = Q.diff(x) - b * P;
                    P = P1;
                    Q = Q1;
                }
                lhs += shifted.coeff(r, k) * (P * C + Q * S);
            }
            for (const ForcingTerm& t : group) lhs -= t.coefficient * pow(x, t.power) * (t.isSine ? S : C);
            flat = lhs.expand();
        } else {
            // The derivatives one from the other (GiNaC's n-th derivative starts from the first
            // each time).
            ex lhs = 0, derivative = trial;
            for (int k = 0; k <= order; ++k) {
                if (k > 0) derivative = derivative.diff(x);
                lhs += shifted.coeff(r, k) * derivative;
            }
            for (const ForcingTerm& t : group)
                lhs -= t.coefficient * pow(x, t.power) * (b.is_zero() ? ex(1) : t.isSine ? sine : cosine);
            flat = lhs.expand();
            if (!b.is_zero())
                flat = flat.subs(lst{cosine, sine}, lst{C, S}, subs_options::no_pattern).expand();
        }
        lst equations;
        for (int j = 0; j <= degree + s; ++j) {
            const ex cj = flat.coeff(x, j);
            if (b.is_zero()) {
                equations.append(cj == 0);
            } else {
                equations.append(cj.coeff(C, 1) == 0);
                equations.append(cj.coeff(S, 1) == 0);
            }
        }
        ex solved;
        try {
            solved = lsolve(equations, unknowns);
        } catch (const std::exception&) {
            return std::nullopt;
        }
        if (!is_a<lst>(solved) || solved.nops() != unknowns.nops()) return std::nullopt;
        total += exp(a * x) * normalForm(trial.subs(solved, subs_options::no_pattern));
    }
    return total;
}

// y for sum coefficients[k] * y^(k) = g with coefficients free of x; nullopt when the roots or
// the particular solution cannot be found.
std::optional<ex> constantCoefficientSolution(KInterpreter& k, const exvector& coefficients, const ex& g,
                                              const symbol& x, std::size_t* constants) {
    const symbol r("dsolve_r");
    ex p = 0;
    for (std::size_t i = 0; i < coefficients.size(); ++i) p += coefficients[i] * pow(r, int(i));
    std::vector<Root> roots;
    if (!characteristicRoots(k, p, r, &roots)) return std::nullopt;
    const exvector basis = homogeneousBasis(roots, x);
    if (basis.size() != coefficients.size() - 1) return std::nullopt;
    ex y = 0;
    if (!g.is_zero()) {
        std::optional<ex> yp = particularSolution(p, r, g, x);
        if (!yp) return std::nullopt;
        y = *yp;
    }
    for (std::size_t i = 0; i < basis.size(); ++i) y += constantName(i) * basis[i];
    *constants = basis.size();
    return y;
}

// ---- first-order equations -----------------------------------------------------------------

// y for y' = P*y + Q (P, Q in x): y = e^(int P) (int Q e^(-int P) dx + _C1).
std::optional<ex> linearFirstOrder(KInterpreter& k, const ex& P, const ex& Q, const symbol& x) {
    ex I0;
    if (!integrate(k, P, x, &I0)) return std::nullopt;
    const ex mu = tidyExp(exp(I0));
    ex inner = 0;
    if (!Q.is_zero() && !integrate(k, normal(tidyExp(Q * exp(-I0))), x, &inner)) return std::nullopt;
    return simplified(k, mu * inner) + constantName(0) * mu;
}

// Y with G(Y) = W, for G built by sums, products with parts free of Y, powers and ln, exp,
// arctan, tan of Y; nullopt otherwise.
std::optional<ex> invert(const ex& G, const ex& W, const symbol& Y) {
    if (G.is_equal(Y)) return W;
    if (is_a<add>(G) || is_a<mul>(G)) {
        ex withY, without = is_a<add>(G) ? ex(0) : ex(1);
        int count = 0;
        for (std::size_t i = 0; i < G.nops(); ++i) {
            if (G.op(i).has(Y)) {
                withY = G.op(i);
                ++count;
            } else {
                without = is_a<add>(G) ? without + G.op(i) : without * G.op(i);
            }
        }
        if (count != 1) return std::nullopt;
        return invert(withY, is_a<add>(G) ? W - without : W / without, Y);
    }
    if (is_a<power>(G) && !G.op(1).has(Y)) {
        const ex n = G.op(1);
        // Even powers have two branches: no single answer.
        if (is_a<numeric>(n) && ex_to<numeric>(n).is_integer() && ex_to<numeric>(n).is_even()) return std::nullopt;
        return invert(G.op(0), n.is_equal(-1) ? 1 / W : pow(W, 1 / n), Y);
    }
    if (isCallNamed(G, "ln")) return invert(G.op(0), exp(W), Y);
    if (isCallNamed(G, "exp")) return invert(G.op(0), log(W), Y);
    if (isCallNamed(G, "arctan")) return invert(G.op(0), tan(W), Y);
    // tan has a branch for every multiple of Pi: the principal one (the check of the
    // conditions after it drops a wrong one).
    if (isCallNamed(G, "tan")) return invert(G.op(0), atan(W), Y);
    return std::nullopt;
}

struct FirstOrderAnswer {
    ex value;             // y(x)'s expression, or the implicit relation's left side
    bool explicitly = true;
    bool bothSigns = false;   // -value solves the equation too
};

// y' = f(x, Y) and N*y' + M = 0 of a first-order equation; nullopt when none of the methods
// takes it.
std::optional<FirstOrderAnswer> firstOrder(KInterpreter& k, const ex& N, const ex& M, const symbol& x,
                                           const symbol& Y) {
    const ex f = normal(-M / N);
    // Linear: f = P*Y + Q.
    const ex P = normal(f.diff(Y));
    if (freeOf(P, Y)) {
        const ex Q = normal(f - P * Y);
        if (freeOf(Q, Y)) {
            if (std::optional<ex> y = linearFirstOrder(k, P, Q, x)) return FirstOrderAnswer{*y};
        }
    }
    // Bernoulli: f = P*Y + Q*Y^n, n not 0 or 1; v = Y^(1-n) is linear.
    {
        const ex e = f.expand();
        exvector terms;
        if (is_a<add>(e)) for (std::size_t i = 0; i < e.nops(); ++i) terms.push_back(e.op(i));
        else terms.push_back(e);
        ex P1 = 0, Qn = 0, n = 0;
        bool fits = true;
        for (const ex& t : terms) {
            // t = c * Y^m
            const ex m = normal(t.diff(Y) * Y / t);
            const ex c = normal(t / pow(Y, m));
            // A term free of Y (m = 0) has no place in the form: with it the equation is no
            // Bernoulli equation (it may be a Riccati equation, or separable).
            if (!is_a<numeric>(m) || m.is_zero() || c.has(Y)) {
                fits = false;
                break;
            }
            if (m.is_equal(1)) P1 += c;
            else if (n.is_zero() || n.is_equal(m)) {
                n = m;
                Qn += c;
            } else {
                fits = false;
                break;
            }
        }
        if (fits && !n.is_zero() && !Qn.is_zero()) {
            const ex one = 1 - n;
            if (std::optional<ex> v = linearFirstOrder(k, one * P1, one * Qn, x)) {
                FirstOrderAnswer answer{one.is_equal(-1) ? 1 / *v : pow(*v, 1 / one)};
                // y^(1-n) = v with 1-n even: both signs of y solve it.
                answer.bothSigns = is_a<numeric>(one) && ex_to<numeric>(one).numer().is_even();
                return answer;
            }
        }
    }
    // Separable: f = g(x) h(Y), so f / f(x, Y0) is free of x.
    const ex split = splitExp(f);
    for (int y0 = 0; y0 <= 3; ++y0) {
        const ex g = normal(split.subs(Y == y0));
        if (g.is_zero()) continue;
        const ex h = normal(split / g);
        if (h.has(x)) break;
        ex G, R;
        if (!integrate(k, normal(1 / h), Y, &G) || !integrate(k, g, x, &R)) break;
        G = simplified(k, G);
        if (std::optional<ex> y = invert(G, R + constantName(0), Y)) return FirstOrderAnswer{simplified(k, *y)};
        return FirstOrderAnswer{G - R, false};
    }
    // Exact: M dx + N dY with dM/dY = dN/dx has a potential F, and F = _C1.
    if (normal(M.diff(Y) - N.diff(x)).is_zero()) {
        ex F, H;
        if (!integrate(k, M, x, &F)) return std::nullopt;
        const ex rest = normal(N - F.diff(Y));
        if (rest.has(x) || !integrate(k, rest, Y, &H)) return std::nullopt;
        F = F + H;
        if (std::optional<ex> y = invert(F, constantName(0), Y)) return FirstOrderAnswer{simplified(k, *y)};
        return FirstOrderAnswer{F, false};
    }
    return std::nullopt;
}

// ---- conditions ------------------------------------------------------------------------------

struct Condition {
    int order;   // 0: y(a), 1: D(y)(a), ...
    ex at, value;
};

bool readCondition(KInterpreter& k, const KValue& v, const Unknown& u, Condition* out) {
    if (v.kind != KValue::Rel || v.rel != DAG_EQUATION) return false;
    const ex l = k.toEx(v.items()[0], "condition"), r = k.toEx(v.items()[1], "condition");
    if (!is_a<function>(l) || l.nops() != 1 || l.op(0).has(u.x)) return false;
    const int order = operatorOrder(kernel_call_name(ex_to<function>(l)), u.name);
    if (order < 0) return false;
    *out = {order, l.op(0), r};
    return true;
}

// The general solution y with the constants fixed by the conditions; nullopt when they cannot
// be met.
std::optional<ex> applyConditions(KInterpreter& k, const ex& y, const std::vector<Condition>& conditions,
                                  const symbol& x, std::size_t constants) {
    lst equations, unknowns;
    for (std::size_t i = 0; i < constants; ++i) unknowns.append(constantName(i));
    for (const Condition& c : conditions)
        equations.append(nthDerivative(y, x, c.order).subs(x == c.at) == c.value);
    ex solved;
    try {
        solved = lsolve(equations, unknowns);
    } catch (const std::exception&) {
        // A constant that enters other than linearly (a separable equation's answer): one
        // condition, one constant, solved by inverting; the check below drops a wrong branch.
        if (conditions.size() != 1 || constants != 1) return std::nullopt;
        const ex eq = equations.op(0);
        std::optional<ex> c = invert(eq.op(0), eq.op(1), constantName(0));
        if (!c) return std::nullopt;
        solved = lst{constantName(0) == *c};
    }
    if (!is_a<lst>(solved) || solved.nops() == 0) return std::nullopt;
    // A constant the conditions leave free stays.
    exmap m;
    for (std::size_t i = 0; i < solved.nops(); ++i)
        if (!solved.op(i).op(1).is_equal(solved.op(i).op(0))) m[solved.op(i).op(0)] = solved.op(i).op(1);
    const ex fixed = simplified(k, y.subs(m, subs_options::no_pattern));
    for (const Condition& c : conditions) {
        const ex difference = nthDerivative(fixed, x, c.order).subs(x == c.at) - c.value;
        // Met exactly (simplify of 0 is 0): only a difference left over is simplified.
        if (difference.is_zero()) continue;
        const ex miss = simplified(k, difference);
        if (!miss.is_zero() && signOf(miss) != 0) return std::nullopt;
    }
    return fixed;
}

// ---- the procedure ---------------------------------------------------------------------------

// ---- systems ---------------------------------------------------------------------------------

// A system of two linear first-order equations with constant coefficients in x(t) and y(t),
// x' = a*x + b*y + f(t), y' = c*x + d*y + g(t), with conditions x(t0) = v, y(t1) = w: with
// b <> 0, x solves the second-order equation x'' - (a+d)*x' + (a*d - b*c)*x = b*g - d*f + f'
// (differentiate the first and put in y' and y from the second and the first), and
// y = (x' - a*x - f)/b; with b = 0 the roles change; with b = c = 0 each is solved alone.
// The answer, the set {x(t) = ..., y(t) = ...}, is put back into the equations before it is
// given; anything else comes back unevaluated.
KValue dsolveSystem(KInterpreter& k, const KSeq& a, KValue (*scalar)(KInterpreter&, const KSeq&)) {
    const KValue unevaluated = KValue::call("dsolve", a);
    const KSeq unknowns = a[1].items();
    if (unknowns.size() != 2) return unevaluated;
    std::string names[2];
    ex calls[2];
    std::optional<symbol> t;
    for (int i = 0; i < 2; ++i) {
        const KValue& u = unknowns[std::size_t(i)];
        if (u.kind != KValue::Expr || !is_a<function>(u.ex()) || u.ex().nops() != 1 || !is_a<symbol>(u.ex().op(0)))
            throw KError("the unknowns must be functions of one name, y(x), got " + kernel_value_text(u));
        if (t && !ex(*t).is_equal(u.ex().op(0))) return unevaluated;
        t = ex_to<symbol>(u.ex().op(0));
        calls[i] = u.ex();
        names[i] = kernel_call_name(ex_to<function>(u.ex()));
    }
    const symbol v0("dsolve_x"), v1("dsolve_dx"), w0("dsolve_y"), w1("dsolve_dy");
    // Derivatives first: GiNaC substitutes inside a call before it compares the call.
    const exmap derivativeNames{{kernel_inert_call("diff", {calls[0], *t}), v1},
                                {kernel_inert_call("diff", {calls[1], *t}), w1}};
    const exmap callNames{{calls[0], v0}, {calls[1], w0}};
    // The equations over the names, and the conditions x(t0) = v.
    lst equations;
    std::vector<std::pair<int, std::pair<ex, ex>>> conditions;   // unknown, (t0, value)
    const KSeq parts = a[0].kind == KValue::Set || a[0].kind == KValue::List ? a[0].items() : KSeq{a[0]};
    for (const KValue& p : parts) {
        if (p.kind != KValue::Rel || p.rel != DAG_EQUATION) return unevaluated;
        const ex l = k.toEx(p.items()[0], "equation"), r = k.toEx(p.items()[1], "equation");
        bool condition = false;
        for (int i = 0; i < 2 && !condition; ++i)
            if (isCallNamed(l, names[i]) && l.nops() == 1 && !l.op(0).has(*t) && !r.has(*t)) {
                conditions.push_back({i, {l.op(0), r}});
                condition = true;
            }
        if (condition) continue;
        const ex e =
            (l - r).subs(derivativeNames, subs_options::no_pattern).subs(callNames, subs_options::no_pattern).expand();
        if (holdsUnknown(e, Unknown{calls[0], names[0], *t, {}}) || holdsUnknown(e, Unknown{calls[1], names[1], *t, {}}))
            return unevaluated;
        equations.append(e == 0);
    }
    if (equations.nops() != 2) return unevaluated;
    ex derivatives;
    try {
        derivatives = lsolve(equations, lst{v1, w1});
    } catch (const std::exception&) {
        return unevaluated;
    }
    if (!is_a<lst>(derivatives) || derivatives.nops() != 2) return unevaluated;
    const ex dx = derivatives.op(0).op(1).expand(), dy = derivatives.op(1).op(1).expand();
    // The coefficients, each a constant, and the forcing terms.
    ex m[2][2], forcing[2];
    const ex rhs[2] = {dx, dy};
    for (int i = 0; i < 2; ++i) {
        if (!rhs[i].is_polynomial(lst{v0, w0}) || rhs[i].degree(v0) > 1 || rhs[i].degree(w0) > 1 ||
            rhs[i].has(v1) || rhs[i].has(w1))
            return unevaluated;
        m[i][0] = rhs[i].coeff(v0, 1);
        m[i][1] = rhs[i].coeff(w0, 1);
        forcing[i] = (rhs[i] - m[i][0] * v0 - m[i][1] * w0).expand();
        for (const ex& c : {m[i][0], m[i][1]})
            if (c.has(*t) || c.has(v0) || c.has(w0)) return unevaluated;
        if (forcing[i].has(v0) || forcing[i].has(w0)) return unevaluated;
    }
    auto solveScalar = [&](const ex& ode, int which) -> std::optional<ex> {
        KValue r = scalar(k, {KValue::relation(DAG_EQUATION, KValue(ode), KValue(ex(0))), KValue(calls[which])});
        if (r.kind != KValue::Rel || r.rel != DAG_EQUATION || r.items()[1].kind != KValue::Expr) return std::nullopt;
        return r.items()[1].ex();
    };
    const ex diffOf[2] = {kernel_inert_call("diff", {calls[0], *t}), kernel_inert_call("diff", {calls[1], *t})};
    ex solution[2];
    std::size_t constants = 2;
    if (!m[0][1].is_zero() || !m[1][0].is_zero()) {
        // i is the unknown whose equation holds the other (b <> 0 for i = 0), j the other.
        const int i = !m[0][1].is_zero() ? 0 : 1, j = 1 - i;
        const ex A = m[i][i], B = m[i][j], D = m[j][j], C = m[j][i];
        const ex second = kernel_inert_call("diff", {calls[i], *t, *t});
        const ex ode = second - (A + D) * diffOf[i] + (A * D - B * C) * calls[i] -
                       (B * forcing[j] - D * forcing[i] + forcing[i].diff(*t));
        std::optional<ex> xi = solveScalar(ode, i);
        if (!xi) return unevaluated;
        solution[i] = *xi;
        solution[j] = ((xi->diff(*t) - A * *xi - forcing[i]) / B).expand();
    } else {
        for (int i = 0; i < 2; ++i) {
            std::optional<ex> xi = solveScalar(diffOf[i] - m[i][i] * calls[i] - forcing[i], i);
            if (!xi) return unevaluated;
            solution[i] = i == 0 ? *xi : xi->subs(constantName(0) == constantName(1));
        }
    }
    for (int i = 0; i < 2; ++i) solution[i] = simplified(k, solution[i]);
    // The conditions fix the constants.
    if (!conditions.empty()) {
        lst eqs, cs;
        for (std::size_t c = 0; c < constants; ++c) cs.append(constantName(c));
        for (const auto& [which, at] : conditions) eqs.append(solution[which].subs(*t == at.first) == at.second);
        ex fixed;
        try {
            fixed = lsolve(eqs, cs);
        } catch (const std::exception&) {
            return unevaluated;
        }
        if (!is_a<lst>(fixed) || fixed.nops() == 0) throw KError("the initial conditions cannot be met");
        for (int i = 0; i < 2; ++i) solution[i] = simplified(k, solution[i].subs(fixed));
    }
    // Put back into the system.
    for (int i = 0; i < 2; ++i) {
        const ex miss = solution[i].diff(*t) - m[i][0] * solution[0] - m[i][1] * solution[1] - forcing[i];
        if (!simplified(k, miss.expand()).is_zero()) return unevaluated;
    }
    KSeq out;
    for (int i = 0; i < 2; ++i) out.push_back(KValue::relation(DAG_EQUATION, KValue(calls[i]), KValue(solution[i])));
    return KValue::make(KValue::Set, std::move(out));
}

KValue dsolveOf(KInterpreter& k, const KSeq& a) {
    kernel_need_args(a, 2, 2);
    const KValue unevaluated = KValue::call("dsolve", a);
    if ((a[1].kind == KValue::Set || a[1].kind == KValue::List) && a[1].items().size() == 1)
        return dsolveOf(k, {a[0], a[1].items()[0]});
    if (a[1].kind == KValue::Set || a[1].kind == KValue::List) return dsolveSystem(k, a, dsolveOf);
    // The unknown y(x).
    if (a[1].kind != KValue::Expr || !is_a<function>(a[1].ex()) || a[1].ex().nops() != 1 ||
        !is_a<symbol>(a[1].ex().op(0)))
        throw KError("the unknown must be a function of one name, y(x), got " + kernel_value_text(a[1]));
    Unknown u{a[1].ex(), kernel_call_name(ex_to<function>(a[1].ex())), ex_to<symbol>(a[1].ex().op(0)), {}};
    for (int i = 0; i <= kMaxOrder; ++i) u.jet.push_back(symbol("dsolve_y" + std::to_string(i)));
    // The equation and the conditions.
    KSeq parts = a[0].kind == KValue::Set || a[0].kind == KValue::List ? a[0].items() : KSeq{a[0]};
    std::optional<ex> ode;
    std::vector<Condition> conditions;
    for (const KValue& p : parts) {
        Condition c;
        if (readCondition(k, p, u, &c)) {
            conditions.push_back(c);
            continue;
        }
        if (ode) throw KError("one differential equation expected, with conditions on " + u.name);
        const ex e = p.kind == KValue::Rel && p.rel == DAG_EQUATION
                         ? k.toEx(p.items()[0], "equation") - k.toEx(p.items()[1], "equation")
                         : k.toEx(p, "equation");
        std::optional<ex> jet = toJet(e, u);
        if (!jet || holdsUnknown(*jet, u)) return unevaluated;
        ode = jet->expand();
    }
    if (!ode) throw KError("a differential equation expected");
    int order = 0;
    for (int i = 0; i <= kMaxOrder; ++i)
        if (ode->has(u.jet[std::size_t(i)])) order = i;
    if (order == 0) return unevaluated;

    std::optional<ex> y;
    bool explicitly = true, bothSigns = false;
    std::size_t constants = 0;
    // Linear with constant coefficients: sum c_i y^(i) = g(x).
    exvector coefficients;
    ex g = *ode;
    lst derivatives;
    for (int i = 0; i <= order; ++i) derivatives.append(u.jet[std::size_t(i)]);
    bool constant = ode->is_polynomial(derivatives);
    for (int i = 0; constant && i <= order; ++i) {
        const ex c = ode->coeff(u.jet[std::size_t(i)], 1);
        coefficients.push_back(c);
        g -= c * u.jet[std::size_t(i)];
        if (c.has(u.x) || ode->degree(u.jet[std::size_t(i)]) > 1) constant = false;
        for (int j = 0; j <= order; ++j)
            if (c.has(u.jet[std::size_t(j)])) constant = false;
    }
    for (int i = 0; constant && i <= order; ++i)
        if (g.expand().has(u.jet[std::size_t(i)])) constant = false;
    if (constant) y = constantCoefficientSolution(k, coefficients, -g.expand(), u.x, &constants);
    if (!y && order == 1) {
        const symbol& Y1 = u.jet[1];
        const ex N = ode->coeff(Y1, 1), M = ode->coeff(Y1, 0);
        if (!N.has(Y1) && !M.has(Y1) && (N * Y1 + M - *ode).expand().is_zero()) {
            if (std::optional<FirstOrderAnswer> f = firstOrder(k, N, M, u.x, u.jet[0])) {
                y = f->value;
                explicitly = f->explicitly;
                bothSigns = f->bothSigns;
                constants = 1;
            }
        }
    }
    if (!y) return unevaluated;
    if (!explicitly) {
        if (!conditions.empty()) return unevaluated;
        return KValue::relation(DAG_EQUATION, KValue(y->subs(u.jet[0] == u.call)), KValue(ex(constantName(0))));
    }
    exvector answers{*y};
    if (bothSigns) answers.push_back(-*y);
    KSeq out;
    for (const ex& answer : answers) {
        if (conditions.empty()) {
            out.push_back(KValue::relation(DAG_EQUATION, KValue(u.call), KValue(answer)));
            continue;
        }
        // Of the two signs, those the conditions can be met with.
        if (std::optional<ex> fixed = applyConditions(k, answer, conditions, u.x, constants))
            out.push_back(KValue::relation(DAG_EQUATION, KValue(u.call), KValue(*fixed)));
    }
    if (out.empty()) throw KError("the initial conditions cannot be met");
    return out.size() == 1 ? out[0] : KValue::seq(out);
}

}  // namespace

void kernel_add_dsolve_builtins(std::map<std::string, KBuiltin>& table) { table["dsolve"] = dsolveOf; }

// Recurrences and integer equations: rsolve and isolve (see kernel_recurrence.h).

#include "kernel_recurrence.h"

#include "kernel_factor.h"

#include <algorithm>
#include <optional>
#include <set>

using namespace GiNaC;

namespace {

// Matches on the name alone, whatever the number of arguments, so callers that need f of one
// argument test nops themselves.
bool isCallOf(const ex& e, const std::string& name) {
    return is_a<function>(e) && kernel_call_name(ex_to<function>(e)) == name;
}

// The calls of `name` in e (each once).
exvector callsOf(const ex& e, const std::string& name) {
    // The walk enters the arguments of calls as well, so f(f(n)) yields both the outer and the
    // inner call. rsolve then gives up on the outer one, whose argument is not n plus an integer.
    exvector out;
    for (const_preorder_iterator i = e.preorder_begin(); i != e.preorder_end(); ++i)
        if (isCallOf(*i, name) && std::none_of(out.begin(), out.end(), [&](const ex& o) { return o.is_equal(*i); }))
            out.push_back(*i);
    return out;
}

// The integer k when e is v + k.
std::optional<long> offsetOf(const ex& e, const symbol& v) {
    // Expanding cancels v in any written form, so 2*(n + 1) - n gives 2. For 2*n, n + 1/2 or the
    // plain number 3 the difference is not an integer, and there is no offset.
    const ex k = (e - v).expand();
    if (!is_a<numeric>(k) || !ex_to<numeric>(k).is_integer()) return std::nullopt;
    return ex_to<numeric>(k).to_long();
}

bool hasFloat(const ex& e) {
    for (const_preorder_iterator i = e.preorder_begin(); i != e.preorder_end(); ++i)
        if (is_a<numeric>(*i) && !ex_to<numeric>(*i).is_crational()) return true;
    return false;
}

// True means the difference was reduced to zero. False can also mean that the simplifier did not
// recognise an equality, so callers must treat it as not shown to be equal.
bool sameValue(const ex& a, const ex& b) { return (a - b).expand().normal().is_zero(); }

// ---- rsolve -------------------------------------------------------------------------------

struct CharRoot {
    ex value;
    int multiplicity;
};

// The roots of the polynomial p in z with their multiplicities: the factors over the rationals
// solved one by one; false when a factor's roots cannot all be written exactly.
bool characteristicRoots(KInterpreter& k, const ex& p, const symbol& z, std::vector<CharRoot>* out) {
    // The pairs are taken by value because base is expanded in place below. When the function
    // returns false, out may already hold some roots and must not be used.
    for (auto [base, power] : kernel_factor_powers(p.expand())) {
        const int mult = int(power);
        // A factor without z is a constant multiplier and has no roots.
        if (!base.has(z)) continue;
        base = base.expand();
        if (!base.is_polynomial(z)) return false;
        const int deg = base.degree(z);
        if (deg == 1) {
            // A linear factor is solved directly: 2*z - 3 gives 3/2.
            out->push_back({normal(-base.coeff(z, 0) / base.coeff(z, 1)), mult});
            continue;
        }
        // Factors of higher degree go to the solve builtin, which may return one value or a
        // sequence; both are brought into one list.
        KValue roots = (*kernel_find_builtin("solve"))(k, {KValue(base), KValue(ex(z))});
        const KSeq found = roots.kind == KValue::Seq ? roots.items() : KSeq{roots};
        // An irreducible factor has as many distinct roots as its degree. A different count means
        // some are missing, and the general solution built from them would be incomplete.
        if (int(found.size()) != deg) return false;
        for (const KValue& v : found) {
            // Approximate roots are refused, because the later tests for equal values and zero
            // remainders need exact arithmetic.
            if (v.kind != KValue::Expr || hasFloat(v.ex()) || v.ex().has(z)) return false;
            out->push_back({v.ex(), mult});
        }
    }
    return true;
}

// A right-hand side as terms p(n) * b^n: (b, p) with p a polynomial in n; false for any other
// kind of term.
bool exponentialTerms(const ex& g, const symbol& n, std::vector<std::pair<ex, ex>>* out) {
    for (const ex& t : kernel_sum_terms(g.expand())) {
        // The term is gathered as p * b^n, starting from 1 * 1^n. A plain polynomial therefore
        // ends with the base 1, and 3*n*2^(n+1) gives b = 2 and p = 6*n.
        ex b = 1, p = 1;
        for (const ex& f : kernel_product_factors(t)) {
            if (!f.has(n)) {
                p *= f;
            } else if (is_a<power>(f) && f.op(1).has(n) && !f.op(0).has(n)) {
                // A linear exponent is split as a^(k*n + m) = (a^k)^n * a^m, so 2^(2*n + 1) adds 4
                // to the base and 2 to the polynomial part. An exponent like n^2 has no such form.
                const ex x = f.op(1).expand();
                if (!x.is_polynomial(n) || x.degree(n) != 1) return false;
                b *= pow(f.op(0), x.coeff(n, 1));
                p *= pow(f.op(0), x.coeff(n, 0));
            } else if (is_ex_the_function(f, exp) && f.op(0).is_polynomial(n) && f.op(0).expand().degree(n) == 1) {
                const ex x = f.op(0).expand();
                b *= exp(x.coeff(n, 1));
                p *= exp(x.coeff(n, 0));
            } else if (f.is_polynomial(n)) {
                p *= f;
            } else {
                return false;
            }
        }
        // Terms with the same base are merged, so each base is solved for once: n + 2^n + 3 gives
        // n + 3 for base 1 and 1 for base 2.
        auto same = std::find_if(out->begin(), out->end(), [&](const auto& o) { return sameValue(o.first, b); });
        if (same == out->end()) out->push_back({b, p});
        else same->second += p;
    }
    return true;
}

// A particular solution n^s q(n) b^n of sum_k c_k f(n + k) = p(n) b^n.
std::optional<ex> particularTerm(const std::map<long, ex>& c, const ex& b, const ex& p, const symbol& n,
                                 const std::vector<CharRoot>& roots) {
    // If b is itself a characteristic root, q(n)*b^n with a plain q may already solve the
    // homogeneous equation, and the factor n^s lifts the trial beyond it. For f(n+1) - 2*f(n) =
    // 2^n the root 2 gives s = 1, and the result is n*2^n/2.
    int s = 0;
    for (const CharRoot& r : roots)
        if (sameValue(r.value, b)) s = r.multiplicity;
    const ex pp = p.expand();
    const int degree = pp.degree(n);
    lst unknowns;
    ex q = 0;
    for (int i = 0; i <= degree; ++i) {
        // One unknown coefficient for each power of n up to the degree of p; the factor n^s is
        // kept apart from q.
        symbol a("rsolve_a" + std::to_string(i));
        unknowns.append(a);
        q += a * pow(n, i);
    }
    ex left = 0;
    // The common factor b^n has been divided out, so f(n + shift) contributes b^shift * (n +
    // shift)^s * q(n + shift), and both sides are polynomials in n.
    for (const auto& [shift, coeff] : c)
        left += coeff * pow(b, shift) * pow(n + shift, s) * q.subs(n == n + shift);
    const ex miss = (left - pp).expand();
    lst equations;
    // Comparing up to degree + s covers every power the left side can have. That can be more
    // equations than unknowns; the surplus ones vanish when s is the true multiplicity.
    for (int j = 0; j <= degree + s; ++j) equations.append(miss.coeff(n, j) == 0);
    ex solved;
    try {
        solved = lsolve(equations, unknowns);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!is_a<lst>(solved) || solved.nops() != unknowns.nops()) return std::nullopt;
    const ex answer = q.subs(solved);
    // The solution is put back and the remainder must reduce to zero. This also catches a base
    // that sameValue failed to match with its root.
    if (!(left.subs(solved) - pp).expand().normal().is_zero()) return std::nullopt;
    return pow(n, s) * answer.expand() * pow(b, n);
}

// What rsolve is asked: the unknown's name, the variable, whether a set was given.
struct RsolveUnknown {
    std::string name;
    std::optional<symbol> variable;
    bool asSet = false;
};

// Accepts f, f(n), or either of them in a set or list of one. The braces are remembered in asSet
// because they decide the form of the answer.
bool readUnknown(const KValue& v, RsolveUnknown* u) {
    if ((v.kind == KValue::Set || v.kind == KValue::List) && v.items().size() == 1) {
        u->asSet = true;
        return readUnknown(v.items()[0], u);
    }
    if (v.kind != KValue::Expr) return false;
    const ex& e = v.ex();
    if (kernel_is_name(e, &u->name)) return true;
    if (is_a<function>(e) && e.nops() == 1 && is_a<symbol>(e.op(0))) {
        u->name = kernel_call_name(ex_to<function>(e));
        u->variable = ex_to<symbol>(e.op(0));
        return true;
    }
    return false;
}

// Malformed requests throw KError, while recurrences outside the method come back as the
// unevaluated rsolve call. Contradictory initial values are an error, not an unevaluated result.
KValue rsolveOf(KInterpreter& k, const KSeq& a) {
    kernel_need_args(a, 2, 2);
    const KValue unevaluated = KValue::call("rsolve", a);
    RsolveUnknown u;
    if (!readUnknown(a[1], &u)) throw KError("the unknown must be a name f or a call f(n), got " + kernel_value_text(a[1]));
    const KSeq parts = a[0].kind == KValue::Set || a[0].kind == KValue::List ? a[0].items() : KSeq{a[0]};
    // The recurrence, and initial values f(i) = v at integers i.
    std::optional<ex> recurrence;
    std::map<long, ex> given;
    for (const KValue& p : parts) {
        const bool equation = p.kind == KValue::Rel && p.rel == DAG_EQUATION;
        if (!equation && p.kind != KValue::Expr) throw KError("equations expected, got " + kernel_value_text(p));
        // An expression without an equals sign is read as being equal to 0.
        const ex l = equation ? k.toEx(p.items()[0], "equation") : k.toEx(p, "equation");
        const ex r = equation ? k.toEx(p.items()[1], "equation") : ex(0);
        // An initial value needs f of an exact integer alone on the left and no call of f on the
        // right. Any other equation counts as the recurrence, of which there may be one.
        if (equation && isCallOf(l, u.name) && l.nops() == 1 && is_a<numeric>(l.op(0)) &&
            ex_to<numeric>(l.op(0)).is_integer() && callsOf(r, u.name).empty()) {
            given[ex_to<numeric>(l.op(0)).to_long()] = r;
            continue;
        }
        if (recurrence) throw KError("one recurrence expected, with initial values of " + u.name);
        recurrence = l - r;
    }
    if (!recurrence) throw KError("a recurrence expected");
    const exvector calls = callsOf(*recurrence, u.name);
    if (calls.empty()) return unevaluated;
    // The variable: the one name in the calls' arguments, when not given.
    if (!u.variable) {
        // If the arguments contain two different names, as in f(n + m), the choice would be
        // ambiguous and the call stays unevaluated.
        for (const ex& c : calls)
            for (const_preorder_iterator i = c.op(0).preorder_begin(); i != c.op(0).preorder_end(); ++i)
                if (is_a<symbol>(*i) && kernel_is_name(*i)) {
                    if (u.variable && !ex(*u.variable).is_equal(*i)) return unevaluated;
                    u.variable = ex_to<symbol>(*i);
                }
        if (!u.variable) return unevaluated;
    }
    const symbol n = *u.variable;
    // sum_k c_k f(n + k) = g(n), with constant c_k.
    exmap toNames;
    // Sorted by shift, which later makes the first and last coefficients the lowest and highest.
    // emplace keeps the first symbol of a shift, so equal shifts share one.
    std::map<long, symbol> shifted;
    for (const ex& c : calls) {
        if (c.nops() != 1) return unevaluated;
        std::optional<long> shift = offsetOf(c.op(0), n);
        if (!shift || std::abs(*shift) > 1000) return unevaluated;
        auto [it, made] = shifted.emplace(*shift, symbol("rsolve_f" + std::to_string(*shift)));
        toNames[c] = it->second;
    }
    // With the calls replaced by plain symbols the equation can be read as a polynomial in them.
    // no_pattern makes the substitution literal.
    const ex eq = recurrence->subs(toNames, subs_options::no_pattern).expand();
    std::map<long, ex> coefficients;
    ex g = eq;
    for (const auto& [shift, name] : shifted) {
        // The checks in this loop keep the equation linear with constant coefficients: f(n)^2
        // fails here, n*f(n) fails on n, and f(n)*f(n+1) fails because one symbol's coefficient
        // contains the other.
        if (eq.degree(name) != 1) return unevaluated;
        const ex c = eq.coeff(name, 1);
        if (c.has(n)) return unevaluated;
        for (const auto& other : shifted)
            if (c.has(other.second)) return unevaluated;
        if (!c.is_zero()) coefficients[shift] = c;
        g -= c * name;
    }
    // What remains stood on the left, so its sign changes. For f(n+2) = f(n+1) + f(n) + 2^n the
    // coefficients are -1, -1, 1 at the shifts 0, 1, 2, and g is 2^n.
    g = -g.expand();
    for (const auto& other : shifted)
        if (g.has(other.second)) return unevaluated;
    if (coefficients.size() < 2 && g.is_zero()) return unevaluated;
    if (coefficients.empty()) return unevaluated;
    // The order is the distance between the outer shifts, so f(n+3) = f(n+1) has order 2 and
    // negative shifts need no special treatment.
    const long low = coefficients.begin()->first, high = coefficients.rbegin()->first;
    const long order = high - low;
    if (order < 1 || order > 20) return unevaluated;

    // The homogeneous solutions n^j r^n.
    symbol z("rsolve_z");
    ex characteristic = 0;
    // Dividing by z^low leaves a nonzero constant term, so 0 is never a root and each r^n below is
    // a genuine solution.
    for (const auto& [shift, c] : coefficients) characteristic += c * pow(z, shift - low);
    std::vector<CharRoot> roots;
    if (!characteristicRoots(k, characteristic, z, &roots)) return unevaluated;
    exvector basis;
    for (const CharRoot& r : roots)
        for (int j = 0; j < r.multiplicity; ++j) basis.push_back(pow(n, j) * pow(r.value, n));
    // The solution space has as many dimensions as the order, so a smaller basis could not meet
    // arbitrary initial values.
    if (long(basis.size()) != order) return unevaluated;
    // A particular solution.
    std::vector<std::pair<ex, ex>> forcing;
    if (!exponentialTerms(g, n, &forcing)) return unevaluated;
    ex particular = 0;
    // The equation is linear, so the terms of g are solved separately and their solutions added.
    for (const auto& [b, p] : forcing) {
        std::optional<ex> term = particularTerm(coefficients, b, p, n, roots);
        if (!term) return unevaluated;
        particular += *term;
    }
    // The constants from the values given, and from f(i) itself at the lowest indices
    // without one.
    std::vector<long> indices;
    // All given indices are used, even beyond the order. If there are too few, the next free ones
    // from the lowest upward are added: order 2 with f(3) given uses 3 and 4, and f(4) appears in
    // the answer as a symbol.
    for (const auto& [i, v] : given) indices.push_back(i);
    for (long i = given.empty() ? 0 : given.begin()->first; long(indices.size()) < order; ++i)
        if (!given.count(i)) indices.push_back(i);
    lst equations, constants;
    std::vector<symbol> cs;
    for (std::size_t i = 0; i < basis.size(); ++i) {
        cs.emplace_back("rsolve_c" + std::to_string(i));
        constants.append(cs.back());
    }
    ex general = particular;
    for (std::size_t i = 0; i < basis.size(); ++i) general += cs[i] * basis[i];
    for (long i : indices) {
        const ex value = given.count(i) ? given[i] : kernel_inert_call(u.name, {ex(i)});
        equations.append(general.subs(n == i) == value);
    }
    ex solved;
    try {
        // One equation per index, linear in the constants because the general solution is.
        solved = lsolve(equations, constants);
    } catch (const std::exception&) {
        return unevaluated;
    }
    if (!is_a<lst>(solved) || solved.nops() != constants.nops()) throw KError("the initial values cannot be met");
    ex answer = particular;
    for (std::size_t i = 0; i < basis.size(); ++i) {
        const ex c = normal(ex(cs[i]).subs(solved));
        // A constant still expressed by itself was not determined by the equations, and the answer
        // would show an internal name.
        if (c.has(cs[i])) return unevaluated;
        answer += c * basis[i];
    }
    // Every value given must be met (more values than the order may contradict the recurrence).
    for (const auto& [i, v] : given)
        if (!sameValue(answer.subs(n == i), v)) throw KError("the initial values cannot be met");
    // The answer takes the shape of the question: {f(n)} gives a set with the equation f(n) =
    // answer, while f alone gives the bare expression.
    if (u.asSet) {
        KValue eqn = KValue::relation(DAG_EQUATION, KValue(kernel_inert_call(u.name, {n})), KValue(answer));
        return KValue::make(KValue::Set, {eqn});
    }
    return KValue(answer);
}

// ---- isolve -------------------------------------------------------------------------------

// g = gcd(a, b) >= 0 and s, t with s*a + t*b = g.
void extendedGcd(const numeric& a, const numeric& b, numeric* g, numeric* s, numeric* t) {
    // Throughout the loop r0 = s0*a + t0*b and r1 = s1*a + t1*b. For 6 and 4 the remainders run 6,
    // 4, 2, 0, ending with 2 = 1*6 - 1*4.
    numeric r0 = a, r1 = b, s0 = 1, s1 = 0, t0 = 0, t1 = 1;
    while (!r1.is_zero()) {
        const numeric q = iquo(r0, r1);
        numeric r2 = r0 - q * r1, s2 = s0 - q * s1, t2 = t0 - q * t1;
        r0 = r1; r1 = r2; s0 = s1; s1 = s2; t0 = t1; t1 = t2;
    }
    // Changing all three signs keeps the identity and makes the gcd nonnegative; isolveOf relies
    // on that sign.
    if (r0.is_negative()) { r0 = -r0; s0 = -s0; t0 = -t0; }
    *g = r0; *s = s0; *t = t0;
}

KValue isolveOf(KInterpreter& k, const KSeq& a) {
    kernel_need_args(a, 1, 2);
    const KValue unevaluated = KValue::call("isolve", a);
    KValue eqv = a[0];
    // A single equation in braces is treated as that equation; a system of several is left
    // unevaluated.
    if ((eqv.kind == KValue::Set || eqv.kind == KValue::List) && eqv.items().size() == 1) eqv = eqv.items()[0];
    if (eqv.kind == KValue::Set || eqv.kind == KValue::List) return unevaluated;
    const ex e = eqv.kind == KValue::Rel && eqv.rel == DAG_EQUATION
                     ? (k.toEx(eqv.items()[0], "equation") - k.toEx(eqv.items()[1], "equation")).expand()
                     : k.toEx(eqv, "equation").expand();
    // The unknowns: those given, else the equation's names in the order of their texts.
    std::vector<symbol> xs;
    if (a.size() == 2) {
        const KSeq given = a[1].kind == KValue::Set || a[1].kind == KValue::List ? a[1].items() : KSeq{a[1]};
        for (const KValue& v : given) {
            // The unknowns keep the order in which they were given, and that order decides how the
            // free parameters are spread over them.
            if (v.kind != KValue::Expr || !is_a<symbol>(v.ex())) throw KError("the unknowns must be names, got " + kernel_value_text(v));
            xs.push_back(ex_to<symbol>(v.ex()));
        }
    } else {
        std::map<std::string, symbol> names;
        for (const_preorder_iterator i = e.preorder_begin(); i != e.preorder_end(); ++i) {
            std::string text;
            if (is_a<symbol>(*i) && kernel_is_name(*i, &text)) names.emplace(text, ex_to<symbol>(*i));
        }
        for (const auto& [text, s] : names) xs.push_back(s);
    }
    if (xs.empty()) return unevaluated;
    // sum a_i x_i = c over the integers (denominators cleared).
    std::vector<numeric> coeffs;
    ex rest = e;
    numeric denominators = 1;
    for (const symbol& x : xs) {
        // Each unknown must occur linearly with a rational coefficient. In x*y the coefficient of
        // x is y, which is not a number, so products are refused below.
        if (!e.is_polynomial(x) || e.degree(x) > 1) return unevaluated;
        const ex c = e.coeff(x, 1);
        if (!is_a<numeric>(c) || !ex_to<numeric>(c).is_rational()) return unevaluated;
        coeffs.push_back(ex_to<numeric>(c));
        denominators = lcm(denominators, ex_to<numeric>(c).denom());
        rest -= c * x;
    }
    rest = rest.expand();
    // After the unknowns are removed a rational number must be left; a name the user did not list
    // as unknown ends the attempt here.
    if (!is_a<numeric>(rest) || !ex_to<numeric>(rest).is_rational()) return unevaluated;
    denominators = lcm(denominators, ex_to<numeric>(rest).denom());
    // The constant moves to the right side, hence the minus. For x/2 + y/3 = 1 the common
    // denominator 6 gives 3*x + 2*y = 6.
    const numeric c = -ex_to<numeric>(rest) * denominators;
    for (numeric& x : coeffs) x *= denominators;
    // A unimodular U with a U = (g, 0, ..., 0): column 0 takes the gcd step by step.
    const std::size_t m = xs.size();
    // Starts as the identity. Each step below acts on columns with determinant 1 or -1, so U keeps
    // an integer inverse and the final formula reaches every integer solution exactly once.
    std::vector<std::vector<numeric>> U(m, std::vector<numeric>(m, 0));
    for (std::size_t i = 0; i < m; ++i) U[i][i] = 1;
    numeric g = coeffs[0];
    if (g.is_negative()) {
        g = -g;
        for (std::size_t r = 0; r < m; ++r) U[r][0] = -U[r][0];
    }
    for (std::size_t j = 1; j < m; ++j) {
        const numeric aj = coeffs[j];
        // A zero coefficient already has the wanted form. Skipping it also ensures h is positive
        // in the divisions below, even while g is still 0.
        if (aj.is_zero()) continue;
        numeric h, s, t;
        extendedGcd(g, aj, &h, &s, &t);
        // Both quotients are exact since h divides g and aj. The step has determinant (s*g +
        // t*aj)/h = 1.
        const numeric p = -aj / h, q = g / h;
        for (std::size_t r = 0; r < m; ++r) {
            // Both old entries are copied first because each new entry is built from the two of
            // them.
            const numeric u0 = U[r][0], uj = U[r][j];
            U[r][0] = s * u0 + t * uj;
            U[r][j] = p * u0 + q * uj;
        }
        g = h;
    }
    // With all coefficients 0 the equation reads 0 = c, which holds for every choice of the
    // unknowns or for none. This case is kept from irem, which cannot divide by 0.
    if (g.is_zero()) {
        if (!c.is_zero()) return KValue::seq();
    } else if (!irem(c, g).is_zero()) {
        return KValue::seq();   // no integer solution
    }
    // x = U (c/g, _Z1, ..., _Z(m-1)); with every coefficient 0, each unknown is free.
    exvector params;
    // For 3*x + 2*y = 6 the matrix has the rows 1, -2 and -1, 3, so x = 6 - 2*_Z1 and y = -6 +
    // 3*_Z1. When g is 0 the first parameter is free too and takes _Z1, which moves the later
    // numbers up by one.
    params.push_back(g.is_zero() ? ex(kernel_symbol("_Z1")) : ex(c / g));
    for (std::size_t j = 1; j < m; ++j) params.push_back(kernel_symbol("_Z" + std::to_string(g.is_zero() ? j + 1 : j)));
    KSeq out;
    for (std::size_t r = 0; r < m; ++r) {
        ex value = 0;
        for (std::size_t j = 0; j < m; ++j) value += U[r][j] * params[j];
        out.push_back(KValue::relation(DAG_EQUATION, KValue(ex(xs[r])), KValue(value)));
    }
    // The set is passed through the union builtin with a single argument, so it comes back in the
    // form that builtin gives its sets.
    return (*kernel_find_builtin("union"))(k, {KValue::make(KValue::Set, std::move(out))});
}

}  // namespace

// Enters both functions in the table under their language names, replacing any entry already
// there.
void kernel_add_recurrence_builtins(std::map<std::string, KBuiltin>& b) {
    b["rsolve"] = rsolveOf;
    b["isolve"] = isolveOf;
}

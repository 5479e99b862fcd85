// Factorisation and gcd of polynomials over the rationals through FLINT.
//
// GiNaC's univariate factorisation does not scale with the number of factors (x^100-1 takes a
// minute); FLINT's Zassenhaus/van Hoeij (fmpz_poly_factor) and its multivariate factoriser
// (fmpz_mpoly_factor) answer the same in milliseconds.  The polynomial is converted at this
// file's edge: a GiNaC expression becomes a list of integer terms (the lcm of the denominators
// taken out), FLINT works on that, and its answer comes back as text that is read into GiNaC.
//
// The text between the worker and the reader (one token per word):
//   C <constant>                      the unit and content, an integer
//   F <exponent> <terms>              one factor, followed by <terms> lines of
//   <coefficient> <e1> ... <en>       a term: integer coefficient and one exponent per variable
//   E                                 the end (a worker that failed writes X instead)
// The same text leaves a child process through a pipe when the work is large: the kernel waits
// for it while polling for an interrupt and kills the child when one comes.

#include "kernel_factor.h"

#include "kernel_factor_binomial.h"
#include "kernel_flint.h"

#include "kernel_child.h"

#include <flint/fmpz.h>
#include <flint/fmpz_factor.h>
#include <flint/fmpz_mpoly.h>
#include <flint/fmpz_mpoly_factor.h>
#include <flint/fmpz_poly.h>
#include <flint/fmpz_poly_factor.h>
#include <gmp.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <sstream>

using namespace GiNaC;

namespace {

// Polynomials up to these sizes are worked on in the kernel's process, where FLINT answers them
// in milliseconds (x^100-1: 8 ms; x^200-1: 40 ms, on a loaded machine) and a fork would cost
// more than the work (x^100-1 took 66 ms through a child).  Univariate ones with word-sized
// coefficients up to degree 200: past it the recombination of many modular factors can take
// seconds that nothing in the process can interrupt (x^240-1: 1.7 s, x^252-1: 0.4 s).
// Multivariate ones are costlier per term and go to a child sooner (x^40-y^40-1 took FLINT over
// ten seconds).  Anything larger runs in a child that an interrupt can kill.
constexpr long kInProcessUnivariateDegree = 200;
constexpr std::size_t kInProcessCoefficientDigits = 18;
constexpr long kInProcessDegree = 12;
constexpr std::size_t kInProcessTerms = 64;
// Exponents above this are not converted (a dense FLINT polynomial of that degree would not fit
// in memory); GiNaC keeps such polynomials.
constexpr unsigned long kMaxExponent = 1000000;

struct Term {
    std::string coeff;                  // decimal integer
    std::vector<unsigned long> exps;    // one per variable
};
using Poly = std::vector<Term>;

// A polynomial over the rationals as integer terms over the sorted variables, times 1/scale.
struct Converted {
    Poly poly;
    numeric scale = 1;
    long degree = 0;   // total degree
};

std::string decimal_text(const numeric& n) {
    std::ostringstream s;
    s << n;
    return s.str();
}

// The variables of es, sorted by name; false when they hold anything but names and numbers under
// sums, products and powers.
bool variablesOf(const exvector& es, std::vector<symbol>* vars) {
    exset seen;
    for (const ex& e : es) {
        for (const_preorder_iterator i = e.preorder_begin(); i != e.preorder_end(); ++i) {
            if (is_a<symbol>(*i)) seen.insert(*i);
            else if (!is_a<numeric>(*i) && !is_a<add>(*i) && !is_a<mul>(*i) && !is_a<power>(*i))
                return false;
        }
    }
    vars->clear();
    for (const ex& s : seen) vars->push_back(ex_to<symbol>(s));
    std::sort(vars->begin(), vars->end(),
              [](const symbol& a, const symbol& b) { return a.get_name() < b.get_name(); });
    return true;
}

// One term of an expanded polynomial: a rational coefficient and powers of variables.
bool readTerm(const ex& t, const std::vector<symbol>& vars, numeric* coeff, std::vector<unsigned long>* exps) {
    exps->assign(vars.size(), 0);
    *coeff = 1;
    auto factor = [&](const ex& f) {
        ex base = f;
        unsigned long n = 1;
        if (is_a<numeric>(f)) {
            if (!ex_to<numeric>(f).is_rational()) return false;
            *coeff *= ex_to<numeric>(f);
            return true;
        }
        if (is_a<power>(f)) {
            const ex& p = f.op(1);
            if (!is_a<numeric>(p) || !ex_to<numeric>(p).is_pos_integer() || ex_to<numeric>(p) > kMaxExponent)
                return false;
            n = ex_to<numeric>(p).to_long();
            base = f.op(0);
        }
        if (!is_a<symbol>(base)) return false;
        for (std::size_t v = 0; v < vars.size(); ++v)
            if (ex(vars[v]).is_equal(base)) { (*exps)[v] += n; return true; }
        return false;
    };
    if (is_a<mul>(t)) {
        for (std::size_t i = 0; i < t.nops(); ++i) if (!factor(t.op(i))) return false;
        return true;
    }
    return factor(t);
}

bool convert(KInterpreter& k, const ex& expanded, const std::vector<symbol>& vars, Converted* out) {
    std::vector<std::pair<numeric, std::vector<unsigned long>>> terms;
    numeric scale = 1;
    auto one = [&](const ex& t) {
        numeric c;
        std::vector<unsigned long> e;
        if (!readTerm(t, vars, &c, &e)) return false;
        scale = lcm(scale, c.denom());
        terms.push_back({c, std::move(e)});
        return true;
    };
    if (is_a<add>(expanded)) {
        for (std::size_t i = 0; i < expanded.nops(); ++i) {
            if (i % 4096 == 0) k.step();
            if (!one(expanded.op(i))) return false;
        }
    } else if (!one(expanded)) {
        return false;
    }
    out->poly.clear();
    out->degree = 0;
    for (const auto& [c, e] : terms) {
        unsigned long d = 0;
        for (unsigned long x : e) d += x;
        out->degree = std::max(out->degree, long(d));
        out->poly.push_back({decimal_text(c * scale), e});
    }
    out->scale = scale;
    return true;
}

// ---- the FLINT side (runs in the kernel or in a child; touches no GiNaC) ------------------------

using Fmpz = KFmpz;

std::string fmpzText(const fmpz_t f) {
    char* s = fmpz_get_str(nullptr, 10, f);
    std::string r(s);
    flint_free(s);
    return r;
}

class MpolyCtx {
public:
    explicit MpolyCtx(std::size_t nvars) { fmpz_mpoly_ctx_init(ctx, slong(nvars), ORD_LEX); }
    ~MpolyCtx() { fmpz_mpoly_ctx_clear(ctx); }
    MpolyCtx(const MpolyCtx&) = delete;
    MpolyCtx& operator=(const MpolyCtx&) = delete;
    fmpz_mpoly_ctx_t ctx;
};

class Mpoly {
public:
    Mpoly(const Poly& p, const MpolyCtx& c) : c_(c) {
        fmpz_mpoly_init(v, c_.ctx);
        Fmpz coeff;
        for (const Term& t : p) {
            fmpz_set_str(coeff.v, t.coeff.c_str(), 10);
            std::vector<ulong> e(t.exps.begin(), t.exps.end());
            fmpz_mpoly_push_term_fmpz_ui(v, coeff.v, e.data(), c_.ctx);
        }
        fmpz_mpoly_sort_terms(v, c_.ctx);
        fmpz_mpoly_combine_like_terms(v, c_.ctx);
    }
    explicit Mpoly(const MpolyCtx& c) : c_(c) { fmpz_mpoly_init(v, c_.ctx); }
    ~Mpoly() { fmpz_mpoly_clear(v, c_.ctx); }
    Mpoly(const Mpoly&) = delete;
    Mpoly& operator=(const Mpoly&) = delete;
    fmpz_mpoly_t v;

private:
    const MpolyCtx& c_;
};

// Writes one factor; negates it first when its leading coefficient is negative (and then the
// constant too, for an odd exponent).
void writeMpoly(std::ostringstream& out, fmpz_mpoly_t p, unsigned long exponent, fmpz_t constant,
                const fmpz_mpoly_ctx_t ctx) {
    Fmpz c;
    slong n = fmpz_mpoly_length(p, ctx);
    std::size_t nvars = std::size_t(fmpz_mpoly_ctx_nvars(ctx));
    std::vector<ulong> e(nvars), best(nvars);
    if (n > 0) {
        // The leading term with the first variable the most significant (the first of names
        // sorted alphabetically), whatever order FLINT keeps the terms in.
        slong lead = 0;
        fmpz_mpoly_get_term_exp_ui(best.data(), p, 0, ctx);
        for (slong i = 1; i < n; ++i) {
            fmpz_mpoly_get_term_exp_ui(e.data(), p, i, ctx);
            if (std::lexicographical_compare(best.begin(), best.end(), e.begin(), e.end())) {
                best = e;
                lead = i;
            }
        }
        fmpz_mpoly_get_term_coeff_fmpz(c.v, p, lead, ctx);
        if (fmpz_sgn(c.v) < 0) {
            fmpz_mpoly_neg(p, p, ctx);
            if (exponent % 2 == 1) fmpz_neg(constant, constant);
        }
    }
    out << "F " << exponent << ' ' << n << '\n';
    for (slong i = 0; i < n; ++i) {
        fmpz_mpoly_get_term_coeff_fmpz(c.v, p, i, ctx);
        fmpz_mpoly_get_term_exp_ui(e.data(), p, i, ctx);
        out << fmpzText(c.v);
        for (ulong x : e) out << ' ' << x;
        out << '\n';
    }
}

std::string factorUnivariate(const Poly& p) {
    fmpz_poly_t f;
    fmpz_poly_init(f);
    Fmpz coeff;
    for (const Term& t : p) {
        fmpz_set_str(coeff.v, t.coeff.c_str(), 10);
        fmpz_poly_set_coeff_fmpz(f, slong(t.exps[0]), coeff.v);
    }
    fmpz_poly_factor_t fac;
    fmpz_poly_factor_init(fac);
    if (!kernel_factor_binomial(fac, f)) fmpz_poly_factor(fac, f);
    Fmpz constant;
    fmpz_set(constant.v, &fac->c);
    std::ostringstream body;
    for (slong i = 0; i < fac->num; ++i) {
        fmpz_poly_struct* g = fac->p + i;
        unsigned long exponent = (unsigned long)fac->exp[i];
        if (fmpz_sgn(fmpz_poly_lead(g)) < 0) {
            fmpz_poly_neg(g, g);
            if (exponent % 2 == 1) fmpz_neg(constant.v, constant.v);
        }
        slong terms = 0;
        for (slong d = 0; d <= fmpz_poly_degree(g); ++d) terms += !fmpz_is_zero(g->coeffs + d);
        body << "F " << exponent << ' ' << terms << '\n';
        // Highest degree first, as the multivariate writer does.
        for (slong d = fmpz_poly_degree(g); d >= 0; --d)
            if (!fmpz_is_zero(g->coeffs + d)) body << fmpzText(g->coeffs + d) << ' ' << d << '\n';
    }
    fmpz_poly_factor_clear(fac);
    fmpz_poly_clear(f);
    return "C " + fmpzText(constant.v) + '\n' + body.str() + "E\n";
}

std::string factorMultivariate(const Poly& p, std::size_t nvars) {
    MpolyCtx ctx(nvars);
    Mpoly a(p, ctx);
    fmpz_mpoly_factor_t fac;
    fmpz_mpoly_factor_init(fac, ctx.ctx);
    std::string result = "X\n";
    if (fmpz_mpoly_factor(fac, a.v, ctx.ctx) && fmpz_is_one(fac->constant_den)) {
        Fmpz constant;
        fmpz_set(constant.v, fac->constant);
        std::ostringstream body;
        for (slong i = 0; i < fac->num; ++i)
            writeMpoly(body, fac->poly + i, fmpz_get_ui(fac->exp + i), constant.v, ctx.ctx);
        result = "C " + fmpzText(constant.v) + '\n' + body.str() + "E\n";
    }
    fmpz_mpoly_factor_clear(fac, ctx.ctx);
    return result;
}

std::string gcdMultivariate(const Poly& p, const Poly& q, std::size_t nvars) {
    MpolyCtx ctx(nvars);
    Mpoly a(p, ctx), b(q, ctx), g(ctx);
    if (!fmpz_mpoly_gcd(g.v, a.v, b.v, ctx.ctx)) return "X\n";
    Fmpz one;
    fmpz_one(one.v);
    std::ostringstream body;
    writeMpoly(body, g.v, 1, one.v, ctx.ctx);
    return "C 1\n" + body.str() + "E\n";
}

// ---- running the work where an interrupt can abandon it ------------------------------------------

// Runs work in the kernel when `large` is false, otherwise in a child process (kernel_child.h)
// that an interrupt kills.  In the kernel's process the work runs without polls from GMP's
// allocation functions: FLINT keeps GMP numbers in caches of its own.
std::string runAbandonable(bool large, const std::function<std::string()>& work) {
    auto here = [&] {
        KLibraryPollPause pause;
        return work();
    };
    if (!large) return here();
    std::optional<std::string> text = kernel_run_in_child(work, "factorisation");
    return text ? *text : here();
}

// ---- reading the answer back ------------------------------------------------------------------

struct Factors {
    numeric constant;
    std::vector<std::pair<ex, unsigned long>> factors;
};

bool readAnswer(const std::string& text, const std::vector<symbol>& vars, Factors* out) {
    std::istringstream in(text);
    std::string word;
    if (!(in >> word) || word != "C" || !(in >> word)) return false;
    out->constant = numeric(word.c_str());
    out->factors.clear();
    while (in >> word && word == "F") {
        unsigned long exponent = 0;
        std::size_t terms = 0;
        if (!(in >> exponent >> terms)) return false;
        exvector sum;
        for (std::size_t t = 0; t < terms; ++t) {
            if (!(in >> word)) return false;
            exvector product{numeric(word.c_str())};
            for (const symbol& v : vars) {
                unsigned long e = 0;
                if (!(in >> e)) return false;
                if (e > 0) product.push_back(pow(v, e));
            }
            sum.push_back(mul(product));
        }
        out->factors.push_back({add(sum), exponent});
    }
    return word == "E";
}

bool large(const Converted& c, std::size_t nvars) {
    if (nvars == 1) {
        std::size_t digits = 0;
        for (const Term& t : c.poly) digits = std::max(digits, t.coeff.size());
        return c.degree > kInProcessUnivariateDegree || digits > kInProcessCoefficientDigits;
    }
    return c.degree > kInProcessDegree || c.poly.size() > kInProcessTerms;
}

// The largest integer exponent of a power in e (0 without one): the degree of the dense
// polynomials an expansion or GiNaC's factorisation makes.
double largestExponent(const ex& e) {
    double most = 0;
    if (is_a<power>(e) && is_a<numeric>(e.op(1)) && ex_to<numeric>(e.op(1)).is_integer())
        most = std::fabs(ex_to<numeric>(e.op(1)).to_double());
    for (std::size_t i = 0; i < e.nops(); ++i) most = std::max(most, largestExponent(e.op(i)));
    return most;
}

// FLINT's factors of e with the unit and content; false when e is not a polynomial over the
// rationals in plain names.
bool flintFactor(KInterpreter& k, const ex& e, Factors* f) {
    std::vector<symbol> vars;
    if (!variablesOf({e}, &vars) || vars.empty()) return false;
    // A high power expands into a long polynomial: where an interrupt can abandon it.
    ex expanded = kernel_compute(largestExponent(e) > double(kInProcessUnivariateDegree), e, [&] { return e.expand(); });
    if (expanded.is_zero()) return false;
    Converted c;
    if (!convert(k, expanded, vars, &c)) return false;
    std::string text = runAbandonable(large(c, vars.size()), [&] {
        return vars.size() == 1 ? factorUnivariate(c.poly) : factorMultivariate(c.poly, vars.size());
    });
    if (!readAnswer(text, vars, f)) return false;
    f->constant = f->constant / c.scale;
    return true;
}

// unit * product of factors^exponent, held as it stands: GiNaC's evaluation of a product would
// spread the number over a lone sum (2*(x+1) -> 2*x+2), take the sign out of sums in an order
// of its own (-(x-1)*(-x^2-1)) and turn (x-y)^4 into (y-x)^4.
ex heldProduct(const numeric& unit, const std::vector<std::pair<ex, long>>& factors) {
    exvector product;
    if (!unit.is_equal(1)) product.push_back(unit);
    for (const auto& [g, n] : factors) product.push_back(n == 1 ? g : ex(power(g, n).hold()));
    if (product.empty()) return unit;
    if (product.size() == 1) return product[0];
    return mul(product).hold();
}

// A number, a name or a positive integer power of a name.
bool isPlainFactor(const ex& f) {
    return is_a<numeric>(f) || is_exactly_a<symbol>(f) ||
           (is_a<power>(f) && is_exactly_a<symbol>(f.op(0)) && is_a<numeric>(f.op(1)) &&
            ex_to<numeric>(f.op(1)).is_pos_integer());
}

// Whether p is a monomial: a number, or a product of a number and positive integer powers of
// names.  GiNaC's factor() answers such a p as it is (is_equal): it takes a product's factors
// one by one, leaves a number, and finds a name's square-free part to be the name, so it
// multiplies the same factors again.  (A sum has no such rule in general: factor() may answer
// even an irreducible sum collected in one of its names, (2*y-2*z*x^2+6*y*x^2)/8 as
// 1/4*(3*y-z)*x^2+1/4*y; see givenBackByFactor for the sums it answers expanded.)
bool isMonomial(const ex& p) {
    if (!is_a<mul>(p)) return isPlainFactor(p);
    for (std::size_t i = 0; i < p.nops(); ++i)
        if (!isPlainFactor(p.op(i))) return false;
    return true;
}

// Whether GiNaC's factor() answers the sum p as p.expand(), which is then *expanded: p has
// integer coefficients without a common divisor, two names or more, and a name v that one term
// alone holds, as c*v with a number c.  Such a p is irreducible (in a product of two factors
// one is free of v, so it divides c and the rest of p, hence the content, 1), and each step of
// factor() gives it back:
//   1. its square-free part: for every name v, gcd(p, dp/dv) is 1, so Yun's algorithm keeps p
//      whole, and with no denominators to clear nothing is multiplied in or out;
//   2. the multivariate factoriser finds every content in a name a number and, the evaluated
//      polynomial being irreducible in the end, answers unit * content * primitive part, a
//      number times a sum, which GiNaC's evaluation spreads back into the terms of p.
// The sum 2*y-2*z*x^2+6*y*x^2 (content 2) fails the test: its gcd with a derivative is 2, and
// Yun's division by it collects the quotient in x.  The numerators of dsolve's answers with
// their calls frozen (8*c+s-2*x*c) pass: factor() took 1.5 million instructions to give each
// back, a quarter of the three initial value problems of the benchmark.
bool givenBackByFactor(const ex& p, ex* expanded) {
    if (!is_a<add>(p)) return false;
    std::vector<symbol> vars;
    if (!variablesOf({p}, &vars) || vars.size() < 2) return false;
    const ex e = p.expand();
    if (!is_exactly_a<add>(e)) return false;
    numeric content = 0, c;
    std::vector<unsigned long> exps;
    std::vector<int> holders(vars.size(), 0);   // the terms that hold each name
    std::vector<bool> alone(vars.size(), false);   // a term is a number times the name
    for (const ex& t : e) {
        if (!readTerm(t, vars, &c, &exps) || !c.is_integer()) return false;
        content = gcd(content, c);
        std::size_t names = 0, last = 0;
        for (std::size_t v = 0; v < vars.size(); ++v)
            if (exps[v] > 0) {
                ++holders[v];
                ++names;
                last = v;
            }
        if (names == 1 && exps[last] == 1) alone[last] = true;
    }
    if (!content.is_equal(1)) return false;
    for (std::size_t v = 0; v < vars.size(); ++v)
        if (holders[v] == 1 && alone[v]) {
            *expanded = e;
            return true;
        }
    return false;
}

}  // namespace

ex kernel_factor_quotient(KInterpreter& k, const ex& numer, const ex& denom) {
    // Dense polynomials past FLINT's reach would ask for gigabytes.
    const double degree = std::max(largestExponent(numer), largestExponent(denom));
    if (degree > double(kMaxExponent)) throw KError("object too large");
    Factors fn, fd;
    bool plainDenominator = denom.is_equal(1);
    // A number denominator other than 1 has no names, which FLINT's side does not take: the
    // numerator is not converted for nothing (a simplified answer over 8 or 2 lost a third of
    // its factorisation's time to it).
    const bool numberDenominator = !plainDenominator && is_a<numeric>(denom);
    if (!numberDenominator && flintFactor(k, numer, &fn) &&
        (plainDenominator || flintFactor(k, denom, &fd))) {
        if (plainDenominator) fd.constant = 1;
        std::vector<std::pair<ex, long>> all;
        for (const auto& [g, n] : fn.factors) all.push_back({g, long(n)});
        for (const auto& [g, n] : fd.factors) all.push_back({g, -long(n)});
        return heldProduct(fn.constant / fd.constant, all);
    }
    // A monomial part (a number denominator, x^2 over 3) and a sum that factor() gives back
    // expanded are not given to GiNaC's factor(): factor(numer)/factor(denom) is built from the
    // same parts.
    auto factorOf = [](const ex& p) {
        ex expanded;
        if (isMonomial(p)) return p;
        return givenBackByFactor(p, &expanded) ? expanded : factor(p);
    };
    // GiNaC's factorisation works on dense polynomials: large ones run where an interrupt can
    // abandon them.
    return kernel_compute(degree > double(kInProcessUnivariateDegree), numer / denom, [&] {
        ex r = factorOf(numer);
        return plainDenominator ? r : r / factorOf(denom);
    });
}

ex kernel_factor(KInterpreter& k, const ex& e) { return kernel_factor_quotient(k, e, 1); }

ex kernel_gcd(KInterpreter& k, const ex& a, const ex& b) {
    std::vector<symbol> vars;
    if (!variablesOf({a, b}, &vars) || vars.empty()) return gcd(a, b);
    ex ea = a.expand(), eb = b.expand();
    if (ea.is_zero() || eb.is_zero()) return gcd(a, b);
    Converted ca, cb;
    if (!convert(k, ea, vars, &ca) || !convert(k, eb, vars, &cb) || !ca.scale.is_equal(1) || !cb.scale.is_equal(1))
        return gcd(a, b);
    std::string text = runAbandonable(large(ca, vars.size()) || large(cb, vars.size()),
                                      [&] { return gcdMultivariate(ca.poly, cb.poly, vars.size()); });
    Factors f;
    if (!readAnswer(text, vars, &f) || f.factors.size() != 1) return gcd(a, b);
    return f.factors[0].first;
}

// ---- integers -------------------------------------------------------------------------------------

namespace {

// Integers up to this many bits are factored in the kernel's process (FLINT's trial division and
// rho finish them in well under a millisecond); larger ones may need its ECM for minutes and
// run in a child.
constexpr std::size_t kInProcessIntegerBits = 100;

std::string factorInteger(const std::string& decimal) {
    Fmpz n;
    fmpz_set_str(n.v, decimal.c_str(), 10);
    fmpz_factor_t fac;
    fmpz_factor_init(fac);
    // First a search for factors of up to 40 bits (trial division, rho, ECM: milliseconds); only
    // when that leaves a composite cofactor the full factoriser, whose quadratic sieve costs
    // 100 ms to set up even for a 65-bit number such as 2^64+1.
    slong bits = slong(fmpz_sizeinbase(n.v, 2));
    if (!fmpz_factor_smooth(fac, n.v, std::min<slong>(bits / 2 + 1, 40), 1)) {
        fmpz_factor_clear(fac);
        fmpz_factor_init(fac);
        fmpz_factor(fac, n.v);
    }
    std::ostringstream out;
    for (slong i = 0; i < fac->num; ++i) out << fmpzText(fac->p + i) << ' ' << fac->exp[i] << '\n';
    out << "E\n";
    fmpz_factor_clear(fac);
    return out.str();
}

}  // namespace

std::vector<std::pair<numeric, long>> kernel_integer_factors(KInterpreter&, const numeric& n) {
    std::string decimal = decimal_text(abs(n));
    double bits = double(decimal.size()) * 3.33;
    std::string text = runAbandonable(bits > kInProcessIntegerBits, [&] { return factorInteger(decimal); });
    std::istringstream in(text);
    std::vector<std::pair<numeric, long>> factors;
    std::string word;
    long e = 0;
    while (in >> word && word != "E") {
        if (!(in >> e)) throw KError("integer factorisation failed");
        factors.push_back({numeric(word.c_str()), e});
    }
    if (word != "E") throw KError("integer factorisation failed");
    return factors;
}

// ---- primality ----------------------------------------------------------------------------
//
// Numbers below 2^128 are tested here: trial division by the primes up to 97, then BPSW (a
// strong probable-prime test to base 2 and a strong Lucas test with Selfridge's parameters),
// in Montgomery arithmetic on two machine words.  Larger numbers, and the rare number whose
// Lucas parameters would be unusually large, go to GMP's test (the same BPSW after trial
// division).  No composite is known to pass BPSW; below 2^64 none exists.
//
// Why not GMP's test for all: after the kernel has been idle, a statement's time goes mostly
// to the first touch of each page of code and data it uses (about half a microsecond each
// here); GMP's test of a two-word number runs through about 23 pages of its general mpn code
// (powm, redc, fib2m, tdiv_qr, ...), this one through one or two.

namespace {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

// Arithmetic modulo an odd n > 1 in Montgomery form, R = 2^128: x is kept as x*R mod n.
class Montgomery {
public:
    explicit Montgomery(u128 n) : n_(n) {
        // n * inv = 1 mod 2^128 by Newton's iteration, each step doubling the correct bits
        // (1 to start: n is odd).
        u128 inv = 1;
        for (int i = 0; i < 7; ++i) inv *= 2 - n * inv;
        negInv_ = 0 - inv;
        one_ = (0 - n) % n;   // R mod n
    }

    u128 modulus() const { return n_; }
    u128 one() const { return one_; }
    u128 add(u128 a, u128 b) const {
        u128 s = a + b;
        return s < a || s >= n_ ? s - n_ : s;
    }
    u128 sub(u128 a, u128 b) const { return a >= b ? a - b : a - b + n_; }
    u128 half(u128 a) const {
        if ((a & 1) == 0) return a >> 1;
        u128 s = a + n_;
        return (s >> 1) | (u128(s < a) << 127);
    }
    [[gnu::always_inline]] u128 mul(u128 a, u128 b) const {
        u128 hi, lo;
        wide(a, b, &hi, &lo);
        // (hi:lo + m*n) / R with m = lo * (-1/n) mod R: the low half cancels, leaving hi plus
        // the high half of m*n, plus one carry unless lo is 0.  Below 2n; one subtraction.
        u128 mhi, mlo;
        wide(lo * negInv_, n_, &mhi, &mlo);
        u128 s = hi + mhi;
        bool over = s < hi;
        u128 t = s + (lo != 0);
        over = over || t < s;
        return over || t >= n_ ? t - n_ : t;
    }
    // v*x mod n for a small integer v (of either sign) by doublings and additions: for v = 5,
    // the commonest D of the Lucas test, five of them in place of a mul().  In Montgomery form
    // as x is: fromSmall(v) is v*R.
    u128 timesSmall(u128 x, std::int64_t v) const {
        u64 m = v < 0 ? 0 - u64(v) : u64(v);
        u128 r = 0;
        for (; m != 0; m >>= 1, x = add(x, x))
            if (m & 1) r = add(r, x);
        return v < 0 ? sub(0, r) : r;
    }
    u128 fromSmall(std::int64_t v) const { return timesSmall(one_, v); }
    // 2^e (in Montgomery form): a multiplication by 2 is the addition of a number to itself,
    // which costs a fraction of mul().
    u128 pow2(u128 e) const {
        u128 r = one_;
        for (int bit = 127 - leading_zeros(e); bit >= 0; --bit) {
            r = mul(r, r);
            if ((e >> bit) & 1) r = add(r, r);
        }
        return r;
    }

    static int leading_zeros(u128 x) {
        u64 hi = u64(x >> 64);
        return hi != 0 ? __builtin_clzll(hi) : 64 + (u64(x) != 0 ? __builtin_clzll(u64(x)) : 64);
    }
    static int trailing_zeros(u128 x) {
        u64 lo = u64(x);
        return lo != 0 ? __builtin_ctzll(lo) : 64 + __builtin_ctzll(u64(x >> 64));
    }

private:
    // The 256-bit product a*b as hi:lo.
    [[gnu::always_inline]] static void wide(u128 a, u128 b, u128* hi, u128* lo) {
        u128 a0 = u64(a), a1 = a >> 64, b0 = u64(b), b1 = b >> 64;
        u128 p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
        u128 mid = (p00 >> 64) + u64(p01) + u64(p10);   // below 3 * 2^64
        *lo = (mid << 64) | u64(p00);
        *hi = p11 + (p01 >> 64) + (p10 >> 64) + (mid >> 64);
    }

    u128 n_, negInv_, one_;
};

// Jacobi symbol (a/n) for odd n > 0 and a small a of either sign.
int jacobi(std::int64_t a, u128 n) {
    int t = 1;
    u64 x = a < 0 ? 0 - u64(a) : u64(a);
    if (a < 0 && (n & 3) == 3) t = -t;   // (-1/n)
    for (; x != 0 && (x & 1) == 0; x >>= 1)
        if ((n & 7) == 3 || (n & 7) == 5) t = -t;   // (2/n)
    if (x == 0) return n == 1 ? 1 : 0;
    if ((x & 3) == 3 && (n & 3) == 3) t = -t;   // reciprocity: (x/n) = +-(n/x)
    u64 y = u64(n % x), m = x;   // now (y/m), both below 2^64, m odd
    while (y != 0) {
        for (; (y & 1) == 0; y >>= 1)
            if ((m & 7) == 3 || (m & 7) == 5) t = -t;
        std::swap(y, m);
        if ((y & 3) == 3 && (m & 3) == 3) t = -t;
        y %= m;
    }
    return m == 1 ? t : 0;
}

bool is_square(u128 n) {
    const long double f = std::sqrt(static_cast<long double>(n));   // may round up to 2^64
    u64 r = f >= 18446744073709551615.0L ? ~u64(0) : u64(f);
    while (u128(r) * r > n) --r;
    while (r != ~u64(0) && u128(r + 1) * (r + 1) <= n) ++r;
    return u128(r) * r == n;
}

// Strong probable prime to base 2, n odd > 3.
bool strong_base2(const Montgomery& m) {
    const u128 n = m.modulus(), one = m.one(), minusOne = n - one;
    const int s = Montgomery::trailing_zeros(n - 1);
    u128 x = m.pow2((n - 1) >> s);
    if (x == one || x == minusOne) return true;
    for (int r = 1; r < s; ++r) {
        x = m.mul(x, x);
        if (x == minusOne) return true;
        if (x == one) return false;
    }
    return false;
}

// Strong Lucas probable prime with P = 1, Q = (1 - D) / 4, D the first of 5, -7, 9, -11, ...
// with (D/n) = -1; n odd, not a square, without prime factors up to 97.  nullopt when D would
// pass kMaxSelfridgeD (never seen for a number that is not a square): Q then might share a
// factor with n, which the test assumes it does not.
constexpr std::int64_t kMaxSelfridgeD = 389;   // |Q| <= 97 up to here
std::optional<bool> strong_lucas(const Montgomery& m) {
    const u128 n = m.modulus();
    std::int64_t d = 5;
    for (;; d = d > 0 ? -(d + 2) : -d + 2) {
        if (d > kMaxSelfridgeD || -d > kMaxSelfridgeD) return std::nullopt;
        int j = jacobi(d, n);
        if (j == 0) return false;   // |D| < n shares a factor with n
        if (j < 0) break;
        if (d == 17 && is_square(n)) return false;
    }
    const std::int64_t q = (1 - d) / 4;
    const u128 Q = m.fromSmall(q);
    // With D = 5, the first D tried and taken for half of all numbers, Q = -1: Q^k is 1 or -1,
    // a square of it is 1 and a step to k+1 a change of sign, with no multiplication.
    const bool qMinusOne = q == -1;
    // U_k, V_k and Q^k from k = 1, along the bits of the odd part of n + 1 (n < 2^128 - 1 here).
    const int s = Montgomery::trailing_zeros(n + 1);
    const u128 k = (n + 1) >> s;
    u128 U = m.one(), V = m.one(), Qk = Q;
    for (int bit = 126 - Montgomery::leading_zeros(k); bit >= 0; --bit) {
        U = m.mul(U, V);                                   // U_2k = U_k V_k
        V = m.sub(m.mul(V, V), m.add(Qk, Qk));             // V_2k = V_k^2 - 2 Q^k
        Qk = qMinusOne ? m.one() : m.mul(Qk, Qk);          // Q^2k
        if ((k >> bit) & 1) {
            u128 U1 = m.half(m.add(U, V));                 // U_k+1 = (P U_k + V_k) / 2
            V = m.half(m.add(m.timesSmall(U, d), V));      // V_k+1 = (D U_k + P V_k) / 2
            U = U1;
            Qk = qMinusOne ? m.sub(0, Qk) : m.mul(Qk, Q);  // Q^k+1
        }
    }
    if (U == 0 || V == 0) return true;
    for (int r = 1; r < s; ++r) {
        V = m.sub(m.mul(V, V), m.add(Qk, Qk));
        Qk = qMinusOne ? m.one() : m.mul(Qk, Qk);
        if (V == 0) return true;
    }
    return false;
}

// BPSW for 1 < n < 2^128; nullopt where GMP's test is to decide.
std::optional<bool> probable_prime_128(u128 n) {
    if ((n & 1) == 0) return n == 2;
    // Trial division: n modulo the products of the odd primes up to 53 and from 59 to 97.
    static constexpr std::uint8_t kPrimes[] = {3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41,
                                               43, 47, 53, 59, 61, 67, 71, 73, 79, 83, 89, 97};
    const u64 low = u64(n % 16294579238595022365ULL), high = u64(n % 70746471270782959ULL);
    for (std::size_t i = 0; i < sizeof kPrimes; ++i)
        if ((kPrimes[i] <= 53 ? low : high) % kPrimes[i] == 0) return n == kPrimes[i];
    if (n < 97 * 97) return n != 1;
    Montgomery m(n);
    if (!strong_base2(m)) return false;
    return strong_lucas(m);
}

// a*b mod n for a, b < n; below 2^32 the product fits a machine word.
u64 mulmod(u64 a, u64 b, u64 n) { return n >> 32 == 0 ? a * b % n : u64(u128(a) * b % n); }

u64 powmod(u64 b, u64 e, u64 n) {
    u64 r = 1;
    for (b %= n; e != 0; e >>= 1, b = mulmod(b, b, n))
        if (e & 1) r = mulmod(r, b, n);
    return r;
}

// A strong probable-prime test of odd n > 2 to base a, n - 1 = d * 2^s.
bool strongTo(u64 n, u64 a, u64 d, int s) {
    a %= n;
    if (a == 0) return true;
    u64 x = powmod(a, d, n);
    if (x == 1 || x == n - 1) return true;
    for (int i = 1; i < s; ++i) {
        x = mulmod(x, x, n);
        if (x == n - 1) return true;
    }
    return false;
}

}  // namespace

bool kernel_is_prime_word(std::uint64_t n) {
    if (n < 2) return false;
    static constexpr std::uint8_t kSmall[] = {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47};
    for (std::uint8_t p : kSmall)
        if (n % p == 0) return n == p;
    if (n < 47 * 47) return true;
    u64 d = n - 1;
    int s = 0;
    while ((d & 1) == 0) { d >>= 1; ++s; }
    // Bases 2, 7, 61 decide every n below 2^32; these seven every n below 2^64.
    static constexpr u64 kBases32[] = {2, 7, 61};
    static constexpr u64 kBases64[] = {2, 325, 9375, 28178, 450775, 9780504, 1795265022};
    if (n < (u64(1) << 32)) {
        for (u64 a : kBases32)
            if (!strongTo(n, a, d, s)) return false;
        return true;
    }
    for (u64 a : kBases64)
        if (!strongTo(n, a, d, s)) return false;
    return true;
}

bool kernel_is_probable_prime(const numeric& n) {
    if (!n.is_pos_integer()) return false;
    std::int64_t word;
    if (kernel_fixnum(n, &word)) return kernel_is_prime_word(std::uint64_t(word));
    std::vector<std::uint64_t> limbs = kernel_integer_limbs(cln::the<cln::cl_I>(n.to_cl_N()));
    if (limbs.size() <= 2) {
        const u128 v = limbs.size() == 2 ? u128(limbs[1]) << 64 | limbs[0] : limbs[0];
        if (std::optional<bool> r = probable_prime_128(v)) return *r;
    }
    // GMP's test rather than FLINT's: both are BPSW after trial division, but GMP's runs in less
    // than half the time and reads the number's limbs in place, where FLINT's took it through
    // its decimal text.  With reps = 24 GMP runs BPSW alone (reps - 24 further Miller-Rabin
    // rounds).
    mpz_t view;
    return mpz_probab_prime_p(mpz_roinit_n(view, limbs.data(), mp_size_t(limbs.size())), 24) != 0;
}

namespace {

// The primitive integer multiple of a*r + b (a <> 0) with a positive leading coefficient, and
// that coefficient in *lead.
ex primitiveLinear(numeric a, numeric b, const ex& r, numeric* lead) {
    const numeric clear = lcm(a.denom(), b.denom());
    a *= clear;
    b *= clear;
    numeric content = gcd(a, b);
    if (a.is_negative()) content = -content;
    *lead = a / content;
    return *lead * r + b / content;
}

// Whether p is an expanded quadratic in one name with rational coefficients; then *f is what
// GiNaC's factor(p) answers for it.  With a discriminant that is no square of a rational, p is
// irreducible over the rationals and factor() answers p as it is (is_equal): its square-free
// part is p again, and its univariate factorisation gives an irreducible polynomial back
// unchanged, or as unit times content times primitive part, which GiNaC's evaluation spreads
// into the expanded p.  (The characteristic polynomial of an oscillator, r^2+4: factor() cost a
// quarter of a million instructions to say so.)  With a square discriminant s^2 the roots are
// (-b -+ s)/(2a), and factor() answers the product of the two linear factors made primitive
// with positive leading coefficients (the square of one for a double root) times the number
// that is left: so it did for every one of 6,800 random quadratics with rational coefficients,
// and the test compares the two on more (a characteristic polynomial with two real roots,
// r^2-3*r+2, took 0.39 million instructions in factor()).
bool factorQuadratic(const ex& p, ex* f) {
    if (!is_a<add>(p)) return false;
    ex r;
    for (const_preorder_iterator i = p.preorder_begin(); i != p.preorder_end(); ++i) {
        if (is_exactly_a<symbol>(*i)) {
            if (!r.is_zero() && !r.is_equal(*i)) return false;
            r = *i;
        } else if (!is_a<numeric>(*i) && !is_a<add>(*i) && !is_a<mul>(*i) && !is_a<power>(*i)) {
            return false;
        }
    }
    if (r.is_zero() || !p.is_polynomial(r) || p.degree(r) != 2) return false;
    const ex a = p.coeff(r, 2), b = p.coeff(r, 1), c = p.coeff(r, 0);
    for (const ex& k : {a, b, c})
        if (!is_a<numeric>(k) || !ex_to<numeric>(k).is_rational()) return false;
    if (!p.is_equal(p.expand())) return false;
    const numeric A = ex_to<numeric>(a), B = ex_to<numeric>(b), disc = B * B - 4 * A * ex_to<numeric>(c);
    const ex root = disc.is_negative() ? ex(0) : sqrt(ex(disc));   // exact for the square of a rational
    if (disc.is_negative() || !is_a<numeric>(root) || !ex_to<numeric>(root).is_rational()) {
        *f = p;
        return true;
    }
    const numeric s = ex_to<numeric>(root);
    numeric lead1, lead2;
    const ex first = primitiveLinear(2 * A, B - s, r, &lead1);
    const ex second = primitiveLinear(2 * A, B + s, r, &lead2);
    const numeric unit = A / (lead1 * lead2);
    *f = first.is_equal(second) ? unit * pow(first, 2) : unit * first * second;
    return true;
}

}  // namespace

std::vector<std::pair<ex, long>> kernel_factor_powers(const ex& p) {
    ex f;
    if (!factorQuadratic(p, &f)) f = factor(p);
    const exvector parts = is_a<mul>(f) ? exvector(f.begin(), f.end()) : exvector{f};
    std::vector<std::pair<ex, long>> out;
    for (const ex& part : parts) {
        if (is_a<power>(part) && is_a<numeric>(part.op(1)) && ex_to<numeric>(part.op(1)).is_pos_integer())
            out.push_back({part.op(0), ex_to<numeric>(part.op(1)).to_long()});
        else
            out.push_back({part, 1});
    }
    return out;
}

exvector kernel_sum_terms(const ex& e) {
    if (is_a<add>(e)) return exvector(e.begin(), e.end());
    return e.is_zero() ? exvector{} : exvector{e};
}

exvector kernel_product_factors(const ex& t) {
    return is_a<mul>(t) ? exvector(t.begin(), t.end()) : exvector{t};
}

// The library procedures users reach for beside the mathematics of kernel_builtins.cpp: integer
// parts and signs of numbers, parts of complex numbers, logarithms to a base, primes and the
// number theory package, polynomial division and collection, sorting, conversions, operations
// on the operands of expressions and lists (subsop, map, select, remove, zip), names (cat,
// unassign, anames), the packages' names (with) and the matrix and vector constructors of the
// linear algebra package.  Each raises KError for arguments of the wrong kind; the interpreter
// puts "(in name)" in front.  A call that is well formed but has no answer (floor of a name)
// comes back unevaluated.

#include <algorithm>
#include <cmath>

#include <cln/real.h>

#include "KInterpreter.h"
#include "kernel_analysis.h"
#include "kernel_factor.h"
#include "kernel_integrate.h"
#include "kernel_names.h"
#include "kernel_strings.h"
#include "tovu/errors.h"
#include "tovu/storage.h"

using namespace GiNaC;

namespace {

using Args = KSeq;

ex exOf(KInterpreter& k, const KValue& v) { return k.toEx(v, "argument"); }

numeric integerOf(const KValue& v) {
    if (v.kind == KValue::Expr && is_a<numeric>(v.ex()) && ex_to<numeric>(v.ex()).is_integer())
        return ex_to<numeric>(v.ex());
    throw KError("integer expected, got " + kernel_value_text(v));
}

symbol nameOf(const KValue& v, const char* what) {
    if (v.kind == KValue::Expr && is_a<symbol>(v.ex())) return ex_to<symbol>(v.ex());
    throw KError(std::string(what) + " must be a name, got " + kernel_value_text(v));
}

// Whether e holds a name of the language (so it has no numeric value).
bool hasName(const ex& e) {
    return kernel_has_part(e, [](const ex& p) { return is_a<symbol>(p); });
}

// The real value of e when it has one: exact for a rational, else a float correct to the
// working digits; false for an expression with names or a non-real number.
bool realValue(KInterpreter& k, const ex& e, numeric* out) {
    if (is_a<numeric>(e)) {
        if (!ex_to<numeric>(e).is_real()) return false;
        *out = ex_to<numeric>(e);
        return true;
    }
    if (hasName(e)) return false;
    ex v = kernel_evalf(k, e, k.digits() + 10);
    if (!is_a<numeric>(v) || !ex_to<numeric>(v).is_real()) return false;
    *out = ex_to<numeric>(v);
    return true;
}

// The truth of a value a predicate answered (a relation is decided by evalb).
bool truthOf(KInterpreter& k, const KValue& v) {
    // evalb leaves a relation it cannot decide as it is: that one is an error below.
    std::optional<KValue> decided;
    if (v.kind == KValue::Rel || v.kind == KValue::And || v.kind == KValue::Or || v.kind == KValue::Not)
        decided = (*kernel_find_builtin("evalb"))(k, {v});
    const KValue& r = decided ? *decided : v;
    // The names' own symbols are compared first, so that the common answers make no text.
    static const ex yes = kernel_symbol("true"), no = kernel_symbol("false"), fail = kernel_symbol("FAIL");
    std::string t;
    if (r.kind == KValue::Expr && kernel_is_name(r.ex())) {
        if (r.ex().is_equal(yes)) return true;
        if (r.ex().is_equal(no) || r.ex().is_equal(fail)) return false;
        kernel_is_name(r.ex(), &t);
        if (t == "true") return true;
        if (t == "false" || t == "FAIL") return false;
    }
    throw KError("the predicate must answer true or false, got " + kernel_value_text(r));
}

// f applied to args: a procedure or built-in is called; a name without either makes the call
// f(args) as written.  What f is, is worked out once, for a procedure that applies f to many
// operands (map, select): a built-in's name is looked up once, not for every operand.
class Applied {
public:
    explicit Applied(const KValue& f) : f_(f) {
        if (f.kind == KValue::Expr && kernel_is_name(f.ex(), &name_)) {
            builtin_ = kernel_find_builtin(name_);
            inert_ = builtin_ == nullptr;
        }
    }
    KValue operator()(KInterpreter& k, KSeq args) const {
        if (builtin_) {
            KValue r = (*builtin_)(k, args);
            k.giveArgList(std::move(args));
            return r;
        }
        if (inert_) {
            exvector exArgs;
            for (const auto& v : args) exArgs.push_back(k.inertArgument(v));
            return KValue(kernel_inert_call(name_, exArgs));
        }
        return k.apply(f_, std::move(args));
    }

private:
    const KValue& f_;
    std::string name_;
    const KBuiltin* builtin_ = nullptr;
    bool inert_ = false;   // a name that is no built-in
};

KValue applyTo(KInterpreter& k, const KValue& f, KSeq args) { return Applied(f)(k, std::move(args)); }

// ---- modular arithmetic, membership and types ----------------------------------------------------

// The integer modulus of modp, mods and chrem: positive.
numeric modulusOf(const KValue& v) {
    const numeric m = integerOf(v);
    if (!m.is_positive()) throw KError("the modulus must be a positive integer, got " + kernel_value_text(v));
    return m;
}

// a mod m in 0 .. m-1 for a rational a whose denominator is prime to m.
numeric residue(const numeric& a, const numeric& m) {
    if (a.is_integer()) return mod(a, m);
    const numeric d = mod(a.denom(), m);
    if (gcd(d, m) != 1) throw KError("the denominator " + kernel_value_text(KValue(a.denom())) + " is not invertible modulo " + kernel_value_text(KValue(m)));
    // The inverse of d by the extended Euclidean algorithm.
    numeric r0 = m, r1 = d, t0 = 0, t1 = 1;
    while (!r1.is_zero()) {
        const numeric q = iquo(r0, r1);
        numeric r2 = r0 - q * r1, t2 = t0 - q * t1;
        r0 = r1; r1 = r2; t0 = t1; t1 = t2;
    }
    return mod(mod(a.numer(), m) * t0, m);
}

// modp (residues 0 .. m-1) or mods (residues -floor((m-1)/2) .. floor(m/2)) of an integer, a
// fraction or the rational coefficients of a polynomial.
ex reduceModulo(const ex& e, const numeric& m, bool symmetric) {
    auto one = [&](const numeric& c) {
        numeric r = residue(c, m);
        if (symmetric && r * 2 > m) r -= m;
        return ex(r);
    };
    if (is_a<numeric>(e)) {
        if (!ex_to<numeric>(e).is_rational()) throw KError("rational numbers expected, got " + kernel_value_text(KValue(e)));
        return one(ex_to<numeric>(e));
    }
    const ex x = e.expand();
    const exvector terms = is_a<add>(x) ? exvector(x.begin(), x.end()) : exvector{x};
    ex r = 0;
    for (const ex& t : terms) {
        const ex c = is_a<mul>(t) ? t.op(t.nops() - 1) : t;
        if (is_a<numeric>(c)) r += one(ex_to<numeric>(c)) * (t / c);
        else r += t;
    }
    return r;
}

// chrem([u1, ...], [m1, ...]): the x in 0 .. m1*m2*...-1 with x = ui modulo mi, the moduli
// pairwise prime.
KValue chineseRemainder(KInterpreter&, const Args& a) {
    kernel_need_args(a, 2, 2);
    if (a[0].kind != KValue::List || a[1].kind != KValue::List || a[0].items().size() != a[1].items().size() ||
        a[0].items().empty())
        throw KError("two lists of the same length expected");
    numeric x = 0, m = 1;
    for (std::size_t i = 0; i < a[0].items().size(); ++i) {
        const numeric mi = modulusOf(a[1].items()[i]);
        const numeric ui = mod(integerOf(a[0].items()[i]), mi);
        if (gcd(m, mi) != 1) throw KError("the moduli must be pairwise prime");
        // x + m*t = ui (mod mi): t = (ui - x) / m modulo mi.
        const numeric t = residue((ui - x) / m, mi);
        x += m * t;
        m *= mi;
    }
    return KValue(mod(x, m));
}

// whattype(e): the name of e's kind.
std::string typeName(const KValue& v) {
    switch (v.kind) {
    case KValue::Seq: return "exprseq";
    case KValue::List: return "list";
    case KValue::Set: return "set";
    case KValue::Range: return "..";
    case KValue::And: return "and";
    case KValue::Or: return "or";
    case KValue::Not: return "not";
    case KValue::Str: return "string";
    case KValue::Proc: return "procedure";
    case KValue::Table: return "table";
    case KValue::Call: return "function";
    case KValue::Rel:
        switch (v.rel) {
        case DAG_EQUATION: return "=";
        case DAG_INEQUAT: return "<>";
        case DAG_LESSEQ: return "<=";
        default: return "<";
        }
    case KValue::Expr: break;
    }
    const ex& e = v.ex();
    if (is_a<numeric>(e)) {
        const numeric& n = ex_to<numeric>(e);
        if (n.is_integer()) return "integer";
        if (n.is_rational()) return "fraction";
        if (n.is_real()) return "float";
        return "complex";
    }
    if (kernel_is_name(e)) return "symbol";
    if (is_a<add>(e)) return "+";
    if (is_a<mul>(e)) return "*";
    if (is_a<power>(e)) return "^";
    if (is_a<symbol>(e) || is_a<constant>(e)) return "symbol";
    return "function";
}

// type(e, t) for the types whattype names and these: posint, negint, nonnegint, rational,
// numeric, name, even, odd, prime, polynom, constant, realcons, algebraic, boolean, equation,
// relation, range; a set of types is any of them.
bool hasType(const KValue& v, const KValue& t) {
    if (t.kind == KValue::Set) {
        for (const KValue& one : t.items())
            if (hasType(v, one)) return true;
        return false;
    }
    std::string name;
    if (t.kind != KValue::Expr || !kernel_is_name(t.ex(), &name)) throw KError("a type name expected, got " + kernel_value_text(t));
    const std::string kind = typeName(v);
    if (name == kind || name == "anything") return true;
    const bool expr = v.kind == KValue::Expr;
    const bool number = expr && is_a<numeric>(v.ex());
    const numeric n = number ? ex_to<numeric>(v.ex()) : numeric(0);
    if (name == "posint") return number && n.is_pos_integer();
    if (name == "negint") return number && n.is_integer() && n.is_negative();
    if (name == "nonnegint") return number && n.is_nonneg_integer();
    if (name == "rational") return number && n.is_rational();
    if (name == "numeric") return number && n.is_real();
    if (name == "even") return number && n.is_even();
    if (name == "odd") return number && n.is_odd();
    if (name == "prime") return number && n.is_pos_integer() && kernel_is_probable_prime(n);
    if (name == "name") return kind == "symbol";
    if (name == "equation") return kind == "=";
    if (name == "relation") return v.kind == KValue::Rel;
    if (name == "range") return kind == "..";
    if (name == "boolean") {
        std::string b;
        return v.kind == KValue::Rel || v.kind == KValue::And || v.kind == KValue::Or || v.kind == KValue::Not ||
               (expr && kernel_is_name(v.ex(), &b) && (b == "true" || b == "false" || b == "FAIL"));
    }
    if (name == "algebraic") return expr;
    if (name == "constant" || name == "realcons") {
        if (!expr) return false;
        for (const_preorder_iterator i = v.ex().preorder_begin(); i != v.ex().preorder_end(); ++i)
            if (kernel_is_name(*i)) return false;
        if (name == "constant") return true;
        const ex f = v.ex().evalf();
        return is_a<numeric>(f) && ex_to<numeric>(f).is_real();
    }
    if (name == "polynom") {
        if (!expr) return false;
        for (const_preorder_iterator i = v.ex().preorder_begin(); i != v.ex().preorder_end(); ++i) {
            if (is_a<function>(*i)) return false;
            if (is_a<power>(*i) && !(is_a<numeric>(i->op(1)) && ex_to<numeric>(i->op(1)).is_nonneg_integer()))
                return false;
        }
        return true;
    }
    static const char* const known[] = {"integer", "fraction", "float", "complex", "symbol", "+", "*", "^",
                                        "function", "exprseq", "list", "set", "..", "and", "or", "not",
                                        "string", "procedure", "table", "=", "<>", "<=", "<"};
    for (const char* kn : known)
        if (name == kn) return false;
    throw KError("type `" + name + "` does not exist");
}

// ---- the D operator and composition ------------------------------------------------------------

// The tree of an expression, as a statement holding it would be translated.
KNodePtr expressionTree(const ex& e) {
    try {
        TovuHandlerGuard guard;
        OwnedArea area(0, "expression-tree");
        StoragePush push(area.get());
        return kernel_translate(kernel_ex_to_dag(e));
    } catch (const TovuError& err) {
        throw KError(err.message);
    }
}

// The procedure param -> body.
KValue procedureOf(const std::string& param, const ex& body) {
    auto p = std::make_shared<KProc>();
    auto names = std::make_shared<KProcNames>();
    names->params = {param};
    names->paramIds = {kernel_name_id(param)};
    names->idsKnown = true;
    names->body = expressionTree(body);
    p->names = std::move(names);
    return KValue::procedure(p);
}

// D(f): the derivative of a function of one argument as a function.  A procedure's is a
// procedure of the same parameter; a built-in whose derivative is another one applied to the
// argument itself is that one (D(sin) is cos), else a procedure; an unknown function's stays
// D(f).
KValue derivativeOperator(KInterpreter& k, const KValue& f) {
    std::string name;
    const bool isName = f.kind == KValue::Expr && kernel_is_name(f.ex(), &name);
    if (isName && !kernel_find_builtin(name)) return KValue(kernel_inert_call("D", {f.ex()}));
    if (f.kind == KValue::Expr && !isName) {
        if (is_a<function>(f.ex()) && kernel_call_name(ex_to<function>(f.ex())) == "D")
            return KValue(kernel_inert_call("D", {f.ex()}));
        // A constant's derivative is 0.
        if (!is_a<function>(f.ex()) && is_a<numeric>(f.ex())) return procedureOf("x", 0);
        throw KError("the argument must be a function, got " + kernel_value_text(f));
    }
    const std::string param =
        f.kind == KValue::Proc && f.procPtr()->names->params.size() == 1 ? f.procPtr()->names->params[0] : std::string("x");
    if (f.kind == KValue::Proc && f.procPtr()->names->params.size() != 1)
        throw KError("the procedure must take one argument");
    const symbol x = kernel_symbol(param);
    const KValue at = k.apply(f, {KValue(ex(x))});
    const ex d = k.toEx((*kernel_find_builtin("diff"))(k, {at, KValue(ex(x))}), "derivative");
    if (is_a<function>(d) && d.nops() == 1 && d.op(0).is_equal(x)) {
        const std::string g = kernel_call_name(ex_to<function>(d));
        if (kernel_find_builtin(g)) return KValue(kernel_symbol(g));
    }
    return procedureOf(param, d);
}

// ---- inert forms -----------------------------------------------------------------------------

// The inert procedures and the procedures value calls in their place.
struct InertForm {
    const char* inert;
    const char* active;
};
constexpr InertForm kInertForms[] = {
    {"Int", "int"}, {"Sum", "sum"}, {"Product", "product"}, {"Limit", "limit"}, {"Diff", "diff"},
};

// e with every inert call made the call of its active procedure, still unevaluated.
ex activated(const ex& e) {
    if (is_a<function>(e)) {
        const std::string name = kernel_call_name(ex_to<function>(e));
        exvector args;
        for (std::size_t i = 0; i < e.nops(); ++i) args.push_back(activated(e.op(i)));
        for (const InertForm& f : kInertForms)
            if (name == f.inert) return kernel_inert_call(f.active, args);
        return e.nops() == 0 ? e : kernel_inert_call(name, args);
    }
    if (e.nops() == 0 || is_a<numeric>(e)) return e;
    return e.map([](const ex& x) { return activated(x); });
}

// value(e): the inert calls of e (Int, Sum, Product, Limit, Diff) evaluated by their active
// procedures, innermost first, through the interpreter as the statement would have been.
KValue valueOf(KInterpreter& k, const KValue& v) {
    if (v.kind != KValue::Expr) return v;
    const ex e = activated(v.ex());
    if (e.is_equal(v.ex())) return v;
    return k.eval(*expressionTree(e));
}

// ---- integer parts and signs ---------------------------------------------------------------

// The largest integer not above v: exact for a rational, through CLN's floor for a float.
numeric floor_numeric(const numeric& v) {
    if (v.is_rational()) return iquo(v.numer() - (v.numer() < 0 ? v.denom() - 1 : 0), v.denom());
    return numeric(cln::floor1(cln::the<cln::cl_R>(v.to_cl_N())));
}

// floor, ceil, round, trunc and frac of a real number (exact or float, or a constant expression);
// a float's integer part is an exact integer, its fraction a float.
KBuiltin integerPart(const char* name) {
    return [name = std::string(name)](KInterpreter& k, const Args& a) {
        kernel_need_args(a, 1, 1);
        ex e = exOf(k, a[0]);
        numeric v;
        if (!realValue(k, e, &v)) {
            if (is_a<numeric>(e)) throw KError("the argument must be real, got " + kernel_value_text(a[0]));
            return KValue(kernel_inert_call(name, {e}));
        }
        const numeric fl = floor_numeric(v);
        const numeric tr = v.is_negative() ? -floor_numeric(-v) : fl;
        if (name == "floor") return KValue(fl);
        if (name == "ceil") return KValue(-floor_numeric(-v));
        if (name == "trunc") return KValue(tr);
        if (name == "round") return KValue(v.is_negative() ? -floor_numeric(-v + numeric(1, 2)) : floor_numeric(v + numeric(1, 2)));
        // frac: e - trunc(e), exact when e is.
        return KValue(is_a<numeric>(e) ? ex(v - tr) : (e - tr));
    };
}

KValue signumOf(KInterpreter& k, const Args& a) {
    kernel_need_args(a, 1, 1);
    ex e = exOf(k, a[0]);
    numeric v;
    if (realValue(k, e, &v)) return KValue(ex(v.is_zero() ? 0 : v.is_positive() ? 1 : -1));
    if (is_a<numeric>(e)) return KValue(e / abs(e));
    return KValue(kernel_inert_call("signum", {e}));
}

// Re, Im, conjugate and argument of expressions without names; with names the call stays.
KBuiltin complexPart(const char* name) {
    return [name = std::string(name)](KInterpreter& k, const Args& a) {
        kernel_need_args(a, 1, 1);
        ex e = exOf(k, a[0]);
        if (hasName(e)) return KValue(kernel_inert_call(name, {e}));
        ex re = real_part(e).expand(), im = imag_part(e).expand();
        if (name == "Re") return KValue(re);
        if (name == "Im") return KValue(im);
        if (name == "conjugate") return KValue((re - I * im).expand());
        if (re.is_zero() && im.is_zero()) return KValue(ex(0));
        return KValue(atan2(im, re));
    };
}

// ---- logarithms to a base --------------------------------------------------------------------

// log_b(x): an exact integer or rational power of b when x is one, else ln(x)/ln(b) (a float
// for a float argument).
ex logToBase(const ex& x, const ex& b) {
    if ((is_a<numeric>(x) && !ex_to<numeric>(x).is_crational()) || (is_a<numeric>(b) && !ex_to<numeric>(b).is_crational()))
        return (log(x) / log(b)).evalf();
    if (is_a<numeric>(x) && is_a<numeric>(b) && ex_to<numeric>(x).is_pos_integer() && ex_to<numeric>(b).is_pos_integer() &&
        ex_to<numeric>(b) > 1) {
        numeric n = ex_to<numeric>(x), base = ex_to<numeric>(b), p = 0;
        numeric m = n;
        while (m > 1 && irem(m, base).is_zero()) {
            m = iquo(m, base);
            p += 1;
        }
        if (m == 1) return p;
    }
    if (is_a<numeric>(x) && ex_to<numeric>(x).is_rational() && !ex_to<numeric>(x).is_integer()) {
        ex num = logToBase(ex_to<numeric>(x).numer(), b), den = logToBase(ex_to<numeric>(x).denom(), b);
        if (is_a<numeric>(num) && is_a<numeric>(den)) return num - den;
    }
    return log(x) / log(b);
}

// ---- primes and number theory -----------------------------------------------------------------

numeric nextPrime(const numeric& n) {
    numeric p = n < 2 ? numeric(2) : n + 1;
    while (!kernel_is_probable_prime(p)) p += 1;
    return p;
}

KValue ithprimeOf(KInterpreter& k, const Args& a) {
    kernel_need_args(a, 1, 1);
    const numeric n = integerOf(a[0]);
    if (n < 1) throw KError("the argument must be a positive integer, got " + kernel_value_text(a[0]));
    if (n > 10000000) throw KError("the argument is too large");
    const long count = n.to_long();
    // A sieve up to a bound above the count-th prime (p_n < n (ln n + ln ln n) for n >= 6).
    const double ln = std::log(double(std::max(count, 6L)));
    const std::size_t limit = std::size_t(double(std::max(count, 6L)) * (ln + std::log(ln))) + 10;
    std::vector<bool> composite(limit + 1, false);
    long found = 0;
    for (std::size_t i = 2; i <= limit; ++i) {
        if (composite[i]) continue;
        if (++found == count) return KValue(numeric(long(i)));
        if ((i & 0xffff) == 0) k.step();
        for (std::size_t j = i * i; j <= limit; j += i) composite[j] = true;
    }
    throw KError("no prime found");
}

std::vector<std::pair<numeric, long>> factorsOfInteger(KInterpreter& k, const numeric& n) {
    if (n.is_zero()) return {};
    numeric m = abs(n);
    return m == 1 ? std::vector<std::pair<numeric, long>>{} : kernel_integer_factors(k, m);
}

KValue phiOf(KInterpreter& k, const Args& a) {
    kernel_need_args(a, 1, 1);
    const numeric n = integerOf(a[0]);
    if (!n.is_pos_integer()) throw KError("the argument must be a positive integer, got " + kernel_value_text(a[0]));
    numeric r = n;
    for (const auto& [p, e] : factorsOfInteger(k, n)) r = r / p * (p - 1);
    return KValue(r);
}

// sigma(n): the sum of the positive divisors of n, the product over n's prime powers p^e of
// (p^(e+1) - 1)/(p - 1).
KValue sigmaOf(KInterpreter& k, const Args& a) {
    kernel_need_args(a, 1, 1);
    const numeric n = integerOf(a[0]);
    if (!n.is_pos_integer()) throw KError("the argument must be a positive integer, got " + kernel_value_text(a[0]));
    numeric r = 1;
    for (const auto& [p, e] : factorsOfInteger(k, n)) r = r * (GiNaC::pow(p, numeric(e + 1)) - 1) / (p - 1);
    return KValue(r);
}

KValue divisorsOf(KInterpreter& k, const Args& a) {
    kernel_need_args(a, 1, 1);
    const numeric n = integerOf(a[0]);
    if (n.is_zero()) throw KError("the argument must be a non-zero integer");
    std::vector<numeric> ds{1};
    for (const auto& [p, e] : factorsOfInteger(k, n)) {
        const std::size_t before = ds.size();
        numeric pk = 1;
        for (long i = 0; i < e; ++i) {
            pk *= p;
            for (std::size_t j = 0; j < before; ++j) ds.push_back(ds[j] * pk);
        }
        if (ds.size() > 10000000) throw KError("too many divisors");
    }
    std::sort(ds.begin(), ds.end(), [](const numeric& x, const numeric& y) { return x < y; });
    KSeq out;
    for (const numeric& d : ds) out.push_back(KValue(d));
    return KValue::make(KValue::Set, std::move(out));
}

// The packages: the names each makes known.  The number theory procedures are built-ins under
// the package's name ("numtheory/phi") that with() gives their short names.
struct Package {
    const char* name;
    std::vector<std::pair<const char*, const char*>> exports;   // short name, built-in (null: itself)
};

const std::vector<Package>& packages() {
    static const std::vector<Package> all = {
        {"linalg",
         {{"array", nullptr}, {"charpoly", nullptr}, {"det", nullptr}, {"eigenvalues", nullptr}, {"eigenvectors", nullptr},
          {"eigenvects", nullptr}, {"inverse", nullptr}, {"kernel", nullptr}, {"linsolve", nullptr}, {"matrix", nullptr},
          {"nullspace", nullptr}, {"rank", nullptr}, {"transpose", nullptr}, {"vector", nullptr}}},
        {"numtheory", {{"divisors", "numtheory/divisors"}, {"phi", "numtheory/phi"}, {"sigma", "numtheory/sigma"}}},
    };
    return all;
}

// ---- polynomials ------------------------------------------------------------------------------

// rem and quo of polynomials in x (the variable named, or the one name both share).
KBuiltin polynomialDivision(bool remainder) {
    return [remainder](KInterpreter& k, const Args& a) {
        kernel_need_args(a, 3, 3);
        ex p = exOf(k, a[0]), q = exOf(k, a[1]);
        symbol x = nameOf(a[2], "the third argument");
        if (!p.is_polynomial(x) || !q.is_polynomial(x))
            throw KError("arguments must be polynomials in " + x.get_name());
        if (q.expand().is_zero()) throw KError("division by zero");
        return KValue(remainder ? rem(p.expand(), q.expand(), x) : quo(p.expand(), q.expand(), x));
    };
}

KValue collectOf(KInterpreter& k, const Args& a) {
    kernel_need_args(a, 2, 2);
    ex e = exOf(k, a[0]);
    if (a[1].kind == KValue::List) {
        lst vars;
        for (const auto& v : a[1].items()) vars.append(nameOf(v, "a variable"));
        return KValue(e.collect(vars));
    }
    return KValue(e.collect(nameOf(a[1], "the second argument")));
}

// ---- combine ------------------------------------------------------------------------------------

// The factors of a product (or the expression itself).
exvector factorsOf(const ex& e) {
    exvector f;
    if (is_a<mul>(e)) for (std::size_t i = 0; i < e.nops(); ++i) f.push_back(e.op(i));
    else f.push_back(e);
    return f;
}

// exp(a)*exp(b) -> exp(a+b), exp(a)^n -> exp(n*a), in every term.
ex combineExp(const ex& e) {
    if (is_a<add>(e)) {
        ex s = 0;
        for (std::size_t i = 0; i < e.nops(); ++i) s += combineExp(e.op(i));
        return s;
    }
    ex arg = 0, rest = 1;
    bool any = false;
    for (const ex& f : factorsOf(e)) {
        if (is_ex_the_function(f, exp)) { arg += f.op(0); any = true; }
        else if (is_a<power>(f) && is_ex_the_function(f.op(0), exp)) { arg += f.op(1) * f.op(0).op(0); any = true; }
        else rest *= f;
    }
    return any ? rest * exp(arg.expand()) : e;
}

// x^a*x^b -> x^(a+b): the factors of a product over one base join, their exponents added;
// sums, powers and calls are combined part by part.  Not expanded after, which would part the
// joined powers again.
ex combinePower(const ex& e) {
    struct Parts : map_function {
        ex operator()(const ex& x) override { return combinePower(x); }
    } parts;
    if (is_a<add>(e) || is_a<function>(e) || is_a<power>(e)) return e.map(parts);
    if (!is_a<mul>(e)) return e;
    ex coefficient = 1;
    std::vector<std::pair<ex, ex>> powers;   // base, exponent, in the order first met
    for (std::size_t i = 0; i < e.nops(); ++i) {
        const ex f = combinePower(e.op(i));
        ex base = f, exponent = 1;
        if (is_a<power>(f)) {
            base = f.op(0);
            exponent = f.op(1);
        } else if (is_a<numeric>(f)) {
            coefficient *= f;
            continue;
        }
        auto same =
            std::find_if(powers.begin(), powers.end(), [&](const auto& p) { return p.first.is_equal(base); });
        if (same == powers.end()) powers.emplace_back(base, exponent);
        else same->second += exponent;
    }
    ex r = coefficient;
    for (const auto& [base, exponent] : powers) r *= pow(base, exponent);
    return r;
}

// a*ln(x) + b*ln(y) -> ln(x^a*y^b) for rational a, b.
ex combineLn(const ex& e) {
    exvector terms;
    if (is_a<add>(e)) for (std::size_t i = 0; i < e.nops(); ++i) terms.push_back(e.op(i));
    else terms.push_back(e);
    ex inside = 1, rest = 0;
    bool any = false;
    for (const ex& t : terms) {
        ex c = 1, l;
        bool isLog = false;
        for (const ex& f : factorsOf(t)) {
            if (!isLog && is_ex_the_function(f, log)) { l = f.op(0); isLog = true; }
            else c *= f;
        }
        if (isLog && is_a<numeric>(c) && ex_to<numeric>(c).is_rational()) {
            inside *= pow(l, c);
            any = true;
        } else {
            rest += t;
        }
    }
    return any ? rest + log(inside) : e;
}

// Products and powers of sines and cosines as sums of sines and cosines of sums of angles.
ex combineTrig(const ex& e, int depth = 0) {
    ex x = e.expand();
    if (depth > 40) return x;
    if (is_a<add>(x)) {
        ex s = 0;
        for (std::size_t i = 0; i < x.nops(); ++i) s += combineTrig(x.op(i), depth + 1);
        return s;
    }
    // One term: its trigonometric factors one by one (powers counted out).
    exvector trig;
    ex rest = 1;
    for (const ex& f : factorsOf(x)) {
        ex base = f;
        long n = 1;
        if (is_a<power>(f) && is_a<numeric>(f.op(1)) && ex_to<numeric>(f.op(1)).is_pos_integer()) {
            base = f.op(0);
            n = ex_to<numeric>(f.op(1)).to_long();
        }
        if ((is_ex_the_function(base, sin) || is_ex_the_function(base, cos)) && n <= 64)
            for (long i = 0; i < n; ++i) trig.push_back(base);
        else
            rest *= f;
    }
    if (trig.size() < 2) return x;
    const ex& p = trig[0];
    const ex& q = trig[1];
    const ex a = p.op(0), b = q.op(0);
    ex pair;
    const bool ps = is_ex_the_function(p, sin), qs = is_ex_the_function(q, sin);
    if (ps && qs) pair = (cos(a - b) - cos(a + b)) / 2;
    else if (!ps && !qs) pair = (cos(a - b) + cos(a + b)) / 2;
    else if (ps) pair = (sin(a + b) + sin(a - b)) / 2;
    else pair = (sin(a + b) - sin(a - b)) / 2;
    ex others = 1;
    for (std::size_t i = 2; i < trig.size(); ++i) others *= trig[i];
    return combineTrig(rest * pair * others, depth + 1);
}

KValue combineOf(KInterpreter& k, const Args& a) {
    kernel_need_args(a, 1, 2);
    ex e = exOf(k, a[0]);
    std::string how;
    if (a.size() == 2 && (a[1].kind != KValue::Expr || !kernel_is_name(a[1].ex(), &how)))
        throw KError("the second argument must be trig, exp, ln or power, got " + kernel_value_text(a[1]));
    if (a.size() == 1) return KValue(combineLn(combineExp(combineTrig(e))));
    if (how == "trig") return KValue(combineTrig(e));
    if (how == "exp") return KValue(combineExp(e.expand()));
    if (how == "ln") return KValue(combineLn(e.expand()));
    if (how == "power") return KValue(combinePower(combineExp(e)));
    throw KError("the second argument must be trig, exp, ln or power, got " + how);
}

// ---- sort -----------------------------------------------------------------------------------------

KValue sortOf(KInterpreter& k, const Args& a) {
    kernel_need_args(a, 1, 2);
    if (a[0].kind != KValue::List) {
        if (a.size() == 2) throw KError("a list is sorted by a procedure, got " + kernel_value_text(a[0]));
        // A polynomial: the printer writes its terms by descending degree.
        return KValue(exOf(k, a[0]).expand());
    }
    KSeq items = a[0].items();
    if (a.size() == 2) {
        const KValue f = a[1];
        std::stable_sort(items.begin(), items.end(), [&](const KValue& x, const KValue& y) {
            return truthOf(k, applyTo(k, f, {x, y}));
        });
        return KValue::make(KValue::List, std::move(items));
    }
    // Numbers ascending, then the rest by their text.
    auto key = [&](const KValue& v, numeric* n) {
        return v.kind == KValue::Expr && realValue(k, v.ex(), n);
    };
    std::stable_sort(items.begin(), items.end(), [&](const KValue& x, const KValue& y) {
        numeric nx, ny;
        const bool bx = key(x, &nx), by = key(y, &ny);
        if (bx && by) return nx < ny;
        if (bx != by) return bx;
        const std::string tx = x.kind == KValue::Str ? std::string(x.text()) : kernel_value_text(x);
        const std::string ty = y.kind == KValue::Str ? std::string(y.text()) : kernel_value_text(y);
        return tx < ty;
    });
    return KValue::make(KValue::List, std::move(items));
}

// ---- convert ------------------------------------------------------------------------------------

ex toExponentials(const ex& e) {
    struct M : map_function {
        ex operator()(const ex& x) override {
            ex y = x.map(*this);
            if (is_ex_the_function(y, sin)) return (exp(I * y.op(0)) - exp(-I * y.op(0))) / (2 * I);
            if (is_ex_the_function(y, cos)) return (exp(I * y.op(0)) + exp(-I * y.op(0))) / 2;
            if (is_ex_the_function(y, tan))
                return -I * (exp(I * y.op(0)) - exp(-I * y.op(0))) / (exp(I * y.op(0)) + exp(-I * y.op(0)));
            if (is_ex_the_function(y, sinh)) return (exp(y.op(0)) - exp(-y.op(0))) / 2;
            if (is_ex_the_function(y, cosh)) return (exp(y.op(0)) + exp(-y.op(0))) / 2;
            if (is_ex_the_function(y, tanh)) return (exp(y.op(0)) - exp(-y.op(0))) / (exp(y.op(0)) + exp(-y.op(0)));
            return y;
        }
    } m;
    return m(e);
}

ex toTrig(const ex& e) {
    struct M : map_function {
        ex operator()(const ex& x) override {
            ex y = x.map(*this);
            if (!is_ex_the_function(y, exp)) return y;
            ex arg = y.op(0);
            ex im = (arg / I).expand();
            if (!hasName(im) || !im.has(I)) {
                // exp(I*b) with b free of I: cos(b) + I*sin(b).
                if (!(arg / I).expand().has(I)) return cos(im) + I * sin(im);
            }
            return cosh(arg) + sinh(arg);
        }
    } m;
    return m(e);
}

// Partial fractions of a rational function in x over the rationals: the denominator factored,
// one numerator of lower degree per power of each factor, found by comparing coefficients.
ex partialFractions(KInterpreter& k, const ex& f, const symbol& x) {
    ex nd = f.normal().numer_denom();
    ex num = nd.op(0).expand(), den = nd.op(1).expand();
    if (!num.is_polynomial(x) || !den.is_polynomial(x)) throw KError("the argument must be a rational function in " + x.get_name());
    if (!den.has(x)) return f;
    ex q = quo(num, den, x), r = rem(num, den, x);
    std::vector<PartialFraction> terms;
    if (!kernel_partial_fractions(k, r, den, x, 0, &terms))
        throw KError("no decomposition into partial fractions was found");
    ex result = q;
    for (const PartialFraction& t : terms) result += t.numerator / pow(t.factor, t.power);
    return result;
}

KValue convertOf(KInterpreter& k, const Args& a) {
    kernel_need_args(a, 2, 3);
    std::string form;
    if (a[1].kind != KValue::Expr || !kernel_is_name(a[1].ex(), &form))
        throw KError("the second argument must be the name of a form, got " + kernel_value_text(a[1]));
    const KValue& v = a[0];
    auto items = [&]() -> KSeq {
        if (v.kind == KValue::List || v.kind == KValue::Set || v.kind == KValue::Seq) return v.items();
        if (v.kind == KValue::Rel || v.kind == KValue::Range) return v.items();
        if (v.kind == KValue::Table) {
            KSeq out;
            for (const auto& entry : *v.table()) out.push_back(entry.second.second);
            return out;
        }
        KSeq out;
        const ex e = exOf(k, v);
        if (is_a<add>(e) || is_a<mul>(e))
            for (const ex& o : kernel_canonical_operands(e)) out.push_back(KValue(o));
        else if (is_a<function>(e))
            for (std::size_t i = 0; i < e.nops(); ++i) out.push_back(KValue(e.op(i)));
        else
            out.push_back(v);
        return out;
    };
    if (form == "list") return KValue::make(KValue::List, items());
    if (form == "set") {
        KSeq unique;
        for (const KValue& x : items())
            if (std::none_of(unique.begin(), unique.end(), [&](const KValue& y) { return kernel_value_equal(x, y); }))
                unique.push_back(x);
        std::stable_sort(unique.begin(), unique.end(),
                         [](const KValue& x, const KValue& y) { return kernel_value_text(x) < kernel_value_text(y); });
        return KValue::make(KValue::Set, std::move(unique));
    }
    if (form == "string") return KValue::str(v.kind == KValue::Str ? std::string(v.text()) : kernel_value_text(v));
    if (form == "name" || form == "symbol") return KValue(kernel_symbol(v.kind == KValue::Str ? std::string(v.text()) : kernel_value_text(v)));
    if (form == "float") return (*kernel_find_builtin("evalf"))(k, {v});
    const ex e = exOf(k, v);
    if (form == "rational") {
        struct M : map_function {
            ex operator()(const ex& x) override {
                if (is_a<numeric>(x) && !ex_to<numeric>(x).is_crational()) {
                    const numeric& n = ex_to<numeric>(x);
                    auto part = [](const numeric& r) { return numeric(cln::rationalize(cln::the<cln::cl_R>(r.to_cl_N()))); };
                    return part(n.real()) + I * part(n.imag());
                }
                return x.map(*this);
            }
        } m;
        return KValue(m(e));
    }
    if (form == "exp") return KValue(toExponentials(e).expand());
    if (form == "trig") return KValue(toTrig(e).expand());
    if (form == "parfrac") {
        if (a.size() != 3) throw KError("parfrac needs the variable as the third argument");
        return KValue(partialFractions(k, e, nameOf(a[2], "the third argument")));
    }
    if (form == "polynom") {
        if (is_a<pseries>(e)) return KValue(ex_to<pseries>(e).convert_to_poly(true));
        // A sum with an order term (a series at infinity): the term left out.
        return KValue(e.subs(Order(wild()) == 0));
    }
    throw KError("cannot convert to " + form);
}

// ---- operands -------------------------------------------------------------------------------------

// The operands of a value that map, select, remove and subsop work through, and how to put
// them back together.
enum class Whole { List, Set, Seq, Sum, Product, Power, Call, Rel, Atom };

Whole wholeOf(const KValue& v) {
    switch (v.kind) {
    case KValue::List: return Whole::List;
    case KValue::Set: return Whole::Set;
    case KValue::Seq: return Whole::Seq;
    case KValue::Rel: return Whole::Rel;
    case KValue::Expr: {
        const ex& e = v.ex();
        if (is_a<add>(e)) return Whole::Sum;
        if (is_a<mul>(e)) return Whole::Product;
        if (is_a<power>(e)) return Whole::Power;
        if (is_a<function>(e)) return Whole::Call;
        return Whole::Atom;
    }
    default: return Whole::Atom;
    }
}

KSeq operandsOf(const KValue& v, Whole w) {
    if (w == Whole::List || w == Whole::Set || w == Whole::Seq || w == Whole::Rel) return v.items();
    KSeq out;
    if (w == Whole::Atom) return {v};
    const ex& e = v.ex();
    if (w == Whole::Sum || w == Whole::Product) {
        for (const ex& o : kernel_canonical_operands(e)) out.push_back(KValue(o));
        return out;
    }
    for (std::size_t i = 0; i < e.nops(); ++i) out.push_back(KValue(e.op(i)));
    return out;
}

KValue rebuild(KInterpreter& k, const KValue& v, Whole w, KSeq ops) {
    switch (w) {
    case Whole::List: return KValue::make(KValue::List, std::move(ops));
    case Whole::Set: return (*kernel_find_builtin("union"))(k, {KValue::make(KValue::Set, std::move(ops))});
    case Whole::Seq: return KValue::seq(std::move(ops));
    case Whole::Rel: {
        if (ops.size() != 2) throw KError("a relation has two operands");
        return KValue::relation(v.rel, std::move(ops[0]), std::move(ops[1]));
    }
    case Whole::Sum: {
        ex s = 0;
        for (const auto& o : ops) s += k.toEx(o, "a term");
        return KValue(s);
    }
    case Whole::Product: {
        ex p = 1;
        for (const auto& o : ops) p *= k.toEx(o, "a factor");
        return KValue(p);
    }
    case Whole::Power: {
        if (ops.size() != 2) throw KError("a power has two operands");
        return KValue(kernel_pow(k.toEx(ops[0], "a base"), k.toEx(ops[1], "an exponent")));
    }
    case Whole::Call: {
        exvector args;
        for (const auto& o : ops) args.push_back(k.toEx(o, "an argument"));
        // The same function with the new arguments, evaluated anew.
        ex copy = v.ex();
        for (std::size_t i = 0; i < args.size() && i < copy.nops(); ++i) copy.let_op(i) = args[i];
        return KValue(copy.eval());
    }
    case Whole::Atom: break;
    }
    return ops.empty() ? KValue::seq() : ops[0];
}

// The arguments of f in map(f, e, extra...) and select(f, e, extra...): an operand of e, then
// the extra ones.
KSeq callArguments(KInterpreter& k, KValue&& operand, const Args& a) {
    KSeq args = k.takeArgList();
    args.reserve(a.size() - 1);
    args.push_back(std::move(operand));
    args.insert(args.end(), a.begin() + 2, a.end());
    return args;
}

KValue mapOf(KInterpreter& k, const Args& a) {
    kernel_need_args(a, 2, std::size_t(-1));
    const KValue& f = a[0];
    // A matrix is mapped entry by entry (f applied to the whole would be matrix arithmetic).
    if (a[1].kind == KValue::Expr && is_a<matrix>(a[1].ex())) {
        matrix m = ex_to<matrix>(a[1].ex());
        for (unsigned i = 0; i < m.rows(); ++i)
            for (unsigned j = 0; j < m.cols(); ++j) {
                k.step();
                KSeq args{KValue(m(i, j))};
                args.insert(args.end(), a.begin() + 2, a.end());
                m(i, j) = k.toEx(applyTo(k, f, std::move(args)), "a matrix entry");
            }
        return KValue(ex(m));
    }
    const Whole w = wholeOf(a[1]);
    const Applied apply(f);
    if (w == Whole::List || w == Whole::Set || w == Whole::Seq) {
        // A list's, set's or sequence's own items are read in place: the results are the one
        // new list, not written over a copy of the items.
        const KSeq& items = a[1].items();
        KSeq results;
        results.reserve(items.size());
        for (const KValue& o : items) {
            k.countPass();
            KValue r = apply(k, callArguments(k, KValue(o), a));
            // A sequence result stands for its items, as in a list written out: NULL adds none.
            if (r.kind == KValue::Seq)
                results.insert(results.end(), std::make_move_iterator(r.items().begin()),
                               std::make_move_iterator(r.items().end()));
            else
                results.push_back(std::move(r));
        }
        return rebuild(k, a[1], w, std::move(results));
    }
    KSeq ops = operandsOf(a[1], w);
    for (KValue& o : ops) {
        k.countPass();
        o = apply(k, callArguments(k, std::move(o), a));
    }
    if (w == Whole::Atom) return ops[0];
    return rebuild(k, a[1], w, std::move(ops));
}

KBuiltin selectOf(bool keep) {
    return [keep](KInterpreter& k, const Args& a) {
        kernel_need_args(a, 2, std::size_t(-1));
        const KValue& f = a[0];
        Whole w = wholeOf(a[1]);
        if (w == Whole::Atom || w == Whole::Power || w == Whole::Rel)
            throw KError("the second argument must be a list, set, sum, product or function call, got " +
                         kernel_value_text(a[1]));
        // A list's, set's or sequence's own items are read in place, not copied first.
        const bool items = w == Whole::List || w == Whole::Set || w == Whole::Seq;
        const KSeq made = items ? KSeq() : operandsOf(a[1], w);
        const KSeq& ops = items ? a[1].items() : made;
        KSeq kept;
        kept.reserve(ops.size());
        const Applied apply(f);
        for (const KValue& o : ops) {
            k.countPass();
            if (truthOf(k, apply(k, callArguments(k, KValue(o), a))) == keep) kept.push_back(o);
        }
        if (w == Whole::Call) {
            exvector args;
            for (const auto& o : kept) args.push_back(k.toEx(o, "an argument"));
            return KValue(kernel_inert_call(ex_to<function>(a[1].ex()).get_name(), args));
        }
        return rebuild(k, a[1], w, std::move(kept));
    };
}

KValue zipOf(KInterpreter& k, const Args& a) {
    kernel_need_args(a, 3, 4);
    if (a[1].kind != KValue::List || a[2].kind != KValue::List) throw KError("the second and third arguments must be lists");
    const KSeq &u = a[1].items(), &v = a[2].items();
    const std::size_t n = a.size() == 4 ? std::max(u.size(), v.size()) : std::min(u.size(), v.size());
    KSeq out;
    for (std::size_t i = 0; i < n; ++i) {
        k.step();
        out.push_back(applyTo(k, a[0], {i < u.size() ? u[i] : a[3], i < v.size() ? v[i] : a[3]}));
    }
    return KValue::make(KValue::List, std::move(out));
}

KValue subsopOf(KInterpreter& k, const Args& a) {
    if (a.size() < 2) throw KError("wrong number (or type) of parameters");
    const KValue& target = a.back();
    Whole w = wholeOf(target);
    if (w == Whole::Atom) throw KError("the last argument has no operands to replace: " + kernel_value_text(target));
    KSeq ops = operandsOf(target, w);
    for (std::size_t i = 0; i + 1 < a.size(); ++i) {
        const KValue& eq = a[i];
        if (eq.kind != KValue::Rel || eq.rel != DAG_EQUATION) throw KError("the substitutions must be equations i = value");
        const numeric n = integerOf(eq.items()[0]);
        long at = n.to_long();
        if (at < 0) at += long(ops.size()) + 1;
        if (at < 1 || at > long(ops.size())) throw KError("improper op or subscript selector");
        ops[std::size_t(at - 1)] = eq.items()[1];
    }
    // A list whose element became NULL loses it.
    KSeq flat;
    for (auto& o : ops) {
        if (o.kind == KValue::Seq) flat.insert(flat.end(), o.items().begin(), o.items().end());
        else flat.push_back(std::move(o));
    }
    return rebuild(k, target, w, std::move(flat));
}

// ---- names ----------------------------------------------------------------------------------------

std::string pieceOf(const KValue& v) {
    if (v.kind == KValue::Str) return std::string(v.text());
    std::string t;
    if (v.kind == KValue::Expr && (kernel_is_name(v.ex(), &t) || is_a<numeric>(v.ex()))) return t.empty() ? kernel_value_text(v) : t;
    throw KError("the arguments must be names, strings or numbers, got " + kernel_value_text(v));
}

KValue catOf(KInterpreter&, const Args& a) {
    if (a.empty()) return KValue::str("");
    if (a[0].kind == KValue::Str) {
        // Appended to the first string (KValue::appendText): a string grown in a loop is not
        // copied whole at every step.  The pieces are made first, so that an error leaves no
        // trace in the first string's buffer.  One string is appended as it is.
        if (a.size() == 2 && a[1].kind == KValue::Str) return a[0].appendText(a[1].text());
        std::string tail;
        for (std::size_t i = 1; i < a.size(); ++i)
            if (a[i].kind == KValue::Str) tail += a[i].text();
            else tail += pieceOf(a[i]);
        return a[0].appendText(tail);
    }
    std::string text;
    for (const auto& v : a) text += pieceOf(v);
    return KValue(kernel_symbol(text));
}

KValue unassignOf(KInterpreter& k, const Args& a) {
    for (const auto& v : a) {
        std::string name;
        if (v.kind == KValue::Str) name = v.text();
        else if (v.kind != KValue::Expr || !kernel_is_name(v.ex(), &name))
            throw KError("the arguments must be names, got " + kernel_value_text(v));
        k.unassign(name);
    }
    return KValue::seq();
}

KValue anamesOf(KInterpreter& k, const Args& a) {
    kernel_need_args(a, 0, 0);
    KSeq out;
    for (const std::string& n : k.assignedNames()) out.push_back(KValue(kernel_symbol(n)));
    return KValue::seq(std::move(out));
}

KValue withOf(KInterpreter& k, const Args& a) {
    kernel_need_args(a, 1, 1);
    std::string name;
    if (a[0].kind != KValue::Expr || !kernel_is_name(a[0].ex(), &name))
        throw KError("the argument must be the name of a package, got " + kernel_value_text(a[0]));
    for (const Package& p : packages()) {
        if (name != p.name) continue;
        KSeq names;
        for (const auto& [shortName, builtin] : p.exports) {
            if (builtin) k.define(shortName, KValue(kernel_symbol(builtin)));
            names.push_back(KValue(kernel_symbol(shortName)));
        }
        return KValue::make(KValue::List, std::move(names));
    }
    throw KError("package " + name + " does not exist");
}

// ---- matrices and vectors -----------------------------------------------------------------------

// The entries of a matrix of m rows and n columns from a list of rows or a flat list of m*n.
KValue matrixFrom(KInterpreter& k, long m, long n, const KValue* entries) {
    if (m < 1 || n < 1 || m * n > 1000000) throw KError("the dimensions must be positive, and not too large");
    KSeq rows;
    for (long i = 0; i < m; ++i) {
        KSeq row;
        for (long j = 0; j < n; ++j) row.push_back(KValue(ex(0)));
        rows.push_back(KValue::make(KValue::List, std::move(row)));
    }
    if (entries) {
        if (entries->kind != KValue::List) throw KError("the entries must be a list, got " + kernel_value_text(*entries));
        const KSeq& e = entries->items();
        const bool nested = !e.empty() && e[0].kind == KValue::List;
        if (nested) {
            if (long(e.size()) != m) throw KError("the list of rows does not match the dimensions");
            for (long i = 0; i < m; ++i) {
                if (e[std::size_t(i)].kind != KValue::List || long(e[std::size_t(i)].items().size()) != n)
                    throw KError("the list of rows does not match the dimensions");
                rows[std::size_t(i)] = e[std::size_t(i)];
            }
        } else {
            if (long(e.size()) > m * n) throw KError("too many entries for the dimensions");
            for (std::size_t i = 0; i < e.size(); ++i)
                rows[i / std::size_t(n)].items()[i % std::size_t(n)] = e[i];
        }
    }
    return (*kernel_find_builtin("matrix"))(k, {KValue::make(KValue::List, std::move(rows))});
}

long rangeLength(const KValue& r) {
    if (r.kind != KValue::Range) throw KError("the dimensions must be ranges 1..n, got " + kernel_value_text(r));
    if (!integerOf(r.items()[0]).is_equal(1)) throw KError("the ranges must start at 1");
    return integerOf(r.items()[1]).to_long();
}

KValue arrayOf(KInterpreter& k, const Args& a) {
    std::vector<long> dims;
    const KValue* entries = nullptr;
    for (const auto& v : a) {
        if (v.kind == KValue::Range) dims.push_back(rangeLength(v));
        else if (v.kind == KValue::List && !entries) entries = &v;
        else throw KError("the arguments must be ranges and a list of entries, got " + kernel_value_text(v));
    }
    if (dims.size() == 2) return matrixFrom(k, dims[0], dims[1], entries);
    if (dims.size() == 1) {
        KSeq out(std::size_t(std::max(dims[0], 0L)), KValue(ex(0)));
        if (dims[0] < 1 || dims[0] > 1000000) throw KError("the dimensions must be positive, and not too large");
        if (entries) {
            if (entries->items().size() > out.size()) throw KError("too many entries for the dimensions");
            std::copy(entries->items().begin(), entries->items().end(), out.begin());
        }
        return KValue::make(KValue::List, std::move(out));
    }
    throw KError("arrays of one or two dimensions are made");
}

KValue vectorOf(KInterpreter&, const Args& a) {
    kernel_need_args(a, 1, 2);
    if (a.size() == 1 && a[0].kind == KValue::List) return a[0];
    const long n = integerOf(a[0]).to_long();
    if (n < 1 || n > 1000000) throw KError("the dimension must be positive, and not too large");
    KSeq out(std::size_t(n), KValue(ex(0)));
    if (a.size() == 2) {
        if (a[1].kind != KValue::List || long(a[1].items().size()) > n) throw KError("the entries must be a list of at most n");
        std::copy(a[1].items().begin(), a[1].items().end(), out.begin());
    }
    return KValue::make(KValue::List, std::move(out));
}

}  // namespace

void kernel_add_library_builtins(std::map<std::string, KBuiltin>& b) {
    for (const char* name : {"floor", "ceil", "round", "trunc", "frac"}) b[name] = integerPart(name);
    b["signum"] = signumOf;
    b["modp"] = [](KInterpreter& k, const Args& a) {
        kernel_need_args(a, 2, 2);
        return KValue(reduceModulo(exOf(k, a[0]), modulusOf(a[1]), false));
    };
    b["mods"] = [](KInterpreter& k, const Args& a) {
        kernel_need_args(a, 2, 2);
        return KValue(reduceModulo(exOf(k, a[0]), modulusOf(a[1]), true));
    };
    b["chrem"] = chineseRemainder;
    b["member"] = [](KInterpreter&, const Args& a) {
        kernel_need_args(a, 2, 2);
        if (a[1].kind != KValue::List && a[1].kind != KValue::Set && a[1].kind != KValue::Seq)
            throw KError("the second argument must be a list or a set, got " + kernel_value_text(a[1]));
        for (const KValue& item : a[1].items())
            if (kernel_value_equal(item, a[0])) return kernel_bool(true);
        return kernel_bool(false);
    };
    b["whattype"] = [](KInterpreter&, const Args& a) {
        if (a.size() != 1) return KValue(kernel_symbol("exprseq"));
        return KValue(kernel_symbol(typeName(a[0])));
    };
    b["type"] = [](KInterpreter&, const Args& a) {
        kernel_need_args(a, 2, 2);
        return kernel_bool(hasType(a[0], a[1]));
    };
    // implicitdiff(f, y, x): dy/dx of y defined by f = 0 (or the equation f), -f_x / f_y.
    b["implicitdiff"] = [](KInterpreter& k, const Args& a) {
        kernel_need_args(a, 3, 3);
        const ex f = a[0].kind == KValue::Rel && a[0].rel == DAG_EQUATION
                         ? exOf(k, a[0].items()[0]) - exOf(k, a[0].items()[1])
                         : exOf(k, a[0]);
        const symbol y = nameOf(a[1], "the dependent variable"), x = nameOf(a[2], "the independent variable");
        const ex fy = f.diff(y);
        if (fy.is_zero()) throw KError("the expression does not depend on " + y.get_name());
        return KValue(normal(-f.diff(x) / fy));
    };
    // has(e, x): whether x occurs in e (x a list or set: any of its elements).
    b["has"] = [](KInterpreter& k, const Args& a) {
        kernel_need_args(a, 2, 2);
        const ex e = exOf(k, a[0]);
        const KSeq parts = a[1].kind == KValue::List || a[1].kind == KValue::Set ? a[1].items() : KSeq{a[1]};
        for (const KValue& p : parts)
            if (e.has(exOf(k, p))) return kernel_bool(true);
        return kernel_bool(false);
    };
    b["D"] = [](KInterpreter& k, const Args& a) {
        kernel_need_args(a, 1, 1);
        return derivativeOperator(k, a[0]);
    };
    // f@g@h and f@@n: kept as written, applied when called.
    b["@"] = [](KInterpreter&, const Args& a) {
        kernel_need_args(a, 2, std::size_t(-1));
        return KValue::call("@", a);
    };
    b["@@"] = [](KInterpreter&, const Args& a) {
        kernel_need_args(a, 2, 2);
        return KValue::call("@@", a);
    };
    kernel_add_string_builtins(b);
    b["value"] = [](KInterpreter& k, const Args& a) {
        kernel_need_args(a, 1, 1);
        return valueOf(k, a[0]);
    };
    for (const char* name : {"Re", "Im", "conjugate", "argument"}) b[name] = complexPart(name);
    b["log10"] = [](KInterpreter& k, const Args& a) {
        kernel_need_args(a, 1, 1);
        return KValue(logToBase(exOf(k, a[0]), 10));
    };
    // log[b](x), and log(x) as before.
    b["log[]"] = [](KInterpreter& k, const Args& a) {
        kernel_need_args(a, 2, 2);
        return KValue(logToBase(exOf(k, a[1]), exOf(k, a[0])));
    };
    b["ilcm"] = [](KInterpreter&, const Args& a) {
        kernel_need_args(a, 1, std::size_t(-1));
        numeric r = integerOf(a[0]);
        for (std::size_t i = 1; i < a.size(); ++i) r = lcm(r, integerOf(a[i]));
        return KValue(abs(r));
    };
    b["nextprime"] = [](KInterpreter&, const Args& a) {
        kernel_need_args(a, 1, 1);
        return KValue(nextPrime(integerOf(a[0])));
    };
    b["prevprime"] = [](KInterpreter&, const Args& a) {
        kernel_need_args(a, 1, 1);
        numeric n = integerOf(a[0]);
        if (n <= 2) throw KError("there is no prime below " + kernel_value_text(a[0]));
        numeric p = n - 1;
        while (!kernel_is_probable_prime(p)) p -= 1;
        return KValue(p);
    };
    b["ithprime"] = ithprimeOf;
    b["numtheory/phi"] = phiOf;
    b["numtheory/divisors"] = divisorsOf;
    b["numtheory/sigma"] = sigmaOf;
    b["rem"] = polynomialDivision(true);
    b["quo"] = polynomialDivision(false);
    b["collect"] = collectOf;
    b["combine"] = combineOf;
    b["sort"] = sortOf;
    b["convert"] = convertOf;
    b["map"] = mapOf;
    b["select"] = selectOf(true);
    b["remove"] = selectOf(false);
    b["zip"] = zipOf;
    b["subsop"] = subsopOf;
    b["cat"] = catOf;
    b["unassign"] = unassignOf;
    b["anames"] = anamesOf;
    b["with"] = withOf;
    b["array"] = arrayOf;
    b["vector"] = vectorOf;
    // matrix(m, n, entries) beside matrix([[row], ...]).
    KBuiltin rows = b["matrix"];
    b["matrix"] = [rows](KInterpreter& k, const Args& a) {
        if (a.size() == 1) return rows(k, a);
        kernel_need_args(a, 2, 3);
        return matrixFrom(k, integerOf(a[0]).to_long(), integerOf(a[1]).to_long(), a.size() == 3 ? &a[2] : nullptr);
    };
}

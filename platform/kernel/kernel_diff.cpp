// Differentiation of elementary expressions: see kernel_diff.h.  Each rule below mirrors the
// construction GiNaC's derivative of that class performs, so that the result is the same object
// (same pairs, same coefficients) and not merely an equal value.

#include "kernel_diff.h"

#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "KValue.h"

using namespace GiNaC;

// GiNaC's shared 0 and 1 (what its own derivatives return), exported by the library but declared
// in no public header.
namespace GiNaC {
extern const ex _ex0;
extern const ex _ex1;
}  // namespace GiNaC

namespace {

// GiNaC keeps the pieces the rules need protected; these reach them (as KValue.h's readers do).
struct DiffFunctionAccess : function {
    static ex partial(const function& f, unsigned i) { return (f.*(&DiffFunctionAccess::pderivative))(i); }
    static const std::vector<function_options>& options() { return registered_functions(); }
};
struct DiffOptionsAccess : function_options {
    // The derivative comes from the chain rule alone: a partial derivative, no explicit one.
    static bool chain_rule_only(const function_options& o) {
        return o.*(&DiffOptionsAccess::derivative_f) != nullptr &&
               o.*(&DiffOptionsAccess::expl_derivative_f) == nullptr;
    }
};
struct DiffMulAccess : mul {
    static expair split(const mul& m, const ex& e) { return (m.*(&DiffMulAccess::split_ex_to_pair))(e); }
};
using kernel_detail::PairAccess;
using kernel_detail::PowerAccess;

// The common functions whose derivative the chain rule gives.  Others (user functions, the
// kernel's inert calls, functions with explicit derivatives) go to GiNaC.
bool chain_rule_function(const function& f) {
    static const std::vector<unsigned> serials = [] {
        std::vector<unsigned> s = {
            sin_SERIAL::serial,   cos_SERIAL::serial,   tan_SERIAL::serial,   exp_SERIAL::serial,
            log_SERIAL::serial,   sinh_SERIAL::serial,  cosh_SERIAL::serial,  tanh_SERIAL::serial,
            asin_SERIAL::serial,  acos_SERIAL::serial,  atan_SERIAL::serial,  asinh_SERIAL::serial,
            acosh_SERIAL::serial, atanh_SERIAL::serial,
        };
        // Only those GiNaC differentiates by the chain rule alone in this build.
        const std::vector<function_options>& all = DiffFunctionAccess::options();
        std::erase_if(s, [&](unsigned k) { return k >= all.size() || !DiffOptionsAccess::chain_rule_only(all[k]); });
        return s;
    }();
    const unsigned serial = f.get_serial();
    for (unsigned s : serials)
        if (s == serial) return true;
    return false;
}

// The derivatives of the sums and calls met so far in one differentiation, by object.  GiNaC
// shares a subexpression built once among the terms that hold it (the sine and cosine of an
// antiderivative found by parts sit in every term), and a call's partial derivative is an
// evaluation of the function's derivative each time; the derivative of the same object is the
// same expression.
using Known = std::unordered_map<const basic*, ex>;

bool deriveOnce(const ex& e, const std::type_info& t, const symbol& x, ex* out, Known& known);

// The derivative of e into *out; false as soon as a part is not taken.
bool derive(const ex& e, const symbol& x, ex* out, Known& known) {
    const basic& b = ex_to<basic>(e);
    const std::type_info& t = typeid(b);
    const bool shared = t == typeid(add) || t == typeid(function);
    if (shared) {
        if (const auto it = known.find(&b); it != known.end()) {
            *out = it->second;
            return true;
        }
        if (!deriveOnce(e, t, x, out, known)) return false;
        known.emplace(&b, *out);
        return true;
    }
    return deriveOnce(e, t, x, out, known);
}

bool deriveOnce(const ex& e, const std::type_info& t, const symbol& x, ex* out, Known& known) {
    if (t == typeid(numeric) || t == typeid(constant)) {
        *out = _ex0;
        return true;
    }
    if (t == typeid(symbol)) {
        *out = ex_to<symbol>(e).is_equal(x) ? _ex1 : _ex0;
        return true;
    }
    if (t == typeid(add)) {
        // Each term's rest differentiated, its coefficient kept; the number term drops.
        const epvector& pairs = PairAccess::pairs(ex_to<add>(e));
        epvector s;
        s.reserve(pairs.size());
        ex d;
        for (const expair& p : pairs) {
            if (!derive(p.rest, x, &d, known)) return false;
            s.push_back(expair(d, p.coeff));
        }
        *out = dynallocate<add>(std::move(s));
        return true;
    }
    if (t == typeid(mul)) {
        // D(a*b*c) = D(a)*b*c + a*D(b)*c + a*b*D(c), pair by pair: pair (r, c) becomes the pair
        // of r^(c-1)*D(r), and c moves into the overall coefficient.
        const mul& m = ex_to<mul>(e);
        const epvector& pairs = PairAccess::pairs(m);
        const ex& overall = PairAccess::overall(m);
        exvector addseq;
        addseq.reserve(pairs.size());
        epvector mulseq = pairs;
        ex d;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            if (!derive(pairs[i].rest, x, &d, known)) return false;
            expair ep = DiffMulAccess::split(m, pow(pairs[i].rest, pairs[i].coeff - _ex1) * d);
            ep.swap(mulseq[i]);
            addseq.push_back(dynallocate<mul>(mulseq, overall * pairs[i].coeff));
            ep.swap(mulseq[i]);
        }
        *out = dynallocate<add>(addseq);
        return true;
    }
    if (t == typeid(power)) {
        // D(b^r) = r * b^(r-1) * D(b) for a numeric r.
        const power& p = ex_to<power>(e);
        const ex& base = PowerAccess::base_of(p);
        const ex& expo = PowerAccess::exponent_of(p);
        ex d;
        if (!is_a<numeric>(expo) || !derive(base, x, &d, known)) return false;
        epvector newseq;
        newseq.reserve(2);
        newseq.push_back(expair(base, expo - _ex1));
        newseq.push_back(expair(d, _ex1));
        *out = dynallocate<mul>(std::move(newseq), expo);
        return true;
    }
    if (t == typeid(function)) {
        // The chain rule over the arguments that depend on x.
        const function& f = ex_to<function>(e);
        if (!chain_rule_function(f)) return false;
        ex result, argDiff;
        for (std::size_t i = 0; i < f.nops(); ++i) {
            if (!derive(f.op(i), x, &argDiff, known)) return false;
            if (!argDiff.is_zero()) result += DiffFunctionAccess::partial(f, unsigned(i)) * argDiff;
        }
        *out = result;
        return true;
    }
    return false;
}

}  // namespace

bool kernel_diff_elementary(const ex& e, const symbol& x, ex* out) {
    ex d;
    Known known;
    if (!derive(e, x, &d, known)) return false;
    *out = d;
    return true;
}

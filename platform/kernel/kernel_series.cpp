// Taylor series through FLINT's truncated power series over the rationals.
//
// The expression is first compiled, on GiNaC's side, into a postfix program over t = x - a
// (numbers, the variable, sums, products, powers, functions); the program then runs on
// fmpq_poly values truncated to the order, each exact modulo t^N.  Every value is a Taylor
// series (no negative powers), so a product, a quotient by a series with a non-zero constant
// term and a composition with a function's series are all exact modulo t^N: no precision is
// lost on the way.  N is the order plus kGuardTerms, the terms past the order that decide
// whether the answer is given here at all.
//
// FLINT aborts the process on an argument outside a function's domain (exp of a series with a
// non-zero constant term, log of one whose constant term is not 1), so every such condition is
// checked here first and answered with "outside" (GiNaC's series then answers the call).
//
// The coefficients leave the FLINT side as words of text, one at a time when the series is
// computed in the kernel's process, all at once as the child's answer when it is computed in a
// child:
//   S <c0> ... <cN-1>          a series: the coefficients of t^0 .. t^(N-1), each an integer
//                              or numerator/denominator in lowest terms, in hexadecimal (written
//                              from the limbs, read by CLN in linear time; decimal took a
//                              radix conversion on both sides, and a common denominator made
//                              every numerator as long as it and left CLN a gcd for each)
//   O                          outside: GiNaC is to answer

#include "kernel_series.h"

#include "KInterpreter.h"
#include "kernel_child.h"

#include <flint/flint.h>
#include <flint/fmpq.h>
#include <flint/fmpq_poly.h>
#include <flint/fmpz.h>

#include <cln/integer_io.h>
#include <cln/rational.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

using namespace GiNaC;

namespace {

// Nesting deeper than this is left to GiNaC (the compiler recurses once per level).
constexpr int kMaxDepth = 200;
// Exponents are applied by FLINT's repeated squaring on a machine word; larger ones (and
// roots of a higher index, whose rational value is rare) are left to GiNaC.
constexpr long kMaxIntegerExponent = 1L << 30;
constexpr long kMaxRootIndex = 1000;
// The work, estimated as (products, powers and functions) * N^2.5 for N terms, below which the
// series is computed in the kernel's process without polls; above it, in a child that an
// interrupt ends.  Coefficients grow with the order, so the cost grows faster than N^2:
// sin(tan(x)) to order 30 (work 1.8e4) took 0.4 ms, to order 144 (work 1e6) 17 ms, on a loaded
// machine; this bound keeps an unpollable stretch below about 10 ms.
constexpr double kInProcessWork = 5e5;
// Terms computed past the order.  GiNaC's series drops the order term where it finds the
// expression to be a polynomial of a lower degree (its derivatives vanish: atan(tan(x)),
// log(exp(x))), and such an expression is a polynomial only when every term past the order
// vanishes; so an answer is given only when one of these terms is non-zero.  Eight covers the
// even and odd functions of x, x^2 and x^3 (sin(tan(x)), cos(x^2)); an expression whose terms
// are sparser (exp(x^12) to order 3) is left to GiNaC.
constexpr int kGuardTerms = 8;

// The functions whose series FLINT composes, each defined where its argument's series has the
// constant term `at` (0, or 1 for the logarithm), where the function's value is rational.
enum class Fn { Exp, Log, Sin, Cos, Tan, Asin, Atan, Sinh, Cosh, Tanh, Asinh, Atanh };

struct FnInfo {
    const char* name;   // GiNaC's name
    Fn fn;
    int at;             // the argument's constant term the function needs
};

const FnInfo kFunctions[] = {
    {"exp", Fn::Exp, 0},   {"log", Fn::Log, 1},     {"sin", Fn::Sin, 0},   {"cos", Fn::Cos, 0},
    {"tan", Fn::Tan, 0},   {"asin", Fn::Asin, 0},   {"atan", Fn::Atan, 0}, {"sinh", Fn::Sinh, 0},
    {"cosh", Fn::Cosh, 0}, {"tanh", Fn::Tanh, 0},   {"asinh", Fn::Asinh, 0}, {"atanh", Fn::Atanh, 0},
};

// A function applied straight to the variable is one series of known coefficients, not a
// composition: exp(x) to order 200 took 0.7 ms and sin(tan(x)) 10 ms on the same machine, so
// such a function counts a tenth.  Tangents are made as a quotient of two series and count whole.
double directFunctionWeight(Fn fn) { return fn == Fn::Tan || fn == Fn::Tanh ? 1.0 : 0.1; }

// One instruction of the postfix program.
struct Op {
    enum Kind { Const, Var, Add, Mul, Pow, Root, Func };
    explicit Op(Kind k) : kind(k) {}
    Kind kind;
    std::size_t args = 0;     // Add, Mul: operands taken from the stack
    std::string num, den;     // Const: the rational num/den; Var: the point a as num/den
    long p = 0, q = 1;        // Pow: exponent p; Root: exponent p/q in lowest terms, q > 1
    const FnInfo* fn = nullptr;
};

struct Program {
    std::vector<Op> ops;
    double heavyOps = 0;   // products, powers and functions, for the work estimate
};

bool rationalText(const ex& e, std::string* num, std::string* den) {
    if (!is_a<numeric>(e) || !ex_to<numeric>(e).is_rational()) return false;
    std::ostringstream n, d;
    n << ex_to<numeric>(e).numer();
    d << ex_to<numeric>(e).denom();
    *num = n.str();
    *den = d.str();
    return true;
}

// Appends the program of e; false where e lies outside the fast path.
bool compile(const ex& e, const symbol& x, const Op& var, int depth, Program* prog) {
    if (depth > kMaxDepth) return false;
    if (is_a<numeric>(e)) {
        Op op(Op::Const);
        if (!rationalText(e, &op.num, &op.den)) return false;
        prog->ops.push_back(std::move(op));
        return true;
    }
    if (is_a<symbol>(e)) {
        if (!e.is_equal(x)) return false;
        prog->ops.push_back(var);
        return true;
    }
    if (is_a<add>(e) || is_a<mul>(e)) {
        for (std::size_t i = 0; i < e.nops(); ++i)
            if (!compile(e.op(i), x, var, depth + 1, prog)) return false;
        Op op(is_a<add>(e) ? Op::Add : Op::Mul);
        op.args = e.nops();
        if (op.kind == Op::Mul) prog->heavyOps += double(e.nops() - 1);
        prog->ops.push_back(std::move(op));
        return true;
    }
    if (is_a<power>(e)) {
        if (!is_a<numeric>(e.op(1)) || !ex_to<numeric>(e.op(1)).is_rational()) return false;
        const numeric& r = ex_to<numeric>(e.op(1));
        const numeric p = r.numer(), q = r.denom();
        if (abs(p) > kMaxIntegerExponent || q > kMaxRootIndex) return false;
        if (!compile(e.op(0), x, var, depth + 1, prog)) return false;
        Op op(q.is_equal(numeric(1)) ? Op::Pow : Op::Root);
        op.p = p.to_long();
        op.q = q.to_long();
        prog->heavyOps += 1;
        prog->ops.push_back(std::move(op));
        return true;
    }
    if (is_a<function>(e) && e.nops() == 1) {
        const std::string name = ex_to<function>(e).get_name();
        for (const FnInfo& f : kFunctions) {
            if (name != f.name) continue;
            if (!compile(e.op(0), x, var, depth + 1, prog)) return false;
            Op op(Op::Func);
            op.fn = &f;
            prog->heavyOps += e.op(0).is_equal(x) ? directFunctionWeight(f.fn) : 1;
            prog->ops.push_back(std::move(op));
            return true;
        }
    }
    return false;
}

// ---- the FLINT side ------------------------------------------------------------------------

// An fmpq_poly owned by value; moves swap, so a stack of them never copies coefficients.
class QSeries {
public:
    QSeries() { fmpq_poly_init(p_); }
    ~QSeries() { fmpq_poly_clear(p_); }
    QSeries(QSeries&& o) noexcept { fmpq_poly_init(p_); fmpq_poly_swap(p_, o.p_); }
    QSeries& operator=(QSeries&& o) noexcept {
        fmpq_poly_swap(p_, o.p_);
        return *this;
    }
    QSeries(const QSeries&) = delete;
    QSeries& operator=(const QSeries&) = delete;
    fmpq_poly_struct* get() { return p_; }

private:
    fmpq_poly_t p_;
};

// An fmpq owned by value.
class QNumber {
public:
    QNumber() { fmpq_init(q_); }
    ~QNumber() { fmpq_clear(q_); }
    QNumber(const QNumber&) = delete;
    QNumber& operator=(const QNumber&) = delete;
    fmpq* get() { return q_; }

private:
    fmpq_t q_;
};

bool setRational(fmpq* q, const Op& op) {
    if (fmpz_set_str(fmpq_numref(q), op.num.c_str(), 10) != 0) return false;
    if (fmpz_set_str(fmpq_denref(q), op.den.c_str(), 10) != 0) return false;
    fmpq_canonicalise(q);
    return true;
}

// c^(1/q) for a positive rational c when it is rational.
bool exactRoot(fmpq* root, const fmpq* c, long q) {
    fmpz_t r;
    fmpz_init(r);
    bool exact = true;
    for (int part = 0; part < 2 && exact; ++part) {
        const fmpz* v = part == 0 ? fmpq_numref(c) : fmpq_denref(c);
        fmpz_root(r, v, q);
        fmpz_t back;
        fmpz_init(back);
        fmpz_pow_ui(back, r, ulong(q));
        exact = fmpz_equal(back, v);
        fmpz_clear(back);
        fmpz_set(part == 0 ? fmpq_numref(root) : fmpq_denref(root), r);
    }
    fmpz_clear(r);
    return exact;
}

// f(u) modulo t^n, where u's constant term is the one f needs.
void applyFunction(Fn fn, fmpq_poly_struct* r, const fmpq_poly_struct* u, slong n) {
    switch (fn) {
    case Fn::Exp: fmpq_poly_exp_series(r, u, n); break;
    case Fn::Log: fmpq_poly_log_series(r, u, n); break;
    case Fn::Sin: fmpq_poly_sin_series(r, u, n); break;
    case Fn::Cos: fmpq_poly_cos_series(r, u, n); break;
    case Fn::Tan: fmpq_poly_tan_series(r, u, n); break;
    case Fn::Asin: fmpq_poly_asin_series(r, u, n); break;
    case Fn::Atan: fmpq_poly_atan_series(r, u, n); break;
    case Fn::Sinh: fmpq_poly_sinh_series(r, u, n); break;
    case Fn::Cosh: fmpq_poly_cosh_series(r, u, n); break;
    case Fn::Tanh: fmpq_poly_tanh_series(r, u, n); break;
    case Fn::Asinh: fmpq_poly_asinh_series(r, u, n); break;
    case Fn::Atanh: fmpq_poly_atanh_series(r, u, n); break;
    }
}

// The two hexadecimal digits of each byte value.
constexpr std::array<char, 512> kHexPairs = [] {
    std::array<char, 512> t{};
    for (int b = 0; b < 256; ++b) {
        t[2 * b] = "0123456789abcdef"[b >> 4];
        t[2 * b + 1] = "0123456789abcdef"[b & 15];
    }
    return t;
}();

// Appends v in lower-case hexadecimal, with '-' before a negative value.  The digits come
// straight from the limbs (FLINT's own writer went through GMP's string conversion and a copy
// of the number: more than half the cost of writing a long series).
void appendHex(std::string* out, const fmpz* v) {
    char top[16];
    auto appendTop = [&](mp_limb_t limb) {
        const auto [end, ec] = std::to_chars(top, top + sizeof top, limb, 16);
        out->append(top, end);
    };
    if (!COEFF_IS_MPZ(*v)) {
        const slong x = *v;
        if (x < 0) out->push_back('-');
        appendTop(x < 0 ? 0 - mp_limb_t(x) : mp_limb_t(x));
        return;
    }
    const __mpz_struct* z = COEFF_TO_PTR(*v);
    const mp_size_t size = z->_mp_size;
    if (size < 0) out->push_back('-');
    const mp_size_t limbs = size < 0 ? -size : size;
    appendTop(z->_mp_d[limbs - 1]);
    for (mp_size_t k = limbs - 1; k-- > 0;) {
        const mp_limb_t limb = z->_mp_d[k];
        char digits[16];
        for (int b = 0; b < 8; ++b) std::memcpy(digits + 2 * b, &kHexPairs[2 * ((limb >> (56 - 8 * b)) & 255)], 2);
        out->append(digits, sizeof digits);
    }
}

// The program's series modulo t^n (n >= 1) in *result; false where it is GiNaC's to answer.
bool compute(const Program& prog, slong n, QSeries* result) {
    std::vector<QSeries> stack;
    QNumber c, c0;
    auto constantTerm = [&](QSeries& s) { fmpq_poly_get_coeff_fmpq(c0.get(), s.get(), 0); };
    for (const Op& op : prog.ops) {
        switch (op.kind) {
        case Op::Const: case Op::Var: {
            QSeries s;
            if (!setRational(c.get(), op)) return false;
            fmpq_poly_set_fmpq(s.get(), c.get());
            if (op.kind == Op::Var && n > 1) fmpq_poly_set_coeff_si(s.get(), 1, 1);
            stack.push_back(std::move(s));
            break;
        }
        case Op::Add: case Op::Mul: {
            const std::size_t first = stack.size() - op.args;
            QSeries r = std::move(stack[first]);
            for (std::size_t i = first + 1; i < stack.size(); ++i) {
                if (op.kind == Op::Add) fmpq_poly_add(r.get(), r.get(), stack[i].get());
                else fmpq_poly_mullow(r.get(), r.get(), stack[i].get(), n);
            }
            stack.resize(first);
            stack.push_back(std::move(r));
            break;
        }
        case Op::Pow: {
            QSeries& b = stack.back();
            constantTerm(b);
            if (op.p < 0) {
                // A pole where the base vanishes: a Laurent series, GiNaC's to give.
                if (fmpq_is_zero(c0.get())) return false;
                fmpq_poly_inv_series(b.get(), b.get(), n);
            }
            QSeries r;
            fmpq_poly_pow_trunc(r.get(), b.get(), ulong(std::labs(op.p)), n);
            b = std::move(r);
            break;
        }
        case Op::Root: {
            // b^(p/q) = c^(p/q) * exp(p/q * log(b/c)), c the constant term, which must be
            // positive (no branch to choose) with a rational c^(1/q).
            QSeries& b = stack.back();
            constantTerm(b);
            QNumber root, scale;
            if (fmpq_sgn(c0.get()) <= 0 || !exactRoot(root.get(), c0.get(), op.q)) return false;
            fmpq_pow_si(root.get(), root.get(), op.p);
            fmpq_poly_scalar_div_fmpq(b.get(), b.get(), c0.get());
            QSeries l;
            fmpq_poly_log_series(l.get(), b.get(), n);
            fmpq_set_si(scale.get(), op.p, ulong(op.q));
            fmpq_poly_scalar_mul_fmpq(l.get(), l.get(), scale.get());
            fmpq_poly_exp_series(b.get(), l.get(), n);
            fmpq_poly_scalar_mul_fmpq(b.get(), b.get(), root.get());
            break;
        }
        case Op::Func: {
            QSeries& u = stack.back();
            constantTerm(u);
            if (!fmpq_equal_si(c0.get(), op.fn->at)) return false;
            QSeries r;
            applyFunction(op.fn->fn, r.get(), u.get(), n);
            u = std::move(r);
            break;
        }
        }
    }
    if (stack.size() != 1) return false;
    *result = std::move(stack.back());
    fmpq_poly_truncate(result->get(), n);
    return true;
}

// The coefficients of t^0 .. t^(n-1) of a computed series, one word at a time, each written
// when it is asked for into one buffer.
class CoefficientWords {
public:
    CoefficientWords(QSeries& s, slong n) : s_(s), n_(n) {}
    // The next word, false after the last.
    bool next(std::string_view* word) {
        if (i_ >= n_) return false;
        {
            KLibraryPollPause pause;   // FLINT's calls are short and run without polls
            fmpq_poly_get_coeff_fmpq(c_.get(), s_.get(), i_++);
        }
        word_.clear();
        appendHex(&word_, fmpq_numref(c_.get()));
        if (!fmpz_is_one(fmpq_denref(c_.get()))) {
            word_ += '/';
            appendHex(&word_, fmpq_denref(c_.get()));
        }
        *word = word_;
        return true;
    }

private:
    QSeries& s_;
    slong n_;
    slong i_ = 0;
    QNumber c_;
    std::string word_;
};

// The text described at the top, for a series computed in a child.
std::string seriesText(QSeries& s, slong n) {
    // Room for every word at once: a coefficient in lowest terms is no longer than the
    // polynomial's numerator over its common denominator (the text of a long series is tens of
    // kilobytes; growing it step by step touched twice that in fresh memory).
    const slong length = fmpq_poly_length(s.get());
    const std::size_t denDigits = fmpz_sizeinbase(fmpq_poly_denref(s.get()), 16);
    std::size_t room = 4 + 2 * std::size_t(n);   // "S", " 0" a coefficient, slack for the NUL
    for (slong i = 0; i < length; ++i) room += fmpz_sizeinbase(s.get()->coeffs + i, 16) + denDigits + 3;
    std::string out;
    out.reserve(room);
    out = "S";
    CoefficientWords words(s, n);
    std::string_view word;
    while (words.next(&word)) {
        out += ' ';
        out += word;
    }
    return out;
}

// The words of a series text, one after the other.
class SeriesWords {
public:
    explicit SeriesWords(const std::string& text) : at_(text.c_str()) {}
    // The next word, false at the end.
    bool next(std::string_view* word) {
        while (*at_ == ' ') ++at_;
        const char* start = at_;
        while (*at_ != ' ' && *at_ != '\0') ++at_;
        *word = std::string_view(start, std::size_t(at_ - start));
        return !word->empty();
    }

private:
    const char* at_;
};

// The characters of a hexadecimal digit, as a table: a check per character of a long series.
constexpr std::array<bool, 256> kHexDigit = [] {
    std::array<bool, 256> t{};
    for (const char* c = "0123456789abcdefABCDEF"; *c != '\0'; ++c) t[static_cast<unsigned char>(*c)] = true;
    return t;
}();
bool isHexDigit(char c) { return kHexDigit[static_cast<unsigned char>(c)]; }

// The integer a hexadecimal coefficient word holds; nullopt for anything else.
std::optional<cln::cl_I> hexInteger(std::string_view word) {
    const bool negative = !word.empty() && word[0] == '-';
    const std::size_t first = negative ? 1 : 0;
    if (word.size() == first) return std::nullopt;
    for (std::size_t i = first; i < word.size(); ++i)
        if (!isHexDigit(word[i])) return std::nullopt;
    return cln::read_integer(16, negative ? 1 : 0, word.data(), first, word.size());
}

// The rational number a coefficient word holds; nullopt for anything else.
std::optional<numeric> hexRational(std::string_view word) {
    const std::size_t slash = word.find('/');
    const std::optional<cln::cl_I> num = hexInteger(word.substr(0, slash));
    if (!num) return std::nullopt;
    if (slash == std::string_view::npos) return numeric(*num);
    const std::optional<cln::cl_I> den = hexInteger(word.substr(slash + 1));
    if (!den || cln::zerop(*den)) return std::nullopt;
    return numeric(*num / *den);
}

// The pseries of the coefficient words in `in` (CoefficientWords, or SeriesWords past the
// text's "S"), its terms below `order`; nullopt when the guard terms past the order are all
// zero (see kGuardTerms) or a word is malformed.
template <class Words>
std::optional<ex> readSeries(Words& in, const symbol& x, const ex& point, int order) {
    std::string_view word;
    epvector terms;
    for (int i = 0; i < order; ++i) {
        if (!in.next(&word)) return std::nullopt;
        if (word == "0") continue;
        const std::optional<numeric> coefficient = hexRational(word);
        if (!coefficient) return std::nullopt;
        terms.push_back(expair(*coefficient, numeric(i)));
    }
    bool higherTerms = false;
    for (int i = 0; i < kGuardTerms; ++i) {
        if (!in.next(&word)) return std::nullopt;
        higherTerms = higherTerms || word != "0";
    }
    if (!higherTerms) return std::nullopt;
    terms.push_back(expair(Order(ex(1)), numeric(order)));
    return ex(pseries(x == point, std::move(terms)));
}

}  // namespace

void kernel_series_prepare() {
    fmpz_t z;
    fmpz_init(z);
    fmpz_set_ui(z, UWORD_MAX);   // past the machine-word range: a GMP number from the block
    fmpz_clear(z);                // back to FLINT's cache, which keeps it for the next one
}

std::optional<ex> kernel_taylor_series(const ex& f, const symbol& x, const ex& point, int order) {
    // A polynomial's series is the polynomial itself, in the form GiNaC's series gives it.
    if (order < 0 || f.is_polynomial(x)) return std::nullopt;
    Op var(Op::Var);
    if (!rationalText(point, &var.num, &var.den)) return std::nullopt;
    Program prog;
    if (!compile(f, x, var, 0, &prog)) return std::nullopt;
    const slong n = slong(order) + kGuardTerms;
    // Computed here, the coefficients go straight from FLINT's numbers to GiNaC's, one word at
    // a time; computed in a child, they come back as the text described at the top.
    auto inProcess = [&]() -> std::optional<ex> {
        QSeries s;
        {
            KLibraryPollPause pause;
            if (!compute(prog, n, &s)) return std::nullopt;
        }
        CoefficientWords words(s, n);
        return readSeries(words, x, point, order);
    };
    if (prog.heavyOps * std::pow(double(n), 2.5) <= kInProcessWork) return inProcess();
    auto work = [&]() -> std::string {
        QSeries s;
        return compute(prog, n, &s) ? seriesText(s, n) : "O";
    };
    const std::optional<std::string> text = kernel_run_in_child(work, "series");
    if (!text) return inProcess();
    SeriesWords in(*text);
    std::string_view word;
    if (!in.next(&word) || word != "S") return std::nullopt;
    return readSeries(in, x, point, order);
}

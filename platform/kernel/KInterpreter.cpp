// The interpreter over statement trees: evaluation of expressions, statements, loops and
// procedures.  See KInterpreter.h for its invariants.

#include "KInterpreter.h"

#include "KBlockCache.h"
#include "KRememberTable.h"
#include "kernel_analysis.h"
#include "kernel_child.h"
#include "kernel_matrix.h"
#include "kernel_memory.h"
#include "kernel_names.h"
#include "kernel_status.h"
#include "kernel_strings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <thread>

#include <cln/integer.h>

#include "platform/os/sysprobe.h"
#include "util/errjump.h"

using namespace GiNaC;

namespace {

bool is_number(const ex& e) { return kernel_is_exactly<numeric>(e); }

// The id of a NAME node's name; a node made by hand may carry only its text.
unsigned node_name_id(const KNode& n) { return n.name ? n.name : kernel_name_id(n.text); }

const char* ordinal_suffix(std::size_t n) {
    if (n % 100 >= 11 && n % 100 <= 13) return "th";
    switch (n % 10) {
    case 1: return "st";
    case 2: return "nd";
    case 3: return "rd";
    default: return "th";
    }
}

bool is_true_name(const KValue& v) {
    std::string t;
    return v.kind == KValue::Expr && kernel_is_name(v.ex(), &t) && t == "true";
}

// A real number, when the expression has one (numbers and numeric constants such as Pi).
bool real_value(const ex& e, numeric* out) {
    ex f = e.evalf();
    if (!is_number(f) || !ex_to<numeric>(f).is_real()) return false;
    *out = ex_to<numeric>(f);
    return true;
}

// GiNaC's messages name its internals ("power::eval(): division by zero"); keep the part a user
// understands.
std::string library_error_text(const std::exception& e) {
    std::string w = e.what();
    if (w.find("division by zero") != std::string::npos) return "division by zero";
    std::size_t colon = w.find("): ");
    return colon == std::string::npos ? w : w.substr(colon + 3);
}

// a + b*c and a*b for numbers: machine-size integers in machine words while the result fits in
// one, as a loop's counters and sums mostly are; a large integer plus a machine-size b*c
// (2^127-1) by CLN's integer sum, without the dispatch of GiNaC's and CLN's general sum and
// product over every kind of number; others through those.
// Arithmetic on fractions takes gcds as long as a multiplication each, inside CLN, where no
// interrupt is taken: fractions whose parts together pass this many bits are refused as "object
// too large" (a second or so of CLN's time) rather than left running uninterruptibly.
constexpr double kLargestFractionBits = 8 * kernel_child_large_integer_bits;

void check_fraction_operands(std::initializer_list<const numeric*> operands) {
    double bits = 0;
    bool fraction = false;
    for (const numeric* n : operands) {
        if (!n->is_rational()) return;
        fraction = fraction || !n->is_integer();
        bits += double(n->numer().int_length()) + double(n->denom().int_length());
    }
    if (fraction && bits > kLargestFractionBits) throw KError("object too large");
}

ex add_product(const numeric& a, const numeric& b, const numeric& c) {
    std::int64_t x, y, z, yz, r;
    if (kernel_fixnum(b, &y) && kernel_fixnum(c, &z) && !__builtin_mul_overflow(y, z, &yz)) {
        if (kernel_fixnum(a, &x) && !__builtin_add_overflow(x, yz, &r)) return ex(long(r));
        if (a.is_integer())
            return ex(dynallocate<numeric>(cln::cl_N(
                cln::the<cln::cl_I>(kernel_detail::NumericValue::of(a)) + cln::cl_I(long(yz)))));
    }
    if (!a.is_integer() || !b.is_integer() || !c.is_integer()) check_fraction_operands({&a, &b, &c});
    return a.add(b.mul(c));
}

// acc + term*coefficient and acc * factor^exponent in machine words; false when the result (or a part of it) overflows
// or, for the power, when the exponent is negative or past 64 (those go through numbers).
bool word_add_product(std::int64_t acc, std::int64_t term, std::int64_t coefficient, std::int64_t* out) {
    std::int64_t product;
    return !__builtin_mul_overflow(term, coefficient, &product) && !__builtin_add_overflow(acc, product, out);
}

bool word_power(std::int64_t base, std::int64_t exponent, std::int64_t* out) {
    if (exponent < 0 || exponent > 64) return false;
    std::int64_t r = 1;
    for (std::int64_t k = 0; k < exponent; ++k)
        if (__builtin_mul_overflow(r, base, &r)) return false;
    *out = r;
    return true;
}

bool word_multiply_power(std::int64_t acc, std::int64_t factor, std::int64_t exponent, std::int64_t* out) {
    std::int64_t power;
    return word_power(factor, exponent, &power) && !__builtin_mul_overflow(acc, power, out);
}

ex multiply_numbers(const numeric& a, const numeric& b) {
    std::int64_t x, y, r;
    const bool wordA = kernel_fixnum(a, &x), wordB = kernel_fixnum(b, &y);
    if (wordA && wordB && !__builtin_mul_overflow(x, y, &r)) return ex(long(r));
    // A product starts from 1: 1*2^127 is the large number itself, not a multiplication by CLN.
    if (wordA && x == 1) return b;
    if (wordB && y == 1) return a;
    if (!a.is_integer() || !b.is_integer()) check_fraction_operands({&a, &b});
    return a.mul(b);
}

}  // namespace

void kernel_check_integer_bits(double bits) {
    constexpr double SMALL_BITS = 64.0 * 8 * 1024 * 1024;   // 64 MB: never worth a look
    if (!(bits > SMALL_BITS)) return;
    // The number, its operands and GMP's scratch space: about three times its size.
    double need = bits / 8 * 3;
    long long room = sys_free_memory_bytes();
    long long left = sys_address_space_left_bytes();
    if (left >= 0 && (room < 0 || left < room)) room = left;
    if (room >= 0 && need > double(room)) throw KError("object too large");
    if (bits > 1e12) throw KError("object too large");   // past any machine's memory
}

namespace {

// Bits of |n| for an exact rational (numerator and denominator together).
double rational_bits(const numeric& n) {
    numeric a = abs(n);
    return double(a.numer().int_length()) + double(a.denom().int_length());
}

// base^exponent for machine-size integers, |base| >= 2, exponent >= 0: CLN's integer power
// called directly (a power of two is a shift).  GiNaC's power and CLN's general expt reach it
// only after the tests and dispatch of every kind of number, about thirty pages of library
// code; after the kernel has been idle, the first touch of each page costs about half a
// microsecond, more than a power of a few hundred bits takes.  nullopt for results large enough
// for a child (measured as kernel_pow measures them) and for bases 0 and +-1.
std::optional<ex> integer_power(std::int64_t base, std::int64_t exponent) {
    const std::uint64_t m = base < 0 ? 0 - std::uint64_t(base) : std::uint64_t(base);
    if (m < 2 || exponent < 0) return std::nullopt;
    const long bits = 64 - __builtin_clzll(m);   // integer_length(|base|); the denominator has 1
    if (double(exponent) * double(bits + 1) > kernel_child_large_integer_bits) return std::nullopt;
    cln::cl_I r;
    if ((m & (m - 1)) == 0)
        r = cln::ash(cln::cl_I(base < 0 && exponent % 2 != 0 ? -1 : 1), (bits - 1) * exponent);
    else
        r = cln::expt_pos(cln::cl_I(long(base)), uintL(exponent));
    return ex(dynallocate<numeric>(cln::cl_N(r)));
}

// An operand of and, or, not: a relation between numbers becomes true or false, as the
// boolean operators test their operands; any other value, a relation with names in it
// included, stays as it is.
KValue decidedOperand(KValue v) {
    if (v.kind != KValue::Rel) return v;
    const KValue &l = v.items()[0], &r = v.items()[1];
    if (l.kind != KValue::Expr || r.kind != KValue::Expr) return v;
    ex d = (r.ex() - l.ex()).evalf();
    if (!is_a<numeric>(d)) return v;
    const numeric& n = ex_to<numeric>(d);
    if (v.rel == DAG_EQUATION || v.rel == DAG_INEQUAT)
        return kernel_bool(n.is_zero() == (v.rel == DAG_EQUATION));
    if (!n.is_real()) return v;
    return kernel_bool(v.rel == DAG_LESSTHAN ? n.is_positive() : !n.is_negative());
}

}  // namespace

namespace {

// n = outside^q * inside with the q-th powers of primes below 10^5 taken out of n > 0.
void take_out_powers(numeric n, long q, numeric* outside, numeric* inside) {
    *outside = 1;
    for (long p = 2; p < 100000; ++p) {
        const numeric pq = numeric(p).power(q);
        if (pq > n) break;
        while (irem(n, pq).is_zero()) {
            n = iquo(n, pq);
            *outside *= p;
        }
    }
    *inside = n;
}

// b^e for a positive rational b and a rational e = p/q that is not an integer, with the integer
// q-th roots taken out (8^(1/2) = 2*2^(1/2), 24^(1/3) = 2*3^(1/3)); false where that does not
// apply or finds nothing.
bool tidy_radical(const numeric& b, const numeric& e, ex* out) {
    if (!b.is_rational() || !b.is_positive() || !e.is_rational() || e.is_integer()) return false;
    const numeric q = e.denom();
    if (q > 12 || b.numer() > numeric("1000000000000000") || b.denom() > numeric("1000000000000000")) return false;
    numeric outN, inN, outD, inD;
    take_out_powers(b.numer(), q.to_long(), &outN, &inN);
    take_out_powers(b.denom(), q.to_long(), &outD, &inD);
    if (outN == 1 && outD == 1) return false;
    // As expressions: GiNaC's pow of two numerics computes a float.
    *out = pow(ex(outN / outD), ex(e.numer())) * pow(ex(inN / inD), ex(e));
    return true;
}

// Roots of positive integers with the same exponent in a product made one root
// (2^(1/2)*3^(1/2) = 6^(1/2)), its integer part taken out; e itself when there are none.
ex merge_radicals(const ex& e);

}  // namespace

GiNaC::ex kernel_pow(const GiNaC::ex& base, const GiNaC::ex& exponent) {
    // x^1 is x: a product's factors mostly come with exponent 1, and GiNaC would make and
    // evaluate a power object to find that out.  Numbers take the way below, which also drops
    // an exact zero imaginary part.
    std::int64_t one;
    if (!is_number(base) && is_number(exponent) && kernel_fixnum(ex_to<numeric>(exponent), &one) && one == 1)
        return base;
    if (is_number(base) && is_number(exponent)) {
        const numeric &b = ex_to<numeric>(base), &e = ex_to<numeric>(exponent);
        // A machine-size integer to a natural power (i^2 in a loop, 2^127) is computed in
        // machine words while it fits in one, and otherwise straight from the integer power
        // when it is not large enough for a child (integer_power).
        std::int64_t bv, ev;
        if (kernel_fixnum(b, &bv) && kernel_fixnum(e, &ev) && ev >= 0) {
            std::int64_t r = 1;
            bool fits = ev <= 64;
            for (std::int64_t k = 0; k < ev && fits; ++k) fits = !__builtin_mul_overflow(r, bv, &r);
            if (fits) return ex(long(r));
            if (std::optional<ex> p = integer_power(bv, ev)) return *p;
        }
        // A small integer to a small power cannot be too large; only others are measured.
        const bool small = e.is_integer() && b.is_integer() && e <= 1000 && e >= -1000 && b.int_length() <= 1000;
        if (!small && b.is_rational() && e.is_integer() && !e.is_zero() && abs(b) != 1 && !b.is_zero())
            kernel_check_integer_bits(std::fabs(e.to_double()) * rational_bits(b));
        // Exact powers are computed as numbers: an interrupt or an allocation failure inside
        // GiNaC's pow() would lose the power object it has just made.
        if (b.is_rational() && e.is_integer() && !(b.is_zero() && !e.is_positive())) {
            const double bits = std::fabs(e.to_double()) * rational_bits(b);
            const bool large = bits > kernel_child_large_integer_bits;
            // An integer to a negative power is the reciprocal of the positive power, which a
            // child computes when it is large (a reciprocal of an integer takes no gcd).
            if (b.is_integer() && e == -1) return ex(b.inverse());
            if (b.is_integer() && e.is_negative() && large) {
                const numeric m = -e;
                return ex(ex_to<numeric>(kernel_compute(true, ex(), [&] { return ex(b.power(m)); })).inverse());
            }
            // Other rational powers come back from a child only through a gcd as long as the
            // computation itself: past what the kernel's process computes within about a
            // second they are refused.
            if (!b.is_integer() && bits > kLargestFractionBits) throw KError("object too large");
            return kernel_compute(large && b.is_integer(), ex(), [&] { return ex(b.power(e)); });
        }
    }
    // GiNaC raises division by zero from inside the constructor of the power, where the half-made
    // object is lost; decide the case before constructing.
    if (base.is_zero() && is_number(exponent)) {
        const numeric& e = ex_to<numeric>(exponent);
        if (!e.is_real() || e.is_negative() || e.is_zero()) {
            if (e.is_zero()) return 1;
            throw KError("division by zero");
        }
    }
    // Floating powers likewise: GiNaC computes them while it evaluates the power object it has
    // made, and an interrupt there would lose that object.
    if (is_number(base) && is_number(exponent) && !base.is_zero()) {
        const numeric &b = ex_to<numeric>(base), &e = ex_to<numeric>(exponent);
        if (!b.is_crational() || !e.is_crational()) return b.power(e);
        ex tidy;
        if (tidy_radical(b, e, &tidy)) return tidy;
    }
    ex r = pow(base, exponent);
    // Exact powers of complex numbers can keep an exact zero imaginary part (I^4): drop it.
    if (is_number(r)) {
        const numeric& n = ex_to<numeric>(r);
        if (!n.is_real() && n.imag().is_zero() && n.imag().is_rational()) return n.real();
    }
    return r;
}

namespace {

ex merge_radicals(const ex& e) {
    // Read in place first (a product keeps its factors as base, exponent pairs): most products
    // hold no two such roots, and op() would build every factor anew.
    int candidates = 0;
    for (const expair& pair : kernel_detail::PairAccess::pairs(ex_to<expairseq>(e))) {
        if (!kernel_is_exactly<numeric>(pair.rest) || !kernel_is_exactly<numeric>(pair.coeff)) continue;
        const numeric& x = ex_to<numeric>(pair.coeff);
        if (!x.is_integer() && x.is_rational() && ex_to<numeric>(pair.rest).is_pos_integer()) ++candidates;
    }
    if (candidates < 2) return e;
    std::vector<std::pair<numeric, numeric>> roots;   // exponent, product of the bases
    ex rest = 1;
    bool merged = false;
    for (std::size_t i = 0, n = e.nops(); i < n; ++i) {
        const ex f = e.op(i);
        if (kernel_is_exactly<power>(f) && kernel_is_exactly<numeric>(f.op(0)) && kernel_is_exactly<numeric>(f.op(1))) {
            const numeric &b = ex_to<numeric>(f.op(0)), &x = ex_to<numeric>(f.op(1));
            if (b.is_pos_integer() && x.is_rational() && !x.is_integer()) {
                auto it = std::find_if(roots.begin(), roots.end(), [&](const auto& r) { return r.first == x; });
                if (it == roots.end()) {
                    roots.emplace_back(x, b);
                } else {
                    it->second *= b;
                    merged = true;
                }
                continue;
            }
        }
        rest *= f;
    }
    if (!merged) return e;
    for (const auto& [x, b] : roots) rest *= kernel_pow(b, x);
    return rest;
}

// The entry A[i, j] of a matrix (rows and columns from 1), or A[i] of a matrix of one row or
// one column; KError for another index.
std::pair<unsigned, unsigned> matrix_position(const matrix& m, const KSeq& idx) {
    std::int64_t at[2] = {1, 1};
    const bool vector = idx.size() == 1 && (m.rows() == 1 || m.cols() == 1);
    if ((idx.size() != 2 && !vector) || !kernel_word(idx[0], &at[0]) || (idx.size() == 2 && !kernel_word(idx[1], &at[1])))
        throw KError("invalid subscript selector");
    if (vector && m.rows() == 1) std::swap(at[0], at[1]);
    if (at[0] < 1 || at[0] > std::int64_t(m.rows()) || at[1] < 1 || at[1] > std::int64_t(m.cols()))
        throw KError("index out of bounds");
    return {unsigned(at[0] - 1), unsigned(at[1] - 1)};
}

// "1st", "2nd", "3rd", "4th", ..., "11th", "12th", "13th", "21st", ...
std::string ordinal(std::size_t n) {
    const char* suffix = "th";
    if (n % 100 < 11 || n % 100 > 13) {
        if (n % 10 == 1) suffix = "st";
        else if (n % 10 == 2) suffix = "nd";
        else if (n % 10 == 3) suffix = "rd";
    }
    return std::to_string(n) + suffix;
}

// Checks the arguments of a call of a procedure with typed parameters (n::integer) against the
// types, as type(arg, T) decides them; an argument of another type is the error that names the
// procedure, the parameter, the type and the argument.  Types are evaluated at the call, as
// type's second argument would be.  A type that type cannot read (a structured type such as
// list(integer), a name it does not know) is not checked: the argument is taken as it was
// before types were checked at all.
void checkArgumentTypes(KInterpreter& k, const KProcNames& names, const KSeq& args, const std::string& who) {
    static const KBuiltin* const typeOf = kernel_find_builtin("type");
    for (std::size_t i = 0; i < names.paramTypes.size() && i < args.size(); ++i) {
        if (!names.paramTypes[i]) continue;
        KValue type = k.eval(*names.paramTypes[i]);
        KValue answer;
        try {
            answer = (*typeOf)(k, {args[i], type});
        } catch (const KError&) {
            continue;
        }
        if (answer.kind == KValue::Expr && answer.ex().is_equal(kernel_symbol("true"))) continue;
        throw KError("invalid input: " + who + " expects its " + ordinal(i + 1) + " argument, " + names.params[i] +
                         ", to be of type " + kernel_value_text(type) + ", but received " + kernel_value_text(args[i]),
                     true);
    }
}

}  // namespace

KInterpreter::KInterpreter() { kernel_set_digits(digits_); }

void KInterpreter::setDigits(long d) {
    if (d < 1 || d > 100000) throw KError("Digits must be a positive integer below 100000");
    digits_ = d;
    kernel_set_digits(d);
}

std::string KInterpreter::currentProcedure() const {
    return frames_.empty() ? std::string() : *frames_.back().name;
}

void KInterpreter::step() {
    checkStack();
    pollNow();
}

void KInterpreter::stackExhausted() { throw KError("too many levels of recursion"); }

void KInterpreter::pollNow() {
    if (interruptPending_) {
        interruptPending_ = false;
        throw KInterrupt{};
    }
    if (memoryPassed_) {
        nodesUntilPoll_ = 0;   // every step from now on throws again
        throw KOutOfMemory{};
    }
    auto now = std::chrono::steady_clock::now();
    if (now - lastPoll_ >= POLL_INTERVAL) {
        lastPoll_ = now;
        if (sink_ && sink_->poll() != 0) throw KInterrupt{};
        kernel_memory_need(0);
        if (kernel_status_due(now)) sendStatus();
    }
}

void KInterpreter::sendStatus() {
    if (statementSink_ == nullptr) return;
    try {
        statementSink_->replyBuilt("STATUS", kernel_status_arguments);
    } catch (const KError&) {
        // The figures are not the statement's business: one that cannot be sent is dropped.
    }
}

namespace {

KInterpreter* runningInterpreter = nullptr;
std::thread::id runningThread;
bool pollingFromLibrary = false;
bool pollEveryAllocation = false;

}  // namespace

// A poll from inside GiNaC, CLN or GMP only notes the interrupt: none of them is exception-safe
// (an exception unwinding through them leaves reference counts, cached numbers and half-made
// objects behind), so the interrupt is raised by the interpreter's next step, outside them.
void KInterpreter::pollFromLibrary() noexcept {
    if (interruptPending_ || sink_ == nullptr) return;
    auto now = std::chrono::steady_clock::now();
    if (!pollEveryAllocation && now - lastPoll_ < POLL_INTERVAL) return;
    lastPoll_ = now;
    if (kernel_memory_exceeded()) memoryPassed_ = true;
    try {
        interruptPending_ = sink_->poll() != 0;
    } catch (...) {
    }
    if (interruptPending_ || memoryPassed_) nodesUntilPoll_ = 0;   // the next tick polls
}

void kernel_poll_at_every_library_allocation(bool on) { pollEveryAllocation = on; }

void kernel_poll_from_library() noexcept {
    if (runningInterpreter == nullptr || pollingFromLibrary || std::this_thread::get_id() != runningThread)
        return;
    pollingFromLibrary = true;
    runningInterpreter->pollFromLibrary();
    pollingFromLibrary = false;
}

bool kernel_library_block_refused(std::size_t bytes) noexcept {
    if (runningInterpreter == nullptr || std::this_thread::get_id() != runningThread) return false;
    if (runningInterpreter->memoryLimitPassed()) return true;
    return bytes >= KERNEL_LARGE_BLOCK && kernel_memory_exceeded(bytes);
}

void kernel_step_running() {
    if (runningInterpreter != nullptr && std::this_thread::get_id() == runningThread) runningInterpreter->step();
}

KLibraryPollPause::KLibraryPollPause() : saved_(pollingFromLibrary) { pollingFromLibrary = true; }
KLibraryPollPause::~KLibraryPollPause() { pollingFromLibrary = saved_; }

namespace {

// The stack a call over words leaves below its check for the checks of tick() (which name no
// procedure): the calls of one body use far less.
constexpr std::size_t kWordStackMargin = 64 * 1024;

}  // namespace

void KInterpreter::run(const KNode& statement, bool showResults, KReplySink& sink) {
    struct Running {
        explicit Running(KInterpreter* k) {
            runningInterpreter = k;
            runningThread = std::this_thread::get_id();
        }
        ~Running() { runningInterpreter = nullptr; }
    } running(this);
    char base = 0;
    stackBase_ = &base;
    // As deep as the running thread's stack allows (8 MB for a main thread by default).  The
    // stack's lowest address is found once for each thread: for a main thread glibc reads
    // /proc/self/maps to find it, a system call and a few thousand instructions that a short
    // statement felt.
    thread_local bool stackKnown = false;
    thread_local const char* stackBottom = nullptr;   // null: the room cannot be read
    if (!stackKnown) {
        const long long found = sys_stack_room_bytes(&base);
        stackBottom = found < 0 ? nullptr : &base - found;
        stackKnown = true;
    }
    const long long room = stackBottom != nullptr && &base > stackBottom ? &base - stackBottom : -1;
    stackBudget_ = room < 0 ? FALLBACK_STACK_BYTES
                 : std::size_t(room) > 2 * STACK_RESERVE ? std::size_t(room) - STACK_RESERVE
                                                         : std::size_t(room) / 2;
    const std::uintptr_t top = reinterpret_cast<std::uintptr_t>(stackBase_) + kWordStackMargin;
    wordFrames_.startStatement(top > stackBudget_ ? top - stackBudget_ : 0);
    sink_ = &sink;
    statementSink_ = &sink;
    showResults_ = showResults;
    frames_.clear();
    lastPoll_ = std::chrono::steady_clock::now();
    nodesUntilPoll_ = NODES_PER_POLL;
    interruptPending_ = false;
    memoryPassed_ = false;
    long savedDigits = digits_;
    struct EndOfStatement {
        KInterpreter* k;
        ~EndOfStatement() {
            k->pendingProcs_.clear();
            k->runningProcs_.clear();
            k->statementSink_ = nullptr;
        }
    } end{this};
    try {
        exec(statement, true);
    } catch (const BreakLoop&) {
        throw KError("break or next outside a loop");
    } catch (const NextLoop&) {
        throw KError("break or next outside a loop");
    } catch (const Return&) {
        throw KError("RETURN outside a procedure");
    } catch (...) {
        frames_.clear();
        kernel_set_digits(digits_ > 0 ? digits_ : savedDigits);
        throw;
    }
}

// ---- statements -------------------------------------------------------------------------------

void KInterpreter::show(const KValue& v) {
    if (!showResults_ || v.isNull()) return;
    sink_->reply("RESULT", v.kind == KValue::Seq ? v.items() : KSeq{v});
}

bool KInterpreter::peekWord(const KNode& n, std::int64_t* k) {
    switch (n.type) {
    case DAG_INTPOS:
    case DAG_INTNEG:
        if (!n.isWord) return false;
        *k = n.word;
        break;
    case DAG_PARAM: {
        if (frames_.empty() || n.index < 1) return false;
        const Frame& f = frames_.back();
        const std::size_t i = std::size_t(n.index - 1);
        if (i >= f.args.size() || !kernel_word(f.args[i], k)) return false;
        break;
    }
    case DAG_LOCAL: {
        if (frames_.empty() || n.index < 1) return false;
        const Frame& f = frames_.back();
        const std::size_t i = std::size_t(n.index - 1);
        if (i >= f.locals.size() || !f.localSet[i] || !kernel_word(f.locals[i], k)) return false;
        break;
    }
    case DAG_NAME: {
        // A parameter or local of the running procedure, or a global, holding an integer;
        // special names take the general way.
        const unsigned id = nameOf(n);
        if (!frames_.empty()) {
            const Frame& f = frames_.back();
            const auto& params = f.proc->names->paramIds;
            for (std::size_t i = 0; i < params.size(); ++i)
                if (params[i] == id) {
                    if (i >= f.args.size() || !kernel_word(f.args[i], k)) return false;
                    tick();
                    return true;
                }
            const auto& locals = f.proc->names->localIds;
            for (std::size_t i = 0; i < locals.size(); ++i)
                if (locals[i] == id) {
                    if (!f.localSet[i] || !kernel_word(f.locals[i], k)) return false;
                    tick();
                    return true;
                }
            // A name the procedure took from the call that made it comes before a global of
            // that name (a closure's number is read in place, like a parameter).
            if (const KClosure* c = f.proc->closure.get()) {
                for (const auto& [taken, v] : c->names)
                    if (taken == id) {
                        if (!kernel_word(v, k)) return false;
                        tick();
                        return true;
                    }
                if (std::find(c->self.begin(), c->self.end(), id) != c->self.end()) return false;
            }
        }
        if (kernel_name(id).special() != KSpecial::None) return false;
        const Global* g = findGlobal(id);
        if (g == nullptr || !kernel_word(g->value, k)) return false;
        break;
    }
    default: return false;
    }
    tick();
    return true;
}

bool KInterpreter::peekWordArguments(const KNode& seq, std::int64_t* words, std::size_t* count) {
    if (seq.type != DAG_EXPSEQ) {
        *count = 1;
        return peekWord(seq, words);
    }
    if (seq.kids.size() > MAX_WORD_ARGS) return false;
    for (std::size_t i = 0; i < seq.kids.size(); ++i)
        if (!peekWord(*seq.kids[i], &words[i])) return false;
    *count = seq.kids.size();
    return true;
}

KValue KInterpreter::eval(const KNode& n) { return evalHere(n); }

KValue KInterpreter::evalHere(const KNode& n) {
    tick();
    switch (n.type) {
    case DAG_INTPOS:
    case DAG_INTNEG:
        if (n.isWord) return KValue::integer(n.word, n.number);
        break;
    case DAG_NAME: {
        const unsigned id = nameOf(n);
        const KSpecial special = kernel_name(id).special();
        if (special == KSpecial::Stop) throw KStopRequest{};
        if (frames_.empty() && special == KSpecial::None) {
            // Outside procedures an ordinary name is its global: a machine integer there (an
            // index, a running sum) is read in place, as lookupGlobal would give it.
            std::int64_t word;
            if (const Global* g = findGlobal(id); g != nullptr && g->value.word(&word)) return KValue::integer(word);
        }
        return lookup(id);
    }
    case DAG_SUM:
    case DAG_PROD: return arith(n);
    case DAG_FUNCTION: return call(n);
    case DAG_POWER: {
        std::int64_t b, r;
        const KNode& en = *n.kids[1];
        if (en.isWord && peekWord(*n.kids[0], &b)) {
            tick();
            if (word_power(b, en.word, &r)) return KValue::integer(r);
            return KValue(kernel_pow(ex(long(b)), en.number));
        }
        break;
    }
    default: break;
    }
    return evalOther(n);
}

KValue KInterpreter::exec(const KNode& statement, bool top) {
    // A sequence's last statement and an if's chosen branch are taken in this loop rather than
    // by calling exec again: a procedure whose body is an if around expressions then costs one
    // level of the machine's stack per call, not five.
    const KNode* n = &statement;
    for (;;) {
        tick();
        switch (n->type) {
        case DAG_STATSEQ: {
            const auto& kids = n->kids;
            if (kids.empty()) return KValue::seq();
            for (std::size_t i = 0; i + 1 < kids.size(); ++i) exec(*kids[i], top);
            n = kids.back().get();
            continue;
        }
        case DAG_IF: {
            const auto& kids = n->kids;
            std::size_t i = 0;
            while (i + 1 < kids.size() && !condition(*kids[i])) i += 2;
            if (i + 1 < kids.size()) n = kids[i + 1].get();   // the branch of the condition that held
            else if (i < kids.size()) n = kids[i].get();      // else
            else return KValue::seq();
            continue;
        }
        case DAG_ASSIGN: return assign(*n, top);
        case DAG_FOR: return execFor(*n, top);
        case DAG_STOP:
        case DAG_READ:
        case DAG_SAVE: execControl(*n); break;
        case DAG_NAME:
            if (kernel_name(nameOf(*n)).special() != KSpecial::None) execControl(*n);
            break;
        default: break;
        }
        if (top) return execShown(*n);
        return evalHere(*n);
    }
}

void KInterpreter::execControl(const KNode& n) {
    switch (n.type) {
    case DAG_STOP: throw KStopRequest{};
    case DAG_READ:
    case DAG_SAVE: throw KError("read and save are not available in this kernel");
    case DAG_NAME:
        switch (kernel_name(nameOf(n)).special()) {
        case KSpecial::Break: throw BreakLoop{};
        case KSpecial::Next: throw NextLoop{};
        case KSpecial::Stop: throw KStopRequest{};
        default: break;
        }
        break;
    default: break;
    }
}

KValue KInterpreter::execShown(const KNode& n) {
    KValue v = eval(n);
    if (!v.isNull()) {
        ditto_[2] = ditto_[1];
        ditto_[1] = ditto_[0];
        ditto_[0] = v;
    }
    show(v);
    return v;
}

KValue KInterpreter::execFor(const KNode& n, bool top) {
    const KNodePtr& var = n.kids[0];
    unsigned varName = 0;
    if (var) {
        if (var->type != DAG_NAME) throw KError("loop variable must be a name");
        varName = nameOf(*var);
    }
    KValue last = KValue::seq();
    // Whether `last` holds NULL as made here: an iteration whose statement comes to NULL then
    // stores nothing (a loop of 100,000 steps over words would make and drop as many values).
    bool lastNull = true;
    auto body = [&](const KNode& b) {
        lastNull = false;
        try {
            last = exec(b, top);
        } catch (const NextLoop&) {
        }
    };
    auto nothing = [&] {
        if (lastNull) return;
        last = KValue::seq();
        lastNull = true;
    };
    try {
        if (n.kids.size() == 4) {   // for v in e while c do body od
            KValue over = eval(*n.kids[1]);
            KSeq items;
            if (over.kind == KValue::List || over.kind == KValue::Set || over.kind == KValue::Seq) {
                items = over.items();
            } else if (over.kind == KValue::Expr && (is_a<add>(over.ex()) || is_a<mul>(over.ex()))) {
                for (std::size_t i = 0; i < over.ex().nops(); ++i) items.push_back(over.ex().op(i));
            } else {
                items.push_back(over);
            }
            for (const auto& item : items) {
                tick();
                if (var) setName(varName, KValue(item));
                if (n.kids[2] && !condition(*n.kids[2])) break;
                body(*n.kids[3]);
            }
            return last;
        }
        // for v from a by b to c while w do body od; every part optional
        numeric from = 1, by = 1, to = 0;
        bool hasTo = false;
        auto number = [&](const KNodePtr& k, numeric* out, const char* what) {
            KValue v = eval(*k);
            if (v.kind != KValue::Expr || !is_number(v.ex()) || !ex_to<numeric>(v.ex()).is_real())
                throw KError(std::string("for loop ") + what + " must be a number");
            *out = ex_to<numeric>(v.ex());
        };
        if (n.kids[1]) number(n.kids[1], &from, "start");
        if (n.kids[2]) number(n.kids[2], &by, "step");
        if (n.kids[3]) { number(n.kids[3], &to, "end"); hasTo = true; }
        numeric i = from;
        bool counting = true;
        std::int64_t k, step, end = 0;
        if (kernel_fixnum(from, &k) && kernel_fixnum(by, &step) && (!hasTo || kernel_fixnum(to, &end))) {
            // Machine-size bounds: the counter is a machine word while it fits in one (a bound
            // past the range stops it first), then the loop below takes over from its value.
            // Outside procedures an ordinary name takes it in its slot, as setName would; a
            // while part that is the name true (none written) always holds.
            const bool globalCounter = var && frames_.empty() && ordinaryGlobal(kernel_name(varName));
            const KNode* whilePart = n.kids[4].get();
            const bool always = whilePart && whilePart->type == DAG_NAME && nameOf(*whilePart) == trueName();
            // A body of one assignment of an expression over integers to a name (s := s + f(i))
            // runs as assign() runs it over machine words, without its statement and the look-up
            // of its compiled expression every time; an iteration whose words give out takes
            // the ordinary way.
            const KNode* assignment = n.kids[5].get();
            if (assignment->type == DAG_STATSEQ && assignment->kids.size() == 1) assignment = assignment->kids[0].get();
            const KWordCode* wordBody = nullptr;
            unsigned target = 0;
            bool globalTarget = false;
            // A body of one s := cat(s, ...) that is no expression over words goes to
            // appendInPlace as assign() would hand it, without its statement; the nodes the
            // statement would have run through are counted (statementTicks).
            const KNode* appendBody = nullptr;
            const int statementTicks = n.kids[5]->type == DAG_STATSEQ ? 2 : 1;
            if (assignment->type == DAG_ASSIGN && assignment->kids[0]->type == DAG_NAME && frames_.empty() &&
                !(top && showResults_)) {
                wordBody = wordExpression(*assignment->kids[1]);
                target = nameOf(*assignment->kids[0]);
                globalTarget = ordinaryGlobal(kernel_name(target));
                if (wordBody == nullptr) appendBody = assignment;
            }
            // After an iteration over words, the counter's and the target's global slots hold
            // machine words that nothing but this loop writes until the next one (an
            // expression over words assigns nothing, and there is no while part to run): the
            // next iteration rewrites their words where they are, without finding the slots and
            // testing their values again.  An iteration any other way forgets the slots (it may
            // assign the names anything, or add globals and so move every slot).
            const bool keepSlots = globalCounter && globalTarget && (always || !whilePart);
            KValue* counterWord = nullptr;
            KValue* targetWord = nullptr;
            for (;;) {
                tick();
                if (hasTo && (step > 0 ? k > end : step < 0 && k < end)) { counting = false; break; }
                if (counterWord != nullptr) {
                    counterWord->rewriteWord(k);
                    ++assignments_;
                } else if (globalCounter) {
                    setGlobalWord(varName, k);
                } else if (var) {
                    setName(varName, KValue::integer(k));
                }
                if (always) countNode();   // the stack was checked at this iteration's tick()
                else if (whilePart && !condition(*whilePart)) { counting = false; break; }
                std::int64_t r;
                if (wordBody != nullptr && wordExec(wordBody->data(), KWordScope(), nullptr, 0, &r)) {
                    countNode();   // the assignment's, as assign() counts one over words
                    if (targetWord != nullptr) {
                        targetWord->rewriteWord(r);
                        ++assignments_;
                    } else {
                        if (globalTarget) setGlobalWord(target, r);
                        else setName(target, KValue::integer(r));
                        if (keepSlots) {
                            counterWord = &globalSlot(varName).value;
                            targetWord = &globalSlot(target).value;
                        }
                    }
                    nothing();
                } else if (appendBody != nullptr) {
                    counterWord = targetWord = nullptr;
                    try {
                        if (appendInPlace(*appendBody->kids[0], *appendBody->kids[1], statementTicks)) nothing();
                        else body(*n.kids[5]);
                    } catch (const NextLoop&) {   // from a procedure an argument called, as body() takes it
                    }
                } else {
                    counterWord = targetWord = nullptr;
                    body(*n.kids[5]);
                }
                std::int64_t next;
                if (__builtin_add_overflow(k, step, &next)) break;
                k = next;
            }
            i = numeric(long(k));
            if (counting) i += by;
        }
        for (; counting;) {
            tick();
            if (hasTo && (by.is_positive() ? i > to : by.is_negative() ? i < to : false)) break;
            if (var) setName(varName, KValue(i));
            if (n.kids[4] && !condition(*n.kids[4])) break;
            body(*n.kids[5]);
            i += by;
        }
        // As in the language: after a counted loop the variable holds the first value past it.
        if (var && hasTo) setName(varName, KValue(i));
    } catch (const BreakLoop&) {
    }
    return last;
}

KValue KInterpreter::assign(const KNode& n, bool top) {
    const KNode& target = *n.kids[0];
    const bool shown = top && showResults_;   // the value is shown after it is stored
    // A statement's assignment of an expression over integers to a name (a loop's running sum)
    // is tried over machine words: the expression has no effect, so when the attempt is
    // abandoned it is evaluated again the ordinary way.
    std::int64_t r;
    const KWordCode* code = nullptr;
    if (!shown && target.type == DAG_NAME && frames_.empty() && (code = wordExpression(*n.kids[1])) != nullptr &&
        wordExec(code->data(), KWordScope(), nullptr, 0, &r)) {
        tick();
        const unsigned id = nameOf(target);
        if (ordinaryGlobal(kernel_name(id))) setGlobalWord(id, r);
        else setName(id, KValue::integer(r));
        return KValue::seq();
    }
    if (!shown && target.type == DAG_NAME && appendInPlace(target, *n.kids[1])) return KValue::seq();
    KValue value = eval(*n.kids[1]);
    if (n.kids[1]->type == DAG_PROC) bindSelf(target, *n.kids[1], value);
    if (target.type == DAG_EXPSEQ) {
        KSeq values = value.kind == KValue::Seq ? value.items() : KSeq{value};
        if (values.size() != target.kids.size())
            throw KError("cannot split rhs for multiple assignment");
        for (std::size_t i = 0; i < values.size(); ++i) assignTo(*target.kids[i], std::move(values[i]));
    } else {
        if (shown) assignTo(target, KValue(value));
        else assignTo(target, std::move(value));
    }
    if (shown) {
        KValue left;
        if (target.type == DAG_NAME) left = KValue(kernel_name(nameOf(target)).symbol());
        else if (target.type == DAG_TABLEREF && target.kids[0]->type == DAG_NAME)
            left = KValue(kernel_indexed_symbol(target.kids[0]->text, evalArgs(*target.kids[1]).items()));
        else left = KValue(kernel_symbol("%"));
        // NOLINTNEXTLINE(bugprone-use-after-move): value is moved above only when not shown
        if (!(target.type == DAG_EXPSEQ)) sink_->reply("RESULT", {KValue::relation(DAG_ASSIGN, left, value)});
    }
    return KValue::seq();
}

unsigned KInterpreter::nameOf(const KNode& n) { return node_name_id(n); }

const KBuiltin* KInterpreter::builtinCalled(unsigned id, const KNameInfo& info) const {
    if (info.special() != KSpecial::None || isFrameName(id) || findGlobal(id) != nullptr || info.lazyBuiltin() != nullptr)
        return nullptr;
    return info.builtin();
}

bool KInterpreter::appendInPlace(const KNode& target, const KNode& rhs, int statementTicks) {
    // The built-in cat, called with the name assigned to as its first argument.
    static const unsigned catId = kernel_name_id("cat");
    if (rhs.type != DAG_FUNCTION || rhs.kids[0]->type != DAG_NAME || nameOf(*rhs.kids[0]) != catId) return false;
    const KNode& argNode = *rhs.kids[1];
    const unsigned id = nameOf(target);
    if (argNode.type != DAG_EXPSEQ || argNode.kids.size() < 2 || argNode.kids[0]->type != DAG_NAME ||
        nameOf(*argNode.kids[0]) != id)
        return false;
    const KNameInfo& cat = kernel_name(catId);
    const KBuiltin* catBuiltin = builtinCalled(catId, cat);
    if (catBuiltin == nullptr) return false;
    // The slot holding the name's value, when that value is a string: a local of the running
    // procedure, or a global the procedure does not hide (as setName and lookup find it).
    const auto textSlot = [this, id]() -> KValue* {
        if (!frames_.empty()) {
            Frame& f = frames_.back();
            const auto& locals = f.proc->names->localIds;
            for (std::size_t i = 0; i < locals.size(); ++i)
                if (locals[i] == id) return f.localSet[i] && f.locals[i].kind == KValue::Str ? &f.locals[i] : nullptr;
            if (kernel_proc_has_name(*f.proc, id)) return nullptr;   // a parameter, a name taken
        }
        if (!ordinaryGlobal(kernel_name(id)) || findGlobal(id) == nullptr) return nullptr;
        KValue& v = globals_[id - 1].value;
        return v.kind == KValue::Str ? &v : nullptr;
    };
    KValue* slot = textSlot();
    if (slot == nullptr) return false;
    tick(statementTicks + 2);   // the statement's nodes, then the call and its first argument, as eval counts them
    // cat(s, sprintf(...)) whose text formatWordsHere makes: nothing is evaluated, so s still
    // holds its text where the slot is.
    if (argNode.kids.size() == 2) {
        std::string piece;
        if (formatWordsHere(*argNode.kids[1], &piece)) {
            slot->appendTextHere(piece);
            ++assignments_;
            return true;
        }
    }
    // The name's value, held until the others are evaluated: they may assign the name anew, and
    // the value held tells whether the name still holds that very text (sameText).
    KValue first = *slot;
    // The commonest form, cat(s, t) with t a string: t is evaluated and appended without an
    // argument list.  When t is a call of sprintf, its text is appended without being made a
    // value (a block of its own, dropped once appended).
    KValue second;
    std::string formatted;
    if (argNode.kids.size() == 2 && formatHere(*argNode.kids[1], &formatted)) {
        KValue* now = textSlot();
        if (now != nullptr && now->sameText(first)) {
            now->appendTextHere(formatted);
            ++assignments_;
            return true;
        }
        second = KValue::str(std::move(formatted));
    } else {
        second = evalHere(*argNode.kids[1]);
    }
    if (argNode.kids.size() == 2 && second.kind == KValue::Str) {
        KValue* now = textSlot();
        if (now != nullptr && now->sameText(first)) {
            now->appendTextHere(second.text());
            ++assignments_;
            return true;
        }
    }
    // The arguments as call() gives them to cat: the name's value first, then the others.
    ArgumentList args(*this);
    args.list.push_back(std::move(first));
    for (std::size_t i = 1; i < argNode.kids.size(); ++i) {
        KValue v = i == 1 ? std::move(second) : evalHere(*argNode.kids[i]);
        if (v.kind != KValue::Seq) args.list.push_back(std::move(v));
        else args.list.insert(args.list.end(), std::make_move_iterator(v.items().begin()), std::make_move_iterator(v.items().end()));
    }
    // Strings appended to the value the name still holds (the other arguments may have assigned
    // it anew): in place, as cat would append them, and nothing to store.
    KValue* now = textSlot();
    bool strings = now != nullptr && now->sameText(args.list[0]);
    for (std::size_t i = 1; strings && i < args.list.size(); ++i) strings = args.list[i].kind == KValue::Str;
    if (strings) {
        if (args.list.size() == 2) {
            now->appendTextHere(args.list[1].text());
        } else {
            std::string tail;
            for (std::size_t i = 1; i < args.list.size(); ++i) tail += args.list[i].text();
            now->appendTextHere(tail);
        }
        ++assignments_;
        return true;
    }
    KValue value = callBuiltinWith(*catBuiltin, cat.text(), args.list);
    assignTo(target, std::move(value));
    return true;
}

bool KInterpreter::formatHere(const KNode& n, std::string* text) {
    // Only where call() would run the built-in itself (not a way over machine words first).
    static const unsigned sprintfId = kernel_name_id("sprintf");
    if (n.type != DAG_FUNCTION || n.kids[0]->type != DAG_NAME || nameOf(*n.kids[0]) != sprintfId) return false;
    const KNameInfo& info = kernel_name(sprintfId);
    if (builtinCalled(sprintfId, info) == nullptr || info.wordBuiltin() != nullptr) return false;
    tick();   // the call, as evalHere counts it
    const KNode& argNode = *n.kids[1];
    const KNode* format = argNode.type != DAG_EXPSEQ ? &argNode : argNode.kids.empty() ? nullptr : argNode.kids[0].get();
    ArgumentList args(*this);
    // The text as the value sprintf gives would check its length.
    const auto made = [](std::string t) {
        KValue::checkedLength(t.size());
        return t;
    };
    if (format != nullptr && format->type == DAG_STRING) {
        // A literal format (the common case) is read in its node, not copied into the list.
        tick();   // the literal, as evalHere counts it
        evalArgsInto(argNode, args.list, 1);
        const std::string_view f = format->literal ? format->literal->text() : std::string_view(format->text);
        *text = asBuiltin(info.text(), [&] { return made(kernel_format(*this, f, args.list, 0)); });
    } else {
        evalArgsInto(argNode, args.list);
        *text = asBuiltin(info.text(), [&] { return made(kernel_sprintf(*this, args.list)); });
    }
    return true;
}

bool KInterpreter::formatWordsHere(const KNode& n, std::string* text) {
    static const unsigned sprintfId = kernel_name_id("sprintf");
    if (n.type != DAG_FUNCTION || n.kids[0]->type != DAG_NAME || nameOf(*n.kids[0]) != sprintfId) return false;
    const KNode& argNode = *n.kids[1];
    if (argNode.type != DAG_EXPSEQ || argNode.kids.size() < 2 || argNode.kids.size() > 1 + MAX_WORD_ARGS ||
        argNode.kids[0]->type != DAG_STRING)
        return false;
    const KNameInfo& info = kernel_name(sprintfId);
    if (builtinCalled(sprintfId, info) == nullptr || info.wordBuiltin() != nullptr) return false;
    const KNode& format = *argNode.kids[0];
    const std::string_view f = format.literal ? format.literal->text() : std::string_view(format.text);
    // Plain characters, %d and %% only: escapes, flags, widths and other conversions take
    // kernel_format's way, and so does a count of conversions other than the arguments'.
    std::size_t conversions = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] == '\\') return false;
        if (f[i] != '%') continue;
        if (++i == f.size() || (f[i] != 'd' && f[i] != '%')) return false;
        conversions += f[i] == 'd';
    }
    const std::size_t count = argNode.kids.size() - 1;
    if (conversions != count) return false;
    // Each argument read where it is, counted as evalHere counts it (peekWord).
    std::int64_t words[MAX_WORD_ARGS];
    for (std::size_t i = 0; i < count; ++i)
        if (!peekWord(*argNode.kids[i + 1], &words[i])) return false;
    tick(2);   // the call and the literal, as formatHere counts them
    // As kernel_format writes them: the digits of %d as %lld writes them, %% as one %.
    text->clear();
    std::size_t next = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%') {
            text->push_back(f[i]);
        } else if (f[++i] == '%') {
            text->push_back('%');
        } else {
            char digits[24];
            const auto r = std::to_chars(digits, digits + sizeof digits, words[next++]);
            text->append(digits, std::size_t(r.ptr - digits));
        }
    }
    return true;
}

bool KInterpreter::ordinaryGlobal(const KNameInfo& info) { return info.special() == KSpecial::None && !info.isProtected(); }

unsigned KInterpreter::trueName() {
    static const unsigned id = kernel_name_id("true");
    return id;
}

KInterpreter::Global& KInterpreter::growGlobals(unsigned id) {
    globals_.resize(id);
    return globals_[id - 1];
}

void KInterpreter::clearGlobal(unsigned id) {
    if (id > globals_.size() || !globals_[id - 1].set) return;
    keepRunningProc(globals_[id - 1]);
    globals_[id - 1] = Global{};
    --globalsSet_;
}

void KInterpreter::setName(unsigned id, KValue&& value) {
    if (!frames_.empty()) {
        Frame& f = frames_.back();
        const auto& locals = f.proc->names->localIds;
        for (std::size_t i = 0; i < locals.size(); ++i) {
            if (locals[i] == id) {
                f.locals[i] = std::move(value);
                f.localSet[i] = true;
                return;
            }
        }
        for (unsigned p : f.proc->names->paramIds)
            if (p == id) throw KError("illegal use of a formal parameter");
        if (KClosure* c = f.proc->closure.get())
            for (auto& [taken, v] : c->names)
                if (taken == id) {
                    v = std::move(value);
                    return;
                }
    }
    const KNameInfo& info = kernel_name(id);
    std::int64_t word;
    if (ordinaryGlobal(info)) {
        if (value.word(&word)) {
            setGlobalWord(id, word);
            return;
        }
        if (value.kind != KValue::Expr && value.kind != KValue::Proc) {
            // Neither an expression (which may be the name itself, or hold it) nor a procedure
            // (which takes the name it is first assigned to): stored as it is (a string built in
            // a loop, a list).
            Global& g = globalSlot(id);
            keepRunningProc(g);
            if (!g.set) ++globalsSet_;
            g.set = true;
            g.value = std::move(value);
            ++assignments_;
            return;
        }
    }
    const std::string& name = info.text();
    if (info.special() == KSpecial::Digits) {
        numeric d;
        if (value.kind != KValue::Expr || !is_number(value.ex()) ||
            !ex_to<numeric>(value.ex()).is_pos_integer())
            throw KError("Digits must be a positive integer");
        setDigits(ex_to<numeric>(value.ex()).to_long());
    } else if (info.isProtected()) {
        throw KError("attempting to assign to `" + name + "` which is protected");
    }
    if (value.kind == KValue::Proc && value.proc()->name.empty()) {
        auto named = std::make_shared<KProc>(*value.proc());
        named->name = name;
        value.setProc(named);
    }
    // x := x clears the value (the name evaluates to itself again).  A number holds no name,
    // so it needs neither test.
    const bool number = value.word(&word) || (value.kind == KValue::Expr && is_number(value.ex()));
    std::optional<KValue> libname;
    if (info.special() == KSpecial::Libname) libname = value;
    if (!number && value.kind == KValue::Expr && kernel_is_name(value.ex()) &&
        ex_to<symbol>(value.ex()).get_name() == name) {
        clearGlobal(id);
    } else {
        if (!number && value.kind == KValue::Expr && value.ex().has(info.symbol()))
            throw KError("recursive assignment");
        Global& g = globalSlot(id);
        if (!g.set) ++globalsSet_;
        g.set = true;
        keepRunningProc(g);
        g.value = std::move(value);
    }
    ++assignments_;
    // The help system follows the library folders.
    if (info.special() == KSpecial::Libname && sink_)
        sink_->reply("HELP", kernel_help_setpath(*libname));
}

void KInterpreter::assignTo(const KNode& target, KValue&& value) {
    if (target.type == DAG_NAME) {
        setName(nameOf(target), std::move(value));
        return;
    }
    if (target.type == DAG_LOCAL && !frames_.empty()) {
        Frame& f = frames_.back();
        std::size_t i = std::size_t(target.index - 1);
        if (target.index < 1 || i >= f.locals.size()) throw KError("invalid local variable");
        f.locals[i] = std::move(value);
        f.localSet[i] = true;
        return;
    }
    if (target.type == DAG_TABLEREF && target.kids[0]->type == DAG_NAME) {
        const unsigned name = nameOf(*target.kids[0]);
        KSeq idx = evalArgs(*target.kids[1]).items();
        KValue current = lookup(name);
        if (current.kind == KValue::List && idx.size() == 1 && idx[0].kind == KValue::Expr &&
            is_number(idx[0].ex()) && ex_to<numeric>(idx[0].ex()).is_integer()) {
            long k = ex_to<numeric>(idx[0].ex()).to_long();
            if (k < 1 || std::size_t(k) > current.items().size())
                throw KError("out of bound assignment to a list");
            current.items()[std::size_t(k - 1)] = std::move(value);
            setName(name, std::move(current));
            return;
        }
        if (current.kind == KValue::Expr && is_a<matrix>(current.ex())) {
            // A[i, j] := v: the matrix with that entry changed.
            matrix m = ex_to<matrix>(current.ex());
            const auto [i, j] = matrix_position(m, idx);
            if (value.kind != KValue::Expr || is_a<matrix>(value.ex()) || value.ex().info(info_flags::relation))
                throw KError("matrix entries must be algebraic, got " + kernel_value_text(value));
            m(i, j) = value.ex();
            setName(name, KValue(ex(m)));
            return;
        }
        if (current.kind != KValue::Table) {
            current = KValue();
            current.kind = KValue::Table;
            current.setTable(std::make_shared<KValue::TableMap>());
            setName(name, KValue(current));
        }
        std::string key;
        for (const auto& i : idx) key += kernel_value_text(i) + ",";
        (*current.table())[key] = {std::move(idx), std::move(value)};
        ++assignments_;
        return;
    }
    throw KError("invalid left hand side in assignment");
}

// ---- names ------------------------------------------------------------------------------------

KValue KInterpreter::lookup(unsigned id) {
    if (!frames_.empty()) {
        Frame& f = frames_.back();
        const auto& params = f.proc->names->paramIds;
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (params[i] != id) continue;
            if (i >= f.args.size())
                throw KError(*f.name + " uses a " + std::to_string(i + 1) + ordinal_suffix(i + 1) +
                             " argument, " + kernel_name(id).text() + ", which is missing");
            return f.args[i];
        }
        const auto& locals = f.proc->names->localIds;
        for (std::size_t i = 0; i < locals.size(); ++i) {
            if (locals[i] != id) continue;
            return f.localSet[i] ? f.locals[i] : KValue(kernel_name(id).symbol());
        }
        if (const KClosure* c = f.proc->closure.get()) {
            if (std::find(c->self.begin(), c->self.end(), id) != c->self.end()) return selfValue(f);
            for (const auto& [taken, v] : c->names)
                if (taken == id) return v;
        }
        switch (kernel_name(id).special()) {
        case KSpecial::Nargs: return KValue(numeric(long(f.args.size())));
        case KSpecial::Args: return KValue::seq(f.args);
        case KSpecial::Procname: return KValue(kernel_symbol(*f.name));
        default: break;
        }
    }
    return lookupGlobal(id, 0);
}

bool kernel_proc_has_name(const KProc& p, unsigned id) {
    return std::find(p.names->paramIds.begin(), p.names->paramIds.end(), id) != p.names->paramIds.end() ||
           std::find(p.names->localIds.begin(), p.names->localIds.end(), id) != p.names->localIds.end() ||
           (p.closure && (std::any_of(p.closure->names.begin(), p.closure->names.end(),
                                      [id](const auto& n) { return n.first == id; }) ||
                          std::find(p.closure->self.begin(), p.closure->self.end(), id) != p.closure->self.end()));
}

KValue KInterpreter::selfValue(const Frame& f) {
    // The procedure called, held by the value it was called through.
    if (std::shared_ptr<const KProc> p = f.proc->weak_from_this().lock()) return KValue::procedure(std::move(p));
    return KValue::procedure(std::make_shared<KProc>(*f.proc));
}

namespace {

// Values whose evaluation is themselves: strings, procedures and tables hold no names.
bool holds_no_names(const KValue& v) {
    return v.kind == KValue::Str || v.kind == KValue::Proc || v.kind == KValue::Table;
}

// Whether e is a number or a matrix of numbers, whose evaluation is itself.  The walk in
// evalNames asks every part whether it is a symbol (a dynamic_cast each); an inverse held in a
// name and indexed entry by entry in a loop paid that walk over all its entries per entry read.
bool plain_numbers(const ex& e) {
    if (is_number(e)) return true;
    if (!kernel_is_exactly<matrix>(e)) return false;
    const matrix& m = ex_to<matrix>(e);
    for (unsigned r = 0; r < m.rows(); ++r)
        for (unsigned c = 0; c < m.cols(); ++c)
            if (!is_number(m(r, c))) return false;
    return true;
}

}  // namespace

KValue KInterpreter::lookupGlobal(unsigned id, int depth) {
    const KNameInfo& info = kernel_name(id);
    switch (info.special()) {
    case KSpecial::Pi: return KValue(Pi);
    case KSpecial::I: return KValue(I);
    case KSpecial::Gamma: return KValue(Euler);
    case KSpecial::Catalan: return KValue(Catalan);
    case KSpecial::Digits: return KValue(numeric(digits_));
    case KSpecial::Null: return KValue::seq();
    case KSpecial::Ditto1: return ditto_[0];
    case KSpecial::Ditto2: return ditto_[1];
    case KSpecial::Ditto3: return ditto_[2];
    default: break;
    }
    const Global* g = findGlobal(id);
    if (g == nullptr) return KValue(info.symbol());
    // A machine integer holds no name to evaluate (a loop's index, a running sum), nor does a
    // string, a procedure or a table (evalNames gives them as they are).
    std::int64_t word;
    if (g->value.word(&word)) return KValue::integer(word);
    if (holds_no_names(g->value)) return g->value;
    if (evalLevels_ > 0) return evalNames(g->value, depth, evalLevels_ - 1);
    return fullEval(g->value, depth);
}

KValue KInterpreter::evalLevels(const KNode& n, int levels) {
    if (levels < 1) throw KError("the number of levels must be positive");
    struct Restore {
        int& levels;
        int old;
        ~Restore() { levels = old; }
    } restore{evalLevels_, evalLevels_};
    evalLevels_ = levels;
    return eval(n);
}

// Names inside a stored value may have been assigned since it was stored: evaluate them, as
// the language evaluates names fully.
KValue KInterpreter::fullEval(const KValue& v, int depth) { return evalNames(v, depth, -1); }

KValue KInterpreter::evalNames(const KValue& v, int depth, int levels) {
    if (depth > 100) throw KError("too many levels of recursion");
    if (levels == 0) return v;
    if (v.kind == KValue::Expr) {
        std::int64_t word;
        if (globalsSet_ == 0 || v.word(&word) || plain_numbers(v.ex())) return v;
        exmap m;
        for (const_preorder_iterator i = v.ex().preorder_begin(); i != v.ex().preorder_end(); ++i) {
            if (!is_a<symbol>(*i)) continue;
            const Global* g = findGlobal(kernel_name_id(ex_to<symbol>(*i).get_name()));
            if (g == nullptr || g->value.kind != KValue::Expr) continue;
            m[*i] = evalNames(g->value, depth + 1, levels < 0 ? -1 : levels - 1).ex();
        }
        if (m.empty()) return v;
        KValue r(v.ex().subs(m));
        r.digits = v.digits;
        return r;
    }
    if (holds_no_names(v)) return v;
    KValue r = v;
    for (auto& item : r.items()) item = evalNames(item, depth + 1, levels);
    return r;
}

// ---- expressions ------------------------------------------------------------------------------

namespace {

// The GiNaC relation a rel b (rel a DAG relation type); false for another type.
bool relation_ex(unsigned rel, const ex& a, const ex& b, ex* out) {
    switch (rel) {
    case DAG_EQUATION: *out = a == b; return true;
    case DAG_INEQUAT: *out = a != b; return true;
    case DAG_LESSEQ: *out = a <= b; return true;
    case DAG_LESSTHAN: *out = a < b; return true;
    default: return false;
    }
}

}  // namespace

GiNaC::ex KInterpreter::toEx(const KValue& v, const char* where) {
    switch (v.kind) {
    case KValue::Expr: return v.ex();
    case KValue::Seq:
        if (v.items().size() == 1) return toEx(v.items()[0], where);
        break;
    case KValue::List: {
        lst l;
        for (const auto& i : v.items()) l.append(toEx(i, where));
        return l;
    }
    case KValue::Rel: {
        ex r;
        if (relation_ex(v.rel, toEx(v.items()[0], where), toEx(v.items()[1], where), &r)) return r;
        break;
    }
    default: break;
    }
    throw KError(std::string("invalid ") + where + " operand: " + kernel_value_text(v));
}

GiNaC::ex KInterpreter::inertArgument(const KValue& v) {
    // A range is kept as the call ".." that the library's own unevaluated calls hold (sum(f,
    // k = 1..n)); an equation or relation is made of its sides kept the same way.
    if (v.kind == KValue::Range)
        return kernel_inert_call("..", {inertArgument(v.items()[0]), inertArgument(v.items()[1])});
    if (v.kind == KValue::Rel && (v.items()[0].kind == KValue::Range || v.items()[1].kind == KValue::Range)) {
        ex r;
        if (relation_ex(v.rel, inertArgument(v.items()[0]), inertArgument(v.items()[1]), &r)) return r;
    }
    return toEx(v, "function argument");
}

GiNaC::ex KInterpreter::numberOrEx(const KNode& n, const char* where) {
    if (n.type == DAG_INTPOS || n.type == DAG_INTNEG || n.type == DAG_RATIONAL) {
        tick();
        return n.number;
    }
    return toEx(eval(n), where);
}

bool KInterpreter::evalWord(const KNode& n, std::int64_t* out) {
    if (!frames_.empty()) return false;
    const KWordCode* code = n.wordExpr > 0 ? n.wordCode.get() : n.wordExpr < 0 ? nullptr : wordExpression(n);
    if (code == nullptr || !wordExec(code->data(), KWordScope(), nullptr, 0, out)) return false;
    tick(2);   // the node and its run over words, as evalHere and call() count f(a)(b)
    return true;
}

KValue KInterpreter::evalArgs(const KNode& seq) { return KValue::seq(evalArgList(seq)); }

KSeq KInterpreter::evalArgList(const KNode& seq) {
    KSeq out = takeArgList();
    evalArgsInto(seq, out);
    return out;
}

void KInterpreter::evalArgsInto(const KNode& seq, KSeq& out, std::size_t from) {
    const bool several = seq.type == DAG_EXPSEQ;
    const std::size_t count = several ? seq.kids.size() : 1;
    if (from >= count) return;
    out.reserve(out.size() + count - from);
    for (std::size_t i = from; i < count; ++i) {
        KValue v = evalHere(several ? *seq.kids[i] : seq);
        if (v.kind != KValue::Seq) out.push_back(std::move(v));
        else if (out.empty() && v.items().size() > out.capacity()) out.swap(v.items());   // a long sequence is taken, not moved item by item into a new block
        else out.insert(out.end(), std::make_move_iterator(v.items().begin()), std::make_move_iterator(v.items().end()));
    }
}

KSeq KInterpreter::takeArgList() {
    if (spareArgLists_.empty()) return KSeq();
    KSeq s = std::move(spareArgLists_.back());
    spareArgLists_.pop_back();
    return s;
}

void KInterpreter::giveArgList(KSeq&& s) {
    // Only a few are kept, and none with a large capacity: the point is the calls of a loop or a
    // recursion, whose argument lists are short.
    if (spareArgLists_.size() >= MAX_SPARE_ARG_LISTS || s.capacity() > 16) return;
    s.clear();
    spareArgLists_.push_back(std::move(s));
}

// Lists and equations take part in arithmetic element by element: a number or expression
// combines with every element (of every nested list), two of them combine position by position.
bool KInterpreter::isElementwise(const KValue& v) {
    return v.kind == KValue::List || (v.kind == KValue::Rel && v.rel == DAG_EQUATION);
}

KValue KInterpreter::mapElements(const KValue& v, const std::function<ex(const ex&)>& f) {
    if (!isElementwise(v)) return KValue(f(toEx(v, "arithmetic")));
    KValue r = v;
    for (auto& item : r.items()) item = mapElements(item, f);
    return r;
}

KValue KInterpreter::addElementwise(const KValue& a, const KValue& b) {
    if (!isElementwise(a)) return mapElements(b, [&](const ex& e) { return toEx(a, "arithmetic") + e; });
    if (!isElementwise(b)) return addElementwise(b, a);
    if (a.kind != b.kind) throw KError("cannot add a list and an equation");
    if (a.items().size() != b.items().size()) throw KError("adding lists of different lengths");
    KValue r = a;
    for (std::size_t k = 0; k < r.items().size(); ++k) r.items()[k] = addElementwise(a.items()[k], b.items()[k]);
    return r;
}

KValue KInterpreter::arith(const KNode& n) {
    // SUM: pairs (term, coefficient); PROD: pairs (factor, exponent).
    const bool sum = n.type == DAG_SUM;
    // Machine integers with machine integer coefficients or exponents (a loop's counters and
    // sums, a recursion's n-1) combine in a machine word while every operand so far is one and
    // nothing overflows; the first operand that is not, or that would overflow, hands the
    // word and its own value to the general way below.
    std::int64_t acc = sum ? 0 : 1;
    std::size_t first = 0;   // the operand the general way starts at
    for (; first + 1 < n.kids.size(); first += 2) {
        const KNode& cn = *n.kids[first + 1];
        if (!cn.isWord) break;
        std::int64_t t;
        const KNode& operand = *n.kids[first];
        if (operand.type == DAG_FUNCTION || !peekWord(operand, &t)) {
            KValue v = evalHere(operand);
            if (!kernel_word(v, &t)) return arithFrom(n, first, acc, &v);
        }
        tick();
        std::int64_t next;
        if (sum ? !word_add_product(acc, t, cn.word, &next) : !word_multiply_power(acc, t, cn.word, &next)) {
            KValue v = KValue::integer(t);
            return arithFrom(n, first, acc, &v);
        }
        acc = next;
    }
    if (first + 1 >= n.kids.size()) return KValue::integer(acc);
    return arithFrom(n, first, acc, nullptr);
}

KValue KInterpreter::arithFrom(const KNode& n, std::size_t first, std::int64_t acc, KValue* firstValue) {
    const bool sum = n.type == DAG_SUM;
    ex result = ex(long(acc));
    bool pristine = first == 0;   // result is still the 0 or 1 it started as
    bool numberResult = true;  // result is a number (so far every operand was one)
    std::optional<KValue> elements;   // the list or equation operands combined so far
    bool matrices = false;     // a matrix operand: the result is evaluated as matrix arithmetic
    for (std::size_t i = first; i + 1 < n.kids.size(); i += 2) {
        const KNode& cn = *n.kids[i + 1];
        // A number term of a sum with a number written as its coefficient (n-1, s+k): the
        // common case of a loop's arithmetic, taken without the checks below, and a parameter
        // or a written number read without making a value.
        const bool fastSum = sum && numberResult && (cn.type == DAG_INTPOS || cn.type == DAG_INTNEG);
        ex quick;
        const bool evaluated = i == first && firstValue;
        const bool quickTerm = !evaluated && fastSum && quickEx(*n.kids[i], quick);
        KValue t = evaluated ? std::move(*firstValue) : quickTerm ? KValue() : eval(*n.kids[i]);
        if (quickTerm ? is_number(quick) : fastSum && t.kind == KValue::Expr && is_number(t.ex())) {
            tick();
            const ex& term = quickTerm ? quick : t.ex();
            std::int64_t k;
            // 0 + t*1 is t itself: shared, not made anew.
            if (pristine && kernel_fixnum(ex_to<numeric>(cn.number), &k) && k == 1) result = term;
            else result = add_product(ex_to<numeric>(result), ex_to<numeric>(term), ex_to<numeric>(cn.number));
            pristine = false;
            continue;
        }
        if (quickTerm) t = KValue(quick);
        ex c = numberOrEx(cn, "arithmetic");
        // A single operand with coefficient or exponent 1 is itself, whatever its kind.
        if (n.kids.size() == 2 && t.kind != KValue::Expr && is_number(c) && c.is_equal(1)) return t;
        if (isElementwise(t)) {
            KValue scaled = mapElements(t, [&](const ex& a) { return sum ? a * c : kernel_pow(a, c); });
            if (!elements) elements = std::move(scaled);
            else if (sum) elements = addElementwise(*elements, scaled);
            else throw KError(t.kind == KValue::List ? "cannot multiply two lists" : "cannot multiply two equations");
            continue;
        }
        ex te = t.kind == KValue::Expr ? t.takeEx() : toEx(t, "arithmetic");
        matrices = matrices || kernel_is_exactly<matrix>(te);
        try {
            // Numbers combine as numbers: the values GiNaC's sum and product objects would
            // reduce to, without making those objects.
            // Outside matrix arithmetic t*1 is t, 0+t is t and 1*t is t: those are not handed to
            // GiNaC, which would make a product or a sum object only to find that out.
            if (sum) {
                if (is_number(te) && is_number(c) && is_number(result)) {
                    result = add_product(ex_to<numeric>(result), ex_to<numeric>(te), ex_to<numeric>(c));
                } else {
                    std::int64_t k;
                    const bool unit = !matrices && is_number(c) && kernel_fixnum(ex_to<numeric>(c), &k) && k == 1;
                    if (pristine && !matrices) result = unit ? te : te * c;
                    else result += unit ? te : te * c;
                }
            } else {
                ex p = kernel_pow(te, c);
                if (is_number(p) && is_number(result)) result = multiply_numbers(ex_to<numeric>(result), ex_to<numeric>(p));
                else if (pristine && !matrices) result = std::move(p);
                else result *= p;
            }
            pristine = false;
            numberResult = is_number(result);
        } catch (const std::logic_error& e) {
            if (matrices) kernel_matrix_error(e);
            throw;
        }
    }
    if (elements) {
        if (matrices) throw KError("cannot combine a list and a matrix");
        return mapElements(*elements, [&](const ex& a) { return sum ? a + result : a * result; });
    }
    if (!sum && !matrices && kernel_is_exactly<mul>(result)) result = merge_radicals(result);
    return KValue(matrices ? kernel_matrix_evaluate(result) : result);
}

KValue KInterpreter::evalOther(const KNode& n) {
    switch (n.type) {
    case DAG_INTPOS:
    case DAG_INTNEG: return n.isWord ? KValue::integer(n.word, n.number) : KValue(n.number);
    case DAG_RATIONAL: return KValue(n.number);
    case DAG_FLOAT: {
        if (n.index > 1000000 || n.index < -1000000) throw KError("float exponent too large");
        numeric m(n.text.c_str());
        ex v = m * pow(numeric(10), numeric(n.index));
        return KValue(v.evalf());
    }
    case DAG_STRING: return n.literal ? *n.literal : KValue::str(n.text);
    case DAG_NAME: {
        const unsigned id = nameOf(n);
        if (kernel_name(id).special() == KSpecial::Stop) throw KStopRequest{};
        return lookup(id);
    }
    case DAG_PARAM: {
        if (frames_.empty()) throw KError("parameter outside a procedure");
        Frame& f = frames_.back();
        if (n.index == 0) return KValue(numeric(long(f.args.size())));
        if (n.index == -1) return KValue::seq(f.args);
        if (n.index == -2) return KValue(kernel_symbol(*f.name));
        std::size_t i = std::size_t(n.index - 1);
        if (n.index < 1 || i >= f.args.size()) {
            std::string pname = n.index >= 1 && i < f.proc->names->params.size() ? f.proc->names->params[i] : "?";
            throw KError(*f.name + " uses a " + std::to_string(n.index) +
                         ordinal_suffix(std::size_t(n.index)) + " argument, " + pname +
                         ", which is missing");
        }
        return f.args[i];
    }
    case DAG_LOCAL: {
        if (frames_.empty()) throw KError("local variable outside a procedure");
        Frame& f = frames_.back();
        std::size_t i = std::size_t(n.index - 1);
        if (n.index < 1 || i >= f.locals.size()) throw KError("invalid local variable");
        return f.localSet[i] ? f.locals[i] : KValue(kernel_name(f.proc->names->localIds[i]).symbol());
    }
    case DAG_SUM:
    case DAG_PROD: return arith(n);
    case DAG_POWER: {
        std::int64_t b, r;
        const KNode& en = *n.kids[1];
        if (en.isWord && peekWord(*n.kids[0], &b)) {
            tick();
            if (word_power(b, en.word, &r)) return KValue::integer(r);
            return KValue(kernel_pow(ex(long(b)), en.number));
        }
        KValue base = eval(*n.kids[0]);
        ex exponent = numberOrEx(*n.kids[1], "power");
        if (isElementwise(base)) return mapElements(base, [&](const ex& a) { return kernel_pow(a, exponent); });
        return KValue(kernel_pow(toEx(base, "power"), exponent));
    }
    case DAG_FUNCTION: return call(n);
    case DAG_TABLEREF: return index(n);
    case DAG_EXPSEQ: return evalArgs(n);
    case DAG_LIST: return KValue::make(KValue::List, evalArgs(*n.kids[0]).items());
    case DAG_SET: {
        KSeq items = evalArgs(*n.kids[0]).items(), unique;
        for (const auto& i : items) {
            bool seen = false;
            for (const auto& u : unique) seen = seen || kernel_value_equal(u, i);
            if (!seen) unique.push_back(i);
        }
        std::stable_sort(unique.begin(), unique.end(), [](const KValue& a, const KValue& b) {
            return kernel_value_text(a) < kernel_value_text(b);
        });
        return KValue::make(KValue::Set, std::move(unique));
    }
    case DAG_EQUATION:
    case DAG_INEQUAT:
    case DAG_LESSEQ:
    case DAG_LESSTHAN: return KValue::relation(n.type, eval(*n.kids[0]), eval(*n.kids[1]));
    case DAG_RANGE: return KValue::make(KValue::Range, {eval(*n.kids[0]), eval(*n.kids[1])});
    case DAG_AND:
    case DAG_OR: {
        KValue a = decidedOperand(eval(*n.kids[0]));
        std::string t;
        bool aKnown = a.kind == KValue::Expr && kernel_is_name(a.ex(), &t) && (t == "true" || t == "false");
        if (aKnown) {
            bool av = t == "true";
            if (n.type == DAG_AND && !av) return kernel_bool(false);
            if (n.type == DAG_OR && av) return kernel_bool(true);
            return decidedOperand(eval(*n.kids[1]));
        }
        KValue b = decidedOperand(eval(*n.kids[1]));
        std::string u;
        // a and false is false, a or true is true; a and true, a or false are a.
        if (b.kind == KValue::Expr && kernel_is_name(b.ex(), &u) && (u == "true" || u == "false")) {
            if ((u == "true") == (n.type == DAG_OR)) return b;
            return a;
        }
        return KValue::make(n.type == DAG_AND ? KValue::And : KValue::Or, {a, std::move(b)});
    }
    case DAG_NOT: {
        KValue a = decidedOperand(eval(*n.kids[0]));
        std::string t;
        if (a.kind == KValue::Expr && kernel_is_name(a.ex(), &t) && (t == "true" || t == "false"))
            return kernel_bool(t == "false");
        return KValue::make(KValue::Not, {a});
    }
    case DAG_UNEVAL:
        // An evaluation takes one pair of quotes off: 'x' is x, '''x''' is ''x''.
        if (n.kids[0]->type == DAG_NAME) return KValue(kernel_name(nameOf(*n.kids[0])).symbol());
        if (n.kids[0]->type == DAG_UNEVAL) return quotedValue(*n.kids[0]->kids[0]);
        return eval(*n.kids[0]);
    case DAG_PROC: return makeProc(n);
    case DAG_CATENATE: {
        if (n.kids[0]->type != DAG_NAME) throw KError("invalid concatenation");
        KValue r = eval(*n.kids[1]);
        std::string suffix;
        if (r.kind == KValue::Str) suffix = r.text();
        else if (r.kind == KValue::Expr && (is_number(r.ex()) || is_a<symbol>(r.ex())))
            suffix = kernel_value_text(r);
        else throw KError("invalid concatenation");
        return lookup(kernel_name_id(n.kids[0]->text + suffix));
    }
    case DAG_ASSIGN:
    case DAG_IF:
    case DAG_FOR:
    case DAG_STATSEQ:
    case DAG_STOP: return exec(n, false);
    default: throw KError("cannot evaluate this expression");
    }
}

KValue KInterpreter::quotedValue(const KNode& n) {
    // A name or a quoted name kept as written; anything else is evaluated as before.
    if (n.type == DAG_NAME) return KValue::call(kUnevalCall, {KValue(kernel_name(nameOf(n)).symbol())});
    if (n.type == DAG_UNEVAL) return KValue::call(kUnevalCall, {quotedValue(*n.kids[0])});
    return eval(n);
}

KValue KInterpreter::index(const KNode& n) {
    KSeq idx = evalArgs(*n.kids[1]).items();
    KValue base;
    std::string baseName;
    if (n.kids[0]->type == DAG_NAME) {
        baseName = n.kids[0]->text;
        base = lookup(nameOf(*n.kids[0]));
    } else {
        base = eval(*n.kids[0]);
    }
    // A sequence of one value is that value: a set, list or table in it is what is indexed
    // (s := solve(x > 1, x) holds the one set {1 < x}, and s[1] is 1 < x).
    if (base.kind == KValue::Seq && base.items().size() == 1) {
        const KValue::Kind inner = base.items()[0].kind;
        if (inner == KValue::Set || inner == KValue::List || inner == KValue::Table) base = KValue(base.items()[0]);
    }
    if (base.kind == KValue::Table) {
        std::string key;
        for (const auto& i : idx) key += kernel_value_text(i) + ",";
        auto it = base.table()->find(key);
        if (it != base.table()->end()) return it->second.second;
        if (!baseName.empty()) return KValue(kernel_indexed_symbol(baseName, idx));
        throw KError("no entry for this index");
    }
    if ((base.kind == KValue::List || base.kind == KValue::Seq || base.kind == KValue::Set) && idx.size() == 1 &&
        idx[0].kind == KValue::Range) {
        // L[i..j]: the elements from i to j, positions from the end when negative (L[2..-1]).
        std::int64_t from, to;
        if (!kernel_word(idx[0].items()[0], &from) || !kernel_word(idx[0].items()[1], &to))
            throw KError("invalid subscript selector");
        const std::int64_t size = std::int64_t(base.items().size());
        if (from < 0) from += size + 1;
        if (to < 0) to += size + 1;
        if (to < from) return KValue::make(base.kind, {});
        if (from < 1 || to > size) throw KError("invalid subscript selector");
        return KValue::make(base.kind, KSeq(base.items().begin() + (from - 1), base.items().begin() + to));
    }
    if (base.kind == KValue::List || base.kind == KValue::Seq || base.kind == KValue::Set) {
        if (idx.size() != 1 || idx[0].kind != KValue::Expr || !is_number(idx[0].ex()) ||
            !ex_to<numeric>(idx[0].ex()).is_integer())
            throw KError("invalid subscript selector");
        long k = ex_to<numeric>(idx[0].ex()).to_long();
        long size = long(base.items().size());
        if (k < 0) k += size + 1;
        if (k < 1 || k > size) throw KError("invalid subscript selector");
        return base.items()[std::size_t(k - 1)];
    }
    if (base.kind == KValue::Expr && is_a<matrix>(base.ex())) {
        const matrix& m = ex_to<matrix>(base.ex());
        const auto [i, j] = matrix_position(m, idx);
        return KValue(m(i, j));
    }
    if (!baseName.empty() && base.kind == KValue::Expr && kernel_is_name(base.ex()))
        return KValue(kernel_indexed_symbol(ex_to<symbol>(base.ex()).get_name(), idx));
    throw KError("invalid subscript selector");
}

// ---- procedures over machine integers ----------------------------------------------------------

namespace {

bool word_arguments(const KNode& a, const KProcNames& p);

// Whether a node may appear in the body of a procedure over machine integers.
bool word_node(const KNode& n, const KProcNames& p, bool condition) {
    auto all = [&](std::size_t from, bool asCondition) {
        for (std::size_t i = from; i < n.kids.size(); ++i)
            if (!n.kids[i] || !word_node(*n.kids[i], p, asCondition)) return false;
        return true;
    };
    if (condition) {
        switch (n.type) {
        case DAG_LESSTHAN:
        case DAG_LESSEQ:
        case DAG_EQUATION:
        case DAG_INEQUAT: return n.kids.size() == 2 && all(0, false);
        // and of comparisons (and of those); or of any of these (WordCompiler::tail).
        case DAG_AND:
            return n.kids.size() == 2 && n.kids[0] && n.kids[1] && n.kids[0]->type != DAG_OR &&
                   n.kids[1]->type != DAG_OR && all(0, true);
        case DAG_OR: return n.kids.size() == 2 && all(0, true);
        default: return false;
        }
    }
    switch (n.type) {
    case DAG_STATSEQ: return !n.kids.empty() && all(0, false);
    case DAG_IF:
        for (std::size_t i = 0; i < n.kids.size(); ++i) {
            const bool isCondition = i % 2 == 0 && i + 1 < n.kids.size();
            if (!n.kids[i] || !word_node(*n.kids[i], p, isCondition)) return false;
        }
        return true;
    case DAG_INTPOS:
    case DAG_INTNEG: return n.isWord;
    case DAG_NAME: return kernel_name(node_name_id(n)).special() == KSpecial::None;
    case DAG_SUM:
    case DAG_PROD:
        for (std::size_t i = 0; i + 1 < n.kids.size(); i += 2)
            if (!n.kids[i] || !word_node(*n.kids[i], p, false) || !n.kids[i + 1] || !n.kids[i + 1]->isWord)
                return false;
        return n.kids.size() % 2 == 0;
    case DAG_POWER: return n.kids.size() == 2 && n.kids[1] && n.kids[1]->isWord && word_node(*n.kids[0], p, false);
    case DAG_FUNCTION: {
        if (n.kids.size() != 2 || !n.kids[0] || !n.kids[1]) return false;
        const KNode& fn = *n.kids[0];
        // f(a)(b): the call of what a global procedure f makes (KWordOp::CallMade), whose kind
        // is seen at the call, as a global procedure's is.
        const bool made = fn.type == DAG_FUNCTION && fn.kids.size() == 2 && fn.kids[0] && fn.kids[1];
        const KNode& called = made ? *fn.kids[0] : fn;
        if (called.type != DAG_NAME) return false;
        const unsigned id = node_name_id(called);
        const KNameInfo& info = kernel_name(id);
        // A global procedure (whose kind is seen at the call), or a built-in with a way over
        // machine integers (its name cannot be assigned); not a built-in without one, and no
        // built-in making a procedure.
        if (info.special() != KSpecial::None || (info.isProtected() && (made || info.wordBuiltin() == nullptr)))
            return false;
        if (std::find(p.paramIds.begin(), p.paramIds.end(), id) != p.paramIds.end()) return false;
        return (!made || word_arguments(*fn.kids[1], p)) && word_arguments(*n.kids[1], p);
    }
    default: return false;
    }
}

// Whether a call's arguments (its EXPSEQ node, or a single argument) may appear in such a body.
bool word_arguments(const KNode& a, const KProcNames& p) {
    if (a.type != DAG_EXPSEQ) return word_node(a, p, false);
    return a.kids.size() <= KInterpreter::MAX_WORD_ARGS &&
           std::all_of(a.kids.begin(), a.kids.end(), [&](const KNodePtr& k) { return k && word_node(*k, p, false); });
}

}  // namespace

const KProc& KInterpreter::noWordProc() {
    static const KProc none = [] {
        KProc p;
        auto names = std::make_shared<KProcNames>();
        names->idsKnown = true;
        p.names = std::move(names);
        return p;
    }();
    return none;
}

namespace {

// Compiles a body or expression that word_node accepted into KWordOp operations.  A body ends
// every branch with Return (or NoBranch); an expression leaves its value on the stack.  Fails
// only when the stack would need more than KInterpreter::WORD_STACK words.
class WordCompiler {
public:
    WordCompiler(const KProcNames& names, KWordCode& out) : names_(names), out_(out) {}

    bool body(const KNode& n) {
        tail(n);
        return deepest_ <= KInterpreter::WORD_STACK;
    }
    bool expression(const KNode& n) {
        value(n);
        emit(KWordOp::Return);
        fuse();
        return deepest_ <= KInterpreter::WORD_STACK;
    }

private:
    const KProcNames& names_;
    KWordCode& out_;
    std::size_t depth_ = 0, deepest_ = 0;
    // The op a jump lands on, the latest: it is never merged into the op before it.
    std::size_t target_ = 0;

    KWordOp& emit(KWordOp::Code code, std::int64_t word = 0, unsigned index = 0) {
        KWordOp op;
        op.code = code;
        op.word = word;
        op.index = index;
        out_.push_back(op);
        return out_.back();
    }
    void pushed() { deepest_ = std::max(deepest_, ++depth_); }

    // Merges the op just emitted into the one before it where the pair has an op of its own
    // (a parameter read and then added to, tested or returned; a sum returned), which does
    // the same in one dispatch.  An op a jump lands on stays as it is.
    void fuse() {
        const std::size_t n = out_.size();
        if (n < 2 || n - 1 <= target_) return;
        KWordOp& before = out_[n - 2];
        const KWordOp& last = out_[n - 1];
        if (before.code == KWordOp::Add && last.code == KWordOp::Return) {
            before.code = KWordOp::AddReturn;
            out_.pop_back();
            return;
        }
        if (before.code == KWordOp::ParamAddNumber && last.code == KWordOp::Call && last.count == 1 &&
            before.index <= std::numeric_limits<std::uint16_t>::max()) {
            before.code = KWordOp::CallParamAddNumber;
            before.count = std::uint16_t(before.index);
            before.index = last.index;
            out_.pop_back();
            return;
        }
        if (before.code != KWordOp::Param) return;
        auto test = [&](KWordOp::Code code) {
            if (before.index > std::numeric_limits<std::uint16_t>::max()) return false;
            before.code = code;
            before.count = std::uint16_t(before.index);
            before.index = last.index;
            before.word = last.word;
            return true;
        };
        bool fused = true;
        switch (last.code) {
        case KWordOp::AddNumber:
            before.code = KWordOp::ParamAddNumber;
            before.word = last.word;
            break;
        case KWordOp::Return: before.code = KWordOp::ReturnParam; break;
        case KWordOp::UnlessLessNumber: fused = test(KWordOp::ParamUnlessLessNumber); break;
        case KWordOp::UnlessLessEqNumber: fused = test(KWordOp::ParamUnlessLessEqNumber); break;
        case KWordOp::UnlessEqualNumber: fused = test(KWordOp::ParamUnlessEqualNumber); break;
        case KWordOp::UnlessNotEqualNumber: fused = test(KWordOp::ParamUnlessNotEqualNumber); break;
        default: fused = false; break;
        }
        if (fused) out_.pop_back();
    }

    // Pushes a call's arguments (its EXPSEQ node, or a single argument); their number.
    std::size_t arguments(const KNode& a) {
        if (a.type != DAG_EXPSEQ) {
            value(a);
            return 1;
        }
        for (const auto& k : a.kids) value(*k);
        return a.kids.size();
    }

    // The value a body comes to, as wordRun took it: a sequence's last statement, an if's branch.
    void tail(const KNode& n) {
        if (n.type == DAG_STATSEQ) return tail(*n.kids.back());   // the others have no effect
        if (n.type != DAG_IF) {
            value(n);
            emit(KWordOp::Return);
            fuse();
            --depth_;
            return;
        }
        // Each condition's or-parts are tried in turn, each followed by its own copy of the
        // branch (a branch ends in Return, so none runs into the next test); an and-part's
        // tests all jump past its copy when they fail.
        const auto& kids = n.kids;
        std::size_t i = 0;
        for (; i + 1 < kids.size(); i += 2) {
            std::vector<const KNode*> alternatives;
            orParts(*kids[i], alternatives);
            for (const KNode* c : alternatives) {
                std::vector<std::size_t> jumps;
                tests(*c, jumps);
                tail(*kids[i + 1]);
                for (std::size_t jump : jumps) out_[jump].index = unsigned(out_.size() - jump);
                target_ = out_.size();
            }
        }
        if (i < kids.size()) tail(*kids[i]);   // else
        else emit(KWordOp::NoBranch);
    }

    // The parts of a condition joined by or, in order.
    static void orParts(const KNode& c, std::vector<const KNode*>& out) {
        if (c.type != DAG_OR) {
            out.push_back(&c);
            return;
        }
        orParts(*c.kids[0], out);
        orParts(*c.kids[1], out);
    }

    // The tests of a comparison or an and of comparisons, each a jump (its index in `jumps`)
    // taken when it fails.
    void tests(const KNode& c, std::vector<std::size_t>& jumps) {
        if (c.type == DAG_AND) {
            tests(*c.kids[0], jumps);
            tests(*c.kids[1], jumps);
            return;
        }
        value(*c.kids[0]);
        value(*c.kids[1]);
        const bool less = c.type == DAG_LESSTHAN, lessEq = c.type == DAG_LESSEQ, equal = c.type == DAG_EQUATION;
        if (out_.back().code == KWordOp::Number) {   // compared with a number: the number goes into the test
            out_.back().code = less ? KWordOp::UnlessLessNumber
                               : lessEq ? KWordOp::UnlessLessEqNumber
                               : equal ? KWordOp::UnlessEqualNumber
                                       : KWordOp::UnlessNotEqualNumber;
            fuse();
        } else
            emit(less ? KWordOp::UnlessLess
                 : lessEq ? KWordOp::UnlessLessEq
                 : equal ? KWordOp::UnlessEqual
                         : KWordOp::UnlessNotEqual);
        jumps.push_back(out_.size() - 1);
        depth_ -= 2;
    }

    void value(const KNode& n) {
        switch (n.type) {
        case DAG_INTPOS:
        case DAG_INTNEG:
            emit(KWordOp::Number, n.word);
            pushed();
            return;
        case DAG_NAME: {
            const unsigned id = node_name_id(n);
            const auto& params = names_.paramIds;
            const auto at = std::find(params.begin(), params.end(), id);
            if (at != params.end()) emit(KWordOp::Param, 0, unsigned(at - params.begin()));
            else emit(KWordOp::Name, 0, id);
            pushed();
            return;
        }
        case DAG_SUM:
        case DAG_PROD: {
            // A sum starts from 0 and adds term*coefficient, a product from 1 and multiplies
            // by factor^exponent; the first operand needs no add or multiply of its own.
            const bool sum = n.type == DAG_SUM;
            if (n.kids.empty()) {
                emit(KWordOp::Number, sum ? 0 : 1);
                pushed();
                return;
            }
            for (std::size_t i = 0; i + 1 < n.kids.size(); i += 2) {
                value(*n.kids[i]);
                const std::int64_t c = n.kids[i + 1]->word;
                if (i == 0) {
                    if (c != 1) emit(sum ? KWordOp::Times : KWordOp::Power, c);
                } else {
                    std::int64_t added;
                    if (sum && out_.back().code == KWordOp::Number &&
                        !__builtin_mul_overflow(out_.back().word, c, &added)) {
                        // A number term (n - 1): added at once.
                        out_.back().code = KWordOp::AddNumber;
                        out_.back().word = added;
                        fuse();
                    } else if (c == 1) {
                        emit(sum ? KWordOp::Add : KWordOp::Mul);
                    } else {
                        emit(sum ? KWordOp::AddTimes : KWordOp::MulPower, c);
                    }
                    --depth_;
                }
            }
            return;
        }
        case DAG_POWER:
            value(*n.kids[0]);
            emit(KWordOp::Power, n.kids[1]->word);
            return;
        case DAG_FUNCTION: {
            const KNode& fn = *n.kids[0];
            if (fn.type == DAG_FUNCTION) {
                // f(a)(b): f's arguments, then those of the procedure it makes.
                const std::size_t given = arguments(*fn.kids[1]);
                const std::size_t count = arguments(*n.kids[1]);
                emit(KWordOp::CallMade, std::int64_t(given), node_name_id(*fn.kids[0])).count = std::uint16_t(count);
                depth_ -= given + count;
            } else {
                const std::size_t count = arguments(*n.kids[1]);
                emit(KWordOp::Call, 0, node_name_id(fn)).count = std::uint16_t(count);
                fuse();
                depth_ -= count;
            }
            pushed();
            return;
        }
        default: return;   // word_node takes no other node
        }
    }
};

}  // namespace

const KWordCode* KInterpreter::wordExpression(const KNode& n) {
    if (n.wordExpr == 0) {
        n.wordExpr = -1;
        if (n.type != DAG_STATSEQ && n.type != DAG_IF && word_node(n, *noWordProc().names, false)) {
            auto code = std::make_unique<KWordCode>();
            if (WordCompiler(*noWordProc().names, *code).expression(n)) {
                n.wordCode = std::move(code);
                n.wordExpr = 1;
            }
        }
    }
    return n.wordExpr > 0 ? n.wordCode.get() : nullptr;
}

bool KInterpreter::decideWordProcedure(const KProcNames& names, bool remember) {
    // Decided by the PROC node alone (word_node reads only the names), so that procedures made
    // from one node, closures in a loop among them, share the answer and the compiled body.
    if (names.wordBody == 0) {
        names.wordBody = -1;
        (void)remember;   // a remembered procedure runs over words with its table (wordRun)
        if (names.locals.empty() && names.paramTypes.empty() && names.body && word_node(*names.body, names, false)) {
            KWordCode code;
            if (WordCompiler(names, code).body(*names.body)) {
                names.wordCode = std::move(code);
                names.wordBody = 1;
            }
        }
    }
    return names.wordBody > 0;
}

bool KInterpreter::wordCall(const KProc& p, const std::int64_t* args, std::size_t count, int depth,
                            std::int64_t* out) {
    return wordRun(*p.names, KWordScope(p.closure.get()), args, count, depth, out, p.rememberTable.get());
}

namespace {

// A call over words of a procedure with option remember: its table's result, or `run` and its
// result kept.  A result kept that is no machine integer (an ordinary call made it) gives the
// call over words up.  The arguments stay as they were while `run` runs (a call's result goes
// to a word of the caller's own, not over its arguments), so they are the key again.  A result
// kept meanwhile for the same arguments (by a call that ran `run`'s own call again) stays.
template <class Run>
[[gnu::always_inline]] inline bool remembered_word_call(KRememberTable& table, const std::int64_t* args, std::size_t count,
                                                        std::int64_t* out, const Run& run) {
    const KRememberTable::Key key(args, count);
    const KValue* kept = nullptr;
    switch (table.find(key, out, &kept)) {
    case KRememberTable::Found::Word: return true;
    case KRememberTable::Found::Value: return kernel_word(*kept, out);
    case KRememberTable::Found::No: break;
    }
    if (!run()) return false;
    table.keepWord(key, *out);
    return true;
}

}  // namespace

bool KInterpreter::wordRun(const KProcNames& names, KWordScope scope, const std::int64_t* args,
                           std::size_t count, int depth, std::int64_t* out, KRememberTable* remembered) {
    if (count < names.params.size() || frames_.size() + std::size_t(depth) >= std::size_t(MAX_CALL_DEPTH)) return false;
    // One tick per call: the body is a tree without loops, so what a call does apart from its
    // calls is bounded by the body's size.
    tick();
    if (remembered != nullptr)
        return remembered_word_call(*remembered, args, count, out,
                                    [&] { return wordExec(names.wordCode.data(), scope, args, depth, out); });
    return wordExec(names.wordCode.data(), scope, args, depth, out);
}

namespace {

// Works out the ids of a PROC node's parameters and locals, and its option remember, once.
void know_ids(const KProcNames& names) {
    if (names.idsKnown) return;
    for (const auto& name : names.params) names.paramIds.push_back(kernel_name_id(name));
    for (const auto& name : names.locals) names.localIds.push_back(kernel_name_id(name));
    for (const auto& o : names.options) names.remember = names.remember || o == "remember";
    names.idsKnown = true;
}

// The ids of the names a tree reads (nested procedures included), each once, into `out`.
void collect_names(const KNode& n, std::vector<unsigned>& out) {
    if (n.type == DAG_NAME) {
        const unsigned id = node_name_id(n);
        if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
        return;
    }
    for (const auto& k : n.kids)
        if (k) collect_names(*k, out);
}

// Works out the names a PROC node's body reads that are not its own (KProcNames::outerNames).
void work_out_outer_names(const KNode& n) {
    const KProcNames& names = *n.proc;
    std::vector<unsigned> all;
    if (n.kids[0]) collect_names(*n.kids[0], all);
    std::vector<unsigned> own;
    for (const auto* list : {&names.params, &names.locals, &names.globals})
        for (const auto& name : *list) own.push_back(kernel_name_id(name));
    for (unsigned id : all)
        if (std::find(own.begin(), own.end(), id) == own.end() && kernel_name(id).special() == KSpecial::None)
            names.outerNames.push_back(id);
    names.outerKnown = true;
}

// Inline, as a procedure made and called at once (callMadeProcedure) asks at every call.
inline const std::vector<unsigned>& outer_names(const KNode& n) {
    if (!n.proc->outerKnown) work_out_outer_names(n);
    return n.proc->outerNames;
}

// Works out what a procedure with these names makes (KProcNames::makesProc).
void work_out_made_procedure(const KProcNames& names) {
    names.makesProc = -1;
    if (!names.locals.empty() || !names.paramTypes.empty() || !names.body) return;
    const KNode* made = names.body.get();
    if (made->type == DAG_STATSEQ && made->kids.size() == 1) made = made->kids[0].get();
    if (made->type != DAG_PROC) return;
    know_ids(names);
    const std::vector<unsigned>& params = names.paramIds;
    for (unsigned taking : outer_names(*made)) {
        const auto at = std::find(params.begin(), params.end(), taking);
        if (at != params.end()) names.madeTakes.emplace_back(taking, std::size_t(at - params.begin()));
    }
    names.madeProc = made;
    names.makesProc = 1;
}

// The PROC node of the procedures `outer` makes when its body only makes one (mk := proc(a)
// proc(t) a*t + 1 end end) and it has no option remember; null for any other procedure.
// Inline, as a procedure made and called at once asks at every call.
[[gnu::always_inline]] inline const KNode* made_procedure(const KProc& outer) {
    const KProcNames& names = *outer.names;
    if (names.makesProc == 0) work_out_made_procedure(names);
    return outer.remember || names.makesProc < 0 ? nullptr : names.madeProc;
}

// Takes into `taken` the parameters of outer (for which made_procedure answered), a procedure
// that took no names itself, that the procedure it makes reads, from outer's arguments given as
// machine integers; false when they are more than a scope takes.  Inline, as made_procedure.
[[gnu::always_inline]] inline bool take_given_words(const KProc& outer, const std::int64_t* given, std::size_t givenCount,
                                                    KWordScope::Taken& taken) {
    for (const auto& [taking, param] : outer.names->madeTakes)
        if (param < givenCount && !taken.take(taking, given[param])) return false;
    return true;
}

[[noreturn, gnu::cold, gnu::noinline]] void word_recursion_too_deep(unsigned id) {
    throw KError("(in " + kernel_name(id).text() + ") too many levels of recursion", true);
}

// A recursion over words as deep as the stack allows ends here, a little before tick()'s check
// would, in the error the ordinary way gives, naming the procedure `id` called (`end` is
// KWordFrames::stackEnd).
[[gnu::always_inline]] inline void check_word_stack(std::uintptr_t end, unsigned id) {
    char here = 0;
    if (reinterpret_cast<std::uintptr_t>(&here) < end) word_recursion_too_deep(id);
}

// The stack a call over words that runs in a frame of KWordFrames counts as taking: what such a
// call took when each had a native frame of its own (wordExecNested's, 560 bytes with GCC 12),
// so that a recursion over words ends in "too many levels of recursion" at the depth it did.
constexpr std::uintptr_t kWordCallStackBytes = 560;

// A frame's words of the caller's place (KWordFrames::RECORD_WORDS): pointers kept as words.
enum WordRecord : std::size_t { RecordCall, RecordArgs, RecordFrame };
template <class T>
std::int64_t record_word(T* p) {
    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(p));
}
template <class T>
T* record_pointer(std::int64_t w) {
    return reinterpret_cast<T*>(static_cast<std::intptr_t>(w));
}
static_assert(RecordFrame + 1 == KWordFrames::RECORD_WORDS, "a record holds the caller's place");

}  // namespace

// wordExecNested and wordCallName start on a cache line, so that the loops of the way over
// machine words do not run at the speed of wherever the rest of the library happens to put
// them: as unrelated code moved them by 16-byte steps, the recursive fib(25) of bench_kernel
// took 2.8 or 3.4 ms.
template <bool kFrames>
[[gnu::aligned(64)]] KInterpreter::WordResult KInterpreter::wordExecNested(const KWordOp* code, const KWordScope& runScope,
                                                                         const std::int64_t* args, int depth) {
    // Threaded dispatch: every operation jumps straight to the next one's code through a table
    // of label addresses, one indirect jump an operation (a switch in a loop goes through one
    // shared jump with a bounds test).  The table follows the order of KWordOp::Code, which
    // WORD_OPS lists once for both the table and the check of that order.
#define WORD_OPS(X)                                                                                     \
    X(Number) X(Param) X(Name) X(Times) X(Add) X(AddTimes) X(Power) X(Mul) X(MulPower) X(Call)          \
    X(UnlessLess) X(UnlessLessEq) X(UnlessEqual) X(UnlessNotEqual) X(Return) X(NoBranch) X(AddNumber)   \
    X(UnlessLessNumber) X(UnlessLessEqNumber) X(UnlessEqualNumber) X(UnlessNotEqualNumber)              \
    X(ParamAddNumber) X(ParamUnlessLessNumber) X(ParamUnlessLessEqNumber) X(ParamUnlessEqualNumber)     \
    X(ParamUnlessNotEqualNumber) X(ReturnParam) X(AddReturn) X(CallMade) X(CallParamAddNumber)
#define WORD_OP_CODE(name) KWordOp::name,
#define WORD_OP_LABEL(name) &&op_##name,
    static constexpr KWordOp::Code order[] = {WORD_OPS(WORD_OP_CODE)};
    static_assert(std::size(order) == std::size_t(KWordOp::CallParamAddNumber) + 1, "every operation has its label");
    static_assert([] {
        for (std::size_t i = 0; i < std::size(order); ++i)
            if (std::size_t(order[i]) != i) return false;
        return true;
    }(), "the labels follow the order of KWordOp::Code");
    static void* const labels[] = {WORD_OPS(WORD_OP_LABEL)};
#undef WORD_OP_LABEL
#undef WORD_OP_CODE
#undef WORD_OPS
// The operation at op, the next one, and the one `by` further on (a test that failed): jumps
// are relative, so that a call's frame need not keep its code.
#define WORD_DISPATCH() goto* labels[op->code]
#define WORD_NEXT()  \
    do {             \
        ++op;        \
        WORD_DISPATCH(); \
    } while (false)
#define WORD_JUMP(by)       \
    do {                    \
        op += (by);         \
        WORD_DISPATCH();    \
    } while (false)

    // With frames the run took no names (its calls are those of a procedure that took none), and
    // the scope is known empty where the code is compiled.
    static constexpr KWordScope noNames;
    const KWordScope& scope = kFrames ? noNames : runScope;
    std::int64_t stack[WORD_STACK];
    std::int64_t* top = stack;   // past the top word of the running call's stack
    const KWordOp* op = code;
    // With frames, the calls of the procedure the call before found (fib calls fib) run here,
    // each in a frame of KWordFrames rather than in a native call (see word_call): the running
    // one's frame (null while this run's own call runs, on `stack`), the last place at which a
    // frame fits in the run's block, and the calls that may still nest before the caps of
    // calls and stack are looked at again.  The running call's depth is depthCap - callsLeft;
    // `depth` stays the run's own.
    std::int64_t* frame = nullptr;
    const std::int64_t* roomEnd = nullptr;
    int depthCap = depth;
    int callsLeft = 0;
    std::int64_t result;   // what the running call comes to (word_return)
    std::size_t count;     // the arguments of a call (word_call)
    // With frames, the option remember's table of the procedure this run was started for (null
    // for none): calls of it run in frames too, each looking its arguments up in the table
    // before its frame is laid and keeping its result when the frame returns, as
    // remembered_word_call does around a native call.  Only calls of a procedure with this very
    // table are laid in frames here (calls of another remembered procedure are native), so with
    // a table every frame of the run is one of its calls.
    KRememberTable* const remembered = kFrames ? wordCallee_.remembered : nullptr;
    WORD_DISPATCH();

op_Number:
    *top++ = op->word;
    WORD_NEXT();
op_Param:
    *top++ = args[op->index];
    WORD_NEXT();
op_Name: {
    // Not a parameter: a name the procedure took, else a global.
    const unsigned id = op->index;
    switch (scope.find(id, top)) {
    case KWordScope::Found::Word: break;
    case KWordScope::Found::NoWord: return {};
    case KWordScope::Found::No: {
        const Global* g = findGlobal(id);
        if (g == nullptr || (!g->value.word(top) && !kernel_word(g->value, top))) return {};
        break;
    }
    }
    ++top;
    WORD_NEXT();
}
op_Times:
    if (__builtin_mul_overflow(top[-1], op->word, &top[-1])) return {};
    WORD_NEXT();
op_Add:
    --top;
    if (__builtin_add_overflow(top[-1], top[0], &top[-1])) return {};
    WORD_NEXT();
op_Mul:
    --top;
    if (__builtin_mul_overflow(top[-1], top[0], &top[-1])) return {};
    WORD_NEXT();
op_AddTimes:
    --top;
    if (!word_add_product(top[-1], top[0], op->word, &top[-1])) return {};
    WORD_NEXT();
op_Power:
    if (op->word == 2 ? __builtin_mul_overflow(top[-1], top[-1], &top[-1])   // i^2, the commonest
                      : !word_power(top[-1], op->word, &top[-1]))
        return {};
    WORD_NEXT();
op_MulPower:
    --top;
    if (!word_multiply_power(top[-1], top[0], op->word, &top[-1])) return {};
    WORD_NEXT();
op_CallParamAddNumber: {
    std::int64_t argument;
    if (__builtin_add_overflow(args[op->count], op->word, &argument)) return {};
    *top = argument;
    count = 1;
    goto word_call;
}
op_Call:
    count = op->count;
    top -= count;
word_call : {
    // The arguments are the `count` words from top on; the result takes their place.
    std::int64_t r;
    const unsigned id = op->index;
    const WordCallee& c = wordCallee_;
    KWordBuiltin builtin = nullptr;
    if constexpr (kFrames) {
        if (id == c.plainId && count >= c.params && c.remembered == remembered) {
            // The procedure the call before found, called again (fib calls fib), as wordCallName
            // would call it, but in a frame of a few words past the arguments: the caller's place
            // is kept there, and the callee's stack of words follows it.  A native call saved six
            // registers and laid out a frame of 560 bytes for it.  The frames of one run lie in
            // one block: the first where KWordFrames says, and when the block is full the call
            // is made as any other, its run laying its frames in the next block.
            std::int64_t* next;
            if (frame == nullptr) next = wordFrames_.first(&roomEnd);
            else if (reinterpret_cast<std::uintptr_t>(top + count) <= reinterpret_cast<std::uintptr_t>(roomEnd))
                next = top + count;
            else
                goto native_call;
            if (callsLeft == 0) {
                // A call at this depth is refused as wordCallName refuses it: past the cap of
                // calls given up, past the end of the stack (each frame here counted as a native
                // one) the error.  Below both, the calls that may nest before the next look.
                const int now = depthCap;
                const int callCap = MAX_CALL_DEPTH - 1 - int(frames_.size());
                if (now >= callCap) return {};
                char here = 0;
                const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(&here), end = wordFrames_.stackEnd;
                if (at < end + std::uintptr_t(now - depth) * kWordCallStackBytes) word_recursion_too_deep(id);
                callsLeft = int(std::min<std::uintptr_t>(std::uintptr_t(callCap - now),
                                                         (at - end) / kWordCallStackBytes + 1 - std::uintptr_t(now - depth)));
                depthCap = now + callsLeft;
            }
            --callsLeft;
            countNode();
            if (remembered != nullptr) {
                const KValue* kept = nullptr;
                switch (remembered->find(KRememberTable::Key(top, count), &r, &kept)) {
                case KRememberTable::Found::Value:
                    if (!kernel_word(*kept, &r)) return {};
                    [[fallthrough]];
                case KRememberTable::Found::Word:
                    ++callsLeft;   // no frame laid
                    *top++ = r;
                    WORD_NEXT();
                case KRememberTable::Found::No: break;
                }
            }
            next[RecordCall] = record_word(op);
            next[RecordArgs] = record_word(args);
            next[RecordFrame] = record_word(frame);
            frame = next;
            args = top;
            op = c.code;
            top = next + KWordFrames::RECORD_WORDS;
            WORD_DISPATCH();
        }
    } else {
        if (!scope.empty()) {
            // A name of the caller's could hide a global.
            if (!wordCallName(id, scope, top, count, depth, &r)) return {};
            *top++ = r;
            WORD_NEXT();
        }
        if (id == c.id && c.remembered == nullptr && count >= c.params &&
            frames_.size() + std::size_t(depth + 1) < std::size_t(MAX_CALL_DEPTH)) {
            // The procedure the call before found, called again (fib calls fib), made here as
            // wordCallName makes it, one level of the machine's stack less; one that took no
            // names runs its own calls in frames of KWordFrames.
            check_word_stack(wordFrames_.stackEnd, id);
            countNode();
            const WordResult called = c.closure == nullptr ? wordExecNested<true>(c.code, noNames, top, depth + 1)
                                                           : wordExecNested<false>(c.code, KWordScope(c.closure), top, depth + 1);
            if (!called.done) return {};
            *top++ = called.word;
            WORD_NEXT();
        }
    }
    if (id != c.id && findGlobal(id) == nullptr && (builtin = kernel_name(id).wordBuiltin()) != nullptr) {
        // A built-in's way over words (irem).
        if (!builtin(top, count, &r)) return {};
    } else if (frame == nullptr) {
        if (!wordCallName(id, scope, top, count, depth, &r)) return {};
    } else {
    native_call: __attribute__((unused));
        const int now = depthCap - callsLeft;
        const std::uintptr_t charged = wordFrames_.charge(now - depth, kWordCallStackBytes, top + count, roomEnd);
        const bool done = wordCallName(id, scope, top, count, now, &r);
        wordFrames_.discharge(charged);
        if (!done) return {};
    }
    *top++ = r;
    WORD_NEXT();
}
op_AddNumber:
    if (__builtin_add_overflow(top[-1], op->word, &top[-1])) return {};
    WORD_NEXT();
op_UnlessLessNumber:
    if (!(*--top < op->word)) WORD_JUMP(op->index);
    WORD_NEXT();
op_UnlessLessEqNumber:
    if (!(*--top <= op->word)) WORD_JUMP(op->index);
    WORD_NEXT();
op_UnlessEqualNumber:
    if (!(*--top == op->word)) WORD_JUMP(op->index);
    WORD_NEXT();
op_UnlessNotEqualNumber:
    if (!(*--top != op->word)) WORD_JUMP(op->index);
    WORD_NEXT();
op_UnlessLess:
    top -= 2;
    if (!(top[0] < top[1])) WORD_JUMP(op->index);
    WORD_NEXT();
op_UnlessLessEq:
    top -= 2;
    if (!(top[0] <= top[1])) WORD_JUMP(op->index);
    WORD_NEXT();
op_UnlessEqual:
    top -= 2;
    if (!(top[0] == top[1])) WORD_JUMP(op->index);
    WORD_NEXT();
op_UnlessNotEqual:
    top -= 2;
    if (!(top[0] != top[1])) WORD_JUMP(op->index);
    WORD_NEXT();
op_Return:
    result = top[-1];
    goto word_return;
op_NoBranch:
    return {};   // the result is NULL
op_ParamAddNumber:
    if (__builtin_add_overflow(args[op->index], op->word, top)) return {};
    ++top;
    WORD_NEXT();
op_ParamUnlessLessNumber:
    if (!(args[op->count] < op->word)) WORD_JUMP(op->index);
    WORD_NEXT();
op_ParamUnlessLessEqNumber:
    if (!(args[op->count] <= op->word)) WORD_JUMP(op->index);
    WORD_NEXT();
op_ParamUnlessEqualNumber:
    if (!(args[op->count] == op->word)) WORD_JUMP(op->index);
    WORD_NEXT();
op_ParamUnlessNotEqualNumber:
    if (!(args[op->count] != op->word)) WORD_JUMP(op->index);
    WORD_NEXT();
op_ReturnParam:
    result = args[op->index];
    goto word_return;
op_AddReturn:
    if (__builtin_add_overflow(top[-2], top[-1], &result)) return {};
    goto word_return;
op_CallMade: {
    // As callMadeProcedure calls f(a)(b) with f taking no names of its own: f's arguments are
    // the names the made procedure takes, as words, and it runs over words at once.  Anything
    // else (f no such procedure, a name of the caller's hiding f) gives the attempt up.
    const std::size_t given = std::size_t(op->word);
    top -= op->count + given;
    const unsigned id = op->index;
    const int now = depthCap - callsLeft;
    if (scope.hides(id) || frames_.size() + std::size_t(now + 1) >= std::size_t(MAX_CALL_DEPTH)) return {};
    const Global* g = findGlobal(id);
    if (g == nullptr || g->value.kind != KValue::Proc) return {};
    const KProc& outer = *g->value.procPtr();
    const KNode* made = outer.closure ? nullptr : made_procedure(outer);
    if (made == nullptr) return {};
    const KProcNames& madeNames = *made->proc;
    know_ids(madeNames);
    KWordScope::Taken taken;
    if (!wordProcedure(madeNames, madeNames.remember) || !take_given_words(outer, top, given, taken))
        return {};
    const std::uintptr_t charged =
        frame == nullptr ? 0 : wordFrames_.charge(now - depth, kWordCallStackBytes, top + given + op->count, roomEnd);
    check_word_stack(wordFrames_.stackEnd, id);
    countNode();   // f's body
    std::int64_t r;
    const bool done = wordRun(madeNames, KWordScope(&taken), top + given, op->count, now + 1, &r);
    if (frame != nullptr) wordFrames_.discharge(charged);
    if (!done) return {};
    *top++ = r;
    WORD_NEXT();
}
word_return:
    // The running call came to `result`: the run's own call ends; a call in a frame gives it to
    // its caller in place of its arguments, and the caller goes on after its Call operation.
    // The caller's place is read before the result is written: with no arguments, the frame
    // starts where the result goes.
    if (!kFrames || frame == nullptr) return {result, true};
    {
        std::int64_t* const slot = const_cast<std::int64_t*>(args);   // in the caller's words
        op = record_pointer<const KWordOp>(frame[RecordCall]);
        if constexpr (kFrames) {
            if (remembered != nullptr)
                remembered->keepWord(KRememberTable::Key(args, op->code == KWordOp::CallParamAddNumber ? 1 : op->count),
                                     result);
        }
        args = record_pointer<const std::int64_t>(frame[RecordArgs]);
        frame = record_pointer<std::int64_t>(frame[RecordFrame]);
        *slot = result;
        top = slot + 1;
        ++callsLeft;
        WORD_NEXT();
    }
#undef WORD_JUMP
#undef WORD_NEXT
#undef WORD_DISPATCH
}


[[gnu::aligned(64)]] bool KInterpreter::wordCallName(unsigned id, KWordScope scope, const std::int64_t* args,
                                                     std::size_t count, int depth, std::int64_t* out) {
    // A taken name, or one standing for the procedure itself, hides a global of that name: such a
    // call is left to the ordinary way.
    if (scope.hides(id)) return false;
    if (id == wordCallee_.id) {
        const WordCallee& c = wordCallee_;
        if (count < c.params || frames_.size() + std::size_t(depth + 1) >= std::size_t(MAX_CALL_DEPTH)) return false;
        check_word_stack(wordFrames_.stackEnd, id);
        countNode();   // check_word_stack asks more of the stack than tick() would
        if (c.remembered != nullptr)
            return remembered_word_call(*c.remembered, args, count, out, [&] {
                // Without names taken, its own calls run in frames, remembered as here.
                const WordResult called = c.closure == nullptr ? wordExecNested<true>(c.code, KWordScope(), args, depth + 1)
                                                               : wordExecNested<false>(c.code, KWordScope(c.closure), args, depth + 1);
                *out = called.word;
                return called.done;
            });
        const WordResult called = c.closure == nullptr ? wordExecNested<true>(c.code, KWordScope(), args, depth + 1)
                                                       : wordExecNested<false>(c.code, KWordScope(c.closure), args, depth + 1);
        *out = called.word;
        return called.done;
    }
    if (const Global* g = findGlobal(id)) {
        // Out of line: a call of a procedure other than the last one's is the rarer, and the
        // room its call takes on the machine's stack would be taken by every call that comes
        // here (a remembered recursion comes at every level).
        const auto callAnother = [this](const Global* g, unsigned id, const std::int64_t* args, std::size_t count, int depth,
                                        std::int64_t* out) __attribute__((noinline)) {
            if (g->value.kind != KValue::Proc || !wordProcedure(*g->value.procPtr())) return false;
            check_word_stack(wordFrames_.stackEnd, id);
            const KProc& callee = *g->value.procPtr();
            wordCallee_ = {id, callee.names->wordCode.data(), callee.names->params.size(), callee.closure.get(),
                           callee.rememberTable.get(), callee.closure ? 0 : id};
            return wordRun(*callee.names, KWordScope(callee.closure.get()), args, count, depth + 1, out,
                           callee.rememberTable.get());
        };
        return callAnother(g, id, args, count, depth, out);
    }
    const KWordBuiltin builtin = kernel_name(id).wordBuiltin();
    return builtin != nullptr && builtin(args, count, out);
}

namespace {

// A procedure and the closure it was made with, in one block (KProc::withClosure), kept when
// dropped for the next one made (KBlockCache): a loop that makes and drops a closure at every
// pass takes no block from the heap.
struct KProcAndClosure : KProc {
    KProcAndClosure() {}  // NOLINT(modernize-use-equals-default): see KProc()
    KClosure own;
};

}  // namespace

std::shared_ptr<KProc> KProc::withClosure() {
    auto block = std::allocate_shared<KProcAndClosure>(KBlockAllocator<KProcAndClosure, KProcAndClosure>());
    block->closure = std::shared_ptr<KClosure>(std::shared_ptr<KClosure>(), &block->own);
    return block;
}

KProc::KProc(const KProc& o)
    : std::enable_shared_from_this<KProc>(), names(o.names), remember(o.remember), rememberTable(o.rememberTable),
      name(o.name), closure(o.closure) {
    if (closure && closure.use_count() == 0) {
        // o's closure lives in o's block: the copy keeps that block.  A procedure outside any
        // block (none is made so) would leave nothing to keep: the copy gets a closure of its own.
        if (std::shared_ptr<const KProc> block = o.weak_from_this().lock())
            closure = std::shared_ptr<KClosure>(std::move(block), closure.get());
        else
            closure = std::make_shared<KClosure>(*closure);
    }
}

KValue KInterpreter::makeProc(const KNode& n) {
    const KProcNames& names = *n.proc;
    know_ids(names);
    // Inside a call whose names the body may take, the procedure comes with room for a closure.
    const std::vector<unsigned>* outer = mayCapture(n);
    std::shared_ptr<KProc> p = outer ? KProc::withClosure() : std::make_shared<KProc>();
    p->names = n.proc;
    p->remember = names.remember;
    if (p->remember) p->rememberTable = std::make_shared<KRememberTable>();
    if (p->closure) {
        capture(*p->closure, *outer);
        if (p->closure->names.size() == 0) p->closure.reset();
    }
    return KValue::procedure(std::move(p));
}

const std::vector<unsigned>* KInterpreter::mayCapture(const KNode& n) {
    if (frames_.empty()) return nullptr;
    const KProc& outer = *frames_.back().proc;
    if (outer.names->paramIds.empty() && outer.names->localIds.empty() && !outer.closure) return nullptr;
    const std::vector<unsigned>& names = outer_names(n);
    return names.empty() ? nullptr : &names;
}

void KInterpreter::capture(KClosure& c, const std::vector<unsigned>& outerNames) {
    // A procedure made inside another takes the enclosing call's parameters, the locals that
    // have a value and the names that call took itself, as they are now.  A local without a
    // value is left to be read as a global, as before it has one.
    const Frame& f = frames_.back();
    const KProc& outer = *f.proc;
    for (unsigned id : outerNames) {
        const KValue* found = nullptr;
        for (std::size_t i = 0; i < outer.names->paramIds.size() && !found; ++i)
            if (outer.names->paramIds[i] == id && i < f.args.size()) found = &f.args[i];
        for (std::size_t i = 0; i < outer.names->localIds.size() && !found; ++i)
            if (outer.names->localIds[i] == id && f.localSet[i]) found = &f.locals[i];
        KValue self;
        if (!found && outer.closure) {
            for (const auto& [taken, v] : outer.closure->names)
                if (taken == id && !found) found = &v;
            if (std::find(outer.closure->self.begin(), outer.closure->self.end(), id) != outer.closure->self.end()) {
                self = selfValue(f);
                found = &self;
            }
        }
        if (found) c.names.emplace_back(id, *found);
    }
}

void KInterpreter::bindSelf(const KNode& target, const KNode& procNode, KValue& value) {
    // A procedure made here and assigned to a name of this call that its body reads: that name
    // stands for the procedure itself from now on, whatever it held when the procedure was made
    // (a local without a value then, or an earlier value).  A global name needs nothing: it is
    // read when the call is made.
    if (frames_.empty() || value.kind != KValue::Proc) return;
    const Frame& f = frames_.back();
    unsigned id = 0;
    if (target.type == DAG_LOCAL) {
        if (target.index >= 1 && std::size_t(target.index) <= f.proc->names->localIds.size())
            id = f.proc->names->localIds[std::size_t(target.index - 1)];
    } else if (target.type == DAG_NAME && isFrameName(nameOf(target))) {
        id = nameOf(target);
    }
    const std::vector<unsigned>& reads = outer_names(procNode);
    if (id == 0 || std::find(reads.begin(), reads.end(), id) == reads.end()) return;
    auto p = std::make_shared<KProc>(*value.proc());
    auto c = p->closure ? std::make_shared<KClosure>(*p->closure) : std::make_shared<KClosure>();
    c->names.erase(id);
    c->self.push_back(id);
    p->closure = std::move(c);
    value.setProc(std::move(p));
}

KInterpreter::Binding::Binding(KInterpreter& k, const std::string& name) : k_(k), id_(kernel_name_id(name)) {
    // The name is a local of the running procedure, a name its closure took, or a global.
    if (!k.frames_.empty()) {
        const auto& locals = k.frames_.back().proc->names->localIds;
        for (std::size_t i = 0; i < locals.size(); ++i)
            if (locals[i] == id_) { local_ = true; index_ = i; }
        if (KClosure* c = k.frames_.back().proc->closure.get(); c && !local_)
            for (std::size_t i = 0; i < c->names.size(); ++i)
                if (c->names[i].first == id_) { closure_ = c; index_ = i; }
    }
    // Outside procedures an ordinary name takes a machine integer in its slot, as setName would.
    global_ = k.frames_.empty() && ordinaryGlobal(kernel_name(id_));
    if (closure_) {
        saved_ = closure_->names[index_].second;
    } else if (local_) {
        saved_ = k.frames_.back().locals[index_];
        savedSet_ = k.frames_.back().localSet[index_];
    } else if (const Global* g = k.findGlobal(id_)) {
        saved_ = g->value;
        savedSet_ = true;
    }
}

KInterpreter::Binding::~Binding() {
    if (closure_) {
        closure_->names[index_].second = std::move(saved_);
    } else if (local_) {
        k_.frames_.back().locals[index_] = std::move(saved_);
        k_.frames_.back().localSet[index_] = savedSet_;
    } else if (savedSet_) {
        Global& g = k_.globalSlot(id_);
        if (!g.set) ++k_.globalsSet_;
        g.set = true;
        k_.keepRunningProc(g);
        g.value = std::move(saved_);
    } else {
        k_.clearGlobal(id_);
    }
    ++k_.assignments_;
}

void KInterpreter::Binding::set(KValue&& value) {
    std::int64_t word;
    if (global_ && value.word(&word)) k_.setGlobalWord(id_, word);
    else k_.setName(id_, std::move(value));
}

KValue KInterpreter::withBinding(const std::string& name, const KValue& value,
                                 const std::function<KValue()>& body) {
    // Binds the name for the body and restores what it was (seq, sum, product).
    Binding bound(*this, name);
    bound.set(KValue(value));
    return body();
}

KValue KInterpreter::call(const KNode& n) {
    // A call by a name: of a global procedure or of a built-in whose name has no value.
    const KNode& fn = *n.kids[0];
    if (fn.type == DAG_NAME) {
        const unsigned id = nameOf(fn);
        const KNameInfo& info = kernel_name(id);
        if (const KBuiltin* b = builtinCalled(id, info)) {
            ArgumentList args(*this);
            evalArgsInto(*n.kids[1], args.list);
            std::int64_t words[MAX_WORD_ARGS], r;
            if (KWordBuiltin w = info.wordBuiltin())
                if (wordArguments(args.list, words) && w(words, args.list.size(), &r)) return KValue::integer(r);
            return callBuiltinWith(*b, info.text(), args.list);
        }
        if (info.special() == KSpecial::None && !isFrameName(id)) {
            const KNode& argNode = *n.kids[1];
            const Global* g = findGlobal(id);
            if (g != nullptr && g->value.kind == KValue::Proc) {
                // Reached through its slot without taking a reference (one would be a locked
                // count on every call): should the arguments or the call assign the name
                // anew, keepRunningProc keeps this one alive.
                const KProc* proc = g->value.procPtr();
                // Arguments that are integers already (a parameter, a number) go to a
                // procedure over machine words without being made into values; when that
                // attempt is abandoned, they are evaluated below as for any call.
                std::int64_t words[MAX_WORD_ARGS], r;
                std::size_t count = 0;
                const bool peeked = wordProcedure(*proc) && peekWordArguments(argNode, words, &count);
                if (peeked && wordCall(*proc, words, count, 0, &r)) return KValue::integer(r);
                ArgumentList args(*this);
                pendingProcs_.push_back(proc);
                try {
                    evalArgsInto(argNode, args.list);
                } catch (...) {
                    pendingProcs_.pop_back();
                    throw;
                }
                pendingProcs_.pop_back();
                if (!peeked && wordProcedure(*proc) && wordArguments(args.list, words) &&
                    wordCall(*proc, words, args.list.size(), 0, &r))
                    return KValue::integer(r);
                return callProcWith(*proc, args.list, info.text().empty() ? proc->name : info.text());
            }
        }
    } else if (fn.type == DAG_FUNCTION && frames_.empty()) {
        // f(a)(b) outside procedures, with f a global procedure that makes one and a and b
        // expressions over machine integers: the whole call is tried over words (as assign()
        // tries an expression) before callOther reads them one by one (callMadeProcedure).
        // The node's compiled code is read in place once it is known (wordExpression's answer).
        std::int64_t word;
        const KWordCode* code = n.wordExpr > 0 ? n.wordCode.get() : n.wordExpr < 0 ? nullptr : wordExpression(n);
        if (code != nullptr && wordExec(code->data(), KWordScope(), nullptr, 0, &word)) {
            tick();
            return KValue::integer(word);
        }
    }
    return callOther(n);
}

bool KInterpreter::callMadeProcedure(const KNode& fn, const KNode& argNode, KValue* out) {
    // f(a)(b) with f a global procedure whose body only makes a procedure over machine integers
    // (mk := proc(a) proc(t) a*t + 1 end end) and b machine integers already: the procedure f
    // makes is called over words with its closure on the machine's stack, neither made as a
    // value nor dropped.  When a is machine integers too and f takes no names of its own, the
    // closure is those words (KWordScope); else f's call is made as callProcWith makes it (a
    // frame holding what the closure takes when f has names of its own beyond its parameters).
    // A word call given up calls the procedure, then made, the ordinary way.
    const KNode& maker = *fn.kids[0];
    if (maker.type != DAG_NAME) return false;
    const unsigned id = nameOf(maker);
    const KNameInfo& info = kernel_name(id);
    if (info.special() != KSpecial::None || isFrameName(id)) return false;
    const Global* g = findGlobal(id);
    if (g == nullptr || g->value.kind != KValue::Proc) return false;
    // Reached through its slot without a reference, as call() does (see there).
    const KProc& outer = *g->value.procPtr();
    const KNode* made = made_procedure(outer);
    if (made == nullptr) return false;
    const KProcNames& madeNames = *made->proc;
    know_ids(madeNames);
    std::int64_t words[MAX_WORD_ARGS], r;
    std::size_t count = 0;
    if (!wordProcedure(madeNames, madeNames.remember) || !peekWordArguments(argNode, words, &count)) return false;
    std::int64_t given[MAX_WORD_ARGS];
    std::size_t givenCount = 0;
    if (!outer.closure && peekWordArguments(*fn.kids[1], given, &givenCount)) {
        // f takes no names of its own, so the procedure it makes takes only f's parameters: with
        // f's arguments machine integers already (read without evaluating anything), they are
        // taken as words, and f's call makes no argument list, no closure and no value.  Should
        // the call over words be given up, the ordinary way below makes it again.
        if (frames_.size() >= std::size_t(MAX_CALL_DEPTH)) throw KError("too many levels of recursion");
        tick();   // f's body
        KWordScope::Taken taken;
        if (take_given_words(outer, given, givenCount, taken) &&
            wordRun(madeNames, KWordScope(&taken), words, count, 0, &r)) {
            *out = KValue::integer(r);
            return true;
        }
    }

    // The procedure made, shared by nothing: its names are the node's, which f holds (no count).
    KProc p;
    p.names = std::shared_ptr<const KProcNames>(std::shared_ptr<const KProcNames>(), &madeNames);
    p.remember = madeNames.remember;
    KClosure taken;
    {
        ArgumentList args(*this);
        pendingProcs_.push_back(&outer);
        try {
            evalArgsInto(*fn.kids[1], args.list);
        } catch (...) {
            pendingProcs_.pop_back();
            throw;
        }
        pendingProcs_.pop_back();
        if (frames_.size() >= std::size_t(MAX_CALL_DEPTH)) throw KError("too many levels of recursion");
        tick();   // f's body
        if (!outer.closure) {
            // f has no locals and took no names itself: the closure takes only f's parameters,
            // read from the arguments as capture() would read them from f's frame.
            for (const auto& [taking, param] : outer.names->madeTakes)
                if (param < args.list.size()) taken.names.emplace_back(taking, args.list[param]);
        } else {
            Frame& frame = frames_.push();
            frame.proc = &outer;
            frame.name = outer.name.empty() ? &info.text() : &outer.name;
            frame.args.swap(args.list);
            try {
                if (const std::vector<unsigned>* names = mayCapture(*made)) capture(taken, *names);
            } catch (...) {
                frames_.pop_back();
                throw;
            }
            frames_.pop_back();
        }
    }
    if (taken.names.size() > 0) p.closure = std::shared_ptr<KClosure>(std::shared_ptr<KClosure>(), &taken);
    if (wordCall(p, words, count, 0, &r)) {
        *out = KValue::integer(r);
        return true;
    }
    auto value = std::make_shared<KProc>();
    value->names = made->proc;
    if (p.closure) value->closure = std::make_shared<KClosure>(taken);
    const KProc& q = *value;
    const KValue held = KValue::procedure(std::move(value));
    ArgumentList args(*this);
    evalArgsInto(argNode, args.list);
    *out = callProcWith(q, args.list, q.name);
    return true;
}

KValue KInterpreter::callOther(const KNode& n) {
    const KNode& fn = *n.kids[0];
    const KNode& argNode = *n.kids[1];
    // f(a)(b) with f a global procedure that makes one, first: it needs f assigned, where the
    // curried call of a lazy built-in below needs f unassigned.
    if (KValue r; fn.type == DAG_FUNCTION && callMadeProcedure(fn, argNode, &r)) return r;
    static const std::string noName;
    const std::string* name = &noName;   // the called name's text (a record's, never moved)
    KValue f;
    const KNameInfo* own = nullptr;   // the called name's record while f is that name unassigned
    if (fn.type == DAG_NAME) {
        const unsigned id = nameOf(fn);
        const KNameInfo& info = kernel_name(id);
        name = &info.text();
        if (info.special() == KSpecial::Return) throw Return{evalArgs(argNode)};
        if (info.special() == KSpecial::None && !isFrameName(id) && findGlobal(id) == nullptr)
            if (const KLazyBuiltin* lazy = info.lazyBuiltin()) return callLazy(*lazy, *name, argNode);
        f = lookup(id);
        // An unassigned name evaluates to its own symbol: the same object, so a pointer compare
        // answers before the names' texts are compared.
        bool assigned = !(f.kind == KValue::Expr && kernel_is_name(f.ex()) &&
                          (&ex_to<basic>(f.ex()) == &ex_to<basic>(info.symbol()) || ex_to<symbol>(f.ex()).get_name() == *name));
        if (!assigned) {
            if (const KLazyBuiltin* lazy = info.lazyBuiltin()) return callLazy(*lazy, *name, argNode);
            own = &info;
        }
    } else if (fn.type == DAG_FUNCTION && fn.kids[0]->type == DAG_NAME &&
               kernel_name(nameOf(*fn.kids[0])).lazyBuiltin() &&
               lookup(nameOf(*fn.kids[0])).ex().is_equal(kernel_name(nameOf(*fn.kids[0])).symbol())) {
        // f(a)(b) with f a lazy built-in: f gets (CURRIED(a), b...), still unevaluated.
        auto curried = std::make_shared<KNode>();
        curried->type = KNODE_CURRIED;
        curried->kids.push_back(fn.kids[1]);
        KNode all;
        all.type = DAG_EXPSEQ;
        all.kids.push_back(curried);
        if (argNode.type == DAG_EXPSEQ) all.kids.insert(all.kids.end(), argNode.kids.begin(), argNode.kids.end());
        else all.kids.push_back(n.kids[1]);
        const std::string& lazyName = fn.kids[0]->text;
        return callLazy(*kernel_find_lazy_builtin(lazyName), lazyName, all);
    } else if (fn.type == DAG_TABLEREF && fn.kids[0]->type == DAG_NAME && findGlobal(nameOf(*fn.kids[0])) == nullptr &&
               kernel_find_builtin(fn.kids[0]->text + "[]") != nullptr) {
        // name[i](args) of a built-in that takes an index (log[b](x)): the indices come first.
        const std::string indexed = fn.kids[0]->text + "[]";
        KSeq all = evalArgList(*fn.kids[1]);
        KSeq rest = evalArgList(argNode);
        all.insert(all.end(), rest.begin(), rest.end());
        return callBuiltin(*kernel_find_builtin(indexed), fn.kids[0]->text, std::move(all));
    } else {
        f = eval(fn);
    }
    if (f.kind == KValue::Proc) {
        // f holds the procedure for the call.  A procedure over machine integers (a closure
        // made by another call among them) is tried over words first, as call() does.
        const KProc& p = *f.procPtr();
        std::int64_t words[MAX_WORD_ARGS], r;
        std::size_t count = 0;
        const bool peeked = wordProcedure(p) && peekWordArguments(argNode, words, &count);
        if (peeked && wordCall(p, words, count, 0, &r)) return KValue::integer(r);
        ArgumentList args(*this);
        evalArgsInto(argNode, args.list);
        if (!peeked && wordProcedure(p) && wordArguments(args.list, words) && wordCall(p, words, args.list.size(), 0, &r))
            return KValue::integer(r);
        return callProcWith(p, args.list, name->empty() ? p.name : *name);
    }
    KSeq args = evalArgList(argNode);
    if (f.kind == KValue::Expr && kernel_is_name(f.ex())) {
        const KNameInfo& fi = own ? *own : kernel_name(kernel_name_id(ex_to<symbol>(f.ex()).get_name()));
        const std::string& builtinName = fi.text();
        if (const KBuiltin* b = fi.builtin()) return callBuiltin(*b, builtinName, std::move(args));
        // A call of a name without a value stays a call: f(x) is f(x), and so are the inert
        // forms Int(f, x = a..b), Sum(...), with their ranges as written.
        exvector exArgs;
        for (const auto& v : args) exArgs.push_back(inertArgument(v));
        return KValue(kernel_inert_call(builtinName, exArgs));
    }
    if (std::optional<KValue> r = applyOperator(f, args)) return *r;
    throw KError("invalid function call: " + kernel_value_text(f) + " is not a procedure");
}

KValue KInterpreter::callBuiltin(const KBuiltin& b, const std::string& name, KSeq args) {
    KValue r = callBuiltinWith(b, name, args);
    giveArgList(std::move(args));
    return r;
}

template <typename Work>
auto KInterpreter::asBuiltin(const std::string& name, Work&& work) -> decltype(work()) {
    try {
        return work();
    } catch (const KError& e) {
        // ERROR's message belongs to the procedure that called it.
        if (e.tagged || name == "ERROR") throw;
        throw KError("(in " + name + ") " + e.what(), true);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const ErrorJump&) {   // operator new failed: the entry point's "out of memory"
        throw;
    } catch (const std::exception& e) {
        throw KError("(in " + name + ") " + library_error_text(e), true);
    }
}

KValue KInterpreter::callBuiltinWith(const KBuiltin& b, const std::string& name, const KSeq& args) {
    return asBuiltin(name, [&] { return b(*this, args); });
}

KValue KInterpreter::callLazy(const KLazyBuiltin& lazy, const std::string& name, const KNode& argSeq) {
    try {
        return lazy(*this, argSeq);
    } catch (const KError& e) {
        if (e.tagged) throw;
        throw KError("(in " + name + ") " + e.what(), true);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const ErrorJump&) {   // operator new failed: the entry point's "out of memory"
        throw;
    } catch (const std::exception& e) {
        throw KError("(in " + name + ") " + library_error_text(e), true);
    }
}

void KInterpreter::define(const std::string& name, const KValue& value) {
    Global& g = globalSlot(kernel_name_id(name));
    if (!g.set) ++globalsSet_;
    g.set = true;
    keepRunningProc(g);
    g.value = value;
}

void KInterpreter::keepRunningProcSlot(const Global& g) {
    const KProc* p = g.value.procPtr();
    bool running = std::find(pendingProcs_.begin(), pendingProcs_.end(), p) != pendingProcs_.end();
    for (const Frame& f : frames_) running = running || f.proc == p;
    if (running) runningProcs_.push_back(g.value.proc());
}

void KInterpreter::unassign(const std::string& name) {
    const unsigned id = kernel_name_id(name);
    const KNameInfo& info = kernel_name(id);
    if (info.isProtected() || info.special() != KSpecial::None)
        throw KError("attempting to assign to `" + name + "` which is protected");
    clearGlobal(id);
    ++assignments_;
}

std::vector<std::string> KInterpreter::assignedNames() const {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < globals_.size(); ++i) {
        if (!globals_[i].set) continue;
        const KNameInfo& info = kernel_name(unsigned(i + 1));
        if (info.special() == KSpecial::None) names.push_back(info.text());
    }
    std::sort(names.begin(), names.end());
    return names;
}

KValue KInterpreter::libname() { return lookupGlobal(kernel_name_id("libname"), 0); }

namespace {

// The text of an unknown function's derivative head: "y" for y, "D(y)" for D(y), as the
// conversion to DAGs writes D(y)(u) from an inert function of that name.
std::optional<std::string> derivative_text(const ex& e) {
    std::string name;
    if (kernel_is_name(e, &name)) return name;
    if (is_a<function>(e) && e.nops() == 1 && kernel_call_name(ex_to<function>(e)) == "D")
        if (std::optional<std::string> inner = derivative_text(e.op(0))) return "D(" + *inner + ")";
    return std::nullopt;
}

}  // namespace

std::optional<KValue> KInterpreter::applyOperator(const KValue& f, const KSeq& args) {
    // One step of an application: a procedure or built-in by apply, a name without either as the
    // call kept unevaluated.
    auto once = [&](const KValue& g, const KSeq& a) {
        std::string name;
        if (g.kind == KValue::Expr && kernel_is_name(g.ex(), &name) && !kernel_find_builtin(name)) {
            exvector exArgs;
            for (const auto& v : a) exArgs.push_back(inertArgument(v));
            return KValue(kernel_inert_call(name, exArgs));
        }
        return apply(g, a);
    };
    if (f.kind == KValue::Call && f.text() == "@" && !f.items().empty()) {
        // (f@g@h)(x) is f(g(h(x))).
        KValue r = once(f.items().back(), args);
        for (std::size_t i = f.items().size() - 1; i-- > 0;) r = once(f.items()[i], r.kind == KValue::Seq ? r.items() : KSeq{r});
        return r;
    }
    if (f.kind == KValue::Call && f.text() == "@@" && f.items().size() == 2) {
        std::int64_t times;
        if (!kernel_word(f.items()[1], &times) || times < 0)
            throw KError("the power of a composition must be a non-negative integer, got " + kernel_value_text(f.items()[1]));
        if (times == 0) return args.size() == 1 ? args[0] : KValue::seq(args);
        KValue r = once(f.items()[0], args);
        for (std::int64_t i = 1; i < times; ++i) {
            step();
            r = once(f.items()[0], r.kind == KValue::Seq ? r.items() : KSeq{r});
        }
        return r;
    }
    if (f.kind == KValue::Expr && is_a<function>(f.ex()) && kernel_call_name(ex_to<function>(f.ex())) == "D") {
        // D(y)(a) of an unknown function y: the derivative's value at a, kept unevaluated.
        if (std::optional<std::string> head = derivative_text(f.ex())) {
            exvector exArgs;
            for (const auto& v : args) exArgs.push_back(inertArgument(v));
            return KValue(kernel_inert_call(*head, exArgs));
        }
    }
    return std::nullopt;
}

KValue KInterpreter::apply(const KValue& f, KSeq args) {
    if (f.kind == KValue::Proc) {
        // A procedure over machine integers given machine integers runs over words, as call()
        // runs it (map and select apply one to every item of a list).
        const KProc& p = *f.procPtr();
        std::int64_t words[MAX_WORD_ARGS], r;
        if (wordProcedure(p) && wordArguments(args, words) && wordCall(p, words, args.size(), 0, &r)) {
            giveArgList(std::move(args));
            return KValue::integer(r);
        }
        return callProc(p, std::move(args), p.name);
    }
    std::string name;
    if (f.kind == KValue::Expr && kernel_is_name(f.ex(), &name))
        if (const KBuiltin* b = kernel_find_builtin(name)) return (*b)(*this, args);
    if (std::optional<KValue> r = applyOperator(f, args)) return *r;
    throw KError("invalid function call: " + kernel_value_text(f) + " is not a procedure");
}

KValue KInterpreter::callProc(const KProc& p, KSeq args, const std::string& name) {
    KValue r = callProcWith(p, args, name);
    giveArgList(std::move(args));
    return r;
}

KValue KInterpreter::callProcWith(const KProc& p, KSeq& args, const std::string& name) {
    if (frames_.size() >= std::size_t(MAX_CALL_DEPTH)) throw KError("too many levels of recursion");
    if (!p.names->paramTypes.empty()) checkArgumentTypes(*this, *p.names, args, p.name.empty() ? name : p.name);
    if (p.remember) return callProcOther(p, std::move(args), name);
    Frame& frame = frames_.push();
    frame.proc = &p;
    frame.name = p.name.empty() ? &name : &p.name;
    frame.args.swap(args);   // args gets the frame's list from its last call, emptied
    if (!p.names->locals.empty()) {
        frame.locals.resize(p.names->locals.size());
        frame.localSet.assign(p.names->locals.size(), false);
    }
    return runFrame(p);
}

KValue KInterpreter::callProcOther(const KProc& p, KSeq args, const std::string& name) {
    // option remember: results are kept by the arguments.  Arguments that are all machine
    // integers are their words (the common case of a recursion over integers: no text made);
    // any others a text key: a machine integer as its eight bytes behind a byte no text key
    // starts with, any other value as its kind and text.
    KRememberTable& table = *p.rememberTable;
    // The words in place for a few arguments (a call allocates nothing for its key, as a short
    // text key did not), on the heap past them.
    constexpr std::size_t kWordsInPlace = 4;
    const std::size_t count = args.size();
    std::array<std::int64_t, kWordsInPlace> inPlace;
    std::vector<std::int64_t> many(count > kWordsInPlace ? count : 0);
    std::int64_t* const words = count > kWordsInPlace ? many.data() : inPlace.data();
    bool allWords = true;
    for (std::size_t i = 0; i < count && allWords; ++i) allWords = kernel_word(args[i], &words[i]);
    std::string key;
    if (!allWords) {
        for (const auto& v : args) {
            std::int64_t w;
            if (kernel_word(v, &w)) {
                key.push_back('\x01');
                key.append(reinterpret_cast<const char*>(&w), sizeof w);
            } else {
                key += std::to_string(int(v.kind)) + ":" + kernel_value_text(v) + ";";
            }
        }
    }
    const KValue* kept = nullptr;
    std::int64_t keptWord = 0;
    const KRememberTable::Key wordsKey(words, count);
    if (allWords) {
        const KRememberTable::Found found = table.find(wordsKey, &keptWord, &kept);
        if (found == KRememberTable::Found::Word) {
            giveArgList(std::move(args));
            return KValue::integer(keptWord);   // as a call over words made it
        }
    } else if (auto it = table.byText.find(key); it != table.byText.end()) {
        kept = &it->second;
    }
    if (kept != nullptr) {
        giveArgList(std::move(args));
        return *kept;
    }
    Frame& frame = frames_.push();
    frame.proc = &p;
    frame.name = p.name.empty() ? &name : &p.name;
    frame.args.swap(args);
    giveArgList(std::move(args));   // the frame's list from its last call, emptied
    if (!p.names->locals.empty()) {
        frame.locals.resize(p.names->locals.size());
        frame.localSet.assign(p.names->locals.size(), false);
    }
    KValue result = runFrame(p);
    if (allWords) table.keep(wordsKey, result);
    else table.byText[key] = result;
    return result;
}

KValue KInterpreter::runFrame(const KProc& p) {
    try {
        KValue r = exec(*p.names->body, false);
        frames_.pop_back();
        return r;
    } catch (Return& r) {
        frames_.pop_back();
        return r.value.items().size() == 1 ? std::move(r.value.items()[0]) : std::move(r.value);
    } catch (const KError& e) {
        std::string who = *frames_.back().name;
        frames_.pop_back();
        if (e.tagged || who.empty()) throw;
        throw KError("(in " + who + ") " + e.what(), true);
    } catch (...) {
        frames_.pop_back();
        throw;
    }
}

bool KInterpreter::quickEx(const KNode& n, GiNaC::ex& out) {
    switch (n.type) {
    case DAG_INTPOS:
    case DAG_INTNEG:
    case DAG_RATIONAL:
        tick();
        out = n.number;
        return true;
    case DAG_PARAM: {
        if (frames_.empty() || n.index < 1) return false;
        const Frame& f = frames_.back();
        const std::size_t i = std::size_t(n.index - 1);
        if (i >= f.args.size() || f.args[i].kind != KValue::Expr) return false;
        tick();
        out = f.args[i].ex();
        return true;
    }
    default: return false;
    }
}

bool KInterpreter::condition(const KNode& n) {
    // The name true (a loop's while part when none is written): a constant, never assigned.
    if (n.type == DAG_NAME && nameOf(n) == trueName()) {
        tick();
        return true;
    }
    const bool order = n.type == DAG_LESSTHAN || n.type == DAG_LESSEQ;
    // A comparison of two machine integers is decided in machine words.
    if ((order || n.type == DAG_EQUATION || n.type == DAG_INEQUAT) && n.kids.size() == 2) {
        std::int64_t x, y;
        if (peekWord(*n.kids[0], &x)) {
            if (peekWord(*n.kids[1], &y)) {
                tick();
                switch (n.type) {
                case DAG_LESSTHAN: return x < y;
                case DAG_LESSEQ: return x <= y;
                case DAG_EQUATION: return x == y;
                default: return x != y;
                }
            }
            // The left operand is read again below; reading it evaluated nothing.
        }
    }
    // An order of two exact numbers is decided without making the relation value.
    if (order && n.kids.size() == 2) {
        // Operands in order, as eval would take them; a parameter or a written number is read
        // without making a value.
        ex ea, eb;
        std::optional<KValue> va, vb;
        if (!quickEx(*n.kids[0], ea)) va = eval(*n.kids[0]);
        if (!quickEx(*n.kids[1], eb)) vb = eval(*n.kids[1]);
        const bool exprs = (!va || va->kind == KValue::Expr) && (!vb || vb->kind == KValue::Expr);
        const ex& xa = va ? va->ex() : ea;
        const ex& xb = vb ? vb->ex() : eb;
        if (exprs && is_number(xa) && is_number(xb)) {
            const numeric &p = ex_to<numeric>(xa), &q = ex_to<numeric>(xb);
            std::int64_t x, y;
            if (kernel_fixnum(p, &x) && kernel_fixnum(q, &y)) return n.type == DAG_LESSTHAN ? x < y : x <= y;
            if (p.is_rational() && q.is_rational()) return n.type == DAG_LESSTHAN ? p < q : p <= q;
        }
        KValue a = va ? std::move(*va) : KValue(ea);
        KValue b = vb ? std::move(*vb) : KValue(eb);
        return truth(KValue::relation(n.type, std::move(a), std::move(b)));
    }
    return truth(eval(n));
}

bool KInterpreter::truth(const KValue& v) {
    tick();
    switch (v.kind) {
    case KValue::Expr:
        // The names by their symbols (one per text), without copying a name's text.
        if (kernel_is_exactly<symbol>(v.ex())) {
            static const ex yes = kernel_symbol("true"), no = kernel_symbol("false"), fail = kernel_symbol("FAIL");
            if (v.ex().is_equal(yes)) return true;
            if (v.ex().is_equal(no) || v.ex().is_equal(fail)) return false;
        }
        break;
    case KValue::Rel: {
        const KValue &a = v.items()[0], &b = v.items()[1];
        if (v.rel == DAG_EQUATION || v.rel == DAG_INEQUAT) {
            bool eq = a.kind == KValue::Expr && b.kind == KValue::Expr
                          ? (a.ex() - b.ex()).is_zero() || a.ex().is_equal(b.ex())
                          : kernel_value_equal(a, b);
            return v.rel == DAG_EQUATION ? eq : !eq;
        }
        numeric x, y;
        // Exact numbers compare exactly: through floats of Digits digits, 10^40 < 10^40+1 came out false.
        if (a.kind == KValue::Expr && b.kind == KValue::Expr && is_number(a.ex()) && is_number(b.ex())) {
            const numeric &p = ex_to<numeric>(a.ex()), &q = ex_to<numeric>(b.ex());
            if (p.is_rational() && q.is_rational()) return v.rel == DAG_LESSTHAN ? p < q : p <= q;
        }
        if (a.kind == KValue::Expr && b.kind == KValue::Expr && real_value(a.ex(), &x) &&
            real_value(b.ex(), &y))
            return v.rel == DAG_LESSTHAN ? x < y : x <= y;
        break;
    }
    case KValue::And: return truth(v.items()[0]) && truth(v.items()[1]);
    case KValue::Or: return truth(v.items()[0]) || truth(v.items()[1]);
    case KValue::Not: return !truth(v.items()[0]);
    default: break;
    }
    (void)is_true_name;
    throw KError("cannot evaluate boolean: " + kernel_value_text(v));
}

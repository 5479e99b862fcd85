// Conversions between the expression library's DAGs and the kernel's own values:
//   - statement DAG -> KNode tree (kernel_translate), read once per request;
//   - KValue / GiNaC expression -> DAG in normal form (kernel_value_to_dag) for replies:
//       integers INTPOS/INTNEG, fractions RATIONAL, floats FLOAT(mantissa, exponent) rounded to
//       the shown digits, c*t as SUM(t, c), products PROD(factor, exponent) for numeric
//       exponents and POWER otherwise, sums SUM(term, coefficient) with the number term last,
//       calls FUNCTION(name, EXPSEQ), truncated power series SERIES with an O(1) order term.
//   - answer DAG -> KValue (kernel_dag_to_value) for GET answers.
// Sum terms are put in a fixed order (total degree descending, then by variable), so that the
// same result always prints the same way whatever GiNaC's internal order is.
//
// Speed: converting a large result once cost several times GiNaC's computing it.  Sums and
// products are therefore read through GiNaC's stored (rest, coeff) pairs rather than op(), which
// builds a new object per term; each variable's name, NAME and sort rank are found once per
// conversion; terms are ordered by one packed integer key each where the exponents allow; the
// many small DAGs of a sum are cut from one block; machine-size integers skip CLN calls and big
// ones are read from CLN's digits in place.  On expand((1+x+y+z)^20), 1771 terms, the
// conversion went from about 28 to about 2.4 million instructions.  Sums of monomials, the
// commonest large results, take a way of their own (MonomialSum) that keeps a few words per term
// instead of records of terms, factors and powers: about 1.2 million instructions for that sum
// instead of 2.4, in less than half the time.

#include <algorithm>
#include <limits>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <forward_list>
#include <memory>
#include <sstream>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include <cln/integer.h>
#include <gmp.h>

#include "KValue.h"
#include "kernel_analysis.h"
#include "kernel_float_digits.h"
#include "kernel_names.h"
#include "tovu/encode.h"
#include "tovu/errors.h"

using namespace GiNaC;

namespace {

// The parser's stacks hold 1024 entries, so statements it builds nest less deeply than this;
// deeper requests come from hand-made or damaged DAGs.  The stack bound covers small thread
// stacks and sanitizer builds, where each level takes more room.
constexpr int TRANSLATE_MAX_DEPTH = 2000;
constexpr std::size_t TRANSLATE_MAX_STACK_BYTES = 1u << 20;

// Sorts v, whose values are below 2^bits and already in order by their lowest `sorted` bits
// (an index packed below a key), by bytes from bit `sorted` up (a stable counting pass per byte,
// scratch as the other buffer): stable passes over the higher bits keep the order of the lower
// ones, so the bits already in order need none.  For the thousands of packed term keys of an
// expanded power this costs a fraction of a comparison sort; the order is the same.
void radix_sort(std::vector<std::uint64_t>& v, unsigned sorted, unsigned bits, std::vector<std::uint64_t>& scratch) {
    if (v.size() < 256) {
        std::sort(v.begin(), v.end());
        return;
    }
    scratch.resize(v.size());
    std::uint64_t* from = v.data();
    std::uint64_t* to = scratch.data();
    for (unsigned shift = sorted; shift < bits; shift += 8) {
        std::size_t count[257] = {};
        for (std::size_t i = 0; i < v.size(); ++i) ++count[((from[i] >> shift) & 0xff) + 1];
        for (int b = 0; b < 256; ++b) count[b + 1] += count[b];
        for (std::size_t i = 0; i < v.size(); ++i) to[count[(from[i] >> shift) & 0xff]++] = from[i];
        std::swap(from, to);
    }
    if (from != v.data()) std::copy(from, from + v.size(), v.data());
}

// The value of an integer DAG of up to four base-10000 words (below 10^16, so an immediate
// number of CLN's as well) in *value; false for longer ones, words that are not digits and
// other DAGs.
bool small_integer_value(const DagWord* d, std::int64_t* value) {
    const std::size_t len = d != nullptr && dag_is_integer(d) ? dag_length(d) : 0;
    if (len < 2 || len > 5) return false;
    std::int64_t v = 0;
    for (std::size_t i = len - 1; i >= 1; --i) {
        if (d[i] >= 10000) return false;
        v = v * 10000 + std::int64_t(d[i]);
    }
    *value = dag_type(d) == DAG_INTNEG ? -v : v;
    return true;
}

// The value of an integer DAG; one that small_integer_value does not take goes through the
// decimal text.
numeric integer_value(const DagWord* d) {
    std::int64_t v;
    if (small_integer_value(d, &v)) return numeric(long(v));
    return numeric(dag_integer_to_text(d).c_str());
}

struct Translator {
    int depth = 0;
    const char* stackBase = nullptr;

    KNodePtr node(const DagWord* d) {
        if (d == nullptr) throw KError("invalid request");
        char here;
        if (++depth > TRANSLATE_MAX_DEPTH ||
            (stackBase && std::size_t(stackBase - &here) > TRANSLATE_MAX_STACK_BYTES))
            throw KError("expression nesting too deep");
        KNodePtr r = build(d);
        --depth;
        return r;
    }
    KNodePtr opt(const DagWord* d) { return d ? node(d) : nullptr; }

    void kidsFrom(KNode& n, const DagWord* d, std::size_t from, std::size_t to) {
        n.kids.reserve(to - from);
        for (std::size_t i = from; i < to; ++i) n.kids.push_back(node(dag_op(d, i)));
    }

    static std::string nameOf(const DagWord* d) {
        if (d == nullptr) throw KError("invalid parameter");
        unsigned t = dag_type(d);
        if (t == DAG_NAME || t == DAG_STRING) return dag_text(d);
        if (t == DAG_DCOLON || t == DAG_ASSIGN) return nameOf(dag_op(d, 1));   // typed, default
        throw KError("invalid parameter");
    }
    static std::vector<std::string> namesOf(const DagWord* seq) {
        std::vector<std::string> out;
        if (seq == nullptr) return out;
        if (dag_type(seq) != DAG_EXPSEQ) { out.push_back(nameOf(seq)); return out; }
        for (std::size_t i = 1; i < dag_length(seq); ++i) out.push_back(nameOf(dag_op(seq, i)));
        return out;
    }

    // The types of typed parameters (n::integer) into `types`, one per parameter, left empty
    // when no parameter has one.
    void typesOf(const DagWord* seq, std::vector<KNodePtr>& types) {
        if (seq == nullptr) return;
        const bool several = dag_type(seq) == DAG_EXPSEQ;
        const std::size_t count = several ? dag_length(seq) - 1 : 1;
        for (std::size_t i = 0; i < count; ++i) {
            const DagWord* p = several ? dag_op(seq, i + 1) : seq;
            if (p == nullptr || dag_type(p) != DAG_DCOLON || dag_length(p) != 3) continue;
            types.resize(count);
            types[i] = node(dag_op(p, 2));
        }
    }

    KNodePtr build(const DagWord* d) {
        auto n = std::make_shared<KNode>();
        unsigned t = dag_type(d);
        std::size_t len = dag_length(d);
        n->type = t;
        switch (t) {
        case DAG_INTPOS:
        case DAG_INTNEG: {
            // GiNaC shares one object for each small integer; ex(long) takes it without
            // allocating (numbers in statements are mostly small exponents and coefficients).
            // A literal of a few words is read straight into the word, without a number made
            // and dropped on the way.
            std::int64_t k;
            if (!small_integer_value(d, &k)) {
                numeric v = integer_value(d);
                if (!kernel_fixnum(v, &k)) {
                    n->number = v;
                    break;
                }
            }
            n->number = GiNaC::ex(long(k));
            n->isWord = true;
            n->word = k;
            break;
        }
        case DAG_RATIONAL: {
            if (len < 3) throw KError("invalid rational");
            numeric a = integer_value(dag_op(d, 1));
            numeric b = integer_value(dag_op(d, 2));
            if (b.is_zero()) throw KError("division by zero");
            n->number = a / b;
            break;
        }
        case DAG_FLOAT:
            if (len < 3) throw KError("invalid float");
            n->text = dag_integer_to_text(dag_op(d, 1));
            n->index = arith_to_int(dag_op(d, 2));
            break;
        case DAG_NAME:
            n->text = dag_text(d);
            n->name = kernel_name_id(n->text);
            break;
        case DAG_STRING:
            n->text = dag_text(d);
            n->literal = std::make_unique<const KValue>(KValue::str(n->text));
            break;
        case DAG_LOCAL:
        case DAG_PARAM:
            n->index = dag_word(d, 1);
            break;
        case DAG_SUM:
        case DAG_PROD:
            if (len % 2 == 0) throw KError("invalid sum or product");
            kidsFrom(*n, d, 1, len);
            break;
        case DAG_FUNCTION:
        case DAG_TABLEREF:
            if (len < 3) throw KError("invalid function call");
            kidsFrom(*n, d, 1, 3);
            break;
        case DAG_LIST:
        case DAG_SET:
            if (len < 2) throw KError("invalid list");
            kidsFrom(*n, d, 1, 2);
            break;
        case DAG_POWER: case DAG_EQUATION: case DAG_INEQUAT: case DAG_LESSEQ: case DAG_LESSTHAN:
        case DAG_AND: case DAG_OR: case DAG_RANGE: case DAG_ASSIGN: case DAG_CATENATE:
        case DAG_DCOLON:
            if (len != 3) throw KError("invalid expression");
            kidsFrom(*n, d, 1, 3);
            break;
        case DAG_NOT: case DAG_UNEVAL: case DAG_READ: case DAG_SAVE:
            if (len != 2) throw KError("invalid expression");
            kidsFrom(*n, d, 1, 2);
            break;
        case DAG_EXPSEQ: case DAG_STATSEQ:
            kidsFrom(*n, d, 1, len);
            break;
        case DAG_IF:
            if (len < 3) throw KError("invalid if statement");
            kidsFrom(*n, d, 1, len);
            break;
        case DAG_FOR:
            if (len != 7 && len != 5) throw KError("invalid loop");
            for (std::size_t i = 1; i < len; ++i) {
                const DagWord* k = dag_op(d, i);
                // An absent variable or bound is NULL; keep it as an absent part.
                n->kids.push_back(k && !dag_is_null(k) ? node(k) : nullptr);
            }
            break;
        case DAG_STOP:
            break;
        case DAG_CONTROL:
            // An empty statement or a text of comments only: nothing to do.
            n->type = DAG_STATSEQ;
            break;
        case DAG_PROC: {
            if (len < 6) throw KError("invalid procedure");
            auto names = std::make_shared<KProcNames>();
            names->params = namesOf(dag_op(d, 1));
            typesOf(dag_op(d, 1), names->paramTypes);
            names->locals = namesOf(dag_op(d, 2));
            if (const DagWord* o = dag_op(d, 3)) names->options = namesOf(o);
            if (len > 7)
                if (const DagWord* g = dag_op(d, 7); g && !dag_is_null(g)) names->globals = namesOf(g);
            if (std::find(names->options.begin(), names->options.end(), "arrow") != names->options.end())
                names->source = std::make_shared<const std::string>(dag_to_text(d));
            n->kids.push_back(node(dag_op(d, 5)));
            names->body = n->kids[0];
            n->proc = std::move(names);
            break;
        }
        default:
            throw KError(std::string("cannot evaluate a ") +
                         (t >= 1 && t <= DAG_TYPE_COUNT ? dag_type_names[t - 1] : "malformed") +
                         " structure");
        }
        return n;
    }
};

// ---- numbers ------------------------------------------------------------------------------

// An integer DAG from its sign and base-10000 words (least significant first, no leading zero
// word unless the value is 0).
Dag words_dag(bool negative, const std::vector<DagWord>& words) {
    if (words.size() == 1 && words[0] == 0) return dag_zero;
    Dag d = dag_new(words.size() + 1, negative ? DAG_INTNEG : DAG_INTPOS);
    std::copy(words.begin(), words.end(), d + 1);
    return d;
}

// The binary limbs of m >= 0 through CLN's public interface, 64 bits at a time.  Each ldb of 64
// bits makes a heap number (a fixnum holds 62 bits), which made this the larger part of
// converting the denominators of a long series.
void limbs_through_ldb(const cln::cl_I& m, std::size_t limbs, mp_limb_t* out) {
    for (std::size_t k = 0; k < limbs; ++k)
        out[k] = static_cast<mp_limb_t>(cln::cl_I_to_UQ(cln::ldb(m, cln::cl_byte(64, 64 * k))));
}

// CLN keeps a bignum as a heap object: the public reference-count header (cl_heap), its digit
// count, then its 64-bit digits least significant first (two's complement), at the first
// 8-byte boundary after the count.  That layout is CLN's own, not in its public headers, so it
// is checked once against a number of known limbs; where it does not hold, callers fall back to
// limbs_through_ldb.
constexpr std::size_t kBignumCountOffset = sizeof(cln::cl_heap);
constexpr std::size_t kBignumDigitOffset = (sizeof(cln::cl_heap) + sizeof(std::uint32_t) + 7) / 8 * 8;

bool read_bignum_digits(const cln::cl_I& m, std::size_t bits, mp_limb_t* out) {
    static_assert(sizeof(mp_limb_t) == 8, "64-bit limbs expected");
    if (!cln::cl_pointer_p(m.word) || bits == 0) return false;
    const std::size_t limbs = (bits + 63) / 64;
    const auto* object = reinterpret_cast<const unsigned char*>(m.heappointer);
    std::uint32_t count;   // the low half of a 64-bit count on this little-endian machine
    std::memcpy(&count, object + kBignumCountOffset, sizeof count);
    if (count < limbs || count > limbs + 1) return false;   // one more for the sign digit
    std::memcpy(out, object + kBignumDigitOffset, limbs * sizeof(mp_limb_t));
    return out[limbs - 1] >> ((bits - 1) % 64) == 1;   // the top bit where integer_length says
}

bool bignum_layout_holds() {
    static const bool holds = [] {
        // 3 * 2^193 + 5 * 2^128 + 7 * 2^64 + 9: the four limbs 9, 7, 5, 6.
        const cln::cl_I probe = cln::ash(cln::cl_I(3), 193) + cln::ash(cln::cl_I(5), 128) +
                                cln::ash(cln::cl_I(7), 64) + cln::cl_I(9);
        const std::size_t bits = cln::integer_length(probe);
        const std::size_t limbs = (bits + 63) / 64;
        std::vector<mp_limb_t> direct(limbs), expected(limbs);
        limbs_through_ldb(probe, limbs, expected.data());
        return read_bignum_digits(probe, bits, direct.data()) && direct == expected;
    }();
    return holds;
}

// The limbs of m >= 0 (integer_length bits, more than 63) copied from CLN's digits in place.
bool bignum_limbs_in_place(const cln::cl_I& m, std::size_t bits, mp_limb_t* out) {
    return bignum_layout_holds() && read_bignum_digits(m, bits, out);
}

// The base-10000 words of |v| for a CLN integer.  Machine-size values are split directly; larger
// ones go to binary limbs (copied from CLN's digits) and from there to base-100 digits with GMP's
// subquadratic radix conversion, packed two a word.  Base 100 gives half the digits of base 10
// for the same division work, and half the packing: a quarter to a third less time for 8 to 64
// limbs (the denominators of a long series, 1/200! and the like, are 10 to 25).  Printing
// through CLN's ostream instead converted by repeated single-limb division and took several
// times as long as computing 2000! itself.
std::vector<DagWord> integer_words(const cln::cl_I& v) {
    std::vector<DagWord> words;
    cln::cl_I m = cln::abs(v);
    std::size_t bits = cln::integer_length(m);
    if (bits <= 63) {
        auto x = static_cast<std::uint64_t>(cln::cl_I_to_Q(m));
        do {
            words.push_back(static_cast<DagWord>(x % 10000));
            x /= 10000;
        } while (x != 0);
        return words;
    }
    // A DAG holds at most DAG_MAX_LENGTH - 1 words of four decimal digits: a larger integer is
    // refused before its radix conversion, which takes minutes for a billion digits and runs
    // inside GMP, where no interrupt is taken.
    if (double(bits) * 0.30103 / 4 > double(DAG_MAX_LENGTH)) throw KError("object too large");
    std::vector<std::uint64_t> binary = kernel_integer_limbs(m);
    const std::size_t limbs = binary.size();
    // Room for the largest value of `limbs` limbs plus one, as mpn_get_str requires (a limb is
    // less than ten base-100 digits).
    std::vector<unsigned char> digits(limbs * 10 + 2);
    const std::size_t count = mpn_get_str(digits.data(), 100, binary.data(), static_cast<mp_size_t>(limbs));
    std::size_t first = 0;   // mpn_get_str may leave leading zeros
    while (first + 1 < count && digits[first] == 0) ++first;
    words.reserve((count - first + 1) / 2);
    std::size_t end = count;
    for (; end >= first + 2; end -= 2) words.push_back(DagWord(digits[end - 2]) * 100 + digits[end - 1]);
    if (end > first) words.push_back(digits[first]);
    return words;
}

// The commonest numbers of a result (coefficients, exponents) are fixnums.
inline bool fixnum_value(const numeric& n, std::int64_t* value) { return kernel_fixnum(n, value); }

// Consecutive DAGs cut from one block of the current area, for the many small DAGs of a large
// sum: one allocation instead of one per DAG.  The caller counts the words beforehand and fills
// every word of each DAG it takes.  Should the count fall short, further DAGs come from the
// area one by one; words left over stay unused in the block.
struct DagRun {
    DagWord* next = nullptr;
    DagWord* end = nullptr;
    Dag take(std::size_t n, unsigned type) {
        if (std::size_t(end - next) < n) return dag_new(n, type);   // miscounted: not from the run
        Dag d = next;
        next += n;
        d[0] = dag_header(type, n);
        return d;
    }
};

// Words small_int_dag(x) allocates: 0 for a shared constant, else header and digit words.
inline std::size_t small_int_words(std::int64_t x) {
    if (x >= -140 && x < 140) return 0;
    const std::uint64_t m = x < 0 ? 0 - static_cast<std::uint64_t>(x) : static_cast<std::uint64_t>(x);
    // The header and one digit word per four decimal digits (at most five below 2^64).
    return 2 + std::size_t(m >= 10000) + std::size_t(m >= 100000000) + std::size_t(m >= 1000000000000) +
           std::size_t(m >= 10000000000000000);
}

// The base-10000 words of m, least significant first, written at `words` (five at most, as 2^64
// has 20 decimal digits); answers their count.  Eight digits are split off by one 64-bit division and
// cut in two with 32-bit arithmetic, which costs less than a 64-bit division per word.
std::size_t digit_words(std::uint64_t m, DagWord* words) {
    std::size_t count = 0;
    while (m >= 100000000) {
        const auto low = static_cast<std::uint32_t>(m % 100000000);
        m /= 100000000;
        words[count++] = low % 10000;
        words[count++] = low / 10000;
    }
    auto v = static_cast<std::uint32_t>(m);
    do {
        words[count++] = v % 10000;
        v /= 10000;
    } while (v != 0);
    return count;
}

// The INTPOS or INTNEG of a machine integer beyond the shared constants, cut from *run when
// given, else from the current area.
[[gnu::noinline]] Dag int_words_dag(std::int64_t x, DagRun* run) {
    const std::uint64_t m = x < 0 ? 0 - static_cast<std::uint64_t>(x) : static_cast<std::uint64_t>(x);
    const std::size_t words = small_int_words(x);
    const unsigned type = x < 0 ? DAG_INTNEG : DAG_INTPOS;
    Dag d = run ? run->take(words, type) : dag_new(words, type);
    digit_words(m, d + 1);
    return d;
}

// An integer DAG of a machine-size value: a shared small constant or words made directly, cut
// from *run when given.  Inline: nearly every exponent and many coefficients are shared.
inline Dag small_int_dag(std::int64_t x, DagRun* run = nullptr) {
    if (x >= 0 && x < 140) return dag_intpos[x];
    if (x < 0 && x >= -140) return dag_intneg[-x - 1];
    return int_words_dag(x, run);
}

// A list of trivially copyable items with an append the compiler keeps inline (std::vector's
// push_back stayed a call here): converting a sum appends a few factors and variables per term,
// for thousands of terms.  It keeps its room when cleared.
template <class T>
class AppendList {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    void push_back(const T& x) {
        if (size_ == room_) grow(size_ + 1);
        items_[size_++] = x;
    }
    // Appends an item for the caller to fill in place: a record built in a local and copied in
    // whole is read back as wider words than were written, which stalls the processor.
    T& append() {
        if (size_ == room_) grow(size_ + 1);
        return items_[size_++];
    }
    void reserve(std::size_t n) {
        if (n > room_) grow(n);
    }
    void clear() { size_ = 0; }
    std::size_t size() const { return size_; }
    T* data() { return items_.get(); }
    const T* data() const { return items_.get(); }
    T& operator[](std::size_t i) { return items_[i]; }
    const T& operator[](std::size_t i) const { return items_[i]; }
    T* begin() { return items_.get(); }
    T* end() { return items_.get() + size_; }
    const T* begin() const { return items_.get(); }
    const T* end() const { return items_.get() + size_; }

private:
    [[gnu::noinline]] void grow(std::size_t n) {
        const std::size_t room = std::max(n, 2 * room_);
        std::unique_ptr<T[]> items(new T[room]);
        if (size_ != 0) std::memcpy(items.get(), items_.get(), size_ * sizeof(T));
        items_ = std::move(items);
        room_ = room;
    }

    std::unique_ptr<T[]> items_;
    std::size_t size_ = 0, room_ = 0;
};

Dag int_dag(const numeric& n) {
    std::int64_t x;
    if (fixnum_value(n, &x)) return small_int_dag(x);
    cln::cl_I v = cln::the<cln::cl_I>(n.to_cl_N());
    if (cln::integer_length(v) <= 63) {
        return small_int_dag(static_cast<std::int64_t>(cln::cl_I_to_Q(v)));
    }
    return words_dag(cln::minusp(v), integer_words(v));
}

Dag real_dag(const numeric& n, int digits) {
    if (n.is_integer()) return int_dag(n);
    if (n.is_rational()) return dag_new2(DAG_RATIONAL, int_dag(n.numer()), int_dag(n.denom()));
    bool neg;
    std::string ds;
    long e;
    kernel_float_digits(n, digits, &neg, &ds, &e);
    return dag_new_float(dag_integer_from_text((neg && ds != "0" ? "-" : "") + ds), dag_of_int(e));
}

Dag numeric_dag(const numeric& n, int digits) {
    std::int64_t x;
    if (fixnum_value(n, &x)) return small_int_dag(x);
    if (n.is_real()) return real_dag(n, digits);
    numeric re = n.real(), im = n.imag();
    // GiNaC can leave an exact zero imaginary part on a power of I (I^4 = 1+0*I).
    if (im.is_zero() && im.is_rational()) return real_dag(re, digits);
    Dag nameI = kernel_name_dag("I");
    if (re.is_zero()) {
        if (im == 1) return nameI;
        return dag_new2(DAG_SUM, nameI, real_dag(im, digits));
    }
    return dag_new4(DAG_SUM, real_dag(re, digits), dag_one, nameI, real_dag(im, digits));
}

// ---- names, inert calls and indexed names --------------------------------------------------

std::map<std::string, symbol>& symbol_table() {
    static std::map<std::string, symbol> table;
    return table;
}
std::map<std::string, std::pair<std::string, KSeq>>& indexed_table() {
    static std::map<std::string, std::pair<std::string, KSeq>> table;
    return table;
}
std::map<std::pair<std::string, std::size_t>, unsigned>& inert_table() {
    static std::map<std::pair<std::string, std::size_t>, unsigned> table;
    return table;
}

// GiNaC's names of the functions whose language names differ.
std::string language_function_name(const std::string& g) {
    static const std::map<std::string, std::string> names = {
        {"log", "ln"}, {"tgamma", "GAMMA"}, {"asin", "arcsin"}, {"acos", "arccos"},
        {"atan", "arctan"}, {"asinh", "arcsinh"}, {"acosh", "arccosh"}, {"atanh", "arctanh"},
        {"zeta", "Zeta"}, {"psi", "Psi"}, {"Order", "O"}, {"lgamma", "lnGAMMA"},
    };
    auto it = names.find(g);
    return it == names.end() ? g : it->second;
}

// Exact class tests (kernel_is_exactly): is_a's dynamic_cast was a quarter of converting a
// large sum.  symbol has subclasses (realsymbol, possymbol), so its test falls back to is_a.
template <class T>
bool is_exactly(const GiNaC::ex& e) {
    return kernel_is_exactly<T>(e);
}
bool is_symbol(const GiNaC::ex& e) {
    if (is_exactly<symbol>(e)) return true;
    // The classes that make up nearly every result are known not to be symbols; only others
    // pay for the dynamic_cast.
    if (is_exactly<mul>(e) || is_exactly<power>(e) || is_exactly<numeric>(e) || is_exactly<add>(e) ||
        is_exactly<function>(e))
        return false;
    return is_a<symbol>(e);
}

// The factors of a product through op(), for products whose pairs are not read in place.
exvector factors_of(const GiNaC::ex& e) {
    exvector f;
    std::size_t n = e.nops();
    f.reserve(n);
    for (std::size_t i = 0; i < n; ++i) f.push_back(e.op(i));
    return f;
}

// Sums, products and powers are read in place (KValue.h): op() would build a new object for
// every pair, which was most of the time of converting a large sum.
using kernel_detail::ArgumentAccess;
using kernel_detail::PairAccess;
using kernel_detail::PowerAccess;

// Whether a numeric coefficient equals 1 (as GiNaC's own test: a float 1.0 does too).  Inline
// for machine integers, nearly every coefficient and every product's overall one in a
// polynomial; other numbers are compared out of line.
[[gnu::noinline]] bool is_one_number(const numeric& n) {
    static const numeric one(1);   // made on first use, which machine integers never reach
    return n.is_equal(one);
}
inline bool is_one(const GiNaC::ex& c) {
    std::int64_t x;
    if (fixnum_value(ex_to<numeric>(c), &x)) return x == 1;
    return is_one_number(ex_to<numeric>(c));
}

// A real numeric exponent as a double; integers that a double holds exactly without a CLN call.
double exponent_double(const numeric& n) {
    std::int64_t x;
    if (fixnum_value(n, &x) && x > -(std::int64_t(1) << 53) && x < (std::int64_t(1) << 53)) return double(x);
    return n.to_double();
}

// ---- an order of expressions that is the same in every process ---------------------------------
// GiNaC orders the operands of its sums and products by hash values that follow the load address
// of type names and the creation order of symbols, so that order differs from one process to the
// next.  Where terms or factors need an order beyond degrees and names, this one is used: it looks
// only at structure, names and values.  Classes come in the order their printed forms would sort
// (sums and products, then numbers, then names and calls by name, then the rest); a power goes by
// its base, and of two powers of one base the higher comes first.

// The class order above.
int canonical_class(const GiNaC::ex& e) {
    if (is_exactly<add>(e)) return 0;
    if (is_exactly<mul>(e)) return 1;
    if (is_exactly<numeric>(e)) return 2;
    if (is_exactly<function>(e) || is_symbol(e) || is_a<constant>(e)) return 3;
    return 4;
}

std::string canonical_name(const GiNaC::ex& e) {
    if (is_exactly<function>(e)) return ex_to<function>(e).get_name();
    if (is_symbol(e)) return ex_to<symbol>(e).get_name();
    std::ostringstream os;   // the three constants
    os << e;
    return os.str();
}

int canonical_compare(const GiNaC::ex& a, const GiNaC::ex& b);

// The total degree in the variables (real numeric exponents; anything else counts 0), so that
// factors such as (x-1) come before (x^2+1).
double canonical_degree(const GiNaC::ex& e) {
    if (is_symbol(e)) return 1.0;
    if (is_exactly<power>(e)) {
        const GiNaC::ex& x = PowerAccess::exponent_of(ex_to<power>(e));
        if (!is_exactly<numeric>(x) || !ex_to<numeric>(x).is_real()) return 0.0;
        return canonical_degree(PowerAccess::base_of(ex_to<power>(e))) * exponent_double(ex_to<numeric>(x));
    }
    double d = 0.0;
    if (is_exactly<mul>(e)) {
        for (std::size_t i = 0; i < e.nops(); ++i) d += canonical_degree(e.op(i));
    } else if (is_exactly<add>(e)) {
        for (std::size_t i = 0; i < e.nops(); ++i) d = std::max(d, canonical_degree(e.op(i)));
    }
    return d;
}

// The operands of a sum or product in canonical order.
exvector canonical_operands(const GiNaC::ex& e) {
    exvector v = factors_of(e);
    std::sort(v.begin(), v.end(), [](const GiNaC::ex& x, const GiNaC::ex& y) { return canonical_compare(x, y) < 0; });
    return v;
}

// Compares base^expo (expo null: e itself, split when it is a power) with another.
int canonical_compare(const GiNaC::ex& a, const GiNaC::ex* ea, const GiNaC::ex& b, const GiNaC::ex* eb) {
    const GiNaC::ex* ba = &a;
    const GiNaC::ex* bb = &b;
    if (ea == nullptr && is_exactly<power>(a)) {
        ba = &PowerAccess::base_of(ex_to<power>(a));
        ea = &PowerAccess::exponent_of(ex_to<power>(a));
    }
    if (eb == nullptr && is_exactly<power>(b)) {
        bb = &PowerAccess::base_of(ex_to<power>(b));
        eb = &PowerAccess::exponent_of(ex_to<power>(b));
    }
    if (ba != bb) {
        const GiNaC::ex& x = *ba;
        const GiNaC::ex& y = *bb;
        const int cx = canonical_class(x), cy = canonical_class(y);
        if (cx != cy) return cx < cy ? -1 : 1;
        switch (cx) {
        case 2:
            if (int c = ex_to<numeric>(x).compare(ex_to<numeric>(y)); c != 0) return c;
            break;
        case 3: {
            if (int c = canonical_name(x).compare(canonical_name(y)); c != 0) return c;
            const bool fx = is_exactly<function>(x), fy = is_exactly<function>(y);
            if (fx != fy) return fx ? 1 : -1;   // the name before a call of that name
            if (!fx) break;
            [[fallthrough]];
        }
        case 4: {
            if (cx == 4) {
                const char* nx = ex_to<basic>(x).class_name();
                const char* ny = ex_to<basic>(y).class_name();
                if (int c = std::strcmp(nx, ny); c != 0) return c;
            }
            const std::size_t n = x.nops(), m = y.nops();
            for (std::size_t i = 0; i < n && i < m; ++i)
                if (int c = canonical_compare(x.op(i), y.op(i)); c != 0) return c;
            if (n != m) return n < m ? -1 : 1;
            break;
        }
        default: {   // sums and products: the lower degree first, then their operands in order
            const double dx = canonical_degree(x), dy = canonical_degree(y);
            if (dx != dy) return dx < dy ? -1 : 1;
            exvector vx = canonical_operands(x), vy = canonical_operands(y);
            for (std::size_t i = 0; i < vx.size() && i < vy.size(); ++i)
                if (int c = canonical_compare(vx[i], vy[i]); c != 0) return c;
            if (vx.size() != vy.size()) return vx.size() < vy.size() ? -1 : 1;
            break;
        }
        }
    }
    if (ea == eb) return 0;
    static const GiNaC::ex one(1);
    return canonical_compare(eb ? *eb : one, ea ? *ea : one);   // the higher power first
}

int canonical_compare(const GiNaC::ex& a, const GiNaC::ex& b) { return canonical_compare(a, nullptr, b, nullptr); }

struct DagBuilder;

// ---- sums of monomials -----------------------------------------------------------------------
// Most large results are polynomials: sums of terms c * x1^k1 * ... * xm^km with distinct
// variables, exponents from 1 to 65535 and a number c, and perhaps a number term.  For these the
// general ordering of DagBuilder::sum below comes down to its packed key (falling degree, then the
// exponents of the names in their order), and the factors of each product to the order of their
// names.  This builder reads such a sum into a few words per term (the coefficient and a word of
// variable and exponent per factor) and builds the same DAG from them: no records of terms,
// factors and powers, no floating-point exponents, no comparisons of names or GiNaC objects per
// term.  A sum with any other term, with a term holding two variables of one name, with two terms
// of one monomial or with keys too wide for one word is left to the general way, which gives the
// same result for every sum this builder takes.
class MonomialSum {
public:
    // One term: the coefficient times the variables of its words.
    struct Monomial {
        std::int64_t coeffWord;        // the coefficient, when coeff is null
        const GiNaC::numeric* coeff;   // a coefficient that is not a machine integer
        std::uint32_t first, count;    // its words in Parts::words
        std::uint32_t degree;          // the sum of its exponents
    };
    // The lists of one sum, kept from one conversion to the next with the general way's.
    struct Parts {
        AppendList<Monomial> terms;
        // Per factor: its variable's id (then, once the names are ranked, its name's rank) in
        // the high half, its exponent in the low 16 bits.
        AppendList<std::uint32_t> words;
        std::vector<std::uint64_t> keys, scratch;   // sort keys with the term's index below
        std::vector<std::uint32_t> rankOfId;        // by variable id
        std::vector<std::uint64_t> unitOfRank;      // a key's unit of exponent, by name rank
        std::vector<int> idOfRank;                  // by name rank
        std::vector<Dag> nameOfRank;                // NAME by name rank; null for an indexed name
        // The ids of the variables met in this sum, by address: each slot keeps the last
        // variable whose address falls on it.  The terms of a polynomial usually share each
        // variable's GiNaC object, so nearly every look-up ends here.
        struct SeenVariable {
            const GiNaC::basic* object;
            int id;
        };
        std::array<SeenVariable, 64> seen;
        void clear() {
            terms.clear();
            words.clear();
            keys.clear();
        }
    };

    MonomialSum(DagBuilder& builder, Parts& parts) : b_(builder), p_(parts) {}
    // The SUM of a, or null when a is not a sum of monomials (nothing is built in the current
    // area then).
    Dag build(const GiNaC::add& a);

private:
    static constexpr unsigned kExponentBits = 16;
    static constexpr std::uint32_t kExponentMask = (std::uint32_t(1) << kExponentBits) - 1;
    static constexpr std::size_t kMaxVariables = std::size_t(1) << (32 - kExponentBits);

    // What read() gathers of the term being read and of the sum.
    struct Reading {
        std::uint32_t count, degree;   // the term's factors and degree
        std::uint32_t maxExponent;
        std::uint64_t maxDegree;
        std::size_t runWords;
    };
    bool read(const GiNaC::add& a);
    bool variable(const GiNaC::ex& v, std::int64_t exponent, Reading* r);
    bool order();
    Dag emit(const GiNaC::add& a, bool number);
    Dag variable_dag(std::uint32_t rank) {
        Dag name = p_.nameOfRank[rank];
        return name ? name : indexed_dag(rank);
    }
    Dag indexed_dag(std::uint32_t rank);

    DagBuilder& b_;
    Parts& p_;
    std::uint32_t maxExponent_ = 0;
    std::uint64_t maxDegree_ = 0;
    std::size_t runWords_ = 0;   // words of the PRODs and integers emit() cuts from a run
};

struct DagBuilder {
    explicit DagBuilder(int shownDigits) : digits(shownDigits) {}

    int digits;

    // ---- variables seen in this conversion --------------------------------------------------
    // A variable's name, NAME DAG and sort rank are found once per conversion instead of once
    // per occurrence.  Entries hold the symbol, so an address is never reused for another one.
    struct SymbolEntry {
        const basic* ptr;
        GiNaC::ex sym;
        std::string name;
        Dag dag;    // its NAME; nullptr for an indexed name, converted afresh at each use
        int rank;   // order of the name among the names seen; set before a sum is sorted
    };
    static constexpr std::size_t kLinearSymbols = 16;   // searched in order up to this many
    std::vector<SymbolEntry> symbols;
    std::unordered_map<const basic*, int> symbolIndex;   // all entries, once there are more

    // Objects made by op() where pairs could not be read in place; they live as long as the
    // builder so that factors and terms may point at them.
    std::forward_list<GiNaC::ex> keep;
    const GiNaC::ex& kept(GiNaC::ex e) {
        keep.push_front(std::move(e));
        return keep.front();
    }

    // The id of the variable at p when this conversion has seen it, else -1.  Inline for the
    // few variables of most results (a call cost as much as the search); more variables go out
    // of line.
    [[gnu::always_inline]] int seen_symbol(const basic* p) const {
        if (symbols.size() > kLinearSymbols) return seen_symbol_in_index(p);
        for (std::size_t i = 0; i < symbols.size(); ++i)
            if (symbols[i].ptr == p) return int(i);
        return -1;
    }
    [[gnu::noinline]] int seen_symbol_in_index(const basic* p) const {
        auto it = symbolIndex.find(p);
        return it != symbolIndex.end() ? it->second : -1;
    }
    // The id of the variable s, which is given one when it is new.
    [[gnu::always_inline]] int symbol_id(const GiNaC::ex& s) {
        const basic* p = &ex_to<basic>(s);
        const int id = seen_symbol(p);
        return id >= 0 ? id : new_symbol(s, p);
    }
    // The id of e when it is a variable, else -1: a variable seen before is known by its
    // address without asking its class.
    [[gnu::always_inline]] int variable_id(const GiNaC::ex& e) {
        const basic* p = &ex_to<basic>(e);
        const int id = seen_symbol(p);
        if (id >= 0) return id;
        return is_symbol(e) ? new_symbol(e, p) : -1;
    }
    [[gnu::noinline]] int new_symbol(const GiNaC::ex& s, const basic* p) {
        std::string name = ex_to<symbol>(s).get_name();
        Dag dag = indexed_table().count(name) ? nullptr : kernel_name_dag(name.c_str());
        symbols.push_back({p, s, std::move(name), dag, 0});
        int id = int(symbols.size() - 1);
        if (symbols.size() == kLinearSymbols + 1) {
            for (std::size_t i = 0; i < symbols.size(); ++i)
                symbolIndex.emplace(symbols[i].ptr, int(i));
        } else if (symbols.size() > kLinearSymbols + 1) {
            symbolIndex.emplace(p, id);
        }
        return id;
    }

    // Ranks follow the names' order; variables of equal names share a rank.
    std::size_t rankedSymbols = 0;   // symbols with ids below this have a valid rank
    void rank_symbols() {
        rankedSymbols = symbols.size();
        std::vector<int> order(symbols.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = int(i);
        std::sort(order.begin(), order.end(),
                  [&](int a, int b) { return symbols[a].name < symbols[b].name; });
        int rank = -1;
        for (std::size_t k = 0; k < order.size(); ++k) {
            if (k == 0 || symbols[order[k]].name != symbols[order[k - 1]].name) ++rank;
            symbols[order[k]].rank = rank;
        }
    }

    Dag symbol_dag(const GiNaC::ex& e) {
        const SymbolEntry& s = symbols[symbol_id(e)];
        if (s.dag) return s.dag;
        auto it = indexed_table().find(s.name);
        Dag idx = dag_new(it->second.second.size() + 1, DAG_EXPSEQ);
        for (std::size_t i = 0; i < it->second.second.size(); ++i)
            dag_set_op(idx, i + 1, kernel_value_to_dag(it->second.second[i]));
        return dag_new2(DAG_TABLEREF, kernel_name_dag(it->second.first.c_str()), idx);
    }

    Dag seq(const exvector& v) {
        Dag s = dag_new(v.size() + 1, DAG_EXPSEQ);
        for (std::size_t i = 0; i < v.size(); ++i) dag_set_op(s, i + 1, conv(v[i]));
        return s;
    }

    // ---- sort keys ----------------------------------------------------------------------------
    // Sum terms are ordered by: rank (0 polynomial term, 1 anything else, 2 a number), total
    // degree descending, then the variables' exponents compared variable by variable in the
    // order of their names, a larger power of the earlier name first, a term with more variables
    // first.  Exponents are doubles so that fractional and float exponents order too.
    struct Power {
        int sym;   // symbol id while collecting, its rank once the sum is about to be sorted
        double p;
        bool operator<(const Power& o) const { return sym != o.sym ? sym < o.sym : p < o.p; }
    };
    struct Key {
        int rank = 0;
        double degree = 0.0;
        AppendList<Power>* powers = nullptr;   // where the variables go; null: no key wanted
    };

    void add_power(const GiNaC::ex& sym, double p, Key* key) {
        key->powers->push_back({symbol_id(sym), p});
        key->degree += p;
    }
    void collect(const GiNaC::ex& t, double p, Key* key) {
        if (is_exactly<power>(t)) {
            const GiNaC::ex& x = PowerAccess::exponent_of(ex_to<power>(t));
            if (is_exactly<numeric>(x) && ex_to<numeric>(x).is_real()) {
                collect(PowerAccess::base_of(ex_to<power>(t)), p * exponent_double(ex_to<numeric>(x)), key);
                return;
            }
        } else if (is_exactly<mul>(t)) {
            for (const GiNaC::ex& f : factors_of(t)) collect(f, p, key);
            return;
        } else if (is_exactly<numeric>(t)) {
            return;
        }
        if (is_symbol(t)) add_power(t, p, key);
        else key->rank = 1;
    }

    // ---- products -----------------------------------------------------------------------------
    // One factor: base^expo for a power with a numeric exponent (expo set), else the factor whole
    // (expo null) with exponent 1.  Factors are ordered by the name of a variable or of a
    // power's base, and after those, other factors in the order of canonical_compare.
    struct Factor {
        const GiNaC::ex* base;
        const GiNaC::ex* expo;
        int sym;     // id of the variable whose name orders it, or -1
        bool symbolBase = false;   // base is that variable itself
        // The exponent when it is an integer that has a shared DAG (small_int_dag), read when
        // the factor is taken, so that building the DAG does not read the number again (a large
        // sum's numbers are no longer in the processor's caches by then); else kNotSmall.
        std::int16_t small = kNotSmall;
    };
    static constexpr std::int16_t kNotSmall = INT16_MIN;
    static std::int16_t small_exponent(bool fixnum, std::int64_t x) {
        return fixnum && small_int_words(x) == 0 ? std::int16_t(x) : kNotSmall;
    }
    static std::int16_t small_exponent(const GiNaC::ex* expo) {
        std::int64_t x = 0;
        // fixnum_value sets x: it is read only after the call has returned.
        const bool fixnum = expo && fixnum_value(ex_to<numeric>(*expo), &x);
        return small_exponent(fixnum, x);
    }
    // <0, 0 or >0 as a goes before, beside or after b in a product (and, for the terms of a
    // sum that tie on degrees, in the sum: a higher power of one base first).
    int factor_compare(const Factor& a, const Factor& b) const {
        if (a.sym >= 0 && b.sym >= 0) {
            if (a.sym != b.sym) {
                if (std::size_t(a.sym) < rankedSymbols && std::size_t(b.sym) < rankedSymbols) {
                    if (symbols[a.sym].rank != symbols[b.sym].rank) return symbols[a.sym].rank < symbols[b.sym].rank ? -1 : 1;
                } else if (int c = symbols[a.sym].name.compare(symbols[b.sym].name); c != 0) {
                    return c;
                }
            }
        } else if (a.sym >= 0 || b.sym >= 0) {
            return a.sym >= 0 ? -1 : 1;
        }
        return canonical_compare(*a.base, a.expo, *b.base, b.expo);
    }

    static void multiply(GiNaC::ex* coeff, const GiNaC::ex& n) {
        *coeff = ex_to<numeric>(*coeff).mul(ex_to<numeric>(n));
    }

    // A factor f that lives as long as the builder: numbers go into *coeff, the rest to *out,
    // and its variables to the key when one is wanted.
    void add_factor(const GiNaC::ex& f, AppendList<Factor>* out, GiNaC::ex* coeff, Key* key) {
        if (is_exactly<numeric>(f)) { multiply(coeff, f); return; }
        if (key->powers) collect(f, 1.0, key);
        if (is_symbol(f)) { out->push_back({&f, nullptr, symbol_id(f), true}); return; }
        const bool isPower = is_exactly<power>(f);   // power has no subclasses
        const GiNaC::ex* base = &f;
        const GiNaC::ex* expo = nullptr;
        if (isPower) {
            base = &PowerAccess::base_of(ex_to<power>(f));
            if (is_exactly<power>(f) && is_exactly<numeric>(PowerAccess::exponent_of(ex_to<power>(f))))
                expo = &PowerAccess::exponent_of(ex_to<power>(f));
        }
        if (is_symbol(*base)) {
            out->push_back({expo ? base : &f, expo, symbol_id(*base), expo != nullptr, small_exponent(expo)});
            return;
        }
        out->push_back({expo ? base : &f, expo, -1, false, small_exponent(expo)});
    }

    // The factors of the product m in the order of m.op(0..nops-1), reading its pairs in place:
    // a pair (x, c) with a variable x and c != 1 is the power x^c; other pairs whose op() would
    // build something new are taken through op().
    void mul_factors(const mul& m, AppendList<Factor>* out, GiNaC::ex* coeff, Key* key) {
        const epvector& pairs = PairAccess::pairs(m);
        for (std::size_t j = 0; j < pairs.size(); ++j) {
            const GiNaC::ex& r = pairs[j].rest;
            const GiNaC::ex& c = pairs[j].coeff;
            const numeric& cn = ex_to<numeric>(c);
            std::int64_t x = 0;
            const bool fix = fixnum_value(cn, &x);
            if (fix ? x == 1 : is_one(c)) {
                if (is_exactly<symbol>(r)) {   // the commonest factor, as add_factor takes it
                    int id = symbol_id(r);
                    if (key->powers) {
                        key->powers->push_back({id, 1.0});
                        key->degree += 1.0;
                    }
                    out->push_back({&r, nullptr, id, true});
                } else {
                    add_factor(r, out, coeff, key);
                }
            } else if (is_symbol(r)) {
                int id = symbol_id(r);
                if (key->powers) {
                    if (fix || cn.is_real()) {
                        const double p = fix ? exponent_double(cn) : cn.to_double();
                        key->powers->push_back({id, p});
                        key->degree += p;
                    } else {
                        key->rank = 1;
                    }
                }
                out->push_back({&r, &c, id, true, small_exponent(fix, x)});
            } else if (is_exactly<add>(r) && cn.is_integer()) {
                // A sum to an integer power stays as the product holds it: op() would evaluate
                // the power again, which may move a sign out of the sum of a held product.
                add_factor(kept(GiNaC::ex(power(r, c).hold())), out, coeff, key);
            } else {
                add_factor(kept(m.op(j)), out, coeff, key);
            }
        }
        const GiNaC::ex& oc = PairAccess::overall(m);
        if (!is_one(oc)) multiply(coeff, oc);
    }

    // The factors of any product, in op() order.
    void product_factors(const GiNaC::ex& e, AppendList<Factor>* out, GiNaC::ex* coeff, Key* key) {
        if (is_exactly<mul>(e)) {
            mul_factors(ex_to<mul>(e), out, coeff, key);
            return;
        }
        std::size_t n = e.nops();
        for (std::size_t i = 0; i < n; ++i) add_factor(kept(e.op(i)), out, coeff, key);
    }

    // The PROD of factors (without the numeric coefficient); one factor with exponent 1 is that
    // factor alone.
    // Words product() cuts from a run for these (sorted) factors.
    static std::size_t product_words(const Factor* fs, std::size_t n) {
        if (n == 1 && fs[0].expo == nullptr) return 0;
        std::size_t words = 2 * n + 1;
        for (std::size_t i = 0; i < n; ++i) {
            std::int64_t x;
            if (fs[i].expo && fs[i].small == kNotSmall && fixnum_value(ex_to<numeric>(*fs[i].expo), &x))
                words += small_int_words(x);
        }
        return words;
    }

    // A term's variables in order: by insertion for the few of nearly every term, where
    // std::sort's set-up costs more than the sorting.  Entries that compare equal are equal in
    // both fields, so the result is std::sort's.
    static void sort_powers(Power* ps, std::size_t n) {
        if (n > kInsertionSortPowers) {
            std::sort(ps, ps + n);
            return;
        }
        for (std::size_t i = 1; i < n; ++i)
            for (std::size_t k = i; k > 0 && ps[k] < ps[k - 1]; --k) std::swap(ps[k], ps[k - 1]);
    }
    static constexpr std::size_t kInsertionSortPowers = 16;

    void sort_factors(Factor* fs, std::size_t n) const {
        // Stable insertion sort: products have few factors.  Ranks follow the names, so two
        // ranked variables compare by rank.
        for (std::size_t i = 1; i < n; ++i) {
            for (std::size_t k = i; k > 0 && factor_compare(fs[k], fs[k - 1]) < 0; --k) std::swap(fs[k], fs[k - 1]);
        }
    }

    // The PROD of sorted factors, its PROD and integer exponents cut from *run when given.
    Dag product(const Factor* fs, std::size_t n, DagRun* run) {
        if (n == 1 && fs[0].expo == nullptr) return conv(*fs[0].base);
        Dag p = run ? run->take(2 * n + 1, DAG_PROD) : dag_new(2 * n + 1, DAG_PROD);
        for (std::size_t i = 0; i < n; ++i) {
            Dag base = fs[i].symbolBase ? symbols[fs[i].sym].dag : nullptr;
            dag_set_op(p, 2 * i + 1, base ? base : conv(*fs[i].base));
            Dag expo = dag_one;
            if (fs[i].small != kNotSmall) {
                expo = small_int_dag(fs[i].small);
            } else if (fs[i].expo) {   // always a number
                std::int64_t x;
                expo = fixnum_value(ex_to<numeric>(*fs[i].expo), &x) ? small_int_dag(x, run) : conv(*fs[i].expo);
            }
            dag_set_op(p, 2 * i + 2, expo);
        }
        return p;
    }

    // ---- sums ---------------------------------------------------------------------------------
    struct Term {
        enum Kind : unsigned char { Number, Single, Product } kind;
        bool coeffFixnum = false;           // Product: the coefficient is coeffWord
        int rank;
        double degree;
        std::uint32_t powFirst, powCount;   // its variables in the sum's power list
        std::uint32_t facFirst, facCount;   // a product's factors in the sum's factor list
        const GiNaC::ex* item;              // Number: the number; Single: the term
        // Product: its numeric coefficient, the sum's own (pairCoeff) or one made here (coeff).
        // The sum's is not copied: a copy would write its count, and dropping the copy write it
        // again after the DAG is built, when a large sum's numbers are no longer in the caches.
        const GiNaC::ex* pairCoeff = nullptr;
        GiNaC::ex coeff;
        std::int64_t coeffWord = 0;         // the coefficient when it is a machine integer
        const numeric& coefficient() const { return ex_to<numeric>(pairCoeff ? *pairCoeff : coeff); }
    };
    struct SumParts {
        std::vector<Term> terms;
        AppendList<Power> powers;
        AppendList<Factor> factors;
        std::vector<std::uint32_t> order;
        std::vector<std::pair<std::uint64_t, std::uint32_t>> keys;
        std::vector<std::uint64_t> packed;
        std::vector<std::uint64_t> scratch;
        MonomialSum::Parts monomials;
        void clear() {
            monomials.clear();
            terms.clear();
            powers.clear();
            factors.clear();
            order.clear();
            keys.clear();
            packed.clear();
        }
    };
    // For terms that tie on rank, degree and variables (terms with calls or other non-polynomial
    // factors): their factors compared in order, fewer factors first, then the coefficients.
    // Products' factors must be sorted.  Without this the tie would keep GiNaC's order.
    int term_compare(const Term& a, const Term& b, const SumParts& s) const {
        Factor fa1, fb1;
        const Factor* fa = term_factors(a, s, &fa1);
        const Factor* fb = term_factors(b, s, &fb1);
        std::size_t na = a.kind == Term::Product ? a.facCount : (a.kind == Term::Single ? 1 : 0);
        std::size_t nb = b.kind == Term::Product ? b.facCount : (b.kind == Term::Single ? 1 : 0);
        for (std::size_t i = 0; i < na && i < nb; ++i)
            if (int c = factor_compare(fa[i], fb[i]); c != 0) return c;
        if (na != nb) return na < nb ? -1 : 1;
        const numeric& ca = a.kind == Term::Number ? ex_to<numeric>(*a.item) : a.coefficient();
        const numeric& cb = b.kind == Term::Number ? ex_to<numeric>(*b.item) : b.coefficient();
        return ca.compare(cb);
    }
    const Factor* term_factors(const Term& t, const SumParts& s, Factor* single) const {
        if (t.kind == Term::Product) return s.factors.data() + t.facFirst;
        if (t.kind == Term::Single) {
            const GiNaC::ex& e = *t.item;
            int sym = -1;
            if (is_symbol(e))
                sym = seen_symbol(&ex_to<basic>(e));
            else if (is_exactly<power>(e) && is_symbol(PowerAccess::base_of(ex_to<power>(e))))
                sym = seen_symbol(&ex_to<basic>(PowerAccess::base_of(ex_to<power>(e))));
            *single = {&e, nullptr, sym, false};
        }
        return single;
    }

    // The lists of the sums being converted, one set per nesting level, kept from one conversion
    // to the next: allocating and freeing a large sum's lists each time cost more than filling
    // them (a large block makes malloc consolidate its free lists).  They keep the size of the
    // largest sum converted so far.
    struct SumLevel {
        SumParts& parts;
        SumLevel() : parts(take()) {}
        ~SumLevel() {
            parts.clear();   // drops the references to GiNaC objects, keeps the room
            --depth();
        }
        SumLevel(const SumLevel&) = delete;
        SumLevel& operator=(const SumLevel&) = delete;
        static int& depth() {
            static thread_local int d = 0;
            return d;
        }
        static SumParts& take() {
            static thread_local std::vector<std::unique_ptr<SumParts>> levels;
            int d = depth();
            if (std::size_t(d) >= levels.size()) levels.push_back(std::make_unique<SumParts>());
            ++depth();
            return *levels[d];
        }
    };

    // A term t (living as long as the builder) as op(i) of the sum gives it.
    void add_term(const GiNaC::ex& t, SumParts* s) {
        Term term{Term::Single, false, 0, 0.0, std::uint32_t(s->powers.size()), 0,
                  std::uint32_t(s->factors.size()), 0, &t, nullptr, GiNaC::ex(1)};
        Key key{0, 0.0, &s->powers};
        if (is_exactly<numeric>(t)) {
            term.kind = Term::Number;
            key.rank = 2;
        } else if (is_exactly<mul>(t)) {
            term.kind = Term::Product;
            mul_factors(ex_to<mul>(t), &s->factors, &term.coeff, &key);
        } else {
            collect(t, 1.0, &key);
        }
        finish_term(term, key, s);
    }
    void finish_term(Term& term, const Key& key, SumParts* s) {
        term.rank = key.rank;
        term.degree = key.degree;
        term.powCount = std::uint32_t(s->powers.size() - term.powFirst);
        term.facCount = std::uint32_t(s->factors.size() - term.facFirst);
        term.coeffFixnum = term.kind == Term::Product && fixnum_value(term.coefficient(), &term.coeffWord);
        s->terms.push_back(std::move(term));
    }

    // Pair (r, c) of a sum, the term r*c, c != 1, read in place where op() would give a product
    // of the variable r, of r's own power of a variable, or of r's factors, and then c.
    bool add_scaled_term(const GiNaC::ex& r, const GiNaC::ex& c, SumParts* s) {
        Term term{Term::Product, false, 0, 0.0, std::uint32_t(s->powers.size()), 0,
                  std::uint32_t(s->factors.size()), 0, nullptr, &c, GiNaC::ex()};
        Key key{0, 0.0, &s->powers};
        // The class is read once: a product (the commonest term) would otherwise be asked for
        // it four times.  The three classes exclude one another, so the order of the tests
        // does not matter.
        const GiNaC::registered_class_info* cls = &ex_to<basic>(r).get_class_info();
        const bool isMul = cls == &mul::get_class_info_static();
        const bool isPower = cls == &power::get_class_info_static();
        if (!isMul && !isPower && is_symbol(r)) {
            add_power(r, 1.0, &key);
            s->factors.push_back({&r, nullptr, symbol_id(r), true});
        } else if (isPower && is_symbol(PowerAccess::base_of(ex_to<power>(r))) &&
                   is_exactly<numeric>(PowerAccess::exponent_of(ex_to<power>(r)))) {
            const GiNaC::ex& b = PowerAccess::base_of(ex_to<power>(r));
            const GiNaC::ex& x = PowerAccess::exponent_of(ex_to<power>(r));
            if (ex_to<numeric>(x).is_real()) add_power(b, exponent_double(ex_to<numeric>(x)), &key);
            else key.rank = 1;
            s->factors.push_back({&b, &x, symbol_id(b), true, small_exponent(&x)});
        } else if (isMul && is_one(PairAccess::overall(ex_to<mul>(r)))) {
            GiNaC::ex none(1);
            mul_factors(ex_to<mul>(r), &s->factors, &none, &key);
        } else {
            return false;
        }
        finish_term(term, key, s);
        return true;
    }

    // The order of the terms by one 64-bit key each, when every exponent is a positive integer
    // and each term has a variable at most once: then comparing the variables' lists as the
    // general comparison does is comparing the dense exponent vectors (indexed by name rank),
    // larger first, an absent variable counting as exponent 0.  The key packs, from the top:
    // rank, (max degree - degree), and (max exponent - exponent) for each name rank; ties keep
    // the terms' order through the index.  Answers false when the key does not fit.
    bool packed_order(SumParts& s) const {
        double maxExp = 0, maxDeg = 0;
        for (const Power& p : s.powers) {
            if (!(p.p >= 1 && p.p <= 65535) || p.p != double(std::uint32_t(p.p))) return false;
            maxExp = std::max(maxExp, p.p);
        }
        for (const Term& t : s.terms) maxDeg = std::max(maxDeg, t.degree);
        const unsigned ranks = symbols.empty() ? 0 : unsigned(symbols.size());
        const unsigned eBits = unsigned(std::bit_width(std::uint64_t(maxExp)));
        const unsigned dBits = unsigned(std::bit_width(std::uint64_t(maxDeg)));
        if (2 + dBits + std::uint64_t(ranks) * eBits > 64) return false;
        const std::uint64_t topExp = std::uint64_t(maxExp);
        const unsigned expBits = ranks * eBits;   // at most 62 when there are exponents (eBits > 0)
        // The exponent fields of a term without variables (each holds max - 0).  A term's key
        // takes each of its exponents off its variable's field, which never borrows from the
        // next field (no exponent is past the max).
        std::uint64_t noVariables = 0;
        for (unsigned r = 0; r < ranks; ++r) noVariables = (noVariables << eBits) | topExp;
        std::vector<std::pair<std::uint64_t, std::uint32_t>>& keys = s.keys;
        keys.resize(s.terms.size());
        for (std::size_t i = 0; i < s.terms.size(); ++i) {
            const Term& t = s.terms[i];
            std::uint64_t exps = noVariables, seen = 0;
            for (std::uint32_t k = 0; k < t.powCount; ++k) {
                const Power& p = s.powers[t.powFirst + k];
                const std::uint64_t bit = std::uint64_t(1) << p.sym;
                if (seen & bit) return false;   // two variables of one name
                seen |= bit;
                exps -= std::uint64_t(p.p) << ((ranks - 1 - unsigned(p.sym)) * eBits);
            }
            std::uint64_t key = std::uint64_t(t.rank);
            key = (key << dBits) | (std::uint64_t(maxDeg) - std::uint64_t(t.degree));
            keys[i] = {expBits == 0 ? key : (key << expBits) | exps, std::uint32_t(i)};
        }
        // With the term's index packed below the key the sort compares plain integers, which
        // is cheaper than comparing (key, index) pairs; the order is the same.
        const unsigned keyBits = 2 + dBits + ranks * eBits;
        const unsigned indexBits = unsigned(std::bit_width(std::uint64_t(keys.size())));
        if (keyBits + indexBits <= 64) {
            std::vector<std::uint64_t>& packed = s.packed;
            packed.resize(keys.size());
            for (std::size_t i = 0; i < keys.size(); ++i) packed[i] = (keys[i].first << indexBits) | keys[i].second;
            radix_sort(packed, indexBits, keyBits + indexBits, s.scratch);
            const std::uint64_t indexMask = (std::uint64_t(1) << indexBits) - 1;
            for (std::size_t i = 0; i < keys.size(); ++i)
                keys[i] = {packed[i] >> indexBits, std::uint32_t(packed[i] & indexMask)};
        } else {
            std::sort(keys.begin(), keys.end());
        }
        for (std::size_t i = 0; i < keys.size(); ++i) s.order[i] = keys[i].second;
        // Terms of one key (non-polynomial factors beside the same variables) in their own order.
        for (std::size_t i = 0; i < keys.size();) {
            std::size_t j = i + 1;
            while (j < keys.size() && keys[j].first == keys[i].first) ++j;
            if (j - i > 1)
                std::sort(s.order.begin() + i, s.order.begin() + j, [&](std::uint32_t ia, std::uint32_t ib) {
                    return term_compare(s.terms[ia], s.terms[ib], s) < 0;
                });
            i = j;
        }
        return true;
    }

    Dag sum(const GiNaC::ex& e) {
        SumLevel level;
        SumParts& s = level.parts;
        if (is_exactly<add>(e)) {
            MonomialSum monomials(*this, s.monomials);
            if (Dag d = monomials.build(ex_to<add>(e))) return d;
        }
        std::size_t n = e.nops();
        s.terms.reserve(n);
        s.powers.reserve(3 * n);
        s.factors.reserve(3 * n);
        if (is_exactly<add>(e)) {
            const epvector& pairs = PairAccess::pairs(ex_to<add>(e));
            for (std::size_t i = 0; i < pairs.size(); ++i) {
                const GiNaC::ex& r = pairs[i].rest;
                const GiNaC::ex& c = pairs[i].coeff;
                if (is_one(c)) add_term(r, &s);
                else if (!add_scaled_term(r, c, &s)) add_term(kept(e.op(i)), &s);
            }
            if (n > pairs.size()) add_term(PairAccess::overall(ex_to<add>(e)), &s);
        } else {
            for (std::size_t i = 0; i < n; ++i) add_term(kept(e.op(i)), &s);
        }

        // Names to ranks, then each term's variables in order of name and exponent.
        rank_symbols();
        for (Power& p : s.powers) p.sym = symbols[p.sym].rank;
        for (const Term& t : s.terms) sort_powers(s.powers.data() + t.powFirst, t.powCount);

        // Each product's factors in order (term_compare reads them).
        std::size_t runWords = 0;
        for (Term& t : s.terms) {
            if (t.kind != Term::Product) continue;
            Factor* fs = s.factors.data() + t.facFirst;
            sort_factors(fs, t.facCount);
            runWords += product_words(fs, t.facCount);
            if (t.coeffFixnum) runWords += small_int_words(t.coeffWord);
        }

        std::vector<std::uint32_t>& order = s.order;
        order.resize(s.terms.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = std::uint32_t(i);
        if (!packed_order(s))
            std::sort(order.begin(), order.end(), [&](std::uint32_t ia, std::uint32_t ib) {
            const Term& a = s.terms[ia];
            const Term& b = s.terms[ib];
            if (a.rank != b.rank) return a.rank < b.rank;
            if (a.degree != b.degree) return a.degree > b.degree;
            const Power* pa = s.powers.data() + a.powFirst;
            const Power* pb = s.powers.data() + b.powFirst;
            for (std::uint32_t i = 0; i < a.powCount && i < b.powCount; ++i) {
                if (pa[i].sym != pb[i].sym) return pa[i].sym < pb[i].sym;
                if (pa[i].p != pb[i].p) return pa[i].p > pb[i].p;
            }
            if (a.powCount != b.powCount) return a.powCount > b.powCount;
            return term_compare(a, b, s) < 0;
        });

        // The SUM and the products' PRODs and machine-size integers come from one block.
        const std::size_t sumWords = 2 * s.terms.size() + 1;
        if (sumWords > DAG_MAX_LENGTH) return dag_new(sumWords, DAG_SUM);   // raises "object too large"
        DagRun run;
        run.next = storage_alloc_current(sumWords + runWords);
        run.end = run.next + sumWords + runWords;
        Dag d = run.take(sumWords, DAG_SUM);
        for (std::size_t i = 0; i < order.size(); ++i) {
            const Term& t = s.terms[order[i]];
            Dag term = nullptr;
            Dag coeff = dag_one;
            switch (t.kind) {
            case Term::Number: term = numeric_dag(ex_to<numeric>(*t.item), digits); break;
            case Term::Single: term = conv(*t.item); break;
            case Term::Product: {
                term = product(s.factors.data() + t.facFirst, t.facCount, &run);
                if (t.coeffFixnum) coeff = small_int_dag(t.coeffWord, &run);
                else imaginary_coefficient(t.coefficient(), &term, &coeff);
                break;
            }
            }
            dag_set_op(d, 2 * i + 1, term);
            dag_set_op(d, 2 * i + 2, coeff);
        }
        return d;
    }

    // The coefficient of a product term; a purely imaginary one (b*I) puts I among the factors
    // and keeps b as the coefficient, so that the sum prints with one sign (x-1/2*I*y).
    void imaginary_coefficient(const numeric& c, Dag* term, Dag* coeff) {
        if (c.is_real() || !c.real().is_zero()) {
            *coeff = numeric_dag(c, digits);
            return;
        }
        *coeff = numeric_dag(c.imag(), digits);
        Dag i = kernel_name_dag("I");
        if (dag_type(*term) == DAG_PROD) {
            std::size_t n = dag_length(*term);
            Dag p = dag_new(n + 2, DAG_PROD);
            dag_set_op(p, 1, i);
            dag_set_op(p, 2, dag_one);
            for (std::size_t k = 1; k < n; ++k) dag_set_op(p, k + 2, dag_op(*term, k));
            *term = p;
        } else {
            *term = dag_new4(DAG_PROD, i, dag_one, *term, dag_one);
        }
    }

    Dag product_dag(const GiNaC::ex& e) {
        GiNaC::ex c(1);
        AppendList<Factor> factors;
        Key none;
        product_factors(e, &factors, &c, &none);
        sort_factors(factors.data(), factors.size());
        Dag p = product(factors.data(), factors.size(), nullptr);
        if (is_one(c)) return p;
        Dag coeff;
        imaginary_coefficient(ex_to<numeric>(c), &p, &coeff);
        return dag_new2(DAG_SUM, p, coeff);
    }

    Dag power_dag(const power& p) {
        static const GiNaC::ex e1 = exp(GiNaC::ex(1));
        const GiNaC::ex& base = PowerAccess::base_of(p);
        const GiNaC::ex& expo = PowerAccess::exponent_of(p);
        if (base.is_equal(e1)) return dag_new2(DAG_FUNCTION, kernel_name_dag("exp"), seq({expo}));
        return dag_new2(is_exactly<numeric>(expo) ? DAG_PROD : DAG_POWER, conv(base), conv(expo));
    }

    // A call: its name in the language, found once per function and kept (interned names live
    // as long as the process).
    // The head of a derivative's call: D(f) from the inert function named "D(f)", nested for
    // D(D(f)); a plain name otherwise.
    static Dag derivative_head(const std::string& text) {
        if (text.size() > 3 && text.compare(0, 2, "D(") == 0 && text.back() == ')')
            return dag_new2(DAG_FUNCTION, kernel_name_dag("D"),
                            dag_new1(DAG_EXPSEQ, derivative_head(text.substr(2, text.size() - 3))));
        return kernel_name_dag(text.c_str());
    }

    Dag call_dag(const function& f, const exvector& args) {
        static std::unordered_map<unsigned, Dag> names;   // by GiNaC's function serial; null: ".."
        // D(f)(u), the derivative of an unknown function at an expression (diff(f(x^2), x)).
        if (const std::string& g = f.get_name(); g.size() > 3 && g.compare(0, 2, "D(") == 0)
            return dag_new2(DAG_FUNCTION, derivative_head(g), seq(args));
        Dag name;
        auto it = names.find(f.get_serial());
        if (it != names.end()) {
            name = it->second;
        } else {
            std::string text = language_function_name(f.get_name());
            name = text == ".." ? nullptr : kernel_name_dag(text.c_str());
            names.emplace(f.get_serial(), name);
        }
        // A range inside an unevaluated call (int(f, x = a..b)).
        if (name == nullptr) {
            if (args.size() == 2) return dag_new2(DAG_RANGE, conv(args[0]), conv(args[1]));
            name = kernel_name_dag("..");
        }
        return dag_new2(DAG_FUNCTION, name, seq(args));
    }

    // The commonest classes are told by exact class tests first: is_a's dynamic_cast compares
    // type names for every class it passes, which was a third of converting a small result.
    Dag conv(const GiNaC::ex& e) {
        if (is_exactly<numeric>(e)) return numeric_dag(ex_to<numeric>(e), digits);
        if (is_symbol(e)) return symbol_dag(e);
        if (is_exactly<add>(e)) return sum(e);
        if (is_exactly<mul>(e)) return product_dag(e);
        if (is_exactly<power>(e)) return power_dag(ex_to<power>(e));
        if (is_exactly<function>(e)) return call_dag(ex_to<function>(e), ArgumentAccess::of(ex_to<function>(e)));
        if (is_a<constant>(e)) {
            if (e.is_equal(Pi)) return kernel_name_dag("Pi");
            if (e.is_equal(Catalan)) return kernel_name_dag("Catalan");
            if (e.is_equal(Euler)) return kernel_name_dag("gamma");
            std::ostringstream os;
            os << e;
            return kernel_name_dag(os.str().c_str());
        }
        if (is_a<add>(e)) return sum(e);
        if (is_a<mul>(e)) return product_dag(e);
        if (is_a<function>(e)) return call_dag(ex_to<function>(e), exvector(e.begin(), e.end()));
        if (is_a<relational>(e)) {
            const relational& r = ex_to<relational>(e);
            Dag l = conv(e.op(0)), rr = conv(e.op(1));
            if (r.info(info_flags::relation_equal)) return dag_new2(DAG_EQUATION, l, rr);
            if (r.info(info_flags::relation_not_equal)) return dag_new2(DAG_INEQUAT, l, rr);
            if (r.info(info_flags::relation_less)) return dag_new2(DAG_LESSTHAN, l, rr);
            if (r.info(info_flags::relation_less_or_equal)) return dag_new2(DAG_LESSEQ, l, rr);
            if (r.info(info_flags::relation_greater)) return dag_new2(DAG_LESSTHAN, rr, l);
            return dag_new2(DAG_LESSEQ, rr, l);
        }
        if (is_a<lst>(e)) {
            exvector v(e.begin(), e.end());
            return dag_new1(DAG_LIST, seq(v));
        }
        if (is_a<matrix>(e)) {
            // matrix([[row 1], [row 2], ...]), the call the typesetter lays out as a grid.
            const matrix& m = ex_to<matrix>(e);
            Dag rows = dag_new(m.rows() + 1, DAG_EXPSEQ);
            for (unsigned i = 0; i < m.rows(); ++i) {
                exvector row;
                for (unsigned j = 0; j < m.cols(); ++j) row.push_back(m(i, j));
                dag_set_op(rows, i + 1, dag_new1(DAG_LIST, seq(row)));
            }
            return dag_new2(DAG_FUNCTION, kernel_name_dag("matrix"),
                            dag_new1(DAG_EXPSEQ, dag_new1(DAG_LIST, rows)));
        }
        if (is_a<pseries>(e)) return series(ex_to<pseries>(e));
        std::ostringstream os;
        os << e;
        throw KError("cannot convert " + os.str());
    }

    Dag series(const pseries& s) {
        GiNaC::ex var = s.get_var(), point = s.get_point();
        Dag head = conv(var - point);
        std::size_t n = s.nops();
        Dag d = dag_new(2 * n + 2, DAG_SERIES);
        dag_set_op(d, 1, head);
        for (std::size_t i = 0; i < n; ++i) {
            GiNaC::ex c = s.coeffop(i);
            GiNaC::ex k = s.exponop(i);
            Dag cd = is_order_function(c)
                         ? dag_new2(DAG_FUNCTION, kernel_name_dag("O"), seq({GiNaC::ex(1)}))
                         : conv(c);
            dag_set_op(d, 2 * i + 2, cd);
            long kk = is_a<numeric>(k) && ex_to<numeric>(k).is_integer() ? ex_to<numeric>(k).to_long() : 0;
            d[2 * i + 3] = DagWord(kk);
        }
        return d;
    }
};

// ---- sums of monomials, continued --------------------------------------------------------------

Dag MonomialSum::build(const GiNaC::add& a) {
    if (!read(a) || !order()) return nullptr;
    return emit(a, a.nops() > PairAccess::pairs(a).size());
}

// Each pair (rest, coeff) of the sum as a monomial: rest is a variable, a variable's power or a
// product of those with overall coefficient 1, as GiNaC keeps the terms of a polynomial.  A
// coefficient equal to 1 counts as the integer 1, as in the general way.  The words emit() takes
// from its run are counted on the way.
bool MonomialSum::read(const GiNaC::add& a) {
    const epvector& pairs = PairAccess::pairs(a);
    p_.terms.reserve(pairs.size());
    p_.seen.fill({nullptr, -1});
    Reading r{0, 0, 0, 0, 0};
    for (const expair& pair : pairs) {
        std::int64_t coeffWord = 1;
        const numeric* coeff = nullptr;
        const numeric& c = ex_to<numeric>(pair.coeff);
        if (fixnum_value(c, &coeffWord))
            r.runWords += small_int_words(coeffWord);
        else if (!is_one(pair.coeff))
            coeff = &c;
        const auto first = std::uint32_t(p_.words.size());
        r.count = r.degree = 0;
        // The class is read once; mul and power have no subclasses.
        const GiNaC::basic& rest = ex_to<basic>(pair.rest);
        const GiNaC::registered_class_info* cls = &rest.get_class_info();
        if (cls == &mul::get_class_info_static()) {
            const mul& product = static_cast<const mul&>(rest);
            if (!is_one(PairAccess::overall(product))) return false;
            for (const expair& factor : PairAccess::pairs(product)) {
                std::int64_t k;
                if (!fixnum_value(ex_to<numeric>(factor.coeff), &k) || !variable(factor.rest, k, &r))
                    return false;
            }
        } else if (cls == &power::get_class_info_static()) {
            const power& p = static_cast<const power&>(rest);
            const GiNaC::ex& k = PowerAccess::exponent_of(p);
            std::int64_t x;
            if (!is_exactly<numeric>(k) || !fixnum_value(ex_to<numeric>(k), &x) ||
                !variable(PowerAccess::base_of(p), x, &r))
                return false;
        } else if (!variable(pair.rest, 1, &r)) {
            return false;
        }
        // A lone variable to the power 1 (the one term of degree 1) is its NAME; other terms
        // are a PROD.
        if (r.degree != 1) r.runWords += 2 * std::size_t(r.count) + 1;
        r.maxDegree = std::max(r.maxDegree, std::uint64_t(r.degree));
        Monomial& m = p_.terms.append();
        m.coeffWord = coeffWord;
        m.coeff = coeff;
        m.first = first;
        m.count = r.count;
        m.degree = r.degree;
    }
    maxExponent_ = r.maxExponent;
    maxDegree_ = r.maxDegree;
    runWords_ = r.runWords;
    return true;
}

// Appends the factor v^exponent to the term being read; false when v is not a variable or the
// exponent is out of range.
[[gnu::always_inline]] inline bool MonomialSum::variable(const GiNaC::ex& v, std::int64_t exponent,
                                                         Reading* r) {
    if (exponent < 1 || exponent > std::int64_t(kExponentMask)) return false;
    const GiNaC::basic* object = &ex_to<basic>(v);
    Parts::SeenVariable& seen = p_.seen[(reinterpret_cast<std::uintptr_t>(object) / 16) % p_.seen.size()];
    if (seen.object != object) {
        const int id = b_.variable_id(v);
        if (id < 0 || std::size_t(id) >= kMaxVariables) return false;
        seen = {object, id};
    }
    const int id = seen.id;
    const auto k = std::uint32_t(exponent);
    p_.words.push_back((std::uint32_t(id) << kExponentBits) | k);
    ++r->count;
    r->degree += k;
    r->maxExponent = std::max(r->maxExponent, k);
    r->runWords += small_int_words(exponent);
    return true;
}

// Ranks the names, puts each term's factors in the order of their names and sorts the terms by
// one key each: from the top, (all ones - degree), then (all ones - exponent) for each name rank
// but the last, so that a smaller key comes first.  The last rank needs no field: the degree and
// the other exponents fix its exponent.  The term's index below the key makes every key distinct
// and leaves the sort nothing to compare but integers.  Variables are told apart by their names
// alone, as in the general way.  False when a term holds two variables of one name, when two
// terms have one monomial (the general way orders both by more than names and exponents), or
// when the keys do not fit a word.
bool MonomialSum::order() {
    b_.rank_symbols();
    const std::size_t ids = b_.symbols.size();
    std::size_t ranks = 0;
    p_.rankOfId.resize(ids);
    for (std::size_t id = 0; id < ids; ++id) {
        p_.rankOfId[id] = std::uint32_t(b_.symbols[id].rank);
        ranks = std::max(ranks, std::size_t(b_.symbols[id].rank) + 1);
    }
    // Variables of one name share a rank: GiNaC may hold one variable in several objects.
    p_.idOfRank.assign(ranks, -1);
    p_.nameOfRank.resize(ranks);
    for (std::size_t id = 0; id < ids; ++id) {
        const std::uint32_t rank = p_.rankOfId[id];
        if (p_.idOfRank[rank] >= 0) continue;
        p_.idOfRank[rank] = int(id);
        p_.nameOfRank[rank] = b_.symbols[id].dag;
    }
    const std::size_t n = p_.terms.size();
    const unsigned eBits = unsigned(std::bit_width(maxExponent_));
    const unsigned dBits = unsigned(std::bit_width(maxDegree_));
    const unsigned indexBits = unsigned(std::bit_width(n));
    const std::size_t fields = ranks == 0 ? 0 : ranks - 1;
    if (fields > 64 || dBits + fields * eBits + indexBits > 64) return false;
    const unsigned expBits = unsigned(fields * eBits);
    std::uint64_t allOnes = 0;
    for (std::size_t r = 0; r < fields; ++r) allOnes = (allOnes << eBits) | ((std::uint64_t(1) << eBits) - 1);
    const std::uint64_t degreeOnes = (std::uint64_t(1) << dBits) - 1;
    p_.unitOfRank.resize(ranks);
    for (std::size_t r = 0; r < ranks; ++r)
        p_.unitOfRank[r] = r < fields ? std::uint64_t(1) << ((fields - 1 - r) * eBits) : 0;
    const std::uint32_t* rankOfId = p_.rankOfId.data();
    const std::uint64_t* unitOfRank = p_.unitOfRank.data();
    std::vector<std::uint64_t>& keys = p_.keys;
    keys.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const Monomial& m = p_.terms[i];
        std::uint32_t* w = p_.words.data() + m.first;
        std::uint64_t exps = allOnes;
        for (std::uint32_t k = 0; k < m.count; ++k) {
            const std::uint32_t rank = rankOfId[w[k] >> kExponentBits];
            const std::uint32_t exponent = w[k] & kExponentMask;
            w[k] = (rank << kExponentBits) | exponent;
            // Insertion by rank: GiNaC keeps the factors of all terms in one order of its own, so
            // a word seldom moves far.
            for (std::uint32_t j = k; j > 0 && w[j] < w[j - 1]; --j) std::swap(w[j], w[j - 1]);
            exps -= exponent * unitOfRank[rank];
        }
        // Two variables of one name in one term (symbols that only share a name) are compared
        // as a list in the general way, not as one exponent.
        for (std::uint32_t k = 1; k < m.count; ++k)
            if (w[k] >> kExponentBits == w[k - 1] >> kExponentBits) return false;
        keys[i] = ((((degreeOnes - m.degree) << expBits) | exps) << indexBits) | i;
    }
    radix_sort(keys, indexBits, dBits + expBits + indexBits, p_.scratch);
    // Two terms of one monomial (held forms GiNaC did not combine) are ordered by more than
    // their keys in the general way.
    for (std::size_t i = 1; i < n; ++i)
        if (keys[i] >> indexBits == keys[i - 1] >> indexBits) return false;
    return true;
}

// An indexed name's TABLEREF, made for each use as the general way does.
Dag MonomialSum::indexed_dag(std::uint32_t rank) {
    return b_.symbol_dag(b_.symbols[std::size_t(p_.idOfRank[rank])].sym);
}

// The SUM, its PRODs and machine-size integers cut from one block, the terms in key order and
// the number term (when `number`) last.
Dag MonomialSum::emit(const GiNaC::add& a, bool number) {
    const std::size_t n = p_.terms.size();
    const std::size_t sumWords = 2 * (n + (number ? 1 : 0)) + 1;
    if (sumWords > DAG_MAX_LENGTH) return dag_new(sumWords, DAG_SUM);   // raises "object too large"
    DagRun run;
    run.next = storage_alloc_current(sumWords + runWords_);
    run.end = run.next + sumWords + runWords_;
    Dag d = run.take(sumWords, DAG_SUM);
    const std::uint64_t indexMask = (std::uint64_t(1) << std::bit_width(n)) - 1;
    for (std::size_t i = 0; i < n; ++i) {
        // The terms are met in no order the processor foresees.
        if (i + 8 < n) __builtin_prefetch(&p_.terms[std::size_t(p_.keys[i + 8] & indexMask)]);
        const Monomial& m = p_.terms[std::size_t(p_.keys[i] & indexMask)];
        const std::uint32_t* w = p_.words.data() + m.first;
        Dag term;
        if (m.degree == 1) {
            term = variable_dag(w[0] >> kExponentBits);
        } else {
            term = run.take(2 * std::size_t(m.count) + 1, DAG_PROD);
            for (std::uint32_t k = 0; k < m.count; ++k) {
                dag_set_op(term, 2 * k + 1, variable_dag(w[k] >> kExponentBits));
                dag_set_op(term, 2 * k + 2, small_int_dag(std::int64_t(w[k] & kExponentMask), &run));
            }
        }
        Dag coeff;
        if (m.coeff == nullptr)
            coeff = small_int_dag(m.coeffWord, &run);
        else
            b_.imaginary_coefficient(*m.coeff, &term, &coeff);
        dag_set_op(d, 2 * i + 1, term);
        dag_set_op(d, 2 * i + 2, coeff);
    }
    if (number) {
        dag_set_op(d, 2 * n + 1, numeric_dag(ex_to<numeric>(PairAccess::overall(a)), b_.digits));
        dag_set_op(d, 2 * n + 2, dag_one);
    }
    return d;
}

int shown_digits(const KValue& v) { return v.digits > 0 ? v.digits : int(kernel_shown_digits()); }

}  // namespace

// Interned names and strings stay in the name table for the life of the process, so they are
// made in an area that is never freed (reply areas are).
namespace {
StorageArea* names_area() {
    static StorageArea* area = storage_new(0, "KERNEL-NAMES");
    return area;
}
}  // namespace

Dag kernel_name_dag(const char* text) {
    StoragePush push(names_area());
    return dag_name(text);
}

Dag kernel_string_dag(const char* text) {
    StoragePush push(names_area());
    return dag_intern(text, DAG_STRING);
}

KNodePtr kernel_translate(const DagWord* dag) {
    if (dag == nullptr) throw KError("invalid request");
    try {
        TovuHandlerGuard guard;
        Translator t;
        char base;
        t.stackBase = &base;
        return t.node(dag);
    } catch (const TovuError& e) {
        throw KError(e.message);
    }
}

std::vector<std::uint64_t> kernel_integer_limbs(const cln::cl_I& m) {
    static_assert(std::is_same_v<mp_limb_t, std::uint64_t>, "GMP limbs of 64 bits expected");
    std::size_t bits = cln::integer_length(m);
    if (bits <= 63) return {static_cast<mp_limb_t>(cln::cl_I_to_UQ(m))};
    std::vector<std::uint64_t> limbs((bits + 63) / 64);
    if (!bignum_limbs_in_place(m, bits, limbs.data())) limbs_through_ldb(m, limbs.size(), limbs.data());
    return limbs;
}

GiNaC::symbol kernel_symbol(const std::string& name) {
    auto& t = symbol_table();
    auto it = t.find(name);
    if (it != t.end()) return it->second;
    symbol s(name);
    t.emplace(name, s);
    return s;
}

bool kernel_is_name(const GiNaC::ex& e, std::string* text) {
    if (!is_symbol(e)) return false;
    if (text) *text = ex_to<symbol>(e).get_name();
    return true;
}

GiNaC::ex kernel_indexed_symbol(const std::string& base, const KSeq& index) {
    std::string key = base + "[";
    for (std::size_t i = 0; i < index.size(); ++i) {
        if (i) key += ',';
        key += kernel_value_text(index[i]);
    }
    key += "]";
    indexed_table()[key] = {base, index};
    return kernel_symbol(key);
}

std::string kernel_call_name(const GiNaC::function& f) { return language_function_name(f.get_name()); }

namespace {

// GiNaC's trigonometric and hyperbolic functions, to undo an inverse (sin(asin(x)) = x), read the
// first argument of any function they are given; a call of no arguments, f(), has none, and
// cos(f()) read past its end.  Once such a call exists, their evaluation first leaves a call of
// no arguments as it is, then goes on as GiNaC's own.
struct FunctionTable : function {
    static std::vector<function_options>& all() { return registered_functions(); }
};
struct EvalOf : function_options {
    static eval_funcp& of(function_options& o) { return o.*(&EvalOf::eval_f); }
};
template <std::size_t I>
struct CallsOfNoArgumentsKept {
    static inline unsigned serial = 0;
    static inline eval_funcp_1 original = nullptr;
    static ex eval(const ex& x) {
        if (is_exactly_a<function>(x) && x.nops() == 0) return function(serial, x).hold();
        return original(x);
    }
};
template <std::size_t... I>
void keep_calls_of_no_arguments(std::index_sequence<I...>) {
    static const unsigned serials[] = {sin_SERIAL::serial,  cos_SERIAL::serial,  tan_SERIAL::serial,
                                       sinh_SERIAL::serial, cosh_SERIAL::serial, tanh_SERIAL::serial};
    static_assert(sizeof...(I) == std::size(serials));
    std::vector<function_options>& all = FunctionTable::all();
    auto guard = [&](unsigned serial, unsigned& ownSerial, eval_funcp_1& original, eval_funcp_1 eval) {
        eval_funcp& f = EvalOf::of(all.at(serial));
        if (f == nullptr || all[serial].get_nparams() != 1) return;
        ownSerial = serial;
        // GiNaC keeps every evaluation as one pointer type and calls it by its number of
        // arguments; through void (*)() the casts say so.
        original = reinterpret_cast<eval_funcp_1>(reinterpret_cast<void (*)()>(f));
        f = reinterpret_cast<eval_funcp>(reinterpret_cast<void (*)()>(eval));
    };
    (guard(serials[I], CallsOfNoArgumentsKept<I>::serial, CallsOfNoArgumentsKept<I>::original,
           &CallsOfNoArgumentsKept<I>::eval),
     ...);
}

}  // namespace

GiNaC::ex kernel_inert_call(const std::string& name, const GiNaC::exvector& args) {
    if (args.empty()) {
        static const bool kept = (keep_calls_of_no_arguments(std::make_index_sequence<6>()), true);
        (void)kept;
    }
    auto& t = inert_table();
    auto key = std::make_pair(name, args.size());
    auto it = t.find(key);
    unsigned serial;
    if (it == t.end()) {
        // GiNaC warns on the standard error when a name it already has (sin, exp, a name made
        // before with another number of arguments) is registered again, unless the options
        // allow that many functions of one name; the kernel keeps its own table by name and
        // count, so any number is allowed.
        serial = function::register_new(
            function_options(name, unsigned(args.size())).overloaded(std::numeric_limits<unsigned>::max()));
        t.emplace(key, serial);
    } else {
        serial = it->second;
    }
    return function(serial, args);
}

namespace {
// true and false, the answer of every test, made once: as values (a name looked up and a symbol
// copied per answer otherwise) and as NAME DAGs for the replies.  The values live as long as the
// process, so their objects' addresses identify them.
const GiNaC::ex& truth_value(bool b) {
    static const GiNaC::ex values[2] = {kernel_symbol("false"), kernel_symbol("true")};
    return values[b];
}
Dag truth_dag(const GiNaC::ex& e) {
    static Dag dags[2] = {nullptr, nullptr};
    for (int b = 0; b < 2; ++b) {
        if (&ex_to<basic>(e) != &ex_to<basic>(truth_value(b))) continue;
        if (dags[b] == nullptr) dags[b] = kernel_name_dag(b ? "true" : "false");
        return dags[b];
    }
    return nullptr;
}
}  // namespace

KValue kernel_bool(bool b) { return KValue(truth_value(b)); }

Dag kernel_ex_to_dag(const GiNaC::ex& e) {
    DagBuilder b{int(kernel_shown_digits())};
    return b.conv(e);
}

Dag kernel_value_to_dag(const KValue& v) {
    auto seq = [&](const KSeq& items) {
        Dag s = dag_new(items.size() + 1, DAG_EXPSEQ);
        for (std::size_t i = 0; i < items.size(); ++i) {
            KValue item = items[i];
            if (item.digits == 0) item.digits = v.digits;
            dag_set_op(s, i + 1, kernel_value_to_dag(item));
        }
        return s;
    };
    auto two = [&](unsigned type) {
        KValue a = v.items().at(0), c = v.items().at(1);
        if (a.digits == 0) a.digits = v.digits;
        if (c.digits == 0) c.digits = v.digits;
        return dag_new2(type, kernel_value_to_dag(a), kernel_value_to_dag(c));
    };
    switch (v.kind) {
    case KValue::Expr: {
        std::int64_t word;
        if (v.word(&word)) return small_int_dag(word);
        if (Dag truth = truth_dag(v.ex())) return truth;
        // Only an expression needs the builder's tables of names.
        DagBuilder b{shown_digits(v)};
        return b.conv(v.ex());
    }
    case KValue::Seq: return v.items().size() == 1 ? kernel_value_to_dag(v.items()[0]) : seq(v.items());
    case KValue::List: return dag_new1(DAG_LIST, seq(v.items()));
    case KValue::Set: return dag_new1(DAG_SET, seq(v.items()));
    case KValue::Rel: return two(v.rel);
    case KValue::Range: return two(DAG_RANGE);
    case KValue::And: return two(DAG_AND);
    case KValue::Or: return two(DAG_OR);
    case KValue::Not: return dag_new1(DAG_NOT, kernel_value_to_dag(v.items().at(0)));
    case KValue::Str: return kernel_string_dag(std::string(v.text()).c_str());
    case KValue::Call:
        // A quoted value that is still quoted after an evaluation (''x'' of '''x''').
        if (v.text() == kUnevalCall && v.items().size() == 1) return dag_new1(DAG_UNEVAL, kernel_value_to_dag(v.items()[0]));
        return dag_new2(DAG_FUNCTION, kernel_name_dag(std::string(v.text()).c_str()), seq(v.items()));
    case KValue::Proc: {
        // An arrow as it was written.
        if (const auto& source = v.procPtr()->names->source) {
            std::string error;
            if (Dag d = dag_from_text(*source, &error)) return d;
        }
        // Shown as proc(params) ... end: parameters and locals, the body left out.
        Dag params = dag_new(v.procPtr()->names->params.size() + 1, DAG_EXPSEQ);
        for (std::size_t i = 0; i < v.procPtr()->names->params.size(); ++i)
            dag_set_op(params, i + 1, kernel_name_dag(v.procPtr()->names->params[i].c_str()));
        Dag locals = dag_new(v.procPtr()->names->locals.size() + 1, DAG_EXPSEQ);
        for (std::size_t i = 0; i < v.procPtr()->names->locals.size(); ++i)
            dag_set_op(locals, i + 1, kernel_name_dag(v.procPtr()->names->locals[i].c_str()));
        Dag body = dag_new1(DAG_STATSEQ, kernel_name_dag("..."));
        return dag_new8(DAG_PROC, params, locals, dag_NULL, dag_NULL, body, dag_NULL, dag_NULL,
                        dag_NULL);
    }
    case KValue::Table: {
        // Shown as table([index = value, ...]).
        KSeq entries;
        for (const auto& [key, entry] : *v.table()) {
            (void)key;
            KValue index = entry.first.size() == 1 ? entry.first[0] : KValue::seq(entry.first);
            entries.push_back(KValue::relation(DAG_EQUATION, index, entry.second));
        }
        return dag_new2(DAG_FUNCTION, kernel_name_dag("table"),
                        dag_new1(DAG_EXPSEQ, dag_new1(DAG_LIST, seq(entries))));
    }
    }
    return dag_NULL;
}

KValue kernel_dag_to_value(const DagWord* d) {
    if (d == nullptr) return KValue::seq();
    switch (dag_type(d)) {
    case DAG_INTPOS:
    case DAG_INTNEG: return KValue(integer_value(d));
    case DAG_NAME: return KValue(kernel_symbol(dag_text(d)));
    case DAG_STRING: return KValue::str(dag_text(d));
    case DAG_EXPSEQ: {
        KSeq s;
        for (std::size_t i = 1; i < dag_length(d); ++i) s.push_back(kernel_dag_to_value(dag_op(d, i)));
        return s.size() == 1 ? s[0] : KValue::seq(std::move(s));
    }
    case DAG_LIST: {
        KValue inner = kernel_dag_to_value(dag_op(d, 1));
        KValue v;
        v.kind = KValue::List;
        v.items() = inner.kind == KValue::Seq ? inner.items() : KSeq{inner};
        return v;
    }
    default: return KValue(kernel_symbol(dag_type_names[dag_type(d) - 1]));
    }
}

std::string kernel_value_text(const KValue& v) {
    auto join = [](const KSeq& s) {
        std::string r;
        for (std::size_t i = 0; i < s.size(); ++i) r += (i ? ", " : "") + kernel_value_text(s[i]);
        return r;
    };
    switch (v.kind) {
    case KValue::Expr: {
        std::ostringstream os;
        os << v.ex();
        return os.str();
    }
    case KValue::Seq: return join(v.items());
    case KValue::List: return "[" + join(v.items()) + "]";
    case KValue::Set: return "{" + join(v.items()) + "}";
    case KValue::Rel: {
        const char* op = v.rel == DAG_EQUATION ? " = " : v.rel == DAG_INEQUAT ? " <> "
                       : v.rel == DAG_LESSEQ ? " <= " : " < ";
        return kernel_value_text(v.items()[0]) + op + kernel_value_text(v.items()[1]);
    }
    case KValue::Range: return kernel_value_text(v.items()[0]) + ".." + kernel_value_text(v.items()[1]);
    case KValue::And: return kernel_value_text(v.items()[0]) + " and " + kernel_value_text(v.items()[1]);
    case KValue::Or: return kernel_value_text(v.items()[0]) + " or " + kernel_value_text(v.items()[1]);
    case KValue::Not: return "not " + kernel_value_text(v.items()[0]);
    case KValue::Str: return std::string(v.text());
    case KValue::Call: return std::string(v.text()) + "(" + join(v.items()) + ")";
    case KValue::Proc: return "proc";
    case KValue::Table: return "table";
    }
    return "";
}

bool kernel_value_equal(const KValue& a, const KValue& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
    case KValue::Expr: return a.ex().is_equal(b.ex());
    case KValue::Str: return a.text() == b.text();
    case KValue::Proc: return a.procPtr() == b.procPtr();
    case KValue::Table: return a.table() == b.table();
    default:
        if (a.kind == KValue::Call && a.text() != b.text()) return false;
        if (a.rel != b.rel || a.items().size() != b.items().size()) return false;
        for (std::size_t i = 0; i < a.items().size(); ++i)
            if (!kernel_value_equal(a.items()[i], b.items()[i])) return false;
        return true;
    }
}

GiNaC::exvector kernel_canonical_operands(const GiNaC::ex& e) { return canonical_operands(e); }

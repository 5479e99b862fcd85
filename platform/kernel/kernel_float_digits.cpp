// The shown decimal digits of float results (kernel_float_digits.h).

#include "kernel_float_digits.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <vector>

#include <cln/float.h>
#include <cln/integer.h>
#include <gmp.h>

#include "KValue.h"

namespace {

// Decimal digits and exponent of a float as CLN prints it: value = digits x 10^exponent (digits
// without sign or leading zeros).
void printed_parts(const GiNaC::numeric& x, bool* negative, std::string* digits, long* exponent) {
    std::ostringstream os;
    os << x;
    std::string s = os.str();
    *negative = !s.empty() && s[0] == '-';
    std::size_t i = *negative ? 1 : 0;
    std::string ds;
    long exp10 = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            ds += c;
            if (point) --exp10;
        } else if (c == '.') {
            point = true;
        } else {
            // exponent marker (E, e, L, d, f, s) followed by a signed integer
            exp10 += std::strtol(s.c_str() + i + 1, nullptr, 10);
            break;
        }
    }
    std::size_t nz = ds.find_first_not_of('0');
    if (nz == std::string::npos) { ds = "0"; exp10 = 0; }
    else ds = ds.substr(nz);
    *digits = ds;
    *exponent = exp10;
}

// Rounds decimal digits to `keep` significant digits (half up), adjusting the exponent, and
// drops trailing zeros beyond the first digit.
void round_digits(std::string* ds, long* exp10, int keep) {
    if (keep < 1) keep = 1;
    if (int(ds->size()) > keep) {
        bool up = (*ds)[keep] >= '5';
        *exp10 += long(ds->size()) - keep;
        ds->resize(keep);
        if (up) {
            int i = keep - 1;
            while (i >= 0 && (*ds)[i] == '9') { (*ds)[i] = '0'; --i; }
            if (i < 0) ds->insert(ds->begin(), '1');
            else ++(*ds)[i];
        }
    }
    while (ds->size() > 1 && ds->back() == '0') { ds->pop_back(); ++*exp10; }
}

struct Mpz {
    Mpz() { mpz_init(v); }
    ~Mpz() { mpz_clear(v); }
    Mpz(const Mpz&) = delete;
    Mpz& operator=(const Mpz&) = delete;
    mpz_t v;
};

// Whether the digits hold only `c`.
bool all_of(const char* p, std::size_t n, char c) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != c) return false;
    return true;
}

}  // namespace

void kernel_float_digits_printed(const GiNaC::numeric& x, int keep, bool* negative, std::string* digits,
                                 long* exponent) {
    printed_parts(x, negative, digits, exponent);
    round_digits(digits, exponent, keep);
}

// Why the digits agree with the printed ones.  Let |x| = m 2^e (m the mantissa) and
// X = |x| 10^j with j chosen so that a unit in the last binary place of x is at most 1/10 in X;
// N = floor(X) is exact, so X lies in [N, N+1).  CLN prints a decimal S that reads back as x,
// within half a binary unit of it: S 10^j lies within 1/20 of X.  Cut N's decimal digits after
// the first `keep`: the cut-off tail T (G >= 3 digits) measures X from the grid point Q of
// `keep`-digit decimals below it, the midpoint of the grid step being H = 5 x 10^(G-1).  When T
// is at least 10 away from 0, from 10^G and from H, then S and X lie strictly between the same
// two grid points and on the same side of the midpoint between them, and no power of ten lies
// between them (a power of ten is a grid point).  Then S has more than `keep` significant digits
// (a shorter S would be a grid point), its first `keep` digits are N's, and its digit after them
// is 5 or more exactly when T >= H: rounding S half up gives what rounding N's digits half up
// gives.  Otherwise this answers false and the caller prints; that happens for about one value
// in 10^(G-2), and for values a short decimal represents exactly (0.5 at any precision).
bool kernel_float_digits_scaled(const GiNaC::numeric& value, int keep, bool* negative, std::string* digits,
                                long* exponent) {
    if (keep < 1 || !value.is_real() || value.is_rational()) return false;
    const cln::cl_F x = cln::the<cln::cl_F>(value.to_cl_N());
    if (cln::float_digits(x) < kFloatDigitsScaledBits || cln::zerop(x)) return false;
    const cln::cl_idecoded_float decoded = cln::integer_decode_float(x);
    if (cln::integer_length(decoded.exponent) > 40) return false;
    const long e = cln::cl_I_to_long(decoded.exponent);
    const long bits = long(cln::integer_length(decoded.mantissa));
    // Values beyond 2^(+-4 bits) would take a power of five several times the mantissa's length.
    if (std::labs(bits + e) > 4 * bits) return false;

    // 10^j <= 2^-e / 10, so that the binary unit 2^e 10^j of X is at most 1/10.  The product
    // in double is off by far less than the 1 subtracted.
    const long j = long(std::floor(-double(e) * 0.30102999566398120)) - 1;
    const std::vector<std::uint64_t> limbs = kernel_integer_limbs(decoded.mantissa);
    Mpz n, five;
    mpz_import(n.v, limbs.size(), -1, sizeof(std::uint64_t), 0, 0, limbs.data());
    // X = m 2^(e+j) 5^j.
    if (j > 0) {
        mpz_ui_pow_ui(five.v, 5, static_cast<unsigned long>(j));
        mpz_mul(n.v, n.v, five.v);
    }
    const long twos = e + j;
    if (twos >= 0) mpz_mul_2exp(n.v, n.v, static_cast<mp_bitcnt_t>(twos));
    else mpz_fdiv_q_2exp(n.v, n.v, static_cast<mp_bitcnt_t>(-twos));
    if (j < 0) {
        mpz_ui_pow_ui(five.v, 5, static_cast<unsigned long>(-j));
        mpz_fdiv_q(n.v, n.v, five.v);
    }

    std::string d(mpz_sizeinbase(n.v, 10) + 2, '\0');
    mpz_get_str(d.data(), 10, n.v);
    d.resize(std::char_traits<char>::length(d.c_str()));
    const std::size_t count = d.size();
    if (count < std::size_t(keep) + 3) return false;
    const std::size_t g = count - std::size_t(keep);
    // T's digits but its last two, and its last two as a number.
    const char* head = d.data() + keep;
    const std::size_t headCount = g - 2;
    const int low = (d[count - 2] - '0') * 10 + (d[count - 1] - '0');
    if (low < 10 && (all_of(head, headCount, '0') || (head[0] == '5' && all_of(head + 1, headCount - 1, '0'))))
        return false;   // T within 10 above 0 or above H
    if (low >= 90 && (all_of(head, headCount, '9') || (head[0] == '4' && all_of(head + 1, headCount - 1, '9'))))
        return false;   // T within 10 below 10^G or below H

    *negative = cln::minusp(decoded.sign);
    d.resize(std::size_t(keep) + 1);
    long exp10 = long(g) - 1 - j;
    round_digits(&d, &exp10, keep);
    *digits = std::move(d);
    *exponent = exp10;
    return true;
}

void kernel_float_digits(const GiNaC::numeric& x, int keep, bool* negative, std::string* digits, long* exponent) {
    if (kernel_float_digits_scaled(x, keep, negative, digits, exponent)) return;
    kernel_float_digits_printed(x, keep, negative, digits, exponent);
}

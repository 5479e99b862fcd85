// The digits of long floats found from the exact value must be the digits rounded from CLN's
// printed ones, digit for digit and exponent for exponent, wherever the scaled way answers:
// over a table of named values (many precisions, values near powers of ten, tiny and huge
// exponents, negative values, a next digit of 5, exact ties) and seeded random fractions.  Where
// the printed digits could round otherwise (ties, values a short decimal holds exactly, short
// mantissas, far exponents) the scaled way must refuse, so that the printed way decides.

#include "platform/kernel/kernel_float_digits.h"

#include <gtest/gtest.h>

#include <cln/float.h>
#include <cln/integer.h>
#include <cln/rational.h>
#include <cln/real.h>
#include <cln/real_io.h>

#include <random>
#include <sstream>
#include <string>

namespace {

struct Digits {
    bool negative = false;
    std::string digits;
    long exponent = 0;
    bool operator==(const Digits&) const = default;
};

std::string show(const Digits& d) {
    return (d.negative ? "-" : "") + d.digits.substr(0, 30) + (d.digits.size() > 30 ? "..." : "") + " e" +
           std::to_string(d.exponent) + " (" + std::to_string(d.digits.size()) + " digits)";
}

// The float of r with at least `precision` decimal digits.
GiNaC::numeric to_float(const cln::cl_R& r, long precision) {
    return GiNaC::numeric(cln::cl_float(r, cln::float_format(precision)));
}

// expt_pos takes only exponents above zero.
cln::cl_I ten_to(long k) { return k == 0 ? cln::cl_I(1) : cln::expt_pos(cln::cl_I(10), k); }

// Compares the two ways on x; answers whether the scaled way answered.
bool agrees(const GiNaC::numeric& x, int keep, const std::string& name) {
    Digits printed, scaled, chosen;
    kernel_float_digits_printed(x, keep, &printed.negative, &printed.digits, &printed.exponent);
    const bool answered = kernel_float_digits_scaled(x, keep, &scaled.negative, &scaled.digits, &scaled.exponent);
    if (answered) {
        EXPECT_EQ(scaled, printed) << name << " keep " << keep << ": scaled " << show(scaled) << ", printed "
                                   << show(printed);
    }
    kernel_float_digits(x, keep, &chosen.negative, &chosen.digits, &chosen.exponent);
    EXPECT_EQ(chosen, printed) << name << " keep " << keep;
    return answered;
}

enum class Scaled { Answers, Refuses, Either };

struct Case {
    const char* name;
    long precision;   // decimal digits of the float
    int keep;         // digits shown
    cln::cl_R (*value)(long precision, int keep);
    Scaled scaled;
};

cln::cl_R pi_of(long p, int) { return cln::pi(cln::float_format(p)); }
cln::cl_R minus_pi(long p, int) { return -cln::pi(cln::float_format(p)); }
cln::cl_R e_of(long p, int) { return cln::exp1(cln::float_format(p)); }
cln::cl_R sqrt2(long p, int) { return cln::sqrt(cln::cl_float(2, cln::float_format(p))); }
cln::cl_R third(long, int) { return cln::cl_RA(1) / 3; }
cln::cl_R minus_two_thirds(long, int) { return cln::cl_RA(-2) / 3; }
cln::cl_R half(long, int) { return cln::cl_RA(1) / 2; }
cln::cl_R tiny_pi(long p, int) { return cln::pi(cln::float_format(p)) / ten_to(900); }
cln::cl_R huge_pi(long p, int) { return cln::pi(cln::float_format(p)) * ten_to(900); }
cln::cl_R far_tiny(long p, int) { return cln::pi(cln::float_format(p)) / ten_to(20000); }
cln::cl_R far_huge(long p, int) { return cln::pi(cln::float_format(p)) * ten_to(20000); }
// 10^40 - 3 x 10^(38 - keep): nines through the digit after the kept ones, rounding up across
// the power of ten.
cln::cl_R below_power(long, int keep) { return ten_to(40) - cln::cl_RA(3) / ten_to(keep - 38); }
// 10^40 + 7 x 10^(38 - keep): zeros, then a 7 two digits after the kept ones.
cln::cl_R above_power(long, int keep) { return ten_to(40) + cln::cl_RA(7) / ten_to(keep - 38); }
// 1 + 10^-(keep - 1) x (1/2 + 1/2^30) and (1/2 - 1/2^30): next digit 5 (then nine zeros and
// more), or 4 then nine nines.
cln::cl_R five_then_more(long, int keep) {
    return 1 + (cln::cl_RA(1) / 2 + cln::cl_RA(1) / cln::expt_pos(cln::cl_I(2), 30)) / ten_to(keep - 1);
}
cln::cl_R four_then_nines(long, int keep) {
    return 1 + (cln::cl_RA(1) / 2 - cln::cl_RA(1) / cln::expt_pos(cln::cl_I(2), 30)) / ten_to(keep - 1);
}
// An exact tie: 10^(keep-1) + 12345 + 1/2, keep digits and then a 5 (a binary fraction the
// float holds exactly).
cln::cl_R exact_tie(long, int keep) { return (2 * ten_to(keep - 1) + 24691) / cln::cl_RA(2); }
cln::cl_R minus_exact_tie(long p, int keep) { return -exact_tie(p, keep); }

const Case kCases[] = {
    {"pi 10000", 10010, 10000, pi_of, Scaled::Answers},
    {"pi 1000", 1010, 1000, pi_of, Scaled::Answers},
    {"pi 500", 510, 500, pi_of, Scaled::Answers},
    {"-pi 2000", 2010, 2000, minus_pi, Scaled::Answers},
    {"e 3000", 3010, 3000, e_of, Scaled::Answers},
    {"sqrt2 777", 787, 777, sqrt2, Scaled::Answers},
    {"1/3 400", 410, 400, third, Scaled::Answers},
    {"-2/3 400", 410, 400, minus_two_thirds, Scaled::Answers},
    {"pi keep 1", 600, 1, pi_of, Scaled::Answers},
    {"pi keep 7", 600, 7, pi_of, Scaled::Answers},
    {"pi keep all but 3", 600, 597, pi_of, Scaled::Either},
    {"pi keep beyond precision", 600, 650, pi_of, Scaled::Refuses},
    {"pi short mantissa", 200, 190, pi_of, Scaled::Refuses},
    {"pi tiny", 1010, 1000, tiny_pi, Scaled::Answers},
    {"pi huge", 1010, 1000, huge_pi, Scaled::Answers},
    {"pi far tiny", 1010, 1000, far_tiny, Scaled::Refuses},
    {"pi far huge", 1010, 1000, far_huge, Scaled::Refuses},
    {"one half", 1010, 1000, half, Scaled::Refuses},
    {"just below 10^40", 1010, 1000, below_power, Scaled::Answers},
    {"just above 10^40", 1010, 1000, above_power, Scaled::Answers},
    {"next digit 5 then more", 1010, 1000, five_then_more, Scaled::Answers},
    {"next digits 4 then nines", 1010, 1000, four_then_nines, Scaled::Answers},
    {"exact tie", 1010, 1000, exact_tie, Scaled::Refuses},
    {"negative exact tie", 1010, 1000, minus_exact_tie, Scaled::Refuses},
};

TEST(KernelFloatDigits, NamedValuesAgreeWithPrintedDigits) {
    for (const Case& c : kCases) {
        const GiNaC::numeric x = to_float(c.value(c.precision, c.keep), c.precision);
        const bool answered = agrees(x, c.keep, c.name);
        if (c.scaled == Scaled::Answers) {
            EXPECT_TRUE(answered) << c.name << ": the scaled way refused";
        } else if (c.scaled == Scaled::Refuses) {
            EXPECT_FALSE(answered) << c.name << ": the scaled way answered";
        }
    }
}

// Seeded random fractions a/b x 10^s at precisions around the scaled way's threshold and up,
// shown with the kernel's ten guard digits and with fewer and more.  Nearly all must take the
// scaled way: a refusal costs only speed, but a scaled way that always refused would pass
// the comparison unseen.
TEST(KernelFloatDigits, RandomValuesAgreeWithPrintedDigits) {
    std::mt19937_64 random(20261216);
    const long precisions[] = {300, 320, 330, 400, 650, 1200, 2500};
    const int guards[] = {10, 4, 3, 30};
    int tried = 0, answered = 0;
    for (long precision : precisions) {
        for (int guard : guards) {
            for (int i = 0; i < 40; ++i) {
                const cln::cl_I a = cln::cl_I(long(random() % 2000000001) - 1000000000);
                const cln::cl_I b = cln::cl_I(long(random() % 999999) + 1);
                const long s = long(random() % 601) - 300;
                cln::cl_RA r = a == 0 ? cln::cl_RA(7) / b : cln::cl_RA(a) / b;
                r = s >= 0 ? r * ten_to(s) : r / ten_to(-s);
                const GiNaC::numeric x = to_float(r, precision);
                const int keep = int(precision) - guard;
                std::ostringstream name;
                name << a << "/" << b << " x 10^" << s << " at " << precision;
                const bool scaled = agrees(x, keep, name.str());
                if (cln::float_digits(cln::the<cln::cl_F>(x.to_cl_N())) >= kFloatDigitsScaledBits && guard >= 10) {
                    ++tried;
                    answered += scaled;
                }
            }
        }
    }
    EXPECT_GT(answered * 10, tried * 9) << answered << " of " << tried << " long floats took the scaled way";
}

}  // namespace

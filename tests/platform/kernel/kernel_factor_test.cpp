// Factorisation and gcd through FLINT: each irreducible factor primitive with a positive leading
// coefficient, the unit and content in front; gcds with a positive leading coefficient; integer
// factors and primality; the FLINT worker abandoned on an interrupt.

#include <gtest/gtest.h>

#include <ginac/ginac.h>
#include <gmp.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kkernel_test_support.h"
#include "platform/kernel/KInterpreter.h"
#include "platform/kernel/kernel_factor.h"
#include "tests/support/named_rows.h"
#include "tests/platform/kernel/ginac_text.h"

namespace {

using namespace kernel_test;

using kelvo_test::PrintTo;

struct FactorCase {
    const char* name;
    const char* statement;
    const char* printed;
};

// The factors of a printed product, sorted: these rows pin the factors, not their order (which
// kernel_convert_test pins).
std::vector<std::string> factorsOf(const std::string& printed) {
    std::vector<std::string> out;
    std::string current;
    int depth = 0;
    for (char ch : printed) {
        if (ch == '(') ++depth;
        if (ch == ')') --depth;
        if (ch == '*' && depth == 0 && !current.empty() && current.back() != '*' && current.back() != '^') {
            out.push_back(current);
            current.clear();
            continue;
        }
        current += ch;
    }
    out.push_back(current);
    std::sort(out.begin(), out.end());
    return out;
}

class KernelFactorTest : public KernelTest, public ::testing::WithParamInterface<FactorCase> {};

TEST_P(KernelFactorTest, PrintsNormalisedFactors) {
    const FactorCase& c = GetParam();
    Recorder rec = run(c.statement);
    EXPECT_EQ(factorsOf(rec.printed("RESULT")), factorsOf(c.printed))
        << c.statement << " printed " << rec.printed("RESULT");
    EXPECT_EQ(rec.first("ERROR"), "<none>") << c.statement;
}

const FactorCase factorCases[] = {
    {"cyclotomic_factors_of_x100_minus_1", "factor(x^100-1);",
     "(x-1)*(x+1)*(x^20+x^15+x^10+x^5+1)*(x^2+1)*(x^40-x^30+x^20-x^10+1)*(x^4+x^3+x^2+x+1)*"
     "(x^20-x^15+x^10-x^5+1)*(x^8-x^6+x^4-x^2+1)*(x^4-x^3+x^2-x+1)"},
    {"unit_and_content_in_front", "factor(-2*x^2+2);", "-2*(x-1)*(x+1)"},
    {"binomial_plus_with_negative_content", "factor(-3*x^6-3);", "-3*(x^2+1)*(x^4-x^2+1)"},
    {"binomial_minus_with_content", "factor(2*x^9-2);", "2*(x-1)*(x^2+x+1)*(x^6+x^3+1)"},
    {"binomial_with_negative_lead", "factor(1-x^12);",
     "-(x-1)*(x+1)*(x^2-x+1)*(x^2+1)*(x^2+x+1)*(x^4-x^2+1)"},
    {"binomials_over_each_other", "factor((x^6-1)/(x^4+1));", "(x-1)*(x+1)*(x^2-x+1)*(x^2+x+1)/(x^4+1)"},
    {"content_of_a_lone_sum_stays_outside", "factor(2*x+2);", "2*(x+1)"},
    {"rational_content", "factor(x^2/4-1/4);", "1/4*(x-1)*(x+1)"},
    {"difference_of_fourth_powers", "factor(x^4-y^4);", "(x+y)*(x-y)*(x^2+y^2)"},
    {"monomial_content", "factor(6*x^2*y-6*y);", "6*y*(x-1)*(x+1)"},
    {"three_multivariate_powers", "factor(expand((x+y)^5*(x-z)^4*(y+2*z)^3));",
     "(y+2*z)^3*(x+y)^5*(x-z)^4"},
    {"odd_power_keeps_positive_lead", "factor(expand(-(x-z)^3*(x+y)));", "-(x-z)^3*(x+y)"},
    {"quotient_of_factored_parts", "factor((x^2-1)/(x+2)^2);", "(x-1)*(x+1)/(x+2)^2"},
    {"irreducible_stays", "factor(x^2+1);", "x^2+1"},
    {"number_stays", "factor(6);", "6"},
    {"gcd_univariate", "gcd(x^2-1, x^2+2*x+1);", "x+1"},
    {"gcd_positive_lead", "gcd(-x+1, x^2-1);", "x-1"},
    {"gcd_keeps_integer_content", "gcd(2*x+2, 4*x+4);", "2*x+2"},
    {"gcd_multivariate", "gcd(expand((x+y)^3*(x-1)), expand((x+y)^2*(x+1)));", "x^2+2*x*y+y^2"},
    {"gcd_large_degree", "gcd(x^100-1, x^60-1);", "x^20-1"},
    {"gcd_of_integers", "gcd(12, 18);", "6"},
    {"ifactor_two_large_primes", "ifactor(2^64+1);", "``(274177)*``(67280421310721)"},
    {"ifactor_sign_and_powers", "ifactor(-360);", "-``(2)^3*``(3)^2*``(5)"},
    {"ifactor_one", "ifactor(1);", "1"},
    {"isprime_mersenne", "isprime(2^127-1);", "true"},
    {"isprime_carmichael", "isprime(561);", "false"},
    {"isprime_negative", "isprime(-7);", "false"},
    {"isprime_zero", "isprime(0);", "false"},
    {"isprime_one", "isprime(1);", "false"},
    {"isprime_two", "isprime(2);", "true"},
    {"isprime_largest_below_2_63", "isprime(2^63-25);", "true"},
    {"isprime_smallest_above_2_64", "isprime(2^64+13);", "true"},
    {"isprime_two_limbs_with_a_small_factor", "isprime(2^64+1);", "false"},
    {"isprime_product_of_two_large_primes", "isprime((2^61-1)*(2^89-1));", "false"},
    {"isprime_nine_limbs", "isprime(2^521-1);", "true"},
    {"isprime_nine_limbs_composite", "isprime(2^523-1);", "false"},
    // Below 2^128 the kernel's own trial division and BPSW answer; these rows sit on its edges
    // and on the numbers that fool weaker tests.
    {"isprime_last_trial_prime", "isprime(97);", "true"},
    {"isprime_first_prime_past_trial_division", "isprime(101);", "true"},
    {"isprime_square_of_the_last_trial_prime", "isprime(97^2);", "false"},
    {"isprime_strong_pseudoprime_base_2", "isprime(2047);", "false"},
    {"isprime_lucas_pseudoprime", "isprime(5777);", "false"},
    {"isprime_carmichael_five_digits", "isprime(41041);", "false"},
    {"isprime_strong_pseudoprime_to_bases_up_to_23", "isprime(3825123056546413051);", "false"},
    {"isprime_carmichael_past_a_word", "isprime(18457883288813385649);", "false"},
    {"isprime_carmichael_two_words", "isprime(1296000003697560003516447601114735321);", "false"},
    {"isprime_square_of_a_large_prime", "isprime((2^61-1)^2);", "false"},
    {"isprime_product_of_primes_below_2_64", "isprime((2^64-59)*(2^64-83));", "false"},
    {"isprime_mersenne_89", "isprime(2^89-1);", "true"},
    {"isprime_largest_below_2_128", "isprime(2^128-159);", "true"},
    {"isprime_largest_two_word_number", "isprime(2^128-1);", "false"},
    {"isprime_smallest_above_2_128", "isprime(2^128+51);", "true"},
    // The answers are the names true and false a user types.
    {"isprime_answers_equal_the_typed_names", "[evalb(isprime(7) = true), evalb(isprime(8) = false)];", "[true, true]"},
};

INSTANTIATE_TEST_SUITE_P(Cases, KernelFactorTest, ::testing::ValuesIn(factorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A degree-2000 factorisation takes seconds in FLINT's worker; the interrupt asked for at the
// second poll ends it with INTR, and the kernel goes on factoring afterwards.
TEST_F(KernelTest, InterruptAbandonsALongFactorisation) {
    run("p := expand((x^1000+x+1)*(x^1000+2*x+3)):");
    Recorder rec;
    rec.interruptAfterPolls = 1;
    rec = run("factor(p):", rec);
    EXPECT_EQ(rec.streams(), (std::vector<std::string>{"INTR", "DONE"}));
    EXPECT_EQ(run("factor(x^2-1);").printed("RESULT"), "(x-1)*(x+1)");
}

// Polynomials FLINT does not take go to GiNaC's factorisation, which works on dense
// polynomials: past a degree of a million (FLINT's limit too) the factorisation answers
// "object too large" at once instead of asking for gigabytes; a large one comes back from the
// child it runs in, its errors too.
struct FallbackCase {
    const char* name;
    const char* statement;
    const char* stream;
    const char* printed;
};

const FallbackCase fallbackCases[] = {
    {"degree_past_a_million", "factor(x^333333315-1);", "ERROR", "`Error, (in factor) object too large`"},
    {"denominator_past_a_million", "factor(1/(y^2000001+y));", "ERROR", "`Error, (in factor) object too large`"},
    {"power_past_a_million", "factor((x+1)^2000000);", "ERROR", "`Error, (in factor) object too large`"},
    {"high_power_expanded_in_a_child", "factor((x^2-1)^150);", "RESULT", "(x-1)^150*(x+1)^150"},
    // Twenty cyclotomic factors, whose recombination takes FLINT seconds: in a child.
    {"many_modular_factors_in_a_child", "nops(factor(x^240-1));", "RESULT", "20"},
    {"float_coefficients_in_a_child", "factor(x^300-2.5*x^299);", "RESULT", "x^299*(x-2.5)"},
    {"constant_coefficient_in_a_child", "normal(factor(x^300-Pi*x^299)/x^299);", "RESULT", "x-Pi"},
};

class KernelFactorFallbackTest : public KernelTest, public ::testing::WithParamInterface<FallbackCase> {};

TEST_P(KernelFactorFallbackTest, AnswersWithinBounds) {
    const FallbackCase& c = GetParam();
    Recorder rec = run(c.statement);
    EXPECT_EQ(rec.streams(), (std::vector<std::string>{c.stream, "DONE"})) << c.statement;
    EXPECT_EQ(rec.printed(c.stream), c.printed) << c.statement;
}

INSTANTIATE_TEST_SUITE_P(Cases, KernelFactorFallbackTest, ::testing::ValuesIn(fallbackCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A quotient that FLINT does not take whole (a number over a polynomial, a polynomial over a
// number) is GiNaC's factor(numer)/factor(denom); kernel_factor_quotient passes over a monomial
// part, which factor() answers unchanged.  Its answer must be GiNaC's, term for term.  The rows
// include parts that must still reach factor(): sums (irreducible ones too, which factor() may
// answer collected), a square, a product with a sum, a power of a sum.
struct QuotientCase {
    const char* name;
    const char* numer;
    const char* denom;
};

const QuotientCase quotientCases[] = {
    // Monomial parts.
    {"monomial_over_7", "3*x^2*y", "7"},
    {"power_over_3", "x^2", "3"},
    {"name_over_2", "x", "2"},
    {"negative_monomial_over_4", "-x*y^3", "4"},
    {"float_monomial_over_3", "2.5*x^2", "3"},
    {"number_over_monomial", "2", "3*x"},
    {"number_over_power", "-5", "x^4"},
    {"number_over_number", "6", "4"},
    // Parts that reach factor().
    {"irreducible_sum_of_frozen_calls_over_8", "s+8*c-2*x*c", "8"},
    {"irreducible_sum_of_frozen_exps_over_2", "-x^2*e-2*x*e-4*e+4*f", "2"},
    {"irreducible_sum_collected_by_factor", "2*y-2*c*x^2+6*y*x^2", "8"},
    {"integer_content_over_3", "2*x+4*y", "3"},
    {"univariate_irreducible_over_4", "x^2+1", "4"},
    {"number_over_irreducible_sum", "1", "x^2+y"},
    {"reducible_over_3", "x^2-1", "3"},
    {"square_over_2", "x^2+2*x+1", "2"},
    {"monomial_content_over_2", "x*y+x", "2"},
    {"product_with_a_sum_over_2", "x*(y+1)", "2"},
    {"power_of_a_sum_over_3", "(x+y)^2", "3"},
    {"number_over_reducible", "2", "x^2-1"},
    {"number_over_a_square", "5", "x^2-2*x*y+y^2"},
    {"monomial_over_a_product_with_a_sum", "x^2", "3*(x+y)"},
};

class KernelFactorQuotientTest : public ::testing::TestWithParam<QuotientCase> {};

using kernel_test::ginacText;

GiNaC::ex ginacQuotient(const GiNaC::ex& numer, const GiNaC::ex& denom) {
    const GiNaC::ex r = GiNaC::factor(numer);
    return denom.is_equal(1) ? r : r / GiNaC::factor(denom);
}

TEST_P(KernelFactorQuotientTest, AnswersAsGinacFactor) {
    const QuotientCase& c = GetParam();
    GiNaC::symtab names;
    for (const char* n : {"x", "y", "s", "c", "e", "f"}) names[n] = GiNaC::symbol(n);
    GiNaC::parser reader(names);
    const GiNaC::ex numer = reader(c.numer), denom = reader(c.denom);
    KInterpreter k;
    const GiNaC::ex ours = kernel_factor_quotient(k, numer, denom), theirs = ginacQuotient(numer, denom);
    EXPECT_TRUE(ours.is_equal(theirs)) << ginacText(ours) << " against " << ginacText(theirs);
    EXPECT_EQ(ginacText(ours), ginacText(theirs));
}

INSTANTIATE_TEST_SUITE_P(Cases, KernelFactorQuotientTest, ::testing::ValuesIn(quotientCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same on seeded random polynomials in three names, sums of one to four terms (degrees up
// to 3, coefficients up to 6 in size, so monomials and sums with a monomial or integer content
// among them), over numbers 2 to 9 and numbers over them.
TEST(KernelFactorQuotientRandomTest, AnswersAsGinacFactor) {
    std::mt19937 random(20261217);
    const GiNaC::symbol x("x"), y("y"), z("z");
    auto number = [&](int most) { return int(random() % unsigned(most)) + 1; };
    auto sum = [&] {
        GiNaC::ex s = 0;
        const int terms = number(4);
        for (int t = 0; t < terms; ++t) {
            const int sign = random() % 2 ? 1 : -1;
            s += sign * number(6) * pow(x, int(random() % 4)) * pow(y, int(random() % 3)) *
                 pow(z, int(random() % 2));
        }
        return s;
    };
    KInterpreter k;
    for (int i = 0; i < 300; ++i) {
        const GiNaC::ex p = sum(), n = number(8) + 1;
        if (p.is_zero()) continue;
        for (const auto& [numer, denom] : {std::pair{p, n}, std::pair{n, p}}) {
            const GiNaC::ex ours = kernel_factor_quotient(k, numer, denom);
            const GiNaC::ex theirs = ginacQuotient(numer, denom);
            EXPECT_TRUE(ours.is_equal(theirs)) << ginacText(numer) << " / " << ginacText(denom) << ": "
                                               << ginacText(ours) << " against " << ginacText(theirs);
        }
    }
}

// A sum that holds a name in one term alone, as a number times the name, is given back by
// GiNaC's factor() expanded when its coefficients have no common divisor; kernel_factor_quotient
// answers it so without factor().  On seeded random sums in two to four names of that shape
// (the linear term's coefficient 1 to 4, the other terms with the name too or without it), and
// on the same sums times 2 or 3 (a content, which factor() collects: the general path), over
// numbers and numbers over them, the answer must be GiNaC's term for term.  Sums whose lone
// name also stands in another term, or to a power, take the general path too.
TEST(KernelFactorQuotientRandomTest, SumsLinearInANameAnswerAsGinacFactor) {
    std::mt19937 random(20261219);
    const GiNaC::symbol x("x"), y("y"), z("z"), w("w");
    const std::vector<GiNaC::ex> names = {x, y, z, w};
    auto number = [&](int most) { return int(random() % unsigned(most)) + 1; };
    auto sign = [&] { return random() % 2 ? 1 : -1; };
    struct Shape {
        int names;         // names the other terms draw from (the lone name is the last)
        bool loneTwice;    // the lone name also in another term
        int loneDegree;    // the lone name's power in its own term
        int content;       // all coefficients multiplied by this
    };
    const Shape shapes[] = {{1, false, 1, 1}, {2, false, 1, 1}, {3, false, 1, 1}, {3, false, 1, 2},
                            {2, false, 1, 3}, {2, true, 1, 1},  {3, false, 2, 1}, {1, false, 1, 2}};
    KInterpreter k;
    for (const Shape& shape : shapes)
        for (int i = 0; i < 60; ++i) {
            const GiNaC::ex lone = names[std::size_t(shape.names)];
            GiNaC::ex p = sign() * number(4) * pow(lone, shape.loneDegree);
            const int terms = number(3);
            for (int t = 0; t < terms; ++t) {
                GiNaC::ex term = sign() * number(9);
                for (int v = 0; v < shape.names; ++v) term *= pow(names[std::size_t(v)], int(random() % 3));
                if (shape.loneTwice && t == 0) term *= lone;
                p += term;
            }
            p = (p * shape.content).expand();
            const GiNaC::ex n = number(8) + 1;
            for (const auto& [numer, denom] : {std::pair{p, n}, std::pair{n, p}}) {
                const GiNaC::ex ours = kernel_factor_quotient(k, numer, denom);
                const GiNaC::ex theirs = ginacQuotient(numer, denom);
                EXPECT_TRUE(ours.is_equal(theirs)) << ginacText(numer) << " / " << ginacText(denom) << ": "
                                                   << ginacText(ours) << " against " << ginacText(theirs);
            }
        }
}

// kernel_factor_powers answers a quadratic in one name with rational coefficients without
// GiNaC's factor(): an irreducible one (its discriminant no square of a rational) as it stands,
// a reducible one as the product of its linear factors from its roots.  On seeded random
// quadratics with integer and rational coefficients, irreducible and reducible ones (square
// discriminants, a zero constant term, a square), and on products of two random linear
// factors times a number (reducible by construction, squares among them), its answer is the
// one built from factor().
TEST(KernelFactorPowersTest, QuadraticsAnswerAsGinacFactor) {
    std::mt19937 random(20261218);
    const GiNaC::symbol r("r");
    auto coefficient = [&] { return GiNaC::numeric(int(random() % 19) - 9, int(random() % 3) + 1); };
    auto reference = [](const GiNaC::ex& p) {
        const GiNaC::ex f = GiNaC::factor(p);
        const GiNaC::exvector parts =
            GiNaC::is_a<GiNaC::mul>(f) ? GiNaC::exvector(f.begin(), f.end()) : GiNaC::exvector{f};
        std::vector<std::pair<GiNaC::ex, long>> out;
        for (const GiNaC::ex& part : parts) {
            if (GiNaC::is_a<GiNaC::power>(part) && GiNaC::is_a<GiNaC::numeric>(part.op(1)) &&
                GiNaC::ex_to<GiNaC::numeric>(part.op(1)).is_pos_integer())
                out.push_back({part.op(0), GiNaC::ex_to<GiNaC::numeric>(part.op(1)).to_long()});
            else
                out.push_back({part, 1});
        }
        return out;
    };
    std::vector<GiNaC::ex> quadratics = {pow(r, 2) + 4, 2 * pow(r, 2) + 8, pow(r, 2) - 3 * r + 2,
                                         pow(r, 2) - 2, pow(r, 2) / 4 - 1, pow(r, 2) + 2 * r + 1,
                                         3 * pow(r, 2) - 5 * r};
    for (int i = 0; i < 300; ++i) {
        const GiNaC::numeric a = coefficient();
        if (a.is_zero()) continue;
        quadratics.push_back((a * pow(r, 2) + coefficient() * r + coefficient()).expand());
    }
    for (int i = 0; i < 300; ++i) {
        const GiNaC::numeric a = coefficient(), c = coefficient(), unit = coefficient();
        if (a.is_zero() || c.is_zero() || unit.is_zero()) continue;
        const GiNaC::numeric b = coefficient(), d = i % 5 == 0 ? b * c / a : coefficient();
        quadratics.push_back((unit * (a * r + b) * (c * r + d)).expand());
    }
    for (const GiNaC::ex& p : quadratics) {
        const auto ours = kernel_factor_powers(p), theirs = reference(p);
        ASSERT_EQ(ours.size(), theirs.size()) << ginacText(p);
        for (std::size_t i = 0; i < ours.size(); ++i) {
            EXPECT_TRUE(ours[i].first.is_equal(theirs[i].first))
                << ginacText(p) << ": " << ginacText(ours[i].first) << " against "
                << ginacText(theirs[i].first);
            EXPECT_EQ(ours[i].second, theirs[i].second) << ginacText(p);
        }
    }
}

// The test of machine integers on the composites that pass strong tests to small bases (each
// catches a base set that is too short) and on primes at the ends of the word.
TEST(KernelPrimalityTest, MachineIntegersPastStrongPseudoprimes) {
    const std::pair<std::uint64_t, bool> cases[] = {
        {0, false}, {1, false}, {2, true}, {47, true}, {2209, false}, {2047, false}, {561, false},
        {25326001, false}, {3215031751ULL, false}, {4294967291ULL, true}, {4294967311ULL, true},
        {4759123141ULL, false}, {3825123056546413051ULL, false}, {18446744073709551557ULL, true},
        {18446744073709551615ULL, false},
    };
    for (const auto& [n, prime] : cases) EXPECT_EQ(kernel_is_prime_word(n), prime) << n;
}

// Composite Mersenne numbers 2^p - 1 of prime p are strong probable primes to base 2 (2^p = 1
// modulo the number, and p divides the odd part of n - 1), as is 2^64 + 1, so between one and two
// words only the Lucas test tells them from primes.  For p = 3 mod 4 the number is 2 modulo 5,
// which makes D = 5 and Q = -1; for p = 1 mod 4 the test takes a later D.  The primes among
// them are 2^89 - 1, 2^107 - 1 and 2^127 - 1.
TEST(KernelPrimalityTest, TwoWordStrongPseudoprimesToBase2) {
    const std::pair<int, bool> mersenne[] = {
        {67, false}, {71, false}, {73, false}, {79, false}, {83, false}, {89, true}, {97, false},
        {101, false}, {103, false}, {107, true}, {109, false}, {113, false}, {127, true},
    };
    const GiNaC::numeric one(1), two(2);
    for (const auto& [p, prime] : mersenne)
        EXPECT_EQ(kernel_is_probable_prime(two.power(p) - one), prime) << "2^" << p << "-1";
    EXPECT_FALSE(kernel_is_probable_prime(two.power(64) + one));
}

// The kernel's own test of numbers below 2^128 against GMP's BPSW on seeded random numbers of
// every size up to 130 bits, products of two primes of half the size, squares of primes and
// numbers just below 2^128: the kinds where a slip in the Montgomery or Lucas arithmetic would
// show.
TEST(KernelPrimalityTest, AgreesWithGmpUpTo130Bits) {
    std::mt19937_64 random(20261211);
    mpz_t n, p, q;
    mpz_inits(n, p, q, nullptr);
    auto randomBits = [&](mpz_t out, int bits) {
        mpz_set_ui(out, 0);
        for (int w = 0; w < 3; ++w) {
            mpz_mul_2exp(out, out, 64);
            mpz_add_ui(out, out, random());
        }
        mpz_fdiv_r_2exp(out, out, bits);
        mpz_setbit(out, bits - 1);
    };
    auto agree = [&](const mpz_t value) {
        std::unique_ptr<char, void (*)(void*)> text(mpz_get_str(nullptr, 10, value), std::free);
        const bool gmp = mpz_probab_prime_p(value, 24) != 0;
        EXPECT_EQ(kernel_is_probable_prime(GiNaC::numeric(text.get())), gmp) << text.get();
    };
    for (int bits = 2; bits <= 130; ++bits) {
        for (int i = 0; i < 60; ++i) {
            randomBits(n, bits);
            agree(n);
            mpz_setbit(n, 0);
            agree(n);
        }
        if (bits < 8) continue;
        for (int i = 0; i < 10; ++i) {
            randomBits(p, bits / 2);
            mpz_nextprime(p, p);
            randomBits(q, bits - bits / 2);
            mpz_nextprime(q, q);
            mpz_mul(n, p, q);
            agree(n);
            mpz_mul(n, p, p);
            agree(n);
        }
    }
    // Numbers whose high word is all ones, where the Montgomery product carries past three words,
    // and the primes after them (those below 2^128).
    for (int i = 0; i < 200; ++i) {
        mpz_set_ui(n, 0);
        mpz_setbit(n, 128);
        mpz_sub_ui(n, n, 1);
        mpz_sub_ui(n, n, random() >> 1);
        mpz_setbit(n, 0);
        agree(n);
        mpz_nextprime(p, n);
        if (mpz_sizeinbase(p, 2) <= 128) agree(p);
    }
    mpz_clears(n, p, q, nullptr);
}

}  // namespace

// Binomials a*x^n + b with |a| = |b| factored in closed form: the constant, the factors and
// their exponents must be those of FLINT's general factorisation, which the closed form stands
// in for, and the factors come by degree; other polynomials are left to it.

#include <gtest/gtest.h>

#include <flint/fmpz.h>
#include <flint/fmpz_poly.h>
#include <flint/fmpz_poly_factor.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/kernel/kernel_factor_binomial.h"

namespace {

// A factorisation as text: the constant, then each factor with its exponent, in the order of
// the text (FLINT's general factorisation has an order of its own).
std::string describe(const fmpz_poly_factor_t fac) {
    char* c = fmpz_get_str(nullptr, 10, &fac->c);
    std::string text = c;
    flint_free(c);
    std::vector<std::string> factors;
    for (slong i = 0; i < fac->num; ++i) {
        char* p = fmpz_poly_get_str_pretty(fac->p + i, "x");
        factors.push_back(" (" + std::string(p) + ")^" + std::to_string(fac->exp[i]));
        flint_free(p);
    }
    std::sort(factors.begin(), factors.end());
    for (const std::string& f : factors) text += f;
    return text;
}

struct Factorisations {
    fmpz_poly_t f;
    fmpz_poly_factor_t closed, general;
    Factorisations() {
        fmpz_poly_init(f);
        fmpz_poly_factor_init(closed);
        fmpz_poly_factor_init(general);
    }
    ~Factorisations() {
        fmpz_poly_clear(f);
        fmpz_poly_factor_clear(closed);
        fmpz_poly_factor_clear(general);
    }
};

struct BinomialFamily {
    const char* name;
    const char* lead;       // a, decimal
    bool sameSign;          // b = a (x^n + 1 times a) or b = -a (x^n - 1 times a)
    long firstDegree, lastDegree;
};

// Every n up to 72 in each family (the divisor structure varies with n), the content and the
// sign of the lead in front, and degrees with many divisors.
const BinomialFamily families[] = {
    {"monic_minus_one", "1", false, 1, 72},
    {"monic_plus_one", "1", true, 1, 72},
    {"negative_lead_minus", "-1", false, 1, 72},
    {"negative_lead_plus", "-1", true, 1, 72},
    {"content_three", "3", false, 1, 40},
    {"negative_content_plus", "-5", true, 1, 40},
    {"content_past_a_word", "1180591620717411303424", true, 1, 24},
    {"many_divisors_minus", "1", false, 90, 90},
    {"many_divisors_minus_100", "1", false, 100, 100},
    {"many_divisors_minus_120", "1", false, 120, 120},
    {"many_divisors_plus_105", "1", true, 105, 105},
    {"many_divisors_plus_96", "-2", true, 96, 96},
};

TEST(KernelFactorBinomialTest, SameAsTheGeneralFactorisation) {
    for (const BinomialFamily& family : families) {
        for (long n = family.firstDegree; n <= family.lastDegree; ++n) {
            Factorisations t;
            fmpz_t a;
            fmpz_init(a);
            fmpz_set_str(a, family.lead, 10);
            fmpz_poly_set_coeff_fmpz(t.f, n, a);
            if (!family.sameSign) fmpz_neg(a, a);
            fmpz_poly_set_coeff_fmpz(t.f, 0, a);
            fmpz_clear(a);
            ASSERT_TRUE(kernel_factor_binomial(t.closed, t.f)) << family.name << " n=" << n;
            fmpz_poly_factor(t.general, t.f);
            EXPECT_EQ(describe(t.closed), describe(t.general)) << family.name << " n=" << n;
            for (slong i = 1; i < t.closed->num; ++i)
                EXPECT_LE(fmpz_poly_degree(t.closed->p + i - 1), fmpz_poly_degree(t.closed->p + i))
                    << family.name << " n=" << n;
        }
    }
}

// Polynomials that are not such binomials: left to the general factorisation, fac untouched.
TEST(KernelFactorBinomialTest, OtherPolynomialsAreLeft) {
    struct Case {
        const char* name;
        std::vector<long> coeffs;   // from degree 0 up
    };
    const Case cases[] = {
        {"constant", {-1}},
        {"zero", {}},
        {"ends_of_unequal_size_cubic", {2, 0, 0, 1}},
        {"ends_of_unequal_size", {-3, 0, 1}},
        {"middle_term", {1, 0, 1, 0, 1}},
        {"no_constant_term", {0, -1, 0, 1}},
        {"monomial", {0, 0, 4}},
        {"linear_with_other_constant", {1, 2}},
    };
    for (const Case& c : cases) {
        Factorisations t;
        for (std::size_t i = 0; i < c.coeffs.size(); ++i) fmpz_poly_set_coeff_si(t.f, slong(i), c.coeffs[i]);
        EXPECT_FALSE(kernel_factor_binomial(t.closed, t.f)) << c.name;
        EXPECT_EQ(t.closed->num, 0) << c.name;
    }
}

}  // namespace

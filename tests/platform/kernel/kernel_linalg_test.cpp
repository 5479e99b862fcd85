// The resultant through FLINT (kernel_fast_resultant): the same expanded polynomial as GiNaC's
// resultant(a, b, x).expand(), term for term, for the polynomials it takes, and nothing for the
// ones it leaves to GiNaC (a constant in x, float or function coefficients, a Sylvester matrix
// larger than FLINT's uninterruptible call is given).  The determinant of a matrix of
// polynomials in one name (kernel_fast_determinant): GiNaC's determinant, on sparse matrices
// whose degree bound comes from the best choice of one entry per row and column, and on
// matrices whose exponents follow a grading modulo 2 or 3.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include <ginac/ginac.h>

#include "platform/kernel/kernel_linalg.h"
#include "tests/platform/kernel/ginac_text.h"
#include "tests/support/named_rows.h"

namespace {

using namespace GiNaC;
using kelvo_test::PrintTo;

struct ResultantCase {
    const char* name;
    const char* a;       // polynomials in x, y, z and a, b
    const char* b;
    const char* in;      // the name eliminated
    bool taken;          // whether kernel_fast_resultant answers (else GiNaC's resultant is left to)
};

const ResultantCase kResultants[] = {
    {"symmetric_system_pivot", "x+y+z-6", "x*y*z-6", "z", true},
    {"symmetric_system_second", "x+y+z-6", "x^2+y^2+z^2-14", "z", true},
    {"degrees_two_and_three", "x^2*y-3*y+a", "y^3*x-2*x*y+b*y-1", "y", true},
    {"rational_coefficients", "x^2/3-y/2", "x*y-5/7", "x", true},
    {"leading_coefficient_names", "a*x^2+b*x+1", "b*x^2-a", "x", true},
    {"common_factor", "(x-1)*(x+y)", "(x-1)*(x-y)", "x", true},
    {"only_low_powers", "x^3*y+x", "x^2-y", "x", true},
    {"first_constant_in_x", "y^2+1", "x^2-y", "x", false},
    {"second_constant_in_x", "x^2-y", "3", "x", false},
    {"float_coefficient", "x^2-0.5*y", "x-y", "x", false},
    {"function_coefficient", "x^2-sin(y)", "x-y", "x", false},
    {"largest_sylvester_matrix", "x^6-y*x+1", "x^6+z*x^5-2", "x", true},
    {"sylvester_matrix_too_large", "x^7-y*x+1", "x^6+z*x^5-2", "x", false},
};

class KernelFastResultantTest : public ::testing::TestWithParam<ResultantCase> {};

using kernel_test::ginacText;

TEST_P(KernelFastResultantTest, AnswersAsGinacDoes) {
    const ResultantCase& c = GetParam();
    symtab names;
    for (const char* n : {"x", "y", "z", "a", "b"}) names[n] = symbol(n);
    parser reader(names);
    const ex a = reader(c.a), b = reader(c.b);
    const symbol& in = ex_to<symbol>(names[c.in]);
    const std::optional<ex> ours = kernel_fast_resultant(a, b, in);
    ASSERT_EQ(ours.has_value(), c.taken);
    if (!ours) return;
    const ex theirs = resultant(a, b, in).expand();
    EXPECT_TRUE(ours->is_equal(theirs)) << ginacText(*ours) << " against " << ginacText(theirs);
    EXPECT_EQ(ginacText(*ours), ginacText(theirs));
}

INSTANTIATE_TEST_SUITE_P(Resultants, KernelFastResultantTest, ::testing::ValuesIn(kResultants),
                         [](const auto& info) { return std::string(info.param.name); });

// Seeded random polynomials of degree 1 to 3 in x with small rational coefficients that are
// polynomials in y and z: the same resultant in each of the three names as GiNaC's.
TEST(KernelFastResultant, RandomPolynomialsAnswerAsGinacDoes) {
    const symbol x("x"), y("y"), z("z");
    const exvector names{x, y, z};
    std::mt19937 random(20261217);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    auto polynomial = [&]() {
        ex p = 0;
        const int terms = 1 + pick(4);
        for (int t = 0; t < terms; ++t) {
            ex term = numeric(pick(11) - 5, 1 + pick(2) * pick(4));
            for (const ex& n : names) term *= pow(n, pick(3));
            p += term;
        }
        return p + pow(x, 1 + pick(3)) * (pick(2) ? ex(1) : y - pick(3));
    };
    int taken = 0;
    for (int trial = 0; trial < 200; ++trial) {
        const ex a = polynomial(), b = polynomial();
        for (const ex& n : names) {
            const std::optional<ex> ours = kernel_fast_resultant(a, b, ex_to<symbol>(n));
            if (!ours) continue;
            ++taken;
            const ex theirs = resultant(a, b, n).expand();
            EXPECT_TRUE(ours->is_equal(theirs)) << ginacText(a) << ", " << ginacText(b) << " in " << n << ": "
                                                << ginacText(*ours) << " against " << ginacText(theirs);
            EXPECT_EQ(ginacText(*ours), ginacText(theirs));
        }
    }
    EXPECT_GT(taken, 300);
}

// Seeded random sparse matrices of 2 to 8 rows over x: entries zero (about a third), c*x^d or a
// binomial, degrees to 9, so that the largest degrees of the rows fall in few columns and the
// degree of the determinant lies far below the sums over rows or columns; some without a choice
// of nonzero entries in distinct rows and columns (the determinant 0), and integer matrices.
// The interpolation takes as many values as the best such choice's degree needs: a bound below
// the determinant's degree would give another polynomial than GiNaC's determinant.
TEST(KernelFastDeterminant, SparsePolynomialMatricesAnswerAsGinacDoes) {
    const symbol x("x");
    std::mt19937 random(20261220);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    for (int trial = 0; trial < 300; ++trial) {
        const unsigned n = 2 + unsigned(pick(7));
        const int zeroInThree = pick(3), top = pick(2) ? 9 : 0;
        matrix m(n, n);
        for (unsigned i = 0; i < n; ++i)
            for (unsigned j = 0; j < n; ++j) {
                if (pick(3) < zeroInThree) continue;
                ex entry = (pick(11) - 5) * pow(x, top ? pick(top + 1) : 0);
                if (pick(4) == 0) entry += (pick(7) - 3) * pow(x, top ? pick(top + 1) : 0);
                m(i, j) = entry;
            }
        const std::optional<ex> ours = kernel_fast_determinant(m);
        ASSERT_TRUE(ours.has_value()) << m;
        const ex theirs = m.determinant().expand();
        EXPECT_TRUE((*ours - theirs).expand().is_zero()) << m << ": " << ginacText(*ours) << " against "
                                                         << ginacText(theirs);
    }
}

// The determinant is written as GiNaC writes an expanded polynomial, term for term: the same
// expression as GiNaC's expanded determinant, printed the same, for the matrices of powers
// x^|i-j| (graded), characteristic matrices, rows with denominators and a determinant that is
// a number, a monomial or 0.
TEST(KernelFastDeterminant, DeterminantIsGinacsExpandedPolynomialTermForTerm) {
    const symbol x("x");
    std::vector<matrix> cases;
    for (unsigned n : {2u, 3u, 5u, 8u}) {
        matrix powers(n, n), shifted(n, n), halves(n, n);
        for (unsigned i = 0; i < n; ++i)
            for (unsigned j = 0; j < n; ++j) {
                powers(i, j) = pow(x, int(i > j ? i - j : j - i));
                shifted(i, j) = (i == j ? x : ex(0)) - numeric(int(i + 2 * j) - 3);
                halves(i, j) = pow(x, int((i * j) % 3)) / numeric(int(i + j + 1));
            }
        cases.insert(cases.end(), {powers, shifted, halves});
    }
    cases.push_back(matrix{{2 * x, 0}, {0, -3 * pow(x, 2)}});
    cases.push_back(matrix{{x, 1}, {x, 1}});
    cases.push_back(matrix{{x, 3}, {1, 0}});
    for (const matrix& m : cases) {
        const std::optional<ex> ours = kernel_fast_determinant(m);
        ASSERT_TRUE(ours.has_value()) << m;
        const ex theirs = m.determinant().expand();
        EXPECT_TRUE(ours->is_equal(theirs)) << m << ": " << ginacText(*ours) << " against " << ginacText(theirs);
        EXPECT_EQ(ginacText(*ours), ginacText(theirs)) << m;
    }
}

// Seeded random matrices of 2 to 8 rows whose exponents follow a grading: every exponent of
// entry (i, j) is r_i + c_j + m*k with m 2 or 3 (entries of one or two terms, zeros among
// them), so the determinant is x^S h(x^m) and is taken over x^m; and the same matrices with one
// entry given an exponent off the grading, which take the general way.  Both must be GiNaC's
// determinant.
TEST(KernelFastDeterminant, GradedMatricesAnswerAsGinacDoes) {
    const symbol x("x");
    std::mt19937 random(20261221);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    for (int trial = 0; trial < 300; ++trial) {
        const unsigned n = 2 + unsigned(pick(7));
        const int m = 2 + pick(2);
        std::vector<int> r(n), c(n);
        for (unsigned k = 0; k < n; ++k) r[k] = pick(4), c[k] = pick(4);
        matrix graded(n, n);
        for (unsigned i = 0; i < n; ++i)
            for (unsigned j = 0; j < n; ++j) {
                if (pick(4) == 0) continue;
                ex entry = (pick(9) - 4) * pow(x, r[i] + c[j] + m * pick(3));
                if (pick(3) == 0) entry += (pick(5) - 2) * pow(x, r[i] + c[j] + m * pick(3));
                graded(i, j) = entry;
            }
        matrix off = graded;
        const unsigned i = unsigned(pick(int(n))), j = unsigned(pick(int(n)));
        off(i, j) = off(i, j) + pow(x, r[i] + c[j] + 1);
        for (const matrix& a : {graded, off}) {
            const std::optional<ex> ours = kernel_fast_determinant(a);
            ASSERT_TRUE(ours.has_value()) << a;
            const ex theirs = a.determinant().expand();
            EXPECT_TRUE((*ours - theirs).expand().is_zero()) << a << ": " << ginacText(*ours) << " against "
                                                             << ginacText(theirs);
        }
    }
}

}  // namespace

// The fraction-free solver of square linear systems with polynomial coefficients
// (kernel_linear_solve): the same solution as GiNaC's lsolve, term for term, for the systems
// it takes, and nothing for the ones it leaves to lsolve (singular, not linear, not square,
// coefficients that are no polynomials).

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

struct SystemCase {
    const char* name;
    const char* lhs;         // the equations' left sides, a list, in x, y, z, w and a, b, c, d
    const char* rhs;         // their right sides
    const char* unknowns;    // a list of some of x, y, z, w
    bool taken;              // whether kernel_linear_solve answers (else lsolve is left to)
};

const SystemCase kSystems[] = {
    {"symbolic_4x4", "{a*x+y+z+w, x+b*y+z+w, x+y+c*z+w, x+y+z+d*w}", "{1, 2, 3, 4}", "{x,y,z,w}", true},
    {"symbolic_2x2", "{a*x+b*y, c*x-d*y}", "{c, a^2}", "{x,y}", true},
    {"rational_coefficients", "{x/2+y/3, x-y}", "{a, b/5}", "{x,y}", true},
    {"first_pivot_zero", "{y+z, x+z, x+y}", "{a, b, c}", "{x,y,z}", true},
    {"numbers_only", "{2*x+y, x-y}", "{3, 0}", "{x,y}", true},
    {"zero_values", "{a*x+y, x-b*y}", "{0, 0}", "{x,y}", true},
    {"large_coefficients", "{10^30*x+a*y, x/7-y}", "{b, 10^-20}", "{x,y}", true},
    {"unknown_on_both_sides", "{a*x, x}", "{y+1, b*y+x/2}", "{x,y}", true},
    // Values whose numerator and denominator have integer contents with a common factor,
    // which normal() may or may not take out, and values with a negative leading part.
    {"contents_shared", "{2*a*x+2*y, x-2*b*y}", "{4, 6*c}", "{x,y}", true},
    {"contents_shared_no_common_name", "{6*x, 4*y}", "{2*a+2, 6*b+6}", "{x,y}", true},
    {"contents_coprime", "{3*x+y/2, 5*x-a*y}", "{7*b, 2/3}", "{x,y}", true},
    {"constant_denominator", "{3*x, 2*y+x}", "{a+2*b, -c/4}", "{x,y}", true},
    {"negative_leading_parts", "{-a*x+y, x-y}", "{-b, -2*c}", "{x,y}", true},
    {"monomial_values", "{a*x, b*y}", "{2*c*d, -6*a^2}", "{x,y}", true},
    // Values with a factor in common with the determinant (a denominator of their own), a
    // value 0, and a determinant whose leading coefficient vanishes at the images' point.
    {"common_factor_with_determinant", "{a*x+y, x+y, z}", "{a^2, a, b}", "{x,y,z}", true},
    {"zero_value_among_others", "{a*x+y+z, x+b*y, z}", "{1, 0, 0}", "{x,y,z}", true},
    {"leading_coefficient_vanishing_at_images", "{(a-2)*b*x+y, x-y}", "{b, 1}", "{x,y}", true},
    {"singular", "{x+y, 2*x+2*y}", "{a, 2*a}", "{x,y}", false},
    {"inconsistent", "{x+y, x+y}", "{1, 2}", "{x,y}", false},
    {"not_square", "{x+y+z, x-y}", "{1, a}", "{x,y,z}", false},
    {"function_coefficient", "{sin(a)*x+y, x-y}", "{1, 2}", "{x,y}", false},
};

class KernelLinearSolveTest : public ::testing::TestWithParam<SystemCase> {};

using kernel_test::ginacText;

TEST_P(KernelLinearSolveTest, AnswersAsLsolveDoes) {
    const SystemCase& c = GetParam();
    symtab names;
    for (const char* n : {"x", "y", "z", "w", "a", "b", "c", "d"}) names[n] = symbol(n);
    parser reader(names);
    const lst lhs = ex_to<lst>(reader(c.lhs)), rhs = ex_to<lst>(reader(c.rhs));
    ASSERT_EQ(lhs.nops(), rhs.nops());
    lst equations;
    for (std::size_t i = 0; i < lhs.nops(); ++i) equations.append(lhs.op(i) == rhs.op(i));
    const lst unknowns = ex_to<lst>(reader(c.unknowns));
    const std::optional<ex> ours = kernel_linear_solve(equations, unknowns);
    ASSERT_EQ(ours.has_value(), c.taken);
    if (!ours) return;
    const ex theirs = lsolve(equations, unknowns);
    EXPECT_TRUE(ours->is_equal(theirs)) << ginacText(*ours) << " against " << ginacText(theirs);
    EXPECT_EQ(ginacText(*ours), ginacText(theirs));
}

INSTANTIATE_TEST_SUITE_P(Systems, KernelLinearSolveTest, ::testing::ValuesIn(kSystems),
                         [](const auto& info) { return std::string(info.param.name); });

// Seeded random systems with small integer and name coefficients, some of them rational and
// with common factors, so that every way of normal form of a value (contents shared or not,
// either sign, constant or monomial denominators) is met: the same values as lsolve's.
TEST(KernelLinearSolve, RandomSystemsAnswerAsLsolveDoes) {
    const symbol x("x"), y("y"), z("z"), a("a"), b("b"), c("c");
    const exvector names{a, b, c};
    const lst unknowns{x, y, z};
    std::mt19937 random(20261217);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    // An entry: 0, a small rational, or a small rational times one or two names.
    auto entry = [&]() -> ex {
        const int kind = pick(5);
        if (kind == 0) return 0;
        ex e = numeric(pick(13) - 6, 1 + pick(3) * pick(3));
        if (kind >= 3) e *= names[std::size_t(pick(3))];
        if (kind == 4) e *= names[std::size_t(pick(3))] + numeric(pick(5) - 2);
        return e;
    };
    int solved = 0;
    for (int trial = 0; trial < 300; ++trial) {
        const std::size_t n = 2 + std::size_t(pick(2));
        lst equations, those;
        for (std::size_t i = 0; i < n; ++i) {
            ex lhs = 0;
            for (std::size_t j = 0; j < n; ++j) lhs += entry() * unknowns.op(j);
            equations.append(lhs == entry() + entry());
            those.append(unknowns.op(i));
        }
        const std::optional<ex> ours = kernel_linear_solve(equations, those);
        if (!ours) continue;
        ++solved;
        const ex theirs = *kernel_linear_solve(equations, those, true);
        EXPECT_TRUE(ours->is_equal(theirs))
            << ginacText(equations) << ": " << ginacText(*ours) << " against " << ginacText(theirs);
        EXPECT_EQ(ginacText(*ours), ginacText(theirs)) << ginacText(equations);
    }
    EXPECT_GT(solved, 100);
}

// Seeded random systems of 4 unknowns in 4 names, as the symbolic 4x4 system is: the values
// mostly share the determinant as their denominator, whose normal form is made once and kept,
// and are shown coprime with it by their images in one name; the zero entries make values
// with a common factor, a denominator of their own, or a leading coefficient that vanishes at
// the images' point (a name times (name - 2)).  Each must be the value the reference way
// gives, which takes FLINT's gcd and GiNaC's normal() every time.
TEST(KernelLinearSolve, RandomSymbolicSystemsOfFourAnswerAsTheGeneralWayDoes) {
    const symbol x("x"), y("y"), z("z"), w("w"), a("a"), b("b"), c("c"), d("d");
    const exvector names{a, b, c, d};
    const lst unknowns{x, y, z, w};
    std::mt19937 random(20261218);
    auto pick = [&](int n) { return int(random() % unsigned(n)); };
    auto name = [&]() { return names[std::size_t(pick(4))]; };
    // An entry: 0, a small integer or rational, a name, or a name times a name's shift.
    auto entry = [&]() -> ex {
        switch (pick(6)) {
        case 0: return 0;
        case 1: return numeric(pick(9) - 4, 1 + pick(2));
        case 2: return name();
        case 3: return numeric(pick(5) + 1) * name();
        case 4: return name() * (name() - numeric(pick(4)));
        default: return 1;
        }
    };
    int solved = 0;
    for (int trial = 0; trial < 200; ++trial) {
        lst equations;
        for (std::size_t i = 0; i < 4; ++i) {
            ex lhs = 0;
            for (std::size_t j = 0; j < 4; ++j) lhs += entry() * unknowns.op(j);
            equations.append(lhs == entry() + numeric(pick(5)));
        }
        const std::optional<ex> ours = kernel_linear_solve(equations, unknowns);
        if (!ours) continue;
        ++solved;
        const ex theirs = *kernel_linear_solve(equations, unknowns, true);
        EXPECT_TRUE(ours->is_equal(theirs))
            << ginacText(equations) << ": " << ginacText(*ours) << " against " << ginacText(theirs);
        EXPECT_EQ(ginacText(*ours), ginacText(theirs)) << ginacText(equations);
    }
    EXPECT_GT(solved, 100);
}

TEST(KernelLinearSolve, NonlinearSystemIsLeftToLsolve) {
    symbol x("x"), y("y");
    EXPECT_FALSE(kernel_linear_solve(lst{x * y == 1, x + y == 2}, lst{x, y}).has_value());
    EXPECT_FALSE(kernel_linear_solve(lst{pow(x, 2) == 1, y == 2}, lst{x, y}).has_value());
}

}  // namespace

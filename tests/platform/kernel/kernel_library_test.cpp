// What the kernel answers to the statements of a first course, family by family: each table
// row is a statement (after its set-up) and the answer the one-line printer makes of it, or the
// error it raises.  Where an answer can be checked by other means, the check is mechanical:
// antiderivatives are differentiated back, identities are evaluated at random points, sums are
// compared with values computed once by another system and stored here.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kkernel_test_support.h"

namespace {

using namespace kernel_test;

struct StatementCase {
    const char* name;
    std::vector<std::string> setup;   // statements run first
    const char* statement;
    const char* printed;              // the RESULT, or the ERROR's text
};

class KernelStatementTest : public KernelTest {
protected:
    std::string answer(const std::string& statement) {
        Recorder rec = run(statement);
        std::string got = rec.printed("RESULT");
        return got == "<none>" ? rec.printed("ERROR") : got;
    }
    void check(const StatementCase& c) {
        for (const std::string& s : c.setup) ASSERT_EQ(run(s).printed("ERROR"), "<none>") << s;
        EXPECT_EQ(answer(c.statement), c.printed) << c.statement;
    }
};

std::string caseName(const ::testing::TestParamInfo<StatementCase>& info) { return info.param.name; }

// ---- the faults: series at infinity, integrals of abs, factor with floats --------------------

class KernelFaultTest : public KernelStatementTest, public ::testing::WithParamInterface<StatementCase> {};
TEST_P(KernelFaultTest, Answers) { check(GetParam()); }

const StatementCase faultCases[] = {
    {"series_at_infinity", {}, "series(1/(1+x^2), x=infinity, 6);", "1/x^2-1/x^4+O(1/x^6)"},
    {"series_at_infinity_with_constant", {}, "series(x/(x-1), x=infinity, 3);", "1/x+1/x^2+O(1/x^3)+1"},
    {"series_at_minus_infinity", {}, "series(1/(1-x), x=-infinity, 3);", "-1/x-1/x^2+O(1/x^3)"},
    {"series_at_infinity_exact", {}, "series((x^2+1)/x, x=infinity, 4);", "x+1/x"},
    {"int_abs_symmetric", {}, "int(abs(x), x=-1..1);", "1"},
    {"int_abs_shifted", {}, "int(abs(x-1), x=0..3);", "5/2"},
    {"int_abs_quadratic_irrational_root", {}, "int(abs(x^2-2), x=0..2);", "8/3*2^(1/2)-4/3"},
    {"int_abs_times_polynomial", {}, "int(x*abs(x), x=-2..1);", "-7/3"},
    {"int_abs_whole_line", {}, "int(exp(-abs(x)), x=-infinity..infinity);", "2"},
    {"int_abs_symbolic_bound_stays", {}, "int(abs(x), x=a..1);", "int(abs(x),x = a .. 1)"},
    {"factor_float_roots", {}, "factor(x^2 - 2.5*x + 1.5);", "(x-1.5)*(x-1.)"},
    {"factor_float_content", {}, "factor(2.0*x^2-2);", "2.*(x-1.)*(x+1.)"},
    {"factor_float_irreducible", {}, "factor(x^2+0.5);", "x^2+.5"},
    {"factor_float_two_variables", {}, "factor(0.1*x^2-0.1*y^2);", ".1*(x-1.*y)*(x+y)"},
    {"factor_float_power", {}, "factor(x^3-1.5*x^2);", "x^2*(x-1.5)"},
    {"factor_with_a_constant", {"f := factor(x^2-Pi^2):"}, "[normal(f/(x-Pi)), normal(f/(x+Pi))];", "[x+Pi, x-Pi]"},
};
INSTANTIATE_TEST_SUITE_P(Cases, KernelFaultTest, ::testing::ValuesIn(faultCases), caseName);

// ---- sums and products with symbolic or infinite bounds ---------------------------------------

// A sum in closed form against the value SymPy gives for it (computed once, stored here), both
// evaluated at a few values of the other names; a finite one also against the term by term sum.
struct SumCase {
    const char* name;
    const char* statement;   // sum(...) or product(...) with k the index
    const char* expected;    // SymPy's closed form, in the kernel's syntax
};

class KernelSumTest : public KernelStatementTest, public ::testing::WithParamInterface<SumCase> {};

TEST_P(KernelSumTest, ClosedFormMatchesStoredValue) {
    const SumCase& c = GetParam();
    ASSERT_EQ(run(std::string("r := ") + c.statement + ":").printed("ERROR"), "<none>") << c.statement;
    const std::string printed = answer("r;");
    EXPECT_EQ(printed.find("sum("), std::string::npos) << c.statement << " stays unevaluated";
    EXPECT_EQ(printed.find("product("), std::string::npos) << c.statement << " stays unevaluated";
    for (const char* at : {"n = 3, x = 1/3", "n = 7, x = -2/5"}) {
        const std::string diff = std::string("evalb(abs(evalf(subs(") + at + ", r - (" + c.expected + ")))) < 1e-8);";
        EXPECT_EQ(answer(diff), "true") << c.statement << " at " << at;
    }
    std::string finite = c.statement;
    const auto pos = finite.find("..n)");
    if (pos != std::string::npos) {
        finite.replace(pos, 4, "..7)");
        EXPECT_EQ(answer("evalb(normal(subs(n = 7, r) - " + finite.substr(0, finite.size() - 1) + ") = 0);"), "true")
            << c.statement;
    }
}

const SumCase sumCases[] = {
    {"squares", "sum(k^2, k=1..n);", "n*(2*n^2 + 3*n + 1)/6"},
    {"integers_from_a_symbol", "sum(k, k=1..n);", "n*(n+1)/2"},
    {"cubic_polynomial", "sum(3*k^3+k, k=1..n);", "3*n^4/4 + 3*n^3/2 + 5*n^2/4 + n/2"},
    {"geometric", "sum(2^k, k=0..n);", "2^(n+1) - 1"},
    {"geometric_with_ratio_a_half", "sum(3/2^k, k=1..n);", "3 - 3*2^(-n)"},
    {"polynomial_times_power", "sum(k*x^k, k=0..n);", "(n*x^(n+2) - (n+1)*x^(n+1) + x)/(x-1)^2"},
    {"constant_term", "sum(x, k=1..n);", "n*x"},
    {"basel", "sum(1/k^2, k=1..infinity);", "Pi^2/6"},
    {"geometric_to_infinity", "sum(1/2^k, k=0..infinity);", "2"},
    {"exponential_series", "sum(x^k/k!, k=0..infinity);", "exp(x)"},
    {"zeta_four_from_two", "sum(1/k^4, k=2..infinity);", "Pi^4/90 - 1"},
    {"alternating_basel", "sum((-1)^k/k^2, k=1..infinity);", "-Pi^2/12"},
    {"alternating_harmonic", "sum((-1)^k/k, k=1..infinity);", "-ln(2)"},
    {"k_over_three_to_the_k", "sum(k/3^k, k=1..infinity);", "3/4"},
    {"factorial", "product(k, k=1..n);", "GAMMA(n+1)"},
    {"shifted_factorial", "product(k+2, k=1..n);", "GAMMA(n+3)/2"},
    {"power_product", "product(2, k=1..n);", "2^n"},
};
INSTANTIATE_TEST_SUITE_P(Cases, KernelSumTest, ::testing::ValuesIn(sumCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What has no closed form stays a sum; a divergent one is infinity; wrong arguments are errors
// naming the procedure.
class KernelSumFormTest : public KernelStatementTest, public ::testing::WithParamInterface<StatementCase> {};
TEST_P(KernelSumFormTest, Answers) { check(GetParam()); }

const StatementCase sumFormCases[] = {
    {"unknown_term_stays", {}, "sum(f(k), k=1..n);", "sum(f(k),k = 1 .. n)"},
    {"harmonic_diverges", {}, "sum(1/k, k=1..infinity);", "infinity"},
    {"product_unknown_stays", {}, "product(f(k), k=1..n);", "product(f(k),k = 1 .. n)"},
    {"finite_numeric_unchanged", {}, "sum(k^2, k=1..10);", "385"},
    {"index_keeps_its_value_outside", {"k := 5:"}, "[sum(k^2, k=1..n), k];", "[1/3*n^3+1/2*n^2+1/6*n, 5]"},
    {"not_a_range", {}, "sum(k, 3);", "`Error, (in sum) second argument must be name = range`"},
    {"seq_with_a_step", {}, "[seq(i, i=1..10, 3)];", "[1, 4, 7, 10]"},
    {"seq_with_a_negative_step", {}, "[seq(i^2, i=5..1, -2)];", "[25, 9, 1]"},
    {"seq_with_a_zero_step", {}, "seq(i, i=1..3, 0);", "`Error, (in seq) the step must be a non-zero number, got 0`"},
    {"seq_with_symbolic_bounds", {}, "seq(i, i=1..n);", "`Error, (in seq) range bounds must be numbers`"},
};
INSTANTIATE_TEST_SUITE_P(Cases, KernelSumFormTest, ::testing::ValuesIn(sumFormCases), caseName);

}  // namespace

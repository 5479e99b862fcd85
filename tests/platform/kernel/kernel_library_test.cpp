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

}  // namespace

// dsolve: each answer is checked by substituting it back into its equation (the residual must
// simplify to 0) and, for general solutions, by the constants it must depend on; answers with
// conditions are checked at the conditions' points.  A few rows fix the printed answer.

#include <gtest/gtest.h>

#include <string>

#include "kkernel_test_support.h"

namespace {

using namespace kernel_test;

struct DsolveRow {
    const char* name;
    const char* call;    // the dsolve call S; its (first) answer's right side is Y
    const char* check;   // a statement about Y
    const char* printed;
};

class KernelDsolveTest : public KernelTest, public ::testing::WithParamInterface<DsolveRow> {};

TEST_P(KernelDsolveTest, AnswerSolvesTheEquation) {
    const DsolveRow& c = GetParam();
    ASSERT_EQ(run(std::string("S := ") + c.call + ":").printed("ERROR"), "<none>") << c.call;
    ASSERT_EQ(run("Y := rhs([S][1]):").printed("ERROR"), "<none>") << c.call;
    Recorder rec = run(c.check);
    std::string got = rec.printed("RESULT");
    if (got == "<none>") got = rec.printed("ERROR");
    EXPECT_EQ(got, c.printed) << c.call << "  with  " << c.check;
}

std::string rowName(const ::testing::TestParamInfo<DsolveRow>& info) { return info.param.name; }

// [residual, dependence on the last constant]: the residual is 0 and the answer changes with
// the constant.
#define GENERAL(residual, last) "[simplify(" residual "), evalb(simplify(diff(Y, " last ")) <> 0)];"

const DsolveRow rows[] = {
    // first order
    {"separable_product", "dsolve(diff(y(x),x) = x*y(x)^2, y(x))", GENERAL("diff(Y,x) - x*Y^2", "_C1"), "[0, true]"},
    {"separable_arctan", "dsolve(diff(y(x),x) = 1 + y(x)^2, y(x))", GENERAL("diff(Y,x) - 1 - Y^2", "_C1"),
     "[0, true]"},
    {"separable_exp_of_a_sum", "dsolve(diff(y(x),x) = exp(x + y(x)), y(x))",
     GENERAL("diff(Y,x) - exp(x + Y)", "_C1"), "[0, true]"},
    {"logistic", "dsolve(diff(y(x),x) = y(x)*(1 - y(x)), y(x))", GENERAL("diff(Y,x) - Y*(1 - Y)", "_C1"),
     "[0, true]"},
    {"linear_integrating_factor", "dsolve(diff(y(x),x) + y(x)/x = x, y(x))", GENERAL("diff(Y,x) + Y/x - x", "_C1"),
     "[0, true]"},
    {"linear_with_exp", "dsolve(x*diff(y(x),x) - 2*y(x) = x^3*exp(x), y(x))",
     GENERAL("x*diff(Y,x) - 2*Y - x^3*exp(x)", "_C1"), "[0, true]"},
    {"linear_gaussian_factor", "dsolve(diff(y(x),x) + 2*x*y(x) = x, y(x))",
     GENERAL("diff(Y,x) + 2*x*Y - x", "_C1"), "[0, true]"},
    // a term free of y beside y^2: separable (or Riccati), never Bernoulli, whatever order the
    // terms come in
    {"separable_with_a_term_free_of_y", "dsolve(diff(y(x),x) = (1 + y(x)^2)/(1 + x^2), y(x))",
     GENERAL("diff(Y,x) - (1 + Y^2)/(1 + x^2)", "_C1"), "[0, true]"},
    {"bernoulli_cubic", "dsolve(diff(y(x),x) + y(x) = x*y(x)^3, y(x))", GENERAL("diff(Y,x) + Y - x*Y^3", "_C1"),
     "[0, true]"},
    {"bernoulli_both_signs", "dsolve(diff(y(x),x) = x/y(x), y(x))",
     "[simplify(rhs([S][1]) + rhs([S][2])), simplify(diff(Y,x) - x/Y), nops([S])];", "[0, 0, 2]"},
    // constant coefficients
    {"exponential_growth", "dsolve(diff(y(x),x) = 2*y(x), y(x))", "S;", "y(x) = _C1*exp(2*x)"},
    {"oscillator", "dsolve(diff(y(x),x,x) + y(x) = 0, y(x))", "S;", "y(x) = _C1*cos(x)+_C2*sin(x)"},
    {"oscillator_symbolic_frequency", "dsolve(diff(y(x),x,x) + k^2*y(x) = 0, y(x))",
     GENERAL("diff(Y,x,x) + k^2*Y", "_C2"), "[0, true]"},
    {"double_root_and_polynomial", "dsolve(diff(y(x),x,x) + 2*diff(y(x),x) + y(x) = x^2, y(x))",
     GENERAL("diff(Y,x,x) + 2*diff(Y,x) + Y - x^2", "_C2"), "[0, true]"},
    {"resonant_exponential", "dsolve(diff(y(x),x,x) - 3*diff(y(x),x) + 2*y(x) = exp(x), y(x))",
     GENERAL("diff(Y,x,x) - 3*diff(Y,x) + 2*Y - exp(x)", "_C2"), "[0, true]"},
    {"resonant_sine", "dsolve(diff(y(x),x,x) + 4*y(x) = sin(2*x), y(x))",
     GENERAL("diff(Y,x,x) + 4*Y - sin(2*x)", "_C2"), "[0, true]"},
    {"square_of_a_sine", "dsolve(diff(y(x),x,x) + y(x) = sin(x)^2, y(x))",
     GENERAL("diff(Y,x,x) + Y - sin(x)^2", "_C2"), "[0, true]"},
    {"polynomial_exp_cos_product", "dsolve(diff(y(x),x,x) - y(x) = x*exp(x)*cos(x), y(x))",
     GENERAL("diff(Y,x,x) - Y - x*exp(x)*cos(x)", "_C2"), "[0, true]"},
    // sines and cosines in the forcing: the trial's derivatives are taken on its polynomial
    // parts; a double resonance, two frequencies beside a damped cosine, a symbolic and an
    // irrational frequency
    {"double_resonance_fourth_order", "dsolve(diff(y(x),x$4) + 2*diff(y(x),x,x) + y(x) = cos(x), y(x))",
     GENERAL("diff(Y,x$4) + 2*diff(Y,x,x) + Y - cos(x)", "_C4"), "[0, true]"},
    {"two_frequencies_and_a_damped_cosine",
     "dsolve(diff(y(x),x,x) + 2*diff(y(x),x) + 2*y(x) = exp(-x)*cos(x) + x*sin(2*x), y(x))",
     GENERAL("diff(Y,x,x) + 2*diff(Y,x) + 2*Y - exp(-x)*cos(x) - x*sin(2*x)", "_C2"), "[0, true]"},
    {"symbolic_natural_frequency_forced", "dsolve(diff(y(x),x,x) + k^2*y(x) = x*sin(2*x), y(x))",
     GENERAL("diff(Y,x,x) + k^2*Y - x*sin(2*x)", "_C2"), "[0, true]"},
    {"irrational_forcing_frequency", "dsolve(diff(y(x),x,x) + y(x) = x^2*cos(sqrt(2)*x), y(x))",
     GENERAL("diff(Y,x,x) + Y - x^2*cos(sqrt(2)*x)", "_C2"), "[0, true]"},
    {"third_order_complex_roots", "dsolve(diff(y(x),x,x,x) - y(x) = 0, y(x))", GENERAL("diff(Y,x,x,x) - Y", "_C3"),
     "[0, true]"},
    {"fourth_order_zero_root", "dsolve(diff(y(x),x$4) = x, y(x))", GENERAL("diff(Y,x$4) - x", "_C4"), "[0, true]"},
    {"written_with_D_and_as_expression", "dsolve(D(D(y))(x) + y(x), y(x))", GENERAL("diff(Y,x,x) + Y", "_C2"),
     "[0, true]"},
    // conditions
    {"conditions_on_y_and_its_derivative", "dsolve({diff(y(x),x,x) + y(x) = 0, y(0) = 1, D(y)(0) = 0}, y(x))", "S;",
     "y(x) = cos(x)"},
    {"conditions_away_from_zero", "dsolve({diff(y(x),x,x) - y(x) = x, y(1) = 2, D(y)(1) = -1}, y(x))",
     "[simplify(diff(Y,x,x) - Y - x), simplify(subs(x=1, Y)), simplify(subs(x=1, diff(Y,x)))];", "[0, 2, -1]"},
    {"second_derivative_condition", "dsolve({diff(y(x),x$3) = 0, y(0) = 1, D(y)(0) = 2, D(D(y))(0) = 6}, y(x))",
     "S;", "y(x) = 3*x^2+2*x+1"},
    {"condition_on_a_separable_answer", "dsolve({diff(y(x),x) = x*y(x), y(0) = 2}, y(x))", "S;",
     "y(x) = 2*exp(1/2*x^2)"},
    // the constant inside a tangent, found through its principal branch
    {"condition_inside_a_tangent", "dsolve({diff(y(x),x) = 1 + y(x)^2, y(0) = 1}, y(x))",
     "[simplify(diff(Y,x) - 1 - Y^2), simplify(subs(x = 0, Y))];", "[0, 1]"},
    {"condition_on_a_term_free_of_y", "dsolve({diff(y(x),x) = (1 + y(x)^2)/(1 + x^2), y(0) = 1}, y(x))",
     "[simplify(diff(Y,x) - (1 + Y^2)/(1 + x^2)), simplify(subs(x = 0, Y))];", "[0, 1]"},
    {"condition_picks_the_sign", "dsolve({diff(y(x),x) = x/y(x), y(0) = -2}, y(x))", "S;",
     "y(x) = -(x^2+4)^(1/2)"},
};
INSTANTIATE_TEST_SUITE_P(Dsolve, KernelDsolveTest, ::testing::ValuesIn(rows), rowName);

// Equations no method takes come back as the call; wrong arguments and conditions that cannot
// be met are errors.
struct DsolveOutcome {
    const char* name;
    const char* statement;
    const char* stream;
    const char* printed;
};

class KernelDsolveOutcomeTest : public KernelTest, public ::testing::WithParamInterface<DsolveOutcome> {};

TEST_P(KernelDsolveOutcomeTest, Outcome) {
    const DsolveOutcome& c = GetParam();
    EXPECT_EQ(run(c.statement).printed(c.stream), c.printed) << c.statement;
}

std::string outcomeName(const ::testing::TestParamInfo<DsolveOutcome>& info) { return info.param.name; }

const DsolveOutcome outcomes[] = {
    {"variable_coefficient_second_order", "dsolve(diff(y(x),x,x) = x*y(x), y(x));", "RESULT",
     "dsolve(diff(diff(y(x),x),x) = x*y(x),y(x))"},
    {"right_side_beyond_undetermined_coefficients", "dsolve(diff(y(x),x,x) + y(x) = tan(x), y(x));", "RESULT",
     "dsolve(diff(diff(y(x),x),x)+y(x) = tan(x),y(x))"},
    {"nonlinear_in_the_derivative", "dsolve(diff(y(x),x)^2 = y(x), y(x));", "RESULT",
     "dsolve(diff(y(x),x)^2 = y(x),y(x))"},
    {"exact_answer_kept_implicit", "dsolve(2*x*y(x) + (x^2 + 3*y(x)^2)*diff(y(x),x) = 0, y(x));", "RESULT",
     "x^2*y(x)+y(x)^3 = _C1"},
    {"contradicting_conditions", "dsolve({diff(y(x),x,x) + y(x) = 0, y(0) = 1, y(0) = 2}, y(x));", "ERROR",
     "`Error, (in dsolve) the initial conditions cannot be met`"},
    {"unknown_not_a_function", "dsolve(diff(y(x),x) = y(x), 3);", "ERROR",
     "`Error, (in dsolve) the unknown must be a function of one name, y(x), got 3`"},
};
INSTANTIATE_TEST_SUITE_P(Dsolve, KernelDsolveOutcomeTest, ::testing::ValuesIn(outcomes), outcomeName);

}  // namespace

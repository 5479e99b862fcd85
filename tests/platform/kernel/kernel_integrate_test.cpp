// Indefinite integrals of a first calculus course: every answer must differentiate back to its
// integrand (checked here independently, numerically at two points to 30 digits), integrands
// without an elementary antiderivative stay unevaluated, and derivatives of unevaluated
// integrals follow d/dx int(f, x) = f.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kkernel_test_support.h"
#include "tests/support/named_rows.h"

namespace {

using namespace kernel_test;

using kelvo_test::PrintTo;

// One table row, shared by the suites below. The tests paste f into a statement as text, so it
// must be a complete expression in x with no comma outside its own brackets, or int would receive
// another argument.
struct Integrand {
    // Becomes the end of the test's name, where GoogleTest accepts only letters, digits and
    // underscores and wants no duplicates within a table; hence x5_exp_sin rather than
    // x^5*exp(x)*sin(x).
    const char* name;
    const char* f;   // in x
};

class KernelIntegrateTest : public KernelTest, public ::testing::WithParamInterface<Integrand> {};

// Integrates f twice: the first run gives the printed text for the unevaluated check and the
// failure message, the second keeps the antiderivative in F. The derivative of F minus f is then
// evaluated numerically, so an answer of any form passes, whatever its constant of integration.
TEST_P(KernelIntegrateTest, AnswerDifferentiatesBackToTheIntegrand) {
    const std::string f = GetParam().f;
    std::string answer = run("int(" + f + ", x);").printed("RESULT");
    // rfind with position 0 matches only at the start of the text: 0 means that the answer begins
    // with int(, anything else that it does not. Stopping here matters because the derivative of
    // an unevaluated integral is the integrand itself, so the residual would vanish without
    // anything having been integrated.
    ASSERT_NE(answer.rfind("int(", 0), 0u) << f << " came back unevaluated";
    run("F := int(" + f + ", x):");
    // Both points lie strictly between 0 and 1, where ln(x), arcsin(x) and 1/sqrt(1-x^2) are real
    // and 1/(x^2-1) and 1/(x^3-x) have no pole; a new row must be finite at both. Some rows, such
    // as sqrt(x^2-4), are imaginary here, which is why the residual takes abs before it is read as
    // one real number.
    for (const char* point : {"0.37", "0.71"}) {
        // The derivative is taken while x is still a name, and the number goes in afterwards. The
        // brackets around f make the minus apply to the whole integrand when it is a sum.
        std::string residual =
            run(std::string("evalf(abs(subs(x=") + point + ", diff(F, x) - (" + f + "))), 30);").printed("RESULT");
        char* end = nullptr;
        double r = std::strtod(residual.c_str(), &end);
        // strtod returns 0 and leaves end at the start when the text is no number. Without this
        // check an error or a symbolic residual would count as a perfect 0.
        ASSERT_NE(end, residual.c_str()) << f << ": residual " << residual;
        // With 30 digits computed, a bound of 1e-20 leaves about ten for rounding and for
        // cancellation between large terms.
        EXPECT_LT(r, 1e-20) << f << " at x = " << point << ": antiderivative " << answer;
    }
}

// The rows give no expected answer, since the test derives its check from f alone. They are
// grouped by the method that an integrand calls for, so a failing group points to the rule at
// fault.
const Integrand integrands[] = {
    // by parts
    {"x_exp", "x*exp(x)"},
    {"x5_exp_sin", "x^5*exp(x)*sin(x)"},
    {"x2_sin", "x^2*sin(x)"},
    {"x_cos_2x", "x*cos(2*x)"},
    {"x3_exp_minus_x", "x^3*exp(-x)"},
    {"x_sinh", "x*sinh(x)"},
    {"sinh_squared", "sinh(x)^2"},
    {"cosh_squared", "cosh(x)^2"},
    {"sinh_cosh", "sinh(x)*cosh(x)"},
    {"sinh_cubed", "sinh(x)^3"},
    {"x_exp_sinh", "x*exp(x)*sinh(x)"},
    {"x2_cosh_3x", "x^2*cosh(3*x)"},
    {"exp_sin", "exp(x)*sin(x)"},
    {"exp_2x_cos_3x", "exp(2*x)*cos(3*x)"},
    {"x_exp_cos", "x*exp(x)*cos(x)"},
    {"ln", "ln(x)"},
    {"x_ln", "x*ln(x)"},
    {"x2_ln_2x_plus_1", "x^2*ln(2*x+1)"},
    {"arctan", "arctan(x)"},
    {"x_arctan", "x*arctan(x)"},
    {"arcsin", "arcsin(x)"},
    {"ln_squared", "ln(x)^2"},
    {"x2_ln_cubed", "x^2*ln(x)^3"},
    {"ln_of_linear_squared", "ln(2*x+1)^2"},
    {"x2_exp", "x^2*exp(x)"},
    {"x2_arctan", "x^2*arctan(x)"},
    {"x_arcsin", "x*arcsin(x)"},
    {"arccos", "arccos(x)"},
    {"x_arccos", "x*arccos(x)"},
    {"arcsin_squared", "arcsin(x)^2"},
    {"arccos_squared", "arccos(x)^2"},
    // radicals: of a linear argument by u = its root, of b*x^2+c by trigonometric or
    // hyperbolic substitution
    {"x_root_of_linear", "x*sqrt(x+1)"},
    {"x2_root_of_linear", "x^2*sqrt(2*x+3)"},
    {"x_over_root_of_linear", "x/sqrt(x+1)"},
    {"x_cube_root_of_linear", "x*(x-2)^(1/3)"},
    {"reciprocal_x_root_of_linear", "1/(x*sqrt(x+1))"},
    {"root_of_4_minus_square", "sqrt(4-x^2)"},
    {"root_of_5_minus_square", "sqrt(5-x^2)"},
    {"x2_root_of_9_minus_square", "x^2*sqrt(9-x^2)"},
    {"x2_over_root_of_4_minus_square", "x^2/sqrt(4-x^2)"},
    {"root_of_square_plus_4", "sqrt(x^2+4)"},
    {"root_of_square_minus_4", "sqrt(x^2-4)"},
    {"reciprocal_root_of_square_minus_4", "1/sqrt(x^2-4)"},
    {"x3_over_root_of_square_plus_1", "x^3/sqrt(x^2+1)"},
    {"reciprocal_x2_root_of_square_plus_1", "1/(x^2*sqrt(x^2+1))"},
    {"x2_over_three_halves_power", "x^2/(x^2+4)^(3/2)"},
    // radicals of quadratics with a linear term: the square completed first
    {"reciprocal_root_of_completed_square", "1/sqrt(x^2+2*x+5)"},
    {"root_of_completed_square", "sqrt(x^2+2*x+5)"},
    {"reciprocal_root_opening_downwards", "1/sqrt(3+2*x-x^2)"},
    {"root_opening_downwards", "sqrt(3+2*x-x^2)"},
    {"reciprocal_root_with_real_zeros", "1/sqrt(x^2+4*x)"},
    {"x_over_root_of_completed_square", "x/sqrt(x^2+2*x+5)"},
    {"reciprocal_root_leading_two", "1/sqrt(2*x^2+4*x+5)"},
    {"reciprocal_root_of_x_minus_square", "1/sqrt(x-x^2)"},
    // partial fractions
    {"difference_of_squares", "1/(x^2-1)"},
    {"arctangent", "1/(x^2+1)"},
    {"completed_square", "1/(x^2+x+1)"},
    {"improper_fraction", "(x^3+1)/(x^2-4)"},
    {"three_linear_factors", "1/(x^3-x)"},
    {"repeated_quadratic", "1/(x^2+1)^2"},
    {"repeated_linear", "1/((x-1)^2*(x+2))"},
    {"linear_over_quadratic", "(3*x+5)/(x^2+2*x+5)"},
    {"mixed_factors", "(x^2+1)/((x-1)*(x^2+4))"},
    {"irrational_roots", "1/(x^2-2)"},
    // calls that only normal() cancels (a sum of products with the call in the denominator),
    // and products with calls where none cancels, integrated by parts
    {"calls_over_a_sum_with_calls", "(x*exp(x)+exp(x))/(x^2*exp(x)+exp(x))"},
    {"call_over_a_sum_with_calls", "exp(x)/(x*exp(x)+exp(x))"},
    {"x2_exp_sin_of_fractions", "x^2*exp(-x/2)*sin(x/3)"},
    {"x3_exp_2x_cos_3x", "x^3*exp(2*x)*cos(3*x)"},
    // substitution
    {"cos_of_square", "2*x*cos(x^2)"},
    {"exp_of_square", "x*exp(x^2)"},
    {"ln_over_x", "ln(x)/x"},
    {"root_of_quadratic", "x*sqrt(x^2+1)"},
    {"exp_over_one_plus_exp", "exp(x)/(1+exp(x))"},
    {"sin_of_ln_over_x", "sin(ln(x))/x"},
    {"square_over_cube", "x^2/(x^3+1)^2"},
    // trigonometric powers and products
    {"sin_cubed_cos", "cos(x)*sin(x)^3"},
    {"sin_squared", "sin(x)^2"},
    {"cos_fourth", "cos(x)^4"},
    {"sin_cubed", "sin(x)^3"},
    {"sin2_cos2", "sin(x)^2*cos(x)^2"},
    {"tan", "tan(x)"},
    {"different_angles", "sin(2*x)*cos(3*x)"},
    {"sin5_cos2", "sin(x)^5*cos(x)^2"},
    {"cos_over_sin_squared", "cos(x)/sin(x)^2"},
    {"cos_squared_of_3x", "cos(3*x)^2"},
    // table entries: secant squared, the inverse sine and hyperbolic sine, x^p*ln(x)
    {"sec_squared", "sec(x)^2"},
    {"sec_squared_of_3x", "sec(3*x)^2"},
    {"arcsin_derivative", "1/sqrt(1-x^2)"},
    {"arcsin_derivative_scaled", "1/sqrt(4-x^2)"},
    {"arcsinh_derivative", "1/sqrt(x^2+1)"},
    {"root_times_ln", "sqrt(x)*ln(x)"},
    {"square_times_ln", "x^2*ln(x)"},
    {"reciprocal_quartic", "1/(x^4+1)"},
    {"reciprocal_quartic_of_16", "1/(x^4+16)"},
};

INSTANTIATE_TEST_SUITE_P(Integrands, KernelIntegrateTest, ::testing::ValuesIn(integrands),
                         [](const auto& info) { return std::string(info.param.name); });

// A class of its own, because GoogleTest runs every TEST_P of a suite on every table instantiated
// for it: sharing the class above would demand both an answer and no answer of each row.
class KernelNoAntiderivativeTest : public KernelTest, public ::testing::WithParamInterface<Integrand> {};

TEST_P(KernelNoAntiderivativeTest, StaysUnevaluated) {
    const std::string f = GetParam().f;
    Recorder rec = run("int(" + f + ", x);");
    // An integral that cannot be done comes back as the call itself, so here the text must begin
    // with int(.
    EXPECT_EQ(rec.printed("RESULT").rfind("int(", 0), 0u) << f << ": " << rec.printed("RESULT");
    // Giving the integral back is a normal result: no ERROR reply may accompany it.
    EXPECT_EQ(rec.first("ERROR"), "<none>");
}

// Several rows are near neighbours of integrands solved above: x*exp(x^2) yields to u = x^2 but
// exp(x^2) alone does not, and ln(x)/x yields to u = ln(x) but 1/ln(x) does not.
const Integrand nonElementary[] = {
    {"exp_of_square", "exp(x^2)"},
    {"sinc", "sin(x)/x"},
    {"reciprocal_ln", "1/ln(x)"},
    {"gaussian", "exp(-x^2)"},
    {"root_of_cubic", "sqrt(x^3+1)"},
};

INSTANTIATE_TEST_SUITE_P(Integrands, KernelNoAntiderivativeTest, ::testing::ValuesIn(nonElementary),
                         [](const auto& info) { return std::string(info.param.name); });

// x^n*exp(u)*sin(v) and *cos(v) as the whole integrand take the closed form of integration by
// parts; inside a sum (+ x) the same product goes through parts itself.  Both must print alike.
class KernelPartsClosedFormTest : public KernelTest, public ::testing::WithParamInterface<Integrand> {};

TEST_P(KernelPartsClosedFormTest, AnswersAsPartsDoesInsideASum) {
    const std::string f = GetParam().f;
    const std::string alone = run("int(" + f + ", x);").printed("RESULT");
    // Rules out two unevaluated results that agree with each other.
    ASSERT_NE(alone.rfind("int(", 0), 0u) << f << " came back unevaluated";
    // The added x contributes x^2/2, which is taken off again. For x*exp(x)*sin(x) both sides
    // stand for exp(x)*(x*sin(x)-x*cos(x)+cos(x))/2. The comparison is of text, so equal values
    // written in another form or order fail.
    EXPECT_EQ(alone, run("int(" + f + " + x, x) - x^2/2;").printed("RESULT")) << f;
}

// Besides plain products, the rows vary what the closed form must carry along: negative and
// fractional slopes, constant shifts in the arguments, and a number or a free name in front. The
// powers 12 and 13 must both be answered, and alike.
const Integrand partsProducts[] = {
    {"x_exp_sin", "x*exp(x)*sin(x)"},
    {"x2_exp_cos", "x^2*exp(x)*cos(x)"},
    {"x5_exp_sin", "x^5*exp(x)*sin(x)"},
    {"x5_exp_cos", "x^5*exp(x)*cos(x)"},
    {"x3_exp_2x_sin_3x", "x^3*exp(2*x)*sin(3*x)"},
    {"x4_exp_minus_x_cos", "x^4*exp(-x)*cos(x)"},
    {"x3_exp_half_x_sin_negative_slope", "x^3*exp(x/2)*sin(-2*x)"},
    {"x2_shifted_arguments", "x^2*exp(3*x+1)*cos(x-2)"},
    {"x3_fractional_arguments", "x^3*exp(-2*x+1/3)*sin(5*x/3)"},
    {"number_times_x4", "-3/4*x^4*exp(x)*cos(2*x)"},
    {"name_times_x2", "a*x^2*exp(x)*sin(x)"},
    {"x12_highest_power_taken", "x^12*exp(x)*sin(x)"},
    {"x13_past_the_bound", "x^13*exp(x)*cos(x)"},
};

INSTANTIATE_TEST_SUITE_P(Integrands, KernelPartsClosedFormTest, ::testing::ValuesIn(partsProducts),
                         [](const auto& info) { return std::string(info.param.name); });

// Parts gives up past its depth (x^16 is the last power it reaches); the closed form must not
// answer where it does not.
TEST_F(KernelTest, PartsPastItsDepthStaysUnevaluated) {
    // 17 is the first power out of reach, and 20 lies well beyond it with another slope and cos in
    // place of sin.
    for (const char* f : {"x^17*exp(x)*sin(x)", "x^20*exp(2*x)*cos(x)"})
        EXPECT_EQ(run(std::string("int(") + f + ", x);").printed("RESULT").rfind("int(", 0), 0u) << f;
}

struct DiffCase {
    const char* name;
    const char* statement;
    // Compared as exact text, so it follows the kernel's own order of factors: y*x^2 in a
    // statement is expected back as x^2*y.
    const char* printed;
};

class KernelDiffOfIntTest : public KernelTest, public ::testing::WithParamInterface<DiffCase> {};

// F is assigned inside each test, so no row depends on another having run. exp(x^2) has no
// elementary antiderivative, so F holds an unevaluated integral, which is what the rows
// differentiate.
TEST_P(KernelDiffOfIntTest, DerivativeOfAnUnevaluatedIntegral) {
    run("F := int(exp(x^2), x):");
    Recorder rec = run(GetParam().statement);
    EXPECT_EQ(rec.printed("RESULT"), GetParam().printed) << GetParam().statement;
}

// Differentiating in the integration variable removes the integral, so the second derivative is
// simply that of exp(x^2). For any other name the derivative moves inside: y does not occur in F,
// which gives 0, while exp(y*x^2) gains the factor x^2 and stays under int.
const DiffCase diffCases[] = {
    {"same_variable_gives_integrand", "diff(F, x);", "exp(x^2)"},
    {"other_variable_free_of_it", "diff(F, y);", "0"},
    {"product_rule", "diff(x*F, x);", "x*exp(x^2)+int(exp(x^2),x)"},
    {"under_the_integral_sign", "diff(int(exp(y*x^2), x), y);", "int(x^2*exp(x^2*y),x)"},
    {"second_derivative", "diff(F, x, x);", "2*x*exp(x^2)"},
};

INSTANTIATE_TEST_SUITE_P(Cases, KernelDiffOfIntTest, ::testing::ValuesIn(diffCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

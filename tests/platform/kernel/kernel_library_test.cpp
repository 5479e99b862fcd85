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

// One table row, shared by the suites that compare printed text. The row holds plain text, so a
// new case needs no code: check() runs the set-up, then the statement, and compares the answer.
struct StatementCase {
    // Becomes the last part of the googletest name through caseName, so it must be unique within
    // its table and made of letters, digits and underscores.
    const char* name;
    // Run in order in the same fixture as the statement, so names assigned here are still bound
    // when it runs. An error in one of them ends the case.
    std::vector<std::string> setup;   // statements run first
    const char* statement;
    // Compared as a whole string: the order of terms, the spaces and, for an error, the
    // surrounding backquotes all count. A change in the printer's term order fails a row even when
    // the value is the same.
    const char* printed;              // the RESULT, or the ERROR's text
};

// Common base of the suites below. The parameterized ones add their row type to it, and the plain
// TEST_F tests use it directly. Rows such as anames(), which expects just the two names of its own
// set-up, and phi(10) before with(numtheory) depend on no names being left over from another case.
class KernelStatementTest : public KernelTest {
protected:
    std::string answer(const std::string& statement) {
        Recorder rec = run(statement);
        std::string got = rec.printed("RESULT");
        return got == "<none>" ? rec.printed("ERROR") : got;
    }
    // Returns void because the ASSERT inside it leaves by a bare return. That return ends this
    // function alone, which is enough here since the callers do nothing after it.
    void check(const StatementCase& c) {
        // A failed set-up stops the case before its statement runs; otherwise the mismatch would
        // be reported against the statement and hide the real cause.
        for (const std::string& s : c.setup) ASSERT_EQ(run(s).printed("ERROR"), "<none>") << s;
        EXPECT_EQ(answer(c.statement), c.printed) << c.statement;
    }
};

// Takes the parameter info of a StatementCase, so it serves just the suites with that row type.
// The SumCase and IdentityCase suites pass a lambda of their own.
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
    {"int_abs_sin_over_a_period", {}, "int(abs(sin(x)), x=0..2*Pi);", "4"},
    {"int_abs_sin_root_on_a_sample", {}, "int(abs(sin(x)), x=-1..1);", "-2*cos(1)+2"},
    {"int_abs_sin_past_three_roots", {}, "int(abs(sin(x)), x=0..10);", "cos(10)+7"},
    {"int_abs_shifted_sin", {}, "int(abs(sin(x)-1/2), x=0..Pi);", "2*3^(1/2)-1/6*Pi-2"},
    {"int_abs_cubic", {}, "int(abs(x^3-x), x=-2..2);", "5"},
    {"factor_float_roots", {}, "factor(x^2 - 2.5*x + 1.5);", "(x-1.5)*(x-1.)"},
    {"factor_float_content", {}, "factor(2.0*x^2-2);", "2.*(x-1.)*(x+1.)"},
    {"factor_float_irreducible", {}, "factor(x^2+0.5);", "x^2+.5"},
    {"factor_float_two_variables", {}, "factor(0.1*x^2-0.1*y^2);", ".1*(x-1.*y)*(x+y)"},
    {"factor_float_power", {}, "factor(x^3-1.5*x^2);", "x^2*(x-1.5)"},
    {"factor_with_a_constant", {"f := factor(x^2-Pi^2):"}, "[normal(f/(x-Pi)), normal(f/(x+Pi))];", "[x+Pi, x-Pi]"},
};
// Gives the TEST_P its rows; without it the suite would have no cases to run. The full names have
// the form Cases/KernelFaultTest.Answers/int_abs_cubic, which a test filter can pick out.
INSTANTIATE_TEST_SUITE_P(Cases, KernelFaultTest, ::testing::ValuesIn(faultCases), caseName);

// ---- answers that were plainly wrong: solve for a set, combine power, op(0, e), and, or, not
// of relations between numbers, mod after a sign ---------------------------------------------

class KernelAnswerTest : public KernelStatementTest, public ::testing::WithParamInterface<StatementCase> {};
TEST_P(KernelAnswerTest, Answers) { check(GetParam()); }

// The mod rows tell two readings apart by number. Taking the sign after mod would make -7 mod 5
// equal to -(7 mod 5) = -2, whereas the expected 3 is (-7) mod 5. In the same way -2^3 is -8,
// which leaves 2, and -7 + 1 mod 5 takes the whole sum -6, which leaves 4. The solve rows differ
// in whether the unknown or the equation is in braces, as that decides between {x = 3} and a bare
// 3.
const StatementCase answerCases[] = {
    // Unknowns (or equations) given as a set ask for sets of equations.
    {"solve_one_equation_for_a_set", {}, "solve(x + 2 = 5, {x});", "{x = 3}"},
    {"solve_set_for_a_name", {}, "solve({x + 2 = 5}, x);", "{x = 3}"},
    {"solve_for_a_name_answers_the_value", {}, "solve(x + 2 = 5, x);", "3"},
    {"solve_quadratic_for_a_set", {}, "solve(x^2 = 4, {x});", "{x = 2}, {x = -2}"},
    {"solve_system", {}, "solve({x + y = 3, x - y = 1}, {x, y});", "{x = 2, y = 1}"},
    {"rhs_of_a_solution", {"s := solve(x + 2 = 5, {x}):"}, "rhs(op(1, s));", "3"},
    // Powers of one base join.
    {"combine_power_symbolic", {}, "combine(x^a*x^b, power);", "x^(a+b)"},
    {"combine_power_with_a_number", {}, "combine(x^a*x^2*y, power);", "x^(a+2)*y"},
    {"combine_power_term_by_term", {}, "combine(2^a*2^b + sin(y^c*y), power);", "2^(a+b)+sin(y^(c+1))"},
    {"combine_power_keeps_exp", {}, "combine(exp(x)*exp(y), power);", "exp(x+y)"},
    {"combine_power_leaves_a_sum_alone", {}, "combine((x+1)^2, power);", "(x+1)^2"},
    // op(0, e): what e is built by.
    {"op_zero_of_calls", {}, "[op(0, f(x)), op(0, sin(x)), op(0, ln(x))];", "[f, sin, ln]"},
    {"op_zero_of_operators", {}, "[op(0, a+b), op(0, a*b), op(0, a^b), op(0, a = b), op(0, a .. b)];",
     "[`+`, `*`, `^`, `=`, `..`]"},
    {"op_zero_of_collections", {}, "[op(0, [1, 2]), op(0, {1}), op(0, \"s\")];", "[list, set, string]"},
    {"op_zero_of_atoms", {}, "[op(0, x), op(0, 3), op(0, 2/3), op(0, 1.5)];",
     "[symbol, integer, fraction, float]"},
    {"op_zero_of_an_indexed_name", {}, "op(0, a[1]);", "a"},
    {"op_past_the_end", {}, "op(3, f(x));", "`Error, (in op) improper op or subscript selector`"},
    // Relations between numbers are decided inside and, or, not; others stay.
    {"and_of_decided_relations", {}, "1 < 2 and 3 < 2;", "false"},
    {"or_of_decided_relations", {}, "3 < 2 or 2 <= 2;", "true"},
    {"not_of_a_decided_relation", {}, "not 3 < 2;", "true"},
    {"equations_of_numbers", {}, "[1 = 1 and 2 <> 3, 1 = 2 or Pi < 3];", "[true, false]"},
    {"relation_with_a_name_stays", {}, "x < 1 and 2 < 3;", "x < 1"},
    {"false_operand_decides", {}, "x < 1 and 3 < 2;", "false"},
    {"names_stay", {}, "a and b;", "a and b"},
    // A leading sign belongs to mod's left operand.
    {"mod_of_a_negative_number", {}, "-7 mod 5;", "3"},
    {"mod_of_a_negated_power", {}, "-2^3 mod 5;", "2"},
    {"mod_of_a_sum_with_a_sign", {}, "-7 + 1 mod 5;", "4"},
};
INSTANTIATE_TEST_SUITE_P(Cases, KernelAnswerTest, ::testing::ValuesIn(answerCases), caseName);

// ---- sums and products with symbolic or infinite bounds ---------------------------------------

// A sum in closed form against the value SymPy gives for it (computed once, stored here), both
// evaluated at a few values of the other names; a finite one also against the term by term sum.
struct SumCase {
    const char* name;
    // The test edits this text, so its form matters: it must end in a semicolon, which is cut off
    // as the last character, and a symbolic upper bound must be written exactly "..n)", with no
    // spaces, to get the term by term check.
    const char* statement;   // sum(...) or product(...) with k the index
    // Put in parentheses and subtracted from the kernel's answer, so it carries no semicolon. It
    // is compared by value and need not have the form the kernel prints.
    const char* expected;    // SymPy's closed form, in the kernel's syntax
};

// WithParamInterface is used instead of TestWithParam because the base is already a googletest
// fixture, and TestWithParam would bring in a second Test base. From that base it needs answer()
// and run(); check() does not fit, since it takes a StatementCase.
class KernelSumTest : public KernelStatementTest, public ::testing::WithParamInterface<SumCase> {};

// Three independent checks on one answer: that it is a closed form at all, that it has the stored
// value at two points, and, where the upper bound is n, that it equals the explicit sum or product
// at n = 7.
TEST_P(KernelSumTest, ClosedFormMatchesStoredValue) {
    const SumCase& c = GetParam();
    // The answer is kept in r so that the later statements work on the closed form and do not
    // compute it anew. The ASSERT is needed because, after an error, r would not hold the answer
    // and the comparisons below would mean nothing.
    ASSERT_EQ(run(std::string("r := ") + c.statement + ":").printed("ERROR"), "<none>") << c.statement;
    const std::string printed = answer("r;");
    // An unevaluated sum prints as sum(...), so finding that text means no closed form was found.
    // The numeric check alone might not show this, as an unevaluated finite sum could still come
    // out right once n is a number.
    EXPECT_EQ(printed.find("sum("), std::string::npos) << c.statement << " stays unevaluated";
    EXPECT_EQ(printed.find("product("), std::string::npos) << c.statement << " stays unevaluated";
    // n takes whole values because it is an upper bound. Both values of x lie strictly between -1
    // and 1, which keeps them off x = 1, where the stored form for k*x^k has a zero denominator.
    // Rows without n or x are simply left unchanged by the substitution.
    for (const char* at : {"n = 3, x = 1/3", "n = 7, x = -2/5"}) {
        // The names are replaced first and the difference is turned into a float after that; the
        // tolerance absorbs the rounding. For the squares at n = 3 the stored form gives
        // 3*(18+9+1)/6 = 14, which is 1+4+9.
        const std::string diff = std::string("evalb(abs(evalf(subs(") + at + ", r - (" + c.expected + ")))) < 1e-8);";
        EXPECT_EQ(answer(diff), "true") << c.statement << " at " << at;
    }
    // A copy is edited, so the messages still show the statement as the table has it.
    std::string finite = c.statement;
    const auto pos = finite.find("..n)");
    // Rows that run to infinity do not contain "..n)", so they skip this check and rest on the
    // stored value.
    if (pos != std::string::npos) {
        // Four characters are replaced by four: "sum(k^2, k=1..n);" becomes "sum(k^2, k=1..7);".
        finite.replace(pos, 4, "..7)");
        // Dropping the last character removes the semicolon, so the sum can stand inside a larger
        // expression. This comparison is exact, with x left as a name: normal brings the
        // difference over one denominator, without which the answer for k*x^k need not cancel to a
        // literal 0. For the squares both sides are 7*8*15/6 = 140, and for the factorial both are
        // 5040.
        EXPECT_EQ(answer("evalb(normal(subs(n = 7, r) - " + finite.substr(0, finite.size() - 1) + ") = 0);"), "true")
            << c.statement;
    }
}

// A few stored forms are easy to confirm by hand. The product of k+2 for k up to 3 is 3*4*5 = 60,
// and GAMMA(6)/2 is 120/2. The sum of 3/2^k up to 3 is 3/2+3/4+3/8 = 21/8, which is 3-3/8. The sum
// of 1/k^4 starts at 2, hence the 1 taken off Pi^4/90.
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
// caseName accepts StatementCase rows only, so the name is read here by a generic lambda.
INSTANTIATE_TEST_SUITE_P(Cases, KernelSumTest, ::testing::ValuesIn(sumCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What has no closed form stays a sum; a divergent one is infinity; wrong arguments are errors
// naming the procedure.
class KernelSumFormTest : public KernelStatementTest, public ::testing::WithParamInterface<StatementCase> {};
TEST_P(KernelSumFormTest, Answers) { check(GetParam()); }

// With k already set to 5, the index of the sum must be taken as a name and not replaced by its
// value, and the outer k must still be 5 afterwards. A stepped seq stops at the last value inside
// the range: 5..1 with step -2 visits 5, 3, 1, and 1..10 with step 3 ends on 10. A zero step would
// never reach the end, so it is an error.
const StatementCase sumFormCases[] = {
    {"unknown_term_stays", {}, "sum(f(k), k=1..n);", "sum(f(k),k = 1 .. n)"},
    {"harmonic_diverges", {}, "sum(1/k, k=1..infinity);", "infinity"},
    {"product_unknown_stays", {}, "product(f(k), k=1..n);", "product(f(k),k = 1 .. n)"},
    {"finite_numeric_unchanged", {}, "sum(k^2, k=1..10);", "385"},
    {"zero_term", {}, "[sum(0, k=1..n), sum(k-k, k=1..infinity)];", "[0, 0]"},
    {"index_keeps_its_value_outside", {"k := 5:"}, "[sum(k^2, k=1..n), k];", "[1/3*n^3+1/2*n^2+1/6*n, 5]"},
    {"not_a_range", {}, "sum(k, 3);", "`Error, (in sum) second argument must be name = range`"},
    {"seq_with_a_step", {}, "[seq(i, i=1..10, 3)];", "[1, 4, 7, 10]"},
    {"seq_with_a_negative_step", {}, "[seq(i^2, i=5..1, -2)];", "[25, 9, 1]"},
    {"seq_with_a_zero_step", {}, "seq(i, i=1..3, 0);", "`Error, (in seq) the step must be a non-zero number, got 0`"},
    {"seq_with_symbolic_bounds", {}, "seq(i, i=1..n);", "`Error, (in seq) range bounds must be numbers`"},
};
INSTANTIATE_TEST_SUITE_P(Cases, KernelSumFormTest, ::testing::ValuesIn(sumFormCases), caseName);

// ---- library procedures ------------------------------------------------------------------------

class KernelLibraryTest : public KernelStatementTest, public ::testing::WithParamInterface<StatementCase> {};
TEST_P(KernelLibraryTest, Answers) { check(GetParam()); }

// Most rows join several calls in one list, so one wrong item fails the whole row and the printed
// list shows which. For -7/2, floor gives -4 but trunc gives -3, as trunc cuts toward zero. The
// remainder of x^3+1 by x+2 is its value at x = -2, which is -7. In zip the last argument fills up
// the shorter list: 1+4, 2+0, 3+0. Results that fall together in a set merge, so {1, 2, 3} mod 2
// is {0, 1}. The doubled backslashes in the unassign row stand for single ones in the printed
// text.
const StatementCase libraryCases[] = {
    // integer parts and signs
    {"integer_parts_of_rationals", {}, "[floor(7/2), floor(-7/2), ceil(7/2), ceil(-7/2), trunc(-7/2), frac(7/2)];",
     "[3, -4, 4, -3, -3, 1/2]"},
    {"round_half_away_from_zero", {}, "[round(5/2), round(-5/2), round(2.4), round(-0.6)];", "[3, -3, 2, -1]"},
    {"integer_parts_of_floats_and_constants", {}, "[floor(-2.5), ceil(2.1), frac(2.75), floor(Pi), ceil(-exp(1))];",
     "[-3, 3, .75, 3, -2]"},
    {"floor_of_a_name_stays", {}, "floor(x);", "floor(x)"},
    {"floor_of_a_complex_number", {}, "floor(I);", "`Error, (in floor) the argument must be real, got I`"},
    {"floor_wrong_count", {}, "floor(1, 2);", "`Error, (in floor) wrong number (or type) of parameters`"},
    {"signum", {}, "[signum(-3), signum(0), signum(2.5), signum(Pi-4), signum(x)];", "[-1, 0, 1, -1, signum(x)]"},
    // complex numbers
    {"complex_parts", {}, "[Re(3+4*I), Im(3+4*I), conjugate(3+4*I), argument(1+I), argument(-1)];",
     "[3, 4, 3-4*I, 1/4*Pi, Pi]"},
    {"complex_parts_of_names_stay", {}, "[Re(x), Im(x), conjugate(x), argument(x)];",
     "[Re(x), Im(x), conjugate(x), argument(x)]"},
    // logarithms to a base
    {"log10_and_log_base", {}, "[log10(1000), log10(1/100), log[2](8), log[2](1/8)];", "[3, -2, 3, -3]"},
    {"log_base_of_a_name", {}, "log[3](x);", "1/ln(3)*ln(x)"},
    {"log10_of_a_float", {}, "log10(2.0);", ".3010299957"},
    // integers and primes
    {"primes", {}, "[ilcm(4, 6, 10), ilcm(-3, 5), nextprime(100), nextprime(-5), prevprime(100), ithprime(1), ithprime(1000)];",
     "[60, 15, 101, 2, 97, 2, 7919]"},
    {"prevprime_of_two", {}, "prevprime(2);", "`Error, (in prevprime) there is no prime below 2`"},
    {"ithprime_of_zero", {}, "ithprime(0);", "`Error, (in ithprime) the argument must be a positive integer, got 0`"},
    {"nextprime_of_a_name", {}, "nextprime(x);", "`Error, (in nextprime) integer expected, got x`"},
    {"numtheory_unknown_before_with", {}, "phi(10);", "phi(10)"},
    {"numtheory_loaded", {}, "with(numtheory);", "[divisors, phi, sigma]"},
    {"numtheory_procedures", {"with(numtheory):"}, "[phi(10), phi(1), phi(97), divisors(12), divisors(-7)];",
     "[4, 1, 96, {1, 2, 3, 4, 6, 12}, {1, 7}]"},
    {"phi_of_zero", {"with(numtheory):"}, "phi(0);", "`Error, (in numtheory/phi) the argument must be a positive integer, got 0`"},
    {"linalg_loaded", {}, "with(linalg);", "[array, charpoly, det, eigenvalues, eigenvectors, eigenvects, inverse, kernel, linsolve, matrix, nullspace, rank, transpose, vector]"},
    {"unknown_package", {}, "with(nothing);", "`Error, (in with) package nothing does not exist`"},
    // polynomials
    {"rem_and_quo", {}, "[rem(x^3+1, x+2, x), quo(x^3+1, x+2, x), rem(x^2+a*x, x-a, x)];", "[-7, x^2-2*x+4, 2*a^2]"},
    {"rem_by_zero", {}, "rem(x^2, 0, x);", "`Error, division by zero`"},
    {"rem_not_a_polynomial", {}, "rem(sin(x), x, x);", "`Error, (in rem) arguments must be polynomials in x`"},
    {"rem_variable_not_a_name", {}, "quo(x^2, x, 2);", "`Error, (in quo) the third argument must be a name, got 2`"},
    {"collect", {}, "collect(a*x+b*x+c+x^2*a, x);", "a*x^2+c+x*(a+b)"},
    {"combine_exp", {}, "combine(exp(x)*exp(y)^2, exp);", "exp(x+2*y)"},
    {"combine_ln", {}, "combine(2*ln(x)+3*ln(y), ln);", "ln(x^2*y^3)"},
    {"combine_trig_product", {}, "combine(sin(x)*cos(x), trig);", "1/2*sin(2*x)"},
    {"combine_trig_square", {}, "combine(sin(x)^2, trig);", "-1/2*cos(2*x)+1/2"},
    {"combine_unknown_form", {}, "combine(x, foo);",
     "`Error, (in combine) the second argument must be trig, exp, ln or power, got foo`"},
    // sort
    {"sort_numbers_and_names", {}, "[sort([3, 1, 2]), sort([c, a, b]), sort([\"b\", \"a\"])];", "[[1, 2, 3], [a, b, c], [\"a\", \"b\"]]"},
    {"sort_by_a_procedure", {}, "sort([3, 1, 2], (a, b) -> a > b);", "[3, 2, 1]"},
    {"sort_polynomial", {}, "sort(x + x^3 + 1);", "x^3+x+1"},
    {"sort_by_a_bad_predicate", {}, "sort([1, 2], (a, b) -> c);", "`Error, (in sort) the predicate must answer true or false, got c`"},
    // convert
    {"convert_to_list_and_set", {}, "[convert({1,2,3}, list), convert([1,2,2], set), convert(x+y, list)];",
     "[[1, 2, 3], {1, 2}, [x, y]]"},
    {"convert_numbers", {}, "[convert(3/4, float), convert(0.75, rational), convert(x^2, string)];", "[.75, 3/4, \"x^2\"]"},
    {"convert_trig_and_exp", {}, "[convert(sin(x), exp), convert(exp(I*x), trig)];",
     "[1/2*I*exp(-I*x)-1/2*I*exp(I*x), cos(x)+I*sin(x)]"},
    {"convert_parfrac", {}, "convert((3*x+1)/(x^2-1), parfrac, x);", "2/(x-1)+1/(x+1)"},
    {"convert_series_to_polynom", {}, "convert(series(sin(x), x, 6), polynom);", "1/120*x^5-1/6*x^3+x"},
    {"convert_series_at_infinity_to_polynom", {}, "convert(series(1/(1+x^2), x=infinity, 6), polynom);", "1/x^2-1/x^4"},
    {"convert_unknown_form", {}, "convert(x, foo);", "`Error, (in convert) cannot convert to foo`"},
    // operands
    {"subsop", {}, "[subsop(2 = z, [a, b, c]), subsop(-1 = NULL, [a, b, c]), subsop(1 = y, f(x, 2))];",
     "[[a, z, c], [a, b], f(y,2)]"},
    {"subsop_out_of_range", {}, "subsop(4 = z, [a, b, c]);", "`Error, (in subsop) improper op or subscript selector`"},
    {"cat", {}, "[cat(a, b, 1), cat(\"a\", b)];", "[ab1, \"ab\"]"},
    {"map_over_lists_sets_sums_calls", {}, "[map(sin, [0, x]), map(x -> x^2, {1, 2, 3}), map(f, a + b), map(f, g(x, y))];",
     "[[0, sin(x)], {1, 4, 9}, f(a)+f(b), g(f(x),f(y))]"},
    {"map_with_an_extra_argument", {}, "map((x, y) -> x + y, [1, 2], 10);", "[11, 12]"},
    {"map_over_an_equation", {}, "map(f, x = y);", "f(x) = f(y)"},
    {"map_a_closure", {"sc := proc(k) map(x -> k*x, [1, 2, 3]) end:"}, "sc(5);", "[5, 10, 15]"},
    {"select_and_remove", {}, "[select(isprime, [1, 2, 3, 4, 5]), remove(isprime, [1, 2, 3, 4, 5]), select(t -> t > 2, {1, 2, 3, 4})];",
     "[[2, 3, 5], [1, 4], {3, 4}]"},
    {"select_terms_of_a_sum", {}, "select(t -> degree(t, x) > 1, x^3 + x^2 + 3*x + 1);", "x^3+x^2"},
    {"select_predicate_undecided", {}, "select(t -> t > 0, 3 - y);", "`Error, (in select) the predicate must answer true or false, got 0 < -y`"},
    {"select_from_a_name", {}, "select(isprime, x);",
     "`Error, (in select) the second argument must be a list, set, sum, product or function call, got x`"},
    // A list of a sequence takes the sequence as it is, next to other items or none, nested.
    {"lists_of_sequences", {},
     "[[seq(i, i = 1..3), 4], [0, seq(i, i = 1..3)], [seq(i, i = 1..0)], [seq(seq(j, j = 1..i), i = 1..3)], "
     "nops([seq(i, i = 1..40)]), [op([seq(i^2, i = 1..3)])]];",
     "[[1, 2, 3, 4], [0, 1, 2, 3], [], [1, 1, 2, 1, 2, 3], 40, [1, 4, 9]]"},
    {"map_results_that_are_sequences", {}, "[map(x -> (x, x), [1, 2]), map(x -> x mod 2, {1, 2, 3})];",
     "[[1, 1, 2, 2], {0, 1}]"},
    {"zip", {}, "[zip((a, b) -> a*b, [1, 2, 3], [4, 5, 6]), zip((a, b) -> a+b, [1, 2, 3], [4], 0)];", "[[4, 10, 18], [5, 2, 3]]"},
    {"zip_of_non_lists", {}, "zip(f, 1, 2);", "`Error, (in zip) the second and third arguments must be lists`"},
    // names
    {"unassign", {"uu := 5:", "unassign('uu'):"}, "uu;", "uu"},
    {"unassign_protected", {}, "unassign('Pi');", "`Error, (in unassign) attempting to assign to \\`Pi\\` which is protected`"},
    {"anames", {"zz := 1:", "aa := 2:"}, "anames();", "aa, zz"},
    // matrices and vectors
    {"matrix_from_dimensions", {}, "[matrix(2, 2, [1, 2, 3, 4]), matrix(2, 2)];", "[matrix([[1, 2], [3, 4]]), matrix([[0, 0], [0, 0]])]"},
    {"array_of_rows", {}, "inverse(array(1..2, 1..2, [[1, 0], [0, 2]]));", "matrix([[1, 0], [0, 1/2]])"},
    {"vector_in_linsolve", {"A := matrix(2, 2, [1, 2, 3, 4]):", "v := vector([1, 2]):"}, "[det(A), linsolve(A, v)];",
     "[-2, [0, 1/2]]"},
    {"matrix_too_many_entries", {}, "matrix(1, 2, [1, 2, 3]);", "`Error, (in matrix) too many entries for the dimensions`"},
    {"array_not_from_one", {}, "array(0..2);", "`Error, (in array) the ranges must start at 1`"},
};
INSTANTIATE_TEST_SUITE_P(Cases, KernelLibraryTest, ::testing::ValuesIn(libraryCases), caseName);

// ---- trigonometry, exponentials and radicals ---------------------------------------------------

// The answer as printed, and the identity it states checked at random points: the statement's
// value minus `same` evaluates to 0 at seeded random values of x and y.
struct IdentityCase {
    const char* name;
    // Written without a semicolon because it is used twice: as a statement of its own and inside
    // the parentheses of the numeric check.
    const char* expression;   // evaluated as written
    const char* printed;
    // For the expand rows this is typically the unexpanded function, so the expansion is measured
    // against what it came from. For the radicals it is a decimal value, given to far more digits
    // than the tolerance of 1e-8 needs.
    const char* same;         // what it must equal everywhere
};

class KernelIdentityTest : public KernelStatementTest, public ::testing::WithParamInterface<IdentityCase> {};

// The two checks catch different faults: the text fixes the form of the answer, and the random
// points show that the form is also true. A row whose printed text was stored wrongly along with a
// wrong answer would still fail at the points.
TEST_P(KernelIdentityTest, AnswersAndHoldsAtRandomPoints) {
    const IdentityCase& c = GetParam();
    EXPECT_EQ(answer(std::string(c.expression) + ";"), c.printed) << c.expression;
    // The fixed seed sits inside the test body, so each row starts from the same generator state
    // and does not depend on which other rows ran before it.
    std::mt19937 random(20261212);
    // Dividing by 97 and 89 puts x within about 3.09 of zero and y within about 3.37, so both
    // signs and nearly a full period of sin and cos are covered.
    std::uniform_int_distribution<int> numerator(-300, 300);
    for (int i = 0; i < 4; ++i) {
        // The points are passed as exact fractions, so no rounding enters before evalf.
        const std::string at = "x = " + std::to_string(numerator(random)) + "/97, y = " + std::to_string(numerator(random)) + "/89";
        // Both sides stand in parentheses because they may be sums: without them, subtracting
        // 2*cos(x)^2-1 would change the sign of its first term alone.
        const std::string check = std::string("evalb(abs(evalf(subs(") + at + ", (" + c.expression + ") - (" + c.same +
                                  ")))) < 1e-8);";
        EXPECT_EQ(answer(check), "true") << c.expression << " at " << at;
    }
}

// The radical rows take the largest whole power out of the root: 24 = 8*3 gives 2*3^(1/3), and
// 8^(3/2) = 8*2*2^(1/2) gives 16*2^(1/2). Products of square roots join first, so sqrt(2)*sqrt(6)
// is sqrt(12) and prints as 2*3^(1/2). Each quarter turn row covers a different shift, where a
// slip in sign would show in both the text and the numeric check.
const IdentityCase identityCases[] = {
    {"expand_cos_triple", "expand(cos(3*x))", "4*cos(x)^3-3*cos(x)", "cos(3*x)"},
    {"expand_sin_triple", "expand(sin(3*x))", "4*cos(x)^2*sin(x)-sin(x)", "sin(3*x)"},
    {"expand_sin_double", "expand(sin(2*x))", "2*cos(x)*sin(x)", "sin(2*x)"},
    {"expand_cos_of_a_negative_multiple", "expand(cos(-2*x))", "2*cos(x)^2-1", "cos(2*x)"},
    {"expand_sin_of_a_sum", "expand(sin(x+y))", "cos(x)*sin(y)+cos(y)*sin(x)", "sin(x+y)"},
    {"expand_leaves_a_square_alone", "expand(sin(x)^2)", "sin(x)^2", "sin(x)^2"},
    // a part met again is expanded once for the call: each place gets the same expansion
    {"expand_a_double_angle_met_twice", "expand(cos(2*x) + x*cos(2*x))", "-x+2*x*cos(x)^2+2*cos(x)^2-1",
     "(1+x)*cos(2*x)"},
    {"expand_double_angles_of_both_kinds", "expand(sin(2*x)*cos(2*x))", "4*cos(x)^3*sin(x)-2*cos(x)*sin(x)",
     "sin(4*x)/2"},
    {"simplify_double_angle", "simplify(2*cos(x)^2 - 1 - cos(2*x))", "0", "0"},
    {"simplify_hyperbolic", "simplify(cosh(x)^2 - sinh(x)^2)", "1", "1"},
    {"simplify_secant", "simplify(tan(x)^2 + 1 - sec(x)^2)", "0", "0"},
    {"simplify_pythagoras", "simplify(sin(x)^2 + cos(x)^2)", "1", "1"},
    {"shift_by_a_quarter_turn", "sin(x + Pi/2)", "cos(x)", "cos(x)"},
    {"shift_back_by_a_quarter_turn", "sin(x - Pi/2)", "-cos(x)", "-cos(x)"},
    {"shift_by_a_half_turn", "cos(x + Pi)", "-cos(x)", "-cos(x)"},
    {"shift_by_three_quarters", "cos(x + 3*Pi/2)", "sin(x)", "sin(x)"},
    {"tan_shifted", "tan(x + Pi/2)", "-cos(x)/sin(x)", "-1/tan(x)"},
    {"exp_of_a_multiple_of_ln", "exp(3*ln(2))", "8", "8"},
    {"exp_of_a_sum_with_ln", "exp(x + ln(2))", "2*exp(x)", "2*exp(x)"},
    {"square_root_of_eight", "sqrt(8)", "2*2^(1/2)", "2.828427124746190"},
    {"square_root_of_twelve", "sqrt(12)", "2*3^(1/2)", "3.464101615137754"},
    {"cube_root_of_eight", "8^(1/3)", "2", "2"},
    {"cube_root_of_24", "24^(1/3)", "2*3^(1/3)", "2.884499140614817"},
    {"root_of_a_fraction", "sqrt(1/8)", "1/4*2^(1/2)", "0.3535533905932738"},
    {"power_three_halves", "8^(3/2)", "16*2^(1/2)", "22.62741699796952"},
    {"product_of_square_roots", "sqrt(2)*sqrt(3)", "6^(1/2)", "2.449489742783178"},
    {"product_of_square_roots_with_a_square", "x*sqrt(2)*sqrt(6)", "2*x*3^(1/2)", "3.464101615137754*x"},
    {"product_of_cube_roots", "2^(1/3)*4^(1/3)", "2", "2"},
};
INSTANTIATE_TEST_SUITE_P(Cases, KernelIdentityTest, ::testing::ValuesIn(identityCases),
                         [](const auto& info) { return std::string(info.param.name); });

// map and select apply a procedure over machine integers over words where the items are such
// integers: the answers are those of the ordinary way, which a procedure with option remember
// always takes, at the edges of the word and past them, for other items and for errors.
TEST_F(KernelStatementTest, MapAndSelectOverWordsAnswerAsTheOrdinaryWay) {
    // The integers lie on both sides of the limits. For 2^30 the leading term 2*x^2 is 2^61, which
    // a signed 64-bit word holds, while for 2^31+11 it is already above 2^63. 2^60-1 and 2^60 are
    // neighbours at an edge, and 2^64 does not fit a 64-bit word at all. The fraction and the name
    // at the end are items that are not integers.
    const char* items = "[-2^60, -7, -1, 0, 1, 2, 3, 2^30, 2^31+11, 2^60-1, 2^60, 2^64, 1/2, y]";
    // L[1..-3] leaves out the last two of the 14 items, 1/2 and y, so the predicate is decided for
    // the rest. In the set row pw(1) and pw(1/2) are both 0, so equal results must merge whichever
    // way each was computed.
    const char* statements[] = {
        "map(pw, L);",
        "map(pw, {op(L)});",
        "map(pw, L, 5);",
        "select(x -> pw(x) > 3, L[1..-3]);",
        "remove(x -> pw(x) > 3, L[1..-3]);",
        "select(x -> pw(x) > 3, L);",   // y: an undecided predicate, an error
    };
    // Both runs share one kernel, so each call assigns pw and L again before the statements use
    // them. The checks inside are EXPECT because the lambda returns a vector, and ASSERT's bare
    // return would not compile here.
    auto answers = [&](const char* procedure) {
        std::vector<std::string> out;
        EXPECT_EQ(run(std::string("pw := ") + procedure).printed("ERROR"), "<none>");
        EXPECT_EQ(run(std::string("L := ") + items + ":").printed("ERROR"), "<none>");
        // Errors are collected as text like any other answer, so the undecided predicate must
        // raise the same message both ways.
        for (const char* s : statements) out.push_back(answer(s));
        return out;
    };
    const std::vector<std::string> overWords = answers("proc(x) 2*x^2 - 3*x + 1 end:");
    // Same body as above; the remember option is the one difference, so a mismatch can come only
    // from the way the procedure is applied.
    const std::vector<std::string> ordinary = answers("proc(x) option remember; 2*x^2 - 3*x + 1 end:");
    for (std::size_t i = 0; i < std::size(statements); ++i) EXPECT_EQ(overWords[i], ordinary[i]) << statements[i];
    // Agreement alone would pass if both ways were wrong alike, so one answer is fixed as text. Of
    // the twelve items 0, 1 and 2 drop out, since pw gives 1, 0 and 3 for them. The 2 sits exactly
    // on the threshold, as 3 > 3 is false, while pw(-1) = 6 and pw(3) = 10 pass.
    EXPECT_EQ(overWords[3], "[-1152921504606846976, -7, -1, 3, 1073741824, 2147483659, 1152921504606846975, "
                            "1152921504606846976, 18446744073709551616]");
}

// Floats with exponents past what one word of an integer holds print in the normal form and
// read back to the same float.
TEST_F(KernelStatementTest, FloatsWithLargeExponentsPrintAndReadBack) {
    // A very large value, a very small one and a negative one, so the sign of the exponent and the
    // sign of the number are both covered.
    for (const char* statement : {"evalf(exp(10^5));", "evalf(exp(-10^5));", "-evalf(exp(12345));"}) {
        const std::string printed = answer(statement);
        // The first and the last "e" must be the same one. An answer left as a call to evalf and
        // exp would hold several, and the checks below would then compare the text of an
        // expression and not of a float.
        ASSERT_EQ(printed.find("e"), printed.find_last_of("e")) << printed;
        // In the normal form the digits start right after the point, with no leading zero. The
        // rfind from position 0 tests whether the text begins with "-.".
        EXPECT_TRUE(printed[0] == '.' || printed.rfind("-.", 0) == 0) << statement << " printed " << printed;
        // The printed text is run as a statement, so the reader must accept a leading point and an
        // exponent this long. Getting the same text again shows that no digit and no part of the
        // exponent was lost.
        EXPECT_EQ(answer(printed + ";"), printed) << statement;
    }
    // The expected exponent can be checked by hand: 10^5/ln(10) is about 43429.448, so the value
    // is about 2.80666e43429, and moving the point before the first digit raises the exponent to
    // 43430.
    EXPECT_EQ(answer("evalf(exp(10^5));"), ".280666336e43430");
}

// ---- calculus: improper and Gaussian integrals, limits -----------------------------------------

// The exact answer, and the same integral computed numerically over a finite range close to it
// (the tails are below the tolerance), for the integrals over a finite range.
class KernelCalculusTest : public KernelStatementTest, public ::testing::WithParamInterface<StatementCase> {};
TEST_P(KernelCalculusTest, Answers) { check(GetParam()); }

// The limits of exp(1/x) at 0 are 0 from the left and infinity from the right, so the two-sided
// one is undefined. An unknown f applied to x^2 gives D(f)(x^2) times the inner derivative 2*x,
// and differentiating again gives two terms by the product rule. When the argument is x itself,
// the answer stays in the diff form. In the scaled Gaussian the roots of 2 and Pi stay apart,
// unlike roots of two integers.
const StatementCase calculusCases[] = {
    {"root_singular_at_zero", {}, "int(1/sqrt(x), x=0..1);", "2"},
    {"root_from_zero", {}, "int(sqrt(x), x=0..1);", "2/3"},
    {"ln_from_zero", {}, "int(ln(x), x=0..1);", "-1"},
    {"arcsin_to_one", {}, "int(1/sqrt(1-x^2), x=0..1);", "1/2*Pi"},
    {"reciprocal_diverges", {}, "int(1/x, x=0..1);", "infinity"},
    {"gaussian_whole_line", {}, "int(exp(-x^2), x=-infinity..infinity);", "Pi^(1/2)"},
    {"gaussian_half_line", {}, "int(exp(-x^2), x=0..infinity);", "1/2*Pi^(1/2)"},
    {"gaussian_second_moment", {}, "int(x^2*exp(-x^2), x=-infinity..infinity);", "1/2*Pi^(1/2)"},
    {"gaussian_odd_moment_whole_line", {}, "int(x*exp(-x^2), x=-infinity..infinity);", "0"},
    {"gaussian_odd_moment_half_line", {}, "int(x^3*exp(-x^2), x=0..infinity);", "1/2"},
    {"gaussian_scaled", {}, "int(exp(-x^2/2), x=-infinity..infinity);", "2^(1/2)*Pi^(1/2)"},
    {"gamma_type", {}, "int(x^2*exp(-x), x=0..infinity);", "2"},
    {"limit_x_ln_x", {}, "limit(x*ln(x), x=0);", "0"},
    {"limit_x_ln_x_right", {}, "limit(x*ln(x), x=0, right);", "0"},
    {"limit_ln_over_x", {}, "limit(ln(x)/x, x=infinity);", "0"},
    {"limit_polynomial_times_exp", {}, "limit(x^2*exp(-x), x=infinity);", "0"},
    {"limit_exp_reciprocal_left", {}, "limit(exp(1/x), x=0, left);", "0"},
    {"limit_exp_reciprocal_right", {}, "limit(exp(1/x), x=0, right);", "infinity"},
    {"limit_exp_reciprocal_two_sided", {}, "limit(exp(1/x), x=0);", "undefined"},
    {"chain_rule_through_an_unknown_function", {}, "diff(f(x^2), x);", "2*x*D(f)(x^2)"},
    {"second_derivative_through_an_unknown_function", {}, "diff(f(x^2), x, x);", "4*x^2*D(D(f))(x^2)+2*D(f)(x^2)"},
    {"unknown_function_of_the_variable", {}, "diff(f(x), x);", "diff(f(x),x)"},
};
INSTANTIATE_TEST_SUITE_P(Cases, KernelCalculusTest, ::testing::ValuesIn(calculusCases), caseName);

// The finite ones against numeric quadrature of the same integrand away from the singular end.
TEST_F(KernelStatementTest, ImproperIntegralsAgreeWithQuadrature) {
    // Each row is an integrand and its exact integral over 0..1, both in the kernel's syntax,
    // since they are pasted into statements.
    const char* rows[][2] = {{"1/sqrt(x)", "2"}, {"ln(x)", "-1"}, {"1/sqrt(1-x^2)", "Pi/2"}};
    for (const auto& row : rows) {
        // The part left out near the singular end, 10^-12 wide, is below 10^-5 for all three.
        const std::string check = std::string("evalb(abs(evalf(Int_check - (") + row[1] + "))) < 1e-5);";
        // The range stops 10^-12 short of both ends because each integrand is singular at one of
        // them. The piece left out is about 2*10^-6 for 1/sqrt(x), 1.4*10^-6 for 1/sqrt(1-x^2) and
        // 3*10^-11 for ln(x), so the tolerance of 10^-5 leaves room for them.
        run(std::string("Int_check := evalf(int(") + row[0] + ", x=1e-12..1-1e-12)):");
        // The check was only put together as text above; it reads Int_check when it runs, so the
        // assignment has to come first.
        EXPECT_EQ(answer(check), "true") << row[0];
        // The full range with its singular end must also give the exact value, compared here as an
        // equation without any tolerance.
        EXPECT_EQ(answer(std::string("evalb(int(") + row[0] + ", x=0..1) = " + row[1] + ");"), "true") << row[0];
    }
}

// ---- procedures print as written ---------------------------------------------------------------

class KernelProcedurePrintTest : public KernelStatementTest, public ::testing::WithParamInterface<StatementCase> {};
TEST_P(KernelProcedurePrintTest, Answers) { check(GetParam()); }

// An arrow prints with the names it was written with, not with the values they stand for:
// compose(sin, cos) shows f(g(x)) and mk(3) shows a*t, although f, g and a are bound by then. A
// proc shows its parameters and locals, with dots in place of its body.
const StatementCase procedurePrintCases[] = {
    {"arrow_assigned", {}, "f := x -> x^2+1;", "f := x -> x^2+1"},
    {"arrow_value", {"f := x -> x^2+1:"}, "f;", "x -> x^2+1"},
    {"arrow_of_two", {}, "(x, y) -> x*y;", "(x, y) -> x*y"},
    {"arrow_made_by_an_arrow", {"compose := (f, g) -> (x -> f(g(x))):"}, "compose(sin, cos);", "x -> f(g(x))"},
    {"arrow_made_in_a_procedure", {"mk := proc(a) t -> a*t end:"}, "mk(3);", "t -> a*t"},
    {"procedure_body_left_out", {}, "g := proc(x) local y; y := x; y end;", "g := proc (x) local y; ... end"},
};
INSTANTIATE_TEST_SUITE_P(Cases, KernelProcedurePrintTest, ::testing::ValuesIn(procedurePrintCases), caseName);

}  // namespace

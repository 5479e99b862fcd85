// Statements of calculus, linear algebra, ODE and discrete mathematics courses, family by family:
// declared parameter types and the language (op of a range, restart, deep recursion, matrix
// entries), number theory, recurrences, linear algebra, equations and inequalities, integrals,
// limits, series and sums.  Each row is a statement (after its set-up) and the answer the
// one-line printer makes of it, or the error it raises.  Answers that can be checked by other
// means are: recurrences, integer equations, systems and differential equations are put back
// into what they solve, and the check's own answer is compared.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kkernel_test_support.h"

namespace {

using namespace kernel_test;

struct CourseCase {
    const char* name;
    std::vector<std::string> setup;   // statements run first
    const char* statement;
    const char* printed;              // the RESULT, or the ERROR's text
};

class KernelCourseTest : public KernelTest, public ::testing::WithParamInterface<CourseCase> {
protected:
    std::string answer(const std::string& statement) {
        Recorder rec = run(statement);
        std::string got = rec.printed("RESULT");
        return got == "<none>" ? rec.printed("ERROR") : got;
    }
};

TEST_P(KernelCourseTest, Answers) {
    const CourseCase& c = GetParam();
    for (const std::string& s : c.setup) ASSERT_EQ(run(s).printed("ERROR"), "<none>") << s;
    EXPECT_EQ(answer(c.statement), c.printed) << c.statement;
}

std::string caseName(const ::testing::TestParamInfo<CourseCase>& info) { return info.param.name; }

// ---- the language ------------------------------------------------------------------------------

const CourseCase languageCases[] = {
    // A call whose argument does not have the declared type is an error.
    {"typed_parameter_rejects_a_float", {"f := proc(n::integer) n^2 end:"}, "f(2.5);",
     "`Error, invalid input: f expects its 1st argument, n, to be of type integer, but received 2.5`"},
    {"typed_parameter_takes_its_type", {"f := proc(n::integer) n^2 end:"}, "[f(3), f(-2)];", "[9, 4]"},
    {"typed_second_parameter", {"g := proc(a, L::list) nops(L) end:"}, "g(1, 5);",
     "`Error, invalid input: g expects its 2nd argument, L, to be of type list, but received 5`"},
    {"typed_parameter_set_of_types", {"h := proc(x::{integer, fraction}) x end:"}, "h(0.5);",
     "`Error, invalid input: h expects its 1st argument, x, to be of type {fraction, integer}, but received 0.5`"},
    {"typed_parameter_anything", {"h := proc(x::anything, y) [x, y] end:"}, "h([1], 2.5);", "[[1], 2.5]"},
    // A type that type cannot read is not checked, as before types were checked.
    {"typed_parameter_structured", {"h := proc(L::list(integer)) nops(L) end:"}, "h([1, 2]);", "2"},
    // A typed procedure over integers checks every call of its recursion.
    {"typed_recursion", {"fb := proc(n::nonnegint) if n < 2 then n else fb(n-1) + fb(n-2) fi end:"},
     "[fb(20), fb(0)];", "[6765, 0]"},
    {"typed_recursion_rejects", {"fb := proc(n::nonnegint) if n < 2 then n else fb(n-1) + fb(n-2) fi end:"},
     "fb(-1);", "`Error, invalid input: fb expects its 1st argument, n, to be of type nonnegint, but received -1`"},
    // op of a range of positions.
    {"op_of_a_range", {"L := [1, 2, 3, 4]:"}, "[op(2..nops(L), L)], [op(-2..-1, L)], [op(3..2, L)];",
     "[2, 3, 4], [3, 4], []"},
    {"op_of_a_range_past_the_end", {"L := [1, 2, 3, 4]:"}, "op(1..5, L);", "`Error, (in op) improper op or subscript selector`"},
    // restart forgets names, settings and remembered procedures.
    {"restart_clears_the_session",
     {"x := 5:", "Digits := 20:", "p := proc(n) option remember; n^2 end:", "p(3):", "restart;"},
     "[x, Digits, p(3)];", "[x, 10, p(3)]"},
    // Recursion goes as deep as the stack allows, with a clear error past it.
    {"recursion_past_500_levels",
     {"deep := proc(n) if n = 0 then 0 else 1 + deep(n-1) fi end:",
      "dl := proc(n) local t; t := n; if n = 0 then 0 else 1 + dl(n-1) fi end:"},
     "[deep(1500), dl(700)];", "[1500, 700]"},
    {"remembered_recursion_600_levels",
     {"p := proc(n, k) option remember; if k = 0 or n = 0 then 1 elif k > n then p(n, n) "
      "else p(n, k-1) + p(n-k, k) fi end:"},
     "p(300, 300);", "132510310832964143"},
    // Over machine words the table is read and filled under the same keys as by ordinary
    // calls: a result past a word (p(365, 365)) gives the words up, and the ordinary calls
    // then find what the calls over words kept.
    {"remembered_recursion_past_a_word",
     {"p := proc(n, k) option remember; if k = 0 or n = 0 then 1 elif k > n then p(n, n) "
      "else p(n, k-1) + p(n-k, k) fi end:", "p(300, 300):"},
     "[p(365, 365), p(300, 300), p(5, 3)];", "[11648582393526204467, 132510310832964143, 16]"},
    {"runaway_recursion", {"deep := proc(n) if n = 0 then 0 else 1 + deep(n-1) fi end:"}, "deep(10^7);",
     "`Error, (in deep) too many levels of recursion`"},
    // Matrix entries read and assigned by A[i, j].
    {"matrix_entry", {"A := matrix([[1, 2], [3, 4]]):"}, "[A[2, 1], A[1, 2]];", "[3, 2]"},
    {"matrix_entry_assigned", {"A := matrix([[1, 2], [3, 4]]):", "A[1, 2] := 7:"}, "A;", "matrix([[1, 7], [3, 4]])"},
    {"matrix_entry_out_of_bounds", {"A := matrix([[1, 2], [3, 4]]):"}, "A[3, 1];", "`Error, index out of bounds`"},
    {"matrix_entry_of_a_row", {"A := matrix([[5, 6, 7]]):"}, "A[3];", "7"},
    // A matrix held in a name gives its entries as they are when they are all numbers, and
    // with the names in them evaluated when some are not, also names assigned after the
    // matrix was stored or put into it afterwards.
    {"matrix_entries_of_numbers", {"A := matrix([[1/3, -2.5], [2+I, 10^30]]):"},
     "[A[1, 1], A[1, 2], A[2, 1], A[2, 2]];", "[1/3, -2.5, 2+I, 1000000000000000000000000000000]"},
    {"matrix_entries_assigned_later", {"A := matrix([[1, t], [t^2, 2]]):", "t := 3:"}, "[A[1, 2], A[2, 1], A];",
     "[3, 9, matrix([[1, 3], [9, 2]])]"},
    {"matrix_entry_made_a_name", {"A := matrix([[1, 2], [3, 4]]):", "A[1, 2] := u:", "u := 5:"}, "[A[1, 2], A];",
     "[5, matrix([[1, 5], [3, 4]])]"},
};
INSTANTIATE_TEST_SUITE_P(Language, KernelCourseTest, ::testing::ValuesIn(languageCases), caseName);

// ---- number theory -----------------------------------------------------------------------------

const CourseCase numberTheoryCases[] = {
    {"sigma", {"with(numtheory):"}, "[sigma(12), sigma(1), sigma(97), sigma(2^10), sigma(360)];",
     "[28, 1, 98, 2047, 1170]"},
    {"sigma_of_zero", {"with(numtheory):"}, "sigma(0);",
     "`Error, (in numtheory/sigma) the argument must be a positive integer, got 0`"},
    {"igcd_ilcm_of_several", {}, "[igcd(12, 18, 30), igcd(0, 5), igcd(-7), ilcm(4, 6, 10)];", "[6, 5, 7, 60]"},
    // a &^ n mod m never makes a^n (2^(10^100) has more digits than atoms in the universe).
    {"modular_power", {}, "[3 &^ 1000 mod 7, 2 &^ (10^100) mod 1000007, 5 &^ (-1) mod 7, 7 &^ 0 mod 5];",
     "[4, 784176, 3, 1]"},
    {"modular_power_without_inverse", {}, "2 &^ (-1) mod 4;", "`Error, (in mod) the base has no inverse modulo 4`"},
    {"isolve_two_unknowns", {}, "isolve(3*x + 5*y = 1);", "{x = -5*_Z1+2, y = 3*_Z1-1}"},
    {"isolve_no_solution", {}, "[isolve(6*x + 9*y = 4)];", "[]"},
};
INSTANTIATE_TEST_SUITE_P(NumberTheory, KernelCourseTest, ::testing::ValuesIn(numberTheoryCases), caseName);

// ---- answers put back into what they solve -------------------------------------------------------

struct SolvedCase {
    const char* name;
    const char* statement;   // its value is assigned to S
    const char* check;       // a statement about S
    const char* printed;     // the check's answer
};

class KernelSolvedTest : public KernelTest, public ::testing::WithParamInterface<SolvedCase> {};

TEST_P(KernelSolvedTest, AnswerSolvesWhatWasAsked) {
    const SolvedCase& c = GetParam();
    Recorder made = run(std::string("S := ") + c.statement + ":");
    ASSERT_EQ(made.printed("ERROR"), "<none>") << c.statement;
    Recorder rec = run(c.check);
    std::string got = rec.printed("RESULT");
    if (got == "<none>") got = rec.printed("ERROR");
    EXPECT_EQ(got, c.printed) << c.statement << "  with  " << c.check;
}

std::string solvedName(const ::testing::TestParamInfo<SolvedCase>& info) { return info.param.name; }

const SolvedCase solvedCases[] = {
    // isolve: the equation holds for every value of the parameters.
    {"isolve_two_unknowns", "isolve(3*x + 5*y = 1)", "expand(subs(S, 3*x + 5*y));", "1"},
    {"isolve_three_unknowns", "isolve(2*x + 3*y + 5*z = 7)", "[expand(subs(S, 2*x + 3*y + 5*z)), nops(S)];", "[7, 3]"},
    {"isolve_negative_and_rational", "isolve(x/2 - 4*y = 3)", "expand(subs(S, x/2 - 4*y));", "3"},
    // rsolve: the first values, and the recurrence at several n.
    {"rsolve_fibonacci", "rsolve({f(n) = f(n-1) + f(n-2), f(0) = 0, f(1) = 1}, f(n))",
     "[seq(expand(subs(n = j, S)), j = 0..8)];", "[0, 1, 1, 2, 3, 5, 8, 13, 21]"},
    {"rsolve_without_initial_values", "rsolve(f(n) = f(n-1) + f(n-2), f(n))",
     "[seq(expand(subs(n = j, S) - subs(n = j-1, S) - subs(n = j-2, S)), j = 2..6), expand(subs(n = 1, S))];",
     "[0, 0, 0, 0, 0, f(1)]"},
    {"rsolve_first_order_constant", "rsolve({a(n) = 2*a(n-1) + 1, a(0) = 0}, a(n))",
     "[S, seq(subs(n = j, S), j = 0..5)];", "[2^n-1, 0, 1, 3, 7, 15, 31]"},
    {"rsolve_exponential_forcing", "rsolve({a(n+1) = 3*a(n) + 2^n, a(0) = 1}, a)",
     "[seq(expand(subs(n = j + 1, S) - 3*subs(n = j, S) - 2^j), j = 0..5), subs(n = 0, S)];",
     "[0, 0, 0, 0, 0, 0, 1]"},
    {"rsolve_resonant_forcing", "rsolve({a(n) = 2*a(n-1) + 2^n, a(0) = 0}, a(n))",
     "[seq(expand(subs(n = j, S) - 2*subs(n = j - 1, S) - 2^j), j = 1..5), subs(n = 0, S)];",
     "[0, 0, 0, 0, 0, 0]"},
    {"rsolve_polynomial_forcing", "rsolve({a(n) = a(n-1) + n, a(0) = 0}, a(n))",
     "[seq(expand(subs(n = j, S)), j = 0..5)];", "[0, 1, 3, 6, 10, 15]"},
    {"rsolve_double_root", "rsolve({y(n) = 4*y(n-1) - 4*y(n-2), y(0) = 1, y(1) = 4}, {y(n)})",
     "[S, seq(expand(subs(n = j, subs(S, y(n)))), j = 0..4)];", "[{y(n) = n*2^n+2^n}, 1, 4, 12, 32, 80]"},
    {"rsolve_complex_roots", "rsolve({f(n) = -f(n-2), f(0) = 1, f(1) = 0}, f(n))",
     "[seq(expand(subs(n = j, S)), j = 0..7)];", "[1, 0, -1, 0, 1, 0, -1, 0]"},
    // Systems of equations: every solution satisfies every equation.
    {"symmetric_system", "solve({x^2+y^2+z^2 = 14, x*y*z = 6, x+y+z = 6}, {x, y, z})",
     "[nops([S]), seq(expand(subs(s, [x^2+y^2+z^2-14, x*y*z-6, x+y+z-6])), s = [S])];",
     "[6, [0, 0, 0], [0, 0, 0], [0, 0, 0], [0, 0, 0], [0, 0, 0], [0, 0, 0]]"},
    {"pair_with_a_quartic", "solve({x^2 - y = 1, x + y^2 = 5}, {x, y})",
     "[S, expand(subs(subs(RootOf(_Z^4-2*_Z^2+_Z-4) = r, S), x^2 - y - 1)), "
     "rem(expand(subs(subs(RootOf(_Z^4-2*_Z^2+_Z-4) = r, S), x + y^2 - 5)), r^4-2*r^2+r-4, r)];",
     "[{x = RootOf(_Z^4-2*_Z^2+_Z-4), y = RootOf(_Z^4-2*_Z^2+_Z-4)^2-1}, 0, 0]"},
    // Linear systems of differential equations.
    {"dsolve_system_rotation", "dsolve({diff(x(t),t) = y(t), diff(y(t),t) = -x(t)}, {x(t), y(t)})",
     "[simplify(diff(subs(S, x(t)), t) - subs(S, y(t))), simplify(diff(subs(S, y(t)), t) + subs(S, x(t))), "
     "has(subs(S, x(t)), _C1), has(subs(S, x(t)), _C2)];",
     "[0, 0, true, true]"},
    {"dsolve_system_with_conditions",
     "dsolve({diff(x(t),t) = x(t) + y(t), diff(y(t),t) = 4*x(t) + y(t), x(0) = 2, y(0) = 0}, {x(t), y(t)})", "S;",
     "{x(t) = exp(-t)+exp(3*t), y(t) = -2*exp(-t)+2*exp(3*t)}"},
    {"dsolve_system_forced",
     "dsolve({diff(x(t),t) = y(t) + t, diff(y(t),t) = x(t)}, {x(t), y(t)})",
     "[simplify(diff(subs(S, x(t)), t) - subs(S, y(t)) - t), simplify(diff(subs(S, y(t)), t) - subs(S, x(t)))];",
     "[0, 0]"},
    {"dsolve_system_decoupled", "dsolve({diff(x(t),t) = 2*x(t), diff(y(t),t) = -y(t)}, {x(t), y(t)})", "S;",
     "{x(t) = _C1*exp(2*t), y(t) = _C2*exp(-t)}"},
    // Linear algebra.
    {"hilbert_inverse", "inverse(matrix([seq([seq(1/(i+j-1), j = 1..15)], i = 1..15)]))",
     "[S[15, 15], add(add(S[i, j], j = 1..15), i = 1..15), S[1, 1]];", "[46670906271240000, 225, 225]"},
    {"determinant_of_powers", "det(matrix([seq([seq(x^abs(i-j), j = 1..12)], i = 1..12)]))",
     "expand(S - (1 - x^2)^11);", "0"},
    {"eigenvectors_checked", "eigenvectors(matrix([[1, 2], [3, 4]]))",
     "[nops([S]), seq(map(simplify, evalm(matrix([[1, 2], [3, 4]]) &* matrix(2, 1, op(1, e[3])) - "
     "e[1]*matrix(2, 1, op(1, e[3])))), e = [S])];",
     "[2, matrix([[0], [0]]), matrix([[0], [0]])]"},
};
INSTANTIATE_TEST_SUITE_P(Cases, KernelSolvedTest, ::testing::ValuesIn(solvedCases), solvedName);

// ---- linear algebra --------------------------------------------------------------------------

const CourseCase linearAlgebraCases[] = {
    {"charpoly", {}, "charpoly(matrix([[1, 2], [3, 4]]), x);", "x^2-5*x-2"},
    {"eigenvectors_symmetric", {}, "eigenvectors(matrix([[2, 1], [1, 2]]));", "[1, 1, {[-1, 1]}], [3, 1, {[1, 1]}]"},
    {"eigenvects_defective", {}, "eigenvects(matrix([[1, 1], [0, 1]]));", "[1, 2, {[1, 0]}]"},
    {"eigenvectors_complex", {}, "eigenvectors(matrix([[0, -1], [1, 0]]));", "[I, 1, {[I, 1]}], [-I, 1, {[-I, 1]}]"},
    {"nullspace", {}, "nullspace(matrix([[1, 2, 3], [2, 4, 6]]));", "{[-2, 1, 0], [-3, 0, 1]}"},
    {"kernel_of_an_invertible_matrix", {}, "kernel(matrix([[1, 2], [3, 4]]));", "{}"},
    {"matrix_power", {}, "matrix([[1, 1], [1, 0]])^10;", "matrix([[89, 55], [55, 34]])"},
    {"inverse_of_polynomials", {}, "inverse(matrix([[x, 1], [1, x]]));",
     "matrix([[x/(x^2-1), -1/(x^2-1)], [-1/(x^2-1), x/(x^2-1)]])"},
    {"determinant_with_fractions", {}, "[det(matrix([[x/2, 1], [1, x]])), det(matrix([[1/2, 1/3], [1/4, 1/5]]))];",
     "[1/2*x^2-1, 1/60]"},
    {"singular_inverse", {}, "inverse(matrix([[1, 2], [2, 4]]));", "`Error, (in inverse) singular matrix`"},
    // The determinant of polynomials modulo primes agrees with the one of rationals at a point,
    // and coefficients past one prime are joined from several.
    {"determinant_modulo_primes_at_a_point", {"N := matrix([seq([seq(x^abs(i-j) + i*x - j, j = 1..12)], i = 1..12)]):"},
     "[subs(x = 7, det(N)) - det(subs(x = 7, N)), det(matrix([[10^30*x, 1], [1, 10^30*x]]))];",
     "[0, 1000000000000000000000000000000000000000000000000000000000000*x^2-1]"},
};
INSTANTIATE_TEST_SUITE_P(LinearAlgebra, KernelCourseTest, ::testing::ValuesIn(linearAlgebraCases), caseName);

// ---- equations and inequalities ----------------------------------------------------------------

const CourseCase equationCases[] = {
    // Trigonometric equations in multiples of one angle: the principal solutions.
    {"cos_double_angle", {}, "solve(cos(2*x) = cos(x), x);", "0, 2/3*Pi"},
    {"sin_double_angle", {}, "solve(sin(2*x) = cos(x), x);", "1/6*Pi, 1/2*Pi"},
    {"abs_equation", {}, "solve(abs(2*x-1) = 5, x);", "-2, 3"},
    {"abs_equation_without_solution", {}, "[solve(abs(x) = -1, x)];", "[]"},
    {"abs_on_both_sides", {}, "solve(abs(x-1) = abs(x+3), x);", "-1"},
    {"abs_inequality", {}, "solve(abs(x-3) < 2, x);", "{1 < x, x < 5}"},
    {"abs_inequality_outside", {}, "solve(abs(x-3) >= 2, x);", "{x <= 1}, {5 <= x}"},
    {"abs_inequality_everywhere", {}, "solve(abs(x) > -1, x);", "x"},
};
INSTANTIATE_TEST_SUITE_P(Equations, KernelCourseTest, ::testing::ValuesIn(equationCases), caseName);

// ---- integrals, limits, series and sums ----------------------------------------------------------

const CourseCase calculusCases[] = {
    {"int_trig_substitution", {}, "int(1/(x^2*sqrt(4-x^2)), x);", "-1/4/x*(-x^2+4)^(1/2)"},
    {"int_by_x_squared", {}, "int(x/(x^4+1), x);", "1/2*arctan(x^2)"},
    {"int_csc_squared", {}, "int(1/sin(3*x)^2, x);", "-1/3*cos(3*x)/sin(3*x)"},
    {"int_damped_to_infinity", {}, "int(exp(-x)*sin(x), x=0..infinity);", "1/2"},
    {"int_signum", {}, "int(signum(x), x=-1..2);", "1"},
    {"int_heaviside", {}, "int(Heaviside(x-1)*x, x=0..3);", "4"},
    {"limit_abs_left", {}, "limit(abs(x-2)/(x-2), x=2, left);", "-1"},
    {"limit_abs_right", {}, "limit(abs(x-2)/(x-2), x=2, right);", "1"},
    {"limit_abs_two_sided", {}, "limit(abs(x-2)/(x-2), x=2);", "undefined"},
    {"limit_bounded_times_vanishing", {}, "limit(exp(-x)*sin(x), x=infinity);", "0"},
    {"limit_bounded_times_growing_stays", {}, "limit(x*sin(x), x=infinity);", "limit(x*sin(x),x = infinity)"},
    {"series_puiseux_whole", {}, "series(cos(sqrt(x)), x=0, 4);", "series(1-1/2*x+1/24*x^2-1/720*x^3+O(x^4),x,4)"},
    {"series_puiseux_fractional", {}, "series(sqrt(x)*exp(x), x=0, 3);", "1/2*x^(5/2)+x^(3/2)+x^(1/2)+O(x^3)"},
    {"sum_binomial", {}, "[sum(binomial(n,k), k=0..n), sum(k*binomial(n,k), k=0..n)];", "[2^n, 1/2*n*2^n]"},
    {"sum_leibniz", {}, "sum((-1)^k/(2*k+1), k=0..infinity);", "1/4*Pi"},
    {"sum_telescoping_half_shifts", {}, "[sum(1/(4*k^2-1), k=1..infinity), sum(1/(4*k^2-1), k=1..n)];",
     "[1/2, n/(2*n+1)]"},
};
INSTANTIATE_TEST_SUITE_P(Calculus, KernelCourseTest, ::testing::ValuesIn(calculusCases), caseName);

// ---- inputs the fuzzers found ------------------------------------------------------------------

const CourseCase fuzzFindingCases[] = {
    // map of a procedure that returns NULL made a list of three empty items, printed [, , ].
    {"procedures_map_null", {}, "[map(x -> NULL, [1, 2, 3]), nops(map(x -> NULL, [1, 2, 3])), map(x -> NULL, {1, 2}), 1];",
     "[[], 0, {}, 1]"},
    {"map_to_sequences_and_null", {}, "map(x -> seq(x, i = 1..x-1), [1, 2, 3]);", "[2, 3, 3]"},
    // The trigonometric and hyperbolic functions of a call of no arguments read the call's
    // missing first argument (GiNaC undoing an inverse) and ended the process.
    {"trigonometry_of_a_call_of_no_arguments", {},
     "[sin(h()), cos(h()), tan(h()), sinh(h()), cosh(h()), tanh(h()), sec(h()), csc(h()), cot(h())];",
     "[sin(h()), cos(h()), tan(h()), sinh(h()), cosh(h()), tanh(h()), 1/cos(h()), 1/sin(h()), cos(h())/sin(h())]"},
    {"calls_of_no_arguments_computed_with", {},
     "[expand(cos(h())^2), diff(sin(h()), x), evalf(cos(h())), subs(h() = 0, cos(h())), sin(arcsin(h())), sin(arcsin(y))];",
     "[cos(h())^2, 0, cos(h()), 1, h(), y]"},
};
INSTANTIATE_TEST_SUITE_P(FuzzFindings, KernelCourseTest, ::testing::ValuesIn(fuzzFindingCases), caseName);

// ---- the standard error ------------------------------------------------------------------------

// A call of a function the kernel does not know is kept as GiNaC's function of that name and
// number of arguments, made on first use; GiNaC printed "WARNING: function name ... already in
// use!" on the standard error for the second number of arguments of a name (and for limit,
// sin, exp kept unevaluated).  Run in a child whose standard error goes to a file, with names
// no other test uses, so that they are registered there first.
TEST_F(KernelTest, UnevaluatedCallsWriteNothingToStandardError) {
    const std::string written = inChild([this] {
        std::FILE* file = std::tmpfile();
        if (file == nullptr || dup2(fileno(file), 2) < 0) return std::string("<no file>");
        run("stderr_probe(x);");
        run("stderr_probe(x, y);");
        run("stderr_probe(x, y, z);");
        run("limit(sin(1/x), x=0, right);");
        std::fflush(stderr);
        std::string text;
        std::rewind(file);
        for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(char(c));
        return text;
    });
    EXPECT_EQ(written, "");
}

}  // namespace

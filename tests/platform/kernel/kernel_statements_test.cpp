// Statements of the language's later families, family by family: each table row is a statement
// (after its set-up) and the answer the one-line printer makes of it, or the error it raises.
// Where an answer can be checked by other means the row states the check itself: a difference
// from the expected closed form that must come to 0, or a derivative taken back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kkernel_test_support.h"

namespace {

using namespace kernel_test;

struct StatementRow {
    const char* name;
    std::vector<std::string> setup;   // statements run first
    const char* statement;
    const char* printed;              // the RESULT, or the ERROR's text
};

class KernelStatementFamilyTest : public KernelTest, public ::testing::WithParamInterface<StatementRow> {};

TEST_P(KernelStatementFamilyTest, Answers) {
    const StatementRow& c = GetParam();
    for (const std::string& s : c.setup) ASSERT_EQ(run(s).printed("ERROR"), "<none>") << s;
    Recorder rec = run(c.statement);
    std::string got = rec.printed("RESULT");
    if (got == "<none>") got = rec.printed("ERROR");
    EXPECT_EQ(got, c.printed) << c.statement;
}

std::string rowName(const ::testing::TestParamInfo<StatementRow>& info) { return info.param.name; }

// ---- inert forms, and ranges as arguments of calls kept unevaluated -----------------------------

const StatementRow inertRows[] = {
    {"int_to_infinity_stays", {}, "Int(exp(-x^2), x=0..infinity);", "Int(exp(-x^2),x = 0 .. infinity)"},
    {"sum_stays", {}, "Sum(k^2, k=1..n);", "Sum(k^2,k = 1 .. n)"},
    {"product_stays", {}, "Product(k, k=1..n);", "Product(k,k = 1 .. n)"},
    {"limit_stays", {}, "Limit(sin(x)/x, x=0);", "Limit(1/x*sin(x),x = 0)"},
    {"diff_stays", {}, "Diff(x^3, x);", "Diff(x^3,x)"},
    {"unknown_function_keeps_a_range", {}, "foo(1..3, x=0..1);", "foo(1 .. 3,x = 0 .. 1)"},
    {"value_of_a_definite_integral", {}, "value(Int(x^2, x=0..1));", "1/3"},
    {"value_of_the_gaussian_half_line", {}, "value(Int(exp(-x^2), x=0..infinity));", "1/2*Pi^(1/2)"},
    {"value_of_a_symbolic_sum_checked", {}, "expand(value(Sum(k^2, k=1..n)) - n*(n+1)*(2*n+1)/6);", "0"},
    {"value_of_a_product", {}, "value(Product(k, k=1..5));", "120"},
    {"value_of_a_limit", {}, "value(Limit(sin(x)/x, x=0));", "1"},
    {"value_of_a_derivative", {}, "value(Diff(x^3, x));", "3*x^2"},
    {"value_inside_arithmetic", {}, "value(2*Int(x, x=0..1) + Sum(k, k=1..4));", "11"},
    {"value_of_a_name_kept_by_assignment", {"F := Int(cos(t), t=0..Pi/2):"}, "value(F);", "1"},
    {"value_without_inert_forms", {}, "value(x+1);", "x+1"},
};
INSTANTIATE_TEST_SUITE_P(Inert, KernelStatementFamilyTest, ::testing::ValuesIn(inertRows), rowName);

// ---- sums with numeric bounds in closed form -----------------------------------------------------

const StatementRow numericSumRows[] = {
    {"squares_to_a_million", {}, "sum(k^2, k=1..10^6) - 10^6*(10^6+1)*(2*10^6+1)/6;", "0"},
    {"squares_to_a_million_value", {}, "sum(k^2, k=1..10^6);", "333333833333500000"},
    {"cubes_past_the_term_limit", {}, "sum(k^3, k=1..10^12) - (10^12*(10^12+1)/2)^2;", "0"},
    {"powers_of_two", {}, "sum(2^k, k=0..100) - (2^101-1);", "0"},
    {"geometric_fraction", {}, "sum((1/2)^k, k=1..10);", "1023/1024"},
    {"with_a_name_in_the_term", {}, "sum(k^3 + a*k, k=1..10);", "55*a+3025"},
    {"shifted_bounds", {}, "sum(k, k=-3..5);", "9"},
    {"empty_range", {}, "sum(k^2, k=5..4);", "0"},
    {"global_index_untouched", {"k := 7:"}, "[sum(k, k=1..100), k];", "[5050, 7]"},
    {"indices_up_to_the_last_machine_integer", {}, "[seq(i, i=2^63-3..2^63-1)];",
     "[9223372036854775805, 9223372036854775806, 9223372036854775807]"},
    {"negative_indices_one_by_one", {}, "[seq(irem(i, 3), i=-2..2)];", "[-2, -1, 0, 1, 2]"},
    {"rational_term_term_by_term", {}, "sum(1/k, k=1..10);", "7381/2520"},
    {"symbolic_ratio_checked", {}, "expand(sum(x^k, k=0..200)*(x-1));", "x^201-1"},
    {"high_degree_short_range", {}, "sum(k^200, k=1..3) - (1 + 2^200 + 3^200);", "0"},
};
INSTANTIATE_TEST_SUITE_P(NumericSum, KernelStatementFamilyTest, ::testing::ValuesIn(numericSumRows), rowName);

// ---- telescoping sums and products of rational terms ----------------------------------------------

const StatementRow telescopingRows[] = {
    {"telescoping_sum", {}, "normal(sum(1/(k*(k+1)), k=1..n) - n/(n+1));", "0"},
    {"telescoping_sum_checked_at_a_number", {"s := sum(1/(k*(k+2)), k=1..n):"},
     "subs(n=10, s) - add(1/(k*(k+2)), k=1..10);", "0"},
    {"telescoping_sum_to_infinity", {}, "sum(1/(k*(k+1)), k=1..infinity);", "1"},
    {"telescoping_sum_from_a_later_start", {}, "sum(1/((k+1)*(k+2)), k=3..infinity);", "1/4"},
    {"partial_fractions_with_three_poles", {}, "sum(1/(k*(k+1)*(k+2)), k=1..infinity);", "1/4"},
    {"not_telescoping_stays", {}, "sum(1/k^2, k=1..n);", "sum(1/k^2,k = 1 .. n)"},
    {"product_of_a_quotient", {}, "product(k/(k+1), k=1..n);", "1/(n+1)"},
    {"product_with_a_square", {}, "normal(product((k+1)^2/(k*(k+2)), k=1..n) - 2*(n+1)/(n+2));", "0"},
    {"product_checked_at_a_number", {"p := product((k^2-1)/k^2, k=2..n):"}, "subs(n=10, p) - mul((k^2-1)/k^2, k=2..10);",
     "0"},
    {"product_of_k_still_a_factorial", {}, "product(k, k=1..n);", "n!"},
};
INSTANTIATE_TEST_SUITE_P(Telescoping, KernelStatementFamilyTest, ::testing::ValuesIn(telescopingRows), rowName);

// ---- the D operator and composition ------------------------------------------------------------

const StatementRow operatorRows[] = {
    {"d_of_sin_is_cos", {}, "D(sin);", "cos"},
    {"d_of_exp_is_exp", {}, "D(exp);", "exp"},
    {"d_of_an_arrow_at_a_point", {"g := x -> x^3:"}, "D(g)(2);", "12"},
    {"d_of_ln_applied", {}, "D(ln)(t);", "1/t"},
    {"d_twice", {}, "D(D(sin))(x);", "-sin(x)"},
    {"d_of_a_procedure_differentiated_back", {"p := proc(t) t^3*sin(t) end:"}, "D(p)(x) - diff(x^3*sin(x), x);", "0"},
    {"d_of_an_unknown_function_stays", {}, "D(y);", "D(y)"},
    {"d_of_an_unknown_function_at_a_point", {}, "D(y)(0);", "D(y)(0)"},
    {"compose_built_ins", {}, "(sin@cos)(x);", "sin(cos(x))"},
    {"compose_unknown_functions", {}, "(f@g)(x);", "f(g(x))"},
    {"compose_three", {}, "(f@g@h)(x);", "f(g(h(x)))"},
    {"compose_an_arrow_and_a_built_in", {}, "((t -> t+1)@sin)(0);", "1"},
    {"repeated_composition", {}, "(f@@3)(x);", "f(f(f(x)))"},
    {"repeated_composition_of_an_arrow", {"h := (t -> t^2)@@3:"}, "h(2);", "256"},
    {"repeated_composition_zero_times", {}, "(f@@0)(x);", "x"},
    {"d_of_a_composition", {}, "D(sin@exp)(x) - diff(sin(exp(x)), x);", "0"},
    {"composition_in_map", {}, "map(sin@cos, [0]);", "[sin(1)]"},
};
INSTANTIATE_TEST_SUITE_P(Operators, KernelStatementFamilyTest, ::testing::ValuesIn(operatorRows), rowName);

// ---- strings -----------------------------------------------------------------------------------

const StatementRow stringRows[] = {
    {"length_of_a_string", {}, "length(\"hello\");", "5"},
    {"length_of_an_integer", {}, "length(2^100);", "31"},
    {"length_of_a_power_of_ten", {}, "[length(10^20), length(10^20-1), length(-7)];", "[21, 20, 1]"},
    {"substring_range", {}, "substring(\"Hello, world\", 1..5);", "\"Hello\""},
    {"substring_negative_positions", {}, "substring(\"Hello, world\", -5..-1);", "\"world\""},
    {"substring_one_character", {}, "substring(\"Hello\", 2);", "\"e\""},
    {"substring_past_the_end", {}, "substring(\"abc\", 2..10);", "\"bc\""},
    {"substring_empty", {}, "substring(\"abc\", 3..2);", "\"\""},
    {"searchtext_any_case", {}, "searchtext(\"WORLD\", \"Hello, world\");", "8"},
    {"searchtext_edges", {}, "[searchtext(\"\", \"ab\"), searchtext(\"\", \"\"), searchtext(\"abc\", \"ab\"), "
     "searchtext(\"Ab\", \"xaB\"), searchtext(\"b1\", \"aB2b1\"), SearchText(\"\", \"ab\")];", "[1, 1, 0, 2, 4, 1]"},
    {"SearchText_case_matters", {}, "[SearchText(\"WORLD\", \"Hello, world\"), SearchText(\"wor\", \"Hello, world\")];",
     "[0, 8]"},
    {"cat_of_strings", {}, "cat(\"ab\", \"cd\", 1);", "\"abcd1\""},
    // A string that grows by cat keeps every earlier value, whoever else holds it.
    {"cat_leaves_a_shared_string_alone", {"s := \"ab\":", "t := s:", "s := cat(s, \"cd\"):"}, "[s, t];",
     "[\"abcd\", \"ab\"]"},
    {"cat_twice_onto_one_string", {"s := \"ab\":", "t := cat(s, \"X\"):", "u := cat(s, \"YZ\"):"},
     "[s, t, u, cat(t, 1)];", "[\"ab\", \"abX\", \"abYZ\", \"abX1\"]"},
    {"cat_of_a_string_with_itself", {"s := \"ab\":"}, "[cat(s, s, s), s];", "[\"ababab\", \"ab\"]"},
    {"cat_in_a_loop_kept_midway",
     {"s := \"\":", "for i to 300 do s := cat(s, i mod 10); if i = 150 then t := s fi od:", "u := cat(t, \"!\"):"},
     "[length(s), length(t), substring(s, 149..152), substring(t, -4..-1), substring(u, -3..-1)];",
     "[300, 150, \"9012\", \"7890\", \"90!\"]"},
    // A string written in the statement is one value that every evaluation of it shares: what
    // cat appends to one evaluation is never seen by the next, in a loop or a procedure.
    {"cat_onto_a_literal_in_a_loop", {"L := []:", "for i to 3 do t := \"x\"; L := [op(L), t, cat(t, i)] od:"}, "L;",
     "[\"x\", \"x1\", \"x\", \"x2\", \"x\", \"x3\"]"},
    {"cat_onto_a_literal_in_a_procedure", {"f := proc(k) cat(\"ab\", k) end:"}, "[f(1), f(22), f(\"\"), f(3)];",
     "[\"ab1\", \"ab22\", \"ab\", \"ab3\"]"},
    {"cat_onto_an_empty_literal_kept", {"s := \"\":", "for i to 20 do s := cat(s, i mod 10); if i = 3 then t := s fi od:"},
     "[s, t, cat(\"\", \"\"), length(cat(\"\", s))];", "[\"12345678901234567890\", \"123\", \"\", 20]"},
    {"cat_of_a_string_with_itself_once", {"s := \"ab\":", "t := cat(s, s):"}, "[cat(t, t), t, s];",
     "[\"abababab\", \"abab\", \"ab\"]"},
    {"cat_error_keeps_the_string", {"s := \"ab\":"}, "cat(s, [1]);",
     "`Error, (in cat) the arguments must be names, strings or numbers, got [1]`"},
    // s := cat(s, ...) appends to s's value where it is: cat still sees s as it was before its
    // other arguments ran (one of them assigning s anew), pieces that are not strings go through
    // cat as before, and a failed cat leaves s alone.
    {"cat_onto_itself_after_an_argument_assigned_it",
     {"g := proc() s := \"new\"; \"!\" end:", "s := \"ab\":", "t := s:", "s := cat(s, g()):"}, "[s, t];",
     "[\"ab!\", \"ab\"]"},
    {"cat_onto_itself_mixed_pieces_and_itself",
     {"s := \"a\":", "s := cat(s, 1, \"b\", x):", "t := s:", "s := cat(s, s, \"-\"):"}, "[s, t];",
     "[\"a1bxa1bx-\", \"a1bx\"]"},
    // One argument after the name that is a sequence: its strings, or nothing, appended.
    {"cat_onto_itself_a_sequence_of_strings",
     {"s := \"a\":", "s := cat(s, op([\"b\", \"cd\"])):", "t := s:", "s := cat(s, op([])):"}, "[s, t];",
     "[\"abcd\", \"abcd\"]"},
    {"cat_onto_a_local_in_a_procedure",
     {"f := proc(n) local s, i; s := \"<\"; for i to n do s := cat(s, i, \",\") od; s end:", "s := \"g\":"},
     "[f(3), f(2), s];", "[\"<1,2,3,\", \"<1,2,\", \"g\"]"},
    // s := cat(s, sprintf(...)): the formatted text appended in place, with a literal format or
    // one held by a name, arguments spliced from a sequence, s itself among them, and an
    // argument that assigns s anew (cat still sees s as it was).
    {"cat_onto_itself_of_sprintf", {"s := \"<\":", "for i to 12 do s := cat(s, sprintf(\"%d,\", i)) od:"}, "s;",
     "\"<1,2,3,4,5,6,7,8,9,10,11,12,\""},
    {"cat_onto_itself_of_sprintf_format_by_name_and_sequence",
     {"f := \"%d-%s|\":", "s := \"\":", "for i to 3 do s := cat(s, sprintf(f, op([i, \"x\"]))) od:",
      "for i to 2 do s := cat(s, sprintf(\"%d%d;\", op([i, 10*i]))) od:"},
     "s;", "\"1-x|2-x|3-x|110;220;\""},
    {"cat_onto_itself_of_sprintf_of_itself",
     {"s := \"ab\":", "t := s:", "s := cat(s, sprintf(\"[%s]\", s)):", "u := s:",
      "for i to 2 do s := cat(s, sprintf(\"%s\", s)) od:"},
     "[s, t, u];", "[\"ab[ab]ab[ab]ab[ab]ab[ab]\", \"ab\", \"ab[ab]\"]"},
    {"cat_onto_itself_of_sprintf_after_an_argument_assigned_it",
     {"g := proc() s := \"new\"; 7 end:", "s := \"ab\":", "t := s:", "s := cat(s, sprintf(\"%d\", g())):"},
     "[s, t];", "[\"ab7\", \"ab\"]"},
    {"cat_onto_itself_of_a_local_named_sprintf",
     {"f := proc() local sprintf, s; sprintf := (a, b) -> \"L\"; s := \"a\"; s := cat(s, sprintf(\"%d\", 1)); s end:"},
     "[f(), cat(\"a\", sprintf(\"%d\", 1))];", "[\"aL\", \"a1\"]"},
    {"convert_and_parse_back", {}, "expand(parse(convert((x+1)^2, string)) - (x+1)^2);", "0"},
    {"parse_a_sum", {}, "parse(\"1 + 2\");", "3"},
    // A complex number after other terms: its parts are more terms of the sum ("y+-2*I" did
    // not parse back).
    {"complex_constants_after_names", {}, "[x-I-[1, 2], 2*(-1-I)+y, y-2*I, x+1+I, x-I/2, z+(1-I)*w];",
     "[[x-1-I, x-2-I], y-2-2*I, y-2*I, x+1+I, x-1/2*I, (1-I)*w+z]"},
    {"parse_with_terminator", {}, "parse(\"x^2;\") + x;", "x^2+x"},
    {"parse_error", {}, "parse(\"1 +\");", "`Error, (in parse) incorrect syntax in parse: \\`;\\` unexpected`"},
    {"string_equality", {}, "evalb(\"abc\" = \"abc\"), evalb(\"abc\" = \"abd\");", "true, false"},
    {"sprintf_integer_and_expression", {}, "sprintf(\"%d and %a\", 42, x^2+1);", "\"42 and x^2+1\""},
    {"sprintf_width_and_precision", {}, "sprintf(\"[%8.3f|%-4s|%5d]\", 3.14159, \"ab\", 42);",
     "\"[   3.142|ab  |   42]\""},
    {"sprintf_exponent_and_general", {}, "sprintf(\"%e %g %g\", 1234.5, 0.5, 10^20);",
     "\"1.234500e+03 0.5 1e+20\""},
    {"sprintf_percent", {}, "sprintf(\"100%%\");", "\"100%\""},
    {"sprintf_large_integer", {}, "sprintf(\"%d\", 2^70);", "\"1180591620717411303424\""},
    // Machine integers bare (%d) and with flags and width, at the ends of the word's range.
    {"sprintf_machine_integers", {},
     "sprintf(\"%d|%d|%d|%d|%+d|%-5d|%05d|%d\", 0, -7, 2^62, -2^63, 3, -4, -4, 2^63);",
     "\"0|-7|4611686018427387904|-9223372036854775808|+3|-4   |-0004|9223372036854775808\""},
    {"sprintf_long_result", {"a := \"\":", "for i to 100 do a := cat(a, \"a\") od:"},
     "[length(sprintf(\"%80d|%s\", 5, a)), substring(sprintf(\"%80d|%s\", 5, a), 79..83)];", "[181, \" 5|aa\"]"},
    // Plain text between conversions is copied in runs: escapes inside it, a backslash last.
    {"sprintf_plain_text_escapes_and_a_last_backslash", {"s := sprintf(\"ab\\\\ncd%d,x\\\\t|%%|\\\\\", 5):"},
     "[s, length(s), length(sprintf(\"%d,\", 12)), sprintf(\"\")];", "[\"ab\\ncd5,x\\t|%|\\\\\", 13, 3, \"\"]"},
    // Strings made and dropped in a loop give their blocks back for the next ones; one still
    // held keeps its own.
    {"strings_made_in_a_loop_kept_midway",
     {"for i to 30 do t := sprintf(\"<%d>\", i); if i = 7 then k := t fi od:", "L := [k, t, cat(k, t), k]:"}, "L;",
     "[\"<7>\", \"<30>\", \"<7><30>\", \"<7>\"]"},
    // A string or a list assigned to a name is stored as it is; the lists holding the earlier
    // string keep it.
    {"string_and_lists_assigned_anew", {"s := \"ab\":", "L := [s, {s}]:", "s := cat(s, \"c\"):", "M := L:", "L := [op(L), s]:"},
     "[s, L, M];", "[\"abc\", [\"ab\", {\"ab\"}, \"abc\"], [\"ab\", {\"ab\"}]]"},
    {"sprintf_too_few_arguments", {}, "sprintf(\"%d %d\", 1);", "`Error, (in sprintf) insufficient arguments for the format`"},
    {"sprintf_not_an_integer", {}, "sprintf(\"%d\", 1/2);", "`Error, (in sprintf) integer expected for %d, got 1/2`"},
};
INSTANTIATE_TEST_SUITE_P(Strings, KernelStatementFamilyTest, ::testing::ValuesIn(stringRows), rowName);

// ---- smaller families: modular arithmetic, membership, list ranges, types, factor and simplify ---

const StatementRow smallRows[] = {
    {"chrem_two", {}, "chrem([2, 3], [3, 5]);", "8"},
    {"chrem_three_checked", {"c := chrem([1, 2, 3], [2, 3, 5]):"}, "[c mod 2, c mod 3, c mod 5, c];", "[1, 2, 3, 23]"},
    {"chrem_moduli_not_prime", {}, "chrem([1, 1], [2, 4]);", "`Error, (in chrem) the moduli must be pairwise prime`"},
    {"modp_of_integers", {}, "[modp(7, 3), modp(-7, 3), modp(1/2, 7)];", "[1, 2, 4]"},
    {"mods_of_integers", {}, "[mods(7, 4), mods(6, 4), mods(-7, 5)];", "[-1, 2, -2]"},
    {"modp_of_a_polynomial", {}, "modp(3*x^2 + 5*x - 1, 3);", "2*x+2"},
    {"mods_of_a_polynomial", {}, "mods(3*x^2 + 5*x - 1, 3);", "-x-1"},
    {"member_of_a_set", {}, "[member(2, {1, 2, 3}), member(4, {1, 2, 3}), member(x, [x, y])];", "[true, false, true]"},
    {"list_range_to_the_end", {"L := [1, 2, 3, 4]:"}, "L[2..-1];", "[2, 3, 4]"},
    {"list_range_inside", {"L := [1, 2, 3, 4]:"}, "[L[2..3], L[-2..-1], L[3..2]];", "[[2, 3], [3, 4], []]"},
    {"list_range_out_of_bounds", {"L := [1, 2, 3, 4]:"}, "L[2..7];", "`Error, invalid subscript selector`"},
    {"type_of_numbers", {}, "[type(3, integer), type(1/2, fraction), type(7, prime), type(-2, posint)];",
     "[true, true, true, false]"},
    {"type_polynom", {}, "[type(x^2+1, polynom), type(sin(x), polynom), type(x^(1/2), polynom)];", "[true, false, false]"},
    {"type_with_a_set_of_types", {}, "[type(3, {string, integer}), type(\"a\", string), type([1], list)];",
     "[true, true, true]"},
    {"type_unknown", {}, "type(x, nosuchtype);", "`Error, (in type) type \\`nosuchtype\\` does not exist`"},
    {"whattype_of_kinds", {}, "[whattype(1/2), whattype([1]), whattype(x), whattype(\"s\"), whattype(2.5)];",
     "[fraction, list, symbol, string, float]"},
    {"whattype_of_a_sum", {}, "whattype(x+y);", "`+`"},
    {"factor_with_an_exponential", {}, "factor(x*exp(x) - exp(x));", "(x-1)*exp(x)"},
    // an argument whose derivative is 0 only in normal form is no substitution for int: the
    // integral stays unevaluated instead of failing with a division by zero
    {"int_of_a_constant_in_disguise", {},
     "[op(0, int(x*exp(x/(x+1))/exp(1-1/(x+1)), x)), op(0, int(sin(x/(x+1)+1/(x+1)), x))];", "[int, int]"},
    {"factor_with_a_sine_checked", {"f := factor(sin(x)^2 - 1):"}, "[expand(f - (sin(x)^2 - 1)), nops(f)];", "[0, 2]"},
    {"simplify_a_trig_quotient", {}, "simplify((1 - cos(2*x))/sin(x)^2);", "2"},
    // candidates whose rewritten forms come out equal to the expression or its expansion, and
    // whose normal() (taken once for them) is the shorter answer
    {"simplify_a_quotient_without_trig", {}, "[simplify((x^2-1)/(x-1)), simplify((exp(2*x)-1)/(exp(x)-1))];",
     "[x+1, exp(x)+1]"},
    {"simplify_a_tangent_quotient", {}, "simplify(tan(x)*cos(x)/sin(x));", "1"},
    // simplify passes its identities over an expression without a sine or hyperbolic cosine:
    // one inside a call's argument, one that only opening the tangents brings, and a
    // hyperbolic identity without circular functions must each still be found
    {"simplify_a_sine_inside_a_call", {}, "simplify(exp(sin(x)^2 + cos(x)^2));", "exp(1)"},
    {"simplify_sines_from_tangents", {},
     "[simplify(tan(x)^2*cos(x)^2 + cos(x)^2), simplify(cos(x)^2*tan(x)^2 - 1 + cos(x)^2), "
     "evalb(simplify(tan(x)^2*cos(x)^2 + 1/x) = 1/x - cos(x)^2 + 1), "
     "evalb(simplify((1 - cos(2*x))/tan(x)^2) = 2*cos(x)^2)];",
     "[1, 0, true, true]"},
    {"simplify_hyperbolic_only", {},
     "[simplify(x*cosh(x)^2 - x*sinh(x)^2), simplify(sinh(x)^2 + 1 - cosh(x)^2)];", "[x, 0]"},
    {"E_is_a_name", {}, "[E, evalf(E)];", "[E, E]"},
    {"quotes_one_level_per_evaluation", {}, "'''x''';", "''x''"},
    {"quotes_two_levels", {"x := 5:"}, "[''x'', 'x', x];", "['x', x, 5]"},
};
INSTANTIATE_TEST_SUITE_P(Small, KernelStatementFamilyTest, ::testing::ValuesIn(smallRows), rowName);

// ---- integer literals of one to five base-10000 words ----------------------------------------------
// A literal of up to four words is read straight into a machine word; one of five goes through
// its decimal text.  Arithmetic on each shows the value and its sign, not only its printing.

const StatementRow literalRows[] = {
    {"literals_of_one_to_four_words", {}, "[7, 10000, 123456789, -1000000000000, 9999999999999999];",
     "[7, 10000, 123456789, -1000000000000, 9999999999999999]"},
    {"largest_four_word_literal_plus_one", {}, "9999999999999999 + 1;", "10000000000000000"},
    {"negative_four_word_literal_minus_one", {}, "-9999999999999999 - 1;", "-10000000000000000"},
    {"five_word_literal_minus_one", {}, "10000000000000000 - 1;", "9999999999999999"},
    {"inner_zero_words_keep_their_place", {}, "[100000001 - 10^8, 1000000000001 - 10^12, 10^12 + 1 - 1000000000001];",
     "[1, 1, 0]"},
    {"four_word_literal_squared", {}, "9999999999999999^2;", "99999999999999980000000000000001"},
    {"literals_as_exponent_and_base", {}, "[2^53 - 9007199254740992, (-3)^3, 10^4 - 10000];", "[0, -27, 0]"},
};
INSTANTIATE_TEST_SUITE_P(Literals, KernelStatementFamilyTest, ::testing::ValuesIn(literalRows), rowName);

// ---- matrix products and powers, implicit derivatives ---------------------------------------------

const StatementRow matrixAndImplicitRows[] = {
    {"product_in_the_order_written", {"A := matrix([[1,2],[3,4]]):", "B := matrix([[0,1],[1,0]]):"},
     "[evalm(A &* B), evalm(B &* A)];", "[matrix([[2, 1], [4, 3]]), matrix([[3, 4], [1, 2]])]"},
    {"product_of_three_and_a_scalar", {"A := matrix([[1,2],[3,4]]):", "B := matrix([[0,1],[1,0]]):"},
     "[A &* B &* A, 2 &* A];", "[matrix([[5, 8], [13, 20]]), matrix([[2, 4], [6, 8]])]"},
    {"power_and_the_product_of_three", {"A := matrix([[1,2],[3,4]]):"}, "[evalm(A^3), A &* A &* A];",
     "[matrix([[37, 54], [81, 118]]), matrix([[37, 54], [81, 118]])]"},
    {"inverse_power_checked", {"A := matrix([[1,2],[3,4]]):"}, "evalm(A^(-1) &* A);", "matrix([[1, 0], [0, 1]])"},
    {"product_of_mismatched_sizes", {"A := matrix([[1,2],[3,4]]):"}, "A &* matrix([[1,2,3]]);",
     "`Error, (in &*) matrix dimensions do not match`"},
    // Checked by differentiating the relation along the curve: f_x + f_y * y' = 0.
    {"implicit_circle", {}, "normal(implicitdiff(x^2+y^2=1, y, x) + x/y);", "0"},
    {"implicit_folium_checked", {"f := x^3+y^3-3*x*y:", "d := implicitdiff(f, y, x):"},
     "normal(diff(f, x) + diff(f, y)*d);", "0"},
    {"implicit_without_the_variable", {}, "implicitdiff(x = 1, y, x);",
     "`Error, (in implicitdiff) the expression does not depend on y`"},
};
// ---- evaluation levels, has, map over a matrix ---------------------------------------------------

const StatementRow levelRows[] = {
    {"levels_of_a_chain", {"a := b:", "b := c:", "c := 3:"}, "[eval(a, 1), eval(a, 2), eval(a, 3), eval(a, 9), a];",
     "[b, c, 3, 3, 3]"},
    {"levels_in_an_expression", {"a := b:", "b := c:"}, "eval(a + b^2, 1);", "c^2+b"},
    {"level_of_a_local", {"f := proc() local t; t := u; eval(t, 1) end:"}, "f();", "u"},
    {"substitutions_still_taken", {"a := b:"}, "[eval(a^2, b = 3), eval(a + x, {b = 1, x = 2})];", "[9, 3]"},
    {"level_zero_refused", {}, "eval(x, 0);", "`Error, (in eval) the number of levels must be positive`"},
    {"has_and_select_by_it", {}, "[has(x^2 + sin(y), y), has(x + 1, {z, w}), select(has, [x, y, x*y], x)];",
     "[true, false, [x, x*y]]"},
    {"map_over_a_matrix_entrywise", {}, "map(t -> t^2, matrix([[1, 2], [3, 4]]));", "matrix([[1, 4], [9, 16]])"},
};
INSTANTIATE_TEST_SUITE_P(Levels, KernelStatementFamilyTest, ::testing::ValuesIn(levelRows), rowName);

// ---- inequalities in one unknown --------------------------------------------------------------------

const StatementRow inequalityRows[] = {
    {"outside_two_roots", {}, "solve(x^2 - 1 > 0, x);", "{x < -1}, {1 < x}"},
    {"between_two_roots", {}, "solve(x^2 - 3*x - 4 < 0, x);", "{-1 < x, x < 4}"},
    {"closed_ends_at_radicals", {}, "solve(x^3 - 2*x <= 0, x);", "{x <= -2^(1/2)}, {0 <= x, x <= 2^(1/2)}"},
    {"a_single_point", {}, "solve(x^2 <= 0, x);", "{x = 0}"},
    {"every_real", {}, "solve(x^2 + 1 > 0, x);", "x"},
    {"never", {}, "[solve(x^2 + 1 < 0, x)];", "[]"},
    {"pole_stays_open", {}, "solve((x - 1)/(x + 2) >= 0, x);", "{x < -2}, {1 <= x}"},
    {"reciprocal", {}, "solve(1/x < 1, x);", "{x < 0}, {1 < x}"},
    // The end is the real root of x^5 - x - 1, a float: checked by the polynomial's value there.
    {"end_without_radicals", {"s := [solve(x^5 - x - 1 > 0, x)]:", "r := op(1, op(1, s[1])):"},
     "[nops(s), nops(s[1]), evalb(abs(r^5 - r - 1) < 10^(-8))];", "[1, 1, true]"},
    {"names_in_the_coefficients_refused", {}, "solve(a*x < 1, x);",
     "`Error, (in solve) cannot solve this inequality: both sides must be rational in x with numeric coefficients`"},
};
INSTANTIATE_TEST_SUITE_P(Inequality, KernelStatementFamilyTest, ::testing::ValuesIn(inequalityRows), rowName);

// ---- equations that reduce to polynomials: each root substituted back ----------------------------

const StatementRow reducibleRows[] = {
    {"exp_quadratic", {}, "map(r -> simplify(exp(2*r) - 3*exp(r) + 2), [solve(exp(2*x) - 3*exp(x) + 2 = 0, x)]);",
     "[0, 0]"},
    {"exp_roots", {}, "solve(exp(2*x) - 3*exp(x) + 2 = 0, x);", "ln(2), 0"},
    {"ln_quadratic", {}, "map(r -> simplify(ln(r)^2 - 3*ln(r) + 2), [solve(ln(x)^2 - 3*ln(x) + 2 = 0, x)]);",
     "[0, 0]"},
    {"cos_quadratic", {}, "map(r -> simplify(2*cos(r)^2 - cos(r) - 1), [solve(2*cos(x)^2 - cos(x) - 1, x)]);",
     "[0, 0]"},
    {"sine_principal", {}, "solve(sin(x) = 1/2, x);", "1/6*Pi"},
    {"tan_of_a_linear_argument", {}, "map(r -> simplify(tan(2*r+1) - 1), [solve(tan(2*x+1) = 1, x)]);", "[0]"},
    {"exp_never_zero", {}, "solve(exp(-x) = 2, x);", "-ln(2)"},
    {"radical_spurious_root_removed", {}, "solve(sqrt(x+1) = x - 1, x);", "3"},
    {"radical_checked", {}, "map(r -> simplify(r + sqrt(r) - 6), [solve(x + sqrt(x) = 6, x)]);", "[0]"},
    {"radical_without_solutions", {}, "[solve(sqrt(x) = -1, x)];", "[]"},
    {"two_functions_still_refused", {}, "solve(sin(x) + cos(x) = 1, x);",
     "`Error, (in solve) cannot solve for x: not a polynomial equation`"},
};
INSTANTIATE_TEST_SUITE_P(Reducible, KernelStatementFamilyTest, ::testing::ValuesIn(reducibleRows), rowName);

// ---- fsolve without a range: one root of an equation that is not polynomial, checked ----------------

const StatementRow fsolveRows[] = {
    {"cosine_fixed_point", {"r := fsolve(cos(x) = x, x):"}, "evalb(abs(cos(r) - r) < 10^(-8));", "true"},
    {"logarithm_past_its_pole", {"r := fsolve(ln(x) = 2, x):"}, "evalb(abs(r - exp(2.)) < 10^(-7));", "true"},
    {"reciprocal_past_its_pole", {}, "fsolve(1/x = 2, x);", ".5"},
    {"far_root", {"r := fsolve(x*exp(x) = 1000, x):"}, "evalb(abs(r*exp(r) - 1000) < 10^(-5));", "true"},
    // tan's slope there is about 10^4, so a 10-digit root gives tan to about 10^(-5).
    {"root_beside_poles", {"r := fsolve(tan(x) = 100, x):"}, "evalb(abs(tan(r) - 100) < 10^(-3));", "true"},
    {"no_real_root_stays", {}, "fsolve(exp(x) = -1, x);", "fsolve(exp(x) = -1,x)"},
};
INSTANTIATE_TEST_SUITE_P(FsolveNoRange, KernelStatementFamilyTest, ::testing::ValuesIn(fsolveRows), rowName);


// ---- two polynomial equations in two unknowns: every solution substituted back ----------------------

const StatementRow systemRows[] = {
    {"circle_and_line", {"S := [solve({x^2+y^2=5, x-y=1}, {x,y})]:"},
     "[nops(S), map(s -> simplify(subs(s, [x^2+y^2-5, x-y-1])), S)];", "[2, [[0, 0], [0, 0]]]"},
    {"circle_and_parabola", {"S := [solve({x^2+y^2=1, x^2-y=1}, {x,y})]:"},
     "[nops(S), map(s -> simplify(subs(s, [x^2+y^2-1, x^2-y-1])), S)];", "[3, [[0, 0], [0, 0], [0, 0]]]"},
    {"nested_radicals_checked_numerically", {"S := [solve({x^2+y^2=3, x*y=1}, {x,y})]:"},
     "[nops(S), op(map(s -> evalb(abs(evalf(subs(s, x^2+y^2-3))) + abs(evalf(subs(s, x*y-1))) < 10^(-8)), S))];",
     "[4, true, true, true, true]"},
    {"tangent_curves_counted_once", {}, "solve({x^2+y^2=2, x*y=1}, {x,y});", "{x = -1, y = -1}, {x = 1, y = 1}"},
    {"no_common_point", {}, "[solve({x^2+y^2=1, x^2+y^2=4}, {x,y})];", "[]"},
    {"a_common_curve_refused", {}, "solve({x^2-y=0, 2*x^2-2*y=0}, {x,y});",
     "`Error, (in solve) cannot solve this nonlinear system`"},
};
INSTANTIATE_TEST_SUITE_P(PolynomialSystem, KernelStatementFamilyTest, ::testing::ValuesIn(systemRows), rowName);

// ---- three polynomial equations in three unknowns: every solution substituted back ------------------

const StatementRow tripleRows[] = {
    {"symmetric_functions_of_1_2_3",
     {"S := [solve({x+y+z=6, x*y+y*z+z*x=11, x*y*z=6}, {x,y,z})]:"},
     "[nops(S), {op(map(s -> subs(s, [x, y, z]), S))}];",
     "[6, {[1, 2, 3], [1, 3, 2], [2, 1, 3], [2, 3, 1], [3, 1, 2], [3, 2, 1]}]"},
    {"sphere_plane_and_line", {}, "solve({x^2+y^2+z^2=3, x+y+z=3, x-y=0}, {x,y,z});", "{x = 1, y = 1, z = 1}"},
    {"products_of_pairs", {}, "{op(map(s -> subs(s, [x, y, z]), [solve({x*y=1, y*z=1, z*x=1}, {x,y,z})]))};",
     "{[-1, -1, -1], [1, 1, 1]}"},
    {"cubic_roots_checked_numerically",
     {"S := [solve({x^2+y=3, y+z=2, x*z=1}, {x,y,z})]:"},
     "[nops(S), op(map(s -> evalb(abs(evalf(subs(s, x^2+y-3))) + abs(evalf(subs(s, y+z-2))) + "
     "abs(evalf(subs(s, x*z-1))) < 10^(-8)), S))];",
     "[3, true, true, true]"},
    {"two_spheres_apart", {}, "[solve({x^2+y^2+z^2=1, x^2+y^2+z^2=4, x=z}, {x,y,z})];", "[]"},
    {"a_common_surface_refused", {}, "solve({x+y=1, 2*x+2*y=2, z^2=x}, {x,y,z});",
     "`Error, (in solve) cannot solve this nonlinear system`"},
};
INSTANTIATE_TEST_SUITE_P(PolynomialTriple, KernelStatementFamilyTest, ::testing::ValuesIn(tripleRows), rowName);

// ---- fsolve of systems: all real solutions of polynomial ones, Newton's method otherwise ------------

const StatementRow fsolveSystemRows[] = {
    {"circle_and_hyperbola_all_four",
     {"S := [fsolve({x^2+y^2=4, x*y=1}, {x,y})]:"},
     "[nops(S), op(map(s -> evalb(abs(subs(s, x^2+y^2-4)) + abs(subs(s, x*y-1)) < 10^(-8)), S))];",
     "[4, true, true, true, true]"},
    {"three_unknowns", {}, "fsolve({x+y+z=6, x*y+y*z+z*x=11, x*y*z=6}, {x,y,z})[1];", "{x = 1., y = 2., z = 3.}"},
    {"no_real_solution", {}, "[fsolve({x^2+1=0, y=1}, {x,y})];", "[]"},
    {"circle_and_exponential_by_newton",
     {"s := fsolve({x^2+y^2=4, y=exp(x)}, {x,y}):"},
     "[evalb(abs(subs(s, x^2+y^2-4)) + abs(subs(s, y-exp(x))) < 10^(-8)), evalb(subs(s, x) > 0)];",
     "[true, true]"},
    {"from_a_start_point",
     {"s := fsolve({x=cos(y), y=sin(x)}, {x=0, y=0}):"},
     "evalb(abs(subs(s, x-cos(y))) + abs(subs(s, y-sin(x))) < 10^(-8));",
     "true"},
    {"diverging_stays_unevaluated", {}, "type(fsolve({exp(x)+y^2=0, y=1}, {x,y}), function);", "true"},
    {"unknowns_and_equations_differ", {}, "fsolve({x^2+y^2=4, y=exp(x)}, {x=1});",
     "`Error, (in fsolve) as many equations as unknowns are needed`"},
};
INSTANTIATE_TEST_SUITE_P(FsolveSystem, KernelStatementFamilyTest, ::testing::ValuesIn(fsolveSystemRows), rowName);

INSTANTIATE_TEST_SUITE_P(MatrixAndImplicit, KernelStatementFamilyTest, ::testing::ValuesIn(matrixAndImplicitRows),
                         rowName);

// ---- definite integrals through by parts, roots of linear arguments and trigonometric substitution --
// Each expected value is the known closed form; where the kernel writes it another way the row
// takes the difference from it to 30 digits.

const StatementRow definiteIntegralRows[] = {
    {"half_disc_is_2_pi", {}, "int(sqrt(4-x^2), x=-2..2);", "2*Pi"},
    {"quarter_disc_with_a_radius", {}, "int(sqrt(9-x^2), x=0..3);", "9/4*Pi"},
    {"x_root_of_linear", {}, "int(x*sqrt(x+1), x=0..3);", "116/15"},
    {"ln_squared_to_e", {}, "int(ln(x)^2, x=1..exp(1));", "exp(1)-2"},
    {"x2_exp", {}, "int(x^2*exp(x), x=0..1);", "exp(1)-2"},
    {"x_arctan", {}, "int(x*arctan(x), x=0..1);", "1/4*Pi-1/2"},
    {"x_arcsin_up_to_its_branch_point", {}, "int(x*arcsin(x), x=0..1);", "1/8*Pi"},
    {"x2_root_of_4_minus_square", {}, "int(x^2*sqrt(4-x^2), x=0..2);", "Pi"},
    {"root_of_square_plus_4",
     {},
     "evalb(abs(evalf(int(sqrt(x^2+4), x=0..2) - (2*sqrt(2) + 2*ln(1+sqrt(2))), 30)) < 10^(-25));",
     "true"},
    {"root_of_square_minus_4_from_its_zero",
     {},
     "evalb(abs(evalf(int(sqrt(x^2-4), x=2..4) - (4*sqrt(3) - 2*ln(2+sqrt(3))), 30)) < 10^(-25));",
     "true"},
    // A named radius may be of either sign: the answer holds for both.
    {"root_of_a2_minus_square_with_a_named_radius",
     {"F := int(sqrt(a^2-x^2), x):"},
     "[normal(subs(a=3, x=1/2, diff(F, x) - sqrt(a^2-x^2))), normal(subs(a=-3, x=1/2, diff(F, x) - sqrt(a^2-x^2)))];",
     "[0, 0]"},
    {"root_of_square_plus_a2_with_a_named_radius",
     {"F := int(sqrt(x^2+a^2), x):"},
     "[normal(subs(a=2, x=1, diff(F, x) - sqrt(x^2+a^2))), normal(subs(a=-2, x=1, diff(F, x) - sqrt(x^2+a^2)))];",
     "[0, 0]"},
    // Ends that are multiples of a name: the answer holds for either sign of it, checked against
    // the integral with numbers for one positive and one negative value.
    {"half_disc_with_a_named_radius",
     {"F := int(sqrt(a^2-x^2), x=-a..a):"},
     "[F, normal(subs(a=3, F) - int(sqrt(9-x^2), x=-3..3)), normal(subs(a=-2, F) - int(sqrt(4-x^2), x=2..-2))];",
     "[1/2*a*Pi*abs(a), 0, 0]"},
    {"x2_root_with_a_named_radius",
     {"F := int(x^2*sqrt(a^2-x^2), x=-a..a):"},
     "[F, normal(subs(a=2, F) - int(x^2*sqrt(4-x^2), x=-2..2)), normal(subs(a=-3, F) - int(x^2*sqrt(9-x^2), x=3..-3))];",
     "[1/8*a^3*Pi*abs(a), 0, 0]"},
    {"arcsin_derivative_to_a_named_radius",
     {"F := int(1/sqrt(a^2-x^2), x=0..a):"},
     "[F, normal(subs(a=2, F) - int(1/sqrt(4-x^2), x=0..2)), normal(subs(a=-3, F) - int(1/sqrt(9-x^2), x=0..-3))];",
     "[1/2*a*Pi/abs(a), 0, 0]"},
    {"x_root_to_a_named_radius", {}, "int(x*sqrt(a^2-x^2), x=0..a);", "1/3*a^2*abs(a)"},
    {"an_end_of_another_name_stays", {}, "int(sqrt(a^2-x^2), x=0..b);", "int((a^2-x^2)^(1/2),x = 0 .. b)"},
    {"completed_square_over_its_centre", {}, "int(1/sqrt(x^2+2*x+5), x=-1..1);", "arcsinh(1)"},
    {"roots_of_numbers_taken_out", {}, "int(sqrt(x^2+4), x=0..2);", "2*2^(1/2)+2*arcsinh(1)"},
    {"abs_of_a_quadratic_split_at_its_zeros", {}, "int(abs(x^2-1), x=-2..2);", "4"},
    {"abs_of_a_product_with_exp", {}, "int(abs(x*exp(x)-x), x=-1..1);", "2*exp(-1)"},
};
INSTANTIATE_TEST_SUITE_P(DefiniteIntegral, KernelStatementFamilyTest, ::testing::ValuesIn(definiteIntegralRows),
                         rowName);

// ---- the forms of antiderivatives: inverse functions of the completed square, and sinh and cosh ---
// (each also differentiates back in the integrator's own test)

const StatementRow antiderivativeFormRows[] = {
    {"arcsinh_of_the_completed_square", {}, "int(1/sqrt(x^2+2*x+5), x);", "arcsinh(1/2*x+1/2)"},
    {"arcsin_of_the_completed_square", {}, "int(1/sqrt(3+2*x-x^2), x);", "arcsin(1/2*x-1/2)"},
    {"root_written_as_the_quadratic", {}, "int(x/sqrt(x^2+2*x+5), x);", "(x^2+2*x+5)^(1/2)-arcsinh(1/2*x+1/2)"},
    {"sinh_squared_in_sinh", {}, "int(sinh(x)^2, x);", "-1/2*x+1/4*sinh(2*x)"},
    {"cosh_squared_in_sinh", {}, "int(cosh(x)^2, x);", "1/2*x+1/4*sinh(2*x)"},
    {"sinh_cubed_in_cosh", {}, "int(sinh(x)^3, x);", "1/12*cosh(3*x)-3/4*cosh(x)"},
    {"by_parts_in_sinh_and_cosh", {}, "int(x^2*cosh(3*x), x);", "-2/9*x*cosh(3*x)+1/27*(9*x^2+2)*sinh(3*x)"},
    {"exp_in_the_integrand_stays_exp", {}, "int(exp(x)*sinh(x), x);", "-1/2*x+1/4*exp(2*x)"},
    // A name squared in the quadratic: the answer differentiates back and does not change with
    // the name's sign.
    {"arctan_with_a_named_radius",
     {"F := int(1/(x^2+a^2), x):"},
     "[F, normal(diff(F, x) - 1/(x^2+a^2)), evalb(abs(evalf(subs(x=1/3, a=2, F) - subs(x=1/3, a=-2, F))) < 10^(-20))];",
     "[1/a*arctan(1/a*x), 0, true]"},
    {"ln_with_a_named_radius_written_first",
     {"F := int(1/(a^2-x^2), x):"},
     "[normal(diff(F, x) - 1/(a^2-x^2)), evalb(abs(evalf(subs(x=5, a=2, F) - subs(x=5, a=-2, F))) < 10^(-20))];",
     "[0, true]"},
    {"ln_with_a_named_radius",
     {"F := int(1/(4*x^2-9*a^2), x):"},
     "[normal(diff(F, x) - 1/(4*x^2-9*a^2)), evalb(abs(evalf(subs(x=5, a=2, F) - subs(x=5, a=-2, F))) < 10^(-20))];",
     "[0, true]"},
};
INSTANTIATE_TEST_SUITE_P(AntiderivativeForm, KernelStatementFamilyTest, ::testing::ValuesIn(antiderivativeFormRows),
                         rowName);

// ---- indexing a name that holds one set, list or table --------------------------------------------

const StatementRow oneValueIndexRows[] = {
    {"one_interval_of_an_inequality", {"s := solve(x-1 > 0, x):"}, "s[1];", "1 < x"},
    {"two_ends_of_one_interval", {"t := solve(x^2 < 1, x):"}, "[t[1], t[2]];", "[-1 < x, x < 1]"},
    {"one_list_in_a_sequence", {"L := op([[7, 8]]):"}, "L[2];", "8"},
    {"one_root_is_the_root", {"r := solve(x-1 = 0, x):"}, "r[1];", "1"},
    {"two_sets_keep_their_order", {"v := solve({x^2=4}, {x}):"}, "nops([v]);", "2"},
};
INSTANTIATE_TEST_SUITE_P(OneValueIndex, KernelStatementFamilyTest, ::testing::ValuesIn(oneValueIndexRows), rowName);

// ---- ranges: the index name afterwards, running sums and products, map and select -------------
// The index name holds each value in turn and gets back what it held before (a value, none, a
// procedure's local or a name a closure took); running sums and products of integers pass from
// machine words to big integers and mix with rationals, floats and names exactly; a predicate's
// true, false or FAIL decides select and remove, any other answer is an error.

const StatementRow rangeIndexRows[] = {
    {"global_with_a_value_gets_it_back", {"i := 7:", "s := add(i^2, i=1..4):"}, "[s, i];", "[30, 7]"},
    {"global_without_a_value_stays_free", {"s := add(i, i=1..4):"}, "[s, i];", "[10, i]"},
    {"global_holding_a_list_gets_it_back", {"j := [1, 2]:", "s := [seq(j*2, j=1..3)]:"}, "[s, j];",
     "[[2, 4, 6], [1, 2]]"},
    {"local_of_the_running_procedure",
     {"lp := proc() local k, s; k := 5; s := add(k, k=1..3); [s, k] end:"}, "lp();", "[6, 5]"},
    {"local_without_a_value", {"lq := proc() local k; [add(k, k=1..3), k] end:"}, "lq();", "[6, k]"},
    {"name_a_closure_took",
     {"mc := proc(k) proc() [add(k^2, k=1..3), k] end end:", "h := mc(10):"}, "h();", "[14, 10]"},
    {"index_over_a_list_of_values", {"m := 3:", "s := add(m, m=[x, y, 5]):"}, "[s, m];", "[x+y+5, 3]"},
    {"nested_ranges_with_two_names", {"i := a:", "j := b:"}, "[add(add(i*j, j=1..3), i=1..2), i, j];",
     "[18, a, b]"},
    {"empty_range", {"i := 7:"}, "[add(i, i=3..2), mul(i, i=3..2), i];", "[0, 1, 7]"},
};
INSTANTIATE_TEST_SUITE_P(RangeIndex, KernelStatementFamilyTest, ::testing::ValuesIn(rangeIndexRows), rowName);

const StatementRow runningSumRows[] = {
    {"sum_of_words_past_a_machine_word", {}, "add(2^62, i=1..4);", "18446744073709551616"},
    {"sum_back_into_words", {}, "add((-1)^i*2^62, i=1..4);", "0"},
    {"negative_sum_past_a_machine_word", {}, "add(-2^62, i=1..3) - add(-2^62, i=1..2);", "-4611686018427387904"},
    {"product_past_a_machine_word", {}, "mul(i, i=1..25);", "15511210043330985984000000"},
    {"product_of_negative_words", {}, "mul(-3^20, i=1..3);", "-42391158275216203514294433201"},
    {"sum_of_integers_and_rationals", {}, "add(1/i, i=1..6);", "49/20"},
    {"sum_of_words_and_a_float", {}, "add(i, i=[1, 2, 0.5]);", "3.5"},
    {"sum_of_words_and_names", {}, "add(i, i=[1, x, 2]);", "x+3"},
    {"sum_of_big_integers_and_words", {}, "add(i, i=[10^30, 1, -10^30]);", "1"},
};
INSTANTIATE_TEST_SUITE_P(RunningSum, KernelStatementFamilyTest, ::testing::ValuesIn(runningSumRows), rowName);

const StatementRow mapSelectRows[] = {
    {"select_by_a_built_in", {}, "select(isprime, [seq(i, i=1..20)]);", "[2, 3, 5, 7, 11, 13, 17, 19]"},
    {"remove_by_a_built_in", {}, "remove(isprime, [seq(i, i=1..10)]);", "[1, 4, 6, 8, 9, 10]"},
    {"select_by_an_arrow_answering_a_relation", {}, "select(x -> x > 2, [1, 5, 2, 7]);", "[5, 7]"},
    {"select_with_fail_as_false", {"fl := proc(x) if x = 2 then FAIL else true fi end:"}, "select(fl, [1, 2, 3]);",
     "[1, 3]"},
    {"select_with_an_answer_that_is_no_truth", {}, "select(x -> x, [1, 2]);",
     "`Error, (in select) the predicate must answer true or false, got 1`"},
    {"map_of_a_name_without_a_value", {}, "map(g, [1, 2]);", "[g(1), g(2)]"},
    {"select_by_a_name_without_a_value", {}, "select(g, [1, 2]);",
     "`Error, (in select) the predicate must answer true or false, got g(1)`"},
    {"map_of_a_built_in_with_extra_arguments", {}, "map(irem, [7, 8, 9], 4);", "[3, 0, 1]"},
    {"map_over_a_sum", {}, "map(x -> x^2, a + b);", "a^2+b^2"},
    // The calls of map and select reuse their argument lists: calls nested inside the applied
    // procedure, and extra arguments, each see their own.
    {"map_of_a_procedure_with_extra_arguments", {}, "map((x, a, b) -> a*x + b, [1, 2, 3], 10, 1);", "[11, 21, 31]"},
    {"select_with_extra_arguments", {}, "select((x, m) -> irem(x, m) = 0, [seq(i, i=1..10)], 3);", "[3, 6, 9]"},
    {"map_inside_the_mapped_procedure", {}, "map(x -> map(y -> x*y + 1, [1, 2]), [3, 4]);", "[[4, 7], [5, 9]]"},
    {"select_by_a_built_in_inside_a_mapped_procedure", {}, "map(x -> select(isprime, [x, x+1, x+2]), [2, 9]);",
     "[[2, 3], [11]]"},
};
INSTANTIATE_TEST_SUITE_P(MapSelect, KernelStatementFamilyTest, ::testing::ValuesIn(mapSelectRows), rowName);

// A body that errs part way through the range: the error shows, and the index name has its
// value back.
// s := cat(s, ...) failing in cat leaves s as it was, also after steps that appended in place.
TEST_F(KernelTest, AFailedCatOntoItselfLeavesTheString) {
    for (const char* statement : {"s := \"ab\":", "for i to 3 do s := cat(s, \"c\") od:"})
        ASSERT_EQ(run(statement).printed("ERROR"), "<none>") << statement;
    EXPECT_EQ(run("s := cat(s, [1]);").printed("ERROR"),
              "`Error, (in cat) the arguments must be names, strings or numbers, got [1]`");
    EXPECT_EQ(run("s;").printed("RESULT"), "\"abccc\"");
}

// s := cat(s, sprintf(...)) with sprintf failing: the error sprintf gives called alone, and s
// as it was.
TEST_F(KernelTest, AFailedSprintfInCatOntoItselfLeavesTheString) {
    for (const char* statement : {"s := \"ab\":", "for i to 3 do s := cat(s, sprintf(\"%d,\", i)) od:"})
        ASSERT_EQ(run(statement).printed("ERROR"), "<none>") << statement;
    for (const char* args : {"\"%d %d\", 1", "5, 1", "", "\"%d\", x", "\"%q\", 1", "op([\"%d%\", 2])"}) {
        const std::string alone = run(std::string("sprintf(") + args + ");").printed("ERROR");
        EXPECT_NE(alone, "<none>") << args;
        EXPECT_EQ(alone.rfind("`Error, (in sprintf) ", 0), 0u) << alone;
        EXPECT_EQ(run(std::string("s := cat(s, sprintf(") + args + "));").printed("ERROR"), alone) << args;
        EXPECT_EQ(run("s;").printed("RESULT"), "\"ab1,2,3,\"") << args;
    }
}

// s := cat(s, sprintf(format, ...)) in a loop, for each kind of conversion, flags, widths,
// escapes and several arguments: the text appended in place is the one the calls make when
// sprintf's value is kept first and cat is called on a copy (t := cat("", t, u), which no fast
// path takes).
struct FormatLoopRow {
    const char* name;
    const char* arguments;   // sprintf's arguments, the format first, over the loop index i
};

class KernelFormatLoopTest : public KernelTest, public ::testing::WithParamInterface<FormatLoopRow> {};

TEST_P(KernelFormatLoopTest, AppendedInPlaceAsTheCallsMakeIt) {
    const std::string arguments = GetParam().arguments;
    for (const std::string& statement :
         {std::string("s := \"<\":"), std::string("t := \"<\":"),
          "for i to 25 do s := cat(s, sprintf(" + arguments + ")) od:",
          "for i to 25 do u := sprintf(" + arguments + "); t := cat(\"\", t, u) od:"})
        ASSERT_EQ(run(statement).printed("ERROR"), "<none>") << statement;
    const std::string inPlace = run("s;").printed("RESULT"), called = run("t;").printed("RESULT");
    EXPECT_EQ(inPlace, called) << arguments;
    EXPECT_GT(inPlace.size(), std::size_t(27)) << inPlace;   // 25 pieces past "<", not nothing
}

const FormatLoopRow formatLoopRows[] = {
    {"integer", "\"%d,\", i"},
    {"integer_and_percent", "\"%d%%|\", i"},
    {"two_integers_one_a_literal", "\"%d:%d,\", i, -7"},
    {"more_arguments_than_conversions", "\"%d,\", i, 5"},
    {"integer_negative_and_past_a_word", "\"%d;\", (i-13)*2^(5*i)"},
    {"integer_width_flags", "\"[%5d|%-5d|%+05d]\", i, -i, i^3"},
    {"string", "\"%s.\", cat(\"w\", i)"},
    {"string_width", "\"%-6s|%6s\", \"ab\", cat(i)"},
    {"expression", "\"%a \", x^i + i*y"},
    {"fixed_point", "\"%8.3f\", evalf(i/7)"},
    {"exponent_and_general", "\"%e %g %G \", evalf(10^i/3), evalf(i/8), evalf(10^(3*i))"},
    {"percent_and_escapes", "\"%%%d\\n\\t\", i"},
    {"plain_text_only", "\"ab\""},
    {"format_held_by_a_name", "cat(\"%\", \"d-\"), i"},
    {"arguments_from_a_sequence", "op([\"%d:%s/\", i, \"v\"])"},
};
INSTANTIATE_TEST_SUITE_P(Formats, KernelFormatLoopTest, ::testing::ValuesIn(formatLoopRows),
                         [](const auto& info) { return std::string(info.param.name); });

// In a procedure the pieces' integers are its parameters and locals, and the text a local.
TEST_F(KernelTest, FormatLoopOverAProceduresNames) {
    ASSERT_EQ(run("f := proc(n) local s, i; s := \"\"; for i to n do s := cat(s, sprintf(\"%d/%d.\", i, n)) od; s end:")
                  .printed("ERROR"),
              "<none>");
    EXPECT_EQ(run("[f(3), f(1), f(0)];").printed("RESULT"), "[\"1/3.2/3.3/3.\", \"1/1.\", \"\"]");
}

// s := cat(s, ...) where cat or sprintf is not the built-in a call would run: a parameter or a
// local of that name (the global names are protected), and a procedure's parameter named s.
// The name's own value is called.
const StatementRow shadowedRows[] = {
    {"parameter_named_cat", {"f := proc(cat) local s; s := \"a\"; s := cat(s, \"b\"); s end:"},
     "[f((a, b) -> b), f((a, b) -> length(a))];", "[\"b\", 1]"},
    {"local_sprintf_in_a_loop",
     {"f := proc() local sprintf, s, i; sprintf := (a, b) -> \"L\"; s := \"\"; "
      "for i to 3 do s := cat(s, sprintf(\"%d\", i)) od; s end:"},
     "f();", "\"LLL\""},
    {"local_cat_in_a_procedure",
     {"f := proc() local cat, s; cat := (a, b) -> b; s := \"a\"; s := cat(s, \"b\"); s end:"}, "[f(), cat(\"a\", \"b\")];",
     "[\"b\", \"ab\"]"},
    {"parameter_named_as_the_text",
     {"f := proc(s) local t; t := s; t := cat(t, sprintf(\"%d\", 5)); [t, s] end:"}, "f(\"q\");",
     "[\"q5\", \"q\"]"},
};
INSTANTIATE_TEST_SUITE_P(Shadowed, KernelStatementFamilyTest, ::testing::ValuesIn(shadowedRows), rowName);

TEST_F(KernelTest, RangeIndexBackAfterAnError) {
    run("i := 7:");
    for (const char* statement : {"add(1/(i-2), i=1..3);", "mul(1/(i-2), i=[1, 2, 3]);", "[seq(1/(i-2), i=1..3)];"}) {
        EXPECT_EQ(run(statement).printed("ERROR"), "`Error, division by zero`") << statement;
        EXPECT_EQ(run("i;").printed("RESULT"), "7") << statement;
    }
}

// printf writes its text through the CHAR stream, as the worksheet shows character output.
TEST_F(KernelTest, PrintfWritesItsTextAsCharacterOutput) {
    Recorder rec = run("printf(\"%d squared is %d\\n\", 12, 12^2);");
    EXPECT_EQ(rec.first("CHAR"), "EXPSEQ(\"12 squared is 144\n\")");
    EXPECT_EQ(rec.printed("RESULT"), "<none>");
}

}  // namespace

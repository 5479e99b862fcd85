// The interpreter's arithmetic over lists and equations: they combine with numbers and
// expressions element by element and with each other position by position, nested lists
// included; what cannot be combined is an error that says why.  Each operand of a sum or product
// is evaluated exactly once.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kkernel_test_support.h"
#include "platform/kernel/KInterpreter.h"
#include "platform/kernel/KWordFrames.h"

namespace {

using namespace kernel_test;

struct ArithCase {
    const char* name;
    const char* statement;
    const char* printed;   // the RESULT, or the ERROR's text
};

class KernelListArithmeticTest : public KernelTest, public ::testing::WithParamInterface<ArithCase> {};

TEST_P(KernelListArithmeticTest, Answers) {
    const ArithCase& c = GetParam();
    Recorder rec = run(c.statement);
    std::string got = rec.printed("RESULT");
    if (got == "<none>") got = rec.printed("ERROR");
    EXPECT_EQ(got, c.printed) << c.statement;
}

const ArithCase listCases[] = {
    {"scaled_list_plus_list", "[1,2]*3+[1,1];", "[4, 7]"},
    {"list_plus_scaled_list", "[1,1]+3*[1,2];", "[4, 7]"},
    {"list_minus_list", "[5,7]-[1,2];", "[4, 5]"},
    {"list_over_number", "[2,3]/2;", "[1, 3/2]"},
    {"number_over_list", "2/[1,4];", "[2, 1/2]"},
    {"negated_list", "-[1,x];", "[-1, -x]"},
    {"list_power", "[2,x]^2;", "[4, x^2]"},
    {"list_plus_number", "[1,2]+1;", "[2, 3]"},
    {"symbolic_scale_and_sum", "a*[1,2]+b*[3,4];", "[a+3*b, 2*a+4*b]"},
    {"three_lists", "[1,0]+[0,1]+2*[1,1];", "[3, 3]"},
    {"nested_lists", "[[1,2],[3,4]]*2+[[1,1],[1,1]];", "[[3, 5], [7, 9]]"},
    {"equations_add_by_sides", "(a=b)*2+(c=d);", "2*a+c = 2*b+d"},
    {"different_lengths", "[1,2]+[1,2,3];", "`Error, adding lists of different lengths`"},
    {"list_plus_equation", "[1,2]+(a=b);", "`Error, cannot add a list and an equation`"},
    {"list_times_list", "[1,2]*[3,4];", "`Error, cannot multiply two lists`"},
    {"list_times_matrix", "[1,2]*matrix([[1,0],[0,1]]);", "`Error, cannot combine a list and a matrix`"},
};

INSTANTIATE_TEST_SUITE_P(Cases, KernelListArithmeticTest, ::testing::ValuesIn(listCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A procedure with an effect, used as the one operand of a negation, reciprocal or power, runs
// once: n counts its calls.
struct OnceCase {
    const char* name;
    const char* statement;
};

class KernelOperandOnceTest : public KernelTest, public ::testing::WithParamInterface<OnceCase> {};

TEST_P(KernelOperandOnceTest, EvaluatesTheOperandOnce) {
    run("n := 0:");
    run("f := proc() global n; n := n+1; x end:");
    Recorder rec = run(GetParam().statement);
    EXPECT_EQ(rec.printed("ERROR"), "<none>");
    EXPECT_EQ(run("n;").printed("RESULT"), "1") << GetParam().statement;
}

const OnceCase onceCases[] = {
    {"negation", "-f();"}, {"reciprocal", "1/f();"}, {"power", "f()^2;"},
    {"scaled", "3*f();"},  {"sum", "f()+1;"},        {"product", "f()*y;"},
};

INSTANTIATE_TEST_SUITE_P(Cases, KernelOperandOnceTest, ::testing::ValuesIn(onceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Integers that fit in a machine word take shorter ways through remainders, comparisons in
// conditions and sums of a parameter and a written number; at the edges of the word and with
// other kinds of operands the answers stay those of exact arithmetic.
struct WordCase {
    const char* name;
    std::vector<std::string> setup;   // statements run first
    const char* statement;
    const char* printed;     // the RESULT, or the ERROR's text
};

class KernelMachineWordTest : public KernelTest, public ::testing::WithParamInterface<WordCase> {};

TEST_P(KernelMachineWordTest, Answers) {
    const WordCase& c = GetParam();
    for (const std::string& statement : c.setup) ASSERT_EQ(run(statement).printed("ERROR"), "<none>") << statement;
    Recorder rec = run(c.statement);
    std::string got = rec.printed("RESULT");
    if (got == "<none>") got = rec.printed("ERROR");
    EXPECT_EQ(got, c.printed) << c.statement;
}

const WordCase wordCases[] = {
    {"irem_signs", {}, "[irem(7,3), irem(-7,3), irem(7,-3), irem(-7,-3), irem(0,5)];", "[1, -1, 1, -1, 0]"},
    {"irem_past_a_word", {}, "[irem(2^70+5, 7), irem(5, 2^70), irem(-2^70, 3)];", "[0, 5, -1]"},
    {"irem_by_zero", {}, "irem(5, 0);", "`Error, division by zero`"},
    {"irem_of_a_name", {}, "irem(x, 2);", "`Error, (in irem) integer expected, got x`"},
    {"irem_loop", {"p := proc() local s, i; s := 0; for i from 1 to 100 do s := s + irem(i^2, 7) od; s end:"}, "p();",
     "201"},
    {"less_than_in_a_procedure", {"f := proc(n) if n < 2 then 1 else 0 fi end:"},
     "[f(1), f(2), f(-3), f(2^70), f(-2^70), f(5/2), f(3/2)];", "[1, 0, 1, 0, 1, 0, 1]"},
    {"less_or_equal_in_a_procedure", {"g := proc(n) if n <= 2 then 1 else 0 fi end:"},
     "[g(2), g(3), g(2^62), g(5/2)];", "[1, 0, 0, 0]"},
    {"condition_on_a_name", {"f := proc(n) if n < 2 then 1 else 0 fi end:"}, "f(y);",
     "`Error, (in f) cannot evaluate boolean: y < 2`"},
    {"parameter_plus_number_past_a_word", {"h := proc(n) n + 1 end:"}, "[h(2^61-1), h(2^63-1), h(-2^63), h(1/2), h(y)];",
     "[2305843009213693952, 9223372036854775808, -9223372036854775807, 3/2, y+1]"},
    {"recursive_fib", {"fib := proc(n) if n < 2 then n else fib(n-1) + fib(n-2) fi end:"}, "fib(15);", "610"},
    {"procedure_assigning_its_own_name", {"r := proc() r := 5; 7 end:"}, "[r(), r];", "[7, 5]"},
    {"local_procedure_shadowing_a_global", {"q := proc() local q; q := proc() 3 end; q() end:"}, "q();", "3"},
    {"missing_parameter", {"h := proc(n) n + 1 end:"}, "h();", "`Error, (in h) h uses a 1st argument, n, which is missing`"},
    // Argument lists of finished calls are reused: calls nested in another call's arguments,
    // results taken from a remember table and errors in between leave every caller's own
    // arguments as they were.
    {"nested_calls_keep_their_arguments",
     {"g := proc(a, b) if a < 1 then [a, b] else [g(a-1, b+1), irem(a, 3), b, nargs] fi end:"}, "g(3, 0);",
     "[[[[0, 3], 1, 2, 2], 2, 1, 2], 0, 0, 2]"},
    {"remembered_calls_keep_their_arguments",
     {"m := proc(n) option remember; if n < 2 then n else m(n-1) + m(n-2) fi end:"}, "[m(20), m(20), irem(m(10), 7), m(3)];",
     "[6765, 6765, 6, 2]"},
    // Each different list of arguments runs the body once (cnt counts the runs): machine
    // integers by their words, told apart by their number too, and big integers, fractions
    // and names by their text.
    {"remembered_keys_of_every_kind",
     {"cnt := 0:", "rk := proc() option remember; cnt := cnt + 1; nargs end:"},
     "[rk(1), rk(1), rk(1, 0), rk(1, 0), rk(0, 1), rk(), rk(), rk(-1), rk(2^70), rk(2^70), rk(1/2), rk(x), rk(x), "
     "rk(1, x), rk(1, x), cnt];",
     "[1, 1, 2, 2, 2, 0, 0, 1, 1, 1, 1, 1, 1, 2, 2, 9]"},
    {"iquo_and_mod_signs", {}, "[iquo(7,2), iquo(-7,2), iquo(7,-2), (-7) mod 3, 7 mod (-3), 0 mod 4];",
     "[3, -3, -3, 2, 1, 0]"},
    {"iquo_and_mod_at_the_word_edge", {}, "[iquo(-2^63, -1), (-2^63) mod 5, 7 mod (-2^63), iquo(2^63-1, 1)];",
     "[9223372036854775808, 2, 7, 9223372036854775807]"},
    {"iquo_by_zero", {}, "iquo(5, 0);", "`Error, division by zero`"},
    // Procedures that only compare and combine integers: over machine words while the values
    // fit, exact arithmetic past them, the ordinary way for any other argument.
    {"doubling_past_a_word", {"dbl := proc(n) if n = 0 then 1 else 2*dbl(n-1) fi end:"}, "[dbl(62), dbl(63), dbl(70)];",
     "[4611686018427387904, 9223372036854775808, 1180591620717411303424]"},
    {"ackermann", {"ack := proc(m, n) if m = 0 then n+1 elif n = 0 then ack(m-1, 1) else ack(m-1, ack(m, n-1)) fi end:"},
     "[ack(2, 3), ack(3, 3)];", "[9, 61]"},
    {"recursive_gcd_with_irem", {"g := proc(a, b) if b = 0 then a else g(b, irem(a, b)) fi end:"},
     "[g(1071, 462), g(-12, 18), g(2^70, 2^65)];", "[21, 6, 36893488147419103232]"},
    {"fib_of_other_numbers", {"fib := proc(n) if n < 2 then n else fib(n-1) + fib(n-2) fi end:"}, "[fib(1/2), fib(-4), fib(20)];",
     "[1/2, -4, 6765]"},
    {"fib_of_a_name", {"fib := proc(n) if n < 2 then n else fib(n-1) + fib(n-2) fi end:"}, "fib(y);",
     "`Error, (in fib) cannot evaluate boolean: y < 2`"},
    {"no_branch_is_null", {"nb := proc(n) if n < 0 then 1 fi end:"}, "[nb(-1), nb(1)];", "[1]"},
    // A call over words finds its procedure anew in every statement, and a name of another
    // procedure between two calls of one is told apart.
    {"procedure_assigned_anew",
     {"cn := proc(n) if n < 1 then 0 else 1 + cn(n-1) fi end:", "cn(5):", "cn := proc(n) if n < 1 then 0 else 2 + cn(n-1) fi end:"},
     "cn(5);", "10"},
    {"mutual_recursion",
     {"ev := proc(n) if n = 0 then 1 else odd(n-1) fi end:", "odd := proc(n) if n = 0 then 0 else ev(n-1) fi end:"},
     "[ev(10), ev(7), odd(7), odd(1201)];", "[1, 0, 1, 1]"},
    {"mutual_recursion_answers",
     {"ev := proc(n) if n = 0 then 1 else odd(n-1) fi end:", "odd := proc(n) if n = 0 then 0 else ev(n-1) fi end:"},
     "[ev(10), ev(7), odd(7), odd(100)];", "[1, 0, 1, 0]"},
    {"global_read_inside", {"base := 10:", "sc := proc(n) base*n + 1 end:"}, "[sc(4), sc(2^62)];",
     "[41, 46116860184273879041]"},
    {"global_that_is_not_an_integer", {"gz := proc(n) zz + n end:"}, "gz(2);", "zz+2"},
    // Calls nest as deep as the stack allows (far past 500), and a recursion without end stops
    // with the error that names the procedure.
    {"depth_limit", {"deep := proc(n) if n = 0 then 0 else 1 + deep(n-1) fi end:"}, "[deep(400), deep(1200)];",
     "[400, 1200]"},
    {"depth_limit_reached", {"deep := proc(n) if n = 0 then 0 else 1 + deep(n-1) fi end:"}, "deep(2^40);",
     "`Error, (in deep) too many levels of recursion`"},
    // The compiled bodies: a chain of conditions after a statement whose value is dropped,
    // products, powers and coefficients, calls with several arguments, extra arguments.
    {"condition_chain_after_a_statement",
     {"sg := proc(n) n; if n < 0 then -1 elif n = 0 then 0 elif n <> 5 then 1 else 55 fi end:"},
     "[sg(-3), sg(0), sg(4), sg(5), sg(2^70), sg(1/2)];", "[-1, 0, 1, 55, 1, 1]"},
    // Conditions joined by and and or run over words too (each or-part with its own copy of
    // the branch); other numbers take the ordinary way to the same answers.
    {"conditions_with_and_or",
     {"cf := proc(a, b) if a = 0 or b = 0 then 0 elif a < 0 and b < 0 then 1 "
      "elif (a > 5 and b > 5) or a = b then 2 else 3 fi end:"},
     "[cf(0, 1), cf(1, 0), cf(-1, -2), cf(-1, 2), cf(6, 7), cf(3, 3), cf(3, 4), cf(7, 3), cf(1/2, 0), cf(-1/2, -1), "
     "cf(2^70, 2^70)];",
     "[0, 0, 1, 3, 2, 2, 3, 3, 0, 1, 2]"},
    {"products_and_powers", {"pp := proc(a, b) 3*a^2*b^3 - a*b + (a-b)^2 end:"},
     "[pp(2, 3), pp(-5, 7), pp(2^20, 2^20), pp(1/2, 2)];", "[319, 25904, 3802951800684688203390597988352, 29/4]"},
    {"calls_with_several_arguments",
     {"ad := proc(a, b, c) a - 2*b + 3*c end:", "w := proc(n) ad(n, n+1, ad(1, 2, n)) end:"}, "[w(1), w(10), ad(1, 2, 3, 4)];",
     "[-3, 69, 6]"},
    {"negative_exponent", {"ne := proc(n) n^(-1) + 1 end:"}, "[ne(2), ne(-1)];", "[3/2, 0]"},
    // A parameter read and at once added to, compared with a number or returned, and a sum
    // returned, each as one operation: for any parameter, at a branch's first operation and
    // past the word's edges.
    {"second_parameter_tested_added_and_returned",
     {"sp := proc(a, b) if b <= 3 then b elif b = 7 then a elif b <> 9 then b - 5 elif a < 0 then sp(a, b + 1) else a + b fi end:"},
     "[sp(1, 3), sp(1, 7), sp(1, 8), sp(-1, 9), sp(4, 9), sp(1, -2^63), sp(2^63-1, 9), sp(1, 2^63-1), sp(-2^63, 9)];",
     "[3, 1, 3, 5, 13, -9223372036854775808, 9223372036854775816, 9223372036854775802, 5]"},
    {"parameter_plus_number_at_the_word_edge", {"pn := proc(n) if n < 0 then n - 1 else n + 1 fi end:"},
     "[pn(-2^63), pn(2^63-1), pn(-2^63+1), pn(2^63-2)];",
     "[-9223372036854775809, 9223372036854775808, -9223372036854775808, 9223372036854775807]"},
    {"sum_returned_past_a_word", {"sr := proc(a, b) a + b end:"}, "[sr(2^62, 2^62), sr(-2^63, -1), sr(3, -5)];",
     "[9223372036854775808, -9223372036854775809, -2]"},
    // Assignments of integer expressions outside procedures: over machine words, or the ordinary
    // way with its errors and results.
    {"running_sum_at_top_level", {"s := 0:", "for i to 100 do s := s + irem(i^2, 7) od:"}, "s;", "201"},
    {"top_level_sum_past_a_word", {"t := 2^62:", "t := t + t:"}, "t;", "9223372036854775808"},
    {"top_level_sum_of_a_name", {"u := v + 1:"}, "u;", "v+1"},
    {"top_level_recursive_assignment", {}, "w := w + 1:", "`Error, recursive assignment`"},
    {"top_level_digits", {"Digits := 5 + 5:"}, "[Digits, evalf(1/3)];", "[10, .3333333333]"},
    // A loop whose body is one such assignment: the same, iteration by iteration.
    {"loop_sum_past_a_word", {"s := 2^62:", "for i to 3 do s := s + 2^61 od:"}, "[s, i];", "[11529215046068469760, 4]"},
    {"loop_sum_of_the_counter", {"s := 0:", "for i from 5 by 5 to 20 do s := 10*s + i od:"}, "s;", "6170"},
    {"loop_assigns_digits", {"for i to 3 do Digits := 5 + i od:"}, "[Digits, evalf(1/3)];", "[8, .33333333]"},
    {"loop_recursive_assignment", {}, "for i to 2 do w2 := w2 + 1 od:", "`Error, recursive assignment`"},
    // Iterations over words write the counter and the target where they are; an iteration the
    // ordinary way, a target assigned for the first time or the counter as target leave the
    // same values as ever.
    {"loop_words_give_out", {"s := 1:", "for i to 70 do s := 2*s od:"}, "[s, i];", "[1180591620717411303424, 71]"},
    {"loop_target_new_in_the_loop", {"for j to 3 do fresh := j*2 od:"}, "[fresh, j];", "[6, 4]"},
    {"loop_target_is_the_counter", {"for i to 10 do i := i + 1 od:"}, "i;", "11"},
    {"loop_call_assigns_the_target",
     {"s := 0:", "g := proc(n) global s; s := 100; n end:", "for i to 3 do s := s + g(i) od:"}, "s;", "6"},
    {"loop_target_replaced_by_a_procedure", {"w := proc() 1 end:", "for i to 3 do w := i od:"}, "[w, i];", "[3, 4]"},
};

INSTANTIATE_TEST_SUITE_P(Cases, KernelMachineWordTest, ::testing::ValuesIn(wordCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Bodies whose tests and sums take a written number (n < 2, n - 1): over machine words they
// answer as the ordinary way does, which a procedure with option remember always takes, at the
// edges of the word, past them and for arguments that are no integers.
TEST_F(KernelTest, NumbersInTestsAndSumsAnswerAsTheOrdinaryWay) {
    // 1152921504606846975 = 2^60 - 1, the largest integer written in a statement or given as an
    // argument that is held as a machine word: 8*n plus or minus it leaves the word for the
    // largest arguments.
    const std::string body =
        "if n < -3 then 8*n - 1152921504606846975 elif n <= -2 then n - 1 elif n = 0 then 7 "
        "elif n <> 2 then 8*n + 1152921504606846975 else -n + 1 fi end:";
    const char* arguments[] = {"-2^60", "-2^60+1", "-5", "-4", "-3", "-2", "-1", "0", "1", "2", "3",
                               "2^60-1", "2^60", "2^63", "1/2", "y"};
    ASSERT_EQ(run("nw := proc(n) " + body).printed("ERROR"), "<none>");
    std::vector<std::string> overWords;
    for (const char* a : arguments) {
        Recorder rec = run(std::string("[nw(") + a + ")];");
        overWords.push_back(rec.printed("RESULT") + " | " + rec.printed("ERROR"));
    }
    ASSERT_EQ(run("nw := proc(n) option remember; " + body).printed("ERROR"), "<none>");
    for (std::size_t i = 0; i < std::size(arguments); ++i) {
        Recorder rec = run(std::string("[nw(") + arguments[i] + ")];");
        EXPECT_EQ(overWords[i], rec.printed("RESULT") + " | " + rec.printed("ERROR")) << "nw(" << arguments[i] << ")";
    }
    // Some answers as numbers, so that both ways cannot be wrong alike.
    const std::pair<std::size_t, const char*> known[] = {{0, "[-10376293541461622783]"}, {3, "[-1152921504606847007]"},
                                                         {4, "[-4]"}, {5, "[-3]"}, {7, "[7]"}, {9, "[-1]"},
                                                         {11, "[10376293541461622775]"}};
    for (const auto& [i, printed] : known) EXPECT_EQ(overWords[i], std::string(printed) + " | <none>") << arguments[i];
}

// A body nested deeper than the stack of compiled code holds runs the ordinary way, with the
// same answers as one that fits.
TEST_F(KernelTest, ExpressionDeeperThanTheWordStack) {
    ASSERT_EQ(run("g := proc(a, b) a + b end:").printed("ERROR"), "<none>");
    for (int levels : {8, int(KInterpreter::WORD_STACK) + 8}) {
        std::string body = "1";
        for (int i = 0; i < levels; ++i) body = "g(n, " + body + ")";
        ASSERT_EQ(run("h := proc(n) " + body + " end:").printed("ERROR"), "<none>");
        EXPECT_EQ(run("[h(1), h(2^62)];").printed("RESULT"),
                  "[" + std::to_string(levels + 1) + ", " + (levels == 8 ? "36893488147419103233" : "184467440737095516161") + "]")
            << levels;
    }
}

// A procedure over integers that calls one with an effect is run the ordinary way, once: the
// effect happens once, after the calls over machine words before it.
TEST_F(KernelTest, EffectsInsideIntegerProceduresHappenOnce) {
    run("sq := proc(n) n*n end:");
    run("pr := proc(n) print(n); n end:");
    run("c := proc(n) sq(n) + pr(n) + 1 end:");
    Recorder rec = run("c(3);");
    int prints = 0;
    for (const auto& r : rec.replies) prints += r.stream == "PRINT" ? 1 : 0;
    EXPECT_EQ(prints, 1);
    EXPECT_EQ(rec.printed("RESULT"), "13");
}

// A procedure whose name is assigned anew while its arguments are evaluated, or while it runs,
// still runs to its end as it was when called.
TEST_F(KernelTest, ProcedureReplacedDuringItsCallRunsToTheEnd) {
    run("k := proc(a) a + 1 end:");
    run("reset := proc() global k; k := 0; 1 end:");
    EXPECT_EQ(run("k(reset());").printed("RESULT"), "2");
    EXPECT_EQ(run("k;").printed("RESULT"), "0");
    run("selfish := proc(n) global selfish; selfish := proc() 0 end; [n, n+1] end:");
    EXPECT_EQ(run("selfish(4);").printed("RESULT"), "[4, 5]");
    EXPECT_EQ(run("selfish(4);").printed("RESULT"), "0");
}

// A call that ends in an error does not hand its argument list on half used: the next calls
// see their own arguments.
TEST_F(KernelTest, CallsAfterAnErrorSeeTheirOwnArguments) {
    run("e := proc(a, b) [irem(a, b), a, b] end:");
    EXPECT_EQ(run("e(1, 0);").printed("ERROR"), "`Error, division by zero`");
    EXPECT_EQ(run("[e(7, 3), e(8, 5), irem(9, 4)];").printed("RESULT"), "[[1, 7, 3], [3, 8, 5], 1]");
}

// A procedure with option remember answers as the same procedure without it, over machine words
// and the ordinary way (a local makes it take that way), whatever the calls before it kept:
// results past a word kept by ordinary calls and then found by calls over words, keys that look
// alike, keys of several words, a recursion that fills its table, errors (which keep nothing).
struct RememberCase {
    const char* name;
    const char* params;
    const char* body;
    std::vector<const char*> calls;   // each a statement, in order, on one procedure
};

const RememberCase rememberCases[] = {
    {"powers_past_a_word", "n", "if n = 0 then 1 else 3*rm(n-1) fi",
     {"rm(30);", "rm(50);", "rm(45);", "rm(39);", "rm(40);", "rm(100);", "rm(41);", "[rm(39), rm(40), rm(41)];"}},
    {"keys_that_look_alike", "n", "2*n + 1",
     {"rm(2);", "rm(2.0);", "rm(-2);", "rm(2^64);", "rm(2^64);", "rm(1/2);", "rm(y);", "rm(2);", "rm(-2^63);",
      "[rm(2^63-1), rm(2^63-1), rm(2.0), rm(2), rm(-2)];"}},
    {"keys_of_several_words", "a, b", "10*a + b",
     {"rm(1, 2);", "rm(2, 1);", "rm(1, 2);", "rm(1);", "rm(1, 2, 3);", "rm(-1, 2);", "rm(1, y);", "rm(1, 2^70);",
      "[rm(1, 2), rm(2, 1), rm(1, 2, 3), rm(1, 2^70)];"}},
    {"partitions", "n, k", "if k = 0 or n = 0 then 1 elif k > n then rm(n, n) else rm(n, k-1) + rm(n-k, k) fi",
     {"rm(10, 3);", "rm(25, 25);", "rm(3, 2.0);", "rm(5, y);", "[rm(25, 25), rm(24, 25), rm(10, 3)];"}},
    {"error_below", "n", "if n = 0 then 1/n else rm(n-1) + 1 fi", {"rm(3);", "rm(3);", "rm(0);", "rm(-1);"}},
    // Its own calls in frames of words, looked up and kept there: with more arguments than it
    // takes, past a word found deep down, and around calls of other procedures with their own
    // tables (rq, remembered, and rp, not) that run between its frames.  Each calls itself
    // once, so that the unremembered runs stay short.
    {"more_arguments_in_frames", "n, m", "if n = 0 then m else 2*rm(n-1, m+1, n) + m fi",
     {"rm(8, 0);", "rm(9, 1);", "rm(40, 0);", "rm(64, 0);", "[rm(8, 0, 5), rm(7, 1), rm(39, 1), rm(63, 0, 1, 1)];"}},
    {"other_tables_between_frames", "n",
     "if n < 2 then n else rm(n-1) + rq(n-1) + rq(n) + rp(n) fi",
     {"rq := proc(n) option remember; if n < 2 then 1 else rq(n-1) + rq(n-2) fi end:",
      "rp := proc(n) if n < 1 then 0 else 1 + rp(n-1) fi end:", "rm(30);", "rq(40);", "[rm(31), rm(25), rq(20)];",
      "rm(90);", "rq(100);"}},
};

TEST_F(KernelTest, RememberedResultsAnswerAsUnremembered) {
    for (const RememberCase& c : rememberCases) {
        std::vector<std::string> first;   // the answers without option remember, over words
        for (const char* options : {"", "local unused; ", "option remember; ", "local unused; option remember; "}) {
            ASSERT_EQ(run(std::string("rm := proc(") + c.params + ") " + options + c.body + " end:").printed("ERROR"), "<none>")
                << c.name;
            for (std::size_t i = 0; i < c.calls.size(); ++i) {
                Recorder rec = run(c.calls[i]);
                const std::string answer = rec.printed("RESULT") + " | " + rec.printed("ERROR");
                if (first.size() < c.calls.size()) first.push_back(answer);
                else EXPECT_EQ(answer, first[i]) << c.name << ", " << options << c.calls[i];
            }
        }
    }
}

// A procedure over integers that calls itself (fib calls fib) runs those calls in frames of words
// rather than in native calls (KWordFrames): it answers as the ordinary way does (a local makes
// the procedure take that way) for results past a word found at any depth, calls of other
// procedures, remembered ones, built-ins and made procedures from inside those frames, and
// calls with too few or too many arguments.  The recursions stay well inside the depth the
// ordinary way reaches, which is lower (with AddressSanitizer far lower).
struct FramesCase {
    const char* name;
    std::vector<const char*> setup;   // statements run first (other procedures)
    const char* params;
    const char* body;                 // of rf, which calls itself
    const char* calls;                // one statement
};

const FramesCase framesCases[] = {
    {"fib", {}, "n", "if n < 2 then n else rf(n-1) + rf(n-2) fi",
     "[rf(0), rf(1), rf(2), rf(15), rf(-3), rf(1/2), rf(2^62), rf(2^63), rf(-2^63)];"},
    {"fib_of_a_name", {}, "n", "if n < 2 then n else rf(n-1) + rf(n-2) fi", "rf(y);"},
    {"sum_leaves_the_word_deep_inside", {}, "n", "if n < 1 then 2^61 else rf(n-1) + 2^60 fi",
     "[rf(1), rf(2), rf(3), rf(10), rf(300)];"},
    {"product_leaves_the_word_deep_inside", {}, "n", "if n < 1 then 1 else 3*rf(n-1) fi", "[rf(39), rf(40), rf(41), rf(100)];"},
    {"three_calls_a_level", {}, "n", "if n < 2 then n else rf(n-1) + rf(n-2) + rf(n-2) fi", "[rf(12), rf(17)];"},
    {"two_parameters", {}, "a, b", "if a < 1 then b else rf(a-1, b+a) fi", "[rf(10, 0), rf(500, 0), rf(2^61, 2^62)];"},
    {"chain_of_conditions", {}, "n",
     "if n < 1 then 0 elif n = 2 then rf(n-1) + 10 elif n <> 5 then rf(n-1) + 1 else rf(n-2) + 100 fi",
     "[rf(1), rf(2), rf(3), rf(5), rf(10)];"},
    {"calls_another_recursion", {"hh := proc(k) if k < 1 then 0 else k + hh(k-2) fi end:"}, "n",
     "if n < 1 then 0 else rf(n-1) + hh(n) fi", "[rf(30), rf(200)];"},
    {"calls_a_remembered_procedure", {"hm := proc(k) option remember; if k < 1 then 0 else k + hm(k-2) fi end:"}, "n",
     "if n < 1 then 0 else rf(n-1) + hm(n) fi", "[rf(30), rf(200), rf(200)];"},
    {"calls_a_builtin", {}, "n", "if n < 1 then 0 else rf(n-1) + irem(n^2, 7) fi", "[rf(100), rf(500)];"},
    {"calls_a_made_procedure", {"mk := proc(a) proc(t) a*t + 1 end end:"}, "n", "if n < 1 then 0 else rf(n-1) + mk(n)(2) fi",
     "[rf(100), rf(500)];"},
    {"reads_a_global", {"gz := 10:"}, "n", "if n < 1 then gz else rf(n-1) + 1 fi", "[rf(5), rf(50)];"},
    {"too_few_arguments", {}, "n, k", "if n < 1 then k else rf(n-1) + 1 fi", "rf(3, 7);"},
    {"more_arguments", {}, "n", "if n < 1 then 0 else rf(n-1, 5) + 1 fi", "[rf(3), rf(3, 4, 5)];"},
    {"no_parameters_without_end", {"gc := 3:"}, "", "if gc < 1 then 0 else rf() fi", "rf();"},
};

TEST_F(KernelTest, CallsInFramesAnswerAsTheOrdinaryWay) {
    for (const FramesCase& c : framesCases) {
        for (const char* statement : c.setup) ASSERT_EQ(run(statement).printed("ERROR"), "<none>") << c.name << ": " << statement;
        std::string overWords;
        for (const char* options : {"", "local unused; "}) {
            ASSERT_EQ(run(std::string("rf := proc(") + c.params + ") " + options + c.body + " end:").printed("ERROR"), "<none>")
                << c.name;
            const Recorder rec = run(c.calls);
            const std::string answer = rec.printed("RESULT") + " | " + rec.printed("ERROR");
            if (*options == '\0') overWords = answer;
            else EXPECT_EQ(overWords, answer) << c.name << ": " << c.calls;
        }
    }
}

// A recursion deeper than one block of frames holds goes on in the next block (each level of
// dp keeps its four arguments and a partial sum besides the caller's place), and gives the sum
// it adds up at every level.
TEST_F(KernelTest, CallsInFramesPastABlock) {
    ASSERT_EQ(run("dp := proc(n, a, b, c) if n < 1 then 0 else a + b + c + dp(n-1, a, b, c) fi end:").printed("ERROR"), "<none>");
    const long perLevel = long(KWordFrames::RECORD_WORDS) + 5;
    const long blockLevels = long(KWordFrames::BLOCK_WORDS) / perLevel;
    for (long n : {blockLevels - 1, blockLevels, blockLevels + 1, 2 * blockLevels + 7}) {
        const std::string call = "dp(" + std::to_string(n) + ", 1, 20, 300);";
        EXPECT_EQ(run(call).printed("RESULT"), std::to_string(n * 321)) << call;
    }
}

// Calls in frames count against the stack as the native calls they replace, also for the
// recursions that native calls made from those frames start: a recursion past a block of frames,
// and fa, which recurses n levels in frames and then calls dm, which recurses m levels.  Where
// one recursion alone ends in "too many levels" past `limit` levels, n + m well below it answers
// and n + m well past it is the error.
TEST_F(KernelTest, NativeCallsFromFramesKeepTheDepthLimit) {
    ASSERT_EQ(run("deep := proc(n) if n = 0 then 0 else 1 + deep(n-1) fi end:").printed("ERROR"), "<none>");
    ASSERT_EQ(run("dm := proc(m) if m < 1 then 0 else dm(m-1) + 1 fi end:").printed("ERROR"), "<none>");
    ASSERT_EQ(run("fa := proc(n, m) if n < 1 then dm(m) else fa(n-1, m) fi end:").printed("ERROR"), "<none>");
    auto answers = [&](const std::string& call) { return run(call).printed("ERROR") == "<none>"; };
    long limit = 1, past = 1 << 20;   // deep(limit) answers, deep(past) does not
    ASSERT_TRUE(answers("deep(1);"));
    ASSERT_FALSE(answers("deep(" + std::to_string(past) + ");"));
    while (past - limit > 1) {
        const long middle = (limit + past) / 2;
        (answers("deep(" + std::to_string(middle) + ");") ? limit : past) = middle;
    }
    // The stack ends it, long before the cap of calls, also past the first block of frames
    // (where the recursion goes on in a native call of its own).
    EXPECT_LT(limit, KInterpreter::MAX_CALL_DEPTH / 2);
    const std::string third = std::to_string(limit / 3), twoThirds = std::to_string(2 * limit / 3);
    EXPECT_EQ(run("fa(" + third + ", " + third + ");").printed("RESULT"), third);
    EXPECT_EQ(run("fa(" + twoThirds + ", " + twoThirds + ");").printed("ERROR"), "`Error, (in dm) too many levels of recursion`");
}

}  // namespace

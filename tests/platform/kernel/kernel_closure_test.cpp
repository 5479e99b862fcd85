// Procedures made inside procedures see the enclosing call's parameters and locals as they were
// when they were made: each made procedure keeps its own copy, apart from every other one and
// from the call that made it, which may have returned long before.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kkernel_test_support.h"

namespace {

using namespace kernel_test;

struct ClosureCase {
    const char* name;
    std::vector<std::string> setup;   // statements run first
    const char* statement;
    const char* printed;              // the RESULT, or the ERROR's text
};

class KernelClosureTest : public KernelTest, public ::testing::WithParamInterface<ClosureCase> {};

TEST_P(KernelClosureTest, Answers) {
    const ClosureCase& c = GetParam();
    for (const std::string& statement : c.setup) ASSERT_EQ(run(statement).printed("ERROR"), "<none>") << statement;
    Recorder rec = run(c.statement);
    std::string got = rec.printed("RESULT");
    if (got == "<none>") got = rec.printed("ERROR");
    EXPECT_EQ(got, c.printed) << c.statement;
}

const ClosureCase closureCases[] = {
    {"parameter_of_the_maker", {"mk := proc(a) proc(t) a*t end end:"}, "mk(3)(2);", "6"},
    {"arrows_composed", {"compose := (f, g) -> (x -> f(g(x))):"}, "compose(sin, cos)(0);", "sin(1)"},
    {"procedure_given_as_argument", {"tw := proc(f) x -> f(f(x)) end:"}, "tw(z -> z^2)(3);", "81"},
    {"three_levels", {"add3 := proc(a) proc(b) proc(c) a+b+c end end end:"}, "add3(1)(2)(3);", "6"},
    {"local_kept_after_return", {"sq := proc(t) local u; u := t^2; proc(s) u + s end end:", "g := sq(x):"},
     "g(1);", "x^2+1"},
    {"loop_variable_at_each_step",
     {"mkl := proc() local i, L; L := []; for i to 3 do L := [op(L), proc() i end] od; L end:", "L := mkl():"},
     "[L[1](), L[2](), L[3]()];", "[1, 2, 3]"},
    {"own_parameter_hides_the_outer_one", {"sh := proc(a) proc(a) a end end:"}, "sh(5)(7);", "7"},
    {"declared_global_is_read_as_global", {"a := 100:", "gl := proc(a) proc() global a; a end end:"}, "gl(1)();", "100"},
    // A global of the same name holding an integer does not hide the taken name, in arithmetic,
    // comparisons and powers alike.
    {"taken_name_over_an_integer_global", {"a := 100:", "mk := proc(a) proc(t) [a*t + 1, a^2, evalb(a < t)] end end:"},
     "mk(3)(5);", "[16, 9, true]"},
    {"taken_name_over_an_integer_global_in_a_condition",
     {"a := 100:", "mk := proc(a) proc(t) if a < t then 1 else 2 fi end end:"}, "[mk(3)(5), mk(7)(5)];", "[1, 2]"},
    {"outer_name_not_taken_stays_global", {"b := 4:", "ng := proc(a) proc() b end end:"}, "ng(1)();", "4"},
    {"global_changed_later_is_seen", {"ng := proc(a) proc() a + c end end:", "h := ng(1):", "c := 10:"}, "h();", "11"},
    {"arrow_in_a_local", {"sc := proc(k) local f; f := x -> k*x; [f(1), f(2), f(3)] end:"}, "sc(5);", "[5, 10, 15]"},
    // A procedure over integers made inside another still takes the enclosing call's number.
    {"integer_procedure_made_inside",
     {"mf := proc(k) proc(n) if n < 2 then k else n*k fi end end:", "t7 := mf(7):"}, "[t7(1), t7(5)];", "[7, 35]"},
    {"nargs_and_args_are_the_inner_calls", {"na := proc(a, b) proc() [nargs, args] end end:"}, "na(1, 2)(9);",
     "[1, 9]"},
    {"closure_used_in_seq", {"mk := proc(a) proc(t) a + t end end:", "h := mk(10):"}, "[seq(h(i), i=1..3)];",
     "[11, 12, 13]"},
    // A procedure assigned to a name of the enclosing call calls itself by that name.
    {"recursion_through_a_local",
     {"fact := proc(n) local r; r := proc(k) if k <= 1 then 1 else k*r(k-1) fi end; r(n) end:"}, "fact(5);", "120"},
    {"recursion_after_the_maker_returned",
     {"mkf := proc() local r; r := proc(k) if k <= 1 then 1 else k*r(k-1) fi end; r end:", "h := mkf():"},
     "[h(6), h(1)];", "[720, 1]"},
    {"recursion_through_a_local_that_had_a_value",
     {"tri := proc(n) local r; r := 0; r := proc(k) if k <= 1 then 1 else k+r(k-1) fi end; r(n) end:"}, "tri(4);",
     "10"},
    {"recursion_inside_a_closure",
     {"pw := proc(a) proc(m) local q; q := proc(k) if k = 0 then 1 else a*q(k-1) fi end; q(m) end end:"},
     "pw(2)(10);", "1024"},
    {"recursion_through_a_parameter_of_the_maker",
     {"fibm := proc(n) local f; f := proc(k) if k < 2 then k else f(k-1) + f(k-2) fi end; f(n) end:"}, "fibm(15);",
     "610"},
    // More taken names than a closure holds in itself, and a name dropped from among them when
    // the procedure is bound to it (the local had a value when the procedure was made).
    {"four_names_taken", {"m4 := proc(a, b, c, d) proc(t) [a, b, c, d, t] end end:"}, "m4(1, 2, 3, 4)(5);",
     "[1, 2, 3, 4, 5]"},
    {"recursion_through_a_local_among_three_taken_names",
     {"r3 := proc(a, b) local q; q := 0; q := proc(k) if k = 0 then a+b else q(k-1) fi end; q(3) end:"}, "r3(2, 5);",
     "7"},
    {"recursion_through_a_local_among_four_taken_names",
     {"r4 := proc(a, b, c) local q; q := 0; q := proc(k) if k = 0 then a+b+c else q(k-1) fi end; q(3) end:"},
     "r4(1, 2, 4);", "7"},
    {"closures_made_in_a_loop_keep_their_own_values",
     {"mk := proc(a, b, c) proc(t) a*t + b - c end end:"}, "add(mk(i, 2*i, 3)(2), i=1..100);", "19900"},
    {"inner_name_is_not_a_global", {"fact := proc(n) local r; r := proc(k) k end; r(n) end:", "fact(3):"}, "r(3);",
     "r(3)"},
    // A closure over integers runs over machine words: its taken names come before globals of
    // the same names, as values and as procedures, and anything else leaves it to the ordinary
    // way (a taken name that is no integer, an overflow).
    {"word_closure_reads_its_taken_name_over_a_global", {"a := 100:", "mk := proc(a) proc(t) a*t + 1 end end:"},
     "[mk(3)(5), mk(-4)(5)];", "[16, -19]"},
    {"word_closure_with_a_taken_name_that_is_no_integer", {"mk := proc(a) proc(t) a*t + 1 end end:"},
     "[mk(x)(2), mk(1/2)(4)];", "[2*x+1, 3]"},
    {"word_closure_that_overflows", {"mk := proc(a) proc(t) a*t + 1 end end:"}, "mk(2^62)(4);",
     "18446744073709551617"},
    {"word_closure_calls_a_taken_procedure_not_the_global",
     {"f := proc(n) n + 1000 end:", "ap := proc(f) proc(t) f(t) + 1 end end:"}, "ap(proc(n) 2*n end)(5);", "11"},
    {"word_closure_recursion_through_a_local_over_a_global",
     {"r := proc(k) -1 end:", "fr := proc(n) local r; r := proc(k) if k <= 1 then 1 else k*r(k-1) fi end; r(n) end:"},
     "fr(5);", "120"},
    // A procedure made and called at once, mk(a)(t), over words: the maker's call as any other
    // (its arguments, the names it takes, a maker assigned anew by its own argument) and its
    // closure's taken names among the maker's.
    {"maker_called_without_its_argument", {"mk := proc(a) proc(t) a*t + 1 end end:"}, "mk()(2);", "2*a+1"},
    {"maker_called_without_its_argument_reads_the_global", {"a := 5:", "mk := proc(a) proc(t) a*t + 1 end end:"},
     "mk()(2);", "11"},
    {"maker_taking_its_second_parameter", {"m2 := proc(a, b) proc(t) b*t - a end end:"}, "m2(5, 3, 9)(2);", "1"},
    {"maker_assigned_anew_by_its_own_argument",
     {"mk := proc(a) proc(t) a*t + 1 end end:", "g := proc() global mk; mk := 0; 3 end:"}, "[mk(g())(2), mk];",
     "[7, 0]"},
    // The maker's integer arguments are taken as words: a taken number called in the body is
    // still no procedure (a global procedure of its name is not called), and arguments that
    // are not taken may be anything.
    {"maker_argument_called_in_the_body_over_a_global",
     {"g := proc(n) 100*n end:", "mk := proc(g) proc(t) g(t) + 1 end end:"}, "mk(5)(2);",
     "`Error, invalid function call: 5 is not a procedure`"},
    {"maker_arguments_not_taken_are_any_values", {"m2 := proc(a, b) proc(t) b*t end end:"},
     "[m2(x, 3)(2), m2(2^70, 3)(2), m2(1, 2^70)(2)];", "[6, 6, 2361183241434822606848]"},
    {"maker_made_inside_a_procedure", {"outer := proc(b) proc(a) proc(t) a*t + b end end end:", "mk2 := outer(10):"},
     "add(mk2(i)(2), i=1..3);", "42"},
    {"remembering_maker", {"mr := proc(a) option remember; proc(t) a*t + 1 end end:"}, "[mr(3)(2), mr(3)(4)];",
     "[7, 13]"},
    // mk(a)(t) inside an expression or a procedure over words is a call of that way too: the
    // maker looked up at the call, a name of the caller's hiding it, and anything else (an
    // overflow, a maker that makes nothing) left to the ordinary way.
    {"made_call_in_a_loop_over_words", {"mk := proc(a) proc(t) a*t + 1 end end:", "s := 0:",
                                        "for i to 10 do s := s + mk(i)(2) od:"}, "s;", "120"},
    {"made_call_in_a_procedure_over_words",
     {"mk := proc(a) proc(t) a*t + 1 end end:", "h := proc(n) if n < 1 then 0 else mk(n)(2) + h(n-1) fi end:"},
     "[h(10), h(0)];", "[120, 0]"},
    {"made_call_of_a_maker_redefined", {"mk := proc(a) proc(t) a*t + 1 end end:", "mk(1)(1):",
                                        "mk := proc(a) proc(t) a - t end end:"}, "add(mk(i)(2), i=1..4);", "2"},
    {"made_call_through_a_taken_maker_over_a_global",
     {"mk := proc(a) proc(t) a*t + 1 end end:", "mm := proc(mk) proc(t) mk(t)(2) end end:"},
     "mm(proc(a) proc(t) a - t end end)(5);", "3"},
    {"made_call_that_overflows", {"mk := proc(a) proc(t) a*t + 1 end end:"}, "add(mk(2^40)(2^40), i=1..2);",
     "2417851639229258349412354"},
    {"made_call_given_no_integer", {"mk := proc(a) proc(t) a*t + 1 end end:"}, "add(mk(x)(i), i=1..3);", "6*x+3"},
    // A procedure without a name of its own, called through a local, goes by the local's name in
    // procname and in its errors, with option remember too.
    {"procname_of_a_procedure_called_by_a_local", {"pn := proc() local f; f := proc() procname end; f() end:"},
     "pn();", "f"},
    {"error_of_a_procedure_called_by_a_local", {"pe := proc() local g; g := proc(x) ERROR(\"no\", x) end; g(0) end:"}, "pe();",
     "`Error, (in g) no, 0`"},
    {"remembering_procedure_called_by_a_local",
     {"pr := proc() local m; m := proc(n) option remember; [procname, n] end; [m(1), m(1), m(2)] end:"}, "pr();",
     "[[m, 1], [m, 1], [m, 2]]"},
};

INSTANTIATE_TEST_SUITE_P(Cases, KernelClosureTest, ::testing::ValuesIn(closureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two calls make two procedures with two environments: counting in one leaves the other and
// the values each was made with alone.
TEST_F(KernelClosureTest, TwoCallsKeepTwoEnvironments) {
    run("counter := proc(v) local c; c := v; proc() c := c + 1; c end end:");
    run("c1 := counter(10):");
    run("c2 := counter(100):");
    EXPECT_EQ(run("c1();").printed("RESULT"), "11");
    EXPECT_EQ(run("c1();").printed("RESULT"), "12");
    EXPECT_EQ(run("c2();").printed("RESULT"), "101");
    EXPECT_EQ(run("c1();").printed("RESULT"), "13");
    // A copy of a procedure value is the same procedure: it counts on with the original.
    run("c3 := eval(c2):");
    EXPECT_EQ(run("c3();").printed("RESULT"), "102");
    EXPECT_EQ(run("c2();").printed("RESULT"), "103");
    // The global c was never touched.
    EXPECT_EQ(run("c;").printed("RESULT"), "c");
}

// A procedure value named later (assigned from a list) is a copy that shares the closure of the
// unnamed one it was made from, and keeps it when the unnamed one is dropped.
TEST_F(KernelClosureTest, NamedCopySharesTheClosure) {
    run("counter := proc(v) local c; c := v; proc() c := c + 1; c end end:");
    run("L := [counter(0)]:");
    run("c5 := L[1]:");
    EXPECT_EQ(run("[c5(), L[1](), c5()];").printed("RESULT"), "[1, 2, 3]");
    run("L := 0:");
    EXPECT_EQ(run("c5();").printed("RESULT"), "4");
}

// The same with more taken names than a closure holds in itself: each counter counts in its own
// environment, and a procedure value kept in a list is the same procedure as its name's.
TEST_F(KernelClosureTest, EnvironmentsWithManyNamesStayApart) {
    run("counter := proc(v, s, t) local c; c := v; proc() c := c + s + t; c end end:");
    run("c1 := counter(10, 1, 0):");
    run("c2 := counter(100, 2, 3):");
    run("L := [c1, c2]:");
    EXPECT_EQ(run("[c1(), c2(), c1()];").printed("RESULT"), "[11, 105, 12]");
    EXPECT_EQ(run("[L[1](), L[2]()];").printed("RESULT"), "[13, 110]");
    EXPECT_EQ(run("evalb(L[1] = c1), evalb(L[1] = c2);").printed("RESULT"), "true, false");
}

// seq binding a name the procedure took from its maker gives it back afterwards.
TEST_F(KernelClosureTest, SeqOverATakenNameRestoresIt) {
    run("mk := proc(k) proc() [seq(k, k=1..2), k] end end:");
    EXPECT_EQ(run("mk(7)();").printed("RESULT"), "[1, 2, 7]");
    EXPECT_EQ(run("k;").printed("RESULT"), "k");
}

// add, mul, sum and product over a range of integers at the top level, whose summands over
// machine integers run over words there, answer as the same statement run inside a procedure
// (which evaluates each summand the ordinary way): sums and products past a word, empty and
// negative ranges, an index that held a value, summands that are no machine integers for some
// or all values of the index, summands with an effect, errors.
struct RangeCase {
    const char* name;
    std::vector<std::string> setup;   // statements run first
    const char* expression;
};

const RangeCase rangeCases[] = {
    {"closures", {"mk := proc(a) proc(t) a*t + 1 end end:"}, "add(mk(i)(2), i=1..50)"},
    {"terms_past_a_word", {"mk := proc(a) proc(t) a*t + 1 end end:"}, "add(mk(i)(2^61), i=1..6)"},
    {"sum_past_a_word", {"mk := proc(a) proc(t) a*t + 1 end end:"}, "[add(mk(i)(2^60), i=1..9), add(mk(i)(1), i=2^62..2^62+3)]"},
    {"product_past_a_word", {"mk := proc(a) proc(t) a*t + 1 end end:"}, "[mul(mk(i)(3), i=1..30), mul(mk(i)(-1), i=2..9)]"},
    {"empty_and_negative_ranges", {"mk := proc(a) proc(t) a*t + 1 end end:"},
     "[add(mk(i)(2), i=5..1), mul(mk(i)(2), i=5..1), add(mk(i)(2), i=-3..3), mul(i, i=-3..-1)]"},
    {"index_that_held_a_value", {"i := 7:"}, "[add(i^2, i=1..10), mul(i + 1, i=1..5), i]"},
    {"sum_and_product", {"mk := proc(a) proc(t) a*t + 1 end end:"}, "[sum(mk(k)(2), k=1..100), product(mk(k)(1), k=1..5)]"},
    {"global_past_a_word", {"g := 2^70:", "h := 3:"}, "[add(g + i, i=1..3), add(h*i, i=1..4), mul(h + i, i=1..3)]"},
    {"summand_with_an_effect", {"cnt := 0:", "pe := proc(n) global cnt; cnt := cnt + 1; n end:"}, "[add(pe(i), i=1..5), cnt]"},
    {"symbolic_summands", {}, "[add(x^i, i=1..3), mul(x + i, i=1..2)]"},
    {"fractions", {"mq := proc(a) proc(t) a/t end end:"}, "add(mq(i)(2), i=1..4)"},
    {"maker_assigned_anew", {"mk := proc(a) proc(t) a*t + 1 end end:", "add(mk(i)(2), i=1..3):", "mk := proc(a) proc(t) a - t end end:"},
     "add(mk(i)(2), i=1..10)"},
    {"error_in_a_summand", {"md := proc(a) proc(t) irem(a, t) end end:"}, "add(md(i)(0), i=1..3)"},
};

// The RESULT, or the ERROR's text without the name of the procedure it came through.
std::string rangeAnswer(const Recorder& rec) {
    std::string got = rec.printed("RESULT");
    if (got != "<none>") return got;
    got = rec.printed("ERROR");
    const std::string inWrapped = "(in wrapped) ";
    if (std::size_t at = got.find(inWrapped); at != std::string::npos) got.erase(at, inWrapped.size());
    return got;
}

TEST_F(KernelClosureTest, RangesAtTheTopAnswerAsInsideAProcedure) {
    for (const RangeCase& c : rangeCases) {
        for (const std::string& statement : c.setup) ASSERT_EQ(run(statement).printed("ERROR"), "<none>") << c.name;
        const std::string top = rangeAnswer(run(std::string(c.expression) + ";"));
        for (const std::string& statement : c.setup) ASSERT_EQ(run(statement).printed("ERROR"), "<none>") << c.name;
        ASSERT_EQ(run(std::string("wrapped := proc() ") + c.expression + " end:").printed("ERROR"), "<none>") << c.name;
        EXPECT_EQ(top, rangeAnswer(run("wrapped();"))) << c.name << ": " << c.expression;
    }
}

}  // namespace

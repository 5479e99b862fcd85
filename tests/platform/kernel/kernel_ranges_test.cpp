// add, mul, sum, product and seq over a range, and map and select over a list: the index name
// holds each value in turn and gets back what it held before (a value, none, a procedure's
// local or a name a closure took); running sums and products of integers pass from machine
// words to big integers and mix with rationals, floats and names exactly; a predicate's answer
// decides select and remove by its truth, and any other answer is an error.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kkernel_test_support.h"

namespace {

using namespace kernel_test;

struct RangeCase {
    const char* name;
    std::vector<std::string> setup;   // statements run first
    const char* statement;
    const char* printed;              // the RESULT, or the ERROR's text
};

class KernelRangesTest : public KernelTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(KernelRangesTest, Answers) {
    const RangeCase& c = GetParam();
    for (const std::string& statement : c.setup) ASSERT_EQ(run(statement).printed("ERROR"), "<none>") << statement;
    Recorder rec = run(c.statement);
    std::string got = rec.printed("RESULT");
    if (got == "<none>") got = rec.printed("ERROR");
    EXPECT_EQ(got, c.printed) << c.statement;
}

const RangeCase rangeCases[] = {
    // The index name afterwards.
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
    // Running sums and products.
    {"sum_of_words_past_a_machine_word", {}, "add(2^62, i=1..4);", "18446744073709551616"},
    {"sum_back_into_words", {}, "add((-1)^i*2^62, i=1..4);", "0"},
    {"negative_sum_past_a_machine_word", {}, "add(-2^62, i=1..3) - add(-2^62, i=1..2);", "-4611686018427387904"},
    {"product_past_a_machine_word", {}, "mul(i, i=1..25);", "15511210043330985984000000"},
    {"product_of_negative_words", {}, "mul(-3^20, i=1..3);", "-42391158275216203514294433201"},
    {"sum_of_integers_and_rationals", {}, "add(1/i, i=1..6);", "49/20"},
    {"sum_of_words_and_a_float", {}, "add(i, i=[1, 2, 0.5]);", "3.5"},
    {"sum_of_words_and_names", {}, "add(i, i=[1, x, 2]);", "x+3"},
    {"sum_of_big_integers_and_words", {}, "add(i, i=[10^30, 1, -10^30]);", "1"},
    // map and select.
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
};

INSTANTIATE_TEST_SUITE_P(Cases, KernelRangesTest, ::testing::ValuesIn(rangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A body that errs part way through the range: the error shows, and the index name has its
// value back.
TEST_F(KernelRangesTest, NameBackAfterAnError) {
    run("i := 7:");
    for (const char* statement : {"add(1/(i-2), i=1..3);", "mul(1/(i-2), i=[1, 2, 3]);", "[seq(1/(i-2), i=1..3)];"}) {
        EXPECT_EQ(run(statement).printed("ERROR"), "`Error, division by zero`") << statement;
        EXPECT_EQ(run("i;").printed("RESULT"), "7") << statement;
    }
}

}  // namespace

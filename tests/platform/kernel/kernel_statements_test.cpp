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
    {"rational_term_term_by_term", {}, "sum(1/k, k=1..10);", "7381/2520"},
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

}  // namespace

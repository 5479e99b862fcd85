// Tests of the kernel library through its entry points, with recording callbacks: statements
// are parsed with the language parser, evaluated, and every reply is recorded as its stream
// name and a structural dump of its arguments (DAG type names, decimal integers, name texts).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "kkernel_test_support.h"
#include "platform/kernel/kkernel.h"
#include "tovu/dag.h"
#include "tovu/parse_driver.h"
#include "tovu/print.h"
#include "tovu/storage.h"
#include "tests/support/named_rows.h"

// CLN and GiNaC keep a few blocks from their static initialisation (number constants, the
// function registry) that they never release; LeakSanitizer is told about them here so that the
// leak check still covers everything else.
extern "C" const char* __lsan_default_suppressions() { return "leak:libcln.so\nleak:libginac.so\n"; }

namespace {

using namespace kernel_test;

// ---- results of single statements --------------------------------------------------------

using kelvo_test::PrintTo;

// One row is one test. The rows run as separate tests, so a variable that a statement needs has to
// be set by an earlier statement of the same row.
struct ResultCase {
    // Becomes the last part of the test's name, so GoogleTest needs it unique within the table and
    // made of letters, digits and underscores.
    const char* name;
    std::vector<std::string> statements;   // all but the last only set things up
    const char* expected;                  // dump of the RESULT argument sequence
};

// KernelTest supplies the fixture and WithParamInterface adds only GetParam(). TestWithParam would
// not do here, because it brings in a second ::testing::Test base beside the fixture's own.
class KernelResultTest : public KernelTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(KernelResultTest, SendsResultThenDone) {
    const ResultCase& c = GetParam();
    // The recorder that comes back holds the replies of the last statement alone: the "ditto" row
    // runs 5*7; and then %+1; and its first RESULT is 36, not 35.
    Recorder rec = runAll(c.statements);
    EXPECT_EQ(rec.first("RESULT"), c.expected) << c.statements.back();
    // Has to be an ASSERT: back() on an empty vector is undefined, so the test must stop here if
    // no reply came.
    ASSERT_FALSE(rec.replies.empty());
    EXPECT_EQ(rec.replies.back().stream, "DONE");
    EXPECT_EQ(rec.first("ERROR"), "<none>");
}

// In the dumps a SUM lists pairs of term and coefficient and a PROD pairs of base and exponent, so
// PROD(a,2,b,1),3 inside a SUM is 3*a^2*b. FLOAT(m,e) is m*10^e: FLOAT(3333333333,-10) is
// 0.3333333333. A SERIES names its variable and then pairs coefficients with exponents. Term order
// is part of the text compared, so a change of order fails a row even when the value is equal.
const ResultCase resultCases[] = {
    {"small_sum", {"1+2;"}, "EXPSEQ(3)"},
    {"big_power_exact", {"2^100;"}, "EXPSEQ(1267650600228229401496703205376)"},
    // Machine integers to powers past a word, either sign, powers of two and others.
    {"power_of_two_past_two_words", {"2^127;"}, "EXPSEQ(170141183460469231731687303715884105728)"},
    {"negative_base_odd_power_of_two", {"(-2)^127;"}, "EXPSEQ(-170141183460469231731687303715884105728)"},
    {"negative_base_even_power_of_four", {"(-4)^34;"}, "EXPSEQ(295147905179352825856)"},
    {"negative_odd_base", {"(-3)^41;"}, "EXPSEQ(-36472996377170786403)"},
    {"odd_base_past_a_word", {"3^41;"}, "EXPSEQ(36472996377170786403)"},
    {"word_edge_stays_a_word", {"(-8)^21;"}, "EXPSEQ(-9223372036854775808)"},
    {"just_past_the_word", {"(-2)^64;"}, "EXPSEQ(18446744073709551616)"},
    {"unit_and_zero_bases_long_exponents", {"(-1)^101 + 1^1000 + 0^100;"}, "EXPSEQ(0)"},
    // Large integers combined with machine-size terms and factors.
    {"large_times_small_both_orders", {"3*2^127*1;"}, "EXPSEQ(510423550381407695195061911147652317184)"},
    {"large_negated", {"-(2^127);"}, "EXPSEQ(-170141183460469231731687303715884105728)"},
    {"large_plus_small_product", {"-(2^127)+3*5;"}, "EXPSEQ(-170141183460469231731687303715884105713)"},
    {"large_minus_overflowing_product", {"2^127-2^62*4;"}, "EXPSEQ(170141183460469231713240559642174554112)"},
    {"large_times_large", {"2^64*2^64;"}, "EXPSEQ(340282366920938463463374607431768211456)"},
    {"large_plus_rational", {"2^127+1/2-1/2;"}, "EXPSEQ(170141183460469231731687303715884105728)"},
    // Integers around the machine-word limit and with zero base-10000 words inside.
    {"largest_word_integer", {"2^63-1;"}, "EXPSEQ(9223372036854775807)"},
    {"first_multi_limb_integer", {"2^63;"}, "EXPSEQ(9223372036854775808)"},
    {"negative_two_limbs", {"-(2^64);"}, "EXPSEQ(-18446744073709551616)"},
    {"power_of_ten_zero_words", {"10^40;"}, "EXPSEQ(10000000000000000000000000000000000000000)"},
    {"negative_nines", {"1-10^41;"}, "EXPSEQ(-99999999999999999999999999999999999999999)"},
    {"zero_words_between", {"10^36+7*10^8+1;"}, "EXPSEQ(1000000000000000000000000000700000001)"},
    {"negative", {"3-5;"}, "EXPSEQ(-2)"},
    {"rational", {"1/3+1/6;"}, "EXPSEQ(RATIONAL(1,2))"},
    {"assigned_power", {"x:=2:", "x^10;"}, "EXPSEQ(1024)"},
    {"expand_cube", {"expand((a+b)^3);"},
     "EXPSEQ(SUM(PROD(a,3),1,PROD(a,2,b,1),3,PROD(a,1,b,2),3,PROD(b,3),1))"},
    {"diff_sin", {"diff(sin(x),x);"}, "EXPSEQ(FUNCTION(cos,EXPSEQ(x)))"},
    {"int_square", {"int(x^2,x);"}, "EXPSEQ(SUM(PROD(x,3),RATIONAL(1,3)))"},
    {"factor_difference", {"factor(x^2-1);"}, "EXPSEQ(PROD(SUM(x,1,-1,1),1,SUM(x,1,1,1),1))"},
    {"linear_system", {"solve({x+y=3,x-y=1},{x,y});"}, "EXPSEQ(SET(EXPSEQ(EQUATION(x,2),EQUATION(y,1))))"},
    {"factorial_recursion",
     {"f:=proc(n) if n<2 then 1 else n*f(n-1) fi end:", "f(20);"},
     "EXPSEQ(2432902008176640000)"},
    {"float_digits", {"evalf(1/3);"}, "EXPSEQ(FLOAT(3333333333,-10))"},
    {"scaled_name", {"2*x;"}, "EXPSEQ(SUM(x,2))"},
    {"list_index", {"L:=[5,6,7]:", "L[2];"}, "EXPSEQ(6)"},
    {"table_entry", {"t[1]:=5:", "t[1]+1;"}, "EXPSEQ(6)"},
    {"unassigned_index", {"b[3];"}, "EXPSEQ(TABLEREF(b,EXPSEQ(3)))"},
    {"for_loop_sum", {"s:=0:", "for i from 1 to 10 do s:=s+i od:", "s;"}, "EXPSEQ(55)"},
    {"for_in_loop", {"s:=1:", "for v in [2,3,4] do s:=s*v od:", "s;"}, "EXPSEQ(24)"},
    {"while_loop", {"n:=1:", "while n<100 do n:=2*n od:", "n;"}, "EXPSEQ(128)"},
    {"break_loop", {"for i to 100 do if i^2>50 then break fi od:", "i;"}, "EXPSEQ(8)"},
    {"seq_squares", {"seq(i^2,i=1..4);"}, "EXPSEQ(1,4,9,16)"},
    {"sum_finite", {"sum(k,k=1..100);"}, "EXPSEQ(5050)"},
    {"product_finite", {"product(k,k=1..5);"}, "EXPSEQ(120)"},
    {"full_evaluation", {"y:=z^2:", "z:=3:", "y;"}, "EXPSEQ(9)"},
    {"local_variables", {"g:=proc(a) local t; t:=a*2; t+1 end:", "g(4);"}, "EXPSEQ(9)"},
    {"return_early", {"h:=proc(a) if a>0 then RETURN(1) fi; -1 end:", "h(5),h(-5);"}, "EXPSEQ(1,-1)"},
    {"nargs", {"k:=proc() nargs end:", "k(1,2,3);"}, "EXPSEQ(3)"},
    {"boolean_and", {"evalb(1<2) and evalb(3<2);"}, "EXPSEQ(false)"},
    {"set_dedup", {"{3,1,3,2};"}, "EXPSEQ(SET(EXPSEQ(1,2,3)))"},
    {"nops_list", {"nops([a,b,c]);"}, "EXPSEQ(3)"},
    {"op_list", {"op(2,[a,b,c]);"}, "EXPSEQ(b)"},
    {"numer_denom", {"numer(3/4), denom(3/4);"}, "EXPSEQ(3,4)"},
    {"coeff", {"coeff(3*x^2+5*x+7,x,1);"}, "EXPSEQ(5)"},
    {"degree", {"degree(x^5+x,x);"}, "EXPSEQ(5)"},
    {"gcd", {"gcd(12,18), lcm(4,6);"}, "EXPSEQ(6,12)"},
    {"isprime", {"isprime(97), isprime(91);"}, "EXPSEQ(true,false)"},
    {"ifactor", {"ifactor(12);"}, "EXPSEQ(PROD(FUNCTION(,EXPSEQ(2)),2,FUNCTION(,EXPSEQ(3)),1))"},
    {"max_min", {"max(3,7,5), min(3,7,5);"}, "EXPSEQ(7,3)"},
    {"abs_sqrt", {"abs(-4), sqrt(16);"}, "EXPSEQ(4,4)"},
    {"subs", {"subs(x=2, x^2+1);"}, "EXPSEQ(5)"},
    {"eval_at", {"eval(x^2, x=3);"}, "EXPSEQ(9)"},
    {"quadratic", {"solve(x^2-4=0,x);"}, "EXPSEQ(2,-2)"},
    {"linear_single", {"solve(2*x+4,x);"}, "EXPSEQ(-2)"},
    {"series_exp",
     {"series(exp(x),x,3);"},
     "EXPSEQ(SERIES(x,1,0,1,1,RATIONAL(1,2),2,FUNCTION(O,EXPSEQ(1)),3))"},
    {"limit_sinc", {"limit(sin(x)/x, x=0);"}, "EXPSEQ(1)"},
    {"normal", {"normal((x^2-1)/(x-1));"}, "EXPSEQ(SUM(x,1,1,1))"},
    {"pi_float", {"evalf(Pi);"}, "EXPSEQ(FLOAT(3141592654,-9))"},
    {"digits_variable", {"Digits:=5:", "evalf(Pi);"}, "EXPSEQ(FLOAT(31416,-4))"},
    {"int_definite", {"int(x,x=0..2);"}, "EXPSEQ(2)"},
    {"int_unevaluated", {"int(exp(x^2),x);"}, "EXPSEQ(FUNCTION(int,EXPSEQ(FUNCTION(exp,EXPSEQ(PROD(x,2))),x)))"},
    {"ditto", {"5*7;", "%+1;"}, "EXPSEQ(36)"},
    {"string", {"\"hello\";"}, "EXPSEQ(\"hello\")"},
    {"assignment_shown", {"w:=4;"}, "EXPSEQ(ASSIGN(w,4))"},
    {"dollar_sequence", {"x$3;"}, "EXPSEQ(x,x,x)"},
};

// The lambda names the tests after the rows; without it GoogleTest would number them, and
// inserting a row would rename those after it.
INSTANTIATE_TEST_SUITE_P(Cases, KernelResultTest, ::testing::ValuesIn(resultCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- shapes and term order of converted results -----------------------------------------

TEST_F(KernelTest, ResultShapesAndTermOrderStayPinned) {
    // Records of a statement, then its RESULT dump.
    const std::vector<FixtureRecord> rows = readFixtureRecords("platform/kernel/result_shapes.txt", 2);
    // Without this check an empty list would let the loop below run zero times and the test pass
    // having compared nothing.
    ASSERT_FALSE(rows.empty()) << "fixture missing";
    // The rows share one running kernel, unlike the parameterised tables, so an assignment made by
    // one row is still in force for the rows after it.
    for (const FixtureRecord& row : rows) {
        // Field 0 is the statement with its terminator and field 1 the whole dump, compared
        // character by character.
        EXPECT_EQ(run(row.fields[0]).first("RESULT"), row.fields[1])
            << "fixture line " << row.line << ": " << row.fields[0];
    }
}

// More variables than the conversion looks up one by one: terms and factors still come in the
// order of the names, whatever order the names were made in.
TEST_F(KernelTest, ManyVariablesOrderByName) {
    std::string sum, product, sumExpected, productExpected;
    // Counts down so that the statement reads v20+v19+...+v01, the reverse of the order expected
    // back. A conversion that merely kept the order of input would fail.
    for (int i = 20; i >= 1; --i) {
        char name[16];
        // The two-digit padding makes text order agree with number order: v02 sorts before v10,
        // while an unpadded v2 would sort after v10.
        std::snprintf(name, sizeof name, "v%02d", i);
        sum += std::string(i == 20 ? "" : "+") + name;
        product += std::string(i == 20 ? "" : "*") + name;
    }
    // Counts up to build the expected text in name order, starting v01,1,v02,1.
    for (int i = 1; i <= 20; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "v%02d", i);
        // The 1 after the name is its coefficient in the SUM; in the PROD on the next line it is
        // the exponent. That is why both expected lists have the same text.
        sumExpected += std::string(i == 1 ? "" : ",") + name + ",1";
        productExpected += std::string(i == 1 ? "" : ",") + name + ",1";
    }
    EXPECT_EQ(run(sum + ";").first("RESULT"), "EXPSEQ(SUM(" + sumExpected + "))");
    EXPECT_EQ(run(product + ";").first("RESULT"), "EXPSEQ(PROD(" + productExpected + "))");
    // The same variables in one sum of scaled powers: by degree first, then by name.
    EXPECT_EQ(run("3*v02^2+v20^3-2*v01^2;").first("RESULT"),
              "EXPSEQ(SUM(PROD(v20,3),1,PROD(v01,2),-2,PROD(v02,2),3))");
}

// ---- results as the worksheet prints them ---------------------------------------------------

struct PrintedCase {
    const char* name;
    std::vector<std::string> statements;
    // Text of the whole RESULT sequence, so several results are joined by ", " as in the
    // quadratic_roots row.
    const char* printed;
};

class KernelPrintedTest : public KernelTest, public ::testing::WithParamInterface<PrintedCase> {};

// Compares the printed text alone. The reply sequence and the absence of an ERROR are checked by
// SendsResultThenDone, not here.
TEST_P(KernelPrintedTest, PrintsAsExpected) {
    const PrintedCase& c = GetParam();
    Recorder rec = runAll(c.statements);
    EXPECT_EQ(rec.printed("RESULT"), c.printed) << c.statements.back();
}

// These rows pin the printer's choices as well as the values: a coefficient of 1 is left out, a
// negative term joins with a bare minus, and a float below 1 has no leading zero, so 1/3000 prints
// as .3333333333e-3.
const PrintedCase printedCases[] = {
    {"sum", {"1+2;"}, "3"},
    {"power_of_two", {"2^100;"}, "1267650600228229401496703205376"},
    {"assigned", {"x:=2:", "x^10;"}, "1024"},
    {"expand", {"expand((a+b)^3);"}, "a^3+3*a^2*b+3*a*b^2+b^3"},
    {"diff", {"diff(sin(x),x);"}, "cos(x)"},
    {"int", {"int(x^2,x);"}, "1/3*x^3"},
    {"factor", {"factor(x^2-1);"}, "(x-1)*(x+1)"},
    // evalb decides and, or and not over relations, and what it cannot decide stays.
    {"evalb_of_boolean_operators",
     {"[evalb(1=1 and 2=2), evalb(1=2 or 3<4), evalb(not 1=2), evalb(1<2 and 2<1), evalb(y<1 and 2<1), "
      "evalb(y<1 or 1<2)];"},
     "[true, true, true, false, false, true]"},
    {"evalb_undecided", {"[evalb(y<1 and 1<2), evalb(y<1 or 2<1), evalb(not y<1), evalb(y<1 and z<1)];"},
     "[y < 1, y < 1, not y < 1, y < 1 and z < 1]"},
    {"evalf_pi_30", {"evalf(Pi,30);"}, "3.14159265358979323846264338328"},
    {"solve_system", {"solve({x+y=3,x-y=1},{x,y});"}, "{x = 2, y = 1}"},
    {"recursive_factorial",
     {"f:=proc(n) if n<2 then 1 else n*f(n-1) fi end:", "f(20);"},
     "2432902008176640000"},
    {"rational_function", {"diff(1/x,x);"}, "-1/x^2"},
    {"quadratic_roots", {"solve(x^2-2=0,x);"}, "2^(1/2), -2^(1/2)"},
    {"quadratic_square_factor", {"solve(x^2-8=0,x);"}, "2*2^(1/2), -2*2^(1/2)"},
    {"quadratic_complex", {"solve(x^2+1=0,x);"}, "I, -I"},
    {"small_float", {"evalf(1/3000);"}, ".3333333333e-3"},
};

INSTANTIATE_TEST_SUITE_P(Cases, KernelPrintedTest, ::testing::ValuesIn(printedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- errors -------------------------------------------------------------------------------

struct ErrorCase {
    const char* name;
    std::vector<std::string> statements;
    // The dump writes its own commas without a space, as in EXPSEQ(1,4,9,16). The comma and space
    // after "Error" therefore belong to the message text and do not separate two arguments.
    const char* expected;   // dump of the ERROR arguments
};

class KernelErrorTest : public KernelTest, public ::testing::WithParamInterface<ErrorCase> {};

// The stream list is compared whole, so a failing statement must send exactly one ERROR, no RESULT
// beside it, and still finish with DONE.
TEST_P(KernelErrorTest, SendsErrorThenDone) {
    const ErrorCase& c = GetParam();
    Recorder rec = runAll(c.statements);
    EXPECT_EQ(rec.streams(), (std::vector<std::string>{"ERROR", "DONE"})) << c.statements.back();
    EXPECT_EQ(rec.first("ERROR"), c.expected);
}

// An error raised inside a procedure or a built-in such as diff carries "(in name)" after "Error,
// "; one raised by a top-level statement has no such part. In the user_error row the kernel adds
// both pieces around the bare text given to ERROR.
const ErrorCase errorCases[] = {
    {"division_by_zero", {"1/0;"}, "EXPSEQ(Error, division by zero)"},
    {"division_by_zero_float", {"1.0/0;"}, "EXPSEQ(Error, division by zero)"},
    {"wrong_argument_count", {"diff(x);"},
     "EXPSEQ(Error, (in diff) wrong number (or type) of parameters)"},
    {"deep_recursion", {"r:=proc(n) r(n+1) end:", "r(1);"},
     "EXPSEQ(Error, (in r) too many levels of recursion)"},
    {"missing_argument", {"p:=proc(a,b) a+b end:", "p(1);"},
     "EXPSEQ(Error, (in p) p uses a 2nd argument, b, which is missing)"},
    {"user_error", {"q:=proc() ERROR(\"bad input\") end:", "q();"}, "EXPSEQ(Error, (in q) bad input)"},
    {"protected_name", {"Pi:=3;"}, "EXPSEQ(Error, attempting to assign to `Pi` which is protected)"},
    {"undecidable_condition", {"if z1<z2 then 1 fi;"}, "EXPSEQ(Error, cannot evaluate boolean: z1 < z2)"},
    {"bad_index", {"L:=[1,2]:", "L[5];"}, "EXPSEQ(Error, invalid subscript selector)"},
    {"bad_digits", {"Digits:=-3;"}, "EXPSEQ(Error, Digits must be a positive integer)"},
    {"recursive_assignment", {"u:=u+1;"}, "EXPSEQ(Error, recursive assignment)"},
    {"not_a_procedure", {"nf:=3:", "nf(4);"}, "EXPSEQ(Error, invalid function call: 3 is not a procedure)"},
};

INSTANTIATE_TEST_SUITE_P(Cases, KernelErrorTest, ::testing::ValuesIn(errorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Relies on the kernel keeping its variables from one run() to the next within a test; the failed
// middle statement must neither end the session nor undo the assignment.
TEST_F(KernelTest, ErrorLeavesEarlierValuesAlone) {
    run("x:=5:");
    run("1/0;");
    EXPECT_EQ(run("x;").first("RESULT"), "EXPSEQ(5)");
}

TEST_F(KernelTest, ErrorInsideLoopRestoresDigits) {
    run("Digits:=20:");
    // The second argument asks for 40 digits in this call, which ends through the error and not by
    // a normal return. Digits must read 20 afterwards, not 40.
    run("evalf(1/0, 40);");
    EXPECT_EQ(run("Digits;").first("RESULT"), "EXPSEQ(20)");
}

// ---- streams ------------------------------------------------------------------------------

TEST_F(KernelTest, NullRequestAnswersLogoAndDone) {
    Recorder rec;
    // Calls the entry point directly because this request is a ready-made DAG and not text to
    // parse. The address of rec goes in as the last argument, and through it the callbacks record
    // the replies.
    kernel_evaluate(dag_NULL, onQuery, onPoll, 1, 1, &rec);
    // An ASSERT, since the next line indexes replies[0].
    ASSERT_EQ(rec.streams(), (std::vector<std::string>{"LOGO", "DONE"}));
    EXPECT_NE(rec.replies[0].args.find("Kelvo Kernel"), std::string::npos);
}

// The session's start-up statement tells the help system the library folders, and nothing else.
TEST_F(KernelTest, SessionStartStatementSendsOnlyTheHelpPath) {
    Recorder rec = run("readlib(`context/init`)();");
    EXPECT_EQ(rec.streams(), (std::vector<std::string>{"HELP", "DONE"}));
    // rfind with position 0 can match only at the start, so this is a "begins with" test. The
    // folder text after the opening quote is left unchecked.
    EXPECT_EQ(rec.first("HELP").rfind("EXPSEQ(setpath,\"", 0), 0u) << rec.first("HELP");
}

// A colon drops the RESULT but not the DONE, which still marks the end of the statement.
TEST_F(KernelTest, ColonSuppressesResult) {
    EXPECT_EQ(run("1+2:").streams(), (std::vector<std::string>{"DONE"}));
    EXPECT_EQ(run("x:=3:").streams(), (std::vector<std::string>{"DONE"}));
}

// The decimal digits of the product of `factors`, by schoolbook multiplication in base 10000
// (independent of the kernel's conversion).
std::string productText(const std::vector<unsigned>& factors) {
    // Holds base-10000 digits, with 1 as the starting value, so an empty list of factors gives
    // "1".
    std::vector<unsigned> words{1};   // least significant first
    for (unsigned k : factors) {
        unsigned carry = 0;
        for (unsigned& w : words) {
            // Cannot overflow for the factors used here. With w at most 9999 and the incoming
            // carry at most k-1, v stays below 10000*k, which fits 32 bits for k up to 429496; the
            // largest factor passed is 2000.
            unsigned v = w * k + carry;
            w = v % 10000;
            carry = v / 10000;
        }
        // Whatever carry is left becomes new top words. Multiplying 5040 by 8 gives v = 40320, so
        // the word becomes 320 and the carry 4 is pushed, leaving {320, 4}.
        for (; carry; carry /= 10000) words.push_back(carry % 10000);
    }
    // The top word is written without padding, or the text would start with zeros.
    std::string text = std::to_string(words.back());
    char group[8];
    // Walks from the second highest word down to word 0. The test decrements after comparing, so
    // the unsigned index never wraps inside the body, and a single word skips the loop.
    for (std::size_t i = words.size() - 1; i-- > 0;) {
        // Lower words need their leading zeros: {320, 4} must give "4" and "0320", that is 40320,
        // where plain printing would give 4320.
        std::snprintf(group, sizeof group, "%04u", words[i]);
        text += group;
    }
    return text;
}

std::string factorialText(int n) {
    std::vector<unsigned> factors;
    // Starts at 2, so n of 0 or 1 leaves the list empty and the product is "1".
    for (int k = 2; k <= n; ++k) factors.push_back(unsigned(k));
    return productText(factors);
}

TEST_F(KernelTest, LargeIntegersKeepEveryDigit) {
    // 20! is the last factorial that fits a signed 64-bit word and 21! the first that does not, so
    // the first two values stand on either side of that edge.
    for (int n : {20, 21, 25, 100, 2000}) {
        std::string expected = "EXPSEQ(" + factorialText(n) + ")";
        EXPECT_EQ(run("factorial(" + std::to_string(n) + ");").first("RESULT"), expected) << n;
        EXPECT_EQ(run("-factorial(" + std::to_string(n) + ");").first("RESULT"),
                  "EXPSEQ(-" + factorialText(n) + ")") << n;
    }
}

// Integers of 2 to 35 limbs, with odd and even numbers of digits and runs of zeros and nines
// across the groups of four digits a word.
TEST_F(KernelTest, IntegersOfEveryLengthKeepEveryDigit) {
    struct Case {
        std::string statement, digits;
    };
    std::vector<Case> cases;
    // Powers of three have no regular digit pattern, so a lost or swapped group shows up. They run
    // from 3^41, which takes 65 bits, to 3^1400, which takes 2219 bits or 35 limbs of 64 bits.
    for (int e : {41, 78, 115, 200, 333, 404, 555, 640, 777, 808, 999, 1111, 1230, 1292, 1293, 1350, 1400})
        cases.push_back({"3^" + std::to_string(e), productText(std::vector<unsigned>(std::size_t(e), 3))});
    // The exponents vary how the digits fall into groups of four: 10^16 is a top word 1 above four
    // zero words, while 10^19 fills its top word with 1000.
    for (int n : {16, 19, 20, 32, 33, 64, 100, 616, 617, 640}) {
        const std::string power = "10^" + std::to_string(n);
        cases.push_back({power, "1" + std::string(std::size_t(n), '0')});
        cases.push_back({power + "-1", std::string(std::size_t(n), '9')});
        // The last digit replaces one zero, hence n-1 zeros between the ones; n must be at least 1
        // or the subtraction would wrap.
        cases.push_back({power + "+1", "1" + std::string(std::size_t(n) - 1, '0') + "1"});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.statement + ";").first("RESULT"), "EXPSEQ(" + c.digits + ")") << c.statement;
        // The parentheses make the minus apply to the whole expression; -10^16-1 would be a
        // different number from -(10^16-1).
        EXPECT_EQ(run("-(" + c.statement + ");").first("RESULT"), "EXPSEQ(-" + c.digits + ")") << c.statement;
    }
}

// The semicolon asks for the value to be shown, but an empty sequence has nothing to show, so DONE
// comes alone and not after an empty RESULT.
TEST_F(KernelTest, NullValueSendsNoResult) {
    EXPECT_EQ(run("NULL;").streams(), (std::vector<std::string>{"DONE"}));
}

TEST_F(KernelTest, PrintAndLprintStreams) {
    // The text holds two statements, yet the replies expected are those of print alone, which is
    // why lprint gets a run of its own below. Neither call yields a RESULT, as its own value is
    // empty.
    Recorder rec = run("print(x+1, 2); lprint(y);");
    EXPECT_EQ(rec.streams(), (std::vector<std::string>{"PRINT", "DONE"}));
    EXPECT_EQ(rec.first("PRINT"), "EXPSEQ(SUM(x,1,1,1),2)");
    rec = run("lprint(y);");
    EXPECT_EQ(rec.streams(), (std::vector<std::string>{"LPRINT", "DONE"}));
    EXPECT_EQ(rec.first("LPRINT"), "EXPSEQ(y)");
}

// STOP does not take the place of DONE: a caller that waits for DONE gets it after a stopping
// statement too.
TEST_F(KernelTest, StopStatementSendsStopThenDone) {
    for (const char* text : {"quit;", "done;", "stop;"}) {
        Recorder rec = run(text);
        EXPECT_EQ(rec.streams(), (std::vector<std::string>{"STOP", "DONE"})) << text;
    }
}

TEST_F(KernelTest, InterfaceSetAndGetGoToTheWorksheet) {
    Recorder rec;
    // Stands in for the worksheet's side of a query. The null returned for streams other than GET
    // means there is no answer to hand back, and the SET below then completes without an error.
    rec.answer = [](const std::string& stream, Dag) -> Dag {
        if (stream == "GET") return dag_of_int(79);
        return nullptr;
    };
    rec = run("interface(screenwidth=100);", rec);
    EXPECT_EQ(rec.streams(), (std::vector<std::string>{"SET", "DONE"}));
    EXPECT_EQ(rec.first("SET"), "EXPSEQ(screenwidth,100)");

    Recorder get;
    // Only the answer function is carried over into a new recorder, so the SET reply recorded
    // above cannot be among the streams checked next.
    get.answer = rec.answer;
    get = run("interface(screenwidth);", get);
    EXPECT_EQ(get.streams(), (std::vector<std::string>{"GET", "RESULT", "DONE"}));
    EXPECT_EQ(get.first("GET"), "EXPSEQ(screenwidth)");
    // The 79 supplied by the answer function comes back as the value of the interface call, and
    // being a value under a semicolon it is shown as a RESULT.
    EXPECT_EQ(get.first("RESULT"), "EXPSEQ(79)");
}

TEST_F(KernelTest, InterfaceErrorAnswerBecomesError) {
    Recorder rec;
    // A name whose text begins with "Error, " is taken as a failure and not as a value. The kernel
    // raises it as an error of the calling function, which puts "(in interface)" after the prefix.
    rec.answer = [](const std::string&, Dag) -> Dag {
        return dag_name("Error, unknown interface parameter");
    };
    rec = run("interface(nonsense=1);", rec);
    EXPECT_EQ(rec.streams(), (std::vector<std::string>{"SET", "ERROR", "DONE"}));
    EXPECT_EQ(rec.first("ERROR"), "EXPSEQ(Error, (in interface) unknown interface parameter)");
}

TEST_F(KernelTest, EvalfThirtyDigits) {
    Recorder rec = run("evalf(Pi,30);");
    // Thirty digits of mantissa scaled by 10^-29 leave one digit before the point: 3.14159...
    EXPECT_EQ(rec.first("RESULT"), "EXPSEQ(FLOAT(314159265358979323846264338328,-29))");
}

// The semicolon after od applies to the statements in the loop body, so three passes send three
// results, while DONE comes once for the whole loop. Index 2 is the third pass, 3^2 = 9.
TEST_F(KernelTest, ResultsInsideTopLevelLoopAreShown) {
    Recorder rec = run("for i to 3 do i^2 od;");
    EXPECT_EQ(rec.streams(), (std::vector<std::string>{"RESULT", "RESULT", "RESULT", "DONE"}));
    EXPECT_EQ(rec.replies[2].args, "EXPSEQ(9)");
}

// ---- interrupts and polling ---------------------------------------------------------------

TEST_F(KernelTest, EndlessLoopIsInterrupted) {
    Recorder rec;
    // The number of polls answered with "go on". Polls 1 to 3 let the loop run and the fourth
    // stops it, hence the count of 4 below.
    rec.interruptAfterPolls = 3;
    auto start = std::chrono::steady_clock::now();
    // This loop has no exit of its own, so the test ends only if the kernel keeps polling and
    // obeys the answer.
    rec = run("do x:=1 od:", rec);
    (void)start;
    EXPECT_EQ(rec.streams(), (std::vector<std::string>{"INTR", "DONE"}));
    EXPECT_EQ(rec.polls, 4);
}

TEST_F(KernelTest, InterruptedRecursionLeavesKernelUsable) {
    Recorder rec;
    rec.interruptAfterPolls = 1;
    // Defined in a run with its own recorder, so the poll limit set on rec applies to the call
    // alone.
    run("w:=proc(n) local s; s:=0; while true do s:=s+1 od end:");
    rec = run("w(1);", rec);
    EXPECT_EQ(rec.streams(), (std::vector<std::string>{"INTR", "DONE"}));
    // The interrupt left a procedure call midway, with a local variable in use; a plain statement
    // afterwards shows that the kernel still evaluates normally.
    EXPECT_EQ(run("2+2;").first("RESULT"), "EXPSEQ(4)");
}

// A recursion over machine integers (no frames of the interpreter's own) still polls and
// answers an interrupt; the kernel goes on as before.
TEST_F(KernelTest, InterruptedIntegerRecursionLeavesKernelUsable) {
    // Each call with n of at least 1 makes two more, so f(n) = 2*f(n-1)+1 = 2^n-1. f(60) would
    // need 2^61-1 calls and cannot finish before the interrupt, while f(10) is quick and gives
    // 1023.
    run("f := proc(n) if n < 1 then 0 else f(n-1) + f(n-1) + 1 fi end:");
    Recorder rec;
    rec.interruptAfterPolls = 2;
    rec = run("f(60);", rec);
    EXPECT_EQ(rec.streams(), (std::vector<std::string>{"INTR", "DONE"}));
    // Also shows that the definition of f outlived the interrupt and that no partial result of
    // f(60) disturbs a new call.
    EXPECT_EQ(run("f(10);").printed("RESULT"), "1023");
}

TEST_F(KernelTest, ShortStatementsNeedNoPoll) {
    Recorder rec = run("1+1;");
    // The tests that count polls rest on this: polling starts only after some amount of work, so a
    // trivial statement makes no call to the poll function.
    EXPECT_EQ(rec.polls, 0);
}

// ---- entry points -------------------------------------------------------------------------

struct OptionCase {
    const char* name;
    std::vector<std::string> words;
    // True if kernel_start must accept the words. For a refusal the test asks just for some error
    // text, not for its wording.
    bool ok;
};

// Built on plain TestWithParam and not on KernelTest, because the test makes the kernel_start call
// itself with its own options.
class KernelOptionTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(KernelOptionTest, StartChecksOptions) {
    const OptionCase& c = GetParam();
    // The first word takes the place of the program name, as in a main() argument list; the
    // options start at index 1.
    std::vector<std::string> words = {"kernel"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    std::vector<char*> argv;
    // The pointers lead into the strings held by words, so words must stay alive and unchanged
    // until kernel_start has returned.
    for (auto& w : words) argv.push_back(w.data());
    // The list ends with a null pointer as argv does in main(); the count passed below leaves it
    // out.
    argv.push_back(nullptr);
    // Returns null on success and otherwise the text of the error.
    const char* err = kernel_start(int(words.size()), argv.data());
    if (c.ok) EXPECT_EQ(err, nullptr) << err;
    else EXPECT_NE(err, nullptr);
    // Runs after a refused start as well, so no row leaves a kernel running for the next test.
    kernel_stop();
}

// An option's value may be the next word or be attached to the letter. "-b" as the last word has
// no value to take and must be refused, as must a word that is not an option.
const OptionCase optionCases[] = {
    {"flags", {"-q", "-s", "-I", "-a", "-f", "-t"}, true},
    {"values_separate", {"-b", "/lib", "-w", "3"}, true},
    {"values_attached", {"-b/lib", "-L100", "-T5", "-e2", "-g8", "-p1"}, true},
    {"value_missing", {"-b"}, false},
    {"unknown_option", {"-z"}, false},
    {"plain_word", {"file"}, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, KernelOptionTest, ::testing::ValuesIn(optionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KernelEntry, EvaluateBeforeStartSendsErrorAndDone) {
    // dag_NULL is still null if no earlier test has set up the DAG storage, for instance when this
    // test is run alone through a filter. The storage has to exist before dag_init() builds its
    // constants in it.
    if (dag_NULL == nullptr) {
        storage_init_default();
        dag_init();
    }
    // Puts the kernel in the stopped state whatever ran before, so the outcome does not depend on
    // the order of the tests.
    kernel_stop();
    Recorder rec;
    // The return value 1 reports the refusal to the caller, and the callbacks still get a complete
    // reply that ends in DONE.
    EXPECT_EQ(kernel_evaluate(dag_NULL, onQuery, onPoll, 1, 1, &rec), 1);
    EXPECT_EQ(rec.streams(), (std::vector<std::string>{"ERROR", "DONE"}));
}

TEST_F(KernelTest, StopForgetsVariables) {
    run("v:=7:");
    kernel_stop();
    // A writable array, since argv takes char* and a string literal cannot be converted to that in
    // C++.
    char prog[] = "kernel";
    char* argv[] = {prog, nullptr};
    ASSERT_EQ(kernel_start(1, argv), nullptr);
    // An unassigned name evaluates to itself, so v in place of 7 shows that the new kernel started
    // without the old variables.
    EXPECT_EQ(run("v;").first("RESULT"), "EXPSEQ(v)");
}

TEST_F(KernelTest, OverlyDeepRequestGivesErrorNotCrash) {
    Dag d = dag_name("x");
    // Wraps the previous DAG as the term of a one-term SUM with coefficient 1, 100000 levels deep.
    // Building it directly keeps the parser out of the test, so the depth limit met is that of
    // kernel_evaluate, which must report an error before recursion uses up the stack.
    for (int i = 0; i < 100000; ++i) d = dag_new2(DAG_SUM, d, dag_one);
    Recorder rec;
    kernel_evaluate(d, onQuery, onPoll, 1, 1, &rec);
    EXPECT_EQ(rec.streams(), (std::vector<std::string>{"ERROR", "DONE"}));
    EXPECT_EQ(rec.first("ERROR"), "EXPSEQ(Error, expression nesting too deep)");
}

TEST_F(KernelTest, MalformedRequestGivesError) {
    Dag bad = dag_new1(DAG_CONTROL + 1, dag_one);   // PROMPT with an operand: not a statement
    Recorder rec;
    // Goes straight to the entry point, as the parser is not involved in making such a DAG. Just
    // the reply order is pinned, so the wording of the error may change freely.
    kernel_evaluate(bad, onQuery, onPoll, 1, 1, &rec);
    EXPECT_EQ(rec.streams(), (std::vector<std::string>{"ERROR", "DONE"}));
}

}  // namespace

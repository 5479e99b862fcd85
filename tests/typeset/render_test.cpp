// Two-dimensional character text of whole expressions (the character-cell device and
// render_text_2d), its return codes, and the limits on very deep and very wide expressions.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dag_build.h"
#include "typeset/devices/charcell.h"
#include "typeset/typeset.h"
#include "tests/support/named_rows.h"

using namespace tb;

namespace {

using kelvo_test::PrintTo;

// Renders small expression DAGs as character text on a 40-column page and compares the result with
// exact expected strings. Each table row pairs a function that builds a DAG with an optional
// change to the layout options and the wanted text. A single parameterised test takes the
// character-cell options, applies the row's change, builds and renders the DAG, then checks the
// return code as well as the text. Rows share no state, so one can be added or dropped without
// touching the others.
struct Case {
    const char* name;
    std::function<Dag()> build;
    std::function<void(LayoutOptions&)> tweak;   // may be empty
    // The full output, including the blanks that centre it and the final newline. A
    // three-character text such as x/y has (40 - 3) / 2 = 18 blanks before it, so a different page
    // width changes nearly every row.
    const char* expected;
};

// The preset fills the whole structure first and the width is set after it; in the other order the
// preset could overwrite the width.
LayoutOptions narrow_options(int width) {
    LayoutOptions o;
    layout_options_init(LAYOUT_PRESET_CHARACTER_CELL, &o, nullptr);
    o.pageWidth = width;
    return o;
}

Dag x() { return N("x"); }
Dag y() { return N("y"); }
// Each coefficient follows its term, and a constant is a term too: sum2(x(), I(-1), y(), I(1)) is
// -x + y, while a trailing I(1), I(1) adds the number 1.
Dag sum2(Dag a, Dag ca, Dag b, Dag cb) { return Sum({{a, ca}, {b, cb}}); }

// The float rows give mantissa and power of ten: F(12345, -2) is 123.45. Between F(5, -5), shown
// as .00005, and F(5, -6), shown as .5 times 10 to the -5, lies the switch to exponent form. There
// the point moves in front of the digits, so F(15, 9) has exponent 9 + 2 = 11. The 70-digit
// integer breaks into 34, 28 and 8 digits, with a backslash ending each unfinished line.
const Case kCases[] = {
    {"fraction_built_up", [] { return Prod({{x(), I(1)}, {sum2(y(), I(1), I(1), I(1)), I(-1)}}); }, {},
     "                   x\n                 -----\n                 y + 1\n"},
    {"fraction_one_char_inline", [] { return Prod({{x(), I(1)}, {y(), I(-1)}}); }, {},
     "                  x/y\n"},
    {"fraction_numerator_one", [] { return Prod({{I(1), I(1)}, {x(), I(-1)}}); }, {},
     "                  1/x\n"},
    {"power", [] { return Pow(x(), I(2)); }, {},
     "                    2\n                   x\n"},
    {"power_of_sum_bracketed", [] { return Pow(sum2(x(), I(1), I(1), I(1)), I(2)); }, {},
     "                       2\n                (x + 1)\n"},
    {"negative_base_bracketed", [] { return Pow(I(-2), x()); }, {},
     "                     x\n                 (-2)\n"},
    {"root_as_half_power", [] { return Prod({{x(), Q(1, 2)}}); }, {},
     "                   1/2\n                  x\n"},
    {"sqrt_call", [] { return Fn("sqrt", {sum2(x(), I(1), I(1), I(1))}); }, {},
     "              sqrt(x + 1)\n"},
    {"sum_with_signs", [] { return Sum({{Pow(x(), I(2)), I(1)}, {x(), I(-2)}, {I(1), I(1)}}); }, {},
     "               2\n              x  - 2 x + 1\n"},
    {"sum_leading_minus", [] { return sum2(x(), I(-1), y(), I(1)); }, {},
     "                 -x + y\n"},
    {"sum_rational_coefficient", [] { return sum2(x(), Q(-1, 2), I(1), I(1)); }, {},
     "              - 1/2 x + 1\n"},
    {"product_juxtaposed", [] { return Prod({{N("a"), I(1)}, {sum2(N("b"), I(1), N("c"), I(1)), I(1)}}); }, {},
     "               a (b + c)\n"},
    {"coefficient_over_product", [] { return sum2(Prod({{x(), I(-1)}, {y(), I(-1)}}), I(3), I(1), I(1)); }, {},
     "                 3\n                --- + 1\n                x y\n"},
    {"series_with_order_term", [] { return Series(x(), {{I(1), 0}, {I(1), 1}, {Q(-1, 2), 2}, {BigO(), 3}}); }, {},
     "                      2      3\n         1 + x - 1/2 x  + O(x )\n"},
    {"series_shifted_point", [] { return Series(sum2(x(), I(1), N("a"), I(-1)), {{I(1), 0}, {I(1), 1}, {BigO(), 2}}); }, {},
     "                             2\n        1 + x - a + O((x - a) )\n"},
    {"rational_stacked", [] { return Q(12, 35); }, {},
     "                   12\n                   --\n                   35\n"},
    {"rational_inline", [] { return Q(1, 3); }, {},
     "                  1/3\n"},
    {"float_point_inside", [] { return F(12345, -2); }, {},
     "                 123.45\n"},
    {"float_trailing_point", [] { return F(123, 2); }, {},
     "                 12300.\n"},
    {"float_leading_zeros", [] { return F(5, -5); }, {},
     "                 .00005\n"},
    {"float_exponent_negative", [] { return F(5, -6); }, {},
     "                     -5\n                .5 10\n"},
    {"float_exponent_positive", [] { return F(15, 9); }, {},
     "                      11\n                .15 10\n"},
    {"float_negative", [] { return F(-25, -1); }, {},
     "                  -2.5\n"},
    {"float_digits_padded", [] { return F(12345, -2); }, [](LayoutOptions& o) { o.floatDigits = 3; },
     "                123.450\n"},
    {"float_digits_cut", [] { return F(12345, -2); }, [](LayoutOptions& o) { o.floatDigits = 1; },
     "                 123.4\n"},
    {"float_big_exponent_word", [] { return dag_new2(DAG_FLOAT, I(7), Big("123456789")); }, {},
     "          Float(7, 123456789)\n"},
    {"long_integer_broken", [] { return Big(std::string(70, '7')); }, {},
     "  7777777777777777777777777777777777\\\n        7777777777777777777777777777\\\n        77777777\n"},
    {"negative_integer", [] { return I(-42); }, {},
     "                  -42\n"},
    {"function_call", [] { return Fn("f", {x(), y()}); }, {},
     "                f(x, y)\n"},
    {"empty_call", [] { return Fn("f", {}); }, {},
     "                  f()\n"},
    {"indexed_name", [] { return Tref(N("a"), {I(1), I(2)}); }, {},
     "                a[1, 2]\n"},
    {"list_and_set", [] { return List({I(1), Set({x(), y()})}); }, {},
     "              [1, {x, y}]\n"},
    {"equation_nested", [] { return Bin(DAG_EQUATION, N("a"), Bin(DAG_EQUATION, N("b"), N("c"))); }, {},
     "              a = (b = c)\n"},
    {"and_or_not", [] { return Bin(DAG_OR, Bin(DAG_AND, N("a"), N("b")), Un(DAG_NOT, Bin(DAG_OR, N("c"), N("d")))); }, {},
     "        a and b or not (c or d)\n"},
    {"range_and_relations", [] { return Seq({Bin(DAG_RANGE, I(1), N("n")), Bin(DAG_LESSEQ, x(), y()), Bin(DAG_INEQUAT, x(), y())}); }, {},
     "         1 .. n, x <= y, x <> y\n"},
    {"neutral_operator", [] { return Fn("&x", {N("a"), N("b")}); }, {},
     "                 a &x b\n"},
    {"string", [] { return S("hello"); }, {},
     "                \"hello\"\n"},
    {"assumed_shown", [] { return sum2(N("x~"), I(1), N("y~"), I(1)); }, {},
     "                x~ + y~\n"},
    {"assumed_dropped", [] { return sum2(N("x~"), I(1), N("y~"), I(1)); }, [](LayoutOptions& o) { o.showAssumed = 0; },
     "                 x + y\n"},
    {"assumed_noted", [] { return Sum({{N("x~"), I(1)}, {N("y~"), I(1)}, {N("z~"), I(1)}}); }, [](LayoutOptions& o) { o.showAssumed = 2; },
     "               x + y + z\n\n       with assumptions on x, y and z\n"},
    {"labels_repeated", [] {
         // Once labelWidth is lowered to 10, this call is wide enough to be replaced by a label.
         Dag big = Fn("f", {Sum({{N("alpha"), I(1)}, {N("beta"), I(1)}, {N("gamma"), I(1)}, {N("delta"), I(1)}, {N("epsilon"), I(1)}})});
         // The same node stands in all four places, so the expected text has one label, %1, used
         // four times and defined once below the list.
         return List({big, big, big, big});
     }, [](LayoutOptions& o) { o.labelWidth = 10; },
     "  [%1, %1, %1, %1]\n\n  %1 := f(alpha + beta + gamma + delta\n\n         + epsilon)\n"},
    {"unknown_type_code", [] { Dag d = dag_new(2, 0); d[0] = dag_header(50, 2); d[1] = reinterpret_cast<DagWord>(N("q")); return d; }, {},
     "\n"},   // unprintable: the printer stops before writing anything
    {"long_sum_breaks_before_sign", [] {
         // On one line the four terms need 4 * 10 + 3 * 3 = 49 columns, more than the 40
         // available. The break falls before the minus, so the continuation line starts with the
         // sign of its own term.
         return Sum({{N("aaaaaaaaaa"), I(1)}, {N("bbbbbbbbbb"), I(-1)}, {N("cccccccccc"), I(1)}, {N("dddddddddd"), I(-1)}});
     }, [](LayoutOptions& o) { o.pageWidth = 40; },
     "  aaaaaaaaaa - bbbbbbbbbb + cccccccccc\n\n         - dddddddddd\n"},
};

class Render2d : public ::testing::TestWithParam<Case> {};

TEST_P(Render2d, ExactText) {
    const Case& c = GetParam();
    // A fresh copy for each row, so a tweak cannot leak into the next one.
    LayoutOptions o = narrow_options(40);
    // Calling an empty std::function throws, hence the test first. The tweak comes after the
    // defaults and so has the last word, even on the page width.
    if (c.tweak) c.tweak(o);
    // Starting from -1 makes the check below fail if the renderer never stores a code.
    int code = -1;
    // The table holds builders rather than DAGs, so the DAG is made here, inside the running test,
    // and not while the table is being initialised.
    std::string text = render_text_2d_string(c.build(), &o, &code);
    // Zero is expected of every row, even of unknown_type_code, whose output is a lone newline.
    EXPECT_EQ(code, 0) << c.name;
    // The text is repeated in the message with real line breaks, because exponents and fraction
    // bars are hard to judge in an escaped string.
    EXPECT_EQ(text, c.expected) << c.name << "\n" << text;
}

// The row name becomes part of the test name, as in Table/Render2d.ExactText/power. GoogleTest
// therefore needs it to be unique and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Table, Render2d, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace

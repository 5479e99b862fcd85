// Two-dimensional forms of special function calls on the character grid and on a fake device.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dag_build.h"
#include "fake_device.h"
#include "typeset/devices/charcell.h"
#include "typeset/typeset.h"
#include "tests/support/named_rows.h"

using namespace tb;

namespace {

using kelvo_test::PrintTo;

// Checks the special layouts of calls such as sum, int, diff, limit, matrix and PIECEWISE in two
// ways. Table rows are rendered on a 40-column character grid and compared as whole texts. The
// later tests run the same kind of DAG through a fake device and inspect the root layout node and
// the recorded draw calls, which reveal node types, positions and inversion marks that plain text
// cannot show. Several tests also pin when a special form gives way to an ordinary call: an unfit
// derivative count, a small part limit or a name that is not in the lookup.
struct Case {
    const char* name;
    std::function<Dag()> build;
    const char* expected;
};

Dag f() { return N("f"); }
Dag x() { return N("x"); }
// Carries the second argument of many forms: eq(N("k"), range(I(1), N("n"))) gives a sum its lower
// line k = 1 and its upper limit n.
Dag eq(Dag a, Dag b) { return Bin(DAG_EQUATION, a, b); }
Dag range(Dag a, Dag b) { return Bin(DAG_RANGE, a, b); }
// A list carrying an attribute name (matrix, row, column).
Dag marked(Dag list, const char* attribute) {
    // Three words: the header, the elements and the attribute. Operand 1 is taken over from the
    // given list, so both lists refer to the same elements.
    Dag d = dag_new(3, DAG_LIST);
    dag_set_op(d, 1, dag_op(list, 1));
    dag_set_op(d, 2, N(attribute));
    return d;
}

// Besides the regular forms, some rows pin a fallback or a limit. The unequal matrix, diff(f, 2)
// and &op with one or three operands stay ordinary calls. The 20-letter limit direction is cut to
// its first 15 letters, and CLOSED around a range end turns < into <=. In diff_mixed the variables
// x, x, y give order 3, and the denominator starts with the variable applied last, so dy stands
// before dx squared.
const Case kCases[] = {
    {"sum_range", [] { return Fn("sum", {f(), eq(N("k"), range(I(1), N("n")))}); },
     "                  n\n"
     "                -----\n"
     "                \\\n"
     "                 )    f\n"
     "                /\n"
     "                -----\n"
     "                k = 1\n"},
    {"sum_index", [] { return Fn("sum", {f(), N("k")}); },
     "                -----\n"
     "                \\\n"
     "                 )    f\n"
     "                /\n"
     "                -----\n"
     "                  k\n"},
    {"sum_bare", [] { return Fn("sum", {f()}); },
     "                -----\n"
     "                \\\n"
     "                 )    f\n"
     "                /\n"
     "                -----\n"},
    {"sum_nested", [] { return Fn("Sum", {Fn("Sum", {f(), N("i")}), N("j")}); },
     "            ----- /-----  \\\n"
     "            \\     |\\      |\n"
     "             )    | )    f|\n"
     "            /     |/      |\n"
     "            ----- |-----  |\n"
     "              j   \\  i    /\n"},
    {"int_definite", [] { return Fn("int", {f(), eq(x(), range(N("a"), N("b")))}); },
     "                  b\n"
     "                 /\n"
     "                |\n"
     "                |   f dx\n"
     "                |\n"
     "               /\n"
     "                 a\n"},
    {"int_indefinite", [] { return Fn("int", {f(), x()}); },
     "                  /\n"
     "                 |\n"
     "                 |  f dx\n"
     "                 |\n"
     "                /\n"},
    {"diff_mixed", [] { return Fn("diff", {Fn("f", {x(), N("y")}), x(), x(), N("y")}); },
     "                3\n"
     "               d\n"
     "             ------ f(x, y)\n"
     "                  2\n"
     "             dy dx\n"},
    {"diff_dollar", [] { return Fn("diff", {f(), Fn("$", {x(), I(3)})}); },
     "                  3\n"
     "                 d\n"
     "                 --- f\n"
     "                   3\n"
     "                 dx\n"},
    {"limit_right", [] { return Fn("limit", {f(), eq(x(), I(0)), N("right")}); },
     "                 lim    f\n"
     "               x -> 0+\n"},
    {"limit_named", [] { return Fn("limit", {f(), eq(x(), I(0)), N("abcdefghijklmnopqrst")}); },
     "                lim            f\n"
     "       x -> 0,abcdefghijklmno\n"},
    {"eval_point", [] { return Fn("eval", {f(), eq(x(), I(1))}); },
     "                f|\n"
     "                 |x = 1\n"},
    {"abs", [] { return Fn("abs", {x()}); },
     "                 | x |\n"},
    {"conjugate", [] { return Fn("conjugate", {N("z")}); },
     "                   _\n"
     "                   z\n"},
    {"factorial", [] { return Fn("factorial", {N("n")}); },
     "                   n!\n"},
    {"neutral", [] { return Fn("&op", {N("a"), N("b")}); },
     "                a &op b\n"},
    {"compose", [] { return Fn("@", {f(), N("g"), N("h")}); },
     "                 f@g@h\n"},
    {"compose_repeated", [] { return Fn("@@", {f(), I(3)}); },
     "                   (3)\n"
     "                  f\n"},
    {"exp_call", [] { return Fn("exp", {x()}); },
     "                 exp(x)\n"},
    {"sqrt_call", [] { return Fn("sqrt", {x()}); },
     "                sqrt(x)\n"},
    {"diff_number", [] { return Fn("diff", {f(), I(2)}); },
     "               diff(f, 2)\n"},
    {"neutral_one", [] { return Fn("&op", {N("a")}); },
     "                 &op(a)\n"},
    {"neutral_three", [] { return Fn("&op", {N("a"), N("b"), N("c")}); },
     "              &op(a, b, c)\n"},
    {"mod_infix", [] { return Fn("mod", {N("a"), N("b")}); },
     "                a mod b\n"},
    {"anglebracket", [] { return Fn("anglebracket", {N("a"), N("b")}); },
     "                < a, b >\n"},
    {"matrix_integers", [] { return Fn("matrix", {List({List({I(1), I(-20)}), List({I(300), I(4)})})}); },
     "              [  1    -20]\n"
     "              [          ]\n"
     "              [300      4]\n"},
    {"matrix_spread", [] { return Fn("matrix", {List({List({N("aaaaaaaaaaaaaaaaaa"), N("b")}), List({N("c"), N("dddddddddddddddddd")}), List({N("e"), N("f")})})}); },
     "        [aaaaaaaaaaaaaaaaaa , b]\n"
     "        [                      ]\n"
     "        [c , dddddddddddddddddd]\n"
     "        [                      ]\n"
     "        [e ,                  f]\n"},
    {"matrix_rows", [] { return Fn("matrix", {List({List({N("aaaaaaaaaaaa"), N("bbbbbbbbbbbb")}), List({N("c"), N("d")})})}); },
     "        [aaaaaaaaaaaa , bbbbbbbbbbbb]\n"
     "\n"
     "        [c , d]\n"},
    {"matrix_unequal", [] { return Fn("matrix", {List({List({I(1), I(2)}), List({I(3)})})}); },
     "         matrix([[1, 2], [3]])\n"},
    {"vector_column", [] { return marked(List({N("a"), N("bbb"), N("c")}), "column"); },
     "                 [ a ]\n"
     "                 [   ]\n"
     "                 [bbb]\n"
     "                 [   ]\n"
     "                 [ c ]\n"},
    {"vector_row_call", [] { return Fn("vector", {List({N("a"), N("b")})}); },
     "                [a    b]\n"},
    {"table_call", [] { return Fn("TABLE", {List({eq(N("a"), I(1)), eq(N("b"), I(2))})}); },
     "  table([\n"
     "\n"
     "        a = 1\n"
     "\n"
     "        b = 2\n"
     "\n"
     "        ])\n"},
    {"array_call", [] { return Fn("ARRAY", {List({range(I(1), I(2))}), List({eq(Tref(N("A"), {I(1)}), I(5))})}); },
     "  array(1 .. 2, [\n"
     "\n"
     "        A[1] = 5\n"
     "\n"
     "        ])\n"},
    {"piecewise", [] { return Fn("PIECEWISE", {List({I(1), eq(x(), range(N("a"), Fn("CLOSED", {N("b")})))}), List({I(0), N("otherwise")})}); },
     "         { 1        a < x <= b\n"
     "         {\n"
     "         { 0        otherwise\n"},
    {"diff_huge_count", [] { return Fn("diff", {f(), Fn("$", {x(), Big("100000000000000000000")})}); },
     "   diff(f, x $ 100000000000000000000)\n"},
};

class SpecialRender : public ::testing::TestWithParam<Case> {};

TEST_P(SpecialRender, ExactText) {
    const Case& c = GetParam();
    LayoutOptions o;
    layout_options_init(LAYOUT_PRESET_CHARACTER_CELL, &o, nullptr);
    // Must follow the preset. The expected texts are centred or broken for exactly 40 columns.
    o.pageWidth = 40;
    int code = -1;
    // On this device exp(x) and sqrt(x) come out as plain calls; the raised exponent is tested on
    // the fake device further down.
    std::string text = render_text_2d_string(c.build(), &o, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(text, c.expected) << text;
}

INSTANTIATE_TEST_SUITE_P(Table, SpecialRender, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// ---- on the fake device ----------------------------------------------------------------------

constexpr int kCallNode = 54;   // a call shown in a special form
// Symbol codes handed to drawsOfType to find an operator's own draw calls. They are repeated here
// as plain numbers, so a renumbering in the layout has to be carried over.
constexpr int kSumSign = 205, kProdSign = 206, kIntegralSign = 200, kEvalBar = 210, kPartialD = 157;

TEST(SpecialFake, ExpOfOneIsTheLetterAlone) {
    FakeDevice dev;
    ASSERT_EQ(dev.run(Fn("exp", {I(1)})), 0);
    const TypesetNode* n = dev.root();
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->type, 60);
    // A single child means that no exponent was laid out beside the letter.
    EXPECT_EQ(n->firstCount, 1);
    ASSERT_EQ(dev.drawsOf("e").size(), 1u);
    // The total matters as well as the count of "e": a superscript 1 drawn next to it would make
    // two.
    EXPECT_EQ(dev.draws().size(), 1u);
}

TEST(SpecialFake, ExpOfXIsASuperscriptOverE) {
    FakeDevice dev;
    ASSERT_EQ(dev.run(Fn("exp", {N("x")})), 0);
    auto e = dev.drawsOf("e");
    auto x = dev.drawsOf("x");
    // Both sizes are asserted before the [0] accesses below, which would be undefined on an empty
    // result.
    ASSERT_EQ(e.size(), 1u);
    ASSERT_EQ(x.size(), 1u);
    EXPECT_GT(x[0].x, e[0].x);
    // Vertical positions grow downwards on this device, so the raised exponent has the smaller y.
    EXPECT_LT(x[0].y, e[0].y);   // raised
}

// Half a blank (metric 12) keeps the integrand clear of the sign box.
TEST(SpecialFake, DefiniteIntegralKeepsHalfABlankAfterTheSignBox) {
    FakeDevice dev;
    ASSERT_EQ(dev.run(Fn("int", {N("f"), eq(N("x"), range(N("a"), N("b")))})), 0);
    const TypesetNode* n = dev.root();
    ASSERT_EQ(n->type, kCallNode);
    // Fatal checks, since the next lines index into the children and are meaningful only for this
    // node shape.
    ASSERT_EQ(n->firstCount, 3);
    // Child 1 has to start where the sign box ends plus the device's metric 12, so the gap follows
    // the font instead of being a fixed number.
    EXPECT_EQ(n->firstArray[1].x, n->firstArray[0].node->width + dev.context()->device->fontMetric(dev.context(), 0, 0, 12));
    EXPECT_EQ(n->firstArray[0].node->type, 55);
}

// One operator name with the sign to look for and the mark expected on it.
struct InertCase {
    const char* name;
    std::function<Dag()> build;
    int signType;   // the operator symbol, or 0 for a text
    // Read only when signType is 0, as for the two limit rows, whose operator is the drawn word
    // "lim".
    const char* signText;
    // The value that the inverted flag must have on every draw call of the sign.
    bool inert;
};

// The rows come in pairs that differ only in the capital letter of the name and in the expected
// mark, so each operator is tested both with and without inversion.
const InertCase kInertCases[] = {
    {"Int", [] { return Fn("Int", {f(), x()}); }, kIntegralSign, "", true},
    {"int", [] { return Fn("int", {f(), x()}); }, kIntegralSign, "", false},
    {"Sum", [] { return Fn("Sum", {f(), N("k")}); }, kSumSign, "", true},
    {"sum", [] { return Fn("sum", {f(), N("k")}); }, kSumSign, "", false},
    {"Product", [] { return Fn("Product", {f(), N("k")}); }, kProdSign, "", true},
    {"product", [] { return Fn("product", {f(), N("k")}); }, kProdSign, "", false},
    {"Limit", [] { return Fn("Limit", {f(), eq(x(), I(0))}); }, 0, "lim", true},
    {"limit", [] { return Fn("limit", {f(), eq(x(), I(0))}); }, 0, "lim", false},
    {"Diff", [] { return Fn("Diff", {f(), x()}); }, kPartialD, "", true},
    {"diff", [] { return Fn("diff", {f(), x()}); }, kPartialD, "", false},
    {"Eval", [] { return Fn("Eval", {f(), eq(x(), I(1))}); }, kEvalBar, "", true},
    {"eval", [] { return Fn("eval", {f(), eq(x(), I(1))}); }, kEvalBar, "", false},
};

class InertMark : public ::testing::TestWithParam<InertCase> {};

TEST_P(InertMark, ReachesTheDrawCallsOfTheOperatorOnly) {
    const InertCase& c = GetParam();
    FakeDevice dev;
    ASSERT_EQ(dev.run(c.build()), 0);
    // For Int this collects the draws of symbol 200; for Limit, with signType 0, the draws of the
    // text "lim".
    auto signs = c.signType ? dev.drawsOfType(c.signType) : dev.drawsOf(c.signText);
    // Without this an operator that drew nothing would pass, because the loop below would have
    // nothing to check.
    ASSERT_FALSE(signs.empty());
    // An operator may draw its sign more than once, and each of those draws has to carry the same
    // mark.
    for (const FakeDraw& d : signs) EXPECT_EQ(d.inverted, c.inert);
    // The operand f is never marked.
    auto fs = dev.drawsOf("f");
    // Exactly one f is expected, which also makes the access to fs[0] valid.
    ASSERT_EQ(fs.size(), 1u);
    EXPECT_FALSE(fs[0].inverted);
}

INSTANTIATE_TEST_SUITE_P(Table, InertMark, ::testing::ValuesIn(kInertCases),
                         [](const ::testing::TestParamInfo<InertCase>& i) { return std::string(i.param.name); });

// There is no expected value in a row, because all rows share one outcome: special by default, an
// ordinary call under the small limit.
struct DeclineCase {
    const char* name;
    std::function<Dag()> build;
};

// Forms that test their parts against partLimit; with a limit of 1 each shows as a call.
const DeclineCase kNarrowCases[] = {
    {"int_limits", [] { return Fn("int", {f(), eq(x(), range(N("a"), N("b")))}); }},
    {"sum_lower_part", [] { return Fn("sum", {f(), eq(N("k"), range(I(1), N("n")))}); }},
    {"product_index", [] { return Fn("product", {f(), N("k")}); }},
    {"diff_denominator", [] { return Fn("diff", {f(), x()}); }},
    {"limit_line", [] { return Fn("limit", {f(), eq(x(), I(0))}); }},
    {"conjugate_operand", [] { return Fn("conjugate", {N("z")}); }},
    {"sqrt_operand", [] { return Fn("sqrt", {N("z")}); }},
};

class NarrowPartLimit : public ::testing::TestWithParam<DeclineCase> {};

TEST_P(NarrowPartLimit, LayoutDeclinesToAnOrdinaryCall) {
    const DeclineCase& c = GetParam();
    FakeDevice wide;
    ASSERT_EQ(wide.run(c.build()), 0);
    // Shows that the form is special when there is room. Without this, a name that never had a
    // special layout would pass the narrow half too.
    EXPECT_NE(wide.root()->type, DAG_FUNCTION);
    FakeDevice narrow;
    // The DAG is built anew and given to a second device; the last argument is the part limit of
    // 1.
    ASSERT_EQ(narrow.run(c.build(), 200, 1), 0);
    EXPECT_EQ(narrow.root()->type, DAG_FUNCTION);
    // One left parenthesis is the call's own, so none of the arguments has been bracketed as well.
    EXPECT_EQ(narrow.drawsOfType(G_LPAREN).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Table, NarrowPartLimit, ::testing::ValuesIn(kNarrowCases),
                         [](const ::testing::TestParamInfo<DeclineCase>& i) { return std::string(i.param.name); });

// A plain TEST, so it belongs to the suite NarrowPartLimit, while the rows above are registered
// under Table/NarrowPartLimit. One device is used for several runs here, and each group of checks
// refers to the run just before it.
TEST(NarrowPartLimit, RowsAndColumnsTakeTheirNarrowForms) {
    FakeDevice dev;
    // A matrix: bracketed rows that the line breaker puts on lines of their own.
    ASSERT_EQ(dev.run(Fn("matrix", {List({List({I(1), I(2)}), List({I(3), I(4)})})}), 200, 1), 0);
    ASSERT_EQ(dev.root()->type, TS_MATRIX);
    EXPECT_TRUE(dev.root()->flags & TSF_BREAK);
    // One line for each of the two matrix rows.
    EXPECT_EQ(dev.context()->lines->count, 2);
    // A column vector: a row.
    ASSERT_EQ(dev.run(marked(List({N("a"), N("b")}), "column"), 200, 1), 0);
    const TypesetNode* inner = dev.root()->firstArray[0].node;
    // Equal y means side by side, although the attribute asks for a column.
    EXPECT_EQ(inner->firstArray[0].y, inner->firstArray[1].y);
    // Two elements in a row need one comma between them.
    EXPECT_EQ(dev.drawsOfType(G_COMMA).size(), 1u);
    ASSERT_EQ(dev.run(marked(List({N("a"), N("b")}), "column")), 0);
    // Fetched again because the pointer above came from the layout of the previous run.
    inner = dev.root()->firstArray[0].node;
    // With the default limit the first element lies above the second, y growing downwards.
    EXPECT_LT(inner->firstArray[0].y, inner->firstArray[1].y);
    // A piecewise definition: comma-separated lines after the brace.
    Dag pw = Fn("PIECEWISE", {List({I(1), N("c")}), List({I(0), N("otherwise")})});
    ASSERT_EQ(dev.run(pw, 200, 1), 0);
    EXPECT_TRUE(dev.root()->flags & TSF_BREAK);
    // One comma in each of the two pieces, between the value and its condition.
    EXPECT_EQ(dev.drawsOfType(G_COMMA).size(), 2u);
    EXPECT_EQ(dev.context()->lines->count, 2);
    ASSERT_EQ(dev.run(pw), 0);
    // The same DAG with the default limit is flagged atomic, where the narrow form was flagged for
    // breaking.
    EXPECT_TRUE(dev.root()->flags & TSF_ATOMIC);
    // Zero after the two commas of the previous run also shows that draw calls are counted per
    // run.
    EXPECT_EQ(dev.drawsOfType(G_COMMA).size(), 0u);
}

// ---- derivative counts -------------------------------------------------------------------------

TEST(DerivativeCounts, CountsThatDoNotFitShowAnOrdinaryCall) {
    // The first count, 10 to the 20th, is too large even for 64 bits. In the second, each count of
    // 2000000000 fits a signed 32-bit integer, but their sum of 4000000000 does not, so the total
    // has to be checked as well as the parts. The last two are whole numbers that are not
    // positive.
    const Dag shapes[] = {
        Fn("diff", {f(), Fn("$", {x(), Big("100000000000000000000")})}),
        Fn("diff", {f(), Fn("$", {x(), I(2000000000)}), Fn("$", {N("y"), I(2000000000)})}),
        Fn("diff", {f(), Fn("$", {x(), I(0)})}),
        Fn("diff", {f(), Fn("$", {x(), I(-2)})}),
    };
    // A new device for each shape keeps the results apart.
    for (Dag d : shapes) {
        FakeDevice dev;
        ASSERT_EQ(dev.run(d), 0);
        EXPECT_EQ(dev.root()->type, DAG_FUNCTION);
    }
}

// The inner call gives one y and the list gives two x, so the order is 1 + 2 = 3. As in
// diff_mixed, the variable applied last comes first in the denominator: dx squared, then dy.
TEST(DerivativeCounts, ListsAndNestedCallsAreCollected) {
    // diff(diff(f, y), [x, x]) is d^3 f / (d x^2 d y).
    LayoutOptions o;
    layout_options_init(LAYOUT_PRESET_CHARACTER_CELL, &o, nullptr);
    o.pageWidth = 40;
    int code = -1;
    std::string text = render_text_2d_string(
        Fn("diff", {Fn("diff", {f(), N("y")}), List({x(), x()})}), &o, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(text,
              "                   3\n"
              "                  d\n"
              "                ------ f\n"
              "                  2\n"
              "                dx  dy\n");
}

// The name has to match as a whole: "absolute" begins with "abs" and is still laid out as an
// ordinary call.
TEST(SpecialLookup, CallOfSpecialFormBecomesTypeFiftyFour) {
    FakeDevice dev;
    ASSERT_EQ(dev.run(Fn("abs", {x()})), 0);
    EXPECT_EQ(dev.root()->type, kCallNode);
    ASSERT_EQ(dev.run(Fn("absolute", {x()})), 0);
    EXPECT_EQ(dev.root()->type, DAG_FUNCTION);
}

}  // namespace

// Display denormalisation of products.

#include <gtest/gtest.h>

#include "dag_build.h"
#include "typeset/devices/charcell.h"
#include "typeset/typeset.h"
#include "tovu/encode.h"

using namespace tb;

namespace {

TEST(Denormalise, RewritesProducts) {
    struct Row { const char* name; Dag in; Dag expected; };
    Dag x = N("x"), y = N("y");
    // Where there are negative exponents, the expected form has two pairs: the numerator with
    // exponent 1, then the denominator with exponent -1. For x^2*y^-3 these sides are a product
    // holding x^2 and one holding y^3. With nothing on top, the numerator is the integer 1.
    const Row rows[] = {
        {"inverse", Prod({{x, I(-1)}}), Prod({{I(1), I(1)}, {x, I(-1)}})},
        {"half power", Prod({{x, Q(1, 2)}}), Prod({{Fn("sqrt", {x}), I(1)}})},
        {"inverse half power", Prod({{x, Q(-1, 2)}}), Prod({{I(1), I(1)}, {Prod({{Fn("sqrt", {x}), I(1)}}), I(-1)}})},
        // A side of one pair collapses only when its exponent was 1.
        {"mixed", Prod({{x, I(2)}, {y, I(-3)}}), Prod({{Prod({{Pow(x, I(2)), I(1)}}), I(1)}, {Prod({{Pow(y, I(3)), I(1)}}), I(-1)}})},
        {"single numerator collapses", Prod({{x, I(1)}, {y, I(-1)}}), Prod({{x, I(1)}, {y, I(-1)}})},
        {"float exponent negated", Prod({{x, F(-15, -1)}}), Prod({{I(1), I(1)}, {Prod({{Pow(x, F(15, -1)), I(1)}}), I(-1)}})},
        {"inside a sum", Sum({{Prod({{x, I(-2)}}), I(3)}}), Sum({{Prod({{I(1), I(1)}, {Prod({{Pow(x, I(2)), I(1)}}), I(-1)}}), I(3)}})},
    };
    for (const Row& r : rows) {
        Dag out = denormalise_dag(r.in);
        // Structural comparison is used because the expected expression is built separately from
        // the result.
        EXPECT_TRUE(dag_equal(out, r.expected)) << r.name << ": " << dag_to_text(out);
    }
}

TEST(Denormalise, WithoutProductsTheSameDagComesBack) {
    Dag d = Sum({{N("x"), I(2)}, {Fn("f", {N("y")}), I(1)}});
    // The very same handle must come back, not an equal copy, and null passes through as null.
    EXPECT_EQ(denormalise_dag(d), d);
    EXPECT_EQ(denormalise_dag(nullptr), nullptr);
}

TEST(Denormalise, EqualPowersAreShared) {
    Dag p = Prod({{N("x"), I(2)}, {N("y"), I(1)}});
    Dag q = Prod({{N("x"), I(2)}, {N("z"), I(1)}});
    // Same factor and exponent DAGs in both products.
    dag_set_op(q, 1, dag_op(p, 1));
    // Now both products hold the identical nodes for x and 2, so only y and z tell them apart.
    dag_set_op(q, 2, dag_op(p, 2));
    Dag out = denormalise_dag(dag_new2(DAG_EQUATION, p, q));
    // Operand 1 of each rewritten product is the new power node x^2. The same handle is expected
    // on both sides of the equation, not two equal nodes.
    EXPECT_EQ(dag_op(dag_op(out, 1), 1), dag_op(dag_op(out, 2), 1));
}

TEST(Denormalise, ResultShowsAsFraction) {
    Dag d = denormalise_dag(Prod({{N("x"), I(1)}, {N("y"), I(-2)}}));
    LayoutOptions o;
    layout_options_init(LAYOUT_PRESET_CHARACTER_CELL, &o, nullptr);
    // The layout is centred on the page: the 4-column bar leaves 16 of 20 columns, so 8 blanks
    // stand before it. The exponent 2 takes a line of its own above y.
    o.pageWidth = 20;
    // Starting from -1 shows that the 0 checked below was really written by the call.
    int code = -1;
    EXPECT_EQ(render_text_2d_string(d, &o, &code), "         x\n        ----\n          2\n         y\n");
    EXPECT_EQ(code, 0);
}

}  // namespace

namespace {

// Exponents read without their parts are kept as they are (never negated or taken for 1/2).
TEST(Denormalise, ExponentsWithoutPartsAreKept) {
    // Size 1 leaves no room for operands, so code that reads a numerator or mantissa here without
    // checking the length would go past the node.
    Dag bareRat = dag_new(1, DAG_RATIONAL);
    Dag bareFloat = dag_new(1, DAG_FLOAT);
    Dag halfRat = dag_new(3, DAG_RATIONAL);   // both parts empty
    for (Dag e : {bareRat, bareFloat, halfRat}) {
        Dag p = Prod({{N("x"), e}});
        Dag out = denormalise_dag(p);
        ASSERT_EQ(dag_type(out), DAG_PROD);
        Dag power = dag_op(out, 1);
        ASSERT_EQ(dag_type(power), DAG_POWER) << dag_to_text(out);
        // The exponent must be the same node as before, and the power stays in the first pair
        // instead of moving under a fraction bar.
        EXPECT_EQ(dag_op(power, 2), e);
    }
}

}  // namespace

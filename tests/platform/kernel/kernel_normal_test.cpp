// The normal form of a polynomial must be GiNaC's own normal() and numer_denom(), object for
// object: equal by is_equal and printed alike, over a table of forms and a few thousand seeded
// random polynomials in names and calls; and what it does not take (quotients, floats, roots,
// exps that normal() writes as powers of one another) it must refuse, so that GiNaC runs.

#include "platform/kernel/kernel_normal.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "tests/platform/kernel/ginac_text.h"

namespace {

using namespace GiNaC;

using kernel_test::ginacText;

// Compares both forms with GiNaC's; answers a message, empty when they agree.
std::string mismatch(const ex& e) {
    ex normal, split;
    if (!kernel_polynomial_normal(e, &normal)) return "normal refused " + ginacText(e);
    if (!kernel_polynomial_numer_denom(e, &split)) return "numer_denom refused " + ginacText(e);
    const ex theirNormal = e.normal(), theirSplit = e.numer_denom();
    if (!normal.is_equal(theirNormal) || ginacText(normal) != ginacText(theirNormal))
        return ginacText(e) + ": normal " + ginacText(normal) + " but GiNaC gives " + ginacText(theirNormal);
    if (!split.is_equal(theirSplit) || ginacText(split) != ginacText(theirSplit))
        return ginacText(e) + ": numer_denom " + ginacText(split) + " but GiNaC gives " + ginacText(theirSplit);
    return "";
}

struct Fixture {
    symbol x{"x"}, y{"y"};
};

// A row of the tables below: an expression and what it stands for.
struct Form {
    const char* name;
    ex e;
};

TEST(KernelPolynomialNormal, AgreesWithGinacOnEachForm) {
    Fixture f;
    const symbol &x = f.x, &y = f.y;
    const Form rows[] = {
        {"number", ex(7)},
        {"rational", ex(numeric(-3, 4))},
        {"zero", ex(0)},
        {"name", x},
        {"power of a name", pow(x, 3)},
        {"monomial over a number", numeric(5, 6) * pow(x, 2) * y},
        {"sum over one denominator", numeric(1, 8) * x + numeric(3, 8)},
        {"coefficients sharing a factor with the denominator", numeric(2, 3) * x + numeric(4, 9) * y},
        {"integer coefficients", 4 * x + 6 * y + 2},
        {"sum expanding to a number", x * (x + 1) - pow(x, 2) - x + numeric(1, 2)},
        {"sum expanding to zero", x * (x + 1) - pow(x, 2) - x},
        {"sum expanding to one term", numeric(1, 2) * x * (x + 2) - x},
        {"product inside a sum", numeric(-1, 2) * y * (2 * x + pow(x, 2)) + 3},
        {"dsolve resonance answer", numeric(1, 8) * sin(2 * x) + cos(2 * x) - numeric(1, 4) * x * cos(2 * x)},
        {"dsolve double root answer",
         -2 * exp(x) + 2 * exp(2 * x) - numeric(1, 2) * exp(x) * (2 * x + pow(x, 2))},
        {"sines and cosines of one angle", numeric(1, 4) * pow(sin(x), 2) * cos(x) - numeric(2, 3) * pow(cos(x), 3) + x},
        {"calls of two names", sin(x + y) * numeric(3, 5) + cos(numeric(1, 2) * y) * x},
        {"exps of fractions of one name", exp(numeric(1, 3) * x) + numeric(1, 2) * exp(x) * x},
        {"exps of negative multiples", exp(-x) + numeric(1, 7) * exp(-3 * x)},
        {"one exp of a sum", numeric(1, 2) * exp(x + 1) * x + exp(x + 1)},
        {"square of a sum with an exp", exp(x) * (exp(x) + 1) + numeric(1, 3)},
        {"power of a call", numeric(2, 5) * pow(sin(2 * x), 3) + x},
    };
    for (const auto& row : rows) EXPECT_EQ(mismatch(row.e), "") << row.name;
}

// Seeded random polynomials over the rationals in names and calls, as sums (which is how
// simplify meets them), each term with at most one exp of a multiple of x: all of them taken.
TEST(KernelPolynomialNormal, AgreesWithGinacOnRandomPolynomials) {
    Fixture f;
    std::mt19937 rng(58);
    const ex x = f.x, y = f.y;
    const ex atoms[] = {x, y, sin(x), cos(2 * x), sin(x + y), cos(numeric(1, 3) * y + 1)};
    const ex exps[] = {exp(x), exp(2 * x), exp(numeric(1, 2) * x), exp(numeric(5, 3) * x)};
    const ex coefficients[] = {ex(1), ex(-1), ex(2), ex(numeric(1, 2)), ex(numeric(-3, 4)), ex(numeric(5, 6)),
                               ex(numeric(7, 12))};
    auto coefficient = [&] { return coefficients[rng() % std::size(coefficients)]; };
    std::function<ex(int)> make = [&](int depth) -> ex {
        int kind = depth == 0 ? 0 : int(rng() % 4);
        switch (kind) {
        case 1: return make(depth - 1) + make(depth - 1) * coefficient();
        case 2: return make(depth - 1) * make(depth - 1);
        case 3: return pow(atoms[rng() % std::size(atoms)], int(rng() % 3 + 1));
        default: return atoms[rng() % std::size(atoms)] * coefficient();
        }
    };
    int failures = 0;
    for (int i = 0; i < 3000 && failures < 5; ++i) {
        ex e = make(3) + make(2) * coefficient();
        for (const ex& call : exps)
            if (rng() % 2 == 0) e += make(1) * call;
        std::string m = mismatch(e);
        if (!m.empty()) {
            ++failures;
            ADD_FAILURE() << "case " << i << ": " << m;
        }
    }
}

TEST(KernelPolynomialNormal, RefusesWhatItDoesNotTake) {
    Fixture f;
    const symbol &x = f.x, &y = f.y;
    const Form rows[] = {
        {"quotient by a name", numeric(2, 3) / x + numeric(1, 3) * pow(x, 2)},
        {"quotient by a sum", x / (x + 1) + 1},
        {"float coefficient", numeric(2.5) * x + 1},
        {"complex coefficient", I * x + 1},
        {"root", sqrt(x) + 1},
        {"root of a number", sqrt(ex(2)) * x + 1},
        {"constant", Pi * x + 1},
        {"call of a call", sin(cos(x)) + x},
        {"call of an unexpanded argument", sin(x * (x + 1)) + x},
        {"exps of opposite signs", exp(x) + exp(-x)},
        {"exps of a name and a sum", exp(x) + exp(x + 1)},
        {"exps of two names", exp(x) + exp(y)},
        {"two exps of one name in one term", exp(x) * exp(2 * x) + 1},
        {"product holding a sum", numeric(1, 2) * y * (x + 1)},
        {"power of a sum", pow(x + 1, 2)},
        {"list", lst{x, y}},
    };
    for (const auto& row : rows) {
        ex out = 17;
        EXPECT_FALSE(kernel_polynomial_normal(row.e, &out)) << row.name;
        EXPECT_FALSE(kernel_polynomial_numer_denom(row.e, &out)) << row.name;
        EXPECT_TRUE(out.is_equal(17)) << row.name << ": result written on refusal";
    }
}

}  // namespace

// The elementary derivative must be GiNaC's own derivative, object for object: equal by is_equal
// and printed alike, over a table of forms and a few thousand seeded random expressions; and it
// must refuse what it does not take, so that the caller's general path runs.

#include "platform/kernel/kernel_diff.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <stdexcept>
#include <string>

#include "tests/platform/kernel/ginac_text.h"

namespace {

using namespace GiNaC;

using kernel_test::ginacText;

// Compares with GiNaC's diff; answers a message, empty when they agree.  Where GiNaC's diff
// raises an error (a derivative at a pole) the elementary one must raise the same.
std::string mismatch(const ex& e, const symbol& x) {
    ex mine, theirs;
    std::string mineError, theirError;
    bool taken = true;
    try {
        taken = kernel_diff_elementary(e, x, &mine);
    } catch (const std::exception& error) {
        mineError = error.what();
    }
    if (!taken) return "refused " + ginacText(e);
    try {
        theirs = e.diff(x);
    } catch (const std::exception& error) {
        theirError = error.what();
    }
    if (mineError != theirError)
        return ginacText(e) + ": error \"" + mineError + "\" against \"" + theirError + "\"";
    if (!mine.is_equal(theirs) || ginacText(mine) != ginacText(theirs))
        return ginacText(e) + ": " + ginacText(mine) + " but GiNaC gives " + ginacText(theirs);
    return "";
}

struct Fixture {
    symbol x{"x"}, y{"y"}, z{"z"};
};

TEST(KernelDiffElementary, AgreesWithGinacOnEachForm) {
    Fixture f;
    const symbol &x = f.x, &y = f.y;
    const struct {
        const char* name;
        ex e;
    } rows[] = {
        {"number", ex(7)},
        {"rational", ex(numeric(3, 4))},
        {"constant", Pi},
        {"the variable", x},
        {"another variable", y},
        {"sum with number term", 3 * x + y + 5},
        {"sum free of x", y + 2},
        {"power", pow(x, 3)},
        {"rational power", pow(x, numeric(1, 2))},
        {"negative power", pow(x, -2)},
        {"power of a sum", pow(x + y, 4)},
        {"benchmark product", pow(x, 3) * sin(x)},
        {"product with coefficient", -5 * pow(x, 2) * y * cos(x)},
        {"complex coefficient", I * x * exp(x)},
        {"float coefficient", numeric(2.5) * pow(x, 2)},
        {"quotient", sin(x) / (1 + pow(x, 2))},
        {"nested calls", sin(cos(pow(x, 2) + 1))},
        {"logarithm", log(x + y)},
        {"inverse functions", asin(x) + acos(2 * x) + atan(x * y)},
        {"hyperbolic", sinh(x) * cosh(x) + tanh(pow(x, 2))},
        {"inverse hyperbolic", asinh(x) + acosh(x + 2) + atanh(x / 2)},
        {"tan of a product", tan(x * y)},
        {"exp power", pow(exp(x), 3)},
        {"call free of x", sin(y) * x},
        {"sum of products", x * y + pow(x, 2) * sin(y) + exp(x) * log(x)},
    };
    for (const auto& row : rows) EXPECT_EQ(mismatch(row.e, x), "") << row.name;
}

// Seeded random expressions of the forms taken, up to depth 4.
TEST(KernelDiffElementary, AgreesWithGinacOnRandomExpressions) {
    Fixture f;
    std::mt19937 rng(58);
    const ex leaves[] = {f.x, f.y, f.z, ex(2), ex(-3), ex(numeric(1, 3)), Pi};
    const std::function<ex(const ex&)> calls[] = {
        [](const ex& a) { return sin(a); },  [](const ex& a) { return cos(a); },
        [](const ex& a) { return exp(a); },  [](const ex& a) { return log(a); },
        [](const ex& a) { return atan(a); }, [](const ex& a) { return tanh(a); },
    };
    const ex exponents[] = {ex(2), ex(3), ex(-1), ex(numeric(1, 2)), ex(numeric(-3, 2))};
    // A zero operand is passed through unchanged: log(0) or 0^(-1) would raise while GiNaC
    // builds the object, which then leaks.
    std::function<ex(int)> make = [&](int depth) -> ex {
        int kind = depth == 0 ? 0 : int(rng() % 5);
        switch (kind) {
        case 1: return make(depth - 1) + make(depth - 1) * int(rng() % 5 + 1);
        case 2: return make(depth - 1) * make(depth - 1);
        case 3: {
            ex base = make(depth - 1);
            return base.is_zero() ? base : pow(base, exponents[rng() % std::size(exponents)]);
        }
        case 4: {
            ex arg = make(depth - 1);
            return arg.is_zero() ? arg : calls[rng() % std::size(calls)](arg);
        }
        default: return leaves[rng() % std::size(leaves)];
        }
    };
    int failures = 0;
    for (int i = 0; i < 3000 && failures < 5; ++i) {
        ex e = make(4);
        std::string m = mismatch(e, f.x);
        if (!m.empty()) {
            ++failures;
            ADD_FAILURE() << "case " << i << ": " << m;
        }
    }
}

DECLARE_FUNCTION_1P(kernel_diff_test_unknown)
REGISTER_FUNCTION(kernel_diff_test_unknown, dummy())

TEST(KernelDiffElementary, RefusesWhatItDoesNotTake) {
    Fixture f;
    const symbol& x = f.x;
    const struct {
        const char* name;
        ex e;
    } rows[] = {
        {"symbolic exponent", pow(x, f.y)},
        {"variable exponent", pow(2, x)},
        {"unknown function", kernel_diff_test_unknown(x)},
        {"unknown function inside a sum", sin(x) + kernel_diff_test_unknown(pow(x, 2))},
        {"explicit derivative", abs(x)},
        {"list", lst{x, pow(x, 2)}},
    };
    for (const auto& row : rows) {
        ex out = 17;
        EXPECT_FALSE(kernel_diff_elementary(row.e, x, &out)) << row.name;
        EXPECT_TRUE(out.is_equal(17)) << row.name << ": result written on refusal";
    }
}

}  // namespace

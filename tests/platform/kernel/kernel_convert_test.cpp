// Results as the worksheet gets them: the order of the terms of a printed sum and of the factors
// of a product does not depend on the process.  The arithmetic library orders its operands by
// hash values that follow the order in which names were first made (and load addresses), so
// each row is evaluated in two child processes that make the row's names in opposite orders
// first; both must print the same text.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include <ginac/ginac.h>

#include "kkernel_test_support.h"
#include "platform/kernel/KValue.h"
#include "tovu/encode.h"

namespace {

using namespace kernel_test;

struct OrderCase {
    const char* name;
    std::vector<std::string> names;   // made first, in this order and in the reverse order
    const char* statement;
};

class KernelPrintedOrderTest : public KernelTest, public ::testing::WithParamInterface<OrderCase> {
protected:
    std::string printedAfterMaking(const std::vector<std::string>& names) {
        return inChild([&] {
            std::string list;
            for (const auto& n : names) list += (list.empty() ? "" : ",") + n + ",sin(" + n + "),exp(" + n + ")";
            run("[" + list + "]:");
            Recorder rec = run(GetParam().statement);
            return rec.printed("ERROR") + "|" + rec.printed("RESULT");
        });
    }
};

TEST_P(KernelPrintedOrderTest, SameInEveryProcess) {
    const OrderCase& c = GetParam();
    std::vector<std::string> reversed(c.names.rbegin(), c.names.rend());
    std::string forward = printedAfterMaking(c.names);
    EXPECT_EQ(forward.rfind("<none>|", 0), 0u) << "an error where none was expected: " << forward;
    EXPECT_EQ(printedAfterMaking(reversed), forward) << c.statement;
}

const OrderCase orderCases[] = {
    {"calls_and_names", {"ka", "kb", "kc"}, "expand((sin(ka)+kb+exp(kc)+2)^2);"},
    {"calls_only", {"la", "lb", "lc"}, "expand((cos(la)+sin(lb)+exp(lc))^3);"},
    {"calls_beside_one_variable", {"ma", "mb"}, "expand((ma+1)*(sin(ma)+exp(mb)+ln(mb)));"},
    {"powers_of_sums_as_factors", {"na", "nb"}, "(na+1)^2*(nb+1)^3*sin(na)*exp(nb);"},
    {"calls_with_sums_inside", {"pa", "pb"}, "sin(pa+pb)+sin(pa-pb)+exp(pa+1)+exp(pb+1);"},
    {"polynomial", {"qa", "qb", "qc"}, "expand((qc+2*qb-qa+1)^3);"},
};

INSTANTIATE_TEST_SUITE_P(Cases, KernelPrintedOrderTest, ::testing::ValuesIn(orderCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The exponents of x, y and z in one printed term ("35*x^3*y*z^2", "y", "1").
std::array<int, 3> exponents(const std::string& term) {
    std::array<int, 3> e{};
    std::size_t at = 0;
    while (at < term.size()) {
        std::size_t end = term.find('*', at);
        if (end == std::string::npos) end = term.size();
        const std::string factor = term.substr(at, end - at);
        if (!factor.empty() && factor[0] >= 'x' && factor[0] <= 'z')
            e[factor[0] - 'x'] = factor.size() > 2 && factor[1] == '^' ? std::stoi(factor.substr(2)) : 1;
        at = end + 1;
    }
    return e;
}

// A long sum of monomials prints by falling degree, then by falling exponents of the names in
// alphabetical order, for sums short and long (their keys are sorted by different means).
TEST_F(KernelTest, MonomialsOfALongSumPrintInDegreeThenNameOrder) {
    struct Row {
        int power;
        std::size_t terms;
    } rows[] = {{6, 84}, {10, 286}, {14, 680}};
    for (const Row& r : rows) {
        const std::string printed = run("expand((z+y+x+1)^" + std::to_string(r.power) + ");").printed("RESULT");
        std::vector<std::array<int, 3>> terms;
        std::size_t start = 0;
        for (std::size_t i = 1; i <= printed.size(); ++i) {
            if (i == printed.size() || printed[i] == '+') {
                terms.push_back(exponents(printed.substr(start, i - start)));
                start = i + 1;
            }
        }
        ASSERT_EQ(terms.size(), r.terms) << printed.substr(0, 200);
        for (std::size_t i = 1; i < terms.size(); ++i) {
            const auto& a = terms[i - 1];
            const auto& b = terms[i];
            const int da = a[0] + a[1] + a[2], db = b[0] + b[1] + b[2];
            ASSERT_TRUE(da > db || (da == db && a > b)) << "power " << r.power << ", term " << i;
        }
    }
}

// ---- sums pinned byte for byte -------------------------------------------------------------

// The one-line print and the DAG text of a statement's RESULT argument sequence.
struct ResultText {
    std::string printed = "<none>";
    std::string text = "<none>";
};

Dag recordResultText(void* link, Dag reply) {
    if (std::string(dag_text(dag_op(reply, 1))) == "INTERFACE_RESULT") {
        auto* result = static_cast<ResultText*>(link);
        result->printed = print_to_text(dag_op(reply, 2));
        result->text = dag_to_text(dag_op(reply, 2));
    }
    return nullptr;
}

// Sums of monomials are built by a way of their own and every other sum by the general
// comparison; both must give the DAGs (order, shapes, numbers, shared nodes) pinned here.
TEST_F(KernelTest, SumsKeepTheirPrintAndDagText) {
    // Records of a statement, the print of its result and the result's DAG text.
    const std::vector<FixtureRecord> rows = readFixtureRecords("platform/kernel/sum_texts.txt", 3);
    ASSERT_FALSE(rows.empty()) << "fixture missing";
    for (const FixtureRecord& row : rows) {
        const std::string& statement = row.fields[0];
        int flag = 0;
        Dag stmt = parse_text_full(statement.c_str(), nullptr, nullptr, nullptr, nullptr, &flag, nullptr,
                                   nullptr, false);
        ASSERT_NE(stmt, nullptr) << "fixture line " << row.line << ": " << statement;
        ResultText result;
        kernel_evaluate(stmt, recordResultText, nullptr, flag, 1, &result);
        EXPECT_EQ(result.printed, row.fields[1]) << "fixture line " << row.line << ": " << statement;
        EXPECT_EQ(result.text, row.fields[2]) << "fixture line " << row.line << ": " << statement;
    }
}

// Variables known by name: GiNaC may hold one variable in several objects (a name made again
// by another statement), and symbols made apart may share a name.  The objects of one variable
// still make a sum of monomials; two symbols named q are ordered by the general comparison,
// in a term holding both and in terms alike but for which q they hold.
TEST_F(KernelTest, VariablesThatShareANameKeepTheirOrder) {
    GiNaC::symbol q1("q"), q2("q");
    const GiNaC::ex p1 = kernel_symbol("p"), p2 = kernel_symbol("p"), y = kernel_symbol("y");
    ASSERT_NE(&GiNaC::ex_to<GiNaC::basic>(p1), &GiNaC::ex_to<GiNaC::basic>(p2));
    const struct {
        const char* name;
        GiNaC::ex sum;
        const char* printed;
        const char* text;
    } rows[] = {
        {"one_variable_in_two_objects", GiNaC::expand((p1 + 1) * (p2 + y) * (p1 - 2)),
         "p^3+p^2*y-p^2-p*y-2*p-2*y", R"t(,.*$%"pG""$"""*&F$""#%"yGF&F&*$F$F(!""*&F$F&F)F&F+F$!"#F)F-)t"},
        // As one exponent, q^2*q would come first.
        {"two_symbols_in_one_term", GiNaC::pow(q1, 2) * q2 + 2 * GiNaC::pow(q1, 2) * y, "2*q^2*y+q^2*q",
         R"t(,&*&%"qG""#%"yG"""F%*&F$F%F$F'F')t"},
        {"terms_alike_but_for_the_symbol", 3 * q1 * y + 5 * q2 * y + q1, "3*q*y+5*q*y+q",
         R"t(,(*&%"qG"""%"yGF%""$*&F$F%F&F%""&F$F%)t"},
    };
    for (const auto& row : rows) {
        Dag d = kernel_ex_to_dag(row.sum);
        EXPECT_EQ(print_to_text(d), row.printed) << row.name;
        EXPECT_EQ(dag_to_text(d), row.text) << row.name;
    }
}

}  // namespace

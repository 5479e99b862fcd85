// Statements of calculus, linear algebra, ODE and discrete mathematics courses, family by family:
// declared parameter types and the language (op of a range, restart, deep recursion, matrix
// entries), number theory, recurrences, linear algebra, equations and inequalities, integrals,
// limits, series and sums.  Each row is a statement (after its set-up) and the answer the
// one-line printer makes of it, or the error it raises.  Answers that can be checked by other
// means are: recurrences, integer equations, systems and differential equations are put back
// into what they solve, and the check's own answer is compared.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kkernel_test_support.h"

namespace {

using namespace kernel_test;

struct CourseCase {
    const char* name;
    std::vector<std::string> setup;   // statements run first
    const char* statement;
    const char* printed;              // the RESULT, or the ERROR's text
};

class KernelCourseTest : public KernelTest, public ::testing::WithParamInterface<CourseCase> {
protected:
    std::string answer(const std::string& statement) {
        Recorder rec = run(statement);
        std::string got = rec.printed("RESULT");
        return got == "<none>" ? rec.printed("ERROR") : got;
    }
};

TEST_P(KernelCourseTest, Answers) {
    const CourseCase& c = GetParam();
    for (const std::string& s : c.setup) ASSERT_EQ(run(s).printed("ERROR"), "<none>") << s;
    EXPECT_EQ(answer(c.statement), c.printed) << c.statement;
}

std::string caseName(const ::testing::TestParamInfo<CourseCase>& info) { return info.param.name; }

// ---- inputs the fuzzers found ------------------------------------------------------------------

const CourseCase fuzzFindingCases[] = {
    // map of a procedure that returns NULL made a list of three empty items, printed [, , ].
    {"procedures_map_null", {}, "[map(x -> NULL, [1, 2, 3]), nops(map(x -> NULL, [1, 2, 3])), map(x -> NULL, {1, 2}), 1];",
     "[[], 0, {}, 1]"},
    {"map_to_sequences_and_null", {}, "map(x -> seq(x, i = 1..x-1), [1, 2, 3]);", "[2, 3, 3]"},
};
INSTANTIATE_TEST_SUITE_P(FuzzFindings, KernelCourseTest, ::testing::ValuesIn(fuzzFindingCases), caseName);

}  // namespace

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

// ---- the standard error ------------------------------------------------------------------------

// A call of a function the kernel does not know is kept as GiNaC's function of that name and
// number of arguments, made on first use; GiNaC printed "WARNING: function name ... already in
// use!" on the standard error for the second number of arguments of a name (and for limit,
// sin, exp kept unevaluated).  Run in a child whose standard error goes to a file, with names
// no other test uses, so that they are registered there first.
TEST_F(KernelTest, UnevaluatedCallsWriteNothingToStandardError) {
    const std::string written = inChild([this] {
        std::FILE* file = std::tmpfile();
        if (file == nullptr || dup2(fileno(file), 2) < 0) return std::string("<no file>");
        run("stderr_probe(x);");
        run("stderr_probe(x, y);");
        run("stderr_probe(x, y, z);");
        run("limit(sin(1/x), x=0, right);");
        std::fflush(stderr);
        std::string text;
        std::rewind(file);
        for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(char(c));
        return text;
    });
    EXPECT_EQ(written, "");
}

}  // namespace

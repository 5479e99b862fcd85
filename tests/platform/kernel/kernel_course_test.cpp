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

// ---- the language ------------------------------------------------------------------------------

const CourseCase languageCases[] = {
    // A call whose argument does not have the declared type is an error.
    {"typed_parameter_rejects_a_float", {"f := proc(n::integer) n^2 end:"}, "f(2.5);",
     "`Error, invalid input: f expects its 1st argument, n, to be of type integer, but received 2.5`"},
    {"typed_parameter_takes_its_type", {"f := proc(n::integer) n^2 end:"}, "[f(3), f(-2)];", "[9, 4]"},
    {"typed_second_parameter", {"g := proc(a, L::list) nops(L) end:"}, "g(1, 5);",
     "`Error, invalid input: g expects its 2nd argument, L, to be of type list, but received 5`"},
    {"typed_parameter_set_of_types", {"h := proc(x::{integer, fraction}) x end:"}, "h(0.5);",
     "`Error, invalid input: h expects its 1st argument, x, to be of type {fraction, integer}, but received 0.5`"},
    {"typed_parameter_anything", {"h := proc(x::anything, y) [x, y] end:"}, "h([1], 2.5);", "[[1], 2.5]"},
    // A typed procedure over integers checks every call of its recursion.
    {"typed_recursion", {"fb := proc(n::nonnegint) if n < 2 then n else fb(n-1) + fb(n-2) fi end:"},
     "[fb(20), fb(0)];", "[6765, 0]"},
    {"typed_recursion_rejects", {"fb := proc(n::nonnegint) if n < 2 then n else fb(n-1) + fb(n-2) fi end:"},
     "fb(-1);", "`Error, invalid input: fb expects its 1st argument, n, to be of type nonnegint, but received -1`"},
    // op of a range of positions.
    {"op_of_a_range", {"L := [1, 2, 3, 4]:"}, "[op(2..nops(L), L)], [op(-2..-1, L)], [op(3..2, L)];",
     "[2, 3, 4], [3, 4], []"},
    {"op_of_a_range_past_the_end", {"L := [1, 2, 3, 4]:"}, "op(1..5, L);", "`Error, (in op) improper op or subscript selector`"},
    // restart forgets names, settings and remembered procedures.
    {"restart_clears_the_session",
     {"x := 5:", "Digits := 20:", "p := proc(n) option remember; n^2 end:", "p(3):", "restart;"},
     "[x, Digits, p(3)];", "[x, 10, p(3)]"},
    // Recursion goes as deep as the stack allows, with a clear error past it.
    {"recursion_past_500_levels",
     {"deep := proc(n) if n = 0 then 0 else 1 + deep(n-1) fi end:",
      "dl := proc(n) local t; t := n; if n = 0 then 0 else 1 + dl(n-1) fi end:"},
     "[deep(1500), dl(700)];", "[1500, 700]"},
    {"remembered_recursion_600_levels",
     {"p := proc(n, k) option remember; if k = 0 or n = 0 then 1 elif k > n then p(n, n) "
      "else p(n, k-1) + p(n-k, k) fi end:"},
     "p(300, 300);", "132510310832964143"},
    {"runaway_recursion", {"deep := proc(n) if n = 0 then 0 else 1 + deep(n-1) fi end:"}, "deep(10^7);",
     "`Error, (in deep) too many levels of recursion`"},
    // Matrix entries read and assigned by A[i, j].
    {"matrix_entry", {"A := matrix([[1, 2], [3, 4]]):"}, "[A[2, 1], A[1, 2]];", "[3, 2]"},
    {"matrix_entry_assigned", {"A := matrix([[1, 2], [3, 4]]):", "A[1, 2] := 7:"}, "A;", "matrix([[1, 7], [3, 4]])"},
    {"matrix_entry_out_of_bounds", {"A := matrix([[1, 2], [3, 4]]):"}, "A[3, 1];", "`Error, index out of bounds`"},
    {"matrix_entry_of_a_row", {"A := matrix([[5, 6, 7]]):"}, "A[3];", "7"},
};
INSTANTIATE_TEST_SUITE_P(Language, KernelCourseTest, ::testing::ValuesIn(languageCases), caseName);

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

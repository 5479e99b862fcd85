// Matrices: built from a list of rows, combined by +, -, scalar and matrix products and integer
// powers, and the built-ins transpose, det, inverse, rank, linsolve and eigenvalues; errors for
// sizes that do not conform, singular matrices and entries that are not algebraic; results
// reach the worksheet as the call matrix([[row], ...]).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kkernel_test_support.h"
#include "tests/support/named_rows.h"

namespace {

using namespace kernel_test;

using kelvo_test::PrintTo;

struct MatrixCase {
    const char* name;
    const char* statement;   // A is [[2,1,1],[1,3,2],[1,0,0]], S the singular [[1,2,3],[2,4,6],[1,1,1]]
    const char* printed;     // the RESULT, or the ERROR's text
};

class KernelMatrixTest : public KernelTest, public ::testing::WithParamInterface<MatrixCase> {
protected:
    void SetUp() override {
        KernelTest::SetUp();
        run("A := matrix([[2,1,1],[1,3,2],[1,0,0]]):");
        run("S := matrix([[1,2,3],[2,4,6],[1,1,1]]):");
    }
};

TEST_P(KernelMatrixTest, Answers) {
    const MatrixCase& c = GetParam();
    Recorder rec = run(c.statement);
    std::string got = rec.printed("RESULT");
    if (got == "<none>") got = rec.printed("ERROR");   // printed as a name: `Error, ...`
    EXPECT_EQ(got, c.printed) << c.statement;
}

const MatrixCase matrixCases[] = {
    {"determinant", "det(A);", "-1"},
    {"inverse", "inverse(A);", "matrix([[0, 0, 1], [-2, 1, 3], [3, -1, -5]])"},
    {"inverse_times_matrix_is_identity", "inverse(A)*A;", "matrix([[1, 0, 0], [0, 1, 0], [0, 0, 1]])"},
    {"matrix_times_inverse_is_identity", "A*inverse(A);", "matrix([[1, 0, 0], [0, 1, 0], [0, 0, 1]])"},
    {"negative_power_is_the_inverse", "A^(-1);", "matrix([[0, 0, 1], [-2, 1, 3], [3, -1, -5]])"},
    {"rank_of_singular", "rank(S);", "2"},
    {"rank_of_regular", "rank(A);", "3"},
    {"linsolve_3x3", "linsolve(A, [4, 5, 6]);", "[6, 15, -23]"},
    {"linsolve_column_matrix", "linsolve(A, matrix([[4], [5], [6]]));", "[6, 15, -23]"},
    {"eigenvalues_2x2", "eigenvalues(matrix([[2,1],[1,2]]));", "1, 3"},
    {"sum", "A + A;", "matrix([[4, 2, 2], [2, 6, 4], [2, 0, 0]])"},
    {"difference_with_scalar_multiple", "3*A - A;", "matrix([[4, 2, 2], [2, 6, 4], [2, 0, 0]])"},
    {"square", "A^2;", "matrix([[6, 5, 4], [7, 10, 7], [2, 1, 1]])"},
    {"first_power", "A^1;", "matrix([[2, 1, 1], [1, 3, 2], [1, 0, 0]])"},
    {"times_one", "1*A;", "matrix([[2, 1, 1], [1, 3, 2], [1, 0, 0]])"},
    {"plus_zero_matrix", "0*A + A;", "matrix([[2, 1, 1], [1, 3, 2], [1, 0, 0]])"},
    {"products_keep_their_order", "matrix([[1,2],[3,4]]) * matrix([[0,1],[1,0]]);", "matrix([[2, 1], [4, 3]])"},
    {"products_keep_their_order_reversed", "matrix([[0,1],[1,0]]) * matrix([[1,2],[3,4]]);",
     "matrix([[3, 4], [1, 2]])"},
    {"non_square_product", "matrix([[1,2,3]]) * matrix([[1],[2],[3]]);", "matrix([[14]])"},
    {"transpose", "transpose(matrix([[1,2,3],[4,5,6]]));", "matrix([[1, 4], [2, 5], [3, 6]])"},
    {"symbolic_determinant", "det(matrix([[a,b],[c,d]]));", "a*d-b*c"},
    // Coefficients near 10^18, which the determinant modulo word-size primes joins from
    // several primes: the same as the expansion by the first row.
    {"polynomial_determinant_of_large_coefficients",
     "expand(det(matrix([[10^6*x+1, 3, 7*x^2], [5, 10^6*x-2, x], [x^3, 2, 10^6]])) - "
     "((10^6*x+1)*((10^6*x-2)*10^6 - 2*x) - 3*(5*10^6 - x^4) + 7*x^2*(10 - (10^6*x-2)*x^3)));",
     "0"},
    {"polynomial_determinant", "det(matrix([[x, 1, 0], [1, x, 1], [0, 1, x]]));", "x^3-2*x"},
    // errors
    {"non_conforming_product", "matrix([[1,2,3],[4,5,6]]) * matrix([[1,2],[3,4]]);",
     "`Error, matrix dimensions do not match`"},
    {"non_conforming_sum", "A + matrix([[1,2],[3,4]]);", "`Error, matrix dimensions do not match`"},
    {"inverse_of_singular", "inverse(S);", "`Error, (in inverse) singular matrix`"},
    {"negative_power_of_singular", "S^(-1);", "`Error, singular matrix`"},
    {"matrix_plus_scalar", "A + 1;", "`Error, cannot add a matrix and a scalar`"},
    {"det_of_non_square", "det(matrix([[1,2,3]]));", "`Error, (in det) the matrix must be square`"},
    {"entry_not_algebraic", "matrix([[1,[2]],[3,4]]);", "`Error, (in matrix) matrix entries must be algebraic, got [2]`"},
    {"ragged_rows", "matrix([[1,2],[3]]);", "`Error, (in matrix) the rows of a matrix must have the same length`"},
    {"linsolve_wrong_length", "linsolve(A, [1, 2]);", "`Error, (in linsolve) matrix dimensions do not match`"},
    {"linsolve_inconsistent", "linsolve(S, [1, 1, 1]);", "`Error, (in linsolve) inconsistent linear system`"},
};

INSTANTIATE_TEST_SUITE_P(Cases, KernelMatrixTest, ::testing::ValuesIn(matrixCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Determinants against the expansion by cofactors along the first row, built as a text from
// the same entries and expanded by the kernel's arithmetic: integers, rationals, polynomials in
// one name (taken modulo primes, by values and interpolation) and in several names.  The rows
// hold what that method may get wrong: a pivot that is 0 at the first point, a matrix singular
// at every point, a zero row or column, rows with denominators, entries of high degree whose
// determinant is far below the bound, and coefficients that need more than one prime.
struct DeterminantCase {
    const char* name;
    std::vector<std::vector<const char*>> rows;
};

std::string cofactorExpansion(const std::vector<std::vector<const char*>>& rows, std::size_t row,
                              std::vector<bool>& used) {
    if (row == rows.size()) return "1";
    std::string sum;
    int sign = 1;
    for (std::size_t c = 0; c < rows.size(); ++c) {
        if (used[c]) continue;
        used[c] = true;
        sum += std::string(sign > 0 ? "+" : "-") + "(" + rows[row][c] + ")*(" + cofactorExpansion(rows, row + 1, used) + ")";
        used[c] = false;
        sign = -sign;
    }
    return sum;
}

std::string matrixText(const std::vector<std::vector<const char*>>& rows) {
    std::string m = "matrix([";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        m += i ? ", [" : "[";
        for (std::size_t j = 0; j < rows[i].size(); ++j) m += std::string(j ? ", " : "") + rows[i][j];
        m += "]";
    }
    return m + "])";
}

class KernelDeterminantTest : public KernelTest, public ::testing::WithParamInterface<DeterminantCase> {};

TEST_P(KernelDeterminantTest, IsTheCofactorExpansion) {
    const DeterminantCase& c = GetParam();
    std::vector<bool> used(c.rows.size(), false);
    const std::string statement =
        "expand(det(" + matrixText(c.rows) + ") - (" + cofactorExpansion(c.rows, 0, used) + "));";
    EXPECT_EQ(run(statement).printed("RESULT"), "0") << statement;
}

const DeterminantCase determinantCases[] = {
    {"integers", {{"3", "-1", "4"}, {"1", "5", "-9"}, {"2", "6", "5"}}},
    {"rationals", {{"1/2", "1/3", "1/4"}, {"1/3", "1/4", "1/5"}, {"1/4", "1/5", "1/7"}}},
    {"singular_integers", {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}}},
    {"two_by_two_polynomial", {{"x+1", "x^2"}, {"3", "x-2"}}},
    {"zero_pivot_at_the_first_point", {{"x", "1", "0"}, {"1", "0", "x"}, {"0", "x", "2"}}},
    {"singular_at_every_point", {{"x", "x^2", "1"}, {"1", "x", "0"}, {"2*x", "2*x^2", "2"}}},
    {"zero_row", {{"x", "1", "x^3"}, {"0", "0", "0"}, {"1", "x", "2"}}},
    {"zero_column", {{"x", "0", "x^3"}, {"1", "0", "5"}, {"1", "0", "2"}}},
    {"rational_coefficients", {{"x/2", "1/3", "x^2/5"}, {"2/7*x", "x-1/2", "3"}, {"1", "x^3/4", "-x"}}},
    {"negative_leading_coefficients", {{"-x^2", "1", "0", "0"}, {"1", "-x^2", "1", "0"},
                                       {"0", "1", "-x^2", "1"}, {"0", "0", "1", "-x^2"}}},
    {"degree_far_below_the_bound", {{"1", "x", "x^2", "x^3", "x^4"}, {"x", "1", "x", "x^2", "x^3"},
                                    {"x^2", "x", "1", "x", "x^2"}, {"x^3", "x^2", "x", "1", "x"},
                                    {"x^4", "x^3", "x^2", "x", "1"}}},
    {"high_degree_entries", {{"x^200", "1", "0"}, {"1", "x^200", "1"}, {"0", "1", "x^199+x"}}},
    {"dense_five_by_five", {{"x^2-3", "2*x+1", "7", "x^3", "-x"}, {"4", "x^2+x", "-2*x", "1", "x-5"},
                            {"x", "3", "x^3-x", "2", "6*x^2"}, {"-1", "x^2", "5", "x+4", "2"},
                            {"3*x", "-x^3", "1", "x^2", "x+1"}}},
    {"coefficients_past_one_prime", {{"10^9*x+7", "3*10^8", "x^2"}, {"5*10^8", "10^9*x-2", "10^9"},
                                     {"x^3", "2*10^9", "10^9*x^2+1"}}},
    {"several_names", {{"a", "b", "x"}, {"c", "d", "y"}, {"x*y", "1", "a+b"}}},
};

INSTANTIATE_TEST_SUITE_P(Cases, KernelDeterminantTest, ::testing::ValuesIn(determinantCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The determinant of a 12x12 matrix of powers x^|i-j| in its closed form (1-x^2)^11, and the
// characteristic polynomial of a 10x10 companion matrix (ones below the diagonal, the last
// column -c_0..-c_9), which is x^10 + c_9 x^9 + ... + c_0: sizes past a cofactor expansion.
TEST_F(KernelTest, LargeDeterminantsOfPolynomials) {
    EXPECT_EQ(run("expand(det(matrix([seq([seq(x^abs(i-j), j=1..12)], i=1..12)])) - (1-x^2)^11);").printed("RESULT"),
              "0");
    const int n = 10;
    std::string companion = "matrix([", polynomial = "x^10";
    for (int i = 0; i < n; ++i) {
        const int c = i * i - 7 * i + 3;   // c_i, of either sign
        companion += i ? ", [" : "[";
        for (int j = 0; j < n; ++j)
            companion += std::string(j ? ", " : "") + (j == n - 1 ? std::to_string(-c) : j == i - 1 ? "1" : "0");
        companion += "]";
        polynomial += " + (" + std::to_string(c) + ")*x^" + std::to_string(i);
    }
    companion += "])";
    EXPECT_EQ(run("expand(charpoly(" + companion + ", x) - (" + polynomial + "));").printed("RESULT"), "0") << companion;
}

// The result is the call the typesetter lays out as a grid: matrix of one list of row lists.
TEST_F(KernelTest, MatrixResultIsTheMatrixCallOverRows) {
    EXPECT_EQ(run("matrix([[1,x],[y^2,4]]);").first("RESULT"),
              "EXPSEQ(FUNCTION(matrix,EXPSEQ(LIST(EXPSEQ(LIST(EXPSEQ(1,x)),LIST(EXPSEQ(PROD(y,2),4)))))))");
}

}  // namespace

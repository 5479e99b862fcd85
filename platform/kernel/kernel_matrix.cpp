// Matrices over GiNaC's matrix class (see kernel_matrix.h).

#include "kernel_matrix.h"

#include "kernel_linalg.h"

#include <algorithm>
#include <string>

using namespace GiNaC;

// The exception's type says little, so its message text is searched and the first match wins: a
// text holding both "dimension" and "singular" is reported as a size mismatch. Every path throws,
// which is why callers can end a catch block with this call and return nothing after it.
void kernel_matrix_error(const std::exception& e) {
    std::string what = e.what();
    if (what.find("incompatible") != std::string::npos || what.find("dimension") != std::string::npos)
        throw KError("matrix dimensions do not match");
    // A pole_error is recognised by type because a division by zero inside GiNaC need not mention
    // the word "singular".
    if (what.find("singular") != std::string::npos || dynamic_cast<const pole_error*>(&e))
        throw KError("singular matrix");
    if (what.find("inconsistent") != std::string::npos) throw KError("inconsistent linear system");
    if (what.find("sum of") != std::string::npos || what.find("scalar") != std::string::npos)
        throw KError("cannot add a matrix and a scalar");
    throw KError("invalid matrix arithmetic: " + what);
}

namespace {

// The returned reference points into the object held by v's expression, so v must outlive it;
// callers pass elements of their own argument list.
const matrix& matrixOf(const KValue& v, const char* what) {
    if (v.kind == KValue::Expr && is_a<matrix>(v.ex())) return ex_to<matrix>(v.ex());
    throw KError(std::string(what) + " must be a matrix, got " + kernel_value_text(v));
}

const matrix& squareOf(const KValue& v) {
    const matrix& m = matrixOf(v, "the argument");
    if (m.rows() != m.cols()) throw KError("the matrix must be square");
    return m;
}

void need(const KSeq& a, std::size_t n) {
    if (a.size() != n) throw KError("wrong number (or type) of parameters");
}

// is_zero() only sees a literal 0, so the normal form is taken first: (x+1)^2 - x^2 - 2*x - 1
// counts as zero only after normal() has cancelled its terms.
bool isZero(const ex& e) { return e.normal().is_zero(); }

// One entry: an algebraic expression (no list, set, equation, string, procedure or matrix).
ex entryOf(KInterpreter& k, const KValue& v) {
    // A sequence of one item stands for that item, however deeply nested; an empty or longer one
    // falls through to the error below.
    if (v.kind == KValue::Seq && v.items().size() == 1) return entryOf(k, v.items()[0]);
    // The kind is tested first, so ex() is read only from values that are expressions.
    if (v.kind != KValue::Expr || is_a<matrix>(v.ex()) || v.ex().info(info_flags::relation))
        throw KError("matrix entries must be algebraic, got " + kernel_value_text(v));
    return v.ex();
}

// The rows of matrix([[a, b], [c, d]]).
KValue makeMatrix(KInterpreter& k, const KSeq& a) {
    need(a, 1);
    // An argument that is already a matrix comes back unchanged, so applying matrix twice is
    // harmless.
    if (a[0].kind == KValue::Expr && is_a<matrix>(a[0].ex())) return a[0];
    if (a[0].kind != KValue::List || a[0].items().empty())
        throw KError("a matrix is made from a non-empty list of rows");
    const KSeq& rows = a[0].items();
    std::size_t cols = 0;
    for (const KValue& r : rows) {
        if (r.kind != KValue::List || r.items().empty()) throw KError("each row of a matrix must be a non-empty list");
        // cols == 0 marks that no row has been seen yet, which is unambiguous because empty rows
        // were rejected just above. The filling loop relies on this equal length when it indexes
        // every row up to cols.
        if (cols != 0 && r.items().size() != cols) throw KError("the rows of a matrix must have the same length");
        cols = r.items().size();
    }
    matrix m(unsigned(rows.size()), unsigned(cols));
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < cols; ++j) m(unsigned(i), unsigned(j)) = entryOf(k, rows[i].items()[j]);
    return KValue(ex(m));
}

KValue inverseOf(const KValue& v) {
    const matrix& m = squareOf(v);
    // A singular matrix found on the fast path leaves here as its own KError, outside the try;
    // only nullopt goes on to GiNaC.
    if (std::optional<matrix> fast = kernel_fast_inverse(m)) return KValue(ex(*fast));
    // Tested before inverting so that a determinant which vanishes only after simplification is
    // also reported as singular.
    if (isZero(m.determinant())) throw KError("singular matrix");
    try {
        matrix r = m.inverse();
        for (unsigned i = 0; i < r.rows(); ++i)
            for (unsigned j = 0; j < r.cols(); ++j) r(i, j) = r(i, j).normal();
        return KValue(ex(r));
    } catch (const std::exception& e) {
        kernel_matrix_error(e);
    }
}

// linsolve(A, b): b a list or a one-column matrix; the solution as a list.
KValue linsolveOf(KInterpreter& k, const KSeq& a) {
    // A may be rectangular; only the length of b is tied to it, one entry for each row.
    need(a, 2);
    const matrix& A = matrixOf(a[0], "the first argument");
    matrix b(A.rows(), 1);
    if (a[1].kind == KValue::List) {
        // Checked before the loop, which reads exactly A.rows() items of the list.
        if (a[1].items().size() != A.rows()) throw KError("matrix dimensions do not match");
        for (unsigned i = 0; i < A.rows(); ++i) b(i, 0) = entryOf(k, a[1].items()[i]);
    } else {
        const matrix& m = matrixOf(a[1], "the second argument");
        if (m.cols() != 1 || m.rows() != A.rows()) throw KError("matrix dimensions do not match");
        b = m;
    }
    matrix vars(A.cols(), 1);
    // One unknown for each column. In an underdetermined system the free unknowns stay in the
    // answer under these names: A = [[1, 1]] with b = [2] gives [2 - _t2, _t2].
    for (unsigned i = 0; i < A.cols(); ++i) vars(i, 0) = kernel_symbol("_t" + std::to_string(i + 1));
    matrix x;
    try {
        x = A.solve(vars, b);
    } catch (const std::exception& e) {
        kernel_matrix_error(e);
    }
    KSeq out;
    for (unsigned i = 0; i < x.rows(); ++i) out.push_back(KValue(x(i, 0).normal()));
    return KValue::make(KValue::List, out);
}

// The roots of the characteristic polynomial, each as often as its multiplicity, through solve.
KValue eigenvaluesOf(KInterpreter& k, const KSeq& a) {
    need(a, 1);
    const matrix& m = squareOf(a[0]);
    symbol lambda = kernel_symbol("_lambda");
    ex p = m.charpoly(lambda).expand();
    // Looked up by name at call time, so solve has to be in the table when eigenvalues runs, not
    // when this file's built-ins are added.
    const KBuiltin* solve = kernel_find_builtin("solve");
    KValue roots = (*solve)(k, {KValue(p), KValue(lambda)});
    // Real numbers ascending; anything else in solve's order.
    auto real = [](const KValue& v) {
        // GiNaC's < on numerics throws for complex values, hence the is_real() test. An exact root
        // such as sqrt(2) is a power, not a numeric, and so fails here too.
        return v.kind == KValue::Expr && is_a<numeric>(v.ex()) && ex_to<numeric>(v.ex()).is_real();
    };
    // Sorting happens only if every root passes: 3, 1, 1 becomes 1, 1, 3, while a single symbolic
    // root leaves the whole sequence as solve gave it.
    if (roots.kind == KValue::Seq && std::all_of(roots.items().begin(), roots.items().end(), real))
        std::sort(roots.items().begin(), roots.items().end(),
                  [](const KValue& x, const KValue& y) { return ex_to<numeric>(x.ex()) < ex_to<numeric>(y.ex()); });
    return roots;
}

// a &* b &* ...: the matrix product in the order written (a number scales).
KValue matrixProduct(KInterpreter& k, const KSeq& a) {
    if (a.size() < 2) throw KError("wrong number (or type) of parameters");
    ex product = k.toEx(a[0], "&*");
    // Folds from the left, so 2 &* 3 &* M first makes 6 and then scales M.
    for (std::size_t i = 1; i < a.size(); ++i) {
        const ex next = k.toEx(a[i], "&*");
        try {
            // mul() keeps the operand order and throws when the inner sizes differ; a 2x3 by a 3x1
            // matrix gives a 2x1. With one matrix, evalm() multiplies the scalar into the entries.
            if (is_a<matrix>(product) && is_a<matrix>(next)) product = ex_to<matrix>(product).mul(ex_to<matrix>(next));
            else if (is_a<matrix>(product) || is_a<matrix>(next)) product = (product * next).evalm();
            else product = product * next;
        } catch (const std::exception& x) {
            kernel_matrix_error(x);
        }
    }
    return KValue(product);
}

}  // namespace

ex kernel_matrix_evaluate(const ex& e) {
    try {
        return e.evalm();
    } catch (const std::exception& x) {
        kernel_matrix_error(x);
    }
}

void kernel_add_matrix_builtins(std::map<std::string, KBuiltin>& b) {
    b["matrix"] = makeMatrix;
    b["transpose"] = [](KInterpreter&, const KSeq& a) {
        need(a, 1);
        return KValue(ex(matrixOf(a[0], "the argument").transpose()));
    };
    b["det"] = [](KInterpreter&, const KSeq& a) {
        need(a, 1);
        const matrix& m = squareOf(a[0]);
        // The FLINT result is returned as it is; GiNaC's determinant still needs normal() so that
        // cancelling terms disappear.
        if (std::optional<ex> fast = kernel_fast_determinant(m)) return KValue(*fast);
        return KValue(m.determinant().normal());
    };
    b["inverse"] = [](KInterpreter&, const KSeq& a) {
        need(a, 1);
        return inverseOf(a[0]);
    };
    b["rank"] = [](KInterpreter&, const KSeq& a) {
        need(a, 1);
        return KValue(numeric(long(matrixOf(a[0], "the argument").rank())));
    };
    b["linsolve"] = linsolveOf;
    b["eigenvalues"] = eigenvaluesOf;
    b["&*"] = matrixProduct;
    // Entries are assigned by name, so a name set again later in the same table replaces the
    // earlier built-in.
    kernel_add_linalg_builtins(b);
    b["evalm"] = [](KInterpreter& k, const KSeq& a) {
        need(a, 1);
        return KValue(kernel_matrix_evaluate(k.toEx(a[0], "evalm")));
    };
}

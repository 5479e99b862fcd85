#pragma once
// Exact linear algebra beside kernel_matrix.h: determinants and inverses through FLINT where the
// entries allow (fraction-free elimination over the integers and over the polynomials in one
// name; a determinant of polynomials by values and interpolation modulo primes), and the
// procedures charpoly, nullspace (kernel), eigenvectors (eigenvects).
//
// det and inverse of a matrix of rationals go to fmpq_mat; a matrix of polynomials in one name
// with rational coefficients (each row's denominators cleared) has its det computed modulo
// word-size primes (its values at as many points as the degree needs, interpolated) and its
// inverse by fmpz_poly_mat.  Other matrices (several names, functions, radicals) are left to GiNaC: the
// fast paths answer nullopt for them.
//
// nullspace(A): a basis of the vectors v with A v = 0, as a set of lists, from the reduced row
// echelon form.  eigenvectors(A): for each distinct eigenvalue, the list [value, multiplicity,
// {basis of its eigenvectors}], in the order of eigenvalues.  Every basis vector is checked
// (A v = lambda v) before it is given.

#include <map>
#include <optional>
#include <string>

#include "KInterpreter.h"

// det(m) through FLINT, or nullopt when the entries are not of the kinds above.
std::optional<GiNaC::ex> kernel_fast_determinant(const GiNaC::matrix& m);
// The inverse of m through FLINT, or nullopt when the entries are not of the kinds above;
// KError "singular matrix" when m has none.
std::optional<GiNaC::matrix> kernel_fast_inverse(const GiNaC::matrix& m);

// The solution of a square linear system whose coefficients are polynomials with rational
// coefficients in other names, in the shape GiNaC's lsolve gives it (a list of var == value,
// each value in normal form; a value equals lsolve's, which may keep a factor lsolve's own
// steps left, such as (b*c+c)*b for b^2*c+b*c), or nullopt for any other system and for a
// singular one, which are left to lsolve.  Fraction-free elimination over FLINT's polynomials in the coefficients' names keeps
// every entry a polynomial (each step's division by the previous pivot is exact), so only the
// last values, their gcd taken out, are put in GiNaC's normal form; lsolve brings every
// intermediate quotient to normal form, most of its time on a symbolic system.
// Each value's normal form is written from FLINT's numerator and denominator where GiNaC's
// normal() is known to answer the same (see MpolySpace::normalOfCoprime in the .cpp); with
// alwaysNormal every value goes through normal(), which is how the tests compare the two.
std::optional<GiNaC::ex> kernel_linear_solve(const GiNaC::lst& equations, const GiNaC::lst& unknowns,
                                             bool alwaysNormal = false);

// GiNaC's resultant(a, b, x).expand() (the determinant of the Sylvester matrix of a and b in
// x, expanded) through FLINT's polynomials, for polynomials with rational coefficients in
// names that both have x, of a size FLINT's call (which cannot be interrupted) finishes in a
// few milliseconds; nullopt for others, which are left to GiNaC.  GiNaC expands the
// determinant of the symbolic matrix entry by entry.
std::optional<GiNaC::ex> kernel_fast_resultant(const GiNaC::ex& a, const GiNaC::ex& b, const GiNaC::symbol& x);

void kernel_add_linalg_builtins(std::map<std::string, KBuiltin>& table);

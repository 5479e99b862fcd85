#pragma once
// The factorisation of a binomial a*x^n + b with |a| = |b| over the integers, in closed form:
// x^n - 1 is the product of the cyclotomic polynomials Phi_d over the divisors d of n, and
// x^n + 1 = (x^2n - 1)/(x^n - 1) the product of those over the divisors of 2n that do not
// divide n.  Each Phi_d is irreducible over the rationals, so these are the irreducible factors
// that FLINT's Zassenhaus/van Hoeij search finds, in microseconds instead of its milliseconds
// (x^100-1: 9 factors, 11 ms through fmpz_poly_factor; x^240-1 took 1.7 s).
//
// The answer has the form fmpz_poly_factor gives, so that either may stand for the other: the
// constant is a (the content with the sign of the leading coefficient), every factor is
// primitive with a positive leading coefficient and exponent 1.  The factors come by degree,
// then by their coefficients compared from the highest degree down; fmpz_poly_factor's order is
// one of its own, and nothing depends on it (a result's factors are put in order when it is
// converted for printing).

#include <flint/fmpz_poly.h>
#include <flint/fmpz_poly_factor.h>

// Fills fac (initialised and empty) with the factors of f and answers true when f is such a
// binomial (n >= 1, b != 0); answers false and leaves fac untouched otherwise.
bool kernel_factor_binomial(fmpz_poly_factor_t fac, const fmpz_poly_t f);

#pragma once
// GiNaC's normal() and numer_denom() of polynomials over the rationals, without GiNaC's
// fraction arithmetic.
//
// GiNaC normalises a sum term by term: each term becomes a fraction, the fractions are added
// two at a time over the gcd of their denominators, the numerator expanded at every step, and
// the result is cancelled by one more gcd.  For a polynomial with rational coefficients every
// denominator is a number, and what comes out is fixed by the polynomial alone: the numerator
// D*E and the denominator D, where E is the expanded polynomial and D the least common multiple
// of the denominators of its coefficients (D*E then has coefficients without a common factor
// with D, so the last gcd is 1).  normal() gives D*E/D, which GiNaC evaluates back to E term by
// term.  Simplify measures several such normal forms of one expression; GiNaC's additions and
// gcds were most of its time on the answers of dsolve.
//
// What is taken (anything else is refused and the caller calls GiNaC):
//   1. rational numbers, names, sums and products of what is taken, and powers of names and
//      calls to positive integer exponents; a product on its own holds no sum (GiNaC's
//      normal() keeps a product's factors as they are, unexpanded);
//   2. calls (GiNaC functions, not derivatives) whose arguments are expanded polynomials over
//      the rationals in names alone: normal() leaves such an argument as it is and stands for
//      the call by a name of its own, as it does for every call;
//   3. calls of exp: normal() writes exp(a) and exp(b) as powers of one name when a/b is a
//      rational number, so that two exps are taken only when all arguments are multiples of
//      one name by numbers of one sign (powers with positive exponents, the same products
//      after the names are put back), and no term of E multiplies two exps.
// The result is the very expression GiNaC's call gives (equal by is_equal, printed alike).

#include <ginac/ginac.h>

// GiNaC's e.normal() into *out; false (and *out untouched) when e is not taken.
bool kernel_polynomial_normal(const GiNaC::ex& e, GiNaC::ex* out);
// GiNaC's e.numer_denom() (the list {numerator, denominator}) into *out; false (and *out
// untouched) when e is not taken.
bool kernel_polynomial_numer_denom(const GiNaC::ex& e, GiNaC::ex* out);

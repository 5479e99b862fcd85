#pragma once
// Differentiation of elementary expressions without GiNaC's own diff.
//
// GiNaC's diff tries a function's explicit derivative first and, for every function that has
// none (sin, exp, ln, ...), throws and catches an exception before it applies the chain rule;
// on small statements such as diff(x^3*sin(x), x) that exception was a quarter of the work.
// kernel_diff_elementary builds the very objects GiNaC's diff builds, step for step (the same
// product rule, power rule, sum rule and chain rule through the function's partial derivative),
// so that results print and convert exactly as before, but skips the exception.
//
// It takes numbers, constants, plain variables, sums, products, powers with numeric exponents
// and calls of functions whose derivative is given by a partial derivative alone; for anything
// else (other exponents, unevaluated integrals, derivatives of unknown functions, indexed
// objects, ...) it answers false and the caller differentiates the usual way.  A result it
// gives holds no derivative of an unknown function.

#include <ginac/ginac.h>

// The derivative of e with respect to x into *out; false (and *out untouched) when e holds
// something this does not take.
bool kernel_diff_elementary(const GiNaC::ex& e, const GiNaC::symbol& x, GiNaC::ex* out);

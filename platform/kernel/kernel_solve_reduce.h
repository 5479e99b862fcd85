#pragma once
// Equations in one unknown that are not polynomials but reduce to one:
//  - polynomials in one function of a linear argument, f(g(a*x+b)) = 0 with g one of exp, ln,
//    sin, cos, tan (exp(k*u) counted as exp(u)^k): the roots r of f give a*x+b = g^-1(r), the
//    principal solution for the trigonometric functions;
//  - equations with one square root, A + B*sqrt(p) = 0 (A, B, p polynomials): squared to
//    A^2 - B^2*p = 0, and of its roots those kept that solve the equation as written;
//  - two polynomial equations in two unknowns: the resultant by y is a polynomial in x alone,
//    and each of its roots, put into the equations, leaves the y that solve both;
//  - three in three unknowns: resultants by z with the equation of lowest degree in z leave two
//    in x and y, and each of their solutions leaves the z that solve all three.

#include "KInterpreter.h"

// The solutions of e = 0 for x into *out; false when e is of neither form.
bool kernel_solve_reducible(KInterpreter& k, const GiNaC::ex& e, const GiNaC::symbol& x, KSeq* out);

// The solutions of p1 = 0 and p2 = 0 (polynomials in x and y) as pairs (x, y), each once, into
// *out; false when the system is not of that form, has infinitely many solutions, or its
// roots cannot be written.
bool kernel_solve_polynomial_pair(KInterpreter& k, const GiNaC::ex& p1, const GiNaC::ex& p2, const GiNaC::symbol& x,
                                  const GiNaC::symbol& y, std::vector<std::pair<GiNaC::ex, GiNaC::ex>>* out);

// The solutions of three polynomial equations ps (each = 0) in x, y and z as triples (x, y, z),
// each once, into *out; false as for kernel_solve_polynomial_pair.
bool kernel_solve_polynomial_triple(KInterpreter& k, const GiNaC::exvector& ps, const GiNaC::symbol& x,
                                    const GiNaC::symbol& y, const GiNaC::symbol& z, std::vector<GiNaC::exvector>* out);

#pragma once
// Recurrences and integer equations: rsolve of linear recurrences with constant coefficients
// (with or without initial values) and isolve of linear Diophantine equations.
//
// rsolve(eqs, f): eqs is the recurrence, or a set or list of it and initial values f(i) = v;
// f is the name, f(n), or a set of either (the answer is then the set {f(n) = ...}).  The
// recurrence sum c_k f(n + k) = g(n) with constants c_k and g a sum of polynomials in n times
// powers b^n is solved by the roots of its characteristic polynomial and, for g, by
// undetermined coefficients n^s q(n) b^n (s the multiplicity of b as a root).  Values not given
// stay as f(0), f(1), ... of the lowest indices.  Anything else comes back unevaluated.
//
// isolve(eq) and isolve(eq, {x, y}): the integer solutions of one linear equation with
// rational coefficients, as a set of equations over the parameters _Z1, _Z2, ...; NULL when
// there is none.  Other equations come back unevaluated.

#include <map>
#include <string>

#include "KInterpreter.h"

void kernel_add_recurrence_builtins(std::map<std::string, KBuiltin>& table);

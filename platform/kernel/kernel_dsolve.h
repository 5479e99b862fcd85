#pragma once
// Ordinary differential equations: dsolve(ode, y(x)) and dsolve({ode, conditions}, y(x)).
//
// The equation is rewritten over names for y(x) and its derivatives, then tried, in order, as
// a linear equation with constant coefficients of any order (roots of the characteristic
// polynomial; a particular solution by undetermined coefficients for right-hand sides that are
// sums of polynomials times exponentials times sines and cosines, resonance included), and,
// for the first order, as a linear, Bernoulli, separable or exact equation.  The answer is the
// equation y(x) = ... with the constants _C1, _C2, ...; conditions on y(a) and D(y)(a), ...
// fix them.  An equation none of these methods takes comes back as the unevaluated call.

#include <map>
#include <string>

#include "KInterpreter.h"

void kernel_add_dsolve_builtins(std::map<std::string, KBuiltin>& table);

#pragma once
// Inequalities in one unknown: solve(a < b, x) and solve(a <= b, x) for a - b a rational
// function of x with numeric coefficients.  The real line is cut at the real zeros of the
// numerator and the denominator, the sign of a - b is decided in each piece at a point inside
// it, and the pieces where the inequality holds, joined where they meet, are the answer: one
// set of relations per interval ({-1 < x, x < 4}, {x <= 2}), {x = a} for a single point, x
// itself when every real x is a solution, and NULL when none is.

#include "KInterpreter.h"

// The solutions of the relation `inequality` (a KValue::Rel of DAG_LESSTHAN or DAG_LESSEQ) for
// x, as a sequence; KError when a - b is not such a rational function or its zeros cannot be
// put in order.
KValue kernel_solve_inequality(KInterpreter& k, const KValue& inequality, const GiNaC::symbol& x);

// Our kernel side by side with Maxima and SymPy on typical workloads, in one run.
//
// Each workload is written once per system.  The kernel runs it in this process through
// kernel_evaluate (statements parsed beforehand, results converted to DAGs as for a
// worksheet); Maxima (`maxima`) and SymPy (Debian's /usr/bin/python3) each run it in a
// process of their own that times the workload itself and prints the time and a check value.
// Timing inside the peer's process is how its start-up (Lisp image, `import sympy`) is taken
// out; the start-up is measured too (an empty workload's wall time) and shown once.
//
// Every system is timed after the same idle moment (kIdleBeforeTiming).  Our process sleeps
// while the peers run, and a process that has slept pays for its caches and TLB again in its
// first microseconds: SymPy's isprime of 2^127-1 takes 130-170 us run at once after its import
// and about 245 us after 300 ms asleep.  Timing the peers at once and our kernel after it slept
// compared a cold statement with warm ones, so each system now sleeps just before its timed
// part, in its own process, and the short rows compare like with like.  Every
// system runs every workload three times; the rows give the medians, the ratio of our time to
// the faster peer's (below 1: we are faster) and whether the three check values agree.
//
// Every system also runs the workload once, untimed, before it sleeps: a workload's first run
// in a process pays for the heap it grows and the pages it touches first (the string loop took
// the kernel 3-5 ms the first time and 1 ms after, SymPy 4.2 ms and 1.4 ms).  Each peer runs in
// a fresh process, so its timed run was always that first one, while the kernel, started once
// for all runs, had it only in its first of three; the medians compared our second runs with
// the peers' first.  Now every timed run is a second one.
//
// Counters of a row: kernel_ms, maxima_ms, sympy_ms, ratio, agree (1 or 0), repeat.  A peer
// that is not installed shows -1 and the row's ratio compares with the other one.  Maxima's
// clock counts in 10 ms steps: a workload that takes it only a few steps runs `repeat` times
// in a row on every side (SymPy fewer when they take it over a second), and each time is that
// of one run; a time still below one step counts as one.  The repetitions run alike
// everywhere: the kernel runs the statements again in the same kernel, Maxima the statements
// again in its process, SymPy the lines again in its process with its cache of results
// cleared before each (outside its clock), so that no side answers a repetition from a
// result it kept.  Timing one cold run on one side against the mean of warm repetitions on
// the other compared unlike things.
//
// KELVO_BENCH_PEER_RUNS replaces the three runs of each system, and KELVO_BENCH_PEER_WORKLOADS
// keeps only that many workloads, the first of the list (bench/support/bench_env.h).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "bench/support/bench_env.h"
#include "bench_kernel_start.h"
#include "platform/kernel/kkernel.h"
#include "tovu/dag.h"
#include "tovu/parse_driver.h"
#include "tovu/print.h"
#include "tovu/storage.h"

namespace {

const int kRuns = static_cast<int>(bench_env::number("KELVO_BENCH_PEER_RUNS", 3));
constexpr double kMaximaClockMs = 10;   // the resolution of Maxima's elapsed_real_time
constexpr double kIdleBeforeTiming = 0.3;   // seconds every system sleeps before its timed part
constexpr double kSympyBudget = 1.0;   // seconds after which SymPy makes no more repetitions

// How the check values are compared: exactly (after dropping spaces and case) or as numbers
// to a relative 1e-8 (floats print with different digits in each system).
enum class Check { Exact, Float };

struct Workload {
    const char* name;
    std::vector<std::string> kernel;   // statements; the last one's RESULT is the check value
    const char* maxima;                // statements ending with check: <value>$
    const char* sympy;                 // Python lines ending with check = <value>
    Check compare;
    // The kernel's check value from the printed RESULT (null: as printed).
    std::string (*kernelCheck)(const std::string&) = nullptr;
    // Times every system runs the workload in its timed part, for workloads near Maxima's
    // clock's step.
    int repeat = 1;
};

// Fraction digits 9971..9980 of a printed 10,000-digit Pi (away from the last, rounded one).
std::string piDigits(const std::string& printed) {
    std::size_t dot = printed.find('.');
    if (dot == std::string::npos || printed.size() < dot + 9981) return printed.substr(0, 20);
    return printed.substr(dot + 9971, 10);
}

const std::vector<Workload>& workloads() {
    static const std::vector<Workload> w = {
        {"expand_power_20", {"nops(expand((x+y+z+1)^20));"},
         "check: length(expand((x+y+z+1)^20))$",
         "check = len(expand((x+y+z+1)**20).args)", Check::Exact},
        {"factor_x100_minus_1", {"nops(factor(x^100-1));"},
         "check: length(factor(x^100-1))$",
         "check = len(factor(x**100-1).args)", Check::Exact},
        {"factor_three_multivariate_powers",
         {"nops(factor(expand((x+y+z+1)^5*(x*y-z+2)^4*(x^2-y*z+3)^3)));"},
         "f: factor(expand((x+y+z+1)^5*(x*y-z+2)^4*(x^2-y*z+3)^3))$ "
         "check: if op(f) = \"-\" then length(-f) else length(f)$",
         "check = len(factor(expand((x+y+z+1)**5*(x*y-z+2)**4*(x**2-y*z+3)**3)).args)", Check::Exact},
        {"gcd_dense_degree_200",
         {"g := add((k+1)*x^k, k=0..100):", "p := expand(g*add((k^2+1)*x^k, k=0..100)):",
          "q := expand(g*add((2*k+3)*x^k, k=0..100)):", "degree(gcd(p, q), x);"},
         "g: sum((k+1)*x^k, k, 0, 100)$ p: expand(g*sum((k^2+1)*x^k, k, 0, 100))$ "
         "q: expand(g*sum((2*k+3)*x^k, k, 0, 100))$ check: hipow(gcd(p, q), x)$",
         "g = sum((k+1)*x**k for k in range(101))\n"
         "p = expand(g*sum((k**2+1)*x**k for k in range(101)))\n"
         "q = expand(g*sum((2*k+3)*x**k for k in range(101)))\n"
         "check = degree(gcd(p, q), x)", Check::Exact},
        {"fifth_derivative", {"evalf(subs(x=1/2, diff(sin(x)^3*exp(x^2)/(1+x^2), x, x, x, x, x)));"},
         "check: float(subst(1/2, x, diff(sin(x)^3*exp(x^2)/(1+x^2), x, 5)))$",
         "check = N(diff(sin(x)**3*exp(x**2)/(1+x**2), x, 5).subs(x, Rational(1, 2)))", Check::Float, nullptr, 20},
        // The antiderivative comes from the closed form of integration by parts (every term
        // parts makes is x^k times one of the two antiderivatives of degree 0, with coefficients
        // from two recurrences, which is parts' very sum without its five levels).  The two
        // statements take 2.79M instructions a warm run (callgrind), 5.39M before the closed form,
        // the check's derivative without GiNaC's exceptions and with the derivative of each
        // shared sum and call taken once, and the check's normal form of a polynomial without
        // GiNaC's fraction arithmetic (kernel_normal.h).  What is left: subs and evalf of the
        // bounds 59% (the evalf 25%), the check's derivative 20%, the closed form 15%.  The kernel
        // alone, 7 interleaved runs of 200 (load 2-3): 0.93 ms before, 0.43 ms after; this row, 6
        // interleaved runs each (load 1.5-3.6): kernel 1.09 -> 0.70 ms, ratio 0.23 -> 0.14,
        // Maxima's clock giving 3.5-5.5 ms.
        {"int_x5_exp_sin", {"F := int(x^5*exp(x)*sin(x), x):", "evalf(subs(x=1, F) - subs(x=0, F));"},
         "F: integrate(x^5*exp(x)*sin(x), x)$ check: float(subst(1, x, F) - subst(0, x, F))$",
         "F = integrate(x**5*exp(x)*sin(x), x)\ncheck = N(F.subs(x, 1) - F.subs(x, 0))", Check::Float, nullptr, 20},
        {"series_sin_tan_30", {"coeff(series(sin(tan(x)), x=0, 30), x, 29);"},
         "check: coeff(taylor(sin(tan(x)), x, 0, 29), x, 29)$",
         "check = series(sin(tan(x)), x, 0, 30).removeO().coeff(x, 29)", Check::Exact, nullptr, 20},
        {"factorial_2000_and_ifactor",
         {"f := ifactor(2^64+1):", "[irem(2000!, 1000007), nops(f)];"},
         "f: ifactors(2^64+1)$ check: [mod(2000!, 1000007), length(f)]$",
         "f = factorint(2**64+1)\ncheck = [factorial(2000) % 1000007, len(f)]", Check::Exact, nullptr, 20},
        {"pi_10000_digits", {"evalf(Pi, 10000);"},
         "fpprec: 10000$ s: string(bfloat(%pi))$ check: substring(s, 9973, 9983)$",
         "s = str(N(pi, 10000))\ncheck = s[9972:9982]", Check::Exact, piDigits},
        // A square system with a name on each diagonal entry, solved fraction-free over FLINT's
        // polynomials in the names (kernel_linear_solve).  The two statements take 1.95M
        // instructions a run (callgrind, warm), 2.99M before the values' shared denominator had
        // its GiNaC form, unit() and power of -1 made once for all four values, FLINT's gcd of a
        // value with it was taken only where the two's images in each name (the other names
        // fixed, modulo a prime) did not show them coprime, and solve's set was ordered by the
        // unknowns' names where it printed every value to order it by the texts.  What is left:
        // the solver 57% (the values into GiNaC's normal form a quarter of it, the elimination
        // in FLINT a quarter, the coefficients read from GiNaC a sixth), the set literals of the
        // statements ordered by their printed texts 12%, the evaluation of s's names 14%, subs
        // 8%.  The kernel alone, 7 interleaved runs of 500 (load 3-4): 0.41 ms before, 0.28 ms
        // after; this row, 7 interleaved runs each (load 3-5): kernel 0.78 -> 0.50 ms, ratio
        // 0.28 -> 0.21, Maxima's clock giving 1.5-3 ms.
        {"symbolic_linear_system_4x4",
         {"s := solve({a*x+y+z+w=1, x+b*y+z+w=2, x+y+c*z+w=3, x+y+z+d*w=4}, {x,y,z,w}):",
          "normal(subs({a=2,b=3,c=5,d=7}, subs(s, x)));"},
         "s: solve([a*x+y+z+w=1, x+b*y+z+w=2, x+y+c*z+w=3, x+y+z+d*w=4], [x,y,z,w])$ "
         "check: ratsimp(subst([a=2,b=3,c=5,d=7], rhs(s[1][1])))$",
         "s = solve([a*x+y+z+w-1, x+b*y+z+w-2, x+y+c*z+w-3, x+y+z+d*w-4], [x, y, z, w])\n"
         "check = simplify(s[x].subs({a: 2, b: 3, c: 5, d: 7}))", Check::Exact, nullptr, 20},
        // The sum's assignment runs as compiled code over machine words at every step: 22.9M
        // instructions a run (callgrind; 23.2M before the calls over words changed for
        // recursive_fib_25), 25.1M before a global's slot was found without a
        // division and compiled code handed its word back in registers; warm, 7 interleaved runs
        // of 20 (load 1.7): 1.72 -> 1.63 ms; this row, 21 interleaved runs each in three sessions
        // (load 0.7-5.8): kernel 3.42 -> 3.44 ms (the timed run after the idle moment did not
        // follow the warm ones), ratio 0.288 -> 0.258.
        {"loop_100000_steps",
         {"s := 0:", "for i from 1 to 100000 do s := s + irem(i^2, 7) od:", "s;"},
         "s: 0$ for i: 1 thru 100000 do s: s + mod(i^2, 7)$ check: s$",
         "s = 0\nfor i in range(1, 100001):\n    s = s + (i**2) % 7\ncheck = s", Check::Exact},
        {"sum_inverse_squares_10000", {"s := sum(1/k^2, k=1..10000):", "evalf(s);"},
         "s: sum(1/k^2, k, 1, 10000)$ check: float(s)$",
         "s = sum(Rational(1, k**2) for k in range(1, 10001))\ncheck = N(s)", Check::Float},
        {"isprime_mersenne_127", {"isprime(2^127-1);"},
         "check: primep(2^127-1)$", "check = isprime(2**127-1)", Check::Exact, nullptr, 20},
        {"two_limits", {"[limit(sin(x)/x, x=0), limit((2*x^2+1)/(x^2-3), x=infinity)];"},
         "check: [limit(sin(x)/x, x, 0), limit((2*x^2+1)/(x^2-3), x, inf)]$",
         "check = [limit(sin(x)/x, x, 0), limit((2*x**2+1)/(x**2-3), x, oo)]", Check::Exact, nullptr, 20},
        // The families of sums in closed form, trigonometric identities, improper integrals,
        // procedures made by procedures and the list procedures.
        {"closed_form_sums",
         {"s := sum(k^5, k=1..n) + sum(k*2^k, k=0..n):", "evalf(subs(n=30, s) + sum(1/k^2, k=1..infinity));"},
         "s: nusum(k^5, k, 1, n) + nusum(k*2^k, k, 0, n)$ "
         "check: float(subst(30, n, s) + ev(sum(1/k^2, k, 1, inf), simpsum))$",
         "k, n = symbols('k n', integer=True, positive=True)\n"
         "s = summation(k**5, (k, 1, n)) + summation(k*2**k, (k, 0, n))\n"
         "check = N(s.subs(n, 30) + summation(1/k**2, (k, 1, oo)))", Check::Float},
        {"trig_expand_simplify",
         {"simplify(expand(cos(5*x)) - 16*cos(x)^5 + 20*cos(x)^3 - 5*cos(x)) + "
          "simplify(expand(sin(x+y)^2) - sin(x+y)^2);"},
         "check: trigsimp(trigexpand(cos(5*x)) - 16*cos(x)^5 + 20*cos(x)^3 - 5*cos(x)) + "
         "trigsimp(trigexpand(expand(trigexpand(sin(x+y)^2)) - sin(x+y)^2))$",
         "check = simplify(expand_trig(cos(5*x)) - 16*cos(x)**5 + 20*cos(x)**3 - 5*cos(x)) + "
         "simplify(expand(expand_trig(sin(x+y)**2)) - sin(x+y)**2)", Check::Exact},
        {"improper_integrals",
         {"evalf(int(exp(-x^2), x=-infinity..infinity) + int(1/sqrt(1-x^2), x=0..1) + "
          "int(x^3*exp(-x), x=0..infinity) + int(1/sqrt(x), x=0..1));"},
         "check: float(integrate(exp(-x^2), x, minf, inf) + integrate(1/sqrt(1-x^2), x, 0, 1) + "
         "integrate(x^3*exp(-x), x, 0, inf) + integrate(1/sqrt(x), x, 0, 1))$",
         "check = N(integrate(exp(-x**2), (x, -oo, oo)) + integrate(1/sqrt(1-x**2), (x, 0, 1)) + "
         "integrate(x**3*exp(-x), (x, 0, oo)) + integrate(1/sqrt(x), (x, 0, 1)))", Check::Float, nullptr, 20},
        // Each mk(i)(2) runs over machine words with its closure on the machine's stack: 8.5M
        // instructions a run (8.8M before the calls over words changed for recursive_fib_25), 11.5M
        // before add ran a summand over words as compiled code into a sum held as a word
        // (KInterpreter::evalWord) rather than through eval, call() and a value per term; warm, 7
        // interleaved runs of 50 (load 1.7): 0.86 -> 0.64 ms; this row, 21 interleaved runs each in
        // three sessions (load 0.7-5.8): kernel 1.80 -> 1.37 ms, ratio 0.324 -> 0.263.
        {"closures_20000",
         {"mk := proc(a) proc(t) a*t + 1 end end:", "add(mk(i)(2), i=1..20000);"},
         "mk(a) := buildq([a], lambda([t], a*t + 1))$ check: sum(mk(i)(2), i, 1, 20000)$",
         "def mk(a):\n    return lambda t: a*t + 1\ncheck = sum(mk(i)(2) for i in range(1, 20001))", Check::Exact},
        {"map_select_primes_20000",
         {"nops(select(isprime, map(x -> x^2 + 1, [seq(i, i=1..20000)])));"},
         "check: length(sublist(map(lambda([x], x^2 + 1), makelist(i, i, 1, 20000)), primep))$",
         "check = len([v for v in map(lambda x: x**2 + 1, range(1, 20001)) if isprime(v)])", Check::Exact},
        {"numeric_sum_closed_form",
         {"sum(k^2, k=1..10^6) + sum(3*k^3 - k, k=1..10^5) + sum(2^k, k=0..200);"},
         "check: ev(sum(k^2, k, 1, 10^6) + sum(3*k^3 - k, k, 1, 10^5) + sum(2^k, k, 0, 200), simpsum)$",
         "k = symbols('k', integer=True, positive=True)\n"
         "check = summation(k**2, (k, 1, 10**6)) + summation(3*k**3 - k, (k, 1, 10**5)) + "
         "summation(2**k, (k, 0, 200))", Check::Exact},
        {"string_loop_5000",
         {"s := \"\":", "for i to 5000 do s := cat(s, sprintf(\"%d,\", i)) od:",
          "length(s) + searchtext(\"4999,\", s);"},
         "s: \"\"$ for i thru 5000 do s: concat(s, printf(false, \"~d,\", i))$ "
         "check: slength(s) + ssearch(\"4999,\", s)$",
         "s = ''\nfor i in range(1, 5001):\n    s = s + '%d,' % i\ncheck = len(s) + s.find('4999,') + 1", Check::Exact},
        // Three initial value problems: resonance, an integrating factor, a polynomial times an
        // exponential that solves the homogeneous equation.  One warm run of the four statements
        // takes 6.60M instructions (callgrind), 8.62M before simplify took the normal forms and
        // the numerators and denominators of polynomials over the rationals without GiNaC's
        // fraction arithmetic (kernel_normal.h: they were most of the four simplify calls, each
        // of which gives its argument back), the particular solutions theirs too and an answer
        // without an exp went to simplify without tidyExp's rebuilding; 8.7M before the two
        // numerators that simplify factors with their calls frozen (8*c+s-2*x*c over 8) were
        // known to come back from GiNaC's factor() as they are, the quotient in cosines took its
        // normal form from the memo, r^2-3*r+2 was split from its roots and the conditions'
        // derivatives were taken without GiNaC's exceptions (12.1M); 14.0M before FLINT stopped
        // converting numerators over number denominators, simplify's identities stopped walking
        // expressions without a sine, a normal form was split once, a repeated double angle
        // expanded once, the resonant trial was differentiated without its sines and cosines and
        // r^2+4 was known irreducible without GiNaC's factor().  What is left: simplify 28% (its
        // multiple angles 7%, the factored candidate 7%), the particular solutions 13%, the
        // conditions' derivatives 8%, the first-order equation 7%, the evalf 7%.  The kernel
        // alone, 9 interleaved runs of 300 (load 2-2.5): 1.81 ms before, 1.44 ms after; this row,
        // 6 interleaved runs each (load 1.5-3.6): kernel 2.57 -> 1.64 ms, ratio 0.31 -> 0.22,
        // Maxima taking 6.5-10 ms (in the round before, 6 interleaved runs each, load 2-6: kernel
        // 2.96 -> 1.84 ms, ratio 0.45 -> 0.31).
        {"dsolve_three_initial_value_problems",
         {"s1 := dsolve({diff(y(x),x,x) + 4*y(x) = sin(2*x), y(0)=1, D(y)(0)=0}, y(x)):",
          "s2 := dsolve({diff(y(x),x) + y(x)/x = x, y(1)=1}, y(x)):",
          "s3 := dsolve({diff(y(x),x,x) - 3*diff(y(x),x) + 2*y(x) = x*exp(x), y(0)=0, D(y)(0)=1}, y(x)):",
          "evalf(subs(x=2, rhs(s1) + rhs(s2) + rhs(s3)));"},
         "s1: ic2(ode2('diff(y,x,2) + 4*y = sin(2*x), y, x), x=0, y=1, 'diff(y,x)=0)$ "
         "s2: ic1(ode2('diff(y,x) + y/x = x, y, x), x=1, y=1)$ "
         "s3: ic2(ode2('diff(y,x,2) - 3*'diff(y,x) + 2*y = x*exp(x), y, x), x=0, y=0, 'diff(y,x)=1)$ "
         "check: float(subst(2, x, rhs(s1) + rhs(s2) + rhs(s3)))$",
         "f = Function('f')\n"
         "s1 = dsolve(Eq(f(x).diff(x, 2) + 4*f(x), sin(2*x)), f(x), ics={f(0): 1, f(x).diff(x).subs(x, 0): 0})\n"
         "s2 = dsolve(Eq(f(x).diff(x) + f(x)/x, x), f(x), ics={f(1): 1})\n"
         "s3 = dsolve(Eq(f(x).diff(x, 2) - 3*f(x).diff(x) + 2*f(x), x*exp(x)), f(x), "
         "ics={f(0): 0, f(x).diff(x).subs(x, 0): 1})\n"
         "check = N((s1.rhs + s2.rhs + s3.rhs).subs(x, 2))", Check::Float, nullptr, 20},
        // 242,785 calls over machine words: 14.7M instructions a run, 23.2M when each call of fib
        // by fib was a native call (six registers saved, a frame of 560 bytes with a stack of 32
        // words) rather than a frame of six words in a block of KWordFrames, run inside the native
        // call of the first, and n-1 and its call were two operations; 26.7M before a call
        // compared the stack with an end worked out once per statement, the recursion left out
        // the test of a fresh start and results came back in registers.  Warm, 7 interleaved runs
        // of 40 (load 5.4): 2.63 -> 1.37 ms; this row, 11 interleaved runs each in two sessions
        // (load 0.8-5.3): kernel 4.11 -> 2.36 ms, ratio 0.323 -> 0.190, SymPy taking 11-16 ms.  A
        // run timed after the idle moment takes up to twice a warm one on this machine, before
        // and after alike.
        {"recursive_fib_25",
         {"fib := proc(n) if n < 2 then n else fib(n-1) + fib(n-2) fi end:", "fib(25);"},
         "fib(n) := if n < 2 then n else fib(n-1) + fib(n-2)$ check: fib(25)$",
         "def fib(n):\n    return n if n < 2 else fib(n-1) + fib(n-2)\ncheck = fib(25)", Check::Exact},
        // Exact linear algebra: a determinant of polynomials (entries x^|i-j|, whose value is
        // (1-x^2)^11) and the inverse of the 15x15 Hilbert matrix, checked by the sum of its
        // entries (n^2) and a corner.  Maxima's determinant of the first ran for minutes and
        // gigabytes; its newdet (for sparse polynomial matrices) is what a user of it would
        // call.  The determinant's two statements take 2.22M instructions (callgrind, a warm
        // run), 2.55M before the determinant was summed as GiNaC's sum once (it was made anew at
        // each of its terms), the entries were read into FLINT without copying their parts, the
        // graded matrix's degree bound was taken once, and abs of a number stopped making GiNaC's
        // abs() call for each x^abs(i-j); 3.50M before the degree bound of the values it
        // interpolates came from the best choice of one entry per row and column (72, where the
        // rows' largest degrees gave 102) and the grading of the exponents modulo 2 (|i-j| = i + j
        // - 2 min(i, j)) halved it: 37 values instead of 103.  What is left: the values and the
        // polynomial through them 28%, the entries into FLINT 6%, the seq that builds the matrix
        // 21%, the expansion of (1-x^2)^11 10% (writing it by the binomial theorem and expanding
        // the rest saved 1%: the sum with the determinant's terms costs as much) and the check of
        // its size 4%.  The kernel alone, 15 interleaved runs of 1000 (load 3-4): 0.344 ms
        // before, 0.294 ms after (0.43 -> 0.32 ms in the round before); this row, 7 interleaved
        // runs each (load 3-5): kernel 0.57 -> 0.52 ms (after the idle moment its times spread
        // from 0.34 to 0.63 ms on both sides), ratio 0.23 -> 0.22, Maxima's clock giving 1.5-2.5
        // ms (6 interleaved runs in the round before, load 2-6: kernel 0.69 -> 0.50 ms, ratio
        // 0.46 -> 0.30).
        {"det_12x12_powers_of_x",
         {"M := matrix([seq([seq(x^abs(i-j), j=1..12)], i=1..12)]):", "expand(det(M) - (1-x^2)^11);"},
         "M: genmatrix(lambda([i,j], x^abs(i-j)), 12, 12)$ check: expand(newdet(M) - (1-x^2)^11)$",
         "M = Matrix(12, 12, lambda i, j: x**abs(i-j))\ncheck = expand(M.det() - (1-x**2)**11)", Check::Exact, nullptr, 20},
        {"hilbert_15_inverse",
         {"H := matrix([seq([seq(1/(i+j-1), j=1..15)], i=1..15)]):", "Hi := inverse(H):",
          "[add(add(Hi[i,j], j=1..15), i=1..15), Hi[15,15]];"},
         "H: genmatrix(lambda([i,j], 1/(i+j-1)), 15, 15)$ Hi: invert(H)$ "
         "check: [lsum(lsum(e, e, r), r, args(Hi)), Hi[15,15]]$",
         "H = Matrix(15, 15, lambda i, j: Rational(1, i+j+1))\nHi = H.inv()\n"
         "check = [sum(Hi), Hi[14, 14]]", Check::Exact, nullptr, 20},
        // A remembered recursion 400 calls deep over two integers (p(n, k) = p(n, k-1) + p(n-k, k),
        // 1 where k or n is 0), 13,864 results kept.  Maxima's memoising array function overflows
        // its bind stack at that depth, so its table is filled by the calls p[i, i] in ascending i
        // first (the same entries, made from below).  About 6.3M instructions a run: 1.08M fewer
        // since p's calls of itself run in frames of words as a plain recursion's do, each looked
        // up in the table before its frame is laid and kept when the frame returns (a native
        // call of wordExecNested and a pass through wordCallName each before), and keeping a
        // result goes on from the slot its look-up ended at.  7.4M before that (8.2M before
        // wordCallName, which every call of p passes, made the call of another procedure than the
        // last one's out of line: its frame 0x28 bytes where it was 0x68), 9.6M when the table kept
        // each result in an 88-byte record moved at every doubling and reached through two arrays
        // besides its slots (KRememberTable.h); warm, 7 interleaved runs of 50 (load 1.7): 1.29 ->
        // 1.07 ms; this row, 21 interleaved runs each in three sessions (load 0.7-5.8): kernel 2.50
        // -> 1.93 ms, ratio 0.349 -> 0.290; with the frames, 6 interleaved runs each (load 0.9-1.0):
        // kernel 1.94 -> 1.53 ms, ratio 0.291 -> 0.238.
        {"remembered_partitions_200",
         {"p := proc(n, k) option remember; if k = 0 or n = 0 then 1 elif k > n then p(n, n) "
          "else p(n, k-1) + p(n-k, k) fi end:", "p(200, 200);"},
         "p[n, k] := if k = 0 or n = 0 then 1 elseif k > n then p[n, n] else p[n, k-1] + p[n-k, k]$ "
         "for i thru 200 do p[i, i]$ check: p[200, 200]$",
         "import sys\nsys.setrecursionlimit(10000)\nfrom functools import lru_cache\n@lru_cache(maxsize=None)\n"
         "def p(n, k):\n    return 1 if k == 0 or n == 0 else (p(n, n) if k > n else p(n, k-1) + p(n-k, k))\n"
         "check = p(200, 200)", Check::Exact},
        // A polynomial system of three unknowns (six solutions, the permutations of 1, 2, 3),
        // solved by elimination: checked by the number of solutions.
        {"polynomial_system_symmetric",
         {"nops([solve({x^2+y^2+z^2=14, x*y*z=6, x+y+z=6}, {x,y,z})]);"},
         "check: length(solve([x^2+y^2+z^2=14, x*y*z=6, x+y+z=6], [x,y,z]))$",
         "check = len(solve([x**2+y**2+z**2-14, x*y*z-6, x+y+z-6], [x, y, z], dict=True))", Check::Exact, nullptr, 20},
    };
    return w;
}

// ---- our kernel ---------------------------------------------------------------------------------

struct KernelReplies {
    std::string lastResult;
};

Dag onQuery(void* link, Dag reply) {
    if (std::string(dag_text(dag_op(reply, 1))) == "INTERFACE_RESULT")
        static_cast<KernelReplies*>(link)->lastResult = print_to_text(dag_op(reply, 2));
    return nullptr;
}
int onPoll(void*) { return 0; }

// Runs the statements once; seconds, and the last RESULT as printed.
double runKernel(const Workload& w, std::string* check) {
    bench_start_kernel();
    std::vector<std::pair<Dag, int>> parsed;
    for (const std::string& s : w.kernel) {
        int flag = 0;
        Dag d = parse_text_full(s.c_str(), nullptr, nullptr, nullptr, nullptr, &flag, nullptr, nullptr, false);
        if (d == nullptr) return -1;
        parsed.push_back({d, flag});
    }
    KernelReplies replies;
    for (const auto& [d, flag] : parsed) kernel_evaluate(d, onQuery, onPoll, flag, 1, &replies);   // the warm-up
    std::this_thread::sleep_for(std::chrono::duration<double>(kIdleBeforeTiming));
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < w.repeat; ++i)
        for (const auto& [d, flag] : parsed) kernel_evaluate(d, onQuery, onPoll, flag, 1, &replies);
    auto t1 = std::chrono::steady_clock::now();
    *check = w.kernelCheck ? w.kernelCheck(replies.lastResult) : replies.lastResult;
    return std::chrono::duration<double>(t1 - t0).count() / w.repeat;
}

// ---- the peers ----------------------------------------------------------------------------------

struct PeerRun {
    bool ok = false;
    double seconds = 0;   // the workload itself, timed inside the peer
    std::string check;
};

// Runs a command, answers its standard output.
bool capture(const std::string& command, std::string* out) {
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return false;
    std::array<char, 4096> buffer;
    out->clear();
    std::size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0) out->append(buffer.data(), n);
    return pclose(p) == 0;
}

// The text after a line's marker ("CHECK:"), trimmed; the peers echo their input, so the
// markers are printed as two joined halves that the echo does not contain.
std::string after(const std::string& output, const std::string& marker) {
    std::size_t at = 0;
    while ((at = output.find(marker, at)) != std::string::npos) {
        if (at == 0 || output[at - 1] == '\n') {
            std::size_t end = output.find('\n', at);
            std::string v = output.substr(at + marker.size(), end == std::string::npos ? std::string::npos : end - at - marker.size());
            std::size_t a = v.find_first_not_of(" \t"), b = v.find_last_not_of(" \t\r");
            return a == std::string::npos ? std::string() : v.substr(a, b - a + 1);
        }
        ++at;
    }
    return {};
}

std::string scriptFile(const std::string& suffix, const std::string& text) {
    char name[] = "/tmp/kelvo_peer_XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) return {};
    close(fd);
    std::string path = std::string(name) + suffix;
    std::rename(name, path.c_str());
    std::ofstream(path) << text;
    return path;
}

// Runs `script` (written to a file with `suffix`) by `command` <file>; the workload's own time
// and check value from the markers it prints.
PeerRun runPeer(const std::string& command, const char* suffix, const std::string& script) {
    std::string path = scriptFile(suffix, script), out;
    PeerRun r;
    r.ok = capture(command + path + " 2>/dev/null", &out);
    std::remove(path.c_str());
    r.check = after(out, "CHECK:");
    std::string t = after(out, "TIME:");
    r.ok = r.ok && !t.empty();
    r.seconds = r.ok ? std::atof(t.c_str()) : 0;
    return r;
}

// The body runs once untimed, then `repeat` times; the time is that of one run.  The values an
// array function remembered in the untimed run are dropped (remarray), as a redefinition of
// the function keeps them.
PeerRun runMaxima(const char* body, int repeat) {
    std::string bodies;
    for (int i = 0; i < repeat; ++i) bodies += std::string(body) + " ";
    PeerRun r = runPeer("maxima --very-quiet --batch=", ".mac",
                        "display2d: false$ " + std::string(body) + " remarray(all)$ ?sleep(" +
                            std::to_string(kIdleBeforeTiming) + ")$ t0: elapsed_real_time()$ " + bodies +
                            "t1: elapsed_real_time()$ print(sconcat(\"CHE\", \"CK:\"), check)$ "
                            "print(sconcat(\"TI\", \"ME:\"), t1 - t0)$\n");
    r.seconds /= repeat;
    return r;
}

// The body runs once untimed, then `repeat` times at the script's top level (as a script of its
// own would), SymPy's cache cleared before each, but no more once kSympyBudget seconds are spent
// (a workload that takes SymPy that long is not near a clock's step); the time is the mean of
// the timed runs.
PeerRun runSympy(const char* body, int repeat) {
    std::string literal = "\"";
    for (const char* c = body; *c; ++c) {
        if (*c == '\n') literal += "\\n";
        else if (*c == '\\' || *c == '"') literal += std::string("\\") + *c;
        else literal += *c;
    }
    literal += "\"";
    PeerRun r = runPeer("/usr/bin/python3 ", ".py",
                        "import time\nfrom sympy import *\nfrom sympy.core.cache import clear_cache\n"
                        "x, y, z, w, a, b, c, d = symbols('x y z w a b c d')\n"
                        "workload = compile(" + literal + ", 'workload', 'exec')\n"
                        "exec(workload)\n"
                        "time.sleep(" + std::to_string(kIdleBeforeTiming) + ")\nspent = 0\n"
                        "runs = 0\n"
                        "while runs < " + std::to_string(repeat) + " and (runs == 0 or spent < " +
                            std::to_string(kSympyBudget) + "):\n"
                        "    clear_cache()\n    t0 = time.perf_counter()\n    exec(workload)\n"
                        "    spent += time.perf_counter() - t0\n    runs += 1\n"
                        "print('CHE' + 'CK:', check)\nprint('TI' + 'ME:', spent / runs)\n");
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Lower case without spaces and without a trailing float marker, for exact comparison.
std::string canonical(const std::string& s) {
    std::string r;
    for (char c : s)
        if (c != ' ') r += char(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

bool agree(Check how, const std::string& a, const std::string& b) {
    if (how == Check::Exact) return canonical(a) == canonical(b);
    char *ea = nullptr, *eb = nullptr;
    double x = std::strtod(a.c_str(), &ea), y = std::strtod(b.c_str(), &eb);
    if (ea == a.c_str() || eb == b.c_str()) return false;
    return std::fabs(x - y) <= 1e-8 * std::max(1.0, std::fabs(y));
}

void startupCounters(benchmark::State& state) {
    // The wall time of an empty workload: the start-up the rows leave out.
    auto wall = [](const std::string& command) {
        std::vector<double> t;
        for (int i = 0; i < kRuns; ++i) {
            std::string out;
            auto t0 = std::chrono::steady_clock::now();
            if (!capture(command, &out)) return -1.0;
            t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        }
        return 1000 * median(t);
    };
    for (auto _ : state) {
        std::string empty = scriptFile(".mac", "display2d: false$\n");
        state.counters["maxima_ms"] = wall("maxima --very-quiet --batch=" + empty + " >/dev/null 2>&1");
        std::remove(empty.c_str());
        state.counters["sympy_ms"] = wall("/usr/bin/python3 -c 'import sympy' >/dev/null 2>&1");
    }
}
BENCHMARK(startupCounters)->Name("BM_peer_startup")->Iterations(1)->Unit(benchmark::kMillisecond);

void compareWorkload(benchmark::State& state, const Workload* w) {
    for (auto _ : state) {
        std::vector<double> ours, maxima, sympy;
        std::string ourCheck, maximaCheck, sympyCheck;
        bool maximaOk = true, sympyOk = true;
        for (int i = 0; i < kRuns; ++i) {
            ours.push_back(runKernel(*w, &ourCheck));
            PeerRun m = runMaxima(w->maxima, w->repeat);
            maximaOk = maximaOk && m.ok;
            maxima.push_back(m.seconds);
            maximaCheck = m.check;
            PeerRun s = runSympy(w->sympy, w->repeat);
            sympyOk = sympyOk && s.ok;
            sympy.push_back(s.seconds);
            sympyCheck = s.check;
        }
        double k = 1000 * median(ours);
        // Maxima's clock counts in 10 ms steps: a time below one step counts as one step.
        double m = maximaOk ? std::max(1000 * median(maxima), kMaximaClockMs / w->repeat) : -1;
        double s = sympyOk ? 1000 * median(sympy) : -1;
        double faster = m < 0 ? s : s < 0 ? m : std::min(m, s);
        state.counters["kernel_ms"] = k;
        state.counters["maxima_ms"] = m;
        state.counters["sympy_ms"] = s;
        state.counters["ratio"] = faster > 0 ? k / faster : 0;
        bool same = (!maximaOk || agree(w->compare, ourCheck, maximaCheck)) &&
                    (!sympyOk || agree(w->compare, ourCheck, sympyCheck));
        state.counters["agree"] = same ? 1 : 0;
        state.counters["repeat"] = w->repeat;
        if (!same)
            state.SetLabel("kernel " + ourCheck + " | maxima " + maximaCheck + " | sympy " + sympyCheck);
    }
}

int registerWorkloads() {
    const std::vector<Workload>& all = workloads();
    const auto count = static_cast<std::size_t>(bench_env::number("KELVO_BENCH_PEER_WORKLOADS", long(all.size())));
    for (std::size_t i = 0; i < std::min(count, all.size()); ++i)
        benchmark::RegisterBenchmark((std::string("BM_peers_") + all[i].name).c_str(), compareWorkload, &all[i])
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    return 0;
}
const int registered = registerWorkloads();

}  // namespace

// Exact linear algebra through FLINT, and charpoly, nullspace and eigenvectors (see
// kernel_linalg.h).
//
// GiNaC's determinant of a 12x12 matrix of powers of x (entries x^|i-j|) expands products of
// polynomials term by term and took 9 times Maxima's time; its exact inverse of the 15x15
// Hilbert matrix took twice Maxima's.  FLINT eliminates fraction-free over the rationals, and
// a determinant of polynomials is taken modulo word-size primes, by its values at points and
// the polynomial through them (see multimodularDeterminant), where every intermediate entry is
// an exact minor or a residue and stays small.  These calls run without polls, so only
// matrices of a size that they finish in well under a second take this way (kMaxFastRows,
// kMaxPolynomialDegree); larger ones go to GiNaC, which the kernel can interrupt.

#include "kernel_linalg.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <sstream>
#include <vector>

#include <flint/fmpq.h>
#include <flint/fmpq_mat.h>
#include <flint/fmpq_mpoly.h>
#include <flint/fmpz.h>
#include <flint/fmpz_poly.h>
#include <flint/fmpz_poly_mat.h>
#include <flint/nmod_poly.h>
#include <flint/ulong_extras.h>

#include "kernel_analysis.h"
#include "kernel_flint.h"

using namespace GiNaC;

namespace {

constexpr unsigned kMaxFastRows = 60;
constexpr int kMaxPolynomialDegree = 200;
// FLINT's resultant runs without polls too: it is taken only for Sylvester matrices of order
// (the sum of the two degrees) up to kMaxResultantOrder and polynomials of up to
// kMaxResultantTerms terms.  Two dense polynomials of degree 6 in x with coefficients of
// degree 3 in two more names (70 terms each) take 20 ms, of degree 8 0.2 s, of degree 10
// 1.4 s; larger ones go to GiNaC's determinant.
constexpr int kMaxResultantOrder = 12;
constexpr std::size_t kMaxResultantTerms = 100;
// The prime of the images by which two polynomials are shown coprime (the first prime above
// 2^30; MpolySpace::coprimeByImages).
constexpr mp_limb_t kImagePrime = 1073741827;

// The names in the expressions, each once, in GiNaC's order of names.
exvector namesIn(const exvector& expressions) {
    exset names;
    for (const ex& e : expressions)
        for (const_preorder_iterator i = e.preorder_begin(); i != e.preorder_end(); ++i)
            if (is_a<symbol>(*i)) names.insert(*i);
    return exvector(names.begin(), names.end());
}

// ---- numbers between GiNaC and FLINT ------------------------------------------------------

void toFmpz(fmpz_t out, const numeric& n) {
    std::int64_t w;
    if (kernel_fixnum(n, &w)) {
        fmpz_set_si(out, slong(w));
        return;
    }
    std::ostringstream text;
    text << n;
    fmpz_set_str(out, text.str().c_str(), 10);
}

numeric fromFmpz(const fmpz_t f) {
    if (fmpz_fits_si(f)) return numeric(long(fmpz_get_si(f)));
    char* s = fmpz_get_str(nullptr, 10, f);
    numeric n(s);
    flint_free(s);
    return n;
}

using Fmpz = KFmpz;

struct FmpqMat {
    fmpq_mat_t m;
    FmpqMat(slong r, slong c) { fmpq_mat_init(m, r, c); }
    ~FmpqMat() { fmpq_mat_clear(m); }
    FmpqMat(const FmpqMat&) = delete;
    FmpqMat& operator=(const FmpqMat&) = delete;
};

struct FmpzPolyMat {
    fmpz_poly_mat_t m;
    FmpzPolyMat(slong r, slong c) { fmpz_poly_mat_init(m, r, c); }
    ~FmpzPolyMat() { fmpz_poly_mat_clear(m); }
    FmpzPolyMat(const FmpzPolyMat&) = delete;
    FmpzPolyMat& operator=(const FmpzPolyMat&) = delete;
};

struct FmpzPoly {
    fmpz_poly_t p;
    FmpzPoly() { fmpz_poly_init(p); }
    ~FmpzPoly() { fmpz_poly_clear(p); }
    FmpzPoly(const FmpzPoly&) = delete;
    FmpzPoly& operator=(const FmpzPoly&) = delete;
};

struct NmodPoly {
    nmod_poly_t p;
    explicit NmodPoly(mp_limb_t prime) { nmod_poly_init(p, prime); }
    ~NmodPoly() { nmod_poly_clear(p); }
    NmodPoly(const NmodPoly&) = delete;
    NmodPoly& operator=(const NmodPoly&) = delete;
};

bool isRational(const ex& e) { return is_a<numeric>(e) && ex_to<numeric>(e).is_rational(); }

// The matrix of rationals m into q; false when an entry is no rational number.
bool toFmpqMat(const matrix& m, fmpq_mat_t q) {
    Fmpz num, den;
    for (unsigned i = 0; i < m.rows(); ++i)
        for (unsigned j = 0; j < m.cols(); ++j) {
            const ex& e = m(i, j);
            if (!isRational(e)) return false;
            const numeric& n = ex_to<numeric>(e);
            toFmpz(num.v, n.numer());
            toFmpz(den.v, n.denom());
            fmpq_set_fmpz_frac(fmpq_mat_entry(q, slong(i), slong(j)), num.v, den.v);
        }
    return true;
}

numeric fromFmpq(const fmpq_t q) { return fromFmpz(fmpq_numref(q)) / fromFmpz(fmpq_denref(q)); }

// An entry that is a rational number, a name, a name to a power from 1 to
// kMaxPolynomialDegree, or one of the last two times a rational number: true with *name the
// name (null for a number).  False for any other entry, which the general test below takes.
// A matrix of such entries (powers of x) is read without walking each entry's tree and asking
// it for its degree, which took a fifth of its determinant's time once that was computed by
// evaluation.
bool monomialEntry(const ex& e, const basic** name) {
    const auto rational = [](const ex& c) { return is_exactly_a<numeric>(c) && ex_to<numeric>(c).is_rational(); };
    if (rational(e)) {
        *name = nullptr;
        return true;
    }
    ex power = e;
    if (is_exactly_a<mul>(e)) {
        if (e.nops() != 2 || !rational(e.op(1))) return false;
        power = e.op(0);
    }
    if (is_exactly_a<symbol>(power)) {
        *name = &ex_to<basic>(power);
        return true;
    }
    if (!is_exactly_a<GiNaC::power>(power) || !is_exactly_a<symbol>(power.op(0)) || !is_exactly_a<numeric>(power.op(1)))
        return false;
    // A machine word compared, not a number made of kMaxPolynomialDegree for each entry.
    const numeric& n = ex_to<numeric>(power.op(1));
    std::int64_t degree;
    if (!n.is_pos_integer() || !kernel_fixnum(n, &degree) || degree > kMaxPolynomialDegree) return false;
    *name = &ex_to<basic>(power.op(0));
    return true;
}

// The one name the entries of m hold, when every entry is a polynomial in it with rational
// coefficients of degree at most kMaxPolynomialDegree; false otherwise (also for no name).
bool polynomialName(const matrix& m, symbol* x) {
    std::optional<symbol> found;
    std::vector<const ex*> others;   // entries that are no monomials (monomialEntry)
    for (unsigned i = 0; i < m.rows(); ++i)
        for (unsigned j = 0; j < m.cols(); ++j) {
            const ex& e = m(i, j);
            const basic* name = nullptr;
            if (monomialEntry(e, &name)) {
                if (name != nullptr) {
                    if (found && !found->is_equal(*name)) return false;
                    if (!found) found = static_cast<const symbol&>(*name);
                }
                continue;
            }
            others.push_back(&e);
            for (const_preorder_iterator p = e.preorder_begin(); p != e.preorder_end(); ++p) {
                if (is_a<symbol>(*p)) {
                    if (found && !ex(*found).is_equal(*p)) return false;
                    found = ex_to<symbol>(*p);
                } else if (is_a<function>(*p) || is_a<constant>(*p)) {
                    return false;
                }
            }
        }
    if (!found) return false;
    for (const ex* e : others)
        if (!e->is_polynomial(*found) || e->degree(*found) > kMaxPolynomialDegree) return false;
    *x = *found;
    return true;
}

// An entry that is c*x^n at most (a number, x, x^n, c*x^n with an integer c) into `entry`
// directly, without expanding it and asking for each coefficient; false for any other entry.
// A number, x and x^n are read without copying the entry's parts (the matrix of powers x^|i-j|
// has only those): an entry took 1,600 instructions when each was copied, a number multiplied
// by 1 and a power's operands asked for twice.
bool setMonomial(const ex& e, const symbol& x, fmpz_poly_struct* entry) {
    ex c = 1, power = e;
    long n = 0;
    if (is_exactly_a<numeric>(e)) {
        if (!ex_to<numeric>(e).is_integer()) return false;
        c = e;
    } else if (is_exactly_a<GiNaC::power>(e)) {
        const ex exponent = e.op(1);
        if (!e.op(0).is_equal(x) || !is_exactly_a<numeric>(exponent) || !ex_to<numeric>(exponent).is_pos_integer())
            return false;
        n = ex_to<numeric>(exponent).to_long();
    } else {
        if (is_exactly_a<mul>(e) && e.nops() == 2 && is_a<numeric>(e.op(1))) {
            c = e.op(1);
            power = e.op(0);
        }
        if (is_a<numeric>(power)) {
            c = c * power;
        } else if (power.is_equal(x)) {
            n = 1;
        } else if (is_exactly_a<GiNaC::power>(power) && power.op(0).is_equal(x) && is_a<numeric>(power.op(1)) &&
                   ex_to<numeric>(power.op(1)).is_pos_integer()) {
            n = ex_to<numeric>(power.op(1)).to_long();
        } else {
            return false;
        }
        if (!is_a<numeric>(c) || !ex_to<numeric>(c).is_integer()) return false;
    }
    Fmpz v;
    toFmpz(v.v, ex_to<numeric>(c));
    fmpz_poly_zero(entry);
    fmpz_poly_set_coeff_fmpz(entry, slong(n), v.v);
    return true;
}

// Row i of m times the least common multiple of its coefficients' denominators, into row i of
// p (polynomials in x over the integers); that multiple is returned.
numeric toFmpzPolyRow(const matrix& m, unsigned i, const symbol& x, fmpz_poly_mat_t p) {
    bool monomials = true;
    for (unsigned j = 0; j < m.cols() && monomials; ++j)
        monomials = setMonomial(m(i, j), x, fmpz_poly_mat_entry(p, slong(i), slong(j)));
    if (monomials) return 1;
    numeric scale = 1;
    std::vector<ex> expanded;
    for (unsigned j = 0; j < m.cols(); ++j) {
        expanded.push_back(m(i, j).expand());
        const ex& e = expanded.back();
        for (int d = e.ldegree(x); d <= e.degree(x); ++d) scale = lcm(scale, ex_to<numeric>(e.coeff(x, d)).denom());
    }
    Fmpz c;
    for (unsigned j = 0; j < m.cols(); ++j) {
        fmpz_poly_struct* entry = fmpz_poly_mat_entry(p, slong(i), slong(j));
        fmpz_poly_zero(entry);
        const ex& e = expanded[j];
        for (int d = e.ldegree(x); d <= e.degree(x); ++d) {
            const ex coeff = e.coeff(x, d);
            if (coeff.is_zero()) continue;
            toFmpz(c.v, ex_to<numeric>(coeff) * scale);
            fmpz_poly_set_coeff_fmpz(entry, slong(d), c.v);
        }
    }
    return scale;
}

// p as GiNaC's expanded sum in x: its terms made as expairs (x^d, coefficient) and summed
// once, where adding c*x^d term by term made the sum anew at each term (73,000 instructions
// for the determinant of degree 22 of the 12x12 matrix of powers x^|i-j|).
ex fromFmpzPoly(const fmpz_poly_t p, const symbol& x) {
    epvector terms;
    ex constant = 0;
    Fmpz c;
    for (slong d = fmpz_poly_degree(p); d >= 0; --d) {
        fmpz_poly_get_coeff_fmpz(c.v, p, d);
        if (fmpz_is_zero(c.v)) continue;
        if (d == 0) constant = fromFmpz(c.v);
        else terms.push_back(expair(d == 1 ? ex(x) : ex(power(x, numeric(long(d)))), fromFmpz(c.v)));
    }
    return dynallocate<add>(std::move(terms), constant);
}

// Residues modulo a prime below 2^31, kept in [0, p): a sum of two products of residues stays
// below 2^63 and is reduced with one multiplication by 2^64/p (Barrett); the quotient so
// estimated is at most one short, so one subtraction finishes.  FLINT's general reduction of a
// two-word product took three times the instructions in the elimination below.
class SmallPrime {
public:
    explicit SmallPrime(std::uint64_t prime) : p_(prime), inverse_(~std::uint64_t(0) / prime) {}
    std::uint64_t prime() const { return p_; }
    // x mod p for x < 2^63.
    std::uint64_t reduce(std::uint64_t x) const {
        const auto q = static_cast<std::uint64_t>((static_cast<unsigned __int128>(x) * inverse_) >> 64);
        const std::uint64_t r = x - q * p_;
        return r >= p_ ? r - p_ : r;
    }
    std::uint64_t mul(std::uint64_t a, std::uint64_t b) const { return reduce(a * b); }
    std::uint64_t neg(std::uint64_t a) const { return a == 0 ? 0 : p_ - a; }

private:
    std::uint64_t p_, inverse_;
};

// det of the n x n matrix m (row by row, residues) modulo the prime, m overwritten.  Gaussian
// elimination without divisions: row i becomes pivot * row i - m(i,k) * row k, which multiplies
// the determinant by the pivot; those factors are divided out by one inversion at the end
// (an inversion per column cost more than the second product per entry).
std::uint64_t residueDeterminant(std::vector<std::uint64_t>& m, std::size_t n, const SmallPrime& mod) {
    std::uint64_t det = 1, scale = 1;
    for (std::size_t k = 0; k < n; ++k) {
        std::uint64_t* rowK = &m[k * n];
        std::size_t r = k;
        while (r < n && m[r * n + k] == 0) ++r;
        if (r == n) return 0;
        if (r != k) {
            std::swap_ranges(rowK + k, rowK + n, &m[r * n + k]);
            det = mod.neg(det);
        }
        const std::uint64_t pivot = rowK[k];
        det = mod.mul(det, pivot);
        for (std::size_t i = k + 1; i < n; ++i) {
            std::uint64_t* rowI = &m[i * n];
            if (rowI[k] == 0) continue;
            const std::uint64_t minus = mod.prime() - rowI[k];
            for (std::size_t j = k + 1; j < n; ++j) rowI[j] = mod.reduce(rowI[j] * pivot + rowK[j] * minus);
            scale = mod.mul(scale, pivot);
        }
    }
    return mod.mul(det, n_invmod(scale, mod.prime()));
}

// A bound of the degree of det(a): the largest sum of the entries' degrees over the
// permutations that meet no zero entry, each term of the determinant being the product of one
// such choice (an assignment problem, solved by the Hungarian method on the negated degrees in
// n^3 steps); -1 when every permutation meets a zero, whose determinant is 0.  The sums over the
// rows (or the columns) of their largest degrees, the bound before, let two rows count the same
// column's degree: for the 12x12 matrix of powers x^|i-j| they give 102, the assignment 72,
// which saves 30 of the 103 values the interpolation took.
slong determinantDegreeBound(const fmpz_poly_mat_t a, slong n) {
    // Costs -degree; a zero entry costs more than any choice of n entries without one.
    const slong zero = n * kMaxPolynomialDegree + 1;
    const std::size_t size = std::size_t(n) + 1;   // 1-based, 0 the free column
    auto cost = [&](std::size_t i, std::size_t j) {
        const slong d = fmpz_poly_degree(fmpz_poly_mat_entry(a, slong(i - 1), slong(j - 1)));
        return d < 0 ? zero : -d;
    };
    std::vector<slong> rowPotential(size, 0), columnPotential(size, 0), least(size);
    std::vector<std::size_t> rowOf(size, 0), previous(size, 0);   // rowOf[j]: the row assigned column j
    std::vector<bool> reached(size);
    const slong unbounded = std::numeric_limits<slong>::max();
    for (std::size_t i = 1; i < size; ++i) {
        // Grow a path of tight edges from row i until a free column is reached.
        rowOf[0] = i;
        std::size_t column = 0;
        std::fill(least.begin(), least.end(), unbounded);
        std::fill(reached.begin(), reached.end(), false);
        do {
            reached[column] = true;
            const std::size_t row = rowOf[column];
            slong delta = unbounded;
            std::size_t next = 0;
            for (std::size_t j = 1; j < size; ++j) {
                if (reached[j]) continue;
                const slong reduced = cost(row, j) - rowPotential[row] - columnPotential[j];
                if (reduced < least[j]) {
                    least[j] = reduced;
                    previous[j] = column;
                }
                if (least[j] < delta) {
                    delta = least[j];
                    next = j;
                }
            }
            for (std::size_t j = 0; j < size; ++j) {
                if (reached[j]) {
                    rowPotential[rowOf[j]] += delta;
                    columnPotential[j] -= delta;
                } else {
                    least[j] -= delta;
                }
            }
            column = next;
        } while (rowOf[column] != 0);
        // Turn the path's edges over.
        do {
            const std::size_t back = previous[column];
            rowOf[column] = rowOf[back];
            column = back;
        } while (column != 0);
    }
    slong total = 0;
    for (std::size_t j = 1; j < size; ++j) total += cost(rowOf[j], j);
    return total > 0 ? -1 : -total;
}

// det(a) modulo the prime into `det`, a polynomial of degree at most `bound` (< p): the
// residue matrix's determinant at the points 0, 1, ..., bound, and the polynomial through
// those values by Newton's divided differences (the points' differences are the integers
// 1..bound, whose inverses come from one table).
void residueDeterminantPolynomial(const fmpz_poly_mat_t a, slong n, slong bound, const SmallPrime& mod,
                                  nmod_poly_t det) {
    // The entries' nonzero terms: a matrix of powers such as x^|i-j| has one term an entry.
    struct Term {
        std::size_t entry;   // row * n + column
        std::size_t degree;
        std::uint64_t coefficient;
    };
    std::vector<Term> terms;
    std::size_t topDegree = 0;
    for (slong i = 0; i < n; ++i)
        for (slong j = 0; j < n; ++j) {
            const fmpz_poly_struct* e = fmpz_poly_mat_entry(a, i, j);
            for (slong d = 0; d < fmpz_poly_length(e); ++d) {
                const std::uint64_t c = fmpz_fdiv_ui(fmpz_poly_get_coeff_ptr(e, d), mod.prime());
                if (c == 0) continue;
                terms.push_back({std::size_t(i * n + j), std::size_t(d), c});
                topDegree = std::max(topDegree, std::size_t(d));
            }
        }
    const std::size_t size = std::size_t(n), last = std::size_t(bound);
    std::vector<std::uint64_t> powers(topDegree + 1), m(size * size), values(last + 1);
    for (std::size_t x = 0; x <= last; ++x) {
        powers[0] = 1;
        for (std::size_t d = 1; d <= topDegree; ++d) powers[d] = mod.mul(powers[d - 1], x);
        std::fill(m.begin(), m.end(), 0);
        for (const Term& t : terms) m[t.entry] = mod.reduce(m[t.entry] + t.coefficient * powers[t.degree]);
        values[x] = residueDeterminant(m, size, mod);
    }
    // inverse[j] = 1/j mod p from inverse[p mod j]: p = (p div j) j + p mod j.
    const std::uint64_t p = mod.prime();
    std::vector<std::uint64_t> inverse(last + 1);
    if (last >= 1) inverse[1] = 1;
    for (std::size_t j = 2; j <= last; ++j) inverse[j] = mod.mul(p - p / j, inverse[p % j]);
    // Divided differences in place: values[i] becomes f[0..i], the i-th Newton coefficient.
    for (std::size_t j = 1; j <= last; ++j)
        for (std::size_t i = last; i >= j; --i) values[i] = mod.mul(values[i] + p - values[i - 1], inverse[j]);
    // The Newton form f[0] + (x - 0)(f[0,1] + (x - 1)(...)) multiplied out from the inside.
    std::vector<std::uint64_t> coefficients(last + 1, 0);
    coefficients[0] = values[last];
    for (std::size_t k = last, length = 1; k-- > 0; ++length) {
        const std::uint64_t minusK = mod.neg(k);
        coefficients[length] = coefficients[length - 1];
        for (std::size_t d = length - 1; d >= 1; --d)
            coefficients[d] = mod.reduce(coefficients[d - 1] + minusK * coefficients[d]);
        coefficients[0] = mod.reduce(values[k] + minusK * coefficients[0]);
    }
    nmod_poly_zero(det);
    for (std::size_t d = 0; d <= last; ++d) nmod_poly_set_coeff_ui(det, slong(d), coefficients[d]);
}

// det(a) for an n x n matrix of integer polynomials, modulo primes of 31 bits, joined by the
// Chinese remainder theorem until the modulus passes twice a bound B of the coefficients.  A
// coefficient of a polynomial is at most its largest absolute value on the unit circle, where by
// Hadamard's inequality |det| is at most the product over the rows of their Euclidean norms,
// each entry at most the sum of the absolute values of its coefficients: B^2 = prod_i sum_j
// |a_ij|_1^2.  The 12x12 matrix of powers x^|i-j| then needs one prime (B = 12^6).
//
// Modulo each prime the determinant is evaluated and interpolated
// (residueDeterminantPolynomial).  On that matrix (degree bound 102 from the rows' largest
// degrees, determinant of degree 22) this took 1.7 million instructions where FLINT's
// fraction-free elimination over the residue polynomials (nmod_poly_mat_det_fflu) took 5.5
// million (the bound of the best assignment and the grading modulo 2, see gradedDeterminant,
// now leave 37 values of the 103); it takes a sixth to a quarter of that
// elimination's time on the characteristic matrices x I - A of 3 to 60 rows, and a quarter to
// a third on dense matrices of degree 1 to 8 and 8 or 12 rows.  Where the degree is high for
// the size (4 rows of degree 8, one row of x^200 over constant rows) it takes up to twice as
// long, under a millisecond.
// `degree` is determinantDegreeBound(a, n).
void multimodularDeterminant(const fmpz_poly_mat_t a, slong n, slong degree, fmpz_poly_t det) {
    fmpz_poly_zero(det);
    if (degree < 0) return;
    Fmpz boundSquared, rowSum, norm, entry, modulus, modulusSquared;
    fmpz_one(boundSquared.v);
    for (slong i = 0; i < n; ++i) {
        fmpz_zero(rowSum.v);
        for (slong j = 0; j < n; ++j) {
            const fmpz_poly_struct* e = fmpz_poly_mat_entry(a, i, j);
            fmpz_zero(entry.v);
            for (slong c = 0; c < fmpz_poly_length(e); ++c) {
                fmpz_abs(norm.v, fmpz_poly_get_coeff_ptr(e, c));
                fmpz_add(entry.v, entry.v, norm.v);
            }
            fmpz_addmul(rowSum.v, entry.v, entry.v);
        }
        fmpz_mul(boundSquared.v, boundSquared.v, rowSum.v);
    }
    // The modulus must pass 2 B: its square 4 B^2.
    fmpz_mul_ui(boundSquared.v, boundSquared.v, 4);
    fmpz_one(modulus.v);
    // The primes from 2^30 on exceed every degree bound (kMaxFastRows * kMaxPolynomialDegree),
    // so the points 0..degree are distinct residues.
    static_assert(std::uint64_t(kMaxFastRows) * kMaxPolynomialDegree < (std::uint64_t(1) << 30));
    for (mp_limb_t prime = n_nextprime(UWORD(1) << 30, 1);; prime = n_nextprime(prime, 1)) {
        fmpz_mul(modulusSquared.v, modulus.v, modulus.v);
        if (fmpz_cmp(modulusSquared.v, boundSquared.v) > 0) break;
        NmodPoly d(prime);
        residueDeterminantPolynomial(a, n, degree, SmallPrime(prime), d.p);
        fmpz_poly_CRT_ui(det, det, modulus.v, d.p, 1);
        fmpz_mul_ui(modulus.v, modulus.v, prime);
    }
}

// det(a) through a grading of its exponents, into `det`; false (det untouched) when they have
// none.  A grading is a modulus m > 1 and integers r_i, c_j with every exponent of entry (i, j)
// congruent to r_i + c_j modulo m.  Each term of the determinant, one entry of each row and
// column, then has its exponents congruent to the sum S of all r_i and c_j, so det(a) is
// x^S' h(x^m) for a polynomial h: with the entries written as x^(r_i + c_j) times polynomials
// in y = x^m (each row times a power of y that makes its exponents natural, each column divided
// by the power of y all its entries hold), h is the determinant of that matrix over y, whose
// degree bound is about a m-th of a's.  The 12x12 matrix of powers x^|i-j| is graded modulo 2
// (|i-j| = i + j - 2 min(i, j)): its determinant takes 37 values instead of 73.
//
// The r_i and c_j are read off a spanning forest of the nonzero entries (r_i + c_j the lowest
// exponent of each entry on it); m is the gcd of every other entry's difference from its
// r_i + c_j and of the differences of exponents within each entry.
bool gradedDeterminant(const fmpz_poly_mat_t a, slong n, fmpz_poly_t det) {
    const std::size_t size = std::size_t(n);
    auto entry = [&](std::size_t i, std::size_t j) { return fmpz_poly_mat_entry(a, slong(i), slong(j)); };
    std::vector<slong> lowest(size * size, -1);   // the lowest exponent of each entry, -1 for 0
    slong m = 0;
    for (std::size_t i = 0; i < size; ++i)
        for (std::size_t j = 0; j < size; ++j) {
            const fmpz_poly_struct* e = entry(i, j);
            for (slong d = 0; d < fmpz_poly_length(e); ++d) {
                if (fmpz_is_zero(fmpz_poly_get_coeff_ptr(e, d))) continue;
                slong& low = lowest[i * size + j];
                if (low < 0) low = d;
                else m = std::gcd(m, d - low);
            }
        }
    // r_i and c_j by breadth-first search from each row not reached yet (r = 0 there).
    std::vector<slong> r(size, 0), c(size, 0);
    std::vector<bool> rowReached(size, false), columnReached(size, false);
    std::vector<std::size_t> queue;   // rows as i, columns as size + j
    for (std::size_t start = 0; start < size; ++start) {
        if (rowReached[start]) continue;
        rowReached[start] = true;
        queue.assign(1, start);
        for (std::size_t at = 0; at < queue.size(); ++at) {
            const bool isRow = queue[at] < size;
            const std::size_t k = isRow ? queue[at] : queue[at] - size;
            for (std::size_t other = 0; other < size; ++other) {
                const slong low = isRow ? lowest[k * size + other] : lowest[other * size + k];
                if (low < 0) continue;
                if (isRow && !columnReached[other]) {
                    columnReached[other] = true;
                    c[other] = low - r[k];
                    queue.push_back(size + other);
                } else if (!isRow && !rowReached[other]) {
                    rowReached[other] = true;
                    r[other] = low - c[k];
                    queue.push_back(other);
                }
            }
        }
    }
    for (std::size_t i = 0; i < size; ++i)
        for (std::size_t j = 0; j < size; ++j)
            if (lowest[i * size + j] >= 0) m = std::gcd(m, lowest[i * size + j] - r[i] - c[j]);
    const bool spanned = std::all_of(columnReached.begin(), columnReached.end(), [](bool b) { return b; });
    if (m < 2 || !spanned) return false;
    // Entry (i, j) over y: exponent (d - r_i - c_j)/m + lift_i - drop_j for x^d.
    auto over = [&](std::size_t i, std::size_t j) { return (lowest[i * size + j] - r[i] - c[j]) / m; };
    std::vector<slong> lift(size, 0), drop(size, 0);
    for (std::size_t i = 0; i < size; ++i) {
        slong least = std::numeric_limits<slong>::max();
        for (std::size_t j = 0; j < size; ++j)
            if (lowest[i * size + j] >= 0) least = std::min(least, over(i, j));
        if (least == std::numeric_limits<slong>::max()) return false;   // a zero row: det(a) is 0
        lift[i] = -least;
    }
    for (std::size_t j = 0; j < size; ++j) {
        slong least = std::numeric_limits<slong>::max();
        for (std::size_t i = 0; i < size; ++i)
            if (lowest[i * size + j] >= 0) least = std::min(least, over(i, j) + lift[i]);
        drop[j] = least;
    }
    FmpzPolyMat b(n, n);
    for (std::size_t i = 0; i < size; ++i)
        for (std::size_t j = 0; j < size; ++j) {
            const fmpz_poly_struct* e = entry(i, j);
            for (slong d = 0; d < fmpz_poly_length(e); ++d) {
                const fmpz* coefficient = fmpz_poly_get_coeff_ptr(e, d);
                if (fmpz_is_zero(coefficient)) continue;
                fmpz_poly_set_coeff_fmpz(fmpz_poly_mat_entry(b.m, slong(i), slong(j)),
                                         (d - r[i] - c[j]) / m + lift[i] - drop[j], coefficient);
            }
        }
    const slong degree = determinantDegreeBound(b.m, n);
    if (degree >= determinantDegreeBound(a, n)) return false;
    FmpzPoly h;
    multimodularDeterminant(b.m, n, degree, h.p);
    // det(a) = x^shift h(x^m).
    slong shift = 0;
    for (std::size_t k = 0; k < size; ++k) shift += r[k] + c[k] + m * (drop[k] - lift[k]);
    // A negative exponent cannot come from a matrix of polynomials; were it to, the general way
    // answers.
    slong first = 0;
    while (first < fmpz_poly_length(h.p) && fmpz_is_zero(fmpz_poly_get_coeff_ptr(h.p, first))) ++first;
    if (first < fmpz_poly_length(h.p) && shift + m * first < 0) return false;
    fmpz_poly_zero(det);
    for (slong k = first; k < fmpz_poly_length(h.p); ++k)
        fmpz_poly_set_coeff_fmpz(det, shift + m * k, fmpz_poly_get_coeff_ptr(h.p, k));
    return true;
}

bool fastSize(const matrix& m) { return m.rows() == m.cols() && m.rows() >= 2 && m.rows() <= kMaxFastRows; }

// ---- charpoly, nullspace, eigenvectors ----------------------------------------------------

const matrix& matrixArgument(const KValue& v) {
    if (v.kind == KValue::Expr && is_a<matrix>(v.ex())) return ex_to<matrix>(v.ex());
    throw KError("the first argument must be a matrix, got " + kernel_value_text(v));
}

const matrix& squareArgument(const KValue& v) {
    const matrix& m = matrixArgument(v);
    if (m.rows() != m.cols()) throw KError("the matrix must be square");
    return m;
}

// Whether an entry is 0: exactly, or, for entries with radicals that normal() does not bring
// to 0, to far more digits than rounding leaves.
bool entryIsZero(KInterpreter& k, const ex& e) {
    const ex n = normal(e.expand());
    if (n.is_zero()) return true;
    if (kernel_has_part(n, [](const ex& p) { return is_a<symbol>(p); })) return false;
    const ex v = kernel_evalf(k, n, k.digits() + 20);
    return is_a<numeric>(v) && abs(ex_to<numeric>(v)) < GiNaC::pow(numeric(10), numeric(-(k.digits() + 10)));
}

// A basis of the null space of m: reduced row echelon form by exact elimination, then one
// vector per free column.
std::vector<std::vector<ex>> nullspaceOf(KInterpreter& k, matrix m) {
    const unsigned rows = m.rows(), cols = m.cols();
    std::vector<unsigned> pivots;
    unsigned r = 0;
    for (unsigned c = 0; c < cols && r < rows; ++c) {
        k.step();
        unsigned p = rows;
        for (unsigned i = r; i < rows && p == rows; ++i)
            if (!entryIsZero(k, m(i, c))) p = i;
        if (p == rows) {
            for (unsigned i = r; i < rows; ++i) m(i, c) = 0;
            continue;
        }
        for (unsigned j = 0; j < cols; ++j) std::swap(m(r, j), m(p, j));
        const ex pivot = m(r, c);
        for (unsigned j = 0; j < cols; ++j) m(r, j) = normal(m(r, j) / pivot);
        for (unsigned i = 0; i < rows; ++i) {
            if (i == r || entryIsZero(k, m(i, c))) {
                if (i != r) m(i, c) = 0;
                continue;
            }
            const ex f = m(i, c);
            for (unsigned j = 0; j < cols; ++j) m(i, j) = normal(m(i, j) - f * m(r, j));
        }
        pivots.push_back(c);
        ++r;
    }
    std::vector<std::vector<ex>> basis;
    for (unsigned free = 0; free < cols; ++free) {
        if (std::find(pivots.begin(), pivots.end(), free) != pivots.end()) continue;
        std::vector<ex> v(cols, ex(0));
        v[free] = 1;
        for (std::size_t i = 0; i < pivots.size(); ++i) v[pivots[i]] = normal(-m(unsigned(i), free));
        basis.push_back(std::move(v));
    }
    return basis;
}

KValue listOf(const std::vector<ex>& v) {
    KSeq items;
    for (const ex& e : v) items.push_back(KValue(e));
    return KValue::make(KValue::List, std::move(items));
}

KValue setOfVectors(KInterpreter& k, const std::vector<std::vector<ex>>& basis) {
    KSeq vectors;
    for (const auto& v : basis) vectors.push_back(listOf(v));
    return (*kernel_find_builtin("union"))(k, {KValue::make(KValue::Set, std::move(vectors))});
}

KValue nullspaceOfValue(KInterpreter& k, const KSeq& a) {
    kernel_need_args(a, 1, 1);
    return setOfVectors(k, nullspaceOf(k, matrixArgument(a[0])));
}

KValue charpolyOf(KInterpreter&, const KSeq& a) {
    kernel_need_args(a, 2, 2);
    const matrix& m = squareArgument(a[0]);
    if (a[1].kind != KValue::Expr || !is_a<symbol>(a[1].ex()))
        throw KError("the second argument must be a name, got " + kernel_value_text(a[1]));
    const symbol& x = ex_to<symbol>(a[1].ex());
    // det(x*I - A), whose leading coefficient is 1.
    matrix shifted(m.rows(), m.cols());
    for (unsigned i = 0; i < m.rows(); ++i)
        for (unsigned j = 0; j < m.cols(); ++j) shifted(i, j) = (i == j ? x : ex(0)) - m(i, j);
    std::optional<ex> fast = kernel_fast_determinant(shifted);
    return KValue((fast ? *fast : shifted.determinant()).expand());
}

KValue eigenvectorsOf(KInterpreter& k, const KSeq& a) {
    kernel_need_args(a, 1, 1);
    const matrix& m = squareArgument(a[0]);
    KValue values = (*kernel_find_builtin("eigenvalues"))(k, {a[0]});
    const KSeq all = values.kind == KValue::Seq ? values.items() : KSeq{values};
    // Each eigenvalue once, with the number of times it came.
    std::vector<std::pair<ex, long>> distinct;
    for (const KValue& v : all) {
        if (v.kind != KValue::Expr) return KValue::call("eigenvectors", a);
        if (kernel_has_part(v.ex(), [](const ex& p) { return is_a<function>(p) && kernel_call_name(ex_to<function>(p)) == "RootOf"; }))
            return KValue::call("eigenvectors", a);
        auto same = std::find_if(distinct.begin(), distinct.end(), [&](const auto& d) { return entryIsZero(k, d.first - v.ex()); });
        if (same == distinct.end()) distinct.push_back({v.ex(), 1});
        else ++same->second;
    }
    KSeq out;
    for (const auto& [lambda, multiplicity] : distinct) {
        matrix shifted = m;
        for (unsigned i = 0; i < m.rows(); ++i) shifted(i, i) = m(i, i) - lambda;
        const std::vector<std::vector<ex>> basis = nullspaceOf(k, shifted);
        if (basis.empty()) throw KError("no eigenvector found for the eigenvalue " + kernel_value_text(KValue(lambda)));
        for (const auto& v : basis)
            for (unsigned i = 0; i < m.rows(); ++i) {
                ex miss = -lambda * v[i];
                for (unsigned j = 0; j < m.cols(); ++j) miss += m(i, j) * v[j];
                if (!entryIsZero(k, miss)) throw KError("no eigenvector found for the eigenvalue " + kernel_value_text(KValue(lambda)));
            }
        out.push_back(KValue::make(KValue::List, {KValue(lambda), KValue(numeric(multiplicity)), setOfVectors(k, basis)}));
    }
    return KValue::seq(std::move(out));
}

}  // namespace

std::optional<ex> kernel_fast_determinant(const matrix& m) {
    if (!fastSize(m)) return std::nullopt;
    const slong n = slong(m.rows());
    if (isRational(m(0, 0)) && isRational(m(0, 1))) {   // toFmpqMat stops at the first other entry
        FmpqMat q(n, n);
        if (toFmpqMat(m, q.m)) {
            fmpq_t d;
            fmpq_init(d);
            fmpq_mat_det(d, q.m);
            const numeric r = fromFmpq(d);
            fmpq_clear(d);
            return ex(r);
        }
    }
    symbol x;
    if (!polynomialName(m, &x)) return std::nullopt;
    FmpzPolyMat p(n, n);
    numeric scale = 1;
    for (unsigned i = 0; i < m.rows(); ++i) scale *= toFmpzPolyRow(m, i, x, p.m);
    FmpzPoly d;
    if (!gradedDeterminant(p.m, n, d.p)) multimodularDeterminant(p.m, n, determinantDegreeBound(p.m, n), d.p);
    // fromFmpzPoly makes an expanded sum already; only a scale of the rows needs dividing out.
    const ex r = fromFmpzPoly(d.p, x);
    return scale == 1 ? r : (r / scale).expand();
}

namespace {

// The denominator of a value in GiNaC's normal form, kept for the next value over the same
// polynomial (MpolySpace::normalOfCoprime): the values of a linear system share their
// denominator (the determinant) unless a gcd was taken out, and GiNaC's unit() of it, its
// negation and the power of -1 that the division makes cost as much as the rest of a value's
// normal form.
struct KeptDenominator {
    explicit KeptDenominator(const fmpz_mpoly_ctx_struct* zctx) : zctx_(zctx) { fmpz_mpoly_init(zpoly, zctx_); }
    ~KeptDenominator() { fmpz_mpoly_clear(zpoly, zctx_); }
    KeptDenominator(const KeptDenominator&) = delete;
    KeptDenominator& operator=(const KeptDenominator&) = delete;

    bool held = false;        // whether the fields below hold a denominator
    KFmpz scale;              // the scale of the polynomial it was made of
    fmpz_mpoly_t zpoly;       // that polynomial
    bool negative = false;    // whether both signs were turned to make it unit normal
    ex inverse;               // power(den, -1), den unit normal

private:
    const fmpz_mpoly_ctx_struct* zctx_;
};

// Polynomials with rational coefficients in a few names, between GiNaC and FLINT.
class MpolySpace {
public:
    explicit MpolySpace(exvector names) : names_(std::move(names)) {
        fmpq_mpoly_ctx_init(ctx, slong(std::max<std::size_t>(names_.size(), 1)), ORD_LEX);
    }
    ~MpolySpace() { fmpq_mpoly_ctx_clear(ctx); }
    MpolySpace(const MpolySpace&) = delete;
    MpolySpace& operator=(const MpolySpace&) = delete;

    // An expanded polynomial in the names with rational coefficients into p; false for
    // anything else.
    bool toMpoly(const ex& e, fmpq_mpoly_struct* p) const {
        fmpq_mpoly_zero(p, ctx);
        std::vector<ulong> exponents(names_.size() + 1);
        fmpq_t c;
        fmpq_init(c);
        bool ok = true;
        auto term = [&](const ex& t) {
            std::fill(exponents.begin(), exponents.end(), 0);
            numeric coefficient = 1;
            auto factor = [&](const ex& f) {
                if (is_a<numeric>(f)) {
                    if (!ex_to<numeric>(f).is_rational()) return false;
                    coefficient *= ex_to<numeric>(f);
                    return true;
                }
                ex base = f;
                long degree = 1;
                if (is_a<power>(f)) {
                    if (!f.op(1).info(info_flags::posint)) return false;
                    base = f.op(0);
                    degree = ex_to<numeric>(f.op(1)).to_long();
                }
                for (std::size_t k = 0; k < names_.size(); ++k)
                    if (names_[k].is_equal(base)) {
                        exponents[k] += ulong(degree);
                        return true;
                    }
                return false;
            };
            if (is_a<mul>(t)) {
                for (const ex& f : t)
                    if (!factor(f)) return false;
            } else if (!factor(t)) {
                return false;
            }
            toFmpz(fmpq_numref(c), coefficient.numer());
            toFmpz(fmpq_denref(c), coefficient.denom());
            fmpq_mpoly_push_term_fmpq_ui(p, c, exponents.data(), ctx);
            return true;
        };
        if (is_a<add>(e)) {
            for (const ex& t : e)
                if (!(ok = term(t))) break;
        } else if (!e.is_zero()) {
            ok = term(e);
        }
        fmpq_clear(c);
        if (!ok) return false;
        fmpq_mpoly_sort_terms(p, ctx);
        fmpq_mpoly_combine_like_terms(p, ctx);
        return true;
    }

    // scale * z, z a polynomial of this space with integer coefficients, as GiNaC's expanded
    // sum: its terms made as expairs at once rather than by a product and a sum per term.
    ex fromZpoly(const fmpz_mpoly_struct* z, const fmpz_t scale) const {
        const slong length = fmpz_mpoly_length(z, ctx->zctx);
        epvector terms;
        terms.reserve(std::size_t(length));
        ex constant = 0;
        std::vector<ulong> exponents(names_.size() + 1);
        Fmpz c;
        for (slong i = 0; i < length; ++i) {
            fmpz_mpoly_get_term_coeff_fmpz(c.v, z, i, ctx->zctx);
            fmpz_mul(c.v, c.v, scale);
            fmpz_mpoly_get_term_exp_ui(exponents.data(), z, i, ctx->zctx);
            epvector factors;
            for (std::size_t k = 0; k < names_.size(); ++k)
                if (exponents[k] != 0) factors.push_back(expair(names_[k], numeric(long(exponents[k]))));
            const numeric coefficient = fromFmpz(c.v);
            if (factors.empty()) {
                constant = coefficient;
            } else if (factors.size() == 1) {
                const ex& base = factors[0].rest;
                terms.push_back(expair(factors[0].coeff.is_equal(ex(1)) ? base : ex(power(base, factors[0].coeff)),
                                       coefficient));
            } else {
                terms.push_back(expair(dynallocate<mul>(std::move(factors), ex(1)), coefficient));
            }
        }
        return dynallocate<add>(std::move(terms), constant);
    }

    ex fromMpoly(const fmpq_mpoly_struct* p) const {
        exvector terms;
        std::vector<ulong> exponents(names_.size() + 1);
        fmpq_t c;
        fmpq_init(c);
        for (slong i = 0; i < fmpq_mpoly_length(p, ctx); ++i) {
            fmpq_mpoly_get_term_coeff_fmpq(c, p, i, ctx);
            fmpq_mpoly_get_term_exp_ui(exponents.data(), p, i, ctx);
            ex t = fromFmpq(c);
            for (std::size_t k = 0; k < names_.size(); ++k)
                if (exponents[k] != 0) t *= pow(names_[k], numeric(long(exponents[k])));
            terms.push_back(t);
        }
        fmpq_clear(c);
        return add(terms);
    }

    // GiNaC's normal form of p/q for polynomials p and q without a common factor, as
    // (fromMpoly(p)/fromMpoly(q)).normal() answers it, without its gcd of the two; nothing
    // where that gcd could answer otherwise.  With p = (u/v) P and q = (w/z) Q (P and Q
    // primitive in Z[X], which is how FLINT keeps them), normal() cancels the gcd of its
    // numerator u z P and denominator v w Q in Z[X] - a unit when the two contents u z and
    // v w are coprime, as P and Q are - and turns both signs so that the denominator's unit
    // at its first name is positive.  When the contents share a factor, whether GiNaC's gcd
    // takes it out depends on the way it goes (not, for instance, when P and Q have no name
    // in common): those fractions are left to normal().  A denominator equal to the one
    // `kept` holds is taken from there, and a new one is kept there.
    std::optional<ex> normalOfCoprime(const fmpq_mpoly_struct* p, const fmpq_mpoly_struct* q,
                                     KeptDenominator& kept) const {
        if (fmpq_mpoly_is_zero(p, ctx)) return ex(0);
        if (fmpq_mpoly_is_zero(q, ctx)) return std::nullopt;
        const fmpq* pc = p->content;
        const fmpq* qc = q->content;
        Fmpz g, numScale, denScale;
        fmpz_gcd(g.v, fmpq_numref(pc), fmpq_numref(qc));   // gcd(u, w), non-negative
        if (!fmpz_is_one(g.v)) return std::nullopt;
        fmpz_gcd(g.v, fmpq_denref(pc), fmpq_denref(qc));   // gcd(v, z)
        if (!fmpz_is_one(g.v)) return std::nullopt;
        fmpz_mul(numScale.v, fmpq_numref(pc), fmpq_denref(qc));   // u z
        fmpz_mul(denScale.v, fmpq_denref(pc), fmpq_numref(qc));   // v w
        if (!kept.held || !fmpz_equal(kept.scale.v, denScale.v) || !fmpz_mpoly_equal(kept.zpoly, q->zpoly, ctx->zctx)) {
            ex den = fromZpoly(q->zpoly, denScale.v);
            // The denominator made unit normal as GiNaC's frac_cancel makes it.
            bool negative;
            if (is_exactly_a<numeric>(den)) {
                negative = ex_to<numeric>(den).is_negative();
            } else {
                ex x;
                if (!firstSymbol(den, x)) return std::nullopt;
                const ex unit = den.unit(x);
                if (!is_exactly_a<numeric>(unit)) return std::nullopt;
                negative = ex_to<numeric>(unit).is_negative();
            }
            if (negative) den *= -1;
            kept.held = true;
            fmpz_mpoly_set(kept.zpoly, q->zpoly, ctx->zctx);
            fmpz_set(kept.scale.v, denScale.v);
            kept.negative = negative;
            kept.inverse = power(den, -1);
        }
        // The numerator's sign turned through its scale: its terms are the ones num * -1 makes.
        if (kept.negative) fmpz_neg(numScale.v, numScale.v);
        // num / den is num * power(den, -1) (GiNaC's operator/).
        return fromZpoly(p->zpoly, numScale.v) * kept.inverse;
    }

    // Whether the integer polynomials p and q of this space are shown to have no common
    // factor of positive degree by their images in one name (the others given fixed values,
    // the coefficients taken modulo a prime): a common factor G of positive degree in a name
    // divides both images there (p = G H with H integral, G taken primitive: Gauss), and its
    // image keeps that degree when q's leading coefficient in the name does not vanish, since
    // G's divides it.  So images coprime in every name of q, each keeping q's degree, leave G
    // a constant.  False says nothing: FLINT's gcd is taken then.  Far cheaper than that gcd,
    // which takes 64,000 instructions for the values of a symbolic 4x4 system.
    bool coprimeByImages(const fmpz_mpoly_struct* p, const fmpz_mpoly_struct* q) const {
        // The exponent vectors have a place for each of the context's names (one at least).
        const std::size_t count = std::size_t(ctx->zctx->minfo->nvars);
        const mp_limb_t prime = kImagePrime;
        nmod_t mod;
        nmod_init(&mod, prime);
        // The names' values 2, 3, 4, ...; each term as its coefficient modulo the prime and its
        // exponents.
        struct Image {
            std::vector<mp_limb_t> coefficients;
            std::vector<ulong> exponents;   // count a term
        };
        auto unpack = [&](const fmpz_mpoly_struct* z) {
            Image image;
            const slong length = fmpz_mpoly_length(z, ctx->zctx);
            image.coefficients.resize(std::size_t(length));
            image.exponents.resize(std::size_t(length) * count);
            for (slong i = 0; i < length; ++i) {
                image.coefficients[std::size_t(i)] = fmpz_fdiv_ui(z->coeffs + i, prime);
                fmpz_mpoly_get_term_exp_ui(&image.exponents[std::size_t(i) * count], z, i, ctx->zctx);
            }
            return image;
        };
        const Image pi = unpack(p), qi = unpack(q);
        NmodPoly pImage(prime), qImage(prime), common(prime);
        auto image = [&](const Image& from, std::size_t name, nmod_poly_t into) {
            nmod_poly_zero(into);
            for (std::size_t t = 0; t < from.coefficients.size(); ++t) {
                const ulong* e = &from.exponents[t * count];
                mp_limb_t c = from.coefficients[t];
                for (std::size_t k = 0; k < count; ++k)
                    if (k != name && e[k] != 0) c = nmod_mul(c, n_powmod2_ui_preinv(k + 2, e[k], prime, mod.ninv), mod);
                const slong d = slong(e[name]);
                nmod_poly_set_coeff_ui(into, d, nmod_add(nmod_poly_get_coeff_ui(into, d), c, mod));
            }
        };
        for (std::size_t name = 0; name < count; ++name) {
            const slong degree = fmpz_mpoly_degree_si(q, slong(name), ctx->zctx);
            if (degree <= 0) continue;
            image(qi, name, qImage.p);
            if (nmod_poly_degree(qImage.p) != degree) return false;
            image(pi, name, pImage.p);
            nmod_poly_gcd(common.p, pImage.p, qImage.p);
            if (nmod_poly_degree(common.p) != 0) return false;
        }
        return true;
    }

    fmpq_mpoly_ctx_t ctx;

private:
    // The first name of e in GiNaC's order of its terms and factors, as normal() picks it
    // (get_first_symbol in GiNaC's normal.cpp).
    static bool firstSymbol(const ex& e, ex& x) {
        if (is_a<symbol>(e)) {
            x = e;
            return true;
        }
        if (is_exactly_a<add>(e) || is_exactly_a<mul>(e)) {
            for (std::size_t i = 0; i < e.nops(); ++i)
                if (firstSymbol(e.op(i), x)) return true;
        } else if (is_exactly_a<power>(e)) {
            return firstSymbol(e.op(0), x);
        }
        return false;
    }

    exvector names_;
};

// Polynomials of one space, cleared when they go.
class MpolyArray {
public:
    MpolyArray(const MpolySpace& space, std::size_t count) : space_(space), polys_(count) {
        for (fmpq_mpoly_struct& p : polys_) fmpq_mpoly_init(&p, space_.ctx);
    }
    ~MpolyArray() {
        for (fmpq_mpoly_struct& p : polys_) fmpq_mpoly_clear(&p, space_.ctx);
    }
    MpolyArray(const MpolyArray&) = delete;
    MpolyArray& operator=(const MpolyArray&) = delete;
    fmpq_mpoly_struct* at(std::size_t i) { return &polys_[i]; }

private:
    const MpolySpace& space_;
    std::vector<fmpq_mpoly_struct> polys_;
};

}  // namespace

std::optional<ex> kernel_fast_resultant(const ex& a, const ex& b, const symbol& x) {
    const ex ea = a.expand(), eb = b.expand();
    // Both of degree 1 or more in x: GiNaC's Sylvester matrix of a constant has no rows of
    // the other polynomial, FLINT's resultant is defined for every degree.
    if (!ea.is_polynomial(x) || !eb.is_polynomial(x) || ea.degree(x) < 1 || eb.degree(x) < 1) return std::nullopt;
    if (ea.degree(x) + eb.degree(x) > kMaxResultantOrder) return std::nullopt;
    for (const ex& e : {ea, eb})
        if (is_exactly_a<add>(e) && e.nops() > kMaxResultantTerms) return std::nullopt;
    const exvector names = namesIn(exvector{ea, eb});
    std::size_t var = 0;
    while (!names[var].is_equal(x)) ++var;   // x is one of them: both have it
    const MpolySpace space(names);
    MpolyArray p(space, 3);
    if (!space.toMpoly(ea, p.at(0)) || !space.toMpoly(eb, p.at(1))) return std::nullopt;
    if (!fmpq_mpoly_resultant(p.at(2), p.at(0), p.at(1), slong(var), space.ctx)) return std::nullopt;
    return space.fromMpoly(p.at(2));
}

std::optional<ex> kernel_linear_solve(const lst& equations, const lst& unknowns, bool alwaysNormal) {
    const std::size_t n = unknowns.nops();
    if (n == 0 || equations.nops() != n) return std::nullopt;
    for (const ex& v : unknowns)
        if (!is_a<symbol>(v)) return std::nullopt;
    // The augmented matrix [A | b] of A x = b, its entries made as lsolve makes them.
    std::vector<exvector> m(n, exvector(n + 1));
    for (std::size_t r = 0; r < n; ++r) {
        const ex& e = equations.op(r);
        if (!is_a<relational>(e) || !ex_to<relational>(e).info(info_flags::relation_equal)) return std::nullopt;
        const ex eq = e.op(0) - e.op(1);
        ex rest = eq;
        for (std::size_t c = 0; c < n; ++c) {
            const ex co = eq.coeff(unknowns.op(c), 1);
            rest -= co * unknowns.op(c);
            m[r][c] = co.expand();
        }
        m[r][n] = (-rest).expand();
        for (const ex& entry : m[r]) {
            if (!entry.info(info_flags::rational_polynomial)) return std::nullopt;
            for (const ex& v : unknowns)
                if (entry.has(v)) return std::nullopt;   // not linear: lsolve says so
        }
    }
    // The names of the coefficients; the elimination runs over FLINT's polynomials in them.
    exvector entries;
    for (const exvector& row : m) entries.insert(entries.end(), row.begin(), row.end());
    const MpolySpace space(namesIn(entries));
    MpolyArray a(space, n * (n + 1));
    auto at = [&](std::size_t r, std::size_t c) { return a.at(r * (n + 1) + c); };
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t c = 0; c <= n; ++c)
            if (!space.toMpoly(m[r][c], at(r, c))) return std::nullopt;
    // Bareiss: after step k every entry below row k is a minor of the matrix, and the division
    // by the previous pivot is exact.  The pivot of each column is its shortest entry, which
    // keeps the minors after it small: any nonzero one gives the same solution.
    MpolyArray work(space, 3);
    fmpq_mpoly_struct *previous = work.at(0), *product = work.at(1), *other = work.at(2);
    fmpq_mpoly_one(previous, space.ctx);
    for (std::size_t k = 0; k < n; ++k) {
        std::size_t pivot = n;
        for (std::size_t i = k; i < n; ++i)
            if (!fmpq_mpoly_is_zero(at(i, k), space.ctx) &&
                (pivot == n || fmpq_mpoly_length(at(i, k), space.ctx) < fmpq_mpoly_length(at(pivot, k), space.ctx)))
                pivot = i;
        if (pivot == n) return std::nullopt;   // singular
        if (pivot != k)
            for (std::size_t j = k; j <= n; ++j) fmpq_mpoly_swap(at(pivot, j), at(k, j), space.ctx);
        for (std::size_t i = k + 1; i < n; ++i) {
            for (std::size_t j = k + 1; j <= n; ++j) {
                fmpq_mpoly_mul(product, at(k, k), at(i, j), space.ctx);
                fmpq_mpoly_mul(other, at(i, k), at(k, j), space.ctx);
                fmpq_mpoly_sub(product, product, other, space.ctx);
                if (!fmpq_mpoly_divides(at(i, j), product, previous, space.ctx)) return std::nullopt;
            }
            fmpq_mpoly_zero(at(i, k), space.ctx);
        }
        fmpq_mpoly_set(previous, at(k, k), space.ctx);
    }
    // With d the last pivot (the determinant up to its sign), y = d x is a vector of
    // polynomials (Cramer's rule), found from the bottom row up by exact divisions; each value
    // y_i/d is reduced by the gcd before GiNaC's normal form, which then has little to do.
    const fmpq_mpoly_struct* d = at(n - 1, n - 1);
    MpolyArray y(space, n);
    for (std::size_t i = n; i-- > 0;) {
        fmpq_mpoly_mul(product, d, at(i, n), space.ctx);
        for (std::size_t j = i + 1; j < n; ++j) {
            fmpq_mpoly_mul(other, at(i, j), y.at(j), space.ctx);
            fmpq_mpoly_sub(product, product, other, space.ctx);
        }
        if (!fmpq_mpoly_divides(y.at(i), product, at(i, i), space.ctx)) return std::nullopt;
    }
    // Mostly y_i and d are coprime, which their images show at a fraction of the gcd's cost;
    // alwaysNormal takes the gcd every time, as the tests' reference.
    lst solution;
    KeptDenominator kept(space.ctx->zctx);
    for (std::size_t i = 0; i < n; ++i) {
        const fmpq_mpoly_struct* denominator = d;
        if (alwaysNormal || !space.coprimeByImages(y.at(i)->zpoly, d->zpoly)) {
            fmpq_mpoly_gcd(other, y.at(i), d, space.ctx);
            if (fmpq_mpoly_is_zero(other, space.ctx)) fmpq_mpoly_one(other, space.ctx);   // y_i = 0
            fmpq_mpoly_div(product, d, other, space.ctx);
            fmpq_mpoly_div(y.at(i), y.at(i), other, space.ctx);
            denominator = product;
        }
        std::optional<ex> value;
        if (!alwaysNormal) value = space.normalOfCoprime(y.at(i), denominator, kept);
        if (!value) value = (space.fromMpoly(y.at(i)) / space.fromMpoly(denominator)).normal();
        solution.append(unknowns.op(i) == *value);
    }
    return ex(solution);
}

std::optional<matrix> kernel_fast_inverse(const matrix& m) {
    if (!fastSize(m)) return std::nullopt;
    const slong n = slong(m.rows());
    FmpqMat q(n, n);
    if (toFmpqMat(m, q.m)) {
        FmpqMat inv(n, n);
        if (!fmpq_mat_inv(inv.m, q.m)) throw KError("singular matrix");
        matrix r(m.rows(), m.cols());
        for (unsigned i = 0; i < m.rows(); ++i)
            for (unsigned j = 0; j < m.cols(); ++j) r(i, j) = fromFmpq(fmpq_mat_entry(inv.m, slong(i), slong(j)));
        return r;
    }
    symbol x;
    if (!polynomialName(m, &x)) return std::nullopt;
    // A^-1 = adj/den with each row of A scaled by s_i: the inverse of S*A is A^-1 * S^-1, so
    // column i of the result is multiplied back by s_i.
    FmpzPolyMat p(n, n), adj(n, n);
    std::vector<numeric> scales;
    for (unsigned i = 0; i < m.rows(); ++i) scales.push_back(toFmpzPolyRow(m, i, x, p.m));
    FmpzPoly den;
    if (!fmpz_poly_mat_inv(adj.m, den.p, p.m)) throw KError("singular matrix");
    const ex d = fromFmpzPoly(den.p, x);
    matrix r(m.rows(), m.cols());
    for (unsigned i = 0; i < m.rows(); ++i)
        for (unsigned j = 0; j < m.cols(); ++j)
            r(i, j) = normal(fromFmpzPoly(fmpz_poly_mat_entry(adj.m, slong(i), slong(j)), x) * scales[j] / d);
    return r;
}

void kernel_add_linalg_builtins(std::map<std::string, KBuiltin>& b) {
    b["charpoly"] = charpolyOf;
    b["nullspace"] = nullspaceOfValue;
    b["kernel"] = nullspaceOfValue;
    b["eigenvectors"] = eigenvectorsOf;
    b["eigenvects"] = eigenvectorsOf;
}

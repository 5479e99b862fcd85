// Binomials a*x^n + b with |a| = |b| factored as products of cyclotomic polynomials.

#include "kernel_factor_binomial.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// An owned FLINT polynomial, movable so that the factors can be sorted before they are handed
// to fac.
struct Poly {
    std::unique_ptr<fmpz_poly_struct, void (*)(fmpz_poly_struct*)> p{
        new fmpz_poly_struct, [](fmpz_poly_struct* q) {
            fmpz_poly_clear(q);
            delete q;
        }};
    Poly() { fmpz_poly_init(p.get()); }
};

// fmpz_poly_factor's order: lower degree first, then the first coefficient that differs, from
// the highest degree down, the smaller first.
bool before(const Poly& a, const Poly& b) {
    const slong da = fmpz_poly_degree(a.p.get()), db = fmpz_poly_degree(b.p.get());
    if (da != db) return da < db;
    for (slong i = da; i >= 0; --i) {
        const int c = fmpz_cmp(a.p->coeffs + i, b.p->coeffs + i);
        if (c != 0) return c < 0;
    }
    return false;
}

}  // namespace

bool kernel_factor_binomial(fmpz_poly_factor_t fac, const fmpz_poly_t f) {
    const slong n = fmpz_poly_degree(f);
    if (n < 1 || fmpz_is_zero(f->coeffs) || fmpz_cmpabs(f->coeffs, f->coeffs + n) != 0) return false;
    for (slong i = 1; i < n; ++i)
        if (!fmpz_is_zero(f->coeffs + i)) return false;
    // x^n + 1 when a and b have one sign, x^n - 1 otherwise.
    const bool plus = fmpz_sgn(f->coeffs) == fmpz_sgn(f->coeffs + n);
    const ulong m = plus ? 2 * ulong(n) : ulong(n);
    std::vector<Poly> factors;
    for (ulong d = 1; d * d <= m; ++d) {
        if (m % d != 0) continue;
        const ulong pair[2] = {d, m / d};
        for (int k = 0; k < (d * d == m ? 1 : 2); ++k) {
            const ulong e = pair[k];
            if (plus && ulong(n) % e == 0) continue;
            factors.emplace_back();
            fmpz_poly_cyclotomic(factors.back().p.get(), e);
        }
    }
    std::sort(factors.begin(), factors.end(), before);
    fmpz_set(&fac->c, f->coeffs + n);
    for (const Poly& g : factors) fmpz_poly_factor_insert(fac, g.p.get(), 1);
    return true;
}

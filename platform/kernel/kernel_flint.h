#pragma once
// Holders of FLINT values that clear them when they go out of scope, for the files that call
// FLINT (factorisation, exact linear algebra).  Each owns its value; none is copied.

#include <flint/fmpz.h>

struct KFmpz {
    fmpz_t v;
    KFmpz() { fmpz_init(v); }
    ~KFmpz() { fmpz_clear(v); }
    KFmpz(const KFmpz&) = delete;
    KFmpz& operator=(const KFmpz&) = delete;
};

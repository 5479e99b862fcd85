#pragma once
// Decimal digits two at a time, for the writers of numbers with two decimals (the EPS driver's
// picture text, the hidden-surface benchmark's SVG): a table of the pairs "00" to "99", and the
// text of a number below 1,000 given as its whole part and hundredths.

#include <cstring>

// The two digits of n (0 <= n < 100) are kDigitPairs[2 n] and kDigitPairs[2 n + 1].
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes units.hundredths ("0.05", "12.34", "999.99"; units < 1000, hundredths < 100) from p
// on, forwards, one to three digits before the point; answers the end.
inline char* put_units_hundredths(char* p, unsigned units, unsigned hundredths) {
    if (units >= 100) {
        *p++ = static_cast<char>('0' + units / 100);
        std::memcpy(p, kDigitPairs + 2 * (units % 100), 2);
        p += 2;
    } else if (units >= 10) {
        std::memcpy(p, kDigitPairs + 2 * units, 2);
        p += 2;
    } else {
        *p++ = static_cast<char>('0' + units);
    }
    *p++ = '.';
    std::memcpy(p, kDigitPairs + 2 * hundredths, 2);
    return p + 2;
}

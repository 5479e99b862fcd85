#pragma once
// The decimal digits a float result is shown with: its value rounded half up to `keep`
// significant digits, as digits x 10^exponent with no trailing zeros beyond the first digit
// (zero is "0" x 10^0).
//
// The rounding is done on the digits CLN prints for the float (a decimal that reads back as the
// float, within half a unit in the last binary place of it), so a value whose printed digits end
// just before the rounding place keeps those digits.  Printing a long float through CLN divides
// the whole mantissa by a machine word for every few digits, quadratic in the length: 60 % of
// evalf(Pi, 10000).  For long mantissas kernel_float_digits_scaled therefore finds the digits
// from the exact value instead, by one multiplication by a power of five and GMP's
// subquadratic radix conversion, and answers only when that gives the same digits (see its
// comment); kernel_float_digits takes it where it answers and the printed digits otherwise.

#include <string>

#include <ginac/numeric.h>

// Each takes a float (a numeric that is real and not rational).
//
// The shown digits of a float: through kernel_float_digits_scaled where it answers, else
// through kernel_float_digits_printed.  keep < 1 counts as 1.
void kernel_float_digits(const GiNaC::numeric& x, int keep, bool* negative, std::string* digits, long* exponent);

// The shown digits of a float rounded from the digits CLN prints for it.
void kernel_float_digits_printed(const GiNaC::numeric& x, int keep, bool* negative, std::string* digits,
                                 long* exponent);

// The shown digits of a float of at least kFloatDigitsScaledBits mantissa bits rounded from its
// exact value; false (outputs untouched) for a shorter mantissa, an exponent far from the
// mantissa's length, or a value whose rounding the printed digits could decide otherwise.
bool kernel_float_digits_scaled(const GiNaC::numeric& x, int keep, bool* negative, std::string* digits,
                                long* exponent);

// Mantissas shorter than this keep CLN's printer: its quadratic cost only tells on long ones.
inline constexpr unsigned long kFloatDigitsScaledBits = 1024;
